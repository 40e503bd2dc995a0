/*
 * Runs the per-frame thinking of the horses that the AI steers. RefreshHorseAiRecord copies the
 * actor's position and yaw into the horse's record and keeps the nearness and standing senses that
 * the decisions read. UpdateHorseAi walks the live horses: ThinkHorse senses, picks an action id
 * and executes it, and the resulting buttons and facing wish go to the actor. A second walk over
 * the records then carries out the removals and warps asked for through flags. An angle of kTwoPi
 * in a record means "none", since real yaws lie within -pi..pi.
 */
#include "ai/horses/horse_ai_pass.h"

#include <cmath>
#include <limits>
#include <span>

#include "actor/core/act_ai_block.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/motion/act_motion_player.h"
#include "actor/motion/act_row_queries.h"
#include "ai/horses/horse_actions.h"
#include "ai/officer/attack_party_table.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/route/ai_geometry.h"
#include "ai/navigation/area_node_cells.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/navigation_map.h"
#include "ai/route/stage_probes.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "ai/world/region_entries.h"
#include "ai/world/world_tables.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/core/side_plan.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"

namespace {

// The result of FindGimmickUnderPosition that SenseHorse takes as no gimmick below the horse.
constexpr uint32_t kHorsePassNoGimmick = 999;
constexpr uint32_t kHorsePassModeTimed = 1u << 14;
constexpr uint32_t kHorsePassModeGimmicks = 1u << 15;
constexpr float kHorsePassNearPlayer = 300.0f;
// A horse that covers less than this between two movement checks counts as standing; a stunned one
// has the much smaller limit below.
constexpr float kHorsePassStandLimit = 120.0f;
constexpr float kHorsePassStunnedStandLimit = 10.0f;
constexpr float kHorsePassRecoveryArc = 1.0471976f;  // pi / 3
constexpr float kHorsePassPi = 3.14159265f;
constexpr float kHorsePassRegionPlayerDistance = 1000.0f;
constexpr float kHorsePassMakeWayReach = 500.0f;
constexpr float kHorsePassFieldPlayerDistance = 8000.0f;
// In frames, so ten times kHorsePassSecond.
constexpr uint32_t kHorsePassIdleAge = 600;
constexpr float kHorsePassPartyReach = 1300.0f;
constexpr float kHorsePassWarpDepth = 150.0f;
constexpr float kHorsePassWarpLift = 200.0f;
constexpr int16_t kHorsePassUnderGroundMotion = 31;
// Frames at which the proximity count and the movement check run.
constexpr uint32_t kHorsePassSecond = 60;
constexpr uint32_t kHorsePassMoveCheck = 30;

// Null while no action manager is active, which callers must test before they use the horse pool.
CActWorld* HorsePassActWorld() {
  CActionMgr* pMgr = GetActiveActionMgr();
  return pMgr != nullptr ? pMgr->m_pActWorld : nullptr;
}

// Ground distance only: the height in element 1 is ignored, so a horse on a ledge right above a
// point is at distance 0.
float HorsePassDistance(const float (&vA)[4], const float (&vB)[4]) {
  const double dX = static_cast<double>(vA[0]) - vB[0];
  const double dZ = static_cast<double>(vA[2]) - vB[2];
  return std::sqrt(static_cast<float>(dX * dX + dZ * dZ));
}

uint32_t HorsePassArea(const S_HORSE_AI& horse) { return GetAreaIdAt(horse.m_vPos); }

bool HorsePassMode(uint32_t dwBit) { return GetGameModeState().TestFlags(dwBit); }

// Null for an id outside the officer table as well as for a missing table, so a non-null result
// also proves that the id may index tables of kOfficerAiCount entries.
const S_OFFICER_AI* HorsePassOfficer(uint32_t dwId) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pOfficerAi == nullptr || dwId >= kOfficerAiCount) return nullptr;
  return &pParts->m_pOfficerAi[dwId];
}

// The occupancy bit of the horse's navigation cell.
uint32_t HorsePassOccupancyBit(const S_HORSE_AI& horse) {
  const S_NAV_CELL_COORDS cell = GetNavCellCoords(horse.m_vPos);
  return cell.m_dwX + cell.m_dwZ * kNavGridSize;
}

