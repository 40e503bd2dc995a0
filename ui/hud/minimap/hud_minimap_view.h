// One player's minimap on the screen. The full map is a north-fixed picture of the
// whole stage with a dot for every unit on the field, the troop leaders' markers, the
// pings and the player's arrow; the local map is a disc around the player that turns
// with the player's camera and shows the officers within 3,600 world units, fading at
// the rim. The player's minimap button switches between them; pings may switch a view
// to the full map for a while.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

class CHudMinimap;

class alignas(16) CHudMinimapView {
 public:
  static constexpr uint32_t kDotCount = 300;
  static constexpr uint32_t kMarkerCount = 36;
  static constexpr uint32_t kRingCount = 16;
  enum : int32_t { kModeFullMap = 0, kModeLocal = 1 };

  CHudMinimapView(CHudMinimap* pMinimap, int32_t nIndex);

  // At load and restart: the full map, no restore, no horse, the layouts.
  void Setup();
  // The minimap button, the player's place and facing, the camera's turn, the horse.
  void Update();
  void Prepare();
  void Draw();

  // Shows mode n (0 or 1) now, leaving the player's choice alone.
  void ShowMode(int32_t nMode) { m_nMode = nMode; }
  void SetChosenMode(int32_t nMode) { m_nChosenMode = nMode; }
  void SetRestorePending(bool bPending) { m_bRestorePending = bPending; }

  // --- read by the owner and tests ---
  int32_t GetMode() const { return m_nMode; }
  int32_t GetChosenMode() const { return m_nChosenMode; }
  bool IsRestorePending() const { return m_bRestorePending; }
  float GetMapLeft() const { return m_fLeft; }
  float GetMapTop() const { return m_fTop; }
  float GetMapWidth() const { return m_fMapWidth; }
  float GetMapHeight() const { return m_fMapHeight; }
  const CPrimSprt& GetMapSprite() const { return m_MapSprite; }
  const CPrimSprt& GetDiscMask() const { return m_DiscMask; }
  const CPrimQuad& GetDiscMap() const { return m_DiscMap; }
  const CPrimQuad& GetArrow() const { return m_Arrow; }
  const CPrimSprt& GetDot(uint32_t i) const { return m_aDot[i % kDotCount]; }
  const CPrimSprt& GetMarker(uint32_t i) const { return m_aMarker[i % kMarkerCount]; }
  const CPrimSprt& GetRing(uint32_t i) const { return m_aRing[i % kRingCount]; }
  const CPrimSprt& GetHorseMarker() const { return m_HorseMarker; }
  int32_t GetDotCount() const { return m_nDotCount; }
  int32_t GetTailCount() const { return m_nTailCount; }
  int32_t GetMarkerCount() const { return m_nMarkerCount; }
  int32_t GetRingCount() const { return m_nRingCount; }
  int32_t GetHorseCount() const { return m_nHorseCount; }
  float GetDiscCentreX() const { return m_fDiscX; }
  float GetDiscCentreY() const { return m_fDiscY; }
  float GetDiscRadius() const { return m_fDiscRadius; }

 private:
  void PrepareFullMap();
  void PrepareLocal();
  void SetArrow(float fX, float fY, float fAngle);
  // A square of the half-size around the point, in a colour of the unit table.
  void PlaceDot(CPrimSprt* p, float fX, float fY, float fHalf, uint32_t dwColour);

  CHudMinimap* m_pMinimap;
  int32_t m_nIndex;
  int32_t m_nChosenMode = kModeFullMap;
  int32_t m_nMode = kModeFullMap;
  bool m_bRestorePending = false;
  float m_fPlayerX = 0.0f, m_fPlayerZ = 0.0f, m_fPlayerYaw = 0.0f;
  float m_fMapAngle = 0.0f;
  float m_fSin = 0.0f, m_fCos = 1.0f;
  float m_fHorseX = 0.0f, m_fHorseZ = 0.0f;
  bool m_bHorseShown = false;
  float m_fZoom = 1.0f, m_fScale = 0.004f, m_fMapWidth = 0.0f, m_fMapHeight = 0.0f, m_fLeft = 0.0f, m_fTop = 0.0f;
  float m_fDiscX = 0.0f, m_fDiscY = 0.0f, m_fDiscRadius = 0.0f, m_fRadiusPerUnit = 0.0f;
  // Queued in ranges; each group lies back to back.
  CPrimSprt m_MapSprite;
  CPrimSprt m_DiscMask;
  CPrimQuad m_DiscMap;
  CPrimQuad m_Arrow;
  CPrimSprt m_aDot[kDotCount];
  CPrimSprt m_aMarker[kMarkerCount];
  CPrimSprt m_aRing[kRingCount];
  CPrimSprt m_HorseMarker;
  int32_t m_nDotCount = 0, m_nTailCount = 0, m_nMarkerCount = 0, m_nRingCount = 0, m_nHorseCount = 0;

 public:
  static constexpr bool DiscIsOneRange();
};

// The disc's mask and map are queued as one range.
constexpr bool CHudMinimapView::DiscIsOneRange() {
  return offsetof(CHudMinimapView, m_DiscMap) - offsetof(CHudMinimapView, m_DiscMask) == sizeof(CPrimSprt);
}
static_assert(CHudMinimapView::DiscIsOneRange());
