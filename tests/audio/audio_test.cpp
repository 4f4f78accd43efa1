// Emitters, reverb zones and the audio index's listener update over a real
// sound system that records what the scene asks of it, with samples made by
// sox.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "scene/audio/node_emitter.h"
#include "scene/audio/node_reverb.h"
#include "scene/core/node.h"
#include "scene/core/node_dummy.h"
#include "scene/core/scene.h"
#include "scene/geometry/index_simple.h"
#include "tests/support/shell.h"
#include "util/base/format.h"
#include "util/event/context.h"
#include "util/math/matrix.h"
#include "util/sound/sound.h"
#include "util/sound/sound_events.h"
#include "util/store/file_manager.h"
#include "util/value/value.h"

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using namespace Scene;
using Base::cBounds3;
using Base::cMatrix4;
using Util::cRefPtr;
using Util::cSound;
using Util::cSoundSystem;
using Util::formatString;
using tV = Base::cVector3<float>;

// The listener and reverb calls, one line each; the rest is the real
// system.
class cRecordingSoundSystem : public cSoundSystem {
 public:
  using cSoundSystem::cSoundSystem;
  void listenerPositionSet(float x, float y, float z) override {
    calls.push_back(formatString("position(%g,%g,%g)", x, y, z));
    cSoundSystem::listenerPositionSet(x, y, z);
  }
  void listenerOrientationSet(float fx, float fy, float fz, float ux, float uy, float uz) override {
    calls.push_back(formatString("orientation(%g,%g,%g,%g,%g,%g)", fx, fy, fz, ux, uy, uz));
    cSoundSystem::listenerOrientationSet(fx, fy, fz, ux, uy, uz);
  }
  void reverbSet(float p0, float p1, float p2, float p3, float p4, float p5, float p6, float p7) override {
    calls.push_back(formatString("reverbSet(%g,%g,%g,%g,%g,%g,%g,%g)", p0, p1, p2, p3, p4, p5, p6, p7));
    cSoundSystem::reverbSet(p0, p1, p2, p3, p4, p5, p6, p7);
  }
  void reverbMixSet(float mix) override {
    calls.push_back(formatString("reverbMixSet(%g)", mix));
    cSoundSystem::reverbMixSet(mix);
  }
  // The reverb lines only.
  std::vector<std::string> reverbCalls() const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.rfind("reverb", 0) == 0) out.push_back(c);
    return out;
  }
  std::vector<std::string> calls;
};

// Gives every play a voice and keeps them.
class cVoiceDevice : public Util::cSoundDevice {
 public:
  Util::tSoundCode update(const cSoundSystem&, float, int&, int&) override { return 0; }
  Util::tSoundCode poolPoll(Util::eSoundVoicePool) override { return 0; }
  cRefPtr<Util::cSoundVoice> voiceCreate(Util::eSoundVoicePool, Util::cSoundVariant&) override {
    voices.push_back(cRefPtr<Util::cSoundVoice>(new Util::cSoundVoice));
    return voices.back();
  }
  Util::tSoundCode voiceRestart(Util::cSoundVoice&, int) override { return 0; }
  Util::tSoundCode reverbApply(const float (&)[8]) override { return 0; }
  Util::tSoundCode sampleLoad(Util::cSample&) override { return 0; }
  std::vector<cRefPtr<Util::cSoundVoice>> voices;
};

class cAudioTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/tw_audio_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    folder_ = pattern;
    // A sample in a name of mixed case: the lookup and the default extension
    // "WAV" find it by any case.
    ASSERT_EQ(shellRun("sox -n -r 22050 -c 1 -b 16 '" + folder_ + "/Bell.wav' synth 0.1 sine 440 2>&1"), 0);
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }

  void SetUp() override {
    scene_ = new cScene("Audio");
    index_ = new cIndexAudioSimple;
    scene_->indices().push_back(index_);
    Util::cFileManager::instance()->pathAdd(folder_.c_str());
  }
  void TearDown() override {
    Util::cFileManager::instance()->pathRemove(folder_.c_str());
    cSoundSystem::instanceSet(nullptr);
    scene_->indexRemove(index_);
    index_.reset();
    scene_.reset();
    cScene::currentSet(nullptr);
  }

  void install() { cSoundSystem::instanceSet(&system_); }

  cRefPtr<cNodeReverb> zone(const cBounds3<float>& box, float value, const cMatrix4<float>& transform = {}) {
    cRefPtr<cNodeReverb> z(new cNodeReverb("Zone", box));
    z->preDelaySet(value);
    z->decayTimeSet(value + 1);
    z->stereoWidthSet(value + 2);
    z->hfDampingSet(value + 3);
    z->erLevelSet(value + 4);
    z->reverbLevelSet(value + 5);
    z->transformSet(transform);
    z->enabledSet(true);
    z->parentSet(scene_->world());
    return z;
  }
  static std::string reverbOf(float v) {
    return formatString("reverbSet(%g,%g,%g,%g,0.5,%g,1,%g)", v, v + 1, v + 2, v + 3, v + 4, v + 5);
  }
  // Moves the listener, updates the world and the listener.
  void listen(cNode& listener, const tV& at) {
    listener.transformSet(cMatrix4<float>::translation(at.x, at.y, at.z));
    scene_->update();
    index_->listenerUpdate(&listener);
  }
  cRefPtr<cNode> listener() {
    cRefPtr<cNode> node(new cNodeDummy("Listener"));
    node->enabledSet(true);
    node->parentSet(scene_->world());
    return node;
  }

  static inline std::string folder_;
  cVoiceDevice device_;
  cRecordingSoundSystem system_{&device_};
  cRefPtr<cScene> scene_;
  cRefPtr<cIndexAudioSimple> index_;
};

const cBounds3<float> kBoxA(tV(0, 0, 0), tV(10, 10, 10));
const cBounds3<float> kBoxB(tV(10, 0, 0), tV(20, 10, 10));

TEST_F(cAudioTest, ZonesSwitchTheReverbOnlyWhenTheListenerChangesZone) {
  install();
  const cRefPtr<cNodeReverb> a = zone(kBoxA, 1), b = zone(kBoxB, 11);
  const cRefPtr<cNode> ear = listener();
  for (const tV& at : {tV(5, 5, 5), tV(6, 5, 5), tV(15, 5, 5), tV(30, 5, 5), tV(40, 5, 5)}) listen(*ear, at);
  // A, A again (nothing), straight into B, out, out again (nothing).
  EXPECT_EQ(system_.reverbCalls(), (std::vector<std::string>{reverbOf(1), reverbOf(11), "reverbMixSet(0)"}));
  EXPECT_EQ(index_->currentZone(), nullptr);
}

TEST_F(cAudioTest, ListenerStandsAtItsPositionLookingDownItsMinusZWithZNegated) {
  install();
  const cRefPtr<cNode> ear = listener();
  // Turned a quarter about +y: its -z looks along world -x.
  ear->transformSet(matrixFromAxisAngle(float(M_PI / 2), tV(0, 1, 0)) * cMatrix4<float>::translation(1, 2, 3));
  scene_->update();
  index_->listenerUpdate(ear.get());
  ASSERT_EQ(system_.calls.size(), 2u);
  EXPECT_EQ(system_.calls[0], "position(1,2,-3)");
  const cMatrix4<float>& w = ear->worldTransform();
  EXPECT_EQ(system_.calls[1], formatString("orientation(%g,%g,%g,%g,%g,%g)", -w.m[8], -w.m[9], w.m[10], w.m[4],
                                           w.m[5], -w.m[6]));
  EXPECT_NEAR(w.m[8], 1.0f, 1e-6f);  // local +z is world +x
  EXPECT_EQ(system_.listenerFront().x, -w.m[8]);
}

