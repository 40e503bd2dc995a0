/*
 * Forwards the battle state's calls to whichever battle AI is registered and gives a neutral
 * answer while there is none. Each wrapper loads the shared atomic pointer once, directly or
 * through a helper, then calls the method on it or falls back. Wrappers that load it directly
 * print their report on each miss, except the route state query, while those going through RulesAi
 * or FrameAi share one report per helper. Registration has to come before the first call that
 * matters, since a call made earlier is dropped and not repeated later.
 */
#include "battle/services/battle_ai_services.h"

#include <atomic>

#include "engine/system/debug_print.h"

namespace {
// Constant-initialised, so it holds null before any dynamic initialiser runs and a registration
// made that early is not overwritten. The pointer is not owned: the registered object has to
// outlive the calls made through it.
std::atomic<IBattleAiServices*> g_pBattleAiServices{nullptr};
// The state query runs often; its missing provider is reported once.
std::atomic<bool> g_bRouteStateReported{false};
// So do the record and navigation queries of the battle rules.
std::atomic<bool> g_bRecordsReported{false};

// The AI for a call of the battle rules; null, reported once, without it.
IBattleAiServices* RulesAi(const char* pCall) {
  IBattleAiServices* pAi = GetBattleAiServices();
  // The null test comes first, so the flag stays untouched while an AI is present. exchange
  // returns the old value, so when several threads miss the AI together just one sees false and
  // prints. If HasBattleWorld misses first, its name is printed and a later miss in
  // GetTroopAiFlags stays silent. Relaxed order is enough because the flag protects no other data.
  if (pAi == nullptr && !g_bRecordsReported.exchange(true, std::memory_order_relaxed)) {
    zeb2::DebugPrintf("%s: the battle AI is not registered; its records are not read or changed\n", pCall);
  }
  return pAi;
}
}  // namespace

// Replaces the earlier provider; null returns the wrappers to their fallbacks. The release store
// pairs with the acquire load in GetBattleAiServices, so a thread that sees the pointer also sees
// what was written to the object before registration. The report flags are not reset here.
void RegisterBattleAiServices(IBattleAiServices* pServices) {
  g_pBattleAiServices.store(pServices, std::memory_order_release);
}

IBattleAiServices* GetBattleAiServices() { return g_pBattleAiServices.load(std::memory_order_acquire); }

void OnBattleTimeUp() {
  // The test and the call use one local copy, so a registration change between them cannot turn
  // this into a call on null.
  if (IBattleAiServices* pAi = GetBattleAiServices()) {
    pAi->OnBattleTimeUp();
    return;
  }
  zeb2::DebugPrintf("OnBattleTimeUp: the battle AI is not registered; the officers are not halted\n");
}

S_ROUTE_SEARCH_STATE GetRouteSearchState() {
  if (IBattleAiServices* pAi = GetBattleAiServices()) return pAi->GetRouteSearchState();
  // A flag of its own keeps this report independent of the one that the RulesAi calls share.
  if (!g_bRouteStateReported.exchange(true, std::memory_order_relaxed)) {
    zeb2::DebugPrintf("GetRouteSearchState: the battle AI is not registered; no route rows are current\n");
  }
  // The defaults are 128 for both source nodes and 0 for ready: no row is left to build, yet the
  // published rows do not count as current.
  return S_ROUTE_SEARCH_STATE{};
}

void BuildAllLinksRow(uint32_t dwSourceNode) {
  if (IBattleAiServices* pAi = GetBattleAiServices()) {
    pAi->BuildAllLinksRow(dwSourceNode);
    return;
  }
  zeb2::DebugPrintf("BuildAllLinksRow(%u): the battle AI is not registered; the row is not rebuilt\n", dwSourceNode);
}

void PostKoMilestoneEvent(uint32_t dwPlayer, uint32_t dwValue) {
  if (IBattleAiServices* pAi = GetBattleAiServices()) {
    pAi->PostKoMilestoneEvent(dwPlayer, dwValue);
    return;
  }
  zeb2::DebugPrintf("PostKoMilestoneEvent(%u, %u): the battle AI is not registered; no event is posted\n", dwPlayer,
                    dwValue);
}

void OnPlayerKoMilestone(uint32_t dwPlayer) {
  if (IBattleAiServices* pAi = GetBattleAiServices()) {
    pAi->OnPlayerKoMilestone(dwPlayer);
    return;
  }
  zeb2::DebugPrintf("OnPlayerKoMilestone(%u): the battle AI is not registered; no side reacts\n", dwPlayer);
}

