/*
 * Checks how an error's SQL statement is rendered on one line, and how WithStatement attaches a
 * statement to an exception leaving its callable.
 */
#include "platform/error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zv {
namespace {

TEST(StatementLine, StatementOnOneLineOnlyWhenThereIsOne) {
  // Both CRLF and a lone LF become one space, and the text gets the fixed Polish prefix.
  EXPECT_EQ(StatementLine(Error("x", 0, "select *\r\nfrom TOWARY\nwhere ID = :id")),
            "Błąd w poleceniu SQL: select * from TOWARY where ID = :id");
  EXPECT_EQ(StatementLine(Error("x")), "");
  // An exception that is not an Error gives an empty line, just like an Error without a statement.
  EXPECT_EQ(StatementLine(std::runtime_error("x")), "");
}

// A statement is attached once, by the innermost statement the error passed.
TEST(WithStatement, InnermostStatementStays) {
  try {
    WithStatement("EXECUTE PROCEDURE SP_A",
                  [] { WithStatement("select 1 from RDB$DATABASE", [] { throw FileError("x"); }); });
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Statement(), "select 1 from RDB$DATABASE");
    EXPECT_STREQ(e.what(), "x");
  }
  // Without an exception, WithStatement passes the callable's result through.
  EXPECT_EQ(WithStatement("select 1", [] { return 7; }), 7);
}

}  // namespace
}  // namespace zv
