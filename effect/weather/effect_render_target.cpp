/*
 * Draws a group of effects at low resolution and adds the result onto the frame. Create makes the
 * depth-copy program and the surfaces. Then, in order, CopyDepth pushes the small target, clears
 * it and fills its depth from the source, the caller draws, and Compose pops it and blends its
 * colour onto the previous targets. m_bPushed ties the pair together: CopyDepth refuses while it
 * is set, Compose does nothing while it is clear, and Release uses it to undo an unfinished pair.
 */
#include "effect/weather/effect_render_target.h"

#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"

namespace Effect {

namespace {

// Engine codes: formats, compare function, 2D combine modes.
constexpr uint32_t kTargetColourFormat = 1;
constexpr uint32_t kTargetDepthFormat = 5;
constexpr uint32_t kTargetNoMultiSample = 0;
constexpr uint32_t kTargetKindTexture = 0;
constexpr uint32_t kDepthCopyCompare = 7;
constexpr uint32_t kComposeCombine = 3;
constexpr uint32_t kDepthCopyCombine = 5;
constexpr uint32_t kSpriteWhite = 0xFFFFFFFFu;
constexpr zeb2::S_DX9_UVRECT kTargetWholeTexture = {0.0f, 0.0f, 1.0f, 1.0f};

template <class T>
void DropTargetPart(T** pp) {
  if (*pp != nullptr) zeb2::CDX9System::ReleaseResource(*pp);
  *pp = nullptr;
}

}  // namespace

CEffectRenderTarget::~CEffectRenderTarget() { Release(); }

bool CEffectRenderTarget::Load(bool bHandOver) {
  CLoadedFile file;
  const uint8_t* pCode = file.Load(kCopyDepthProgramFileId);
  if (pCode == nullptr) return false;
  const uint32_t dwSize = GetLinkDataFileSize(kCopyDepthProgramFileId);
  // The hand-over spans only the device work, not the file read before it. The file is released
  // after Create, which still reads pCode.
  if (bHandOver) BeginJobDeviceAccess();
  const bool bCreated = Create(pCode, dwSize);
  if (bHandOver) EndJobDeviceAccess();
  file.Release();
  return bCreated;
}

bool CEffectRenderTarget::Create(const void* pCode, size_t cbCode) {
  Release();
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pDevice == nullptr || pCode == nullptr || cbCode == 0) return false;
  m_pCopyProgram = pDevice->CreatePixelShader(pCode, cbCode);
  if (m_pCopyProgram == nullptr) return false;
  // Create still succeeds without a colour target, but CopyDepth then returns false; without a
  // depth surface, CopyDepth clears and uses the colour target alone.
  if (pDevice->IsRenderTargetFormatSupported(kTargetKindTexture, kTargetColourFormat, kTargetNoMultiSample)) {
    m_pColorTarget = pDevice->CreateRenderTargetTexture(kWidth, kHeight, 1, kTargetColourFormat, kTargetNoMultiSample);
  }
  if (pDevice->IsMultiSampleSupported(kTargetDepthFormat, kTargetNoMultiSample)) {
    if (plat::IGfxSurface* pRaw = pDevice->CreateD3DSurface(kWidth, kHeight, kTargetDepthFormat, kTargetNoMultiSample)) {
      m_pDepthSurface = pDevice->CreateSurface(kTargetDepthFormat, kTargetNoMultiSample, pRaw, false);
    }
  }
  return true;
}

bool CEffectRenderTarget::Release() {
  // Targets still on the device's stack go first: the stack must not outlive them.
  if (m_bPushed) {
    m_bPushed = false;
    if (zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance()) pDevice->PopRenderTargets();
  }
  DropTargetPart(&m_pDepthSurface);
  DropTargetPart(&m_pColorTarget);
  DropTargetPart(&m_pCopyProgram);
  return true;
}

