/*
 * Finds the base each player's unit stands in and the siege object that player is at, and turns
 * both into sprites for a name panel and a round gauge. Create stores the layout flag and builds
 * the instances; the update methods then read the battle state, decide what is shown and lay out a
 * text only when its subject changes. The layout methods follow with what moves between frames:
 * colours, the strength number, the shake and the wedges. Draw queues a shown part as one run of
 * neighbouring members, so their order in the class is the drawing order.
 */
#include "ui/hud/hud_base_info.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <utility>

#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/core/side_plan.h"
#include "battle/troops/player_info.h"
#include "platform/text_cp1251.h"
#include "ui/text/font_set.h"
#include "ui/text/glyph_text.h"
#include "ui/hud/base/hud_colours.h"
#include "ui/hud/base/hud_element_heap.h"
#include "ui/services/hud_services.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_bars.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"

using namespace plat::literals;

namespace {

// A slot is null until Create fills it, after Destroy, and for a second player in a single-player
// battle, so the loops below test for null.
CHudBaseInfo* g_apBaseInfo[hud_detail::kHudPlayers] = {};
// Both layout functions read this on each call, so it must be set before an instance is reset or
// laid out.
bool g_bBaseInfoTwoPlayers = false;

constexpr uint32_t kBaseInfoBarColour = ui_prim::Rgba(0xff, 0xff, 0xff, 0x90);
constexpr uint32_t kBaseInfoNumberColour = ui_prim::Rgba(0xe0, 0xe0, 0xe0, 0xff);
constexpr uint32_t kBaseInfoDiscColour = ui_prim::Rgba(0, 0, 0, 0xcc);

// The ornament on the common sheet, in texels.
constexpr float kBaseInfoOrnamentX0 = 768.0f, kBaseInfoOrnamentY0 = 1680.0f, kBaseInfoOrnamentX1 = 872.0f, kBaseInfoOrnamentY1 = 1728.0f;
// The disc and the ring: one 80 x 80 picture of the sheet.
constexpr uint32_t kBaseInfoDiscEntry = 92;
// The spans are 80/1024 across and 80/2048 down: the picture starts at texel (248, 1944) and ends
// at (328, 2024).
constexpr float kBaseInfoRingU0 = 0.2421875f, kBaseInfoRingV0 = 0.94921875f, kBaseInfoRingU1 = 0.3203125f, kBaseInfoRingV1 = 0.98828125f;
constexpr uint32_t kBaseInfoSidePlanIcon = 63;
constexpr uint32_t kBaseInfoObjectIcon = 64;

// Combine, blend and depth settings of the gauge's layers.
constexpr uint32_t kBaseInfoUntextured = 3;
constexpr uint32_t kBaseInfoDepthAlways = 0;
constexpr uint32_t kBaseInfoDepthLess = 1;
// Deeper than the 0.0 of the wedges and the ring. The ring passes its "less" test over this depth
// but fails it where a wedge has written an equal 0.0.
constexpr float kBaseInfoDiscDepth = 0.1f;

constexpr uint32_t kBaseInfoDropShadow = 1;
constexpr float kBaseInfoNameWrapWidth = 180.0f;
// Wide enough to keep a title on one line, so that SetTitle can measure its full width and squeeze
// it.
constexpr float kBaseInfoTitleWrapWidth = 1280.0f;

// Offsets of the shaking gauge by the shake counter (0: none).
constexpr float kBaseInfoShakeOffset[CHudBaseInfo::kShakeStart][2] = {
    {0, 0}, {1, 1}, {-1, -2}, {-2, 1}, {0, -1}, {1, 0}, {-2, -2}, {2, 2},
};

// Special stage objects, stage * 2 + object.
constexpr auto kBaseInfoDrawbridge = "Разводной мост"_cp1251;
constexpr auto kBaseInfoWestBridge = "Западная часть разводного моста"_cp1251;
constexpr auto kBaseInfoEastBridge = "Восточная часть разводного моста"_cp1251;
constexpr auto kBaseInfoAvenueGate = "Ворота центрального проспекта"_cp1251;
// Stage 10, object 1 is entry 10 * 2 + 1 = 21, the eastern bridge half. An empty text marks an
// object without a name. The pointers refer to constants of static storage and stay valid for the
// whole run.
const char* const kBaseInfoSpecialNames[CHudBaseInfo::kSpecialStages * 2] = {
    kBaseInfoDrawbridge.c_str(), "",  // 0
    "", "",                   // 1
    "", "",                   // 2
    kBaseInfoDrawbridge.c_str(), "",  // 3
    "", "", "", "", "", "", "", "", "", "", "", "",  // 4-9
    kBaseInfoWestBridge.c_str(), kBaseInfoEastBridge.c_str(),  // 10
    "", "", "", "", "", "", "", "", "", "",    // 11-15
    kBaseInfoAvenueGate.c_str(), "",                   // 16
    "", "", "", "", "", "", "", "", "", "", "", "",  // 17-22
};

// Per-player layout values: single player, or two players with player p's y moved
// down by 324 p.
struct S_BASE_INFO_NAME_LAYOUT {
  // The two ornaments share their top and bottom and lie symmetrically about x = 640: 488 + 792
  // and 592 + 688 both make 1280.
  float fOrnLeftX0, fOrnLeftX1, fOrnRightX0, fOrnRightX1, fOrnY0, fOrnY1;
  float fBarX, fBarY, fBarWidth;
  float fGlyphW, fGlyphH, fNameY;
  float fNumberY, fNumberW, fNumberH;
};

// In single player nPlayer is ignored. In both layouts the strength number starts right under one
// line of the name: 68 + 28 = 96, or 68 + 26 = 94 for two players. LayOutBaseName relies on this
// when it moves a wrapped name up.
S_BASE_INFO_NAME_LAYOUT BaseInfoNameLayout(int32_t nPlayer) {
  if (!g_bBaseInfoTwoPlayers) {
    return {488, 592, 688, 792, 78, 126, 576, 94, 128, 12.25f, 28, 68, 96, 20, 29};
  }
  const float dy = hud_detail::PlayerOffsetY(nPlayer);
  return {506, 584, 696, 774, 78 + dy, 114 + dy, 582, 92 + dy, 116, 11.375f, 26, 68 + dy, 94 + dy, 16, 27};
}

struct S_BASE_INFO_GAUGE_LAYOUT {
  // fRadius is the wedges' reach, not the size of the disc. A wedge has straight outer edges,
  // which at a half turn come as near to the centre as 57 * cos 45 = 40.3, still outside the
  // disc's 40.
  float fCentreX, fCentreY, fRadius, fIconHalf, fDiscHalf;
  float fTitleX, fTitleY, fGlyphW, fGlyphH, fFitWidth, fBarY;
};

// The two-player gauge is the single one at three quarters: 57 becomes 42.75, 48 becomes 36 and 40
// becomes 30. The radius must keep at least 1.415 times the disc's half size, or slivers of the
// ring would show past a wedge.
S_BASE_INFO_GAUGE_LAYOUT BaseInfoGaugeLayout(int32_t nPlayer) {
  if (!g_bBaseInfoTwoPlayers) return {156, 208, 57, 48, 40, 176, 208, 21, 28, 272, 235};
  const float dy = hud_detail::PlayerOffsetY(nPlayer);
  return {146, 144 + dy, 42.75f, 36, 30, 162, 144 + dy, 19.5f, 26, 232, 169 + dy};
}

// A name text of a record, cut at its field's end when its zero is missing.
template <size_t N>
void BaseInfoCopyName(char (&szOut)[N], const char* pszName, size_t nField) {
  // The loop stops at the first of three limits: room for the closing zero in szOut, the end of
  // the source field, or the text's own zero. A longer text is cut, and the result is terminated
  // in each case.
  size_t n = 0;
  while (n + 1 < N && n < nField && pszName[n] != '\0') szOut[n] = pszName[n], ++n;
  szOut[n] = '\0';
}

// Returns the font set's shared text state by reference. BaseInfoLayOutText overwrites that state,
// so callers measure first and lay out afterwards.
const S_TEXT_LAYOUT& BaseInfoMeasureState(const CUiFontSet* pFonts) {
  static const S_TEXT_LAYOUT kDefault;
  return pFonts != nullptr ? pFonts->m_Text : kDefault;
}

// The text state for a one-off layout of a name into glyph sprites.
void BaseInfoLayOutText(CPrimSprt* pGlyphs, uint32_t dwCount, const char* pszText, float fX, float fY, float fGlyphW,
                float fGlyphH, float fWrapWidth, int32_t nAlign) {
  CUiFontSet* pFonts = GetUiFontSet();
  // Without fonts the glyphs are hidden, so that an earlier text does not stay on screen.
  if (pFonts == nullptr) {
    for (uint32_t i = 0; i < dwCount; ++i) ui_prim::Hide(&pGlyphs[i].m_Prim);
    return;
  }
  // The state belongs to the font set and is shared with other texts, so the fields this layout
  // depends on are set again instead of being taken as they were left.
  S_TEXT_LAYOUT& state = pFonts->m_Text;
  CUiFontSet::SetTextStyle(&state, fX, fY, fGlyphW, fGlyphH);
  state.m_fLineSpacing = 0.0f;
  state.m_fWrapWidth = fWrapWidth;
  state.m_fDepth = 0.0f;
  state.m_fFitWidth = 0.0f;
  // The colour is left at zero here because the layout methods write the side's colour into the
  // glyphs afterwards.
  state.m_nColour = 0;
  state.m_nDefaultColour = 0;
  state.m_nShadow = kBaseInfoDropShadow;
  state.m_nAlign = nAlign;
  BuildTextPrims(pFonts, &pGlyphs[0].m_Prim, pszText, dwCount, true);
}

// The player's base: the area node of the player's unit, then that node's base.
int32_t BaseInfoFindBaseUnderPlayer(int32_t nPlayer) {
  // Follows player, unit, area node and base, and checks each index before using it. A failure
  // anywhere on the way gives kNoBase, so callers need only one test.
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || nPlayer < 0 || nPlayer >= static_cast<int32_t>(kMaxPlayers)) return CHudBaseInfo::kNoBase;
  const int32_t nUnit = GetPlayerInfo().m_Player[nPlayer].m_nUnit;
  if (nUnit < 0 || nUnit >= static_cast<int32_t>(kUnitCount)) return CHudBaseInfo::kNoBase;
  const uint32_t dwNode = pState->m_Unit[nUnit].m_dwAreaNode;
  if (dwNode >= kAreaNodeCount) return CHudBaseInfo::kNoBase;
  const uint32_t dwBase = pState->m_AreaNode[dwNode].m_byBaseIndex;
  return dwBase < kBaseCount ? static_cast<int32_t>(dwBase) : CHudBaseInfo::kNoBase;
}

