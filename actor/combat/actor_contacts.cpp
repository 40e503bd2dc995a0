/*
 * Finds which actors touch each frame and settles the result: contact hits, trampling, shoves and
 * pushing bodies apart. ResolveActorContacts enters each actor of the model chain into a quadtree
 * over the ground plane, with copies in neighbouring leaves, so that only actors sharing a leaf
 * are compared. A first pass over the leaves delivers hits and shoves, and a second one separates
 * overlapping bodies. The tree's cells and items come from fixed pools that InitContactTree must
 * rewind before each build; when a pool runs out, cells stay unsplit or copies are dropped.
 */
#include "actor/combat/actor_contacts.h"

#include <algorithm>
#include <cmath>

#include "actor/combat/hit_reactions.h"
#include "actor/combat/received_attack.h"
#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_life.h"
#include "actor/core/action_mgr_state.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "actor/motion/act_motion_player.h"
#include "actor/action/linked_attacks.h"
#include "battle/core/game_mode_state.h"

namespace {

constexpr float kContactPi = 3.14159265358979f;
// Contact hits reach only what lies within this angle of the attacker's facing, and a
// shove turns its target at most this far from the charger's course.
constexpr float kContactConeAngle = kContactPi / 6.0f;
constexpr int32_t kContactLastCell = kContactGridCells - 1;
constexpr uint32_t kContactSideNone = 3;
constexpr int16_t kContactMotionMountStop = 147;
constexpr int16_t kContactMotionRiderStop = 72;
constexpr int16_t kContactMotionStacked = 51;
constexpr int16_t kContactMotionClash = 416;
// First of a run of motions: ShoveAlly adds the bearing class of the shove to it.
constexpr int16_t kContactMotionShove = 256;
constexpr int16_t kContactMotionMountedPush = 66;
constexpr int32_t kContactOfficerClassEnd = 47;
constexpr float kContactChargeSpeed = 14.0f;

// Tests a flag of the row of the motion the actor is playing now; an actor without such a row has
// none of the flags.
bool ContactRowBit(const CActData* pActor, uint32_t dwBit) {
  const S_MOTION_ROW* pRow = GetActMotionRow(pActor, pActor->m_nMotion);
  return pRow != nullptr && TestRowBit(pRow->adwFlags, dwBit);
}

// Actors about to play one of these motions are never hit, shoved or trampled.
bool ContactIsUntouchableNext(const CActData* pActor) {
  switch (pActor->m_nNextMotion) {
    case 389:
    case 408:
    case 22:
    case 64:
    case 65:
      return true;
    default:
      return false;
  }
}

// The side an actor counts as: its officer entry's, else side 3 (no battle state, or a
// number without an officer entry).
uint32_t ContactSideOf(CActData* pActor) { return pActor->GetSide(kContactSideNone); }

// The bound keeps the shift defined for any side number. Actors without an officer entry count as
// side 3, so bit 3 of a mask stands for them.
bool ContactSideIn(uint32_t dwMask, uint32_t dwSide) { return dwSide < 32 && (dwMask & (1u << dwSide)) != 0; }

bool ContactIsHumanKind(const CActData* pActor) { return pActor->m_nActKind >= 0 && pActor->m_nActKind <= 6; }

bool ContactIsSiegeKind(const CActData* pActor) { return pActor->m_nActKind >= 10 && pActor->m_nActKind <= 14; }

bool ContactIsPlayerActor(const CActData* pActor) {
  return (pActor->m_dwActFlags & (kActFlagPlayer1 | kActFlagPlayer2)) != 0;
}

// Moves x and z only, leaving the height alone. The anchor takes the same step, so its offset from
// the position is kept.
void ContactMove(CActData* pActor, float fScale, const float (&v)[4]) {
  for (int i = 0; i < 3; i += 2) {
    pActor->m_vPos[i] += fScale * v[i];
    pActor->m_vAnchorPos[i] += fScale * v[i];
  }
}

// Appends at the tail, so a cell's list keeps the order of insertion. Setting bChanged lets the
// next SplitContactCell look at the cell again.
void ContactLinkItem(S_CONTACT_CELL* pCell, S_CONTACT_ITEM* pItem) {
  pItem->pNext = nullptr;
  pItem->pPrev = pCell->pLast;
  if (pCell->pLast != nullptr) {
    pCell->pLast->pNext = pItem;
  } else {
    pCell->pFirst = pItem;
  }
  pCell->pLast = pItem;
  // The count only decides "two or more" and "crowded": it stops at its byte's top.
  if (pCell->bCount < 0xff) ++pCell->bCount;
  pCell->bChanged = 1;
}

// The child of a split cell that holds the cell coordinates.
S_CONTACT_CELL* ContactChildFor(S_CONTACT_CELL* pCell, int32_t nCellX, int32_t nCellZ) {
  const int32_t nHalf = pCell->wSize / 2;
  // Bit 0 of the index is the upper half in x and bit 1 the upper half in z. SplitContactCell lays
  // out the children with i % 2 and i / 2 to match, so the two must change together.
  const uint32_t i = (nCellX >= pCell->bX + nHalf ? 1u : 0u) + (nCellZ >= pCell->bZ + nHalf ? 2u : 0u);
  return pCell->apChild[i];
}

// A new item, or null when the pool cannot give it: copies leave room for the primary
// items still to come.
S_CONTACT_ITEM* ContactTakeItem(S_CONTACT_TREE* pTree, bool bCopy) {
  int32_t nLimit = static_cast<int32_t>(kContactItemCount);
  // With 10 actors still to be entered, copies are refused once only 10 items are left, while
  // primary items may use the pool to its end.
  if (bCopy) nLimit -= pTree->nItemsReserved;
  if (pTree->nItemsUsed < 0 || pTree->nItemsUsed >= nLimit) return nullptr;
  return &pTree->aItems[pTree->nItemsUsed++];
}

S_CONTACT_CELL* ContactAddItem(S_CONTACT_TREE* pTree, CActData* pActor, int32_t nCellX, int32_t nCellZ, int16_t nSpread,
                               int16_t nIndex, const S_CONTACT_CELL* pExcluded, bool bCopy) {
  S_CONTACT_CELL* pLeaf = FindContactLeaf(pTree, nCellX, nCellZ);
  // A border copy that falls into the leaf already holding the actor would pair the actor with
  // itself, so it is dropped.
  if (pLeaf == pExcluded) return nullptr;
  S_CONTACT_ITEM* pItem = ContactTakeItem(pTree, bCopy);
  if (pItem == nullptr) return nullptr;
  pItem->pActor = pActor;
  pItem->nCellX = static_cast<int16_t>(std::clamp(nCellX, 0, kContactLastCell));
  pItem->nCellZ = static_cast<int16_t>(std::clamp(nCellZ, 0, kContactLastCell));
  pItem->nIndex = nIndex;
  pItem->nSpread = nSpread;
  ContactLinkItem(pLeaf, pItem);
  return pLeaf;
}

}  // namespace

