#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <thread>

namespace zv::test {

// A TCP relay on 127.0.0.1 between clients and a server, for faults of what
// lies between them: it passes bytes both ways until told to hold the
// server's answers after some more bytes (a server that stops answering in
// the middle of a result). A connection the server closes is closed to the
// client as well, without what was held; one the client closes, to the server.
//
//   TcpRelay relay(server_port);   // clients connect to relay.Port()
//   relay.HoldAnswersAfter(512);   // later: the next 512 bytes pass, no more
//
// It can also stand for a slower network: SetDelay makes whatever it reads
// pass on that much later, in either direction.
class TcpRelay {
 public:
  explicit TcpRelay(int server_port);
  ~TcpRelay();
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  int Port() const { return port_; }
  // Connections made from now on go to this port.
  void SetServerPort(int port);
  // From now on at most `bytes` more bytes of answers pass, counted over all
  // connections; the rest waits.
  void HoldAnswersAfter(std::size_t bytes);
  // Lets everything pass again, what was held first.
  void Release();
  // Whatever it reads passes on this much later, in either direction: the
  // latency of a link whose bandwidth has no limit.
  void SetDelay(std::chrono::microseconds delay) { delay_us_.store(delay.count()); }
  // Whether answers are being held: the bytes allowed have passed and more
  // have come from the server.
  bool Holding() const { return holding_.load(); }

 private:
  void Serve();
  void Wake();

  int listen_fd_ = -1;
  int wake_fds_[2] = {-1, -1};
  int port_ = 0;
  std::mutex mutex_;  // guards the settings below
  int server_port_;
  bool limited_ = false;
  std::size_t allowed_ = 0;
  std::atomic<bool> holding_{false};
  std::atomic<bool> stop_{false};
  std::atomic<std::chrono::microseconds::rep> delay_us_{0};
  std::thread thread_;
};

}  // namespace zv::test
