// The save and load screen (routine kind 9): the story's 20 save slots in a scrolling
// list. In save mode (argument word 0) the campaign's progress is stamped into the
// chosen slot and the whole game data written to the save file through the save-data
// worker; in load mode (1) a used slot's progress is copied into the game flow.
// Result 0 after a save (written or not) or a load, 1 when the player backed out.
//
// Main thread only; the save file is written on the worker's thread from a copy of the
// game data, so the screen may go on changing the game data meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/routine.h"
#include "screens/front_end_pieces.h"
#include "ui/draw/prim.h"
#include "ui/draw/ui_particle_emitter.h"
#include "ui/widgets/menu_frame.h"

namespace zeb2 {
class CDX9TexContext;
}
struct S_SAVE_SLOT;

constexpr uint32_t kSaveLoadPackFileId = 36;
constexpr int32_t kSaveLoadModeSave = 0;
constexpr int32_t kSaveLoadModeLoad = 1;

// One laid-out row of the list: its frame, the slot's character icon and plate, the
// difficulty, stage and battle cells, the save time, the story-complete banner and the
// empty-slot plate.
struct alignas(kPrimAlign) S_SAVE_ROW {
  CNineSliceFramePair m_Frame;
  CPrimSprt m_Icon;
  CPrimSprt m_Plate;
  CPrimSprt m_Difficulty;
  CPrimSprt m_Stage;
  CPrimSprt m_Battle;
  CPrimSprt m_aDate[16];
  CPrimSprt m_Banner;
  CPrimSprt m_Empty;
};
static_assert(std::is_standard_layout_v<S_SAVE_ROW> && sizeof(S_SAVE_ROW) == PrimRunBytes<CPrimSprt>() * 41);

// What a slot row shows, from the slot's values; every value that indexes a strip is
// checked first, so a damaged save file shows empty cells rather than other pictures.
struct S_SAVE_ROW_CELLS {
  bool m_bUsed = false;      // story character 0 to 16
  int32_t m_iCharacter = -1;
  int32_t m_iDifficulty = -1;  // 0 to 4, else no cell
  int32_t m_iStage = -1;       // completed stages - 1 (0 to 5), else no stage or battle cell
  int32_t m_iBattle = -1;      // 0 to 18, else no cell
  bool m_bComplete = false;    // six stages won: the banner
};
S_SAVE_ROW_CELLS GetSaveRowCells(const S_SAVE_SLOT& slot);

class CRavokSaveLoadRoutine final : public IRoutine {
 public:
  enum : int32_t { kOpening = 0, kList = 1, kSaving = 2, kLeaveAsk = 3, kLeaving = 4, kFinished = 5 };
  static constexpr int32_t kSlotCount = 20;
  static constexpr int32_t kVisibleRows = 5;
  static constexpr int32_t kMaxTop = kSlotCount - kVisibleRows;
  static constexpr int32_t kListOpening = 0, kListShown = 2, kListScrolling = 10, kListHidden = 11;
  static constexpr int32_t kOpenFrames = 12, kScrollFrames = 8;

  void Init(void* pArgs) override;
  void Release() override;
  bool IsFinished() override { return m_iState == kFinished; }
  void Update() override;
  void Draw() override;

  // Moves the list's cursor to slot n, scrolling as little as keeps it among the five
  // visible rows (animated while the list is shown).
  void MoveListCursor(int32_t n);
  // Lays out row block iRow for slot iSlot at y.
  void LayoutSlotRow(int32_t iRow, int32_t iSlot, float fY);
  // The list's visible position: fractional while scrolling.
  float GetListPosition() const;
  // The y of the save question's box: beside the cursor row.
  float GetSaveQuestionY() const;

  int32_t* m_pArgs = nullptr;
  zeb2::CDX9TexContext* m_pPack = nullptr;
  int32_t m_iMode = kSaveLoadModeSave;
  int32_t m_iState = kFinished;
  int32_t m_iSubStep = 0;
  int32_t m_iCursor = 0;
  uint32_t m_dwNotice = 0;  // the system message of the last notice: 58 saved, 59 not
  char m_szNotice[128] = {};  // the notice with the key-map line under it

  CPrimScissor m_ClipOn;
  CPrimScissor m_ClipOff;
  CPrimVSTrans2D m_ZoomOn;
  CPrimVSTrans2D m_ZoomOff;
  CPrimQuad m_aListFrame[9];
  CPrimSprt m_aGauge[6];
  S_SAVE_ROW m_aRow[6];
  int32_t m_iListState = kListHidden;
  int32_t m_iTop = 0;
  int32_t m_iPrevTop = 0;
  int32_t m_iCounter = 0;
  int32_t m_iCursorShown = 0;
  uint32_t m_dwBlink = 0;
  int32_t m_iRowsLaid = 0;

  CMenuFrame m_Frame;
  CPrimSprt m_Background;
  CUiParticleEmitter m_Particles;

 private:
  void StepOpening();
  void StepList();
  void StepSaving();
  void StepLeaveAsk();
  void StepListAnimation();
  void LayoutList();
  void AskQuestion(bool bSave);
  void ShowNotice(uint32_t dwMessage);
  void ShowModeGuide();
  void Leave(int32_t iResult);
};

void RegisterSaveLoadScreen();
