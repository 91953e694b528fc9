#include "source/dm_import_fppcs.h"

#include "platform/error.h"
#include "platform/message_box.h"

namespace zv {
namespace {

std::unique_ptr<TDMImportFPPCS>& Instance() {
  static std::unique_ptr<TDMImportFPPCS> instance;
  return instance;
}

}  // namespace

void CreateDMImportFPPCS(bool show_errors) { Instance() = std::make_unique<TDMImportFPPCS>(show_errors); }

TDMImportFPPCS& DMImportFPPCS() {
  if (!Instance()) throw Error("Moduł bazy źródłowej nie został utworzony");
  return *Instance();
}

void TDMImportFPPCS::ConnectFPPCS(const TOpcjeGImp& options) {
  try {
    dbFPPCS_.Close();
    dbFPPCS_.Open(options.Serwer, options.Login, options.Haslo);
  } catch (...) {
    if (show_errors_) ShowError("Nie mogę nawiązać połączenia z serwerem baz danych FPP CS");
    throw;
  }
}

void TDMImportFPPCS::ShowError(const std::string& text) { platform::ShowMessageBox("Błąd!", text); }

}  // namespace zv
