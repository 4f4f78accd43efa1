#include "util/console/lexer.h"

#include <locale.h>

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "util/base/format.h"

namespace Tarnwick::Util {

namespace {

enum eAction : uint8_t {
  aConsume,      // nothing; consumes
  aKeep,         // nothing
  aBegin,        // text := this character; consumes
  aBeginEmpty,   // text := empty; consumes
  aAppend,       // append this character while there is room; consumes
  aAppendData,   // append the row's data; consumes
  aEscapeStart,  // mark where the hex digits start; consumes
  aHexEnd,       // replace the hex digits by the byte they give
  aKind,         // kind := data
  aKindConsume,  // kind := data; consumes
  aCharKind,     // kind := the character; consumes
  aInteger,      // integer value from the text; kind := data
  aReal,         // real value from the text; kind := data
  aIdentifier,   // kind := data, or a keyword's value
  aInputProblem, // error kind and text; consumes
};

constexpr bool consumes(uint8_t action) {
  switch (action) {
    case aKeep:
    case aHexEnd:
    case aKind:
    case aInteger:
    case aReal:
    case aIdentifier:
      return false;
    default:
      return true;
  }
}

struct cRow {
  uint8_t state;
  uint8_t lo, hi;
  uint8_t next;
  uint8_t action;
  uint8_t data;
};

// In order: a later row overrides an earlier one. Every (state, character)
// of the states in use has a row, so every scan ends with a kind of its own
// and bytes from 128 up are kept in strings and skipped in comments like any
// other character; elsewhere they are an input problem.
constexpr cRow kRows[] = {
    {1, 0, 0, 2, aKind, 0},
    {1, 1, 255, 2, aInputProblem, 0},  // control characters, 127 and up
    {1, '!', '~', 2, aCharKind, 0},
    {1, '/', '/', 3, aConsume, 0},
    {1, '#', '#', 4, aConsume, 0},
    {1, '0', '9', 7, aBegin, 0},
    {1, 'a', 'z', 11, aBegin, 0},
    {1, 'A', 'Z', 11, aBegin, 0},
    {1, '_', '_', 11, aBegin, 0},
    {1, '"', '"', 8, aBeginEmpty, 0},
    {1, ' ', ' ', 1, aConsume, 0},
    {1, '\t', '\t', 1, aConsume, 0},
    {1, '\r', '\r', 1, aConsume, 0},
    {1, 12, 12, 1, aConsume, 0},
    {1, '\n', '\n', 2, aKindConsume, kLexerLineEnd},
    // after '/'
    {3, 0, 255, 2, aKind, '/'},
    {3, '/', '/', 4, aConsume, 0},
    {3, '*', '*', 5, aConsume, 0},
    // line comment
    {4, 0, 0, 1, aKeep, 0},
    {4, 1, 255, 4, aConsume, 0},
    {4, '\n', '\n', 1, aKeep, 0},
    // block comment, and '*' inside it
    {5, 0, 0, 1, aKeep, 0},
    {5, 1, 255, 5, aConsume, 0},
    {5, '*', '*', 6, aConsume, 0},
    {6, 0, 0, 1, aKeep, 0},
    {6, 1, 255, 5, aConsume, 0},
    {6, '*', '*', 6, aConsume, 0},
    {6, '/', '/', 1, aConsume, 0},
    // number
    {7, 0, 255, 2, aInteger, kLexerInteger},
    {7, '.', '.', 12, aAppend, 0},
    {7, '0', '9', 7, aAppend, 0},
    {7, 'x', 'x', 7, aAppend, 0},
    {7, 'a', 'f', 7, aAppend, 0},
    {7, 'A', 'F', 7, aAppend, 0},
    // digits after '.'
    {12, 0, 255, 2, aReal, kLexerReal},
    {12, '0', '9', 12, aAppend, 0},
    // identifier
    {11, 0, 255, 2, aIdentifier, kLexerIdentifier},
    {11, 'a', 'z', 11, aAppend, 0},
    {11, 'A', 'Z', 11, aAppend, 0},
    {11, '0', '9', 11, aAppend, 0},
    {11, '_', '_', 11, aAppend, 0},
    // string
    {8, 0, 0, 2, aInputProblem, 0},
    {8, 1, 255, 8, aAppend, 0},
    {8, '"', '"', 2, aKindConsume, kLexerString},
    {8, '\\', '\\', 9, aConsume, 0},
    // after '\' in a string
    {9, 0, 0, 2, aInputProblem, 0},
    {9, 1, 255, 8, aAppend, 0},
    {9, 'n', 'n', 8, aAppendData, 10},
    {9, 't', 't', 8, aAppendData, 9},
    {9, 'v', 'v', 8, aAppendData, 11},
    {9, 'b', 'b', 8, aAppendData, 8},
    {9, 'r', 'r', 8, aAppendData, 13},
    {9, 'f', 'f', 8, aAppendData, 12},
    {9, 'a', 'a', 8, aAppendData, 7},
    {9, '0', '0', 8, aAppendData, 0},
    {9, 'x', 'x', 10, aEscapeStart, 0},
    // hex escape digits
    {10, 0, 0, 2, aInputProblem, 0},
    {10, 1, 255, 8, aHexEnd, 0},
    {10, '0', '9', 10, aAppend, 0},
    {10, 'A', 'F', 10, aAppend, 0},
    {10, 'a', 'f', 10, aAppend, 0},
    // state 0 is never entered
    {0, 0, 0, 0, aKeep, 0},
};

std::array<cLexer::cEntry, cLexer::maxLexerTable_> tableBuild() {
  std::array<cLexer::cEntry, cLexer::maxLexerTable_> table;
  table.fill({2, aConsume, 0});
  for (const cRow& row : kRows)
    for (int c = row.lo; c <= row.hi; ++c) table[row.state * 256 + c] = {row.next, row.action, row.data};
  return table;
}

locale_t cLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
  return loc;
}

int32_t clampToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- streams

cLexerStream::cLexerStream(const char* name) : name_(name ? name : "") {}

cLexerStreamString::cLexerStreamString(const char* name, const char* text)
    : cLexerStream(name), text_(text ? text : ""), cursor_(text_) {}

char cLexerStreamString::next() {
  char c = *cursor_;
  if (c == 0) return 0;
  ++cursor_;
  ++characterCount_;
  if (c == '\n') ++line_;
  return c;
}

// ---------------------------------------------------------------- lexer

const cLexer::cEntry* cLexer::table() {
  // Built once, on first use from whichever thread comes first.
  static const std::array<cEntry, maxLexerTable_> shared = tableBuild();
  return shared.data();
}

cLexer::cLexer(const cLexerKeyword* keywords) : keywords_(keywords) {
  if (keywords_)
    while (keywords_[keywordCount_].name) ++keywordCount_;
  table();
  auto top = std::make_unique<cLexerStreamNull>("Top");
  top->capacity_ = kTextSize;
  streams_.push_back(std::move(top));
}

cLexer::~cLexer() = default;

bool cLexer::push(std::unique_ptr<cLexerStream> stream) {
  if (!stream) return false;
  const cLexerStream* below = current();
  int start = below->bufEnd_ + 1;
  if (static_cast<int>(streams_.size()) > kMaxPushed || start >= below->capacity_) {
    errorSet("Cannot read \"%s\": too many nested inputs", stream->name().c_str());
    return false;
  }
  stream->start_ = stream->bufEnd_ = stream->bufMark_ = start;
  stream->capacity_ = below->capacity_;
  text_[start] = 0;
  streams_.push_back(std::move(stream));
  return true;
}

void cLexer::popCurrent() {
  if (streams_.size() > 1) streams_.pop_back();
}

char cLexer::lookahead(cLexerStream* s) {
  if (!s->lookaheadValid_) {
    s->lookahead_ = s->next();
    s->lookaheadValid_ = true;
  }
  return s->lookahead_;
}

void cLexer::appendChar(cLexerStream* s, char c) {
  if (s->bufEnd_ < s->capacity_) {
    text_[s->bufEnd_++] = c;
    text_[s->bufEnd_] = 0;
  }
}

int cLexer::peek() {
  cLexerStream* s = current();
  for (;;) {
    if (s->tokenReady_) return s->kind_;
    if (lookahead(s) == 0 && streams_.size() > 1) {
      popCurrent();
      s = current();
      continue;
    }
    break;
  }

  const cEntry* entries = table();
  int state = 1;
  while (state != 2) {
    char c = lookahead(s);
    // A pushed stream that ends between tokens (after a comment, say) hands
    // over to the one below instead of reporting the end of all input. A
    // token never spans two streams.
    if (c == 0 && state == 1 && streams_.size() > 1) {
      popCurrent();
      s = current();
      if (s->tokenReady_) return s->kind_;
      continue;
    }
    const cEntry& e = entries[state * 256 + static_cast<unsigned char>(c)];
    switch (e.action) {
      case aConsume:
      case aKeep:
        break;
      case aBegin:
        s->bufEnd_ = s->start_;
        appendChar(s, c);
        text_[s->bufEnd_] = 0;
        break;
      case aBeginEmpty:
        s->bufEnd_ = s->start_;
        text_[s->bufEnd_] = 0;
        break;
      case aAppend:
        appendChar(s, c);
        break;
      case aAppendData:
        appendChar(s, static_cast<char>(e.data));
        break;
      case aEscapeStart:
        s->bufMark_ = s->bufEnd_;
        break;
      case aHexEnd: {
        unsigned value = 0;
        for (int i = s->bufMark_; i < s->bufEnd_; ++i) value = (value * 16 + hexDigit(text_[i])) & 0xFF;
        s->bufEnd_ = s->bufMark_;
        appendChar(s, static_cast<char>(value));
        text_[s->bufEnd_] = 0;
        break;
      }
      case aKind:
      case aKindConsume:
        s->kind_ = e.data;
        break;
      case aCharKind:
        s->kind_ = static_cast<unsigned char>(c);
        break;
      case aInteger: {
        long long v = strtoll_l(text_ + s->start_, nullptr, 0, cLocale());
        s->integer_ = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
        s->real_ = s->integer_;
        s->kind_ = e.data;
        break;
      }
      case aReal:
        s->real_ = strtod_l(text_ + s->start_, nullptr, cLocale());
        s->integer_ = clampToInt32(s->real_);
        s->kind_ = e.data;
        break;
      case aIdentifier:
        s->kind_ = e.data;
        for (int i = 0; i < keywordCount_; ++i)
          if (std::strcmp(keywords_[i].name, text_ + s->start_) == 0) s->kind_ = keywords_[i].value;
        break;
      case aInputProblem:
        errorSet("Input problem");
        s->kind_ = kLexerError;
        break;
    }
    if (consumes(e.action)) s->lookaheadValid_ = false;
    state = e.next;
  }
  s->tokenReady_ = true;
  return s->kind_;
}

void cLexer::advance() {
  peek();
  current()->tokenReady_ = false;
}

std::string cLexer::tokenText() const { return std::string(text_ + current()->start_); }

void cLexer::errorSet(const char* format, ...) {
  va_list args;
  va_start(args, format);
  formatBufferV(errorText_, kErrorSize, format, args);
  va_end(args);
  errorText_[kErrorSize] = 0;
  error_ = true;
}

}  // namespace Tarnwick::Util
