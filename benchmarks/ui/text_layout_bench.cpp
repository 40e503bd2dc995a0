// Laying out and measuring a 256-glyph text of words, a colour escape and a button
// picture, wrapped on a 600-unit line: what a message box does when its text changes
// (budget: layout 20 us, measure 10 us). The font set needs no textures for this.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "platform/text_cp1251.h"
#include "ui/text/font_set.h"
#include "ui/draw/prim.h"

namespace {

// 256 drawable glyphs (spaces included) and one button.
std::string Text256() {
  std::string sText = "\033C1";
  sText += "\033PA";
  const std::string sWord = plat::kCp1251<"Войско отступает ">.c_str();
  while (sText.size() < 6 + 255) sText += sWord;
  sText.resize(6 + 255);
  return sText;
}

void BM_BuildTextPrims256(benchmark::State& state) {
  static CUiFontSet fonts;
  static CPrimSprt aGlyphs[256];
  const std::string sText = Text256();
  for (auto _ : state) {
    CUiFontSet::SetTextStyle(&fonts.m_Text, 100.0f, 100.0f, 24.0f, 32.0f);
    fonts.m_Text.m_fWrapWidth = 600.0f;
    benchmark::DoNotOptimize(BuildTextPrims(&fonts, &aGlyphs[0].m_Prim, sText.c_str(), 256, true));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BuildTextPrims256);

void BM_MeasureText256(benchmark::State& state) {
  const S_TEXT_LAYOUT layout;
  const std::string sText = Text256();
  float fWidth = 0.0f, fHeight = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(MeasureText(sText.c_str(), layout, 24.0f, 32.0f, 0.0f, 600.0f, &fWidth, &fHeight));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MeasureText256);

}  // namespace
