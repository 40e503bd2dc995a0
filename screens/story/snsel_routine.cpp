/*
 * Runs the screen where the player picks a battle, one of its scenarios and a difficulty. Init
 * builds the lists and loads the pack and the texts; Update then steps one state machine from the
 * opening through the battle list, the scenario list and the difficulty panel to leaving, with the
 * back button going one stage up. The steps change only states, cursors and counters, and the
 * layout methods turn these into primitives later in the same Update, which Draw queues from back
 * to front. The two list plates read the same m_Lists through their owner pointer, so a cursor
 * change reaches the lists, the picture and the panels alike. Result 0 means a scenario was
 * decided and its choice written to the caller's arguments; result 1 covers backing out and a
 * failed start.
 */
#include "screens/story/snsel_routine.h"

#include <algorithm>
#include <cstdio>

#include "app/game_data_notice.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "battle/tables/battle_texts.h"
#include "battle/tables/character_tables.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/dx9_system.h"
#include "platform/os.h"
#include "platform/text_cp1251.h"
#include "screens/front_end_pieces.h"
#include "screens/screen_music.h"
#include "screens/screen_pack.h"
#include "screens/story/camsel_routine.h"
#include "ui/atlases/front_atlases.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_bars.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/text/font_set.h"
#include "ui/text/glyph_text.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/widget_cycle.h"

namespace {

using namespace plat::literals;

constexpr float kSnSelFadeSeconds = 0.25f;
constexpr uint32_t kSnSelMusicFadeMs = 200;
constexpr uint32_t kSnSelBitBack = 2, kSnSelBitDecide = 3;
constexpr uint32_t kSnSelBitUp = 11, kSnSelBitDown = 12, kSnSelBitLeft = 13, kSnSelBitRight = 14;
constexpr uint32_t kSnSelSeCursor = 1, kSnSelSeBack = 3, kSnSelSeDecide = 9;
constexpr uint32_t kSnSelGuideList = 4, kSnSelGuideDifficulty = 7;
// The most rows a list shows at once. There can be up to 19 battles, so the battle list may have
// more items than rows, while a battle's scenarios (at most 4) fit without scrolling.
constexpr int32_t kSnSelMaxRows = 10;
constexpr float kSnSelRowWidth = 276.0f;

// The marks' cells on the common sheet: 32-texel cells in the row at texel 988 of page 26.
constexpr uint32_t kSnSelMarkPage = 26;
constexpr float kSnSelMarkRow = 988.0f;
// Column numbers, multiplied by 32 to get texels: the lit mark spans 640 to 672 and the unlit one
// 608 to 640.
constexpr float kSnSelMarkLit = 20.0f, kSnSelMarkUnlit = 19.0f;

constexpr auto kSnSelScenarioFormat = "%s Сценарий"_cp1251;

// Decide and back use the pressed bits, while the cursor moves use the repeat bits of SnSelRepeat,
// so holding a direction can keep moving the cursor but holding decide does not run through
// several stages.
bool SnSelPressed(uint32_t dwBit) { return (GetInputRecord(0).pressed & InputBit(dwBit)) != 0; }
bool SnSelRepeat(uint32_t dwBit) { return (GetInputRecord(0).repeat & InputBit(dwBit)) != 0; }

// Queues nBytes of primitives lying one after another from pFirst, so callers may pass a whole
// struct of them. With no queue, or with its ranges used up, the run is dropped for this frame.
void SnSelQueue(CPrim* pFirst, size_t nBytes) {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue != nullptr && pQueue->GetRangeCount() < CPrimQueue::kMaxRanges) pQueue->AddRange(pFirst, nBytes);
}

void SnSelShowGuide(uint32_t dwText, bool bAtOnce) {
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Show(dwText, bAtOnce);
}

void SnSelHideRun(CPrimSprt* pFirst, size_t n) {
  for (size_t i = 0; i < n; ++i) pFirst[i].m_Prim.SetHidden(true);
}

// Lays a CP1251 text out in the font set (align 0 left, 2 right of x).
void SnSelLayoutText(CPrimSprt* pFirst, uint32_t dwMax, const char* pszText, float fX, float fY, float fGlyphW,
                float fGlyphH, float fField, int32_t nAlign) {
  CUiFontSet* pFonts = GetUiFontSet();
  if (pFonts == nullptr) {
    // Without fonts the glyphs are hidden, as the caller still queues the whole run and would
    // otherwise draw what an earlier layout left in it.
    SnSelHideRun(pFirst, dwMax);
    return;
  }
  // The layout block belongs to the font set and not to this call, so spacing, wrap width,
  // colours, shadow and alignment are written on each call; a value left by another user would
  // otherwise shape this text.
  S_TEXT_LAYOUT& text = pFonts->m_Text;
  CUiFontSet::SetTextStyle(&text, fX, fY, fGlyphW, fGlyphH);
  text.m_fLineSpacing = 0.0f;
  text.m_fWrapWidth = fField;
  text.m_nColour = text.m_nDefaultColour = 0;
  text.m_nShadow = 0;
  text.m_nAlign = nAlign;
  BuildTextPrims(pFonts, PrimHeader(pFirst), pszText != nullptr ? pszText : "", dwMax, true);
}

// Names a scenario after its player army (army 0). A number outside the table gives army 17, and
// so an empty title, which lets callers pass 50 for no scenario; pszOut needs room for at least
// one byte.
void SnSelScenarioTitle(char* pszOut, size_t nSize, int32_t iScenario) {
  const int32_t iArmy = GetSnSelScenarioArmy(iScenario, 0);
  if (iArmy >= kSnSelArmyNone) {
    pszOut[0] = '\0';
    return;
  }
  std::snprintf(pszOut, nSize, kSnSelScenarioFormat.m_chars, GetArmyName(static_cast<uint32_t>(iArmy)));
}

