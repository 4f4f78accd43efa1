// The console commands that inspect the current renderer's effects, and the
// pass and parameter dumps a CgFX effect's description prints.
#include <string>

#include "platform/cgfx/cgfx.h"
#include "platform/cgfx/cgfx_gl.h"
#include "renderer_opengl/ogl_effect_cgfx.h"
#include "util/event/context.h"
#include "util/system/log.h"
#include "util/value/value.h"

namespace Tarnwick::Renderer_OpenGL {

using namespace Platform;
using Util::logInfo;

// Lets someone at the console look into the renderer's effect cache through the log. The three
// commands return at once when there is no renderer instance; effectShow finds one cached effect
// and leaves the printing to its describe. passDump walks a pass's state assignments, and for a
// program it prints the compiled text and then its parameters, by way of parametersDump and
// parameterDump. The dumps change no parameter values, but a program not yet compiled is compiled
// on the way.
bool dumpPasses = false;

namespace {

// Passed as the width of an empty string in "%*s", which yields ten spaces in front of each line.
constexpr int kIndent = 10;

// The effect runtime the parameter belongs to.
cCgGL* runtimeOf(const cCgParameter* parameter) {
  cCgEffect* effect = parameter->effect();
  // A parameter that reports no effect of its own is traced through its program. The result is
  // null when neither leads to an effect, or when the effect has no context, so callers must test
  // it.
  if (!effect && parameter->program()) effect = parameter->program()->effect();
  return effect && effect->context() ? &effect->context()->gl() : nullptr;
}

// The GL texture unit a program gave the sampler; 0 when none did.
unsigned textureEnum(cCgParameter* parameter) {
  // A negative texture unit means none was assigned. The 0 returned for these cases is printed as
  // 0000 by parameterDump.
  if (!parameter->type().isSampler() || !parameter->program() || parameter->textureUnit() < 0) return 0;
  cCgGL* runtime = runtimeOf(parameter);
  return runtime ? runtime->textureUnit(parameter) : 0;
}

void parametersDump(cCgProgram* program, eCgNamespace space) {
  for (cCgParameter* parameter : program->leafParameters(space)) {
    // Parameters the program does not reference are left out, which keeps the dump to those that
    // affect it.
    if (!parameter->isReferenced()) continue;
    logInfo("\n");
    parameterDump(parameter);
  }
}

}  // namespace

void parameterDump(cCgParameter* p) {
  logInfo("%*sName: %s\n", kIndent, "", p->name().c_str());
  logInfo("%*sSemantic: %s\n", kIndent, "", p->semantic().c_str());
  logInfo("%*sDirection: %s\n", kIndent, "", cgDirectionName(p->direction()));
  logInfo("%*sVariability: %s\n", kIndent, "", cgVariabilityName(p->variability()));
  logInfo("%*sIsReferenced: %d\n", kIndent, "", p->isReferenced() ? 1 : 0);
  logInfo("%*sNamed Type: %s\n", kIndent, "", p->namedTypeName().c_str());
  logInfo("%*sBase Type: %s\n", kIndent, "", p->baseTypeName().c_str());
  logInfo("%*sType: %s\n", kIndent, "", p->typeName().c_str());
  logInfo("%*sRows/Cols: %d x %d\n", kIndent, "", p->rows(), p->columns());
  logInfo("%*sTexture Enum: %04x\n", kIndent, "", textureEnum(p));
  logInfo("%*sArray dimension: %d\n", kIndent, "", p->arrayDimension());
  // One line per dimension: an array of 4 by 3 prints "0 - 4" and "1 - 3", and a parameter that is
  // no array prints none.
  for (int d = 0; d < p->arrayDimension(); ++d) logInfo("%*s     : %d - %d\n", kIndent, "", d, p->arraySize(d));
  for (const auto& annotation : p->annotations())
    logInfo("%*s %s %s = \n", kIndent, "", annotation->type().name().c_str(), annotation->name().c_str());
  // A parameter has at most one source it takes its value from, but may itself feed several
  // others.
  if (cCgParameter* source = p->connectedSource())
    logInfo("%*sConnected From: %s\n", kIndent, "", source->name().c_str());
  for (int i = 0; i < p->connectedToCount(); ++i)
    logInfo("%*sConnected To %d: %s\n", kIndent, "", i, p->connectedTo(i)->name().c_str());
}

void passDump(cCgPass* pass) {
  for (const auto& assignment : pass->stateAssignments()) {
    const cCgState* state = assignment->state();
    logInfo("  State assignment: %s %s\n", state->name().c_str(), state->type().name().c_str());
    if (state->type().base == eCgBase::program) {
      cCgProgram* program = assignment->programValue();
      if (!program) continue;
      logInfo("  Program %s (%s)\n", program->entry().c_str(), program->profileName());
      // The compiled text is printed next, so the program has to be compiled first; dumping a pass
      // can therefore cost a compile.
      if (!program->isCompiled()) {
        logInfo("  Compiling\n");
        program->compile();
      }
      Util::logInfoLines(program->compiledText());
      logInfo("    Program Parameters:\n");
      parametersDump(program, eCgNamespace::program);
      logInfo("    Global Parameters:\n");
      parametersDump(program, eCgNamespace::global);
    } else {
      for (int i = 0; i < assignment->dependentParameterCount(); ++i)
        logInfo("    Dependant parameter %d: %s\n", i, assignment->dependentParameter(i)->name().c_str());
    }
  }
}

void effectsList(cRefPtr<Util::cContext>&, Util::cEvent*) {
  if (!rendererInstance) return;
  int n = 0;
  // The cache holds one reference itself, so it is taken off: an effect with a count of 3 is
  // listed with 2 users, and one that only the cache holds with 0.
  for (const auto& [key, effect] : rendererInstance->effectCache())
    logInfo("%4d: %2d %s\n", n++, int(effect->count()) - 1, key.c_str());
}

void effectShow(cRefPtr<Util::cContext>& context, Util::cEvent*) {
  if (!rendererInstance || !context || context->argumentCount() < 1) return;
  std::string key;
  const cRefPtr<Util::cValue> argument = context->argument(0);
  if (!argument || !argument->get(key)) return;
  const auto& cache = rendererInstance->effectCache();
  // The key must match in full, defines included: an effect "Wall" made with defines A and B is
  // found as "Wall:A:B", not as "Wall".
  const auto found = cache.find(key);
  if (found == cache.end()) {
    logInfo("No effect '%s'\n", key.c_str());
    return;
  }
  static_cast<cOGLEffect*>(found->second.get())->describe();
}

void dumpPassesCommand(cRefPtr<Util::cContext>& context, Util::cEvent*) {
  if (!rendererInstance) return;
  // Exactly one argument sets the switch; with none, or with several, its present value is printed
  // instead.
  if (context && context->argumentCount() == 1) {
    if (const cRefPtr<Util::cValue> argument = context->argument(0)) argument->get(dumpPasses);
    return;
  }
  logInfo("%s = %s\n", "gldumppasses", dumpPasses ? "true" : "false");
}

}  // namespace Tarnwick::Renderer_OpenGL