// One bit per cell, eight to a byte: bit 21 is in byte 2 (21 >> 3) with mask 0x20 (1 << 5). A bit
// beyond the grid or a missing map is ignored.
void HorsePassSetOccupied(CNavigationMap* pMap, uint32_t dwBit, bool bSet) {
  if (pMap == nullptr || dwBit >= kNavGridSize * kNavGridSize) return;
  const auto byMask = static_cast<uint8_t>(1u << (dwBit & 7));
  if (bSet) {
    pMap->m_byOccupied[dwBit >> 3] |= byMask;
  } else {
    pMap->m_byOccupied[dwBit >> 3] &= static_cast<uint8_t>(~byMask);
  }
}

// The commands the horse actor reads in its update: the command word, the stick yaw and
// the two stick pairs derived from it.
void HorsePassHandOver(const S_HORSE_AI& horse, CActHorse* pActor) {
  if (pActor == nullptr) return;
  SetActorAiCommand(*pActor, horse.m_dwButtons, horse.m_fWantFacing);
}

// A player's own horse (numbered by the player's character type) stays on the field.
bool IsPlayerCharacterHorse(const CActHorse& horse) {
  const CPlayerInfo& info = GetPlayerInfo();
  // Without the skip, an empty slot would claim every horse that carries the generic number, and
  // none of those could be removed.
  for (const S_PLAYER_RECORD& player : info.m_Player) {
    // A player slot with no character set up owns no horse.
    if (player.m_nUnitType == kHorseNumberGeneric) continue;
    if (player.m_nUnitType == horse.m_nHorseNumber) return true;
  }
  return false;
}

// Puts the actor on m_vGoal, which must be set before the warp flag is raised. The flag is dropped
// first, so a request for a horse without a live actor is used up and not retried.
void HorsePassWarp(S_HORSE_AI& horse, CActHorse* pActor) {
  horse.m_dwFlags &= ~kHorseAiWarp;
  if (pActor == nullptr) return;
  pActor->SetPosition(horse.m_vGoal[0], horse.m_vGoal[1], horse.m_vGoal[2], 1.0f);
  float fHeight = 0.0f;
  SettleOnGround(pActor, false, &fHeight);
  // A landing more than 150 below the ground height is lifted to 200 above it and settled again.
  // With ground at 500, a horse at 340 is under the 350 limit and restarts from 700, while one at
  // 360 stays where it is.
  if (pActor->m_vPos[1] < pActor->m_fGroundHeight - kHorsePassWarpDepth) {
    pActor->SetPosition(pActor->m_vPos[0], pActor->m_fGroundHeight + kHorsePassWarpLift, pActor->m_vPos[2], 1.0f);
    SettleOnGround(pActor, false, &fHeight);
  }
  // Read after the last settling: a horse still below ground, even by less than 150, gets motion
  // 31 and the others motion 0.
  const int16_t nMotion = pActor->m_vPos[1] < pActor->m_fGroundHeight ? kHorsePassUnderGroundMotion : int16_t{0};
  ChangeMotion(pActor, nMotion, 0.0f, std::numeric_limits<float>::max());
  pActor->m_fBlendLength = 0.0f;
}

// Area-cell and navigation-cell halves of the stored-cell sense.
bool HorsePassKeepAreaCell(const S_HORSE_AI& horse, uint32_t dwArea) {
  const S_AREA_CELL_COORDS own = GetAreaCellOfPosition(horse.m_vPos);
  if (own.m_dwX == horse.m_nPendingCellX && own.m_dwZ == horse.m_nPendingCellZ) return false;
  if (horse.m_nPendingCellX >= kAreaGridSize || horse.m_nPendingCellZ >= kAreaGridSize) return false;
  if (IsNodeStatus3Or4(dwArea)) {
    float vCentre[4];
    AreaCellToPosition(horse.m_nPendingCellX, horse.m_nPendingCellZ, vCentre);
    if (IsOutsideFrontArc(horse.m_fGimmickHeading, vCentre, horse.m_vPos)) return false;
  }
  const S_AREA_CELL& cell = GetAreaCell(S_AREA_CELL_COORDS{horse.m_nPendingCellX, horse.m_nPendingCellZ});
  return cell.m_byFirstNode == dwArea || cell.m_byDefaultNode == dwArea;
}

