#include "shell/command_line.h"

#include <optional>

#include "platform/text.h"

namespace zv {
namespace {

std::vector<std::string>& Parameters() {
  static std::vector<std::string> parameters;
  return parameters;
}

// The value of `parameter` when it is the switch `name`: empty text for a bare
// "-NAME", the text after the first "=" for "-NAME=...", nothing otherwise.
std::optional<std::string> MatchSwitch(std::string_view parameter, std::string_view name) {
  const auto equals = parameter.find('=');
  const auto key = parameter.substr(0, equals);
  if (text::UpperCase(key) != "-" + text::UpperCase(name)) return std::nullopt;
  if (equals == std::string_view::npos) return std::string();
  return std::string(parameter.substr(equals + 1));
}

}  // namespace

void SetProcessParameters(std::vector<std::string> parameters) { Parameters() = std::move(parameters); }

const std::vector<std::string>& ProcessParameters() { return Parameters(); }

bool IsSwitch(std::string_view name) {
  for (const auto& parameter : Parameters())
    if (MatchSwitch(parameter, name)) return true;
  return false;
}

std::string SwitchValue(std::string_view name) {
  for (const auto& parameter : Parameters()) {
    if (parameter.find('=') == std::string::npos) continue;
    if (auto value = MatchSwitch(parameter, name)) return *value;
  }
  return {};
}

}  // namespace zv
