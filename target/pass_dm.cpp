#include "target/pass_dm.h"

#include "target/target_settings.h"

namespace zv {

TPassDM::TPassDM()
    : IBT(IBDB, fb::kReadCommittedNowait),
      IBQ(IBDB, IBT,
          " SELECT    P.WARTSTRING  FROM PARAMETRY P  WHERE P.NAME = 'T_NIE_MNAOCO_VMGRBHAE'   AND P.IDREPKOPIE = "
          "GEN_ID(BAZA_NR, 0)") {}

void TPassDM::GetSysdbaPassword(const std::string& host, const std::string& path_and_file) {
  if (!password_.empty()) return;
  const std::string database = host.find(':') != std::string::npos ? host + path_and_file : host + ":" + path_and_file;
  try {
    IBDB.Attach(database, {"planer", AppPassword()});
    IBQ.Open();
    // The stored value is the password as it is, even when empty; only a
    // missing row means the copy has none of its own.
    password_ = IBQ.Eof() ? FallbackPassword() : IBQ.Field("WARTSTRING").AsString();
    IBQ.Close();
    IBT.Commit();
  } catch (const std::exception&) {
    password_.clear();
  }
  // The lookup's connection is never needed again.
  IBDB.Close();
}

TPassDM& PassDM() {
  static TPassDM instance;
  return instance;
}

}  // namespace zv
