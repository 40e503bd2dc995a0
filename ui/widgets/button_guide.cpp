/*
 * Shows one line of button hints at the bottom right, on a bar whose ends fade out. Show picks a
 * text by number, builds its glyphs through the shared font state, fits the three bar pieces to
 * the measured width and starts the slide-in or skips it. Update advances the state and counter,
 * and Layout turns those two into the zoom primitive that moves bar and text together. Draw queues
 * that zoom, the bar with its glyphs, and the closing zoom, in that order. A single guide lives in
 * the game heap between Create and Destroy.
 */
#include "ui/widgets/button_guide.h"

#include "app/core/game_heap.h"
#include "engine/system/debug_print.h"
#include "platform/text_cp1251.h"
#include "ui/text/font_set.h"
#include "ui/draw/prim_queue.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/widgets/widget_cycle.h"

namespace {

// Null until Create succeeds, and what Create checks to decide whether a guide exists.
CButtonGuide* g_pButtonGuide = nullptr;

// ESC P x shows button picture x (A..O), P the state's m_nButtonP, Q its m_nButtonQ.
// The texts are the game's own, spelling included.
constexpr const char* kGuideTexts[kButtonGuideTextCount] = {
    plat::kCp1251<"\033PQНазад">.c_str(),  // 0
    plat::kCp1251<"\033PPДалее">.c_str(),  // 1
    plat::kCp1251<"\033PPГотово">.c_str(),  // 2
    plat::kCp1251<"\033PGВыбрать   \033PPВойти">.c_str(),  // 3
    plat::kCp1251<"\033PGВыбрать   \033PPВойти  \033PQНазад">.c_str(),  // 4
    plat::kCp1251<"\033PEВыбрать   \033PPВойти  \033PQГотово">.c_str(),  // 5
    plat::kCp1251<"\033PGВыбрать   \033PQНазад">.c_str(),  // 6
    plat::kCp1251<"\033PFВыбрать   \033PPВойти  \033PQНазад">.c_str(),  // 7
    plat::kCp1251<"\033PPДалее  \033PQГотово">.c_str(),  // 8
    plat::kCp1251<"\033PPВойти  \033PQНазад">.c_str(),  // 9
    plat::kCp1251<"\033PGВыбрать  династию  \033PFВыбрать полководца  \033PPВойти  \033PQНазад">.c_str(),  // 10
    plat::kCp1251<"\033PGВыбрать  династию  \033PFВыбрать полководца  \033PDПокаэать  модель  \033PCИзменить цвет  \033PPВыбрать   \033PQНазад">.c_str(),  // 11
    plat::kCp1251<"\033PGВыбрать  династию  \033PFВыбрать полководца  \033PDПокаэать  модель  \033PPВыбрать   \033PQНазад">.c_str(),  // 12
    plat::kCp1251<"\033PH\033PIПовернуть  \033PCИзменить цвет  \033PQНазад">.c_str(),  // 13
    plat::kCp1251<"\033PH\033PIПовернуть  \033PQНазад">.c_str(),  // 14
    plat::kCp1251<"\033PJ\033PK\033PH\033PIПовернуть  карту  \033PGВыбрать   \033PPВойти">.c_str(),  // 15
    plat::kCp1251<"\033PJ\033PK\033PH\033PIПовернуть  карту  \033PGВыбрать   \033PPВойти  \033PQВернуться к битве">.c_str(),  // 16
    plat::kCp1251<"\033PGВыбрать   \033PCИзменить цвет  \033PPВойти  \033PQНазад">.c_str(),  // 17
    plat::kCp1251<"\033PGВыбрать   \033PKОписание эффекта  \033PPВойти  \033PQНазад">.c_str(),  // 18
    plat::kCp1251<"\033PGВыбрать   \033PKОписание    \033PCУдалить  \033PPВойти  \033PQНазад">.c_str(),  // 19
    plat::kCp1251<"\033PEВыбрать   \033PDУвеличить  \033PQНазад">.c_str(),  // 20
    plat::kCp1251<"\033PKОписание эффекта  \033PQНазад">.c_str(),  // 21
    plat::kCp1251<"\033PKОписание    \033PQНазад">.c_str(),  // 22
    plat::kCp1251<"\033PFВыбрать династию /  базы  \033PGВыбрать   \033PQНазад">.c_str(),  // 23
    plat::kCp1251<"\033PGВыбрать   \033PPВойти  \033PQВернуться к битве">.c_str(),  // 24
    plat::kCp1251<"\033PCНачать с начала  \033PP\033PQПродолжить">.c_str(),  // 25
    plat::kCp1251<"\033PEВыбрать   \033PDУвеличить  \033PKДанные  полководца  \033PPОбучение">.c_str(),  // 26
    plat::kCp1251<"\033PEВыбрать   \033PDУвеличить  \033PKДанные  полководща  \033PCОтменить  \033PPОбучение">.c_str(),  // 27
    plat::kCp1251<"\033PEВыбрать   \033PDУвеличить  \033PKДанные  полководща  \033PCОтменить  \033PPГотово">.c_str(),  // 28
    plat::kCp1251<"\033PKОписание    \033PPДалее">.c_str(),  // 29
    plat::kCp1251<"\033PKОписание эффекта  \033PPВзять">.c_str(),  // 30
    plat::kCp1251<"\033PGВыбрать   \033PKОписание эффекта  \033PPСбросить">.c_str(),  // 31
    plat::kCp1251<"\033PGВыбрать   \033PKОписание эффекта  \033PCОтменить  \033PPСбросить">.c_str(),  // 32
    plat::kCp1251<"\033PKОписание  \033PPВзять">.c_str(),  // 33
    plat::kCp1251<"\033PGВыбрать   \033PKОписание    \033PPОсвободить">.c_str(),  // 34
    plat::kCp1251<"\033PGВыбрать   \033PKОписание    \033PCОтменить  \033PPОсвободить">.c_str(),  // 35
    plat::kCp1251<"\033PCОтменить  \033PPГотово">.c_str(),  // 36
    plat::kCp1251<"\033PPНачать битву">.c_str(),  // 37
    plat::kCp1251<"\033PGВыбрать   \033PFИзменить   \033PQНазад">.c_str(),  // 38
    plat::kCp1251<"\033PCУдалить  клавиатуру  \033PNУдалить джойстик  \033PQНазад">.c_str(),  // 39
    plat::kCp1251<"\033PGВыбрать   \033PFИзменить  мелодию  \033PPПроиграть  \033PQНазад">.c_str(),  // 40
    plat::kCp1251<"\033PGВыбрать   \033PCОстановить  \033PPВойти  \033PQНазад">.c_str(),  // 41
    plat::kCp1251<"\033PGВыбрать   \033PFИзменить  мелодию  \033PCОстановить  \033PQНазад">.c_str(),  // 42
    plat::kCp1251<"\033PGВыбрать   \033PFИзменить  мелодию  \033PCОстановить  \033PPПроиграть  \033PQНазад">.c_str(),  // 43
    plat::kCp1251<"\033PQПрервать">.c_str(),  // 44
    plat::kCp1251<"\033PI\033PPСледующая  страница  \033PCЗаписи  \033PQНазад">.c_str(),  // 45
    plat::kCp1251<"\033PHПредыдущая страница  \033PI\033PPСледующая  страница  \033PCЗаписи  \033PQНазад">.c_str(),  // 46
    plat::kCp1251<"\033PHПредыдущая страница  \033PI\033PPСледующая  страница  \033PQНазад">.c_str(),  // 47
    plat::kCp1251<"\033PHПредыдущая страница  \033PQНазад">.c_str(),  // 48
    plat::kCp1251<"\033PH\033PIВыбрать  династию  \033PFПо алфавиту  \033PGВыбрать    \033PCЗаписи  \033PQНазад">.c_str(),  // 49
    plat::kCp1251<"\033PH\033PIВыбрать  династию  \033PFПо алфавиту  \033PGВыбрать   \033PQНазад">.c_str(),  // 50
    plat::kCp1251<"\033PH\033PIВыбрать  династию  \033PFПо алфавиту  \033PQНазад">.c_str(),  // 51
    plat::kCp1251<"\033PGВыбрать   \033PCЗаписи  \033PQНазад">.c_str(),  // 52
    plat::kCp1251<"\033PH\033PIВыбрать  династию  \033PFКатегория  \033PGВыбрать   \033PCЗаписи  \033PQНазад">.c_str(),  // 53
    plat::kCp1251<"\033PH\033PIВыбрать  династию  \033PFКатегория  \033PGВыбрать   \033PQНазад">.c_str(),  // 54
    plat::kCp1251<"\033PGВыбрать  династию  \033PFВыбрать   \033PH\033PIПовернуть  \033PCЦвет костюма  \033PPВойти  \033PQНазад">.c_str(),  // 55
    plat::kCp1251<"\033PGВыбрать  династию  \033PFВыбрать   \033PH\033PIПовернуть  \033PPВойти  \033PQНазад">.c_str(),  // 56
    plat::kCp1251<"\033PGВыбрать   \033PH\033PIПовернуть  \033PCЦвет костюма  \033PPВойти  \033PQНазад">.c_str(),  // 57
    plat::kCp1251<"\033PGВыбрать   \033PH\033PIПовернуть  \033PPВойти  \033PQНазад">.c_str(),  // 58
    plat::kCp1251<"\033PH\033PIСменить  полководца  \033PGВыбрать   \033PKОписание  эффекта  \033PQНазад">.c_str(),  // 59
    plat::kCp1251<"\033PH\033PIСменить  полководца  \033PEВыбрать   \033PDУвеличить  \033PQНазад">.c_str(),  // 60
    plat::kCp1251<"\033PH\033PIСменить  полководца  \033PEВыбрать   \033PPПроиграть  \033PQНазад">.c_str(),  // 61
    plat::kCp1251<"\033PH\033PIСменить  полководца  \033PFКатегория  \033PGВыбрать   \033PPПроиграть  \033PQНазад">.c_str(),  // 62
    plat::kCp1251<"\033PGВыбрать   \033PKОписание   \033PQНазад">.c_str(),  // 63
    plat::kCp1251<"\033PFПереместить курсор  \033PGИзменить  шрифт  \033PPВойти  \033PQНазад">.c_str(),  // 64
    plat::kCp1251<"\033PGВыбрать   \033PCЛичный  рекорд  \033PPВойти  \033PQНазад">.c_str(),  // 65
    plat::kCp1251<"\033PFВыбрать режим  \033PQНазад">.c_str(),  // 66
    plat::kCp1251<"\033PF  \033PG  \033PD  \033PC  \033PQ">.c_str(),  // 67
    plat::kCp1251<"\033PF  \033PG  \033PD  \033PC  \033PQ">.c_str(),  // 68
    plat::kCp1251<"\033PFИзменить  уровень  \033PPГотово">.c_str(),  // 69
};

constexpr uint32_t kBarPage = 11;
// The text line takes y 642 to 674 inside a bar from 630 to 694, so there are 12 units above it
// and 20 below.
constexpr float kTextY = 642.0f;
constexpr float kGlyphW = 16.0f;
constexpr float kGlyphH = 32.0f;
constexpr float kBarTop = 630.0f;
constexpr float kBarBottom = 694.0f;
// An x and y pair: the guide slides sideways by 64 units and does not move vertically. Opening and
// closing share it, so it leaves along the path it came by.
constexpr float kSlideOffset[2] = {64.0f, 0.0f};
constexpr int32_t kGuideColour = 7;
constexpr int32_t kDropShadow = 1;

// The eight values are x and y pairs in the order top left, top right, bottom left, bottom right.
// A list with fewer values still compiles and fills the rest with zeros, so all eight must be
// written out.
void SetCorners(CPrimQuad* pQuad, const float (&afPos)[8]) {
  for (int i = 0; i < 8; ++i) pQuad->m_afPos[i] = afPos[i];
}

}  // namespace

