//CGFX
// The user-interface skin: one quad that already lies in clip space,
// showing the composed picture over everything drawn before it. The picture
// fills the lower left part of a power-of-two texture; textureScale is the
// part it fills (width / texture width, height / texture height).

sampler2D diffuseMap : DiffuseMap;
float4 textureScale : TextureScale = float4(1, 1, 0, 0);

struct tVertex {
  float4 position : POSITION;
  float2 texture0 : TEXCOORD0;
};

struct tFragment {
  float4 position : POSITION;
  float2 texture0 : TEXCOORD0;
};

tFragment skinVertex(tVertex input) {
  tFragment output;
  output.position = float4(input.position.xy, 0, 1);
  output.texture0 = input.texture0 * textureScale.xy;
  return output;
}

float4 skinFragment(tFragment input) : COLOR {
  return tex2D(diffuseMap, input.texture0);
}

technique UserInterface {
  pass Front < string Layer = "Front"; > {
    VertexProgram = compile arbvp1 skinVertex();
    FragmentProgram = compile arbfp1 skinFragment();
    DepthTestEnable = false;
    DepthMask = false;
    BlendEnable = true;
    BlendFunc = int2(SrcAlpha, OneMinusSrcAlpha);
    CullFaceEnable = false;
  }
}
