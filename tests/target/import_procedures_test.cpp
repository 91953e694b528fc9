// The procedure components of the target module against the CRM reference
// database: each called once with its full parameter list, a contractor
// written twice, and a hook selected through its query.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "platform/text.h"
#include "target/data_module.h"
#include "target/transaction_helpers.h"
#include "tests/support/files.h"
#include "tests/support/firebird_database.h"

namespace zv {
namespace {

// One parameter as a line of parametry.expected records it. The type is everything after the name,
// trimmed, so two-word types such as DOUBLE PRECISION stay whole.
struct Parameter {
  std::string name;
  std::string type;  // INTEGER, SMALLINT, DOUBLE PRECISION, TIMESTAMP, VARCHAR(n), BLOB SUB_TYPE 1
};

// Outputs and inputs are kept apart because a component lists all outputs first and then all
// inputs, each in file order.
struct ParameterList {
  std::vector<Parameter> outputs;
  std::vector<Parameter> inputs;
};

// The parameter lists the CRM database defines, as its own tests record them.
std::map<std::string, ParameterList> ExpectedParameterLists() {
  std::map<std::string, ParameterList> lists;
  // Each line holds procedure, direction, position, name and type. The position is read only to
  // step past it, so the order within each list comes from the order of lines in the file.
  for (const auto& line : test::ReadLines(std::string(ZV_SOURCE_DIR) + "/tests/db/parametry.expected")) {
    std::istringstream fields(line);
    std::string procedure, direction, position, name, type;
    fields >> procedure >> direction >> position >> name;
    std::getline(fields, type);
    // Any direction other than OUT counts as an input. Indexing the map creates the procedure's
    // entry the first time it appears.
    auto& list = direction == "OUT" ? lists[procedure].outputs : lists[procedure].inputs;
    list.push_back({name, text::Trim(type)});
  }
  return lists;
}

// A value of the parameter's type, with Polish letters wherever text goes.
void SetSample(fb::ParamRef p, const std::string& type) {
  // The integer value 1 is used for both INTEGER and SMALLINT.
  if (type == "INTEGER" || type == "SMALLINT") {
    p.SetInteger(1);
  } else if (type == "DOUBLE PRECISION") {
    p.SetFloat(12.5);
  } else if (type == "TIMESTAMP") {
    p.SetDateTime(EncodeDateTime({2024, 3, 15, 12, 0, 0, 0}));
  } else if (type.starts_with("VARCHAR(")) {
    // stoul reads the digits after "VARCHAR(" and stops at ")". The sample is then capped at six
    // characters, so VARCHAR(4) gives min(4, 6) = 4 characters and VARCHAR(40) gives 6.
    const std::size_t length = std::stoul(type.substr(8));
    p.SetString(text::FirstChars("Zażółć gęślą jaźń", std::min<std::size_t>(length, 6)));
  } else {
    // Every other type gets this fixed text, BLOB SUB_TYPE 1 included.
    p.SetString("Uwagi: źdźbło");
  }
}

class ImportProcedures : public testing::Test {
 protected:
  void SetUp() override {
    // Points the module at the test server's CRM database file. The lambda returning false is
    // passed as the settings' callback.
    TdmSettings settings = DefaultTdmSettings({test::ServerHost() + ":", "", db_.Path()}, [] { return false; });
    // pass_dm must be placed in the settings before TDM is built from them.
    settings.pass_dm = &pass_dm_;
    dm_ = std::make_unique<TDM>(settings);
    dm_->DataModuleCreate();
    // ASSERT in SetUp ends the test before its body runs if the module failed to connect.
    ASSERT_TRUE(dm_->DbConnected());
  }

