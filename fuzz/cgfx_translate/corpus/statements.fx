// Every statement and expression form the programs use.
struct VertexIn {
  float4 position : POSITION;
  float3 normal : NORMAL;
  float2 uv : TEXCOORD0;
};
struct VertexOut {
  float4 position : POSITION;
  float4 colour : COLOR0;
  float2 uv : TEXCOORD0;
};

static const float kScale = 0.5;
float4x4 WorldViewProj : WorldViewProjection;
float4 Tint = {1, 0.5, 0.25, 1};
float3 Lights[2] = {1, 0, 0, 0, 1, 0};
float Cutoff < float UIMin = 0; float UIMax = 1; > = 1e-05;
bool Enabled = true;
sampler2D Base;

float shade(float3 n, float3 l) { return saturate(dot(n, l)); }
float shade(float n) { return n * kScale; }

VertexOut vertexMain(VertexIn IN, uniform float4x4 mvp, uniform float bias) {
  VertexOut OUT;
  OUT.position = mul(mvp, IN.position);
  float light = 0;
  for (int i = 0; i < 2; ++i) {
    light += shade(IN.normal, Lights[i]);
  }
  if (light > 1) light = 1; else if (light < -0) { light = 0; }
  OUT.colour = Tint * (light + bias);
  OUT.colour.w = Enabled ? 1 : 0.5;
  OUT.uv = IN.uv.yx;
  return OUT;
}

float4 fragmentMain(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR {
  float4 texel = tex2D(Base, uv);
  if (texel.a < Cutoff) discard;
  float3 mixed = lerp(colour.rgb, texel.rgb, shade(texel.a));
  colour.xyz = (float3)mixed;
  return float4(colour.rgb, 1) * (float)1.5f;
}

technique Plain {
  pass p0 {
    VertexProgram = compile vp30 vertexMain(WorldViewProj, 0.25);
    FragmentProgram = compile fp30 fragmentMain();
    ClipPlaneEnable[3] = true;
    ColorMask = bool4(true, true, true, false);
    AlphaFunc = float2(Greater, 0.5);
    DepthTestEnable = Enabled;
  }
}
