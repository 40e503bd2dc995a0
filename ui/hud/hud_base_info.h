// The base and siege-object panel near the top of each player's view, in two parts
// that show and hide on their own:
//  - the name part: while the player's unit stands in a base's area, the base's name
//    in the colour of the side holding it, its strength and two mirrored ornaments; it
//    stays 60 frames after the player leaves the area;
//  - the gauge part: while the player stands at a siege object (a side plan's object,
//    a base's gate, or one of the stage's special objects such as a drawbridge), a
//    round durability gauge titled with the object's name, which shakes for a moment
//    whenever the durability drops.
// The gauge is a dark disc, then two untextured wedges that write only depth over the
// lost part, then the coloured ring, which fails the depth test under the wedges, so
// only the arc of the remaining durability shows.
//
// Main thread only; the battle HUD drives it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

class alignas(16) CHudBaseInfo {
 public:
  static constexpr uint32_t kNameGlyphs = 48;
  static constexpr uint32_t kNumberGlyphs = 4;
  static constexpr uint32_t kTitleGlyphs = 48;
  static constexpr int32_t kLeaveFrames = 60;  // the name stays this long after leaving
  static constexpr int32_t kShakeStart = 8;    // a drop shakes the gauge for 7 frames
  static constexpr int32_t kNoBase = 20;
  static constexpr int32_t kNoSidePlan = 3;
  static constexpr int32_t kNoObject = 4;
  static constexpr int32_t kNoSpecial = 2;
  // Special objects: two per stage for stages 0 to 22.
  static constexpr int32_t kSpecialStages = 23;

  explicit CHudBaseInfo(int32_t nPlayer) : m_nPlayer(nPlayer) {}

  // Stores the two-player layout flag and makes the missing instances (player 0, and
  // player 1 in a two-player battle) in the game heap, each with both parts reset; an
  // instance the heap has no room for is not made.
  static void Create(bool bTwoPlayers);
  // Destroys both instances and empties their pointers.
  static void Destroy();
  // Resets both parts of every instance.
  static void Reset();

  void ResetNamePart();
  void ResetGaugePart();
  // Once a frame, in this order.
  void UpdateNamePart();
  void UpdateGaugePart();
  // Each while its part is shown.
  void LayoutNamePart();
  void LayoutGaugePart();
  // Queues the name block when shown, then the gauge block when shown.
  void Draw();

  bool IsNameShown() const { return m_byNameShown != 0; }
  bool IsGaugeShown() const { return m_byGaugeShown != 0; }

  int32_t m_nPlayer;

  // Name part.
  CPrimSprt m_aOrnament[2];  // left, right (mirrored)
  CPrimQuad m_aNameBar[3];
  CPrimSprt m_aNameGlyph[kNameGlyphs];
  CPrimSprt m_aNumberGlyph[kNumberGlyphs];
  uint8_t m_byNameShown = 0;
  int32_t m_nLeaveTimer = 0;
  int32_t m_nBase = kNoBase;
  int32_t m_nColourSlot = 3;
  int32_t m_nStrength = 0;

  // Gauge part.
  CPrimSprt m_Disc;
  CPrimQuad m_aWedge[2];
  CPrimSprt m_Ring;
  CPrimSprt m_Icon;
  CPrimQuad m_aTitleBar[3];
  CPrimSprt m_aTitleGlyph[kTitleGlyphs];
  uint8_t m_byGaugeShown = 0;
  int32_t m_nShake = 0;
  int32_t m_nSidePlan = kNoSidePlan;
  int32_t m_nGaugeBase = kNoBase;
  int32_t m_nBaseObject = kNoObject;
  int32_t m_nSpecial = kNoSpecial;
  int32_t m_nGaugeColourSlot = 3;
  int32_t m_nValue = 0;
  int32_t m_nMax = 1;
  int32_t m_nPrevValue = 0;

  static constexpr size_t kNameBlockBytes =
      PrimRunBytes<CPrimSprt, CPrimSprt, CPrimQuad, CPrimQuad, CPrimQuad>() +
      PrimRunBytes<CPrimSprt>() * (kNameGlyphs + kNumberGlyphs);
  static constexpr size_t kGaugeBlockBytes =
      PrimRunBytes<CPrimSprt, CPrimQuad, CPrimQuad, CPrimSprt, CPrimSprt, CPrimQuad, CPrimQuad, CPrimQuad>() +
      PrimRunBytes<CPrimSprt>() * kTitleGlyphs;

 private:
  void LayOutBaseName();
  void SetTitle(uint32_t dwIconEntry, const char* pszName);
};

static_assert(offsetof(CHudBaseInfo, m_aNumberGlyph) + sizeof(CHudBaseInfo::m_aNumberGlyph) -
                  offsetof(CHudBaseInfo, m_aOrnament) ==
              CHudBaseInfo::kNameBlockBytes);
static_assert(offsetof(CHudBaseInfo, m_aTitleGlyph) + sizeof(CHudBaseInfo::m_aTitleGlyph) -
                  offsetof(CHudBaseInfo, m_Disc) ==
              CHudBaseInfo::kGaugeBlockBytes);

// The player's instance, or null.
CHudBaseInfo* GetHudBaseInfo(uint32_t dwPlayer);

// The name of special object k (0 or 1) of a stage; the empty text for stages 23 and
// above (and below 0) and for k of 2 or more.
const char* GetHudSpecialObjectName(int32_t nStage, int32_t nObject);
