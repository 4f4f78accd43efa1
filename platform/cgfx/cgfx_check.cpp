// The checker: every name resolved to its variable, every call to its
// function or built-in, every expression typed by the language's rules
// (scalar promotion, vector truncation, the wider base of two operands).
// It runs once when an effect is created, so a program that is wrong fails
// the effect, and translation later only writes what was checked.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/cgfx/cgfx_ast.h"

namespace Tarnwick::Platform {

namespace {

// Carries no data: fail() writes the message to the listing before throwing this, and
// cChecker::run() catches it and returns false. The throw unwinds the whole recursive walk, so one
// run reports at most one error.
struct tCheckFailure {};

// Expands from the same macro list as eCgBuiltin, so a name's index here equals its enumerator's
// value. call() relies on this when it casts the matching index to eCgBuiltin.
constexpr const char* kBuiltinNames[] = {
#define TW_CG_NAME(name) #name,
    TW_CG_BUILTINS(TW_CG_NAME)
#undef TW_CG_NAME
};

// The ranks are only compared with each other, to find the wider of two bases. Bases outside the
// numeric ones get 0, below bool.
int baseRank(eCgBase b) {
  switch (b) {
    case eCgBase::boolean: return 1;
    case eCgBase::integer: return 2;
    case eCgBase::fixed: return 3;
    case eCgBase::half: return 4;
    case eCgBase::floating: return 5;
    default: return 0;
  }
}

tCgType floatOf(const tCgType& t) { return cgWithBase(t, eCgBase::floating); }

}  // namespace

tCgType cgWithBase(const tCgType& t, eCgBase base) {
  tCgType r = t;
  r.base = base;
  return r;
}

// A scalar takes the other operand's shape, so half3 with float gives float3. Two vectors shrink
// to the shorter, so float4 with int2 gives float2. Matrices must agree in rows and columns, and a
// vector with a matrix gives the empty type, which callers detect by its base being none.
tCgType cgCommonType(const tCgType& a, const tCgType& b) {
  if (!a.isNumeric() || !b.isNumeric()) return {};
  eCgBase base = baseRank(a.base) >= baseRank(b.base) ? a.base : b.base;
  if (a.isScalar()) return cgWithBase(b, base);
  if (b.isScalar()) return cgWithBase(a, base);
  if (a.isVector() && b.isVector()) return tCgType::vector(base, std::min(a.columns, b.columns));
  if (a.isMatrix() && b.isMatrix() && a.rows == b.rows && a.columns == b.columns) return cgWithBase(a, base);
  return {};
}

namespace {

class cChecker {
 public:
  cChecker(tCgProgramText& text, std::string& listing) : text_(text), listing_(listing) {}

  // Walks the tree and fills in types, variables and call targets as it goes. After a failure the
  // tree stays partly filled and the scopes are left open, so a checker object serves one run.
  bool run() {
    try {
      // Static initialisers are checked while no scope is open, so lookup() can resolve their
      // names only among the globals.
      for (auto& g : text_.globals)
        if (g->kind == eCgVarKind::staticGlobal && g->init) initialiser(*g->init, g->type, g->loc);
      for (size_t i = 0; i < text_.functions.size(); ++i) {
        const tCgFunction& f = *text_.functions[i];
        // Two bodies with the same parameter types clash, even if their return types or parameter
        // directions differ. A declaration without a body does not count, so a prototype may
        // precede its definition. Since only earlier functions are compared, the error is placed
        // at the later definition.
        for (const tCgFunction* other : text_.functionsNamed(f.name)) {
          if (other == &f) break;  // only those declared before it
          const tCgFunction& o = *other;
          if (o.params.size() != f.params.size() || !o.body || !f.body) continue;
          bool same = true;
          for (size_t k = 0; k < f.params.size(); ++k) same &= o.params[k]->type == f.params[k]->type;
          if (same) fail(f.loc, "function '" + f.name + "' defined twice");
        }
        function(*text_.functions[i]);
      }
      return true;
    } catch (const tCheckFailure&) {
      return false;
    }
  }

 private:
  // Never returns, and callers depend on it: after `if (!v) fail(...)` they use v without a
  // further test.
  [[noreturn]] void fail(const tCgLoc& loc, const std::string& message) {
    listing_ += text_.where(loc) + " : error: " + message + "\n";
    throw tCheckFailure();
  }

  // ------------------------------------------------------------- scopes

