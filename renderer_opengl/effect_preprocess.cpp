// Effect preprocessing on Boost.Wave. The context reads include files
// through the file manager (so archives and the engine's search paths
// apply), refuses include names that could leave them, and caps what a
// hostile text can make it do: include nesting, macro nesting and the
// tokens macro expansion produces.
#include "renderer_opengl/effect_preprocess.h"

#include "renderer_opengl/effect_token.h"  // before any other Wave header

#include <boost/wave.hpp>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/gl/gl_entry_points.h"
#include "util/store/file_manager.h"
#include "util/system/log.h"

namespace Tarnwick::Renderer_OpenGL {

namespace {

namespace wave = boost::wave;
using Util::logError;

// Tokens all macro expansions of one run may produce between them, and how
// deeply expansions may nest (a macro's arguments and its rescan expand
// inside it). Far beyond any effect, far below what would exhaust memory or
// the stack.
constexpr size_t kExpansionTokensMax = size_t(1) << 18;
constexpr int kExpansionDepthMax = 256;

// The preprocessor evaluates `#if` expressions by recursive descent, a few
// kilobytes of stack for each parenthesis, '?' or unary operator, so their
// nesting is bounded before it gets there: in the text, parentheses nest at
// most kNestingMax deep, a logical line holds at most kNestingMax '?' and
// operator runs are at most kNestingMax long; macros may add at most
// kConditionTokensMax tokens to one `#if` or `#elif` expression.
constexpr int kNestingMax = 256;
constexpr size_t kConditionTokensMax = 512;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// What in a text nests too deeply for the preprocessor's expression
// evaluation, or null. Comments and literals are passed over.
const char* nestingProblem(const std::string& text) {
  int depth = 0, questions = 0, operators = 0;
  const size_t size = text.size();
  for (size_t i = 0; i < size; ++i) {
    const char c = text[i];
    const char next = i + 1 < size ? text[i + 1] : 0;
    if (c == '/' && next == '/') {
      // To the line end; a backslash before it continues the comment.
      while (i + 1 < size && !(text[i + 1] == '\n' && text[i] != '\\')) ++i;
      continue;
    }
    if (c == '/' && next == '*') {
      const size_t end = text.find("*/", i + 2);
      i = end == std::string::npos ? size : end + 1;
      continue;
    }
    if (c == '"' || c == '\'') {
      for (++i; i < size && text[i] != c && text[i] != '\n'; ++i)
        if (text[i] == '\\') ++i;
      continue;
    }
    if (c == '\n') {
      size_t before = i;
      while (before > 0 && text[before - 1] == '\r') --before;
      if (before == 0 || text[before - 1] != '\\') questions = 0;
    }
    if (c == '(' && ++depth > kNestingMax) return "parentheses nested too deeply";
    if (c == ')' && depth > 0) --depth;
    if (c == '?' && ++questions > kNestingMax) return "too many '?' in one line";
    if (c == '!' || c == '~' || c == '-' || c == '+') {
      if (++operators > kNestingMax) return "operator run too long";
    } else if (!isSpace(c)) {
      operators = 0;
    }
  }
  return nullptr;
}

void nestingCheck(const std::string& text) {
  if (const char* problem = nestingProblem(text)) throw std::length_error(problem);
}

// The folder part of a name, with its separator; "" for a bare name.
std::string folderOf(const std::string& name) {
  const size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

// A search path's folder as the file manager searches it (relative ones
// under its root), or "" with false when the path's extension filter
// leaves the name out.
bool searchFolder(Util::cFileManager& files, const char* path, const std::string& name, std::string& folder) {
  std::string text = path;
  if (!text.empty() && text[0] == '(') {
    std::vector<std::string> filter, own;
    const char* end = Util::cFileManager::extensionListParse(text.c_str() + 1, filter);
    const size_t dot = name.find_last_of("./\\");
    if (dot == std::string::npos || name[dot] != '.') return false;
    Util::cFileManager::extensionListParse(name.c_str() + dot + 1, own);
    if (own.size() != 1 || std::find(filter.begin(), filter.end(), own[0]) == filter.end()) return false;
    text = *end == ')' ? end + 1 : end;
  }
  const bool absolute = !text.empty() && (text[0] == '/' || text[0] == '\\' || text.find(':') != std::string::npos);
  folder = absolute ? text : files.root() + text;
  return true;
}

class cEffectHooks : public wave::context_policies::default_preprocessing_hooks {
 public:
  explicit cEffectHooks(std::string mainFolder) : folders_{std::move(mainFolder)} {}

  // A quoted name is looked for first beside the including file; then
  // either form as the file manager looks for a name: as given (where the
  // stores' own roots, a mounted archive's among them, answer), then in
  // each search path in order.
  template <class ContextT>
  bool locate_include_file(ContextT&, std::string& filePath, bool isSystem, const char*, std::string& dirPath,
                           std::string& nativeName) {
    if (!effectNameAllowed(filePath)) return false;
    Util::cFileManager& files = *Util::cFileManager::instance();
    auto found = [&](const std::string& candidate) {
      if (!files.exists(candidate.c_str())) return false;
      nativeName = candidate;
      dirPath = folderOf(candidate);
      return true;
    };
    if (!isSystem && !folders_.back().empty() && found(folders_.back() + filePath)) return true;
    if (found(filePath)) return true;
    std::string folder;
    for (int i = 0; i < files.pathCount(); ++i)
      if (searchFolder(files, files.path(i), filePath, folder) && found(folder + filePath)) return true;
    return false;
  }

  template <class ContextT>
  void opened_include_file(const ContextT&, const std::string& folder, const std::string&, bool) {
    folders_.push_back(folder);
  }
  template <class ContextT>
  void returning_from_include_file(const ContextT&) {
    if (folders_.size() > 1) folders_.pop_back();
  }

  template <class ContextT, class TokenT, class ContainerT, class IteratorT>
  bool expanding_function_like_macro(const ContextT&, const TokenT&, const std::vector<TokenT>&, const ContainerT&,
                                     const TokenT&, const std::vector<ContainerT>&, const IteratorT&,
                                     const IteratorT&) {
    return expansionEnter();
  }
  template <class ContextT, class TokenT, class ContainerT>
  bool expanding_object_like_macro(const ContextT&, const TokenT&, const ContainerT&, const TokenT&) {
    return expansionEnter();
  }
  template <class ContextT, class ContainerT>
  void expanded_macro(const ContextT&, const ContainerT& replacement) {
    expandedTokens_ += replacement.size();
    if (expandedTokens_ > kExpansionTokensMax) throw std::length_error("macro expansion too large");
    conditionTokens_ += replacement.size();
    if (inCondition_ && conditionTokens_ > kConditionTokensMax)
      throw std::length_error("macro expansion too large for a condition");
  }

  // Between an `#if` or `#elif` and the evaluation of its expression, what
  // macros expand counts against the condition's limit.
  template <class ContextT, class TokenT>
  bool found_directive(const ContextT&, const TokenT& directive) {
    const wave::token_id id = wave::token_id(directive);
    inCondition_ = id == wave::T_PP_IF || id == wave::T_PP_ELIF;
    conditionTokens_ = 0;
    return false;  // process it
  }
  template <class ContextT, class TokenT, class ContainerT>
  bool evaluated_conditional_expression(const ContextT&, const TokenT&, const ContainerT&, bool) {
    inCondition_ = false;
    return false;  // evaluated once
  }
  template <class ContextT, class ContainerT>
  void rescanned_macro(const ContextT&, const ContainerT&) {
    --expansionDepth_;
  }

 private:
  bool expansionEnter() {
    if (++expansionDepth_ > kExpansionDepthMax) throw std::length_error("macro expansion nested too deeply");
    return false;  // expand it
  }

  std::vector<std::string> folders_;  // of the main file and each open include
  size_t expandedTokens_ = 0;
  int expansionDepth_ = 0;
  bool inCondition_ = false;
  size_t conditionTokens_ = 0;
};

// The text the preprocessor reads: whole, and ending in a line end (the
// last line of a file need not have one).
std::string textOf(std::string text) {
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

// Include files come whole from the file manager.
struct tEffectIncludeRead {
  template <class IterContextT>
  class inner {
   public:
    template <class PositionT>
    static void init_iterators(IterContextT& context, const PositionT& position, wave::language_support language) {
      using tIterator = typename IterContextT::iterator_type;
      std::string text;
      if (!Util::cFileManager::instance()->textRead(context.filename.c_str(), text)) {
        BOOST_WAVE_THROW_CTX(context.ctx, wave::preprocess_exception, bad_include_file, context.filename.c_str(),
                             position);
        return;
      }
      if (text.size() > kEffectTextMax)
        throw std::length_error(std::string("include file '") + context.filename.c_str() + "' is too large");
      nestingCheck(text);
      context.instring = textOf(std::move(text));
      context.first = tIterator(context.instring.begin(), context.instring.end(), PositionT(context.filename),
                                language);
      context.last = tIterator();
    }

   private:
    std::string instring;
  };
};

using tContext = wave::context<std::string::iterator, tEffectLexIterator, tEffectIncludeRead, cEffectHooks>;

// Standard preprocessing, no C99 or variadic macros, no trigraphs, tokens
// kept apart by white space where they would fuse, comments dropped, line
// directives kept so that compiler messages name the right file and line.
constexpr auto kLanguage = wave::language_support(
    wave::support_cpp | wave::support_option_insert_whitespace | wave::support_option_emit_line_directives |
    wave::support_option_include_guard_detection | wave::support_option_emit_pragma_directives);

// The profile macros, each defined when its extensions are all present.
struct tProfileMacro {
  const char* name;
  int (*first)();
  int (*second)();
};

}  // namespace

bool effectNameAllowed(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return false;
  size_t start = 0;
  for (;;) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (end - start == 2 && name.compare(start, 2, "..") == 0) return false;
    if (end == name.size()) return true;
    start = end + 1;
  }
}

std::string effectPreprocess(const std::string& text, const std::string& fileName,
                             const std::vector<std::string>& defines, int clipPlaneCount) {
  namespace GL = Platform::GL;
  std::string input = textOf(text);
  std::string output;
  std::string file = fileName;
  int line = 0;
  try {
    if (text.size() > kEffectTextMax) throw std::length_error("effect text is too large");
    nestingCheck(input);
    tContext context(input.begin(), input.end(), fileName.c_str(), cEffectHooks(folderOf(fileName)));
    context.set_language(kLanguage);
    context.set_max_include_nesting_depth(kEffectIncludeDepth);

    for (const std::string& define : defines) context.add_macro_definition(define);
    context.add_macro_definition(std::string("RELEASE"));
    const GL::tExtensionQueries& has = GL::glExtensionQueries;
    const tProfileMacro profiles[] = {
        {"ARBFP1", has.gl_ARB_fragment_program, nullptr},
        {"ARBVP1", has.gl_ARB_vertex_program, nullptr},
        {"VP20", has.gl_NV_vertex_program, nullptr},
        {"FP30", has.gl_NV_fragment_program, nullptr},
        {"VP30", has.gl_NV_vertex_program2, nullptr},
        {"FP20", has.gl_NV_texture_shader, has.gl_NV_register_combiners},
    };
    for (const tProfileMacro& profile : profiles)
      if (profile.first() && (!profile.second || profile.second())) context.add_macro_definition(std::string(profile.name));
    char clipPlanes[32];
    std::snprintf(clipPlanes, sizeof clipPlanes, "NUM_CLIP_PLANES=%d", clipPlaneCount);
    context.add_macro_definition(std::string(clipPlanes));

    // The main file keeps its own name in messages and line directives
    // (the context's begin() would make it a path under the process's
    // working folder).
    const tContext::iterator_type begin(context, input.begin(), input.end(),
                                        tContext::position_type(fileName.c_str()));
    for (auto token = begin, end = context.end(); token != end; ++token) {
      const auto& position = token->get_position();
      file = position.get_file().c_str();
      line = int(position.get_line());
      output.append(token->get_value().c_str(), token->get_value().size());
      if (output.size() > kEffectOutputMax) throw std::length_error("preprocessed effect text is too large");
    }
  } catch (const wave::cpp_exception& e) {
    logError("%s(%d): %s\n", e.file_name(), int(e.line_no()), e.description());
    return std::string();
  } catch (const std::exception& e) {
    logError("%s(%d): Exception caught: %s\n", file.c_str(), line, e.what());
    return std::string();
  } catch (...) {
    logError("%s(%d): Unexpected exception caught\n", file.c_str(), line);
    return std::string();
  }
  return output;
}

void renumberTexcoords(std::string& text) {
  static constexpr char kWord[] = "TEXCOORD";
  static constexpr size_t kWordLength = sizeof kWord - 1;
  std::string copy = text;
  bool inside = false;
  int counter = 0;
  for (size_t at = copy.find(kWord); at != std::string::npos; at = copy.find(kWord, at)) {
    at += kWordLength;
    if (at < copy.size() && isDigit(copy[at])) {
      if (!inside) continue;
      char number[16];
      const size_t length = size_t(std::snprintf(number, sizeof number, "%d", counter++));
      size_t end = at + 1;
      while (end < copy.size() && (isDigit(copy[end]) || isSpace(copy[end]))) ++end;
      if (end - at < length) {
        logError("renumberTexcoords : not enough space for texture coord\n");
        continue;
      }
      std::memset(&copy[at], ' ', end - at);
      std::memcpy(&copy[at], number, length);
    } else if (copy.compare(at, 13, "_NUMBER_BEGIN") == 0) {
      if (inside) logError("renumberTexcoords : unexpected BEGIN\n");
      inside = true;
      counter = 0;
    } else if (copy.compare(at, 11, "_NUMBER_END") == 0) {
      if (!inside) logError("renumberTexcoords : unexpected END\n");
      inside = false;
    }
  }
  text = std::move(copy);
}

std::string effectTextPrepare(const std::string& text, const std::string& fileName,
                              const std::vector<std::string>& defines, int clipPlaneCount) {
  std::string result = effectPreprocess(text, fileName, defines, clipPlaneCount);
  for (char& c : result)
    if (c == '\r') c = ' ';
  renumberTexcoords(result);
  return result;
}

}  // namespace Tarnwick::Renderer_OpenGL
