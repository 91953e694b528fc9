/*
 * Exercises ProcedureParams against the CRM's SP_IMPORTUJTOWAR and SP_ARCHIWUM_TOWAR.
 * ProcedureParams binds a list of parameter names to slots indexed in the list's order. Each name
 * is resolved once, at construction, to the procedure's parameter of that name and its position.
 * An unknown name or procedure raises Error there. The last case sets inputs through the slots,
 * executes the procedure in a committed transaction, and reads outputs back through the slots. It
 * then checks the rows written and passes the new id on to the archive procedure.
 */
#include "stages/procedure_params.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/error.h"
#include "target/stored_procedure.h"
#include "target/transaction_helpers.h"
#include "tests/stages/crm_connection.h"
#include "tests/support/stage_run.h"

namespace zv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ProcedureParamsTest : public test::CrmConnectionTest {
 protected:
  std::vector<std::string> Column(const std::string& sql) { return db_.Column(sql); }

  // Built from the fixture's connection_ and main_ transaction; every test here uses this one
  // procedure object.
  fb::StoredProcedure import_{connection_, main_, "SP_IMPORTUJTOWAR"};
};

// The component lists the outputs first (OIDTOWAR, OAKCJA), then the inputs in
// the procedure's order (AIDSYSTEM, AIDODDZIALU, AIDTABELITOWARY, ...).
TEST_F(ProcedureParamsTest, EachSlotIsTheParameterOfItsName) {
  // Slots follow this list, not the procedure's order, and the lower-case name still finds
  // AIDTABELITOWARY.
  const ProcedureParams params(import_, {"aidtabelitowary", "OAKCJA", "AIDSYSTEM", "OIDTOWAR"});
  EXPECT_EQ(&params.Procedure(), &import_);
  EXPECT_EQ(params[0].Name(), "AIDTABELITOWARY");
  // Positions count the outputs first: OIDTOWAR 0, OAKCJA 1, AIDSYSTEM 2, AIDODDZIALU 3, so
  // AIDTABELITOWARY is 4.
  EXPECT_EQ(params[0].Position(), 4u);
  EXPECT_EQ(params[1].Name(), "OAKCJA");
  EXPECT_EQ(params[1].Position(), 1u);
  EXPECT_EQ(params[2].Name(), "AIDSYSTEM");
  EXPECT_EQ(params[2].Position(), 2u);
  EXPECT_EQ(params[3].Name(), "OIDTOWAR");
  EXPECT_EQ(params[3].Position(), 0u);
  // Four names give slots 0 to 3, so index 4 must throw rather than reach past the list.
  EXPECT_THROW(params[4], std::out_of_range);
}

// Names are resolved when the slots are made, not when a row first uses them.
TEST_F(ProcedureParamsTest, UnknownNameRaisesAtConstruction) {
  try {
    // The unknown name is caught here, before any row is handled, and the message must name it.
    ProcedureParams params(import_, {"AIDSYSTEM", "ANIEMATAKIEGO"});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("ANIEMATAKIEGO"));
  }
  fb::StoredProcedure missing(connection_, main_, "SP_NIEMATAKIEJ");
  // A procedure the database lacks also fails at construction, with Error.
  EXPECT_THROW(ProcedureParams(missing, {"ID"}), Error);
}

TEST_F(ProcedureParamsTest, ValuesSetThroughSlotsReachTheProcedureAndOutputsComeBack) {
  // clang-format off
  enum Slot : std::size_t { AIDSYSTEM, AIDTABELITOWARY, AIDTABELITOWARYZEW, AIDTOWARZEW, AWERSJAZRODLA, ASKROTNAZWY,
                            // Each enumerator equals its slot index only because the name list
                            // below is written in the same order.
                            ANAZWA, OIDTOWAR, OAKCJA };
  // clang-format on
  const ProcedureParams params(import_, {"AIDSYSTEM", "AIDTABELITOWARY", "AIDTABELITOWARYZEW", "AIDTOWARZEW",
                                         "AWERSJAZRODLA", "ASKROTNAZWY", "ANAZWA", "OIDTOWAR", "OAKCJA"});
  params[AIDSYSTEM].SetInteger(7);
  params[AIDTABELITOWARY].SetInteger(42);
  params[AIDTABELITOWARYZEW].SetInteger(42);
  params[AIDTOWARZEW].SetString("KÓD-1");
  params[AWERSJAZRODLA].SetInteger(3);
  params[ASKROTNAZWY].SetString("MŁOTEK");
  params[ANAZWA].SetString("Młotek ślusarski");
  StartTrans(main_, "test");
  params.Procedure().Execute();
  CommitTrans(main_, "test");
  EXPECT_EQ(params[OAKCJA].AsInteger(), 0);
  const std::string id = std::to_string(params[OIDTOWAR].AsInteger());
  EXPECT_THAT(Column("SELECT SKROTNAZWY || '|' || NAZWA FROM TOWARY WHERE ID = " + id),
              ElementsAre("MŁOTEK|Młotek ślusarski"));
  // The IMPEKSP row under table 42 must carry the external code, system and source version that
  // the inputs gave.
  EXPECT_THAT(Column("SELECT IDOUT || '|' || IDSYSTEMOUT || '|' || WERSJAZRODLA FROM IMPEKSP WHERE IDTABELI = 42 "
                     "AND IDLICZ = " +
                     id),
              ElementsAre("KÓD-1|7|3"));

  fb::StoredProcedure archive(connection_, main_, "SP_ARCHIWUM_TOWAR");
  const ProcedureParams archive_params(archive, {"ID"});
  // The output read after the first commit becomes the archive call's only input, so both slot
  // sets share one id.
  archive_params[0].SetInteger(params[OIDTOWAR].AsInteger());
  StartTrans(main_, "test");
  archive.Execute();
  CommitTrans(main_, "test");
  EXPECT_THAT(Column("SELECT ARC FROM TOWARY WHERE ID = " + id), ElementsAre("1"));
}

}  // namespace
}  // namespace zv
