// Boost.Wave's lexer built for the effect token (see effect_token.h), over
// the text of an effect or of an include file held in a string.
#include "renderer_opengl/effect_token.h"

// GCC follows Wave's string into the branch that would free its shared
// empty buffer, which the string's own check never takes.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"

#include <boost/wave/cpplexer/re2clex/cpp_re2c_lexer.hpp>

#include <string>

template struct boost::wave::cpplexer::new_lexer_gen<std::string::iterator, boost::wave::util::file_position_type,
                                                     Tarnwick::Renderer_OpenGL::cEffectToken>;
