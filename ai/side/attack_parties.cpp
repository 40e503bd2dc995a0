/*
 * Runs two kinds of group fighting for officers: attack parties, which gather members of one side
 * in a line before a shared target, and the stand-off, a ring or a line around a focus officer. A
 * party opens through JoinAttackParty, collects ready flags, and is closed or emptied by
 * UpdateAttackParty, whose calls are its only clock. A stand-off is written into the header by
 * StartStandoff once its formation test passes. UpdateHeader then carries it through running,
 * finished and back to idle. The header's m_dwStartFrame times all three phases in turn: the run,
 * the wind-down and the rest before the next start.
 */
#include "ai/side/attack_parties.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "actor/core/act_base.h"
#include "actor/motion/act_row_queries.h"
#include "app/core/game_random.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_grid.h"
#include "ai/route/ai_geometry.h"
#include "ai/navigation/goal_points.h"
#include "ai/world/ai_param_lookups.h"
#include "battle/core/battle_state.h"
#include "battle/services/battle_sound_services.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "engine/system/debug_print.h"

namespace {

// Doubles as bit 3 of the side bits in the stand-off count, so records without a side count there
// as one more side.
constexpr uint32_t kPartyNoSide = 3;
constexpr uint32_t kPartyNoNode = 128;
// Frames an empty party waits between openings, and the frames of a party's life.
constexpr uint32_t kPartyOpenGap = 60;
// An open party of any kind but 0 is decided when its timer passes this: it closes or is emptied.
constexpr uint32_t kPartyGatherFrames = 120;
// Kind 0 can spend this span twice, once open and once closed, because closing sets the timer back
// to 0.
constexpr uint32_t kPartyLifeFrames = 300;
constexpr uint32_t kPartyReadyToStrike = 3;
// How far above or below its opener the target may stand.
constexpr float kPartyMaxHeightGap = 500.0f;
// Opening chance by level band (5 levels a band), blended by the level.
constexpr uint32_t kPartyOpenChance[4] = {0, 10, 40, 100};
// Places on the party line across the angle, slot by slot.
constexpr float kPartySlotAcross[kAttackPartySlotCount] = {0.0f, -100.0f, 100.0f, -200.0f, 200.0f};

// Stand-off distances.
constexpr float kStandoffClearHalfSize = 1500.0f;
// Used both to count officers around the centre and to decide that the focus officer has wandered
// off, so changing it moves both limits.
constexpr float kStandoffOfficerReach = 1300.0f;
constexpr float kStandoffPlayerMarkReach = 1500.0f;
constexpr float kStandoffHoldReach = 1000.0f;
constexpr float kStandoffPlayerAway = 700.0f;
// A ring needs 50 friendly soldiers to start but goes on with 25, so small losses around the
// threshold don't end it. The line uses 25 a side for both tests.
constexpr uint32_t kStandoffRingMinFriends = 50;
constexpr uint32_t kStandoffKeepFriends = 25;
constexpr uint32_t kStandoffLineMinEach = 25;
// The end tests answer "not over" before this many frames, even when the focus officer is already
// down.
constexpr uint32_t kStandoffMinRunFrames = 300;
// Counted in checks 60 frames apart, so ten in a row are about 600 frames without a player near
// the centre.
constexpr uint8_t kStandoffMaxAway = 10;
// Frames after the start at which the stand-off's sound plays.
constexpr uint32_t kStandoffSoundAt[3] = {42, 102, 162};
constexpr float kStandoffSoundVolume = 1.0f;
constexpr uint32_t kStandoffSoundPriority = 60;
// An officer whose value byte is below this keeps any stand-off from forming.
constexpr uint8_t kStandoffMinValue = 3;

bool IsPartyRecordActive(const S_OFFICER_AI& record) { return (record.m_dwFlags & kOfficerAiActive) != 0; }

// The record of officer index i, or null for an index that names no record.
S_OFFICER_AI* StandoffRecordAt(std::span<S_OFFICER_AI> officers, uint32_t dwIndex) {
  return dwIndex < officers.size() && dwIndex < kOfficerAiCount ? &officers[dwIndex] : nullptr;
}

// Height is left out, so officers on different levels can count as close; where height matters it
// is tested separately, as when a party opens.
float PartyXzDistance(const float (&vA)[4], const float (&vB)[4]) {
  const double dDx = static_cast<float>(static_cast<double>(vA[0]) - vB[0]);
  const double dDz = static_cast<float>(static_cast<double>(vA[2]) - vB[2]);
  return static_cast<float>(std::sqrt(dDx * dDx + dDz * dDz));
}

// The side of the officer's entry; 3 without a battle or for an id that names no entry.
uint32_t OfficerEntrySide(const S_OFFICER_AI& record) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || record.m_nId >= kOfficerEntryCount) return kPartyNoSide;
  const uint32_t dwSide = pState->m_OfficerEntry[record.m_nId].m_dwSide;
  return dwSide < kSideCount ? dwSide : kPartyNoSide;
}

