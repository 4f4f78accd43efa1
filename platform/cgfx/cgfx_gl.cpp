// The GL side of the effect runtime: GL programs, uniforms, pass states and
// samplers on the current GL context.
#include "platform/cgfx/cgfx_gl.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "platform/cgfx/cgfx_parser.h"
#include "platform/gl/gl_entry_points.h"
#include "platform/system/ascii.h"

namespace Tarnwick::Platform {

using namespace GL;

namespace {

// The parameter whose value a (possibly connected) parameter has.
cCgParameter* valueSource(cCgParameter* p) {
  while (p && p->connectedSource()) p = p->connectedSource();
  // A chain a to b to c ends at c, the first parameter with no source of its own. Null goes in and
  // comes out as null, so callers test the result and not the argument.
  return p;
}

// The bind calls, the sampler states and the texture parameters have to agree on one target, so
// they take it from here. Any base not named, a plain 2D sampler included, falls to GL_TEXTURE_2D.
GLenum textureTarget(const tCgType& type) {
  switch (type.base) {
    case eCgBase::sampler1D: return GL_TEXTURE_1D;
    case eCgBase::sampler3D: return GL_TEXTURE_3D;
    case eCgBase::samplerCUBE: return GL_TEXTURE_CUBE_MAP;
    case eCgBase::samplerRECT: return GL_TEXTURE_RECTANGLE_ARB;
    default: return GL_TEXTURE_2D;
  }
}

// The version as one number for comparison: "2.1 ..." gives 2 * 10 + 1 = 21 and "4.6.0 ..." gives
// 46. Text that does not begin with a number gives 0, as does a null string from GL.
int glVersion() {
  const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!text) return 0;
  char* end = nullptr;
  long major = std::strtol(text, &end, 10);
  long minor = end && *end == '.' ? std::strtol(end + 1, nullptr, 10) : 0;
  return int(major * 10 + minor);
}

// ------------------------------------------------------- state callbacks

// A state's values as floats: a `<parameter>` value reads the parameter as
// it is now, any other value as the effect gave it.
std::vector<float> stateValues(const cCgStateAssignment& a) {
  // The connection is followed to its end first, so a state written from an effect global sees the
  // latest value set on that global. A parameter that is not numeric falls through to the
  // assignment's own floats.
  if (cCgParameter* p = valueSource(a.parameterValue()); p && p->type().isNumeric()) return p->values();
  return a.floatValues();
}

void enable(GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); }

// The render states of a pass: how each is set from its values, and the GL
// default its reset restores.
struct tRenderState {
  const char* name;
  size_t count;  // values the set needs
  // The index is that of the state assignment; ClipPlaneEnable adds it to GL_CLIP_PLANE0 and the
  // other rows ignore it. The set reads v without checking its length, so the caller must have
  // compared it with count first.
  void (*set)(const std::vector<float>& v, int index);
  void (*reset)(int index);
};

// GL enums travel as floats here and are cast back on use. The enums used are far below 2^24, so
// the trip loses nothing: GL_LEQUAL, 515, comes back as 515. Switches count any value but 0 as on.
const tRenderState kRenderStates[] = {
    {"DepthTestEnable", 1, [](const auto& v, int) { enable(GL_DEPTH_TEST, v[0] != 0); },
     [](int) { glDisable(GL_DEPTH_TEST); }},
    {"DepthFunc", 1, [](const auto& v, int) { glDepthFunc(GLenum(v[0])); }, [](int) { glDepthFunc(GL_LESS); }},
    {"DepthMask", 1, [](const auto& v, int) { glDepthMask(v[0] != 0); }, [](int) { glDepthMask(GL_TRUE); }},
    {"CullFaceEnable", 1, [](const auto& v, int) { enable(GL_CULL_FACE, v[0] != 0); },
     [](int) { glDisable(GL_CULL_FACE); }},
    {"CullFace", 1, [](const auto& v, int) { glCullFace(GLenum(v[0])); }, [](int) { glCullFace(GL_BACK); }},
    {"FrontFace", 1, [](const auto& v, int) { glFrontFace(GLenum(v[0])); }, [](int) { glFrontFace(GL_CCW); }},
    {"BlendEnable", 1, [](const auto& v, int) { enable(GL_BLEND, v[0] != 0); }, [](int) { glDisable(GL_BLEND); }},
    {"BlendFunc", 2, [](const auto& v, int) { glBlendFunc(GLenum(v[0]), GLenum(v[1])); },
     [](int) { glBlendFunc(GL_ONE, GL_ZERO); }},
    {"AlphaTestEnable", 1, [](const auto& v, int) { enable(GL_ALPHA_TEST, v[0] != 0); },
     [](int) { glDisable(GL_ALPHA_TEST); }},
    {"AlphaFunc", 2, [](const auto& v, int) { glAlphaFunc(GLenum(v[0]), v[1]); },
     [](int) { glAlphaFunc(GL_ALWAYS, 0); }},
    {"ColorMask", 4, [](const auto& v, int) { glColorMask(v[0] != 0, v[1] != 0, v[2] != 0, v[3] != 0); },
     [](int) { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }},
    {"ClipPlaneEnable", 1, [](const auto& v, int i) { enable(GLenum(GL_CLIP_PLANE0 + i), v[0] != 0); },
     [](int i) { glDisable(GLenum(GL_CLIP_PLANE0 + i)); }},
};

