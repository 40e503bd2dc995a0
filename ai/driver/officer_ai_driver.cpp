/*
 * Steps the officer records through one battle frame. UpdateOfficerAi first refreshes the table's
 * shared state, then spreads periodic work over the frames by record index, then calls StepOfficer
 * for the records in turn. StepOfficer makes the record the table's current one, and the decide,
 * set, execute and timer functions read it from there, in that order within one think. Between
 * thinks only the kept part of the last command goes on to the actor. StartOfficerAi ties a record
 * to its unit and horse, and StopOfficerAi settles a pending delivery before the reset.
 */
#include "ai/driver/officer_ai_driver.h"

#include <cmath>
#include <span>

#include "actor/core/act_ai_block.h"
#include "actor/core/act_base.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "ai/driver/action_forms.h"
#include "ai/driver/action_overrides.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_commands.h"
#include "ai/driver/officer_link.h"
#include "ai/driver/officer_sensing.h"
#include "ai/driver/troop_base.h"
#include "ai/officer/attack_party_table.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"
#include "ai/route/ai_geometry.h"
#include "ai/navigation/navigation_map.h"
#include "ai/side/attack_parties.h"
#include "ai/side/side_ai.h"
#include "ai/side/side_plan_points.h"
#include "ai/side/side_posts.h"
#include "ai/troop/base_ai_gates.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "engine/system/debug_print.h"
#include "engine/system/math_values.h"

namespace {

// The battlefield's extent: record positions stay within 0..95999.
constexpr float kDriverFieldMax = 95999.0f;
// Held bits 19..37 of the button set: bits 19..31 of the low word, 0..5 of the high.
constexpr uint32_t kDriverHeldLow = 0xfff80000u;
constexpr uint32_t kDriverHeldHigh = 0x0000003fu;
// Movement-check limits: the officer counts as standing below these distances.
constexpr float kDriverStandStunned = 10.0f;
constexpr float kDriverStandRiding = 120.0f;
constexpr float kDriverStandOnFoot = 40.0f;
constexpr float kDriverRecoveryTurn = 1.0471976f;  // pi / 3
// Think timers.
constexpr uint32_t kDriverThinkWander = 6;
constexpr uint32_t kDriverThinkPress = 12;
constexpr uint32_t kDriverThinkSettled = 2;
constexpr uint32_t kDriverThinkMember = 36;
constexpr uint32_t kDriverThinkMemberLinked = 24;
constexpr uint32_t kDriverThinkFar = 24;
constexpr uint32_t kDriverThinkNear = 12;
constexpr float kDriverPlayerFar = 2000.0f;
// Actions the driver knows by id.
constexpr int32_t kDriverActMotionPress = 4;
constexpr int32_t kDriverActGuardGate = 16;
constexpr int32_t kDriverActWander = 35;
constexpr int32_t kDriverActRavok = 36;
constexpr int32_t kDriverActManSlot = 131;
constexpr int32_t kDriverActTakeAssignment = 133;
constexpr int32_t kDriverActDeliver = 134;
// A pending delivery counts as made close to its point while no player is near.
constexpr float kDriverDeliverReach = 4500.0f;
constexpr float kDriverDeliverPlayerAway = 3000.0f;
// Horse numbers that belong to an officer's unit type.
constexpr uint32_t kDriverHorseNamedLast = 331;
constexpr uint32_t kDriverHorsePlayer1 = 465;
constexpr uint32_t kDriverHorsePlayer2 = 466;
// Periods of the spread-out work.
constexpr uint32_t kDriverThinkNowPeriod = 60;
constexpr uint32_t kDriverHashPeriod = 12;
constexpr uint32_t kDriverSpecialPeriod = 120;

CActData* DriverActor(const S_OFFICER_AI& record) {
  // Null when the record's id is out of range or no battle world is running, so callers check
  // before they touch the actor.
  if (record.m_nId >= kOfficerAiCount) return nullptr;
  CActionMgr* pMgr = GetActiveActionMgr();
  if (pMgr == nullptr || pMgr->m_pActWorld == nullptr) return nullptr;
  return pMgr->m_pActWorld->FindActorByNumber(static_cast<int32_t>(record.m_nId));
}

const S_OFFICER_ENTRY* DriverEntry(const S_OFFICER_AI& record) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || record.m_nId >= kOfficerEntryCount) return nullptr;
  return &pState->m_OfficerEntry[record.m_nId];
}

