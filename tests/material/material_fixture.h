// Shared pieces of the texture tests: a current scene per test, a recording
// renderer that can refuse to make textures, an observer that lists the
// attribute numbers it hears, and a capture of log lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "scene/core/scene.h"
#include "tests/support/recording_renderer.h"
#include "util/object/component.h"
#include "util/system/log.h"

namespace Tarnwick::Test {

using Util::cRefPtr;

// A recording renderer that answers texture requests with no buffer while
// `refuseTextures` is set.
class cTextureRenderer : public cRecordingRenderer {
 public:
  void textureCreate(cRefPtr<cTextureBuffer>& out, int format, int width, int height, int flags) override {
    cRecordingRenderer::textureCreate(out, format, width, height, flags);
    if (refuseTextures) out = nullptr;
  }
  bool refuseTextures = false;
};

// The own attribute numbers a component reported, in order.
class cNotifications : public Util::cAttributeObserver {
 public:
  void attributeChanged(const cRefPtr<Util::cComponent>&, int, const Util::cAttributeDescription* description,
                        int) override {
    names.push_back(description ? description->name() : "?");
  }
  std::vector<std::string> take() { return std::exchange(names, {}); }
  std::vector<std::string> names;
};

// Every log line written while it lives, with its level.
class cLogLines {
 public:
  cLogLines() : handler_(new cHandler(this)) { Util::cLogManager::instance()->handlerAdd(handler_); }
  ~cLogLines() {
    Util::cLogManager::instance()->handlerRemove(handler_);
    delete handler_;
  }
  cLogLines(const cLogLines&) = delete;
  cLogLines& operator=(const cLogLines&) = delete;

  struct tLine {
    int level;
    std::string text;
  };
  std::vector<tLine> lines;
  bool has(int level, const std::string& text) const {
    for (const tLine& line : lines)
      if (line.level == level && line.text == text) return true;
    return false;
  }

 private:
  class cHandler : public Util::cLogManager::cHandler {
   public:
    explicit cHandler(cLogLines* owner) : Util::cLogManager::cHandler(-1, -1), owner_(owner) {}
    void write(int, int level, const char* text) override { owner_->lines.push_back({level, text}); }
    cLogLines* owner_;
  };
  cHandler* handler_;
};

// A current scene for each test, gone (and no scene current) afterwards.
class cMaterialTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Scene::cScene::current(), nullptr);
    scene = new Scene::cScene("Test-Scene");
    renderer = new cTextureRenderer;
  }
  void TearDown() override {
    scene.reset();
    EXPECT_EQ(Scene::cScene::current(), nullptr);
  }

  cRefPtr<Scene::cScene> scene;
  cRefPtr<cTextureRenderer> renderer;
};

}  // namespace Tarnwick::Test
