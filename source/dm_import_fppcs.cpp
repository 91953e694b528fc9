/*
 * Opens the process's source connection: any current connection is closed, a new one is opened
 * from the configured server and login, and on failure a box is optionally shown before the error
 * is rethrown.
 */
#include "source/dm_import_fppcs.h"

#include "platform/message_box.h"
#include "source/connection_string.h"

namespace zv {

void TDMImportFPPCS::ConnectFPPCS(const TOpcjeGImp& options) {
  try {
    dbFPPCS_.Close();
    dbFPPCS_.Open(SourceConnectionString(options.Serwer, options.Login, options.Haslo));
  } catch (...) {
    if (show_errors_) ShowError("Nie mogę nawiązać połączenia z serwerem baz danych FPP CS");
    throw;
  }
}

void TDMImportFPPCS::ShowError(const std::string& text) { platform::ShowMessageBox("Błąd!", text); }

}  // namespace zv
