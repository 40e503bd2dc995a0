// Small lookups the troop order handlers share: the troop and side of a record, census
// spot and area node places, players' troops and the request post. Every index is
// tested against its none value; a lookup without a battle answers none.
#pragma once

#include <cstdint>

#include "ai/troop/troop_think.h"

struct S_TROOP;
struct S_AREA_PRESENCE;

// The record's troop; null past 80 or without a battle.
S_TROOP* GetOrderTroop(const S_TROOP_AI& record);
// The record's side; 3 without troop or battle.
uint32_t GetOrderTroopSide(const S_TROOP_AI& record);
// The troop's base level and current level (0-4); 2 and 2 without troop.
uint32_t GetOrderTroopBaseLevel(const S_TROOP_AI& record);
uint32_t GetOrderTroopLevel(const S_TROOP_AI& record);
// Troop AI record t of the world; null for t of 80 or more.
S_TROOP_AI* GetOrderTroopAi(const S_TROOP_THINK_WORLD& world, uint32_t dwTroop);
// Census record n of the world; null for n of 100 or more.
const S_AREA_PRESENCE* GetOrderSpot(const S_TROOP_THINK_WORLD& world, uint32_t dwSpot);
// The area node of census spot n; 128 for no spot or a spot without node.
uint32_t GetOrderSpotNode(const S_TROOP_THINK_WORLD& world, uint32_t dwSpot);
// A spot the troop may take: nobody's, or held by a side the troop's side fights.
bool IsOrderSpotCapturable(const S_AREA_PRESENCE& spot, uint32_t dwSide);
// The centre of area node n; (0, 0, 0, 1) for no node.
void GetOrderNodeCentre(uint32_t dwNode, float (&vOut)[4]);
// Base b's area node, gateway entry and alert; node 128, entry 24 and not on alert
// for no base.
uint32_t GetOrderBaseNode(uint32_t dwBase);
bool IsOrderBaseOnAlert(uint32_t dwBase);
// A point in area node n for the troop (the troop index seeds the cell probe).
void PickOrderPointInNode(const S_TROOP_AI& record, uint32_t dwNode, float (&vOut)[4]);
// Player record p's troop (p 0 or 1); 80 when it has none.
uint32_t GetOrderPlayerTroop(uint32_t dwPlayer);
// Game-mode flag bit 1: the AI drives the players' units too.
bool IsOrderAiDrivingPlayers();
// Through the world's request block; false when there is none or it refuses.
bool PostOrderRequest(const S_TROOP_THINK_WORLD& world, uint32_t dwKind, uint32_t dwTroop, uint32_t dwSecond,
                      uint32_t dwBase);
// Marks the troop as having posted an encounter request (troop flag bit 9).
void MarkOrderTroopPosted(const S_TROOP_AI& record);
