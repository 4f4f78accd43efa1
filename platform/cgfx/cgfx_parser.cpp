// Effect text to effect model. Parsing stops at the first error, which
// becomes the listing; an internal exception unwinds to run(), so no
// partial state escapes. Nesting, expression height, identifier length,
// array sizes and the number of parameters are capped, so arbitrary text
// never recurses deeply or allocates without bound.
#include "platform/cgfx/cgfx_parser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Tarnwick::Platform {

namespace {

// Carries no data, because fail() has already written the message to the listing before it throws.
// Its only job is to unwind to run().
struct tParseFailure {};

// Limits the height of finished trees, which the nesting guard alone cannot do: a long chain such
// as a + b + c grows one level per operator inside a loop, without any deeper recursion in the
// parser. Recursive walks over the tree, such as fold(), rely on this bound.
constexpr int kMaxExprHeight = 256;

// Compares character ranges directly instead of calling the cctype functions, so the result does
// not depend on the locale and any char value can be passed, including a negative one.
bool isIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c); }

// Longest punctuators first.
constexpr const char* kPunct[] = {"<<=", ">>=", "++", "--", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=",
                                  "==",  "!=",  "<=", ">=", "&&", "||", "<<", ">>", "::"};

// Binary operator levels, loosest first.
constexpr const char* kLevels[][4] = {
    {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<", ">", "<=", ">="}, {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"},
};
// Ten levels. binary() recurses from level 0 to this count and then hands over to unary(), so a
// new precedence row in the table needs no other change.
constexpr int kLevelCount = int(sizeof(kLevels) / sizeof(kLevels[0]));

// Order does not matter here, because is() compares a whole token: the lexer has already made
// "<<=" one token, so "=" cannot match part of it.
constexpr const char* kAssignOps[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};

}  // namespace

// Gives "name(line)". An index outside the file table yields an empty name, so a location can be
// printed even when it belongs to no known file, for instance as "(12)".
std::string tCgProgramText::where(const tCgLoc& loc) const {
  std::string file = loc.file >= 0 && size_t(loc.file) < files.size() ? files[size_t(loc.file)] : std::string();
  return file + "(" + std::to_string(loc.line) + ")";
}

const tCgVar* tCgProgramText::globalFind(const std::string& name) const {
  auto it = globalIndex.find(name);
  return it == globalIndex.end() ? nullptr : it->second;
}

const tCgStruct* tCgProgramText::structFind(std::string_view name) const {
  auto it = structIndex.find(std::string(name));
  return it == structIndex.end() ? nullptr : it->second;
}

// Returns a reference, so a miss needs an object that outlives the call; the static empty vector
// serves every unknown name. Callers can loop over the result without testing for null.
const std::vector<const tCgFunction*>& tCgProgramText::functionsNamed(const std::string& name) const {
  static const std::vector<const tCgFunction*> none;
  auto it = functionIndex.find(name);
  return it == functionIndex.end() ? none : it->second;
}

// Each recursive parsing method places one of these on its stack before going deeper. If the limit
// is passed, the constructor throws and its destructor does not run, so the level is not given
// back; that is of no consequence, since the failure ends the parse.
cCgParser::tDepth::tDepth(cCgParser& p, const tCgLoc& loc) : parser(p) {
  if (++parser.depth_ > cCgContext::kMaxDepth) {
    parser.fail(loc, "nesting deeper than " + std::to_string(cCgContext::kMaxDepth));
  }
}

// Binds text_ to the text model the effect already holds, so effect.text_ must be set before a
// parser is built. The parser keeps references to the context, the effect and the listing, and all
// three must outlive it.
cCgParser::cCgParser(cCgContext& context, cCgEffect& effect, std::string& listing)
    : context_(context), effect_(effect), text_(*effect.text_), listing_(listing) {}

// Does not return: it appends one line of the form "file(line) : error: message" and throws. Code
// after a call to it can therefore assume that the tested condition does not hold.
void cCgParser::fail(const tCgLoc& loc, const std::string& message) {
  listing_ += text_.where(loc) + " : error: " + message + "\n";
  throw tParseFailure();
}

// emplace() leaves an existing entry alone, so the size passed in is used only for a new name,
// where it equals the position the name takes on the next line. Since run() fills slot 0 with an
// empty name, the first file named by a directive gets index 1.
int cCgParser::fileIndex(std::string_view name) {
  auto [it, added] = files_.emplace(std::string(name), int(text_.files.size()));
  if (added) text_.files.emplace_back(name);
  return it->second;
}

// ------------------------------------------------------------------ lexer

void cCgParser::lex(std::string_view s) {
  // File 0 is the unnamed text itself and lines count from 1. This location is carried along and
  // copied into each token, and a line directive may rewrite both parts of it.
  tCgLoc loc{0, 1};
  size_t i = 0, n = s.size();
  // True until the first token of a line. Blanks and comments leave it set, so an indented # still
  // starts a directive, while a # after a token does not.
  bool lineStart = true;
  auto push = [&](eTok kind, size_t begin, size_t end) { tokens_.push_back({kind, s.substr(begin, end - begin), loc}); };
  while (i < n) {
    char c = s[i];
    if (c == '\n') {
      ++loc.line, ++i, lineStart = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      while (i < n && s[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      // Keeps the line where the comment opened, since by the time the end of the text is reached
      // loc has moved on and would point to the wrong place.
      tCgLoc start = loc;
      i += 2;
      while (i < n && !(s[i] == '*' && i + 1 < n && s[i + 1] == '/')) {
        if (s[i] == '\n') ++loc.line;
        ++i;
      }
      if (i >= n) fail(start, "unterminated comment");
      i += 2;
      continue;
    }
    if (c == '#' && lineStart) {
      // `#line N "file"`, `# N "file" flags` (as cpp writes them) and
      // `#pragma` lines; any other directive means the text was not
      // preprocessed.
      size_t end = s.find('\n', i);
      if (end == std::string_view::npos) end = n;
      std::string_view line = s.substr(i + 1, end - i - 1);
      size_t p = 0;
      auto skipSpace = [&] {
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
      };
      skipSpace();
      size_t wordEnd = p;
      while (wordEnd < line.size() && isIdentChar(line[wordEnd])) ++wordEnd;
      std::string_view word = line.substr(p, wordEnd - p);
      if (word == "line" || (!word.empty() && isDigit(word[0]))) {
        // For the "line" form the number comes after the word, so p moves past it. In the short
        // form the word is itself the number, and p must stay at its first digit.
        if (word == "line") p = wordEnd, skipSpace();
        int32_t number = 0;
        auto [ptr, ec] = std::from_chars(line.data() + p, line.data() + line.size(), number);
        if (ec != std::errc() || number < 0) fail(loc, "malformed #line directive");
        p = size_t(ptr - line.data());
        skipSpace();
        if (p < line.size() && line[p] == '"') {
          size_t close = line.find('"', p + 1);
          if (close == std::string_view::npos) fail(loc, "malformed #line directive");
          std::string_view file = line.substr(p + 1, close - p - 1);
          if (file.size() > 1024) fail(loc, "file name too long in #line directive");
          // The file changes only when the directive gives a name; a bare number renumbers lines
          // within the current file.
          loc.file = fileIndex(file);
        }
        // The directive names the line that follows it.
        loc.line = number - 1;
      } else if (word != "pragma" && !word.empty()) {
        fail(loc, "unsupported preprocessor directive '#" + std::string(word.substr(0, 32)) + "'");
      }
      // Stops at the newline instead of after it, so that the main loop counts the line and sets
      // lineStart again.
      i = end;
      continue;
    }
    lineStart = false;
    size_t begin = i;
    if (isIdentStart(c)) {
      while (i < n && isIdentChar(s[i])) ++i;
      if (i - begin > cCgContext::kMaxIdentifier) fail(loc, "identifier too long");
      push(eTok::identifier, begin, i);
      continue;
    }
    if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(s[i + 1]))) {
      bool isFloat = false;
      if (c == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        i += 2;
        while (i < n && std::isxdigit(static_cast<unsigned char>(s[i]))) ++i;
        if (i - begin == 2) fail(loc, "malformed number");
      } else {
        while (i < n && isDigit(s[i])) ++i;
        if (i < n && s[i] == '.') {
          isFloat = true;
          ++i;
          while (i < n && isDigit(s[i])) ++i;
        }
        if (i < n && (s[i] == 'e' || s[i] == 'E')) {
          // An exponent is taken only if a digit follows the e and its optional sign. "1e5"
          // becomes a floating number, while in "1e" the e is left in place and the check for a
          // trailing identifier character reports a malformed number.
          size_t e = i + 1;
          if (e < n && (s[e] == '+' || s[e] == '-')) ++e;
          if (e < n && isDigit(s[e])) {
            isFloat = true;
            i = e;
            while (i < n && isDigit(s[i])) ++i;
          }
        }
        if (i < n && (s[i] == 'f' || s[i] == 'F' || s[i] == 'h' || s[i] == 'H' || s[i] == 'x' || s[i] == 'X'))
          isFloat = true, ++i;
      }
      // Only integers may end in u. For "1.0u" the letter is not consumed, so the next test
      // rejects the number instead of splitting it into a number and a name.
      if (!isFloat && i < n && (s[i] == 'u' || s[i] == 'U')) ++i;
      if (i < n && isIdentChar(s[i])) fail(loc, "malformed number");
      push(isFloat ? eTok::floating : eTok::integer, begin, i);
      continue;
    }
    if (c == '"') {
      ++i;
      while (i < n && s[i] != '"') {
        if (s[i] == '\n') fail(loc, "unterminated string");
        if (s[i] == '\\' && i + 1 < n) ++i;
        ++i;
      }
      if (i >= n) fail(loc, "unterminated string");
      ++i;
      push(eTok::string, begin, i);
      continue;
    }
    // A single character is the default length. The table is searched for something longer, and
    // the first hit wins, which is why "<<=" has to stand before "<<" and "<=".
    size_t length = 1;
    for (const char* p : kPunct) {
      size_t l = std::strlen(p);
      if (s.substr(i, l) == p) {
        length = l;
        break;
      }
    }
    if (length == 1 && !std::strchr("{}[]()<>;:,.=+-*/%!~?&|^", c)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned char>(c));
      fail(loc, std::string("unexpected character ") + hex);
    }
    i += length;
    push(eTok::punct, begin, i);
  }
  // The closing token is a sentinel that peek() and next() depend on: the token list is never
  // empty, and looking past the end finds this entry.
  tokens_.push_back({eTok::end, {}, loc});
}

