//CGFX
// The user-interface skin: one quad that already lies in clip space,
// showing the composed picture over everything drawn before it, as far as
// each texel's alpha says (a skin's black is see-through). The picture is
// a rectangle texture, addressed in texels, that fills the lower left
// part of the texture from its first row; pictureSize.xy is its size. The
// samples keep half a texel inside the picture, so that the filter never
// reaches the texels beyond it, which hold nothing.

samplerRECT diffuseMap : DiffuseMap;
float4 pictureSize : PictureSize = float4(1, 1, 0, 0);

struct tVertex {
  float4 position : POSITION;
  float2 texture0 : TEXCOORD0;
};

struct tFragment {
  float4 position : POSITION;
  float2 texture0 : TEXCOORD0;
};

tFragment skinVertex(tVertex input) {
  tFragment output;
  output.position = float4(input.position.xy, 0, 1);
  output.texture0 = input.texture0 * pictureSize.xy;
  return output;
}

float4 skinFragment(tFragment input) : COLOR {
  float2 texel = clamp(input.texture0, float2(0.5, 0.5), pictureSize.xy - float2(0.5, 0.5));
  return texRECT(diffuseMap, texel);
}

technique UserInterface {
  pass Front < string Layer = "Front"; > {
    VertexProgram = compile arbvp1 skinVertex();
    FragmentProgram = compile arbfp1 skinFragment();
    DepthTestEnable = false;
    DepthMask = false;
    BlendEnable = true;
    BlendFunc = int2(SrcAlpha, OneMinusSrcAlpha);
    CullFaceEnable = false;
  }
}