// Six slanted stars from (fX, fY): star i lit when i is not above the level.
void SnSelLayoutStars(CPrimQuad* pStars6, const zeb2::CDX9TexContext* pPack, int32_t iLevel, float fX, float fY) {
  for (int32_t i = 0; i < 6; ++i) {
    CPrimQuad& star = pStars6[i];
    // The sheet is cut into 7 cells: 0 to 5 are the lit stars by position and 6 is the unlit one.
    // Level 2 gives cells 0, 1, 2, 6, 6, 6, and level 0 still lights the first star.
    SetQuadAtlasCell(g_SnSelAtlas[kSnSelStarEntry], &star, pPack, 7, 1, static_cast<uint32_t>(i <= iLevel ? i : 6));
    const float x0 = fX + 22.0f * static_cast<float>(i);
    // Corners go top left, top right, bottom left, bottom right. The top edge lies 16 to the right
    // of the bottom one, and with a width of 24 and a step of 22 neighbouring stars overlap by 2.
    const float af[8] = {x0 + 16.0f, fY, x0 + 40.0f, fY, x0, fY + 32.0f, x0 + 24.0f, fY + 32.0f};
    std::copy(af, af + 8, star.m_afPos);
    ui_prim::SetQuadColours(&star, 0xFFFFFFFFu, 0xFFFFFFFFu);
    star.m_Prim.SetHidden(false);
  }
}

// Three marks from (fX, fY), 32 apart; hidden unless the scenario was played.
void SnSelLayoutMarks(CPrimSprt* pMarks3, const S_SCENARIO_RECORD* pRecord, float fX, float fY) {
  const CUiCommonResources* pCommon = GetUiCommonResources();
  for (int32_t i = 0; i < 3; ++i) {
    CPrimSprt& mark = pMarks3[i];
    if (pRecord == nullptr || pRecord->m_byCleared == 0) {
      mark.m_Prim.SetHidden(true);
      continue;
    }
    SetPrimPicture(&mark, ui_prim::PageTexture(pCommon, kSnSelMarkPage));
    // Bit i of the objectives lights mark i: a value of 5 lights the first and the third mark and
    // leaves the second unlit.
    const float fCell = (pRecord->m_byObjectives & (1u << i)) != 0 ? kSnSelMarkLit : kSnSelMarkUnlit;
    ui_prim::SetTexelUV(&mark, 32.0f * fCell, kSnSelMarkRow, 32.0f * fCell + 32.0f, kSnSelMarkRow + 32.0f, 1024.0f,
                        1024.0f);
    const float x = fX + 32.0f * static_cast<float>(i);
    ui_prim::SetRect(&mark, x, fY, x + 32.0f, fY + 32.0f);
    mark.m_Prim.SetHidden(false);
  }
}

// Gives a pointer into the live game data, not a copy, so the caller must not free it. It is null
// for numbers outside 0 to 44, which includes 50 for no scenario, and when there is no game data.
const S_SCENARIO_RECORD* SnSelScenarioRecord(int32_t iScenario) {
  const CGameData* pData = GetGameData();
  if (pData == nullptr || iScenario < 0 || iScenario >= kSnSelScenarioCount) return nullptr;
  return &pData->m_aScenarioRecord[iScenario];
}

// Picks the battle's name cell from a picture cut into 19 cells, one for each battle. Battle 24
// (none) hides the header, because the panel that holds it is queued as a whole.
void SnSelSetHeader(CPrimSprt* pHeader, const zeb2::CDX9TexContext* pPack, int32_t iBattle) {
  if (iBattle < 0 || iBattle >= kSnSelBattleCount) {
    pHeader->m_Prim.SetHidden(true);
    return;
  }
  SetSpriteAtlasCell(g_SnSelAtlas[kSnSelHeaderEntry], pHeader, pPack, 1, kSnSelBattleCount,
                     static_cast<uint32_t>(iBattle));
  ui_prim::SetRect(pHeader, 652.0f, 406.0f, 652.0f + 392.0f, 446.0f);
  pHeader->m_Prim.SetHidden(false);
}

// --- a list the player has gone past -------------------------------------------------------
// In its dim states a list keeps its place (the shared list would zoom it to twice its
// size over the left of the screen) and is drawn darker: from full brightness down by
// 112 of 255, as deep as the screen fader's dimming layer, over 8 frames, and back up
// over 8 frames. Its alpha stays.

constexpr uint32_t kSnSelDimDepth = 112;

uint32_t SnSelListBrightness(const CListPlate& list) {
  const int32_t nFrames = CSnSelRoutine::kListDimFrames;
  // The step grows from 0 to 112 with the counter, and the clamp keeps a counter outside the range
  // from overshooting. Halfway it is 56, which gives 255 - 56 = 199 when dimming and 143 + 56 =
  // 199 when undimming, so both directions pass through the same values and end at 143 or 255.
  const uint32_t dwStep =
      kSnSelDimDepth * static_cast<uint32_t>(std::clamp(list.m_nCounter, 0, nFrames)) / static_cast<uint32_t>(nFrames);
  switch (list.m_nState) {
    case CSnSelRoutine::kListDimming:
      return 255 - dwStep;
    case CSnSelRoutine::kListUndimming:
      return 255 - kSnSelDimDepth + dwStep;
    case CSnSelRoutine::kListDimmed:
      return 255 - kSnSelDimDepth;
    default:
      return 255;
  }
}

uint32_t SnSelDimColour(uint32_t dwColour, uint32_t dwBrightness) {
  uint32_t dwOut = dwColour & 0xFF000000u;
  // The shift binds more loosely than the product and the division, so a channel is scaled first
  // and then put back in its place. White at brightness 143 turns from 0xFFFFFFFF into 0xFF8F8F8F.
  for (uint32_t dwShift : {0u, 8u, 16u}) dwOut |= ((dwColour >> dwShift) & 0xFFu) * dwBrightness / 255u << dwShift;
  return dwOut;
}

// Scales the colours already in the quad, so it must run once on freshly set colours. Run twice at
// brightness 143, white would drop to 143 and then to 80, and a dimmed list would go black over a
// few frames.
void SnSelDimQuad(CPrimQuad* pQuad, uint32_t dwBrightness) {
  for (uint32_t& dw : pQuad->m_adwColor) dw = SnSelDimColour(dw, dwBrightness);
}

