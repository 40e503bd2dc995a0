// The renderer's draws: targets, programs (translated or fixed-function), uniforms,
// textures and samplers, render states and vertex input, each sent only when it
// changed.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gl/gfx_picture.h"
#include "platform/gl/gl_renderer.h"

namespace plat::gl {

using gfx_internal::CPixelShader;
using gfx_internal::CVertexDeclaration;
using gfx_internal::CVertexShader;
using gfx_internal::SGfxStream;

namespace {

float FloatOf(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

void ArgbTo4(uint32_t argb, float out[4]) { gfx_internal::ArgbToFloat(argb, out); }

GLenum Compare(uint32_t d3d) {
  switch (d3d) {
    case D3DCMP_NEVER:
      return GL_NEVER;
    case D3DCMP_LESS:
      return GL_LESS;
    case D3DCMP_EQUAL:
      return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
      return GL_LEQUAL;
    case D3DCMP_GREATER:
      return GL_GREATER;
    case D3DCMP_NOTEQUAL:
      return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
      return GL_GEQUAL;
    default:
      return GL_ALWAYS;
  }
}

GLenum StencilOp(uint32_t d3d) {
  switch (d3d) {
    case D3DSTENCILOP_ZERO:
      return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
      return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
      return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
      return GL_DECR;
    case D3DSTENCILOP_INVERT:
      return GL_INVERT;
    case 7:  // increment, wrapping
      return GL_INCR_WRAP;
    case 8:  // decrement, wrapping
      return GL_DECR_WRAP;
    default:
      return GL_KEEP;
  }
}

GLenum BlendFactor(uint32_t d3d) {
  switch (d3d) {
    case D3DBLEND_ZERO:
      return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
      return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
      return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
      return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
      return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
      return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
      return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
      return GL_SRC_ALPHA_SATURATE;
    case 14:  // the blend factor
      return GL_CONSTANT_COLOR;
    case 15:  // its inverse
      return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
      return GL_ONE;
  }
}

GLenum BlendOp(uint32_t d3d) {
  switch (d3d) {
    case D3DBLENDOP_SUBTRACT:
      return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
      return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
      return GL_MIN;
    case D3DBLENDOP_MAX:
      return GL_MAX;
    default:
      return GL_FUNC_ADD;
  }
}

GLenum Address(uint32_t d3d, bool bMirrorClamp) {
  switch (d3d) {
    case D3DTADDRESS_MIRROR:
      return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
      return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
      return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
      return bMirrorClamp ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
    default:
      return GL_REPEAT;
  }
}

GLenum PrimitiveMode(D3DPRIMITIVETYPE type) {
  switch (type) {
    case D3DPT_POINTLIST:
      return GL_POINTS;
    case D3DPT_LINELIST:
      return GL_LINES;
    case D3DPT_LINESTRIP:
      return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP:
      return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
      return GL_TRIANGLE_FAN;
    default:
      return GL_TRIANGLES;
  }
}

GLsizei VertexCount(D3DPRIMITIVETYPE type, uint32_t primitives) {
  switch (type) {
    case D3DPT_POINTLIST:
      return static_cast<GLsizei>(primitives);
    case D3DPT_LINELIST:
      return static_cast<GLsizei>(primitives * 2);
    case D3DPT_LINESTRIP:
      return static_cast<GLsizei>(primitives + 1);
    case D3DPT_TRIANGLELIST:
      return static_cast<GLsizei>(primitives * 3);
    default:
      return static_cast<GLsizei>(primitives + 2);
  }
}

// A declaration type as a GL attribute: components, type, normalised.
struct SAttribFormat {
  GLint size;
  GLenum type;
  GLboolean normalized;
};

SAttribFormat AttribFormat(uint8_t type) {
  switch (type) {
    case D3DDECLTYPE_FLOAT1:
      return {1, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT2:
      return {2, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT3:
      return {3, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_D3DCOLOR:
      return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_UBYTE4:
      return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case D3DDECLTYPE_SHORT2:
      return {2, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_SHORT4:
      return {4, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_UBYTE4N:
      return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_SHORT2N:
      return {2, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_SHORT4N:
      return {4, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT2N:
      return {2, GL_UNSIGNED_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT4N:
      return {4, GL_UNSIGNED_SHORT, GL_TRUE};
    case D3DDECLTYPE_UDEC3:
      return {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE};
    case D3DDECLTYPE_DEC3N:
      return {4, GL_INT_2_10_10_10_REV, GL_TRUE};
    case D3DDECLTYPE_FLOAT16_2:
      return {2, GL_HALF_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT16_4:
      return {4, GL_HALF_FLOAT, GL_FALSE};
    default:
      return {4, GL_FLOAT, GL_FALSE};
  }
}

// Row-vector 4x4 matrices as Direct3D keeps them.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  }
  return r;
}

bool Invert(const D3DMATRIX& in, D3DMATRIX* pOut) {
  const float* m = &in.m[0][0];
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0f || !std::isfinite(det)) return false;
  for (int i = 0; i < 16; ++i) (&pOut->m[0][0])[i] = inv[i] / det;
  return true;
}

constexpr uint8_t kUsagePositionT = D3DDECLUSAGE_POSITIONT;

}  // namespace

// --- helpers ------------------------------------------------------------------------------------

void CGlRenderer::SetEnabled(GLenum eCap, bool bOn, int8_t* pCache) {
  if (*pCache == (bOn ? 1 : 0)) return;
  if (bOn) {
    m_gl.glEnable(eCap);
  } else {
    m_gl.glDisable(eCap);
  }
  *pCache = bOn ? 1 : 0;
}

void CGlRenderer::UseProgram(GLuint name) {
  if (m_program == name) return;
  m_gl.glUseProgram(name);
  m_program = name;
}

bool CGlRenderer::DeclHasPositionT() const {
  const CVertexDeclaration* pDecl = *m_view.ppDecl;
  if (pDecl == nullptr) return false;
  for (const D3DVERTEXELEMENT9& e : pDecl->Elements()) {
    if (e.Usage == kUsagePositionT) return true;
  }
  return false;
}

// --- targets ------------------------------------------------------------------------------------

bool CGlRenderer::BindTargets() {
  std::array<SGlAttachment, 5> attachments{};
  m_dwTargetCount = 0;
  for (uint32_t i = 0; i < gfx_internal::kGfxMaxRenderTargets; ++i) {
    CSurface* pTarget = m_view.ppRenderTargets[i];
    m_aOpaqueTarget[i] = false;
    if (pTarget == nullptr) continue;
    SGlTexture* pTexture = EnsureSurfaceTexture(pTarget, &attachments[i]);
    if (pTexture == nullptr) return false;
    m_aOpaqueTarget[i] = pTexture->format.bOpaque;
    m_dwTargetCount = i + 1;
  }
  m_bTargetHasDepth = false;
  m_bTargetHasStencil = false;
  if (CSurface* pDepth = *m_view.ppDepth) {
    SGlTexture* pTexture = EnsureSurfaceTexture(pDepth, &attachments[4]);
    if (pTexture == nullptr) return false;
    m_bTargetHasDepth = true;
    m_bTargetHasStencil = pTexture->format.bStencil;
    m_dwDepthBits = pTexture->format.eInternal == GL_DEPTH_COMPONENT16 ? 16 : 24;
  }
  const GLuint framebuffer = Framebuffer(attachments);
  if (framebuffer == 0) return false;
  if (framebuffer != m_boundFramebuffer) {
    m_gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    m_boundFramebuffer = framebuffer;
  }
  return true;
}

// --- stages and programs ----------------------------------------------------------------------

// A device program's translation, made at its first draw and kept until the program goes.
SGlStage* CGlRenderer::ProgramStage(const CObjectBase* pShader, const std::vector<uint8_t>& code, bool bPixel) {
  auto found = m_programStages.find(pShader);
  if (found == m_programStages.end()) {
    auto stage = std::make_unique<SGlStage>();
    stage->bPixel = bPixel;
    std::string error;
    if (!TranslateShader(code.data(), code.size(), &stage->translation, &error)) {
      stage->bBroken = true;
      Report(std::string(bPixel ? "a pixel" : "a vertex") + " program cannot be translated (" + error +
             "); its draws are headless only");
    }
    found = m_programStages.emplace(pShader, std::move(stage)).first;
  }
  return found->second.get();
}

SGlStage* CGlRenderer::VertexStage(bool bPreTransformed) {
  if (CVertexShader* pShader = *m_view.ppVertexShader) return ProgramStage(pShader, pShader->Code(), false);
  const uint32_t* rs = m_view.pRenderStates;
  SFixedVertexKey key;
  key.byPreTransformed = bPreTransformed ? 1 : 0;
  if (!bPreTransformed && rs[D3DRS_LIGHTING] != 0) {
    key.byLighting = 1;
    const bool bColorVertex = rs[D3DRS_COLORVERTEX] != 0;
    key.byAmbientSource = bColorVertex ? static_cast<uint8_t>(std::min<uint32_t>(rs[D3DRS_AMBIENTMATERIALSOURCE], 2)) : 0;
    key.byDiffuseSource = bColorVertex ? static_cast<uint8_t>(std::min<uint32_t>(rs[D3DRS_DIFFUSEMATERIALSOURCE], 2)) : 0;
    key.byEmissiveSource =
        bColorVertex ? static_cast<uint8_t>(std::min<uint32_t>(rs[D3DRS_EMISSIVEMATERIALSOURCE], 2)) : 0;
  }
  if (rs[D3DRS_FOGENABLE] != 0 && rs[D3DRS_FOGTABLEMODE] == D3DFOG_NONE && !bPreTransformed) {
    key.byFogMode = static_cast<uint8_t>(rs[D3DRS_FOGVERTEXMODE] <= D3DFOG_LINEAR ? rs[D3DRS_FOGVERTEXMODE] : 0);
    key.byRangeFog = rs[D3DRS_RANGEFOGENABLE] != 0 ? 1 : 0;
  }
  for (uint32_t stage = 0; stage < 8; ++stage) {
    const uint32_t index = m_view.pStageStates[stage][D3DTSS_TEXCOORDINDEX];
    if ((index & 0xFFFF0000u) != 0) Report("generated texture coordinates are not drawn; the vertex's set is used");
    key.abyTexCoord[stage] = static_cast<uint8_t>(index & 7);
    if (m_view.pStageStates[stage][D3DTSS_TEXTURETRANSFORMFLAGS] != D3DTTFF_DISABLE) {
      Report("texture coordinate transforms are not drawn; coordinates pass unchanged");
    }
  }
  if (rs[D3DRS_VERTEXBLEND] != 0 || rs[D3DRS_INDEXEDVERTEXBLENDENABLE] != 0) {
    Report("fixed-function vertex blending is not drawn; the world transform alone is used");
  }
  for (const auto& stage : m_fixedVertex) {
    if (stage->vertexKey == key) return stage.get();
  }
  auto stage = std::make_unique<SGlStage>();
  stage->bFixed = true;
  stage->vertexKey = key;
  m_fixedVertex.push_back(std::move(stage));
  return m_fixedVertex.back().get();
}

SGlStage* CGlRenderer::PixelStage(uint32_t* pShadowMask) {
  *pShadowMask = 0;
  if (CPixelShader* pShader = *m_view.ppPixelShader) {
    SGlStage* pStage = ProgramStage(pShader, pShader->Code(), true);
    for (uint32_t s = 0; s < 16; ++s) {
      if (pStage->translation.aSamplers[s] != ESamplerKind::Tex2D || m_view.ppTextures[s] == nullptr) continue;
      SGlTexture* pTexture = EnsureTexture(m_view.ppTextures[s]);
      if (pTexture != nullptr && pTexture->format.bDepth) *pShadowMask |= 1u << s;
    }
    return pStage;
  }
  SFixedPixelKey key;
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t* tss = m_view.pStageStates[i];
    if (tss[D3DTSS_COLOROP] == D3DTOP_DISABLE || tss[D3DTSS_COLOROP] == 0) break;
    SFixedStage& stage = key.aStages[i];
    stage.byColorOp = static_cast<uint8_t>(tss[D3DTSS_COLOROP]);
    stage.abyColorArg[0] = static_cast<uint8_t>(tss[D3DTSS_COLORARG1]);
    stage.abyColorArg[1] = static_cast<uint8_t>(tss[D3DTSS_COLORARG2]);
    stage.abyColorArg[2] = static_cast<uint8_t>(tss[D3DTSS_COLORARG0]);
    stage.byAlphaOp = static_cast<uint8_t>(tss[D3DTSS_ALPHAOP]);
    stage.abyAlphaArg[0] = static_cast<uint8_t>(tss[D3DTSS_ALPHAARG1]);
    stage.abyAlphaArg[1] = static_cast<uint8_t>(tss[D3DTSS_ALPHAARG2]);
    stage.abyAlphaArg[2] = static_cast<uint8_t>(tss[D3DTSS_ALPHAARG0]);
    stage.byResultTemp = tss[D3DTSS_RESULTARG] == D3DTA_TEMP ? 1 : 0;
    stage.byTexCoord = static_cast<uint8_t>(tss[D3DTSS_TEXCOORDINDEX] & 7);
    if (stage.byColorOp == D3DTOP_BUMPENVMAP || stage.byColorOp == D3DTOP_BUMPENVMAPLUMINANCE ||
        stage.byColorOp == D3DTOP_PREMODULATE) {
      Report("texture stage operation " + std::to_string(stage.byColorOp) + " is not drawn; the stage passes its input");
    }
    if (m_view.ppTextures[i] != nullptr) {
      if (SGlTexture* pTexture = EnsureTexture(m_view.ppTextures[i])) {
        stage.eTexture = pTexture->format.bDepth                    ? EStageTexture::Shadow
                         : pTexture->eTarget == GL_TEXTURE_CUBE_MAP ? EStageTexture::Cube
                         : pTexture->eTarget == GL_TEXTURE_3D       ? EStageTexture::Volume
                                                                    : EStageTexture::Tex2D;
      }
    }
    key.byStages = static_cast<uint8_t>(i + 1);
  }
  key.bySpecular = m_view.pRenderStates[D3DRS_SPECULARENABLE] != 0 ? 1 : 0;
  for (const auto& stage : m_fixedPixel) {
    if (stage->pixelKey == key) return stage.get();
  }
  auto stage = std::make_unique<SGlStage>();
  stage->bPixel = true;
  stage->bFixed = true;
  stage->pixelKey = key;
  m_fixedPixel.push_back(std::move(stage));
  return m_fixedPixel.back().get();
}

SGlProgram* CGlRenderer::Program(SGlStage* pVertex, SGlStage* pPixel, uint32_t dwShadowMask) {
  const auto key = std::make_tuple(static_cast<const SGlStage*>(pVertex), static_cast<const SGlStage*>(pPixel),
                                   dwShadowMask);
  auto found = m_programs.find(key);
  if (found == m_programs.end()) {
    auto program = std::make_unique<SGlProgram>();
    program->pVertex = pVertex;
    program->pPixel = pPixel;
    if (pVertex->bBroken || pPixel->bBroken) {
      program->bBroken = true;
    } else {
      Link(*program, dwShadowMask);
    }
    found = m_programs.emplace(key, std::move(program)).first;
  }
  return found->second.get();
}

void CGlRenderer::Link(SGlProgram& program, uint32_t dwShadowMask) {
  const SGlStage& vs = *program.pVertex;
  const SGlStage& ps = *program.pPixel;
  std::string vertexSource;
  if (vs.bFixed) {
    vertexSource = BuildFixedVertexSource(vs.vertexKey);
  } else {
    std::vector<std::string> extra;
    if (!ps.bFixed) {
      for (const std::string& name : ps.translation.varyings) {
        const auto& own = vs.translation.varyings;
        if (std::find(own.begin(), own.end(), name) == own.end()) extra.push_back(name);
      }
    }
    vertexSource = BuildVertexSource(vs.translation, extra);
  }
  const std::string pixelSource =
      ps.bFixed ? BuildFixedPixelSource(ps.pixelKey) : BuildPixelSource(ps.translation, dwShadowMask);
  auto compile = [&](GLenum eKind, const std::string& source, GLuint* pShader) {
    *pShader = m_gl.glCreateShader(eKind);
    const char* pszSource = source.c_str();
    m_gl.glShaderSource(*pShader, 1, &pszSource, nullptr);
    m_gl.glCompileShader(*pShader);
    GLint compiled = 0;
    m_gl.glGetShaderiv(*pShader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return true;
    char log[512] = {};
    m_gl.glGetShaderInfoLog(*pShader, sizeof(log) - 1, nullptr, log);
    Report(std::string(eKind == GL_VERTEX_SHADER ? "a vertex" : "a pixel") +
           " program does not compile; its draws are headless only: " + log);
    return false;
  };
  GLuint vertex = 0, pixel = 0;
  const bool bCompiled = compile(GL_VERTEX_SHADER, vertexSource, &vertex) && compile(GL_FRAGMENT_SHADER, pixelSource, &pixel);
  if (!bCompiled) {
    if (vertex != 0) m_gl.glDeleteShader(vertex);
    if (pixel != 0) m_gl.glDeleteShader(pixel);
    program.bBroken = true;
    return;
  }
  program.name = m_gl.glCreateProgram();
  m_gl.glAttachShader(program.name, vertex);
  m_gl.glAttachShader(program.name, pixel);
  // Attribute locations: the fixed code's in a fixed order, a program's in its order.
  program.attributes.clear();
  auto addAttribute = [&](const char* pszName, uint8_t byUsage, uint8_t byIndex, float r, float g, float b, float a) {
    SGlProgram::SAttribute attribute;
    attribute.location = static_cast<GLint>(program.attributes.size());
    attribute.byUsage = byUsage;
    attribute.byIndex = byIndex;
    attribute.afDefault[0] = r;
    attribute.afDefault[1] = g;
    attribute.afDefault[2] = b;
    attribute.afDefault[3] = a;
    m_gl.glBindAttribLocation(program.name, static_cast<GLuint>(attribute.location), pszName);
    program.attributes.push_back(attribute);
  };
  if (vs.bFixed) {
    addAttribute(kFixedPosition, D3DDECLUSAGE_POSITION, 0, 0, 0, 0, 1);
    // A vertex without colours is white, without a specular colour black.
    addAttribute(kFixedColor0, D3DDECLUSAGE_COLOR, 0, 1, 1, 1, 1);
    addAttribute(kFixedColor1, D3DDECLUSAGE_COLOR, 1, 0, 0, 0, 0);
    for (uint8_t i = 0; i < 8; ++i) addAttribute(kFixedTex[i], D3DDECLUSAGE_TEXCOORD, i, 0, 0, 0, 1);
  } else {
    for (const SProgramInput& input : vs.translation.inputs) {
      if (program.attributes.size() >= 16) break;
      addAttribute(input.name.c_str(), input.byUsage, input.byIndex, 0, 0, 0, 1);
    }
  }
  m_gl.glBindFragDataLocation(program.name, 0, "tv_Out");
  m_gl.glLinkProgram(program.name);
  m_gl.glDeleteShader(vertex);
  m_gl.glDeleteShader(pixel);
  GLint linked = 0;
  m_gl.glGetProgramiv(program.name, GL_LINK_STATUS, &linked);
  if (!linked) {
    char log[512] = {};
    m_gl.glGetProgramInfoLog(program.name, sizeof(log) - 1, nullptr, log);
    Report(std::string("a program pair does not link; its draws are headless only: ") + log);
    m_gl.glDeleteProgram(program.name);
    program.name = 0;
    program.bBroken = true;
    return;
  }
  // The attribute list keeps only what the linker kept.
  auto location = [&](const char* pszName) { return m_gl.glGetUniformLocation(program.name, pszName); };
  UseProgram(program.name);
  program.screen = location("tv_Screen");
  program.clip = location("tv_Clip");
  program.psMode = location("tv_PsMode");
  program.psParams = location("tv_PsParams");
  program.fogColor = location("tv_FogColor");
  if (vs.bFixed) {
    program.worldViewProj = location("tv_WorldViewProj");
    program.worldView = location("tv_WorldView");
    program.viewport = location("tv_Viewport");
    program.ambient = location("tv_Ambient");
    program.vsFog = location("tv_VsFog");
  } else {
    const SShaderTranslation& t = vs.translation;
    if (!t.floatArray.empty()) program.vsFloats = location(t.floatArray.c_str());
    if (!t.intArray.empty()) program.vsInts = location(t.intArray.c_str());
    if (!t.boolArray.empty()) program.vsBools = location(t.boolArray.c_str());
    for (const SConstArray& array : t.constArrays) {
      const GLint at = location(array.name.c_str());
      if (at >= 0) m_gl.glUniform4fv(at, static_cast<GLsizei>(array.values.size() / 4), array.values.data());
    }
    for (uint32_t s = 0; s < 4; ++s) {
      if (t.aSamplers[s] == ESamplerKind::None) continue;
      const GLint at = location(("vs_s" + std::to_string(s)).c_str());
      if (at >= 0) m_gl.glUniform1i(at, static_cast<GLint>(17 + s));
    }
  }
  if (ps.bFixed) {
    program.tfactor = location("tv_TFactor");
    program.stageConst = location("tv_StageConst");
    for (uint32_t s = 0; s < 8; ++s) {
      const GLint at = location(("tv_s" + std::to_string(s)).c_str());
      if (at >= 0) m_gl.glUniform1i(at, static_cast<GLint>(s));
    }
  } else {
    const SShaderTranslation& t = ps.translation;
    if (!t.floatArray.empty()) program.psFloats = location(t.floatArray.c_str());
    if (!t.intArray.empty()) program.psInts = location(t.intArray.c_str());
    if (!t.boolArray.empty()) program.psBools = location(t.boolArray.c_str());
    for (const SConstArray& array : t.constArrays) {
      const GLint at = location(array.name.c_str());
      if (at >= 0) m_gl.glUniform4fv(at, static_cast<GLsizei>(array.values.size() / 4), array.values.data());
    }
    for (uint32_t s = 0; s < 16; ++s) {
      if (t.aSamplers[s] == ESamplerKind::None) continue;
      const GLint at = location(("ps_s" + std::to_string(s)).c_str());
      if (at >= 0) m_gl.glUniform1i(at, static_cast<GLint>(s));
    }
    // The pixel position reaches the program already in Direct3D's terms.
    const GLint flip = location("vposFlip");
    if (flip >= 0) m_gl.glUniform2f(flip, 1.0f, 0.0f);
  }
}

// --- uniforms ---------------------------------------------------------------------------------

namespace {

// Gathers a register file's ranges into a packed array; true when it differs from last.
template <class T>
bool Gather(const std::vector<SRegisterRange>& ranges, uint32_t dwSlots, uint32_t dwWidth, const T* pRegisters,
            uint32_t dwRegisterCount, std::vector<T>* pLast, std::vector<T>* pPacked) {
  pPacked->assign(static_cast<size_t>(dwSlots) * dwWidth, T{});
  for (const SRegisterRange& r : ranges) {
    for (uint32_t i = 0; i < r.dwCount; ++i) {
      const uint32_t reg = r.dwRegister + i;
      const uint32_t slot = r.dwSlot + i;
      if (reg >= dwRegisterCount || slot >= dwSlots) continue;
      std::memcpy(pPacked->data() + static_cast<size_t>(slot) * dwWidth, pRegisters + static_cast<size_t>(reg) * dwWidth,
                  sizeof(T) * dwWidth);
    }
  }
  if (pLast->size() == pPacked->size() && std::memcmp(pLast->data(), pPacked->data(), pPacked->size() * sizeof(T)) == 0) {
    return false;
  }
  *pLast = *pPacked;
  return true;
}

}  // namespace

void CGlRenderer::ApplyUniforms(SGlProgram& program, bool bPreTransformed) {
  const uint32_t* rs = m_view.pRenderStates;
  const SGlStage& vs = *program.pVertex;
  const SGlStage& ps = *program.pPixel;
  const D3DVIEWPORT9& vp = *m_view.pViewport;
  // Everything but the programs' constants, in one block compared as a whole.
  std::vector<float> fixed;
  fixed.reserve(96);
  auto push = [&](std::initializer_list<float> values) { fixed.insert(fixed.end(), values); };
  push({1.0f / static_cast<float>(vp.Width), 1.0f / static_cast<float>(vp.Height), FloatOf(rs[D3DRS_POINTSIZE]), 0.0f});
  // Clip planes: in clip space for programs; the fixed pipeline's are in world space.
  D3DMATRIX worldViewProj{}, worldView{};
  const auto transform = [&](uint32_t state) {
    const auto it = m_view.pTransforms->find(state);
    if (it != m_view.pTransforms->end()) return it->second;
    D3DMATRIX identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    return identity;
  };
  if (vs.bFixed && !bPreTransformed) {
    worldView = Multiply(transform(D3DTS_WORLD), transform(D3DTS_VIEW));
    worldViewProj = Multiply(worldView, transform(D3DTS_PROJECTION));
  }
  D3DMATRIX inverse{};
  const bool bWorldPlanes = vs.bFixed && rs[D3DRS_CLIPPLANEENABLE] != 0 && Invert(worldViewProj, &inverse);
  for (uint32_t i = 0; i < 6; ++i) {
    const float* plane = m_view.pClipPlanes[i];
    if (bWorldPlanes) {
      // world = clip * inverse, so dot(world, plane) = dot(clip, inverse * plane).
      float p[4];
      for (int r = 0; r < 4; ++r) {
        p[r] = inverse.m[r][0] * plane[0] + inverse.m[r][1] * plane[1] + inverse.m[r][2] * plane[2] +
               inverse.m[r][3] * plane[3];
      }
      push({p[0], p[1], p[2], p[3]});
    } else {
      push({plane[0], plane[1], plane[2], plane[3]});
    }
  }
  int32_t fogMode = 0;
  const bool bProgramFog = !ps.bFixed && ps.translation.dwMajor >= 3;
  if (rs[D3DRS_FOGENABLE] != 0 && !bProgramFog) {
    switch (rs[D3DRS_FOGTABLEMODE]) {
      case D3DFOG_EXP:
        fogMode = 2;
        break;
      case D3DFOG_EXP2:
        fogMode = 3;
        break;
      case D3DFOG_LINEAR:
        fogMode = 4;
        break;
      default:
        fogMode = 1;
        break;
    }
  }
  const int32_t alphaFunc = rs[D3DRS_ALPHATESTENABLE] != 0 ? static_cast<int32_t>(rs[D3DRS_ALPHAFUNC]) : 8;
  const int32_t psMode[4] = {alphaFunc, fogMode, rs[D3DRS_POINTSPRITEENABLE] != 0 ? 1 : 0, 0};
  push({FloatOf(static_cast<uint32_t>(psMode[0])), FloatOf(static_cast<uint32_t>(psMode[1])),
        FloatOf(static_cast<uint32_t>(psMode[2])), 0.0f});
  push({static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF), FloatOf(rs[D3DRS_FOGSTART]), FloatOf(rs[D3DRS_FOGEND]),
        FloatOf(rs[D3DRS_FOGDENSITY])});
  float fogColor[4];
  ArgbTo4(rs[D3DRS_FOGCOLOR], fogColor);
  push({fogColor[0], fogColor[1], fogColor[2], fogColor[3]});
  if (vs.bFixed) {
    fixed.insert(fixed.end(), &worldViewProj.m[0][0], &worldViewProj.m[0][0] + 16);
    fixed.insert(fixed.end(), &worldView.m[0][0], &worldView.m[0][0] + 16);
    push({static_cast<float>(vp.X), static_cast<float>(vp.Y), static_cast<float>(vp.Width),
          static_cast<float>(vp.Height)});
    float ambient[4];
    ArgbTo4(rs[D3DRS_AMBIENT], ambient);
    push({ambient[0], ambient[1], ambient[2], ambient[3]});
    push({FloatOf(rs[D3DRS_FOGSTART]), FloatOf(rs[D3DRS_FOGEND]), FloatOf(rs[D3DRS_FOGDENSITY]), 0.0f});
  }
  if (ps.bFixed) {
    float factor[4];
    ArgbTo4(rs[D3DRS_TEXTUREFACTOR], factor);
    push({factor[0], factor[1], factor[2], factor[3]});
    for (uint32_t i = 0; i < 8; ++i) {
      float c[4];
      ArgbTo4(m_view.pStageStates[i][D3DTSS_CONSTANT], c);
      push({c[0], c[1], c[2], c[3]});
    }
  }
  if (fixed.size() != program.lastFixed.size() ||
      std::memcmp(fixed.data(), program.lastFixed.data(), fixed.size() * sizeof(float)) != 0) {
    program.lastFixed = fixed;
    const float* f = fixed.data();
    if (program.screen >= 0) m_gl.glUniform4fv(program.screen, 1, f);
    if (program.clip >= 0) m_gl.glUniform4fv(program.clip, 6, f + 4);
    if (program.psMode >= 0) m_gl.glUniform4iv(program.psMode, 1, psMode);
    if (program.psParams >= 0) m_gl.glUniform4fv(program.psParams, 1, f + 32);
    if (program.fogColor >= 0) m_gl.glUniform4fv(program.fogColor, 1, f + 36);
    size_t at = 40;
    if (vs.bFixed) {
      if (program.worldViewProj >= 0) m_gl.glUniformMatrix4fv(program.worldViewProj, 1, GL_FALSE, f + at);
      if (program.worldView >= 0) m_gl.glUniformMatrix4fv(program.worldView, 1, GL_FALSE, f + at + 16);
      if (program.viewport >= 0) m_gl.glUniform4fv(program.viewport, 1, f + at + 32);
      if (program.ambient >= 0) m_gl.glUniform4fv(program.ambient, 1, f + at + 36);
      if (program.vsFog >= 0) m_gl.glUniform4fv(program.vsFog, 1, f + at + 40);
      at += 44;
    }
    if (ps.bFixed) {
      if (program.tfactor >= 0) m_gl.glUniform4fv(program.tfactor, 1, f + at);
      if (program.stageConst >= 0) m_gl.glUniform4fv(program.stageConst, 8, f + at + 4);
    }
  }
  std::vector<float> packedF;
  std::vector<int32_t> packedI;
  if (!vs.bFixed) {
    const SShaderTranslation& t = vs.translation;
    if (program.vsFloats >= 0 && Gather(t.floats, t.dwFloatSlots, 4, m_view.pVertexConstF,
                                        gfx_internal::kGfxVertexConstF, &program.lastVsFloats, &packedF)) {
      m_gl.glUniform4fv(program.vsFloats, static_cast<GLsizei>(t.dwFloatSlots), packedF.data());
    }
    if (program.vsInts >= 0 && Gather(t.ints, t.dwIntSlots, 4, m_view.pVertexConstI, gfx_internal::kGfxConstIB,
                                      &program.lastVsInts, &packedI)) {
      m_gl.glUniform4iv(program.vsInts, static_cast<GLsizei>(t.dwIntSlots), packedI.data());
    }
    if (program.vsBools >= 0 && Gather(t.bools, t.dwBoolSlots, 1, m_view.pVertexConstB, gfx_internal::kGfxConstIB,
                                       &program.lastVsBools, &packedI)) {
      m_gl.glUniform1iv(program.vsBools, static_cast<GLsizei>(t.dwBoolSlots), packedI.data());
    }
  }
  if (!ps.bFixed) {
    const SShaderTranslation& t = ps.translation;
    if (program.psFloats >= 0 && Gather(t.floats, t.dwFloatSlots, 4, m_view.pPixelConstF,
                                        gfx_internal::kGfxPixelConstF, &program.lastPsFloats, &packedF)) {
      m_gl.glUniform4fv(program.psFloats, static_cast<GLsizei>(t.dwFloatSlots), packedF.data());
    }
    if (program.psInts >= 0 && Gather(t.ints, t.dwIntSlots, 4, m_view.pPixelConstI, gfx_internal::kGfxConstIB,
                                      &program.lastPsInts, &packedI)) {
      m_gl.glUniform4iv(program.psInts, static_cast<GLsizei>(t.dwIntSlots), packedI.data());
    }
    if (program.psBools >= 0 && Gather(t.bools, t.dwBoolSlots, 1, m_view.pPixelConstB, gfx_internal::kGfxConstIB,
                                       &program.lastPsBools, &packedI)) {
      m_gl.glUniform1iv(program.psBools, static_cast<GLsizei>(t.dwBoolSlots), packedI.data());
    }
  }
}

// --- textures and samplers ------------------------------------------------------------------------

void CGlRenderer::ApplySampler(uint32_t dwSlot, bool bDepthCompare) {
  const uint32_t* state = m_view.pSamplerStates[dwSlot];
  if (!m_samplerValid[dwSlot] || m_samplerCompare[dwSlot] != bDepthCompare ||
      std::memcmp(state, m_samplerState[dwSlot], sizeof(m_samplerState[dwSlot])) != 0) {
    const GLuint sampler = m_samplers[dwSlot];
    m_gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(Address(state[D3DSAMP_ADDRESSU], m_bMirrorClamp)));
    m_gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(Address(state[D3DSAMP_ADDRESSV], m_bMirrorClamp)));
    m_gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, static_cast<GLint>(Address(state[D3DSAMP_ADDRESSW], m_bMirrorClamp)));
    float border[4];
    ArgbTo4(state[D3DSAMP_BORDERCOLOR], border);
    m_gl.glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    const uint32_t mag = state[D3DSAMP_MAGFILTER], min = state[D3DSAMP_MINFILTER], mip = state[D3DSAMP_MIPFILTER];
    m_gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, mag <= D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR);
    const bool bLinear = min > D3DTEXF_POINT;
    GLenum minFilter = bLinear ? GL_LINEAR : GL_NEAREST;
    if (mip == D3DTEXF_POINT) minFilter = bLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (mip >= D3DTEXF_LINEAR) minFilter = bLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    m_gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    if (m_fMaxAnisotropy > 1.0f) {
      const bool bAniso = min == D3DTEXF_ANISOTROPIC || mag == D3DTEXF_ANISOTROPIC;
      const float anisotropy =
          bAniso ? std::clamp(static_cast<float>(state[D3DSAMP_MAXANISOTROPY]), 1.0f, m_fMaxAnisotropy) : 1.0f;
      m_gl.glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, anisotropy);
    }
    m_gl.glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, FloatOf(state[D3DSAMP_MIPMAPLODBIAS]));
    m_gl.glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(state[D3DSAMP_MAXMIPLEVEL]));
    m_gl.glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_MODE, bDepthCompare ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
    m_gl.glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    if (state[D3DSAMP_SRGBTEXTURE] != 0) Report("sRGB texture reads are not converted; the texels read as stored");
    std::memcpy(m_samplerState[dwSlot], state, sizeof(m_samplerState[dwSlot]));
    m_samplerCompare[dwSlot] = bDepthCompare;
    m_samplerValid[dwSlot] = true;
  }
  m_gl.glBindSampler(dwSlot, m_samplers[dwSlot]);
}

void CGlRenderer::ApplyTextures(const SGlProgram& program) {
  auto bind = [&](uint32_t dwSlot, GLenum eExpected) {
    SGlTexture* pTexture = m_view.ppTextures[dwSlot] != nullptr ? EnsureTexture(m_view.ppTextures[dwSlot]) : nullptr;
    if (pTexture != nullptr) {
      BindTexture(dwSlot, pTexture->eTarget, pTexture->name);
    } else {
      BindTexture(dwSlot, eExpected, 0);
    }
    ApplySampler(dwSlot, pTexture != nullptr && pTexture->format.bDepth);
  };
  auto target = [](ESamplerKind kind) {
    return kind == ESamplerKind::Cube ? GL_TEXTURE_CUBE_MAP : kind == ESamplerKind::Volume ? GL_TEXTURE_3D : GL_TEXTURE_2D;
  };
  const SGlStage& ps = *program.pPixel;
  if (ps.bFixed) {
    for (uint32_t i = 0; i < ps.pixelKey.byStages; ++i) {
      if (ps.pixelKey.aStages[i].eTexture != EStageTexture::None) bind(i, GL_TEXTURE_2D);
    }
  } else {
    for (uint32_t s = 0; s < 16; ++s) {
      if (ps.translation.aSamplers[s] != ESamplerKind::None) bind(s, target(ps.translation.aSamplers[s]));
    }
  }
  const SGlStage& vs = *program.pVertex;
  if (!vs.bFixed) {
    for (uint32_t s = 0; s < 4; ++s) {
      if (vs.translation.aSamplers[s] != ESamplerKind::None) bind(17 + s, target(vs.translation.aSamplers[s]));
    }
  }
}

// --- render states --------------------------------------------------------------------------------

void CGlRenderer::ApplyRenderStates(bool bPreTransformed) {
  const uint32_t* rs = m_view.pRenderStates;
  const D3DVIEWPORT9& vp = *m_view.pViewport;
  const GLint viewport[4] = {static_cast<GLint>(vp.X), static_cast<GLint>(vp.Y), static_cast<GLint>(vp.Width),
                             static_cast<GLint>(vp.Height)};
  if (std::memcmp(viewport, m_aViewport, sizeof(viewport)) != 0) {
    m_gl.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    std::memcpy(m_aViewport, viewport, sizeof(viewport));
  }
  if (vp.MinZ != m_afDepthRange[0] || vp.MaxZ != m_afDepthRange[1]) {
    m_gl.glDepthRange(vp.MinZ, vp.MaxZ);
    m_afDepthRange[0] = vp.MinZ;
    m_afDepthRange[1] = vp.MaxZ;
  }
  // Rows are stored top first, so a Direct3D rectangle is a GL one as it stands.
  const bool bScissor = rs[D3DRS_SCISSORTESTENABLE] != 0;
  SetEnabled(GL_SCISSOR_TEST, bScissor, &m_scissorTest);
  if (bScissor) {
    const RECT& r = *m_view.pScissor;
    const GLint scissor[4] = {r.left, r.top, std::max(r.right - r.left, 0), std::max(r.bottom - r.top, 0)};
    if (std::memcmp(scissor, m_aScissor, sizeof(scissor)) != 0) {
      m_gl.glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
      std::memcpy(m_aScissor, scissor, sizeof(scissor));
    }
  }
  for (uint32_t i = 0; i < 6; ++i) {
    const bool bOn = !bPreTransformed && (rs[D3DRS_CLIPPLANEENABLE] & (1u << i)) != 0;
    SetEnabled(GL_CLIP_DISTANCE0 + i, bOn, &m_aClipEnabled[i]);
  }
  SetEnabled(GL_MULTISAMPLE, rs[D3DRS_MULTISAMPLEANTIALIAS] != 0, &m_multisample);
  SetEnabled(GL_DEPTH_TEST, m_bTargetHasDepth && rs[D3DRS_ZENABLE] != 0, &m_depthTest);
  SetEnabled(GL_STENCIL_TEST, m_bTargetHasStencil && rs[D3DRS_STENCILENABLE] != 0, &m_stencilTest);
  SetEnabled(GL_BLEND, rs[D3DRS_ALPHABLENDENABLE] != 0, &m_blend);
  SetEnabled(GL_CULL_FACE, rs[D3DRS_CULLMODE] != D3DCULL_NONE, &m_cull);
  const float slope = FloatOf(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
  const float bias = FloatOf(rs[D3DRS_DEPTHBIAS]);
  SetEnabled(GL_POLYGON_OFFSET_FILL, slope != 0.0f || bias != 0.0f, &m_polygonOffset);

  // The rest is compared as Direct3D states.
  static const uint32_t kStates[] = {
      D3DRS_ZFUNC,          D3DRS_ZWRITEENABLE,       D3DRS_STENCILFUNC,       D3DRS_STENCILREF,
      D3DRS_STENCILMASK,    D3DRS_STENCILWRITEMASK,   D3DRS_STENCILFAIL,       D3DRS_STENCILZFAIL,
      D3DRS_STENCILPASS,    D3DRS_TWOSIDEDSTENCILMODE, D3DRS_CCW_STENCILFAIL,  D3DRS_CCW_STENCILZFAIL,
      D3DRS_CCW_STENCILPASS, D3DRS_CCW_STENCILFUNC,   D3DRS_SRCBLEND,          D3DRS_DESTBLEND,
      D3DRS_BLENDOP,        D3DRS_SEPARATEALPHABLENDENABLE, D3DRS_SRCBLENDALPHA, D3DRS_DESTBLENDALPHA,
      D3DRS_BLENDOPALPHA,   D3DRS_BLENDFACTOR,        D3DRS_COLORWRITEENABLE,  D3DRS_COLORWRITEENABLE1,
      D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3, D3DRS_CULLMODE,        D3DRS_FILLMODE,
      D3DRS_DEPTHBIAS,      D3DRS_SLOPESCALEDEPTHBIAS, D3DRS_SRGBWRITEENABLE,  D3DRS_SHADEMODE,
      D3DRS_WRAP0,          D3DRS_POINTSCALEENABLE,
  };
  // The targets' kinds change what the masks and the bias mean.
  uint32_t targets = m_dwDepthBits;
  for (uint32_t i = 0; i < 4; ++i) targets |= m_aOpaqueTarget[i] ? (0x100u << i) : 0u;
  bool bChanged = !m_bRenderStatesValid || targets != m_dwStateTargets;
  for (uint32_t state : kStates) bChanged = bChanged || rs[state] != m_aRenderState[state];
  if (!bChanged) return;
  m_dwStateTargets = targets;
  for (uint32_t state : kStates) m_aRenderState[state] = rs[state];
  m_bRenderStatesValid = true;

  m_gl.glDepthFunc(Compare(rs[D3DRS_ZFUNC]));
  m_gl.glDepthMask(rs[D3DRS_ZWRITEENABLE] != 0 ? GL_TRUE : GL_FALSE);
  // Direct3D's clockwise faces are GL's front faces here; the counter-clockwise stencil
  // states apply to GL's back faces.
  const bool bTwoSided = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
  const GLint ref = static_cast<GLint>(rs[D3DRS_STENCILREF] & 0xFF);
  const GLuint mask = rs[D3DRS_STENCILMASK] & 0xFF;
  m_gl.glStencilFuncSeparate(GL_FRONT, Compare(rs[D3DRS_STENCILFUNC]), ref, mask);
  m_gl.glStencilOpSeparate(GL_FRONT, StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                           StencilOp(rs[D3DRS_STENCILPASS]));
  m_gl.glStencilFuncSeparate(GL_BACK, Compare(rs[bTwoSided ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC]), ref, mask);
  m_gl.glStencilOpSeparate(GL_BACK, StencilOp(rs[bTwoSided ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL]),
                           StencilOp(rs[bTwoSided ? D3DRS_CCW_STENCILZFAIL : D3DRS_STENCILZFAIL]),
                           StencilOp(rs[bTwoSided ? D3DRS_CCW_STENCILPASS : D3DRS_STENCILPASS]));
  m_gl.glStencilMaskSeparate(GL_FRONT_AND_BACK, rs[D3DRS_STENCILWRITEMASK] & 0xFF);

  // Both-alpha factors set source and destination together.
  uint32_t src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
  if (src == 12) {
    src = D3DBLEND_SRCALPHA;
    dst = D3DBLEND_INVSRCALPHA;
  } else if (src == 13) {
    src = D3DBLEND_INVSRCALPHA;
    dst = D3DBLEND_SRCALPHA;
  }
  const bool bSeparate = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
  const uint32_t srcAlpha = bSeparate ? rs[D3DRS_SRCBLENDALPHA] : src;
  const uint32_t dstAlpha = bSeparate ? rs[D3DRS_DESTBLENDALPHA] : dst;
  m_gl.glBlendFuncSeparate(BlendFactor(src), BlendFactor(dst), BlendFactor(srcAlpha), BlendFactor(dstAlpha));
  m_gl.glBlendEquationSeparate(BlendOp(rs[D3DRS_BLENDOP]), BlendOp(bSeparate ? rs[D3DRS_BLENDOPALPHA] : rs[D3DRS_BLENDOP]));
  float factor[4];
  ArgbTo4(rs[D3DRS_BLENDFACTOR], factor);
  m_gl.glBlendColor(factor[0], factor[1], factor[2], factor[3]);

  static const uint32_t kMasks[4] = {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2,
                                     D3DRS_COLORWRITEENABLE3};
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t m = rs[kMasks[i]];
    // An X format keeps its alpha opaque.
    const bool bAlpha = (m & D3DCOLORWRITEENABLE_ALPHA) != 0 && !m_aOpaqueTarget[i];
    m_gl.glColorMaski(i, (m & D3DCOLORWRITEENABLE_RED) != 0, (m & D3DCOLORWRITEENABLE_GREEN) != 0,
                      (m & D3DCOLORWRITEENABLE_BLUE) != 0, bAlpha);
  }
  if (rs[D3DRS_CULLMODE] != D3DCULL_NONE) m_gl.glCullFace(rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK);
  m_gl.glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                                        : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                                  : GL_FILL);
  // Direct3D's constant bias is in depth units; GL's in steps of the depth buffer.
  m_gl.glPolygonOffset(slope, bias * static_cast<float>(1u << m_dwDepthBits));
  if (rs[D3DRS_SRGBWRITEENABLE] != 0) Report("sRGB writes are not converted; colours are written as computed");
  if (rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT) Report("flat shading is drawn smooth");
  if (rs[D3DRS_WRAP0] != 0) Report("cylindrical texture wrapping is not drawn; coordinates wrap as usual");
  if (rs[D3DRS_POINTSCALEENABLE] != 0) Report("point scaling is not drawn; points keep their size");
}

