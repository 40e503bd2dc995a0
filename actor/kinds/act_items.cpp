/*
 * Runs the life of battlefield items: a drop claims a slot of the world's item pool, is aged and
 * moved each frame, and leaves when its time is up or a player takes it. The pool's active marks
 * and m_ItemList describe the same items, so creating and removing one must change both.
 * DropItemAt settles the place first and then calls CreateItem; UpdateItems reaches the ageing and
 * moving functions through the item's operation table. PickUpItems lets ApplyItemEffect decide
 * whether an item in reach is used up.
 */
#include "actor/kinds/act_items.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_life.h"
#include "actor/core/act_snapshot.h"
#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/services/actor_effect_services.h"
#include "actor/services/act_ground_query.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/rules/survival_waves.h"
#include "battle/services/battle_hud_services.h"
#include "battle/troops/player_info.h"
#include "engine/system/math_values.h"
#include "stage/managers/stage_siege_manager.h"
#include "stage/stage_coll_world.h"
#include "stage/world/stage_object.h"
#include "view/terrain/landscape.h"

namespace {

// The numbers are data, not just labels: the first four index the life amounts in ApplyItemEffect,
// and the kinds also serve as model numbers and are stored in saved battles.
enum : uint32_t {
  kItemLife50 = 0,
  kItemLife100 = 1,
  kItemLife200 = 2,
  kItemLife400 = 3,
  kItemGauge = 4,
  kItemFullRestore = 5,
  kItemTacticStock = 6,
  kItemFullGauge = 7,
  kItemFullCharge = 8,
  kItemAttackUp = 9,
  kItemDefenceUp = 10,
  kItemSpeedUp = 11,
  kItemCollectionA = 12,
  kItemCollectionB = 13,
  kItemPoints50 = 14,
  kItemPoints100 = 15,
  kItemPoints200 = 16,
  kItemTimedBattle = 17,
  kItemShortSpeedUp = 18,
  kItemPoints10 = 19,
};

constexpr uint32_t kSkillLifeBoost = 10;
constexpr float kSkillBoost = 1.25f;
constexpr float kItemFloatHeight = 60.0f;
constexpr float kItemBobHeight = 20.0f;
constexpr float kItemWaterDepth = 50.0f;
constexpr float kPickUpReach = 100.0f;
constexpr float kMountedPickUpReach = 130.0f;
constexpr float kMinSiegeDirection = 0.0000119209f;

// Null when there is no active manager; CreateItem and PickUpItems both accept a null world and do
// nothing.
CActWorld* ActiveWorld() {
  CActionMgrState* pMgr = GetActiveActionMgrState();
  return pMgr != nullptr ? pMgr->m_pActWorld : nullptr;
}

// The record of the actor's player (flag bit 0 the first, bit 1 the second); null for
// any other actor.
S_PLAYER_RECORD* PlayerRecordOf(const CActData* pActor) {
  if ((pActor->m_dwActFlags & kActFlagPlayer1) != 0) return &GetPlayerInfo().m_Player[0];
  if ((pActor->m_dwActFlags & kActFlagPlayer2) != 0) return &GetPlayerInfo().m_Player[1];
  return nullptr;
}

// The mark of a points notice: 1 on difficulty 2, 2 on 3 and 4.
uint32_t PointsMark() {
  const int32_t nDifficulty = GetGameModeState().m_nDifficulty;
  if (nDifficulty == 2) return 1;
  return nDifficulty == 3 || nDifficulty == 4 ? 2 : 0;
}

// The hit starts zeroed, so the height is 0 if the ground query leaves it untouched.
float GroundHeightAt(const float (&vPosition)[4]) {
  S_GROUND_HIT hit{};
  GetGroundAt(vPosition, &hit);
  return hit.fHeight;
}

// Takes signed numbers so that a neighbour at -1 is refused before it is cast to unsigned for the
// cell index.
bool IsAreaCellInGrid(int32_t x, int32_t z) {
  return x >= 0 && z >= 0 && x < static_cast<int32_t>(kAreaGridSize) && z < static_cast<int32_t>(kAreaGridSize);
}

}  // namespace

uint32_t GetItemModelNumber(uint32_t dwKind) {
  if (dwKind == kItemShortSpeedUp) return kItemSpeedUp;
  if (dwKind == kItemPoints10) return kItemPoints50;
  return dwKind;
}

