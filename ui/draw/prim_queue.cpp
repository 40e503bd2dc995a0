// The primitive queue: ranges, the flush, the state caches and the 2D programs.
#include "ui/draw/prim_queue.h"

#include <new>

#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "engine/system/byte_reader.h"
#include "engine/render/dx9_graphics_device.h"
#include "platform/gfx.h"

using zeb2::ByteReader;
using zeb2::CDX9GraphicsDevice;

namespace {

CPrimQueue* g_pPrimQueue = nullptr;

// Combine mode index 0..3 -> device combine mode (4..6 use device mode 5 with a program).
constexpr uint32_t kCombineToDevice[4] = {3, 4, 1, 0};
constexpr uint32_t kProgramCombineMode = 5;
constexpr uint32_t kCombineWithProgramFirst = 4;
constexpr uint32_t kCombineLimit = 7;

// Blend index -> packed blend mode, colour writes, alpha test.
struct SBlendEntry {
  uint32_t dwPacked;
  bool bColor;
  bool bAlpha;
  bool bAlphaTest;
};
constexpr SBlendEntry kBlendTable[8] = {
    {0x14510400u, true, true, true},   // add, source alpha, inverse source alpha
    {0x04110400u, true, true, true},   // add, source alpha, one
    {0x04110422u, true, true, true},   // reverse subtract, source alpha, one
    {0x24920800u, true, true, true},   // add, destination alpha, inverse destination alpha
    {0x04120800u, true, true, true},   // add, destination alpha, one
    {0x00010400u, true, true, false},  // add, source alpha, zero
    {0x00010400u, false, true, false}, // the same, alpha only
    {0x14510400u, true, false, true},  // as 0, colour only
};

// Depth compare index -> engine compare code.
constexpr uint32_t kDepthToCode[7] = {7, 1, 2, 3, 4, 5, 6};
constexpr uint32_t kDefaultDepth = 3;

// Render-state values of the base states.
constexpr uint32_t kAlphaFuncGreater = 4;

}  // namespace

CPrimQueue* GetPrimQueue() { return g_pPrimQueue; }

CPrimQueue* CPrimQueue::Create() {
  if (g_pPrimQueue != nullptr) return g_pPrimQueue;
  void* pMemory = GetGameHeap().AllocAligned(sizeof(CPrimQueue), alignof(CPrimQueue));
  if (pMemory == nullptr) return nullptr;
  g_pPrimQueue = new (pMemory) CPrimQueue();
  g_pPrimQueue->Reset();
  return g_pPrimQueue;
}

void CPrimQueue::Destroy() {
  CPrimQueue* pQueue = g_pPrimQueue;
  if (pQueue == nullptr) return;
  pQueue->Release();
  g_pPrimQueue = nullptr;
  pQueue->~CPrimQueue();
  GetGameHeap().Free(pQueue);
}

void CPrimQueue::Empty() {
  m_pWrite = m_aRanges;
  m_nRangeCount = 0;
  m_aRanges[0].pFirst = nullptr;
  m_dwCombine = kNoCombine;
  m_dwBlend = kNoBlend;
  m_dwDepth = kNoDepth;
  m_pTexture = nullptr;
  m_bTransformBound = false;
}

void CPrimQueue::Reset() {
  Empty();
  LoadPrograms();
}

void CPrimQueue::LoadPrograms() {
  // Programs of an earlier load are dropped rather than leaked.
  Release();
  const uint32_t dwSize = GetLinkDataFileSize(kCtrl2DProgramFileId);
  CLoadedFile file;
  const uint8_t* pbyPack = file.Load(kCtrl2DProgramFileId);
  if (pbyPack != nullptr) CreatePrograms(pbyPack, dwSize);
  file.Release();
}