  // Names in scope: each name's variables, innermost last, with the depth
  // of the scope that declared them; each scope lists its names to drop.
  void scopeOpen() { scopes_.emplace_back(); }
  // Removes only the innermost variable of each name, which uncovers the one it hid. A name whose
  // stack runs empty is erased, because lookup() takes back() of any entry it finds without
  // testing for emptiness.
  void scopeClose() {
    for (const std::string& name : scopes_.back()) {
      auto it = visible_.find(name);
      it->second.pop_back();
      if (it->second.empty()) visible_.erase(it);
    }
    scopes_.pop_back();
  }

  // A name may be declared again in a deeper scope, where it hides the outer one, but not twice at
  // the same depth. The depth stored is scopes_.size(), so the outermost scope of a function is 1.
  // At least one scope must be open, since the name is also noted in scopes_.back() for
  // scopeClose().
  void declare(const tCgVar& v) {
    auto& stack = visible_[v.name];
    if (!stack.empty() && stack.back().second == scopes_.size()) fail(v.loc, "duplicate name '" + v.name + "'");
    stack.emplace_back(&v, scopes_.size());
    scopes_.back().push_back(v.name);
  }

  // Locals and function parameters hide globals of the same name, because the globals are asked
  // only when no scope holds the name.
  const tCgVar* lookup(const std::string& name) const {
    auto it = visible_.find(name);
    return it != visible_.end() ? it->second.back().first : text_.globalFind(name);
  }

  // --------------------------------------------------------- conversions

  // Cost of passing `from` where `to` is wanted: 0 same, 1 another base,
  // 2 a scalar widened or a vector truncated; -1 impossible.
  static int cost(const tCgType& from, const tCgType& to) {
    // Exact equality comes first, so types that are not numeric, such as structures, can still be
    // passed to their own type at no cost.
    if (from == to) return 0;
    if (from.isNumeric() && to.isNumeric()) {
      int base = from.base == to.base ? 0 : 1;
      if (from.rows == to.rows && from.columns == to.columns && from.matrix == to.matrix) return base;
      // A change of shape starts at 2, so it costs more than a change of base alone. For example,
      // half to float costs 1, float to float3 costs 2, and half4 to float3 costs 2 + 1 = 3.
      // Widening a vector, as in float2 to float3, is impossible, and so is spreading a scalar
      // over a matrix.
      if (from.isScalar()) return to.isMatrix() ? -1 : 2 + base;
      if (from.isVector() && (to.isVector() || to.isScalar()) && from.columns >= to.columns) return 2 + base;
      return -1;
    }
    // The generic sampler type matches a specific one in either direction. Two different specific
    // kinds, such as sampler2D and samplerCUBE, do not match.
    if (from.isSampler() && to.isSampler() && (to.base == eCgBase::sampler || from.base == eCgBase::sampler))
      return 1;
    return -1;
  }

  void assignable(const tCgExpr& from, const tCgType& to, const char* what) {
    if (cost(from.type, to) < 0)
      fail(from.loc, std::string("cannot convert ") + from.type.name() + " to " + to.name() + " in " + what);
  }

  // A brace list or an expression initialising a variable of type `type`.
  void initialiser(tCgExpr& e, const tCgType& type, const tCgLoc& loc) {
    if (e.kind != eCgExpr::list) {
      expr(e);
      assignable(e, type, "initialisation");
      return;
    }
    // The list takes the type of what it initialises, since a brace list has no type of its own.
    // That is why expr() rejects a list met anywhere else.
    e.type = type;
    // Each level of braces peels off one array dimension: an array with outer dimension 2 needs
    // exactly two elements, and each is checked against the element type. Missing elements are not
    // filled in.
    if (type.isArray()) {
      if (int(e.args.size()) != type.dims[0]) fail(e.loc, "array initialiser has the wrong number of elements");
      for (auto& a : e.args) initialiser(*a, type.element(), loc);
      return;
    }
    if (!type.isNumeric()) fail(e.loc, "a " + type.name() + " cannot be initialised by a list");
    // Below the array level the list is flat and counted by components, so a float4 accepts {
    // float2, 1, 0 } as 2 + 1 + 1 = 4. Unlike an expression initialiser, a list is neither
    // truncated nor widened.
    int count = 0;
    for (auto& a : e.args) {
      if (a->kind == eCgExpr::list) fail(a->loc, "nested list for " + type.name());
      expr(*a);
      if (!a->type.isNumeric() || a->type.isMatrix()) fail(a->loc, "list element must be a scalar or vector");
      count += a->type.components();
    }
    if (count != type.components())
      fail(e.loc, "initialiser has " + std::to_string(count) + " values, " + type.name() + " needs " +
                      std::to_string(type.components()));
  }

