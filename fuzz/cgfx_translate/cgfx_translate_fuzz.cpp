// Parses arbitrary text as an effect and then translates every function in
// it as a vertex and as a fragment program: no input may crash, hang or
// corrupt memory, and what translates is a GLSL 1.20 shader.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/cgfx/cgfx.h"
#include "platform/cgfx/cgfx_ast.h"

using namespace Tarnwick::Platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  cCgContext context;
  context.glStatesRegister();
  context.stateCreate("VertexProgramTwoSideEnable", tCgType::scalar(eCgBase::boolean));
  context.autoCompileSet(eCgCompileMode::lazy);
  cCgEffect* effect = context.effectCreate(text);
  if (!effect) return 0;

  // Each function name defined once becomes the entry of both stages.
  std::set<std::string> names, repeated;
  for (const auto& f : effect->text().functions)
    if (f->body && !names.insert(f->name).second) repeated.insert(f->name);
  std::string passes = "\ntechnique tw_fuzz_all {\n";
  int count = 0;
  for (const std::string& name : names)
    if (!repeated.count(name) && count++ < 32)
      passes += " pass { VertexProgram = compile arbvp1 " + name + "(); FragmentProgram = compile arbfp1 " + name +
                "(); }\n";
  passes += "}\n";
  context.effectDestroy(effect);

  effect = context.effectCreate(text + passes);
  if (!effect) return 0;
  for (int i = 0; i < effect->programCount(); ++i) {
    cCgProgram* program = effect->program(i);
    if (program->compile() && program->compiledText().rfind("#version 120\n", 0) != 0) std::abort();
    if (!program->isCompiled() && context.lastListing().find(" : error: ") == std::string::npos) std::abort();
  }
  context.effectDestroy(effect);
  return 0;
}