// The plate's part of a list's layout, run after the shared list has set this frame's
// zoom and before it lays the rows and the scroll marks out: the zoom is switched off in
// the dim states, and the frame (its colours made anew, as the frame builder sets only
// its clear edges) and the scroll marks (which their builder only places) take the
// list's brightness.
void SnSelLayoutListPlate(CListPlate* pList, CPrimQuad* pFrame9, float fX, float fY, int32_t nRows) {
  const int32_t nState = pList->m_nState;
  if (nState == CSnSelRoutine::kListDimming || nState == CSnSelRoutine::kListUndimming ||
      nState == CSnSelRoutine::kListDimmed) {
    CPrimVSTrans2D& zoom = pList->m_Zoom;
    // Scale and offset go back to neutral along with the switch, so no part of the zoom computed
    // for this frame remains in the primitive.
    zoom.m_dwEnable = 0;
    zoom.m_fScaleX = zoom.m_fScaleY = 1.0f;
    zoom.m_fOffsetX = zoom.m_fOffsetY = 0.0f;
  }
  const uint32_t dwBrightness = SnSelListBrightness(*pList);
  for (int32_t i = 0; i < 9; ++i) ui_prim::SetQuadColours(&pFrame9[i], ui_prim::kWhite, ui_prim::kWhite);
  // The height is 44 for each row plus a border of 16: three rows give 148, and the full ten give
  // 456.
  BuildSoftBoxQuadsAlt(GetUiCommonResources(), pFrame9, fX, fY, 386.0f, 44.0f * static_cast<float>(nRows) + 16.0f,
                       64.0f, 64.0f);
  for (int32_t i = 0; i < 9; ++i) SnSelDimQuad(&pFrame9[i], dwBrightness);
  const uint32_t dwMark = ui_prim::Rgba(dwBrightness, dwBrightness, dwBrightness, 255);
  for (CPrimSprt& mark : pList->m_aScrollMark) mark.m_dwColor = dwMark;
}

// A row's text, then the row's brightness on its plate (white as made), its cursor glow
// (made anew each frame for the cursor row) and its text.
void SnSelLayoutListRow(CListPlate* pList, int32_t nSlot, bool bCursor, CPrimSprt* pGlyphs, uint32_t dwGlyphs,
                        const char* pszText, float fX, float fY) {
  // The text comes first because building it sets the glyph colours that the loop at the end
  // scales down.
  SnSelLayoutText(pGlyphs, dwGlyphs, pszText, fX + 46.0f, fY + 5.0f, 20.0f, 32.0f, 276.0f, 0);
  const uint32_t dwBrightness = SnSelListBrightness(*pList);
  CListPlateRow& row = pList->m_aRow[nSlot];
  const uint32_t dwPlate = ui_prim::Rgba(dwBrightness, dwBrightness, dwBrightness, 255);
  // The plate's colour is set outright and not scaled, so this is right in any state, including
  // the return to full brightness.
  for (CPrimQuad& quad : row.m_aPlate) ui_prim::SetQuadColours(&quad, dwPlate, dwPlate);
  if (dwBrightness >= 255) return;
  if (bCursor) {
    // Limited to the cursor row: the glow of the other rows is not remade, so scaling it here
    // would darken it further with each frame.
    for (CPrimQuad& quad : row.m_aGlow) SnSelDimQuad(&quad, dwBrightness);
  }
  for (uint32_t i = 0; i < dwGlyphs; ++i) {
    if (!pGlyphs[i].m_Prim.IsHidden()) pGlyphs[i].m_dwColor = SnSelDimColour(pGlyphs[i].m_dwColor, dwBrightness);
  }
}

}  // namespace

// --- the list plates ----------------------------------------------------------------------

void CBtlListPlate::LayoutPlate(uint32_t dwPhase) {
  if (dwPhase != 0 || m_pOwner == nullptr) return;
  // The frame starts at y 160 and the rows are set up at 168, half of the 16 border. Its height
  // follows the visible rows, not the number of battles.
  SnSelLayoutListPlate(this, m_aFrame, 148.0f, 160.0f, std::min(m_pOwner->m_Lists.m_iBattleCount, kSnSelMaxRows));
}

void CBtlListPlate::LayoutRow(uint32_t dwPhase, int32_t nSlot, int32_t nItem, float fX, float fY, bool bCursor) {
  // nSlot is the visible row and picks the glyph storage, while nItem is the list entry and picks
  // the text. The two differ once the list has scrolled, so they are checked separately.
  if (dwPhase != 0 || m_pOwner == nullptr || nSlot < 0 || nSlot >= kRowBlocks) return;
  const S_SNSEL_LISTS& lists = m_pOwner->m_Lists;
  // An item outside the list becomes battle 24 and gets an empty name, which clears the row's
  // glyphs of the text they held before.
  const int32_t iBattle = nItem >= 0 && nItem < lists.m_iBattleCount ? lists.m_aSlot[nItem].m_iBattle : kSnSelBattleNone;
  const char* pszName = iBattle < kSnSelBattleNone ? GetFreeBattleName(static_cast<uint32_t>(iBattle)) : "";
  SnSelLayoutListRow(this, nSlot, bCursor, &m_aGlyph[nSlot * kRowGlyphs], kRowGlyphs, pszName, fX, fY);
}

void CBtlListPlate::DrawPlate(uint32_t dwPhase) {
  if (dwPhase == 0) SnSelQueue(PrimHeader(&m_aFrame[0]), sizeof(m_aFrame));
}

void CBtlListPlate::DrawRow(uint32_t dwPhase, int32_t nSlot) {
  if (dwPhase != 0 || nSlot < 0 || nSlot >= kRowBlocks) return;
  SnSelQueue(PrimHeader(&m_aGlyph[nSlot * kRowGlyphs]), kRowGlyphs * sizeof(CPrimSprt));
}

void CScnListPlate::LayoutPlate(uint32_t dwPhase) {
  if (dwPhase != 0 || m_pOwner == nullptr) return;
  // No cap at ten rows is needed here, since a battle slot has room for 4 scenarios.
  SnSelLayoutListPlate(this, m_aFrame, 256.0f, 212.0f, m_pOwner->m_Lists.SelectedScenarioCount());
}

void CScnListPlate::LayoutRow(uint32_t dwPhase, int32_t nSlot, int32_t nItem, float fX, float fY, bool bCursor) {
  if (dwPhase != 0 || m_pOwner == nullptr || nSlot < 0 || nSlot >= kRowBlocks) return;
  const S_SNSEL_LISTS& lists = m_pOwner->m_Lists;
  // The battle slot may be used as an index once the item has passed the test against
  // SelectedScenarioCount, which takes its count from that same slot.
  const int32_t iScenario = nItem >= 0 && nItem < lists.SelectedScenarioCount()
                                ? lists.m_aSlot[lists.m_iBattleSlot].m_aiScenario[nItem]
                                : kSnSelScenarioNone;
  char szText[96];
  SnSelScenarioTitle(szText, sizeof(szText), iScenario);
  SnSelLayoutListRow(this, nSlot, bCursor, &m_aGlyph[nSlot * kRowGlyphs], kRowGlyphs, szText, fX, fY);
}

