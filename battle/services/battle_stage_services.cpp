/*
 * Forwards the battle state's stage queries and commands to whichever stage object is registered,
 * and gives a neutral result when there is none. Control runs the same way in each call: fetch the
 * pointer once, pass the arguments on unchanged, or else report the gap and return false, 0 or
 * nothing. Siege calls fetch it through SiegeStage, and event and gimmick-kind calls through
 * StageWorld, so each of those groups shares one report; the others use ReportOnce. No answer is
 * cached, so a call that fell back before registration reaches the stage afterwards.
 */
#include "battle/services/battle_stage_services.h"

#include <atomic>

#include "engine/system/debug_print.h"

namespace {
// Held but not owned: nothing here deletes the object, so it must outlive its registration. The
// initialiser is a constant, so even a query made during another file's static initialisation sees
// null.
std::atomic<IBattleStageServices*> g_pBattleStageServices{nullptr};
// The queries run many times a frame; each one's missing provider is reported once.
std::atomic<bool> g_bGimmickFloorReported{false};
std::atomic<bool> g_bCellFlagReported{false};
std::atomic<bool> g_bStampReported{false};
std::atomic<bool> g_bGroundReported{false};
std::atomic<bool> g_bFloorReported{false};
std::atomic<bool> g_bNoEnterReported{false};
// Shared by the siege calls: once a missing stage is reported for SiegeHasPart, SiegeGetPartMax
// prints nothing.
std::atomic<bool> g_bSiegeReported{false};
// Shared by IsBaseEnabled and SetBaseEnabled; whichever first runs without a stage is the one
// named in the output.
std::atomic<bool> g_bBaseReported{false};

// The exchange sets the flag and returns its old value in one step, so if several threads arrive
// together just one sees false and prints. Relaxed order is enough because the flag guards no
// other data. The flags are not cleared again, so a stage removed after a report is not reported a
// second time.
void ReportOnce(std::atomic<bool>& bReported, const char* pMessage) {
  if (!bReported.exchange(true, std::memory_order_relaxed)) zeb2::DebugPrintf("%s", pMessage);
}

// The stage's services for a siege call; null, reported once, without them.
IBattleStageServices* SiegeStage(const char* pCall) {
  IBattleStageServices* pStage = GetBattleStageServices();
  // The null test comes first, so a call that finds the stage leaves the flag unset and a later
  // gap can still be reported.
  if (pStage == nullptr && !g_bSiegeReported.exchange(true, std::memory_order_relaxed)) {
    zeb2::DebugPrintf("%s: the stage is not registered; there is no siege object\n", pCall);
  }
  return pStage;
}
}  // namespace

// Replaces any earlier registration; null returns the calls to their fallbacks. The release store
// pairs with the acquire load in GetBattleStageServices, so a thread that sees the pointer also
// sees what was written to the object before it was registered. Finish building the object first.
void RegisterBattleStageServices(IBattleStageServices* pServices) {
  g_pBattleStageServices.store(pServices, std::memory_order_release);
}

IBattleStageServices* GetBattleStageServices() { return g_pBattleStageServices.load(std::memory_order_acquire); }

bool GetGimmickFloorHeight(const float (&vPosition)[4], float* pfHeight, uint32_t* pdwGimmick) {
  // The test and the call use one loaded copy; a second load could give null if the registration
  // changed in between.
  if (IBattleStageServices* pStage = GetBattleStageServices()) {
    return pStage->GetGimmickFloorHeight(vPosition, pfHeight, pdwGimmick);
  }
  ReportOnce(g_bGimmickFloorReported, "GetGimmickFloorHeight: the stage is not registered; no gimmick floor is found\n");
  // The outputs have not been written on this path, so the caller must test the answer before
  // reading them.
  return false;
}

