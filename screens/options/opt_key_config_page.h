// The key configuration page of the options screen. Either player chooses whose
// controls to set; then that player's camera inversion and vibration, their defaults,
// or the key list, where each of the 20 game actions is bound to a keyboard key and to
// a gamepad input captured from real input. Before the key list opens the page offers
// to set a connected gamepad up by itself. Bindings go straight into the player's key
// map (under CKeyMapLock); the save page writes the maps to disk later.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <type_traits>

#include "app/input/key_map.h"
#include "ui/draw/prim.h"
#include "ui/widgets/list_plate.h"

class COptionRoutine;
class COptCommand;
class CMenuFrame;

// The key list's row names (CP1251), in list order; the empty text outside 0 to 19.
const char* GetKeyConfigActionName(int32_t iRow);
// The key-map entry each list row edits (kKeyConfigOrder); -1 outside 0 to 19.
int32_t GetKeyConfigEntry(int32_t iRow);

// Why a candidate binding is refused (or not).
enum EKeyConfigVerdict : int32_t {
  kKeyConfigAccepted = 0,
  kKeyConfigDuplicate = 1,   // another action of the player has it in that column
  kKeyConfigOtherPlayer = 2, // a controller the other player has taken
};
// The conflict test of a candidate for the player's entry: bKeyboardColumn tells the
// column; the entry itself is not compared. The caller holds CKeyMapLock.
EKeyConfigVerdict TestKeyConfigCandidate(const S_PLAYER_PAD& pad, uint32_t dwEntry, bool bKeyboardColumn,
                                         const S_INPUT_SOURCE& candidate, int32_t iOtherPlayersController);
// The notice for a refusal (CP1251); iOtherPlayer 0 or 1 names the player.
const char* GetKeyConfigRefusalText(EKeyConfigVerdict eVerdict, int32_t iOtherPlayer);

// The first input newly given this poll, in capture order: keys by code, then for each
// connected controller its analog buttons, the four directions of its first hat, and
// its axes crossing the dead zone. False when there is none.
bool CaptureKeyConfigInput(S_INPUT_SOURCE* pCandidate);

class CKeyConfigList final : public CListPlate {
 public:
  static constexpr uint32_t kHeaderGlyphs = 72, kRowGlyphs = 72;
  static constexpr int32_t kCaptureWaiting = 2, kCaptureIdle = 11;
  static constexpr int32_t kItems = 20, kVisibleRows = 9;

  // The plate's frame, its set-up (20 items, 9 rows) and the three headers.
  void LayoutHeaders();
  void LayoutRow(uint32_t dwPhase, int32_t nSlot, int32_t nItem, float fX, float fY, bool bCursor) override;
  void DrawPlate(uint32_t dwPhase) override;
  void DrawRow(uint32_t dwPhase, int32_t nSlot) override;

  struct alignas(kPrimAlign) S_HEADER {
    CPrimQuad m_aFrame[9];
    CPrimSprt m_aGlyph[3][kHeaderGlyphs];
  };
  struct alignas(kPrimAlign) S_ROW_TEXT {
    CPrimSprt m_aGlyph[3][kRowGlyphs];  // action, keyboard, gamepad
  };
  S_HEADER m_Header;
  S_ROW_TEXT m_aRowText[kRowBlocks];
  int32_t m_iPlayer = 0;
  int32_t m_iCapture = kCaptureIdle;
};

class COptKeyConfigPage {
 public:
  enum : int32_t { kPagePlayer = 0, kPageAutoSetup = 1, kPageSettings = 2, kPageKeyList = 3, kPageStay = 4 };
  enum : int32_t { kRowInvertV = 0, kRowInvertH = 1, kRowVibration = 2, kRowKeyList = 3, kRowDefaults = 4 };
  enum : int32_t { kNoPlayer = 2 };
  enum : int32_t { kHelpOpening = 0, kHelpClosing = 1, kHelpShown = 2, kHelpHidden = 11 };
  static constexpr int32_t kRumbleFrames = 24;
  static constexpr int32_t kHelpFrames = 6;
  static constexpr uint32_t kHelpGlyphs = 128;

  // Once, from the screen's Init.
  void Init(COptionRoutine* pOwner, COptCommand* pCommand, CMenuFrame* pFrame, CKeyConfigList* pList);
  void Enter();
  // True when the player has backed out of the player choice.
  bool Update();
  void UpdateHelpPanel();
  void Draw();

  COptionRoutine* m_pOwner = nullptr;
  COptCommand* m_pCommand = nullptr;
  CMenuFrame* m_pFrame = nullptr;
  CKeyConfigList* m_pList = nullptr;
  int32_t m_iPageState = kPagePlayer;
  int32_t m_iNextPageState = kPageStay;
  int32_t m_iStep = 0;
  int32_t m_aiRowKind[5] = {};
  int32_t m_iRowCount = 0;
  int32_t m_iRowCursor = 0;
  int32_t m_iPlayer = kNoPlayer;
  uint8_t m_abyRowEnabled[5] = {};
  int32_t m_aaiKeyRows[2][17] = {};
  int32_t m_aiInvert[4] = {};  // up/down and left/right of player 1, then of player 2
  int32_t m_aiVibration[2] = {};
  int32_t m_iKeyCursor = 0;
  uint8_t m_abyPlayerRow[2] = {};
  uint8_t m_byVibrationRow = 0;
  int32_t m_iCountdown = 0;
  int32_t m_iHelpState = kHelpHidden;
  int32_t m_iHelpCounter = 0;
  float m_afHelpPos[2] = {338.0f, 120.0f};
  struct alignas(kPrimAlign) S_HELP {
    CPrimVSTrans2D m_ZoomOn;
    CPrimQuad m_aFrame[9];
    CPrimSprt m_aGlyph[kHelpGlyphs];
    CPrimVSTrans2D m_ZoomOff;
  };
  S_HELP m_Help;

 private:
  bool Pressed(uint32_t dwBit) const;
  bool Repeat(uint32_t dwBit) const;
  void BuildPlayerRows();
  void BuildSettingsRows();
  void ShowRowGuide(bool bAtOnce);
  void CopyValuesToCommand();
  void StorePlayerValues();
  void ResetPlayerDefaults();
  void ToggleValue();
  void ShowNotice(const char* pszText, bool bQuestion);
  void StepPlayerChoice();
  void StepSettings();
  void StepAutoSetup();
  void StepKeyList();
  void StepCapture();
  void OpenSettings();
};
