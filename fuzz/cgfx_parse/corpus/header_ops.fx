float2 mmul(float2x2 m, float2 v) { return mul(m, v); }
float3 mmul(float3x3 m, float3 v) { return mul(m, v); }
float4 mmul(float4x4 m, float4 v) { return mul(m, v); }
float4 mmul(float4x4 m, float3 v) { return mul(m, float4(v, 1)); }
float2 mmul(float2x3 m, float3 v) { return mul(m, v); }
float2 mmul(float2 v, float2x2 m) { return mul(v, m); }
float3 mmul(float3 v, float3x3 m) { return mul(v, m); }
float4 mmul(float4 v, float4x4 m) { return mul(v, m); }
float4 mmul(float3 v, float4x4 m) { return mul(float4(v, 1), m); }
float3 mmul(float2 v, float2x3 m) { return mul(v, m); }
float2x2 mmul(float2x2 a, float2x2 b) { return mul(a, b); }
float3x3 mmul(float3x3 a, float3x3 b) { return mul(a, b); }
float4x4 mmul(float4x4 a, float4x4 b) { return mul(a, b); }
float sadd(float a, float b) { return a + b; }
float ssub(float a, float b) { return a - b; }
float smul(float a, float b) { return a * b; }
float sdiv(float a, float b) { return a / b; }
float sneg(float a) { return -a; }
float3 lerpMaterial(float3 a, float3 b, float t) { return lerp(a, b, t); }
float4 lerpMaterial(float3 a, float4 b, float t) { return lerp(float4(a, 1), b, t); }
float4 lerpMaterial(float4 a, float3 b, float t) { return lerp(a, float4(b, 1), t); }
float4 lerpMaterial(float4 a, float4 b, float t) { return lerp(a, b, t); }
float luminance(float c) { return c; }
float luminance(float3 c) { return dot(c, float3(0.3, 0.59, 0.11)); }
float luminance(float4 c) { return dot(c.rgb, float3(0.3, 0.59, 0.11)); }
float3x3 matrix3(float3 a, float3 b, float3 c) { return float3x3(a, b, c); }
float3x3 matrix3(float4x4 m) { return float3x3(m[0].xyz, m[1].xyz, m[2].xyz); }
float frontColour(float c) { return c; }
float2 frontColour(float2 c) { return c; }
float3 frontColour(float3 c) { return c; }
float4 frontColour(float4 c) { return c; }
float backColour(float c) { return c; }
float2 backColour(float2 c) { return c; }
float3 backColour(float3 c) { return c; }
float4 backColour(float4 c) { return c; }
float4 comp(float4 a, float4 b) { return a * (1 - b.a) + b; }
float2 row(float2x2 m, int r) { return m[r]; }
float3 row(float3x3 m, int r) { return m[r]; }
float4 row(float4x4 m, int r) { return m[r]; }
float2 vmul(float2 a, float b) { return a * b; }
float3 vmul(float3 a, float b) { return a * b; }
float4 vmul(float4 a, float b) { return a * b; }
float2 vmul(float2 a, float2 b) { return a * b; }
float3 vmul(float3 a, float3 b) { return a * b; }
float4 vmul(float4 a, float4 b) { return a * b; }
float2 vadd(float2 a, float2 b) { return a + b; }
float3 vadd(float3 a, float3 b) { return a + b; }
float4 vadd(float4 a, float4 b) { return a + b; }
float2 vsub(float2 a, float2 b) { return a - b; }
float3 vsub(float3 a, float3 b) { return a - b; }
float4 vsub(float4 a, float4 b) { return a - b; }
float smax(float a, float b) { return max(a, b); }
float smin(float a, float b) { return min(a, b); }
float twoSided(float c) { return c; }
float2 twoSided(float2 c) { return c; }
float3 twoSided(float3 c) { return c; }
float4 twoSided(float4 c) { return c; }
float2 envExpand(float a, float2 b) { return float2(a < 0 ? b.x : 1 - b.x, b.y); }
float textureKill(float2 uv, bool uClamp, bool vClamp) {
  float2 d = abs(uv - 0.5);
  bool outside = (uClamp && d.x > 0.5) || (vClamp && d.y > 0.5);
  return outside ? 0 : 1;
}
float select(bool flag, float a, float b) { return flag ? a : b; }
float2 select(bool flag, float2 a, float2 b) { return flag ? a : b; }
float3 select(bool flag, float3 a, float3 b) { return flag ? a : b; }
float4 select(bool flag, float4 a, float4 b) { return flag ? a : b; }
float discardLE0(float a, float b) { if (b <= 0) discard; return a; }
float2 discardLE0(float2 a, float b) { if (b <= 0) discard; return a; }
float3 discardLE0(float3 a, float b) { if (b <= 0) discard; return a; }
float4 discardLE0(float4 a, float b) { if (b <= 0) discard; return a; }
float4x4 u001 : WorldViewProjection;
float2x3 u002 : Skew;
float3 u003 : Tint;
float u004 : Level;
float4 everything(float4 p, float4 c, float2 uv) {
  float2x2 m2 = float2x2(1, 2, 3, 4);
  float3x3 m3 = matrix3(p.xyz, c.xyz, float3(uv, 1));
  float4x4 m4 = mmul(u001, u001);
  float4 sum = mmul(m4, p) + mmul(u001, p.xyz) + mmul(p, m4) + mmul(p.xyz, u001);
  sum.xy += mmul(m2, uv) + mmul(uv, m2) + mmul(u002, c.xyz) + row(m2, 1);
  sum.xyz += mmul(m3, c.xyz) + mmul(c.xyz, m3) + mmul(uv, u002) + row(m3, 2);
  sum += row(m4, 3) + row(mmul(m4, m4), 0);
  float3x3 m33 = mmul(m3, m3);
  float2x2 m22 = mmul(m2, m2);
  float s = sadd(p.x, ssub(p.y, smul(p.z, sdiv(p.w, sneg(u004)))));
  s += luminance(s) + luminance(c.rgb) + luminance(c) + smax(s, 1) + smin(s, 0);
  float3 l3 = lerpMaterial(c.rgb, u003, s);
  float4 l4 = lerpMaterial(c.rgb, c, s) + lerpMaterial(c, c.rgb, s) + lerpMaterial(c, sum, s);
  float4 v = vmul(c, s) + vmul(c, c) + float4(vmul(uv, s) + vmul(uv, uv), vmul(c.xyz, s).xy);
  v.xyz += vmul(l3, l3) + vadd(l3, m33[0]) + vsub(l3, u003);
  v.xy += vadd(uv, m22[1]) + vsub(uv, uv) + envExpand(s, uv);
  v += vadd(l4, v) + vsub(l4, v) + comp(v, l4);
  v += frontColour(v) + backColour(v) + twoSided(v);
  v.xyz += frontColour(v.xyz) + backColour(v.xyz) + twoSided(v.xyz);
  v.xy += frontColour(v.xy) + backColour(v.xy) + twoSided(v.xy);
  v.x += frontColour(v.x) + backColour(v.x) + twoSided(v.x);
  v.x += textureKill(uv, true, false);
  v += select(s > 0, v, sum) + float4(select(true, v.xyz, l3), select(false, v.x, s));
  v.xy = select(s < 1, v.xy, uv);
  return v + sum;
}
void vertexMain(in float3 in_Position : POSITION < string Bind = "Position"; >,
                in float4 in_Colour : COLOR0 < string Bind = "Colour"; >,
                in float2 in_Texture0 : TEXCOORD0 < string Bind = "Texture0"; >,
                out float4 out_Position : POSITION,
                out float4 out_Value : TEXCOORD0) {
  out_Position = mmul(u001, in_Position);
  out_Value = everything(out_Position, in_Colour, in_Texture0);
}
void fragmentMain(in float4 in_Value : TEXCOORD0, out float4 colour : COLOR) {
  float4 v = everything(in_Value, in_Value.wzyx, in_Value.xy);
  v.x = discardLE0(v.x, v.w) + discardLE0(v.xy, 1).y;
  v.xyz = discardLE0(v.xyz, 1) + discardLE0(v, 1).xyz;
  colour = v;
}
technique Main {
  pass FrontToBack {
    VertexProgram = compile arbvp1 vertexMain();
    FragmentProgram = compile arbfp1 fragmentMain();
  }
}