CActItem* CreateItem(CActWorld* pWorld, uint32_t dwKind, const float (&vPosition)[4], float fLifetime, float fAge) {
  if (pWorld == nullptr) return nullptr;
  for (CActItem& item : pWorld->m_aItem) {
    if (item.m_bActive != 0) continue;
    item.Activate();
    pWorld->m_ItemList.Append(&item);
    item.m_dwItemKind = dwKind;
    // The narrower copies hold the kind without loss, as kinds run from 0 to 19.
    item.m_bUnitType = static_cast<uint8_t>(dwKind);
    item.m_nOfficer = static_cast<int16_t>(dwKind);
    item.SetPosition(vPosition[0], vPosition[1], vPosition[2], vPosition[3]);
    item.m_fLifetime = fLifetime;
    item.m_fAge = fAge;
    item.m_fBaseHeight = vPosition[1];
    return &item;
  }
  return nullptr;
}

void DropItemAt(const float (&vPosition)[4], uint32_t dwKind, float fLifetime, float fAge) {
  // Works on a copy, so the caller's position stays as it was while the placement moves the drop.
  float vAt[4];
  std::memcpy(vAt, vPosition, sizeof(vAt));
  // The siege adjustment runs only when there is no battle or the move into the area failed; a
  // failed move leaves vAt unchanged, so the adjustment starts from the original place.
  if (GetActBattleState() == nullptr || !CActDropPlacement::MovePositionIntoArea(vAt)) {
    CActDropPlacement::AdjustPositionForSiege(vAt);
  }
  CActItem* pItem = CreateItem(ActiveWorld(), GetItemModelNumber(dwKind), vAt, fLifetime, fAge);
  if (pItem == nullptr) return;
  // CreateItem was given the model number, so the real kind is put back here. A kind 19 drop is
  // created as 14 and keeps 14 in m_bUnitType and m_nOfficer, but m_dwItemKind becomes 19 and the
  // pick-up gives 10 points, not 50. This must come before the effect is started, which is handed
  // the item.
  pItem->m_dwItemKind = dwKind;
  if (IActorEffectServices* pEffects = GetActorEffectServices()) pEffects->PlayItemEffect(pItem);
}