// ---------------------------------------------------------------- tokens

const cCgParser::tToken& cCgParser::peek(size_t ahead) const {
  // Looking too far ahead gives the end token, so tests such as is("(", 1) need no bounds check
  // near the end of the text.
  size_t i = std::min(position_ + ahead, tokens_.size() - 1);
  return tokens_[i];
}

const cCgParser::tToken& cCgParser::next() {
  const tToken& t = tokens_[position_];
  // The position never moves beyond the end token, so repeated calls there return it again. Loops
  // that wait for a closing bracket must test for the end themselves, or they would not finish.
  if (position_ + 1 < tokens_.size()) ++position_;
  return t;
}

bool cCgParser::is(std::string_view punct, size_t ahead) const {
  const tToken& t = peek(ahead);
  return t.kind == eTok::punct && t.text == punct;
}

bool cCgParser::accept(std::string_view punct) {
  if (!is(punct)) return false;
  next();
  return true;
}

// Consumes the token or fails. The offending token is cut to 64 characters in the message, because
// a string token can be as long as the text.
void cCgParser::expect(std::string_view punct) {
  if (accept(punct)) return;
  const tToken& t = peek();
  std::string found = t.kind == eTok::end ? std::string("end of text") : "'" + std::string(t.text.substr(0, 64)) + "'";
  failHere("expected '" + std::string(punct) + "' before " + found);
}

std::string cCgParser::identifier(const char* what) {
  if (peek().kind != eTok::identifier) failHere(std::string("expected ") + what);
  return std::string(next().text);
}

// True for built-in types and for structs already defined. Declarations, casts and constructors
// are told apart from plain expressions by this test, so a struct has to be defined before its
// first use.
bool cCgParser::isTypeName(size_t ahead) const {
  const tToken& t = peek(ahead);
  if (t.kind != eTok::identifier) return false;
  return tCgType::named(t.text).base != eCgBase::none || text_.structFind(t.text);
}

std::string cCgParser::stringLiteral(const tToken& token) {
  std::string out;
  std::string_view body = token.text.substr(1, token.text.size() - 2);
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '\\' && i + 1 < body.size()) {
      c = body[++i];
      if (c == 'n') c = '\n';
      else if (c == 't') c = '\t';
      else if (c == 'r') c = '\r';
      else if (c == '0') c = '\0';
    }
    out += c;
  }
  return out;
}

// ----------------------------------------------------------- parse entry

bool cCgParser::run(std::string_view text) {
  // Resets the file table to one empty name, so index 0 is valid from the start. Errors raised
  // before any line directive then print as "(line)".
  text_.files.assign(1, std::string());
  try {
    if (text.size() > cCgContext::kMaxTextSize)
      fail({0, 1}, "effect text larger than " + std::to_string(cCgContext::kMaxTextSize) + " bytes");
    lex(text);
    while (peek().kind != eTok::end) global();
    // Frees the tokens before the program check. Nothing needs them any longer, since syntax nodes
    // and declarations hold their own copies of names and literals.
    tokens_.clear();
    tokens_.shrink_to_fit();
    // Runs only after the whole text has been read, so a technique may name an entry function that
    // is defined further down.
    programsResolve();
    return true;
  } catch (const tParseFailure&) {
    return false;
  } catch (const std::bad_alloc&) {
    listing_ += "(0) : error: out of memory\n";
    return false;
  }
}

// Global variables and structs share one set of names. Functions are not looked up here, since
// several of them may carry the same name as overloads.
bool cCgParser::nameTaken(const std::string& name) const {
  return text_.globalFind(name) || text_.structFind(name);
}

// Parses one top-level item: a stray semicolon, a struct, a technique, a function or a list of
// variables. The last two begin alike with qualifiers and a type, so the choice waits until the
// name has been seen.
void cCgParser::global() {
  tCgLoc loc = peek().loc;
  if (accept(";")) return;
  const tToken& t = peek();
  if (t.kind == eTok::identifier && t.text == "struct") return structDefine();
  if (t.kind == eTok::identifier && t.text == "technique") return techniqueParse();
  // Qualifiers may come in any order and may repeat. Only static and const have an effect; the
  // others are accepted and skipped, because a global that is not static becomes a parameter in
  // any case.
  bool isStatic = false, isConst = false;
  for (;;) {
    const tToken& q = peek();
    if (q.kind != eTok::identifier) break;
    if (q.text == "static") isStatic = true;
    else if (q.text == "const") isConst = true;
    else if (q.text != "uniform" && q.text != "extern" && q.text != "shared" && q.text != "inline") break;
    next();
  }
  // A default type has the base "none", which stands for void. It is valid as a return type, and
  // is refused below once the item turns out to be a variable.
  tCgType type;
  if (peek().kind == eTok::identifier && peek().text == "void") {
    next();
  } else {
    type = typeParse();
  }
  tCgLoc nameLoc = peek().loc;
  // A name directly followed by an opening bracket means a function. Neither token is consumed by
  // the test, so otherwise globalVariable() can still read the name itself.
  if (peek().kind == eTok::identifier && is("(", 1)) {
    std::string name = identifier("a name");
    return functionDefine(type, name, nameLoc);
  }
  if (type.base == eCgBase::none) fail(loc, "a variable cannot be void");
  globalVariable(type, isStatic, isConst);
}

