/*
 * Translates vertex component codes to names and back, gives element sizes and primitive counts,
 * streams the small vertex and draw records, and fires the renderer's events. The helpers answer
 * unknown input with 0 or an empty text. invalidate and restore both go through eventFire, which
 * passes the renderer itself to the listeners.
 */
#include "util/renderer/renderer.h"

#include <cstring>

#include "util/event/context.h"
#include "util/event/event.h"
#include "util/stream/stream.h"
#include "util/value/value.h"
#include "util/base/text.h"

namespace Tarnwick::Renderer {

using namespace Tarnwick::Util;

namespace {

// The renderer's events, registered in the shared index when the module
// loads; the first module to register a name keeps it.
cEventNamed eventRenderer("Renderer");
cEventNamed eventInvalidate("Renderer", "Invalidate");
cEventNamed eventRestore("Renderer", "Restore");

struct tComponentKind {
  // The low byte must be zero: lookups compare this with the masked kind and put the index in that
  // byte.
  int code;
  const char* name;
};

constexpr tComponentKind kComponentKinds[] = {
#define TW_VERTEX_COMPONENT_ROW(code, name) {code, #name},
    TW_VERTEX_COMPONENTS(TW_VERTEX_COMPONENT_ROW)
#undef TW_VERTEX_COMPONENT_ROW
};

}  // namespace

std::string vertexComponentName(int code) {
  // Without the upper limit the mask below would drop the high bits, and 0x10102 would pass for
  // 0x0102.
  if (code < 0 || code > 0xffff) return {};
  const int kind = code & 0xff00;
  for (const tComponentKind& k : kComponentKinds)
    if (k.code == kind) return std::string(k.name) + std::to_string(code & 0xff);
  return {};
}

int vertexComponentFromName(const char* name) {
  if (!name) return 0;
  size_t length = std::strlen(name);
  size_t digits = length;
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  // A name without digits keeps index 0, so it gives the same code as that name followed by 0.
  int index = 0;
  for (size_t i = digits; i < length; ++i) {
    index = index * 10 + (name[i] - '0');
    // "256" fails at its last digit: 25 * 10 + 6 is above 255. Testing at each digit also keeps
    // long numbers from overflowing.
    if (index > 0xff) return 0;  // would spill into the kind byte
  }
  for (const tComponentKind& k : kComponentKinds)
    if (asciiEqualNoCase(std::string_view(name, digits), k.name)) return k.code | index;
  return 0;
}

int vertexTypeSize(int typeId) {
  switch (typeId) {
    case kValueFloat: return 4;
    case kValueVector2f: return 8;
    case kValueVector3f: return 12;
    case kValueVector4f: return 16;
    case kValueShort: return 2;
    case kValueVector2s: return 4;
    case kValueVector3s: return 6;
    case kValueVector4s: return 8;
    case kValueColour: return 4;
    case kValueVector4uc: return 4;
    default: return 0;
  }
}

uint32_t primitiveCount(int primitive, uint32_t n) {
  // Seven vertices make 3 lines, 6 strip lines, 2 triangles or 5 strip triangles; leftovers are
  // dropped. The strip cases test n first because the unsigned subtraction would wrap.
  switch (primitive) {
    case kPrimitivePoints: return n;
    case kPrimitiveLines: return n / 2;
    case kPrimitiveLineStrip: return n > 0 ? n - 1 : 0;
    case kPrimitiveTriangles: return n / 3;
    case kPrimitiveTriangleStrip:
    case kPrimitiveTriangleFan: return n > 2 ? n - 2 : 0;
    default: return 0;
  }
}

cStream& serializeVertexStream(cStream& stream, tVertexStream& record) {
  // The order of these calls is the stored layout, so changing it breaks existing streams.
  stream.serialize(record.type);
  stream.serialize(record.dynamic);
  return stream.serialize(record.component);
}

cStream& serializeDrawRange(cStream& stream, tDrawRange& range) {
  stream.serialize(range.primitive);
  stream.serialize(range.first);
  stream.serialize(range.count);
  stream.serialize(range.vertexMin);
  return stream.serialize(range.vertexMax);
}

// ---------------------------------------------------------------------------

cRendererObject::cRendererObject(const cRendererObject* creator) noexcept
    : module_(creator ? creator->module_ : nullptr) {}

cRendererObject::~cRendererObject() = default;

void cRenderer::invalidate() { eventFire(kEventRendererInvalidate); }

void cRenderer::restore() { eventFire(kEventRendererRestore); }

void cRenderer::eventFire(const char* fullName) {
  // A renderer that nobody holds yet must not be handed out: the context's
  // reference would be its only one and would delete it.
  cRefPtr<cRefCount> self;
  // When the check fails the event still fires, with a null "renderer" argument.
  if (TW_ASSERT(count() > 0)) self = this;
  cRefPtr<cContext> context(new cContext(cContext::tArguments{
      cValueNamedRefNonSerializable::create("renderer", self),
      cValueOf<kValueInt, cValueNamed>::create("classes", 0xffff),
  }));
  // Found by name because another module may have registered the event first, and its object is
  // then the shared one.
  cEvent::find(fullName)->fireNow(context);
}

}  // namespace Tarnwick::Renderer
