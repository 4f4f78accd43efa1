// The parsed program text of an effect: structs, globals and functions with
// their statements and expressions, as the parser builds them and the
// checker and the GLSL writer read them. Private to the effect runtime.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/cgfx/cgfx.h"

namespace Tarnwick::Platform {

// A position in the effect text: an index into the file names that `#line`
// directives gave, and a line number.
struct tCgLoc {
  int32_t file = 0;
  int32_t line = 1;
};

enum class eCgExpr : uint8_t {
  literal,      // number or bool: `type` says which, `number` holds it
  name,         // a variable: `text`
  unary,        // `text` is the operator: - + ! ~
  binary,       // `text` is the operator
  assign,       // `text` is = += -= *= /= %=
  conditional,  // args: condition, then, else
  call,         // `text` is the function's name
  construct,    // `type` is the constructed type
  cast,         // `type` is the target; one argument
  member,       // `text` is the member name or swizzle; one argument
  index,        // args: array or vector or matrix, index
  increment,    // `text` is ++ or --, `postfix` says where
  list,         // a brace initialiser `{ a, b }`
};

struct tCgVar;
struct tCgFunction;

// Functions of the standard library that programs may call.
#define TW_CG_BUILTINS(X)                                                                           \
  X(abs) X(acos) X(all) X(any) X(asin) X(atan) X(atan2) X(ceil) X(clamp) X(clip) X(cos) X(cross) \
  X(ddx) X(ddy) X(degrees) X(distance) X(dot) X(exp) X(exp2) X(faceforward) X(floor) X(fmod)    \
  X(frac) X(fwidth) X(length) X(lerp) X(log) X(log2) X(max) X(min) X(mul) X(normalize) X(pow)   \
  X(radians) X(reflect) X(refract) X(round) X(rsqrt) X(saturate) X(sign) X(sin) X(smoothstep)   \
  X(sqrt) X(step) X(tan) X(transpose) X(trunc) X(tex1D) X(tex1Dproj) X(tex2D) X(tex2Dproj)       \
  X(tex3D) X(tex3Dproj) X(texCUBE) X(texCUBEproj) X(texRECT) X(texRECTproj)

enum class eCgBuiltin : int {
#define TW_CG_ENUM(name) name,
  TW_CG_BUILTINS(TW_CG_ENUM)
#undef TW_CG_ENUM
  count
};

struct tCgExpr {
  eCgExpr kind = eCgExpr::literal;
  tCgLoc loc;
  std::string text;
  double number = 0;
  bool postfix = false;
  tCgType type;
  int height = 1;  // of this subtree, capped by the parser
  std::vector<std::unique_ptr<tCgExpr>> args;

  // Filled by the checker.
  const tCgVar* var = nullptr;
  const tCgFunction* function = nullptr;
  int builtin = -1;
  bool lvalue = false;
};

enum class eCgVarKind : uint8_t {
  parameter,          // an effect parameter: global, not static
  staticGlobal,       // a static global: program-private
  functionParameter,
  local,
};

struct tCgVar {
  std::string name;
  tCgType type;
  tCgLoc loc;
  eCgVarKind kind = eCgVarKind::local;
  bool isConst = false;
  bool uniform = false;  // a function parameter declared uniform
  eCgDirection direction = eCgDirection::in;
  std::string semantic;
  tCgAnnotations annotations;
  std::unique_ptr<tCgExpr> init;
  cCgParameter* parameter = nullptr;  // the effect parameter of a global
  int order = 0;                      // a global's place among the globals
  int parameterOrder = -1;            // its parameter's among the effect's
};

enum class eCgStmt : uint8_t {
  block,         // children
  declaration,   // vars
  expression,    // expr
  ifElse,        // expr; children: then, [else]
  forLoop,       // children: init (may be empty), body; expr: condition (may be null); step
  whileLoop,     // expr; children: body
  doWhile,       // children: body; expr
  returnValue,   // expr (may be null)
  discard,
  breakLoop,
  continueLoop,
  empty,
};

struct tCgStmt {
  eCgStmt kind = eCgStmt::empty;
  tCgLoc loc;
  std::vector<std::unique_ptr<tCgStmt>> children;
  std::unique_ptr<tCgExpr> expr;
  std::unique_ptr<tCgExpr> step;
  std::vector<std::unique_ptr<tCgVar>> vars;
};

struct tCgFunction {
  std::string name;
  tCgType returnType;  // base none: void
  std::string semantic;
  tCgLoc loc;
  std::vector<std::unique_ptr<tCgVar>> params;
  std::unique_ptr<tCgStmt> body;  // null for a declaration without body
};

struct tCgProgramText {
  std::vector<std::string> files;  // file names by index; 0 is ""
  std::vector<std::unique_ptr<tCgStruct>> structs;
  std::vector<std::unique_ptr<tCgVar>> globals;  // in declaration order
  std::vector<std::unique_ptr<tCgFunction>> functions;
  // By name, so that lookups stay cheap on texts of any size.
  std::unordered_map<std::string, const tCgVar*> globalIndex;
  std::unordered_map<std::string, const tCgStruct*> structIndex;
  std::unordered_map<std::string, std::vector<const tCgFunction*>> functionIndex;
  std::unordered_map<const cCgParameter*, const tCgVar*> parameterIndex;
  std::unordered_map<const tCgStruct*, int> structOrder;

  // "file(line)" for a listing line.
  std::string where(const tCgLoc& loc) const;
  const tCgVar* globalFind(const std::string& name) const;
  const tCgStruct* structFind(std::string_view name) const;
  // The functions of that name, in declaration order; empty if none.
  const std::vector<const tCgFunction*>& functionsNamed(const std::string& name) const;
};

// The type both operands of an arithmetic or comparison operator take:
// the wider base (bool < int < fixed < half < float), and the shape of the
// non-scalar one, the smaller vector when both are vectors. Base none when
// the two cannot meet.
tCgType cgCommonType(const tCgType& a, const tCgType& b);
// The same shape with another base.
tCgType cgWithBase(const tCgType& t, eCgBase base);

// Compiler passes over the text. Each returns false after adding its error
// to `listing`.
// Checks types of every function and of static initialisers, resolves
// names, calls and built-ins (effect creation).
bool cgCheck(tCgProgramText& text, std::string& listing);
// What a program's entry reaches: every variable named in the functions it
// calls (its own parameters, locals, effect parameters, statics and what
// their initialisers name), and those functions, the entry first.
void cgReach(const tCgFunction& entry, std::vector<const tCgVar*>& vars, std::vector<const tCgFunction*>& functions);

}  // namespace Tarnwick::Platform
