/*
 * Feeds short texts to the lexer and compares the tokens that come out. Most tests go through
 * lexAll, which pushes a string stream and then alternates peek and advance until the end of
 * input, collecting kind, text and value as it goes. The others call the lexer step by step to
 * check number limits, repeated peeks, streams pushed on top of each other, and the bounds on
 * token text and stream count.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "util/console/lexer.h"

using namespace Tarnwick::Util;

namespace {

// One scanned or expected token. The kind decides which of the other two fields mean anything.
struct cToken {
  int kind;
  std::string text;  // compared for identifiers, strings and numbers
  double value = 0;  // compared for numbers (integer value for kind 2)

  // For keywords, punctuation, line ends, errors and the end of input the kind alone decides, so
  // whatever text the lexer reports with them does not matter. Numbers must match in spelling and
  // value: "017" and "15" differ although both are 15.
  friend bool operator==(const cToken& a, const cToken& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == kLexerIdentifier || a.kind == kLexerString) return a.text == b.text;
    if (a.kind == kLexerInteger || a.kind == kLexerReal) return a.text == b.text && a.value == b.value;
    return true;
  }
  // Lets the test library print readable tokens when a comparison fails.
  friend std::ostream& operator<<(std::ostream& os, const cToken& t) {
    return os << "{" << t.kind << ", \"" << t.text << "\", " << t.value << "}";
  }
};

// The entry with a null name ends the table.
const cLexerKeyword kKeywords[] = {{"Front", 100}, {"Back", 101}, {nullptr, 0}};

// Takes the lexer from the caller, so that its error state can be inspected after the run. The end
// token is included in the result.
std::vector<cToken> lexAll(const char* text, cLexer& lexer) {
  lexer.push(std::make_unique<cLexerStreamString>("text", text));
  std::vector<cToken> tokens;
  // The limit turns a lexer that never reaches the end into a failed comparison instead of a hang:
  // the list then lacks its end token.
  for (int guard = 0; guard < 10000; ++guard) {
    int kind = lexer.peek();
    // The text and the value are read before advance(), while this token is still the current one.
    cToken token{kind, lexer.tokenText()};
    if (kind == kLexerInteger) token.value = lexer.current()->integerValue();
    if (kind == kLexerReal) token.value = lexer.current()->realValue();
    tokens.push_back(token);
    if (kind == kLexerEnd) break;
    lexer.advance();
  }
  return tokens;
}

// Uses a fresh lexer that knows the keywords, so nothing carries over between cases.
std::vector<cToken> lexAll(const char* text) {
  cLexer lexer(kKeywords);
  return lexAll(text, lexer);
}

struct cCase {
  const char* name;
  const char* text;
  std::vector<cToken> tokens;
};

const cToken kEnd{kLexerEnd, ""};
const cToken kLine{kLexerLineEnd, ""};
cToken ident(const char* t) { return {kLexerIdentifier, t}; }
cToken str(std::string t) { return {kLexerString, std::move(t)}; }
cToken integer(const char* t, double v) { return {kLexerInteger, t, v}; }
cToken real(const char* t, double v) { return {kLexerReal, t, v}; }
// The kind of a punctuation token is its character code. The cast keeps it from going negative
// where char is signed.
cToken punct(char c) { return {static_cast<unsigned char>(c), ""}; }
cToken kError{kLexerError, ""};

}  // namespace

TEST(Lexer, TokenSequences) {
  // Some values worked out: 0x1F is 16 + 15 = 31, and 017 is octal, 8 + 7 = 15. "12ab" stays one
  // token whose value stops at 12. The two bytes of a UTF-8 letter between tokens give two errors,
  // one for each byte. Literals such as "a\x01" "b" are split because the C++ compiler would
  // otherwise read the b as another hex digit.
  const std::vector<cCase> cases = {
      {"mixed line", "abc 12 0x1F 017 3.25 \"a\\tb\" +\n",
       {ident("abc"), integer("12", 12), integer("0x1F", 31), integer("017", 15), real("3.25", 3.25),
        str("a\tb"), punct('+'), kLine, kEnd}},
      {"lone slash", "a / b/c", {ident("a"), punct('/'), ident("b"), punct('/'), ident("c"), kEnd}},
      {"slash at end", "/", {punct('/'), kEnd}},
      {"hash comment keeps line end", "x # note\ny", {ident("x"), kLine, ident("y"), kEnd}},
      {"slash comment keeps line end", "x // note / * \ny", {ident("x"), kLine, ident("y"), kEnd}},
      {"block comment spans lines", "x /* one\ntwo ** */ y", {ident("x"), ident("y"), kEnd}},
      {"unclosed block comment", "x /* one\ntwo", {ident("x"), kEnd}},
      {"exponent is not part of a real", "1.5e3", {real("1.5", 1.5), ident("e3"), kEnd}},
      {"hex letters continue a number", "12ab", {integer("12ab", 12), kEnd}},
      {"trailing dot", "7.", {real("7.", 7), kEnd}},
      {"hex escape", "\"\\x41\"", {str("A"), kEnd}},
      {"hex escape ends at a non-digit", "\"\\x41g\"", {str("Ag"), kEnd}},
      {"zero escape ends the text", "\"a\\0b\"", {str("a"), kEnd}},
      {"other escapes", "\"\\q\\n\\\"\\\\\"", {str("q\n\"\\"), kEnd}},
      {"keywords are case-sensitive", "Front front Back", {{100, ""}, ident("front"), {101, ""}, kEnd}},
      {"layers list", "# Background layers\n\nBack\n", {kLine, kLine, {101, ""}, kLine, kEnd}},
      {"punctuation", "{;=,}", {punct('{'), punct(';'), punct('='), punct(','), punct('}'), kEnd}},
      {"identifier with digits and underscore", "_a1_b2", {ident("_a1_b2"), kEnd}},
      {"empty", "", {kEnd}},
      {"whitespace only", " \t\r\f ", {kEnd}},
      // Bytes from 128 up: kept inside strings, skipped inside comments,
      // and an input problem between tokens, so no token around them is lost.
      {"utf-8 in a string", "\"caf\xc3\xa9\"", {str("caf\xc3\xa9"), kEnd}},
      {"utf-8 in comments", "# \xe2\x80\x94\nx /* \xc3\xa9 */ y", {kLine, ident("x"), ident("y"), kEnd}},
      {"utf-8 ends an identifier", "abc\xc3", {ident("abc"), kError, kEnd}},
      {"utf-8 ends a number", "12\xc3\xa9", {integer("12", 12), kError, kError, kEnd}},
      {"control character", "a\x01" "b", {ident("a"), kError, ident("b"), kEnd}},
      {"delete character", "\x7f" "b", {kError, ident("b"), kEnd}},
  };
  for (const cCase& c : cases) EXPECT_EQ(lexAll(c.text), c.tokens) << c.name;
}

