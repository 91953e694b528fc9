#pragma once

#include <memory>
#include <string>

#include "shell/opcje.h"
#include "source/source_connection.h"
#include "source/source_query.h"

namespace zv {

// The source data module: the one connection of the process to the FPP CS
// database, and the queries of an import run made on it.
//
// The configuration's server (`Serwer`) is either
// - an ODBC data source name (odbc.ini), connected with the configured login and
//   password as they are, or
// - a complete ODBC connection string (any text containing "="), for example
//   "Driver=FreeTDS;Server=10.0.0.5;Port=1433;Database=FPPCS;TDS_Version=7.4",
//   to which UID and PWD are added unless it names them, and for FreeTDS
//   ClientCharset=UTF-8 unless it names a character set.
// Texts travel through the wide-character ODBC calls, so a data source needs no
// character-set setting of its own; any SQL Server ODBC driver will do.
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

// The process's source module, made once by the entry; DMImportFPPCS raises
// when it was not made.
void CreateDMImportFPPCS(bool show_errors);
TDMImportFPPCS& DMImportFPPCS();

}  // namespace zv