  // ----------------------------------------------------------- functions

  void function(tCgFunction& f) {
    if (!f.body) return;
    current_ = &f;
    scopeOpen();
    // Each initialiser is checked before its parameter is declared, so it can name the parameters
    // before it but not itself.
    for (auto& p : f.params) {
      if (p->init) initialiser(*p->init, p->type, p->loc);
      declare(*p);
    }
    // The body opens no scope of its own and shares the one that holds the parameters, so a local
    // at the top of the body that repeats a parameter's name is a duplicate, not a hidden name.
    statement(*f.body, false);
    scopeClose();
    current_ = nullptr;
  }

  void statement(tCgStmt& s, bool newScope = true) {
    switch (s.kind) {
      case eCgStmt::block:
        if (newScope) scopeOpen();
        for (auto& c : s.children) statement(*c);
        if (newScope) scopeClose();
        return;
      case eCgStmt::declaration:
        // The initialiser is checked before the variable is declared, so in `float x = x;` the
        // right-hand x is an outer one. Later variables in the same declaration do see the earlier
        // ones.
        for (auto& v : s.vars) {
          if (v->init) initialiser(*v->init, v->type, v->loc);
          else if (v->isConst) fail(v->loc, "constant '" + v->name + "' has no value");
          declare(*v);
        }
        return;
      case eCgStmt::expression:
        expr(*s.expr);
        return;
      case eCgStmt::ifElse:
        condition(*s.expr);
        for (auto& c : s.children) scoped(*c);
        return;
      case eCgStmt::forLoop:
        // This scope holds what the init statement declares and is visible to the condition, the
        // step and the body. The init is checked with newScope false so that its names land here.
        // The body gets a further scope through scoped(), so it may redeclare the loop variable.
        scopeOpen();
        statement(*s.children[0], false);
        if (s.expr) condition(*s.expr);
        if (s.step) expr(*s.step);
        ++loops_;
        scoped(*s.children[1]);
        --loops_;
        scopeClose();
        return;
      case eCgStmt::whileLoop:
      case eCgStmt::doWhile:
        // Both loop forms check the condition outside the body's scope, so the condition of a
        // do-while cannot name variables declared in its body.
        condition(*s.expr);
        ++loops_;
        scoped(*s.children[0]);
        --loops_;
        return;
      case eCgStmt::returnValue:
        // A base of none is void. Otherwise the value may convert as in an initialisation, so a
        // float4 may be returned from a float3 function but a float2 may not.
        if (current_->returnType.base == eCgBase::none) {
          if (s.expr) fail(s.loc, "'" + current_->name + "' returns no value");
        } else {
          if (!s.expr) fail(s.loc, "'" + current_->name + "' must return a value");
          expr(*s.expr);
          assignable(*s.expr, current_->returnType, "return");
        }
        return;
      case eCgStmt::breakLoop:
      case eCgStmt::continueLoop:
        if (!loops_) fail(s.loc, "break or continue outside a loop");
        return;
      case eCgStmt::discard:
      case eCgStmt::empty:
        return;
    }
  }

  // A statement that is not a block still gets a scope of its own.
  void scoped(tCgStmt& s) {
    // Opening the scope here and passing newScope false gives a block exactly one scope, and also
    // confines a lone declaration, such as the branch of an if without braces.
    scopeOpen();
    statement(s, false);
    scopeClose();
  }

  // Any scalar base is accepted, not just bool, but a vector is not.
  void condition(tCgExpr& e) {
    expr(e);
    if (!e.type.isScalar()) fail(e.loc, "condition must be a scalar");
  }

  // --------------------------------------------------------- expressions

