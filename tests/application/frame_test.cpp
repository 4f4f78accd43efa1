// The frame on the singleton application with the recording renderer: the
// renderer lock and its bounded wait for a renderer that refuses, the order
// of the update's steps, the pick handlers, the pointer position over the
// target, the clocks, the timelines' start after a load, and the render's
// conditions, camera aspect and clip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/window/key_mouse.h"
#include "platform/window/window_headless.h"
#include "scene/animation/timeline.h"
#include "scene/application/application.h"
#include "scene/clip/clip.h"
#include "scene/core/key_bindings.h"
#include "scene/core/scene.h"
#include "scene/navigation/control_reader.h"
#include "scene/navigation/picker.h"
#include "scene/render/camera.h"
#include "scene/render/view.h"
#include "scene/shader/shader.h"
#include "tests/application/application_access.h"
#include "tests/application/recording_app.h"
#include "tests/support/debug_capture.h"
#include "tests/support/recording_renderer.h"
#include "util/event/member_action.h"
#include "util/sound/sound.h"
#include "util/system/stopwatch.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
using Util::cRefPtr;
using A = cApplicationAccess;
using tRect = cApplication::tRect;
using tPoint = cApplication::tPoint;

using tLog = std::vector<std::string>;

// A pick handler that notes what it was given and answers as told.
class cLogPicker : public cPicker {
 public:
  cLogPicker(const char* name, tLog* log) : name_(name), log_(log) {}
  // Puts the arguments into one string, the position with %g and the buttons as three digits, so
  // that a test can compare a whole call at once: "pick 0 0 101" is the centre with primary and
  // control down and secondary up.
  bool pick(float x, float y, bool primary, bool secondary, bool control) override {
    char text[96];
    std::snprintf(text, sizeof text, "%s %g %g %d%d%d", name_, x, y, primary, secondary, control);
    log_->push_back(text);
    return consumes;
  }
  // False lets the walk go on to the next handler; a test sets it to true to see the walk end
  // here.
  bool consumes = false;

 private:
  const char* name_;
  // Not owned: the log belongs to the fixture and is shared with the other helpers, which is what
  // makes the order between them visible.
  tLog* log_;
};

// A navigation controller that notes its update.
class cLogController : public cController {
 public:
  explicit cLogController(tLog* log) : cController("Controller"), log_(log) {}
  void updateSelf(Base::tTime) override { log_->push_back("controller"); }

 private:
  tLog* log_;
};

// A clip that leaves the picture alone: it applies nothing to the renderer and hands the shader
// back as it came. Tests tell such clips apart by their pointers and switch them with enable().
class cTestClip : public cClip {
 public:
  explicit cTestClip(const char* name) : cClip(name) {}
  void rendererApply(cView*, Renderer::cRenderer*, Renderer::cTarget*) override {}
  cRefPtr<cShader> shadeTreeWrap(cMaterial*, const cRefPtr<cShader>& colour) override { return colour; }
};

// Notes the frame's events and queued actions.
class cEventLog {
 public:
  // None of the methods looks at its arguments. Which event a line in the log stands for is
  // settled where a test binds the method to an event name through cActionMember.
  explicit cEventLog(tLog* log) : log_(log) {}
  void renderBegin(cRefPtr<Util::cContext>&, Util::cEvent*) { log_->push_back("RenderBegin"); }
  void updateBegin(cRefPtr<Util::cContext>&, Util::cEvent*) { log_->push_back("UpdateBegin"); }
  void queued(cRefPtr<Util::cContext>&, Util::cEvent*) { log_->push_back("queued"); }

 private:
  tLog* log_;
};

