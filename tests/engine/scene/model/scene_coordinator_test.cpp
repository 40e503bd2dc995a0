// Scene coordinators: the entry buffer, insertion into distance buckets with its
// capacity checks, the draw-list layout (opaque front to back, translucent back to
// front), draw hooks and their draw records, abandoned frames, the renders' states
// and the shared draw loop on the headless device.
#include "engine/scene/model/scene_coordinator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/render/dx9_state_codes.h"
#include "tests/engine/scene/model/coordinator_fixture.h"
#include "tests/engine/scene/model/model_object_fixture.h"

namespace zeb2 {
namespace {

using coordinator_test::CoordinatorTest;
using coordinator_test::LayeredModelFile;
using plat::GfxCall;

// --- the entry buffer ------------------------------------------------------------------------

TEST(EntryBufferTest, BlocksFollowEachOtherAndTheCursorWordCountsTheWordsTaken) {
  // The non-zero fill makes the zero read through pCursor below proof that InitEntryBuffer wrote
  // it, not a leftover of fresh memory.
  std::vector<uint32_t> words(16, 0xCDCDCDCDu);
  S_SG_ENTRY_BUFFER buffer;
  InitEntryBuffer(&buffer, words.data(), words.size() * 4);
  ASSERT_NE(buffer.pBase, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.pBase) % 8, 0u);
  // The count word takes a place of its own, so dwUsed starts at 1 while the word's value starts
  // at 0. The two stay one apart: after blocks of 4 and 6 words the word reads 10 and dwUsed reads
  // 11.
  EXPECT_EQ(buffer.dwUsed, 1u);
  EXPECT_EQ(*buffer.pCursor, 0u);

  uint32_t* pA = TakeEntryWords(&buffer, 4);
  ASSERT_EQ(pA, buffer.pBase);
  EXPECT_EQ(*buffer.pCursor, 4u);
  uint32_t* pB = TakeEntryWords(&buffer, 6);
  EXPECT_EQ(pB, pA + 4);
  EXPECT_EQ(*buffer.pCursor, 10u);
  EXPECT_EQ(buffer.dwUsed, 11u);

  // The count word needs its place: what is left is capacity - used.
  const uint32_t dwLeft = buffer.dwCapacity - buffer.dwUsed;
  // The refusal has to leave dwUsed alone, or the next request, which asks for exactly what is
  // left, would fail as well. Once that one is granted, even a single word is too much.
  EXPECT_EQ(TakeEntryWords(&buffer, dwLeft + 1), nullptr);
  EXPECT_NE(TakeEntryWords(&buffer, dwLeft), nullptr);
  EXPECT_EQ(TakeEntryWords(&buffer, 1), nullptr);

  TakeBackEntryBuffer(&buffer);
  EXPECT_EQ(buffer.dwUsed, 1u);
  EXPECT_EQ(TakeEntryWords(&buffer, 4), buffer.pBase);
}

TEST(EntryBufferTest, MisalignedMemoryStartsOnTheNextEightBytes) {
  // Nine words are 36 bytes, enough for the possible 4-byte shift plus the 32 bytes handed to
  // InitEntryBuffer.
  std::vector<uint32_t> words(9, 0);
  S_SG_ENTRY_BUFFER buffer;
  // The vector may start on either kind of 4-byte boundary, so the shift is chosen at run time to
  // make pOdd miss the 8-byte boundary in both cases.
  auto* pOdd = reinterpret_cast<uint8_t*>(words.data()) + (reinterpret_cast<uintptr_t>(words.data()) % 8 == 0 ? 4 : 0);
  InitEntryBuffer(&buffer, pOdd, 32);
  ASSERT_NE(buffer.pBase, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.pBase) % 8, 0u);
  // Moving up to the boundary costs 4 of the 32 bytes. The 28 that remain are 7 words, so the
  // capacity is counted from the aligned start.
  EXPECT_EQ(buffer.dwCapacity, 7u);
}

// Blocks follow each other without padding from a base on 8 bytes. An even count of 4-byte words
// is a multiple of 8 bytes, so each following block keeps that alignment; an odd size would shift
// every block after it.
TEST(EntryBufferTest, BlockSizesComeFromTheRecordsAndStayEven) {
  EXPECT_GE(kPrimSetEntryWords * 4, sizeof(S_SG_PRIMSET_ENTRY));
  EXPECT_GE(kPrimSetDrawRecordWords * 4, sizeof(S_DRAW_RECORD));
  EXPECT_EQ(kPrimSetEntryWords % 2, 0u);
  EXPECT_EQ(kPrimSetDrawRecordWords % 2, 0u);
}

// --- set-up and frames ---------------------------------------------------------------------------

class PrimSetTest : public CoordinatorTest {
 protected:
  // Meshes of the list as (key, entry colour) in record order.
  struct SItem {
    uint32_t dwKey;
    const float* pColour;
    // The defaulted comparison compares pColour as an address, not the four floats behind it.
    // Tests can therefore use all-zero arrays as markers and still tell which insertion a mesh
    // came from.
    bool operator==(const SItem&) const = default;
  };
  // Meaningful only after SceneCoordinatorBuildDrawList, which fills pRecords: the opaque meshes
  // come first and the translucent ones follow directly, so one index runs over both. A mesh
  // without a draw state is reported with a null colour instead of being skipped.
  static std::vector<SItem> Items(const S_SG_PRIMSET_BASE& set) {
    std::vector<SItem> out;
    for (uint32_t i = 0; i < set.dwOpaqueTotal + set.dwTranslucentTotal; ++i) {
      const S_SG_PRIMSET_ITEM& item = set.pRecords[i];
      out.push_back({item.dwKey, item.pState != nullptr ? item.pState->pColour : nullptr});
    }
    return out;
  }
};

TEST_F(PrimSetTest, SetUpLaysOutOneClearedBufferAndOpensNoFrame) {
  CPlainCoordinator coordinator;
  S_SG_PRIMSET_BASE& set = coordinator.GetPrimSet();
  // The three sizes are buckets, records and draw states, in that order.
  ASSERT_TRUE(SetupSceneCoordinatorBuffers(&coordinator, &m_Allocator, 1024, 40, 20));
  EXPECT_EQ(m_Allocator.CountBlocks(), 1);
  EXPECT_EQ(set.dwBucketCount, 1024u);
  EXPECT_EQ(set.nEntryCount, -1);
  // The scale is the distance between neighbouring buckets. Dividing by 1023 and not 1024 puts the
  // last bucket, number 1023, at distance 1.0 exactly.
  EXPECT_FLOAT_EQ(set.fBucketScale, 1.0f / 1023.0f);
  // The bucket table, the records and the draw states lie back to back in the single block, so the
  // start of each part follows from the size of those before it.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(set.pRecords), reinterpret_cast<uint8_t*>(set.ppBuckets) + 1024 * sizeof(void*));
  EXPECT_EQ(reinterpret_cast<uint8_t*>(set.pDrawStates),
            reinterpret_cast<uint8_t*>(set.pRecords) + 40 * sizeof(S_SG_PRIMSET_ITEM));
  EXPECT_EQ(set.dwOpaqueStart, 0u);
  // Before any build, both window sizes hold the full record capacity of 40; it is not shared out
  // between them.
  EXPECT_EQ(set.dwOpaqueSize, 40u);
  EXPECT_EQ(set.dwTranslucentSize, 40u);
  for (uint32_t b = 0; b < 1024; ++b) ASSERT_EQ(set.ppBuckets[b], nullptr);

  // A second set-up gives the first buffer back.
  ASSERT_TRUE(SetupSceneCoordinatorBuffers(&coordinator, &m_Allocator, 8, 4, 4));
  // One block still held and one free counted: the second set-up allocated again and returned the
  // earlier block, so repeated set-ups do not pile up memory.
  EXPECT_EQ(m_Allocator.CountBlocks(), 1);
  EXPECT_EQ(m_Allocator.m_nFrees, 1);
}

