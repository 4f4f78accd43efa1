// The sound system's bookkeeping: the sample cache, settings and limits,
// plays on a recording output device, saved states and the frame update.
#include <cmath>

#include "tests/sound/sound_fixtures.h"
#include "util/sound/sound.h"
#include "util/event/event.h"
#include "util/sound/sound_events.h"

using namespace Tarnwick::Util;
using namespace TwSoundTest;

namespace {

// An output device that records what the system asks of it.
class cRecordingDevice : public cSoundDevice {
 public:
  // Calls in the order they arrive. voiceRestart adds no entry, so after a successful play the
  // last one still names the pool that was asked.
  std::vector<std::string> calls;
  // Holding references here keeps voices alive after the system drops them, so tests can detach or
  // inspect them later.
  std::vector<cRefPtr<cSoundVoice>> voices;
  int freeVoices = 100;
  float lastSeconds = -1;
  bool sawListenerChange = false;
  tSoundCode reverbAnswer = 0;
  float reverb[8] = {};
  int restartFrame = -1;

  tSoundCode update(const cSoundSystem& system, float seconds, int& out1, int& out2) override {
    calls.push_back("update");
    lastSeconds = seconds;
    // Read during the call, because the system clears the flag before its own update returns.
    sawListenerChange = system.listenerChanged();
    // Both outputs are recognisable values that show whether the system passes them through to its
    // caller.
    out1 = int(voices.size());
    out2 = 7;
    return 0;
  }
  tSoundCode poolPoll(eSoundVoicePool pool) override {
    calls.push_back(pool == eSoundVoicePool::stereo ? "poll stereo" : "poll positional");
    return 0;
  }
  cRefPtr<cSoundVoice> voiceCreate(eSoundVoicePool pool, cSoundVariant&) override {
    calls.push_back(pool == eSoundVoicePool::stereo ? "voice stereo" : "voice positional");
    // The request is recorded even when it is refused. An empty result is what the system turns
    // into kSoundWarnNoVoice.
    if (freeVoices <= 0) return nullptr;
    --freeVoices;
    cRefPtr<cSoundVoice> voice(new cSoundVoice);
    voices.push_back(voice);
    return voice;
  }
  tSoundCode voiceRestart(cSoundVoice&, int frame) override {
    restartFrame = frame;
    return 0;
  }
  tSoundCode reverbApply(const float (&parameters)[8]) override {
    calls.push_back("reverb");
    // The parameters are copied before the answer is given, so a refused reverb can still be
    // inspected.
    std::copy(parameters, parameters + 8, reverb);
    return reverbAnswer;
  }
  tSoundCode sampleLoad(cSample& sample) override {
    calls.push_back("load " + sample.fileName());
    // Zeros of the announced size stand for the audio; the tests look at bookkeeping and not at
    // sample content.
    sample.data().assign(size_t(sample.info().dataSize), 0);
    return 0;
  }
};

// Gives each test its own files and system. Members are destroyed in reverse order, so the system
// goes before the folder holding its files.
class SoundSystem : public testing::Test {
 protected:
  void SetUp() override {
    // 400 bytes of stereo 16-bit at 22050 Hz: 100 frames.
    writeFile(tone_, cRiffBuilder().fmt(1, 2, 22050, 16).data(400).file());
    // Differs from the first file in letter case alone. Where the file system ignores case this
    // rewrites the same file with equal content.
    writeFile(folder_.file("Tone.wav"), cRiffBuilder().fmt(1, 2, 22050, 16).data(400).file());
    // Mono 8-bit makes each byte one frame, so this file has 50.
    writeFile(click_, cRiffBuilder().fmt(1, 1, 8000, 8).data(50).file());
    // A constant seed makes the random draws repeatable, which the tests with exact random values
    // depend on.
    system_.seedSourceSet([] { return 1u; });
  }

  cTempFolder folder_;
  // Built from folder_, which must therefore be declared first.
  std::string tone_ = folder_.file("tone.wav");
  std::string click_ = folder_.file("click.wav");
  cSoundSystem system_;
};

}  // namespace

