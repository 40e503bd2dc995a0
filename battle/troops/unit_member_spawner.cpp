/*
 * Gives bodies to unit members near the players and takes them back when they are far away or
 * another member needs the room. Each frame the class queues are re-ranked by distance to the
 * nearest player, entries beyond the range are despawned, and a bounded pass tries waiting
 * members. A member first needs a place, then an officer entry, perhaps one freed by eviction, and
 * last its actor and AI. Unit masks, life pool, links and queues describe the same bodies, so
 * spawning and despawning must stay mirror images.
 */
#include "battle/troops/unit_member_spawner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "app/application.h"
#include "app/save/game_data.h"
#include "app/core/game_random.h"
#include "battle/core/area_grid.h"
#include "battle/services/battle_ai_services.h"
#include "battle/core/battle_geometry.h"
#include "battle/services/battle_stage_services.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/character_tables.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "battle/core/side_plan.h"
#include "engine/system/math_values.h"

namespace {

CUnitMemberSpawner* g_pUnitMemberSpawner = nullptr;

using zeb2::kPi;
constexpr float kFieldSize = 96000.0f;
constexpr float kNavCellUnits = 250.0f;
constexpr float kSampleUnits = 100.0f;
constexpr float kProbeHeight = 10000.0f;
constexpr uint32_t kMaxMembers = 32;
// Upper bound of a unit's m_dwWord17, the divisor for a soldier's share of the life pool; spawning
// lowers it and despawning an undefeated soldier raises it.
constexpr uint32_t kSpawnCounterMax = 29;
// One pass looks at no more than 50 units and makes no more than 5 tries, which bounds the cost of
// a frame; the cursor carries the rest over to the next.
constexpr uint32_t kUnitsPerPass = 50;
constexpr uint32_t kTriesPerPass = 5;
constexpr uint32_t kMaxRouteHops = 8;
// Added to the radius when a whole unit is tested, since a member's place may lie nearer to the
// player than the unit's own position. The place itself must still pass the range limit.
constexpr int32_t kSpawnReachExtra = 1500;
// A newcomer must beat the last of its own class by this much, which keeps two members at similar
// distances from replacing each other again and again.
constexpr int32_t kVictimMargin = 100;
// With two players, ordinary spawns leave this many entries in the free ring: at 76 free one may
// be taken, at 75 the member has to evict somebody.
constexpr uint32_t kTwoPlayerEntryReserve = 75;
constexpr uint32_t kScenarioWideSpawn = 49;
constexpr uint16_t kRadiusWide = 20000;
constexpr uint16_t kRadiusNormal = 8000;
constexpr float kLevelFactorMin = 19.0f;
// How far a new body stays from the nearest player: a member of a side the first
// player's side fights may come nearer than any other.
constexpr float kKeepAwayFought = 500.0f;
constexpr float kKeepAwayOther = 1500.0f;
constexpr uint32_t kKeepAwaySpread = 201;  // a random 0 to 200
constexpr int32_t kNodeStatusFloor = 5;

// In class order: other plain, other special, fought plain, fought special. These are not hard
// caps. While free entries remain, a class may grow past its limit; the limits decide who gives
// way once entries run short.
constexpr int32_t kLimitsOnePlayer[kSpawnClassCount] = {20, 15, 50, 20};
constexpr int32_t kLimitsTwoPlayers[kSpawnClassCount] = {10, 5, 40, 10};

// Troop flags-2 bits read here.
constexpr uint16_t kFlags2PlayerTroop = 1u << 3;
constexpr uint16_t kFlags2Priority = 1u << 4;
constexpr uint16_t kFlags2PlanRole5 = 1u << 5;
// Covers bits 5 to 7, so it includes the role 5 bit above. Code that tests this mask means any
// plan role.
constexpr uint16_t kFlags2PlanRoles = 0x7u << 5;
constexpr uint16_t kFlags2NoLeaderSpawn = 1u << 13;
// Troop flag bits that set a leader's mode byte 1, 2 and 3.
constexpr uint16_t kFlagsMode1 = 1u << 10;
constexpr uint16_t kFlagsMode2 = 1u << 11;
constexpr uint16_t kFlagsMode3 = 1u << 12;

// By a troop leader's special class 0 to 12: its entry value and the skill bits it
// gets at difficulty 1 and at difficulty 2 or more.
constexpr uint8_t kClassEntryValue[13] = {0, 0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 4, 4};
// Bit numbers rather than masks: they are shifted into a 64-bit word, so each must stay below 64.
constexpr uint8_t kClassSkillBitA[13] = {24, 27, 26, 29, 31, 35, 34, 40, 36, 41, 43, 45, 47};
constexpr uint8_t kClassSkillBitB[13] = {51, 51, 56, 53, 55, 38, 49, 37, 56, 49, 53, 53, 49};

// The generic fighting values by difficulty 0 to 4 and battle level 0 to 5.
constexpr float kAttackScale[3] = {0.9f, 1.0f, 1.1f};
constexpr float kDefenceScale[3] = {1.0f, 1.3f, 1.6f};
constexpr float kThirdScale[3] = {0.8f, 1.0f, 1.2f};
constexpr int32_t kDefenceLevelBonus[6] = {0, 2, 4, 6, 8, 10};
constexpr int32_t kDefenceDifficultyBonus[5] = {0, 0, 0, 20, 20};
constexpr int32_t kFourthByLevelCopy[5] = {0, 100, 400, 600, 800};
constexpr int32_t kFourthByLevel[6] = {0, 50, 100, 150, 200, 250};
constexpr int32_t kFourthByDifficulty[5] = {-100, 0, 100, 200, 200};
// One past the largest code that can be formed: weapon type 57 with grade 2 gives 57 x 3 + 2 =
// 173.
constexpr uint32_t kWeaponCodeNone = 174;

// The sum is formed in 64 bits and clamped before it is narrowed, so it cannot wrap. The bounds
// must fit the result type.
template <typename T>
T Clamp64(int64_t qwValue, int64_t qwLow, int64_t qwHigh) {
  return static_cast<T>(std::clamp(qwValue, qwLow, qwHigh));
}

// A float value truncated and kept within low..high (NaN gives low).
int32_t TruncClamp(float fValue, int32_t nLow, int32_t nHigh) {
  // Both limits are tested before the cast, because converting a float outside the integer's range
  // is undefined.
  if (!(fValue >= static_cast<float>(nLow))) return nLow;
  if (fValue >= static_cast<float>(nHigh)) return nHigh;
  return static_cast<int32_t>(fValue);
}

void CopyPosition(const float (&vFrom)[4], float (&vTo)[4]) { std::copy(std::begin(vFrom), std::end(vFrom), vTo); }

// The nodes fewer than 8 links from a node (all links, whatever their passage).
struct S_NODE_REACH {
  bool m_abReach[kAreaNodeCount] = {};
};

// A breadth-first walk, one hop per round. The start is hop 0 and the rounds run from 1 to 7. A
// node is marked before it joins the next frontier, so it joins once and the fixed arrays cannot
// overflow. A node out of range yields an empty reach, against which any place fails.
S_NODE_REACH ComputeNodeReach(const CBattleState& state, uint32_t dwNode) {
  S_NODE_REACH reach;
  if (dwNode >= kAreaNodeCount) return reach;
  uint8_t abyFrontier[kAreaNodeCount];
  uint32_t dwCount = 0;
  abyFrontier[dwCount++] = static_cast<uint8_t>(dwNode);
  reach.m_abReach[dwNode] = true;
  for (uint32_t dwHop = 1; dwHop < kMaxRouteHops && dwCount > 0; ++dwHop) {
    uint8_t abyNext[kAreaNodeCount];
    uint32_t dwNext = 0;
    for (uint32_t i = 0; i < dwCount; ++i) {
      for (const S_AREA_LINK& link : state.m_AreaNode[abyFrontier[i]].m_Link) {
        // The first neighbour out of range ends the node's link list, so valid links must be
        // stored without gaps.
        if (link.m_byNeighbour >= kAreaNodeCount) break;
        if (reach.m_abReach[link.m_byNeighbour]) continue;
        reach.m_abReach[link.m_byNeighbour] = true;
        abyNext[dwNext++] = link.m_byNeighbour;
      }
    }
    std::copy(abyNext, abyNext + dwNext, abyFrontier);
    dwCount = dwNext;
  }
  return reach;
}

// The place test against a precomputed reach.
bool TestPlace(const CUnitMemberSpawner& spawner, const CBattleState& state, const S_NODE_REACH& reach,
               float (&vPosition)[4], uint32_t* pdwFoundNode) {
  // The position is both input and output: the surface check sets its height and may move x and z
  // to the centre of a sample square. Callers that still need the original pass a copy.
  const float x = vPosition[0];
  const float z = vPosition[2];
  // Written as a negation so that NaN fails too. It must come before the casts below, which need
  // non-negative coordinates inside the field.
  if (!(x >= 0.0f && x < kFieldSize && z >= 0.0f && z < kFieldSize && vPosition[1] >= 0.0f)) return false;
  if (IsNavCellBlocked(static_cast<uint32_t>(x / kNavCellUnits), static_cast<uint32_t>(z / kNavCellUnits))) {
    return false;
  }
  if (IsNoEnterBlocked(vPosition)) return false;

  const S_AREA_CELL& cell = GetAreaCell(GetAreaCellOfPosition(vPosition));
  bool bFirst = false;
  // Splits 1 to 4 choose the node by where the point lies inside the cell, split 5 asks
  // IsAreaPositionBlocked, and other values take the default node.
  if (cell.m_bySplit >= 1 && cell.m_bySplit <= 4) {
    bFirst = IsInFirstCellPart(cell, AreaLocalCoordinate(x), AreaLocalCoordinate(z));
  } else if (cell.m_bySplit == 5) {
    bFirst = IsAreaPositionBlocked(vPosition);
  }
  const uint32_t dwFound = bFirst ? cell.m_byFirstNode : cell.m_byDefaultNode;
  // Closeness on the ground is not enough: the place must also lie in an area fewer than 8 links
  // away, or a member could appear in a part of the map its unit is far from by route.
  if (dwFound >= kAreaNodeCount || !reach.m_abReach[dwFound]) return false;

  const bool bGimmickFloors = GetGameModeState().TestFlags(kGameModeFlagGimmickFloors);
  const bool bFloorRequired = bGimmickFloors && state.m_AreaNode[dwFound].m_nStatus == kNodeStatusFloor;
  CUnitMemberSpawner::E_SURFACE_MODE eMode = spawner.m_bPlanesBuilt != 0 ? CUnitMemberSpawner::kSurfacePlanes
                                                                         : CUnitMemberSpawner::kSurfaceGround;
  // The first part of a split 5 cell skips the prepared bitmaps and queries the floor at the
  // moment of the test.
  if (cell.m_bySplit == 5 && bFirst) eMode = CUnitMemberSpawner::kSurfaceLive;
  if (!spawner.CheckSpawnSurface(eMode, vPosition, bGimmickFloors, bFloorRequired)) return false;
  if (pdwFoundNode != nullptr) *pdwFoundNode = dwFound;
  return true;
}

S_UNIT* FindUnit(CBattleState& state, uint32_t dwUnit) { return dwUnit < kUnitCount ? &state.m_Unit[dwUnit] : nullptr; }

const S_TROOP* TroopOf(const CBattleState& state, const S_UNIT& unit) {
  return unit.m_dwTroop < kTroopCount ? &state.m_Troop[unit.m_dwTroop] : nullptr;
}

// The first player's side fights the side: the side's bit in its mask.
bool IsFoughtByFirstPlayersSide(const CBattleState& state, uint32_t dwSide) {
  // A negative side number becomes a huge unsigned value here and fails the range test, so a
  // player without a side fights nobody.
  const uint32_t dwPlayerSide = static_cast<uint32_t>(GetPlayerInfo().m_Player[0].m_nSide);
  if (dwPlayerSide >= kSideCount || dwSide >= kSideCount) return false;
  return (state.m_Side[dwPlayerSide].m_dwHostileMask >> dwSide & 1u) != 0;
}

const S_JOB_DATA* JobOf(const S_UNIT& unit) { return GetJobData(unit.m_dwJob); }
bool IsJobPlaced(const S_UNIT& unit) {
  const S_JOB_DATA* pJob = JobOf(unit);
  return pJob != nullptr && pJob->m_abyFlag[1] != 0;
}

// Capped at 32 because each member owns one bit of the unit's 32-bit masks.
uint32_t MemberCount(const S_UNIT& unit) { return std::min(unit.m_dwWord7, kMaxMembers); }

// The first mask holds the members still in the unit, the second those with a body, so the
// difference is waiting. With 4 members, first 1111 and second 0101, the result is 1010: members 1
// and 3. A count of 32 is handled apart because shifting a 32-bit value by 32 is undefined.
uint32_t WaitingMembers(const S_UNIT& unit) {
  const uint32_t dwCount = MemberCount(unit);
  const uint32_t dwUsed = dwCount >= 32 ? 0xffffffffu : (1u << dwCount) - 1;
  return unit.m_dwFirstMask & ~unit.m_dwSecondMask & dwUsed;
}

bool IsIntact(const S_UNIT& unit) { return (unit.m_byFlags & S_UNIT::kFlagsOutOfPlay) == 0; }

int32_t UnitTypeWord(uint32_t dwUnitType, uint32_t dwWord) {
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwUnitType);
  return pType != nullptr ? pType->m_nWord[dwWord] : 0;
}

