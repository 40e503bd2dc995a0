#include "game/battle/battle_draw.h"

#include <cstddef>
#include <cstring>

#include "actor/scene/act_model_world.h"
#include "actor/action_mgr.h"
#include "app/application.h"
#include "app/core/game_heap.h"
#include "app/game_systems.h"
#include "app/save/game_data.h"
#include "battle/services/battle_effect_services.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_formats.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/scene/battle_light_set.h"
#include "engine/system/byte_array_stream.h"
#include "game/battle/battle_setup_screen.h"
#include "game/battle/main_routine.h"
#include "platform/gfx.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_env.h"
#include "stage/world/stage_ground_sky.h"
#include "stage/world/stage_scene.h"
#include "ui/hud/battle_hud_manager.h"
#include "ui/draw/screen_fader.h"
#include "view/core/frustum_planes.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

namespace {

// The scene targets' record slots: the capture, then the scene targets of views 0 and 1.
constexpr uint32_t kCaptureTargetSlot = 0;
constexpr uint32_t kSceneTargetSlot[CStageScene::kViews] = {3, 4};
// Opaque grey 50, 50, 50: what a view shows where its scene draws nothing.
constexpr uint32_t kSceneClearColour = 0xFF323232u;
// The 2D batch's combine mode of the composite: the texture's colour as it is.
constexpr uint32_t kCompositeCombineMode = 3;
constexpr uint32_t kCapturePixelBytes = 4;

static_assert(kViewPlaneBlockFloats == 6 * 4, "the ground's plane block holds the six frustum planes");

S_SAVED_FRAME_COPY g_SavedFrame;
S_COMPOSITE_RECT g_aCompositeRect[2] = {{0.0f, 0.0f, 1280.0f, 720.0f}, {0.0f, 0.0f, 1280.0f, 360.0f}};

bool IsDrawView(int32_t nView) { return nView >= 0 && nView < CStageScene::kViews; }

CView* DrawView(int32_t nView) {
  CBattleViewSet* pSet = GetBattleViewSet();
  return pSet != nullptr && IsDrawView(nView) ? pSet->GetPlayerView(static_cast<uint32_t>(nView)) : nullptr;
}

// The light environment the battle's views draw with.
zeb2::CSceneContext* DrawContext() {
  CBattleViewSet* pSet = GetBattleViewSet();
  return pSet != nullptr ? pSet->m_pBattleContext : nullptr;
}

CActModelWorld* DrawModelWorld() {
  CActionMgr* pMgr = GetActiveActionMgr();
  return pMgr != nullptr ? pMgr->m_pModelWorld : nullptr;
}

// The view's fog record, which every scene of the view begins with as its pass
// constants: the light set's record of the view, refreshed by the stage environment
// every draw. Null (no fog) without a light set.
const uint32_t* ViewFogRecord(int32_t nView) {
  const zeb2::CBattleLightSet* pLights = GetBattleScreenObjects().pLightSet;
  if (pLights == nullptr || !IsDrawView(nView)) return nullptr;
  const S_VECTOR4* pRecord = pLights->GetViewLight(static_cast<uint32_t>(nView));
  static_assert(sizeof(S_VECTOR4) * 4 == sizeof(S_VIEW_FOG), "a view light record is a fog record");
  return pRecord != nullptr ? reinterpret_cast<const uint32_t*>(pRecord) : nullptr;
}

S_STAGE_VIEW_DRAW StageViewDraw(int32_t nView) {
  S_STAGE_VIEW_DRAW draw{};
  draw.pCamera = DrawView(nView);
  draw.pPassConstants = ViewFogRecord(nView);
  draw.pContext = DrawContext();
  return draw;
}

S_ACT_VIEW_DRAW ActorViewDraw(int32_t nView) {
  return S_ACT_VIEW_DRAW{DrawView(nView), ViewFogRecord(nView), DrawContext()};
}

zeb2::CDX9Texture* SceneTarget(uint32_t dwSlot) {
  S_SCENE_TARGETS* pTargets = GetSceneTargets();
  return pTargets != nullptr ? pTargets->apTarget[dwSlot] : nullptr;
}

zeb2::CDX9Surface* TargetSurface(zeb2::CDX9Texture* pTexture) {
  return pTexture != nullptr ? pTexture->GetSurface(0) : nullptr;
}

// --- the real steps ---------------------------------------------------------------------

void RealStagePrepare(int32_t nView) { StagePrepareDraw(GetBattleScreenObjects().pStageScene, nView); }

void RealEnvironment(int32_t nView) {
  const S_BATTLE_SCREEN_OBJECTS& objects = GetBattleScreenObjects();
  if (objects.pEnvironment == nullptr) return;
  objects.pEnvironment->Apply(static_cast<uint32_t>(nView), GetStageEnvApplyTargets(objects.pLightSet));
}

void RealLights(int32_t, uint32_t dwEnvironment) {
  if (zeb2::CBattleLightSet* pLights = GetBattleScreenObjects().pLightSet) {
    pLights->ApplyToScene(DrawContext(), dwEnvironment);
  }
}

void RealStageScene(int32_t nView) {
  CStageScene* pStage = GetBattleScreenObjects().pStageScene;
  if (pStage != nullptr) StageDrawScene(pStage, nView, StageViewDraw(nView));
}

void RealStageSky(int32_t nView) {
  CStageScene* pStage = GetBattleScreenObjects().pStageScene;
  if (pStage == nullptr) return;
  const S_STAGE_VIEW_DRAW draw = StageViewDraw(nView);
  StageDrawGroundAndSky(pStage, nView, draw);
  StageDrawOverlay(pStage, nView, draw);
}

void RealModelsFirst(int32_t nView) {
  if (CActModelWorld* pModels = DrawModelWorld(); pModels != nullptr && DrawView(nView) != nullptr) {
    pModels->DrawOpaque(static_cast<uint32_t>(nView), ActorViewDraw(nView));
  }
}

void RealModelsSecond(int32_t nView) {
  if (CActModelWorld* pModels = DrawModelWorld(); pModels != nullptr && DrawView(nView) != nullptr) {
    pModels->DrawTranslucent(static_cast<uint32_t>(nView), ActorViewDraw(nView));
  }
}

void RealActors(int32_t nView) {
  if (CActionMgr* pMgr = GetActiveActionMgr()) pMgr->Draw(static_cast<uint32_t>(nView));
}

void RealFader() { CScreenFader::GetInstance().Draw(); }

constexpr S_BATTLE_DRAW_STEPS kRealDrawSteps = {
    &DrawStageShadowPass, &DrawBattleScene,  &DrawBattleHudWorld, &DrawBattleHud,
    &RealFader,           &RealStagePrepare, &RealEnvironment,    &RealLights,
    &RealStageScene,      &RealModelsFirst,  &RealStageSky,       &RealModelsSecond,
    &RealActors,
};
S_BATTLE_DRAW_STEPS g_DrawSteps = kRealDrawSteps;

// The current picture size and origin: the resolution's 16:9 picture inside the back
// buffer.
struct S_PICTURE {
  int32_t nWidth, nHeight, nX, nY;
};
S_PICTURE CurrentPicture() {
  const CGameData* pData = GetGameData();
  S_PICTURE picture{pData->GetResolutionWidth(), pData->GetResolutionHeight(), 0, 0};
  if (const CApplication* pApplication = GetApplication()) {
    picture.nX = pApplication->m_Display.m_nPictureX;
    picture.nY = pApplication->m_Display.m_nPictureY;
  }
  return picture;
}

// The view's scene into its scene target, the post effects around it, the world HUD on
// top; the target left current only in between.
void DrawViewIntoSceneTarget(zeb2::CDX9GraphicsDevice* pDevice, int32_t nView) {
  S_SCENE_TARGETS* pTargets = GetSceneTargets();
  zeb2::CDX9Surface* pColour = TargetSurface(SceneTarget(kSceneTargetSlot[nView]));
  if (pTargets == nullptr || pColour == nullptr) return;
  if (!pDevice->ClearTargets(&pColour, pTargets->pDepth, 1, true,
                             zeb2::CDX9GraphicsDevice::kClearColor | zeb2::CDX9GraphicsDevice::kClearDepth,
                             kSceneClearColour, 1.0f, 0)) {
    return;
  }
  IBattleEffectServices* pEffects = GetBattleEffectServices();
  if (pEffects != nullptr) {
    pEffects->BeginPostEffectView(nView);
    pEffects->SetPostEffectViewFactor(nView, 1.0f);
  }
  g_DrawSteps.pfnScene(nView);
  if (pEffects != nullptr) pEffects->ApplyPostEffectView(nView);
  g_DrawSteps.pfnHudWorld(static_cast<uint32_t>(nView));
  pDevice->PopRenderTargets();
}

// The finished scene target as one sprite over the view's part of the back buffer.
void CompositeView(zeb2::CDX9GraphicsDevice* pDevice, int32_t nView, bool bTwoViews) {
  const CView* pView = DrawView(nView);
  if (!bTwoViews) {
    if (pView != nullptr) pView->ApplyViewport();
  } else if (pView != nullptr) {
    pDevice->SetViewport(static_cast<int32_t>(pView->m_fViewportWidth), static_cast<int32_t>(pView->m_fViewportHeight),
                         static_cast<int32_t>(pView->m_fViewportX), static_cast<int32_t>(pView->m_fViewportY), 0.0f,
                         1.0f);
  }
  if (!pDevice->Begin2D()) return;
  if (zeb2::CDX9Texture* pTarget = SceneTarget(kSceneTargetSlot[nView])) {
    pDevice->SetPrimitiveCombineMode(kCompositeCombineMode, nullptr);
    pDevice->SetAlphaBlendEnable(false);
    pDevice->SetAlphaTestEnable(false);
    pDevice->SetTexture(0, pTarget->GetEntry(), true);
    const S_COMPOSITE_RECT& r = g_aCompositeRect[bTwoViews ? 1 : 0];
    pDevice->DrawSpriteF(zeb2::S_DX9_RECTF{r.fX, r.fY, r.fX + r.fWidth, r.fY + r.fHeight},
                         zeb2::S_DX9_UVRECT{0.0f, 0.0f, 1.0f, 1.0f}, 0xFFFFFFFFu, 0.0f);
  }
  pDevice->End2D();
}

// Reads a render-target surface's pixels, rows of width x 4 bytes, into pOut (room for
// the whole surface). False when the device could not give every byte.
bool ReadTargetPixels(zeb2::CDX9GraphicsDevice* pDevice, zeb2::CDX9Surface* pSurface, uint8_t* pOut,
                      uint32_t dwBytes) {
  zeb2::CByteArrayOutputStream stream;
  if (!stream.Open(pOut, 0, dwBytes)) return false;
  if (!pDevice->PushColorTargets(&pSurface, 1, false)) return false;
  const uint32_t dwRead = pDevice->SaveRenderTarget(&stream, pSurface->GetWidth() * kCapturePixelBytes);
  pDevice->PopRenderTargets();
  return dwRead == dwBytes;
}

// The 16:9 picture inside the current target, which the capture copies: the bars of a
// taller back buffer are left out. Null (the whole target) when the picture does not
// lie inside it.
const plat::RECT* PictureSourceRect(zeb2::CDX9GraphicsDevice* pDevice, plat::RECT* pRect) {
  const zeb2::S_DX9_GD_TARGET_SET* pSet = pDevice->GetCurrentTargetSet();
  const zeb2::CDX9Surface* pTarget = pSet != nullptr && pSet->uColorCount > 0 ? pSet->pColor[0] : nullptr;
  if (pTarget == nullptr) return nullptr;
  const S_PICTURE picture = CurrentPicture();
  const int64_t nRight = int64_t{picture.nX} + picture.nWidth;
  const int64_t nBottom = int64_t{picture.nY} + picture.nHeight;
  if (picture.nX < 0 || picture.nY < 0 || picture.nWidth <= 0 || picture.nHeight <= 0 ||
      nRight > int64_t{pTarget->GetWidth()} || nBottom > int64_t{pTarget->GetHeight()}) {
    return nullptr;
  }
  *pRect = plat::RECT{picture.nX, picture.nY, static_cast<int32_t>(nRight), static_cast<int32_t>(nBottom)};
  return pRect;
}

void FreeSavedPixels() {
  if (g_SavedFrame.pPixels != nullptr) GetGameHeap().Free(g_SavedFrame.pPixels);
  g_SavedFrame = S_SAVED_FRAME_COPY{};
}

}  // namespace

