// The items on the battlefield: drops placed clear of siege objects and inside their
// area, floating and turning until their lifetime runs out, taken by a player that
// comes near, and their effects (life, gauges, timed power-ups, tactic stock, the
// player's collection counters and points) with the HUD notice of each.
#pragma once

#include <cstdint>

class CActBase;
class CActData;
class CActItem;
class CActWorld;
class CActionMgrState;
struct S_ACT_SNAPSHOT;

inline constexpr uint32_t kItemKindCount = 20;
// Frames over which an item fades out before its lifetime ends.
inline constexpr float kItemFadeFrames = 900.0f;

// The model an item kind shows: the kind, but 11 for kind 18 and 14 for kind 19.
uint32_t GetItemModelNumber(uint32_t dwKind);

// Takes the first inactive of the world's 100 items: activated, appended to the item
// list, kind and number = dwKind, the item model of that number, placed at the
// position with lifetime and age, base height = the position's y. Null when all 100
// are live (or there is no world).
CActItem* CreateItem(CActWorld* pWorld, uint32_t dwKind, const float (&vPosition)[4], float fLifetime, float fAge);

// Drops an item of the kind at the position (moved into its area in a battle, else
// clear of the siege objects) in the active manager's world and starts its effect.
// Nothing when all items are live.
void DropItemAt(const float (&vPosition)[4], uint32_t dwKind, float fLifetime, float fAge);

// Applies the kind's effect to the actor and pushes its notice; false only for a
// tactic-stock item (kind 6) while the stock is full, which then does nothing.
bool ApplyItemEffect(CActData* pActor, uint32_t dwKind);

// A player's pick-up: every live item within 100 of the point 100 above the actor
// (130 of the point 130 above its horse when mounted) whose effect applies is taken.
void PickUpItems(CActData* pPlayer);

// Once per battle frame, even while the rest of the world update is paused: each live
// item within its lifetime ages and moves; any other is deactivated and taken off the
// item list.
void UpdateItems(CActionMgrState& mgr);

// The item slots: 6 ages and fades the item, 7 floats and turns it over the ground
// or water under it.
void ItemRunActionUpdate(CActBase* pActor);
void ItemMove(CActBase* pActor);

// At the resume of an interim-saved battle: the saved items dropped again in order.
void RestoreSavedItems(const S_ACT_SNAPSHOT& snapshot);

// The placement operations of drops (the battle state and the stage reach them
// through the actor services, whose free functions of the same names call here).
struct CActDropPlacement {
  // A position on an area-border cell moves to the centre of the neighbouring cell
  // that belongs to the area's first linked neighbour, on the ground; false when the
  // cell has no area or no such neighbour exists (or there is no battle).
  static bool MovePositionIntoArea(float (&vPosition)[4]);
  // A position inside a standing siege part's bounds moves out to the circle round
  // them and onto the ground; only while the near ground exists.
  static void AdjustPositionForSiege(float (&vPosition)[4]);
};
