/*
 * Builds an additively blended ribbon behind a moving line or a set of joints and draws it. An
 * Update samples the row points, PushSamples enters them in each row's history, FitCurves turns
 * each history into one cubic per axis, and BuildGrid evaluates the cubics into the vertex stream
 * that Draw submits. The steps depend on that order, since each reads what the one before left in
 * the members. The fit matrices and the stencil reference are shared by all ribbons, while
 * histories, coefficients and buffers belong to the object.
 */
#include "effect/trails/locus_effect.h"

#include <cmath>
#include <cstring>

#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/render/vertex_stream_lock.h"
#include "engine/scene/model/model_object.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"
#include "platform/gfx.h"

namespace Effect {

namespace {

constexpr uint32_t kLocusUsageDynamic = 1;
constexpr uint32_t kLocusUsageStatic = 0;
constexpr uint32_t kLocusIndexFormat32 = 2;
constexpr uint32_t kLocusPrimTriangleList = 3;
// Engine compare codes (the device's values less one), stencil operations and culling.
constexpr uint32_t kLocusCompareGreater = 4;
// Direct3D 9 numbers less-or-equal 4 and not-equal 6, hence 3 and 5 here.
constexpr uint32_t kLocusCompareLessEqual = 3;
constexpr uint32_t kLocusCompareNotEqual = 5;
constexpr uint32_t kLocusStencilKeep = 0;
constexpr uint32_t kLocusStencilReplace = 2;
constexpr uint32_t kLocusCullNone = 1;
// Blend words: add, source alpha, one (additive), then add, source alpha, inverse
// source alpha (the usual blend, restored after the trail).
constexpr uint32_t kLocusBlendAdditive = 0x04110400u;
constexpr uint32_t kLocusBlendAlpha = 0x14510400u;
constexpr uint32_t kLocusMaterialWord = 0x22;

// The stamp the next ribbon will use. Draw advances it, so two ribbons drawn in succession carry
// different values and the first does not mask the second.
uint32_t g_dwLocusStencilReference = 0;

// The fit's shared matrices: powers P[i][k] = t_k^i and the L·D·Lᵀ decomposition of
// the normal matrix, L below the diagonal and D on it.
struct S_LOCUS_FIT_MATRICES {
  float afPower[4][kLocusHistory];
  // Above the diagonal the plain normal matrix values remain, so a solver has to read Lᵀ mirrored,
  // as n[k][i].
  float afNormal[4][4];
  bool bBuilt;
};
S_LOCUS_FIT_MATRICES g_LocusFit = {};

// Clearing the pointer after the release makes a second call on the same member do nothing.
template <class T>
void DropLocusResource(T** ppResource) {
  if (*ppResource != nullptr) zeb2::CDX9System::ReleaseResource(*ppResource);
  *ppResource = nullptr;
}

// t runs from 0 at the newest end of the history to 1 at the oldest, the same range the fit's
// sample times cover.
S_VECTOR4 LocusRowPoint(const S_VECTOR4 (&avCubic)[3], float t) {
  return {CLocusEffectGeometry::EvaluateCubic(avCubic[0], t), CLocusEffectGeometry::EvaluateCubic(avCubic[1], t),
          CLocusEffectGeometry::EvaluateCubic(avCubic[2], t), 1.0f};
}

}  // namespace

uint32_t GetTrailStencilReference() { return g_dwLocusStencilReference; }
void SetTrailStencilReference(uint32_t dwReference) { g_dwLocusStencilReference = dwReference; }

// --- the fit ------------------------------------------------------------------------------------

void CLocusEffectGeometry::BuildFitMatrices() {
  float afTime[kLocusHistory];
  // Sample times are fixed fractions, 0, 1/7, up to 7/7, and do not depend on frame time. That is
  // why one set of matrices serves every row, axis and ribbon.
  for (uint32_t k = 0; k < kLocusHistory; ++k) afTime[k] = static_cast<float>(k) / 7.0f;
  for (uint32_t i = 0; i < 4; ++i) {
    for (uint32_t k = 0; k < kLocusHistory; ++k) {
      float f = 1.0f;
      for (uint32_t e = 0; e < i; ++e) f *= afTime[k];
      g_LocusFit.afPower[i][k] = f;
    }
  }
  float (&n)[4][4] = g_LocusFit.afNormal;
  for (uint32_t i = 0; i < 4; ++i) {
    for (uint32_t j = 0; j < 4; ++j) {
      float fSum = 0.0f;
      for (uint32_t k = 0; k < kLocusHistory; ++k) fSum += g_LocusFit.afPower[i][k] * g_LocusFit.afPower[j][k];
      n[i][j] = fSum;
    }
  }
  // Power 0 is 1 at every sample, so this entry is simply the sample count, eight, in step with
  // the division by 7 above.
  n[0][0] = 8.0f;
  // L·D·Lᵀ in place: D on the diagonal, L's multipliers below it.
  for (uint32_t j = 0; j < 4; ++j) {
    // Worked for the second column: n[1][0] is 4 and n[0][0] is 8, so the multiplier is 0.5. With
    // n[1][1] at 140/49, about 2.857, D becomes 2.857 - 0.5 * 0.5 * 8, about 0.857.
    float d = n[j][j];
    for (uint32_t k = 0; k < j; ++k) d -= n[j][k] * n[j][k] * n[k][k];
    n[j][j] = d;
    for (uint32_t i = j + 1; i < 4; ++i) {
      float v = n[i][j];
      for (uint32_t k = 0; k < j; ++k) v -= n[i][k] * n[j][k] * n[k][k];
      n[i][j] = v / d;
    }
  }
  g_LocusFit.bBuilt = true;
}

// Least-squares fit of four coefficients to one axis of one row's history. With more samples than
// coefficients the curve smooths the motion and need not pass through the samples. The matrices
// are built on the first call and reused afterwards.
S_VECTOR4 CLocusEffectGeometry::FitCubic(const float* pfSamples) {
  if (!g_LocusFit.bBuilt) BuildFitMatrices();
  const float (&n)[4][4] = g_LocusFit.afNormal;
  float c[4];
  for (uint32_t i = 0; i < 4; ++i) {
    float b = 0.0f;
    for (uint32_t k = 0; k < kLocusHistory; ++k) b += g_LocusFit.afPower[i][k] * pfSamples[k];
    c[i] = b;
  }
  // Forward through L, divide by D, back through Lᵀ.
  for (uint32_t i = 1; i < 4; ++i) {
    for (uint32_t k = 0; k < i; ++k) c[i] -= n[i][k] * c[k];
  }
  for (uint32_t i = 0; i < 4; ++i) c[i] /= n[i][i];
  // The unsigned index is tested before it is decremented, so the body sees 2, 1, 0 and the loop
  // ends without running below zero. c[3] is already final after the division.
  for (uint32_t i = 3; i-- > 0;) {
    for (uint32_t k = i + 1; k < 4; ++k) c[i] -= n[k][i] * c[k];
  }
  // Highest power first: x holds the cubic term and w the constant.
  return {c[3], c[2], c[1], c[0]};
}

// --- life -----------------------------------------------------------------------------------------

CLocusEffectGeometry::~CLocusEffectGeometry() { ReleaseBuffers(); }

// Releases whatever the object held first, so it can be called again on a live one. dwRows counts
// the strips between row points, so a ribbon of 3 rows has 4 points across.
bool CLocusEffectGeometry::Initialize(uint32_t dwRows) {
  Release();
  if (dwRows == 0 || dwRows > kLocusMaxRows) return false;
  m_dwColumns = kLocusColumns;
  m_dwRows = dwRows;
  if (!CreateBuffers()) {
    m_dwRows = 0;
    return false;
  }
  for (S_VECTOR4& v : m_avRowPosition) v = {0.0f, 0.0f, 0.0f, 1.0f};
  std::memset(m_avCoefficients, 0, sizeof m_avCoefficients);
  std::memset(m_afHistory, 0, sizeof m_afHistory);
  m_dwSamplesPushed = 0;
  m_dwFade = 0;
  m_bGridValid = false;
  return true;
}

// Needs m_dwRows and m_dwColumns set beforehand. Sampled history and coefficients are not touched,
// and if one of the three resources is missing the others are released too.
bool CLocusEffectGeometry::CreateBuffers() {
  ReleaseBuffers();
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pDevice == nullptr || m_dwRows == 0 || m_dwRows > kLocusMaxRows) return false;
  // The offsets have to match S_LOCUS_VERTEX: four position floats from 0, the packed colour at 16
  // and two texture coordinates from 20.
  static constexpr zeb2::S_DX9_VERTEX_ELEMENT kElements[3] = {
      {0, 0, 3, 0, plat::D3DDECLUSAGE_POSITION, 0},
      {0, 16, 14, 0, plat::D3DDECLUSAGE_COLOR, 0},
      {0, 20, 1, 0, plat::D3DDECLUSAGE_TEXCOORD, 0},
  };
  // Sized for the largest ribbon; the row check above keeps the writes inside it.
  uint32_t adwIndices[kLocusMaxRows * kLocusColumns * 6];
  uint32_t* p = adwIndices;
  const uint32_t dwStride = m_dwColumns + 1;
  for (uint32_t r = 0; r < m_dwRows; ++r) {
    for (uint32_t u = 0; u < m_dwColumns; ++u) {
      // Two triangles per cell, sharing the diagonal from a to b + 1. With 10 columns the stride
      // is 11, so row 1, column 2 gives a = 13 and b = 24, and the triangles 13, 24, 25 and 13,
      // 25, 14.
      const uint32_t a = dwStride * r + u;
      const uint32_t b = dwStride * (r + 1) + u;
      *p++ = a, *p++ = b, *p++ = b + 1;
      *p++ = a, *p++ = b + 1, *p++ = a + 1;
    }
  }
  m_pDecl = pDevice->CreateVertexDeclaration(kElements, 3);
  m_pVertices = pDevice->CreateVertexStream(VertexCount() * sizeof(S_LOCUS_VERTEX), kLocusUsageDynamic, nullptr);
  m_pIndices = pDevice->CreateIndexStream(IndexCount() * sizeof(uint32_t), kLocusIndexFormat32, kLocusUsageStatic, adwIndices);
  if (!IsReady()) {
    ReleaseBuffers();
    return false;
  }
  return true;
}