int32_t GetContactCellCoord(float fWorld) {
  // NaN fails both tests and lands on 0.
  if (!(fWorld >= 0.0f)) return 0;
  const float fCell = fWorld / static_cast<float>(kContactCellUnits);
  // Compared as a float before the cast, because converting an infinite or huge value to an
  // integer is undefined.
  if (!(fCell < static_cast<float>(kContactLastCell))) return kContactLastCell;
  return static_cast<int32_t>(fCell);
}

void InitContactTree(S_CONTACT_TREE* pTree) {
  S_CONTACT_CELL& root = pTree->aCells[0];
  root = S_CONTACT_CELL{};
  root.wSize = static_cast<uint16_t>(kContactGridCells);
  pTree->nCellsUsed = 1;
  pTree->nItemsUsed = 0;
  pTree->nItemsReserved = 0;
}

// Walks down from the root. A split links all four children at once, so a null first child marks a
// leaf. Coordinates outside the grid end up in an edge leaf.
S_CONTACT_CELL* FindContactLeaf(S_CONTACT_TREE* pTree, int32_t nCellX, int32_t nCellZ) {
  S_CONTACT_CELL* pCell = &pTree->aCells[0];
  while (pCell->apChild[0] != nullptr) pCell = ContactChildFor(pCell, nCellX, nCellZ);
  return pCell;
}

S_CONTACT_CELL* AddContactItem(S_CONTACT_TREE* pTree, CActData* pActor, int32_t nCellX, int32_t nCellZ, int16_t nSpread,
                               int16_t nIndex, const S_CONTACT_CELL* pExcluded) {
  return ContactAddItem(pTree, pActor, nCellX, nCellZ, nSpread, nIndex, pExcluded, false);
}

