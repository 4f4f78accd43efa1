/*
 * Turns a shade tree into the text of a CgFX effect: defines, support header, parameters, fragment
 * program, vertex program and support footer. The tree is checked first, because names and texts
 * from it are pasted into the effect. Its nodes are then numbered, which fixes the size of the
 * entry table and the identifiers. A walk from the root sorts the entries into streams,
 * parameters, vertex outputs and fragment inputs, and the writers turn these into declarations and
 * code. All these steps share one done mark per entry, so the calls to clear it matter.
 */
#include "scene/shader/cgfx_generator.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "scene/shader/shader_factory.h"
#include "scene/shader/shader_leaves.h"
#include "util/base/format.h"
#include "util/renderer/renderer.h"
#include "util/store/file_manager.h"
#include "util/system/log.h"

namespace Tarnwick::Scene {

namespace {

constexpr int kVertexStage = kShadeFrequencyVertex;
constexpr int kFragmentStage = kShadeFrequencyFragment;

// "%g" of the C library in the C locale, whatever the host's locale.
std::string numberText(float value) {
  // Six significant digits of a finite float take at most 12 characters, as in -1.17549e-38. 0.5
  // gives 0.5 and 1234567 gives 1.23457e+06, so further digits are lost.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, double(value), std::chars_format::general, 6);
  return std::string(text, result.ptr);
}

// The separator goes in once there is text, so empty parts at the front vanish: a vertex program
// without streams starts its list with the outputs, not with a comma.
std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

// ---- what may reach the effect text ----
//
// Names, masks, sampler kinds, file names and texts of a tree can come from
// a scene file, and the effect text goes through a preprocessor and a
// compiler: anything that could change the text's structure is refused.

// ASCII only, whatever the locale.
bool isIdentifierCharacter(char c, bool first) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (!first && c >= '0' && c <= '9');
}

bool isIdentifier(std::string_view text) {
  if (text.empty() || !isIdentifierCharacter(text[0], true)) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return isIdentifierCharacter(c, false); });
}

// One letter of xyzw anywhere demands that all come from xyzw; otherwise all must come from rgba.
// So "xxy" and "rgb" pass, while "xg" is refused because the sets may not mix.
bool isSwizzle(std::string_view mask) {
  if (mask.empty() || mask.size() > 4) return false;
  const std::string_view set = mask.find_first_of("xyzw") != std::string_view::npos ? "xyzw" : "rgba";
  return mask.find_first_not_of(set) == std::string_view::npos;
}

// These texts are written between double quotes, where a quote would end the string early, a
// backslash would start an escape and a line break would split it. An empty text passes.
bool isQuotable(std::string_view text) { return text.find_first_of("\"\\\n\r") == std::string_view::npos; }

bool isSamplerType(std::string_view kind) {
  return kind == "1D" || kind == "2D" || kind == "3D" || kind == "CUBE" || kind == "RECT";
}

// The prefix alone makes a pick: a function called pickAnything is written as a swizzle of its
// second child instead of a call.
bool isPick(const cShader& node) {
  const auto* function = dynamic_cast<const cShaderFunction*>(&node);
  return function && function->functionName().starts_with("pick");
}

// The mask of a pick node: its first child, a String constant.
const std::string* pickMask(const cShader& node) {
  const auto* mask = dynamic_cast<const cShaderConstant<std::string>*>(node.child(0).get());
  return mask ? &mask->value() : nullptr;
}

// Logs and answers false for the first node whose text cannot be written.
bool nodeWritable(const cShader& node) {
  if (const auto* function = dynamic_cast<const cShaderFunction*>(&node)) {
    const std::string op = function->functionName();
    if (!isIdentifier(op)) {
      Util::logError("Shade tree: op name '%s' is not an identifier\n", op.c_str());
      return false;
    }
    if (isPick(node)) {
      const std::string* mask = pickMask(node);
      // expressionWrite later dereferences the mask and takes child 1 without testing again, so a
      // pick that gets past here must have a valid mask and two children.
      if (node.childCount() != 2 || !mask || !isSwizzle(*mask)) {
        Util::logError("Shade tree: %s needs a mask of 1 to 4 letters of xyzw or rgba and a vector\n", op.c_str());
        return false;
      }
    }
  } else if (const auto* param = dynamic_cast<const cShaderParam*>(&node)) {
    if (!isIdentifier(param->paramName())) {
      Util::logError("Shade tree: parameter name '%s' is not an identifier\n", param->paramName().c_str());
      return false;
    }
    if (param->type() == Util::kValueRef && !isSamplerType(param->samplerType())) {
      Util::logError("Shade tree: parameter '%s' has sampler type '%s'\n", param->paramName().c_str(),
                     param->samplerType().c_str());
      return false;
    }
    if (!isQuotable(param->file())) {
      Util::logError("Shade tree: texture file of parameter '%s' holds a quote, backslash or line break\n",
                     param->paramName().c_str());
      return false;
    }
  } else if (const auto* text = dynamic_cast<const cShaderConstant<std::string>*>(&node)) {
    if (!isQuotable(text->value())) {
      Util::logError("Shade tree: text constant holds a quote, backslash or line break\n");
      return false;
    }
  }
  return true;
}