// The class word of the officer entry's unit type; -1 when there is none.
int32_t OfficerUnitClass(const S_OFFICER_AI& record) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || record.m_nId >= kOfficerEntryCount) return -1;
  const S_UNIT_TYPE* pType = GetUnitTypeData(pState->m_OfficerEntry[record.m_nId].m_dwUnitType);
  return pType != nullptr ? pType->m_nWord[S_UNIT_TYPE::kWordVariant] : -1;
}

// The -1 that OfficerUnitClass gives for a missing entry or type matches none of these, so such a
// record doesn't block.
bool IsStandoffBlockingClass(int32_t nClass) { return nClass == 22 || nClass == 24 || nClass == 25; }

}  // namespace

// ---- Attack parties ------------------------------------------------------------------------

void UpdateAttackParty(S_ATTACK_PARTY* pParty, std::span<const S_OFFICER_AI> officers) {
  // Call it at a steady rate: the timer it raises also measures the wait of an empty party, which
  // is why it counts before any early return.
  S_ATTACK_PARTY& p = *pParty;
  ++p.m_dwTimer;
  for (uint32_t& nMember : p.m_nMember) {
    if (nMember == kAttackPartyNoOfficer) continue;
    const bool bActive = nMember < officers.size() && nMember < kOfficerAiCount && IsPartyRecordActive(officers[nMember]);
    if (!bActive) nMember = kAttackPartyNoOfficer;
  }
  if (p.m_byClosed != 0) {
    // A closed party takes no more joiners; it stays until its life runs out or its last member
    // leaves.
    if (p.m_dwTimer > kPartyLifeFrames || p.m_nMemberCount == 0) InitAttackParty(pParty, p.m_nKind);
    return;
  }
  // An empty party has nothing to decide, but its timer has already been raised towards the
  // opening gap.
  if (p.m_nMemberCount == 0) return;
  uint32_t dwReady = 0;
  for (uint8_t byReady : p.m_byReady) dwReady += byReady != 0 ? 1 : 0;
  // With every slot ready there is no reason to wait for the deadline, so the party closes at
  // once, whatever its kind.
  if (dwReady == kAttackPartySlotCount) {
    p.m_byClosed = 1;
    p.m_dwTimer = 0;
    return;
  }
  // Kind 0 has no gathering deadline and no minimum of ready members: at timer 301 it closes as it
  // is.
  if (p.m_nKind == 0) {
    if (p.m_dwTimer > kPartyLifeFrames) {
      p.m_byClosed = 1;
      p.m_dwTimer = 0;
    }
    return;
  }
  if (p.m_dwTimer <= kPartyGatherFrames) return;
  // Example: at timer 121 a party of kind 1 with 3 ready slots closes and lives on, while with 2
  // ready it is emptied. Kinds 3 and 6 are emptied here whatever the count, since for them only
  // the full set of ready slots above closes the party.
  if (p.m_nKind != 3 && p.m_nKind != 6 && dwReady >= kPartyReadyToStrike) {
    p.m_byClosed = 1;
    p.m_dwTimer = 0;
    return;
  }
  InitAttackParty(pParty, p.m_nKind);
}

