#include "platform/system/text_visible.h"

namespace Tarnwick::Platform {

namespace {

bool continuation(unsigned char c) noexcept { return c >= 0x80 && c <= 0xbf; }

// The bytes of the well-formed UTF-8 character of two to four bytes at p,
// within `left` bytes; 0 when none starts there.
size_t utf8At(const unsigned char* p, size_t left) noexcept {
  const unsigned char c = p[0];
  // Its bytes, and the range of its second byte: narrower where the rest
  // would make an overlong form, a surrogate or a code point past U+10FFFF.
  size_t n = 0;
  unsigned char low = 0x80, high = 0xbf;
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    if (c == 0xe0) low = 0xa0;
    if (c == 0xed) high = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    if (c == 0xf0) low = 0x90;
    if (c == 0xf4) high = 0x8f;
  }
  if (n == 0 || left < n || p[1] < low || p[1] > high) return 0;
  for (size_t i = 2; i < n; ++i)
    if (!continuation(p[i])) return 0;
  return n;
}

// A character of the text: its bytes, and whether it is a control.
struct tChar {
  size_t bytes;
  bool control;
};

// The character at p, within `left` bytes: a well-formed UTF-8 character
// whole, else one byte. The controls are the C0 ones but tab (and line
// end, unless `lineEnds` is set), DEL, the C1 controls in UTF-8 (C2 80 ..
// C2 9F), and a byte 0x80 to 0x9f that is part of no character, which a
// terminal taking 8-bit controls reads as a C1 control (0x9b as CSI).
tChar charAt(const unsigned char* p, size_t left, bool lineEnds = false) noexcept {
  const unsigned char c = p[0];
  if (c < 0x20) return {1, !(c == '\t' || (c == '\n' && !lineEnds))};
  if (c < 0x80) return {1, c == 0x7f};
  if (const size_t n = utf8At(p, left)) return {n, c == 0xc2 && p[1] <= 0x9f};
  return {1, c <= 0x9f};
}

// The character that ends at p[end - 1], as charAt met it walking from the
// start: a well-formed character of several bytes starts at the last byte
// before `end` that is not a continuation byte, and ends at `end` exactly;
// anything else is one byte. Only the bytes before `end` are read.
tChar charBefore(const unsigned char* p, size_t end) noexcept {
  if (continuation(p[end - 1]))
    for (size_t n = 2; n <= 4 && n <= end; ++n) {
      if (continuation(p[end - n])) continue;
      if (utf8At(p + end - n, n) == n) return charAt(p + end - n, n, true);
      break;
    }
  return charAt(p + end - 1, 1, true);
}

bool shortEscape(unsigned char c) noexcept { return c == '\n' || c == '\r'; }

// The characters the escape of a control of `n` bytes, the first `c`, takes.
size_t escapeWidth(unsigned char c, size_t n) noexcept { return n == 1 && shortEscape(c) ? 2 : 4 * n; }

}  // namespace

bool textHasControls(const char* text, size_t size) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < size;) {
    const tChar at = charAt(p + i, size - i);
    if (at.control) return true;
    i += at.bytes;
  }
  return false;
}

void textVisibleAppend(std::string& out, const char* text, size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t plain = 0;  // start of the run not yet appended
  for (size_t i = 0; i < size;) {
    const tChar at = charAt(p + i, size - i);
    i += at.bytes;
    if (!at.control) continue;
    out.append(text + plain, i - at.bytes - plain);
    out += '?';
    plain = i;
  }
  out.append(text + plain, size - plain);
}

size_t textOneLine(char* text, size_t size, size_t capacity) noexcept {
  if (capacity < 2) return 0;
  auto* p = reinterpret_cast<unsigned char*>(text);
  size_t body = size;
  while (body > 0 && p[body - 1] == '\n') --body;
  // How much of the body fits, shown, before the line end and terminator:
  // whole characters, so that the walk back below meets the same ones.
  size_t in = 0, out = 0;
  while (in < body) {
    const tChar at = charAt(p + in, body - in, true);
    const size_t width = at.control ? escapeWidth(p[in], at.bytes) : at.bytes;
    if (out + width > capacity - 2) break;
    in += at.bytes;
    out += width;
  }
  // The shown text is never shorter, so it is written from its end back:
  // each byte is read before anything is written over it.
  text[out] = '\n';
  text[out + 1] = 0;
  static const char kHex[] = "0123456789abcdef";
  for (size_t r = in, w = out; r > 0;) {
    const tChar at = charBefore(p, r);
    r -= at.bytes;
    if (!at.control) {
      for (size_t i = at.bytes; i-- > 0;) text[--w] = char(p[r + i]);
      continue;
    }
    const unsigned char bytes[2] = {p[r], at.bytes == 2 ? p[r + 1] : static_cast<unsigned char>(0)};
    w -= escapeWidth(bytes[0], at.bytes);
    char* put = text + w;
    if (at.bytes == 1 && shortEscape(bytes[0])) {
      put[0] = '\\';
      put[1] = bytes[0] == '\n' ? 'n' : 'r';
      continue;
    }
    for (size_t i = 0; i < at.bytes; ++i, put += 4) {
      put[0] = '\\';
      put[1] = 'x';
      put[2] = kHex[bytes[i] >> 4];
      put[3] = kHex[bytes[i] & 15];
    }
  }
  return out + 1;
}

}  // namespace Tarnwick::Platform
