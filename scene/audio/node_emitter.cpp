/*
 * Gives a scene node a sound that follows its place and facing. The settings live in the node's
 * own fields and are passed on to the sound only while there is one, so they can be set, saved and
 * loaded without a sound system. The sound system's load and unload events build, save and restore
 * the sound, and each world transform update moves it along. The two command functions at the end
 * reach the same play and stop as the attribute table.
 */
#include "scene/audio/node_emitter.h"

#include <algorithm>

#include "platform/files/files.h"
#include "scene/core/command_arguments.h"
#include "scene/core/node_retained.h"
#include "scene/core/scene.h"
#include "util/event/context.h"
#include "util/sound/sound.h"
#include "util/sound/sound_events.h"
#include "util/store/file_manager.h"
#include "util/stream/stream.h"
#include "util/system/path.h"

namespace Tarnwick::Scene {

using namespace Util;

namespace {

// The sound takes its volume as 16 bits: the float is cut towards zero and
// held inside that range.
uint16_t volumeOf(float value) { return uint16_t(std::clamp<int32_t>(truncateToInt32(value), 0, 0xFFFF)); }

// The file name and extension of a stored sample name, whatever folder it
// named; a name without extension keeps its dot ("bell" gives "bell.").
std::string sampleName(const std::string& stored) {
  return pathName(stored.c_str()) + "." + pathExtension(stored.c_str());
}

}  // namespace

tAttributeTable cNodeEmitter::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("play", &cNodeEmitter::play),
      attributeDescriptionCreate("stop", &cNodeEmitter::stop),
      attributeDescriptionCreate<1>("volume", &cNodeEmitter::volume, &cNodeEmitter::volumeSet),
      attributeDescriptionCreate<1>("frequency", &cNodeEmitter::frequency, &cNodeEmitter::frequencySet),
      attributeDescriptionCreate<1>("loop", &cNodeEmitter::loop, &cNodeEmitter::loopSet),
      attributeDescriptionCreate<1>("stereoOverlay", &cNodeEmitter::stereoOverlay, &cNodeEmitter::stereoOverlaySet),
      attributeDescriptionCreate<1>("frequencyRandomize", &cNodeEmitter::frequencyRandomize,
                                    &cNodeEmitter::frequencyRandomizeSet),
      attributeDescriptionCreate<1>("volumeRandomize", &cNodeEmitter::volumeRandomize,
                                    &cNodeEmitter::volumeRandomizeSet),
      attributeDescriptionCreate<1>("innerCone", &cNodeEmitter::innerCone, &cNodeEmitter::innerConeSet),
      attributeDescriptionCreate<1>("outerCone", &cNodeEmitter::outerCone, &cNodeEmitter::outerConeSet),
      attributeDescriptionCreate<1>("outerConeGain", &cNodeEmitter::outerConeGain, &cNodeEmitter::outerConeGainSet),
      attributeDescriptionCreate<1>("playing", &cNodeEmitter::playing, &cNodeEmitter::playingSet),
  };
  return table.entries();
}

cComponentDescription cNodeEmitter::description_("Emitter", &cNode::description_, &createInstance<cNodeEmitter>,
                                                 &cNodeEmitter::attributeTable);

cNodeEmitter::cNodeEmitter(const char* name, const char* file) : cNode(name) {
  // Without a current scene the emitter is still built, but both actions get a null dispatcher and
  // no scene lists it.
  cScene* scene = cScene::current();
  cActionDispatcher* dispatcher = scene ? scene->dispatcher() : nullptr;
  loadAction_ = std::make_unique<cActionMemberVoid<cNodeEmitter>>(kSoundEventLoad, dispatcher, this,
                                                                  &cNodeEmitter::soundSystemLoaded);
  unloadAction_ = std::make_unique<cActionMemberVoid<cNodeEmitter>>(kSoundEventUnload, dispatcher, this,
                                                                    &cNodeEmitter::soundSystemUnloaded);
  if (scene) scene->emitterAdd(this);
  if (file && *file) {
    files_.push_back(file);
    fileLoad(file);
  }
}

