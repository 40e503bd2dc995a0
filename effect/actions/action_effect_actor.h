// Small readings of an actor that the action effects share.
#pragma once

#include "actor/core/act_base.h"
#include "engine/system/math_helpers.h"

namespace Effect {

// The first or the second player's actor.
inline bool IsPlayerActor(const CActData* pActor) {
  return (pActor->m_dwActFlags & (kActFlagPlayer1 | kActFlagPlayer2)) != 0;
}

// The actor's position with w 1.
inline S_VECTOR4 ActorPosition(const CActData* pActor) {
  return {pActor->m_vPos[0], pActor->m_vPos[1], pActor->m_vPos[2], 1.0f};
}

}  // namespace Effect
