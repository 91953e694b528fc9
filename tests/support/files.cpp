/*
 * Test helpers for reading a whole file as bytes, splitting text into lines at LF or at CR LF,
 * writing files, and listing a directory's names in sorted order. ReadLines chains ReadFile into
 * SplitLines; ReadCrLfLines splits on its own and reports a bad ending through gtest.
 */
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zv::test {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> ReadLines(const std::filesystem::path& path) { return SplitLines(ReadFile(path)); }

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  // getline drops each "\n" but keeps any "\r", and a last piece without "\n" still counts, so
  // "a\nb" gives two lines and "a\n" gives one.
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> ReadCrLfLines(const std::filesystem::path& path) {
  const std::string content = ReadFile(path);
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t end; (end = content.find("\r\n", begin)) != std::string::npos; begin = end + 2)
    lines.push_back(content.substr(begin, end - begin));
  // begin equals the size only when the content is empty or ends in CR LF; "x\r\ny" yields "x" and
  // leaves begin at 3 of 4.
  EXPECT_EQ(begin, content.size()) << "text after the last CR LF in " << path;
  return lines;
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::vector<std::string> FileNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zv::test