// The same rules on the navigation grid. Both halves read the same m_nPendingCellX and
// m_nPendingCellZ; only the flag that is set tells which grid the numbers belong to.
bool HorsePassKeepNavCell(const S_HORSE_AI& horse, uint32_t dwArea) {
  const S_NAV_CELL_COORDS own = GetNavCellCoords(horse.m_vPos);
  if (own.m_dwX == horse.m_nPendingCellX && own.m_dwZ == horse.m_nPendingCellZ) return false;
  if (horse.m_nPendingCellX >= kNavGridSize || horse.m_nPendingCellZ >= kNavGridSize) return false;
  if (IsNodeStatus3Or4(dwArea)) {
    float vCentre[4];
    GetNavCellCenter(horse.m_nPendingCellX, horse.m_nPendingCellZ, vCentre);
    if (IsOutsideFrontArc(horse.m_fGimmickHeading, vCentre, horse.m_vPos)) return false;
  }
  return IsCellInAreaNode(horse.m_nPendingCellX, horse.m_nPendingCellZ, dwArea);
}

}  // namespace

S_HORSE_AI* GetHorseAiRecord(uint32_t dwIndex) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pHorseAi == nullptr || dwIndex >= kHorseAiCount) return nullptr;
  return &pParts->m_pHorseAi[dwIndex];
}

// Null for an index outside the pool and for a slot that is not active, so callers need no
// separate test for a live actor.
CActHorse* GetHorseActorOfRecord(const S_HORSE_AI& horse) {
  CActWorld* pWorld = HorsePassActWorld();
  if (pWorld == nullptr || horse.m_nHorseIndex >= kWorldHorseCount) return nullptr;
  CActHorse* pActor = &pWorld->m_aHorse[horse.m_nHorseIndex];
  return pActor->m_bActive != 0 ? pActor : nullptr;
}

// With no player found it returns the largest float, so tests of the form "farther than a limit"
// pass and "within a limit" fail. Callers that use vPlayer should look at pbFound first.
float GetHorseNearestPlayer(const float (&vPoint)[4], float (&vPlayer)[4], bool* pbFound) {
  const CPlayerInfo& info = GetPlayerInfo();
  const uint32_t dwPlayer = FindNearestPlayer(info, vPoint);
  // No player's officer on the field: that player is farther than every limit.
  if (dwPlayer >= kMaxPlayers || !GetPlayerActorPosition(info.m_Player[dwPlayer], vPlayer)) {
    if (pbFound != nullptr) *pbFound = false;
    return std::numeric_limits<float>::max();
  }
  if (pbFound != nullptr) *pbFound = true;
  return HorsePassDistance(vPoint, vPlayer);
}

