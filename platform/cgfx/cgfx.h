// The effect runtime of the renderer plug-in: CgFX effect text parsed into
// an effect model of techniques, passes, state assignments, parameters and
// programs, as the plug-in drives it.
//
// A context owns everything: the registered render states, and the effects
// made from text. Handles are plain pointers owned by their context or
// effect; destroying an effect (or the context) invalidates every handle
// that came from it. Nothing here throws: failures give null or false, with
// the reason in the context's last error and listing.
//
// Effect text is outside input (it may come verbatim from a scene file):
// its size, nesting and counts are capped, and every failure is a listing
// line "file(line) : error: message", positioned by `#line` directives.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tarnwick::Platform {

class cCgContext;
class cCgEffect;
class cCgTechnique;
class cCgPass;
class cCgParameter;
class cCgProgram;
class cCgState;
class cCgStateAssignment;
class cCgGL;
struct tCgStruct;

// ---------------------------------------------------------------- types

enum class eCgBase : uint8_t {
  none,
  boolean,
  integer,
  floating,
  half,
  fixed,
  sampler,
  sampler1D,
  sampler2D,
  sampler3D,
  samplerCUBE,
  samplerRECT,
  texture,
  string,
  structure,
  program,  // the value type of program states
};

// A type of the language: scalars are 1x1, vectors 1xN, matrices RxC (a
// float1x3 is a matrix, a float3 is not); arrays carry up to four
// dimensions, outermost first.
struct tCgType {
  eCgBase base = eCgBase::none;
  uint8_t rows = 0;
  uint8_t columns = 0;
  bool matrix = false;
  uint8_t dimCount = 0;
  std::array<int32_t, 4> dims{};
  const tCgStruct* structure = nullptr;

  static tCgType scalar(eCgBase base) { return {base, 1, 1, false, 0, {}, nullptr}; }
  static tCgType vector(eCgBase base, int n) { return {base, 1, uint8_t(n), false, 0, {}, nullptr}; }
  static tCgType matrixOf(eCgBase base, int r, int c) { return {base, uint8_t(r), uint8_t(c), true, 0, {}, nullptr}; }
  static tCgType of(eCgBase base) { return {base, 0, 0, false, 0, {}, nullptr}; }
  // The type a name such as "float4", "half3x3", "sampler2D" or "bool"
  // stands for; base none when the name is no built-in type.
  static tCgType named(std::string_view name);

  bool isArray() const { return dimCount != 0; }
  bool isNumeric() const;  // bool, int, float, half or fixed, not an array
  bool isScalar() const { return isNumeric() && !matrix && columns == 1; }
  bool isVector() const { return isNumeric() && !matrix && columns > 1; }
  bool isMatrix() const { return isNumeric() && matrix; }
  bool isSampler() const;  // any sampler kind, not an array
  bool isFloatLike() const { return base == eCgBase::floating || base == eCgBase::half || base == eCgBase::fixed; }
  int components() const { return rows * columns; }
  // The element of an array (first dimension dropped).
  tCgType element() const;
  // With array dimensions removed.
  tCgType scalarPart() const;

  // "float4", "float4x4", "sampler2D", "texture", "string", the struct's
  // name; arrays as "float4[3]".
  std::string name() const;
  // The type's class name: "struct" and "array" for those, else name().
  std::string typeName() const;
  // The base type's name: "float", "int", "sampler2D", "struct" ...
  std::string baseName() const;

  bool operator==(const tCgType& o) const;
  bool operator!=(const tCgType& o) const { return !(*this == o); }
};

// A struct of the effect: one level of named, typed members with optional
// semantics, used for program inputs and outputs and for parameters.
struct tCgMember {
  std::string name;
  tCgType type;
  std::string semantic;
};
struct tCgStruct {
  std::string name;
  std::vector<tCgMember> members;
};

enum class eCgDirection : uint8_t { in, out, inout };
enum class eCgVariability : uint8_t { varying, uniform, literal, constant };
// Where a program parameter lives: the entry function's own parameters, or
// the globals the program sees.
enum class eCgNamespace : uint8_t { program, global };

// Profile ids as stored by the engine.
enum class eCgProfile : int32_t {
  unknown = 0,
  vp20 = 0x1802,
  fp20 = 0x1803,
  vp30 = 0x1804,
  fp30 = 0x1805,
  arbvp1 = 0x1806,
  fp40 = 0x1807,
  arbfp1 = 0x1B58,
  vp40 = 0x1B59,
  glslv = 0x1B5F,
  glslf = 0x1B60,
};
// "vp20", "arbfp1" ...; "unknown".
const char* cgProfileName(eCgProfile profile);
eCgProfile cgProfileFromName(std::string_view name);
bool cgProfileIsVertex(eCgProfile profile);

