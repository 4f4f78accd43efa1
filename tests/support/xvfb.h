// A private Xvfb for one test suite (-noreset: clients come and go between
// tests, and a server that resets when its last client leaves refuses the
// next one for a moment): started on a free display number (the server
// picks it and reports it through -displayfd) and stopped when the object
// goes. cXvfbSuite shares one between the tests of a fixture.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace Tarnwick::Test {

class cXvfb {
 public:
  // The Xvfb binary on PATH; empty when there is none.
  static std::string binary() { return programFind("Xvfb"); }

  // Starts the server with one screen of the given size and depth, GLX on,
  // and the further arguments `extra` (space-separated); false (with
  // `error` set) when it did not come up. A server made to `reset` does so
  // whenever its last client leaves. The server is a child of the test's
  // (tests/support/child_process.h): it ends with this object, and at the
  // latest with the test's process.
  bool start(std::string& error, const char* screen = "320x240x24", const std::string& extra = {},
             bool reset = false) {
    const std::string xvfb = binary();
    int fds[2];
    if (xvfb.empty() || pipe2(fds, O_CLOEXEC) != 0) {
      error = "no Xvfb or no pipe";
      return false;
    }
    std::vector<std::string> args = {xvfb,       "-displayfd", "3",    "-nolisten", "tcp", "-noreset",
                                     "+extension", "GLX",        "-screen", "0",        screen};
    if (reset) args.erase(args.begin() + 5);
    for (size_t at = 0; at < extra.size();) {
      const size_t end = std::min(extra.find(' ', at), extra.size());
      if (end > at) args.push_back(extra.substr(at, end - at));
      at = end + 1;
    }
    server_.toFile(1, "/dev/null").toFile(2, "/dev/null").pass(3, fds[1]);
    const bool started = server_.start(args, &error);
    close(fds[1]);
    if (!started) {
      close(fds[0]);
      return false;
    }
    // The server writes its display number and a newline once it listens.
    std::string number;
    for (;;) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) break;
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      error = "Xvfb reported no display";
      return false;
    }
    display_ = ":" + number;
    return true;
  }

  const std::string& display() const { return display_; }
  // The server's process id; -1 when it is not running.
  pid_t pid() const { return server_.pid(); }

  ~cXvfb() { server_.stop(SIGTERM); }

 private:
  cChild server_;
  std::string display_;
};

// A fixture whose tests share one private Xvfb, started before the first
// of them and stopped after the last. Each test's SetUp begins with
// `if (!xvfbReady()) return;`.
template <class Fixture = testing::Test>
class cXvfbSuite : public Fixture {
 protected:
  static void SetUpTestSuite() {
    Fixture::SetUpTestSuite();
    if (cXvfb::binary().empty()) return;
    server_ = std::make_unique<cXvfb>();
    if (!server_->start(error_)) server_.reset();
  }
  static void TearDownTestSuite() {
    server_.reset();
    Fixture::TearDownTestSuite();
  }

  // True when the server is up; else the test is skipped (no Xvfb
  // installed) or failed (the server did not start), and SetUp returns.
  static bool xvfbReady() {
    if (server_) return true;
    if (cXvfb::binary().empty())
      skip();
    else
      fail();
    return false;
  }
  static bool xvfbUp() { return server_ != nullptr; }
  static const char* xvfbDisplay() { return server_->display().c_str(); }

 private:
  static void skip() { GTEST_SKIP() << "Xvfb is not installed"; }
  static void fail() { FAIL() << error_; }

  static inline std::unique_ptr<cXvfb> server_;
  static inline std::string error_;
};

// Runs `pump` until `done` holds; false after ten seconds without.
inline bool pumpUntil(const std::function<bool()>& done, const std::function<void()>& pump) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pump();
  }
  return true;
}

}  // namespace Tarnwick::Test