// The sign is tested before the cast: a side of -1 would otherwise turn into a huge unsigned
// index.
uint32_t BaseInfoSideColourSlot(int32_t nSide) {
  return nSide >= 0 ? GetHudSideColourSlot(static_cast<uint32_t>(nSide)) : kHudColourSlotNone;
}

// Rotation of (x, y) by t.
void BaseInfoRotate(float fX, float fY, float t, float* pfX, float* pfY) {
  // With y growing down the screen, a positive angle turns clockwise and a negative one
  // anticlockwise. LayoutGaugePart uses negative angles: (0, r) turned by minus a quarter turn
  // gives (r, 0), from the bottom to the right.
  const float c = std::cos(t), s = std::sin(t);
  *pfX = fX * c - fY * s;
  *pfY = fX * s + fY * c;
}

}  // namespace

CHudBaseInfo* GetHudBaseInfo(uint32_t dwPlayer) {
  return dwPlayer < hud_detail::kHudPlayers ? g_apBaseInfo[dwPlayer] : nullptr;
}

const char* GetHudSpecialObjectName(int32_t nStage, int32_t nObject) {
  if (nStage < 0 || nStage >= CHudBaseInfo::kSpecialStages || nObject < 0 || nObject >= 2) return "";
  return kBaseInfoSpecialNames[nStage * 2 + nObject];
}

