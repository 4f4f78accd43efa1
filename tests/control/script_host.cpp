// A host built against an installed control that drives it the way a
// scripting bridge does, knowing nothing but the control's type library:
// it finds the enumerations' constants and the records there by name,
// builds an orange triangle five units ahead of the camera through
// GetIDsOfNames and Invoke alone and optimises it, then hides and shows the
// control within one handler, as a host re-parenting or toggling its view
// does, and saves what its window shows.
//
//   script_host DIR   writes DIR/shown.ppm after the first frames, and
//                     DIR/toggled-S-F.ppm F frames after toggle sequence S;
//                     tells each fault on standard error and ends with 1
#include <cstdio>
#include <string>
#include <vector>

#include "host/embed.h"
// Beside this file; it includes only headers an installation has.
#include "late_bound.h"

using namespace Tarnwick::Platform;
using Tarnwick::Test::constantOf;
using Tarnwick::Test::lateCall;
using Tarnwick::Test::recordArg;

namespace {

int faults = 0;

void fault(const std::string& text) {
  std::fprintf(stderr, "script_host: %s\n", text.c_str());
  ++faults;
}

std::string hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", unsigned(hr));
  return text;
}

// Calls a member by name with arguments given first to last (cleared
// after); a failure is a fault.
HRESULT call(IDispatch* object, const char* name, WORD flags, std::vector<VARIANT> args, VARIANT* result = nullptr) {
  const HRESULT hr = lateCall(object, name, flags, std::move(args), result);
  if (failed(hr)) fault(std::string(name) + " failed with " + hex(hr));
  return hr;
}

cComPtr<IDispatch> objectOf(IDispatch* from, const char* name, WORD flags, std::vector<VARIANT> args = {}) {
  cVariant result;
  if (failed(call(from, name, flags, std::move(args), result.ptr())) || result.get().vt != VT_DISPATCH) return nullptr;
  return cComPtr<IDispatch>(result.get().pdispVal);
}

// The library's one type or member of that name, found as a bridge finds
// it: the name in any case, the library's spelling back.
bool find(ITypeLib* library, const char* name, cComPtr<ITypeInfo>& info, MEMBERID& id) {
  std::string lower = name;
  for (char& c : lower) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::u16string wide = utf16FromUtf8(lower);
  BOOL known = 0;
  if (failed(library->IsName(wide.data(), 0, &known)) || !known || utf8FromUtf16(wide.c_str()) != name) {
    fault(std::string("the library does not know the name ") + name);
    return false;
  }
  ITypeInfo* found[2] = {};
  MEMBERID ids[2] = {};
  USHORT count = 2;
  if (failed(library->FindName(wide.data(), 0, found, ids, &count)) || count != 1) {
    fault(std::string("the library finds ") + std::to_string(count) + " of " + name);
    for (USHORT i = 0; i < count; ++i) found[i]->Release();
    return false;
  }
  info = cComPtr<ITypeInfo>::adopt(found[0]);
  id = ids[0];
  return true;
}

// A constant of an enumeration, by its name alone.
int32_t constant(IDispatch* object, ITypeLib* library, const char* name) {
  cComPtr<ITypeInfo> info;
  MEMBERID id = 0;
  if (!find(library, name, info, id)) return -1;
  const int32_t value = constantOf(object, name);
  if (value < 0) fault(std::string("no value for ") + name);
  return value;
}

// The description of a record type, by its name alone.
cComPtr<IRecordInfo> record(ITypeLib* library, const char* name) {
  cComPtr<ITypeInfo> info;
  MEMBERID id = 0;
  cComPtr<IRecordInfo> out;
  if (find(library, name, info, id) && failed(GetRecordInfoFromTypeInfo(info.get(), out.out())))
    fault(std::string(name) + " has no record description");
  return out;
}

