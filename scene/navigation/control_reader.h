// Control readers: the keyboard and mouse turned into the navigation input
// that the controller consumes each frame.
//
// A reader answers a movement vector (x strafe, y up and down, z forward and
// back, forward being -z), a turn vector (y: +1 turns left), mouse-look
// accumulators (x pitch, y yaw), a speed mode, and the moves of a small
// queue of step commands from the numeric keypad.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/core/key_bindings.h"
#include "util/math/vector.h"

namespace Tarnwick::Scene {

class cControlReader {
 public:
  using tVector = Base::cVector3<float>;

  virtual ~cControlReader() = default;
  // This frame's movement keys, each component -1, 0 or +1.
  virtual tVector translationInput() const = 0;
  // This frame's turn keys.
  virtual tVector rotationInput() const = 0;
  // 0 slow, 1 normal, 2 fast.
  virtual int speedMode() const = 0;
  // The mouse look not yet applied; the controller writes back what is left.
  virtual tVector lookInput() const = 0;
  virtual void lookInputSet(const tVector& look) = 0;
  // The movement of the current step command this frame.
  virtual tVector stepMove() const = 0;
  // y: the step heading, one unit per 45 degrees.
  virtual tVector stepRotation() const = 0;
  // Advances the step queue; the controller calls it each update.
  virtual void stepUpdate() = 0;
  // A key or button state pushed by the engine window.
  virtual void keySet(int slot, bool down) = 0;
  // The state of a key slot as the last poll read it.
  virtual bool key(int slot) const = 0;
  virtual bool stepModeEnabled() const = 0;
  // The per-frame poll, with the update clock's elapsed seconds.
  virtual void update(float elapsedSeconds) = 0;
  virtual bool isEnabled() const = 0;
  // Mouse look is held.
  virtual bool isLooking() const = 0;
  virtual void enable(bool on) = 0;
};

// The reader over the keyboard and mouse state of the platform, polled once
// a frame through 25 key slots:
//   0 primary button, 1 middle button, 2 secondary button (mouse look),
//   3/4 turn left/right, 5/6 forward/back, 7/8 up/down, 9/10 strafe
//   left/right, 11 fast, 12 slow (beats fast), 13 toggles the view's frame
//   statistics, 14-21 keypad steps (8 7 9 6 2 1 3 4), 22/23 heading -/+45
//   degrees, 24 toggles step mode.
// Key pushes from the window (keySet) are ignored: the reader polls.
class cControlReaderKeyMouse final : public cControlReader {
 public:
  static constexpr int kSlotCount = 25;
  // Waiting step commands beyond which the keypad queues no more.
  static constexpr size_t kStepQueueMax = 8;
  // Seconds between two queued step commands, and how long each moves.
  static constexpr double kStepInterval = 0.15;

  // Slot i polls the key of the pair whose slot is i; slots without one
  // stay up.
  cControlReaderKeyMouse(const tKeyBinding* bindings, int count);
  ~cControlReaderKeyMouse() override;

  tVector translationInput() const override { return translation_; }
  tVector rotationInput() const override { return rotation_; }
  int speedMode() const override { return speedMode_; }
  tVector lookInput() const override { return look_; }
  void lookInputSet(const tVector& look) override { look_ = look; }
  tVector stepMove() const override { return stepMove_; }
  tVector stepRotation() const override { return stepRotation_; }
  void stepUpdate() override;
  void keySet(int, bool) override {}
  bool key(int slot) const override { return slot >= 0 && slot < kSlotCount && keyDown_[slot]; }
  bool stepModeEnabled() const override { return stepMode_; }
  void update(float elapsedSeconds) override;
  bool isEnabled() const override { return enabled_; }
  bool isLooking() const override { return looking_; }
  // Off releases every key (and ends a mouse look); on reads all keys.
  void enable(bool on) override;

  // The step commands waiting, oldest first.
  const std::vector<int>& stepQueue() const { return stepQueue_; }

 private:
  void keysRead();
  void lookBegin();
  void lookEnd();
  void stepEnqueue(double now);

  bool enabled_ = false;
  bool keyDown_[kSlotCount] = {};
  int32_t keyCode_[kSlotCount] = {};
  tVector translation_{0, 0, 0};
  tVector rotation_{0, 0, 0};
  tVector look_{0, 0, 0};
  tVector stepMove_{0, 0, 0};
  tVector stepDirection_{0, 0, 0};
  tVector stepRotation_{0, 0, 0};
  int speedMode_ = 1;
  bool driveMode_ = false;
  bool looking_ = false;
  int32_t dx_ = 0;
  int32_t dy_ = 0;
  std::vector<int> stepQueue_;
  bool stepMode_ = false;
  // Seconds of the frame clock.
  double lastEnqueue_;
  double lastDequeue_;
  double lastStepUpdate_ = 0;
};

}  // namespace Tarnwick::Scene
