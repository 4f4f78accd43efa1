//CGFX
// Interface panels: one rectangle that already lies in clip space, showing
// the composed panel picture over everything drawn before it. The picture
// is a rectangle texture, addressed in texels: panelSize.xy is its size.
// The rectangle comes with v = 1 at the top of the target, and the
// picture's first row is its top.
// Black texels are see-through; tint adds to the colour and its alpha
// scales the panel's, and opacity fades the panel out (0 shows it as
// composed).

samplerRECT panelMap : PanelMap;
float opacity : Opacity = 0;
float4 tint : Tint = float4(0, 0, 0, 1);
float4 panelSize : PanelSize = float4(800, 600, 0, 0);

struct tVertex {
  float4 position : POSITION;
  float2 texture0 : TEXCOORD0;
};

struct tFragment {
  float4 position : POSITION;
  float2 texture0 : TEXCOORD0;
};

tFragment panelVertex(tVertex input) {
  tFragment output;
  output.position = float4(input.position.xy, 0, 1);
  output.texture0 = float2(input.texture0.x, 1 - input.texture0.y) * panelSize.xy;
  return output;
}

float4 panelFragment(tFragment input) : COLOR {
  float4 texel = texRECT(panelMap, input.texture0);
  if (texel.r + texel.g + texel.b == 0)
    return float4(0, 0, 0, 0);
  return float4(saturate(texel.rgb + tint.rgb), texel.a * tint.a * (1 - opacity));
}

technique Panel {
  pass Front < string Layer = "Front"; > {
    VertexProgram = compile arbvp1 panelVertex();
    FragmentProgram = compile arbfp1 panelFragment();
    DepthTestEnable = false;
    DepthMask = false;
    BlendEnable = true;
    BlendFunc = int2(SrcAlpha, OneMinusSrcAlpha);
    CullFaceEnable = false;
  }
}