void AnnounceTroopDispatch(uint32_t dwMode, uint32_t dwTroop, uint32_t dwPlayer) {
  if (IBattleAiServices* pAi = GetBattleAiServices()) {
    pAi->AnnounceTroopDispatch(dwMode, dwTroop, dwPlayer);
    return;
  }
  zeb2::DebugPrintf("AnnounceTroopDispatch(%u, %u, %u): the battle AI is not registered; nothing is announced\n",
                    dwMode, dwTroop, dwPlayer);
}

bool HasBattleWorld() {
  IBattleAiServices* pAi = RulesAi("HasBattleWorld");
  return pAi != nullptr && pAi->HasBattleWorld();
}

bool GetUnitAiRecord(uint32_t dwUnit, S_UNIT_AI_VIEW* pOut) {
  IBattleAiServices* pAi = RulesAi("GetUnitAiRecord");
  // A null pOut gives false without reaching the AI, but a missing AI is still reported because
  // RulesAi has already run.
  return pAi != nullptr && pOut != nullptr && pAi->GetUnitAiRecord(dwUnit, pOut);
}

void UpdateUnitAiState(uint32_t dwUnit) {
  if (IBattleAiServices* pAi = RulesAi("UpdateUnitAiState")) pAi->UpdateUnitAiState(dwUnit);
}

bool ProposeMemberPlace(uint32_t dwUnit, uint32_t dwMember, uint32_t dwEntry, float (&vPlace)[4]) {
  IBattleAiServices* pAi = RulesAi("ProposeMemberPlace");
  // Without an AI vPlace keeps its incoming values, so the result has to be checked before the
  // place is used.
  return pAi != nullptr && pAi->ProposeMemberPlace(dwUnit, dwMember, dwEntry, vPlace);
}

bool IsNavCellBlocked(uint32_t dwX, uint32_t dwZ) {
  IBattleAiServices* pAi = RulesAi("IsNavCellBlocked");
  return pAi != nullptr && pAi->IsNavCellBlocked(dwX, dwZ);
}

bool PickOfficerFromRandomStart(uint32_t dwSide, float (&vPosition)[4]) {
  IBattleAiServices* pAi = RulesAi("PickOfficerFromRandomStart");
  // With no AI the short circuit also skips the random draw, so the game generator does not
  // advance.
  return pAi != nullptr && pAi->PickOfficerFromRandomStart(dwSide, vPosition);
}

uint32_t GetTroopAiFlags(uint32_t dwTroop) {
  IBattleAiServices* pAi = RulesAi("GetTroopAiFlags");
  // 0 is also what a troop with no bits set reads, so the answer alone does not show that the AI
  // is absent.
  return pAi != nullptr ? pAi->GetTroopAiFlags(dwTroop) : 0u;
}

void SetTroopAiFlags(uint32_t dwTroop, uint32_t dwBits) {
  if (IBattleAiServices* pAi = RulesAi("SetTroopAiFlags")) pAi->SetTroopAiFlags(dwTroop, dwBits);
}

uint32_t GetTroopAiTroop(uint32_t dwTroop) {
  IBattleAiServices* pAi = RulesAi("GetTroopAiTroop");
  // Troops run from 0 to 79, so 80 has to be ruled out before the answer is used as an index.
  return pAi != nullptr ? pAi->GetTroopAiTroop(dwTroop) : 80u;
}

void StartOfficerAi(uint32_t dwUnit) {
  if (IBattleAiServices* pAi = RulesAi("StartOfficerAi")) pAi->StartOfficerAi(dwUnit);
}

// Takes an officer entry, while StartOfficerAi takes a unit; the two numbers are not
// interchangeable.
void StopOfficerAi(uint32_t dwEntry) {
  if (IBattleAiServices* pAi = RulesAi("StopOfficerAi")) pAi->StopOfficerAi(dwEntry);
}

void SetActorModeByte(uint32_t dwActor, uint32_t dwMode) {
  if (IBattleAiServices* pAi = RulesAi("SetActorModeByte")) pAi->SetActorModeByte(dwActor, dwMode);
}

namespace {
// The calls made every frame or second report a missing AI once.
std::atomic<bool> g_bTasksReported{false};

// Works like RulesAi but with a separate flag, so an earlier report from the battle rules does not
// hide that the tasks stand still. Whichever task or step misses first is the one named.
IBattleAiServices* FrameAi(const char* pCall) {
  IBattleAiServices* pAi = GetBattleAiServices();
  if (pAi == nullptr && !g_bTasksReported.exchange(true, std::memory_order_relaxed)) {
    zeb2::DebugPrintf("%s: the battle AI is not registered; its tasks and steps do not run\n", pCall);
  }
  return pAi;
}
}  // namespace

