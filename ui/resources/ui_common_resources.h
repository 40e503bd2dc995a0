// The UI textures every screen shares: the common UI sheet, the picture of the next
// battle's stage and the pictures of the two players' characters, plus the loading
// tips. One object, made and loaded at start-up, its pictures chosen before each
// battle, unloaded at shut-down. Every widget builder takes it (the holder) and reads
// the sheet from its first field; a null holder or sheet gives primitives marked as
// missing their pictures, which draw nothing.
#pragma once

#include <cstdint>

#include "ui/resources/mes_table.h"

namespace zeb2 {
class CDX9TexContext;
}
class CGameFlow;

// Archive files of the packs.
constexpr uint32_t kUiCommonSheetFileId = 5;    // "ui/station_r.lzp"
constexpr uint32_t kUiLoadingTipsFileId = 6;    // "ui/loading_r.mes"
constexpr uint32_t kUiStagePictureFileId = 90;  // + picture 0 to 23: "ui/battle/btl00_r.lzp" ...
constexpr uint32_t kUiCharaPictureFileId = 114; // + character 0 to 40: "ui/chara/chara00_r.lzp" ...
constexpr uint32_t kUiStagePictureCount = 24;   // 24 = none
constexpr uint32_t kUiCharaPictureCount = 41;   // 41 = none
constexpr uint32_t kUiScenarioCount = 50;

// The stage picture of each scenario.
extern const uint8_t g_abyScenarioPicture[kUiScenarioCount];

class CUiCommonResources {
 public:
  // Makes the object in the game heap once (nothing when it exists; none, with a
  // diagnostic, when the heap is short) and loads it.
  static CUiCommonResources* Create();
  // Unloads the object and returns its memory.
  static void Destroy();

  // Loads the common sheet and then the tips, and releases the three pictures; stops
  // when the sheet does not load. A sheet whose entry cannot be read is named to the
  // player, who is asked whether to go on (app/game_data_notice.h).
  void Load();
  // Frees the tips and releases the three pictures and the sheet.
  void Unload();
  // Chooses the pictures of the next battle from the game flow and loads what changed,
  // keeping what is already loaded. Each picture loads on its own: one that fails stays
  // null with its number unchanged (the next selection tries again) and the others are
  // still loaded.
  void SelectLoadingPictures(const CGameFlow& flow);
  // Releases the three loading pictures (second character, stage, first character) and
  // resets their numbers, so the next selection loads them again.
  void ReleaseLoadingPictures();

  // Counted references, null when not loaded.
  zeb2::CDX9TexContext* m_pSheet = nullptr;
  zeb2::CDX9TexContext* m_pStagePicture = nullptr;
  zeb2::CDX9TexContext* m_apCharaPicture[2] = {};
  uint32_t m_dwStagePicture = kUiStagePictureCount;
  uint32_t m_dwVariant = 0;  // which of the stage picture's variants the loading screen shows (0 to 3)
  uint32_t m_adwChara[2] = {kUiCharaPictureCount, kUiCharaPictureCount};
  uint8_t* m_pbyTips = nullptr;  // the tips file, owned (game heap)
  uint32_t m_dwTipsSize = 0;
  CMesTable m_Tips;

 private:
  void ReleaseStagePicture();
  void ReleaseCharaPicture(uint32_t dwPlayer);
};

// The object made at start-up, or null.
CUiCommonResources* GetUiCommonResources();

// The sheet of a holder; null for a null holder.
inline zeb2::CDX9TexContext* GetUiSheet(const CUiCommonResources* pHolder) {
  return pHolder != nullptr ? pHolder->m_pSheet : nullptr;
}
