/*
 * Replays recorded stored-procedure calls. For each import procedure in turn, it reads that
 * procedure's REC_ table from the recorded database under one read-only transaction and executes
 * the procedure with each row's values on the target. Only the target-side start, prepare, execute
 * and commit steps are timed. One write transaction is shared by all procedures: it is committed
 * every commit_every calls and at the end of each procedure, and restarted when a call finds it
 * inactive.
 */
#include "bench/raw/replay.h"

#include <chrono>
#include <memory>

#include "target/query.h"
#include "target/statement.h"
#include "target/stored_procedure.h"
#include "target/transaction.h"
#include "tests/support/firebird_database.h"
#include "tests/support/recorded_calls.h"

namespace zv::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The procedure's call with its inputs in recorded order.
std::string CallText(const std::string& name, std::size_t inputs) {
  // For name P and 3 inputs the loop gives EXECUTE PROCEDURE P(?, ?, ?); with 0 inputs it gives
  // P().
  std::string sql = "EXECUTE PROCEDURE " + name + "(";
  for (std::size_t i = 0; i < inputs; ++i) sql += i == 0 ? "?" : ", ?";
  return sql + ")";
}

}  // namespace

std::vector<ReplayedProcedure> ReplayCalls(const std::string& recorded, const std::string& target,
                                           Preparation preparation, int commit_every) {
  fb::Connection source;
  source.Attach(recorded, test::Sysdba());
  fb::Transaction reading(source, {.wait = true, .read_only = true});
  fb::Connection connection;
  connection.Attach(target, test::Sysdba());
  fb::Transaction transaction(connection);

  std::vector<ReplayedProcedure> results;
  for (const std::string& name : test::ImportProcedures()) {
    fb::Query rows(source, reading, "SELECT * FROM REC_" + name + " ORDER BY N");
    rows.Open();
    // Field 0 is not an input: the inputs are fields 1 onward, hence the count minus one here and
    // the read at i + 1 below.
    const std::size_t inputs = rows.FieldCount() - 1;
    const std::string sql = CallText(name, inputs);
    fb::Statement call(connection);
    std::vector<fb::Value> values(inputs);
    std::vector<fb::Statement::Input> bound;
    // The bindings point into values, which is sized once and never resized, so refilling values
    // for each row needs no rebinding.
    for (std::size_t i = 0; i < inputs; ++i) bound.push_back({&values[i], "?"});
    ReplayedProcedure result{name};
    Clock::duration spent{};
    for (; !rows.Eof(); rows.Next()) {
      for (std::size_t i = 0; i < inputs; ++i) values[i] = rows.Field(i + 1);
      const auto start = Clock::now();
      if (!transaction.Active()) transaction.Start();
      if (preparation == Preparation::kPerCall || !call.Prepared()) call.Prepare(transaction, sql);
      call.Execute(transaction, bound);
      // The count is per procedure: with commit_every 2000, calls 2000, 4000, … commit, and the
      // next call starts the transaction again.
      if (++result.calls % commit_every == 0) transaction.Commit();
      spent += Clock::now() - start;
    }
    const auto start = Clock::now();
    // The tail of this procedure's calls is committed inside its own timing, so the next procedure
    // begins with a fresh transaction.
    if (transaction.Active()) transaction.Commit();
    spent += Clock::now() - start;
    rows.Close();
    result.seconds = std::chrono::duration<double>(spent).count();
    // Procedures whose REC_ table holds no rows are left out of the results.
    if (result.calls > 0) results.push_back(result);
  }
  reading.Commit();
  return results;
}

}  // namespace zv::bench
