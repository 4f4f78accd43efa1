// Entry points of libmobuControl.so.
#include "util/base/export.h"

#ifndef TW_VERSION
#define TW_VERSION "0.1"
#endif

// What the host prints about the library it embeds.
TW_EXPORT const char* Tarnwick_ControlBuildInfo() {
  return "mobuControl " TW_VERSION " (" __DATE__ " " __TIME__ ", "
#if defined(__clang__)
         "clang " __clang_version__
#else
         "gcc " __VERSION__
#endif
         ")";
}
