/*
 * Builds and tears down the battle and briefing scenes, and gives their views the rectangles they
 * draw into. Both scenes go through BuildScene, which takes a heap block, puts an allocator over
 * it, creates the scene from that and then the light environment. Each setup releases its previous
 * scene first and touches its views only once the new scene stands. A single set lives in the game
 * heap behind a global pointer, and GetPlayerView reaches the player views through it.
 */
#include "view/core/view_set.h"

#include <new>

#include "app/application.h"
#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/scene/scene.h"

namespace {

constexpr size_t kBlockAlignment = 16;

CBattleViewSet* g_pBattleViewSet = nullptr;

void FreeSceneBlock(void* pBlock, void*) { GetGameHeap().Free(pBlock); }

// A scene over a game-heap block and its light environment with the lights every
// battle starts with. False, with nothing kept, when any part cannot be had.
bool BuildScene(uint32_t dwBlockBytes, uint32_t dwHeapBytes, void** ppBlock, zeb2::CMemoryAllocator* pAllocator,
                zeb2::CScene** ppScene, zeb2::CSceneContext** ppContext) {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pDevice == nullptr) return false;
  *ppBlock = GameHeapAlloc(kBlockAlignment, dwBlockBytes);
  // The allocator works inside the block, so the block has to outlive both it and the scene.
  if (*ppBlock != nullptr && pAllocator->Initialize(*ppBlock, dwBlockBytes, 4, 4, 16)) {
    *ppScene = zeb2::CScene::Create(pDevice, dwHeapBytes, pAllocator);
    if (*ppScene != nullptr) *ppContext = (*ppScene)->CreateSceneContext(CBattleViewSet::kSceneContextConfig);
  }
  // The context is made last, so this one test catches a failure at any step. It relies on the
  // output pointers being null on entry, which the callers ensure by releasing first.
  if (*ppContext == nullptr) {
    zeb2::ReleaseSceneHolder(ppBlock, pAllocator, ppScene, ppContext, &FreeSceneBlock, nullptr);
    return false;
  }
  // Each light takes two consecutive vectors, so the second one starts at index 2.
  S_VECTOR4 aLights[4] = {};
  zeb2::CSceneContext::MakeDirectionalLight(&aLights[0], 1.0f, 1.0f, 1.0f,
                                            S_VECTOR4{0.0f, -0.707107f, 0.707107f, 0.0f});
  zeb2::CSceneContext::MakeDirectionalLight(&aLights[2], 0.0f, 0.0f, 0.0f,
                                            S_VECTOR4{0.85f, -0.257107f, -0.457107f, 0.0f});
  zeb2::CSceneContext* pContext = *ppContext;
  pContext->SetDirectionalLights(2, aLights);
  // No point, spot or hemisphere lights in use.
  pContext->SetSetWord(static_cast<uint16_t>(pContext->GetSetWord() & ~0x7FF0u));
  pContext->SetAmbientColor(S_VECTOR4{0.4f, 0.47f, 0.55f, 1.0f});
  return true;
}

}  // namespace

// The scenes go here, while the member allocators they were built on still exist; members are
// destroyed only after this body.
CBattleViewSet::~CBattleViewSet() {
  ReleaseBriefingScene();
  ReleaseBattleScene();
}