void CScnListPlate::DrawPlate(uint32_t dwPhase) {
  if (dwPhase == 0) SnSelQueue(PrimHeader(&m_aFrame[0]), sizeof(m_aFrame));
}

void CScnListPlate::DrawRow(uint32_t dwPhase, int32_t nSlot) {
  if (dwPhase != 0 || nSlot < 0 || nSlot >= kRowBlocks) return;
  SnSelQueue(PrimHeader(&m_aGlyph[nSlot * kRowGlyphs]), kRowGlyphs * sizeof(CPrimSprt));
}

// --- the screen ------------------------------------------------------------------------------

void CSnSelRoutine::Init(void* pArgs) {
  m_pArgs = static_cast<S_SCENARIO_SELECT_ARGS*>(pArgs);
  // Set before anything can fail, so that each early return below leaves a finished screen with
  // result 1, the same as backing out.
  m_iResult = 1;
  m_iState = kFinished;
  m_pPack = LoadScreenPack(kSnSelPackFileId, "scenario select");
  if (m_pPack == nullptr) return;
  if (m_MessageFile.Load(kSnSelMessageFileId) == nullptr) {
    plat::OutputDebugStringA("scenario select: message file 32 cannot be read; the screen ends\n");
    TellUnreadableGameData(EGameDataUse::kScreen, "scenario select", kSnSelMessageFileId);
    return;
  }
  m_Messages.Attach(m_MessageFile.m_pbyData, GetLinkDataFileSize(kSnSelMessageFileId));

  // Without arguments the preselected scenario is 50 (none), and the first battle is selected.
  BuildSnSelLists(*GetGameData(), m_pArgs != nullptr ? m_pArgs->scenario : kSnSelScenarioNone,
                  &GetCharacterArmyGroup, &m_Lists);
  if (m_Lists.m_iBattleCount == 0) {
    // Nothing to choose: the free mode goes back to the title.
    plat::OutputDebugStringA("scenario select: no scenario is available; the screen ends\n");
    return;
  }

  InitPrimSprt(&m_Background);
  SetSpriteAtlasEntry(g_SnSelAtlas[0], &m_Background, m_pPack);
  ui_prim::SetRect(&m_Background, 0.0f, 0.0f, 1280.0f, 720.0f);
  S_UI_PARTICLE_PARAMS params{};
  params.m_nCount = 128;
  params.m_fScaleX = params.m_fScaleY = 512.0f;
  params.m_dwFlags = 3;
  const float afA[4] = {1404.0f, -272.0f, -400.0f, 64.0f};
  const float afB[4] = {1644.0f, 720.0f, -160.0f, 1056.0f};
  std::copy(afA, afA + 4, params.m_afPathA);
  std::copy(afB, afB + 4, params.m_afPathB);
  params.m_fSizeFactorStart = 0.8f;
  params.m_fSizeFactorEnd = 1.0f;
  const uint8_t abyLow[4] = {0xCC, 0xCC, 0xBC, 0x20};
  const uint8_t abyHigh[4] = {0xCC, 0xCC, 0xBC, 0x60};
  std::copy(abyLow, abyLow + 4, params.m_abyColourLow);
  std::copy(abyHigh, abyHigh + 4, params.m_abyColourHigh);
  params.m_fSizeLow = 0.5f;
  params.m_fSizeHigh = 1.0f;
  params.m_nLifeLow = 2000;
  params.m_nLifeHigh = 6000;
  params.m_nTwinkleLow = 300;
  params.m_nTwinkleHigh = 600;
  m_Particles.Reset();
  m_Particles.Setup(params);

  // The picture and the panels start hidden; StepOpening starts the picture once the fade is done,
  // and the list steps switch the panels on.
  m_iPictureState = kSnSelPictureHidden;
  m_iPreviewState = kPanelHidden;
  m_iDetailState = kPanelHidden;
  m_iPreviewRows = 0;
  m_iDetailScenario = kSnSelScenarioNone;
  for (CListPlate* pList : {static_cast<CListPlate*>(&m_BattleList), static_cast<CListPlate*>(&m_ScenarioList)}) {
    pList->m_dwPhase = ~0u;
    pList->m_nState = kWidgetHidden;
    pList->InitRows();
    pList->OnSetup();
  }
  // The plates find their rows through this pointer and lay nothing out while it is null, so it
  // must be set before the first Update.
  m_BattleList.m_pOwner = this;
  m_ScenarioList.m_pOwner = this;
  m_Panel.m_nState = kWidgetHidden;
  m_Panel.m_nCursor = CSelectInfoPanel::kHiddenOption;
  m_Panel.SetEntries(m_Lists.m_aiDifficulty, m_Lists.m_iDifficultyCount, 640.0f, 320.0f);

  m_Frame.Reset(1);
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->m_nState = kWidgetHidden;
  m_Frame.SetTitleImage(&g_SnSelAtlas[kSnSelTitleEntry], 1, m_pPack, 0);
  // Reached only after the pack, the texts and the lists are ready; until here the state stays
  // finished and Update does nothing.
  m_iState = kOpening;
  StartScreenFade(0, kSnSelFadeSeconds);
  RequestStorySelectMusic();
}

// Also has to work after an Init that stopped early, when the pack or the message file may not be
// there. With result 0 the music is left playing for whatever follows; any other result stops it
// at once.
void CSnSelRoutine::Release() {
  if (m_iResult != 0) {
    StopScreenMusic(0);
    if (IRoutineHost* pHost = GetRoutineHost()) pHost->ServiceSoundDevice();
  }
  // The message reader was attached to the file's bytes, so it is cleared before the file is
  // released.
  m_Messages.Clear();
  m_MessageFile.Release();
  if (m_pPack != nullptr) zeb2::CDX9System::ReleaseResource(m_pPack);
  m_pPack = nullptr;
}

