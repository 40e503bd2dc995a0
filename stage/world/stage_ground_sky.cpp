/*
 * Builds, selects, draws and releases a stage's ground and sky, all hung off the scene by pointer.
 * The near ground comes first, because the far ground is placed from its size, and the sun comes
 * before the lens flare, which is made from the sun pointer. In split-screen play view 1 gets
 * clones that borrow from view 0's grounds, so releases run from view 1 down. Per frame, patch
 * selection reads the view's plane block, allocated zeroed with the near ground, and the draw
 * functions update the sun, moon, flare and sky plane just before rendering them.
 */
#include "stage/world/stage_ground_sky.h"

#include <cmath>
#include <cstring>

#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "app/loading_progress.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/debug_print.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"
#include "engine/render/texture_file.h"
#include "stage/world/stage_texture_set.h"
#include "stage/world/stage_env.h"
#include "stage/world/stage_scene.h"
#include "view/terrain/landscape.h"
#include "view/sky/sky_plane.h"
#include "view/core/view_set.h"

namespace {

using zeb2::kTwoPi;

// The scene's flag alone is not enough: without a battle view set no clone and no second plane
// block are made.
bool IsSplitScreen(const CStageScene* pScene) { return pScene->m_bySplitScreen != 0 && GetBattleViewSet() != nullptr; }

// Loads a ground file into a fresh landscape of the game heap. Null, with a diagnostic
// naming the file, when it does not load or cannot be used; nothing is left behind.
Terrain::Landscape* LoadGround(uint32_t dwFileId, const char* pszKind, int32_t iStage, bool bFar) {
  const uint32_t dwSize = GetLinkDataFileSize(dwFileId);
  uint8_t* pbyFile = dwSize != 0 ? LoadLinkDataFile(dwFileId, nullptr, 0, 0) : nullptr;
  if (pbyFile == nullptr) {
    zeb2::DebugPrintf("stage ground: \"stage/ground/stage%02d%s.sdf\" (file %u) did not load\n", iStage, pszKind,
                      dwFileId);
    return nullptr;
  }
  Terrain::Landscape* pGround = Terrain::Landscape::Create();
  bool bLoaded = false;
  if (pGround != nullptr) {
    pGround->m_bFar = bFar ? 1 : 0;
    zeb2::CByteArrayInputStream stream;
    if (stream.Open(pbyFile, 0, dwSize)) {
      bLoaded = pGround->LoadSdf(&stream, zeb2::CDX9GraphicsDevice::GetInstance());
    }
  }
  // Freed whether or not the load worked, so the landscape must not keep pointers into the file
  // bytes.
  GetGameHeap().Free(pbyFile);
  if (!bLoaded) {
    zeb2::DebugPrintf("stage ground: \"stage/ground/stage%02d%s.sdf\" (file %u) is not a usable ground\n", iStage,
                      pszKind, dwFileId);
    Terrain::Landscape::Delete(pGround);
    return nullptr;
  }
  return pGround;
}

zeb2::CDX9TexContext* AsTexture(zeb2::CResource* p) { return static_cast<zeb2::CDX9TexContext*>(p); }

void GiveNearTextures(CStageScene* pScene, Terrain::Landscape* pGround) {
  if (pScene->m_apNearGroundTexture[0] != nullptr) pGround->SetTexture(AsTexture(pScene->m_apNearGroundTexture[0]));
  if (pScene->m_apNearGroundTexture[1] != nullptr)
    pGround->SetSecondTexture(AsTexture(pScene->m_apNearGroundTexture[1]));
}

// The near ground draws its base and skirts in one pass with the whole-ground colour
// map; it is not drawn into the water reflection until the reflection pass says so, and
// two-player play ends its low-texture blend early.
void SetNearGroundDrawFlags(const CStageScene* pScene, Terrain::Landscape* pGround) {
  pGround->m_bBaseMap = 1;
  pGround->m_bReflection = 0;
  pGround->m_bShortBlend = pScene->m_bySplitScreen != 0 ? 1 : 0;
}

}  // namespace

