// Argument lists of arbitrary types and counts sent late bound to every
// member of a mesh's and a node's automation objects. Every call must come
// back with a result code; nothing may leak, crash or corrupt the objects.
// A mesh takes as many vertices and faces as the memory holds, so the
// target leaves out the calls that would ask it for more than a few.
//
// Input: a sequence of calls. Each call: target (even: the mesh, odd: a
// node), member row, call kind, argument count, then per argument a tag
// selector and 8 value bytes (text arguments: a length byte and that many
// bytes; records: the 8 bytes pick the record type, whether it is one
// record or an array of them and how many, then each record's bytes).
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "scene/core/node_dummy.h"
#include "scene/geometry/mesh.h"
#include "viewer/automation.h"

using namespace Tarnwick;
using namespace Tarnwick::Platform;

namespace {

using tReader = Tarnwick::Fuzz::tByteReader;

// The most vertices or faces the target lets a call ask a mesh for.
constexpr uint32_t kCountMax = 1u << 16;

constexpr VARTYPE kTags[] = {VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_UI4, VT_R4, VT_R8, VT_BOOL, VT_BSTR, VT_DISPATCH,
                             VT_UNKNOWN, VT_RECORD};
constexpr WORD kKinds[] = {DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT,
                           DISPATCH_METHOD | DISPATCH_PROPERTYGET};

// Fills a record of the library from the input: numbers from its bytes,
// interfaces with the target's objects, pointers with nothing (a client's
// pointers are its own to keep valid).
void recordFill(tReader& in, const Platform::tRecord& type, IRecordInfo* info, void* record,
                IDispatch* const (&objects)[3]) {
  for (const Platform::tField& f : type.fields) {
    uint8_t* at = static_cast<uint8_t*>(record) + f.offset;
    if (f.kind == Platform::eFieldKind::interface) {
      VARIANT object = variantDispatch(objects[in.byte() % 3]);
      std::u16string name = utf16FromUtf8(f.name);
      info->PutField(INVOKE_PROPERTYPUTREF, record, name.c_str(), &object);
      VariantClear(&object);
    } else if (f.kind != Platform::eFieldKind::pointer) {
      const size_t bytes = f.vt == VT_UI1 ? 1 : f.vt == VT_I2 ? 2 : 4;
      for (size_t b = 0; b < bytes * f.count; ++b) at[b] = in.byte();
    }
  }
}

// One record, or an array of up to four, of a type of the library.
void record(tReader& in, uint64_t bits, IDispatch* const (&objects)[3], VARIANT& v) {
  const Platform::tRecord& type = *Viewer::kViewerRecords[bits % std::size(Viewer::kViewerRecords)];
  IRecordInfo* info = nullptr;
  Platform::recordInfoCreate(type, nullptr, &info);
  if (bits & 0x100) {
    v.vt = VT_ARRAY | VT_RECORD;
    v.parray = SafeArrayCreateVectorEx(VT_RECORD, 0, ULONG(bits >> 16) % 5, info);
    for (ULONG i = 0; v.parray && i < v.parray->rgsabound[0].cElements; ++i)
      recordFill(in, type, info, static_cast<uint8_t*>(v.parray->pvData) + i * v.parray->cbElements, objects);
    info->Release();
    return;
  }
  v.vt = VT_RECORD;
  v.record = {info->RecordCreate(), info};
  recordFill(in, type, info, v.record.pvRecord, objects);
}

VARIANT argument(tReader& in, IDispatch* const (&objects)[3]) {
  VARIANT v;
  VariantInit(&v);
  v.vt = kTags[in.byte() % std::size(kTags)];
  const uint64_t bits = in.bytes(8);
  switch (v.vt) {
    case VT_BSTR: {
      const uint8_t length = in.byte();
      std::string text;
      for (uint8_t i = 0; i < length && in.more(); ++i) text += char(in.byte());
      v.bstrVal = bstrFromUtf8(text);
      break;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      IDispatch* object = objects[bits % 3];  // the mesh, the node, or null
      if (object) object->AddRef();
      v.pdispVal = object;
      break;
    }
    case VT_RECORD:
      record(in, bits, objects, v);
      break;
    default:
      v.llVal = int64_t(bits);
      break;
  }
  return v;
}

// A member that sets how many vertices or faces a mesh holds.
bool countMember(const Platform::tInterface& info, DISPID id) {
  for (const Platform::tMember& member : info.members)
    if (member.dispid == id &&
        (std::strcmp(member.name, "NumVertices") == 0 || std::strcmp(member.name, "NumFaces") == 0))
      return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int position = Renderer::vertexComponentFromName("Position0");
  Util::cRefPtr<Scene::cMesh> mesh(new Scene::cMesh(
      "Mesh", {{Util::kValueVector3f, false, position}, {Util::kValueFloat, false, 0}, {Util::kValueVector2f, true, 0}},
      3, 2));
  Util::cRefPtr<Scene::cNode> root(new Scene::cNodeDummy("Root"));
  Util::cRefPtr<Scene::cNode> child(new Scene::cNodeDummy("Child"));
  child->parentSet(root);
  cComPtr<Viewer::IqoMesh> meshObject;
  cComPtr<Viewer::IqoNode> rootObject, childObject;
  if (failed(Viewer::meshProxyGet(mesh.get(), meshObject.out())) ||
      failed(Viewer::nodeProxyGet(root.get(), rootObject.out())) ||
      failed(Viewer::nodeProxyGet(child.get(), childObject.out())))
    return 0;
  IDispatch* const objects[3] = {meshObject.get(), childObject.get(), nullptr};
  IDispatch* const targets[3] = {meshObject.get(), rootObject.get(), childObject.get()};
  const Platform::tInterface* infos[3] = {&Viewer::kIqoMesh, &Viewer::kIqoNode, &Viewer::kIqoNode};

  tReader in{data, size};
  for (int calls = 0; in.more() && calls < 64; ++calls) {
    const uint8_t which = in.byte() % 3;
    const Platform::tInterface& info = *infos[which];
    const uint8_t row = in.byte();
    // Rows past the interface's own reach the base's (Name, Enabled).
    DISPID id;
    if (row < info.members.size()) id = info.members[row].dispid;
    else id = Viewer::kIqoComponent.members[row % Viewer::kIqoComponent.members.size()].dispid;
    const WORD kind = kKinds[in.byte() % std::size(kKinds)];
    const uint8_t count = in.byte() % 8;
    std::vector<VARIANT> args;
    for (uint8_t i = 0; i < count; ++i) args.push_back(argument(in, objects));
    // Asked for more vertices or faces than the target allows: left out.
    bool many = false;
    if (which == 0 && countMember(info, id)) {
      for (const VARIANT& argument : args) {
        VARIANT count;
        VariantInit(&count);
        many = many || (succeeded(VariantChangeType(&count, &argument, 0, VT_UI4)) && count.ulVal > kCountMax);
        VariantClear(&count);
      }
    }
    if (many) {
      for (VARIANT& v : args) VariantClear(&v);
      continue;
    }
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.data(), kind == DISPATCH_PROPERTYPUT ? &put : nullptr, UINT(args.size()),
                      kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    UINT argError = 0;
    targets[which]->Invoke(id, IID_NULL, 0, kind, &params, &result, &exception, &argError);
    VariantClear(&result);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    for (VARIANT& v : args) VariantClear(&v);
  }
  // Whatever the calls did, the objects are whole: the mesh's arrays match
  // its count and the nodes hang together.
  for (uint32_t s = 0; s < mesh->streamCount(); ++s)
    if (!mesh->streams()[s].dynamic && mesh->streamArrays()[s].size() < size_t(mesh->vertexCount()) * mesh->elementSize(s))
      __builtin_trap();
  child->parentSet(nullptr);
  return 0;
}