TEST_F(PrimSetTest, AFailedSetUpKeepsTheFieldsButRefusesEveryInsertion) {
  CPlainCoordinator coordinator;
  m_Allocator.m_bFail = true;
  EXPECT_FALSE(SetupSceneCoordinatorBuffers(&coordinator, &m_Allocator, 16, 8, 8));
  EXPECT_EQ(coordinator.GetPrimSet().ppBuckets, nullptr);
  // The capacity is stored even though the allocation failed, so a non-zero dwRecordCapacity does
  // not prove that there is a buffer. The null ppBuckets does show it.
  EXPECT_EQ(coordinator.GetPrimSet().dwRecordCapacity, 8u);
  m_Allocator.m_bFail = false;
  EXPECT_FALSE(SetupSceneCoordinatorBuffers(&coordinator, &m_Allocator, 0, 8, 8)) << "no buckets";

  CModelData* pData = Model(LayeredModelFile({0}, {}));
  CModelObject* pObject = Object(pData);
  pData->Release();
  // A frame can be opened without buffers. The insertion is what refuses, and the build still has
  // to get past the null bucket table and close the frame, which brings nEntryCount back to -1.
  ASSERT_TRUE(SceneCoordinatorBeginFrame(&coordinator, &m_EntryBuffer));
  EXPECT_FALSE(SceneCoordinatorInsertModel(&coordinator, pObject, 0.5f, 0, nullptr));
  SceneCoordinatorBuildDrawList(&coordinator);
  EXPECT_EQ(coordinator.GetPrimSet().nEntryCount, -1);
}

TEST_F(PrimSetTest, ABegunFrameIsNotBegunAgain) {
  auto* pCoordinator = Coordinator();
  CModelData* pData = Model(LayeredModelFile({0}, {}));
  CModelObject* pObject = Object(pData);
  // The test drops its own reference here but inserts the object afterwards, so the object must be
  // keeping the model data alive by itself.
  pData->Release();
  S_SG_ENTRY_BUFFER other;
  std::vector<uint32_t> words(256);
  InitEntryBuffer(&other, words.data(), words.size() * 4);

  ASSERT_TRUE(SceneCoordinatorBeginFrame(pCoordinator, &m_EntryBuffer));
  ASSERT_TRUE(SceneCoordinatorInsertModel(pCoordinator, pObject, 0.5f, 0, nullptr));
  // The refused begin must neither reset the count nor swap the buffer. Entries already inserted
  // live in m_EntryBuffer, and the insertion that follows has to join them there.
  EXPECT_FALSE(SceneCoordinatorBeginFrame(pCoordinator, &other));
  EXPECT_EQ(pCoordinator->GetPrimSet().nEntryCount, 1);
  EXPECT_EQ(pCoordinator->GetPrimSet().pEntryBuffer, &m_EntryBuffer);
  ASSERT_TRUE(SceneCoordinatorInsertModel(pCoordinator, pObject, 0.25f, 0, nullptr));
  EXPECT_EQ(pCoordinator->GetPrimSet().dwOpaqueTotal, 2u);
}

// --- the draw list -------------------------------------------------------------------------------

TEST_F(PrimSetTest, EqualDistancesDrawTheLaterInsertionFirst) {
  auto* pCoordinator = Coordinator();
  CModelData* pData = Model(LayeredModelFile({1}, {2}));
  CModelObject* pObject = Object(pData);
  pData->Release();
  const float afFirst[4] = {1, 0, 0, 1};
  const float afSecond[4] = {0, 1, 0, 1};
  const float afNearer[4] = {0, 0, 1, 1};
  ASSERT_TRUE(SceneCoordinatorBeginFrame(pCoordinator, &m_EntryBuffer));
  ASSERT_TRUE(SceneCoordinatorInsertModel(pCoordinator, pObject, 0.5f, 0, afFirst));
  ASSERT_TRUE(SceneCoordinatorInsertModel(pCoordinator, pObject, 0.5f, 0, afSecond));
  // The nearest entry goes in last on purpose. It must come first among the opaque meshes and last
  // among the translucent ones, which insertion order alone would not give in both halves.
  ASSERT_TRUE(SceneCoordinatorInsertModel(pCoordinator, pObject, 0.49f, 0, afNearer));
  SceneCoordinatorBuildDrawList(pCoordinator);

  // Opaque front to back, the later of two equal ones first; translucent back to front.
  EXPECT_EQ(Items(pCoordinator->GetPrimSet()),
            (std::vector<SItem>{
                {1, afNearer}, {1, afSecond}, {1, afFirst}, {2, afFirst}, {2, afSecond}, {2, afNearer}}));
}

