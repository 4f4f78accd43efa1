//CGFX
// The default material's effect: the diffuse map modulated by the vertex
// colour, drawn with the solid surfaces, nearest first.

float4x4 worldViewProjection : WorldViewProjection;
sampler2D diffuseMap : DiffuseMap;

struct tVertex {
  float4 position : POSITION;
  float4 colour : COLOR0;
  float2 texture0 : TEXCOORD0;
};

struct tFragment {
  float4 position : POSITION;
  float4 colour : COLOR0;
  float2 texture0 : TEXCOORD0;
};

tFragment standardVertex(tVertex input) {
  tFragment output;
  output.position = mul(worldViewProjection, input.position);
  output.colour = input.colour;
  output.texture0 = input.texture0;
  return output;
}

float4 standardFragment(tFragment input) : COLOR {
  return tex2D(diffuseMap, input.texture0) * input.colour;
}

technique Standard {
  pass FrontToBack < string Layer = "FrontToBack"; > {
    VertexProgram = compile arbvp1 standardVertex();
    FragmentProgram = compile arbfp1 standardFragment();
    DepthTestEnable = true;
    DepthFunc = LEqual;
    DepthMask = true;
    BlendEnable = false;
    CullFaceEnable = true;
    CullFace = Back;
  }
}
