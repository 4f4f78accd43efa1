//CGFX
// Lays down depth only: occluders drawn before the colour passes.

float4x4 worldViewProjection : WorldViewProjection;

float4 depthVertex(float4 position : POSITION) : POSITION {
  return mul(worldViewProjection, position);
}

float4 depthFragment() : COLOR {
  return float4(0, 0, 0, 1);
}

technique DepthOnly {
  pass DepthOnly < string Layer = "DepthOnly"; > {
    VertexProgram = compile arbvp1 depthVertex();
    FragmentProgram = compile arbfp1 depthFragment();
    DepthTestEnable = true;
    DepthFunc = LEqual;
    DepthMask = true;
    ColorMask = bool4(false, false, false, false);
    CullFaceEnable = true;
    CullFace = Back;
  }
}
