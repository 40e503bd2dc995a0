/*
 * Passes ground height and slope queries from the battle state to the registered battle scene, and
 * answers false when there is none.
 */
#include "battle/services/battle_view_services.h"

#include <atomic>

#include "engine/system/debug_print.h"

namespace {
std::atomic<IBattleViewServices*> g_pBattleViewServices{nullptr};
}  // namespace

void RegisterBattleViewServices(IBattleViewServices* pServices) {
  g_pBattleViewServices.store(pServices, std::memory_order_release);
}

IBattleViewServices* GetBattleViewServices() { return g_pBattleViewServices.load(std::memory_order_acquire); }

bool GetGroundPlane(const float (&vPosition)[4], float* pfHeight, float (&vNormal)[4]) {
  if (IBattleViewServices* pView = GetBattleViewServices()) return pView->GetGroundPlane(vPosition, pfHeight, vNormal);
  // Printed on each call that finds no scene, with no once-only flag; elements 0 and 2 are the x
  // and z of the position.
  zeb2::DebugPrintf("GetGroundPlane(%.1f, %.1f): the battle scene is not registered; no ground is found\n",
                    static_cast<double>(vPosition[0]), static_cast<double>(vPosition[2]));
  return false;
}
