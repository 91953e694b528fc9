/*
 * Checks FileVersionText against two real programs and against files built from a table of byte
 * layouts. A stamp is the marker text, then four dot-separated numbers each at most 65535, then a
 * NUL. The expected result is those numbers without leading zeros, or an empty string for any
 * file, path or layout that does not match. Cases placed around the one-mebibyte mark and past
 * several mebibytes check that a stamp split between reads is still found.
 */
#include "shell/file_version.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace zv {
namespace {

using namespace std::string_literals;

// The importer's path and the project version both come from build definitions, so this ties the
// stamp inside the built importer to the version the build declares.
TEST(FileVersionTest, TheImporterCarriesTheProjectVersion) {
  EXPECT_EQ(FileVersionText(ZEVAZAV_BIN), ZV_PROJECT_VERSION);
}

// This test program holds the marker text inside the code that searches for
// it, with no version after it.
TEST(FileVersionTest, AProgramWithoutStampHasNoVersion) { EXPECT_EQ(FileVersionText(SHELL_TESTS_BIN), ""); }

// One file layout: name also becomes the generated test name, content is the exact bytes written,
// and version is the expected result, empty when no stamp may be found.
struct StampCase {
  const char* name;
  std::string content;
  std::string version;
};

// Prints only the name, so a failure does not dump content that can run to several mebibytes.
void PrintTo(const StampCase& c, std::ostream* os) { *os << c.name; }

class FileVersionStampTest : public ::testing::TestWithParam<StampCase> {
 protected:
  test::TempDir dir_;
};

TEST_P(FileVersionStampTest, ReadsTheStamp) {
  const auto path = dir_.Path() / "file.bin";
  test::WriteFile(path, GetParam().content);
  EXPECT_EQ(FileVersionText(path.string()), GetParam().version);
}

const std::string kMarker = ZV_FILE_VERSION_MARKER;
// Exactly 1 << 20 = 1048576 filler bytes; three of them push a stamp past several read-sized
// blocks.
const std::string kMiB(1 << 20, 'x');

INSTANTIATE_TEST_SUITE_P(
    Stamps, FileVersionStampTest,
    ::testing::Values(
        StampCase{"PlainText", "no stamp here", ""}, StampCase{"EmptyFile", "", ""},
        StampCase{"Stamp", "abc"s + kMarker + "1.0.0.1" + '\0' + "def", "1.0.0.1"},
        StampCase{"StampAtTheVeryEnd", "abc"s + kMarker + "2.3.4.5" + '\0', "2.3.4.5"},
        StampCase{"LeadingZerosDropped", kMarker + "01.002.0.7" + '\0', "1.2.0.7"},
        StampCase{"LargestNumbers", kMarker + "65535.65535.65535.65535" + '\0', "65535.65535.65535.65535"},
        StampCase{"NumberTooLarge", kMarker + "65536.0.0.1" + '\0', ""},
        StampCase{"ThreeNumbers", kMarker + "1.0.0" + '\0', ""}, StampCase{"NoClosingNul", kMarker + "1.0.0.1", ""},
        StampCase{"MarkerAlone", kMarker + '\0' + "junk", ""},
        StampCase{"FalseMarkerFirst", kMarker + "x" + '\0' + kMarker + "3.1.4.1" + '\0', "3.1.4.1"},
        StampCase{"StampAcrossTheFirstRead", std::string((1 << 20) - 10, 'x') + kMarker + "7.8.9.10" + '\0',
                  "7.8.9.10"},
        StampCase{"VersionAcrossTheFirstRead",
                  std::string((1 << 20) - kMarker.size() - 3, 'x') + kMarker + "11.12.13.14" + '\0', "11.12.13.14"},
        StampCase{"StampAfterSeveralReads", kMiB + kMiB + kMiB + kMarker + "4.4.4.4" + '\0', "4.4.4.4"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// A path that does not exist and a directory both give an empty string, not an error.
TEST(FileVersionTest, MissingFileOrDirectoryHasNoVersion) {
  test::TempDir dir;
  EXPECT_EQ(FileVersionText((dir.Path() / "missing").string()), "");
  EXPECT_EQ(FileVersionText(dir.Path().string()), "");
}

}  // namespace
}  // namespace zv
