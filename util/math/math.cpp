// The math types are header-only; this unit checks that every variant in use
// compiles as a whole and gives the library an object file.
#include "util/math/math.h"

namespace Tarnwick::Base {

// An explicit instantiation compiles every member of the struct, even ones no caller uses, so an
// error in a rarely used member shows up here. Free function templates such as operator+ and dot
// are not covered.
template struct cVector2<int>;
// With integer elements, length() and normalised() take a floating-point root and convert the
// result back, so (1, 1, 1) has length 1, not 1.73.
template struct cVector3<int>;
template struct cVector4<int>;
template struct cVector2<short>;
template struct cVector3<short>;
template struct cVector4<short>;
template struct cVector2<char>;
template struct cVector3<char>;
template struct cVector4<char>;
template struct cVector2<unsigned int>;
template struct cVector3<unsigned int>;
template struct cVector4<unsigned int>;
template struct cVector2<unsigned short>;
template struct cVector3<unsigned short>;
template struct cVector4<unsigned short>;
template struct cVector2<unsigned char>;
template struct cVector3<unsigned char>;
template struct cVector4<unsigned char>;
template struct cVector2<float>;
template struct cVector3<float>;
template struct cVector4<float>;
// The matrices and the quaternion are instantiated for float only, like their aliases.
template struct cMatrix2<float>;
template struct cMatrix3<float>;
template struct cMatrix32<float>;
template struct cMatrix4<float>;
template struct cQuaternion<float>;
template struct cInterval<int>;
template struct cInterval<unsigned int>;
template struct cInterval<float>;
template struct cBounds2<int>;
template struct cBounds2<unsigned int>;
template struct cBounds2<float>;
template struct cBounds3<int>;
template struct cBounds3<unsigned int>;
template struct cBounds3<float>;
template struct cRay<float>;
template struct cSphere<float>;
template struct cPlane<float>;

}  // namespace Tarnwick::Base
