/*
 * Reads and changes life, level and side in the group state behind a base's gates, and fills the
 * base record from the stage at the battle start. The operations reach a gate through
 * GetBasePostObject, which yields null unless the group state exists too, so they use pGroup
 * without a further check. SetupBaseFromStage builds the posts first, because the entry point and
 * the side pass both look at the post states, then the points, the base position and finally the
 * sides.
 */
#include "stage/managers/base_post_operations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/record_operations.h"
#include "stage/managers/stage_base_manager.h"

namespace {
constexpr float kPostAhead = 200.0f;
constexpr float kGateLife = 300.0f;
constexpr float kGateThird = 1.0f;
constexpr uint32_t kPostStateSet = 2;
// One past the last valid index, so it can be stored where a point index goes and still mean that
// no point was made.
constexpr uint32_t kNoPoint = S_BASE::kPointCount;

const S_STAGE_BASE_ENTRY* EntryOf(const S_BASE& base) {
  const CStageBaseManager* pManager = CStageBaseManager::Get();
  return pManager != nullptr ? pManager->GetUsedEntry(base.m_dwIndex) : nullptr;
}

// Truncation toward zero that stays defined for values a damaged placement file can
// give: NaN reads 0, values past the int range saturate.
int32_t Truncate(float f) {
  if (!(f == f)) return 0;
  // 2147483520 is the largest float below 2^31, so a value that reaches the cast fits in an
  // int32_t; 1.9 gives 1 and -1.9 gives -1.
  if (f >= 2147483520.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

void Copy4(const float (&vIn)[4], float (&vOut)[4]) { std::copy(vIn, vIn + 4, vOut); }

// The post's rectangle: local corners (-500, 0) and (500, 300) turned by the heading
// (local z along the heading) and moved to the position, in whole units, smaller
// corner first.
void SetPostRectangle(S_BASE::S_POST* pPost) {
  const float s = std::sin(pPost->m_fHeading), c = std::cos(pPost->m_fHeading);
  // At heading 0 and position x 1000, z 2000 the corners are (500, 2000) and (1500, 2300). A
  // quarter turn gives (1000, 2500) and (1300, 1500), where z runs the other way, so the results
  // must be sorted afterwards.
  auto corner = [&](float lx, float lz, int32_t* pX, int32_t* pZ) {
    *pX = Truncate(pPost->m_vPos[0] + lx * c + lz * s);
    *pZ = Truncate(pPost->m_vPos[2] - lx * s + lz * c);
  };
  int32_t x0, z0, x1, z1;
  corner(-500.0f, 0.0f, &x0, &z0);
  corner(500.0f, 300.0f, &x1, &z1);
  pPost->m_nWord[0] = std::min(x0, x1);
  pPost->m_nWord[1] = std::min(z0, z1);
  pPost->m_nWord[2] = std::max(x0, x1);
  pPost->m_nWord[3] = std::max(z0, z1);
}
}  // namespace

S_COLL_PIECE* GetBasePostObject(const S_BASE& base, uint32_t dwPost) {
  const CStageBaseManager* pManager = CStageBaseManager::Get();
  S_COLL_PIECE* pGate = pManager != nullptr ? pManager->GetGate(base.m_dwIndex, dwPost) : nullptr;
  return pGate != nullptr && pGate->pGroup != nullptr ? pGate : nullptr;
}

int32_t GetBaseObjectValue(const S_BASE& base, uint32_t dwPost) {
  const S_COLL_PIECE* p = GetBasePostObject(base, dwPost);
  return p != nullptr ? Truncate(p->pGroup->fHitPoints) : 0;
}

int32_t AddBaseObjectValue(const S_BASE& base, uint32_t dwPost, float fAmount) {
  S_COLL_PIECE* p = GetBasePostObject(base, dwPost);
  if (p == nullptr) return 0;
  S_STAGE_GROUP_STATE& group = *p->pGroup;
  // The inner max keeps the upper bound from falling below the lower one, for which std::clamp is
  // undefined. With a maximum of 300, 250 + 100 gives 300, and 10 - 9.5 gives 0.5, which the next
  // step turns into 0.
  float fValue = std::clamp(group.fHitPoints + fAmount, 0.0f, std::max(group.fMaxHitPoints, 0.0f));
  if (fValue < 1.0f) fValue = 0.0f;
  group.fHitPoints = fValue;
  return Truncate(fValue);
}

int32_t GetBaseObjectMax(const S_BASE& base, uint32_t dwPost) {
  const S_COLL_PIECE* p = GetBasePostObject(base, dwPost);
  return p != nullptr ? std::max(Truncate(p->pGroup->fMaxHitPoints), 1) : 1;
}

void AddBaseObjectLevel(const S_BASE& base, uint32_t dwPost, int32_t nAmount) {
  S_COLL_PIECE* p = GetBasePostObject(base, dwPost);
  if (p == nullptr) return;
  // The sum is made in 64 bits, so a large amount cannot overflow before the clamp.
  const int64_t nLevel = static_cast<int64_t>(p->pGroup->nPercent) + nAmount;
  p->pGroup->nPercent = static_cast<int32_t>(std::clamp<int64_t>(nLevel, 0, 100));
}

bool IsBaseObjectIdle(const S_BASE& base, uint32_t dwPost) {
  const S_COLL_PIECE* p = GetBasePostObject(base, dwPost);
  return p != nullptr ? p->dwMotionState == kStageMotionClosed : dwPost == 0;
}

bool IsBaseObjectState2(const S_BASE& base, uint32_t dwPost) {
  const S_COLL_PIECE* p = GetBasePostObject(base, dwPost);
  return p != nullptr ? p->dwMotionState == kStageMotionOpen : dwPost == 2;
}

bool IsBaseObjectBusy(const S_BASE& base, uint32_t dwPost) {
  const S_COLL_PIECE* p = GetBasePostObject(base, dwPost);
  return p != nullptr ? p->dwDamageState > 1 : dwPost == 1;
}

void SyncBasePostSides(const S_BASE& base) {
  CStageBaseManager* pManager = CStageBaseManager::Get();
  if (pManager == nullptr || EntryOf(base) == nullptr) return;
  for (uint32_t p = 0; p < S_BASE::kPostCount; ++p) {
    // A gate whose post has state 0 keeps its present side.
    if (base.m_Post[p].m_dwState == 0) continue;
    if (S_COLL_PIECE* pGate = GetBasePostObject(base, p)) pGate->pGroup->dwSide = base.m_dwSide;
  }
  pManager->SetSideObjectsSide(base.m_dwIndex, base.m_dwSide);
}

bool SetupBaseFromStage(S_BASE* pBase, const S_BASE_STAGE_PLACES& places) {
  CStageBaseManager* pManager = CStageBaseManager::Get();
  const S_STAGE_BASE_ENTRY* pEntry = pBase != nullptr ? EntryOf(*pBase) : nullptr;
  if (pEntry == nullptr) return false;
  S_BASE& base = *pBase;
  const bool bResuming = GetGameModeState().TestFlags(kGameModeFlagResume);

  // 1. Posts.
  const uint32_t dwPosts = std::min(pEntry->m_nGateCount, S_BASE::kPostCount);
  for (uint32_t p = 0; p < dwPosts; ++p) {
    S_VECTOR4 vAngles, vPosition;
    // A gate without a pose leaves its post untouched, but p still advances, so posts and gate
    // slots keep the same numbers.
    if (!pManager->GetGatePose(base.m_dwIndex, p, &vAngles, &vPosition)) continue;
    S_BASE::S_POST& post = base.m_Post[p];
    post.m_vPos[0] = vPosition.x, post.m_vPos[1] = vPosition.y, post.m_vPos[2] = vPosition.z, post.m_vPos[3] = 1.0f;
    post.m_fHeading = WrapHeading(vAngles.y);
    float vAhead[4];
    GetPointAlongHeading(post.m_vPos, post.m_fHeading, kPostAhead, vAhead);
    post.m_dwAreaNode = GetAreaIdAt(vAhead);
    SetPostRectangle(&post);
    // A resumed battle keeps the gate and post states it already has; the pose, area and rectangle
    // above are rebuilt either way.
    if (!bResuming) {
      pManager->SetGateState(base.m_dwIndex, p, kGateLife, kGateLife, kGateThird, base.m_dwSide);
      post.m_dwState = kPostStateSet;
    }
  }

  // 2. Points, in order while room lasts.
  uint32_t dwNext = 0;
  // Returns the index used, or kNoPoint once the array is full. With nine slots and kind 0, five
  // spawn points take 0 to 4, two generated points 5 and 6, the entry point 7 and the first
  // position 8; the second position then gets kNoPoint.
  auto add = [&](const float (&v)[4], uint32_t dwState) -> uint32_t {
    if (dwNext >= S_BASE::kPointCount) return kNoPoint;
    Copy4(v, base.m_Point[dwNext].m_vPos);
    base.m_Point[dwNext].m_dwState = dwState;
    return dwNext++;
  };
  const bool bKind0or2 = base.m_dwPlaceKind == 0 || base.m_dwPlaceKind == 2;
  const uint32_t dwSpawns = std::min(places.dwSpawnPointCount, S_BASE_STAGE_PLACES::kSpawnPointCount);
  for (uint32_t i = 0; i < dwSpawns; ++i) add(places.avSpawnPoint[i], base.m_dwPlaceKind == 1 ? 2u : 1u);
  if (bKind0or2 && places.generatePoint) {
    for (uint32_t i = 0; i < 2; ++i) {
      float v[4];
      if (places.generatePoint(base, i, v)) add(v, 5);
    }
  }
  if (base.m_Post[0].m_dwState != 0) {
    float v[4];
    float fHeading = 0.0f;
    GetBaseEntryPointAhead(base, 0, v, &fHeading);
    v[3] = fHeading;
    base.m_dwWord2 = add(v, 0);
  }
  const uint32_t dwPositions = std::min(places.dwPositionCount, S_BASE_STAGE_PLACES::kPositionCount);
  for (uint32_t i = 0; i < dwPositions; ++i) {
    Copy4(places.avPosition[i], base.m_vPosition[i]);
    // The positions are all stored above, but just the first two of kinds 0 and 2 also become
    // points, with their indices kept in m_dwWordPair.
    if (bKind0or2 && i < 2) base.m_dwWordPair[i] = add(places.avPosition[i], base.m_dwPlaceKind == 0 ? 4u : 3u);
  }

  // 3. The base's position.
  if (base.m_dwPlaceKind != 1 && base.m_dwPlaceKind != 4) {
    // Elements 12 to 14 of a row-vector matrix are its translation, here the object's place in the
    // world.
    if (const S_COLL_PIECE* pMain = pEntry->m_pMainObject) {
      base.m_vUnnamed[0] = pMain->mWorld.m[12], base.m_vUnnamed[1] = pMain->mWorld.m[13];
      base.m_vUnnamed[2] = pMain->mWorld.m[14], base.m_vUnnamed[3] = 1.0f;
    } else if (const CBattleState* pState = GetBattleState();
               pState != nullptr && base.m_dwPlaceNode < kAreaNodeCount) {
      Copy4(pState->m_AreaNode[base.m_dwPlaceNode].m_vPos, base.m_vUnnamed);
    }
  }

  // 4. Sides.
  SyncBasePostSides(base);
  return true;
}
