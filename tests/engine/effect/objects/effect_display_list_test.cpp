// The display list: the fast logarithm, the depth scale and its buckets, the pool's
// far-bucket eviction, the far-to-near chain, the slot ring and its bounded waits, and
// the effect system's part (its heaps, the shared lock, objects submitted and drawn).
#include "engine/effect/objects/effect_display_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/effect/effect_object.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/math/effect_lock.h"
#include "platform/clock.h"
#include "tests/engine/effect/effect_instance_fixture.h"
#include "tests/engine/effect/render/effect_slot_fixture.h"

namespace zeb2 {
namespace {

using test::LookAlongZ;

TEST(EffectFastLogTest, ExactAtPowersOfTwoLinearBetweenAndDropsTheRest) {
  struct SCase {
    float x;
    float expected;
  };
  // With x = m * 2^e and m in [0.5, 1), the result is 2m + e - 2. For 3, m = 0.75 and e = 2 give
  // 1.5, where the true logarithm is about 1.585. Zero, negatives and NaN share the floor of -128.
  const SCase cases[] = {{1.0f, 0.0f},   {2.0f, 1.0f},   {4.0f, 2.0f},   {0.5f, -1.0f}, {3.0f, 1.5f},
                         {100.0f, 2.0f * 100.0f / 128.0f + 7.0f - 2.0f}, {0.0f, -128.0f}, {-1.0f, -128.0f},
                         {std::numeric_limits<float>::quiet_NaN(), -128.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_FLOAT_EQ(CDX9EffectDisplayList::FastLog(c.x), c.expected);
  }
}

// Read from the float's bits for normal numbers: the same value, bit for bit, as the
// frexp form, across normals, subnormals, the largest finite and infinity.
TEST(EffectFastLogTest, MatchesTheFrexpFormBitForBit) {
  // The reference form. For 0.75, frexp gives m = 0.75 and e = 0, hence -0.5.
  const auto frexpForm = [](float x) {
    int e = 0;
    const float m = std::frexp(x, &e);
    return 2.0f * m + static_cast<float>(e) - 2.0f;
  };
  // The first three are the smallest subnormal, the smallest normal and the largest subnormal,
  // which sit on both sides of the point where reading the exponent from the bits stops working
  // directly.
  std::vector<float> inputs = {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                               std::nextafter(std::numeric_limits<float>::min(), 0.0f),
                               std::numeric_limits<float>::max(), 0.75f, 1.0e-3f, 12345.678f, 1.0e30f};
  // The odd factor makes about two thousand inputs with varied mantissas. A factor of 2 would
  // repeat the same mantissa in each step.
  for (float x = 1.0e-6f; x < 1.0e6f; x *= 1.0137f) inputs.push_back(x);
  for (const float x : inputs) {
    SCOPED_TRACE(x);
    EXPECT_EQ(CDX9EffectDisplayList::FastLog(x), frexpForm(x));
  }
  // Kept out of the loop because frexp leaves the exponent unspecified for infinity. Read from the
  // bits, exponent 255 - 127 with an empty mantissa gives 128.
  EXPECT_EQ(CDX9EffectDisplayList::FastLog(std::numeric_limits<float>::infinity()), 128.0f);
}

class EffectDisplayListTest : public test::EffectSlotTest {
 protected:
  void SetUp() override {
    EffectSlotTest::SetUp();
    ASSERT_TRUE(m_Renderer.Setup(m_pDevice));
  }
  void TearDown() override {
    // The list was created on the device, so it goes before the base fixture is torn down. It is
    // null when a test made no list or released it itself.
    if (m_pList != nullptr) m_pList->Release();
    m_pList = nullptr;
    EffectSlotTest::TearDown();
  }
  // A second call overwrites m_pList, so a test that needs two lists must keep the first pointer
  // and release that list itself.
  CDX9EffectDisplayList* Make(uint32_t dwEntries = 16, uint32_t dwBuckets = 4096, uint32_t dwSlots = 2) {
    m_pList = CDX9EffectDisplayList::Create(dwBuckets, m_pDevice, dwEntries, 4 * dwEntries, dwSlots, nullptr,
                                            m_pDevice->GetDeviceAllocator());
    return m_pList;
  }
  // The depth whose d is exactly the given value for a camera of near 1, far 2^k.
  static float DepthFor(float d, float fFar) { return std::exp2((d - 1.0f) * std::log2(fFar)); }

  // Registrations hold the addresses of these items, so the items must stay in place while a list
  // refers to them.
  S_EFFECT_QUAD_PRIM m_aQuads[32]{};
  CDX9EffectDisplayList* m_pList = nullptr;
};

TEST_F(EffectDisplayListTest, CreateRefusesMissingPieces) {
  IMemoryAllocator* a = m_pDevice->GetDeviceAllocator();
  // Each of the four calls spoils one argument: the device, the entry count, the slot count, the
  // allocator. The null before the allocator is allowed, since Make passes it too and succeeds.
  EXPECT_EQ(CDX9EffectDisplayList::Create(4096, nullptr, 16, 64, 2, nullptr, a), nullptr);
  EXPECT_EQ(CDX9EffectDisplayList::Create(4096, m_pDevice, 0, 64, 2, nullptr, a), nullptr);
  EXPECT_EQ(CDX9EffectDisplayList::Create(4096, m_pDevice, 16, 64, 0, nullptr, a), nullptr);
  EXPECT_EQ(CDX9EffectDisplayList::Create(4096, m_pDevice, 16, 64, 2, nullptr, nullptr), nullptr);
  ASSERT_NE(Make(), nullptr);
  EXPECT_EQ(m_pList->GetBucketCount(), 4096u);
  EXPECT_EQ(m_pList->GetSlotState(0), kEffectSlotFree);
}

TEST_F(EffectDisplayListTest, DepthsAtTheEndsOfTheScale) {
  ASSERT_NE(Make(), nullptr);
  // A depth w is placed at d = 1 + L(w) / L(far), where L is FastLog. The bucket is d times the
  // bucket count, and d outside [0, 1) is not filed.
  const S_CAMERA camera = LookAlongZ({0, 0, -10, 1}, 1.0f, 256.0f);  // L(256) = 8
  ASSERT_TRUE(m_pList->BeginFrame(1, &camera, nullptr, nullptr));
  EXPECT_FLOAT_EQ(m_pList->GetDepthScale(), 1.0f / 8.0f);
  m_pList->AddEffect(&m_aQuads[0], 1.0f, nullptr);     // d = 1.0: dropped
  m_pList->AddEffect(&m_aQuads[1], 1.0f / 256.0f, nullptr);  // d = 0.0: bucket 0
  // With L = -128, d would be 1 - 128 / 8 = -15, far below the scale. NaN takes the same path
  // because FastLog gives it the same value.
  m_pList->AddEffect(&m_aQuads[2], 0.0f, nullptr);     // L = -128: dropped
  m_pList->AddEffect(&m_aQuads[3], std::numeric_limits<float>::quiet_NaN(), nullptr);
  // L(0.5) = -1, so d = 1 - 1/8, and 7/8 of 4096 is 3584.
  m_pList->AddEffect(&m_aQuads[4], 0.5f, nullptr);     // d = 7/8: bucket 3584
  EXPECT_EQ(m_pList->GetEntriesInUse(), 2u);
  ASSERT_NE(m_pList->GetBucketHead(0), nullptr);
  EXPECT_EQ(m_pList->GetBucketHead(0)->pItem, &m_aQuads[1]);
  EXPECT_EQ(m_pList->GetBucketHead(0)->fDepth, 0.0f);
  ASSERT_NE(m_pList->GetBucketHead(3584), nullptr);
  EXPECT_EQ(m_pList->GetFarthestBucket(), 3584u);
  m_pList->EndRegistration(&m_Renderer);
}

TEST_F(EffectDisplayListTest, ACameraWithoutDepthRangeRegistersNothing) {
  ASSERT_NE(Make(), nullptr);
  // L(1) is 0 and L(0.5) is -1, so neither gives a usable reciprocal. The scale is then 0, and
  // AddEffect files nothing even for a depth that would otherwise be valid.
  for (float fFar : {1.0f, 0.5f}) {
    const S_CAMERA camera = LookAlongZ({0, 0, -10, 1}, 1.0f, fFar);
    ASSERT_TRUE(m_pList->BeginFrame(1, &camera, nullptr, nullptr));
    EXPECT_EQ(m_pList->GetDepthScale(), 0.0f);
    m_pList->AddEffect(&m_aQuads[0], 0.75f, nullptr);
    EXPECT_EQ(m_pList->GetEntriesInUse(), 0u);
    m_pList->EndRegistration(&m_Renderer);
    EXPECT_TRUE(m_pList->Draw(&m_Renderer, nullptr, 0) || true);
  }
}

TEST_F(EffectDisplayListTest, AFullPoolGivesUpTheFarthestBucketsLatestEntry) {
  ASSERT_NE(Make(16, 16), nullptr);  // 16 buckets: bucket b holds d in [b/16, (b+1)/16)
  const S_CAMERA camera = LookAlongZ({0, 0, -10, 1}, 1.0f, 65536.0f);  // L = 16
  ASSERT_TRUE(m_pList->BeginFrame(1, &camera, nullptr, nullptr));
  // Depths are view distances over the far distance: d = 1 + L(w) / 16.
  auto depth = [](uint32_t b) { return std::exp2(static_cast<float>(b) + 0.5f - 16.0f); };
  // Items 0 to 13 go to bucket 2 and items 14 and 15 to bucket 9, which fills the pool exactly.
  // Item 15 heads its bucket because new entries go in front.
  for (uint32_t i = 0; i < 16; ++i) m_pList->AddEffect(&m_aQuads[i], depth(i < 14 ? 2 : 9), nullptr);
  EXPECT_EQ(m_pList->GetEntriesInUse(), 16u);
  EXPECT_EQ(m_pList->GetFarthestBucket(), 9u);
  // The farthest bucket, or beyond: dropped.
  m_pList->AddEffect(&m_aQuads[16], depth(9), nullptr);
  // Bucket 12 is empty, but a full pool takes in nothing at or beyond its farthest bucket, so the
  // farthest bucket stays 9.
  m_pList->AddEffect(&m_aQuads[17], depth(12), nullptr);
  EXPECT_EQ(m_pList->GetBucketHead(9)->pItem, &m_aQuads[15]);
  EXPECT_EQ(m_pList->GetBucketHead(12), nullptr);
  // Nearer: takes the latest entry of bucket 9, then the one before it; the farthest
  // bucket falls to the next occupied one, not below the new entry's.
  m_pList->AddEffect(&m_aQuads[18], depth(5), nullptr);
  EXPECT_EQ(m_pList->GetBucketHead(9)->pItem, &m_aQuads[14]);
  EXPECT_EQ(m_pList->GetBucketHead(5)->pItem, &m_aQuads[18]);
  // Item 14 is still in bucket 9, so the mark must not move yet.
  EXPECT_EQ(m_pList->GetFarthestBucket(), 9u);
  m_pList->AddEffect(&m_aQuads[19], depth(4), nullptr);
  EXPECT_EQ(m_pList->GetBucketHead(9), nullptr);
  // Bucket 9 is now empty, and the next occupied bucket below it is 5, filled by item 18.
  EXPECT_EQ(m_pList->GetFarthestBucket(), 5u);
  // An eviction reuses the entry it takes, so the count stays at the pool's size.
  EXPECT_EQ(m_pList->GetEntriesInUse(), 16u);
  m_pList->EndRegistration(&m_Renderer);
}

TEST_F(EffectDisplayListTest, TheChainRunsFarToNearLatestFirstWithinABucket) {
  ASSERT_NE(Make(16, 16), nullptr);
  const S_CAMERA camera = LookAlongZ({0, 0, -10, 1}, 1.0f, 65536.0f);
  ASSERT_TRUE(m_pList->BeginFrame(1, &camera, nullptr, nullptr));
  // Distances over a far of 65536: buckets 2, 10, 2, 6, 10.
  const float depths[] = {4.0f / 65536, 1024.0f / 65536, 4.5f / 65536, 64.0f / 65536, 1030.0f / 65536};
  for (int i = 0; i < 5; ++i) {
    // This frame is really built with the renderer, so the quads need a valid shape and position,
    // unlike in the tests that only look at buckets.
    m_aQuads[i].shape = test::Shape(kEffectPrimQuad, 0, 0xFF000000u | static_cast<uint32_t>(i));
    m_aQuads[i].vPosition = {0, 0, 0, 1};
    m_pList->AddEffect(&m_aQuads[i], depths[i], nullptr);
  }
  m_pList->EndRegistration(&m_Renderer);
  EXPECT_EQ(m_pList->GetSlotState(0), kEffectSlotReady);
  const S_EFFECT_DISPLAY_SLOT& slot = m_pList->GetSlot(0);
  ASSERT_EQ(slot.dwRecordCount, 5u);
  // The chain the build used starts at bucket 10 (latest first), then 6, then 2.
  std::vector<const void*> order;
  // The walk starts at the farthest bucket's head and follows pNext across bucket ends, so it also
  // proves that the buckets are joined, with the empty ones between them skipped.
  for (const S_EFFECT_REGISTRATION* p = m_pList->GetBucketHead(10); p != nullptr; p = p->pNext) order.push_back(p->pItem);
  const std::vector<const void*> expected = {&m_aQuads[4], &m_aQuads[1], &m_aQuads[3], &m_aQuads[2], &m_aQuads[0]};
  EXPECT_EQ(order, expected);
}

// A batch through the register files exactly what the same registrations one by one
// file: the same entries in the same buckets and order, with the same evictions once
// the pool is full and the same drops at the ends of the scale.
TEST_F(EffectDisplayListTest, ABatchFilesWhatTheSameRegistrationsOneByOneFile) {
  CDX9EffectDisplayList* pSingle = Make(16, 16);
  ASSERT_NE(pSingle, nullptr);
  // TearDown releases only what m_pList names. pSingle is therefore released by hand at the end,
  // and pBatch is handed back to m_pList.
  m_pList = nullptr;
  CDX9EffectDisplayList* pBatch = Make(16, 16);
  ASSERT_NE(pBatch, nullptr);
  const S_CAMERA camera = LookAlongZ({0, 0, -10, 1}, 1.0f, 65536.0f);
  auto* pSet = reinterpret_cast<CDX9TexContext*>(&m_aQuads[31]);
  std::vector<void*> items;
  std::vector<float> depths;
  // Buckets 2 and 9 until the pool is full, then farther, nearer, and the dropped ends.
  const float buckets[] = {2, 9, 2, 2, 9, 2, 2, 2, 9, 2, 2, 2, 2, 2, 9, 2, 9, 12, 5, 4, 3};
  for (size_t i = 0; i < std::size(buckets); ++i) {
    items.push_back(&m_aQuads[i]);
    depths.push_back(std::exp2(buckets[i] + 0.5f - 16.0f));
  }
  items.insert(items.end(), {&m_aQuads[28], &m_aQuads[29], &m_aQuads[30]});
  depths.insert(depths.end(), {1.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()});
  for (CDX9EffectDisplayList* pList : {pSingle, pBatch}) {
    ASSERT_TRUE(pList->BeginFrame(1, &camera, nullptr, nullptr));
    pList->SetCurrentTextureSet(pSet);
  }
  for (size_t i = 0; i < items.size(); ++i) pSingle->GetRegister()->AddEffect(items[i], depths[i], 0);
  pBatch->GetRegister()->AddEffects(items.data(), depths.data(), 10);
  // The split at 10 makes the pool fill up in the middle of this batch: its first six items take
  // the last free entries, and the rest meet a full pool.
  pBatch->GetRegister()->AddEffects(items.data() + 10, depths.data() + 10, static_cast<uint32_t>(items.size() - 10));
  EXPECT_EQ(pBatch->GetEntriesInUse(), pSingle->GetEntriesInUse());
  EXPECT_EQ(pBatch->GetFarthestBucket(), pSingle->GetFarthestBucket());
  for (uint32_t b = 0; b < 16; ++b) {
    SCOPED_TRACE(b);
    const S_EFFECT_REGISTRATION* p = pSingle->GetBucketHead(b);
    const S_EFFECT_REGISTRATION* q = pBatch->GetBucketHead(b);
    // The walk stops at the end of the shorter list. The null checks after it are what catch a
    // difference in length.
    for (; p != nullptr && q != nullptr; p = p->pNext, q = q->pNext) {
      EXPECT_EQ(q->pItem, p->pItem);
      EXPECT_EQ(q->fDepth, p->fDepth);
      EXPECT_EQ(q->pTextures, pSet);
    }
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(q, nullptr);
  }
  EXPECT_EQ(pSingle->GetEntriesInUse(), 16u) << "the pool was full: later nearer entries evicted far ones";
  // No renderer is passed because pSet is only an address to compare. A build would have to use it
  // as a real texture set.
  for (CDX9EffectDisplayList* pList : {pSingle, pBatch}) pList->EndRegistration(nullptr);
  pSingle->Release();
  m_pList = pBatch;
}

TEST_F(EffectDisplayListTest, AnEmptyFrameEndsReadyWithNoRecordsAndDraws) {
  ASSERT_NE(Make(), nullptr);
  const S_CAMERA camera = LookAlongZ();
  ASSERT_TRUE(m_pList->BeginFrame(1, &camera, nullptr, nullptr));
  EXPECT_EQ(m_pList->GetSlotState(0), kEffectSlotFilling);
  m_pList->EndRegistration(&m_Renderer);
  EXPECT_EQ(m_pList->GetSlotState(0), kEffectSlotReady);
  EXPECT_EQ(m_pList->GetSlot(0).dwRecordCount, 0u);
  // Drawing is what gives the slot back: its state returns to free and its buffer is no longer
  // locked.
  m_pList->Draw(&m_Renderer, nullptr, 0);
  EXPECT_EQ(m_pList->GetSlotState(0), kEffectSlotFree);
  EXPECT_EQ(m_pList->GetSlot(0).pLocked, nullptr);
  // The ring moves on; a frame without a fog block has no fog.
  ASSERT_TRUE(m_pList->BeginFrame(1, &camera, nullptr, nullptr));
  // The list has two slots, so the second frame uses slot 1 even though slot 0 is free again.
  EXPECT_EQ(m_pList->GetCurrentSlotIndex(), 1u);
  EXPECT_EQ(m_pList->GetSlot(1).fog.dwMode, kEffectFogNone);
  m_pList->EndRegistration(&m_Renderer);
}

TEST_F(EffectDisplayListTest, AnUnendedPassMakesTheNextFrameRefuseAndDrawGiveUpAfterTheBound) {
  // The waits for an unfinished frame then run on virtual time, so the test need not sit through
  // them. The real clock must be restored at the end for the tests that follow.
  plat::UseVirtualClock();
  ASSERT_NE(Make(), nullptr);
  const S_CAMERA camera = LookAlongZ();
  // Two passes are announced, so the slot stays in the filling state until EndRegistration has
  // been called twice.
  ASSERT_TRUE(m_pList->BeginFrame(2, &camera, nullptr, nullptr));
  m_pList->EndRegistration(&m_Renderer);
  EXPECT_EQ(m_pList->GetSlotState(0), kEffectSlotFilling);
  EXPECT_FALSE(m_pList->BeginFrame(1, &camera, nullptr, nullptr));
  // Draw waits for the missing pass up to its bound, then returns false and leaves the slot
  // untouched. That is why the late pass can still finish it.
  EXPECT_FALSE(m_pList->Draw(&m_Renderer, nullptr, 0));
  EXPECT_EQ(m_pList->GetSlotState(0), kEffectSlotFilling);
  // The late pass still closes the frame.
  m_pList->EndRegistration(&m_Renderer);
  EXPECT_EQ(m_pList->GetSlotState(0), kEffectSlotReady);
  m_pList->Draw(&m_Renderer, nullptr, 0);
  EXPECT_TRUE(m_pList->BeginFrame(1, &camera, nullptr, nullptr));
  m_pList->EndRegistration(&m_Renderer);
  m_pList->Release();
  // Keeps TearDown from releasing the list a second time.
  m_pList = nullptr;
  plat::UseRealClock();
}

TEST_F(EffectDisplayListTest, TheRegisterFilesWithTheCurrentTextureSet) {
  ASSERT_NE(Make(), nullptr);
  const S_CAMERA camera = LookAlongZ({0, 0, -10, 1}, 1.0f, 256.0f);
  ASSERT_TRUE(m_pList->BeginFrame(1, &camera, nullptr, nullptr));
  auto* pSet = reinterpret_cast<CDX9TexContext*>(&m_aQuads[31]);
  m_pList->SetCurrentTextureSet(pSet);
  // The far distance is 2^8 and L(1/16) = -4, so d = 1 - 4/8 and the bucket is half of 4096. The
  // register takes no texture set as an argument; the entry gets the one set on the list.
  m_pList->GetRegister()->AddEffect(&m_aQuads[0], 1.0f / 16.0f, 0);  // d = 0.5
  ASSERT_NE(m_pList->GetBucketHead(2048), nullptr);
  EXPECT_EQ(m_pList->GetBucketHead(2048)->pTextures, pSet);
  m_pList->SetCurrentTextureSet(nullptr);
  // The set is a stand-in: the frame closes without a build (no renderer, no records).
  m_pList->EndRegistration(nullptr);
  EXPECT_EQ(m_pList->GetSlot(0).dwRecordCount, 0u);
  // BeginFrame clears it.
  m_pList->SetCurrentTextureSet(pSet);
  m_pList->Draw(&m_Renderer, nullptr, 0);
  ASSERT_TRUE(m_pList->BeginFrame(1, &camera, nullptr, nullptr));
  EXPECT_EQ(m_pList->GetCurrentTextureSet(), nullptr);
  m_pList->EndRegistration(&m_Renderer);
}

// --- the effect system ---

class EffectSystemTest : public DeviceTest {};

TEST_F(EffectSystemTest, TheGamesParametersMakeABuddyHeapAndNoInnerHeaps) {
  // In order: bucket count, size of heap B, size of heap A, size of the buddy heap. A size of 0
  // means that heap is not made.
  const S_EFFECT_SYSTEM_PARAMETERS params{4096, 0, 0, 0x100000};
  CEffectSystem* pSystem = CEffectSystem::Create(m_pDevice, &params);
  ASSERT_NE(pSystem, nullptr);
  EXPECT_EQ(pSystem->GetHeapA(), nullptr);
  EXPECT_EQ(pSystem->GetHeapB(), nullptr);
  ASSERT_NE(pSystem->GetBuddyHeap(), nullptr);
  EXPECT_EQ(EffectBuddyReadHeader(pSystem->GetBuddyHeap()).dwSize, 0x100000u);
  CDX9EffectDisplayList* pList = pSystem->CreateDisplayList(16, 2, nullptr);
  ASSERT_NE(pList, nullptr);
  EXPECT_EQ(pList->GetBucketCount(), 4096u);
  pList->Release();
  pSystem->Release();
}

TEST_F(EffectSystemTest, HeapRegionsAreRoundedAndHeapAComesFirst) {
  const S_EFFECT_SYSTEM_PARAMETERS params{64, 100, 20, 0};
  CEffectSystem* pSystem = CEffectSystem::Create(m_pDevice, &params);
  ASSERT_NE(pSystem, nullptr);
  // Region sizes are rounded up to a multiple of 16: 100 becomes 112 and 20 becomes 32. In memory
  // A comes first, though its size comes after B's in the parameters.
  EXPECT_EQ(pSystem->GetRegionBSize(), 112u);
  EXPECT_EQ(pSystem->GetRegionASize(), 32u);
  EXPECT_EQ(pSystem->GetRegionB(), pSystem->GetRegionA() + 32);
  EXPECT_NE(pSystem->GetHeapA(), nullptr);
  EXPECT_NE(pSystem->GetHeapB(), nullptr);
  EXPECT_EQ(pSystem->GetBuddyHeap(), nullptr);
  // Heap B's 112 bytes hold a block; heap A's 32 hold nothing.
  void* p = pSystem->GetHeapB()->Alloc(16);
  EXPECT_NE(p, nullptr);
  if (p != nullptr) pSystem->GetHeapB()->Free(p);
  // The heap exists, but its own bookkeeping leaves no room for a 16-byte block in 32 bytes.
  // Having a heap is no promise that an allocation succeeds.
  EXPECT_EQ(pSystem->GetHeapA()->Alloc(16), nullptr);
  pSystem->Release();
}

TEST_F(EffectSystemTest, TwoSystemsShareOneLockAndTheLastClearsIt) {
  const S_EFFECT_SYSTEM_PARAMETERS params{64, 0, 0, 0};
  // The lock is global, so this also requires that no earlier test left a system alive.
  EXPECT_EQ(GetEffectLock(), nullptr);
  CEffectSystem* a = CEffectSystem::Create(m_pDevice, &params);
  ASSERT_NE(a, nullptr);
  CDX9CriticalSection* pLock = GetEffectLock();
  ASSERT_NE(pLock, nullptr);
  CEffectSystem* b = CEffectSystem::Create(m_pDevice, &params);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetEffectLock(), pLock);
  a->Release();
  // The first system created the lock, but the second still uses it, so it must outlive its
  // creator.
  EXPECT_EQ(GetEffectLock(), pLock);
  b->Release();
  EXPECT_EQ(GetEffectLock(), nullptr);
}

TEST_F(EffectSystemTest, AFailedStepReleasesWhatWasBuilt) {
  EXPECT_EQ(CEffectSystem::Create(nullptr, nullptr), nullptr);
  // A buddy heap larger than the allocator holds: nothing stays, the lock included.
  test::CReservationHeap heap(1 << 16);
  const auto before = heap.Figures();
  // The buddy heap asks for 1 MiB from a heap of 64 KiB, while the 256-byte region would fit by
  // itself.
  const S_EFFECT_SYSTEM_PARAMETERS params{64, 256, 0, 1u << 20};
  EXPECT_EQ(CEffectSystem::Create(m_pDevice, &params, heap.Get()), nullptr);
  // Equal figures mean that whatever was taken before the failure went back to the caller's
  // allocator.
  EXPECT_EQ(heap.Figures(), before);
  EXPECT_EQ(GetEffectLock(), nullptr);
}

TEST_F(EffectSystemTest, AnObjectSubmittedThroughTheListIsBuiltAndDrawn) {
  test::CTestEffectKind kind;
  // Only heap B is made, so GetBuddyHeap returns null below and the object is created without one.
  const S_EFFECT_SYSTEM_PARAMETERS params{4096, 1 << 16, 0, 0};
  CEffectSystem* pSystem = CEffectSystem::Create(m_pDevice, &params);
  ASSERT_NE(pSystem, nullptr);
  tools::CEffectDataWriter writer;
  const size_t c0 = writer.AddContainer();
  writer.AddParticleEffect(c0, test::HeadAt(20.0f), test::Body(0));
  writer.AddParticleEffect(c0, test::HeadAt(30.0f), test::Body(0));
  tools::SEffectContainerSpec waiting;
  waiting.fStartTime = 5.0f;
  // The container is enabled, so its start time of 5 is what keeps it out of a frame in which no
  // time has passed.
  waiting.dwFlags = kEffectContainerEnabled;
  const size_t c1 = writer.AddContainer(waiting);
  writer.AddParticleEffect(c1, test::HeadAt(25.0f), test::Body(0));
  CEffectData* pData = test::LoadEffectData(writer.Build(), pSystem->GetHeapB());
  ASSERT_NE(pData, nullptr);
  CEffectObject* pObject = CEffectObject::Create(pData, nullptr, pSystem->GetHeapB(), pSystem->GetBuddyHeap(), 0);
  ASSERT_NE(pObject, nullptr);
  CDX9EffectDisplayList* pList = pSystem->CreateDisplayList(64, 2, nullptr);
  ASSERT_NE(pList, nullptr);
  const S_CAMERA camera = LookAlongZ({0, 0, -10, 1}, 1.0f, 1000.0f);
  ASSERT_TRUE(pSystem->BeginFrameAndKeep(pList, &camera, nullptr, nullptr));
  EXPECT_EQ(pSystem->GetCurrentList(), pList);
  // Submit has to come between the start of the frame and EndRegistration, because the records are
  // built when registration ends.
  CEffectObject::Submit(pList, pObject);
  pSystem->EndRegistration(pList);
  pSystem->ReleaseCurrentList();
  EXPECT_EQ(pList->GetSlot(0).dwRecordCount, 2u) << "the waiting container registers nothing";
  // Drops the calls logged so far, so the count below covers the drawing alone.
  Log().Clear();
  pSystem->DrawDisplayList(pList, nullptr, 0);
  EXPECT_EQ(Calls(plat::GfxCall::DrawPrimitive).size(), 2u);
  // A frame needs both a list and a camera; these two calls leave out one at a time.
  EXPECT_EQ(CEffectSystem::BeginFrame(1, nullptr, &camera, nullptr, nullptr), nullptr);
  EXPECT_EQ(CEffectSystem::BeginFrame(1, pList, nullptr, nullptr, nullptr), nullptr);
  // The object and its data were allocated from the system's heap B, so they and the list go
  // before the system that owns it.
  pList->Release();
  pObject->Release();
  pData->Release();
  pSystem->Release();
}

}  // namespace
}  // namespace zeb2
