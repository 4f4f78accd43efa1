// Case-insensitive comparison of names, ASCII letters only, whatever the
// process locale is: what the Windows C library's _stricmp gives the
// original on its "C" locale. The engine takes it through util/base/text.h;
// the effect runtime of the plug-in compares its semantics and state names
// with it.
#pragma once

#include <string_view>

namespace Tarnwick::Platform {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool asciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

}  // namespace Tarnwick::Platform
