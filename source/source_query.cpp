/*
 * Runs source queries and gives typed access to their rows. SetSql turns ":name" parameters into
 * markers and builds a parameter map keyed by case-folded name. Open checks that every value is
 * set, reads out other queries' pending results, executes, and reads the first block into
 * FetchedRows; Next, FetchAll and Last extend those rows. SourceField reads one cell of those rows
 * by column and row index and converts it on demand.
 */
#include "source/source_query.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/error.h"
#include "platform/formatting.h"
#include "platform/text.h"
#include "source/fetched_rows.h"
#include "source/source_connection.h"
#include "source/sql_text.h"

namespace zv {
namespace {

// Equal-length names are first compared ignoring ASCII letter case only; a mismatch or any
// non-ASCII byte falls back to the column's precomputed case-folded key.
bool SameName(std::string_view a, const FetchedColumn& column) {
  const std::string_view b = column.name;
  if (a.size() == b.size()) {
    bool ascii_equal = true;
    for (std::size_t i = 0; i < a.size() && ascii_equal; ++i) {
      const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      ascii_equal = x < 0x80 && y < 0x80 && std::tolower(x) == std::tolower(y);
    }
    if (ascii_equal) return true;
  }
  return text::CaseFoldKey(a) == column.key;
}

std::int32_t CheckedInteger(double value, std::string_view shown) {
  if (!(value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()))
    throw Error("Wartość " + std::string(shown) + " nie mieści się w liczbie całkowitej");
  return static_cast<std::int32_t>(value);
}

}  // namespace

void SourceParam::SetDateTime(TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  SQL_TIMESTAMP_STRUCT ts{};
  ts.year = static_cast<SQLSMALLINT>(p.year);
  ts.month = static_cast<SQLUSMALLINT>(p.month);
  ts.day = static_cast<SQLUSMALLINT>(p.day);
  ts.hour = static_cast<SQLUSMALLINT>(p.hour);
  ts.minute = static_cast<SQLUSMALLINT>(p.minute);
  ts.second = static_cast<SQLUSMALLINT>(p.second);
  // ODBC counts the fraction in nanoseconds: 250 ms becomes 250000000.
  ts.fraction = static_cast<SQLUINTEGER>(p.millisecond) * 1000000u;
  value_ = ts;
}

bool SourceField::IsNull() const {
  // A field kept past a Close or a new Open reads as NULL rather than as another row.
  if (!on_row_ || row_ >= rows_->count || column_ >= rows_->columns.size()) return true;
  return rows_->columns[column_].nulls[row_] != 0;
}

std::int32_t SourceField::AsInteger() const {
  if (IsNull()) return 0;
  const FetchedColumn& column = rows_->columns[column_];
  switch (column.kind) {
    case ColumnKind::Integer:
      return CheckedInteger(static_cast<double>(column.integers[row_]), std::to_string(column.integers[row_]));
    case ColumnKind::Float:
    // nearbyint uses the current rounding mode, which by default gives 2.5 as 2 and 3.5 as 4.
    case ColumnKind::DateTime: return CheckedInteger(std::nearbyint(column.numbers[row_]), AsString());
    case ColumnKind::Text: break;
  }
  const std::optional<std::int32_t> value = text::WholeNumber(column.Text(row_));
  if (!value) throw Error("'" + std::string(column.Text(row_)) + "' nie jest poprawną liczbą całkowitą");
  return *value;
}

std::string SourceField::AsString() const {
  if (IsNull()) return {};
  const FetchedColumn& column = rows_->columns[column_];
  switch (column.kind) {
    case ColumnKind::Integer: return std::to_string(column.integers[row_]);
    case ColumnKind::Float: return fmt_settings::FloatToStr(column.numbers[row_]);
    case ColumnKind::DateTime: return fmt_settings::DateTimeToStr(column.numbers[row_]);
    case ColumnKind::Text: break;
  }
  return std::string(column.Text(row_));
}

double SourceField::AsFloat() const {
  if (IsNull()) return 0.0;
  const FetchedColumn& column = rows_->columns[column_];
  switch (column.kind) {
    case ColumnKind::Integer: return static_cast<double>(column.integers[row_]);
    case ColumnKind::Float:
    case ColumnKind::DateTime: return column.numbers[row_];
    case ColumnKind::Text: break;
  }
  // Commas become dots and one leading '+' is skipped, since from_chars takes neither: " 1,5 "
  // trims to "1,5" and reads as 1.5.
  std::string trimmed = text::Trim(column.Text(row_));
  for (char& c : trimmed)
    if (c == ',') c = '.';
  const char* begin = trimmed.data() + (trimmed.starts_with('+') ? 1 : 0);
  double value = 0;
  const auto [end, error] = std::from_chars(begin, trimmed.data() + trimmed.size(), value);
  // An empty text, a lone '+', trailing characters, and the "inf" or "nan" that from_chars would
  // accept all raise.
  if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size() || !std::isfinite(value))
    throw Error("'" + std::string(column.Text(row_)) + "' nie jest poprawną liczbą");
  return value;
}