TEST(SoundRandom, MatchesTheClassicRuntimeSequence) {
  // The first values of the C runtime's rand() after srand(1).
  cSoundRandom random(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int value : expected) EXPECT_EQ(random.next(), value);
  // Seeding replaces the whole state: after eight draws the sequence starts again at 41.
  random.seed(1);
  EXPECT_EQ(random.next(), 41);
}

TEST_F(SoundSystem, SamplesAreSharedByExactFileName) {
  cRefPtr<cSound> a = system_.soundCreate(tone_.c_str());
  cRefPtr<cSound> b = system_.soundCreate(tone_.c_str());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(system_.sampleCount(), 1u);
  // Comparing addresses proves that both sounds use one object and not two equal copies.
  EXPECT_EQ(&a->variant(0).sample(), &b->variant(0).sample());
  // Each sound adds its own variant to the shared sample.
  EXPECT_EQ(a->variant(0).sample().variantCount(), 2u);

  // Another letter case is another sample, even where the file system
  // would find the same file.
  cRefPtr<cSound> c = system_.soundCreate(folder_.file("Tone.wav").c_str());
  ASSERT_TRUE(c);
  EXPECT_EQ(system_.sampleCount(), 2u);

  // These are the values before any setter has run. The frequency comes from the file, and 400
  // bytes at 4 per frame make 100 frames.
  const cSoundVariant& v = a->variant(0);
  EXPECT_EQ(v.info.frames, 100);
  EXPECT_EQ(v.settings.frequency, 22050);
  EXPECT_EQ(v.settings.volume, 0xFFFF);
  EXPECT_EQ(v.settings.distance, 8000);
  EXPECT_EQ(v.settings.coneInner, 360);
  EXPECT_EQ(v.settings.direction, (tSoundVector{0, 0, 1}));

  // The sample leaves the cache with its last variant.
  a = nullptr;
  // The variant of `b` still holds the sample, so releasing `a` alone does not evict it.
  EXPECT_NE(system_.sampleFind(tone_), nullptr);
  b = nullptr;
  EXPECT_EQ(system_.sampleFind(tone_), nullptr);
  // The one left belongs to `c`, under the other spelling.
  EXPECT_EQ(system_.sampleCount(), 1u);
}

// A failed create returns no sound to ask, so the code has to be read from the system. Neither
// failure leaves a sample or a sound counted.
TEST_F(SoundSystem, CreateFailuresAreRecordedOnTheSystem) {
  EXPECT_FALSE(system_.soundCreate(""));
  EXPECT_EQ(system_.lastError(), kSoundErrInvalidFile);
  EXPECT_FALSE(system_.soundCreate(folder_.file("none.wav").c_str()));
  EXPECT_EQ(system_.lastError(), kSoundErrNotFound);
  EXPECT_EQ(system_.lastCode(), kSoundErrNotFound);
  EXPECT_EQ(system_.sampleCount(), 0u);
  EXPECT_EQ(system_.soundCount(), 0u);
}

