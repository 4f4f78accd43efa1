// Generation of CgFX effect text from a shade tree.
//
// The root is a "shade" node: child 0 the position the vertex program
// outputs, child 1 the colour the fragment program outputs. The text holds
// the tag line, the OPAQUE and TWO_SIDED defines, the support header, the
// parameter declarations of both programs, the fragment and the vertex
// program, and the support footer, which brings the technique and passes.
// It depends only on the tree and the two support files, so equal trees
// give byte-identical text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/shader/shader.h"

namespace Tarnwick::Scene {

// Numbers every distinct node of the tree from 0 in pre-order (a node shared
// by several parents keeps the number of its first visit; null children are
// skipped) and answers how many there are.
uint32_t numberShadeTree(const cRefPtr<cShader>& root);

// The render layers the effect of this tree draws in: Highlight and Debug,
// FrontToBack (and BackToFront unless the colour is a Vector3f), ClipFill
// unless the colour is two-sided. 0 for a tree the generator refuses.
int shadeTreeLayerMask(const cRefPtr<cShader>& root);

// One per node number.
struct tShadeNodeEntry {
  // Visited by the collecting walk; written as a local of the program being
  // written; declared (parameters).
  bool done_ = false;
  // The node's name in the text ("c005", "u002", "n014"; a stream's bind
  // name).
  std::string identifier_;
  cRefPtr<cShader> node_;
};

// What one generation gathers; the lists point into the generator's table
// and are kept in node-number order without repeats.
struct tShadePass {
  std::string name_ = "pass1";
  std::vector<tShadeNodeEntry*> streams_;
  std::vector<tShadeNodeEntry*> vertexParams_;
  std::vector<tShadeNodeEntry*> fragmentParams_;
  tShadeNodeEntry* position_ = nullptr;
  tShadeNodeEntry* colour_ = nullptr;
  // Vertex values that the fragment stage consumes.
  std::vector<tShadeNodeEntry*> vertexOutputs_;
  // Values of frequency 3 or 4 that the fragment program receives.
  std::vector<tShadeNodeEntry*> fragmentInputs_;
};

// Serves one generation.
class cCgfxGenerator {
 public:
  // The effect text, or the empty text (logged) when the root is not a
  // "shade" node with a position and a colour, or the tree cannot be
  // written safely.
  std::string generate(const cRefPtr<cShader>& root);

  // Forgets the support files read, so that the next generation reads them
  // again. For tests only: the engine reads them once per process.
  static void supportFilesReset();

 private:
  tShadeNodeEntry& entry(const cShader* node) { return entries_[node->number()]; }

  void identifiersAssign(const cRefPtr<cShader>& node);
  void flagsClear();
  void nodesCollect(tShadePass& pass, const cRefPtr<cShader>& node, int stage);
  // The Cg type of a node's result; "?" when it has none.
  std::string typeName(const cShader* node) const;
  // The vertex-input semantic of a stream; the counters rise with use.
  std::string semanticName(const cShader* node, int& colours, int& textures) const;
  // A stream's bind name, which is also its identifier.
  std::string streamName(const cShader* node) const;
  std::string vertexShaderWrite(tShadePass& pass);
  std::string vertexInputsWrite(tShadePass& pass);
  std::string vertexOutputsWrite(tShadePass& pass);
  std::string fragmentShaderWrite(tShadePass& pass);
  std::string fragmentInputsWrite(tShadePass& pass);
  // The node's expression in the program of `stage`; its locals go to
  // `program` first.
  std::string expressionWrite(const cRefPtr<cShader>& node, int stage, std::string& program);
  std::string parametersWrite(tShadePass& pass, int stage);

  std::vector<tShadeNodeEntry> entries_;
};

}  // namespace Tarnwick::Scene