  void expr(tCgExpr& e) {
    // Works from the leaves up: operands are checked first, then the node's type follows from
    // theirs. Literals, casts and constructors already carry their type from the parser. The
    // lvalue flag starts false and is raised only for names, members and indexing, so the result
    // of an assignment or increment cannot be assigned to.
    switch (e.kind) {
      case eCgExpr::literal:
        return;
      case eCgExpr::name: {
        const tCgVar* v = lookup(e.text);
        if (!v) fail(e.loc, "unknown name '" + e.text + "'");
        e.var = v;
        e.type = v->type;
        // Effect parameters, constants and uniform function parameters are read-only to the
        // program. Locals, other function parameters and static globals can be written unless
        // const.
        e.lvalue = !v->isConst && v->kind != eCgVarKind::parameter && !v->uniform;
        if (v->kind == eCgVarKind::functionParameter && v->direction == eCgDirection::in && current_ &&
            v->uniform)
          e.lvalue = false;
        return;
      }
      case eCgExpr::unary: {
        tCgExpr& a = *e.args[0];
        expr(a);
        if (!a.type.isNumeric()) fail(e.loc, "operand of '" + e.text + "' is not numeric");
        if (e.text == "!") {
          if (a.type.isMatrix()) fail(e.loc, "'!' of a matrix");
          e.type = cgWithBase(a.type, eCgBase::boolean);
        } else if (e.text == "~") {
          fail(e.loc, "operator '~' is not supported");
        } else {
          if (a.type.base == eCgBase::boolean) fail(e.loc, "arithmetic on bool");
          e.type = a.type;
        }
        return;
      }
      case eCgExpr::binary:
        return binary(e);
      case eCgExpr::assign: {
        tCgExpr& l = *e.args[0];
        tCgExpr& r = *e.args[1];
        expr(l);
        expr(r);
        if (!l.lvalue) fail(l.loc, "cannot assign to this expression");
        if (e.text == "=") {
          assignable(r, l.type, "assignment");
        } else {
          // Dropping the final = leaves the arithmetic operator, so += becomes +.
          std::string op = e.text.substr(0, e.text.size() - 1);
          if (op != "+" && op != "-" && op != "*" && op != "/" && op != "%")
            fail(e.loc, "operator '" + e.text + "' is not supported");
          // The operation is typed first and its result must then convert back to the target.
          // float3 *= float works, since the common type is float3. float3 *= float2 fails, since
          // the common type is float2 and cannot widen to float3. int += float passes as a change
          // of base.
          tCgType c = cgCommonType(l.type, r.type);
          if (c.base == eCgBase::none || c.base == eCgBase::boolean || cost(c, l.type) < 0)
            fail(e.loc, "operands of '" + e.text + "' do not match");
        }
        e.type = l.type;
        return;
      }
      case eCgExpr::conditional: {
        tCgExpr& c = *e.args[0];
        expr(c);
        expr(*e.args[1]);
        expr(*e.args[2]);
        if (!c.type.isScalar() && !c.type.isVector()) fail(c.loc, "condition must be a scalar or vector");
        const tCgType& a = e.args[1]->type;
        const tCgType& b = e.args[2]->type;
        // Equal types are taken as they are, which lets both branches be types that cgCommonType()
        // has no answer for, such as structures.
        tCgType t = a == b ? a : cgCommonType(a, b);
        if (t.base == eCgBase::none) fail(e.loc, "branches of '?:' do not match");
        // A vector condition selects per component, so the result must have its width. With a
        // bool3 condition two float branches are widened to float3, while float4 branches are
        // rejected, not truncated.
        if (c.type.isVector()) {
          if (t.isScalar()) t = tCgType::vector(t.base, c.type.columns);
          if (!t.isVector() || t.columns != c.type.columns) fail(e.loc, "vector condition and branches differ in size");
        }
        e.type = t;
        return;
      }
      case eCgExpr::call:
        return call(e);
      case eCgExpr::construct:
        return construct(e);
      case eCgExpr::cast: {
        tCgExpr& a = *e.args[0];
        expr(a);
        // Equal types need no conversion, so this also admits casts of types that are not numeric
        // to themselves.
        if (a.type == e.type) return;
        if (!e.type.isNumeric() || !a.type.isNumeric()) fail(e.loc, "cannot cast " + a.type.name() + " to " + e.type.name());
        bool sameShape = a.type.rows == e.type.rows && a.type.columns == e.type.columns && a.type.matrix == e.type.matrix;
        if (!sameShape && cost(a.type, e.type) < 0)
          fail(e.loc, "cannot cast " + a.type.name() + " to " + e.type.name());
        return;
      }
      case eCgExpr::member:
        return member(e);
      case eCgExpr::index: {
        tCgExpr& a = *e.args[0];
        tCgExpr& i = *e.args[1];
        expr(a);
        expr(i);
        if (!i.type.isScalar() || i.type.base == eCgBase::boolean) fail(i.loc, "index must be a number");
        // Indexing a matrix yields a row, so m[i] of a float3x4 is a float4. The result can be
        // assigned to if the indexed expression can.
        if (a.type.isArray()) e.type = a.type.element();
        else if (a.type.isVector()) e.type = tCgType::scalar(a.type.base);
        else if (a.type.isMatrix()) e.type = a.type.columns == 1 ? tCgType::scalar(a.type.base) : tCgType::vector(a.type.base, a.type.columns);
        else fail(e.loc, "a " + a.type.name() + " cannot be indexed");
        e.lvalue = a.lvalue;
        return;
      }
      case eCgExpr::increment: {
        tCgExpr& a = *e.args[0];
        expr(a);
        if (!a.lvalue || !a.type.isNumeric() || a.type.base == eCgBase::boolean)
          fail(e.loc, "operand of '" + e.text + "' must be a numeric variable");
        e.type = a.type;
        return;
      }
      case eCgExpr::list:
        fail(e.loc, "a brace list only initialises a declaration");
    }
  }

