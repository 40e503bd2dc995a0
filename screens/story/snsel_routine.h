// The free mode's scenario select (routine kind 4): a list of the battles that have an
// available scenario, then the battle's scenarios, then a difficulty panel. A large
// picture of the highlighted battle, a preview of its scenarios with levels and marks,
// and for the highlighted scenario a detail panel with its description and best record.
// Result 0 with the chosen scenario and difficulty in the argument block, 1 when the
// player backed out (or no scenario is available).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/archive/link_data_archive.h"
#include "app/routine.h"
#include "screens/quad_list_frame.h"
#include "screens/story/snsel_lists.h"
#include "ui/draw/prim.h"
#include "ui/draw/ui_particle_emitter.h"
#include "ui/resources/mes_table.h"
#include "ui/widgets/list_plate.h"
#include "ui/widgets/menu_frame.h"
#include "ui/widgets/select_info_panel.h"

namespace zeb2 {
class CDX9TexContext;
}

constexpr uint32_t kSnSelPackFileId = 31;     // "ui/snsel_r.lzp"
constexpr uint32_t kSnSelMessageFileId = 32;  // "ui/snsel_r.mes": string n describes scenario n

class CSnSelRoutine;

// The screen's two lists step back by dimming in place where the shared list zooms:
// the list the player has gone past stays where it was, darkened, behind the next step.
//
// The battle list: the battle's name in each row.
class CBtlListPlate : public CListPlate {
 public:
  static constexpr uint32_t kRowGlyphs = 40;
  void LayoutPlate(uint32_t dwPhase) override;
  void LayoutRow(uint32_t dwPhase, int32_t nSlot, int32_t nItem, float fX, float fY, bool bCursor) override;
  void DrawPlate(uint32_t dwPhase) override;
  void DrawRow(uint32_t dwPhase, int32_t nSlot) override;

  CPrimQuad m_aFrame[9];
  CPrimSprt m_aGlyph[kRowBlocks * kRowGlyphs];
  CSnSelRoutine* m_pOwner = nullptr;
};

// The selected battle's scenario list: "<player's army> Сценарий" in each row.
class CScnListPlate : public CListPlate {
 public:
  static constexpr uint32_t kRowGlyphs = 44;
  void LayoutPlate(uint32_t dwPhase) override;
  void LayoutRow(uint32_t dwPhase, int32_t nSlot, int32_t nItem, float fX, float fY, bool bCursor) override;
  void DrawPlate(uint32_t dwPhase) override;
  void DrawRow(uint32_t dwPhase, int32_t nSlot) override;

  CPrimQuad m_aFrame[9];
  CPrimSprt m_aGlyph[kRowBlocks * kRowGlyphs];
  CSnSelRoutine* m_pOwner = nullptr;
};

// The level stars and the marks of one scenario row.
struct alignas(kPrimAlign) S_SNSEL_ROW {
  CPrimSprt m_aGlyph[44];
  CPrimQuad m_aStar[6];
  CPrimSprt m_aMark[3];
};
struct alignas(kPrimAlign) S_SNSEL_PREVIEW {
  CPrimQuad m_aFrame[9];
  CPrimSprt m_Header;
  S_SNSEL_ROW m_aRow[kSnSelPerBattle];
};
struct alignas(kPrimAlign) S_SNSEL_DETAIL {
  CPrimQuad m_aFrame[9];
  CPrimSprt m_Header;
  CPrimSprt m_aTitle[44];
  CPrimQuad m_aStar[6];
  CPrimSprt m_aBattleTitle[112];
  CPrimSprt m_aDescription[160];
};
struct alignas(kPrimAlign) S_SNSEL_RECORD {
  CPrimQuad m_aFrame[9];
  CPrimQuad m_aBar[4][3];
  CPrimSprt m_aMark[3];
  CPrimSprt m_aCountA[6];
  CPrimSprt m_aCountB[4];
  CPrimSprt m_aTime[8];
};
static_assert(sizeof(S_SNSEL_ROW) == PrimRunBytes<CPrimSprt>() * 47 + PrimRunBytes<CPrimQuad>() * 6);
static_assert(sizeof(S_SNSEL_PREVIEW) ==
              PrimRunBytes<CPrimQuad>() * 9 + PrimRunBytes<CPrimSprt>() + sizeof(S_SNSEL_ROW) * kSnSelPerBattle);
static_assert(sizeof(S_SNSEL_DETAIL) == PrimRunBytes<CPrimQuad>() * 15 + PrimRunBytes<CPrimSprt>() * 317);
static_assert(sizeof(S_SNSEL_RECORD) == PrimRunBytes<CPrimQuad>() * 21 + PrimRunBytes<CPrimSprt>() * 21);

class CSnSelRoutine final : public IRoutine {
 public:
  enum : int32_t { kOpening = 0, kBattleList = 1, kScenarioList = 2, kDifficulty = 3, kLeaving = 4, kFinished = 5 };
  static constexpr int32_t kPanelShown = 2;
  static constexpr int32_t kPanelHidden = 11;
  // A list's own states for stepping back: the shared list's zoom states, drawn dimmed.
  static constexpr int32_t kListDimming = CListPlate::kZoomingIn;   // 8 frames, then dimmed
  static constexpr int32_t kListUndimming = CListPlate::kZoomingOut;  // 8 frames, then shown
  static constexpr int32_t kListDimmed = CListPlate::kZoomed;
  static constexpr int32_t kListDimFrames = CListPlate::kZoomFrames;

  void Init(void* pArgs) override;
  void Release() override;
  bool IsFinished() override { return m_iState == kFinished; }
  void Update() override;
  void Draw() override;

  // The picture turns to another battle (24: none).
  void ChangePicture(int32_t iBattle);

  S_SCENARIO_SELECT_ARGS* m_pArgs = nullptr;
  zeb2::CDX9TexContext* m_pPack = nullptr;
  CLoadedFile m_MessageFile;
  CMesTable m_Messages;
  int32_t m_iState = kFinished;
  S_SNSEL_LISTS m_Lists;

  CMenuFrame m_Frame;
  CPrimSprt m_Background;
  CUiParticleEmitter m_Particles;

  CQuadListFrame m_Picture;
  int32_t m_iPictureState = kSnSelPictureHidden;
  int32_t m_iPictureCounter = 0;
  int32_t m_iPreviousBattle = kSnSelBattleNone;
  int32_t m_iCurrentBattle = kSnSelBattleNone;

  S_SNSEL_PREVIEW m_Preview;
  int32_t m_iPreviewState = kPanelHidden;
  int32_t m_iPreviewSlot = 0;
  int32_t m_iPreviewRows = 0;

  S_SNSEL_DETAIL m_Detail;
  S_SNSEL_RECORD m_Record;
  int32_t m_iDetailState = kPanelHidden;
  int32_t m_iDetailScenario = kSnSelScenarioNone;
  uint8_t m_byRecord = 0;

  CBtlListPlate m_BattleList;
  CScnListPlate m_ScenarioList;
  CSelectInfoPanel m_Panel;

 private:
  void StepOpening();
  void StepBattleList();
  void StepScenarioList();
  void StepDifficulty();
  void StepPicture();
  void LayoutPicture();
  void LayoutPreview();
  void LayoutDetail();
  void LayoutRecord(const struct S_SCENARIO_RECORD& record);
  void Leave(int32_t iResult, bool bStopMusic);
};

void RegisterSnSelScreen();
