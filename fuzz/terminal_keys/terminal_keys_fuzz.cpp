// Terminal input from arbitrary bytes, arriving in pieces the way reads
// deliver it (the first byte sets the piece size). Every key taken must use
// up input, a character key is never a control byte, and the parser must
// come to an end.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/console/terminal_keys.h"

using namespace Tarnwick::Platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] % 16 + 1;
  const std::string all(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t fed = 0;
  std::string input;
  auto more = [&] {
    if (fed >= all.size()) return false;
    const size_t n = std::min(piece, all.size() - fed);
    input.append(all, fed, n);
    fed += n;
    return true;
  };
  more();
  cConsoleKeyEvent key;
  for (;;) {
    const size_t before = input.size() + (all.size() - fed);
    if (terminalKeyParse(input, key, more)) {
      if (key.key == eConsoleKey::Character && static_cast<unsigned char>(key.character) < 0x20) std::abort();
      if (input.size() + (all.size() - fed) >= before) std::abort();
      continue;
    }
    // No key left means nothing left in hand; then the next read, if any.
    if (!input.empty()) std::abort();
    if (!more()) break;
  }
  return 0;
}
