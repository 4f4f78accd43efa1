// Sounds, their variants and voices.
#include "util/sound/sound.h"

#include <algorithm>
#include <cmath>

namespace Tarnwick::Util {

namespace {

// Copies into a voice only the settings that changed, so that a voice keeps
// the frequency and volume it was randomised to when, say, it moves.
void settingsPush(cSoundVoice& voice, const tSoundSettings& s, uint32_t changed) {
  if (changed & cSoundVoice::changedVolume) voice.settings.volume = s.volume;
  if (changed & cSoundVoice::changedFrequency) voice.settings.frequency = s.frequency;
  if (changed & cSoundVoice::changedPosition) voice.settings.position = s.position;
  if (changed & cSoundVoice::changedDirection) voice.settings.direction = s.direction;
  if (changed & cSoundVoice::changedCone) {
    voice.settings.coneInner = s.coneInner;
    voice.settings.coneOuter = s.coneOuter;
    voice.settings.coneOuterGain = s.coneOuterGain;
  }
  if (changed & cSoundVoice::changedDistance) voice.settings.distance = s.distance;
  // Flags are added, not assigned, so one that the device has not yet handled survives the next
  // setter. Volume (1) followed by position (4) leaves 5.
  voice.changed |= changed;
}

template <class T>
T clampWarn(T value, T low, T high, tSoundCode warning, tSoundCode& code) {
  // The comma stores the warning and then yields the limit. A value in range leaves code alone, so
  // several calls can share one code and the last that clamps wins.
  if (value < low) return code = warning, low;
  if (value > high) return code = warning, high;
  return value;
}

// A randomisation range stored doubled, kept within 16 bits.
uint16_t rangeDoubled(int range) { return uint16_t(std::min<int64_t>(int64_t(range) * 2, 0xFFFF)); }

// The offset of one randomisation range (stored doubled) for one play; 1
// means no change. 64-bit, as the product overflows 32 bits for wide ranges.
int64_t randomOffset(uint16_t range, cSoundRandom& random) {
  const int64_t r = range;
  // For a doubled range of 200, a draw of 0 gives 0 - 100 + 1 = -99, 16384 gives 100 - 100 + 1 =
  // 1, and 32767 gives 199 - 100 + 1 = 100. A range of 0 gives 1 for any draw, which is why 1
  // stands for no change.
  return r * (2 * int64_t(random.next()) + 1) / 65536 - r / 2 + 1;
}

}  // namespace

// ---- voices and variants ---------------------------------------------------

void cSoundVoice::detach() {
  // A second call does nothing, because voiceRemove clears variant_. The first may drop the last
  // reference, so a caller that goes on using the voice must hold its own.
  if (variant_) variant_->voiceRemove(this);
}

// Registers itself with the sample, whose list of variants decides how long it stays cached. The
// info is a copy, so loopSet on this variant leaves the sample and its other variants alone.
cSoundVariant::cSoundVariant(cSound& sound, cSample& sample)
    : info(sample.info()), sound_(&sound), sample_(&sample) {
  settings.frequency = info.sampleRate;
  sample.variants_.push_back(this);
}

cSoundVariant::~cSoundVariant() {
  // The device may still hold voices: they end as stopped and orphaned.
  for (auto& voice : voices_) {
    voice->variant_ = nullptr;
    voice->stopped = true;
  }
  voices_.clear();
  auto& list = sample_->variants_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // The last variant to go gives the sample back, so sample_ must not be touched after this.
  if (list.empty()) sample_->system_->sampleRelease(sample_);
}

// Sets the back pointer and the owning reference together; voiceRemove undoes both.
void cSoundVariant::voiceAdd(const cRefPtr<cSoundVoice>& voice) {
  voice->variant_ = this;
  voices_.push_back(voice);
}

void cSoundVariant::voiceRemove(cSoundVoice* voice) {
  voice->variant_ = nullptr;
  // Erasing may drop the last reference: nothing touches the voice after.
  auto it = std::find(voices_.begin(), voices_.end(), voice);
  if (it != voices_.end()) voices_.erase(it);
}

// ---- sounds ----------------------------------------------------------------

cSound::cSound(cSoundSystem& system) : system_(&system) { system.sounds_.push_back(this); }

cSound::~cSound() {
  // Variants go first, while system_ is still valid, because their destructors may hand samples
  // back to it.
  variants_.clear();
  if (system_) system_->soundRemove(this);
}

// Must run while the system still exists, since dropping the variants can release samples into it.
// Afterwards the sound is an empty shell: play does nothing and adding a file fails with
// kSoundErrOpen.
void cSound::detachSystem() {
  variants_.clear();
  system_ = nullptr;
}

// A success overwrites code_ but not lastError_ or lastWarning_, which hold until the next code of
// their own kind.
tSoundCode cSound::record(tSoundCode code) {
  code_ = code;
  if (soundCodeIsError(code)) lastError_ = code;
  else if (code) lastWarning_ = code;
  return code;
}

// The variant is changed before its voices, since they copy from its settings. A later kSoundOk
// does not erase an earlier warning. Without variants, apply does not run and the answer is
// kSoundOk.
template <class F>
tSoundCode cSound::forEachVariant(uint32_t changed, F apply) {
  tSoundCode result = kSoundOk;
  for (auto& variant : variants_) {
    if (tSoundCode code = apply(*variant)) result = code;
    for (auto& voice : variant->voices_) settingsPush(*voice, variant->settings, changed);
  }
  return record(result);
}

tSoundCode cSound::volumeSet(uint16_t volume) {
  return forEachVariant(cSoundVoice::changedVolume, [&](cSoundVariant& v) {
    v.settings.volume = volume;
    return kSoundOk;
  });
}

// The pushed value also replaces the randomised frequency of voices that already exist.
tSoundCode cSound::frequencySet(int hertz) {
  tSoundCode code = kSoundOk;
  const int value = clampWarn(hertz, kSoundFrequencyMin, kSoundFrequencyMax, kSoundWarnFrequency, code);
  return forEachVariant(cSoundVoice::changedFrequency, [&](cSoundVariant& v) {
    v.settings.frequency = value;
    return code;
  });
}

tSoundCode cSound::positionSet(float x, float y, float z) {
  // Scaling happens once, on the way in: with a scale of 0.5, an x of 10 is stored as 5. A later
  // worldScaleSet does not move stored positions.
  const float scale = system_ ? system_->worldScale() : 1.0f;
  return forEachVariant(cSoundVoice::changedPosition, [&](cSoundVariant& v) {
    v.settings.position = {x * scale, y * scale, z * scale};
    return kSoundOk;
  });
}

tSoundCode cSound::directionSet(float x, float y, float z) {
  tSoundCode code = kSoundOk;
  tSoundVector d{x, y, z};
  // Dividing an infinite component by an infinite length would give NaN, so such input falls back
  // to the default direction.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
    d = tSoundVector{0, 0, 1};
    code = kSoundWarnDirection;
  } else if (std::fabs(x) > 1 || std::fabs(y) > 1 || std::fabs(z) > 1) {
    // Only a component beyond 1 leads here: (0, 3, 4) becomes (0, 0.6, 0.8), while (0, 0, 0.5) is
    // stored as given. The squares of large floats would overflow to infinity without double.
    const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    d = {float(x / length), float(y / length), float(z / length)};
    code = kSoundWarnDirection;
  }
  return forEachVariant(cSoundVoice::changedDirection, [&](cSoundVariant& v) {
    v.settings.direction = d;
    return code;
  });
}