// The root check shared by the generation and the layer mask: a "shade"
// node with a position and a colour, over a tree without cycles, not too
// deep, and with nothing that cannot be written.
bool rootUsable(const cRefPtr<cShader>& root) {
  // Child 0 is the position and child 1 the colour, and the callers use them without a null test.
  // Further children may be null.
  if (!root || !root->isFunction("shade") || root->childCount() < 2 || !root->child(0) || !root->child(1)) {
    Util::logError("Top node of shader should be 'shade'\n");
    return false;
  }
  // identifiersAssign, nodesCollect and expressionWrite recurse over the tree, so the depth limit
  // is what bounds their use of the call stack.
  if (!shadeTreeWellFormed(root)) {
    Util::logError("Shade tree is cyclic or deeper than %d levels\n", kShadeTreeDepthMax);
    return false;
  }
  std::unordered_set<const cShader*> seen;
  std::vector<const cShader*> pending{root.get()};
  while (!pending.empty()) {
    const cShader* node = pending.back();
    pending.pop_back();
    if (!node || !seen.insert(node).second) continue;
    if (!nodeWritable(*node)) return false;
    for (unsigned i = 0; i < node->childCount(); ++i) pending.push_back(node->child(i).get());
  }
  return true;
}

// The support files, read on the first generation of the process.
struct tSupportFiles {
  bool read = false;
  std::string header;
  std::string footer;
};

// One store for the process, handed out by reference so that supportFilesReset can replace it with
// an unread one.
tSupportFiles& supportStore() {
  static tSupportFiles files;
  return files;
}

const tSupportFiles& supportFiles() {
  tSupportFiles& files = supportStore();
  if (!files.read) {
    // Whatever happens, the reading is not tried again.
    files.read = true;
    Util::cFileManager* manager = Util::cFileManager::instance();
    // A file that cannot be read leaves its part of the effect empty, and the generation goes on
    // without it.
    if (!manager || !manager->textRead("shaderheader.fx", files.header)) {
      files.header.clear();
      Util::logError("Could not read shader header\n");
    }
    if (!manager || !manager->textRead("shaderfooter.fx", files.footer)) {
      files.footer.clear();
      Util::logError("Could not read shader footer\n");
    }
  }
  return files;
}

// std::unique removes only neighbours, hence the sort. Sorting by address also gives the vertex
// outputs and the fragment inputs one common order, on which the matching TEXCOORD numbers of the
// two programs depend.
void sortUnique(std::vector<tShadeNodeEntry*>& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

}  // namespace

// ---- numbering and the layer mask ----

uint32_t numberShadeTree(const cRefPtr<cShader>& root) {
  // Depth first with a stack of (node, next child), so that no tree can
  // exhaust the call stack; a visited set makes shared nodes (and cycles)
  // count once.
  uint32_t count = 0;
  std::unordered_set<const cShader*> visited;
  std::vector<std::pair<cShader*, unsigned>> stack;
  const auto visit = [&](cShader* node) {
    if (!node || !visited.insert(node).second) return;
    // A parent is numbered before its children. In shade(p(a), c(a)) shade gets 0, p 1, a 2 and c
    // 3, and 4 is returned. The number is kept on the node, so numbering another tree that shares
    // it overwrites it.
    node->numberSet(count++);
    stack.emplace_back(node, 0);
  };
  visit(root.get());
  while (!stack.empty()) {
    // These are references into the stack, and visit may grow it and move its elements. The child
    // is therefore taken and next advanced before visit runs, and neither reference is used
    // afterwards.
    auto& [node, next] = stack.back();
    if (next >= node->childCount()) {
      stack.pop_back();
      continue;
    }
    cRefPtr<cShader> child = node->child(next++);
    visit(child.get());
  }
  return count;
}

