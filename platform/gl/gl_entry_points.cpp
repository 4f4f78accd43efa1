// The entry-point and extension-query tables, their resolvers and the kept
// extension strings.
#define TW_GL_ENTRY_POINTS_NO_NAMES
#include "platform/gl/gl_entry_points.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>

namespace Tarnwick::Platform::GL {

namespace {

// Numbers the entries, GL list first and then the window-system list. entryOwners and
// entryPointNames are built in the same order and indexed by these numbers, so a row moved in one
// alone would pair a function with another's owner or name.
#define TW_ENTRY_INDEX(name, result, parameters, arguments, owner) kEntry_##name,
enum eEntry : int {
#define TW_GL_ENTRY TW_ENTRY_INDEX
#include "platform/gl/gl_entry_point_list.inc"
  TW_WGL_ENTRIES(TW_ENTRY_INDEX)
  kEntryCount,
};
#undef TW_ENTRY_INDEX

struct tFeature {
  const char* name;
  int major, minor;  // 0.0 for extensions
};

// In the order of eFeature.
constexpr tFeature features[] = {
#define TW_GL_EXTENSION(name, major, minor) {"GL_" #name, major, minor},
#include "platform/gl/gl_entry_point_list.inc"
#define TW_WGL_FEATURE(name) {"WGL_" #name, 0, 0},
    TW_WGL_EXTENSIONS(TW_WGL_FEATURE)
#undef TW_WGL_FEATURE
#define TW_GL_VERSION(name, major, minor) {"GL_" #name, major, minor},
#include "platform/gl/gl_entry_point_list.inc"
};
static_assert(std::size(features) == kFeatureCount);

// Window-system rows already carry a full enumerator, or kNoOwner, while GL rows carry a bare name
// that needs the kFeature_gl_ prefix, hence two macros for one table.
#define TW_WGL_ENTRY_OWNER(name, result, parameters, arguments, owner) owner,
constexpr int entryOwners[] = {
#define TW_GL_ENTRY(name, result, parameters, arguments, owner) kFeature_gl_##owner,
#include "platform/gl/gl_entry_point_list.inc"
    TW_WGL_ENTRIES(TW_WGL_ENTRY_OWNER)
};
#undef TW_WGL_ENTRY_OWNER

// Each generator and the delete function that must come with it.
constexpr struct {
  eEntry generator, remover;
} generatorPairs[] = {
    {kEntry_glGenQueries, kEntry_glDeleteQueries},
    {kEntry_glGenBuffers, kEntry_glDeleteBuffers},
    {kEntry_glGenProgramsARB, kEntry_glDeleteProgramsARB},
    {kEntry_glGenBuffersARB, kEntry_glDeleteBuffersARB},
    {kEntry_glGenQueriesARB, kEntry_glDeleteQueriesARB},
    {kEntry_glGenTexturesEXT, kEntry_glDeleteTexturesEXT},
    {kEntry_glGenAsyncMarkersSGIX, kEntry_glDeleteAsyncMarkersSGIX},
    {kEntry_glGenFencesNV, kEntry_glDeleteFencesNV},
    {kEntry_glGenProgramsNV, kEntry_glDeleteProgramsNV},
    {kEntry_glGenOcclusionQueriesNV, kEntry_glDeleteOcclusionQueriesNV},
    {kEntry_glGenFencesAPPLE, kEntry_glDeleteFencesAPPLE},
    {kEntry_glGenVertexArraysAPPLE, kEntry_glDeleteVertexArraysAPPLE},
};

// The kept strings, and what tests put in place of the driver.
struct tStrings {
  // The flags say whether a string is kept, because an empty one is a valid kept result: without
  // the string function, wgl stays empty with wglKept true and is not looked for again.
  std::string gl, wgl;
  bool glKept = false, wglKept = false;
  bool fake = false;
  std::string fakeExtensions, fakeVersion;
  tEntryPointLookup lookup = nullptr;
} strings;

// The window-system functions this layer gives, each of its slot's type.
// The NV memory pair is not among them: there is no driver memory to hand
// out.
template <class Function, class Slot>
constexpr bool sameType(Function, Slot tEntryPoints::*) {
  // The slot's type is deduced from a pointer to member. windowSystemFunction erases the types
  // through void*, so without these checks a signature that differs from its slot would still
  // compile.
  return std::is_same_v<Function, Slot>;
}
static_assert(sameType(&extensionsString, &tEntryPoints::wglGetExtensionsStringARB));
static_assert(sameType(&pixelFormatChooseStrict, &tEntryPoints::wglChoosePixelFormatARB));
static_assert(sameType(&pbufferCreate, &tEntryPoints::wglCreatePbufferARB));
static_assert(sameType(&pbufferDeviceContext, &tEntryPoints::wglGetPbufferDCARB));
static_assert(sameType(&pbufferQuery, &tEntryPoints::wglQueryPbufferARB));
static_assert(sameType(&pbufferDestroy, &tEntryPoints::wglDestroyPbufferARB));
static_assert(sameType(&swapIntervalSet, &tEntryPoints::wglSwapIntervalEXT));

void* windowSystemFunction(const char* name) {
  static const struct {
    const char* name;
    void* address;
  } functions[] = {
      {"wglGetExtensionsStringARB", reinterpret_cast<void*>(&extensionsString)},
      {"wglChoosePixelFormatARB", reinterpret_cast<void*>(&pixelFormatChooseStrict)},
      {"wglCreatePbufferARB", reinterpret_cast<void*>(&pbufferCreate)},
      {"wglGetPbufferDCARB", reinterpret_cast<void*>(&pbufferDeviceContext)},
      {"wglQueryPbufferARB", reinterpret_cast<void*>(&pbufferQuery)},
      {"wglDestroyPbufferARB", reinterpret_cast<void*>(&pbufferDestroy)},
      {"wglSwapIntervalEXT", reinterpret_cast<void*>(&swapIntervalSet)},
  };
  for (const auto& f : functions)
    if (std::strcmp(f.name, name) == 0) return f.address;
  return nullptr;
}

void* lookup(const char* name) {
  // The replacement sees wgl names too, so a test lookup that wants this layer's functions has to
  // return them itself.
  if (strings.lookup) return strings.lookup(name);
  if (std::strncmp(name, "wgl", 3) == 0) return windowSystemFunction(name);
  return procAddress(name);
}

// major * 100 + minor of the current context; 0 without one.
int contextVersion() {
  const char* text =
      strings.fake ? strings.fakeVersion.c_str() : reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0, minor = 0;
  // Text after the second number is ignored, so "2.1.0" gives 201. Text that does not start with a
  // number, as on OpenGL ES, gives 0, and then no version feature counts as present.
  if (!text || std::sscanf(text, "%d.%d", &major, &minor) != 2) return 0;
  return major * 100 + minor;
}

// The GL extension string, copied on first use; null without a context.
const char* extensionsGL() {
  if (strings.glKept) return strings.gl.c_str();
  const char* text =
      strings.fake ? strings.fakeExtensions.c_str() : reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!text) return nullptr;
  strings.gl = text;
  strings.glKept = true;
  return strings.gl.c_str();
}

template <class T>
T nullResult() {
  return T();
}

// Declared early because the calls form a ring: resolveAddress asks present, which may run a
// query, which may need the window-system string, whose function comes through resolveAddress
// again. The ring ends there because wglGetExtensionsStringARB has kNoOwner and skips present.
bool present(int feature);
void* resolveAddress(int entry) {
  const int owner = entryOwners[entry];
  if (owner != kNoOwner && !present(owner)) return nullptr;
  return lookup(entryPointNames[entry]);
}

// Declared ahead of use: slotResolved compares against the resolvers, while the resolvers reach it
// through generatorReady.
void slotSet(int entry, void* address);
bool slotResolved(int entry);

// The window-system extension string of the current device context,
// copied on first use; empty when the string's function cannot be had,
// null when no device context is current.
const char* extensionsWGL() {
  if (strings.wglKept) return strings.wgl.c_str();
  // Resolved here by hand and not by calling through the slot, since the resolver's null result
  // would look the same as a null for no device context. The first is kept as an empty string; the
  // second is asked again next time.
  if (!slotResolved(kEntry_wglGetExtensionsStringARB)) {
    void* address = resolveAddress(kEntry_wglGetExtensionsStringARB);
    if (!address) {
      strings.wglKept = true;
      return strings.wgl.c_str();
    }
    slotSet(kEntry_wglGetExtensionsStringARB, address);
  }
  const char* text = glEntryPoints.wglGetExtensionsStringARB(currentDeviceContext());
  if (!text) return nullptr;
  strings.wgl = text;
  strings.wglKept = true;
  return strings.wgl.c_str();
}

// A query slot takes no argument, so the kept answer is itself a function: queryAnswer replaces
// the slot with one of these two.
int answerYes() { return 1; }
int answerNo() { return 0; }

// The query slots by feature.
#define TW_WGL_QUERY_MEMBER(name) &tExtensionQueries::wgl_##name,
int (*tExtensionQueries::*const queryMembers[])() = {
#define TW_GL_EXTENSION(name, major, minor) &tExtensionQueries::gl_##name,
#include "platform/gl/gl_entry_point_list.inc"
    TW_WGL_EXTENSIONS(TW_WGL_QUERY_MEMBER)
};
#undef TW_WGL_QUERY_MEMBER

// Answers a query from its string and keeps the answer in its slot.
int queryAnswer(int feature) {
  // Window-system features follow the GL ones in eFeature, so one comparison picks the string. It
  // holds only for features below kFeatureQueryCount, since the later versions come after them.
  const bool windowSystem = feature >= kFeature_wgl_ARB_extensions_string;
  const char* string = windowSystem ? extensionsWGL() : extensionsGL();
  if (!string) return 0;
  const int found = extensionInString(string, features[feature].name);
  glExtensionQueries.*queryMembers[feature] = found ? &answerYes : &answerNo;
  return found;
}

template <int Feature>
int query() {
  return queryAnswer(Feature);
}

bool present(int feature) {
  const tFeature& f = features[feature];
  // With a 1.4 context the left side is 104, so a 1.3 feature (103) is present and a 1.5 one (105)
  // is not. Versions are tested before a query slot is touched, as those past kFeatureQueryCount
  // have none.
  if (f.major) return contextVersion() >= f.major * 100 + f.minor;
  return (glExtensionQueries.*queryMembers[feature])() != 0;
}

// A generator comes to the driver only with its delete function.
bool generatorReady(int entry) {
  for (const auto& pair : generatorPairs) {
    if (pair.generator != entry) continue;
    if (slotResolved(pair.remover)) return true;
    void* address = resolveAddress(pair.remover);
    if (!address) return false;
    slotSet(pair.remover, address);
    return true;
  }
  // Not in generatorPairs, so no partner is needed.
  return true;
}

// Each slot's first value: finds the function, keeps it and calls it.
#define TW_RESOLVER(name, result, parameters, arguments, owner)                   \
  result APIENTRY resolve_##name parameters {                                    \
    void* resolved = resolveAddress(kEntry_##name);                              \
    if (!resolved) return nullResult<result>();                                  \
    glEntryPoints.name = reinterpret_cast<decltype(glEntryPoints.name)>(resolved); \
    if (!generatorReady(kEntry_##name)) return nullResult<result>();             \
    return glEntryPoints.name arguments;                                         \
  }
#define TW_GL_ENTRY TW_RESOLVER
#include "platform/gl/gl_entry_point_list.inc"
TW_WGL_ENTRIES(TW_RESOLVER)
#undef TW_RESOLVER

void slotSet(int entry, void* address) {
// Each slot has its own function type, so an entry number can't index the table; the switch has
// one case per entry to cast to the right type.
#define TW_SLOT_SET(name, result, parameters, arguments, owner)                      \
  case kEntry_##name:                                                              \
    glEntryPoints.name = reinterpret_cast<decltype(glEntryPoints.name)>(address); \
    break;
  switch (entry) {
#define TW_GL_ENTRY TW_SLOT_SET
#include "platform/gl/gl_entry_point_list.inc"
    TW_WGL_ENTRIES(TW_SLOT_SET)
    default:
      break;
  }
#undef TW_SLOT_SET
}

bool slotResolved(int entry) {
// A slot counts as resolved once it differs from its own resolver, so no separate flag has to be
// kept in step.
#define TW_SLOT_RESOLVED(name, result, parameters, arguments, owner) \
  case kEntry_##name:                                               \
    return glEntryPoints.name != &resolve_##name;
  switch (entry) {
#define TW_GL_ENTRY TW_SLOT_RESOLVED
#include "platform/gl/gl_entry_point_list.inc"
    TW_WGL_ENTRIES(TW_SLOT_RESOLVED)
    default:
      return false;
  }
#undef TW_SLOT_RESOLVED
}

// Where the tables start.
#define TW_RESOLVER_ADDRESS(name, result, parameters, arguments, owner) &resolve_##name,
constexpr tEntryPoints initialEntryPoints = {
#define TW_GL_ENTRY TW_RESOLVER_ADDRESS
#include "platform/gl/gl_entry_point_list.inc"
    TW_WGL_ENTRIES(TW_RESOLVER_ADDRESS)
};
#undef TW_RESOLVER_ADDRESS

#define TW_WGL_QUERY_ADDRESS(name) &query<kFeature_wgl_##name>,
constexpr tExtensionQueries initialExtensionQueries = {
#define TW_GL_EXTENSION(name, major, minor) &query<kFeature_gl_##name>,
#include "platform/gl/gl_entry_point_list.inc"
    TW_WGL_EXTENSIONS(TW_WGL_QUERY_ADDRESS)
};
#undef TW_WGL_QUERY_ADDRESS

}  // namespace

tEntryPoints glEntryPoints = initialEntryPoints;
tExtensionQueries glExtensionQueries = initialExtensionQueries;

#define TW_ENTRY_NAME(name, result, parameters, arguments, owner) #name,
const char* const entryPointNames[] = {
#define TW_GL_ENTRY TW_ENTRY_NAME
#include "platform/gl/gl_entry_point_list.inc"
    TW_WGL_ENTRIES(TW_ENTRY_NAME)
};
#undef TW_ENTRY_NAME
const int entryPointCount = kEntryCount;
static_assert(std::size(entryPointNames) == kEntryCount);

const char* featureName(int feature) {
  return feature >= 0 && feature < kFeatureCount ? features[feature].name : nullptr;
}

int featureQuery(int feature) {
  // A tighter bound than featureName's: queryMembers stops at kFeatureQueryCount, while features
  // goes on to the later versions.
  if (feature < 0 || feature >= kFeatureQueryCount) return 0;
  return (glExtensionQueries.*queryMembers[feature])();
}

int extensionInString(const char* string, const char* name) {
  if (!string || !name) return 0;
  const size_t length = std::strlen(name);
  const char* at = string;
  while (*at) {
    while (*at == ' ') ++at;
    const char* end = at;
    while (*end && *end != ' ') ++end;
    // The lengths must agree before the bytes are compared: "GL_EXT_texture" (14) does not match
    // the token "GL_EXT_texture3D" (16). Trailing spaces leave an empty token, which the length
    // test keeps from matching an empty name.
    if (static_cast<size_t>(end - at) == length && length && std::memcmp(at, name, length) == 0) return 1;
    at = end;
  }
  return 0;
}

// Null brings back the layer's own lookup. Slots already resolved keep their addresses until
// entryPointsReset.
void entryPointLookupSet(tEntryPointLookup lookup) { strings.lookup = lookup; }

// Strings already kept win over the new extensions, so call entryPointsReset as well; the version
// is read afresh each time. Two nulls return to the driver.
void driverStringsSet(const char* extensions, const char* version) {
  strings.fake = extensions || version;
  strings.fakeExtensions = extensions ? extensions : "";
  strings.fakeVersion = version ? version : "";
}

// Slots, answers and strings go back together, since a query that kept its answer would not look
// at a new string. The test lookup and the fake strings stay in place.
void entryPointsReset() {
  glEntryPoints = initialEntryPoints;
  glExtensionQueries = initialExtensionQueries;
  strings.gl.clear();
  strings.wgl.clear();
  strings.glKept = strings.wglKept = false;
}

namespace {
int outOfMemorySimulated = 0;
}  // namespace

GLenum storageError() {
  // After storageOutOfMemorySimulate(2), two calls answer GL_OUT_OF_MEMORY and the third asks the
  // driver.
  if (outOfMemorySimulated > 0) {
    --outOfMemorySimulated;
    return GL_OUT_OF_MEMORY;
  }
  return glGetError();
}

// Replaces what is left of an earlier count; zero ends the simulation.
void storageOutOfMemorySimulate(int count) { outOfMemorySimulated = count; }

}  // namespace Tarnwick::Platform::GL
