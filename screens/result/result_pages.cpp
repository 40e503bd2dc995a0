// The six pages of the battle result screen: their steps, panels and sounds.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "battle/tables/battle_texts.h"
#include "screens/result/result_routine.h"
#include "screens/skilltree/skill_tree_data.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_bars.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/panels/info_rows.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/text/font_set.h"
#include "ui/text/glyph_text.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/widget_cycle.h"

namespace {

// Button numbers for ResultPressed, ResultHeld and ResultRepeat, not masks: the zoom button is
// number 0.
constexpr uint32_t kBitZoom = 0, kBitUndo = 1, kBitDecide = 3, kBitDescription = 6;
constexpr uint32_t kBitUp = 11, kBitDown = 12, kBitLeft = 13, kBitRight = 14;
constexpr uint32_t kPanelBarColour = ui_prim::Rgba(255, 255, 255, 128);
constexpr uint32_t kConditionEntry = 33;
constexpr uint32_t kLevelUpEntry = 73;
constexpr uint32_t kGuideNext = 1;
constexpr uint32_t kGuideHorseGrowth = 29;
constexpr uint32_t kGuideWeaponTake = 30, kGuideWeaponChoose = 31, kGuideWeaponChooseOrUndo = 32;
constexpr uint32_t kGuideHorseTake = 33, kGuideHorseChoose = 34, kGuideHorseChooseOrUndo = 35;
constexpr uint32_t kGuideUndoOrDone = 36, kGuideDone = 2;
// An axis at rest reads exactly this value. StepInput takes any other value as a moved stick, with
// no dead zone of its own.
constexpr uint32_t kStickCentre = 127;
// Compared with > after the increment, so free scrolling ends on the fifth frame in a row with the
// stick at rest.
constexpr uint32_t kFreeScrollIdleFrames = 4;

void ResultSe(uint32_t dwId) { PlayUiSe(dwId, 1.0f); }

// One frame of a count, the battle tally's or a horse's growth: its tick and level-up
// sounds, the level-up mark, and counting done once the count has reached its end.
template <class CountStep>
void TakeCountStep(const CountStep& step, uint32_t* pdwCounting, uint8_t* pbyLevelUp) {
  if (step.bTick) ResultSe(kResultSeTick);
  if (step.bLevelUp) {
    ResultSe(kResultSeLevelUp);
    *pbyLevelUp = 1;
  }
  // The pages test this value only against 0, still counting. The mark set above is not cleared
  // here; it stays on until the page's sub-step 0 resets it.
  if (step.bReached) *pdwCounting = 2;
}

// Callers pass a panel's first primitive and the size of the whole panel, so one range draws all
// of it. Without a queue, or with the queue at its range limit, the panel is left out for that
// frame.
void ResultPageQueue(CPrim* pFirst, size_t nBytes) {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue != nullptr && pQueue->GetRangeCount() < CPrimQueue::kMaxRanges) pQueue->AddRange(pFirst, nBytes);
}

void ShowResultGuide(uint32_t dwText, bool bAtOnce) {
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Show(dwText, bAtOnce);
}
void CloseResultGuide() {
  CButtonGuide* pGuide = GetButtonGuide();
  // A hidden guide is left alone, since setting it to closing would bring it back for the length
  // of the closing.
  if (pGuide != nullptr && pGuide->m_nState != kWidgetHidden) {
    pGuide->m_nState = kWidgetClosing;
    pGuide->m_nCounter = 0;
  }
}

const CUiCommonResources* Common() { return GetUiCommonResources(); }

// For texts that cannot be built: the sprites still lie inside the queued panel range, so glyphs
// of an earlier frame would go on being drawn if they were not hidden.
void HideSprites(CPrimSprt* pFirst, uint32_t dwCount) {
  for (uint32_t i = 0; i < dwCount; ++i) pFirst[i].m_Prim.SetHidden(true);
}

// "%d" in the small number font, right-aligned at fRight on line fY.
void BuildResultNumber(CPrimSprt* pGlyphs, uint32_t dwGlyphs, uint32_t dwValue, float fRight, float fY) {
  // Sixteen bytes hold the ten digits of the largest 32-bit value and the end mark.
  char szText[16];
  std::snprintf(szText, sizeof(szText), "%u", dwValue);
  BuildSmallFontText(Common(), PrimHeader(pGlyphs), szText, dwGlyphs, 2, fRight, fY, 16.0f, 32.0f);
}

// A tally row: label cell at (fX, fY), its number right-aligned at fX + 456.
void BuildResultTallyRow(S_RESULT_TALLY_ROW* pRow, const zeb2::CDX9TexContext* pPack, uint32_t dwCell, float fX,
                         float fY, uint32_t dwValue) {
  InitPrimSprt(&pRow->m_Label);
  SetSpriteAtlasCell(g_ResultAtlas[1], &pRow->m_Label, pPack, 1, kResultLabelRows, dwCell);
  ui_prim::SetRect(&pRow->m_Label, fX, fY, fX + 256.0f, fY + 32.0f);
  // Without the result pack only the label disappears; the number comes from the common font and
  // is built all the same.
  pRow->m_Label.m_Prim.SetHidden(pPack == nullptr);
  BuildResultNumber(pRow->m_aNumber, 5, dwValue, fX + 456.0f, fY);
}

// A frame of quads around (x, y, w, h) and its bar above it.
void BuildResultFrame(CPrimQuad* pFrame9, CPrimQuad* pBar3, float fX, float fY, float fW, float fH) {
  BuildSoftBoxQuads(Common(), pFrame9, fX, fY, fW, fH, 64.0f, 64.0f);
  BuildFadeBandQuads(Common(), pBar3, fX, fY - 12.0f, 32.0f, fW, 32.0f, kPanelBarColour);
}

void SetLevelUpMark(CPrimSprt* pMark, bool bShown, float fX, float fY, uint32_t dwFrame) {
  InitPrimSprt(pMark);
  // The mark steps through eight cells, four frames each, and starts over after 32 frames: frame
  // 37 gives 37 / 4 = 9, so cell 1. It moves only while the page advances its own frame count.
  SetSpriteAtlasCell(g_UiAtlas[kLevelUpEntry], pMark, GetUiSheet(Common()), 1, 8, (dwFrame / 4) % 8);
  ui_prim::SetRect(pMark, fX, fY, fX + 128.0f, fY + 32.0f);
  pMark->m_Prim.SetHidden(!bShown);
}

}  // namespace

// ---- tally --------------------------------------------------------------------------

CResultTallyPage::CResultTallyPage() {
  // Layout4 either has the text builder fill these sprites or hides them, and it does not
  // initialise them itself, so that has to happen once here.
  for (CPrimSprt& sprite : m_Panel4.m_aName) InitPrimSprt(&sprite);
}