// Returns 0, no layer at all, for a tree that cannot be generated. A one-sided float3 colour gives
// 0x600 | 0x20 | 0x80 = 0x6a0, a two-sided colour of another type 0x660.
int shadeTreeLayerMask(const cRefPtr<cShader>& root) {
  if (!rootUsable(root)) return 0;
  const cRefPtr<cShader> colour = root->child(1);
  int mask = 0x600;  // Highlight | Debug
  mask |= colour->type() == Util::kValueVector3f ? 0x20 : 0x60;  // FrontToBack, and BackToFront unless opaque
  if (!colour->isTwoSided()) mask |= 0x80;  // ClipFill
  return mask;
}

// ---- cCgfxGenerator ----

void cCgfxGenerator::supportFilesReset() { supportStore() = tSupportFiles(); }

std::string cCgfxGenerator::generate(const cRefPtr<cShader>& root) {
  tShadePass pass;
  if (!rootUsable(root)) return std::string();

  // The entries must be fresh, since identifiersAssign takes one that has a node as already
  // handled. The pass keeps pointers to them, so the table must not change size until the text is
  // written.
  entries_.assign(numberShadeTree(root), tShadeNodeEntry());
  identifiersAssign(root);
  flagsClear();
  pass.position_ = &entry(root->child(0).get());
  pass.colour_ = &entry(root->child(1).get());
  nodesCollect(pass, root, kVertexStage);
  nodesCollect(pass, root, kFragmentStage);
  for (auto* list : {&pass.streams_, &pass.vertexParams_, &pass.fragmentParams_, &pass.vertexOutputs_,
                     &pass.fragmentInputs_})
    sortUnique(*list);
  // Replaces a numbered name such as n004 by one like Normal before anything is written, so that
  // declarations and expressions in both programs agree on in_Normal.
  for (tShadeNodeEntry* stream : pass.streams_) stream->identifier_ = streamName(stream->node_.get());

  const tSupportFiles& support = supportFiles();
  const cShader& colour = *pass.colour_->node_;
  const bool opaque = colour.type() == Util::kValueVector3f;
  const bool twoSided = colour.isTwoSided();

  flagsClear();
  const std::string vertexProgram = vertexShaderWrite(pass);
  const std::string fragmentProgram = fragmentShaderWrite(pass);
  // A parameter used by both stages is declared by the call that comes first, here the fragment
  // one, and skipped by the other. Writing expressions marks functions but not parameters;
  // clearing the flags between these two calls would declare it twice.
  const std::string fragmentParameters = parametersWrite(pass, kFragmentStage);
  const std::string vertexParameters = parametersWrite(pass, kVertexStage);

  std::string text = "//CGFX\n";
  // The defines stand ahead of the support header so that conditionals in the support files can
  // see them.
  if (opaque) text += "#define OPAQUE 1\n";
  if (twoSided) text += "#define TWO_SIDED 1\n";
  text += support.header;
  text += "// Vertex Parameters\n//\n";
  text += vertexParameters;
  text += "\n// Fragment Parameters\n//\n";
  text += fragmentParameters;
  text += "\n// Fragment Shader\n//\n";
  text += fragmentProgram;
  text += "\n// Vertex Shader\n//\n";
  text += vertexProgram;
  text += support.footer;
  return text;
}

// An entry that already has its node ends the walk, so a shared node keeps one name. Constant node
// 7 becomes c007, uniform node 12 u012, and other frequencies use n. Three digits are a minimum:
// node 1234 is n1234.
void cCgfxGenerator::identifiersAssign(const cRefPtr<cShader>& node) {
  tShadeNodeEntry& e = entry(node.get());
  if (e.node_) return;
  e.node_ = node;
  const int f = node->frequency();
  const char letter = f == kShadeFrequencyConstant ? 'c' : f == kShadeFrequencyUniform ? 'u' : 'n';
  e.identifier_ = Util::formatString("%c%03u", letter, node->number());
  for (unsigned i = 0; i < node->childCount(); ++i)
    if (cRefPtr<cShader> child = node->child(i)) identifiersAssign(child);
}

