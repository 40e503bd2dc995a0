#include "ui/hud/hud_battle_announce.h"

#include "ui/hud/hud_element_heap.h"
#include "ui/prim_queue.h"

namespace {

CHudBattleAnnounce* g_pBattleAnnounce = nullptr;

}  // namespace

CHudBattleAnnounce* GetHudBattleAnnounce() { return g_pBattleAnnounce; }

void CHudBattleAnnounce::Create() {
  if (g_pBattleAnnounce != nullptr) return;
  g_pBattleAnnounce = hud_detail::MakeHudElement<CHudBattleAnnounce>();
  if (g_pBattleAnnounce != nullptr) g_pBattleAnnounce->Reset();
}

void CHudBattleAnnounce::Destroy() { DestroyInHeap(&g_pBattleAnnounce); }

void CHudBattleAnnounce::Start(int32_t /*nKind*/) {}
int32_t CHudBattleAnnounce::ChooseStyle(int32_t /*nKind*/) { return 0; }

void CHudBattleAnnounce::Reset() {
  m_dwCounter = 0;
  m_nPhase = kPhaseIdle;
  m_nStep = kStepDone;
  m_nKind = 7;
  m_nStyle = 0;
}

void CHudBattleAnnounce::Update() {}
void CHudBattleAnnounce::Layout() {}
void CHudBattleAnnounce::PrepareStart(int32_t, int32_t) {}
void CHudBattleAnnounce::LayoutStreaks(uint32_t) {}

void CHudBattleAnnounce::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (!IsShown() || pQueue == nullptr) return;
  pQueue->AddRange(PrimHeader(&m_aStreak[0][0]), kBlockBytes);
}