// Splits a crowded leaf by one level and deals its items out to the four children. The children
// are not split in turn; that waits until a later insertion reaches them.
void SplitContactCell(S_CONTACT_TREE* pTree, S_CONTACT_CELL* pCell) {
  if (pCell == nullptr || pCell->bChanged == 0) return;
  // Cleared even when the cell is not split, so an unchanged cell is not examined twice.
  pCell->bChanged = 0;
  if (pCell->bCount < kContactSplitItems || pCell->wSize <= 1 || pCell->apChild[0] != nullptr) return;
  // Without four free cells the leaf simply stays crowded: its pairs are still found, at the cost
  // of more comparisons.
  if (pTree->nCellsUsed < 0 || pTree->nCellsUsed + 4 > static_cast<int32_t>(kContactCellCount)) return;
  const uint16_t wHalf = static_cast<uint16_t>(pCell->wSize / 2);
  for (uint32_t i = 0; i < 4; ++i) {
    S_CONTACT_CELL* pChild = &pTree->aCells[pTree->nCellsUsed++];
    *pChild = S_CONTACT_CELL{};
    pChild->bX = static_cast<uint8_t>(pCell->bX + (i % 2) * wHalf);
    pChild->bZ = static_cast<uint8_t>(pCell->bZ + (i / 2) * wHalf);
    pChild->wSize = wHalf;
    pCell->apChild[i] = pChild;
  }
  S_CONTACT_ITEM* pItem = pCell->pFirst;
  // The parent must end up empty: its count of 0 is what makes both passes of ResolveActorContacts
  // skip it.
  pCell->pFirst = pCell->pLast = nullptr;
  pCell->bCount = 0;
  const int32_t nX0 = pCell->bX;
  const int32_t nZ0 = pCell->bZ;
  const int32_t nX1 = nX0 + pCell->wSize;
  const int32_t nZ1 = nZ0 + pCell->wSize;
  while (pItem != nullptr) {
    // Read before relinking, because ContactLinkItem overwrites pNext.
    S_CONTACT_ITEM* pNext = pItem->pNext;
    S_CONTACT_CELL* pOwn = ContactChildFor(pCell, pItem->nCellX, pItem->nCellZ);
    ContactLinkItem(pOwn, pItem);
    if (pItem->nSpread > 0) {
      // Each split uses up one step of the spread, and copies inherit the reduced value, so an
      // item stops spreading after a few levels however deep the tree grows.
      --pItem->nSpread;
      // Children that already hold the actor. In a block of 8 starting at 0, an item at (3, 3)
      // belongs to child 0; its neighbours (4, 2), (2, 4) and (4, 4) put one copy each into
      // children 1, 2 and 3, and the other neighbours add nothing.
      const S_CONTACT_CELL* apDone[4] = {pOwn, nullptr, nullptr, nullptr};
      uint32_t dwDone = 1;
      for (int32_t dz = -1; dz <= 1; ++dz) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dz == 0) continue;
          const int32_t nX = pItem->nCellX + dx;
          const int32_t nZ = pItem->nCellZ + dz;
          // ContactChildFor does not check that a coordinate lies in the parent and would file an
          // outside neighbour under the wrong child.
          if (nX < nX0 || nX >= nX1 || nZ < nZ0 || nZ >= nZ1) continue;
          S_CONTACT_CELL* pChild = ContactChildFor(pCell, nX, nZ);
          if (std::find(apDone, apDone + dwDone, pChild) != apDone + dwDone) continue;
          apDone[dwDone++] = pChild;
          S_CONTACT_ITEM* pCopy = ContactTakeItem(pTree, true);
          if (pCopy == nullptr) continue;
          *pCopy = S_CONTACT_ITEM{
              nullptr,       nullptr,       pItem->pActor, static_cast<int16_t>(nX), static_cast<int16_t>(nZ),
              pItem->nIndex, pItem->nSpread};
          ContactLinkItem(pChild, pCopy);
        }
      }
    }
    pItem = pNext;
  }
}

