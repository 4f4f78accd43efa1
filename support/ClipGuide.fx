//CGFX
// The outline of a clip box or clip plane: its faces in translucent green,
// blended over the scene without writing depth, seen from both sides.

float4x4 worldViewProjection : WorldViewProjection;
float4 clipColour = float4(0, 1, 0, 0.25);

struct tVertex {
  float4 position : POSITION;
};

struct tFragment {
  float4 position : POSITION;
};

tFragment guideVertex(tVertex input) {
  tFragment output;
  output.position = mul(worldViewProjection, float4(input.position.xyz, 1));
  return output;
}

float4 guideFragment(tFragment input) : COLOR {
  return clipColour;
}

technique ClipGuide {
  pass Front < string Layer = "Front"; > {
    VertexProgram = compile arbvp1 guideVertex();
    FragmentProgram = compile arbfp1 guideFragment();
    DepthMask = false;
    BlendEnable = true;
    BlendFunc = int2(SrcAlpha, OneMinusSrcAlpha);
    CullFaceEnable = false;
  }
}
