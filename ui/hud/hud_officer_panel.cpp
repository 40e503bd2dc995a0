#include "ui/hud/hud_officer_panel.h"

#include "ui/hud/hud_element_heap.h"
#include "ui/prim_queue.h"

namespace {

CHudOfficerPanel* g_apOfficerPanel[hud_detail::kHudPlayers] = {};
bool g_bOfficerPanelTwoPlayers = false;

}  // namespace

CHudOfficerPanel* GetHudOfficerPanel(uint32_t dwPlayer) {
  return dwPlayer < hud_detail::kHudPlayers ? g_apOfficerPanel[dwPlayer] : nullptr;
}

void CHudOfficerPanel::Create(bool bTwoPlayers) {
  g_bOfficerPanelTwoPlayers = bTwoPlayers;
  for (uint32_t p = 0; p < hud_detail::HudPlayerCount(bTwoPlayers); ++p) {
    if (g_apOfficerPanel[p] != nullptr) continue;
    g_apOfficerPanel[p] = hud_detail::MakeHudElement<CHudOfficerPanel>(static_cast<int32_t>(p));
    if (g_apOfficerPanel[p] != nullptr) g_apOfficerPanel[p]->ResetLayout();
  }
}

void CHudOfficerPanel::Destroy() {
  for (CHudOfficerPanel*& pPanel : g_apOfficerPanel) DestroyInHeap(&pPanel);
}

void CHudOfficerPanel::Reset() {
  for (CHudOfficerPanel* pPanel : g_apOfficerPanel) {
    if (pPanel != nullptr) pPanel->ResetLayout();
  }
}

void CHudOfficerPanel::ResetLayout() {
  m_nOfficer = m_nPrevOfficer = kNoOfficer;
}

void CHudOfficerPanel::Update() {}
void CHudOfficerPanel::LayoutPlates() {}
void CHudOfficerPanel::LayoutGauge() {}

void CHudOfficerPanel::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (!IsShown() || pQueue == nullptr) return;
  pQueue->AddRange(PrimHeader(&m_Backdrop), kBlockBytes);
}
