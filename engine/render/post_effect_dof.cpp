/*
 * Blurs the captured scene by its distance from the focus point, using a table of 8-bit sharpness
 * values indexed by depth. UpdateFocus turns the camera into that table, BeginCapture sends the
 * game's drawing into the scene texture and, when asked, a depth texture, and Render pops those
 * targets. MergeDepth then writes depth into the scene's alpha, so the later passes find colour
 * and depth in one texture. From there quality 0 blurs at full size in two directions, while
 * quality 1 shrinks the scene to a quarter, blurs that and mixes it with the sharp picture.
 */
#include "engine/render/post_effect_dof.h"

#include <cmath>
#include <new>

namespace zeb2 {

namespace {


// C++ has no arrays of zero length, so a single null entry stands for a program without named
// constants.
struct SNoNames {
  static constexpr const char* kNames[] = {nullptr};
};
struct SDotNames {
  static constexpr const char* kNames[] = {"g_vDepthDotVector"};
};
struct SCutoffNames {
  static constexpr const char* kNames[] = {"g_fCutoff"};
};
// Shared by two programs: the full-size blur of quality 0 and the quarter-size blur of quality 1.
// The strings must match those Render passes to Handle.
struct SCutoffStepNames {
  static constexpr const char* kNames[] = {"g_fCutoff", "g_vStep"};
};

using CDOFMergeColorDepth = CPostEffectShaderWith<SNoNames>;
using CDOFMergeColorDepth_Z24 = CPostEffectShaderWith<SDotNames>;
using CDOFFinalShader_1 = CPostEffectShaderWith<SCutoffStepNames>;
using CDownScale4x4Shader_DOF = CPostEffectShaderWith<SCutoffNames>;
using CMakeBlur_DOF = CPostEffectShaderWith<SCutoffStepNames>;
using CDOFFinalShader_2 = CPostEffectShaderWith<SCutoffNames>;

// One texel for each 8-bit depth value. DOFLookupValue divides the index by 255, so the last entry
// is exactly depth 1; changing the size means changing that divisor too.
constexpr uint32_t kLookupSize = 256;
// Render unbinds stages 0 to 3 at its end, so a new stage above 3 needs that loop extended.
constexpr uint32_t kStageScene = 0;
constexpr uint32_t kStageLookup = 2;
constexpr uint32_t kStageBlur = 3;

void Bind(CDX9GraphicsDevice* pDevice, uint32_t uStage, CDX9Texture* pTexture, uint16_t wFilter) {
  BindPostTexture(pDevice, uStage, pTexture->GetEntry(), wFilter);
}

}  // namespace

// --- arithmetic ------------------------------------------------------------------------------

uint32_t DOFLookupValue(uint32_t uIndex, float fFocus, float fNear, float fFar, float fFieldOfView, float fScale,
                        uint32_t uHeight) {
  // No field of view, or the eye on the focus point, makes the blur factor infinite
  // (or 0 / 0): no depth is sharp, which the divisions below would give as well.
  const float fLens = 2.0f * std::tan(fFieldOfView * 0.5f);
  if (fLens == 0.0f || fFocus == 0.0f) return 0;
  // A larger scale or a narrower field of view makes everything off the focus distance blurrier.
  const float k = fScale / fLens / fFocus;
  const float z = static_cast<float>(uIndex) / 255.0f;
  // Turns the nonlinear depth buffer value back into a distance: index 0 gives the near plane and
  // 255 the far plane. The addend keeps the divisor above zero when the near plane is 0 and z is
  // 1.
  const float depth = fNear * fFar / (fFar - z * (fFar - fNear) + 0.00001f);
  // The blur size as a fraction of the picture height: zero at the focus distance and growing to
  // either side of it.
  const float circle = k * std::fabs(1.0f - fFocus / (depth + 0.00001f));
  // Sharpness is 256 divided by the blur size in pixels. With near 1, far 100, focus 10, scale 1,
  // fLens 1 and height 720, index 255 has a blur of 0.1 * 0.9 * 720 = 64.8 pixels and yields 3. At
  // the focus distance the blur is about 0, the quotient is huge and the clamp makes it 255.
  float v = 256.0f / (circle * static_cast<float>(uHeight) + 0.00001f);
  // Clamped in float before the conversion: a NaN or an infinite value never reaches it.
  if (!(v > 0.0f)) v = 0.0f;
  if (v > 255.0f) v = 255.0f;
  return static_cast<uint32_t>(v);
}

// Builds the vector whose dot product with a depth texel gives one depth value from three
// channels. The weights sum to 1, so channels in 0..1 give a result in 0..1, and each weight is
// about 256 times the one before, making the last channel the most significant. Selector 1 skips
// the first channel; any other value skips the fourth.
void DOFDepthDotVector(uint32_t uSelector, float pVector[4]) {
  constexpr float kPacked[3] = {1.5199185e-05f, 0.0038909914f, 0.99609381f};
  if (uSelector == 1) {
    pVector[0] = 0.0f;
    pVector[1] = kPacked[0];
    pVector[2] = kPacked[1];
    pVector[3] = kPacked[2];
  } else {
    pVector[0] = kPacked[0];
    pVector[1] = kPacked[1];
    pVector[2] = kPacked[2];
    pVector[3] = 0.0f;
  }
}

// --- base -----------------------------------------------------------------------------------------

bool CPostEffectDOFBase::BeginCapture(uint32_t dwFlags, uint32_t dwRGBA, float fDepth, uint32_t dwStencil) {
  // Missing textures are refused before anything is pushed, so a false return from these checks
  // leaves the target stack as it was.
  if (m_pSceneTexture == nullptr) return false;
  CDX9Surface* pSecond = nullptr;
  if (m_bDepthCapture) {
    pSecond = m_pDepthTexture != nullptr ? m_pDepthTexture->GetSurface(0) : nullptr;
    if (pSecond == nullptr) return false;
  }
  return m_Capture.Begin(m_pDevice, m_pSceneTexture->GetSurface(0), pSecond, dwFlags, dwRGBA, fDepth, dwStencil);
}

void CPostEffectDOFBase::BindDepthTexture(uint32_t uStage) {
  // Point sampling keeps the depth of a single texel. Filtering across an edge would mix near and
  // far into a depth that neither surface has.
  if (m_pDepthTexture != nullptr) Bind(m_pDevice, uStage, m_pDepthTexture, kPostFilterPoint);
}

// --- implementation -----------------------------------------------------------------------------

CDX9PostEffectDOF* CDX9PostEffectDOF::Create(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator,
                                             uint32_t uQuality, uint32_t uWidth, uint32_t uHeight,
                                             uint32_t uDepthSelector, bool bLookup, uint32_t uScreens) {
  if (pDevice == nullptr || pAllocator == nullptr) return nullptr;
  // The lookup records follow the object in the same block.
  const size_t cbBlock = sizeof(CDX9PostEffectDOF) + size_t{uScreens} * sizeof(S_LOOKUP);
  void* pMemory = pAllocator->CallocAligned(cbBlock, alignof(CDX9PostEffectDOF));
  if (pMemory == nullptr) return nullptr;
  auto* pObject = new (pMemory) CDX9PostEffectDOF();
  static_assert(sizeof(CDX9PostEffectDOF) % alignof(S_LOOKUP) == 0);
  pObject->m_pLookups = reinterpret_cast<S_LOOKUP*>(static_cast<uint8_t*>(pMemory) + sizeof(CDX9PostEffectDOF));
  // The records start out null because the destructor releases them all, even when Build stops
  // before creating any lookup texture.
  for (uint32_t i = 0; i < uScreens; ++i) new (&pObject->m_pLookups[i]) S_LOOKUP{{nullptr, nullptr}};
  // The screen count, allocator and device are set before Build, which uses them; the destructor
  // also needs the count after a failed Build.
  pObject->m_dwScreens = uScreens;
  pObject->m_pAllocator = pAllocator;
  CDX9System::AddRefResource(pDevice);
  pObject->m_pDevice = pDevice;
  pObject->m_dwDepthSelector = uDepthSelector;
  if (!pObject->Build(uQuality, uWidth, uHeight, bLookup)) {
    // Build returns at its first failure without tidying up. Destroying the object releases
    // whatever it had created by then.
    pObject->Destroy();
    return nullptr;
  }
  return pObject;
}

bool CDX9PostEffectDOF::Build(uint32_t uQuality, uint32_t uWidth, uint32_t uHeight, bool bLookup) {
  CDX9GraphicsDevice* pDevice = m_pDevice;
  IMemoryAllocator* pAllocator = m_pAllocator;
  // Only modes 0 and 1 have a blur; another mode would draw nothing onto the screen.
  if (uQuality > 1 || uWidth == 0 || uHeight == 0 || uWidth > 0xFFFF || uHeight > 0xFFFF) return false;
  m_dwQuality = uQuality;
  m_dwWidth = uWidth;
  m_dwHeight = uHeight;
  // Rounded down to a multiple of 4 so that the quarter size is whole: 1366 becomes 1364 and gives
  // 341.
  m_dwWidth4 = uWidth - uWidth % 4;
  m_dwHeight4 = uHeight - uHeight % 4;
  const S_DX9_GD_TARGET_SET* pBase = pDevice->GetBaseTargetSet();
  // The format of the base depth buffer chooses the merge program. The one for 16 bits takes no
  // constants; the other needs the dot vector that MergeDepth sets.
  m_bDepth16 = pBase != nullptr && pBase->pDepth != nullptr && pBase->pDepth->GetFormatCode() == kDX9FormatD16;

  const uint32_t uTargetFormat = FindRenderTargetFormat(pDevice, kPostEffectFormatRGBA8);
  const uint32_t uLookupFormat = FindTextureFormat(pDevice, kDX9FormatA8B8G8R8);
  if (uTargetFormat >= kPostEffectNoFormat || uLookupFormat >= kPostEffectNoFormat) return false;

  if (uQuality == 1) {
    // A side under 4 pixels rounds down to 0 and would ask for an empty texture.
    if (m_dwWidth4 < 4 || m_dwHeight4 < 4) return false;
    m_pQuarterA = pDevice->CreateRenderTargetTexture(m_dwWidth4 / 4, m_dwHeight4 / 4, 1, uTargetFormat, 0);
    m_pQuarterB = pDevice->CreateRenderTargetTexture(m_dwWidth4 / 4, m_dwHeight4 / 4, 1, uTargetFormat, 0);
    if (m_pQuarterA == nullptr || m_pQuarterB == nullptr) return false;
  } else {
    m_pFull = pDevice->CreateRenderTargetTexture(uWidth, uHeight, 1, uTargetFormat, 0);
    if (m_pFull == nullptr) return false;
  }
  // Without lookups the records stay null: UpdateFocus then returns false and BindLookup leaves
  // its stage alone.
  if (bLookup) {
    for (uint32_t s = 0; s < m_dwScreens; ++s) {
      for (CDX9Texture*& pTexture : m_pLookups[s].pTexture) {
        pTexture = pDevice->CreateTexture(kLookupSize, 1, 1, uLookupFormat);
        if (pTexture == nullptr) return false;
      }
    }
  }
  if (!OnCreate(pDevice, m_dwScreens)) return false;

  m_pVS = CPostEffectVS::GetShared(pAllocator, pDevice);
  m_pVS16 = CPostEffectVS_16Point::GetShared(pAllocator, pDevice);
  if (m_pVS == nullptr || m_pVS16 == nullptr) return false;
  using Base = CPostEffectPixelShaderBase;
  if (m_bDepth16) {
    m_pMerge = Base::Make<CDOFMergeColorDepth>(pAllocator, pDevice, g_PostProgram_dof_merge_color_depth);
  } else {
    m_pMerge = Base::Make<CDOFMergeColorDepth_Z24>(pAllocator, pDevice, g_PostProgram_dof_merge_color_depth_z24);
  }
  if (m_pMerge == nullptr) return false;
  // Quality 0 needs one more program, used for both directions. Those of quality 1 stay null, so
  // Render must not touch them in this mode.
  if (uQuality == 0) {
    m_pFinal1 = Base::Make<CDOFFinalShader_1>(pAllocator, pDevice, g_PostProgram_dof_final_1);
    return m_pFinal1 != nullptr;
  }
  m_pDownScale = Base::Make<CDownScale4x4Shader_DOF>(pAllocator, pDevice, g_PostProgram_dof_downscale4x4);
  m_pMakeBlur = Base::Make<CMakeBlur_DOF>(pAllocator, pDevice, g_PostProgram_dof_make_blur);
  m_pFinal2 = Base::Make<CDOFFinalShader_2>(pAllocator, pDevice, g_PostProgram_dof_final_2);
  return m_pDownScale != nullptr && m_pMakeBlur != nullptr && m_pFinal2 != nullptr;
}

CDX9PostEffectDOF::~CDX9PostEffectDOF() {
  // The capture lets go of its hold before the textures it drew into are released.
  m_Capture.Reset();
  ReleaseShared(m_pFinal2);
  ReleaseShared(m_pMakeBlur);
  ReleaseShared(m_pDownScale);
  ReleaseShared(m_pFinal1);
  ReleaseShared(m_pMerge);
  ReleaseShared(m_pVS16);
  ReleaseShared(m_pVS);
  // Just the textures are released; the records themselves lie in the object's own memory block.
  for (uint32_t s = 0; s < m_dwScreens; ++s) {
    ReleaseShared(m_pLookups[s].pTexture[0]);
    ReleaseShared(m_pLookups[s].pTexture[1]);
  }
  ReleaseShared(m_pFull);
  ReleaseShared(m_pQuarterB);
  ReleaseShared(m_pQuarterA);
  ReleaseShared(m_pDepthTexture);
  ReleaseShared(m_pSceneTexture);
}

void CDX9PostEffectDOF::SetDepthTexture(CDX9Texture* pTexture) { HoldShared(m_pDepthTexture, pTexture); }

void CDX9PostEffectDOF::SetSceneTexture(CDX9Texture* pTexture) { HoldShared(m_pSceneTexture, pTexture); }

// The value goes into all three colour channels, so a program reads the same sharpness from
// whichever of them it samples.
void CDX9PostEffectDOF::WriteLookupTexel(uint8_t* pTexel, uint32_t uValue) {
  const uint8_t byValue = static_cast<uint8_t>(uValue > 255 ? 255 : uValue);
  pTexel[0] = byValue;
  pTexel[1] = byValue;
  pTexel[2] = byValue;
  pTexel[3] = 255;
}

bool CDX9PostEffectDOF::UpdateFocus(const S_CAMERA& camera, uint32_t uScreen) {
  if (m_dwQuality > 1) return true;
  // The index flips before the lock, so the write goes to the other texture of the pair and not to
  // the one selected until now. It stays flipped when the lock fails.
  m_dwLookupIndex = 1 - m_dwLookupIndex;
  CDX9Texture* pTexture = GetLookup(uScreen, m_dwLookupIndex);
  if (pTexture == nullptr) return false;
  void* pBits = nullptr;
  if (pTexture->LockRect(&pBits, 0, 2) == 0 || pBits == nullptr) return false;
  const float dx = camera.m_vTarget.x - camera.m_vEye.x;
  const float dy = camera.m_vTarget.y - camera.m_vEye.y;
  const float dz = camera.m_vTarget.z - camera.m_vEye.z;
  // The focus distance is the length from eye to target: an offset of (3, 4, 0) gives 5. Equal
  // points give 0, for which every entry of the table becomes 0.
  const float fFocus = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The height turns the blur fraction into pixels, so the captured texture's real height takes
  // precedence over the one given at creation.
  const uint32_t uHeight = m_pSceneTexture != nullptr ? m_pSceneTexture->GetEntry()->wHeight : m_dwHeight;
  auto* pTexels = static_cast<uint8_t*>(pBits);
  for (uint32_t i = 0; i < kLookupSize; ++i) {
    const uint32_t v =
        DOFLookupValue(i, fFocus, camera.m_fNear, camera.m_fFar, camera.m_fFieldOfView, camera.m_fExtra, uHeight);
    // The texture is one row high, so texels are simply 4 bytes apart and the row pitch plays no
    // part.
    WriteLookupTexel(pTexels + 4 * i, v);
  }
  pTexture->UnlockRect(0);
  return true;
}

void CDX9PostEffectDOF::BindLookup(uint32_t uStage, uint32_t uScreen) {
  CDX9Texture* pLookup = GetLookup(uScreen, m_dwLookupIndex);
  // Linear filtering blends neighbouring entries, which smooths the steps between the 256 depths.
  if (pLookup != nullptr) Bind(m_pDevice, uStage, pLookup, kPostFilterLinear);
}

bool CDX9PostEffectDOF::MergeDepth() {
  CDX9GraphicsDevice* pDevice = m_pDevice;
  CDX9Surface* pSurface = m_pSceneTexture->GetSurface(0);
  // Returning here is harmless to the device state, since the write mask and textures have not
  // been changed yet.
  if (pSurface == nullptr || !pDevice->PushRenderTargets(&pSurface, nullptr, 1, true)) return false;
  // Only alpha is written: the scene's colour has to survive while its alpha takes the depth.
  pDevice->SetColorWriteEnable(0, false, true);
  BindDepthTexture(0);
  m_pMerge->Apply(pDevice);
  if (!m_bDepth16) {
    float vector[4];
    DOFDepthDotVector(m_dwDepthSelector, vector);
    m_pMerge->GetProgram()->SetVector(m_pMerge->Handle("g_vDepthDotVector"), vector);
  }
  m_pVS->DrawUV(0.0f, 0.0f, 1.0f, 1.0f);
  pDevice->SetTexture(0, nullptr, false);
  pDevice->SetColorWriteEnable(0, true, true);
  // The scene texture has to stop being the target before Render can bind it as a source. The full
  // write mask is back by then, so later passes write colour again.
  pDevice->PopRenderTargets();
  return true;
}

bool CDX9PostEffectDOF::Render(uint32_t uScreen) {
  CDX9GraphicsDevice* pDevice = m_pDevice;
  // The capture's targets go in any case, so the stack stays balanced even when
  // nothing can be drawn.
  if (m_pSceneTexture == nullptr || !m_Capture.End(pDevice)) return false;
  // The capture is already popped at this point, so these early returns leave no targets behind.
  // They also come before any state is saved, so there is nothing to restore.
  if (m_pDepthTexture == nullptr || uScreen >= m_dwScreens) return false;
  const S_LOOKUP& lookup = m_pLookups[uScreen];
  if (lookup.pTexture[0] == nullptr && lookup.pTexture[1] != nullptr) return false;

  S_POST_EFFECT_STATES states{};
  SaveAndDisablePassStates(pDevice, &states);

  bool bDrawn = MergeDepth();
  const S_DX9_GD_TEX_CTX* pScene = m_pSceneTexture->GetEntry();
  if (bDrawn && m_dwQuality == 1) {
    // Quarter-size copy weighted by blurriness, alpha now the sharpness.
    if (PushClearedSurface(pDevice, m_pQuarterA->GetSurface(0))) {
      Bind(pDevice, kStageScene, m_pSceneTexture, kPostFilterLinear);
      BindLookup(kStageLookup, uScreen);
      m_pDownScale->Apply(pDevice);
      m_pDownScale->GetProgram()->SetFloat(m_pDownScale->Handle("g_fCutoff"), kDOFCutoffQuality1);
      // The 16 sample points are spaced in texels of the full-size scene, hence its size and not
      // that of the quarter target.
      m_pVS16->SetTexScale(1.0f / pScene->wWidth, 1.0f / pScene->wHeight);
      m_pVS16->DrawUV(0.0f, 0.0f, 1.0f, 1.0f);
      pDevice->PopRenderTargets();
    }
    // Five-tap blur of the quarter picture.
    if (PushClearedSurface(pDevice, m_pQuarterB->GetSurface(0))) {
      Bind(pDevice, kStageScene, m_pQuarterA, kPostFilterLinear);
      m_pMakeBlur->Apply(pDevice);
      CDX9HLPixelShader* pProgram = m_pMakeBlur->GetProgram();
      pProgram->SetFloat(m_pMakeBlur->Handle("g_fCutoff"), kDOFCutoffQuality1);
      const S_DX9_GD_TEX_CTX* pQuarter = m_pQuarterA->GetEntry();
      // One texel of the quarter picture: for a width of 320 the horizontal step is 1/320.
      const float fStep[4] = {1.0f / pQuarter->wWidth, 1.0f / pQuarter->wHeight, 0.0f, 0.0f};
      pProgram->SetVector(m_pMakeBlur->Handle("g_vStep"), fStep);
      m_pVS->DrawUV(0.0f, 0.0f, 1.0f, 1.0f);
      pDevice->PopRenderTargets();
    }
    // Sharp and blurred mixed by sharpness onto the final destination.
    Bind(pDevice, kStageScene, m_pSceneTexture, kPostFilterLinear);
    BindLookup(kStageLookup, uScreen);
    // The final mix needs three inputs at once: the sharp scene with depth in alpha, the lookup
    // that turns depth into sharpness, and the blurred quarter picture.
    Bind(pDevice, kStageBlur, m_pQuarterB, kPostFilterLinear);
    m_pFinal2->Apply(pDevice);
    m_pFinal2->GetProgram()->SetFloat(m_pFinal2->Handle("g_fCutoff"), kDOFCutoffQuality1);
    m_pVS->DrawUV(0.0f, 0.0f, 1.0f, 1.0f);
  } else if (bDrawn) {
    // Full-size separable blur: horizontally into the full target, then vertically
    // onto the final destination.
    CDX9HLPixelShader* pProgram = m_pFinal1->GetProgram();
    const plat::ConstantHandle hStep = m_pFinal1->Handle("g_vStep");
    m_pFinal1->Apply(pDevice);
    // The cutoff and the lookup are set once and serve both draws; just the step and the scene
    // stage change between them.
    pProgram->SetFloat(m_pFinal1->Handle("g_fCutoff"), kDOFCutoffQuality0);
    BindLookup(kStageLookup, uScreen);
    CDX9Surface* pFull = m_pFull->GetSurface(0);
    if (pFull != nullptr && pDevice->PushRenderTargets(&pFull, nullptr, 1, true)) {
      Bind(pDevice, kStageScene, m_pSceneTexture, kPostFilterLinear);
      // Half a texel along x and nothing along y: width 1280 gives 0.5 / 1280, about 0.00039. The
      // second draw does the same along y with the height.
      const float fStep[4] = {0.5f / static_cast<float>(m_dwWidth), 0.0f, 0.0f, 0.0f};
      pProgram->SetVector(hStep, fStep);
      m_pVS->DrawUV(0.0f, 0.0f, 1.0f, 1.0f);
      pDevice->SetTexture(kStageScene, nullptr, false);
      // The full target is popped before it is bound as a source, and the same pop makes the final
      // destination current for the vertical draw.
      pDevice->PopRenderTargets();
      Bind(pDevice, kStageScene, m_pFull, kPostFilterLinear);
      const float fStepV[4] = {0.0f, 0.5f / static_cast<float>(m_dwHeight), 0.0f, 0.0f};
      pProgram->SetVector(hStep, fStepV);
      m_pVS->DrawUV(0.0f, 0.0f, 1.0f, 1.0f);
    } else {
      // Falls through instead of returning, so the textures are still unbound and the saved states
      // restored.
      bDrawn = false;
    }
  }

  // The scene and the blur targets are drawn into again next time, and a texture should not be
  // bound for reading while it is a render target.
  for (uint32_t uStage = 0; uStage < 4; ++uStage) pDevice->SetTexture(uStage, nullptr, false);
  RestorePassStates(pDevice, states);
  return bDrawn;
}

// --- front -----------------------------------------------------------------------------------------

CPostEffectDOF* CPostEffectDOF::Create(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator, uint32_t uQuality,
                                       uint32_t uWidth, uint32_t uHeight, uint32_t uDepthSelector, bool bLookup,
                                       uint32_t uScreens) {
  CPostEffectDOF* pFront = NewInAllocator<CPostEffectDOF>(pAllocator);
  if (pFront == nullptr) return nullptr;
  // Set before the implementation is made, so the object already knows its allocator if the
  // failure path below destroys it.
  pFront->m_pAllocator = pAllocator;
  pFront->m_pImpl =
      CDX9PostEffectDOF::Create(pDevice, pAllocator, uQuality, uWidth, uHeight, uDepthSelector, bLookup, uScreens);
  if (pFront->m_pImpl == nullptr) {
    pFront->Destroy();
    return nullptr;
  }
  return pFront;
}

// The front holds one reference to the implementation, which is still null when its creation
// failed.
CPostEffectDOF::~CPostEffectDOF() { ReleaseShared(m_pImpl); }

}  // namespace zeb2
