// The character select (routine kind 3): one player, or two one after the other, choose
// the character they play from the selectable ones, army by army on a ring. The hovered
// character's portrait and information panel show; on request its 3D model, loaded on
// the background job by the menu scene, turns on the screen. Characters of level value
// 24 or more switch between two costume colours. A second player may join while the
// first chooses. Result 0 with the choices in the argument block, 1 when the player went
// back.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/routine.h"
#include "app/save/chara_record.h"
#include "screens/front_end_pieces.h"
#include "screens/story/charasel_lists.h"
#include "ui/draw/prim.h"
#include "ui/draw/ui_particle_emitter.h"
#include "ui/widgets/menu_frame.h"
#include "ui/widgets/ring_selector.h"
#include "ui/widgets/select_info_panel.h"

namespace zeb2 {
class CDX9TexContext;
}
class CInterfaceActMgr;

constexpr uint32_t kCharaSelPackFileId = 33;  // "ui/charasel_r.lzp"

// The officer information panel: its two frames (head strip and rows), the character's
// icon, the level text, the costume icons, the rank row, the experience row, the four
// stat rows and the type row. One run of primitives.
struct alignas(kPrimAlign) COfficerInfoPanel {
  CQuadBlock9 m_aFrame[2];
  CPrimSprt m_Icon;
  CPrimSprt m_aLevel[5];
  CPrimSprt m_aCostume[2];
  CPrimSprtSet41 m_Rank;
  CPrimSprtSet12 m_Experience;
  CPrimSprtSet8 m_aStat[4];
  CPrimSprt m_aType[2];

  // Lays the panel out for a record: 8 rows ending at y 604, or 5 in the challenge mode
  // (no level, rank or experience).
  void Layout(const S_CHARA_RECORD& record, int32_t iChara, bool bChallenge);
};
static_assert(std::is_standard_layout_v<COfficerInfoPanel> &&
              sizeof(COfficerInfoPanel) == PrimRunBytes<CPrimQuad>() * 18 + PrimRunBytes<CPrimSprt>() * (1 + 5 + 2 + 41 + 12 + 32 + 2));

// The other player's badge: the character's icon and the player mark.
struct alignas(kPrimAlign) S_CHARASEL_BADGE {
  CPrimSprt m_Icon;
  CPrimSprt m_Mark;
};
struct alignas(kPrimAlign) S_CHARASEL_PORTRAIT_PAIR {
  CPrimSprt m_Previous;
  CPrimSprt m_Current;
};

class CCharaSelRoutine final : public IRoutine {
 public:
  enum : int32_t {
    kIntro = 0,
    kSelect = 1,
    kConfirmed = 2,
    kModelView = 3,
    kSwitchPicker = 4,
    kLeaving = 5,
    kFinished = 6,
  };
  // Portrait, panel and badge states.
  enum : int32_t { kOpening = 0, kClosing = 1, kShown = 2, kFading = 10, kHidden = 11 };
  static constexpr int32_t kIntroFrames = 40;

  void Init(void* pArgs) override;
  void Release() override;
  bool IsFinished() override { return m_iState == kFinished; }
  void Update() override;
  void Draw() override;

  // The panel follows the character (hidden for 41): a copy of its record, or in the
  // challenge mode the record the challenge plays it with.
  void SetPanelCharacter(int32_t iChara);
  // Shows the character's model in its costume colour; a new character is loaded by the
  // menu scene and starts facing forward.
  void ShowModel(int32_t iChara);
  // Lays out and shows the button guide for the current character and view.
  void ShowGuide(bool bAtOnce);

  S_CHARA_SELECT_ARGS* m_pArgs = nullptr;
  zeb2::CDX9TexContext* m_pPack = nullptr;
  int32_t m_iSelector = 0;
  int32_t m_aiChara[2] = {kCharaSelCharaNone, kCharaSelCharaNone};
  int32_t m_iMode = 0;
  uint8_t m_byKeepMusic = 0;

  int32_t m_iState = kFinished;
  int32_t m_iCounter = 0;
  int32_t m_iPicker = 0;
  S_CHARASEL_LISTS m_Lists;
  uint8_t m_bySecondJoined = 0;
  uint8_t m_bySelectionActive = 0;

  CMenuFrame m_Frame;
  CPrimSprt m_Background;
  CUiParticleEmitter m_aParticles[2];

  S_CHARASEL_PORTRAIT_PAIR m_Portraits;
  int32_t m_iPortraitState = kHidden;
  int32_t m_iPortraitPrevious = kCharaSelCharaNone;
  int32_t m_iPortraitCurrent = kCharaSelCharaNone;
  int32_t m_iPortraitCounter = 0;

  COfficerInfoPanel m_Panel;
  int32_t m_iPanelState = kHidden;
  int32_t m_iPanelChara = kCharaSelCharaNone;
  S_CHARA_RECORD m_PanelRecord;

  S_CHARASEL_BADGE m_Badge;
  int32_t m_iBadgeState = kHidden;
  int32_t m_iBadgeChara = kCharaSelCharaNone;
  int32_t m_iBadgeCounter = 0;

  CRingSelector m_Ring;

  CPrimSprt m_LoadingMark;
  int32_t m_iModelChara = kCharaSelCharaNone;
  uint8_t m_byModelLoaded = 0;
  uint8_t m_byModelShown = 0;
  int32_t m_iCostume = 0;
  float m_fYaw = 0.0f;
  int32_t m_iLoadingCounter = 0;

  // The menu scene this screen made (null when it could not be had: no model shows).
  CInterfaceActMgr* m_pScene = nullptr;

 private:
  void StepIntro();
  void StepSelect();
  void StepConfirmed();
  void StepModelView();
  void StepSwitchPicker();
  void StepModel();
  void StepPortraits();
  void StepBadge();
  void CrossFadeTo(int32_t iChara);
  void OpenBadge(int32_t iChara);
  void CloseBadge();
  void Leave();
  bool TwoCostumes(int32_t iChara) const;
  bool IsChallenge() const { return m_iMode == 4; }
};

void RegisterCharaSelScreen();
