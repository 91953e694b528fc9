/*
 * Copies a query result to the client in blocks. The BlockReader constructor describes each
 * column, takes its C type and width from BindingOf, sizes a block to stay under 8 MiB and 1000
 * rows, and binds one column-wise buffer per column. Each FetchBlock fills those buffers with one
 * SQLFetch, and Append moves the rows into FetchedRows column by column. The destructor unbinds
 * the buffers and restores single-row fetches on the statement.
 */
#include "source/fetched_rows.h"

#include <algorithm>
#include <cstring>

#include "platform/datetime.h"
#include "platform/error.h"
#include "platform/text.h"
#include "source/wide_text.h"

namespace zv {
namespace {

constexpr SQLULEN kMaxBlockRows = 1000;
// The bound buffers of one block stay below this many bytes.
constexpr std::size_t kBlockBytes = 8u << 20;
// Longer texts (varchar(max) and the like) are bound with this room; a value that
// does not fit is an error rather than a silently cut text.
constexpr std::size_t kMaxTextChars = 32768;

// Every type not listed, such as character, binary or time types, is read as text converted by the
// driver to wide characters.
ColumnKind KindOf(SQLSMALLINT sql_type) {
  switch (sql_type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT: return ColumnKind::Integer;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return ColumnKind::Float;
    case SQL_DATETIME:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP: return ColumnKind::DateTime;
    default: return ColumnKind::Text;
  }
}

// Room in UTF-16 units for one text value of the column, without the terminator.
std::size_t TextUnits(SQLSMALLINT sql_type, SQLULEN column_size) {
  std::size_t units = column_size;
  // Binary values come as two hex digits per byte, so varbinary(16) needs 32 units, which the
  // floor of 40 then raises to 40.
  if (sql_type == SQL_BINARY || sql_type == SQL_VARBINARY || sql_type == SQL_LONGVARBINARY) units *= 2;  // hex
  // A size of 0 (unknown), or one above the cap as for varchar(max), gets the cap.
  if (units == 0 || units > kMaxTextChars) units = kMaxTextChars;
  return std::max<std::size_t>(units, 40);  // room for any number or date a driver turns into text
}

template <typename T>
T Read(const unsigned char* cell) {
  T value;
  std::memcpy(&value, cell, sizeof value);
  return value;
}

TDateTime FromTimestamp(const SQL_TIMESTAMP_STRUCT& ts) {
  return EncodeDateTime(
      {ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second, static_cast<int>(ts.fraction / 1000000)});
}

}  // namespace

ColumnBinding BindingOf(SQLSMALLINT sql_type, SQLULEN column_size) {
  const ColumnKind kind = KindOf(sql_type);
  switch (kind) {
    case ColumnKind::Integer: return {kind, SQL_C_SBIGINT, sizeof(SQLBIGINT)};
    case ColumnKind::Float: return {kind, SQL_C_DOUBLE, sizeof(SQLDOUBLE)};
    case ColumnKind::DateTime: return {kind, SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)};
    case ColumnKind::Text: break;
  }
  // The width holds the text plus its terminator: nvarchar(50) with a 2-byte SQLWCHAR takes (50 +
  // 1) * 2 = 102 bytes per row.
  return {kind, SQL_C_WCHAR, (TextUnits(sql_type, column_size) + 1) * sizeof(SQLWCHAR)};
}

struct BlockReader::Buffer {
  SQLSMALLINT c_type = 0;
  std::size_t width = 0;  // bytes per row
  std::vector<unsigned char> data;
  std::vector<SQLLEN> indicators;
};

