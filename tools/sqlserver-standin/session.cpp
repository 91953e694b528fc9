/*
 * Serves one client connection: a TDS login, then a loop that dispatches SQL batches, RPC calls,
 * attention and transaction-manager messages. Compile parses a batch and translates its SELECTs
 * into SQLite SQL, cached by text and parameter types; Prepare caches the SQLite statements;
 * ExecuteSelect binds parameters and session globals and streams rows as TDS tokens. SET, USE and
 * transaction statements only change session fields such as nocount_, fmtonly_ and trancount_ and
 * report environment changes. Each reply is built in connection_.Reply() and sent by EndReply,
 * which adds an attention acknowledgement if the client cancelled meanwhile.
 */
#include "tools/sqlserver-standin/session.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "tools/sqlserver-standin/login.h"
#include "tools/sqlserver-standin/sql_datetime.h"
#include "tools/sqlserver-standin/sql_error.h"
#include "tools/sqlserver-standin/sql_lexer.h"
#include "tools/sqlserver-standin/sqlite_functions.h"
#include "tools/sqlserver-standin/wire_buffer.h"

namespace zv::standin {
namespace {

// The lowest and highest TDS versions this server accepts, compared as plain 32-bit numbers.
constexpr std::uint32_t kTds72 = 0x72090002;
constexpr std::uint32_t kTds74 = 0x74000004;
constexpr std::uint32_t kProductVersion = 0x10000FA0;  // 16.0.4000
// Both the batch cache and the statement cache are emptied all at once when they reach this size,
// rather than evicting single entries.
constexpr std::size_t kCacheLimit = 512;

std::string Lower(std::string s) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 127, which are left
  // unchanged outside ASCII.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const std::string& TextArgument(const RpcParameter& p, const char* what) {
  // A NULL or numeric value fails with error 214, as a non-text argument does in SQL Server.
  if (const auto* s = std::get_if<std::string>(&p.value.value)) return *s;
  throw SqlError(214, std::string("Procedure expects parameter '") + what + "' of type 'ntext/nchar/nvarchar'.");
}

// The @params of sp_executesql, sp_prepare and sp_prepexec. NULL, which the
// driver sends for a statement without parameters, declares none, as in SQL Server.
std::vector<sql::ParameterDeclaration> DeclarationsArgument(const RpcParameter& p) {
  if (p.value.IsNull()) return {};
  return sql::ParseParameterDeclarations(TextArgument(p, "@params"));
}

std::int32_t IntArgument(const RpcParameter& p, const char* what) {
  // The int64 value is narrowed to 32 bits without a range check.
  if (const auto* i = std::get_if<std::int64_t>(&p.value.value)) return static_cast<std::int32_t>(*i);
  throw SqlError(214, std::string("Procedure expects parameter '") + what + "' of type 'int'.");
}

void Bind(sqlite3_stmt* stmt, int index, const ParamValue& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v.value)) {
    sqlite3_bind_int64(stmt, index, *i);
  } else if (const auto* d = std::get_if<double>(&v.value)) {
    sqlite3_bind_double(stmt, index, *d);
  } else if (const auto* s = std::get_if<std::string>(&v.value)) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the value does not have to outlive the
    // binding.
    sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(stmt, index);
  }
}