TEST_F(cAudioTest, ZonesAreHalfOpenOverlapsGoToTheLowerIdAndRotatedZonesHoldOnlyTheirInside) {
  install();
  const cRefPtr<cNodeReverb> a = zone(kBoxA, 1);
  const cRefPtr<cNodeReverb> overlap = zone(cBounds3<float>(tV(5, 0, 0), tV(15, 10, 10)), 21);
  // 45 degrees about y: a thin slab along the local x axis.
  const cRefPtr<cNodeReverb> turned =
      zone(cBounds3<float>(tV(-10, -1, -1), tV(10, 1, 1)), 31,
           matrixFromAxisAngle(float(M_PI / 4), tV(0, 1, 0)) * cMatrix4<float>::translation(100, 0, 0));
  const cRefPtr<cNode> ear = listener();
  const std::string lower = a->id() < overlap->id() ? reverbOf(1) : reverbOf(21);
  const std::string inside45 = reverbOf(31);
  const float d = 5.0f * std::sqrt(0.5f);  // 5 along a diagonal of the x-z plane
  const struct {
    tV at;
    std::string reverb;  // "" for no zone
  } cases[] = {
      {tV(0, 0, 0), reverbOf(1)},         // the minimum corner is inside
      {tV(3, 9.999f, 3), reverbOf(1)},
      {tV(3, 10, 3), ""},                 // the maximum face is not
      {tV(3, 3, 10), ""},
      {tV(7, 5, 5), lower},               // both zones: the lower id
      {tV(15, 5, 5), ""},                 // the overlap's maximum x face
      {tV(100 + d, 0, -d), inside45},     // along the slab's local x
      {tV(100 + d, 0, d), ""},            // in its world box, not in the slab
  };
  for (const auto& c : cases) {
    system_.calls.clear();
    listen(*ear, c.at);
    // From no zone each time: a zone gives its reverb, none gives nothing.
    listen(*ear, tV(-50, -50, -50));
    const std::vector<std::string> expected =
        c.reverb.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.reverb, "reverbMixSet(0)"};
    EXPECT_EQ(system_.reverbCalls(), expected) << c.at.x << "," << c.at.y << "," << c.at.z;
  }
  EXPECT_TRUE(turned->worldBounds().contains(tV(100 + d, 0, d)));
}

TEST_F(cAudioTest, AZoneThatLeavesTheIndexGetsItsReverbAgainWhenItComesBack) {
  install();
  const cRefPtr<cNodeReverb> a = zone(kBoxA, 1);
  const cRefPtr<cNode> ear = listener();
  listen(*ear, tV(5, 5, 5));
  // Out of the index and back, at the same address: the current zone's
  // record is stale, not the zone it names now.
  index_->nodeRemove(a.get());
  index_->nodeAdd(a);
  listen(*ear, tV(5, 5, 5));
  listen(*ear, tV(5, 5, 5));
  // Gone for good while current: leaving still turns the mix off once.
  index_->nodeRemove(a.get());
  listen(*ear, tV(5, 5, 5));
  listen(*ear, tV(5, 5, 5));
  EXPECT_EQ(system_.reverbCalls(), (std::vector<std::string>{reverbOf(1), reverbOf(1), "reverbMixSet(0)"}));
}

TEST_F(cAudioTest, WithoutASoundSystemEverythingKeepsItsSettingsAndNothingSounds) {
  const cRefPtr<cNodeReverb> a = zone(kBoxA, 1);
  const cRefPtr<cNode> ear = listener();
  listen(*ear, tV(5, 5, 5));
  EXPECT_EQ(index_->currentZone(), nullptr);
  EXPECT_TRUE(system_.calls.empty());
  cRefPtr<cNodeEmitter> emitter(new cNodeEmitter("Bell", "bell"));
  EXPECT_EQ(emitter->sound(), nullptr);
  emitter->enabledSet(true);
  emitter->volumeSet(5);
  emitter->play();
  emitter->stop();
  EXPECT_EQ(emitter->volume(), 5.0f);
  EXPECT_EQ(emitter->files(), std::vector<std::string>{"bell"});
}