// The number is the index in kGuideTexts, so a new text belongs at the end: one put in the middle
// would change what every later number shows. If the count is raised without adding a text, the
// spare entries are null and Show treats them like a number out of range.
const char* GetButtonGuideText(uint32_t dwNumber) {
  return dwNumber < kButtonGuideTextCount ? kGuideTexts[dwNumber] : nullptr;
}

// Null before Create, or when the heap had no room. Show, Update and Draw work on members at once,
// so callers must test the result before using it.
CButtonGuide* GetButtonGuide() { return g_pButtonGuide; }

CButtonGuide* CButtonGuide::Create() {
  if (g_pButtonGuide != nullptr) return g_pButtonGuide;
  // The size is compared with the free space first, so a full heap ends in the message below and
  // not in a failed allocation. The global pointer stays null then, and a later call tries again.
  if (GetGameHeap().GetFreeBytes() < sizeof(CButtonGuide) ||
      (g_pButtonGuide = MakeInHeap<CButtonGuide>()) == nullptr) {
    zeb2::DebugPrintf("button guide: no room in the game heap; no guide is shown\n");
    return nullptr;
  }
  // Runs once for each guide made; a call that finds an existing guide returns earlier and leaves
  // its text and state alone.
  g_pButtonGuide->Init();
  return g_pButtonGuide;
}

