// Small helpers of the shade-tree tests: leaves of any type, and a trip of
// one object through a save and a load stream.
#pragma once

#include <memory>
#include <string>

#include "scene/shader/shader.h"
#include "scene/shader/shader_leaves.h"
#include "tests/support/vector_file.h"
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

}  // namespace Tarnwick::Test
