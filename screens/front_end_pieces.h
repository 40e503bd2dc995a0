// Small pieces the menu screens share: the confirm and back predicates over the input
// records, the challenge screens' work record, and fixed groups of sprites that panels
// embed as members. Each group is a standard-layout run of primitives laid back to
// back, so one primitive-queue range covers it whole.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "ui/draw/prim.h"

// Player 0 or 1 pressed the menu confirm (bit 3) or back (bit 2) button in this poll;
// false while it is only held. Other player numbers: false.
bool IsPadDownTriggered(uint32_t dwPlayer);
bool IsPadUpTriggered(uint32_t dwPlayer);

// The challenge screens' work record, in the game heap while a challenge screen runs.
struct S_CHALLENGE_WORK {
  int32_t m_iFirst;   // -1 at the start
  int32_t m_iSecond;  // 4 at the start
  uint8_t m_byFlag;   // 0 at the start
};
// Takes the record from the game heap (16-byte aligned) and sets it up; the pointer is
// null when the heap's free bytes do not cover the aligned block or it refuses.
void AllocChallengeWork();
// Returns the record to the game heap and clears the pointer (null: nothing happens).
void FreeChallengeWork();
S_CHALLENGE_WORK* GetChallengeWork();

// The default sprite state: visible sprite, stage mode 0, blend index 3, no texture,
// UV 0,0 to 1,1, opaque white, an empty rectangle at 0,0, depth 0.
void InitPrimSprt(CPrimSprt* pSprite);
// Two or three consecutive sprites in the default state; their owner destroys them.
void InitPrimSprtPair(CPrimSprt* pFirst);
void InitPrimSprtTriple(CPrimSprt* pFirst);

struct alignas(kPrimAlign) CPrimSprtArray5 {
  CPrimSprt m_aSprt[5];
};
static_assert(sizeof(CPrimSprtArray5) == PrimRunBytes<CPrimSprt, CPrimSprt, CPrimSprt, CPrimSprt, CPrimSprt>());
void ConstructPrimSprtArray5(CPrimSprtArray5* pArray);
void DestroyPrimSprtArray5(CPrimSprtArray5* pArray);

// A head sprite and forty more (a text line with its icon).
struct alignas(kPrimAlign) CPrimSprtSet41 {
  CPrimSprtSet41();
  ~CPrimSprtSet41() = default;
  CPrimSprt m_Head;
  CPrimSprt m_aSprt[40];
};
// A head sprite and eleven more.
struct alignas(kPrimAlign) CPrimSprtSet12 {
  CPrimSprtSet12();
  ~CPrimSprtSet12() = default;
  CPrimSprt m_Head;
  CPrimSprt m_aSprt[11];
};
// A head sprite, three and four more.
struct alignas(kPrimAlign) CPrimSprtSet8 {
  CPrimSprtSet8();
  ~CPrimSprtSet8() = default;
  CPrimSprt m_Head;
  CPrimSprt m_aThree[3];
  CPrimSprt m_aFour[4];
};
// The pieces of two nine-piece window frames (a frame and its highlight).
struct alignas(kPrimAlign) CNineSliceFramePair {
  CNineSliceFramePair();
  ~CNineSliceFramePair() = default;
  CPrimSprt m_aFrame[9];
  CPrimSprt m_aHighlight[9];
};
static_assert(std::is_standard_layout_v<CPrimSprtSet41> && sizeof(CPrimSprtSet41) == PrimRunBytes<CPrimSprt>() * 41);
static_assert(std::is_standard_layout_v<CPrimSprtSet12> && sizeof(CPrimSprtSet12) == PrimRunBytes<CPrimSprt>() * 12);
static_assert(std::is_standard_layout_v<CPrimSprtSet8> && sizeof(CPrimSprtSet8) == PrimRunBytes<CPrimSprt>() * 8);
static_assert(std::is_standard_layout_v<CNineSliceFramePair> &&
              sizeof(CNineSliceFramePair) == PrimRunBytes<CPrimSprt>() * 18);
