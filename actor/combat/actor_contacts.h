// Contacts between the actors of one frame: every actor with a model entry is sorted
// into a quadtree over the battlefield, and actors that share a cell resolve contact
// hits (a charge, a body blow, a trampling horse), charge shoves of allies and body
// pushes that move overlapping bodies apart. The tree is one preallocated block,
// rebuilt from empty every frame.
#pragma once

#include <cstddef>
#include <cstdint>

class CActData;
class CModelObj;
struct S_BODY_SHAPE;

// The tree covers 192 x 192 cells of 500 world units from the origin.
inline constexpr int32_t kContactCellUnits = 500;
inline constexpr int32_t kContactGridCells = 192;
inline constexpr uint32_t kContactItemCount = 600;
inline constexpr uint32_t kContactCellCount = 18432;
// A leaf splits once it holds this many items.
inline constexpr uint32_t kContactSplitItems = 20;

struct S_CONTACT_ITEM {
  S_CONTACT_ITEM* pPrev;
  S_CONTACT_ITEM* pNext;
  CActData* pActor;
  int16_t nCellX;
  int16_t nCellZ;
  int16_t nIndex;   // insertion index of the actor
  int16_t nSpread;  // how many more splits copy the item into neighbouring cells
};

struct S_CONTACT_CELL {
  S_CONTACT_ITEM* pFirst;
  S_CONTACT_ITEM* pLast;
  S_CONTACT_CELL* apChild[4];  // child i: x offset (i mod 2) x half, z offset (i / 2) x half
  uint8_t bX;                  // origin, in cells
  uint8_t bZ;
  uint16_t wSize;  // in cells
  uint8_t bCount;
  uint8_t bChanged;
};

// What the push tests read of one actor of a cell, taken once per cell: the body (centre,
// radius, height, whether its radius depends on the direction) and its view state.
struct S_CONTACT_BODY {
  CActData* pActor;
  float vCentre[4];
  float fRadius;
  float fHeight;
  uint8_t bLarge;
  uint8_t bSeen;     // its model is visible in a view
  uint8_t bAlways;   // a player or a siege engine: pushed whether seen or not
  uint8_t bDetail;   // its model's detail level
};

struct S_CONTACT_TREE {
  S_CONTACT_ITEM aItems[kContactItemCount];
  S_CONTACT_CELL aCells[kContactCellCount];  // taken in blocks of four; cell 0 the root
  int16_t nCellsUsed;
  int16_t nItemsUsed;
  // Primary items still to come in this pass: copies leave them room in the pool.
  int16_t nItemsReserved;
  // The bodies of the cell whose pushes are being resolved.
  S_CONTACT_BODY aBodies[kContactItemCount];
};
// The block the actor manager allocates for the tree.
inline constexpr size_t kContactTreeBytes = sizeof(S_CONTACT_TREE);

// The actor manager's contact record.
struct S_ACTOR_CONTACTS {
  S_CONTACT_TREE* m_pTree;
  int32_t m_nPushDetail;  // body pushes of unseen computer actors stop above this detail level
};

// The per-frame pass over the model world's entries from pFirst up to (not including)
// pEnd, or the whole list when pEnd is null; dwPrevNear is the model world's count of
// near visible entries of the previous frame, which sets the push detail threshold.
void ResolveActorContacts(S_ACTOR_CONTACTS* pContacts, CModelObj* pFirst, CModelObj* pEnd, uint32_t dwPrevNear);

// --- the quadtree ------------------------------------------------------------------------
// One root cell of size 192 at the origin, no items.
void InitContactTree(S_CONTACT_TREE* pTree);
// Inserts the actor with the spread and border copies of its model kind (0 body, 1
// horse, 2 siege engine). Items beyond the pool are dropped.
void InsertContactActor(S_CONTACT_TREE* pTree, CActData* pActor, uint32_t dwModelKind, int16_t nIndex);
S_CONTACT_CELL* FindContactLeaf(S_CONTACT_TREE* pTree, int32_t nCellX, int32_t nCellZ);
// Adds one item to the leaf of (x, z) unless that is pExcluded; returns the leaf (null
// when the pool is full or the leaf was excluded).
S_CONTACT_CELL* AddContactItem(S_CONTACT_TREE* pTree, CActData* pActor, int32_t nCellX, int32_t nCellZ,
                               int16_t nSpread, int16_t nIndex, const S_CONTACT_CELL* pExcluded);
void SplitContactCell(S_CONTACT_TREE* pTree, S_CONTACT_CELL* pCell);
// The cell coordinate of a world coordinate, clamped to 0 ... 191 (NaN gives 0).
int32_t GetContactCellCoord(float fWorld);

// --- contacts between two actors ---------------------------------------------------------
void ShoveAlly(CActData* pCharger, CActData* pOther, uint32_t dwSideValue);
// A contact hit of the attacker on the other actor; true when the attacker's scan stops.
bool ResolveAttackContact(const S_BODY_SHAPE* pBody, CActData* pAttacker, CActData* pOther, uint32_t dwHostileMask);
void PushBodies(S_ACTOR_CONTACTS* pContacts, CActData* pA, CActData* pB, uint32_t dwWeightA);

// The contact body of an actor: the centre position as base, height, radius, upright.
void BuildContactBody(CActData* pActor, S_BODY_SHAPE* pBody);
// Whether two upright body cylinders overlap; the contact point on overlap.
bool TestBodyOverlap(const S_BODY_SHAPE* pA, const S_BODY_SHAPE* pB, float (&vContact)[4]);
// Whether A and B overlap; the vector that moves B out of A when pvOut is given.
bool GetPushOutVector(CActData* pA, CActData* pB, float (*pvOut)[4]);