TEST_F(cAudioTest, EmitterFindsItsSampleAndPassesItsSettingsOn) {
  install();
  cRefPtr<cNodeEmitter> emitter(new cNodeEmitter("Bell", "bell"));
  ASSERT_TRUE(emitter->sound());
  const cSound& sound = *emitter->sound();
  ASSERT_EQ(sound.variantCount(), 1u);
  EXPECT_EQ(fs::path(sound.variant(0).sample().fileName()).filename(), "Bell.wav");
  EXPECT_EQ(scene_->emittersRegistry().back(), emitter.get());

  // Numbers are cut towards zero; beyond the range or NaN they stop at an
  // end or give 0 instead of wrapping.
  const Util::tSoundSettings& settings = sound.variant(0).settings;
  const struct {
    float volume;
    uint16_t expected;
  } volumes[] = {{1000.9f, 1000}, {1e12f, 0xFFFF}, {-5.0f, 0}, {NAN, 0}};
  for (const auto& v : volumes) {
    emitter->volumeSet(v.volume);
    EXPECT_EQ(settings.volume, v.expected) << v.volume;
  }
  emitter->frequencySet(22050.7f);
  EXPECT_EQ(settings.frequency, 22050);
  emitter->outerConeSet(90.9f);
  emitter->innerConeSet(45.5f);
  emitter->outerConeGainSet(0.25f);
  EXPECT_EQ(settings.coneInner, 45);
  EXPECT_EQ(settings.coneOuter, 90);
  EXPECT_EQ(settings.coneOuterGain, 0.25f);
  emitter->frequencyRandomizeSet(3e9f);
  emitter->volumeRandomizeSet(-3e9f);
  EXPECT_EQ(emitter->frequencyRandomize(), 3e9f);

  // A sample that is not there leaves the emitter without a sound.
  cRefPtr<cNodeEmitter> missing(new cNodeEmitter("Gong", "gong"));
  EXPECT_EQ(missing->sound(), nullptr);
}

TEST_F(cAudioTest, PlayStopAndTheLoopAndOverlaySwitches) {
  install();
  cRefPtr<cNodeEmitter> emitter(new cNodeEmitter("Bell", "bell"));
  ASSERT_TRUE(emitter->sound());
  // Disabled: nothing.
  emitter->play();
  EXPECT_TRUE(device_.voices.empty());
  emitter->enabledSet(true);
  emitter->play();
  ASSERT_EQ(device_.voices.size(), 1u);

  // The current value: the voice plays on.
  emitter->loopSet(false);
  emitter->stereoOverlaySet(false);
  EXPECT_FALSE(device_.voices[0]->stopped);
  // A change stops it; without "playing" nothing starts again.
  emitter->loopSet(true);
  EXPECT_TRUE(device_.voices[0]->stopped);
  EXPECT_EQ(device_.voices.size(), 1u);
  EXPECT_EQ(emitter->sound()->variant(0).info.loopEnd, emitter->sound()->variant(0).info.frames);
  // The device frees the stopped voice.
  device_.voices[0]->detach();

  // Looping and playing: play adds no second voice.
  emitter->playingSet(true);
  emitter->stereoOverlaySet(true);
  ASSERT_EQ(device_.voices.size(), 2u);
  EXPECT_TRUE(emitter->sound()->variant(0).stereoOverlay);
  emitter->play();
  EXPECT_EQ(device_.voices.size(), 2u);
  emitter->stop();
  EXPECT_TRUE(device_.voices[1]->stopped);
}

TEST_F(cAudioTest, EmitterFollowsItsWorldTransformWithZNegated) {
  install();
  cRefPtr<cNodeEmitter> emitter(new cNodeEmitter("Bell", "bell"));
  ASSERT_TRUE(emitter->sound());
  emitter->enabledSet(true);
  emitter->parentSet(scene_->world());
  emitter->transformSet(matrixFromAxisAngle(float(M_PI / 2), tV(1, 0, 0)) * cMatrix4<float>::translation(4, 5, 6));
  scene_->update();
  const Util::tSoundSettings& s = emitter->sound()->variant(0).settings;
  const cMatrix4<float>& w = emitter->worldTransform();
  EXPECT_EQ(s.position, (Util::tSoundVector{4, 5, -6}));
  EXPECT_EQ(s.direction, (Util::tSoundVector{-w.m[8], -w.m[9], w.m[10]}));
  EXPECT_EQ(s.distance, 8000.0f);

  // The distance every update, the place only when the transform changed.
  emitter->sound()->distanceSet(100);
  emitter->sound()->positionSet(0, 0, 0);
  scene_->update();
  EXPECT_EQ(s.distance, 8000.0f);
  EXPECT_EQ(s.position, (Util::tSoundVector{0, 0, 0}));
}