// Enters an actor in the leaf under its position and in up to four side neighbours that its margin
// reaches. Larger model kinds get a wider margin and more spread; a kind of 3 or above gets no
// margin, hence no border copies.
void InsertContactActor(S_CONTACT_TREE* pTree, CActData* pActor, uint32_t dwModelKind, int16_t nIndex) {
  static constexpr int16_t kSpread[3] = {2, 3, 7};
  static constexpr float kMargin[3] = {100.0f, 200.0f, 500.0f};
  const int16_t nSpread = dwModelKind < 3 ? kSpread[dwModelKind] : 2;
  const float fMargin = dwModelKind < 3 ? kMargin[dwModelKind] : 0.0f;
  const float fX = pActor->m_vPos[0];
  const float fZ = pActor->m_vPos[2];
  const int32_t nCellX = GetContactCellCoord(fX);
  const int32_t nCellZ = GetContactCellCoord(fZ);
  // Gives up this actor's own reservation, so its copies leave room only for the actors still to
  // come.
  if (pTree->nItemsReserved > 0) --pTree->nItemsReserved;
  S_CONTACT_CELL* pFirst = ContactAddItem(pTree, pActor, nCellX, nCellZ, nSpread, nIndex, nullptr, false);
  if (pFirst == nullptr) return;
  // The position within the block of s x s cells that holds the cell.
  const int32_t nSize = std::max<int32_t>(pFirst->wSize, 1);
  const float fBlock = static_cast<float>(nSize * kContactCellUnits);
  // Relies on leaves starting at multiples of their size. With a leaf of 4 cells, cell 6 lies in
  // the block that starts at cell 4, and the offset is measured from there.
  const float fOffX = fX - static_cast<float>(nCellX / nSize) * fBlock;
  const float fOffZ = fZ - static_cast<float>(nCellZ / nSize) * fBlock;
  S_CONTACT_CELL* apExtra[4] = {};
  uint32_t dwExtra = 0;
  const auto addBorder = [&](int32_t nX, int32_t nZ) {
    S_CONTACT_CELL* pLeaf = ContactAddItem(pTree, pActor, nX, nZ, nSpread, nIndex, pFirst, true);
    if (pLeaf != nullptr) apExtra[dwExtra++] = pLeaf;
  };
  if (nCellX > 0 && fOffX < fMargin) addBorder(nCellX - 1, nCellZ);
  if (nCellZ > 0 && fOffZ < fMargin) addBorder(nCellX, nCellZ - 1);
  if (nCellX < kContactLastCell && fOffX > fBlock - fMargin) addBorder(nCellX + 1, nCellZ);
  if (nCellZ < kContactLastCell && fOffZ > fBlock - fMargin) addBorder(nCellX, nCellZ + 1);
  // Splitting waits until the border items are placed: addBorder recognises the actor's own leaf
  // by comparing with pFirst, which works only while pFirst is still a leaf.
  SplitContactCell(pTree, pFirst);
  for (uint32_t i = 0; i < dwExtra; ++i) SplitContactCell(pTree, apExtra[i]);
}

// Describes the actor as an upright cylinder. Length and yaw stay 0, as TestBodyOverlap reads only
// the centre, height and half width.
void BuildContactBody(CActData* pActor, S_BODY_SHAPE* pBody) {
  pActor->GetCenterPosition(pBody->vCentre);
  pBody->fHeight = pActor->GetBodyParamD();
  pBody->fHalfWidth = pActor->GetBodyParamA();
  pBody->fHalfLength = 0.0f;
  pBody->fYaw = 0.0f;
  pBody->byValid = 0;
}

// Tests two upright cylinders whose vCentre[1] is the bottom of the body. vContact is written only
// on a hit: on A's rim toward B, halfway up the height the two share.
bool TestBodyOverlap(const S_BODY_SHAPE* pA, const S_BODY_SHAPE* pB, float (&vContact)[4]) {
  const float r = pA->fHalfWidth + pB->fHalfWidth;
  const float dx = pB->vCentre[0] - pA->vCentre[0];
  const float dy = pB->vCentre[1] - pA->vCentre[1];
  const float dz = pB->vCentre[2] - pA->vCentre[2];
  // A cheap box test before the square root. The negated form also rejects positions that are not
  // numbers.
  if (!(dx > -r && dx < r && dz > -r && dz < r && dy > -pB->fHeight && dy < pA->fHeight)) return false;
  const float fDist = std::sqrt(dx * dx + dz * dz);
  if (!(fDist < r)) return false;
  // Bodies on the same spot have no direction between them; the contact then falls on A's centre
  // instead of dividing by 0.
  const float fScale = fDist > 0.0f ? pA->fHalfWidth / fDist : 0.0f;
  vContact[0] = pA->vCentre[0] + dx * fScale;
  vContact[1] = pA->vCentre[1] + dy * fScale;
  vContact[2] = pA->vCentre[2] + dz * fScale;
  vContact[3] = pA->vCentre[3];
  const float fBase = std::max(pA->vCentre[1], pB->vCentre[1]);
  const float fTop = std::min(pA->vCentre[1] + pA->fHeight, pB->vCentre[1] + pB->fHeight);
  // A from 0 to 180 and B from 100 to 280 share 100 to 180, so the contact lies at 140.
  vContact[1] = 0.5f * (fBase + fTop);
  return true;
}

