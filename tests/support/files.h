#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zv::test {

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// The lines of a file (see SplitLines).
std::vector<std::string> ReadLines(const std::filesystem::path& path);
// The lines of a text, split at each "\n", which they do not keep.
std::vector<std::string> SplitLines(const std::string& text);
// The lines of a file written with CR LF after every line; text after the
// last CR LF fails the test.
std::vector<std::string> ReadCrLfLines(const std::filesystem::path& path);
// Creates or replaces a file with `content`.
void WriteFile(const std::filesystem::path& path, const std::string& content);

// The names of the entries of a directory, sorted.
std::vector<std::string> FileNames(const std::filesystem::path& dir);

}  // namespace zv::test