void BindText(sqlite3_stmt* stmt, int index, const std::string& s) {
  sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Appends the value of one result column in its SQL Server type.
void PutValue(std::string& out, sqlite3_stmt* stmt, int column, ColumnType type) {
  // NULL is checked by SQLite storage type before the switch, so a column of any declared type can
  // carry NULL.
  if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return tds::PutNull(out, type);
  switch (type.type) {
    case SqlType::kBit:
    case SqlType::kTinyInt:
    case SqlType::kSmallInt:
    case SqlType::kInt:
    // All integer types are read as int64; PutInteger writes the width the declared type requires.
    case SqlType::kBigInt: return tds::PutInteger(out, type, sqlite3_column_int64(stmt, column));
    case SqlType::kReal:
    case SqlType::kFloat: return tds::PutFloat(out, type, sqlite3_column_double(stmt, column));
    case SqlType::kMoney: return tds::PutMoney(out, sqlite3_column_double(stmt, column));
    case SqlType::kDateTime: {
      const double days = sqlite3_column_double(stmt, column);
      // The range check throws before any byte of the value is written; ExecuteSelect then removes
      // the partial row.
      if (!InDateTimeRange(days)) {
        throw SqlError(8115, "Arithmetic overflow error converting expression to data type datetime.");
      }
      return tds::PutDateTime(out, days);
    }
    case SqlType::kChar:
    case SqlType::kVarChar:
    case SqlType::kNChar:
    case SqlType::kNVarChar: {
      // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count matches the
      // UTF-8 text after any conversion.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
      return tds::PutText(out, type, std::string_view(text, bytes));
    }
  }
}

}  // namespace

Session::Session(int fd, const ServerSettings& settings, const std::string& database_uri, const Catalog& catalog,
                 int spid)
    : connection_(fd), settings_(settings), database_uri_(database_uri), catalog_(catalog), spid_(spid) {}

Session::~Session() {
  // Cached statements must be finalized before the close, or sqlite3_close leaves the connection
  // open as busy.
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  if (db_) sqlite3_close(db_);
}

void Session::Run() {
  try {
    // A refused login has already sent its error reply, so the session just ends. Serve loops
    // until a read or protocol failure throws.
    if (!Login()) return;
    for (;;) Serve(connection_.Read());
  } catch (const ConnectionClosed&) {
    // The client went away; nothing else depends on this session.
  } catch (const std::exception& e) {
    std::cerr << "sqlserver-standin: session " << spid_ << " ended: " << e.what() << "\n";
  }
}

bool Session::Login() {
  Message m = connection_.Read();
  // Pre-login is optional; after it is answered the next message must be Login7.
  if (m.type == PacketType::kPreLogin) {
    connection_.Reply() = PreLoginReply(m.payload);
    connection_.EndReply();
    m = connection_.Read();
  }
  if (m.type != PacketType::kLogin7) throw ProtocolError("expected a login message");
  const LoginRecord login = ParseLogin7(m.payload);
  std::string& out = connection_.Reply();
  // Sends the error with a DONE error status and returns false, so Run closes the session without
  // serving anything.
  auto refuse = [&](const SqlError& e) {
    WriteError(e);
    tds::PutDone(out, tds::token::kDone, tds::done::kError, 0, 0);
    connection_.EndReply();
    return false;
  };
  const SqlError login_failed(18456, "Login failed for user '" + login.user + "'.", 14, 1);
  if (login.tds_version < kTds72) {
    return refuse(SqlError(kNotSupportedError,
                           "The SQL Server stand-in speaks TDS 7.2 to 7.4 only; connect with "
                           "TDS_Version=7.4.",
                           14, 1));
  }
  if (login.user != settings_.user || login.password != settings_.password) return refuse(login_failed);
  // An empty database name accepts the served database. Any other name sends error 4060 followed
  // by the 18456 login failure.
  if (!login.database.empty() && !sql::EqualsIgnoreCase(login.database, settings_.database)) {
    WriteError(SqlError(
        4060, "Cannot open database \"" + login.database + "\" requested by the login. The login failed.", 11, 1));
    return refuse(login_failed);
  }
  // Read-only, and without SQLite's internal mutex, because only this session's thread uses the
  // connection.
  if (sqlite3_open_v2(database_uri_.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                      nullptr) != SQLITE_OK) {
    return refuse(SqlError(4060, "Cannot open database \"" + settings_.database + "\": " + sqlite3_errmsg(db_), 11, 1));
  }
  RegisterSqlServerFunctions(db_);
  sqlite3_busy_timeout(db_, 5000);
  user_ = login.user;

  // Zero asks for the default. Other sizes are clamped: 65536 becomes 32767 and 100 becomes 512.
  std::size_t packet_size = login.packet_size == 0 ? TdsConnection::kDefaultPacketSize : login.packet_size;
  packet_size = std::clamp<std::size_t>(packet_size, 512, 32767);
  tds::PutEnvChange(out, tds::envchange::kDatabase, settings_.database, "master");
  tds::PutMessage(out, tds::token::kInfo, 5701, 2, 0, "Changed database context to '" + settings_.database + "'.",
                  settings_.server_name);
  tds::PutCollationChange(out);
  tds::PutEnvChange(out, tds::envchange::kLanguage, "us_english", "");
  tds::PutMessage(out, tds::token::kInfo, 5703, 1, 0, "Changed language setting to us_english.", settings_.server_name);
  // The ack reports the lower of the client's version and kTds74, so a 7.2 client is answered in
  // 7.2.
  tds::PutLoginAck(out, "Microsoft SQL Server", std::min(login.tds_version, kTds74), kProductVersion);
  tds::PutEnvChange(out, tds::envchange::kPacketSize, std::to_string(packet_size), "4096");
  tds::PutDone(out, tds::token::kDone, tds::done::kFinal, 0, 0);
  connection_.EndReply();
  // The new packet size applies only after the login reply has gone out in the old size.
  connection_.SetPacketSize(packet_size);
  return true;
}