// The mark means collected in nodesCollect, local already written in expressionWrite and already
// declared in parametersWrite. One left over from an earlier use would make the next skip nodes.
void cCgfxGenerator::flagsClear() {
  for (tShadeNodeEntry& e : entries_) e.done_ = false;
}

// The stage is the frequency at which the parent consumes the node. Constant and uniform functions
// can be computed in either program, so they hand that stage on to their children; other functions
// hand on their own frequency.
void cCgfxGenerator::nodesCollect(tShadePass& pass, const cRefPtr<cShader>& node, int stage) {
  if (!node) return;
  const int f = node->frequency();
  const bool everywhere = f == kShadeFrequencyConstant || f == kShadeFrequencyUniform;
  const int childStage = everywhere ? stage : f;
  tShadeNodeEntry& e = entry(node.get());
  if (node->isParam()) {
    if (stage == kFragmentStage) pass.fragmentParams_.push_back(&e);
    else if (stage == kVertexStage) pass.vertexParams_.push_back(&e);
  } else if (!everywhere) {
    // A vertex value consumed at a later stage has to leave the vertex program. A node with a
    // frequency between vertex and fragment would become a fragment input but no vertex output,
    // while its vertex children would become outputs but not inputs.
    if (stage > kVertexStage && f == kShadeFrequencyVertex) pass.vertexOutputs_.push_back(&e);
    if (stage == kFragmentStage && f < kShadeFrequencyFragment) pass.fragmentInputs_.push_back(&e);
  }
  if (node->isStream()) pass.streams_.push_back(&e);
  // The test stands after the lists are filled, because a shared node may be met again from
  // another stage and must be recorded for that one too. sortUnique removes the repeats this
  // leaves.
  if (e.done_) return;
  e.done_ = true;
  if (node->isFunction())
    for (unsigned i = 0; i < node->childCount(); ++i) nodesCollect(pass, node->child(i), childStage);
}

std::string cCgfxGenerator::typeName(const cShader* node) const {
  switch (node->type()) {
    case Util::kValueBool: return "bool";
    case Util::kValueFloat: return "float";
    case Util::kValueVector2f: return "float2";
    case Util::kValueVector3f: return "float3";
    case Util::kValueVector4f: return "float4";
    case Util::kValueMatrix2f: return "float2x2";
    case Util::kValueMatrix3f: return "float3x3";
    case Util::kValueMatrix4f: return "float4x4";
    case Util::kValueMatrix32f: return "float2x3";
    case Util::kValueRef:
      if (const auto* param = dynamic_cast<const cShaderParam*>(node)) return "sampler" + param->samplerType();
      return "?";
    default: return "?";
  }
}

// The number counts the inputs written so far, not the stream's own index, because textures,
// binormals and tangents share the TEXCOORD range: Texture0 followed by Tangent0 gives TEXCOORD0
// and TEXCOORD1. The caller keeps the counters across its whole list.
std::string cCgfxGenerator::semanticName(const cShader* node, int& colours, int& textures) const {
  const auto* stream = dynamic_cast<const cShaderStream*>(node);
  if (!stream) return std::string();
  switch (stream->code() & 0xff00) {
    case Renderer::kVertexPosition: return "POSITION";
    case Renderer::kVertexColour: return Util::formatString("COLOR%d", colours++);
    case Renderer::kVertexTexture:
    case Renderer::kVertexBiNormal:
    case Renderer::kVertexTangent: return Util::formatString("TEXCOORD%d", textures++);
    case Renderer::kVertexNormal: return "NORMAL";
    default: return "?";
  }
}

// The low byte of the code is the index and the next byte the kind. The result serves as both
// identifier and Bind text: texture index 3 is Texture3, normal index 0 plain Normal.
std::string cCgfxGenerator::streamName(const cShader* node) const {
  const auto* stream = dynamic_cast<const cShaderStream*>(node);
  if (!stream) return std::string();
  const int index = stream->code() & 0xff;
  // Kinds without an index in their name take one when it is not 0, so
  // that two colour streams do not share a name.
  const auto indexed = [index](const char* kind) {
    return index ? Util::formatString("%s%d", kind, index) : std::string(kind);
  };
  switch (stream->code() & 0xff00) {
    case Renderer::kVertexPosition: return indexed("Position");
    case Renderer::kVertexColour: return indexed("Colour");
    case Renderer::kVertexTexture: return Util::formatString("Texture%d", index);
    case Renderer::kVertexNormal: return indexed("Normal");
    case Renderer::kVertexBiNormal: return Util::formatString("BiNormal%d", index);
    case Renderer::kVertexTangent: return Util::formatString("Tangent%d", index);
    default: return "?";
  }
}