// Sampler states set a parameter of the texture bound to the sampler's
// target on the active unit.
struct tSamplerState {
  const char* name;
  GLenum parameter;
};
const tSamplerState kSamplerStates[] = {
    {"WrapS", GL_TEXTURE_WRAP_S},          {"WrapT", GL_TEXTURE_WRAP_T},
    {"WrapR", GL_TEXTURE_WRAP_R},          {"MinFilter", GL_TEXTURE_MIN_FILTER},
    {"MagFilter", GL_TEXTURE_MAG_FILTER},
};

bool noCurrentContext() { return currentContext() == nullptr; }

}  // namespace

// ---------------------------------------------------------------- set-up

cCgGL::cCgGL(cCgContext& context) : context_(context) {}
cCgGL::~cCgGL() = default;

// Gives the built-in states their GL callbacks. The callbacks hold references to rows of the
// static tables, which outlive any state, so the rows must not become locals.
void cCgGL::statesRegister() {
  context_.glStatesRegister();
  // A state that already has any callback is left as it is, so callbacks installed earlier win and
  // a second call changes nothing.
  auto untouched = [](cCgState* s) { return s && !s->setCallback() && !s->resetCallback() && !s->validateCallback(); };
  for (const tRenderState& row : kRenderStates) {
    cCgState* s = context_.stateFind(row.name);
    if (!untouched(s)) continue;
    s->callbacksSet(
        [&row](cCgStateAssignment& a) {
          std::vector<float> v = stateValues(a);
          // The count must match exactly: BlendFunc with one value fails here instead of reading
          // v[1] past the end. The false result travels back through passSet.
          if (v.size() != row.count || noCurrentContext()) return false;
          row.set(v, a.index());
          return true;
        },
        [&row](cCgStateAssignment& a) {
          if (noCurrentContext()) return false;
          row.reset(a.index());
          return true;
        },
        nullptr);
  }
  // The pass puts its programs to use itself, as one GL program; the states
  // only say whether the profile runs here.
  for (const char* name : {"VertexProgram", "FragmentProgram"}) {
    // Set and reset just report success, because passSet has already called use() on the linked
    // pair by the time it runs the callbacks. Validation is the part that can fail, for a missing
    // program or an unsupported profile.
    cCgState* s = context_.stateFind(name);
    if (!untouched(s)) continue;
    auto accept = [](cCgStateAssignment&) { return true; };
    s->callbacksSet(accept, accept, [](cCgStateAssignment& a) {
      return a.programValue() && profileSupported(a.programValue()->profile());
    });
  }
  for (const tSamplerState& row : kSamplerStates) {
    cCgState* s = context_.samplerStateFind(row.name);
    if (!untouched(s)) continue;
    s->callbacksSet(
        [&row](cCgStateAssignment& a) {
          // glTexParameteri changes whatever texture is bound to the target on the active unit.
          // The caller must therefore have selected the unit and bound the texture before this
          // runs, as samplerSetup and texturesBind do.
          if (a.intValues().size() != 1 || !a.samplerParameter() || noCurrentContext()) return false;
          glTexParameteri(textureTarget(a.samplerParameter()->type()), row.parameter, a.intValues()[0]);
          return true;
        },
        nullptr, nullptr);
  }
}

// The answer belongs to the context that is current at the call, and without one it is false for
// every profile.
bool cCgGL::profileSupported(eCgProfile profile) {
  if (noCurrentContext()) return false;
  const tExtensionQueries& q = glExtensionQueries;
  switch (profile) {
    case eCgProfile::arbvp1: return q.gl_ARB_vertex_program();
    case eCgProfile::arbfp1: return q.gl_ARB_fragment_program();
    case eCgProfile::vp20: return q.gl_NV_vertex_program();
    case eCgProfile::vp30: return q.gl_NV_vertex_program2();
    case eCgProfile::vp40: return q.gl_NV_vertex_program3();
    // This profile needs two extensions together, as texture lookups and colour combining are
    // separate NV extensions on that hardware.
    case eCgProfile::fp20: return q.gl_NV_texture_shader() && q.gl_NV_register_combiners();
    case eCgProfile::fp30: return q.gl_NV_fragment_program();
    case eCgProfile::fp40: return q.gl_NV_fragment_program2();
    case eCgProfile::glslv:
    // GL 2.0, which glVersion() reports as 20, is where GLSL programs became part of the core.
    case eCgProfile::glslf: return glVersion() >= 20;
    case eCgProfile::unknown: break;
  }
  return false;
}