// Stages 0 to 22 are accepted. A failed load returns before anything is published, but the texture
// references taken by then stay with the scene until ReleaseNearGround.
bool CreateNearGround(CStageScene* pScene, int32_t iStage) {
  if (pScene == nullptr || iStage < 0 || iStage >= static_cast<int32_t>(kGroundStageCount)) return false;
  // The stage texture set's ground and low-detail ground, held by the scene.
  for (uint32_t i = 0; i < 2; ++i) {
    const CStageTextureSet* pTextures = GetStageTextureSet();
    zeb2::CDX9TexContext* pSet =
        pTextures != nullptr ? pTextures->GetSlot(CStageTextureSet::kSlotGround + i) : nullptr;
    // A filled slot is kept, so a repeated call takes no second reference; ReleaseNearGround gives
    // back the one taken here.
    if (pSet != nullptr && pScene->m_apNearGroundTexture[i] == nullptr) {
      zeb2::CDX9System::AddRefResource(pSet);
      pScene->m_apNearGroundTexture[i] = pSet;
    }
  }
  SetLoadingProgress(16);
  SetLoadingProgress(17);
  Terrain::Landscape* pGround = LoadGround(kNearGroundFileBase + static_cast<uint32_t>(iStage), "", iStage, false);
  if (pGround == nullptr) return false;
  SetLoadingProgress(18);

  pGround->ClearPatchMarks();
  // Built on the source only: the clone below borrows from it and just gets its own marks and
  // state.
  pGround->BuildPatchBuffers();
  pGround->ResetPatchState();
  GiveNearTextures(pScene, pGround);
  const bool bSplit = IsSplitScreen(pScene);
  SetNearGroundDrawFlags(pScene, pGround);
  pScene->m_apNearGround[0] = pGround;
  g_pLandscape = pGround;

  if (bSplit) {
    Terrain::Landscape* pClone = Terrain::Landscape::Clone(pGround, zeb2::CDX9GraphicsDevice::GetInstance());
    // A failed clone is not an error: the selection and reflection calls skip a view without a
    // ground.
    if (pClone != nullptr) {
      pClone->ClearPatchMarks();
      pClone->ResetPatchState();
      GiveNearTextures(pScene, pClone);
      SetNearGroundDrawFlags(pScene, pClone);
      pScene->m_apNearGround[1] = pClone;
    }
  }

  SetLoadingProgress(19);
  for (uint32_t v = 0; v < (bSplit ? 2u : 1u); ++v) {
    // 24 floats are 96 bytes, six S_VECTOR4 planes. When the allocation fails the pointer is null
    // and patch selection skips that view.
    void* pBlock = GameHeapAlloc(16, kViewPlaneBlockFloats * sizeof(float));
    if (pBlock != nullptr) std::memset(pBlock, 0, kViewPlaneBlockFloats * sizeof(float));
    pScene->m_apViewPlaneBlock[v] = pBlock;
  }
  return true;
}

// Returns the far ground's corner, not its centre: half the near width minus half the far width,
// counted in cells of 250 and then scaled to world units. With 100 near cells, and a far extent of
// 100 at cell size 1000, fScale is 4 and x is (50 - 200) * 250 = -37500, which puts both centres
// at 12500 when the near ground starts at 0. w is 1 here and 0 without a near ground.
S_VECTOR4 GetFarGroundOffset(const Terrain::Landscape* pNear, const Terrain::Landscape& far) {
  if (pNear == nullptr) return S_VECTOR4{-88000.0f, 0.0f, -88000.0f, 0.0f};
  const float fScale = far.m_fCellSize / 250.0f;
  const float fX = (static_cast<float>(pNear->m_nCellsX) * 0.5f - static_cast<float>(far.m_nExtentX) * fScale * 0.5f) * 250.0f;
  const float fZ = (static_cast<float>(pNear->m_nCellsZ) * 0.5f - static_cast<float>(far.m_nExtentZ) * fScale * 0.5f) * 250.0f;
  return S_VECTOR4{fX, 0.0f, fZ, 1.0f};
}

