#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/debug_capture.h"
#include "platform/system/alert.h"
#include "platform/system/debug_output.h"
#include "util/system/log.h"

using namespace Tarnwick::Util;
using Tarnwick::Test::cDebugCapture;

namespace {

struct tRecord {
  std::string handler;
  int channel;
  int level;
  std::string text;
  bool operator==(const tRecord&) const = default;
};

// A handler that appends what it receives to a shared journal.
class cRecorder : public cLogManager::cHandler {
 public:
  cRecorder(std::vector<tRecord>* journal, std::string name, int channelMask = 0xfffff, int levelMask = 0xfffff)
      : cHandler(channelMask, levelMask), journal_(journal), name_(std::move(name)) {}
  void write(int channel, int level, const char* text) override {
    journal_->push_back({name_, channel, level, text});
  }

 private:
  std::vector<tRecord>* journal_;
  std::string name_;
};

TEST(LogManager, HandlersReceiveInTheOrderAddedAndKeepItAfterARemoval) {
  cLogManager manager;
  std::vector<tRecord> journal;
  auto* a = new cRecorder(&journal, "a");
  auto* b = new cRecorder(&journal, "b");
  auto* c = new cRecorder(&journal, "c");
  EXPECT_FALSE(manager.isActive());
  ASSERT_TRUE(manager.handlerAdd(a));
  ASSERT_TRUE(manager.handlerAdd(b));
  ASSERT_TRUE(manager.handlerAdd(c));
  EXPECT_TRUE(manager.isActive());

  manager.log(1, 16, "n=%d\n", 1);
  EXPECT_EQ(journal, (std::vector<tRecord>{{"a", 1, 16, "n=1\n"}, {"b", 1, 16, "n=1\n"}, {"c", 1, 16, "n=1\n"}}));

  journal.clear();
  ASSERT_TRUE(manager.handlerRemove(a));
  delete a;  // the caller owns it again
  manager.log(4, 8, "%s\n", "x");
  EXPECT_EQ(journal, (std::vector<tRecord>{{"b", 4, 8, "x\n"}, {"c", 4, 8, "x\n"}}));

  // Removing what is not installed (again, or never) changes nothing.
  EXPECT_FALSE(manager.handlerRemove(a));
  cRecorder stranger(&journal, "s");
  EXPECT_FALSE(manager.handlerRemove(&stranger));
  EXPECT_FALSE(manager.handlerRemove(nullptr));
  // A handler installed twice would be deleted twice.
  EXPECT_FALSE(manager.handlerAdd(b));
  EXPECT_FALSE(manager.handlerAdd(nullptr));
  journal.clear();
  manager.log(1, 1, "y\n");
  EXPECT_EQ(journal.size(), 2u);
  // b and c are deleted with the manager (the leak checker watches).
}

struct tAcceptCase {
  const char* what;
  int channelMask, levelMask, channel, level;
  bool debugGets, alertGets;
};

const tAcceptCase kAcceptCases[] = {
    {"information", 0xfffff, 0xfffff, 1, 16, true, false},
    {"error", 0xfffff, 0xfffff, 1, 2, true, false},
    {"alert", 0xfffff, 0xfffff, 1, 1, true, true},
    {"alert with both bits", 0xfffff, 0xfffff, 1, 3, true, true},
    {"channel mask 2 and channel 1", 2, 0xfffff, 1, 16, false, false},
    {"channel mask 2 and channel 1, alert", 2, 0xfffff, 1, 1, false, true},
    {"level mask 4, level 8", 0xfffff, 4, 1, 8, false, false},
    {"level mask 1, alert on channel 0", 0xfffff, 1, 0, 1, false, true},
};

TEST(LogManager, HandlersAcceptByChannelAndLevelMasks) {
  for (const tAcceptCase& c : kAcceptCases) {
    SCOPED_TRACE(c.what);
    cLogHandlerWinDebug debug(c.channelMask, c.levelMask);
    // The alert handler looks at the level only.
    cLogHandlerAlertBox alert(c.channelMask, c.levelMask, nullptr);
    EXPECT_EQ(debug.accepts(c.channel, c.level), c.debugGets);
    EXPECT_EQ(alert.accepts(c.channel, c.level), c.alertGets);
  }
}

struct tPresented {
  std::vector<std::string> captions, texts;
};

TEST(LogManager, DebugAndAlertHandlersReachThePlatform) {
  cDebugCapture capture;
  cLogManager manager;
  manager.handlerAdd(new cLogHandlerWinDebug(0xfffff, 0xfffff));
  manager.handlerAdd(new cLogHandlerAlertBox(0xfffff, 1, nullptr));

  // Without a host presenter the alert lands on the debugger output.
  manager.log(1, 2, "error %s\n", "one");
  manager.log(1, 1, "alert %s\n", "two");
  EXPECT_EQ(capture.texts(), (std::vector<std::string>{"error one\n", "alert two\n", "Alert: alert two\n"}));

  tPresented presented;
  auto previous = Tarnwick::Platform::alertPresenterSet(
      [](const char* caption, const char* text, void* user) {
        static_cast<tPresented*>(user)->captions.push_back(caption);
        static_cast<tPresented*>(user)->texts.push_back(text);
      },
      &presented);
  manager.log(1, 1, "boxed\n");
  manager.log(1, 16, "not boxed\n");
  Tarnwick::Platform::alertPresenterSet(previous);
  EXPECT_EQ(presented.captions, std::vector<std::string>{"Alert"});
  EXPECT_EQ(presented.texts, std::vector<std::string>{"boxed\n"});
}

TEST(LogManager, LongMessagesAreCutInsideTheBuffer) {
  cLogManager manager;
  std::vector<tRecord> journal;
  manager.handlerAdd(new cRecorder(&journal, "a"));
  // 16127 characters with the line end; escapes count as they show.
  const std::string exact = std::string(16126, 'x') + "\n";
  std::string longer(40000, 'y');
  manager.log(1, 16, "%s", exact.c_str());
  manager.log(1, 16, "%s", longer.c_str());
  manager.log(1, 16, "%s!\n", exact.c_str());
  manager.log(1, 16, "%s\x1b\n", std::string(16123, 'z').c_str());
  ASSERT_EQ(journal.size(), 4u);
  EXPECT_TRUE(journal[0].text == exact);
  EXPECT_TRUE(journal[1].text == std::string(16126, 'y') + "\n");
  EXPECT_TRUE(journal[2].text == std::string(16126, 'x') + "\n") << "the format's line end goes with the rest";
  EXPECT_TRUE(journal[3].text == std::string(16123, 'z') + "\n") << "an escape is never cut in two";
}

// Standard error as the debugger output writes it, in a file, with
// TARNWICK_DEBUG_OUTPUT=1 while it lives.
class cStandardErrorFile {
 public:
  cStandardErrorFile() {
    const char* was = std::getenv(Tarnwick::Platform::kDebugOutputVariable);
    if (was) previousValue_ = was;
    hadValue_ = was != nullptr;
    setenv(Tarnwick::Platform::kDebugOutputVariable, "1", 1);
    std::fflush(stderr);
    saved_ = dup(2);
    file_ = std::tmpfile();
    dup2(fileno(file_), 2);
  }
  ~cStandardErrorFile() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    std::fclose(file_);
    if (hadValue_)
      setenv(Tarnwick::Platform::kDebugOutputVariable, previousValue_.c_str(), 1);
    else
      unsetenv(Tarnwick::Platform::kDebugOutputVariable);
  }
  std::string text() {
    std::fflush(stderr);
    std::string all;
    std::rewind(file_);
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) all.append(buffer, n);
    return all;
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
  bool hadValue_ = false;
  std::string previousValue_;
};

