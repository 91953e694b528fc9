// The client layer against the private server: a fresh database per test.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "platform/error.h"
#include "platform/text.h"
#include "target/query.h"
#include "target/stored_procedure.h"
#include "target/target_error.h"
#include "target/transaction.h"
#include "tests/support/firebird_database.h"
#include "tests/support/temp_dir.h"

namespace zv::fb {
namespace {

using test::ExecuteScript;
using test::Sysdba;
using test::TestDatabase;

// Each test gets a fresh TestDatabase with tables T (one column per tested type) and U, the
// procedures ADD_ONE, LISTA and FAIL, the exception E_ODMOWA, and an attached connection_.
class Client : public testing::Test {
 protected:
  void SetUp() override {
    ExecuteScript(db_.Name(), R"(
create table T (
  ID integer not null primary key,
  S varchar(10),
  C char(4),
  N numeric(9,2),
  DN numeric(15,2),
  BIGN numeric(18,4),
  SM smallint,
  F double precision,
  D date,
  B blob sub_type 1)
^
create table U (ID integer not null primary key)
^
create procedure ADD_ONE (A integer, S varchar(20))
returns (OWYNIK integer, OTEKST varchar(30))
as
begin
  OWYNIK = A + 1;
  OTEKST = S || '!';
end
^
create procedure LISTA (N integer)
returns (I integer, M blob sub_type 1)
as
begin
  I = 1;
  while (I <= N) do
  begin
    M = 'wiersz ' || I;
    suspend;
    I = I + 1;
  end
end
^
create exception E_ODMOWA 'Odmowa: zły klucz'
^
create procedure FAIL (A integer)
as
begin
  if (A < 0) then exception E_ODMOWA;
end
)");
    connection_.Attach(db_.Name(), Sysdba());
  }

