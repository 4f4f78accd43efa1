// The console on a terminal: output scrolls above a one-line editor drawn on
// the last row; keys are read in raw mode while the console is shown.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/console/console_view.h"
#include "platform/console/terminal_keys.h"
#include "platform/system/text_visible.h"

namespace Tarnwick::Platform {

namespace {

// The terminal state to put back however the process ends: at exit, and on
// the terminating signals nobody else handles. Only one terminal is raw at a
// time.
struct cTermiosGuard {
  std::atomic<int> fd{-1};
  termios saved{};
};

cTermiosGuard& termiosGuard() {
  static cTermiosGuard guard;
  return guard;
}

void termiosRestoreNow() noexcept {
  cTermiosGuard& guard = termiosGuard();
  int fd = guard.fd.exchange(-1);
  if (fd >= 0) tcsetattr(fd, TCSAFLUSH, &guard.saved);
}

void termiosSignal(int signo) {
  termiosRestoreNow();  // tcsetattr is async-signal-safe
  signal(signo, SIG_DFL);
  raise(signo);
}

void termiosHandlersInstall() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit(termiosRestoreNow);
    for (int signo : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) {
      struct sigaction old {};
      if (sigaction(signo, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
        struct sigaction act {};
        act.sa_handler = termiosSignal;
        sigemptyset(&act.sa_mask);
        sigaction(signo, &act, nullptr);
      }
    }
  });
}

void writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a closed or broken output: the console has nowhere to draw
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

constexpr size_t kMaxPending = 256 * 1024;  // output kept while hidden
constexpr size_t kMaxTail = 4096;           // unfinished line kept back

class cConsoleViewTerminal : public cConsoleView {
 public:
  cConsoleViewTerminal(int inputFd, int outputFd)
      : inFd_(inputFd), outFd_(outputFd), inTty_(isatty(inputFd) == 1), outTty_(isatty(outputFd) == 1) {}

  ~cConsoleViewTerminal() override { close(); }

  bool open(const std::string& title) override {
    if (wakeRead_ >= 0) return true;
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    wakeRead_ = fds[0];
    wakeWrite_.store(fds[1]);
    title_ = title;
    return true;
  }

  void close() override {
    visibleSet(false);
    int w = wakeWrite_.exchange(-1);
    if (w >= 0) ::close(w);
    if (wakeRead_ >= 0) ::close(wakeRead_);
    wakeRead_ = -1;
  }

  void visibleSet(bool visible) override {
    if (visible == visible_) return;
    if (visible) {
      visible_ = true;
      rawEnter();
      if (outTty_ && !title_.empty()) {
        std::string caption = "\x1b]0;" + title_ + "\x07";
        writeAll(outFd_, caption.data(), caption.size());
      }
      // Everything that arrived while hidden, then the editor.
      std::deque<std::pair<std::string, cConsoleRgb>> pending;
      pending.swap(pending_);
      pendingBytes_ = 0;
      for (auto& [text, colour] : pending) draw(text.data(), text.size(), colour);
      editDraw();
    } else {
      editErase();
      rawLeave();
      visible_ = false;
    }
  }

  void outputAppend(const char* text, size_t size, cConsoleRgb colour) override {
    if (!visible_) {
      pending_.emplace_back(std::string(text, size), colour);
      pendingBytes_ += size;
      while (pendingBytes_ > kMaxPending && pending_.size() > 1) {
        pendingBytes_ -= pending_.front().first.size();
        pending_.pop_front();
      }
      return;
    }
    draw(text, size, colour);
  }

  void editLineShow(const std::string& text, size_t caret) override {
    edit_ = text;
    caret_ = caret < text.size() ? caret : text.size();
    if (visible_) editDraw();
  }

  bool keyWait(cConsoleKeyEvent& key) override {
    for (;;) {
      if (visible_ && keyParse(key)) return true;
      pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {inFd_, POLLIN, 0}};
      nfds_t count = (visible_ && inTty_ && !inputEnded_) ? 2 : 1;
      if (wakeRead_ < 0) return false;
      int r = ::poll(fds, count, -1);
      if (r < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (fds[0].revents) {
        char drain[64];
        while (::read(wakeRead_, drain, sizeof drain) > 0) {
        }
        return false;
      }
      if (count == 2 && fds[1].revents) inputRead();
    }
  }

  void wake() noexcept override {
    int w = wakeWrite_.load();
    if (w >= 0) {
      char c = 1;
      ssize_t n = ::write(w, &c, 1);  // a full pipe already wakes the reader
      (void)n;
    }
  }

 private:
  void rawEnter() {
    if (!inTty_) return;
    termios saved{};
    if (tcgetattr(inFd_, &saved) != 0) return;
    termiosHandlersInstall();
    cTermiosGuard& guard = termiosGuard();
    guard.saved = saved;
    termios raw = saved;
    // Keys one by one without echo; signals and output processing stay as
    // they are, so Ctrl+C still ends the host and "\n" still starts a line.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(inFd_, TCSAFLUSH, &raw) == 0) guard.fd.store(inFd_);
  }