  void binary(tCgExpr& e) {
    tCgExpr& a = *e.args[0];
    tCgExpr& b = *e.args[1];
    expr(a);
    expr(b);
    const std::string& op = e.text;
    if (op == "&&" || op == "||") {
      if (!a.type.isScalar() || !b.type.isScalar()) fail(e.loc, "operands of '" + op + "' must be scalars");
      e.type = tCgType::scalar(eCgBase::boolean);
      return;
    }
    if (op == "&" || op == "|" || op == "^" || op == "<<" || op == ">>")
      fail(e.loc, "operator '" + op + "' is not supported");
    // Arithmetic and comparison share the operand matching, but a comparison keeps only the shape:
    // float3 < float gives bool3. Bool operands may be compared for equality but not ordered or
    // used in arithmetic.
    tCgType c = cgCommonType(a.type, b.type);
    if (c.base == eCgBase::none) fail(e.loc, "operands of '" + op + "' do not match (" + a.type.name() + ", " + b.type.name() + ")");
    if (op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=") {
      if (c.isMatrix()) fail(e.loc, "comparison of matrices");
      if (c.base == eCgBase::boolean && op != "==" && op != "!=") fail(e.loc, "ordering of bool values");
      e.type = cgWithBase(c, eCgBase::boolean);
      return;
    }
    if (c.base == eCgBase::boolean) fail(e.loc, "arithmetic on bool");
    e.type = c;
  }

  void member(tCgExpr& e) {
    tCgExpr& a = *e.args[0];
    expr(a);
    // A structure member can be assigned to exactly when the structure can, so the flag passes
    // down through a chain such as a.b.c.
    if (a.type.base == eCgBase::structure && !a.type.isArray() && a.type.structure) {
      for (const auto& m : a.type.structure->members)
        if (m.name == e.text) {
          e.type = m.type;
          e.lvalue = a.lvalue;
          return;
        }
      fail(e.loc, "'" + a.type.name() + "' has no member '" + e.text + "'");
    }
    if (!a.type.isScalar() && !a.type.isVector()) fail(e.loc, "a " + a.type.name() + " has no members");
    const std::string& s = e.text;
    // The empty string must be refused before s[0] is used below, because strchr would match its
    // terminator in either set.
    if (s.empty() || s.size() > 4) fail(e.loc, "bad swizzle '" + s + "'");
    // The first letter selects the set and the remaining letters must come from the same one, so
    // "xg" fails. A letter's position in the set is its component number: z is 2, so it is refused
    // on a float2, which has columns 0 and 1.
    const char* sets[] = {"xyzw", "rgba"};
    const char* set = nullptr;
    for (const char* candidate : sets)
      if (std::strchr(candidate, s[0])) set = candidate;
    bool repeats = false;
    for (size_t i = 0; i < s.size(); ++i) {
      const char* p = set ? std::strchr(set, s[i]) : nullptr;
      if (!p || int(p - set) >= a.type.columns) fail(e.loc, "bad swizzle '" + s + "' of " + a.type.name());
      for (size_t j = 0; j < i; ++j) repeats |= s[j] == s[i];
    }
    // One letter gives a scalar, and more give a vector of that length. A repeated letter, as in
    // v.xx, can be read but not assigned, since one component would receive two values.
    e.type = s.size() == 1 ? tCgType::scalar(a.type.base) : tCgType::vector(a.type.base, int(s.size()));
    e.lvalue = a.lvalue && !repeats;
  }

