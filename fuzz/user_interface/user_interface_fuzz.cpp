// Loads a user-interface skin record from arbitrary bytes, then composes it
// and draws it through the recording renderer: whatever the record says
// about sizes, regions and runs, nothing may be read or written outside the
// skin. The record may name two pictures that an in-memory store serves.
#include <cstdint>
#include <string>

#include "fuzz/support/node_view.h"
#include "fuzz/support/object_read.h"
#include "scene/core/scene.h"
#include "scene/node/user_interface.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;

namespace {

// An uncompressed 24-bit BMP of a colour ramp with one black pixel.
std::string bmp(int32_t width, int32_t height) {
  const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u, image = stride * uint32_t(height);
  std::string out;
  const auto put = [&](uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char(value >> (8 * i)));
  };
  out += "BM";
  put(54 + image, 4), put(0, 4), put(54, 4);
  put(40, 4), put(uint32_t(width), 4), put(uint32_t(height), 4), put(1, 2), put(24, 2), put(0, 4), put(image, 4);
  out.append(16, '\0');
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) put(x == 1 && y == 1 ? 0 : 0x204080u + uint32_t(40 * x + y), 3);
    put(0, int(stride - uint32_t(width) * 3));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The pictures and the effect's layers the skin records name.
  static const bool mounted =
      (Fuzz::filesMount({{"skin.bmp", bmp(4, 3)}, {"small.bmp", bmp(2, 2)}, {"UserInterface.layers", "Front\n"}}),
       true);
  (void)mounted;
  cRefPtr<Scene::cScene> scene(new Scene::cScene("Fuzz"));
  cRefPtr<Scene::cNodeUserInterface> node(new Scene::cNodeUserInterface("Skin"));
  Fuzz::recordRead(*node, data, size);
  node->compose();
  for (size_t n = 0; n < node->regions().size(); ++n) node->regionFill(int(n + 1), int(n % 7) - 1, node->regions()[n].rect);

  Test::tEffectScript script;
  script.passes.push_back({"Front", 0x100, {}, {}});
  script.parameters.push_back({"diffuseMap", "DiffuseMap", kValueRef, 1, {}});
  Fuzz::tNodeView view(node.get(), script, 0x7ff);
  for (int frame = 0; frame < 2; ++frame) view.passRun();
  return 0;
}
