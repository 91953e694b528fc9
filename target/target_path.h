#pragma once

#include <string>

namespace zv {

// The three pieces of the target database's name from the command line
// (-DBHOST, -DBPATH, -DBFILE), joined by the target module with nothing
// between them. A server name in `host` carries its own ":".
struct TargetPath {
  std::string host;
  std::string path;
  std::string file;
};

}  // namespace zv
