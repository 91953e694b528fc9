#pragma once

#include <string>
#include <vector>

// The source's limit: the tables the phases read, fetched through the ODBC
// driver with a loop of nothing else (every column of every row as text).
namespace zv::bench {

struct ReadTable {
  std::string table;
  long rows = 0;
  double seconds = 0;
};

std::vector<ReadTable> ReadSourceTables(const std::string& connection_string);

}  // namespace zv::bench