// Without a live actor the last known position and yaw stay, but the two periodic checks still run
// on them.
void RefreshHorseAiRecord(S_HORSE_AI* pRecord) {
  if (pRecord == nullptr) return;
  S_HORSE_AI& horse = *pRecord;
  const CActHorse* pActor = GetHorseActorOfRecord(horse);
  if (pActor != nullptr) {
    for (int i = 0; i < 4; ++i) horse.m_vPos[i] = pActor->m_vPos[i];
    // Clamped here because the area, cell and occupancy lookups of the pass all start from this
    // position.
    ClampToMapBounds(horse.m_vPos);
    horse.m_fFacing = pActor->m_fYaw;
  }
  const uint32_t dwFrame = GetAiWorldFrame();
  if (dwFrame % kHorsePassSecond == 0) {
    float vPlayer[4];
    // Counts checks in a row with a player within 300; a single check without one starts it again
    // at 0. It stops at 255 instead of growing on.
    if (GetHorseNearestPlayer(horse.m_vPos, vPlayer, nullptr) > kHorsePassNearPlayer) {
      horse.m_nPlayerNearSeconds = 0;
    } else if (horse.m_nPlayerNearSeconds < 255) {
      ++horse.m_nPlayerNearSeconds;
    }
  }
  if (dwFrame % kHorsePassMoveCheck == 0) {
    // Compares with the position stored 30 frames earlier, but only if that earlier check left a
    // valid reference yaw. A horse that moved 110 is standing by the normal limit of 120, yet not
    // by the stunned limit of 10.
    horse.m_dwFlags &= ~kHorseAiStanding;
    const float fLimit = IsHorseStunned(horse) ? kHorsePassStunnedStandLimit : kHorsePassStandLimit;
    if (horse.m_fFacingRef >= -kHorsePassPi && horse.m_fFacingRef <= kHorsePassPi &&
        HorsePassDistance(horse.m_vPos, horse.m_vPrevPos) < fLimit) {
      horse.m_dwFlags |= kHorseAiStanding;
    }
    // Position and reference are renewed only after the test above has used the old ones; storing
    // them earlier would make the distance 0.
    for (int i = 0; i < 4; ++i) horse.m_vPrevPos[i] = horse.m_vPos[i];
    horse.m_fFacingRef = zeb2::kTwoPi;
    // Arms the next check only for a horse that presses no buttons, plays one of the three motions
    // of IsHorseInRecoveryMotion and faces within 60 degrees of its wish. A yaw of 1.0 with a wish
    // of 0.2 passes (0.8 < 1.047), a wish of -0.2 does not (1.2).
    if (horse.m_dwButtons[0] == 0 && horse.m_dwButtons[1] == 0 && IsHorseInRecoveryMotion(horse) &&
        std::fabs(WrapAngleDelta(horse.m_fFacing, horse.m_fWantFacing)) < kHorsePassRecoveryArc) {
      horse.m_fFacingRef = horse.m_fWantFacing;
    }
  }
}

// Needs the AI tables and the actor world, otherwise nothing happens. One context serves all the
// horses and is pointed at each record in turn; ppDriverSlot, if given, follows it and is left on
// the last horse handled.
void UpdateHorseAi(S_HORSE_AI** ppDriverSlot) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  CActWorld* pWorld = HorsePassActWorld();
  if (pParts == nullptr || pParts->m_pHorseAi == nullptr || pWorld == nullptr) return;
  CNavigationMap* pMap = pParts->m_pNavMap;
  CHorseActions context;
  for (CActHorse* pActor : pWorld->m_HorseList) {
    // The record is the pool slot (actor number - 150); nothing outside the pool has one.
    if (pActor < pWorld->m_aHorse || pActor >= pWorld->m_aHorse + kWorldHorseCount) continue;
    const auto dwIndex = static_cast<uint32_t>(pActor - pWorld->m_aHorse);
    if (dwIndex >= kHorseAiCount) continue;
    S_HORSE_AI& horse = pParts->m_pHorseAi[dwIndex];
    context.m_pCurrent = &horse;
    if (ppDriverSlot != nullptr) *ppDriverSlot = &horse;
    // The horse does not see its own cell as taken while it thinks.
    const uint32_t dwBit = HorsePassOccupancyBit(horse);
    HorsePassSetOccupied(pMap, dwBit, false);
    ThinkHorse(&context);
    HorsePassSetOccupied(pMap, dwBit, true);
    // Done on every frame, also when ThinkHorse only counted down, so the cleared buttons and wish
    // reach the actor too.
    HorsePassHandOver(horse, pActor);
  }
  // Walks the records and not the horse list, so flags on records without a live actor are also
  // dealt with. It runs after the thinking, so a removal or warp requested there takes effect in
  // the same call.
  for (uint32_t h = 0; h < kHorseAiCount; ++h) {
    S_HORSE_AI& horse = pParts->m_pHorseAi[h];
    CActHorse* pActor = h < kWorldHorseCount ? &pWorld->m_aHorse[h] : nullptr;
    const bool bLive = pActor != nullptr && pActor->m_bActive != 0;
    // Removal goes before a warp when both are flagged. A player's own horse leaves this step with
    // its record untouched, so its remove flag stays set and a warp flag beside it is not acted
    // on.
    if ((horse.m_dwFlags & kHorseAiRemove) != 0) {
      if (bLive && IsPlayerCharacterHorse(*pActor)) continue;
      InitHorseAiRecord(&horse, h);
      if (bLive) pActor->Deactivate();
    } else if ((horse.m_dwFlags & kHorseAiWarp) != 0) {
      HorsePassWarp(horse, bLive ? pActor : nullptr);
    }
  }
}

