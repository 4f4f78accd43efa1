// The sound system: sample cache, listener and reverb state, and the
// once-a-frame update of the output device.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>

#include "util/sound/sound.h"
#include "util/system/log.h"

namespace Tarnwick::Util {

namespace {

double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Atomic, so instance() and instanceSet() can be called from different threads without a data race
// on the pointer. It does not own the system.
std::atomic<cSoundSystem*> installed{nullptr};

}  // namespace

cSoundSystem* cSoundSystem::instance() { return installed.load(); }

void cSoundSystem::instanceSet(cSoundSystem* system) { installed.store(system); }

// Members are initialised in declaration order, so clock_ has to be declared ahead of lastUpdate_,
// which calls it.
cSoundSystem::cSoundSystem(cSoundDevice* device)
    : device_(device),
      seedSource_([] { return uint32_t(std::time(nullptr)); }),
      clock_(steadySeconds),
      lastUpdate_(clock_()) {}

cSoundSystem::~cSoundSystem() {
  // A system that goes while installed is no longer found.
  cSoundSystem* self = this;
  // Clears the pointer only if it still names this system; another one installed in the meantime
  // stays.
  installed.compare_exchange_strong(self, nullptr);
  // Sounds may outlive the system: they lose their variants (and with them
  // the cached samples) and keep working as empty sounds.
  std::vector<cSound*> sounds;
  // The list is moved out first, so a soundRemove() call during the loop would work on the empty
  // member and not disturb the iteration.
  sounds.swap(sounds_);
  for (cSound* sound : sounds) sound->detachSystem();
  samples_.clear();
}

void cSoundSystem::clockSet(std::function<double()> clock) {
  clock_ = clock ? std::move(clock) : std::function<double()>(steadySeconds);
  // Restarts the time base. Two clocks need not share an origin, and the next update() would
  // otherwise report the gap between them as elapsed time.
  lastUpdate_ = clock_();
}

// Passes its argument through, so callers can record and return in one step. 0 is not recorded:
// the last codes stay until another warning or error replaces them.
tSoundCode cSoundSystem::record(tSoundCode code) {
  if (code) {
    lastCode_ = code;
    if (soundCodeIsError(code)) lastError_ = code;
    else lastWarning_ = code;
  }
  return code;
}

// Answers the latest nonzero code of this call's steps, or 0. When the system is not enabled, it
// answers the last recorded code instead and leaves out1 and out2 as they were.
tSoundCode cSoundSystem::update(int& out1, int& out2) {
  if (!enabled()) return lastCode_;
  out1 = out2 = 0;
  const double now = clock_();
  // A clock that steps back gives 0 and not a negative time: from 10.0 to 9.5 yields 0, from 10.0
  // to 10.25 yields 0.25.
  const float seconds = float(std::max(0.0, now - lastUpdate_));
  lastUpdate_ = now;

  tSoundCode result = kSoundOk;
  auto step = [&](tSoundCode code) {
    if (code) result = record(code);
    return code;
  };
  step(device_->poolPoll(eSoundVoicePool::positional));
  step(device_->poolPoll(eSoundVoicePool::stereo));
  step(device_->update(*this, seconds, out1, out2));
  // Reset only after the device's update, which receives this system and can still see the flag.
  listenerChanged_ = false;
  step(device_->poolPoll(eSoundVoicePool::positional));
  step(device_->poolPoll(eSoundVoicePool::stereo));
  if (reverbChanged_) {
    // Kept pending until the device takes the parameters.
    if (!soundCodeIsError(step(device_->reverbApply(reverb_)))) reverbChanged_ = false;
  }
  return result;
}

cRefPtr<cSound> cSoundSystem::soundCreate(const char* fileName) {
  if (!fileName || !*fileName) {
    logError("Sound: no file name\n");
    record(kSoundErrInvalidFile);
    return nullptr;
  }
  // Restarts the random sequence for each sound created; without a seed source the seed is 1.
  random_.seed(seedSource_ ? seedSource_() : 1u);
  cRefPtr<cSound> sound(new cSound(*this));
  const tSoundCode code = sound->variantAdd(fileName);
  if (soundCodeIsError(code)) {
    record(code);
    return nullptr;
  }
  return sound;
}

// Never answers null. A variant whose file cannot be used is skipped and its code recorded in both
// the sound and the system, so the result may hold fewer variants than the state, or none.
cRefPtr<cSound> cSoundSystem::soundRestore(const cSoundState& state) {
  cRefPtr<cSound> sound(new cSound(*this));
  for (const auto& saved : state.variants) {
    tSoundCode code = kSoundOk;
    auto variant = sound->variantMake(saved.info.fileName.c_str(), code);
    if (!variant) {
      record(sound->record(code));
      continue;
    }
    variant->settings = saved.settings;
    variant->stereoOverlay = saved.stereoOverlay;
    variant->frequencyRandom = saved.frequencyRandom;
    variant->volumeRandom = saved.volumeRandom;
    variant->startFrame = saved.startFrame;
    const tSampleInfo& loop = saved.info;
    // The file may have changed since the state was saved: a loop that no
    // longer fits it keeps the file's own.
    if (loop.loopStart >= 0 && loop.loopEnd >= loop.loopStart && loop.loopEnd <= variant->info.frames &&
        loop.loopType >= 0 && loop.loopType <= 2) {
      variant->info.loopStart = loop.loopStart;
      variant->info.loopEnd = loop.loopEnd;
      // The length is derived again and the saved one ignored: a loop of 200 to 800 in a file of
      // 1000 frames gives 600, while 200 to 1200 fails the test above.
      variant->info.loopLength = loop.loopEnd - loop.loopStart;
      variant->info.loopType = loop.loopType;
    } else {
      sound->record(kSoundWarnLoop);
    }
    sound->variants_.push_back(std::move(variant));
  }
  return sound;
}

void cSoundSystem::listenerPositionSet(float x, float y, float z) {
  const tSoundVector position{x * worldScale_, y * worldScale_, z * worldScale_};
  // Compared after scaling, so repeating the same position each frame does not mark the listener
  // as changed.
  if (position == listenerPosition_) return;
  listenerPosition_ = position;
  listenerChanged_ = true;
}

void cSoundSystem::listenerOrientationSet(float frontX, float frontY, float frontZ, float upX, float upY,
                                          float upZ) {
  listenerFront_ = {frontX, frontY, frontZ};
  listenerUp_ = {upX, upY, upZ};
  listenerChanged_ = true;
}

void cSoundSystem::reverbSet(float p0, float p1, float p2, float p3, float p4, float p5, float p6, float p7) {
  const float values[8] = {p0, p1, p2, p3, p4, p5, p6, p7};
  std::copy(values, values + 8, reverb_);
  reverbChanged_ = true;
}

void cSoundSystem::reverbMixSet(float mix) {
  // The same slot that reverbSet() fills from p6; the other seven values stay.
  reverb_[6] = mix;
  reverbChanged_ = true;
}

cSample* cSoundSystem::sampleFind(const std::string& fileName) const {
  auto it = samples_.find(fileName);
  return it == samples_.end() ? nullptr : it->second.get();
}

// Answers a pointer that the cache owns. A cached sample is returned with code 0, so warnings from
// its first load are not repeated.
cSample* cSoundSystem::sampleAcquire(const char* fileName, tSoundCode& code) {
  code = kSoundOk;
  if (!fileName || !*fileName) {
    code = kSoundErrInvalidFile;
    return nullptr;
  }
  if (cSample* cached = sampleFind(fileName)) return cached;
  tSampleInfo info;
  code = wavInfoRead(fileName, info);
  if (soundCodeIsError(code)) return nullptr;
  auto sample = std::make_unique<cSample>(*this, std::move(info));
  if (device_) {
    const tSoundCode loaded = device_->sampleLoad(*sample);
    if (soundCodeIsError(loaded)) {
      logError("Sound: %s: sample data not loaded (0x%04X)\n", fileName, unsigned(loaded));
      code = loaded;
      // The sample is destroyed here without entering the cache, so the next request reads the
      // file again.
      return nullptr;
    }
    // A warning from the device replaces one from reading the file.
    if (loaded) code = loaded;
  }
  cSample* raw = sample.get();
  samples_.emplace(raw->fileName(), std::move(sample));
  return raw;
}

void cSoundSystem::sampleRelease(cSample* sample) {
  auto it = samples_.find(sample->fileName());
  // The pointer is compared as well as the name, so another sample cached under that name is kept.
  // Erasing destroys the sample.
  if (it != samples_.end() && it->second.get() == sample) samples_.erase(it);
}

void cSoundSystem::soundRemove(cSound* sound) {
  sounds_.erase(std::remove(sounds_.begin(), sounds_.end(), sound), sounds_.end());
}

}  // namespace Tarnwick::Util