void SetupTroopAi(uint32_t dwTroop, uint32_t dwSide, const S_TROOP_TEMPLATE& definition, uint32_t dwArg1,
                  uint32_t dwArg2, uint32_t dwArg3) {
  if (IBattleAiServices* pAi = GetBattleAiServices()) {
    pAi->SetupTroopAi(dwTroop, dwSide, definition, dwArg1, dwArg2, dwArg3);
    return;
  }
  // Not limited to one report: each troop set up without an AI leaves a line with its own number.
  zeb2::DebugPrintf("SetupTroopAi(%u): the battle AI is not registered; the troop gets no AI record\n", dwTroop);
}

void TroopTask(uint32_t dwTroop) {
  if (IBattleAiServices* pAi = FrameAi("TroopTask")) pAi->RunTroopTask(dwTroop);
}

void BaseTask(uint32_t dwBase) {
  if (IBattleAiServices* pAi = FrameAi("BaseTask")) pAi->RunBaseTask(dwBase);
}

void SidePlanTask(uint32_t dwPlan) {
  if (IBattleAiServices* pAi = FrameAi("SidePlanTask")) pAi->RunSidePlanTask(dwPlan);
}

void StepBattlePlayers() {
  if (IBattleAiServices* pAi = FrameAi("StepBattlePlayers")) pAi->StepBattlePlayers();
}

bool PostBattleMessageEvent(uint32_t dwMessage) {
  if (IBattleAiServices* pAi = GetBattleAiServices()) return pAi->PostBattleMessageEvent(dwMessage);
  zeb2::DebugPrintf("PostBattleMessageEvent(%u): the battle AI is not registered; no message is shown\n", dwMessage);
  return false;
}

void ResetRouteSearch() {
  if (IBattleAiServices* pAi = GetBattleAiServices()) {
    pAi->ResetRouteSearch();
    return;
  }
  zeb2::DebugPrintf("ResetRouteSearch: the battle AI is not registered; there is no route search to reset\n");
}

void ResetUnitAi(uint32_t dwUnit) {
  if (IBattleAiServices* pAi = RulesAi("ResetUnitAi")) pAi->ResetUnitAi(dwUnit);
}

void OnOfficerDefeated(uint32_t dwDefeater, uint32_t dwDefeated, bool bAttached, bool bWithdrawn) {
  if (IBattleAiServices* pAi = RulesAi("OnOfficerDefeated")) {
    pAi->OnOfficerDefeated(dwDefeater, dwDefeated, bAttached, bWithdrawn);
  }
}

void DropOfficerItem(uint32_t dwEntry) {
  if (IBattleAiServices* pAi = RulesAi("DropOfficerItem")) pAi->DropOfficerItem(dwEntry);
}

bool WithdrawOfficer(uint32_t dwEntry) {
  IBattleAiServices* pAi = RulesAi("WithdrawOfficer");
  // False covers both a protected officer and an absent AI; in either case the officer is still in
  // the battle.
  return pAi != nullptr && pAi->WithdrawOfficer(dwEntry);
}

void OnOfficerVanished(uint32_t dwEntry) {
  if (IBattleAiServices* pAi = RulesAi("OnOfficerVanished")) pAi->OnOfficerVanished(dwEntry);
}

void ResetUnitAfterMove(uint32_t dwUnit) {
  if (IBattleAiServices* pAi = RulesAi("ResetUnitAfterMove")) pAi->ResetUnitAfterMove(dwUnit);
}

bool PostTroopMessage(uint32_t dwTroop, uint32_t dwMessage) {
  IBattleAiServices* pAi = RulesAi("PostTroopMessage");
  return pAi != nullptr && pAi->PostTroopMessage(dwTroop, dwMessage);
}

bool DeployReserveTroop(uint32_t dwTroop, uint32_t dwLeaderUnit) {
  IBattleAiServices* pAi = RulesAi("DeployReserveTroop");
  return pAi != nullptr && pAi->DeployReserveTroop(dwTroop, dwLeaderUnit);
}

void PostBaseClaimEvent(uint32_t dwTroop, uint32_t dwBase, uint32_t dwPickedTroop) {
  if (IBattleAiServices* pAi = RulesAi("PostBaseClaimEvent")) pAi->PostBaseClaimEvent(dwTroop, dwBase, dwPickedTroop);
}
