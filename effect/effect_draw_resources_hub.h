// The draw resources the hub lends its billboard, custom-particle and post managers,
// taken from its public face once the battle's effect shaders are loaded into the
// table.
#pragma once

#include "effect/shaders/effect_draw_resources.h"

class CEffectHub;

namespace zeb2 {
class CMaterialShaderTable;
}

// The table with the hub's thirteen shader slots, its first effect texture set and its
// heap; empty resources (no table, every slot none) without a hub.
Effect::S_EFFECT_DRAW_RESOURCES MakeEffectDrawResources(CEffectHub* pHub, zeb2::CMaterialShaderTable* pTable);
