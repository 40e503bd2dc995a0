// The per-kind operations of the action effects: for each of the 56 kinds, its start
// (fills the slot; false refuses), its frame update (false ends it) and the condition
// under which a motion change may start it. A null start refuses every start, a null
// update lets the slot live on, a null condition never starts from a motion change.
#pragma once

#include <cstdint>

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

}  // namespace Effect
