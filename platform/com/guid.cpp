/*
 * Converts GUIDs between their binary fields and the braced text form; guidText writes upper case
 * digits, and guidParse takes either case.
 */
#include <cstdio>

#include "platform/com/types.h"

namespace Tarnwick::Platform {

std::string guidText(const GUID& g) {
  // 38 characters plus the terminator.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return text;
}

bool guidParse(const char* text, GUID& out) {
  if (!text) return false;
  // {8-4-4-4-12}: 38 characters, dashes at fixed places, hex elsewhere.
  static constexpr char kForm[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  uint8_t digits[32];
  int n = 0;
  // A short string fails safely: its terminator matches neither a fixed character nor a hex digit,
  // so nothing past it is read.
  for (int i = 0; i < 38; ++i) {
    char c = text[i];
    if (kForm[i] != 'X') {
      if (c != kForm[i]) return false;
      continue;
    }
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    digits[n++] = static_cast<uint8_t>(d);
  }
  if (text[38] != 0) return false;
  // Reads count digits from index at, most significant first: 1, A, 2, F gives 0x1A2F.
  auto field = [&](int at, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = v * 16 + digits[at + i];
    return v;
  };
  GUID g;
  g.Data1 = field(0, 8);
  g.Data2 = static_cast<uint16_t>(field(8, 4));
  g.Data3 = static_cast<uint16_t>(field(12, 4));
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(field(16 + 2 * i, 2));
  // Assigned last, so a failed parse leaves out unchanged.
  out = g;
  return true;
}

}  // namespace Tarnwick::Platform