// The player (0 or 1) whose unit type this is; 2 for every other unit type.
uint32_t PlayerOfUnitType(uint32_t dwUnitType) {
  if (dwUnitType == static_cast<uint32_t>(kPlayerUnitType1)) return 0;
  if (dwUnitType == static_cast<uint32_t>(kPlayerUnitType2)) return 1;
  return kSpawnNoPlayer;
}

}  // namespace

// --- life cycle ------------------------------------------------------------------

CUnitMemberSpawner::CUnitMemberSpawner()
    : m_fLevelFactor(kLevelFactorMin), m_dwCursorUnit(0), m_dwCursorMember(0), m_wRadius(kRadiusNormal),
      m_bPlanesBuilt(0) {
  std::memset(m_adwPlane, 0, sizeof(m_adwPlane));
  std::memset(m_adwQueueStorage, 0, sizeof(m_adwQueueStorage));
  for (uint32_t q = 0; q < kSpawnClassCount; ++q) {
    // Each queue points into this object's own array, so the object must not be copied or moved
    // bytewise: the copy's queues would still write to the old storage.
    m_Queue[q] = {m_adwQueueStorage[q], kQueueCapacity, 0, 0};
    m_nLimit[q] = kLimitsOnePlayer[q];
  }
}

CUnitMemberSpawner::~CUnitMemberSpawner() { Release(); }

// Prepares the spawner for a battle. The queues are emptied without despawning anyone, and the
// bitmaps are dropped, so places are tested against the ground until BuildSurfaceKindBitmaps has
// run.
void CUnitMemberSpawner::Init() {
  std::memset(m_adwPlane, 0, sizeof(m_adwPlane));
  m_bPlanesBuilt = 0;
  const CGameModeState& mode = GetGameModeState();
  const int32_t* pLimits = mode.TestFlags(kGameModeFlagTwoPlayers) ? kLimitsTwoPlayers : kLimitsOnePlayer;
  Release();
  for (uint32_t q = 0; q < kSpawnClassCount; ++q) {
    m_Queue[q] = {m_adwQueueStorage[q], kQueueCapacity, 0, 0};
    m_nLimit[q] = pLimits[q];
  }
  m_wRadius = mode.m_nScenario == static_cast<int32_t>(kScenarioWideSpawn) ? kRadiusWide : kRadiusNormal;
  m_dwCursorUnit = 0;
  m_dwCursorMember = 0;
}

void CUnitMemberSpawner::Release() {
  // Queue storage is always the spawner's own; a queue marked as owning other
  // storage is laid back over its inline array.
  for (uint32_t q = 0; q < kSpawnClassCount; ++q) {
    if (m_Queue[q].m_bOwnsStorage != 0) m_Queue[q] = {m_adwQueueStorage[q], kQueueCapacity, 0, 0};
  }
}

// Takes the highest level among the players' characters, at least 19; a character number out of
// range is read as character 0. The result feeds the generic values of difficulties 3 and 4, so it
// must be current before officers spawn there.
void CUnitMemberSpawner::UpdateLevelFactor() {
  float fLevel = kLevelFactorMin;
  CGameData* pData = GetGameData();
  const CPlayerInfo& info = GetPlayerInfo();
  for (uint32_t p = 0; pData != nullptr && p < std::min(info.m_dwPlayerCount, kMaxPlayers); ++p) {
    const int32_t nCharacter = info.m_Player[p].m_nCharacter;
    const uint32_t dwId = nCharacter >= 0 && nCharacter < static_cast<int32_t>(kCharaCount) ? nCharacter : 0;
    fLevel = std::max(fLevel, static_cast<float>(pData->GetCharaRecord(dwId)->m_dwLevel));
  }
  m_fLevelFactor = fLevel;
}

// Probes the centre of each 100-unit square from above and sets one bit in the plane of the floor
// kind found. A square without a floor gets no bit in any plane, which CheckSpawnSurface reads as
// no floor. The built flag is set even without stage services; the planes then stay empty.
void CUnitMemberSpawner::BuildSurfaceKindBitmaps() {
  std::memset(m_adwPlane, 0, sizeof(m_adwPlane));
  m_bPlanesBuilt = 1;
  if (GetBattleStageServices() == nullptr) return;
  for (uint32_t r = 0; r < kPlaneSize; ++r) {
    for (uint32_t c = 0; c < kPlaneSize; ++c) {
      const float vProbe[4] = {c * kSampleUnits + kSampleUnits / 2, kProbeHeight, r * kSampleUnits + kSampleUnits / 2,
                               1.0f};
      float fHeight = 0.0f;
      uint32_t dwKind = 0;
      AdvanceCollQueryStamp();
      if (!StageCollGetFloorInfo(vProbe, &fHeight, &dwKind)) continue;
      // Kinds 0 and 2 have planes of their own; any other kind shares plane 1, which the place
      // test refuses.
      const uint32_t dwPlane = dwKind == 0 ? 0u : dwKind == 2 ? 2u : 1u;
      // Rows follow z and columns x, with 32 squares to a word. The square x = 37, z = 2 is bit 5
      // of word 2 x kPlaneRowWords + 1; TestPlaneBit must use the same layout.
      m_adwPlane[dwPlane][r * kPlaneRowWords + c / 32] |= 1u << (c % 32);
    }
  }
}