namespace {

zeb2::CDX9TexContext* LoadFarGroundTexture(int32_t iStage) {
  const uint32_t dwFileId = kFarGroundTextureBase + static_cast<uint32_t>(iStage);
  const uint32_t dwSize = GetLinkDataFileSize(dwFileId);
  uint8_t* pbyFile = dwSize != 0 ? LoadLinkDataFile(dwFileId, nullptr, 0, 0) : nullptr;
  if (pbyFile == nullptr) {
    zeb2::DebugPrintf("stage ground: \"stage/ground/stage%02dfar.g1t\" (file %u) did not load\n", iStage, dwFileId);
    return nullptr;
  }
  zeb2::CDX9TexContext* pTexture = nullptr;
  zeb2::CByteArrayInputStream stream;
  if (stream.Open(pbyFile, 0, dwSize)) {
    // The device is used from the job thread, so the texture is made between this pair; no return
    // may come between them.
    BeginJobDeviceAccess();
    pTexture = zeb2::LoadTextureFile(&stream, zeb2::CDX9GraphicsDevice::GetInstance(), 0);
    EndJobDeviceAccess();
  }
  GetGameHeap().Free(pbyFile);
  return pTexture;
}

// Applied alike to the source and its clone, so both get the same origin, texture and flags
// whatever Clone carries over. The patch buffers are left to the caller, since only the source
// builds them.
void PrepareFarGround(Terrain::Landscape* pFar, zeb2::CDX9TexContext* pTexture, const S_VECTOR4& vOffset) {
  pFar->m_vOrigin = vOffset;
  pFar->ClearPatchMarks();
  pFar->ResetPatchState();
  pFar->SetTexture(pTexture);
  pFar->m_bFar = 1;
  // Its texture groups only, without the layer and shadow phases and outside the
  // reflection.
  pFar->m_bBaseMap = 0;
  pFar->m_bLowDetail = 1;
  pFar->m_nShadowMode = 0;
  pFar->m_bReflection = 0;
  pFar->m_bShortBlend = 0;
}

}  // namespace

// Call after CreateNearGround, or the far ground lands at the fixed fallback offset. The texture
// is loaded first, and without it no ground is read; if the ground then fails, the texture stays
// with the scene until a release.
bool CreateFarGround(CStageScene* pScene, int32_t iStage) {
  if (pScene == nullptr || iStage < 0 || iStage >= static_cast<int32_t>(kGroundStageCount)) return false;
  zeb2::CDX9TexContext* pTexture = LoadFarGroundTexture(iStage);
  if (pTexture == nullptr) return false;
  // The old texture goes only once the new one is loaded, so a failed texture load leaves the
  // scene as it was.
  zeb2::CDX9System::ReleaseResource(pScene->m_pFarGroundTexture);
  pScene->m_pFarGroundTexture = pTexture;
  SetLoadingProgress(21);
  Terrain::Landscape* pFar = LoadGround(kFarGroundFileBase + static_cast<uint32_t>(iStage), "far", iStage, true);
  if (pFar == nullptr) return false;
  SetLoadingProgress(22);
  const S_VECTOR4 vOffset = GetFarGroundOffset(pScene->m_apNearGround[0], *pFar);
  pFar->BuildPatchBuffers();
  PrepareFarGround(pFar, pTexture, vOffset);
  pScene->m_apFarGround[0] = pFar;
  if (IsSplitScreen(pScene)) {
    Terrain::Landscape* pClone = Terrain::Landscape::Clone(pFar, zeb2::CDX9GraphicsDevice::GetInstance());
    if (pClone != nullptr) {
      PrepareFarGround(pClone, pTexture, vOffset);
      pScene->m_apFarGround[1] = pClone;
    }
  }
  return true;
}

