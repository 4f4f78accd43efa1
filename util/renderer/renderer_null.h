// The null renderer: the whole renderer interface, drawing nothing, so that
// the engine always has a renderer.
#pragma once

#include "util/renderer/renderer.h"

namespace Tarnwick::Renderer {

// Keeps a caller's frame loop running: begin, end and present calls report success, state setters
// drop their arguments, and draw calls do nothing. Buffers, textures and targets are created as
// real objects, while textureLoad and effect hand out null. A caller therefore has to cope with a
// null effect or loaded texture, but not with a failed init.
class cRendererNull : public cRenderer {
 public:
  cRendererNull() = default;

  bool init(tDeviceContext deviceContext, int flags) override;
  bool activeSet(bool) override { return true; }
  const char* name() override { return "Null"; }
  const char* description() override { return "Null Renderer"; }
  tDeviceContext deviceContext() override { return deviceContext_; }
  int flags() override { return flags_; }
  bool optionQuery() override { return false; }
  // Assigns a freshly constructed record, so a field added to tRenderStatistics is reset here
  // without further code.
  void statisticsReset() override { statistics_ = tRenderStatistics(); }
  void statisticsGet(tRenderStatistics& out) override { out = statistics_; }

  bool targetBegin(const cRefPtr<cTarget>&, int) override { return true; }
  bool targetEnd() override { return true; }
  bool targetPresent(const cRefPtr<cTarget>& target) override;
  unsigned int frameCount() override { return frameCount_; }

  void projectionSet(const Base::cMatrix4<float>&) override {}
  void viewSet(const Base::cMatrix4<float>&) override {}
  void worldSet(const Base::cMatrix4<float>&, int) override {}
  void worldReset() override {}
  void fogSet(bool, const Base::cColour&, float, float, float) override {}
  void backgroundSet(const Base::cColour&) override {}
  void timeSet(Base::tTime) override {}
  void clipPlanesSet(const Base::cVector4<float>*, unsigned int) override {}
  void cylinderFogSet(const Base::cVector3<float>&, float, float, float, float, const Base::cColour&) override {}

  // The effect is not looked at, so a null reference, which is what effect() hands out here, gives
  // the same 0 as any other.
  int renderBegin(const cRefPtr<cEffect>&) override { return 0; }
  int passBegin(int) override { return 0; }
  int passEnd(int) override { return 0; }
  void draw(const cRefPtr<cVertexBuffer>&, const cRefPtr<cIndexBuffer>&, const tDrawRange*, unsigned int, int,
            int) override {}
  void boxDraw(const Base::cBounds3<float>&, int) override {}
  void trianglesDraw(const Base::cVector3<float>*, int, int) override {}
  void quadsDraw(const Base::cVector3<float>*, int, int) override {}
  void linesDraw(const Base::cVector3<float>*, int, int) override {}
  void rectDraw(const Base::cBounds2<float>&, float, int) override {}
  bool renderEnd() override { return true; }
  // Reports success without reading the arguments, so null effects and buffers can be passed
  // straight back in.
  bool renderAll(const cRefPtr<cEffect>&, const cRefPtr<cVertexBuffer>&, const cRefPtr<cIndexBuffer>&,
                 const tDrawRange*, unsigned int, unsigned int) override {
    return true;
  }

  unsigned int occlusionQueryCount() override { return 0; }
  void occlusionBegin(int) override {}
  void occlusionEnd(int) override {}
  // Neither argument is consulted: the answer is the same whether or not occlusionBegin and
  // occlusionEnd were called before.
  int occlusionResult(int, bool) override { return 2; }

  void lineDraw(const Base::cVector3<float>&, const Base::cVector3<float>&, const Base::cColour&) override {}
  int textDraw(const Base::cVector3<float>&, float, const Base::cColour&, const char*) override { return 0; }
  // The variable arguments are not read and nothing is formatted, so the call costs no more than
  // textDraw.
  int textPrintf(const Base::cVector3<float>&, float, const Base::cColour&, const char*, ...) override { return 0; }
  void boxWireDraw(const Base::cBounds3<float>&, const Base::cColour&) override {}
  void lineDrawWorld(const Base::cVector3<float>&, const Base::cVector3<float>&, const Base::cColour&) override {}
  int textDrawWorld(const Base::cVector3<float>&, float, const Base::cColour&, const char*) override { return 0; }
  int textPrintfWorld(const Base::cVector3<float>&, float, const Base::cColour&, const char*, ...) override {
    return 0;
  }
  void boxWireDrawWorld(const Base::cBounds3<float>&, const Base::cColour&, bool) override {}
  void lineDrawScreen(const Base::cVector2<float>&, const Base::cVector2<float>&, const Base::cColour&) override {}
  int textDrawScreen(const Base::cVector2<float>&, float, const Base::cColour&, const char*) override { return 0; }
  int textPrintfScreen(const Base::cVector2<float>&, float, const Base::cColour&, const char*, ...) override {
    return 0;
  }
  void rectDrawScreen(const Base::cBounds2<float>&, const Base::cColour&) override {}

