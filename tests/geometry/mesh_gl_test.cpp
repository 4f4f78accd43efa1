// Meshes that a host edits while they are on screen, drawn through the GL
// plug-in on Mesa: the pixels read back say whether the mesh is drawn and
// with which data.
#include <gtest/gtest.h>

#include "tests/support/scene_gl_look.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;

class MeshOnScreen : public SceneGlLook {
 protected:
  void SetUp() override {
    SceneGlLook::SetUp();
    if (HasFatalFailure()) return;
    // White texture, so that the vertex colour is what shows.
    mesh = rectangle(-1, -1, 1, 1, rgb(255, 128, 0));
    node = show("Rectangle", mesh, standard("Paint", plainTexture("White", rgb(255, 255, 255))), 3.0f);
    frame();  // the first frame after a change of the scene is not settled yet
    empty = frame().rgb(0, 0);
    ASSERT_TRUE(near(centre(), {255, 128, 0})) << "the rectangle is drawn at first";
  }
  std::vector<int> centre() { return frame().rgb(tPicture::kWidth / 2, tPicture::kHeight / 2); }
  // Every corner's colour, as a host edits a vertex stream.
  void paint(const Base::cColour& colour) {
    for (uint32_t i = 0; i < mesh->vertexCount(); ++i) *mesh->vertex<Base::cColour>(1, i) = colour;
  }

  cRefPtr<cMesh> mesh;
  cRefPtr<cNodeGeometry> node;
  std::vector<int> empty;  // where nothing is drawn
};

// Optimising a drawn mesh builds its buffers again at its next draw, from
// the data as it stands then: an edit shows, and so does the mesh.
TEST_F(MeshOnScreen, ADrawnMeshOptimisedAgainIsDrawnWithItsEdits) {
  for (int quality : {0, 1, 2}) {
    SCOPED_TRACE(quality);
    mesh->optimize(quality);
    EXPECT_TRUE(near(centre(), {255, 128, 0})) << "optimised unchanged";
    paint(rgb(0, 96, 255));
    EXPECT_TRUE(near(centre(), {255, 128, 0})) << "an edit shows only once the mesh is optimised";
    mesh->optimize(quality);
    EXPECT_TRUE(near(centre(), {0, 96, 255})) << "edited and optimised";
    paint(rgb(255, 128, 0));
    mesh->optimize(quality);
  }
  EXPECT_FALSE(near(empty, {255, 128, 0}));
}

// A mesh optimised while its node is away from the view is drawn when the
// node comes back.
TEST_F(MeshOnScreen, AMeshOptimisedWhileOffScreenIsDrawnWhenBack) {
  node->transformSet(Base::cMatrix4<float>::translation(0.0f, 0.0f, 50.0f));  // behind the camera
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(near(centre(), empty)) << "frame " << i << " off screen";
  paint(rgb(40, 200, 40));
  mesh->optimize(0);
  frame();
  node->transformSet(Base::cMatrix4<float>::translation(0.0f, 0.0f, -3.0f));
  frame();
  EXPECT_TRUE(near(centre(), {40, 200, 40}));
}

}  // namespace
}  // namespace Tarnwick::Test