// Adds officer a to the party against target t, or opens the party with him when it is empty. True
// means a is in the party afterwards; false leaves the members as they were, though a failed
// opening may still have restarted the timer.
bool JoinAttackParty(S_ATTACK_PARTY* pParty, const S_OFFICER_AI& a, const S_OFFICER_AI& t, float fMaxDistance) {
  S_ATTACK_PARTY& p = *pParty;
  if (p.m_byClosed != 0 || p.m_nMemberCount >= kAttackPartySlotCount || a.m_nId >= kOfficerAiCount) return false;
  if (p.m_nMemberCount > 0) {
    // All members share the target and the side fixed by the opener.
    if (t.m_nId != p.m_nTarget || OfficerEntrySide(a) != p.m_bySide) return false;
    // Measured from the spot where the opener stood when the party opened, not from where he is
    // now.
    if (PartyXzDistance(a.m_vPos, p.m_vPos) > fMaxDistance) return false;
    // The loop runs to the end to find out whether a is already a member, so pFree ends as the
    // last empty slot. With five slots and the opener in slot 0, the next joiners get slots 4, 3,
    // 2 and 1, the outer places first.
    uint32_t* pFree = nullptr;
    for (uint32_t& nMember : p.m_nMember) {
      if (nMember == a.m_nId) return true;
      if (nMember == kAttackPartyNoOfficer) pFree = &nMember;
    }
    if (pFree == nullptr) return false;
    *pFree = a.m_nId;
    ++p.m_nMemberCount;
    return true;
  }
  // An empty party: every attempt restarts the wait, so a party opens at most once a gap.
  if (p.m_dwTimer < kPartyOpenGap) return false;
  // Reset before the roll and the target checks, so an attempt that fails them also costs the full
  // gap. For a party that does open, this is the zero point of its gathering time.
  p.m_dwTimer = 0;
  // The chance is blended between the level's band and the next one. Band 1 blends 10 with 40;
  // band 3 has no next band, so the index is capped and 100 is blended with itself.
  const uint32_t dwBand = GetAiLevelBand(static_cast<uint32_t>(a.m_nLevel));
  uint32_t dwChance =
      LerpAiParamByLevel(a.m_nLevel, kPartyOpenChance[dwBand], kPartyOpenChance[std::min<uint32_t>(dwBand + 1, 3u)]);
  // Whole-number halving: a chance of 40 becomes 20, and 1 becomes 0.
  if (p.m_nKind == 3 || p.m_nKind == 6) dwChance /= 2;
  if (!RandomPercent(dwChance)) return false;
  if (!IsPartyRecordActive(t) || t.m_nId >= kOfficerAiCount) return false;
  if (std::fabs(static_cast<float>(static_cast<double>(t.m_vPos[1]) - a.m_vPos[1])) > kPartyMaxHeightGap) return false;
  p.m_nTarget = t.m_nId;
  p.m_bySide = static_cast<uint8_t>(OfficerEntrySide(a));
  std::copy(std::begin(a.m_vPos), std::end(a.m_vPos), std::begin(p.m_vPos));
  // Fixed at the opening: the line of slots doesn't turn when the target moves later.
  p.m_fAngle = GetYawTo(p.m_vPos, t.m_vPos);
  p.m_nMemberCount = 1;
  p.m_nMember[0] = a.m_nId;
  return true;
}

void LeaveAttackParty(S_ATTACK_PARTY* pParty, uint32_t dwOfficer) {
  // Leaving as nobody would empty every empty slot again and wear the count down.
  if (dwOfficer >= kAttackPartyNoOfficer) return;
  for (uint32_t& nMember : pParty->m_nMember) {
    if (nMember != dwOfficer) continue;
    nMember = kAttackPartyNoOfficer;
    // The test keeps the count from dropping below zero if it already stands at 0 while a slot
    // still holds the officer.
    if (pParty->m_nMemberCount > 0) --pParty->m_nMemberCount;
  }
}

// The flag belongs to the slot, not to the officer, and UpdateAttackParty counts these flags. An
// officer who is not a member changes nothing.
void SetAttackPartyMemberReady(S_ATTACK_PARTY* pParty, uint32_t dwOfficer) {
  if (dwOfficer >= kAttackPartyNoOfficer) return;
  for (uint32_t i = 0; i < kAttackPartySlotCount; ++i) {
    if (pParty->m_nMember[i] == dwOfficer) pParty->m_byReady[i] = 1;
  }
}

bool IsAttackPartyMemberReady(const S_ATTACK_PARTY& party, uint32_t dwOfficer) {
  if (dwOfficer >= kAttackPartyNoOfficer) return false;
  for (uint32_t i = 0; i < kAttackPartySlotCount; ++i) {
    if (party.m_nMember[i] == dwOfficer) return party.m_byReady[i] != 0;
  }
  return false;
}