namespace {

void ContactFillBody(CActData* pActor, S_CONTACT_BODY* pBody) {
  pBody->pActor = pActor;
  pActor->GetCenterPosition(pBody->vCentre);
  pBody->fRadius = pActor->GetBodyParamA();
  pBody->fHeight = pActor->GetBodyParamD();
  pBody->bLarge = pActor->IsLargeBody() ? 1 : 0;
  const CModelObj* pObj = pActor->m_pModelObj;
  pBody->bSeen = pObj != nullptr && pObj->IsVisible() ? 1 : 0;
  // 0x7f is above every limit ResolveActorContacts sets (100 at most), so an actor without a model
  // entry counts as too far for pushing.
  pBody->bDetail = pObj != nullptr ? pObj->GetMinViewLevel() : 0x7f;
  pBody->bAlways = ContactIsPlayerActor(pActor) || ContactIsSiegeKind(pActor) ? 1 : 0;
}

// Gives the horizontal overlap as a vector from a toward b: radii of 50 and 50 at a distance of 80
// along x give (20, 0, 0). Adding it to b or taking it from a separates them. A null pvOut only
// asks whether they overlap.
bool ContactPushOut(const S_CONTACT_BODY& a, const S_CONTACT_BODY& b, float (*pvOut)[4]) {
  const float dx = b.vCentre[0] - a.vCentre[0];
  const float dy = b.vCentre[1] - a.vCentre[1];
  const float dz = b.vCentre[2] - a.vCentre[2];
  const float r0 = a.fRadius + b.fRadius;
  if (!(dx > -r0 && dx < r0 && dz > -r0 && dz < r0 && dy > -b.fHeight && dy < a.fHeight)) return false;
  float r = r0;
  if (a.bLarge != 0 || b.bLarge != 0) {
    // Long bodies reach as far as their outline does toward the other actor.
    const float fAngle = std::atan2(dx, dz);
    const float fRadiusA = a.bLarge != 0 ? a.pActor->GetBodyParamC(fAngle) : a.fRadius;
    // Seen from b the other actor lies in the opposite direction, hence the half turn.
    const float fRadiusB = b.bLarge != 0 ? b.pActor->GetBodyParamC(fAngle + kContactPi) : b.fRadius;
    r = fRadiusA + fRadiusB;
  }
  const float fDist = std::sqrt(dx * dx + dz * dz);
  if (!(fDist < r)) return false;
  if (pvOut != nullptr) {
    float(&v)[4] = *pvOut;
    if (fDist > 0.0f) {
      const float k = (r - fDist) / fDist;
      v[0] = dx * k;
      v[2] = dz * k;
    } else {
      // With both centres on one spot any direction will do; x is taken, at the full reach.
      v[0] = r;
      v[2] = 0.0f;
    }
    v[1] = 0.0f;
    v[3] = 0.0f;
  }
  return true;
}

}  // namespace

bool GetPushOutVector(CActData* pA, CActData* pB, float (*pvOut)[4]) {
  S_CONTACT_BODY a{};
  S_CONTACT_BODY b{};
  ContactFillBody(pA, &a);
  ContactFillBody(pB, &b);
  return ContactPushOut(a, b, pvOut);
}

// Knocks a human actor aside from a charger's path. dwSideValue names the sides that are left
// alone, the reverse of the mask in ResolveAttackContact, which names those that may be hit.
void ShoveAlly(CActData* pCharger, CActData* pOther, uint32_t dwSideValue) {
  if (!ContactIsHumanKind(pOther)) return;
  if (ContactRowBit(pOther, 14) || ContactRowBit(pOther, 18) || ContactRowBit(pOther, 20)) return;
  if ((pOther->m_dwActFlags & (kActFlagRider | kActFlagCarried | (1u << 23))) != 0) return;
  if (ContactIsUntouchableNext(pOther)) return;
  if (ContactSideIn(dwSideValue, ContactSideOf(pOther))) return;
  if (!GetPushOutVector(pCharger, pOther, nullptr)) return;
  const float fCourse = pCharger->m_fActionAngle;
  const float fToOther = std::atan2(pOther->m_vPos[0] - pCharger->m_vPos[0], pOther->m_vPos[2] - pCharger->m_vPos[2]);
  // A charger on course 0 touching an actor at 90 degrees sends it off at 30, so the shove keeps
  // going roughly forward.
  const float fTurn = std::clamp(WrapActAngle(fToOther - fCourse), -kContactConeAngle, kContactConeAngle);
  pOther->SetActionAngle(fTurn + fCourse);
  // The shoved actor's value must be taken before the charger's own is cut below. From 20, the
  // first actor gets 15 and the charger keeps 16; a second one then gets 12.
  pOther->m_afActionValue[0] = std::max(0.75f * pCharger->m_afActionValue[0], 0.0f);
  pOther->m_afActionValue[1] = 8.0f;
  const uint32_t dwBearing = GetHitBearingClass(pOther->m_fActionAngle, pOther->m_fYaw);
  SetMotion(pOther, static_cast<int16_t>(kContactMotionShove + dwBearing));
  pCharger->m_afActionValue[0] = std::max(0.8f * pCharger->m_afActionValue[0], 0.0f);
}

