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
TW_FILE_AGGREGATE(17, Vector2i, cVector2<int>)
TW_FILE_AGGREGATE(18, Vector3i, cVector3<int>)
TW_FILE_AGGREGATE(19, Vector4i, cVector4<int>)
TW_FILE_AGGREGATE(20, Vector2s, cVector2<short>)
TW_FILE_AGGREGATE(21, Vector3s, cVector3<short>)
TW_FILE_AGGREGATE(22, Vector4s, cVector4<short>)
TW_FILE_AGGREGATE(23, Vector2c, cVector2<char>)
TW_FILE_AGGREGATE(24, Vector3c, cVector3<char>)
TW_FILE_AGGREGATE(25, Vector4c, cVector4<char>)
TW_FILE_AGGREGATE(26, Vector2ui, cVector2<unsigned int>)
TW_FILE_AGGREGATE(27, Vector3ui, cVector3<unsigned int>)
TW_FILE_AGGREGATE(28, Vector4ui, cVector4<unsigned int>)
TW_FILE_AGGREGATE(29, Vector2us, cVector2<unsigned short>)
TW_FILE_AGGREGATE(30, Vector3us, cVector3<unsigned short>)
TW_FILE_AGGREGATE(31, Vector4us, cVector4<unsigned short>)
TW_FILE_AGGREGATE(32, Vector2uc, cVector2<unsigned char>)
TW_FILE_AGGREGATE(33, Vector3uc, cVector3<unsigned char>)
TW_FILE_AGGREGATE(34, Vector4uc, cVector4<unsigned char>)
TW_FILE_AGGREGATE(35, Vector2f, cVector2<float>)
TW_FILE_AGGREGATE(36, Vector3f, cVector3<float>)
TW_FILE_AGGREGATE(37, Vector4f, cVector4<float>)
TW_FILE_AGGREGATE(38, Matrix2f, cMatrix2<float>)
TW_FILE_AGGREGATE(39, Matrix3f, cMatrix3<float>)
TW_FILE_AGGREGATE(40, Matrix4f, cMatrix4<float>)
TW_FILE_AGGREGATE(41, Matrix32f, cMatrix32<float>)
TW_FILE_AGGREGATE(42, Quaternionf, cQuaternion<float>)
TW_FILE_AGGREGATE(43, Bounds2i, cBounds2<int>)
TW_FILE_AGGREGATE(44, Bounds2ui, cBounds2<unsigned int>)
TW_FILE_AGGREGATE(45, Bounds2f, cBounds2<float>)
TW_FILE_AGGREGATE(46, Bounds3i, cBounds3<int>)
TW_FILE_AGGREGATE(47, Bounds3ui, cBounds3<unsigned int>)
TW_FILE_AGGREGATE(48, Bounds3f, cBounds3<float>)
TW_FILE_AGGREGATE(49, Intervali, cInterval<int>)
TW_FILE_AGGREGATE(50, Intervalui, cInterval<unsigned int>)
TW_FILE_AGGREGATE(51, Intervalf, cInterval<float>)
TW_FILE_AGGREGATE(52, Rayf, cRay<float>)
TW_FILE_AGGREGATE(53, Spheref, cSphere<float>)
TW_FILE_AGGREGATE(54, Planef, cPlane<float>)
TW_FILE_AGGREGATE(55, Colour, cColour)
#undef TW_FILE_AGGREGATE

}  // namespace Tarnwick::Util