// Gives the officer's place relative to the party's middle, as an offset with height and w of 0.
// An officer who is not a member falls back to slot 0, whose offset is zero.
void GetAttackPartySlotOffset(const S_ATTACK_PARTY& party, uint32_t dwOfficer, float (&vOut)[4]) {
  uint32_t dwSlot = 0;
  for (uint32_t i = 0; i < kAttackPartySlotCount && dwOfficer < kAttackPartyNoOfficer; ++i) {
    if (party.m_nMember[i] == dwOfficer) {
      dwSlot = i;
      break;
    }
  }
  const double dAcross = kPartySlotAcross[dwSlot];
  // The party is a single row: nobody stands ahead of or behind the line. The terms stay in the
  // rotation below, so a depth set here would be turned correctly with the angle.
  const double dAlong = 0.0;
  const double dCos = std::cos(static_cast<double>(party.m_fAngle));
  const double dSin = std::sin(static_cast<double>(party.m_fAngle));
  // Turns the place by the party's angle. For slot 2 (across 100), angle 0 gives (100, 0, 0) and a
  // quarter turn gives about (0, 0, -100).
  vOut[0] = static_cast<float>(dAcross * dCos + dAlong * dSin);
  vOut[1] = 0.0f;
  vOut[2] = static_cast<float>(dAlong * dCos - dAcross * dSin);
  vOut[3] = 0.0f;
}

// ---- Stand-off formation -------------------------------------------------------------------

namespace {

// What the formation tests count of the records at the node or near the position.
struct S_STANDOFF_COUNT {
  // Soldiers are records of role 0 counted by node; officers are records of role 1 counted by
  // distance from the centre, whatever their node. Friend here means not hostile to the asking
  // side, so a third side lands among the friends and is caught by the side bits.
  uint32_t m_dwHostileSoldiers = 0;
  uint32_t m_dwFriendSoldiers = 0;
  uint32_t m_dwHostileOfficers = 0;
  uint32_t m_dwFriendOfficers = 0;
  uint32_t m_dwSideBits = 0;  // bit c: a counted record of side c (3: none)
};

uint32_t CountStandoffSides(uint32_t dwBits) { return static_cast<uint32_t>(std::popcount(dwBits)); }

// Walks the active records in index order; false at once when something forbids any
// stand-off, or when bRing and the ring's own refusals hold.
bool CountStandoffRecords(std::span<const S_OFFICER_AI> officers, uint32_t dwNode, const float (&vPos)[4],
                          uint32_t dwSide, bool bRing, S_STANDOFF_COUNT* pCount) {
  S_STANDOFF_COUNT& c = *pCount;
  const size_t nCount = std::min<size_t>(officers.size(), kOfficerAiCount);
  for (size_t i = 0; i < nCount; ++i) {
    const S_OFFICER_AI& r = officers[i];
    if (!IsPartyRecordActive(r)) continue;
    // Tested before node and distance, so one such active record anywhere refuses a new stand-off
    // and also fails the test that keeps a running one going.
    if (r.m_nStance < kStandoffMinValue) return false;
    const bool bAtNode = r.m_nAreaId == dwNode;
    if (bAtNode && r.m_nRole >= 2 && IsStandoffBlockingClass(OfficerUnitClass(r))) return false;
    const bool bSoldier = bAtNode && r.m_nRole == 0;
    const bool bOfficer = r.m_nRole == 1 && PartyXzDistance(r.m_vPos, vPos) <= kStandoffOfficerReach;
    if (!bSoldier && !bOfficer) continue;
    const uint32_t dwOther = OfficerEntrySide(r);
    const bool bHostile = IsSideHostile(dwSide, dwOther);
    // Sides 0 and 1 give binary 011, two bits, which both formation tests want; a counted record
    // of side 2 makes it 111 and the formation fails.
    c.m_dwSideBits |= 1u << std::min(dwOther, kPartyNoSide);
    if (bSoldier) {
      // A ring has one hostile officer alone among the asking side's soldiers, so a hostile
      // soldier at the node or a second hostile officer in reach ends the walk early.
      if (bHostile && bRing) return false;
      ++(bHostile ? c.m_dwHostileSoldiers : c.m_dwFriendSoldiers);
    } else {
      if (bHostile && bRing && c.m_dwHostileOfficers > 0) return false;
      ++(bHostile ? c.m_dwHostileOfficers : c.m_dwFriendOfficers);
    }
  }
  return true;
}

}  // namespace

