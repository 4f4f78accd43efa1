// Reads arbitrary bytes as a mesh from a scene file's object stream, then
// uses it the way the engine does: bounds and memory, vertex comparison,
// equality with itself, and the render buffers on the recording renderer.
#include <cstdint>

#include "fuzz/support/object_read.h"
#include "scene/core/scene.h"
#include "scene/geometry/mesh.h"
#include "tests/support/recording_renderer.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Util::cRefPtr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cRefPtr<cScene> scene = new cScene("Fuzz");
  const Fuzz::cObjectHeld object = Fuzz::objectRead(data, size);
  auto* mesh = dynamic_cast<cMesh*>(object.get());
  if (!mesh) return 0;
  (void)mesh->bounds();
  (void)mesh->memorySize();
  (void)mesh->isEqual(*mesh);
  const uint32_t n = mesh->vertexCount();
  for (uint32_t i = 1; i < n && i < 64; ++i) {
    (void)mesh->vertexEqual(i - 1, i);
    (void)mesh->vertexLess(i, i - 1);
  }
  cRefPtr<Test::cRecordingRenderer> renderer = new Test::cRecordingRenderer;
  mesh->validate(renderer.get());
  if (n > 1 && n < 4096) mesh->vertexInterpolate(0, n - 1, 0.5f);
  return 0;
}