  void construct(tCgExpr& e) {
    const tCgType& t = e.type;
    if (!t.isNumeric()) fail(e.loc, "a " + t.name() + " cannot be constructed");
    int count = 0;
    for (auto& a : e.args) {
      expr(*a);
      if (!a->type.isNumeric()) fail(a->loc, "constructor argument is not numeric");
      count += a->type.components();
    }
    // A single scalar fills a whole vector, and a single vector at least as long is truncated, as
    // in float2(float4). Otherwise the components must add up exactly: float4(float3, 1) has 3 + 1
    // = 4. A matrix needs its full count even from a single argument.
    if (e.args.size() == 1 && e.args[0]->type.isScalar() && !t.isMatrix()) return;
    if (e.args.size() == 1 && e.args[0]->type.isVector() && t.isVector() && count >= t.components()) return;
    if (count != t.components())
      fail(e.loc, t.name() + " constructor has " + std::to_string(count) + " values, needs " +
                      std::to_string(t.components()));
  }

  // -------------------------------------------------------------- calls

  void call(tCgExpr& e) {
    // Arguments are typed before any overload is considered, since the choice depends on their
    // types.
    for (auto& a : e.args) expr(*a);
    const tCgFunction* best = nullptr;
    int bestCost = 1 << 30;
    bool named = false;
    for (const tCgFunction* f : text_.functionsNamed(e.text)) {
      named = true;
      if (f->params.size() != e.args.size()) continue;
      // Adds up the conversion costs over the arguments, and -1 marks an overload that cannot take
      // them and ends the loop. An out or inout parameter requires the exact type, since a value
      // is also written back. For a half argument, f(float) costs 1 and f(float2) costs 3, so
      // f(float) wins. On a tie the strict < keeps the one declared first.
      int total = 0;
      for (size_t i = 0; i < e.args.size() && total >= 0; ++i) {
        const tCgVar& p = *f->params[i];
        int c = p.direction == eCgDirection::in ? cost(e.args[i]->type, p.type) : (e.args[i]->type == p.type ? 0 : -1);
        total = c < 0 ? -1 : total + c;
      }
      if (total >= 0 && total < bestCost) best = f, bestCost = total;
    }
    if (best && !best->body) {
      // A declaration: calls go to the definition of the same signature.
      const tCgFunction* declared = best;
      best = nullptr;
      for (const tCgFunction* f : text_.functionsNamed(e.text)) {
        if (!f->body || f->params.size() != declared->params.size()) continue;
        bool same = true;
        for (size_t k = 0; k < f->params.size(); ++k) same &= f->params[k]->type == declared->params[k]->type;
        if (same) best = f;
      }
      if (!best) fail(e.loc, "function '" + e.text + "' is declared but never defined");
    }
    if (best) {
      for (size_t i = 0; i < e.args.size(); ++i)
        if (best->params[i]->direction != eCgDirection::in && !e.args[i]->lvalue)
          fail(e.args[i]->loc, "argument " + std::to_string(i + 1) + " of '" + e.text + "' must be a variable");
      // The node points at a function with a body, which cgReach() follows to walk the callee.
      e.function = best;
      e.type = best->returnType;
      return;
    }
    // A user function hides a built-in of the same name entirely: if none of its overloads fits,
    // the call is an error and the built-in is not tried.
    if (named) fail(e.loc, "no overload of '" + e.text + "' takes these arguments");
    for (int b = 0; b < int(eCgBuiltin::count); ++b)
      if (e.text == kBuiltinNames[b]) {
        e.builtin = b;
        return builtin(e, eCgBuiltin(b));
      }
    fail(e.loc, "unknown function '" + e.text + "'");
  }

  void arity(const tCgExpr& e, size_t n) {
    if (e.args.size() != n)
      fail(e.loc, "'" + e.text + "' takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s"));
  }

  // A numeric scalar or vector argument.
  const tCgType& general(const tCgExpr& e, size_t i) {
    const tCgType& t = e.args[i]->type;
    if (!t.isScalar() && !t.isVector())
      fail(e.args[i]->loc, "argument " + std::to_string(i + 1) + " of '" + e.text + "' must be a scalar or vector");
    return t;
  }

  // Matches the listed arguments pairwise from the left and returns the result with a float base,
  // whatever the bases were. clamp(float3, int, int) gives float3, and max(int, int) gives float.
  tCgType common(const tCgExpr& e, std::initializer_list<size_t> args) {
    tCgType t;
    bool first = true;
    for (size_t i : args) {
      const tCgType& a = general(e, i);
      t = first ? a : cgCommonType(t, a);
      first = false;
      if (t.base == eCgBase::none) fail(e.loc, "arguments of '" + e.text + "' do not match");
    }
    return floatOf(t);
  }

