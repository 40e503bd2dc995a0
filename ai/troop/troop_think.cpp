/*
 * Runs the thinking of a troop AI record: per-frame upkeep, repair of targets, contact detection
 * and dispatch into a table of handlers. The timer update decides the active flag and copies the
 * leader's place into the record; the hostility test later reads that flag on other troops'
 * records. Contact is found by going from a unit's AI record to its target and on to the target's
 * troop. Dispatch picks handlers by the tactical and campaign orders held in the record, and the
 * handlers do the deciding. The lookup helpers return null when the battle state or AI world is
 * absent.
 */
#include "ai/troop/troop_think.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actor/core/act_base.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "ai/navigation/area_node_cells.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/destination_choices.h"
#include "ai/troop/troop_ai_orders.h"
#include "ai/troop/troop_ai_record.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "ai/world/world_tables.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"

namespace {

constexpr uint32_t kThinkBit19Period = 72;
constexpr uint32_t kThinkSecondFrames = 60;
// Troops 36 to 59 lie between these two bounds and never get the raised grade in
// RefreshTroopFlags.
constexpr uint32_t kThinkTroopsOfficer = 36;
constexpr uint32_t kThinkTroopsGarrison = 60;
constexpr uint32_t kThinkMemberScan = 10;
constexpr uint32_t kThinkGradeRaised = 3;
constexpr uint16_t kThinkTroopFinished = 1u << 2;
constexpr uint16_t kThinkTroopWithdrawn = 1u << 3;
constexpr float kThinkReachedDistance = 500.0f;
constexpr float kThinkLifeFromValue = 1000.0f;

const S_TROOP* ThinkTroopOf(const S_TROOP_AI& record) {
  const CBattleState* pState = GetBattleState();
  return pState != nullptr && record.m_dwTroop < kTroopCount ? &pState->m_Troop[record.m_dwTroop] : nullptr;
}

S_UNIT_AI* ThinkUnitAi(uint32_t dwUnit) {
  const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts();
  return pWorld != nullptr && pWorld->m_pUnitAi != nullptr && dwUnit < kUnitCount ? &pWorld->m_pUnitAi[dwUnit] : nullptr;
}

// The troop AI of the unit AI's target, when the target is an active record of a troop.
S_TROOP_AI* ThinkTargetTroop(const S_UNIT_AI& unit) {
  // The target is a pointer to another unit's AI record, so its active flag is checked before its
  // troop link is followed.
  const S_UNIT_AI* pTarget = unit.m_pTarget;
  if (pTarget == nullptr || (pTarget->m_dwFlags & kUnitAiActive) == 0) return nullptr;
  S_TROOP_AI* pTroop = pTarget->m_pTroopAi;
  return pTroop != nullptr && pTroop->m_dwTroop < kTroopCount ? pTroop : nullptr;
}

uint8_t ThinkNode(uint32_t dwNode) { return static_cast<uint8_t>(std::min<uint32_t>(dwNode, kAiNoNode)); }

// Off node 0: the centre of the nearest ring cell whose node is 1-127, else the centre
// of the nearest usable node.
bool ThinkFindUsablePoint(const float (&vPos)[4], float (&vOut)[4]) {
  const S_AREA_CELL_COORDS at = GetAreaCellOfPosition(vPos);
  for (const auto& offset : AreaCellProbeOffsets) {
    // Signed arithmetic lets a probe left of column 0 come out as -1 and be skipped instead of
    // wrapping to a huge index.
    const int32_t nX = static_cast<int32_t>(at.m_dwX) + offset[0];
    const int32_t nZ = static_cast<int32_t>(at.m_dwZ) + offset[1];
    if (nX < 0 || nZ < 0 || nX >= static_cast<int32_t>(kAreaGridSize) || nZ >= static_cast<int32_t>(kAreaGridSize)) continue;
    const S_AREA_CELL& cell = GetAreaCell({static_cast<uint32_t>(nX), static_cast<uint32_t>(nZ)});
    if (cell.m_byDefaultNode == 0 || cell.m_byDefaultNode >= kAiNoNode) continue;
    AreaCellToPosition(static_cast<uint32_t>(nX), static_cast<uint32_t>(nZ), vOut);
    return true;
  }
  return FindNearestAreaNodePoint(vPos, vOut);
}

void ThinkStand(S_TROOP_AI* pRecord) {
  SetTacticalOrder(pRecord, 0);
  // The setter gets a copy, so nothing it writes to the record can alter the point it was given.
  const float vAt[4] = {pRecord->m_vPos[0], pRecord->m_vPos[1], pRecord->m_vPos[2], pRecord->m_vPos[3]};
  SetStepTarget(pRecord, pRecord->m_byNode, vAt, pRecord->m_fFacing);
}

}  // namespace