  // db_ is declared before dm_, so the database outlives the module: members are destroyed in
  // reverse order.
  test::CrmDatabase db_;
  TPassDM pass_dm_;
  std::unique_ptr<TDM> dm_;
};

TEST_F(ImportProcedures, EachComponentIsCalledOnceWithItsFullParameterList) {
  const auto expected = ExpectedParameterLists();
  // The generic component gets its procedure name here, so the table's last entry can check it
  // like the dedicated ones.
  dm_->IBSP().SetProcedureName("USUNFAKTURE");
  const std::vector<std::pair<std::string, std::function<fb::StoredProcedure&()>>> components = {
      {"SP_IMPORTUJKONTRAHENTA", [&]() -> auto& {return dm_->IBSPKH();
}
}  // namespace
, {"SP_IMPORTKONTAKTY", [&]() -> auto& {return dm_->IBSPKO();
}  // namespace zv
}
, {"SP_IMPORTUJTOWAR", [&]() -> auto& {return dm_->IBSPTW();
}
}
, {"SP_ARCHIWUM_TOWAR", [&]() -> auto& {return dm_->IBSPAT();
}
}
, {"SP_IMPORTUJFAKHEAD", [&]() -> auto& {return dm_->IBSPFH();
}
}
, {"SP_IMPORTUJFAKDETAIL", [&]() -> auto& {return dm_->IBSPFD();
}
}
, {"SP_IMPORTUJFAKWPLATY", [&]() -> auto& {return dm_->IBSPFW();
}
}
, {"SP_IMPORTUJMAGHEAD", [&]() -> auto& {return dm_->IBSPMH();
}
}
, {"SP_IMPORTUJMAGDETAIL", [&]() -> auto& {return dm_->IBSPMD();
}
}
, {"SP_USUN_MAGDETAIL", [&]() -> auto& {return dm_->IBSPUMD();
}
}
, {"USUNFAKTURE", [&]() -> auto& {return dm_->IBSP();
}
}
,
}
;
for (const auto& [name, component] : components) {
  SCOPED_TRACE(name);
  fb::StoredProcedure& sp = component();
  EXPECT_EQ(sp.ProcedureName(), name);
  // A procedure missing from the expected file stops the test instead of letting expected.at
  // throw.
  ASSERT_TRUE(expected.count(name));
  const ParameterList& list = expected.at(name);
  // The count must match exactly; otherwise the index loops below would be checked against a wrong
  // layout.
  ASSERT_EQ(sp.ParamCount(), list.outputs.size() + list.inputs.size());
  // The component's list: the outputs, then the inputs, each in order.
  for (std::size_t i = 0; i < list.outputs.size(); ++i) EXPECT_EQ(sp.Param(i).Name(), list.outputs[i].name);
  for (std::size_t i = 0; i < list.inputs.size(); ++i) {
    // Inputs start right after the outputs, so input i sits at index outputs.size() + i.
    fb::ParamRef p = sp.Param(list.outputs.size() + i);
    EXPECT_EQ(p.Name(), list.inputs[i].name);
    SetSample(p, list.inputs[i].type);
  }
  // Each procedure runs in its own transaction and is committed before the next one starts.
  StartTrans(dm_->Transaction(), "");
  EXPECT_NO_THROW(sp.Execute());
  // Reading each output as a string shows it can be converted. The name is streamed so a failure
  // says which output failed.
  for (const Parameter& out : list.outputs) EXPECT_NO_THROW(sp.Param(out.name).AsString()) << out.name;
  CommitTrans(dm_->Transaction(), "");
}
}

TEST_F(ImportProcedures, ContractorIsAddedThenFoundUnchanged) {
  fb::StoredProcedure& sp = dm_->IBSPKH();
  sp.Param("AIDSYSTEM").SetInteger(7);
  sp.Param("AIDKONTRAHENTZEW").SetString("ŁÓDŹ-01");
  sp.Param("AIDTABELIKONTRAHENT").SetInteger(25);
  sp.Param("AIDTABELIKONTRAHENTZEW").SetInteger(25);
  sp.Param("ANUMERDOKZEW").SetString("ŁÓDŹ-01");
  sp.Param("ASKROTNAZWY").SetString("ŁÓDŹ-01");
  sp.Param("APELNANAZWA").SetString("PRZEDSIĘBIORSTWO HANDLOWE „ŻÓŁW”");
  sp.Param("ANIP").SetString("725-000-00-00");
  sp.Param("ADATAWPISU").SetDateTime(Now());
  sp.Param("AMIASTO").SetString("Łódź");
  sp.Param("AIDODDZIALU").SetInteger(1);
  sp.Param("AIDOPERATORA").SetInteger(1);
  sp.Param("AWERSJAZRODLA").SetInteger(1);
  sp.Param("ALIMITWARTOSC").SetFloat(1500.5);
  sp.Param("AOPCJE_AKTUALIZACJI").SetInteger(0);
  // The same inputs are sent twice. The first call expects action 0 and the repeat expects 4. Only
  // the low byte of OAKCJA is compared, because & 0xFF drops higher bits.
  for (int expected_action : {0, 4}) {
    StartTrans(dm_->Transaction(), "");
    sp.Execute();
    CommitTrans(dm_->Transaction(), "");
    EXPECT_EQ(sp.Param("OAKCJA").AsInteger() & 0xFF, expected_action);
    EXPECT_GT(sp.Param("OIDKONTRAHENTA").AsInteger(), 0);
  }
  // Polish letters and the Polish quotation marks are WIN1250 characters.
  fb::Query q(dm_->BazaDanych(), dm_->TransactionR(), "select PELNANAZWA, MIASTO from KONTRAHENT where ID = :id");
  q.Param("id").SetInteger(sp.Param("OIDKONTRAHENTA").AsInteger());
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Field("MIASTO").AsString(), "Łódź");
  EXPECT_EQ(q.Field("PELNANAZWA").AsString(), "PRZEDSIĘBIORSTWO HANDLOWE „ŻÓŁW”");
  q.Close();
  // Ends the read transaction that the query opened.
  CommitTrans(dm_->TransactionR(), "");
}

TEST_F(ImportProcedures, HookIsSelectedThroughItsQueryWithATextBlobMessage) {
  // The hook's answer row is committed by a separate script before the module queries it.
  test::ExecuteScript(db_.Name(),
                      "insert into TEST_HOOKS (NAME, ORESULT, OMESSAGE) values ('SP_ON_BEFORE_I_TOWARY', 3, "
                      "'Pomiń towary: źródło zajęte')");
  fb::Query& q = dm_->IBSP_BeforeAfter();
  StartTrans(dm_->Transaction(), "");
  // The shared query component is closed before its SQL is replaced. The :AIDKONFIMPORT marker in
  // the new SQL is what Param looks up.
  q.Close();
  q.SetSql("SELECT p.ORESULT, p.OMESSAGE\nFROM SP_ON_BEFORE_I_TOWARY(:AIDKONFIMPORT) p");
  q.Param("AIDKONFIMPORT").SetInteger(7);
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Field("ORESULT").AsInteger(), 3);
  EXPECT_EQ(q.Field("OMESSAGE").AsString(), "Pomiń towary: źródło zajęte");
  q.Close();
  CommitTrans(dm_->Transaction(), "");
}

}  // namespace
}  // namespace zv
