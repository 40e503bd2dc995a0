/*
 * Lays out and draws the pause menu's backdrop, battle header, character status, and weapon and
 * horse information. Apart from the backdrop, the panels share one cycle: Open or Show starts it,
 * Close ends it, Update steps it and rebuilds the contents from the current game state, and Draw
 * queues the result unless the panel is hidden. Update has to come before Draw in a frame, or the
 * previous layout is drawn. A panel's primitives go to the queue as one run of memory that begins
 * with its transform.
 */
#include "screens/pause/pause_panels.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "app/game_flow.h"
#include "app/save/chara_record.h"
#include "app/save/game_data.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/battle_texts.h"
#include "battle/tables/character_tables.h"
#include "battle/tables/param_tables.h"
#include "screens/pause/pause_battle_lists.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/panels/info_rows.h"
#include "ui/resources/officer_names.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/text/font_set.h"
#include "ui/text/glyph_text.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr float kPpPi = std::numbers::pi_v<float>;
constexpr uint32_t kPpSkillSheetPage = 26;
constexpr uint32_t kPpLabelSheetPage = 28;
constexpr uint32_t kPpBackdropEntry = 140;
constexpr uint32_t kPpNoSkillCell = 92;

// The range is given in bytes, so the primitives must lie back to back from pFirst. Without a
// queue nothing is drawn.
void PpQueue(CPrim* pFirst, size_t nBytes) {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue != nullptr) pQueue->AddRange(pFirst, nBytes);
}

template <class T>
void PpHideAll(T* p, size_t n) {
  for (size_t i = 0; i < n; ++i) ui_prim::Hide(&p[i].m_Prim);
}

// Cell k of the 128 x 32 skill-picture grid of the sheet's page 26 (four to a row);
// cell 92 or a cell off the page hides the sprite.
void PpSetSkillCell(CPrimSprt* p, uint32_t k, float fX, float fY) {
  if (k == kPpNoSkillCell || k >= 128) {
    ui_prim::Hide(&p->m_Prim);
    return;
  }
  SetPrimPicture(p, ui_prim::PageTexture(GetUiCommonResources(), kPpSkillSheetPage));
  // Cell 38 is column 2 of row 9, so its corner is at pixel 256, 288 and u, v are 0.25 and
  // 0.28125. Cell 127 ends exactly at the page's lower right corner, which is why 128 and above
  // are refused.
  const float u = static_cast<float>(k % 4) * 128.0f / 1024.0f, v = static_cast<float>(k / 4) * 32.0f / 1024.0f;
  ui_prim::SetUV(p, u, v, u + 0.125f, v + 0.03125f);
  ui_prim::SetRect(p, fX, fY, fX + 128.0f, fY + 32.0f);
  p->m_dwColor = 0xFFFFFFFFu;
  ui_prim::Show(&p->m_Prim);
}

// A panel's state step; true when it became hidden this frame.
bool PpStepPanel(int32_t* pnState, int32_t* pnCounter) { return StepWidgetCycle(pnState, pnCounter); }

// A call while the panel is opening or shown changes nothing, so repeated calls do not restart the
// movement. A panel caught while closing opens again from counter 0.
void PpOpenPanel(int32_t* pnState, int32_t* pnCounter) {
  if (*pnState == kWidgetShown || *pnState == kWidgetOpening) return;
  *pnState = kWidgetOpening;
  *pnCounter = 0;
}
// The mirror of PpOpenPanel: a hidden or closing panel is left alone, so a second close does not
// start the movement over.
void PpClosePanel(int32_t* pnState, int32_t* pnCounter) {
  if (*pnState == kWidgetHidden || *pnState == kWidgetClosing) return;
  *pnState = kWidgetClosing;
  *pnCounter = 0;
}

// The primitives from a to the end of b, as one range.
template <class A, class B>
size_t PpRunBytes(const A& a, const B& b) {
  // Both arguments must be members of the same object, a before b, with nothing but primitives
  // between them. The size of b is added so that the closing primitive is part of the range.
  return static_cast<size_t>(reinterpret_cast<const char*>(&b) + sizeof(B) - reinterpret_cast<const char*>(&a));
}

}  // namespace