void Session::Serve(const Message& m) {
  switch (m.type) {
    case PacketType::kSqlBatch: {
      const std::size_t offset = SkipAllHeaders(m.payload);
      // The batch text follows ALL_HEADERS as UTF-16LE and is converted to UTF-8 before parsing.
      ExecuteBatch(Utf16LeToUtf8(std::span(m.payload).subspan(offset)), {}, Scope::kBatch);
      EndReply();
      return;
    }
    case PacketType::kRpc: HandleRpc(m); return;
    case PacketType::kAttention:
      // The reply it cancels was already complete; acknowledge all the same.
      connection_.ClearCancel();
      tds::PutDone(connection_.Reply(), tds::token::kDone, tds::done::kAttention, 0, 0);
      connection_.EndReply();
      return;
    case PacketType::kTransactionManager: HandleTransactionRequest(m); return;
    default: throw ProtocolError("unexpected message type " + std::to_string(static_cast<int>(m.type)));
  }
}

void Session::EndReply() {
  // A cancel noticed while the reply was built is acknowledged by a final DONE with the attention
  // flag, after whatever was already written.
  if (connection_.CancelRequested()) {
    connection_.ClearCancel();
    tds::PutDone(connection_.Reply(), tds::token::kDone, tds::done::kAttention, 0, 0);
  }
  connection_.EndReply();
}

void Session::WriteError(const SqlError& e) {
  tds::PutMessage(connection_.Reply(), tds::token::kError, e.Number(), e.State(), e.Severity(), e.what(),
                  settings_.server_name);
}

void Session::WriteDone(Scope scope, std::uint16_t status, std::uint16_t command, std::uint64_t rows) {
  // DONE ends statements of a plain batch; DONEINPROC ends them inside an RPC, whose DONEPROC
  // RunCall writes.
  tds::PutDone(connection_.Reply(), scope == Scope::kBatch ? tds::token::kDone : tds::token::kDoneInProc, status,
               command, rows);
}

std::shared_ptr<const Session::CompiledBatch> Session::Compile(const std::string& text,
                                                               const std::vector<NamedValue>& parameters) {
  std::string key = text;
  std::vector<sql::ParameterInfo> infos;
  for (const auto& p : parameters) {
    // The key appends a NUL, then each parameter's name, type name and length, so the same text
    // with parameters of other declared types or lengths is compiled separately, since the
    // translation depends on them.
    key += '\0' + p.name + ' ' + TypeName(p.value.type) + std::to_string(p.value.type.length);
    infos.push_back({p.name, p.value.type});
  }
  if (const auto it = batches_.find(key); it != batches_.end()) return it->second;
  auto batch = std::make_shared<CompiledBatch>();
  batch->statements = sql::ParseBatch(text, settings_.database);
  for (const auto& s : batch->statements) {
    if (const auto* select = std::get_if<sql::SelectStatement>(&s)) {
      // Only SELECTs get translations, in statement order; ExecuteBatch takes them in the same
      // order through next_translation.
      batch->translations.push_back(sql::TranslateSelect(*select, catalog_, infos));
    }
  }
  // Clearing is possible while a batch is in use, because callers hold their own shared_ptr to it.
  if (batches_.size() >= kCacheLimit) batches_.clear();
  batches_.emplace(std::move(key), batch);
  return batch;
}

