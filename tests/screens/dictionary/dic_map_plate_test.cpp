// The dictionary's map plate on writer-built map records: what it queues for no record,
// a bare map and a full record, the rings' delay and pulse, the freeze, and where the
// caption goes for one, two and three lines.
#include <gtest/gtest.h>

#include <string>

#include "platform/text_cp1251.h"
#include "screens/dictionary/dic_map_plate.h"
#include "screens/dictionary/dictionary_data.h"
#include "tests/support/screen_harness.h"
#include "tools/ui/dictionary_writer.h"
#include "ui/draw/prim_queue.h"
#include "ui/text/font_set.h"

namespace {

constexpr float kX = 500.0f, kY = 300.0f;

class DicMapPlateTest : public test_support::ScreenHarnessTest {
 protected:
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    tools::CDictionaryWriter w;
    S_DIC_MAP& full = w.m_aMap[1].map;
    full.byMarker = 1, full.byMarkerX = 80, full.byMarkerY = 60;
    for (uint32_t r = 0; r < kDicRegionCount; ++r) full.abyRegion[r] = static_cast<uint8_t>(r % 9);  // 7, 8 left out
    w.m_aMap[1].sCaption = plat::Utf8ToCp1251("Река");
    w.m_aMap[2].sCaption = plat::Utf8ToCp1251("Без отметки");  // codes all 7, no marker
    w.m_aMap[3] = w.m_aMap[1];
    w.m_aMap[3].sCaption = plat::Utf8ToCp1251("Земли у большой реки и дальше");
    w.m_aMap[4] = w.m_aMap[1];
    w.m_aMap[4].sCaption =
        plat::Utf8ToCp1251("Земли у большой реки, её притоков и всех холмов, что лежат дальше к северу");
    const std::vector<uint8_t> aby = w.Build();
    CDictionaryData* pData = CDictionaryData::Create();
    ASSERT_NE(pData, nullptr);
    ASSERT_TRUE(pData->LoadImage(aby.data(), static_cast<uint32_t>(aby.size())));
  }
  void TearDown() override {
    CDictionaryData::Destroy();
    ScreenHarnessTest::TearDown();
  }

  // The ranges one Draw queues.
  static int32_t QueuedRanges(CDicMapPlate* pPlate) {
    CPrimQueue* pQueue = GetPrimQueue();
    pQueue->Flush();
    pPlate->Draw();
    const int32_t n = pQueue->GetRangeCount();
    pQueue->Flush();
    return n;
  }

  static float CaptionHeight(const char* psz, float fGlyphW) {
    float fHeight = 0.0f;
    MeasureText(psz, GetUiFontSet()->m_Text, fGlyphW, 20.0f, 0.0f, 172.0f, nullptr, &fHeight);
    return fHeight;
  }

  CDicMapPlate m_Plate;
};

TEST_F(DicMapPlateTest, NoRecordBareMapAndFullRecord) {
  struct SCase {
    const char* pszCase;
    uint32_t dwRecord;
    bool bValid;
    int32_t nRegions, nRanges;
  };
  const SCase aCase[] = {
      {"record 0", 0, false, 0, 3},
      {"record 170", 170, false, 0, 3},
      {"record 255", 255, false, 0, 3},
      {"all codes 7 or more, no marker", 2, true, 0, 5},
      {"codes 0..6 drawn, 7 and 8 left out", 1, true, 21, 6},
  };
  for (const SCase& c : aCase) {
    m_Plate.SetEntry(c.dwRecord);
    m_Plate.Layout(kX, kY);
    EXPECT_EQ(m_Plate.IsValid(), c.bValid) << c.pszCase;
    EXPECT_EQ(m_Plate.m_nVisibleRegions, c.nRegions) << c.pszCase;
    EXPECT_EQ(QueuedRanges(&m_Plate), c.nRanges) << c.pszCase << ": frame, border, map (+ regions, marker, caption)";
  }
  // Record 2 has no marker: marker and rings stay hidden.
  m_Plate.SetEntry(2);
  m_Plate.Layout(kX, kY);
  EXPECT_TRUE(m_Plate.m_Marker.m_Prim.IsHidden());
  EXPECT_TRUE(m_Plate.m_aRing[0].m_Prim.IsHidden());
  // Record 1's regions are packed at the front in region order with their colours:
  // region 0 (code 0) first, region 9 (code 0 again) after regions 1..6.
  m_Plate.SetEntry(1);
  m_Plate.Layout(kX, kY);
  EXPECT_EQ(m_Plate.m_aRegion[0].m_dwColor, DicRegionColour(0));
  EXPECT_FLOAT_EQ(m_Plate.m_aRegion[0].m_fX0, kX + 159);
  EXPECT_EQ(m_Plate.m_aRegion[7].m_dwColor, DicRegionColour(0));
  EXPECT_FLOAT_EQ(m_Plate.m_aRegion[7].m_fX0, kX + 26) << "region 9";
  EXPECT_FALSE(m_Plate.m_Marker.m_Prim.IsHidden());
  EXPECT_FLOAT_EQ(m_Plate.m_Marker.m_fX0, kX + 80 - 16);
  EXPECT_FLOAT_EQ(m_Plate.m_Border.m_fY0, kY - 8);
}

