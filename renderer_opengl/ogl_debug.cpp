// Debug drawing that needs no effect: lines, wire boxes and text in object,
// world and screen space, the text in the built-in console font.
//
// The effect runtime's GLSL programs are suspended around each primitive so
// that fixed-function GL draws it, and resumed after, so a pass in progress
// goes on with its program. The GL matrices changed here are loaded back
// from the renderer's own afterwards; screen-space drawing leaves the clip
// planes off until an effect turns them on again.
#include <cmath>
#include <cstdarg>

#include "platform/cgfx/cgfx.h"
#include "platform/cgfx/cgfx_gl.h"
#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_font.h"
#include "util/base/format.h"

// Last: it includes GL's own header, which the entry points stand in for.
#include <GL/glu.h>

namespace Tarnwick::Renderer_OpenGL {

namespace {

// Line colours take red, green and blue of the colour; its alpha is unused.
void colour3(const cColour& c) { glColor3f(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f); }
void colour4(const cColour& c) { glColor4f(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, 1.0f); }

void clipPlanesDisable() {
  for (GLenum plane = GL_CLIP_PLANE0; plane <= GL_CLIP_PLANE5; ++plane) glDisable(plane);
}

// The box corner with bit 0 for the maximum x, bit 1 y and bit 2 z.
void corner(const cBounds3<float>& box, int bits) {
  glVertex3f((bits & 1 ? box.max : box.min).x, (bits & 2 ? box.max : box.min).y, (bits & 4 ? box.max : box.min).z);
}

// The box's twelve edges: the three from the minimum corner first.
constexpr int kBoxEdges[12][2] = {{0, 1}, {0, 2}, {0, 4}, {6, 7}, {5, 7}, {3, 7},
                                  {1, 3}, {1, 5}, {2, 3}, {2, 6}, {4, 5}, {4, 6}};

// Text of at most 255 characters, cut there.
struct tTextBuffer {
  char text[256];
  tTextBuffer(const char* format, va_list args) {
    Util::formatBufferV(text, 255, format, args);
    text[255] = '\0';
  }
};

}  // namespace

void cOGL::programsSuspend() {
  if (cgContext_) cgContext_->gl().suspend();
}

void cOGL::programsResume() {
  if (cgContext_) cgContext_->gl().resume();
}

void cOGL::screenSpaceBegin(double zNear, double zFar) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, viewport[2], 0, viewport[3], zNear, zFar);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void cOGL::matricesRestore() {
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection_.m);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(worldView_.m);
}

// ------------------------------------------------------------------ lines

void cOGL::lineRender(const cVector3<float>& from, const cVector3<float>& to, const cColour& colour) {
  programsSuspend();
  glBegin(GL_LINES);
  colour3(colour);
  glVertex3f(from.x, from.y, from.z);
  glVertex3f(to.x, to.y, to.z);
  glEnd();
  programsResume();
}

void cOGL::boxWireRender(const cBounds3<float>& box, const cColour& colour) {
  programsSuspend();
  glBegin(GL_LINES);
  colour4(colour);
  for (const auto& edge : kBoxEdges) {
    corner(box, edge[0]);
    corner(box, edge[1]);
  }
  glEnd();
  programsResume();
}

void cOGL::lineDraw(const cVector3<float>& from, const cVector3<float>& to, const cColour& colour) {
  glEnable(GL_DEPTH_TEST);
  lineRender(from, to, colour);
  reportGlError();
}

void cOGL::lineDrawWorld(const cVector3<float>& from, const cVector3<float>& to, const cColour& colour) {
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(view_.m);
  glEnable(GL_DEPTH_TEST);
  lineRender(from, to, colour);
  glLoadMatrixf(worldView_.m);
  reportGlError();
}

// Pixels from the viewport's lower-left corner.
void cOGL::lineDrawScreen(const cVector2<float>& from, const cVector2<float>& to, const cColour& colour) {
  programsSuspend();
  screenSpaceBegin(0, 1);
  clipPlanesDisable();
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBegin(GL_LINES);
  colour3(colour);
  glVertex2f(from.x, from.y);
  glVertex2f(to.x, to.y);
  glEnd();
  matricesRestore();
  programsResume();
  reportGlError();
}

void cOGL::rectDrawScreen(const cBounds2<float>& rect, const cColour& colour) {
  const cVector2<float>& low = rect.min;
  const cVector2<float>& high = rect.max;
  lineDrawScreen(low, {high.x, low.y}, colour);
  lineDrawScreen(low, {low.x, high.y}, colour);
  lineDrawScreen(high, {high.x, low.y}, colour);
  lineDrawScreen(high, {low.x, high.y}, colour);
}

// Over everything: no depth test.
void cOGL::boxWireDraw(const cBounds3<float>& box, const cColour& colour) {
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  boxWireRender(box, colour);
  reportGlError();
}