bool TestCellFlag(uint32_t dwBit, const float (&vPosition)[4]) {
  if (IBattleStageServices* pStage = GetBattleStageServices()) return pStage->TestCellFlag(dwBit, vPosition);
  ReportOnce(g_bCellFlagReported, "TestCellFlag: the stage is not registered; no cell flag is set\n");
  return false;
}

void AdvanceCollQueryStamp() {
  if (IBattleStageServices* pStage = GetBattleStageServices()) {
    pStage->AdvanceCollQueryStamp();
    return;
  }
  ReportOnce(g_bStampReported, "AdvanceCollQueryStamp: the stage is not registered; the stamp is not advanced\n");
}

bool StageCollFindGround(const float (&vPosition)[4], float* pfHeight, float (&vNormal)[4]) {
  if (IBattleStageServices* pStage = GetBattleStageServices()) {
    return pStage->StageCollFindGround(vPosition, pfHeight, vNormal);
  }
  ReportOnce(g_bGroundReported, "StageCollFindGround: the stage is not registered; no ground is found\n");
  return false;
}

// Does not advance the query stamp itself; the interface expects AdvanceCollQueryStamp from the
// caller beforehand.
bool StageCollGetFloorInfo(const float (&vPosition)[4], float* pfHeight, uint32_t* pdwContactKind) {
  if (IBattleStageServices* pStage = GetBattleStageServices()) {
    return pStage->StageCollGetFloorInfo(vPosition, pfHeight, pdwContactKind);
  }
  ReportOnce(g_bFloorReported, "StageCollGetFloorInfo: the stage is not registered; no floor is found\n");
  return false;
}

bool IsNoEnterBlocked(const float (&vPosition)[4]) {
  if (IBattleStageServices* pStage = GetBattleStageServices()) return pStage->IsNoEnterBlocked(vPosition);
  ReportOnce(g_bNoEnterReported, "IsNoEnterBlocked: the stage is not registered; no cell is blocked\n");
  // Until a stage is registered, a check that relies on this alone accepts every position.
  return false;
}

bool SiegeIsObjectRegistered(uint32_t dwObject) {
  IBattleStageServices* pStage = SiegeStage("SiegeIsObjectRegistered");
  // The && stops at a null pointer before the member call and yields false; the other siege calls
  // that return bool use the same form.
  return pStage != nullptr && pStage->SiegeIsObjectRegistered(dwObject);
}

bool SiegeHasPart(uint32_t dwObject, uint32_t dwPart) {
  IBattleStageServices* pStage = SiegeStage("SiegeHasPart");
  return pStage != nullptr && pStage->SiegeHasPart(dwObject, dwPart);
}

// A 0 can come from a missing stage as well as from the stage itself, so it does not show that the
// object exists; SiegeIsObjectRegistered asks that.
uint32_t SiegeGetGroupCount(uint32_t dwObject, uint32_t dwGroup) {
  IBattleStageServices* pStage = SiegeStage("SiegeGetGroupCount");
  return pStage != nullptr ? pStage->SiegeGetGroupCount(dwObject, dwGroup) : 0;
}

// Angles come before position here, the reverse of SiegeGetPartPlacement. Both are float[4], so
// swapped arguments still compile.
bool SiegeGetObjectTransform(uint32_t dwObject, float (&vAngles)[4], float (&vPosition)[4]) {
  IBattleStageServices* pStage = SiegeStage("SiegeGetObjectTransform");
  return pStage != nullptr && pStage->SiegeGetObjectTransform(dwObject, vAngles, vPosition);
}

// By the interface, negative amounts are skipped: with fMax -1, fValue 250, fThird -1 and nSide 2,
// a present object gets value 250, percentage 0 and side 2, and keeps its maximum and third value.
bool SiegeSetObjectValues(uint32_t dwObject, float fMax, float fValue, float fThird, int32_t nSide) {
  IBattleStageServices* pStage = SiegeStage("SiegeSetObjectValues");
  return pStage != nullptr && pStage->SiegeSetObjectValues(dwObject, fMax, fValue, fThird, nSide);
}

