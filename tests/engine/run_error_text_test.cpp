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

TEST(ErrorClassName, OwnErrorsByClassNameOthersByType) {
  EXPECT_EQ(ErrorClassName(Error("x")), "Error");
  EXPECT_EQ(ErrorClassName(FileError("x")), "FileError");
  EXPECT_EQ(ErrorClassName(std::out_of_range("x")), "std::out_of_range");
  EXPECT_EQ(ErrorClassName(std::runtime_error("x")), "std::runtime_error");
}

}  // namespace
}  // namespace zv