  // Declared before connection_, so db_ is destroyed after it.
  TestDatabase db_;
  Connection connection_;
};

// Row 1 gets a value in every column and row 2 gets NULL in all but ID; reading both back checks
// each type's conversion both ways.
TEST_F(Client, TypedParametersAndFieldsRoundTrip) {
  Transaction tr(connection_);
  Query insert(
      connection_, tr,
      "insert into T (ID, S, C, N, DN, BIGN, SM, F, D, B) values (:id, :s, :c, :n, :dn, :bign, :sm, :f, :d, :b)");
  const TDateTime when = EncodeDateTime({2024, 3, 15, 14, 7, 9, 123});
  insert.Param("ID").SetInteger(1);  // names ignore letter case
  insert.Param("s").SetString("Łódź");
  insert.Param("c").SetString("ab");
  // 12.346 going into numeric(9,2) is stored as 12.35, which reads back both as a double and as
  // text with a comma.
  insert.Param("n").SetFloat(12.346);
  insert.Param("dn").SetInteger(7);
  insert.Param("bign").SetInt64(5000000000);
  insert.Param("sm").SetInteger(-7);
  insert.Param("f").SetFloat(0.1);
  insert.Param("d").SetDateTime(when);
  // A blob text longer than 65535 bytes, ending in multibyte letters, must come back whole.
  insert.Param("b").SetString(std::string(70000, 'x') + "żółw");
  insert.Execute();
  insert.Param("id").SetInteger(2);
  // Index 0 is ID, so the loop nulls every parameter after it while ID keeps 2.
  for (std::size_t i = 1; i < insert.ParamCount(); ++i) insert.Param(i).SetNull();
  insert.Execute();
  // The committed tr is reused below; opening the select starts it again, as a query on an
  // inactive transaction does.
  tr.Commit();

  Query select(connection_, tr, "select * from T order by ID");
  select.Open();
  ASSERT_FALSE(select.Eof());
  EXPECT_EQ(select.Field("S").AsString(), "Łódź");
  // C is char(4), so "ab" comes back padded with two spaces.
  EXPECT_EQ(select.Field("C").AsString(), "ab  ");
  EXPECT_DOUBLE_EQ(select.Field("N").AsFloat(), 12.35);  // a scaled integer
  EXPECT_EQ(select.Field("N").AsString(), "12,35");
  EXPECT_DOUBLE_EQ(select.Field("DN").AsFloat(), 7.0);  // dialect 1 keeps it as a double
  EXPECT_EQ(select.Field("BIGN").AsInt64(), 5000000000);
  EXPECT_EQ(select.Field("SM").AsInteger(), -7);
  EXPECT_DOUBLE_EQ(select.Field("F").AsFloat(), 0.1);
  EXPECT_DOUBLE_EQ(select.Field("D").AsDateTime(), when);
  EXPECT_EQ(select.Field("B").AsString(), std::string(70000, 'x') + "żółw");
  // A field can also be addressed by position, 0 being ID.
  EXPECT_EQ(select.Field(std::size_t{0}).AsInteger(), 1);
  select.Next();
  ASSERT_FALSE(select.Eof());
  // A null field reads as an empty string, zero or 0.0 rather than throwing.
  EXPECT_TRUE(select.Field("S").IsNull());
  EXPECT_EQ(select.Field("S").AsString(), "");
  EXPECT_EQ(select.Field("N").AsInteger(), 0);
  EXPECT_EQ(select.Field("D").AsDateTime(), 0.0);
  EXPECT_EQ(select.Field("B").AsString(), "");
  select.Next();
  // Next past the last row sets Eof.
  EXPECT_TRUE(select.Eof());
  select.Close();
  tr.Commit();
}

// Text goes to the server as WIN1250: Polish letters round-trip in both cases, and "€" survives
// too, while characters outside that set are stored as question marks.
TEST_F(Client, PolishTextIsStoredAsWin1250AndForeignLettersAsQuestionMarks) {
  Transaction tr(connection_);
  Query insert(connection_, tr, "insert into T (ID, S) values (:id, :s)");
  insert.Param("id").SetInteger(1);
  insert.Param("s").SetString("ąćęłńóśźż");
  insert.Execute();
  insert.Param("id").SetInteger(2);
  insert.Param("s").SetString("ĄĆĘŁŃÓŚŹŻ");
  insert.Execute();
  insert.Param("id").SetInteger(3);
  insert.Param("s").SetString("日本€");
  insert.Execute();
  tr.Commit();

  // The server sees the letters themselves, not their UTF-8 bytes.
  EXPECT_EQ(SelectOneValue(connection_, tr, "select char_length(S) from T where ID = 1")->AsInteger(), 9);
  // Server-side upper maps the lowercase Polish letters to their capitals, so the server treats
  // them as letters.
  EXPECT_EQ(SelectOneValue(connection_, tr, "select upper(S) from T where ID = 1")->AsString(), "ĄĆĘŁŃÓŚŹŻ");
  EXPECT_EQ(SelectOneValue(connection_, tr, "select S from T where ID = 2")->AsString(), "ĄĆĘŁŃÓŚŹŻ");
  // The two Japanese characters have no WIN1250 form and each becomes "?".
  EXPECT_EQ(SelectOneValue(connection_, tr, "select S from T where ID = 3")->AsString(), "??€");
  tr.Commit();
}

// varchar(10) counts characters, not bytes: ten Polish letters fit though they take twenty bytes
// of UTF-8, and eleven are refused with an Error rather than cut.
TEST_F(Client, TooLongTextIsRefusedNotCut) {
  Transaction tr(connection_);
  Query insert(connection_, tr, "insert into T (ID, S) values (1, :s)");
  insert.Param("s").SetString("żółćżółćżó");  // ten characters fit, twenty bytes of UTF-8
  EXPECT_NO_THROW(insert.Execute());
  insert.SetSql("insert into T (ID, S) values (2, :s)");
  insert.Param("s").SetString("żółćżółćżół");
  try {
    insert.Execute();
    FAIL() << "no error";
  } catch (const Error& e) {
    // The message gives the length found and the limit.
    EXPECT_NE(std::string(e.what()).find("11 znaków, dozwolone 10"), std::string::npos) << e.what();
  }
  // Rolling back leaves nothing of the first insert.
  tr.Rollback();
}

// A TargetDatabaseError exposes the first ISC code, the SQL code, HasCode for a code carried after
// it, its class name, the failing statement, and whether the connection was lost.
TEST_F(Client, DatabaseErrorsCarryTheIscCodeAndTheStatement) {
  Transaction tr(connection_);
  try {
    Query(connection_, tr, "select * from NIE_MA_TAKIEJ").Open();
    FAIL() << "no error";
  } catch (const TargetDatabaseError& e) {
    EXPECT_EQ(e.Code(), 335544569);  // dynamic SQL error
    EXPECT_EQ(e.SqlCode(), -204);
    EXPECT_TRUE(e.HasCode(335544580));  // table unknown
    EXPECT_EQ(e.ClassName(), "TargetDatabaseError");
    EXPECT_NE(std::string(e.what()).find("NIE_MA_TAKIEJ"), std::string::npos);
    EXPECT_EQ(e.Statement(), "select * from NIE_MA_TAKIEJ");
    EXPECT_FALSE(e.ConnectionLost());
  }
  tr.Rollback();
}

// The procedure's exception keeps its Polish message intact, and the statement reported is the
// EXECUTE PROCEDURE text built from the procedure name.
TEST_F(Client, UserExceptionOfAProcedureKeepsItsPolishText) {
  Transaction tr(connection_);
  StoredProcedure fail(connection_, tr, "FAIL");
  fail.Param("A").SetInteger(-1);
  try {
    fail.Execute();
    FAIL() << "no error";
  } catch (const TargetDatabaseError& e) {
    EXPECT_EQ(e.Code(), 335544517);  // exception raised by a procedure
    EXPECT_NE(std::string(e.what()).find("Odmowa: zły klucz"), std::string::npos) << e.what();
    EXPECT_EQ(e.Statement(), "EXECUTE PROCEDURE FAIL");
  }
  tr.Rollback();
}

// The message of an error is what the server or the client layer said, word
// for word; the statement that failed is kept beside it, as its caller wrote it.
struct StatementErrorCase {
  // Test name, printed by PrintTo and used as the instance suffix.
  const char* name;
  // Action that must throw an Error.
  std::function<void(Connection&, Transaction&)> fail;
  // The exact what() expected.
  std::string message;
  // The exact Statement() expected.
  std::string statement;
};

// Lets gtest print a case by its name.
void PrintTo(const StatementErrorCase& c, std::ostream* os) { *os << c.name; }

// Combines the Client fixture with parameters, so each case runs on a fresh database.
class StatementErrorTest : public Client, public testing::WithParamInterface<StatementErrorCase> {};

TEST_P(StatementErrorTest, MessageAloneStatementApart) {
  const StatementErrorCase& c = GetParam();
  Transaction tr(connection_);
  try {
    c.fail(connection_, tr);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.what(), c.message);
    EXPECT_EQ(e.Statement(), c.statement);
  }
  // Rollback only while tr is active, since Rollback on an inactive transaction throws.
  if (tr.Active()) tr.Rollback();
}

// A statement over two lines with CRLF: Statement() must keep it exactly as written, line break
// included.
const std::string kTwoLineCall = "execute procedure FAIL\r\n(:a)";

INSTANTIATE_TEST_SUITE_P(
    Client, StatementErrorTest,
    testing::Values(
        StatementErrorCase{"Prepare",
                           [](Connection& c, Transaction& tr) { Query(c, tr, "select * from NIE_MA_TAKIEJ").Open(); },
                           "Dynamic SQL Error\n-SQL error code = -204\n-Table unknown\n-NIE_MA_TAKIEJ\n"
                           "-At line 1, column 15",
                           "select * from NIE_MA_TAKIEJ"},
        StatementErrorCase{"ExecuteWithNamedParameters",
                           [](Connection& c, Transaction& tr) {
                             Query call(c, tr, kTwoLineCall);
                             call.Param("a").SetInteger(-1);
                             call.Execute();
                           },
                           "exception 1\n-E_ODMOWA\n-Odmowa: zły klucz\n-At procedure 'FAIL' line: 4, col: 19",
                           kTwoLineCall},
        StatementErrorCase{"Fetch",
                           [](Connection& c, Transaction& tr) {
                             // With the only row's ID at 1, 1 / (ID - 1) divides by zero when that
                             // row is fetched, not when the statement is prepared.
                             ExecuteSql(tr, "insert into T (ID) values (1)");
                             Query(c, tr, "select 1 / (ID - 1) from T").Open();
                           },
                           "arithmetic exception, numeric overflow, or string truncation\n"
                           "-Floating-point divide by zero.  The code attempted to divide a floating-point value by "
                           "zero.",
                           "select 1 / (ID - 1) from T"},
        StatementErrorCase{"ProcedureException",
                           [](Connection& c, Transaction& tr) {
                             StoredProcedure fail(c, tr, "FAIL");
                             fail.Param("A").SetInteger(-1);
                             fail.Execute();
                           },
                           "exception 1\n-E_ODMOWA\n-Odmowa: zły klucz\n-At procedure 'FAIL' line: 4, col: 19",
                           "EXECUTE PROCEDURE FAIL"},
        StatementErrorCase{"ExecuteSql",
                           [](Connection&, Transaction& tr) { ExecuteSql(tr, "drop table NIE_MA_TAKIEJ"); },
                           "unsuccessful metadata update\n-DROP TABLE NIE_MA_TAKIEJ failed\n-SQL error code = -607\n"
                           "-Invalid command\n-Table NIE_MA_TAKIEJ does not exist",
                           "drop table NIE_MA_TAKIEJ"},
        StatementErrorCase{"ParameterValueOfOurOwnCheck",
                           [](Connection& c, Transaction& tr) {
                             // Eleven letters into varchar(10) fail the client layer's own length
                             // check, which gives a Polish message naming the parameter.
                             Query insert(c, tr, "insert into T (ID, S) values (1, :s)");
                             insert.Param("s").SetString("żółćżółćżół");
                             insert.Execute();
                           },
                           "Tekst za długi dla parametru s: 11 znaków, dozwolone 10",
                           "insert into T (ID, S) values (1, :s)"},
        StatementErrorCase{"SelectThatReturnsNoRows",
                           [](Connection& c, Transaction& tr) { Query(c, tr, "delete from T").Open(); },
                           "Polecenie nie zwraca wierszy", "delete from T"},
        StatementErrorCase{"FieldAfterTheLastRow",
                           [](Connection& c, Transaction& tr) {
                             // T is empty, so after Open there is no current row and Field throws.
                             Query select(c, tr, "select ID from T");
                             select.Open();
                             select.Field("ID");
                           },
                           "Brak bieżącego wiersza", "select ID from T"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// first holds an update on row 1 of U; second is nowait, so its update of the same row fails at
// once instead of waiting for first.
TEST_F(Client, LockConflictOnNowaitTransactionFailsAtOnce) {
  ExecuteScript(db_.Name(), "insert into U (ID) values (1)");
  Transaction first(connection_, kReadCommittedWait);
  Transaction second(connection_, kReadCommittedNowait);
  Query update1(connection_, first, "update U set ID = ID where ID = 1");
  Query update2(connection_, second, "update U set ID = ID where ID = 1");
  update1.Execute();
  try {
    update2.Execute();
    FAIL() << "no error";
  } catch (const TargetDatabaseError& e) {
    EXPECT_EQ(e.Code(), 335544336);     // deadlock
    EXPECT_TRUE(e.HasCode(335544451));  // update conflicts with concurrent update
  }
  // second is rolled back before first commits, which ends the conflict.
  second.Rollback();
  first.Commit();
}

// A Transaction starts inactive; Start, Commit and Rollback throw when called in the wrong state,
// and two can be active on one connection.
TEST_F(Client, TransactionsHaveAnExplicitState) {
  Transaction a(connection_);
  Transaction b(connection_, kReadCommittedNowait);
  EXPECT_FALSE(a.Active());
  a.Start();
  b.Start();  // several at once on one connection
  EXPECT_TRUE(a.Active() && b.Active());
  EXPECT_THROW(a.Start(), Error);
  Query(connection_, a, "insert into U (ID) values (5)").Execute();
  // read committed: b does not see a's work until a commits
  EXPECT_EQ(SelectOneValue(connection_, b, "select count(*) from U")->AsInteger(), 0);
  a.Commit();
  EXPECT_FALSE(a.Active());
  // b is read committed, so once a commits, b sees the row within the same transaction.
  EXPECT_EQ(SelectOneValue(connection_, b, "select count(*) from U")->AsInteger(), 1);
  b.Rollback();
  // Both ending calls throw on a transaction already committed.
  EXPECT_THROW(a.Commit(), Error);
  EXPECT_THROW(a.Rollback(), Error);
}

// Leaving the block destroys tr while it is active, which rolls back the insert; a fresh
// transaction then counts zero rows.
TEST_F(Client, ActiveTransactionIsRolledBackByItsDestructor) {
  {
    Transaction tr(connection_);
    Query(connection_, tr, "insert into U (ID) values (9)").Execute();  // starts tr
    EXPECT_TRUE(tr.Active());
  }
  Transaction check(connection_);
  EXPECT_EQ(SelectOneValue(connection_, check, "select count(*) from U")->AsInteger(), 0);
  check.Commit();
}

// One Query run 100 times with new parameter values; the IDs 1 to 100 sum to 5050.
TEST_F(Client, QueryIsPreparedOnceAndExecutedManyTimes) {
  Transaction tr(connection_);
  Query insert(connection_, tr, "insert into U (ID) values (:id)");
  for (int i = 1; i <= 100; ++i) {
    insert.Param("id").SetInteger(i);
    insert.Execute();
  }
  EXPECT_EQ(SelectOneValue(connection_, tr, "select sum(ID) from U")->AsInteger(), 5050);
  // SelectOneValue gives an empty optional when there is no row, but a null value when an
  // aggregate over no rows yields one null row.
  EXPECT_FALSE(SelectOneValue(connection_, tr, "select ID from U where ID < 0").has_value());
  EXPECT_TRUE(SelectOneValue(connection_, tr, "select max(ID) from U where ID < 0")->IsNull());
  tr.Commit();
}

// An unknown name throws, and so does index 1 when the only parameter is at 0; Field throws once
// the result is empty.
TEST_F(Client, UnknownParameterOrFieldIsAClearError) {
  Transaction tr(connection_);
  Query q(connection_, tr, "select ID from U where ID = :id");
  EXPECT_THROW(q.Param("nope"), Error);
  EXPECT_THROW(q.Param(std::size_t{1}), Error);
  q.Param("id").SetInteger(1);
  q.Open();
  EXPECT_TRUE(q.Eof());
  EXPECT_THROW(q.Field("ID"), Error);  // no current row
  q.Close();
  tr.Rollback();
}

// ADD_ONE has two outputs and two inputs, listed outputs first; writing to an output throws.
TEST_F(Client, ExecutableProcedureByNameAndByPosition) {
  Transaction tr(connection_);
  StoredProcedure sp(connection_, tr, "ADD_ONE");
  ASSERT_EQ(sp.ParamCount(), 4u);
  // Outputs first, then inputs, each in the procedure's order.
  EXPECT_EQ(sp.Param(std::size_t{0}).Name(), "OWYNIK");
  EXPECT_EQ(sp.Param(std::size_t{1}).Name(), "OTEKST");
  EXPECT_EQ(sp.Param(std::size_t{2}).Name(), "A");
  EXPECT_EQ(sp.Param(std::size_t{3}).Name(), "S");
  EXPECT_THROW(sp.Param("OWYNIK").SetInteger(1), Error);

  sp.Param("A").SetInteger(41);
  sp.Param("s").SetString("żółw");
  sp.Execute();
  EXPECT_TRUE(tr.Active());  // started by the call
  EXPECT_EQ(sp.Param("OWYNIK").AsInteger(), 42);
  EXPECT_EQ(sp.Param("OTEKST").AsString(), "żółw!");

  // Inputs can also be set by position; a null S makes OTEKST null, since concatenating null gives
  // null.
  sp.Param(std::size_t{2}).SetInteger(1);
  sp.Param(std::size_t{3}).SetNull();
  sp.Execute();
  EXPECT_EQ(sp.Param(std::size_t{0}).AsInteger(), 2);
  EXPECT_TRUE(sp.Param(std::size_t{1}).IsNull());
  tr.Commit();
  // Outputs stay readable after the transaction ended.
  EXPECT_EQ(sp.Param("OWYNIK").AsInteger(), 2);
}

TEST_F(Client, ProcedureNameIsCheckedAndLookedUp) {
  Transaction tr(connection_);
  // A name that is not a plain identifier is refused before anything runs, and so is an unknown
  // one. The lookup ignores case, so "add_one" finds ADD_ONE.
  StoredProcedure sp(connection_, tr, "ADD_ONE; drop table T");
  EXPECT_THROW(sp.Execute(), Error);
  sp.SetProcedureName("NIE_MA");
  EXPECT_THROW(sp.Execute(), Error);
  sp.SetProcedureName("add_one");
  sp.Param("A").SetInteger(1);
  sp.Execute();
  EXPECT_EQ(sp.Param("OWYNIK").AsInteger(), 2);
  tr.Commit();
}

// A selectable procedure is read through a Query, and its text blob field M reads as a string in
// each row.
TEST_F(Client, SelectableProcedureThroughAQueryWithTextBlob) {
  Transaction tr(connection_);
  Query q(connection_, tr, "SELECT p.I, p.M\nFROM LISTA(:N) p");
  q.Param("N").SetInteger(3);
  std::vector<std::string> rows;
  // Open fetches the first row; each Next moves on until Eof, giving three rows for N = 3.
  for (q.Open(); !q.Eof(); q.Next()) rows.push_back(q.Field("I").AsString() + ":" + q.Field("M").AsString());
  EXPECT_EQ(rows, (std::vector<std::string>{"1:wiersz 1", "2:wiersz 2", "3:wiersz 3"}));
  q.Close();
  tr.Commit();
}

// Closing the connection with an open query and an active transaction ends the transaction. After
// that CheckAlive is false, and Start fails with the invalid-handle code, marked as a lost
// connection.
TEST_F(Client, LivenessTestAndClosedConnection) {
  EXPECT_TRUE(connection_.CheckAlive());
  Transaction tr(connection_);
  tr.Start();
  Query q(connection_, tr, "select ID from U");
  q.Open();
  connection_.Close();  // rolls back and lets the statement go
  EXPECT_FALSE(tr.Active());
  EXPECT_FALSE(connection_.CheckAlive());
  try {
    tr.Start();
    FAIL() << "no error";
  } catch (const TargetDatabaseError& e) {
    EXPECT_EQ(e.Code(), 335544324);  // invalid database handle (no active connection)
    EXPECT_TRUE(e.ConnectionLost());
  }
}

// A plain file path creates and attaches a database through the embedded engine; DropDatabase
// removes the file, which is checked after the block.
TEST(ClientEmbedded, PlainFilePathOpensTheFileThroughTheEmbeddedEngine) {
  test::TempDir dir;
  const std::string path = dir.File("crm.fdb");
  {
    const Credentials login{"SYSDBA", ""};  // the embedded engine trusts the local user
    Connection::CreateDatabase(path, login);
    Connection connection;
    connection.Attach(path, login);
    EXPECT_TRUE(connection.CheckAlive());
    Transaction tr(connection);
    ExecuteSql(tr, "create table E (S varchar(20))");
    tr.Commit();
    // tr is inactive after Commit; Execute starts it again.
    Query insert(connection, tr, "insert into E (S) values (:s)");
    insert.Param("s").SetString("gęś");
    insert.Execute();
    EXPECT_EQ(SelectOneValue(connection, tr, "select S from E")->AsString(), "gęś");
    tr.Commit();
    connection.DropDatabase();
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace zv::fb
