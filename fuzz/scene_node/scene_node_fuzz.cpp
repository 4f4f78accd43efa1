// Loads node trees from arbitrary bytes in an object stream, as scene and
// node files hold them, then updates what was read: whatever the file says,
// the result must be a tree that the update walks once and that goes away
// cleanly.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/system/debug_output.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "tests/support/vector_file.h"
#include "util/stream/stream.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;

namespace {
void quiet(const char*, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = (Platform::debugOutputHookSet(&quiet), true);
  (void)silenced;
  cRefPtr<Scene::cScene> scene(new Scene::cScene("Fuzz"));
  Test::cTestFileVector file(std::vector<uint8_t>(data, data + size));
  std::vector<cRefPtr<Scene::cNode>> roots;
  {
    std::unique_ptr<cStream> stream(cStream::create(cStream::eLoad, &file));
    try {
      for (int i = 0; i < 4 && !file.eof(); ++i) {
        cRefPtr<cSerializable> object;
        serializeObjectRead(*stream, object);
        if (auto* node = dynamic_cast<Scene::cNode*>(object.get())) roots.emplace_back(node);
      }
    } catch (const cFileException&) {
    }
  }
  for (auto& root : roots) {
    root->parentSet(scene->world());
    root->enabledSet(true);
  }
  scene->update();
  for (auto& root : roots) root->parentSet(nullptr);
  scene->update();
  return 0;
}