namespace {

// The trample rule of a mount that touches a target: true when the hit goes through;
// *pbStop when the mount is stopped and its scan ends.
bool ContactTrampleGoesThrough(CActHorse* pHorse, CActData* pTarget, bool* pbStop) {
  // The rider is used without a check, so the caller has to reject riderless mounts first, as
  // ResolveAttackContact does.
  CActData* pRider = pHorse->m_pRider;
  const CGameModeState& mode = GetGameModeState();
  if (GetActBattleState() != nullptr && mode.TestFlags(kGameModeFlagChallenge) && mode.m_nStage == 22) return true;
  if (ContactRowBit(pHorse, 12) || (pHorse->m_dwActFlags & (1u << 27)) != 0 ||
      (pTarget->m_dwActFlags & (1u << 23)) != 0) {
    return true;
  }
  if (pRider->HasSkill(74)) return true;
  const S_ATTACK_ROW* pRiderRow = GetCurrentAttackRow(pRider);
  if (pRiderRow != nullptr && TestRowBit(pRiderRow->adwFlags, 13)) return true;

  // A negative timer is not running and starts at 180; one that is already running is not extended
  // by further contacts.
  if (pHorse->m_fBonusHoldTimer < 0.0f) pHorse->m_fBonusHoldTimer = 180.0f;
  const bool bOfficer = pTarget->m_bUnitClass < kContactOfficerClassEnd;
  pHorse->AddCurrentValue(static_cast<int16_t>(bOfficer ? -10 : -1));
  const bool bStiff = ContactRowBit(pHorse, 14);
  // Read after the cost is taken, so the contact that uses up the last point already counts as
  // exhausted.
  int32_t nStamina = pHorse->m_nCurrentValue;
  const bool bLowRank = pHorse->m_bGrade < 2;
  // Without row bit 14, an exhausted mount stops at any target, and one of grade 0 or 1 stops at
  // an officer even with stamina left.
  if (!bStiff && (nStamina == 0 || (bOfficer && bLowRank))) {
    SetMotion(pHorse, kContactMotionMountStop);
    SetMotion(pRider, kContactMotionRiderStop);
    *pbStop = true;
    return false;
  }
  // Only a mount with row bit 14 gets here with nothing left. The value is read again because the
  // rider's bonus may have changed it.
  if (nStamina == 0) {
    pHorse->m_dwActFlags |= 1u << 18;
    pHorse->ApplyRiderSkillBonus();
    nStamina = pHorse->m_nCurrentValue;
  }
  if (nStamina == 0) return false;
  // A low-grade mount with row bit 14 does an officer no harm but is not stopped either: pbStop
  // stays false and the scan goes on.
  return !bOfficer || !bLowRank;
}

}  // namespace

// Tests one attacker against one target and delivers the hit. True does not mean that something
// was hit: it is returned only when a mount was stopped, and tells the caller to end the
// attacker's scan.
bool ResolveAttackContact(const S_BODY_SHAPE* pBody, CActData* pAttacker, CActData* pOther, uint32_t dwHostileMask) {
  if (pOther == pAttacker || !ContactIsHumanKind(pOther)) return false;
  if ((pOther->m_dwActFlags & (kActFlagRider | kActFlagCarried)) != 0) return false;
  if (ContactRowBit(pOther, 44) || ContactIsUntouchableNext(pOther)) return false;
  if (!ContactSideIn(dwHostileMask, ContactSideOf(pOther))) return false;
  // A mount without a rider has nobody to size its trample from: it makes no contact hits.
  const bool bMount = pAttacker->m_nActKind == kActKindHorse;
  if (bMount && static_cast<CActHorse*>(pAttacker)->m_pRider == nullptr) return false;
  S_BODY_SHAPE other{};
  BuildContactBody(pOther, &other);
  float vContact[4] = {};
  if (!TestBodyOverlap(pBody, &other, vContact)) return false;
  const float fToOther = std::atan2(other.vCentre[0] - pBody->vCentre[0], other.vCentre[2] - pBody->vCentre[2]);
  // At most 30 degrees to either side of the facing: with yaw 0, a touching target at 40 degrees
  // is not hit. An angle that is not a number fails as well.
  if (!(std::fabs(WrapActAngle(fToOther - pAttacker->m_fYaw)) <= kContactConeAngle)) return false;
  if (bMount) {
    bool bStop = false;
    if (!ContactTrampleGoesThrough(static_cast<CActHorse*>(pAttacker), pOther, &bStop)) return bStop;
    CReceivedAttack hit(CReceivedAttack::S_TRAMPLE{}, static_cast<CActHorse*>(pAttacker), pOther, pAttacker->m_vPos,
                        vContact);
    hit.Apply();
  } else {
    CReceivedAttack hit(CReceivedAttack::S_BODY_CONTACT{}, pAttacker, pOther, pAttacker->m_vPos, vContact);
    hit.Apply();
  }
  return false;
}

