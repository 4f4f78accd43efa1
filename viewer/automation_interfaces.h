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
struct TqoVector2f {
  float x, y;
};
struct TqoVector3f {
  float x, y, z;
};
struct TqoVector4f {
  float x, y, z, w;
};
struct TqoVector2s {
  int16_t x, y;
};
struct TqoVector3s {
  int16_t x, y, z;
};
struct TqoVector4s {
  int16_t x, y, z, w;
};
struct TqoIndices {
  uint8_t i0, i1, i2, i3;
};
struct TqoFace {
  uint32_t indices[3];
  uint32_t faceFlags;
};

enum EqoStream : int32_t {
  EqoStreamVoid = 0,
  EqoStreamScalar = 1,
  EqoStreamVector2f = 2,
  EqoStreamVector3f = 3,
  EqoStreamVector4f = 4,
  EqoStreamShort = 5,
  EqoStreamVector2s = 6,
  EqoStreamVector3s = 7,
  EqoStreamVector4s = 8,
  EqoStreamColour = 9,
  EqoStreamIndices = 10,
};
enum EqoOptimizeQuality : int32_t { EqoOQHigh = 0, EqoOQLow = 1, EqoOQLowNoSort = 2 };

struct TqoStream {
  EqoStream type;
  int32_t dynamic;
  BSTR* bindings;
  uint32_t numBindings;
};

static_assert(sizeof(TqoMatrix4f) == 64);
static_assert(sizeof(TqoBounds3f) == 24);
static_assert(sizeof(TqoVector2f) == 8 && sizeof(TqoVector3f) == 12 && sizeof(TqoVector4f) == 16);
static_assert(sizeof(TqoVector2s) == 4 && sizeof(TqoVector3s) == 6 && sizeof(TqoVector4s) == 8);
static_assert(sizeof(TqoIndices) == 4);
static_assert(sizeof(TqoFace) == 16);
static_assert(sizeof(TqoStream) == 24, "the stored layout with 64-bit pointers");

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

struct IqoNodeDummy : IqoNode {
  static constexpr IID iid = guid("700DF8DA-2317-41EE-80FE-5FC748850407");
  using tBase = IqoNode;
};

struct IqoTimeline : IqoComponent {
  static constexpr IID iid = guid("B5D4E851-DA0E-464D-A01A-325095DA7175");
  using tBase = IqoComponent;
};

struct IqoMaterial : IqoComponent {
  static constexpr IID iid = guid("7ADC4000-A872-4F2A-A7C2-8E1B01B19C0A");
  using tBase = IqoComponent;
};

struct IqoMesh : IqoComponent {
  static constexpr IID iid = guid("133FCEAE-BAB2-4DCB-9436-AC9B24F3BBBE");
  using tBase = IqoComponent;
  virtual HRESULT get_NumStreams(uint32_t* value) = 0;
  virtual HRESULT get_NumVertices(uint32_t* value) = 0;
  virtual HRESULT put_NumVertices(uint32_t value) = 0;
  virtual HRESULT get_NumFaces(uint32_t* value) = 0;
  virtual HRESULT put_NumFaces(uint32_t value) = 0;
  virtual HRESULT get_Bounds(TqoBounds3f* value) = 0;
  virtual HRESULT SetVertexScalar(uint32_t vertex, uint32_t stream, float v) = 0;
  virtual HRESULT SetVertexVector2f(uint32_t vertex, uint32_t stream, TqoVector2f v) = 0;
  virtual HRESULT SetVertexVector3f(uint32_t vertex, uint32_t stream, TqoVector3f v) = 0;
  virtual HRESULT SetVertexVector4f(uint32_t vertex, uint32_t stream, TqoVector4f v) = 0;
  virtual HRESULT SetVertexShort(uint32_t vertex, uint32_t stream, int16_t v) = 0;
  virtual HRESULT SetVertexVector2s(uint32_t vertex, uint32_t stream, TqoVector2s v) = 0;
  virtual HRESULT SetVertexVector3s(uint32_t vertex, uint32_t stream, TqoVector3s v) = 0;
  virtual HRESULT SetVertexVector4s(uint32_t vertex, uint32_t stream, TqoVector4s v) = 0;
  virtual HRESULT SetVertexColour(uint32_t vertex, uint32_t stream, uint32_t v) = 0;
  virtual HRESULT SetVertexIndices(uint32_t vertex, uint32_t stream, TqoIndices v) = 0;
  virtual HRESULT GetVertexScalar(uint32_t vertex, uint32_t stream, float* v) = 0;
  virtual HRESULT GetVertexVector2f(uint32_t vertex, uint32_t stream, TqoVector2f* v) = 0;
  virtual HRESULT GetVertexVector3f(uint32_t vertex, uint32_t stream, TqoVector3f* v) = 0;
  virtual HRESULT GetVertexVector4f(uint32_t vertex, uint32_t stream, TqoVector4f* v) = 0;
  virtual HRESULT GetVertexShort(uint32_t vertex, uint32_t stream, int16_t* v) = 0;
  virtual HRESULT GetVertexVector2s(uint32_t vertex, uint32_t stream, TqoVector2s* v) = 0;
  virtual HRESULT GetVertexVector3s(uint32_t vertex, uint32_t stream, TqoVector3s* v) = 0;
  virtual HRESULT GetVertexVector4s(uint32_t vertex, uint32_t stream, TqoVector4s* v) = 0;
  virtual HRESULT GetVertexColour(uint32_t vertex, uint32_t stream, uint32_t* v) = 0;
  virtual HRESULT GetVertexIndices(uint32_t vertex, uint32_t stream, TqoIndices* v) = 0;
  virtual HRESULT SetFace(uint32_t face, TqoFace v) = 0;
  virtual HRESULT GetFace(uint32_t face, TqoFace* v) = 0;
  virtual HRESULT Optimize(EqoOptimizeQuality quality) = 0;
  virtual HRESULT MakeTangentSpace(int32_t source, BSTR tangentBinding, BSTR binormalBinding) = 0;
};

