#include "scene/material/material.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <filesystem>
#include <new>
#include <utility>

#include "scene/core/application_services.h"
#include "scene/core/scene.h"
#include "scene/core/scene_ledger.h"
#include "scene/material/material_defaults.h"
#include "scene/material/material_features.h"
#include "scene/material/render_layers.h"
#include "scene/render/view.h"
#include "scene/shader/cgfx_generator.h"
#include "scene/shader/shader_builders.h"
#include "scene/shader/shader_factory.h"
#include "util/console/lexer.h"
#include "util/object/attribute_create.h"
#include "util/renderer/renderer.h"
#include "util/store/file_manager.h"
#include "util/stream/stream.h"
#include "util/system/log.h"
#include "util/base/text.h"

namespace Tarnwick::Scene {

using namespace Util;

namespace {

// A name that could reach outside the mounted stores.
bool leavesTheStores(const std::string& name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return true;
  size_t start = 0;
  while (start <= name.size()) {
    const size_t end = name.find_first_of("/\\", start);
    const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return name.find(':') != std::string::npos;
}

// What a scene was charged for one effect compiled for it: the effect
// holds it, and it is given back when the effect goes.
class cEffectCharge final : public cRefCount {
 public:
  cCharge charge;
};
std::atomic<uint64_t> effectChargesMade{0};

cRefPtr<cRefCount> effectChargeMake(uint64_t bytes) {
  // Held to the ceiling, not to the scene's allowance: a scene compiles its
  // effects when it is first drawn, after its allowance was set from what
  // it held.
  cRefPtr<cEffectCharge> held(new cEffectCharge);
  const tLedgerPtr ledger = sceneLedger();
  if (!ledger->take(bytes, sceneCeiling())) return nullptr;
  held->charge.hold(ledger, bytes);
  ++effectChargesMade;
  return held;
}

// The ready-made effects the viewer draws its own nodes with (background,
// grid, labels, panels, user interface, handles, sky, guides): asked for
// by these names alone, with no defines, they are a few, whoever asks.
constexpr const char* kViewerEffects[] = {
    "Background", "ClipGuide", "ClipHandle",   "EnvironmentMap", "Grid",          "Handles",        "Label",
    "LineGuide",  "Panel",     "SolidTexture", "Standard",       "UserInterface", "VEXA_DepthOnly",
};

// The materials waiting for room for their effects; all on the thread that
// draws.
struct tWaiting {
  std::vector<cMaterial*> materials;
  unsigned passes = 0;
  bool roomMade = false;
};
tWaiting& waiting() {
  static tWaiting state;
  return state;
}

}  // namespace

tAttributeTable cMaterial::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate<1>("style", &cMaterial::style, &cMaterial::styleSet),
  };
  return table.entries();
}

cComponentDescription cMaterial::description_("Material", &cSceneComponent::description_,
                                              &createInstance<cMaterial>, &cMaterial::attributeTable, 1);

// ---- life ----

cMaterial::cMaterial(const char* name, const char* effectName) : cSceneComponent(name) {
  if (cScene* joined = scene()) joined->materialAdd(this);
  // The wire-colour tree hands the material to its builders by reference:
  // hold it meanwhile, so that the last of those references does not end it.
  addRef();
  effectSet(effectName);
  releaseNoDestroy();
}

cMaterial::~cMaterial() {
  // Leaves the scene it joined, whichever is current now.
  if (cScene* joined = scene()) joined->materialRemove(this);
  waitingSet(false);
  shader_.reset();
  effectLetGo();
  boundParameters_.clear();
  // Shade-tree parameters may keep values alive: they must not point back.
  parametersRelease();
  defines_.clear();
  effectName_.clear();
}

cStream& cMaterial::serialize(cStream& stream) {
  cSceneComponent::serialize(stream);
  stream.serialize(effectName_);
  if (stream.isLoading()) {
    defines_.clear();
    const int count = stream.countRead();
    for (int i = 0; i < count; ++i) {
      std::string define;
      stream.serialize(define);
      defines_.insert(std::move(define));
    }
  } else {
    stream.countWrite(int(defines_.size()));
    for (std::string define : defines_) stream.serialize(define);
  }
  stream.blockEnd();
  if (stream.isLoading()) {
    parametersRelease();
    const int count = stream.countRead();
    for (int i = 0; i < count; ++i) {
      cRefPtr<cParameterValueBase> value;
      serializeRef(stream, value);
      // A file may name a value of another kind, or none: only values are kept.
      if (!value) continue;
      // A value that named this material as its owner before the material
      // held it becomes its own now.
      if (value->ownerNamed() == this) {
        value->ownerSet(this);
        value->ownerNamedClear();
      }
      parameters_.push_back(std::move(value));
    }
  } else {
    stream.countWrite(int(parameters_.size()));
    // The members themselves: a trace may let go of one.
    for (cRefPtr<cParameterValueBase>& value : parameters_) serializeRef(stream, value);
    if (stream.tracer()) std::erase(parameters_, nullptr);
  }
  stream.blockEnd();
  stream.serialize(layerMask_);
  serializeRef(stream, shader_);
  stream.serialize(reserved_[0]).serialize(reserved_[1]);
  if (stream.isLoading()) invalidate(nullptr);
  return stream;
}

