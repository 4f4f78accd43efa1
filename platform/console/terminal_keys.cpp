/*
 * Turns raw terminal bytes into key events, one per call, consuming them from the front of the
 * caller's buffer. Bytes other than Escape are decoded at once; an Escape sequence is first
 * completed through the callback, then split into parameters and a final byte that selects the
 * key. Input that makes no key is skipped and the loop tries what follows.
 */
#include "platform/console/terminal_keys.h"

#include <cstdlib>

namespace Tarnwick::Platform {

bool terminalKeyParse(std::string& input, cConsoleKeyEvent& key, const std::function<bool()>& more) {
  while (!input.empty()) {
    unsigned char c = static_cast<unsigned char>(input[0]);
    // Reset on each round, so Shift from a skipped sequence cannot leak into the next key.
    key = cConsoleKeyEvent{};
    if (c != 0x1b) {
      input.erase(0, 1);
      switch (c) {
        case '\r':
        case '\n': key.key = eConsoleKey::Enter; return true;
        case '\t': key.key = eConsoleKey::Tab; return true;
        case 0x7f:
        case 0x08: key.key = eConsoleKey::Backspace; return true;
        case 0x01: key.key = eConsoleKey::Home; return true;
        case 0x05: key.key = eConsoleKey::End; return true;
        case 0x04: key.key = eConsoleKey::Close; return true;  // Ctrl+D
        default:
          if (c < 0x20) continue;  // other control keys do nothing
          key.key = eConsoleKey::Character;
          key.character = static_cast<char>(c);
          return true;
      }
    }
    // ESC [ params final, or ESC O final.
    while (input.size() < 2 && more()) {
    }
    if (input.size() < 2) {
      input.erase(0, 1);  // a lone Escape does nothing
      continue;
    }
    // Only the Escape goes; the byte after it is parsed as a key of its own, so ESC x gives the
    // character x.
    if (input[1] != '[' && input[1] != 'O') {
      input.erase(0, 1);
      continue;
    }
    // The search starts after '[', which itself lies in the range of final bytes.
    size_t end = 2;
    for (;;) {
      while (end < input.size() && !(input[end] >= 0x40 && input[end] <= 0x7e)) ++end;
      if (end < input.size()) break;
      // The length limit stops a sender that never supplies a final byte from growing the buffer
      // endlessly.
      if (end > 32 || !more()) {
        input.clear();  // a broken sequence: drop it
        return false;
      }
    }
    std::string params = input.substr(2, end - 2);
    char final = input[end];
    input.erase(0, end + 1);
    int first = std::atoi(params.c_str());
    int modifier = 1;
    if (size_t semi = params.find(';'); semi != std::string::npos) modifier = std::atoi(params.c_str() + semi + 1);
    // The modifier is one plus a bit mask with Shift as bit 0: "ESC [1;2A" has modifier 2, mask 1,
    // so it is Shift+Up, while 5 (mask 4) leaves Shift off.
    key.shift = modifier > 1 && ((modifier - 1) & 1) != 0;
    switch (final) {
      case 'A': key.key = eConsoleKey::Up; return true;
      case 'B': key.key = eConsoleKey::Down; return true;
      case 'C': key.key = eConsoleKey::Right; return true;
      case 'D': key.key = eConsoleKey::Left; return true;
      case 'H': key.key = eConsoleKey::Home; return true;
      case 'F': key.key = eConsoleKey::End; return true;
      case '~':
        switch (first) {
          case 1:
          case 7: key.key = eConsoleKey::Home; return true;
          case 4:
          case 8: key.key = eConsoleKey::End; return true;
          case 3: key.key = eConsoleKey::Delete; return true;
          // Page Up and Down search the history, for terminals that keep
          // Shift+Up and Shift+Down to themselves.
          case 5: key.key = eConsoleKey::Up; key.shift = true; return true;
          case 6: key.key = eConsoleKey::Down; key.shift = true; return true;
          default: continue;
        }
      default: continue;
    }
  }
  return false;
}

}  // namespace Tarnwick::Platform