bool CBattleViewSet::Setup(uint32_t dwSceneBytes, bool bSplit) {
  ReleaseBattleScene();
  // The subtraction below is unsigned: 2000 bytes would wrap to a work heap of 4,294,967,248. The
  // old scene is already gone when this fails.
  if (dwSceneBytes <= kSceneBlockReserve) return false;
  if (!BuildScene(dwSceneBytes, dwSceneBytes - kSceneBlockReserve, &m_pBattleBlock, &m_BattleAllocator,
                  &m_pBattleScene, &m_pBattleContext)) {
    return false;
  }

  const CGameData* pData = GetGameData();
  const CApplication* pApplication = GetApplication();
  const float fX = static_cast<float>(pApplication->m_Display.m_nPictureX);
  const float fY = static_cast<float>(pApplication->m_Display.m_nPictureY);
  const float fWidth = static_cast<float>(pData->GetResolutionWidth());
  const float fHeight = static_cast<float>(pData->GetResolutionHeight());
  const float fFar = GetViewFarPlane();
  S_VIEW_PARAMS aParams[2];
  if (bSplit) {
    // For a 1280 x 720 picture at (0, 0), view 0 covers y 0 to 360 and view 1 starts at y 360.
    aParams[0] = S_VIEW_PARAMS{kViewFieldOfView, kViewNearPlane, fFar, fX, fY, fWidth, fHeight * 0.5f};
    aParams[1] = S_VIEW_PARAMS{kViewFieldOfView, kViewNearPlane, fFar, fX, fY + fHeight * 0.5f, fWidth, fHeight * 0.5f};
  } else {
    aParams[0] = S_VIEW_PARAMS{kViewFieldOfView, kViewNearPlane, fFar, fX, fY, fWidth, fHeight};
    aParams[1] = S_VIEW_PARAMS{kViewFieldOfView, kViewNearPlane, fFar, 0.0f, 0.0f, 1280.0f, 720.0f};
  }
  m_aPlayerView[0].Setup(&aParams[0]);
  m_aPlayerView[1].Setup(&aParams[1]);
  return true;
}

bool CBattleViewSet::SetupBriefingView() {
  // Kept for the whole run: the far plane is chosen once.
  static S_VIEW_PARAMS s_Params = {kViewFieldOfView, kViewNearPlane, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  static bool s_bFarChosen = false;

  ReleaseBriefingScene();
  if (!BuildScene(kBriefingBlockBytes, kBriefingHeapBytes, &m_pBriefingBlock, &m_BriefingAllocator,
                  &m_pBriefingScene, &m_pBriefingContext)) {
    return false;
  }
  // Reached only after the scene was built, so a failed call leaves the far plane to be chosen by
  // a later one.
  if (!s_bFarChosen) {
    s_Params.fFar = GetViewFarPlane();
    s_bFarChosen = true;
  }
  // Only the rectangle is taken from this block. Its far plane is ignored, so a later change of
  // the draw distance does not reach the briefing view.
  const S_VIEW_PARAMS current = GetDefaultViewParams();
  s_Params.fX = current.fX;
  s_Params.fY = current.fY;
  s_Params.fWidth = current.fWidth;
  s_Params.fHeight = current.fHeight;
  m_BriefingView.Setup(&s_Params);
  return true;
}

void CBattleViewSet::ReleaseBattleScene() {
  zeb2::ReleaseSceneHolder(&m_pBattleBlock, &m_BattleAllocator, &m_pBattleScene, &m_pBattleContext, &FreeSceneBlock,
                           nullptr);
}

void CBattleViewSet::ReleaseBriefingScene() {
  zeb2::ReleaseSceneHolder(&m_pBriefingBlock, &m_BriefingAllocator, &m_pBriefingScene, &m_pBriefingContext,
                           &FreeSceneBlock, nullptr);
}

CBattleViewSet* CreateBattleViewSet() {
  // An existing set comes back as it is, with its scenes and views untouched.
  if (g_pBattleViewSet != nullptr) return g_pBattleViewSet;
  void* pMemory = GameHeapAlloc(kBlockAlignment, sizeof(CBattleViewSet));
  if (pMemory == nullptr) return nullptr;
  // Built in place in heap memory, which is why DestroyBattleViewSet calls the destructor itself
  // and then frees the block instead of using delete.
  g_pBattleViewSet = new (pMemory) CBattleViewSet();
  return g_pBattleViewSet;
}

void DestroyBattleViewSet() {
  CBattleViewSet* pSet = g_pBattleViewSet;
  if (pSet == nullptr) return;
  // Cleared before the destructor runs, so GetBattleViewSet and GetPlayerView already answer null
  // during the teardown.
  g_pBattleViewSet = nullptr;
  pSet->~CBattleViewSet();
  GetGameHeap().Free(pSet);
}

CBattleViewSet* GetBattleViewSet() { return g_pBattleViewSet; }

// The view is a member of the set, so the pointer is valid only until DestroyBattleViewSet.
CView* GetPlayerView(uint32_t dwPlayer) {
  return g_pBattleViewSet != nullptr ? g_pBattleViewSet->GetPlayerView(dwPlayer) : nullptr;
}