// A square outside the plane reads as clear, the same answer as a square without that kind of
// floor.
bool CUnitMemberSpawner::TestPlaneBit(uint32_t dwPlane, uint32_t dwX, uint32_t dwZ) const {
  if (dwPlane >= kPlaneCount || dwX >= kPlaneSize || dwZ >= kPlaneSize) return false;
  return (m_adwPlane[dwPlane][dwZ * kPlaneRowWords + dwX / 32] >> (dwX % 32) & 1u) != 0;
}

// --- classes and priorities ------------------------------------------------------

uint32_t CUnitMemberSpawner::GetMemberClass(const S_UNIT& unit) const {
  // The classes come in pairs, with the special class right after the plain one of the same
  // footing. OnOfficerSideChanged relies on this layout as well.
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return 0;
  const S_TROOP* pTroop = TroopOf(*pState, unit);
  uint32_t dwClass = pTroop != nullptr && IsFoughtByFirstPlayersSide(*pState, pTroop->m_dwSide)
                         ? kSpawnClassFoughtPlain
                         : kSpawnClassOtherPlain;
  const S_JOB_DATA* pJob = JobOf(unit);
  if (pJob != nullptr && pJob->m_abyFlag[2] != 0) dwClass += 1;  // the special class of each footing
  return dwClass;
}

// The bonus is counted in distance units, and a negative one makes the member rank as if it stood
// nearer. Member 0 of a named officer's unit, in a priority troop of a fought side, gets -1000 -
// 1500 - 1000 = -3500, so at 5,000 units it ranks like a plain member at 1,500.
int32_t CUnitMemberSpawner::GetClassBonus(const S_UNIT& unit, uint32_t dwMember) const {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return 0;
  const S_TROOP* pTroop = TroopOf(*pState, unit);
  const uint16_t wFlags2 = pTroop != nullptr ? pTroop->m_wFlags2 : 0;
  int32_t nBonus = 0;
  if (pTroop != nullptr && IsFoughtByFirstPlayersSide(*pState, pTroop->m_dwSide)) nBonus -= 1000;
  if ((wFlags2 & kFlags2Priority) != 0) nBonus -= 1500;
  if (dwMember == 0) {
    if (UnitTypeWord(unit.m_dwUnitType, S_UNIT_TYPE::kWordType) < kNamedOfficerTypeLimit) {
      nBonus -= 1000;
    } else if ((wFlags2 & kFlags2PlanRoles) != 0) {
      nBonus -= 2000;
    }
  }
  return nBonus;
}

// A smaller number is more important. The distance is capped at two thousand million before the
// integer conversion, and without a player to measure from the result is the worst priority.
int32_t CUnitMemberSpawner::GetPositionPriority(const float (&vPosition)[4], int32_t nBonus) const {
  const CPlayerInfo& info = GetPlayerInfo();
  if (FindNearestPlayer(info, vPosition) >= kMaxPlayers) return kPriorityMax;
  const float fDistance = GetNearestPlayerDistance(info, vPosition);
  const int64_t qwDistance = fDistance >= 2.0e9f ? int64_t{2000000000} : static_cast<int64_t>(fDistance);
  // The lower bound is the players' own value, so a near member with a large bonus can tie with a
  // player. Eviction therefore checks the player flag instead of relying on the priority.
  return Clamp64<int32_t>(qwDistance + nBonus, kPlayerPriority, kPriorityMax);
}

// Ranks an officer that already has a body by where its actor stands now, whereas TrySpawnMember
// ranks a newcomer by the place found for it. Both go through GetPositionPriority, so the numbers
// can be compared.
int32_t CUnitMemberSpawner::GetOfficerPriority(uint32_t dwEntry) const {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwEntry >= kOfficerEntryCount) return kPriorityMax;
  const S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[dwEntry];
  if ((entry.m_byFlags & S_OFFICER_ENTRY::kFlagPlayerCharacter) != 0) return kPlayerPriority;
  float vPosition[4];
  GetOfficerActorPosition(entry, vPosition);
  const S_UNIT* pUnit = FindUnit(*pState, entry.m_dwUnit);
  return GetPositionPriority(vPosition, pUnit != nullptr ? GetClassBonus(*pUnit, entry.m_dwMember) : 0);
}

bool CUnitMemberSpawner::IsPlayersUnit(uint32_t dwUnit) const {
  const CPlayerInfo& info = GetPlayerInfo();
  for (uint32_t p = 0; p < std::min(info.m_dwPlayerCount, kMaxPlayers); ++p) {
    if (info.m_Player[p].m_nUnit == static_cast<int32_t>(dwUnit)) return true;
  }
  return false;
}

// --- queues ----------------------------------------------------------------------

bool CUnitMemberSpawner::InsertSorted(uint32_t dwClass, uint32_t dwEntry, int32_t nPriority) {
  // The priority is packed into the queue word, and the queue runs from most to least important,
  // so its last element is the one to give up.
  S_SPAWN_QUEUE& queue = m_Queue[dwClass];
  if (queue.m_nCount < 0 || static_cast<uint32_t>(queue.m_nCount) >= queue.m_dwCapacity) return false;
  int32_t nAt = queue.m_nCount;
  // The strict comparison puts a newcomer behind its equals: inserting 300 into 100, 300, 500
  // gives 100, 300, new 300, 500.
  while (nAt > 0 && GetSpawnQueuePriority(queue.m_pdwEntry[nAt - 1]) > nPriority) {
    queue.m_pdwEntry[nAt] = queue.m_pdwEntry[nAt - 1];
    --nAt;
  }
  queue.m_pdwEntry[nAt] = MakeSpawnQueueEntry(dwEntry, nPriority);
  ++queue.m_nCount;
  return true;
}

// Stops at the first match, which is enough as long as an entry sits in no more than one queue. It
// closes the gap in order and leaves the body alone; that is DespawnOfficer's part.
bool CUnitMemberSpawner::RemoveFromQueues(uint32_t dwEntry) {
  for (S_SPAWN_QUEUE& queue : m_Queue) {
    for (int32_t i = 0; i < queue.m_nCount; ++i) {
      if (GetSpawnQueueOfficer(queue.m_pdwEntry[i]) != dwEntry) continue;
      std::memmove(&queue.m_pdwEntry[i], &queue.m_pdwEntry[i + 1],
                   static_cast<size_t>(queue.m_nCount - i - 1) * sizeof(uint32_t));
      --queue.m_nCount;
      return true;
    }
  }
  return false;
}

void CUnitMemberSpawner::SortClass(uint32_t dwClass) {
  if (dwClass >= kSpawnClassCount) return;
  S_SPAWN_QUEUE& queue = m_Queue[dwClass];
  // The packed priorities are refreshed before any are compared. Sorting while refreshing would
  // mix this frame's distances with those of the last.
  for (int32_t i = 0; i < queue.m_nCount; ++i) {
    const uint32_t dwEntry = GetSpawnQueueOfficer(queue.m_pdwEntry[i]);
    queue.m_pdwEntry[i] = MakeSpawnQueueEntry(dwEntry, GetOfficerPriority(dwEntry));
  }
  // Between frames the order barely changes, so an insertion sort moves little; it
  // keeps equal priorities in their order and needs no memory.
  for (int32_t i = 1; i < queue.m_nCount; ++i) {
    const uint32_t dwValue = queue.m_pdwEntry[i];
    const int32_t nPriority = GetSpawnQueuePriority(dwValue);
    int32_t j = i;
    while (j > 0 && GetSpawnQueuePriority(queue.m_pdwEntry[j - 1]) > nPriority) {
      queue.m_pdwEntry[j] = queue.m_pdwEntry[j - 1];
      --j;
    }
    queue.m_pdwEntry[j] = dwValue;
  }
}

void CUnitMemberSpawner::RequeueClass(uint32_t dwClass) {
  if (dwClass >= kSpawnClassCount) return;
  // Sorting first lets the loop below work from the tail and stop at the first entry inside the
  // range, since those before it are at least as important.
  SortClass(dwClass);
  S_SPAWN_QUEUE& queue = m_Queue[dwClass];
  // The least important first.
  while (queue.m_nCount > 0 && GetSpawnQueuePriority(queue.m_pdwEntry[queue.m_nCount - 1]) >= GetRangeLimit()) {
    const uint32_t dwEntry = GetSpawnQueueOfficer(queue.m_pdwEntry[queue.m_nCount - 1]);
    // The entry leaves the queue before it is despawned, because DespawnOfficer does not touch the
    // queues and the number may then be given to another member.
    --queue.m_nCount;
    DespawnOfficer(dwEntry);
  }
}

// Looks only at classes above their limit and takes the one whose last entry ranks worst. A tie
// goes to the lower class number, and when no class exceeds its limit the result is
// kSpawnClassNone.
uint32_t CUnitMemberSpawner::PickEvictionClass() const {
  uint32_t dwBest = kSpawnClassNone;
  int32_t nBest = 0;
  for (uint32_t q = 0; q < kSpawnClassCount; ++q) {
    const S_SPAWN_QUEUE& queue = m_Queue[q];
    if (queue.m_nCount <= m_nLimit[q] || queue.m_nCount <= 0) continue;
    const int32_t nLast = GetSpawnQueuePriority(queue.m_pdwEntry[queue.m_nCount - 1]);
    if (dwBest == kSpawnClassNone || nLast > nBest) {
      dwBest = q;
      nBest = nLast;
    }
  }
  return dwBest;
}