// While opening, f falls from 1 to 0 along a quarter sine over 12 frames, quick at first and slow
// at the end. At counter 6 it is about 0.29: the width is at 0.71, an fOpenY of 1.15 has come down
// to about 1.04, and a slide of 32 has about 9 left.
void LayoutPausePanelTrans(CPrimVSTrans2D* pTrans, int32_t nState, int32_t nCounter, float fOpenY, float fSlideX) {
  if (nState == kWidgetOpening) {
    const float f = 1.0f - std::sin(static_cast<float>(nCounter) / 12.0f * kPpPi / 2.0f);
    pTrans->m_dwEnable = 1;
    pTrans->m_fScaleX = 1.0f - f;
    pTrans->m_fScaleY = 1.0f + (fOpenY - 1.0f) * f;
    pTrans->m_fOffsetX = fSlideX * f;
    pTrans->m_fOffsetY = 0.0f;
  } else if (nState == kWidgetClosing) {
    const float afOffset[2] = {fSlideX, 0.0f};
    // Closing heads for the slide offset on x alone; fOpenY shapes only the opening.
    SetTransZoomToTarget(pTrans, afOffset, nCounter, kWidgetCloseFrames, 0.0f, 1.0f);
  } else {
    // Outside both movements the transform is switched off and set back to identity, so no scale
    // or offset is left over from the last one.
    pTrans->m_dwEnable = 0;
    pTrans->m_fScaleX = pTrans->m_fScaleY = 1.0f;
    pTrans->m_fOffsetX = pTrans->m_fOffsetY = 0.0f;
  }
}

// ---- information views ----

CWeaponInfoView::CWeaponInfoView() = default;
// The range covers the transform, its end primitive and all that is declared between them, so the
// order of the members is the order of drawing.
void CWeaponInfoView::Draw() { PpQueue(PrimHeader(&m_Trans), PpRunBytes(m_Trans, m_TransEnd)); }

CHorseInfoView::CHorseInfoView() = default;
CHorseInfoView::~CHorseInfoView() = default;
void CHorseInfoView::Draw() { PpQueue(PrimHeader(&m_Trans), PpRunBytes(m_Trans, m_TransEnd)); }

// ---- backdrop ----

const S_UI_PARTICLE_PARAMS CPauseBackdrop::kParticles = {
    128,
    640.0f, 512.0f,
    0, 0,
    3,
    {-512.0f, 224.0f, 1792.0f, 224.0f},
    {-512.0f, 720.0f, 1792.0f, 720.0f},
    1.0f, 1.0f,
    {204, 198, 178, 128},
    {220, 206, 178, 160},
    0.75f, 1.0f,
    6000, 14000,
    600, 1200,
};

void CPauseBackdrop::Setup(CPauseMenu* pOwner) {
  m_pOwner = pOwner;
  m_Emitter.Reset();
  m_Emitter.Setup(kParticles);
}

void CPauseBackdrop::Update() {
  SetSpriteAtlasEntry(g_UiAtlas[kPpBackdropEntry], &m_Picture, GetUiSheet(GetUiCommonResources()));
  ui_prim::SetRect(&m_Picture, 0.0f, 0.0f, 1280.0f, 720.0f);
  m_Emitter.Update();
}

void CPauseBackdrop::Draw() {
  PpQueue(PrimHeader(&m_Picture), sizeof(m_Picture));
  // Only the active particles are queued, as one run from the start of the sprites; with none
  // active the call is skipped.
  const int32_t n = m_Emitter.ActiveCount();
  if (n > 0) PpQueue(m_Emitter.GetSpriteRun(), static_cast<size_t>(n) * sizeof(CPrimSprt));
}

// ---- battle header ----

void CBattleHeaderPanel::Open() { PpOpenPanel(&m_nState, &m_nCounter); }
void CBattleHeaderPanel::Close() { PpClosePanel(&m_nState, &m_nCounter); }

