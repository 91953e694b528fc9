// Each layer of the worker includes only its own headers and those of the
// layers below it (tests/layout/include_layers.cpp has the table).
#include "tests/layout/include_layers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace zv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Runs the check on the real tree; the files count guards against a ZV_SOURCE_DIR that finds
// nothing and so passes with no violations.
TEST(IncludeLayers, TheSourceTreeKeepsToItsLayers) {
  const LayerCheck check = CheckIncludeLayers(ZV_SOURCE_DIR);
  EXPECT_GT(check.files, 0);
  EXPECT_THAT(check.violations, IsEmpty());
}

struct PlacementCase {
  const char* path;
  // A null layer means the path must belong to no layer.
  const char* layer;  // nullptr: none
};

// shell/main_window.cpp starts with no member of any layer and tests/ has none, so both place
// nowhere; shell/main.cpp matches only the process entry member.
TEST(IncludeLayers, FilesArePlacedByTheLongestMember) {
  for (const PlacementCase c :
       {PlacementCase{"platform/text.h", "platform"}, PlacementCase{"shell/opcje.h", "shell basics"},
        PlacementCase{"shell/file_utils.cpp", "shell basics"}, PlacementCase{"shell/configuration.h", "configuration"},
        PlacementCase{"stages/goods.cpp", "engine"}, PlacementCase{"shell/main_form.cpp", "control window"},
        PlacementCase{"shell/main.cpp", "process entry"}, PlacementCase{"shell/main_window.cpp", nullptr},
        PlacementCase{"tests/support/files.h", nullptr}}) {
    SCOPED_TRACE(c.path);
    const Layer* layer = LayerOf(c.path);
    if (c.layer) {
      // ASSERT stops the case before layer is dereferenced.
      ASSERT_NE(layer, nullptr);
      EXPECT_EQ(layer->name, c.layer);
    } else {
      EXPECT_EQ(layer, nullptr);
    }
  }
}

// A small tree and what the check says of it.
struct TreeCase {
  const char* name;
  std::map<std::string, std::string> files;  // path from the top, content
  // Non-null means exactly one violation line containing this text.
  const char* violation;                     // part of the one expected line; nullptr: none
};

// Lets gtest show a case by its name rather than by its bytes.
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

class IncludeLayersTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(IncludeLayersTree, ReportsWhatBreaksTheRule) {
  TempDir root;
  for (const auto& [path, content] : GetParam().files) {
    // The map's paths include subfolders, which must exist before the file is written.
    std::filesystem::create_directories((root.Path() / path).parent_path());
    WriteFile(root.Path() / path, content);
  }
  // The check reads only the temporary tree, so each case stands alone.
  const LayerCheck check = CheckIncludeLayers(root.Path());
  if (GetParam().violation) {
    // ElementsAre with a single matcher also fails when there is more than one violation.
    EXPECT_THAT(check.violations, ElementsAre(HasSubstr(GetParam().violation)));
  } else {
    EXPECT_THAT(check.violations, IsEmpty());
  }
}

// LowerLayers shows that spaces around the # and a trailing comment still count as an include, and
// that the entry may include any lower layer. IncludeNotFromTheTop shows that a name relative to
// the including file is no file at the root. SystemHeadersAreNotLayers shows that angle-bracket
// includes are never read, since only quoted names match. Peers at level 2, such as target and
// source, may not include each other.
INSTANTIATE_TEST_SUITE_P(
    Rule, IncludeLayersTree,
    ::testing::Values(
        TreeCase{"LowerLayers",
                 {{"platform/text.h", ""},
                  {"shell/opcje.h", "#include \"platform/text.h\"\n"},
                  {"source/dm.h", "#include \"shell/opcje.h\"\n#include \"platform/text.h\"\n"},
                  {"engine/run.cpp", "  #  include \"source/dm.h\" // the source module\n"},
                  {"shell/main.cpp", "#include \"engine/run.cpp\"\n"}},
                 nullptr},
        TreeCase{"OwnLayer", {{"target/a.h", ""}, {"target/b.cpp", "#include \"target/a.h\"\n"}}, nullptr},
        TreeCase{"StagesAndEngineAreOneLayer",
                 {{"engine/th.h", ""}, {"stages/goods.cpp", "#include \"engine/th.h\"\n"}},
                 nullptr},
        TreeCase{"TargetIncludesTheShell",
                 {{"shell/main_form.h", ""}, {"target/dm.cpp", "#include \"shell/main_form.h\"\n"}},
                 "target/dm.cpp (target) includes shell/main_form.h (control window), a layer above it"},
        TreeCase{"PlatformIncludesTarget",
                 {{"target/dm.h", ""}, {"platform/box.cpp", "#include \"target/dm.h\"\n"}},
                 "a layer above it"},
        TreeCase{"SourceIncludesTarget",
                 {{"target/dm.h", ""}, {"source/dm.cpp", "#include \"target/dm.h\"\n"}},
                 "source/dm.cpp (source) includes target/dm.h (target), its peer"},
        TreeCase{"ControlWindowIncludesTheEngine",
                 {{"engine/th.h", ""}, {"shell/main_form.cpp", "#include \"engine/th.h\"\n"}},
                 "its peer"},
        TreeCase{"EngineIncludesTheControlWindow",
                 {{"shell/control_operations.h", ""}, {"engine/th.cpp", "#include \"shell/control_operations.h\"\n"}},
                 "its peer"},
        TreeCase{"EngineIncludesTheEntry",
                 {{"shell/module_operations.h", ""}, {"engine/th.cpp", "#include \"shell/module_operations.h\"\n"}},
                 "a layer above it"},
        TreeCase{"ShellFileInNoLayer", {{"shell/main_window.cpp", ""}}, "shell/main_window.cpp belongs to no layer"},
        TreeCase{"IncludeOfTheTests",
                 {{"tests/support/files.h", ""}, {"target/dm.cpp", "#include \"tests/support/files.h\"\n"}},
                 "includes tests/support/files.h from outside the layers"},
        TreeCase{"IncludeNotFromTheTop",
                 {{"target/a.h", ""}, {"target/b.cpp", "#include \"a.h\"\n"}},
                 "includes a.h, which is no file of the tree named from its top"},
        TreeCase{"SystemHeadersAreNotLayers",
                 {{"target/b.cpp", "#include <string>\n#include <firebird/Interface.h>\n"}},
                 nullptr}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace zv::test