void CHudBaseInfo::Create(bool bTwoPlayers) {
  // Stored before the loop because the reset methods place sprites by this flag.
  g_bBaseInfoTwoPlayers = bTwoPlayers;
  for (uint32_t p = 0; p < hud_detail::HudPlayerCount(bTwoPlayers); ++p) {
    // An instance that already exists is kept as it stands, without a reset; Reset is the call
    // that lays it out afresh.
    if (g_apBaseInfo[p] != nullptr) continue;
    g_apBaseInfo[p] = hud_detail::MakeHudElement<CHudBaseInfo>(static_cast<int32_t>(p));
    if (g_apBaseInfo[p] != nullptr) {
      g_apBaseInfo[p]->ResetNamePart();
      g_apBaseInfo[p]->ResetGaugePart();
    }
  }
}

void CHudBaseInfo::Destroy() {
  // The loop variable is a reference to the table slot, so it is the slot itself that gets cleared
  // and not a copy.
  for (CHudBaseInfo*& pInfo : g_apBaseInfo) DestroyInHeap(&pInfo);
}

void CHudBaseInfo::Reset() {
  for (CHudBaseInfo* pInfo : g_apBaseInfo) {
    if (pInfo == nullptr) continue;
    pInfo->ResetNamePart();
    pInfo->ResetGaugePart();
  }
}