// Tries the built-in names first and then the structs. The order cannot hide a struct, since
// structDefine() refuses a name that is already a built-in type.
tCgType cCgParser::typeParse() {
  const tToken& t = peek();
  if (t.kind != eTok::identifier) failHere("expected a type");
  tCgType type = tCgType::named(t.text);
  if (type.base == eCgBase::none) {
    if (const tCgStruct* s = text_.structFind(t.text)) {
      type = tCgType::of(eCgBase::structure);
      type.structure = s;
    }
    if (type.base == eCgBase::none) failHere("unknown type '" + std::string(t.text) + "'");
  }
  next();
  return type;
}

// Adds the bracketed sizes to a type, outermost first: [2][3] gives dims 2 and 3 and a total of 6
// elements. It is called per declarator on that declarator's own copy of the type, so in "float
// a[2], b" only a is an array.
void cCgParser::dimsParse(tCgType& type) {
  long long total = 1;
  while (is("[")) {
    tCgLoc loc = peek().loc;
    next();
    const tToken& t = peek();
    if (t.kind != eTok::integer) fail(loc, "array size must be an integer literal");
    int32_t size = 0;
    auto [ptr, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), size);
    (void)ptr;
    // Zero, negative and overflowing sizes are refused here, so each stored dimension is at least
    // 1.
    if (ec != std::errc() || size <= 0) fail(loc, "bad array size");
    next();
    expect("]");
    // Tested before the store below, which keeps the index within the four slots of dims.
    if (type.dimCount == 4) fail(loc, "more than four array dimensions");
    // The cap is applied to the running product after each dimension, so several moderate sizes
    // cannot combine into a huge one.
    total *= size;
    if (total > cCgContext::kMaxArrayElements)
      fail(loc, "array larger than " + std::to_string(cCgContext::kMaxArrayElements) + " elements");
    type.dims[type.dimCount++] = size;
  }
}

std::string cCgParser::semanticParse() {
  if (!accept(":")) return {};
  return identifier("a semantic");
}

// Parses an optional list in angle brackets and leaves out untouched if there is none. Each entry
// has its own type, name and constant value and ends with a semicolon, which also keeps the
// closing bracket from being read as a "greater than" operator.
void cCgParser::annotationsParse(tCgAnnotations& out) {
  if (!is("<")) return;
  tCgLoc open = peek().loc;
  tDepth depth(*this, open);
  next();
  while (!accept(">")) {
    if (peek().kind == eTok::end) fail(open, "unterminated annotation list");
    tCgLoc loc = peek().loc;
    tCgType type = typeParse();
    if (!type.isNumeric() && type.base != eCgBase::string) fail(loc, "annotation type must be numeric or string");
    if (type.isMatrix()) fail(loc, "annotation type cannot be a matrix");
    auto a = std::make_unique<cCgAnnotation>();
    a->name_ = identifier("an annotation name");
    a->type_ = type;
    if (cgAnnotationFind(out, a->name_)) fail(loc, "duplicate annotation '" + a->name_ + "'");
    expect("=");
    if (type.base == eCgBase::string) {
      if (peek().kind != eTok::string) failHere("expected a string");
      a->text_ = stringLiteral(next());
    } else {
      tCgLoc vloc = peek().loc;
      auto value = initialiser();
      std::vector<double> values;
      // No name resolver is passed, so a value may use literals, true, false and arithmetic on
      // them, but cannot refer to a parameter or a constant.
      if (!fold(*value, values, nullptr, nullptr)) fail(vloc, "annotation value is not constant");
      // The count must match exactly, with no spreading of a single number: a float3 annotation
      // needs three values, either as a list or through a constructor such as float3(1), which
      // fold() widens itself.
      if (int(values.size()) != type.components())
        fail(vloc, "annotation '" + a->name_ + "' needs " + std::to_string(type.components()) + " values, has " +
                       std::to_string(values.size()));
      for (double v : values) {
        // The integer branch replaces values that are not finite or not below 2147483648 in
        // magnitude with 0, because converting such a double to int is undefined. Others lose
        // their fraction.
        if (type.base == eCgBase::boolean) a->bools_.push_back(v != 0);
        else if (type.base == eCgBase::integer) a->ints_.push_back(std::isfinite(v) && std::fabs(v) < 2147483648.0 ? int(v) : 0);
        else a->floats_.push_back(float(v));
      }
    }
    expect(";");
    if (out.size() >= 4096) fail(loc, "too many annotations");
    out.push_back(std::move(a));
  }
}

// Reads a struct and records it under its name, its order and its owner. Members must be numeric
// or other plain types; structs inside structs are refused, which keeps a parameter tree shallow.
void cCgParser::structDefine() {
  tCgLoc loc = next().loc;
  auto s = std::make_unique<tCgStruct>();
  s->name = identifier("a struct name");
  if (nameTaken(s->name) || tCgType::named(s->name).base != eCgBase::none) fail(loc, "duplicate name '" + s->name + "'");
  tDepth depth(*this, loc);
  expect("{");
  while (!accept("}")) {
    if (peek().kind == eTok::end) failHere("unterminated struct");
    tCgLoc mloc = peek().loc;
    tCgType type = typeParse();
    if (type.base == eCgBase::structure) fail(mloc, "struct members cannot be structs");
    if (type.base == eCgBase::string) fail(mloc, "struct members cannot be strings");
    // One type can introduce several members, as in "float a, b[2];". Each takes a copy of the
    // base type, so dimensions stay with the member they follow.
    do {
      tCgMember m;
      m.type = type;
      m.name = identifier("a member name");
      dimsParse(m.type);
      m.semantic = semanticParse();
      for (const auto& other : s->members)
        if (other.name == m.name) fail(mloc, "duplicate member '" + m.name + "'");
      if (s->members.size() >= 256) fail(mloc, "too many struct members");
      s->members.push_back(std::move(m));
    } while (accept(","));
    expect(";");
  }
  expect(";");
  // Registered only after the closing semicolon, so the struct's name is still unknown inside its
  // own body. The raw pointers stay valid when the vector grows, because the struct is held by a
  // unique_ptr and does not move.
  text_.structIndex[s->name] = s.get();
  text_.structOrder[s.get()] = int(text_.structs.size());
  text_.structs.push_back(std::move(s));
}

// ------------------------------------------------------------ parameters

