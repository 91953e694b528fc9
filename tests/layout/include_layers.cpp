#include "tests/layout/include_layers.h"

#include <algorithm>
#include <fstream>
#include <regex>

namespace zv::test {
namespace {

namespace fs = std::filesystem;

bool IsSourceFile(const fs::path& path) {
  const auto ext = path.extension();
  return ext == ".h" || ext == ".cpp";
}

std::vector<std::string> QuotedIncludes(const fs::path& file) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<std::string> includes;
  std::ifstream in(file);
  std::smatch match;
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, match, kInclude)) includes.push_back(match[1]);
  return includes;
}

std::string Describe(std::string_view path, const Layer& layer) {
  return std::string(path) + " (" + std::string(layer.name) + ")";
}

void CheckFile(const fs::path& root, const std::string& file, LayerCheck& check) {
  const Layer* layer = LayerOf(file);
  if (!layer) {
    check.violations.push_back(file + " belongs to no layer");
    return;
  }
  for (const std::string& header : QuotedIncludes(root / file)) {
    if (!fs::is_regular_file(root / header)) {
      check.violations.push_back(Describe(file, *layer) + " includes " + header +
                                 ", which is no file of the tree named from its top");
      continue;
    }
    const Layer* used = LayerOf(header);
    if (!used) {
      check.violations.push_back(Describe(file, *layer) + " includes " + header + " from outside the layers");
    } else if (used->level > layer->level) {
      check.violations.push_back(Describe(file, *layer) + " includes " + Describe(header, *used) +
                                 ", a layer above it");
    } else if (used->level == layer->level && used != layer) {
      check.violations.push_back(Describe(file, *layer) + " includes " + Describe(header, *used) + ", its peer");
    }
  }
}

}  // namespace

const std::vector<Layer>& Layers() {
  static const std::vector<Layer> kLayers = {
      // Our stand-ins for the operating system, the control channel with its
      // message numbers, the texts and dates.
      {0, "platform", {"platform/"}},
      // What every layer above may read: the command line, the file
      // utilities, the configuration record and the import thread as the
      // control window drives it.
      {1,
       "shell basics",
       {"shell/command_line.", "shell/file_utils.", "shell/file_version.", "shell/opcje.h",
        "shell/import_thread_control.h"}},
      {2, "target", {"target/"}},
      {2, "source", {"source/"}},
      // KONFIMPORT through the target module.
      {3, "configuration", {"shell/configuration."}},
      // The import thread and its stages, and beside it the control window,
      // which knows the thread and the databases only through
      // ControlOperations and ImportThreadControl.
      {4, "engine", {"engine/", "stages/"}},
      {4, "control window", {"shell/main_form.", "shell/control_operations.h"}},
      // The process entry and ControlOperations on the real modules: the one
      // place where the control window meets the rest.
      {5, "process entry", {"shell/main.cpp", "shell/module_operations."}},
  };
  return kLayers;
}

const std::vector<std::string_view>& LayeredFolders() {
  static const std::vector<std::string_view> kFolders = {"platform", "shell", "target", "source", "engine", "stages"};
  return kFolders;
}

const Layer* LayerOf(std::string_view path) {
  const Layer* best = nullptr;
  std::size_t best_length = 0;
  for (const Layer& layer : Layers()) {
    for (std::string_view member : layer.members) {
      if (path.starts_with(member) && member.size() > best_length) {
        best = &layer;
        best_length = member.size();
      }
    }
  }
  return best;
}

LayerCheck CheckIncludeLayers(const fs::path& root) {
  LayerCheck check;
  for (std::string_view folder : LayeredFolders()) {
    const fs::path dir = root / folder;
    if (!fs::is_directory(dir)) continue;
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (entry.is_regular_file() && IsSourceFile(entry.path()))
        files.push_back(entry.path().lexically_relative(root).generic_string());
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
      ++check.files;
      CheckFile(root, file, check);
    }
  }
  return check;
}

}  // namespace zv::test
