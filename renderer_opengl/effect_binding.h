// Registering the parameters of an effect's programs and annotations with
// its passes: which vertex components feed which generic attributes, which
// parameters the engine sees and with which value types, and which of them
// the renderer fills from its own state (by semantic).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tarnwick::Platform {
class cCgParameter;
class cCgPass;
}  // namespace Tarnwick::Platform

namespace Tarnwick::Renderer_OpenGL {

// A vertex stream a pass needs: generic attribute 0 to 15, fed from a
// vertex component code (kind in the high byte, index in the low byte).
struct tStreamBinding {
  int attribute = 0;
  int component = 0;
  bool operator==(const tStreamBinding&) const = default;
};

// Parameters the renderer fills from its own state, by semantic.
// clang-format off
#define TW_AUTOMATIC_PARAMETERS(X)                                                                   \
  X(None) X(World) X(WorldI) X(WorldIT) X(View) X(ViewI) X(ViewIT) X(Projection) X(ProjectionI)    \
  X(ProjectionIT) X(WorldView) X(WorldViewI) X(WorldViewIT) X(WorldViewProjection)                 \
  X(WorldViewProjectionI) X(WorldViewProjectionIT) X(ViewProjection) X(ViewProjectionI)            \
  X(ViewProjectionIT) X(Background) X(FogColour) X(FogEnabled) X(FogHither) X(FogYon)              \
  X(FogHitherLevel) X(FogYonLevel) X(Time) X(EyePos) X(CullFront) X(CullBack) X(Texture)           \
  X(CylFogCentre) X(CylFogStart) X(CylFogRange) X(CylFogDensityStart) X(CylFogDensityRange)        \
  X(CylFogColour) X(ClipPlane0) X(ClipPlane1) X(ClipPlane2) X(ClipPlane3) X(ClipPlane4)            \
  X(ClipPlane5) X(ClipPlanes) X(NumClipPlanes)
// clang-format on

enum eAutomaticParameter : int {
#define TW_AUTOMATIC_ENUM(name) kAutomatic##name,
  TW_AUTOMATIC_PARAMETERS(TW_AUTOMATIC_ENUM)
#undef TW_AUTOMATIC_ENUM
  kAutomaticCount,
};
static_assert(kAutomaticCount == 45);

// One per distinct root parameter an effect's passes use. Names point into
// the effect runtime, which owns them.
struct tEffectParameter {
  Platform::cCgParameter* handle = nullptr;
  const char* name = "";
  const char* semantic = "";
  int type = 0;        // engine value type id
  int code = 0;        // eAutomaticParameter
  uint32_t passMask = 0;  // bit p: pass p uses it and it is not automatic
  int target = 0;      // GL texture target of a sampler
  uint32_t texture = 0;  // GL texture name to bind
};

struct tEffectPass {
  Platform::cCgPass* pass = nullptr;
  const char* name = "";
  uint32_t layer = 0;
  std::vector<tStreamBinding> streams;
  std::vector<int> parameters;  // indices into the parameter records, each once
  std::vector<int> units;       // parallel: GL_TEXTURE0 + n for textures, else 0
};

// Registers `parameter` with pass `passIndex` (`pass`) of an effect whose
// parameter records are `parameters`. A varying input of a vertex program
// (`vertexProgram`) becomes a stream binding; a uniform input of a known
// type becomes (or reuses) the record of its root parameter, listed once
// in the pass. `textureUnit` is GL_TEXTURE0 + n for a texture named by the
// pass, 0 to take the unit the program's compiler gave it.
void passParameterAdd(std::vector<tEffectParameter>& parameters, tEffectPass& pass, int passIndex,
                      Platform::cCgParameter* parameter, bool vertexProgram, int textureUnit);

// Engine value type id of a Cg type name ("float4", "sampler2D"); 0 for a
// type the engine has no value for.
int cgValueType(const std::string& typeName);
// Generic attribute of a varying input's semantic; 16 when it is no
// stream.
constexpr int kAttributeNone = 16;
int attributeSemantic(const std::string& semantic);
// Automatic parameter code of a uniform's semantic; 0 (None) when it has
// none.
int parameterSemantic(const std::string& semantic);

// The component code of a stream name: a prefix of a kind name in any
// letter case (the first kind it begins wins: "B" is BiNormal, "" is
// Position), then the index in decimal digits. 0 when no kind matches or
// the index does not fit the low byte. Looser than the engine's own parser
// of component names, as effects write them ("tex2", "Pos").
int vertexComponentFromName(const char* text);

// Without leading and trailing (ASCII) white space.
std::string stringTrim(const std::string& text);
// The trimmed pieces between commas, empty ones included; the text after
// the last comma is always a piece (so "" gives one empty piece). Returns
// their number.
int stringSplit(const std::string& text, std::vector<std::string>& pieces);

}  // namespace Tarnwick::Renderer_OpenGL