// dwSide is the surrounding side. The walk has already refused hostile soldiers, so what remains
// is enough friends, exactly one hostile officer and no third side.
bool IsRingStandoffFormed(std::span<const S_OFFICER_AI> officers, uint32_t dwNode, const float (&vPos)[4],
                          uint32_t dwMinFriends, uint32_t dwSide) {
  S_STANDOFF_COUNT c;
  if (!CountStandoffRecords(officers, dwNode, vPos, dwSide, true, &c)) return false;
  return c.m_dwFriendSoldiers >= dwMinFriends && c.m_dwHostileOfficers == 1 && c.m_dwFriendOfficers >= 1 &&
         CountStandoffSides(c.m_dwSideBits) == 2;
}

// Both camps need soldiers at the node and an officer within reach of the centre; unlike the ring,
// the test treats the two sides alike.
bool IsLineStandoffFormed(std::span<const S_OFFICER_AI> officers, uint32_t dwNode, const float (&vPos)[4],
                          uint32_t dwSide) {
  S_STANDOFF_COUNT c;
  if (!CountStandoffRecords(officers, dwNode, vPos, dwSide, false, &c)) return false;
  return c.m_dwHostileSoldiers >= kStandoffLineMinEach && c.m_dwFriendSoldiers >= kStandoffLineMinEach &&
         c.m_dwHostileOfficers >= 1 && c.m_dwFriendOfficers >= 1 && CountStandoffSides(c.m_dwSideBits) == 2;
}

// ---- Stand-off start -----------------------------------------------------------------------

namespace {

// Officer a supplies the side and b the focus and centre. The tests come first and the header is
// written last, so a refusal leaves it untouched.
bool StartStandoff(S_STANDOFF_HEADER* pHeader, uint32_t dwState, const S_OFFICER_AI& a, const S_OFFICER_AI& b,
                   std::span<const S_OFFICER_AI> officers, const CNavigationMap& map, uint32_t dwFrame) {
  S_STANDOFF_HEADER& h = *pHeader;
  // After a reset m_dwStartFrame holds the reset frame, so this is the rest since the last
  // stand-off was cleared.
  if (h.m_nState != kStandoffIdle || dwFrame - h.m_dwStartFrame < kStandoffRestFrames) return false;
  if (!IsPartyRecordActive(b) || b.m_nId >= kOfficerAiCount) return false;
  const uint32_t dwNode = b.m_nAreaId;
  if (dwNode >= kPartyNoNode || IsNodeStatus3Or4(dwNode) || IsNodeStatus5(dwNode)) return false;
  const uint32_t dwSide = OfficerEntrySide(a);
  if (!IsSideHostile(dwSide, OfficerEntrySide(b))) return false;
  // A half size of 1500 asks for a clear square 3000 wide around the focus officer, all within his
  // node.
  if (!IsSquareClearInNode(map, dwNode, b.m_vPos, kStandoffClearHalfSize)) return false;
  const bool bFormed = dwState == kStandoffRing
                           ? IsRingStandoffFormed(officers, dwNode, b.m_vPos, kStandoffRingMinFriends, dwSide)
                           : IsLineStandoffFormed(officers, dwNode, b.m_vPos, dwSide);
  if (!bFormed) return false;
  h.m_nState = dwState;
  h.m_nSide = dwSide;
  h.m_nFocusOfficer = b.m_nId;
  // A copy: the centre stays here while the focus officer moves, and his distance from it later
  // decides whether he has wandered off.
  std::copy(std::begin(b.m_vPos), std::end(b.m_vPos), std::begin(h.m_vPos));
  h.m_fFacing = b.m_fFacing;
  h.m_nAreaId = dwNode;
  h.m_dwStartFrame = dwFrame;
  return true;
}

}  // namespace

bool StartRingStandoff(S_STANDOFF_HEADER* pHeader, const S_OFFICER_AI& a, const S_OFFICER_AI& b,
                       std::span<const S_OFFICER_AI> officers, const CNavigationMap& map, uint32_t dwFrame) {
  return StartStandoff(pHeader, kStandoffRing, a, b, officers, map, dwFrame);
}

bool StartLineStandoff(S_STANDOFF_HEADER* pHeader, const S_OFFICER_AI& a, const S_OFFICER_AI& b,
                       std::span<const S_OFFICER_AI> officers, const CNavigationMap& map, uint32_t dwFrame) {
  return StartStandoff(pHeader, kStandoffLine, a, b, officers, map, dwFrame);
}

// ---- Stand-off steps -----------------------------------------------------------------------

