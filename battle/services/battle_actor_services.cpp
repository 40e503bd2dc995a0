/*
 * Passes the battle code's questions and orders about actors, items and markers to one registered
 * provider. Each call loads the provider pointer once, so the null test and the call use the same
 * object even if another thread registers a different one in between. Without a provider nothing
 * is done: functions with a bool result return false and leave their outputs unwritten, so callers
 * must test the result before using them. Most functions then share a single report, while
 * spawning, removing and creating print a message every time.
 */
#include "battle/services/battle_actor_services.h"

#include <atomic>

#include "engine/system/debug_print.h"

namespace {
// Not owned: registering replaces the pointer and deletes nothing, so the provider must outlive
// every call made through it.
std::atomic<IBattleActorServices*> g_pBattleActorServices{nullptr};
// The queries run for every officer; the missing provider is reported once.
std::atomic<bool> g_bReported{false};

// The exchange sets the flag and returns its old value in one step, so only one of several threads
// prints. The flag is shared and never cleared: if GetActorYaw reports first, a later GetActorLife
// without a provider stays silent. Relaxed order is enough because the flag guards no other data.
void ReportMissing(const char* pQuery) {
  if (!g_bReported.exchange(true, std::memory_order_relaxed)) {
    zeb2::DebugPrintf("%s: the actors are not registered; no actor is found\n", pQuery);
  }
}
}  // namespace

// The release store pairs with the acquire load in GetBattleActorServices, so a thread that sees
// the pointer also sees the provider's earlier set-up. Passing null withdraws the provider, which
// is only right once no call is still running in it.
void RegisterBattleActorServices(IBattleActorServices* pServices) {
  g_pBattleActorServices.store(pServices, std::memory_order_release);
}

IBattleActorServices* GetBattleActorServices() { return g_pBattleActorServices.load(std::memory_order_acquire); }

bool GetActorPosition(uint32_t dwActor, float (&vPosition)[4]) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) return pActors->GetActorPosition(dwActor, vPosition);
  ReportMissing("GetActorPosition");
  return false;
}

bool GetActorYaw(uint32_t dwActor, float* pfYaw) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) return pActors->GetActorYaw(dwActor, pfYaw);
  ReportMissing("GetActorYaw");
  return false;
}

// False must not be taken for a life of 0; without a provider *pfLife keeps whatever the caller
// had in it.
bool GetActorLife(uint32_t dwActor, float* pfLife) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) return pActors->GetActorLife(dwActor, pfLife);
  ReportMissing("GetActorLife");
  return false;
}

bool GetActorLifeMax(uint32_t dwActor, float* pfLifeMax) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) return pActors->GetActorLifeMax(dwActor, pfLifeMax);
  ReportMissing("GetActorLifeMax");
  return false;
}

bool GetActorMountHorseRow(uint32_t dwActor, uint32_t* pdwRow) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) return pActors->GetActorMountHorseRow(dwActor, pdwRow);
  ReportMissing("GetActorMountHorseRow");
  return false;
}

// Does not use the shared once-only report, so each failed spawn is printed with its own entry
// number.
bool SpawnOfficerActor(uint32_t dwEntry, uint32_t dwUnitType, const S_OFFICER_SPAWN_RECORD& record,
                       uint32_t dwPlayer) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) {
    return pActors->SpawnOfficerActor(dwEntry, dwUnitType, record, dwPlayer);
  }
  zeb2::DebugPrintf("SpawnOfficerActor(%u): the actors are not registered; no actor is spawned\n", dwEntry);
  return false;
}

// Returns nothing, so without a provider the message is the only sign that the actor was not
// removed.
void RemoveActor(uint32_t dwActor) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) {
    pActors->RemoveActor(dwActor);
    return;
  }
  zeb2::DebugPrintf("RemoveActor(%u): the actors are not registered; no actor is removed\n", dwActor);
}

// Failure shows in the returned handle, not in a bool: compare it with kItemNone before using it.
uint32_t CreateItem(uint32_t dwKind, const float (&vPosition)[4], float fLifetime, float fSecond, uint16_t wField) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) {
    return pActors->CreateItem(dwKind, vPosition, fLifetime, fSecond, wField);
  }
  zeb2::DebugPrintf("CreateItem(%u): the actors are not registered; no item is created\n", dwKind);
  return kItemNone;
}

