/*
 * Runs one set of checks over six kinds of exception, checking HelpContext and the text
 * StageExceptionText prints. The two database errors carry a code; the other four kinds give 0.
 * Each kind builds a fresh exception with the same Polish message, so the checks also see the
 * non-ASCII text pass through whole.
 */
#include "stages/stage_errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/error.h"
#include "source/source_error.h"
#include "target/target_error.h"

namespace zv {
namespace {

// An error of one kind, with the help-context number a stage prints for it.
struct ErrorKind {
  std::string name;
  // Returns the exception through a std::exception pointer, so the code under test must tell the
  // kinds apart by their dynamic type.
  std::function<std::unique_ptr<std::exception>()> make;  // message "Błąd: ąę"
  int help_context;
};

// Lets gtest print a parameter by its name in failure messages.
void PrintTo(const ErrorKind& kind, std::ostream* os) { *os << kind.name; }

class StageErrorText : public ::testing::TestWithParam<ErrorKind> {};

TEST_P(StageErrorText, HelpContextIsTheDatabaseErrorCode) {
  const auto error = GetParam().make();
  EXPECT_EQ(HelpContext(*error), GetParam().help_context);
}

TEST_P(StageErrorText, NumberCodeDashAndMessage) {
  const auto error = GetParam().make();
  const std::string code = std::to_string(GetParam().help_context);
  // For SourceDatabaseError this gives "Wyjątek(1): 208 - Błąd: ąę".
  EXPECT_EQ(StageExceptionText(1, *error), "Wyjątek(1): " + code + " - Błąd: ąę");
  EXPECT_EQ(StageExceptionText(2, *error), "Wyjątek(2): " + code + " - Błąd: ąę");
}

TEST_P(StageErrorText, BetweenGoesBeforeTheMessage) {
  const auto error = GetParam().make();
  const std::string code = std::to_string(GetParam().help_context);
  // The third argument goes between the dash and the message; an empty one gives the same text as
  // leaving it out.
  EXPECT_EQ(StageExceptionText(1, *error, "\r\n"), "Wyjątek(1): " + code + " - \r\nBłąd: ąę");
  EXPECT_EQ(StageExceptionText(2, *error, ""), "Wyjątek(2): " + code + " - Błąd: ąę");
}

const ErrorKind kKinds[] = {
    {"TargetDatabaseError",
     [] {
       return std::make_unique<fb::TargetDatabaseError>("Błąd: ąę", 335544334, -413, std::vector<long>{335544334});
     },
     335544334},
    {"SourceDatabaseError", [] { return std::make_unique<SourceDatabaseError>("Błąd: ąę", 208, "42S02"); }, 208},
    {"OwnError", [] { return std::make_unique<Error>("Błąd: ąę"); }, 0},
    {"FileError", [] { return std::make_unique<FileError>("Błąd: ąę"); }, 0},
    {"StdRuntimeError", [] { return std::make_unique<std::runtime_error>("Błąd: ąę"); }, 0},
    {"StdOutOfRange", [] { return std::make_unique<std::out_of_range>("Błąd: ąę"); }, 0},
};

// Each kind's name becomes the test-name suffix, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, StageErrorText, ::testing::ValuesIn(kKinds),
                         [](const auto& test_case) { return test_case.param.name; });

}  // namespace
}  // namespace zv
