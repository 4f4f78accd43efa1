// Lexes arbitrary bytes: the input up to its first zero byte is the main
// text; the part after it is pushed in front after a few tokens, as an
// include would be. Every token must come out without reading or writing
// out of bounds, and the end must be reached.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "util/console/lexer.h"

using namespace Tarnwick::Util;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  size_t zero = bytes.find('\0');
  std::string first = bytes.substr(0, zero);
  std::string second = zero == std::string::npos ? std::string() : std::string(bytes.c_str() + zero + 1);

  static const cLexerKeyword keywords[] = {{"Front", 100}, {"Back", 101}, {"_", 102}, {nullptr, 0}};
  cLexer lexer(keywords);
  lexer.push(std::make_unique<cLexerStreamString>("first", first.c_str()));

  size_t limit = size * 2 + 16;  // every token but the last consumes a character
  size_t pushAfter = size ? data[0] % 8 : 0;
  bool pushed = false;
  for (size_t n = 0;; ++n) {
    if (n > limit) std::abort();
    if (n == pushAfter && !pushed) {
      pushed = true;
      lexer.push(std::make_unique<cLexerStreamString>("second", second.c_str()));
    }
    int kind = lexer.peek();
    std::string text = lexer.tokenText();
    if (text.size() > cLexer::kTextSize) std::abort();
    if (kind == kLexerEnd && lexer.streamCount() == 1) break;
    lexer.advance();
  }
  return 0;
}