// Adds up the advances scaled from 24 to 20, the normal glyph width. A title over kTitleMaxWidth
// gets narrower glyphs in proportion: at twice the limit they are 10 wide and the reported width
// is the limit. An empty title gives width 0 and glyph width 20.
void CBattleHeaderPanel::FitTitle(const char* pszTitle, float* pfWidth, float* pfGlyphWidth) {
  float fWidth = 0.0f;
  for (const char* p = pszTitle; *p != 0; ++p) fWidth += GetTextAdvance(static_cast<uint8_t>(*p)) * (20.0f / 24.0f);
  *pfGlyphWidth = 20.0f;
  // The glyph width is worked out from the full width, so that has to happen before the width is
  // cut to the limit.
  if (fWidth > kTitleMaxWidth) {
    *pfGlyphWidth = 20.0f * kTitleMaxWidth / fWidth;
    fWidth = kTitleMaxWidth;
  }
  *pfWidth = fWidth;
}

// The difference is taken in 64 bits so that it can go below zero once the frame count passes the
// limit: limit 3600 at frame 3700 gives -100, which is clamped to 0. The upper clamp keeps the
// cast in range.
int32_t CBattleHeaderPanel::TimeLeft() {
  const CGameModeState& mode = GetGameModeState();
  const int64_t nLeft = int64_t{mode.m_dwTimeLimit} - int64_t{mode.m_dwFrame};
  return static_cast<int32_t>(std::clamp<int64_t>(nLeft, 0, INT32_MAX));
}

// With saves left the badge moves left: 696 plus its width of 108 ends at 804, clear of the first
// save icon at 824. The position is written even when the answer is false, which means that no
// badge is to be shown.
bool CBattleHeaderPanel::BadgeX(float* pfX) {
  const CGameModeState& mode = GetGameModeState();
  *pfX = mode.m_nSavesLeft != 0 ? 696.0f : 1072.0f;
  return mode.m_nDifficulty >= 0 && mode.m_nDifficulty <= 4;
}

void CBattleHeaderPanel::Update() {
  if (PpStepPanel(&m_nState, &m_nCounter)) return;
  LayoutPausePanelTrans(&m_Trans, m_nState, m_nCounter, 1.0f, 32.0f);
  // The step reports only the frame in which the panel becomes hidden. One that was hidden before
  // gets past it and has to be stopped here.
  if (m_nState == kWidgetHidden) return;
  const CUiCommonResources* pHolder = GetUiCommonResources();
  CGameModeState& mode = GetGameModeState();

  // The armies in side-slot order; slots that hold no side stay 17.
  uint32_t adwArmy[3] = {17, 17, 17};
  if (const CBattleState* pState = GetBattleState(); pState != nullptr) {
    for (uint32_t s = 0; s < kSideCount; ++s) {
      const S_BATTLE_SIDE& side = pState->m_Side[s];
      const uint32_t k = pause_reads::SideSlot(side);
      // The title has room for three armies, so k is checked before it is used as an index. A
      // hidden side leaves its place at 17, just like a missing one. If two sides share a slot,
      // the later one wins.
      if (k < 3 && pause_reads::SideArmy(side) < 17 && !pause_reads::IsSideHidden(side))
        adwArmy[k] = pause_reads::SideArmy(side);
    }
  }
  char szTitle[256];
  FormatBattleTitle(szTitle, sizeof(szTitle), adwArmy[0], adwArmy[1], adwArmy[2]);
  // Measured first, because the text style needs the fitted glyph width and the frame needs the
  // fitted text width.
  FitTitle(szTitle, &m_fTitleWidth, &m_fTitleGlyphWidth);
  if (CUiFontSet* pFont = GetUiFontSet(); pFont != nullptr) {
    CUiFontSet::SetTextStyle(&pFont->m_Text, 1184.0f, 152.0f, m_fTitleGlyphWidth, 30.0f);
    pFont->m_Text.m_nAlign = 2;
    BuildTextPrims(pFont, PrimHeader(&m_aTitle[0]), szTitle, kTitleGlyphs, true);
  } else {
    PpHideAll(m_aTitle, kTitleGlyphs);
  }
  // The frame ends at the right edge of the screen and grows to the left: a title 400 wide gives a
  // frame of 496 starting at 784.
  const float fFrameW = m_fTitleWidth + 96.0f;
  BuildSoftBoxQuads(pHolder, m_aFrame, 1280.0f - fFrameW, 148.0f, fFrameW, 38.0f, 64.0f, 0.0f);

  BuildTimeText(pHolder, m_aTime, TimeLeft(), 808.0f, 200.0f);

  const int32_t nSaves = mode.m_nSavesLeft;
  for (int32_t i = 0; i < 4; ++i) {
    // Counts 1 to 3 show that many icons, so 2 puts them at x 824 and 868. Unlimited saves show a
    // single icon with the other picture, and any other count shows none.
    const bool bShown = (nSaves >= 1 && nSaves <= 3 && i < nSaves) || (nSaves == kSavesUnlimited && i == 0);
    if (!bShown) {
      ui_prim::Hide(&m_aSaveIcon[i].m_Prim);
      continue;
    }
    SetIconSprite1x3(pHolder, &m_aSaveIcon[i], nSaves == kSavesUnlimited ? 1 : 0, 824.0f + 44.0f * i, 576.0f);
  }

  // The difficulty badge: one 40-pixel row per difficulty; outside 0..4 none.
  const int32_t nDifficulty = mode.m_nDifficulty;
  float x = 0.0f;
  if (!BadgeX(&x)) {
    ui_prim::Hide(&m_Badge.m_Prim);
  } else {
    SetPrimPicture(&m_Badge, ui_prim::PageTexture(pHolder, kPpSkillSheetPage));
    // The rows start at pixel 768 of the page: difficulty 2 begins at 848, so v is 0.828125.
    // Difficulty 4 ends at 968, still on the page.
    const float v = (static_cast<float>(nDifficulty) * 40.0f + 768.0f) / 1024.0f;
    ui_prim::SetUV(&m_Badge, 0.859375f, v, 0.96875f, v + 0.0390625f);
    ui_prim::SetRect(&m_Badge, x, 576.0f, x + 108.0f, 616.0f);
    m_Badge.m_dwColor = 0xFFFFFFFFu;
    ui_prim::Show(&m_Badge.m_Prim);
  }
}

