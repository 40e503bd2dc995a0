/*
 * Builds a small tinted map from one map record and queues its sprites. SetEntry does the work
 * that depends on the record: it reads it into m_Record and sets textures, texels and the marker's
 * colour. Layout then runs once a frame, since a call is one step of the pulse, and works out
 * positions, region tints, ring sizes and the caption. Draw queues what Layout left and relies on
 * m_nVisibleRegions, which SetEntry zeroes and Layout counts again, so Layout has to come between
 * them.
 */
#include "screens/dictionary/dic_map_plate.h"

#include <cmath>

#include "screens/dictionary/dictionary_data.h"
#include "screens/dictionary/dictionary_pack.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/atlases/dictionary_atlas.h"
#include "ui/text/font_set.h"

namespace {

using namespace ui_prim;

// Indexed by a region's code, 0 to 6. Layout leaves a region with a code of 7 or more untinted,
// while DicRegionColour falls back to entry 0.
constexpr uint32_t kRegionColour[7] = {Rgba(0, 56, 192, 90),   Rgba(186, 28, 32, 90), Rgba(0, 128, 0, 80),
                                       Rgba(130, 124, 0, 120), Rgba(128, 32, 255, 90), Rgba(24, 24, 24, 90),
                                       Rgba(255, 128, 64, 90)};
// Offsets of the 26 regions from the plate's origin.
constexpr float kRegionOffset[kDicRegionCount][2] = {
    {159, 1},  {114, 3},  {110, 17}, {89, 14}, {130, 29}, {133, 39}, {113, 36}, {103, 43}, {82, 32},
    {26, 30},  {7, 1},    {31, 40},  {55, 48}, {1, 47},   {1, 78},   {1, 113},  {67, 52},  {86, 54},
    {63, 68},  {54, 79},  {100, 76}, {75, 87}, {114, 58}, {111, 70}, {102, 64}, {8, 106},
};
// Region r takes atlas row 19 + r, so the 26 regions use rows 19 to 44 in the same order as
// kRegionOffset.
constexpr uint32_t kFirstRegionRow = 19;
constexpr uint32_t kMarkerRow = 15;
constexpr uint32_t kMarkerColour = Rgba(235, 235, 192, 255);
constexpr uint32_t kBorderColour = Rgba(235, 235, 235, 255);
constexpr uint32_t kFrameTexture = 3;
constexpr uint32_t kMapTexture = 29;
constexpr uint32_t kRingTexture = 2;

template <class T>
void QueuePlateRun(CPrimQueue* pQueue, T* pFirst, size_t nCount) {
  // The run is added as raw bytes from the first element on, so the nCount primitives must lie
  // back to back in memory.
  if (nCount != 0) pQueue->AddRange(PrimHeader(pFirst), nCount * sizeof(T));
}

void PlaceCentred(CPrimSprt* p, float fCX, float fCY, float fSize) {
  SetRect(p, fCX - fSize * 0.5f, fCY - fSize * 0.5f, fCX + fSize * 0.5f, fCY + fSize * 0.5f);
}

}  // namespace

// Draw queues the marker with both rings as one run of 3, and the three boxes with the glyphs as
// one run of 35. A member placed between them would be queued as if it were a sprite, so these
// checks stop the build instead.
static_assert(offsetof(CDicMapPlate, m_aRing) - offsetof(CDicMapPlate, m_Marker) == sizeof(CPrimSprt));
static_assert(offsetof(CDicMapPlate, m_aCaption) - offsetof(CDicMapPlate, m_aCaptionBox) == 3 * sizeof(CPrimSprt));

uint32_t DicRegionColour(uint32_t dwCode) { return dwCode < 7 ? kRegionColour[dwCode] : kRegionColour[0]; }

