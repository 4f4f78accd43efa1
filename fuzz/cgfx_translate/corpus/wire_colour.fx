float4 mmul(float4x4 m, float4 v) { return mul(m, v); }
float3 vmul(float3 a, float3 b) { return a * b; }
float4 comp(float4 a, float4 b) { return a * (1 - b.a) + b; }
float4x4 u002 : WorldViewProjection;
samplerCUBE u009 : EnvironmentMap < string File = "building_env"; >
 = sampler_state {
    WrapS = ClampToEdge;
    WrapT = ClampToEdge;
    MinFilter = LinearMipMapLinear;
    MagFilter = Linear;
};
float3 u006 : DiffuseColour;
void pass1_fragmentShader(
    in float3 in_n010 : TEXCOORD0,
    out float4 colour: COLOR) {
    const float4 n008 = texCUBE(u009, in_n010);
    const float3 n007 = vmul(u006, (n008).xyz);
    colour.xyz = n007;
}
void pass1_vertexShader(
    in float3 in_Position : POSITION < string Bind = "Position"; >,
    in float3 in_Normal : NORMAL < string Bind = "Normal"; >,
    out float4 out_n001 : POSITION,
    out float3 out_n010 : TEXCOORD0) {
    const float4 n003 = float4(in_Position, 1);
    const float4 n001 = mmul(u002, n003);
    out_n001 = n001;
    out_n010 = in_Normal;
}
technique Main < bool Opaque = 1; > {
  pass FrontToBack < string Layer = "FrontToBack"; > {
    VertexProgram = compile arbvp1 pass1_vertexShader();
    FragmentProgram = compile arbfp1 pass1_fragmentShader();
    DepthTestEnable = true;
    DepthFunc = LEqual;
    CullFaceEnable = true;
  }
  pass Highlight < string Parameters = "u006"; bool Ignore = false; > {
    VertexProgram = compile arbvp1 pass1_vertexShader();
    FragmentProgram = compile arbfp1 pass1_fragmentShader();
    BlendEnable = true;
    BlendFunc = {SrcAlpha, OneMinusSrcAlpha};
  }
}
