//CGFX
// The face handles of a clip box: one flat colour, half transparent,
// over the scene without depth testing, so that a handle inside a model can
// still be seen and grabbed.

float4x4 worldViewProjection : WorldViewProjection;
float4 handleColour = float4(0.2, 0.6, 1, 0.6);

struct tVertex {
  float4 position : POSITION;
};

struct tFragment {
  float4 position : POSITION;
};

tFragment handleVertex(tVertex input) {
  tFragment output;
  output.position = mul(worldViewProjection, float4(input.position.xyz, 1));
  return output;
}

float4 handleFragment(tFragment input) : COLOR {
  return handleColour;
}

technique ClipHandle {
  pass BackToFront < string Layer = "BackToFront"; > {
    VertexProgram = compile arbvp1 handleVertex();
    FragmentProgram = compile arbfp1 handleFragment();
    DepthTestEnable = false;
    DepthMask = false;
    BlendEnable = true;
    BlendFunc = int2(SrcAlpha, OneMinusSrcAlpha);
    CullFaceEnable = false;
  }
}