void ReleaseFarGround(CStageScene* pScene) {
  if (pScene == nullptr) return;
  // A clone borrows from its source, so view 1 goes first.
  for (int v = CStageScene::kViews - 1; v >= 0; --v) {
    Terrain::Landscape::Delete(pScene->m_apFarGround[v]);
    pScene->m_apFarGround[v] = nullptr;
  }
  zeb2::CDX9System::ReleaseResource(pScene->m_pFarGroundTexture);
  pScene->m_pFarGroundTexture = nullptr;
}

// Also drops the far ground's texture. The pointer is cleared at each release, so calling
// ReleaseFarGround before or after does not release it twice.
void ReleaseNearGround(CStageScene* pScene) {
  if (pScene == nullptr) return;
  // Cleared before the landscape is deleted, so the global does not point at freed memory; a
  // global that names another ground is left alone.
  if (g_pLandscape == pScene->m_apNearGround[0]) g_pLandscape = nullptr;
  for (int v = CStageScene::kViews - 1; v >= 0; --v) {
    Terrain::Landscape::Delete(pScene->m_apNearGround[v]);
    pScene->m_apNearGround[v] = nullptr;
  }
  zeb2::CDX9System::ReleaseResource(pScene->m_pFarGroundTexture);
  pScene->m_pFarGroundTexture = nullptr;
  for (int i = 1; i >= 0; --i) {
    zeb2::CDX9System::ReleaseResource(pScene->m_apNearGroundTexture[i]);
    pScene->m_apNearGroundTexture[i] = nullptr;
  }
  for (void*& pBlock : pScene->m_apViewPlaneBlock) {
    if (pBlock != nullptr) GetGameHeap().Free(pBlock);
    pBlock = nullptr;
  }
}

// Works on the view direction in the horizontal plane. The heading difference is not wrapped, so a
// turn across the +x axis, say from 6.2 to 0.1, counts as 6.1 and asks for a redo.
bool UpdateGroundHeading(float* pfLastHeading, const S_VECTOR4& vEye, const S_VECTOR4& vTarget, float* pfMargin) {
  float dx = vTarget.x - vEye.x, dy = vTarget.y - vEye.y, dz = vTarget.z - vEye.z;
  const float fLength = std::sqrt(dx * dx + dy * dy + dz * dz);
  // With the eye on the target the direction stays zero, which gives margin 400 and heading 0
  // instead of a division by zero.
  if (fLength > 0.0f) {
    dx /= fLength;
    dy /= fLength;
    dz /= fLength;
  }
  // dy of the unit vector is the sine of the pitch, so 0.85 is about 58 degrees up or down.
  if (pfMargin != nullptr) *pfMargin = std::fabs(dy) > 0.85f ? 600.0f : 400.0f;
  float fHeading = std::atan2(dz, dx);
  if (fHeading < 0.0f) fHeading += kTwoPi;
  // The threshold is about 15 degrees. Written as a negated test, so a NaN heading returns false
  // and is not stored.
  if (!(std::fabs(fHeading - *pfLastHeading) > kGroundHeadingRedo)) return false;
  *pfLastHeading = fHeading;
  return true;
}

S_SKY_ENVIRONMENT GetStageSkyEnvironment(const CStageEnvironment& env) {
  const S_STAGE_ENV_RECORD& r = env.GetCurrentState().m_Record;
  return S_SKY_ENVIRONMENT{r.avDirection[1][0], static_cast<int32_t>(r.dwMoonMode),
                           static_cast<int32_t>(r.dwCloudBackdrop)};
}

void CreateSunAndMoon(CStageScene* pScene, const CStageEnvironment* pEnv) {
  if (pScene == nullptr) return;
  S_SKY_ENVIRONMENT sky{};
  if (pEnv != nullptr) sky = GetStageSkyEnvironment(*pEnv);
  // This overload gets null rather than a zeroed sky when there is no environment, so the two
  // cases stay apart.
  const S_SKY_SPRITES sprites =
      CreateSunAndMoon(zeb2::CDX9GraphicsDevice::GetInstance(), pEnv != nullptr ? &sky : nullptr);
  pScene->m_pSun = sprites.pSun;
  pScene->m_pMoon = sprites.pMoon;
}

