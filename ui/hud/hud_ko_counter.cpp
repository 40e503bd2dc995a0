#include "ui/hud/hud_ko_counter.h"

#include "ui/hud/hud_element_heap.h"
#include "ui/prim_queue.h"

namespace {

CHudKoCounter* g_apKoCounter[hud_detail::kHudPlayers] = {};
bool g_bKoCounterTwoPlayers = false;

}  // namespace

CHudKoCounter* GetHudKoCounter(uint32_t dwPlayer) {
  return dwPlayer < hud_detail::kHudPlayers ? g_apKoCounter[dwPlayer] : nullptr;
}

void CHudKoCounter::Create(bool bTwoPlayers) {
  g_bKoCounterTwoPlayers = bTwoPlayers;
  for (uint32_t p = 0; p < hud_detail::HudPlayerCount(bTwoPlayers); ++p) {
    if (g_apKoCounter[p] != nullptr) continue;
    g_apKoCounter[p] = hud_detail::MakeHudElement<CHudKoCounter>(static_cast<int32_t>(p));
    if (g_apKoCounter[p] != nullptr) {
      g_apKoCounter[p]->m_nCount = g_apKoCounter[p]->ReadCount();
      g_apKoCounter[p]->ResetLabel();
    }
  }
}

void CHudKoCounter::Destroy() {
  for (CHudKoCounter*& pCounter : g_apKoCounter) DestroyInHeap(&pCounter);
}

void CHudKoCounter::Reset() {
  for (CHudKoCounter* pCounter : g_apKoCounter) {
    if (pCounter == nullptr) continue;
    pCounter->m_nCount = pCounter->ReadCount();
    pCounter->ResetLabel();
  }
}

int32_t CHudKoCounter::ReadCount() const { return 0; }
void CHudKoCounter::ResetLabel() {}
void CHudKoCounter::Update() {}
void CHudKoCounter::LayoutDigits() {}
void CHudKoCounter::LayoutMilestone() {}
void CHudKoCounter::Draw() {}
