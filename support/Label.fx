//CGFX
// Labels that keep their size on screen: the origin of the world matrix
// (the label's anchor) is projected, and each corner of the label's
// rectangle is moved from it in clip space by its x and y times w, so the
// rectangle covers the same part of the screen at any distance. It shows
// the ColourMap texel over everything drawn before it, as far as the
// texel's alpha says: a label's picture is opaque in its box and clear
// around it.

float4x4 worldViewProjection : WorldViewProjection;
sampler2D colourMap : ColourMap;
float xScale = 1.0;
float yScale = 1.33;

struct tVertex {
  float4 position : POSITION;
  float2 texture0 : TEXCOORD0;
};

struct tFragment {
  float4 position : POSITION;
  float2 texture0 : TEXCOORD0;
};

tFragment labelVertex(tVertex input) {
  tFragment output;
  float4 origin = mul(worldViewProjection, float4(0, 0, 0, 1));
  output.position = origin + float4(input.position.x * xScale, input.position.y * yScale, 0, 0) * origin.w;
  output.texture0 = input.texture0;
  return output;
}

float4 labelFragment(tFragment input) : COLOR {
  return tex2D(colourMap, input.texture0);
}

technique Label {
  pass Front < string Layer = "Front"; > {
    VertexProgram = compile arbvp1 labelVertex();
    FragmentProgram = compile arbfp1 labelFragment();
    DepthTestEnable = false;
    DepthMask = false;
    BlendEnable = true;
    BlendFunc = int2(SrcAlpha, OneMinusSrcAlpha);
    CullFaceEnable = false;
  }
}
