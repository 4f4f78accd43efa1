// Heap held by effect preprocessing while one effect text is preprocessed
// over and over in one process: ours against Boost.Wave run with its stock
// token and token lists, which take their memory from Boost's pools, on the
// same text with the same language options and defines. Two texts: the
// effect_compile fuzz target's seed malformed.fx (as that target compiles
// it, after "//CGFX"), and a text of macros and conditions that keeps the
// directive and expression grammars busy.
//
// memory/*: 40,000 runs each; the counters are the growth of the heap in
// use (malloc's arena and mapped blocks, mallinfo2) in bytes since the run
// before the first, after 2,000, 20,000 and 40,000 runs: flat when a run
// gives back what it took. ours/* and peer/*: the time of one run; the last
// line divides ours by the peer's.
#include <benchmark/benchmark.h>
#include <malloc.h>

// GCC follows Wave's string into the branch that would free its shared
// empty buffer, which the string's own check never takes.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"

#include <boost/wave.hpp>
#include <boost/wave/cpplexer/cpp_lex_iterator.hpp>
#include <boost/wave/cpplexer/cpp_lex_token.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "renderer_opengl/effect_preprocess.h"

namespace {

namespace wave = boost::wave;
using Tarnwick::Renderer_OpenGL::effectPreprocess;

void fail(const char* what) {
  std::fprintf(stderr, "effect_memory: %s\n", what);
  std::exit(1);
}

std::string seedText() {
  std::ifstream in(TW_EFFECT_SEED, std::ios::binary);
  if (!in) fail("cannot read the seed " TW_EFFECT_SEED);
  std::stringstream text;
  text << in.rdbuf();
  return "//CGFX\n" + text.str();
}

std::string macroText() {
  std::string text =
      "#define MUL(a, b) ((a) * (b))\n#define PICK(c, a, b) ((c) ? (a) : (b))\n#define CAT(a, b) a##b\n"
      "#define STR(x) #x\n";
  for (int i = 0; i < 20; ++i) {
    const std::string n = std::to_string(i);
    text += "#if defined(RELEASE) && (" + n + " % 3 == 1 || MUL(" + n + ", 2) > 20) && NUM_CLIP_PLANES < 6\n"
            "float CAT(value, " + n + ") = PICK(" + n + " & 1, MUL(" + n + ", 0.5), " + n + ");\n"
            "#elif " + n + " == 4\nstring s" + n + " = STR(four " + n + ");\n#else\n"
            "float4 v" + n + " : TEXCOORD" + std::to_string(i % 8) + ";\n#endif\n";
  }
  return text;
}

// The options, defines and white space effect preprocessing uses, for the
// stock run.
constexpr auto kLanguage = wave::language_support(
    wave::support_cpp | wave::support_option_insert_whitespace | wave::support_option_emit_line_directives |
    wave::support_option_include_guard_detection | wave::support_option_emit_pragma_directives);

std::string stockPreprocess(const std::string& text) {
  using tToken = wave::cpplexer::lex_token<>;
  using tContext = wave::context<std::string::iterator, wave::cpplexer::lex_iterator<tToken>,
                                 wave::iteration_context_policies::load_file_to_string,
                                 wave::context_policies::default_preprocessing_hooks>;
  std::string input = text, output;
  try {
    tContext context(input.begin(), input.end(), "cgfx");
    context.set_language(kLanguage);
    context.add_macro_definition(std::string("RELEASE"));
    context.add_macro_definition(std::string("NUM_CLIP_PLANES=0"));
    const tContext::iterator_type begin(context, input.begin(), input.end(), tContext::position_type("cgfx"));
    for (auto token = begin, end = context.end(); token != end; ++token)
      output.append(token->get_value().c_str(), token->get_value().size());
  } catch (const wave::cpp_exception&) {
    return std::string();
  }
  return output;
}

std::string oursPreprocess(const std::string& text) { return effectPreprocess(text, "cgfx", {}, 0); }

double heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd);
}

benchmark::Counter bytes(double value) {
  return benchmark::Counter(value, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
}

using tPreprocess = std::string (*)(const std::string&);

void memory(benchmark::State& state, tPreprocess preprocess, const std::string& text) {
  const std::string ours = oursPreprocess(text), stock = stockPreprocess(text);
  if (ours.empty() || ours != stock) {
    std::fprintf(stderr, "ours:\n%s\nstock:\n%s\n", ours.c_str(), stock.c_str());
    fail("the two preprocessors do not make the same text");
  }
  const double before = heapInUse();
  int runs = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(preprocess(text));
    ++runs;
    if (runs == 2000) state.counters["grown@2k"] = bytes(heapInUse() - before);
    if (runs == 20000) state.counters["grown@20k"] = bytes(heapInUse() - before);
  }
  state.counters["grown@40k"] = bytes(heapInUse() - before);
}

void timed(benchmark::State& state, tPreprocess preprocess, const std::string& text) {
  for (auto _ : state) benchmark::DoNotOptimize(preprocess(text));
}

const std::string kSeed = seedText();
const std::string kMacros = macroText();

// The memory runs come first, on a heap no timed run has touched.
const bool kRegistered = [] {
  const struct {
    const char* name;
    const std::string& text;
  } texts[] = {{"seed", kSeed}, {"macros", kMacros}};
  for (const auto& t : texts) {
    for (const auto& [who, preprocess] : {std::pair{"ours", &oursPreprocess}, std::pair{"peer", &stockPreprocess}})
      benchmark::RegisterBenchmark((std::string("memory/") + who + "/" + t.name).c_str(), memory, preprocess,
                                   t.text)
          ->Iterations(40000)
          ->Repetitions(1)
          ->Unit(benchmark::kMicrosecond);
  }
  for (const auto& t : texts)
    for (const auto& [who, preprocess] : {std::pair{"ours", &oursPreprocess}, std::pair{"peer", &stockPreprocess}})
      benchmark::RegisterBenchmark((std::string(who) + "/" + t.name).c_str(), timed, preprocess, t.text)
          ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
