// The registered types of shade-tree nodes, defined in one place so that
// they register in this order: Shader, Stream, Param, Function, Unknown, the
// ops in catalogue order, the constants, ConstantRef.
#include "scene/shader/shader.h"
#include "scene/shader/shader_leaves.h"

namespace Tarnwick::Scene {

using Util::cComponentDescription;
using Util::createInstance;

cComponentDescription cShader::description_("Shader", &cSceneComponent::description_, nullptr);
cComponentDescription cShaderStream::description_("Stream", &cShader::description_, &createInstance<cShaderStream>);
cComponentDescription cShaderParam::description_("Param", &cShader::description_, &createInstance<cShaderParam>);
cComponentDescription cShaderFunction::description_("Function", &cShader::description_, nullptr);
cComponentDescription cShaderFunctionUnknown::description_("Unknown", &cShaderFunction::description_,
                                                           &createInstance<cShaderFunctionUnknown>);

#define TW_SHADER_OP_DEFINE(op, ...)                                                                          \
  template <>                                                                                                 \
  cComponentDescription cShaderFunctionOp<eShaderOp::op>::description_(#op, &cShaderFunction::description_, \
                                                                         &createInstance<cShaderFunction_##op>); \
  template class cShaderFunctionOp<eShaderOp::op>;
TW_SHADER_OPS(TW_SHADER_OP_DEFINE)
#undef TW_SHADER_OP_DEFINE

// In the order of the value type list.
#define TW_SHADER_CONSTANT_DEFINE(id, name, T, ...)                                                      \
  template <>                                                                                            \
  cComponentDescription cShaderConstant<T>::description_("Constant" #name, &cShader::description_,       \
                                                         &createInstance<cShaderConstant<T>>);           \
  template class cShaderConstant<T>;
TW_SHADER_CONSTANTS(TW_SHADER_CONSTANT_DEFINE)
#undef TW_SHADER_CONSTANT_DEFINE

// Named in files by no saved object (nothing of the type exists): reading
// one gives null.
cComponentDescription constantRefDescription("ConstantRef", &cShader::description_, nullptr);

int linkShaderConstants() {
  int count = 0;
#define TW_SHADER_CONSTANT_COUNT(id, typeName, T, ...) count += cShaderConstant<T>::description_.name() != nullptr;
  TW_SHADER_CONSTANTS(TW_SHADER_CONSTANT_COUNT)
#undef TW_SHADER_CONSTANT_COUNT
  return count + (constantRefDescription.name() != nullptr);
}

}  // namespace Tarnwick::Scene
