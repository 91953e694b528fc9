// The page loop of the document phases on its own, over real pages of the
// stand-in, with real calls of a procedure of the test's CRM database held in
// packs: where pages end, what a stop request or a failing call leaves
// committed, and what each page reports.
#include "stages/document_pages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "platform/control_messages.h"
#include "source/source_query.h"
#include "stages/document_paging.h"
#include "stages/pending_calls.h"
#include "stages/source_dates.h"
#include "target/stored_procedure.h"
#include "target/transaction_helpers.h"
#include "tests/support/stage_call.h"
#include "tests/support/standin_server.h"

namespace zv {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Every row written through it is kept in T_WIERSZE; the key BLAD fails.
constexpr char kRowProcedure[] =
    "CREATE TABLE T_WIERSZE (KLUCZ VARCHAR(30) NOT NULL)\n^\n"
    "CREATE PROCEDURE T_ZAPISZ (AKLUCZ VARCHAR(30)) RETURNS (OAKCJA INTEGER) AS\n"
    "BEGIN\n"
    "  IF (AKLUCZ = 'BLAD') THEN EXCEPTION E_TEST_HOOK 'Wiersz nie do zapisu';\n"
    "  INSERT INTO T_WIERSZE (KLUCZ) VALUES (:AKLUCZ);\n"
    "  OAKCJA = 0;\n"
    "END";

enum class Kind { kHeaders, kItems };

constexpr int kNoStop = -1;

struct LoopCase {
  const char* name;
  Kind kind;
  int type;                // the source's document type, one per case
  std::vector<int> items;  // the documents in id order: items of each (headers: ignored)
  int stop_at_check;       // the stop request comes right before this stop test
  OnStop on_stop;
  PageStretch stretch;
  std::size_t pack;
  // What the loop did.
  bool read_to_end;
  std::vector<int> pages_done;  // rows of each page told done
  int committed;                // rows kept in the CRM
  int progress_steps;           // one per row read, passed-over rows too
};

std::ostream& operator<<(std::ostream& os, const LoopCase& c) { return os << c.name; }

int FirstId(const LoopCase& c) { return c.type * 100000; }

std::vector<int> Ones(int n) { return std::vector<int>(static_cast<std::size_t>(n), 1); }

// The documents of a case: headers of its type, or a header each with its items.
std::string CaseRows(const LoopCase& c) {
  std::string sql;
  for (std::size_t d = 0; d < c.items.size(); ++d) {
    const std::string id = std::to_string(FirstId(c) + static_cast<int>(d));
    const std::string type = std::to_string(c.type);
    sql += "INSERT INTO TRANHEAD (H_ID, H_TYP, H_DATA, H_OTWARTA) VALUES (" + id + ", " + type + ", 99999, 0);\n";
    if (c.kind == Kind::kHeaders) continue;
    sql += "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(c.items[d]) +
           ") INSERT INTO TRANELEM (E_ID, E_LP, E_TYP) SELECT " + id + ", i, " + type + " FROM n;\n";
  }
  return sql;
}

constexpr OnStop kKeep = OnStop::kKeepWritten;
constexpr OnStop kDrop = OnStop::kDropUncommitted;
constexpr PageStretch kEach = PageStretch::kEachPage;
constexpr PageStretch kWhole = PageStretch::kWholePhase;

// A page takes kPageRows rows: its rows are checked once each, then once
// after the page, so the first row of page 2 meets stop test kPageRows + 2.
// clang-format off
const LoopCase kCases[] = {
    {"HeadersOfExactlyAPage", Kind::kHeaders, 11, Ones(10000), kNoStop, kKeep, kEach, 32,
     true, {10000, 0}, 10000, 10000},
    {"HeadersStopOnTheFirstRowOfAPage", Kind::kHeaders, 12, Ones(10005), 10002, kDrop, kEach, 32,
     false, {10000}, 10000, 10000},
    {"HeadersStopOnThePagesLastRowDropsTheOpenStretch", Kind::kHeaders, 13, Ones(10005), 10000, kDrop, kEach, 32,
     false, {}, 8000, 9999},
    // The last document of a full page may go on: the next page reads it whole.
    {"ItemsOfExactlyAPage", Kind::kItems, 21, Ones(10000), kNoStop, kKeep, kEach, 32,
     true, {9999, 1}, 10000, 10001},
    {"ItemsOfADocumentAcrossThePageEnd", Kind::kItems, 22, {9990, 20}, kNoStop, kKeep, kEach, 32,
     true, {9990, 20}, 10010, 10020},
    {"ItemsOneCallAtATime", Kind::kItems, 23, {9990, 20}, kNoStop, kKeep, kEach, 1,
     true, {9990, 20}, 10010, 10020},
    {"ItemsStopOnTheFirstRowOfAPage", Kind::kItems, 24, {9990, 20}, 10002, kKeep, kEach, 32,
     false, {9990}, 9990, 10000},
    {"ItemsStopOnThePagesLastRowKeepsWhatWasWritten", Kind::kItems, 25, Ones(10005), 10000, kKeep, kEach, 32,
     false, {}, 9999, 9999},
    {"ItemsStopOnThePagesLastRowDropsTheOpenStretch", Kind::kItems, 26, Ones(10005), 10000, kDrop, kEach, 32,
     false, {}, 8000, 9999},
    // Page 1 handles 9999 rows and passes over the first of the next
    // document; the stop comes before the third row of page 2.
    {"EachPageCommitsAtItsEnd", Kind::kItems, 27, {9999, 3}, 10004, kDrop, kEach, 32,
     false, {9999}, 9999, 10002},
    {"WholePhaseCommitsEvery2000RowsThroughThePages", Kind::kItems, 28, {9999, 3}, 10004, kDrop, kWhole, 32,
     false, {9999}, 10000, 10002},
    {"WholePhaseCommitsAfterTheLastPage", Kind::kItems, 29, {9999, 3}, kNoStop, kDrop, kWhole, 32,
     true, {9999, 3}, 10002, 10003},
};
// clang-format on

class DocumentPagesTest : public ::testing::TestWithParam<LoopCase> {
 protected:
  static void SetUpTestSuite() {
    std::string sql;
    for (const LoopCase& c : kCases) sql += CaseRows(c);
    sql += CaseRows(kFailing);
    server_ = std::make_unique<test::StandinServer>(test::SourceDataset::Rows(sql));
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    call_ = std::make_unique<test::StageCall>(server_->Configuration());
    call_->Sql(kRowProcedure);
    procedure_ = std::make_unique<fb::StoredProcedure>(call_->Crm().BazaDanych(), Main(), "T_ZAPISZ");
  }

