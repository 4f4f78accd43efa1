// cFile: the engine's one byte-stream interface.
//
// Every file the engine reads or writes (an operating-system file, a zip
// entry, a memory block, a zlib stream) is a reference-counted cFile. Each
// file class supplies the raw transfers; cFile adds, once for every class,
// the typed little-endian transfers of the value types, four-character tags,
// text lines, 16-bit-length strings, bit fields and formatted text. A typed
// transfer that fails raises cFileException; nothing here catches it.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "util/base/refcount.h"
#include "util/base/types.h"
#include "util/math/math.h"

// Every value type with a file form, in type-id order: X(id, name, payload).
// Void (0) and Ref (56) have none; references travel only through object
// streams. Every use of the list (files, streams) is generated from it.
#define TW_FILE_VALUE_TYPES(X) TW_FILE_SCALAR_TYPES(X) TW_FILE_AGGREGATE_TYPES(X)

// Ids 1 to 16: the primitives and String, each with a transfer of its own.
#define TW_FILE_SCALAR_TYPES(X)                               \
  X(1, Bool, bool)                                            \
  X(2, Char, int8_t)                                          \
  X(3, Short, int16_t)                                        \
  X(4, Int, int32_t)                                          \
  X(5, Long, ::Tarnwick::Base::tLong)                         \
  X(6, LongLong, int64_t)                                     \
  X(7, UChar, uint8_t)                                        \
  X(8, UShort, uint16_t)                                      \
  X(9, UInt, uint32_t)                                        \
  X(10, ULong, ::Tarnwick::Base::tULong)                      \
  X(11, ULongLong, uint64_t)                                  \
  X(12, Float, float)                                         \
  X(13, Double, double)                                       \
  X(14, Time, ::Tarnwick::Base::tTime)                        \
  X(15, TimeDelta, ::Tarnwick::Base::tTimeDelta)              \
  X(16, String, std::string)

// Ids 17 to 55: the math types, their elements one after another.
#define TW_FILE_AGGREGATE_TYPES(X)                            \
  X(17, Vector2i, ::Tarnwick::Base::cVector2<int>)            \
  X(18, Vector3i, ::Tarnwick::Base::cVector3<int>)            \
  X(19, Vector4i, ::Tarnwick::Base::cVector4<int>)            \
  X(20, Vector2s, ::Tarnwick::Base::cVector2<short>)          \
  X(21, Vector3s, ::Tarnwick::Base::cVector3<short>)          \
  X(22, Vector4s, ::Tarnwick::Base::cVector4<short>)          \
  X(23, Vector2c, ::Tarnwick::Base::cVector2<char>)           \
  X(24, Vector3c, ::Tarnwick::Base::cVector3<char>)           \
  X(25, Vector4c, ::Tarnwick::Base::cVector4<char>)           \
  X(26, Vector2ui, ::Tarnwick::Base::cVector2<unsigned int>)  \
  X(27, Vector3ui, ::Tarnwick::Base::cVector3<unsigned int>)  \
  X(28, Vector4ui, ::Tarnwick::Base::cVector4<unsigned int>)  \
  X(29, Vector2us, ::Tarnwick::Base::cVector2<unsigned short>) \
  X(30, Vector3us, ::Tarnwick::Base::cVector3<unsigned short>) \
  X(31, Vector4us, ::Tarnwick::Base::cVector4<unsigned short>) \
  X(32, Vector2uc, ::Tarnwick::Base::cVector2<unsigned char>) \
  X(33, Vector3uc, ::Tarnwick::Base::cVector3<unsigned char>) \
  X(34, Vector4uc, ::Tarnwick::Base::cVector4<unsigned char>) \
  X(35, Vector2f, ::Tarnwick::Base::cVector2<float>)          \
  X(36, Vector3f, ::Tarnwick::Base::cVector3<float>)          \
  X(37, Vector4f, ::Tarnwick::Base::cVector4<float>)          \
  X(38, Matrix2f, ::Tarnwick::Base::cMatrix2<float>)          \
  X(39, Matrix3f, ::Tarnwick::Base::cMatrix3<float>)          \
  X(40, Matrix4f, ::Tarnwick::Base::cMatrix4<float>)          \
  X(41, Matrix32f, ::Tarnwick::Base::cMatrix32<float>)        \
  X(42, Quaternionf, ::Tarnwick::Base::cQuaternion<float>)    \
  X(43, Bounds2i, ::Tarnwick::Base::cBounds2<int>)            \
  X(44, Bounds2ui, ::Tarnwick::Base::cBounds2<unsigned int>)  \
  X(45, Bounds2f, ::Tarnwick::Base::cBounds2<float>)          \
  X(46, Bounds3i, ::Tarnwick::Base::cBounds3<int>)            \
  X(47, Bounds3ui, ::Tarnwick::Base::cBounds3<unsigned int>)  \
  X(48, Bounds3f, ::Tarnwick::Base::cBounds3<float>)          \
  X(49, Intervali, ::Tarnwick::Base::cInterval<int>)          \
  X(50, Intervalui, ::Tarnwick::Base::cInterval<unsigned int>) \
  X(51, Intervalf, ::Tarnwick::Base::cInterval<float>)        \
  X(52, Rayf, ::Tarnwick::Base::cRay<float>)                  \
  X(53, Spheref, ::Tarnwick::Base::cSphere<float>)            \
  X(54, Planef, ::Tarnwick::Base::cPlane<float>)              \
  X(55, Colour, ::Tarnwick::Base::cColour)