std::string cCgfxGenerator::vertexInputsWrite(tShadePass& pass) {
  std::vector<std::string> inputs;
  int colours = 0, textures = 0;
  for (tShadeNodeEntry* e : pass.streams_) {
    const cShader* node = e->node_.get();
    inputs.push_back("    in " + typeName(node) + " in_" + e->identifier_ + " : " +
                     semanticName(node, colours, textures) + " < string Bind = \"" + streamName(node) + "\"; >");
  }
  return joined(inputs, ",\n");
}

std::string cCgfxGenerator::vertexOutputsWrite(tShadePass& pass) {
  std::vector<std::string> outputs;
  int textures = 0;
  for (tShadeNodeEntry* e : pass.vertexOutputs_) {
    const cShader* node = e->node_.get();
    const std::string head = "    out " + typeName(node) + " out_" + e->identifier_;
    // Outputs with a semantic of their own use up no TEXCOORD: with n001 as position followed by
    // plain values n003 and n005, these two get TEXCOORD0 and TEXCOORD1.
    if (e == pass.position_) outputs.push_back(head + " : POSITION");
    else if (node->isFunction("frontColour")) outputs.push_back(head + " : COL0");
    else if (node->isFunction("backColour")) outputs.push_back(head + " : BCOL0");
    else outputs.push_back(head + Util::formatString(" : TEXCOORD%d", textures++));
  }
  return joined(outputs, ",\n");
}

std::string cCgfxGenerator::vertexShaderWrite(tShadePass& pass) {
  std::string program = "void " + pass.name_ + "_vertexShader(\n" +
                        joined({vertexInputsWrite(pass), vertexOutputsWrite(pass)}, ",\n") + ") {\n";
  flagsClear();
  for (tShadeNodeEntry* e : pass.vertexOutputs_) {
    // Writing the expression appends the locals it needs to the program, so the assignment that
    // uses them has to follow.
    const std::string value = expressionWrite(e->node_, kVertexStage, program);
    program += "    out_" + e->identifier_ + " = " + value + ";\n";
  }
  return program + "}\n";
}

// Counts TEXCOORD in the same order as vertexOutputsWrite, so a value has one number on both sides
// as long as both lists hold the same plain values. A special case added to one writer must not
// shift the numbers of the other.
std::string cCgfxGenerator::fragmentInputsWrite(tShadePass& pass) {
  std::vector<std::string> inputs;
  int textures = 0;
  for (tShadeNodeEntry* e : pass.fragmentInputs_) {
    const cShader* node = e->node_.get();
    const std::string head = "    in " + typeName(node) + " in_" + e->identifier_;
    if (e == pass.position_) inputs.push_back(head + " : POSITION");
    else if (node->isFunction("faceColour")) inputs.push_back(head + " : COLOR0");
    else inputs.push_back(head + Util::formatString(" : TEXCOORD%d", textures++));
  }
  return joined(inputs, ",\n");
}

std::string cCgfxGenerator::fragmentShaderWrite(tShadePass& pass) {
  std::string program = "void " + pass.name_ + "_fragmentShader(\n" +
                        joined({fragmentInputsWrite(pass), "    out float4 colour: COLOR"}, ",\n") + ") {\n";
  // Locals belong to one program, so marks from the vertex program must not suppress their
  // declarations here.
  flagsClear();
  const std::string value = expressionWrite(pass.colour_->node_, kFragmentStage, program);
  // A float3 result is assigned to xyz and leaves w unassigned here; it is the same test that
  // defines OPAQUE in generate.
  program += (pass.colour_->node_->type() == Util::kValueVector3f ? "    colour.xyz = " : "    colour = ") + value +
             ";\n";
  return program + "}\n";
}

