// Effect text before the effect compiler sees it: a full C preprocessor run
// with the renderer's defines and the file manager's include files, then
// carriage returns made spaces and texture-coordinate semantics renumbered.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Tarnwick::Renderer_OpenGL {

// Effect text is outside input (scene files carry it): the text given, and
// each include file, may hold at most kEffectTextMax bytes; the result at
// most kEffectOutputMax; includes nest at most kEffectIncludeDepth deep.
// Beyond them preprocessing fails like any other preprocessing error.
constexpr size_t kEffectTextMax = size_t(4) << 20;
constexpr size_t kEffectOutputMax = size_t(16) << 20;
constexpr int kEffectIncludeDepth = 32;

// Whether a name from effect text or scene data (an include, an effect
// file) stays inside the folders the engine searches: not empty, not
// absolute, no drive and no ".." component.
bool effectNameAllowed(const std::string& name);

// Runs the preprocessor over `text`, whose name (in messages and `#line`
// directives, and the folder quoted includes start from) is `fileName`:
// "cgfx" for generated text, the effect's name for an effect file.
// Defined, in order: each of `defines` ("NAME" or "NAME=value"), RELEASE,
// the profile macros of the current GL context's extensions (ARBFP1,
// ARBVP1, VP20, FP30, VP30, FP20), and NUM_CLIP_PLANES as
// `clipPlaneCount`. `#include` finds its file through the file manager: a
// quoted name first beside the including file, then either form as given
// and in each search path in order. Absolute names and names with a ".."
// component are refused. On any error the reason is logged ("file(line): description")
// and the result is empty.
std::string effectPreprocess(const std::string& text, const std::string& fileName,
                             const std::vector<std::string>& defines, int clipPlaneCount);

// Between the words TEXCOORD_NUMBER_BEGIN and TEXCOORD_NUMBER_END, numbers
// the TEXCOORDn semantics 0, 1, 2 ... in order of appearance, each written
// over the digits (and the white space after them) of the old number.
// Misplaced region words and a number that does not fit are logged; the
// text stays as it was at that place.
void renumberTexcoords(std::string& text);

// What the effect compiler is given: the preprocessed text, carriage
// returns replaced by spaces, texture coordinates renumbered. Empty after a
// preprocessing error.
std::string effectTextPrepare(const std::string& text, const std::string& fileName,
                              const std::vector<std::string>& defines, int clipPlaneCount);

}  // namespace Tarnwick::Renderer_OpenGL