// --- the frame -------------------------------------------------------------------

void CUnitMemberSpawner::Update() {
  // The queues are ranked and trimmed before the spawn pass, because eviction takes the last
  // element of a queue and depends on that order being current.
  for (uint32_t q = 0; q < kSpawnClassCount; ++q) RequeueClass(q);
  SpawnPass();
}

// Resumes at the unit and member where the last pass stopped. A try counts toward the limit of 5
// whether or not it produced a body, so units whose members find no place cannot use up the frame.
void CUnitMemberSpawner::SpawnPass() {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  const CPlayerInfo& info = GetPlayerInfo();
  const float fReach = static_cast<float>(m_wRadius) + kSpawnReachExtra;
  uint32_t dwTries = 0;
  if (m_dwCursorUnit >= kUnitCount) m_dwCursorUnit = 0;
  for (uint32_t n = 0; n < kUnitsPerPass; ++n) {
    const uint32_t dwUnit = m_dwCursorUnit;
    S_UNIT& unit = pState->m_Unit[dwUnit];
    const S_TROOP* pTroop = TroopOf(*pState, unit);
    if (pTroop != nullptr && (unit.m_byFlags & 0x5) == 0 && WaitingMembers(unit) != 0) {
      float vReference[4];
      S_UNIT_AI_VIEW ai;
      // Units of ordinary troops are measured from the position in their AI record, those of plan
      // troops or without a record from the unit's own position.
      if ((pTroop->m_wFlags2 & kFlags2PlanRoles) == 0 && GetUnitAiRecord(dwUnit, &ai)) {
        CopyPosition(ai.m_vPos, vReference);
      } else {
        CopyPosition(unit.m_vPos, vReference);
      }
      // The reach is 8,000 + 1,500 = 9,500 units, or 21,500 with the wide radius.
      if (GetNearestPlayerDistance(info, vReference) <= fReach) {
        const uint32_t dwClass = GetMemberClass(unit);
        for (uint32_t m = m_dwCursorMember; m < MemberCount(unit); ++m) {
          // The mask is read anew for each member, because an earlier try may have evicted a
          // member of this same unit and set it waiting again.
          if ((WaitingMembers(unit) >> m & 1u) == 0) continue;
          TrySpawnMember(dwUnit, m, dwClass);
          if (++dwTries == kTriesPerPass) {
            // The unit cursor stays where it is, so the next pass goes on with the following
            // member. If that was the last one, the member loop does not run and the pass moves to
            // the next unit.
            m_dwCursorMember = m + 1;
            return;
          }
        }
      }
    }
    // Only a unit that was finished advances the cursor, and its successor must start from member
    // 0.
    m_dwCursorUnit = (dwUnit + 1) % kUnitCount;
    m_dwCursorMember = 0;
  }
}

// Goes over the whole unit table at once, without the try limit of SpawnPass and without moving
// its cursor, so it costs far more than a frame's pass. Nothing is spawned once the application is
// quitting.
void CUnitMemberSpawner::CheckAllUnitsNearPlayers() {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || GetApplication()->m_bQuit.load(std::memory_order_acquire)) return;
  for (uint32_t u = 0; u < kUnitCount; ++u) {
    const S_UNIT& unit = pState->m_Unit[u];
    if (unit.m_dwTroop < kTroopCount && (unit.m_byFlags & 0x5) == 0) CheckUnitNearPlayer(u);
  }
}

void CUnitMemberSpawner::CheckUnitNearPlayer(uint32_t dwUnit) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwUnit >= kUnitCount) return;
  S_UNIT& unit = pState->m_Unit[dwUnit];
  if (unit.m_dwTroop >= kTroopCount || WaitingMembers(unit) == 0) return;
  // The distance is taken from the unit's own position here, not from the AI record that SpawnPass
  // prefers.
  if (GetNearestPlayerDistance(GetPlayerInfo(), unit.m_vPos) > static_cast<float>(m_wRadius) + kSpawnReachExtra) {
    return;
  }
  const uint32_t dwClass = GetMemberClass(unit);
  for (uint32_t m = 0; m < MemberCount(unit); ++m) {
    if ((WaitingMembers(unit) >> m & 1u) != 0) TrySpawnMember(dwUnit, m, dwClass);
  }
}

// Works in an order that costs nothing on failure: find out where an entry could come from, find a
// place, rank it, and only then evict. Each early return leaves the member waiting, so a later
// pass can try again.
void CUnitMemberSpawner::TrySpawnMember(uint32_t dwUnit, uint32_t dwMember, uint32_t dwClass) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwUnit >= kUnitCount || dwMember >= kMaxMembers || dwClass >= kSpawnClassCount) return;
  S_UNIT& unit = pState->m_Unit[dwUnit];
  const S_TROOP* pTroop = TroopOf(*pState, unit);
  if (pTroop == nullptr) return;
  if (dwMember == 0 && IsUnitTroopLeader(unit) && (pTroop->m_wFlags2 & kFlags2NoLeaderSpawn) != 0) return;

  S_INDEX_RING& ring = pState->m_SpawnPools.m_FreeOfficerEntries;
  const uint32_t dwReserve = GetGameModeState().TestFlags(kGameModeFlagTwoPlayers) ? kTwoPlayerEntryReserve : 0;
  const bool bFree = ring.m_dwCount > dwReserve;
  uint32_t dwVictimClass = kSpawnClassNone;
  bool bVictimOwnClass = false;
  uint32_t dwProbeEntry = kOfficerEntryCount;
  if (bFree) {
    // Borrowed for the place search only.
    dwProbeEntry = ring.Pop(kOfficerEntryCount);
  } else {
    // With no entry to spare, a class below its limit may take one from a class above its own. A
    // class at or above its limit has to replace its own last member.
    if (m_Queue[dwClass].m_nCount < m_nLimit[dwClass]) {
      dwVictimClass = PickEvictionClass();
      if (dwVictimClass == kSpawnClassNone) return;
    } else {
      dwVictimClass = dwClass;
      bVictimOwnClass = true;
    }
    if (m_Queue[dwVictimClass].m_nCount <= 0) return;
  }

  float vPlace[4];
  uint32_t dwNode = kAreaNodeCount;
  const bool bPlace = FindMemberSpawnPosition(dwUnit, dwMember, dwProbeEntry, vPlace, &dwNode);
  // Given back whether or not a place was found, so a failed search does not shrink the ring.
  if (dwProbeEntry < kOfficerEntryCount) ring.Push(dwProbeEntry);
  if (!bPlace) return;
  const int32_t nPriority = GetPositionPriority(vPlace, GetClassBonus(unit, dwMember));

  if (dwVictimClass != kSpawnClassNone) {
    S_SPAWN_QUEUE& victims = m_Queue[dwVictimClass];
    const uint32_t dwLast = victims.m_pdwEntry[victims.m_nCount - 1];
    const uint32_t dwVictim = GetSpawnQueueOfficer(dwLast);
    // A player's own officer is never given up.
    if (dwVictim < kOfficerEntryCount &&
        (pState->m_OfficerEntry[dwVictim].m_byFlags & S_OFFICER_ENTRY::kFlagPlayerCharacter) != 0) {
      return;
    }
    // Within one class the newcomer must be at least 100 better. Against a victim at 4,000, a
    // newcomer at 3,950 is refused (4,000 < 4,050), while one at 3,900 is accepted. A victim from
    // another class is given up without this test.
    if (bVictimOwnClass && GetSpawnQueuePriority(dwLast) < nPriority + kVictimMargin) return;
    --victims.m_nCount;
    DespawnOfficer(dwVictim);
  }

  // An empty ring leaves the member waiting for a later pass.
  if (m_Queue[dwClass].m_nCount < 0 || static_cast<uint32_t>(m_Queue[dwClass].m_nCount) >= kQueueCapacity) return;
  // Popped after the test for queue room, so InsertSorted below has space and the new body cannot
  // end up outside the queues, where it would no longer be ranked or trimmed.
  const uint32_t dwEntry = ring.Pop(kOfficerEntryCount);
  if (dwEntry >= kOfficerEntryCount) return;
  SpawnMember(dwUnit, dwMember, dwEntry, vPlace, dwNode, PlayerOfUnitType(unit.m_dwUnitType));
  InsertSorted(dwClass, dwEntry, nPriority);
}

// --- places ----------------------------------------------------------------------

