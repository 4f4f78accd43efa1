// Standard effects: stored pass and parameter records over one vertex and
// one fragment program, drawn with a fixed render state; their stream form,
// copies and environment maps.
#include "renderer_opengl/ogl_effect_standard.h"

#include <utility>

#include "platform/cgfx/cgfx.h"
#include "platform/cgfx/cgfx_gl.h"
#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl_texture.h"
#include "util/base/text.h"
#include "util/store/file_manager.h"
#include "util/stream/stream.h"
#include "util/system/log.h"
#include "util/value/value_types.h"

namespace Tarnwick::Renderer_OpenGL {

using namespace Platform;

namespace {

// Keeps an effect as plain records, passes and parameters beside two programs, so that it can be
// streamed, copied and drawn. Each parameter record carries a handle that is derived, not stored:
// parametersBind looks it up again after programs are set or copied and after records are loaded.
// The typed setters work through these handles and do nothing while a handle or the GL runtime is
// missing. For drawing, renderBegin and renderEnd bracket the passes, and each pass sets its state
// and its automatic parameters in between.
constexpr int32_t kProfileVP20 = int32_t(eCgProfile::vp20);
constexpr int32_t kProfileVP30 = int32_t(eCgProfile::vp30);
constexpr int32_t kProfileFP30 = int32_t(eCgProfile::fp30);
constexpr int32_t kProfileARBVP1 = int32_t(eCgProfile::arbvp1);
constexpr int32_t kProfileARBFP1 = int32_t(eCgProfile::arbfp1);

// A list's count on either side of the stream: written from the list, or
// read (and capped) with the list cleared and resized to it.
template <class T>
void listBegin(Util::cStream& stream, std::vector<T>& list) {
  if (!stream.isLoading()) {
    stream.countWrite(int(list.size()));
    return;
  }
  const int count = stream.countRead();
  // The count is checked before the list is resized, so a damaged stream cannot ask for a huge
  // allocation. A count equal to kListMax still passes.
  if (count > cOGLEffectStandard::kListMax) {
    Util::logError("Standard effect: a list of %d items is more than %d\n", count, cOGLEffectStandard::kListMax);
    throw Util::cFileException{Util::cFileException::eRead, 4};
  }
  // Clearing first makes every item a new one. Resizing a list of 5 to 3 without it would keep
  // three old items, with whatever annotations and handles they had.
  list.clear();
  list.resize(size_t(count));
}

void pairSerialize(Util::cStream& stream, std::pair<int32_t, int32_t>& pair) {
  stream.serialize(pair.first).serialize(pair.second);
}

void parametersSerialize(Util::cStream& stream, std::vector<tStandardParameter>& parameters) {
  listBegin(stream, parameters);
  for (tStandardParameter& parameter : parameters) {
    stream.serialize(parameter.name);
    stream.serialize(parameter.type).serialize(parameter.program);

    // The annotations go as a list of key and value, in key order.
    std::vector<std::pair<std::string, std::string>> entries(parameter.annotations.begin(),
                                                              parameter.annotations.end());
    // On loading, the parameter was only just made by listBegin, so entries starts out empty and
    // takes its size from the stream.
    listBegin(stream, entries);
    for (auto& [key, value] : entries) stream.serialize(key).serialize(value);
    // Every listBegin is closed by a blockEnd, for the inner list before the outer one goes on.
    // Reading and writing run through the same calls, which is what keeps the two sides in step.
    stream.blockEnd();
    if (stream.isLoading()) parameter.annotations = {entries.begin(), entries.end()};
  }
  stream.blockEnd();
}

// The environment map file of a parameter, or null.
const char* environmentMapFile(const std::string& name) {
  if (Util::asciiEqualNoCase(name, "SpecularEnvironmentMap")) return "building_env.dds";
  if (Util::asciiEqualNoCase(name, "DiffuseEnvironmentMap")) return "building_dif.dds";
  return nullptr;
}

}  // namespace

cOGLEffectStandard::cOGLEffectStandard(cOGL* renderer, std::string name)
    : cOGLEffect(renderer, std::move(name)), vertexProfile_(kProfileVP30), fragmentProfile_(kProfileFP30) {
  // The NV extension is preferred and the ARB one is asked about only in its absence; with
  // neither, the profiles from the initialiser stay. Both are kept as int32_t because they go
  // through the stream, and are cast back to eCgProfile for the runtime.
  const GL::tExtensionQueries& has = GL::glExtensionQueries;
  if (has.gl_NV_fragment_program())
    fragmentProfile_ = kProfileFP30;
  else if (has.gl_ARB_fragment_program())
    fragmentProfile_ = kProfileARBFP1;
  if (has.gl_NV_vertex_program())
    vertexProfile_ = kProfileVP20;
  else if (has.gl_ARB_vertex_program())
    vertexProfile_ = kProfileARBVP1;
}

// The programs belong to the effect they were made in; the kept textures
// go with the vector.
cOGLEffectStandard::~cOGLEffectStandard() = default;

void cOGLEffectStandard::rendererDetached() {
  // The effect runtime goes with the renderer, and with it the programs.
  vertexProgram_ = fragmentProgram_ = nullptr;
  // The handles point into those programs, so they must go at the same time; settable then returns
  // null and later sets have no effect.
  for (tStandardParameter& parameter : parameters_) parameter.handle = nullptr;
}

// Takes a texture that is going away out of every sampler that still names it. GL may give the
// same number to a new texture, which the sampler would then draw with unnoticed.
void cOGLEffectStandard::textureGone(unsigned int texture) {
  cCgGL* runtime = gl();
  if (!runtime) return;
  for (const tStandardParameter& parameter : parameters_)
    if (parameter.type == Util::kValueRef && parameter.handle && parameter.handle->type().isSampler() &&
        runtime->texture(parameter.handle) == texture)
      runtime->textureSet(parameter.handle, 0);
}

// Null without a renderer or without its Cg context. A result that is not null also proves that
// renderer() is not null, which the setters and passParametersApply rely on when they dereference
// it.
cCgGL* cOGLEffectStandard::gl() const {
  cOGL* owner = renderer();
  cCgContext* context = owner ? owner->cgContext() : nullptr;
  return context ? &context->gl() : nullptr;
}

void cOGLEffectStandard::cgErrorReport() const {
  cOGL* owner = renderer();
  cCgContext* context = owner ? owner->cgContext() : nullptr;
  if (!context) return;
  if (const eCgError error = context->lastError(); error != eCgError::none)
    Util::logError("CG Error: %s\n", cgErrorText(error));
}

// ------------------------------------------------------------- queries

const char* cOGLEffectStandard::passName(int pass) {
  return pass >= 0 && size_t(pass) < passes_.size() ? passes_[size_t(pass)].name.c_str() : nullptr;
}

unsigned int cOGLEffectStandard::passLayer(int pass) {
  // A layer of 0 is also the answer for a pass out of range, so it does not prove that the pass
  // exists.
  return pass >= 0 && size_t(pass) < passes_.size() ? passes_[size_t(pass)].layer : 0;
}

int cOGLEffectStandard::passStreamCount(int pass) { return int(passStreams(pass).size()); }

int cOGLEffectStandard::passStream(int pass, int index) {
  const std::vector<tStreamBinding>& streams = passStreams(pass);
  // Callers bound the index by passStreamCount, since 0 can be a real component as well as the
  // answer for a bad index.
  return index >= 0 && size_t(index) < streams.size() ? streams[size_t(index)].component : 0;
}

const std::vector<tStreamBinding>& cOGLEffectStandard::passStreams(int pass) {
  // An empty list that lives as long as the program, so that a reference can be returned for a
  // pass out of range too.
  static const std::vector<tStreamBinding> none;
  return pass >= 0 && size_t(pass) < passes_.size() ? passes_[size_t(pass)].streams : none;
}

// Compares without regard to case and returns the first match. The index stays good only while
// parameters_ keeps its order, and -1 can be handed to the other parameter methods, which
// range-check it.
int cOGLEffectStandard::parameterFind(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < parameters_.size(); ++i)
    if (Util::asciiEqualNoCase(parameters_[i].name, name)) return int(i);
  return -1;
}