namespace Tarnwick::Util {

// Thrown by value when a transfer fails.
struct cFileException {
  enum : int32_t { eRead = 1, eWrite = 2 };
  int32_t operation_;  // eRead or eWrite
  int32_t size_;       // bytes the failed transfer asked for
};

// A file class overrides the raw read and write, which hides the typed
// overloads of the same names: it brings them back with
// `using cFile::read; using cFile::write;`.
class cFile : public cRefCount {
 public:
  cFile() noexcept = default;
  ~cFile() override = 0;

  // ---- raw transfers: what each file class implements ----
  // A new, independent file object over the same data; null where the class
  // cannot clone.
  virtual cRefPtr<cFile> clone() = 0;
  // Copies up to n bytes from the position and advances it; returns how many
  // were delivered, 0 at the end of the data.
  virtual unsigned read(void* dst, unsigned n) = 0;
  // True when all n bytes were accepted.
  virtual bool write(const void* src, unsigned n) = 0;
  // whence 0: from the start, 1: from the position, 2: from the end.
  virtual bool seek(int offset, int whence) = 0;
  virtual bool flush();
  virtual unsigned tell() = 0;
  virtual unsigned size() = 0;
  virtual bool eof() = 0;
  // The first byte of the file when all of it lies in memory, else null.
  virtual const void* data();

  // ---- typed transfers, the same for every file class ----
  // Little-endian, no padding; aggregates element by element in member
  // order. A read loops until the whole value arrived and raises
  // cFileException (eRead, width) when the data ends first; a refused write
  // raises (eWrite, width).
#define TW_FILE_DECLARE(id, name, type) \
  void read(type& value);               \
  void write(const type& value);
  TW_FILE_VALUE_TYPES(TW_FILE_DECLARE)
#undef TW_FILE_DECLARE
  // Plain char is a third character type in C++; it travels as a Char.
  void read(char& value) { read(reinterpret_cast<int8_t&>(value)); }
  void write(const char& value) {
    const int8_t v = static_cast<int8_t>(value);
    write(v);
  }

  // Four-character tags: the tag must be exactly four characters.
  void tagWrite(const char* tag);
  // Consumes four bytes either way; true when they equal the tag.
  bool tagRead(const char* tag);

  // A line ends at LF, FF, a zero byte, 0xFF or the end of the data; CR is
  // dropped. At most 511 characters per call; the rest follows next call.
  std::string lineRead();
  // The text and one LF.
  void lineWrite(const std::string& text);

  // Bit fields, most significant bit first.
  void bitsReadBegin();
  unsigned bitsRead(int n);
  int bitsReadSigned(int n);
  void bitsWriteBegin();
  void bitsWrite(int n, unsigned value);
  void bitsWriteFlush();

  // Texts with a 16-bit length and no terminator (lengths 0 to 254).
  void stringWrite16(const std::string& text);
  std::string stringRead16();
  // Returns 0 and reads nothing more when the stored length does not fit
  // below capacity; otherwise reads the text, terminates it, returns its length.
  unsigned stringRead16(char* buffer, unsigned capacity);

  // Formatted text without terminator, at most 511 bytes per call.
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void vprintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