void CUnitMemberSpawner::KeepAwayFromPlayer(bool bFought, float (&vPosition)[4]) const {
  // Pushes a place that is too close to the nearest player straight away from that player on the
  // ground plane. A place far enough off, or a battle without a player to measure from, stays as
  // it is. The result is not tested here, so the caller still runs the place test.
  const CPlayerInfo& info = GetPlayerInfo();
  float vActor[4];
  float fDistance = 0.0f;
  const uint32_t dwPlayer = FindNearestPlayer(info, vPosition);
  if (dwPlayer >= kMaxPlayers) return;
  GetPlayerActorPosition(info.m_Player[dwPlayer], vActor);
  fDistance = GetGroundDistance(vPosition, vActor);
  const float fMinimum = bFought ? kKeepAwayFought : kKeepAwayOther;
  if (!(fDistance < fMinimum)) return;
  // Lands 500 to 700 units away for a fought side and 1,500 to 1,700 for others. With the player
  // at x 1000, a fought member at x 1300 on the same z and a draw of 50, the target is 550 and the
  // place moves to x 1550.
  const float fTarget = fMinimum + static_cast<float>(DrawRandom() % kKeepAwaySpread);
  // Fallback direction for a place exactly on the player, where the division below would be by
  // zero.
  float fDirX = 0.0f;
  float fDirZ = 1.0f;
  if (fDistance > 0.0f) {
    fDirX = (vPosition[0] - vActor[0]) / fDistance;
    fDirZ = (vPosition[2] - vActor[2]) / fDistance;
  }
  float vMoved[4] = {vActor[0] + fDirX * fTarget, vPosition[1], vActor[2] + fDirZ * fTarget, vPosition[3]};
  // With two players the move must not bring the place nearer to the other one.
  if (info.m_dwPlayerCount >= 2 && FindNearestPlayer(info, vMoved) != dwPlayer) return;
  CopyPosition(vMoved, vPosition);
}

// Decides whether the surface can carry a body and writes the height to use. Ground mode ignores
// both flags and fails only without ground. The other two modes accept kind 0, accept kind 2 when
// allowed, refuse other kinds, and accept a spot without a floor at height 0 unless a floor is
// required.
bool CUnitMemberSpawner::CheckSpawnSurface(E_SURFACE_MODE eMode, float (&vPosition)[4], bool bKind2Allowed,
                                           bool bFloorRequired) const {
  const float vProbe[4] = {vPosition[0], kProbeHeight, vPosition[2], 1.0f};
  switch (eMode) {
    case kSurfaceGround: {
      float fHeight = 0.0f;
      if (!GetGroundAt(vProbe, &fHeight)) return false;
      vPosition[1] = fHeight;
      return true;
    }
    case kSurfacePlanes: {
      const uint32_t dwX = static_cast<uint32_t>(vPosition[0] / kSampleUnits);
      const uint32_t dwZ = static_cast<uint32_t>(vPosition[2] / kSampleUnits);
      // The bit was sampled at the centre of the square, so the place moves there; elsewhere in
      // the square the floor may differ.
      vPosition[0] = static_cast<float>(dwX) * kSampleUnits + kSampleUnits / 2;
      vPosition[2] = static_cast<float>(dwZ) * kSampleUnits + kSampleUnits / 2;
      if (TestPlaneBit(0, dwX, dwZ)) {
        // The bitmaps keep no heights, so the body is placed at the probe height, unlike live
        // mode, which returns the height it found.
        vPosition[1] = kProbeHeight;
        return true;
      }
      if (TestPlaneBit(2, dwX, dwZ)) {
        if (!bKind2Allowed) return false;
        vPosition[1] = kProbeHeight;
        return true;
      }
      if (TestPlaneBit(1, dwX, dwZ) || bFloorRequired) return false;
      vPosition[1] = 0.0f;
      return true;
    }
    case kSurfaceLive: {
      float fHeight = 0.0f;
      uint32_t dwKind = 0;
      AdvanceCollQueryStamp();
      if (StageCollGetFloorInfo(vProbe, &fHeight, &dwKind)) {
        // The same rule as with the planes, taken from the kind the query has just reported.
        if (dwKind != 0 && !(dwKind == 2 && bKind2Allowed)) return false;
        vPosition[1] = fHeight;
        return true;
      }
      if (bFloorRequired) return false;
      vPosition[1] = 0.0f;
      return true;
    }
  }
  return false;
}

// Computes the node reach anew on each call. A search over many candidates should compute it once
// and use TestPlace, as FindMemberSpawnPosition does.
bool CUnitMemberSpawner::IsSpawnPositionValid(uint32_t dwNode, float (&vPosition)[4], uint32_t* pdwFoundNode) const {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return false;
  return TestPlace(*this, *pState, ComputeNodeReach(*pState, dwNode), vPosition, pdwFoundNode);
}

// Tries candidates from the most to the least fitting and takes the first that passes. The place
// and node are written only on success, so on false the caller must supply its own. The entry
// number is passed on to the AI's proposal and not stored.
bool CUnitMemberSpawner::FindMemberSpawnPosition(uint32_t dwUnit, uint32_t dwMember, uint32_t dwEntry,
                                                 float (&vPlace)[4], uint32_t* pdwNode) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwUnit >= kUnitCount || dwMember >= kMaxMembers) return false;
  const S_UNIT& unit = pState->m_Unit[dwUnit];
  const S_TROOP* pTroop = TroopOf(*pState, unit);
  const uint16_t wFlags2 = pTroop != nullptr ? pTroop->m_wFlags2 : 0;
  const int32_t nKind = UnitTypeWord(unit.m_dwUnitType, S_UNIT_TYPE::kWordKind);
  // Such members search from the unit's own position instead of the AI record's, and skip the
  // scattered placement. Member 0 is among them because its place becomes the unit's position.
  const bool bWide = nKind == 2 || nKind == 7 || (wFlags2 & kFlags2PlanRoles) != 0 || dwMember == 0;
  const bool bIntact = IsIntact(unit);
  const bool bOwnUnit = IsPlayersUnit(dwUnit);
  const bool bFought = GetMemberClass(unit) >= kSpawnClassFoughtPlain;
  const int32_t nBonus = GetClassBonus(unit, dwMember);

  float vBase[4];
  CopyPosition(unit.m_vPos, vBase);
  uint32_t dwBaseNode = unit.m_dwAreaNode;
  S_UNIT_AI_VIEW ai;
  const bool bAiRecord = GetUnitAiRecord(dwUnit, &ai);
  if (bIntact && !bWide && bAiRecord) {
    CopyPosition(ai.m_vPos, vBase);
    dwBaseNode = ai.m_dwAreaNode;
  }
  // Computed once for the base node and shared by the candidates below, since the base does not
  // change during the search.
  const S_NODE_REACH reach = ComputeNodeReach(*pState, dwBaseNode);

  // Accepts a candidate in the players' range that passes the place test.
  auto tryPlace = [&](const float (&vCandidate)[4]) {
    float vTest[4];
    CopyPosition(vCandidate, vTest);
    // A body beyond the range limit would be taken away by the next RequeueClass, so it is refused
    // here. The players' own units are exempt, because they must be able to appear wherever they
    // stand.
    if (!bOwnUnit && GetPositionPriority(vTest, nBonus) >= GetRangeLimit()) return false;
    uint32_t dwFound = kAreaNodeCount;
    if (!TestPlace(*this, *pState, reach, vTest, &dwFound)) return false;
    CopyPosition(vTest, vPlace);
    if (pdwNode != nullptr) *pdwNode = dwFound;
    return true;
  };

  // 1. Units whose job places them stand in formation, or nowhere.
  if (IsJobPlaced(unit)) {
    // Bit 0 in both masks means that member 0 is in the unit and has a body. The others wait for
    // it, and if the formation point fails there is no fallback.
    const bool bLeaderBody = (unit.m_dwFirstMask & unit.m_dwSecondMask & 1u) != 0;
    if (dwMember != 0 && !bLeaderBody) return false;
    float vFormation[4];
    GetUnitFormationPoint(unit, dwMember, vFormation);
    return tryPlace(vFormation);
  }
  // 2. The AI's proposal.
  if ((wFlags2 & kFlags2PlayerTroop) == 0) {
    float vProposal[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (ProposeMemberPlace(dwUnit, dwMember, dwEntry, vProposal) && tryPlace(vProposal)) return true;
  }
  // 3. Scattered around the unit.
  if (bIntact && !bWide && bAiRecord && (ai.m_dwFlags & kUnitAiFlagScatterSpawn) != 0) {
    // For draws below 65,536 the distance runs from 500 to just under 2,000 and the angle from -pi
    // to just under pi. Angle 0 points along +z, since sine drives x and cosine drives z.
    const float fDistance = 500.0f + 1500.0f * static_cast<float>(DrawRandom()) / 65536.0f;
    const float fDirection = 2.0f * kPi * static_cast<float>(DrawRandom()) / 65536.0f - kPi;
    float vScatter[4] = {vBase[0] + fDistance * std::sin(fDirection), vBase[1],
                         vBase[2] + fDistance * std::cos(fDirection), 1.0f};
    KeepAwayFromPlayer(bFought, vScatter);
    if (tryPlace(vScatter)) return true;
  }
  // 4. The member's formation slot around the base position.
  float vOffset[4];
  GetJobSlotOffset(unit.m_dwJob, dwMember, unit.m_fValue6, vOffset);
  const float vSlot[4] = {vBase[0] + vOffset[0], vBase[1], vBase[2] + vOffset[2], 1.0f};
  if (tryPlace(vSlot)) return true;
  // 5. A plan troop's leader walks toward its side plan's point.
  if ((wFlags2 & kFlags2PlanRoles) != 0 && dwMember == 0) {
    // Leaders with one of the other plan roles stop here: they get no place from the wider
    // searches below.
    if ((wFlags2 & kFlags2PlanRole5) == 0) return false;
    const uint32_t dwPlan = FindSidePlanOfTroopAnyRole(unit.m_dwTroop);
    if (dwPlan < kSideCount) {
      const float(&vTarget)[4] = pState->m_SidePlan[dwPlan].m_Object.m_vPos;
      const float fLength = GetGroundDistance(vBase, vTarget);
      const float fDirX = fLength > 0.0f ? (vTarget[0] - vBase[0]) / fLength : 0.0f;
      const float fDirZ = fLength > 0.0f ? (vTarget[2] - vBase[2]) / fLength : 0.0f;
      // Ten steps of 100 units reach up to 1,000 units toward the target, so the leader appears as
      // near to its unit as the ground allows; the target itself is tried last. If these fail, the
      // general searches follow.
      for (int k = 1; k <= 10; ++k) {
        const float vStep[4] = {vBase[0] + fDirX * 100.0f * k, vBase[1], vBase[2] + fDirZ * 100.0f * k, 1.0f};
        if (tryPlace(vStep)) return true;
      }
      const float vPoint[4] = {vTarget[0], vTarget[1], vTarget[2], 1.0f};
      if (tryPlace(vPoint)) return true;
    }
  }
  // 6. Every slot of the unit's formation.
  for (uint32_t k = 0; k < MemberCount(unit); ++k) {
    float vKOffset[4];
    GetJobSlotOffset(unit.m_dwJob, k, unit.m_fValue6, vKOffset);
    const float vK[4] = {vBase[0] + vKOffset[0], vBase[1], vBase[2] + vKOffset[2], 1.0f};
    // The member takes the first slot that passes, even if it belongs to another member number.
    if (tryPlace(vK)) return true;
  }
  // 7. Three rings around the member's slot.
  for (int nRing = 1; nRing <= 3; ++nRing) {
    for (int nDirection = 0; nDirection < 8; ++nDirection) {
      // Eight directions 45 degrees apart at 100, 200 and 300 units give up to 24 candidates.
      // Direction 0 lies toward +z and direction 2 toward +x.
      const float fAngle = static_cast<float>(nDirection) * kPi / 4.0f;
      const float fRadius = 100.0f * static_cast<float>(nRing);
      const float vRing[4] = {vSlot[0] + fRadius * std::sin(fAngle), vSlot[1], vSlot[2] + fRadius * std::cos(fAngle),
                              1.0f};
      if (tryPlace(vRing)) return true;
    }
  }
  // 8. The centres of the area's cells.
  if (dwBaseNode < kAreaNodeCount) {
    // The last resort gives up closeness to the unit and takes the first cell of its area, in list
    // order, that passes after being moved away from the player.
    const S_INDEX_LIST16& cells = pState->m_AreaNode[dwBaseNode].m_Cells;
    for (uint32_t i = 0; i < cells.m_dwCount; ++i) {
      const S_AREA_CELL_COORDS cell = AreaCellOfNumber(cells.m_pElement[i]);
      float vCentre[4];
      AreaCellToPosition(cell.m_dwX, cell.m_dwZ, vCentre);
      KeepAwayFromPlayer(bFought, vCentre);
      if (tryPlace(vCentre)) return true;
    }
  }
  return false;
}