// Handles one sub-step per call and returns the sub-step for the next call, or -1 when the page is
// done. Sub-steps 2 and 4 wait for the player; 1, 3 and 5 wait for panels, title or portrait to
// finish moving.
int32_t CResultTallyPage::Step(int32_t nSub) {
  CResultRoutine& owner = *m_pOwner;
  const uint32_t p = owner.m_dwPlayer;
  switch (nSub) {
    case 0:
      m_dwCounting = 0;
      m_dwFrame = 0;
      m_byLevelUp = 0;
      for (S_RESULT_PANEL& panel : m_aPanel) panel = S_RESULT_PANEL{};
      // Update lays nothing out until this pointer is set, so the score must be known before a
      // panel opens.
      m_pScore = &GetGameFlow()->m_RewardsRecord.m_aScore[p];
      m_Count.Start(*m_pScore);
      owner.SetPageTitle(kResultPageTally);
      owner.OpenPortrait(p);
      return 1;
    case 1:
      if (!owner.IsTitleShown() || !owner.IsPortraitShown()) return 1;
      ResultSe(kResultSeOpen);
      m_aPanel[0].Open();
      m_aPanel[1].Open();
      ShowResultGuide(kGuideNext, false);
      return 2;
    case 2:
      // A decide pressed while the panels are still opening is not remembered; it has to come when
      // both are fully shown.
      if (!m_aPanel[0].IsShown() || !m_aPanel[1].IsShown() || !ResultPressed(p, kBitDecide)) return 2;
      ResultSe(kResultSeDecide);
      m_aPanel[0].Close();
      m_aPanel[1].Close();
      return 3;
    case 3:
      // The second pair waits until the first is gone, because m_Panel3 takes up part of the same
      // place on the right as m_Panel1.
      if (!m_aPanel[0].IsHidden() || !m_aPanel[1].IsHidden()) return 3;
      ResultSe(kResultSeOpen);
      m_aPanel[2].Open();
      m_aPanel[3].Open();
      return 4;
    case 4: {
      if (!m_aPanel[2].IsShown() || !m_aPanel[3].IsShown()) return 4;
      // Counted only once both panels are fully shown, so the first counting step sees frame 1.
      ++m_dwFrame;
      // The same button has two uses: during the count it is handed to the step as the fast flag,
      // and after the count it closes the page. The return after the counting step keeps one press
      // from doing both.
      const bool bDecide = ResultPressed(p, kBitDecide);
      if (m_dwCounting == 0) {
        // The step gets the owner's own record and level count rather than copies. Panel 4 can so
        // show the growth while it is counted, and the skill page later reads the same number of
        // levels gained.
        const S_TALLY_COUNT_STEP step =
            m_Count.Step(*m_pScore, m_dwFrame, bDecide, &owner.m_aChara[p], &owner.m_adwLevelsGained[p]);
        TakeCountStep(step, &m_dwCounting, &m_byLevelUp);
        return 4;
      }
      if (!bDecide) return 4;
      ResultSe(kResultSeDecide);
      m_aPanel[2].Close();
      m_aPanel[3].Close();
      CloseResultGuide();
      owner.ClosePortrait();
      return 5;
    }
    default:
      // The portrait must be gone too before the page ends, since closing it was started together
      // with the two panels.
      return m_aPanel[2].IsHidden() && m_aPanel[3].IsHidden() && owner.IsPortraitHidden() ? -1 : 5;
  }
}

void CResultTallyPage::Update() {
  // The panels are stepped before the layouts, so each layout uses this frame's panel state.
  // Stepping goes on without a score; the layouts read m_pScore and must not run before sub-step 0
  // has set it.
  for (S_RESULT_PANEL& panel : m_aPanel) panel.Step();
  if (m_pScore == nullptr) return;
  if (!m_aPanel[0].IsHidden()) Layout1();
  if (!m_aPanel[1].IsHidden()) Layout2();
  if (!m_aPanel[2].IsHidden()) Layout3();
  if (!m_aPanel[3].IsHidden()) Layout4();
}

void CResultTallyPage::Layout1() {
  const S_PLAYER_SCORE& s = *m_pScore;
  const zeb2::CDX9TexContext* pPack = m_pOwner->m_pPack;
  LayoutResultPanelTrans(&m_Panel1.m_Trans, m_aPanel[0]);
  // The closing transform is switched off so that the panel's movement ends with its own range and
  // does not carry over to what is queued after it.
  m_Panel1.m_TransEnd.m_dwEnable = 0;
  BuildResultFrame(m_Panel1.m_aFrame, m_Panel1.m_aBar, 696.0f, 224.0f, 456.0f, 140.0f);
  BuildResultTallyRow(&m_Panel1.m_aRow[0], pPack, 3, 696.0f, 228.0f, s.m_dwPointsKind1);
  BuildResultTallyRow(&m_Panel1.m_aRow[1], pPack, 5, 696.0f, 260.0f, s.m_dwPointsKind2);
  BuildResultTallyRow(&m_Panel1.m_aRow[2], pPack, 6, 696.0f, 292.0f, s.m_dwPointsKind0);
  BuildResultTallyRow(&m_Panel1.m_aRow[3], pPack, 0, 696.0f, 328.0f, s.m_dwBattlePoints);
  // The plain count ends at 1056, while the points it earned end at 696 + 456 = 1152 in the same
  // row.
  BuildResultNumber(m_Panel1.m_aKo, 8, s.m_dwKoCount, 1056.0f, 228.0f);
  // One icon per mission bit, lowest bit on the left. A value of 5 (binary 101) gives the icons at
  // 960 and 1024 the done cell, 1, and the one at 992 cell 2.
  for (uint32_t i = 0; i < 3; ++i) {
    CPrimSprt& icon = m_Panel1.m_aCondition[i];
    InitPrimSprt(&icon);
    SetSpriteAtlasCell(g_UiAtlas[kConditionEntry], &icon, GetUiSheet(Common()), 3, 1,
                       (s.m_dwMissionsDone >> i & 1u) != 0 ? 1 : 2);
    const float fX = 960.0f + 32.0f * static_cast<float>(i);
    ui_prim::SetRect(&icon, fX, 260.0f, fX + 32.0f, 292.0f);
  }
}

void CResultTallyPage::Layout2() {
  const S_PLAYER_SCORE& s = *m_pScore;
  const zeb2::CDX9TexContext* pPack = m_pOwner->m_pPack;
  LayoutResultPanelTrans(&m_Panel2.m_Trans, m_aPanel[1]);
  m_Panel2.m_TransEnd.m_dwEnable = 0;
  BuildResultFrame(m_Panel2.m_aFrame, m_Panel2.m_aBar, 696.0f, 380.0f, 456.0f, 108.0f);
  BuildResultTallyRow(&m_Panel2.m_aRow[0], pPack, 7, 696.0f, 384.0f, s.m_dwTimeBonus);
  BuildResultTallyRow(&m_Panel2.m_aRow[1], pPack, 8, 696.0f, 416.0f, s.m_dwScoreWordBonus);
  BuildResultTallyRow(&m_Panel2.m_aRow[2], pPack, 1, 696.0f, 452.0f, s.m_dwBonusExperience);
  char szTime[16];
  FormatTallyBattleTime(s.m_dwBattleTime, szTime, sizeof(szTime));
  // The time is ready-made text, so it bypasses BuildResultNumber but keeps that function's size
  // and alignment and ends at 1056 like the count below it.
  BuildSmallFontText(Common(), PrimHeader(&m_Panel2.m_aTime[0]), szTime, 8, 2, 1056.0f, 384.0f, 16.0f, 32.0f);
  BuildResultNumber(m_Panel2.m_aCount, 8, s.m_dwScoreWord, 1056.0f, 416.0f);
}

