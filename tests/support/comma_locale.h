// Switches the process to a locale whose decimal separator is a comma, for
// tests of text forms that must not follow the locale.
#pragma once

#include <clocale>

namespace Tarnwick::Test {

// In effect from construction (when active()) to destruction, which returns
// to the C locale. The locale is de_DE.UTF-8, which scripts/setup makes; a
// test fails rather than skips without it, so a missing package never
// passes for a green suite.
class cCommaLocale {
 public:
  static constexpr const char* kMissing = "the locale de_DE.UTF-8 is missing: run scripts/setup";

  cCommaLocale() : active_(std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) {}
  ~cCommaLocale() { std::setlocale(LC_ALL, "C"); }
  cCommaLocale(const cCommaLocale&) = delete;
  cCommaLocale& operator=(const cCommaLocale&) = delete;

  bool active() const { return active_; }

 private:
  bool active_;
};

}  // namespace Tarnwick::Test
