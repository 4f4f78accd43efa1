// The GL entry points beyond OpenGL 1.1, and the extension queries.
//
// Code that draws includes this header in place of <GL/gl.h>: OpenGL 1.0
// and 1.1 are linked directly; every later core function, every extension
// function and the window-system functions a renderer calls (wgl...) go
// through `glEntryPoints`, one slot per entry point. A slot starts at its
// resolver; the resolver looks the function up once the feature that owns
// it is present (a core version no newer than the current context's, or an
// extension in the extension string), stores it in the slot and calls it, so
// from then on a call goes straight to the driver. While the owner is
// missing a call does nothing and returns 0, and the next call looks again.
// The generator functions (glGenBuffers and the like) resolve their delete
// function with them, and generate only once both exist.
//
// `glExtensionQueries` has one slot per extension name of the system's
// glext.h, the names GL_VERSION_1_2 to GL_VERSION_1_5 (which are never in an
// extension string, so they answer 0), and the window-system extensions; a
// slot is named as its extension with "gl_" or "wgl_" for "GL_" or "WGL_"
// (glExtensionQueries.gl_ARB_multisample(), .wgl_ARB_pbuffer()). A query
// answers 1 or 0 from the extension string of the current context and keeps
// its answer, and the string, for the life of the module. Without a current
// context a query answers 0 and keeps nothing.
//
// Entry points are called by their usual names: after this header, each name
// is a macro for its typed call through the slot. The tables are filled
// without a lock, from the thread whose context is current.
#pragma once

#include <GL/gl.h>

#include "platform/gl/gl_context.h"

