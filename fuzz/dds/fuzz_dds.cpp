// The renderer's DDS reader over arbitrary bytes: it loads or fails, and
// every level it loads holds the bytes its size needs, all readable.
#include <cstddef>
#include <cstdint>

#include "renderer_opengl/dds_reader.h"
#include "util/store/file_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Tarnwick;
  if (size > (1u << 24)) return 0;
  Util::cRefPtr<Util::cFile> file(new Util::cFileMemory(data, unsigned(size)));
  Renderer_OpenGL::nv_dds::CDDSReader reader;
  if (!reader.load(file.get())) {
    if (reader.valid() || !reader.images().empty()) __builtin_trap();
    return 0;
  }
  volatile unsigned sum = 0;
  for (const Renderer_OpenGL::nv_dds::CTexture& image : reader.images()) {
    for (int level = 0; level < image.levelCount(); ++level) {
      const Renderer_OpenGL::nv_dds::CSurface& surface = image.level(level);
      const size_t slice = reader.compressed() ? reader.sizeCompressed(surface.width(), surface.height())
                                               : reader.sizeUncompressed(surface.width(), surface.height());
      if (surface.size() < slice * size_t(surface.depth())) __builtin_trap();
      for (size_t i = 0; i < surface.size(); ++i) sum = sum + surface.pixels()[i];
    }
  }
  return 0;
}