TEST(Lexer, InputProblems) {
  // The text ends inside a string, right after a backslash, and in the middle of a hex escape.
  // Each gives an error token first and still reaches the end of input.
  for (const char* text : {"\"abc", "\"abc\\", "\"abc\\x4"}) {
    cLexer lexer;
    std::vector<cToken> tokens = lexAll(text, lexer);
    ASSERT_FALSE(tokens.empty()) << text;
    EXPECT_EQ(tokens.front().kind, kLexerError) << text;
    EXPECT_EQ(tokens.back(), kEnd) << text;
    // The error state outlasts the token: it is still set after the lexer has moved on to the end.
    EXPECT_TRUE(lexer.error());
    EXPECT_STREQ(lexer.errorText(), "Input problem");
  }
  cLexer fine;
  lexAll("a \"b\"", fine);
  EXPECT_FALSE(fine.error());
}

TEST(Lexer, NumberValues) {
  cLexer lexer;
  lexer.push(std::make_unique<cLexerStreamString>("n", "99999999999 2.75 0x 4294967297.5"));
  ASSERT_EQ(lexer.peek(), kLexerInteger);
  // 99999999999 is above 2147483647, the largest 32-bit value, so the result stops there.
  EXPECT_EQ(lexer.current()->integerValue(), INT32_MAX);
  lexer.advance();
  ASSERT_EQ(lexer.peek(), kLexerReal);
  EXPECT_EQ(lexer.current()->integerValue(), 2);  // truncated
  EXPECT_DOUBLE_EQ(lexer.current()->realValue(), 2.75);
  lexer.advance();
  ASSERT_EQ(lexer.peek(), kLexerInteger);
  // "0x" without digits is still an integer token, with the value 0.
  EXPECT_EQ(lexer.current()->integerValue(), 0);
  lexer.advance();
  ASSERT_EQ(lexer.peek(), kLexerReal);
  // 4294967297 is 2^32 + 1, so wrapping to 32 bits would have given 1.
  EXPECT_EQ(lexer.current()->integerValue(), INT32_MAX);  // clamped, not wrapped
}

TEST(Lexer, PeekIsStableAndEndRepeats) {
  cLexer lexer;
  lexer.push(std::make_unique<cLexerStreamString>("s", "a\nb"));
  EXPECT_EQ(lexer.peek(), kLexerIdentifier);
  // A second peek returns the same token; only advance() consumes it.
  EXPECT_EQ(lexer.peek(), kLexerIdentifier);
  EXPECT_EQ(lexer.tokenText(), "a");
  lexer.advance();
  EXPECT_EQ(lexer.peek(), kLexerLineEnd);
  lexer.advance();
  EXPECT_EQ(lexer.peek(), kLexerIdentifier);
  // Lines count from 1, and the line end consumed before this token moved the count to 2.
  EXPECT_EQ(lexer.current()->line(), 2);
  lexer.advance();
  // Advancing at the end of input is allowed and changes nothing.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lexer.peek(), kLexerEnd);
    lexer.advance();
  }
  // The finished stream "s" has been removed, and the one left is the lexer's own bottom stream,
  // named "Top".
  EXPECT_EQ(lexer.streamCount(), 1);
  EXPECT_EQ(lexer.current()->name(), "Top");
}

