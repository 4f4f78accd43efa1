// Effects, parameters and their connections, and compiling programs.
#include <algorithm>

#include "platform/cgfx/cgfx_glsl.h"
#include "platform/cgfx/cgfx_parser.h"

namespace Tarnwick::Platform {

// ---------------------------------------------------------------- effect

cCgEffect::cCgEffect()
    : text_(std::make_unique<tCgProgramText>()), programBudget_(cCgContext::kMaxProgramParameters) {}
cCgEffect::~cCgEffect() {
  // Programs first: their parameters are connected to the effect's.
  programs_.clear();
  techniques_.clear();
  leaves_.clear();
  parameters_.clear();
}

// Case matters here, unlike in the state lookups, and the first technique of that name wins.
cCgTechnique* cCgEffect::techniqueFind(std::string_view name) const {
  for (const auto& t : techniques_)
    if (t->name() == name) return t.get();
  return nullptr;
}

namespace {

// Names are compared in full at every level, so a child is found by its whole path. The prefix
// test prunes the search: for light.color[1] the tree of light is entered, while for lightmap it
// is not, because the character after the prefix is neither a dot nor a bracket.
cCgParameter* findTree(cCgParameter* p, std::string_view name) {
  const std::string& own = p->name();
  if (own == name) return p;
  // The length test also guarantees that name[own.size()] in the next test is within the name.
  if (name.size() <= own.size() || name.substr(0, own.size()) != own) return nullptr;
  if (name[own.size()] != '.' && name[own.size()] != '[') return nullptr;
  for (int i = 0; i < p->childCount(); ++i)
    if (cCgParameter* found = findTree(p->child(i), name)) return found;
  return nullptr;
}

cCgParameter* findIn(const std::vector<std::unique_ptr<cCgParameter>>& list, std::string_view name) {
  for (const auto& p : list)
    if (cCgParameter* found = findTree(p.get(), name)) return found;
  return nullptr;
}

}  // namespace

cCgParameter* cCgEffect::parameterFind(std::string_view name) const { return findIn(parameters_, name); }

namespace {

// Copies field by field because the arguments are owned and need a deep copy of their own. A field
// added to tCgExpr must be added here too, or copied programs lose it.
std::unique_ptr<tCgExpr> exprCopy(const tCgExpr& e) {
  auto copy = std::make_unique<tCgExpr>();
  copy->kind = e.kind, copy->loc = e.loc, copy->text = e.text, copy->number = e.number;
  copy->postfix = e.postfix, copy->type = e.type, copy->height = e.height;
  copy->var = e.var, copy->function = e.function, copy->builtin = e.builtin, copy->lvalue = e.lvalue;
  for (const auto& a : e.args) copy->args.push_back(exprCopy(*a));
  return copy;
}

}  // namespace

// Copies only what compile() takes as input: entry, profile, function, position and arguments.
// Parameters, connections and text are not carried over, so the copy has to be compiled itself.
// The effect owns it; null or a program of another effect gives invalidProgram.
cCgProgram* cCgEffect::programCopy(const cCgProgram* program) {
  if (!program || program->effect_ != this) {
    context_->errorSet(eCgError::invalidProgram);
    return nullptr;
  }
  auto copy = std::make_unique<cCgProgram>();
  copy->effect_ = this;
  copy->entry_ = program->entry_;
  copy->profile_ = program->profile_;
  copy->function_ = program->function_;
  copy->file_ = program->file_, copy->line_ = program->line_;
  for (const auto& a : program->arguments_) copy->arguments_.push_back(exprCopy(*a));
  programs_.push_back(std::move(copy));
  return programs_.back().get();
}

// ------------------------------------------------------------ parameters

cCgParameter::~cCgParameter() {
  children_.clear();
  // Links are kept at both ends, so both are undone: this parameter leaves its source's list, and
  // then those fed by it lose their pointer to it.
  disconnect(this);
  for (cCgParameter* to : connectedTo_) to->source_ = nullptr;
}

int cCgParameter::arraySize(int dimension) const {
  return dimension >= 0 && dimension < type_.dimCount ? type_.dims[size_t(dimension)] : 0;
}

eCgVariability cCgParameter::variability() const {
  // A program's copy of an effect parameter follows it when it becomes
  // literal, whenever the program was compiled.
  if (variability_ == eCgVariability::uniform && source_ && source_->variability() == eCgVariability::literal)
    return eCgVariability::literal;
  return variability_;
}

// The compiled programs that read a leaf's value make their text again:
// a literal is folded into the text, a uniform is not.
void cCgParameter::readersRecompile() {
  // Only marks; the new text is made by the next compile(). Programs not yet compiled need no
  // mark, as they read the current values when they are. The children are visited because
  // connections between trees are made leaf by leaf.
  for (cCgParameter* to : connectedTo_)
    if (to->program_ && to->referenced_ && to->program_->compiled_) to->program_->stale_ = true;
  for (auto& c : children_) c->readersRecompile();
}

// Only a switch between uniform and literal is allowed, and it covers the whole tree. Setting the
// present value succeeds and marks nothing; a change from or to varying fails with invalidValue.
bool cCgParameter::variabilitySet(eCgVariability variability) {
  if (variability == variability_) return true;
  if ((variability_ == eCgVariability::uniform && variability == eCgVariability::literal) ||
      (variability_ == eCgVariability::literal && variability == eCgVariability::uniform)) {
    variability_ = variability;
    for (auto& c : children_) c->variabilitySet(variability);
    if (!program_) readersRecompile();
    return true;
  }
  if (effect_) effect_->context()->errorSet(eCgError::invalidValue);
  return false;
}

// The count must match the storage exactly; a partial update is refused and leaves the old values
// in place.
void cCgParameter::valuesSet(const float* values, int count) {
  if (count != int(values_.size()) || !values) {
    if (effect_) effect_->context()->errorSet(eCgError::invalidValue);
    return;
  }
  std::copy(values, values + count, values_.begin());
  valuesChanged();
}

// The version moves on every change, but a program's text only depends on the value while the
// parameter is literal.
void cCgParameter::valuesChanged() {
  ++version_;
  if (variability_ == eCgVariability::literal && !program_) readersRecompile();
}

// A parameter has at most one source, so one already connected must be disconnected first. Types
// are compared by name.
bool cCgParameter::connect(cCgParameter* from, cCgParameter* to) {
  if (!from || !to || from == to || to->source_ || !(from->type_.name() == to->type_.name())) return false;
  // Walks up the sources to refuse a cycle. With a feeding b and b feeding c, connecting c to a
  // visits c, b, a and stops. A cycle could make variability() recurse without end.
  for (cCgParameter* p = from; p; p = p->source_)
    if (p == to) return false;
  to->source_ = from;
  from->connectedTo_.push_back(to);
  return true;
}

void cCgParameter::disconnect(cCgParameter* to) {
  if (!to || !to->source_) return;
  auto& list = to->source_->connectedTo_;
  list.erase(std::remove(list.begin(), list.end(), to), list.end());
  to->source_ = nullptr;
}

// -------------------------------------------------------------- programs

cCgProgram::~cCgProgram() { parameters_.clear(); }

// Stamps the whole tree as this program's. A set program_ also keeps changes to these copies from
// marking readers, which is done for effect parameters only.
void cCgProgram::treeOwn(cCgParameter* p, eCgNamespace space, eCgDirection direction, eCgVariability variability) {
  p->program_ = this, p->effect_ = effect_, p->namespace_ = space;
  p->direction_ = direction, p->variability_ = variability;
  for (auto& c : p->children_) treeOwn(c.get(), space, direction, variability);
}

void cCgProgram::referencedMark(cCgParameter* p) {
  p->referenced_ = true;
  for (auto& c : p->children_) referencedMark(c.get());
}

namespace {

// Pairs the leaves of two trees by position. Differing counts fail before anything is connected;
// after that all pairs are tried, even when one fails.
bool connectLeaves(cCgParameter* from, cCgParameter* to) {
  std::vector<cCgParameter*> a, b;
  cCgParser::leavesCollect(from, a);
  cCgParser::leavesCollect(to, b);
  if (a.size() != b.size()) return false;
  bool ok = true;
  for (size_t i = 0; i < a.size(); ++i) ok &= cCgParameter::connect(a[i], b[i]);
  return ok;
}

}  // namespace

// Forgets the names and texture units of the previous translation, so that the next one starts
// from none; -1 means no unit.
void cCgProgram::namesClear(cCgParameter* p) {
  p->shaderName_.clear();
  p->textureUnit_ = -1;
  for (auto& c : p->children_) namesClear(c.get());
}

// Has three outcomes: nothing to do, new text only for a stale program, or a full build of
// parameters, connections and text. In the full build compiled_ is set last, so a failed program
// counts as uncompiled and the next call starts over.
bool cCgProgram::compile() {
  cCgContext& context = *effect_->context_;
  if (compiled_ && !stale_) return true;
  if (compiled_) {
    // Only the text: the parameters, and every handle to them, stay.
    context.listing_.clear();
    for (auto& p : parameters_) namesClear(p.get());
    std::string listing;
    bool ok = cgTranslate(*this, text_, listing);
    context.listing_ += listing;
    ++textVersion_;
    // stale_ stays set on failure, so the next call tries the translation again instead of
    // reporting success with an empty text.
    if (!ok) {
      context.error_ = eCgError::compiler;
      text_.clear();
      return false;
    }
    stale_ = false;
    return true;
  }
  const tCgProgramText& text = *effect_->text_;
  context.listing_.clear();
  // Puts the program back to having no parameters, since the build below appends to parameters_
  // and a retry must not find leftovers.
  auto failure = [&](const std::string& message) {
    context.listing_ += text.where({file_, line_}) + " : error: " + message + "\n";
    context.error_ = eCgError::compiler;
    parameters_.clear();
    entryCount_ = 0;
    return false;
  };
  if (!function_) return failure("entry function '" + entry_ + "' not found");

  // A reference, so all programs of the effect draw on one allowance.
  int& budget = effect_->programBudget_;
  for (const auto& v : function_->params) {
    auto p = cCgParser::parameterMake(v->name, v->type, v->semantic, nullptr, budget);
    if (!p) return failure("too many parameters");
    treeOwn(p.get(), eCgNamespace::program, v->direction, v->uniform ? eCgVariability::uniform : eCgVariability::varying);
    cCgParser::annotationsCopy(v->annotations, p->annotations_);
    parameters_.push_back(std::move(p));
  }
  // Splits parameters_ in two: the entry's own come before this index, the copies of the globals
  // from it on. The lookups below and leafParameters() depend on that.
  entryCount_ = parameters_.size();

  // Compile arguments bind the entry's uniform parameters in order: to an
  // effect parameter by name, or to a constant.
  size_t k = 0;
  for (size_t i = 0; i < function_->params.size() && k < arguments_.size(); ++i) {
    // Varying parameters use up no argument. For a varying a and uniforms b and c with arguments X
    // and 2, b gets X and c gets 2. Uniforms left without an argument stay unbound.
    if (!function_->params[i]->uniform) continue;
    const tCgExpr& arg = *arguments_[k++];
    cCgParameter* param = parameters_[i].get();
    // Only a bare name of an effect parameter makes a connection. Any other expression, a name
    // included, has to fold to a constant.
    const tCgVar* global = arg.kind == eCgExpr::name ? text.globalFind(arg.text) : nullptr;
    if (global && global->parameter) {
      if (!(global->type == param->type_) || !connectLeaves(global->parameter, param))
        return failure("argument '" + arg.text + "' does not match parameter '" + param->name_ + "' of '" + entry_ + "'");
    } else {
      std::vector<double> values;
      // k has already moved past this argument, so the message counts from 1.
      if (!cCgParser::fold(arg, values, cCgParser::globalNames(), &text) || !cCgParser::valuesAssign(param, values))
        return failure("argument " + std::to_string(k) + " of '" + entry_ + "' is not a constant of type " +
                       param->type_.name());
      // The constant is part of the text from here on, so the parameter is no longer a uniform to
      // be set at run time.
      param->variabilitySet(eCgVariability::literal);
    }
  }

  // The globals as the program sees them, each leaf connected to the
  // effect's.
  for (const auto& ep : effect_->parameters_) {
    // Made in the order of the effect's parameters, because a global's copy is later found by its
    // parameterOrder alone.
    auto p = cCgParser::parameterMake(ep->name_, ep->type_, ep->semantic_, nullptr, budget);
    if (!p) return failure("too many parameters");
    treeOwn(p.get(), eCgNamespace::global, eCgDirection::in, eCgVariability::uniform);
    cCgParser::annotationsCopy(ep->annotations_, p->annotations_);
    connectLeaves(ep.get(), p.get());
    parameters_.push_back(std::move(p));
  }

  std::vector<const tCgVar*> vars;
  std::vector<const tCgFunction*> functions;
  cgReach(*function_, vars, functions);
  for (const tCgVar* v : vars) {
    // Marks both ends of a connection as referenced: the program's leaf and the effect's leaf that
    // feeds it. The mark on the program's side is what readersRecompile() tests.
    if (v->kind == eCgVarKind::functionParameter) {
      for (size_t i = 0; i < function_->params.size(); ++i)
        if (function_->params[i].get() == v) {
          referencedMark(parameters_[i].get());
          std::vector<cCgParameter*> leaves;
          cCgParser::leavesCollect(parameters_[i].get(), leaves);
          for (cCgParameter* l : leaves)
            if (l->source_) referencedMark(l->source_);
        }
    } else if (v->kind == eCgVarKind::parameter) {
      // With two entry parameters, the global of order 3 is at index 5.
      referencedMark(parameters_[entryCount_ + size_t(v->parameterOrder)].get());
      referencedMark(v->parameter);
    }
  }

  std::string listing;
  if (!cgTranslate(*this, text_, listing)) {
    context.listing_ += listing;
    context.error_ = eCgError::compiler;
    parameters_.clear();
    entryCount_ = 0;
    text_.clear();
    return false;
  }
  context.listing_ += listing;
  compiled_ = true;
  ++textVersion_;
  return true;
}

// In lazy mode the first query compiles the program, since its parameters do not exist before. If
// that fails the list is empty. A stale program is not translated here, because staleness concerns
// the text and not the parameters.
std::vector<cCgParameter*> cCgProgram::leafParameters(eCgNamespace space) {
  if (!compiled_ && effect_->context_->autoCompile() == eCgCompileMode::lazy) compile();
  std::vector<cCgParameter*> out;
  size_t begin = space == eCgNamespace::program ? 0 : entryCount_;
  size_t end = space == eCgNamespace::program ? entryCount_ : parameters_.size();
  for (size_t i = begin; i < end; ++i) cCgParser::leavesCollect(parameters_[i].get(), out);
  return out;
}

cCgParameter* cCgProgram::parameterFind(std::string_view name) {
  if (!compiled_ && effect_->context_->autoCompile() == eCgCompileMode::lazy) compile();
  // Entry parameters are stored first, so one of them wins over a global of the same name.
  return findIn(parameters_, name);
}

}  // namespace Tarnwick::Platform