Session::Outcome Session::ExecuteBatch(const std::string& text, const std::vector<NamedValue>& parameters,
                                       Scope scope) {
  try {
    const auto batch = Compile(text, parameters);
    // An empty batch still needs one final DONE in batch scope; in procedure scope RunCall's
    // DONEPROC closes the reply.
    if (batch->statements.empty() && scope == Scope::kBatch) WriteDone(scope, tds::done::kFinal, 0, 0);
    std::size_t next_translation = 0;
    for (std::size_t i = 0; i < batch->statements.size(); ++i) {
      const bool last = i + 1 == batch->statements.size();
      // In a batch only the last statement's DONE drops the more bit; inside a procedure every
      // DONEINPROC keeps it because a DONEPROC follows.
      const std::uint16_t more = last && scope == Scope::kBatch ? 0 : tds::done::kMore;
      const auto& statement = batch->statements[i];
      if (std::holds_alternative<sql::SelectStatement>(statement)) {
        // With IMPLICIT_TRANSACTIONS on, a SELECT opens a transaction when none is open.
        if (implicit_transactions_ && trancount_ == 0) BeginTransaction();
        if (!ExecuteSelect(batch->translations[next_translation++], parameters, more, scope))
          return Outcome::kCancelled;
        continue;
      }
      if (const auto* set = std::get_if<sql::SetStatement>(&statement)) ExecuteSet(*set);
      if (const auto* use = std::get_if<sql::UseStatement>(&statement)) ExecuteUse(*use);
      if (const auto* tran = std::get_if<sql::TransactionStatement>(&statement)) ExecuteTransaction(*tran);
      WriteDone(scope, more, tds::command::kNone, 0);
    }
    return Outcome::kDone;
  } catch (const SqlError& e) {
    WriteError(e);
    WriteDone(scope, static_cast<std::uint16_t>(tds::done::kError | (scope == Scope::kBatch ? 0 : tds::done::kMore)), 0,
              0);
    return Outcome::kFailed;
  }
}

sqlite3_stmt* Session::Prepare(const std::string& sql) {
  // Statements are cached by their SQLite SQL text; callers must reset and rebind them before each
  // use.
  if (const auto it = statements_.find(sql); it != statements_.end()) return it->second;
  if (statements_.size() >= kCacheLimit) {
    for (auto& [text, stmt] : statements_) sqlite3_finalize(stmt);
    statements_.clear();
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
      SQLITE_OK) {
    const std::string message = sqlite3_errmsg(db_);
    // Errors raised by the registered SQL Server functions come back as SQLite messages and are
    // turned back into their SqlError here.
    if (auto e = DecodeFunctionError(message)) throw *e;
    throw SqlError(kNotSupportedError, "The SQL Server stand-in could not run the statement: " + message + ".");
  }
  statements_.emplace(sql, stmt);
  return stmt;
}

