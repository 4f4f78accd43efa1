// Case-insensitive comparison of names, ASCII letters only: names in files,
// effects and commands compare the same whatever the process locale is.
#pragma once

#include <string_view>

namespace Tarnwick::Util {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool asciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

}  // namespace Tarnwick::Util