std::unique_ptr<cCgParameter> cCgParser::parameterMake(const std::string& name, const tCgType& type,
                                                       const std::string& semantic, cCgParameter* parent,
                                                       int& budget) {
  // Each node of the tree costs one unit, parents included: "float4 c[2]" takes three, for c, c[0]
  // and c[1]. The budget is passed by reference and so is shared by the whole recursion. When it
  // runs out, null travels up and the part already built is freed.
  if (--budget < 0) return nullptr;
  auto p = std::make_unique<cCgParameter>();
  p->name_ = name;
  p->type_ = type;
  p->semantic_ = semantic;
  p->parent_ = parent;
  if (parent) {
    p->effect_ = parent->effect_, p->program_ = parent->program_, p->namespace_ = parent->namespace_;
    p->direction_ = parent->direction_, p->variability_ = parent->variability_;
  }
  // Removes one dimension per level, so a two-dimensional array becomes an array of arrays, and
  // child names grow to the form "c[1][0]". Array and struct nodes hold no values; only the
  // numeric nodes at the bottom do.
  if (type.isArray()) {
    tCgType element = type.element();
    for (int i = 0; i < type.dims[0]; ++i) {
      auto child = parameterMake(name + "[" + std::to_string(i) + "]", element, semantic, p.get(), budget);
      if (!child) return nullptr;
      p->children_.push_back(std::move(child));
    }
  } else if (type.base == eCgBase::structure && type.structure) {
    for (const auto& m : type.structure->members) {
      auto child = parameterMake(name + "." + m.name, m.type, m.semantic, p.get(), budget);
      if (!child) return nullptr;
      p->children_.push_back(std::move(child));
    }
  } else if (type.isNumeric()) {
    p->values_.assign(size_t(type.components()), 0.0f);
  }
  return p;
}

// Gathers leaves depth first in declaration order. valuesAssign() depends on this order to match a
// flat list of numbers with the members and elements.
void cCgParser::leavesCollect(cCgParameter* root, std::vector<cCgParameter*>& out) {
  if (root->isLeaf()) {
    out.push_back(root);
    return;
  }
  for (auto& c : root->children_) leavesCollect(c.get(), out);
}

// Makes new objects, because annotations are owned through unique_ptr and both the variable and
// its parameter keep a list.
void cCgParser::annotationsCopy(const tCgAnnotations& from, tCgAnnotations& to) {
  for (const auto& a : from) to.push_back(std::make_unique<cCgAnnotation>(*a));
}

// Spreads a flat list over the leaves below root. The count must equal the number of components,
// or be 1, in which case that value fills them all: "float3 v = 2" gives 2, 2, 2, while two values
// for it return false and leave the parameter unchanged.
bool cCgParser::valuesAssign(cCgParameter* root, const std::vector<double>& values) {
  std::vector<cCgParameter*> leaves;
  leavesCollect(root, leaves);
  size_t total = 0;
  for (auto* l : leaves) total += l->values_.size();
  if (values.size() != total && values.size() != 1) return false;
  size_t k = 0;
  for (auto* l : leaves)
    for (float& v : l->values_) {
      double d = values.size() == 1 ? values[0] : values[k++];
      // Values are held as float whatever the type, so they are normalised here: a boolean becomes
      // 0 or 1, and an integer loses its fraction, with 0 in place of infinity or NaN.
      if (l->type_.base == eCgBase::boolean) d = d != 0;
      else if (l->type_.base == eCgBase::integer) d = std::isfinite(d) ? std::trunc(d) : 0;
      v = float(d);
    }
  return true;
}

// Evaluates a constant expression by appending its components to out. Names other than true and
// false go to the callback, and with no callback they make the expression non-constant. On false,
// out may already hold some values, so callers must discard it.
bool cCgParser::fold(const tCgExpr& e, std::vector<double>& out, tNameFold names, const void* user) {
  switch (e.kind) {
    case eCgExpr::literal:
      out.push_back(e.number);
      return true;
    case eCgExpr::name:
      if (e.text == "true" || e.text == "false") {
        out.push_back(e.text == "true");
        return true;
      }
      return names && names(user, e, out);
    // All three join the components of their arguments, but a list has no type of its own and
    // stays as long as it is. The receiver of a list checks the length.
    case eCgExpr::list:
    case eCgExpr::construct:
    case eCgExpr::cast: {
      size_t start = out.size();
      for (const auto& a : e.args)
        if (!fold(*a, out, names, user)) return false;
      if (e.kind != eCgExpr::list) {
        size_t want = size_t(e.type.components());
        // A single component fills the whole type: float4(0.5) starts with one value and gets
        // three more. Any other mismatch fails on the next line, so float3(1, 2) is not constant.
        if (out.size() - start == 1 && want > 1) out.insert(out.end(), want - 1, out[start]);
        if (out.size() - start != want) return false;
        for (size_t i = start; i < out.size(); ++i) {
          // Conversion truncates toward zero, so int(2.9) gives 2 and int(-2.9) gives -2, while
          // bool(0.5) gives 1.
          if (e.type.base == eCgBase::integer) out[i] = std::isfinite(out[i]) ? std::trunc(out[i]) : 0;
          else if (e.type.base == eCgBase::boolean) out[i] = out[i] != 0;
        }
      }
      return true;
    }
    case eCgExpr::unary: {
      size_t start = out.size();
      if (!fold(*e.args[0], out, names, user)) return false;
      // Works in place and only from start onwards, since earlier entries of out belong to sibling
      // arguments that were folded before this one.
      for (size_t i = start; i < out.size(); ++i) {
        if (e.text == "-") out[i] = -out[i];
        else if (e.text == "!") out[i] = out[i] == 0;
        else if (e.text != "+") return false;
      }
      return true;
    }
    case eCgExpr::binary: {
      // Each side gets its own vector because the lengths must be known before values are paired.
      // Operators work per component: 2 * float3(1, 2, 3) gives 2, 4, 6, whereas lengths 3 and 2
      // do not pair and fail.
      std::vector<double> a, b;
      if (!fold(*e.args[0], a, names, user) || !fold(*e.args[1], b, names, user)) return false;
      if (a.size() != b.size() && a.size() != 1 && b.size() != 1) return false;
      size_t count = std::max(a.size(), b.size());
      for (size_t i = 0; i < count; ++i) {
        double x = a[a.size() == 1 ? 0 : i], y = b[b.size() == 1 ? 0 : i];
        if (e.text == "+") out.push_back(x + y);
        else if (e.text == "-") out.push_back(x - y);
        else if (e.text == "*") out.push_back(x * y);
        else if (e.text == "/") out.push_back(x / y);
        else return false;
      }
      return true;
    }
    default:
      return false;
  }
}

namespace {

// Names in parameter initialisers: earlier parameters and static constants
// with constant values.
bool globalNameFold(const void* user, const tCgExpr& name, std::vector<double>& out) {
  const auto& text = *static_cast<const tCgProgramText*>(user);
  const tCgVar* v = text.globalFind(name.text);
  if (!v) return false;
  // Takes the values the parameter holds at this moment of the parse, which are its initialiser's
  // values or zeros if it has none.
  if (v->parameter && v->type.isNumeric()) {
    for (float f : v->parameter->values()) out.push_back(f);
    return true;
  }
  if (v->kind == eCgVarKind::staticGlobal && v->isConst && v->init && v->type.isNumeric()) {
    size_t start = out.size();
    if (!cCgParser::fold(*v->init, out, globalNameFold, user)) return false;
    size_t want = size_t(v->type.components());
    // Spreads a single value over a vector constant, as valuesAssign() does for parameters, so
    // "static const float3 k = 1" counts as three components wherever k is used.
    if (out.size() - start == 1 && want > 1) out.insert(out.end(), want - 1, out[start]);
    return out.size() - start == want;
  }
  return false;
}

}  // namespace

// Hands out the resolver defined in the unnamed namespace, so code outside this unit can fold with
// the same rules. The user pointer passed along with it must be a tCgProgramText.
cCgParser::tNameFold cCgParser::globalNames() { return globalNameFold; }

