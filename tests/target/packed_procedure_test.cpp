// Calls of one procedure sent several per statement, against the private
// server: each call's outputs in order whatever the pack's size, a failing
// call raising its own error after the calls before it, values of every type
// (NULL too) arriving as a call alone brings them, long texts never cut; a
// chained call fed with the id its call answers, made only for a positive one.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "target/calls_per_pack.h"
#include "target/packed_procedure.h"
#include "tests/support/firebird_database.h"
#include "tests/support/scoped_env.h"

namespace zv {
namespace {

// ECHO writes one row per call, numbered in the order the server ran the
// calls, and answers its inputs back; an AI of -13 fails.
const char kSchema[] = R"(CREATE TABLE CALLS (SEQ INTEGER, AI INTEGER, AB BLOB SUB_TYPE TEXT)
^
CREATE GENERATOR CALL_NO
^
CREATE EXCEPTION E_ECHO 'Echo refused'
^
CREATE PROCEDURE ECHO (AI INTEGER, ASM SMALLINT, AD DOUBLE PRECISION, ATIME TIMESTAMP, AV VARCHAR(20),
                       AB BLOB SUB_TYPE TEXT, AN NUMERIC(9, 2))
RETURNS (ONO INTEGER, OI INTEGER, OSM SMALLINT, OD DOUBLE PRECISION, OTIME TIMESTAMP, OV VARCHAR(20),
         OLEN INTEGER, ON_ NUMERIC(9, 2))
AS
BEGIN
  IF (AI = -13) THEN EXCEPTION E_ECHO 'Echo refused ' || AV;
  ONO = GEN_ID(CALL_NO, 1);
  INSERT INTO CALLS (SEQ, AI, AB) VALUES (:ONO, :AI, :AB);
  OI = AI; OSM = ASM; OD = AD; OTIME = ATIME; OV = AV; OLEN = CHAR_LENGTH(AB); ON_ = AN;
END
^
CREATE PROCEDURE NO_ANSWER (AI INTEGER)
AS
BEGIN
  INSERT INTO CALLS (SEQ, AI) VALUES (GEN_ID(CALL_NO, 1), :AI);
END
^
CREATE PROCEDURE RAW_BLOB (AI INTEGER, AB BLOB SUB_TYPE 0)
RETURNS (OI INTEGER)
AS
BEGIN
  OI = AI;
END
^
CREATE PROCEDURE PARENT (AI INTEGER, AV VARCHAR(20))
RETURNS (ONO INTEGER, OID INTEGER)
AS
BEGIN
  IF (AI = -13) THEN EXCEPTION E_ECHO 'Parent refused ' || AV;
  ONO = GEN_ID(CALL_NO, 1);
  INSERT INTO CALLS (SEQ, AI, AB) VALUES (:ONO, :AI, 'P ' || COALESCE(:AV, '-'));
  OID = AI;
END
^
CREATE PROCEDURE CHILD (AV VARCHAR(20), APARENT VARCHAR(20), AN INTEGER)
RETURNS (ONO INTEGER, OPARENT VARCHAR(20), OV VARCHAR(20))
AS
BEGIN
  IF (AN = -13) THEN EXCEPTION E_ECHO 'Child refused ' || APARENT;
  ONO = GEN_ID(CALL_NO, 1);
  INSERT INTO CALLS (SEQ, AI, AB) VALUES (:ONO, :AN, 'C ' || :APARENT || ' ' || COALESCE(:AV, '-'));
  OPARENT = APARENT; OV = AV;
END)";

class PackedProcedureTest : public testing::Test {
 protected:
  void SetUp() override {
    test::ExecuteScript(db_.Name(), kSchema);
    connection_.Attach(db_.Name(), test::Sysdba());
  }

  // ECHO's inputs for call `n`: a text of the number, the rest derived from it.
  void SetEcho(fb::StoredProcedure& sp, int n, std::string blob = "źdźbło") {
    sp.Param("AI").SetInteger(n);
    sp.Param("ASM").SetInteger(n % 100);
    sp.Param("AD").SetFloat(n + 0.25);
    sp.Param("ATIME").SetDateTime(EncodeDateTime({2024, 3, 15, 12, n % 60, 7, 0}));
    sp.Param("AV").SetString("Łódź " + std::to_string(n));
    sp.Param("AB").SetString(std::move(blob));
    sp.Param("AN").SetFloat(n + 0.5);
  }