S_BATTLE_DRAW_STEPS& GetBattleDrawSteps() { return g_DrawSteps; }
void ResetBattleDrawSteps() { g_DrawSteps = kRealDrawSteps; }

const S_COMPOSITE_RECT& GetCompositeRect(bool bTwoViews) { return g_aCompositeRect[bTwoViews ? 1 : 0]; }

void PrepareBattleView(int32_t nView) {
  if (!IsDrawView(nView)) return;
  CStageScene* pStage = GetBattleScreenObjects().pStageScene;
  const CView* pView = DrawView(nView);
  // The view's clip planes, for the stage's own culling and for the grounds' patches.
  if (pStage != nullptr && pView != nullptr) {
    S_PLANE4* pPlanes = pStage->m_aFrustum[nView];
    BuildFrustumPlanes(&pView->m_mViewProjection, pPlanes, true);
    if (void* pBlock = pStage->m_apViewPlaneBlock[nView]) std::memcpy(pBlock, pPlanes, sizeof(S_PLANE4) * 6);
  }
  g_DrawSteps.pfnStagePrepare(nView);
  if (pStage != nullptr && pView != nullptr) {
    SelectNearGroundPatches(pStage, static_cast<uint32_t>(nView), *pView);
    SelectFarGroundPatches(pStage, static_cast<uint32_t>(nView), *pView);
  }
  if (CActModelWorld* pModels = DrawModelWorld()) pModels->SubmitView(static_cast<uint32_t>(nView));
  PrepareBattleHudWorld(static_cast<uint32_t>(nView));
}