void CResultTallyPage::Layout3() {
  const S_PLAYER_SCORE& s = *m_pScore;
  const zeb2::CDX9TexContext* pPack = m_pOwner->m_pPack;
  LayoutResultPanelTrans(&m_Panel3.m_Trans, m_aPanel[2]);
  m_Panel3.m_TransEnd.m_dwEnable = 0;
  BuildResultFrame(m_Panel3.m_aFrame, m_Panel3.m_aBar, 696.0f, 152.0f, 456.0f, 140.0f);
  BuildResultTallyRow(&m_Panel3.m_aRow[0], pPack, 0, 696.0f, 156.0f, s.m_dwBattlePoints);
  // This row and the next read the running count, not the final score, so their numbers climb
  // while sub-step 4 counts. The battle points above them stay fixed.
  BuildResultTallyRow(&m_Panel3.m_aRow[1], pPack, 1, 696.0f, 188.0f, m_Count.m_dwCounted);
  BuildResultTallyRow(&m_Panel3.m_aRow[2], pPack, 2, 696.0f, 224.0f, m_Count.m_dwTotalShown);
  BuildResultTallyRow(&m_Panel3.m_aRow[3], pPack, 9, 696.0f, 256.0f, m_pOwner->m_adwLevelsGained[m_pOwner->m_dwPlayer]);
}

void CResultTallyPage::Layout4() {
  const CResultRoutine& owner = *m_pOwner;
  const uint32_t p = owner.m_dwPlayer;
  const S_CHARA_RECORD& r = owner.m_aChara[p];
  const CUiCommonResources* pHolder = Common();
  LayoutResultPanelTrans(&m_Panel4.m_Trans, m_aPanel[3]);
  m_Panel4.m_TransEnd.m_dwEnable = 0;
  BuildWindowFrameSprites(pHolder, &m_Panel4.m_Frame.m_aFrame[0], 780.0f, 326.0f, 288.0f, 276.0f, true, m_dwFrame);
  BuildFadeBandQuads(pHolder, m_Panel4.m_aBar, 780.0f, 366.0f, 32.0f, 288.0f, 32.0f, kPanelBarColour);
  // The name and the level share the top row: the name ends before the level begins.
  constexpr float kNameX = 792.0f, kLevelRight = 1004.0f, kLevelGlyphW = 24.0f;
  const int32_t nLevel = static_cast<int32_t>(std::min<uint32_t>(r.m_dwLevel, kCharaMaxLevel));
  if (CUiFontSet* pFonts = GetUiFontSet()) {
    CUiFontSet::SetTextStyle(&pFonts->m_Text, kNameX, 330.0f, 22.0f, 32.0f);
    // The level is right-aligned, so its start depends on its width. A level text measuring 72
    // begins at 1004 - 72 = 932, which leaves a name starting at 792 at most 140.
    pFonts->m_Text.m_fFitWidth = GetFitWidthBefore(kNameX, kLevelRight - MeasureLevelText(nLevel, kLevelGlyphW));
    BuildTextPrims(pFonts, PrimHeader(&m_Panel4.m_aName[0]), GetResultCharaName(owner.m_adwCharacter[p]), 40, true);
  } else {
    HideSprites(m_Panel4.m_aName, 40);
  }
  BuildLevelText(pHolder, m_Panel4.m_aLevel, nLevel, kLevelRight, 330.0f, kLevelGlyphW, 36.0f, 255);
  BuildIconGridSprites(pHolder, m_Panel4.m_aIcon, 1064.0f, 374.0f, nLevel >= 24 ? 2 : 1,
                       static_cast<int32_t>(r.m_dwVariant));
  BuildInfoRowIcon0(pHolder, &m_Panel4.m_Rank.m_Head, 792.0f, 426.0f,
                    static_cast<int32_t>(std::min<uint32_t>(r.m_dwGrowthIndex, 154)));
  BuildInfoRowRatio(pHolder, &m_Panel4.m_Ratio.m_Head, 792.0f, 466.0f, static_cast<int32_t>(r.m_dwExperience),
                    static_cast<int32_t>(GetExperienceThreshold(r.m_dwLevel)));
  // Computed anew from the record at each layout, so a level gained during the count changes the
  // four values in the same frame's panel.
  const S_STAT_BLOCK stats = ComputeCharaStats(r);
  BuildInfoRowValue2(pHolder, &m_Panel4.m_aStat[0].m_Head, 792.0f, 498.0f, static_cast<int32_t>(stats.dwStat[0]));
  BuildInfoRowValue3(pHolder, &m_Panel4.m_aStat[1].m_Head, 792.0f, 522.0f, static_cast<int32_t>(stats.dwStat[1]));
  BuildInfoRowValue4(pHolder, &m_Panel4.m_aStat[2].m_Head, 792.0f, 546.0f, static_cast<int32_t>(stats.dwStat[2]));
  BuildInfoRowValue5(pHolder, &m_Panel4.m_aStat[3].m_Head, 792.0f, 570.0f, static_cast<int32_t>(stats.dwStat[3]));
  SetLevelUpMark(&m_Panel4.m_LevelUp, m_byLevelUp != 0, 940.0f, 290.0f, m_dwFrame);
}

void CResultTallyPage::Draw() {
  // These are the same hidden tests as in Update, which has to run between Step opening a panel
  // and this draw, or the queue gets primitives that were not laid out. The range begins at
  // m_Trans with the size of the whole panel, so m_Trans must stay the panel's first member.
  if (!m_aPanel[0].IsHidden()) ResultPageQueue(PrimHeader(&m_Panel1.m_Trans), sizeof(m_Panel1));
  if (!m_aPanel[1].IsHidden()) ResultPageQueue(PrimHeader(&m_Panel2.m_Trans), sizeof(m_Panel2));
  if (!m_aPanel[2].IsHidden()) ResultPageQueue(PrimHeader(&m_Panel3.m_Trans), sizeof(m_Panel3));
  if (!m_aPanel[3].IsHidden()) ResultPageQueue(PrimHeader(&m_Panel4.m_Trans), sizeof(m_Panel4));
}

// ---- skill learning -------------------------------------------------------------------

CResultSkillPage::CResultSkillPage() { InitPrimSprt(&m_Data.m_Icon); }

