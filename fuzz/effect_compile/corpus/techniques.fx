float4 vertexMain(float4 position : POSITION) : POSITION { return position; }
float4 flatFragment() : COLOR { return float4(1, 1, 1, 1); }
technique Skipped < bool Ignore = true; > {
  pass P { VertexProgram = compile arbvp1 vertexMain(); FragmentProgram = compile arbfp1 flatFragment(); }
}
technique Nvidia { pass P { FragmentProgram = compile fp30 flatFragment(); } }
technique Arb < bool Opaque = false; string Description = "arb"; > {
  pass FrontToBack { VertexProgram = compile arbvp1 vertexMain(); FragmentProgram = compile arbfp1 flatFragment(); }
}
