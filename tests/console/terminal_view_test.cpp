// The terminal view on a pseudo-terminal: the test plays the terminal on the
// master side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/console/console_view.h"

using namespace Tarnwick::Platform;

namespace {

class TerminalView : public testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    view_ = consoleViewTerminalCreate(slave_, slave_);
    ASSERT_TRUE(view_->open("Console"));
  }
  void TearDown() override {
    view_.reset();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }

  tcflag_t localFlags() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t.c_lflag;
  }

  // Everything the view has written so far.
  std::string drain() {
    std::string out;
    char buffer[4096];
    pollfd fd{master_, POLLIN, 0};
    while (poll(&fd, 1, 100) > 0) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }

  void press(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  int master_ = -1, slave_ = -1;
  std::unique_ptr<cConsoleView> view_;
};

}  // namespace

TEST_F(TerminalView, RawModeOnlyWhileShown) {
  const tcflag_t cooked = localFlags();
  ASSERT_TRUE(cooked & ICANON);
  view_->visibleSet(true);
  EXPECT_FALSE(localFlags() & ICANON);
  EXPECT_FALSE(localFlags() & ECHO);
  EXPECT_TRUE(localFlags() & ISIG);  // Ctrl+C still ends the host
  view_->visibleSet(false);
  EXPECT_EQ(localFlags(), cooked);
  view_->visibleSet(true);
  view_->close();
  EXPECT_EQ(localFlags(), cooked);
}

TEST_F(TerminalView, KeysAreDecoded) {
  view_->visibleSet(true);
  press("ab\r\t\x7f\x1b[A\x1b[1;2A\x1b[B\x1b[5~\x1b[D\x1b[C\x1b[H\x1b[F\x1b[3~\x1bOA\x04");
  struct {
    eConsoleKey key;
    char character;
    bool shift;
  } expected[] = {
      {eConsoleKey::Character, 'a', false}, {eConsoleKey::Character, 'b', false}, {eConsoleKey::Enter, 0, false},
      {eConsoleKey::Tab, 0, false},         {eConsoleKey::Backspace, 0, false},    {eConsoleKey::Up, 0, false},
      {eConsoleKey::Up, 0, true},           {eConsoleKey::Down, 0, false},         {eConsoleKey::Up, 0, true},
      {eConsoleKey::Left, 0, false},        {eConsoleKey::Right, 0, false},        {eConsoleKey::Home, 0, false},
      {eConsoleKey::End, 0, false},         {eConsoleKey::Delete, 0, false},       {eConsoleKey::Up, 0, false},
      {eConsoleKey::Close, 0, false},
  };
  for (const auto& e : expected) {
    cConsoleKeyEvent key;
    ASSERT_TRUE(view_->keyWait(key));
    EXPECT_EQ(key.key, e.key);
    EXPECT_EQ(key.character, e.character);
    EXPECT_EQ(key.shift, e.shift);
  }
}

TEST_F(TerminalView, WakeInterruptsTheWait) {
  view_->visibleSet(true);
  std::thread waker([this] { view_->wake(); });
  cConsoleKeyEvent key;
  EXPECT_FALSE(view_->keyWait(key));
  waker.join();
  // A hidden view reads no keys: typed bytes stay for whoever owns the
  // terminal, and only a wake ends the wait.
  view_->visibleSet(false);
  press("x");
  view_->wake();
  EXPECT_FALSE(view_->keyWait(key));
}

TEST_F(TerminalView, ColouredOutputAboveTheEditLine) {
  view_->visibleSet(true);
  drain();
  view_->outputAppend("error\n", 6, {200, 10, 10});
  std::string out = drain();
  EXPECT_NE(out.find("\x1b[38;2;200;10;10merror"), std::string::npos) << out;
  EXPECT_NE(out.find("> "), std::string::npos);  // the editor is drawn again

  // Default black is the terminal's own colour.
  view_->outputAppend("plain\n", 6, {0, 0, 0});
  out = drain();
  EXPECT_NE(out.find("\x1b[39mplain"), std::string::npos) << out;

  // An unfinished line waits for its end.
  view_->outputAppend(">", 1, {0, 0, 255});
  EXPECT_EQ(drain().find('>'), std::string::npos);
  view_->outputAppend("help\n", 5, {0, 0, 255});
  out = drain();
  EXPECT_NE(out.find("\x1b[38;2;0;0;255m>"), std::string::npos) << out;
  EXPECT_NE(out.find("help"), std::string::npos);

  view_->editLineShow("scenenodes", 5);
  out = drain();
  EXPECT_NE(out.find("> scenenodes"), std::string::npos) << out;
}

TEST_F(TerminalView, OutputWhileHiddenAppearsWhenShown) {
  view_->outputAppend("early\n", 6, {10, 200, 10});
  EXPECT_EQ(drain().find("early"), std::string::npos);
  view_->visibleSet(true);
  EXPECT_NE(drain().find("\x1b[38;2;10;200;10mearly"), std::string::npos);
}

TEST_F(TerminalView, ControlCharactersInTextAreNotSentAsCommands) {
  view_->visibleSet(true);
  drain();
  // A file name in a log line, or a completion, may carry escape sequences.
  const std::string hostile = "file \x1b]0;pwned\x07 \x1b[2J\rend\n";
  view_->outputAppend(hostile.data(), hostile.size(), {200, 10, 10});
  std::string out = drain();
  EXPECT_EQ(out.find("\x1b]0;pwned"), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << out;
  EXPECT_NE(out.find("file ?]0;pwned? ?[2J?end"), std::string::npos) << out;

  view_->editLineShow("sc\x1b[2Jx", 7);
  out = drain();
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << out;
  EXPECT_NE(out.find("> sc?[2Jx"), std::string::npos) << out;
}

// Redirected to a file, the console writes plain text, shown as on the
// terminal: no colours, and no control character that a terminal showing
// the file later would take as a command.
TEST(TerminalViewToAFile, ControlCharactersAreShownAsOnTheTerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    auto view = consoleViewTerminalCreate(fds[0], fds[1]);
    ASSERT_TRUE(view->open("Console"));
    view->visibleSet(true);
    const std::string text = "file \x1b]0;pwned\x07 \x1b[2J\rend\tcaf\xc3\xa9\n";
    view->outputAppend(text.data(), text.size(), {200, 10, 10});
  }
  close(fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
  close(fds[0]);
  EXPECT_EQ(out, "file ?]0;pwned? ?[2J?end\tcaf\xc3\xa9\n");
}