TEST_F(SoundSystem, SettingsAreClampedWithTheirWarnings) {
  cRefPtr<cSound> sound = system_.soundCreate(tone_.c_str());
  ASSERT_TRUE(sound);
  // A reference to the live settings, so each check below sees what the setter just before it
  // stored.
  const tSoundSettings& s = sound->variant(0).settings;

  // A warning does not mean the call was refused: the value is limited to 100 to 96000 and then
  // stored.
  EXPECT_EQ(sound->frequencySet(50), kSoundWarnFrequency);
  EXPECT_EQ(s.frequency, 100);
  EXPECT_EQ(sound->frequencySet(200000), kSoundWarnFrequency);
  EXPECT_EQ(s.frequency, 96000);
  EXPECT_EQ(sound->frequencySet(44100), 0);
  EXPECT_EQ(s.frequency, 44100);
  EXPECT_EQ(sound->lastWarning(), kSoundWarnFrequency) << "the last warning stays after a success";
  EXPECT_EQ(sound->code(), 0);

  // Several values are corrected here but one warning comes back, the one for the gain. The inner
  // angle 400 ends at 300 because it may not exceed the outer one.
  EXPECT_EQ(sound->coneSet(400, 300, 1.5f), kSoundWarnConeGain);
  EXPECT_EQ(s.coneInner, 300);
  EXPECT_EQ(s.coneOuter, 300);
  EXPECT_EQ(s.coneOuterGain, 1.0f);
  // The outer angle is limited to 360, and the inner 90 already fits below it.
  EXPECT_EQ(sound->coneSet(90, 400, 0.5f), kSoundWarnConeOuter);
  EXPECT_EQ(s.coneOuter, 360);
  EXPECT_EQ(s.coneInner, 90);
  EXPECT_EQ(sound->coneSet(200, 100, 0.5f), kSoundWarnConeInner);
  EXPECT_EQ(s.coneInner, 100);
  EXPECT_EQ(sound->coneSet(10, 20, -0.5f), kSoundWarnConeGain);
  EXPECT_EQ(s.coneOuterGain, 0.0f);

  EXPECT_EQ(sound->directionSet(0, 2, 0), kSoundWarnDirection);
  EXPECT_EQ(s.direction, (tSoundVector{0, 1, 0}));
  // The vector has length 5, so it is stored divided by 5, as 0.6 and 0.8.
  EXPECT_EQ(sound->directionSet(3, 0, 4), kSoundWarnDirection);
  EXPECT_FLOAT_EQ(s.direction.x, 0.6f);
  EXPECT_FLOAT_EQ(s.direction.z, 0.8f);
  // Accepted without a warning although its length is about 1.12, so a direction need not have
  // unit length when its components lie within -1 to 1.
  EXPECT_EQ(sound->directionSet(0.5f, -1, 0), 0);
  // NaN cannot be normalised, so the direction falls back to the default.
  EXPECT_EQ(sound->directionSet(NAN, 0, 0), kSoundWarnDirection);
  EXPECT_EQ(s.direction, (tSoundVector{0, 0, 1}));

  EXPECT_EQ(sound->distanceSet(10), kSoundWarnDistance);
  EXPECT_EQ(s.distance, 50);
  EXPECT_EQ(sound->distanceSet(9000), kSoundWarnDistance);
  EXPECT_EQ(s.distance, 8000);

  // A negative range is refused and leaves the stored value at 0, unlike the limits above, which
  // store the nearest valid value.
  EXPECT_EQ(sound->frequencyRandomizeSet(-1), kSoundWarnFrequencyRandom);
  EXPECT_EQ(sound->variant(0).frequencyRandom, 0);
  EXPECT_EQ(sound->frequencyRandomizeSet(300), 0);
  EXPECT_EQ(sound->variant(0).frequencyRandom, 600) << "stored doubled";
  EXPECT_EQ(sound->volumeRandomizeSet(-2), kSoundWarnVolumeRandom);
  // Doubling gives 200000, which is capped at 0xFFFF without a warning.
  EXPECT_EQ(sound->volumeRandomizeSet(100000), 0);
  EXPECT_EQ(sound->variant(0).volumeRandom, 0xFFFF);
  // Warnings are kept apart from errors, so none of the calls above touched the last error.
  EXPECT_EQ(sound->lastError(), 0);
}

TEST_F(SoundSystem, Loops) {
  cRefPtr<cSound> sound = system_.soundCreate(tone_.c_str());
  ASSERT_TRUE(sound);
  const tSampleInfo& info = sound->variant(0).info;
  EXPECT_EQ(sound->loopSet(10, 60), 0);
  EXPECT_EQ(info.loopStart, 10);
  EXPECT_EQ(info.loopLength, 50);
  EXPECT_EQ(sound->loopSet(30, -1), 0);
  EXPECT_EQ(info.loopEnd, 100) << "-1 is the end of the sample";
  EXPECT_EQ(info.loopLength, 70);
  // A negative start, an end before the start and an end one past the 100 frames. Each is refused
  // as a whole, so the loop from 30 to 100 stays.
  for (auto [start, end] : {std::pair{-1, 10}, {50, 40}, {0, 101}}) {
    EXPECT_EQ(sound->loopSet(start, end), kSoundWarnLoop);
    EXPECT_EQ(info.loopStart, 30);
    EXPECT_EQ(info.loopEnd, 100);
  }
  // The cached sample keeps the file's own loop.
  EXPECT_EQ(sound->variant(0).sample().info().loopEnd, 0);
}