void CBattleHeaderPanel::Draw() {
  if (m_nState == kWidgetHidden) return;
  PpQueue(PrimHeader(&m_Trans), PpRunBytes(m_Trans, m_TransEnd));
}

// ---- character status ----

void CCharaStatusPanel::Open(int32_t nPlayer) {
  // Anything but 1 becomes player 0, which keeps the index valid for the per-player arrays in
  // Layout. The player is taken over even if the panel is already shown, so it switches without a
  // new opening.
  m_nPlayer = nPlayer == 1 ? 1 : 0;
  PpOpenPanel(&m_nState, &m_nCounter);
}
void CCharaStatusPanel::Close() { PpClosePanel(&m_nState, &m_nCounter); }

// Bit n of the mask stands for entry n of the character's effect table. Values 33 to 65 go to list
// A, 9 to 32 to list B, and others are dropped: 40, 12 and 35 give A 35, 40 and B 12. Each list
// can hold all 49 entries, so neither can overflow. A character that is not playable, or has no
// skill data, gets two empty lists.
void CCharaStatusPanel::CollectSkills(uint64_t qwMask, uint32_t dwCharacter, uint32_t (&adwA)[49], uint32_t* pdwA,
                                      uint32_t (&adwB)[49], uint32_t* pdwB) {
  *pdwA = *pdwB = 0;
  const S_SKILL_DATA* pData = dwCharacter < kPlayableCharacterCount ? GetSkillData(dwCharacter) : nullptr;
  if (pData == nullptr) return;
  for (uint32_t n = 0; n < 49; ++n) {
    if ((qwMask >> n & 1u) == 0) continue;
    const uint32_t k = pData->m_dwEffect[n];
    if (k >= 33 && k <= 65) adwA[(*pdwA)++] = k;
    else if (k >= 9 && k <= 32) adwB[(*pdwB)++] = k;
  }
  // A bubble sort, ascending: each pass carries the largest remaining value to place e - 1. Lists
  // of 0 or 1 entries skip the loop, and equal values are kept.
  auto sort = [](uint32_t* p, uint32_t n) {
    for (uint32_t e = n; e > 1; --e)
      for (uint32_t i = 0; i + 1 < e; ++i)
        if (p[i] > p[i + 1]) std::swap(p[i], p[i + 1]);
  };
  sort(adwA, *pdwA);
  sort(adwB, *pdwB);
}