// Full thinking happens once per kHorseThinkInterval frames; the frames between only count down
// and clear the commands. The frame on which the timer reaches 0 goes straight on to think, so an
// interval of n gives one decision every n frames, and a record that starts at 0 thinks at once.
void ThinkHorse(CHorseActions* pContext) {
  S_HORSE_AI& horse = *pContext->m_pCurrent;
  if (horse.m_dwThinkTimer > 0) {
    --horse.m_dwThinkTimer;
    // kTwoPi is outside the range of a real yaw and so withdraws the wish, unless the action asked
    // to keep it.
    if ((horse.m_dwFlags & kHorseAiKeepFacing) == 0) horse.m_fWantFacing = zeb2::kTwoPi;
    // The 38 button bits span two words: the mask of the first keeps bits 19..31 and the mask of
    // the second keeps bits 32..37, together the 19 held bits.
    if ((horse.m_dwFlags & kHorseAiKeepMovement) != 0) {
      // The held halves of buttons 0..18 (bits 19..37) survive.
      horse.m_dwButtons[0] &= 0xfff80000u;
      horse.m_dwButtons[1] &= 0x3fu;
    } else {
      horse.m_dwButtons[0] = horse.m_dwButtons[1] = 0;
    }
  }
  if (horse.m_dwThinkTimer != 0) return;
  SenseHorse(pContext);
  // An override replaces the action without asking it; only on HORSE_ACT_KEEP does the current
  // action decide for itself whether to go on.
  int32_t nId = ChooseHorseOverride(pContext);
  if (nId == HORSE_ACT_KEEP) nId = DecideHorseActionById(pContext, horse.m_nAction);
  // Must come before the execution, which relies on the entry frame and on flags free of the
  // previous action's leftovers.
  SetHorseAction(pContext, nId);
  ExecuteHorseActionById(pContext, nId);
  horse.m_dwThinkTimer = kHorseThinkInterval;
}

// Entering the action that already runs changes nothing, so its age keeps growing. If that action
// is done, the same id counts as a new entry: the age restarts and the done bit, the action's
// state bits and both stored-cell flags are cleared.
void SetHorseAction(CHorseActions* pContext, int32_t nId) {
  S_HORSE_AI& horse = *pContext->m_pCurrent;
  if (nId == horse.m_nAction && (horse.m_dwFlags & kHorseAiDone) == 0) return;
  horse.m_dwActionFrame = GetAiWorldFrame();
  horse.m_dwFlags &= ~(kHorseAiDone | kHorseAiActionState | kHorseAiPendingAreaCell | kHorseAiPendingNavCell);
  horse.m_nAction = nId;
}

// Drops the owner when the officer is not active, the horse has no live actor, or the horse's
// number is no longer the unit type of that officer. Any number from kHorseAiNoOwner up is first
// brought to that one value.
void SenseHorseOwner(CHorseActions* pContext) {
  S_HORSE_AI& horse = *pContext->m_pCurrent;
  if (horse.m_nOwner >= kHorseAiNoOwner) {
    horse.m_nOwner = kHorseAiNoOwner;
    return;
  }
  const S_OFFICER_AI* pOwner = HorsePassOfficer(horse.m_nOwner);
  const CActHorse* pActor = GetHorseActorOfRecord(horse);
  const CBattleState* pState = GetBattleState();
  // The order matters: the null test on pOwner also proves that the owner number is in range
  // before it indexes m_OfficerEntry.
  const bool bKeep = pOwner != nullptr && (pOwner->m_dwFlags & kOfficerAiActive) != 0 && pActor != nullptr &&
                     pState != nullptr &&
                     static_cast<int64_t>(pActor->m_nHorseNumber) ==
                         static_cast<int64_t>(pState->m_OfficerEntry[horse.m_nOwner].m_dwUnitType);
  if (!bKeep) horse.m_nOwner = kHorseAiNoOwner;
}

