// Geometry drawn without vertex buffers through the current effect: boxes,
// triangle and quad lists, lines and rectangles, between renderBegin and
// renderEnd. Each draw selects its pass (which stays selected), applies the
// pass's parameters and unbinds the pass's textures after.
#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_effect.h"
#include "util/system/log.h"

namespace Tarnwick::Renderer_OpenGL {

namespace {

// The box's faces, four corners each, a corner given by its bits: bit 0 for
// the maximum x, bit 1 y and bit 2 z. Order: z0, z1, x0, x1, y0, y1.
constexpr int kBoxFaces[6][4] = {{2, 3, 1, 0}, {4, 5, 7, 6}, {0, 4, 6, 2},
                                 {3, 7, 5, 1}, {0, 1, 5, 4}, {6, 7, 3, 2}};

void vertices(GLenum mode, const cVector3<float>* points, int count) {
  glBegin(mode);
  for (int i = 0; points && i < count; ++i) glVertex3f(points[i].x, points[i].y, points[i].z);
  glEnd();
}

}  // namespace

bool cOGL::immediateBegin(const char* operation, int pass) {
  if (!effect_) {
    Util::logError("%s: effect == 0\n", operation);
    return false;
  }
  passApply(pass);
  return true;
}

void cOGL::immediateEnd(int pass) {
  reportGlError();
  effect_->passTexturesUnbind(pass);
}

// Each corner carries the texture coordinate of its unit-cube corner.
void cOGL::boxDraw(const cBounds3<float>& box, int pass) {
  if (!immediateBegin("boxDraw", pass)) return;
  glBegin(GL_QUADS);
  for (const auto& face : kBoxFaces) {
    for (const int bits : face) {
      const bool x = bits & 1, y = bits & 2, z = bits & 4;
      glTexCoord3f(x, y, z);
      glVertex3f((x ? box.max : box.min).x, (y ? box.max : box.min).y, (z ? box.max : box.min).z);
    }
  }
  glEnd();
  immediateEnd(pass);
}

void cOGL::trianglesDraw(const cVector3<float>* points, int count, int pass) {
  if (!immediateBegin("trianglesDraw", pass)) return;
  vertices(GL_TRIANGLES, points, count);
  immediateEnd(pass);
}

void cOGL::quadsDraw(const cVector3<float>* points, int count, int pass) {
  if (!immediateBegin("quadsDraw", pass)) return;
  vertices(GL_QUADS, points, count);
  immediateEnd(pass);
}

// Lines are drawn over everything, and the depth test stays off after.
void cOGL::linesDraw(const cVector3<float>* points, int count, int pass) {
  if (!immediateBegin("linesDraw", pass)) return;
  glDisable(GL_DEPTH_TEST);
  vertices(GL_LINES, points, count);
  immediateEnd(pass);
}

// Texture coordinates run down the rectangle: t is 1 on its lower edge.
void cOGL::rectDraw(const cBounds2<float>& rect, float depth, int pass) {
  if (!immediateBegin("rectDraw", pass)) return;
  glBegin(GL_QUADS);
  glTexCoord2f(0, 1);
  glVertex3f(rect.min.x, rect.min.y, depth);
  glTexCoord2f(0, 0);
  glVertex3f(rect.min.x, rect.max.y, depth);
  glTexCoord2f(1, 0);
  glVertex3f(rect.max.x, rect.max.y, depth);
  glTexCoord2f(1, 1);
  glVertex3f(rect.max.x, rect.min.y, depth);
  glEnd();
  immediateEnd(pass);
}

}  // namespace Tarnwick::Renderer_OpenGL
