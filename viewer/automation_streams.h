// What a client of the automation objects writes into a mesh besides its
// records: the names that bind a stream to what it feeds
// (`TqoStream::bindings`), and the word of a colour element
// (`IqoMesh::SetVertexColour`).
#pragma once

#include <cstdint>

namespace Tarnwick::Viewer {

// A binding is a kind followed by its decimal index, 0 to 255: "Position0",
// "Texture1". The kinds are Position, Colour, Texture, Normal, BiNormal,
// Tangent, Weights, Bones and Other; letter case does not matter and a
// missing index is 0. A stream takes exactly one binding. The support
// effects read these:
inline constexpr const char kBindingPosition0[] = "Position0";  // EqoStreamVector3f: the place
inline constexpr const char kBindingColour0[] = "Colour0";      // EqoStreamColour: colour words, below
inline constexpr const char kBindingTexture0[] = "Texture0";    // EqoStreamVector2f: texture coordinates
inline constexpr const char kBindingTexture1[] = "Texture1";    // EqoStreamVector2f: a second set
inline constexpr const char kBindingNormal0[] = "Normal0";      // EqoStreamVector3f
inline constexpr const char kBindingTangent0[] = "Tangent0";    // EqoStreamVector3f
inline constexpr const char kBindingBiNormal0[] = "BiNormal0";  // EqoStreamVector3f
inline constexpr const char kBindingWeights0[] = "Weights0";    // EqoStreamVector4f: skin weights
inline constexpr const char kBindingBones0[] = "Bones0";        // EqoStreamIndices: skin bone indices

// A colour element is one 32-bit word, 0xAARRGGBB: in memory its bytes are
// blue, green, red, alpha. Effects read the channels as 0 to 1.
constexpr uint32_t colourWord(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255) noexcept {
  return uint32_t(alpha) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
}
constexpr uint8_t colourRed(uint32_t word) noexcept { return uint8_t(word >> 16); }
constexpr uint8_t colourGreen(uint32_t word) noexcept { return uint8_t(word >> 8); }
constexpr uint8_t colourBlue(uint32_t word) noexcept { return uint8_t(word); }
constexpr uint8_t colourAlpha(uint32_t word) noexcept { return uint8_t(word >> 24); }

}  // namespace Tarnwick::Viewer