void SenseHorseStoredCells(CHorseActions* pContext) {
  S_HORSE_AI& horse = *pContext->m_pCurrent;
  const uint32_t dwArea = HorsePassArea(horse);
  if ((horse.m_dwFlags & kHorseAiPendingAreaCell) != 0 && !HorsePassKeepAreaCell(horse, dwArea)) {
    horse.m_dwFlags &= ~kHorseAiPendingAreaCell;
  }
  if ((horse.m_dwFlags & kHorseAiPendingNavCell) != 0 && !HorsePassKeepNavCell(horse, dwArea)) {
    horse.m_dwFlags &= ~kHorseAiPendingNavCell;
  }
}

// The heading has to be settled before the stored cells are checked, because in a closed area they
// are tested against its front arc.
void SenseHorse(CHorseActions* pContext) {
  S_HORSE_AI& horse = *pContext->m_pCurrent;
  SenseHorseOwner(pContext);
  if (IsHorseInClosedArea(horse)) {
    const CActHorse* pActor = GetHorseActorOfRecord(horse);
    // Inside a closed area the heading changes only if the horse's water height is not 0 and the
    // probe finds a direction (0 means none); otherwise the earlier heading stays. Leaving the
    // area resets it.
    if (pActor != nullptr && pActor->m_fWaterHeight != 0.0f) {
      const float fHeading = ProbeWaterInStatus3Node(horse.m_vPos);
      if (fHeading != 0.0f) horse.m_fGimmickHeading = fHeading;
    }
  } else {
    horse.m_fGimmickHeading = zeb2::kTwoPi;
  }
  SenseHorseStoredCells(pContext);
  if (FindGimmickUnderPosition(horse.m_vPos) != kHorsePassNoGimmick) {
    horse.m_dwFlags |= kHorseAiOnGimmickFloor;
  } else {
    horse.m_dwFlags &= ~kHorseAiOnGimmickFloor;
  }
}

// Goes down a fixed order of urgency and returns the first reason that holds. An early
// HORSE_ACT_KEEP shields a running action from everything below it, while the tests above can
// still break it off, so moving a line changes which action may interrupt which.
int32_t ChooseHorseOverride(CHorseActions* pContext) {
  const S_HORSE_AI& horse = *pContext->m_pCurrent;
  const int32_t nAction = horse.m_nAction;
  const uint32_t dwArea = HorsePassArea(horse);
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  // Getting unstuck is the one action that nothing here interrupts; it has to end by its own
  // decision.
  if (nAction == HORSE_ACT_UNSTICK) return HORSE_ACT_KEEP;
  // ThinkHorse withdraws the wish while counting down, so on an ordinary thinking frame a valid
  // one is left only if the action set kHorseAiKeepFacing. A horse with such a wish that is
  // standing counts as stuck.
  const bool bWish = horse.m_fWantFacing >= -kHorsePassPi && horse.m_fWantFacing <= kHorsePassPi;
  if ((horse.m_dwFlags & kHorseAiNoRoute) != 0 || dwArea == 0 ||
      (bWish && (horse.m_dwFlags & kHorseAiStanding) != 0)) {
    return HORSE_ACT_UNSTICK;
  }
  // The range covers ids 9 to 12 and depends on the order of the enum; an id inserted between them
  // would be shielded as well.
  if (nAction == HORSE_ACT_LEAVE_BLOCKED_CELL || (nAction >= HORSE_ACT_MAKE_WAY && nAction <= HORSE_ACT_FACE_REGION_POINT)) {
    return HORSE_ACT_KEEP;
  }
  if (pParts != nullptr && pParts->m_pNavMap != nullptr && pParts->m_pNavMap->IsPositionInPlane1(horse.m_vPos)) {
    return HORSE_ACT_LEAVE_BLOCKED_CELL;
  }
  if (ShouldHorseFaceRegionPoint(horse)) return HORSE_ACT_FACE_REGION_POINT;
  // The count rises once every 60 frames, so the third check in a row with a player near triggers
  // this.
  if (horse.m_nPlayerNearSeconds > 2) return HORSE_ACT_SHY;
  if (ShouldHorseMakeWay(horse)) return HORSE_ACT_MAKE_WAY;
  if (ShouldHorseFindOpenNode(horse)) return HORSE_ACT_FIND_OPEN_NODE;
  // Ahead of the requests, so a running approach or step aside is not swapped for the other one.
  // If both requests are pending, going to the owner comes first and the other bit is left for
  // later.
  if (nAction == HORSE_ACT_GO_TO_OWNER || nAction == HORSE_ACT_STEP_ASIDE) return HORSE_ACT_KEEP;
  if ((horse.m_dwFlags & kHorseAiRequestGoToOwner) != 0) return HORSE_ACT_GO_TO_OWNER;
  if ((horse.m_dwFlags & kHorseAiRequestStepAside) != 0) return HORSE_ACT_STEP_ASIDE;
  if (nAction == HORSE_ACT_LEAVE_FIELD) return HORSE_ACT_KEEP;
  // Stands above the shield for leaving a closed area and for the party spot, so it breaks off
  // those two.
  if (ShouldHorseLeaveField(horse)) return HORSE_ACT_LEAVE_FIELD;
  if (nAction == HORSE_ACT_LEAVE_CLOSED_AREA || nAction == HORSE_ACT_PARTY_SPOT) return HORSE_ACT_KEEP;
  if (ShouldHorseLeaveClosedArea(horse)) return HORSE_ACT_LEAVE_CLOSED_AREA;
  if (ShouldHorseTakePartySpot(horse)) return HORSE_ACT_PARTY_SPOT;
  return HORSE_ACT_KEEP;
}