// The helper gets the address of the global pointer, not a copy of its value, since Create makes a
// new guide only when that pointer is null.
void CButtonGuide::Destroy() { DestroyInHeap(&g_pButtonGuide); }

void CButtonGuide::Init() {
  m_nState = kWidgetHidden;
  m_dwText = kButtonGuideNone;
  m_dwGlyphCount = 0;
  m_nCounter = 0;
  // The texture is looked up here and not again in Show, Update or Draw, so the common resources
  // must be ready when Create is called.
  const zeb2::S_DX9_GD_TEX_CTX* pTexture = ui_prim::PageTexture(GetUiCommonResources(), kBarPage);
  for (CPrimQuad& quad : m_aBar) {
    SetPrimPicture(&quad, pTexture);
    ui_prim::SetQuadUV(&quad, 0.25f, 0.0f, 0.75f, 1.0f);
  }
  // All three pieces take the same part of the texture and differ in colour alone. The outer two
  // run between clear and full white, with the full side towards the middle piece, so the bar has
  // no visible seam and no hard ends.
  ui_prim::SetQuadColours(&m_aBar[0], ui_prim::kClearWhite, ui_prim::kWhite);
  ui_prim::SetQuadColours(&m_aBar[1], ui_prim::kWhite, ui_prim::kWhite);
  ui_prim::SetQuadColours(&m_aBar[2], ui_prim::kWhite, ui_prim::kClearWhite);
}

