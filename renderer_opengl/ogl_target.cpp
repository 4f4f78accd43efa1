// Screen, offscreen and texture targets, and the read-back of an offscreen
// target's pixels into an image.
#include "renderer_opengl/ogl_target.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gl/gl_entry_points.h"
#include "platform/system/alert.h"
#include "util/image/image.h"
#include "util/image/pixel_format.h"
#include "util/system/log.h"

namespace Tarnwick::Renderer_OpenGL {

using namespace Tarnwick::Platform;
using Util::logError;

// ----------------------------------------------------------------- base

cOGLTarget::cOGLTarget(cOGL* renderer, tDeviceContext deviceContext, tGLContext context, const cBounds2<int>& rect,
                       bool flag)
    : cTarget(renderer),
      cOGLResource(renderer),
      deviceContext_(deviceContext),
      context_(context),
      rect_(rect),
      flag_(flag) {
  renderer->targetAdd(this);
  // Pixel buffer targets pass a null device context and leave here, as does a target on the
  // renderer's own window, which has the format already.
  if (!deviceContext || deviceContext == renderer->deviceContext()) return;
  // A window drawn with the renderer's context needs the renderer's format.
  tPixelFormatDescriptor descriptor;
  const int format = pixelFormatGet(renderer->deviceContext());
  pixelFormatDescribe(renderer->deviceContext(), format, sizeof descriptor, &descriptor);
  pixelFormatSet(deviceContext, format, &descriptor);
}

cOGLTarget::~cOGLTarget() {
  // The renderer may have been detached before the target dies; then there is no list to leave.
  if (renderer()) renderer()->targetRemove(this);
}

float cOGLTarget::aspect() {
  const int width = rect_.max.x - rect_.min.x;
  // A rect of no width counts as square, and 640 by 480 gives about 1.33.
  return width == 0 ? 1.0f : float(width) / float(rect_.max.y - rect_.min.y);
}

bool cOGLTarget::present() {
  if (buffersSwap(deviceContext_)) return true;
  // A failed swap leaves no context current, so later GL calls do not go to the lost surface.
  contextMakeCurrent(nullptr, nullptr);
  // Shown once: a lost surface fails every frame after.
  if (!lost_) alertPresent("Tarnwick OpenGL", "Target Lost");
  lost_ = true;
  return false;
}

// --------------------------------------------------------------- screen

void cOGLTargetScreen::rectSet(const cBounds2<int>& rect, bool flag) {
  if (rect == rect_ && flag == flag_) return;
  rect_ = rect;
  flag_ = flag;
}

bool cOGLTargetScreen::present() {
  if (buffersSwap(deviceContext_)) return true;
  // Handled like the base class, but without the alert: the caller learns of the loss from the
  // result alone.
  contextMakeCurrent(nullptr, nullptr);
  return false;
}

// ------------------------------------------------------------ offscreen

cOGLTargetOffscreen* cOGLTargetOffscreen::create(cOGL* renderer, int format, int width, int height, int flags) {
  if (!format) {
    logError("Failed to find format for PBuffer\n");
    return nullptr;
  }
  // Pairs of name and value. Without flag 0x100 the driver may grant a smaller buffer than asked
  // for; with it, the buffer has the full size or creation fails.
  const int attributes[] = {kGLPbufferLargest, (flags & 0x100) ? 0 : 1, kGLEnd, kGLEnd};
  const tGLPbuffer pbuffer = wglCreatePbufferARB(currentDeviceContext(), format, width, height, attributes);
  if (!pbuffer) {
    logError("Failed to create PBuffer: %dx%d format:%d\n", width, height, format);
    return nullptr;
  }
  return new cOGLTargetOffscreen(renderer, pbuffer, width, height);
}

// --------------------------------------------------------- pixel buffers

cOGLTargetPbuffer::cOGLTargetPbuffer(cOGL* renderer, tGLPbuffer pbuffer, int width, int height)
    : cOGLTarget(renderer, nullptr, nullptr, cBounds2<int>({0, 0}, {width, height}), false), pbuffer_(pbuffer) {
  // The size granted can be smaller than the one asked for. rect_ keeps the size asked for, while
  // imageRead clamps to the size queried here.
  wglQueryPbufferARB(pbuffer_, kGLPbufferWidth, &pbufferWidth_);
  wglQueryPbufferARB(pbuffer_, kGLPbufferHeight, &pbufferHeight_);
  deviceContext_ = wglGetPbufferDCARB(pbuffer_);
  context_ = contextCreate(deviceContext_);
  // Sharing is set up with whatever context is current, so a target has to be constructed while
  // the renderer's context, or one sharing its objects, is current. It comes before the new
  // context is used, because a context with objects of its own may not be able to join.
  contextShare(currentContext(), context_);
  // The new context starts with the state the renderer gave its own.
  cOGLTargetPbuffer::bind(0);
  // Checked because a failed switch would otherwise apply the defaults to some other context.
  if (currentContext() == context_) renderer->contextDefaultsSet();
  restore();
}

cOGLTargetPbuffer::~cOGLTargetPbuffer() { release(); }

// Runs on detaching and again on destruction. The handles are cleared at the end, so the second
// run finds nothing to free.
void cOGLTargetPbuffer::release() {
  pbufferWidth_ = pbufferHeight_ = 0;
  // The context goes before the pixel buffer it draws into.
  if (context_) contextDelete(context_);
  if (pbuffer_) pbufferDestroy(pbuffer_);
  context_ = nullptr;
  pbuffer_ = nullptr;
  deviceContext_ = nullptr;
}

// The pixel buffer and its context belong to the window system, not to the
// renderer's context: they go now.
void cOGLTargetPbuffer::rendererDetached() { release(); }

void cOGLTargetPbuffer::bind(int) {
  // There is one slot for the previous context. A second bind before unbind would store this
  // target's own context there and lose the one to return to.
  savedDeviceContext_ = currentDeviceContext();
  savedContext_ = currentContext();
  contextMakeCurrent(deviceContext_, context_);
  reportGlError();
}

void cOGLTargetPbuffer::unbind() {
  // Flushed while the pixel buffer's context is still current, so that its pending commands are
  // sent off before the switch.
  glFlush();
  reportGlError();
  restore();
}

void cOGLTargetPbuffer::restore() {
  // Pairs with one bind: the saved handles are cleared below, so another call would leave no
  // context current.
  contextMakeCurrent(savedDeviceContext_, savedContext_);
  reportGlError();
  savedDeviceContext_ = nullptr;
  savedContext_ = nullptr;
}

// ------------------------------------------------------------- texture

cOGLTargetTexture* cOGLTargetTexture::create(cOGL* renderer, cOGLTextureBufferImage* texture) {
  const int attributes[] = {kGLDrawToPbuffer, 1, kGLSupportOpenGL, 1, kGLPixelType, kGLTypeRgba,
                            kGLRedBits, 8, kGLGreenBits, 8, kGLBlueBits, 8, kGLAlphaBits, 8,
                            kGLDepthBits, 24, kGLStencilBits, 8, kGLEnd};
  int format = 0;
  unsigned count = 0;
  // The call can succeed and still find no format, so the count is tested as well.
  if (!wglChoosePixelFormatARB(currentDeviceContext(), attributes, nullptr, 1, &format, &count) || !count) {
    logError("Failed to find format for PBuffer\n");
    return nullptr;
  }
  // Exactly the texture's size: the copy covers the whole texture.
  const int width = texture->width(), height = texture->height();
  const int exact[] = {kGLPbufferLargest, 0, kGLEnd, kGLEnd};
  const tGLPbuffer pbuffer = wglCreatePbufferARB(currentDeviceContext(), format, width, height, exact);
  if (!pbuffer) {
    logError("Failed to create PBuffer: %dx%d format:%d\n", width, height, format);
    return nullptr;
  }
  return new cOGLTargetTexture(renderer, pbuffer, texture);
}

cOGLTargetTexture::cOGLTargetTexture(cOGL* renderer, tGLPbuffer pbuffer, cOGLTextureBufferImage* texture)
    : cOGLTargetPbuffer(renderer, pbuffer, texture->width(), texture->height()), renderTexture_(texture) {}

void cOGLTargetTexture::bind(int face) {
  // Kept for unbind, which takes no argument and needs to know where the frame goes.
  face_ = face;
  cOGLTargetPbuffer::bind(face);
}

void cOGLTargetTexture::unbind() {
  glFlush();
  reportGlError();
  // The pixel buffer has one colour buffer: what was drawn is in front.
  glBindTexture(renderTexture_->glTarget(), renderTexture_->texture());
  glReadBuffer(GL_FRONT);
  static constexpr GLenum kFaces[6] = {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_X,
                                       GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
                                       GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_TEXTURE_CUBE_MAP_POSITIVE_Z};
  // Faces count from 1, so 3 picks kFaces[2], negative Y. Any number outside 1 to 6 copies to the
  // texture's own target.
  const GLenum target = face_ >= 1 && face_ <= 6 ? kFaces[face_ - 1] : renderTexture_->glTarget();
  // Writes into level 0 storage that already exists; nothing is allocated here.
  glCopyTexSubImage2D(target, 0, 0, 0, 0, 0, renderTexture_->width(), renderTexture_->height());
  reportGlError();
  restore();
}

bool cOGLTargetOffscreen::imageRead(cRefPtr<Util::cImage> image) {
  // Refusals come before the context switch, so they leave the GL state untouched.
  if (!image || !Util::cPixelFormat::convertible(image->pixelFormat()) || !context_) return false;
  Util::cImageRaster& raster = image->raster(0, 0);
  const int pixelFormat = raster.pixelFormat();
  if (!Util::cPixelFormat::convertible(pixelFormat) || !raster.rowsValid()) return false;

  // Kept in locals, not in the fields bind uses, so a read-back while the target is bound does not
  // overwrite what unbind returns to.
  const tGLDeviceContext savedDeviceContext = currentDeviceContext();
  const tGLContext savedContext = currentContext();
  contextMakeCurrent(deviceContext_, context_);

  // Never past the pixel buffer granted.
  const int width = std::min(raster.width(), pbufferWidth_);
  const int height = std::min(raster.height(), pbufferHeight_);
  const unsigned pixelBytes = Util::cPixelFormat::bits(pixelFormat) / 8;
  GLint rowLength = 0, alignment = 0;
  glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  // The default alignment would pad rows: five 3-byte pixels take 15 bytes, which GL would round
  // up to 16.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const tPixelTransfer form = pixelTransfer(pixelFormat);
  if (width > 0 && height > 0) {
    // GL steps rows in whole pixels. With 4-byte pixels a pitch of 1024 is a row length of 256,
    // while a pitch of 1022 has to take the other path.
    if (form.readable && raster.pitch() % pixelBytes == 0) {
      // GL's rows run bottom up: the rows read are then mirrored.
      glPixelStorei(GL_PACK_ROW_LENGTH, GLint(raster.pitch() / pixelBytes));
      glReadPixels(0, 0, width, height, form.format, form.type, raster.data());
      std::vector<uint8_t> swap(size_t(width) * pixelBytes);
      // Rows are swapped in pairs towards the middle: of five rows, 0 and 4 swap, then 1 and 3,
      // and row 2 stays.
      for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = raster.pixelAddress(0, top);
        uint8_t* b = raster.pixelAddress(0, bottom);
        std::memcpy(swap.data(), a, swap.size());
        std::memcpy(a, b, swap.size());
        std::memcpy(b, swap.data(), swap.size());
      }
    } else {
      // Luminance and the two-channel formats (and rows GL cannot step):
      // read as RGBA of the format's channel width, convert row by row.
      const bool wide = Util::cPixelFormat::bits(pixelFormat) / std::max(1u, unsigned(__builtin_popcount(
                                                                  Util::cPixelFormat::channels(pixelFormat)))) >
                        8;
      // Wide means more than 8 bits per channel: 16 bits over two channels read as 8-bit RGBA, 16
      // bits over one channel as 16-bit RGBA, so no precision is lost.
      const int readFormat = wide ? Util::ePixelFormatR16G16B16A16 : Util::ePixelFormatR8G8B8A8;
      const size_t rowBytes = Util::cPixelFormat::rowBytes(readFormat, unsigned(width));
      std::vector<uint8_t> rows(rowBytes * size_t(height));
      glPixelStorei(GL_PACK_ROW_LENGTH, 0);
      glReadPixels(0, 0, width, height, GL_RGBA, wide ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE, rows.data());
      const unsigned channels = Util::cPixelFormat::channels(pixelFormat);
      // The flip happens in the source index: with four rows, image row 0 comes from row 3 of
      // those read.
      for (int y = 0; y < height; ++y)
        raster.rowsWrite(readFormat, rows.data() + rowBytes * size_t(height - 1 - y),
                         cBounds2<int>({0, y}, {width, y + 1}), 0, int(channels));
    }
  }
  // Pack state belongs to the context, so it is put back before that context is left.
  glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  reportGlError();

  contextMakeCurrent(savedDeviceContext, savedContext);
  reportGlError();
  return true;
}

}  // namespace Tarnwick::Renderer_OpenGL
