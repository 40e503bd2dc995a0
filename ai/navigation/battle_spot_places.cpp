/*
 * Keeps two tables of battle spots up to date and hands out numbered places at them.
 * UpdateBattleSpots runs each frame over both tables; once in 60 frames a spot in use is either
 * freed or has its nearby officers counted and its offers refilled from those counts.
 * TakeNextIndexA and TakeNextIndexB draw on these offers between refills and renew the last-touch
 * frame, which decides when a table A spot expires. The remaining functions only read spots, and
 * both lookups search table B.
 */
#include "ai/navigation/battle_spot_places.h"

#include <cstring>
#include <limits>

#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/goal_points.h"
#include "ai/route/stage_probes.h"
#include "battle/core/area_grid.h"

namespace {

constexpr uint32_t kSpotLifetime = 600;
constexpr uint32_t kSpotCountPeriod = 60;
constexpr float kSpotBehind = 250.0f;
constexpr float kWallRise = 500.0f;
constexpr float kSpotReach = 500.0f;
constexpr float kSpotAhead = 800.0f;
constexpr uint8_t kCountLimit = 255;
// A full first offer gives 50, 51, 52, 53, 54 and then -1; a full second offer gives 60 and then
// -1.
constexpr uint32_t kFirstOfferPlaces = 5;
constexpr int32_t kFirstOfferNumber = 50;
constexpr uint32_t kSecondOfferPlaces = 1;
constexpr int32_t kSecondOfferNumber = 60;
constexpr uint32_t kFirstOfferRefillBelow = 5;

bool IsFree(const S_BATTLE_SPOT& spot) { return spot.m_byNode >= kAiNoNode; }

// The spot's own frame of each second, spread by its key.
bool IsCountingFrame(const S_BATTLE_SPOT& spot, uint32_t dwFrame) {
  // The 64-bit type keeps the remainder signed although the period is unsigned, and the second
  // remainder moves negative keys into 0 to 59: key 125 gives 5, key -7 gives -7 + 60 = 53.
  const int64_t nKeySlot = ((int64_t{spot.m_nKey} % kSpotCountPeriod) + kSpotCountPeriod) % kSpotCountPeriod;
  return dwFrame % kSpotCountPeriod == nKeySlot;
}

// The point 250 behind the spot.
void PointBehind(const S_BATTLE_SPOT& spot, float (&vOut)[4]) {
  const float fBack = WrapAngleDelta(static_cast<float>(static_cast<double>(spot.m_fFacing) + zeb2::kPi), 0.0f);
  OffsetPositionByAngle(spot.m_vPos, fBack, kSpotBehind, vOut);
}

// The count has to come first, since both refills depend on it. A refill sets the offer instead of
// adding to it: with 50 to 52 taken and fewer than 5 officers counted, the offer is again 5 places
// from 50, so numbers can repeat.
void CountAndRefill(S_BATTLE_SPOT* pSpot, std::span<const S_OFFICER_AI> officers) {
  CountSpotActions(pSpot, officers);
  if (pSpot->m_bySecondCount == 0) {
    pSpot->m_dwSecondPlaces = kSecondOfferPlaces;
    pSpot->m_nSecondNumber = kSecondOfferNumber;
  }
  if (pSpot->m_byFirstCount < kFirstOfferRefillBelow) {
    pSpot->m_dwFirstPlaces = kFirstOfferPlaces;
    pSpot->m_nFirstNumber = kFirstOfferNumber;
  }
}

void CountUp(uint8_t* pbyCount) {
  // Stopping at the limit keeps the byte from wrapping to 0, which CountAndRefill would read as
  // nobody being there.
  if (*pbyCount < kCountLimit) ++*pbyCount;
}

int32_t TakePlace(S_BATTLE_SPOT* pSpot, uint32_t dwFrame, uint32_t* pdwPlaces, int32_t* pnNumber) {
  // Set before the test for places, so a request that gets -1 also keeps a table A spot from
  // expiring.
  pSpot->m_dwLastTouch = dwFrame;
  if (*pdwPlaces == 0) return -1;
  const int32_t nTaken = *pnNumber;
  --*pdwPlaces;
  *pnNumber = *pdwPlaces == 0 ? -1 : nTaken + 1;
  return nTaken;
}

}  // namespace

void UpdateBattleSpots(S_BATTLE_SPOT_TABLES* pTables, uint32_t dwFrame, std::span<const S_OFFICER_AI> officers) {
  for (S_BATTLE_SPOT& spot : pTables->m_A) UpdateBattleSpotA(&spot, dwFrame, officers);
  for (S_BATTLE_SPOT& spot : pTables->m_B) UpdateBattleSpotB(&spot, dwFrame, officers);
}