// The result tells PickUpItems whether the item is used up. True does not mean that anything
// changed: a collection item taken by an actor without a player record is still consumed and still
// pushes its notice.
bool ApplyItemEffect(CActData* pActor, uint32_t dwKind) {
  if (pActor == nullptr) return false;
  if (dwKind == kItemTacticStock && pActor->m_cLevel >= pActor->m_cLevelMax) return false;
  const bool bLifeBoost = pActor->HasSkill(kSkillLifeBoost);
  const float fLifeScale = bLifeBoost ? kSkillBoost : 1.0f;
  bool bBoosted = false;
  S_PLAYER_RECORD* pRecord = PlayerRecordOf(pActor);
  switch (dwKind) {
    case kItemLife50:
    case kItemLife100:
    case kItemLife200:
    case kItemLife400: {
      constexpr float kAmount[4] = {50.0f, 100.0f, 200.0f, 400.0f};
      // Skill 10 raises the amount by a quarter, so kind 2 gives 250 instead of 200. The index is
      // valid because only kinds 0 to 3 reach this case.
      pActor->ApplyLifeDamage(kAmount[dwKind] * fLifeScale, false);
      bBoosted = bLifeBoost;
      break;
    }
    case kItemGauge:
      pActor->AddGaugeValue(1000.0f);
      break;
    case kItemFullRestore:
      // The full restore uses fixed amounts: skill 10 neither scales them nor marks the notice as
      // boosted.
      pActor->ApplyLifeDamage(1000.0f, false);
      pActor->AddGaugeValue(1000.0f);
      pActor->ChargeGaugeUnlessSpecial(1000.0f);
      break;
    case kItemTacticStock:
      pActor->m_cLevel = static_cast<int8_t>(std::min<int32_t>(pActor->m_cLevel + 1, pActor->m_cLevelMax));
      break;
    case kItemFullGauge:
      // bBoosted goes in by address and is read again after the switch to choose the notice mark.
      SetEffectTimer(pActor, kEffectTimerFullGauge, TimerLength(pActor, 600.0f, &bBoosted));
      break;
    case kItemFullCharge:
      pActor->ChargeGaugeUnlessSpecial(1000.0f);
      SetEffectTimer(pActor, kEffectTimerFullCharge, TimerLength(pActor, 1800.0f, &bBoosted));
      break;
    case kItemAttackUp:
      SetEffectTimer(pActor, kEffectTimerAttackUp, TimerLength(pActor, 1800.0f, &bBoosted));
      break;
    case kItemDefenceUp:
      SetEffectTimer(pActor, kEffectTimerDefenseUp, TimerLength(pActor, 1800.0f, &bBoosted));
      break;
    case kItemSpeedUp:
      SetEffectTimer(pActor, kEffectTimerSpeedUp, TimerLength(pActor, 1800.0f, &bBoosted));
      break;
    case kItemShortSpeedUp:
      // Uses the same timer as kind 11 but asks for a third of its length, 600 against 1800.
      SetEffectTimer(pActor, kEffectTimerSpeedUp, TimerLength(pActor, 600.0f, &bBoosted));
      break;
    case kItemCollectionA:
      // The counter stops at 7, and at 4 for the other collection; a further item is still taken
      // and leaves the count as it is.
      if (pRecord != nullptr) pRecord->m_nItemCount12 = std::clamp(pRecord->m_nItemCount12 + 1, 0, 7);
      break;
    case kItemCollectionB:
      if (pRecord != nullptr) pRecord->m_nItemCount13 = std::clamp(pRecord->m_nItemCount13 + 1, 0, 4);
      break;
    case kItemPoints50:
    case kItemPoints100:
    case kItemPoints200:
    case kItemPoints10: {
      const int32_t nPoints = dwKind == kItemPoints50    ? 50
                              : dwKind == kItemPoints100 ? 100
                              : dwKind == kItemPoints200 ? 200
                                                         : 10;
      if (pRecord != nullptr) AwardPlayerPoints(pRecord, 0, nPoints);
      break;
    }
    case kItemTimedBattle:
      // Only the timed (challenge) battle does anything with it: its pick-up window.
      if (GetGameModeState().TestFlags(kGameModeFlagChallenge)) OpenPickupWindow();
      break;
    default:
      // Not an item kind: nothing to apply, and no notice (the HUD knows kinds 0-19).
      return true;
  }
  const bool bPoints = dwKind == kItemPoints50 || dwKind == kItemPoints100 || dwKind == kItemPoints200 ||
                       dwKind == kItemPoints10;
  // The mark means different things by kind: points items carry the difficulty mark, the others 1
  // if boosted. A 200-point item on difficulty 3 sends 2.
  PushItemNotice(pActor, dwKind, bPoints ? PointsMark() : (bBoosted ? 1u : 0u));
  return true;
}

void PickUpItems(CActData* pPlayer) {
  CActWorld* pWorld = ActiveWorld();
  if (pPlayer == nullptr || pWorld == nullptr) return;
  const CActBase* pCentre = pPlayer;
  float fReach = kPickUpReach;
  if (pPlayer->m_pMount != nullptr) {
    pCentre = pPlayer->m_pMount;
    fReach = kMountedPickUpReach;
  }
  const float cx = pCentre->m_vPos[0];
  // Raising the centre by the reach puts the lowest point of the sphere at the actor's own height.
  // On level ground at 0 an item floats between 40 and 80, so on foot the level reach varies from
  // 80 to about 98 as it bobs.
  const float cy = pCentre->m_vPos[1] + fReach;
  const float cz = pCentre->m_vPos[2];
  const float fReach2 = fReach * fReach;
  CActList<CActItem, kWorldItemCount>& list = pWorld->m_ItemList;
  uint32_t i = 0;
  // The loop ends when the list returns null for an index past its end. After a removal i stays
  // put, because the next item now stands at that index.
  while (CActItem* pItem = list[i]) {
    const float dx = pItem->m_vPos[0] - cx;
    const float dy = pItem->m_vPos[1] - cy;
    const float dz = pItem->m_vPos[2] - cz;
    const uint32_t dwKind = pItem->m_dwItemKind;
    // The distance test must come first, since ApplyItemEffect changes the actor and may run only
    // for items in reach. The negated form also treats a NaN distance as out of reach.
    if (!(dx * dx + dy * dy + dz * dz <= fReach2) || !ApplyItemEffect(pPlayer, dwKind)) {
      ++i;
      continue;
    }
    if (IActorEffectServices* pEffects = GetActorEffectServices()) pEffects->PlayItemPickupEffect(pPlayer, dwKind);
    pItem->Deactivate();
    list.Remove(pItem);
  }
}

