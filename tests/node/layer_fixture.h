// Shared pieces of the layer and editable tests: application services that
// keep the selection and merge scenes through a hook, geometry with
// materials, and a stream round trip.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/core/application_services.h"
#include "scene/core/node_merged_scene.h"
#include "scene/geometry/node_geometry.h"
#include "scene/node/layer.h"
#include "scene/node/node_editable.h"
#include "tests/scene/scene_fixture.h"
#include "tests/store/store_test_support.h"
#include "tests/support/shell.h"
#include "tests/support/vector_file.h"
#include "util/stream/stream.h"

namespace Tarnwick::Test {

using Scene::cLayer;
using Scene::cMaterial;
using Scene::cNodeEditable;
using Scene::cNodeGeometry;
using Util::Test::cTempDir;

// What a shell command printed on standard output; empty when it failed.
inline std::string captureOutput(const std::string& command) {
  std::string out;
  return shellRun(command, &out) == 0 ? out : std::string();
}

// One merge asked of the application: the source name, the transform (the
// identity for none), whether an opened file came with it, and where the
// merged-scene node is handed back.
struct tMergeCall {
  std::string source;
  Base::cMatrix4<float> transform;
  bool opened;
  cRefPtr<Scene::cNodeMergedScene>* node;
};

class cLayerServices : public Scene::cApplicationServices {
 public:
  cLayerServices() { previous_ = install(this); }
  ~cLayerServices() override { install(previous_); }

  bool sceneMerge(const cRefPtr<Util::cFile>& file, const Base::cMatrix4<float>* transform, const char* source,
                  cRefPtr<Scene::cNodeMergedScene>* node) override {
    merges.push_back({source ? source : "", transform ? *transform : Base::cMatrix4<float>(), bool(file), node});
    return merge ? merge(merges.back()) : false;
  }
  cRefPtr<cNode> selected() override { return selected_; }
  cRefPtr<cNode> lastSelected() override { return lastSelected_; }
  void selectedSet(const cRefPtr<cNode>& node) override { selected_ = node; }
  void lastSelectedSet(const cRefPtr<cNode>& node) override { lastSelected_ = node; }

  std::function<bool(const tMergeCall&)> merge;
  std::vector<tMergeCall> merges;
  cRefPtr<cNode> selected_;
  cRefPtr<cNode> lastSelected_;

 private:
  cApplicationServices* previous_;
};

// A geometry node under `parent` whose parts have the given materials (null
// for a part without one), each over a mesh of the given bounds.
inline cNodeGeometry* geometryMake(const cRefPtr<cNode>& parent, const char* name,
                                   const std::vector<cRefPtr<cMaterial>>& materials,
                                   const Base::cBounds3<float>& bounds = {}) {
  cRefPtr<cNodeGeometry> node(new cNodeGeometry(name));
  std::vector<Scene::tGeometryPart> parts;
  for (const cRefPtr<cMaterial>& material : materials) {
    // Two corners give the mesh its box; an empty box, no vertices.
    const bool corners = !bounds.isEmpty();
    cRefPtr<Scene::cMesh> mesh(
        new Scene::cMesh("Mesh", {{Util::kValueVector3f, false, Renderer::kVertexPosition}}, corners ? 2 : 0));
    if (corners) {
      *mesh->vertex<Base::cVector3<float>>(0, 0) = bounds.min;
      *mesh->vertex<Base::cVector3<float>>(0, 1) = bounds.max;
    }
    parts.push_back({mesh, material});
  }
  node->partsSet(parts);
  node->parentSet(parent);
  return node.get();
}

// An object saved and read back through the object stream; the load stream
// stays open, so that what it read stays alive.
struct tStreamTrip {
  explicit tStreamTrip(Util::cSerializable* original) {
    {
      std::unique_ptr<Util::cStream> save(Util::cStream::create(Util::cStream::eSave, &file));
      Util::serializeObjectWrite(*save, cRefPtr<Util::cSerializable>(original));
    }
    file.position_ = 0;
    load.reset(Util::cStream::create(Util::cStream::eLoad, &file));
    Util::serializeObjectRead(*load, object);
  }
  cTestFileVector file;
  std::unique_ptr<Util::cStream> load;
  cRefPtr<Util::cSerializable> object;
};

}  // namespace Tarnwick::Test
