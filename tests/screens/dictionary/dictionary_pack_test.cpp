// The dictionary's texture pack from the sample data: it loads through the screen's
// holder with the 30 textures at the atlas's sizes, and freeing it gives the heap back.
#include <gtest/gtest.h>

#include "engine/render/dx9_device_resources.h"
#include "screens/dictionary/dictionary_pack.h"
#include "tests/support/screen_harness.h"
#include "ui/atlases/dictionary_atlas.h"

namespace {

class DictionaryPackTest : public test_support::ScreenHarnessTest {};

TEST_F(DictionaryPackTest, SamplePackHasEveryTextureAtTheAtlasSize) {
  const uint32_t dwFree = HeapFreeBytes();
  ASSERT_TRUE(LoadDictionaryTexturePack());
  ASSERT_NE(GetDictionaryTexturePack(), nullptr);
  for (uint32_t k = 0; k < kDictionaryPackTextures; ++k) {
    const zeb2::S_DX9_GD_TEX_CTX* pTexture = GetDictionaryTexture(k);
    ASSERT_NE(pTexture, nullptr) << "texture " << k;
    uint32_t dwWidth = 0, dwHeight = 0;
    GetDictionaryPackTextureSize(k, &dwWidth, &dwHeight);
    EXPECT_EQ(pTexture->wWidth, dwWidth) << "texture " << k;
    EXPECT_EQ(pTexture->wHeight, dwHeight) << "texture " << k;
  }
  EXPECT_EQ(GetDictionaryTexture(kDictionaryPackTextures), nullptr);
  FreeDictionaryTexturePack();
  EXPECT_EQ(GetDictionaryTexturePack(), nullptr);
  EXPECT_EQ(HeapFreeBytes(), dwFree);
}

}  // namespace
