// The world, view and projection transforms with the products and inverses
// effects read, loaded into OpenGL's fixed matrices, and projection of
// points to pixels of the current target.
//
// The engine's matrices are row-major for row vectors; OpenGL reads the same
// 16 floats column by column for column vectors, which is the same transform,
// so they are loaded as they stand. Each set refreshes only what depends on
// the matrix it changes:
//   world:      worldView, worldViewProjection, the object-space inverses
//   view:       the same, and viewProjection with its inverse
//   projection: worldViewProjection, viewProjection and their inverses
#include <type_traits>

#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_target.h"

namespace Tarnwick::Renderer_OpenGL {

static_assert(sizeof(cMatrix4<float>) == 16 * sizeof(float) && std::is_standard_layout_v<cMatrix4<float>>,
              "matrices go to glLoadMatrixf as 16 contiguous floats");

void cOGL::objectProductsUpdate() {
  worldView_ = world_ * view_;
  worldViewProjection_ = worldView_ * projection_;
}

// Needs viewProjectionInverse_ up to date.
void cOGL::objectInversesUpdate() {
  worldViewInverse_ = viewInverse_ * worldInverse_;
  eyePosition_ = worldViewInverse_.row(3);
  worldViewProjectionInverse_ = viewProjectionInverse_ * worldInverse_;
  frontFaceSign_ = worldViewProjectionInverse_.determinant();
}

void cOGL::viewProjectionUpdate() {
  viewProjection_ = view_ * projection_;
  viewProjectionInverse_ = projectionInverse_ * viewInverse_;
}

void cOGL::worldSet(const cMatrix4<float>& world, int) {
  worldIsIdentity_ = false;
  world_ = world;
  worldInverse_ = world.inverse();
  objectProductsUpdate();
  objectInversesUpdate();
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(worldView_.m);
  reportGlError();
}

void cOGL::viewSet(const cMatrix4<float>& view) {
  view_ = view;
  viewInverse_ = view.inverse();
  viewProjectionUpdate();
  objectProductsUpdate();
  objectInversesUpdate();
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(worldView_.m);
  reportGlError();
}

void cOGL::projectionSet(const cMatrix4<float>& projection) {
  projection_ = projection;
  projectionInverse_ = projection.inverse();
  worldViewProjection_ = worldView_ * projection_;
  viewProjectionUpdate();
  worldViewProjectionInverse_ = viewProjectionInverse_ * worldInverse_;
  frontFaceSign_ = worldViewProjectionInverse_.determinant();
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection_.m);
  reportGlError();
}

void cOGL::worldReset() {
  if (worldIsIdentity_) return;
  worldSet(cMatrix4<float>(), 0);
  worldIsIdentity_ = true;
  reportGlError();
}

// Pixels from the target's lower-left corner, y upwards. Without a target
// there is nothing to measure against: the origin, at depth 0.
void cOGL::project(cVector2<float>& out, const cVector3<float>& point, const cMatrix4<float>& matrix,
                   float* depth) {
  if (!target_) {
    out = {0, 0};
    if (depth) *depth = 0;
    return;
  }
  const cVector4<float> c = cVector4<float>(point, 1) * matrix;
  const cBounds2<int>& rect = target_->rect();
  const float x = c.x / c.w, y = c.y / c.w;
  out = {float(rect.max.x - rect.min.x) * (x + 1) * 0.5f, (y + 1) * float(rect.max.y - rect.min.y) * 0.5f};
  if (depth) *depth = c.z / c.w;
}

void cOGL::projectObject(cVector2<float>& out, const cVector3<float>& point) {
  project(out, point, worldViewProjection_, nullptr);
}

void cOGL::projectWorld(cVector2<float>& out, const cVector3<float>& point, float* depth) {
  project(out, point, viewProjection_, depth);
}

void cOGL::transformObject(cVector4<float>& out, const cVector3<float>& point) {
  out = cVector4<float>(point, 1) * worldViewProjection_;
}

void cOGL::transformWorld(cVector4<float>& out, const cVector3<float>& point) {
  out = cVector4<float>(point, 1) * viewProjection_;
}

}  // namespace Tarnwick::Renderer_OpenGL
