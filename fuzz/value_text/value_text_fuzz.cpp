// Every value text parser over arbitrary text. None may fail; the forms
// that print exactly (Bool, String, Colour) must read back what they print.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "util/value/value_text.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const char* text = input.c_str();  // up to the first zero byte, as callers pass it

  const bool flag = fromString<bool>(text);
  if (fromString<bool>(toString(flag).c_str()) != flag) std::abort();

  const std::string copy = fromString<std::string>(text);
  if (copy != text) std::abort();

  const Base::cColour colour = fromString<Base::cColour>(text);
  if (!(fromString<Base::cColour>(toString(colour).c_str()) == colour)) std::abort();

  const float number = fromString<float>(text);
  const Base::cVector3<float> vector = fromString<Base::cVector3<float>>(text);
  const Base::cMatrix4<float> matrix = fromString<Base::cMatrix4<float>>(text);
  // The text forms of what was read must print.
  volatile size_t printed = toString(number).size() + toString(vector).size() + toString(matrix).size();
  (void)printed;
  return 0;
}
