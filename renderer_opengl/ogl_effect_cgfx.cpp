// Compiling effect text into a CgFX effect, choosing its technique, and
// building the pass and parameter records from the technique's passes and
// annotations; the queries the engine reads them through.
#include "renderer_opengl/ogl_effect_cgfx.h"

#include <new>
#include <utility>

#include "platform/cgfx/cgfx.h"
#include "platform/cgfx/cgfx_gl.h"
#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/effect_preprocess.h"
#include "renderer_opengl/ogl_texture.h"
#include "util/base/format.h"
#include "util/base/text.h"
#include "util/store/file_manager.h"
#include "util/system/log.h"
#include "util/value/value_types.h"

namespace Tarnwick::Renderer_OpenGL {

using namespace Platform;
using Util::logError;
using Util::logInfo;

namespace {

// An annotation that must hold one bool: its value; `absent` when there is
// none; a malformed one is logged and gives `malformed`.
bool boolAnnotation(const cCgAnnotation* annotation, bool absent, bool malformed) {
  if (!annotation) return absent;
  const std::vector<bool>& values = annotation->boolValues();
  if (annotation->type().base == eCgBase::boolean && values.size() == 1) return values[0];
  logError("Expecting 'bool' for annotation %s\n", annotation->name().c_str());
  return malformed;
}

// The text of an annotation that must be a string; null when there is none
// or (logged) when it is of another type.
const char* stringAnnotation(const cCgAnnotation* annotation) {
  if (!annotation) return nullptr;
  if (const char* text = annotation->stringValue()) return text;
  logError("Expecting 'string' for annotation %s\n", annotation->name().c_str());
  return nullptr;
}

// The value of a string annotation, null for any other kind; nothing is
// logged (the engine asks for annotations that may well be absent).
const char* stringValue(const cCgAnnotation* annotation) {
  return annotation ? annotation->stringValue() : nullptr;
}

int textureTarget(eCgBase base) {
  switch (base) {
    case eCgBase::sampler1D: return GL_TEXTURE_1D;
    case eCgBase::sampler2D: return GL_TEXTURE_2D;
    case eCgBase::sampler3D: return GL_TEXTURE_3D;
    case eCgBase::samplerRECT: return GL_TEXTURE_RECTANGLE_ARB;
    case eCgBase::samplerCUBE: return GL_TEXTURE_CUBE_MAP;
    default: return 0;
  }
}

// What a pass without stream bindings of its own is fed.
const std::vector<tStreamBinding> kDefaultStreams = {
    {0, Renderer::kVertexPosition}, {3, Renderer::kVertexColour},  {2, Renderer::kVertexNormal},
    {8, Renderer::kVertexTexture},  {9, Renderer::kVertexTangent}, {10, Renderer::kVertexBiNormal},
};

}  // namespace

cRefPtr<cEffect> effectCompile(cOGL* renderer, const std::string& text, const std::string& name,
                               const std::vector<std::string>& defines) {
  cCgContext* context = renderer ? renderer->cgContext() : nullptr;
  if (!context) return nullptr;
  // Effect text is outside input: memory it runs out of fails the effect,
  // as a compile error does.
  cCgEffect* effect = nullptr;
  try {
    const std::string prepared = effectTextPrepare(text, name, defines, int(renderer->clipPlaneCount()));
    if (prepared.empty()) return nullptr;
    effect = context->effectCreate(prepared);
    if (!effect) return nullptr;

    for (int t = 0; t < effect->techniqueCount(); ++t) {
      cCgTechnique* technique = effect->technique(t);
      if (boolAnnotation(technique->annotation("Ignore"), false, false)) continue;
      if (context->gl().techniqueValidate(technique))
        return cRefPtr<cEffect>(new cOGLEffectCgFX(renderer, name, effect, technique));
    }
  } catch (const std::bad_alloc&) {
    logError("Effect '%s' not made: out of memory\n", name.c_str());
  }
  if (effect) context->effectDestroy(effect);
  return nullptr;
}

cOGLEffectCgFX::cOGLEffectCgFX(cOGL* renderer, std::string name, cCgEffect* effect, cCgTechnique* technique)
    : cOGLEffect(renderer, std::move(name)), effect_(effect), technique_(technique) {
  // Literal parameters are folded into the programs before any program is
  // compiled for the records, so they never become records.
  for (cCgParameter* leaf : effect_->leafParameters())
    if (boolAnnotation(leaf->annotation("Literal"), false, false)) leaf->variabilitySet(eCgVariability::literal);

  opaque_ = boolAnnotation(technique_->annotation("Opaque"), true, true);

  int index = 0;
  for (int p = 0; p < technique_->passCount(); ++p) {
    cCgPass* pass = technique_->pass(p);
    if (boolAnnotation(pass->annotation("Ignore"), false, false)) continue;
    passBuild(pass, index++);
  }
  for (tEffectParameter& record : parameters_) parameterTextureSetup(record);
}

void cOGLEffectCgFX::passBuild(cCgPass* pass, int index) {
  const char* layerName = pass->name().c_str();
  if (const cCgAnnotation* layer = pass->annotation("Layer"))
    if (const char* text = stringAnnotation(layer)) layerName = text;

  tEffectPass& record = passes_.emplace_back();
  record.pass = pass;
  record.name = pass->name().c_str();
  record.layer = uint32_t(renderer()->layerMask(layerName));

  if (const char* list = stringAnnotation(pass->annotation("Parameters"))) {
    std::vector<std::string> names;
    stringSplit(list, names);
    for (const std::string& name : names)
      if (!name.empty())
        if (cCgParameter* parameter = effect_->parameterFind(name))
          passParameterAdd(parameters_, record, index, parameter, false, 0);
  }

  for (int n = 0; n < 4; ++n) {
    const char* name = stringAnnotation(pass->annotation(Util::formatString("Texture%d", n)));
    if (!name || !*name) continue;
    if (cCgParameter* parameter = effect_->parameterFind(name)) {
      // The programs sample the parameter from the unit it is bound to.
      if (parameter->type().isSampler()) gl()->textureUnitSet(parameter, n);
      passParameterAdd(parameters_, record, index, parameter, false, int(GL_TEXTURE0) + n);
    }
  }

  for (const auto& assignment : pass->stateAssignments()) {
    cCgState* state = assignment->state();
    if (state->type().base == eCgBase::program) {
      if (cCgProgram* program = assignment->programValue()) {
        const bool vertex = Util::asciiEqualNoCase(state->name(), "VertexProgram");
        if (!program->isCompiled()) program->compile();
        for (eCgNamespace space : {eCgNamespace::program, eCgNamespace::global})
          for (cCgParameter* parameter : program->leafParameters(space))
            if (parameter->isReferenced()) passParameterAdd(parameters_, record, index, parameter, vertex, 0);
      }
    }
    for (int d = 0; d < assignment->dependentParameterCount(); ++d)
      passParameterAdd(parameters_, record, index, assignment->dependentParameter(d), false, 0);
  }

  if (record.streams.empty()) {
    logError("Pass %d has no \"Streams\" annotation\n", index);
    record.streams = kDefaultStreams;
  }
}

void cOGLEffectCgFX::parameterTextureSetup(tEffectParameter& record) {
  if (record.type != Util::kValueRef) return;
  cCgParameter* parameter = record.handle;
  record.code = kAutomaticTexture;
  record.target = textureTarget(parameter->type().base);

  const cCgAnnotation* file = parameter->annotation("File");
  const char* name = file ? stringAnnotation(file) : nullptr;
  if (!name || !*name) return;
  std::string found;
  if (!Util::cFileManager::instance()->exists(name, "dds", found)) {
    logError("Effect texture '%s' not found\n", name);
  } else {
    cRefPtr<cTextureBuffer> texture;
    renderer()->textureLoad(texture, found);
    if (const cOGLTextureBuffer* own = renderer()->textureOwn(texture.get())) {
      record.texture = own->texture();
      if (parameter->type().isSampler()) gl()->samplerSetup(parameter, record.texture);
      textures_.push_back(texture);
    }
  }
  reportGlError();
}

cOGLEffectCgFX::~cOGLEffectCgFX() {
  // Its textures tell the effects they go: this one while its parameters
  // are still there.
  textures_.clear();
  // Its GL programs join the renderer's GL objects let go of.
  if (effect_)
    if (cOGL* owner = renderer())
      if (cCgContext* context = owner->cgContext()) context->effectDestroy(effect_);
}

void cOGLEffectCgFX::rendererDetached() {
  // The effect context, and with it the Cg effect, goes with the renderer;
  // the records name what it owned.
  effect_ = nullptr;
  technique_ = nullptr;
  passes_.clear();
  parameters_.clear();
}

cCgGL* cOGLEffectCgFX::gl() const {
  cOGL* owner = renderer();
  cCgContext* context = owner && effect_ ? owner->cgContext() : nullptr;
  return context ? &context->gl() : nullptr;
}

const tEffectPass* cOGLEffectCgFX::passAt(int pass) const {
  return pass >= 0 && size_t(pass) < passes_.size() ? &passes_[size_t(pass)] : nullptr;
}

const tEffectParameter* cOGLEffectCgFX::parameterAt(int index) const {
  return index >= 0 && size_t(index) < parameters_.size() ? &parameters_[size_t(index)] : nullptr;
}

// ------------------------------------------------------------- queries

const char* cOGLEffectCgFX::techniqueAnnotation(const char* name) {
  return technique_ && name ? stringValue(technique_->annotation(name)) : nullptr;
}

const char* cOGLEffectCgFX::passName(int pass) {
  const tEffectPass* record = passAt(pass);
  return record ? record->name : nullptr;
}

const char* cOGLEffectCgFX::passAnnotation(int pass, const char* name) {
  const tEffectPass* record = passAt(pass);
  return record && name ? stringValue(record->pass->annotation(name)) : nullptr;
}

unsigned int cOGLEffectCgFX::passLayer(int pass) {
  const tEffectPass* record = passAt(pass);
  return record ? record->layer : 0;
}

int cOGLEffectCgFX::passStreamCount(int pass) {
  const tEffectPass* record = passAt(pass);
  return record ? int(record->streams.size()) : 0;
}

int cOGLEffectCgFX::passStream(int pass, int index) {
  const tEffectPass* record = passAt(pass);
  if (!record || index < 0 || size_t(index) >= record->streams.size()) return 0;
  return record->streams[size_t(index)].component;
}

const std::vector<tStreamBinding>& cOGLEffectCgFX::passStreams(int pass) {
  static const std::vector<tStreamBinding> none;
  const tEffectPass* record = passAt(pass);
  return record ? record->streams : none;
}

int cOGLEffectCgFX::parameterFind(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < parameters_.size(); ++i)
    if (Util::asciiEqualNoCase(parameters_[i].name, name)) return int(i);
  return -1;
}