// May be called while a change is still running: the picture that was coming in becomes the
// previous one, the older one is dropped and the 8 frames start again.
void CSnSelRoutine::ChangePicture(int32_t iBattle) {
  m_iPreviousBattle = m_iCurrentBattle;
  m_iCurrentBattle = iBattle;
  m_iPictureState = kSnSelPictureChanging;
  m_iPictureCounter = 0;
}

// Starts the way out; Update finishes the screen once the fade is over. When the result is not 0
// it also waits for the music to end, so such a caller should pass bStopMusic as true.
void CSnSelRoutine::Leave(int32_t iResult, bool bStopMusic) {
  m_iResult = iResult;
  if (bStopMusic) StopScreenMusic(kSnSelMusicFadeMs);
  StartScreenFade(1, kSnSelFadeSeconds);
  m_iState = kLeaving;
}

// The order matters: the step for the current state runs first, so the picture, the panels and the
// widgets laid out after it already show this frame's input. The list plates come after the step
// because their row callbacks read m_Lists.
void CSnSelRoutine::Update() {
  if (m_iState == kFinished) return;
  switch (m_iState) {
    case kOpening:
      StepOpening();
      break;
    case kBattleList:
      StepBattleList();
      break;
    case kScenarioList:
      StepScenarioList();
      break;
    case kDifficulty:
      StepDifficulty();
      break;
    case kLeaving:
      if (IsScreenFadeFinished() && (m_iResult == 0 || !IsScreenMusicPlaying())) m_iState = kFinished;
      break;
    default:
      break;
  }
  m_Particles.Update();
  StepPicture();
  if (m_iPreviewState != kPanelHidden) LayoutPreview();
  if (m_iDetailState != kPanelHidden) LayoutDetail();
  m_BattleList.Update();
  m_ScenarioList.Update();
  m_Panel.Update();
  m_Frame.Update();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Update();
  UpdateScreenFade();
}

// Passes through three waits: the fade, then the picture's opening, then the opening of the battle
// list. StepPicture already counts in the frame that starts the picture, so the picture is shown
// after 32 updates and the list starts on the next one.
void CSnSelRoutine::StepOpening() {
  if (!IsScreenFadeFinished()) return;
  if (m_iPictureState == kSnSelPictureHidden) {
    m_iPreviousBattle = kSnSelBattleNone;
    m_iCurrentBattle = m_Lists.SelectedBattle();
    m_iPictureState = kSnSelPictureOpening;
    m_iPictureCounter = 0;
    return;
  }
  if (m_iPictureState != kSnSelPictureShown || m_BattleList.m_nState != kWidgetHidden) return;
  m_BattleList.Setup(0, m_Lists.m_iBattleCount, kSnSelMaxRows, kSnSelRowWidth, 0, 148.0f, 168.0f);
  // Puts the cursor on the slot BuildSnSelLists selected, so a preselected scenario opens on its
  // own battle.
  m_BattleList.SetCursor(m_Lists.m_iBattleSlot);
  m_BattleList.m_nState = kWidgetOpening;
  m_BattleList.m_nCounter = 0;
  SnSelShowGuide(kSnSelGuideList, false);
  m_iState = kBattleList;
}

void CSnSelRoutine::StepBattleList() {
  // Input waits until the battle list is fully shown and the scenario list has gone, which also
  // covers the frames after coming back from it. A running picture change does not block, so the
  // cursor can move on during it.
  if (m_BattleList.m_nState != kWidgetShown || m_ScenarioList.m_nState != kWidgetHidden ||
      m_iPictureState == kSnSelPictureOpening) {
    return;
  }
  const int32_t n = m_Lists.m_iBattleCount;
  if (SnSelPressed(kSnSelBitDecide)) {
    PlayUiSe(kSnSelSeDecide, 1.0f);
    // Each entry into a battle starts at its first scenario. The old index could lie beyond the
    // end of a battle with fewer scenarios.
    m_Lists.m_iScenarioIndex = 0;
    m_BattleList.m_nState = kListDimming;
    m_BattleList.m_nCounter = 0;
    m_BattleList.m_byFreeze = 1;
    m_ScenarioList.Setup(0, m_Lists.SelectedScenarioCount(), kSnSelMaxRows, kSnSelRowWidth, 0, 256.0f, 220.0f);
    m_ScenarioList.SetCursor(0);
    m_ScenarioList.m_nState = kWidgetOpening;
    m_ScenarioList.m_nCounter = 0;
    SnSelShowGuide(kSnSelGuideList, true);
    m_iState = kScenarioList;
  } else if (SnSelPressed(kSnSelBitBack)) {
    PlayUiSe(kSnSelSeBack, 1.0f);
    Leave(1, true);
  } else {
    int32_t iSlot = m_Lists.m_iBattleSlot;
    if (SnSelRepeat(kSnSelBitUp)) {
      iSlot = WrapSnSelIndex(iSlot, -1, n);
    } else if (SnSelRepeat(kSnSelBitDown)) {
      iSlot = WrapSnSelIndex(iSlot, 1, n);
    }
    // With a single battle the wrap returns the same slot, so there is neither a sound nor a
    // picture change.
    if (iSlot != m_Lists.m_iBattleSlot) {
      PlayUiSe(kSnSelSeCursor, 1.0f);
      m_Lists.m_iBattleSlot = iSlot;
      m_BattleList.SetCursor(iSlot);
      ChangePicture(m_Lists.SelectedBattle());
    }
  }
  if (m_iState != kBattleList && m_iState != kScenarioList) return;
  // After a decision this part is skipped, so the preview stays on screen while the scenario list
  // opens; StepScenarioList replaces it with the detail panel once that list is shown.
  if (m_iState == kBattleList) {
    m_iPreviewSlot = m_Lists.m_iBattleSlot;
    const bool bShown = m_iPreviewSlot < m_Lists.m_iBattleCount;
    m_iPreviewState = bShown ? kPanelShown : kPanelHidden;
    m_iPreviewRows = bShown ? m_Lists.m_aSlot[m_iPreviewSlot].m_iScenarioCount : 0;
    m_iDetailState = kPanelHidden;
    m_iDetailScenario = kSnSelScenarioNone;
  }
}