float ClampDriverCoordinate(float f) {
  if (f >= kDriverFieldMax) return kDriverFieldMax;
  if (f <= 0.0f) return 0.0f;
  // A value that is not a number is off the field too.
  return std::isnan(f) ? 0.0f : f;
}

bool IsDriverPlayerUnit(uint32_t dwUnit) {
  const CPlayerInfo& players = GetPlayerInfo();
  for (uint32_t p = 0; p < 2; ++p) {
    if (players.m_Player[p].m_nUnit == static_cast<int32_t>(dwUnit)) return true;
  }
  return false;
}

bool IsDriverUnitLeader(const S_OFFICER_AI& record) {
  const S_OFFICER_ENTRY* pEntry = DriverEntry(record);
  // A missing entry counts as not being the leader, so SetThinkTimer then times the officer as a
  // member.
  return pEntry != nullptr && pEntry->m_dwMember == 0;
}

bool IsDriverModeBitSet(uint32_t dwBit) { return GetGameModeState().TestFlags(dwBit); }

// The side-AI post a side-plan key names: none for a negative key, a side of 3 or
// more, or an index past its kind's posts.
S_SIDE_POST ResolveDriverPlanKey(int32_t nKey) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (nKey < 0 || pParts == nullptr || pParts->m_pSideAi == nullptr) return {};
  // The side sits above the low 16 bits: key 0x00020007 names side 2. The whole key still goes to
  // the lookup.
  const auto dwSide = static_cast<uint32_t>(nKey) >> 16;
  if (dwSide >= kAiNoSide) return {};
  return GetSideAiSlotByHandle(&pParts->m_pSideAi[dwSide], nKey);
}

// The officer's unit index and member slot, as the slot triples hold them.
bool GetDriverUnitAndMember(const S_OFFICER_AI& record, uint32_t* pdwUnit, uint32_t* pdwMember) {
  const S_OFFICER_ENTRY* pEntry = DriverEntry(record);
  if (pEntry == nullptr) return false;
  *pdwUnit = pEntry->m_dwUnit;
  *pdwMember = pEntry->m_dwMember;
  return true;
}

// The flank spot of the guarded gate; false when the key, the base or the triple names
// nothing.
bool FindDriverGateSpot(S_OFFICER_AI& record, float (&vSpot)[4], float* pfFacing) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (record.m_nTarget[1] < 0 || pParts == nullptr || pParts->m_pBaseAi == nullptr) return false;
  // Only the low byte of the target key is the gate index; the base comes from the unit's troop,
  // not from the key.
  const uint32_t dwGate = static_cast<uint32_t>(record.m_nTarget[1]) & 0xffu;
  if (dwGate >= kBaseGateCount) return false;
  if (record.m_pUnitAi == nullptr || record.m_pUnitAi->m_pTroopAi == nullptr) return false;
  const uint32_t dwBase = GetTroopBoundBase(record.m_pUnitAi->m_pTroopAi);
  if (dwBase >= kAiNoBase) return false;
  uint32_t dwUnit = 0;
  uint32_t dwMember = 0;
  if (!GetDriverUnitAndMember(record, &dwUnit, &dwMember)) return false;
  S_BASE_GATE_AI& gate = pParts->m_pBaseAi[dwBase].m_Gate[dwGate];
  // The officer's unit, member slot and id go to the gate's worker triple, and the value that
  // comes back picks the flank. A value of kPostWorkerCount or more means there is no place for
  // the officer.
  const uint32_t dwFlank = UpdateSlotTripleValue(gate.m_Worker, dwUnit, dwMember, record.m_nId);
  if (dwFlank >= kPostWorkerCount) return false;
  GetBaseGateFlankPosition(gate, dwFlank, vSpot, pfFacing);
  return true;
}