const char* cOGLEffectStandard::parameterName(int index) {
  return index >= 0 && size_t(index) < parameters_.size() ? parameters_[size_t(index)].name.c_str() : nullptr;
}

int cOGLEffectStandard::parameterType(int index) {
  return index >= 0 && size_t(index) < parameters_.size() ? parameters_[size_t(index)].type : 0;
}

const char* cOGLEffectStandard::parameterAnnotation(int index, const char* name) {
  if (index < 0 || size_t(index) >= parameters_.size() || !name) return "";
  const auto& annotations = parameters_[size_t(index)].annotations;
  const auto found = annotations.find(name);
  return found == annotations.end() ? "" : found->second.c_str();
}

// ---------------------------------------------------------- typed values

cCgParameter* cOGLEffectStandard::settable(int index) const {
  // The one gate for the typed setters: a bad index, a missing runtime and a parameter its program
  // does not have all come back as null, and the set is skipped.
  if (index < 0 || size_t(index) >= parameters_.size() || !gl()) return nullptr;
  return parameters_[size_t(index)].handle;
}

void cOGLEffectStandard::parameterSet(int index, const cRefPtr<cTextureBuffer>& texture) {
  cCgParameter* parameter = settable(index);
  if (!parameter) return;
  // A texture that textureOwn does not recognise gives null, and setting 0 then clears the sampler
  // instead of leaving the previous texture in it.
  const cOGLTextureBuffer* own = renderer()->textureOwn(texture.get());
  gl()->textureSet(parameter, own ? own->texture() : 0);
}