void Session::BindSession(sqlite3_stmt* stmt, int index, const std::string& name) {
  // Names arrive without the global prefix; any name not listed below binds 0.
  if (name == "SPID") return (void)sqlite3_bind_int(stmt, index, spid_);
  if (name == "TRANCOUNT") return (void)sqlite3_bind_int(stmt, index, trancount_);
  if (name == "ROWCOUNT") return (void)sqlite3_bind_int64(stmt, index, last_rowcount_);
  if (name == "TEXTSIZE") return (void)sqlite3_bind_int64(stmt, index, textsize_);
  if (name == "VERSION") {
    return BindText(
        stmt, index,
        "Microsoft SQL Server 16.0.4000 (SQL Server stand-in over SQLite " + std::string(sqlite3_libversion()) + ")");
  }
  if (name == "SERVERNAME") return BindText(stmt, index, settings_.server_name);
  if (name == "SERVICENAME") return BindText(stmt, index, "MSSQLSERVER");
  if (name == "LANGUAGE") return BindText(stmt, index, "us_english");
  if (name == "DB_NAME") return BindText(stmt, index, settings_.database);
  if (name == "USER_NAME") return BindText(stmt, index, user_);
  if (name == "LOCK_TIMEOUT") return (void)sqlite3_bind_int(stmt, index, -1);
  if (name == "MAX_PRECISION") return (void)sqlite3_bind_int(stmt, index, 38);
  if (name == "DATEFIRST") return (void)sqlite3_bind_int(stmt, index, 7);
  if (name == "MICROSOFTVERSION") return (void)sqlite3_bind_int64(stmt, index, kProductVersion);
  if (name == "OPTIONS") return (void)sqlite3_bind_int(stmt, index, nocount_ ? 512 : 0);
  sqlite3_bind_int(stmt, index, 0);  // @@ERROR, @@NESTLEVEL, @@LANGID
}

bool Session::ExecuteSelect(const sql::Translation& translation, const std::vector<NamedValue>& parameters,
                            std::uint16_t done_status, Scope scope) {
  sqlite3_stmt* stmt = Prepare(translation.sql);
  // The cached statement may hold a previous run's position and values, so it is reset and its
  // bindings are cleared first.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  const std::size_t prefix = std::strlen(sql::kGlobalPrefix);
  for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i) {
    const std::string name = sqlite3_bind_parameter_name(stmt, i);
    // Parameters with the global prefix stand for session values; every other one must match a
    // supplied parameter, compared case-insensitively.
    if (name.compare(0, prefix, sql::kGlobalPrefix) == 0) {
      BindSession(stmt, i, name.substr(prefix));
      continue;
    }
    const auto it = std::find_if(parameters.begin(), parameters.end(),
                                 [&](const NamedValue& p) { return sql::EqualsIgnoreCase(p.name, name); });
    if (it == parameters.end()) {
      throw SqlError(8178, "The parameterized query expects the parameter '" + name + "', which was not supplied.");
    }
    Bind(stmt, i, it->value);
  }
  std::string& out = connection_.Reply();
  // Column metadata is sent even with FMTONLY on, which then skips the row loop and reports zero
  // rows.
  tds::PutColMetadata(out, translation.columns);
  std::uint64_t rows = 0;
  const int columns = static_cast<int>(translation.columns.size());
  while (!fmtonly_) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      const std::string message = sqlite3_errmsg(db_);
      sqlite3_reset(stmt);
      if (auto e = DecodeFunctionError(message)) throw *e;
      throw SqlError(kNotSupportedError, "The SQL Server stand-in failed to read its database: " + message + ".");
    }
    // On a value error the buffer is truncated back to here, dropping the partial row token.
    const std::size_t row_start = out.size();
    try {
      PutU8(out, tds::token::kRow);
      for (int c = 0; c < columns; ++c) PutValue(out, stmt, c, translation.columns[static_cast<std::size_t>(c)].type);
    } catch (const SqlError&) {
      out.resize(row_start);  // never leave half a row in the stream
      sqlite3_reset(stmt);
      throw;
    }
    ++rows;
    connection_.FlushIfLarge();
    // Cancellation is checked after each row; on cancel the statement is reset and no DONE is
    // written.
    if (connection_.CancelRequested()) {
      sqlite3_reset(stmt);
      return false;
    }
  }
  sqlite3_reset(stmt);
  // Kept for @@ROWCOUNT in later statements.
  last_rowcount_ = static_cast<std::int64_t>(rows);
  // With NOCOUNT on the row count is still passed, but the count flag tells the client to ignore
  // it.
  WriteDone(scope, static_cast<std::uint16_t>(done_status | (nocount_ ? 0 : tds::done::kCount)), tds::command::kSelect,
            rows);
  return true;
}

