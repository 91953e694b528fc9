// Text-blob inputs of a procedure call travel inside the call up to the
// inline limit and as real blobs beyond it; either way the procedure stores
// the whole text. Against the CRM reference database: the warehouse header
// procedure keeps its two text blobs in MAGHEAD.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "platform/text.h"
#include "target/connection.h"
#include "target/input_message.h"
#include "target/stored_procedure.h"
#include "target/transaction.h"
#include "tests/support/firebird_database.h"

namespace zv::fb {
namespace {

constexpr std::size_t kLimit = InputMessage::kInlineTextLimit;

// `chars` characters cycling through the Polish letters (two bytes each in
// UTF-8, one in WIN1250) and, unless `polish_only`, plain ones.
std::string LongText(std::size_t chars, bool polish_only = true) {
  static const std::vector<std::string> polish = {"ą", "ć", "ę", "ł", "ń", "ó", "ś", "ź", "ż",
                                                  "Ą", "Ć", "Ę", "Ł", "Ń", "Ó", "Ś", "Ź", "Ż"};
  static const std::vector<std::string> mixed = {"Z", "a", "ż", "ó", "ł", "ć", " ", "g", "ę", "ś", "l", "ą"};
  const auto& letters = polish_only ? polish : mixed;
  std::string out;
  for (std::size_t i = 0; i < chars; ++i) out += letters[i % letters.size()];
  return out;
}

struct Case {
  std::string name;
  std::optional<std::string> uwagi;
  std::optional<std::string> dodatkowe;
  bool inline_expected;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

class TextBlobInputs : public testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { db_ = std::make_unique<test::CrmDatabase>(); }
  static void TearDownTestSuite() { db_.reset(); }

  // Adds a warehouse document keyed by the case's name with these notes and
  // returns its CRM id; `inline_used` tells how the call sent them.
  int AddDocument(const Case& c, bool& inline_used) {
    Connection connection;
    connection.Attach(db_->Name(), test::Sysdba());
    Transaction transaction(connection);
    StoredProcedure sp(connection, transaction, "SP_IMPORTUJMAGHEAD");
    sp.Param("AIDSYSTEM").SetInteger(7);
    sp.Param("AIDTABELIDOKUMENTYMAG").SetInteger(79);
    sp.Param("AIDTABELIDOKUMENTYMAGZEW").SetInteger(79);
    sp.Param("AIDDOKUMENTYMAGZEW").SetString(c.name);
    sp.Param("AWERSJAZRODLA").SetInteger(1);
    sp.Param("AIDMAGAZYN").SetInteger(1);
    sp.Param("AIDTYPU").SetInteger(0);
    sp.Param("ANUMER_STR").SetString("WZ 1/" + c.name.substr(0, 20));
    sp.Param("AUWAGI").SetString(c.uwagi);
    sp.Param("ADODATKOWE").SetString(c.dodatkowe);
    sp.Execute();
    inline_used = sp.TextBlobsInline();
    EXPECT_EQ(sp.Param("OAKCJA").AsInteger(), 0);
    const int id = sp.Param("OIDDOKUMENTUMAG").AsInteger();
    transaction.Commit();
    return id;
  }

  static std::unique_ptr<test::CrmDatabase> db_;
};

std::unique_ptr<test::CrmDatabase> TextBlobInputs::db_;

TEST_P(TextBlobInputs, ArriveWholeInTheProcedure) {
  const Case& c = GetParam();
  bool inline_used = false;
  const int id = AddDocument(c, inline_used);
  EXPECT_EQ(inline_used, c.inline_expected);

  int rows = 0;
  db_->ForEachRow("select UWAGI, DODATKOWE from MAGHEAD where ID = " + std::to_string(id), [&](const Query& q) {
    ++rows;
    const auto check = [&](const char* field, const std::optional<std::string>& sent) {
      SCOPED_TRACE(field);
      ASSERT_EQ(q.Field(field).IsNull(), !sent.has_value());
      if (!sent) return;
      const std::string stored = q.Field(field).AsString();
      EXPECT_EQ(text::CharCount(stored), text::CharCount(*sent));
      EXPECT_TRUE(stored == *sent) << "the stored text differs from the one sent";
    };
    check("UWAGI", c.uwagi);
    check("DODATKOWE", c.dodatkowe);
  });
  EXPECT_EQ(rows, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextBlobInputs,
    testing::Values(Case{"Empty", "", "", true}, Case{"Null", std::nullopt, std::nullopt, true},
                    Case{"NullBesideText", std::nullopt, "Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ", true},
                    Case{"ShortPolish", "Uwagi: źdźbło", "Dodatkowe: ĄĆĘŁŃÓŚŹŻ", true},
                    // Polish letters take twice the bytes in UTF-8: the limit counts WIN1250 bytes.
                    Case{"PolishJustUnderLimit", LongText(kLimit - 1), "", true},
                    Case{"PolishAtLimit", LongText(kLimit), LongText(kLimit, false), true},
                    Case{"PolishOneOverLimit", LongText(kLimit + 1), "krótki", false},
                    Case{"MixedOneOverLimit", "krótki", LongText(kLimit + 1, false), false},
                    // Where the two-byte length prefix of a VARCHAR would overflow.
                    Case{"PolishPastLengthPrefix", LongText(65536), LongText(70000, false), false},
                    Case{"BothOverLimit", LongText(100000), LongText(40000), false}),
    [](const testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace zv::fb
