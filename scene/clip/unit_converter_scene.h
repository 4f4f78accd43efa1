// Lengths of the current scene shown and read in metres: scene units are
// divided by the scene's "metre" (scene units per metre), read at each call.
#pragma once

#include <cstddef>
#include <string>

#include "util/base/unit_converter.h"
#include "util/math/vector.h"

namespace Tarnwick::Scene {

class cUnitConverterSceneDistance : public Util::cUnitConverter {
 public:
  // The one the measure labels use, made on first use.
  static cUnitConverterSceneDistance& instance();

  // out := metre x the number the text begins with (0 when none). Always
  // true.
  virtual bool parse(const char* text, float& out);
  // "(%.*fm, %.*fm, %.*fm)", each component in metres.
  virtual void formatVector(std::string& out, const Base::cVector3<float>& value, int precision);
  // "%.*fm" in metres, cut to the buffer. Always true.
  virtual bool format(char* buffer, size_t size, float value, int precision);

 private:
  static float metre();
};

}  // namespace Tarnwick::Scene
