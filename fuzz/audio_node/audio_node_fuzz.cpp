// Reads up to four objects of a scene file's object stream from arbitrary
// bytes with a sound system installed, so that loaded emitters look their
// samples up and make their sounds; then the nodes hang under World, the
// scene updates, the audio index places a listener at the origin among the
// zones, and every emitter plays and stops.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/system/debug_output.h"
#include "scene/audio/node_emitter.h"
#include "scene/audio/node_reverb.h"
#include "scene/core/node_dummy.h"
#include "scene/core/scene.h"
#include "scene/geometry/index_simple.h"
#include "tests/support/vector_file.h"
#include "util/sound/sound.h"
#include "util/stream/stream.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Util::cRefPtr;

namespace {

void quiet(const char*, void*) {}

// Keeps the readable node types in the program.
[[maybe_unused]] const void* const types[] = {&cNodeEmitter::description_, &cNodeReverb::description_};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = (Platform::debugOutputHookSet(&quiet), true);
  (void)silenced;
  Util::cSoundSystem sound;
  Util::cSoundSystem::instanceSet(&sound);
  cRefPtr<cScene> scene(new cScene("Fuzz"));
  cRefPtr<cIndexAudioSimple> audio(new cIndexAudioSimple);
  scene->indices().push_back(audio);
  {
    Test::cTestFileVector file(std::vector<uint8_t>(data, data + size));
    std::vector<cRefPtr<cNode>> nodes;
    {
      std::unique_ptr<Util::cStream> stream(Util::cStream::create(Util::cStream::eLoad, &file));
      try {
        for (int i = 0; i < 4 && !file.eof(); ++i) {
          cRefPtr<Util::cSerializable> object;
          Util::serializeObjectRead(*stream, object);
          if (auto* node = dynamic_cast<cNode*>(object.get())) nodes.emplace_back(node);
        }
      } catch (const Util::cFileException&) {
      }
    }
    cRefPtr<cNode> listener(new cNodeDummy("Listener"));
    listener->enabledSet(true);
    listener->parentSet(scene->world());
    for (const cRefPtr<cNode>& node : nodes) {
      if (node->parent()) continue;
      node->enabledSet(true);
      node->parentSet(scene->world());
    }
    scene->update();
    audio->listenerUpdate(listener.get());
    for (const cRefPtr<cNode>& node : nodes) {
      if (auto* emitter = dynamic_cast<cNodeEmitter*>(node.get())) {
        emitter->play();
        emitter->stop();
      }
    }
    for (const cRefPtr<cNode>& node : nodes) node->parentSet(nullptr);
    listener->parentSet(nullptr);
    scene->update();
    audio->listenerUpdate(listener.get());
  }
  scene->indexRemove(audio);
  audio.reset();
  scene.reset();
  Util::cSoundSystem::instanceSet(nullptr);
  return 0;
}
