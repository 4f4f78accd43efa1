// The console font's atlas and glyph table come from DejaVu Sans Mono,
// rendered by font_make when the plug-in is built.
#include "renderer_opengl/ogl_font.h"

namespace Tarnwick::Renderer_OpenGL {

namespace {
#include "renderer_opengl/console_font.inc"
}  // namespace

static_assert(sizeof kConsolePixels == 128 * 256 && sizeof kConsoleGlyphs == 256 * sizeof(tGlyph));

const tFont consoleFont = {"Console", 14, 128, 256, kConsolePixels, {-1, 10, 0, 9}, 16, 32, kConsoleGlyphs};

}  // namespace Tarnwick::Renderer_OpenGL