  // Annotations of text forms; binary files keep nothing of them.
  virtual void textDelimiter(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual void textComment(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

  // ---- helpers of the typed transfers ----
  // Reads exactly n bytes or raises (eRead, n).
  void readExact(void* dst, unsigned n) {
    if (static_cast<size_t>(readEnd_ - readNext_) >= n) {
      std::memcpy(dst, readNext_, n);
      readNext_ += n;
      return;
    }
    readExactSlow(dst, n);
  }
  // One raw byte; false at the end of the data.
  bool byteRead(uint8_t& c) {
    if (readNext_ != readEnd_) {
      c = *readNext_++;
      return true;
    }
    return read(&c, 1) != 0;
  }
  // Writes n bytes or raises (eWrite, n).
  void writeExact(const void* src, unsigned n);
  // The bytes of a stored text up to its end, a zero byte or 0xFF, which is
  // consumed and not kept, appended to `text`. Reading stops early, having
  // consumed the byte that did not fit, once a text would pass `max` bytes,
  // and at the end of the data.
  enum class eTextEnd { Terminator, DataEnd, TooLong };
  eTextEnd textScan(std::string& text, unsigned max);
  // Bytes left between the position and the end when the file knows its
  // size; false when it does not (a forward-only stream).
  bool remaining(unsigned& bytes);

  // A stored text holds at most this many bytes.
  static constexpr unsigned kStringMax = 8191;
  // Where a stored text ends: at its first zero byte or 0xFF, which a
  // reader stops at (npos when it holds neither).
  static size_t textEnd(std::string_view text) noexcept {
    // Two scans: a search for either byte at once goes byte by byte.
    return std::min(text.find('\0'), text.find('\xFF'));
  }
  static constexpr unsigned kLineMax = 511;
  static constexpr unsigned kPrintfBuffer = 512;

 protected:
  // Bytes at the position that the file class already holds in memory,
  // [readNext_, readEnd_): the typed reads take them from there without a
  // virtual call, advancing readNext_. A class that sets the window owns the
  // bytes, serves its raw read from them first, and counts what was taken
  // from them in its position.
  const uint8_t* readNext_ = nullptr;
  const uint8_t* readEnd_ = nullptr;

 private:
  void readExactSlow(void* dst, unsigned n);
  // A scalar from its little-endian bytes; inline, since the object
  // streams read most values through it.
  template <class T>
  void scalarRead(T& value);

  int8_t bitCount_ = 0;
  uint8_t bitByte_ = 0;
};

// The scalar reads: the value's bytes, least significant first, assembled
// whatever the host's order. Only a complete value reaches the variable: a
// failed read leaves it as it was.
template <class T>
inline void cFile::scalarRead(T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  using U = std::conditional_t<sizeof(T) == 1, uint8_t,
            std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
  static_assert(sizeof(U) == sizeof(T));
  uint8_t bytes[sizeof(U)];
  readExact(bytes, sizeof bytes);
  U bits = 0;
  for (unsigned i = 0; i < sizeof(U); ++i) bits |= static_cast<U>(static_cast<U>(bytes[i]) << (8 * i));
  value = std::bit_cast<T>(bits);
}

inline void cFile::read(bool& value) {
  uint8_t b;
  scalarRead(b);
  value = b != 0;
}

#define TW_FILE_SCALAR_READ(type) \
  inline void cFile::read(type& value) { scalarRead(value); }
TW_FILE_SCALAR_READ(int8_t)
TW_FILE_SCALAR_READ(int16_t)
TW_FILE_SCALAR_READ(int32_t)
TW_FILE_SCALAR_READ(int64_t)
TW_FILE_SCALAR_READ(uint8_t)
TW_FILE_SCALAR_READ(uint16_t)
TW_FILE_SCALAR_READ(uint32_t)
TW_FILE_SCALAR_READ(uint64_t)
TW_FILE_SCALAR_READ(float)
TW_FILE_SCALAR_READ(double)
TW_FILE_SCALAR_READ(::Tarnwick::Base::tLong)
TW_FILE_SCALAR_READ(::Tarnwick::Base::tULong)
TW_FILE_SCALAR_READ(::Tarnwick::Base::tTime)
TW_FILE_SCALAR_READ(::Tarnwick::Base::tTimeDelta)
#undef TW_FILE_SCALAR_READ

}  // namespace Tarnwick::Util