  void rawLeave() {
    cTermiosGuard& guard = termiosGuard();
    if (guard.fd.load() == inFd_) termiosRestoreNow();
  }

  void inputRead() {
    char buffer[256];
    ssize_t n = ::read(inFd_, buffer, sizeof buffer);
    if (n > 0) {
      input_.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      inputEnded_ = true;
    }
  }

  // Waits a moment for the rest of an escape sequence.
  bool inputMore() {
    if (!inTty_ || inputEnded_) return false;
    pollfd fd = {inFd_, POLLIN, 0};
    if (::poll(&fd, 1, 30) <= 0) return false;
    size_t before = input_.size();
    inputRead();
    return input_.size() > before;
  }

  bool keyParse(cConsoleKeyEvent& key) {
    return terminalKeyParse(input_, key, [this] { return inputMore(); });
  }

  int width() const {
    winsize ws{};
    if (ioctl(outFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 8) return ws.ws_col;
    return 80;
  }

  void editErase() {
    if (visible_ && outTty_) writeAll(outFd_, "\r\x1b[2K", 5);
  }

  // The editor on the current row: "> " and the part of the line around the
  // caret that fits.
  void editDraw() {
    if (!outTty_) return;
    std::string out = "\r\x1b[2K";
    size_t room = static_cast<size_t>(width()) - 3;
    size_t start = caret_ > room ? caret_ - room : 0;
    out += "> ";
    // Recalled and completed lines may come from outside too.
    const std::string shown = edit_.substr(start, room);
    textVisibleAppend(out, shown.data(), shown.size());
    out += "\r";
    size_t column = 2 + caret_ - start;
    char move[32];
    std::snprintf(move, sizeof move, "\x1b[%zuC", column);
    out += move;
    writeAll(outFd_, out.data(), out.size());
  }

  std::string tailText() const {
    std::string text;
    for (const auto& run : tail_) text += run.first;
    return text;
  }

  static std::string colourOn(cConsoleRgb colour) {
    // The console's default black means the terminal's own foreground, which
    // stays readable on dark and light backgrounds alike.
    if (colour == cConsoleRgb{}) return "\x1b[39m";
    char code[32];
    std::snprintf(code, sizeof code, "\x1b[38;2;%d;%d;%dm", colour.red, colour.green, colour.blue);
    return code;
  }

  // Log lines carry file names and text from outside: their control
  // characters show as '?', on a terminal and in a file a terminal may show.
  void emit(std::string& out, const char* text, size_t size, cConsoleRgb colour) const {
    if (outTty_) out += colourOn(colour);
    textVisibleAppend(out, text, size);
    if (outTty_) out += "\x1b[39m";
  }

  // Completed lines go out at once; an unfinished line waits for its end so
  // that it never shares a row with the editor.
  void draw(const char* text, size_t size, cConsoleRgb colour) {
    if (!outTty_) {
      std::string out;
      emit(out, text, size, colour);
      writeAll(outFd_, out.data(), out.size());
      return;
    }
    const char* lastEnd = static_cast<const char*>(memrchr(text, '\n', size));
    size_t tailBytes = 0;
    for (const auto& run : tail_) tailBytes += run.first.size();
    if (!lastEnd && tailBytes + size <= kMaxTail) {
      tail_.emplace_back(std::string(text, size), colour);
      return;
    }
    std::string out = "\r\x1b[2K";
    for (const auto& run : tail_) emit(out, run.first.data(), run.first.size(), run.second);
    tail_.clear();
    size_t done = lastEnd ? static_cast<size_t>(lastEnd - text) + 1 : size;
    emit(out, text, done, colour);
    if (!lastEnd) out += "\n";
    if (done < size) tail_.emplace_back(std::string(text + done, size - done), colour);
    writeAll(outFd_, out.data(), out.size());
    editDraw();
  }

  int inFd_, outFd_;
  bool inTty_, outTty_;
  bool inputEnded_ = false;
  bool visible_ = false;
  int wakeRead_ = -1;
  std::atomic<int> wakeWrite_{-1};
  std::string title_;
  std::string input_;
  std::string edit_;
  size_t caret_ = 0;
  std::deque<std::pair<std::string, cConsoleRgb>> pending_;
  size_t pendingBytes_ = 0;
  std::deque<std::pair<std::string, cConsoleRgb>> tail_;
};

}  // namespace

std::unique_ptr<cConsoleView> consoleViewTerminalCreate(int inputFd, int outputFd) {
  return std::make_unique<cConsoleViewTerminal>(inputFd, outputFd);
}

}  // namespace Tarnwick::Platform