void CSnSelRoutine::StepScenarioList() {
  // After coming back from the difficulties, both the panel's closing and the list's undimming
  // must end before input counts again.
  if (m_ScenarioList.m_nState != kWidgetShown || m_Panel.m_nState != kWidgetHidden) return;
  const int32_t n = m_Lists.SelectedScenarioCount();
  if (SnSelPressed(kSnSelBitDecide)) {
    PlayUiSe(kSnSelSeDecide, 1.0f);
    m_ScenarioList.m_nState = kListDimming;
    m_ScenarioList.m_nCounter = 0;
    m_ScenarioList.m_byFreeze = 1;
    // The difficulty index is not reset between visits, so the panel opens on the last one chosen,
    // at first index 1.
    m_Panel.m_nCursor = m_Lists.m_iDifficultyIndex;
    m_Panel.m_dwShownFrames = 0;
    m_Panel.m_nState = kWidgetOpening;
    m_Panel.m_nCounter = 0;
    SnSelShowGuide(kSnSelGuideDifficulty, true);
    m_iState = kDifficulty;
  } else if (SnSelPressed(kSnSelBitBack)) {
    PlayUiSe(kSnSelSeBack, 1.0f);
    m_BattleList.m_nState = kListUndimming;
    m_BattleList.m_nCounter = 0;
    m_BattleList.m_byFreeze = 0;
    m_ScenarioList.m_nState = kWidgetClosing;
    m_ScenarioList.m_nCounter = 0;
    SnSelShowGuide(kSnSelGuideList, true);
    m_iState = kBattleList;
    // Returns before the panel update, so the detail stays visible while the lists change over;
    // StepBattleList swaps it for the preview when the battle list takes input again.
    return;
  } else {
    int32_t iIndex = m_Lists.m_iScenarioIndex;
    if (SnSelRepeat(kSnSelBitUp)) {
      iIndex = WrapSnSelIndex(iIndex, -1, n);
    } else if (SnSelRepeat(kSnSelBitDown)) {
      iIndex = WrapSnSelIndex(iIndex, 1, n);
    }
    if (iIndex != m_Lists.m_iScenarioIndex) {
      PlayUiSe(kSnSelSeCursor, 1.0f);
      m_Lists.m_iScenarioIndex = iIndex;
      m_ScenarioList.SetCursor(iIndex);
    }
  }
  m_iPreviewState = kPanelHidden;
  m_iDetailScenario = m_Lists.SelectedScenario();
  if (m_iDetailScenario < kSnSelScenarioCount) {
    m_iDetailState = kPanelShown;
    const S_SCENARIO_RECORD* pRecord = SnSelScenarioRecord(m_iDetailScenario);
    // Kept as a flag because LayoutDetail and Draw both test it: the record block is then laid out
    // and queued under the same condition.
    m_byRecord = pRecord != nullptr ? pRecord->m_byCleared : 0;
  } else {
    m_iDetailState = kPanelHidden;
  }
}

void CSnSelRoutine::StepDifficulty() {
  if (m_Panel.m_nState != kWidgetShown) return;
  if (SnSelPressed(kSnSelBitDecide)) {
    PlayUiSe(kSnSelSeDecide, 1.0f);
    // The arguments are written only on this decision; backing out leaves the caller's values as
    // they were.
    if (m_pArgs != nullptr) {
      m_pArgs->scenario = m_Lists.SelectedScenario();
      // The index is a position in the list on offer, and the value stored there is what the
      // caller gets.
      m_pArgs->difficulty = m_Lists.m_aiDifficulty[m_Lists.m_iDifficultyIndex];
    }
    Leave(0, false);
    return;
  }
  if (SnSelPressed(kSnSelBitBack)) {
    PlayUiSe(kSnSelSeBack, 1.0f);
    m_Panel.m_nState = kWidgetClosing;
    m_Panel.m_nCounter = 0;
    // Hides the panel's cursor only; m_iDifficultyIndex keeps the choice for the next visit.
    m_Panel.m_nCursor = CSelectInfoPanel::kHiddenOption;
    m_ScenarioList.m_nState = kListUndimming;
    m_ScenarioList.m_nCounter = 0;
    m_ScenarioList.m_byFreeze = 0;
    SnSelShowGuide(kSnSelGuideList, true);
    m_iState = kScenarioList;
    return;
  }
  int32_t iIndex = m_Lists.m_iDifficultyIndex;
  if (SnSelRepeat(kSnSelBitLeft)) {
    iIndex = WrapSnSelIndex(iIndex, -1, m_Lists.m_iDifficultyCount);
  } else if (SnSelRepeat(kSnSelBitRight)) {
    iIndex = WrapSnSelIndex(iIndex, 1, m_Lists.m_iDifficultyCount);
  }
  if (iIndex != m_Lists.m_iDifficultyIndex) {
    PlayUiSe(kSnSelSeCursor, 1.0f);
    m_Lists.m_iDifficultyIndex = iIndex;
    m_Panel.m_nCursor = iIndex;
    m_Panel.m_dwShownFrames = 0;
  }
}

// --- the battle picture ----------------------------------------------------------------------

void CSnSelRoutine::StepPicture() {
  if (m_iPictureState == kSnSelPictureHidden) return;
  if (m_iPictureState == kSnSelPictureOpening) {
    if (++m_iPictureCounter >= kSnSelPictureOpenFrames) m_iPictureState = kSnSelPictureShown;
  } else if (m_iPictureState == kSnSelPictureChanging) {
    // On the eighth step the previous picture is dropped and the state becomes shown before
    // LayoutPicture runs, so that same frame already has the current picture whole and opaque.
    if (++m_iPictureCounter >= kSnSelPictureChangeFrames) {
      m_iPreviousBattle = kSnSelBattleNone;
      m_iPictureState = kSnSelPictureShown;
    }
  }
  LayoutPicture();
}

