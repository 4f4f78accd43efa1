// Boost.Wave's grammars built for the effect token (see effect_token.h):
// directives, `#if` expressions and their literals, `defined`,
// `__has_include` and predefined macros given on the command line.
#include "renderer_opengl/effect_token.h"

#include <boost/wave/grammars/cpp_chlit_grammar.hpp>
#include <boost/wave/grammars/cpp_defined_grammar.hpp>
#include <boost/wave/grammars/cpp_expression_grammar.hpp>
#include <boost/wave/grammars/cpp_grammar.hpp>
#include <boost/wave/grammars/cpp_has_include_grammar.hpp>
#include <boost/wave/grammars/cpp_intlit_grammar.hpp>
#include <boost/wave/grammars/cpp_predef_macros_grammar.hpp>

namespace grammars = boost::wave::grammars;
using Tarnwick::Renderer_OpenGL::cEffectToken;
using Tarnwick::Renderer_OpenGL::tEffectLexIterator;
using Tarnwick::Renderer_OpenGL::tEffectTokens;

template struct grammars::cpp_grammar_gen<tEffectLexIterator, tEffectTokens>;
template struct grammars::expression_grammar_gen<cEffectToken>;
template struct grammars::intlit_grammar_gen<cEffectToken>;
template struct grammars::chlit_grammar_gen<int, cEffectToken>;
template struct grammars::chlit_grammar_gen<unsigned int, cEffectToken>;
template struct grammars::defined_grammar_gen<tEffectLexIterator>;
template struct grammars::has_include_grammar_gen<tEffectLexIterator>;
template struct grammars::predefined_macros_grammar_gen<tEffectLexIterator>;
