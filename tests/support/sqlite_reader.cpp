/*
 * Opens an SQLite file read-only and answers queries on it. Each query method gets a statement
 * from Prepare, steps it and finalizes it before returning, so no statement outlives a call.
 */
#include "tests/support/sqlite_reader.h"

#include <stdexcept>

namespace zv::test {

SqliteReader::SqliteReader(const std::string& path) {
  // The handle is closed even on failure, since SQLite may return a handle that must still be
  // released.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db_);
    throw std::runtime_error("cannot open " + path);
  }
}

SqliteReader::~SqliteReader() { sqlite3_close(db_); }

sqlite3_stmt* SqliteReader::Prepare(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  // The error carries both the engine's message and the SQL text.
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + ": " + sql);
  return statement;
}

std::int64_t SqliteReader::Count(const std::string& sql) {
  sqlite3_stmt* statement = Prepare(sql);
  std::int64_t value = -1;
  if (sqlite3_step(statement) == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return value;
}

std::vector<std::string> SqliteReader::Column(const std::string& sql) {
  sqlite3_stmt* statement = Prepare(sql);
  std::vector<std::string> values;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(statement, 0);
    values.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
  }
  sqlite3_finalize(statement);
  return values;
}

std::uint64_t SqliteReader::ContentHash() {
  std::uint64_t hash = 1469598103934665603ull;
  // For each byte, hash = (hash ^ byte) * prime, starting from the 64-bit FNV-1a offset basis.
  const auto mix = [&](const void* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
      hash = (hash ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
  };
  for (const char* table : {"grupy", "MATERIA", "KONTRAH", "TRANHEAD", "TRANELEM", "FAKTELEM"}) {
    // Ordering by the first two columns makes the hash independent of the order in which rows are
    // stored.
    sqlite3_stmt* statement = Prepare(std::string("SELECT * FROM ") + table + " ORDER BY 1, 2");
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        const int type = sqlite3_column_type(statement, c);
        // The type goes in first, which keeps integer 1 apart from text "1", whose bytes are the
        // same; a NULL adds only its type.
        mix(&type, sizeof type);
        mix(sqlite3_column_blob(statement, c), static_cast<std::size_t>(sqlite3_column_bytes(statement, c)));
      }
    }
    sqlite3_finalize(statement);
  }
  return hash;
}

}  // namespace zv::test