void CLocusEffectGeometry::Release() {
  std::memset(m_avCoefficients, 0, sizeof m_avCoefficients);
  std::memset(m_afHistory, 0, sizeof m_afHistory);
  m_dwSamplesPushed = 0;
  m_dwFade = 0;
  m_bGridValid = false;
  // The texture is only forgotten here, not released, unlike the three buffers.
  m_pTexture = nullptr;
  ReleaseBuffers();
}

void CLocusEffectGeometry::ReleaseBuffers() {
  DropLocusResource(&m_pDecl);
  DropLocusResource(&m_pVertices);
  DropLocusResource(&m_pIndices);
}

// --- per frame ------------------------------------------------------------------------------------

void CLocusEffectGeometry::PushSamples() {
  // One more point than rows, because both edges of the ribbon are sampled.
  const uint32_t dwSampleRows = m_dwRows + 1;
  for (uint32_t r = 0; r < dwSampleRows && r <= kLocusMaxRows; ++r) {
    const float afValue[3] = {m_avRowPosition[r].x, m_avRowPosition[r].y, m_avRowPosition[r].z};
    for (uint32_t a = 0; a < 3; ++a) {
      float* pf = m_afHistory[r][a];
      pf[0] = afValue[a];
      // The first push fills the whole history with one value, so a new ribbon starts collapsed at
      // its current position and does not stretch from the origin.
      if (m_dwSamplesPushed == 0) {
        for (uint32_t k = 1; k < kLocusHistory; ++k) pf[k] = pf[0];
      } else {
        std::memmove(pf + 1, pf, (kLocusHistory - 1) * sizeof(float));
      }
    }
  }
  ++m_dwSamplesPushed;
}

