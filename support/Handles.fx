//CGFX
// The editing handles: their parts in one flat colour, half transparent,
// over the scene without depth testing, so that a handle inside a model can
// still be seen and grabbed.

float4x4 worldViewProjection : WorldViewProjection;
float4 handleColour : HandleColour = float4(1, 0.8, 0, 0.6);

struct tVertex {
  float4 position : POSITION;
};

struct tFragment {
  float4 position : POSITION;
};

tFragment handlesVertex(tVertex input) {
  tFragment output;
  output.position = mul(worldViewProjection, float4(input.position.xyz, 1));
  return output;
}

float4 handlesFragment(tFragment input) : COLOR {
  return handleColour;
}

technique Handles {
  pass BackToFront < string Layer = "BackToFront"; > {
    VertexProgram = compile arbvp1 handlesVertex();
    FragmentProgram = compile arbfp1 handlesFragment();
    DepthTestEnable = false;
    DepthMask = false;
    BlendEnable = true;
    BlendFunc = int2(SrcAlpha, OneMinusSrcAlpha);
    CullFaceEnable = false;
  }
}