TEST_F(SoundSystem, PlayPushesSettingsToAVoiceOfTheRightPool) {
  cRefPtr<cSound> sound = system_.soundCreate(tone_.c_str());
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->play(), kSoundWarnNoVoice) << "no output device";
  EXPECT_EQ(sound->lastWarning(), kSoundWarnNoVoice);

  cRecordingDevice device;
  system_.deviceSet(&device);
  system_.worldScaleSet(2);
  sound->positionSet(1, 2, 3);
  sound->volumeSet(1000);
  tSoundVoiceList list;
  ASSERT_EQ(sound->play(&list), 0);
  ASSERT_EQ(list.size(), 1u);
  cSoundVoice& voice = *list[0];
  EXPECT_EQ(device.calls.back(), "voice positional");
  // The world scale 2 is applied on the way to the voice, turning 1, 2, 3 into 2, 4, 6.
  EXPECT_EQ(voice.settings.position, (tSoundVector{2, 4, 6}));
  EXPECT_EQ(voice.settings.volume, 1000);
  EXPECT_EQ(voice.settings.frequency, 22050);
  EXPECT_EQ(voice.changed, cSoundVoice::changedAll);
  EXPECT_EQ(voice.variant(), &sound->variant(0));
  EXPECT_EQ(device.restartFrame, 0);
  EXPECT_EQ(sound->playingCount(), 1);

  // Later settings reach the voice and flag what changed.
  voice.changed = 0;
  sound->distanceSet(100);
  // The distance arrives as 100: unlike the position it is not multiplied by the world scale.
  EXPECT_EQ(voice.settings.distance, 100);
  EXPECT_EQ(voice.changed, cSoundVoice::changedDistance);

  sound->stereoOverlaySet(true);
  ASSERT_EQ(sound->play(), 0);
  EXPECT_EQ(device.calls.back(), "voice stereo");
  EXPECT_EQ(list.size(), 1u) << "no list given, none appended";
  EXPECT_EQ(sound->playingCount(), 2);

  // stop() ends the first voice of every variant.
  sound->stop();
  // The first voice was the positional one. The stereo voice plays on, which leaves a count of 1.
  EXPECT_TRUE(voice.stopped);
  EXPECT_EQ(sound->playingCount(), 1);

  device.freeVoices = 0;
  EXPECT_EQ(sound->play(), kSoundWarnNoVoice);

  // The device frees a voice.
  device.voices[1]->detach();
  // The voice that remains is the stopped one: stopping ends the playing but keeps the voice
  // attached until it is detached.
  EXPECT_EQ(sound->variant(0).voices().size(), 1u);
  EXPECT_EQ(sound->playingCount(), 0);
  // The device is local and dies before the fixture's system, so the system must let go of it
  // first.
  system_.deviceSet(nullptr);
}

