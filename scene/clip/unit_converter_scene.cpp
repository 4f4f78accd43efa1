/*
 * Converts between scene units and metres: parse multiplies by the current scene's factor and the
 * formatters divide by it. At 100 units per metre "2.5" parses to 250, and 250 formats as "2.500m"
 * with precision 3.
 */
#include "scene/clip/unit_converter_scene.h"

#include <cstring>

#include "scene/core/scene.h"
#include "util/base/format.h"

namespace Tarnwick::Scene {

cUnitConverterSceneDistance& cUnitConverterSceneDistance::instance() {
  static cUnitConverterSceneDistance converter;
  return converter;
}

// Without a scene, scene units are taken as metres.
float cUnitConverterSceneDistance::metre() {
  const cScene* scene = cScene::current();
  return scene ? scene->metre() : 1.0f;
}

bool cUnitConverterSceneDistance::parse(const char* text, float& out) {
  double value = 0.0;
  // Null text and text without a leading number both give 0. Scanning stops after the number, so
  // "2.5m" reads as 2.5.
  if (!text || Util::scanC(text, "%lf", &value) != 1) value = 0.0;
  out = float(double(metre()) * value);
  return true;
}

void cUnitConverterSceneDistance::formatVector(std::string& out, const Base::cVector3<float>& value,
                                               int precision) {
  const float m = metre();
  out = Util::formatString("(%.*fm, %.*fm, %.*fm)", precision, double(value.x / m), precision, double(value.y / m),
                           precision, double(value.z / m));
}

bool cUnitConverterSceneDistance::format(char* buffer, size_t size, float value, int precision) {
  if (!buffer || size == 0) return true;
  const std::string text = Util::formatString("%.*fm", precision, double(value / metre()));
  // One byte is kept for the terminator: a buffer of 4 cuts "5.000m" to "5.0".
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return true;
}

}  // namespace Tarnwick::Scene