// The spot of a side-plan action (134, 133, 131); false when none applies.
bool FindDriverPlanSpot(S_OFFICER_AI& record, float (&vSpot)[4], float* pfFacing) {
  if (record.m_nPlanSide >= kOfficerAiNoPlanSide || record.m_nTarget[2] < 0) return false;
  const S_SIDE_POST post = ResolveDriverPlanKey(record.m_nTarget[2]);
  if (!post) return false;
  const S_SIDE_POST_TARGET target =
      post.pSlot != nullptr ? S_SIDE_POST_TARGET(*post.pSlot) : S_SIDE_POST_TARGET(*post.pAssignment);
  // The three actions differ in which point of the same target they use. Only manning a slot needs
  // a worker place as well, so it alone can still fail after the post was found.
  switch (record.m_nAction) {
    case kDriverActDeliver:
      GetSidePlanRearPointC(target, vSpot, pfFacing);
      return true;
    case kDriverActTakeAssignment:
      GetSidePlanRearPoint(target, vSpot, pfFacing);
      return true;
    case kDriverActManSlot: {
      uint32_t dwUnit = 0;
      uint32_t dwMember = 0;
      if (!GetDriverUnitAndMember(record, &dwUnit, &dwMember)) return false;
      const uint32_t dwStand = UpdateSlotTripleValue(post.Workers(), dwUnit, dwMember, record.m_nId);
      if (dwStand >= kPostWorkerCount) return false;
      GetSidePlanTargetPose(target, dwStand, vSpot, pfFacing);
      return true;
    }
    default:
      return false;
  }
}

// Points the group object of the id at the record being stepped.
void PointDriverGroupAt(CAttackPartyTable& table, int32_t nId) {
  // The ids form four consecutive ranges with one group object each. This has to run before a
  // handler is called, so that the group object and the table agree on the current record.
  if (nId < kOfficerActionsBFirst) {
    table.m_ActionsA.m_pCurrent = table.m_pCurrent;
  } else if (nId < kOfficerActionsCFirst) {
    table.m_ActionsB.m_pCurrent = table.m_pCurrent;
  } else if (nId < kOfficerActionsDFirst) {
    table.m_ActionsC.m_pCurrent = table.m_pCurrent;
  } else {
    table.m_ActionsD.m_pCurrent = table.m_pCurrent;
  }
}

bool IsDriverPowerUpRunning(const S_OFFICER_AI& record) {
  const CActData* pActor = DriverActor(record);
  return pActor != nullptr && pActor->m_aEffectTimer[kEffectTimerSpecial].fTime > 0.0f;
}

}  // namespace

void RefreshOfficerAiPosition(S_OFFICER_AI* pRecord) {
  if (pRecord == nullptr) return;
  const CActData* pActor = DriverActor(*pRecord);
  if (pActor == nullptr) return;
  // All four components are clamped, and the area lookup below uses the clamped copy, so an actor
  // past the edge is still looked up on the field: 96010 becomes 95999.
  for (uint32_t k = 0; k < 4; ++k) pRecord->m_vPos[k] = ClampDriverCoordinate(pActor->m_vPos[k]);
  pRecord->m_fFacing = pActor->m_fYaw;
  const S_AREA_CELL& cell = GetAreaCell(GetAreaCellOfPosition(pRecord->m_vPos));
  const uint32_t dwArea = GetAreaIdAtPosition(cell, pRecord->m_vPos);
  // Capped before the narrowing, because a larger id would wrap in eight bits: 256 would come out
  // as area 0.
  pRecord->m_nAreaId = static_cast<uint8_t>(dwArea < kOfficerAiNoArea ? dwArea : kOfficerAiNoArea);
}