namespace {

// A push between two bodies of a cell; a moved actor's body follows it.
void ContactPushPair(S_ACTOR_CONTACTS* pContacts, S_CONTACT_BODY& a, S_CONTACT_BODY& b, uint32_t dwWeightA) {
  CActData* pA = a.pActor;
  CActData* pB = b.pActor;
  if (pA == pB || pB->m_pMount != nullptr) return;
  if (pB->m_nActKind == 7 || (pB->m_dwActFlags & kActFlagStuckDetection) != 0) return;
  if (pA->m_nActKind == 0 && pB->m_nActKind == 0) return;
  constexpr uint32_t kLinked = kActFlagRider | kActFlagCarried;
  if ((pA->m_dwActFlags & kLinked) != 0 && (pB->m_dwActFlags & kLinked) != 0) return;
  if (pA->m_nMotion == kContactMotionClash && pB->m_nMotion == kContactMotionClash) return;
  // Players and siege actors are always separated. Other pairs are skipped when neither is seen or
  // both are beyond the detail limit; one near, visible actor is enough to keep the pair.
  if (a.bAlways == 0 && b.bAlways == 0) {
    if (a.bSeen == 0 && b.bSeen == 0) return;
    if (a.bDetail > pContacts->m_nPushDetail && b.bDetail > pContacts->m_nPushDetail) return;
  }
  float v[4] = {};
  if (!ContactPushOut(a, b, &v)) return;
  const uint32_t dwWeightB = pB->GetPushWeight();
  if (!(ContactRowBit(pA, 16) && ContactRowBit(pB, 16))) {
    S_CONTACT_BODY* apMoved[2] = {};
    // The lighter body gives way by the whole overlap, and equal weights share it: an overlap of
    // 20 moves each by 10, A backwards along v and B forwards.
    if (dwWeightA == dwWeightB) {
      ContactMove(pA, -0.5f, v);
      ContactMove(pB, 0.5f, v);
      apMoved[0] = &a;
      apMoved[1] = &b;
    } else if (dwWeightB < dwWeightA) {
      ContactMove(pB, 1.0f, v);
      apMoved[0] = &b;
    } else {
      ContactMove(pA, -1.0f, v);
      apMoved[0] = &a;
    }
    for (S_CONTACT_BODY* pMoved : apMoved) {
      if (pMoved != nullptr) ReleaseLink(pMoved->pActor, true);
    }
    for (S_CONTACT_BODY* pMoved : apMoved) {
      if (pMoved != nullptr) EndClash(pMoved->pActor, false);
    }
    for (S_CONTACT_BODY* pMoved : apMoved) {
      // The bodies belong to the caller's array, so later pairs of the cell are tested against the
      // new positions.
      if (pMoved != nullptr) pMoved->pActor->GetCenterPosition(pMoved->vCentre);
    }
    return;
  }
  // Stacked bodies: the upper of two equal weights, else the lighter, slides off.
  CActData* pSlide = nullptr;
  if (dwWeightA == dwWeightB) {
    pSlide = pB->m_vPos[1] > pA->m_vPos[1] ? pB : pA;
  } else {
    pSlide = dwWeightA < dwWeightB ? pA : pB;
  }
  // An actor already sliding is left alone; queuing the motion again each frame would restart it.
  if (pSlide->m_nMotion == kContactMotionStacked) return;
  pSlide->QueueMotion(kContactMotionStacked, 0.0f, pSlide->m_fMotionFrame, 0.0f, 1);
  pSlide->m_fTurnYawTarget = 0.0f;
  const CUnitMotionData* pUnit = pSlide->GetUnitData();
  pSlide->m_fTurnYawTime = pUnit != nullptr ? GetMotionFrameCount(pUnit->GetRowMotion(kContactMotionStacked)) : 0.0f;
}

}  // namespace

// Runs the cell push on a single pair outside the tree. It still reads m_nPushDetail, which
// ResolveActorContacts sets, and the caller supplies A's weight.
void PushBodies(S_ACTOR_CONTACTS* pContacts, CActData* pA, CActData* pB, uint32_t dwWeightA) {
  S_CONTACT_BODY a{};
  S_CONTACT_BODY b{};
  ContactFillBody(pA, &a);
  ContactFillBody(pB, &b);
  ContactPushPair(pContacts, a, b, dwWeightA);
}