bool CPrimQueue::CreatePrograms(const uint8_t* pbyPack, size_t cbPack) {
  Release();
  CDX9GraphicsDevice* pDevice = CDX9GraphicsDevice::GetInstance();
  if (pDevice == nullptr || pbyPack == nullptr || cbPack < 4) return false;
  // Layout: count n, n sizes, then the programs back to back from ((n + 4) / 4) * 16.
  ByteReader pack(pbyPack, cbPack);
  const uint64_t n = pack.ReadU32At(0);
  if (n < 4 || 4 + 4 * n > cbPack) return false;
  uint64_t aqwOffset[4] = {};
  uint64_t aqwSize[4] = {};
  uint64_t qwOffset = (n + 4) / 4 * 16;
  for (uint64_t i = 0; i < n; ++i) {
    const uint64_t qwSize = pack.ReadU32At(4 + 4 * i);
    if (qwOffset > cbPack || qwSize > cbPack - qwOffset) return false;
    if (i < 4) {
      aqwOffset[i] = qwOffset;
      aqwSize[i] = qwSize;
    }
    qwOffset += qwSize;
  }
  m_pVertexProgram = pDevice->CreateVertexShader(pbyPack + aqwOffset[0], aqwSize[0]);
  for (int i = 0; i < 3; ++i)
    m_apPixelProgram[i] = pDevice->CreatePixelShader(pbyPack + aqwOffset[i + 1], aqwSize[i + 1]);
  if (m_pVertexProgram != nullptr) m_hMat = m_pVertexProgram->GetConstantByName(nullptr, "mat");
  // All or nothing: a transform without its matrix, or a missing pixel program, would
  // draw wrongly rather than with the plain fallbacks.
  if (m_pVertexProgram == nullptr || m_hMat == nullptr || m_apPixelProgram[0] == nullptr ||
      m_apPixelProgram[1] == nullptr || m_apPixelProgram[2] == nullptr) {
    Release();
    return false;
  }
  return true;
}

void CPrimQueue::Release() {
  for (zeb2::CDX9HLPixelShader*& pProgram : m_apPixelProgram) {
    if (pProgram != nullptr) pProgram->Release();
    pProgram = nullptr;
  }
  if (m_pVertexProgram != nullptr) m_pVertexProgram->Release();
  m_pVertexProgram = nullptr;
  m_hMat = nullptr;
}

void CPrimQueue::AddRange(CPrim* pFirst, size_t nBytes) {
  if (nBytes == 0 || pFirst == nullptr || m_nRangeCount >= kMaxRanges) return;
  m_pWrite->pFirst = pFirst;
  m_pWrite->pEnd = reinterpret_cast<CPrim*>(reinterpret_cast<uint8_t*>(pFirst) + nBytes);
  ++m_pWrite;
  ++m_nRangeCount;
  m_pWrite->pFirst = nullptr;
}

void CPrimQueue::Flush() {
  CDX9GraphicsDevice* pDevice = CDX9GraphicsDevice::GetInstance();
  if (m_nRangeCount > 0 && pDevice != nullptr && pDevice->Begin2D()) {
    ApplyBaseStates(pDevice);
    for (const S_RANGE* pRange = m_aRanges; pRange->pFirst != nullptr; ++pRange) {
      const uintptr_t uEnd = reinterpret_cast<uintptr_t>(pRange->pEnd);
      CPrim* p = pRange->pFirst;
      // A header of unknown kind ends its range: the size of what follows is unknown.
      while (p != nullptr && reinterpret_cast<uintptr_t>(p) < uEnd) p = p->Draw(pDevice, this);
    }
    pDevice->End2D();
  }
  Empty();
}

void CPrimQueue::ApplyBaseStates(CDX9GraphicsDevice* pDevice) {
  pDevice->SetAlphaBlendEnable(true);
  pDevice->SetAlphaFunc(kAlphaFuncGreater, 0);
  pDevice->SetZWriteEnable(true);
  const zeb2::S_DX9_GD_TARGET_SET* pSet = pDevice->GetCurrentTargetSet();
  if (pSet != nullptr && pSet->pDepth != nullptr) pDevice->SetZEnable(true);
  pDevice->SetStencilEnable(false);
  pDevice->SetFillMode(plat::D3DFILL_SOLID);
  pDevice->SetShadeMode(plat::D3DSHADE_GOURAUD);
  pDevice->SetAlphaTestEnable(true);
  pDevice->SetScissorTestEnable(false);
  if (m_dwBlend != 0) {
    pDevice->SetColorWriteEnable(0, true, true);
    pDevice->SetAlphaTestEnable(true);
    pDevice->SetBlendMode(kBlendTable[0].dwPacked);
    m_dwBlend = 0;
  }
  if (m_dwCombine != 0) {
    pDevice->SetPrimitiveCombineMode(kCombineToDevice[0], nullptr);
    m_dwCombine = 0;
  }
  if (m_dwDepth != kDefaultDepth) {
    pDevice->SetZFunc(kDepthToCode[kDefaultDepth]);
    m_dwDepth = kDefaultDepth;
  }
}