void StartOfficerAi(S_OFFICER_AI* pRecord, uint32_t dwUnitIndex) {
  if (pRecord == nullptr) return;
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  // Checked before anything is written, so a refused start leaves the record as it was.
  if (dwUnitIndex >= kUnitCount || pParts == nullptr || pParts->m_pUnitAi == nullptr) {
    zeb2::DebugPrintf("officer AI: officer %u not started: unit %u names no unit AI record\n", pRecord->m_nId,
                      dwUnitIndex);
    return;
  }
  RefreshOfficerAiPosition(pRecord);
  S_UNIT_AI& unitAi = pParts->m_pUnitAi[dwUnitIndex];
  pRecord->m_dwFlags |= kOfficerAiActive | kOfficerAiThinkNow;
  pRecord->m_pUnitAi = &unitAi;
  if (IsDriverPlayerUnit(dwUnitIndex)) pRecord->m_dwFlags |= kOfficerAiPlayerUnit;
  pRecord->m_dwActionFrame = GetAiWorldFrame();
  unitAi.m_dwFlags |= kUnitAiThinkNow;

  // Only the leader's start resets the unit, so a member that joins later does not wipe a movement
  // already under way.
  if (IsDriverUnitLeader(*pRecord)) {
    // The unit starts from where it stands, with no movement under way.
    for (uint32_t k = 0; k < 4; ++k) unitAi.m_vWaypoint[k] = unitAi.m_vPos[k];
    unitAi.m_byWaypointNode = unitAi.m_byNode;
    unitAi.m_dwFlags &= ~(kUnitAiMoving | kUnitAiCachedCell | kUnitAiStuck);
    unitAi.m_byActionRequest = 0;
    for (int32_t& nSlot : unitAi.m_nActionSlot) nSlot = -1;
  }

  // The officer's own horse carries the officer's unit type as its number.
  const S_OFFICER_ENTRY* pEntry = DriverEntry(*pRecord);
  CActionMgr* pMgr = GetActiveActionMgr();
  // The record is already active here; this return and the ones below only leave it without a
  // horse tied to it.
  if (pEntry == nullptr || pMgr == nullptr || pMgr->m_pActWorld == nullptr) return;
  const uint32_t dwType = pEntry->m_dwUnitType;
  // Types up to 331 and the two player numbers go on to the horse search; type 332, for instance,
  // ends here.
  if (dwType > kDriverHorseNamedLast && dwType != kDriverHorsePlayer1 && dwType != kDriverHorsePlayer2) return;
  const uint32_t dwHorse = pMgr->m_pActWorld->FindHorseByNumber(static_cast<int32_t>(dwType));
  if (dwHorse >= kHorseAiCount) return;
  pRecord->m_nHorse = static_cast<uint8_t>(dwHorse);
  // The tie is stored on both sides: the horse's index in the officer record and the officer's id
  // in the horse record.
  if (pParts->m_pHorseAi != nullptr) pParts->m_pHorseAi[dwHorse].m_nOwner = pRecord->m_nId;
}

void StopOfficerAi(S_OFFICER_AI* pRecord) {
  if (pRecord == nullptr) return;
  S_OFFICER_AI& record = *pRecord;
  // This has to come before the reset at the end, because it needs the record's action, plan key
  // and position.
  if (record.m_nAction == kDriverActDeliver && record.m_nTarget[2] >= 0 && record.m_nPlanSide < kOfficerAiNoPlanSide) {
    const S_SIDE_POST post = ResolveDriverPlanKey(record.m_nTarget[2]);
    S_SIDE_AI_ASSIGNMENT* pAssignment = post.pAssignment;
    // Only an active, unclosed assignment of kind 5 with an idle countdown qualifies, so a
    // countdown already running is not started again.
    if (pAssignment != nullptr && (pAssignment->m_byFlags & kSidePostActive) != 0 &&
        (pAssignment->m_byFlags & kSidePostClosed) == 0 && pAssignment->m_byFireCountdown == kKind5FireIdle &&
        pAssignment->m_byKind == 5) {
      float vRear[4];
      GetSidePlanRearPointB(*pAssignment, vRear);
      // Both distances are measured from the rear point: the officer must be within 4500 of it and
      // the nearest player more than 3000 away from it.
      if (GetDistanceXZ(record.m_vPos, vRear) <= kDriverDeliverReach &&
          GetNearestPlayerDistance(GetPlayerInfo(), vRear) > kDriverDeliverPlayerAway) {
        // Taken, as the delivery would have marked it: the crew's countdown starts.
        pAssignment->m_byFireCountdown = kKind5FireDelay;
      }
    }
  }
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts != nullptr && pParts->m_pNavMap != nullptr) pParts->m_pNavMap->GetHash().Unlink(record.m_nId);
  InitOfficerAiRecord(pRecord, record.m_nId);
}

