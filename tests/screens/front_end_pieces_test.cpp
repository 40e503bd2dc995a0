// The pieces the menu screens share: the confirm and back predicates, the challenge
// work record with a heap that refuses it, and the sprite groups' default state.
#include "screens/front_end_pieces.h"

#include <gtest/gtest.h>

#include "app/core/game_heap.h"
#include "app/input/input_system.h"
#include "tests/support/scoped_game_heap.h"

namespace {

TEST(FrontEndPiecesTest, PredicatesAreTrueOnlyOnThePressedFrame) {
  ResetInputRecords();
  S_INPUT_RECORD& p1 = GetInputRecord(0);
  S_INPUT_RECORD& p2 = GetInputRecord(1);
  p1.held = InputBit(3) | InputBit(2);  // held, not pressed
  EXPECT_FALSE(IsPadDownTriggered(0));
  EXPECT_FALSE(IsPadUpTriggered(0));
  p1.pressed = InputBit(3);
  p2.pressed = InputBit(2);
  EXPECT_TRUE(IsPadDownTriggered(0));
  EXPECT_FALSE(IsPadUpTriggered(0));
  EXPECT_FALSE(IsPadDownTriggered(1));
  EXPECT_TRUE(IsPadUpTriggered(1));
  EXPECT_FALSE(IsPadDownTriggered(2)) << "only players 0 and 1";
  ResetInputRecords();
}

TEST(FrontEndPiecesTest, ChallengeWorkIsSetUpAlignedAndNullAfterReleaseOrWhenTheHeapRefuses) {
  test_support::CScopedGameHeap heap(1u << 20);
  AllocChallengeWork();
  S_CHALLENGE_WORK* pWork = GetChallengeWork();
  ASSERT_NE(pWork, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pWork) % 16, 0u);
  EXPECT_EQ(pWork->m_iFirst, -1);
  EXPECT_EQ(pWork->m_iSecond, 4);
  EXPECT_EQ(pWork->m_byFlag, 0);
  FreeChallengeWork();
  EXPECT_EQ(GetChallengeWork(), nullptr);
  FreeChallengeWork();  // a second release finds nothing

  // Fill the heap until less than the aligned block is left: the pointer stays null.
  std::vector<void*> apTaken;
  const size_t nBlock = CGameHeap::GetAlignedBlockSize(sizeof(S_CHALLENGE_WORK), 16);
  while (GetGameHeap().GetFreeBytes() >= nBlock) {
    void* p = GetGameHeap().AllocAligned(16, 16);
    if (p == nullptr) break;
    apTaken.push_back(p);
  }
  AllocChallengeWork();
  EXPECT_EQ(GetChallengeWork(), nullptr);
  for (void* p : apTaken) GetGameHeap().Free(p);
}

TEST(FrontEndPiecesTest, SpriteGroupsStartInTheDefaultSpriteState) {
  CPrimSprtSet8 set8;
  CPrimSprtSet41 set41;
  CNineSliceFramePair frame;
  CPrimSprt aTriple[3];
  aTriple[1].m_dwColor = 0;
  InitPrimSprtTriple(aTriple);
  for (const CPrimSprt* p : {&set8.m_Head, &set8.m_aFour[3], &set41.m_aSprt[39], &frame.m_aHighlight[8], &aTriple[1]}) {
    EXPECT_EQ(p->m_Prim.GetKind(), kPrimSprt);
    EXPECT_FALSE(p->m_Prim.IsHidden());
    EXPECT_EQ(p->m_Prim.GetBlendIndex(), 3u);
    EXPECT_EQ(p->m_pTexture, nullptr);
    EXPECT_EQ(p->m_dwColor, 0xFFFFFFFFu);
    EXPECT_EQ(p->m_fU1, 1.0f);
    EXPECT_EQ(p->m_fX1, 0.0f);
  }
}

}  // namespace