// Guards the calls that go on to use GL. The first context seen is remembered in glContext_ until
// a release of everything, and release() compares against it before deleting names.
bool cCgGL::contextCheck() {
  void* current = currentContext();
  if (!current) {
    context_.errorSet(eCgError::noContext);
    return false;
  }
  if (!glContext_) glContext_ = current;
  return true;
}

// Drops the programs of one effect, or all of them when effect is null. GL names mean something
// only in their own context, so direct deletion requires that the remembered context is current.
void cCgGL::release(cCgEffect* effect) {
  bool deletable = glContext_ && currentContext() == glContext_;
  auto owned = [&](const cCgProgram* p) { return p && (!effect || p->effect() == effect); };
  for (auto it = programs_.begin(); it != programs_.end();) {
    tProgram& p = *it->second;
    // A linked pair goes as soon as either half belongs to the effect, since its key and its
    // uniforms point into both programs.
    if (!owned(p.vertex) && !owned(p.fragment)) {
      ++it;
      continue;
    }
    if (current_ == &p) {
      // GL merely marks a program for deletion while it is in use, so it is taken out of use
      // first. When suspended, program 0 is already in place.
      if (deletable && !suspended_) glUseProgram(0);
      current_ = nullptr;
    }
    // With a single effect released, an installed programsDeleter_ receives the name, whichever
    // context is current. A release of everything does not go through it.
    if (p.name && effect && programsDeleter_)
      programsDeleter_(p.name);
    else if (p.name && deletable)
      glDeleteProgram(p.name);
    it = programs_.erase(it);
  }
  for (cCgProgram*& b : bound_)
    if (owned(b)) b = nullptr;
  if (!effect) glContext_ = nullptr;
}

// -------------------------------------------------------------- programs