namespace {

// The checks the ring and line share before their formation tests: too early (false),
// the focus officer gone or down (true), or wandered off (true; a player's unit's focus
// officer is marked away from the point). Empty when the formation test decides.
std::optional<bool> StandoffFocusVerdict(const S_STANDOFF_HEADER& h, std::span<S_OFFICER_AI> officers,
                                         uint32_t dwFrame) {
  if (dwFrame - h.m_dwStartFrame < kStandoffMinRunFrames) return false;
  S_OFFICER_AI* pFocus = StandoffRecordAt(officers, h.m_nFocusOfficer);
  if (pFocus == nullptr || !IsPartyRecordActive(*pFocus)) return true;
  const CActData* pActor = FindOfficerActor(static_cast<int32_t>(h.m_nFocusOfficer));
  // A focus officer without an actor is off the field: as good as down.
  if (pActor == nullptr || static_cast<int32_t>(pActor->m_Life.m_fLife) == 0) return true;
  if (PartyXzDistance(pFocus->m_vPos, h.m_vPos) > kStandoffOfficerReach) {
    // The mark outlasts this call: the caller finishes the stand-off, and UpdateHeader clears the
    // mark for players' officers only after the wind-down. This is why the end tests take writable
    // records.
    if ((pFocus->m_dwFlags & kOfficerAiPlayerUnit) != 0) pFocus->m_dwFlags |= kOfficerAiAwayFromAlertPoint;
    return true;
  }
  return std::nullopt;
}

// The state stays ring or line, which blocks a new start and keeps spread positions available
// during the wind-down. m_dwStartFrame now holds the finish frame.
void FinishStandoff(S_STANDOFF_HEADER* pHeader, uint32_t dwFrame) {
  pHeader->m_byFinished = 1;
  pHeader->m_dwStartFrame = dwFrame;
  pHeader->m_byCooldown = 0;
}

void ResetStandoffHeader(S_STANDOFF_HEADER* pHeader, uint32_t dwFrame) {
  S_STANDOFF_HEADER& h = *pHeader;
  h.m_vPos[0] = h.m_vPos[1] = h.m_vPos[2] = 0.0f;
  h.m_vPos[3] = 1.0f;
  h.m_fFacing = 0.0f;
  h.m_nAreaId = kPartyNoNode;
  h.m_nState = kStandoffIdle;
  h.m_nSide = kPartyNoSide;
  h.m_nFocusOfficer = kAttackPartyNoOfficer;
  // Starts the rest that StartStandoff waits for.
  h.m_dwStartFrame = dwFrame;
  h.m_byCooldown = 0;
  h.m_byFinished = 0;
  h.m_byAwayCount = 0;
}

// The officer of player i when it names a record, else 150.
uint32_t StandoffPlayerOfficer(const CPlayerInfo& info, uint32_t dwPlayer) {
  const int32_t nOfficer = info.m_Player[dwPlayer].m_nOfficer;
  return nOfficer >= 0 && nOfficer < static_cast<int32_t>(kOfficerAiCount) ? static_cast<uint32_t>(nOfficer)
                                                                           : kAttackPartyNoOfficer;
}

void PlayStandoffSound() {
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) {
    pSound->PlaySoundEffect(kStandoffSoundEffect, kStandoffSoundVolume, kStandoffSoundPriority);
    return;
  }
  // Lives as long as the program, so the message appears once however many sounds go unheard.
  static bool s_bSaid = false;
  if (!s_bSaid) {
    s_bSaid = true;
    zeb2::DebugPrintf("Stand-off: the sound managers are not registered; its sound is not heard\n");
  }
}

}  // namespace

bool IsRingStandoffOver(const S_STANDOFF_HEADER& header, std::span<S_OFFICER_AI> officers, uint32_t dwFrame) {
  // The condition asks whether a verdict exists, not whether it is true: a verdict of false means
  // "too early" and returns without the formation test.
  if (const std::optional<bool> verdict = StandoffFocusVerdict(header, officers, dwFrame)) return *verdict;
  return !IsRingStandoffFormed(officers, header.m_nAreaId, header.m_vPos, kStandoffKeepFriends, header.m_nSide);
}

bool IsLineStandoffOver(const S_STANDOFF_HEADER& header, std::span<S_OFFICER_AI> officers, uint32_t dwFrame) {
  if (const std::optional<bool> verdict = StandoffFocusVerdict(header, officers, dwFrame)) return *verdict;
  if (header.m_byAwayCount >= kStandoffMaxAway) return true;
  return !IsLineStandoffFormed(officers, header.m_nAreaId, header.m_vPos, header.m_nSide);
}

