//CGFX
// Front and back colours chosen per face by the rasteriser.
float4x4 WorldViewProjection : WorldViewProjection;
float4 FrontTint : FrontTint = {1, 0, 0, 1};
float4 BackTint : BackTint = {0, 0, 1, 1};

void vertexMain(in float4 position : POSITION, in float3 normal : NORMAL,
                out float4 clip : POSITION, out float4 front : COL0, out float4 back : BCOL0,
                out float3 n : TEXCOORD1) {
  clip = mul(WorldViewProjection, position);
  front = FrontTint;
  back = BackTint;
  n = normal;
}

// Only a front colour: the back takes it too.
void vertexFront(in float4 position : POSITION, out float4 clip : POSITION, out float3 colour : COLOR0) {
  clip = position;
  colour = FrontTint.rgb;
}

float4 fragmentMain(float4 colour : COLOR0, float3 n : TEXCOORD1, float face : FACE) : COLOR {
  return colour * (face > 0 ? 1 : 0.5) + float4(normalize(n) * 0, 0);
}

technique TwoSided {
  pass FrontToBack {
    VertexProgram = compile vp30 vertexMain();
    FragmentProgram = compile fp30 fragmentMain();
    VertexProgramTwoSideEnable = true;
  }
  pass Plain {
    VertexProgram = compile vp30 vertexFront();
    FragmentProgram = compile fp30 fragmentMain();
  }
}