cNodeEmitter::~cNodeEmitter() {
  if (sound_) {
    sound_->stop();
    sound_.reset();
  }
  soundState_.reset();
  if (cScene* s = scene()) s->emitterRemove(this);
  loadAction_.reset();
  unloadAction_.reset();
}

cSound* cNodeEmitter::sound() const { return sound_.get(); }

// Loading and saving share this one sequence, so the order of the fields is the stored layout:
// moving or inserting one makes existing streams read wrongly.
cStream& cNodeEmitter::serialize(cStream& stream) {
  cNode::serialize(stream);
  stream.serialize(volume_);
  stream.serialize(frequency_);
  stream.serialize(loop_);
  stream.serialize(stereoOverlay_);
  stream.serialize(frequencyRandomize_);
  stream.serialize(volumeRandomize_);
  stream.serialize(innerCone_);
  stream.serialize(outerCone_);
  stream.serialize(outerConeGain_);
  stream.serialize(playing_);
  serializeStringVector(stream, files_);
  // Reading fills the fields directly, past the setters, so the sound has to be brought into line
  // with them here.
  if (stream.isLoading()) {
    for (std::string& file : files_) file = sampleName(file);
    soundSystemLoaded();
  }
  return stream;
}

// The base update comes first because placeApply reads the node's world transform. The distance is
// passed on at every update, the place only when the world transform changed.
void cNodeEmitter::worldTransformUpdate(Base::tTime previous) {
  cNode::worldTransformUpdate(previous);
  if (!sound_) return;
  sound_->distanceSet(kDistance);
  if (flags_ & eFlagWorldChanged) placeApply();
}

// An emitter has one sound: the first file creates it, and a later one replaces the file of that
// same sound.
void cNodeEmitter::fileLoad(const char* file) {
  cSoundSystem* system = cSoundSystem::instance();
  if (!system) return;
  std::string found;
  // The sample is read from the file system: the name the file manager
  // found it under (which may hold '\' and another case) as the file
  // system spells it.
  if (cFileManager::instance()->exists(file, "WAV", found)) found = Platform::pathResolve(found.c_str());
  if (sound_) sound_->fileSet(found.c_str());
  else sound_ = system->soundCreate(found.c_str());
}

// A looping sound that already plays is left alone, while a one-shot is passed on at every call.
// Neither play nor stop touches playing_, which loopSet and stereoOverlaySet consult when they
// restart the sound.
void cNodeEmitter::play() {
  if (!sound_ || !enabled_) return;
  if (loop_ && sound_->playingCount() != 0) return;
  sound_->play();
}

void cNodeEmitter::stop() {
  if (!sound_ || !enabled_) return;
  sound_->stop();
}

// The field keeps the value as given and only the sound gets the limited one: 70000 is stored as
// 70000 but sent as 65535, and -3.5 is sent as 0.
void cNodeEmitter::volumeSet(float value) {
  volume_ = value;
  if (sound_) sound_->volumeSet(volumeOf(value));
}

void cNodeEmitter::frequencySet(float value) {
  frequency_ = value;
  if (sound_) sound_->frequencySet(truncateToInt32(value));
}

// An unchanged value returns early, so setting it again does not interrupt the sound. A change
// stops it first; with playing_ set, switching to looping starts it again, while switching looping
// off leaves it stopped.
void cNodeEmitter::loopSet(bool loop) {
  if (loop == loop_) return;
  loop_ = loop;
  if (!sound_) return;
  sound_->stop();
  sound_->loopSet(0, loop ? -1 : 0);
  if (playing_ && loop) sound_->play();
}

// Stops the sound for the change as loopSet does, but with playing_ set it restarts for either
// value.
void cNodeEmitter::stereoOverlaySet(bool stereo) {
  if (stereo == stereoOverlay_) return;
  stereoOverlay_ = stereo;
  if (!sound_) return;
  sound_->stop();
  sound_->stereoOverlaySet(stereo);
  if (playing_) sound_->play();
}