// --- bodies ----------------------------------------------------------------------

void CUnitMemberSpawner::SetUpEntryValues(S_OFFICER_ENTRY* pEntry, const S_UNIT& unit, uint32_t dwMember) const {
  // Expects an entry that was just reset and already has its unit type, since the type decides
  // whether it is a player's. Flags and skill bits are added with OR, so values set before the
  // call remain for everyone but a player, whose skill bits are replaced.
  S_OFFICER_ENTRY& e = *pEntry;
  const uint32_t dwPlayer = PlayerOfUnitType(e.m_dwUnitType);
  if (dwPlayer < kMaxPlayers) {
    const S_PLAYER_RECORD& record = GetPlayerInfo().m_Player[dwPlayer];
    e.m_byFlags |= S_OFFICER_ENTRY::kFlagPlayerCharacter;
    const int32_t nCharacter = record.m_nCharacter;
    e.m_dwValue5 = nCharacter >= 0 && nCharacter < static_cast<int32_t>(kCharaCount) ? CharacterTypeTable[nCharacter]
                                                                                     : CharacterTypeTable[0];
    uint64_t qwBits = 0;
    // Skill byte i fills bits 8i to 8i + 7, so skill number 10 is bit 2 of byte 1. Bytes 8 and 9
    // do not fit in 64 bits and go to m_wValue in the same order.
    for (uint32_t i = 0; i < 8; ++i) qwBits |= static_cast<uint64_t>(record.m_abSkills[i]) << (8 * i);
    e.m_qwSkillBits = qwBits;
    e.m_wValue = static_cast<uint16_t>(record.m_abSkills[8] | record.m_abSkills[9] << 8);
    return;
  }
  // Soldiers, and leaders of units that do not lead their troop, keep what the entry already
  // holds.
  if (dwMember != 0 || !IsUnitTroopLeader(unit)) return;
  const int32_t nClass = UnitTypeWord(e.m_dwUnitType, S_UNIT_TYPE::kWordSpecialClass);
  if (nClass < 0 || nClass >= static_cast<int32_t>(std::size(kClassEntryValue))) return;
  e.m_dwValue5 = kClassEntryValue[nClass];
  const int32_t nDifficulty = GetGameModeState().m_nDifficulty;
  // The two tests add up: difficulty 1 sets the first bit, difficulty 2 and above set both.
  if (nDifficulty >= 1) e.m_qwSkillBits |= uint64_t{1} << kClassSkillBitA[nClass];
  if (nDifficulty >= 2) e.m_qwSkillBits |= uint64_t{1} << kClassSkillBitB[nClass];
}

// Derives fighting values from the unit type, difficulty, battle level and the players' level
// factor. Difficulty and level are clamped first because they index the tables; f is the level as
// a fraction from 0 to 1.
void CUnitMemberSpawner::ComputeGenericOfficerStats(uint32_t dwUnitType, uint32_t dwLevelCopy,
                                                    S_OFFICER_SPAWN_RECORD* pRecord) const {
  if (pRecord == nullptr) return;
  const CGameModeState& mode = GetGameModeState();
  const int32_t d = std::clamp(mode.m_nDifficulty, 0, 4);
  const int32_t nLevel = std::clamp(mode.m_nLevel, 0, 5);
  const float f = static_cast<float>(nLevel) / 5.0f;
  const float K = m_fLevelFactor;
  const float A = static_cast<float>(UnitTypeWord(dwUnitType, S_UNIT_TYPE::kWordAttack));
  const float D = static_cast<float>(UnitTypeWord(dwUnitType, S_UNIT_TYPE::kWordDefence));
  const float T = static_cast<float>(UnitTypeWord(dwUnitType, S_UNIT_TYPE::kWordThird));

  // Example with A = 100: difficulty 1 at level 5 gives 100 x 3 x 1.0 = 300. Difficulty 3 at level
  // 0 with factor 19 gives 100 + 4 x 19 = 176, and level 5 would add 120. Below difficulty 3 the
  // players' level has no influence.
  const float fAttack = d < 3 ? A * (2.0f * f + 1.0f) * kAttackScale[d] : A + 12.0f * A / 300.0f * K + 120.0f * f;
  float fDefence = d < 3 ? D * (1.4f * f + 1.0f) * kDefenceScale[d] : D + 12.0f * D / 300.0f * K + 240.0f * f;
  const float fThird = d < 3 ? T * (0.6f * f + 1.0f) * kThirdScale[d] : T + 12.0f * T / 300.0f * K + 120.0f * f;

  const int32_t nWeaponType = UnitTypeWord(dwUnitType, S_UNIT_TYPE::kWordWeaponType);
  uint32_t dwWeapon = kWeaponCodeNone;
  if (nWeaponType >= 0 && nWeaponType < 58) {
    const uint32_t dwGrade = dwUnitType <= 40 ? GetCharacterWeaponGrade(dwUnitType) : 0;
    // Three codes per weapon type, one for each grade: type 10 with grade 1 is code 31. A grade
    // above 2 is held at 2 so that it cannot run into the next type's codes.
    dwWeapon = static_cast<uint32_t>(nWeaponType) * 3 + std::min(dwGrade, 2u);
  }
  int32_t nWeaponPercent = 100;
  if (dwWeapon != kWeaponCodeNone) {
    constexpr int32_t kPercentByRemainder[3] = {60, 64, 56};
    nWeaponPercent = dwWeapon >= 159 && dwWeapon <= 170 ? 0 : kPercentByRemainder[dwWeapon % 3];
  }
  // The percentages are added before they scale the defence. Level 2, difficulty 3 and a weapon
  // code with remainder 1 give 4 + 20 + 64 = 88, so 88 percent remains. Without a weapon code the
  // weapon part is 100.
  fDefence *= static_cast<float>(kDefenceLevelBonus[nLevel] + kDefenceDifficultyBonus[d] + nWeaponPercent) / 100.0f;

  pRecord->m_nValue[0] = TruncClamp(fAttack, 1, 1000);
  pRecord->m_nValue[1] = TruncClamp(fDefence, 1, 1000);
  pRecord->m_nValue[2] = TruncClamp(fThird, 1, 1000);
  // Level copy 2 at level 3 and difficulty 4 gives 400 + 150 + 200 = 750. Level copy 0 at level 0
  // and difficulty 0 gives -100, which the clamp raises to 0.
  pRecord->m_nValue[3] = std::clamp(kFourthByLevelCopy[std::min(dwLevelCopy, 4u)] + kFourthByLevel[nLevel] +
                                        kFourthByDifficulty[d],
                                    0, 1000);
  pRecord->m_dwWeapon = dwWeapon;
}