tSoundCode cSound::coneSet(int inner, int outer, float outerGain) {
  tSoundCode code = kSoundOk;
  // The outer angle is settled first because it limits the inner one: inner 300 with outer 200
  // stores 200 for both and answers kSoundWarnConeInner.
  const int outerValue = clampWarn(outer, 0, kSoundConeMax, kSoundWarnConeOuter, code);
  const int innerValue = clampWarn(inner, 0, outerValue, kSoundWarnConeInner, code);
  float gain = outerGain;
  if (!(gain >= 0.0f)) gain = 0, code = kSoundWarnConeGain;  // also NaN
  else if (gain > 1.0f) gain = 1, code = kSoundWarnConeGain;
  return forEachVariant(cSoundVoice::changedCone, [&](cSoundVariant& v) {
    v.settings.coneInner = uint16_t(innerValue);
    v.settings.coneOuter = uint16_t(outerValue);
    v.settings.coneOuterGain = gain;
    return code;
  });
}

tSoundCode cSound::distanceSet(float distance) {
  tSoundCode code = kSoundOk;
  float value = distance;
  // NaN fails both comparisons in clampWarn and would come back unchanged, so it is caught first.
  if (std::isnan(value)) value = kSoundDistanceMax, code = kSoundWarnDistance;
  else value = clampWarn(value, kSoundDistanceMin, kSoundDistanceMax, kSoundWarnDistance, code);
  return forEachVariant(cSoundVoice::changedDistance, [&](cSoundVariant& v) {
    v.settings.distance = value;
    return code;
  });
}