uint32_t ThinkLeaderUnit(const S_TROOP& troop) {
  const uint32_t dwCount = troop.m_Members.m_dwCount;
  if (dwCount == 0 || troop.m_Members.m_pElement == nullptr) return kAiNoUnit;
  // A leader position past the end falls back to the first member: position 4 in a troop of three
  // picks slot 0.
  const uint32_t dwSlot = troop.m_dwLeaderPosition < dwCount ? troop.m_dwLeaderPosition : 0;
  const uint32_t dwUnit = troop.m_Members.m_pElement[dwSlot];
  return dwUnit < kUnitCount ? dwUnit : kAiNoUnit;
}

// ---- dispatch ---------------------------------------------------------------------------

void RunTroopAiEntry(S_TROOP_THINK_CONTEXT& context, uint32_t dwEntry) {
  S_TROOP_AI* pRecord = context.m_pRecord;
  if (pRecord == nullptr || dwEntry >= kTroopAiHandlerCount) return;
  if (context.m_pHandlers != nullptr) {
    if (const PFN_TROOP_AI_HANDLER pfn = (*context.m_pHandlers)[dwEntry]; pfn != nullptr) pfn(context);
  }
  // Read after the handler has run, because the handler may have just chosen a new order.
  const uint32_t dwKind = pRecord->m_dwTacticalOrder;
  // An order as large as the tactical block would index into the campaign handlers, so it ends the
  // chain.
  if (dwKind >= kTroopAiCampaignEntry - kTroopAiTacticalEntry) return;
  if (dwEntry == 0) {
    RunTroopAiEntry(context, kTroopAiTacticalEntry + dwKind);
  } else if (dwEntry == kTroopAiTacticalEntry && dwKind != 0) {
    RunTroopAiEntry(context, kTroopAiTacticalEntry + dwKind);
  }
}

void RunTroopCampaignOrder(S_TROOP_THINK_CONTEXT& context) {
  S_TROOP_AI* pRecord = context.m_pRecord;
  if (pRecord == nullptr) return;
  if (pRecord->m_dwCampaignOrder >= kAiNoCampaignOrder) {
    ThinkStand(pRecord);
    return;
  }
  // The table is indexed without a further range check, so the campaign block must have a slot for
  // every order below kAiNoCampaignOrder.
  const uint32_t dwEntry = kTroopAiCampaignEntry + pRecord->m_dwCampaignOrder;
  if (context.m_pHandlers != nullptr) {
    if (const PFN_TROOP_AI_HANDLER pfn = (*context.m_pHandlers)[dwEntry]; pfn != nullptr) pfn(context);
  }
}

// ---- per frame ---------------------------------------------------------------------------