void CheckOfficerAiMovement(S_OFFICER_AI* pRecord) {
  if (pRecord == nullptr) return;
  S_OFFICER_AI& record = *pRecord;
  record.m_dwFlags &= ~kOfficerAiStanding;
  const float fMoved = GetDistanceXZ(record.m_vPos, record.m_vPrevPos);
  // A reference of 2 pi means that no facing was watched. Such a check only stores the position
  // for the next one and cannot mark the officer as standing.
  if (record.m_fFacingRef >= -zeb2::kPi && record.m_fFacingRef <= zeb2::kPi) {
    float fLimit = kDriverStandOnFoot;
    if (IsStunned(&record)) {
      fLimit = kDriverStandStunned;
    } else if (IsRiding(&record)) {
      fLimit = kDriverStandRiding;
    }
    // The comparison is strict: on foot, a move of 39 since the last check counts as standing and
    // a move of 40 does not.
    if (fLimit > fMoved) record.m_dwFlags |= kOfficerAiStanding;
  }
  for (uint32_t k = 0; k < 4; ++k) record.m_vPrevPos[k] = record.m_vPos[k];
  record.m_fFacingRef = zeb2::kTwoPi;
  // The next check gets a reference only if no button is set and the officer is in a recovery
  // motion, turned to within 60 degrees of its wish.
  if (record.m_dwButtons[0] == 0 && record.m_dwButtons[1] == 0 && IsInRecoveryMotion(&record)) {
    float fAngle = record.m_fFacing - record.m_fWantFacing;
    // Wrapped to measure the short way round: facing 3.0 and wish -3.0 differ by 6.0, which
    // becomes about -0.28 and passes the test below.
    if (fAngle > zeb2::kPi) {
      fAngle -= zeb2::kTwoPi;
    } else if (fAngle < -zeb2::kPi) {
      fAngle += zeb2::kTwoPi;
    }
    // A wish of 2 pi, meaning none, can pass this test too, but copying it leaves the reference
    // outside -pi..pi, so still nothing is watched.
    if (std::fabs(fAngle) < kDriverRecoveryTurn) record.m_fFacingRef = record.m_fWantFacing;
  }
}

void ReleaseHolds(S_OFFICER_AI* pRecord) {
  if (pRecord == nullptr) return;
  if ((pRecord->m_dwFlags & kOfficerAiKeepFacing) == 0) pRecord->m_fWantFacing = zeb2::kTwoPi;
  if ((pRecord->m_dwFlags & kOfficerAiKeepMovement) != 0) {
    // The masks leave bits 19..37, so the press bits below them vanish on the next frame while the
    // held bits go on.
    pRecord->m_dwButtons[0] &= kDriverHeldLow;
    pRecord->m_dwButtons[1] &= kDriverHeldHigh;
  } else {
    pRecord->m_dwButtons[0] = 0;
    pRecord->m_dwButtons[1] = 0;
  }
}

int32_t DecideAction(CAttackPartyTable& table) {
  S_OFFICER_AI& record = *table.m_pCurrent;
  const int32_t nId = record.m_nAction;
  if (nId < 0 || nId >= kOfficerActionCount) return nId;
  // Every id 0..144 has both handlers (checked at start-up).
  PointDriverGroupAt(table, nId);
  int32_t nNext = GetOfficerActionHandlers(nId).m_pfnDecide(record);
  // An id out of range falls back to the current action, which SetAction then lets run on unless
  // it is marked done.
  if (nNext < 0 || nNext >= kOfficerActionCount) nNext = nId;
  return nNext;
}

void SetAction(CAttackPartyTable& table, int32_t nId) {
  S_OFFICER_AI& record = *table.m_pCurrent;
  // Choosing the running action again keeps its start frame, timer and state bits, so its progress
  // carries over from think to think. Once the done bit is set, the same id is started over.
  if (nId == record.m_nAction && (record.m_dwFlags & kOfficerAiDone) == 0) return;
  record.m_dwActionFrame = GetAiWorldFrame();
  record.m_dwActionTimer = 0;
  record.m_nNextAction = ACT_KEEP;
  record.m_dwFlags &= ~(kOfficerAiStoredAreaCell | kOfficerAiStoredNavCell | kOfficerAiDone | kOfficerAiActionState1 |
                        kOfficerAiActionState2);
  record.m_nAction = nId;
}