void CSnSelRoutine::LayoutPicture() {
  const CUiCommonResources* pCommon = GetUiCommonResources();
  const S_SNSEL_PICTURE_FRAME frame = GetSnSelPictureFrame(m_iPictureState, m_iPictureCounter);
  constexpr uint32_t kBarColour = 0xFFC0C0C0u;
  BuildFadeBandQuads(pCommon, m_Picture.m_aBar[0], frame.m_fBarX, frame.m_fUpperY, 460.8f, 563.2f, 0.0f, kBarColour);
  BuildFadeBandQuads(pCommon, m_Picture.m_aBar[1], frame.m_fBarX, frame.m_fLowerY, 460.8f, 563.2f, 0.0f, kBarColour);
  m_Picture.m_ClipOn.m_dwEnable = 1;
  m_Picture.m_ClipOn.m_nX = 0;
  m_Picture.m_ClipOn.m_nY = frame.m_nClipY;
  m_Picture.m_ClipOn.m_nWidth = 1280;
  m_Picture.m_ClipOn.m_nHeight = frame.m_nClipHeight;
  // The second clip entry switches clipping off again, so the rectangle applies to the picture and
  // not to the panels and lists queued after it.
  m_Picture.m_ClipOff.m_dwEnable = 0;

  S_SNSEL_PICTURE_SLOT aSlot[2];
  GetSnSelPictureSlots(m_iPictureState, m_iPictureCounter, aSlot);
  const int32_t aiBattle[2] = {m_iPreviousBattle, m_iCurrentBattle};
  for (int32_t s = 0; s < 2; ++s) {
    CPrimQuad* pLeft = &m_Picture.m_aQuad[2 * s];
    CPrimQuad* pRight = pLeft + 1;
    // Battle 24 marks an empty side, such as the previous picture during the opening. Both of its
    // quads must be hidden, as Draw queues the whole struct.
    if (aiBattle[s] < 0 || aiBattle[s] >= kSnSelBattleCount) {
      pLeft->m_Prim.SetHidden(true);
      pRight->m_Prim.SetHidden(true);
      continue;
    }
    const S_UI_ATLAS_ENTRY& entry = g_SnSelAtlas[kSnSelPictureEntry + static_cast<uint32_t>(aiBattle[s])];
    const S_SNSEL_PICTURE_SLOT& slot = aSlot[s];
    const float fPageW = entry.wPageWidth, fPageH = entry.wPageHeight;
    // The slot windows are in texels of a 1024 x 416 picture. An entry of 512 x 208 gives a scale
    // of 0.5 on both axes, so a window 1024 wide covers 512 texels of the page.
    const float fScaleX = entry.wWidth / 1024.0f, fScaleY = entry.wHeight / 416.0f;  // packs drawn smaller
    const float u0 = (entry.wX + slot.m_fTexX * fScaleX) / fPageW;
    const float u1 = (entry.wX + (slot.m_fTexX + slot.m_fTexW) * fScaleX) / fPageW;
    // The quads meet at x 716.8, which is 256 + 0.45 * 1024, so the texture must be split at 45%
    // as well or the picture would be stretched on one side and squeezed on the other.
    const float uSplit = u0 + (u1 - u0) * 0.45f;
    const float v0 = (entry.wY + slot.m_fTexY * fScaleY) / fPageH;
    const float v1 = (entry.wY + (slot.m_fTexY + slot.m_fTexH) * fScaleY) / fPageH;
    const uint32_t dwSolid = ui_prim::WithAlpha(0xFFFFFFu, slot.m_dwAlpha);
    for (CPrimQuad* pQuad : {pLeft, pRight}) {
      SetPrimPicture(pQuad, GetAtlasPageTexture(entry, m_pPack));
      pQuad->m_Prim.SetBlendIndex(3);
      pQuad->m_Prim.SetHidden(false);
    }
    ui_prim::SetQuadRect(pLeft, 256.0f, 184.0f, 716.8f, 600.0f);
    ui_prim::SetQuadUV(pLeft, u0, v0, uSplit, v1);
    // The left quad goes from clear to the slot's alpha while the right one holds that alpha
    // throughout, so the picture fades out into the background on one side.
    ui_prim::SetQuadColours(pLeft, ui_prim::kClearWhite, dwSolid);
    ui_prim::SetQuadRect(pRight, 716.8f, 184.0f, 1280.0f, 600.0f);
    ui_prim::SetQuadUV(pRight, uSplit, v0, u1, v1);
    ui_prim::SetQuadColours(pRight, dwSolid, dwSolid);
  }
}

// --- the panels ------------------------------------------------------------------------------

void CSnSelRoutine::LayoutPreview() {
  const CUiCommonResources* pCommon = GetUiCommonResources();
  const int32_t iSlot = m_iPreviewSlot;
  if (iSlot < 0 || iSlot >= m_Lists.m_iBattleCount) return;
  const S_SNSEL_BATTLE_SLOT& slot = m_Lists.m_aSlot[iSlot];
  SnSelSetHeader(&m_Preview.m_Header, m_pPack, slot.m_iBattle);
  // The frame grows by 32 for each row plus 8, so three scenarios give a height of 104.
  const int32_t nRows = std::clamp(m_iPreviewRows, 0, kSnSelPerBattle);
  BuildSoftBoxQuads(pCommon, m_Preview.m_aFrame, 652.0f, 452.0f, 628.0f, 32.0f * static_cast<float>(nRows) + 8.0f,
                    64.0f, 0.0f);
  for (int32_t r = 0; r < kSnSelPerBattle; ++r) {
    S_SNSEL_ROW& row = m_Preview.m_aRow[r];
    // Unused rows are hidden and not just skipped: the panel is queued with all 4 rows, and those
    // of a longer battle seen before would still show.
    if (r >= nRows || slot.m_aiScenario[r] >= kSnSelScenarioCount) {
      SnSelHideRun(row.m_aGlyph, 44);
      for (CPrimQuad& star : row.m_aStar) star.m_Prim.SetHidden(true);
      SnSelHideRun(row.m_aMark, 3);
      continue;
    }
    const int32_t iScenario = slot.m_aiScenario[r];
    const float fY = 32.0f * static_cast<float>(r);
    char szText[96];
    SnSelScenarioTitle(szText, sizeof(szText), iScenario);
    SnSelLayoutText(row.m_aGlyph, 44, szText, 652.0f, 457.0f + fY, 20.0f, 32.0f, 272.0f, 0);
    SnSelLayoutStars(row.m_aStar, m_pPack, GetSnSelScenarioLevel(iScenario), 932.0f, 456.0f + fY);
    SnSelLayoutMarks(row.m_aMark, SnSelScenarioRecord(iScenario), 1088.0f, 456.0f + fY);
  }
}

