/*
 * Checks a doubly linked list whose nodes come from a fixed pool, laid over the caller's buffer or
 * taken from the game heap. The nodes in use form a circle through a sentinel, while the indices
 * of the free ones wait in a ring: an insertion takes the front index and a removal puts its index
 * at the back. Nodes in use and free nodes together always make up the capacity. The list also
 * keeps a current node, which Remove moves on when that node goes.
 */
#include "battle/records/pooled_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/battle/records/battle_heap_fixture.h"

namespace {

// A list of kNodes over storage of its own, as the records hold theirs.
template <uint32_t N>
struct ListOver {
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow.
  ListOver() { EXPECT_TRUE(InitNodePool(N, &list, &storage)); }
  // Declared before the list so that the list is destroyed first, while its nodes still exist.
  S_POOLED_LIST_STORAGE<N> storage;
  CPooledList list;
};

std::vector<uintptr_t> Payloads(const CPooledList& list) {
  std::vector<uintptr_t> out;
  for (S_POOLED_NODE* p = list.GetFirst(); p != nullptr; p = list.GetNext(p)) out.push_back(p->m_Payload);
  return out;
}

// Walks the ring both ways and checks the counts against it.
void ExpectConsistent(const CPooledList& list) {
  uint32_t dwForward = 0;
  // The limit on the count ends the walk even when a broken ring never gets back to the sentinel.
  // The neighbours of the first and last node are the sentinel, so neither link is null.
  for (S_POOLED_NODE* p = list.GetFirst(); p != nullptr && dwForward <= list.GetCapacity(); p = list.GetNext(p)) {
    EXPECT_EQ(p->m_pNext->m_pPrev, p);
    EXPECT_EQ(p->m_pPrev->m_pNext, p);
    ++dwForward;
  }
  EXPECT_EQ(dwForward, list.GetCount());
  EXPECT_EQ(list.GetCount() + list.GetFreeCount(), list.GetCapacity());
}

TEST(PooledList, StorageSizesComeFromTheNodeAndRingEntrySizes) {
  static_assert(sizeof(S_POOLED_LIST_STORAGE<30>) == PooledListStorageSize(30));
  // Each node costs one 32-bit entry in the free ring besides itself.
  static_assert(PooledListStorageSize(1) == sizeof(S_POOLED_NODE) + sizeof(uint32_t));
  static_assert(offsetof(S_POOLED_NODE, m_Payload) == 0);
  static_assert(offsetof(S_POOLED_NODE, m_pPrev) < offsetof(S_POOLED_NODE, m_pNext));
  CPooledList list;
  // A list without a pool acts as an empty one that takes nothing.
  EXPECT_EQ(list.GetFirst(), nullptr);
  EXPECT_EQ(list.PushBack(7), nullptr);  // no pool yet
  EXPECT_EQ(list.GetCount(), 0u);
}

TEST(PooledList, HandsOutIndicesInOrderAndAFreedOneOnlyAfterTheEarlierFreeOnes) {
  ListOver<5> l;
  EXPECT_TRUE(l.list.IsEmpty());
  // In an empty list the sentinel is its own neighbour on both sides, so linking a node needs no
  // special case.
  EXPECT_EQ(l.list.GetSentinel()->m_pNext, l.list.GetSentinel());
  EXPECT_EQ(l.list.GetSentinel()->m_pPrev, l.list.GetSentinel());

  std::vector<S_POOLED_NODE*> apNode;
  for (uintptr_t p = 10; p < 13; ++p) apNode.push_back(l.list.PushBack(p));
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(l.list.GetNodeIndex(apNode[i]), i);

  EXPECT_EQ(l.list.Remove(apNode[1]), 11u);
  // Indices 3 and 4 were free before 1 came back.
  EXPECT_EQ(l.list.GetNodeIndex(l.list.PushBack(13)), 3u);
  EXPECT_EQ(l.list.GetNodeIndex(l.list.PushBack(14)), 4u);
  EXPECT_EQ(l.list.GetNodeIndex(l.list.PushBack(15)), 1u);
  // Order comes from the links, not from the indices: 15 sits in node 1 and is still last.
  EXPECT_EQ(Payloads(l.list), (std::vector<uintptr_t>{10, 12, 13, 14, 15}));
  ExpectConsistent(l.list);
}

TEST(PooledList, AFullListIgnoresInsertions) {
  ListOver<3> l;
  for (uintptr_t p = 1; p <= 3; ++p) ASSERT_NE(l.list.PushBack(p), nullptr);
  EXPECT_TRUE(l.list.IsFull());
  EXPECT_EQ(l.list.PushBack(4), nullptr);
  // A full pool refuses an insertion before a node just as it refuses one at the end.
  EXPECT_EQ(l.list.InsertBefore(l.list.GetFirst(), 5), nullptr);
  EXPECT_EQ(Payloads(l.list), (std::vector<uintptr_t>{1, 2, 3}));
  ExpectConsistent(l.list);
}

TEST(PooledList, InsertsBeforeANodeAndByDescendingKeyWithEqualKeysInInsertionOrder) {
  ListOver<8> l;
  l.list.PushBack(1);
  l.list.InsertBefore(l.list.GetFirst(), 0);
  l.list.InsertBefore(nullptr, 2);  // null: at the end
  EXPECT_EQ(Payloads(l.list), (std::vector<uintptr_t>{0, 1, 2}));

  // Keys are payload / 10: 50 and 51 share key 5 and keep their order.
  ListOver<8> ordered;
  const auto key = [](uintptr_t p) { return p / 10; };
  // 50 goes before 30, and 10 to the end; 51 has the key of 50 and goes behind it, 70 goes to the
  // front, and 31 lands behind 30.
  for (uintptr_t p : {30, 50, 10, 51, 70, 31}) ASSERT_NE(ordered.list.InsertDescending(p, key), nullptr);
  EXPECT_EQ(Payloads(ordered.list), (std::vector<uintptr_t>{70, 50, 51, 30, 31, 10}));
  ExpectConsistent(ordered.list);

  // A node of another list is no place to insert.
  EXPECT_EQ(l.list.InsertBefore(ordered.list.GetFirst(), 9), nullptr);
  // Five of the eight nodes are still free, so the refusal came from the foreign node and not from
  // a full pool.
  EXPECT_EQ(l.list.GetCount(), 3u);
}

TEST(PooledList, RemovingTheCurrentNodeMovesOnOrWrapsAndAnEmptiedListHasNone) {
  ListOver<4> l;
  S_POOLED_NODE* a = l.list.PushBack(1);
  S_POOLED_NODE* b = l.list.PushBack(2);
  S_POOLED_NODE* c = l.list.PushBack(3);

  l.list.SetCurrent(a);
  EXPECT_EQ(l.list.Remove(a), 1u);
  EXPECT_EQ(l.list.GetCurrent(), b);  // its successor

  l.list.SetCurrent(c);
  EXPECT_EQ(l.list.Remove(c), 3u);
  EXPECT_EQ(l.list.GetCurrent(), b);  // the successor was the sentinel: wraps to the first

  S_POOLED_NODE* d = l.list.PushBack(4);
  l.list.SetCurrent(d);
  EXPECT_EQ(l.list.Remove(b), 2u);  // not the current node: the current one stays
  EXPECT_EQ(l.list.GetCurrent(), d);
  EXPECT_EQ(l.list.Remove(d), 4u);  // the last node
  // No node is left to wrap to, so the current one becomes null and not the sentinel.
  EXPECT_EQ(l.list.GetCurrent(), nullptr);
  EXPECT_TRUE(l.list.IsEmpty());
  ExpectConsistent(l.list);
}

TEST(PooledList, RemovingTheSentinelNoNodeOrAForeignNodeChangesNothing) {
  ListOver<4> l;
  ListOver<4> other;
  S_POOLED_NODE* a = l.list.PushBack(1);
  l.list.PushBack(2);
  S_POOLED_NODE* c = l.list.PushBack(3);
  S_POOLED_NODE* foreign = other.list.PushBack(9);
  // Taking the fourth node and giving it back leaves index 3 as the only free one, which the end
  // of the test relies on.
  S_POOLED_NODE* freed = l.list.PushBack(4);
  ASSERT_EQ(l.list.Remove(freed), 4u);
  l.list.SetCurrent(c);
  // The stray node's links name real nodes: unlinking it without a check would join a to c and
  // lose the node with payload 2.
  S_POOLED_NODE stray{5, a, c};
  // The address is inside the pool, so a range check alone would accept it; it also has to fall on
  // the start of a node.
  auto* inside = reinterpret_cast<S_POOLED_NODE*>(reinterpret_cast<uint8_t*>(a) + 8);  // not on a node

  const struct {
    const char* m_pszWhat;
    S_POOLED_NODE* m_pNode;
  } aCases[] = {
      {"sentinel", const_cast<S_POOLED_NODE*>(l.list.GetSentinel())},
      {"no node", nullptr},
      {"a node of another list", foreign},
      {"a node outside every pool", &stray},
      {"a free node of the pool", freed},
      {"an address inside a node", inside},
      {"the first entry of the free ring", &l.storage.m_Node[4]},
  };
  // A refusal returns kNone, and the order, the current node and the free count must all stay as
  // they were.
  for (const auto& c2 : aCases) {
    EXPECT_EQ(l.list.Remove(c2.m_pNode), CPooledList::kNone) << c2.m_pszWhat;
    EXPECT_EQ(Payloads(l.list), (std::vector<uintptr_t>{1, 2, 3})) << c2.m_pszWhat;
    EXPECT_EQ(l.list.GetCurrent(), c) << c2.m_pszWhat;
    EXPECT_EQ(l.list.GetFreeCount(), 1u) << c2.m_pszWhat;
    ExpectConsistent(l.list);
  }
  // The free ring was not handed a second copy of the free node's index.
  EXPECT_EQ(l.list.GetNodeIndex(l.list.PushBack(5)), 3u);
  // One node was free and has just been used. Had a refused removal put an index back, this push
  // would hand out a node still in the list.
  EXPECT_EQ(l.list.PushBack(6), nullptr);
  EXPECT_EQ(Payloads(other.list), (std::vector<uintptr_t>{9}));
}

class PooledListHeapTest : public BattleHeapTest {
 protected:
  PooledListHeapTest() : BattleHeapTest(64 * 1024) {}
};

TEST_F(PooledListHeapTest, APoolFromTheHeapIsOwnedAndReturnedWithTheList) {
  {
    CPooledList list;
    ASSERT_TRUE(InitNodePool(128, &list, nullptr));
    // The free space falls by more than the nodes and their ring need, so the block has a cost of
    // its own on the heap.
    EXPECT_LT(GetGameHeap().GetFreeBytes(), m_dwFreeAtStart - PooledListStorageSize(128));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(list.PushBack(1)) % 16, 0u);
    for (uintptr_t p = 2; p <= 128; ++p) ASSERT_NE(list.PushBack(p), nullptr);
    EXPECT_EQ(list.PushBack(129), nullptr);
    // A second pool lets go of the first.
    ASSERT_TRUE(list.InitNodePool(16, nullptr));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetFreeCount(), 16u);
  }
  // The second init returned the block for 128 nodes and the destructor the one for 16, so the
  // heap is back at its starting level.
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), m_dwFreeAtStart);
  EXPECT_FALSE(InitNodePool(4, nullptr, nullptr));
}

TEST_F(PooledListHeapTest, InitNodePoolWithoutABufferOnAnExhaustedHeapReturnsFalse) {
  ExhaustHeap();
  CPooledList list;
  // A failed init leaves a list of capacity 0 that can still be called.
  EXPECT_FALSE(InitNodePool(10, &list, nullptr));
  EXPECT_EQ(list.GetCapacity(), 0u);
  EXPECT_EQ(list.PushBack(1), nullptr);
  EXPECT_EQ(list.GetCount(), 0u);
}

}  // namespace
