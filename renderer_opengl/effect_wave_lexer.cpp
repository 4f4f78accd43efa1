// Boost.Wave's lexer built for the effect token (see effect_token.h), over
// the text of an effect or of an include file held in a string.
#include "renderer_opengl/effect_token.h"

// GCC follows Wave's string into the branch that would free its shared
// empty buffer, which the string's own check never takes.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"

#include <boost/wave/cpplexer/re2clex/cpp_re2c_lexer.hpp>

#include <deque>
#include <string>

namespace Tarnwick::Renderer_OpenGL {

namespace {

namespace wave = boost::wave;

// Wave's lexer, with one repair: Wave reads past the end of a `#pragma`
// directive that holds nothing before its line ends, so such a directive
// is given a space after its word (which it then holds, as `#pragma `
// would).
class cEffectLexer : public wave::cpplexer::lex_input_interface<cEffectToken> {
 public:
  cEffectLexer(const std::string::iterator& first, const std::string::iterator& last, const position_type& position,
               wave::language_support language)
      : lexer_(first, last, position, language) {}

  cEffectToken& get(cEffectToken& result) override {
    if (!pending_.empty()) {
      result = pending_.front();
      pending_.pop_front();
      return result;
    }
    lexer_.get(result);
    if (wave::token_id(result) == wave::T_PP_PRAGMA) {
      cEffectToken next;
      lexer_.get(next);
      const wave::token_id id = wave::token_id(next);
      if (id == wave::T_NEWLINE || id == wave::T_CPPCOMMENT || id == wave::T_EOF || next.is_eoi())
        pending_.emplace_back(wave::T_SPACE, " ", result.get_position());
      pending_.push_back(next);
    }
    return result;
  }

  void set_position(const position_type& position) override { lexer_.set_position(position); }

#if BOOST_WAVE_SUPPORT_PRAGMA_ONCE != 0
  bool has_include_guards(std::string& guard) const override { return lexer_.has_include_guards(guard); }
#endif

 private:
  wave::cpplexer::re2clex::lex_functor<std::string::iterator, position_type, cEffectToken> lexer_;
  std::deque<cEffectToken> pending_;  // read ahead, given out before the lexer is asked again
};

}  // namespace

}  // namespace Tarnwick::Renderer_OpenGL

template <>
boost::wave::cpplexer::lex_input_interface<Tarnwick::Renderer_OpenGL::cEffectToken>*
boost::wave::cpplexer::new_lexer_gen<std::string::iterator, boost::wave::util::file_position_type,
                                     Tarnwick::Renderer_OpenGL::cEffectToken>::
    new_lexer(const std::string::iterator& first, const std::string::iterator& last,
              const boost::wave::util::file_position_type& position, boost::wave::language_support language) {
  return new Tarnwick::Renderer_OpenGL::cEffectLexer(first, last, position, language);
}