void cMaterial::parametersRelease() {
  for (const cRefPtr<cParameterValueBase>& value : parameters_)
    if (value->owner() == this) value->ownerSet(nullptr);
  parameters_.clear();
}

bool cMaterial::parameterHeld(const cParameterValueBase* value) const {
  return std::any_of(parameters_.begin(), parameters_.end(),
                     [value](const cRefPtr<cParameterValueBase>& held) { return held.get() == value; });
}

// ---- the effect ----

void cMaterial::effectSet(const char* effectName) {
  if (!effectName) return;
  if (asciiEqualNoCase("WireColour", effectName)) {
    shader_ = makeWireColour(cRefPtr<cComponent>(this));
    layerMask_ = uint32_t(shadeTreeLayerMask(shader_));
    invalidate(nullptr);
    return;
  }
  if (effectName_ == effectName) return;
  invalidate(nullptr);
  effectName_ = effectName;
  layersRead();
  if (layerMask_ == 0) logError("cMaterial::effectSet(\"%s\") found no layers\n", effectName);
}

void cMaterial::layersRead() {
  const std::string file = effectName_ + ".layers";
  if (leavesTheStores(effectName_)) {
    logError("Warning: effect name \"%s\" is not a plain name; its layers are not looked up\n", effectName_.c_str());
    return;
  }
  cFileManager* files = cFileManager::instance();
  if (!files->exists(file.c_str())) {
    logError("Warning: Couldn't find a layer for %s, default FrontToBack is being used\n", effectName_.c_str());
    return;
  }
  std::string text;
  if (!files->textRead(effectName_.c_str(), "layers", text)) return;
  layerMask_ = layerMaskParse(text, file.c_str());
}

uint32_t layerMaskParse(const std::string& text, const char* name) {
  cLexer lexer;
  // The lexer reads the text in place: `text` outlives it.
  lexer.push(std::make_unique<cLexerStreamString>(name, text.c_str()));
  uint32_t mask = 0;
  bool skipped = false;
  for (int token = lexer.peek(); token != kLexerEnd; token = lexer.peek()) {
    if (token == kLexerError) {
      // A byte that begins no token (a control character, or one from 128
      // up outside strings and comments) is passed over like punctuation;
      // the file is named once.
      if (!skipped)
        logError("Warning: %s line %d holds what is no layer name; it is skipped\n", name, lexer.current()->line());
      skipped = true;
    } else if (token == kLexerIdentifier || token == kLexerString) {
      const std::string layer = lexer.tokenText();
      if (const std::optional<uint32_t> bits = renderLayerMaskFind(layer.c_str()))
        mask |= *bits;
      else
        logError("Warning: %s names an unknown layer \"%s\"\n", name, layer.c_str());
    }
    lexer.advance();
  }
  return mask;
}

void cMaterial::shaderSet(const cRefPtr<cShader>& tree) {
  if (tree == shader_) return;
  invalidate(nullptr);
  shader_ = tree;
  layerMask_ = uint32_t(shadeTreeLayerMask(tree));
  if (layerMask_ == 0) logError("cMaterial::shaderSet(...) found no layers\n");
}

void cMaterial::styleSet(eMaterialStyle style) {
  if (style == style_) return;
  style_ = style;
  invalidate(nullptr);
}

cRefPtr<cShader> cMaterial::styleWrap(const cRefPtr<cShader>& tree) {
  cRefPtr<cShader> position, colour;
  if (!shadeRootSplit(tree, position, colour)) return tree;
  const cRefPtr<cComponent> owner(this);
  cRefPtr<cShader> styled = colour;
  switch (style_) {
    case eMaterialStyle::Transparent: styled = applyForceOpacity(owner, colour); break;
    case eMaterialStyle::Coloured:
    case eMaterialStyle::Wireframe:
    case eMaterialStyle::Silhouette:
    case eMaterialStyle::Sketch:
    case eMaterialStyle::Pencil:
    case eMaterialStyle::NoTexture: styled = applyForceColour(owner, colour); break;
    case eMaterialStyle::TransparentColoured: styled = applyForceOpacity(owner, applyForceColour(owner, colour)); break;
    default: break;
  }
  return styled == colour ? tree : shadeRootMake(position, styled);
}

