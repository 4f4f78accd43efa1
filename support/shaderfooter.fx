
// One pass for each render layer a generated effect draws in: FrontToBack
// always, BackToFront unless the colour is opaque, ClipFill unless the
// effect is two-sided, Highlight and Debug always. Every pass runs the two
// generated programs.

#ifdef OPAQUE
#define SHADE_OPAQUE true
#else
#define SHADE_OPAQUE false
#endif

#ifdef TWO_SIDED
#define SHADE_CULL false
#else
#define SHADE_CULL true
#endif

technique Shade < bool Opaque = SHADE_OPAQUE; > {
  // Solid surfaces, nearest first. A translucent colour draws its fully
  // covering fragments here and the rest back to front.
  pass FrontToBack < string Layer = "FrontToBack"; > {
    VertexProgram = compile arbvp1 pass1_vertexShader();
    FragmentProgram = compile arbfp1 pass1_fragmentShader();
    DepthTestEnable = true;
    DepthFunc = LEqual;
    DepthMask = true;
    BlendEnable = false;
#ifdef OPAQUE
    AlphaTestEnable = false;
#else
    AlphaTestEnable = true;
    AlphaFunc = float2(GEqual, 1.0);
#endif
    CullFaceEnable = SHADE_CULL;
    CullFace = Back;
  }
#ifndef OPAQUE
  // Translucent fragments, farthest first, blended over what lies behind.
  pass BackToFront < string Layer = "BackToFront"; > {
    VertexProgram = compile arbvp1 pass1_vertexShader();
    FragmentProgram = compile arbfp1 pass1_fragmentShader();
    DepthTestEnable = true;
    DepthFunc = LEqual;
    DepthMask = false;
    AlphaTestEnable = true;
    AlphaFunc = float2(Less, 1.0);
    BlendEnable = true;
    BlendFunc = int2(SrcAlpha, OneMinusSrcAlpha);
    CullFaceEnable = SHADE_CULL;
    CullFace = Back;
  }
#endif
#ifndef TWO_SIDED
  // The inside of a clipped surface: its back faces fill the cut.
  pass ClipFill < string Layer = "ClipFill"; > {
    VertexProgram = compile arbvp1 pass1_vertexShader();
    FragmentProgram = compile arbfp1 pass1_fragmentShader();
    DepthTestEnable = true;
    DepthFunc = LEqual;
    DepthMask = true;
    AlphaTestEnable = false;
    BlendEnable = false;
    CullFaceEnable = true;
    CullFace = Front;
  }
#endif
  // Highlighted items: the surface once more, added on top of itself.
  pass Highlight < string Layer = "Highlight"; > {
    VertexProgram = compile arbvp1 pass1_vertexShader();
    FragmentProgram = compile arbfp1 pass1_fragmentShader();
    DepthTestEnable = true;
    DepthFunc = LEqual;
    DepthMask = false;
    AlphaTestEnable = false;
    BlendEnable = true;
    BlendFunc = int2(One, One);
    CullFaceEnable = SHADE_CULL;
    CullFace = Back;
  }
  // Debug display: the surface drawn over everything.
  pass Debug < string Layer = "Debug"; > {
    VertexProgram = compile arbvp1 pass1_vertexShader();
    FragmentProgram = compile arbfp1 pass1_fragmentShader();
    DepthTestEnable = false;
    DepthMask = false;
    AlphaTestEnable = false;
    BlendEnable = false;
    CullFaceEnable = false;
  }
}
