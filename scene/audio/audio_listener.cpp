// The audio index's listener update: where the listener stands and which
// reverb zone it is in, handed to the sound system.
#include "scene/audio/node_reverb.h"
#include "scene/geometry/index_simple.h"
#include "util/sound/sound.h"

namespace Tarnwick::Scene {

namespace {

// The zone's world box first (cheap, and the same half-open rule), then the
// point in the zone's own frame against its own box, so that a rotated
// zone holds only what lies inside it.
bool zoneHolds(const cNodeReverb& zone, const Base::cVector3<float>& p) {
  if (!zone.worldBounds().contains(p)) return false;
  const Base::cVector3<float> local = transformPoint(p, zone.worldTransform().inverse());
  return zone.bounds().contains(local);
}

}  // namespace

void cIndexAudioSimple::listenerUpdate(cNode* listener) {
  Util::cSoundSystem* system = Util::cSoundSystem::instance();
  if (!system || !listener) return;
  const Base::cMatrix4<float>& w = listener->worldTransform();
  const Base::cVector3<float> p(w.m[12], w.m[13], w.m[14]);

  cNodeReverb* found = nullptr;
  for (const auto& [id, node] : zones_) {
    auto* zone = dynamic_cast<cNodeReverb*>(node);
    if (zone && zoneHolds(*zone, p)) {
      found = zone;
      break;
    }
  }

  if (!found) {
    if (currentZone_) system->reverbMixSet(0.0f);
    currentZone_ = nullptr;
    currentZoneStale_ = false;
  } else if (found != currentZone_ || currentZoneStale_) {
    system->reverbSet(found->preDelay(), found->decayTime(), found->stereoWidth(), found->hfDamping(), 0.5f,
                      found->erLevel(), 1.0f, found->reverbLevel());
    currentZone_ = found;
    currentZoneStale_ = false;
  }

  system->listenerPositionSet(p.x, p.y, -p.z);
  system->listenerOrientationSet(-w.m[8], -w.m[9], w.m[10], w.m[4], w.m[5], -w.m[6]);
}

}  // namespace Tarnwick::Scene