void cOGLEffectStandard::parameterSet(int, const std::string&) {}

void cOGLEffectStandard::parameterSet(int index, const cColour& colour) {
  cCgParameter* parameter = settable(index);
  if (!parameter) return;
  // Maps bytes 0 to 255 onto 0.0 to 1.0, so a red of 51 becomes 0.2.
  const float rgba[] = {float(colour.red) / 255.0f, float(colour.green) / 255.0f, float(colour.blue) / 255.0f,
                        float(colour.alpha) / 255.0f};
  // The declared type decides how many components are sent: a three-component vector drops the
  // alpha, and a parameter of another type is left as it was.
  const int type = parameters_[size_t(index)].type;
  if (type == Util::kValueVector3f)
    gl()->parameterSet(parameter, rgba, 3);
  else if (type == Util::kValueVector4f)
    gl()->parameterSet(parameter, rgba, 4);
}

void cOGLEffectStandard::parameterSet(int index, const cMatrix4<float>& matrix) {
  if (cCgParameter* parameter = settable(index)) gl()->matrixSetRows(parameter, matrix.m);
}

void cOGLEffectStandard::parameterSet(int index, const Base::cMatrix32<float>& matrix) {
  if (cCgParameter* parameter = settable(index)) gl()->matrixSetRows(parameter, matrix.m);
}

void cOGLEffectStandard::parameterSet(int index, const cVector4<float>& vector) {
  if (cCgParameter* parameter = settable(index)) gl()->parameterSet(parameter, &vector.x, 4);
}

void cOGLEffectStandard::parameterSet(int index, const cVector3<float>& vector) {
  if (cCgParameter* parameter = settable(index)) gl()->parameterSet(parameter, &vector.x, 3);
}

void cOGLEffectStandard::parameterSet(int index, float value) {
  if (cCgParameter* parameter = settable(index)) gl()->parameterSet(parameter, value);
}

void cOGLEffectStandard::parameterSet(int index, unsigned int value) {
  // Sent as a float, so whole numbers are exact only up to 16777216; 16777217 arrives as 16777216.
  if (cCgParameter* parameter = settable(index)) gl()->parameterSet(parameter, float(value));
}

void cOGLEffectStandard::parameterSet(int index, bool value) {
  if (cCgParameter* parameter = settable(index)) gl()->parameterSet(parameter, value ? 1.0f : 0.0f);
}

