// The GL side of the effect runtime: programs linked as GLSL on the current
// GL context, parameter values uploaded as uniforms, technique validation,
// pass state set and reset, samplers, and the program calls of effects that
// bind programs themselves.
//
// GLSL links a vertex and a fragment stage into one GL program, so the unit
// of linking is the pair a pass uses (or the pair bound by profile): a pass
// with one program links it alone and the other stage stays fixed-function.
// Programs are translated, compiled and linked when a technique is
// validated or a pass or program is first used; the driver's info log joins
// the context's listing.
//
// Values live in the parameters. A GL program uploads, when it is put to
// use, every uniform whose value changed since it last uploaded it, and a
// value set while a program that reads it is in use reaches it at once.
// Matrices are kept row by row: a Cg floatRxC is the GLSL matRxC, its
// transpose, so rows go to GL as they are (no transpose flag) and columns
// are turned into rows first.
//
// Every GL call goes through the entry-point table and needs a GL context
// current; a call that must reach GL without one does nothing and sets the
// error noContext (values set meanwhile are kept and uploaded later).
// GL programs belong to the context that was current when the first was
// made. Those of an effect that goes are handed to the deleter the owner
// gives (programsDeleterSet), else deleted while that context is current;
// otherwise, and when the Cg context goes, they are left to go with the GL
// context.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/cgfx/cgfx.h"

namespace Tarnwick::Platform {

class cCgGL {
 public:
  ~cCgGL();
  cCgGL(const cCgGL&) = delete;
  cCgGL& operator=(const cCgGL&) = delete;

  // Who deletes the GL programs of an effect that goes, by name: its owner,
  // which can have a context that shares them current when this cannot.
  void programsDeleterSet(std::function<void(unsigned)> deleter) { programsDeleter_ = std::move(deleter); }

  // Registers the GL render and sampler states with the callbacks that
  // apply, reset and validate them; a state registered before keeps its
  // callbacks.
  void statesRegister();

  // Whether the current GL context runs programs of the profile: its
  // extensions (arbvp1 GL_ARB_vertex_program, fp30 GL_NV_fragment_program
  // ...) or GL 2.0 for the GLSL profiles.
  static bool profileSupported(eCgProfile profile);

  // True when every pass links and every state assignment's validate
  // callback agrees (programs: their profile is supported).
  bool techniqueValidate(cCgTechnique* technique);

  // ---- passes
  // Puts the pass's GL program to use (linking it first when needed), with
  // the values changed since it last ran, then applies the pass's state
  // assignments in order through their set callbacks. With texture
  // management on, the samplers' textures are bound to their units. False
  // when the program does not link (the states are applied all the same,
  // with no program in use) or a set callback refuses.
  bool passSet(cCgPass* pass);
  // Resets every state the pass assigns (their reset callbacks give the GL
  // defaults) and puts program 0 to use.
  void passReset(cCgPass* pass);

  // ---- programs by profile, for effects that bind programs themselves
  // Translates, compiles and links the program alone.
  bool programLoad(cCgProgram* program);
  // Makes the program the one of its stage; a null program sets the error
  // invalidProgram. The GL program in use is the pair of bound programs
  // whose profiles are enabled.
  bool programBind(cCgProgram* program);
  void programUnbind(eCgProfile profile);
  void profileEnable(eCgProfile profile);
  void profileDisable(eCgProfile profile);

  // Program 0 and back, around drawing that needs fixed-function GL.
  void suspend();
  void resume();

  // ---- values
  // One to four floats, or one int, for a scalar or vector (components
  // beyond the parameter's are ignored).
  void parameterSet(cCgParameter* parameter, float x);
  void parameterSet(cCgParameter* parameter, float x, float y);
  void parameterSet(cCgParameter* parameter, float x, float y, float z);
  void parameterSet(cCgParameter* parameter, float x, float y, float z, float w);
  void parameterSet(cCgParameter* parameter, const float* values, int count);
  void parameterSeti(cCgParameter* parameter, int value);
  // A matrix given row by row, or column by column.
  void matrixSetRows(cCgParameter* parameter, const float* values);
  void matrixSetColumns(cCgParameter* parameter, const float* values);
  // `count` float4 elements of an array, from element `offset`.
  void arraySet4f(cCgParameter* parameter, int offset, int count, const float* values);

  // ---- textures and samplers
  // The GL texture a sampler stands for; 0 for none.
  void textureSet(cCgParameter* parameter, unsigned texture);
  unsigned texture(cCgParameter* parameter) const;
  // GL_TEXTURE0 + the unit a sampler reads in its program: the unit the
  // effect gave it (unitSet), else the program's own, moved past the units
  // the effect gave. An effect parameter answers for the first program
  // that reads it.
  unsigned textureUnit(cCgParameter* parameter);
  // Gives a sampler its unit in every program that reads it, so that what
  // is bound there is what the program samples.
  void textureUnitSet(cCgParameter* parameter, int unit);
  // Binds the texture on the sampler's unit and applies its sampler_state
  // (wrap modes, filters) to it.
  void samplerSetup(cCgParameter* parameter, unsigned texture);
  // Binds the sampler's texture on its unit, or texture 0.
  void textureEnable(cCgParameter* parameter);
  void textureDisable(cCgParameter* parameter);

 private:
  friend class cCgContext;
  struct tUniform {
    cCgParameter* leaf;    // the program's parameter that names the uniform
    int location;
    uint32_t version;      // of the value uploaded last; 0 for none
  };
  struct tProgram {
    cCgProgram* vertex = nullptr;
    cCgProgram* fragment = nullptr;
    uint32_t vertexText = 0, fragmentText = 0;  // text versions linked
    unsigned name = 0;
    bool linked = false;
    std::string log;
    std::vector<tUniform> uniforms;
    uint32_t unitEpoch = 0;
  };
  using tKey = std::pair<cCgProgram*, cCgProgram*>;

  explicit cCgGL(cCgContext& context);
  // Deletes the GL programs of one effect, or of all with null.
  void release(cCgEffect* effect);
  bool contextCheck();
  tProgram* link(cCgProgram* vertex, cCgProgram* fragment);
  tProgram* passLink(cCgPass* pass);
  void use(tProgram* program);
  void upload(tProgram& program);
  void uniformUpload(const tUniform& uniform);
  void bindingApply();
  // Uploads what changed when a program reading it is in use now.
  void changed();
  int unitOf(cCgParameter* leaf);
  void texturesBind(tProgram& program);

  cCgContext& context_;
  void* glContext_ = nullptr;  // where the GL programs live
  std::function<void(unsigned)> programsDeleter_;
  std::map<tKey, std::unique_ptr<tProgram>> programs_;
  tProgram* current_ = nullptr;  // in use, unless suspended
  bool suspended_ = false;
  cCgProgram* bound_[2] = {};  // by profile: vertex, fragment
  std::vector<eCgProfile> enabled_;
  tKey binding_{};  // the pair of bound, enabled programs last put to use
  uint32_t unitEpoch_ = 1;  // counts up when the effect gives a unit
};

}  // namespace Tarnwick::Platform
