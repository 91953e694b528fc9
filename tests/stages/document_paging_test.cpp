#include "stages/document_paging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "source/open_timed.h"
#include "source/source_connection.h"
#include "source/source_query.h"
#include "stages/source_dates.h"
#include "tests/support/standin_server.h"

namespace zv {
namespace {

using ::testing::ElementsAre;

TEST(HeaderPageSql, TopRowsAfterTheKeyInTheAnalysedPeriodByIdWithTheStagesFilter) {
  const std::vector<std::string> lines = HeaderPageSql({"WHERE H_TYP IN (5, 6, 12)", "  AND H_OTWARTA = 0"});
  // 56 column lines (indices 0 to 55, from SELECT TOP through H_Z) plus 6 tail lines give 62.
  ASSERT_EQ(lines.size(), 62u);
  EXPECT_EQ(lines[0], "SELECT TOP 10000");
  EXPECT_EQ(lines[1], "  H_ID,");
  EXPECT_EQ(lines[8], "  cast (h_data - 36163 as datetime) as data,");
  EXPECT_EQ(lines[39], "  cast (H_TERMIN - 36163 as datetime) as TERMIN,");
  EXPECT_EQ(lines[55], "  H_Z");
  // The caller's filter lines go between FROM and the two appended AND conditions, so the filter
  // must open with its own WHERE.
  EXPECT_THAT(
      std::vector<std::string>(lines.begin() + 56, lines.end()),
      ElementsAre("FROM TRANHEAD", "WHERE H_TYP IN (5, 6, 12)", "  AND H_OTWARTA = 0", "  AND H_ID > :IdDokumentu",
                  "  AND CAST (H_DATA - 36163 AS DATETIME) >= :LastImport", "ORDER BY H_ID"));
}

// The page loops of the stages over real pages of the stand-in. Each case has
// its own document type, so one server serves them all.
struct PagingCase {
  const char* name;
  int type;
  // One entry per document; the value is its item count, and 0 adds a header with no items.
  std::vector<int> items;  // the documents in id order: items of each
  // Counts every read, including a final empty one, so NoItems expects 1.
  int pages;               // pages read, the last one short
};

std::ostream& operator<<(std::ostream& os, const PagingCase& c) { return os << c.name; }

// Keeps the id ranges of cases apart: type 4 gives ids 400000, 400001 and so on. This holds while
// a case has fewer than 100000 documents, and the largest here has 20000.
int FirstId(const PagingCase& c) { return c.type * 100000; }

// The statements adding the documents of a case (items of their own type).
std::string CaseRows(const PagingCase& c) {
  std::string sql;
  // Each document gets one open TRANHEAD row of the case's type, then items numbered from 1 to its
  // count. For example, items {3} of type 2 gives header 200000 with E_LP 1, 2 and 3.
  for (std::size_t d = 0; d < c.items.size(); ++d) {
    const std::string id = std::to_string(FirstId(c) + static_cast<int>(d));
    const std::string type = std::to_string(c.type);
    sql += "INSERT INTO TRANHEAD (H_ID, H_TYP, H_DATA, H_OTWARTA) VALUES (" + id + ", " + type + ", 99999, 0);\n";
    // A zero-item document is only a header, which is what the header cases need.
    if (c.items[d] == 0) continue;
    sql += "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(c.items[d]) +
           ") INSERT INTO TRANELEM (E_ID, E_LP, E_TYP) SELECT " + id + ", i, " + type + " FROM n;\n";
  }
  return sql;
}

// Worked counts: DocumentOfMoreThanTwoPagesBetweenOthers holds 5+25000+7 = 25012 items and expects
// 4 reads. A full page is always followed by one more read, so 10000 one-line documents take 2.
const PagingCase kItemCases[] = {
    {"NoItems", 1, {}, 1},
    {"OnePageShort", 2, {3, 9990, 6}, 1},
    {"ExactlyFullPageOfOneLineDocuments", 3, std::vector<int>(10000, 1), 2},
    {"DocumentAcrossThePageBoundary", 4, {9990, 20}, 2},
    {"OneDocumentOfExactlyAPage", 5, {10000}, 2},
    {"DocumentOfMoreThanTwoPagesBetweenOthers", 6, {5, 25000, 7}, 4},
    {"DocumentOfAPageAfterAnother", 7, {1, 10000, 2}, 3},
};

// Header documents of the header cases; their items are not read.
const PagingCase kHeaderCases[] = {
    {"NoHeaders", 11, {}, 1},
    {"OnePageShort", 12, std::vector<int>(9999, 0), 1},
    {"ExactlyFullPage", 13, std::vector<int>(10000, 0), 2},
    {"OneMoreThanAPage", 14, std::vector<int>(10001, 0), 2},
    {"TwoFullPages", 15, std::vector<int>(20000, 0), 3},
};

// Discards the log and progress calls so that OpenTimed runs silently.
class NullLog : public TimedOpenLog {
 public:
  void AddLog(const std::string&) override {}
  void ProgressStart(int, int) override {}
};

class PagingTest : public ::testing::TestWithParam<PagingCase> {
 protected:
  // Builds the rows of all cases into one server, once per suite. Because each case has its own
  // type, no case sees another's rows.
  static void SetUpTestSuite() {
    std::string sql;
    for (const PagingCase& c : kItemCases) sql += CaseRows(c);
    for (const PagingCase& c : kHeaderCases) sql += CaseRows(c);
    server_ = std::make_unique<test::StandinServer>(test::SourceDataset::Rows(sql));
  }
  static void TearDownTestSuite() { server_.reset(); }
  // Each test opens its own connection to the shared server.
  void SetUp() override {
    connection_.Open(server_->ConnectionString(), test::StandinServer::kUser, test::StandinServer::kPassword);
  }

