// The screens' sprite groups start in the default sprite state, whatever the memory
// held before, and lie back to back as one run.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "screens/sprite_sets.h"

namespace {

TEST(SpriteSets, Set9ConstructsEverySpriteInTheDefaultState) {
  alignas(CPrimSprtSet9) unsigned char abyStorage[sizeof(CPrimSprtSet9)];
  std::memset(abyStorage, 0xA5, sizeof(abyStorage));
  CPrimSprtSet9* pSet = new (abyStorage) CPrimSprtSet9();
  const CPrimSprt reference;
  const CPrimSprt* apSprite[9] = {&pSet->m_Head};
  for (int i = 0; i < 8; ++i) apSprite[i + 1] = &pSet->m_aSprt[i];
  for (int i = 0; i < 9; ++i) {
    const CPrimSprt& s = *apSprite[i];
    EXPECT_EQ(s.m_Prim.GetKind(), kPrimSprt) << i;
    EXPECT_FALSE(s.m_Prim.IsHidden()) << i;
    EXPECT_EQ(s.m_Prim.m_dwFlags, reference.m_Prim.m_dwFlags) << i;
    EXPECT_EQ(s.m_pTexture, nullptr) << i;
    EXPECT_EQ(s.m_fU1, 1.0f) << i;
    EXPECT_EQ(s.m_fV1, 1.0f) << i;
    EXPECT_EQ(s.m_dwColor, 0xFFFFFFFFu) << i;
    EXPECT_EQ(s.m_fX1, 0.0f) << i;
    EXPECT_EQ(s.m_fDepth, 0.0f) << i;
    // Back to back: each sprite follows the one before without a gap.
    if (i > 0) {
      EXPECT_EQ(reinterpret_cast<const unsigned char*>(apSprite[i]) -
                    reinterpret_cast<const unsigned char*>(apSprite[i - 1]),
                static_cast<long>(sizeof(CPrimSprt)));
    }
  }
  pSet->~CPrimSprtSet9();
}

}  // namespace