// With an 800 x 600 window target; what a test changes beside it is undone.
class Frame : public cRecordingApp {
 protected:
  Frame() : cRecordingApp("Frame-Scene", 800, 600, 5'000'000'000ull) {}
  void TearDown() override {
    // Tests plant objects of their own in the singleton application, so these fields go back to
    // null or false before the base class takes down the rest.
    A::controller(app) = nullptr;
    A::minimized(app) = false;
    A::window(app) = nullptr;
    A::controlReader(app) = nullptr;
    app.publishWindowCameraPausedSet(false);
    app.clips().clear();
    while (!app.pickHandlers().empty()) app.pickHandlerRemove(app.pickHandlers().back());
    // Zero makes the next update treat the scene as freshly loaded and start its timelines, so a
    // zero left by a test must not reach the next one.
    sceneStarted = 1;
    cRecordingApp::TearDown();
  }

  // Shared by the pickers, the controller and the event log of a test. It only grows, so a test
  // clears it before each step whose entries it counts.
  tLog log;
};

// --- the renderer lock -----------------------------------------------------------------

std::vector<std::string> activations(const cRecordingRenderer& renderer) {
  // Keeps the calls in the order they were made, from the last callsClear() on; refused
  // activations are among them, since the recorder notes the call and not its success.
  std::vector<std::string> lines;
  for (const std::string& line : renderer.calls())
    if (line.rfind("activeSet(", 0) == 0) lines.push_back(line);
  return lines;
}

TEST_F(Frame, NestedLocksMakeTheRendererCurrentOnceAndReleaseItOnce) {
  cGateMutexRenderer& gate = *app.rendererGate();
  {
    Util::cGateLock outer(gate);
    ASSERT_TRUE(outer.locked());
    {
      Util::cGateLock inner(gate);
      Util::cGateLock innermost(gate);
      EXPECT_EQ(gate.count(), 3);
      // Three locks are held by now, yet only the outermost has reached the renderer; the other
      // two merely raised the count.
      EXPECT_EQ(activations(*renderer), (std::vector<std::string>{"activeSet(true)"}));
    }
    // Leaving the inner scope gives back two of the three locks. The renderer stays current until
    // the count falls to 0, so no activeSet(false) may be recorded yet.
    EXPECT_EQ(gate.count(), 1);
  }
  EXPECT_EQ(activations(*renderer), (std::vector<std::string>{"activeSet(true)", "activeSet(false)"}));
  EXPECT_EQ(gate.count(), 0);
  EXPECT_FALSE(gate.heldByCaller());
}

TEST_F(Frame, ARendererThatRefusesToBecomeCurrentFailsTheLockAfterTwoSecondsAndTheFrameIsSkipped) {
  renderer->activeAnswerSet(false);
  cGateMutexRenderer& gate = *app.rendererGate();
  cDebugCapture capture;
  const int32_t before = Util::updateClock().nowMs();
  {
    Util::cGateLock lock(gate);
    EXPECT_FALSE(lock.locked());
    // The way a frame is guarded: update() runs only under a lock that was gained. The update
    // clock compared below would move if it ran regardless.
    if (lock.locked()) app.update();
  }
  // Each attempt leaves one activeSet line, and a refused one is not followed by an
  // activeSet(false), which would make the number larger than that of the attempts.
  EXPECT_EQ(activations(*renderer).size(), size_t(cGateMutexRenderer::kActivateAttempts));
  // In nanoseconds on the fixture's clock: the sleeps between the attempts add up to exactly two
  // seconds.
  EXPECT_EQ(clock.slept(), 2'000'000'000ull);
  // Logged once, and everything undone: nothing held, nothing ticked.
  EXPECT_EQ(capture.text().find("cannot get renderer on thread"),
            capture.text().rfind("cannot get renderer on thread"));
  EXPECT_TRUE(capture.has("cannot get renderer on thread")) << capture.text();
  EXPECT_EQ(gate.count(), 0);
  EXPECT_FALSE(gate.heldByCaller());
  EXPECT_EQ(Util::updateClock().nowMs(), before);

  // Once the renderer answers again the lock works as before.
  renderer->activeAnswerSet(true);
  // Drops the refused attempts, so that the comparison below sees nothing but the new pair of
  // calls.
  renderer->callsClear();
  EXPECT_TRUE(gate.lock(-1));
  gate.unlock();
  EXPECT_EQ(activations(*renderer), (std::vector<std::string>{"activeSet(true)", "activeSet(false)"}));
}

// --- the update ------------------------------------------------------------------------

TEST_F(Frame, UpdateRunsControllerPickHandlersQueuedEventsAndSceneInOrder) {
  A::controller(app) = new cLogController(&log);
  // Added in this order but asked in the reverse one: the handler added last, the panel's, gets
  // the pointer first and can keep it from the one added before it.
  cLogPicker controllerPicker("controller-pick", &log), panelPicker("panel-pick", &log);
  app.pickHandlerAdd(&controllerPicker);
  app.pickHandlerAdd(&panelPicker);
  Util::cEventNamed frameEvent("FrameTestEvent");
  cEventLog events(&log);
  Util::cActionMember<cEventLog> updateBegin("Scene.UpdateBegin", &events, &cEventLog::updateBegin);
  Util::cActionMember<cEventLog> queued("FrameTestEvent", scene->dispatcher(), &events, &cEventLog::queued);
  // Firing only queues the event. The log must still be empty here, and the action runs inside
  // update(), after the pick handlers and before UpdateBegin.
  frameEvent.fireEmpty();
  ASSERT_TRUE(log.empty());

  app.update();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "controller");
  // Only the name is compared, 10 characters here and 15 for "controller-pick", because this test
  // does not fix the pointer position that follows it.
  EXPECT_EQ(log[1].substr(0, 10), "panel-pick");
  EXPECT_EQ(log[2].substr(0, 15), "controller-pick");
  EXPECT_EQ(log[3], "queued");
  EXPECT_EQ(log[4], "UpdateBegin");

  // A handler that consumes the pointer ends the walk.
  log.clear();
  panelPicker.consumes = true;
  app.update();
  // Down from five: the panel's handler keeps the pointer from "controller-pick", and the queued
  // event was delivered by the first update and has not been fired again.
  EXPECT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].substr(0, 10), "panel-pick");
  EXPECT_EQ(log[2], "UpdateBegin");
}

