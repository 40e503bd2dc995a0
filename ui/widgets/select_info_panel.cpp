/*
 * Shows a short row of option pictures in a framed strip, with a pulsing glow at the cursor.
 * SetEntries stores the options and the centre; Update steps the shared widget cycle and calls
 * Layout, which rebuilds each primitive from the members, so a cursor or state set from outside
 * shows at the next Update. Draw queues the result between two transform primitives that begin and
 * end the zoom.
 */
#include "ui/widgets/select_info_panel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/widgets/widget_cycle.h"
#include "ui/draw/window_frames.h"

namespace {

constexpr float kPanelOpenZoom = 1.15f;
constexpr uint32_t kPanelTitleEntry = 114;
constexpr uint32_t kPanelGlowEntry = 17;
constexpr float kPanelHalfWidth = 280.0f;
constexpr float kPanelFrameEnd = 64.0f;  // width of the fading end pieces
constexpr float kPanelOptionPitch = 112.0f;
constexpr float kPanelOptionTop = 62.0f;

}  // namespace

void CSelectInfoPanel::SetEntries(const int32_t* pValues, int32_t n, float fX, float fY) {
  // Only the values given are read, while the panel keeps at least one option: a null pointer with
  // n = 2 gives two options of 0.
  const int32_t nGiven = pValues != nullptr ? std::clamp(n, 0, kMaxOptions) : 0;
  m_nOptionCount = std::clamp(n, 1, kMaxOptions);
  for (int32_t i = 0; i < kMaxOptions; ++i) {
    if (i < nGiven) {
      m_anOption[i] = pValues[i];
    } else if (i < m_nOptionCount) {
      m_anOption[i] = 0;
    }
  }
  m_fX = fX;
  m_fY = fY;
}

void CSelectInfoPanel::Update() {
  if (m_nState == kWidgetHidden) return;
  // True means the panel has just become hidden; Draw then queues nothing, so the layout can be
  // left out.
  if (StepWidgetCycle(&m_nState, &m_nCounter)) return;
  if (m_nState == kWidgetShown) ++m_dwShownFrames;
  Layout();
}

void CSelectInfoPanel::Layout() {
  LayoutWidgetZoom(&m_Zoom, m_nState, m_nCounter, kPanelOpenZoom);

  const CUiCommonResources* pHolder = GetUiCommonResources();
  const float fX = m_fX, fY = m_fY;
  BuildSoftBoxQuads(pHolder, m_aFrame[0].m_aQuad, fX - kPanelHalfWidth, fY, 2.0f * kPanelHalfWidth, 40.0f, kPanelFrameEnd,
                    kPanelFrameEnd);
  SetSpriteAtlasEntry(g_UiAtlas[kPanelTitleEntry], &m_Title, GetUiSheet(pHolder));
  ui_prim::SetRect(&m_Title, fX - 84.0f, fY, fX + 84.0f, fY + 40.0f);
  ui_prim::Show(&m_Title.m_Prim);
  BuildSoftBoxQuads(pHolder, m_aFrame[1].m_aQuad, fX - kPanelHalfWidth, fY + 48.0f, 2.0f * kPanelHalfWidth, 68.0f,
                    kPanelFrameEnd, kPanelFrameEnd);

  // Clamped again, since the count is a public member and bounds the loop over the options.
  const int32_t nCount = std::clamp(m_nOptionCount, 1, kMaxOptions);
  // Centres the row: three options start at fX - 168, and the middle one has its centre at fX -
  // 168 + 112 + 56 = fX.
  const float fLeft = fX - static_cast<float>(nCount) * kPanelOptionPitch * 0.5f;
  const float fTop = fY + kPanelOptionTop;
  for (int32_t i = 0; i < kMaxOptions; ++i) {
    if (i < nCount) {
      SetBadgeSprite1x5(pHolder, &m_aOption[i], m_anOption[i], fLeft + static_cast<float>(i) * kPanelOptionPitch, fTop,
                        i == m_nCursor);
    } else {
      ui_prim::Hide(&m_aOption[i].m_Prim);
    }
  }

  // A cursor outside the options highlights none of them, so there is no place for the glow
  // either.
  if (m_nState != kWidgetShown || m_nCursor < 0 || m_nCursor >= nCount) {
    ui_prim::Hide(&m_Glow.m_Prim);
    return;
  }
  const float fCX = fLeft + static_cast<float>(m_nCursor) * kPanelOptionPitch + 56.0f;
  // This is fY + 82, the middle of the lower frame, which spans fY + 48 to fY + 116.
  const float fCY = fTop + 20.0f;
  SetSpriteAtlasEntry(g_UiAtlas[kPanelGlowEntry], &m_Glow, GetUiSheet(pHolder));
  ui_prim::SetRect(&m_Glow, fCX - 72.0f, fCY - 28.0f, fCX + 72.0f, fCY + 28.0f);
  m_Glow.m_Prim.SetBlendIndex(1);
  const float fPulse =
      std::sin(2.0f * std::numbers::pi_v<float> * static_cast<float>(m_dwShownFrames % 60) / 60.0f);
  // The alpha swings between 64 and 192, so the cast needs no clamp.
  m_Glow.m_dwColor = ui_prim::Rgba(0xFF, 0xEE, 0xBC, static_cast<uint32_t>(128.0f + 64.0f * fPulse));
  ui_prim::Show(&m_Glow.m_Prim);
}

void CSelectInfoPanel::Draw() {
  if (m_nState == kWidgetHidden) return;
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr) return;
  pQueue->AddRange(PrimHeader(&m_Zoom), sizeof(m_Zoom));
  // One run from the first frame quad to the last option, so the members' order in the class is
  // also their queue order: the glow goes in before the options.
  pQueue->AddRange(PrimHeader(&m_aFrame[0].m_aQuad[0]), kBodyRunBytes);
  pQueue->AddRange(PrimHeader(&m_ZoomEnd), sizeof(m_ZoomEnd));
}
