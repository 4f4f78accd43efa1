// A module that opens a label font, as the control library does, and is
// then unloaded.
#include "platform/font/font.h"
#include "util/base/export.h"

// Opens a face; true when that worked.
TW_EXPORT bool tw_font_module_open() {
  auto font = Tarnwick::Platform::cFont::open("Arial", 20, 400);
  return font != nullptr;
}
