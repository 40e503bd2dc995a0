/*
 * Runs a single dialog box kept in the game heap and shared through one pointer. Setup places the
 * box and clears its text and questions, so it comes before SetText, which centres glyphs in that
 * rectangle. Owners then set the state and answer fields directly; Update steps the open and close
 * cycle, reads the controller only while the box is fully shown, and lays out the answer labels
 * and confirm mark. Draw queues the result between the two zoom primitives.
 */
#include "ui/widgets/message_box.h"

#include <cmath>
#include <string>

#include "app/application.h"
#include "app/core/game_heap.h"
#include "app/input/input_system.h"
#include "engine/system/debug_print.h"
#include "platform/text_cp1251.h"
#include "ui/text/font_set.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_bars.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/widget_cycle.h"
#include "ui/draw/window_frames.h"

namespace {

CMessageBox* g_pMessageBox = nullptr;

constexpr float kAnswerRoom = 56.0f;
constexpr uint32_t kAnswerLabelPage = 24;
constexpr uint32_t kAnswerLabelEntry = 25;  // 1 column x 4 rows: accept, decline, then both highlighted
constexpr uint32_t kConfirmMarkEntries[4] = {34, 35, 36, 35};
constexpr float kOpenZoom = 1.15f;

void Play(uint32_t dwSound) { PlayUiSe(dwSound, 1.0f); }

// The text the box last put in the run's log; emptied when the box is set up anew, so
// each showing of a message is logged once, and a text laid out again every frame (a
// countdown) only when it changes.
std::string g_sLoggedText;

// The log line holds the text as the player reads it: the layout's colour and button
// commands resolved, no control byte left to reach a terminal.
void LogText(const char* pszText, const CUiFontSet* pFonts) {
  // Compares the raw text, before its commands are resolved, so an unchanged message costs one
  // comparison a frame.
  if (pszText == nullptr || *pszText == '\0' || g_sLoggedText == pszText) return;
  g_sLoggedText = pszText;
  const std::string sShown = GetShownText(pszText, pFonts != nullptr ? pFonts->m_Text : S_TEXT_LAYOUT{});
  const std::string line = "message box: " + plat::Cp1251ToUtf8(sShown);
  LogApplicationStep(line.c_str());
}

template <class T>
CPrim* Header(T& prim) {
  return PrimHeader(&prim);
}

}  // namespace

CMessageBox* GetMessageBox() { return g_pMessageBox; }

CMessageBox* CMessageBox::Create() {
  if (g_pMessageBox != nullptr) return g_pMessageBox;
  // The size check comes first, so nothing is allocated when the heap is short. On failure the
  // pointer stays null and a later Create tries again.
  if (GetGameHeap().GetFreeBytes() < sizeof(CMessageBox) || (g_pMessageBox = MakeInHeap<CMessageBox>()) == nullptr) {
    zeb2::DebugPrintf("message box: no room in the game heap; no box is shown\n");
    return nullptr;
  }
  g_pMessageBox->Setup(0.0f, 0.0f, 0.0f, 0.0f);
  g_pMessageBox->m_byConfirmMarkFirstButton = 1;
  return g_pMessageBox;
}

void CMessageBox::Destroy() { DestroyInHeap(&g_pMessageBox); }

void CMessageBox::Setup(float fX, float fY, float fW, float fH) {
  // The cursor, the player numbers and the cancel flag are not reset here, so owners set them with
  // each question.
  g_sLoggedText.clear();
  m_dwGlyphCount = 0;
  m_nCounter = 0;
  m_nState = kWidgetHidden;
  m_fX = fX, m_fY = fY, m_fW = fW, m_fH = fH;
  m_fGlyphW = 24.0f;
  m_fGlyphH = 32.0f;
  m_nAnswer = kNoQuestion;
  m_nConfirmWait = kConfirmNone;
  BuildMessageBoxFrame(GetUiCommonResources(), m_aFrame, fX, fY, fW, fH);
  // Until a question or a confirmation is laid out, the rest of the window part stays
  // out of the picture.
  for (CPrimQuad& quad : m_aCursorBar) ui_prim::Hide(Header(quad));
  for (CPrimSprt& label : m_aAnswerLabel) ui_prim::Hide(Header(label));
  ui_prim::Hide(Header(m_ConfirmMark));
}