const char* cgDirectionName(eCgDirection direction);        // "CG_IN" ...
const char* cgVariabilityName(eCgVariability variability);  // "CG_UNIFORM" ...

enum class eCgCompileMode : uint8_t { manual, immediate, lazy };

enum class eCgError : uint8_t {
  none,
  compiler,          // effect or program text did not compile
  invalidHandle,     // a null or foreign handle
  invalidValue,      // a value outside what the call accepts
  invalidState,      // a state of the wrong kind or name
  invalidProgram,    // a null program handle
  noContext,         // a GL call with no GL context current
};
const char* cgErrorText(eCgError error);

// ---------------------------------------------------------- annotations

// A named constant attached to a technique, pass, parameter or program
// input: bool, int, float or string, scalar or vector.
class cCgAnnotation {
 public:
  const std::string& name() const { return name_; }
  const tCgType& type() const { return type_; }
  // The values as the annotation's own type holds them; a vector keeps its
  // count. Bool values of another type are empty.
  const std::vector<bool>& boolValues() const { return bools_; }
  const std::vector<int>& intValues() const { return ints_; }
  const std::vector<float>& floatValues() const { return floats_; }
  // The text of a string annotation; null for any other type.
  const char* stringValue() const { return type_.base == eCgBase::string ? text_.c_str() : nullptr; }

 private:
  friend class cCgParser;
  std::string name_;
  tCgType type_;
  std::vector<bool> bools_;
  std::vector<int> ints_;
  std::vector<float> floats_;
  std::string text_;
};
using tCgAnnotations = std::vector<std::unique_ptr<cCgAnnotation>>;
// The annotation of that name (exact case), or null.
const cCgAnnotation* cgAnnotationFind(const tCgAnnotations& list, std::string_view name);

// ---------------------------------------------------------------- states

// A render or sampler state that effects may assign: its name, value type,
// enumerant names, and the callbacks that apply, undo and check it.
class cCgState {
 public:
  using tCallback = std::function<bool(cCgStateAssignment&)>;

  const std::string& name() const { return name_; }
  const tCgType& type() const { return type_; }
  bool isSampler() const { return sampler_; }
  // Number of indexed copies (ClipPlaneEnable[0..5]); 0 for a plain state.
  int arraySize() const { return arraySize_; }

  // Adds a value name; names compare ignoring ASCII case.
  void enumerantAdd(std::string name, int value);
  bool enumerantFind(std::string_view name, int& value) const;
  // The first name given for a value, or null.
  const char* enumerantName(int value) const;

  void callbacksSet(tCallback set, tCallback reset, tCallback validate);
  const tCallback& setCallback() const { return set_; }
  const tCallback& resetCallback() const { return reset_; }
  const tCallback& validateCallback() const { return validate_; }

 private:
  friend class cCgContext;
  std::string name_;
  tCgType type_;
  bool sampler_ = false;
  int arraySize_ = 0;
  std::vector<std::pair<std::string, int>> enumerants_;
  tCallback set_, reset_, validate_;
};

// One `State = value;` of a pass or of a sampler_state block.
class cCgStateAssignment {
 public:
  cCgState* state() const { return state_; }
  // The element of an indexed state (ClipPlaneEnable[3]); 0 otherwise.
  int index() const { return index_; }
  // The pass the assignment belongs to; null in a sampler_state block.
  cCgPass* pass() const { return pass_; }
  // The sampler parameter of a sampler_state block; null in a pass.
  cCgParameter* samplerParameter() const { return sampler_; }

  // The value in each form (bools as 0 and 1 for the int and float forms);
  // the count is the number of components given.
  const std::vector<bool>& boolValues() const { return bools_; }
  const std::vector<int>& intValues() const { return ints_; }
  const std::vector<float>& floatValues() const { return floats_; }
  // The program of a program state; null for others.
  cCgProgram* programValue() const { return program_; }
  // The parameter of `Texture = <name>` (or any `<name>` value); null when
  // the value is not a parameter reference.
  cCgParameter* parameterValue() const { return parameter_; }

  // Effect parameters the value refers to: a `<param>` value, a bare
  // parameter name, and the parameters a compile statement passes.
  int dependentParameterCount() const { return int(dependents_.size()); }
  cCgParameter* dependentParameter(int i) const;