  fb::Transaction& Main() { return call_->Crm().Transaction(); }
  int Committed() { return static_cast<int>(call_->Database().Integer("SELECT COUNT(*) FROM T_WIERSZE")); }

  // Reads the case's pages: each row written under its key (E_ID_E_LP, or
  // H_ID), its answer counted in slot 0.
  bool Read(const LoopCase& c, std::size_t pack, const std::string& failing_key = {}) {
    SourceQuery& query = call_->PageQuery();
    if (c.kind == Kind::kHeaders) {
      query.SetSqlLines(HeaderPageSql({"WHERE H_TYP = :Typ"}));
    } else {
      query.SetSqlLines({"select TOP 10000", "  E_ID,", "  E_LP", "from TRANELEM", "where E_TYP = :Typ",
                         "  and E_LP >0", ItemPaging::kAfterKeyLine, "ORDER BY E_ID, E_LP"});
    }
    PendingCalls calls(*procedure_, pack);
    const DocumentPages pages{call_->Context().log, query, calls, Main(), c.on_stop, c.stretch};
    const PageSteps steps{
        .bind =
            [&](SourceQuery& q) {
              q.ParamByName("Typ").SetInteger(c.type);
              if (c.kind == Kind::kHeaders) BindAnalysisStart(q, 0);
            },
        .row =
            [&](const SourceQuery& q, ImportCounters& counters) {
              std::string key = q.FieldByName(c.kind == Kind::kHeaders ? "H_ID" : "E_ID").AsString();
              if (c.kind == Kind::kItems) key += "_" + q.FieldByName("E_LP").AsString();
              StartTrans(Main(), "");
              procedure_->Param("AKLUCZ").SetString(key == failing_key ? "BLAD" : key);
              calls.Add([&counters](const PendingCalls::Outputs&) { ++counters.slot[0]; });
            },
        .done =
            [&](const PageDone& page) {
              pages_done_.push_back(page.rows);
              // Every call's answer is back before the page is told done.
              EXPECT_EQ(page.counters.slot[0], page.rows);
            },
    };
    if (c.kind == Kind::kHeaders) {
      HeaderPaging paging(last_id_);
      return ReadDocumentPages(pages, paging, steps);
    }
    ItemPaging paging;
    return ReadDocumentPages(pages, paging, steps);
  }