void ExecuteAction(CAttackPartyTable& table, int32_t nId) {
  if (nId < 0 || nId >= kOfficerActionCount) return;
  S_OFFICER_AI& record = *table.m_pCurrent;
  PointDriverGroupAt(table, nId);
  // The handler is looked up by the record's own action, while the group above was picked by nId.
  // SetAction must therefore have run first and made the two equal.
  GetOfficerActionHandlers(record.m_nAction).m_pfnExecute(record);
}

void SetThinkTimer(CAttackPartyTable& table) {
  S_OFFICER_AI& record = *table.m_pCurrent;
  const int32_t nAction = record.m_nAction;
  // The first matching case wins, so the special actions are tested before the general rules for
  // members and leaders.
  if (IsDriverModeBitSet(kGameModeFlagChallenge) && nAction == kDriverActWander) {
    record.m_dwThinkTimer = kDriverThinkWander;
    return;
  }
  if (nAction == kDriverActMotionPress) {
    record.m_dwThinkTimer = kDriverThinkPress;
    return;
  }
  if (nAction == ACT_SETTLE && (record.m_dwFlags & kOfficerAiDone) != 0) {
    record.m_dwThinkTimer = kDriverThinkSettled;
    return;
  }
  if (!IsDriverUnitLeader(record)) {
    const S_OFFICER_AI* pLinked = record.m_pLinked;
    // A member in a side plan, or without an active linked officer, waits 36 frames; one linked to
    // a computer officer waits 24. One linked to a player's officer falls through and is timed by
    // distance, like a leader.
    if (record.m_nPlanSide < kOfficerAiNoPlanSide || pLinked == nullptr || (pLinked->m_dwFlags & kOfficerAiActive) == 0) {
      record.m_dwThinkTimer = kDriverThinkMember;
      return;
    }
    if ((pLinked->m_dwFlags & kOfficerAiPlayerUnit) == 0) {
      record.m_dwThinkTimer = kDriverThinkMemberLinked;
      return;
    }
  }
  // More than 2000 from the nearest player gives 24 frames; exactly 2000 still counts as near and
  // gives 12.
  record.m_dwThinkTimer =
      GetNearestPlayerDistance(GetPlayerInfo(), record.m_vPos) > kDriverPlayerFar ? kDriverThinkFar : kDriverThinkNear;
}

void ApplyToActor(CAttackPartyTable& table) {
  S_OFFICER_AI& record = *table.m_pCurrent;
  CActData* pActor = DriverActor(record);
  if (pActor == nullptr) return;
  // Handed over on each frame, not just after a think, so the actor also receives the set that
  // ReleaseHolds has trimmed.
  SetActorAiCommand(*pActor, record.m_dwButtons, record.m_fWantFacing);
  if ((record.m_dwFlags & kOfficerAiPlaceOnSpot) == 0) return;
  // Cleared before the lookup, so a spot that cannot be found is dropped instead of being tried
  // again on each frame. Without an actor the bit stays set, because the return above comes first.
  record.m_dwFlags &= ~kOfficerAiPlaceOnSpot;
  float vSpot[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float fFacing = 0.0f;
  bool bFound = false;
  if (record.m_nAction == kDriverActGuardGate) {
    bFound = FindDriverGateSpot(record, vSpot, &fFacing);
  } else {
    bFound = FindDriverPlanSpot(record, vSpot, &fFacing);
  }
  if (!bFound) return;
  pActor->SetPosition(vSpot[0], vSpot[1], vSpot[2], vSpot[3]);
  pActor->m_fPitch = 0.0f;
  pActor->m_fYaw = fFacing;
  pActor->m_fRoll = 0.0f;
  pActor->m_fRotSpare = 0.0f;
}

void UpdateSpecialFlag(CAttackPartyTable& table) {
  // Between scans the flag keeps its last value, so it can lag behind the start or end of a
  // special attack by up to 120 frames.
  if (GetAiWorldFrame() % kDriverSpecialPeriod != 0) return;
  table.m_bSpecialActive = 0;
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pOfficerAi == nullptr) return;
  for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
    const S_OFFICER_AI& record = pParts->m_pOfficerAi[i];
    if ((record.m_dwFlags & kOfficerAiActive) == 0 || (record.m_dwFlags & kOfficerAiPlayerUnit) != 0) continue;
    if (record.m_nAction == kDriverActRavok || IsDriverPowerUpRunning(record)) {
      table.m_bSpecialActive = 1;
      return;
    }
  }
}