// ------------------------------------------------------------- drawing

int cOGLEffectStandard::renderBegin() {
  // The pass count is returned even without a runtime; the pass methods then return early on their
  // own.
  if (cCgGL* runtime = gl()) {
    for (const tStandardParameter& parameter : parameters_)
      if (parameter.type == Util::kValueRef) runtime->textureEnable(parameter.handle);
    runtime->profileEnable(eCgProfile(vertexProfile_));
    runtime->profileEnable(eCgProfile(fragmentProfile_));
  }
  return int(passes_.size());
}

void cOGLEffectStandard::renderEnd() {
  cCgGL* runtime = gl();
  if (!runtime) return;
  for (const tStandardParameter& parameter : parameters_)
    if (parameter.type == Util::kValueRef) runtime->textureDisable(parameter.handle);
  // Undoes renderBegin with the same two profile fields, so they must not change between the two
  // calls. Programs are unbound before their profiles are disabled.
  runtime->programUnbind(eCgProfile(vertexProfile_));
  runtime->programUnbind(eCgProfile(fragmentProfile_));
  runtime->profileDisable(eCgProfile(vertexProfile_));
  runtime->profileDisable(eCgProfile(fragmentProfile_));
}

// Ignores the pass number: every pass gets the same state and the same two programs. Each value is
// set outright, so nothing left by an earlier effect shows through.
void cOGLEffectStandard::passStateSet(int) {
  cCgGL* runtime = gl();
  if (!runtime) return;
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  // Equal depth passes, so a later pass over the same geometry is not rejected by the depth the
  // first one wrote.
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_BLEND);

  // Checked before the first bind as well as after each one, so that an error can be told apart as
  // coming from the state calls, the vertex program or the fragment program.
  reportGlError();
  runtime->programBind(vertexProgram_);
  reportGlError();
  cgErrorReport();
  runtime->programBind(fragmentProgram_);
  reportGlError();
  cgErrorReport();
}

void cOGLEffectStandard::passParametersApply(int) {
  cCgGL* runtime = gl();
  if (!runtime) return;
  const cOGL& state = *renderer();
  // Each pair joins a code for a renderer value to an index into parameters_. The pairs can come
  // from a stream, so the index is checked before it is used.
  for (const auto& [code, index] : automatics_) {
    cCgParameter* parameter = index >= 0 && size_t(index) < parameters_.size() ? parameters_[size_t(index)].handle
                                                                               : nullptr;
    // Transform codes are tried first; only a code that transformApply does not take is compared
    // with the time and the eye position. Other codes are passed over.
    if (transformApply(*runtime, parameter, state, code)) continue;
    if (code == kAutomaticTime)
      runtime->parameterSet(parameter, state.time());
    else if (code == kAutomaticEyePos)
      runtime->parameterSet(parameter, &state.eyePosition().x, 3);
  }
  cgErrorReport();
}

// ---------------------------------------------------- programs, copies

void cOGLEffectStandard::programsSet(cCgProgram* vertex, cCgProgram* fragment) {
  vertexProgram_ = vertex;
  fragmentProgram_ = fragment;
  // Has to follow both assignments, because the handles are looked up in the new programs.
  parametersBind();
}

void cOGLEffectStandard::parametersBind() {
  for (tStandardParameter& parameter : parameters_) {
    // A program number of 1 means the vertex program and any other number the fragment program.
    // Where that program is missing, or has no parameter of this name, the handle becomes null.
    cCgProgram* program = parameter.program == 1 ? vertexProgram_ : fragmentProgram_;
    cCgParameter* found = program ? program->parameterFind(parameter.name) : nullptr;
    // A global of the program takes its value from the effect parameter it
    // is connected to: values go there.
    while (found && found->connectedSource()) found = found->connectedSource();
    parameter.handle = found;
  }
}