void CMainRoutine::DrawBattle() {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pDevice == nullptr || !pDevice->BeginScene(0, 1.0f)) return;
  const bool bTwoViews = IsTwoPlayerView();
  const int32_t nViews = bTwoViews ? 2 : 1;
  for (int32_t v = 0; v < nViews; ++v) {
    if (const CView* pView = DrawView(v)) pView->ApplyViewport();
    g_DrawSteps.pfnShadowPass(v);
    DrawViewIntoSceneTarget(pDevice, v);
  }

  const S_PICTURE picture = CurrentPicture();
  const auto fWidth = static_cast<float>(picture.nWidth);
  const auto fHeight = static_cast<float>(picture.nHeight);
  g_aCompositeRect[0] = S_COMPOSITE_RECT{0.0f, 0.0f, fWidth, fHeight};
  g_aCompositeRect[1] = S_COMPOSITE_RECT{0.0f, 0.0f, fWidth, fHeight * 0.5f};
  for (int32_t v = 0; v < nViews; ++v) CompositeView(pDevice, v, bTwoViews);

  pDevice->SetViewport(picture.nWidth, picture.nHeight, picture.nX, picture.nY, 0.0f, 1.0f);
  g_DrawSteps.pfnHud();
  g_DrawSteps.pfnFader();
  // The copy is taken after the HUD and the fader: the picture as it is presented.
  if (m_bCaptureFrame) {
    CaptureBattleFrame();
    m_bCaptureFrame = false;
  }
  pDevice->EndScene();
}