  void builtin(tCgExpr& e, eCgBuiltin b) {
    using B = eCgBuiltin;
    switch (b) {
      case B::abs: case B::acos: case B::asin: case B::atan: case B::ceil: case B::cos: case B::ddx:
      case B::ddy: case B::degrees: case B::exp: case B::exp2: case B::floor: case B::frac:
      case B::fwidth: case B::log: case B::log2: case B::normalize: case B::radians: case B::round:
      case B::rsqrt: case B::saturate: case B::sign: case B::sin: case B::sqrt: case B::tan:
      case B::trunc:
        arity(e, 1);
        e.type = common(e, {0});
        return;
      case B::atan2: case B::fmod: case B::max: case B::min: case B::pow: case B::step:
        arity(e, 2);
        e.type = common(e, {0, 1});
        return;
      case B::clamp: case B::lerp: case B::smoothstep:
        arity(e, 3);
        e.type = common(e, {0, 1, 2});
        return;
      case B::dot: case B::distance:
        arity(e, 2);
        // Called only to verify that the arguments match; the resulting type is dropped because
        // the result is a scalar.
        common(e, {0, 1});
        e.type = tCgType::scalar(eCgBase::floating);
        return;
      case B::length:
        arity(e, 1);
        common(e, {0});
        e.type = tCgType::scalar(eCgBase::floating);
        return;
      case B::cross:
        arity(e, 2);
        e.type = common(e, {0, 1});
        if (!(e.type.isVector() && e.type.columns == 3)) fail(e.loc, "'cross' takes two float3");
        return;
      case B::reflect:
        arity(e, 2);
        e.type = common(e, {0, 1});
        return;
      case B::refract:
        arity(e, 3);
        // The ratio is left out of the match so that it can be required to be a scalar, where
        // common() would also accept a vector.
        e.type = common(e, {0, 1});
        if (!general(e, 2).isScalar()) fail(e.loc, "the ratio of 'refract' is a scalar");
        return;
      case B::faceforward:
        arity(e, 3);
        e.type = common(e, {0, 1, 2});
        return;
      case B::any: case B::all:
        arity(e, 1);
        general(e, 0);
        e.type = tCgType::scalar(eCgBase::boolean);
        return;
      case B::clip:
        arity(e, 1);
        general(e, 0);
        // The empty type marks a call without a value, so it works as a statement but fails as an
        // operand.
        e.type = {};
        return;
      case B::transpose: {
        arity(e, 1);
        const tCgType& m = e.args[0]->type;
        if (!m.isMatrix()) fail(e.loc, "'transpose' takes a matrix");
        e.type = tCgType::matrixOf(m.base == eCgBase::boolean || m.base == eCgBase::integer ? eCgBase::floating : m.base,
                                   m.columns, m.rows);
        e.type = floatOf(e.type);
        return;
      }
      // A vector's length is in `columns`, and it acts as a column on the right and as a row on
      // the left. float3x4 by float4 gives float3, while float3 by float3x4 gives float4. Two
      // vectors, or a scalar with anything, are refused.
      case B::mul: {
        arity(e, 2);
        const tCgType& a = e.args[0]->type;
        const tCgType& c = e.args[1]->type;
        if (a.isMatrix() && c.isMatrix() && a.columns == c.rows) {
          e.type = tCgType::matrixOf(eCgBase::floating, a.rows, c.columns);
        } else if (a.isMatrix() && c.isVector() && a.columns == c.columns) {
          e.type = tCgType::vector(eCgBase::floating, a.rows);
        } else if (a.isVector() && c.isMatrix() && a.columns == c.rows) {
          e.type = tCgType::vector(eCgBase::floating, c.columns);
        } else {
          fail(e.loc, "'mul' of " + a.name() + " and " + c.name() + " does not match");
        }
        // A single-row matrix by a vector, such as float1x4 by float4, would give a vector of
        // length 1, which becomes a plain float. A matrix result with one row or column is an
        // error instead.
        if (e.type.isVector() && e.type.columns == 1) e.type = tCgType::scalar(eCgBase::floating);
        if (e.type.isMatrix() && (e.type.rows == 1 || e.type.columns == 1))
          fail(e.loc, "'mul' result " + e.type.name() + " has no GLSL form");
        return;
      }
      // Reached only by the tex* names, since the cases above cover the other entries of
      // TW_CG_BUILTINS. A built-in added to that list without a case here would be checked as a
      // texture lookup.
      default:
        return texture(e, b);
    }
  }