void UpdateTroopAiTimers(S_TROOP_AI* pRecord, uint32_t dwFrame) {
  if (pRecord == nullptr) return;
  if (!IsTroopInPlay(pRecord->m_dwTroop)) {
    // Only the active flag changes for a troop out of play; its last position, targets and timers
    // stay as they were.
    pRecord->m_dwFlags &= ~kTroopAiActive;
    return;
  }
  pRecord->m_dwFlags |= kTroopAiActive;
  const CBattleState& state = *GetBattleState();
  const uint32_t dwLeader = ThinkLeaderUnit(state.m_Troop[pRecord->m_dwTroop]);
  // Without a valid leader the record keeps the place it had, while the troop still counts as
  // active.
  if (dwLeader < kUnitCount) {
    const S_UNIT& leader = state.m_Unit[dwLeader];
    pRecord->m_byNode = ThinkNode(leader.m_dwAreaNode);
    std::memcpy(pRecord->m_vPos, leader.m_vPos, sizeof(pRecord->m_vPos));
    pRecord->m_fFacing = leader.m_fValue6;
    float vUsable[4];
    // Node 0 is not usable as a starting place, so the record moves to a usable point and takes
    // its node from there. The leader unit itself is not moved, and the facing is kept.
    if (pRecord->m_byNode == 0 && ThinkFindUsablePoint(pRecord->m_vPos, vUsable)) {
      std::memcpy(pRecord->m_vPos, vUsable, sizeof(pRecord->m_vPos));
      pRecord->m_byNode = ThinkNode(GetAreaNodeOfRecord(pRecord->m_vPos));
    }
  }
  // The flag goes at the next multiple of 72, not 72 frames after it was set: set during frame 73
  // or frame 143, it is cleared at 144 either way.
  if ((pRecord->m_dwFlags & kTroopAiSentToPlayer) != 0 && dwFrame % kThinkBit19Period == 0) {
    pRecord->m_dwFlags &= ~kTroopAiSentToPlayer;
  }
  // The test for more than 0 keeps the byte from wrapping round to 255.
  if (pRecord->m_byEngagedSeconds > 0 && dwFrame % kThinkSecondFrames == 0) --pRecord->m_byEngagedSeconds;
}

// ---- refresh steps ------------------------------------------------------------------------

void RefreshTroopTargets(S_TROOP_AI* pRecord) {
  // Clears any campaign order from a troop a player leads, on every refresh.
  if (IsPlayerTroopAi(*pRecord)) pRecord->m_dwCampaignOrder = 0;
  const uint32_t dwKind = pRecord->m_dwTacticalOrder;
  // An order without a node has no usable target yet, so the same order is issued again from what
  // is known: the troop first, then the spot, then the plain form. Order 0 needs no target and is
  // skipped.
  if (dwKind != 0 && pRecord->m_byTacticalNode >= kAiNoNode) {
    if (pRecord->m_dwTacticalTroop < kTroopCount) {
      SetTacticalOrderTroop(pRecord, dwKind, pRecord->m_dwTacticalTroop);
    } else if (pRecord->m_byTacticalSpot < kAiNoSpot) {
      SetTacticalOrderSpot(pRecord, dwKind, pRecord->m_byTacticalSpot);
    } else {
      SetTacticalOrder(pRecord, dwKind);
    }
  }
  const uint32_t dwState = pRecord->m_dwMoveState;
  if (dwState != 0 && pRecord->m_byMoveNode >= kAiNoNode) {
    if (pRecord->m_dwMoveTroop < kTroopCount) {
      SetMovementStateTroop(pRecord, dwState, pRecord->m_dwMoveTroop);
    } else if (pRecord->m_byMoveSpot < kAiNoSpot) {
      SetMovementStateSpot(pRecord, dwState, pRecord->m_byMoveSpot);
    } else {
      const float vAt[4] = {pRecord->m_vPos[0], pRecord->m_vPos[1], pRecord->m_vPos[2], pRecord->m_vPos[3]};
      // Calls the target setter directly, so the movement state stays as it is while the target
      // becomes the troop's own place. The troop and spot are then set to their no-value marks.
      SetMovementTarget(pRecord, pRecord->m_byNode, vAt);
      pRecord->m_dwMoveTroop = kAiNoTroop;
      pRecord->m_byMoveSpot = kAiNoSpot;
    }
  }
}

