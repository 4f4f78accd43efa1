// Movie textures on a face drawn through the GL plug-in on Mesa, their
// pixels read back: whatever the movie's size, its frame fills the
// power-of-two texture, so the whole movie shows on the whole face.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "scene/material/texture_movie.h"
#include "tests/movie/movie_fixtures.h"
#include "tests/support/debug_capture.h"
#include "tests/support/scene_gl_look.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;

using MovieLook = SceneGlLook;

// Whether two colours are within `step` of each other in each channel.
bool within(const std::vector<int>& a, const std::vector<int>& b, int step) {
  if (a.size() != 3 || b.size() != 3) return false;
  for (int c = 0; c < 3; ++c)
    if (std::abs(a[c] - b[c]) > step) return false;
  return true;
}

std::string text(const std::vector<int>& colour) {
  return colour.size() == 3 ? std::to_string(colour[0]) + "," + std::to_string(colour[1]) + "," +
                                  std::to_string(colour[2])
                            : "none";
}

// A face of 2 x 1.5 before the camera shows each movie: near its four
// corners and beside its middle, the movie's colours where the movie has
// them. The 320 x 240 and 1280 x 720 movies fill textures of 512 x 256 and
// 2048 x 1024; the H.264 movie's red comes back through 4:2:0 close to
// red.
TEST_F(MovieLook, EveryMovieShowsWholeOnItsFace) {
  if (movieFixtures().empty()) GTEST_SKIP() << "ffmpeg could not make the test movies";
  cMovieTestClock clock;
  cDebugCapture log;
  const tPicture empty = frame();
  const struct {
    const char* movie;
    std::vector<int> left, right;
    int step;
  } cases[] = {
      {"red.mov", {255, 0, 0}, {255, 0, 0}, 2},
      {"red720.mov", {255, 0, 0}, {255, 0, 0}, 8},
      {"halves.mov", {0, 0, 255}, {255, 255, 0}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.movie);
    cRefPtr<cTextureQT> movie(new cTextureQT(c.movie));
    movie->setMovie(movieFixture(c.movie));
    ASSERT_TRUE(movie->hasMovie());
    const cRefPtr<cNodeGeometry> face =
        show(c.movie, rectangle(-1.0f, -0.75f, 1.0f, 0.75f, rgb(255, 255, 255)), standard(c.movie, movie), 4.0f);
    frame();  // the first frame after a change of the scene is not settled yet
    const tPicture picture = frame();

    // The face's extent: where the picture differs from the empty one along
    // the middle row and column.
    const int midX = tPicture::kWidth / 2, midY = tPicture::kHeight / 2;
    int x0 = tPicture::kWidth, x1 = -1, y0 = tPicture::kHeight, y1 = -1;
    for (int x = 0; x < tPicture::kWidth; ++x)
      if (picture.rgb(x, midY) != empty.rgb(x, midY)) x0 = std::min(x0, x), x1 = std::max(x1, x);
    for (int y = 0; y < tPicture::kHeight; ++y)
      if (picture.rgb(midX, y) != empty.rgb(midX, y)) y0 = std::min(y0, y), y1 = std::max(y1, y);
    ASSERT_GT(x1 - x0, 40);
    ASSERT_GT(y1 - y0, 30);
    const int insetX = (x1 - x0) / 10, insetY = (y1 - y0) / 10;
    const struct {
      int x, y;
      bool left;
    } points[] = {{x0 + insetX, y0 + insetY, true},           {x0 + insetX, y1 - insetY, true},
                  {midX - insetX, midY, true},                {x1 - insetX, y0 + insetY, false},
                  {x1 - insetX, y1 - insetY, false},          {midX + insetX, midY, false}};
    for (const auto& p : points) {
      const std::vector<int>& want = p.left ? c.left : c.right;
      EXPECT_TRUE(within(picture.rgb(p.x, p.y), want, c.step))
          << "at " << p.x << "," << p.y << ": " << text(picture.rgb(p.x, p.y)) << ", not " << text(want);
    }
    face->parentSet(nullptr);
  }
  EXPECT_FALSE(log.has("Texture fill")) << log.text();
}

}  // namespace
}  // namespace Tarnwick::Test
