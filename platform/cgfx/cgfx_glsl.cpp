// Cg to GLSL 1.20 with the compatibility built-ins.
//
// Types map one to one (half and fixed become float). A Cg floatRxC is kept
// as the GLSL matRxC, which is its transpose: a Cg row M[i] is the GLSL
// column M[i], constructors fill the same values, and mul(a, b) becomes
// (b * a) for every matrix and vector form. What Cg does implicitly (scalar
// promotion, vector truncation, base conversion) is written out, and the
// functions GLSL 1.20 lacks are spelled with what it has. The generated
// main() reads the entry's varying inputs from the built-ins their
// semantics name (interpolators past the eight of gl_TexCoord from varyings
// of our own), calls the entry and writes its outputs.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>

#include "platform/cgfx/cgfx_glsl.h"
#include "platform/cgfx/cgfx_parser.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/gl_entry_points.h"
#include "platform/system/ascii.h"

namespace Tarnwick::Platform {

namespace {

// Thrown by cGlslWriter::fail and caught in run(). It carries no data because the message is
// already in the listing by the time it is thrown.
struct tTranslateFailure {};

// 16u << 20 is 16777216 characters. grow() holds each buffer it appends to under this bound
// separately, and the assembled text once more.
constexpr size_t kMaxOutput = 16u << 20;

// GLSL 1.20 keywords, reserved words, built-in types and functions: a
// program's own name that is one of these is renamed.
constexpr const char* kReserved[] = {
    "attribute", "const", "uniform", "varying", "centroid", "break", "continue", "do", "for", "while", "if", "else",
    "in", "out", "inout", "float", "int", "void", "bool", "true", "false", "invariant", "discard", "return", "mat2",
    "mat3", "mat4", "mat2x2", "mat2x3", "mat2x4", "mat3x2", "mat3x3", "mat3x4", "mat4x2", "mat4x3", "mat4x4", "vec2",
    "vec3", "vec4", "ivec2", "ivec3", "ivec4", "bvec2", "bvec3", "bvec4", "sampler1D", "sampler2D", "sampler3D",
    "samplerCube", "sampler1DShadow", "sampler2DShadow", "struct", "asm", "class", "union", "enum", "typedef",
    "template", "this", "packed", "goto", "switch", "default", "inline", "noinline", "volatile", "public", "static",
    "extern", "external", "interface", "long", "short", "double", "half", "fixed", "unsigned", "lowp", "mediump",
    "highp", "precision", "input", "output", "hvec2", "hvec3", "hvec4", "dvec2", "dvec3", "dvec4", "fvec2", "fvec3",
    "fvec4", "sampler2DRect", "sampler3DRect", "sampler2DRectShadow", "sizeof", "cast", "namespace", "using", "main",
    "radians", "degrees", "sin", "cos", "tan", "asin", "acos", "atan", "pow", "exp", "log", "exp2", "log2", "sqrt",
    "inversesqrt", "abs", "sign", "floor", "ceil", "fract", "mod", "min", "max", "clamp", "mix", "step",
    "smoothstep", "length", "distance", "dot", "cross", "normalize", "ftransform", "faceforward", "reflect",
    "refract", "matrixCompMult", "outerProduct", "transpose", "lessThan", "lessThanEqual", "greaterThan",
    "greaterThanEqual", "equal", "notEqual", "any", "all", "not", "texture1D", "texture1DProj", "texture1DLod",
    "texture1DProjLod", "texture2D", "texture2DProj", "texture2DLod", "texture2DProjLod", "texture3D",
    "texture3DProj", "texture3DLod", "texture3DProjLod", "textureCube", "textureCubeLod", "shadow1D", "shadow2D",
    "shadow1DProj", "shadow2DProj", "shadow1DLod", "shadow2DLod", "shadow1DProjLod", "shadow2DProjLod", "dFdx",
    "dFdy", "fwidth", "noise1", "noise2", "noise3", "noise4", "texture2DRect", "texture2DRectProj",
};

// True when the semantic is one of the names, ignoring case.
bool semanticIs(std::string_view semantic, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names)
    if (asciiEqualNoCase(semantic, name)) return true;
  return false;
}

// The number after a semantic's prefix ("TEXCOORD3" -> 3); -1 when the
// semantic is not the prefix followed by digits (or, with `bare`, alone).
int semanticIndex(std::string_view semantic, std::string_view prefix, bool bare) {
  // With prefix "TEXCOORD", "texcoord3" gives 3, "TEXCOORD" gives 0 with `bare` and -1 without,
  // and "TEXCOORD3x" gives -1 because the number must reach the end of the text. Numbers above 99
  // are refused as well. Callers test for >= 0 and then apply their own upper limit.
  if (semantic.size() < prefix.size() || !asciiEqualNoCase(semantic.substr(0, prefix.size()), prefix)) return -1;
  std::string_view digits = semantic.substr(prefix.size());
  if (digits.empty()) return bare ? 0 : -1;
  int n = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || p != digits.data() + digits.size() || n > 99) return -1;
  return n;
}

// Interpolators beyond gl_TexCoord[0 .. 7] travel as varyings of our own,
// as many as the floats the current context carries between the stages
// allow; with no context current (a translation made on its own), the 64
// that every GL 3 context carries.
constexpr int kTexCoordBuiltins = 8;
constexpr int kVaryingFloatsWithoutContext = 64;

// Needs the entry points of the current context, so the context is tested before the query. A
// query that leaves the zero untouched falls back to the same 64 as no context.
int varyingFloatsMax() {
  if (!currentContext()) return kVaryingFloatsWithoutContext;
  GLint floats = 0;
  glGetIntegerv(GL_MAX_VARYING_FLOATS, &floats);
  return floats > 0 ? int(floats) : kVaryingFloatsWithoutContext;
}

