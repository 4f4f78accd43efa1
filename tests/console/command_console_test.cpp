/*
 * Drives the command console through an in-memory view and checks what arrives at the view, the
 * hooks and the log. Typed text enters at the view, is handled on the console's own thread, and
 * comes out as coloured runs or as calls to the installed hooks. Because of that second thread, a
 * test first waits for the view to be idle, then flushes the console, and only then reads results.
 * The fixture gives each of its tests a fresh console, while the last test works on the
 * process-wide one and depends on nothing having created it earlier.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <thread>

#include "console_fixture.h"
#include "util/console/command_console.h"
#include "util/system/log.h"
#include "util/system/process_pointers.h"

using namespace ConsoleTest;
using namespace Tarnwick::Util;

namespace {

// Stands in for the event system: records what the console fires.
class cFakeHooks : public cConsoleHooks {
 public:
  // The line is recorded before the listener runs, so a test that the listener has signalled
  // already finds it in inputs().
  void inputFire(const char* line) override {
    {
      // The inner block releases the mutex before onInput is called. A listener may block for a
      // long time, and inputs() must stay callable meanwhile.
      std::lock_guard lock(mutex_);
      inputs_.push_back(line);
    }
    if (onInput) onInput(line);
  }
  // Answers one text only: "sce" becomes "scenenodes". For other texts it returns false and leaves
  // completion untouched, which is the unanswered case.
  bool completeFire(const char* text, int count, std::string& completion) override {
    std::lock_guard lock(mutex_);
    completes_.push_back({text, count});
    if (std::string(text) == "sce") {
      completion = "scenenodes";
      return true;
    }
    return false;
  }
  // Returns a copy made under the lock, so the caller can compare it while the console goes on
  // firing.
  std::vector<std::string> inputs() const {
    std::lock_guard lock(mutex_);
    return inputs_;
  }
  std::vector<std::pair<std::string, int>> completes() const {
    std::lock_guard lock(mutex_);
    return completes_;
  }

  // Not guarded by the mutex, so it has to be set before the hooks are installed. Left empty, it
  // is skipped.
  std::function<void(const std::string&)> onInput;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> inputs_;
  std::vector<std::pair<std::string, int>> completes_;
};

// Installs the fake for one test.
class cHooksScope {
 public:
  // consoleHooksSet hands back the hooks it replaces, and the destructor puts them back. Declare
  // the scope after the hooks object: locals are destroyed in reverse order, so the hooks are
  // uninstalled before they die.
  explicit cHooksScope(cConsoleHooks* hooks) : previous_(consoleHooksSet(hooks)) {}
  ~cHooksScope() { consoleHooksSet(previous_); }

 private:
  cConsoleHooks* previous_;
};

class CommandConsole : public testing::Test {
 protected:
  void SetUp() override {
    auto view = std::make_unique<cConsoleViewMemory>();
    view_ = view.get();
    // Ownership of the view moves into the console here. view_ stays as a plain pointer for the
    // test and is valid only as long as console_ lives.
    console_ = std::make_unique<cCommandConsole>(std::move(view));
    console_->show();
    console_->flush();
    ASSERT_TRUE(view_->visible());
  }
  void TearDown() override { console_.reset(); }

  // The order matters: waitIdle lets the keys be handled first, and the output they cause is then
  // brought to the view by flush.
  void type(const std::string& text) {
    ASSERT_TRUE(view_->type(text));
    view_->waitIdle();
    console_->flush();
  }

  cConsoleViewMemory* view_ = nullptr;
  std::unique_ptr<cCommandConsole> console_;
};

}  // namespace

TEST_F(CommandConsole, TypedLineFiresInputAndEchoesInBlue) {
  cFakeHooks hooks;
  cHooksScope scope(&hooks);
  EXPECT_EQ(view_->title(), "Console");
  type("help\n");
  EXPECT_EQ(hooks.inputs(), std::vector<std::string>{"help"});
  auto runs = view_->runs();
  // The echo arrives as three separate runs, so their texts are joined before comparing. Later run
  // indexes in this file depend on that count.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text + runs[1].text + runs[2].text, ">help\n");
  for (const auto& run : runs) EXPECT_EQ(run.colour, kBlue);

  // The submitted line has entered the history, so Up brings it back into the edit line.
  ASSERT_TRUE(view_->keyPush(eConsoleKey::Up));
  view_->waitIdle();
  EXPECT_EQ(view_->editLine(), "help");
}

TEST_F(CommandConsole, TabAsksForCompletion) {
  cFakeHooks hooks;
  cHooksScope scope(&hooks);
  type("sce\t");
  EXPECT_EQ(view_->editLine(), "scenenodes");
  // Enter submits the completed text, not the three typed letters, which is why the hook later
  // reports "scenenodes" as its only input. "xy" is never submitted.
  type("\n");
  type("xy\t");
  EXPECT_EQ(view_->editLine(), "xy");  // unanswered: the typed text comes back
  auto completes = hooks.completes();
  ASSERT_EQ(completes.size(), 2u);
  EXPECT_EQ(completes[0], (std::pair<std::string, int>{"sce", 0}));
  EXPECT_EQ(completes[1], (std::pair<std::string, int>{"xy", 0}));
  EXPECT_EQ(hooks.inputs(), std::vector<std::string>{"scenenodes"});
}

// With null hooks Enter still echoes the line, and Tab leaves the typed text as it was.
TEST_F(CommandConsole, WithoutHooksOnlyTheEchoHappens) {
  cHooksScope scope(nullptr);
  type("scenenodes\n");
  type("sce\t");
  EXPECT_EQ(view_->text(), ">scenenodes\n");
  EXPECT_EQ(view_->editLine(), "sce");
}

TEST_F(CommandConsole, LogLinesInTheirLevelColours) {
  cLogManager* log = cLogManager::instance();
  ASSERT_NE(log, nullptr);
  const struct {
    int level;
    cConsoleRgb colour;
  } levels[] = {{1, kRed}, {2, kRed}, {4, kGreen}, {8, kGreen}, {16, kBlack}};
  // Each call gives one run, in call order, so runs 0 to 4 match the table's rows and runs 5 and 6
  // come from the two helper functions.
  for (const auto& l : levels) log->log(1, l.level, "level %d\n", l.level);
  logError("from logError\n");
  logInfo("from logInfo\n");
  console_->flush();
  auto runs = view_->runs();
  ASSERT_EQ(runs.size(), 7u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(runs[i].text, "level " + std::to_string(levels[i].level) + "\n");
    EXPECT_EQ(runs[i].colour, levels[i].colour) << runs[i].text;
  }
  EXPECT_EQ(runs[5].text, "from logError\n");
  EXPECT_EQ(runs[5].colour, kRed);
  EXPECT_EQ(runs[6].text, "from logInfo\n");
  EXPECT_EQ(runs[6].colour, kBlack);
}

TEST_F(CommandConsole, LoggingNeverWaitsForTheBusyConsoleThread) {
  // A listener that is slow and then logs itself: with a console that made
  // loggers wait, a logger holding the log's gate and the listener waiting
  // for that gate would stop each other.
  std::latch entered(1), release(1);
  cFakeHooks hooks;
  hooks.onInput = [&](const std::string& line) {
    entered.count_down();
    release.wait();
    logInfo("handled %s\n", line.c_str());
  };
  cHooksScope scope(&hooks);
  // Calls the view directly because the fixture's type() would wait for idle, and the console
  // cannot become idle while the listener is held.
  ASSERT_TRUE(view_->type("help\n"));
  // From here on the listener is known to be running, so the next log call really meets a busy
  // console.
  entered.wait();

  auto logged = std::async(std::launch::async, [] { logError("while busy\n"); });
  // A guard against a hang, not a measurement.
  ASSERT_EQ(logged.wait_for(std::chrono::seconds(30)), std::future_status::ready);

  release.count_down();
  view_->waitIdle();
  console_->flush();
  auto runs = view_->runs();
  // Runs 0 to 2 are the echo of ">help\n". "while busy" comes next because it was logged before
  // the latch let the listener log its own line.
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[3].text, "while busy\n");
  EXPECT_EQ(runs[3].colour, kRed);
  EXPECT_EQ(runs[4].text, "handled help\n");
  EXPECT_EQ(runs[4].colour, kBlack);
}

TEST(CommandConsoleLife, DestructionDetachesTheLogHandler) {
  cLogManager* log = cLogManager::instance();
  ASSERT_NE(log, nullptr);
  auto view = std::make_unique<cConsoleViewMemory>();
  cConsoleViewMemory* v = view.get();
  {
    // The console is not shown in this test, yet the log line reaches its view. The pointer v dies
    // with the console at the end of this block.
    cCommandConsole console(std::move(view));
    logInfo("seen\n");
    console.flush();
    EXPECT_EQ(v->text(), "seen\n");
  }
  // Only other handlers (if any) hear this; nothing touches the gone console.
  logInfo("after\n");
  SUCCEED();
}

namespace {
// Stays null until the factory is called, so it also tells whether the console has been built.
cConsoleViewMemory* gSingletonView = nullptr;
std::unique_ptr<Tarnwick::Platform::cConsoleView> singletonView() {
  auto view = std::make_unique<cConsoleViewMemory>();
  gSingletonView = view.get();
  return view;
}
}  // namespace

// The one test that creates the process's console: built by the first
// command, published in the object table, shown and hidden by the commands.
TEST(CommandConsoleSingleton, CommandsCreateShowAndHideIt) {
  // Must come before the first command, since that command builds the console with this factory.
  cCommandConsole::viewFactorySet(&singletonView);

  // Before any console command, log lines reach the other handlers only.
  logInfo("before the console\n");
  EXPECT_EQ(gSingletonView, nullptr);

  auto commands = consoleCommands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_STREQ(commands[0].name, "consoleopen");
  EXPECT_STREQ(commands[0].help, "Shows the debug/script console");
  EXPECT_STREQ(commands[1].name, "consoleclose");
  EXPECT_STREQ(commands[1].help, "Hides the debug/script console");

  // "consoleclose" first: made, hidden, and it stays hidden.
  commands[1].run();
  ASSERT_NE(gSingletonView, nullptr);
  cCommandConsole* console = cCommandConsole::instance();
  console->flush();
  EXPECT_FALSE(console->isVisible());
  EXPECT_FALSE(gSingletonView->visible());
  // A count of zero also rules out a console that was shown briefly and then hidden again.
  EXPECT_EQ(gSingletonView->showCount(), 0);
  EXPECT_EQ(cProcessPointers::instance()->get("CommandConsole"), console);

  // Output logged to the hidden console is kept, and appears in the view's text once it is opened.
  logError("while hidden\n");
  commands[0].run();
  console->flush();
  EXPECT_TRUE(gSingletonView->visible());
  EXPECT_EQ(gSingletonView->text(), "while hidden\n");
  EXPECT_EQ(cCommandConsole::instance(), console);

  commands[1].run();
  console->flush();
  EXPECT_FALSE(gSingletonView->visible());
}
