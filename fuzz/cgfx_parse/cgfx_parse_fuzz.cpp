// Creates an effect from arbitrary bytes, then walks everything it holds
// and compiles its programs: no input may crash, hang or corrupt memory.
#include <cstdint>
#include <string_view>

#include "platform/cgfx/cgfx.h"

using namespace Tarnwick::Platform;

// Each input gets its own context, so states and effects made here do not carry over to the next
// one; the counts and sizes read on the way are summed in seen.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cCgContext context;
  context.glStatesRegister();
  context.stateCreate("VertexProgramTwoSideEnable", tCgType::scalar(eCgBase::boolean));
  context.autoCompileSet(eCgCompileMode::lazy);
  cCgEffect* effect = context.effectCreate(std::string_view(reinterpret_cast<const char*>(data), size));
  // Input that makes no effect is an ordinary outcome, not a failure.
  if (!effect) return 0;
  size_t seen = 0;
  for (int t = 0; t < effect->techniqueCount(); ++t) {
    cCgTechnique* technique = effect->technique(t);
    for (int p = 0; p < technique->passCount(); ++p)
      for (const auto& a : technique->pass(p)->stateAssignments()) {
        seen += a->boolValues().size() + size_t(a->dependentParameterCount());
        if (cCgProgram* program = a->programValue()) {
          // The result is ignored on purpose: the parameters and compiled text below are read even
          // when compiling fails.
          program->compile();
          for (cCgParameter* parameter : program->leafParameters(eCgNamespace::program))
            seen += parameter->name().size() + parameter->isReferenced();
          for (cCgParameter* parameter : program->leafParameters(eCgNamespace::global))
            seen += parameter->connectedSource() != nullptr;
          seen += program->compiledText().size();
        }
      }
  }
  for (cCgParameter* parameter : effect->leafParameters()) seen += parameter->values().size();
  context.effectDestroy(effect);
  // Returning a value that depends on the sum keeps the reads above from being optimised away.
  return seen == size_t(-1);
}