// A message is one line, whatever its text: a name from a scene file or a
// command line may carry line ends and a terminal's commands, which reach
// every handler as escapes, and a message whose format has no line end
// gets one, so that the next message starts a line of its own. Through the
// manager's handlers (standard error as the debugger output writes it, the
// alert) and through the shorthands' own output when no handler is in.
struct tLineCase {
  const char* what;
  const char* format;
  std::string argument;
  std::string line;
};

const tLineCase kLineCases[] = {
    {"a format without its line end", "Cannot capture movie", "", "Cannot capture movie\n"},
    {"a forged line", "Saving scene to '%s'\n", "a\nERROR: forged", "Saving scene to 'a\\nERROR: forged'\n"},
    {"a name without its line end", "%s", "name", "name\n"},
    {"a terminal's commands",
     "'%s'\n",
     "\x1b]0;pwned\x07\r\t\x7f\x01 \xc2\x9b"
     "2J caf\xc3\xa9 \xe2\x82\xac",
     "'\\x1b]0;pwned\\x07\\r\t\\x7f\\x01 \\xc2\\x9b"
     "2J caf\xc3\xa9 \xe2\x82\xac'\n"},
    {"C1 bytes of no character",
     "'%s'\n",
     "\x9b"
     "2J \x80\x9f caf\xc3\xa9 \xd0\x80",
     "'\\x9b"
     "2J \\x80\\x9f caf\xc3\xa9 \xd0\x80'\n"},
    {"line ends that close a text", "%s\n", "lastErrorText\n", "lastErrorText\n"},
    {"an empty message", "%s", "", "\n"},
};

