// The sound page of the options screen: the three volumes, stored and applied at once,
// and the music test: a list of 40 tracks of which the unlocked ones play through the
// music manager, with a now-playing panel that names the track. Leaving the page stops
// the test.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <type_traits>

#include "screens/options/opt_command.h"
#include "ui/draw/prim.h"

class COptionRoutine;

constexpr uint32_t kOptPanelTitleGlyphs = 40;
constexpr uint32_t kOptPanelLineGlyphs = 16;

// The now-playing panel in drawing order: the transform, the frame, the icon, the
// title and the two short lines, the transform's end.
struct alignas(kPrimAlign) S_OPT_NOW_PLAYING {
  CPrimVSTrans2D m_Zoom;
  CPrimQuad m_aFrame[9];
  CPrimSprt m_Icon;
  CPrimSprt m_aTitle[kOptPanelTitleGlyphs];
  CPrimSprt m_aLine[2 * kOptPanelLineGlyphs];
  CPrimVSTrans2D m_ZoomEnd;
};
static_assert(std::is_standard_layout_v<S_OPT_NOW_PLAYING> &&
              sizeof(S_OPT_NOW_PLAYING) == PrimRunBytes<CPrimVSTrans2D, CPrimVSTrans2D>() + PrimRunBytes<CPrimQuad>() * 9 +
                                               PrimRunBytes<CPrimSprt>() * (1 + kOptPanelTitleGlyphs + 2 * kOptPanelLineGlyphs));

class COptSoundPage {
 public:
  enum : int32_t { kOpening = 0, kActive = 1, kClosing = 2, kClosed = 3 };
  enum : int32_t { kMusicIdle = 0, kMusicStarting = 1, kMusicPlaying = 2, kMusicStopping = 3 };
  enum : int32_t { kPanelOpening = 0, kPanelClosing = 1, kPanelShown = 2, kPanelHidden = 11 };
  static constexpr int32_t kRowCount = 5;
  static constexpr int32_t kRowMusicTest = 3;
  static constexpr int32_t kRowDefaults = 4;
  static constexpr int32_t kPanelFrames = 16;
  static constexpr float kPanelWidth = 600.0f;
  static constexpr float kPanelHeight = 128.0f;

  // Once, from the screen's Init.
  void Init(COptionRoutine* pOwner, COptCommand* pCommand);
  void Enter();
  // True once the page has closed.
  bool Update();
  // Right after the page has closed: stops the music test.
  void Leave();
  // Each frame (the screen's tail): the panel's animation and layout.
  void LayoutPanel();
  void DrawPanel();

  COptionRoutine* m_pOwner = nullptr;
  COptCommand* m_pCommand = nullptr;
  int32_t m_iState = kClosed;
  int32_t m_iCursor = 0;
  int32_t m_aiVolume[3] = {};  // music, sound effects, voice
  int32_t m_iMusicState = kMusicIdle;
  uint8_t m_abyUnlocked[kOptMusicEntryCount] = {};
  int32_t m_iListEntry = kOptMusicEntryNone;
  int32_t m_iCurrent = kOptMusicEntryNone;
  int32_t m_iPending = kOptMusicEntryNone;
  int32_t m_iPanelState = kPanelHidden;
  int32_t m_iPanelCounter = 0;
  float m_fPanelX = 0.0f, m_fPanelY = 0.0f;
  float m_fPanelProgress = 0.0f;  // how far it had opened when it began to close
  int32_t m_iShownTrack = -1;
  S_OPT_NOW_PLAYING m_Panel;
  uint32_t m_dwTitleGlyphs = 0;
  uint32_t m_adwLineGlyphs[2] = {};

 private:
  void StepMusicTest();
  void PlayEntry(int32_t iEntry);
  void StopMusicTest();
  void RefreshGuide();
  void SetPanelTexts(int32_t iTrack);
  void OpenPanel();
  void ClosePanel();
  void StoreVolume(int32_t iRow, int32_t iValue);
};