// Parses the declarators after a shared type. A non-static global gets a parameter tree in the
// effect, even when it is const; a static one exists only in the program text. The clauses must
// come in the order dimensions, semantic, annotations, value.
void cCgParser::globalVariable(tCgType baseType, bool isStatic, bool isConst) {
  do {
    tCgLoc nameLoc = peek().loc;
    auto var = std::make_unique<tCgVar>();
    var->type = baseType;
    var->loc = nameLoc;
    var->name = identifier("a name");
    var->isConst = isConst;
    var->kind = isStatic ? eCgVarKind::staticGlobal : eCgVarKind::parameter;
    if (nameTaken(var->name)) fail(nameLoc, "duplicate name '" + var->name + "'");
    dimsParse(var->type);
    var->semantic = semanticParse();
    annotationsParse(var->annotations);
    if (var->kind == eCgVarKind::parameter) {
      // The budget is a member, so it counts down over all globals of the effect and not per
      // variable.
      auto p = parameterMake(var->name, var->type, var->semantic, nullptr, parameterBudget_);
      if (!p) fail(nameLoc, "more than " + std::to_string(cCgContext::kMaxParameters) + " parameters");
      std::vector<cCgParameter*> leaves;
      leavesCollect(p.get(), leaves);
      for (auto* l : leaves) l->effect_ = &effect_;
      p->effect_ = &effect_;
      annotationsCopy(var->annotations, p->annotations_);
      // The effect owns the parameter and the variable only points to it. The move into the vector
      // transfers the owner and not the object, so this pointer remains valid.
      var->parameter = p.get();
      var->parameterOrder = int(effect_.parameters_.size());
      effect_.parameters_.push_back(std::move(p));
      effect_.leaves_.insert(effect_.leaves_.end(), leaves.begin(), leaves.end());
    }
    if (accept("=")) {
      tCgLoc vloc = peek().loc;
      // Recognised by its word before the general case, because an expression parser would read
      // sampler_state as an ordinary name.
      if (peek().kind == eTok::identifier && peek().text == "sampler_state") {
        if (!var->type.isSampler() || !var->parameter) fail(vloc, "sampler_state needs a sampler parameter");
        next();
        samplerStatesParse(*var->parameter);
      } else if (peek().kind == eTok::string) {
        if (var->type.base != eCgBase::string) fail(vloc, "a string initialises only a string");
        next();
      } else {
        // Kept on the variable for parameters and statics alike. Only a parameter's initialiser is
        // folded at once, since the parameter needs numbers now.
        var->init = initialiser();
        if (var->parameter) {
          std::vector<double> values;
          // Samplers, textures and strings take no expression. Arrays and structs pass this test
          // and are judged by the number of values instead.
          if (!var->type.isNumeric() && !(var->type.isArray() || var->type.base == eCgBase::structure))
            fail(vloc, "'" + var->name + "' cannot be initialised");
          if (!fold(*var->init, values, globalNameFold, &text_))
            fail(vloc, "initialiser of '" + var->name + "' is not constant");
          if (!valuesAssign(var->parameter, values))
            fail(vloc, "initialiser of '" + var->name + "' has " + std::to_string(values.size()) + " values");
        }
      }
    } else if (isStatic && isConst && var->type.isNumeric()) {
      fail(nameLoc, "constant '" + var->name + "' has no value");
    }
    var->order = int(text_.globals.size());
    // The name enters the index after its initialiser has been handled, so "float x = x;" does not
    // find itself and is reported as not constant.
    text_.globalIndex[var->name] = var.get();
    if (var->parameter) text_.parameterIndex[var->parameter] = var.get();
    text_.globals.push_back(std::move(var));
  } while (accept(","));
  expect(";");
}

// Reads the assignments of one sampler_state block. Each gets a pointer back to its sampler, where
// a pass assignment gets one to its pass, and names are looked up among the sampler states only.
void cCgParser::samplerStatesParse(cCgParameter& sampler) {
  tDepth depth(*this, peek().loc);
  expect("{");
  while (!accept("}")) {
    if (peek().kind == eTok::end) failHere("unterminated sampler_state");
    auto a = stateAssignmentParse(true);
    a->sampler_ = &sampler;
    if (sampler.samplerStates_.size() >= 256) failHere("too many sampler states");
    sampler.samplerStates_.push_back(std::move(a));
  }
}

// ------------------------------------------------------------- functions

void cCgParser::functionDefine(tCgType returnType, std::string name, const tCgLoc& loc) {
  if (returnType.base == eCgBase::string || returnType.isSampler() || returnType.base == eCgBase::texture)
    fail(loc, "function '" + name + "' cannot return " + returnType.name());
  auto f = std::make_unique<tCgFunction>();
  f->name = std::move(name);
  f->returnType = returnType;
  f->loc = loc;
  expect("(");
  // "(void)" means no parameters. The second token is checked too, so void is skipped only when
  // the list closes right after it.
  if (peek().kind == eTok::identifier && peek().text == "void" && is(")", 1)) next();
  if (!is(")")) {
    do {
      auto v = std::make_unique<tCgVar>();
      v->kind = eCgVarKind::functionParameter;
      v->loc = peek().loc;
      // Needed because the stored direction alone cannot tell "in" written out from no direction
      // at all. Qualifiers come in any order, and a later direction replaces an earlier one.
      bool directionGiven = false;
      for (;;) {
        const tToken& q = peek();
        if (q.kind != eTok::identifier) break;
        if (q.text == "in") v->direction = eCgDirection::in, directionGiven = true;
        else if (q.text == "out") v->direction = eCgDirection::out, directionGiven = true;
        else if (q.text == "inout") v->direction = eCgDirection::inout, directionGiven = true;
        else if (q.text == "uniform") v->uniform = true;
        else if (q.text == "const") v->isConst = true;
        else break;
        next();
      }
      if (v->uniform && directionGiven && v->direction != eCgDirection::in)
        fail(v->loc, "a uniform parameter is an input");
      v->type = typeParse();
      v->name = identifier("a parameter name");
      dimsParse(v->type);
      v->semantic = semanticParse();
      annotationsParse(v->annotations);
      // A default value is stored as an expression and not folded, so it is not required to be
      // constant at this point.
      if (accept("=")) v->init = initialiser();
      for (const auto& other : f->params)
        if (other->name == v->name) fail(v->loc, "duplicate parameter '" + v->name + "'");
      if (f->params.size() >= 256) fail(v->loc, "too many parameters");
      f->params.push_back(std::move(v));
    } while (accept(","));
  }
  expect(")");
  f->semantic = semanticParse();
  // A semicolon instead of a body leaves body null. programsResolve() uses this to pass over
  // prototypes when it looks for an entry function.
  if (!accept(";")) {
    if (!is("{")) failHere("expected a function body");
    f->body = statement();
  }
  if (text_.functions.size() >= 65536) fail(loc, "too many functions");
  text_.functionIndex[f->name].push_back(f.get());
  text_.functions.push_back(std::move(f));
}

// -------------------------------------------------- techniques and passes

void cCgParser::techniqueParse() {
  tCgLoc loc = next().loc;
  auto t = std::make_unique<cCgTechnique>();
  t->effect_ = &effect_;
  if (peek().kind == eTok::identifier) t->name_ = identifier("a technique name");
  // Unnamed techniques are allowed and never clash; only names that were given must be unique. The
  // new technique is not in the effect yet, so it cannot match itself.
  if (!t->name_.empty() && effect_.techniqueFind(t->name_)) fail(loc, "duplicate technique '" + t->name_ + "'");
  annotationsParse(t->annotations_);
  tDepth depth(*this, loc);
  expect("{");
  while (!accept("}")) {
    const tToken& p = peek();
    if (p.kind == eTok::end) failHere("unterminated technique");
    if (p.kind != eTok::identifier || p.text != "pass") failHere("expected 'pass'");
    passParse(*t);
  }
  accept(";");
  if (effect_.techniques_.size() >= 4096) fail(loc, "too many techniques");
  effect_.techniques_.push_back(std::move(t));
}