void DrawStageShadowPass(int32_t nView) {
  const S_BATTLE_SCREEN_OBJECTS& objects = GetBattleScreenObjects();
  CStageScene* pStage = objects.pStageScene;
  CBattleShadowMap* pShadow = objects.pShadowMap;
  const CView* pView = DrawView(nView);
  if (pStage == nullptr || pStage->m_byStageShadow == 0 || pShadow == nullptr || pView == nullptr) return;
  if (!pShadow->BeginShadowPass(*pView, ViewFogRecord(nView), DrawContext())) return;
  StageDrawShadowCasters(pStage, nView);
  if (CActModelWorld* pModels = DrawModelWorld()) pModels->DrawShadowMap(static_cast<uint32_t>(nView));
  // Ending the scene ends the pass: the mapper's target, the environment and the state
  // manager are let go.
  if (zeb2::CScene* pScene = GetStageRender().pScene) pScene->End();
}

void DrawBattleScene(int32_t nView) {
  if (!IsDrawView(nView)) return;
  const S_BATTLE_DRAW_STEPS& s = g_DrawSteps;
  s.pfnEnvironment(nView);
  s.pfnLights(nView, 1);
  s.pfnStageScene(nView);
  s.pfnLights(nView, 0);
  s.pfnModelsFirst(nView);
  s.pfnLights(nView, 1);
  s.pfnStageSky(nView);
  s.pfnLights(nView, 0);
  s.pfnModelsSecond(nView);
  // The actors' blob shadows lie on the near ground; with the stage shadow map the
  // actors cast real shadows instead.
  const CStageScene* pStage = GetBattleScreenObjects().pStageScene;
  if (pStage != nullptr && pStage->m_apNearGround[nView] != nullptr && pStage->m_byStageShadow == 0) {
    s.pfnActors(nView);
  }
  if (IBattleEffectServices* pEffects = GetBattleEffectServices()) pEffects->DrawEffects(nView);
}