namespace Tarnwick::Platform::GL {

// The window-system functions a renderer calls, resolved to this layer's
// calls when the device context's extension string has their owner; the
// NV memory pair is never there. wglGetExtensionsStringARB has no owner.
#define TW_WGL_ENTRIES(X)                                                                                          \
  X(wglGetExtensionsStringARB, const char*, (tGLDeviceContext dc), (dc), kNoOwner)                         \
  X(wglChoosePixelFormatARB, bool,                                                                               \
    (tGLDeviceContext dc, const int* attributes, const float* floatAttributes, unsigned maxFormats, int* formats, \
     unsigned* count),                                                                                           \
    (dc, attributes, floatAttributes, maxFormats, formats, count), kFeature_wgl_ARB_pixel_format)                \
  X(wglCreatePbufferARB, tGLPbuffer, (tGLDeviceContext dc, int format, int width, int height, const int* attributes), \
    (dc, format, width, height, attributes), kFeature_wgl_ARB_pbuffer)                                           \
  X(wglGetPbufferDCARB, tGLDeviceContext, (tGLPbuffer pbuffer), (pbuffer), kFeature_wgl_ARB_pbuffer)             \
  X(wglQueryPbufferARB, bool, (tGLPbuffer pbuffer, int attribute, int* value), (pbuffer, attribute, value),      \
    kFeature_wgl_ARB_pbuffer)                                                                                    \
  X(wglDestroyPbufferARB, bool, (tGLPbuffer pbuffer), (pbuffer), kFeature_wgl_ARB_pbuffer)                       \
  X(wglSwapIntervalEXT, bool, (int interval), (interval), kFeature_wgl_EXT_swap_control)                         \
  X(wglAllocateMemoryNV, void*, (GLsizei size, GLfloat readFrequency, GLfloat writeFrequency, GLfloat priority), \
    (size, readFrequency, writeFrequency, priority), kFeature_wgl_NV_vertex_array_range)                         \
  X(wglFreeMemoryNV, void, (void* pointer), (pointer), kFeature_wgl_NV_vertex_array_range)

// The window-system extensions, without their "WGL_" prefix.
#define TW_WGL_EXTENSIONS(X) \
  X(ARB_extensions_string)   \
  X(ARB_pixel_format)        \
  X(ARB_pbuffer)             \
  X(ARB_multisample)         \
  X(EXT_swap_control)        \
  X(NV_vertex_array_range)

// Every feature that owns entry points or has a query: the extensions and
// versions 1.2 to 1.5 of glext.h, the window-system extensions, then the
// later versions.
enum eFeature : int {
  kNoOwner = -1,
#define TW_GL_EXTENSION(name, major, minor) kFeature_gl_##name,
#include "platform/gl/gl_entry_point_list.inc"
#define TW_WGL_FEATURE(name) kFeature_wgl_##name,
  TW_WGL_EXTENSIONS(TW_WGL_FEATURE)
#undef TW_WGL_FEATURE
  kFeatureQueryCount,  // the features before this have a query slot
  kFeatureBeforeVersions = kFeatureQueryCount - 1,
#define TW_GL_VERSION(name, major, minor) kFeature_gl_##name,
#include "platform/gl/gl_entry_point_list.inc"
  kFeatureCount,
};

#define TW_GL_SLOT(name, result, parameters, arguments, owner) result(APIENTRYP name) parameters;
struct tEntryPoints {
#define TW_GL_ENTRY TW_GL_SLOT
#include "platform/gl/gl_entry_point_list.inc"
  TW_WGL_ENTRIES(TW_GL_SLOT)
};
#undef TW_GL_SLOT
extern tEntryPoints glEntryPoints;

#define TW_WGL_QUERY_SLOT(name) int (*wgl_##name)();
struct tExtensionQueries {
#define TW_GL_EXTENSION(name, major, minor) int (*gl_##name)();
#include "platform/gl/gl_entry_point_list.inc"
  TW_WGL_EXTENSIONS(TW_WGL_QUERY_SLOT)
};
#undef TW_WGL_QUERY_SLOT
extern tExtensionQueries glExtensionQueries;

// Whether `name` is one of the space-separated tokens of `string`, exactly
// (a prefix of a token is not); 0 for a null string.
int extensionInString(const char* string, const char* name);

// The entry points' names ("glDrawRangeElements"), and a feature's name
// ("GL_ARB_multisample", "GL_VERSION_1_2", "WGL_ARB_pbuffer") and query
// (features below kFeatureQueryCount; 0 for the others).
extern const char* const entryPointNames[];
extern const int entryPointCount;
const char* featureName(int feature);
int featureQuery(int feature);

// The seam for tests that link this layer: a lookup that replaces the
// layer's (name -> address or null), extension strings and a version that
// replace the driver's (null: the driver's), and a reset of every slot,
// query and kept string to where the module started.
using tEntryPointLookup = void* (*)(const char* name);
void entryPointLookupSet(tEntryPointLookup lookup);
void driverStringsSet(const char* extensions, const char* version);
void entryPointsReset();

// The error of the current context after a call that makes storage (a
// buffer's or texture's upload, a program's link), taken as glGetError
// takes it. A test may have the next `count` of these answer
// GL_OUT_OF_MEMORY in place of the driver, whose own error stays queued.
GLenum storageError();
void storageOutOfMemorySimulate(int count);

// Typed calls through the slots.
#define TW_GL_CALL(name, result, parameters, arguments, owner) \
  inline result name parameters { return glEntryPoints.name arguments; }
#define TW_GL_ENTRY TW_GL_CALL
#include "platform/gl/gl_entry_point_list.inc"
TW_WGL_ENTRIES(TW_GL_CALL)
#undef TW_GL_CALL

}  // namespace Tarnwick::Platform::GL

// Every entry point by its own name, as GL code calls it.
#ifndef TW_GL_ENTRY_POINTS_NO_NAMES
#include "platform/gl/gl_entry_point_names.inc"
#define wglGetExtensionsStringARB ::Tarnwick::Platform::GL::wglGetExtensionsStringARB
#define wglChoosePixelFormatARB ::Tarnwick::Platform::GL::wglChoosePixelFormatARB
#define wglCreatePbufferARB ::Tarnwick::Platform::GL::wglCreatePbufferARB
#define wglGetPbufferDCARB ::Tarnwick::Platform::GL::wglGetPbufferDCARB
#define wglQueryPbufferARB ::Tarnwick::Platform::GL::wglQueryPbufferARB
#define wglDestroyPbufferARB ::Tarnwick::Platform::GL::wglDestroyPbufferARB
#define wglSwapIntervalEXT ::Tarnwick::Platform::GL::wglSwapIntervalEXT
#define wglAllocateMemoryNV ::Tarnwick::Platform::GL::wglAllocateMemoryNV
#define wglFreeMemoryNV ::Tarnwick::Platform::GL::wglFreeMemoryNV
#endif