void CMessageBox::SetText(const char* pszText, bool bRoomForAnswers) {
  CUiFontSet* pFonts = GetUiFontSet();
  LogText(pszText, pFonts);
  if (pFonts == nullptr) {
    m_dwGlyphCount = 0;
    return;
  }
  S_TEXT_LAYOUT& s = pFonts->m_Text;
  float fWidth = 0.0f, fHeight = 0.0f;
  // Measured with the same wrap width as the build below, or the centring would not fit the lines.
  // In a box at y 200 and 240 high, 64 units of text plus 56 for answers start at 200 + (240 −
  // 120) / 2 = 260.
  MeasureText(pszText, s, m_fGlyphW, m_fGlyphH, 0.0f, m_fW, &fWidth, &fHeight);
  if (bRoomForAnswers) fHeight += kAnswerRoom;
  s.m_fOriginX = m_fX + (m_fW - fWidth) * 0.5f;
  s.m_fOriginY = m_fY + (m_fH - fHeight) * 0.5f;
  s.m_fGlyphW = m_fGlyphW;
  s.m_fGlyphH = m_fGlyphH;
  // The layout belongs to the shared font set, so values left by another text are overwritten
  // before building.
  s.m_nColour = s.m_nDefaultColour = 0;
  s.m_nShadow = 0;
  s.m_nAlign = 0;
  s.m_fLineSpacing = 0.0f;
  s.m_fDepth = 0.0f;
  s.m_fFitWidth = 0.0f;
  s.m_fWrapWidth = m_fW;
  // Draw queues just this many glyphs; older ones beyond the count stay in the array unqueued.
  m_dwGlyphCount = BuildTextPrims(pFonts, Header(m_aGlyph[0]), pszText, kGlyphCount, false);
}

void CMessageBox::Close() {
  if (m_nState == kWidgetHidden) return;
  m_nState = kWidgetClosing;
  // The close counts from 0, so another call while closing starts it over.
  m_nCounter = 0;
}

void CMessageBox::ReadQuestion() {
  ++m_dwQuestionFrames;
  const S_INPUT_RECORD& input = GetInputRecord(m_dwPlayer);
  // One action a frame, confirm before cancel before movement. Buttons use the pressed bits, while
  // directions use the repeat bits so that a held direction keeps moving the cursor.
  if ((input.pressed & kWidgetConfirmBit) != 0) {
    Play(kMenuSoundConfirm);
    m_nAnswer = m_nCursor == 0 ? kAccepted : kDeclined;
  } else if ((input.pressed & kWidgetCancelBit) != 0 && m_byCancelAllowed != 0) {
    Play(kMenuSoundCancel);
    // Moves the highlight to decline, so the box shows the answer given while it closes.
    m_nCursor = 1;
    m_nAnswer = kDeclined;
  } else if ((input.repeat & kWidgetLeftBit) != 0) {
    // With two answers both directions wrap: left from 0 goes to 1, and left from 1 to 0.
    m_nCursor = m_nCursor <= 0 ? 1 : m_nCursor - 1;
    Play(kMenuSoundCursor);
  } else if ((input.repeat & kWidgetRightBit) != 0) {
    m_nCursor = m_nCursor >= 1 ? 0 : m_nCursor + 1;
    Play(kMenuSoundCursor);
  }
}