// The name of the type a parameter of a member has, and the member's names
// (itself, then its parameters), as the object's type information gives
// them.
void describe(IDispatch* object, const char* member, int param, std::string& type, std::vector<std::string>& names) {
  cComPtr<ITypeInfo> info;
  cComPtr<ITypeComp> comp;
  if (failed(object->GetTypeInfo(0, 0, info.out())) || failed(info->GetTypeComp(comp.out()))) return;
  std::u16string wide = utf16FromUtf8(member);
  cComPtr<ITypeInfo> holder;
  DESCKIND kind = DESCKIND_NONE;
  BINDPTR bound{};
  if (failed(comp->Bind(wide.data(), 0, INVOKE_FUNC, holder.out(), &kind, &bound)) || kind != DESCKIND_FUNCDESC)
    return;
  const FUNCDESC* desc = bound.lpfuncdesc;
  if (param < desc->cParams && desc->lprgelemdescParam[param].tdesc.vt == VT_USERDEFINED) {
    cComPtr<ITypeInfo> user;
    cBstr text;
    if (succeeded(holder->GetRefTypeInfo(desc->lprgelemdescParam[param].tdesc.hreftype, user.out())) &&
        succeeded(user->GetDocumentation(MEMBERID_NIL, text.out(), nullptr, nullptr, nullptr)))
      type = text.utf8();
  }
  BSTR got[8] = {};
  UINT count = 0;
  if (succeeded(holder->GetNames(desc->memid, got, 8, &count)))
    for (UINT i = 0; i < count; ++i) {
      names.push_back(bstrToUtf8(got[i]));
      SysFreeString(got[i]);
    }
  holder->ReleaseFuncDesc(bound.lpfuncdesc);
}

VARIANT number(int32_t value) { return variantI4(value); }
VARIANT real(float value) { return variantR4(value); }

// A list of records, each filled by `fill` with its index.
template <class F>
VARIANT recordsArg(IRecordInfo* info, ULONG count, F fill) {
  VARIANT v;
  VariantInit(&v);
  if (!info) return v;
  v.vt = VT_ARRAY | VT_RECORD;
  v.parray = SafeArrayCreateVectorEx(VT_RECORD, 0, count, info);
  for (ULONG i = 0; i < count; ++i) {
    for (auto& [name, value] : fill(i)) {
      void* entry = static_cast<uint8_t*>(v.parray->pvData) + i * v.parray->cbElements;
      if (failed(info->PutField(INVOKE_PROPERTYPUT, entry, name, &value)))
        fault("a record field was refused: " + utf8FromUtf16(name));
      VariantClear(&value);
    }
  }
  return v;
}

cComPtr<IDispatch> childNamed(IDispatch* parent, const char* name) {
  cVariant count;
  call(parent, "NumChildren", DISPATCH_PROPERTYGET, {}, count.ptr());
  for (int32_t i = 0; i < int32_t(count.get().ulVal); ++i) {
    cComPtr<IDispatch> child = objectOf(parent, "Child", DISPATCH_METHOD, {number(i)});
    cVariant text;
    if (child && succeeded(call(child.get(), "Name", DISPATCH_PROPERTYGET, {}, text.ptr())) &&
        bstrToUtf8(text.get().bstrVal) == name)
      return child;
  }
  return nullptr;
}