// A player's values come from the saved character and its current weapon slot, everyone else's
// from the unit type. If the character record is missing, the first three values and the weapon
// stay as the caller's record has them.
void CUnitMemberSpawner::ComputeSpawnValues(const S_OFFICER_ENTRY& entry, const S_UNIT& unit,
                                            S_OFFICER_SPAWN_RECORD* pRecord) const {
  const uint32_t dwPlayer = PlayerOfUnitType(entry.m_dwUnitType);
  if (dwPlayer < kMaxPlayers) {
    const int32_t nCharacter = GetPlayerInfo().m_Player[dwPlayer].m_nCharacter;
    CGameData* pData = GetGameData();
    const S_CHARA_RECORD* pChara =
        pData != nullptr ? pData->GetCharaRecord(nCharacter >= 0 ? static_cast<uint32_t>(nCharacter) : 0) : nullptr;
    if (pChara != nullptr) {
      const S_STAT_BLOCK stats = ComputeCharaStats(*pChara);
      for (uint32_t i = 0; i < 3; ++i) pRecord->m_nValue[i] = static_cast<int32_t>(std::clamp(stats.dwStat[i], 1u, 1000u));
      // The stored slot number indexes the weapon array, so one out of range falls back to slot 0.
      const uint32_t dwSlot = pChara->m_dwCurrentSlot < kCharaWeaponSlotCount ? pChara->m_dwCurrentSlot : 0;
      pRecord->m_dwWeapon = pChara->m_weaponSlots[dwSlot].m_dwWeaponId;
    }
    pRecord->m_nValue[3] = 0;
    return;
  }
  const CBattleState* pState = GetBattleState();
  const S_TROOP* pTroop = pState != nullptr ? TroopOf(*pState, unit) : nullptr;
  ComputeGenericOfficerStats(entry.m_dwUnitType, pTroop != nullptr ? pTroop->m_dwLevelCopy : 0, pRecord);
}

// Turns an entry already taken from the free ring into a body. It updates the unit, fills and
// links the entry, and then creates the actor and starts the AI, which need that data in place.
// The queues are left to the caller.
void CUnitMemberSpawner::SpawnMember(uint32_t dwUnit, uint32_t dwMember, uint32_t dwEntry, const float (&vPlace)[4],
                                     uint32_t dwNode, uint32_t dwPlayer) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwUnit >= kUnitCount || dwMember >= kMaxMembers || dwEntry >= kOfficerEntryCount) return;
  S_UNIT& unit = pState->m_Unit[dwUnit];
  S_TROOP* pTroop = unit.m_dwTroop < kTroopCount ? &pState->m_Troop[unit.m_dwTroop] : nullptr;
  const bool bLeader = IsUnitTroopLeader(unit);

  if (dwMember == 0) {
    unit.m_dwOfficerEntry = dwEntry;
    // Member 0 carries the unit's position, and a troop leader the troop's as well, so later
    // distance tests and formation slots start from where the body really appeared.
    CopyPosition(vPlace, unit.m_vPos);
    unit.m_dwAreaNode = std::min(dwNode, kAreaNodeCount - 1);
    if (bLeader && pTroop != nullptr) CopyPosition(vPlace, pTroop->m_vPos);
  }
  const uint32_t dwBit = 1u << dwMember;
  unit.m_dwFirstMask |= dwBit;
  unit.m_dwSecondMask |= dwBit;

  S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[dwEntry];
  entry.Reset(dwEntry);
  // The test prevents a second link to the same entry, which the single removal in DespawnOfficer
  // might not undo.
  if (!IsUnitLinked(unit, &entry)) AppendUnitLink(&unit, &entry);
  entry.m_dwSide = pTroop != nullptr ? pTroop->m_dwSide : kSideCount;
  entry.m_dwUnit = dwUnit;
  entry.m_dwMember = dwMember;
  entry.m_dwUnitType = unit.m_dwUnitType;
  SetUpEntryValues(&entry, unit, dwMember);

  S_OFFICER_SPAWN_RECORD record;
  CopyPosition(vPlace, record.m_vPos);
  record.m_vPos[3] = 1.0f;
  record.m_fHeading = unit.m_fValue6;
  ComputeSpawnValues(entry, unit, &record);
  if (dwMember != 0) {
    // A soldier takes its share of the unit's pool of life.
    const uint32_t dwShare = unit.m_dwWord17 != 0 ? unit.m_dwWord13 / unit.m_dwWord17 : unit.m_dwWord13;
    // With 1,000 life in the pool and a count of 8, the soldier gets 125, leaving 875 and 7, so
    // the next one gets 125 too. An empty pool still gives 1, so that no soldier starts without
    // life.
    const uint32_t dwLife = std::max(dwShare, 1u);
    unit.m_dwWord13 = std::min(unit.m_dwWord13 - std::min(dwLife, unit.m_dwWord13), unit.m_dwWord14);
    unit.m_dwWord17 = std::min(unit.m_dwWord17 == 0 ? 0u : unit.m_dwWord17 - 1, kSpawnCounterMax);
    record.m_fLife = static_cast<float>(dwLife);
  }
  SpawnOfficerActor(dwEntry, entry.m_dwUnitType, record, dwPlayer);

  if (dwMember == 0 && bLeader && pTroop != nullptr) {
    // Several mode flags may be set together; the highest mode wins.
    if ((pTroop->m_wFlags & kFlagsMode3) != 0) {
      SetActorModeByte(dwEntry, 3);
    } else if ((pTroop->m_wFlags & kFlagsMode2) != 0) {
      SetActorModeByte(dwEntry, 2);
    } else if ((pTroop->m_wFlags & kFlagsMode1) != 0) {
      SetActorModeByte(dwEntry, 1);
    }
  }
  StartOfficerAi(dwUnit);
}

// Undoes SpawnMember. An undefeated member returns to waiting with its life given back, while a
// defeated one leaves the unit for good. The queues are not touched, so the caller must already
// have removed the entry from its queue.
void CUnitMemberSpawner::DespawnOfficer(uint32_t dwEntry) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwEntry >= kOfficerEntryCount) return;
  S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[dwEntry];
  S_UNIT* pUnit = FindUnit(*pState, entry.m_dwUnit);
  if (pUnit != nullptr && entry.m_dwMember < kMaxMembers) {
    S_UNIT& unit = *pUnit;
    const uint32_t dwBit = 1u << entry.m_dwMember;
    if ((entry.m_byFlags & S_OFFICER_ENTRY::kFlagDefeated) == 0) {
      if (entry.m_dwMember == 0) {
        float vActor[4];
        // The unit keeps the place its leader had reached, so the next body is searched for there
        // and not at the old spawn point.
        if (GetOfficerActorPosition(entry, vActor)) CopyPosition(vActor, unit.m_vPos);
        unit.m_dwOfficerEntry = kOfficerEntryCount;
      } else {
        const int64_t qwLife = std::max<int64_t>(GetActorLife(dwEntry), 1);
        // The remaining life flows back into the pool, capped at m_dwWord14. A soldier that took
        // 125 and has 80 left returns 80, so damage is not healed by leaving the range.
        unit.m_dwWord13 = Clamp64<uint32_t>(int64_t{unit.m_dwWord13} + qwLife, 0, unit.m_dwWord14);
        unit.m_dwWord17 = std::min(unit.m_dwWord17 + 1, kSpawnCounterMax);
      }
      // Only the body bit goes; the first mask keeps the member, which makes it count as waiting
      // again.
      unit.m_dwSecondMask &= ~dwBit;
    } else {
      // With both bits gone, WaitingMembers no longer reports the member and it gets no new body.
      unit.m_dwFirstMask &= ~dwBit;
      unit.m_dwSecondMask &= ~dwBit;
      if (entry.m_dwMember == 0) unit.m_dwOfficerEntry = kOfficerEntryCount;
      unit.m_dwWord8 = Clamp64<uint32_t>(int64_t{unit.m_dwWord8} - 1, 0, unit.m_dwWord7);
      UpdateUnitAiState(entry.m_dwUnit);
    }
    RemoveUnitLink(&unit, &entry);
  }
  RemoveActor(dwEntry);
  StopOfficerAi(dwEntry);
  CPlayerInfo& info = GetPlayerInfo();
  for (S_PLAYER_RECORD& record : info.m_Player) {
    // Cleared before the number is released; otherwise the player's last hit would point to
    // whoever receives the entry next.
    if (record.m_nLastHitOfficer == static_cast<int32_t>(dwEntry)) record.m_nLastHitOfficer = kOfficerEntryCount;
  }
  // Released last, because the steps above still identify the actor and the AI by this entry
  // number.
  ReleaseOfficerEntry(dwEntry);
}

