// The options screen's one command menu. Every page empties it, adds its rows (the row
// id is also the label cell of the option pack's label strips), writes the values the
// rows show into the fields below and opens it; the menu then shows each row's value
// to the right of its label: choice words, a gauge or a line of text. It never changes
// a setting itself.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "ui/draw/prim.h"
#include "ui/widgets/command_menu.h"

// Queues nBytes of primitives from pFirst on the screen's queue (nothing without one; the
// queue itself passes over an empty range and one past its last slot).
void QueueOptRange(CPrim* pFirst, size_t nBytes);

// The music list: entry e (0 to 39) plays track GetOptMusicTrack(e); 40 is none.
constexpr int32_t kOptMusicEntryCount = 40;
constexpr int32_t kOptMusicEntryNone = 40;
int32_t GetOptMusicTrack(int32_t iEntry);  // -1 outside 0 to 39
// The CP1251 title of track 0 to 39 and its two short Latin lines (0, 1) for the
// now-playing panel; the empty text outside.
const char* GetOptMusicTitle(int32_t iTrack);
const char* GetOptMusicLine(int32_t iTrack, int32_t iLine);
// "%2d. %s": the list number and the title of the entry's track, or "????" while the
// entry is locked; the empty text for an entry outside 0 to 39. One static buffer that
// the next call overwrites.
const char* FormatMusicRowText(int32_t iEntry, bool bUnlocked);

// The resolution row's names by resolution index (0 to 10); null outside.
constexpr int32_t kOptResolutionCount = 11;
const char* GetOptResolutionName(int32_t iIndex);

// Row ids (label cells) the pages use.
enum EOptRow : int32_t {
  kOptRowGame = 0,
  kOptRowKeyConfig = 1,
  kOptRowSound = 2,
  kOptRowSave = 3,
  kOptRowDisplay = 4,
  kOptRowStaffRoll = 6,
  kOptRowMinimap = 7,
  kOptRowSubtitles = 8,
  kOptRowDefaults = 9,
  kOptRowInvertV = 12,
  kOptRowInvertH = 13,
  kOptRowMusicVolume = 15,
  kOptRowEffectVolume = 16,
  kOptRowVoiceVolume = 17,
  kOptRowMusicTest = 18,
  kOptRowSaveData = 19,
  kOptRowLoadData = 20,
  kOptRowVibration = 21,
  kOptRowFrameSkip = 22,
  kOptRowDetails = 23,
  kOptRowResolution = 24,
  kOptRowWindow = 25,
  kOptRowBrightness = 26,
  kOptRowPreset = 27,
  kOptRowAntialias = 30,
  kOptRowTextureFilter = 31,
};

constexpr uint32_t kOptTextGlyphs = 64;

// What stands beside one row: up to four choice words, or a gauge (bar, fill).
struct alignas(kPrimAlign) S_OPT_ROW_VALUE {
  CPrimSprt m_aChoice[4];
  CPrimSprt m_aGauge[2];
};
static_assert(std::is_standard_layout_v<S_OPT_ROW_VALUE> && sizeof(S_OPT_ROW_VALUE) == PrimRunBytes<CPrimSprt>() * 6);
// The music row's two arrows, then its text.
struct alignas(kPrimAlign) S_OPT_MUSIC_VALUE {
  CPrimSprt m_aArrow[2];
  CPrimSprt m_aGlyph[kOptTextGlyphs];
};
static_assert(std::is_standard_layout_v<S_OPT_MUSIC_VALUE> &&
              sizeof(S_OPT_MUSIC_VALUE) == PrimRunBytes<CPrimSprt>() * (2 + kOptTextGlyphs));

class COptCommand final : public CCommand {
 public:
  // Values of the game, key configuration and sound pages.
  enum : int32_t { kGameMinimap = 0, kGameSubtitles = 1, kGameFrameSkip = 2 };
  enum : int32_t { kKeyInvertV = 0, kKeyInvertH = 1, kKeyVibration = 2 };
  enum : int32_t { kVolumeMusic = 0, kVolumeEffect = 1, kVolumeVoice = 2 };
  enum : int32_t { kDisplayResolution = 0, kDisplayWindow = 1, kDisplayBrightness = 2, kDisplayAntialias = 3,
                   kDisplayFilter = 4 };

  void OnSetup() override;
  void OnUpdate() override;
  void LayoutItem(int32_t nId, float fX, float fY) override;
  void DrawItem(int32_t nId) override;

  // Empties the rows (and the page-bottom placement).
  void ClearRows();
  // Appends an enabled row; nothing past nine rows.
  void AddRow(int32_t nId);
  // The enabled byte of the row with the id (nothing when there is none).
  void SetRowEnabled(int32_t nId, bool bEnabled);
  // Opens the rows (and the header when it is hidden).
  void Open();
  // Closes the rows; bAll closes the header as well (state 11), else it stays (10).
  void Close(bool bAll);
  bool IsShown() const { return m_nState == 2; }
  bool IsClosed() const { return m_nState == kClosedHeaderKept || m_nState == 11; }
  // The music row's entry (kept to 0 to 40) and whether it is unlocked.
  void SetMusicEntry(int32_t iEntry, bool bUnlocked);

  uint32_t m_dwFrame = 0;
  int32_t m_aiGame[3] = {};
  int32_t m_aiKey[3] = {};
  int32_t m_aiVolume[3] = {};
  int32_t m_iMusicEntry = kOptMusicEntryNone;
  int32_t m_iMusicGlyphs = 0;
  uint8_t m_byMusicUnlocked = 0;
  uint8_t m_byMusicRowSelected = 0;
  S_OPT_ROW_VALUE m_aRowValue[kMaxItems];
  S_OPT_MUSIC_VALUE m_Music;
  CPrimSprt m_aResolutionGlyph[kOptTextGlyphs];
  int32_t m_aiDisplay[5] = {};
  int32_t m_iResolutionGlyphs = 0;
  int32_t m_aiDetail[8] = {};  // the game data's display option dwords 58 to 65

  // What a row shows (for the layout and its tests).
  struct S_CHOICE_ROW {
    int32_t nId;
    uint32_t dwStrip;  // 7 or 20 words
    int32_t nFirstWord;
    int32_t nCount;
    bool bGrey;  // drawn grey while the row is disabled
  };
  static const S_CHOICE_ROW* FindChoiceRow(int32_t nId);
  // The value a choice or gauge row shows; -1 for rows without one.
  int32_t GetRowValue(int32_t nId) const;

 private:
  int32_t FindRowSlot(int32_t nId) const;
  void LayoutChoices(S_OPT_ROW_VALUE* pValue, const S_CHOICE_ROW& row, float fX, float fY);
  void LayoutGauge(S_OPT_ROW_VALUE* pValue, int32_t iValue, bool bGrey, float fX, float fY);
  void LayoutMusic(float fX, float fY);
  void LayoutResolution(float fX, float fY);
};

// The option pack, held for the options screen by a small record in the game heap that
// keeps the pack's reference; every page and the command menu reach it here.
namespace zeb2 {
class CDX9TexContext;
}
struct S_OPT_PACK_HOLDER {
  zeb2::CDX9TexContext* m_pPack = nullptr;
};
// Loads "ui/option_r.lzp" into a new holder; false, with a diagnostic and nothing held,
// when the pack or the holder cannot be had.
bool LoadOptionPack();
// Releases the pack and the holder (nothing when none is held).
void ReleaseOptionPack();
// The pack while held, else null.
const zeb2::CDX9TexContext* GetOptionPack();
