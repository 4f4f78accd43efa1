/*
 * Gives the parameter and vertex stream leaves of a shade tree their storage, identity and type.
 * Interning needs equality here to agree with the hash: a parameter counts by its name alone, a
 * stream by its whole code. A parameter's type follows whatever value is bound when asked, a
 * stream's only its code.
 */
#include "scene/shader/shader_leaves.h"

#include "util/renderer/renderer.h"
#include "util/stream/stream.h"

namespace Tarnwick::Scene {

using Util::cStream;

// ---- cShaderParam ----

cShaderParam::cShaderParam(const std::string& name) : cShader(name.c_str()), name_(name) {}

cShaderParam::cShaderParam(const std::string& name, const cRefPtr<Util::cValue>& value)
    : cShader(name.c_str()), name_(name), value_(value) {}

cStream& cShaderParam::serialize(cStream& stream) {
  cShader::serialize(stream);
  // Stored data depends on this field order, after the base part.
  stream.serialize(name_);
  Util::serializeRef(stream, value_);
  return stream.serialize(file_).serialize(samplerType_);
}

cRefPtr<cShader> cShaderParam::clone() const {
  auto* fresh = new cShaderParam(name_, value_);
  // The constructor sets only name and value, so a clone would lose these two.
  fresh->file_ = file_;
  fresh->samplerType_ = samplerType_;
  return cRefPtr<cShader>(fresh);
}

bool cShaderParam::isEqual(const cRefPtr<cShader>& other) const {
  const auto* param = other.dynamicCast<const cShaderParam>();
  // Values are ignored: interning two parameters of one name keeps the pooled one and its binding.
  return param && param->name_ == name_;
}

std::string cShaderParam::describe() const {
  return describePrefix("Param") + "(\"" + name_ + "\", " + (value_ ? value_->describe() : "null") + ")";
}

int cShaderParam::type() const { return value_ ? value_->typeId() : Util::kValueVoid; }

// ---- cShaderStream ----

cStream& cShaderStream::serialize(cStream& stream) {
  cShader::serialize(stream);
  return stream.serialize(code_);
}

bool cShaderStream::isEqual(const cRefPtr<cShader>& other) const {
  const auto* s = other.dynamicCast<const cShaderStream>();
  return s && s->code_ == code_;
}

std::string cShaderStream::describe() const {
  return describePrefix("Stream") + "(" + Renderer::vertexComponentName(code_) + ") : " + shadeTypeName(type());
}

int cShaderStream::type() const {
  // The mask drops the index: 769 gives 768, so further texture coordinates are Vector2f too.
  switch (code_ & 0xff00) {
    case Renderer::kVertexPosition:
    case Renderer::kVertexColour: return Util::kValueVector4f;
    case Renderer::kVertexTexture: return Util::kValueVector2f;
    case Renderer::kVertexNormal:
    case Renderer::kVertexBiNormal:
    case Renderer::kVertexTangent: return Util::kValueVector3f;
    default: return Util::kValueVoid;
  }
}

}  // namespace Tarnwick::Scene
