// Typed transfers of the math types: their elements one after another in
// member order, each through its own scalar transfer.
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#include "util/file/file.h"

namespace Tarnwick::Util {

namespace {

using namespace Tarnwick::Base;

template <class T, class F> constexpr void each(cVector2<T>& v, F&& f) { f(v.x); f(v.y); }
template <class T, class F> constexpr void each(cVector3<T>& v, F&& f) { f(v.x); f(v.y); f(v.z); }
template <class T, class F> constexpr void each(cVector4<T>& v, F&& f) { f(v.x); f(v.y); f(v.z); f(v.w); }
template <class T, class F> constexpr void each(cMatrix2<T>& v, F&& f) { for (T& e : v.m) f(e); }
template <class T, class F> constexpr void each(cMatrix3<T>& v, F&& f) { for (T& e : v.m) f(e); }
template <class T, class F> constexpr void each(cMatrix4<T>& v, F&& f) { for (T& e : v.m) f(e); }
template <class T, class F> constexpr void each(cMatrix32<T>& v, F&& f) { for (T& e : v.m) f(e); }
template <class T, class F> constexpr void each(cQuaternion<T>& v, F&& f) { f(v.x); f(v.y); f(v.z); f(v.w); }
template <class T, class F> constexpr void each(cBounds2<T>& v, F&& f) { each(v.min, f); each(v.max, f); }
template <class T, class F> constexpr void each(cBounds3<T>& v, F&& f) { each(v.min, f); each(v.max, f); }
template <class T, class F> constexpr void each(cInterval<T>& v, F&& f) { f(v.min); f(v.max); }
template <class T, class F> constexpr void each(cRay<T>& v, F&& f) { each(v.origin, f); each(v.direction, f); }
template <class T, class F> constexpr void each(cSphere<T>& v, F&& f) { each(v.centre, f); f(v.radius); }
template <class T, class F> constexpr void each(cPlane<T>& v, F&& f) { f(v.a); f(v.b); f(v.c); f(v.d); }
template <class F> constexpr void each(cColour& v, F&& f) { f(v.blue); f(v.green); f(v.red); f(v.alpha); }

static_assert(sizeof(cVector4<char>) == 4 && sizeof(cMatrix4<float>) == 64 && sizeof(cColour) == 4);
static_assert(sizeof(cRay<float>) == 24 && sizeof(cSphere<float>) == 16 && sizeof(cBounds3<int>) == 24);

// Whether the bytes of a T in memory are its stored form: a little-endian
// host, and the elements one after another in member order with nothing
// between them. Checked by giving each element its own value and comparing
// the bytes of the whole with those of the elements in turn.
template <class T>
constexpr bool memoryIsStoredForm() {
  if constexpr (std::endian::native != std::endian::little || !std::is_trivially_copyable_v<T>) {
    return false;
  } else {
    T value{};
    std::array<uint8_t, sizeof(T)> expected{};
    size_t at = 0;
    int next = 0;
    bool fits = true;
    each(value, [&](auto& element) {
      using E = std::remove_reference_t<decltype(element)>;
      element = static_cast<E>(++next);
      const auto bytes = std::bit_cast<std::array<uint8_t, sizeof(E)>>(element);
      for (uint8_t b : bytes) {
        if (at < expected.size()) expected[at] = b;
        else fits = false;
        ++at;
      }
    });
    return fits && at == sizeof(T) && std::bit_cast<std::array<uint8_t, sizeof(T)>>(value) == expected;
  }
}

}  // namespace

// Reads go through a copy, so that a value cut short by the end of the data
// leaves the caller's variable as it was. A value that the read window
// holds whole, and whose memory is its stored form, is copied from the
// window at once: no element can fail then, so nothing else differs.
#define TW_FILE_AGGREGATE(id, name, type)                                                 \
  static_assert(memoryIsStoredForm<type>() == (std::endian::native == std::endian::little)); \
  void cFile::read(type& value) {                                                         \
    if constexpr (memoryIsStoredForm<type>()) {                                           \
      if (static_cast<size_t>(readEnd_ - readNext_) >= sizeof(type)) {                    \
        std::memcpy(&value, readNext_, sizeof(type));                                     \
        readNext_ += sizeof(type);                                                        \
        return;                                                                           \
      }                                                                                   \
    }                                                                                     \
    type copy = value;                                                                    \
    each(copy, [this](auto& element) { read(element); });                                 \
    value = copy;                                                                         \
  }                                                                                       \
  void cFile::write(const type& value) {                                                  \
    each(const_cast<type&>(value), [this](auto& element) { write(std::as_const(element)); }); \
  }
TW_FILE_AGGREGATE_TYPES(TW_FILE_AGGREGATE)
#undef TW_FILE_AGGREGATE

}  // namespace Tarnwick::Util