struct TqoPart {
  IqoMesh* mesh;
  IqoMaterial* material;
};
static_assert(sizeof(TqoPart) == 16, "the stored layout with 64-bit pointers");

struct IqoNodeGeometry : IqoNode {
  static constexpr IID iid = guid("2D6CCBBC-88AE-4249-89F9-F6434A7BEC9A");
  using tBase = IqoNode;
  virtual HRESULT SetParts(TqoPart* parts, uint32_t numParts) = 0;
};

struct IqoScene : IqoComponent {
  static constexpr IID iid = guid("2C69A0B8-8B25-4518-B3F8-9ADA0C724BAC");
  using tBase = IqoComponent;
  virtual HRESULT get_Metre(float* value) = 0;
  virtual HRESULT put_Metre(float value) = 0;
  virtual HRESULT get_World(IqoNode** value) = 0;
  virtual HRESULT get_Timeline(IqoTimeline** value) = 0;
  virtual HRESULT CreateMesh(BSTR name, TqoStream* streams, uint32_t numStreams, uint32_t numVertices,
                             uint32_t numFaces, IqoMesh** value) = 0;
  virtual HRESULT CreateNodeGeometry(BSTR name, IqoNodeGeometry** value) = 0;
  virtual HRESULT CreateNodeDummy(BSTR name, IqoNodeDummy** value) = 0;
  virtual HRESULT CreateMaterial(BSTR name, BSTR effect, IqoMaterial** value) = 0;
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
    propertyGet<&IqoScene::get_Timeline>("Timeline"),
    method<&IqoScene::CreateMesh>("CreateMesh"),
    method<&IqoScene::CreateNodeGeometry>("CreateNodeGeometry"),
    method<&IqoScene::CreateNodeDummy>("CreateNodeDummy"),
    method<&IqoScene::CreateMaterial>("CreateMaterial"),
});
inline constexpr tInterface kIqoScene{"IqoScene", IqoScene::iid, &kIqoComponent, eInterfaceKind::dual,
                                      "IqoScene Interface", kSceneMembers};

inline constexpr auto kNodeGeometryMembers = dispatchMembers(4, {
    method<&IqoNodeGeometry::SetParts>("SetParts"),
});
inline constexpr tInterface kIqoNodeGeometry{"IqoNodeGeometry", IqoNodeGeometry::iid, &kIqoNode,
                                             eInterfaceKind::dual, "IqoNodeGeometry Interface", kNodeGeometryMembers};
inline constexpr tInterface kIqoNodeDummy{"IqoNodeDummy", IqoNodeDummy::iid, &kIqoNode, eInterfaceKind::dual,
                                          "IqoNodeDummy Interface", {}};
inline constexpr tInterface kIqoTimeline{"IqoTimeline", IqoTimeline::iid, &kIqoComponent, eInterfaceKind::dual,
                                         "IqoTimeline Interface", {}};