void CButtonGuide::Show(uint32_t dwNumber, bool bAtOnce) {
  const char* pszText = GetButtonGuideText(dwNumber);
  CUiFontSet* pFonts = GetUiFontSet();
  // A number outside the table is the way to hide the guide. It goes at once, without the closing
  // slide, and Layout is not needed because a hidden guide is not drawn.
  if (pszText == nullptr) {
    m_dwText = kButtonGuideNone;
    m_dwGlyphCount = 0;
    m_nState = kWidgetHidden;
    m_nCounter = 0;
    return;
  }
  m_dwText = dwNumber;
  m_dwGlyphCount = 0;
  // Stays 0 without a font set. The middle piece then has no width and the two end pieces meet at
  // kRightX, with no glyphs between them.
  float fWidth = 0.0f;
  if (pFonts != nullptr) {
    S_TEXT_LAYOUT& s = pFonts->m_Text;
    // Measured before the style is set, because the left edge depends on the width. The glyph size
    // must be the same in both calls, or the text would not end at kRightX.
    MeasureText(pszText, s, kGlyphW, kGlyphH, 0.0f, kTextDefaultWrapWidth, &fWidth, nullptr);
    CUiFontSet::SetTextStyle(&s, kRightX - fWidth, kTextY, kGlyphW, kGlyphH);
    s.m_nColour = s.m_nDefaultColour = kGuideColour;
    s.m_nShadow = kDropShadow;
    // Only the glyphs built are counted, so sprites left over from a longer text stay in the array
    // but are not queued.
    m_dwGlyphCount = BuildTextPrims(pFonts, PrimHeader(&m_aGlyph[0]), pszText, kGlyphCount, false);
  }

  const float fL = kRightX - fWidth;
  // The left piece has a slanted outer edge, 96 units out at the top and 256 at the bottom. For a
  // text 400 wide the top corner lies at kRightX - 496 and the bottom one at kRightX - 656.
  SetCorners(&m_aBar[0], {fL - 96.0f, kBarTop, fL, kBarTop, fL - 256.0f, kBarBottom, fL, kBarBottom});
  SetCorners(&m_aBar[1], {fL, kBarTop, kRightX, kBarTop, fL, kBarBottom, kRightX, kBarBottom});
  // The right end is fixed at x 1262 whatever the text, so only the left part of the bar moves
  // with the width.
  SetCorners(&m_aBar[2], {kRightX, kBarTop, 1262.0f, kBarTop, kRightX, kBarBottom, 1262.0f, kBarBottom});

  m_nCounter = 0;
  // State and counter must both be set before Layout, which reads them. An opening guide is thus
  // placed at step 0 of its slide, and calling Show while another guide is up starts the slide
  // afresh.
  m_nState = bAtOnce ? kWidgetShown : kWidgetOpening;
  // A guide shown at once draws unzoomed from its first frame, before any update.
  Layout();
}