cCgGL::tProgram* cCgGL::link(cCgProgram* vertex, cCgProgram* fragment) {
  if (!vertex && !fragment) return nullptr;
  // Compilation comes first, before a slot is made, so a program that does not compile leaves no
  // entry in the cache.
  for (cCgProgram* p : {vertex, fragment})
    if (p && !p->compile()) return nullptr;
  auto& slot = programs_[{vertex, fragment}];
  uint32_t vertexText = vertex ? vertex->textVersion() : 0, fragmentText = fragment ? fragment->textVersion() : 0;
  if (slot && slot->vertexText == vertexText && slot->fragmentText == fragmentText) {
    // Failures are cached too. Asking again for a pair that did not link repeats the stored log
    // and error without another round through the driver, until one of the texts changes.
    if (slot->linked) return slot.get();
    context_.listing_ = slot->log;
    context_.errorSet(eCgError::compiler);
    return nullptr;
  }
  // New, or made again after a program's text changed.
  if (slot) {
    // The old tProgram is about to be destroyed, so current_ must not go on pointing at it. The
    // caller makes the new one current through use().
    if (current_ == slot.get()) current_ = nullptr;
    if (slot->name) glDeleteProgram(slot->name);
  }
  slot = std::make_unique<tProgram>();
  tProgram& program = *slot;
  program.vertex = vertex, program.fragment = fragment;
  program.vertexText = vertexText, program.fragmentText = fragmentText;

  auto where = [](const cCgProgram* p) {
    return p->effect()->text().where({p->file_, p->line_}) + " : error: ";
  };
  auto infoLog = [](GLuint object, bool shader) {
    GLint size = 0;
    shader ? glGetShaderiv(object, GL_INFO_LOG_LENGTH, &size) : glGetProgramiv(object, GL_INFO_LOG_LENGTH, &size);
    // The length GL reports counts the closing zero and may be 0 when there is no log. At least
    // one byte is kept so that there is a buffer to write to, and the text is then cut at its
    // first zero.
    std::string log(size_t(std::max(size, 1)), '\0');
    shader ? glGetShaderInfoLog(object, size, nullptr, log.data()) : glGetProgramInfoLog(object, size, nullptr, log.data());
    log.resize(std::string(log.c_str()).size());
    if (!log.empty() && log.back() != '\n') log += '\n';
    return log;
  };
  // Ends a failed link: the log is kept in the slot and in the context's listing, and the GL
  // program is deleted. The entry stays with linked still false, which is what the cache test
  // above looks for.
  auto fail = [&](const std::string& log) {
    program.log = log;
    context_.listing_ = log;
    context_.errorSet(eCgError::compiler);
    if (program.name) glDeleteProgram(program.name);
    program.name = 0;
    return nullptr;
  };

  program.name = glCreateProgram();
  if (!program.name) return fail(where(vertex ? vertex : fragment) + "GL cannot make a program\n");
  for (cCgProgram* p : {vertex, fragment}) {
    if (!p) continue;
    // Catches a program handed in for the wrong stage, for example a fragment program that a pass
    // assigns to VertexProgram. The test compares the program's own kind with the position it was
    // given in.
    if (p->isVertex() != (p == vertex))
      return fail(where(p) + "'" + p->entry() + "' (" + p->profileName() + ") is not a " +
                  (p == vertex ? "vertex" : "fragment") + " program\n");
    GLuint shader = glCreateShader(p->isVertex() ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* source = p->compiledText().c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    std::string log = infoLog(shader, true);
    if (!ok) {
      glDeleteShader(shader);
      return fail(where(p) + "GL does not compile '" + p->entry() + "':\n" + log);
    }
    glAttachShader(program.name, shader);
    // An attached shader is only marked by this call, and GL frees it when the program is deleted.
    glDeleteShader(shader);  // goes with the program
  }
  glLinkProgram(program.name);
  // A driver out of memory may yet call the program linked.
  if (storageError() == GL_OUT_OF_MEMORY)
    return fail(where(vertex ? vertex : fragment) + "GL is out of memory linking the program\n");
  GLint ok = 0;
  glGetProgramiv(program.name, GL_LINK_STATUS, &ok);
  if (!ok) {
    std::string names = vertex && fragment ? "'" + vertex->entry() + "' with '" + fragment->entry() + "'"
                                           : "'" + (vertex ? vertex : fragment)->entry() + "'";
    return fail(where(vertex ? vertex : fragment) + "GL does not link " + names + ":\n" + infoLog(program.name, false));
  }
  program.linked = true;

  // The uniforms the linked program has, each once (a global both stages
  // read, or an entry parameter bound to it, is one uniform).
  std::set<int> locations;
  for (cCgProgram* p : {vertex, fragment}) {
    if (!p) continue;
    std::vector<cCgParameter*> leaves;
    for (const auto& root : p->parameters_) cCgParser::leavesCollect(root.get(), leaves);
    for (cCgParameter* leaf : leaves) {
      // Varying parameters and leaves without a name in the shader have no uniform to set, so they
      // are passed over.
      if (leaf->shaderName().empty() || leaf->variability() != eCgVariability::uniform) continue;
      int location = glGetUniformLocation(program.name, leaf->shaderName().c_str());
      // GL gives -1 for a uniform the linker dropped as unused. The insert fails for a location
      // already listed, so the first leaf found, vertex before fragment, stands for it. Version 0
      // marks the uniform as not uploaded yet.
      if (location >= 0 && locations.insert(location).second) program.uniforms.push_back({leaf, location, 0});
    }
  }
  return &program;
}

// Collects the pass's programs from its state assignments. When a stage is assigned twice the
// later assignment wins, and a stage without one stays null.
cCgGL::tProgram* cCgGL::passLink(cCgPass* pass) {
  cCgProgram* vertex = nullptr;
  cCgProgram* fragment = nullptr;
  for (const auto& a : pass->stateAssignments())
    if (cCgProgram* p = a->programValue())
      (asciiEqualNoCase(a->state()->name(), "VertexProgram") ? vertex : fragment) = p;
  return link(vertex, fragment);
}

namespace {

bool hasPrograms(const cCgPass* pass) {
  for (const auto& a : pass->stateAssignments())
    if (a->programValue()) return true;
  return false;
}

}  // namespace

// The one place that makes a program current. Null selects program 0, the fixed function. The
// upload comes after glUseProgram because glUniform calls write to the program in use.
void cCgGL::use(tProgram* program) {
  glUseProgram(program ? program->name : 0);
  current_ = program;
  suspended_ = false;
  if (program) upload(*program);
}

// Stops at the first state or pass that fails, leaving the reason in the listing or the error.
// Programs linked on the way stay cached, so a later passSet finds them ready.
bool cCgGL::techniqueValidate(cCgTechnique* technique) {
  if (!technique) {
    context_.errorSet(eCgError::invalidHandle);
    return false;
  }
  if (!contextCheck()) return false;
  for (int i = 0; i < technique->passCount(); ++i) {
    cCgPass* pass = technique->pass(i);
    for (const auto& a : pass->stateAssignments()) {
      const auto& validate = a->state()->validateCallback();
      if (validate && !validate(*a)) {
        context_.listing_ = "technique '" + technique->name() + "' pass '" + pass->name() + "': state '" +
                            a->state()->name() + "' is not valid on this GL\n";
        context_.errorSet(eCgError::invalidState);
        return false;
      }
    }
    if (hasPrograms(pass) && !passLink(pass)) return false;
  }
  return true;
}

bool cCgGL::programLoad(cCgProgram* program) {
  if (!program) {
    context_.errorSet(eCgError::invalidProgram);
    return false;
  }
  if (!contextCheck()) return false;
  // The program is linked alone, with the other stage null. That is a different cache entry from a
  // pair containing it, so binding it beside another program later links again.
  return program->isVertex() ? link(program, nullptr) : link(nullptr, program);
}

bool cCgGL::programBind(cCgProgram* program) {
  if (!program) {
    context_.errorSet(eCgError::invalidProgram);
    return false;
  }
  // Slot 0 holds the vertex program and slot 1 the fragment program. Binding does not by itself
  // put a program to use: its profile must also be enabled, in either order.
  bound_[program->isVertex() ? 0 : 1] = program;
  bindingApply();
  return current_ && !suspended_;
}

void cCgGL::programUnbind(eCgProfile profile) {
  cCgProgram*& bound = bound_[cgProfileIsVertex(profile) ? 0 : 1];
  // A program bound under another profile of the same stage stays bound.
  if (bound && bound->profile() == profile) bound = nullptr;
  bindingApply();
}

void cCgGL::profileEnable(eCgProfile profile) {
  if (std::find(enabled_.begin(), enabled_.end(), profile) == enabled_.end()) enabled_.push_back(profile);
  bindingApply();
}

void cCgGL::profileDisable(eCgProfile profile) {
  enabled_.erase(std::remove(enabled_.begin(), enabled_.end(), profile), enabled_.end());
  bindingApply();
}

// Works out which bound programs have an enabled profile and uses that pair. A program whose
// profile is disabled counts as null, so disabling the fragment profile leaves the vertex program
// running alone.
void cCgGL::bindingApply() {
  auto running = [&](cCgProgram* p) {
    return p && std::find(enabled_.begin(), enabled_.end(), p->profile()) != enabled_.end() ? p : nullptr;
  };
  tKey pair{running(bound_[0]), running(bound_[1])};
  // Nothing is done when the running pair is the same as last time, which spares a relink and
  // reload for calls such as enabling a profile twice.
  if (pair == binding_) return;
  binding_ = pair;
  if (!contextCheck()) return;
  use(link(pair.first, pair.second));
}

// Puts the fixed function in place but keeps current_, so that resume() knows what to return to.
// While suspended, changed() uploads nothing.
void cCgGL::suspend() {
  if (!current_ || suspended_ || !contextCheck()) return;
  glUseProgram(0);
  suspended_ = true;
}

void cCgGL::resume() {
  if (!current_ || !suspended_ || !contextCheck()) return;
  // Going through use() also uploads the values that were set during the suspension.
  use(current_);
}

// ---------------------------------------------------------------- passes

bool cCgGL::passSet(cCgPass* pass) {
  if (!pass) {
    context_.errorSet(eCgError::invalidHandle);
    return false;
  }
  if (!contextCheck()) return false;
  bool ok = true;
  tProgram* program = nullptr;
  binding_ = {};  // the programs bound by profile are put to use again when bound
  if (hasPrograms(pass)) {
    program = passLink(pass);
    ok = program != nullptr;
  }
  // A pass without programs, or one whose link failed, gets program 0, so the previous pass's
  // program does not carry on.
  use(program);
  // Textures are bound before the state callbacks run, and by then the program is current and its
  // sampler uniforms hold their units.
  if (program && context_.manageTextureParameters()) texturesBind(*program);
  // A state that fails does not stop the rest; the pass is set as far as it can be and the result
  // is false.
  for (const auto& a : pass->stateAssignments())
    if (const auto& set = a->state()->setCallback(); set && !set(*a)) ok = false;
  return ok;
}

void cCgGL::passReset(cCgPass* pass) {
  if (!pass) {
    context_.errorSet(eCgError::invalidHandle);
    return;
  }
  if (!contextCheck()) return;
  // Resets restore the GL defaults, not the values from before passSet, so a caller with states of
  // its own must set them again.
  for (const auto& a : pass->stateAssignments())
    if (const auto& reset = a->state()->resetCallback()) reset(*a);
  // Program 0 follows, so the remembered pair is no longer in use. If it stayed, binding the same
  // pair again would look like no change and be skipped.
  binding_ = {};
  use(nullptr);
}

// ---------------------------------------------------------------- values

void cCgGL::upload(tProgram& program) {
  bool units = program.unitEpoch != unitEpoch_;
  program.unitEpoch = unitEpoch_;
  for (tUniform& u : program.uniforms) {
    cCgParameter* source = valueSource(u.leaf);
    if (u.leaf->type().isSampler()) {
      // A sampler uniform holds a unit number, not a texture. It is sent the first time and again
      // after unitEpoch_ moves, because one override can shift the units of other samplers.
      if (units || !u.version) glUniform1i(u.location, unitOf(u.leaf));
      u.version = 1;
      continue;
    }
    if (u.version == source->valuesVersion()) continue;
    // The version is taken before the size check, so a value of the wrong size is passed over once
    // and not looked at again until it changes.
    u.version = source->valuesVersion();
    const tCgType& type = u.leaf->type();
    const std::vector<float>& v = source->values();
    if (int(v.size()) != type.components()) continue;
    // The case numbers are rows then columns: float2x3 gives 23 and glUniformMatrix2x3fv, which
    // reads two runs of three floats. The values are stored by rows in just that layout, so no
    // transpose is asked for.
    if (type.isMatrix()) {
      // Cg floatRxC is GLSL matRxC: rows go as GL's columns.
      switch (type.rows * 10 + type.columns) {
        case 22: glUniformMatrix2fv(u.location, 1, GL_FALSE, v.data()); break;
        case 33: glUniformMatrix3fv(u.location, 1, GL_FALSE, v.data()); break;
        case 44: glUniformMatrix4fv(u.location, 1, GL_FALSE, v.data()); break;
        case 23: glUniformMatrix2x3fv(u.location, 1, GL_FALSE, v.data()); break;
        case 24: glUniformMatrix2x4fv(u.location, 1, GL_FALSE, v.data()); break;
        case 32: glUniformMatrix3x2fv(u.location, 1, GL_FALSE, v.data()); break;
        case 34: glUniformMatrix3x4fv(u.location, 1, GL_FALSE, v.data()); break;
        case 42: glUniformMatrix4x2fv(u.location, 1, GL_FALSE, v.data()); break;
        case 43: glUniformMatrix4x3fv(u.location, 1, GL_FALSE, v.data()); break;
        default: break;
      }
    } else if (type.isFloatLike()) {
      switch (v.size()) {
        case 1: glUniform1fv(u.location, 1, v.data()); break;
        case 2: glUniform2fv(u.location, 1, v.data()); break;
        case 3: glUniform3fv(u.location, 1, v.data()); break;
        case 4: glUniform4fv(u.location, 1, v.data()); break;
        default: break;
      }
    } else {
      GLint n[4] = {};
      // The cast drops the fraction, so 2.9 is sent as 2. Bools and ints share this path, as GL
      // accepts the integer calls for both.
      for (size_t i = 0; i < v.size() && i < 4; ++i) n[i] = GLint(v[i]);
      switch (v.size()) {
        case 1: glUniform1iv(u.location, 1, n); break;
        case 2: glUniform2iv(u.location, 1, n); break;
        case 3: glUniform3iv(u.location, 1, n); break;
        case 4: glUniform4iv(u.location, 1, n); break;
        default: break;
      }
    }
  }
}

// Called after a value or unit changes. Without a running program there is nothing to send, and
// the versions see to it that the next use() does.
void cCgGL::changed() {
  if (current_ && !suspended_ && !noCurrentContext()) upload(*current_);
}

namespace {

// Structs and whole arrays are refused, since their values live in their leaves.
bool settable(cCgParameter* p) { return p && p->isLeaf() && p->type().isNumeric(); }

}  // namespace

// Takes scalars and vectors; matrices must come through matrixSetRows or matrixSetColumns, where
// the order of the values is explicit.
void cCgGL::parameterSet(cCgParameter* parameter, const float* values, int count) {
  if (!settable(parameter) || parameter->type().isMatrix() || !values || count < 1) {
    context_.errorSet(parameter ? eCgError::invalidValue : eCgError::invalidHandle);
    return;
  }
  std::vector<float>& v = parameter->values_;
  // Extra values are ignored and missing ones leave the old components: one float given to a
  // float4 changes x alone.
  std::copy(values, values + std::min(size_t(count), v.size()), v.begin());
  parameter->valuesChanged();
  changed();
}

void cCgGL::parameterSet(cCgParameter* parameter, float x) { parameterSet(parameter, &x, 1); }
void cCgGL::parameterSet(cCgParameter* parameter, float x, float y) {
  const float v[] = {x, y};
  parameterSet(parameter, v, 2);
}
void cCgGL::parameterSet(cCgParameter* parameter, float x, float y, float z) {
  const float v[] = {x, y, z};
  parameterSet(parameter, v, 3);
}
void cCgGL::parameterSet(cCgParameter* parameter, float x, float y, float z, float w) {
  const float v[] = {x, y, z, w};
  parameterSet(parameter, v, 4);
}

void cCgGL::parameterSeti(cCgParameter* parameter, int value) {
  // Kept as a float like every value: exact up to 2^24.
  float v = float(value);
  parameterSet(parameter, &v, 1);
}

// The stored order is by rows, so the values are copied straight in. The array must hold rows
// times columns floats, as no count is passed to check.
void cCgGL::matrixSetRows(cCgParameter* parameter, const float* values) {
  if (!settable(parameter) || !parameter->type().isMatrix() || !values) {
    context_.errorSet(parameter ? eCgError::invalidValue : eCgError::invalidHandle);
    return;
  }
  std::copy(values, values + parameter->values_.size(), parameter->values_.begin());
  parameter->valuesChanged();
  changed();
}

void cCgGL::matrixSetColumns(cCgParameter* parameter, const float* values) {
  if (!settable(parameter) || !parameter->type().isMatrix() || !values) {
    context_.errorSet(parameter ? eCgError::invalidValue : eCgError::invalidHandle);
    return;
  }
  int rows = parameter->type().rows, columns = parameter->type().columns;
  // Turns column order into the stored row order. For a float2x3, row 0 column 1 is stored at
  // index 1 and read from values[1 * 2 + 0], that is values[2].
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) parameter->values_[size_t(r * columns + c)] = values[c * rows + r];
  parameter->valuesChanged();
  changed();
}

