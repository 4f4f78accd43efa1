// The token effect preprocessing runs Boost.Wave with, and the allocator
// of Wave's token lists for it. Include before any Wave header.
//
// Wave's stock token keeps its data in a Boost pool, and its token lists
// take their nodes from another. The prebuilt library (the lexer and the
// grammars) allocates from its own copies of those pools, while the tokens
// die in our code and go back to ours: the library's pools ran dry on every
// run and grew by doubling for as long as the process lived, and a pool
// hands nothing back in any case. So tokens here keep their data on the
// heap, their lists take their nodes from the heap, and the lexer and the
// grammars are built for this token in our own code (effect_wave_lexer.cpp
// and effect_wave_grammars.cpp): a run gives back all it took when it ends.
#pragma once

#include <boost/pool/pool_alloc.hpp>
#include <boost/wave/cpplexer/cpp_lex_iterator.hpp>
#include <boost/wave/token_ids.hpp>
#include <boost/wave/util/file_position.hpp>
#include <boost/wave/wave_config.hpp>

#include <atomic>
#include <list>
#include <memory>
#include <string>

namespace Tarnwick::Renderer_OpenGL {

// Copies share one record, which a change copies first (copies are
// frequent, changes rare); the end of input has none.
class cEffectToken {
 public:
  using string_type = BOOST_WAVE_STRINGTYPE;
  using position_type = boost::wave::util::file_position_type;

  cEffectToken() = default;  // the end of input
  // an invalid token
  explicit cEffectToken(int) : data_(new tData{boost::wave::T_UNKNOWN, string_type(), position_type()}) {}
  cEffectToken(boost::wave::token_id id, const string_type& value, const position_type& position)
      : data_(new tData{id, value, position}) {}
  cEffectToken(const cEffectToken& other) : data_(other.data_) {
    if (data_) ++data_->holders;
  }
  cEffectToken& operator=(const cEffectToken& other) {
    if (other.data_) ++other.data_->holders;
    release();
    data_ = other.data_;
    return *this;
  }
  ~cEffectToken() { release(); }

  operator boost::wave::token_id() const { return data_ ? data_->id : boost::wave::T_EOI; }
  const string_type& get_value() const { return data_->value; }
  const position_type& get_position() const { return data_->position; }
  bool is_eoi() const { return !data_ || data_->id == boost::wave::T_EOI; }
  bool is_valid() const { return data_ && data_->id != boost::wave::T_UNKNOWN; }

  void set_token_id(boost::wave::token_id id) { own().id = id; }
  void set_value(const string_type& value) { own().value = value; }
  void set_position(const position_type& position) { own().position = position; }

  // Where a token stands does not count.
  friend bool operator==(const cEffectToken& a, const cEffectToken& b) {
    if (!a.data_ || !b.data_) return a.data_ == b.data_;
    return a.data_->id == b.data_->id && a.data_->value == b.data_->value;
  }

 private:
  struct tData {
    boost::wave::token_id id;
    string_type value;
    position_type position;
    std::atomic<long> holders{1};
  };

  void release() {
    if (data_ && --data_->holders == 0) delete data_;
  }
  tData& own() {
    if (data_->holders != 1) {
      tData* copy = new tData{data_->id, data_->value, data_->position};
      release();
      data_ = copy;
    }
    return *data_;
  }

  tData* data_ = nullptr;
};

// The lexer's input policy asks each token it makes.
inline bool token_is_valid(const cEffectToken& token) { return token.is_valid(); }

using tEffectLexIterator = boost::wave::cpplexer::lex_iterator<cEffectToken>;

}  // namespace Tarnwick::Renderer_OpenGL

// The lexer of effect text and include files (effect_wave_lexer.cpp).
template <>
boost::wave::cpplexer::lex_input_interface<Tarnwick::Renderer_OpenGL::cEffectToken>*
boost::wave::cpplexer::new_lexer_gen<std::string::iterator, boost::wave::util::file_position_type,
                                     Tarnwick::Renderer_OpenGL::cEffectToken>::
    new_lexer(const std::string::iterator& first, const std::string::iterator& last,
              const boost::wave::util::file_position_type& position, boost::wave::language_support language);

namespace boost {

// Wave names its token lists std::list<token, fast_pool_allocator<token>>;
// for our token they allocate through the heap.
template <typename UserAllocator, typename Mutex, unsigned NextSize, unsigned MaxSize>
class fast_pool_allocator<Tarnwick::Renderer_OpenGL::cEffectToken, UserAllocator, Mutex, NextSize, MaxSize>
    : public std::allocator<Tarnwick::Renderer_OpenGL::cEffectToken> {
 public:
  fast_pool_allocator() = default;
  template <typename U>
  fast_pool_allocator(const std::allocator<U>&) {}  // from a list's node allocator

  template <typename U>
  struct rebind {
    using other = std::allocator<U>;
  };
};

}  // namespace boost

namespace Tarnwick::Renderer_OpenGL {

using tEffectTokens = std::list<cEffectToken, boost::fast_pool_allocator<cEffectToken>>;

}  // namespace Tarnwick::Renderer_OpenGL