void CCharaStatusPanel::Update() {
  if (PpStepPanel(&m_nState, &m_nCounter)) return;
  LayoutPausePanelTrans(&m_Trans, m_nState, m_nCounter, 1.0f, 32.0f);
  if (m_nState != kWidgetHidden) Layout();
}

// Rebuilds the whole panel from the player's record in every frame it is visible, so changes to
// gear, level or skills show without reopening it.
void CCharaStatusPanel::Layout() {
  const CUiCommonResources* pHolder = GetUiCommonResources();
  CGameFlow* pFlow = GetGameFlow();
  const int32_t nChara = pFlow->m_aiCharacterId[m_nPlayer];
  // An id outside the character range falls back to character 0, because c indexes the tables
  // below.
  const uint32_t c = nChara >= 0 && nChara < static_cast<int32_t>(kCharaCount) ? static_cast<uint32_t>(nChara) : 0;
  const S_CHARA_RECORD& r = pFlow->m_aCharacter[m_nPlayer];
  const int32_t nLevel = static_cast<int32_t>(std::min<uint32_t>(r.m_dwLevel, kCharaMaxLevel));

  BuildSoftBoxQuads(pHolder, m_aFrame[0], 568.0f, 196.0f, 712.0f, 56.0f, 64.0f, 0.0f);
  SetIconSprite8x8(pHolder, &m_Portrait, static_cast<int32_t>(c), 552.0f, 128.0f, 128.0f, 128.0f, 255);
  const S_UNIT_TYPE* pType = GetUnitTypeData(c);
  // 394 is the first number that the name check below refuses, so a character without unit data
  // gets an empty name.
  const uint32_t dwName = pType != nullptr ? static_cast<uint32_t>(pType->m_nWord[S_UNIT_TYPE::kWordType]) : 394u;
  if (CUiFontSet* pFont = GetUiFontSet(); pFont != nullptr) {
    CUiFontSet::SetTextStyle(&pFont->m_Text, 680.0f, 216.0f, 22.0f, 32.0f);
    pFont->m_Text.m_fFitWidth = 176.0f;
    BuildTextPrims(pFont, PrimHeader(&m_aName[0]), dwName < 394 ? GetOfficerNameText(dwName) : "", 40, true);
  } else {
    PpHideAll(m_aName, 40);
  }
  BuildLevelText(pHolder, m_aLevel, nLevel, 1016.0f, 211.0f, 24.0f, 36.0f, 255);
  BuildIconGridSprites(pHolder, m_aColour, 1184.0f, 202.0f, nLevel >= 24 ? 2 : 1, static_cast<int32_t>(r.m_dwVariant));

  BuildSoftBoxQuads(pHolder, m_aFrame[1], 568.0f, 260.0f, 712.0f, 164.0f, 64.0f, 0.0f);
  // Growth index and experience are capped while still unsigned. Casting first could turn a huge
  // value negative and let it slip under the cap.
  BuildInfoRowIcon0(pHolder, m_aRank, 568.0f, 264.0f, static_cast<int32_t>(std::min<uint32_t>(r.m_dwGrowthIndex, 154)));
  m_dwShownGoal = GetExperienceThreshold(r.m_dwLevel);
  BuildInfoRowRatio(pHolder, m_aExperience, 568.0f, 324.0f, static_cast<int32_t>(std::min<uint32_t>(r.m_dwExperience, 99999)),
                    static_cast<int32_t>(m_dwShownGoal));
  // A slot number past the last slot reads slot 0 instead of memory beyond the array.
  const uint32_t dwSlot = r.m_dwCurrentSlot < kCharaWeaponSlotCount ? r.m_dwCurrentSlot : 0;
  BuildInfoRowWeaponName(pHolder, m_aWeapon, 568.0f, 356.0f, r.m_weaponSlots[dwSlot].m_dwWeaponId);
  const int32_t nHorse = pFlow->m_aiHorse[m_nPlayer];
  if (nHorse >= 0 && nHorse < static_cast<int32_t>(kHorseRecordCount)) {
    const S_HORSE_RECORD& h = GetGameData()->m_aHorseRecord[nHorse];
    BuildInfoRowHorseName(pHolder, m_aHorse, 568.0f, 388.0f, h.m_iNameAdjective, h.m_iNameNoun);
  } else {
    // Without a valid horse the row's sprites have to be hidden, or the name built in an earlier
    // frame would still be drawn.
    PpHideAll(m_aHorse, 34);
  }
  const S_STAT_BLOCK stats = ComputeCharaStats(r);
  BuildInfoRowValue2(pHolder, m_aValue[0], 896.0f, 264.0f, static_cast<int32_t>(stats.dwStat[0]));
  BuildInfoRowValue3(pHolder, m_aValue[1], 896.0f, 296.0f, static_cast<int32_t>(stats.dwStat[1]));
  BuildInfoRowValue4(pHolder, m_aValue[2], 896.0f, 328.0f, static_cast<int32_t>(stats.dwStat[2]));
  BuildInfoRowValue5(pHolder, m_aValue[3], 896.0f, 360.0f, static_cast<int32_t>(stats.dwStat[3]));

  BuildSoftBoxQuads(pHolder, m_aFrame[2], 568.0f, 432.0f, 712.0f, 168.0f, 64.0f, 0.0f);
  uint32_t adwA[49], adwB[49], dwA = 0, dwB = 0;
  CollectSkills(r.m_qwSkills, c, adwA, &dwA, adwB, &dwB);
  SetPrimPicture(&m_LabelA, ui_prim::PageTexture(pHolder, kPpLabelSheetPage));
  ui_prim::SetUV(&m_LabelA, 0.78125f, 0.421875f, 0.875f, 0.4375f);
  ui_prim::SetRect(&m_LabelA, 568.0f, 436.0f, 664.0f, 468.0f);
  // The table value is used as the cell number as it stands; the skills below add 5 to theirs.
  PpSetSkillCell(&m_Kind, CharacterTypeTable[c], 672.0f, 436.0f);
  // When the character has more skills than places, the lowest values are shown, since the list is
  // sorted. Only the first m_dwShownA entries of m_adwShownA belong to this frame; later ones keep
  // old values.
  m_dwShownA = std::min(dwA, kListA);
  for (uint32_t i = 0; i < kListA; ++i) {
    if (i < dwA) {
      m_adwShownA[i] = adwA[i];
      // Adding 5 turns list A's 33 to 65 into cells 38 to 70, and list B's 9 to 32 into cells 14
      // to 37. Both stay clear of the hidden cell 92.
      PpSetSkillCell(&m_aSkillA[i], adwA[i] + 5, 672.0f + 128.0f * i, 468.0f);
    } else {
      ui_prim::Hide(&m_aSkillA[i].m_Prim);
    }
  }
  SetPrimPicture(&m_LabelB, m_LabelA.m_pTexture);
  ui_prim::SetUV(&m_LabelB, 0.78125f, 0.4375f, 0.875f, 0.453125f);
  ui_prim::SetRect(&m_LabelB, 568.0f, 500.0f, 664.0f, 532.0f);
  m_dwShownB = std::min(dwB, kListB);
  for (uint32_t i = 0; i < kListB; ++i) {
    if (i < dwB) {
      m_adwShownB[i] = adwB[i];
      // Four to a row: entry 5 is column 1 of row 1, at 800, 532.
      PpSetSkillCell(&m_aSkillB[i], adwB[i] + 5, 672.0f + 128.0f * (i % 4), 500.0f + 32.0f * (i / 4));
    } else {
      ui_prim::Hide(&m_aSkillB[i].m_Prim);
    }
  }
}

