// The AI parameter lookups: the blend between the two bands that bracket a level, the
// row a (set, kind, band) reads, the percentage splits and the kinds the table lacks.
#include "ai/world/ai_param_lookups.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A table whose every cell is 0 but those a test sets.
struct AiParamLookupTable {
  std::vector<S_AI_PARAM_ROW> rows = std::vector<S_AI_PARAM_ROW>(kAiParamRowCount, S_AI_PARAM_ROW{});

  void Set(bool bSetB, uint32_t dwKind, uint32_t dwBand, uint32_t dwColumn, uint8_t byValue) {
    // Each kind owns four consecutive rows, one for each band, so kind 7 band 2 lies 7 * 4 + 2 =
    // 30 rows past the first row of its set. The index is not checked: kind 43 is the last one in
    // set B, and kind 44 there would write past the vector.
    rows[(bSetB ? kAiParamSetBRow : kAiParamSetARow) + dwKind * 4 + dwBand].m_byColumn[dwColumn] = byValue;
  }
  void SetBands(bool bSetB, uint32_t dwKind, uint32_t dwColumn, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    Set(bSetB, dwKind, 0, dwColumn, b0);
    Set(bSetB, dwKind, 1, dwColumn, b1);
    Set(bSetB, dwKind, 2, dwColumn, b2);
    Set(bSetB, dwKind, 3, dwColumn, b3);
  }
};

TEST(AiParamLookupsTest, LerpBlendsTowardTheNextBandAFifthPerLevel) {
  struct Case {
    uint32_t level, a, b, want;
  };
  // The weight of b is (level % 5) / 5: level 1 gives 0.8 * 40 + 0.2 * 90 = 50, while levels 5 and
  // 255 are back at weight 0 and return a.
  const Case cases[] = {
      {0, 40, 90, 40},  {1, 40, 90, 50},   {4, 40, 90, 80},  // 0.2 a + 0.8 b
      {5, 40, 90, 40},  {9, 0, 5, 4},      {4, 0, 255, 204},
      // (1 - t) in single precision falls just short of 0.4 and 0.2: 39.99... and 0.99...
      {3, 100, 0, 39},  {4, 5, 0, 0},
      {4, 7, 3, 3},                    // 1.4 + 2.4 = 3.8 truncated
      {255, 10, 20, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LerpAiParamByLevel(c.level, c.a, c.b), c.want) << c.level << " " << c.a << " " << c.b;
  }
}

TEST(AiParamLookupsTest, ColumnsReadTheKindsBandPairInTheChosenSet) {
  AiParamLookupTable t;
  t.SetBands(false, 7, 3, 10, 60, 20, 90);
  t.SetBands(true, 7, 3, 200, 200, 200, 200);
  t.SetBands(false, 6, 3, 1, 1, 1, 1);  // the neighbouring kind is not read
  struct Case {
    uint32_t level, want;
  };
  // Level / 5 picks the lower band, and the band above it is blended in: level 7 gives 0.6 * 60 +
  // 0.4 * 20 = 44, level 14 gives 0.2 * 20 + 0.8 * 90 = 76. From level 15 on, band 3 has no
  // successor and the result stays at its 90.
  const Case cases[] = {{0, 10}, {4, 50}, {5, 60}, {7, 44}, {10, 20}, {14, 76}, {15, 90}, {19, 90}, {200, 90}};
  for (const Case& c : cases) EXPECT_EQ(GetAiParamByte3(t.rows, 7, c.level, false), c.want) << c.level;
  EXPECT_EQ(GetAiParamByte3(t.rows, 7, 9, true), 200u) << "set B";

  t.SetBands(false, 43, 28, 11, 22, 33, 44);
  // Only band 3 of set B differs, so reading 66 at level 15 shows that the very last row was used
  // and not its neighbour.
  t.SetBands(true, 43, 28, 55, 55, 55, 66);
  EXPECT_EQ(GetAiParamByte28(t.rows, 43, 15, false), 44u) << "the last kind of set A";
  EXPECT_EQ(GetAiParamByte28(t.rows, 43, 15, true), 66u) << "the last row of the table";
  EXPECT_EQ(GetAiParamByte28(t.rows, 44, 15, false), 0u) << "no kind 44";
  EXPECT_EQ(GetAiParamByte28(t.rows, 255, 15, true), 0u) << "no row past the table";
  EXPECT_EQ(GetAiParamByte28(AiParamTable{}, 0, 0, false), 0u) << "no table";
}