TEST_F(cAudioTest, SceneStartSilencesEveryEmitter) {
  install();
  cRefPtr<cNodeEmitter> emitter(new cNodeEmitter("Bell", "bell"));
  emitter->enabledSet(true);
  emitter->parentSet(scene_->world());
  scene_->update();
  scene_->start();
  EXPECT_FALSE(emitter->enabled());
  emitter->play();
  EXPECT_TRUE(device_.voices.empty());
}

TEST_F(cAudioTest, UnloadSavesTheSoundAndLoadBringsItBack) {
  install();
  cRefPtr<cNodeEmitter> emitter(new cNodeEmitter("Bell", "bell"));
  ASSERT_TRUE(emitter->sound());
  emitter->volumeSet(1234);
  Util::soundUnloadEvent()->fireEmpty();
  scene_->dispatcher()->flush();
  EXPECT_EQ(emitter->sound(), nullptr);
  ASSERT_TRUE(emitter->soundState());
  Util::soundLoadEvent()->fireEmpty();
  scene_->dispatcher()->flush();
  ASSERT_TRUE(emitter->sound());
  EXPECT_EQ(emitter->sound()->variant(0).settings.volume, 1234);
}

TEST_F(cAudioTest, LoadedEmittersKeepTheFileNameAndExtensionOfEachSample) {
  install();
  const std::string file = folder_ + "/emitter.node";
  {
    cRefPtr<cNodeEmitter> emitter(new cNodeEmitter("Bell"));
    auto& files = const_cast<std::vector<std::string>&>(emitter->files());
    files = {"C:\\Samples\\bell.WAV", "samples/chime", "a:bell"};
    emitter->volumeSet(77);
    emitter->loopSet(true);
    ASSERT_TRUE(cNode::save(emitter.get(), file.c_str()));
  }
  const cRefPtr<cNode> loaded = cNode::load(file.c_str());
  auto* emitter = dynamic_cast<cNodeEmitter*>(loaded.get());
  ASSERT_TRUE(emitter);
  EXPECT_EQ(emitter->files(), (std::vector<std::string>{"bell.WAV", "chime.", "bell."}));
  EXPECT_EQ(emitter->volume(), 77.0f);
  EXPECT_TRUE(emitter->loop());
  // Loading loaded the samples: the last one found names the sound's file.
  ASSERT_TRUE(emitter->sound());
  EXPECT_EQ(emitter->sound()->variant(0).settings.volume, 77);
}

TEST_F(cAudioTest, CommandsTakeAnEmitterOrReportTheirUsage) {
  install();
  cRefPtr<cNodeEmitter> emitter(new cNodeEmitter("Bell", "bell"));
  emitter->enabledSet(true);
  cRefPtr<cNode> other(new cNodeDummy("Other"));
  using cRef = Util::cValueRef<Util::kValueRef, Util::cValue>;
  const auto run = [](void (*handler)(cRefPtr<Util::cContext>&, Util::cEvent*),
                      const cRefPtr<Util::cSerializable>& object) {
    cRefPtr<Util::cContext> context(object ? new Util::cContext(cRefPtr<Util::cValue>(new cRef(object)))
                                           : new Util::cContext());
    handler(context, nullptr);
    return context->error() ? context->errorText() : std::string();
  };
  EXPECT_EQ(run(emitterPlayCommand, other), "Expected <emitter>\n");
  EXPECT_EQ(run(emitterPlayCommand, nullptr), "Expected <emitter>\n");
  EXPECT_EQ(run(emitterStopCommand, other), "Expected <component>\n");
  EXPECT_TRUE(device_.voices.empty());
  EXPECT_EQ(run(emitterPlayCommand, emitter), "");
  ASSERT_EQ(device_.voices.size(), 1u);
  EXPECT_EQ(run(emitterStopCommand, emitter), "");
  EXPECT_TRUE(device_.voices[0]->stopped);
}

}  // namespace
}  // namespace Tarnwick::Test
