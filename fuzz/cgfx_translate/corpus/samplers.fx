//CGFX
// One sampler of each kind, read with plain and projective lookups.
sampler1D Ramp;
sampler2D Base = sampler_state { WrapS = Repeat; WrapT = Repeat; MinFilter = Linear; MagFilter = Linear; };
sampler3D Volume;
samplerCUBE Environment;
samplerRECT Screen;

float4 fragmentMain(float4 uv : TEXCOORD0, float3 direction : TEXCOORD1, float4 position : WPOS) : COLOR {
  float4 c = tex1D(Ramp, uv.x) + tex1Dproj(Ramp, uv.xw);
  c += tex2D(Base, uv.xy) + tex2Dproj(Base, uv.xyw) + tex2Dproj(Base, uv);
  c += tex3D(Volume, uv.xyz) + tex3Dproj(Volume, uv);
  c += texCUBE(Environment, direction) + texCUBEproj(Environment, float4(direction, 2));
  c += texRECT(Screen, position.xy) + texRECTproj(Screen, uv.xyw);
  return c / 12;
}

void vertexMain(float4 position : POSITION, float4 uv : TEXCOORD0, float3 normal : NORMAL,
                out float4 clip : POSITION, out float4 uvOut : TEXCOORD0, out float3 direction : TEXCOORD1) {
  clip = position;
  uvOut = uv;
  direction = normal;
}

technique Samplers {
  pass FrontToBack {
    VertexProgram = compile arbvp1 vertexMain();
    FragmentProgram = compile arbfp1 fragmentMain();
  }
}
