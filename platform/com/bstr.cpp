/*
 * Allocates and frees counted UTF-16 strings and converts them to and from UTF-8. The allocating
 * calls end in one routine that lays out the block, and the length calls read the count back from
 * the header instead of searching for a terminator. Freeing steps back from the text pointer to
 * the start of the block, so a pointer given to these functions must be null or come from this
 * allocator. The converters work on ordinary strings, and the BSTR variants wrap them.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>

namespace Tarnwick::Platform {

namespace {

// The block: 4 bytes of length, the characters, a 16-bit terminator. The
// length sits right before the text, which starts 8 bytes into the block so
// the characters stay 8-byte aligned.
constexpr size_t kHeader = 8;

// With the cap, header, text and terminator add up to at most 0x7FFFFFFA bytes, so the size given
// to malloc cannot overflow. Null data gives zeroed text.
BSTR allocate(const void* data, uint32_t bytes) {
  if (bytes > kBstrMaxBytes) return nullptr;
  auto* block = static_cast<char*>(std::malloc(kHeader + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  char* text = block + kHeader;
  std::memcpy(text - 4, &bytes, 4);
  if (data)
    std::memcpy(text, data, bytes);
  else
    std::memset(text, 0, bytes);
  // Terminated whether or not the byte count is even.
  text[bytes] = 0;
  // Two single-byte stores, since after an odd count the terminator starts at an odd address.
  text[bytes + 1] = 0;
  return reinterpret_cast<BSTR>(text);
}

// Undoes the offset added in allocate(); free() needs the address malloc returned, not the text
// pointer.
char* blockOf(BSTR b) { return reinterpret_cast<char*>(b) - kHeader; }

// Windows-1252 bytes 0x80..0x9F; the five it leaves undefined map to the
// control characters of the same value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes outside 0x80..0x9F equal their code point; 0x80 itself becomes U+20AC.
char16_t cp1252(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b; }

// Decodes one well-formed UTF-8 sequence at s[i]; 0 when it is not one (too
// short, a bad continuation, overlong, a surrogate or beyond U+10FFFF).
size_t utf8Sequence(std::string_view s, size_t i, char32_t& cp) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  // Reads s[i] unchecked, so the caller must pass an index inside the text.
  unsigned char lead = b(0);
  size_t n;
  char32_t min;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    // Stray continuation bytes land here, as do 0xC0 and 0xC1, which could start nothing but
    // overlong forms, and leads above 0xF4, which would pass U+10FFFF.
    return 0;
  }
  // Must come before the loop, which reads up to s[i + n - 1].
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // min catches overlong forms: E0 80 80 decodes to 0, below the 0x800 where three bytes become
  // necessary.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

// Copies up to the first zero character; text with embedded zeros needs SysAllocStringLen().
BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  size_t n = 0;
  while (text[n]) ++n;
  if (n > kBstrMaxBytes / sizeof(OLECHAR)) return nullptr;
  return allocate(text, static_cast<uint32_t>(n * sizeof(OLECHAR)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // Checked before multiplying, because the product is 32 bits wide: 0x80000001 characters would
  // wrap to 2 bytes.
  if (length > kBstrMaxBytes / sizeof(OLECHAR)) return nullptr;
  return allocate(text, length * static_cast<uint32_t>(sizeof(OLECHAR)));
}

BSTR SysAllocStringByteLen(const char* data, UINT bytes) { return allocate(data, bytes); }

BOOL SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT length) {
  if (!bstr) return 0;
  // Copy first: `text` may point into the old string.
  BSTR fresh = SysAllocStringLen(text, length);
  if (!fresh) return 0;
  // The old string goes only once the new one exists, so a failure leaves the caller's string
  // intact.
  SysFreeString(*bstr);
  *bstr = fresh;
  return 1;
}

void SysFreeString(BSTR bstr) {
  if (bstr) std::free(blockOf(bstr));
}

// Reads the stored count, so embedded zeros are included and null counts as empty.
UINT SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<char*>(bstr) - 4, 4);
  return bytes;
}

// Rounds down: a string of 5 bytes has 2 characters.
UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

std::u16string utf16FromUtf8(std::string_view s) {
  std::u16string out;
  // Enough for the whole result, as no input byte yields more than one UTF-16 unit.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t n = utf8Sequence(s, i, cp);
    if (n == 0) {
      // Just this one byte is consumed, so a valid sequence right after a bad byte still decodes
      // as UTF-8.
      out += cp1252(static_cast<unsigned char>(s[i]));
      ++i;
      continue;
    }
    i += n;
    if (cp >= 0x10000) {
      // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give 0xD83D and
      // lower bits 0x200 give 0xDE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string utf8FromUtf16(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // A high surrogate counts only with a low one right behind it; both units are then consumed
    // together.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

BSTR bstrFromUtf8(std::string_view text) {
  std::u16string u = utf16FromUtf8(text);
  // Tested on the full size, before the cast to UINT could cut it short.
  if (u.size() > kBstrMaxBytes / sizeof(OLECHAR)) return nullptr;
  return SysAllocStringLen(u.data(), static_cast<UINT>(u.size()));
}

std::string bstrToUtf8(BSTR bstr) {
  if (!bstr) return {};
  // Takes the counted length, so embedded zeros survive; an odd last byte is dropped.
  return utf8FromUtf16(std::u16string_view(bstr, SysStringLen(bstr)));
}

}  // namespace Tarnwick::Platform
