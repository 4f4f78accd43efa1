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
  try {
    debugOutput((std::string(caption) + ": " + text).c_str());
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