  // The depth is not written.
  void projectObject(Base::cVector2<float>& out, const Base::cVector3<float>&) override;
  void projectWorld(Base::cVector2<float>& out, const Base::cVector3<float>&, float*) override;
  void transformObject(Base::cVector4<float>& out, const Base::cVector3<float>&) override;
  void transformWorld(Base::cVector4<float>& out, const Base::cVector3<float>&) override;

  void targetCreate(cRefPtr<cTarget>& out, tDeviceContext deviceContext, const Base::cBounds2<int>& rect,
                    bool flag) override;
  void targetCreateOffscreen(cRefPtr<cTarget>& out, const Base::cBounds2<int>& rect, int flags) override;
  // Only the format is kept. The vertex count is ignored, so a large buffer takes no more memory
  // than a small one.
  void vertexBufferCreate(cRefPtr<cVertexBuffer>& out, const std::vector<tVertexStream>& format,
                          int vertexCount) override;
  void indexBufferCreate(cRefPtr<cIndexBuffer>& out, int, int, bool) override;
  bool featureQuery(int) override { return true; }
  void textureCreate(cRefPtr<cTextureBuffer>& out, int, int, int, int) override;
  void textureCreateVolume(cRefPtr<cTextureBuffer>& out, int, int, int, int, int) override;
  void textureCreateCube(cRefPtr<cTextureBuffer>& out, int, int, int, int) override;
  // The reference is cleared, not left as it was: a caller that reuses one drops its hold on the
  // earlier texture here.
  void textureLoad(cRefPtr<cTextureBuffer>& out, const std::string&) override { out = nullptr; }
  // Clears the reference as textureLoad does. The tEffectPayment object is not written, so it
  // still holds whatever the caller put there.
  void effect(cRefPtr<cEffect>& out, const std::string&, const std::vector<std::string>&,
              tEffectPayment* = nullptr) override {
    out = nullptr;
  }
  int effectIdCount() override { return 0; }
  // Writes nothing, and effectsRestore reads nothing, so the two agree and leave the stream's
  // position alone.
  void effectsSave(Util::cStream&) override {}
  void effectsRestore(Util::cStream&) override {}
  void effectsUnusedRelease(const std::vector<tEffectRequest>&) override {}
  void effectsMaxSet(size_t) override {}
  std::string textQuery() override { return {}; }

 private:
  // Null until init stores the caller's context; deviceContext() may be asked before that.
  tDeviceContext deviceContext_ = nullptr;
  int flags_ = 0;
  tRenderStatistics statistics_;
  // Frames presented since construction. Being unsigned, it wraps to 0 after its largest value.
  unsigned int frameCount_ = 0;
};

// Remembers the rectangle, flag and device context it was given and has no pixels behind them. The
// rectangle matters most, since aspect() is worked out from it.
class cRendererNullTarget : public cTarget {
 public:
  cRendererNullTarget(const cRendererObject* creator, tDeviceContext deviceContext, const Base::cBounds2<int>& rect,
                      bool flag)
      : cTarget(creator), deviceContext_(deviceContext), rect_(rect), flag_(flag) {}

  // Nothing derived from the rectangle is cached, so the next aspect() call already uses the new
  // one. The device context stays as constructed.
  void rectSet(const Base::cBounds2<int>& rect, bool flag) override {
    rect_ = rect;
    flag_ = flag;
  }
  tDeviceContext deviceContext() override { return deviceContext_; }
  // The reference is to the member itself: a later rectSet changes what is seen through it. Copy
  // the rectangle to keep the old value.
  const Base::cBounds2<int>& rect() override { return rect_; }
  bool flag() override { return flag_; }
  float aspect() override;
  // The image is left as it was passed in; the false result is the only sign of that.
  bool imageRead(cRefPtr<Util::cImage>) override { return false; }

