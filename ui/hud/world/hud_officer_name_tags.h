// The officers' name tags of one player's view: a name plate and a small life gauge over
// each officer seen in the view, and a bobbing marker over each player's riderless
// horse. The player's name-tag button switches between tags for all officers and plates
// only for those nearby, fading out with distance. Positions are screen pixels; sizes
// scale with the resolution.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"
#include "ui/draw/prim.h"
#include "ui/draw/sprite3_group.h"

struct S_HUD_CHARACTER;

class alignas(16) CHudOfficerNameTags {
 public:
  static constexpr uint32_t kMaxTags = 150;
  static constexpr uint32_t kHorseMarkers = 2;
  // Gauge fills by team value; outline and track.
  static constexpr uint32_t kFillColours[3] = {0xffd3de5eu, 0xff4141d2u, 0xff3ca0ffu};
  static constexpr uint32_t kOutlineColour = 0xff000000u;
  static constexpr uint32_t kTrackColour = 0xff6c4d5eu;

  // One element per player, shown and reset, unless it exists; none when the heap is short.
  static void Create(bool bTwoPlayers);
  static void Release();
  // Every element: tags shown, reset.
  static void Restart();

  explicit CHudOfficerNameTags(int32_t nPlayer) : m_nPlayer(nPlayer) {}

  void Reset();
  // The name-tag button, and the bob's frame counter.
  void Update();
  // The tags of the officers seen in the player's view, and the horse markers.
  void Prepare();
  void Draw();

  bool AreTagsShown() const { return m_bTagsShown; }
  void SetTagsShown(bool bShown) { m_bTagsShown = bShown; }
  uint32_t GetGaugeCount() const { return m_dwGaugeCount; }
  uint32_t GetPlateCount() const { return m_dwPlateCount; }
  int32_t GetFrameCounter() const { return m_nFrame; }
  const CSprite3Group& GetGauge(uint32_t i) const { return m_aGauge[i % kMaxTags]; }
  const CPrimSprt& GetPlate(uint32_t i) const { return m_aPlate[i % kMaxTags]; }
  const CPrimSprt& GetHorseMarker(uint32_t p) const { return m_aHorseMarker[p % kHorseMarkers]; }

 private:
  static void OnCharacter(const S_HUD_CHARACTER& character, void* pContext);
  void AddCharacter(const S_HUD_CHARACTER& character);
  void PrepareHorseMarkers();

  int32_t m_nPlayer;
  CSprite3Group m_aGauge[kMaxTags];
  CPrimSprt m_aPlate[kMaxTags];
  CPrimSprt m_aHorseMarker[kHorseMarkers];
  bool m_bTagsShown = true;
  uint32_t m_dwGaugeCount = 0;
  uint32_t m_dwPlateCount = 0;
  int32_t m_nFrame = 0;
  // This frame's view, read once by Prepare.
  float m_fViewWidth = 0.0f;
  float m_fViewHeight = 0.0f;
  uint32_t m_dwOwnActor = 0;
  uint32_t m_dwOwnSide = 0;
  bool m_bViewValid = false;
  S_MATRIX44 m_mWorldToScreen{};
  S_MATRIX44 m_mBillboard{};
};

// Player 0 or 1's element, or null.
CHudOfficerNameTags* GetHudOfficerNameTags(uint32_t dwPlayer);