  void texture(tCgExpr& e, eCgBuiltin b) {
    using B = eCgBuiltin;
    arity(e, 2);
    // The defaults are those of tex2D, and the other cases change what differs. The proj forms
    // carry the divisor as an extra coordinate component, and some accept two widths: tex2Dproj
    // takes a float3 or a float4.
    eCgBase kind = eCgBase::sampler2D;
    int size = 2, alternative = 0;
    switch (b) {
      case B::tex1D: kind = eCgBase::sampler1D, size = 1; break;
      case B::tex1Dproj: kind = eCgBase::sampler1D, size = 2, alternative = 4; break;
      case B::tex2D: break;
      case B::tex2Dproj: size = 3, alternative = 4; break;
      case B::tex3D: kind = eCgBase::sampler3D, size = 3; break;
      case B::tex3Dproj: kind = eCgBase::sampler3D, size = 4; break;
      case B::texCUBE: kind = eCgBase::samplerCUBE, size = 3; break;
      case B::texCUBEproj: kind = eCgBase::samplerCUBE, size = 4; break;
      case B::texRECT: kind = eCgBase::samplerRECT, size = 2; break;
      case B::texRECTproj: kind = eCgBase::samplerRECT, size = 3, alternative = 4; break;
      default: break;
    }
    const tCgType& s = e.args[0]->type;
    // A sampler declared with the generic type fits every lookup, while a specific kind must match
    // the function.
    if (!s.isSampler() || (s.base != kind && s.base != eCgBase::sampler))
      fail(e.loc, "'" + e.text + "' takes a " + tCgType::of(kind).name());
    const tCgType& c = e.args[1]->type;
    int n = c.isScalar() ? 1 : c.isVector() ? c.columns : 0;
    if (!c.isFloatLike() || (n != size && n != alternative))
      fail(e.args[1]->loc, "coordinate of '" + e.text + "' must be a float" + (size > 1 ? std::to_string(size) : ""));
    e.type = tCgType::vector(eCgBase::floating, 4);
  }

  tCgProgramText& text_;
  std::string& listing_;
  // The pointers refer to variables owned by the program text, which must therefore outlive the
  // checker.
  std::unordered_map<std::string, std::vector<std::pair<const tCgVar*, size_t>>> visible_;
  std::vector<std::vector<std::string>> scopes_;
  const tCgFunction* current_ = nullptr;
  int loops_ = 0;
};

// Every variable and function that a statement or expression names.
struct cReacher {
  std::vector<const tCgVar*>& vars;
  std::vector<const tCgFunction*>& functions;
  // Holds variables and functions in one set of addresses, so each is listed once, at its first
  // mention.
  std::unordered_set<const void*> seen;

  void expr(const tCgExpr& e) {
    // Reads the links that the checker stored, so cgCheck() must have succeeded on the text before
    // this walk can find anything.
    if (e.var && seen.insert(e.var).second) vars.push_back(e.var);
    if (e.function && seen.insert(e.function).second) functions.push_back(e.function);
    for (const auto& a : e.args) expr(*a);
  }
  void stmt(const tCgStmt& s) {
    if (s.expr) expr(*s.expr);
    if (s.step) expr(*s.step);
    // Declared variables are not listed here; only their initialisers are walked. A local that
    // nothing names therefore stays out of the list.
    for (const auto& v : s.vars)
      if (v->init) expr(*v->init);
    for (const auto& c : s.children) stmt(*c);
  }
};

}  // namespace

bool cgCheck(tCgProgramText& text, std::string& listing) { return cChecker(text, listing).run(); }

void cgReach(const tCgFunction& entry, std::vector<const tCgVar*>& vars, std::vector<const tCgFunction*>& functions) {
  vars.clear();
  functions.assign(1, &entry);
  cReacher reacher{vars, functions, {&entry}};
  // The list doubles as the work queue: walking a body appends newly met functions, which this
  // loop then reaches. Growth can move the vector's storage, so the loop uses an index and not an
  // iterator. Recursion ends because `seen` starts with the entry and admits each function once.
  for (size_t i = 0; i < functions.size(); ++i) {
    const tCgFunction& f = *functions[i];
    for (const auto& p : f.params)
      if (p->init) reacher.expr(*p->init);
    if (f.body) reacher.stmt(*f.body);
  }
  // Statics reach further through their initialisers.
  for (size_t i = 0; i < vars.size(); ++i)
    if (vars[i]->kind == eCgVarKind::staticGlobal && vars[i]->init) reacher.expr(*vars[i]->init);
}

}  // namespace Tarnwick::Platform