void cCgGL::arraySet4f(cCgParameter* parameter, int offset, int count, const float* values) {
  bool ok = parameter && values && parameter->type().dimCount == 1 && offset >= 0 && count >= 0 &&
            offset + count <= parameter->childCount();
  // Every element is checked before any is written, so a refused call leaves the array as it was.
  for (int i = offset; ok && i < offset + count; ++i) ok = parameter->child(i)->values_.size() == 4;
  if (!ok) {
    context_.errorSet(parameter ? eCgError::invalidValue : eCgError::invalidHandle);
    return;
  }
  // With offset 2 and count 3, elements 2, 3 and 4 take floats 0 to 3, 4 to 7 and 8 to 11. The
  // single changed() afterwards sends them in one pass.
  for (int i = 0; i < count; ++i) {
    cCgParameter* element = parameter->child(offset + i);
    std::copy(values + 4 * i, values + 4 * i + 4, element->values_.begin());
    element->valuesChanged();
  }
  changed();
}

// -------------------------------------------------------------- textures

namespace {

bool textureKind(const cCgParameter* p) { return p && (p->type().isSampler() || p->type().base == eCgBase::texture); }

}  // namespace

void cCgGL::textureSet(cCgParameter* parameter, unsigned texture) {
  if (!textureKind(parameter)) {
    context_.errorSet(parameter ? eCgError::invalidValue : eCgError::invalidHandle);
    return;
  }
  // Just remembers the name, with no GL call, so it needs no context. The texture is bound later
  // by texturesBind or textureEnable.
  parameter->texture_ = texture;
}

