/*
 * Checks the byte formats of cFile (typed values, texts, lines, tags, 16-bit length strings, bit
 * fields and printf) against an in-memory file. For typed values, each row of a golden text file
 * goes through checkLine(), which picks the type by name, and checkGolden(), which builds the
 * value with fill(), compares the written bytes and reads them back. The other tests set up the
 * memory file directly: position_ rewinds it, piece_ limits what one raw read delivers, and
 * refuseWrites_ makes writing fail.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/vector_file.h"
#include "util/base/debug.h"
#include "util/file/file.h"

using namespace Tarnwick;
using Test::cTestFileVector;
using Test::hexOf;
using Test::bytesOf;
using Util::cFileException;

namespace {

// ---- filling a value from the golden file's elements, in member order ----

template <class T>
void setElement(T& e, const std::string& token) {
  // This branch has to come first: the standard traits do not see a strong type as floating or
  // signed, so it would end in the last branch and be parsed as unsigned.
  if constexpr (Base::isStrong<T>) {
    typename T::raw_type raw;
    setElement(raw, token);
    e = raw;
  } else if constexpr (std::is_floating_point_v<T>) {
    e = static_cast<T>(std::strtod(token.c_str(), nullptr));
  } else if constexpr (std::is_signed_v<T>) {
    e = static_cast<T>(std::strtoll(token.c_str(), nullptr, 10));
  } else {
    // Going through a 64-bit number keeps small types numeric: the token 65 gives a byte of 65,
    // not the character 6. A bool also lands here, as it is not signed.
    e = static_cast<T>(std::strtoull(token.c_str(), nullptr, 10));
  }
}

template <class T>
std::vector<T*> elements(Base::cVector2<T>& v) { return {&v.x, &v.y}; }
template <class T>
std::vector<T*> elements(Base::cVector3<T>& v) { return {&v.x, &v.y, &v.z}; }
template <class T>
std::vector<T*> elements(Base::cVector4<T>& v) { return {&v.x, &v.y, &v.z, &v.w}; }
// The elements come in the storage order of m, so a golden row has to list them in that order too.
template <class M>
auto matrixElements(M& v) {
  std::vector<std::remove_reference_t<decltype(v.m[0])>*> out;
  for (auto& e : v.m) out.push_back(&e);
  return out;
}
template <class T>
auto elements(Base::cMatrix2<T>& v) { return matrixElements(v); }
template <class T>
auto elements(Base::cMatrix3<T>& v) { return matrixElements(v); }
template <class T>
auto elements(Base::cMatrix4<T>& v) { return matrixElements(v); }
template <class T>
auto elements(Base::cMatrix32<T>& v) { return matrixElements(v); }
template <class T>
std::vector<T*> elements(Base::cQuaternion<T>& v) { return {&v.x, &v.y, &v.z, &v.w}; }
template <class T>
std::vector<T*> elements(Base::cBounds2<T>& v) { return {&v.min.x, &v.min.y, &v.max.x, &v.max.y}; }
template <class T>
std::vector<T*> elements(Base::cBounds3<T>& v) {
  return {&v.min.x, &v.min.y, &v.min.z, &v.max.x, &v.max.y, &v.max.z};
}
template <class T>
std::vector<T*> elements(Base::cInterval<T>& v) { return {&v.min, &v.max}; }
template <class T>
std::vector<T*> elements(Base::cRay<T>& v) {
  return {&v.origin.x, &v.origin.y, &v.origin.z, &v.direction.x, &v.direction.y, &v.direction.z};
}
template <class T>
std::vector<T*> elements(Base::cSphere<T>& v) { return {&v.centre.x, &v.centre.y, &v.centre.z, &v.radius}; }
template <class T>
std::vector<T*> elements(Base::cPlane<T>& v) { return {&v.a, &v.b, &v.c, &v.d}; }
// Blue comes first, so a golden row for a colour lists blue, green, red, alpha.
std::vector<uint8_t*> elements(Base::cColour& v) { return {&v.blue, &v.green, &v.red, &v.alpha}; }

// Returns false when the row has the wrong number of elements, before anything is stored. A string
// is given as hex, which keeps spaces and bars out of the row, and as "-" when empty, because
// splitting at white space cannot yield an empty token.
template <class T>
bool fill(T& value, const std::vector<std::string>& tokens) {
  if constexpr (std::is_same_v<T, std::string>) {
    value = tokens.at(0) == "-" ? std::string() : [&] {
      auto b = bytesOf(tokens[0]);
      return std::string(b.begin(), b.end());
    }();
    return true;
  } else if constexpr (std::is_arithmetic_v<T> || Base::isStrong<T>) {
    if (tokens.size() != 1) return false;
    setElement(value, tokens[0]);
    return true;
  } else {
    auto list = elements(value);
    if (list.size() != tokens.size()) return false;
    for (size_t i = 0; i < list.size(); ++i) setElement(*list[i], tokens[i]);
    return true;
  }
}

template <class T>
void checkGolden(const std::string& line, const std::vector<std::string>& tokens, const std::string& hex) {
  SCOPED_TRACE(line);
  T value{};
  ASSERT_TRUE(fill(value, tokens)) << "element count";
  cTestFileVector written;
  written.write(value);
  // The written bytes are checked before any reading, since a round trip alone would miss an error
  // that reading and writing share.
  EXPECT_EQ(hexOf(written.bytes_), hex);

  // Read back from the golden bytes, delivered one byte per raw read, and
  // write again: the same bytes, and nothing left over.
  cTestFileVector source(bytesOf(hex));
  source.piece_ = 1;
  T back{};
  source.read(back);
  EXPECT_TRUE(source.eof());
  cTestFileVector again;
  // Comparing bytes instead of values needs no operator== from the type, and it also works for a
  // NaN, which is not equal to itself.
  again.write(back);
  EXPECT_EQ(hexOf(again.bytes_), hex);
}

// A row has three parts between bars: type name, elements, hex bytes. A middle part of " 1 2 "
// becomes the tokens "1" and "2".
void checkLine(const std::string& line) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  std::string part;
  while (std::getline(in, part, '|')) parts.push_back(part);
  ASSERT_EQ(parts.size(), 3u) << line;
  auto trim = [](std::string s) {
    // A part of nothing but spaces comes out empty: the first erase removes it all, and in the
    // second npos + 1 wraps to 0.
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  };
  const std::string name = trim(parts[0]);
  std::vector<std::string> tokens;
  std::stringstream elementsIn(parts[1]);
  while (elementsIn >> part) tokens.push_back(part);
  const std::string hex = trim(parts[2]);
// Expands to one test per listed type, each returning on a match, so the failure after the list is
// reached only by a name that is not in it.
#define TW_GOLDEN_TYPE(id, typeName, type) \
  if (name == #typeName) return checkGolden<type>(line, tokens, hex);
  TW_FILE_VALUE_TYPES(TW_GOLDEN_TYPE)
#undef TW_GOLDEN_TYPE
  ADD_FAILURE() << "unknown type " << name;
}

std::string sourceDir() {
  // Without the variable the tests have to be started from the source root.
  const char* dir = std::getenv("TW_SOURCE_DIR");
  return dir ? dir : ".";
}

}  // namespace

// Every value type against bytes packed by Python's struct module.
TEST(FileTyped, EveryTypeMatchesStructPack) {
  std::ifstream golden(sourceDir() + "/tests/files/typed_golden.txt");
  ASSERT_TRUE(golden) << "golden file";
  std::string line;
  std::set<std::string> seen;
  while (std::getline(golden, line)) {
    if (line.empty()) continue;
    // Noted before the check, so a row with wrong bytes is reported as wrong and not also as
    // missing. A failed ASSERT leaves only checkLine(), and the remaining rows still run.
    seen.insert(line.substr(0, line.find(' ')));
    checkLine(line);
  }
  // Every type of the list has at least one row.
#define TW_GOLDEN_SEEN(id, typeName, type) EXPECT_TRUE(seen.count(#typeName)) << #typeName;
  TW_FILE_VALUE_TYPES(TW_GOLDEN_SEEN)
#undef TW_GOLDEN_SEEN
}

TEST(FileTyped, ShortReadLoopsAndEndOfDataRaisesWithoutTouchingTheValue) {
  // Two bytes arrive per raw read: the Int still arrives whole.
  cTestFileVector pieces(std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12});
  pieces.piece_ = 2;
  int32_t v = 0;
  pieces.read(v);
  EXPECT_EQ(v, 0x12345678);

  // Only two bytes left: the read raises (read, 4) and v keeps its value.
  cTestFileVector shortFile(std::vector<uint8_t>{0x01, 0x02});
  v = 99;
  try {
    shortFile.read(v);
    ADD_FAILURE() << "no exception";
  } catch (const cFileException& e) {
    EXPECT_EQ(e.operation_, cFileException::eRead);
    // The exception carries the size asked for, not the two bytes that were there.
    EXPECT_EQ(e.size_, 4);
  }
  EXPECT_EQ(v, 99);

  // An aggregate cut in its third element is not half-written either.
  cTestFileVector cut(std::vector<uint8_t>(10, 0x11));
  // Ten bytes fill x and y and half of z. That x is still 1 shows that nothing is stored until the
  // whole vector has arrived.
  Base::cVector3<int> vec(1, 2, 3);
  EXPECT_THROW(cut.read(vec), cFileException);
  EXPECT_EQ(vec.x, 1);
  EXPECT_EQ(vec.z, 3);

  cTestFileVector empty;
  double d;
  try {
    empty.read(d);
    ADD_FAILURE();
  } catch (const cFileException& e) {
    EXPECT_EQ(e.size_, 8);
  }
}

TEST(FileTyped, RefusedWriteRaises) {
  cTestFileVector file;
  file.refuseWrites_ = true;
  try {
    file.write(int32_t(1));
    ADD_FAILURE();
  } catch (const cFileException& e) {
    EXPECT_EQ(e.operation_, cFileException::eWrite);
    EXPECT_EQ(e.size_, 4);
  }
  try {
    file.write(std::string("abc"));
    ADD_FAILURE();
  } catch (const cFileException& e) {
    // The size is that of the characters alone, without the terminator.
    EXPECT_EQ(e.size_, 3);
  }
}

TEST(FileText, TerminatorsAndLimits) {
  // The length is passed because the text holds a zero byte. The literal is split after \xFF since
  // the hex escape would otherwise swallow the c and d. Both 0xFF and zero end a text.
  cTestFileVector file(std::string("ab\xFF" "cd\0" "tail", 10));
  std::string s;
  file.read(s);
  EXPECT_EQ(s, "ab");
  file.read(s);
  EXPECT_EQ(s, "cd");
  // The end of the data ends a text without an error.
  file.read(s);
  EXPECT_EQ(s, "tail");
  // At the end of the data a read still succeeds and empties s instead of leaving the old text in
  // it.
  file.read(s);
  EXPECT_EQ(s, "");

  cTestFileVector empty;
  empty.write(std::string());
  EXPECT_EQ(empty.bytes_, std::vector<uint8_t>{0});

  // 8191 bytes are the most a stored text holds.
  std::string longest(8191, 'x');
  cTestFileVector fits;
  fits.write(longest);
  fits.position_ = 0;
  fits.read(s);
  EXPECT_EQ(s, longest);
  cTestFileVector tooLong(std::string(8192, 'x') + '\0');
  EXPECT_THROW(tooLong.read(s), cFileException);
  cTestFileVector refused;
  EXPECT_THROW(refused.write(std::string(8192, 'x')), cFileException);

  // A text with a byte the reader stops at is cut there, so what follows it
  // in the file still reads as the next item.
  cTestFileVector cutAt;
  cutAt.write(std::string("ab\xFF" "cd"));
  cutAt.write(int32_t(7));
  cutAt.position_ = 0;
  cutAt.read(s);
  int32_t after = 0;
  cutAt.read(after);
  EXPECT_EQ(s, "ab");
  EXPECT_EQ(after, 7);
}

TEST(FileText, Lines) {
  // A carriage return with its line feed counts as one line end; otherwise an empty line would
  // show up between the two.
  cTestFileVector file(std::string("one\r\ntwo\n"));
  EXPECT_EQ(file.lineRead(), "one");
  EXPECT_EQ(file.lineRead(), "two");
  EXPECT_EQ(file.lineRead(), "");
  EXPECT_TRUE(file.eof());

  // Form feed, zero and 0xFF each end a line as well.
  cTestFileVector ends(std::string("a\x0C" "b\0c\xFF" "d", 7));
  EXPECT_EQ(ends.lineRead(), "a");
  EXPECT_EQ(ends.lineRead(), "b");
  EXPECT_EQ(ends.lineRead(), "c");
  EXPECT_EQ(ends.lineRead(), "d");

  // Only a line longer than 511 characters is split; one of exactly 511
  // ends with its line end like any other.
  struct {
    std::string text;
    std::vector<size_t> parts;  // the lengths read, up to the end of the data
  } cases[] = {
      {std::string(600, 'z') + "\n", {511, 89}},
      {std::string(510, 'z') + "\nq\n", {510, 1}},
      {std::string(511, 'z') + "\nq\n", {511, 1}},
      {std::string(511, 'z') + "\r\nq\n", {511, 1}},
      {std::string(511, 'z'), {511}},
      {std::string(512, 'z') + "\nq\n", {511, 1, 1}},
      {std::string(511, 'z') + "\r" + std::string(3, 'y'), {511, 3}},
      {std::string(1022, 'z') + "\n", {511, 511}},
  };
  // With 512 z the first read takes 511, the second the last z with its line end, the third the q:
  // 511, 1, 1. With 1022 the second piece takes the line end along, so no empty line follows. A
  // lone carriage return also ends a line, which is why the y count is 3 and not 4.
  for (auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    cTestFileVector lines(c.text);
    std::vector<size_t> parts;
    while (!lines.eof()) parts.push_back(lines.lineRead().size());
    EXPECT_EQ(parts, c.parts);
  }

  cTestFileVector out;
  out.lineWrite("hi");
  out.lineWrite("");
  EXPECT_EQ(hexOf(out.bytes_), "68690a0a");
}

TEST(FileText, Tags) {
  cTestFileVector file(std::string("QODF"));
  EXPECT_FALSE(file.tagRead("QONC"));
  // A tag that does not match is consumed all the same, so a caller who wants to try another one
  // has to go back four bytes first.
  EXPECT_EQ(file.tell(), 4u);
  try {
    file.tagRead("QONC");
    ADD_FAILURE();
  } catch (const cFileException& e) {
    EXPECT_EQ(e.operation_, cFileException::eRead);
    EXPECT_EQ(e.size_, 4);
  }
  cTestFileVector out;
  out.tagWrite("QONC");
  out.position_ = 0;
  EXPECT_TRUE(out.tagRead("QONC"));

  // The failure count is shared by the whole program, so only its change means anything. A tag of
  // the wrong length is counted there and writes nothing, but raises no exception.
  const unsigned before = Util::assertFailures();
  cTestFileVector bad;
  bad.tagWrite("QON");
  EXPECT_TRUE(bad.bytes_.empty());
  EXPECT_EQ(Util::assertFailures(), before + 1);
}

TEST(FileText, Strings16) {
  cTestFileVector out;
  out.stringWrite16("abc");
  out.stringWrite16("");
  // The length comes first, low byte before high byte, and no terminator follows the characters.
  // An empty text is just a zero length.
  EXPECT_EQ(hexOf(out.bytes_), "03006162630000");
  out.position_ = 0;
  EXPECT_EQ(out.stringRead16(), "abc");
  EXPECT_EQ(out.stringRead16(), "");

  // Stored bytes after a zero are not part of the text.
  cTestFileVector zero(bytesOf("0300610062"));
  EXPECT_EQ(zero.stringRead16(), "a");

  // The buffer form leaves a text that does not fit in the file.
  cTestFileVector buffered(bytesOf("0300616263"));
  char buffer[8] = "zzzzzzz";
  // Three characters need a buffer of four with the terminator. The length has been consumed by
  // then and the characters have not, hence position 2 and the rewind before the next try.
  EXPECT_EQ(buffered.stringRead16(buffer, 3), 0u);
  EXPECT_EQ(buffered.tell(), 2u);
  buffered.position_ = 0;
  EXPECT_EQ(buffered.stringRead16(buffer, 4), 3u);
  EXPECT_STREQ(buffer, "abc");
  cTestFileVector negative(bytesOf("ffff"));
  EXPECT_EQ(negative.stringRead16(buffer, 8), 0u);

  // Lengths outside 1..254 are refused both ways.
  for (const char* stored : {"ff00", "ffff", "0080"}) {
    cTestFileVector bad(bytesOf(stored));
    EXPECT_THROW(bad.stringRead16(), cFileException) << stored;
  }
  cTestFileVector tooLong;
  EXPECT_THROW(tooLong.stringWrite16(std::string(255, 'a')), cFileException);
  // A length that promises more than the data holds.
  cTestFileVector truncated(bytesOf("050061"));
  EXPECT_THROW(truncated.stringRead16(), cFileException);
}

TEST(FileBits, WriteAndRead) {
  cTestFileVector out;
  out.bitsWriteBegin();
  out.bitsWrite(3, 5);
  out.bitsWrite(5, 1);
  out.bitsWriteFlush();
  // Fields fill a byte from its top bit: 101 and then 00001 make 10100001, which is a1.
  EXPECT_EQ(hexOf(out.bytes_), "a1");
  out.position_ = 0;
  out.bitsReadBegin();
  EXPECT_EQ(out.bitsRead(3), 5u);
  EXPECT_EQ(out.bitsRead(5), 1u);

  cTestFileVector signedBits(bytesOf("e0"));
  signedBits.bitsReadBegin();
  // The top four bits are 1110, which is -2 in four-bit two's complement.
  EXPECT_EQ(signedBits.bitsReadSigned(4), -2);

  // Fields crossing bytes, up to 32 bits, with bits above n ignored.
  struct Field { int n; unsigned value; };
  const Field fields[] = {{1, 1}, {32, 0xDEADBEEF}, {7, 0x55}, {0, 0}, {13, 0x1ABC}, {32, 0}, {9, 0x1FF}, {12, 0xF123}};
  cTestFileVector many;
  many.bitsWriteBegin();
  for (const Field& f : fields) many.bitsWrite(f.n, f.value);
  many.bitsWriteFlush();
  // The widths add up to 106 bits; adding 7 before the division rounds up to 14 bytes, or 112
  // bits. The field of width 0 adds nothing.
  EXPECT_EQ(many.bytes_.size(), (1 + 32 + 7 + 13 + 32 + 9 + 12 + 7) / 8u);
  many.position_ = 0;
  many.bitsReadBegin();
  for (const Field& f : fields) {
    // Shifting a 32-bit value by 32 is undefined, so the full width gets its own case. For 0xF123
    // in 12 bits the mask leaves 0x123.
    const unsigned mask = f.n == 32 ? ~0u : (1u << f.n) - 1;
    EXPECT_EQ(many.bitsRead(f.n), f.value & mask) << f.n;
  }
  // Six zero bits of padding remain; a wider field runs past the data.
  EXPECT_EQ(many.bitsRead(6), 0u);
  EXPECT_THROW(many.bitsRead(1), cFileException);
}

TEST(FileBits, LimitsAndEnd) {
  cTestFileVector file(bytesOf("ff"));
  file.bitsReadBegin();
  // A refused width takes no bits, so the next read still gets the whole byte.
  EXPECT_THROW(file.bitsRead(33), cFileException);
  EXPECT_EQ(file.bitsRead(8), 0xFFu);
  EXPECT_THROW(file.bitsRead(1), cFileException);
  cTestFileVector out;
  out.bitsWriteBegin();
  EXPECT_THROW(out.bitsWrite(-1, 0), cFileException);
}

TEST(FilePrintf, FormatsWithoutTerminator) {
  cTestFileVector out;
  out.printf("%d", 7);
  EXPECT_EQ(hexOf(out.bytes_), "37");
  // 511 characters are the most one call takes; with the "7" already there the file holds 512
  // bytes.
  out.printf("%s", std::string(511, 'a').c_str());
  EXPECT_EQ(out.bytes_.size(), 512u);
  // 512 characters do not fit in one call: refused rather than cut.
  EXPECT_THROW(out.printf("%s", std::string(512, 'a').c_str()), cFileException);
  // The refused call has written nothing, not even the part that would have fitted.
  EXPECT_EQ(out.bytes_.size(), 512u);
}
