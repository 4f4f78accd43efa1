// The automation object model's interfaces and classes, as the control's
// type library describes them: records in their stored layout with their
// fields, the dual interfaces with their automatic DISPIDs, and the
// classes a client gets from the control's Scene property.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/com/type_table.h"

namespace Tarnwick::Viewer {

using namespace Platform;

// --- records (field order is the memory layout) ------------------------------------

struct TqoMatrix4f {
  // Element 6, for example, is row 1, column 2, and goes by the name m12 in the record's
  // description.
  float m[16];  // row-major: element 4*r + c is row r, column c
};
// The lower corner comes first, then the upper one. The engine's bounds are written into it by
// position, so swapping fields here would swap values without any compile error.
struct TqoBounds3f {
  float xMin, yMin, zMin, xMax, yMax, zMax;
};
// Eight bytes without padding. The vector records are copied straight into and out of a mesh
// stream, so their size has to equal the stream's element size.
struct TqoVector2f {
  float x, y;
};
// Twelve bytes; floats need an alignment of only 4, so no filler follows z and an array of them
// steps by 12.
struct TqoVector3f {
  float x, y, z;
};
// Sixteen bytes, the widest element that a vertex setter or getter passes.
struct TqoVector4f {
  float x, y, z, w;
};
// Two 16-bit numbers in 4 bytes, half the size of the float pair.
struct TqoVector2s {
  int16_t x, y;
};
// Six bytes, since 16-bit members ask for an alignment of 2 only. It must not grow to 8, or it
// would no longer match three packed shorts in a stream.
struct TqoVector3s {
  int16_t x, y, z;
};
// Eight bytes, the same width as TqoVector2f, so the size alone does not tell the two apart.
struct TqoVector4s {
  int16_t x, y, z, w;
};
// Four single bytes, so each index runs from 0 to 255.
struct TqoIndices {
  uint8_t i0, i1, i2, i3;
};
// Three vertex numbers for one triangle and a word of flags that belongs to the face as a whole.
struct TqoFace {
  uint32_t indices[3];
  uint32_t faceFlags;
};

// These numbers index the table kStreamTypes in automation.cpp, so a new type needs an entry at
// the same position there. The fixed 32-bit base type means that a client can send a value outside
// the list, which streamRead has to refuse.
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
// CqoMesh::Optimize translates these one by one and does not pass the number on, so a value
// outside the three is still defined there: it counts as EqoOQLow.
enum EqoOptimizeQuality : int32_t { EqoOQHigh = 0, EqoOQLow = 1, EqoOQLowNoSort = 2 };

// The enumerations' descriptions: a client that knows only the type
// library finds the constants there by name.
inline constexpr tConstant kEqoStreamConstants[] = {
    {"EqoStreamVoid", EqoStreamVoid},         {"EqoStreamScalar", EqoStreamScalar},
    {"EqoStreamVector2f", EqoStreamVector2f}, {"EqoStreamVector3f", EqoStreamVector3f},
    {"EqoStreamVector4f", EqoStreamVector4f}, {"EqoStreamShort", EqoStreamShort},
    {"EqoStreamVector2s", EqoStreamVector2s}, {"EqoStreamVector3s", EqoStreamVector3s},
    {"EqoStreamVector4s", EqoStreamVector4s}, {"EqoStreamColour", EqoStreamColour},
    {"EqoStreamIndices", EqoStreamIndices}};
// The name given as text is what a client writes, so it has to stay the same even if the C++
// constant is renamed.
inline constexpr tConstant kEqoOptimizeQualityConstants[] = {
    {"EqoOQHigh", EqoOQHigh}, {"EqoOQLow", EqoOQLow}, {"EqoOQLowNoSort", EqoOQLowNoSort}};
// Joins the enumeration's name to its constants. The row also has to be listed in kViewerEnums
// below.
inline constexpr tEnum kEqoStream{"EqoStream", GUID{}, kEqoStreamConstants};
inline constexpr tEnum kEqoOptimizeQuality{"EqoOptimizeQuality", GUID{}, kEqoOptimizeQualityConstants};
// The parameter is only a tag: its type picks the overload and the pointer is never read, so a
// null pointer of the right type is enough to get from an enumeration to its row.
constexpr const tEnum* enumOf(const EqoStream*) { return &kEqoStream; }
constexpr const tEnum* enumOf(const EqoOptimizeQuality*) { return &kEqoOptimizeQuality; }

// Describes one vertex stream for CreateMesh. The array behind bindings belongs to the client,
// numBindings says how long it is, and streamRead accepts exactly one entry. Any nonzero dynamic
// counts as set.
struct TqoStream {
  EqoStream type;
  int32_t dynamic;
  BSTR* bindings;
  uint32_t numBindings;
};

// The sizes are checked at compile time because clients build these records from the type library
// alone. A changed field type or added padding stops the build here, before it can misplace a
// client's data. Sixteen floats of 4 bytes make 64.
static_assert(sizeof(TqoMatrix4f) == 64);
// Six floats of 4 bytes.
static_assert(sizeof(TqoBounds3f) == 24);
static_assert(sizeof(TqoVector2f) == 8 && sizeof(TqoVector3f) == 12 && sizeof(TqoVector4f) == 16);
// The middle one matters most: 6 bytes prove that no padding was added after the third short.
static_assert(sizeof(TqoVector2s) == 4 && sizeof(TqoVector3s) == 6 && sizeof(TqoVector4s) == 8);
static_assert(sizeof(TqoIndices) == 4);
// Three 4-byte indices make 12, and the flags bring it to 16.
static_assert(sizeof(TqoFace) == 16);
// The two 4-byte fields fill 0 to 7, the pointer 8 to 15 and the count 16 to 19; 4 bytes of
// padding then bring the size up to a multiple of the pointer's alignment.
static_assert(sizeof(TqoStream) == 24, "the stored layout with 64-bit pointers");

// --- the records' descriptions (late binding passes them with these) ---------------

namespace RecordDetail {
// The digits are row and column, so the name at position 4*r + c is m followed by r and c;
// position 7 holds m13.
inline constexpr const char* kMatrixNames[16] = {"m00", "m01", "m02", "m03", "m10", "m11", "m12", "m13",
                                                 "m20", "m21", "m22", "m23", "m30", "m31", "m32", "m33"};
}  // namespace RecordDetail
// m00 to m33, row by row.
inline constexpr auto kTqoMatrix4fFields = []() consteval {
  // Built by a loop because the struct has one array where the description shows sixteen separate
  // floats. Entry 7 becomes m13 at offset 28. It is evaluated entirely at compile time, so nothing
  // runs at start-up.
  std::array<tField, 16> fields{};
  for (size_t i = 0; i < 16; ++i) fields[i] = field<float>(RecordDetail::kMatrixNames[i], i * sizeof(float));
  return fields;
}();
// The field lists keep the order of the struct. Each one is named k, the record, then Fields,
// because TW_RECORD puts that name together itself.
inline constexpr tField kTqoBounds3fFields[] = {TW_FIELD(TqoBounds3f, xMin), TW_FIELD(TqoBounds3f, yMin),
                                                TW_FIELD(TqoBounds3f, zMin), TW_FIELD(TqoBounds3f, xMax),
                                                TW_FIELD(TqoBounds3f, yMax), TW_FIELD(TqoBounds3f, zMax)};
// The list is separate from the struct, so a field added there stays invisible to late-bound
// clients until it is added here too.
inline constexpr tField kTqoVector2fFields[] = {TW_FIELD(TqoVector2f, x), TW_FIELD(TqoVector2f, y)};
inline constexpr tField kTqoVector3fFields[] = {TW_FIELD(TqoVector3f, x), TW_FIELD(TqoVector3f, y),
                                                TW_FIELD(TqoVector3f, z)};
// The member name serves as the field's name in the description, so renaming w in the struct would
// also rename it for clients.
inline constexpr tField kTqoVector4fFields[] = {TW_FIELD(TqoVector4f, x), TW_FIELD(TqoVector4f, y),
                                                TW_FIELD(TqoVector4f, z), TW_FIELD(TqoVector4f, w)};
// The same names as in the float pair; what tells the two records apart for a client is the field
// type and the record's own GUID.
inline constexpr tField kTqoVector2sFields[] = {TW_FIELD(TqoVector2s, x), TW_FIELD(TqoVector2s, y)};
inline constexpr tField kTqoVector3sFields[] = {TW_FIELD(TqoVector3s, x), TW_FIELD(TqoVector3s, y),
                                                TW_FIELD(TqoVector3s, z)};
inline constexpr tField kTqoVector4sFields[] = {TW_FIELD(TqoVector4s, x), TW_FIELD(TqoVector4s, y),
                                                TW_FIELD(TqoVector4s, z), TW_FIELD(TqoVector4s, w)};
// Four separate fields and not an array, which lets a client reach each index by its own name.
inline constexpr tField kTqoIndicesFields[] = {TW_FIELD(TqoIndices, i0), TW_FIELD(TqoIndices, i1),
                                               TW_FIELD(TqoIndices, i2), TW_FIELD(TqoIndices, i3)};
// Here the array stays one field called indices, unlike the matrix, whose elements are spread out
// under their own names.
inline constexpr tField kTqoFaceFields[] = {TW_FIELD(TqoFace, indices), TW_FIELD(TqoFace, faceFlags)};
// All four fields are described, bindings as a pointer. The pair bindings and numBindings is tied
// together only by the code that reads it, not by these rows.
inline constexpr tField kTqoStreamFields[] = {TW_FIELD(TqoStream, type), TW_FIELD(TqoStream, dynamic),
                                              TW_FIELD(TqoStream, bindings), TW_FIELD(TqoStream, numBindings)};

// Makes two things from one line: the record's row and a recordOf overload that finds the row from
// the type. TW_RECORD(TqoFace, ...) gives kTqoFace with the fields of kTqoFaceFields, so that list
// must already be declared above.
#define TW_RECORD(R, id)                                                                           \
  inline constexpr tRecord k##R{#R, guid(id), sizeof(R), alignof(R), k##R##Fields};                \
  constexpr const tRecord* recordOf(const R*) { return &k##R; }
// The GUIDs identify the records to clients and must stay as they are; a record whose layout
// changes would need a new one. TqoPart is missing here because it holds interface pointers and
// has to wait until those interfaces are declared.
TW_RECORD(TqoMatrix4f, "4A8469F4-2C48-40AD-8CF9-E8BBC5227046")
TW_RECORD(TqoBounds3f, "4515C12E-4F16-40B8-9F87-D90051812E64")
TW_RECORD(TqoVector2f, "508168AF-BBF8-4025-87C4-64EFDA97F272")
TW_RECORD(TqoVector3f, "61251E64-180C-43D4-8729-2C2D6F7F6581")
TW_RECORD(TqoVector4f, "D01A0431-57E7-42A5-973F-E7CFD7AF5129")
TW_RECORD(TqoVector2s, "583AD85C-15FC-45F4-A35C-2D2C5B0A2906")
TW_RECORD(TqoVector3s, "C09D1C6E-7E6B-4365-B42B-58E377BEEC9E")
TW_RECORD(TqoVector4s, "C177BD0B-5749-4BD3-8B70-7F9E6BEC89D4")
TW_RECORD(TqoIndices, "9D476D19-091C-4068-85DC-102C041FBE06")
TW_RECORD(TqoFace, "37B2CE45-DAA3-4843-9EBF-389205F51049")
TW_RECORD(TqoStream, "FB638992-6F2B-4079-A0A5-C3EDC07F4D40")

// --- interfaces ---------------------------------------------------------------------

struct IqoComponent : IDispatch {
  // Clients ask for the interface by this number, so it is fixed together with the methods below.
  // Changing their order or signatures under the same number would break clients that are already
  // built.
  static constexpr IID iid = guid("12038370-61D0-463F-B488-AA38678A41EA");
  using tBase = IDispatch;
  // The order of the virtual functions is the order of the slots that early-bound clients call. By
  // COM convention the caller owns the string it receives and frees it.
  virtual HRESULT get_Name(BSTR* value) = 0;
  // The string stays the caller's; the implementation converts it to UTF-8 and does not keep the
  // pointer.
  virtual HRESULT put_Name(BSTR value) = 0;
  // A 32-bit integer and not a VARIANT_BOOL, so true reads as 1 and not as -1.
  virtual HRESULT get_Enabled(int32_t* value) = 0;
  virtual HRESULT put_Enabled(int32_t value) = 0;
};

// Its slots follow the four of IqoComponent, so a method added to the base would move all of
// these.
struct IqoNode : IqoComponent {
  // Any node's wrapper answers to this number, whatever its class, and nodes reached through
  // Parent, Child or World are handed out under it.
  static constexpr IID iid = guid("60AC9695-48CB-4C6B-B6A8-6451803E318A");
  using tBase = IqoComponent;
  virtual HRESULT get_AnimationTime(uint32_t* value) = 0;
  virtual HRESULT get_Layers(uint32_t* value) = 0;
  // The node comes with a reference for the caller, or as null when there is no parent, still with
  // S_OK. A client climbing the tree must test the pointer and not just the result.
  virtual HRESULT get_Parent(IqoNode** value) = 0;
  // Refuses null, objects that are not wrappers of nodes, and any node that would close a loop,
  // all with E_FAIL and with the tree unchanged.
  virtual HRESULT put_Parent(IqoNode* value) = 0;
  virtual HRESULT get_NumChildren(uint32_t* value) = 0;
  // Counts from 0. An index at or past NumChildren gives E_INVALIDARG and a null node, and the
  // result carries a reference for the caller.
  virtual HRESULT Child(uint32_t n, IqoNode** value) = 0;
  virtual HRESULT get_Transform(TqoMatrix4f* value) = 0;
  // The matrix is passed by value, all 64 bytes of it. Changing one element therefore takes a
  // read, a change and a write of the whole record.
  virtual HRESULT put_Transform(TqoMatrix4f value) = 0;
  virtual HRESULT get_WorldTransform(TqoMatrix4f* value) = 0;
  virtual HRESULT put_WorldTransform(TqoMatrix4f value) = 0;
  // Read-only like the layers and the animation time; there is no setter for the bounds in this
  // interface.
  virtual HRESULT get_Bounds(TqoBounds3f* value) = 0;
  virtual HRESULT get_WorldBounds(TqoBounds3f* value) = 0;
  virtual HRESULT get_Visibility(float* value) = 0;
  virtual HRESULT put_Visibility(float value) = 0;
  // The same convention as Enabled: reads as 0 or 1, and any nonzero value sets it.
  virtual HRESULT get_Highlight(int32_t* value) = 0;
  virtual HRESULT put_Highlight(int32_t value) = 0;
};

// Adds no methods. Its own number is still useful, since a client can query for it to learn
// whether a wrapper was made as a dummy's.
struct IqoNodeDummy : IqoNode {
  static constexpr IID iid = guid("700DF8DA-2317-41EE-80FE-5FC748850407");
  using tBase = IqoNode;
};

// Nothing beyond the component's name and enabled flag. A client gets it from the scene's Timeline
// property.
struct IqoTimeline : IqoComponent {
  static constexpr IID iid = guid("B5D4E851-DA0E-464D-A01A-325095DA7175");
  using tBase = IqoComponent;
};

// Adds nothing to the component, but as a type of its own it lets TqoPart say which of its two
// pointers is the material.
struct IqoMaterial : IqoComponent {
  static constexpr IID iid = guid("7ADC4000-A872-4F2A-A7C2-8E1B01B19C0A");
  using tBase = IqoComponent;
};

// A mesh is a set of vertex streams of equal length and a list of faces. Vertices, streams and
// faces are all numbered from 0, and each element type of EqoStream except Void has one setter and
// one getter here.
struct IqoMesh : IqoComponent {
  static constexpr IID iid = guid("133FCEAE-BAB2-4DCB-9436-AC9B24F3BBBE");
  using tBase = IqoComponent;
  // Without a setter, since the streams and their types are settled when CreateMesh is called.
  virtual HRESULT get_NumStreams(uint32_t* value) = 0;
  virtual HRESULT get_NumVertices(uint32_t* value) = 0;
  // The setter can fail with E_OUTOFMEMORY, so a client should test the result before it writes
  // vertices in the new range.
  virtual HRESULT put_NumVertices(uint32_t value) = 0;
  virtual HRESULT get_NumFaces(uint32_t* value) = 0;
  // Sets how many faces exist; SetFace refuses any face number at or above this count.
  virtual HRESULT put_NumFaces(uint32_t value) = 0;
  virtual HRESULT get_Bounds(TqoBounds3f* value) = 0;
  // The setters share one pattern: vertex, stream, then the value. A stream or vertex out of range
  // and a value whose size differs from the stream's element all give the same E_INVALIDARG, so
  // the result does not say which one was wrong.
  virtual HRESULT SetVertexScalar(uint32_t vertex, uint32_t stream, float v) = 0;
  virtual HRESULT SetVertexVector2f(uint32_t vertex, uint32_t stream, TqoVector2f v) = 0;
  virtual HRESULT SetVertexVector3f(uint32_t vertex, uint32_t stream, TqoVector3f v) = 0;
  virtual HRESULT SetVertexVector4f(uint32_t vertex, uint32_t stream, TqoVector4f v) = 0;
  virtual HRESULT SetVertexShort(uint32_t vertex, uint32_t stream, int16_t v) = 0;
  virtual HRESULT SetVertexVector2s(uint32_t vertex, uint32_t stream, TqoVector2s v) = 0;
  virtual HRESULT SetVertexVector3s(uint32_t vertex, uint32_t stream, TqoVector3s v) = 0;
  virtual HRESULT SetVertexVector4s(uint32_t vertex, uint32_t stream, TqoVector4s v) = 0;
  // The colour travels as one 32-bit number and is stored with its bytes unchanged.
  virtual HRESULT SetVertexColour(uint32_t vertex, uint32_t stream, uint32_t v) = 0;
  virtual HRESULT SetVertexIndices(uint32_t vertex, uint32_t stream, TqoIndices v) = 0;
  // The getters mirror the setters and also test the pointer, with E_POINTER for null. On an error
  // the caller's variable is left unwritten.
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
  // Replaces all three indices and the flags together, so changing only the flags takes a GetFace
  // first.
  virtual HRESULT SetFace(uint32_t face, TqoFace v) = 0;
  virtual HRESULT GetFace(uint32_t face, TqoFace* v) = 0;
  // Takes the enumeration by value; a late-bound client may pass the plain number.
  virtual HRESULT Optimize(EqoOptimizeQuality quality) = 0;
  virtual HRESULT MakeTangentSpace(int32_t source, BSTR tangentBinding, BSTR binormalBinding) = 0;
};

// One piece of a geometry node: a mesh and the material it is drawn with. The pointers are lent
// for the length of the call, and SetParts takes references to the engine objects behind them, not
// to these wrappers.
struct TqoPart {
  IqoMesh* mesh;
  IqoMaterial* material;
};
// Two pointers of 8 bytes and no padding, so an array of parts steps by 16.
static_assert(sizeof(TqoPart) == 16, "the stored layout with 64-bit pointers");
inline constexpr tField kTqoPartFields[] = {TW_FIELD(TqoPart, mesh), TW_FIELD(TqoPart, material)};
// The last use of the macro, which is why it is undefined only after this line and not after the
// list above.
TW_RECORD(TqoPart, "3A661DAF-51BE-407E-BEAB-6DF30CF12D40")
#undef TW_RECORD

struct IqoNodeGeometry : IqoNode {
  // Comes on top of the whole node interface, so a geometry node can be moved, parented and hidden
  // with the same calls as any other.
  static constexpr IID iid = guid("2D6CCBBC-88AE-4249-89F9-F6434A7BEC9A");
  using tBase = IqoNode;
  // A null array with a nonzero count is refused. An entry that is not a mesh's or material's
  // wrapper is no error; it leaves a null in that part.
  virtual HRESULT SetParts(TqoPart* parts, uint32_t numParts) = 0;
};

// The starting point for a client: meshes, nodes and materials are made here and then joined
// through put_Parent and SetParts.
struct IqoScene : IqoComponent {
  static constexpr IID iid = guid("2C69A0B8-8B25-4518-B3F8-9ADA0C724BAC");
  using tBase = IqoComponent;
  virtual HRESULT get_Metre(float* value) = 0;
  virtual HRESULT put_Metre(float value) = 0;
  // The world is a node like any other, so a created node becomes part of the tree when this one,
  // or one below it, is set as its parent.
  virtual HRESULT get_World(IqoNode** value) = 0;
  virtual HRESULT get_Timeline(IqoTimeline** value) = 0;
  // The new mesh comes last as an output, which makes it the return value for script clients. All
  // streams share numVertices, so one number sizes every one of them.
  virtual HRESULT CreateMesh(BSTR name, TqoStream* streams, uint32_t numStreams, uint32_t numVertices,
                             uint32_t numFaces, IqoMesh** value) = 0;
  // The node starts without a parent and without parts; a client has to set both before there is
  // something to show in the world.
  virtual HRESULT CreateNodeGeometry(BSTR name, IqoNodeGeometry** value) = 0;
  virtual HRESULT CreateNodeDummy(BSTR name, IqoNodeDummy** value) = 0;
  // The two strings are the material's own name and the name of its effect, in that order; both
  // are plain text, so swapping them is not caught by the compiler.
  virtual HRESULT CreateMaterial(BSTR name, BSTR effect, IqoMaterial** value) = 0;
};

// --- the type library's rows ------------------------------------------------------------

// The parameters' names, as clients read them from the type information.
namespace ParamNames {
// Only inputs are named. Child has a second parameter, the node it returns, which a client sees as
// the result and not as an argument.
inline constexpr const char* kChild[] = {"n"};
// Five names for six parameters, as the mesh is the result. The mixed capitals are part of what a
// client reads and are kept as they stand.
inline constexpr const char* kCreateMesh[] = {"Name", "streams", "NumStreams", "NumVertices", "NumFaces"};
// Shared by CreateNodeGeometry and CreateNodeDummy, which take the same single input.
inline constexpr const char* kName[] = {"Name"};
inline constexpr const char* kCreateMaterial[] = {"Name", "effect"};
// In the order of the method's parameters; the positions 0 and 1 are used again in counted<0, 1>
// below.
inline constexpr const char* kSetParts[] = {"parts", "numParts"};
// One list for all the vertex setters, which is possible because they differ only in the type of
// v.
inline constexpr const char* kSetVertex[] = {"vertex", "stream", "v"};
// The getters leave out v, since it is their output and becomes the returned value.
inline constexpr const char* kGetVertex[] = {"vertex", "stream"};
inline constexpr const char* kSetFace[] = {"face", "v"};
// One name against two for SetFace, for the same reason as the vertex getters.
inline constexpr const char* kGetFace[] = {"face"};
inline constexpr const char* kOptimize[] = {"quality"};
inline constexpr const char* kMakeTangentSpace[] = {"source", "tangentBinding", "binormalBinding"};
}  // namespace ParamNames

// The rows follow the order of the virtual functions. Get and put of a property carry the same
// name, as they form one property to the client. The leading number is 2 here, 3 for interfaces
// placed directly over IqoComponent and 4 for the one with members over IqoNode.
inline constexpr auto kComponentMembers = dispatchMembers(2, {
    propertyGet<&IqoComponent::get_Name>("Name"),
    propertyPut<&IqoComponent::put_Name>("Name"),
    propertyGet<&IqoComponent::get_Enabled>("Enabled"),
    propertyPut<&IqoComponent::put_Enabled>("Enabled"),
});
// The base is null because IDispatch has no row in this table. The other interfaces lead back to
// this row through their base pointers.
inline constexpr tInterface kIqoComponent{"IqoComponent", IqoComponent::iid, nullptr, eInterfaceKind::dual,
                                          "IqoComponent Interface", kComponentMembers};

// Lists only what IqoNode itself adds; Name and Enabled come from the base row and must not be
// repeated here. Properties with only a get row, such as Layers or Bounds, are read-only to
// late-bound clients as well.
inline constexpr auto kNodeMembers = dispatchMembers(3, {
    propertyGet<&IqoNode::get_AnimationTime>("AnimationTime"),
    propertyGet<&IqoNode::get_Layers>("Layers"),
    propertyGet<&IqoNode::get_Parent>("Parent"),
    propertyPut<&IqoNode::put_Parent>("Parent"),
    propertyGet<&IqoNode::get_NumChildren>("NumChildren"),
    named(method<&IqoNode::Child>("Child"), ParamNames::kChild),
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
// The base pointer has to agree with tBase in the struct, since one describes to clients what the
// other gives to the compiler.
inline constexpr tInterface kIqoNode{"IqoNode", IqoNode::iid, &kIqoComponent, eInterfaceKind::dual,
                                     "IqoNode Interface", kNodeMembers};

// In counted<1, 2> the numbers are parameter positions from 0: parameter 1, streams, is an array,
// and parameter 2, NumStreams, is its length. Moving a parameter of CreateMesh means changing them
// too.
inline constexpr auto kSceneMembers = dispatchMembers(3, {
    propertyGet<&IqoScene::get_Metre>("Metre"),
    propertyPut<&IqoScene::put_Metre>("Metre"),
    propertyGet<&IqoScene::get_World>("World"),
    propertyGet<&IqoScene::get_Timeline>("Timeline"),
    counted<1, 2>(named(method<&IqoScene::CreateMesh>("CreateMesh"), ParamNames::kCreateMesh)),
    named(method<&IqoScene::CreateNodeGeometry>("CreateNodeGeometry"), ParamNames::kName),
    named(method<&IqoScene::CreateNodeDummy>("CreateNodeDummy"), ParamNames::kName),
    named(method<&IqoScene::CreateMaterial>("CreateMaterial"), ParamNames::kCreateMaterial),
});
// The scene sits beside the node under IqoComponent and not under IqoNode, so it has no parent or
// transform; its World property leads to the tree.
inline constexpr tInterface kIqoScene{"IqoScene", IqoScene::iid, &kIqoComponent, eInterfaceKind::dual,
                                      "IqoScene Interface", kSceneMembers};

// The array is parameter 0 and its length parameter 1. The leading number is 4 because this
// interface stands one step below IqoNode.
inline constexpr auto kNodeGeometryMembers = dispatchMembers(4, {
    counted<0, 1>(named(method<&IqoNodeGeometry::SetParts>("SetParts"), ParamNames::kSetParts)),
});
// Naming kIqoNode as the base brings in the node's and the component's members through the chain
// of rows.
inline constexpr tInterface kIqoNodeGeometry{"IqoNodeGeometry", IqoNodeGeometry::iid, &kIqoNode,
                                             eInterfaceKind::dual, "IqoNodeGeometry Interface", kNodeGeometryMembers};
// An empty member list is complete here: the struct declares no functions of its own, and all that
// a client can call comes from the bases.
inline constexpr tInterface kIqoNodeDummy{"IqoNodeDummy", IqoNodeDummy::iid, &kIqoNode, eInterfaceKind::dual,
                                          "IqoNodeDummy Interface", {}};
// Its wrapper uses cDispatchNone, so this row serves type information while calls by name are
// refused.
inline constexpr tInterface kIqoTimeline{"IqoTimeline", IqoTimeline::iid, &kIqoComponent, eInterfaceKind::dual,
                                         "IqoTimeline Interface", {}};
// Like the timeline, described in the library but not callable by name.
inline constexpr tInterface kIqoMaterial{"IqoMaterial", IqoMaterial::iid, &kIqoComponent, eInterfaceKind::dual,
                                         "IqoMaterial Interface", {}};

// Each row takes its types from the function pointer, while the name is given as text, so a row
// copied for a new setter needs both changed. Setters share one name list and getters another.
inline constexpr auto kMeshMembers = dispatchMembers(3, {
    propertyGet<&IqoMesh::get_NumStreams>("NumStreams"),
    propertyGet<&IqoMesh::get_NumVertices>("NumVertices"),
    propertyPut<&IqoMesh::put_NumVertices>("NumVertices"),
    propertyGet<&IqoMesh::get_NumFaces>("NumFaces"),
    propertyPut<&IqoMesh::put_NumFaces>("NumFaces"),
    propertyGet<&IqoMesh::get_Bounds>("Bounds"),
    named(method<&IqoMesh::SetVertexScalar>("SetVertexScalar"), ParamNames::kSetVertex),
    named(method<&IqoMesh::SetVertexVector2f>("SetVertexVector2f"), ParamNames::kSetVertex),
    named(method<&IqoMesh::SetVertexVector3f>("SetVertexVector3f"), ParamNames::kSetVertex),
    named(method<&IqoMesh::SetVertexVector4f>("SetVertexVector4f"), ParamNames::kSetVertex),
    named(method<&IqoMesh::SetVertexShort>("SetVertexShort"), ParamNames::kSetVertex),
    named(method<&IqoMesh::SetVertexVector2s>("SetVertexVector2s"), ParamNames::kSetVertex),
    named(method<&IqoMesh::SetVertexVector3s>("SetVertexVector3s"), ParamNames::kSetVertex),
    named(method<&IqoMesh::SetVertexVector4s>("SetVertexVector4s"), ParamNames::kSetVertex),
    named(method<&IqoMesh::SetVertexColour>("SetVertexColour"), ParamNames::kSetVertex),
    named(method<&IqoMesh::SetVertexIndices>("SetVertexIndices"), ParamNames::kSetVertex),
    named(method<&IqoMesh::GetVertexScalar>("GetVertexScalar"), ParamNames::kGetVertex),
    named(method<&IqoMesh::GetVertexVector2f>("GetVertexVector2f"), ParamNames::kGetVertex),
    named(method<&IqoMesh::GetVertexVector3f>("GetVertexVector3f"), ParamNames::kGetVertex),
    named(method<&IqoMesh::GetVertexVector4f>("GetVertexVector4f"), ParamNames::kGetVertex),
    named(method<&IqoMesh::GetVertexShort>("GetVertexShort"), ParamNames::kGetVertex),
    named(method<&IqoMesh::GetVertexVector2s>("GetVertexVector2s"), ParamNames::kGetVertex),
    named(method<&IqoMesh::GetVertexVector3s>("GetVertexVector3s"), ParamNames::kGetVertex),
    named(method<&IqoMesh::GetVertexVector4s>("GetVertexVector4s"), ParamNames::kGetVertex),
    named(method<&IqoMesh::GetVertexColour>("GetVertexColour"), ParamNames::kGetVertex),
    named(method<&IqoMesh::GetVertexIndices>("GetVertexIndices"), ParamNames::kGetVertex),
    named(method<&IqoMesh::SetFace>("SetFace"), ParamNames::kSetFace),
    named(method<&IqoMesh::GetFace>("GetFace"), ParamNames::kGetFace),
    named(method<&IqoMesh::Optimize>("Optimize"), ParamNames::kOptimize),
    named(method<&IqoMesh::MakeTangentSpace>("MakeTangentSpace"), ParamNames::kMakeTangentSpace),
});
// A mesh is a component but not a node, so it has no place in the tree of its own and is shown
// through a geometry node's parts.
inline constexpr tInterface kIqoMesh{"IqoMesh", IqoMesh::iid, &kIqoComponent, eInterfaceKind::dual,
                                     "IqoMesh Interface", kMeshMembers};

// The class rows give a wrapper its class name and number, and name the interface it is used
// through. CqoScene in automation.cpp takes this one as its last template argument.
inline constexpr tCoClass kCqoSceneClass{"CqoScene", guid("2F8DBD05-5BAB-4A77-835D-F2704D4A509A"), nullptr, false,
                                         false, &kIqoScene, nullptr};
// Reported by the general node wrapper, also when the engine object behind it is a more special
// node.
inline constexpr tCoClass kCqoNodeClass{"CqoNode", guid("C575F464-E04A-4890-83B0-BBE6C8D94D49"), nullptr, false,
                                        false, &kIqoNode, nullptr};
// The class number differs from the interface number of IqoMesh; one identifies the object's
// class, the other the set of methods.
inline constexpr tCoClass kCqoMeshClass{"CqoMesh", guid("0485FCFC-EDEB-4DE1-91CF-EAC74520BF47"), nullptr, false,
                                        false, &kIqoMesh, nullptr};
// The interface given here must be the one the wrapper implements, since a client that asks for
// class information is led to it.
inline constexpr tCoClass kCqoNodeGeometryClass{"CqoNodeGeometry", guid("2E90FA7C-8951-4EF7-B70D-8A82C2F5D7B1"),
                                                nullptr, false, false, &kIqoNodeGeometry, nullptr};
// The class shares the node's members but reports its own name, so a client can tell a dummy from
// a plain node by its class information.
inline constexpr tCoClass kCqoNodeDummyClass{"CqoNodeDummy", guid("2A1150DE-CD75-4837-833C-05B49FD30F70"), nullptr,
                                             false, false, &kIqoNodeDummy, nullptr};
inline constexpr tCoClass kCqoTimelineClass{"CqoTimeline", guid("D64C9B1D-91AA-453B-B3D6-E41921D0110E"), nullptr,
                                            false, false, &kIqoTimeline, nullptr};
// The last of the classes that have a wrapper in automation.cpp; the rows further down have an
// interface description but no C++ interface behind them.
inline constexpr tCoClass kCqoMaterialClass{"CqoMaterial", guid("D6AF383D-6EC4-4C3A-92EB-A6C5F07BD884"), nullptr,
                                            false, false, &kIqoMaterial, nullptr};

// --- declared only: no object of these is ever made ------------------------------------

inline constexpr tInterface kIqoSprite{"IqoSprite", guid("1206DCEE-DC56-4B58-9F48-E1867B92238C"),
    &kIqoComponent, eInterfaceKind::dual, "IqoSprite Interface", {}};
// The common base of the four typed animation interfaces that follow, so it has to be declared
// before them: their rows take its address.
inline constexpr tInterface kIqoAnimation{"IqoAnimation", guid("32081625-5454-4809-8536-60653FA5CF85"),
    &kIqoComponent, eInterfaceKind::dual, "IqoAnimation Interface", {}};
inline constexpr tInterface kIqoAnimationBool{"IqoAnimationBool", guid("8B8B566A-2CB0-4929-A38E-49290507F366"),
    &kIqoAnimation, eInterfaceKind::dual, "IqoAnimationBool Interface", {}};
inline constexpr tInterface kIqoAnimationQuaternion{"IqoAnimationQuaternion",
    guid("7A82C96B-1442-42FD-8665-1C7971BF19A7"),
    &kIqoAnimation, eInterfaceKind::dual, "IqoAnimationQuaternion Interface", {}};
inline constexpr tInterface kIqoAnimationScalar{"IqoAnimationScalar", guid("2B0BCD8A-70D7-43B2-9392-19B075C0DEBF"),
    &kIqoAnimation, eInterfaceKind::dual, "IqoAnimationScalar Interface", {}};
inline constexpr tInterface kIqoAnimationVector3{"IqoAnimationVector3", guid("7D230B2C-3F40-4AA1-B540-FBDB1246CBF5"),
    &kIqoAnimation, eInterfaceKind::dual, "IqoAnimationVector3 Interface", {}};
// The base for the evaluator family, parallel to the animations but with its own set of kinds, PRS
// and Trigger among them.
inline constexpr tInterface kIqoEvaluator{"IqoEvaluator", guid("D1159744-0930-4C4D-99B4-10061B96901F"),
    &kIqoComponent, eInterfaceKind::dual, "IqoEvaluator Interface", {}};
inline constexpr tInterface kIqoEvaluatorBool{"IqoEvaluatorBool", guid("300C6DF6-C772-4404-A803-AB2FF9AE0965"),
    &kIqoEvaluator, eInterfaceKind::dual, "IqoEvaluatorBool Interface", {}};
inline constexpr tInterface kIqoEvaluatorPRS{"IqoEvaluatorPRS", guid("0E7AC8F7-B77C-4314-821C-98874111A847"),
    &kIqoEvaluator, eInterfaceKind::dual, "IqoEvaluatorPRS Interface", {}};
inline constexpr tInterface kIqoEvaluatorScalar{"IqoEvaluatorScalar", guid("3AC7E665-50A0-4063-BEB0-7CF32016DB91"),
    &kIqoEvaluator, eInterfaceKind::dual, "IqoEvaluatorScalar Interface", {}};
inline constexpr tInterface kIqoEvaluatorTrigger{"IqoEvaluatorTrigger", guid("B6969635-755B-4AF5-ACCF-C123777F98D9"),
    &kIqoEvaluator, eInterfaceKind::dual, "IqoEvaluatorTrigger Interface", {}};
inline constexpr tInterface kIqoEvaluatorVector3{"IqoEvaluatorVector3", guid("0912018D-569B-472A-A8DD-838F9D54F3D2"),
    &kIqoEvaluator, eInterfaceKind::dual, "IqoEvaluatorVector3 Interface", {}};
// Stands alone directly under IqoComponent; no other row names it as a base.
inline constexpr tInterface kIqoController{"IqoController", guid("ABE0FA2E-2CCB-44C9-9B3F-56DF4365F4C2"),
    &kIqoComponent, eInterfaceKind::dual, "IqoController Interface", {}};
// Base of the audio, collision and visibility indexes below.
inline constexpr tInterface kIqoIndex{"IqoIndex", guid("2FF4B10B-7879-44D3-8A19-B64493AE84A6"),
    &kIqoComponent, eInterfaceKind::dual, "IqoIndex Interface", {}};
inline constexpr tInterface kIqoIndexAudio{"IqoIndexAudio", guid("2ABE0C47-D32A-4AEA-B11B-BD2738B83E9F"),
    &kIqoIndex, eInterfaceKind::dual, "IqoIndexAudio Interface", {}};
inline constexpr tInterface kIqoIndexCollision{"IqoIndexCollision", guid("6C36000D-EB51-4DBC-99C6-82FBC68AE8A2"),
    &kIqoIndex, eInterfaceKind::dual, "IqoIndexCollision Interface", {}};
inline constexpr tInterface kIqoIndexVisibility{"IqoIndexVisibility", guid("2D5F661D-C584-4DDA-9647-8D5C8F25EA55"),
    &kIqoIndex, eInterfaceKind::dual, "IqoIndexVisibility Interface", {}};
// From here on the rows hang under IqoNode, apart from IqoNodePick and IqoNodeTrigger, which go
// through IqoNodeCollision.
inline constexpr tInterface kIqoNodeWatermark{"IqoNodeWatermark", guid("36FEC0C6-26AC-4C81-A46F-B764C9BF2F7E"),
    &kIqoNode, eInterfaceKind::dual, "IqoNodeWatermark Interface", {}};
inline constexpr tInterface kIqoNodeCamera{"IqoNodeCamera", guid("BD1CD0BA-E725-43A9-AA18-15517CAFFC7A"),
    &kIqoNode, eInterfaceKind::dual, "IqoNodeCamera Interface", {}};
// Must come before the pick and trigger rows, as both point to it.
inline constexpr tInterface kIqoNodeCollision{"IqoNodeCollision", guid("1B959EFA-E473-4347-8C97-F7FBC8B71FC1"),
    &kIqoNode, eInterfaceKind::dual, "IqoNodeCollision Interface", {}};
inline constexpr tInterface kIqoNodeLabel{"IqoNodeLabel", guid("C6B4678A-3821-4611-88F3-9F49B9C094F8"),
    &kIqoNode, eInterfaceKind::dual, "IqoNodeLabel Interface", {}};
inline constexpr tInterface kIqoNodeEmitter{"IqoNodeEmitter", guid("45B79BD3-BD53-4AA5-9485-FA6ECFBC2270"),
    &kIqoNode, eInterfaceKind::dual, "IqoNodeEmitter Interface", {}};
inline constexpr tInterface kIqoNodeEnvironment{"IqoNodeEnvironment", guid("3D106F3A-CD8C-4F16-9BC4-1D999504A256"),
    &kIqoNode, eInterfaceKind::dual, "IqoNodeEnvironment Interface", {}};
inline constexpr tInterface kIqoNodeGrid{"IqoNodeGrid", guid("4F5D50D6-F8D1-424B-B52B-4CC9451EF108"),
    &kIqoNode, eInterfaceKind::dual, "IqoNodeGrid Interface", {}};
inline constexpr tInterface kIqoNodeHandles{"IqoNodeHandles", guid("B2A23F9C-3837-427C-B41D-47FDB6D1840F"),
    &kIqoNode, eInterfaceKind::dual, "IqoNodeHandles Interface", {}};
inline constexpr tInterface kIqoNodeLight{"IqoNodeLight", guid("10212520-AC6A-44B4-BC63-84287D4A18CF"),
    &kIqoNode, eInterfaceKind::dual, "IqoNodeLight Interface", {}};
// Two steps below IqoNode: its base is the collision node, which a client sees when it follows the
// chain of bases.
inline constexpr tInterface kIqoNodePick{"IqoNodePick", guid("FD28CC6F-F1A1-4752-B0CC-9F1EE2EA6850"),
    &kIqoNodeCollision, eInterfaceKind::dual, "IqoNodePick Interface", {}};
inline constexpr tInterface kIqoNodeReverb{"IqoNodeReverb", guid("8B025B3B-41FE-4D69-AEF7-162CF5DD2C2E"),
    &kIqoNode, eInterfaceKind::dual, "IqoNodeReverb Interface", {}};
inline constexpr tInterface kIqoNodeSkin{"IqoNodeSkin", guid("23397A12-4524-4777-AD39-A828A65407E2"),
    &kIqoNode, eInterfaceKind::dual, "IqoNodeSkin Interface", {}};
// Under the collision node like IqoNodePick, and not to be confused with IqoEvaluatorTrigger,
// which belongs to the evaluators.
inline constexpr tInterface kIqoNodeTrigger{"IqoNodeTrigger", guid("82342800-1FA3-4CCF-B914-A20144FE3E07"),
    &kIqoNodeCollision, eInterfaceKind::dual, "IqoNodeTrigger Interface", {}};
// Base of the four texture kinds below; it is a component and not a node.
inline constexpr tInterface kIqoTexture{"IqoTexture", guid("FC9ADE6F-2495-4453-8086-200C917122CB"),
    &kIqoComponent, eInterfaceKind::dual, "IqoTexture Interface", {}};
inline constexpr tInterface kIqoTextureBitmap{"IqoTextureBitmap", guid("68D7D3BF-18A3-4D7A-A70B-DDC7F23C8641"),
    &kIqoTexture, eInterfaceKind::dual, "IqoTextureBitmap Interface", {}};
inline constexpr tInterface kIqoTextureQT{"IqoTextureQT", guid("06816872-6A59-416B-BB54-F546B9353CD5"),
    &kIqoTexture, eInterfaceKind::dual, "IqoTextureQT Interface", {}};
inline constexpr tInterface kIqoTextureText{"IqoTextureText", guid("8B03D772-73F7-4B88-956C-69EDDE2BFD8F"),
    &kIqoTexture, eInterfaceKind::dual, "IqoTextureText Interface", {}};
inline constexpr tInterface kIqoTextureDirectShow{"IqoTextureDirectShow", guid("940F2A25-F395-46AE-A4C5-4F89096854D1"),
    &kIqoTexture, eInterfaceKind::dual, "IqoTextureDirectShow Interface", {}};

// The one class in this part whose interface is in real use: IqoComponent is the base of all the
// wrappers, though no wrapper reports this class.
inline constexpr tCoClass kCqoComponentClass{"CqoComponent", guid("A5B11E2F-1201-4620-835D-209EDA314390"),
    nullptr, false, false, &kIqoComponent, nullptr};
inline constexpr tCoClass kCqoSpriteClass{"CqoSprite", guid("BA69BA1E-64DD-4BCE-B985-85669AD7D1B1"),
    nullptr, false, false, &kIqoSprite, nullptr};
// A class row exists for the family's base as well as for each typed kind, so the classes match
// the interfaces one for one from here on.
inline constexpr tCoClass kCqoAnimationClass{"CqoAnimation", guid("AB9A2DED-51CA-445E-806D-4451DFC388B9"),
    nullptr, false, false, &kIqoAnimation, nullptr};
inline constexpr tCoClass kCqoAnimationBoolClass{"CqoAnimationBool", guid("B5024290-D5F0-4B3F-BAB9-185BBB659406"),
    nullptr, false, false, &kIqoAnimationBool, nullptr};
inline constexpr tCoClass kCqoAnimationQuaternionClass{"CqoAnimationQuaternion",
    guid("39F9238B-CBAA-46D6-9C9F-17DB19BA5ABE"),
    nullptr, false, false, &kIqoAnimationQuaternion, nullptr};
inline constexpr tCoClass kCqoAnimationScalarClass{"CqoAnimationScalar", guid("8E8723A0-AF67-46A9-9A33-573ACEFD2900"),
    nullptr, false, false, &kIqoAnimationScalar, nullptr};
inline constexpr tCoClass kCqoAnimationVector3Class{"CqoAnimationVector3", guid("6D6B5A95-ADFF-4DAD-B5F7-1AD8A2BDBF2D"),
    nullptr, false, false, &kIqoAnimationVector3, nullptr};
inline constexpr tCoClass kCqoEvaluatorClass{"CqoEvaluator", guid("302671AC-195E-41F2-8D7A-D97531FC76EB"),
    nullptr, false, false, &kIqoEvaluator, nullptr};
inline constexpr tCoClass kCqoEvaluatorBoolClass{"CqoEvaluatorBool", guid("E2E3AEF8-BC67-4612-BC6A-1F2608E18C57"),
    nullptr, false, false, &kIqoEvaluatorBool, nullptr};
inline constexpr tCoClass kCqoEvaluatorPRSClass{"CqoEvaluatorPRS", guid("BF1D96D6-31DB-4D6E-A883-981D46B3FA58"),
    nullptr, false, false, &kIqoEvaluatorPRS, nullptr};
inline constexpr tCoClass kCqoEvaluatorScalarClass{"CqoEvaluatorScalar", guid("EB70D449-175C-453F-9624-DDE5CB770710"),
    nullptr, false, false, &kIqoEvaluatorScalar, nullptr};
inline constexpr tCoClass kCqoEvaluatorTriggerClass{"CqoEvaluatorTrigger", guid("CD3EDC12-2D93-4452-959A-70B2F888EA93"),
    nullptr, false, false, &kIqoEvaluatorTrigger, nullptr};
inline constexpr tCoClass kCqoEvaluatorVector3Class{"CqoEvaluatorVector3", guid("CD0D2E95-CF56-4D89-B870-B3F3072DC665"),
    nullptr, false, false, &kIqoEvaluatorVector3, nullptr};
inline constexpr tCoClass kCqoControllerClass{"CqoController", guid("85AF4658-BD58-4CC5-A4B5-3A72D0B39BA6"),
    nullptr, false, false, &kIqoController, nullptr};
// Points to the base interface of the index family; the three classes after it point to their own
// interfaces.
inline constexpr tCoClass kCqoIndexClass{"CqoIndex", guid("292ECC40-1039-428B-B20E-E516C557F1F7"),
    nullptr, false, false, &kIqoIndex, nullptr};
inline constexpr tCoClass kCqoIndexAudioClass{"CqoIndexAudio", guid("A80F796C-7BB1-44FB-8591-E4DDF865BF61"),
    nullptr, false, false, &kIqoIndexAudio, nullptr};
inline constexpr tCoClass kCqoIndexCollisionClass{"CqoIndexCollision", guid("45993101-016A-42D5-BCCC-A7767820D149"),
    nullptr, false, false, &kIqoIndexCollision, nullptr};
inline constexpr tCoClass kCqoIndexVisibilityClass{"CqoIndexVisibility", guid("1516C85D-E274-429B-A13C-FB3EBAD49C3A"),
    nullptr, false, false, &kIqoIndexVisibility, nullptr};
inline constexpr tCoClass kCqoNodeWatermarkClass{"CqoNodeWatermark", guid("9FB1849B-85E4-4653-B6DC-DF26E997BBC6"),
    nullptr, false, false, &kIqoNodeWatermark, nullptr};
inline constexpr tCoClass kCqoNodeCameraClass{"CqoNodeCamera", guid("DBE9C30D-DBE7-42BA-B4FF-CA963E46BABF"),
    nullptr, false, false, &kIqoNodeCamera, nullptr};
// The inheritance between collision, pick and trigger is found only in the interface rows; the
// class rows stand side by side.
inline constexpr tCoClass kCqoNodeCollisionClass{"CqoNodeCollision", guid("E018E702-BE2F-48F2-ACA5-A6D031EFA66A"),
    nullptr, false, false, &kIqoNodeCollision, nullptr};
inline constexpr tCoClass kCqoNodeLabelClass{"CqoNodeLabel", guid("38084864-779C-4FAF-84F3-C7A42D1CB948"),
    nullptr, false, false, &kIqoNodeLabel, nullptr};
inline constexpr tCoClass kCqoNodeEmitterClass{"CqoNodeEmitter", guid("544B678B-B38F-455B-A2E5-CF44922701EA"),
    nullptr, false, false, &kIqoNodeEmitter, nullptr};
inline constexpr tCoClass kCqoNodeEnvironmentClass{"CqoNodeEnvironment", guid("C8B96984-3BEF-4162-91BA-BE07A542BE8E"),
    nullptr, false, false, &kIqoNodeEnvironment, nullptr};
inline constexpr tCoClass kCqoNodeGridClass{"CqoNodeGrid", guid("97732FBF-10A8-4099-8627-1D2215196104"),
    nullptr, false, false, &kIqoNodeGrid, nullptr};
inline constexpr tCoClass kCqoNodeHandlesClass{"CqoNodeHandles", guid("806B3C00-7BCD-428B-A775-D663E972F5EF"),
    nullptr, false, false, &kIqoNodeHandles, nullptr};
inline constexpr tCoClass kCqoNodeLightClass{"CqoNodeLight", guid("F64826E6-8FF6-440B-A562-C8A128D64060"),
    nullptr, false, false, &kIqoNodeLight, nullptr};
inline constexpr tCoClass kCqoNodePickClass{"CqoNodePick", guid("957B2D5A-2801-4FFE-BEF9-E88AB569CA57"),
    nullptr, false, false, &kIqoNodePick, nullptr};
inline constexpr tCoClass kCqoNodeReverbClass{"CqoNodeReverb", guid("D684B1C4-0D20-4769-B7B1-BA810E14546B"),
    nullptr, false, false, &kIqoNodeReverb, nullptr};
inline constexpr tCoClass kCqoNodeSkinClass{"CqoNodeSkin", guid("4FF345CA-D78B-4A42-8EFA-9190C246D205"),
    nullptr, false, false, &kIqoNodeSkin, nullptr};
inline constexpr tCoClass kCqoNodeTriggerClass{"CqoNodeTrigger", guid("23C50B70-59D2-474A-B666-062DF53802D7"),
    nullptr, false, false, &kIqoNodeTrigger, nullptr};
// As with the other families, the general texture class comes first and its special kinds follow.
inline constexpr tCoClass kCqoTextureClass{"CqoTexture", guid("E39DD40C-D6DA-4823-9BB4-6D8397B7A7AC"),
    nullptr, false, false, &kIqoTexture, nullptr};
inline constexpr tCoClass kCqoTextureBitmapClass{"CqoTextureBitmap", guid("77EC2933-9723-4BA7-A893-934B8BD5E587"),
    nullptr, false, false, &kIqoTextureBitmap, nullptr};
inline constexpr tCoClass kCqoTextureQTClass{"CqoTextureQT", guid("A1134909-9EE1-4D87-8F29-46E9B5922056"),
    nullptr, false, false, &kIqoTextureQT, nullptr};
inline constexpr tCoClass kCqoTextureTextClass{"CqoTextureText", guid("B5437C39-7737-4C8B-9885-06F84795DC73"),
    nullptr, false, false, &kIqoTextureText, nullptr};
inline constexpr tCoClass kCqoTextureDirectShowClass{"CqoTextureDirectShow",
    guid("40B25C96-D96E-4A3F-B8D8-E52FEBAACFC4"),
    nullptr, false, false, &kIqoTextureDirectShow, nullptr};

// Declaring a row above does not put it in this list, so a new interface has to be added by hand.
// Bases stand before the interfaces built on them. The interfaces that have a wrapper, and
// IqoComponent, are not listed here.
inline constexpr const tInterface* kDeclaredInterfaces[] = {
    &kIqoSprite, &kIqoAnimation, &kIqoAnimationBool, &kIqoAnimationQuaternion, &kIqoAnimationScalar,
    &kIqoAnimationVector3, &kIqoEvaluator, &kIqoEvaluatorBool, &kIqoEvaluatorPRS, &kIqoEvaluatorScalar,
    &kIqoEvaluatorTrigger, &kIqoEvaluatorVector3, &kIqoController, &kIqoIndex, &kIqoIndexAudio,
    &kIqoIndexCollision, &kIqoIndexVisibility, &kIqoNodeWatermark, &kIqoNodeCamera, &kIqoNodeCollision,
    &kIqoNodeLabel, &kIqoNodeEmitter, &kIqoNodeEnvironment, &kIqoNodeGrid, &kIqoNodeHandles, &kIqoNodeLight,
    &kIqoNodePick, &kIqoNodeReverb, &kIqoNodeSkin, &kIqoNodeTrigger, &kIqoTexture, &kIqoTextureBitmap,
    &kIqoTextureQT, &kIqoTextureText, &kIqoTextureDirectShow};
// All twelve records, with TqoPart among them although it is declared apart from the rest. A
// record made with TW_RECORD is not entered here by the macro.
inline constexpr const tRecord* kViewerRecords[] = {
    &kTqoMatrix4f, &kTqoBounds3f, &kTqoVector2f, &kTqoVector3f, &kTqoVector4f, &kTqoVector2s, &kTqoVector3s,
    &kTqoVector4s, &kTqoIndices,  &kTqoFace,     &kTqoPart,     &kTqoStream};
// Both enumerations that the interfaces use: the stream type inside TqoStream and the quality
// passed to Optimize.
inline constexpr const tEnum* kViewerEnums[] = {&kEqoStream, &kEqoOptimizeQuality};
// One entry more than the interface list: CqoComponent is here, while its interface is left out
// above because it is not one of the declared-only ones. The seven classes with wrappers are not
// in this list.
inline constexpr const tCoClass* kDeclaredClasses[] = {
    &kCqoComponentClass, &kCqoSpriteClass, &kCqoAnimationClass, &kCqoAnimationBoolClass,
    &kCqoAnimationQuaternionClass, &kCqoAnimationScalarClass, &kCqoAnimationVector3Class, &kCqoEvaluatorClass,
    &kCqoEvaluatorBoolClass, &kCqoEvaluatorPRSClass, &kCqoEvaluatorScalarClass, &kCqoEvaluatorTriggerClass,
    &kCqoEvaluatorVector3Class, &kCqoControllerClass, &kCqoIndexClass, &kCqoIndexAudioClass,
    &kCqoIndexCollisionClass, &kCqoIndexVisibilityClass, &kCqoNodeWatermarkClass, &kCqoNodeCameraClass,
    &kCqoNodeCollisionClass, &kCqoNodeLabelClass, &kCqoNodeEmitterClass, &kCqoNodeEnvironmentClass,
    &kCqoNodeGridClass, &kCqoNodeHandlesClass, &kCqoNodeLightClass, &kCqoNodePickClass, &kCqoNodeReverbClass,
    &kCqoNodeSkinClass, &kCqoNodeTriggerClass, &kCqoTextureClass, &kCqoTextureBitmapClass, &kCqoTextureQTClass,
    &kCqoTextureTextClass, &kCqoTextureDirectShowClass};

}  // namespace Tarnwick::Viewer
