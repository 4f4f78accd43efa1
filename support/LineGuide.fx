//CGFX
// Measuring tapes: lines in the one flat colour their guide sets, over the
// scene.

float4x4 worldViewProjection : WorldViewProjection;
float4 clipColour = float4(0.5, 0, 0, 1);

struct tVertex {
  float4 position : POSITION;
};

struct tFragment {
  float4 position : POSITION;
};

tFragment lineVertex(tVertex input) {
  tFragment output;
  output.position = mul(worldViewProjection, float4(input.position.xyz, 1));
  return output;
}

float4 lineFragment(tFragment input) : COLOR {
  return clipColour;
}

technique LineGuide {
  pass Front < string Layer = "Front"; > {
    VertexProgram = compile arbvp1 lineVertex();
    FragmentProgram = compile arbfp1 lineFragment();
    DepthTestEnable = false;
    DepthMask = false;
    CullFaceEnable = false;
  }
}