void CLocusEffectGeometry::FitCurves() {
  const uint32_t dwSampleRows = m_dwRows + 1;
  for (uint32_t r = 0; r < dwSampleRows && r <= kLocusMaxRows; ++r) {
    for (uint32_t a = 0; a < 3; ++a) m_avCoefficients[r][a] = FitCubic(m_afHistory[r][a]);
  }
}

// Clears the valid flag first, so after a failed build Draw submits no triangles. The colour's top
// byte is the ribbon's peak alpha; fFlare sets how strongly movement widens the older columns.
bool CLocusEffectGeometry::BuildGrid(uint32_t dwColour, float fFlare) {
  m_bGridValid = false;
  if (m_pVertices == nullptr || m_dwRows == 0) return false;
  void* pData = nullptr;
  zeb2::LockVertexStream(m_pVertices, &pData, zeb2::kStreamLockWrite);
  if (pData == nullptr) return false;
  S_LOCUS_VERTEX* pVertices = static_cast<S_LOCUS_VERTEX*>(pData);
  const uint32_t dwColumns = m_dwColumns;
  const uint32_t dwRows = m_dwRows;
  const float fAlpha = static_cast<float>(dwColour >> 24);
  const uint32_t dwRgb = dwColour & 0x00FFFFFFu;
  // Every row's point and every column's ramp and spread first, then the vertices in
  // stream order.
  S_VECTOR4 aavPoint[kLocusColumns + 1][kLocusMaxRows + 1];
  float afSpread[kLocusColumns + 1];
  // Per column: the colour of an inner vertex (edge vertices keep alpha 0) and u.
  uint32_t adwInner[kLocusColumns + 1];
  float afU[kLocusColumns + 1];
  for (uint32_t u = 0; u <= dwColumns; ++u) {
    const float t = static_cast<float>(u) / static_cast<float>(dwColumns);
    for (uint32_t r = 0; r <= dwRows; ++r) aavPoint[u][r] = LocusRowPoint(m_avCoefficients[r], t);
    float fRamp = static_cast<float>(dwColumns - u) / static_cast<float>(dwColumns);
    // A fade count of 0 means no fading at all, not fully faded. A running count scales the ramp
    // by its share of kLocusFadeFrames.
    if (m_dwFade > 0) fRamp = fRamp * static_cast<float>(m_dwFade) / static_cast<float>(kLocusFadeFrames);
    // Keeps alpha times ramp within one byte, so the shift below cannot spill into other bits.
    fRamp = fRamp < 0.0f ? 0.0f : (fRamp > 1.0f ? 1.0f : fRamp);
    const bool bEdgeColumn = u == 0 || u == dwColumns;
    // With 10 columns, alpha 200 and no fade, column 5 has a ramp of 0.5 and gets alpha 100.
    // Column 0 would have the full ramp but is an edge, so the ribbon is brightest at column 1.
    adwInner[u] = (static_cast<uint32_t>(fAlpha * (bEdgeColumn ? 0.0f : fRamp)) << 24) | dwRgb;
    afU[u] = static_cast<float>(u) / static_cast<float>(dwColumns + 1);
    // The tip's travel from the newest sample spreads the older columns.
    const float fTravel = u == 0 ? 0.0f : Vec3Distance(&aavPoint[u][dwRows], &aavPoint[0][dwRows]);
    // With a travel of 2 and a flare of 0.1 the factor is 1.2: each point of the column moves to
    // 1.2 times its distance from the row 0 point, which itself stays put.
    afSpread[u] = 1.0f + fTravel * fFlare;
  }
  const uint32_t dwEdge = dwRgb;  // alpha 0
  S_LOCUS_VERTEX* pv = pVertices;
  for (uint32_t r = 0; r <= dwRows; ++r) {
    // Runs from rows / (rows + 1) at row 0 down to 0 at the last row; with 3 rows that is 0.75,
    // 0.5, 0.25, 0.
    const float fV = static_cast<float>(dwRows - r) / static_cast<float>(dwRows + 1);
    const bool bEdgeRow = r == 0 || r == dwRows;
    for (uint32_t u = 0; u <= dwColumns; ++u, ++pv) {
      const S_VECTOR4& vBase = aavPoint[u][0];
      const S_VECTOR4& vPoint = aavPoint[u][r];
      const float fSpread = afSpread[u];
      if (fSpread == 1.0f) {
        // No spread: the ribbon passes exactly through the fitted points.
        pv->afPosition[0] = vPoint.x, pv->afPosition[1] = vPoint.y, pv->afPosition[2] = vPoint.z;
      } else {
        pv->afPosition[0] = vBase.x + (vPoint.x - vBase.x) * fSpread;
        pv->afPosition[1] = vBase.y + (vPoint.y - vBase.y) * fSpread;
        pv->afPosition[2] = vBase.z + (vPoint.z - vBase.z) * fSpread;
      }
      pv->afPosition[3] = 1.0f;
      pv->dwColour = bEdgeRow ? dwEdge : adwInner[u];
      pv->afUV[0] = afU[u];
      pv->afUV[1] = fV;
    }
  }
  m_pVertices->Unlock();
  m_bGridValid = true;
  return true;
}

