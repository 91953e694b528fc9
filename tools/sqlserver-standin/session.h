#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/sqlserver-standin/catalog.h"
#include "tools/sqlserver-standin/rpc_request.h"
#include "tools/sqlserver-standin/server_settings.h"
#include "tools/sqlserver-standin/sql_ast.h"
#include "tools/sqlserver-standin/sql_parser.h"
#include "tools/sqlserver-standin/sql_translator.h"
#include "tools/sqlserver-standin/tds_connection.h"

namespace zv::standin {

class SqlError;

// One client connection from login to disconnect: its own SQLite connection,
// prepared statements and session settings. Runs on its own thread.
class Session {
 public:
  // `database_uri` names the SQLite database the session reads (opened read-only).
  Session(int fd, const ServerSettings& settings, const std::string& database_uri, const Catalog& catalog, int spid);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Serves the client until it disconnects; never throws.
  void Run();

 private:
  struct NamedValue {
    std::string name;
    ParamValue value;
  };
  // A batch parsed and translated once, reused whenever the same text comes again.
  struct CompiledBatch {
    std::vector<sql::Statement> statements;
    std::vector<sql::Translation> translations;  // one per SELECT, in order
  };
  struct PreparedHandle {
    std::string text;
    std::vector<sql::ParameterDeclaration> declarations;
  };
  enum class Scope { kBatch, kProcedure };
  enum class Outcome { kDone, kFailed, kCancelled };

  bool Login();
  void Serve(const Message& message);
  void HandleRpc(const Message& message);
  void HandleTransactionRequest(const Message& message);
  // Returns false when the client cancelled.
  bool RunCall(const RpcCall& call, bool last);
  Outcome RunProcedure(const RpcCall& call, std::optional<std::int32_t>& handle_out);
  std::vector<NamedValue> Arguments(const std::vector<sql::ParameterDeclaration>& declarations,
                                    const std::vector<RpcParameter>& values, std::size_t first);

  // Runs a batch and reports its own errors to the client.
  Outcome ExecuteBatch(const std::string& text, const std::vector<NamedValue>& parameters, Scope scope);
  std::shared_ptr<const CompiledBatch> Compile(const std::string& text, const std::vector<NamedValue>& parameters);
  // Returns false when the client cancelled while rows were streaming.
  bool ExecuteSelect(const sql::Translation& translation, const std::vector<NamedValue>& parameters,
                     std::uint16_t done_status, Scope scope);
  void ExecuteSet(const sql::SetStatement& s);
  void ExecuteUse(const sql::UseStatement& s);
  void ExecuteTransaction(const sql::TransactionStatement& s);
  void BeginTransaction();
  void EndTransaction(bool commit);

  sqlite3_stmt* Prepare(const std::string& sql);
  void BindSession(sqlite3_stmt* stmt, int index, const std::string& name);
  void WriteError(const SqlError& e);
  void WriteDone(Scope scope, std::uint16_t status, std::uint16_t command, std::uint64_t rows);
  void EndReply();

  TdsConnection connection_;
  const ServerSettings& settings_;
  const std::string& database_uri_;
  const Catalog& catalog_;
  const int spid_;
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> statements_;
  std::map<std::string, std::shared_ptr<const CompiledBatch>> batches_;
  std::map<std::int32_t, PreparedHandle> prepared_;
  std::int32_t next_handle_ = 1;
  std::string user_;

  // Session settings.
  bool nocount_ = false;
  bool fmtonly_ = false;
  bool implicit_transactions_ = false;
  std::int64_t textsize_ = 2147483647;
  int trancount_ = 0;
  std::uint64_t transaction_id_ = 0;
  std::int64_t last_rowcount_ = 0;
};

}  // namespace zv::standin