void StepOfficer(CAttackPartyTable& table, S_OFFICER_AI& record) {
  if ((record.m_dwFlags & kOfficerAiActive) == 0) return;
  table.m_pCurrent = &record;

  // Returning here also skips ApplyToActor, so the AI sends no command to an actor the player
  // controls. In demo mode the branch is not taken and the officer is stepped like the others.
  if (!IsDriverModeBitSet(kGameModeFlagDemo) && (record.m_dwFlags & kOfficerAiPlayerUnit) != 0) {
    // A player drives this officer: the AI only keeps its view of it current.
    SenseAiKind(record);
    SenseRole(record);
    SenseStance(record);
    SenseGroupClass(record);
    SenseSurroundings(record);
    UpdatePlayerUnitLink(record);
    return;
  }

  // The frame that counts the timer down to 0 also thinks, after the old presses have been
  // released. A timer of 12 therefore puts thinks 12 frames apart.
  if (record.m_dwThinkTimer > 0) {
    --record.m_dwThinkTimer;
    ReleaseHolds(&record);
  }
  if (record.m_dwThinkTimer == 0) {
    // Senses and link are refreshed ahead of the choice, so the override and the handlers work
    // from the values of this frame.
    SenseAiKind(record);
    SenseRole(record);
    SenseStance(record);
    SenseGroupClass(record);
    SenseLevel(record);
    SenseSurroundings(record);
    UpdateLink(record);
    int32_t nId = ChooseOverride(record);
    // ACT_KEEP means that no override applies; only then is the current action's own decision
    // handler asked.
    if (nId == ACT_KEEP) nId = DecideAction(table);
    SetAction(table, nId);
    ExecuteAction(table, nId);
    SetThinkTimer(table);
  }
  ApplyToActor(table);
}

void CAttackPartyTable::UpdateOfficerAi() {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pOfficerAi == nullptr) return;
  const uint32_t dwFrame = GetAiWorldFrame();
  const std::span<S_OFFICER_AI> officers(pParts->m_pOfficerAi, kOfficerAiCount);

  // Header and parties are updated ahead of the officers, so the thinks below start from this
  // frame's parties.
  UpdateHeader(officers, dwFrame);
  for (S_ATTACK_PARTY& party : m_Party) UpdateAttackParty(&party, officers);
  UpdateSpecialFlag(*this);

  for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
    S_OFFICER_AI& record = officers[i];
    // Frame 65 leaves remainder 5, so records 5, 65 and 125 have their turn. With 150 records that
    // is two or three per frame.
    if ((record.m_dwFlags & kOfficerAiActive) == 0 || dwFrame % kDriverThinkNowPeriod != i % kDriverThinkNowPeriod) {
      continue;
    }
    // Once a second, on the record's own frame, its claim lapses until renewed.
    record.m_dwFlags |= kOfficerAiThinkNow;
    record.m_nClaimTroop = kOfficerAiUnclaimed;
  }
  if (pParts->m_pNavMap != nullptr) {
    COfficerSpatialHash& hash = pParts->m_pNavMap->GetHash();
    // Updates one twelfth of the ids per frame: frame 7 takes 7, 19, 31 and so on, and each id
    // comes round again after 12 frames.
    for (uint32_t i = dwFrame % kDriverHashPeriod; i < kOfficerAiCount; i += kDriverHashPeriod) hash.Update(i);
  }
  for (S_OFFICER_AI& record : officers) StepOfficer(*this, record);
}