 private:
  tDeviceContext deviceContext_;
  Base::cBounds2<int> rect_;
  bool flag_;
};

// Keeps the stream format but no vertex data. Questions about the format are answered from what
// the caller gave, fills report success and drop their input, and lock fails because there is no
// memory to hand out.
class cRendererNullVertexBuffer : public cVertexBuffer {
 public:
  cRendererNullVertexBuffer(const cRendererObject* creator, const std::vector<tVertexStream>& format)
      : cVertexBuffer(creator), format_(format) {}

// Virtual functions cannot be templates, so this writes one fill and fillStream pair for each
// element type. The two report success differently, 1 against true. With override, the compiler
// rejects a type for which cVertexBuffer has no matching pair.
#define TW_NULL_FILL(T)                                                               \
  int fill(int, const T*, unsigned, int, int, int) override { return 1; }             \
  bool fillStream(unsigned, const T*, unsigned, int, int, int) override { return true; }
  TW_NULL_FILL(tVector4uc)
  TW_NULL_FILL(Base::cColour)
  TW_NULL_FILL(tVector4s)
  TW_NULL_FILL(tVector3s)
  TW_NULL_FILL(tVector2s)
  TW_NULL_FILL(Base::cVector4<float>)
  TW_NULL_FILL(Base::cVector3<float>)
  TW_NULL_FILL(Base::cVector2<float>)
  TW_NULL_FILL(float)
  TW_NULL_FILL(void)
#undef TW_NULL_FILL

  int streamCount() override { return int(format_.size()); }
  const tVertexStream& stream(unsigned index) override;
  // The output pointers are not written, so they may be used only after a true result, which does
  // not come from this class.
  bool lock(unsigned, unsigned, unsigned, void**, int*) override { return false; }
  bool unlock() override { return true; }
  void discard() override {}
  int streamFind(int) override { return 0; }
  int byteSize() override { return 0; }

 private:
  // A copy, so the caller may change or destroy its own vector after the buffer is made.
  std::vector<tVertexStream> format_;
};

// Has no state of its own: the sizes and flag passed to indexBufferCreate are dropped, and indices
// of 32, 16 or 8 bits are accepted alike.
class cRendererNullIndexBuffer : public cIndexBuffer {
 public:
  explicit cRendererNullIndexBuffer(const cRendererObject* creator) : cIndexBuffer(creator) {}

  bool fill(const uint32_t*, unsigned, int, int) override { return true; }
  bool fill(const uint16_t*, unsigned, int, int) override { return true; }
  bool fill(const uint8_t*, unsigned, int, int) override { return true; }
  // Fails without setting the pointer, as there is no index memory to expose.
  bool lock(unsigned, unsigned, void**) override { return false; }
  bool unlock() override { return true; }
  int byteSize() override { return 0; }
};

// Serves flat, volume and cube textures alike. It reports 1 by 1 by 1 whatever size was asked for,
// so code that divides by a dimension does not meet a zero.
class cRendererNullTextureBuffer : public cTextureBuffer {
 public:
  explicit cRendererNullTextureBuffer(const cRendererObject* creator) : cTextureBuffer(creator) {}

  void fill(const cRefPtr<Util::cImage>&) override {}
  void fillRect(const cRefPtr<Util::cImage>&, const Base::cBounds2<int>&) override {}
  int byteSize() override { return 0; }
  bool isResident() override { return false; }
  int width() override { return 1; }
  int height() override { return 1; }
  int depth() override { return 1; }
  int filter() override { return 0; }
  // Sampler settings are not stored: after filterSet(3), filter() still answers 0. The same holds
  // for wrap, border colour and anisotropy.
  void filterSet(int) override {}
  int wrap(int) override { return 0; }
  void wrapSet(int, int) override {}
  // Opaque black.
  Base::cColour borderColour() override { return Base::cColour(0, 0, 0, 255); }
  void borderColourSet(const Base::cColour&) override {}
  int anisotropy() override { return 0; }
  void anisotropySet(int) override {}
  // There is no target to render into, so callers must test the reference before using it.
  cRefPtr<cTarget> image() override { return nullptr; }
};

}  // namespace Tarnwick::Renderer