unsigned cCgGL::texture(cCgParameter* parameter) const {
  cCgParameter* source = valueSource(parameter);
  return source ? source->texture_ : 0;
}

// Finds the unit a sampler uses. An override on its source wins; otherwise the units of the whole
// program are dealt out again, so that no default lands on an overridden unit.
int cCgGL::unitOf(cCgParameter* leaf) {
  cCgParameter* source = valueSource(leaf);
  if (source->unitOverride_ >= 0) return source->unitOverride_;
  cCgProgram* program = leaf->program();
  if (!program || leaf->textureUnit() < 0) return 0;
  // The program's own units in order, each moved to the lowest unit the
  // effect has not given to another sampler.
  std::vector<cCgParameter*> leaves;
  for (const auto& root : program->parameters_) cCgParser::leavesCollect(root.get(), leaves);
  std::map<int, int> given;  // the program's unit -> the effect's, -1 for none
  std::set<int> taken;
  for (cCgParameter* l : leaves) {
    if (l->textureUnit() < 0) continue;
    int unit = valueSource(l)->unitOverride_;
    auto [it, added] = given.emplace(l->textureUnit(), unit);
    // Two leaves can share one of the program's units. The first override found among them is kept
    // for the unit, whichever leaf it came from.
    if (!added && it->second < 0) it->second = unit;
    if (unit >= 0) taken.insert(unit);
  }
  int next = 0;
  for (auto& [own, unit] : given) {
    if (unit >= 0) continue;
    while (taken.count(next)) ++next;
    // Say the program has units 0, 1 and 2 and unit 1's sampler is overridden to 0. Then 0 is
    // taken, so own unit 0 moves to 1 and own unit 2 stays at 2.
    unit = next++;
  }
  return given[leaf->textureUnit()];
}

