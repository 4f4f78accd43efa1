#include "platform/system/alert.h"

#include <mutex>
#include <string>

#include "platform/system/debug_output.h"

namespace Tarnwick::Platform {

namespace {
std::mutex presenterLock;
tAlertPresenter presenter_ = nullptr;
void* presenterUser_ = nullptr;
}  // namespace

void alertPresent(const char* caption, const char* text) noexcept {
  if (!caption) caption = "";
  if (!text) text = "";
  tAlertPresenter presenter;
  void* user;
  {
    std::lock_guard<std::mutex> lock(presenterLock);
    presenter = presenter_;
    user = presenterUser_;
  }
  // Called outside the lock: a presenter may itself raise an alert.
  if (presenter) {
    presenter(caption, text, user);
    return;
  }
  // On the debugger output an alert is a line like any other.
  try {
    std::string line = std::string(caption) + ": " + text;
    if (line.back() != '\n') line += '\n';
    debugOutput(line.c_str());
  } catch (...) {
    debugOutput(text);
  }
}

tAlertPresenter alertPresenterSet(tAlertPresenter presenter, void* user) noexcept {
  std::lock_guard<std::mutex> lock(presenterLock);
  tAlertPresenter previous = presenter_;
  presenter_ = presenter;
  presenterUser_ = user;
  return previous;
}

}  // namespace Tarnwick::Platform