// Returns the text that refers to the node. For a function computed in this program, its first use
// also appends a local: a float3 node 4 may append const float3 n004 = mul(u005, in_Normal); and
// return n004, and later uses just get n004.
std::string cCgfxGenerator::expressionWrite(const cRefPtr<cShader>& node, int stage, std::string& program) {
  if (!node) return "?";
  tShadeNodeEntry& e = entry(node.get());
  if (const auto* function = dynamic_cast<const cShaderFunction*>(node.get())) {
    const int f = function->frequency();
    // A function of another frequency is not computed in this program; its value arrives as an
    // input under the same identifier. Constant and uniform functions are computed again in
    // whichever program uses them.
    if (f != stage && f != kShadeFrequencyConstant && f != kShadeFrequencyUniform) return "in_" + e.identifier_;
    if (!e.done_) {
      // The children's locals come before this line.
      std::string value;
      if (isPick(*function)) {
        value = "(" + expressionWrite(function->child(1), stage, program) + ")." + *pickMask(*function);
      } else {
        std::vector<std::string> arguments;
        for (unsigned i = 0; i < function->childCount(); ++i)
          arguments.push_back(expressionWrite(function->child(i), stage, program));
        value = function->functionName() + "(" + joined(arguments, ", ") + ")";
      }
      program += "    const " + typeName(function) + " " + e.identifier_ + " = " + value + ";\n";
      e.done_ = true;
    }
    return e.identifier_;
  }
  if (node->isParam()) return e.identifier_;
  // In the vertex program this names the bound stream, in the fragment program the value handed on
  // by the vertex program.
  if (node->isStream()) return "in_" + e.identifier_;
  if (!node->isConstant()) return "?";
  const cShader* c = node.get();
  switch (c->type()) {
    case Util::kValueBool:
      // The type tag picks the case and the cast confirms the value class; a mismatch gives "?"
      // instead of reading the wrong class.
      if (const auto* b = dynamic_cast<const cShaderConstant<bool>*>(c)) return b->value() ? "true" : "false";
      return "?";
    case Util::kValueInt:
      if (const auto* i = dynamic_cast<const cShaderConstant<int32_t>*>(c)) return std::to_string(i->value());
      return "?";
    case Util::kValueUInt:
      if (const auto* u = dynamic_cast<const cShaderConstant<uint32_t>*>(c)) return std::to_string(u->value());
      return "?";
    case Util::kValueFloat:
      if (const auto* f = dynamic_cast<const cShaderConstant<float>*>(c)) return numberText(f->value());
      return "?";
    case Util::kValueString:
      if (const auto* s = dynamic_cast<const cShaderConstant<std::string>*>(c)) return "\"" + s->value() + "\"";
      return "?";
    case Util::kValueVector2f:
      if (const auto* v = dynamic_cast<const cShaderConstant<Base::cVector2<float>>*>(c))
        return "float2(" + numberText(v->value().x) + "," + numberText(v->value().y) + ")";
      return "?";
    case Util::kValueVector3f:
      if (const auto* v = dynamic_cast<const cShaderConstant<Base::cVector3<float>>*>(c))
        return "float3(" + numberText(v->value().x) + "," + numberText(v->value().y) + "," +
               numberText(v->value().z) + ")";
      return "?";
    case Util::kValueVector4f:
      if (const auto* v = dynamic_cast<const cShaderConstant<Base::cVector4<float>>*>(c))
        return "float4(" + numberText(v->value().x) + "," + numberText(v->value().y) + "," +
               numberText(v->value().z) + "," + numberText(v->value().w) + ")";
      return "?";
    default: return c->describe();
  }
}

std::string cCgfxGenerator::parametersWrite(tShadePass& pass, int stage) {
  std::string text;
  for (tShadeNodeEntry* e : stage == kFragmentStage ? pass.fragmentParams_ : pass.vertexParams_) {
    if (e->done_) continue;
    e->done_ = true;
    // The cast is unchecked and relies on nodesCollect putting nothing but parameters into these
    // two lists.
    const auto* param = static_cast<const cShaderParam*>(e->node_.get());
    text += typeName(param) + " " + e->identifier_ + " : " + param->paramName();
    // The sampler state goes with the file name: a parameter without a file is declared bare, as
    // in float u006 : gain; while one with a file is clamped at the edges and filtered through
    // mipmaps.
    if (!param->file().empty())
      text += " < string File = \"" + param->file() +
              "\"; >\n = sampler_state {\n    WrapS = ClampToEdge;\n    WrapT = ClampToEdge;\n"
              "    MinFilter = LinearMipMapLinear;\n    MagFilter = Linear;\n}";
    text += ";\n";
  }
  return text;
}

}  // namespace Tarnwick::Scene