void cNodeEmitter::frequencyRandomizeSet(float value) {
  frequencyRandomize_ = value;
  if (sound_) sound_->frequencyRandomizeSet(truncateToInt32(value));
}

void cNodeEmitter::volumeRandomizeSet(float value) {
  volumeRandomize_ = value;
  if (sound_) sound_->volumeRandomizeSet(truncateToInt32(value));
}

void cNodeEmitter::innerConeSet(float degrees) {
  innerCone_ = degrees;
  coneApply();
}

void cNodeEmitter::outerConeSet(float degrees) {
  outerCone_ = degrees;
  coneApply();
}

void cNodeEmitter::outerConeGainSet(float gain) {
  outerConeGain_ = gain;
  coneApply();
}

// The sound takes the whole cone in one call, so each of the three setters sends all three values.
// Angles are cut to whole numbers (45.9 becomes 45); the gain stays a float.
void cNodeEmitter::coneApply() {
  if (sound_) sound_->coneSet(truncateToInt32(innerCone_), truncateToInt32(outerCone_), outerConeGain_);
}

// The caller makes sure there is a sound. Z is mirrored for the sound system: position (1, 2, 3)
// is sent as (1, 2, -3). The node faces along its negative z axis, so the third axis is negated
// and then mirrored, which leaves m[10] with its sign. cIndexAudioSimple::listenerUpdate mirrors
// the listener the same way, and the two must stay in step.
void cNodeEmitter::placeApply() {
  const Base::cVector3<float> p = worldPosition();
  const float* m = worldTransform_.m;
  sound_->positionSet(p.x, p.y, -p.z);
  sound_->directionSet(-m[8], -m[9], m[10]);
}

// After an unload the sound comes back from its saved state; if there is no sound system yet, that
// state is kept for the next call. Otherwise the files are loaded and every setting is sent. With
// two files the second ends up in the sound, since fileLoad replaces the first.
void cNodeEmitter::soundSystemLoaded() {
  cSoundSystem* system = cSoundSystem::instance();
  if (!sound_ && soundState_) {
    if (system) sound_ = system->soundRestore(*soundState_);
    return;
  }
  for (const std::string& file : std::vector<std::string>(files_)) fileLoad(file.c_str());
  if (!sound_) return;
  sound_->volumeSet(volumeOf(volume_));
  sound_->frequencySet(truncateToInt32(frequency_));
  sound_->loopSet(0, loop_ ? -1 : 0);
  sound_->stereoOverlaySet(stereoOverlay_);
  sound_->frequencyRandomizeSet(truncateToInt32(frequencyRandomize_));
  sound_->volumeRandomizeSet(truncateToInt32(volumeRandomize_));
  coneApply();
  placeApply();
}

// The state is taken from the sound, so it must be saved before the sound is released.
void cNodeEmitter::soundSystemUnloaded() {
  if (!sound_) return;
  soundState_ = sound_->stateSave();
  sound_.reset();
}

// --- commands ------------------------------------------------------------------------------

namespace {

// Argument 0 as an emitter, else the usage error.
cRefPtr<cNodeEmitter> emitterArgument(cContext& context, const char* usage) {
  // On failure the result is null and the error is already set, so callers only test the pointer.
  cRefPtr<cNodeEmitter> emitter;
  if (!argumentObject(context, 0, emitter)) context.errorSet("%s", usage);
  return emitter;
}

}  // namespace

void emitterPlayCommand(cRefPtr<cContext>& context, cEvent*) {
  if (!context) return;
  if (const cRefPtr<cNodeEmitter> emitter = emitterArgument(*context, "Expected <emitter>\n")) emitter->play();
}

void emitterStopCommand(cRefPtr<cContext>& context, cEvent*) {
  if (!context) return;
  if (const cRefPtr<cNodeEmitter> emitter = emitterArgument(*context, "Expected <component>\n")) emitter->stop();
}

}  // namespace Tarnwick::Scene