 private:
  friend class cCgParser;
  cCgState* state_ = nullptr;
  int index_ = 0;
  cCgPass* pass_ = nullptr;
  cCgParameter* sampler_ = nullptr;
  std::vector<bool> bools_;
  std::vector<int> ints_;
  std::vector<float> floats_;
  cCgProgram* program_ = nullptr;
  cCgParameter* parameter_ = nullptr;
  std::vector<cCgParameter*> dependents_;
};
using tCgStateAssignments = std::vector<std::unique_ptr<cCgStateAssignment>>;

// ------------------------------------------------------------ parameters

class cCgParameter {
 public:
  ~cCgParameter();

  cCgEffect* effect() const { return effect_; }
  // The program a program parameter belongs to; null for effect ones.
  cCgProgram* program() const { return program_; }
  eCgNamespace nameSpace() const { return namespace_; }
  // The enclosing struct or array parameter; null at the top.
  cCgParameter* parent() const { return parent_; }

  // The full name: "light.colour", "weights[2]".
  const std::string& name() const { return name_; }
  // "" when it has none.
  const std::string& semantic() const { return semantic_; }
  const tCgType& type() const { return type_; }
  std::string typeName() const { return type_.typeName(); }
  std::string namedTypeName() const { return type_.name(); }
  std::string baseTypeName() const { return type_.baseName(); }
  int rows() const { return type_.isNumeric() ? type_.rows : 0; }
  int columns() const { return type_.isNumeric() ? type_.columns : 0; }
  int arrayDimension() const { return type_.dimCount; }
  int arraySize(int dimension) const;
  eCgDirection direction() const { return direction_; }
  eCgVariability variability() const;
  // Only uniform parameters can become literal (their value is then folded
  // into the programs that use them); false for any other change.
  bool variabilitySet(eCgVariability variability);

  // Struct members and array elements, in order.
  int childCount() const { return int(children_.size()); }
  cCgParameter* child(int i) const { return children_[size_t(i)].get(); }
  bool isLeaf() const { return children_.empty(); }

  // Connections: this parameter takes its value from its source.
  cCgParameter* connectedSource() const { return source_; }
  int connectedToCount() const { return int(connectedTo_.size()); }
  cCgParameter* connectedTo(int i) const { return connectedTo_[size_t(i)]; }
  // Connects `to` to take its value from `from`; false when the types
  // differ, when `to` is already connected, or when it would form a cycle.
  static bool connect(cCgParameter* from, cCgParameter* to);
  static void disconnect(cCgParameter* to);

  const tCgAnnotations& annotations() const { return annotations_; }
  const cCgAnnotation* annotation(std::string_view name) const { return cgAnnotationFind(annotations_, name); }

  // Whether a compiled program uses the parameter (an effect parameter:
  // any program that reads it, or a state assignment that depends on it).
  bool isReferenced() const { return referenced_; }

  // The current value, as many floats as the leaf has components (matrices
  // row by row); initialisers and compile arguments set it. Every change
  // counts up the version, which tells GL programs what to upload again.
  const std::vector<float>& values() const { return values_; }
  void valuesSet(const float* values, int count);
  uint32_t valuesVersion() const { return version_; }

  // A sampler's sampler_state block.
  const tCgStateAssignments& samplerAssignments() const { return samplerStates_; }
  // The texture unit a compiled program gives a sampler; -1 when none.
  int textureUnit() const { return textureUnit_; }
  // The uniform that carries a program parameter's value in the compiled
  // text (struct members and array elements as GL names them, "s.m" and
  // "a[1]"); empty for varyings and parameters the text does not read.
  const std::string& shaderName() const { return shaderName_; }

 private:
  friend class cCgParser;
  friend class cCgEffect;
  friend class cCgProgram;
  friend class cGlslWriter;
  friend class cCgGL;
  void readersRecompile();
  // After a value change: the version counts up, and the programs a
  // literal is folded into are made again on their next use.
  void valuesChanged();
  cCgEffect* effect_ = nullptr;
  cCgProgram* program_ = nullptr;
  eCgNamespace namespace_ = eCgNamespace::global;
  cCgParameter* parent_ = nullptr;
  std::string name_;
  std::string semantic_;
  tCgType type_;
  eCgDirection direction_ = eCgDirection::in;
  eCgVariability variability_ = eCgVariability::uniform;
  std::vector<std::unique_ptr<cCgParameter>> children_;
  cCgParameter* source_ = nullptr;
  std::vector<cCgParameter*> connectedTo_;
  tCgAnnotations annotations_;
  bool referenced_ = false;
  std::vector<float> values_;
  tCgStateAssignments samplerStates_;
  int textureUnit_ = -1;
  std::string shaderName_;
  uint32_t version_ = 1;
  // Kept by the GL runtime: a sampler's texture name, and the unit the
  // effect gives it over its programs' (-1: none).
  unsigned texture_ = 0;
  int unitOverride_ = -1;
};