void ResolveActorContacts(S_ACTOR_CONTACTS* pContacts, CModelObj* pFirst, CModelObj* pEnd, uint32_t dwPrevNear) {
  if (pContacts == nullptr || pContacts->m_pTree == nullptr) return;
  if (IsActBattleRunning() && GetGameModeState().TestFlags(kGameModeFlagBattleOver)) return;
  S_CONTACT_TREE* pTree = pContacts->m_pTree;
  InitContactTree(pTree);
  // The larger dwPrevNear is, the lower the limit and the fewer distant pairs are pushed: 45 gives
  // 80, while 20 or less gives 100.
  pContacts->m_nPushDetail = dwPrevNear > 50 ? 70 : dwPrevNear > 40 ? 80 : dwPrevNear > 20 ? 85 : 100;

  const auto isEntered = [](const CModelObj* pObj) {
    // The kind test also protects the cast below, which treats the owner of each entered object as
    // a CActData.
    return (pObj->m_wFlags & kEntryHighlighted) == 0 && pObj->m_pOwner != nullptr && pObj->m_bKind <= kEntryKindSiege;
  };
  // The primary items come first: copies never take the room the remaining actors need.
  int32_t nActors = 0;
  for (CModelObj* pObj = pFirst; pObj != nullptr && pObj != pEnd; pObj = pObj->m_pNext) {
    if (isEntered(pObj)) ++nActors;
  }
  pTree->nItemsReserved = static_cast<int16_t>(std::min<int32_t>(nActors, kContactItemCount));
  int16_t nIndex = 0;
  for (CModelObj* pObj = pFirst; pObj != nullptr && pObj != pEnd; pObj = pObj->m_pNext) {
    if (!isEntered(pObj)) continue;
    InsertContactActor(pTree, static_cast<CActData*>(pObj->m_pOwner), pObj->m_bKind, nIndex++);
  }
  pTree->nItemsReserved = 0;

  const int32_t nCells = std::clamp<int32_t>(pTree->nCellsUsed, 0, kContactCellCount);
  for (int32_t c = 0; c < nCells; ++c) {
    S_CONTACT_CELL& cell = pTree->aCells[c];
    if (cell.bCount < 2) continue;
    // Every item takes a turn as the attacker, so a pair is tried in both directions. Actors that
    // share several leaves are tried in each of them.
    for (S_CONTACT_ITEM* pItemA = cell.pFirst; pItemA != nullptr; pItemA = pItemA->pNext) {
      CActData* pA = pItemA->pActor;
      if (pA->HasUnitFlag13() || (ContactRowBit(pA, 12) && (pA->HasSkill(24) || pA->HasSkill(25)))) {
        S_BODY_SHAPE body{};
        BuildContactBody(pA, &body);
        const uint32_t dwMask = pA->GetSideRecordValue(255);
        for (S_CONTACT_ITEM* pItemB = cell.pFirst; pItemB != nullptr; pItemB = pItemB->pNext) {
          if (pItemB == pItemA || pItemB->pActor->m_pMount != nullptr) continue;
          if (ResolveAttackContact(&body, pA, pItemB->pActor, dwMask)) break;
        }
      } else if (pA->m_pModelObj != nullptr && pA->m_pModelObj->m_bKind == kEntryKindBody && ContactRowBit(pA, 14) &&
                 ContactRowBit(pA, 22) && pA->m_afActionValue[0] >= kContactChargeSpeed) {
        const uint32_t dwSide = pA->GetSideRecordValue(0);
        for (S_CONTACT_ITEM* pItemB = cell.pFirst; pItemB != nullptr; pItemB = pItemB->pNext) {
          if (pItemB != pItemA) ShoveAlly(pA, pItemB->pActor, dwSide);
        }
      }
    }
  }
  // Pushing waits until all cells have had their hits and shoves, so those tests see positions
  // that no push has changed. The tree is not rebuilt as actors move.
  for (int32_t c = 0; c < nCells; ++c) {
    S_CONTACT_CELL& cell = pTree->aCells[c];
    if (cell.bCount < 2) continue;
    uint32_t dwBodies = 0;
    for (S_CONTACT_ITEM* pItem = cell.pFirst; pItem != nullptr && dwBodies < kContactItemCount; pItem = pItem->pNext) {
      // Filled anew for each cell, so an actor pushed in an earlier one appears at its new place
      // and only the remaining overlap is removed.
      ContactFillBody(pItem->pActor, &pTree->aBodies[dwBodies++]);
    }
    for (uint32_t i = 0; i + 1 < dwBodies; ++i) {
      CActData* pA = pTree->aBodies[i].pActor;
      if (pA->m_nActKind == 7) continue;
      // A mounted actor takes part only as the first of a pair and only in this motion;
      // ContactPushPair turns away a mounted second.
      if (pA->m_pMount != nullptr && pA->m_nMotion != kContactMotionMountedPush) continue;
      if ((pA->m_dwActFlags & kActFlagStuckDetection) != 0) continue;
      const uint32_t dwWeight = pA->GetPushWeight();
      for (uint32_t j = i + 1; j < dwBodies; ++j) {
        ContactPushPair(pContacts, pTree->aBodies[i], pTree->aBodies[j], dwWeight);
      }
    }
  }
}