void CCharaStatusPanel::Draw() {
  if (m_nState == kWidgetHidden) return;
  PpQueue(PrimHeader(&m_Trans), PpRunBytes(m_Trans, m_TransEnd));
}

// ---- weapon and horse information ----

void CPauseWeaponInfo::Show(int32_t nPlayer, int32_t nSlot, float fX, float fY, bool bAtOnce) {
  // With bAtOnce the panel is shown in full without the opening movement. Otherwise a call on a
  // panel that is already open only changes the player, slot and position, which the next Update
  // picks up.
  if (bAtOnce) {
    m_nState = kWidgetShown;
  } else {
    PpOpenPanel(&m_nState, &m_nCounter);
  }
  m_nPlayer = nPlayer == 1 ? 1 : 0;
  m_nSlot = nSlot;
  m_fX = fX;
  m_fY = fY;
}
void CPauseWeaponInfo::Close() { PpClosePanel(&m_nState, &m_nCounter); }

void CPauseWeaponInfo::Update() {
  if (PpStepPanel(&m_nState, &m_nCounter)) return;
  // These panels do not slide: they open in place, starting 15 percent too tall and settling to
  // normal height.
  LayoutPausePanelTrans(&m_View.m_Trans, m_nState, m_nCounter, 1.15f, 0.0f);
  if (m_nState == kWidgetHidden) return;
  const S_CHARA_RECORD& r = GetGameFlow()->m_aCharacter[m_nPlayer];
  const uint32_t dwSlot = m_nSlot >= 0 && m_nSlot < static_cast<int32_t>(kCharaWeaponSlotCount) ? m_nSlot : 0;
  const uint32_t dwEquipped = r.m_dwCurrentSlot < kCharaWeaponSlotCount ? r.m_dwCurrentSlot : 0;
  // The two slots are compared after both have been brought into range, so an invalid equipped
  // slot counts as slot 0 here, as it does in the status panel.
  BuildWeaponInfoPanelOfPlayer(GetUiCommonResources(), &m_View.m_Body, r.m_weaponSlots[dwSlot], m_nPlayer, m_fX, m_fY,
                               dwSlot == dwEquipped);
}

