// The renderer's targets: a window (screen target), sharing the renderer's
// context; an off-screen pixel buffer with its own context sharing the
// renderer's objects, whose pixels can be read back (offscreen target); and
// such a pixel buffer whose frame is copied into a texture (texture target).
#pragma once

#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_texture.h"

namespace Tarnwick::Renderer_OpenGL {

class cOGLTarget : public cTarget, public cOGLResource {
 public:
  ~cOGLTarget() override;

  void rectSet(const cBounds2<int>&, bool) override {}
  tDeviceContext deviceContext() override { return deviceContext_; }
  const cBounds2<int>& rect() override { return rect_; }
  bool flag() override { return flag_; }
  float aspect() override;
  bool imageRead(cRefPtr<Util::cImage>) override { return false; }

  // Makes the target's device and context current; unbind restores what
  // was current before (one level).
  virtual void bind(int face) = 0;
  virtual void unbind() = 0;
  // Shows the frame; false when the surface is lost.
  virtual bool present();

  Platform::tGLContext context() const { return context_; }

 protected:
  // Joins the renderer's targets and gives `deviceContext` (when there is
  // one) the renderer's pixel format.
  cOGLTarget(cOGL* renderer, tDeviceContext deviceContext, Platform::tGLContext context, const cBounds2<int>& rect,
             bool flag);

  tDeviceContext deviceContext_;
  Platform::tGLContext context_;
  cBounds2<int> rect_;
  bool flag_;
  bool lost_ = false;  // "Target Lost" was shown
};

class cOGLTargetScreen final : public cOGLTarget {
 public:
  cOGLTargetScreen(cOGL* renderer, tDeviceContext deviceContext, Platform::tGLContext context,
                   const cBounds2<int>& rect, bool flag)
      : cOGLTarget(renderer, deviceContext, context, rect, flag) {}

  void rectSet(const cBounds2<int>& rect, bool flag) override;
  void bind(int) override {}
  void unbind() override {}
  bool present() override;

 private:
  // The renderer's context, which the target draws with, goes.
  void rendererDetached() override { context_ = nullptr; }
};

// What offscreen and texture targets share: a pixel buffer with a context
// of its own that shares the renderer's objects, made current by bind and
// left by unbind.
class cOGLTargetPbuffer : public cOGLTarget {
 public:
  ~cOGLTargetPbuffer() override;

  void bind(int face) override;
  void unbind() override;

  int pbufferWidth() const { return pbufferWidth_; }
  int pbufferHeight() const { return pbufferHeight_; }

 protected:
  cOGLTargetPbuffer(cOGL* renderer, Platform::tGLPbuffer pbuffer, int width, int height);
  // Makes what was current before bind current again.
  void restore();

  Platform::tGLPbuffer pbuffer_;
  int pbufferWidth_ = 0, pbufferHeight_ = 0;
  tDeviceContext savedDeviceContext_ = nullptr;
  Platform::tGLContext savedContext_ = nullptr;

 private:
  void rendererDetached() override;
  void release();
};

class cOGLTargetOffscreen final : public cOGLTargetPbuffer {
 public:
  // Null, with the failure logged, when no pixel buffer can be had.
  // `format` is the pixel format chosen for it.
  static cOGLTargetOffscreen* create(cOGL* renderer, int format, int width, int height, int flags);

  bool imageRead(cRefPtr<Util::cImage> image) override;

 private:
  cOGLTargetOffscreen(cOGL* renderer, Platform::tGLPbuffer pbuffer, int width, int height)
      : cOGLTargetPbuffer(renderer, pbuffer, width, height) {}
};

// Draws into a pixel buffer of the texture's size; unbind copies the frame
// into the texture, or into the cube face bind was given (1 to 6: -X, +X,
// -Y, +Y, -Z, +Z).
class cOGLTargetTexture final : public cOGLTargetPbuffer {
 public:
  // Null, with the failure logged, when no pixel buffer can be had.
  static cOGLTargetTexture* create(cOGL* renderer, cOGLTextureBufferImage* texture);

  void bind(int face) override;
  void unbind() override;

  int face() const { return face_; }

 private:
  cOGLTargetTexture(cOGL* renderer, Platform::tGLPbuffer pbuffer, cOGLTextureBufferImage* texture);

  cRefPtr<cOGLTextureBufferImage> renderTexture_;
  int face_ = 0;
};

}  // namespace Tarnwick::Renderer_OpenGL
