// Effect units: their particle blocks (initialise, grow, trim, release), killing and
// purging, reset, and the parameter commands on the template and the live particles.
#include "engine/effect/unit/effect_unit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/math/effect_random.h"
#include "engine/effect/object/effect_param.h"
#include "engine/effect/unit/effect_attribute.h"
#include "platform/ptr32.h"
#include "tests/engine/effect/effect_heap_fixture.h"

namespace zeb2 {
namespace {

// Where the fixture's particles keep their attributes.
constexpr int32_t kSourceAt = 100;  // 26, a Ptr32
// The number behind each offset is the attribute id under which MakeUnit registers it. All these
// fields end by byte 120, so they fit the smallest particle used, 128 bytes.
constexpr int32_t kPhaseAt = 104;   // 52
constexpr int32_t kRedAt = 108;     // 33
constexpr int32_t kRed2At = 112;    // 46
constexpr int32_t kSizeAt = 116;    // 27, written by command id 5
constexpr size_t kTemplateAt = 320;

// A unit record followed by its particle template, in the memory reservation.
class EffectUnitTest : public testing::Test {
 protected:
  // The heap's figures are taken before a test allocates anything, and TearDown compares against
  // them.
  void SetUp() override {
    ASSERT_TRUE(m_Heap.IsReady());
    m_Baseline = m_Heap.Figures();
  }
  // Frees the records and the shared pool but not the units' own blocks. A test that leaves a unit
  // holding blocks must call EffectUnitReleasePools itself, or the comparison with the baseline
  // fails.
  void TearDown() override {
    for (uint8_t* p : m_Records) m_Heap.Get()->Free(p);
    if (m_pShared) EffectBuddyDestroy(m_pShared);
    EXPECT_EQ(m_Heap.Figures(), m_Baseline) << "every block given back";
  }

  // The record is zeroed, so fields a test does not set read as 0, and it stays owned by the
  // fixture until TearDown.
  uint8_t* NewRecord(size_t nBytes) {
    auto* p = static_cast<uint8_t*>(m_Heap.Get()->Alloc(nBytes));
    std::memset(p, 0, nBytes);
    m_Records.push_back(p);
    return p;
  }

  // A unit of kind 0 with capacity a x b and particles of nSize bytes.
  uint8_t* MakeUnit(uint32_t a, uint32_t b, uint32_t dwFlags, uint32_t dwSize = 128, bool bAttributes = true) {
    uint8_t* pUnit = NewRecord(kTemplateAt + dwSize + 32);
    // A fixed frame animation of one frame after the template.
    const size_t nAnimationAt = kTemplateAt + dwSize;
    // The offset counts from its own field. With 128-byte particles the animation starts at 320 +
    // 128 = 448, inside the 32 bytes added to the allocation.
    EffectStoreU32(pUnit, kEffectUnitFrameAnimationAt, static_cast<uint32_t>(nAnimationAt - kEffectUnitFrameAnimationAt));
    EffectStoreU32(pUnit, nAnimationAt + 12, 1);
    EffectStoreU32(pUnit, kEffectUnitKindAt, 0);
    EffectStoreU32(pUnit, kEffectUnitFlagsAt, dwFlags);
    EffectStoreU32(pUnit, kEffectUnitCapacityAAt, a);
    EffectStoreU32(pUnit, kEffectUnitCapacityBAt, b);
    EffectStoreU32(pUnit, kEffectUnitTemplateAt, static_cast<uint32_t>(kTemplateAt - kEffectUnitTemplateAt));
    // Every attribute starts as absent; the ones the tests look at are then given an offset in the
    // particle.
    for (uint32_t i = 0; i < kEffectAttributeCount; ++i) EffectStoreU32(pUnit, kEffectUnitAttributesAt + 4 * i, ~0u);
    if (bAttributes) {
      SetAttribute(pUnit, 26, kSourceAt);
      SetAttribute(pUnit, 52, kPhaseAt);
      SetAttribute(pUnit, 33, kRedAt);
      SetAttribute(pUnit, 46, kRed2At);
      SetAttribute(pUnit, 27, kSizeAt);
    }
    uint8_t* pTemplate = pUnit + kTemplateAt;
    EffectStoreU32(pTemplate, 0, dwSize);
    EffectStoreU32(pTemplate, 4, 0x0000ABCDu);
    return pUnit;
  }
  static void SetAttribute(uint8_t* pUnit, uint32_t id, int32_t nAt) {
    EffectStoreU32(pUnit, kEffectUnitAttributesAt + 4 * id, static_cast<uint32_t>(nAt));
  }
  // The pool is created once per test and shared by its units. Only the first call's dwBytes
  // counts; later calls attach the existing pool whatever size they ask for.
  void GiveSharedPool(uint8_t* pUnit, uint32_t dwBytes = 1 << 18) {
    if (!m_pShared) m_pShared = EffectBuddyCreate(m_Heap.Get(), dwBytes);
    ASSERT_NE(m_pShared, nullptr);
    EffectUnitSetSharedPool(pUnit, m_pShared);
  }
  uint8_t* Spawn(uint8_t* pUnit) { return EffectUnitSpawn(pUnit, S_EFFECT_SPAWN_CONTEXT{}, 0); }

