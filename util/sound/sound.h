// The sound system's bookkeeping: a cache of WAV samples by file name,
// sounds made of sample variants with their settings and limits, voices
// played by an output device, listener and reverb state, and saved sounds.
//
// Mixing and output belong to an output device (cSoundDevice) that the
// application may give the system; without one every play reports that no
// voice is free and the settings are still kept and checked.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "util/base/refcount.h"
#include "util/sound/sound_codes.h"
#include "util/sound/sound_random.h"
#include "util/sound/wav_reader.h"

namespace Tarnwick::Util {

class cSample;
class cSound;
class cSoundSystem;
class cSoundVariant;

struct tSoundVector {
  float x = 0, y = 0, z = 0;
  bool operator==(const tSoundVector&) const = default;
};

// The limits of the settings.
constexpr int kSoundFrequencyMin = 100;
constexpr int kSoundFrequencyMax = 96000;
constexpr int kSoundConeMax = 360;
constexpr float kSoundDistanceMin = 50;
constexpr float kSoundDistanceMax = 8000;

// Everything a variant hands to a voice when it plays.
struct tSoundSettings {
  tSoundVector position;
  tSoundVector direction{0, 0, 1};
  uint16_t coneInner = 360;
  uint16_t coneOuter = 360;
  float coneOuterGain = 1;
  uint16_t volume = 0xFFFF;
  int frequency = 0;  // Hz; a new variant takes its sample's rate
  float distance = 8000;
  bool operator==(const tSoundSettings&) const = default;
};

// One playing instance of a variant, made by the output device. The device
// reads the settings and the changed flags, and calls detach() when it frees
// the voice.
class cSoundVoice : public cRefCount {
 public:
  enum : uint32_t {
    changedVolume = 1u << 0,
    changedFrequency = 1u << 1,
    changedPosition = 1u << 2,
    changedDirection = 1u << 3,
    changedCone = 1u << 4,
    changedDistance = 1u << 5,
    changedAll = 0x3Fu,
  };

  tSoundSettings settings;
  uint32_t changed = 0;
  bool stopped = false;

  // The variant that played it; null once detached.
  cSoundVariant* variant() const { return variant_; }
  void detach();

 private:
  friend class cSoundVariant;
  cSoundVariant* variant_ = nullptr;
};

enum class eSoundVoicePool { positional, stereo };

// What the system needs of an output device. Codes follow sound_codes.h.
class cSoundDevice {
 public:
  virtual ~cSoundDevice() = default;
  // Once a frame, with the seconds since the previous update. The device may
  // read the listener state of `system`; the two outputs start at 0.
  virtual tSoundCode update(const cSoundSystem& system, float seconds, int& out1, int& out2) = 0;
  virtual tSoundCode poolPoll(eSoundVoicePool pool) = 0;
  // A voice of the pool for the variant, or null when none is free.
  virtual cRefPtr<cSoundVoice> voiceCreate(eSoundVoicePool pool, cSoundVariant& variant) = 0;
  virtual tSoundCode voiceRestart(cSoundVoice& voice, int frame) = 0;
  virtual tSoundCode reverbApply(const float (&parameters)[8]) = 0;
  // Fills the sample's data block.
  virtual tSoundCode sampleLoad(cSample& sample) = 0;
};

// One cached WAV file, shared by every variant made from the same name.
// It leaves the cache when its last variant goes.
class cSample {
 public:
  cSample(cSoundSystem& system, tSampleInfo info) : info_(std::move(info)), system_(&system) {}
  cSample(const cSample&) = delete;
  cSample& operator=(const cSample&) = delete;

  const tSampleInfo& info() const { return info_; }
  const std::string& fileName() const { return info_.fileName; }
  // Filled by the output device.
  std::vector<uint8_t>& data() { return data_; }
  size_t variantCount() const { return variants_.size(); }

 private:
  friend class cSoundVariant;
  tSampleInfo info_;
  std::vector<uint8_t> data_;
  std::vector<cSoundVariant*> variants_;
  cSoundSystem* system_;
};

// One sample a sound can play, with its own settings.
class cSoundVariant {
 public:
  cSoundVariant(cSound& sound, cSample& sample);
  ~cSoundVariant();
  cSoundVariant(const cSoundVariant&) = delete;
  cSoundVariant& operator=(const cSoundVariant&) = delete;

