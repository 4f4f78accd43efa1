// The distance converter over arbitrary bytes: the first four give the
// scene's metre (a float, any bits), the fifth a precision, the rest a text
// whose number is read in metres and written back as text into buffers of
// every small size. Each written text ends within its buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scene/clip/unit_converter_scene.h"
#include "scene/core/scene.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  float metre;
  std::memcpy(&metre, data, sizeof metre);
  const int precision = int(data[4] % 40) - 1;
  const std::string text(reinterpret_cast<const char*>(data + 5), size - 5);

  Util::cRefPtr<cScene> scene(new cScene("Fuzz"));
  scene->metreSet(metre);
  cUnitConverterSceneDistance& converter = cUnitConverterSceneDistance::instance();
  float value = -1.0f;
  if (!converter.parse(text.c_str(), value)) std::abort();

  char buffer[48];
  for (size_t room = 0; room <= sizeof buffer; room += 7) {
    std::memset(buffer, 'x', sizeof buffer);
    if (!converter.format(room ? buffer : nullptr, room, value, precision)) std::abort();
    if (room && std::memchr(buffer, 0, room) == nullptr) std::abort();
  }
  std::string out;
  converter.formatVector(out, {value, -value, metre}, precision);
  if (out.empty() || out.front() != '(') std::abort();
  return 0;
}
