// FFmpeg stays loaded for the life of the process once a module that uses
// it is loaded, as the GL driver does. Its libraries, and what they load in
// turn (thread pools, crypto and image libraries), keep memory from their
// own start-up that they never free: were they unmapped with the module
// that brought them, that memory would be left with nothing pointing at
// it. Our module itself still unloads.
#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

namespace Tarnwick::Platform {
namespace {

void pin(const void* symbol) {
  Dl_info info{};
  if (!dladdr(symbol, &info) || !info.dli_fname) return;
  // Already loaded (it is what the symbol lies in): this only marks it.
  if (void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
}

struct tPin {
  tPin() {
    pin(reinterpret_cast<const void*>(&avformat_version));
    pin(reinterpret_cast<const void*>(&avcodec_version));
    pin(reinterpret_cast<const void*>(&avutil_version));
    pin(reinterpret_cast<const void*>(&swscale_version));
  }
} pinned;

}  // namespace
}  // namespace Tarnwick::Platform