inline constexpr tInterface kIqoMaterial{"IqoMaterial", IqoMaterial::iid, &kIqoComponent, eInterfaceKind::dual,
                                         "IqoMaterial Interface", {}};

inline constexpr auto kMeshMembers = dispatchMembers(3, {
    propertyGet<&IqoMesh::get_NumStreams>("NumStreams"),
    propertyGet<&IqoMesh::get_NumVertices>("NumVertices"),
    propertyPut<&IqoMesh::put_NumVertices>("NumVertices"),
    propertyGet<&IqoMesh::get_NumFaces>("NumFaces"),
    propertyPut<&IqoMesh::put_NumFaces>("NumFaces"),
    propertyGet<&IqoMesh::get_Bounds>("Bounds"),
    method<&IqoMesh::SetVertexScalar>("SetVertexScalar"),
    method<&IqoMesh::SetVertexVector2f>("SetVertexVector2f"),
    method<&IqoMesh::SetVertexVector3f>("SetVertexVector3f"),
    method<&IqoMesh::SetVertexVector4f>("SetVertexVector4f"),
    method<&IqoMesh::SetVertexShort>("SetVertexShort"),
    method<&IqoMesh::SetVertexVector2s>("SetVertexVector2s"),
    method<&IqoMesh::SetVertexVector3s>("SetVertexVector3s"),
    method<&IqoMesh::SetVertexVector4s>("SetVertexVector4s"),
    method<&IqoMesh::SetVertexColour>("SetVertexColour"),
    method<&IqoMesh::SetVertexIndices>("SetVertexIndices"),
    method<&IqoMesh::GetVertexScalar>("GetVertexScalar"),
    method<&IqoMesh::GetVertexVector2f>("GetVertexVector2f"),
    method<&IqoMesh::GetVertexVector3f>("GetVertexVector3f"),
    method<&IqoMesh::GetVertexVector4f>("GetVertexVector4f"),
    method<&IqoMesh::GetVertexShort>("GetVertexShort"),
    method<&IqoMesh::GetVertexVector2s>("GetVertexVector2s"),
    method<&IqoMesh::GetVertexVector3s>("GetVertexVector3s"),
    method<&IqoMesh::GetVertexVector4s>("GetVertexVector4s"),
    method<&IqoMesh::GetVertexColour>("GetVertexColour"),
    method<&IqoMesh::GetVertexIndices>("GetVertexIndices"),
    method<&IqoMesh::SetFace>("SetFace"),
    method<&IqoMesh::GetFace>("GetFace"),
    method<&IqoMesh::Optimize>("Optimize"),
    method<&IqoMesh::MakeTangentSpace>("MakeTangentSpace"),
});
inline constexpr tInterface kIqoMesh{"IqoMesh", IqoMesh::iid, &kIqoComponent, eInterfaceKind::dual,
                                     "IqoMesh Interface", kMeshMembers};

inline constexpr tCoClass kCqoSceneClass{"CqoScene", guid("2F8DBD05-5BAB-4A77-835D-F2704D4A509A"), nullptr, false,
                                         false, &kIqoScene, nullptr};
inline constexpr tCoClass kCqoNodeClass{"CqoNode", guid("C575F464-E04A-4890-83B0-BBE6C8D94D49"), nullptr, false,
                                        false, &kIqoNode, nullptr};
inline constexpr tCoClass kCqoMeshClass{"CqoMesh", guid("0485FCFC-EDEB-4DE1-91CF-EAC74520BF47"), nullptr, false,
                                        false, &kIqoMesh, nullptr};
inline constexpr tCoClass kCqoNodeGeometryClass{"CqoNodeGeometry", guid("2E90FA7C-8951-4EF7-B70D-8A82C2F5D7B1"),
                                                nullptr, false, false, &kIqoNodeGeometry, nullptr};
inline constexpr tCoClass kCqoNodeDummyClass{"CqoNodeDummy", guid("2A1150DE-CD75-4837-833C-05B49FD30F70"), nullptr,
                                             false, false, &kIqoNodeDummy, nullptr};
inline constexpr tCoClass kCqoTimelineClass{"CqoTimeline", guid("D64C9B1D-91AA-453B-B3D6-E41921D0110E"), nullptr,
                                            false, false, &kIqoTimeline, nullptr};
inline constexpr tCoClass kCqoMaterialClass{"CqoMaterial", guid("D6AF383D-6EC4-4C3A-92EB-A6C5F07BD884"), nullptr,
                                            false, false, &kIqoMaterial, nullptr};

}  // namespace Tarnwick::Viewer
