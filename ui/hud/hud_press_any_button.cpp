/*
 * Lays out the demo battle's prompt text and picture once, then changes only the text's alpha each
 * frame. Step advances the counter, Layout turns it into alpha for the glyphs, and Draw queues
 * glyphs and picture together.
 */
#include "ui/hud/hud_press_any_button.h"

#include <cmath>
#include <numbers>

#include "platform/text_cp1251.h"
#include "ui/text/glyph_text.h"
#include "ui/hud/base/hud_element_heap.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"

namespace {

using namespace plat::literals;

CHudPressAnyButton* g_pPressAnyButton = nullptr;
bool g_bPromptTwoPlayers = false;

constexpr auto kPromptText = "НАЖМИТЕ ЛЮБУЮ КНОПКУ"_cp1251;
constexpr uint32_t kPromptPictureEntry = 24;

}  // namespace

CHudPressAnyButton* GetHudPressAnyButton() { return g_pPressAnyButton; }

void CHudPressAnyButton::Create(bool bTwoPlayers) {
  // Stored even when the prompt exists, but it moves the text only when SetUp runs again.
  g_bPromptTwoPlayers = bTwoPlayers;
  if (g_pPressAnyButton != nullptr) return;
  g_pPressAnyButton = hud_detail::MakeHudElement<CHudPressAnyButton>();
  if (g_pPressAnyButton != nullptr) g_pPressAnyButton->SetUp();
}

void CHudPressAnyButton::Destroy() { DestroyInHeap(&g_pPressAnyButton); }

void CHudPressAnyButton::SetUp() {
  m_nCounter = 0;
  const CUiCommonResources* pHolder = GetUiCommonResources();
  BuildHudFontText(pHolder, PrimHeader(&m_aGlyph[0]), kPromptText.c_str(), kGlyphCount, ui_prim::kWhite, 1, true,
                   640.0f, g_bPromptTwoPlayers ? 287.0f : 333.0f, 32.0f, 54.0f);
  SetSpriteAtlasEntry(g_UiAtlas[kPromptPictureEntry], &m_Picture, GetUiSheet(pHolder));
  ui_prim::SetRect(&m_Picture, 832.0f, 502.0f, 1208.0f, 670.0f);
  ui_prim::Show(&m_Picture.m_Prim);
}

// Wrapping at 180 keeps the angle below 180 degrees, where the sine is not negative.
void CHudPressAnyButton::Step() { m_nCounter = (m_nCounter + 1) % kPulseFrames; }

// One count is one degree of a half sine wave: 0 gives 63, 45 gives 198 and 90 gives 255. A
// counter outside 0 to 179 could make the sum negative, which must not be cast to unsigned.
uint32_t CHudPressAnyButton::GetPulseAlpha(int32_t nCounter) {
  const float fAngle = static_cast<float>(nCounter) * std::numbers::pi_v<float> / 180.0f;
  return static_cast<uint32_t>(std::sin(fAngle) * 192.0f + 63.0f);
}

void CHudPressAnyButton::Layout() {
  const uint32_t dwAlpha = GetPulseAlpha(m_nCounter);
  for (CPrimQuad& glyph : m_aGlyph) {
    for (uint32_t& dwColour : glyph.m_adwColor) dwColour = ui_prim::WithAlpha(dwColour, dwAlpha);
  }
}

void CHudPressAnyButton::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr) return;
  // One range can cover both because the picture directly follows the glyph array in the class.
  pQueue->AddRange(PrimHeader(&m_aGlyph[0]), PrimRunBytes<CPrimQuad>() * kGlyphCount + PrimRunBytes<CPrimSprt>());
}
