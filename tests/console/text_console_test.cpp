/*
 * Checks a text console by feeding characters and keys to an in-memory view and reading back the
 * edit line, the caret and the coloured output runs. The fixture cases start with make(), drive
 * the console through submit, type and key, and compare what view_ shows with what console_
 * recorded. Output and submitted lines are handled on a console thread, so text appended from a
 * test is read only after flush() or settle(). The last two cases go without the fixture: one
 * scrolls a view alone, the other builds a console with no history.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <thread>

#include "console_fixture.h"
#include "util/base/debug.h"

using namespace ConsoleTest;
using Tarnwick::Util::cTextConsole;

using TextConsole = ConsoleFixture;

TEST_F(TextConsole, SubmitEchoesInBlueAndReportsTheLine) {
  make();
  EXPECT_EQ(view_->title(), "Probe");
  submit("help");
  std::vector<cConsoleViewMemory::cRun> runs = view_->runs();
  // Fatal on purpose: the lines below index runs[0] to runs[2].
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, ">");
  EXPECT_EQ(runs[1].text, "help");
  EXPECT_EQ(runs[2].text, "\n");
  for (const auto& run : runs) EXPECT_EQ(run.colour, kBlue);
  EXPECT_EQ(view_->editLine(), "");
  EXPECT_EQ(console_->lineGet(), "");
  EXPECT_EQ(console_->entered(), std::vector<std::string>{"help"});

  // The same line again is reported again but adds no history entry.
  submit("help");
  EXPECT_EQ(console_->entered().size(), 2u);
  key(eConsoleKey::Up);
  EXPECT_EQ(view_->editLine(), "help");
  key(eConsoleKey::Up);
  EXPECT_EQ(view_->editLine(), "help");
  // One Down from "help" reaches the empty draft, so the history holds one entry. Had the repeat
  // been stored, this step would still show "help".
  key(eConsoleKey::Down);
  EXPECT_EQ(view_->editLine(), "");

  // Empty lines are submitted too.
  submit("");
  EXPECT_EQ(console_->entered().back(), "");
}

TEST_F(TextConsole, HistoryStepsBackAndReturnsToTheDraft) {
  make();
  submit("first");
  submit("second");
  type("draft");
  struct {
    eConsoleKey key;
    const char* shown;
  } steps[] = {
      {eConsoleKey::Up, "second"}, {eConsoleKey::Up, "first"},  {eConsoleKey::Up, "first"},
      {eConsoleKey::Down, "second"}, {eConsoleKey::Down, "draft"}, {eConsoleKey::Down, "draft"},
  };
  for (const auto& step : steps) {
    key(step.key);
    EXPECT_EQ(view_->editLine(), step.shown);
    // The caret follows the replaced text to its end, for example 6 after "second" and 5 after
    // "first".
    EXPECT_EQ(view_->caret(), std::string(step.shown).size());
  }
  // Typing starts a fresh line: browsing restarts from it.
  key(eConsoleKey::Up);
  type("!");
  EXPECT_EQ(view_->editLine(), "second!");
  // The edited "second!" is now the draft: Up starts again at the newest entry, and Down comes
  // back to "second!", not to "draft".
  key(eConsoleKey::Up);
  EXPECT_EQ(view_->editLine(), "second");
  key(eConsoleKey::Down);
  EXPECT_EQ(view_->editLine(), "second!");
}

TEST_F(TextConsole, ShiftArrowsSearchByPrefix) {
  make();
  for (const char* line : {"scenenodes", "help", "scenetextures"}) submit(line);
  type("sc");
  struct {
    eConsoleKey key;
    const char* shown;
  } steps[] = {
      {eConsoleKey::Up, "scenetextures"}, {eConsoleKey::Up, "scenenodes"}, {eConsoleKey::Up, "scenenodes"},
      {eConsoleKey::Down, "scenetextures"}, {eConsoleKey::Down, "sc"},
  };
  for (const auto& step : steps) {
    // The search keeps the typed "sc" as its prefix although the edit line shows whole entries.
    // From "scenetextures" it skips "help" to reach "scenenodes", stays there when nothing older
    // matches, and ends at "sc" on the way down.
    key(step.key, true);
    EXPECT_EQ(view_->editLine(), step.shown);
  }
  // No match changes nothing.
  type("x");
  key(eConsoleKey::Up, true);
  EXPECT_EQ(view_->editLine(), "scx");
}

TEST_F(TextConsole, ShortHistoryKeepsTheNewestLines) {
  make(3);
  // Of the four lines two stay within reach, "l4" and "l3"; the third Up finds nothing older and
  // stays.
  for (const char* line : {"l1", "l2", "l3", "l4"}) submit(line);
  key(eConsoleKey::Up);
  EXPECT_EQ(view_->editLine(), "l4");
  key(eConsoleKey::Up);
  EXPECT_EQ(view_->editLine(), "l3");
  key(eConsoleKey::Up);
  EXPECT_EQ(view_->editLine(), "l3");
}

TEST_F(TextConsole, TabCompletesOrPutsTheTextBack) {
  make();
  console_->completer = [](const std::string& text, std::string& completion) {
    if (text != "sce") return false;
    completion = "scenenodes";
    return true;
  };
  type("sce\t");
  EXPECT_EQ(view_->editLine(), "scenenodes");
  EXPECT_EQ(view_->caret(), 10u);
  type("\b");  // a control character inserts nothing
  // Home and three Deletes cut "scenenodes" to "nenodes", so typing "xyz" in front gives
  // "xyznenodes". The completer refuses that text, which must then stand unchanged.
  key(eConsoleKey::Home);
  key(eConsoleKey::Delete);
  key(eConsoleKey::Delete);
  key(eConsoleKey::Delete);
  type("xyz\t");
  EXPECT_EQ(view_->editLine(), "xyznenodes");
  auto completions = console_->completions();
  ASSERT_EQ(completions.size(), 2u);
  EXPECT_EQ(completions[0], (std::pair<std::string, int>{"sce", 0}));
  EXPECT_EQ(completions[1], (std::pair<std::string, int>{"xyznenodes", 0}));
}

TEST_F(TextConsole, EditingKeys) {
  make();
  type("hlp");
  // Two steps left move the caret from 3 to 1; the "e" goes in there and leaves it at 2.
  key(eConsoleKey::Left);
  key(eConsoleKey::Left);
  type("e");
  EXPECT_EQ(view_->editLine(), "help");
  EXPECT_EQ(view_->caret(), 2u);
  key(eConsoleKey::End);
  key(eConsoleKey::Backspace);
  EXPECT_EQ(view_->editLine(), "hel");
  key(eConsoleKey::Home);
  key(eConsoleKey::Backspace);  // nothing before the caret
  key(eConsoleKey::Right);
  key(eConsoleKey::Delete);
  EXPECT_EQ(view_->editLine(), "hl");

  // The edit line holds at most 255 characters.
  key(eConsoleKey::End);
  // The limit counts the whole line: after "hl" there is room for 253 of the 300 characters.
  type(std::string(300, 'x'));
  EXPECT_EQ(view_->editLine().size(), cTextConsole::kMaxEditLine);
  EXPECT_EQ(console_->lineGet().size(), cTextConsole::kMaxEditLine);
}

TEST_F(TextConsole, CloseHidesAndOutputKeepsArriving) {
  make();
  key(eConsoleKey::Close);
  EXPECT_FALSE(view_->visible());
  EXPECT_FALSE(console_->isVisible());
  EXPECT_FALSE(view_->keyPush(eConsoleKey::Enter));  // a hidden window takes no keys
  console_->textAppend("while hidden\n");
  console_->show();
  console_->flush();
  EXPECT_TRUE(view_->visible());
  // One show came before Close, the second is the call above.
  EXPECT_EQ(view_->showCount(), 2);
  EXPECT_EQ(view_->text(), "while hidden\n");
  EXPECT_EQ(view_->runs().back().colour, kBlack);
}

TEST_F(TextConsole, AppendsFromManyThreadsKeepTheirOrder) {
  make();
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([this, t] {
      // A line such as "2:17" names its thread and its place in that thread's sequence. Threads
      // may interleave, so the order is checked per thread.
      for (int i = 0; i < kLines; ++i) console_->textAppend((std::to_string(t) + ":" + std::to_string(i) + "\n").c_str());
    });
  for (auto& thread : threads) thread.join();
  console_->flush();
  std::vector<int> next(kThreads, 0);
  for (const auto& run : view_->runs()) {
    int t = std::stoi(run.text);
    int i = std::stoi(run.text.substr(run.text.find(':') + 1));
    EXPECT_EQ(i, next[t]++) << run.text;
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines);
}

TEST_F(TextConsole, AppendNeverWaitsForABusyConsoleThread) {
  make();
  // The first latch tells the test that the handler is running, the second keeps the console
  // thread inside it.
  std::latch entered(1), release(1);
  console_->onEnter = [&](const std::string&) {
    entered.count_down();
    release.wait();
  };
  ASSERT_TRUE(view_->type("busy\n"));
  entered.wait();  // the console thread is now inside commandEntered

  auto appended = std::async(std::launch::async, [&] {
    console_->textAppend("from another thread\n", {10, 10, 200, 255});
    // Far more than the queue holds: the excess is dropped, not waited for.
    std::string big(1024 * 1024, 'b');
    big += '\n';
    for (int i = 0; i < 6; ++i) console_->textAppend(big.c_str());
  });
  // A guard against a hang, not a measurement.
  ASSERT_EQ(appended.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // The thread that would show the text is still held in onEnter.
  EXPECT_EQ(view_->text().find("from another thread"), std::string::npos);  // not shown yet

  release.count_down();
  settle();
  std::string text = view_->text();
  EXPECT_NE(text.find(">busy\n"), std::string::npos);
  EXPECT_NE(text.find("from another thread\n"), std::string::npos);
  EXPECT_NE(text.find("bytes of output were dropped]"), std::string::npos);
  // The allowance of 4096 leaves room for the echoed command and the notice about dropped bytes.
  EXPECT_LE(text.size(), cTextConsole::kMaxQueuedBytes + 4096);
}

TEST_F(TextConsole, CommandHandlersMayAppendAndFlushOnTheConsoleThread) {
  make();
  console_->onEnter = [&](const std::string& line) {
    console_->textAppend(("ran " + line + "\n").c_str());
    console_->flush();  // on the console thread: returns at once
  };
  submit("x");
  EXPECT_EQ(view_->text(), ">x\nran x\n");
}

TEST(TextConsoleView, OutputFollowsTheEndUnlessTheUserScrolled) {
  cConsoleViewMemory view;
  view.open("v");
  view.rowsSet(3);
  for (int i = 0; i < 5; ++i) view.outputAppend("line\n", 5, kBlack);
  EXPECT_EQ(view.firstVisibleLine(), 2);
  view.scrollTo(1);
  view.outputAppend("more\n", 5, kBlack);
  EXPECT_EQ(view.firstVisibleLine(), 1);
  view.scrollToEnd();
  EXPECT_EQ(view.firstVisibleLine(), 3);
}

TEST(TextConsoleLife, ZeroHistoryIsReportedAndStillWorks) {
  unsigned before = Tarnwick::Util::assertFailures();
  auto view = std::make_unique<cConsoleViewMemory>();
  // Ownership moves into the console, so this pointer is good only while the console lives.
  cConsoleViewMemory* v = view.get();
  cProbeConsole console(std::move(view), 0);
  EXPECT_GT(Tarnwick::Util::assertFailures(), before);
  console.show();
  console.flush();
  ASSERT_TRUE(v->type("a\n"));
  v->waitIdle();
  EXPECT_EQ(console.entered(), std::vector<std::string>{"a"});
}
