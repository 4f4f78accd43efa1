// Sound emitters: positioned, directional sources that play a WAV sample
// through the process's sound system. An emitter keeps its settings, and
// its sample names, whether or not a sound system exists; its sound object
// lives only while one does, between the system's "Soundsystem.Load" and
// "Soundsystem.Unload" events, and its settings survive an unload in a
// saved state.
//
// Positions and directions go to the sound system with z negated (its axes
// are left-handed).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "util/event/member_action.h"

namespace Tarnwick::Util {
class cContext;
class cEvent;
class cSound;
struct cSoundState;
}  // namespace Tarnwick::Util

namespace Tarnwick::Scene {

class cNodeEmitter : public cNode {
  TW_COMPONENT(cNodeEmitter)

 public:
  enum : int {
    eAttrPlay, eAttrStop, eAttrVolume, eAttrFrequency, eAttrLoop, eAttrStereoOverlay, eAttrFrequencyRandomize,
    eAttrVolumeRandomize, eAttrInnerCone, eAttrOuterCone, eAttrOuterConeGain, eAttrPlaying,
  };

  // The Emitter render layer, which only the audio index collects.
  static constexpr uint32_t kLayerEmitter = 0x10000;
  // The distance every update hands the sound (the system's largest).
  static constexpr float kDistance = 8000.0f;

  // Joins the scene's emitters and listens for the sound system's load and
  // unload; with a sample name, keeps it and loads it.
  explicit cNodeEmitter(const char* name = nullptr, const char* file = nullptr);
  // Stops and destroys the sound and leaves the scene's emitters.
  ~cNodeEmitter() override;

  // The node part, the settings in attribute order and the sample names.
  // Loading keeps of each name its file name and extension, then loads the
  // samples as the load event does.
  Util::cStream& serialize(Util::cStream& stream) override;
  uint32_t layerMask() const override { return kLayerEmitter; }
  // The node's update; then, with a sound, the distance, and the position
  // and direction when the world transform changed.
  void worldTransformUpdate(Base::tTime previous) override;
  void render(cRenderContext*, bool) override {}
  void draw(cRenderContext*, tRenderItem*, unsigned, int) override {}

  // Finds the sample through the file manager (extension "WAV") and gives
  // it to the sound, or makes the sound; nothing without a sound system.
  void fileLoad(const char* file);
  // A new voice, unless the emitter is disabled, has no sound, or loops
  // and is playing already.
  void play();
  void stop();

  // The settings; setters store and, with a sound, pass the value on
  // (numbers cut to integers where the sound takes integers). None
  // notifies.
  float volume() const { return volume_; }
  void volumeSet(float value);
  float frequency() const { return frequency_; }
  void frequencySet(float value);
  // Loop and stereo overlay restart the sound; setting the current value
  // changes nothing.
  bool loop() const { return loop_; }
  void loopSet(bool loop);
  bool stereoOverlay() const { return stereoOverlay_; }
  void stereoOverlaySet(bool stereo);
  float frequencyRandomize() const { return frequencyRandomize_; }
  void frequencyRandomizeSet(float value);
  float volumeRandomize() const { return volumeRandomize_; }
  void volumeRandomizeSet(float value);
  // Degrees.
  float innerCone() const { return innerCone_; }
  void innerConeSet(float degrees);
  float outerCone() const { return outerCone_; }
  void outerConeSet(float degrees);
  float outerConeGain() const { return outerConeGain_; }
  void outerConeGainSet(float gain);
  bool playing() const { return playing_; }
  void playingSet(bool playing) { playing_ = playing; }

  const std::vector<std::string>& files() const { return files_; }
  Util::cSound* sound() const;
  const Util::cSoundState* soundState() const { return soundState_.get(); }

  // The handlers of the two events.
  void soundSystemLoaded();
  void soundSystemUnloaded();

  static Util::tAttributeTable attributeTable();

 private:
  void coneApply();
  void placeApply();

  float volume_ = 0.0f;
  float frequency_ = 0.0f;
  bool loop_ = false;
  bool stereoOverlay_ = false;
  float frequencyRandomize_ = 0.0f;
  float volumeRandomize_ = 0.0f;
  float innerCone_ = 0.0f;
  float outerCone_ = 0.0f;
  float outerConeGain_ = 0.0f;
  bool playing_ = false;

  cRefPtr<Util::cSound> sound_;
  std::unique_ptr<Util::cSoundState> soundState_;
  std::vector<std::string> files_;
  std::unique_ptr<Util::cActionMemberVoid<cNodeEmitter>> loadAction_;
  std::unique_ptr<Util::cActionMemberVoid<cNodeEmitter>> unloadAction_;
};

// The console commands "actionsoundplay" and "actionsoundstop": argument 0
// is the emitter.
void emitterPlayCommand(cRefPtr<Util::cContext>& context, Util::cEvent* from);
void emitterStopCommand(cRefPtr<Util::cContext>& context, Util::cEvent* from);

}  // namespace Tarnwick::Scene
