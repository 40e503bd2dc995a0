/*
 * Draws screen-space effects by putting a quad over the current colour target with a shared vertex
 * program, while helpers save, switch off and put back the blend and depth states. A capture
 * pushes a target set, the scene is drawn into it, and ending the capture pops it, so the effect
 * lands on the earlier target. The pixel program and its texture must be bound before the quad is
 * drawn. The quad programs live in global slots guarded by the system's resource lock.
 */
#include "engine/render/post_effect.h"

#include <cstring>

#include "engine/render/dx9_formats.h"
#include "engine/system/dx9_system.h"

namespace zeb2 {

namespace {

// One slot per class; the device is a singleton, so its slot index is 0.
CPostEffectVS* g_pSharedVS = nullptr;
// Kept apart from g_pSharedVS because GetSharedIn casts the slot's object down to the class it was
// asked for, so a slot may hold one class only.
CPostEffectVS* g_pShared16Point = nullptr;

// Four corners of the unit square in strip order: position (x, y, 0.5, 1), texture
// coordinate (x, y).
constexpr float kQuad[4][6] = {
    {0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f},
    {1.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f},
    {0.0f, 1.0f, 0.5f, 1.0f, 0.0f, 1.0f},
    {1.0f, 1.0f, 0.5f, 1.0f, 1.0f, 1.0f},
};
static_assert(sizeof(kQuad) == CPostEffectVS::kStreamSize);

// Matches a row of kQuad: four position floats fill bytes 0 to 15 and two texture floats start at
// byte 16, making the 24-byte stride.
constexpr S_DX9_VERTEX_ELEMENT kQuadElements[2] = {
    {0, 0, 3, 0, plat::D3DDECLUSAGE_POSITION, 0},
    {0, 16, 1, 0, plat::D3DDECLUSAGE_TEXCOORD, 0},
};

// Holds the resource lock for a scope, early returns included. The owning thread may enter a
// critical section again, which lets GetSharedIn call Destroy under its own lock.
class CResourceLock {
 public:
  CResourceLock() : m_pSection(CDX9System::GetResourceLock()) {
    if (m_pSection != nullptr) plat::EnterCriticalSection(m_pSection);
  }
  ~CResourceLock() {
    if (m_pSection != nullptr) plat::LeaveCriticalSection(m_pSection);
  }
  CResourceLock(const CResourceLock&) = delete;
  CResourceLock& operator=(const CResourceLock&) = delete;

