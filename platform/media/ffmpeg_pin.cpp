// FFmpeg stays loaded for the life of the process once a module that uses
// it is loaded, as the GL driver does. Its libraries, and what they load in
// turn (thread pools, crypto and image libraries), keep memory from their
// own start-up that they never free: were they unmapped with the module
// that brought them, that memory would be left with nothing pointing at
// it. Our module itself still unloads.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

#include "platform/system/module.h"

namespace Tarnwick::Platform {
namespace {

struct tPin {
  tPin() {
    libraryPin(reinterpret_cast<const void*>(&avformat_version));
    libraryPin(reinterpret_cast<const void*>(&avcodec_version));
    libraryPin(reinterpret_cast<const void*>(&avutil_version));
    libraryPin(reinterpret_cast<const void*>(&swscale_version));
  }
} pinned;

}  // namespace
}  // namespace Tarnwick::Platform
