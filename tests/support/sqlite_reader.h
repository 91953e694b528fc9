#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zv::test {

// Reads a generated database directly, to tell what the stand-in should return.
class SqliteReader {
 public:
  explicit SqliteReader(const std::string& path);
  ~SqliteReader();
  SqliteReader(const SqliteReader&) = delete;
  SqliteReader& operator=(const SqliteReader&) = delete;

  // The first column of the first row as an integer (-1 when there is no row).
  std::int64_t Count(const std::string& sql);
  // The first column of every row, as text (NULL as the empty text).
  std::vector<std::string> Column(const std::string& sql);
  // FNV-1a over every value of every FPP CS table, in key order, with its type.
  std::uint64_t ContentHash();

 private:
  sqlite3_stmt* Prepare(const std::string& sql);
  sqlite3* db_ = nullptr;
};

}  // namespace zv::test