void CMessageBox::Update() {
  if (m_nState == kWidgetHidden) return;
  // The box has just finished closing, so there is no input to read and nothing to lay out.
  if (StepWidgetCycle(&m_nState, &m_nCounter)) return;
  if (m_nState == kWidgetShown) {
    // A confirmation is read only when no question is set. Once answered, neither branch changes
    // the answer again, so it stays until the owner takes it.
    if (m_nAnswer == kNoQuestion) {
      if (m_nConfirmWait == kConfirmWaiting) {
        ++m_dwConfirmFrames;
        if ((GetInputRecord(m_dwConfirmPlayer).pressed & kWidgetConfirmBit) != 0) m_nConfirmWait = kConfirmed;
      }
    } else if (m_nAnswer == kWaiting) {
      ReadQuestion();
    }
  }
  Layout();
}

void CMessageBox::Layout() {
  LayoutWidgetZoom(&m_Zoom, m_nState, m_nCounter, kOpenZoom);

  const CUiCommonResources* pHolder = GetUiCommonResources();
  if (m_nAnswer == kNoQuestion) {
    for (CPrimQuad& quad : m_aCursorBar) ui_prim::Hide(Header(quad));
    for (CPrimSprt& label : m_aAnswerLabel) ui_prim::Hide(Header(label));
  } else {
    const float fCX = m_fX + m_fW * 0.5f;
    const float fBottom = m_fY + m_fH;
    const float fCursor = static_cast<float>(m_nCursor);
    // The bar is centred on the chosen label. With the box's centre at x 640, the labels start at
    // 496 and 656 and the bar at 512 or 672.
    BuildPulseBar(pHolder, m_aCursorBar, fCX - 80.0f + fCursor * 160.0f - 48.0f, fBottom - 40.0f, 96.0f, 32.0f, 48.0f,
                  48.0f, 0.0f, m_dwQuestionFrames);
    for (int32_t i = 0; i < 2; ++i) {
      CPrimSprt* pLabel = &m_aAnswerLabel[i];
      SetPrimPicture(pLabel, ui_prim::PageTexture(pHolder, kAnswerLabelPage));
      // Rows 2 and 3 hold the highlighted labels: with the cursor on 1, the cells are 0 and 3.
      SetSpriteAtlasCellUV(g_UiAtlas[kAnswerLabelEntry], pLabel, 1, 4, static_cast<uint32_t>(i == m_nCursor ? i + 2 : i));
      const float fLX = fCX - 80.0f + static_cast<float>(i) * 160.0f - 64.0f;
      ui_prim::SetRect(pLabel, fLX, fBottom - 48.0f, fLX + 128.0f, fBottom);
      ui_prim::Show(Header(*pLabel));
    }
  }

  if (m_nConfirmWait != kConfirmNone) {
    // Each picture stays 8 frames and the middle one is used both ways, a loop of 32 frames; frame
    // 20 gives index 2, entry 36.
    const uint32_t dwEntry = kConfirmMarkEntries[(m_dwConfirmFrames / 8) % 4];
    SetSpriteAtlasEntry(g_UiAtlas[dwEntry], &m_ConfirmMark, GetUiSheet(pHolder));
    const float fMX = m_fX + m_fW - 32.0f;
    const float fMY = m_fY + m_fH - 32.0f;
    ui_prim::SetRect(&m_ConfirmMark, fMX, fMY, fMX + 32.0f, fMY + 32.0f);
    ui_prim::Show(Header(m_ConfirmMark));
  } else {
    ui_prim::Hide(Header(m_ConfirmMark));
  }
}

void CMessageBox::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (m_nState == kWidgetHidden || pQueue == nullptr) return;
  pQueue->AddRange(Header(m_Zoom), sizeof(m_Zoom));
  // Runs from the frame through the laid glyphs in one range, so the members between must stay
  // adjacent. Unused bars, labels and marks are in it too and rely on having been hidden.
  pQueue->AddRange(Header(m_aFrame[0]), offsetof(CMessageBox, m_aGlyph) - offsetof(CMessageBox, m_aFrame) +
                                            m_dwGlyphCount * sizeof(CPrimSprt));
  pQueue->AddRange(Header(m_ZoomEnd), sizeof(m_ZoomEnd));
}