TEST_F(PrimSetTest, ModesGroupsAndKeyOffsetsPlaceEveryMeshInItsKeysRun) {
  auto* pCoordinator = Coordinator();
  // Opaque part on keys 3 and 1, translucent part on keys 1 and 0; kind-1 group on key 5.
  CModelData* pData = Model(LayeredModelFile({3, 1}, {1, 0}, {5}));
  CModelObject* pObject = Object(pData);
  pData->Release();
  // All five arrays hold zeros; only their addresses matter, one for each insertion below.
  const float afSplit[4] = {}, afAllTranslucent[4] = {}, afAllOpaque[4] = {}, afKind1[4] = {}, afShifted[4] = {};
  ASSERT_TRUE(SceneCoordinatorBeginFrame(pCoordinator, &m_EntryBuffer));
  // Distance 0 falls in bucket 0, and the pushes below use buckets 3, 5, 7 and 9. Insertion order
  // is therefore also near to far, which makes the expected list easy to read.
  ASSERT_TRUE(SceneCoordinatorInsertModelMode0(pCoordinator, pObject, 0.0f, 0, afSplit));
  // The translucent mode sends the meshes of both parts to the translucent runs, so this entry
  // adds four meshes there, on keys 3, 1, 1 and 0. The opaque mode of the next push does the same
  // for the opaque side.
  ASSERT_TRUE(SceneCoordinatorPushModelAtBucket(pCoordinator, pObject, 3, kPrimSetGroupKind0,
                                                kPrimSetModeTranslucent, 0, 0, afAllTranslucent));
  ASSERT_TRUE(SceneCoordinatorPushModelAtBucket(pCoordinator, pObject, 5, kPrimSetGroupKind0, kPrimSetModeOpaque, 0,
                                                0, afAllOpaque));
  ASSERT_TRUE(SceneCoordinatorPushModelAtBucket(pCoordinator, pObject, 7, kPrimSetGroupKind1, kPrimSetModeSplit, 0, 0,
                                                afKind1));
  // Key offset 61: keys 3 and 1 become 64 (left out) and 62; translucent 62 and 61.
  ASSERT_TRUE(SceneCoordinatorPushModelAtBucket(pCoordinator, pObject, 9, kPrimSetGroupKind0, kPrimSetModeSplit, 0,
                                                61, afShifted));
  const S_SG_PRIMSET_BASE& set = pCoordinator->GetPrimSet();
  // The terms are the split entry, the all-opaque one, the kind-1 group and the shifted entry,
  // which keeps one mesh of two because key 64 is dropped. An out-of-range key loses only its own
  // mesh; the insertion still succeeds.
  EXPECT_EQ(set.dwOpaqueTotal, 2u + 4u + 1u + 1u);
  // Two meshes come from the split entry, four from the all-translucent one and two from the
  // shifted one. The kind-1 group adds none here.
  EXPECT_EQ(set.dwTranslucentTotal, 2u + 4u + 2u);
  // Key 1 gets one opaque mesh from the split entry and two from the all-opaque entry, whose two
  // parts both contain that key. The translucent count for key 1 comes about in the same way.
  EXPECT_EQ(set.adwOpaqueCount[1], 3u);
  EXPECT_EQ(set.adwTranslucentCount[1], 3u);
  EXPECT_EQ(set.adwTranslucentCount[0], 2u);
  SceneCoordinatorBuildDrawList(pCoordinator);

  EXPECT_EQ(Items(set), (std::vector<SItem>{
                            // opaque, key by key, near to far
                            {0, afAllOpaque},
                            {1, afSplit},
                            {1, afAllOpaque},
                            {1, afAllOpaque},
                            {3, afSplit},
                            {3, afAllOpaque},
                            {5, afKind1},
                            {62, afShifted},
                            // translucent, key by key, far to near; meshes of one entry in
                            // mesh order
                            {0, afAllTranslucent},
                            {0, afSplit},
                            {1, afAllTranslucent},
                            {1, afAllTranslucent},
                            {1, afSplit},
                            {3, afAllTranslucent},
                            {61, afShifted},
                            {62, afShifted},
                        }));
  // Buckets are emptied, the frame closed.
  for (uint32_t b = 0; b < set.dwBucketCount; ++b) EXPECT_EQ(set.ppBuckets[b], nullptr);
  EXPECT_EQ(set.nEntryCount, -1);
  EXPECT_EQ(set.pEntryBuffer, nullptr);
  // Draw states are counted per entry, not per mesh: the sixteen records above share five states,
  // one for each insertion.
  EXPECT_EQ(set.dwDrawStatesUsed, 5u);
}

TEST_F(PrimSetTest, DistancesOutsideZeroToOneAreClampedBeforeTheBucket) {
  // With 16 buckets a distance is multiplied by 15 and cut down to a whole number, so 0.5 gives
  // 7.5 and lands in bucket 7. Only 1.0 or more reaches bucket 15.
  auto* pCoordinator = Coordinator(16);
  CModelData* pData = Model(LayeredModelFile({0}, {}));
  CModelObject* pObject = Object(pData);
  pData->Release();
  // The not-a-number case guards the form of the clamp. Such a value fails every ordered
  // comparison, so the clamp must turn a failed comparison into 0 before the product becomes a
  // bucket index.
  const struct {
    float fDistance;
    uint32_t dwBucket;
    float fStored;
  } kCases[] = {
      {-3.0f, 0, 0.0f},
      {std::numeric_limits<float>::quiet_NaN(), 0, 0.0f},
      {7.0f, 15, 1.0f},
      {std::numeric_limits<float>::infinity(), 15, 1.0f},
      {0.5f, 7, 0.5f},
      {1.0f, 15, 1.0f},
  };
  for (const auto& c : kCases) {
    ASSERT_TRUE(SceneCoordinatorBeginFrame(pCoordinator, &m_EntryBuffer));
    ASSERT_TRUE(SceneCoordinatorInsertModel(pCoordinator, pObject, c.fDistance, 0, nullptr)) << c.fDistance;
    // The entry has to be looked up before the build, which empties the buckets.
    const S_SG_PRIMSET_ENTRY* pEntry = pCoordinator->GetPrimSet().ppBuckets[c.dwBucket];
    ASSERT_NE(pEntry, nullptr) << c.fDistance;
    EXPECT_EQ(pEntry->fDistance, c.fStored);
    SceneCoordinatorBuildDrawList(pCoordinator);
    // The words go back only after the build. While the frame is open its entries live in them,
    // and taking them back then would abandon the frame.
    TakeBackEntryBuffer(&m_EntryBuffer);
  }
  // A bucket outside the table is refused.
  ASSERT_TRUE(SceneCoordinatorBeginFrame(pCoordinator, &m_EntryBuffer));
  // Bucket 16 is the first one past a table of 16. The refusal leaves the frame usable, as the
  // push into bucket 15 shows.
  EXPECT_FALSE(SceneCoordinatorPushModelAtBucket(pCoordinator, pObject, 16, kPrimSetGroupKind0, 0, 0, 0, nullptr));
  ASSERT_TRUE(SceneCoordinatorPushModelAtBucket(pCoordinator, pObject, 15, kPrimSetGroupKind0, 0, 0, 0, nullptr));
  // A push by bucket gets its distance from the bucket number and the scale: 15 times 1/15 is 1.0.
  EXPECT_FLOAT_EQ(pCoordinator->GetPrimSet().ppBuckets[15]->fDistance, 1.0f);
}