  tSoundSettings settings;
  tSampleInfo info;             // the sample's description; the loop is adjustable
  bool stereoOverlay = false;   // play as plain stereo instead of positional
  uint16_t frequencyRandom = 0; // randomisation ranges, stored doubled
  uint16_t volumeRandom = 0;
  int startFrame = 0;

  cSound& sound() const { return *sound_; }
  cSample& sample() const { return *sample_; }
  const std::vector<cRefPtr<cSoundVoice>>& voices() const { return voices_; }

 private:
  friend class cSound;
  friend class cSoundVoice;
  void voiceAdd(const cRefPtr<cSoundVoice>& voice);
  void voiceRemove(cSoundVoice* voice);

  cSound* sound_;
  cSample* sample_;
  std::vector<cRefPtr<cSoundVoice>> voices_;
};

// A saved sound from which cSoundSystem::soundRestore builds it again.
struct cSoundState {
  struct tVoice {
    tSoundSettings settings;
    bool stopped = false;
  };
  struct tVariant {
    tSoundSettings settings;
    tSampleInfo info;
    bool stereoOverlay = false;
    uint16_t frequencyRandom = 0;
    uint16_t volumeRandom = 0;
    int startFrame = 0;
    std::vector<tVoice> voices;
  };
  std::vector<tVariant> variants;
};

using tSoundVoiceList = std::vector<cRefPtr<cSoundVoice>>;

class cSound : public cRefCount {
 public:
  ~cSound() override;

  // Setters apply to every variant and every voice of it. Each answers 0
  // or the last warning of the limits it applied.
  tSoundCode volumeSet(uint16_t volume);
  tSoundCode frequencySet(int hertz);
  tSoundCode positionSet(float x, float y, float z);
  tSoundCode directionSet(float x, float y, float z);
  tSoundCode coneSet(int inner, int outer, float outerGain);
  tSoundCode distanceSet(float distance);
  // In frames; an end of -1 means the end of the sample.
  tSoundCode loopSet(int start, int end);
  tSoundCode frequencyRandomizeSet(int range);
  tSoundCode volumeRandomizeSet(int range);
  tSoundCode stereoOverlaySet(bool stereo);
  // Replaces the variants by one for another file, keeping the first
  // variant's settings. On failure the sound is left as it was.
  tSoundCode fileSet(const char* fileName);
  // Adds a variant for a file, through the system's sample cache.
  tSoundCode variantAdd(const char* fileName);

  // Plays one variant (a random one when there are several) on a new voice,
  // also appended to `voices` when given.
  tSoundCode play(tSoundVoiceList* voices = nullptr);
  // Stops the first voice of every variant.
  void stop();
  int playingCount() const;
  std::unique_ptr<cSoundState> stateSave() const;

  size_t variantCount() const { return variants_.size(); }
  cSoundVariant& variant(size_t index) const { return *variants_[index]; }
  cSoundSystem* system() const { return system_; }
  tSoundCode code() const { return code_; }
  tSoundCode lastWarning() const { return lastWarning_; }
  tSoundCode lastError() const { return lastError_; }

 private:
  friend class cSoundSystem;
  explicit cSound(cSoundSystem& system);
  tSoundCode record(tSoundCode code);
  // Runs `apply` on every variant; it answers a limit warning or 0, and the
  // changed flag is set on every voice.
  template <class F>
  tSoundCode forEachVariant(uint32_t changed, F apply);
  std::unique_ptr<cSoundVariant> variantMake(const char* fileName, tSoundCode& code);
  void detachSystem();

  std::vector<std::unique_ptr<cSoundVariant>> variants_;
  cSoundSystem* system_;
  tSoundCode code_ = kSoundOk;
  tSoundCode lastWarning_ = kSoundOk;
  tSoundCode lastError_ = kSoundOk;
};

class cSoundSystem {
 public:
  // The device is not owned and may be null (no output).
  explicit cSoundSystem(cSoundDevice* device = nullptr);
  virtual ~cSoundSystem();
  cSoundSystem(const cSoundSystem&) = delete;
  cSoundSystem& operator=(const cSoundSystem&) = delete;

