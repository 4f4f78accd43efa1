// What the movie-capture suites share: a node that paints the target in two
// bands, the host's status calls and alerts as heard, and ffprobe and
// ffmpeg to read back what a capture wrote (tests/support/movie_tools.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/alert.h"
#include "scene/application/application_view_watcher.h"
#include "scene/core/node.h"
#include "scene/render/render_context.h"
#include "tests/support/movie_tools.h"
#include "util/renderer/renderer.h"
#include "util/system/progress.h"

namespace Tarnwick::Test {

// Paints every row of the target: the top rows red and the rest blue. The
// share of red rows is the node's height in its parent (so snapshots record
// it with the transform); each draw notes it.
class cBandsNode : public Scene::cNode {
 public:
  explicit cBandsNode(const char* name) : cNode(name) {
    // In front of a camera at the origin, whatever the height.
    bounds_ = Base::cBounds3<float>({-1, -1, -1}, {1, 1, 1});
    flags_ |= eFlagBoundsChanged;
    enabledSet(true);
    redShareSet(0.5f);
  }
  void redShareSet(float share) { transformSet(Base::cMatrix4<float>::translation(0, share, -5)); }

  void render(Scene::cRenderContext* context, bool) override {
    const float share = position().y;
    drawn.push_back(share);
    Renderer::cRenderer* renderer = context->renderer();
    Renderer::cTarget* target = context->target();
    if (!renderer || !target) return;
    const Base::cBounds2<int>& rect = target->rect();
    const int width = rect.max.x - rect.min.x, height = rect.max.y - rect.min.y;
    const int redRows = int(share * float(height) + 0.5f);
    static constexpr Base::cColour kRed(0, 0, 255, 255), kBlue(255, 0, 0, 255);
    // Screen lines count from the bottom row, through pixel centres.
    for (int row = 0; row < height; ++row) {
      const float y = float(height - 1 - row) + 0.5f;
      renderer->lineDrawScreen({0.0f, y}, {float(width), y}, row < redRows ? kRed : kBlue);
    }
  }

  std::vector<float> drawn;
};

// The host's side: what the status overlay was told ("" for hidden).
class cStatusLog : public Scene::cApplicationViewWatcher {
 public:
  void windowCreated(tWindow) override {}
  void windowDestroyed(tWindow) override {}
  void popupDismiss(tWindow) override {}
  void command(tWindow, uint16_t) override {}
  void activate(tWindow) override {}
  void focusGained(tWindow) override {}
  void focusLost(tWindow) override {}
  bool contextMenu(tWindow, int32_t, int32_t) override { return false; }
  int32_t hostQuery(int32_t, int32_t) override { return 0; }
  void hostNotify(int32_t, int32_t) override {}
  void statusShow(tWindow, const char* text) override { shown.push_back(text ? text : ""); }
  bool menuActive() override { return false; }

  std::vector<std::string> shown;
};

// Every alert while it lives, as "caption: text".
class cAlertLog {
 public:
  cAlertLog() { previous_ = Platform::alertPresenterSet(&present, this); }
  ~cAlertLog() { Platform::alertPresenterSet(previous_); }
  cAlertLog(const cAlertLog&) = delete;
  cAlertLog& operator=(const cAlertLog&) = delete;

  std::vector<std::string> alerts;

 private:
  static void present(const char* caption, const char* text, void* user) {
    static_cast<cAlertLog*>(user)->alerts.push_back(std::string(caption) + ": " + text);
  }
  Platform::tAlertPresenter previous_ = nullptr;
};

// Notes each position; cancels after `cancelAfter` positions (never when
// negative).
class cProgressLog : public Util::cProgress {
 public:
  explicit cProgressLog(int cancelAfter = -1) : cancelAfter_(cancelAfter) {}
  void positionSet(float value) override {
    cProgress::positionSet(value);
    positions.push_back(value);
  }
  bool cancelled() override { return cancelAfter_ >= 0 && int(positions.size()) >= cancelAfter_; }

  std::vector<float> positions;

 private:
  int cancelAfter_;
};

// The colour of a decoded pixel, as a word: "red", "blue" or "other".
inline std::string colourName(const std::vector<uint8_t>& rgb, int width, int x, int y) {
  const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
  if (p[0] > 180 && p[1] < 80 && p[2] < 80) return "red";
  if (p[2] > 180 && p[0] < 80 && p[1] < 80) return "blue";
  return "other(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + ")";
}

}  // namespace Tarnwick::Test