// Gives a player's unit its leader body without the range limit, the two-player reserve or
// eviction. It returns false when the player has no valid unit, no entry is free or the queue is
// full.
bool CUnitMemberSpawner::SpawnPlayerOfficer(uint32_t dwPlayer) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwPlayer >= kMaxPlayers) return false;
  S_PLAYER_RECORD& record = GetPlayerInfo().m_Player[dwPlayer];
  if (record.m_nUnit < 0 || record.m_nUnit >= static_cast<int32_t>(kUnitCount)) return false;
  const uint32_t dwUnit = static_cast<uint32_t>(record.m_nUnit);
  const uint32_t dwEntry = PopFreeOfficerEntry();
  if (dwEntry >= kOfficerEntryCount) return false;
  // Queued before the body is made, so that a full queue can still be handled by putting the entry
  // back. The priority places the player at the front of the class.
  if (!InsertSorted(kSpawnClassOtherPlain, dwEntry, kPlayerPriority)) {
    pState->m_SpawnPools.m_FreeOfficerEntries.Push(dwEntry);
    return false;
  }
  const S_UNIT& unit = pState->m_Unit[dwUnit];
  float vPlace[4];
  uint32_t dwNode = unit.m_dwAreaNode;
  if (!FindMemberSpawnPosition(dwUnit, 0, dwEntry, vPlace, &dwNode)) {
    // The player always gets a body: where the unit stands when no place passes.
    CopyPosition(unit.m_vPos, vPlace);
    dwNode = unit.m_dwAreaNode;
  }
  // Stored before SpawnMember, so the record already names the officer while its actor and AI are
  // set up.
  record.m_nOfficer = static_cast<int32_t>(dwEntry);
  SpawnMember(dwUnit, 0, dwEntry, vPlace, dwNode, dwPlayer);
  return true;
}

// Rebuilds bodies from a save, each in the entry of the same number. Unlike SpawnMember it leaves
// the unit's masks, position and life pool alone, and takes life from the save. Save slots with a
// unit or member out of range are skipped.
void CUnitMemberSpawner::RestoreSavedOfficers(const S_OFFICER_SAVE (&aSaved)[kOfficerEntryCount]) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  for (int nPass = 0; nPass < 2; ++nPass) {
    for (uint32_t i = 0; i < kOfficerEntryCount; ++i) {
      const S_OFFICER_SAVE& saved = aSaved[i];
      if (saved.m_wUnit >= kUnitCount || saved.m_byMember >= kMaxMembers) continue;
      S_UNIT& unit = pState->m_Unit[saved.m_wUnit];
      const bool bPlacedLeader = saved.m_byMember == 0 && IsJobPlaced(unit);
      // The first pass makes only the leaders of units whose job places them, the second everyone
      // else, so those leaders stand before their members arrive.
      if (bPlacedLeader != (nPass == 0)) continue;

      S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[i];
      entry.Reset(i);
      entry.m_dwUnit = saved.m_wUnit;
      entry.m_dwMember = saved.m_byMember;
      entry.m_dwUnitType = std::min<uint32_t>(saved.m_wUnitType, kUnitTypeNone);
      entry.m_dwItemKind = std::min<uint32_t>(saved.m_byItemKind, 20);
      // Set after the reset and before SetUpEntryValues, which adds the player flag with OR and so
      // keeps the saved flags.
      entry.m_byFlags = saved.m_byFlags;
      const S_TROOP* pTroop = TroopOf(*pState, unit);
      entry.m_dwSide = pTroop != nullptr ? pTroop->m_dwSide : kSideCount;
      SetUpEntryValues(&entry, unit, entry.m_dwMember);
      if (!IsUnitLinked(unit, &entry)) AppendUnitLink(&unit, &entry);

      S_OFFICER_SPAWN_RECORD record;
      // Values that are not finite become 0, so a damaged save cannot bring NaN into the position
      // or heading.
      for (int k = 0; k < 3; ++k) record.m_vPos[k] = std::isfinite(saved.m_vPos[k]) ? saved.m_vPos[k] : 0.0f;
      record.m_vPos[3] = 1.0f;
      record.m_fHeading = std::isfinite(saved.m_fHeading) ? saved.m_fHeading : 0.0f;
      ComputeSpawnValues(entry, unit, &record);
      // Set after ComputeSpawnValues and raised to at least 1, so that nobody is restored without
      // life.
      record.m_fLife = static_cast<float>(std::max<int16_t>(saved.m_nLife, 1));
      SpawnOfficerActor(i, entry.m_dwUnitType, record, PlayerOfUnitType(entry.m_dwUnitType));
      StartOfficerAi(saved.m_wUnit);

      const uint32_t dwClass =
          (entry.m_byFlags & S_OFFICER_ENTRY::kFlagPlayerCharacter) != 0 ? kSpawnClassOtherPlain : GetMemberClass(unit);
      // Removing first prevents a duplicate if the entry was queued already. Inserting at the
      // worst priority appends without shifting, and the sort after both passes gives the real
      // ranks.
      RemoveFromQueues(i);
      InsertSorted(dwClass, i, kPriorityMax);
    }
  }
  for (uint32_t q = 0; q < kSpawnClassCount; ++q) SortClass(q);
}

// Keeps an officer's queue in step with its side. Only a change of footing toward the first
// player's side matters; a move between two sides of the same footing returns early. Players'
// officers stay in the class they were given.
void CUnitMemberSpawner::OnOfficerSideChanged(uint32_t dwEntry, uint32_t dwNewSide) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwEntry >= kOfficerEntryCount || dwNewSide >= kSideCount) return;
  if ((pState->m_OfficerEntry[dwEntry].m_byFlags & S_OFFICER_ENTRY::kFlagPlayerCharacter) != 0) return;
  const bool bNewFought = IsFoughtByFirstPlayersSide(*pState, dwNewSide);
  for (uint32_t q = 0; q < kSpawnClassCount; ++q) {
    S_SPAWN_QUEUE& queue = m_Queue[q];
    for (int32_t i = 0; i < queue.m_nCount; ++i) {
      if (GetSpawnQueueOfficer(queue.m_pdwEntry[i]) != dwEntry) continue;
      if ((q >= kSpawnClassFoughtPlain) == bNewFought) return;
      const uint32_t dwValue = queue.m_pdwEntry[i];
      // Adding 2 modulo 4 swaps the footing and keeps plain or special: class 0 goes to 2, 2 to 0,
      // 1 to 3 and 3 to 1.
      S_SPAWN_QUEUE& other = m_Queue[(q + 2) % kSpawnClassCount];
      // Checked before anything is removed, so with a full target queue the officer stays in its
      // old class and is not lost from both.
      if (other.m_nCount < 0 || static_cast<uint32_t>(other.m_nCount) >= other.m_dwCapacity) return;
      std::memmove(&queue.m_pdwEntry[i], &queue.m_pdwEntry[i + 1],
                   static_cast<size_t>(queue.m_nCount - i - 1) * sizeof(uint32_t));
      --queue.m_nCount;
      // Appended with its old priority, so the target queue may be out of order until its next
      // SortClass.
      other.m_pdwEntry[other.m_nCount++] = dwValue;
      return;
    }
  }
}

void CUnitMemberSpawner::OnOfficerRemoved(uint32_t dwEntry) {
  if (dwEntry >= kOfficerEntryCount) return;
  // The queue goes first: DespawnOfficer frees the number, and a queue still holding it would
  // later despawn whoever has it next.
  RemoveFromQueues(dwEntry);
  DespawnOfficer(dwEntry);
}

// --- the battle's spawner ----------------------------------------------------------

CUnitMemberSpawner* GetUnitMemberSpawner() { return g_pUnitMemberSpawner; }

// Builds the spawner in memory the caller owns and must keep until it is destroyed. Null, too
// small or misaligned memory gives null, and so does a second call while a spawner exists, which
// leaves the first untouched.
CUnitMemberSpawner* CreateUnitMemberSpawner(void* pMemory, size_t nSize) {
  if (pMemory == nullptr || nSize < sizeof(CUnitMemberSpawner) || g_pUnitMemberSpawner != nullptr ||
      reinterpret_cast<uintptr_t>(pMemory) % alignof(CUnitMemberSpawner) != 0) {
    return nullptr;
  }
  g_pUnitMemberSpawner = new (pMemory) CUnitMemberSpawner();
  return g_pUnitMemberSpawner;
}

void DestroyUnitMemberSpawner() {
  CUnitMemberSpawner* pSpawner = g_pUnitMemberSpawner;
  if (pSpawner == nullptr) return;
  // Cleared before the destructor runs, so GetUnitMemberSpawner no longer hands out an object that
  // is being torn down. The memory itself stays with the caller.
  g_pUnitMemberSpawner = nullptr;
  pSpawner->~CUnitMemberSpawner();
}

// Needs the spawner to exist and the players' units to be set. With the resume flag no new bodies
// are made, and one player's failure does not stop the next.
void EnterPlayerOfficers(CPlayerInfo* pInfo) {
  if (pInfo == nullptr || GetApplication()->m_bQuit.load(std::memory_order_acquire)) return;
  if (GetGameModeState().TestFlags(kGameModeFlagResume)) return;
  CUnitMemberSpawner* pSpawner = GetUnitMemberSpawner();
  if (pSpawner == nullptr) return;
  for (uint32_t p = 0; p < std::min(pInfo->m_dwPlayerCount, kMaxPlayers); ++p) pSpawner->SpawnPlayerOfficer(p);
}