const S_SAVED_FRAME_COPY& GetSavedFrameCopy() { return g_SavedFrame; }

void FreeSavedFrameCopy() { FreeSavedPixels(); }

void ForgetSavedFrameCopy() { g_SavedFrame = S_SAVED_FRAME_COPY{}; }

void CaptureBattleFrame() {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  zeb2::CDX9Surface* pCapture = TargetSurface(SceneTarget(kCaptureTargetSlot));
  if (pDevice == nullptr || pCapture == nullptr) return;
  plat::RECT picture{};
  if (!pDevice->StretchRenderTarget(0, PictureSourceRect(pDevice, &picture), pCapture, nullptr)) return;
  const uint32_t dwWidth = pCapture->GetWidth();
  const uint32_t dwHeight = pCapture->GetHeight();
  const uint64_t qwBytes = uint64_t{dwWidth} * dwHeight * kCapturePixelBytes;
  if (qwBytes == 0 || qwBytes > UINT32_MAX) return;
  // A copy of another size (the resolution changed since it was taken) is made anew.
  if (g_SavedFrame.pPixels != nullptr && (g_SavedFrame.dwWidth != dwWidth || g_SavedFrame.dwHeight != dwHeight)) {
    FreeSavedPixels();
  }
  if (g_SavedFrame.pPixels == nullptr) {
    g_SavedFrame.pPixels = static_cast<uint8_t*>(GameHeapAlloc(16, static_cast<size_t>(qwBytes)));
    if (g_SavedFrame.pPixels == nullptr) return;
    g_SavedFrame.dwWidth = dwWidth;
    g_SavedFrame.dwHeight = dwHeight;
  }
  // A copy that could not be read whole would put a wrong picture back: none is kept.
  if (!ReadTargetPixels(pDevice, pCapture, g_SavedFrame.pPixels, static_cast<uint32_t>(qwBytes))) FreeSavedPixels();
}

void RestoreCapturedFrame() {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  zeb2::CDX9Surface* pCapture = TargetSurface(SceneTarget(kCaptureTargetSlot));
  if (pDevice == nullptr || pCapture == nullptr || pCapture->GetD3DSurface() == nullptr ||
      g_SavedFrame.pPixels == nullptr) {
    return;
  }
  if (pCapture->GetWidth() != g_SavedFrame.dwWidth || pCapture->GetHeight() != g_SavedFrame.dwHeight) return;
  plat::IGfxDevice* pD3D = pDevice->GetD3DDevice();
  if (pD3D == nullptr) return;
  // Render targets cannot be written directly: the pixels go into a plain surface of the
  // device, which is then copied onto the target.
  plat::IGfxSurface* pStaging = nullptr;
  if (plat::GfxFailed(pD3D->CreateOffscreenPlainSurface(g_SavedFrame.dwWidth, g_SavedFrame.dwHeight,
                                                        zeb2::DX9GetD3DFormat(pCapture->GetFormatCode()),
                                                        plat::D3DPOOL_DEFAULT, &pStaging, nullptr)) ||
      pStaging == nullptr) {
    return;
  }
  plat::D3DLOCKED_RECT locked{};
  const uint32_t dwRow = g_SavedFrame.dwWidth * kCapturePixelBytes;
  if (plat::GfxSucceeded(pStaging->LockRect(&locked, nullptr, 0))) {
    auto* pDest = static_cast<uint8_t*>(locked.pBits);
    const uint8_t* pSource = g_SavedFrame.pPixels;
    for (uint32_t y = 0; y < g_SavedFrame.dwHeight; ++y, pDest += locked.Pitch, pSource += dwRow) {
      std::memcpy(pDest, pSource, dwRow);
    }
    pStaging->UnlockRect();
    pD3D->StretchRect(pStaging, nullptr, pCapture->GetD3DSurface(), nullptr, plat::D3DTEXF_POINT);
  }
  pStaging->Release();
}