void CPrimQueue::SetCombineMode(CDX9GraphicsDevice* pDevice, uint32_t uMode) {
  if (uMode == m_dwCombine) return;
  if (uMode < kCombineWithProgramFirst)
    pDevice->SetPrimitiveCombineMode(kCombineToDevice[uMode], nullptr);
  else if (uMode < kCombineLimit)
    pDevice->SetPrimitiveCombineMode(kProgramCombineMode, m_apPixelProgram[uMode - kCombineWithProgramFirst]);
  m_dwCombine = uMode;
}

// Indexes past the table (the field has room for 16) change nothing, like combine
// modes of 7 and above.
void CPrimQueue::SetBlendIndex(CDX9GraphicsDevice* pDevice, uint32_t uIndex) {
  if (uIndex == m_dwBlend) return;
  if (uIndex < std::size(kBlendTable)) {
    const SBlendEntry& e = kBlendTable[uIndex];
    pDevice->SetColorWriteEnable(0, e.bColor, e.bAlpha);
    pDevice->SetAlphaTestEnable(e.bAlphaTest);
    pDevice->SetBlendMode(e.dwPacked);
  }
  m_dwBlend = uIndex;
}

void CPrimQueue::SetDepthFunc(CDX9GraphicsDevice* pDevice, uint32_t uIndex) {
  if (uIndex == m_dwDepth) return;
  if (uIndex < std::size(kDepthToCode)) pDevice->SetZFunc(kDepthToCode[uIndex]);
  m_dwDepth = uIndex;
}

void CPrimQueue::SetTexture(CDX9GraphicsDevice* pDevice, const zeb2::S_DX9_GD_TEX_CTX* pTexture) {
  if (pTexture == nullptr || pTexture == m_pTexture) return;
  pDevice->SetTexture(0, pTexture, true);
  m_pTexture = pTexture;
}

void CPrimQueue::BindVertexProgram(CDX9GraphicsDevice* pDevice) {
  pDevice->SetVertexShader(m_pVertexProgram);
  m_bTransformBound = true;
}

void CPrimQueue::SetTransform(CDX9GraphicsDevice* pDevice, float fScaleX, float fScaleY, float fOffsetX,
                              float fOffsetY) {
  // Without the program pack the transform has nothing to bind.
  if (m_pVertexProgram == nullptr || m_hMat == nullptr) return;
  if (!m_bTransformBound) BindVertexProgram(pDevice);
  const CGameData* pData = GetGameData();
  const float fW = static_cast<float>(pData->GetResolutionWidth());
  const float fH = static_cast<float>(pData->GetResolutionHeight());
  float afMat[16] = {};
  afMat[0] = 2.0f / fW * fScaleY;
  afMat[5] = -2.0f / fH * fScaleY;
  afMat[10] = 1.0f;
  afMat[12] = -2.0f / fW * (fW * 0.5f - fOffsetX) * fScaleY;
  afMat[13] = 2.0f / fH * (fH * 0.5f - fOffsetY) * fScaleY;
  afMat[15] = fScaleX;
  // The batch drawn so far was placed without this matrix.
  pDevice->FlushPrimitives();
  m_pVertexProgram->SetMatrix(m_hMat, afMat);
}

void CPrimQueue::ClearTransform(CDX9GraphicsDevice* pDevice) {
  if (!m_bTransformBound) return;
  pDevice->SetVertexShader(nullptr);
  m_bTransformBound = false;
}
