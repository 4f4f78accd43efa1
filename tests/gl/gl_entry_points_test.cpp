// The entry-point and extension-query tables: against a fake driver (a
// lookup of our own, fake strings), and on Mesa's llvmpipe.
#include "platform/gl/gl_entry_points.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "tests/gl/gl_test_support.h"

namespace Tarnwick::Test {
namespace {

using namespace Platform;
using namespace Platform::GL;

// ---------------------------------------------------------------- a fake driver

struct tFake {
  // Counts lookups per name, found or not, so a test can tell a slot that was kept (1) from one
  // that is retried (2) or left alone (no entry).
  static inline std::map<std::string, int> asked;
  // What the fake driver can resolve; a name left out of the map comes back as null, which is how
  // the tests stage a missing function.
  static inline std::map<std::string, void*> functions;
  // Doubles as the last name handed out by generate() and as the call counter of blendColor();
  // SetUp zeroes it, so a test's first generated name is 1.
  static inline int generated = 0;
  static inline int deleted = 0;
  static inline std::string windowExtensions;

  // The name is counted before the search, so failed lookups show up in `asked` as well.
  static void* lookup(const char* name) {
    ++asked[name];
    auto found = functions.find(name);
    return found == functions.end() ? nullptr : found->second;
  }
  // Stands in for both the occlusion query and the fence generator; names run on across calls, so
  // after a call for three the next name is 4.
  static void APIENTRY generate(GLsizei n, GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) names[i] = static_cast<GLuint>(++generated);
  }
  static void APIENTRY remove(GLsizei n, const GLuint*) { deleted += n; }
  static GLuint APIENTRY createProgram() { return 42; }
  static void APIENTRY blendColor(GLfloat, GLfloat, GLfloat, GLfloat) { ++generated; }
  // Hands out a pointer into a static string, so it stays valid until a test or SetUp assigns
  // windowExtensions again.
  static const char* windowExtensionsString(tGLDeviceContext) { return windowExtensions.c_str(); }
};

// Takes functions of differing signatures into the one void* map; the layer has to cast each back
// to its true type before calling it.
template <class F>
void* address(F* function) {
  return reinterpret_cast<void*>(function);
}

class GLEntryPointsFake : public ::testing::Test {
 protected:
  // Slots and query answers outlive a test, so they are dropped here before the fake lookup and
  // strings go in. The function map is rebuilt each time because a test may erase from it.
  void SetUp() override {
    tFake::asked.clear();
    tFake::generated = tFake::deleted = 0;
    tFake::windowExtensions = "WGL_ARB_extensions_string WGL_ARB_pbuffer WGL_EXT_swap_control";
    tFake::functions = {
        {"glGenOcclusionQueriesNV", address(&tFake::generate)},
        {"glDeleteOcclusionQueriesNV", address(&tFake::remove)},
        {"glGenFencesNV", address(&tFake::generate)},  // its delete is missing
        {"glCreateProgram", address(&tFake::createProgram)},
        {"glBlendColor", address(&tFake::blendColor)},
        {"wglGetExtensionsStringARB", address(&tFake::windowExtensionsString)},
    };
    entryPointsReset();
    entryPointLookupSet(&tFake::lookup);
    driverStringsSet("GL_NV_vertex_program2 GL_NV_occlusion_query GL_NV_fence", "1.5 Fake");
  }
  // The Mesa fixture further down sets no lookup and no strings of its own, so the fakes have to
  // be withdrawn here, and what was resolved or answered from them dropped after that.
  void TearDown() override {
    entryPointLookupSet(nullptr);
    driverStringsSet(nullptr, nullptr);
    entryPointsReset();
  }
};

TEST_F(GLEntryPointsFake, QueriesAnswerExactNamesOnly) {
  EXPECT_EQ(glExtensionQueries.gl_NV_vertex_program(), 0);  // the driver has only ..._program2
  EXPECT_EQ(glExtensionQueries.gl_NV_vertex_program2(), 1);
  EXPECT_EQ(glExtensionQueries.gl_VERSION_1_3(), 0);       // never in a string, whatever the version
  EXPECT_EQ(glExtensionQueries.gl_NV_fence(), 1);
  EXPECT_EQ(glExtensionQueries.gl_ARB_multisample(), 0);
  EXPECT_EQ(featureQuery(kFeature_gl_NV_occlusion_query), 1);
  EXPECT_STREQ(featureName(kFeature_gl_VERSION_1_2), "GL_VERSION_1_2");
  EXPECT_STREQ(featureName(kFeature_wgl_ARB_pbuffer), "WGL_ARB_pbuffer");
  EXPECT_STREQ(featureName(kFeature_gl_VERSION_2_0), "GL_VERSION_2_0");
  EXPECT_EQ(featureQuery(kFeature_gl_VERSION_2_0), 0);  // versions after 1.5 have no query
}

// A name counts only as a whole, space-separated word in the same case: "GL_A" is not found in
// "GL_AB", and "GL_B " with its trailing space matches no word. A null or empty string holds
// nothing.
TEST_F(GLEntryPointsFake, ExtensionInStringTable) {
  struct {
    const char* string;
    const char* name;
    int found;
  } cases[] = {
      {nullptr, "GL_A", 0},
      {"", "GL_A", 0},
      {"GL_A", "GL_A", 1},
      {"GL_AB", "GL_A", 0},
      {"GL_A2 GL_B", "GL_A", 0},
      {"GL_B GL_A", "GL_A", 1},
      {"   GL_A", "GL_A", 1},
      {"GL_B   GL_A   ", "GL_A", 1},
      {"GL_B  GL_C  GL_A", "GL_C", 1},
      {"gl_a", "GL_A", 0},
      {"GL_B", "GL_B ", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(extensionInString(c.string, c.name), c.found) << (c.string ? c.string : "null") << " / " << c.name;

  // No reset is needed for the new string: the table above passed its own strings, so no query has
  // been answered yet in this test.
  driverStringsSet("  GL_ARB_multisample   GL_EXT_texture_compression_s3tc  ", "1.5");
  EXPECT_EQ(glExtensionQueries.gl_ARB_multisample(), 1);
  EXPECT_EQ(glExtensionQueries.gl_EXT_texture_compression_s3tc(), 1);
  EXPECT_EQ(glExtensionQueries.gl_EXT_texture_compression_latc(), 0);
}

TEST_F(GLEntryPointsFake, AnswersAreKeptUntilReset) {
  EXPECT_EQ(glExtensionQueries.gl_NV_fence(), 1);
  EXPECT_EQ(glExtensionQueries.gl_ARB_multisample(), 0);
  // The new string lists neither fence nor the other NV names, yet both earlier answers stand
  // until entryPointsReset().
  driverStringsSet("GL_ARB_multisample", "1.5");
  EXPECT_EQ(glExtensionQueries.gl_NV_fence(), 1);         // answered before
  EXPECT_EQ(glExtensionQueries.gl_ARB_multisample(), 0);  // answered before
  EXPECT_EQ(glExtensionQueries.gl_ARB_vertex_program(), 0);  // from the string kept at the first query
  entryPointsReset();
  EXPECT_EQ(glExtensionQueries.gl_NV_fence(), 0);
  EXPECT_EQ(glExtensionQueries.gl_ARB_multisample(), 1);
}

TEST_F(GLEntryPointsFake, UnresolvableEntryPointAsksEachTimeAndReturnsZero) {
  // The owner is present, the driver has no such function.
  EXPECT_EQ(glIsOcclusionQueryNV(3), GL_FALSE);
  // A failed lookup is not remembered, so the second call asks the driver again and the count
  // reaches 2.
  EXPECT_EQ(glIsOcclusionQueryNV(3), GL_FALSE);
  EXPECT_EQ(tFake::asked["glIsOcclusionQueryNV"], 2);
  // A missing owner is not even asked about.
  EXPECT_EQ(glIsProgramARB(1), GL_FALSE);
  // Uses count() because operator[] would insert the name it is meant to find absent.
  EXPECT_EQ(tFake::asked.count("glIsProgramARB"), 0u);
}

TEST_F(GLEntryPointsFake, GeneratorResolvesItsDeleteFunction) {
  GLuint names[3] = {};
  // The first call resolves the generator and its delete function together, so the delete function
  // has been asked for once before anyone calls it. The fake then fills in 1, 2 and 3.
  glGenOcclusionQueriesNV(3, names);
  EXPECT_EQ(names[2], 3u);
  EXPECT_EQ(tFake::asked["glDeleteOcclusionQueriesNV"], 1);
  glDeleteOcclusionQueriesNV(3, names);
  EXPECT_EQ(tFake::deleted, 3);
  // Still 1: the delete slot was filled by the generator, and this call went through it without
  // another lookup.
  EXPECT_EQ(tFake::asked["glDeleteOcclusionQueriesNV"], 1);
  glGenOcclusionQueriesNV(1, names);
  EXPECT_EQ(tFake::asked["glGenOcclusionQueriesNV"], 1);  // straight to the driver now
}

// The first call looks up both functions, misses the delete and generates nothing, so `name` keeps
// its 0. The generator's slot is filled all the same, so the second call reaches the driver
// unchecked and returns 1, with no further lookups of either name.
TEST_F(GLEntryPointsFake, GeneratorWithoutItsDeleteGeneratesOnlyFromItsSecondCall) {
  GLuint name = 0;
  glGenFencesNV(1, &name);
  EXPECT_EQ(name, 0u);
  EXPECT_EQ(tFake::generated, 0);
  glGenFencesNV(1, &name);
  EXPECT_EQ(name, 1u);
  EXPECT_EQ(tFake::asked["glGenFencesNV"], 1);
  EXPECT_EQ(tFake::asked["glDeleteFencesNV"], 1);
}

TEST_F(GLEntryPointsFake, CoreEntryPointsNeedTheirVersion) {
  // The version is checked before the lookup, so the name is not asked for although the fake could
  // resolve it.
  EXPECT_EQ(glCreateProgram(), 0u);  // GL 2.0 on a 1.5 context
  EXPECT_EQ(glCreateProgram(), 0u);
  EXPECT_EQ(tFake::asked.count("glCreateProgram"), 0u);
  glBlendColor(0, 0, 0, 0);          // GL 1.4
  EXPECT_EQ(tFake::generated, 1);
  // The call sees the new version without entryPointsReset(), because the refused calls left the
  // slot unresolved.
  driverStringsSet("", "2.1 Fake");
  EXPECT_EQ(glCreateProgram(), 42u);
}

// These answers come from the string that wglGetExtensionsStringARB returns, itself found through
// the lookup, and not from the GL extension string.
TEST_F(GLEntryPointsFake, WindowSystemQueriesReadTheirOwnString) {
  EXPECT_EQ(glExtensionQueries.wgl_ARB_pbuffer(), 1);
  EXPECT_EQ(glExtensionQueries.wgl_EXT_swap_control(), 1);
  EXPECT_EQ(glExtensionQueries.wgl_ARB_pixel_format(), 0);
  EXPECT_EQ(glExtensionQueries.wgl_NV_vertex_array_range(), 0);
  // wglChoosePixelFormatARB's owner is missing: it is not looked up.
  unsigned count = 7;
  EXPECT_FALSE(wglChoosePixelFormatARB(nullptr, nullptr, nullptr, 0, nullptr, &count));
  EXPECT_EQ(tFake::asked.count("wglChoosePixelFormatARB"), 0u);

  // Without the string's function every window-system query answers 0.
  entryPointsReset();
  tFake::functions.erase("wglGetExtensionsStringARB");
  EXPECT_EQ(glExtensionQueries.wgl_ARB_pbuffer(), 0);
  EXPECT_EQ(glExtensionQueries.wgl_EXT_swap_control(), 0);
  EXPECT_EQ(glExtensionQueries.gl_NV_fence(), 1);
}

// ---------------------------------------------------------------- llvmpipe

class GLEntryPointsMesa : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body but not TearDown, which is why TearDown checks the
  // context for null.
  void SetUp() override {
    entryPointsReset();
    context_ = windowContext(window_.drawable());
    ASSERT_NE(context_, nullptr);
  }
  void TearDown() override {
    // The context is released before it is deleted; window_ is a member, so it outlives both
    // steps.
    contextMakeCurrent(nullptr, nullptr);
    if (context_) contextDelete(context_);
    entryPointsReset();
  }
  // The layer takes a window's drawable as its device context, through a pointer to non-const.
  void* dc() { return const_cast<tWindowDrawable*>(window_.drawable()); }

  cWindowHeadless window_{16, 16};
  tGLContext context_ = nullptr;
};

TEST_F(GLEntryPointsMesa, EveryExtensionOfTheDriverThatTheHeaderKnowsAnswersOne) {
  const std::string driver = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  int known = 0;
  // The loop stops at the first window-system feature, since those are answered from another
  // string.
  for (int feature = 0; feature < kFeature_wgl_ARB_extensions_string; ++feature) {
    const bool has = extensionInString(driver.c_str(), featureName(feature));
    EXPECT_EQ(featureQuery(feature), has ? 1 : 0) << featureName(feature);
    known += has;
  }
  // Keeps the loop from passing emptily: if no name were recognised, both sides would agree on 0
  // throughout.
  EXPECT_GT(known, 100);
  EXPECT_EQ(glExtensionQueries.gl_VERSION_1_5(), 0);
  EXPECT_EQ(glExtensionQueries.gl_ARB_vertex_buffer_object(), 1);
}

TEST_F(GLEntryPointsMesa, AbsentExtensionEntryPointDoesNothing) {
  ASSERT_EQ(glExtensionQueries.gl_NV_occlusion_query(), 0) << "llvmpipe gained the extension: pick another";
  glBeginOcclusionQueryNV(1);
  glEndOcclusionQueryNV();
  // A value the call could not plausibly leave behind, to show that the absent entry point does
  // not write its output.
  GLuint result = 5;
  glGetOcclusionQueryuivNV(1, 0x8864, &result);
  EXPECT_EQ(result, 5u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLEntryPointsMesa, BufferObjectsThroughTheTable) {
  GLuint buffer = 0;
  glGenBuffersARB(1, &buffer);
  ASSERT_NE(buffer, 0u);
  EXPECT_EQ(glIsBufferARB(buffer), GL_FALSE);  // a name only, until bound
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
  EXPECT_EQ(glIsBufferARB(buffer), GL_TRUE);
  const float data[4] = {1, 2, 3, 4};
  glBufferDataARB(GL_ARRAY_BUFFER_ARB, sizeof data, data, GL_STATIC_DRAW_ARB);
  GLint size = 0;
  glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &size);
  // Four floats of 4 bytes, so 16.
  EXPECT_EQ(size, static_cast<GLint>(sizeof data));
  glDeleteBuffersARB(1, &buffer);
  EXPECT_EQ(glIsBufferARB(buffer), GL_FALSE);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Unlike answers given with a context, a 0 given without one is not kept: the same queries answer
// 1 once the context is current again, with no reset in between.
TEST_F(GLEntryPointsMesa, QueryWithoutAContextKeepsNothing) {
  ASSERT_TRUE(contextMakeCurrent(nullptr, nullptr));
  EXPECT_EQ(glExtensionQueries.gl_ARB_multisample(), 0);
  EXPECT_EQ(glExtensionQueries.wgl_ARB_pbuffer(), 0);
  ASSERT_TRUE(contextMakeCurrent(dc(), context_));
  EXPECT_EQ(glExtensionQueries.gl_ARB_multisample(), 1);
  EXPECT_EQ(glExtensionQueries.wgl_ARB_pbuffer(), 1);
}

TEST_F(GLEntryPointsMesa, WindowSystemFunctionsAreTheLayers) {
  EXPECT_EQ(glExtensionQueries.wgl_ARB_pixel_format(), 1);
  EXPECT_EQ(glExtensionQueries.wgl_EXT_swap_control(), 1);
  EXPECT_EQ(glExtensionQueries.wgl_NV_vertex_array_range(), 0);
  EXPECT_STREQ(wglGetExtensionsStringARB(dc()), extensionsString(dc()));
  // Pairs of attribute and value, closed by kGLEnd.
  const int attributes[] = {kGLDrawToPbuffer, 1, kGLAlphaBits, 8, kGLEnd};
  int format = 0;
  unsigned count = 0;
  // Room for one format is offered, so the count can be 1 at most and `format` holds the choice.
  ASSERT_TRUE(wglChoosePixelFormatARB(currentDeviceContext(), attributes, nullptr, 1, &format, &count));
  ASSERT_EQ(count, 1u);
  tGLPbuffer pbuffer = wglCreatePbufferARB(currentDeviceContext(), format, 8, 4, nullptr);
  ASSERT_NE(pbuffer, nullptr);
  int width = 0;
  EXPECT_TRUE(wglQueryPbufferARB(pbuffer, kGLPbufferWidth, &width));
  EXPECT_EQ(width, 8);
  EXPECT_NE(wglGetPbufferDCARB(pbuffer), nullptr);
  EXPECT_TRUE(wglDestroyPbufferARB(pbuffer));
  EXPECT_TRUE(wglSwapIntervalEXT(0));
  // The extension is absent, as queried above, so the allocation yields null and the matching free
  // is given that same null.
  EXPECT_EQ(wglAllocateMemoryNV(1 << 20, 0, 0, 0.5f), nullptr);
  wglFreeMemoryNV(nullptr);
}

}  // namespace
}  // namespace Tarnwick::Test