cRefPtr<cShader> makeWireColour(const cRefPtr<cComponent>& owner) {
  const Base::cMatrix4<float> identity;
  tShade projection = makeParamMatrix4f(owner, "WorldViewProjection", identity);
  tShade wire = makeParamVector3f(owner, "wireColour", Base::cVector3<float>(1, 0, 1));
  // The irradiance map is the effect's own: the owner gets no value for it.
  cRefPtr<cShaderParam> irradiance = makeParam(owner, "Default_IrradianceMap");
  if (irradiance) {
    irradiance->valueSet(cValueOf<kValueRef>::create());
    irradiance->samplerTypeSet("CUBE");
    irradiance->fileSet("building_dif.dds");
  }
  tShade world = makeParamMatrix4f(owner, "World", identity);
  tShade normal = makeStream(Renderer::kVertexNormal);
  const auto axis = [&](int row) { return makeDot(makePick3Xyz(makeRow(world, makeConstantInt(row))), normal); };
  tShade x = axis(0), y = axis(1), z = axis(2);
  tShade colour = makeVmul(makePick3Xyz(makeTexCube(5, irradiance, makeFloat3(x, y, z))), wire);
  tShade tree = makeShade(5, makeMmul(projection, makeStream(Renderer::kVertexPosition)), colour);
  return shadeTreeFinish(tree);
}

// ---- restore and invalidate ----

void cMaterial::unbind() {
  boundParameters_.clear();
  standIns_.clear();
  for (const cRefPtr<cParameterValueBase>& value : parameters_) value->effectIndexSet(-1);
}

cParameterValueBase* cMaterial::standInBind(const char* semantic, Renderer::cRenderer* renderer) {
  cScene* current = cScene::current();
  cMaterialDefaults* defaults = current ? current->materialDefaults() : nullptr;
  if (!defaults) return nullptr;
  // Brings the scene's stand-in textures up once per renderer change.
  defaults->validate(renderer);
  const cRefPtr<cValue> standIn = defaults->standIn(semantic);
  if (!standIn) return nullptr;
  cRefPtr<cParameterValueBase> value = parameterValueCreate(standIn->typeId(), nullptr, semantic);
  if (!value || !value->assign(standIn)) return nullptr;
  standIns_.push_back(value);
  return value.get();
}

Renderer::tEffectRequest cMaterial::effectRequestMake(uint32_t* treeLayerMask) {
  Renderer::tEffectRequest request;
  request.defines.assign(defines_.begin(), defines_.end());
  if (shader_) {
    cRefPtr<cShader> viewed = styleWrap(shader_);
    if (cView* view = cApplicationServices::instance().currentView()) viewed = view->featuresWrap(this, viewed);
    if (treeLayerMask) *treeLayerMask = uint32_t(shadeTreeLayerMask(viewed));
    request.nameOrSource = cCgfxGenerator().generate(viewed);
  } else {
    request.nameOrSource = effectName_.empty() ? "Test" : effectName_;
  }
  return request;
}

Renderer::tEffectRequest cMaterial::effectRequest() { return effectRequestMake(nullptr); }

void cMaterial::restore(Renderer::cRenderer* renderer) {
  if (!renderer) return;
  effectLetGo();
  unbind();
  if (!shader_ && effectName_.empty()) effectName_ = "Test";
  Renderer::tEffectPayment payment;
  payment.charge = effectChargeMake;
  const bool own = effectOwn();
  // Generating and compiling the effect, and binding the values, make
  // content of their own: memory they run short of refuses this material
  // its effect, not the frame.
  try {
    const Renderer::tEffectRequest request = effectRequestMake(&layerMask_);
    renderer->effect(effect_, request.nameOrSource, request.defines, own ? nullptr : &payment);
    effectBind(renderer);
  } catch (const std::bad_alloc&) {
    effect_.reset();
    unbind();
    payment.refused = true;
    static uint64_t refusals = 0;
    if (logThinned(++refusals))
      logError("Effect of material \"%s\" not made: out of memory; it draws with Standard (%" PRIu64
               " refused)\n",
               name_.c_str(), refusals);
    try {
      renderer->effect(effect_, "Standard", {});
      effectBind(renderer);
    } catch (const std::bad_alloc&) {
      effect_.reset();
      unbind();
    }
  }
  waitingSet(payment.refused);
}

