// The renderer's targets: a window (screen target), sharing the renderer's
// context, and an off-screen pixel buffer with its own context sharing the
// renderer's objects, whose pixels can be read back (offscreen target).
#pragma once

#include "renderer_opengl/ogl.h"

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
};

class cOGLTargetOffscreen final : public cOGLTarget {
 public:
  // Null, with the failure logged, when no pixel buffer can be had.
  // `format` is the pixel format chosen for it.
  static cOGLTargetOffscreen* create(cOGL* renderer, int format, int width, int height, int flags);
  ~cOGLTargetOffscreen() override;

  bool imageRead(cRefPtr<Util::cImage> image) override;
  void bind(int face) override;
  void unbind() override;

  int pbufferWidth() const { return pbufferWidth_; }
  int pbufferHeight() const { return pbufferHeight_; }

 private:
  cOGLTargetOffscreen(cOGL* renderer, Platform::tGLPbuffer pbuffer, int width, int height);
  void rendererDetached() override;
  void release();

  Platform::tGLPbuffer pbuffer_;
  int pbufferWidth_ = 0, pbufferHeight_ = 0;
  tDeviceContext savedDeviceContext_ = nullptr;
  Platform::tGLContext savedContext_ = nullptr;
};

}  // namespace Tarnwick::Renderer_OpenGL
