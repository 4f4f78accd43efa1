//CGFX
// The sky-and-ground dome behind everything. Each vertex of the box the
// background node draws is a direction: turned by the world-view matrix
// without its translation and projected at depth 0, so the dome never
// moves with the eye. A pixel takes its colour from its direction: the
// ground below the horizon, the sky above, each blended from its horizon
// colour towards straight down or straight up.

float4x4 worldView : WorldView;
float4x4 projection : Projection;
float4 sky : Sky;
float4 skyHorizon : SkyHorizon;
float4 ground : Ground;
float4 groundHorizon : GroundHorizon;

struct tVertex {
  float4 position : POSITION;
};

struct tFragment {
  float4 position : POSITION;
  float3 direction : TEXCOORD0;
};

tFragment backgroundVertex(tVertex input) {
  tFragment output;
  float4 turned = mul(worldView, float4(input.position.xyz, 0));
  float4 clip = mul(projection, float4(turned.xyz, 1));
  output.position = float4(clip.xy, 0, clip.w);
  output.direction = input.position.xyz;
  return output;
}

float4 backgroundFragment(tFragment input) : COLOR {
  float3 d = normalize(input.direction);
  float3 colour;
  if (d.y < 0)
    colour = lerp(groundHorizon.rgb, ground.rgb, -d.y);
  else
    colour = lerp(skyHorizon.rgb, sky.rgb, d.y);
  return float4(colour, 1);
}

technique Background {
  pass Back < string Layer = "Back"; > {
    VertexProgram = compile arbvp1 backgroundVertex();
    FragmentProgram = compile arbfp1 backgroundFragment();
    DepthTestEnable = true;
    DepthFunc = LEqual;
    DepthMask = false;
    BlendEnable = false;
    CullFaceEnable = false;
    ClipPlaneEnable[0] = false;
    ClipPlaneEnable[1] = false;
    ClipPlaneEnable[2] = false;
    ClipPlaneEnable[3] = false;
    ClipPlaneEnable[4] = false;
    ClipPlaneEnable[5] = false;
  }
}
