// Text layout: the input is a text state, a capacity, flags and a text. The text is
// measured and laid out into sprites and into quads with that state (arrays of exactly
// the capacity, so a write past it shows), then laid out as a subtitle and a caption;
// its shown text holds no control byte. The texts end at the end of the input: an
// escape cut there must not read past it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/fuzz/support/fuzz_support.h"
#include "ui/text/font_set.h"
#include "ui/text/subtitle_layer.h"

namespace {

CUiFontSet* g_pFonts = nullptr;
CSubtitleLayer* g_pLayer = nullptr;

// What comes before the text.
struct SHead {
  S_TEXT_LAYOUT state;
  uint8_t byCapacity;
  uint8_t byFlags;  // bit 0 fill; bits 1-2 the subtitle's first text: none, the text, its second half
};

template <class TPrim>
void LayOut(const S_TEXT_LAYOUT& state, const char* pszText, uint32_t dwCapacity, bool bFill) {
  g_pFonts->m_Text = state;
  const std::unique_ptr<TPrim[]> prims(new TPrim[dwCapacity > 0 ? dwCapacity : 1]);
  const uint32_t dwLaid = BuildTextPrims(g_pFonts, PrimHeader(&prims[0]), pszText, dwCapacity, bFill);
  fuzz::Require(dwLaid <= dwCapacity, "more primitives laid than the capacity");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseGameHeap();
  // No archive: the font set is made with its defaults and no textures, which the
  // layout still measures and places.
  g_pFonts = CUiFontSet::Create();
  g_pLayer = CSubtitleLayer::Create();
  fuzz::Require(g_pFonts != nullptr && g_pLayer != nullptr, "font set or subtitle layer not made");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  SHead head{};
  std::memcpy(&head, pData, nSize < sizeof(head) ? nSize : sizeof(head));
  const size_t nText = nSize > sizeof(head) ? nSize - sizeof(head) : 0;
  std::vector<char> text(pData + (nSize - nText), pData + nSize);
  text.push_back('\0');
  const char* pszText = text.data();
  const uint32_t dwCapacity = head.byCapacity;
  const bool bFill = (head.byFlags & 1) != 0;

  float fWidth = 0.0f, fHeight = 0.0f;
  MeasureText(pszText, head.state, head.state.m_fGlyphW, head.state.m_fGlyphH, head.state.m_fLineSpacing,
              head.state.m_fWrapWidth, &fWidth, &fHeight);
  LayOut<CPrimSprt>(head.state, pszText, dwCapacity, bFill);
  LayOut<CPrimQuad>(head.state, pszText, dwCapacity, bFill);

  for (const char c : GetShownText(pszText, head.state)) {
    fuzz::Require(static_cast<uint8_t>(c) >= 32, "a control byte in the shown text");
  }

  g_pFonts->m_Text = head.state;
  const char* apszFirst[4] = {nullptr, pszText, pszText + text.size() / 2, nullptr};
  CSubtitleLayer::SetSubtitle(g_pLayer, apszFirst[(head.byFlags >> 1) & 3], pszText, head.state.m_fOriginX,
                              head.state.m_fOriginY);
  CSubtitleLayer::SetCaption(g_pLayer, pszText);
  fuzz::Require(g_pLayer->m_dwFirstCount <= CSubtitleLayer::kFirstGlyphs &&
                    g_pLayer->m_dwSecondCount <= CSubtitleLayer::kSecondGlyphs &&
                    g_pLayer->m_dwCaptionCount <= CSubtitleLayer::kCaptionGlyphs,
                "a subtitle text past its sprites");
  for (int i = 0; i < 9; ++i) CSubtitleLayer::Update(g_pLayer);
  return 0;
}
