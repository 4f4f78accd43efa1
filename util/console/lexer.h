// A small table-driven tokenizer for line-oriented text: identifiers (with an
// optional keyword table), integers, reals, quoted strings with escapes,
// single punctuation characters, line ends, and "#", "//" and "/* */"
// comments. Its input is a stack of character streams, so text can be pushed
// in front of the current input like an include.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Util {

// Token kinds; punctuation is its character code (33 to 126) and a keyword
// its table value.
enum eLexerToken : int {
  kLexerEnd = 0,
  kLexerError = 1,
  kLexerInteger = 2,
  kLexerReal = 3,
  kLexerString = 4,
  kLexerIdentifier = 5,
  kLexerLineEnd = 6,
};

class cLexer;

class cLexerStream {
 public:
  explicit cLexerStream(const char* name);
  virtual ~cLexerStream() = default;

  cLexerStream(const cLexerStream&) = delete;
  cLexerStream& operator=(const cLexerStream&) = delete;

  // The next character, 0 at the end.
  virtual char next() = 0;
  virtual bool atEnd() const = 0;

  const std::string& name() const { return name_; }
  int line() const { return line_; }
  int characterCount() const { return characterCount_; }
  // Values of the last number token read from this stream.
  int32_t integerValue() const { return integer_; }
  double realValue() const { return real_; }

 protected:
  int line_ = 1;
  int characterCount_ = 0;

 private:
  friend class cLexer;

  std::string name_;
  bool tokenReady_ = false;
  int kind_ = kLexerEnd;
  // Token text inside the lexer's buffer.
  int start_ = 0;
  int bufEnd_ = 0;
  int bufMark_ = 0;
  int capacity_ = 0;
  int32_t integer_ = 0;
  double real_ = 0.0;
  char lookahead_ = 0;
  bool lookaheadValid_ = false;
};

// Reads a zero-terminated text that it does not copy: the text must outlive
// the stream.
class cLexerStreamString : public cLexerStream {
 public:
  cLexerStreamString(const char* name, const char* text);
  char next() override;
  bool atEnd() const override { return *cursor_ == 0; }

 private:
  const char* text_;
  const char* cursor_;
};

// Always at its end; the bottom of every lexer's stack.
class cLexerStreamNull : public cLexerStream {
 public:
  explicit cLexerStreamNull(const char* name) : cLexerStream(name) {}
  char next() override { return 0; }
  bool atEnd() const override { return true; }
};

struct cLexerKeyword {
  const char* name;  // null ends the table
  int value;
};

class cLexer {
 public:
  static constexpr int kTextSize = 1024;
  static constexpr int kErrorSize = 256;
  // Streams that may be stacked on "Top".
  static constexpr int kMaxPushed = 64;

  explicit cLexer(const cLexerKeyword* keywords = nullptr);
  ~cLexer();

  cLexer(const cLexer&) = delete;
  cLexer& operator=(const cLexer&) = delete;

  // Puts a stream in front of the current one; its token texts go after the
  // current token's. Refused (false, stream deleted, error text set) when
  // the stack is full or no text room is left.
  bool push(std::unique_ptr<cLexerStream> stream);

  // The kind of the current token, scanning one when none is ready.
  int peek();
  // Consumes the current token (scanning it first when needed).
  void advance();
  // Text of the current token: identifiers, strings, the digits of numbers.
  std::string tokenText() const;

  // The current stream: it carries the number values and the line.
  cLexerStream* current() const { return streams_.back().get(); }
  int streamCount() const { return static_cast<int>(streams_.size()); }

  void errorSet(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool error() const { return error_; }
  const char* errorText() const { return errorText_; }

  // The shared transition table: 13 states x 256 characters.
  static constexpr int kStates = 13;
  static constexpr int maxLexerTable_ = kStates * 256;
  struct cEntry {
    uint8_t next;
    uint8_t action;
    uint8_t data;
  };
  static const cEntry* table();

 private:
  char lookahead(cLexerStream* s);
  void popCurrent();
  void appendChar(cLexerStream* s, char c);

  const cLexerKeyword* keywords_;
  int keywordCount_ = 0;
  std::vector<std::unique_ptr<cLexerStream>> streams_;  // back() is current
  char text_[kTextSize + 1] = {};
  bool error_ = false;
  char errorText_[kErrorSize + 1] = {};
};

}  // namespace Tarnwick::Util
