// The loading screen: what the battle screen shows while the background job loads a
// battle. The battle's stage picture, then in turn the players' characters, each with
// a loading tip, and a bar that follows the load's progress (the load's 32 steps and
// the items the resource loaders take in). In a normal battle it waits for confirm once
// the load has finished; in a demo battle it goes on by itself, and a button press
// abandons the demo.
//
// Main thread; the progress counters are written by the job's thread and only rise.
#pragma once

#include <cstdint>

#include "screens/battle_menus.h"
#include "ui/draw/prim.h"

inline constexpr uint32_t kLoadingTipGlyphs = 600;
inline constexpr uint32_t kLoadingTipBatch = 300;
inline constexpr uint32_t kLoadingBarSprites = 7;
inline constexpr int32_t kLoadingPictureFrames = 900;
inline constexpr int32_t kLoadingZoomFrames = 120;
inline constexpr uint32_t kLoadingGuideText = 37;
inline constexpr uint32_t kLoadingSoundEffect = 16;
inline constexpr float kLoadingFadeSeconds = 0.25f;
inline constexpr uint32_t kLoadingMusicFadeMs = 200;
// The tips of character n are tip 50 + n.
inline constexpr int32_t kLoadingCharaTipBase = 50;
inline constexpr int32_t kLoadingNoOfficer = 41;

// Update's answers.
inline constexpr int32_t kLoadingRunning = 0;
inline constexpr int32_t kLoadingFinished = 1;
inline constexpr int32_t kLoadingAbandoned = 2;

class alignas(16) CLoadingScreen {
 public:
  enum : int32_t { kStateFadeIn = 0, kStateWaiting = 1, kStateFadeOut = 2, kStateDone = 3 };

  // Made in the game heap (16-byte aligned) when there is none, then set up; none
  // when the heap has no room. The global pointer follows.
  static CLoadingScreen* Create();
  static void Destroy();

  // The progress counters reset; scenario, officers, picture count and demo flag from
  // the game flow and the game mode; the item total from the battle's lists.
  void Setup();
  // The load starts: the archive's loading flag on, the progress taken as it stands,
  // the first picture, the guide hidden, the fade-in and the music's stop.
  void Begin();
  int32_t Update();
  void Draw();

  // The progress value: the item total and the load's 32 steps when complete, else the
  // step plus the items taken in.
  uint32_t GetProgressValue() const;
  float GetFractionOf(uint32_t dwValue) const;
  void StepProgress();
  void SelectPicture(int32_t nPicture);
  void UpdatePicture();
  // Lays a tip out into the glyph sprites; returns the glyphs laid.
  uint32_t LayoutTip(int32_t nTip, bool bStageTip);

  int32_t m_nScenario = 0;
  int32_t m_anOfficer[2] = {kLoadingNoOfficer, kLoadingNoOfficer};
  int32_t m_nPictureCount = 2;
  uint32_t m_dwTipGlyphs = 0;
  uint8_t m_byDemo = 0;
  uint8_t m_byLoadFinished = 0;
  uint8_t m_byAbandon = 0;
  int32_t m_nState = kStateFadeIn;
  int32_t m_nStateCounter = 0;
  // Drawn in this order: the pictures, the zoom, the character, the tip, the reset, the bar.
  CPrimSprt m_StageSprite;
  CPrimSprt m_StageCover;  // the picture again, fading as the bar fills
  CPrimVSTrans2D m_Zoom;
  CPrimSprt m_CharaSprite;
  CPrimSprt m_aGlyph[kLoadingTipGlyphs];
  CPrimVSTrans2D m_Reset;
  CPrimSprt m_aBar[kLoadingBarSprites];
  int32_t m_nPicture = 0;
  int32_t m_nPictureTimer = 0;
  float m_fBarSpeed = 0.0f;
  float m_fShown = 0.0f;
  float m_fTarget = 0.0f;
  uint32_t m_dwTargetValue = 0;
  uint32_t m_dwItemTotal = 0;
};

CLoadingScreen* GetLoadingScreen();

// The loading screen as the battle screen's loading-screen seam.
IBattleLoadingScreen* GetLoadingScreenSeam();
// Registers it (the game entry, at start-up).
void RegisterLoadingScreen();