void UpdateItems(CActionMgrState& mgr) {
  if (mgr.m_pActWorld == nullptr) return;
  CActList<CActItem, kWorldItemCount>& list = mgr.m_pActWorld->m_ItemList;
  uint32_t i = 0;
  while (CActItem* pItem = list[i]) {
    // Age is tested before it is advanced, so an item that reaches its lifetime in this call still
    // moves, fully faded, and is removed in the next one.
    if (pItem->m_fAge < pItem->m_fLifetime) {
      pItem->CreateUpdateAction();
      pItem->Move();
      ++i;
      continue;
    }
    pItem->Deactivate();
    list.Remove(pItem);
  }
}

// Opacity falls in a straight line over the last 900 frames: 450 left gives 0.5. An item whose
// whole lifetime is shorter than that starts out partly faded.
void ItemRunActionUpdate(CActBase* pActor) {
  CActItem* pItem = static_cast<CActItem*>(pActor);
  pItem->m_fAge += GetActFrameStep();
  const float fRemaining = pItem->m_fLifetime - pItem->m_fAge;
  pItem->m_fAlpha = fRemaining >= kItemFadeFrames ? 1.0f : std::max(fRemaining / kItemFadeFrames, 0.0f);
}

void ItemMove(CActBase* pActor) {
  CActItem* pItem = static_cast<CActItem*>(pActor);
  S_GROUND_HIT hit{};
  // The top two bits of m_bShipSlot go into the ground query as input, and the whole byte is then
  // replaced by what the query returns.
  hit.bKind = pItem->m_bShipSlot & 0xc0;
  GetGroundAt(pItem->m_vPos, &hit);
  pItem->m_bShipSlot = hit.bKind;
  float fWater = 0.0f;
  const S_VECTOR4 vAt{pItem->m_vPos[0], pItem->m_vPos[1], pItem->m_vPos[2], 1.0f};
  if (!StageGetWaterHeight(vAt, &fWater)) fWater = 0.0f;
  // The item rests on whichever is higher, the ground or a level 50 below the water. With water at
  // 200 that level is 150: ground at 100 gives a base of 150 with an upright normal, ground at 180
  // gives 180 with its own normal.
  const float fLevel = fWater - kItemWaterDepth;
  if (fLevel > hit.fHeight) {
    pItem->m_fBaseHeight = fLevel;
    pItem->m_vGroundNormal[0] = 0.0f;
    pItem->m_vGroundNormal[1] = 1.0f;
    pItem->m_vGroundNormal[2] = 0.0f;
  } else {
    pItem->m_fBaseHeight = hit.fHeight;
    std::memcpy(pItem->m_vGroundNormal, hit.vNormal, sizeof(pItem->m_vGroundNormal));
  }
  CActBase::BaseMove(pItem);
  // One degree per frame step, and the same angle drives the bobbing, so a full turn takes 360
  // steps and holds one rise and fall. The height is written last and replaces whatever BaseMove
  // left there.
  pItem->m_fYaw = WrapActAngle(pItem->m_fYaw + GetActFrameStep() * (zeb2::kPi / 180.0f));
  pItem->m_vPos[1] = pItem->m_fBaseHeight + kItemFloatHeight + kItemBobHeight * std::cos(pItem->m_fYaw);
}

void RestoreSavedItems(const S_ACT_SNAPSHOT& snapshot) {
  if (!GetGameModeState().TestFlags(kGameModeFlagResume)) return;
  S_SNAP_ITEM_RECORD aItem[kSnapItemCount];
  const uint32_t dwCount = ReadSnapItems(snapshot, aItem);
  for (uint32_t i = 0; i < dwCount; ++i) {
    const S_SNAP_ITEM_RECORD& record = aItem[i];
    // A restored item goes through the full drop, so its place is worked out again and may differ
    // from the saved one.
    DropItemAt(record.vPos, static_cast<uint32_t>(record.nKind), record.fLifetime, record.fAge);
  }
}

