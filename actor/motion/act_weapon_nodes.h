// Weapon node dynamics: the loose parts of held weapons that their motions do not
// animate. A chain trails behind the weapon (nodes 7 to 10 lag and keep their links 20
// long); a cord runs from the weapon to the wielder's hand, sagging between them, with
// two pendants hanging from it. Both run once the model world has completed the frame's
// node matrices and rewrite the weapon entry's node output in place; the weapon's record
// keeps the result for next frame's lag.
//
// The listed nodes of an entry are its node output's matrices for its level of detail;
// a weapon whose level lists fewer nodes than the cord (20) or the chain (11) uses gets
// no dynamics that frame. Main thread only.
#pragma once

#include <cstdint>

#include "actor/core/model_obj.h"
#include "engine/system/math_helpers.h"

class CActBase;
class CActData;

inline constexpr uint32_t kWeaponNodeRecordCount = 15;
inline constexpr uint32_t kCordNodes = 20;
inline constexpr uint32_t kChainNodes = 11;
// The wielder's hand among the body entry's listed nodes.
inline constexpr uint32_t kCordHandNode = 41;

enum : uint8_t {
  kWeaponNodeCord = 0,
  kWeaponNodeChain = 1,
  kWeaponNodeNone = 2,
};

// Every record of the pool reset (identity nodes, free, kind none, first frame).
void InitWeaponNodeRecords(S_WEAPON_NODE_RECORD* pPool, uint32_t dwCount);
// The first free record, reset and in use with the kind; null when all are used.
S_WEAPON_NODE_RECORD* AllocWeaponNodeRecord(S_WEAPON_NODE_RECORD* pPool, uint32_t dwCount, uint8_t byKind);

// True for the motions during which a chain trails: 0 to 58 but 6, 64 to 134, 256 to
// 319, and 356, 406, 407, 419, 420, 421.
bool IsChainMotion(int32_t nMotion);
bool IsChainMotion(const CActData* pActor);

// The chain over a weapon's listed nodes (dwCount of them); bChainMotion false only
// keeps nodes 0 to 10 as the motion placed them. False when too few nodes are listed.
bool EvaluateWeaponChainNodes(S_MATRIX44* pNodes, uint32_t dwCount, S_WEAPON_NODE_RECORD* pRecord, bool bChainMotion);
// The cord over a weapon's listed nodes and the wielder's hand; bOwnMotion (the weapon
// plays a motion of its own) only keeps nodes 0 to 19. False when too few nodes are
// listed.
bool EvaluateWeaponCordNodes(S_MATRIX44* pNodes, uint32_t dwCount, const S_MATRIX44& mHand,
                             S_WEAPON_NODE_RECORD* pRecord, bool bOwnMotion);

// The same over the actor's entries: the chain of its first held weapon, the cord of its
// second, each with the hand of the actor's body entry. Nothing without both entries'
// completed node output.
void EvaluateWeaponChain(CActData* pActor, S_WEAPON_NODE_RECORD* pRecord);
void EvaluateWeaponCord(CActData* pActor, S_WEAPON_NODE_RECORD* pRecord);

// The character actors' EvaluateSkeleton (slot 14): each held weapon's record, by kind.
void ActDataEvaluateSkeleton(CActBase* pActor);