 private:
  plat::CRITICAL_SECTION* m_pSection;
};

}  // namespace

// --- effect objects ----------------------------------------------------------------------

CPostEffectObject::~CPostEffectObject() { ReleaseShared(m_pDevice); }

void CPostEffectObject::Destroy() {
  // Read first, because the destructor ends the life of the member that names the allocator.
  IMemoryAllocator* pAllocator = m_pAllocator;
  this->~CPostEffectObject();
  pAllocator->Free(this);
}

// --- shared quad programs --------------------------------------------------------------

template <class T>
T* CPostEffectVS::GetSharedIn(CPostEffectVS** ppSlot, IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice,
                              const S_POST_PROGRAM& program) {
  if (pAllocator == nullptr || pDevice == nullptr) return nullptr;
  CResourceLock lock;
  if (*ppSlot != nullptr) {
    CDX9System::AddRefResource(*ppSlot);
    return static_cast<T*>(*ppSlot);
  }
  T* pObject = NewInAllocator<T>(pAllocator);
  if (pObject == nullptr) return nullptr;
  // Set before Build, since a failed Build goes through Destroy, which needs the allocator.
  // m_ppSlot is still null then, so Destroy leaves the slot alone.
  pObject->m_pAllocator = pAllocator;
  if (!pObject->Build(pDevice, program)) {
    pObject->Destroy();
    return nullptr;
  }
  // The slot takes no reference of its own: the object lives only as long as callers hold it, and
  // Destroy uses m_ppSlot to clear the slot.
  pObject->m_ppSlot = ppSlot;
  *ppSlot = pObject;
  return pObject;
}

CPostEffectVS* CPostEffectVS::GetShared(IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice) {
  return GetSharedIn<CPostEffectVS>(&g_pSharedVS, pAllocator, pDevice, g_PostProgram_post_vs);
}

CPostEffectVS_16Point* CPostEffectVS_16Point::GetShared(IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice) {
  CPostEffectVS_16Point* pObject = GetSharedIn<CPostEffectVS_16Point>(&g_pShared16Point, pAllocator, pDevice,
                                                                     g_PostProgram_post_vs_16point);
  // The handle is looked up on the first call and found set on later ones. If the program lacks
  // the constant, the reference just obtained is given back, so SetExtraConstants can rely on the
  // handle.
  if (pObject != nullptr && pObject->m_hTexScale == nullptr) {
    pObject->m_hTexScale = pObject->m_pProgram->GetConstantByName(nullptr, "g_vecTexScale");
    if (pObject->m_hTexScale == nullptr) {
      CDX9System::ReleaseResource(pObject);
      return nullptr;
    }
  }
  return pObject;
}

// Each step stores its result in a member at once, so after a failure half-way the destructor
// releases what exists. The device reference is taken last; until then m_pDevice is null and
// nothing is released for it.
bool CPostEffectVS::Build(CDX9GraphicsDevice* pDevice, const S_POST_PROGRAM& program) {
  m_pStream = pDevice->CreateVertexStream(kStreamSize, 1, kQuad);
  if (m_pStream == nullptr) return false;
  m_pDecl = pDevice->CreateVertexDeclaration(kQuadElements, 2);
  if (m_pDecl == nullptr) return false;
  m_pProgram = pDevice->CreateVertexShader(program.pCode, program.cbCode);
  if (m_pProgram == nullptr) return false;
  m_hPosOffset = m_pProgram->GetConstantByName(nullptr, "g_vecPosOffset");
  m_hTexParam = m_pProgram->GetConstantByName(nullptr, "g_vecTexParam");
  if (m_hPosOffset == nullptr || m_hTexParam == nullptr) return false;
  CDX9System::AddRefResource(pDevice);
  m_pDevice = pDevice;
  return true;
}

CPostEffectVS::~CPostEffectVS() {
  ReleaseShared(m_pProgram);
  ReleaseShared(m_pDecl);
  ReleaseShared(m_pStream);
  ReleaseShared(m_pDevice);
}

void CPostEffectVS::Destroy() {
  IMemoryAllocator* pAllocator = m_pAllocator;
  {
    // The slot is emptied before the destructor runs, so GetSharedIn cannot find freed memory
    // there. It is cleared only if it still names this object.
    CResourceLock lock;
    if (m_ppSlot != nullptr && *m_ppSlot == this) *m_ppSlot = nullptr;
  }
  this->~CPostEffectVS();
  pAllocator->Free(this);
}

void CPostEffectVS::DrawQuad(float fOffsetX, float fOffsetY, const S_DX9_UVRECT& uv) {
  CDX9GraphicsDevice* pDevice = m_pDevice;
  const S_DX9_GD_TARGET_SET* pSet = pDevice->GetCurrentTargetSet();
  if (pSet == nullptr || pSet->uColorCount == 0 || pSet->pColor[0] == nullptr) return;
  const float fWidth = static_cast<float>(pSet->pColor[0]->GetWidth());
  const float fHeight = static_cast<float>(pSet->pColor[0]->GetHeight());
  if (fWidth <= 0.0f || fHeight <= 0.0f) return;

  // The stream lives in the default pool: a device reset leaves it empty, so the quad
  // is written again before every draw.
  if (void* pBytes = m_pStream->Lock(0, 0, plat::D3DLOCK_DISCARD)) {
    std::memcpy(pBytes, kQuad, sizeof(kQuad));
    m_pStream->Unlock();
  } else {
    return;
  }

  pDevice->SetVertexShader(m_pProgram);
  // Offsets are divided by the target size to match the unit square. Direct3D 9 puts pixel centres
  // at whole coordinates, hence the half pixel: 1280 wide with no offset gives -0.5 / 1280, about
  // -0.00039.
  const float fPosOffset[4] = {(fOffsetX - 0.5f) / fWidth, (fOffsetY - 0.5f) / fHeight, 0.0f, 0.0f};
  m_pProgram->SetVector(m_hPosOffset, fPosOffset);
  // Scale in the first two components, origin in the last two: left 0.25 and right 0.75 give scale
  // 0.5 and origin 0.25.
  const float fTexParam[4] = {uv.fUR - uv.fUL, uv.fVB - uv.fVT, uv.fUL, uv.fVT};
  m_pProgram->SetVector(m_hTexParam, fTexParam);
  SetExtraConstants();
  pDevice->SetVertexDeclaration(m_pDecl);
  pDevice->SetStreamSource(0, m_pStream, kVertexStride, 0);
  pDevice->DrawPrimitive(4, 0, 4);
}

// The instance is shared, so this sends whatever scale any holder set last; set it before each
// draw.
void CPostEffectVS_16Point::SetExtraConstants() { m_pProgram->SetVector(m_hTexScale, m_fTexScale); }

// --- pixel programs ----------------------------------------------------------------------

bool CPostEffectPixelShaderBase::Create(CDX9GraphicsDevice* pDevice, const S_POST_PROGRAM& program) {
  if (m_pProgram != nullptr) return true;
  if (pDevice == nullptr) return false;
  m_pProgram = pDevice->CreatePixelShader(program.pCode, program.cbCode);
  if (m_pProgram == nullptr) return false;
  CDX9System::AddRefResource(pDevice);
  m_pDevice = pDevice;
  return true;
}

void CPostEffectPixelShaderBase::Apply(CDX9GraphicsDevice* pDevice) const { pDevice->SetPixelShader(m_pProgram); }

plat::ConstantHandle CPostEffectPixelShaderBase::Handle(const char* pName) const {
  return m_pProgram != nullptr ? m_pProgram->GetConstantByName(nullptr, pName) : nullptr;
}

// Runs before the base destructor, so the program is released while the device reference is still
// held.
CPostEffectPixelShaderBase::~CPostEffectPixelShaderBase() { ReleaseShared(m_pProgram); }

// --- pass states -------------------------------------------------------------------------

void SaveBlendStates(CDX9GraphicsDevice* pDevice, S_POST_EFFECT_STATES* pStates) {
  pStates->byAlphaBlend = pDevice->GetAlphaBlendState();
  pStates->byAlphaTest = pDevice->GetAlphaTestState();
  pStates->dwBlendMode = pDevice->GetBlendMode();
  pStates->dwAlphaFunc = pDevice->GetAlphaFunc();
  pStates->dwAlphaRef = pDevice->GetAlphaRef();
}

void SaveDepthStates(CDX9GraphicsDevice* pDevice, S_POST_EFFECT_STATES* pStates) {
  pStates->byZWrite = pDevice->GetZWriteState();
  pStates->byZEnable = pDevice->GetZEnableState();
}

void DisableBlending(CDX9GraphicsDevice* pDevice) {
  // The setters send only what the cache says is on, flushing the 2D batch first.
  pDevice->SetAlphaBlendEnable(false);
  pDevice->SetAlphaTestEnable(false);
}

void DisableDepth(CDX9GraphicsDevice* pDevice) {
  pDevice->SetZWriteEnable(false);
  const S_DX9_GD_TARGET_SET* pSet = pDevice->GetCurrentTargetSet();
  if (pSet != nullptr && pSet->pDepth != nullptr) pDevice->SetZEnable(false);
}

void RestoreBlendStates(CDX9GraphicsDevice* pDevice, const S_POST_EFFECT_STATES& states) {
  pDevice->SetAlphaBlendEnable(states.byAlphaBlend != 0);
  pDevice->SetAlphaTestEnable(states.byAlphaTest != 0);
  pDevice->SetBlendMode(states.dwBlendMode);
  pDevice->SetAlphaFunc(states.dwAlphaFunc, states.dwAlphaRef);
}

void RestoreDepthStates(CDX9GraphicsDevice* pDevice, const S_POST_EFFECT_STATES& states) {
  pDevice->SetZWriteEnable(states.byZWrite != 0);
  pDevice->SetZEnable(states.byZEnable != 0);
}

void SaveAndDisablePassStates(CDX9GraphicsDevice* pDevice, S_POST_EFFECT_STATES* pStates) {
  // Saving has to come first: after the disabling calls the getters would report the switched-off
  // values.
  SaveBlendStates(pDevice, pStates);
  SaveDepthStates(pDevice, pStates);
  DisableBlending(pDevice);
  DisableDepth(pDevice);
}

void RestorePassStates(CDX9GraphicsDevice* pDevice, const S_POST_EFFECT_STATES& states) {
  RestoreBlendStates(pDevice, states);
  RestoreDepthStates(pDevice, states);
}

// --- rectangles and formats ----------------------------------------------------------------

bool ComputeUVRect(const S_DX9_GD_TEX_CTX* pSource, const plat::RECT* pSourceRect, const S_DX9_GD_TEX_CTX* pDest,
                   const plat::RECT* pDestRect, S_DX9_UVRECT* pOut) {
  if (pSource == nullptr || pDest == nullptr || pOut == nullptr) return false;
  if (pSource->wWidth == 0 || pSource->wHeight == 0 || pDest->wWidth == 0 || pDest->wHeight == 0) return false;
  S_DX9_UVRECT uv{0.0f, 0.0f, 1.0f, 1.0f};
  // Pixel edges become fractions of the source: in a texture 256 wide, left 64 and right 192 give
  // 64 / 256 = 0.25 and 1 - (256 - 192) / 256 = 0.75.
  if (pSourceRect != nullptr) {
    const float w = pSource->wWidth;
    const float h = pSource->wHeight;
    uv.fUL = static_cast<float>(pSourceRect->left) / w;
    uv.fVT = static_cast<float>(pSourceRect->top) / h;
    uv.fUR = 1.0f - (w - static_cast<float>(pSourceRect->right)) / w;
    uv.fVB = 1.0f - (h - static_cast<float>(pSourceRect->bottom)) / h;
  }
  // Edges move outward by the margins around the rectangle, as fractions of the whole destination:
  // 640 wide with left 160 and right 480 turns 0 and 1 into -0.25 and 1.25. Results outside 0 to 1
  // are therefore possible.
  if (pDestRect != nullptr) {
    const float w = pDest->wWidth;
    const float h = pDest->wHeight;
    uv.fUL -= static_cast<float>(pDestRect->left) / w;
    uv.fVT -= static_cast<float>(pDestRect->top) / h;
    uv.fUR += (w - static_cast<float>(pDestRect->right)) / w;
    uv.fVB += (h - static_cast<float>(pDestRect->bottom)) / h;
  }
  *pOut = uv;
  return true;
}

namespace {

// Asks Direct3D whether a texture of this format can be made for the wanted use with an X8R8G8B8
// display format. A depth format is asked about as depth-stencil, whatever bRenderTarget says.
bool IsFormatUsable(CDX9GraphicsDevice* pDevice, uint32_t uCode, bool bRenderTarget) {
  const plat::D3DFORMAT format = DX9GetD3DFormat(uCode);
  if (format == plat::D3DFMT_UNKNOWN || pDevice->GetD3D() == nullptr || pDevice->GetCreateParam() == nullptr) {
    return false;
  }
  uint32_t uUsage = bRenderTarget ? plat::D3DUSAGE_RENDERTARGET : 0u;
  if (DX9IsDepthFormat(uCode)) uUsage = plat::D3DUSAGE_DEPTHSTENCIL;
  return plat::GfxSucceeded(pDevice->GetD3D()->CheckDeviceFormat(pDevice->GetAdapter(),
                                                                 pDevice->GetCreateParam()->dwDeviceType,
                                                                 plat::D3DFMT_X8R8G8B8, uUsage,
                                                                 plat::D3DRTYPE_TEXTURE, format));
}

// Tries the code itself, then its substitute, then 1 if that led to 0. Code 12 tries 12, 3; code 9
// tries 9, 0, 1; code 17 tries 17, 7.
uint32_t FindFormat(CDX9GraphicsDevice* pDevice, uint32_t uCode, bool bRenderTarget) {
  if (pDevice == nullptr) return kPostEffectNoFormat;
  if (IsFormatUsable(pDevice, uCode, bRenderTarget)) return uCode;
  uint32_t uNext = uCode;
  if (uCode >= 9 && uCode <= 13) {
    uNext = uCode - 9;
  } else if (uCode >= 16 && uCode <= 18) {
    uNext = uCode - 10;
  }
  if (uNext != uCode && IsFormatUsable(pDevice, uNext, bRenderTarget)) return uNext;
  if (uNext == 0 && IsFormatUsable(pDevice, 1, bRenderTarget)) return 1;
  return kPostEffectNoFormat;
}

}  // namespace

uint32_t FindTextureFormat(CDX9GraphicsDevice* pDevice, uint32_t uFormatCode) {
  return FindFormat(pDevice, uFormatCode, false);
}

uint32_t FindRenderTargetFormat(CDX9GraphicsDevice* pDevice, uint32_t uFormatCode) {
  return FindFormat(pDevice, uFormatCode, true);
}

void SetPostSampler(S_DX9_GD_TEX_CTX* pEntry, uint16_t wFilter) {
  if (pEntry == nullptr) return;
  // Bits 8 to 11 keep their setting, the two lower fields become clamp and higher bits are
  // cleared: 0x321 turns into 0x311.
  pEntry->Sampler.wAddress = static_cast<uint16_t>((pEntry->Sampler.wAddress & 0xF00u) | kPostAddressClamp);
  pEntry->Sampler.wFilter = wFilter;
}

void BindPostTexture(CDX9GraphicsDevice* pDevice, uint32_t uStage, S_DX9_GD_TEX_CTX* pEntry, uint16_t wFilter) {
  SetPostSampler(pEntry, wFilter);
  pDevice->SetTexture(uStage, pEntry, true);
}

bool PushClearedSurface(CDX9GraphicsDevice* pDevice, CDX9Surface* pSurface) {
  if (pDevice == nullptr || pSurface == nullptr) return false;
  const S_DX9_GD_TARGET_SET* pBefore = pDevice->GetCurrentTargetSet();
  const bool bCleared = pDevice->ClearTargets(&pSurface, nullptr, 1, true, kPostEffectPassClearFlags, 0, 1.0f, 0);
  // The clear pushes the set before it clears: a failed clear may still have pushed.
  const S_DX9_GD_TARGET_SET* pAfter = pDevice->GetCurrentTargetSet();
  const bool bPushed =
      pAfter != nullptr && pAfter != pBefore && pAfter->uColorCount == 1 && pAfter->pColor[0] == pSurface;
  // Popping here keeps the target stack balanced, so a caller has to pop only after true.
  if (bPushed && !bCleared) pDevice->PopRenderTargets();
  return bPushed && bCleared;
}

// --- capture -------------------------------------------------------------------------------

bool CPostEffectCapture::Begin(CDX9GraphicsDevice* pDevice, CDX9Surface* pCapture, CDX9Surface* pSecond,
                               uint32_t dwFlags, uint32_t dwRGBA, float fDepth, uint32_t dwStencil) {
  Reset();
  if (pDevice == nullptr || pCapture == nullptr) return false;
  const S_DX9_GD_TARGET_SET* pBefore = pDevice->GetCurrentTargetSet();
  if (pBefore != nullptr && pBefore->uColorCount > 0 && pBefore->pColor[0] != nullptr) {
    m_pFinal = pBefore->pColor[0];
    // The reference keeps the surface alive past End, until Reset or the next Begin.
    CDX9System::AddRefResource(m_pFinal);
  }
  CDX9Surface* pColors[2] = {pCapture, pSecond};
  const uint32_t uCount = pSecond != nullptr ? 2 : 1;
  CDX9Surface* pDepth = pBefore != nullptr ? pBefore->pDepth : nullptr;
  const bool bCleared = pDevice->ClearTargets(pColors, pDepth, uCount, true, dwFlags, dwRGBA, fDepth, dwStencil);
  // The clear pushes the set before it clears: a failed clear may still have pushed.
  const S_DX9_GD_TARGET_SET* pAfter = pDevice->GetCurrentTargetSet();
  if (pAfter != nullptr && pAfter != pBefore && pAfter->uColorCount == uCount && pAfter->pColor[0] == pCapture) {
    m_pPushedSet = pAfter;
    m_pCapture = pCapture;
  }
  // A set pushed but not cleared gives false while m_pPushedSet stays set, so End is still needed
  // to pop it.
  return bCleared && m_pPushedSet != nullptr;
}

bool CPostEffectCapture::IsCurrent(const CDX9GraphicsDevice* pDevice) const {
  const S_DX9_GD_TARGET_SET* pCurrent = pDevice != nullptr ? pDevice->GetCurrentTargetSet() : nullptr;
  // Comparing the surface as well rejects a set at the remembered address that has since been
  // given other targets.
  return m_pPushedSet != nullptr && pCurrent == m_pPushedSet && pCurrent->uColorCount > 0 &&
         pCurrent->pColor[0] == m_pCapture;
}

bool CPostEffectCapture::End(CDX9GraphicsDevice* pDevice) {
  // Decided before the members it compares are cleared. They are cleared even when another set is
  // on top, so a second End pops nothing; m_pFinal is kept for the render that follows.
  const bool bOurs = IsCurrent(pDevice);
  m_pPushedSet = nullptr;
  m_pCapture = nullptr;
  if (!bOurs) return false;
  pDevice->PopRenderTargets();
  return true;
}

// Forgets the pushed set without popping it, so End has to run first.
void CPostEffectCapture::Reset() {
  ReleaseShared(m_pFinal);
  m_pPushedSet = nullptr;
  m_pCapture = nullptr;
}

// --- effects with one capture texture -------------------------------------------------------

CPostEffectTextureCapture::~CPostEffectTextureCapture() {
  // All three are released while the base class still holds the device.
  m_Capture.Reset();
  ReleaseShared(m_pTexture);
  ReleaseShared(m_pVS);
}

bool CPostEffectTextureCapture::BeginCapture(uint32_t dwFlags, uint32_t dwRGBA, float fDepth, uint32_t dwStencil) {
  if (m_pTexture == nullptr) return false;
  return m_Capture.Begin(m_pDevice, m_pTexture->GetSurface(0), nullptr, dwFlags, dwRGBA, fDepth, dwStencil);
}

bool CPostEffectTextureCapture::EndCapture() { return m_pTexture != nullptr && m_Capture.End(m_pDevice); }

// Needs m_pVS set, and the pixel program and its texture bound by the caller.
void CPostEffectTextureCapture::DrawFullScreen() {
  S_POST_EFFECT_STATES states{};
  SaveAndDisablePassStates(m_pDevice, &states);
  m_pVS->DrawUV(0.0f, 0.0f, 1.0f, 1.0f);
  // A texture bound for reading must not also be a render target, which a capture texture becomes
  // again at the next capture.
  m_pDevice->SetTexture(0, nullptr, false);
  RestorePassStates(m_pDevice, states);
}

}  // namespace zeb2