void CDicMapPlate::SetEntry(uint32_t dwRecord) {
  m_dwRecord = dwRecord != 0 && dwRecord < kDicMapCount ? dwRecord : kDicMapNone;
  m_nPulseFrames = 0;
  m_nVisibleRegions = 0;
  m_bFrozen = false;

  SetPrimPicture(&m_Frame, GetDictionaryTexture(kFrameTexture));
  SetTexelUV(&m_Frame, 1848, 608, 2048, 776, 2048, 2048);
  Show(&m_Frame.m_Prim);
  SetPrimPicture(&m_Map, GetDictionaryTexture(kMapTexture));
  SetTexelUV(&m_Map, 0, 0, 192, 160, 1024, 512);
  Show(&m_Map.m_Prim);
  m_Border.m_dwColor = kBorderColour;
  m_Border.m_pTexture = nullptr;
  m_Border.m_Prim.SetCombineMode(3);
  Show(&m_Border.m_Prim);

  for (CPrimSprt& region : m_aRegion) Hide(&region.m_Prim);
  const CDictionaryData* pData = GetDictionaryData();
  // GetMap fills m_Record and is reached only with a valid record number and loaded data. On
  // failure the record number is reset as well, so that IsValid turns false and Layout and Draw
  // skip the record's pieces.
  if (!IsValid() || pData == nullptr || !pData->GetMap(m_dwRecord, &m_Record)) {
    m_dwRecord = kDicMapNone;
    m_Record = S_DIC_MAP{};
    Hide(&m_Marker.m_Prim);
    for (CPrimSprt& ring : m_aRing) Hide(&ring.m_Prim);
    for (CPrimSprt& box : m_aCaptionBox) Hide(&box.m_Prim);
    for (CPrimSprt& glyph : m_aCaption) Hide(&glyph.m_Prim);
    return;
  }
  // The marker and rings are hidden rather than left out, because Draw queues their run for any
  // valid record.
  if (m_Record.byMarker == 0) {
    Hide(&m_Marker.m_Prim);
    for (CPrimSprt& ring : m_aRing) Hide(&ring.m_Prim);
  } else {
    SetSpriteAtlasEntry(DictionaryAtlasRow(kMarkerRow), &m_Marker, GetDictionaryTexturePack());
    m_Marker.m_dwColor = kMarkerColour;
    Show(&m_Marker.m_Prim);
    for (CPrimSprt& ring : m_aRing) {
      SetPrimPicture(&ring, GetDictionaryTexture(kRingTexture));
      SetTexelUV(&ring, 992, 296, 1024, 328, 1024, 1024);
      ring.m_dwColor = kMarkerColour;
      Show(&ring.m_Prim);
    }
  }
  // Four texel rows bound three slices, 14, 4 and 22 texels high. Layout draws them 14, 20 and 22
  // high, so just the middle slice stretches and the box's top and bottom keep their shape.
  constexpr float kBoxRows[4] = {1312, 1326, 1330, 1352};
  for (uint32_t k = 0; k < 3; ++k) {
    SetPrimPicture(&m_aCaptionBox[k], GetDictionaryTexture(kFrameTexture));
    SetTexelUV(&m_aCaptionBox[k], 1848, kBoxRows[k], 2048, kBoxRows[k + 1], 2048, 2048);
    Show(&m_aCaptionBox[k].m_Prim);
  }
}

