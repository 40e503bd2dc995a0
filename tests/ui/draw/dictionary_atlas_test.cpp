// The dictionary atlas: every row lies inside its texture, no two rows of one texture
// overlap (so the sample pack can paint each row apart), and the ids run 1..158.
#include <gtest/gtest.h>

#include "ui/atlases/dictionary_atlas.h"

namespace {

TEST(DictionaryAtlas, RowsLieInsideTheirTexturesWithoutOverlap) {
  for (uint32_t r = 1; r <= kDictionaryAtlasRows; ++r) {
    const S_UI_ATLAS_ENTRY& e = DictionaryAtlasRow(r);
    EXPECT_EQ(e.wId, r);
    ASSERT_LT(e.wPage, kDictionaryPackTextures) << "row " << r;
    uint32_t dwWidth = 0, dwHeight = 0;
    GetDictionaryPackTextureSize(e.wPage, &dwWidth, &dwHeight);
    EXPECT_EQ(e.wPageWidth, dwWidth) << "row " << r;
    EXPECT_EQ(e.wPageHeight, dwHeight) << "row " << r;
    EXPECT_LE(e.wX + e.wWidth, dwWidth) << "row " << r;
    EXPECT_LE(e.wY + e.wHeight, dwHeight) << "row " << r;
    for (uint32_t q = 1; q < r; ++q) {
      const S_UI_ATLAS_ENTRY& o = DictionaryAtlasRow(q);
      if (o.wPage != e.wPage) continue;
      const bool bApart = e.wX >= o.wX + o.wWidth || o.wX >= e.wX + e.wWidth || e.wY >= o.wY + o.wHeight ||
                          o.wY >= e.wY + e.wHeight;
      EXPECT_TRUE(bApart) << "rows " << q << " and " << r << " overlap";
    }
  }
  EXPECT_EQ(DictionaryAtlasRow(0).wId, 1) << "a row outside the table";
  EXPECT_EQ(DictionaryAtlasRow(159).wId, 1);
}

}  // namespace