void EndTroopSideEventRole(S_TROOP_AI* pRecord, const S_SIDE_EVENT* pEvents) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || pEvents == nullptr || pRecord->m_dwTroop >= kTroopCount) return;
  if ((pRecord->m_dwFlags & kTroopAiInSideEvent) == 0) return;
  S_TROOP& troop = pState->m_Troop[pRecord->m_dwTroop];
  // The role lasts as long as the side has an event of any kind; only the no-event kind lets the
  // code below end it.
  if (troop.m_dwSide >= kSideCount || pEvents[troop.m_dwSide].m_byKind != kAiNoSideEvent) return;
  pRecord->m_dwFlags &= ~kTroopAiInSideEvent;
  SetMovementState(pRecord, 0);
  SetTacticalOrder(pRecord, 0);
  // Only the troop the side names as its event troop gets the withdrawn bit; others that took part
  // just return to order and state 0. IsActiveHostileTroop then rejects that troop as a target.
  if (pState->m_Side[troop.m_dwSide].m_dwWord18 == pRecord->m_dwTroop) troop.m_wFlags |= kThinkTroopWithdrawn;
}

void RefreshTroopFlags(S_TROOP_AI* pRecord) {
  // Relies on the countdown in UpdateTroopAiTimers, so the engaged flag outlives the engagement by
  // the seconds left there.
  if (pRecord->m_byEngagedSeconds == 0) pRecord->m_dwFlags &= ~kTroopAiPlayerEngaged;
  const uint32_t t = pRecord->m_dwTroop;
  const S_TROOP* pTroop = ThinkTroopOf(*pRecord);
  bool bRaised = false;
  if (pTroop != nullptr && (t < kThinkTroopsOfficer || t >= kThinkTroopsGarrison) && pTroop->m_dwSide < kSideCount) {
    // An alert step of 4 raises the grade and 3 does not; a troop whose m_dwLevelCopy is 1 is
    // never raised.
    bRaised = pTroop->m_dwLevelCopy != 1 && GetBattleState()->m_Side[pTroop->m_dwSide].m_dwAlertStep > kThinkGradeRaised;
  }
  if (bRaised) {
    pRecord->m_dwFlags |= kTroopAiGradeRaised;
  } else {
    pRecord->m_dwFlags &= ~kTroopAiGradeRaised;
  }
}

// Looks at the leader's target first and then at the members in list order, returning the first
// hostile troop. No distances are compared, so the result depends on member order. A finished
// troop has no contact.
S_TROOP_AI* FindContactTroop(const S_TROOP_AI& record) {
  const S_TROOP* pTroop = ThinkTroopOf(record);
  if (pTroop == nullptr || (pTroop->m_wFlags & kThinkTroopFinished) != 0) return nullptr;
  if (const S_UNIT_AI* pLeader = ThinkUnitAi(ThinkLeaderUnit(*pTroop)); pLeader != nullptr) {
    S_TROOP_AI* pTarget = ThinkTargetTroop(*pLeader);
    if (IsActiveHostileTroop(pTarget, record)) return pTarget;
  }
  // Looks at no more than the first ten members; an enemy fought only by the eleventh is not
  // noticed.
  const uint32_t dwCount = std::min(pTroop->m_Members.m_dwCount, kThinkMemberScan);
  for (uint32_t i = 0; i < dwCount && pTroop->m_Members.m_pElement != nullptr; ++i) {
    const S_UNIT_AI* pUnit = ThinkUnitAi(pTroop->m_Members.m_pElement[i]);
    if (pUnit == nullptr || (pUnit->m_dwFlags & kUnitAiActive) == 0) continue;
    // A member that has strayed far from the troop does not draw the whole troop into contact.
    if ((pUnit->m_dwFlags & kUnitAiFarFromTroop) != 0 || (pUnit->m_dwFlags & kUnitAiHasTarget) == 0) continue;
    S_TROOP_AI* pTarget = ThinkTargetTroop(*pUnit);
    if (IsActiveHostileTroop(pTarget, record)) return pTarget;
  }
  return nullptr;
}

