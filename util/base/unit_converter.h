// The base of unit converters: each kind of quantity (scene distances, ...)
// derives its own, and owners delete them through this base.
#pragma once

namespace Tarnwick::Util {

class cUnitConverter {
 public:
  virtual ~cUnitConverter() = default;
};

}  // namespace Tarnwick::Util