bool SiegeStartObjectMotion(uint32_t dwObject) {
  IBattleStageServices* pStage = SiegeStage("SiegeStartObjectMotion");
  return pStage != nullptr && pStage->SiegeStartObjectMotion(dwObject);
}

bool SiegeStartObjectMotionBack(uint32_t dwObject) {
  IBattleStageServices* pStage = SiegeStage("SiegeStartObjectMotionBack");
  return pStage != nullptr && pStage->SiegeStartObjectMotionBack(dwObject);
}

bool SiegeSetObjectOpen(uint32_t dwObject) {
  IBattleStageServices* pStage = SiegeStage("SiegeSetObjectOpen");
  return pStage != nullptr && pStage->SiegeSetObjectOpen(dwObject);
}

bool SiegeGetPartValue(uint32_t dwObject, uint32_t dwPart, float* pfValue) {
  IBattleStageServices* pStage = SiegeStage("SiegeGetPartValue");
  return pStage != nullptr && pStage->SiegeGetPartValue(dwObject, dwPart, pfValue);
}

bool SiegeGetPartMax(uint32_t dwObject, uint32_t dwPart, float* pfMax) {
  IBattleStageServices* pStage = SiegeStage("SiegeGetPartMax");
  return pStage != nullptr && pStage->SiegeGetPartMax(dwObject, dwPart, pfMax);
}

bool SiegeGetPartPercent(uint32_t dwObject, uint32_t dwPart, int32_t* pnPercent) {
  IBattleStageServices* pStage = SiegeStage("SiegeGetPartPercent");
  return pStage != nullptr && pStage->SiegeGetPartPercent(dwObject, dwPart, pnPercent);
}

bool SiegeSetPartValues(uint32_t dwObject, uint32_t dwPart, float fMax, float fValue, float fThird, int32_t nSide) {
  IBattleStageServices* pStage = SiegeStage("SiegeSetPartValues");
  return pStage != nullptr && pStage->SiegeSetPartValues(dwObject, dwPart, fMax, fValue, fThird, nSide);
}

bool SiegeSetPartValue(uint32_t dwObject, uint32_t dwPart, float fValue) {
  IBattleStageServices* pStage = SiegeStage("SiegeSetPartValue");
  return pStage != nullptr && pStage->SiegeSetPartValue(dwObject, dwPart, fValue);
}

// Takes whole percent, not a fraction: half is 50. Passing 0.5 would convert to 0, which is not
// negative and so counts as a real setting.
bool SiegeSetPartPercent(uint32_t dwObject, uint32_t dwPart, int32_t nPercent) {
  IBattleStageServices* pStage = SiegeStage("SiegeSetPartPercent");
  return pStage != nullptr && pStage->SiegeSetPartPercent(dwObject, dwPart, nPercent);
}

bool SiegeSetPartSide(uint32_t dwObject, uint32_t dwPart, int32_t nSide) {
  IBattleStageServices* pStage = SiegeStage("SiegeSetPartSide");
  return pStage != nullptr && pStage->SiegeSetPartSide(dwObject, dwPart, nSide);
}

bool SiegeGetPartPlacement(uint32_t dwObject, uint32_t dwPart, float (&vPosition)[4], float (&vAngles)[4]) {
  IBattleStageServices* pStage = SiegeStage("SiegeGetPartPlacement");
  return pStage != nullptr && pStage->SiegeGetPartPlacement(dwObject, dwPart, vPosition, vAngles);
}

int16_t SiegeGetPartPointCount(uint32_t dwObject, uint32_t dwPart) {
  IBattleStageServices* pStage = SiegeStage("SiegeGetPartPointCount");
  // The braces give the fallback the same type as the other branch, so the conditional stays
  // int16_t instead of widening to int.
  return pStage != nullptr ? pStage->SiegeGetPartPointCount(dwObject, dwPart) : int16_t{0};
}