  // The process's sound system, or null. None is made by the engine: the
  // owner of one installs it here (and null again before it goes), and
  // without one every sound operation of the scene is skipped.
  static cSoundSystem* instance();
  static void instanceSet(cSoundSystem* system);

  void deviceSet(cSoundDevice* device) { device_ = device; }
  cSoundDevice* device() const { return device_; }
  // Audio counts as enabled while a device is set and this flag is on.
  void enabledSet(bool enabled) { enabled_ = enabled; }
  bool enabled() const { return enabled_ && device_; }

  float worldScale() const { return worldScale_; }
  void worldScaleSet(float scale) { worldScale_ = scale; }

  // Once a frame; answers the last code of the update, or at once the last
  // code recorded when audio is disabled.
  tSoundCode update(int& out1, int& out2);

  cRefPtr<cSound> soundCreate(const char* fileName);
  cRefPtr<cSound> soundRestore(const cSoundState& state);

  // The listener and reverb calls are virtual so that a stand-in can watch
  // what the scene asks of the system.
  virtual void listenerPositionSet(float x, float y, float z);
  virtual void listenerOrientationSet(float frontX, float frontY, float frontZ, float upX, float upY, float upZ);
  // Pre-delay, decay time, stereo width, high-frequency damping, (0.5),
  // early-reflection level, mix, reverb level.
  virtual void reverbSet(float p0, float p1, float p2, float p3, float p4, float p5, float p6, float p7);
  // The seventh parameter alone: 1 inside a reverb zone, 0 outside.
  virtual void reverbMixSet(float mix);

  const tSoundVector& listenerPosition() const { return listenerPosition_; }
  const tSoundVector& listenerFront() const { return listenerFront_; }
  const tSoundVector& listenerUp() const { return listenerUp_; }
  bool listenerChanged() const { return listenerChanged_; }
  const float (&reverb() const)[8] { return reverb_; }
  bool reverbChanged() const { return reverbChanged_; }

  tSoundCode lastWarning() const { return lastWarning_; }
  tSoundCode lastError() const { return lastError_; }
  tSoundCode lastCode() const { return lastCode_; }

  // The cached sample of a file name (exact, case-sensitive), or null.
  cSample* sampleFind(const std::string& fileName) const;
  size_t sampleCount() const { return samples_.size(); }
  size_t soundCount() const { return sounds_.size(); }

  cSoundRandom& random() { return random_; }
  // Where a new sound takes the generator's seed from (the current time by
  // default); tests give a fixed one.
  void seedSourceSet(std::function<uint32_t()> source) { seedSource_ = std::move(source); }
  // The clock of the update, in seconds (a monotonic clock by default).
  void clockSet(std::function<double()> clock);

 private:
  friend class cSound;
  friend class cSoundVariant;
  tSoundCode record(tSoundCode code);
  cSample* sampleAcquire(const char* fileName, tSoundCode& code);
  void sampleRelease(cSample* sample);
  void soundRemove(cSound* sound);

  cSoundDevice* device_;
  bool enabled_ = true;
  float worldScale_ = 1;
  tSoundVector listenerPosition_;
  tSoundVector listenerFront_{0, 0, 1};
  tSoundVector listenerUp_{0, 1, 0};
  bool listenerChanged_ = false;
  float reverb_[8] = {};
  bool reverbChanged_ = false;
  tSoundCode lastWarning_ = kSoundOk;
  tSoundCode lastError_ = kSoundOk;
  tSoundCode lastCode_ = kSoundOk;
  std::vector<cSound*> sounds_;
  std::map<std::string, std::unique_ptr<cSample>> samples_;
  cSoundRandom random_;
  std::function<uint32_t()> seedSource_;
  std::function<double()> clock_;
  double lastUpdate_ = 0;
};

}  // namespace Tarnwick::Util
