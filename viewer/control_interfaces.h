// What a container or a script sees of the viewer control: its automation
// interface, its event interface, its class and the type library that
// describes them, and the registry entries of the class.
#pragma once

#include <array>

#include "platform/com/registrar.h"
#include "platform/com/type_table.h"
#include "viewer/automation_interfaces.h"

namespace Tarnwick::Viewer {

using namespace Platform;

inline constexpr GUID kViewerLibid = guid("B724F15E-0C9E-46B9-9B4C-A00FACD3483D");
// The module's AppID is the library's id.
inline constexpr GUID kViewerAppId = kViewerLibid;
inline constexpr CLSID kTarnwickCtlClsid = guid("22867781-09AF-4C96-BFC1-2CD83EDCAF82");
inline constexpr const char* kTarnwickCtlProgId = "Tarnwick.mobuControl";

struct ITarnwickCtl : IDispatch {
  static constexpr IID iid = guid("D9F5F34E-A1D4-4459-9B0A-A32A9409DD6B");
  using tBase = IDispatch;

  // The scene file the control was told to show. Setting it to any text,
  // the one it holds included, loads that file as LoadSceneFromFile does
  // (null loads nothing); S_OK whatever the load did. It reads back the
  // new text at once, also while its scene waits for the frame's end.
  virtual HRESULT get_URL(BSTR* value) = 0;
  virtual HRESULT put_URL(BSTR value) = 0;
  // The automation object of the scene the control shows now.
  virtual HRESULT get_Scene(IqoScene** value) = 0;
  // The scene stored as a resource of a module file. E_FAIL, with nothing
  // changed, when the file, the resource or its bytes cannot be had; S_OK
  // once they could, whatever the bytes hold. Asked for inside one of the
  // control's events, bytes that begin as a scene file does land at the
  // end of the control's frame (Scene gives the former scene until then);
  // any others are refused at once, as outside.
  virtual HRESULT LoadSceneFromResource(BSTR moduleFile, BSTR resourceName, BSTR resourceType) = 0;
  // Loads a scene file: a path, or a name on the search paths or in a
  // mounted store. S_OK whatever the load did: a file that cannot be
  // loaded is logged ("Cannot load the scene '...': not found"), and when
  // the URL came from a property bag, told to the bag's error log.
  // Asked for inside one of the control's events (a call the host makes
  // from code the engine runs while it draws a frame, fires an event or
  // reads a scene), the file is checked at once: one that is missing,
  // cannot be opened or is not a scene file fails then, as outside. Any
  // other lands at the end of the control's frame: until then Scene and
  // the application's "loadedFile" still give the former scene. A failure
  // the file meets only when it lands (damaged further in, gone meanwhile)
  // is logged and told to the bag's error log then, as one met at once is.
  virtual HRESULT LoadSceneFromFile(BSTR file) = 0;
  virtual HRESULT Run(BSTR command) = 0;
  virtual HRESULT RunFile(BSTR file) = 0;
  virtual HRESULT IsApplicationReady(int16_t* ready) = 0;
};

inline constexpr IID kTarnwickCtlEventsIid = guid("67F170E3-FFA2-47D8-86ED-74F70C9EB10C");
// The control's outgoing interface, as its sinks implement it.
struct ITarnwickCtlEvents : IDispatch {
  static constexpr IID iid = kTarnwickCtlEventsIid;
  using tBase = IDispatch;
};

namespace ParamNames {
inline constexpr const char* kLoadSceneFromResource[] = {"peFile", "resName", "resType"};
inline constexpr const char* kFile[] = {"file"};
inline constexpr const char* kRun[] = {"command"};
inline constexpr const char* kMouseEvent[] = {"x", "y", "material", "wx", "wy", "wz"};
inline constexpr const char* kTriggerEvent[] = {"Name", "wx", "wy", "wz", "yaw"};
inline constexpr const char* kFrameEvent[] = {"Name", "frameNumber"};
inline constexpr const char* kLinkEvent[] = {"Name", "value"};
}  // namespace ParamNames

inline constexpr auto kTarnwickCtlMembers = dispatchMembers(2, {
    propertyGet<&ITarnwickCtl::get_URL>("URL", 1, "property URL"),
    propertyPut<&ITarnwickCtl::put_URL>("URL", 1, "property URL"),
    propertyGet<&ITarnwickCtl::get_Scene>("Scene", 2, "property Scene"),
    named(method<&ITarnwickCtl::LoadSceneFromResource>("LoadSceneFromResource", 3, "method LoadSceneFromResource"),
          ParamNames::kLoadSceneFromResource),
    named(method<&ITarnwickCtl::LoadSceneFromFile>("LoadSceneFromFile", 4, "method LoadSceneFromFile"),
          ParamNames::kFile),
    named(method<&ITarnwickCtl::Run>("Run", 5, "method Run"), ParamNames::kRun),
    named(method<&ITarnwickCtl::RunFile>("RunFile", 6, "method RunFile"), ParamNames::kFile),
    method<&ITarnwickCtl::IsApplicationReady>("IsApplicationReady", 7, "method IsApplicationReady"),
});
inline constexpr tInterface kITarnwickCtl{"ITarnwickCtl", ITarnwickCtl::iid, nullptr, eInterfaceKind::dual,
                                          "ITarnwickCtl Interface", kTarnwickCtlMembers};

inline constexpr VARTYPE kMouseEventParams[] = {VT_I4, VT_I4, VT_BSTR, VT_R4, VT_R4, VT_R4};
inline constexpr VARTYPE kTriggerEventParams[] = {VT_BSTR, VT_R4, VT_R4, VT_R4, VT_R4};
inline constexpr VARTYPE kFrameEventParams[] = {VT_BSTR, VT_I4};
inline constexpr VARTYPE kLinkEventParams[] = {VT_BSTR, VT_BSTR};
inline constexpr tMember kTarnwickCtlEventMembers[] = {
    named(eventMethod("MouseEnter", 1, kMouseEventParams, "method MouseEnter"), ParamNames::kMouseEvent),
    named(eventMethod("MouseLeave", 2, kMouseEventParams, "method MouseLeave"), ParamNames::kMouseEvent),
    named(eventMethod("MouseClick", 3, kMouseEventParams, "method MouseClick"), ParamNames::kMouseEvent),
    eventMethod("Start", 4, {}, "method Start"),
    eventMethod("Loaded", 5, {}, "method Loaded"),
    eventMethod("Stop", 6, {}, "method Stop"),
    named(eventMethod("TriggerEnter", 7, kTriggerEventParams, "method TriggerEnter"), ParamNames::kTriggerEvent),
    named(eventMethod("TriggerLeave", 8, kTriggerEventParams, "method TriggerLeave"), ParamNames::kTriggerEvent),
    named(eventMethod("Frame", 9, kFrameEventParams, "method Frame"), ParamNames::kFrameEvent),
    named(eventMethod("Link", 10, kLinkEventParams, "method Link"), ParamNames::kLinkEvent),
};
inline constexpr tInterface kITarnwickCtlEvents{"_ITarnwickCtlEvents", kTarnwickCtlEventsIid, nullptr,
                                                eInterfaceKind::dispatch, "_ITarnwickCtlEvents Interface",
                                                kTarnwickCtlEventMembers};

inline constexpr tCoClass kTarnwickCtlClass{"TarnwickCtl", kTarnwickCtlClsid, "Tarnwick Scene Viewer Control",
                                            true, true, &kITarnwickCtl, &kITarnwickCtlEvents};

// Two lists as one.
template <class T, size_t A, size_t B>
consteval std::array<T, A + B> joined(const T (&a)[A], const T (&b)[B]) {
  std::array<T, A + B> out{};
  for (size_t i = 0; i < A; ++i) out[i] = a[i];
  for (size_t i = 0; i < B; ++i) out[A + i] = b[i];
  return out;
}

inline constexpr const tInterface* kViewerOwnInterfaces[] = {
    &kITarnwickCtl, &kITarnwickCtlEvents, &kIqoComponent, &kIqoScene, &kIqoNode, &kIqoNodeGeometry,
    &kIqoNodeDummy, &kIqoMesh, &kIqoTimeline, &kIqoMaterial};
inline constexpr const tCoClass* kViewerOwnClasses[] = {
    &kTarnwickCtlClass,  &kCqoSceneClass,    &kCqoMeshClass,    &kCqoNodeClass, &kCqoNodeGeometryClass,
    &kCqoNodeDummyClass, &kCqoTimelineClass, &kCqoMaterialClass};
inline constexpr auto kViewerInterfaces = joined(kViewerOwnInterfaces, kDeclaredInterfaces);
inline constexpr auto kViewerClasses = joined(kViewerOwnClasses, kDeclaredClasses);
inline constexpr tTypeLibrary kViewerLibrary{"ViewerActiveX", kViewerLibid, 1, 0, 1033,
                                             "TarnwickActiveX 1.0 Type Library", kViewerInterfaces,
                                             kViewerClasses, kViewerRecords, kViewerEnums};

// The class's registry entries below the classes root.
inline constexpr tRegistrarRow kTarnwickCtlRegistration[] = {
    {"Tarnwick.mobuControl.1", nullptr, "Tarnwick Scene Viewer Control"},
    {"Tarnwick.mobuControl.1\\CLSID", nullptr, "%CLSID%"},
    {"Tarnwick.mobuControl.1\\Insertable"},
    {"Tarnwick.mobuControl", nullptr, "Tarnwick Scene Viewer Control"},
    {"Tarnwick.mobuControl\\CLSID", nullptr, "%CLSID%"},
    {"Tarnwick.mobuControl\\CurVer", nullptr, "Tarnwick.mobuControl.1"},
    {"CLSID", nullptr, nullptr, eRegistrarFlag::noRemove},
    {"CLSID\\%CLSID%", nullptr, "Tarnwick Scene Viewer Control", eRegistrarFlag::forceRemove},
    {"CLSID\\%CLSID%\\ProgID", nullptr, "Tarnwick.mobuControl.1"},
    {"CLSID\\%CLSID%\\VersionIndependentProgID", nullptr, "Tarnwick.mobuControl"},
    {"CLSID\\%CLSID%\\Programmable", nullptr, nullptr, eRegistrarFlag::forceRemove},
    {"CLSID\\%CLSID%\\InprocServer32", nullptr, "%MODULE%"},
    {"CLSID\\%CLSID%\\InprocServer32", "ThreadingModel", "Apartment"},
    {"CLSID\\%CLSID%", "AppID", "{B724F15E-0C9E-46B9-9B4C-A00FACD3483D}"},
    {"CLSID\\%CLSID%\\Control", nullptr, nullptr, eRegistrarFlag::forceRemove},
    {"CLSID\\%CLSID%\\Insertable", nullptr, nullptr, eRegistrarFlag::forceRemove},
    {"CLSID\\%CLSID%\\ToolboxBitmap32", nullptr, "%MODULE%, 102", eRegistrarFlag::forceRemove},
    {"CLSID\\%CLSID%\\MiscStatus", nullptr, "0"},
    {"CLSID\\%CLSID%\\MiscStatus\\1", nullptr, "131473"},
    {"CLSID\\%CLSID%\\TypeLib", nullptr, "{B724F15E-0C9E-46B9-9B4C-A00FACD3483D}"},
    {"CLSID\\%CLSID%\\Version", nullptr, "1.0"},
    {"CLSID\\%CLSID%\\Implemented Categories"},
    {"CLSID\\%CLSID%\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}"},
    {"CLSID\\%CLSID%\\Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}"},
    {"Component Categories", nullptr, nullptr, eRegistrarFlag::noRemove},
    {"Component Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}", nullptr, nullptr, eRegistrarFlag::noRemove},
    {"Component Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}\\409", nullptr,
     "Controls that are safely scriptable"},
    {"Component Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}", nullptr, nullptr, eRegistrarFlag::noRemove},
    {"Component Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}\\409", nullptr,
     "Controls safely initializable from persistent data"},
    {"AppID", nullptr, nullptr, eRegistrarFlag::noRemove},
    {"AppID\\{B724F15E-0C9E-46B9-9B4C-A00FACD3483D}", nullptr, "TarnwickActiveX"},
    {"AppID\\mobuControl.DLL", "AppID", "{B724F15E-0C9E-46B9-9B4C-A00FACD3483D}"},
};

// The type library's registration: the library, found in the module, and
// the interfaces it describes, marshalled through the automation marshaller.
#define TW_LIBRARY_KEY "TypeLib\\{B724F15E-0C9E-46B9-9B4C-A00FACD3483D}"
#define TW_INTERFACE_ROWS(iid, name)                                                   \
  {"Interface\\" iid, nullptr, name},                                                   \
  {"Interface\\" iid "\\ProxyStubClsid32", nullptr, "{00020424-0000-0000-C000-000000000046}"}, \
  {"Interface\\" iid "\\TypeLib", nullptr, "{B724F15E-0C9E-46B9-9B4C-A00FACD3483D}"},    \
  {"Interface\\" iid "\\TypeLib", "Version", "1.0"}
inline constexpr tRegistrarRow kViewerLibraryRegistration[] = {
    {"TypeLib", nullptr, nullptr, eRegistrarFlag::noRemove},
    {TW_LIBRARY_KEY},
    {TW_LIBRARY_KEY "\\1.0", nullptr, "TarnwickActiveX 1.0 Type Library"},
    {TW_LIBRARY_KEY "\\1.0\\FLAGS", nullptr, "0"},
    {TW_LIBRARY_KEY "\\1.0\\0"},
    {TW_LIBRARY_KEY "\\1.0\\0\\linux64", nullptr, "%MODULE%"},
    {"Interface", nullptr, nullptr, eRegistrarFlag::noRemove},
    TW_INTERFACE_ROWS("{D9F5F34E-A1D4-4459-9B0A-A32A9409DD6B}", "ITarnwickCtl"),
    TW_INTERFACE_ROWS("{67F170E3-FFA2-47D8-86ED-74F70C9EB10C}", "_ITarnwickCtlEvents"),
};
#undef TW_INTERFACE_ROWS
#undef TW_LIBRARY_KEY

}  // namespace Tarnwick::Viewer