void UpdateTroopContact(S_TROOP_AI* pRecord) {
  pRecord->m_pContact = FindContactTroop(*pRecord);
  if (pRecord->m_pContact != nullptr) {
    pRecord->m_dwFlags |= kTroopAiInContact;
  } else {
    pRecord->m_dwFlags &= ~kTroopAiInContact;
  }
  const bool bContactFree = pRecord->m_pContact == nullptr || IsPlayerTroopAi(*pRecord->m_pContact);
  // The duel mark survives only while the tactical order is 3 against a player's troop and no
  // other kind of troop is in contact. This step only clears the mark and never sets it.
  const bool bKeepDuel = bContactFree && pRecord->m_dwTacticalOrder == 3 && IsPlayerTroop(pRecord->m_dwTacticalTroop);
  if (!bKeepDuel) pRecord->m_dwFlags &= ~kTroopAiPlayerDuel;
  const S_TROOP* pTroop = ThinkTroopOf(*pRecord);
  const S_UNIT_AI* pLeader = pTroop != nullptr ? ThinkUnitAi(ThinkLeaderUnit(*pTroop)) : nullptr;
  if (pLeader != nullptr && (pLeader->m_dwFlags & kUnitAiActive) != 0 && (pLeader->m_dwFlags & kUnitAiHasTarget) != 0) {
    // Calm is judged by the leader's own target flag, not by the contact, so a contact found
    // through another member does not restart the count.
    pRecord->m_byCalmThinks = 0;
  } else if (pRecord->m_byCalmThinks < 255) {
    ++pRecord->m_byCalmThinks;
  }
  pRecord->m_dwFlags &= ~kTroopAiContactStep;
}

// Takes the contact from the player's own unit instead of scanning members, and does not ask
// whether the target is hostile. The contact is cleared first, so each early return leaves the
// troop without one.
void UpdatePlayerTroopContact(S_TROOP_AI* pRecord) {
  pRecord->m_dwFlags &= ~kTroopAiInContact;
  pRecord->m_pContact = nullptr;
  const CPlayerInfo& info = GetPlayerInfo();
  // Any troop that is not player 0's is taken to be player 1's, so this must be called only for a
  // player's troop.
  const uint32_t p = static_cast<uint32_t>(info.m_Player[0].m_nTroop) == pRecord->m_dwTroop ? 0 : 1;
  const int32_t nUnit = info.m_Player[p].m_nUnit;
  if (nUnit < 0) return;
  const S_UNIT_AI* pUnit = ThinkUnitAi(static_cast<uint32_t>(nUnit));
  if (pUnit == nullptr || (pUnit->m_dwFlags & kUnitAiHasTarget) == 0) return;
  if (S_TROOP_AI* pTarget = ThinkTargetTroop(*pUnit); pTarget != nullptr) {
    pRecord->m_pContact = pTarget;
    pRecord->m_dwFlags |= kTroopAiInContact;
  }
}

// ---- queries ----------------------------------------------------------------------------

bool IsPlayerTroop(uint32_t dwTroop) {
  if (dwTroop >= kTroopCount) return false;
  const CPlayerInfo& info = GetPlayerInfo();
  for (const S_PLAYER_RECORD& player : info.m_Player) {
    if (player.m_nTroop >= 0 && static_cast<uint32_t>(player.m_nTroop) == dwTroop) return true;
  }
  return false;
}

bool IsPlayerTroopAi(const S_TROOP_AI& record) { return IsPlayerTroop(record.m_dwTroop); }

bool IsTroopAiHostile(const S_TROOP_AI& b, const S_TROOP_AI& a) {
  const S_TROOP* pA = ThinkTroopOf(a);
  const S_TROOP* pB = ThinkTroopOf(b);
  return pA != nullptr && pB != nullptr && IsSideHostile(pA->m_dwSide, pB->m_dwSide);
}

// Accepts a null record, which lets callers pass on a failed target lookup without testing it
// first. Withdrawn troops and those flagged as no target are rejected even when their side is
// hostile.
bool IsActiveHostileTroop(const S_TROOP_AI* pB, const S_TROOP_AI& a) {
  if (pB == nullptr || (pB->m_dwFlags & kTroopAiActive) == 0 || (pB->m_dwFlags & kTroopAiNoTarget) != 0) return false;
  const S_TROOP* pTroopB = ThinkTroopOf(*pB);
  return pTroopB != nullptr && (pTroopB->m_wFlags & kThinkTroopWithdrawn) == 0 && IsTroopAiHostile(*pB, a);
}

