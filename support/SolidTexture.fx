//CGFX
// A picture over the view: one quad that already lies in device
// coordinates, showing the texture tBAS blended by its alpha over
// everything drawn before it.

sampler2D picture : tBAS;

struct tVertex {
  float4 position : POSITION;
  float2 texture0 : TEXCOORD0;
};

struct tFragment {
  float4 position : POSITION;
  float2 texture0 : TEXCOORD0;
};

tFragment solidVertex(tVertex input) {
  tFragment output;
  output.position = float4(input.position.xy, 0, 1);
  output.texture0 = input.texture0;
  return output;
}

float4 solidFragment(tFragment input) : COLOR {
  return tex2D(picture, input.texture0);
}

technique SolidTexture {
  pass Front < string Layer = "Front"; > {
    VertexProgram = compile arbvp1 solidVertex();
    FragmentProgram = compile arbfp1 solidFragment();
    DepthTestEnable = false;
    DepthMask = false;
    BlendEnable = true;
    BlendFunc = int2(SrcAlpha, OneMinusSrcAlpha);
    CullFaceEnable = false;
  }
}
