// BSTR: a counted UTF-16 string. The pointer addresses the first character;
// the 32-bit byte length lies just before it and a 16-bit zero just after
// the last byte, so a BSTR can also be read as a terminated string. A null
// BSTR is a valid empty string.
//
// Engine text is UTF-8. Conversion both ways is lossless for valid text;
// bytes that are not UTF-8 decode one by one as Windows-1252 (what text
// written by older tools usually is), and an unpaired surrogate encodes as
// U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/types.h"

namespace Tarnwick::Platform {

using BSTR = OLECHAR*;

// The largest BSTR this layer allocates, in bytes; longer requests fail
// like an allocation failure (null).
constexpr uint32_t kBstrMaxBytes = 0x7FFFFFF0u;

// A copy of a terminated string; null for null.
BSTR SysAllocString(const OLECHAR* text);
// `length` characters from `text`, or uninitialised (zeroed) characters when
// `text` is null.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// `bytes` bytes from `data` (or zeroes), which need not be whole characters.
BSTR SysAllocStringByteLen(const char* data, UINT bytes);
// Replaces *bstr with a copy of `length` characters of `text`; false (and
// *bstr unchanged) when out of memory.
BOOL SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT length);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);

// UTF-8 to a new BSTR (null when out of memory) and back; null reads as "".
BSTR bstrFromUtf8(std::string_view text);
std::string bstrToUtf8(BSTR bstr);
// The conversions themselves, for UTF-16 held elsewhere.
std::u16string utf16FromUtf8(std::string_view text);
std::string utf8FromUtf16(std::u16string_view text);

// Owns one BSTR.
class cBstr {
 public:
  cBstr() = default;
  explicit cBstr(std::string_view utf8) : b_(bstrFromUtf8(utf8)) {}
  static cBstr adopt(BSTR b) {
    cBstr c;
    c.b_ = b;
    return c;
  }
  cBstr(const cBstr&) = delete;
  cBstr& operator=(const cBstr&) = delete;
  cBstr(cBstr&& o) noexcept : b_(o.detach()) {}
  cBstr& operator=(cBstr&& o) noexcept {
    if (this != &o) {
      SysFreeString(b_);
      b_ = o.detach();
    }
    return *this;
  }
  ~cBstr() { SysFreeString(b_); }

  BSTR get() const noexcept { return b_; }
  BSTR* out() {
    SysFreeString(b_);
    b_ = nullptr;
    return &b_;
  }
  BSTR detach() noexcept {
    BSTR b = b_;
    b_ = nullptr;
    return b;
  }
  UINT length() const { return SysStringLen(b_); }
  std::string utf8() const { return bstrToUtf8(b_); }

 private:
  BSTR b_ = nullptr;
};

}  // namespace Tarnwick::Platform
