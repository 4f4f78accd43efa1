// All math types of the engine: vectors, matrices, quaternions, colours,
// bounds, intervals, rays, spheres and planes.
#pragma once

#include "util/math/bounds.h"
#include "util/math/colour.h"
#include "util/math/geometry.h"
#include "util/math/matrix.h"
#include "util/math/quaternion.h"
#include "util/math/vector.h"