TEST_F(SoundSystem, RandomisedFrequencyAndVolume) {
  cRecordingDevice device;
  system_.deviceSet(&device);
  cRefPtr<cSound> sound = system_.soundCreate(tone_.c_str());  // seeds the generator with 1
  ASSERT_TRUE(sound);
  // Twice the file's 22050 Hz, so that the scaling of the random offset shows up in the result.
  sound->frequencySet(44100);
  sound->volumeSet(30000);
  sound->frequencyRandomizeSet(100);
  sound->volumeRandomizeSet(1000);
  tSoundVoiceList list;
  // With a single variant no draw is spent on choosing one, so the first goes to the frequency and
  // the second to the volume. The factors 83 and 36935 are twice the draw plus one.
  ASSERT_EQ(sound->play(&list), 0);
  // The draws are 41 then 18467. Frequency: 200 x 83 / 65536 - 100 + 1 =
  // -99, times 44100 / 22050. Volume: 2000 x 36935 / 65536 - 1000 + 1 = 128.
  EXPECT_EQ(list[0]->settings.frequency, 44100 - 99 * 2);
  EXPECT_EQ(list[0]->settings.volume, 30128);
  // The variant's own settings are untouched.
  EXPECT_EQ(sound->variant(0).settings.frequency, 44100);

  // A voice keeps its randomised values when other settings change.
  sound->positionSet(1, 1, 1);
  EXPECT_EQ(list[0]->settings.volume, 30128);

  // Results stay within their limits.
  sound->volumeSet(65000);
  sound->volumeRandomizeSet(30000);
  // The offset is scaled by 120 / 22050, so a range of 30000 becomes about 163 either way, enough
  // to fall below the minimum of 100 without the limit.
  sound->frequencySet(120);
  sound->frequencyRandomizeSet(30000);
  // Each play appends to the list, which ends with 51 voices and stays within the device's 100.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(sound->play(&list), 0);
  for (auto& voice : list) {
    EXPECT_GE(voice->settings.frequency, kSoundFrequencyMin);
    EXPECT_LE(voice->settings.frequency, kSoundFrequencyMax);
  }
  system_.deviceSet(nullptr);
}

TEST_F(SoundSystem, SeveralVariantsArePickedAtRandom) {
  cRecordingDevice device;
  system_.deviceSet(&device);
  cRefPtr<cSound> sound = system_.soundCreate(tone_.c_str());
  ASSERT_TRUE(sound);
  // The second variant uses another file, so one sound can hold variants with different formats
  // and lengths.
  ASSERT_EQ(sound->variantAdd(click_.c_str()), 0);
  ASSERT_EQ(sound->variantCount(), 2u);
  sound->volumeSet(5);
  EXPECT_EQ(sound->variant(1).settings.volume, 5) << "setters reach every variant";
  for (int i = 0; i < 40; ++i) sound->play();
  // The bound is loose on purpose: it shows that both variants get picked without demanding an
  // even split of the 40 plays.
  EXPECT_GT(sound->variant(0).voices().size(), 5u);
  EXPECT_GT(sound->variant(1).voices().size(), 5u);

  // Each play draws the variant from the same sequence: replaying the seed
  // replays the choices.
  auto choices = [&] {
    std::vector<int> picked;
    // Reseeding inside the lambda gives both runs the same starting point, whatever was drawn
    // before.
    system_.random().seed(77);
    for (int i = 0; i < 10; ++i) {
      // A fresh list per play makes the first entry the voice just started. The 20 plays here and
      // the 40 above stay within the device's 100 voices.
      tSoundVoiceList list;
      sound->play(&list);
      picked.push_back(list[0]->variant() == &sound->variant(0) ? 0 : 1);
    }
    return picked;
  };
  EXPECT_EQ(choices(), choices());
  system_.deviceSet(nullptr);
}

TEST_F(SoundSystem, FileSetKeepsTheSettings) {
  cRefPtr<cSound> sound = system_.soundCreate(tone_.c_str());
  ASSERT_TRUE(sound);
  sound->variantAdd(tone_.c_str());
  sound->volumeSet(1234);
  sound->distanceSet(700);
  sound->stereoOverlaySet(true);
  // Both old variants are replaced by a single one, which takes over the settings while the frame
  // count comes from the new file.
  ASSERT_EQ(sound->fileSet(click_.c_str()), 0);
  ASSERT_EQ(sound->variantCount(), 1u);
  const cSoundVariant& v = sound->variant(0);
  EXPECT_EQ(v.sample().fileName(), click_);
  EXPECT_EQ(v.info.frames, 50);
  EXPECT_EQ(v.settings.volume, 1234);
  EXPECT_EQ(v.settings.distance, 700);
  EXPECT_TRUE(v.stereoOverlay);
  EXPECT_EQ(system_.sampleFind(tone_), nullptr) << "the old sample left with its variants";

  // A file that cannot be read leaves the sound as it was.
  EXPECT_EQ(sound->fileSet(folder_.file("none.wav").c_str()), kSoundErrNotFound);
  EXPECT_EQ(sound->lastError(), kSoundErrNotFound);
  ASSERT_EQ(sound->variantCount(), 1u);
  EXPECT_EQ(sound->variant(0).sample().fileName(), click_);

  // The same file again keeps its cached sample.
  cSample* sample = &sound->variant(0).sample();
  ASSERT_EQ(sound->fileSet(click_.c_str()), 0);
  EXPECT_EQ(&sound->variant(0).sample(), sample);
}

