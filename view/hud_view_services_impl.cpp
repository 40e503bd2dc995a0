#include "view/hud_view_services_impl.h"

#include "view/core/view.h"
#include "view/core/view_set.h"

namespace {
CHudViewServices g_HudViewServices;
}  // namespace

bool CHudViewServices::GetViewMatrices(uint32_t dwView, S_HUD_VIEW_MATRICES* pMatrices) {
  CBattleViewSet* pSet = GetBattleViewSet();
  if (pSet == nullptr || dwView > 1 || pMatrices == nullptr) return false;
  const CView* pView = pSet->GetPlayerView(dwView);
  pMatrices->m_mViewProjection = pView->m_mViewProjection;
  pMatrices->m_mWorldToScreen = pView->m_mWorldToScreen;
  pView->GetBillboardMatrix(&pMatrices->m_mBillboard);
  return true;
}

void RegisterHudViewServicesImpl() { RegisterHudViewServices(&g_HudViewServices); }
