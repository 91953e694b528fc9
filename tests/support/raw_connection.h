#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zv::test {

// A raw connection to a window's socket, for feeding it bytes no sender of ours
// would write. Closed at the end.
class RawConnection {
 public:
  explicit RawConnection(const std::string& socket_path);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  void Write(std::string_view bytes);
  // True when the window closes the connection within the test's patience,
  // having sent nothing.
  bool ClosedByPeer();
  // Everything the peer sent until it had sent `size` bytes or closed.
  std::string Read(std::size_t size);

 private:
  int fd_ = -1;
};

}  // namespace zv::test
