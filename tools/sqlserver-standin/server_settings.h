#pragma once

#include <string>

namespace zv::standin {

// What one stand-in instance serves and whom it lets in.
struct ServerSettings {
  std::string sqlite_path;
  std::string database = "FPPCS";
  std::string user = "fppcs";
  std::string password = "fppcs";
  std::string server_name = "STANDIN";
};

}  // namespace zv::standin
