/*
 * Moves and fades single weather particles, and collects their quads in a dynamic vertex stream
 * that is drawn batch by batch. For each fill, BeginFill locks the stream and empties the list,
 * the caller writes quads at GetNextQuad and closes each group with AddBatch, and EndFill unlocks
 * the stream before Draw uses it. m_dwUsed counts quads, not vertices, and gives both the next
 * write position and each batch's start. The index stream is filled once in Create, since the quad
 * pattern does not change.
 */
#include "effect/weather/weather_display_list.h"

#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/render/vertex_stream_lock.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"
#include "platform/gfx.h"

namespace Effect {

namespace {

// Engine codes: declaration types, stream usage, index format, primitive kind.
constexpr int8_t kListFloat2 = 1;
constexpr int8_t kListFloat4 = 3;
constexpr int8_t kListColour = 14;
constexpr uint32_t kListStatic = 0;
constexpr uint32_t kListDynamic = 1;
constexpr uint32_t kListIndex32 = 2;
constexpr uint32_t kListTriangles = 3;

// The offsets 0, 16 and 20 are those of S_WEATHER_VERTEX's fields; a change to either must be made
// in both.
constexpr zeb2::S_DX9_VERTEX_ELEMENT kListElements[3] = {
    {0, 0, kListFloat4, 0, plat::D3DDECLUSAGE_POSITION, 0},
    {0, 16, kListColour, 0, plat::D3DDECLUSAGE_COLOR, 0},
    {0, 20, kListFloat2, 0, plat::D3DDECLUSAGE_TEXCOORD, 0},
};

// One untextured stage for the shader's input layout.
constexpr zeb2::S_SHADER_INPUT_DESC kListInputDesc = {1, 1, -1, 0, {{0, 0, 1, 0, 4, 4}}};

// Material colours of the weather pass: white, emissive off, power 16.
constexpr S_VECTOR4 kListMaterial[4] = {
    {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 16.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
constexpr uint32_t kListMaterialSources = 0x22;

template <class T>
void DropListPart(T** pp) {
  if (*pp != nullptr) zeb2::CDX9System::ReleaseResource(*pp);
  *pp = nullptr;
}

float AxisOf(const S_VECTOR4& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
float& AxisOf(S_VECTOR4& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

}  // namespace

void CWeatherBaseParticle::Update(const S_VECTOR4& vLower, const S_VECTOR4& vUpper, float fFade, float fStep,
                                  float fEdgeStep) {
  m_vPosition.x += m_vVelocity.x;
  m_vPosition.y += m_vVelocity.y;
  m_vPosition.z += m_vVelocity.z;
  m_vPosition.w += m_vVelocity.w;
  bool bInside = true;
  for (int i = 0; i < 3; ++i) {
    const float fSize = AxisOf(vUpper, i) - AxisOf(vLower, i);
    float& fPos = AxisOf(m_vPosition, i);
    // A particle past a face drifts on while its edge fade runs down, and wraps only once the fade
    // falls below 0. With a step of 0.25 from 1, that is the fifth update outside. Adding the full
    // size keeps the overshoot: 3 below the lower face becomes 3 below the upper one. Being
    // outside on two axes costs two steps an update.
    if (fPos < AxisOf(vLower, i)) {
      bInside = false;
      m_fEdgeFade -= fEdgeStep;
      if (m_fEdgeFade < 0.0f) {
        fPos += fSize;
        m_fEdgeFade = 0.0f;
      }
    }
    if (fPos > AxisOf(vUpper, i)) {
      bInside = false;
      m_fEdgeFade -= fEdgeStep;
      if (m_fEdgeFade < 0.0f) {
        fPos -= fSize;
        m_fEdgeFade = 0.0f;
      }
    }
  }
  // The update that wraps still counts as outside, so the particle is invisible at its jump and
  // fades in from the next update.
  if (bInside) m_fEdgeFade += fEdgeStep;
  m_fEdgeFade = m_fEdgeFade < 0.0f ? 0.0f : m_fEdgeFade > 1.0f ? 1.0f : m_fEdgeFade;

  // The factor 2 and the clamp make a plateau. With a lifetime of 4 and both fades at 1, age 0.5
  // gives 0.5 / 2 * 2 = 0.5, ages 1 to 3 give 1, and 3.5 gives 0.5 again. A killed particle has
  // lifetime 0 and takes alpha 0 without the division.
  const float fHalf = m_fLifetime * 0.5f;
  const float t = m_fAge < fHalf ? m_fAge : m_fLifetime - m_fAge;
  float fAlpha = fHalf > 0.0f ? t / fHalf * 2.0f * fFade * m_fEdgeFade : 0.0f;
  m_fAlpha = fAlpha < 0.0f ? 0.0f : fAlpha > 1.0f ? 1.0f : fAlpha;
  m_fAge += fStep;
}

CWeatherDisplayList::~CWeatherDisplayList() { Release(); }

bool CWeatherDisplayList::Create(uint32_t dwCapacity, zeb2::CShader* pShader) {
  Release();
  m_dwCapacity = dwCapacity;
  m_pShader = pShader;
  m_pWrite = nullptr;
  m_dwUsed = m_dwBatchCount = 0;
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  // The limit keeps the vertex byte count within 32 bits, and with it the index size, which needs
  // only 24 bytes a quad against 112.
  if (pDevice == nullptr || dwCapacity == 0 || dwCapacity > 0xFFFFFFFFu / kQuadBytes) return false;
  m_pDecl = pDevice->CreateVertexDeclaration(kListElements, 3);
  if (m_pDecl == nullptr) return false;
  m_pVertices = pDevice->CreateVertexStream(dwCapacity * kQuadBytes, kListDynamic, nullptr);
  if (m_pVertices == nullptr) return false;
  m_pIndices = pDevice->CreateIndexStream(dwCapacity * 24, kListIndex32, kListStatic, nullptr);
  if (m_pIndices == nullptr) return false;
  auto* pIndex = static_cast<uint32_t*>(m_pIndices->Lock(0, 0, 0));
  if (pIndex == nullptr) return false;
  for (uint32_t k = 0; k < dwCapacity; ++k) {
    // Quad 1 gets the indices 4, 5, 6 and 5, 7, 6: two triangles sharing the edge between its
    // second and third vertices.
    const uint32_t v = 4 * k;
    uint32_t* p = pIndex + 6 * size_t{k};
    p[0] = v, p[1] = v + 1, p[2] = v + 2, p[3] = v + 1, p[4] = v + 3, p[5] = v + 2;
  }
  m_pIndices->Unlock();
  return true;
}

void CWeatherDisplayList::Release() {
  // An open lock is ended first, while the stream it belongs to still exists.
  if (m_pWrite != nullptr) EndFill();
  DropListPart(&m_pDecl);
  DropListPart(&m_pVertices);
  DropListPart(&m_pIndices);
  m_dwUsed = m_dwBatchCount = 0;
}

bool CWeatherDisplayList::BeginFill() {
  if (m_pWrite != nullptr || !IsCreated()) return false;
  void* pData = nullptr;
  zeb2::LockVertexStream(m_pVertices, &pData, zeb2::kStreamLockWrite);
  if (pData == nullptr) return false;
  m_pWrite = static_cast<S_WEATHER_VERTEX*>(pData);
  m_dwUsed = m_dwBatchCount = 0;
  return true;
}

void CWeatherDisplayList::EndFill() {
  if (m_pWrite == nullptr) return;
  m_pVertices->Unlock();
  m_pWrite = nullptr;
}

void CWeatherDisplayList::AddBatch(const zeb2::S_DX9_GD_TEX_CTX* pTexture, uint32_t dwBlendMode, uint32_t dwCount) {
  // A refused batch leaves m_dwUsed alone, so the next quads overwrite its own. With capacity 500
  // and 480 used, 20 quads fit and 21 are refused whole.
  if (m_pWrite == nullptr || dwCount == 0 || m_dwBatchCount >= kMaxBatches || dwCount > m_dwCapacity - m_dwUsed)
    return;
  m_aBatch[m_dwBatchCount++] = {pTexture, dwBlendMode, m_dwUsed, dwCount};
  m_dwUsed += dwCount;
}

void CWeatherDisplayList::Draw() {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (m_dwBatchCount == 0 || pDevice == nullptr || !IsCreated()) return;
  pDevice->SetZWriteEnable(false);
  if (m_pShader != nullptr && m_pShader->Begin()) {
    m_pShader->RequireKey2(0, 0, false, 0);
    if (zeb2::CShaderStateManager* pManager = m_pShader->GetStateManager()) {
      pManager->SetBonePaletteMatrix(0, zeb2::kIdentity);
      pManager->UploadBoneMatrices(0, 1);
    }
    m_pShader->SetTextureStageBlock(&kListInputDesc, nullptr, 0);
    m_pShader->RequireKey3(kListMaterialSources, kListMaterial);
    const uint32_t uPasses = m_pShader->GetPassCount();
    for (uint32_t p = 0; p < uPasses; ++p) {
      m_pShader->SetPass(p);
      m_pShader->CommitChanges();
      pDevice->SetVertexDeclaration(m_pDecl);
      pDevice->SetStreamSource(0, m_pVertices, sizeof(S_WEATHER_VERTEX), 0);
      pDevice->SetIndexStream(m_pIndices);
      for (uint32_t b = 0; b < m_dwBatchCount; ++b) {
        const S_WEATHER_BATCH& batch = m_aBatch[b];
        pDevice->SetTexture(0, batch.pTexture, true);
        pDevice->SetBlendMode(batch.dwBlendMode);
        // A batch of 5 quads from quad 10 uses 20 vertices from vertex 40 and 30 indices from
        // index 60.
        pDevice->DrawIndexedPrimitive(kListTriangles, 4 * batch.dwFirst, 4 * batch.dwCount, 6 * batch.dwFirst,
                                      6 * batch.dwCount);
      }
      m_pShader->ResetPass();
    }
    m_pShader->End();
  }
  // These run even when the shader did not begin, and set fixed values rather than the caller's
  // earlier ones.
  pDevice->SetBlendMode(kWeatherBlendAlpha);
  pDevice->SetZWriteEnable(true);
}

}  // namespace Effect