void cMaterial::effectBind(Renderer::cRenderer* renderer) {
  if (!effect_) return;
  const int count = effect_->parameterCount();
  boundParameters_.assign(size_t(std::max(count, 0)), nullptr);
  for (int i = 0; i < count; ++i) {
    const char* semantic = effect_->parameterSemantic(i);
    cRefPtr<cParameterValueBase> value = parameterFind(semantic);
    // A parameter the material has no value for takes the scene's value
    // for its semantic where there is one: the effect is shared, and what
    // another material left in it must not show through.
    if (!value) value = standInBind(semantic, renderer);
    if (!value) continue;
    value->effectIndexSet(i);
    boundParameters_[size_t(i)] = value.get();
    value->apply(renderer, effect_.get());
  }
}

void cMaterial::invalidate(Renderer::cRenderer*) {
  effectLetGo();
  unbind();
  valid_ = false;
}

void cMaterial::effectLetGo() {
  if (!effect_) return;
  // Its reference and the cache's: the renderer may let the effect go and
  // compile another in its place. What waits holds "Standard", and the
  // viewer's own effects count for no scene.
  if (!waiting_ && !effectOwn() && effect_->count() <= 2) waiting().roomMade = true;
  effect_.reset();
}

void cMaterial::waitingSet(bool on) {
  tWaiting& state = waiting();
  if (on) retryAt_ = state.passes + kEffectRetryPasses;
  if (on == waiting_) return;
  waiting_ = on;
  if (on)
    state.materials.push_back(this);
  else
    std::erase(state.materials, this);
}

void cMaterial::effectsWaitingWake(Renderer::cRenderer* renderer) {
  tWaiting& state = waiting();
  ++state.passes;
  const bool all = std::exchange(state.roomMade, false);
  if (state.materials.empty() || !renderer) return;
  std::vector<cMaterial*> due;
  std::erase_if(state.materials, [&](cMaterial* material) {
    if (!all && int(state.passes - material->retryAt_) < 0) return false;
    due.push_back(material);
    return true;
  });
  // Still marked waiting while they let go of "Standard", which makes no
  // room; invalidating a material ends no other.
  for (cMaterial* material : due) {
    material->invalidate(renderer);
    material->waiting_ = false;
  }
}

uint64_t cMaterial::effectsCharged() { return effectChargesMade; }

bool cMaterial::effectOwn() const {
  if (shader_ || !defines_.empty()) return false;
  return std::any_of(std::begin(kViewerEffects), std::end(kViewerEffects),
                     [this](const char* name) { return effectName_ == name; });
}

// ---- parameter values ----

cRefPtr<cParameterValueBase> cMaterial::parameterFind(const char* name) const {
  for (const cRefPtr<cParameterValueBase>& value : parameters_)
    if (name && asciiEqualNoCase(value->nameString(), name)) return value;
  return nullptr;
}

int cMaterial::attributeCount() const { return cSceneComponent::attributeCount() + int(parameters_.size()); }

cRefPtr<cValue> cMaterial::attributeValue(const char* name, int element) {
  if (name)
    for (const cRefPtr<cParameterValueBase>& value : parameters_)
      if (value->nameString() == name) return value;
  return cSceneComponent::attributeValue(name, element);
}

cRefPtr<cValue> cMaterial::attributeValue(int number, int element) {
  const int described = cSceneComponent::attributeCount();
  if (number < described) return cSceneComponent::attributeValue(number, element);
  const size_t index = size_t(number - described);
  return index < parameters_.size() ? cRefPtr<cValue>(parameters_[index]) : nullptr;
}

int cMaterial::attributeElementCount(const char* name) {
  if (name)
    for (const cRefPtr<cParameterValueBase>& value : parameters_)
      if (value->nameString() == name) return 1;
  return cSceneComponent::attributeElementCount(name);
}

int cMaterial::attributeElementCount(int number) {
  const int described = cSceneComponent::attributeCount();
  if (number < described) return cSceneComponent::attributeElementCount(number);
  return size_t(number - described) < parameters_.size() ? 1 : 0;
}

bool cMaterial::attributeInSnapshot(const cAttributeDescription* description) {
  return description ? cSceneComponent::attributeInSnapshot(description) : true;
}

cRefPtr<cValue> cMaterial::attributeCreate(const char* name, int typeId) {
  if (name)
    for (const cRefPtr<cParameterValueBase>& value : parameters_)
      if (value->nameString() == name) return value;
  cRefPtr<cParameterValueBase> value = parameterValueCreate(typeId, this, name);
  if (!value) {
    logError("Unsupported parameter type\n");
    return nullptr;
  }
  parameters_.push_back(value);
  return value;
}

void cMaterial::updateSelf(Base::tTime previous) {
  cSceneComponent::updateSelf(previous);
  for (const cRefPtr<cParameterValueBase>& value : parameters_) value->update(animationTime());
}

}  // namespace Tarnwick::Scene
