// Shared by the OpenGL renderer's suites: the log lines the renderer
// writes, the render-layer names it is created with, and a small effect.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/window_headless.h"
#include "util/renderer/renderer.h"
#include "util/system/log.h"

namespace Tarnwick::Test {

// Every line logged through the process-wide log manager (which a loaded
// plug-in shares) while it lives.
class cLogRecorder {
 public:
  cLogRecorder() : handler_(new cHandler(this)) { Util::cLogManager::instance()->handlerAdd(handler_); }
  ~cLogRecorder() {
    Util::cLogManager::instance()->handlerRemove(handler_);
    delete handler_;
  }
  cLogRecorder(const cLogRecorder&) = delete;
  cLogRecorder& operator=(const cLogRecorder&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  std::vector<std::string> errors() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
  }
  bool has(const std::string& line) const {
    const std::vector<std::string> all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  // Lines that begin with `prefix`.
  int count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& line : lines()) n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
    errors_.clear();
  }
  std::string text() const {
    std::string all;
    for (const std::string& line : lines()) all += line;
    return all;
  }

 private:
  class cHandler : public Util::cLogManager::cHandler {
   public:
    explicit cHandler(cLogRecorder* owner) : Util::cLogManager::cHandler(-1, -1), owner_(owner) {}
    void write(int, int level, const char* text) override {
      std::lock_guard<std::mutex> lock(owner_->mutex_);
      owner_->lines_.push_back(text);
      if (level == 2) owner_->errors_.push_back(text);
    }
    cLogRecorder* owner_;
  };
  cHandler* handler_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_, errors_;
};

// The device context of a new headless window. The GL layer tells headless
// windows apart by address and a window keeps its pixel format for good, so
// each window lives until the program ends and no later one takes its
// address.
inline void* freshWindow(int width, int height) {
  static std::list<Platform::cWindowHeadless> windows;
  return const_cast<Platform::tWindowDrawable*>(windows.emplace_back(width, height).drawable());
}

// Generated effect text of one pass whose programs pass the position on
// and write white; effects from it differ by what follows it.
inline const std::string kFlatEffect =
    "//CGFX\nfloat4 vertexMain(float4 p : POSITION) : POSITION { return p; }\n"
    "float4 flatFragment() : COLOR { return float4(1, 1, 1, 1); }\n"
    "technique T { pass P { VertexProgram = compile arbvp1 vertexMain();\n"
    "  FragmentProgram = compile arbfp1 flatFragment(); } }\n";

// Each space-separated name of a driver's extension string.
inline std::vector<std::string> extensionNames(const char* text) {
  std::vector<std::string> names;
  std::string name;
  for (const char* c = text ? text : ""; ; ++c) {
    if (*c == ' ' || *c == '\0') {
      if (!name.empty()) names.push_back(name);
      name.clear();
      if (!*c) break;
    } else {
      name += *c;
    }
  }
  return names;
}

}  // namespace Tarnwick::Test
