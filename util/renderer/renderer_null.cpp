/*
 * Answers the renderer calls that have to leave something behind: a stored context, a frame count,
 * a written vector or a newly made object handed out through a reference. Created objects receive
 * the renderer as their creator and keep only what their own queries need, such as a rectangle or
 * a stream format. Projection and transform calls ignore the point and write zeros, so the caller
 * reads defined values.
 */
#include "util/renderer/renderer_null.h"

namespace Tarnwick::Renderer {

bool cRendererNull::init(tDeviceContext deviceContext, int flags) {
  deviceContext_ = deviceContext;
  flags_ = flags;
  return true;
}

// Both counters advance together here, but statisticsReset replaces only statistics_, so
// frameCount_ keeps running across a reset.
bool cRendererNull::targetPresent(const cRefPtr<cTarget>&) {
  ++statistics_.frames;
  ++frameCount_;
  return true;
}

void cRendererNull::projectObject(Base::cVector2<float>& out, const Base::cVector3<float>&) {
  out = Base::cVector2<float>(0, 0);
}

void cRendererNull::projectWorld(Base::cVector2<float>& out, const Base::cVector3<float>&, float*) {
  out = Base::cVector2<float>(0, 0);
}

void cRendererNull::transformObject(Base::cVector4<float>& out, const Base::cVector3<float>&) {
  out = Base::cVector4<float>(0, 0, 0, 0);
}

void cRendererNull::transformWorld(Base::cVector4<float>& out, const Base::cVector3<float>&) {
  out = Base::cVector4<float>(0, 0, 0, 0);
}

void cRendererNull::targetCreate(cRefPtr<cTarget>& out, tDeviceContext deviceContext,
                                 const Base::cBounds2<int>& rect, bool flag) {
  out = new cRendererNullTarget(this, deviceContext, rect, flag);
}

// There is no window behind an offscreen target, so its deviceContext() answers null and its flag
// starts false.
void cRendererNull::targetCreateOffscreen(cRefPtr<cTarget>& out, const Base::cBounds2<int>& rect, int) {
  out = new cRendererNullTarget(this, nullptr, rect, false);
}

void cRendererNull::vertexBufferCreate(cRefPtr<cVertexBuffer>& out, const std::vector<tVertexStream>& format,
                                       int) {
  out = new cRendererNullVertexBuffer(this, format);
}

void cRendererNull::indexBufferCreate(cRefPtr<cIndexBuffer>& out, int, int, bool) {
  out = new cRendererNullIndexBuffer(this);
}

void cRendererNull::textureCreate(cRefPtr<cTextureBuffer>& out, int, int, int, int) {
  out = new cRendererNullTextureBuffer(this);
}

void cRendererNull::textureCreateVolume(cRefPtr<cTextureBuffer>& out, int, int, int, int, int) {
  out = new cRendererNullTextureBuffer(this);
}

void cRendererNull::textureCreateCube(cRefPtr<cTextureBuffer>& out, int, int, int, int) {
  out = new cRendererNullTextureBuffer(this);
}

float cRendererNullTarget::aspect() {
  const int width = rect_.max.x - rect_.min.x;
  const int height = rect_.max.y - rect_.min.y;
  // An empty side answers 1 and avoids a division by zero. Otherwise 1280 by 720 gives about 1.78;
  // the casts below keep the fraction that an integer division would drop.
  if (width == 0 || height == 0) return 1.0f;
  return float(width) / float(height);
}

const tVertexStream& cRendererNullVertexBuffer::stream(unsigned index) {
  // Static, so that the reference returned for an index out of range outlives the call.
  static const tVertexStream none;
  if (!TW_ASSERT(index < format_.size())) return none;
  return format_[index];
}

}  // namespace Tarnwick::Renderer