TEST_F(Frame, PointerIsNormalisedOverTheTargetWithTheButtonsOfTheReader) {
  Platform::cWindowHeadless window(800, 600);
  window.positionSet(100, 50);
  A::window(app) = &window;
  A::controlReader(app) =
      std::make_unique<cControlReaderKeyMouse>(defaultKeyBindings.data(), int(defaultKeyBindings.size()));
  app.controlReader()->enable(true);
  cLogPicker picker("pick", &log);
  app.pickHandlerAdd(&picker);

  // The window's corner is at (100, 50) and its half size is 400 x 300, so x is (cursor - 100) /
  // 400 - 1 and y is (cursor - 50) / 300 - 1, growing downwards. (300, 500) gives 200 / 400 - 1 =
  // -0.5 and 450 / 300 - 1 = 0.5. Outside the window the values are not clamped: (90, 40) gives
  // -1.025 and -1.03333.
  const struct {
    int32_t x, y;  // the cursor on the screen
    const char* seen;
  } cases[] = {
      {500, 350, "pick 0 0 000"},  {100, 50, "pick -1 -1 000"},    {900, 650, "pick 1 1 000"},
      {300, 500, "pick -0.5 0.5 000"}, {90, 40, "pick -1.025 -1.03333 000"},
  };
  for (const auto& c : cases) {
    keys.cursorMove(c.x, c.y);
    log.clear();
    app.update();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], c.seen);
  }

  // Slots 0 (primary button), 2 (secondary) and 12 (Control) as the reader
  // polled them this frame.
  keys.cursorMove(500, 350);
  keys.keySet(primaryMouseButton, true);
  keys.keySet(VK_CONTROL, true);
  log.clear();
  app.update();
  EXPECT_EQ(log, (tLog{"pick 0 0 101"}));
  keys.releaseAll();
}

// The reader's H slot flips the current view's statistics overlay, once
// per press held shorter than the repeat interval of 200 ms.
TEST_F(Frame, HoldingHTogglesTheViewsStatisticsOverlay) {
  A::controlReader(app) =
      std::make_unique<cControlReaderKeyMouse>(defaultKeyBindings.data(), int(defaultKeyBindings.size()));
  app.controlReader()->enable(true);
  keys.keySet(VK_H, true);
  // The first poll starts the interval or ends one begun long ago.
  app.update();
  // Read after the first poll, which may or may not have flipped the overlay; the checks below are
  // relative to this value.
  const bool shown = view->showFrameStats();
  // H stays down throughout. After 300 ms the 200 ms interval is over and the overlay flips; 50 ms
  // later it must not; another 300 ms makes 350 ms since the flip, so it flips back.
  clock.advanceMs(300);
  app.update();
  EXPECT_NE(view->showFrameStats(), shown);
  clock.advanceMs(50);
  app.update();
  EXPECT_NE(view->showFrameStats(), shown) << "not again within 200 ms";
  clock.advanceMs(300);
  app.update();
  EXPECT_EQ(view->showFrameStats(), shown);
  keys.releaseAll();
}

