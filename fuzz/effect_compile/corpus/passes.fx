float4x4 World : World;
float4x4 WorldViewProjection : WorldViewProjection;
float4 tint : Tint < string UIName = "Tint colour"; >;
float4 folded < bool Literal = true; > = {1, 0, 0, 1};
sampler2D detail;
float4 vertexMain(float4 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0 < string Bind = "Texture1"; >) : POSITION {
  return mul(position, WorldViewProjection) + float4(normal, uv.x);
}
float4 tintFragment() : COLOR { return tint + folded; }
float4 detailFragment(float2 uv : TEXCOORD0) : COLOR { return tex2D(detail, uv); }
technique Main {
  pass Skipped < bool Ignore = true; > { FragmentProgram = compile arbfp1 tintFragment(); }
  pass HighlightGlow < string Parameters = "World, , Unknown"; > {
    VertexProgram = compile arbvp1 vertexMain();
    FragmentProgram = compile arbfp1 tintFragment();
    DepthTestEnable = true;
    BlendFunc = int2(SrcAlpha, OneMinusSrcAlpha);
  }
  pass Main < string Texture1 = "detail"; > { FragmentProgram = compile arbfp1 detailFragment(); }
}