tSoundCode cSound::loopSet(int start, int end) {
  return forEachVariant(0, [&](cSoundVariant& v) {
    // Checked for each variant, as their lengths differ; one that refuses keeps its old loop. With
    // 1000 frames, a start of 200 and an end of -1 give a loop of 800 frames.
    const int last = end == -1 ? v.info.frames : end;
    // A loop past the last frame would play beyond the sample data.
    if (start < 0 || last < start || last > v.info.frames) return tSoundCode(kSoundWarnLoop);
    v.info.loopStart = start;
    v.info.loopEnd = last;
    v.info.loopLength = last - start;
    return tSoundCode(kSoundOk);
  });
}

// A range of 100 is stored as 200, and one of 40000 is capped at 65535. A negative range turns
// randomising off with a warning. Existing voices are unaffected; play reads the range.
tSoundCode cSound::frequencyRandomizeSet(int range) {
  const tSoundCode code = range < 0 ? kSoundWarnFrequencyRandom : kSoundOk;
  const uint16_t value = range < 0 ? 0 : rangeDoubled(range);
  return forEachVariant(0, [&](cSoundVariant& v) {
    v.frequencyRandom = value;
    return code;
  });
}

tSoundCode cSound::volumeRandomizeSet(int range) {
  const tSoundCode code = range < 0 ? kSoundWarnVolumeRandom : kSoundOk;
  const uint16_t value = range < 0 ? 0 : rangeDoubled(range);
  return forEachVariant(0, [&](cSoundVariant& v) {
    v.volumeRandom = value;
    return code;
  });
}

tSoundCode cSound::stereoOverlaySet(bool stereo) {
  // Decides only which pool the next play asks for; voices already made stay where they are.
  return forEachVariant(0, [&](cSoundVariant& v) {
    v.stereoOverlay = stereo;
    return kSoundOk;
  });
}

std::unique_ptr<cSoundVariant> cSound::variantMake(const char* fileName, tSoundCode& code) {
  if (!system_) {
    code = kSoundErrOpen;
    return nullptr;
  }
  cSample* sample = system_->sampleAcquire(fileName, code);
  if (!sample) return nullptr;
  return std::make_unique<cSoundVariant>(*this, *sample);
}

// The new variant starts from default settings and its sample's rate. Settings made on the sound
// earlier are not copied to it, unlike in fileSet.
tSoundCode cSound::variantAdd(const char* fileName) {
  tSoundCode code = kSoundOk;
  auto variant = variantMake(fileName, code);
  if (variant) variants_.push_back(std::move(variant));
  return record(code);
}

