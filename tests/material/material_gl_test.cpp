// What a "Standard" item without a texture of its own looks like, drawn
// through the GL plug-in on Mesa beside items that have one: the pixels
// read back are its vertex colour, whatever was drawn before it.
#include <gtest/gtest.h>

#include "tests/support/scene_gl_look.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;

using StandardLook = SceneGlLook;

// The untextured rectangle fills the right half of the view; a textured
// one, nearer and so drawn first, the left half. The right half shows the
// vertex colour alone, drawn after the textured item, after it is hidden
// and with nothing else in the scene.
TEST_F(StandardLook, AnItemWithoutATextureDrawsItsVertexColourWhateverWasDrawnBefore) {
  const std::vector<int> orange = {255, 128, 0};
  const cRefPtr<cNodeGeometry> bare = show("Bare", rectangle(0, -2, 4, 2, rgb(255, 128, 0)), standard("Bare"), 4.0f);
  const cRefPtr<cNodeGeometry> tiled =
      show("Tiled", rectangle(-3, -2, 0, 2, rgb(255, 255, 255)),
           standard("Tiled", plainTexture("Blue", rgb(30, 60, 220))), 3.0f);
  frame();  // the first frame after a change of the scene is not settled yet
  const int right = tPicture::kWidth * 3 / 4, left = tPicture::kWidth / 4, middle = tPicture::kHeight / 2;

  const struct {
    const char* what;
    bool tiledShown;
  } cases[] = {{"after a textured item", true}, {"with the textured item hidden", false},
               {"after the textured item again", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tiled->enabledSet(c.tiledShown);
    const tPicture picture = frame();
    EXPECT_TRUE(near(picture.rgb(right, middle), orange))
        << picture.rgb(right, middle)[0] << "," << picture.rgb(right, middle)[1] << ","
        << picture.rgb(right, middle)[2];
    EXPECT_EQ(near(picture.rgb(left, middle), {30, 60, 220}), c.tiledShown);
  }

  // Alone in the scene.
  tiled->parentSet(nullptr);
  frame();
  EXPECT_TRUE(near(frame().rgb(right, middle), orange));
}

}  // namespace
}  // namespace Tarnwick::Test