TEST_F(PrimSetTest, AThousandRandomInsertionsGiveSortedRuns) {
  constexpr uint32_t kModels = 30;
  constexpr uint32_t kInsertions = 1000;
  // A model has at most 3 opaque and 2 translucent meshes, so 1000 insertions need at most 5000
  // records, below the 6000 asked for. Each insertion needs one draw state, hence kInsertions for
  // the last size.
  auto* pCoordinator = Coordinator(1024, 6000, kInsertions);
  // The fixed seed gives the same sequence on every run, so a failure can be repeated.
  std::mt19937 random(26);
  std::vector<CModelObject*> objects;
  std::vector<std::vector<uint32_t>> opaqueKeys, translucentKeys;
  for (uint32_t m = 0; m < kModels; ++m) {
    std::vector<uint32_t> a, b;
    // The bound n is drawn once, in the loop's initialiser, and not again at each step. It gives
    // one to three opaque meshes here and none to two translucent ones in the next line.
    for (uint32_t k = 0, n = 1 + random() % 3; k < n; ++k) a.push_back(random() % 4);
    for (uint32_t k = 0, n = random() % 3; k < n; ++k) b.push_back(random() % 4);
    CModelData* pData = Model(LayeredModelFile(a, b));
    objects.push_back(Object(pData));
    pData->Release();
    opaqueKeys.push_back(a);
    translucentKeys.push_back(b);
  }
  std::vector<float> distances(kInsertions);
  std::vector<uint32_t> model(kInsertions);
  // The addresses of these elements identify the insertions, so the vector gets its full size at
  // once; growing it later could move the elements and leave the entries with dangling colour
  // pointers.
  std::vector<S_VECTOR4> colours(kInsertions);
  ASSERT_TRUE(SceneCoordinatorBeginFrame(pCoordinator, &m_EntryBuffer));
  for (uint32_t i = 0; i < kInsertions; ++i) {
    // Coarse distances so that many tie.
    distances[i] = static_cast<float>(random() % 300) / 299.0f;
    model[i] = static_cast<uint32_t>(random() % kModels);
    ASSERT_TRUE(SceneCoordinatorInsertModel(pCoordinator, objects[model[i]], distances[i], 0, &colours[i].x));
  }
  SceneCoordinatorBuildDrawList(pCoordinator);

  // The order a sort gives: by distance, the later of equal ones first.
  std::vector<uint32_t> order(kInsertions);
  for (uint32_t i = 0; i < kInsertions; ++i) order[i] = i;
  // Comparing the indices of equal distances leaves no two elements equivalent. The result is
  // therefore unique, although std::sort does not keep the order of equal elements.
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return distances[a] != distances[b] ? distances[a] < distances[b] : a > b;
  });
  std::vector<SItem> expected;
  // The key is the outer loop because runs are laid out key by key, with distance deciding only
  // within a run. A model that carries the same key twice adds two neighbouring items.
  for (uint32_t k = 0; k < 4; ++k)
    for (uint32_t i : order)
      for (uint32_t key : opaqueKeys[model[i]])
        if (key == k) expected.push_back({k, &colours[i].x});
  // Only the walk over the entries is reversed. The meshes of one model keep their forward order,
  // so reversing the whole opaque-style list would give a wrong expectation.
  for (uint32_t k = 0; k < 4; ++k)
    for (auto it = order.rbegin(); it != order.rend(); ++it)
      for (uint32_t key : translucentKeys[model[*it]])
        if (key == k) expected.push_back({k, &colours[*it].x});
  EXPECT_EQ(Items(pCoordinator->GetPrimSet()), expected);
}

// Each capacity refuses the insertion that would pass it and changes nothing then.
TEST_F(PrimSetTest, InsertionsBeyondAnyCapacityAreRefused) {
  CModelData* pData = Model(LayeredModelFile({0, 1}, {2}));
  CModelObject* pObject = Object(pData);
  pData->Release();
  // In each case one limit is tight and the others are generous. With three meshes to an
  // insertion, 7 records take two insertions, 6 records in all; the third would need 9. Four draw
  // states take four insertions, and room for three entries takes three.
  const struct {
    const char* pszName;
    uint32_t dwRecords;
    uint32_t dwStates;
    uint32_t dwBufferWords;
    uint32_t dwAccepted;
  } kCases[] = {
      {"records", 7, 100, 4096, 2},                            // three meshes each
      {"draw states", 100, 4, 4096, 4},
      {"entry buffer", 100, 100, 1 + 3 * kPrimSetEntryWords, 3},  // the count word needs one
  };
  for (const auto& c : kCases) {
    CPlainCoordinator coordinator;
    ASSERT_TRUE(SetupSceneCoordinatorBuffers(&coordinator, &m_Allocator, 16, c.dwRecords, c.dwStates));
    std::vector<uint32_t> words(c.dwBufferWords);
    S_SG_ENTRY_BUFFER buffer;
    InitEntryBuffer(&buffer, words.data(), words.size() * 4);
    ASSERT_TRUE(SceneCoordinatorBeginFrame(&coordinator, &buffer));
    uint32_t dwAccepted = 0;
    // Twenty attempts go well past every limit, so refusals are repeated. If a refused insertion
    // used up anything, the counts checked afterwards would drift.
    for (uint32_t i = 0; i < 20; ++i)
      dwAccepted += SceneCoordinatorInsertModel(&coordinator, pObject, 0.1f * (i % 10), 0, nullptr);
    EXPECT_EQ(dwAccepted, c.dwAccepted) << c.pszName;
    const S_SG_PRIMSET_BASE& set = coordinator.GetPrimSet();
    EXPECT_EQ(set.nEntryCount, static_cast<int32_t>(c.dwAccepted)) << c.pszName;
    // An exact multiple of three shows that no insertion was taken in part. With 7 records the
    // total stays at 6 even though one more mesh would have fitted.
    EXPECT_EQ(set.dwOpaqueTotal + set.dwTranslucentTotal, 3 * c.dwAccepted) << c.pszName;
    SceneCoordinatorBuildDrawList(&coordinator);
    EXPECT_EQ(Items(set).size(), 3 * c.dwAccepted) << c.pszName;
  }
}

// --- draw hooks and draw records ------------------------------------------------------------

class DrawHookTest : public PrimSetTest {
 protected:
  // The cache takes a plain function pointer, so the hook is static and exchanges data with the
  // test through static members. It recognises an entry by its colour address, and returning false
  // refuses that entry.
  static bool Hook(IModelAttachment*, const S_SG_PRIMSET_ENTRY* pEntry) {
    s_Seen.push_back(pEntry->pColour);
    return pEntry->pColour != s_pRefused;
  }
  void SetUp() override {
    PrimSetTest::SetUp();
    // Static members outlive a single test, so each test has to start by clearing what the
    // previous one recorded.
    s_Seen.clear();
    // No test inserts this address, so nothing is refused by default. A null pointer would not do
    // as the default, because tests also insert entries with a null colour.
    s_pRefused = s_afNever;
    m_Cache.m_pfnHook = &Hook;
  }
  static inline std::vector<const float*> s_Seen;
  static inline const float s_afNever[4] = {};
  static inline const float* s_pRefused = s_afNever;
  CDrawRecordCache m_Cache;
};