// The result is a GL enum ready for glActiveTexture, not a bare index. For an effect parameter
// without an override, the unit comes from the first connected program parameter that has one.
unsigned cCgGL::textureUnit(cCgParameter* parameter) {
  if (!parameter || !parameter->type().isSampler()) {
    context_.errorSet(parameter ? eCgError::invalidValue : eCgError::invalidHandle);
    return GL_TEXTURE0;
  }
  if (parameter->program()) return GL_TEXTURE0 + unsigned(unitOf(parameter));
  if (parameter->unitOverride_ >= 0) return GL_TEXTURE0 + unsigned(parameter->unitOverride_);
  for (int i = 0; i < parameter->connectedToCount(); ++i)
    if (cCgParameter* copy = parameter->connectedTo(i); copy->program() && copy->textureUnit() >= 0)
      return GL_TEXTURE0 + unsigned(unitOf(copy));
  return GL_TEXTURE0;
}

void cCgGL::textureUnitSet(cCgParameter* parameter, int unit) {
  cCgParameter* source = valueSource(parameter);
  if (!source || !source->type().isSampler() || unit < 0 || unit > 31) {
    context_.errorSet(parameter ? eCgError::invalidValue : eCgError::invalidHandle);
    return;
  }
  source->unitOverride_ = unit;
  // Moving the epoch makes every program send its sampler units again: the running one through
  // changed() below, the others when next used.
  ++unitEpoch_;
  changed();
}

