/*
 * Serves the menu screens with button tests, the challenge work record and sprites in a default
 * state. The two button predicates share one masked test of the pressed bits. The record lives
 * from AllocChallengeWork to FreeChallengeWork, and the sprite helpers and group constructors all
 * go through InitPrimSprt.
 */
#include "screens/front_end_pieces.h"

#include <new>

#include "app/core/game_heap.h"
#include "app/input/input_system.h"

namespace {

S_CHALLENGE_WORK* g_pChallengeWork = nullptr;
void* g_pChallengeBlock = nullptr;

bool IsMenuBitPressed(uint32_t dwPlayer, uint32_t dwBit) {
  // Checked before the input record is fetched, so GetInputRecord gets only 0 or 1.
  if (dwPlayer > 1) return false;
  return (GetInputRecord(dwPlayer).pressed & InputBit(dwBit)) != 0;
}

}  // namespace

bool IsPadDownTriggered(uint32_t dwPlayer) { return IsMenuBitPressed(dwPlayer, kMenuBitConfirm); }
bool IsPadUpTriggered(uint32_t dwPlayer) { return IsMenuBitPressed(dwPlayer, kMenuBitCancel); }

void AllocChallengeWork() {
  // Clears the pointers without returning a block, so a record still held must go through
  // FreeChallengeWork first.
  g_pChallengeWork = nullptr;
  g_pChallengeBlock = nullptr;
  CGameHeap& heap = GetGameHeap();
  // The heap's count includes block headers, so it is compared with the whole block the
  // aligned request takes, not with the record alone.
  const size_t nBlock = CGameHeap::GetAlignedBlockSize(sizeof(S_CHALLENGE_WORK), 16);
  // A block size of 0 counts as a refusal, like too little free space; both leave the getter at
  // null.
  if (nBlock == 0 || heap.GetFreeBytes() < nBlock) return;
  void* pBlock = heap.AllocAligned(sizeof(S_CHALLENGE_WORK), 16);
  if (pBlock == nullptr) return;
  g_pChallengeBlock = pBlock;
  g_pChallengeWork = new (pBlock) S_CHALLENGE_WORK{-1, 4, 0};
}

void FreeChallengeWork() {
  if (g_pChallengeBlock != nullptr) GetGameHeap().Free(g_pChallengeBlock);
  g_pChallengeBlock = nullptr;
  g_pChallengeWork = nullptr;
}

S_CHALLENGE_WORK* GetChallengeWork() { return g_pChallengeWork; }

void InitPrimSprt(CPrimSprt* pSprite) {
  // Constructs in place without destroying what was there, so it takes raw memory as well as a
  // live sprite, which holds no resources to lose.
  new (pSprite) CPrimSprt();
  pSprite->m_Prim.SetBlendIndex(3);
}

void InitPrimSprtPair(CPrimSprt* pFirst) {
  for (int i = 0; i < 2; ++i) InitPrimSprt(pFirst + i);
}

void InitPrimSprtTriple(CPrimSprt* pFirst) {
  for (int i = 0; i < 3; ++i) InitPrimSprt(pFirst + i);
}

void ConstructPrimSprtArray5(CPrimSprtArray5* pArray) {
  for (CPrimSprt& sprite : pArray->m_aSprt) InitPrimSprt(&sprite);
}

// Sprites hold no resources: destruction only ends their lifetimes, last first.
void DestroyPrimSprtArray5(CPrimSprtArray5* pArray) {
  for (int i = 4; i >= 0; --i) pArray->m_aSprt[i].~CPrimSprt();
}

CPrimSprtSet41::CPrimSprtSet41() {
  // The members are already constructed when the body runs; this second pass is what gives them
  // blend index 3. The other groups below do the same.
  InitPrimSprt(&m_Head);
  for (CPrimSprt& sprite : m_aSprt) InitPrimSprt(&sprite);
}

CPrimSprtSet12::CPrimSprtSet12() {
  InitPrimSprt(&m_Head);
  for (CPrimSprt& sprite : m_aSprt) InitPrimSprt(&sprite);
}

CPrimSprtSet8::CPrimSprtSet8() {
  InitPrimSprt(&m_Head);
  for (CPrimSprt& sprite : m_aThree) InitPrimSprt(&sprite);
  for (CPrimSprt& sprite : m_aFour) InitPrimSprt(&sprite);
}

CNineSliceFramePair::CNineSliceFramePair() {
  for (CPrimSprt& sprite : m_aFrame) InitPrimSprt(&sprite);
  for (CPrimSprt& sprite : m_aHighlight) InitPrimSprt(&sprite);
}
