// What the battle HUD elements share: each is a plain object in the game heap behind a
// global pointer, one per player where it follows a player.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "app/core/game_heap.h"
#include "battle/core/game_mode_state.h"

namespace hud_detail {

constexpr uint32_t kHudPlayers = 2;

// Blend indices of masked bars: the mask writes only alpha, and the bars drawn over it
// blend by the destination alpha, so they show only inside the mask.
constexpr uint32_t kMaskBlend = 6;
constexpr uint32_t kDestAlphaBlend = 3;

// Players that get an instance: 1, or 2 in a two-player battle.
inline uint32_t HudPlayerCount(bool bTwoPlayers) { return bTwoPlayers ? 2u : 1u; }

// A T built in place in the game heap (16-byte aligned) from the arguments; null when
// the heap has less room than the element.
template <class T, class... TArgs>
T* MakeHudElement(TArgs&&... args) {
  if (GetGameHeap().GetFreeBytes() < sizeof(T)) return nullptr;
  void* p = GameHeapAlloc(16, sizeof(T));
  return p != nullptr ? new (p) T(std::forward<TArgs>(args)...) : nullptr;
}

// Layout offset of a player's elements in a two-player battle.
inline float PlayerOffsetY(int32_t nPlayer) { return 324.0f * static_cast<float>(nPlayer); }

inline bool IsDemoBattle() { return GetGameModeState().TestFlags(kGameModeFlagDemo); }

}  // namespace hud_detail