// --- vertex input -------------------------------------------------------------------------------

bool CGlRenderer::ApplyVertexInput(const SGlProgram& program, const SGfxDraw& draw, bool* pInstanced,
                                   GLsizei* pInstances) {
  const CVertexDeclaration* pDecl = *m_view.ppDecl;
  if (pDecl == nullptr) return false;
  const auto& elements = pDecl->Elements();
  *pInstanced = false;
  *pInstances = 1;
  if (draw.bIndexed && draw.pIndexData == nullptr && (m_view.pStreams[0].freq & D3DSTREAMSOURCE_INDEXEDDATA) != 0) {
    *pInstances = static_cast<GLsizei>(m_view.pStreams[0].freq & ~D3DSTREAMSOURCE_INDEXEDDATA);
    *pInstanced = true;
  }
  for (const SGlProgram::SAttribute& a : program.attributes) {
    const D3DVERTEXELEMENT9* pElement = nullptr;
    for (const D3DVERTEXELEMENT9& e : elements) {
      if (e.Usage == a.byUsage && e.UsageIndex == a.byIndex) pElement = &e;
    }
    // Pre-transformed positions feed a program's position too.
    if (pElement == nullptr && a.byUsage == D3DDECLUSAGE_POSITION && a.byIndex == 0) {
      for (const D3DVERTEXELEMENT9& e : elements) {
        if (e.Usage == kUsagePositionT && e.UsageIndex == 0) pElement = &e;
      }
    }
    const auto location = static_cast<GLuint>(a.location);
    if (pElement == nullptr) {
      m_gl.glDisableVertexAttribArray(location);
      m_gl.glVertexAttrib4f(location, a.afDefault[0], a.afDefault[1], a.afDefault[2], a.afDefault[3]);
      continue;
    }
    GLuint buffer = 0;
    uint32_t offset = 0, stride = 0, divisor = 0;
    if (draw.pVertexData != nullptr && pElement->Stream == 0) {
      buffer = m_userVertices;
      stride = draw.dwVertexStride;
      m_gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    } else {
      const SGfxStream& stream = m_view.pStreams[pElement->Stream];
      if (stream.buffer == nullptr) return false;
      buffer = EnsureBuffer(stream.buffer, GL_ARRAY_BUFFER);
      offset = stream.offset;
      stride = stream.stride;
      if (*pInstanced && (stream.freq & D3DSTREAMSOURCE_INSTANCEDATA) != 0) {
        divisor = stream.freq & ~D3DSTREAMSOURCE_INSTANCEDATA;
      }
    }
    if (stride == 0) {
      // Every vertex reads the same element: one instance of a per-instance attribute.
      divisor = 1;
      if (!*pInstanced) *pInstanced = true;
    }
    const SAttribFormat format = AttribFormat(pElement->Type);
    m_gl.glVertexAttribPointer(location, format.size, format.type, format.normalized, static_cast<GLsizei>(stride),
                               reinterpret_cast<const void*>(static_cast<uintptr_t>(offset + pElement->Offset)));
    m_gl.glVertexAttribDivisor(location, divisor);
    m_gl.glEnableVertexAttribArray(location);
  }
  for (GLuint location = static_cast<GLuint>(program.attributes.size()); location < 16; ++location) {
    m_gl.glDisableVertexAttribArray(location);
  }
  return true;
}