void cCgGL::samplerSetup(cCgParameter* parameter, unsigned texture) {
  if (!parameter || !parameter->type().isSampler()) {
    context_.errorSet(parameter ? eCgError::invalidValue : eCgError::invalidHandle);
    return;
  }
  if (!contextCheck()) return;
  parameter->texture_ = texture;
  GLint active = GL_TEXTURE0;
  // The caller's active unit is read first and put back at the end, so this can be called in the
  // middle of other texture work.
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glActiveTexture(textureUnit(parameter));
  glBindTexture(textureTarget(parameter->type()), texture);
  for (const auto& a : parameter->samplerAssignments())
    if (const auto& set = a->state()->setCallback()) set(*a);
  glActiveTexture(GLenum(active));
}

// The unit is selected, then the texture bound, then the sampler states set; the states act on the
// bound texture, so this order matters. Unit 0 is left active, whatever was active before.
void cCgGL::texturesBind(tProgram& program) {
  for (const tUniform& u : program.uniforms) {
    if (!u.leaf->type().isSampler()) continue;
    cCgParameter* source = valueSource(u.leaf);
    glActiveTexture(GLenum(GL_TEXTURE0 + unitOf(u.leaf)));
    glBindTexture(textureTarget(u.leaf->type()), source->texture_);
    for (const auto& a : source->samplerAssignments())
      if (const auto& set = a->state()->setCallback()) set(*a);
  }
  glActiveTexture(GL_TEXTURE0);
}

void cCgGL::textureEnable(cCgParameter* parameter) {
  if (!parameter || !parameter->type().isSampler()) {
    context_.errorSet(parameter ? eCgError::invalidValue : eCgError::invalidHandle);
    return;
  }
  if (!contextCheck()) return;
  glActiveTexture(textureUnit(parameter));
  // Binds the texture last set on the parameter or its source, leaving the sampler states alone.
  glBindTexture(textureTarget(parameter->type()), texture(parameter));
  glActiveTexture(GL_TEXTURE0);
}

void cCgGL::textureDisable(cCgParameter* parameter) {
  if (!parameter || !parameter->type().isSampler()) {
    context_.errorSet(parameter ? eCgError::invalidValue : eCgError::invalidHandle);
    return;
  }
  if (!contextCheck()) return;
  glActiveTexture(textureUnit(parameter));
  // Unbinds on the unit but keeps the stored texture, so textureEnable can bind it again.
  glBindTexture(textureTarget(parameter->type()), 0);
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace Tarnwick::Platform
