#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "source/odbc_handles.h"

// The client-side copy of a query result and the block reader that fills it.
namespace zv {

enum class ColumnKind { Integer, Float, DateTime, Text };

// One column of every fetched row, stored column by column.
struct FetchedColumn {
  std::string name;
  std::string key;  // the name case-folded, for lookups
  ColumnKind kind = ColumnKind::Text;
  std::vector<std::int64_t> integers;  // Integer
  std::vector<double> numbers;         // Float and DateTime (day counts)
  std::string texts;                   // Text: the UTF-8 texts one after another
  std::vector<std::size_t> text_ends;  // Text: where each row's text ends in `texts`
  std::vector<char> nulls;

  std::string_view Text(std::size_t row) const {
    const std::size_t begin = row == 0 ? 0 : text_ends[row - 1];
    return std::string_view(texts).substr(begin, text_ends[row] - begin);
  }
};

struct FetchedRows {
  std::vector<FetchedColumn> columns;
  std::size_t count = 0;
};

// How a result column is bound: its kind, the C type the driver hands it out
// as and the bytes one row of it takes.
struct ColumnBinding {
  ColumnKind kind;
  SQLSMALLINT c_type;
  std::size_t width;
};
ColumnBinding BindingOf(SQLSMALLINT sql_type, SQLULEN column_size);

// Binds one buffer per column for a block of rows (SQL_ATTR_ROW_ARRAY_SIZE) and
// appends each fetched block to the rows. Made right after the statement ran.
class BlockReader {
 public:
  BlockReader(SQLHSTMT statement, FetchedRows& rows);
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // The next block; false when the result has no more rows.
  bool FetchBlock();

 private:
  struct Buffer;
  void Append(std::size_t fetched);

  SQLHSTMT statement_;
  FetchedRows& rows_;
  std::vector<Buffer> buffers_;
  SQLULEN block_rows_ = 1;
  SQLULEN fetched_ = 0;
};

}  // namespace zv
