#include "scene/material/parameter_value.h"

#include "scene/material/material.h"
#include "scene/material/texture.h"
#include "util/base/format.h"
#include "util/renderer/renderer.h"
#include "util/stream/stream.h"
#include "util/value/value_text.h"

namespace Tarnwick::Scene {

using Util::cSerializableDescription;
using Util::cStream;

// No create function: only the typed values below are made by name.
cSerializableDescription cParameterValueBase::description_("ParameterValue", &Util::cValue::description_, nullptr);

cStream& cParameterValueBase::serialize(cStream& stream) {
  Util::cSerializable::serialize(stream);
  if (!stream.isLoading()) {
    Util::serializePointer(stream, owner_);
    return stream.serialize(name_);
  }
  // The owner is a plain pointer that the material's destructor clears in
  // the values it holds: a value may only point at a material that holds
  // it. Whichever of the two finishes reading last makes the link: a value
  // read inside its owner's list is listed after it names the owner; one
  // met first elsewhere reads its owner, list and all, before it ends.
  cMaterial* named = nullptr;
  Util::serializePointer(stream, named);
  owner_ = nullptr;
  ownerNamed_ = nullptr;
  if (named && named->parameterHeld(this))
    owner_ = named;
  else
    ownerNamed_ = named;
  return stream.serialize(name_);
}

Util::cComponent* cParameterValueBase::object() const { return owner_; }

void cParameterValueBase::apply(Renderer::cRenderer*, Renderer::cEffect*) {}

void cParameterValueBase::update(Base::tTime) {}

std::string cParameterValueBase::describePrefix() const {
  return Util::formatString("%2d %s", effectIndex_, name_.c_str());
}

// ---- the plain values ----

template <int Id>
cStream& cParameterValue<Id>::serialize(cStream& stream) {
  cParameterValueBase::serialize(stream);
  return stream.serialize(value_);
}

template <int Id>
void cParameterValue<Id>::apply(Renderer::cRenderer*, Renderer::cEffect* effect) {
  if (effect && effectIndex_ >= 0) effect->parameterSet(effectIndex_, value_);
}

template <int Id>
std::string cParameterValue<Id>::describe() const {
  return describePrefix() + " " + Util::tValueTraits<Id>::name + ": " + Util::toString(value_);
}

#define TW_PARAMETER_VALUE_DEFINE(name)                                                            \
  template <>                                                                                      \
  cSerializableDescription cParameterValue<Util::kValue##name>::description_(                      \
      #name, &cParameterValueBase::description_, &cParameterValue<Util::kValue##name>::serializableCreate); \
  template class cParameterValue<Util::kValue##name>;
TW_PARAMETER_VALUES(TW_PARAMETER_VALUE_DEFINE)
#undef TW_PARAMETER_VALUE_DEFINE

// ---- the texture value ----

cSerializableDescription cParameterValueTexture::description_("Texture", &cParameterValueBase::description_,
                                                              &cParameterValueTexture::serializableCreate);

cParameterValueTexture::cParameterValueTexture() = default;
cParameterValueTexture::cParameterValueTexture(cMaterial* owner, const char* name)
    : cParameterValueBase(owner, name) {}
cParameterValueTexture::~cParameterValueTexture() = default;

bool cParameterValueTexture::get(cRefPtr<Util::cRefCount>& value) const {
  value = texture_.get();
  return true;
}

bool cParameterValueTexture::set(const cRefPtr<Util::cRefCount>& value) {
  texture_ = dynamic_cast<cTexture*>(value.get());
  return true;
}

cStream& cParameterValueTexture::serialize(cStream& stream) {
  cParameterValueBase::serialize(stream);
  return Util::serializeRef(stream, texture_);
}

void cParameterValueTexture::apply(Renderer::cRenderer* renderer, Renderer::cEffect* effect) {
  if (!texture_ || !effect || effectIndex_ < 0) return;
  texture_->validate(renderer);
  const cRefPtr<Renderer::cTextureBuffer> buffer = texture_->buffer();
  effect->parameterSet(effectIndex_, buffer);
}

void cParameterValueTexture::update(Base::tTime) {
  if (texture_) texture_->update();
}

std::string cParameterValueTexture::describe() const {
  if (!texture_) return describePrefix() + " Texture: null";
  return describePrefix() + Util::formatString(" Texture: \"%s\" (%dx%d)", texture_->name(), int(texture_->width()),
                                               int(texture_->height()));
}

// ---- creation by type id ----

cRefPtr<cParameterValueBase> parameterValueCreate(int typeId, cMaterial* owner, const char* name) {
  switch (typeId) {
#define TW_PARAMETER_VALUE_CASE(type) \
  case Util::kValue##type: return cRefPtr<cParameterValueBase>(new cParameterValue<Util::kValue##type>(owner, name));
    TW_PARAMETER_VALUES(TW_PARAMETER_VALUE_CASE)
#undef TW_PARAMETER_VALUE_CASE
    case Util::kValueRef: return cRefPtr<cParameterValueBase>(new cParameterValueTexture(owner, name));
    default: return nullptr;
  }
}

}  // namespace Tarnwick::Scene