// Makes an independent effect of the same name: records are copied by value, while the programs
// are duplicated so that values set on one effect do not reach the other.
cRefPtr<cOGLEffect> cOGLEffectStandard::clone() {
  cRefPtr<cOGLEffectStandard> copy(new cOGLEffectStandard(renderer(), name_));
  copy->vertexProfile_ = vertexProfile_;
  copy->fragmentProfile_ = fragmentProfile_;
  copy->text1_ = text1_;
  copy->text2_ = text2_;
  // The copied records still hold handles into this effect's programs until parametersBind below
  // replaces them.
  copy->parameters_ = parameters_;
  copy->automatics_ = automatics_;
  copy->passes_ = passes_;
  copy->saved_ = saved_;
  copy->opaque_ = opaque_;

  cCgGL* runtime = gl();
  for (auto [from, to] : {std::pair{vertexProgram_, &copy->vertexProgram_},
                          std::pair{fragmentProgram_, &copy->fragmentProgram_}}) {
    if (!from) continue;
    *to = from->effect()->programCopy(from);
    // Without a runtime the program is copied but not loaded.
    if (*to && runtime) runtime->programLoad(*to);
  }
  // Needs both program copies in place, and must come before the environment maps, which are set
  // through the new handles.
  copy->parametersBind();
  copy->environmentMapsLoad();
  return copy;
}

void cOGLEffectStandard::environmentMapsLoad() {
  cOGL* owner = renderer();
  if (!owner) return;
  for (size_t i = 0; i < parameters_.size(); ++i) {
    const char* file = environmentMapFile(parameters_[i].name);
    std::string found;
    // Skips parameters that are not environment maps and files that cannot be found; the path to
    // load is the one returned in found.
    if (!file || !Util::cFileManager::instance()->exists(file, "dds", found)) continue;
    cRefPtr<cTextureBuffer> texture;
    owner->textureLoad(texture, found);
    const cOGLTextureBuffer* own = owner->textureOwn(texture.get());
    if (!own) continue;
    parameterSet(int(i), texture);
    // The sampler is given only the GL texture number, so this reference is what keeps the texture
    // alive for as long as the effect.
    textures_.push_back(texture);
    glBindTexture(GL_TEXTURE_CUBE_MAP, own->texture());
    // Clamping all three axes keeps filtering at the border of a cube face from wrapping round to
    // its opposite edge. The texture must be bound for this, and it stays bound afterwards.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  }
}

// ---------------------------------------------------------- the stream

Util::cStream& cOGLEffectStandard::serialize(Util::cStream& stream) {
  // One sequence serves both saving and loading, so the order of these calls is the stream format:
  // a field added or moved here makes streams saved earlier unreadable. If a read throws, the
  // fields read before it keep their new values, and the effect should be dropped, as
  // effectsRestore does.
  stream.serialize(name_);
  stream.serialize(vertexProfile_).serialize(fragmentProfile_);
  stream.serialize(text1_).serialize(text2_);
  parametersSerialize(stream, parameters_);

  listBegin(stream, automatics_);
  for (auto& pair : automatics_) pairSerialize(stream, pair);
  stream.blockEnd();

  listBegin(stream, passes_);
  for (tStandardPass& pass : passes_) {
    stream.serialize(pass.name).serialize(pass.layer);
    // Each pass nests three lists, its streams, its pairs and its own parameters, all under the
    // same cap as the outer ones.
    listBegin(stream, pass.streams);
    for (tStreamBinding& binding : pass.streams) stream.serialize(binding.attribute).serialize(binding.component);
    stream.blockEnd();
    listBegin(stream, pass.pairs);
    for (auto& pair : pass.pairs) pairSerialize(stream, pair);
    stream.blockEnd();
    parametersSerialize(stream, pass.parameters);
  }
  stream.blockEnd();

  stream.serialize(saved_).serialize(opaque_);
  // Programs are not in the stream, so the new records are bound to those the effect already has.
  // In an effect without programs every handle is null until programsSet supplies them. Only
  // parameters_ is bound, not the parameters of the passes.
  if (stream.isLoading()) parametersBind();
  return stream;
}

}  // namespace Tarnwick::Renderer_OpenGL