void Session::ExecuteSet(const sql::SetStatement& s) {
  // Any value other than ON turns an option off. Options not handled below are accepted without
  // effect.
  const bool on = s.value == "ON";
  if (s.option == "NOCOUNT") nocount_ = on;
  if (s.option == "FMTONLY") fmtonly_ = on;
  if (s.option == "IMPLICIT_TRANSACTIONS") implicit_transactions_ = on;
  if (s.option == "TEXTSIZE") {
    try {
      textsize_ = std::stoll(s.value);
    } catch (const std::exception&) {
      throw SyntaxErrorNear(s.value);
    }
    // Zero or a negative size stands for the maximum, so SET TEXTSIZE 0 stores 2147483647.
    if (textsize_ <= 0) textsize_ = 2147483647;
  }
  if (s.option == "ROWCOUNT" && s.value != "0") throw NotSupported("SET ROWCOUNT other than 0");
  if ((s.option == "NOEXEC" || s.option == "PARSEONLY") && on) throw NotSupported("SET " + s.option + " ON");
}

void Session::ExecuteUse(const sql::UseStatement& s) {
  if (!sql::EqualsIgnoreCase(s.database, settings_.database)) {
    throw SqlError(911, "Database '" + s.database + "' does not exist. Make sure that the name is entered correctly.",
                   16, 1);
  }
  std::string& out = connection_.Reply();
  // The old and new database names are the same, since only the served database exists.
  tds::PutEnvChange(out, tds::envchange::kDatabase, settings_.database, settings_.database);
  tds::PutMessage(out, tds::token::kInfo, 5701, 1, 0, "Changed database context to '" + settings_.database + "'.",
                  settings_.server_name);
}

void Session::BeginTransaction() {
  // No SQLite transaction is started; only the count and the transaction id reported to the client
  // change.
  trancount_ = std::max(trancount_, 1);
  tds::PutTransactionChange(connection_.Reply(), tds::envchange::kBeginTransaction, ++transaction_id_);
}

void Session::EndTransaction(bool commit) {
  tds::PutTransactionChange(connection_.Reply(),
                            commit ? tds::envchange::kCommitTransaction : tds::envchange::kRollbackTransaction,
                            transaction_id_);
  // Ends every nesting level at once, as a rollback does in SQL Server.
  trancount_ = 0;
}