// Pass names must be unique within their technique only, so two techniques may both have a pass
// with the same name. The semicolon after the closing brace is optional.
void cCgParser::passParse(cCgTechnique& technique) {
  tCgLoc loc = next().loc;
  auto p = std::make_unique<cCgPass>();
  p->technique_ = &technique;
  if (peek().kind == eTok::identifier) p->name_ = identifier("a pass name");
  if (!p->name_.empty())
    for (const auto& other : technique.passes_)
      if (other->name_ == p->name_) fail(loc, "duplicate pass '" + p->name_ + "'");
  annotationsParse(p->annotations_);
  tDepth depth(*this, loc);
  expect("{");
  while (!accept("}")) {
    if (peek().kind == eTok::end) failHere("unterminated pass");
    auto a = stateAssignmentParse(false);
    a->pass_ = p.get();
    if (p->states_.size() >= 4096) fail(loc, "too many state assignments");
    p->states_.push_back(std::move(a));
  }
  accept(";");
  if (technique.passes_.size() >= 4096) fail(loc, "too many passes");
  technique.passes_.push_back(std::move(p));
}

// Parses "name = value;" or "name[index] = value;". The context supplies the known states, and the
// state found decides both whether an index is needed and what form the value takes.
std::unique_ptr<cCgStateAssignment> cCgParser::stateAssignmentParse(bool samplerBlock) {
  tCgLoc loc = peek().loc;
  std::string name = identifier("a state name");
  cCgState* state = samplerBlock ? context_.samplerStateFind(name) : context_.stateFind(name);
  if (!state) fail(loc, std::string(samplerBlock ? "unknown sampler state '" : "unknown state '") + name + "'");
  auto a = std::make_unique<cCgStateAssignment>();
  a->state_ = state;
  if (accept("[")) {
    const tToken& t = peek();
    int32_t index = -1;
    if (t.kind == eTok::integer) std::from_chars(t.text.data(), t.text.data() + t.text.size(), index);
    // A state without an array has size 0, so even [0] is out of range for it. Together with the
    // branch below, an index is present exactly when the state is an array.
    if (t.kind != eTok::integer || index < 0 || index >= state->arraySize())
      fail(loc, "bad index for state '" + state->name() + "'");
    next();
    expect("]");
    a->index_ = index;
  } else if (state->arraySize()) {
    fail(loc, "state '" + state->name() + "' needs an index");
  }
  expect("=");
  stateValueParse(*a);
  expect(";");
  return a;
}

namespace {

// What stateNameFold() needs, packed behind the single user pointer that fold() passes through. It
// holds only borrowed pointers and lives on the stack of stateValueParse() during one call.
struct tStateFold {
  const cCgState* state;
  const tCgProgramText* text;
  std::vector<cCgParameter*>* dependents;
};

// Names in state values: the state's enumerants, then parameters.
bool stateNameFold(const void* user, const tCgExpr& name, std::vector<double>& out) {
  const auto& s = *static_cast<const tStateFold*>(user);
  int value = 0;
  // Enumerants come first, so inside a state value they win over a parameter of the same name.
  if (s.state->enumerantFind(name.text, value)) {
    out.push_back(value);
    return true;
  }
  const tCgVar* v = s.text->globalFind(name.text);
  if (v && v->parameter && v->type.isNumeric()) {
    for (float f : v->parameter->values()) out.push_back(f);
    // A parameter used twice in one value is listed once among the dependents.
    if (std::find(s.dependents->begin(), s.dependents->end(), v->parameter) == s.dependents->end())
      s.dependents->push_back(v->parameter);
    return true;
  }
  return globalNameFold(s.text, name, out);
}

}  // namespace

// Takes one of three forms, chosen by the state's type: a program is a "compile" clause, a texture
// or sampler state takes a parameter name, and the rest take numbers, from a bracketed parameter
// or from a constant expression.
void cCgParser::stateValueParse(cCgStateAssignment& a) {
  const cCgState& state = *a.state_;
  tCgLoc loc = peek().loc;
  if (state.type().base == eCgBase::program) {
    const tToken& c = peek();
    if (c.kind != eTok::identifier || c.text != "compile") failHere("expected 'compile' for state '" + state.name() + "'");
    next();
    tCgLoc ploc = peek().loc;
    std::string profileName = identifier("a profile");
    eCgProfile profile = cgProfileFromName(profileName);
    if (profile == eCgProfile::unknown) fail(ploc, "unknown profile '" + profileName + "'");
    auto program = std::make_unique<cCgProgram>();
    program->effect_ = &effect_;
    program->profile_ = profile;
    program->entry_ = identifier("an entry function");
    // Stores the location with the program because its entry function is looked up after parsing,
    // when the tokens are gone; errors found then can still point to this line.
    program->file_ = loc.file, program->line_ = loc.line;
    tDepth depth(*this, loc);
    expect("(");
    if (!is(")")) {
      do {
        if (program->arguments_.size() >= 256) failHere("too many arguments");
        program->arguments_.push_back(assignment());
      } while (accept(","));
    }
    expect(")");
    // Effect parameters passed to the entry are what the assignment depends on.
    for (const auto& arg : program->arguments_)
      if (arg->kind == eCgExpr::name)
        if (const tCgVar* v = text_.globalFind(arg->text); v && v->parameter)
          if (std::find(a.dependents_.begin(), a.dependents_.end(), v->parameter) == a.dependents_.end())
            a.dependents_.push_back(v->parameter);
    // The effect owns the program and the assignment only refers to it, so the pointer is taken
    // before ownership moves two lines below.
    a.program_ = program.get();
    if (effect_.programs_.size() >= 4096) fail(loc, "too many programs");
    effect_.programs_.push_back(std::move(program));
    return;
  }
  if (state.type().base == eCgBase::texture || state.type().isSampler()) {
    // The brackets around the name are optional, but an opening one must be closed.
    bool bracketed = accept("<");
    tCgLoc nloc = peek().loc;
    std::string name = identifier("a texture parameter");
    if (bracketed) expect(">");
    const tCgVar* v = text_.globalFind(name);
    if (!v || !v->parameter || (v->type.base != eCgBase::texture && !v->type.isSampler()))
      fail(nloc, "'" + name + "' is not a texture parameter");
    a.parameter_ = v->parameter;
    a.dependents_.push_back(v->parameter);
    return;
  }
  std::vector<double> values;
  if (accept("<")) {
    tCgLoc nloc = peek().loc;
    std::string name = identifier("a parameter");
    expect(">");
    const tCgVar* v = text_.globalFind(name);
    if (!v || !v->parameter || !v->type.isNumeric()) fail(nloc, "'" + name + "' is not a numeric parameter");
    // The bracketed form records the parameter itself besides copying its present values. A
    // parameter used inside an expression is recorded as a dependent only.
    a.parameter_ = v->parameter;
    a.dependents_.push_back(v->parameter);
    for (float f : v->parameter->values()) values.push_back(f);
  } else {
    auto value = initialiser();
    // The dependents vector is filled as a side effect of folding, through this pointer, while the
    // numbers go to values.
    tStateFold user{&state, &text_, &a.dependents_};
    if (!fold(*value, values, stateNameFold, &user)) {
      std::string shown = value->kind == eCgExpr::name ? "'" + value->text + "'" : std::string("value");
      fail(loc, "unknown value " + shown + " for state '" + state.name() + "'");
    }
  }
  // The count must be exact, with no spreading: a state with four components takes float4(1) but
  // not a plain 1.
  if (int(values.size()) != state.type().components())
    fail(loc, "state '" + state.name() + "' needs " + std::to_string(state.type().components()) + " values, has " +
                  std::to_string(values.size()));
  for (double v : values) {
    // Each value is stored in all three forms, so a reader can take any of them whatever the
    // state's type. Numbers that an int cannot hold become 0 in ints_, as the conversion would be
    // undefined.
    a.bools_.push_back(v != 0);
    a.ints_.push_back(std::isfinite(v) && std::fabs(v) < 2147483648.0 ? int(v) : 0);
    a.floats_.push_back(float(v));
  }
}