void CDicMapPlate::Layout(float fX, float fY) {
  if (!m_bFrozen) ++m_nPulseFrames;
  SetRect(&m_Frame, fX + 1, fY - 7, fX + 201, fY + 161);
  SetRect(&m_Map, fX + 1, fY - 7, fX + 193, fY + 153);
  if (IsValid()) {
    m_nVisibleRegions = 0;
    for (uint32_t r = 0; r < kDicRegionCount; ++r) {
      const uint32_t dwCode = m_Record.abyRegion[r];
      if (dwCode >= 7) continue;
      const S_UI_ATLAS_ENTRY& piece = DictionaryAtlasRow(kFirstRegionRow + r);
      // Tinted regions are packed from slot 0, which lets Draw queue them as one run. If only
      // regions 4 and 9 have codes below 7, they land in slots 0 and 1 and the count is 2.
      CPrimSprt* p = &m_aRegion[m_nVisibleRegions++];
      SetSpriteAtlasEntry(piece, p, GetDictionaryTexturePack());
      p->m_dwColor = kRegionColour[dwCode];
      const float fRX = fX + kRegionOffset[r][0], fRY = fY + kRegionOffset[r][1];
      SetRect(p, fRX, fRY, fRX + piece.wWidth, fRY + piece.wHeight);
      Show(&p->m_Prim);
    }
    for (int32_t k = m_nVisibleRegions; k < static_cast<int32_t>(kDicRegionCount); ++k) Hide(&m_aRegion[k].m_Prim);

    if (m_Record.byMarker != 0) {
      const float fCX = fX + m_Record.byMarkerX, fCY = fY + m_Record.byMarkerY;
      PlaceCentred(&m_Marker, fCX, fCY, 32.0f);
      for (int32_t k = 0; k < 2; ++k) {
        CPrimSprt* pRing = &m_aRing[k];
        // Ring 0 shows from count 1 and ring 1 from count 61.
        if (m_nPulseFrames <= kRingDelay * k) {
          Hide(&pRing->m_Prim);
          continue;
        }
        Show(&pRing->m_Prim);
        // Ring 1 runs half a cycle apart from ring 0. When it first shows, at count 61, (61 + 60)
        // % 120 is 1, so it starts small and faint at the beginning of its own pulse.
        const float f = static_cast<float>((m_nPulseFrames + kRingDelay * k) % kRingCycle) / kRingCycle;
        PlaceCentred(pRing, fCX, fCY, 16.0f + 25.6f * f);
        // Alpha climbs to 128 over the first fifth of the cycle, holds until half way and falls to
        // 0 at the end; f = 0.75 gives 0.25 * 256 = 64. The pieces meet at 128, so there is no
        // jump.
        const float fAlpha = f < 0.2f ? 128.0f * f / 0.2f : f <= 0.5f ? 128.0f : (1.0f - f) * 128.0f * 2.0f;
        pRing->m_dwColor = WithAlpha(kMarkerColour, static_cast<uint32_t>(fAlpha));
      }
    }

    CUiFontSet* pFont = GetUiFontSet();
    const char* pszCaption = GetDictionaryData() != nullptr ? GetDictionaryData()->GetMapCaption(m_dwRecord) : "";
    // SetEntry hides the glyphs when a record fails and does not show them again for a good one,
    // so it is done here.
    for (CPrimSprt& glyph : m_aCaption) Show(&glyph.m_Prim);
    if (pFont != nullptr) {
      float fGlyphW = 16.0f, fPenY = fY + 155.0f, fHeight = 0.0f;
      // Fits the caption to the box. A measured height up to 20 keeps the pen at y + 155; 40 moves
      // it up by 10 to y + 145; 60 or more narrows the glyphs from 16 to 12 and measures again,
      // moving up by 10 if the text still exceeds 20.
      MeasureText(pszCaption, pFont->m_Text, fGlyphW, 20.0f, 0.0f, 172.0f, nullptr, &fHeight);
      if (fHeight > 20.0f) {
        if (fHeight < 60.0f) {
          fPenY -= 10.0f;
        } else {
          fGlyphW = 12.0f;
          MeasureText(pszCaption, pFont->m_Text, fGlyphW, 20.0f, 0.0f, 172.0f, nullptr, &fHeight);
          if (fHeight > 20.0f) fPenY -= 10.0f;
        }
      }
      CUiFontSet::SetTextStyle(&pFont->m_Text, fX + 96.0f, fPenY, fGlyphW, 20.0f);
      pFont->m_Text.m_fWrapWidth = 172.0f;
      pFont->m_Text.m_nAlign = 1;
      BuildTextPrims(pFont, &m_aCaption[0].m_Prim, pszCaption, kCaptionGlyphs, true);
    }
    SetRect(&m_aCaptionBox[0], fX, fY + 140, fX + 200, fY + 154);
    SetRect(&m_aCaptionBox[1], fX, fY + 154, fX + 200, fY + 174);
    SetRect(&m_aCaptionBox[2], fX, fY + 174, fX + 200, fY + 196);
  }
  SetRect(&m_Border, fX, fY - 8, fX + 194, fY + 154);
}

void CDicMapPlate::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr) return;
  QueuePlateRun(pQueue, &m_Frame, 1);
  QueuePlateRun(pQueue, &m_Border, 1);
  QueuePlateRun(pQueue, &m_Map, 1);
  if (!IsValid()) return;
  QueuePlateRun(pQueue, m_aRegion, static_cast<size_t>(m_nVisibleRegions));
  QueuePlateRun(pQueue, &m_Marker, 3);
  QueuePlateRun(pQueue, m_aCaptionBox, 3 + kCaptionGlyphs);
}
