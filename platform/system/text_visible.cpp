#include "platform/system/text_visible.h"

namespace Tarnwick::Platform {

namespace {

bool isC1Second(unsigned char c) noexcept { return c >= 0x80 && c <= 0x9f; }

// The bytes of the control character at p (0 when there is none there):
// one for C0 and DEL, two for a C1 control in UTF-8 (C2 80 .. C2 9F). A tab
// is none, and a line end only when `lineEnds` is set.
size_t controlAt(const unsigned char* p, size_t left, bool lineEnds = false) noexcept {
  const unsigned char c = p[0];
  if (c < 0x20) return c == '\t' || (c == '\n' && !lineEnds) ? 0 : 1;
  if (c == 0x7f) return 1;
  if (c == 0xc2 && left > 1 && isC1Second(p[1])) return 2;
  return 0;
}

bool shortEscape(unsigned char c) noexcept { return c == '\n' || c == '\r'; }

// The characters the escape of a control of `n` bytes, the first `c`, takes.
size_t escapeWidth(unsigned char c, size_t n) noexcept { return n == 1 && shortEscape(c) ? 2 : 4 * n; }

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

size_t textOneLine(char* text, size_t size, size_t capacity) noexcept {
  if (capacity < 2) return 0;
  auto* p = reinterpret_cast<unsigned char*>(text);
  size_t body = size;
  while (body > 0 && p[body - 1] == '\n') --body;
  // How much of the body fits, shown, before the line end and terminator.
  size_t in = 0, out = 0;
  while (in < body) {
    const size_t n = controlAt(p + in, body - in, true);
    const size_t width = n ? escapeWidth(p[in], n) : 1;
    if (out + width > capacity - 2) break;
    in += n ? n : 1;
    out += width;
  }
  // The shown text is never shorter, so it is written from its end back:
  // each byte is read before anything is written over it. A C1 control
  // read backwards is the same as read forwards, since C2 ends none.
  text[out] = '\n';
  text[out + 1] = 0;
  static const char kHex[] = "0123456789abcdef";
  for (size_t r = in, w = out; r > 0;) {
    size_t n = 0;
    if (r >= 2 && p[r - 2] == 0xc2 && isC1Second(p[r - 1])) n = 2;
    else if ((p[r - 1] < 0x20 && p[r - 1] != '\t') || p[r - 1] == 0x7f) n = 1;
    if (n == 0) {
      text[--w] = char(p[--r]);
      continue;
    }
    r -= n;
    const unsigned char bytes[2] = {p[r], n == 2 ? p[r + 1] : static_cast<unsigned char>(0)};
    w -= escapeWidth(bytes[0], n);
    char* at = text + w;
    if (n == 1 && shortEscape(bytes[0])) {
      at[0] = '\\';
      at[1] = bytes[0] == '\n' ? 'n' : 'r';
      continue;
    }
    for (size_t i = 0; i < n; ++i, at += 4) {
      at[0] = '\\';
      at[1] = 'x';
      at[2] = kHex[bytes[i] >> 4];
      at[3] = kHex[bytes[i] & 15];
    }
  }
  return out + 1;
}

}  // namespace Tarnwick::Platform