// False means no shader or no device. True does not promise that anything was drawn: without a
// valid grid, or when the shader's Begin fails, only device states are set.
bool CLocusEffectGeometry::Draw(zeb2::CShader* pShader) {
  if (pShader == nullptr) return false;
  zeb2::CDX9GraphicsDevice* pDevice = pShader->GetDevice();
  if (pDevice == nullptr) pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pDevice == nullptr) return false;
  pDevice->SetZFunc(kLocusCompareLessEqual);
  pDevice->SetZEnable(true);
  pDevice->SetZWriteEnable(false);
  pDevice->SetAlphaTestEnable(false);
  pDevice->SetAlphaFunc(kLocusCompareGreater, 0);
  pDevice->SetAlphaBlendEnable(true);
  pDevice->SetCullMode(kLocusCullNone);
  pDevice->SetBlendMode(kLocusBlendAdditive);
  if (m_bGridValid && pShader->Begin()) {
    pShader->RequireKey2(0, 0, false, 0);
    if (zeb2::CShaderStateManager* pManager = pShader->GetStateManager()) {
      // Palette matrix 0 is the identity: the vertices are world positions.
      pManager->SetBonePaletteMatrix(0, zeb2::kIdentity);
      pManager->UploadBoneMatrices(0, 1);
    }
    static constexpr S_VECTOR4 kMaterial[4] = {
        {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    pShader->RequireKey3(kLocusMaterialWord, kMaterial);
    zeb2::S_SHADER_INPUT_DESC desc{};
    desc.wItemCount = 1;
    desc.wChannelCount = 1;
    desc.nSpecial = -1;
    desc.aItems[0] = {0, 0, 1, 1, 4, 4};
    pShader->SetTextureStageBlock(&desc, nullptr, 0);

    // The ribbon's triangles overlap: the stencil lets each pixel take one blend of
    // the trail.
    pDevice->SetStencilEnable(true);
    // A pixel passes while its stencil differs from the reference and is then stamped with it, so
    // a later triangle of the same ribbon fails there.
    pDevice->SetStencilFunc(kLocusCompareNotEqual, g_dwLocusStencilReference, 0xFF);
    pDevice->SetStencilOps(kLocusStencilKeep, kLocusStencilKeep, kLocusStencilReplace);
    // Advanced only after the device has been given the current value. After 255 it goes back to
    // 1, skipping 0.
    g_dwLocusStencilReference = g_dwLocusStencilReference >= 255 ? 1 : g_dwLocusStencilReference + 1;
    zeb2::SetShaderMode(pShader, 0);

    const uint32_t dwPasses = pShader->GetPassCount();
    for (uint32_t i = 0; i < dwPasses; ++i) {
      pShader->SetPass(i);
      pShader->CommitChanges();
      pDevice->SetTexture(0, m_pTexture, true);
      pDevice->SetVertexDeclaration(m_pDecl);
      pDevice->SetStreamSource(0, m_pVertices, sizeof(S_LOCUS_VERTEX), 0);
      pDevice->SetIndexStream(m_pIndices);
      pDevice->DrawIndexedPrimitive(kLocusPrimTriangleList, 0, VertexCount(), 0, IndexCount());
      pShader->ResetPass();
    }
    pShader->End();
  }
  // Reached whether or not triangles were drawn, because the additive blend was set before that
  // was decided.
  pDevice->SetBlendMode(kLocusBlendAlpha);
  if (pDevice->GetStencilEnableState() != 0) pDevice->SetStencilEnable(false);
  return true;
}

// --- sampling ---------------------------------------------------------------------------------------

bool CLineLocusEffect::Update() {
  if (m_pNodeSource == nullptr || m_dwRows == 0) return false;
  S_MATRIX44 m;
  m_pNodeSource->GetNodeMatrix(m_dwNode, &m);
  // The sampled segment lies along the node's own x axis, starting at m_vPoint and m_fLength long.
  const S_VECTOR4 vEnd = {m_vPoint.x + m_fLength, m_vPoint.y, m_vPoint.z, m_vPoint.w};
  S_VECTOR4 a;
  S_VECTOR4 b;
  Vec4Transform(&a, &m, &m_vPoint);
  Vec4Transform(&b, &m, &vEnd);
  for (uint32_t i = 0; i <= m_dwRows && i <= kLocusMaxRows; ++i) {
    // Row 0 lies on m_vPoint, the end BuildGrid keeps fixed when it spreads a column, and the last
    // row on the far end. With 4 rows the fractions are 0, 0.25, 0.5, 0.75 and 1.
    const float f = static_cast<float>(i) / static_cast<float>(m_dwRows);
    m_avRowPosition[i] = {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, 1.0f};
  }
  return true;
}

// Each joint supplies one row point directly, with no interpolation between joints. Points past
// the joint count keep their earlier values, and PushSamples reads m_dwRows + 1 of them.
bool CMultiJointLocusEffect::Update() {
  if (m_pNodeSource == nullptr || m_dwNodeCount < 2) return false;
  const uint32_t dwCount = m_dwNodeCount < kNodeCount ? m_dwNodeCount : kNodeCount;
  for (uint32_t k = 0; k < dwCount; ++k) {
    S_MATRIX44 m;
    m_pNodeSource->GetNodeMatrix(m_adwNodes[k], &m);
    // Elements 12 to 14 are the translation of the node's matrix, that is the joint's position.
    m_avRowPosition[k] = {m.m[12], m.m[13], m.m[14], m.m[15]};
  }
  return true;
}

}  // namespace Effect