TEST_F(SoundSystem, SavedStatesRebuildSounds) {
  cRefPtr<cSound> sound = system_.soundCreate(tone_.c_str());
  ASSERT_TRUE(sound);
  sound->variantAdd(click_.c_str());
  sound->coneSet(30, 90, 0.25f);
  // The range must fit both files, as the shorter one has 50 frames.
  sound->loopSet(5, 20);
  sound->frequencyRandomizeSet(10);
  auto state = sound->stateSave();
  ASSERT_EQ(state->variants.size(), 2u);
  sound = nullptr;
  // The saved state holds file names and values, not samples, so it does not keep the cache
  // filled. Restoring reads the files again.
  EXPECT_EQ(system_.sampleCount(), 0u);

  cRefPtr<cSound> restored = system_.soundRestore(*state);
  ASSERT_EQ(restored->variantCount(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const cSoundVariant& v = restored->variant(i);
    EXPECT_EQ(v.settings, state->variants[i].settings);
    EXPECT_EQ(v.settings.coneOuter, 90);
    EXPECT_EQ(v.info.loopStart, 5);
    EXPECT_EQ(v.info.loopEnd, 20);
    // The state carries the stored value, 10 doubled to 20; restoring must not double it again.
    EXPECT_EQ(v.frequencyRandom, 20);
  }
  EXPECT_EQ(restored->variant(1).sample().fileName(), click_);

  // A variant whose file is gone is left out; a loop that no longer fits
  // the file keeps the file's own.
  state->variants[0].info.fileName = folder_.file("gone.wav");
  // Frame 5000 lies far beyond the 50 frames of the second file.
  state->variants[1].info.loopEnd = 5000;
  restored = system_.soundRestore(*state);
  ASSERT_EQ(restored->variantCount(), 1u);
  // Unlike a failed create, a partial restore still returns a sound, and the problems are recorded
  // on that sound.
  EXPECT_EQ(restored->lastError(), kSoundErrNotFound);
  // The second saved variant has moved up to index 0. Its loop end is 0, the file's own value, and
  // not the saved 5000.
  EXPECT_EQ(restored->variant(0).info.loopEnd, 0);
  EXPECT_EQ(restored->lastWarning(), kSoundWarnLoop);
}

TEST_F(SoundSystem, UpdateDrivesTheDevice) {
  int out1 = -1, out2 = -1;
  // No device: audio is off and the last code comes back at once.
  system_.soundCreate("");
  EXPECT_EQ(system_.update(out1, out2), kSoundErrInvalidFile);
  // Without a device the outputs are not written.
  EXPECT_EQ(out1, -1);

  cRecordingDevice device;
  double now = 10;
  // The clock reads a local variable, so the test decides how much time passes: from 10 to 10.25
  // is a quarter of a second.
  system_.clockSet([&] { return now; });
  system_.deviceSet(&device);
  system_.listenerPositionSet(1, 2, 3);
  system_.reverbSet(1, 2, 3, 4, 0.5f, 6, 1, 8);
  now = 10.25;
  EXPECT_EQ(system_.update(out1, out2), 0);
  // Everything recorded since the device was attached: the pools are polled on both sides of the
  // device update, and the pending reverb goes last.
  EXPECT_EQ(device.calls, (std::vector<std::string>{"poll positional", "poll stereo", "update", "poll positional",
                                                    "poll stereo", "reverb"}));
  EXPECT_FLOAT_EQ(device.lastSeconds, 0.25f);
  EXPECT_TRUE(device.sawListenerChange);
  // Both flags are cleared once the device has been given the values, so a later update does not
  // send unchanged ones.
  EXPECT_FALSE(system_.listenerChanged());
  EXPECT_FALSE(system_.reverbChanged());
  EXPECT_EQ(out2, 7);
  EXPECT_EQ(device.reverb[4], 0.5f);

  // The same listener position again is no change.
  system_.listenerPositionSet(1, 2, 3);
  EXPECT_FALSE(system_.listenerChanged());
  system_.listenerOrientationSet(0, 0, 1, 0, 1, 0);
  EXPECT_TRUE(system_.listenerChanged());

  // Reverb refused by the device stays pending and the error is recorded.
  device.calls.clear();
  device.reverbAnswer = 0x8123;
  // Changes the seventh parameter from 1 to 0, which marks the reverb as pending again.
  system_.reverbMixSet(0);
  EXPECT_EQ(system_.update(out1, out2), 0x8123);
  EXPECT_TRUE(system_.reverbChanged());
  EXPECT_EQ(system_.lastError(), 0x8123);
  EXPECT_EQ(device.reverb[6], 0.0f);
  device.reverbAnswer = 0;
  // The retry needs no new setter call: the pending flag alone makes the update offer the reverb
  // again.
  EXPECT_EQ(system_.update(out1, out2), 0);
  EXPECT_FALSE(system_.reverbChanged());

  // Disabled audio does not touch the device.
  system_.enabledSet(false);
  device.calls.clear();
  // The update just before returned 0, yet a disabled one hands back the last recorded error.
  EXPECT_EQ(system_.update(out1, out2), 0x8123);
  EXPECT_TRUE(device.calls.empty());
  system_.deviceSet(nullptr);
}

// The sound, its voices and the device are declared outside the inner block, so the system is
// destroyed first while all of them are still in use.
TEST(SoundSystemLifetime, SoundsMayOutliveTheSystem) {
  cTempFolder folder;
  const std::string tone = folder.file("tone.wav");
  writeFile(tone, cRiffBuilder().fmt(1, 1, 8000, 8).data(20).file());
  cRecordingDevice device;
  cRefPtr<cSound> sound;
  tSoundVoiceList voices;
  {
    cSoundSystem system(&device);
    sound = system.soundCreate(tone.c_str());
    ASSERT_TRUE(sound);
    EXPECT_EQ(device.calls.front(), "load " + tone);
    ASSERT_EQ(sound->play(&voices), 0);
  }
  // The system takes the variants away when it goes, as their samples live in its cache.
  EXPECT_EQ(sound->variantCount(), 0u);
  EXPECT_EQ(sound->system(), nullptr);
  // With no variants there is nothing to play, which counts as success and not as a missing voice.
  EXPECT_EQ(sound->play(), 0);
  // Adding a variant needs the system's cache, so it fails once the sound has no system.
  EXPECT_EQ(sound->variantAdd(tone.c_str()), kSoundErrOpen);
  // The device's voice is orphaned and stopped, not dangling.
  EXPECT_TRUE(voices[0]->stopped);
  EXPECT_EQ(voices[0]->variant(), nullptr);
}

// The comparisons are by address: looking up a name must return the same event object as the
// accessor, and the load event must have the root as its parent.
TEST(SoundEvents, RegisteredUnderTheirNames) {
  EXPECT_EQ(cEvent::find(kSoundEventRoot), soundEvent());
  EXPECT_EQ(cEvent::find(kSoundEventLoad), soundLoadEvent());
  EXPECT_EQ(cEvent::find(kSoundEventUnload), soundUnloadEvent());
  EXPECT_EQ(soundLoadEvent()->parent(), soundEvent());
}
