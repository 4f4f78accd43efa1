// A subtree of nodes written out as text, attribute by attribute, so that a
// tree built through the API and the same tree read back from a file can be
// compared field by field. Every value attribute is printed by its value's
// own text form; an object it refers to is printed by where it stands: a
// node by its path from the subtree's root, anything else by its type and
// name. Event attributes print their listeners, actions with their
// arguments. Attributes that a load sets anew (the update flags, the
// renderer's validity, the world bounds a loaded node computes again from
// its bounds and world transform) are left out.
#pragma once

#include <set>
#include <string>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "util/event/action.h"
#include "util/event/event.h"
#include "util/value/value.h"

namespace Tarnwick::Test {

class cSceneText {
 public:
  explicit cSceneText(const Scene::cNode* root) : root_(root) {}

  std::string operator()() {
    out_.clear();
    node(root_, 0);
    return out_;
  }

  // One component's attributes, one a line, nodes named by where they
  // stand in the subtree.
  std::string attributes(Util::cComponent* component, int depth = 0) {
    std::string saved = std::move(out_);
    out_.clear();
    attributesWrite(component, std::string(size_t(depth) * 2, ' '));
    std::swap(saved, out_);
    return saved;
  }

  // Where a node stands: its names from the root down, "/" between them;
  // "(outside) name" for a node out of the subtree.
  std::string where(const Scene::cNode* node) const {
    if (!node) return "null";
    std::string path;
    for (const Scene::cNode* at = node; at; at = at->parentPointer()) {
      path = std::string(at->name()) + (path.empty() ? "" : "/") + path;
      if (at == root_) return path;
    }
    return "(outside) " + std::string(node->name());
  }

 private:
  static std::string typeOf(const Util::cSerializable* object) {
    return Scene::stripSceneComponentPrefix(object->serializableDescription()->fullName());
  }

  std::string objectText(Util::cRefCount* object, int depth) {
    if (!object) return "null";
    if (auto* node = dynamic_cast<Scene::cNode*>(object)) return "node " + where(node);
    if (auto* value = dynamic_cast<Util::cValue*>(object)) return "value " + valueText(value, depth + 1);
    if (auto* action = dynamic_cast<Util::cAction*>(object)) return actionText(action, depth + 1);
    if (auto* component = dynamic_cast<Util::cComponent*>(object))
      return typeOf(component) + " '" + component->name() + "'";
    if (auto* serializable = dynamic_cast<Util::cSerializable*>(object)) return typeOf(serializable);
    return "object";
  }

  std::string valueText(Util::cValue* value, int depth) {
    if (!value || depth > 8) return "...";
    if (value->typeId() != Util::kValueRef) return value->toString();
    Util::cRefPtr<Util::cRefCount> object;
    if (!value->get(object)) return "(unreadable)";
    return objectText(object.get(), depth);
  }

  std::string actionText(Util::cAction* action, int depth) {
    if (!action || depth > 8) return "...";
    std::string text = typeOf(action);
    if (auto* with = dynamic_cast<Util::cActionWithArguments*>(action)) {
      text += "(" + actionText(with->action().get(), depth + 1);
      for (const Util::cRefPtr<Util::cValue>& argument : with->arguments())
        text += ", " + valueText(argument.get(), depth + 1);
      text += ")";
    } else if (auto* print = dynamic_cast<Util::cActionPrint*>(action)) {
      text += "(\"" + print->text() + "\")";
    }
    return text;
  }

  void attributesWrite(Util::cComponent* component, const std::string& indent) {
    static const std::set<std::string> left = {"flags", "valid", "worldBounds"};
    for (int i = 0; i < component->attributeCount(); ++i) {
      const Util::cAttributeDescription* d = component->attributeDescriptionAt(i);
      if (!d || left.count(d->name())) continue;
      if (const Util::cRefPtr<Util::cValue> value = component->attributeValue(i)) {
        out_ += indent + "  " + d->name() + " = " + valueText(value.get(), 0) + "\n";
        continue;
      }
      Util::cEvent* event = component->attributeEvent(i);
      if (!event || event->listenerCount() == 0) continue;
      out_ += indent + "  " + d->name() + " ->";
      for (unsigned l = 0; l < event->listenerCount(); ++l) {
        const Util::cRefPtr<Util::cAction> action = event->listenerAction(l);
        out_ += " " + (action && action->stored() ? actionText(action.get(), 0) : std::string("(not stored)"));
      }
      out_ += "\n";
    }
  }

  void node(const Scene::cNode* constNode, int depth) {
    auto* node = const_cast<Scene::cNode*>(constNode);
    const std::string indent(size_t(depth) * 2, ' ');
    out_ += indent + typeOf(node) + " '" + node->name() + "'\n";
    attributesWrite(node, indent);
    for (const Util::cRefPtr<Scene::cNode>& child : node->children()) this->node(child.get(), depth + 1);
  }

  const Scene::cNode* root_;
  std::string out_;
};

}  // namespace Tarnwick::Test