  // Documents of one item each; the 2500th fails.
  static inline const LoopCase kFailing{"Failing", Kind::kItems, 30,    Ones(3000), kNoStop, kKeep,
                                        kEach,     32,           false, {},         2000,    2500};

  static std::unique_ptr<test::StandinServer> server_;
  std::unique_ptr<test::StageCall> call_;
  std::unique_ptr<fb::StoredProcedure> procedure_;
  std::vector<int> pages_done_;
  int last_id_ = 0;
};
std::unique_ptr<test::StandinServer> DocumentPagesTest::server_;

TEST_P(DocumentPagesTest, PagesEndWhereTheyShouldAndAStopKeepsWhatThePhaseSays) {
  const LoopCase& c = GetParam();
  if (c.stop_at_check != kNoStop) call_->Thread().StopAtCheck(c.stop_at_check);

  EXPECT_EQ(Read(c, c.pack), c.read_to_end);

  EXPECT_EQ(pages_done_, c.pages_done);
  EXPECT_FALSE(Main().Active()) << "the loop leaves no unit of work open";
  EXPECT_EQ(Committed(), c.committed);
  EXPECT_EQ(call_->Thread().ProgressSteps(), c.progress_steps);
  if (c.kind == Kind::kHeaders && c.read_to_end) {
    EXPECT_EQ(last_id_, FirstId(c) + static_cast<int>(c.items.size()) - 1);
  }
  // The query's lines are indented as the stretch says.
  const std::string indent = c.stretch == kEach ? "    " : "  ";
  const std::vector<std::string> statuses = call_->Texts(msg::kStatusLine);
  const int rows = std::accumulate(c.items.begin(), c.items.end(), 0);
  EXPECT_THAT(statuses, Contains(indent + "rekordów: " + std::to_string(std::min(rows, kPageRows))));
  if (c.stretch == kWhole) {
    EXPECT_THAT(statuses, Not(Contains(HasSubstr("    rekordów: "))));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DocumentPagesTest, ::testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LoopCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// A failing call ends the page with its error once the calls before it are
// answered; the rows since the last commit are still in the open unit of work
// for the phase to roll back.
TEST_F(DocumentPagesTest, FailingCallRaisesItsErrorWithWhatThePageDidBeforeIt) {
  const std::string failing = std::to_string(FirstId(kFailing) + 2499) + "_1";
  try {
    Read(kFailing, 32, failing);
    ADD_FAILURE() << "no error";
  } catch (const PageFailure& failure) {
    EXPECT_EQ(failure.page.counters.slot[0], 2499);
    try {
      std::rethrow_exception(failure.error);
    } catch (const std::exception& e) {
      EXPECT_THAT(e.what(), HasSubstr("Wiersz nie do zapisu"));
    }
  }
  EXPECT_TRUE(pages_done_.empty());
  EXPECT_TRUE(Main().Active());
  RollbackTrans(Main(), "");
  EXPECT_EQ(Committed(), 2000);
}

}  // namespace
}  // namespace zv
