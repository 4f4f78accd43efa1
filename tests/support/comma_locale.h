// Switches the process to a locale whose decimal separator is a comma, for
// tests of text forms that must not follow the locale.
#pragma once

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace Tarnwick::Test {

// In effect from construction (when active()) to destruction, which returns
// to the C locale. When the system has no such locale installed, one is
// compiled from the system's locale sources into a temporary folder.
class cCommaLocale {
 public:
  cCommaLocale() {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
      active_ = true;
      return;
    }
    char pattern[] = "/tmp/tw_locale_XXXXXX";
    if (!mkdtemp(pattern)) return;
    folder_ = pattern;
    const std::string command = "localedef -i de_DE -f UTF-8 " + folder_ + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    setenv("LOCPATH", folder_.c_str(), 1);
    active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~cCommaLocale() {
    std::setlocale(LC_ALL, "C");
    if (!folder_.empty()) {
      unsetenv("LOCPATH");
      std::filesystem::remove_all(folder_);
    }
  }
  cCommaLocale(const cCommaLocale&) = delete;
  cCommaLocale& operator=(const cCommaLocale&) = delete;

  bool active() const { return active_; }

 private:
  bool active_ = false;
  std::string folder_;
};

}  // namespace Tarnwick::Test