int cOGLEffectCgFX::parameterFindBySemantic(const char* semantic) {
  if (!semantic) return -1;
  for (size_t i = 0; i < parameters_.size(); ++i)
    if (Util::asciiEqualNoCase(parameters_[i].semantic, semantic)) return int(i);
  return -1;
}

const char* cOGLEffectCgFX::parameterName(int index) {
  const tEffectParameter* record = parameterAt(index);
  return record ? record->name : nullptr;
}

int cOGLEffectCgFX::parameterType(int index) {
  const tEffectParameter* record = parameterAt(index);
  return record ? record->type : 0;
}

const char* cOGLEffectCgFX::parameterSemantic(int index) {
  const tEffectParameter* record = parameterAt(index);
  return record ? record->semantic : nullptr;
}

const char* cOGLEffectCgFX::parameterAnnotation(int index, const char* name) {
  const tEffectParameter* record = parameterAt(index);
  return record && name ? stringValue(record->handle->annotation(name)) : nullptr;
}

unsigned int cOGLEffectCgFX::parameterWord(int index) {
  const tEffectParameter* record = parameterAt(index);
  return record ? record->passMask : 0;
}

void cOGLEffectCgFX::describe() {
  if (!technique_) {
    cOGLEffect::describe();
    return;
  }
  logInfo("cOGLEffectCgFX '%s': Technique %s, Passes:%d\n", name_.c_str(), technique_->name().c_str(),
          int(passes_.size()));
  for (int p = 0; p < technique_->passCount(); ++p) {
    logInfo("Pass %d: %s\n", p, technique_->pass(p)->name().c_str());
    passDump(technique_->pass(p));
  }
}

}  // namespace Tarnwick::Renderer_OpenGL