void CPauseWeaponInfo::Draw() {
  if (m_nState != kWidgetHidden) m_View.Draw();
}

void CPauseHorseInfo::Show(int32_t nSlot, float fX, float fY, bool bAtOnce) {
  if (bAtOnce) {
    m_nState = kWidgetShown;
  } else {
    PpOpenPanel(&m_nState, &m_nCounter);
  }
  m_nSlot = nSlot;
  m_fX = fX;
  m_fY = fY;
}
void CPauseHorseInfo::Close() { PpClosePanel(&m_nState, &m_nCounter); }

// Returns the first player whose horse is this slot, or 2 when nobody rides it. The second
// player's entry is looked at only in a two-player game, so a value left there cannot count as a
// rider.
int32_t CPauseHorseInfo::FindRider(int32_t nSlot) {
  const CGameFlow* pFlow = GetGameFlow();
  const int32_t nPlayers = pFlow->m_iPlayers == 2 ? 2 : 1;
  for (int32_t p = 0; p < nPlayers; ++p)
    if (pFlow->m_aiHorse[p] == nSlot) return p;
  return 2;
}

void CPauseHorseInfo::Update() {
  if (PpStepPanel(&m_nState, &m_nCounter)) return;
  LayoutPausePanelTrans(&m_View.m_Trans, m_nState, m_nCounter, 1.15f, 0.0f);
  if (m_nState == kWidgetHidden) return;
  // The slot is corrected before the rider is looked up, so the rider shown belongs to the same
  // horse as the record.
  const int32_t nSlot = m_nSlot >= 0 && m_nSlot < static_cast<int32_t>(kHorseRecordCount) ? m_nSlot : 0;
  m_nShownRider = FindRider(nSlot);
  BuildHorseInfoPanel(GetUiCommonResources(), &m_View.m_Body, GetGameData()->m_aHorseRecord[nSlot], m_fX, m_fY,
                      m_nShownRider);
}

void CPauseHorseInfo::Draw() {
  if (m_nState != kWidgetHidden) m_View.Draw();
}
