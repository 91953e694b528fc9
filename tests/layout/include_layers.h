#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The worker's layers, lowest first, and the one rule between them: a file
// includes headers of its own layer and of lower ones only. Layers on the same
// level are peers and do not include each other. tools/, tests/ and bench/
// stand outside the layers and may include anything; nothing inside includes
// them.
namespace zv::test {

struct Layer {
  int level;
  std::string_view name;
  // Paths from the top of the tree: a folder ("target/") or the beginning of
  // file names ("shell/main_form." for its header and source).
  std::vector<std::string_view> members;
};

// Every layer, lowest first.
const std::vector<Layer>& Layers();

// The folders whose every source file belongs to a layer.
const std::vector<std::string_view>& LayeredFolders();

// The layer of a file given by its path from the top of the tree (the longest
// member that begins it decides); nullptr when it belongs to none.
const Layer* LayerOf(std::string_view path);

struct LayerCheck {
  int files = 0;                        // source files read
  std::vector<std::string> violations;  // one line each, naming both files
};

// Reads every source file of the layered folders under `root` and lists each
// include of a header above its layer or of a peer, each include that names
// no file of the tree from its top or one outside the layers, and each file
// that belongs to no layer.
LayerCheck CheckIncludeLayers(const std::filesystem::path& root);

}  // namespace zv::test
