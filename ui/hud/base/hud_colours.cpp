/*
 * Maps a battle side to a colour slot and a slot to a packed colour. The slot returned for a side
 * is below kHudColourSlotCount, and the two colour getters check theirs again, so either can be
 * called with any number.
 */
#include "ui/hud/base/hud_colours.h"

#include "battle/core/battle_state.h"
#include "ui/draw/ui_prim_helpers.h"

using ui_prim::Rgba;

const uint32_t g_adwHudTextColour[kHudColourSlotCount] = {
    Rgba(0xd0, 0xd0, 0xff, 0xff),
    Rgba(0xff, 0xd0, 0xd0, 0xff),
    Rgba(0xf0, 0xf0, 0xd0, 0xff),
    Rgba(0xe0, 0xe0, 0xe0, 0xff),
};

const uint32_t g_adwHudRingColour[kHudColourSlotCount] = {
    Rgba(0x5e, 0xde, 0xd3, 0xff),
    Rgba(0xd2, 0x41, 0x41, 0xff),
    Rgba(0xff, 0xa0, 0x3c, 0xff),
    Rgba(0xd0, 0xd0, 0xff, 0xff),
};

uint32_t GetHudTextColour(uint32_t dwSlot) {
  return g_adwHudTextColour[dwSlot < kHudColourSlotCount ? dwSlot : kHudColourSlotNone];
}

uint32_t GetHudRingColour(uint32_t dwSlot) {
  return g_adwHudRingColour[dwSlot < kHudColourSlotCount ? dwSlot : kHudColourSlotNone];
}

uint32_t GetHudSideColourSlot(uint32_t dwSide) {
  const CBattleState* pState = GetBattleState();
  // Both tests have to come before m_Side is indexed.
  if (pState == nullptr || dwSide >= kSideCount) return kHudColourSlotNone;
  const uint32_t dwSlot = pState->m_Side[dwSide].m_dwTeam;
  return dwSlot < kHudColourSlotCount ? dwSlot : kHudColourSlotNone;
}