// ------------------------------------------------------------ statements

std::unique_ptr<tCgStmt> cCgParser::statement() {
  tCgLoc loc = peek().loc;
  tDepth depth(*this, loc);
  auto s = std::make_unique<tCgStmt>();
  s->loc = loc;
  // The reference remains usable after the two accept() tests: when they fail nothing is consumed,
  // and the token list does not change during parsing.
  const tToken& t = peek();
  if (accept("{")) {
    s->kind = eCgStmt::block;
    while (!accept("}")) {
      if (peek().kind == eTok::end) failHere("unterminated block");
      s->children.push_back(statement());
    }
    return s;
  }
  if (accept(";")) return s;
  if (t.kind == eTok::identifier) {
    std::string_view w = t.text;
    if (w == "if") {
      next();
      s->kind = eCgStmt::ifElse;
      expect("(");
      s->expr = expression();
      expect(")");
      s->children.push_back(statement());
      // The inner statement takes an else first, so in "if (a) if (b) x; else y;" the else belongs
      // to the test of b.
      if (peek().kind == eTok::identifier && peek().text == "else") {
        next();
        s->children.push_back(statement());
      }
      return s;
    }
    if (w == "for") {
      next();
      s->kind = eCgStmt::forLoop;
      expect("(");
      if (accept(";")) {
        // An empty initialiser still adds a blank statement, so in a for loop children[0] is the
        // initialiser and children[1] the body. A missing condition or step stays null in expr or
        // step.
        s->children.push_back(std::make_unique<tCgStmt>());
      } else if (isTypeName() || (peek().kind == eTok::identifier && peek().text == "const")) {
        bool isConst = peek().text == "const";
        if (isConst) next();
        s->children.push_back(declaration(isConst));
      } else {
        auto init = std::make_unique<tCgStmt>();
        init->kind = eCgStmt::expression;
        init->loc = peek().loc;
        init->expr = expression();
        expect(";");
        s->children.push_back(std::move(init));
      }
      if (!is(";")) s->expr = expression();
      expect(";");
      if (!is(")")) s->step = expression();
      expect(")");
      s->children.push_back(statement());
      return s;
    }
    if (w == "while") {
      next();
      s->kind = eCgStmt::whileLoop;
      expect("(");
      s->expr = expression();
      expect(")");
      s->children.push_back(statement());
      return s;
    }
    if (w == "do") {
      next();
      s->kind = eCgStmt::doWhile;
      s->children.push_back(statement());
      if (peek().kind != eTok::identifier || peek().text != "while") failHere("expected 'while'");
      next();
      expect("(");
      s->expr = expression();
      expect(")");
      expect(";");
      return s;
    }
    if (w == "return") {
      next();
      s->kind = eCgStmt::returnValue;
      if (!is(";")) s->expr = expression();
      expect(";");
      return s;
    }
    if (w == "discard" || w == "break" || w == "continue") {
      next();
      s->kind = w == "discard" ? eCgStmt::discard : w == "break" ? eCgStmt::breakLoop : eCgStmt::continueLoop;
      expect(";");
      return s;
    }
    if (w == "const" || w == "static") {
      bool isConst = false;
      while (peek().kind == eTok::identifier && (peek().text == "const" || peek().text == "static")) {
        isConst |= peek().text == "const";
        next();
      }
      return declaration(isConst);
    }
    // The second token must be a name, so "float3 v;" is a declaration, while a statement starting
    // with "float3(" goes on as an expression.
    if (isTypeName() && peek(1).kind == eTok::identifier) return declaration(false);
  }
  s->kind = eCgStmt::expression;
  s->expr = expression();
  expect(";");
  return s;
}

// Parses the declarators and the final semicolon, which is why the for loop does not expect one
// after calling it. The caller has already consumed any qualifiers.
std::unique_ptr<tCgStmt> cCgParser::declaration(bool isConst) {
  auto s = std::make_unique<tCgStmt>();
  s->kind = eCgStmt::declaration;
  s->loc = peek().loc;
  tCgType type = typeParse();
  if (type.base == eCgBase::string || type.base == eCgBase::texture) fail(s->loc, "a local cannot be " + type.name());
  do {
    auto v = std::make_unique<tCgVar>();
    v->loc = peek().loc;
    v->type = type;
    v->isConst = isConst;
    v->name = identifier("a name");
    dimsParse(v->type);
    v->semantic = semanticParse();
    if (accept("=")) v->init = initialiser();
    if (s->vars.size() >= 256) fail(v->loc, "too many declarators");
    s->vars.push_back(std::move(v));
  } while (accept(","));
  expect(";");
  return s;
}

// ----------------------------------------------------------- expressions

std::unique_ptr<tCgExpr> cCgParser::node(eCgExpr kind, const tCgLoc& loc, std::string text) {
  auto e = std::make_unique<tCgExpr>();
  e->kind = kind;
  e->loc = loc;
  e->text = std::move(text);
  return e;
}

// Nodes built here take their children through this method, because it keeps height correct and
// enforces the caps on height and on the number of arguments. The child must be complete, since
// its height is read once and not updated later.
void cCgParser::adopt(tCgExpr& parent, std::unique_ptr<tCgExpr> child) {
  parent.height = std::max(parent.height, child->height + 1);
  if (parent.height > kMaxExprHeight) fail(parent.loc, "expression nested too deeply");
  if (parent.args.size() >= 256) fail(parent.loc, "too many arguments");
  parent.args.push_back(std::move(child));
}

// Parses a value that may be a braced list, with lists inside lists. A comma before the closing
// brace is accepted, because the loop tests for the brace again after each comma.
std::unique_ptr<tCgExpr> cCgParser::initialiser() {
  if (!is("{")) return assignment();
  tCgLoc loc = peek().loc;
  tDepth depth(*this, loc);
  next();
  auto e = node(eCgExpr::list, loc);
  while (!accept("}")) {
    adopt(*e, initialiser());
    if (!accept(",")) {
      expect("}");
      break;
    }
  }
  return e;
}

// There is no comma operator, so a comma ends an expression and is left for the caller to read as
// a separator.
std::unique_ptr<tCgExpr> cCgParser::expression() { return assignment(); }

std::unique_ptr<tCgExpr> cCgParser::assignment() {
  tCgLoc loc = peek().loc;
  tDepth depth(*this, loc);
  auto lhs = conditional();
  for (const char* op : kAssignOps)
    if (is(op)) {
      next();
      auto e = node(eCgExpr::assign, loc, op);
      adopt(*e, std::move(lhs));
      // Recursing on the right makes assignment group from the right: a = b = c becomes a = (b =
      // c). Whether the left side can be assigned to is not tested here.
      adopt(*e, assignment());
      return e;
    }
  return lhs;
}