  std::vector<std::string> Committed(const std::string& sql) const { return db_.Column(sql); }

  test::TestDatabase db_;
  fb::Connection connection_;
  fb::Transaction transaction_{connection_};
};

// The calls of each outcome in the order `done` saw them.
struct Outcome {
  std::vector<std::size_t> calls;
  std::vector<std::vector<fb::Value>> outputs;
};

fb::PackedProcedure::Done Record(Outcome& outcome) {
  return [&outcome](std::size_t call, const std::vector<fb::Value>& outputs) {
    outcome.calls.push_back(call);
    outcome.outputs.push_back(outputs);
  };
}

struct PackCase {
  const char* name;
  std::size_t pack_size;
  int calls;
  std::size_t statements;  // full packs, then a partial one as blocks of powers of two
};

void PrintTo(const PackCase& c, std::ostream* os) { *os << c.name; }

class PackSizes : public PackedProcedureTest, public testing::WithParamInterface<PackCase> {};

TEST_P(PackSizes, EveryCallAnswersInTheOrderItWasTaken) {
  fb::StoredProcedure sp(connection_, transaction_, "ECHO");
  fb::PackedProcedure packed(sp, GetParam().pack_size);
  transaction_.Start();
  Outcome outcome;
  for (int n = 1; n <= GetParam().calls; ++n) {
    SetEcho(sp, n);
    packed.Take();
    if (packed.Full()) packed.Send(Record(outcome));
  }
  packed.Send(Record(outcome));
  EXPECT_EQ(packed.Pending(), 0u);
  EXPECT_EQ(packed.Statements(), GetParam().statements);
  transaction_.Commit();

  ASSERT_EQ(outcome.outputs.size(), static_cast<std::size_t>(GetParam().calls));
  std::size_t pack_start = 0;
  for (std::size_t i = 0; i < outcome.outputs.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    const std::vector<fb::Value>& out = outcome.outputs[i];
    ASSERT_EQ(out.size(), 8u);
    // Numbered as the server ran them: in the order they were taken.
    EXPECT_EQ(out[0].AsInteger(), n);
    EXPECT_EQ(out[1].AsInteger(), n);
    EXPECT_EQ(out[2].AsInteger(), n % 100);
    EXPECT_DOUBLE_EQ(out[3].AsFloat(), n + 0.25);
    EXPECT_EQ(out[4].AsDateTime(), EncodeDateTime({2024, 3, 15, 12, n % 60, 7, 0}));
    EXPECT_EQ(out[5].AsString(), "Łódź " + std::to_string(n));
    EXPECT_EQ(out[6].AsInteger(), 6);
    EXPECT_DOUBLE_EQ(out[7].AsFloat(), n + 0.5);
    // `done` names each call by its place in the pack it went with.
    if (outcome.calls[i] == 0) pack_start = i;
    EXPECT_EQ(outcome.calls[i], i - pack_start);
  }
  EXPECT_EQ(Committed("select count(*) from CALLS").front(), std::to_string(GetParam().calls));
}

INSTANTIATE_TEST_SUITE_P(Packs, PackSizes,
                         testing::Values(PackCase{"one_call_alone", 8, 1, 1}, PackCase{"a_full_pack", 8, 8, 1},
                                         PackCase{"full_packs_and_a_partial_one", 8, 8 * 3 + 7, 3 + 3},
                                         PackCase{"partial_of_each_size", 16, 15, 4}, PackCase{"packing_off", 1, 5, 5},
                                         PackCase{"a_large_pack", 50, 101, 2 + 1}),
                         [](const testing::TestParamInfo<PackCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST_F(PackedProcedureTest, SendNowCallsWithTheInputsOnTheComponentAndOnlyWithNothingPending) {
  fb::StoredProcedure sp(connection_, transaction_, "ECHO");
  fb::PackedProcedure packed(sp, 1);
  transaction_.Start();
  Outcome outcome;
  for (int n = 1; n <= 3; ++n) {
    SetEcho(sp, n);
    packed.SendNow(false, Record(outcome));
  }
  ASSERT_EQ(outcome.outputs.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(outcome.calls[i], 0u);
    EXPECT_EQ(outcome.outputs[i][1].AsInteger(), static_cast<int>(i) + 1);
    EXPECT_EQ(outcome.outputs[i][5].AsString(), "Łódź " + std::to_string(i + 1));
  }
  EXPECT_EQ(packed.Statements(), 3u);
  // A call taken before it would otherwise go after it.
  SetEcho(sp, 4);
  packed.Take();
  EXPECT_THROW(packed.SendNow(false, Record(outcome)), std::exception);
  packed.Send(Record(outcome));
  // A chained call needs a chain.
  EXPECT_THROW(packed.SendNow(true, Record(outcome)), std::exception);
  transaction_.Commit();
  EXPECT_EQ(Committed("select AI from CALLS order by SEQ"), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST_F(PackedProcedureTest, NullsAndValuesArriveAsACallAloneBringsThem) {
  fb::StoredProcedure sp(connection_, transaction_, "ECHO");
  fb::PackedProcedure packed(sp, 4);
  transaction_.Start();
  // Alone first: what the procedure answers for these inputs by itself.
  std::vector<std::vector<fb::Value>> alone;
  const auto set = [&](int n) {
    SetEcho(sp, n);
    if (n % 2 == 0) {
      for (const char* name : {"ASM", "AD", "ATIME", "AV", "AB", "AN"}) sp.Param(name).SetNull();
    }
    sp.Param("AV").SetString(n == 3 ? std::string() : "Zażółć gęślą jaźń " + std::to_string(n));
  };
  for (int n = 1; n <= 4; ++n) {
    set(n);
    sp.Execute();
    std::vector<fb::Value> outputs;
    for (std::size_t i = 1; i < 8; ++i) outputs.push_back(sp.Param(i).Get());
    alone.push_back(outputs);
  }
  Outcome outcome;
  for (int n = 1; n <= 4; ++n) {
    set(n);
    packed.Take();
  }
  packed.Send(Record(outcome));
  transaction_.Commit();
  ASSERT_EQ(outcome.outputs.size(), 4u);
  for (std::size_t c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(outcome.outputs[c][i], alone[c][i - 1]) << sp.Param(i).Name();
  }
  EXPECT_TRUE(outcome.outputs[1][6].IsNull());
}

TEST_F(PackedProcedureTest, AFailingCallRaisesItsOwnErrorAfterTheCallsBeforeIt) {
  fb::StoredProcedure sp(connection_, transaction_, "ECHO");
  transaction_.Start();
  SetEcho(sp, -13);
  std::string alone_error;
  try {
    sp.Execute();
  } catch (const std::exception& e) {
    alone_error = e.what();
  }
  ASSERT_FALSE(alone_error.empty());

  fb::PackedProcedure packed(sp, 8);
  for (int n : {1, 2, 3, -13, 5, 6}) {
    SetEcho(sp, n);
    packed.Take();
  }
  Outcome outcome;
  try {
    packed.Send(Record(outcome));
    ADD_FAILURE() << "the failing call raised nothing";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), alone_error);
  }
  EXPECT_EQ(packed.Pending(), 0u);
  EXPECT_EQ(outcome.calls, (std::vector<std::size_t>{0, 1, 2}));
  // The block, then the calls alone up to the failing one.
  EXPECT_EQ(packed.Statements(), 1u + 4u);
  transaction_.Commit();
  // The block left nothing; the three calls before the failing one ran again alone.
  EXPECT_EQ(Committed("select AI from CALLS order by SEQ"), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(PackedProcedureTest, ATextTooLongForItsParameterFailsAsItDoesAlone) {
  fb::StoredProcedure sp(connection_, transaction_, "ECHO");
  fb::PackedProcedure packed(sp, 4);
  transaction_.Start();
  for (int n = 1; n <= 3; ++n) {
    SetEcho(sp, n);
    if (n == 2) sp.Param("AV").SetString(std::string(21, 'x'));
    packed.Take();
  }
  Outcome outcome;
  EXPECT_THROW(packed.Send(Record(outcome)), std::exception);
  EXPECT_EQ(outcome.calls, (std::vector<std::size_t>{0}));
  transaction_.Rollback();
}

class BlobTexts : public PackedProcedureTest, public testing::WithParamInterface<std::size_t> {};

TEST_P(BlobTexts, ArriveWholeInsideOrOutsideAPack) {
  const std::size_t chars = GetParam();
  fb::StoredProcedure sp(connection_, transaction_, "ECHO");
  fb::PackedProcedure packed(sp, 4);
  transaction_.Start();
  // A Polish letter at the end: a cut would lose it first.
  const std::string text = std::string(chars - 1, 'a') + "ż";
  Outcome outcome;
  for (int n = 1; n <= 3; ++n) {
    SetEcho(sp, n, n == 2 ? text : "krótki");
    packed.Take();
  }
  packed.Send(Record(outcome));
  transaction_.Commit();
  ASSERT_EQ(outcome.outputs.size(), 3u);
  EXPECT_EQ(outcome.outputs[1][6].AsInteger(), static_cast<int>(chars));
  // A text longer than a block carries goes alone, between two blocks of one call each.
  EXPECT_EQ(packed.Statements(), chars > fb::PackedProcedure::kPackedTextChars ? 3u : 2u);
  EXPECT_EQ(Committed("select AB from CALLS where AI = 2"), std::vector<std::string>{text});
  EXPECT_EQ(Committed("select AI from CALLS order by SEQ"), (std::vector<std::string>{"1", "2", "3"}));
}

INSTANTIATE_TEST_SUITE_P(AroundTheLimits, BlobTexts,
                         testing::Values(fb::PackedProcedure::kPackedTextChars - 1,
                                         fb::PackedProcedure::kPackedTextChars,
                                         fb::PackedProcedure::kPackedTextChars + 1, 32765, 32766, 70000));

TEST_F(PackedProcedureTest, AProcedureWithoutOutputsIsPackedToo) {
  fb::StoredProcedure sp(connection_, transaction_, "NO_ANSWER");
  fb::PackedProcedure packed(sp, 4);
  EXPECT_EQ(packed.PackSize(), 4u);
  transaction_.Start();
  Outcome outcome;
  for (int n = 1; n <= 6; ++n) {
    sp.Param("AI").SetInteger(n);
    packed.Take();
  }
  packed.Send(Record(outcome));
  transaction_.Commit();
  EXPECT_EQ(outcome.calls.size(), 6u);
  EXPECT_EQ(Committed("select AI from CALLS order by SEQ"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
}

TEST_F(PackedProcedureTest, ABinaryBlobInputSendsEveryCallAlone) {
  fb::StoredProcedure sp(connection_, transaction_, "RAW_BLOB");
  fb::PackedProcedure packed(sp, 4);
  EXPECT_EQ(packed.PackSize(), 1u);
  transaction_.Start();
  Outcome outcome;
  for (int n = 1; n <= 3; ++n) {
    sp.Param("AI").SetInteger(n);
    sp.Param("AB").SetString("\x01\x02");
    packed.Take();
  }
  packed.Send(Record(outcome));
  transaction_.Commit();
  ASSERT_EQ(outcome.outputs.size(), 3u);
  EXPECT_EQ(outcome.outputs[2][0].AsInteger(), 3);
}

// One call of PARENT, which answers its AI as the id, with or without its
// CHILD call, which gets that id as APARENT.
struct ChainRow {
  std::optional<int> id;  // none: NULL
  bool chained = false;
  const char* child_text = nullptr;  // null: NULL
  int child_number = 1;              // -13 fails
};

class ChainedCalls : public PackedProcedureTest {
 protected:
  fb::PackedProcedure::Chain Chain() { return {child_, "APARENT", "OID"}; }

  void Set(const ChainRow& row, std::size_t index) {
    parent_.Param("AI").SetInteger(row.id);
    parent_.Param("AV").SetString("r" + std::to_string(index));
    // What the child's link gets before the call is never sent.
    child_.Param("APARENT").SetString("stale");
    if (row.child_text) {
      child_.Param("AV").SetString(row.child_text);
    } else {
      child_.Param("AV").SetNull();
    }
    child_.Param("AN").SetInteger(row.child_number);
  }

  // Takes the rows as a phase does, sending each full pack; the events as
  // the handlers saw them: "P<id>" for a call, "C<parent>/<text>" for a
  // chained call made, "C-" for one not made.
  // With `at_once` every row goes by SendNow instead, as a phase without packing sends it.
  std::vector<std::string> Run(fb::PackedProcedure& packed, const std::vector<ChainRow>& rows, bool at_once = false) {
    const auto done = [this](std::size_t, const std::vector<fb::Value>& outputs) {
      events_.push_back("P" + Shown(outputs.at(1)));
    };
    const auto chained_done = [this](std::size_t, const std::vector<fb::Value>* outputs) {
      events_.push_back(outputs ? "C" + Shown(outputs->at(1)) + "/" + Shown(outputs->at(2)) : "C-");
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
      Set(rows[i], i);
      if (at_once) {
        packed.SendNow(rows[i].chained, done, chained_done);
        continue;
      }
      rows[i].chained ? packed.TakeChained() : packed.Take();
      if (packed.Full()) packed.Send(done, chained_done);
    }
    packed.Send(done, chained_done);
    return events_;
  }

  static std::string Shown(const fb::Value& value) { return value.IsNull() ? "NULL" : value.AsString(); }

  // The error a call raises alone.
  static std::string ErrorAlone(fb::StoredProcedure& procedure) {
    try {
      procedure.Execute();
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  fb::StoredProcedure parent_{connection_, transaction_, "PARENT"};
  fb::StoredProcedure child_{connection_, transaction_, "CHILD"};
  std::vector<std::string> events_;
};

// Rows with and without a contact-like child, ids positive, zero, negative and NULL.
const std::vector<ChainRow> kMixedRows = {
    {1, true, "Ala"},  {2, false},        {3, true, nullptr}, {0, true, "zero"},    {-5, true, "ujemny"},
    {{}, true, "nic"}, {7, true, "Łódź"}, {8, false},         {9, true, "ostatni"},
};

struct ChainPackCase {
  const char* name;
  std::size_t pack_size;
  std::size_t statements;
  bool at_once = false;
};

void PrintTo(const ChainPackCase& c, std::ostream* os) { *os << c.name; }

class ChainedPackSizes : public ChainedCalls, public testing::WithParamInterface<ChainPackCase> {};

TEST_P(ChainedPackSizes, TheChainedCallGetsItsCallsIdAndGoesOnlyForAPositiveOne) {
  fb::PackedProcedure packed(parent_, GetParam().pack_size, Chain());
  transaction_.Start();
  const std::vector<std::string> events = Run(packed, kMixedRows, GetParam().at_once);
  transaction_.Commit();
  EXPECT_EQ(events, (std::vector<std::string>{"P1", "C1/Ala", "P2", "P3", "C3/NULL", "P0", "C-", "P-5", "C-", "PNULL",
                                              "C-", "P7", "C7/Łódź", "P8", "P9", "C9/ostatni"}));
  EXPECT_EQ(packed.Statements(), GetParam().statements);
  // Each child right after its parent, in the order the rows were taken.
  EXPECT_EQ(Committed("select AB from CALLS order by SEQ"),
            (std::vector<std::string>{"P r0", "C 1 Ala", "P r1", "P r2", "C 3 -", "P r3", "P r4", "P r5", "P r6",
                                      "C 7 Łódź", "P r7", "P r8", "C 9 ostatni"}));
}

INSTANTIATE_TEST_SUITE_P(Packs, ChainedPackSizes,
                         // Alone: nine parents and four children; in packs the last row goes alone with its child.
                         testing::Values(ChainPackCase{"alone", 1, 9 + 4}, ChainPackCase{"sent_now", 1, 9 + 4, true},
                                         ChainPackCase{"by_3", 3, 3}, ChainPackCase{"by_4", 4, 2 + 2},
                                         ChainPackCase{"by_16", 16, 1 + 2}),
                         [](const testing::TestParamInfo<ChainPackCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

struct ChainFailureCase {
  const char* name;
  ChainRow failing;
  std::vector<std::string> events;
  std::vector<std::string> committed;
  std::size_t statements;  // the block, then the calls alone up to the failing one
};

void PrintTo(const ChainFailureCase& c, std::ostream* os) { *os << c.name; }

class ChainedFailure : public ChainedCalls, public testing::WithParamInterface<ChainFailureCase> {};

TEST_P(ChainedFailure, RaisesTheFailingCallsOwnErrorAfterWhatCameBeforeIt) {
  const std::vector<ChainRow> rows = {{1, true, "a"}, {2, true, "b"}, GetParam().failing, {4, true, "d"}};
  transaction_.Start();
  Set(GetParam().failing, 2);
  child_.Param("APARENT").SetString("3");
  const bool in_the_call = GetParam().failing.id == -13;
  const std::string alone = ErrorAlone(in_the_call ? parent_ : child_);
  ASSERT_FALSE(alone.empty());

  fb::PackedProcedure packed(parent_, 8, Chain());
  try {
    Run(packed, rows);
    ADD_FAILURE() << "the failing call raised nothing";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), alone);
  }
  EXPECT_EQ(packed.Pending(), 0u);
  EXPECT_EQ(events_, GetParam().events);
  EXPECT_EQ(packed.Statements(), GetParam().statements);
  transaction_.Commit();
  EXPECT_EQ(Committed("select AB from CALLS order by SEQ"), GetParam().committed);
}

INSTANTIATE_TEST_SUITE_P(Failures, ChainedFailure,
                         testing::Values(ChainFailureCase{"in_the_call",
                                                          {-13, true, "c"},
                                                          {"P1", "C1/a", "P2", "C2/b"},
                                                          {"P r0", "C 1 a", "P r1", "C 2 b"},
                                                          1 + 4 + 1},
                                         ChainFailureCase{"in_the_chained_call",
                                                          {3, true, "c", -13},
                                                          {"P1", "C1/a", "P2", "C2/b", "P3"},
                                                          {"P r0", "C 1 a", "P r1", "C 2 b", "P r2"},
                                                          1 + 4 + 2}),
                         [](const testing::TestParamInfo<ChainFailureCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST_F(ChainedCalls, ALinkThatNamesNoParameterIsRefused) {
  fb::PackedProcedure packed(parent_, 4, {child_, "AKONTRAHENT", "OID"});
  EXPECT_THROW(packed.PackSize(), std::exception);
}

struct CallsCase {
  const char* name;
  const char* database;
  std::optional<std::string> setting;
  std::size_t expected;
};

void PrintTo(const CallsCase& c, std::ostream* os) { *os << c.name; }

class CallsPerPackSetting : public testing::TestWithParam<CallsCase> {};

TEST_P(CallsPerPackSetting, PacksOnlyForAServer) {
  test::ScopedEnv env("ZEVAZAV_CALLS_PER_PACK", GetParam().setting);
  EXPECT_EQ(CallsPerPack(GetParam().database), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, CallsPerPackSetting,
    testing::Values(CallsCase{"server_default", "127.0.0.1/3051:/data/crm.fdb", std::nullopt, kDefaultCallsPerPack},
                    CallsCase{"named_host", "crm-server:/data/crm.fdb", "40", 40},
                    CallsCase{"one_turns_it_off", "crm-server:/data/crm.fdb", "1", 1},
                    CallsCase{"zero_is_off", "crm-server:/data/crm.fdb", "0", 1},
                    CallsCase{"not_a_number_is_off", "crm-server:/data/crm.fdb", "many", 1},
                    CallsCase{"embedded_path", "/data/crm.fdb", "40", 1},
                    CallsCase{"embedded_relative", "./crm.fdb", std::nullopt, 1},
                    CallsCase{"embedded_with_colon_in_path", "/data/a:b.fdb", std::nullopt, 1}),
    [](const testing::TestParamInfo<CallsCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace zv
