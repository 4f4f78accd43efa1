// The leaves of shade trees: constants, parameters and vertex streams.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

#include "scene/shader/shader.h"
#include "util/stream/stream.h"
#include "util/value/value.h"
#include "util/value/value_text.h"

namespace Tarnwick::Scene {

// The value types a constant can hold: every one but Void and Ref.
#define TW_SHADER_CONSTANTS(X) TW_VALUE_TYPES_AGGREGATE(X) TW_VALUE_TYPES_STRING(X) TW_VALUE_TYPES_PRIMITIVE(X)

// A literal value of one value type (ids 1 to 55; no Void or Ref constant).
// It never changes after construction.
template <class T>
class cShaderConstant final : public cShader {
  TW_COMPONENT(cShaderConstant)
 public:
  static constexpr int kTypeId = Util::valueTypeIdOf<T>;
  static_assert(kTypeId > Util::kValueVoid && kTypeId < Util::kValueRef, "no constant of this type");

  // Made by name (then loaded): every number zero; bounds and intervals
  // empty, texts empty.
  cShaderConstant() : value_(initial()) {}
  explicit cShaderConstant(const T& value) : value_(value) {}

  const T& value() const { return value_; }

  Util::cStream& serialize(Util::cStream& stream) override {
    cShader::serialize(stream);
    stream.serialize(value_);
    return stream;
  }
  cRefPtr<cShader> clone() const override { return cRefPtr<cShader>(new cShaderConstant(value_)); }
  // A constant of the same type with an equal value: exact, IEEE for floats
  // (0 equals -0, a NaN equals nothing).
  bool isEqual(const cRefPtr<cShader>& other) const override {
    const auto* constant = other.dynamicCast<const cShaderConstant>();
    return constant && Util::payloadEquals<kTypeId>(value_, constant->value_);
  }
  bool isConstant() const override { return true; }
  bool isConstantFloat(float value) const override {
    if constexpr (kTypeId == Util::kValueFloat) return value_ == value;
    return false;
  }
  int frequency() const override { return kShadeFrequencyConstant; }
  // "<prefix><type name>(<text form>)".
  std::string describe() const override {
    return describePrefix("Constant") + Util::cValue::typeName(kTypeId) + "(" + Util::toString(value_) + ")";
  }
  int type() const override { return kTypeId; }
  // Over the elements, with -0 taken as 0 so that equal values agree.
  size_t hash() const override {
    using E = typename Util::tValueTraits<kTypeId>::element;
    size_t h = size_t(kTypeId);
    if constexpr (Util::tValueTraits<kTypeId>::rows == 0) {
      if constexpr (std::is_floating_point_v<T>) h = hashCombine(h, std::hash<T>()(value_ == T(0) ? T(0) : value_));
      else if constexpr (Base::isStrong<T>) h = hashCombine(h, std::hash<typename T::raw_type>()(value_.raw()));
      else h = hashCombine(h, std::hash<T>()(value_));
    } else {
      constexpr int n = Util::tValueTraits<kTypeId>::rows * Util::tValueTraits<kTypeId>::columns;
      E elements[n];
      std::memcpy(elements, static_cast<const void*>(&value_), sizeof elements);
      for (E e : elements) h = hashCombine(h, std::hash<E>()(e == E(0) ? E(0) : e));
    }
    return h;
  }

 private:
  static T initial() {
    T value{};
    using Traits = Util::tValueTraits<kTypeId>;
    if constexpr (Traits::rows > 0 && Traits::init != Util::eValueInit::Empty) {
      typename Traits::element zeros[Traits::rows * Traits::columns] = {};
      std::memcpy(static_cast<void*>(&value), zeros, sizeof zeros);
    }
    return value;
  }

  T value_;
};

#define TW_SHADER_CONSTANT_DECLARE(id, name, T, ...)                                         \
  using cShaderConstant##name = cShaderConstant<T>;                                          \
  template <>                                                                                \
  ::Tarnwick::Util::cComponentDescription cShaderConstant<T>::description_;                  \
  extern template class cShaderConstant<T>;
TW_SHADER_CONSTANTS(TW_SHADER_CONSTANT_DECLARE)
#undef TW_SHADER_CONSTANT_DECLARE

// A named effect parameter: a uniform of the generated effect, declared
// with its name as the semantic by which the material binds its value.
class cShaderParam final : public cShader {
  TW_COMPONENT(cShaderParam)
 public:
  cShaderParam() = default;
  // The component name is the parameter's name too.
  explicit cShaderParam(const std::string& name);
  cShaderParam(const std::string& name, const cRefPtr<Util::cValue>& value);

  const std::string& paramName() const { return name_; }
  // The bound value: an owner's live attribute value or one of the
  // param's own; null while unbound.
  const cRefPtr<Util::cValue>& value() const { return value_; }
  void valueSet(const cRefPtr<Util::cValue>& value) { value_ = value; }
  // The texture file of a sampler parameter, else empty.
  std::string file() const { return file_; }
  void fileSet(const std::string& file) { file_ = file; }
  // The sampler kind ("2D", "CUBE"), empty for other parameters.
  std::string samplerType() const { return samplerType_; }
  void samplerTypeSet(const std::string& samplerType) { samplerType_ = samplerType; }

  // Name, value (as an object reference), file, sampler type.
  Util::cStream& serialize(Util::cStream& stream) override;
  // The same name, value (shared), file and sampler type.
  cRefPtr<cShader> clone() const override;
  // Params are the same parameter when their names are equal (by case).
  bool isEqual(const cRefPtr<cShader>& other) const override;
  bool isParam() const override { return true; }
  int frequency() const override { return kShadeFrequencyUniform; }
  size_t hash() const override { return std::hash<std::string>()(name_); }
  // `<prefix>("name", <value's describe>)`; "null" while unbound.
  std::string describe() const override;
  // The bound value's type; Void while unbound.
  int type() const override;

 private:
  std::string name_;
  cRefPtr<Util::cValue> value_;
  std::string file_;
  std::string samplerType_;
};

// A per-vertex input: one vertex component (kind in bits 8 to 15, index in
// bits 0 to 7) of the mesh being drawn.
class cShaderStream final : public cShader {
  TW_COMPONENT(cShaderStream)
 public:
  cShaderStream() = default;
  explicit cShaderStream(int code) : code_(code) {}

  int code() const { return code_; }

  Util::cStream& serialize(Util::cStream& stream) override;
  cRefPtr<cShader> clone() const override { return cRefPtr<cShader>(new cShaderStream(code_)); }
  bool isEqual(const cRefPtr<cShader>& other) const override;
  bool isStream() const override { return true; }
  int frequency() const override { return kShadeFrequencyVertex; }
  size_t hash() const override { return std::hash<int32_t>()(code_); }
  // "<prefix>(<component name>) : <type name>".
  std::string describe() const override;
  // By kind: Position and Colour Vector4f, Texture Vector2f, Normal,
  // BiNormal and Tangent Vector3f, any other Void.
  int type() const override;

 private:
  int32_t code_ = 0;
};

// Keeps the constant registrations ("ConstantBool" to "ConstantRef") in the
// program; changes nothing. Answers their number.
int linkShaderConstants();

}  // namespace Tarnwick::Scene