// --- name part --------------------------------------------------------------------------

void CHudBaseInfo::ResetNamePart() {
  // With no base stored, the next base found counts as a change, which makes UpdateNamePart lay
  // out its name again.
  m_nBase = kNoBase;
  m_byNameShown = 0;
  m_nLeaveTimer = 0;
  const CUiCommonResources* pHolder = GetUiCommonResources();
  const S_BASE_INFO_NAME_LAYOUT l = BaseInfoNameLayout(m_nPlayer);

  const zeb2::S_DX9_GD_TEX_CTX* pSheet = ui_prim::PageTexture(pHolder, ui_prim::kPage28);
  for (CPrimSprt& ornament : m_aOrnament) {
    SetPrimPicture(&ornament, pSheet);
    ui_prim::SetTexelUV(&ornament, kBaseInfoOrnamentX0, kBaseInfoOrnamentY0, kBaseInfoOrnamentX1, kBaseInfoOrnamentY1, ui_prim::kPage28Width,
                        ui_prim::kPage28Height);
    ui_prim::Show(&ornament.m_Prim);
  }
  // The right ornament is the left one mirrored.
  std::swap(m_aOrnament[1].m_fU0, m_aOrnament[1].m_fU1);
  ui_prim::SetRect(&m_aOrnament[0], l.fOrnLeftX0, l.fOrnY0, l.fOrnLeftX1, l.fOrnY1);
  ui_prim::SetRect(&m_aOrnament[1], l.fOrnRightX0, l.fOrnY0, l.fOrnRightX1, l.fOrnY1);

  // The bar and the ornaments depend only on the layout, so they are built once here and not again
  // each frame.
  BuildFadeBandQuads(pHolder, m_aNameBar, l.fBarX, l.fBarY, 24.0f, l.fBarWidth, 24.0f, kBaseInfoBarColour);
  // Draw queues the whole block whatever the text length, so glyphs without a character have to be
  // hidden.
  for (CPrimSprt& glyph : m_aNameGlyph) ui_prim::Hide(&glyph.m_Prim);
  for (CPrimSprt& glyph : m_aNumberGlyph) ui_prim::Hide(&glyph.m_Prim);
}