void CSnSelRoutine::LayoutDetail() {
  const int32_t n = m_iDetailScenario;
  if (n < 0 || n >= kSnSelScenarioCount) return;
  const CUiCommonResources* pCommon = GetUiCommonResources();
  SnSelSetHeader(&m_Detail.m_Header, m_pPack, GetSnSelScenarioBattle(n));
  BuildSoftBoxQuads(pCommon, m_Detail.m_aFrame, 652.0f, 452.0f, 628.0f, 172.0f, 64.0f, 0.0f);
  char szText[256];
  SnSelScenarioTitle(szText, sizeof(szText), n);
  SnSelLayoutText(m_Detail.m_aTitle, 44, szText, 652.0f, 457.0f, 20.0f, 32.0f, 272.0f, 0);
  SnSelLayoutStars(m_Detail.m_aStar, m_pPack, GetSnSelScenarioLevel(n), 1036.0f, 457.0f);
  FormatBattleTitle(szText, sizeof(szText), static_cast<uint32_t>(GetSnSelScenarioArmy(n, 0)),
                    static_cast<uint32_t>(GetSnSelScenarioArmy(n, 1)), static_cast<uint32_t>(GetSnSelScenarioArmy(n, 2)));
  // Right aligned at 1184, which is 652 + 532, so its right edge is that of the description field
  // below.
  SnSelLayoutText(m_Detail.m_aBattleTitle, 112, szText, 1184.0f, 492.0f, 16.0f, 28.0f, 532.0f, 2);
  // The scenario number is also the index of its message. A file with fewer messages gives an
  // empty description.
  const char* pszDescription = static_cast<uint32_t>(n) < m_Messages.GetCount() ? m_Messages.GetText(static_cast<uint32_t>(n)) : "";
  SnSelLayoutText(m_Detail.m_aDescription, 160, pszDescription, 652.0f, 525.0f, 16.0f, 30.0f, 532.0f, 0);
  if (m_byRecord != 0) {
    if (const S_SCENARIO_RECORD* pRecord = SnSelScenarioRecord(n)) LayoutRecord(*pRecord);
  }
}

void CSnSelRoutine::LayoutRecord(const S_SCENARIO_RECORD& record) {
  const CUiCommonResources* pCommon = GetUiCommonResources();
  constexpr float kX = 940.0f, kY = 232.0f, kW = 316.0f;
  BuildSoftBoxQuadsAlt(pCommon, m_Record.m_aFrame, kX, kY, kW, 160.0f, 32.0f, 32.0f);
  constexpr uint32_t kBarColour = 0x80CCCCCCu;
  for (int32_t b = 0; b < 4; ++b) {
    // The widths 24, 244 and 24 add up to 292, so a bar starting 24 inside the frame ends at its
    // right edge, 1256.
    BuildFadeBandQuads(pCommon, m_Record.m_aBar[b], kX + 24.0f, kY + 36.0f + 40.0f * static_cast<float>(b), 24.0f,
                       kW - 72.0f, 24.0f, kBarColour);
  }
  SnSelLayoutMarks(m_Record.m_aMark, &record, kX + 16.0f, kY + 4.0f);
  S_GLYPH_STRIP_STYLE style;
  style.pFont = &g_UiAtlas[kHudFontEntry];
  style.fGlyphWidth = 20.0f;
  style.fGlyphHeight = 28.0f;
  style.nAlignment = 2;
  style.byPad = 1;
  char szText[32];
  FormatSnSelCount(szText, sizeof(szText), record.m_dwScore, 99999);
  style.fPenX = kX + kW - 16.0f;
  style.fPenY = kY + 44.0f;
  // The cap of 99999 makes at most 5 digits, within the 6 glyphs given here; the next count is
  // capped at 9999 to match its 4. Both end at x 1240, and the lines are 40 apart like the bars.
  BuildGlyphStripText(pCommon, PrimHeader(&m_Record.m_aCountA[0]), szText, 6, &style);
  FormatSnSelCount(szText, sizeof(szText), record.m_dwKoCount, 9999);
  style.fPenX = kX + kW - 16.0f;
  style.fPenY = kY + 84.0f;
  BuildGlyphStripText(pCommon, PrimHeader(&m_Record.m_aCountB[0]), szText, 4, &style);
  FormatSnSelRecordTime(szText, sizeof(szText), record.m_dwTime);
  style.fPenX = kX + kW - 16.0f;
  style.fPenY = kY + 124.0f;
  // Eight glyphs fit a time with two places for the minutes, such as 12'34"56; the limit on the
  // frames in FormatSnSelRecordTime keeps longer texts out.
  BuildGlyphStripText(pCommon, PrimHeader(&m_Record.m_aTime[0]), szText, 8, &style);
}

void CSnSelRoutine::Draw() {
  // After a failed Init the primitives were not set up, so nothing at all is drawn, the fade
  // included.
  if (m_pPack == nullptr || m_MessageFile.m_pbyData == nullptr || m_Lists.m_iBattleCount == 0) return;
  SnSelQueue(PrimHeader(&m_Background), sizeof(CPrimSprt));
  if (m_Particles.GetSpriteRunBytes() > 0) SnSelQueue(m_Particles.GetSpriteRun(), m_Particles.GetSpriteRunBytes());
  // One range covers the whole struct from its first clip entry on, so the struct must hold
  // nothing but primitives in drawing order. The same goes for the preview, detail and record
  // structs below.
  if (m_iPictureState != kSnSelPictureHidden) SnSelQueue(PrimHeader(&m_Picture.m_ClipOn), sizeof(m_Picture));
  if (m_iPreviewState != kPanelHidden) SnSelQueue(PrimHeader(&m_Preview.m_aFrame[0]), sizeof(m_Preview));
  if (m_iDetailState != kPanelHidden) {
    SnSelQueue(PrimHeader(&m_Detail.m_aFrame[0]), sizeof(m_Detail));
    if (m_byRecord != 0) SnSelQueue(PrimHeader(&m_Record.m_aFrame[0]), sizeof(m_Record));
  }
  m_BattleList.Draw();
  m_ScenarioList.Draw();
  m_Panel.Draw();
  m_Frame.Draw();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Draw();
  // The queue is flushed before the fade is drawn, so that the fade lies over the whole screen.
  if (CPrimQueue* pQueue = GetPrimQueue()) pQueue->Flush();
  DrawScreenFade();
}

void RegisterSnSelScreen() { RegisterRoutine<CSnSelRoutine>(kRoutineScenarioSelect); }