float GetTroopLeaderLifeRatio(const S_TROOP_AI& record) {
  const S_TROOP* pTroop = ThinkTroopOf(record);
  const uint32_t dwLeader = pTroop != nullptr ? ThinkLeaderUnit(*pTroop) : kAiNoUnit;
  if (dwLeader >= kUnitCount) return 0.0f;
  const S_UNIT& unit = GetBattleState()->m_Unit[dwLeader];
  // The live actor is consulted only when bit 0 is set in both masks; otherwise the stored
  // strength decides.
  if ((unit.m_dwFirstMask & unit.m_dwSecondMask & 1u) != 0) {
    const CActionMgr* pMgr = GetActiveActionMgr();
    CActWorld* pActors = pMgr != nullptr ? pMgr->m_pActWorld : nullptr;
    const CActData* pActor =
        pActors != nullptr ? pActors->FindActorByNumber(static_cast<int32_t>(unit.m_dwOfficerEntry)) : nullptr;
    if (pActor != nullptr) {
      const float fMax = std::trunc(pActor->m_Life.m_fLifeMax);
      // A maximum of 0 would divide by zero: such an actor reads as the unit value.
      if (fMax > 0.0f) return std::trunc(pActor->m_Life.m_fLife) / fMax;
    }
  }
  // A stored strength of 250 reads as 0.25. Nothing caps the result, so a strength above 1000
  // gives more than 1.
  return static_cast<float>(unit.m_dwStrength) / kThinkLifeFromValue;
}

void GetTroopFormationOffset(const S_TROOP_AI& record, uint32_t dwSlot, float fFacing, float (&vOut)[4]) {
  vOut[0] = vOut[1] = vOut[2] = vOut[3] = 0.0f;
  const S_TROOP* pTroop = ThinkTroopOf(record);
  const S_AFORM_DATA* pForm = pTroop != nullptr ? GetAFormData(pTroop->m_dwWord21) : nullptr;
  if (pForm == nullptr || dwSlot >= kThinkMemberScan) return;
  // The table keeps ten x values followed by ten z values, so slot 3 reads entries 3 and 13, each
  // scaled by 100.
  const float fX = static_cast<float>(pForm->m_nValue[dwSlot]) * 100.0f;
  const float fZ = static_cast<float>(pForm->m_nValue[kThinkMemberScan + dwSlot]) * 100.0f;
  const float fCos = std::cos(fFacing);
  const float fSin = std::sin(fFacing);
  // Turns the offset by the facing: an offset of (0, 300) at facing pi/2 becomes about (300, 0),
  // while at facing 0 it stays unchanged.
  vOut[0] = fX * fCos + fZ * fSin;
  vOut[2] = fZ * fCos - fX * fSin;
}

bool HasReachedCampaignTarget(const S_TROOP_AI& record) {
  // The range test comes first because two unknown nodes would otherwise count as equal.
  if (record.m_byNode >= kAiNoNode || record.m_byNode != record.m_byCampaignNode) return false;
  return GetGroundDistance(record.m_vPos, record.m_vCampaignPoint) <= kThinkReachedDistance;
}

// Holds for troops 0 to 35 with campaign order 1, 2 or 3, outside a side event and not led by a
// player. The table lookup for a named officer comes last, once the record's own fields have
// passed.
bool IsFreeOfficerTroop(const S_TROOP_AI& record) {
  if (record.m_dwTroop >= kThinkTroopsOfficer) return false;
  if (record.m_dwCampaignOrder < 1 || record.m_dwCampaignOrder > 3) return false;
  if ((record.m_dwFlags & kTroopAiInSideEvent) != 0 || IsPlayerTroopAi(record)) return false;
  const S_TROOP* pTroop = ThinkTroopOf(record);
  return pTroop != nullptr && IsTroopTypeNamedOfficer(*pTroop);
}