TEST_F(DrawHookTest, ARefusedEntryStillCountsAsSeenAndTheNextDrawCarriesIt) {
  auto* pCoordinator = Coordinator();
  CModelData* pData = Model(LayeredModelFile({0}, {}, {}, 2));
  CModelObject* pObject = Object(pData);
  CModelObject* pOther = Object(pData, 1);
  pData->Release();
  pObject->m_pDrawRecordCache = &m_Cache;
  pOther->m_pDrawRecordCache = &m_Cache;
  *m_Cache.GetIndexCounter() = 100;
  const float afA[4] = {}, afB[4] = {}, afC[4] = {}, afD[4] = {};
  // The nearest entry is the refused one, so a later draw from the same slot is left to carry its
  // instance.
  s_pRefused = afA;

  ASSERT_TRUE(SceneCoordinatorBeginFrame(pCoordinator, &m_EntryBuffer));
  const uint32_t dwUsedBefore = m_EntryBuffer.dwUsed;
  ASSERT_TRUE(SceneCoordinatorInsertModel(pCoordinator, pObject, 0.1f, 0, afA));
  ASSERT_TRUE(SceneCoordinatorInsertModel(pCoordinator, pObject, 0.2f, 0, afB));
  ASSERT_TRUE(SceneCoordinatorInsertModel(pCoordinator, pOther, 0.3f, 0, afC));
  ASSERT_TRUE(SceneCoordinatorInsertModel(pCoordinator, pObject, 0.4f, 0, afD));
  // One draw record for the set, registered with the object's cache.
  EXPECT_EQ(m_EntryBuffer.dwUsed - dwUsedBefore, 4 * kPrimSetEntryWords + kPrimSetDrawRecordWords);
  // The record is looked up by the primitive set's address, so one cache can tell the records of
  // different coordinators apart.
  S_DRAW_RECORD* pRecord = m_Cache.Find(&pCoordinator->GetPrimSet());
  ASSERT_NE(pRecord, nullptr);
  // Registrations are counted at insertion, before the draw list is built: A, B and D on slot 0
  // and C on slot 1. Entry A is included although the hook will refuse it.
  EXPECT_EQ(pRecord->awCount[0], 3u);
  EXPECT_EQ(pRecord->awCount[1], 1u);
  EXPECT_EQ(pRecord->wTotal, 4u);
  EXPECT_EQ(pCoordinator->GetPrimSet().ppBuckets[1]->pNodeMatrix, nullptr);  // no parent, no bound matrix

  SceneCoordinatorBuildDrawList(pCoordinator);
  // All four entries reach the hook, near to far. A refusal does not hide the entries behind it.
  EXPECT_EQ(s_Seen, (std::vector<const float*>{afA, afB, afC, afD}));
  const S_SG_PRIMSET_BASE& set = pCoordinator->GetPrimSet();
  // The refused entry takes no draw state, so indices 0, 1 and 2 belong to B, C and D.
  ASSERT_EQ(set.dwDrawStatesUsed, 3u);
  // Slot 0 starts at 100 (the shared counter), slot 1 after slot 0's three.
  EXPECT_EQ(set.pDrawStates[0].wInstanceStart, 100u);
  EXPECT_EQ(set.pDrawStates[0].wInstanceCount, 2u);  // the refused entry rides along
  EXPECT_EQ(set.pDrawStates[1].wInstanceStart, 103u);
  EXPECT_EQ(set.pDrawStates[1].wInstanceCount, 1u);
  EXPECT_EQ(set.pDrawStates[2].wInstanceStart, 102u);
  EXPECT_EQ(set.pDrawStates[2].wInstanceCount, 1u);
  // The shared counter moves on by all four registrations, from 100 to 104, and not by the three
  // draws.
  EXPECT_EQ(*m_Cache.GetIndexCounter(), 104u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(set.pDrawStates[i].pColour, nullptr);  // instanced: white
  // The refused entry's mesh is in the list without a state.
  ASSERT_EQ(set.dwOpaqueTotal, 4u);
  // Code that walks the records must allow for a null pState: a refused mesh keeps its place in
  // the run and in dwOpaqueTotal.
  EXPECT_EQ(set.pRecords[0].pState, nullptr);
  // Every registration was drawn or refused: the record left the cache.
  EXPECT_EQ(m_Cache.Find(&set), nullptr);
}

TEST_F(DrawHookTest, ACacheWithoutHookGivesItsDefaultInstanceCount) {
  auto* pCoordinator = Coordinator();
  CModelData* pData = Model(LayeredModelFile({0}, {}));
  CModelObject* pObject = Object(pData);
  pData->Release();
  // Without a hook no draw record is registered, so the draw state takes the cache's default
  // count, starts at instance 0 and keeps the entry's own colour.
  m_Cache.m_pfnHook = nullptr;
  m_Cache.m_dwDefaultCount = 7;
  pObject->m_pDrawRecordCache = &m_Cache;
  const float afColour[4] = {};
  ASSERT_TRUE(SceneCoordinatorBeginFrame(pCoordinator, &m_EntryBuffer));
  ASSERT_TRUE(SceneCoordinatorInsertModel(pCoordinator, pObject, 0.1f, 0, afColour));
  SceneCoordinatorBuildDrawList(pCoordinator);
  const S_SG_PRIMSET_DRAW_STATE& state = pCoordinator->GetPrimSet().pDrawStates[0];
  EXPECT_EQ(state.wInstanceCount, 7u);
  EXPECT_EQ(state.wInstanceStart, 0u);
  EXPECT_EQ(state.pColour, afColour);
  EXPECT_EQ(m_Cache.GetHead(), nullptr);
}

TEST_F(DrawHookTest, TakingTheWordsBackAbandonsAnUnbuiltFrame) {
  auto* pCoordinator = Coordinator();
  CModelData* pData = Model(LayeredModelFile({0}, {1}));
  CModelObject* pObject = Object(pData);
  pData->Release();
  pObject->m_pDrawRecordCache = &m_Cache;
  ASSERT_TRUE(SceneCoordinatorBeginFrame(pCoordinator, &m_EntryBuffer));
  ASSERT_TRUE(SceneCoordinatorInsertModel(pCoordinator, pObject, 0.1f, 0, nullptr));
  // This makes sure a record is registered at all; otherwise the null head checked after the
  // take-back would prove nothing.
  ASSERT_NE(m_Cache.GetHead(), nullptr);

  // The entries and the draw record both live in the buffer's words, so handing these out again
  // while the buckets or the cache still pointed at them would leave dangling pointers. Both have
  // to be unlinked here.
  TakeBackEntryBuffer(&m_EntryBuffer);
  const S_SG_PRIMSET_BASE& set = pCoordinator->GetPrimSet();
  EXPECT_EQ(m_Cache.GetHead(), nullptr) << "the draw record lived in the words taken back";
  EXPECT_EQ(set.nEntryCount, -1);
  EXPECT_EQ(set.dwOpaqueTotal + set.dwTranslucentTotal, 0u);
  for (uint32_t b = 0; b < set.dwBucketCount; ++b) EXPECT_EQ(set.ppBuckets[b], nullptr);
  EXPECT_EQ(m_EntryBuffer.pBegun, nullptr);

  // The next frame starts clean.
  ASSERT_TRUE(SceneCoordinatorBeginFrame(pCoordinator, &m_EntryBuffer));
  ASSERT_TRUE(SceneCoordinatorInsertModel(pCoordinator, pObject, 0.1f, 0, nullptr));
  SceneCoordinatorBuildDrawList(pCoordinator);
  // One state means that only the new insertion counts; an entry surviving from the abandoned
  // frame would make it two. The insertion's opaque and translucent meshes share that state.
  EXPECT_EQ(set.dwDrawStatesUsed, 1u);
}

TEST_F(DrawHookTest, DestroyingACoordinatorWithAnOpenFrameLetsItsRecordsGo) {
  CModelData* pData = Model(LayeredModelFile({0}, {}));
  CModelObject* pObject = Object(pData);
  pData->Release();
  pObject->m_pDrawRecordCache = &m_Cache;
  {
    // The inner scope destroys the coordinator while its frame is open. The cache and the entry
    // buffer live on, so the destructor must remove what they hold of this frame and also return
    // the coordinator's own block.
    CPlainCoordinator coordinator;
    ASSERT_TRUE(SetupSceneCoordinatorBuffers(&coordinator, &m_Allocator, 4, 4, 4));
    ASSERT_TRUE(SceneCoordinatorBeginFrame(&coordinator, &m_EntryBuffer));
    ASSERT_TRUE(SceneCoordinatorInsertModel(&coordinator, pObject, 0.1f, 0, nullptr));
  }
  EXPECT_EQ(m_Cache.GetHead(), nullptr);
  EXPECT_EQ(m_EntryBuffer.pBegun, nullptr);
  EXPECT_EQ(m_Allocator.CountBlocks(), 0);
}

// --- renders and the draw loop ----------------------------------------------------------------

class RenderTest : public PrimSetTest {
 protected:
  // Begins a frame, inserts each (object, distance, colour), builds.
  template <class TCoordinator>
  void Frame(TCoordinator* pCoordinator, std::initializer_list<std::pair<CModelObject*, float>> inserts) {
    // A failed ASSERT returns only from this helper, not from the test that called it, so the
    // test's own checks still run afterwards.
    ASSERT_TRUE(SceneCoordinatorBeginFrame(pCoordinator, &m_EntryBuffer));
    for (const auto& [pObject, fDistance] : inserts)
      ASSERT_TRUE(SceneCoordinatorInsertModelMode0(pCoordinator, pObject, fDistance, 0, nullptr));
    SceneCoordinatorBuildDrawList(pCoordinator);
  }
};

TEST_F(RenderTest, TheTemplateRenderDrawsOpaqueThenTranslucentWithTheirStates) {
  MakeShader({0, 1});
  auto* pCoordinator = Coordinator();
  CModelData* pData = Model(LayeredModelFile({0}, {1}));
  CModelObject* pObject = Object(pData);
  pData->Release();
  Frame(pCoordinator, {{pObject, 0.2f}, {pObject, 0.7f}});
  // These settings differ from what the render needs. Alpha test in particular starts enabled, so
  // the opaque window has to send the 0 that the list below expects first.
  m_pDevice->SetZFunc(7);
  m_pDevice->SetAlphaTestEnable(true);
  m_pDevice->SetAlphaFunc(7, 0);
  BeginDraw();
  pCoordinator->Render(m_pScene);

  // Two insertions of a model with one opaque and one translucent mesh give four draws.
  EXPECT_EQ(Calls(GfxCall::DrawIndexedPrimitive).size(), 4u);
  uint32_t dwValue = 0;
  ASSERT_TRUE(LastRenderState(plat::D3DRS_ZFUNC, &dwValue));
  EXPECT_EQ(dwValue, plat::D3DCMP_LESSEQUAL);
  // Alpha test off for the opaque window, on for the translucent one.
  std::vector<uint32_t> alphaTest;
  for (const auto& [state, value] : SentRenderStates())
    if (state == plat::D3DRS_ALPHATESTENABLE) alphaTest.push_back(value);
  EXPECT_EQ(alphaTest, (std::vector<uint32_t>{0, 1}));
  // The translucent window runs last, so its alpha function, reference value and blending are what
  // the device is left with.
  EXPECT_EQ(m_pDevice->GetAlphaFunc(), kPrimSetCompareGreater);
  EXPECT_EQ(m_pDevice->GetAlphaRef(), 100u);
  EXPECT_EQ(m_pDevice->GetAlphaBlendState(), 1u);
  EXPECT_EQ(m_pDevice->GetZEnableState(), 1u);
}

TEST_F(RenderTest, EmptyWindowsSetNoStateAndAnUnbuiltFrameDrawsNothing) {
  MakeShader({0, 1});
  auto* pCoordinator = Coordinator();
  CModelData* pData = Model(LayeredModelFile({0}, {1}));
  CModelObject* pObject = Object(pData);
  pData->Release();
  // A frame with no insertions is still begun and built, so both windows are empty and not merely
  // stale. None of the four ways to draw may then send even a state change.
  Frame(pCoordinator, {});
  BeginDraw();
  pCoordinator->Render(m_pScene);
  RenderPrimSetAlphaRef(&pCoordinator->GetPrimSet(), m_pScene, 150);
  DrawPrimSetAlphaTested(&pCoordinator->GetPrimSet(), m_pScene, 150);
  DrawPrimSetTranslucent(&pCoordinator->GetPrimSet(), m_pScene, 150);
  EXPECT_EQ(Log().Size(), 0u);

  // Begun and filled but not built: its records are last frame's.
  Frame(pCoordinator, {{pObject, 0.5f}});
  // Opening the frame again leaves the records of the previous build in place, so drawing now
  // would show old meshes. The open frame alone must stop the render.
  ASSERT_TRUE(SceneCoordinatorBeginFrame(pCoordinator, &m_EntryBuffer));
  ASSERT_TRUE(SceneCoordinatorInsertModel(pCoordinator, pObject, 0.5f, 0, nullptr));
  // Clearing here limits the check to what this one Render call sends.
  Log().Clear();
  pCoordinator->Render(m_pScene);
  EXPECT_EQ(Log().Size(), 0u);
}

TEST_F(RenderTest, PassesRunOverTheWholeRunOrRecordByRecord) {
  CModelData* pData = Model(LayeredModelFile({0}, {}));
  CModelObject* pObject = Object(pData);
  pData->Release();
  for (const bool bPerRecord : {false, true}) {
    // The shader has two passes and the frame three records, so either way there are six draws;
    // only their order differs.
    CShader* pShader = MakeShader({0}, 2, bPerRecord);
    auto* pCoordinator = Coordinator();
    Frame(pCoordinator, {{pObject, 0.1f}, {pObject, 0.2f}, {pObject, 0.3f}});
    BeginDraw();
    pCoordinator->Render(m_pScene);
    const std::vector<const void*> programs = ProgramAtEachDraw();
    EndDraw();
    ASSERT_EQ(programs.size(), 6u) << bPerRecord;
    const void* p0 = programs[0];
    // Record by record, the second draw already uses the second pass. Over the whole run that pass
    // begins only after all three records, at index 3.
    const void* p1 = bPerRecord ? programs[1] : programs[3];
    EXPECT_NE(p0, p1);
    const std::vector<const void*> expected =
        bPerRecord ? std::vector<const void*>{p0, p1, p0, p1, p0, p1}
                   : std::vector<const void*>{p0, p0, p0, p1, p1, p1};
    EXPECT_EQ(programs, expected) << bPerRecord;
    // An index of -1 means that no pass is left open once the run has been drawn.
    EXPECT_EQ(pShader->GetPassIndex(), -1);
  }
}

// A shader whose begin fails.
class CFailingShader : public CStandardShader {
 public:
  // Reports failure without doing anything, which lets a test check that the draw loop heeds the
  // result of Begin.
  bool Begin() override { return false; }
};

TEST_F(RenderTest, RunsWithoutShaderOrWithAFailingBeginArePassedOver) {
  // Of the three layers, 0 has a working shader, 1 has none and 2 has one that cannot begin. With
  // two objects, only the two draws of layer 0 remain.
  MakeShader({0});
  MakeShader<CFailingShader>({2});
  // Layer 1 has no shader.
  CModelData* pData = Model(LayeredModelFile({0, 1, 2}, {}));
  CModelObject* pObject = Object(pData);
  pData->Release();
  auto* pCoordinator = Coordinator();
  Frame(pCoordinator, {{pObject, 0.1f}, {pObject, 0.2f}});
  BeginDraw();
  pCoordinator->Render(m_pScene);
  EXPECT_EQ(Calls(GfxCall::DrawIndexedPrimitive).size(), 2u);  // layer 0 only
  EXPECT_EQ(m_pScene->GetCurrentShader(), nullptr) << "the failing shader did not become current";
}

TEST_F(RenderTest, EntryFlagsTurnCullingOffPerPassKindAndTheModeComesBack) {
  MakeShader({0, 1});
  CModelData* pData = Model(LayeredModelFile({0}, {1}));
  CModelObject* pObject = Object(pData);
  pData->Release();
  // This is the mode that must come back after the records that turn culling off.
  m_pDevice->SetCullMode(plat::D3DCULL_CCW);
  auto* pCoordinator = Coordinator();
  ASSERT_TRUE(SceneCoordinatorBeginFrame(pCoordinator, &m_EntryBuffer));
  // The opaque and the translucent mesh belong to one entry and share its flags. The culling
  // choice must therefore look at the kind of pass as well as at the entry, or the translucent
  // draw would also lose culling.
  ASSERT_TRUE(SceneCoordinatorPushModelAtBucket(pCoordinator, pObject, 1, kPrimSetGroupKind0, kPrimSetModeSplit,
                                                kPrimSetFlagNoCullOpaque, 0, nullptr));
  SceneCoordinatorBuildDrawList(pCoordinator);
  BeginDraw();
  pCoordinator->Render(m_pScene);
  // Opaque draw with culling off, then the translucent one with the remembered mode.
  std::vector<uint32_t> cull;
  for (const auto& [state, value] : SentRenderStates())
    if (state == plat::D3DRS_CULLMODE) cull.push_back(value);
  EXPECT_EQ(cull, (std::vector<uint32_t>{plat::D3DCULL_NONE, plat::D3DCULL_CCW}));
  EXPECT_EQ(m_pDevice->GetCullMode(), plat::D3DCULL_CCW);

  // Translucent pass kind: the translucent flag applies instead.
  ASSERT_TRUE(SceneCoordinatorBeginFrame(pCoordinator, &m_EntryBuffer));
  ASSERT_TRUE(SceneCoordinatorPushModelAtBucket(pCoordinator, pObject, 1, kPrimSetGroupKind0, kPrimSetModeSplit,
                                                kPrimSetFlagNoCullTranslucent, 0, nullptr));
  SceneCoordinatorBuildDrawList(pCoordinator);
  Log().Clear();
  // Only one record is drawn, so the second cull value cannot come from a following record: the
  // draw itself has to restore the remembered mode when it ends.
  DrawPrimSetTranslucent(&pCoordinator->GetPrimSet(), m_pScene, 10);
  cull.clear();
  for (const auto& [state, value] : SentRenderStates())
    if (state == plat::D3DRS_CULLMODE) cull.push_back(value);
  EXPECT_EQ(cull, (std::vector<uint32_t>{plat::D3DCULL_NONE, plat::D3DCULL_CCW}));
  EXPECT_EQ(Calls(GfxCall::DrawIndexedPrimitive).size(), 1u);
}

TEST_F(RenderTest, EachRecordSetsItsColourFogAndModeAndTheModelsLights) {
  MakeShader({0});
  CModelData* pData = Model(LayeredModelFile({0}, {}));
  CModelObject* pPlain = Object(pData);
  CModelObject* pLit = Object(pData);
  pData->Release();
  CSceneContext* pOwnLights = m_pScene->CreateSceneContext(0x8001);
  ASSERT_NE(pOwnLights, nullptr);
  pOwnLights->SetMode(CSceneContext::kModeAdd);
  // Only pLit has a light context of its own. The plain object has to be drawn with the scene's
  // context, so the two records can be told apart by the applied one.
  pLit->m_pLightContext = pOwnLights;
  const float afRed[4] = {1, 0, 0, 0.5f};
  auto* pCoordinator = Coordinator();
  ASSERT_TRUE(SceneCoordinatorBeginFrame(pCoordinator, &m_EntryBuffer));
  ASSERT_TRUE(SceneCoordinatorPushModelAtBucket(pCoordinator, pPlain, 1, kPrimSetGroupKind0, 0, 3, 0, afRed));
  ASSERT_TRUE(SceneCoordinatorPushModelAtBucket(pCoordinator, pLit, 2, kPrimSetGroupKind0, 0,
                                                kPrimSetFlagNoFog | 1, 0, nullptr));
  SceneCoordinatorBuildDrawList(pCoordinator);
  uint32_t adwFog[kPassConstantCount] = {};
  // The pass asks for fog, so the record's no-fog flag has something to switch off; without this
  // both records would look the same.
  adwFog[kPassFogWanted] = 1;
  BeginDraw(adwFog);

  // The context is shared by the calls below and carries the previous draw state from one to the
  // next, as a longer range would.
  S_SG_DRAW_CONTEXT context;
  const S_SG_PRIMSET_BASE& set = pCoordinator->GetPrimSet();
  // A range of one record at a time lets the manager's state be read between records. Record 0 is
  // the plain object, since bucket 1 is nearer than bucket 2.
  SceneCoordinatorDrawRange(m_pScene, &context, set.pRecords, 1);
  EXPECT_TRUE(Vec4Equal(&m_pManager->GetModulationColour(), reinterpret_cast<const S_VECTOR4*>(afRed)));
  EXPECT_TRUE(m_pManager->IsFogEnabled());
  EXPECT_EQ(m_pManager->GetModeWord(), 3u);
  EXPECT_EQ(m_pScene->GetAppliedContext(), m_pContext);

  SceneCoordinatorDrawRange(m_pScene, &context, set.pRecords + 1, 1);
  const S_VECTOR4 vWhite = {1, 1, 1, 1};
  // A null colour has to be set as white explicitly; otherwise the red of the record before would
  // stay in effect.
  EXPECT_TRUE(Vec4Equal(&m_pManager->GetModulationColour(), &vWhite));
  EXPECT_FALSE(m_pManager->IsFogEnabled());
  // The entry's flags were the no-fog flag combined with 1, and only the 1 arrives here: the fog
  // flag is kept out of the mode word.
  EXPECT_EQ(m_pManager->GetModeWord(), 1u);
  EXPECT_EQ(m_pScene->GetAppliedContext(), pOwnLights);
  EXPECT_EQ(context.pPreviousState, set.pRecords[1].pState);

  // A cull-only scene leaves all of that alone.
  m_pScene->SetCullOnly(true);
  // Record 0 would normally bring back mode 3 and the scene's lights. Both stay as record 1 left
  // them, which shows that the record's settings were skipped.
  SceneCoordinatorDrawRange(m_pScene, &context, set.pRecords, 1);
  EXPECT_EQ(m_pManager->GetModeWord(), 1u);
  EXPECT_EQ(m_pScene->GetAppliedContext(), pOwnLights);
  m_pScene->SetCullOnly(false);
  EndDraw();
  // The object lets go of the context before the test releases it, so the object is not left
  // pointing at a released context.
  pLit->m_pLightContext = nullptr;
  CDX9System::ReleaseResource(pOwnLights);
}

// --- shared utilities ------------------------------------------------------------------------

TEST_F(RenderTest, SwitchShaderBeginsOnlyAShaderThatIsNotCurrent) {
  CShader* pA = MakeShader({});
  CShader* pB = MakeShader({});
  BeginDraw();
  EXPECT_TRUE(SwitchShader(m_pScene, pA));
  EXPECT_EQ(m_pScene->GetCurrentShader(), pA);
  // The log is emptied so that the repeated switch to pA can be shown to send nothing at all.
  Log().Clear();
  EXPECT_TRUE(SwitchShader(m_pScene, pA));
  EXPECT_EQ(Log().Size(), 0u) << "nothing begun again";
  EXPECT_TRUE(SwitchShader(m_pScene, pB));
  EXPECT_EQ(m_pScene->GetCurrentShader(), pB);
  EXPECT_GT(Log().Size(), 0u);
  // A null shader is a valid request: it leaves no shader current and counts as success.
  EXPECT_TRUE(SwitchShader(m_pScene, nullptr));
  EXPECT_EQ(m_pScene->GetCurrentShader(), nullptr);
}

TEST_F(RenderTest, AModeValueIsHandedOnOnlyWhenItChanges) {
  CShader* pShader = MakeShader({});
  CShaderParamBlock* pSwitch = m_pManager->GetSwitchBlock();
  SetShaderModeValue(pShader, 2);
  EXPECT_EQ(m_pManager->GetModeWord(), 2u);
  EXPECT_EQ(pSwitch->GetParam(CShaderStateManager::kSwitchNSSLoop)->value.an[0], 32);
  // The first change marked the block dirty. With the mask cleared, setting the same value again
  // must leave it at zero, so nothing is uploaded for an unchanged mode.
  pSwitch->ClearDirtyMask();
  SetShaderModeValue(pShader, 2);
  EXPECT_EQ(pSwitch->GetDirtyMask(), 0u);
  SetShaderModeValue(pShader, 5);  // bit 2: the loop count comes from the mode
  // Mode 5 is binary 101 and has bit 2 set, unlike mode 2, which left the loop count at 32.
  EXPECT_EQ(pSwitch->GetParam(CShaderStateManager::kSwitchNSSLoop)->value.an[0], 12);
}

TEST_F(PrimSetTest, AttachedNodeMatricesFollowTheBoundMatrixTheAttachBoneOrTheRoot) {
  using model_object_test::ChildModelFile;
  using model_object_test::SkinnedModelFile;
  CModelData* pParentData = Model(SkinnedModelFile());
  CModelData* pChildData = Model(ChildModelFile());
  CModelObject* pParent = Object(pParentData);
  CModelObject* pChild = Object(pChildData);
  pParentData->Release();
  pChildData->Release();
  // The matrices stay zero because only their addresses are compared; the index of the address
  // found tells which parent node was chosen.
  S_MATRIX44 aParentNodes[5] = {};
  pParent->pNodeMatrices = aParentNodes;
  EXPECT_EQ(GetAttachedNodeMatrix(pChild), nullptr) << "no parent";

  pChild->pParent = pParent->GetRecord();
  // No attach bone: the root's parent word (node 2 of the parent).
  EXPECT_EQ(GetAttachedNodeMatrix(pChild), &aParentNodes[2]);
  // Attach bone 4 maps to the parent's node 3; bone 2 maps to none; bone 9 is beyond the map.
  pChild->nAttachBone = 4;
  EXPECT_EQ(GetAttachedNodeMatrix(pChild), &aParentNodes[3]);
  pChild->nAttachBone = 2;
  // An attach bone that maps to no node gives null. It does not fall back to the root's parent
  // node, which is used only when no attach bone is set.
  EXPECT_EQ(GetAttachedNodeMatrix(pChild), nullptr);
  pChild->nAttachBone = 9;
  EXPECT_EQ(GetAttachedNodeMatrix(pChild), nullptr);
  const S_MATRIX44 own{};
  pChild->pBoundWorld = &own;
  // The attach bone is still 9 and gave null just before, so the bound matrix is taken first,
  // without looking at the bone.
  EXPECT_EQ(GetAttachedNodeMatrix(pChild), &own);
  // The bound matrix is a local of this test, so the child must not keep pointing at it.
  pChild->pBoundWorld = nullptr;
  pChild->pParent = nullptr;

  // Node 2 of the child names bone 4 of the parent (node 3); node 9 does not exist.
  const S_MODEL_SKELETON* pNodes = pChild->GetSkeleton();
  const S_MODEL_SKELETON* pRemap = pParent->GetSkeleton();
  EXPECT_EQ(ResolveModelNodeIndex(pNodes, 1, pRemap), 0);
  EXPECT_EQ(ResolveModelNodeIndex(pNodes, 2, pRemap), 3);
  EXPECT_EQ(ResolveModelNodeIndex(pNodes, 9, pRemap), -1);
  // The same node resolved to 3 above; without the parent's skeleton there is nothing to map its
  // bone through, so the answer is -1.
  EXPECT_EQ(ResolveModelNodeIndex(pNodes, 2, nullptr), -1);
}

TEST_F(PrimSetTest, ABonePaletteUploadNeverPassesThePalette) {
  using model_object_test::SkinnedModelFile;
  CModelData* pData = Model(SkinnedModelFile());
  CModelObject* pObject = Object(pData);
  pData->Release();
  const S_MODEL_MESH_GROUP* pGroup = pObject->GetGroup();
  ASSERT_NE(pGroup, nullptr);
  // Each palette matrix takes three vectors.
  std::vector<S_VECTOR4> output(3 * pGroup->dwPaletteTotal);
  // Each vector carries its own index in x, so a value found in the bone palette tells exactly
  // where it was copied from.
  for (size_t i = 0; i < output.size(); ++i) output[i] = S_VECTOR4{float(i), 0, 0, 0};
  pObject->pPaletteOutput = output.data();
  // Entry B's first record uses palette P1 (one matrix) at its base.
  const S_MODEL_LAYER_ENTRY& entry = pGroup->pEntries[1];
  ASSERT_TRUE(UploadBonePalette(&entry, pObject, m_pManager));
  // The base counts matrices and the output counts vectors, hence the factor 3. Vectors 0 and 2
  // are the first and last of the one matrix, so together they show where the copy starts and that
  // it reaches the matrix's end.
  EXPECT_EQ(m_pManager->GetBonePalette()[0].x, float(3 * entry.dwBasePalette));
  EXPECT_EQ(m_pManager->GetBonePalette()[2].x, float(3 * entry.dwBasePalette + 2));

  // An entry whose base lies at the end of the output has nothing to give.
  S_MODEL_LAYER_ENTRY past = entry;
  // A base equal to the total is the first position with no matrix behind it, so the upload must
  // be refused before anything is read there.
  past.dwBasePalette = pGroup->dwPaletteTotal;
  EXPECT_FALSE(UploadBonePalette(&past, pObject, m_pManager));
  pObject->pPaletteOutput = nullptr;
  // This entry was uploaded before, so the refusal is due to the missing output alone.
  EXPECT_FALSE(UploadBonePalette(&entry, pObject, m_pManager));
}

}  // namespace
}  // namespace zeb2