TEST(LogManager, AMessageIsOneLineThatEndsWithItsLineEnd) {
  for (const tLineCase& c : kLineCases) {
    SCOPED_TRACE(c.what);
    std::string written;
    {
      cStandardErrorFile standardError;
      cLogManager manager;
      manager.handlerAdd(new cLogHandlerWinDebug(0xfffff, 0xfffff));
      manager.handlerAdd(new cLogHandlerAlertBox(0xfffff, 1, nullptr));
      manager.log(1, 1, c.format, c.argument.c_str());
      written = standardError.text();
    }
    EXPECT_EQ(written, c.line + "Alert: " + c.line);

    ASSERT_FALSE(cLogManager::instance()->isActive());
    cDebugCapture capture;
    logError(c.format, c.argument.c_str());
    EXPECT_EQ(capture.texts(), std::vector<std::string>{c.line});
  }
}

// An alert the engine raises itself, outside the log, is a line too.
TEST(LogManager, AnAlertWithoutAPresenterIsALine) {
  cDebugCapture capture;
  Tarnwick::Platform::alertPresent("vexa Error", "Cannot capture movie");
  Tarnwick::Platform::alertPresent("Alert", "ends with its own\n");
  EXPECT_EQ(capture.texts(),
            (std::vector<std::string>{"vexa Error: Cannot capture movie\n", "Alert: ends with its own\n"}));
}

// Removes itself (and optionally a later handler) while writing.
class cSelfRemover : public cLogManager::cHandler {
 public:
  cSelfRemover(cLogManager* m, std::vector<tRecord>* journal)
      : cHandler(0xfffff, 0xfffff), manager(m), journal_(journal) {}
  void write(int, int, const char* text) override {
    journal_->push_back({"self", 0, 0, text});
    EXPECT_TRUE(manager->handlerRemove(this));
    if (victim) {
      EXPECT_TRUE(manager->handlerRemove(victim));
      delete victim;
      victim = nullptr;
    }
    // A handler may log too: the gate is recursive for this thread.
    manager->log(1, 16, "nested\n");
    removed = true;
  }
  cLogManager* manager;
  cLogManager::cHandler* victim = nullptr;
  bool removed = false;

 private:
  std::vector<tRecord>* journal_;
};

TEST(LogManager, AHandlerMayRemoveHandlersWhileMessagesAreDelivered) {
  cLogManager manager;
  std::vector<tRecord> journal;
  auto* first = new cRecorder(&journal, "first");
  auto* self = new cSelfRemover(&manager, &journal);
  auto* victim = new cRecorder(&journal, "victim");
  auto* last = new cRecorder(&journal, "last");
  self->victim = victim;
  manager.handlerAdd(first);
  manager.handlerAdd(self);
  manager.handlerAdd(victim);
  manager.handlerAdd(last);

  manager.log(1, 16, "m\n");
  EXPECT_TRUE(self->removed);
  delete self;
  // The nested message reached the handlers still installed; the outer one
  // went on to the last handler, skipping the removed one.
  EXPECT_EQ(journal, (std::vector<tRecord>{{"first", 1, 16, "m\n"},
                                           {"self", 0, 0, "m\n"},
                                           {"first", 1, 16, "nested\n"},
                                           {"last", 1, 16, "nested\n"},
                                           {"last", 1, 16, "m\n"}}));
  journal.clear();
  manager.log(1, 16, "after\n");
  EXPECT_EQ(journal, (std::vector<tRecord>{{"first", 1, 16, "after\n"}, {"last", 1, 16, "after\n"}}));
}

// Blocks inside write until released, telling when it got there.
class cBlocker : public cLogManager::cHandler {
 public:
  cBlocker() : cHandler(0xfffff, 0xfffff) {}
  void write(int, int, const char* text) override {
    std::unique_lock<std::mutex> lock(m);
    received.push_back(text);
    inside = true;
    cv.notify_all();
    if (std::string(text) == "first\n") cv.wait(lock, [&] { return released; });
  }
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> received;
  bool inside = false, released = false;
};

TEST(LogManager, ASecondThreadWaitsWhileAHandlerHoldsTheGate) {
  cLogManager manager;
  auto* blocker = new cBlocker;
  manager.handlerAdd(blocker);

  std::thread one([&] { manager.log(1, 16, "first\n"); });
  {
    std::unique_lock<std::mutex> lock(blocker->m);
    blocker->cv.wait(lock, [&] { return blocker->inside; });
  }
  std::atomic<bool> twoDone{false};
  std::thread two([&] {
    manager.log(1, 16, "second\n");
    twoDone = true;
  });
  // The second thread is now blocked on the manager's gate, not in a handler.
  while (manager.mutex().waiting() == 0) std::this_thread::yield();
  {
    std::lock_guard<std::mutex> lock(blocker->m);
    EXPECT_EQ(blocker->received, std::vector<std::string>{"first\n"});
    EXPECT_FALSE(twoDone.load());
    blocker->released = true;
  }
  blocker->cv.notify_all();
  one.join();
  two.join();
  EXPECT_EQ(blocker->received, (std::vector<std::string>{"first\n", "second\n"}));
}