TEST(Lexer, PushedStreamsContinueBelow) {
  cLexer lexer;
  lexer.push(std::make_unique<cLexerStreamString>("outer", "one two"));
  ASSERT_EQ(lexer.peek(), kLexerIdentifier);  // "one" scanned, not consumed
  // The push happens while "one" is scanned but unconsumed. The inner stream is read first, and
  // "one" must then come back with its text intact.
  ASSERT_TRUE(lexer.push(std::make_unique<cLexerStreamString>("inner", "inner # trailing comment")));
  ASSERT_EQ(lexer.peek(), kLexerIdentifier);
  EXPECT_EQ(lexer.tokenText(), "inner");
  lexer.advance();
  // The inner stream ends inside a comment: no false end of input, and the
  // token waiting below kept its text.
  ASSERT_EQ(lexer.peek(), kLexerIdentifier);
  EXPECT_EQ(lexer.current()->name(), "outer");
  EXPECT_EQ(lexer.tokenText(), "one");
  lexer.advance();
  ASSERT_EQ(lexer.peek(), kLexerIdentifier);
  EXPECT_EQ(lexer.tokenText(), "two");
  lexer.advance();
  EXPECT_EQ(lexer.peek(), kLexerEnd);
}

TEST(Lexer, TokenTextIsBounded) {
  std::string longName(3000, 'n');
  std::string text = longName + " \"" + std::string(2000, 's') + "\\x" + std::string(2000, 'f') + "\" next";
  cLexer lexer;
  std::vector<cToken> tokens = lexAll(text.c_str(), lexer);
  // The overlong name, the overlong string, "next" and the end. Cutting a token must not split it
  // or swallow what follows.
  ASSERT_EQ(tokens.size(), 4u);
  // The first pushed stream's text starts one byte into the buffer.
  const size_t room = cLexer::kTextSize - 1;
  EXPECT_EQ(tokens[0].kind, kLexerIdentifier);
  // Comparing inside EXPECT_TRUE keeps the very long texts out of a failure message, which shows
  // the size instead.
  EXPECT_TRUE(tokens[0].text == std::string(room, 'n')) << tokens[0].text.size();
  EXPECT_EQ(tokens[1].kind, kLexerString);
  EXPECT_EQ(tokens[1].text.size(), room);
  EXPECT_EQ(tokens[2], ident("next"));
}

TEST(Lexer, PushesAreBounded) {
  {
    // A token that fills the text buffer leaves no room for a pushed stream.
    std::string full(cLexer::kTextSize - 1, 'a');
    cLexer lexer;
    lexer.push(std::make_unique<cLexerStreamString>("outer", full.c_str()));
    ASSERT_EQ(lexer.peek(), kLexerIdentifier);
    // The refused push returns false and sets the error state, while the waiting outer token keeps
    // its full text.
    EXPECT_FALSE(lexer.push(std::make_unique<cLexerStreamString>("inner", "x")));
    EXPECT_TRUE(lexer.error());
    EXPECT_TRUE(lexer.tokenText() == full);
  }
  {
    cLexer lexer;
    std::vector<std::string> texts(cLexer::kMaxPushed + 1, "t");
    int accepted = 0;
    // A successful push adds 1, so with one stream more than the limit exactly one must be
    // refused.
    for (const std::string& t : texts) accepted += lexer.push(std::make_unique<cLexerStreamString>("s", t.c_str()));
    EXPECT_EQ(accepted, cLexer::kMaxPushed);
    int identifiers = 0;
    while (lexer.peek() != kLexerEnd) {
      identifiers += lexer.peek() == kLexerIdentifier;
      lexer.advance();
    }
    // Each accepted stream holds a single "t", so the number of identifiers shows that none was
    // lost.
    EXPECT_EQ(identifiers, cLexer::kMaxPushed);
  }
}

TEST(Lexer, EveryByteInEveryContextEndsItsToken) {
  // Whatever byte follows the start of a token, comment or string, the scan
  // gives a kind of its own: the end of input is reported once, at the end,
  // and never in place of a token that was cut short.
  const char* contexts[] = {"", "abc", "12", "1.5", "/", "\"s", "\"\\", "\"\\x4", "# c", "/* c", "/* c*"};
  for (const char* context : contexts) {
    // Starts at 1 because a zero byte would end the C string. Eleven contexts with 255 bytes each
    // make 2805 texts.
    for (int b = 1; b < 256; ++b) {
      // The tail closes whatever the context left open: the quote ends a string, the newline a
      // hash comment, and the star and slash a block comment.
      std::string text = std::string(context) + static_cast<char>(b) + "\" z\n*/ z";
      std::vector<cToken> tokens = lexAll(text.c_str());
      int ends = 0;
      for (const cToken& t : tokens) ends += t.kind == kLexerEnd;
      EXPECT_EQ(ends, 1) << "context [" << context << "] byte " << b;
      EXPECT_EQ(tokens.back().kind, kLexerEnd) << "context [" << context << "] byte " << b;
    }
  }
}
