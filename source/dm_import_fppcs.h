#pragma once

#include <memory>
#include <string>

#include "shell/opcje.h"
#include "source/source_connection.h"
#include "source/source_query.h"

namespace zv {

// The source data module: the one connection of the process to the FPP CS
// database, and the queries of an import run made on it.
class TDMImportFPPCS {
 public:
  // `show_errors`: whether a failed connection is also shown in a message box
  // (the process was started with -SHOW=1).
  explicit TDMImportFPPCS(bool show_errors = false) : show_errors_(show_errors) {}
  virtual ~TDMImportFPPCS() = default;
  TDMImportFPPCS(const TDMImportFPPCS&) = delete;
  TDMImportFPPCS& operator=(const TDMImportFPPCS&) = delete;

  void SetShowErrors(bool show) { show_errors_ = show; }

  // Closes and reconnects with the configuration's server, login and password.
  // A failure is shown (when showing errors) and raised again unchanged.
  virtual void ConnectFPPCS(const TOpcjeGImp& options);

  // A modal error box with the caption "Błąd!".
  virtual void ShowError(const std::string& text);

  // A new query on the source connection, for one import run.
  std::unique_ptr<SourceQuery> NewQuery() { return std::make_unique<SourceQuery>(dbFPPCS_); }

  SourceConnection& dbFPPCS() { return dbFPPCS_; }

 private:
  SourceConnection dbFPPCS_;
  bool show_errors_;
};

}  // namespace zv
