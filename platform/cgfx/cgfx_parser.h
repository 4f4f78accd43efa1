// The parser of effect text: a lexer over the whole text, then a recursive
// descent over the token list that builds the effect model and its program
// text. Private to the effect runtime.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/cgfx/cgfx_ast.h"

namespace Tarnwick::Platform {

class cCgParser {
 public:
  cCgParser(cCgContext& context, cCgEffect& effect, std::string& listing);
  // Parses and checks the whole text; false with one listing line.
  bool run(std::string_view text);

  // Builds the parameter tree of a declaration (struct members and array
  // elements as children); false when the effect would hold too many.
  static std::unique_ptr<cCgParameter> parameterMake(const std::string& name, const tCgType& type,
                                                     const std::string& semantic, cCgParameter* parent,
                                                     int& budget);
  // Leaves of a parameter tree in order.
  static void leavesCollect(cCgParameter* root, std::vector<cCgParameter*>& out);
  // Copies an annotation list.
  static void annotationsCopy(const tCgAnnotations& from, tCgAnnotations& to);
  // Folds a constant initialiser into its component values (matrices row
  // by row, structs and arrays in order). Names resolve through the
  // callback. False when the expression is not constant.
  using tNameFold = bool (*)(const void* user, const tCgExpr& name, std::vector<double>& out);
  static bool fold(const tCgExpr& e, std::vector<double>& out, tNameFold names, const void* user);
  // Names of constant globals (a tCgProgramText as the user pointer).
  static tNameFold globalNames();
  // Sets a parameter tree's leaf values from folded values: as many as its
  // components, or one that fills them all.
  static bool valuesAssign(cCgParameter* root, const std::vector<double>& values);

 private:
  enum class eTok : uint8_t { end, identifier, integer, floating, string, punct };
  struct tToken {
    eTok kind;
    std::string_view text;
    tCgLoc loc;
  };

  // Lexing.
  void lex(std::string_view text);
  int fileIndex(std::string_view name);

  // Token access.
  const tToken& peek(size_t ahead = 0) const;
  const tToken& next();
  bool is(std::string_view punct, size_t ahead = 0) const;
  bool accept(std::string_view punct);
  void expect(std::string_view punct);
  std::string identifier(const char* what);
  bool isTypeName(size_t ahead = 0) const;
  [[noreturn]] void fail(const tCgLoc& loc, const std::string& message);
  [[noreturn]] void failHere(const std::string& message) { fail(peek().loc, message); }

  // Declarations.
  void global();
  void structDefine();
  tCgType typeParse();
  void dimsParse(tCgType& type);
  std::string semanticParse();
  void annotationsParse(tCgAnnotations& out);
  void globalVariable(tCgType type, bool isStatic, bool isConst);
  void functionDefine(tCgType returnType, std::string name, const tCgLoc& loc);
  void samplerStatesParse(cCgParameter& sampler);
  void techniqueParse();
  void passParse(cCgTechnique& technique);
  std::unique_ptr<cCgStateAssignment> stateAssignmentParse(bool samplerBlock);
  void stateValueParse(cCgStateAssignment& assignment);
  std::string stringLiteral(const tToken& token);

  // Statements and expressions.
  std::unique_ptr<tCgStmt> statement();
  std::unique_ptr<tCgStmt> declaration(bool isConst);
  std::unique_ptr<tCgExpr> expression();
  std::unique_ptr<tCgExpr> assignment();
  std::unique_ptr<tCgExpr> conditional();
  std::unique_ptr<tCgExpr> binary(int level);
  std::unique_ptr<tCgExpr> unary();
  std::unique_ptr<tCgExpr> postfix();
  std::unique_ptr<tCgExpr> primary();
  std::unique_ptr<tCgExpr> initialiser();
  std::unique_ptr<tCgExpr> node(eCgExpr kind, const tCgLoc& loc, std::string text = {});
  void adopt(tCgExpr& parent, std::unique_ptr<tCgExpr> child);

  // After parsing.
  void programsResolve();
  bool nameTaken(const std::string& name) const;

  struct tDepth {
    cCgParser& parser;
    tDepth(cCgParser& p, const tCgLoc& loc);
    ~tDepth() { --parser.depth_; }
  };

  cCgContext& context_;
  cCgEffect& effect_;
  tCgProgramText& text_;
  std::string& listing_;
  std::vector<tToken> tokens_;
  std::unordered_map<std::string, int> files_;
  size_t position_ = 0;
  int depth_ = 0;
  int parameterBudget_ = cCgContext::kMaxParameters;
};

}  // namespace Tarnwick::Platform