// The triangle, late bound, with the constants and records of the library.
void triangleBuild(IDispatch* control) {
  cComPtr<IDispatch> scene = objectOf(control, "Scene", DISPATCH_PROPERTYGET);
  cComPtr<ITypeInfo> info;
  cComPtr<ITypeLib> library;
  if (!scene || failed(scene->GetTypeInfo(0, 0, info.out())) ||
      failed(info->GetContainingTypeLib(library.out(), nullptr))) {
    fault("no type library behind the scene");
    return;
  }
  const int32_t vector3f = constant(scene.get(), library.get(), "EqoStreamVector3f");
  const int32_t colour = constant(scene.get(), library.get(), "EqoStreamColour");
  const int32_t low = constant(scene.get(), library.get(), "EqoOQLow");
  std::printf("EqoStreamVector3f %d\nEqoStreamColour %d\nEqoOQLow %d\n", vector3f, colour, low);
  cComPtr<IRecordInfo> streamInfo = record(library.get(), "TqoStream");
  cComPtr<IRecordInfo> vectorInfo = record(library.get(), "TqoVector3f");
  cComPtr<IRecordInfo> faceInfo = record(library.get(), "TqoFace");
  cComPtr<IRecordInfo> partInfo = record(library.get(), "TqoPart");
  cComPtr<IRecordInfo> matrixInfo = record(library.get(), "TqoMatrix4f");
  if (!streamInfo || !vectorInfo || !faceInfo || !partInfo || !matrixInfo) return;

  BSTR bindings[] = {bstrFromUtf8("Position0"), bstrFromUtf8("Colour0")};
  VARIANT streams = recordsArg(streamInfo.get(), 2, [&](ULONG i) {
    VARIANT binding;
    VariantInit(&binding);
    binding.vt = VT_BYREF | VT_BSTR;
    binding.pbstrVal = &bindings[i];
    return std::vector<std::pair<const char16_t*, VARIANT>>{
        {u"type", number(i == 0 ? vector3f : colour)}, {u"bindings", binding}, {u"numBindings", number(1)}};
  });
  cComPtr<IDispatch> mesh = objectOf(scene.get(), "CreateMesh", DISPATCH_METHOD,
                                     {variantBstr("Triangle-Mesh"), streams, number(2), number(3), number(1)});
  for (BSTR b : bindings) SysFreeString(b);
  if (!mesh) return;

  std::string qualityType;
  std::vector<std::string> names;
  describe(mesh.get(), "Optimize", 0, qualityType, names);
  std::printf("Optimize takes %s", qualityType.c_str());
  for (const std::string& name : names) std::printf(" %s", name.c_str());
  std::printf("\n");

  const float corners[3][3] = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
  for (int32_t v = 0; v < 3; ++v) {
    call(mesh.get(), "SetVertexVector3f", DISPATCH_METHOD,
         {number(v), number(0),
          recordArg(vectorInfo.get(), {{u"x", real(corners[v][0])}, {u"y", real(corners[v][1])},
                                       {u"z", real(corners[v][2])}})});
    VARIANT orange;
    VariantInit(&orange);
    orange.vt = VT_UI4;
    orange.ulVal = 0xFFFF8000u;  // 0xAARRGGBB
    call(mesh.get(), "SetVertexColour", DISPATCH_METHOD, {number(v), number(1), orange});
  }
  VARIANT indices;
  VariantInit(&indices);
  indices.vt = VT_ARRAY | VT_I4;
  indices.parray = SafeArrayCreateVector(VT_I4, 0, 3);
  for (int32_t i = 0; i < 3; ++i) static_cast<int32_t*>(indices.parray->pvData)[i] = i;  // counter-clockwise
  call(mesh.get(), "SetFace", DISPATCH_METHOD,
       {number(0), recordArg(faceInfo.get(), {{u"indices", indices}, {u"faceFlags", number(0)}})});
  call(mesh.get(), "Optimize", DISPATCH_METHOD, {number(low)});

  cComPtr<IDispatch> material = objectOf(scene.get(), "CreateMaterial", DISPATCH_METHOD,
                                         {variantBstr("Triangle-Paint"), variantBstr("Standard")});
  cComPtr<IDispatch> node = objectOf(scene.get(), "CreateNodeGeometry", DISPATCH_METHOD, {variantBstr("Triangle")});
  cComPtr<IDispatch> world = objectOf(scene.get(), "World", DISPATCH_PROPERTYGET);
  if (!material || !node || !world) return;
  VARIANT parts = recordsArg(partInfo.get(), 1, [&](ULONG) {
    return std::vector<std::pair<const char16_t*, VARIANT>>{{u"mesh", variantDispatch(mesh.get())},
                                                            {u"material", variantDispatch(material.get())}};
  });
  call(node.get(), "SetParts", DISPATCH_METHOD, {parts, number(1)});
  const cComPtr<IDispatch> body = childNamed(world.get(), "Default-Body");
  const cComPtr<IDispatch> camera = body ? childNamed(body.get(), "Default-Camera") : nullptr;
  if (!camera) {
    fault("no Default-Camera below Default-Body");
    return;
  }
  call(node.get(), "Parent", DISPATCH_PROPERTYPUT, {variantDispatch(camera.get())});
  call(node.get(), "Transform", DISPATCH_PROPERTYPUT,
       {recordArg(matrixInfo.get(), {{u"m00", real(1)}, {u"m11", real(1)}, {u"m22", real(1)}, {u"m33", real(1)},
                                     {u"m32", real(-5)}})});
}

