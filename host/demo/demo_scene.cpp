// demo_scene: writes the demo scene that scripts/run opens, with the
// engine's own calls: the default scene with a textured ground, three lit,
// textured blocks a walker cannot pass through and a click on which labels,
// a light, a start point where the viewer stands at eye height, and a
// timeline that turns the block on the right; the default scene's panel
// comes with it. With --quad it writes the tests' scene instead: one red quad
// filling the middle of the view, nothing else drawn around it; with
// --quad-capture that scene whose world timeline runs "snapcapture" at
// 300 ms and "snaprestore" at 3000 ms, so that playing it makes a movie of
// the quad (the timeline runs on the clock: a frame would have to take
// longer than the 2.7 s between the two, or the first frames 3 s, for no
// snapshot to fall between them, even on a loaded machine); with --default the default scene as the viewer makes it, nothing
// added.
//
//   demo_scene [--quad | --quad-capture | --default] OUTPUT.vexa
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "host/demo/support_mount.h"
#include "platform/system/module.h"
#include "scene/application/application.h"
#include "scene/application/application_commands.h"
#include "scene/animation/animation.h"
#include "scene/animation/evaluator.h"
#include "scene/animation/timeline.h"
#include "scene/core/node_dummy.h"
#include "scene/core/node_retained.h"
#include "scene/geometry/mesh.h"
#include "scene/geometry/node_collision.h"
#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"
#include "scene/material/parameter_value.h"
#include "scene/material/texture.h"
#include "scene/navigation/controller.h"
#include "scene/node/node_light.h"
#include "scene/node/node_snapshot.h"
#include "util/image/image_memory.h"
#include "util/image/pixel_format.h"
#include "util/object/connection.h"

namespace {

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Base::cColour;
using Base::cMatrix4;
using Base::cQuaternion;
using Base::cVector2;
using Base::cVector3;
using Util::cRefPtr;

// Colours as people write them, red first.
constexpr cColour rgb(uint8_t red, uint8_t green, uint8_t blue) { return cColour(blue, green, red, 255); }

// A 64 x 64 picture whose pixels `paint` gives (x, y -> colour).
cRefPtr<cTextureBitmap> texture(const char* name, const std::function<cColour(int, int)>& paint) {
  constexpr int kSize = 64;
  cRefPtr<Util::cImage> image;
  Util::cImageMemory::create(image, Util::ePixelFormatB8G8R8A8,
                             Base::cBounds2<int>(Base::cVector2<int>(0, 0), Base::cVector2<int>(kSize, kSize)));
  Util::cImageRaster& raster = image->raster(0, 0);
  uint8_t* pixels = raster.data();
  const size_t pitch = size_t(raster.pitch());
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const cColour c = paint(x, y);
      uint8_t* p = pixels + size_t(y) * pitch + size_t(x) * 4;
      p[0] = c.blue;
      p[1] = c.green;
      p[2] = c.red;
      p[3] = c.alpha;
    }
  cRefPtr<cTextureBitmap> made(new cTextureBitmap(name));
  made->formatSet(cTexture::eKind2D, Util::ePixelFormatB8G8R8A8, kSize, kSize, 0);
  made->wrapSet(0, Renderer::kWrapRepeat);
  made->wrapSet(1, Renderer::kWrapRepeat);
  made->bitmapSet(image);
  return made;
}

// A "Standard" material showing the texture.
cRefPtr<cMaterial> material(const char* name, const cRefPtr<cTextureBitmap>& picture) {
  cRefPtr<cMaterial> made(new cMaterial(name, "Standard"));
  // Bound to the effect's sampler of that semantic when the effect is made.
  if (const cRefPtr<Util::cValue> map = made->attributeCreate("DiffuseMap", Util::kValueRef))
    map->set(cRefPtr<Util::cRefCount>(picture.get()));
  return made;
}

