// Test base of the battle HUD elements: the text widgets' archive with the common UI
// sheet, the primitive queue and the font set, a battle-state block, a game-mode state
// put back after each test, and readers of what the elements lay out and draw.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "engine/render/dx9_2d_batch.h"
#include "tests/ui/text/font_set_fixture.h"
#include "ui/text/glyph_text.h"
#include "ui/hud/hud_battle_clock.h"
#include "ui/hud/hud_level_up_banner.h"
#include "ui/hud/hud_press_any_button.h"
#include "ui/hud/hud_side_bars.h"
#include "ui/hud/hud_target_gauge.h"

namespace hud_test {

class HudTest : public ui_test::FontSetTest {
 protected:
  void SetUp() override {
    FontSetTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(MakeFonts(), nullptr);
    ASSERT_NE(m_pState = CreateBattleState(), nullptr);
    CGameModeState& mode = GetGameModeState();
    m_dwSavedFlags = mode.m_dwFlags;
    m_dwSavedFrame = mode.m_dwFrame;
    m_dwSavedLimit = mode.m_dwTimeLimit;
    m_nSavedScenario = mode.m_nScenario;
    mode.m_dwFlags = 0;
    mode.m_dwFrame = 0;
    mode.m_dwTimeLimit = kDefaultTimeLimit;
    mode.m_nScenario = 0;
  }

  void TearDown() override {
    CHudLevelUpBanner::Destroy();
    CHudTargetGauge::Destroy();
    CHudSideBars::Destroy();
    CHudBattleClock::Destroy();
    CHudPressAnyButton::Destroy();
    DestroyBattleState();
    CGameModeState& mode = GetGameModeState();
    mode.m_dwFlags = m_dwSavedFlags;
    mode.m_dwFrame = m_dwSavedFrame;
    mode.m_dwTimeLimit = m_dwSavedLimit;
    mode.m_nScenario = m_nSavedScenario;
    FontSetTest::TearDown();
  }

  static uint32_t Alpha(uint32_t dwColour) { return dwColour >> 24; }

  // The text a run of HUD-font glyphs shows, read back from their cells; pad glyphs
  // (cell 0, a space) are dropped at the end.
  template <class TPrim>
  static std::string GlyphText(const TPrim* pGlyphs, uint32_t dwCount) {
    std::string s;
    for (uint32_t i = 0; i < dwCount; ++i) s += GlyphChar(Uv0(pGlyphs[i]));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  // The device's record of the last flush since the log was cleared: the blend and
  // colour-write states as they are sent, and the quads of every 2D draw, one line each
  // with the four corners in pixels and the ARGB colour of the first.
  std::string DrawSnapshot() const {
    std::string s;
    for (const plat::GfxLogRecord& r : Log().Records()) {
      if (r.eCall == plat::GfxCall::SetRenderState) {
        const char* pszName = r.a[0] == plat::D3DRS_SRCBLEND          ? "srcblend"
                              : r.a[0] == plat::D3DRS_DESTBLEND        ? "destblend"
                              : r.a[0] == plat::D3DRS_COLORWRITEENABLE ? "colorwrite"
                                                                       : nullptr;
        if (pszName != nullptr) s += std::string(pszName) + " " + std::to_string(r.a[1]) + "\n";
        continue;
      }
      if (r.eCall != plat::GfxCall::DrawIndexedPrimitive) continue;
      const std::vector<zeb2::S_DX9_GD_2D_VERTEX> v = BatchVertices(r.a[1] + r.a[2], r.a[3]);
      for (size_t q = 0; q + 3 < v.size(); q += 4) {
        char szLine[160];
        std::snprintf(szLine, sizeof(szLine), "%.1f,%.1f %.1f,%.1f %.1f,%.1f %.1f,%.1f %08x\n", v[q].x, v[q].y,
                      v[q + 1].x, v[q + 1].y, v[q + 2].x, v[q + 2].y, v[q + 3].x, v[q + 3].y, v[q].dwColor);
        s += szLine;
      }
    }
    return s;
  }

  CBattleState* m_pState = nullptr;

 private:
  static float Uv0(const CPrimSprt& p) { return p.m_fU0 + 4096.0f * p.m_fV0; }
  static float Uv0(const CPrimQuad& p) { return p.m_afUV[0] + 4096.0f * p.m_afUV[1]; }
  static char GlyphChar(float fKey) {
    // Cells 32-63 are the Cyrillic capitals; the texts shown here use no Latin ones.
    for (uint32_t b = 0x20; b <= 0xDF; b = b == 0x3F ? 0xC0 : b + 1) {
      const int32_t nCell = GetGlyphCell(static_cast<uint8_t>(b));
      float afOrigin[2], afSize[2];
      GetAtlasCellUV(g_UiAtlas[kHudFontEntry], afOrigin, afSize, 16, 4, static_cast<uint32_t>(nCell));
      if (afOrigin[0] + 4096.0f * afOrigin[1] == fKey) return static_cast<char>(b);
    }
    return '?';
  }

  uint32_t m_dwSavedFlags = 0;
  uint32_t m_dwSavedFrame = 0;
  uint32_t m_dwSavedLimit = 0;
  int32_t m_nSavedScenario = 0;
};

}  // namespace hud_test
