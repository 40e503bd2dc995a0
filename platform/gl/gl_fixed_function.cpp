/*
 * Writes GLSL source text that reproduces Direct3D 9 fixed-function vertex and pixel processing
 * for a given state key. The vertex builder turns lighting, texture coordinate and fog settings
 * into a main function, and the pixel builder emits one assignment per texture stage, composing it
 * from Argument and Operation. Both wrap their code in the interface and finish pieces of the
 * shader translator, whose tv_ names the generated text relies on. The output depends only on the
 * key, so equal keys give equal text.
 */
#include "platform/gl/gl_fixed_function.h"

#include "platform/gfx.h"
#include "platform/gl/gl_shader_translate.h"

namespace plat::gl {
namespace {

// Picks the vertex colour that feeds a material term: 1 is the first colour, 2 the second, and
// other values give zero.
std::string Source(uint8_t bySource) {
  return bySource == 1 ? "tv_aColor0" : bySource == 2 ? "tv_aColor1" : "vec4(0.0)";
}

// One argument of a stage, with its modifiers.
std::string Argument(uint8_t byArg, uint32_t dwStage) {
  // The low four bits choose the register and the higher bits are modifiers. Each result is a
  // name, an indexed name or a parenthesised term, so Operation can paste it beside any operator
  // without changing precedence.
  std::string value;
  switch (byArg & 0x0F) {
    case D3DTA_DIFFUSE:
      value = "tv_C0";
      break;
    case D3DTA_CURRENT:
      value = "cur";
      break;
    case D3DTA_TEXTURE:
      value = "tex";
      break;
    case D3DTA_TFACTOR:
      value = "tv_TFactor";
      break;
    case D3DTA_SPECULAR:
      value = "tv_C1";
      break;
    case D3DTA_TEMP:
      value = "temp";
      break;
    case D3DTA_CONSTANT:
      value = "tv_StageConst[" + std::to_string(dwStage) + "]";
      break;
    default:
      value = "cur";
      break;
  }
  // The complement is applied before the alpha is replicated, so diffuse with both flags becomes
  // "(vec4(1.0) - tv_C0).aaaa", the inverted alpha in all channels.
  if (byArg & D3DTA_COMPLEMENT) value = "(vec4(1.0) - " + value + ")";
  if (byArg & D3DTA_ALPHAREPLICATE) value = value + ".aaaa";
  return value;
}

// The operation on the arguments (vec4 values; the caller takes rgb or a).
std::string Operation(uint8_t byOp, const std::string& a1, const std::string& a2, const std::string& a0) {
  // The returned expression has no outer parentheses; the caller must add them before taking .rgb
  // or .a, or the swizzle would bind to the last operand only.
  switch (byOp) {
    case D3DTOP_SELECTARG1:
      return a1;
    case D3DTOP_SELECTARG2:
      return a2;
    case D3DTOP_MODULATE:
      return a1 + " * " + a2;
    case D3DTOP_MODULATE2X:
      return "2.0 * " + a1 + " * " + a2;
    case D3DTOP_MODULATE4X:
      return "4.0 * " + a1 + " * " + a2;
    case D3DTOP_ADD:
      return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED:
      // Subtracting one half lets an argument darken as well as brighten: 0.7 and 0.4 give 0.6,
      // and the 2X form below gives 1.2 before the stage clamps it.
      return a1 + " + " + a2 + " - vec4(0.5)";
    case D3DTOP_ADDSIGNED2X:
      return "2.0 * (" + a1 + " + " + a2 + " - vec4(0.5))";
    case D3DTOP_SUBTRACT:
      return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH:
      // Approaches 1 without passing it for inputs from 0 to 1: 0.5 and 0.5 give 0.75.
      return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    case D3DTOP_BLENDDIFFUSEALPHA:
      // GLSL's mix returns its second operand at weight 1, so the arguments are swapped to let an
      // alpha of 1 select the first argument.
      return "mix(" + a2 + ", " + a1 + ", tv_C0.a)";
    case D3DTOP_BLENDTEXTUREALPHA:
      return "mix(" + a2 + ", " + a1 + ", tex.a)";
    case D3DTOP_BLENDFACTORALPHA:
      return "mix(" + a2 + ", " + a1 + ", tv_TFactor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM:
      return a1 + " + " + a2 + " * (1.0 - tex.a)";
    case D3DTOP_BLENDCURRENTALPHA:
      return "mix(" + a2 + ", " + a1 + ", cur.a)";
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
      return a1 + " + " + a1 + ".a * " + a2;
    case D3DTOP_MODULATECOLOR_ADDALPHA:
      return a1 + " * " + a2 + " + " + a1 + ".aaaa";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
      return "(1.0 - " + a1 + ".a) * " + a2 + " + " + a1;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
      return "(vec4(1.0) - " + a1 + ") * " + a2 + " + " + a1 + ".aaaa";
    case D3DTOP_DOTPRODUCT3:
      // Each argument holds a vector packed from -1..1 into 0..1. Unpacking both would double
      // each, hence the factor 4: (1.0, 0.5, 0.5) with itself gives 4 * 0.25 = 1. The result fills
      // alpha as well.
      return "vec4(4.0 * dot(" + a1 + ".rgb - vec3(0.5), " + a2 + ".rgb - vec3(0.5)))";
    case D3DTOP_MULTIPLYADD:
      return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP:
      return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default:
      // The pre-modulate and bump-map operations keep the current value.
      return "cur";
  }
}

}  // namespace

// Xors each byte in and then multiplies, as FNV-1a does, with unsigned wrap-around. Every byte
// counts, so padding inside a hashed struct must have a defined value; size 0 returns the start
// value without reading p.
uint64_t HashBytes(const void* p, size_t size) {
  uint64_t hash = 1469598103934665603ull;
  const auto* bytes = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

std::string BuildFixedVertexSource(const SFixedVertexKey& key) {
  std::string s = VertexInterface(true);
  s += "in vec4 tv_aPos;\nin vec4 tv_aColor0;\nin vec4 tv_aColor1;\n";
  for (const char* pszName : kFixedTex) s += std::string("in vec4 ") + pszName + ";\n";
  s += "uniform mat4 tv_WorldViewProj;\nuniform mat4 tv_WorldView;\nuniform vec4 tv_Viewport;\n"
       "uniform vec4 tv_Ambient;\nuniform vec4 tv_VsFog;\n";
  s += VertexFinish();
  s += "void main() {\n\ttv_start();\n";
  s += "\ttv_C0 = tv_aColor0;\n\ttv_C1 = tv_aColor1;\n";
  // Pre-transformed vertices skip this and keep the colours copied above.
  if (key.byLighting && !key.byPreTransformed) {
    // No lights: what is left of the lighting equation is emissive plus ambient light
    // times the ambient material; alpha comes from the diffuse material.
    s += "\ttv_C0 = vec4((" + Source(key.byEmissiveSource) + " + tv_Ambient * " + Source(key.byAmbientSource) +
         ").rgb, " + Source(key.byDiffuseSource) + ".a);\n";
    s += "\ttv_C1 = vec4(0.0);\n";
  }
  for (uint32_t i = 0; i < 8; ++i) {
    // Several outputs may read the same input set, and the mask keeps the index within eight.
    s += "\ttv_T[" + std::to_string(i) + "] = " + kFixedTex[key.abyTexCoord[i] & 7] + ";\n";
  }
  // This path writes the outputs itself and returns before tv_finish is emitted. With a viewport
  // at 0 and 640 wide, x = 319.5 becomes 2 * 320 / 640 - 1 = 0. Depth goes from 0..1 to -1..1, and
  // multiplying by w cancels the later perspective divide while keeping interpolation
  // perspective-correct. An rhw of 0 counts as w = 1, and clip distances of 1 keep user planes
  // from cutting anything.
  if (key.byPreTransformed) {
    // Positions are render-target pixels; rhw is 1/w.
    s += "\tfloat w = tv_aPos.w != 0.0 ? 1.0 / tv_aPos.w : 1.0;\n"
         "\tvec2 ndc = 2.0 * (tv_aPos.xy + vec2(0.5) - tv_Viewport.xy) / tv_Viewport.zw - vec2(1.0);\n"
         "\ttv_Fog = tv_C1.a;\n"
         "\tfor (int i = 0; i < 8; ++i) tv_vT[i] = tv_T[i];\n"
         "\ttv_vC0 = clamp(tv_C0, 0.0, 1.0);\n"
         "\ttv_vC1 = clamp(tv_C1, 0.0, 1.0);\n"
         "\ttv_vFog = tv_Fog;\n"
         "\tfor (int i = 0; i < 6; ++i) gl_ClipDistance[i] = 1.0;\n"
         "\tgl_Position = vec4(ndc, 2.0 * tv_aPos.z - 1.0, 1.0) * w;\n}\n";
    return s;
  }
  s += "\tgl_Position = tv_WorldViewProj * vec4(tv_aPos.xyz, 1.0);\n";
  if (key.byFogMode != 0) {
    // Range fog measures the true distance from the eye, the other form only the depth along the
    // view axis.
    s += key.byRangeFog ? "\tfloat d = length((tv_WorldView * vec4(tv_aPos.xyz, 1.0)).xyz);\n"
                        : "\tfloat d = abs((tv_WorldView * vec4(tv_aPos.xyz, 1.0)).z);\n";
    if (key.byFogMode == 1) {
      s += "\ttv_Fog = exp(-tv_VsFog.z * d);\n";
    } else if (key.byFogMode == 2) {
      // With density 0.5 and distance 4 this gives exp(-4), about 0.018, where the plain
      // exponential above gives exp(-2), about 0.135.
      s += "\ttv_Fog = exp(-(tv_VsFog.z * d) * (tv_VsFog.z * d));\n";
    } else {
      // Linear fog from start x to end y: 10, 50 and a distance of 20 give 30 / 40 = 0.75. Equal
      // start and end would divide by zero, so they yield 1.
      s += "\ttv_Fog = tv_VsFog.y != tv_VsFog.x ? (tv_VsFog.y - d) / (tv_VsFog.y - tv_VsFog.x) : 1.0;\n";
    }
  } else {
    s += "\ttv_Fog = tv_C1.a;\n";
  }
  s += "\ttv_finish();\n}\n";
  return s;
}

std::string BuildFixedPixelSource(const SFixedPixelKey& key) {
  std::string s = PixelInterface();
  s += "uniform vec4 tv_TFactor;\nuniform vec4 tv_StageConst[8];\n";
  // The cap at eight matches the size of aStages as used here and of tv_StageConst. A sampler is
  // numbered by its stage, not by the coordinate set it reads, and untextured stages declare none.
  for (uint32_t i = 0; i < key.byStages && i < 8; ++i) {
    const char* pszType = nullptr;
    switch (key.aStages[i].eTexture) {
      case EStageTexture::Tex2D:
        pszType = "sampler2D";
        break;
      case EStageTexture::Cube:
        pszType = "samplerCube";
        break;
      case EStageTexture::Volume:
        pszType = "sampler3D";
        break;
      case EStageTexture::Shadow:
        pszType = "sampler2DShadow";
        break;
      default:
        break;
    }
    if (pszType != nullptr) s += std::string("uniform ") + pszType + " tv_s" + std::to_string(i) + ";\n";
  }
  s += PixelFinish();
  // The first stage sees the diffuse colour as its current value; temp reads as zero until a stage
  // writes it.
  s += "void main() {\n\ttv_start();\n\tvec4 cur = tv_C0;\n\tvec4 temp = vec4(0.0);\n\tvec4 tex;\n";
  for (uint32_t i = 0; i < key.byStages && i < 8; ++i) {
    const SFixedStage& st = key.aStages[i];
    const std::string n = std::to_string(i);
    const std::string coord = "tv_T[" + std::to_string(st.byTexCoord & 7) + "]";
    switch (st.eTexture) {
      case EStageTexture::Tex2D:
        s += "\ttex = texture(tv_s" + n + ", " + coord + ".xy);\n";
        break;
      case EStageTexture::Cube:
      case EStageTexture::Volume:
        s += "\ttex = texture(tv_s" + n + ", " + coord + ".xyz);\n";
        break;
      case EStageTexture::Shadow:
        // A shadow sampler compares the third coordinate with the stored depth and returns a
        // single float, which is spread over all four channels.
        s += "\ttex = vec4(texture(tv_s" + n + ", " + coord + ".xyz));\n";
        break;
      default:
        // A stage without a texture reads white.
        s += "\ttex = vec4(1.0);\n";
        break;
    }
    const std::string color = Operation(st.byColorOp, Argument(st.abyColorArg[0], i), Argument(st.abyColorArg[1], i),
                                        Argument(st.abyColorArg[2], i));
    // A disabled alpha operation under an enabled colour one keeps the current alpha.
    const std::string alpha =
        st.byAlphaOp == D3DTOP_DISABLE
            ? std::string("cur")
            : Operation(st.byAlphaOp, Argument(st.abyAlphaArg[0], i), Argument(st.abyAlphaArg[1], i),
                        Argument(st.abyAlphaArg[2], i));
    const char* pszTarget = st.byResultTemp ? "temp" : "cur";
    // Colour and alpha share one assignment, so both read the values from before this stage.
    // Modulating texture by diffuse with alpha disabled gives "cur = clamp(vec4((tex * tv_C0).rgb,
    // (cur).a), 0.0, 1.0);". The clamp limits each stage's result, so a 2X product of 0.8 and 0.8
    // passes on 1.0 rather than 1.28.
    s += std::string("\t") + pszTarget + " = clamp(vec4((" + color + ").rgb, (" + alpha + ").a), 0.0, 1.0);\n";
  }
  // Specular is added after the last stage and leaves alpha as the stages computed it.
  s += key.bySpecular ? "\ttv_Out[0] = vec4(clamp(cur.rgb + tv_C1.rgb, 0.0, 1.0), cur.a);\n" : "\ttv_Out[0] = cur;\n";
  s += "\ttv_finish();\n}\n";
  return s;
}

}  // namespace plat::gl