// A mesh of quads, each given by four corners (counter-clockwise seen from
// outside), its normal and texture repeats; the vertex colour shades each
// face as a light from above and the front would.
class cMeshBuilder {
 public:
  void quad(const cVector3<float> (&corners)[4], const cVector3<float>& normal, float repeat) {
    const cVector3<float> light = cVector3<float>(0.3f, 0.9f, 0.4f);
    const float lit = 0.45f + 0.55f * std::max(0.0f, normal.x * light.x + normal.y * light.y + normal.z * light.z);
    const uint8_t shade = uint8_t(std::min(255.0f, 255.0f * lit));
    const cVector2<float> uv[] = {{0, repeat}, {repeat, repeat}, {repeat, 0}, {0, 0}};
    const uint32_t first = uint32_t(positions_.size());
    for (int i = 0; i < 4; ++i) {
      positions_.push_back(corners[i]);
      normals_.push_back(normal);
      colours_.push_back(cColour(shade, shade, shade, 255));
      uvs_.push_back(uv[i]);
    }
    faces_.push_back(tFace{{first, first + 1, first + 2}, 0});
    faces_.push_back(tFace{{first, first + 2, first + 3}, 0});
  }
  // An axis-aligned block from `low` to `high`.
  void block(const cVector3<float>& low, const cVector3<float>& high) {
    const float x0 = low.x, y0 = low.y, z0 = low.z, x1 = high.x, y1 = high.y, z1 = high.z;
    quad({{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, {0, 0, 1}, 1);
    quad({{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}}, {0, 0, -1}, 1);
    quad({{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}}, {1, 0, 0}, 1);
    quad({{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}, {-1, 0, 0}, 1);
    quad({{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}}, {0, 1, 0}, 1);
    quad({{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}, {0, -1, 0}, 1);
  }
  cRefPtr<cMesh> make(const char* name) const {
    using Renderer::tVertexStream;
    cRefPtr<cMesh> mesh(new cMesh(name,
                                  {tVertexStream{Util::kValueVector3f, false, Renderer::kVertexPosition},
                                   tVertexStream{Util::kValueVector3f, false, Renderer::kVertexNormal},
                                   tVertexStream{Util::kValueColour, false, Renderer::kVertexColour},
                                   tVertexStream{Util::kValueVector2f, false, Renderer::kVertexTexture}},
                                  uint32_t(positions_.size()), uint32_t(faces_.size())));
    for (uint32_t i = 0; i < positions_.size(); ++i) {
      *mesh->vertex<cVector3<float>>(0, i) = positions_[i];
      *mesh->vertex<cVector3<float>>(1, i) = normals_[i];
      *mesh->vertex<cColour>(2, i) = colours_[i];
      *mesh->vertex<cVector2<float>>(3, i) = uvs_[i];
    }
    mesh->faces() = faces_;
    mesh->optimize(0);
    return mesh;
  }

 private:
  std::vector<cVector3<float>> positions_, normals_;
  std::vector<cColour> colours_;
  std::vector<cVector2<float>> uvs_;
  std::vector<tFace> faces_;
};

cRefPtr<cNodeGeometry> geometry(const char* name, const cRefPtr<cNode>& parent, const cRefPtr<cMesh>& mesh,
                                const cRefPtr<cMaterial>& paint, const cMatrix4<float>& place) {
  cRefPtr<cNodeGeometry> node(new cNodeGeometry(name));
  node->partsSet({tGeometryPart{mesh, paint}});
  node->transformSet(place);
  node->parentSet(parent);
  return node;
}

int save(cApplication& app, const char* output) {
  const bool saved = app.sceneSave(output, nullptr);
  if (!saved) std::fprintf(stderr, "demo_scene: cannot write %s\n", output);
  app.sceneDestroy();
  return saved ? 0 : 1;
}

// A turn of `angle` radians about the y axis.
cQuaternion<float> turn(float angle) { return {0, std::sin(angle / 2), 0, std::cos(angle / 2)}; }

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  const bool capture = mode == "--quad-capture";
  const bool quadOnly = mode == "--quad" || capture;
  if (argc != 2 && !quadOnly && mode != "--default") {
    std::fprintf(stderr, "usage: demo_scene [--quad | --quad-capture | --default] OUTPUT.vexa\n");
    return 2;
  }
  const char* output = argv[argc - 1];
  const Host::cSupportMount support("demo_scene");
  if (!support.ok()) return 1;
  cApplication& app = cApplication::instance();
  app.defaultSceneCreate(1.0f);
  const cRefPtr<cNode> root = app.contentRoot();
  if (!root) {
    std::fprintf(stderr, "demo_scene: the default scene has no content root\n");
    return 1;
  }

  if (mode == "--default") return save(app, output);

  // The camera stands at eye height above the origin looking down -z; the
  // quad stands 5 units before it, a little smaller than the view.
  if (quadOnly) {
    for (const char* name : {"Home-Grid", "Background", "Label", "Panel"}) app.sceneRemove(name);
    const cRefPtr<cMaterial> red = material("Red", texture("Red-Texture", [](int, int) {
      return rgb(255, 0, 0);
    }));
    cMeshBuilder quad;
    quad.quad({{-2, -0.5f, -5}, {2, -0.5f, -5}, {2, 3.5f, -5}, {-2, 3.5f, -5}}, {0, 0, 1}, 1);
    geometry("Quad", root, quad.make("Quad-Mesh"), red, cMatrix4<float>());
    // Nothing to stand on: the viewer stays where it is, however long the
    // frames take.
    if (cController* controller = app.controller().get()) {
      controller->startModeSet(Util::eNavigationMode::None);
      controller->modeSet(Util::eNavigationMode::None);
    }
    // Stored by their names; the viewer runs its own commands of those
    // names.
    if (capture) {
      cTimeline& world = *app.scene()->timeline();
      cRefPtr<Util::cAction> start(commandSnapCapture()), movie(commandSnapRestore());
      world.timeEvent(0, 300)->add(start, nullptr);
      world.timeEvent(0, 3000)->add(movie, nullptr);
    }
    return save(app, output);
  }

  auto checker = [](cColour a, cColour b, int cell) {
    return [=](int x, int y) { return ((x / cell + y / cell) % 2) ? a : b; };
  };
  const cRefPtr<cMaterial> grass = material(
      "Ground", texture("Ground-Texture", checker(rgb(70, 130, 60), rgb(95, 160, 80), 8)));
  const cRefPtr<cMaterial> brick = material("Brick", texture("Brick-Texture", [](int x, int y) {
    const bool mortar = y % 16 < 2 || (x + (y / 16 % 2) * 16) % 32 < 2;
    return mortar ? rgb(200, 200, 190) : rgb(170, 60, 40);
  }));
  const cRefPtr<cMaterial> tiles = material(
      "Tiles", texture("Tiles-Texture", checker(rgb(40, 80, 190), rgb(230, 230, 240), 16)));
  const cRefPtr<cMaterial> stripes = material("Stripes", texture("Stripes-Texture", [](int x, int) {
    return (x / 8) % 2 ? rgb(240, 190, 40) : rgb(60, 50, 40);
  }));

  cMeshBuilder ground;
  ground.quad({{-20, 0, 20}, {20, 0, 20}, {20, 0, -20}, {-20, 0, -20}}, {0, 1, 0}, 10);
  const cRefPtr<cNodeGeometry> groundNode =
      geometry("Ground", root, ground.make("Ground-Mesh"), grass, cMatrix4<float>());
  // Walkers stand on the ground.
  cRefPtr<cNodeCollision> floor(new cNodeCollision("Ground-Collision"));
  floor->nodeSet(groundNode);
  floor->enabledSet(true);
  floor->parentSet(root);

  // Blocks taller than the eye, straight ahead and to either side. Walking
  // into one stops at its face, and a click on one puts the label on it.
  cMeshBuilder box;
  box.block({-1, 0, -1}, {1, 3, 1});
  const cRefPtr<cMesh> boxMesh = box.make("Block-Mesh");
  // Stored by its name; the viewer runs its own command of that name.
  const cRefPtr<Util::cActionBuiltin> highlight(commandHighlight());
  auto solid = [&](const char* name, const cRefPtr<cMaterial>& paint, const cMatrix4<float>& place) {
    const cRefPtr<cNodeGeometry> block = geometry(name, root, boxMesh, paint, place);
    cRefPtr<cNodeCollision> wall(new cNodeCollision((std::string(name) + "-Collision").c_str()));
    wall->nodeSet(block);
    wall->enabledSet(true);
    wall->parentSet(root);
    cRefPtr<cNodePick> pick(new cNodePick((std::string(name) + "-Pick").c_str()));
    pick->nodeSet(block);
    pick->parentSet(root);
    // "highlight <code> <node> ...", the block named first.
    cRefPtr<Util::cAction> label(new Util::cActionWithArguments(
        cRefPtr<Util::cAction>(highlight.get()),
        {Util::cValueOf<Util::kValueString>::create(std::string(name)),
         Util::cValueOf<Util::kValueRef>::create(cRefPtr<Util::cSerializable>(block.get()))}));
    pick->eventPickOn()->add(label, nullptr);
    return block;
  };
  solid("Brick-Block", brick, cMatrix4<float>::translation(0, 0, -2));
  solid("Striped-Block", stripes, cMatrix4<float>::translation(-4, 0, -4));
  const cRefPtr<cNodeGeometry> spinner = solid("Tile-Block", tiles, cMatrix4<float>::translation(4, 0, -4));

  cRefPtr<cNodeLight> sun(new cNodeLight("Sun"));
  sun->transformSet(cMatrix4<float>::translation(5, 10, 5));
  sun->parentSet(root);

  // The block on the right turns once every eight seconds.
  cRefPtr<cAnimationQuaternion> spin(new cAnimationQuaternion);
  for (int i = 0; i <= 4; ++i) spin->keySet(i * 2000, turn(float(M_PI) * 0.5f * float(i)));
  cRefPtr<cAnimationVector3> stay(new cAnimationVector3);
  stay->keySet(0, {4, 0, -4});
  cRefPtr<cTimeline> timeline(new cTimeline("Spin"));
  timeline->inSet(Base::tTime(0u));
  timeline->outSet(Base::tTime(8000u));
  timeline->loopSet(true);
  timeline->speedSet(Base::tTimeDelta(1000));
  // Plays by itself whenever the scene starts or plays, as after a load.
  timeline->freeRunningSet(true);
  cRefPtr<cEvaluatorPRS> motion(new cEvaluatorPRS("Spin-Motion", stay, spin));
  new Util::cConnectionCopy(motion->attributeValue("animationTime"), timeline->attributeValue("output"));
  new Util::cConnectionCopy(spinner->attributeValue("transform"), motion->attributeValue("output"));
  spinner->animationSet(timeline);

  // Where a visitor starts: on the ground back from the blocks (the eye is
  // at the controller's eye height above it), looking a little down.
  const cMatrix4<float> view =
      cMatrix4<float>::rotation(cQuaternion<float>(std::sin(-0.05f), 0, 0, std::cos(-0.05f))) *
      cMatrix4<float>::translation(0, 0, 8);
  cRefPtr<cNodeStartPoint> start(new cNodeStartPoint("Start"));
  start->transformSet(view);
  start->parentSet(root);
  if (const cRefPtr<cNode> body = app.body()) body->transformSet(view);
  if (cController* controller = app.controller().get()) {
    controller->startPointSet(start);
    controller->startPointEnabledSet(true);
  }
  if (cNodeRetained* retained = app.retainedLists()) retained->startPointNames().push_back("Start");
  app.properties()["Name"] = "Demo";

  return save(app, output);
}