bool SiegeGetPartPoint(uint32_t dwObject, uint32_t dwPart, uint32_t dwPoint, float (&vPosition)[4],
                       float (&vAngles)[4]) {
  IBattleStageServices* pStage = SiegeStage("SiegeGetPartPoint");
  return pStage != nullptr && pStage->SiegeGetPartPoint(dwObject, dwPart, dwPoint, vPosition, vAngles);
}

bool SiegeGetPartMotionState(uint32_t dwObject, uint32_t dwPart, uint32_t* pdwState) {
  IBattleStageServices* pStage = SiegeStage("SiegeGetPartMotionState");
  return pStage != nullptr && pStage->SiegeGetPartMotionState(dwObject, dwPart, pdwState);
}

bool SiegeGetPartDamageState(uint32_t dwObject, uint32_t dwPart, uint32_t* pdwState) {
  IBattleStageServices* pStage = SiegeStage("SiegeGetPartDamageState");
  return pStage != nullptr && pStage->SiegeGetPartDamageState(dwObject, dwPart, pdwState);
}

namespace {
// Separate from g_bSiegeReported, so a missing stage can be reported once for siege calls and once
// more for these.
std::atomic<bool> g_bStageWorldReported{false};

// The stage's services for an event or gimmick call; null, reported once,
// without them.
IBattleStageServices* StageWorld(const char* pCall) {
  IBattleStageServices* pStage = GetBattleStageServices();
  if (pStage == nullptr && !g_bStageWorldReported.exchange(true, std::memory_order_relaxed)) {
    zeb2::DebugPrintf("%s: the stage is not registered; there are no stage events or gimmicks\n", pCall);
  }
  return pStage;
}
}  // namespace

// A registered stage that keeps the interface's default also answers false, and then no debug line
// appears.
bool TestStageEvent(uint32_t dwEvent) {
  IBattleStageServices* pStage = StageWorld("TestStageEvent");
  return pStage != nullptr && pStage->TestStageEvent(dwEvent);
}

// Without a stage the event is dropped, not queued for a stage registered later.
void RunStageEvent(uint32_t dwEvent) {
  if (IBattleStageServices* pStage = StageWorld("RunStageEvent")) pStage->RunStageEvent(dwEvent);
}

uint32_t CountStageGimmicks(uint32_t dwKind) {
  IBattleStageServices* pStage = StageWorld("CountStageGimmicks");
  return pStage != nullptr ? pStage->CountStageGimmicks(dwKind) : 0u;
}

// The side comes second here but last in SiegeSetObjectValues; int32_t and float convert
// implicitly, so a mixed-up order can still compile.
void SetStageGimmickValues(uint32_t dwKind, int32_t nSide, float fThird, float fLife) {
  if (IBattleStageServices* pStage = StageWorld("SetStageGimmickValues")) {
    pStage->SetStageGimmickValues(dwKind, nSide, fThird, fLife);
  }
}

void SetStageGimmickSide(uint32_t dwKind, int32_t nSide) {
  if (IBattleStageServices* pStage = StageWorld("SetStageGimmickSide")) pStage->SetStageGimmickSide(dwKind, nSide);
}

// The return value tells whether the base has an entry in use; on or off comes back through
// pbEnabled. False therefore does not mean switched off.
bool IsBaseEnabled(uint32_t dwBase, bool* pbEnabled) {
  if (IBattleStageServices* pStage = GetBattleStageServices()) return pStage->IsBaseEnabled(dwBase, pbEnabled);
  ReportOnce(g_bBaseReported, "IsBaseEnabled: the stage is not registered; there is no base entry\n");
  return false;
}

bool SetBaseEnabled(uint32_t dwBase, bool bOn) {
  if (IBattleStageServices* pStage = GetBattleStageServices()) return pStage->SetBaseEnabled(dwBase, bOn);
  ReportOnce(g_bBaseReported, "SetBaseEnabled: the stage is not registered; there is no base entry\n");
  return false;
}
