#pragma once

#include <string>
#include <vector>

// The source's limit: the tables the phases read, fetched through the ODBC
// driver with a loop of nothing else, in blocks of rows bound as the importer
// binds them.
namespace zv::bench {

struct ReadTable {
  std::string table;
  long rows = 0;
  double seconds = 0;
};

std::vector<ReadTable> ReadSourceTables(const std::string& connection_string);

}  // namespace zv::bench