std::unique_ptr<tCgExpr> cCgParser::conditional() {
  tCgLoc loc = peek().loc;
  auto c = binary(0);
  if (!is("?")) return c;
  next();
  auto e = node(eCgExpr::conditional, loc);
  adopt(*e, std::move(c));
  // Both branches are parsed as full assignments, so a second ?: after the colon nests to the
  // right: a ? b : c ? d : e reads as a ? b : (c ? d : e).
  adopt(*e, assignment());
  expect(":");
  adopt(*e, assignment());
  return e;
}

// Each level first parses the next tighter one and then loops over its own operators, so 1 + 2 * 3
// keeps the product below the sum. The loop makes the tree lean left: a - b - c becomes (a - b) -
// c.
std::unique_ptr<tCgExpr> cCgParser::binary(int level) {
  if (level == kLevelCount) return unary();
  auto lhs = binary(level + 1);
  for (;;) {
    const char* found = nullptr;
    for (const char* op : kLevels[level])
      if (op && is(op)) found = op;
    if (!found) return lhs;
    tCgLoc loc = next().loc;
    auto e = node(eCgExpr::binary, loc, found);
    adopt(*e, std::move(lhs));
    adopt(*e, binary(level + 1));
    lhs = std::move(e);
  }
}

std::unique_ptr<tCgExpr> cCgParser::unary() {
  tCgLoc loc = peek().loc;
  tDepth depth(*this, loc);
  for (const char* op : {"-", "+", "!", "~"})
    if (is(op)) {
      next();
      auto e = node(eCgExpr::unary, loc, op);
      adopt(*e, unary());
      return e;
    }
  if (is("++") || is("--")) {
    auto e = node(eCgExpr::increment, loc, std::string(next().text));
    adopt(*e, unary());
    return e;
  }
  // A cast: a parenthesised type name followed by an operand.
  if (is("(") && isTypeName(1) && (is(")", 2) || is("[", 2))) {
    next();
    auto e = node(eCgExpr::cast, loc);
    e->type = typeParse();
    dimsParse(e->type);
    expect(")");
    adopt(*e, unary());
    return e;
  }
  return postfix();
}

// Wraps the expression so far in a new node for each suffix, so the last suffix is on the outside:
// a.b[2].x is a member of an index of a member. The loop needs no nesting guard, as adopt() caps
// the height.
std::unique_ptr<tCgExpr> cCgParser::postfix() {
  auto e = primary();
  for (;;) {
    tCgLoc loc = peek().loc;
    if (accept(".")) {
      auto m = node(eCgExpr::member, loc, identifier("a member or swizzle"));
      adopt(*m, std::move(e));
      e = std::move(m);
    } else if (accept("[")) {
      auto x = node(eCgExpr::index, loc);
      adopt(*x, std::move(e));
      adopt(*x, expression());
      expect("]");
      e = std::move(x);
    } else if (is("++") || is("--")) {
      auto x = node(eCgExpr::increment, loc, std::string(next().text));
      // Separates x++ from ++x, which share one node kind.
      x->postfix = true;
      adopt(*x, std::move(e));
      e = std::move(x);
    } else {
      return e;
    }
  }
}

std::unique_ptr<tCgExpr> cCgParser::primary() {
  const tToken& t = peek();
  tCgLoc loc = t.loc;
  switch (t.kind) {
    case eTok::integer:
    case eTok::floating: {
      auto e = node(eCgExpr::literal, loc, std::string(t.text));
      std::string digits(t.text);
      bool isFloat = t.kind == eTok::floating;
      bool hex = digits.size() > 1 && (digits[1] == 'x' || digits[1] == 'X');
      if (!digits.empty() && std::strchr(hex ? "uU" : "fFhHxXuU", digits.back())) digits.pop_back();
      if (hex) {
        uint64_t v = 0;
        auto [p, ec] = std::from_chars(digits.data() + 2, digits.data() + digits.size(), v, 16);
        if (ec != std::errc() || p != digits.data() + digits.size() || v > 0xffffffffull)
          fail(loc, "integer literal out of range");
        e->number = double(v);
      } else {
        double v = 0;
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        // from_chars must use up all the digits and give a finite number, so a literal too large
        // for a double is an error and never infinity.
        if (ec != std::errc() || p != digits.data() + digits.size() || !std::isfinite(v)) fail(loc, "number out of range");
        // Integers are kept as double, which holds each value of the 32-bit range exactly. Without
        // this test a larger literal would pass silently.
        if (!isFloat && v > 4294967295.0) fail(loc, "integer literal out of range");
        e->number = v;
      }
      e->type = tCgType::scalar(isFloat ? eCgBase::floating : eCgBase::integer);
      next();
      return e;
    }
    case eTok::string:
      fail(loc, "strings are not allowed in program code");
    case eTok::identifier: {
      if (t.text == "true" || t.text == "false") {
        auto e = node(eCgExpr::literal, loc, std::string(t.text));
        e->number = t.text == "true";
        e->type = tCgType::scalar(eCgBase::boolean);
        next();
        return e;
      }
      // A type name followed by a bracket builds a value of that type. This must come before the
      // general call below, which would take the same tokens for a function call.
      if (isTypeName() && is("(", 1)) {
        auto e = node(eCgExpr::construct, loc);
        e->type = typeParse();
        tDepth depth(*this, loc);
        expect("(");
        if (!is(")")) {
          do adopt(*e, assignment());
          while (accept(","));
        }
        expect(")");
        return e;
      }
      std::string name(next().text);
      if (is("(")) {
        // Only the name is recorded. No function is looked up, so a call may refer to one that is
        // defined later in the text.
        auto e = node(eCgExpr::call, loc, name);
        tDepth depth(*this, loc);
        next();
        if (!is(")")) {
          do adopt(*e, assignment());
          while (accept(","));
        }
        expect(")");
        return e;
      }
      return node(eCgExpr::name, loc, name);
    }
    case eTok::punct:
      if (t.text == "(") {
        tDepth depth(*this, loc);
        next();
        auto e = expression();
        expect(")");
        return e;
      }
      if (t.text == "{") return initialiser();
      break;
    case eTok::end:
      fail(loc, "unexpected end of text");
  }
  fail(loc, "unexpected '" + std::string(t.text.substr(0, 64)) + "'");
}

// ----------------------------------------------------------- after parse

void cCgParser::programsResolve() {
  for (auto& program : effect_.programs_) {
    tCgLoc loc{program->file_, program->line_};
    const tCgFunction* found = nullptr;
    int count = 0;
    for (const tCgFunction* f : text_.functionsNamed(program->entry_))
      if (f->body) found = f, ++count;
    if (!found) fail(loc, "entry function '" + program->entry_ + "' not found");
    if (count > 1) fail(loc, "entry function '" + program->entry_ + "' is overloaded");
    int uniforms = 0;
    for (const auto& p : found->params) uniforms += p->uniform;
    // Arguments in a compile clause are for the entry's uniform parameters, so there cannot be
    // more of them than that. Fewer are accepted here.
    if (int(program->arguments_.size()) > uniforms)
      fail(loc, "too many arguments for entry '" + program->entry_ + "'");
    program->function_ = found;
  }
  std::string checkListing;
  if (!cgCheck(text_, checkListing)) {
    listing_ += checkListing;
    // Thrown directly instead of through fail(), because the checker has already produced complete
    // listing lines with their own locations.
    throw tParseFailure();
  }
}

}  // namespace Tarnwick::Platform