TDateTime SourceField::AsDateTime() const {
  if (IsNull()) return 0.0;
  const FetchedColumn& column = rows_->columns[column_];
  if (column.kind == ColumnKind::Text) throw Error("'" + std::string(column.Text(row_)) + "' nie jest poprawną datą");
  return AsFloat();
}

SourceQuery::SourceQuery(SourceConnection& connection)
    : connection_(&connection), rows_(std::make_unique<FetchedRows>()) {
  // Registration lets the connection release this query's statement on Close and set connection_
  // to null if the connection is destroyed first.
  connection.Attach(this);
}

SourceQuery::~SourceQuery() {
  ReleaseStatement();
  if (connection_ != nullptr) connection_->Detach(this);
}

void SourceQuery::SetSql(std::string_view text) {
  // The same text returns early, keeping the prepared statement and the parameter values; a new
  // text frees the statement prepared for the old one.
  if (text == sql_) return;
  ReleaseStatement();
  sql_ = text;
  MarkedSql marked = ReplaceNamedParameters(sql_);
  marked_sql_ = odbc::ToWide(marked.sql);
  markers_.clear();
  // Parameters keep their values when the new text uses the same names.
  std::map<std::string, SourceParam> params;
  for (const std::string& name : marked.markers) {
    std::string key = text::CaseFoldKey(name);
    auto old = params_.find(key);
    // A name used twice gets one parameter but two marker entries, so one setter fills both
    // markers; names the new text lacks are dropped.
    params.emplace(key, old != params_.end() ? old->second : SourceParam(name));
    markers_.push_back(std::move(key));
  }
  params_ = std::move(params);
}

void SourceQuery::SetSqlLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  SetSql(text);
}

SourceParam& SourceQuery::ParamByName(std::string_view name) {
  auto it = params_.find(text::CaseFoldKey(name));
  if (it == params_.end()) throw Error("Zapytanie nie ma parametru " + std::string(name));
  return it->second;
}

void SourceQuery::Open() {
  Close();
  WithStatement(sql_, [this] { ExecuteAndFetchFirstBlock(); });
}

void SourceQuery::ExecuteAndFetchFirstBlock() {
  if (connection_ == nullptr) throw Error("Zapytanie nie ma połączenia z bazą danych");
  // Missing values are caught before any driver call, so an incomplete query never reaches the
  // server.
  for (const std::string& key : markers_)
    if (const SourceParam& param = params_.at(key); !param.HasValue())
      throw Error("Parametr " + param.Name() + " zapytania nie ma wartości");
  SQLHDBC dbc = connection_->Handle();
  // The driver keeps one result open per connection: whatever another query
  // has not read yet is read now, before this one runs.
  connection_->FinishPendingResults(this);
  // The statement handle is reused between Opens; only a new handle needs the query timeout set
  // and a fresh prepare.
  if (!statement_) {
    odbc::Handle statement(SQL_HANDLE_STMT, dbc);
    statement.Check(SQLSetStmtAttr(statement.Get(), SQL_ATTR_QUERY_TIMEOUT,
                                   reinterpret_cast<SQLPOINTER>(connection_->QueryTimeoutSeconds()), 0),
                    "SQLSetStmtAttr(SQL_ATTR_QUERY_TIMEOUT)");
    statement_ = std::move(statement);
    prepared_ = false;
  }
  try {
    if (markers_.empty()) {
      // Nothing to bind: the text goes to the server as it is, with no prepared
      // statement to keep there.
      statement_.Check(
          SQLExecDirectW(statement_.Get(), marked_sql_.data(), static_cast<SQLINTEGER>(marked_sql_.size())),
          "SQLExecDirect");
    } else {
      if (!prepared_) {
        statement_.Check(SQLPrepareW(statement_.Get(), marked_sql_.data(), static_cast<SQLINTEGER>(marked_sql_.size())),
                         "SQLPrepare");
        prepared_ = true;
      }
      BindParameters();
      statement_.Check(SQLExecute(statement_.Get()), "SQLExecute");
    }
    active_ = true;
    // While block_ exists the query counts as pending, so the connection reads the rest of its
    // result before another query executes.
    block_ = std::make_unique<BlockReader>(statement_.Get(), *rows_);
    FetchBlock();
  } catch (...) {
    // Whatever the failed statement left on the connection is dropped.
    SQLFreeStmt(statement_.Get(), SQL_CLOSE);
    Close();
    throw;
  }
  row_ = 0;
  eof_ = rows_->count == 0;
}