void CResultSkillPage::ShowGuide() const { ShowResultGuide(m_Learn.GuideText(), false); }

int32_t CResultSkillPage::Step(int32_t nSub) {
  CResultRoutine& owner = *m_pOwner;
  const uint32_t p = owner.m_dwPlayer;
  const CSkillTreeData* pData = GetSkillTreeData();
  switch (nSub) {
    case 0:
      // The level count comes from the tally page, so that page has to finish its count first.
      // With no level gained, or no valid character, this page is skipped.
      if (owner.m_adwLevelsGained[p] == 0 || owner.m_adwCharacter[p] >= kCharaCount) return -1;
      // The page works on a copy and m_Learn keeps its own skill mask; the owner's record stays as
      // it was until the last sub-step.
      m_Record = owner.m_aChara[p];
      m_Learn.Start(owner.m_adwCharacter[p], m_Record.m_qwSkills, owner.m_adwLevelsGained[p]);
      owner.SetPageTitle(kResultPageSkills);
      return 1;
    case 1: {
      if (!owner.IsTitleShown()) return 1;
      const uint32_t c = m_Learn.m_dwCharacter;
      const uint32_t dwStart = FindSkillStartNode(pData, c, m_Learn.m_qwMask);
      // The cursor falls back to column 0, row 0 when the tree gives no start node.
      m_dwColumn = m_dwRow = 0;
      if (dwStart != kSkillNodeNone) GetSkillNodeGrid(pData, c, dwStart, &m_dwColumn, &m_dwRow);
      m_dwZoom = 1;
      m_afScroll[0] = m_afScroll[1] = 0.0f;
      m_dwIdle = 0;
      // Drops earlier input, so that a press meant for the page before does not act on the tree.
      ClearInputState();
      ResultSe(kResultSeOpen);
      m_Panel.Open(CSkillTreePanel::kModeLearn, c, m_Learn.m_qwMask);
      // The zoom and its target are set together, so the panel opens at this level without zooming
      // to it. The index must agree with m_dwZoom, which the zoom button flips.
      m_Panel.m_fZoom = m_Panel.m_fZoomTarget = CSkillTreePanel::kZoomLevels[1];
      m_Panel.m_dwShownPoints = m_Panel.m_dwPendingPoints = m_Learn.m_dwPoints;
      ShowGuide();
      return 2;
    }
    case 2:
      StepInput();
      // StepInput closes the panel itself, and the panel's state is how this step learns that the
      // player is done.
      return m_Panel.m_dwState == CSkillTreePanel::kStateClosing ? 3 : 2;
    default:
      if (m_Panel.m_dwState != CSkillTreePanel::kStateHidden || !m_DataState.IsHidden()) return nSub;
      // The learned mask goes into the copy first and the whole copy then replaces the owner's
      // record. This waits until both the tree and the data panel are hidden.
      m_Record.m_qwSkills = m_Learn.m_qwMask;
      owner.m_aChara[p] = m_Record;
      return -1;
  }
}

// Runs at most one action a frame, in the order decide, undo, zoom, stick, cursor. In panel states
// other than shown and free scroll the buttons do nothing, except for the description button,
// which is read before the state is tested.
void CResultSkillPage::StepInput() {
  const uint32_t p = m_pOwner->m_dwPlayer;
  const CSkillTreeData* pData = GetSkillTreeData();
  const uint32_t c = m_Learn.m_dwCharacter;
  if (ResultHeld(p, kBitDescription)) {
    // Repeated on each frame the button is held. The reset counter keeps Update from closing the
    // data panel, and a panel already closing is shown again at once.
    m_DataState.m_nState = kWidgetShown;
    m_DataState.m_nCounter = 0;
  }
  const S_INPUT_RECORD& input = GetInputRecord(p);
  const uint32_t dwStickX = static_cast<uint32_t>(input.moveX);
  const uint32_t dwStickY = static_cast<uint32_t>(input.moveY);
  const bool bStick = dwStickX != kStickCentre || dwStickY != kStickCentre;

  if (m_Panel.m_dwState == CSkillTreePanel::kStateShown) {
    if (ResultPressed(p, kBitDecide)) {
      if (m_Learn.CanClose(pData)) {
        // No point left, or none that a node could take: the page closes and any
        // points left are dropped.
        ResultSe(kResultSeDecide);
        m_Panel.Close();
        CloseResultGuide();
        return;
      }
      const uint32_t dwNode = FindSkillNodeAtGrid(pData, c, m_dwColumn, m_dwRow);
      // The node test comes first, so Learn is not asked about an empty grid cell. An empty cell
      // and a node that Learn refuses both end in the refused sound.
      if (dwNode != kSkillNodeNone && m_Learn.Learn(pData, dwNode)) {
        ResultSe(kResultSeDecide);
        m_Panel.BeginLearn(dwNode, m_Learn.m_dwPoints);
        ShowGuide();
      } else {
        ResultSe(kResultSeRefused);
      }
      return;
    }
    if (ResultPressed(p, kBitUndo)) {
      // With nothing to take back the press passes silently. Otherwise the mask and both point
      // numbers are set from m_Learn, so the panel shows the earlier state without counting back
      // to it.
      if (m_Learn.Undo()) {
        ResultSe(kResultSeUndo);
        m_Panel.RefreshLearned(m_Learn.m_qwMask);
        m_Panel.m_dwShownPoints = m_Panel.m_dwPendingPoints = m_Learn.m_dwPoints;
        ShowGuide();
      }
      return;
    }
    if (ResultPressed(p, kBitZoom)) {
      ResultSe(kResultSeOpen);
      // Flips between zoom levels 0 and 1.
      m_dwZoom ^= 1u;
      m_Panel.SetZoom(m_dwZoom);
      return;
    }
    if (bStick) {
      m_Panel.BeginFreeScroll();
      float afStep[2];
      // Free scrolling starts from the cursor's cell, not from where an earlier scroll ended, so
      // the view moves on from what is on the screen. The stick's step is added after that.
      SkillGridToPosition(m_dwColumn, m_dwRow, m_afScroll);
      GetSkillTreeStickScroll(dwStickX, dwStickY, afStep);
      m_afScroll[0] += afStep[0];
      m_afScroll[1] += afStep[1];
      ClampSkillTreeScroll(m_afScroll);
      m_dwIdle = 0;
      m_Panel.ScrollTo(m_afScroll[0], m_afScroll[1]);
      return;
    }
    // The cursor moves on a grid of 20 columns and 8 rows and wraps at each edge: up from row 0
    // goes to row 7, right from column 19 to column 0. One direction counts per frame, with up
    // tested first. Cells without a node can be entered.
    uint32_t dwColumn = m_dwColumn, dwRow = m_dwRow;
    if (ResultRepeat(p, kBitUp)) {
      dwRow = dwRow == 0 ? 7 : dwRow - 1;
    } else if (ResultRepeat(p, kBitDown)) {
      dwRow = dwRow >= 7 ? 0 : dwRow + 1;
    } else if (ResultRepeat(p, kBitLeft)) {
      dwColumn = dwColumn == 0 ? 19 : dwColumn - 1;
    } else if (ResultRepeat(p, kBitRight)) {
      dwColumn = dwColumn >= 19 ? 0 : dwColumn + 1;
    }
    // The comparison keeps the cursor sound and the scroll for frames in which the cell really
    // changed.
    if (dwColumn != m_dwColumn || dwRow != m_dwRow) {
      m_dwColumn = dwColumn;
      m_dwRow = dwRow;
      ResultSe(kResultSeCursor);
      m_Panel.ScrollToGrid(m_dwColumn, m_dwRow);
    }
    return;
  }
  if (m_Panel.m_dwState == CSkillTreePanel::kStateFreeScroll) {
    if (!bStick) {
      if (++m_dwIdle > kFreeScrollIdleFrames) {
        m_Panel.EndFreeScroll();
        // The cursor jumps to the node nearest to where the view stopped. If there is none it
        // keeps its old cell, and the view scrolls back there.
        const uint32_t dwNode = FindNearestSkillNode(pData, c, m_afScroll[0], m_afScroll[1]);
        if (dwNode != kSkillNodeNone) GetSkillNodeGrid(pData, c, dwNode, &m_dwColumn, &m_dwRow);
        m_Panel.ScrollToGrid(m_dwColumn, m_dwRow);
      }
      return;
    }
    // Any stick movement starts the wait again, so only an unbroken rest ends free scrolling.
    m_dwIdle = 0;
    float afStep[2];
    GetSkillTreeStickScroll(dwStickX, dwStickY, afStep);
    // The view stops at the edges: 1895 with a step of 12 becomes 1900, not 1907.
    m_afScroll[0] = std::clamp(m_afScroll[0] + afStep[0], 0.0f, 1900.0f);
    m_afScroll[1] = std::clamp(m_afScroll[1] + afStep[1], 0.0f, 700.0f);
    m_Panel.ScrollTo(m_afScroll[0], m_afScroll[1]);
  }
}