// Fails if two writes ever overlap, and checks each text arrives whole.
class cOverlapCheck : public cLogManager::cHandler {
 public:
  cOverlapCheck() : cHandler(0xfffff, 0xfffff) {}
  void write(int, int, const char* text) override {
    if (busy.exchange(true)) overlaps++;
    std::string t(text);
    if (t.size() != 201 || t.find_first_not_of(t[0]) != 200 || t.back() != '\n') torn++;
    count++;
    std::this_thread::yield();
    busy = false;
  }
  std::atomic<bool> busy{false};
  std::atomic<int> overlaps{0}, torn{0}, count{0};
};

TEST(LogManager, HandlersNeverRunConcurrentlyAndMessagesArriveWhole) {
  cLogManager manager;
  auto* a = new cOverlapCheck;
  auto* b = new cOverlapCheck;
  manager.handlerAdd(a);
  manager.handlerAdd(b);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      std::string line(200, static_cast<char>('a' + t));
      for (int i = 0; i < 300; ++i) manager.log(1, 16, "%s\n", line.c_str());
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(a->overlaps.load() + b->overlaps.load(), 0);
  EXPECT_EQ(a->torn.load() + b->torn.load(), 0);
  EXPECT_EQ(a->count.load(), 1800);
  EXPECT_EQ(b->count.load(), 1800);
}

class cThrower : public cLogManager::cHandler {
 public:
  cThrower() : cHandler(0xfffff, 0xfffff) {}
  void write(int, int, const char*) override { throw std::runtime_error("handler failed"); }
};

TEST(LogManager, AThrowingHandlerLeavesTheGateFree) {
  cLogManager manager;
  manager.handlerAdd(new cThrower);
  EXPECT_THROW(manager.log(1, 16, "x\n"), std::runtime_error);
  EXPECT_EQ(manager.mutex().depth(), 0);
  bool taken = false;
  std::thread other([&] {
    taken = manager.mutex().lock(0);
    if (taken) manager.mutex().unlock();
  });
  other.join();
  EXPECT_TRUE(taken);
}

// --- the shorthands and the process-wide manager ----------------------------

TEST(LogShorthands, WithoutHandlersTextGoesStraightToTheDebuggerOutput) {
  cLogManager* manager = cLogManager::instance();
  ASSERT_NE(manager, nullptr);
  ASSERT_FALSE(manager->isActive());
  cDebugCapture capture;

  logInfo("plain %d%%\n", 5);
  logError("bad %s\n", "thing");
  std::string long600(600, 'z');
  logInfo("%s", long600.c_str());
  EXPECT_EQ(capture.texts(),
            (std::vector<std::string>{"plain 5%\n", "bad thing\n", std::string(510, 'z') + "\n"}));

  // The fallback never takes the manager's gate: it gets through while
  // another thread holds it.
  capture.clear();
  ASSERT_TRUE(manager->mutex().lock(-1));
  std::atomic<bool> done{false};
  std::thread t([&] {
    logInfo("through\n");
    done = true;
  });
  for (int i = 0; i < 10000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  bool finishedWhileHeld = done;
  manager->mutex().unlock();
  t.join();
  EXPECT_TRUE(finishedWhileHeld);
  EXPECT_EQ(capture.texts(), std::vector<std::string>{"through\n"});
}

TEST(LogShorthands, WithAHandlerTheyLogOnChannelOneAtTheirLevels) {
  cLogManager* manager = cLogManager::instance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(cLogManager::instance(), manager);
  std::vector<tRecord> journal;
  auto* all = new cRecorder(&journal, "all");
  auto* channel2 = new cRecorder(&journal, "channel2", 2, 0xfffff);
  manager->handlerAdd(all);
  manager->handlerAdd(channel2);
  cDebugCapture capture;

  logInfo("info %d\n", 1);
  logError("error %d\n", 2);
  EXPECT_EQ(journal, (std::vector<tRecord>{{"all", 1, 16, "info 1\n"}, {"all", 1, 2, "error 2\n"}}));
  EXPECT_TRUE(capture.texts().empty());  // no fallback once a handler is in

  manager->handlerRemove(all);
  manager->handlerRemove(channel2);
  delete all;
  delete channel2;
  logInfo("after\n");
  EXPECT_EQ(capture.texts(), std::vector<std::string>{"after\n"});
}

}  // namespace
