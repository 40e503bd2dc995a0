// The archive identifiers of the actors' assets: texture keys of models and variants,
// weapon model and texture files, and numbers out of range that must name nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "actor/resources/act_file_ids.h"

namespace {

struct SUnitTextureCase {
  uint32_t dwModel;
  uint32_t dwVariant;
  uint32_t dwKey;
};

TEST(ActFileIds, UnitTextureNumbersFollowEachModelsVariants) {
  const SUnitTextureCase aCases[] = {
      {0, 0, 0},     {0, 1, 1},     {5, 0, 10},     {5, 1, 11},   {7, 0, 14},   {40, 1, 81},
      {41, 5, 87},   {42, 0, 88},   {46, 5, 117},   {47, 0, 118}, {47, 3, 119}, {47, 4, 120},
      {47, 5, 121},  {48, 3, 122},  {51, 4, 132},   {50, 2, 126}, {54, 5, 141}, {57, 5, 159},
      {60, 5, 167},  {61, 0, 168},  {62, 3, 174},   {66, 1, 179}, {67, 1, 180}, {71, 0, 184},
      // A variant the model does not have counts as 0: never a neighbour's texture.
      {5, 2, 10},    {5, 0xff, 10}, {47, 1, 118},   {47, 2, 118}, {47, 6, 118}, {51, 0xff, 130},
      {60, 6, 162},  {66, 0xff, 178}, {41, 0xff, 82},
  };
  for (const SUnitTextureCase& c : aCases) {
    EXPECT_EQ(GetUnitTextureNumber(c.dwModel, c.dwVariant), c.dwKey) << "model " << c.dwModel << " variant " << c.dwVariant;
  }
  EXPECT_EQ(GetUnitTextureNumber(72, 0), kNoActTextureKey);
  EXPECT_EQ(GetUnitTextureNumber(0xff, 0), kNoActTextureKey);
}

TEST(ActFileIds, EveryModelsTexturesStayInsideItsOwnKeys) {
  // Each key belongs to one model: no two (model, variant) pairs of different models
  // share a key, and every key is below 185.
  std::set<uint32_t> seen;
  for (uint32_t m = 0; m < kUnitModelCount; ++m) {
    std::set<uint32_t> own;
    for (uint32_t v = 0; v < 256; ++v) own.insert(GetUnitTextureNumber(m, v));
    for (uint32_t k : own) {
      EXPECT_LT(k, kUnitTextureCount) << m;
      EXPECT_TRUE(seen.insert(k).second) << "model " << m << " key " << k;
    }
  }
  EXPECT_EQ(seen.size(), kUnitTextureCount);
}

TEST(ActFileIds, UnitFilesAreCheckedAgainstTheirRanges) {
  EXPECT_EQ(GetUnitModelFileId(0), 934u);
  EXPECT_EQ(GetUnitModelFileId(71), 1005u);
  EXPECT_EQ(GetUnitModelFileId(72), kNoActFileId);
  EXPECT_EQ(GetUnitTextureFileId(184), 1190u);
  EXPECT_EQ(GetUnitTextureFileId(185), kNoActFileId);
  EXPECT_EQ(GetUnitMotionFileId(64), 1255u);
  EXPECT_EQ(GetUnitMotionFileId(65), kNoActFileId);
  EXPECT_EQ(GetUnitMotionPackFileId(0), 1256u);
  EXPECT_EQ(GetUnitMotionPackFileId(40), 1296u);
  EXPECT_EQ(GetUnitMotionPackFileId(47), 1295u);
  for (uint32_t s : {41u, 46u, 48u, 64u, 0xffffffffu}) EXPECT_EQ(GetUnitMotionPackFileId(s), kNoActFileId) << s;
}

struct SWeaponCase {
  uint32_t dwModel;
  uint32_t dwVariant;
  uint32_t dwModelFile;
  uint32_t dwTextureFile;
};

TEST(ActFileIds, WeaponModelsAndTexturesMapToTheirFiles) {
  const SWeaponCase aCases[] = {
      {0, kPlainWeaponVariant, 1308, 1413},   {53, kPlainWeaponVariant, 1361, 1466},
      {54, kPlainWeaponVariant, 1362, 1467},  {56, kPlainWeaponVariant, 1362, 1467},
      {100, kPlainWeaponVariant, 1377, 1482}, {179, kPlainWeaponVariant, 1403, 1508},
      {180, kPlainWeaponVariant, 1404, 1509}, {182, kPlainWeaponVariant, 1406, 1511},
      {183, kPlainWeaponVariant, 1407, 1512}, {191, kPlainWeaponVariant, 1409, 1514},
      {192, 0, 1410, 1515},                   {192, 5, 1410, 1520},
      {192, 17, 1410, 1532},                  {193, 0, 1411, 1533},
      {193, 2, 1411, 1535},                   {194, 0, 1412, 1536},
      {194, 2, 1412, 1538},
  };
  for (const SWeaponCase& c : aCases) {
    EXPECT_EQ(GetWeaponModelFileId(c.dwModel), c.dwModelFile) << c.dwModel;
    EXPECT_EQ(GetWeaponTextureFileId(GetWeaponTextureKey(c.dwModel, c.dwVariant)), c.dwTextureFile)
        << c.dwModel << " variant " << c.dwVariant;
  }
}

TEST(ActFileIds, WeaponNumbersOutOfRangeNameNoFile) {
  EXPECT_EQ(GetWeaponModelFileId(195), kNoActFileId);
  EXPECT_EQ(GetWeaponModelFileId(255), kNoActFileId);
  EXPECT_EQ(GetWeaponTextureKey(195, kPlainWeaponVariant), kNoActTextureKey);
  // A banner design past 17 or a side colour past 2 would reach the next kind's files.
  EXPECT_EQ(GetWeaponTextureKey(192, 18), kNoActTextureKey);
  EXPECT_EQ(GetWeaponTextureKey(193, 3), kNoActTextureKey);
  EXPECT_EQ(GetWeaponTextureKey(194, 3), kNoActTextureKey);
  EXPECT_EQ(GetWeaponTextureKey(194, 0xff), kNoActTextureKey);
  EXPECT_EQ(GetWeaponTextureFileId(216), kNoActFileId);
  EXPECT_EQ(GetWeaponTextureFileId(kNoActTextureKey), kNoActFileId);
  // Every key in range lands inside the weapon texture files.
  for (uint32_t k = 0; k < kWeaponTextureKeyCount; ++k) {
    EXPECT_GE(GetWeaponTextureFileId(k), 1413u) << k;
    EXPECT_LE(GetWeaponTextureFileId(k), 1538u) << k;
  }
  for (uint32_t w = 0; w < kWeaponModelCount; ++w) {
    EXPECT_GE(GetWeaponModelFileId(w), 1308u) << w;
    EXPECT_LE(GetWeaponModelFileId(w), 1412u) << w;
  }
}

}  // namespace