void CreateLensFlare(CStageScene* pScene) {
  if (pScene == nullptr) return;
  // Needs CreateSunAndMoon first: the flare is made from the sun pointer of that moment.
  pScene->m_pLensFlare = CreateLensFlare(zeb2::CDX9GraphicsDevice::GetInstance(), pScene->m_pSun);
}

void CreateSkyPlane(CStageScene* pScene) {
  if (pScene == nullptr) return;
  CSkyPlane* pSky = MakeInHeap<CSkyPlane>();
  if (pSky == nullptr) return;
  pSky->Setup(zeb2::CDX9GraphicsDevice::GetInstance());
  pScene->m_pSkyPlane = pSky;
}

void CreateCloudBackdrop(CStageScene* pScene, const CStageEnvironment* pEnv) {
  if (pScene == nullptr) return;
  CCloudBackdrop* pBackdrop = MakeInHeap<CCloudBackdrop>();
  if (pBackdrop == nullptr) return;
  const int32_t nNumber = pEnv != nullptr ? static_cast<int32_t>(pEnv->GetCurrentState().m_Record.dwCloudBackdrop) : 0;
  pBackdrop->Setup(zeb2::CDX9GraphicsDevice::GetInstance(), GetCloudBackdropFileId(pEnv != nullptr, nNumber),
                   CCloudBackdrop::kRadius, CCloudBackdrop::kHeight);
  pScene->m_pCloudBackdrop = pBackdrop;
}

void ReleaseSkyObjects(CStageScene* pScene) {
  if (pScene == nullptr) return;
  DestroyInHeap(&pScene->m_pCloudBackdrop);
  DestroyInHeap(&pScene->m_pSkyPlane);
  // Goes before the sun, which the flare was made from.
  DestroyLensFlare(&pScene->m_pLensFlare);
  S_SKY_SPRITES sprites{pScene->m_pSun, pScene->m_pMoon};
  // Moon before sun.
  S_SKY_SPRITES moonOnly{nullptr, sprites.pMoon};
  // Two calls with one pointer each fix the order whatever order DestroySunAndMoon uses for a
  // pair.
  DestroySunAndMoon(&moonOnly);
  S_SKY_SPRITES sunOnly{sprites.pSun, nullptr};
  DestroySunAndMoon(&sunOnly);
  // The calls above worked on local copies, so the scene's own pointers are cleared here.
  pScene->m_pSun = nullptr;
  pScene->m_pMoon = nullptr;
}

namespace {

const S_VECTOR4* ViewPlanes(const CStageScene* pScene, uint32_t dwView) {
  return dwView < static_cast<uint32_t>(CStageScene::kViews)
             ? static_cast<const S_VECTOR4*>(pScene->m_apViewPlaneBlock[dwView])
             : nullptr;
}

}  // namespace

void SelectNearGroundPatches(CStageScene* pScene, uint32_t dwView, const zeb2::S_CAMERA& camera) {
  if (pScene == nullptr || dwView >= static_cast<uint32_t>(CStageScene::kViews)) return;
  Terrain::Landscape* pGround = pScene->m_apNearGround[dwView];
  const S_VECTOR4* pPlanes = ViewPlanes(pScene, dwView);
  if (pGround == nullptr || pPlanes == nullptr) return;
  float fMargin = 400.0f;
  // Each view keeps its own last heading, so two cameras do not trigger or swallow each other's
  // redo.
  const bool bRedo = UpdateGroundHeading(&pScene->m_afGroundHeading[dwView], camera.m_vEye, camera.m_vTarget, &fMargin);
  pGround->CullPatches(pPlanes, fMargin);
  pGround->UpdatePatchLod(camera.m_vEye, 1.0f, bRedo);
}