  // Returns a snapshot of the block chain in link order. After an update or a release its pointers
  // may be stale, so they are then good for comparing only.
  static std::vector<S_EFFECT_NODE_POOL*> Blocks(const uint8_t* pUnit) {
    std::vector<S_EFFECT_NODE_POOL*> blocks;
    for (S_EFFECT_NODE_POOL* p = EffectUnitFirstBlock(pUnit); p; p = p->pNextPool) blocks.push_back(p);
    return blocks;
  }
  static uint32_t Live(const uint8_t* pUnit) {
    uint32_t dwCount = 0;
    EffectUnitCountParticles(pUnit, &dwCount, nullptr);
    return dwCount;
  }
  // Clears the live bit of n particles of a block: the next update frees them.
  static void Unlive(S_EFFECT_NODE_POOL* pBlock, uint32_t n) {
    // Only the state bit changes and the node stays linked, so the used list can be followed while
    // marking. It stops early if the block has fewer than n used nodes.
    for (S_EFFECT_NODE* p = pBlock->pUsedHead; p && n; p = p->pNext.get(), --n) p->wState &= ~kEffectParticleLive;
  }

  test::CReservationHeap m_Heap{1 << 21};
  test::CReservationHeap::SFigures m_Baseline{};
  std::vector<uint8_t*> m_Records;
  S_EFFECT_BUDDY_BLOCK* m_pShared = nullptr;
};

TEST_F(EffectUnitTest, AUnitWithoutCapacityHasNoBlockAndSpawnsOnlyWhenItGrowsFromTheSharedPool) {
  struct Case {
    const char* pName;
    uint32_t a, b, dwFlags;
    bool bShared, bSpawns;
  };
  // In the last case growing is allowed and a pool is there, but 0 x 8 gives a block without
  // nodes, so the spawn still returns null.
  const Case cases[] = {
      {"a = 0", 0, 8, kEffectUnitEnabled, false, false},
      {"b = 0", 8, 0, kEffectUnitEnabled, false, false},
      {"a = 0, may grow from its allocator (no first block to take it from)", 0, 8, kEffectUnitGrow, false, false},
      {"a = 0, grows from the shared pool", 0, 8, kEffectUnitGrowShared, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pName);
    uint8_t* pUnit = MakeUnit(c.a, c.b, c.dwFlags);
    if (c.bShared) GiveSharedPool(pUnit);
    EXPECT_TRUE(EffectUnitInitialise(pUnit, m_Heap.Get()));
    EXPECT_EQ(EffectUnitFirstBlock(pUnit), nullptr);
    EXPECT_EQ(Spawn(pUnit) != nullptr, c.bSpawns) << "a shared block of 0 particles is no room either";
    EffectUnitReleasePools(pUnit);
  }
}

// With both shared flags set, initialising puts the block off and succeeds without a pool. The
// shared-pool flag alone makes it fail, as the next test shows.
TEST_F(EffectUnitTest, ASharedGrowingUnitTakesNoBlockAtLoadAndCarvesOneOnItsFirstSpawn) {
  uint8_t* pUnit = MakeUnit(2, 4, kEffectUnitSharedPool | kEffectUnitGrowShared | kEffectUnitEnabled);
  EXPECT_TRUE(EffectUnitInitialise(pUnit, m_Heap.Get()));
  EXPECT_EQ(EffectUnitFirstBlock(pUnit), nullptr) << "no pool yet, and none needed";
  EXPECT_EQ(Spawn(pUnit), nullptr) << "no shared pool to carve from";
  GiveSharedPool(pUnit);
  uint8_t* pParticle = Spawn(pUnit);
  ASSERT_NE(pParticle, nullptr);
  S_EFFECT_NODE_POOL* pFirst = EffectUnitFirstBlock(pUnit);
  ASSERT_NE(pFirst, nullptr);
  EXPECT_EQ(EffectUnitLatestBlock(pUnit), pFirst);
  // The header flag tells the two origins apart: without the free-heap bit the block belongs to
  // the shared pool, and a reset returns it there.
  EXPECT_EQ(EffectBuddyReadHeader(&pFirst->block).wFlags & kEffectBlockFreeHeap, 0) << "the shared heap's block";
  EXPECT_EQ(EffectLoadU32(pParticle, 0), 128u) << "template word 0";
  EXPECT_EQ(reinterpret_cast<S_EFFECT_NODE*>(pParticle)->wState, kEffectNodeInUse);

  // The reset gives shared blocks back.
  EffectUnitReset(pUnit);
  EXPECT_EQ(EffectUnitFirstBlock(pUnit), nullptr);
  EXPECT_EQ(EffectUnitLatestBlock(pUnit), nullptr);
  EXPECT_TRUE(EffectUnitFlags(pUnit) & kEffectUnitWasReset);
}

TEST_F(EffectUnitTest, InitialiseFailsWithoutRoomAndKeepsOwnBlocksOverAReset) {
  uint8_t* pShared = MakeUnit(4, 4, kEffectUnitSharedPool);
  EXPECT_FALSE(EffectUnitInitialise(pShared, m_Heap.Get())) << "no shared pool";
  // 64 x 64 particles of 256 bytes are 1,048,576 bytes, sixteen times the 65,536 of the pool given
  // next. A failed initialise leaves no block behind, so neither of these units needs a release.
  uint8_t* pHuge = MakeUnit(64, 64, kEffectUnitSharedPool, 256);  // 1 MiB
  GiveSharedPool(pHuge, 1 << 16);
  EXPECT_FALSE(EffectUnitInitialise(pHuge, m_Heap.Get())) << "larger than the shared pool";

  uint8_t* pOwn = MakeUnit(2, 3, kEffectUnitEnabled);
  ASSERT_TRUE(EffectUnitInitialise(pOwn, m_Heap.Get()));
  S_EFFECT_NODE_POOL* pBlock = EffectUnitFirstBlock(pOwn);
  ASSERT_NE(pBlock, nullptr);
  EXPECT_EQ(pBlock->wNodeCount, 6) << "a x b";
  // Uses up all 2 x 3 nodes, so the next spawn has to grow the unit, which its flags do not allow.
  for (int i = 0; i < 6; ++i) ASSERT_NE(Spawn(pOwn), nullptr);
  EXPECT_EQ(Spawn(pOwn), nullptr) << "full, and may not grow";
  EXPECT_TRUE(EffectUnitIsAlive(pOwn));
  // Any nonzero value will do; the reset must bring this run-time word back to 0.
  EffectStoreU32(pOwn, kEffectUnitRunWordAt, 77);
  EffectUnitReset(pOwn);
  // Unlike a shared block, the unit's own one is emptied and kept, so it can be filled again
  // without allocating.
  EXPECT_EQ(EffectUnitFirstBlock(pOwn), pBlock) << "a block that owns its memory stays";
  EXPECT_EQ(Live(pOwn), 0u);
  EXPECT_FALSE(EffectUnitIsAlive(pOwn));
  EXPECT_EQ(EffectLoadU32(pOwn, kEffectUnitRunWordAt), 0u);
  EffectUnitReleasePools(pOwn);
  EXPECT_EQ(EffectUnitFirstBlock(pOwn), nullptr);
}

// Each block holds 1 x 2 particles, so five spawns fill two blocks and half of a third. Appending
// keeps the chain in order of creation, with the latest block last.
TEST_F(EffectUnitTest, AGrowingUnitAppendsBlocksFromItsFirstBlocksAllocator) {
  uint8_t* pUnit = MakeUnit(1, 2, kEffectUnitGrow | kEffectUnitEnabled);
  ASSERT_TRUE(EffectUnitInitialise(pUnit, m_Heap.Get()));
  std::vector<uint8_t*> particles;
  for (int i = 0; i < 5; ++i) particles.push_back(Spawn(pUnit));
  for (uint8_t* p : particles) ASSERT_NE(p, nullptr);
  const std::vector<S_EFFECT_NODE_POOL*> blocks = Blocks(pUnit);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[1]->pPrevPool, blocks[0]);
  EXPECT_EQ(EffectUnitLatestBlock(pUnit), blocks[2]);
  uint32_t dwCount = 0, dwBytes = 0;
  EffectUnitCountParticles(pUnit, &dwCount, &dwBytes);
  EXPECT_EQ(dwCount, 5u);
  // Each of the three blocks counts in full, 2 x 128 bytes plus the pool header, although the last
  // has a free node.
  EXPECT_EQ(dwBytes, 3 * (2 * 128 + kEffectNodePoolHeaderSize)) << "the allocated sizes";
  EffectUnitUpdate(pUnit, 0.1f, false);
  EXPECT_EQ(Blocks(pUnit).size(), 3u) << "blocks that own their memory are never trimmed";
  EffectUnitReleaseExtraBlocks(pUnit);
  EXPECT_EQ(Blocks(pUnit).size(), 3u) << "nor released at the end of an ending phase";
  EffectUnitReleasePools(pUnit);
}

// Particles of 252 bytes: a shared 16 KiB block holds exactly 64 of them.
TEST_F(EffectUnitTest, TrimGivesBackTheLastEmptySharedBlockOnlyWhileTheOthersKeepHalfItsRoom) {
  struct Case {
    const char* pName;
    uint32_t dwBlocks;
    std::vector<uint32_t> freeInEach;  // particles made free in each block before the update
    size_t nBlocksAfter;
  };
  // A last, empty block goes only if its 64 nodes are fewer than twice the free nodes in the
  // blocks before it. With 40 + 40 free, 64 < 160 lets it go; with 20 free, 64 is not below 40 and
  // it stays. A sole empty block goes without this comparison.
  const Case cases[] = {
      {"one full, one empty: 64 is not below 2 x 0", 2, {0, 64}, 2},
      {"40 free in each of two, the third empty: 64 < 2 x 80", 3, {40, 40, 64}, 2},
      {"the only block, empty", 1, {64}, 0},
      {"20 free in the first, the second empty: 64 is not below 40", 2, {20, 64}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pName);
    uint8_t* pUnit = MakeUnit(8, 8, kEffectUnitSharedPool | kEffectUnitGrowShared | kEffectUnitEnabled, 252);
    // Later cases reuse the pool made by the first one, so the release at the end of each case is
    // what gives the next its room.
    GiveSharedPool(pUnit, 1 << 17);
    // Fills every block to the last node, so the free nodes the update finds are exactly those
    // marked by Unlive.
    for (uint32_t i = 0; i < 64 * c.dwBlocks; ++i) ASSERT_NE(Spawn(pUnit), nullptr);
    std::vector<S_EFFECT_NODE_POOL*> blocks = Blocks(pUnit);
    ASSERT_EQ(blocks.size(), c.dwBlocks);
    for (size_t i = 0; i < blocks.size(); ++i) {
      ASSERT_EQ(blocks[i]->wNodeCount, 64);
      Unlive(blocks[i], c.freeInEach[i]);
    }
    // A step of zero adds no age; the update only frees the marked particles and then trims.
    EffectUnitUpdate(pUnit, 0.0f, false);
    const std::vector<S_EFFECT_NODE_POOL*> after = Blocks(pUnit);
    EXPECT_EQ(after.size(), c.nBlocksAfter);
    if (c.nBlocksAfter) {
      // Compares addresses only, since blocks may still hold the pointer of a block just given
      // back.
      EXPECT_EQ(after[0], blocks[0]);
    }
    EffectUnitReleasePools(pUnit);
  }
}

TEST_F(EffectUnitTest, ReleaseExtraBlocksFreesFromTheFirstSharedBlockOn) {
  // Without the shared-pool flag the first block comes from the unit's own allocator. The grow
  // flag sends each later one to the shared pool, and at 1 x 1 every spawn needs a new block.
  uint8_t* pUnit = MakeUnit(1, 1, kEffectUnitGrowShared | kEffectUnitEnabled, 1008);
  GiveSharedPool(pUnit);
  ASSERT_TRUE(EffectUnitInitialise(pUnit, m_Heap.Get()));
  for (int i = 0; i < 3; ++i) ASSERT_NE(Spawn(pUnit), nullptr);
  ASSERT_EQ(Blocks(pUnit).size(), 3u) << "an own block, then two shared ones";
  // The two shared blocks go although each holds a particle, so the live count falls from 3 to 1.
  EffectUnitReleaseExtraBlocks(pUnit);
  ASSERT_EQ(Blocks(pUnit).size(), 1u);
  EXPECT_EQ(EffectUnitFirstBlock(pUnit)->pNextPool, nullptr);
  EXPECT_EQ(Live(pUnit), 1u);
  EffectUnitReleasePools(pUnit);
}

// The source is a bare 16-byte record: the word at 4 is its state, the word at 8 its number of
// particles. The unit reaches it through the pointer held in each particle.
TEST_F(EffectUnitTest, KillingCountsOffTheSourceAndAParticleWithoutTheLiveBitIsFreedByTheNextUpdate) {
  uint8_t* pSource = NewRecord(16);
  // The spawns below have no source and count nothing, so the 2 is set by hand to match the two
  // particles linked to it.
  EffectStoreU32(pSource, 8, 2);
  uint8_t* pUnit = MakeUnit(2, 2, kEffectUnitEnabled);
  ASSERT_TRUE(EffectUnitInitialise(pUnit, m_Heap.Get()));
  uint8_t* pA = Spawn(pUnit);
  uint8_t* pB = Spawn(pUnit);
  ASSERT_TRUE(pA && pB);
  for (uint8_t* p : {pA, pB}) {
    // Particles hold a 32-bit pointer, which is why the source is allocated from the fixture's
    // reservation and not on the stack.
    const plat::Ptr32<uint8_t> ref(pSource);
    std::memcpy(p + kSourceAt, &ref, sizeof ref);
  }
  reinterpret_cast<S_EFFECT_NODE*>(pA)->wState &= ~kEffectParticleLive;

  // A disabled unit does not walk its particles: nothing is freed.
  EffectUnitSetParameter(pUnit, MakeEffectCommand(kEffectCommandVisible, kEffectElementUnits), nullptr);
  EffectUnitUpdate(pUnit, 0.1f, false);
  EXPECT_EQ(Live(pUnit), 2u);
  EXPECT_TRUE(EffectUnitIsAlive(pUnit)) << "still drawn and alive";

  // The visible command reads an int through its value pointer: nonzero enables the unit, while
  // the null passed above disabled it.
  int iOn = 1;
  EffectUnitSetParameter(pUnit, MakeEffectCommand(kEffectCommandVisible, kEffectElementUnits), &iOn);
  EffectUnitUpdate(pUnit, 0.1f, false);
  EXPECT_EQ(Live(pUnit), 1u);
  EXPECT_EQ(EffectLoadU32(pSource, 8), 1u) << "the source counts one particle fewer";
  // The freed node is unlinked, which leaves pB as the head of the used list.
  EXPECT_EQ(EffectUnitFirstBlock(pUnit)->pUsedHead, reinterpret_cast<S_EFFECT_NODE*>(pB));

  // The freed node comes back without its old source: killing it counts nothing off.
  uint8_t* pAgain = Spawn(pUnit);
  // The reuse matters for the check below: had the spawn kept the old source pointer, killing this
  // particle would take the count from 1 to 0.
  ASSERT_EQ(pAgain, pA) << "the node just freed";
  reinterpret_cast<S_EFFECT_NODE*>(pAgain)->wState &= ~kEffectParticleLive;
  EffectUnitUpdate(pUnit, 0.1f, false);
  EXPECT_EQ(EffectLoadU32(pSource, 8), 1u);

  // Purge: a source whose state word left 0..6 loses its particles.
  EffectStoreU32(pSource, 4, 6);
  // State 6 is the last one that keeps its particles, so pB survives this call.
  EffectUnitPurgeOrphans(pUnit);
  EXPECT_EQ(Live(pUnit), 1u);
  EffectStoreU32(pSource, 4, 7);
  // State 7 is out of range. The purge kills pB at once, without waiting for an update, and counts
  // it off the source like any other kill.
  EffectUnitPurgeOrphans(pUnit);
  EXPECT_EQ(Live(pUnit), 0u);
  EXPECT_EQ(EffectLoadU32(pSource, 8), 0u);
  EffectUnitReleasePools(pUnit);
}

TEST_F(EffectUnitTest, ASpawnSetsThePhaseCounterFromTheParticlesSlot) {
  uint8_t* pUnit = MakeUnit(1, 4, kEffectUnitEnabled);
  ASSERT_TRUE(EffectUnitInitialise(pUnit, m_Heap.Get()));
  // A new block hands out its nodes in slot order, so the loop index is also the slot whose
  // permuted value is expected.
  for (uint8_t i = 0; i < 4; ++i) {
    uint8_t* p = Spawn(pUnit);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(EffectLoadU32(p, kPhaseAt), EffectPermute(i)) << "slot " << int{i};
  }
  EffectUnitReleasePools(pUnit);
}

// Builds a parameter with an integer payload of four bytes; the id selects the value that a
// command writes.
S_EFFECT_PARAM IntParam(uint32_t dwId, int32_t nValue) {
  S_EFFECT_PARAM param{};
  param.dwId = dwId;
  param.wSize = 4;
  param.wType = kEffectParamInt;
  param.nValue = nValue;
  return param;
}

TEST_F(EffectUnitTest, ValueCommandsWriteTheTemplateAndLiveCommandsRescaleTheLiveParticles) {
  uint8_t* pUnit = MakeUnit(1, 4, kEffectUnitEnabled);
  uint8_t* pTemplate = EffectUnitTemplate(pUnit);
  pTemplate[32 + 2] = 200;  // red (the colour is blue, green, red, alpha)
  pTemplate[32 + 0] = 0;    // blue
  const uint16_t wTexture = 10;
  std::memcpy(pTemplate + 28, &wTexture, 2);
  ASSERT_TRUE(EffectUnitInitialise(pUnit, m_Heap.Get()));
  uint8_t* pOld = Spawn(pUnit);
  ASSERT_NE(pOld, nullptr);
  // The live values differ from the template's 200 and 0, so a rescaled channel can be told from
  // one that was simply overwritten.
  pOld[32 + 2] = 180;
  pOld[32 + 0] = 7;
  EffectStoreFloat(pOld, kRedAt, 0.8f);
  EffectStoreFloat(pOld, kRed2At, 0.6f);
  std::memcpy(pOld + 28, &wTexture, 2);

  const uint32_t dwTemplate = MakeEffectCommand(kEffectCommandValue, kEffectElementUnitTemplates);
  const uint32_t dwLive = MakeEffectCommand(kEffectCommandValue, kEffectElementUnits);

  // The template command leaves live particles alone.
  S_EFFECT_PARAM green = IntParam(10, 99);
  // Only the template's green changes; the live particle keeps the 0 it was spawned with.
  EffectUnitSetParameter(pUnit, dwTemplate, &green);
  EXPECT_EQ(pTemplate[32 + 1], 99);
  EXPECT_EQ(pOld[32 + 1], 0);

  S_EFFECT_PARAM red = IntParam(9, 100);
  // The factor is new over old template value, 100 / 200. It halves the colour byte and both float
  // reds, 0.8 to 0.4 and 0.6 to 0.3, so it must be worked out before the template is overwritten.
  EffectUnitSetParameter(pUnit, dwLive, &red);
  EXPECT_EQ(pTemplate[32 + 2], 100);
  EXPECT_EQ(pOld[32 + 2], 90) << "180 x 100 / 200";
  EXPECT_FLOAT_EQ(EffectLoadFloat(pOld, kRedAt), 0.4f);
  EXPECT_FLOAT_EQ(EffectLoadFloat(pOld, kRed2At), 0.3f);

  // A channel whose template value was 0 is set, not divided.
  S_EFFECT_PARAM blue = IntParam(11, 51);
  // The template's blue is 0, so no ratio exists and the particle's 7 is replaced by 51.
  EffectUnitSetParameter(pUnit, dwLive, &blue);
  EXPECT_EQ(pOld[32 + 0], 51);

  S_EFFECT_PARAM texture = IntParam(14, 25);
  EffectUnitSetParameter(pUnit, dwLive, &texture);
  uint16_t w;
  std::memcpy(&w, pOld + 28, 2);
  EXPECT_EQ(w, 25) << "10 + 15";
  std::memcpy(&w, pTemplate + 28, 2);
  EXPECT_EQ(w, 25);

  // Ids through the command-id table: 5 is attribute 27; 2 names none; 30 is past the table.
  S_EFFECT_PARAM size = IntParam(5, 3);
  EffectUnitSetParameter(pUnit, dwLive, &size);
  // The integer 3 is stored as a float, since that is the form of this attribute in the particle.
  EXPECT_FLOAT_EQ(EffectLoadFloat(pOld, kSizeAt), 3.0f);
  S_EFFECT_PARAM sizeTemplate = IntParam(5, 4);
  EffectUnitSetParameter(pUnit, dwTemplate, &sizeTemplate);
  EXPECT_FLOAT_EQ(EffectLoadFloat(pOld, kSizeAt), 3.0f) << "template commands change no live particle";

  // A later spawn starts from the template.
  uint8_t* pNew = Spawn(pUnit);
  ASSERT_NE(pNew, nullptr);
  EXPECT_EQ(EffectLoadU32(pNew, 0), 128u);
  EffectUnitReleasePools(pUnit);
}

// Does nothing; the test compares its address and runs no update that could call it.
void TestHook(uint8_t*, uint8_t*, float) {}

TEST_F(EffectUnitTest, CommandKind8StoresTheHookAndKind1ResetsTheUnit) {
  uint8_t* pUnit = MakeUnit(1, 2, kEffectUnitEnabled);
  ASSERT_TRUE(EffectUnitInitialise(pUnit, m_Heap.Get()));
  ASSERT_NE(Spawn(pUnit), nullptr);
  PFN_EFFECT_UNIT_HOOK pfnHook = TestHook;
  // The value is the address of a variable holding the function pointer, not the function pointer
  // itself.
  EffectUnitSetParameter(pUnit, MakeEffectCommand(8, kEffectElementUnits), &pfnHook);
  EXPECT_EQ(EffectUnitHook(pUnit), &TestHook);
  EffectUnitSetParameter(pUnit, MakeEffectCommand(kEffectCommandReset, kEffectElementUnits), nullptr);
  EXPECT_EQ(Live(pUnit), 0u);
  EXPECT_EQ(EffectUnitHook(pUnit), &TestHook) << "a reset keeps the hook";
  // The load clears the run-time words before anything reads them.
  S_EFFECT_NODE_POOL* pBlock = EffectUnitFirstBlock(pUnit);
  // Clearing the words drops the block pointers without freeing the blocks. It suits a freshly
  // loaded unit; here the first block is saved beforehand and freed by hand, or the figures in
  // TearDown would not match.
  EffectUnitClearRunWords(pUnit);
  EXPECT_EQ(EffectUnitHook(pUnit), nullptr);
  EXPECT_EQ(EffectUnitFirstBlock(pUnit), nullptr);
  EffectNodePoolsFree(pBlock);
}

// The unit is not initialised, because these calls only work out addresses from the record and the
// particle. That also lets the particle be a plain local array.
TEST_F(EffectUnitTest, TheKindRowsAnswerTheColourFieldAndTheVolumeTrigger) {
  uint8_t* pUnit = MakeUnit(1, 8, kEffectUnitEnabled);
  uint8_t particle[128] = {};
  for (uint32_t k = 0; k < kEffectUnitBuiltKinds; ++k) {
    EffectStoreU32(pUnit, kEffectUnitKindAt, k);
    const S_EFFECT_UNIT_OPS& ops = EffectUnitTypeTable[k];
    EXPECT_EQ(ops.pGetColour(pUnit, particle), particle + 32) << k;
    EXPECT_EQ(ops.pPrepareBlock, nullptr) << "nothing to prepare in a new block";
    EXPECT_EQ(ops.pGetVolumeTrigger(pUnit), nullptr) << "no trigger";
    // The trigger offset counts from its own field, and 0 stands for no trigger.
    EffectStoreU32(pUnit, kEffectUnitTriggerAt, 24);
    EXPECT_EQ(ops.pGetVolumeTrigger(pUnit), pUnit + kEffectUnitTriggerAt + 24);
    // Back to 0, so that the next kind starts without a trigger again.
    EffectStoreU32(pUnit, kEffectUnitTriggerAt, 0);
  }
}

}  // namespace
}  // namespace zeb2