bool CEffectRenderTarget::CopyDepth(const zeb2::S_DX9_GD_TEX_CTX* pSourceDepth) {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  zeb2::CDX9Surface* pColor = m_pColorTarget != nullptr ? m_pColorTarget->GetSurface(0) : nullptr;
  if (pDevice == nullptr || pColor == nullptr || m_bPushed) return false;
  // Kept for comparison, because a clear can fail before or after its push; popping without a push
  // would take off the caller's own targets.
  const zeb2::S_DX9_GD_TARGET_SET* pBefore = pDevice->GetCurrentTargetSet();
  const uint32_t dwFlags = zeb2::CDX9GraphicsDevice::kClearColor | zeb2::CDX9GraphicsDevice::kClearDepth |
                           zeb2::CDX9GraphicsDevice::kClearStencil;
  const bool bCleared = m_pDepthSurface != nullptr
                            ? pDevice->ClearTargets(&pColor, m_pDepthSurface, 1, true, dwFlags, 0, 1.0f, 0)
                            : pDevice->ClearColorTarget(&pColor, 1, true, dwFlags, 0);
  if (!bCleared) {
    // A clear that failed after its push leaves the targets it pushed: take them off.
    if (pDevice->GetCurrentTargetSet() != pBefore) pDevice->PopRenderTargets();
    return false;
  }
  // Set before the depth copy, which a null source or a failed Begin2D skips: the targets are on
  // the stack either way, so Compose has to take them off.
  m_bPushed = true;
  const bool bBlend = pDevice->GetAlphaBlendState() != 0;
  const uint32_t dwZFunc = pDevice->GetZFunc();
  if (pSourceDepth != nullptr && pDevice->Begin2D()) {
    pDevice->SetAlphaTestEnable(false);
    pDevice->SetAlphaBlendEnable(false);
    // Direct3D writes no depth while the depth test is off, so the copy needs the test enabled as
    // well as the write.
    pDevice->SetZEnable(true);
    pDevice->SetZFunc(kDepthCopyCompare);
    pDevice->SetZWriteEnable(true);
    pDevice->SetPrimitiveCombineMode(kDepthCopyCombine, m_pCopyProgram);
    pDevice->SetTexture(0, pSourceDepth, true);
    // The whole source is squeezed into the small target: a 1280 x 720 depth texture gives one
    // texel for every 4 x 4.
    const zeb2::S_DX9_RECT rect{0, 0, static_cast<int32_t>(pColor->GetWidth()),
                                static_cast<int32_t>(pColor->GetHeight())};
    pDevice->DrawSprite(rect, kTargetWholeTexture, kSpriteWhite, 0.0f);
    pDevice->End2D();
  }
  pDevice->SetAlphaBlendEnable(bBlend);
  pDevice->SetZFunc(dwZFunc);
  return true;
}

void CEffectRenderTarget::Compose() {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pDevice == nullptr || !m_bPushed) return;
  m_bPushed = false;
  // Popped before the sprite, so that it lands on the previous targets and the colour texture is
  // no longer a render target while it is read.
  pDevice->PopRenderTargets();
  const uint32_t dwBlend = pDevice->GetBlendMode();
  if (m_pColorTarget != nullptr && pDevice->Begin2D()) {
    pDevice->SetAlphaBlendEnable(true);
    // Both factors are one, so a texel still at the cleared black adds 0 and leaves the frame as
    // it was.
    pDevice->SetBlendMode(kComposeBlend);
    pDevice->SetPrimitiveCombineMode(kComposeCombine, nullptr);
    pDevice->SetTexture(0, m_pColorTarget->GetEntry(), true);
    pDevice->SetZWriteEnable(false);
    const zeb2::S_DX9_GD_TARGET_SET* pSet = pDevice->GetCurrentTargetSet();
    const zeb2::CDX9Surface* pTarget = pSet != nullptr && pSet->uColorCount > 0 ? pSet->pColor[0] : nullptr;
    if (pTarget != nullptr) {
      const zeb2::S_DX9_RECT rect{0, 0, static_cast<int32_t>(pTarget->GetWidth()),
                                  static_cast<int32_t>(pTarget->GetHeight())};
      pDevice->DrawSprite(rect, kTargetWholeTexture, kSpriteWhite, 0.0f);
    }
    pDevice->End2D();
  }
  // Depth writing ends switched on whatever it was before; the blend mode returns to the value
  // read above.
  pDevice->SetZWriteEnable(true);
  pDevice->SetBlendMode(dwBlend);
}

}  // namespace Effect