void cOGL::boxWireDrawWorld(const cBounds3<float>& box, const cColour& colour, bool depthTest) {
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(view_.m);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  if (depthTest)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  boxWireRender(box, colour);
  glLoadMatrixf(worldView_.m);
  reportGlError();
}

// ------------------------------------------------------------------- text

void cOGL::fontTextureCreate() {
  font_ = &consoleFont;
  glGenTextures(1, &fontTexture_);
  glBindTexture(GL_TEXTURE_2D, fontTexture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  if (Platform::GL::glExtensionQueries.gl_SGIS_generate_mipmap()) {
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, font_->bitmapWidth, font_->bitmapHeight, 0, GL_ALPHA,
                 GL_UNSIGNED_BYTE, font_->pixels);
  } else {
    gluBuild2DMipmaps(GL_TEXTURE_2D, 1, font_->bitmapWidth, font_->bitmapHeight, GL_ALPHA, GL_UNSIGNED_BYTE,
                      font_->pixels);
  }
  reportGlError();
}

// Draws the text from the pen at the origin, one font pixel a unit, the
// first baseline through the origin and lines going down; the width of the
// widest line in font pixels.
int cOGL::textRender(const cColour& colour, const char* text) {
  reportGlError();
  if (!font_ || !text) return 0;
  programsSuspend();
  glDisable(GL_CULL_FACE);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, fontTexture_);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  reportGlError();

  glBegin(GL_QUADS);
  colour4(colour);
  const float w = float(font_->bitmapWidth), h = float(font_->bitmapHeight);
  int penX = 0, penY = 0, width = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    const tGlyph& g = font_->glyphs[*c];
    if (g.width && g.height) {
      const int left = penX + g.xOffset, top = penY + g.yOffset;
      const float s0 = float(g.x) / w, s1 = float(g.x + g.width) / w;
      const float t0 = float(g.y) / h, t1 = float(g.y + g.height) / h;
      glTexCoord2f(s0, t0);
      glVertex2i(left, top);
      glTexCoord2f(s0, t1);
      glVertex2i(left, top - g.height);
      glTexCoord2f(s1, t1);
      glVertex2i(left + g.width, top - g.height);
      glTexCoord2f(s1, t0);
      glVertex2i(left + g.width, top);
    }
    if (*c == '\t') {
      penX = (penX + font_->tabWidth - 1) / font_->tabWidth * font_->tabWidth;
    } else if (*c == '\n') {
      penX = 0;
      penY -= font_->lineHeight;
    } else {
      penX += g.advance;
    }
    if (penX > width) width = penX;
  }
  glEnd();

  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  programsResume();
  reportGlError();
  return width;
}

int cOGL::textDraw(const cVector3<float>& position, float scale, const cColour& colour, const char* text) {
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(position.x, position.y, position.z);
  glScalef(scale, scale, 1);
  const int width = textRender(colour, text);
  glLoadMatrixf(worldView_.m);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  reportGlError();
  return width;
}

int cOGL::textDrawWorld(const cVector3<float>& position, float scale, const cColour& colour, const char* text) {
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(view_.m);
  glTranslatef(position.x, position.y, position.z);
  glScalef(scale, scale, 1);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  const int width = textRender(colour, text);
  glLoadMatrixf(worldView_.m);
  reportGlError();
  return width;
}

// Glyphs sit on whole pixels from the viewport's lower-left corner, in front
// of everything; the width is in font pixels, before scaling.
int cOGL::textDrawScreen(const cVector2<float>& pixel, float scale, const cColour& colour, const char* text) {
  screenSpaceBegin(-1, 1);
  glTranslatef(std::floor(pixel.x), std::floor(pixel.y), -0.9999999f);
  glScalef(scale, scale, 1);
  glDisable(GL_DEPTH_TEST);
  clipPlanesDisable();
  const int width = textRender(colour, text);
  matricesRestore();
  reportGlError();
  return width;
}

int cOGL::textPrintf(const cVector3<float>& position, float scale, const cColour& colour, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const tTextBuffer buffer(format, args);
  va_end(args);
  return textDraw(position, scale, colour, buffer.text);
}

int cOGL::textPrintfWorld(const cVector3<float>& position, float scale, const cColour& colour, const char* format,
                          ...) {
  va_list args;
  va_start(args, format);
  const tTextBuffer buffer(format, args);
  va_end(args);
  return textDrawWorld(position, scale, colour, buffer.text);
}

int cOGL::textPrintfScreen(const cVector2<float>& pixel, float scale, const cColour& colour, const char* format,
                           ...) {
  va_list args;
  va_start(args, format);
  const tTextBuffer buffer(format, args);
  va_end(args);
  return textDrawScreen(pixel, scale, colour, buffer.text);
}

}  // namespace Tarnwick::Renderer_OpenGL
