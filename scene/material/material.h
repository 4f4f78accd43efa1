// Materials: how a render item is drawn.
//
// A material describes its effect either by the name of a ready-made effect
// of the support archive (whose ".layers" file lists the render layers the
// material's items go to) or by a shade tree, from which CgFX effect text is
// generated. Its renderer effect is made lazily: restore asks the renderer
// for it and binds the material's parameter values to the effect's
// parameters by semantic; a parameter it has no value for takes the scene's
// default for its semantic (the material defaults' stand-in textures), so
// that nothing another material set in the shared effect shows through.
// Changing the effect, the tree or the style only invalidates the material;
// the next validate rebuilds the effect.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "scene/core/scene_component.h"
#include "scene/material/parameter_value.h"
#include "util/base/instance_id.h"
#include "util/object/enumerations.h"

namespace Tarnwick::Renderer {
class cEffect;
struct tEffectRequest;
}

namespace Tarnwick::Scene {

class cShader;

using Util::eMaterialStyle;

class cMaterial : public cSceneComponent, public Util::cInstanceId<cMaterial> {
  TW_COMPONENT(cMaterial)

 public:
  // FrontToBack and Highlight.
  static constexpr uint32_t kLayerMaskInitial = 544;

  enum : int { eAttrStyle };

  explicit cMaterial(const char* name = nullptr, const char* effectName = nullptr);
  ~cMaterial() override;

  // The scene-component part, the effect name, the defines, the parameter
  // values, the layer mask, the shade tree and two reserved words; the
  // material is invalid after a load. The style is not streamed.
  Util::cStream& serialize(Util::cStream& stream) override;

  // A ready-made effect by name, or the wire-colour shade tree for
  // "WireColour" in any case. Null does nothing.
  void effectSet(const char* effectName);
  // A shade tree, kept as given; it decides the effect while it is set.
  void shaderSet(const cRefPtr<cShader>& tree);
  // Changes invalidate the material; observers are not told.
  void styleSet(eMaterialStyle style);
  eMaterialStyle style() const { return style_; }

  // The first value whose name equals `name` in ASCII letters of any case.
  cRefPtr<cParameterValueBase> parameterFind(const char* name) const;
  const std::vector<cRefPtr<cParameterValueBase>>& parameters() const { return parameters_; }
  // Whether the value is one of this material's.
  bool parameterHeld(const cParameterValueBase* value) const;

  // What the render context reads.
  Renderer::cEffect* effect() const { return effect_.get(); }
  uint32_t layerMask() const { return layerMask_; }
  // The value bound to effect parameter `index`, or null.
  cParameterValueBase* boundParameter(int index) const {
    return index >= 0 && size_t(index) < boundParameters_.size() ? boundParameters_[size_t(index)] : nullptr;
  }

  const std::string& effectName() const { return effectName_; }
  // What restore asks the renderer for, as it would ask now: the effect
  // text of the tree as the style and the current view's features wrap it,
  // else the effect name ("Test" when there is none), with the defines.
  Renderer::tEffectRequest effectRequest();
  const cRefPtr<cShader>& shader() const { return shader_; }
  const std::set<std::string>& defines() const { return defines_; }

  // Parameter values follow the described attributes: by index after them,
  // by exact name before them.
  int attributeCount() const override;
  using cSceneComponent::attributeValue;
  cRefPtr<Util::cValue> attributeValue(const char* name, int element = 0) override;
  cRefPtr<Util::cValue> attributeValue(int number, int element = 0) override;
  using cSceneComponent::attributeElementCount;
  int attributeElementCount(const char* name) override;
  int attributeElementCount(int number) override;
  using cSceneComponent::attributeInSnapshot;
  bool attributeInSnapshot(const Util::cAttributeDescription* description) override;
  // The value of that exact name, or a new one of the type appended to the
  // parameters; null (logged) for a type no parameter value has.
  cRefPtr<Util::cValue> attributeCreate(const char* name, int typeId) override;

  void restore(Renderer::cRenderer* renderer) override;
  void invalidate(Renderer::cRenderer* renderer) override;

  // Effects compiled for a scene are charged to the open scene's ledger,
  // held to the ceiling, at what the renderer says each holds; the
  // renderer also bounds how many there are. A material that finds no
  // room draws with "Standard" and waits: it asks again after a while, or
  // at once when another material of a scene lets go of an effect nothing
  // else holds. Called before each pass is drawn: invalidates the waiting
  // materials that are to ask again, so that their nodes restore them.
  static void effectsWaitingWake(Renderer::cRenderer* renderer);
  static constexpr unsigned kEffectRetryPasses = 32;
  // Whether it waits for room for its effect.
  bool effectWaiting() const { return waiting_; }
  // Whether it asks for one of the viewer's own effects (its background,
  // grid, labels, panels, handles, sky ...: a ready-made effect of the
  // viewer's by name, with no defines), which is never refused and counts
  // for no scene.
  bool effectOwn() const;
  // For tests: the effects charged to scenes so far (each one compiled).
  static uint64_t effectsCharged();

  static Util::tAttributeTable attributeTable();

 protected:
  // Every parameter value's update.
  void updateSelf(Base::tTime previous) override;

 private:
  // Reads the layers of a ready-made effect from its ".layers" file.
  void layersRead();
  // effectRequest; the layer mask of the wrapped tree goes to
  // `treeLayerMask` where there is a tree.
  Renderer::tEffectRequest effectRequestMake(uint32_t* treeLayerMask);
  // Empties the values, first taking this material out of those it owns.
  void parametersRelease();
  // The tree with the colour replaced as the style asks; the tree itself
  // when the style changes nothing.
  cRefPtr<cShader> styleWrap(const cRefPtr<cShader>& tree);
  void unbind();
  // Lets go of the effect; a scene's material that held one nothing else
  // does tells the waiting that room may be made.
  void effectLetGo();
  // Binds the parameter values to the effect's parameters.
  void effectBind(Renderer::cRenderer* renderer);
  void waitingSet(bool waiting);
  // A value of its own that stands for the current scene's default for the
  // semantic (the material defaults), kept while the effect is bound; null
  // where the scene has none.
  cParameterValueBase* standInBind(const char* semantic, Renderer::cRenderer* renderer);

  std::string effectName_;
  std::set<std::string> defines_;
  std::vector<cRefPtr<cParameterValueBase>> parameters_;
  std::vector<cParameterValueBase*> boundParameters_;
  // The stand-ins bound for parameters the material has no value for; not
  // parameter values of the material (not streamed, not attributes).
  std::vector<cRefPtr<cParameterValueBase>> standIns_;
  uint32_t layerMask_ = kLayerMaskInitial;
  cRefPtr<Renderer::cEffect> effect_;
  cRefPtr<cShader> shader_;
  int32_t reserved_[2] = {0, 0};
  eMaterialStyle style_ = eMaterialStyle::None;
  bool waiting_ = false;
  // The pass count (effectsWaitingWake) at which a waiting material asks
  // again.
  unsigned retryAt_ = 0;
};

// The mask of a ".layers" text: the OR of the layers its identifiers and
// quoted strings name; numbers, punctuation and comments are skipped, and
// an unknown name is skipped with a warning. `name` labels the messages.
uint32_t layerMaskParse(const std::string& text, const char* name);

// The wire-colour shade tree, numbered and interned, with its parameters
// made on the owner.
cRefPtr<cShader> makeWireColour(const cRefPtr<Util::cComponent>& owner);

}  // namespace Tarnwick::Scene