// The window's pixels as a binary PPM.
void pictureSave(const cWindow& window, const std::string& fileName) {
  std::vector<uint8_t> pixels;
  int32_t width = 0, height = 0;
  FILE* file = window.pixelsRead(pixels, width, height) ? std::fopen(fileName.c_str(), "wb") : nullptr;
  if (!file) {
    fault("cannot save " + fileName);
    return;
  }
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  for (size_t i = 0; i < pixels.size(); i += 4) {  // blue, green, red, alpha
    const uint8_t rgb[] = {pixels[i + 2], pixels[i + 1], pixels[i]};
    std::fwrite(rgb, 1, 3, file);
  }
  if (std::fclose(file) != 0) fault("cannot write " + fileName);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: script_host DIR\n");
    return 2;
  }
  const std::string folder = argv[1];
  if (!windowDisplayOpen()) {
    std::fprintf(stderr, "script_host: cannot open the X display\n");
    return 1;
  }
  windowClassRegister("Script-Host", nullptr);
  tWindowCreate create;
  create.className = "Script-Host";
  create.text = "script_host";
  create.style = kStyleOverlappedWindow | kStyleVisible;
  create.width = 320;
  create.height = 240;
  cWindow* window = windowCreate(create);
  if (!window) return 1;
  window->contentsKeep();

  {
    Tarnwick::Host::cContainer container(window);
    HRESULT hr = container.create();
    if (succeeded(hr)) hr = container.load(nullptr);
    if (succeeded(hr)) hr = container.activate();
    cComPtr<IDispatch> control;
    if (succeeded(hr)) hr = queryInterface(container.object(), control.out());
    if (failed(hr)) {
      fault("the control failed with " + hex(hr));
    } else {
      triangleBuild(control.get());
      const auto frames = [&](int count) {
        if (container.framesRun(count, 60000) != Tarnwick::Host::cContainer::eFramesEnd::Drawn)
          fault("no frames after " + std::to_string(container.frames()));
      };
      frames(3);
      pictureSave(*window, folder + "/shown.ppm");
      // Hidden and shown again with no message handed out between.
      const std::vector<std::vector<bool>> toggles = {{false, true}, {false, true, false, true}, {false, false, true}};
      for (size_t s = 0; s < toggles.size(); ++s) {
        for (bool shown : toggles[s])
          if (HRESULT toggled = container.show(shown); failed(toggled))
            fault(std::string(shown ? "show" : "hide") + " failed with " + hex(toggled));
        for (int after : {10, 20, 30}) {
          frames(10);
          pictureSave(*window, folder + "/toggled-" + std::to_string(s + 1) + "-" + std::to_string(after) + ".ppm");
        }
      }
    }
    container.show(false);
    container.release(5000);
  }
  window->destroy();
  windowsPump(0);
  windowDisplayClose();
  return faults ? 1 : 0;
}