// vPosition is both input and output; without a provider it keeps the caller's position.
bool MovePositionIntoArea(float (&vPosition)[4]) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) return pActors->MovePositionIntoArea(vPosition);
  ReportMissing("MovePositionIntoArea");
  return false;
}

// Changes vPosition in place and has no result, so a caller cannot tell an unchanged position from
// a missing provider.
void AdjustPositionForSiege(float (&vPosition)[4]) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) {
    pActors->AdjustPositionForSiege(vPosition);
    return;
  }
  ReportMissing("AdjustPositionForSiege");
}

bool GetGroundAt(const float (&vPosition)[4], float* pfHeight) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) return pActors->GetGroundAt(vPosition, pfHeight);
  ReportMissing("GetGroundAt");
  return false;
}

bool AddTimedBulletRecord(const float (&vPosition)[4], const float (&vVector)[4], uint32_t dwSideMask) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) {
    return pActors->AddTimedBulletRecord(vPosition, vVector, dwSideMask);
  }
  ReportMissing("AddTimedBulletRecord");
  return false;
}

void SetActorPosition(uint32_t dwActor, const float (&vPosition)[4]) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) {
    pActors->SetActorPosition(dwActor, vPosition);
    return;
  }
  ReportMissing("SetActorPosition");
}

bool GetActorHorse(uint32_t dwActor, uint32_t* pdwHorse) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) return pActors->GetActorHorse(dwActor, pdwHorse);
  ReportMissing("GetActorHorse");
  return false;
}

bool GetPlayerHorse(uint32_t dwPlayer, uint32_t* pdwHorse) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) return pActors->GetPlayerHorse(dwPlayer, pdwHorse);
  ReportMissing("GetPlayerHorse");
  return false;
}

// Looked up by player number, not by actor as in GetActorPosition; position and yaw come from the
// same call.
bool GetOfficerPlacement(uint32_t dwPlayer, float (&vPosition)[4], float* pfYaw) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) {
    return pActors->GetOfficerPlacement(dwPlayer, vPosition, pfYaw);
  }
  ReportMissing("GetOfficerPlacement");
  return false;
}

void SetActorLife(uint32_t dwActor, float fLife) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) {
    pActors->SetActorLife(dwActor, fLife);
    return;
  }
  ReportMissing("SetActorLife");
}

bool ApplyLifeDamage(uint32_t dwActor, float fAmount) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) return pActors->ApplyLifeDamage(dwActor, fAmount);
  ReportMissing("ApplyLifeDamage");
  return false;
}

// False is also the ordinary answer for an actor that is not exempt, so without a provider every
// actor counts as not exempt.
bool IsExemptFromAttrition(uint32_t dwActor) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) return pActors->IsExemptFromAttrition(dwActor);
  ReportMissing("IsExemptFromAttrition");
  return false;
}

// The provider has one AddAreaMarker for both kinds; this function and the next differ only in the
// fixed first argument, 0 here and 1 there.
void AddAreaMarkerKind0(const float (&vPosition)[4], float fYaw, uint32_t dwId) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) {
    pActors->AddAreaMarker(0, vPosition, fYaw, dwId);
    return;
  }
  ReportMissing("AddAreaMarkerKind0");
}

void AddAreaMarkerKind1(const float (&vPosition)[4], float fYaw, uint32_t dwId) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) {
    pActors->AddAreaMarker(1, vPosition, fYaw, dwId);
    return;
  }
  ReportMissing("AddAreaMarkerKind1");
}

// No kind is passed, so the provider has only dwId to find the marker by, whichever of the two
// functions added it.
void RemoveAreaMarker(uint32_t dwId) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) {
    pActors->RemoveAreaMarker(dwId);
    return;
  }
  ReportMissing("RemoveAreaMarker");
}

void FireStageProjectile(uint32_t dwKind, uint32_t dwTargetMask, uint32_t dwSide, const float (&vPosition)[4],
                         const float (&vDirection)[4]) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) {
    pActors->FireStageProjectile(dwKind, dwTargetMask, dwSide, vPosition, vDirection);
    return;
  }
  ReportMissing("FireStageProjectile");
}