// While the name is shown, m_nBase holds a valid base index. Leaving the area does not clear it at
// once, so colour and strength go on following the last base until the timer runs out.
void CHudBaseInfo::UpdateNamePart() {
  const int32_t nBase = BaseInfoFindBaseUnderPlayer(m_nPlayer);
  bool bChanged = false;
  if (nBase == kNoBase) {
    if (m_byNameShown == 0) return;
    // The counter reaches 1 on the first frame outside; frames 1 to 60 keep the name and the 61st
    // hides it. Stepping back in sets it to zero again.
    if (++m_nLeaveTimer > kLeaveFrames) {
      m_nBase = kNoBase;
      m_byNameShown = 0;
      return;
    }
  } else {
    // Coming back to the same base within the leave time is no change, so the name is not laid out
    // again.
    bChanged = nBase != m_nBase;
    m_nBase = nBase;
    m_nLeaveTimer = 0;
    m_byNameShown = 1;
  }
  if (bChanged) LayOutBaseName();
  const CBattleState* pState = GetBattleState();
  // Read on each update and not only on a change, since a base can pass to another side while the
  // player stands in it.
  m_nColourSlot = pState != nullptr ? static_cast<int32_t>(BaseInfoSideColourSlot(
                                          static_cast<int32_t>(pState->m_Base[m_nBase].m_dwSide)))
                                    : static_cast<int32_t>(kHudColourSlotNone);
  m_nStrength = HudGetBaseStrength(static_cast<uint32_t>(m_nBase));
}

void CHudBaseInfo::LayOutBaseName() {
  char szName[S_BASE::kNameSize] = "";
  if (const CBattleState* pState = GetBattleState()) {
    BaseInfoCopyName(szName, pState->m_Base[m_nBase].m_szName, sizeof(pState->m_Base[m_nBase].m_szName));
  }
  const S_BASE_INFO_NAME_LAYOUT l = BaseInfoNameLayout(m_nPlayer);
  float fGlyphW = l.fGlyphW;
  float fY = l.fNameY;
  const S_TEXT_LAYOUT& measure = BaseInfoMeasureState(GetUiFontSet());
  float fHeight = 0.0f;
  MeasureText(szName, measure, fGlyphW, l.fGlyphH, 0.0f, kBaseInfoNameWrapWidth, nullptr, &fHeight);
  // More than one glyph height means that the name wrapped. Two lines of 28 measure 56, below 84,
  // so the text moves up from y 68 to 40 and its last line still ends above the number. At 84 or
  // more the glyph width first drops from 12.25 to 9.8 and the name is measured again.
  if (fHeight > l.fGlyphH) {
    if (fHeight < 3.0f * l.fGlyphH) {
      fY -= l.fGlyphH;
    } else {
      // Three lines or more: narrower glyphs, then one line up if it still wraps.
      fGlyphW *= 0.8f;
      MeasureText(szName, measure, fGlyphW, l.fGlyphH, 0.0f, kBaseInfoNameWrapWidth, nullptr, &fHeight);
      if (fHeight > l.fGlyphH) fY -= l.fGlyphH;
    }
  }
  BaseInfoLayOutText(m_aNameGlyph, kNameGlyphs, szName, kLayoutWidth / 2.0f, fY, fGlyphW, l.fGlyphH, kBaseInfoNameWrapWidth, 1);
}

void CHudBaseInfo::LayoutNamePart() {
  // The glyphs were laid out with colour zero, so this has to run before the block is drawn.
  const uint32_t dwColour = GetHudTextColour(static_cast<uint32_t>(m_nColourSlot));
  for (CPrimSprt& glyph : m_aNameGlyph) glyph.m_dwColor = dwColour;
  char szNumber[16];
  // The buffer holds the longest 32-bit number with sign and zero; kNumberGlyphs, passed below, is
  // the limit on the sprites.
  std::snprintf(szNumber, sizeof(szNumber), "%d", m_nStrength);
  const S_BASE_INFO_NAME_LAYOUT l = BaseInfoNameLayout(m_nPlayer);
  BuildHudFontText(GetUiCommonResources(), &m_aNumberGlyph[0].m_Prim, szNumber, kNumberGlyphs, kBaseInfoNumberColour, 1,
                   false, kLayoutWidth / 2.0f, l.fNumberY, l.fNumberW, l.fNumberH);
  for (CPrimSprt& glyph : m_aNumberGlyph) ui_prim::Show(&glyph.m_Prim);
}

// --- gauge part -------------------------------------------------------------------------