// -------------------------------------------------------------- programs

struct tCgFunction;
struct tCgExpr;

// A program made by a `compile profile entry(arguments)` state value.
class cCgProgram {
 public:
  ~cCgProgram();

  cCgEffect* effect() const { return effect_; }
  const std::string& entry() const { return entry_; }
  eCgProfile profile() const { return profile_; }
  const char* profileName() const { return cgProfileName(profile_); }
  bool isVertex() const { return cgProfileIsVertex(profile_); }

  // Compiling binds the entry's parameters and the globals it sees, marks
  // what it references and makes the compiled text. Compiling a compiled
  // program does nothing, unless a parameter it uses became literal since:
  // then only its text is made again (the parameters stay). False with the
  // context's listing on failure.
  bool compile();
  bool isCompiled() const { return compiled_; }
  const std::string& compiledText() const { return text_; }
  // Counts up each time the compiled text is made.
  uint32_t textVersion() const { return textVersion_; }

  // Leaf parameters of a namespace, in declaration order: the entry's own
  // parameters, or the effect's globals as the program sees them (each
  // connected to its effect parameter).
  // Under lazy compiling these compile the program first.
  std::vector<cCgParameter*> leafParameters(eCgNamespace space);
  // A program parameter by full name, entry parameters first; null if none.
  cCgParameter* parameterFind(std::string_view name);

 private:
  friend class cCgParser;
  friend class cCgEffect;
  friend class cCgParameter;
  friend class cCgGL;
  friend class cGlslWriter;
  // Gives a parameter tree to this program.
  void treeOwn(cCgParameter* p, eCgNamespace space, eCgDirection direction, eCgVariability variability);
  static void referencedMark(cCgParameter* p);
  static void namesClear(cCgParameter* p);
  cCgEffect* effect_ = nullptr;
  std::string entry_;
  eCgProfile profile_ = eCgProfile::unknown;
  const tCgFunction* function_ = nullptr;
  std::vector<std::unique_ptr<tCgExpr>> arguments_;
  int line_ = 0, file_ = 0;
  bool compiled_ = false;
  bool stale_ = false;  // a parameter it reads became literal
  uint32_t textVersion_ = 0;
  std::string text_;
  std::vector<std::unique_ptr<cCgParameter>> parameters_;  // entry's, then globals
  size_t entryCount_ = 0;
};

// ---------------------------------------------------- techniques, passes

class cCgPass {
 public:
  cCgTechnique* technique() const { return technique_; }
  const std::string& name() const { return name_; }
  const tCgAnnotations& annotations() const { return annotations_; }
  const cCgAnnotation* annotation(std::string_view name) const { return cgAnnotationFind(annotations_, name); }
  const tCgStateAssignments& stateAssignments() const { return states_; }

 private:
  friend class cCgParser;
  cCgTechnique* technique_ = nullptr;
  std::string name_;
  tCgAnnotations annotations_;
  tCgStateAssignments states_;
};

class cCgTechnique {
 public:
  cCgEffect* effect() const { return effect_; }
  const std::string& name() const { return name_; }
  const tCgAnnotations& annotations() const { return annotations_; }
  const cCgAnnotation* annotation(std::string_view name) const { return cgAnnotationFind(annotations_, name); }
  int passCount() const { return int(passes_.size()); }
  cCgPass* pass(int i) const { return passes_[size_t(i)].get(); }

 private:
  friend class cCgParser;
  cCgEffect* effect_ = nullptr;
  std::string name_;
  tCgAnnotations annotations_;
  std::vector<std::unique_ptr<cCgPass>> passes_;
};

// ---------------------------------------------------------------- effect

struct tCgProgramText;

class cCgEffect {
 public:
  ~cCgEffect();

  cCgContext* context() const { return context_; }

  int techniqueCount() const { return int(techniques_.size()); }
  cCgTechnique* technique(int i) const { return techniques_[size_t(i)].get(); }
  cCgTechnique* techniqueFind(std::string_view name) const;