// --- the draw -----------------------------------------------------------------------------------

void CGlRenderer::OnDraw(const SGfxDraw& draw) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (GfxIsPictureHeld() || !Enter("a draw") || !BindTargets()) return;
  const bool bPreTransformed = *m_view.ppVertexShader == nullptr && DeclHasPositionT();
  SGlStage* pVertex = VertexStage(bPreTransformed);
  uint32_t shadowMask = 0;
  SGlStage* pPixel = PixelStage(&shadowMask);
  SGlProgram* pProgram = Program(pVertex, pPixel, shadowMask);
  if (pProgram->bBroken) return;
  UseProgram(pProgram->name);
  ApplyUniforms(*pProgram, bPreTransformed);
  ApplyTextures(*pProgram);
  ApplyRenderStates(bPreTransformed);
  m_gl.glBindVertexArray(m_vao);
  const GLenum mode = PrimitiveMode(draw.eType);
  const GLsizei count = VertexCount(draw.eType, draw.dwPrimitives);
  if (draw.pVertexData != nullptr) {
    const uint64_t vertices = draw.bIndexed ? static_cast<uint64_t>(draw.dwMinIndex) + draw.dwVertices
                                            : static_cast<uint64_t>(count);
    m_gl.glBindBuffer(GL_ARRAY_BUFFER, m_userVertices);
    m_gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices * draw.dwVertexStride), draw.pVertexData,
                      GL_STREAM_DRAW);
  }
  bool bInstanced = false;
  GLsizei instances = 1;
  if (!ApplyVertexInput(*pProgram, draw, &bInstanced, &instances)) return;
  if (!draw.bIndexed) {
    const GLint first = draw.pVertexData != nullptr ? 0 : static_cast<GLint>(draw.dwStartVertex);
    m_gl.glDrawArraysInstanced(mode, first, count, instances);
  } else if (draw.pIndexData != nullptr) {
    const GLenum type = draw.eIndexFormat == D3DFMT_INDEX32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const size_t size = draw.eIndexFormat == D3DFMT_INDEX32 ? 4 : 2;
    m_gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_userIndices);
    m_gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(size * static_cast<size_t>(count)),
                      draw.pIndexData, GL_STREAM_DRAW);
    m_gl.glDrawElementsInstancedBaseVertex(mode, count, type, nullptr, instances, 0);
  } else {
    gfx_internal::CIndexBuffer* pIndices = *m_view.ppIndices;
    if (pIndices == nullptr) return;
    EnsureBuffer(pIndices, GL_ELEMENT_ARRAY_BUFFER);
    const GLenum type = pIndices->IndexSize() == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const uintptr_t offset = static_cast<uintptr_t>(draw.dwStartIndex) * pIndices->IndexSize();
    m_gl.glDrawElementsInstancedBaseVertex(mode, count, type, reinterpret_cast<const void*>(offset), instances,
                                           draw.iBaseVertex);
  }
  MarkTargetsWritten();
}

}  // namespace plat::gl
