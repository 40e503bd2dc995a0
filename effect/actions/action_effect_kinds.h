// The per-kind operations of the action effects: for each of the 56 kinds, its start
// (fills the slot; false refuses), its frame update (false ends it) and the condition
// under which a motion change may start it. A null start refuses every start, a null
// update lets the slot live on, a null condition never starts from a motion change.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

class CActData;

namespace Effect {

class CActionEffectManager;
struct S_ACTION_EFFECT;

inline constexpr uint32_t kActionEffectKindCount = 56;

struct S_ACTION_EFFECT_KIND {
  bool (*pfnStart)(CActionEffectManager* pManager, CActData* pOwner, S_ACTION_EFFECT* pSlot);
  bool (*pfnUpdate)(CActionEffectManager* pManager, S_ACTION_EFFECT* pSlot);
  bool (*pfnCondition)(CActionEffectManager* pManager, CActData* pActor);
};

// The game's table, kActionEffectKindCount entries indexed by kind.
const S_ACTION_EFFECT_KIND* GetActionEffectKinds();

// The start of the kinds whose start shows nothing.
bool ActionEffectCallback_ReturnTrue(CActionEffectManager* pManager, CActData* pOwner, S_ACTION_EFFECT* pSlot);
// Battle sound 57 at the owner, kept, with the owner's model as the attach source;
// false only without a model.
bool ActionEffectCallback_StartSound57(CActionEffectManager* pManager, CActData* pOwner, S_ACTION_EFFECT* pSlot);
// A point of an outline chain: between two of the n nodes by the phase of the cycle,
// pulled toward the first player view's camera; false when a node is missing.
bool GetOutlinePoint(CActionEffectManager* pManager, CActData* pActor, const uint32_t* pdwNodes, uint32_t dwCount,
                     float fCycle, float fPhase, S_VECTOR4* pvPoint);

}  // namespace Effect