  // Top-level parameters in declaration order, and all leaves (struct
  // members and array elements expanded) in the same order.
  int parameterCount() const { return int(parameters_.size()); }
  cCgParameter* parameter(int i) const { return parameters_[size_t(i)].get(); }
  const std::vector<cCgParameter*>& leafParameters() const { return leaves_; }
  // By full name ("light.colour" and "weights[2]" reach inner ones).
  cCgParameter* parameterFind(std::string_view name) const;

  int programCount() const { return int(programs_.size()); }
  cCgProgram* program(int i) const { return programs_[size_t(i)].get(); }
  // A new, uncompiled program of this effect with the same profile, entry
  // and compile arguments; null for a program of another effect.
  cCgProgram* programCopy(const cCgProgram* program);

  // The parsed text behind the programs.
  const tCgProgramText& text() const { return *text_; }

 private:
  friend class cCgParser;
  friend class cCgContext;
  friend class cCgProgram;
  friend class cGlslWriter;
  cCgEffect();
  cCgContext* context_ = nullptr;
  std::unique_ptr<tCgProgramText> text_;
  std::vector<std::unique_ptr<cCgParameter>> parameters_;
  std::vector<cCgParameter*> leaves_;
  std::vector<std::unique_ptr<cCgTechnique>> techniques_;
  std::vector<std::unique_ptr<cCgProgram>> programs_;
  int programBudget_ = 0;  // parameters its programs may still make
};

// --------------------------------------------------------------- context

class cCgContext {
 public:
  cCgContext();
  ~cCgContext();
  cCgContext(const cCgContext&) = delete;
  cCgContext& operator=(const cCgContext&) = delete;

  // Registers the render and sampler states of the GL runtime (without
  // callbacks; the runtime that applies them sets those).
  void glStatesRegister();
  // A new state of the given type; null when the name is taken or empty.
  cCgState* stateCreate(std::string_view name, const tCgType& type);
  cCgState* samplerStateCreate(std::string_view name, const tCgType& type);
  cCgState* arrayStateCreate(std::string_view name, const tCgType& type, int count);
  // Names compare exactly first, then ignoring ASCII case.
  cCgState* stateFind(std::string_view name) const;
  cCgState* samplerStateFind(std::string_view name) const;

  void autoCompileSet(eCgCompileMode mode) { compileMode_ = mode; }
  eCgCompileMode autoCompile() const { return compileMode_; }
  void manageTextureParametersSet(bool manage) { manageTextures_ = manage; }
  bool manageTextureParameters() const { return manageTextures_; }

  // Parses effect text. Null on failure, with the listing kept; the
  // arguments are compiler options, accepted and unused.
  cCgEffect* effectCreate(std::string_view text, const char* const* arguments = nullptr);
  // Destroys an effect of this context, with its programs and parameters.
  void effectDestroy(cCgEffect* effect);
  int effectCount() const { return int(effects_.size()); }

  // The GL side of the context (programs, values, pass states), made on
  // first use.
  cCgGL& gl();

  // The error of the last failing call, cleared when read.
  eCgError lastError();
  const char* lastErrorText() const { return cgErrorText(error_); }
  // The listing of the last effect creation or program compile; empty when
  // it had nothing to say.
  const std::string& lastListing() const { return listing_; }

  // Caps on effect text, for outside input.
  static constexpr size_t kMaxTextSize = 4u << 20;
  static constexpr int kMaxDepth = 64;
  static constexpr size_t kMaxIdentifier = 256;
  static constexpr int kMaxArrayElements = 4096;
  static constexpr int kMaxParameters = 65536;
  // Parameters the programs of one effect make between them (each program
  // sees every global).
  static constexpr int kMaxProgramParameters = 1 << 20;

 private:
  friend class cCgProgram;
  friend class cCgParser;
  friend class cCgParameter;
  friend class cCgGL;
  friend class cCgEffect;
  void errorSet(eCgError error) { error_ = error; }
  cCgState* stateMake(std::string_view name, const tCgType& type, bool sampler, int count);
  std::vector<std::unique_ptr<cCgState>> states_;
  std::vector<std::unique_ptr<cCgEffect>> effects_;
  eCgCompileMode compileMode_ = eCgCompileMode::immediate;
  bool manageTextures_ = true;
  eCgError error_ = eCgError::none;
  std::string listing_;
  std::unique_ptr<cCgGL> gl_;
};

}  // namespace Tarnwick::Platform