void CResultSkillPage::Update() {
  // The data panel shows while the description button is held and closes two frames
  // after it is let go.
  if (m_DataState.m_nState == kWidgetClosing) {
    // The counter starts at 0 when the closing begins, so the panel is hidden on the eighth
    // closing step.
    if (++m_DataState.m_nCounter > 7) m_DataState.m_nState = kWidgetHidden;
  } else if (m_DataState.m_nState != kWidgetHidden) {
    if (++m_DataState.m_nCounter > 1) {
      m_DataState.m_nState = kWidgetClosing;
      m_DataState.m_nCounter = 0;
    }
  }
  m_Panel.Update();
  if (m_Panel.m_dwState != CSkillTreePanel::kStateHidden) m_Panel.Layout();
  // The tree panel above is updated whether or not the data panel shows; the rest of this method
  // is for the data panel alone.
  if (m_DataState.IsHidden()) return;
  const CUiCommonResources* pHolder = Common();
  if (m_DataState.m_nState == kWidgetClosing) {
    const float afNoOffset[2] = {0.0f, 0.0f};
    SetTransZoomToTarget(&m_Data.m_Trans, afNoOffset, m_DataState.m_nCounter, kWidgetCloseFrames, 0.0f, 1.0f);
  } else {
    // Only the closing is animated. While shown, the panel has its transform off and stands at its
    // full size.
    m_Data.m_Trans.m_dwEnable = 0;
  }
  m_Data.m_TransEnd.m_dwEnable = 0;
  BuildWindowFrameSprites(pHolder, &m_Data.m_Frame.m_aFrame[0], 872.0f, 194.0f, 288.0f, 128.0f, true,
                          m_Panel.m_dwFrameCounter);
  SetIconSprite8x8(pHolder, &m_Data.m_Icon, 255, 880.0f, 198.0f, 64.0f, 64.0f, 255);
  // A second copy with the skills chosen so far, so the stats preview the result before it is
  // saved. m_Record itself keeps the old skills, since the choice can still be undone.
  S_CHARA_RECORD record = m_Record;
  record.m_qwSkills = m_Learn.m_qwMask;
  const S_STAT_BLOCK stats = ComputeCharaStats(record);
  BuildInfoRowValue2(pHolder, &m_Data.m_aStat[0].m_Head, 952.0f, 198.0f, static_cast<int32_t>(stats.dwStat[0]));
  BuildInfoRowValue3(pHolder, &m_Data.m_aStat[1].m_Head, 952.0f, 228.0f, static_cast<int32_t>(stats.dwStat[1]));
  BuildInfoRowValue4(pHolder, &m_Data.m_aStat[2].m_Head, 952.0f, 258.0f, static_cast<int32_t>(stats.dwStat[2]));
  BuildInfoRowValue5(pHolder, &m_Data.m_aStat[3].m_Head, 952.0f, 288.0f, static_cast<int32_t>(stats.dwStat[3]));
}

void CResultSkillPage::Draw() {
  m_Panel.Draw();
  // Queued after the tree, so the data panel lies on top of it.
  if (!m_DataState.IsHidden()) ResultPageQueue(PrimHeader(&m_Data.m_Trans), sizeof(m_Data));
}