// Goes from the cell to its base slot, to that slot's node and to the node's first neighbour,
// checking each number before it is used as an index. The position serves only to find the area,
// so drops in areas with the same node end on the same cell. vPosition is written only on success.
bool CActDropPlacement::MovePositionIntoArea(float (&vPosition)[4]) {
  const CBattleState* pState = GetActBattleState();
  if (pState == nullptr) return false;
  const S_AREA_CELL& cell = pState->m_AreaCell[AreaCellIndex(GetAreaCellOfPosition(vPosition))];
  if (cell.m_byBaseSlot >= kBaseSlotCount) return false;
  const uint32_t dwNodeA = pState->m_BaseSlot[cell.m_byBaseSlot].m_byNode;
  if (dwNodeA >= kAreaNodeCount) return false;
  const S_AREA_NODE& nodeA = pState->m_AreaNode[dwNodeA];
  // A first link that leads nowhere has no neighbour area to move into.
  const uint32_t dwNodeB = nodeA.m_Link[0].m_byNeighbour;
  if (dwNodeB >= kAreaNodeCount) return false;
  if (nodeA.m_Cells.m_pElement == nullptr) return false;
  for (uint32_t i = 0; i < nodeA.m_Cells.m_dwCount; ++i) {
    const uint32_t dwNumber = nodeA.m_Cells.m_pElement[i];
    // Cell numbers run along x first: the number is z times the grid size plus x.
    const int32_t x = static_cast<int32_t>(dwNumber % kAreaGridSize);
    const int32_t z = static_cast<int32_t>(dwNumber / kAreaGridSize);
    if (!IsAreaCellInGrid(x, z)) continue;
    const S_AREA_CELL& border = pState->m_AreaCell[AreaCellIndex({static_cast<uint32_t>(x), static_cast<uint32_t>(z)})];
    // Only cells with flag bit 0 are tried, and the first neighbour that belongs to node B wins,
    // in the order z - 1, z + 1, x - 1, x + 1.
    if ((border.m_byFlags & 1u) == 0) continue;
    const int32_t aNeighbour[4][2] = {{x, z - 1}, {x, z + 1}, {x - 1, z}, {x + 1, z}};
    for (const auto& n : aNeighbour) {
      if (!IsAreaCellInGrid(n[0], n[1])) continue;
      const S_AREA_CELL_COORDS at{static_cast<uint32_t>(n[0]), static_cast<uint32_t>(n[1])};
      if (pState->m_AreaCell[AreaCellIndex(at)].m_byDefaultNode != dwNodeB) continue;
      // Cells are 1000 wide, so cell 3 has its centre at 3500. The height is set to 0 first so
      // that the ground query gets a complete point.
      vPosition[0] = static_cast<float>(n[0]) * 1000.0f + 500.0f;
      vPosition[1] = 0.0f;
      vPosition[2] = static_cast<float>(n[1]) * 1000.0f + 500.0f;
      vPosition[3] = 1.0f;
      vPosition[1] = GroundHeightAt(vPosition);
      return true;
    }
  }
  return false;
}

void CActDropPlacement::AdjustPositionForSiege(float (&vPosition)[4]) {
  if (g_pLandscape == nullptr) return;
  const CStageSiegeManager* pSiege = CStageSiegeManager::Get();
  if (pSiege == nullptr) return;
  const S_VECTOR4 vAt{vPosition[0], vPosition[1], vPosition[2], 1.0f};
  const S_COLL_PIECE* pPiece = pSiege->FindPartAt(vAt);
  if (pPiece == nullptr) return;
  const float cx = (pPiece->vWorldMin.x + pPiece->vWorldMax.x) * 0.5f;
  const float cz = (pPiece->vWorldMin.z + pPiece->vWorldMax.z) * 0.5f;
  const float hx = pPiece->vWorldMax.x - cx;
  const float hz = pPiece->vWorldMax.z - cz;
  // The radius is half the diagonal of the bounds, so the circle passes through their corners.
  // With half sizes 300 and 400 it is 500, and a drop 30 and 40 from the centre moves out to 300
  // and 400.
  const float fRadius = std::sqrt(hx * hx + hz * hz);
  float dx = vPosition[0] - cx;
  float dz = vPosition[2] - cz;
  const float fLength = std::sqrt(dx * dx + dz * dz);
  // At the very centre there is no direction to normalise and the division would blow up, so the
  // drop leaves along +z.
  if (fLength < kMinSiegeDirection) {
    dx = 0.0f;
    dz = 1.0f;
  } else {
    dx /= fLength;
    dz /= fLength;
  }
  vPosition[0] = cx + dx * fRadius;
  vPosition[2] = cz + dz * fRadius;
  vPosition[3] = 1.0f;
  vPosition[1] = GroundHeightAt(vPosition);
}