  static std::unique_ptr<test::StandinServer> server_;
  SourceConnection connection_;
  NullLog log_;
};
std::unique_ptr<test::StandinServer> PagingTest::server_;

using ItemPagingTest = PagingTest;

TEST_P(ItemPagingTest, EveryItemHandledOnceInOrderAndNoDocumentSplitUnlessItFillsAPage) {
  const PagingCase& c = GetParam();
  SourceQuery query(connection_);
  // The paging's key condition line goes just before ORDER BY, and the E_LP > 0 filter leaves out
  // non-positive line numbers.
  query.SetSqlLines({"select TOP 10000", "  E_ID,", "  E_LP", "from TRANELEM", "where E_TYP = :Typ", "  and E_LP >0",
                     ItemPaging::kAfterKeyLine, "ORDER BY E_ID, E_LP"});
  query.ParamByName("Typ").SetInteger(c.type);

  std::vector<ItemPosition> handled;
  std::vector<std::vector<int>> documents_of_page;
  ItemPaging paging;
  while (paging.PageToRead()) {
    // Fails after 10 pages so that a paging that never ends cannot hang the test.
    ASSERT_LT(documents_of_page.size(), 10u) << "the pages do not end";
    paging.BindKey(query);
    OpenTimed(query, false, "", log_);
    paging.PageOpened(query);
    documents_of_page.emplace_back();
    for (; !query.Eof(); query.Next()) {
      // Rows Take rejects are not counted as handled. The comparison with the expected list still
      // demands each item exactly once.
      if (!paging.Take(query)) continue;
      const ItemPosition row = ItemAt(query);
      handled.push_back(row);
      // Records a document once per page, when the document changes between consecutive rows.
      if (documents_of_page.back().empty() || documents_of_page.back().back() != row.document)
        documents_of_page.back().push_back(row.document);
    }
  }

  EXPECT_EQ(static_cast<int>(documents_of_page.size()), c.pages);
  std::vector<ItemPosition> expected;
  for (std::size_t d = 0; d < c.items.size(); ++d)
    for (int line = 1; line <= c.items[d]; ++line) expected.push_back({FirstId(c) + static_cast<int>(d), line});
  ASSERT_EQ(handled.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(handled[i].document, expected[i].document) << "row " << i;
    ASSERT_EQ(handled[i].line, expected[i].line) << "row " << i;
  }
  // A document of fewer than a page of items is handled within one page.
  for (std::size_t d = 0; d < c.items.size(); ++d) {
    // A document of kPageRows items or more may span pages, so only smaller ones are checked.
    if (c.items[d] >= kPageRows) continue;
    int pages_with_it = 0;
    for (const std::vector<int>& page : documents_of_page)
      for (int document : page) pages_with_it += document == FirstId(c) + static_cast<int>(d);
    EXPECT_EQ(pages_with_it, 1) << "document " << d;
  }
}

// Names each instance after its case, so the names within a suite must be unique.
INSTANTIATE_TEST_SUITE_P(Table, ItemPagingTest, ::testing::ValuesIn(kItemCases),
                         [](const testing::TestParamInfo<PagingCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

using HeaderPagingTest = PagingTest;

TEST_P(HeaderPagingTest, EveryHeaderReadOnceAndAFullPageFollowedByOneMore) {
  const PagingCase& c = GetParam();
  SourceQuery query(connection_);
  query.SetSqlLines(HeaderPageSql({"WHERE H_TYP = :Typ"}));
  query.ParamByName("Typ").SetInteger(c.type);

  std::vector<int> read;
  int last_id = 0;
  // Take moves last_id to the H_ID of each row taken, as the check inside the row loop confirms.
  HeaderPaging paging(last_id);
  int pages = 0;
  for (; paging.PageToRead(); ++pages) {
    ASSERT_LT(pages, 10) << "the pages do not end";
    paging.BindKey(query);
    // Binds the :LastImport parameter that HeaderPageSql appends.
    BindAnalysisStart(query, 0);
    OpenTimed(query, false, "", log_);
    paging.PageOpened(query);
    for (; !query.Eof(); query.Next()) {
      // Every header row must be taken, unlike the item rows.
      ASSERT_TRUE(paging.Take(query));
      read.push_back(query.FieldByName("H_ID").AsInteger());
      ASSERT_EQ(last_id, read.back()) << "the key follows the rows read";
    }
  }

  EXPECT_EQ(pages, c.pages);
  ASSERT_EQ(read.size(), c.items.size());
  for (std::size_t i = 0; i < read.size(); ++i) ASSERT_EQ(read[i], FirstId(c) + static_cast<int>(i));
}

INSTANTIATE_TEST_SUITE_P(Table, HeaderPagingTest, ::testing::ValuesIn(kHeaderCases),
                         [](const testing::TestParamInfo<PagingCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace zv
