float4 odd < int Literal = 1; > = {0, 1, 0, 1};
sampler2D map < float File = 2; >;
float4 vertexMain(float4 position : POSITION) : POSITION { return position + odd; }
float4 mapFragment(float2 uv : TEXCOORD0) : COLOR { return tex2D(map, uv); }
technique First < int Ignore = 1; int Opaque = 0; > {
  pass P < int Layer = 3; int Parameters = 4; float Texture0 = 1; bool Ignore = false; > {
    VertexProgram = compile arbvp1 vertexMain();
    FragmentProgram = compile arbfp1 mapFragment();
  }
}