void CHudBaseInfo::ResetGaugePart() {
  m_byGaugeShown = 0;
  m_nShake = 0;
  // With the "none" values stored, whatever target comes next counts as new and gets its title and
  // icon through SetTitle.
  m_nSidePlan = kNoSidePlan;
  m_nGaugeBase = kNoBase;
  m_nBaseObject = kNoObject;
  m_nSpecial = kNoSpecial;
  // Zero cannot be above a first value of zero or more, so a new gauge does not start with a
  // shake.
  m_nPrevValue = 0;
  const CUiCommonResources* pHolder = GetUiCommonResources();

  SetSpriteAtlasEntry(g_UiAtlas[kBaseInfoDiscEntry], &m_Disc, GetUiSheet(pHolder));
  m_Disc.m_dwColor = kBaseInfoDiscColour;
  m_Disc.m_Prim.SetDepthFunc(kBaseInfoDepthAlways);
  m_Disc.m_fDepth = kBaseInfoDiscDepth;
  ui_prim::Show(&m_Disc.m_Prim);

  for (CPrimQuad& wedge : m_aWedge) {
    wedge.m_pTexture = nullptr;
    wedge.m_Prim.SetCombineMode(kBaseInfoUntextured);
    wedge.m_Prim.SetBlendIndex(hud_detail::kMaskBlend);
    // Passes whatever depth is already there, so a wedge can put its 0.0 over the disc.
    wedge.m_Prim.SetDepthFunc(kBaseInfoDepthAlways);
    wedge.m_fDepth = 0.0f;
    ui_prim::Hide(&wedge.m_Prim);
  }

  SetPrimPicture(&m_Ring, GetAtlasPageTexture(g_UiAtlas[kBaseInfoDiscEntry], GetUiSheet(pHolder)));
  ui_prim::SetUV(&m_Ring, kBaseInfoRingU0, kBaseInfoRingV0, kBaseInfoRingU1, kBaseInfoRingV1);
  // The ring relies on the disc and the wedges being queued before it, in the order of the
  // members.
  m_Ring.m_Prim.SetDepthFunc(kBaseInfoDepthLess);
  m_Ring.m_fDepth = 0.0f;
  ui_prim::Show(&m_Ring.m_Prim);

  // Its picture comes from SetTitle and its place from LayoutGaugePart; both must have run before
  // the gauge is first drawn.
  ui_prim::Show(&m_Icon.m_Prim);
  for (CPrimSprt& glyph : m_aTitleGlyph) ui_prim::Hide(&glyph.m_Prim);
  for (CPrimQuad& bar : m_aTitleBar) ui_prim::Hide(&bar.m_Prim);
}

void CHudBaseInfo::SetTitle(uint32_t dwIconEntry, const char* pszName) {
  const CUiCommonResources* pHolder = GetUiCommonResources();
  SetSpriteAtlasEntry(g_UiAtlas[dwIconEntry], &m_Icon, GetUiSheet(pHolder));
  const S_BASE_INFO_GAUGE_LAYOUT l = BaseInfoGaugeLayout(m_nPlayer);
  float fGlyphW = l.fGlyphW;
  float fWidth = 0.0f;
  MeasureText(pszName, BaseInfoMeasureState(GetUiFontSet()), fGlyphW, l.fGlyphH, 0.0f, kBaseInfoTitleWrapWidth, &fWidth, nullptr);
  // Only the width is squeezed, the height stays. A title 340 wide with glyphs of 21 and a limit
  // of 272 gets glyphs of 21 * 272 / 340 = 16.8, and the bar behind it is then 272 wide.
  if (fWidth > l.fFitWidth) {
    fGlyphW *= l.fFitWidth / fWidth;
    fWidth = l.fFitWidth;
  }
  BaseInfoLayOutText(m_aTitleGlyph, kTitleGlyphs, pszName, l.fTitleX, l.fTitleY, fGlyphW, l.fGlyphH, kBaseInfoTitleWrapWidth, 0);
  BuildFadeBandQuads(pHolder, m_aTitleBar, l.fTitleX, l.fBarY, 32.0f, fWidth, 64.0f, kBaseInfoBarColour);
}