void StepRingStandoff(S_STANDOFF_HEADER* pHeader, std::span<S_OFFICER_AI> officers, uint32_t dwFrame) {
  // Checks fall on frame numbers divisible by 60, not on the stand-off's own age. Started at frame
  // 130, it is still too young at 420 (290 frames), so 480 is the first check that can end it.
  if (dwFrame % 60 != 0 || pHeader->m_byFinished != 0) return;
  if (IsRingStandoffOver(*pHeader, officers, dwFrame)) FinishStandoff(pHeader, dwFrame);
}

void StepLineStandoff(S_STANDOFF_HEADER* pHeader, std::span<S_OFFICER_AI> officers, uint32_t dwFrame) {
  if (dwFrame % 60 != 0 || pHeader->m_byFinished != 0) return;
  if (IsLineStandoffOver(*pHeader, officers, dwFrame)) {
    FinishStandoff(pHeader, dwFrame);
    return;
  }
  // Holds are refreshed only at these checks, so an officer's hold can be up to 60 frames behind
  // his position.
  UpdateLineStandoffHolds(*pHeader, officers);
  if (GetNearestPlayerDistance(GetPlayerInfo(), pHeader->m_vPos) > kStandoffPlayerAway) {
    // Stops at the limit, which the next check reads as over; a single check with a player within
    // 700 starts the count again.
    pHeader->m_byAwayCount = static_cast<uint8_t>(std::min<uint32_t>(pHeader->m_byAwayCount + 1u, kStandoffMaxAway));
  } else {
    pHeader->m_byAwayCount = 0;
  }
}

// Decides which officers near the centre hold, seen from the player nearest to it. At most one
// officer hostile to that player's side holds, players' own units hold, and one further officer
// may stand in while that player is far off.
void UpdateLineStandoffHolds(const S_STANDOFF_HEADER& header, std::span<S_OFFICER_AI> officers) {
  const CPlayerInfo& info = GetPlayerInfo();
  const uint32_t dwPlayer = FindNearestPlayer(info, header.m_vPos);
  bool bFar = GetNearestPlayerDistance(info, header.m_vPos) > kStandoffHoldReach;
  // Stays 0 without a battle, a nearest player or a valid side; nobody then counts as hostile.
  uint32_t dwHostileMask = 0;
  const CBattleState* pState = GetBattleState();
  if (pState != nullptr && dwPlayer < kMaxPlayers) {
    const int32_t nSide = info.m_Player[dwPlayer].m_nSide;
    if (nSide >= 0 && nSide < static_cast<int32_t>(kSideCount)) dwHostileMask = pState->m_Side[nSide].m_dwHostileMask;
  }
  bool bFirst = true;
  const size_t nCount = std::min<size_t>(officers.size(), kOfficerAiCount);
  for (size_t i = 0; i < nCount; ++i) {
    S_OFFICER_AI& r = officers[i];
    if (!IsPartyRecordActive(r) || (r.m_dwFlags & kOfficerAiParameterSetB) == 0 || r.m_nRole != 1) continue;
    // Cleared before the distance test, so an officer who has left the reach loses an earlier
    // hold.
    r.m_nActionParam = kStandoffNoHold;
    if (PartyXzDistance(r.m_vPos, header.m_vPos) > kStandoffHoldReach) continue;
    const uint32_t dwSide = OfficerEntrySide(r);
    if (dwSide < kSideCount && (dwHostileMask & (1u << dwSide)) != 0) {
      // The first in index order takes the hostile side's one hold; later ones keep no hold.
      if (bFirst) {
        r.m_nActionParam = kStandoffHold;
        bFirst = false;
      }
    } else if ((r.m_dwFlags & kOfficerAiPlayerUnit) != 0) {
      r.m_nActionParam = kStandoffHold;
    } else if (bFar) {
      r.m_nActionParam = kStandoffHold;
      // Used up by the first officer who takes it, so a single one stands in for the distant
      // player.
      bFar = false;
    }
  }
}

// Hands out one turn at a time: the first caller gets true and the others false until UpdateHeader
// has counted the cooldown down to 0. Idle headers grant nothing.
bool ClaimStandoffCooldown(S_STANDOFF_HEADER* pHeader) {
  if (pHeader->m_nState == kStandoffIdle || pHeader->m_byCooldown > 0) return false;
  pHeader->m_byCooldown = kStandoffCooldownFrames;
  return true;
}

