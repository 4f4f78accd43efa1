// A text console on the in-memory view, with its two operations recorded.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/console/console_view_memory.h"
#include "util/console/text_console.h"

namespace ConsoleTest {

using Tarnwick::Platform::cConsoleRgb;
using Tarnwick::Platform::cConsoleViewMemory;
using Tarnwick::Platform::eConsoleKey;

// Records each entered line and completion request, then passes it to an optional callback that a
// test supplies.
class cProbeConsole : public Tarnwick::Util::cTextConsole {
 public:
  cProbeConsole(std::unique_ptr<cConsoleViewMemory> view, int history)
      : cTextConsole("Probe", "", "", "", history, std::move(view)) {}
  // Stops the console while this class's members and overrides still exist. By the time the base
  // destructor runs, the mutex, the vectors and the callbacks are gone.
  ~cProbeConsole() override { stop(); }

  void commandEntered(const char* line) override {
    {
      std::lock_guard lock(mutex_);
      entered_.push_back(line);
    }
    // Runs outside the lock, so a callback may block or call entered() without a deadlock.
    if (onEnter) onEnter(line);
  }
  bool commandComplete(const char* text, std::string& completion, int count) override {
    {
      std::lock_guard lock(mutex_);
      completions_.push_back({text, count});
    }
    // Without a completer each request counts as unanswered.
    return completer ? completer(text, completion) : false;
  }

  std::vector<std::string> entered() const {
    std::lock_guard lock(mutex_);
    return entered_;
  }
  std::vector<std::pair<std::string, int>> completions() const {
    std::lock_guard lock(mutex_);
    return completions_;
  }

  // Set before typing.
  std::function<void(const std::string&)> onEnter;
  std::function<bool(const std::string&, std::string&)> completer;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entered_;
  std::vector<std::pair<std::string, int>> completions_;
};

// Tests call make() first; until then both pointers are null.
class ConsoleFixture : public testing::Test {
 protected:
  void make(int history = 100) {
    auto view = std::make_unique<cConsoleViewMemory>();
    // Taken before the move, because the console owns the view afterwards.
    view_ = view.get();
    console_ = std::make_unique<cProbeConsole>(std::move(view), history);
    console_->show();
    console_->flush();
    ASSERT_TRUE(view_->visible());
  }
  // Keys go in, and everything they caused is shown before returning.
  void type(const std::string& text) {
    ASSERT_TRUE(view_->type(text));
    settle();
  }
  void key(eConsoleKey k, bool shift = false) {
    ASSERT_TRUE(view_->keyPush(k, shift));
    settle();
  }
  void settle() {
    // Keys first, output second: handling a key may queue text, which an earlier flush would miss.
    view_->waitIdle();
    console_->flush();
  }
  // The added newline acts as the Enter key.
  void submit(const std::string& line) { type(line + "\n"); }

  cConsoleViewMemory* view_ = nullptr;
  std::unique_ptr<cProbeConsole> console_;
};

// Expected run colours as red, green and blue parts, compared exactly.
inline constexpr cConsoleRgb kBlue{0, 0, 255};
inline constexpr cConsoleRgb kBlack{0, 0, 0};
inline constexpr cConsoleRgb kRed{200, 10, 10};
inline constexpr cConsoleRgb kGreen{10, 200, 10};

}  // namespace ConsoleTest