bool IsHorseInClosedArea(const S_HORSE_AI& horse) { return IsNodeStatus3Or4(HorsePassArea(horse)); }

// The cell must carry a valid base slot and its default node must be the horse's own area; a base
// cell whose default node is another area does not count.
bool IsHorseOnOwnBaseSiteCell(const S_HORSE_AI& horse) {
  const S_AREA_CELL& cell = GetAreaCell(GetAreaCellOfPosition(horse.m_vPos));
  return cell.m_byBaseSlot < kBaseSlotCount && cell.m_byDefaultNode == HorsePassArea(horse);
}

bool IsHorseInRecoveryMotion(const S_HORSE_AI& horse) {
  const CActHorse* pActor = GetHorseActorOfRecord(horse);
  if (pActor == nullptr) return false;
  const int32_t nMotion = pActor->m_nMotion;
  return nMotion == 5 || nMotion == 6 || nMotion == 36;
}

// Read from bit 17 of the flags of the current motion's row, so it lasts as long as that motion
// plays.
bool IsHorseStunned(const S_HORSE_AI& horse) {
  const CActHorse* pActor = GetHorseActorOfRecord(horse);
  return pActor != nullptr && TestMotionRowFlags(pActor, pActor->m_nMotion, 1u << 17, 0);
}

// Needs a region entry of kind 2 for the horse's position and every player more than 1,000 away;
// with no player on the field the distance test passes.
bool ShouldHorseFaceRegionPoint(const S_HORSE_AI& horse) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pRegion == nullptr) return false;
  float vPoint[4];
  if (!FindRegionEntryKind2(std::span<const S_REGION_ENTRY>(pParts->m_pRegion, kRegionEntryCount), vPoint,
                            horse.m_vPos)) {
    return false;
  }
  float vPlayer[4];
  return GetHorseNearestPlayer(horse.m_vPos, vPlayer, nullptr) > kHorsePassRegionPlayerDistance;
}