// Returns false and leaves vOut untouched when no stand-off is on. In a line, the flag passed on
// separates the header's side and those not hostile to it from their enemies; in a ring everyone
// is spread alike.
bool GetSpreadPositionAroundPoint(float (&vOut)[4], const S_STANDOFF_HEADER& header, uint32_t dwSide, float fRadius,
                                  uint32_t dwId) {
  float vOffset[4];
  if (header.m_nState == kStandoffRing) {
    GetSpreadOffset(fRadius, dwId, 360, false, vOffset);
  } else if (header.m_nState == kStandoffLine) {
    GetSpreadOffset(fRadius, dwId, 150, !IsSideHostile(header.m_nSide, dwSide), vOffset);
  } else {
    return false;
  }
  for (int i = 0; i < 4; ++i) vOut[i] = static_cast<float>(static_cast<double>(header.m_vPos[i]) + vOffset[i]);
  // Clamped after the offset is added, since a centre near the map's edge can push the sum
  // outside.
  ClampToMapBounds(vOut);
  return true;
}

// Meant to run once a frame: the cooldown drops by one a call, and the sound frames are matched
// exactly, so a skipped frame loses its sound.
void CAttackPartyTable::UpdateHeader(std::span<S_OFFICER_AI> officers, uint32_t dwFrame) {
  S_STANDOFF_HEADER& h = m_Header;
  if (h.m_nState == kStandoffRing) {
    StepRingStandoff(&h, officers, dwFrame);
  } else if (h.m_nState == kStandoffLine) {
    StepLineStandoff(&h, officers, dwFrame);
  }
  if (h.m_nState == kStandoffIdle) return;
  if (h.m_byCooldown > 0) --h.m_byCooldown;
  const CPlayerInfo& info = GetPlayerInfo();
  // Taken after the step, because finishing rewrites m_dwStartFrame. Read earlier, it would give
  // the length of the run instead of the time since the finish.
  const uint32_t dwSince = dwFrame - h.m_dwStartFrame;
  if (h.m_byFinished == 0) {
    if (std::find(std::begin(kStandoffSoundAt), std::end(kStandoffSoundAt), dwSince) != std::end(kStandoffSoundAt)) {
      PlayStandoffSound();
    }
    for (uint32_t dwPlayer = 0; dwPlayer < kMaxPlayers; ++dwPlayer) {
      const uint32_t dwOfficer = StandoffPlayerOfficer(info, dwPlayer);
      S_OFFICER_AI* pRecord = StandoffRecordAt(officers, dwOfficer);
      if (pRecord == nullptr) continue;
      if (CActData* pActor = FindOfficerActor(static_cast<int32_t>(dwOfficer))) {
        // The actor's mark follows the distance from call to call, so a player who leaves the
        // reach loses it while the stand-off goes on.
        if (PartyXzDistance(pRecord->m_vPos, h.m_vPos) <= kStandoffPlayerMarkReach) {
          pActor->m_dwActFlags |= kActFlagInAttackParty;
        } else {
          pActor->m_dwActFlags &= ~kActFlagInAttackParty;
        }
      }
      pRecord->m_dwFlags &= ~kOfficerAiAwayFromAlertPoint;
    }
    return;
  }
  for (uint32_t dwPlayer = 0; dwPlayer < kMaxPlayers; ++dwPlayer) {
    const uint32_t dwOfficer = StandoffPlayerOfficer(info, dwPlayer);
    // Marks are taken off regardless of distance as soon as the stand-off is finished, without
    // waiting for the wind-down.
    if (CActData* pActor = dwOfficer < kOfficerAiCount ? FindOfficerActor(static_cast<int32_t>(dwOfficer)) : nullptr) {
      pActor->m_dwActFlags &= ~kActFlagInAttackParty;
    }
  }
  if (dwSince <= kStandoffWindDownFrames) return;
  ResetStandoffHeader(&h, dwFrame);
  for (uint32_t dwPlayer = 0; dwPlayer < kMaxPlayers; ++dwPlayer) {
    // Last step of the cycle: the away mark set when the focus officer wandered off has lasted
    // through the wind-down and ends with the reset.
    if (S_OFFICER_AI* pRecord = StandoffRecordAt(officers, StandoffPlayerOfficer(info, dwPlayer))) {
      pRecord->m_dwFlags &= ~kOfficerAiAwayFromAlertPoint;
    }
  }
}