namespace {

// The choice steps the weapon and horse reward pages share: take the offer into a free
// slot (sub 3) or over a chosen one (sub 4), then the next offer, the closing decide or
// undo (5, 6) and closing the list (7). `describe(dwSlot)` opens the description
// popup: 0 the offer, N the page's slot N - 1.
template <class Page, class Describe>
int32_t StepRewardChoice(Page& page, uint32_t p, int32_t nSub, Describe&& describe) {
  // The page's own Step handles sub-steps 0 to 2 and 8. Returning 2 offers the next reward, 1 sets
  // the list up again after an undo, and 8 ends the page.
  S_SEL_PAGE_STATE& item = page.m_Sel.m_Sel;
  switch (nSub) {
    case 3:
      // Presses count only once the list has finished bringing in the offer.
      if (item.m_nState != kSelStateChoosing) return 3;
      if (ResultPressed(p, kBitDecide)) {
        ResultSe(kResultSeDecide);
        // The answer can be ignored: sub-step 2 comes here only after finding a free slot in the
        // same m_Choices, and nothing fills it in between.
        page.m_Choices.TakeIntoFreeSlot(page.m_aReward[page.m_dwCurrent]);
        // List rows are one ahead of the slots because row 0 is the offer: free slot 2 is row 3.
        item.m_nRelease = static_cast<int32_t>(page.m_dwFree) + 1;
        item.m_nState = kSelStateReleasing;
        item.m_nStateCounter = 0;
        return 5;
      }
      if (ResultHeld(p, kBitDescription)) describe(0u);
      return 3;
    case 4: {
      if (item.m_nState != kSelStateChoosing) return 4;
      if (ResultPressed(p, kBitDecide)) {
        ResultSe(kResultSeDecide);
        // Must run before the cursor changes again: the cursor names both the slot to overwrite
        // and, below, the row the list releases. Row 0 gives up the offer itself.
        page.m_Choices.Choose(page.m_aReward[page.m_dwCurrent], page.m_dwCursor);
        item.m_nRelease = static_cast<int32_t>(page.m_dwCursor);
        item.m_nState = kSelStateReleasing;
        item.m_nStateCounter = 0;
        return 5;
      }
      // An undo from here drops the offer on show without placing it and goes back to the one
      // chosen before.
      if (ResultPressed(p, kBitUndo) && page.m_Choices.m_dwChoices > 0) {
        ResultSe(kResultSeUndo);
        page.m_byUndo = 1;
        return 7;
      }
      uint32_t dwCursor = page.m_dwCursor;
      if (ResultRepeat(p, kBitUp)) {
        // Nine rows, 0 for the offer and 1 to 8 for the slots, wrapping at both ends.
        dwCursor = dwCursor == 0 ? 8 : dwCursor - 1;
      } else if (ResultRepeat(p, kBitDown)) {
        dwCursor = dwCursor >= 8 ? 0 : dwCursor + 1;
      }
      if (dwCursor != page.m_dwCursor) {
        page.m_dwCursor = dwCursor;
        ResultSe(kResultSeCursor);
        page.m_Sel.SetCursor(static_cast<int32_t>(page.m_dwCursor));
      }
      if (ResultHeld(p, kBitDescription)) describe(page.m_dwCursor);
      return 4;
    }
    case 5:
      if (item.m_nState != kSelStateIdle) return 5;
      // The index moves on before the test, so with three rewards it reaches 3 when the last one
      // is placed. Sub-step 6 therefore runs with the index one past the last offer.
      if (++page.m_dwCurrent < page.m_dwCount) return 2;
      ShowResultGuide(page.m_Choices.m_dwChoices > 0 ? kGuideUndoOrDone : kGuideDone, true);
      return 6;
    case 6:
      if (ResultPressed(p, kBitDecide)) {
        ResultSe(kResultSeDecide);
        return 7;
      }
      if (ResultPressed(p, kBitUndo) && page.m_Choices.m_dwChoices > 0) {
        ResultSe(kResultSeUndo);
        page.m_byUndo = 1;
        return 7;
      }
      return 6;
    default:  // 7
      // A list that is already hidden must not be set to closing, or it would show again.
      if (page.m_Sel.m_Plate.m_nState != kWidgetHidden) {
        page.m_Sel.m_Plate.m_nState = kWidgetClosing;
        page.m_Sel.m_Plate.m_nCounter = 0;
      }
      item.m_nState = kSelStateIdle;
      CloseResultGuide();
      if (page.m_byUndo != 0) {
        // Back to the offer of the last choice, the slots as they were before it.
        page.m_Choices.Undo();
        // Fits both ways in: from sub-step 6 with three rewards the index falls from 3 to 2, the
        // last offer; from sub-step 4 with offer 2 on show it falls to 1.
        page.m_dwCurrent = page.m_dwCurrent > 0 ? page.m_dwCurrent - 1 : 0;
        return 1;
      }
      return 8;
  }
}

}  // namespace

// ---- weapon rewards -------------------------------------------------------------------

int32_t CResultWeaponPage::Step(int32_t nSub) {
  CResultRoutine& owner = *m_pOwner;
  const uint32_t p = owner.m_dwPlayer;
  switch (nSub) {
    case 0: {
      const S_WEAPON_REWARD* pFirst = nullptr;
      m_dwCount = owner.m_adwCharacter[p] < kCharaCount
                      ? GetPlayerWeaponRewards(GetGameFlow()->m_RewardsRecord, p, &pFirst)
                      : 0;
      if (m_dwCount == 0) return -1;
      std::copy(pFirst, pFirst + m_dwCount, m_aReward);
      // The choices are made on a copy of the slots, so the owner's record changes only in
      // sub-step 8, after the last chance to undo.
      m_Choices.Start(owner.m_aChara[p].m_weaponSlots);
      m_dwCurrent = 0;
      m_byFirstOffer = 1;
      owner.SetPageTitle(kResultPageWeapons);
      return 1;
    }
    case 1:
      // After an undo this sub-step runs again while the old list is still closing, and the list
      // may be set up anew only when it is gone.
      if (!owner.IsTitleShown() || m_Sel.m_Plate.m_nState != kWidgetHidden) return 1;
      // Sub-step 7 reads this flag to tell an undo from a normal end. Left set, the next normal
      // end would be taken for another undo.
      m_byUndo = 0;
      // Built from the working copy, so after an undo the list shows the restored slots.
      m_Sel.Setup(m_Choices.m_aSlot, static_cast<int32_t>(owner.m_aChara[p].m_dwCurrentSlot), static_cast<int32_t>(p));
      m_Sel.m_Plate.m_nState = kWidgetOpening;
      m_Sel.m_Plate.m_nCounter = 0;
      return 2;
    case 2: {
      if (m_Sel.m_Plate.m_nState != kWidgetShown) return 2;
      // Looked up for each offer, since the one before may have filled the last free slot. With
      // one slot free and two rewards, the first goes to sub-step 3 and the second to 4.
      m_dwFree = FindFreeWeaponSlot(m_Choices.m_aSlot);
      const bool bFull = m_dwFree >= kCharaWeaponSlotCount;
      m_dwCursor = 0;
      ResultSe(kResultSeOpen);
      m_Sel.Offer(WeaponRewardToSlot(m_aReward[m_dwCurrent]), bFull);
      // The text that mentions undo is used only when a choice exists, the same condition under
      // which sub-step 4 accepts the undo button.
      const uint32_t dwGuide =
          bFull ? (m_Choices.m_dwChoices > 0 ? kGuideWeaponChooseOrUndo : kGuideWeaponChoose) : kGuideWeaponTake;
      ShowResultGuide(dwGuide, m_byFirstOffer == 0);
      m_byFirstOffer = 0;
      return bFull ? 4 : 3;
    }
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
      return StepRewardChoice(*this, p, nSub, [&](uint32_t dwSlot) {
        // The popup takes a weapon in slot form, so the reward is converted here just as it was
        // for the list.
        const S_WEAPON_SLOT offered = WeaponRewardToSlot(m_aReward[m_dwCurrent]);
        owner.m_Popup.OpenFromMask10(dwSlot == 0 ? &offered : &m_Choices.m_aSlot[dwSlot - 1]);
      });
    default:
      // A description popup can still be open when the list closes, so both must be hidden before
      // the page ends.
      if (m_Sel.m_Plate.m_nState != kWidgetHidden || owner.m_Popup.m_dwState != CBitListPopup::kStateHidden) return 8;
      std::copy(std::begin(m_Choices.m_aSlot), std::end(m_Choices.m_aSlot), owner.m_aChara[p].m_weaponSlots);
      return -1;
  }
}