// The troop a side plan sends marching: its first target troop (role troop 1, the one
// the navigation map keeps horses off) while the plan runs, in play with an officer at
// its head. Its index, or kTroopCount.
uint32_t GetMarchingPlanTroop(uint32_t dwPlan) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwPlan >= kSideCount) return kTroopCount;
  const S_SIDE_PLAN& plan = pState->m_SidePlan[dwPlan];
  // The casts turn a negative number into a huge one, -1 into 4,294,967,295, so one comparison
  // rejects both ends before the number is used as an index.
  if (static_cast<uint32_t>(plan.m_nSide) >= kSideCount) return kTroopCount;
  if (plan.m_nState != S_SIDE_PLAN::kStateAttack && plan.m_nState != S_SIDE_PLAN::kStateInRect) return kTroopCount;
  const auto dwTroop = static_cast<uint32_t>(plan.m_nTroop[1]);
  if (dwTroop >= kTroopCount) return kTroopCount;
  const S_TROOP& troop = pState->m_Troop[dwTroop];
  if (troop.m_dwSide >= kSideCount || (troop.m_wFlags & S_TROOP::kFlagsOutOfPlay) != 0) return kTroopCount;
  // An in-range leader whose officer entry is too large also rejects the troop; the leader test
  // has to come first, as it guards the unit lookup.
  const uint32_t dwLeader = GetTroopLeaderUnit(troop);
  if (dwLeader >= kUnitCount || pState->m_Unit[dwLeader].m_dwOfficerEntry >= kOfficerAiCount) return kTroopCount;
  return dwTroop;
}

// Tests a circle of radius 500 around a point 500 ahead of the troop, so it reaches from the troop
// itself to 1,000 in front. A horse 900 straight ahead is 400 from the point and makes way; one
// 100 behind is 600 away and does not. The troop must also be in the horse's area.
bool ShouldHorseMakeWay(const S_HORSE_AI& horse) {
  if (IsHorseInRecoveryMotion(horse)) return false;
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pTroopAi == nullptr) return false;
  const uint32_t dwArea = HorsePassArea(horse);
  for (uint32_t k = 0; k < kSideCount; ++k) {
    const uint32_t dwTroop = GetMarchingPlanTroop(k);
    if (dwTroop >= kTroopCount) continue;
    const S_TROOP_AI& troopAi = pParts->m_pTroopAi[dwTroop];
    if (troopAi.m_byNode != dwArea) continue;
    float vAhead[4];
    OffsetPositionByAngle(troopAi.m_vPos, troopAi.m_fFacing, kHorsePassMakeWayReach, vAhead);
    if (HorsePassDistance(vAhead, horse.m_vPos) < kHorsePassMakeWayReach) return true;
  }
  return false;
}

// True only in the gimmick mode, when the horse's own area does not have status 5 but the area
// cell it stands in belongs to a node that has.
bool ShouldHorseFindOpenNode(const S_HORSE_AI& horse) {
  if (!HorsePassMode(kHorsePassModeGimmicks)) return false;
  const uint32_t dwArea = HorsePassArea(horse);
  if (dwArea < kAreaNodeCount && IsNodeStatus5(dwArea)) return false;
  const S_AREA_CELL_COORDS cell = GetAreaCellOfPosition(horse.m_vPos);
  return IsInStatus5AreaNode(cell.m_dwX, cell.m_dwZ);
}

// Only a horse without an owner leaves. In the timed mode every player must also be more than
// 8,000 away; in other modes the lack of an owner is enough.
bool ShouldHorseLeaveField(const S_HORSE_AI& horse) {
  if (HorsePassMode(kHorsePassModeTimed)) {
    float vPlayer[4];
    if (GetHorseNearestPlayer(horse.m_vPos, vPlayer, nullptr) <= kHorsePassFieldPlayerDistance) return false;
  }
  return horse.m_nOwner >= kHorseAiNoOwner;
}

bool ShouldHorseLeaveClosedArea(const S_HORSE_AI& horse) {
  if (horse.m_nAction != HORSE_ACT_IDLE) return false;
  // Unsigned subtraction stays right when the frame counter wraps: entered at 0xfffffff0 and now
  // at 5 gives an age of 21.
  if (GetAiWorldFrame() - horse.m_dwActionFrame < kHorsePassIdleAge) return false;
  return IsHorseInClosedArea(horse) || IsHorseStunned(horse);
}

// Holds while the header's state is below kStandoffIdle and the horse is in the same area as the
// party point, at most 1,300 from it, the limit included.
bool ShouldHorseTakePartySpot(const S_HORSE_AI& horse) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pAttackParties == nullptr) return false;
  const S_STANDOFF_HEADER& header = pParts->m_pAttackParties->m_Header;
  return header.m_nState < kStandoffIdle && header.m_nAreaId == HorsePassArea(horse) &&
         HorsePassDistance(horse.m_vPos, header.m_vPos) <= kHorsePassPartyReach;
}
