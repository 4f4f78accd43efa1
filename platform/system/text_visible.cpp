#include "platform/system/text_visible.h"

namespace Tarnwick::Platform {

namespace {

// The bytes of the control character at p (0 when there is none there):
// one for C0 and DEL, two for a C1 control in UTF-8 (C2 80 .. C2 9F).
size_t controlAt(const unsigned char* p, size_t left) noexcept {
  const unsigned char c = p[0];
  if (c < 0x20) return c == '\n' || c == '\t' ? 0 : 1;
  if (c == 0x7f) return 1;
  if (c == 0xc2 && left > 1 && p[1] >= 0x80 && p[1] <= 0x9f) return 2;
  return 0;
}

}  // namespace

bool textHasControls(const char* text, size_t size) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < size; ++i)
    if (controlAt(p + i, size - i)) return true;
  return false;
}

void textVisibleAppend(std::string& out, const char* text, size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t plain = 0;  // start of the run not yet appended
  for (size_t i = 0; i < size;) {
    const size_t control = controlAt(p + i, size - i);
    if (!control) {
      ++i;
      continue;
    }
    out.append(text + plain, i - plain);
    out += '?';
    i += control;
    plain = i;
  }
  out.append(text + plain, size - plain);
}

}  // namespace Tarnwick::Platform