// ---- horse growth ---------------------------------------------------------------------

CResultHorseGrowthPage::CResultHorseGrowthPage() {}

int32_t CResultHorseGrowthPage::Step(int32_t nSub) {
  CResultRoutine& owner = *m_pOwner;
  const uint32_t p = owner.m_dwPlayer;
  switch (nSub) {
    case 0: {
      const int32_t nHorse = GetGameFlow()->m_aiHorse[p];
      m_dwHorse = owner.m_adwCharacter[p] < kCharaCount && nHorse >= 0 && nHorse < static_cast<int32_t>(kHorseRecordCount)
                      ? static_cast<uint32_t>(nHorse)
                      : kHorseRecordCount;
      // The range test has to come first: m_dwHorse may be kHorseRecordCount, one past the stalls,
      // which must not be used as an index. A player without a horse, or with an empty stall,
      // skips the page.
      if (m_dwHorse >= kHorseRecordCount || IsEmptyHorse(owner.m_aHorse[m_dwHorse])) {
        m_dwHorse = kHorseRecordCount;
        return -1;
      }
      m_pGrowth = &GetGameFlow()->m_RewardsRecord.m_aHorseGrowth[p];
      // The growth is counted into a copy, and the stall gets it back only in the last sub-step.
      m_Horse = owner.m_aHorse[m_dwHorse];
      m_Count = S_HORSE_GROWTH_COUNT{};
      m_dwCounting = 0;
      m_dwFrame = 0;
      m_byLevelUp = 0;
      m_aPanel[0] = m_aPanel[1] = S_RESULT_PANEL{};
      owner.SetPageTitle(kResultPageHorseGrowth);
      return 1;
    }
    case 1:
      if (!owner.IsTitleShown()) return 1;
      ResultSe(kResultSeOpen);
      m_aPanel[0].Open();
      m_aPanel[1].Open();
      ShowResultGuide(kGuideHorseGrowth, false);
      return 2;
    case 2: {
      if (!m_aPanel[0].IsShown() || !m_aPanel[1].IsShown()) return 2;
      ++m_dwFrame;
      const bool bDecide = ResultPressed(p, kBitDecide);
      // Allowed during the count as well as after it; the popup is given the horse as it stands at
      // that moment.
      if (ResultHeld(p, kBitDescription)) owner.m_Popup.OpenFromMask11(&m_Horse);
      if (m_dwCounting == 0) {
        // Frame 1 is the first step, so the first tick sounds at once. A decide press counts
        // everything left in this one call, without a tick, and a second press is needed to close
        // the page.
        const S_HORSE_GROWTH_STEP step = m_Count.Step(*m_pGrowth, m_dwFrame, bDecide, &m_Horse);
        TakeCountStep(step, &m_dwCounting, &m_byLevelUp);
        return 2;
      }
      if (!bDecide) return 2;
      ResultSe(kResultSeDecide);
      m_aPanel[0].Close();
      m_aPanel[1].Close();
      CloseResultGuide();
      return 3;
    }
    default:
      if (!m_aPanel[0].IsHidden() || !m_aPanel[1].IsHidden() ||
          owner.m_Popup.m_dwState != CBitListPopup::kStateHidden) {
        return 3;
      }
      // Written back once panels and popup are gone, so from here on the owner's stall holds the
      // grown horse.
      owner.m_aHorse[m_dwHorse] = m_Horse;
      return -1;
  }
}

void CResultHorseGrowthPage::Update() {
  for (S_RESULT_PANEL& panel : m_aPanel) panel.Step();
  // Stays null until sub-step 0 has found a ridden horse, so a skipped page does not read growth
  // data it never fetched.
  if (m_pGrowth == nullptr) return;
  const zeb2::CDX9TexContext* pPack = m_pOwner->m_pPack;
  if (!m_aPanel[0].IsHidden()) {
    LayoutResultPanelTrans(&m_Panel1.m_Trans, m_aPanel[0]);
    m_Panel1.m_TransEnd.m_dwEnable = 0;
    BuildResultFrame(m_Panel1.m_aFrame, m_Panel1.m_aBar, 144.0f, 306.0f, 456.0f, 108.0f);
    // The rows show the counters, which climb as the gains are taken in; the number of mounted KOs
    // beside the first row is the fixed figure from the record.
    BuildResultTallyRow(&m_Panel1.m_aRow[0], pPack, 3, 144.0f, 310.0f, m_Count.m_dwCountedA);
    BuildResultNumber(m_Panel1.m_aCount, 4, m_pGrowth->m_dwMountedKoCount, 504.0f, 310.0f);
    BuildResultTallyRow(&m_Panel1.m_aRow[1], pPack, 1, 144.0f, 342.0f, m_Count.m_dwCountedB);
    BuildResultTallyRow(&m_Panel1.m_aRow[2], pPack, 2, 144.0f, 378.0f, m_Count.m_dwTotal);
  }
  if (!m_aPanel[1].IsHidden()) {
    LayoutResultPanelTrans(&m_Panel2.m_Trans, m_aPanel[1]);
    m_Panel2.m_TransEnd.m_dwEnable = 0;
    // Draws the working copy, so the form of a newly reached level appears while the count is
    // still running.
    BuildHorseInfoPanel(Common(), &m_Panel2.m_Horse, m_Horse, 688.0f, 192.0f,
                        static_cast<int32_t>(m_pOwner->m_dwPlayer));
    SetLevelUpMark(&m_Panel2.m_LevelUp, m_byLevelUp != 0, 700.0f, 160.0f, m_dwFrame);
  }
}

void CResultHorseGrowthPage::Draw() {
  if (!m_aPanel[0].IsHidden()) ResultPageQueue(PrimHeader(&m_Panel1.m_Trans), sizeof(m_Panel1));
  if (!m_aPanel[1].IsHidden()) ResultPageQueue(PrimHeader(&m_Panel2.m_Trans), sizeof(m_Panel2));
}

// ---- horse rewards --------------------------------------------------------------------

