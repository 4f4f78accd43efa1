/*
 * Polls the keyboard and mouse into movement, turn and look values, and runs a small queue of
 * keypad step commands. An enabled reader's update reads the key slots, starts or ends the mouse
 * look, may queue one step command, and rebuilds the movement and turn vectors. The queue is
 * drained separately by stepUpdate, which turns the oldest command into a timed move, a heading
 * change or a switch of step mode. The saved cursor position and the tick counts are shared by all
 * readers, while keys, queue and look belong to each one.
 */
#include "scene/navigation/control_reader.h"

#include <algorithm>

#include "platform/system/clock.h"
#include "platform/window/key_mouse.h"
#include "scene/core/application_services.h"
#include "util/system/stopwatch.h"

namespace Tarnwick::Scene {

namespace {

// Shared by every reader: the cursor position a mouse look returns to, and
// the tick counts of the last frame-statistics toggle and of the last reset
// of the mouse deltas.
struct tShared {
  int32_t cursorX = 0;
  int32_t cursorY = 0;
  // False until the first enabled update stamps toggleTick, so a key already held then has to wait
  // out the repeat time too.
  bool toggleStarted = false;
  uint32_t toggleTick = 0;
  uint32_t deltaResetTick = 0;
} shared;

constexpr uint32_t kToggleRepeatMs = 200;
constexpr uint32_t kDeltaResetMs = 10;

// The system's millisecond tick count.
uint32_t tickCount() { return uint32_t(Platform::clockNanoseconds() / 1000000u); }

// Seconds of the frame clock, from its whole milliseconds: a float of the
// seconds since start-up would lose the step timing after a few days.
double frameSeconds() { return uint32_t(Util::frameClock().nowMs()) * 0.001; }

// The order is the slot numbering that the bindings use, so a new slot must keep the existing
// numbers.
enum eSlot : int {
  kPrimary, kMiddle, kLook, kTurnLeft, kTurnRight, kForward, kBack, kUp, kDown, kStrafeLeft, kStrafeRight,
  kFast, kSlow, kFrameStats, kPad8, kPad7, kPad9, kPad6, kPad2, kPad1, kPad3, kPad4, kPadMultiply, kPadDivide,
  kPad5,
};
static_assert(kPad5 + 1 == cControlReaderKeyMouse::kSlotCount);

}  // namespace

cControlReaderKeyMouse::cControlReaderKeyMouse(const tKeyBinding* bindings, int count)
    : lastEnqueue_(frameSeconds()), lastDequeue_(lastEnqueue_) {
  // A pair with a slot out of range is skipped, and of two pairs for one slot the later wins.
  for (int i = 0; i < count; ++i)
    if (bindings[i].slot >= 0 && bindings[i].slot < kSlotCount) keyCode_[bindings[i].slot] = bindings[i].virtualKey;
}

cControlReaderKeyMouse::~cControlReaderKeyMouse() {
  if (looking_) lookEnd();
}

void cControlReaderKeyMouse::keysRead() { Platform::keyMouseState().keysRead(keyCode_, keyDown_); }

void cControlReaderKeyMouse::enable(bool on) {
  enabled_ = on;
  if (on) {
    keysRead();
    return;
  }
  // No poll runs while the reader is off, so a key held now would otherwise stay down.
  std::ranges::fill(keyDown_, false);
  // The cursor must not stay hidden and caught while nothing polls.
  if (looking_) lookEnd();
}

void cControlReaderKeyMouse::lookBegin() {
  Platform::cKeyMouseState& state = Platform::keyMouseState();
  state.cursorPosition(shared.cursorX, shared.cursorY);
  state.cursorShow(false);
  state.cursorPositionSet(shared.cursorX, shared.cursorY);
  looking_ = true;
  if (cApplicationServices::instance().navigationAutoHorizon()) look_ = tVector(0, 0, 0);
  // Movement left from an earlier look must not count towards this one.
  dx_ = dy_ = 0;
}

void cControlReaderKeyMouse::lookEnd() {
  looking_ = false;
  Platform::cKeyMouseState& state = Platform::keyMouseState();
  state.cursorPositionSet(shared.cursorX, shared.cursorY);
  state.cursorShow(true);
}

void cControlReaderKeyMouse::update(float) {
  // Cleared before the enabled check, so a reader that is off reports no movement or turn after
  // its next update.
  translation_ = tVector(0, 0, 0);
  rotation_ = tVector(0, 0, 0);
  if (!enabled_) return;
  keysRead();
  const uint32_t tick = tickCount();
  if (!shared.toggleStarted) {
    shared.toggleStarted = true;
    shared.toggleTick = tick;
  }

  if (keyDown_[kLook] && !looking_)
    lookBegin();
  else if (!keyDown_[kLook] && looking_)
    lookEnd();

  speedMode_ = keyDown_[kFast] ? 2 : 1;
  if (keyDown_[kSlow]) speedMode_ = 0;

  stepEnqueue(frameSeconds());

  // Opposite keys held together cancel: 1 - 1 = 0.
  auto axis = [&](int minus, int plus) { return float(keyDown_[plus]) - float(keyDown_[minus]); };
  translation_.x += axis(kStrafeLeft, kStrafeRight);
  translation_.z += axis(kForward, kBack);
  translation_.y += axis(kDown, kUp);
  rotation_.y += axis(kTurnRight, kTurnLeft);

  // The unsigned difference stays right when the tick count wraps. A held key toggles again each
  // time more than 200 ms have passed.
  if (keyDown_[kFrameStats] && tick - shared.toggleTick > kToggleRepeatMs) {
    cApplicationServices::instance().frameStatsToggle();
    shared.toggleTick = tick;
  }

  if (driveMode_) {
    rotation_.y -= float(dx_) * 0.6f;
    translation_.z += float(dy_) * 0.01f;
    translation_.z = std::clamp(translation_.z, -2.0f, 1.0f);
    rotation_.y = std::clamp(rotation_.y, -1.5f, 1.5f);
    dx_ = 0;
  }

  if (looking_) {
    Platform::cKeyMouseState& state = Platform::keyMouseState();
    int32_t x = shared.cursorX, y = shared.cursorY;
    state.cursorPosition(x, y);
    dx_ += x - shared.cursorX;
    dy_ += y - shared.cursorY;
    // Put back after each reading, so the next offset is again measured from the saved point and
    // the screen edge does not stop the look.
    state.cursorPositionSet(shared.cursorX, shared.cursorY);
    look_.x -= float(dy_) * 0.004f;
    // Moving right lowers the yaw: 100 pixels give -0.2. The sum stays in look_ until lookInputSet
    // replaces it.
    look_.y -= float(dx_) * 0.002f;
    if (tick - shared.deltaResetTick > kDeltaResetMs) {
      dx_ = dy_ = 0;
      shared.deltaResetTick = tick;
    }
  }
}

void cControlReaderKeyMouse::stepEnqueue(double now) {
  if (stepQueue_.size() >= kStepQueueMax || now - lastEnqueue_ < kStepInterval) return;
  int command = -1;
  // Taken outside step mode as well, since this command is what switches the mode on.
  if (keyDown_[kPad5]) {
    command = kPad5;
  } else if (stepMode_) {
    // The diagonals come from the forward or back key held with a side key.
    if (keyDown_[kPadMultiply])
      command = kPadMultiply;
    else if (keyDown_[kPadDivide])
      command = kPadDivide;
    else if (keyDown_[kPad8])
      command = keyDown_[kPad4] ? kPad7 : keyDown_[kPad6] ? kPad9 : kPad8;
    else if (keyDown_[kPad2])
      command = keyDown_[kPad4] ? kPad1 : keyDown_[kPad6] ? kPad3 : kPad2;
    else
      for (int slot : {kPad4, kPad6, kPad3, kPad1, kPad9, kPad7})
        if (keyDown_[slot]) {
          // The first held key in the list's order wins.
          command = slot;
          break;
        }
  }
  if (command < 0) return;
  stepQueue_.push_back(command);
  lastEnqueue_ = now;
}

void cControlReaderKeyMouse::stepUpdate() {
  const double now = frameSeconds();
  // The current command still runs: with direction z = -1 and 0.05 s since the last call, the move
  // is z = -0.05.
  if (now - lastDequeue_ < kStepInterval) {
    stepMove_ = stepDirection_ * float(now - lastStepUpdate_);
    lastStepUpdate_ = now;
    return;
  }
  lastStepUpdate_ = now;
  stepMove_ = tVector(0, 0, 0);
  stepDirection_ = tVector(0, 0, 0);
  if (stepQueue_.empty()) return;
  const int command = stepQueue_.front();
  stepQueue_.erase(stepQueue_.begin());
  switch (command) {
    case kPad8: stepDirection_ = tVector(0, 0, -1); break;
    case kPad7: stepDirection_ = tVector(-1, 0, -1); break;
    case kPad9: stepDirection_ = tVector(1, 0, -1); break;
    case kPad6: stepDirection_ = tVector(1, 0, 0); break;
    case kPad2: stepDirection_ = tVector(0, 0, 1); break;
    case kPad1: stepDirection_ = tVector(-1, 0, 1); break;
    case kPad3: stepDirection_ = tVector(1, 0, 1); break;
    case kPad4: stepDirection_ = tVector(-1, 0, 0); break;
    // The heading adds up over commands and is not cleared here; the direction stays zero, so a
    // turn moves nothing.
    case kPadMultiply: stepRotation_.y -= 1; break;
    case kPadDivide: stepRotation_.y += 1; break;
    case kPad5: stepMode_ = !stepMode_; break;
    default: break;
  }
  // Stamped only when a command was taken, so after an idle spell the next one starts without
  // waiting.
  lastDequeue_ = now;
}

}  // namespace Tarnwick::Scene