// Tries a side plan first, then an object of a base, then a special stage object. A branch that
// takes a new target clears the ids of the other kinds, so going back to an earlier target is seen
// as a change and sets its title again.
void CHudBaseInfo::UpdateGaugePart() {
  const CBattleState* pState = GetBattleState();
  S_HUD_SIEGE_TARGET target;
  // When this is false target has not been filled, so the branches test bTarget before reading it.
  const bool bTarget = pState != nullptr && HudFindPlayerSiegeTarget(static_cast<uint32_t>(m_nPlayer), &target);
  int32_t nValue = 0, nMax = 1, nSide = static_cast<int32_t>(kHudNoSide);
  S_HUD_STAGE_OBJECT object;

  if (bTarget && target.m_dwSidePlan < kSideCount) {
    const S_SIDE_PLAN& plan = pState->m_SidePlan[target.m_dwSidePlan];
    if (static_cast<int32_t>(target.m_dwSidePlan) != m_nSidePlan) {
      m_nSidePlan = static_cast<int32_t>(target.m_dwSidePlan);
      m_nGaugeBase = kNoBase, m_nBaseObject = kNoObject, m_nSpecial = kNoSpecial;
      char szName[S_SIDE_PLAN::kNameSize];
      BaseInfoCopyName(szName, plan.m_szName, sizeof(plan.m_szName));
      SetTitle(kBaseInfoSidePlanIcon, szName);
    }
    nValue = GetSidePlanObjectValue(plan);
    nMax = GetSidePlanObjectMax(plan);
    nSide = plan.m_nSide;
  } else if (bTarget && target.m_dwBase < kBaseCount && target.m_dwObject < kHudNoBaseObject) {
    const S_BASE& base = pState->m_Base[target.m_dwBase];
    // Both indices are compared, because two objects of one base are different targets.
    if (static_cast<int32_t>(target.m_dwBase) != m_nGaugeBase ||
        static_cast<int32_t>(target.m_dwObject) != m_nBaseObject) {
      m_nGaugeBase = static_cast<int32_t>(target.m_dwBase);
      m_nBaseObject = static_cast<int32_t>(target.m_dwObject);
      m_nSidePlan = kNoSidePlan, m_nSpecial = kNoSpecial;
      char szName[S_BASE::kNameSize];
      // The title is the name of the base, whichever of its objects is the target.
      BaseInfoCopyName(szName, base.m_szName, sizeof(base.m_szName));
      SetTitle(kBaseInfoObjectIcon, szName);
    }
    HudGetBaseObjectValues(target.m_dwBase, target.m_dwObject, &nValue, &nMax);
    nSide = static_cast<int32_t>(base.m_dwSide);
  } else if (HudFindPlayerStageObject(static_cast<uint32_t>(m_nPlayer), &object) &&
             object.m_dwIndex < kHudNoStageObject) {
    if (static_cast<int32_t>(object.m_dwIndex) != m_nSpecial) {
      m_nSpecial = static_cast<int32_t>(object.m_dwIndex);
      m_nSidePlan = kNoSidePlan, m_nGaugeBase = kNoBase, m_nBaseObject = kNoObject;
      SetTitle(kBaseInfoObjectIcon, GetHudSpecialObjectName(GetGameModeState().m_nStage, m_nSpecial));
    }
    nValue = object.m_nValue;
    nMax = object.m_nMax;
    nSide = static_cast<int32_t>(object.m_dwSide);
  } else {
    m_nSidePlan = kNoSidePlan, m_nGaugeBase = kNoBase, m_nBaseObject = kNoObject, m_nSpecial = kNoSpecial;
    // Forgetting the old value keeps the next target from being compared with the one just left.
    m_nPrevValue = 0;
    m_nShake = 0;
    m_byGaugeShown = 0;
    return;
  }

  // A maximum of at least 1 keeps the division in LayoutGaugePart valid, and the cap below keeps
  // the share at 100 percent or less.
  m_nMax = nMax < 1 ? 1 : nMax;
  m_nValue = nValue > m_nMax ? m_nMax : nValue;
  m_nGaugeColourSlot = static_cast<int32_t>(BaseInfoSideColourSlot(nSide));
  // Set to 8 and lowered to 7 in the same update, so the offsets drawn are 7 down to 1, one a
  // frame, before the gauge rests. A further drop starts the count again.
  if (m_nValue < m_nPrevValue) m_nShake = kShakeStart;
  m_nPrevValue = m_nValue;
  if (m_nShake > 0) --m_nShake;
  m_byGaugeShown = 1;
}