TEST_F(Frame, WithoutSceneOrTargetNothingTicks) {
  cLogPicker picker("pick", &log);
  app.pickHandlerAdd(&picker);
  const struct {
    bool scene, target;
    bool ticks;
  } cases[] = {{false, true, false}, {true, false, false}, {false, false, false}, {true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.scene) + std::to_string(c.target));
    // Only the application's reference is cleared; the fixture's own keeps the object alive for
    // the later cases. The last case has both, which shows that the zeros before it came from the
    // missing part, and leaves the application whole.
    A::scene(app) = c.scene ? scene : nullptr;
    A::target(app) = c.target ? target : nullptr;
    app.update();  // the clocks' reference point
    clock.advanceMs(40);
    // Read after the update above, so that time passed in earlier cases is not counted: only the
    // 40 ms just added may show.
    const int32_t frame = Util::frameClock().nowMs(), update = Util::updateClock().nowMs();
    log.clear();
    app.update();
    EXPECT_EQ(Util::frameClock().nowMs() - frame, c.ticks ? 40 : 0);
    EXPECT_EQ(Util::updateClock().nowMs() - update, c.ticks ? 40 : 0);
    EXPECT_EQ(log.size(), c.ticks ? 1u : 0u);
  }
}

TEST_F(Frame, TimelinesStartOnceOnTheFirstFrameAfterALoad) {
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused);
    app.publishWindowCameraPausedSet(paused);
    scene->stop();
    app.update();
    EXPECT_FALSE(scene->timeline()->enabled()) << "started without a load";

    sceneStarted = 0;  // as a load leaves it
    app.update();
    EXPECT_EQ(sceneStarted, 1);
    // A paused camera keeps the timelines from starting, but the load still counts as handled:
    // sceneStarted is 1 in both turns.
    EXPECT_EQ(scene->timeline()->enabled(), !paused);

    // Only once: a stop after that start holds.
    scene->stop();
    app.update();
    EXPECT_FALSE(scene->timeline()->enabled());
  }
}

// Counts the frames of the sound system it serves.
class cFrameSoundDevice : public Util::cSoundDevice {
 public:
  // Called through the sound system, so the count shows whether the application's update reached
  // the installed system. The other methods are stubs that answer 0 or no voice.
  Util::tSoundCode update(const Util::cSoundSystem&, float, int&, int&) override {
    ++frames;
    return 0;
  }
  Util::tSoundCode poolPoll(Util::eSoundVoicePool) override { return 0; }
  cRefPtr<Util::cSoundVoice> voiceCreate(Util::eSoundVoicePool, Util::cSoundVariant&) override { return nullptr; }
  Util::tSoundCode voiceRestart(Util::cSoundVoice&, int) override { return 0; }
  Util::tSoundCode reverbApply(const float (&)[8]) override { return 0; }
  Util::tSoundCode sampleLoad(Util::cSample&) override { return 0; }
  int frames = 0;
};

TEST_F(Frame, AnInstalledSoundSystemHearsTheViewsCameraEveryFrame) {
  cFrameSoundDevice device;
  // Making the system does not install it; the first update below must therefore leave the device
  // untouched.
  Util::cSoundSystem sound(&device);
  camera->transformSet(Base::cMatrix4<float>::translation(1, 2, 3));
  app.update();
  EXPECT_EQ(device.frames, 0) << "no sound system installed";
  Util::cSoundSystem::instanceSet(&sound);
  app.update();
  // The system lives on this test's stack, so it is taken out of the global instance before it
  // goes.
  Util::cSoundSystem::instanceSet(nullptr);
  EXPECT_EQ(device.frames, 1);
  // The camera stands at (1, 2, 3); the listener gets the same x and y with z negated.
  EXPECT_EQ(sound.listenerPosition(), (Util::tSoundVector{1, 2, -3}));
}

