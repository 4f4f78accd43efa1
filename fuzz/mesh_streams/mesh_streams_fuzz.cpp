// CreateMesh from stream descriptions read from the input, then every vertex
// accessor on every stream at the first and last vertex and one past it.
// A description that is refused must make no mesh; a mesh that is made has
// one stream for each description, its arrays of the vertex count, and
// answers each accessor with a result code.
//
// Input: the stream count (0 to 7), then per stream its type (a signed
// byte), its dynamic flag, its binding count (0 to 3) and each binding as a
// length byte and that many bytes; then the vertex and face counts (a byte
// each).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "platform/com/bstr.h"
#include "scene/core/scene.h"
#include "scene/geometry/mesh.h"
#include "viewer/automation.h"

using namespace Tarnwick;
using namespace Tarnwick::Platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz::tByteReader in{data, size};
  Util::cRefPtr<Scene::cScene> scene(new Scene::cScene("Fuzz"));
  cComPtr<Viewer::IqoScene> automation;
  if (failed(Viewer::sceneProxyGet(scene.get(), automation.out()))) return 0;

  const uint8_t count = in.byte() % 8;
  std::vector<Viewer::TqoStream> streams(count);
  std::vector<std::vector<BSTR>> bindings(count);
  for (uint8_t i = 0; i < count; ++i) {
    streams[i].type = Viewer::EqoStream(int8_t(in.byte()));
    streams[i].dynamic = in.byte();
    const uint8_t names = in.byte() % 4;
    for (uint8_t n = 0; n < names; ++n) {
      const uint8_t length = in.byte();
      std::string name;
      for (uint8_t k = 0; k < length && in.more(); ++k) name += char(in.byte());
      bindings[i].push_back(bstrFromUtf8(name));
    }
    streams[i].bindings = bindings[i].data();
    streams[i].numBindings = uint32_t(bindings[i].size());
  }
  const uint32_t vertices = in.byte(), faces = in.byte();

  const size_t meshesBefore = scene->meshes().size();
  cBstr name("Mesh");
  cComPtr<Viewer::IqoMesh> mesh;
  const HRESULT hr = automation->CreateMesh(name.get(), streams.data(), count, vertices, faces, mesh.out());
  if (failed(hr)) {
    if (mesh || scene->meshes().size() != meshesBefore) __builtin_trap();
  } else {
    auto* engine = dynamic_cast<Scene::cMesh*>(Viewer::cProxyRegistry::instance().engineFind(mesh.get()));
    if (!engine || engine->streamCount() != count || engine->vertexCount() != vertices) __builtin_trap();
    for (uint32_t s = 0; s <= count; ++s) {
      for (const uint32_t v : {0u, vertices ? vertices - 1 : 0u, vertices}) {
        Viewer::TqoVector4f f4{};
        Viewer::TqoVector3s s3{};
        Viewer::TqoIndices indices{};
        float scalar = 0;
        uint32_t colour = 0;
        mesh->SetVertexVector4f(v, s, f4);
        mesh->GetVertexVector4f(v, s, &f4);
        mesh->SetVertexVector3s(v, s, s3);
        mesh->GetVertexVector3s(v, s, &s3);
        mesh->SetVertexIndices(v, s, indices);
        mesh->GetVertexIndices(v, s, &indices);
        mesh->SetVertexScalar(v, s, 1.0f);
        mesh->GetVertexScalar(v, s, &scalar);
        mesh->SetVertexColour(v, s, 0xFF00FF00u);
        mesh->GetVertexColour(v, s, &colour);
      }
      if (s < count && !engine->streams()[s].dynamic &&
          engine->streamArrays()[s].size() != size_t(vertices) * engine->elementSize(s))
        __builtin_trap();
    }
    Viewer::TqoBounds3f bounds;
    mesh->get_Bounds(&bounds);
  }
  for (std::vector<BSTR>& list : bindings)
    for (BSTR b : list) SysFreeString(b);
  return 0;
}
