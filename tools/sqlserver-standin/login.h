#pragma once

#include <cstdint>
#include <span>
#include <string>

// The two messages that open a session: pre-login (version and encryption
// negotiation) and the login record with the user's credentials.
namespace zv::standin {

// The pre-login answer: our version, no encryption available, no MARS.
std::string PreLoginReply(std::span<const std::uint8_t> request);

struct LoginRecord {
  std::uint32_t tds_version = 0;
  std::uint32_t packet_size = 0;
  std::string host;
  std::string user;
  std::string password;
  std::string application;
  std::string server;
  std::string library;
  std::string language;
  std::string database;
};

LoginRecord ParseLogin7(std::span<const std::uint8_t> payload);

}  // namespace zv::standin
