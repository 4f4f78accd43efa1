// Small helpers of the shade-tree tests: leaves of any type, and a trip of
// one object through a save and a load stream.
#pragma once

#include <memory>
#include <string>

#include "scene/shader/shader.h"
#include "scene/shader/shader_leaves.h"
#include "tests/support/vector_file.h"
#include "util/object/component.h"
#include "util/stream/stream.h"
#include "util/value/value.h"

namespace Tarnwick::Test {

using Scene::cShader;
using Util::cRefPtr;

// A leaf whose type is `id`: a constant of that type with its default value,
// or for Ref a texture parameter (bound to an empty Ref value); null for Void.
inline cRefPtr<cShader> leafOfType(int id) {
  cRefPtr<cShader> leaf;
  if (id == Util::kValueRef) return cRefPtr<cShader>(new Scene::cShaderParam("texture", Util::cValueOf<Util::kValueRef>::create()));
  Util::valueDispatch(id, [&]<int Id>() {
    if constexpr (Id != Util::kValueRef) leaf = new Scene::cShaderConstant<Util::tValuePayload<Id>>();
  });
  return leaf;
}

// The object saved into a byte stream and loaded back as a new object.
template <class T>
cRefPtr<T> saveAndLoad(const cRefPtr<T>& object, std::vector<uint8_t>* bytes = nullptr) {
  cTestFileVector file;
  {
    std::unique_ptr<Util::cStream> save{Util::cStream::create(Util::cStream::eSave, &file)};
    Util::serializeObjectWrite(*save, cRefPtr<Util::cSerializable>(object));
  }
  if (bytes) *bytes = file.bytes_;
  file.position_ = 0;
  std::unique_ptr<Util::cStream> load{Util::cStream::create(Util::cStream::eLoad, &file)};
  cRefPtr<Util::cSerializable> read;
  Util::serializeObjectRead(*load, read);
  return cRefPtr<T>(dynamic_cast<T*>(read.get()));
}

// An owner of parameter values as a material is one: named values found by
// exact name, created on request of any type but Void.
class cValueOwner : public Util::cComponent {
 public:
  cRefPtr<Util::cValue> attributeValue(const char* name, int element = 0) override {
    for (auto& [n, value] : values)
      if (n == name && element == 0) return value;
    return nullptr;
  }
  cRefPtr<Util::cValue> attributeCreate(const char* name, int typeId) override {
    if (cRefPtr<Util::cValue> existing = attributeValue(name)) return existing;
    cRefPtr<Util::cValue> value;
    Util::valueDispatch(typeId, [&]<int Id>() { value = Util::cValueOf<Id>::create(); });
    if (value) values.emplace_back(name, value);
    return value;
  }
  using Util::cComponent::attributeValue;

  std::vector<std::pair<std::string, cRefPtr<Util::cValue>>> values;
};

}  // namespace Tarnwick::Test
