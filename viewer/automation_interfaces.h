// The automation object model's interfaces and classes, as the control's
// type library describes them: records in their stored layout, the dual
// interfaces with their automatic DISPIDs, and the classes a client gets
// from the control's Scene property.
#pragma once

#include <cstdint>

#include "platform/com/type_table.h"

namespace Tarnwick::Viewer {

using namespace Platform;

// --- records (field order is the memory layout) ------------------------------------

struct TqoMatrix4f {
  float m[16];  // row-major: element 4*r + c is row r, column c
};
struct TqoBounds3f {
  float xMin, yMin, zMin, xMax, yMax, zMax;
};
static_assert(sizeof(TqoMatrix4f) == 64);
static_assert(sizeof(TqoBounds3f) == 24);

// --- interfaces ---------------------------------------------------------------------

struct IqoComponent : IDispatch {
  static constexpr IID iid = guid("12038370-61D0-463F-B488-AA38678A41EA");
  using tBase = IDispatch;
  virtual HRESULT get_Name(BSTR* value) = 0;
  virtual HRESULT put_Name(BSTR value) = 0;
  virtual HRESULT get_Enabled(int32_t* value) = 0;
  virtual HRESULT put_Enabled(int32_t value) = 0;
};

struct IqoNode : IqoComponent {
  static constexpr IID iid = guid("60AC9695-48CB-4C6B-B6A8-6451803E318A");
  using tBase = IqoComponent;
  virtual HRESULT get_AnimationTime(uint32_t* value) = 0;
  virtual HRESULT get_Layers(uint32_t* value) = 0;
  virtual HRESULT get_Parent(IqoNode** value) = 0;
  virtual HRESULT put_Parent(IqoNode* value) = 0;
  virtual HRESULT get_NumChildren(uint32_t* value) = 0;
  virtual HRESULT Child(uint32_t n, IqoNode** value) = 0;
  virtual HRESULT get_Transform(TqoMatrix4f* value) = 0;
  virtual HRESULT put_Transform(TqoMatrix4f value) = 0;
  virtual HRESULT get_WorldTransform(TqoMatrix4f* value) = 0;
  virtual HRESULT put_WorldTransform(TqoMatrix4f value) = 0;
  virtual HRESULT get_Bounds(TqoBounds3f* value) = 0;
  virtual HRESULT get_WorldBounds(TqoBounds3f* value) = 0;
  virtual HRESULT get_Visibility(float* value) = 0;
  virtual HRESULT put_Visibility(float value) = 0;
  virtual HRESULT get_Highlight(int32_t* value) = 0;
  virtual HRESULT put_Highlight(int32_t value) = 0;
};

struct IqoScene : IqoComponent {
  static constexpr IID iid = guid("2C69A0B8-8B25-4518-B3F8-9ADA0C724BAC");
  using tBase = IqoComponent;
  virtual HRESULT get_Metre(float* value) = 0;
  virtual HRESULT put_Metre(float value) = 0;
  virtual HRESULT get_World(IqoNode** value) = 0;
};

// --- the type library's rows ------------------------------------------------------------

inline constexpr auto kComponentMembers = dispatchMembers(2, {
    propertyGet<&IqoComponent::get_Name>("Name"),
    propertyPut<&IqoComponent::put_Name>("Name"),
    propertyGet<&IqoComponent::get_Enabled>("Enabled"),
    propertyPut<&IqoComponent::put_Enabled>("Enabled"),
});
inline constexpr tInterface kIqoComponent{"IqoComponent", IqoComponent::iid, nullptr, eInterfaceKind::dual,
                                          "IqoComponent Interface", kComponentMembers};

inline constexpr auto kNodeMembers = dispatchMembers(3, {
    propertyGet<&IqoNode::get_AnimationTime>("AnimationTime"),
    propertyGet<&IqoNode::get_Layers>("Layers"),
    propertyGet<&IqoNode::get_Parent>("Parent"),
    propertyPut<&IqoNode::put_Parent>("Parent"),
    propertyGet<&IqoNode::get_NumChildren>("NumChildren"),
    method<&IqoNode::Child>("Child"),
    propertyGet<&IqoNode::get_Transform>("Transform"),
    propertyPut<&IqoNode::put_Transform>("Transform"),
    propertyGet<&IqoNode::get_WorldTransform>("WorldTransform"),
    propertyPut<&IqoNode::put_WorldTransform>("WorldTransform"),
    propertyGet<&IqoNode::get_Bounds>("Bounds"),
    propertyGet<&IqoNode::get_WorldBounds>("WorldBounds"),
    propertyGet<&IqoNode::get_Visibility>("Visibility"),
    propertyPut<&IqoNode::put_Visibility>("Visibility"),
    propertyGet<&IqoNode::get_Highlight>("Highlight"),
    propertyPut<&IqoNode::put_Highlight>("Highlight"),
});
inline constexpr tInterface kIqoNode{"IqoNode", IqoNode::iid, &kIqoComponent, eInterfaceKind::dual,
                                     "IqoNode Interface", kNodeMembers};

inline constexpr auto kSceneMembers = dispatchMembers(3, {
    propertyGet<&IqoScene::get_Metre>("Metre"),
    propertyPut<&IqoScene::put_Metre>("Metre"),
    propertyGet<&IqoScene::get_World>("World"),
});
inline constexpr tInterface kIqoScene{"IqoScene", IqoScene::iid, &kIqoComponent, eInterfaceKind::dual,
                                      "IqoScene Interface", kSceneMembers};

inline constexpr tCoClass kCqoSceneClass{"CqoScene", guid("2F8DBD05-5BAB-4A77-835D-F2704D4A509A"), nullptr, false,
                                         false, &kIqoScene, nullptr};
inline constexpr tCoClass kCqoNodeClass{"CqoNode", guid("C575F464-E04A-4890-83B0-BBE6C8D94D49"), nullptr, false,
                                        false, &kIqoNode, nullptr};

}  // namespace Tarnwick::Viewer
