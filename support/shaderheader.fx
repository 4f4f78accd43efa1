// Functions that generated shade-tree effects call by op name, one for each
// argument list an op accepts. Ops that Cg itself provides (lerp, dot,
// normalize, tex2D, ...) are not repeated here; swizzles, the shade root
// and the face colour are written by the generator in forms of their own.
// OPAQUE and TWO_SIDED are defined, when they apply, before this text.

// Matrix by column vector, row vector by matrix, matrix by matrix. A three
// component vector meets a 4x4 matrix as a point (w = 1).
float2 mmul(float2x2 m, float2 v) { return mul(m, v); }
float3 mmul(float3x3 m, float3 v) { return mul(m, v); }
float4 mmul(float4x4 m, float4 v) { return mul(m, v); }
float4 mmul(float4x4 m, float3 v) { return mul(m, float4(v, 1.0)); }
float2 mmul(float2x3 m, float3 v) { return mul(m, v); }
float2 mmul(float2 v, float2x2 m) { return mul(v, m); }
float3 mmul(float3 v, float3x3 m) { return mul(v, m); }
float4 mmul(float4 v, float4x4 m) { return mul(v, m); }
float4 mmul(float3 v, float4x4 m) { return mul(float4(v, 1.0), m); }
float3 mmul(float2 v, float2x3 m) { return mul(v, m); }
float2x2 mmul(float2x2 a, float2x2 b) { return mul(a, b); }
float3x3 mmul(float3x3 a, float3x3 b) { return mul(a, b); }
float4x4 mmul(float4x4 a, float4x4 b) { return mul(a, b); }

// Scalar arithmetic.
float sadd(float a, float b) { return a + b; }
float ssub(float a, float b) { return a - b; }
float smul(float a, float b) { return a * b; }
float sdiv(float a, float b) { return a / b; }
float sneg(float a) { return -a; }
float smax(float a, float b) { return max(a, b); }
float smin(float a, float b) { return min(a, b); }

// A blend of two colours; a colour without alpha counts as alpha 1.
float3 lerpMaterial(float3 a, float3 b, float t) { return lerp(a, b, t); }
float4 lerpMaterial(float3 a, float4 b, float t) { return lerp(float4(a, 1.0), b, t); }
float4 lerpMaterial(float4 a, float3 b, float t) { return lerp(a, float4(b, 1.0), t); }
float4 lerpMaterial(float4 a, float4 b, float t) { return lerp(a, b, t); }

// Brightness of a colour; alpha plays no part.
float luminance(float a) { return a; }
float luminance(float3 c) { return dot(c, float3(0.3, 0.59, 0.11)); }
float luminance(float4 c) { return dot(c.rgb, float3(0.3, 0.59, 0.11)); }

// The 3x3 matrix of three rows, or the upper left of a 4x4 one.
float3x3 matrix3(float3 a, float3 b, float3 c) { return float3x3(a, b, c); }
float3x3 matrix3(float4x4 m) { return float3x3(m[0].xyz, m[1].xyz, m[2].xyz); }

// The colours the vertex program hands to the rasteriser for front and back
// faces; their values pass unchanged.
float frontColour(float a) { return a; }
float2 frontColour(float2 a) { return a; }
float3 frontColour(float3 a) { return a; }
float4 frontColour(float4 a) { return a; }
float backColour(float a) { return a; }
float2 backColour(float2 a) { return a; }
float3 backColour(float3 a) { return a; }
float4 backColour(float4 a) { return a; }

// b laid over a.
float4 comp(float4 a, float4 b) { return a * (1.0 - b.a) + b; }

// Row r of a matrix.
float2 row(float2x2 m, int r) { return m[r]; }
float3 row(float3x3 m, int r) { return m[r]; }
float4 row(float4x4 m, int r) { return m[r]; }

// Vector by scalar, and component by component.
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

// Marks a colour as drawn on both faces (the generator defines TWO_SIDED);
// the value passes unchanged.
float twoSided(float a) { return a; }
float2 twoSided(float2 a) { return a; }
float3 twoSided(float3 a) { return a; }
float4 twoSided(float4 a) { return a; }

// An environment coordinate mirrored in u when a is not negative.
float2 envExpand(float a, float2 b) { return float2(a < 0.0 ? b.x : 1.0 - b.x, b.y); }

// 0 where a clamped axis of uv leaves the range 0 to 1, else 1.
float textureKill(float2 uv, bool uClamp, bool vClamp) {
  float2 d = abs(uv - float2(0.5, 0.5));
  if (uClamp && d.x > 0.5) return 0.0;
  if (vClamp && d.y > 0.5) return 0.0;
  return 1.0;
}

float select(bool c, float a, float b) { return c ? a : b; }
float2 select(bool c, float2 a, float2 b) { return c ? a : b; }
float3 select(bool c, float3 a, float3 b) { return c ? a : b; }
float4 select(bool c, float4 a, float4 b) { return c ? a : b; }

// The value, unless the test is 0 or less: then the fragment is dropped.
float discardLE0(float v, float t) {
  if (t <= 0.0) discard;
  return v;
}
float2 discardLE0(float2 v, float t) {
  if (t <= 0.0) discard;
  return v;
}
float3 discardLE0(float3 v, float t) {
  if (t <= 0.0) discard;
  return v;
}
float4 discardLE0(float4 v, float t) {
  if (t <= 0.0) discard;
  return v;
}

