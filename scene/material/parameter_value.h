// Effect parameter values: the named, typed values a material owns and binds
// to the parameters of its renderer effect whose semantic carries the same
// name (ignoring case).
//
// They are values of the engine's value family, so attributes, consoles and
// shade-tree parameters read and write them like any other value, and
// serializable objects, so materials save and load them. Each class answers
// get and set of its own type only.
#pragma once

#include <string>

#include "util/base/types.h"
#include "util/value/value.h"

namespace Tarnwick::Renderer {
class cRenderer;
class cEffect;
}  // namespace Tarnwick::Renderer

namespace Tarnwick::Scene {

using Util::cRefPtr;

class cMaterial;
class cTexture;

class cParameterValueBase : public Util::cValue {
 public:
  static Util::cSerializableDescription description_;
  Util::cSerializableDescription* serializableDescription() const override { return &description_; }

  cParameterValueBase() = default;
  cParameterValueBase(cMaterial* owner, const char* name) : owner_(owner), name_(name ? name : "") {}

  // The serializable part, the owner (a plain pointer) and the name; the
  // effect index is not streamed. A loaded value keeps the owner its file
  // names only when that material holds it (see ownerNamed).
  Util::cStream& serialize(Util::cStream& stream) override;

  // The owning material; no reference is added.
  Util::cComponent* object() const override;
  const char* name() const override { return name_.c_str(); }
  bool isNamed() const override { return true; }

  // Hands the value to the effect parameter it is bound to.
  virtual void apply(Renderer::cRenderer* renderer, Renderer::cEffect* effect);
  virtual void update(Base::tTime time);

  cMaterial* owner() const { return owner_; }
  // The material's destructor clears it in values that outlive it.
  void ownerSet(cMaterial* owner) { owner_ = owner; }
  // The owner a loaded value's file named while that material did not yet
  // hold the value; the material takes it when it lists the value. Only
  // compared, never followed.
  const cMaterial* ownerNamed() const { return ownerNamed_; }
  void ownerNamedClear() { ownerNamed_ = nullptr; }
  const std::string& nameString() const { return name_; }
  // The effect parameter index the value feeds; -1 while unbound.
  int effectIndex() const { return effectIndex_; }
  void effectIndexSet(int index) { effectIndex_ = index; }

 protected:
  // "%2d %s" of the effect index and the name.
  std::string describePrefix() const;

  cMaterial* owner_ = nullptr;
  std::string name_;
  int32_t effectIndex_ = -1;
  const cMaterial* ownerNamed_ = nullptr;
};

// X(registered name = value type name), one row per plain value class.
#define TW_PARAMETER_VALUES(X) \
  X(Bool)                      \
  X(UInt)                      \
  X(Float)                     \
  X(Vector3f)                  \
  X(Vector4f)                  \
  X(Matrix32f)                 \
  X(Matrix4f)                  \
  X(Colour)                    \
  X(String)

// One value of type id Id; a new one holds the value type's initial payload
// (the 0xCDCDCDCD fill for Vector4f, zeros or empty for the rest).
template <int Id>
class cParameterValue final : public cParameterValueBase {
 public:
  using T = Util::tValuePayload<Id>;

  static Util::cSerializableDescription description_;
  Util::cSerializableDescription* serializableDescription() const override { return &description_; }

  cParameterValue() = default;
  cParameterValue(cMaterial* owner, const char* name) : cParameterValueBase(owner, name) {}

  int typeId() const override { return Id; }

  using cValue::get;
  using cValue::set;
  bool get(T& value) const override {
    value = value_;
    return true;
  }
  bool set(Util::tValueArg<T> value) override {
    value_ = value;
    return true;
  }

  Util::cStream& serialize(Util::cStream& stream) override;
  void apply(Renderer::cRenderer* renderer, Renderer::cEffect* effect) override;
  // The prefix, " <Type>: " and the value's text form.
  std::string describe() const override;

  const T& value() const { return value_; }

  static cRefPtr<Util::cSerializable> serializableCreate() {
    return cRefPtr<Util::cSerializable>(new cParameterValue);
  }

 private:
  T value_ = Util::valueInitial<Id>();
};

#define TW_PARAMETER_VALUE_ALIAS(name)                                                   \
  using cParameterValue##name = cParameterValue<Util::kValue##name>;                     \
  template <>                                                                            \
  Util::cSerializableDescription cParameterValue<Util::kValue##name>::description_;      \
  extern template class cParameterValue<Util::kValue##name>;
TW_PARAMETER_VALUES(TW_PARAMETER_VALUE_ALIAS)
#undef TW_PARAMETER_VALUE_ALIAS

// A texture: reads as a Ref value; set keeps only a texture (anything else
// leaves it null).
class cParameterValueTexture final : public cParameterValueBase {
 public:
  static Util::cSerializableDescription description_;
  Util::cSerializableDescription* serializableDescription() const override { return &description_; }

  cParameterValueTexture();
  cParameterValueTexture(cMaterial* owner, const char* name);
  ~cParameterValueTexture() override;

  int typeId() const override { return Util::kValueRef; }

  using cValue::get;
  using cValue::set;
  bool get(cRefPtr<Util::cRefCount>& value) const override;
  bool set(const cRefPtr<Util::cRefCount>& value) override;

  Util::cStream& serialize(Util::cStream& stream) override;
  // Validates the texture (so that its buffer exists), then hands the
  // buffer over; nothing without a texture.
  void apply(Renderer::cRenderer* renderer, Renderer::cEffect* effect) override;
  // The texture's own update.
  void update(Base::tTime time) override;
  // The prefix and ` Texture: "name" (WxH)`; "null" in place of the
  // quoted name without a texture.
  std::string describe() const override;

  const cRefPtr<cTexture>& texture() const { return texture_; }

  static cRefPtr<Util::cSerializable> serializableCreate() {
    return cRefPtr<Util::cSerializable>(new cParameterValueTexture);
  }

 private:
  cRefPtr<cTexture> texture_;
};

// A new value of the type id with its initial payload: one of the nine
// plain types or Ref (a texture value); null for any other type.
cRefPtr<cParameterValueBase> parameterValueCreate(int typeId, cMaterial* owner, const char* name);

}  // namespace Tarnwick::Scene
