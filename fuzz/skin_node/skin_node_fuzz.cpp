// Reads up to four objects of a scene file's object stream from arbitrary
// bytes, then uses the skin nodes among them as a draw would: each part's
// mesh gets its buffers on the recording renderer and its morphs and
// skinning recomputed into them; instance-block nodes hand out their block's
// random vectors.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/system/debug_output.h"
#include "scene/core/scene.h"
#include "scene/geometry/node_instance_block.h"
#include "scene/geometry/node_skin.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/vector_file.h"
#include "util/stream/stream.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Util::cRefPtr;

namespace {

void quiet(const char*, void*) {}

// Keeps the readable node types in the program.
[[maybe_unused]] const void* const types[] = {&cNodeSkin::description_, &cNodeInstanceBlock::description_,
                                              &cInstanceBlock::description_};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = (Platform::debugOutputHookSet(&quiet), true);
  (void)silenced;
  cRefPtr<cScene> scene(new cScene("Fuzz"));
  Test::cTestFileVector file(std::vector<uint8_t>(data, data + size));
  std::vector<cRefPtr<Util::cSerializable>> objects;
  {
    std::unique_ptr<Util::cStream> stream(Util::cStream::create(Util::cStream::eLoad, &file));
    try {
      for (int i = 0; i < 4 && !file.eof(); ++i) {
        cRefPtr<Util::cSerializable> object;
        Util::serializeObjectRead(*stream, object);
        objects.push_back(object);
      }
    } catch (const Util::cFileException&) {
    }
  }
  cRefPtr<Test::cRecordingRenderer> renderer(new Test::cRecordingRenderer);
  for (const cRefPtr<Util::cSerializable>& object : objects) {
    if (auto* skin = dynamic_cast<cNodeSkin*>(object.get())) {
      for (size_t p = 0; p < skin->parts().size(); ++p) {
        cMesh* mesh = skin->parts()[p].mesh.get();
        if (!mesh) continue;
        mesh->validate(renderer.get());
        mesh->dynamicStreamsUpdate(skin, int(p));
      }
    } else if (auto* node = dynamic_cast<cNodeInstanceBlock*>(object.get())) {
      if (cInstanceBlock* block = node->mInstanceBlock().get()) {
        (void)block->randomTranslate();
        (void)block->randomRotate();
        (void)block->randomScale();
      }
    }
  }
  // Let go of as a scene lets go of what it loaded: loops among what was
  // read go too.
  Util::serializeLoopsRelease(std::move(objects));
  return 0;
}