// --- the render ------------------------------------------------------------------------

TEST_F(Frame, RenderDrawsOnlyWhenOpenShownNotMinimisedAndWithATarget) {
  cEventLog events(&log);
  Util::cActionMember<cEventLog> renderBegin("View.RenderBegin", &events, &cEventLog::renderBegin);
  // The lambdas capture nothing and so convert to plain function pointers; what they change comes
  // in as the application and the fixture's target.
  const struct {
    const char* what;
    void (*change)(cApplication&, cRefPtr<Renderer::cTarget>&);
  } cases[] = {
      {"hidden", [](cApplication& a, cRefPtr<Renderer::cTarget>&) { a.showSet(false); }},
      {"window closed", [](cApplication& a, cRefPtr<Renderer::cTarget>&) { A::viewOpen(a) = false; }},
      {"minimised", [](cApplication& a, cRefPtr<Renderer::cTarget>&) { A::minimized(a) = true; }},
      {"no renderer", [](cApplication& a, cRefPtr<Renderer::cTarget>&) { A::renderer(a) = nullptr; }},
      {"no target", [](cApplication& a, cRefPtr<Renderer::cTarget>&) { A::target(a) = nullptr; }},
      {"empty target",
       [](cApplication&, cRefPtr<Renderer::cTarget>& t) { t->rectSet(tRect(tPoint(0, 0), tPoint(800, 0)), false); }},
      // Asked from inside the window procedure on the same thread: skipped
      // at once, not waited for.
      {"inside the window procedure", [](cApplication&, cRefPtr<Renderer::cTarget>&) { windowProcActive.raise(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One condition is broken at a time, then all are restored and a frame must draw, so a refusal
    // is due to that condition and not to something left over from the case before.
    c.change(app, target);
    log.clear();
    EXPECT_FALSE(app.render());
    EXPECT_TRUE(log.empty());
    // A refused render must not leave the flag up, as if a frame were still being drawn.
    EXPECT_FALSE(renderActive.isSet());
    // Back to a frame that draws.
    windowProcActive.lower();
    A::viewOpen(app) = true;
    A::minimized(app) = false;
    A::renderer(app) = renderer;
    A::target(app) = target;
    target->rectSet(tRect(tPoint(0, 0), tPoint(800, 600)), false);
    app.showSet(true);
    EXPECT_TRUE(app.render());
    EXPECT_EQ(log, (tLog{"RenderBegin"}));
  }
}

// Counts the camera's changes of "aspect".
class cAspectObserver : public Util::cAttributeObserver {
 public:
  void attributeChanged(const cRefPtr<Util::cComponent>&, int, const Util::cAttributeDescription* description,
                        int) override {
    // The observer hears of other attributes too, so the name decides what is counted.
    if (std::string(description->name()) == "aspect") ++changes;
  }
  int changes = 0;
};

TEST_F(Frame, TheCameraTakesTheTargetsAspectAndTheViewTheFirstEnabledClip) {
  cRefPtr<cAspectObserver> observer(new cAspectObserver);
  camera->attributeObserverAdd(observer);
  ASSERT_TRUE(app.render());
  // 800 / 600 as a float.
  EXPECT_EQ(camera->aspect(), 1.3333334f);
  EXPECT_EQ(observer->changes, 1);
  ASSERT_TRUE(app.render());
  EXPECT_EQ(observer->changes, 1) << "notified again without a change";
  camera->attributeObserverRemove(observer);

  // No clips: none, whatever the view had.
  cRefPtr<cClip> off(new cTestClip("Off")), on(new cTestClip("On")), later(new cTestClip("Later"));
  // Given to the view beforehand, so that the null below shows render() clearing the clip and not
  // merely leaving an empty one alone.
  view->clipSet(on);
  ASSERT_TRUE(app.render());
  EXPECT_EQ(view->clip(), nullptr);

  on->enable();
  later->enable();
  // The list's order decides: "Off" is passed over because it was not enabled, "On" is taken, and
  // "Later", though enabled as well, comes too late.
  app.clips() = {off, on, later};
  ASSERT_TRUE(app.render());
  EXPECT_EQ(view->clip(), on);
}

}  // namespace
}  // namespace Tarnwick::Test
