#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/datetime.h"
#include "source/odbc_handles.h"
#include "source/wide_text.h"

namespace zv {

class BlockReader;
class SourceConnection;
struct FetchedRows;

// A named parameter of a source query, set through a typed setter.
class SourceParam {
 public:
  const std::string& Name() const { return name_; }
  void SetInteger(std::int32_t value) { value_ = value; }
  void SetString(std::string_view value) { value_ = odbc::ToWide(value); }
  void SetDateTime(TDateTime value);
  bool HasValue() const { return !std::holds_alternative<std::monostate>(value_); }

 private:
  friend class SourceQuery;
  explicit SourceParam(std::string name) : name_(std::move(name)) {}
  std::string name_;
  std::variant<std::monostate, std::int32_t, odbc::WideString, SQL_TIMESTAMP_STRUCT> value_;
  SQLLEN indicator_ = 0;
};

// One column of the row that was current when FieldByName was called. A NULL
// reads as 0, the empty text or the zero date; in an empty result, and after the
// query was closed or opened again, every column reads as NULL.
class SourceField {
 public:
  bool IsNull() const;
  // Numbers as they are; texts parsed (after trimming), raising zv::Error when
  // they hold no whole number; fractions rounded to the nearest, ties to even.
  std::int32_t AsInteger() const;
  // Numbers in their shortest form with "," as the decimal separator, dates as
  // day.month.year (with the time unless midnight), texts as read (trailing blanks kept).
  std::string AsString() const;
  // Texts parsed after trimming, with "," or "." as the decimal separator.
  double AsFloat() const;
  // Date columns as date-times; numbers as day counts.
  TDateTime AsDateTime() const;

 private:
  friend class SourceQuery;
  SourceField(const FetchedRows* rows, std::size_t column, std::size_t row, bool on_row)
      : rows_(rows), column_(column), row_(row), on_row_(on_row) {}
  const FetchedRows* rows_;
  std::size_t column_;
  std::size_t row_;
  bool on_row_;
};

// A source query: T-SQL text with ":name" parameters, executed with typed bound
// parameters and read into client memory in blocks of rows through bound
// columns. A text with parameters is prepared once and executed again for
// every Open until the text changes; a text without any is sent as it is.
//
// Rows: Open executes and reads the first block; Next reads further blocks as
// needed; FetchAll, RecordCount and Last read the whole rest. Eof is true for an
// empty result, after Next past the last row and after Last (whose row stays
// current), as the stages' loops expect.
class SourceQuery {
 public:
  explicit SourceQuery(SourceConnection& connection);
  ~SourceQuery();
  SourceQuery(const SourceQuery&) = delete;
  SourceQuery& operator=(const SourceQuery&) = delete;

  // A new text closes the query and drops its prepared statement and its
  // parameters; the same text again changes nothing.
  void SetSql(std::string_view text);
  // The lines joined by CR LF.
  void SetSqlLines(const std::vector<std::string>& lines);
  const std::string& Sql() const { return sql_; }

  // zv::Error when the text has no such parameter. Names ignore letter case.
  SourceParam& ParamByName(std::string_view name);

  // Executes with the current parameter values (closing the previous result).
  // Its errors, and those of reading the rows, carry the text as their statement.
  void Open();
  void FetchAll();
  void Close() noexcept;
  bool Active() const { return active_; }

  int RecordCount();
  bool IsEmpty();
  bool Eof() const { return eof_; }
  void Next();
  void First();
  void Last();

  // zv::Error when the result has no such column. Names ignore letter case.
  SourceField FieldByName(std::string_view name) const;
  std::size_t FieldCount() const;

 private:
  friend class SourceConnection;

  void ReleaseStatement() noexcept;
  void ExecuteAndFetchFirstBlock();
  void BindParameters();
  bool FetchBlock();
  bool Pending() const { return block_ != nullptr; }

  SourceConnection* connection_;
  std::string sql_;
  odbc::WideString marked_sql_;
  std::vector<std::string> markers_;           // case-folded parameter name of each marker
  std::map<std::string, SourceParam> params_;  // by case-folded name
  odbc::Handle statement_;
  bool prepared_ = false;
  bool active_ = false;
  bool eof_ = true;
  std::size_t row_ = 0;
  std::unique_ptr<FetchedRows> rows_;
  std::unique_ptr<BlockReader> block_;  // while rows remain to be fetched
  // Column numbers by the names the caller used: rows are read field by field.
  mutable std::unordered_map<std::string, std::size_t> field_numbers_;
};

}  // namespace zv
