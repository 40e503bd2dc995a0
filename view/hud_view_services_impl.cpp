/*
 * Answers the HUD's queries by copying values out of the player views and by passing gimmick
 * queries to the registered stage services. The view set and the stage services are looked up
 * again on each call, so no pointer to them is kept between calls.
 */
#include "view/hud_view_services_impl.h"

#include "view/core/view.h"
#include "view/core/view_set.h"
#include "view/core/view_stage_services.h"

namespace {
CHudViewServices g_HudViewServices;
}  // namespace

bool CHudViewServices::GetViewMatrices(uint32_t dwView, S_HUD_VIEW_MATRICES* pMatrices) {
  CBattleViewSet* pSet = GetBattleViewSet();
  // Tested before any write, so a false return leaves the caller's structure as it was.
  if (pSet == nullptr || dwView > 1 || pMatrices == nullptr) return false;
  const CView* pView = pSet->GetPlayerView(dwView);
  pMatrices->m_mViewProjection = pView->m_mViewProjection;
  pMatrices->m_mWorldToScreen = pView->m_mWorldToScreen;
  pView->GetBillboardMatrix(&pMatrices->m_mBillboard);
  return true;
}

bool CHudViewServices::GetViewCamera(uint32_t dwView, S_HUD_VIEW_CAMERA* pCamera) {
  CBattleViewSet* pSet = GetBattleViewSet();
  if (pSet == nullptr || dwView > 1 || pCamera == nullptr) return false;
  const CView* pView = pSet->GetPlayerView(dwView);
  pCamera->m_fWidth = pView->m_fViewportWidth;
  pCamera->m_fHeight = pView->m_fViewportHeight;
  pCamera->m_fYaw = pView->GetYaw();
  pView->GetBillboardMatrix(&pCamera->m_mBillboard);
  return true;
}

bool CHudViewServices::GetStageGimmickProgress(uint32_t k, float* pfRatio, int32_t* pnState) {
  IViewStageServices* pStage = GetViewStageServices();
  // The output pointers are checked first, so the stage is not called with a null one.
  return pStage != nullptr && pfRatio != nullptr && pnState != nullptr && pStage->GetGimmickProgress(k, pfRatio, pnState);
}

void RegisterHudViewServicesImpl() { RegisterHudViewServices(&g_HudViewServices); }