void UpdateBattleSpotA(S_BATTLE_SPOT* pSpot, uint32_t dwFrame, std::span<const S_OFFICER_AI> officers) {
  if (IsFree(*pSpot)) return;
  // Checked on every frame, not just the counting one: a spot touched at frame 1000 is still kept
  // at 1600 and freed at 1601. The unsigned difference stays right when the frame counter wraps.
  if (dwFrame - pSpot->m_dwLastTouch > kSpotLifetime) {
    ResetBattleSpot(pSpot);
    return;
  }
  if (!IsCountingFrame(*pSpot, dwFrame)) return;
  float vBehind[4];
  PointBehind(*pSpot, vBehind);
  // With terrain at 100 behind the spot, collision ground at 600 or higher keeps it and 599 frees
  // it.
  if (static_cast<double>(GetTerrainHeightAt(vBehind)) + kWallRise > GetCollisionGroundHeightAt(vBehind)) {
    ResetBattleSpot(pSpot);
    return;
  }
  CountAndRefill(pSpot, officers);
}

void UpdateBattleSpotB(S_BATTLE_SPOT* pSpot, uint32_t dwFrame, std::span<const S_OFFICER_AI> officers) {
  if (IsFree(*pSpot) || !IsCountingFrame(*pSpot, dwFrame)) return;
  float vBehind[4];
  PointBehind(*pSpot, vBehind);
  // Both nodes have to be in status 3 or 4; when either has another status the spot stays. The
  // last touch plays no part here.
  if (IsNodeStatus3Or4(pSpot->m_byNode) && IsNodeStatus3Or4(GetAreaNodeOfRecord(vBehind))) {
    ResetBattleSpot(pSpot);
    return;
  }
  CountAndRefill(pSpot, officers);
}

void CountSpotActions(S_BATTLE_SPOT* pSpot, std::span<const S_OFFICER_AI> officers) {
  // The counts describe this call alone, so they start from zero. An officer within reach of
  // several spots is counted at each of them, and one at exactly 500 still counts.
  pSpot->m_byFirstCount = 0;
  pSpot->m_bySecondCount = 0;
  pSpot->m_byThirdCount = 0;
  for (const S_OFFICER_AI& officer : officers) {
    if ((officer.m_dwFlags & kOfficerAiActive) == 0) continue;
    if (GetDistanceXZ(officer.m_vPos, pSpot->m_vPos) > kSpotReach) continue;
    switch (officer.m_nAction) {
      case 19:
      case 22:
      case 25:
        CountUp(&pSpot->m_byFirstCount);
        break;
      case 20:
      case 23:
      case 26:
        CountUp(&pSpot->m_bySecondCount);
        break;
      case 3:
        CountUp(&pSpot->m_byThirdCount);
        break;
      default:
        break;
    }
  }
}

int32_t TakeNextIndexA(S_BATTLE_SPOT* pSpot, uint32_t dwFrame) {
  return TakePlace(pSpot, dwFrame, &pSpot->m_dwFirstPlaces, &pSpot->m_nFirstNumber);
}

int32_t TakeNextIndexB(S_BATTLE_SPOT* pSpot, uint32_t dwFrame) {
  return TakePlace(pSpot, dwFrame, &pSpot->m_dwSecondPlaces, &pSpot->m_nSecondNumber);
}

void GetRoutedPointAhead(const CNavigationMap& map, const S_BATTLE_SPOT& spot, float (&vOut)[4]) {
  float vAhead[4];
  OffsetPositionByAngle(spot.m_vPos, spot.m_fFacing, kSpotAhead, vAhead);
  uint32_t dwNode = spot.m_byNode;
  // The fallback is the unrouted point ahead. vOut is a reference to an array, so sizeof covers
  // all four floats; dwNode only takes the call's output and is not read again.
  if (!GetPathPointTowardNode(map, vAhead, spot.m_byNode, true, vOut, &dwNode)) std::memcpy(vOut, vAhead, sizeof(vOut));
}

int32_t PickNearestSpotByRoute(const S_BATTLE_SPOT_TABLES& tables, uint32_t dwNode, const float (&vPosition)[4]) {
  uint32_t dwBestRoute = std::numeric_limits<uint32_t>::max();
  double dBestDistance = std::numeric_limits<float>::max();
  const S_BATTLE_SPOT* pChoice = nullptr;
  for (const S_BATTLE_SPOT& spot : tables.m_B) {
    if (IsFree(spot)) continue;
    const uint32_t dwRoute = GetAreaRouteDistance(dwNode, spot.m_byNode, false);
    if (dwRoute >= kAreaRouteUnreached || dwRoute > dwBestRoute) continue;
    // Lowered before the distance test, so table order matters. Take spots with route and distance
    // (10, 300), (5, 400), (7, 100): the first is chosen, the second only lowers the route limit
    // to 5, the third fails 7 > 5, and the first is returned.
    dwBestRoute = dwRoute;
    const double d = GetDistanceXZ(spot.m_vPos, vPosition);
    if (d < dBestDistance) {
      dBestDistance = d;
      pChoice = &spot;
    }
  }
  return pChoice != nullptr ? pChoice->m_nKey : -1;
}

int32_t FindSpotInNodeWithinRadius(const S_BATTLE_SPOT_TABLES& tables, uint32_t dwNode, const float (&vPosition)[4],
                                   float fRadius) {
  for (const S_BATTLE_SPOT& spot : tables.m_B) {
    // Returns the first match in table order, which need not be the nearest one; a spot exactly at
    // the radius matches.
    if (!IsFree(spot) && spot.m_byNode == dwNode && GetDistanceXZ(spot.m_vPos, vPosition) <= fRadius) return spot.m_nKey;
  }
  return -1;
}