void Session::ExecuteTransaction(const sql::TransactionStatement& s) {
  switch (s.action) {
    case sql::TransactionAction::kBegin:
      if (trancount_ == 0) {
        BeginTransaction();
      } else {
        ++trancount_;
      }
      return;
    case sql::TransactionAction::kCommit:
      if (trancount_ == 0) {
        if (s.only_if_open) return;
        throw SqlError(3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.");
      }
      // Only the outermost COMMIT ends the transaction: after BEGIN, BEGIN the count is 2, the
      // first COMMIT leaves 1 and sends nothing, and the second reaches 0 and sends the commit
      // change.
      if (--trancount_ == 0) {
        trancount_ = 1;
        EndTransaction(true);
      }
      return;
    case sql::TransactionAction::kRollback:
      if (trancount_ == 0) {
        if (s.only_if_open) return;
        throw SqlError(3903, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.");
      }
      // ROLLBACK ends all levels whatever the count.
      EndTransaction(false);
      return;
  }
}

void Session::HandleTransactionRequest(const Message& m) {
  ByteReader r(m.payload);
  r.Seek(SkipAllHeaders(m.payload));
  constexpr std::uint16_t kBegin = 5, kCommit = 7, kRollback = 8, kSave = 9;
  const std::uint16_t request = r.U16();
  std::uint16_t status = tds::done::kFinal;
  // A begin request nests like BEGIN TRANSACTION.
  if (request == kBegin) {
    if (trancount_ == 0) {
      BeginTransaction();
    } else {
      ++trancount_;
    }
  } else if (request == kCommit || request == kRollback) {
    r.BVarChar();  // transaction name
    // The optional flags byte follows the name; its low bit asks for a new transaction right after
    // the commit or rollback, even when none was open.
    const bool begin_again = !r.AtEnd() && (r.U8() & 0x01);
    if (trancount_ > 0) EndTransaction(request == kCommit);
    if (begin_again) BeginTransaction();
  } else if (request != kSave) {
    WriteError(NotSupported("distributed transactions"));
    status = tds::done::kError;
  }
  tds::PutDone(connection_.Reply(), tds::token::kDone, status, 0, 0);
  EndReply();
}

void Session::HandleRpc(const Message& m) {
  std::vector<RpcCall> calls;
  try {
    calls = ParseRpcRequest(m.payload);
  } catch (const SqlError& e) {
    WriteError(e);
    tds::PutDone(connection_.Reply(), tds::token::kDoneProc, tds::done::kError, 0, 0);
    EndReply();
    return;
  }
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // A cancelled call stops the remaining calls; EndReply then acknowledges the attention.
    if (!RunCall(calls[i], i + 1 == calls.size())) break;
  }
  EndReply();
}

std::vector<Session::NamedValue> Session::Arguments(const std::vector<sql::ParameterDeclaration>& declarations,
                                                    const std::vector<RpcParameter>& values, std::size_t first) {
  std::vector<NamedValue> out;
  for (std::size_t i = first; i < values.size(); ++i) {
    const std::size_t position = i - first;
    const RpcParameter& v = values[i];
    const sql::ParameterDeclaration* declared = nullptr;
    // Unnamed values match declarations by position counted from first; named values match by name
    // case-insensitively, the last matching declaration winning.
    if (v.name.empty()) {
      if (position >= declarations.size()) {
        throw SqlError(8144, "Procedure or function has too many arguments specified.");
      }
      declared = &declarations[position];
    } else {
      for (const auto& d : declarations) {
        if (sql::EqualsIgnoreCase(d.name, v.name)) declared = &d;
      }
      if (!declared) {
        throw SqlError(8145, v.name + " is not a parameter for procedure.");
      }
    }
    // The declared type keeps one translation per statement whatever the value's length.
    out.push_back({declared->name, {declared->type, v.value.value}});
  }
  // Declared parameters that received no value are added as NULL. With @a, @b and @c declared and
  // values 7 positional and @C named 9, the result is @a=7, @c=9, then @b NULL.
  for (const auto& d : declarations) {
    const bool given = std::any_of(out.begin(), out.end(), [&](const NamedValue& n) { return n.name == d.name; });
    if (!given) out.push_back({d.name, {d.type, {}}});
  }
  return out;
}

Session::Outcome Session::RunProcedure(const RpcCall& call, std::optional<std::int32_t>& handle_out) {
  std::uint16_t id = call.id;
  if (!call.name.empty()) {
    static const std::pair<const char*, std::uint16_t> kNames[] = {{"sp_executesql", proc::kExecuteSql},
                                                                   {"sp_prepare", proc::kPrepare},
                                                                   {"sp_execute", proc::kExecute},
                                                                   {"sp_prepexec", proc::kPrepExec},
                                                                   {"sp_unprepare", proc::kUnprepare}};
    std::string name = Lower(call.name);
    // Each prefix is stripped at most once, in this order, so master..sp_executesql and
    // SYS.SP_PREPARE reduce to sp_executesql and sp_prepare.
    for (const char* prefix : {"sys.", "dbo.", "master.."}) {
      if (name.rfind(prefix, 0) == 0) name.erase(0, std::strlen(prefix));
    }
    // A call by name ignores any number it carries; only the name decides.
    id = 0;
    for (const auto& [known, number] : kNames) {
      if (name == known) id = number;
    }
    if (id == 0) {
      if (name.rfind("sp_cursor", 0) == 0) throw NotSupported("server cursors (" + call.name + ")");
      throw SqlError(2812, "Could not find stored procedure '" + call.name + "'.");
    }
  }
  const auto& p = call.parameters;
  auto require = [&](std::size_t count) {
    if (p.size() < count) throw SqlError(201, "Procedure expects a parameter which was not supplied.");
  };
  switch (id) {
    case proc::kExecuteSql: {
      require(1);
      // Layout is p[0] statement, optional p[1] declarations, and values from p[2].
      const auto declarations = p.size() > 1 ? DeclarationsArgument(p[1]) : std::vector<sql::ParameterDeclaration>{};
      return ExecuteBatch(TextArgument(p[0], "@statement"), Arguments(declarations, p, 2), Scope::kProcedure);
    }
    case proc::kPrepare:
    case proc::kPrepExec: {
      // Layout is p[0] the output handle, p[1] declarations, p[2] statement, and for sp_prepexec
      // values from p[3].
      require(3);
      PreparedHandle handle{TextArgument(p[2], "@stmt"), DeclarationsArgument(p[1])};
      // A handle number is used up even when compilation throws below and nothing is stored.
      // sp_prepexec stores its handle even if execution fails, because ExecuteBatch reports
      // SqlErrors itself.
      const std::int32_t number = next_handle_++;
      Outcome outcome = Outcome::kDone;
      if (id == proc::kPrepare) {
        // Errors are reported now, as SQL Server does, and a query's columns are
        // described so that a client can ask for them before executing.
        const auto batch = Compile(handle.text, Arguments(handle.declarations, {}, 0));
        // Metadata is described only when the text is a single SELECT.
        if (batch->statements.size() == 1 && batch->translations.size() == 1) {
          tds::PutColMetadata(connection_.Reply(), batch->translations[0].columns);
        }
      } else {
        outcome = ExecuteBatch(handle.text, Arguments(handle.declarations, p, 3), Scope::kProcedure);
      }
      prepared_.emplace(number, std::move(handle));
      handle_out = number;
      return outcome;
    }
    case proc::kExecute: {
      require(1);
      // Layout is p[0] the handle and values from p[1].
      const std::int32_t number = IntArgument(p[0], "@handle");
      const auto it = prepared_.find(number);
      if (it == prepared_.end()) {
        throw SqlError(8179, "Could not find prepared statement with handle " + std::to_string(number) + ".");
      }
      const PreparedHandle handle = it->second;
      return ExecuteBatch(handle.text, Arguments(handle.declarations, p, 1), Scope::kProcedure);
    }
    case proc::kUnprepare:
      require(1);
      // Erasing an unknown handle does nothing and reports no error.
      prepared_.erase(IntArgument(p[0], "@handle"));
      return Outcome::kDone;
    default: throw NotSupported("system procedure number " + std::to_string(id) + " (server cursors)");
  }
}

bool Session::RunCall(const RpcCall& call, bool last) {
  std::optional<std::int32_t> handle;
  Outcome outcome;
  try {
    outcome = RunProcedure(call, handle);
  } catch (const SqlError& e) {
    WriteError(e);
    outcome = Outcome::kFailed;
  }
  // A cancelled call writes no return status or DONEPROC, and returning false stops the remaining
  // calls.
  if (outcome == Outcome::kCancelled) return false;
  std::string& out = connection_.Reply();
  // Return status 0 is sent only for a call that succeeded.
  if (outcome == Outcome::kDone) tds::PutReturnStatus(out, 0);
  if (handle && !call.parameters.empty()) {
    // A new prepared handle goes back as an output value named after the first parameter, which
    // carries the handle in sp_prepare and sp_prepexec.
    tds::PutReturnValueInt(out, 0, call.parameters[0].name, *handle);
  }
  // Only the last call's DONEPROC is final; earlier ones keep the more bit.
  std::uint16_t status = last ? tds::done::kFinal : tds::done::kMore;
  if (outcome == Outcome::kFailed) status |= tds::done::kError;
  tds::PutDone(out, tds::token::kDoneProc, status, 0, 0);
  return true;
}

}  // namespace zv::standin