tSoundCode cSound::fileSet(const char* fileName) {
  tSoundCode code = kSoundOk;
  // The new variant holds its sample before the old ones let theirs go, so
  // setting the same file again keeps the cached sample.
  auto variant = variantMake(fileName, code);
  if (!variant) return record(code);
  if (!variants_.empty()) {
    const cSoundVariant& first = *variants_.front();
    // This includes the frequency, which replaces the rate the constructor took from the new
    // sample. The loop is part of info and comes from the new file.
    variant->settings = first.settings;
    variant->stereoOverlay = first.stereoOverlay;
    variant->frequencyRandom = first.frequencyRandom;
    variant->volumeRandom = first.volumeRandom;
    variant->startFrame = first.startFrame;
  }
  // Voices of the old variants end here as stopped and orphaned.
  variants_.clear();
  variants_.push_back(std::move(variant));
  return record(code);
}

tSoundCode cSound::play(tSoundVoiceList* voices) {
  if (variants_.empty() || !system_) return record(kSoundOk);
  cSoundRandom& random = system_->random();
  const size_t count = variants_.size();
  // A single variant is chosen without drawing a number. With three, a draw of 5 picks index 2.
  cSoundVariant& variant = *variants_[count == 1 ? 0 : size_t(random.next()) % count];
  cSoundDevice* device = system_->device();
  if (!device) return record(kSoundWarnNoVoice);
  const auto pool = variant.stereoOverlay ? eSoundVoicePool::stereo : eSoundVoicePool::positional;
  cRefPtr<cSoundVoice> voice = device->voiceCreate(pool, variant);
  if (!voice) return record(kSoundWarnNoVoice);

  voice->settings = variant.settings;
  voice->changed = cSoundVoice::changedAll;
  voice->stopped = false;
  // A number is drawn even when the range is 0, so switching randomising on or off does not shift
  // the sequence for later plays.
  const int64_t frequencyOffset = randomOffset(variant.frequencyRandom, random);
  if (frequencyOffset != 1) {
    const int64_t f = variant.settings.frequency;
    // The offset counts once for each whole multiple of the sample's rate: at 44100 Hz on a 22050
    // Hz sample, 50 becomes 100 and gives 44200.
    const int64_t value = f + frequencyOffset * (f / variant.info.sampleRate);
    voice->settings.frequency = int(std::clamp<int64_t>(value, kSoundFrequencyMin, kSoundFrequencyMax));
  }
  const int64_t volumeOffset = randomOffset(variant.volumeRandom, random);
  if (volumeOffset != 1) {
    // Worked out in 64 bits so that it can leave the 16-bit range before clamping: 65000 + 1000
    // gives 65535 and does not wrap.
    const int64_t value = int64_t(variant.settings.volume) + volumeOffset;
    voice->settings.volume = uint16_t(std::clamp<int64_t>(value, 0, 0xFFFF));
  }
  // Attached before the restart, so the device can already reach the variant through the voice. A
  // failed restart leaves it attached.
  variant.voiceAdd(voice);
  const tSoundCode code = device->voiceRestart(*voice, variant.startFrame);
  if (voices) voices->push_back(voice);
  return record(code);
}

// The front voice is the oldest one still held, since voiceAdd appends. It is only marked and
// stays listed, so a second call marks the same voice until it is detached.
void cSound::stop() {
  for (auto& variant : variants_)
    if (!variant->voices_.empty()) variant->voices_.front()->stopped = true;
}

int cSound::playingCount() const {
  int count = 0;
  for (auto& variant : variants_)
    for (auto& voice : variant->voices_)
      if (!voice->stopped) ++count;
  return count;
}

// Copies values only, so the state can outlive the sound. Voices keep their own settings because
// randomising may have moved them away from the variant's.
std::unique_ptr<cSoundState> cSound::stateSave() const {
  auto state = std::make_unique<cSoundState>();
  for (auto& variant : variants_) {
    cSoundState::tVariant saved;
    saved.settings = variant->settings;
    saved.info = variant->info;
    saved.stereoOverlay = variant->stereoOverlay;
    saved.frequencyRandom = variant->frequencyRandom;
    saved.volumeRandom = variant->volumeRandom;
    saved.startFrame = variant->startFrame;
    for (auto& voice : variant->voices_) saved.voices.push_back({voice->settings, voice->stopped});
    state->variants.push_back(std::move(saved));
  }
  return state;
}

}  // namespace Tarnwick::Util