void SourceQuery::BindParameters() {
  // A setter may have replaced a value's storage since the last Open, so the old bindings are
  // reset and every marker is bound afresh.
  statement_.Check(SQLFreeStmt(statement_.Get(), SQL_RESET_PARAMS), "SQLFreeStmt(SQL_RESET_PARAMS)");
  for (std::size_t i = 0; i < markers_.size(); ++i) {
    SourceParam& param = params_.at(markers_[i]);
    const auto number = static_cast<SQLUSMALLINT>(i + 1);
    SQLRETURN rc = SQL_SUCCESS;
    // The driver reads through these pointers at SQLExecute, so they point into params_ itself,
    // and the map must stay unchanged until then.
    if (auto* integer = std::get_if<std::int32_t>(&param.value_)) {
      param.indicator_ = 0;
      rc = SQLBindParameter(statement_.Get(), number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, integer, 0,
                            &param.indicator_);
    } else if (auto* wide = std::get_if<odbc::WideString>(&param.value_)) {
      // The indicator is a byte length: "abc" gives 3 * sizeof(SQLWCHAR). The column size is
      // raised to at least 1 so an empty string still binds, with length 0.
      param.indicator_ = static_cast<SQLLEN>(wide->size() * sizeof(SQLWCHAR));
      rc = SQLBindParameter(statement_.Get(), number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                            std::max<SQLULEN>(wide->size(), 1), 0, wide->data(), param.indicator_, &param.indicator_);
    } else if (auto* timestamp = std::get_if<SQL_TIMESTAMP_STRUCT>(&param.value_)) {
      param.indicator_ = 0;
      // Column size 23 with 3 decimal digits matches the text form yyyy-mm-dd hh:mm:ss.fff, so the
      // milliseconds reach the server.
      rc = SQLBindParameter(statement_.Get(), number, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3,
                            timestamp, sizeof *timestamp, &param.indicator_);
    }
    statement_.Check(rc, "SQLBindParameter");
  }
}

bool SourceQuery::FetchBlock() {
  if (!block_) return false;
  // False means no rows remain: the reader is dropped and the cursor closed, so Pending becomes
  // false and the connection can run another statement.
  if (WithStatement(sql_, [this] { return block_->FetchBlock(); })) return true;
  block_.reset();
  SQLFreeStmt(statement_.Get(), SQL_CLOSE);
  return false;
}

void SourceQuery::FetchAll() {
  while (FetchBlock()) {
  }
}

void SourceQuery::Close() noexcept {
  // A fully read result already closed its cursor in FetchBlock; the statement itself is kept for
  // the next Open.
  const bool cursor_open = block_ != nullptr;
  block_.reset();
  if (cursor_open && statement_) SQLFreeStmt(statement_.Get(), SQL_CLOSE);
  active_ = false;
  *rows_ = FetchedRows{};
  field_numbers_.clear();
  row_ = 0;
  eof_ = true;
}

void SourceQuery::ReleaseStatement() noexcept {
  Close();
  statement_.Reset();
  prepared_ = false;
}

int SourceQuery::RecordCount() {
  FetchAll();
  return static_cast<int>(rows_->count);
}

bool SourceQuery::IsEmpty() { return rows_->count == 0; }

void SourceQuery::Next() {
  if (eof_) return;
  // At the last row in memory, one more block is read and row_ moves onto its first row; with none
  // left, the row stays and eof_ turns true.
  if (row_ + 1 < rows_->count || FetchBlock())
    ++row_;
  else
    eof_ = true;
}

void SourceQuery::First() {
  row_ = 0;
  eof_ = rows_->count == 0;
}

void SourceQuery::Last() {
  FetchAll();
  row_ = rows_->count == 0 ? 0 : rows_->count - 1;
  eof_ = true;
}

SourceField SourceQuery::FieldByName(std::string_view name) const {
  if (!active_) throw Error("Zapytanie nie jest otwarte");
  // The cache is keyed by the name exactly as given, so "m_kod" and "M_KOD" make two entries for
  // one column.
  auto known = field_numbers_.find(std::string(name));
  if (known == field_numbers_.end()) {
    std::size_t i = 0;
    while (i < rows_->columns.size() && !SameName(name, rows_->columns[i])) ++i;
    if (i == rows_->columns.size()) throw Error("Wynik zapytania nie ma kolumny " + std::string(name));
    known = field_numbers_.emplace(std::string(name), i).first;
  }
  // The field keeps this row index, so a later Next does not change which row it reads.
  return SourceField(rows_.get(), known->second, row_, rows_->count > 0);
}

std::size_t SourceQuery::FieldCount() const { return rows_->columns.size(); }

}  // namespace zv
