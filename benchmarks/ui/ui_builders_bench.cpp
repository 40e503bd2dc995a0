// The widget builders a menu or HUD runs every frame: a 32-glyph HUD-font text laid out
// with a nine-sprite window frame (highlight off), and the preparation of a battle
// message text of the full 199 bytes with a prefix, escapes, places and an at-sign
// number. Builders take no device; a holder without a sheet does the same arithmetic.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "ui/text/battle_message_text.h"
#include "ui/text/glyph_text.h"
#include "ui/draw/prim.h"
#include "ui/draw/window_frames.h"

namespace {

void BM_HudFontText32WithWindowFrame(benchmark::State& state) {
  CPrimSprt aFrame[18];
  CPrimSprt aGlyphs[32];
  const char* pszText = "SCORE 0123456789 TIME 12:34 KO 9";  // 32 drawable bytes
  uint32_t dwCounter = 0;
  for (auto _ : state) {
    BuildWindowFrameSprites(nullptr, aFrame, 100.0f, 100.0f, 640.0f, 48.0f, false, dwCounter++);
    benchmark::DoNotOptimize(BuildHudFontText(nullptr, &aGlyphs[0].m_Prim, pszText, 32, 0xFFFFFFFFu, 2, false,
                                              740.0f, 106.0f, 20.0f, 36.0f));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HudFontText32WithWindowFrame);

void BM_PrepareBattleMessageText199(benchmark::State& state) {
  const std::string esc(1, kTextEscape);
  std::string text = "73" + esc + "Ax%s " + esc + "IB" + esc + "R and %s ";
  while (text.size() < 2 + kMessageTextSize - 8) text += "\xE0\xE1 text ";
  text.resize(2 + kMessageTextSize - 8);
  text += "@4015";
  char szOut[kPreparedTextSize];
  for (auto _ : state) {
    S_MESSAGE_TEXT context;
    context.m_dwSide[0] = 1;
    context.m_dwSide[1] = 2;
    benchmark::DoNotOptimize(PrepareBattleMessageText(&context, text.c_str(), true, szOut));
    benchmark::DoNotOptimize(szOut);
  }
}
BENCHMARK(BM_PrepareBattleMessageText199);

}  // namespace