void SelectFarGroundPatches(CStageScene* pScene, uint32_t dwView, const zeb2::S_CAMERA& camera) {
  if (pScene == nullptr || dwView >= static_cast<uint32_t>(CStageScene::kViews)) return;
  Terrain::Landscape* pFar = pScene->m_apFarGround[dwView];
  const S_VECTOR4* pPlanes = ViewPlanes(pScene, dwView);
  if (pFar == nullptr || pPlanes == nullptr) return;
  // m_afGroundHeading is left alone, since storing a heading here would hide the turn from the
  // near ground's selection.
  pFar->CullPatches(pPlanes, 0.0f);
  pFar->UpdatePatchLod(camera.m_vEye, 1.0f, false);
}

void DrawNearGroundReflection(CStageScene* pScene, uint32_t dwView, zeb2::CScene* pBattleScene) {
  if (pScene == nullptr || dwView >= static_cast<uint32_t>(CStageScene::kViews)) return;
  Terrain::Landscape* pGround = pScene->m_apNearGround[dwView];
  if (pGround == nullptr || pBattleScene == nullptr) return;
  // The reflection settings hold for this pass only: the main view draws the same
  // ground afterwards with its own.
  pGround->m_bShortBlend = 1;
  pGround->m_bReflection = 1;
  pGround->m_bLowDetail = 1;
  pGround->m_bDrawSkirts = 0;
  pGround->Render(pBattleScene);
  // Both passes share this one landscape; without these three lines the main view would draw
  // low-detail ground without skirts.
  pGround->m_bReflection = 0;
  pGround->m_bLowDetail = 0;
  pGround->m_bDrawSkirts = 1;
}

void DrawSunAndMoon(CStageScene* pScene, uint32_t dwView, zeb2::CScene* pBattleScene, const zeb2::S_CAMERA& camera) {
  if (pScene == nullptr || pBattleScene == nullptr || dwView >= static_cast<uint32_t>(CStageScene::kViews)) return;
  const S_VECTOR4* pPlanes = ViewPlanes(pScene, dwView);
  for (CRoundSprite* pSprite : {static_cast<CRoundSprite*>(pScene->m_pSun), static_cast<CRoundSprite*>(pScene->m_pMoon)}) {
    if (pSprite == nullptr) continue;
    pSprite->Update(pPlanes, &camera);
    pSprite->Render(pBattleScene);
  }
}

void DrawLensFlare(CStageScene* pScene, zeb2::CScene* pBattleScene) {
  if (pScene == nullptr || pBattleScene == nullptr || pScene->m_pSun == nullptr || pScene->m_pLensFlare == nullptr)
    return;
  // One sun object serves both views and DrawSunAndMoon updates it per view, so this view's
  // DrawSunAndMoon must run first for the flare to match.
  pScene->m_pLensFlare->Update(pScene->m_pSun);
  pScene->m_pLensFlare->Render(pBattleScene);
}

void DrawSkyPlane(CStageScene* pScene, zeb2::CScene* pBattleScene, const zeb2::S_CAMERA& camera,
                  const zeb2::CSceneContext* pLights, const S_VIEW_FOG* pFog) {
  if (pScene == nullptr || pBattleScene == nullptr || pScene->m_pSkyPlane == nullptr) return;
  pScene->m_pSkyPlane->UpdateView(&camera, pLights, pFog, 1000.0);
  pScene->m_pSkyPlane->Render(pBattleScene);
}

void DrawCloudBackdrop(CStageScene* pScene, zeb2::CScene* pBattleScene) {
  if (pScene == nullptr || pBattleScene == nullptr || pScene->m_pCloudBackdrop == nullptr) return;
  pScene->m_pCloudBackdrop->m_byVariantFlag = 0;
  pScene->m_pCloudBackdrop->m_dwVariantId = 0;
  pScene->m_pCloudBackdrop->Render(pBattleScene);
}