void CHudBaseInfo::LayoutGaugePart() {
  // The product is formed in 64 bits, as value * 100 leaves the 32-bit range from about 21.5
  // million on.
  int32_t nPercent = static_cast<int32_t>(static_cast<int64_t>(m_nValue) * 100 / (m_nMax < 1 ? 1 : m_nMax));
  // A small remainder still shows: 3 of 1000 rounds down to 0 and is raised to 1, so an empty ring
  // means a value of zero.
  if (nPercent == 0 && m_nValue != 0) nPercent = 1;

  const uint32_t dwSlot = static_cast<uint32_t>(m_nGaugeColourSlot);
  const uint32_t dwText = GetHudTextColour(dwSlot);
  for (CPrimSprt& glyph : m_aTitleGlyph) glyph.m_dwColor = dwText;

  const S_BASE_INFO_GAUGE_LAYOUT l = BaseInfoGaugeLayout(m_nPlayer);
  float fCX = l.fCentreX, fCY = l.fCentreY;
  // The range test also guards the table, which has kShakeStart rows.
  if (m_nShake > 0 && m_nShake < kShakeStart) {
    fCX += kBaseInfoShakeOffset[m_nShake][0];
    fCY += kBaseInfoShakeOffset[m_nShake][1];
  }
  // Icon, disc, ring and wedges share the shaken centre, while the title and its bar stay still.
  ui_prim::SetRect(&m_Icon, fCX - l.fIconHalf, fCY - l.fIconHalf, fCX + l.fIconHalf, fCY + l.fIconHalf);
  ui_prim::SetRect(&m_Disc, fCX - l.fDiscHalf, fCY - l.fDiscHalf, fCX + l.fDiscHalf, fCY + l.fDiscHalf);
  ui_prim::SetRect(&m_Ring, fCX - l.fDiscHalf, fCY - l.fDiscHalf, fCX + l.fDiscHalf, fCY + l.fDiscHalf);
  m_Ring.m_dwColor = GetHudRingColour(dwSlot);

  constexpr float kPi = std::numbers::pi_v<float>;
  for (int32_t i = 0; i < 2; ++i) {
    CPrimQuad& wedge = m_aWedge[i];
    const int32_t nFrom = 50 * i;
    // Wedge 0 covers the right half for percent 0 to 50, wedge 1 the left half for 50 to 100. A
    // half that is fully intact needs no cover.
    if (nPercent >= nFrom + 50) {
      ui_prim::Hide(&wedge.m_Prim);
      continue;
    }
    // At 25 percent wedge 0 turns by -pi * 25 / 50, from the bottom to the right, and wedge 1
    // takes the full half turn. What stays visible is the quarter from the top clockwise to the
    // right. Without the second case wedge 1 would turn by more than its half.
    const float a = nPercent > nFrom ? -kPi * static_cast<float>(nFrom + 50 - nPercent) / 50.0f : -kPi;
    const float fRimY = i == 0 ? l.fRadius : -l.fRadius;
    float fMidX, fMidY, fEndX, fEndY;
    BaseInfoRotate(0.0f, fRimY, a / 2.0f, &fMidX, &fMidY);
    BaseInfoRotate(0.0f, fRimY, a, &fEndX, &fEndY);
    // The corners are the start on the rim, the centre, the point halfway along the turn and its
    // end.
    const float afPos[8] = {fCX, fCY + fRimY, fCX, fCY, fCX + fMidX, fCY + fMidY, fCX + fEndX, fCY + fEndY};
    std::memcpy(wedge.m_afPos, afPos, sizeof(afPos));
    ui_prim::Show(&wedge.m_Prim);
  }
}

void CHudBaseInfo::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr) return;
  // One range covers the ornaments up to the last number glyph. A member added between them
  // changes the byte count, which the static_assert in the header checks.
  if (m_byNameShown != 0) pQueue->AddRange(PrimHeader(&m_aOrnament[0]), kNameBlockBytes);
  if (m_byGaugeShown != 0) pQueue->AddRange(PrimHeader(&m_Disc), kGaugeBlockBytes);
}
