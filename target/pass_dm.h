#pragma once

#include <string>

#include "target/query.h"
#include "target/transaction.h"

namespace zv {

// Finds the database administrator's password before the main connection is
// made: the CRM keeps it in PARAMETRY, readable by its application login.
class TPassDM {
 public:
  TPassDM();

  // Fills Password() for the database at host + path_and_file (a colon is put
  // between them unless the host carries one). Never raises and shows
  // nothing: a failed lookup leaves the password empty. A password once found
  // is kept for the rest of the process.
  void GetSysdbaPassword(const std::string& host, const std::string& path_and_file);

  const std::string& Password() const noexcept { return password_; }

 private:
  fb::Connection IBDB;
  fb::Transaction IBT;
  fb::Query IBQ;
  std::string password_;
};

// The process's single TPassDM, created on first use.
TPassDM& PassDM();

}  // namespace zv
