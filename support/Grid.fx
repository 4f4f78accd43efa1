//CGFX
// The endless ground grid. The grid node draws a unit quad in its ground
// plane; the effect stretches it 200000 times and draws from GridSize
// (x: line spacing in scene units, y: width in pixels of the lines through
// the origin, z: width in pixels of the other lines) light grey lines
// through the origin and darker grey grid lines, transparent in between,
// fading out with distance and blended into the fog colour while the view's
// fog is on. The widths are taken on screen, so that a line is as thin far
// off as it is near, whatever the scene's unit.

float4x4 world : World;
float4x4 worldViewProjection : WorldViewProjection;
float3 eye : EyePos;
float4 gridSize : GridSize = float4(100, 4, 2.5, 0);
bool fogEnabled : FogEnabled;
float4 fogColour : FogColour;
float fogHither : FogHither;
float fogYon : FogYon;

struct tVertex {
  float4 position : POSITION;
};

struct tFragment {
  float4 position : POSITION;
  float2 ground : TEXCOORD0;
  float3 at : TEXCOORD1;
};

tFragment gridVertex(tVertex input) {
  tFragment output;
  float4 stretched = float4(input.position.xyz * 200000, 1);
  output.position = mul(worldViewProjection, stretched);
  output.ground = stretched.xz;
  output.at = mul(world, stretched).xyz;
  return output;
}

// How much of a line `width` pixels wide, every `spacing` units, covers the
// point: 1 on the line, falling off over one pixel. Where a pixel spans a
// good part of the spacing the lines would run together and fill the
// ground, so they fade out before that.
float lineCover(float2 p, float spacing, float width) {
  float2 across = ddx(p), down = ddy(p);
  float2 pixel = max(sqrt(across * across + down * down), float2(1.0e-6, 1.0e-6));
  float2 offset = abs(p - spacing * floor(p / spacing + 0.5)) / pixel;
  float2 edge = float2(width, width) * 0.5;
  float2 cover = 1 - smoothstep(edge, edge + 1, offset);
  cover = cover * (1 - smoothstep(spacing * 0.125, spacing * 0.25, pixel * width));
  return max(cover.x, cover.y);
}

float4 gridFragment(tFragment input) : COLOR {
  float axes = lineCover(input.ground, 1.0e9, gridSize.y);
  float lines = lineCover(input.ground, gridSize.x, gridSize.z);
  float3 colour = axes > 0 ? float3(0.8, 0.8, 0.8) : float3(0.45, 0.45, 0.45);
  float alpha = max(axes, lines);
  float distance = length(input.at - eye);
  alpha = alpha * (1 - smoothstep(0, gridSize.x * 100, distance));
  if (fogEnabled) {
    float fog = saturate((distance - fogHither) / max(fogYon - fogHither, 0.001));
    colour = lerp(colour, fogColour.rgb, fog);
  }
  return float4(colour, alpha);
}

technique Grid {
  pass Grid < string Layer = "Grid"; > {
    VertexProgram = compile arbvp1 gridVertex();
    FragmentProgram = compile arbfp1 gridFragment();
    DepthTestEnable = true;
    DepthFunc = LEqual;
    DepthMask = false;
    BlendEnable = true;
    BlendFunc = int2(SrcAlpha, OneMinusSrcAlpha);
    CullFaceEnable = false;
  }
}
