#include "engine/run_error_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/error.h"

namespace zv {
namespace {

TEST(RunExceptionText, MessageAndClassOnTheirOwnLines) {
  EXPECT_EQ(RunExceptionText(FileError("brak katalogu")),
            "Podczas pracy wystąpił wyjątek: \r\nbrak katalogu\r\nFileError");
}

// The message keeps to its own line however the database client broke it, and
// the statement that failed is not the CRM's business.
TEST(RunExceptionText, MessageOnOneLineWithoutTheStatement) {
  const Error error("Dynamic SQL Error\n-Table unknown\r\n-TOWARY\r-At line 1, column 15", 335544569,
                    "select *\r\nfrom TOWARY");
  EXPECT_EQ(RunExceptionText(error),
            "Podczas pracy wystąpił wyjątek: \r\nDynamic SQL Error -Table unknown -TOWARY -At line 1, column 15\r\n"
            "Error");
}

TEST(ErrorClassName, OwnErrorsByClassNameOthersByType) {
  EXPECT_EQ(ErrorClassName(Error("x")), "Error");
  EXPECT_EQ(ErrorClassName(FileError("x")), "FileError");
  EXPECT_EQ(ErrorClassName(std::out_of_range("x")), "std::out_of_range");
  EXPECT_EQ(ErrorClassName(std::runtime_error("x")), "std::runtime_error");
}

}  // namespace
}  // namespace zv
