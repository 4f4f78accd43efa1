//CGFX
// The environment map: the box around the environment node shows the cube
// texture that the node captured from its centre. Each vertex of the box is
// a direction from the node; the pixel takes the texel of the cube in that
// direction. Drawn without writing depth, behind what follows it.

float4x4 worldViewProjection : WorldViewProjection;
samplerCUBE colourMap : ColourMap;

struct tVertex {
  float4 position : POSITION;
};

struct tFragment {
  float4 position : POSITION;
  float3 direction : TEXCOORD0;
};

tFragment environmentVertex(tVertex input) {
  tFragment output;
  output.position = mul(worldViewProjection, float4(input.position.xyz, 1));
  output.direction = input.position.xyz;
  return output;
}

float4 environmentFragment(tFragment input) : COLOR {
  return float4(texCUBE(colourMap, input.direction).rgb, 1);
}

technique EnvironmentMap {
  pass Environment < string Layer = "Environment"; > {
    VertexProgram = compile arbvp1 environmentVertex();
    FragmentProgram = compile arbfp1 environmentFragment();
    DepthTestEnable = true;
    DepthFunc = LEqual;
    DepthMask = false;
    BlendEnable = false;
    CullFaceEnable = false;
  }
}