TEST(AiParamLookupsTest, WeightGroupsAndSingleBytesReadTheirColumns) {
  AiParamLookupTable t;
  // Column c holds c + 1, so a result names the column it came from. The other bands can stay 0
  // because level 0 gives them no weight.
  for (uint32_t c = 0; c < 29; ++c) t.SetBands(false, 2, c, static_cast<uint8_t>(c + 1), 0, 0, 0);
  uint32_t a[9];
  uint32_t b[9];
  GetAiActionWeightsA(t.rows, 2, 0, false, a);
  GetAiActionWeightsB(t.rows, 2, 0, false, b);
  // Group A covers columns 0 to 8 and group B columns 9 to 17, hence i + 10 for b[i].
  for (uint32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(a[i], i + 1);
    EXPECT_EQ(b[i], i + 10);
  }
  using Getter = uint32_t (*)(AiParamTable, uint32_t, uint32_t, bool);
  const struct {
    Getter get;
    uint32_t column;
  } bytes[] = {{GetAiParamByte3, 3},   {GetAiParamByte6, 6},   {GetAiParamByte7, 7},   {GetAiParamByte12, 12},
               {GetAiParamByte18, 18}, {GetAiParamByte19, 19}, {GetAiParamByte20, 20}, {GetAiParamByte21, 21},
               {GetAiParamByte22, 22}, {GetAiParamByte23, 23}, {GetAiParamByte24, 24}, {GetAiParamByte25, 25},
               {GetAiParamByte26, 26}, {GetAiParamByte27, 27}, {GetAiParamByte28, 28}};
  for (const auto& byte : bytes) EXPECT_EQ(byte.get(t.rows, 2, 0, false), byte.column + 1) << byte.column;
}

TEST(AiParamLookupsTest, SplitsShareOutAHundredOrNothing) {
  AiParamLookupTable t;
  using Split = void (*)(AiParamTable, uint32_t, uint32_t, bool, uint32_t*, uint32_t*);
  const struct {
    Split split;
    uint32_t c1, c2;
  } splits[] = {{GetAiParamSplit1And2, 1, 2},     {GetAiParamSplit4And5, 4, 5},     {GetAiParamSplit6And7, 6, 7},
                {GetAiParamSplit10And11, 10, 11}, {GetAiParamSplit13And14, 13, 14}, {GetAiParamSplit15And16, 15, 16},
                {GetAiParamSplit19And20, 19, 20}};
  struct Case {
    uint8_t x, y;
    uint32_t first, second;
  };
  // 1 and 2 give 33 and 67: cutting both down to whole percents would make 33 and 66, one short of
  // a hundred. A pair of zeros has nothing to share and gives 0 and 0.
  const Case cases[] = {{0, 0, 0, 0}, {255, 0, 100, 0}, {0, 9, 0, 100}, {1, 2, 33, 67}, {30, 10, 75, 25}};
  for (const auto& s : splits) {
    for (const Case& c : cases) {
      t.SetBands(true, 5, s.c1, c.x, c.x, c.x, c.x);
      t.SetBands(true, 5, s.c2, c.y, c.y, c.y, c.y);
      // 99 is no expected share, so an output left unwritten fails the check, also where 0 is
      // wanted.
      uint32_t first = 99;
      uint32_t second = 99;
      s.split(t.rows, 5, 12, true, &first, &second);
      EXPECT_EQ(first, c.first) << s.c1 << " " << int{c.x} << "/" << int{c.y};
      EXPECT_EQ(second, c.second) << s.c1 << " " << int{c.x} << "/" << int{c.y};
    }
  }
}

}  // namespace