void CButtonGuide::Update() {
  if (m_nState == kWidgetHidden) return;
  // The step takes the state and counter by address and may change both, so Layout runs after it
  // and sees the new values. When it returns true the zoom is left as it was.
  if (StepWidgetCycle(&m_nState, &m_nCounter)) return;
  Layout();
}

void CButtonGuide::Layout() {
  // The zoom is worked out anew from the counter each time and not added up, so calling this twice
  // in a frame does no harm.
  if (m_nState == kWidgetOpening) {
    SetTransZoomFromTarget(&m_Zoom, kSlideOffset, m_nCounter, kWidgetOpenFrames, 0.0f, 1.0f);
  } else if (m_nState == kWidgetClosing) {
    SetTransZoomToTarget(&m_Zoom, kSlideOffset, m_nCounter, kWidgetCloseFrames, 0.0f, 1.0f);
  } else if (m_nState != kWidgetHidden) {
    // Any other visible state switches the zoom off and also resets scale and offset, so nothing
    // of the last slide step remains. In the hidden state the old values may stay, since Draw
    // returns before using them.
    m_Zoom.m_dwEnable = 0;
    m_Zoom.m_fScaleX = m_Zoom.m_fScaleY = 1.0f;
    m_Zoom.m_fOffsetX = m_Zoom.m_fOffsetY = 0.0f;
  }
}

void CButtonGuide::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (m_nState == kWidgetHidden || pQueue == nullptr) return;
  // The two zoom primitives must enclose the bar and text. Queued in another order, the slide
  // would miss the guide or reach primitives that do not belong to it.
  pQueue->AddRange(PrimHeader(&m_Zoom), sizeof(m_Zoom));
  // Bar and glyphs go in as one run of bytes: the distance from m_aBar to m_aGlyph, plus the
  // glyphs in use. This needs m_aGlyph to follow m_aBar in the class, and a member placed between
  // them would be queued as if it were a primitive. The bar comes first in the run, so the text is
  // queued after its background.
  pQueue->AddRange(PrimHeader(&m_aBar[0]), offsetof(CButtonGuide, m_aGlyph) - offsetof(CButtonGuide, m_aBar) +
                                               m_dwGlyphCount * sizeof(CPrimSprt));
  pQueue->AddRange(PrimHeader(&m_ZoomEnd), sizeof(m_ZoomEnd));
}