BlockReader::BlockReader(SQLHSTMT statement, FetchedRows& rows) : statement_(statement), rows_(rows) {
  const auto check = [&](SQLRETURN rc, std::string_view action) {
    return odbc::Check(rc, SQL_HANDLE_STMT, statement_, action);
  };
  SQLSMALLINT column_count = 0;
  check(SQLNumResultCols(statement_, &column_count), "SQLNumResultCols");
  rows_.columns.assign(static_cast<std::size_t>(column_count), {});
  buffers_.resize(static_cast<std::size_t>(column_count));

  std::size_t row_bytes = 0;
  for (SQLUSMALLINT i = 0; i < static_cast<SQLUSMALLINT>(column_count); ++i) {
    SQLWCHAR name[256];
    SQLSMALLINT name_length = 0, sql_type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    check(SQLDescribeColW(statement_, i + 1, name, static_cast<SQLSMALLINT>(std::size(name)), &name_length, &sql_type,
                          &size, &digits, &nullable),
          "SQLDescribeCol");
    FetchedColumn& column = rows_.columns[i];
    // name_length counts the whole name even when the buffer cut it, so it is capped at the 255
    // units that fit beside the terminator.
    column.name = odbc::FromWide(name, std::min<std::size_t>(static_cast<std::size_t>(name_length), 255));
    column.key = text::CaseFoldKey(column.name);
    const ColumnBinding binding = BindingOf(sql_type, size);
    column.kind = binding.kind;
    Buffer& buffer = buffers_[i];
    buffer.c_type = binding.c_type;
    buffer.width = binding.width;
    row_bytes += buffer.width + sizeof(SQLLEN);
  }

  // Example: ten text columns of 32768 units take 10 * (65538 + 8) = 655460 bytes per row, so
  // 8388608 / 655460 gives 12 rows per block. Narrow rows hit the cap of 1000.
  block_rows_ = row_bytes == 0 ? 1 : std::clamp<SQLULEN>(kBlockBytes / row_bytes, 1, kMaxBlockRows);
  check(SQLSetStmtAttr(statement_, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
        "SQLSetStmtAttr(SQL_ATTR_ROW_BIND_TYPE)");
  check(SQLSetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(block_rows_), 0),
        "SQLSetStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE)");
  // The driver writes the row count into the member fetched_. The reader therefore stays at one
  // address, since it can be neither copied nor moved.
  check(SQLSetStmtAttr(statement_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0),
        "SQLSetStmtAttr(SQL_ATTR_ROWS_FETCHED_PTR)");
  for (std::size_t i = 0; i < buffers_.size(); ++i) {
    Buffer& buffer = buffers_[i];
    // The buffers get their final size before SQLBindCol. The driver keeps their addresses, and
    // nothing resizes them afterwards.
    buffer.data.resize(buffer.width * block_rows_);
    buffer.indicators.resize(block_rows_);
    check(SQLBindCol(statement_, static_cast<SQLUSMALLINT>(i + 1), buffer.c_type, buffer.data.data(),
                     static_cast<SQLLEN>(buffer.width), buffer.indicators.data()),
          "SQLBindCol");
  }
}

BlockReader::~BlockReader() {
  // This leaves the statement with no pointers into this object's buffers; failures here are
  // ignored.
  SQLFreeStmt(statement_, SQL_UNBIND);
  SQLSetStmtAttr(statement_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
  SQLSetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
}

bool BlockReader::FetchBlock() {
  if (buffers_.empty()) return false;
  fetched_ = 0;
  const SQLRETURN rc = odbc::Check(SQLFetch(statement_), SQL_HANDLE_STMT, statement_, "SQLFetch");
  // Rows the server broke off with an error must not pass for the end of the result.
  if (rc == SQL_SUCCESS_WITH_INFO && odbc::HasErrorRecord(SQL_HANDLE_STMT, statement_))
    odbc::ThrowDiagnostics(SQL_HANDLE_STMT, statement_, "SQLFetch");
  // fetched_ is zeroed before the call, so a success with no rows also ends the reading.
  if (rc == SQL_NO_DATA || fetched_ == 0) return false;
  Append(static_cast<std::size_t>(fetched_));
  return true;
}

void BlockReader::Append(std::size_t fetched) {
  for (std::size_t c = 0; c < buffers_.size(); ++c) {
    const Buffer& buffer = buffers_[c];
    FetchedColumn& column = rows_.columns[c];
    for (std::size_t r = 0; r < fetched; ++r) {
      const SQLLEN indicator = buffer.indicators[r];
      const unsigned char* cell = buffer.data.data() + r * buffer.width;
      const bool null = indicator == SQL_NULL_DATA;
      // Every row gets a null flag and, even when null, a placeholder value or an empty text, so
      // all of a column's vectors stay indexed by row.
      column.nulls.push_back(null ? 1 : 0);
      switch (column.kind) {
        case ColumnKind::Integer: column.integers.push_back(null ? 0 : Read<SQLBIGINT>(cell)); break;
        case ColumnKind::Float: column.numbers.push_back(null ? 0.0 : Read<SQLDOUBLE>(cell)); break;
        case ColumnKind::DateTime:
          column.numbers.push_back(null ? 0.0 : FromTimestamp(Read<SQL_TIMESTAMP_STRUCT>(cell)));
          break;
        case ColumnKind::Text:
          if (!null) {
            const std::size_t room = buffer.width - sizeof(SQLWCHAR);
            // room is in bytes without the terminator, and the indicator gives the full length, so
            // a larger value was cut. With a width of 102 the limit is 100 bytes, reported as 50
            // characters.
            if (indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) > room)
              throw Error("Wartość kolumny " + column.name + " jest dłuższa niż " + std::to_string(room / 2) +
                          " znaków");
            column.texts += odbc::FromWide(reinterpret_cast<const SQLWCHAR*>(cell),
                                           static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR));
          }
          column.text_ends.push_back(column.texts.size());
          break;
      }
    }
  }
  rows_.count += fetched;
}

}  // namespace zv