int32_t CResultHorseRewardPage::Step(int32_t nSub) {
  CResultRoutine& owner = *m_pOwner;
  constexpr uint32_t p = 0;  // only player 0 answers on this page
  const CGameFlow& flow = *GetGameFlow();
  switch (nSub) {
    case 0:
      m_dwCount = CountHorseRewards(flow.m_RewardsRecord);
      if (m_dwCount == 0) return -1;
      std::copy(flow.m_RewardsRecord.m_aHorse, flow.m_RewardsRecord.m_aHorse + m_dwCount, m_aReward);
      // Starts from the owner's stalls as they are now, so growth that the growth page has already
      // written back stays with its horse.
      m_Choices.Start(owner.m_aHorse);
      m_dwCurrent = 0;
      m_byFirstOffer = 1;
      owner.SetPageTitle(kResultPageHorses);
      return 1;
    case 1:
      if (!owner.IsTitleShown() || m_Sel.m_Plate.m_nState != kWidgetHidden) return 1;
      m_byUndo = 0;
      // The stalls are numbered 0 to 7, so 8 names none of them and stands for no second rider
      // when one player plays.
      m_Sel.Setup(m_Choices.m_aHorse, flow.m_aiHorse[0], owner.m_byTwoPlayers != 0 ? flow.m_aiHorse[1] : 8);
      m_Sel.m_Plate.m_nState = kWidgetOpening;
      m_Sel.m_Plate.m_nCounter = 0;
      return 2;
    case 2: {
      if (m_Sel.m_Plate.m_nState != kWidgetShown) return 2;
      // Searched again for each reward, because taking one may have used up the last free stall;
      // sub-step 4 then makes the player release a horse.
      m_dwFree = FindFreeHorseSlot(m_Choices.m_aHorse);
      const bool bFull = m_dwFree >= kHorseRecordCount;
      m_dwCursor = 0;
      ResultSe(kResultSeOpen);
      m_Sel.Offer(m_aReward[m_dwCurrent], bFull);
      const uint32_t dwGuide =
          bFull ? (m_Choices.m_dwChoices > 0 ? kGuideHorseChooseOrUndo : kGuideHorseChoose) : kGuideHorseTake;
      ShowResultGuide(dwGuide, m_byFirstOffer == 0);
      m_byFirstOffer = 0;
      return bFull ? 4 : 3;
    }
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
      return StepRewardChoice(*this, p, nSub, [&](uint32_t dwSlot) {
        owner.m_Popup.OpenFromMask11(dwSlot == 0 ? &m_aReward[m_dwCurrent] : &m_Choices.m_aHorse[dwSlot - 1]);
      });
    default:
      if (m_Sel.m_Plate.m_nState != kWidgetHidden || owner.m_Popup.m_dwState != CBitListPopup::kStateHidden) return 8;
      // The stalls are shared by both players, so this one copy stores the outcome for both.
      std::copy(std::begin(m_Choices.m_aHorse), std::end(m_Choices.m_aHorse), owner.m_aHorse);
      return -1;
  }
}

// ---- unlock announcements -------------------------------------------------------------

CResultUnlockPage::CResultUnlockPage() {
  // Layout sets or hides the icon and fills or hides the glyphs, but initialises neither, so that
  // is done once here.
  InitPrimSprt(&m_Popup.m_Icon);
  for (CPrimSprt& glyph : m_Popup.m_aText) InitPrimSprt(&glyph);
}

// Goes back and forth between sub-step 1, which fetches the next unlock and opens the popup, and
// sub-step 2, which waits for the decide button. The page ends when the scan has nothing more.
int32_t CResultUnlockPage::Step(int32_t nSub) {
  CResultRoutine& owner = *m_pOwner;
  switch (nSub) {
    case 0:
      m_pResult = &GetGameFlow()->m_RewardsRecord;
      if (HasNoUnlocks(*m_pResult)) return -1;
      // The scan keeps its place between calls to Next, so it is reset once here and not for each
      // popup.
      m_Scan = S_UNLOCK_SCAN{};
      owner.SetPageTitle(kResultPageUnlocks);
      return 1;
    case 1: {
      // The popup must be hidden before the next unlock is fetched. Layout still reads m_Shown and
      // m_szText while it closes, and an early change would swap the text in the closing window.
      if (!owner.IsTitleShown() || !m_PopupState.IsHidden()) return 1;
      int32_t aiCharacter[kResultPlayerCount];
      for (uint32_t p = 0; p < kResultPlayerCount; ++p) aiCharacter[p] = static_cast<int32_t>(owner.m_adwCharacter[p]);
      if (!m_Scan.Next(*m_pResult, aiCharacter, &m_Shown)) return -1;
      FillUnlockText(GetSystemMessageText(m_Shown.dwMessage), GetResultCharaName(m_Shown.dwValue), m_szText,
                     sizeof(m_szText));
      ResultSe(kResultSeLevelUp);
      m_PopupState.Open();
      ShowResultGuide(kGuideNext, false);
      return 2;
    }
    default:
      // Only player 0 can close the announcement, in a two-player game too.
      if (!m_PopupState.IsShown() || !ResultPressed(0, kBitDecide)) return 2;
      ResultSe(kResultSeDecide);
      m_PopupState.Close();
      CloseResultGuide();
      return 1;
  }
}

void CResultUnlockPage::Update() {
  m_PopupState.Step();
  if (!m_PopupState.IsHidden()) Layout();
}

void CResultUnlockPage::Layout() {
  const CUiCommonResources* pHolder = Common();
  LayoutResultPanelTrans(&m_Popup.m_Trans, m_PopupState);
  m_Popup.m_TransEnd.m_dwEnable = 0;
  BuildWindowFrameSprites(pHolder, &m_Popup.m_Frame.m_aFrame[0], 160.0f, 314.0f, 960.0f, 92.0f, true,
                          static_cast<uint32_t>(m_PopupState.m_nCounter));
  // A value below the character count brings a portrait from 160 to 416. The text is then centred
  // on 768 with a wrap width of 700, so from 418 on; without a portrait it is centred on 640, the
  // middle of the window.
  const bool bCharacter = m_Shown.dwValue < kCharaCount;
  if (bCharacter) {
    SetIconSprite4x16(pHolder, &m_Popup.m_Icon, static_cast<int32_t>(m_Shown.dwValue), 160.0f, 296.0f, 256.0f, 128.0f);
  } else {
    m_Popup.m_Icon.m_Prim.SetHidden(true);
  }
  CUiFontSet* pFonts = GetUiFontSet();
  if (pFonts == nullptr) {
    // The sprites are in the popup's range whether or not there is a font, so the last text has to
    // be hidden.
    HideSprites(m_Popup.m_aText, kUnlockTextGlyphs);
    return;
  }
  // The font set has one such record, which the tally page's name layout also writes, so this text
  // sets its own values right before it is built.
  S_TEXT_LAYOUT& text = pFonts->m_Text;
  float fHeight = 0.0f;
  MeasureText(m_szText, text, 24.0f, 32.0f, 0.0f, 900.0f, nullptr, &fHeight);
  // Centres the text on 360, the window's middle (314 + 92 / 2). Two lines with a measured height
  // of 64 start at 328.
  CUiFontSet::SetTextStyle(&text, bCharacter ? 768.0f : 640.0f, 360.0f - fHeight / 2.0f, 24.0f, 32.0f);
  text.m_fWrapWidth = bCharacter ? 700.0f : 900.0f;
  text.m_nAlign = 1;
  BuildTextPrims(pFonts, PrimHeader(&m_Popup.m_aText[0]), m_szText, kUnlockTextGlyphs, true);
}

void CResultUnlockPage::Draw() {
  if (!m_PopupState.IsHidden()) ResultPageQueue(PrimHeader(&m_Popup.m_Trans), sizeof(m_Popup));
}
