// Typed transfers of the math types: their elements one after another in
// member order, each through its own scalar transfer.
#include <utility>

#include "util/file/file.h"

namespace Tarnwick::Util {

namespace {

using namespace Tarnwick::Base;

template <class T, class F> void each(cVector2<T>& v, F&& f) { f(v.x); f(v.y); }
template <class T, class F> void each(cVector3<T>& v, F&& f) { f(v.x); f(v.y); f(v.z); }
template <class T, class F> void each(cVector4<T>& v, F&& f) { f(v.x); f(v.y); f(v.z); f(v.w); }
template <class T, class F> void each(cMatrix2<T>& v, F&& f) { for (T& e : v.m) f(e); }
template <class T, class F> void each(cMatrix3<T>& v, F&& f) { for (T& e : v.m) f(e); }
template <class T, class F> void each(cMatrix4<T>& v, F&& f) { for (T& e : v.m) f(e); }
template <class T, class F> void each(cMatrix32<T>& v, F&& f) { for (T& e : v.m) f(e); }
template <class T, class F> void each(cQuaternion<T>& v, F&& f) { f(v.x); f(v.y); f(v.z); f(v.w); }
template <class T, class F> void each(cBounds2<T>& v, F&& f) { each(v.min, f); each(v.max, f); }
template <class T, class F> void each(cBounds3<T>& v, F&& f) { each(v.min, f); each(v.max, f); }
template <class T, class F> void each(cInterval<T>& v, F&& f) { f(v.min); f(v.max); }
template <class T, class F> void each(cRay<T>& v, F&& f) { each(v.origin, f); each(v.direction, f); }
template <class T, class F> void each(cSphere<T>& v, F&& f) { each(v.centre, f); f(v.radius); }
template <class T, class F> void each(cPlane<T>& v, F&& f) { f(v.a); f(v.b); f(v.c); f(v.d); }
template <class F> void each(cColour& v, F&& f) { f(v.blue); f(v.green); f(v.red); f(v.alpha); }

static_assert(sizeof(cVector4<char>) == 4 && sizeof(cMatrix4<float>) == 64 && sizeof(cColour) == 4);
static_assert(sizeof(cRay<float>) == 24 && sizeof(cSphere<float>) == 16 && sizeof(cBounds3<int>) == 24);

}  // namespace

// Reads go through a copy, so that a value cut short by the end of the data
// leaves the caller's variable as it was.
#define TW_FILE_AGGREGATE(id, name, type)                                                 \
  void cFile::read(type& value) {                                                         \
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