// The value is narrowed to float first, so to_chars gives the shortest digits that read back as
// the same float. GLSL would take a bare "2" for an int, so 2 becomes "2.0", while 0.5 and 1e+10
// already show that they are floats. Callers with computed values check that they are finite
// first, since infinity has no literal.
std::string floatText(double v) {
  char buffer[64];
  auto [p, ec] = std::to_chars(buffer, buffer + sizeof buffer, float(v));
  std::string s(buffer, ec == std::errc() ? p : buffer);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

// Turns one program into GLSL by walking its syntax tree and collecting text in separate buffers,
// which write() joins at the end. Expressions are returned as strings and statements are appended
// to a buffer. A failure anywhere goes through fail() and unwinds to run(). One writer serves one
// translation, because its buffers, name tables and flags are not reset.
class cGlslWriter {
 public:
  // The program, its effect's text and the listing are held by reference, so they must outlive the
  // writer. The program must have an effect.
  cGlslWriter(cCgProgram& program, std::string& listing)
      : program_(program), text_(*program.effect()->text_), listing_(listing), vertex_(program.isVertex()) {}

  // Moves the finished text out, so it gives its result once. On failure `out` is cleared and no
  // half-written program reaches the caller; the reason is the line that fail() added to the
  // listing.
  bool run(std::string& out) {
    try {
      write();
      out = std::move(out_);
      return true;
    } catch (const tTranslateFailure&) {
      out.clear();
      return false;
    }
  }

 private:
  // Being noreturn, it can end functions such as type() and expr() that return a string on their
  // other paths. The listing is written before the throw, so the message survives the unwinding.
  [[noreturn]] void fail(const tCgLoc& loc, const std::string& message) {
    listing_ += text_.where(loc) + " : error: " + message + "\n";
    throw tTranslateFailure();
  }

  // The size is tested before appending, so a buffer never passes the limit. The error is placed
  // at the entry function, as the size belongs to no single source line.
  void grow(std::string& s, const std::string& more) {
    if (s.size() + more.size() > kMaxOutput) fail(program_.function_->loc, "translated program too large");
    s += more;
  }

  // -------------------------------------------------------------- names

  static std::string rename(const std::string& name) {
    // Besides the table, GLSL keeps "gl_" and double underscores for itself, and "tw_" is the
    // prefix of the names this writer makes up. The result depends on the name alone, so a
    // function, struct, member or local gets the same spelling at its declaration and at each use
    // without a table.
    bool reserved = name.rfind("gl_", 0) == 0 || name.rfind("tw_", 0) == 0 || name.find("__") != std::string::npos;
    for (const char* r : kReserved) reserved = reserved || name == r;
    if (!reserved) return name;
    std::string safe = name;
    // Replaces the leftmost pair until none is left, so "a__b" becomes "a_0b" and then
    // "tw_u_a_0b". The new "_0" cannot form another pair with what follows it, which is why the
    // loop ends.
    for (size_t i; (i = safe.find("__")) != std::string::npos;) safe.replace(i, 2, "_0");
    return "tw_u_" + safe;
  }

  std::string varName(const tCgVar& v) {
    // The lookup is by variable and not by name, so a local that shadows a global is not mistaken
    // for it. Only globals are in the table; parameters and locals go through rename(), as their
    // declarations do.
    auto it = globalNames_.find(&v);
    return it != globalNames_.end() ? it->second : rename(v.name);
  }

  // -------------------------------------------------------------- types

  std::string type(const tCgType& t, const tCgLoc& loc) {
    // Callers strip the dimensions with scalarPart() first; declare() and arrayType() put them
    // back where GLSL wants them.
    if (t.isArray()) fail(loc, "an array type has no GLSL name here");
    if (t.base == eCgBase::none) return "void";
    if (t.isNumeric()) {
      if (t.matrix) {
        // GLSL matrices start at two columns and two rows, so a float1x4 or float4x1 has nothing
        // to map to.
        if (t.rows == 1 || t.columns == 1) fail(loc, "matrix type " + t.name() + " has no GLSL form");
        // GLSL names a matrix columns first. A Cg float3x4, with 3 rows of 4, becomes mat3x4 with
        // 3 columns of 4, so each Cg row sits in one GLSL column. Matrices of every base take
        // these names, as GLSL 1.20 has float matrices only.
        return t.rows == t.columns ? "mat" + std::to_string(t.rows)
                                   : "mat" + std::to_string(t.rows) + "x" + std::to_string(t.columns);
      }
      const char* prefix = t.base == eCgBase::boolean ? "bvec" : t.base == eCgBase::integer ? "ivec" : "vec";
      if (t.columns == 1) return t.base == eCgBase::boolean ? "bool" : t.base == eCgBase::integer ? "int" : "float";
      return prefix + std::to_string(t.columns);
    }
    switch (t.base) {
      case eCgBase::sampler1D: return "sampler1D";
      case eCgBase::sampler2D: return "sampler2D";
      case eCgBase::sampler3D: return "sampler3D";
      case eCgBase::samplerCUBE: return "samplerCube";
      // Naming the type is enough to need the rectangle extension, so the flag is set here and
      // write() turns it into the #extension line.
      case eCgBase::samplerRECT: rectangle_ = true; return "sampler2DRect";
      case eCgBase::structure:
        if (t.structure) return rename(t.structure->name);
        break;
      default: break;
    }
    fail(loc, "a " + t.name() + " cannot be used in a program");
  }

  std::string declare(const tCgType& t, const std::string& name, const tCgLoc& loc) {
    // GLSL 1.20 has one dimension at most. A float4 b[3] gives "vec4 b[3]": the element type, the
    // name, then the size.
    if (t.dimCount > 1) fail(loc, "arrays of arrays are not supported");
    std::string s = type(t.scalarPart(), loc) + " " + name;
    if (t.dimCount) s += "[" + std::to_string(t.dims[0]) + "]";
    return s;
  }

  std::string arrayType(const tCgType& t, const tCgLoc& loc) {
    // The form that starts an array constructor, such as "vec4[3]", with the size on the type
    // because there is no name to carry it.
    if (t.dimCount != 1) fail(loc, "arrays of arrays are not supported");
    return type(t.scalarPart(), loc) + "[" + std::to_string(t.dims[0]) + "]";
  }

  // A GLSL primary expression of any text: names, calls, constructors and
  // postfix forms stand as they are.
  static std::string primary(const std::string& s) {
    // Text that starts with a parenthesis is taken to be closed already, since the writer wraps
    // its own operators. Otherwise a space, minus, exclamation mark or question mark outside
    // brackets shows an operator: "f(a, b).x" stays as it is, while "-1.0" becomes "(-1.0)". A
    // literal such as "1e-05" is wrapped too, which does no harm.
    if (s.empty() || s[0] == '(') return s;
    size_t depth = 0;
    for (char c : s) {
      if (c == '(' || c == '[') ++depth;
      else if (c == ')' || c == ']') --depth;
      else if (!depth && (c == ' ' || c == '-' || c == '!' || c == '?')) return "(" + s + ")";
    }
    return s;
  }

  // `e` of type `from` as a `to`, as the language converts implicitly.
  std::string convert(const std::string& e, const tCgType& from, const tCgType& to, const tCgLoc& loc) {
    // Half, fixed and float fall in one category, as they are the same GLSL type, so going between
    // them writes nothing. Structs and samplers pass through untouched, which relies on the parser
    // having matched them.
    if (from == to || !from.isNumeric() || !to.isNumeric()) return e;
    auto category = [](eCgBase b) { return b == eCgBase::boolean ? 0 : b == eCgBase::integer ? 1 : 2; };
    bool sameBase = category(from.base) == category(to.base);
    // The same shape needs a constructor only when the base category changes: an int3 wanted as
    // float3 becomes "vec3(e)". Matrices need none, because every base is a mat.
    if (from.rows == to.rows && from.columns == to.columns && from.matrix == to.matrix)
      return sameBase || to.matrix ? e : type(to, loc) + "(" + e + ")";
    if (from.isScalar()) return type(to, loc) + "(" + e + ")";
    // Cg drops trailing components silently. A float4 wanted as float2 becomes "e.xy", and wanted
    // as int2 "ivec2(e.xy)"; a scalar target takes ".x". primary() keeps the swizzle from binding
    // to only the last operand of `e`.
    if (from.isVector() && (to.isVector() || to.isScalar()) && from.columns >= to.columns) {
      std::string s = primary(e) + "." + std::string("xyzw").substr(0, to.columns);
      return sameBase ? s : type(to, loc) + "(" + s + ")";
    }
    // What is left includes widening, such as a float2 where a float3 is wanted, for which there
    // is no implicit rule.
    fail(loc, "cannot convert " + from.name() + " to " + to.name());
  }

  // The usual way to translate an operand whose wanted type is known. An integer literal 2 becomes
  // "2.0" for a float and "vec3(2.0)" for a float3, instead of "float(2)"; everything else is
  // translated and then converted.
  std::string as(const tCgExpr& e, const tCgType& to) {
    // A number written where a float is wanted is written as a float.
    if (e.kind == eCgExpr::literal && e.type.base == eCgBase::integer && to.isFloatLike() && (to.isScalar() || to.isVector()))
      return to.isScalar() ? floatText(e.number) : type(to, e.loc) + "(" + floatText(e.number) + ")";
    return convert(expr(e), e.type, to, e.loc);
  }

  // A value of the given components as a constructor.
  std::string constant(const tCgType& t, const std::vector<float>& values, const tCgLoc& loc) {
    std::string s;
    // Values are written in the order they are stored. For a matrix that is row by row, and GLSL
    // fills columns first, so a float2x3 gives mat2x3(r0, r0, r0, r1, r1, r1) and each Cg row
    // lands in one GLSL column, as everywhere else.
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) s += ", ";
      if (t.base == eCgBase::boolean) s += values[i] != 0 ? "true" : "false";
      else if (t.base == eCgBase::integer) s += std::to_string(int(values[i]));
      else {
        // Infinity and NaN have no GLSL literal, so they stop the translation here instead of
        // giving text the driver would refuse.
        if (!std::isfinite(values[i])) fail(loc, "value is not finite");
        s += floatText(values[i]);
      }
    }
    return values.size() == 1 && t.isScalar() ? s : type(t, loc) + "(" + s + ")";
  }

  // -------------------------------------------------------- expressions

  std::string expr(const tCgExpr& e) {
    // Operators come back inside their own parentheses, so a caller can nest the text without
    // thinking of precedence. Operands followed by a dot, a bracket or preceded by a sign go
    // through primary() for the same reason.
    switch (e.kind) {
      case eCgExpr::literal:
        if (e.type.base == eCgBase::boolean) return e.number != 0 ? "true" : "false";
        if (e.type.base == eCgBase::integer) {
          // Tested on the double before the cast: 2147483647 is the largest value of a GLSL int,
          // and 2147483648 fails.
          if (e.number > 2147483647.0) fail(e.loc, "integer literal out of range");
          return std::to_string(int64_t(e.number));
        }
        return floatText(e.number);
      case eCgExpr::name:
        return varName(*e.var);
      case eCgExpr::unary: {
        const tCgExpr& a = *e.args[0];
        // GLSL's ! takes a single bool, so a bool vector needs the function not(). The operand is
        // first converted to the result type, which turns a number into a bool.
        if (e.text == "!") {
          std::string b = as(a, e.type);
          return e.type.isScalar() ? "(!" + primary(b) + ")" : "not(" + b + ")";
        }
        // primary() wraps an operand that starts with a minus, so two signs never meet and read as
        // a decrement.
        return "(" + e.text + primary(expr(a)) + ")";
      }
      case eCgExpr::binary:
        return binary(e);
      case eCgExpr::assign: {
        const tCgExpr& l = *e.args[0];
        std::string lhs = expr(l);
        if (e.text == "=") return "(" + lhs + " = " + as(*e.args[1], l.type) + ")";
        std::string op = e.text.substr(0, e.text.size() - 1);
        const tCgExpr& r = *e.args[1];
        // The operation is done in the common type of both sides, which may not be the type of the
        // left one. When it is, GLSL's own compound operator serves, with a scalar on the right
        // left as a scalar.
        tCgType c = cgCommonType(l.type, r.type);
        // GLSL's *= on two matrices is the linear-algebra product, but Cg's * multiplies component
        // by component. This case therefore goes to arithmetic(), which writes matrixCompMult.
        bool matrices = op == "*" && l.type.isMatrix() && r.type.isMatrix();
        if (c == l.type && op != "%" && !matrices)
          return "(" + lhs + " " + e.text + " " + as(r, r.type.isScalar() ? tCgType::scalar(c.base) : c) + ")";
        // Written out in full when the common type differs from the left side. For an int i and i
        // += 0.5 with a common type of float, the result is "(i = int((float(i) + 0.5)))", so the
        // sum is made in float and cut only when stored.
        return "(" + lhs + " = " + convert(arithmetic(op, l, r, c, e.loc), c, l.type, e.loc) + ")";
      }
      case eCgExpr::conditional: {
        const tCgExpr& c = *e.args[0];
        std::string a = as(*e.args[1], e.type), b = as(*e.args[2], e.type);
        if (c.type.isScalar()) {
          std::string cond = convert(expr(c), c.type, tCgType::scalar(eCgBase::boolean), c.loc);
          return "(" + primary(cond) + " ? " + a + " : " + b + ")";
        }
        // GLSL 1.20 has no component-wise select: blend by 0 and 1.
        tCgType f = cgWithBase(e.type, eCgBase::floating);
        // mix(x, y, k) is x * (1 - k) + y * k, so the value for false comes first. With the
        // condition (true, false), a = (1, 2) and b = (3, 4), it is mix((3, 4), (1, 2), (1, 0)) =
        // (1, 4). Both values are evaluated. The blend is done in float and then converted back,
        // as 1.20 has no mix for int or bool vectors.
        std::string chosen = "mix(" + convert(b, e.type, f, e.loc) + ", " + convert(a, e.type, f, e.loc) + ", " +
                             type(f, e.loc) + "(" + expr(c) + "))";
        return convert(chosen, f, e.type, e.loc);
      }
      case eCgExpr::call:
        // A set function pointer means a function of the program's own text; without it the call
        // is a built-in.
        if (e.function) {
          std::string s = rename(e.function->name) + "(";
          for (size_t i = 0; i < e.args.size(); ++i) {
            if (i) s += ", ";
            const tCgVar& p = *e.function->params[i];
            // Only `in` arguments are converted. An out or inout argument must stay something that
            // can be assigned to, and a constructor around it could not be.
            s += p.direction == eCgDirection::in ? as(*e.args[i], p.type) : expr(*e.args[i]);
          }
          return s + ")";
        }
        return builtin(e);
      // The arguments keep their own types, since a GLSL constructor converts the base of each one
      // itself.
      case eCgExpr::construct: {
        std::string s = type(e.type, e.loc) + "(";
        for (size_t i = 0; i < e.args.size(); ++i) s += (i ? ", " : "") + expr(*e.args[i]);
        return s + ")";
      }
      case eCgExpr::cast: {
        const tCgExpr& a = *e.args[0];
        // A vector cast to fewer components is written as a swizzle, by the same rule as implicit
        // truncation. Other casts become constructors: a float4x4 cast to float3x3 is "mat3(m)",
        // which keeps the upper left part, and that part is the same block in the transposed
        // matrix.
        if (a.type.isVector() && e.type.isVector() && a.type.columns > e.type.columns)
          return convert(expr(a), a.type, e.type, e.loc);
        if (a.type == e.type) return expr(a);
        return type(e.type, e.loc) + "(" + expr(a) + ")";
      }
      case eCgExpr::member: {
        const tCgExpr& a = *e.args[0];
        // Struct members go through rename() because write() declares them that way; a swizzle is
        // no name and is kept as written below.
        if (a.type.base == eCgBase::structure) return primary(expr(a)) + "." + rename(e.text);
        if (a.type.isScalar()) {
          // GLSL 1.20 cannot swizzle a scalar.
          std::string s = expr(a);
          // For a scalar s, s.x is s itself and s.xxx becomes "vec3(s)".
          return e.type.isScalar() ? s : type(e.type, e.loc) + "(" + s + ")";
        }
        return primary(expr(a)) + "." + e.text;
      }
      case eCgExpr::index: {
        const tCgExpr& i = *e.args[1];
        // On a matrix this picks a GLSL column, which is the Cg row of the same number, so the
        // index needs no change. GLSL takes only an integer index, so a float one is wrapped as
        // "int(f)".
        return primary(expr(*e.args[0])) + "[" + convert(expr(i), i.type, tCgType::scalar(eCgBase::integer), i.loc) + "]";
      }
      case eCgExpr::increment:
        return e.postfix ? "(" + expr(*e.args[0]) + e.text + ")" : "(" + e.text + expr(*e.args[0]) + ")";
      case eCgExpr::list:
        // A braced list has a meaning only beside the type it fills, so initialiser() handles it,
        // and one met here fails.
        break;
    }
    fail(e.loc, "expression has no GLSL form");
  }

  // a op b in the common type c. A scalar operand stays a scalar, as GLSL
  // applies it to every component itself.
  std::string arithmetic(const std::string& op, const tCgExpr& a, const tCgExpr& b, const tCgType& c,
                         const tCgLoc& loc) {
    bool keepScalars = op != "%";
    auto operand = [&](const tCgExpr& x) {
      // Keeping the scalar gives "(m * 2.0)" for a matrix or vector times 2. It still takes the
      // common base, because GLSL does not mix an int and a float operand as freely as Cg does in
      // every form.
      return as(x, keepScalars && x.type.isScalar() ? tCgType::scalar(c.base) : c);
    };
    if (op == "*" && a.type.isMatrix() && b.type.isMatrix())
      return "matrixCompMult(" + as(a, c) + ", " + as(b, c) + ")";
    if (op == "%") {
      // GLSL 1.20 reserves % without defining it. Floats go to the tw_fmod helper, which takes two
      // arguments of one type, so here scalars are widened to the common type.
      if (!c.isFloatLike()) fail(loc, "'%' on integers is not supported");
      return helper("fmod", c, loc) + "(" + as(a, c) + ", " + as(b, c) + ")";
    }
    return "(" + operand(a) + " " + op + " " + operand(b) + ")";
  }

  std::string binary(const tCgExpr& e) {
    const tCgExpr& a = *e.args[0];
    const tCgExpr& b = *e.args[1];
    const std::string& op = e.text;
    if (op == "&&" || op == "||") {
      tCgType boolean = tCgType::scalar(eCgBase::boolean);
      return "(" + as(a, boolean) + " " + op + " " + as(b, boolean) + ")";
    }
    tCgType c = cgCommonType(a.type, b.type);
    // On vectors GLSL's == gives one bool and < is not defined, while Cg compares component by
    // component. Vectors therefore use lessThan() and its kin, with both sides widened to the
    // common type because those functions want equal sizes: v < 1 on a float3 gives "lessThan(v,
    // vec3(1))".
    if (e.type.base == eCgBase::boolean && (op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=")) {
      std::string x = convert(expr(a), a.type, c, e.loc), y = convert(expr(b), b.type, c, e.loc);
      if (c.isScalar()) return "(" + x + " " + op + " " + y + ")";
      const char* f = op == "==" ? "equal" : op == "!=" ? "notEqual" : op == "<" ? "lessThan" : op == ">" ? "greaterThan"
                    : op == "<=" ? "lessThanEqual" : "greaterThanEqual";
      return std::string(f) + "(" + x + ", " + y + ")";
    }
    return arithmetic(op, a, b, c, e.loc);
  }

  // Helper functions for what GLSL 1.20 lacks, written once per type.
  std::string helper(const std::string& name, const tCgType& t, const tCgLoc& loc) {
    std::string g = type(t, loc);
    std::string key = name + " " + g;
    // The key holds the GLSL type, so half3 and float3 share one "fmod vec3". Different types give
    // overloads of the same name, which GLSL tells apart by the arguments.
    if (helpers_.insert(key).second) {
      // The remainder takes the sign of x, unlike GLSL's mod(). For x = -5.5 and y = 2, q is
      // -2.75, sign(q) * floor(abs(q)) is -2, and the result is -5.5 + 4 = -1.5, where mod() would
      // give 0.5.
      if (name == "fmod")
        helperText_ += g + " tw_fmod(" + g + " x, " + g + " y) {\n  " + g +
                       " q = x / y;\n  return x - y * sign(q) * floor(abs(q));\n}\n";
      else if (name == "trunc")
        helperText_ += g + " tw_trunc(" + g + " x) {\n  return sign(x) * floor(abs(x));\n}\n";
      else if (name == "round")
        helperText_ += g + " tw_round(" + g + " x) {\n  return floor(x + 0.5);\n}\n";
    }
    return "tw_" + name;
  }

  std::string builtin(const tCgExpr& e) {
    using B = eCgBuiltin;
    // `t` is the type of the result, and for most functions also the one the arguments are
    // converted to. The cases that cannot use it, such as dot with its scalar result, work out an
    // argument type of their own.
    const tCgType& t = e.type;
    auto arg = [&](size_t i, const tCgType& to) { return as(*e.args[i], to); };
    // For the functions where GLSL has an overload with a plain float in that place, such as the
    // bounds of clamp or the weight of mix. A scalar stays a scalar there; a vector is brought to
    // the result type.
    auto scalarOr = [&](size_t i) {
      return e.args[i]->type.isScalar() ? arg(i, tCgType::scalar(eCgBase::floating)) : arg(i, t);
    };
    auto call1 = [&](const char* f) { return std::string(f) + "(" + arg(0, t) + ")"; };
    auto call2 = [&](const char* f) { return std::string(f) + "(" + arg(0, t) + ", " + arg(1, t) + ")"; };
    // GLSL defines derivatives in the fragment stage only, so this fails with the Cg name at the
    // call instead of leaving it to the driver.
    auto fragmentOnly = [&] {
      if (vertex_) fail(e.loc, "'" + e.text + "' is not available in a vertex program");
    };
    auto commonFloat = [&] { return cgWithBase(cgCommonType(e.args[0]->type, e.args[1]->type), eCgBase::floating); };
    switch (B(e.builtin)) {
      case B::abs: return call1("abs");
      case B::acos: return call1("acos");
      case B::asin: return call1("asin");
      case B::atan: return call1("atan");
      case B::ceil: return call1("ceil");
      case B::cos: return call1("cos");
      case B::degrees: return call1("degrees");
      case B::exp: return call1("exp");
      case B::exp2: return call1("exp2");
      case B::floor: return call1("floor");
      case B::log: return call1("log");
      case B::log2: return call1("log2");
      case B::normalize: return call1("normalize");
      case B::radians: return call1("radians");
      case B::sign: return call1("sign");
      case B::sin: return call1("sin");
      case B::sqrt: return call1("sqrt");
      case B::tan: return call1("tan");
      case B::frac: return call1("fract");
      case B::rsqrt: return call1("inversesqrt");
      case B::ddx: fragmentOnly(); return call1("dFdx");
      case B::ddy: fragmentOnly(); return call1("dFdy");
      case B::fwidth: fragmentOnly(); return call1("fwidth");
      case B::saturate: return "clamp(" + arg(0, t) + ", 0.0, 1.0)";
      case B::round: return helper("round", t, e.loc) + "(" + arg(0, t) + ")";
      case B::trunc: return helper("trunc", t, e.loc) + "(" + arg(0, t) + ")";
      // GLSL's atan with two arguments takes y and then x, the same order as atan2.
      case B::atan2: return call2("atan");
      case B::fmod: return helper("fmod", t, e.loc) + "(" + arg(0, t) + ", " + arg(1, t) + ")";
      case B::max: return call2("max");
      case B::min: return call2("min");
      case B::pow: return call2("pow");
      case B::step: return call2("step");
      case B::lerp: return "mix(" + arg(0, t) + ", " + arg(1, t) + ", " + scalarOr(2) + ")";
      case B::clamp: return "clamp(" + arg(0, t) + ", " + scalarOr(1) + ", " + scalarOr(2) + ")";
      case B::smoothstep: return "smoothstep(" + scalarOr(0) + ", " + scalarOr(1) + ", " + arg(2, t) + ")";
      case B::dot: case B::distance: {
        // The result is a scalar, so the arguments are matched to each other: a float4 with a
        // float3 uses the three components they share if that is their common type, and ints
        // become floats.
        tCgType c = commonFloat();
        return std::string(B(e.builtin) == B::dot ? "dot(" : "distance(") + arg(0, c) + ", " + arg(1, c) + ")";
      }
      case B::length: return "length(" + arg(0, cgWithBase(e.args[0]->type, eCgBase::floating)) + ")";
      case B::cross: return call2("cross");
      case B::reflect: return call2("reflect");
      case B::refract:
        return "refract(" + arg(0, t) + ", " + arg(1, t) + ", " + arg(2, tCgType::scalar(eCgBase::floating)) + ")";
      case B::faceforward: return "faceforward(" + arg(0, t) + ", " + arg(1, t) + ", " + arg(2, t) + ")";
      // Cg takes numbers here and GLSL takes bool vectors, so each component is compared with zero
      // first: any((0, 2, 0)) becomes any(notEqual(v, vec3(0))), which is true. A scalar needs no
      // function around it, as its comparison is the answer.
      case B::any: case B::all: {
        const tCgType& a = e.args[0]->type;
        std::string v = expr(*e.args[0]);
        std::string test = a.base == eCgBase::boolean ? v
                         : a.isScalar() ? "(" + v + " != " + (a.base == eCgBase::integer ? "0" : "0.0") + ")"
                                        : "notEqual(" + v + ", " + type(a, e.loc) + "(0))";
        if (a.isScalar()) return a.base == eCgBase::boolean ? v : test;
        return std::string(B(e.builtin) == B::any ? "any(" : "all(") + test + ")";
      }
      case B::transpose: return "transpose(" + arg(0, t) + ")";
      case B::mul: {
        // Each argument keeps its own shape, with only the base made float. For a float3x4 M and a
        // float4 v, mul(M, v) becomes "(v * M)": M is a mat3x4 with 3 columns of 4, and a row
        // vector times it gives 3 components, each the dot product of v with one Cg row. Writing
        // the arguments in Cg order would not fit or would use the transpose.
        tCgType a = cgWithBase(e.args[0]->type, eCgBase::floating);
        tCgType b = cgWithBase(e.args[1]->type, eCgBase::floating);
        return "(" + arg(1, b) + " * " + arg(0, a) + ")";
      }
      case B::clip:
        // clip discards the fragment, which GLSL can only do in a statement. statement() catches
        // the call before it gets here, so this is reached when clip is nested in an expression.
        fail(e.loc, "'clip' is a statement of its own");
      case B::tex1D: return texture(e, "texture1D");
      case B::tex1Dproj: return texture(e, "texture1DProj");
      case B::tex2D: return texture(e, "texture2D");
      case B::tex2Dproj: return texture(e, "texture2DProj");
      case B::tex3D: return texture(e, "texture3D");
      case B::tex3Dproj: return texture(e, "texture3DProj");
      case B::texCUBE: return texture(e, "textureCube");
      case B::texCUBEproj:
        // Dividing a direction by a positive w does not change it.
        return "textureCube(" + expr(*e.args[0]) + ", " +
               primary(arg(1, tCgType::vector(eCgBase::floating, 4))) + ".xyz)";
      case B::texRECT: rectangle_ = true; return texture(e, "texture2DRect");
      case B::texRECTproj: rectangle_ = true; return texture(e, "texture2DRectProj");
      default: break;
    }
    fail(e.loc, "'" + e.text + "' has no GLSL form");
  }

  std::string texture(const tCgExpr& e, const char* f) {
    // The coordinate keeps its component count and only its base becomes float. That matters for
    // the projective forms, as texture2DProj has an overload for three components and one for
    // four.
    const tCgType& c = e.args[1]->type;
    tCgType coordinate = cgWithBase(c, eCgBase::floating);
    return std::string(f) + "(" + expr(*e.args[0]) + ", " + as(*e.args[1], coordinate) + ")";
  }

  // --------------------------------------------------------- statements

  void line(std::string& out, int indent, const std::string& text) {
    // Most statement text passes through here, so the size limit in grow() covers it. One level of
    // indent is two spaces.
    grow(out, std::string(size_t(indent) * 2, ' ') + text + "\n");
  }

  std::string initialiser(const tCgExpr& e, const tCgType& t) {
    // GLSL 1.20 has no braces in initialisers, so a list becomes a constructor. A float2 a[2] =
    // {{1, 2}, {3, 4}} recurses once per element and gives "vec2[2](vec2(1, 2), vec2(3, 4))" when
    // the numbers are integer literals. A list nested in anything but an array reaches expr() and
    // fails.
    if (e.kind != eCgExpr::list) return as(e, t);
    if (t.isArray()) {
      tCgType element = t.element();
      std::string s = arrayType(t, e.loc) + "(";
      for (size_t i = 0; i < e.args.size(); ++i) s += (i ? ", " : "") + initialiser(*e.args[i], element);
      return s + ")";
    }
    std::string s = type(t, e.loc) + "(";
    for (size_t i = 0; i < e.args.size(); ++i) s += (i ? ", " : "") + expr(*e.args[i]);
    return s + ")";
  }

  void statement(const tCgStmt& s, std::string& out, int indent) {
    switch (s.kind) {
      case eCgStmt::block:
        line(out, indent, "{");
        for (const auto& c : s.children) statement(*c, out, indent + 1);
        line(out, indent, "}");
        return;
      case eCgStmt::declaration:
        // One Cg declaration with several variables becomes one GLSL line per variable, in order,
        // so a later one can use an earlier one in its initialiser.
        for (const auto& v : s.vars) {
          // Locals lose const: Cg's const is read-only, GLSL 1.20's is a
          // constant expression.
          std::string d = declare(v->type, rename(v->name), v->loc);
          if (v->init) d += " = " + initialiser(*v->init, v->type);
          line(out, indent, d + ";");
        }
        return;
      case eCgStmt::expression:
        // Recognised before expr() is called, because expr() refuses clip. The fragment goes when
        // any component is below zero; zero itself is kept.
        if (s.expr->kind == eCgExpr::call && s.expr->builtin == int(eCgBuiltin::clip)) {
          if (vertex_) fail(s.loc, "'clip' is not available in a vertex program");
          const tCgExpr& a = *s.expr->args[0];
          std::string v = expr(a);
          std::string test = a.type.isScalar() ? "(" + v + " < 0.0)"
                           : "any(lessThan(" + v + ", " + type(a.type, a.loc) + "(0)))";
          // An integer or bool argument is converted to float before the comparison, so both sides
          // have the same base.
          if (!a.type.isFloatLike()) test = a.type.isScalar() ? "(float(" + v + ") < 0.0)"
                                          : "any(lessThan(vec" + std::to_string(a.type.columns) + "(" + v + "), vec" +
                                                std::to_string(a.type.columns) + "(0.0)))";
          // A scalar test already has the parentheses that `if` requires; the any(...) form does
          // not and gets them here.
          line(out, indent, "if " + (test[0] == '(' ? test : "(" + test + ")") + " discard;");
          return;
        }
        {
          // An assignment or increment standing as a statement needs no
          // parentheses of its own.
          std::string e = expr(*s.expr);
          // expr() gives these two kinds one outer pair of parentheses, so cutting the first and
          // last character turns "(a = b)" into "a = b". Any change to how expr() wraps them must
          // be matched here.
          if ((s.expr->kind == eCgExpr::assign || s.expr->kind == eCgExpr::increment) && e.size() > 2)
            e = e.substr(1, e.size() - 2);
          line(out, indent, e + ";");
        }
        return;
      case eCgStmt::ifElse:
        // GLSL wants a bool as the condition. as() turns a number x into "bool(x)", which is true
        // when it is not zero.
        line(out, indent, "if (" + as(*s.expr, tCgType::scalar(eCgBase::boolean)) + ")");
        nested(*s.children[0], out, indent);
        if (s.children.size() > 1) {
          line(out, indent, "else");
          nested(*s.children[1], out, indent);
        }
        return;
      case eCgStmt::forLoop: {
        std::string init;
        // children[0] is the initialiser and children[1] the body. The header has to be a single
        // line, so its parts are built as strings here and not through statement(), which would
        // end them with semicolons and line breaks.
        const tCgStmt& i = *s.children[0];
        if (i.kind == eCgStmt::declaration) {
          for (size_t k = 0; k < i.vars.size(); ++k) {
            const tCgVar& v = *i.vars[k];
            // Two variables of one declaration can have different array sizes or types once
            // translated, and a loop header holds a single declaration, so a second one fails.
            if (k) fail(v.loc, "one variable per for-loop declaration");
            init = declare(v.type, rename(v.name), v.loc) + (v.init ? " = " + initialiser(*v.init, v.type) : "");
          }
        } else if (i.kind == eCgStmt::expression) {
          init = expr(*i.expr);
        }
        // A missing condition is written as nothing, which in GLSL as in Cg means the loop runs
        // until something leaves it.
        std::string cond = s.expr ? as(*s.expr, tCgType::scalar(eCgBase::boolean)) : "";
        std::string step = s.step ? expr(*s.step) : "";
        line(out, indent, "for (" + init + "; " + cond + "; " + step + ")");
        nested(*s.children[1], out, indent);
        return;
      }
      case eCgStmt::whileLoop:
        line(out, indent, "while (" + as(*s.expr, tCgType::scalar(eCgBase::boolean)) + ")");
        nested(*s.children[0], out, indent);
        return;
      case eCgStmt::doWhile:
        line(out, indent, "do");
        nested(*s.children[0], out, indent);
        line(out, indent, "while (" + as(*s.expr, tCgType::scalar(eCgBase::boolean)) + ");");
        return;
      case eCgStmt::returnValue:
        // The value is converted to the return type of the function being written, so function_
        // must be set while a body is translated. write() sets it before each one.
        line(out, indent, s.expr ? "return " + as(*s.expr, function_->returnType) + ";" : "return;");
        return;
      case eCgStmt::discard:
        if (vertex_) fail(s.loc, "'discard' is not available in a vertex program");
        line(out, indent, "discard;");
        return;
      case eCgStmt::breakLoop:
        line(out, indent, "break;");
        return;
      case eCgStmt::continueLoop:
        line(out, indent, "continue;");
        return;
      case eCgStmt::empty:
        line(out, indent, ";");
        return;
    }
  }

  // The body is put in braces even when it is one statement. A declaration can become several
  // lines, which would otherwise fall out of the branch or loop, and an `else` stays with the `if`
  // the syntax tree gave it to.
  void nested(const tCgStmt& s, std::string& out, int indent) {
    if (s.kind == eCgStmt::block) return statement(s, out, indent);
    line(out, indent, "{");
    statement(s, out, indent + 1);
    line(out, indent, "}");
  }

  // Used for both the prototype and the definition, so the two cannot differ. Semantics and the
  // uniform qualifier are left out: main() handles them, and inside the program these are ordinary
  // parameters.
  std::string signature(const tCgFunction& f) {
    std::string s = type(f.returnType, f.loc) + " " + rename(f.name) + "(";
    for (size_t i = 0; i < f.params.size(); ++i) {
      const tCgVar& p = *f.params[i];
      if (i) s += ", ";
      if (p.direction == eCgDirection::out) s += "out ";
      else if (p.direction == eCgDirection::inout) s += "inout ";
      s += declare(p.type, rename(p.name), p.loc);
    }
    return s + ")";
  }

  // ------------------------------------------------------------ program

  // The functions the entry reaches, callees before callers; recursion,
  // which GLSL forbids, fails.
  void functionsOrder(const std::vector<const tCgFunction*>& reached, std::vector<const tCgFunction*>& order) {
    // A depth-first walk over the call graph with its own stack. If the entry calls a and b, and a
    // calls b, then b finishes first, then a, then the entry, and `order` is b, a, entry.
    // Functions already done are not visited again.
    std::map<const tCgFunction*, std::vector<const tCgFunction*>> calls;
    for (const tCgFunction* f : reached) directCalls(*f, calls[f]);
    std::map<const tCgFunction*, int> state;  // 1 on the path, 2 done
    for (const tCgFunction* root : reached) {
      if (state[root]) continue;
      std::vector<std::pair<const tCgFunction*, size_t>> path{{root, 0}};
      state[root] = 1;
      while (!path.empty()) {
        auto& [f, next] = path.back();
        const auto& list = calls[f];
        if (next < list.size()) {
          // `next` is advanced before the push below, because push_back can move the elements of
          // `path` and leave the references f and next pointing at nothing.
          const tCgFunction* g = list[next++];
          // State 1 means that g is still on the path from the root to f, so this call closes a
          // cycle. State 2 is only a function shared by several callers.
          if (state[g] == 1) fail(g->loc, "recursion through '" + g->name + "' is not supported");
          if (!state[g]) state[g] = 1, path.push_back({g, 0});
        } else {
          state[f] = 2;
          order.push_back(f);
          path.pop_back();
        }
      }
    }
  }

  static void directCalls(const tCgFunction& f, std::vector<const tCgFunction*>& out) {
    // Visits every place where a statement can hold an expression: condition, loop step,
    // initialisers and nested statements. A new kind of child in the syntax tree has to be added
    // here, or functions called only from it would be missing from the order. Each callee is
    // listed once, in the order first met.
    struct tWalk {
      std::vector<const tCgFunction*>& out;
      std::set<const tCgFunction*> seen;
      void expr(const tCgExpr& e) {
        if (e.function && seen.insert(e.function).second) out.push_back(e.function);
        for (const auto& a : e.args) expr(*a);
      }
      void stmt(const tCgStmt& s) {
        if (s.expr) expr(*s.expr);
        if (s.step) expr(*s.step);
        for (const auto& v : s.vars)
          if (v->init) expr(*v->init);
        for (const auto& c : s.children) stmt(*c);
      }
    } walk{out, {}};
    if (f.body) walk.stmt(*f.body);
  }

  static cCgParameter* rootOf(cCgParameter* p) {
    while (p && p->parent()) p = p->parent();
    // text_.parameterIndex is looked up by top-level parameters, so a member or element is led up
    // to the one it belongs to. Null gives null, which callers rely on for parameters without a
    // source.
    return p;
  }

  // Names every program parameter leaf of a tree after the uniform that
  // carries it.
  static void shaderNames(cCgParameter* p, const std::string& root, const std::string& cgRoot) {
    // The Cg root at the front of the name is swapped for the uniform's name and the rest is kept:
    // with root "tw_fp_k" and cgRoot "k", "k[2]" becomes "tw_fp_k[2]". Each name in the tree must
    // start with cgRoot.
    p->shaderName_ = root + p->name().substr(cgRoot.size());
    for (int i = 0; i < p->childCount(); ++i) shaderNames(p->child(i), root, cgRoot);
  }

  void unitsAssign(cCgParameter* p) {
    if (p->isLeaf()) {
      if (p->type().isSampler()) {
        // Units go by uniform name and not by parameter, so two program parameters carried by the
        // same uniform get the same unit. The first new sampler gets 0, the next 1, and so on,
        // which makes the order of the calls in write() part of the result. shaderNames() must
        // have run before.
        auto it = units_.find(p->shaderName_);
        if (it == units_.end()) it = units_.emplace(p->shaderName_, int(units_.size())).first;
        p->textureUnit_ = it->second;
      }
      return;
    }
    for (int i = 0; i < p->childCount(); ++i) unitsAssign(p->child(i));
  }

  // Interpolator n between the stages: gl_TexCoord[n] for the first eight,
  // then a four-component varying of our own that both stages declare
  // under the same name. Interpolators 0 to n must fit in what the context
  // carries.
  std::string texCoord(int n, const std::string& semantic, const tCgLoc& loc) {
    // Each interpolator counts as four floats. With 64 floats carried, n = 15 needs 4 * 16 = 64
    // and fits, while n = 16 needs 68 and fails. The context is asked once, and not at all by a
    // program that stays within the first eight.
    if (n < kTexCoordBuiltins) return "gl_TexCoord[" + std::to_string(n) + "]";
    if (varyingFloats_ < 0) varyingFloats_ = varyingFloatsMax();
    if (4 * (n + 1) > varyingFloats_)
      fail(loc, "interpolator '" + semantic + "' needs more than the " + std::to_string(varyingFloats_) +
                    " varying floats the context carries");
    std::string name = "tw_TexCoord" + std::to_string(n);
    // The set keeps the varying from being declared twice when several leaves name the same
    // interpolator.
    if (texCoords_.insert(n).second) grow(globals_, "varying vec4 " + name + ";\n");
    return name;
  }

  // A built-in of a varying input and its component count.
  std::string inputSource(const std::string& semantic, int& count, const tCgLoc& loc) {
    count = 4;
    int n;
    if (vertex_) {
      // Cg's names, and the engine's own that its stream bindings know.
      struct tName {
        const char* name;
        int attribute;
      };
      static constexpr tName kNames[] = {
          {"POSITION", 0}, {"BLENDWEIGHT", 1}, {"WEIGHTS", 1}, {"NORMAL", 2}, {"COLOR", 3}, {"COLOR0", 3},
          {"DIFFUSE", 3}, {"COLOUR", 3}, {"COLOR1", 4}, {"SPECULAR", 4}, {"SECONDARYCOLOUR", 4},
          {"FOG", 5}, {"FOGCOORD", 5}, {"TANGENT", 14}, {"BINORMAL", 15},
      };
      // Names are first brought to an attribute number and then to a built-in, so NORMAL and ATTR2
      // both read gl_Normal. TEXCOORD3 is 8 + 3 = 11 and comes out as gl_MultiTexCoord3; TANGENT
      // is 14 and reads gl_MultiTexCoord6. TEXCOORD8 and above match nothing and fail.
      int attribute = -1;
      for (const auto& entry : kNames)
        if (asciiEqualNoCase(semantic, entry.name)) attribute = entry.attribute;
      if (attribute < 0) {
        if ((n = semanticIndex(semantic, "TEXCOORD", true)) >= 0 && n < 8) attribute = 8 + n;
        else if ((n = semanticIndex(semantic, "ATTRIBUTE", false)) >= 0 && n < 16) attribute = n;
        else if ((n = semanticIndex(semantic, "ATTR", false)) >= 0 && n < 16) attribute = n;
      }
      switch (attribute) {
        case 0: return "gl_Vertex";
        // gl_Normal has three components, so the count is lowered and inputRead() supplies the
        // fourth when the program wants one.
        case 2: return count = 3, "gl_Normal";
        case 3: return "gl_Color";
        case 4: return "gl_SecondaryColor";
        case 1: case 5: case 6: case 7: {
          // No client array feeds these: the generic attribute's current value.
          std::string name = "tw_attribute" + std::to_string(attribute);
          // Declared on first use only; a second input with the same number reads the same
          // attribute.
          if (attributes_.insert(attribute).second) grow(globals_, "attribute vec4 " + name + ";\n");
          return name;
        }
        default:
          if (attribute >= 8) return "gl_MultiTexCoord" + std::to_string(attribute - 8);
      }
      fail(loc, "unknown vertex input semantic '" + semantic + "'");
    }
    // The same semantic can mean something else than in the vertex stage: here POSITION is the
    // window position of the fragment, and the colours are the interpolated ones.
    if (semanticIs(semantic, {"COLOR", "COLOR0", "COL0", "COL"}))
      return "gl_Color";
    if (semanticIs(semantic, {"COLOR1", "COL1"})) return "gl_SecondaryColor";
    if (semanticIs(semantic, {"WPOS", "POSITION"})) return "gl_FragCoord";
    if (semanticIs(semantic, {"FOG", "FOGC"})) return count = 1, "gl_FogFragCoord";
    // The parentheses let the choice stand as an operand wherever inputRead() puts it. Front faces
    // give 1 and back faces -1.
    if (semanticIs(semantic, {"FACE"})) return count = 1, "(gl_FrontFacing ? 1.0 : -1.0)";
    if ((n = semanticIndex(semantic, "TEXCOORD", true)) >= 0 || (n = semanticIndex(semantic, "TEX", false)) >= 0)
      return texCoord(n, semantic, loc);
    fail(loc, "unknown fragment input semantic '" + semantic + "'");
  }

  std::string outputTarget(const std::string& semantic, int& count, const tCgLoc& loc) {
    count = 4;
    int n;
    // Where the value goes and how many components fit. The colour cases also note which faces
    // were written, so that write() can fill in the back colours at the end of main().
    // Interpolators use texCoord() as the inputs do, which is what makes the names of the two
    // stages meet.
    if (vertex_) {
      if (semanticIs(semantic, {"POSITION", "HPOS"})) return "gl_Position";
      if (semanticIs(semantic, {"COLOR", "COLOR0", "COL0", "COL"}))
        return front_ = true, "gl_FrontColor";
      if (semanticIs(semantic, {"BCOL0"})) return back_ = true, "gl_BackColor";
      if (semanticIs(semantic, {"COLOR1", "COL1"}))
        return frontSecondary_ = true, "gl_FrontSecondaryColor";
      if (semanticIs(semantic, {"BCOL1"})) return backSecondary_ = true, "gl_BackSecondaryColor";
      if (semanticIs(semantic, {"FOG", "FOGC"})) return count = 1, "gl_FogFragCoord";
      if (semanticIs(semantic, {"PSIZE", "PSIZ"})) return count = 1, "gl_PointSize";
      if ((n = semanticIndex(semantic, "TEXCOORD", true)) >= 0 || (n = semanticIndex(semantic, "TEX", false)) >= 0)
        return texCoord(n, semantic, loc);
      fail(loc, "unknown vertex output semantic '" + semantic + "'");
    }
    // The depth takes one float; outputWrite() then uses the first component of a wider value.
    if (semanticIs(semantic, {"COLOR", "COLOR0", "COL"}))
      return "gl_FragColor";
    if (semanticIs(semantic, {"DEPTH", "DEPR"})) return count = 1, "gl_FragDepth";
    fail(loc, "unknown fragment output semantic '" + semantic + "'");
  }

  // Reads a varying leaf from its built-in: a swizzle when it has fewer
  // components, the usual (0, 0, 0, 1) fill when it has more.
  void inputRead(const std::string& target, const std::string& cgName, const tCgType& t, const std::string& semantic,
                 const tCgLoc& loc) {
    if (!t.isScalar() && !t.isVector()) fail(loc, "varying '" + cgName + "' must be a scalar or vector");
    if (semantic.empty()) fail(loc, "varying input '" + cgName + "' has no semantic");
    int count = 4;
    std::string source = inputSource(semantic, count, loc);
    // Everything is first read as float, because the built-ins are floats, and converted to the
    // leaf's own base in the last step: an int4 from gl_MultiTexCoord0 becomes
    // "ivec4(gl_MultiTexCoord0)".
    int n = t.components();
    tCgType have = count == 1 ? tCgType::scalar(eCgBase::floating) : tCgType::vector(eCgBase::floating, count);
    std::string value;
    if (n <= count) {
      value = convert(source, have, cgWithBase(t, eCgBase::floating), loc);
    } else {
      // The constructor starts with what the built-in has and fills the rest. A float4 from
      // gl_Normal is "vec4(gl_Normal, 1.0)", and one from the fog coordinate
      // "vec4(gl_FogFragCoord, 0.0, 0.0, 1.0)": only the component with index 3 gets 1.
      value = "vec" + std::to_string(n) + "(" + source;
      for (int i = count; i < n; ++i) value += i == 3 ? ", 1.0" : ", 0.0";
      value += ")";
    }
    line(main_, 1, target + " = " + convert(value, cgWithBase(t, eCgBase::floating), t, loc) + ";");
  }

  void outputWrite(const std::string& source, const std::string& cgName, const tCgType& t, const std::string& semantic,
                   const tCgLoc& loc) {
    if (!t.isScalar() && !t.isVector()) fail(loc, "varying '" + cgName + "' must be a scalar or vector");
    if (semantic.empty()) fail(loc, "varying output '" + cgName + "' has no semantic");
    int count = 4;
    std::string target = outputTarget(semantic, count, loc);
    int n = t.components();
    tCgType f = cgWithBase(t, eCgBase::floating);
    std::string value = convert(source, t, f, loc);
    // Extra components are cut, so a float4 written to the depth gives its x. The counts here are
    // 4 or 1, so a value with too few is going to a vec4: a float3 position becomes "vec4(p, 1.0)"
    // and a float2 "vec4(p, 0.0, 1.0)".
    if (n > count) {
      value = primary(value) + "." + std::string("xyzw").substr(0, size_t(count));
    } else if (n < count) {
      std::string padded = "vec4(" + value;
      for (int i = n; i < 4; ++i) padded += i == 3 ? ", 1.0" : ", 0.0";
      value = padded + ")";
    }
    line(main_, 1, target + " = " + value + ";");
  }

  // Each leaf of a varying: struct members with their own semantics.
  template <class F>
  void leaves(const std::string& path, const std::string& cgPath, const tCgType& t, const std::string& semantic,
              const tCgLoc& loc, F&& each) {
    // Walks nested structs down to the leaves and calls `each` for them in member order. Members
    // bring their own semantics, and the one on the struct itself is dropped. Two paths are kept
    // side by side: `path` has the GLSL spelling for the code, `cgPath` the source names for
    // messages.
    if (t.isArray()) fail(loc, "varying '" + cgPath + "' is an array; varying arrays are not supported");
    if (t.base == eCgBase::structure && t.structure) {
      for (const auto& m : t.structure->members)
        leaves(path + "." + rename(m.name), cgPath + "." + m.name, m.type, m.semantic, loc, each);
      return;
    }
    each(path, cgPath, t, semantic);
  }

  // The order of the steps matters. Global names must be known before bodies are translated, and
  // units need the uniform names. Bodies and main() can still add varyings, attributes and helpers
  // and set rectangle_, so the final text is joined only after all of them are written.
  void write() {
    const tCgFunction& entry = *program_.function_;
    function_ = nullptr;
    std::vector<const tCgVar*> vars;
    std::vector<const tCgFunction*> reached;
    cgReach(entry, vars, reached);
    std::vector<const tCgFunction*> order;
    functionsOrder(reached, order);

    // Globals: uniforms of the effect parameters read, constants of the
    // literal ones, and the statics.
    cCgEffect& effect = *program_.effect();
    std::set<const tCgVar*> used(vars.begin(), vars.end());
    // A compile argument can tie a uniform of the entry to an effect parameter that no function
    // reads by name. Those parameters are added too, or there would be no uniform declared for the
    // call in main() to pass.
    for (size_t i = 0; i < entry.params.size(); ++i)
      if (cCgParameter* p = program_.parameters_[i].get(); p->variability_ == eCgVariability::uniform) {
        std::vector<cCgParameter*> leafList;
        cCgParser::leavesCollect(p, leafList);
        for (cCgParameter* l : leafList)
          if (l->source_ && l->source_->effect() == &effect)
            if (auto it = text_.parameterIndex.find(rootOf(l->source_)); it != text_.parameterIndex.end())
              used.insert(it->second);
      }
    std::vector<const tCgVar*> usedGlobals;
    for (const tCgVar* v : used)
      if (v->kind == eCgVarKind::parameter || v->kind == eCgVarKind::staticGlobal) usedGlobals.push_back(v);
    // The set is ordered by address, which changes from run to run. Sorting by `order` gives the
    // same text, and so the same texture units, each time.
    std::sort(usedGlobals.begin(), usedGlobals.end(), [](const tCgVar* a, const tCgVar* b) { return a->order < b->order; });
    std::set<std::string> taken;
    for (const tCgVar* g : usedGlobals) {
      std::string name = rename(g->name);
      taken.insert(name);
      globalNames_[g] = name;
      if (g->kind == eCgVarKind::staticGlobal) {
        std::string d = declare(g->type, name, g->loc);
        // A GLSL const must have a value, so the qualifier is written only with an initialiser,
        // and arrays go without it.
        if (g->isConst && g->init && !g->type.isArray()) d = "const " + d;
        if (g->init) d += " = " + initialiser(*g->init, g->type);
        grow(globals_, d + ";\n");
        continue;
      }
      cCgParameter* p = g->parameter;
      // The value of a literal is written into the text, so a later change to it shows only in a
      // new translation. Literals that are not numeric have no constant form and are declared as
      // uniforms below.
      if (p->variability() == eCgVariability::literal && p->type().isNumeric()) {
        grow(globals_, "const " + declare(g->type, name, g->loc) + " = " + constant(p->type(), p->values(), g->loc) + ";\n");
        continue;
      }
      grow(globals_, "uniform " + declare(g->type, name, g->loc) + ";\n");
    }
    for (const tCgVar* g : usedGlobals) {
      if (g->kind != eCgVarKind::parameter) continue;
      // program_.parameters_ starts with entryCount_ slots for the entry's own parameters,
      // followed by the program's copies of the effect parameters, placed by parameterOrder. Only
      // copies that are uniforms get a name to be found by in the GL program.
      cCgParameter* copy = program_.parameters_[program_.entryCount_ + size_t(g->parameterOrder)].get();
      if (copy->variability() == eCgVariability::uniform) shaderNames(copy, globalNames_[g], copy->name());
    }

    // The entry's uniform parameters: an effect parameter's uniform when a
    // compile argument binds them to one, a constant for a literal, else a
    // uniform of their own.
    std::vector<std::string> arguments(entry.params.size());
    for (size_t i = 0; i < entry.params.size(); ++i) {
      const tCgVar& v = *entry.params[i];
      cCgParameter* p = program_.parameters_[i].get();
      if (!v.uniform) continue;
      if (p->variability_ == eCgVariability::literal) {
        if (!v.type.isNumeric()) fail(v.loc, "a literal '" + v.name + "' must be numeric");
        arguments[i] = constant(v.type, p->values(), v.loc);
        continue;
      }
      std::vector<cCgParameter*> leafList;
      cCgParser::leavesCollect(p, leafList);
      // The source of the first leaf decides for the whole parameter. A null source is led through
      // rootOf() and the lookup, and then rejected by the test below.
      cCgParameter* source = leafList.empty() ? nullptr : leafList[0]->source_;
      const tCgVar* bound = nullptr;
      if (auto it = text_.parameterIndex.find(rootOf(source)); source && it != text_.parameterIndex.end())
        bound = it->second;
      if (bound) {
        arguments[i] = globalNames_[bound];
        // The parameter shares the uniform of the effect parameter instead of having its own, so
        // both names lead to one location and, for samplers, to one unit.
        shaderNames(p, globalNames_[bound], p->name());
        // A literal was declared as a constant above, so there is no uniform to look up and the
        // name is cleared.
        if (bound->parameter->variability() == eCgVariability::literal) p->shaderName_.clear();
        continue;
      }
      // The program's own uniform: named for its stage, so that the other
      // stage's own uniform of the same name stays apart once linked.
      std::string name = (vertex_ ? "tw_vp_" : "tw_fp_") + rename(v.name);
      while (taken.count(name)) name += "_";
      // Underscores were added until the name was free; taking it here keeps later parameters from
      // using it as well.
      taken.insert(name);
      grow(globals_, "uniform " + declare(v.type, name, v.loc) + ";\n");
      arguments[i] = name;
      shaderNames(p, name, p->name());
    }
    // Texture units in the order the uniforms are declared.
    for (const tCgVar* g : usedGlobals)
      if (g->kind == eCgVarKind::parameter)
        unitsAssign(program_.parameters_[program_.entryCount_ + size_t(g->parameterOrder)].get());
    // Runs after the effect's samplers. An entry sampler bound to one of them has the same uniform
    // name and gets its unit back; the others are numbered after those.
    for (size_t i = 0; i < entry.params.size(); ++i)
      if (entry.params[i]->uniform) unitsAssign(program_.parameters_[i].get());

    // Functions, callees first.
    for (const tCgFunction* f : order) {
      // statement() needs the current function for the type of its return values. It is cleared
      // after the loop, as main() returns nothing.
      function_ = f;
      grow(functions_, signature(*f) + "\n");
      statement(*f->body, functions_, 0);
    }
    function_ = nullptr;

    // main(): varyings in, the entry called, varyings out.
    tCgLoc loc = entry.loc;
    std::string call = rename(entry.name) + "(";
    for (size_t i = 0; i < entry.params.size(); ++i) {
      const tCgVar& v = *entry.params[i];
      if (i) call += ", ";
      if (v.uniform) {
        call += arguments[i];
        continue;
      }
      // Each varying parameter gets a local in main(). The index in the name, as in "tw_0_IN",
      // keeps the locals apart even if renaming brings two names together.
      std::string local = "tw_" + std::to_string(i) + "_" + rename(v.name);
      line(main_, 1, declare(v.type, local, v.loc) + ";");
      // An out parameter starts without a value, as in Cg. An inout one is read here and written
      // back after the call.
      if (v.direction != eCgDirection::out)
        leaves(local, v.name, v.type, v.semantic, v.loc,
               [&](const std::string& path, const std::string& cgPath, const tCgType& t, const std::string& s) {
                 inputRead(path, cgPath, t, s, v.loc);
               });
      call += local;
    }
    call += ")";
    if (entry.returnType.base != eCgBase::none) {
      // The result is kept in a local because its leaves may go to several built-ins, while the
      // entry must run only once.
      line(main_, 1, declare(entry.returnType, "tw_result", loc) + " = " + call + ";");
      leaves("tw_result", entry.name + " result", entry.returnType, entry.semantic, loc,
             [&](const std::string& path, const std::string& cgPath, const tCgType& t, const std::string& s) {
               outputWrite(path, cgPath, t, s, loc);
             });
    } else {
      line(main_, 1, call + ";");
    }
    // A second pass over the parameters, because the out and inout locals have their values only
    // after the call line written above.
    for (size_t i = 0; i < entry.params.size(); ++i) {
      const tCgVar& v = *entry.params[i];
      if (v.uniform || v.direction == eCgDirection::in) continue;
      std::string local = "tw_" + std::to_string(i) + "_" + rename(v.name);
      leaves(local, v.name, v.type, v.semantic, v.loc,
             [&](const std::string& path, const std::string& cgPath, const tCgType& t, const std::string& s) {
               outputWrite(path, cgPath, t, s, v.loc);
             });
    }
    // Without back colours both faces show the front ones.
    if (vertex_ && front_ && !back_) line(main_, 1, "gl_BackColor = gl_FrontColor;");
    if (vertex_ && frontSecondary_ && !backSecondary_) line(main_, 1, "gl_BackSecondaryColor = gl_FrontSecondaryColor;");

    std::string prototypes;
    for (const tCgFunction* f : order) grow(prototypes, signature(*f) + ";\n");
    // GLSL wants #version before everything else and #extension before the first declaration, so
    // these two lines start the text. Whether the extension is needed is known only now, after all
    // types and texture calls have been written.
    out_ = "#version 120\n";
    if (rectangle_) out_ += "#extension GL_ARB_texture_rectangle : enable\n";
    // The structs the program's variables and functions use, in text order.
    std::vector<const tCgStruct*> structs;
    // Collects each struct once. For an array of structs the base is still the structure, so its
    // type is found as well.
    auto structUse = [&](const tCgType& t) {
      if (t.base == eCgBase::structure && t.structure &&
          std::find(structs.begin(), structs.end(), t.structure) == structs.end())
        structs.push_back(t.structure);
    };
    for (const tCgVar* v : vars) structUse(v->type);
    for (const tCgFunction* f : order) {
      structUse(f->returnType);
      for (const auto& p : f->params) structUse(p->type);
    }
    // GLSL needs a struct declared before another one that has it as a member, and the order of
    // the source text already meets that.
    std::sort(structs.begin(), structs.end(), [&](const tCgStruct* a, const tCgStruct* b) {
      return text_.structOrder.at(a) < text_.structOrder.at(b);
    });
    for (const tCgStruct* s : structs) {
      std::string d = "struct " + rename(s->name) + " {\n";
      bool usable = true;
      for (const auto& m : s->members) {
        // One sampler member is enough to leave the whole struct out: `usable` stays false, and
        // the text gathered so far is dropped.
        if (m.type.isSampler()) usable = false;
        if (usable) d += "  " + declare(m.type, rename(m.name), entry.loc) + ";\n";
      }
      if (usable) grow(out_, d + "};\n");
    }
    // Each part may use only what stands before it: globals and helpers come ahead of the
    // functions that name them, and main() comes last because it calls the entry.
    grow(out_, globals_);
    grow(out_, helperText_);
    grow(out_, prototypes);
    grow(out_, functions_);
    grow(out_, "void main()\n{\n" + main_ + "}\n");
  }

  cCgProgram& program_;
  const tCgProgramText& text_;
  // The caller's listing; errors are appended, so what was there before stays.
  std::string& listing_;
  bool vertex_;
  // The function whose body is being written; null outside the loop over the bodies.
  const tCgFunction* function_ = nullptr;
  // The GLSL names of the parameters and statics this program uses, filled by write() before any
  // body is translated.
  std::map<const tCgVar*, std::string> globalNames_;
  // From uniform name to texture unit; the size is the next free unit.
  std::map<std::string, int> units_;
  std::set<std::string> helpers_;
  std::set<int> attributes_;
  std::set<int> texCoords_;  // interpolators carried by varyings of our own
  int varyingFloats_ = -1;   // what the context carries; asked on first need
  // out_ is the joined result, the others its parts. They grow side by side because translating a
  // body can add a declaration to globals_ or a helper to helperText_ at any point.
  std::string out_, globals_, helperText_, functions_, main_;
  bool rectangle_ = false;
  // The colour outputs the vertex program writes, noted by outputTarget() while main() is being
  // built.
  bool front_ = false, back_ = false, frontSecondary_ = false, backSecondary_ = false;
};

// Besides the text it sets the uniform names and texture units of the program's parameters, which
// the GL side needs to find and feed the uniforms. On failure it returns false with `text` empty
// and the reason added to `listing`.
bool cgTranslate(cCgProgram& program, std::string& text, std::string& listing) {
  return cGlslWriter(program, listing).run(text);
}

}  // namespace Tarnwick::Platform