TEST_F(DicMapPlateTest, SecondRingWaitsSixtyFramesThenBothPulseEvery120) {
  m_Plate.SetEntry(1);
  auto size = [](const CPrimSprt& s) { return s.m_fX1 - s.m_fX0; };
  for (int32_t n = 1; n <= 60; ++n) {
    m_Plate.Layout(kX, kY);
    ASSERT_FALSE(m_Plate.m_aRing[0].m_Prim.IsHidden()) << n;
    ASSERT_TRUE(m_Plate.m_aRing[1].m_Prim.IsHidden()) << "frame " << n;
  }
  m_Plate.Layout(kX, kY);  // frame 61
  EXPECT_FALSE(m_Plate.m_aRing[1].m_Prim.IsHidden());
  // Half a cycle apart: ring 1 at frame 61 is ring 0 at frame 121.
  const float fRing1 = size(m_Plate.m_aRing[1]);
  const float fRing0 = size(m_Plate.m_aRing[0]);
  for (int32_t n = 62; n <= 121; ++n) m_Plate.Layout(kX, kY);
  EXPECT_FLOAT_EQ(size(m_Plate.m_aRing[0]), fRing1);
  for (int32_t n = 122; n <= 181; ++n) m_Plate.Layout(kX, kY);
  EXPECT_FLOAT_EQ(size(m_Plate.m_aRing[0]), fRing0) << "120 frames on";
  EXPECT_NEAR(size(m_Plate.m_aRing[0]), 16.0f + 25.6f * 61.0f / 120.0f, 1e-3);
  // The alpha: rising for the first fifth, 128 to the half, falling after.
  EXPECT_EQ(m_Plate.m_aRing[0].m_dwColor >> 24, static_cast<uint32_t>((1.0f - 61.0f / 120.0f) * 256.0f));

  // Frozen: the pulse stands still; a new record clears the freeze.
  const int32_t nFrames = m_Plate.m_nPulseFrames;
  m_Plate.m_bFrozen = true;
  for (int32_t n = 0; n < 10; ++n) m_Plate.Layout(kX, kY);
  EXPECT_EQ(m_Plate.m_nPulseFrames, nFrames);
  m_Plate.SetEntry(3);
  EXPECT_FALSE(m_Plate.m_bFrozen);
  m_Plate.Layout(kX, kY);
  EXPECT_EQ(m_Plate.m_nPulseFrames, 1);
}

TEST_F(DicMapPlateTest, CaptionMovesUpForTwoLinesAndNarrowsForThree) {
  const CDictionaryData* pData = GetDictionaryData();
  ASSERT_LE(CaptionHeight(pData->GetMapCaption(1), 16.0f), 20.0f) << "the fixture's caption 1 is one line";
  const float fTwo = CaptionHeight(pData->GetMapCaption(3), 16.0f);
  ASSERT_TRUE(fTwo > 20.0f && fTwo < 60.0f) << "the fixture's caption 3 is two lines";
  ASSERT_GE(CaptionHeight(pData->GetMapCaption(4), 16.0f), 60.0f) << "the fixture's caption 4 is three lines";
  ASSERT_GT(CaptionHeight(pData->GetMapCaption(4), 12.0f), 20.0f);

  struct SCase {
    uint32_t dwRecord;
    float fGlyphW, fPenRise;
  };
  const SCase aCase[] = {{1, 16.0f, 0.0f}, {3, 16.0f, 10.0f}, {4, 12.0f, 10.0f}};
  float fOneLineTop = 0.0f;
  for (const SCase& c : aCase) {
    m_Plate.SetEntry(c.dwRecord);
    m_Plate.Layout(kX, kY);
    EXPECT_FLOAT_EQ(GetUiFontSet()->m_Text.m_fGlyphW, c.fGlyphW) << "record " << c.dwRecord;
    // The first glyph's top follows the pen.
    const float fTop = m_Plate.m_aCaption[0].m_fY0;
    if (c.dwRecord == 1) fOneLineTop = fTop;
    EXPECT_FLOAT_EQ(fTop, fOneLineTop - c.fPenRise) << "record " << c.dwRecord;
  }
}

}  // namespace
