sampler1D line;
sampler3D volume;
samplerRECT rectangle;
samplerCUBE cube < string File = "absent_map"; >;
texture plain;
sampler2D picture < string File = "picture"; > = sampler_state { MinFilter = Nearest; MagFilter = Linear; WrapS = ClampToEdge; };
float4 pictureFragment(float2 uv : TEXCOORD0) : COLOR { return tex2D(picture, uv) + texCUBE(cube, uv.xyx); }
technique Textured {
  pass FrontToBack < string Parameters = "line, volume, rectangle, cube, plain"; string Texture3 = "rectangle"; > {
    FragmentProgram = compile arbfp1 pictureFragment();
  }
}
