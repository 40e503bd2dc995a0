// Entries handed to the model world's coordinators: the coordinators' buffers from
// Setup, a submitted entry's place in the draw list (distance class, opaque and
// translucent meshes, its colour), its shown time, and the scratch words that bound
// one view to 1,025 models.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "actor/scene/act_model_world.h"
#include "actor/scene/model_entry.h"
#include "tests/engine/scene/model/coordinator_fixture.h"
#include "tests/support/scoped_game_heap.h"

namespace {

using zeb2::coordinator_test::LayeredModelFile;

class ModelEntryDrawTest : public zeb2::coordinator_test::CoordinatorTest {
 protected:
  void SetUp() override {
    CoordinatorTest::SetUp();
    m_pWorld = std::make_unique<CActModelWorld>();
    ASSERT_TRUE(m_pWorld->Setup(&m_Allocator, false));
    // One mesh on layer 1 in the opaque part, one on layer 2 in the translucent part.
    m_pData = Model(LayeredModelFile({1}, {2}));
    ASSERT_NE(m_pData, nullptr);
  }
  void TearDown() override {
    m_pWorld->EndBattle();
    m_pWorld->Release();
    m_pWorld.reset();
    if (m_pData != nullptr) m_pData->Release();
    CoordinatorTest::TearDown();
  }

  CModelObj* Entry(uint32_t i, uint8_t byDistance) {
    CModelObj* p = &m_pWorld->m_aEntries[i];
    p->m_wFlags = kEntryInUse;
    p->m_Model.SetModelData(m_pData);
    p->m_abDistance[0] = byDistance;
    p->m_abDistance[1] = static_cast<uint8_t>(127 - byDistance);
    return p;
  }

  struct SItem {
    uint32_t dwKey;
    const zeb2::CModelObject* pModel;
    bool operator==(const SItem&) const = default;
  };
  static std::vector<SItem> Items(const zeb2::S_SG_PRIMSET_BASE& set) {
    std::vector<SItem> out;
    for (uint32_t i = 0; i < set.dwOpaqueTotal + set.dwTranslucentTotal; ++i) {
      const zeb2::S_SG_PRIMSET_ITEM& item = set.pRecords[i];
      out.push_back({item.dwKey, item.pState != nullptr ? item.pState->pModel : nullptr});
    }
    return out;
  }

  test_support::CScopedGameHeap m_GameHeap;  // the world's entry pools
  std::unique_ptr<CActModelWorld> m_pWorld;
  zeb2::CModelData* m_pData = nullptr;
};

TEST_F(ModelEntryDrawTest, SetupGivesEveryCoordinatorItsBuffersAndReleaseTakesThemBack) {
  struct SCase {
    const char* pszName;
    const zeb2::S_SG_PRIMSET_BASE* pSet;
    uint32_t dwRecords;
    uint32_t dwPrimitives;
  };
  for (uint32_t v = 0; v < 2; ++v) {
    SCOPED_TRACE(v);
    const SCase cases[] = {
        {"opaque", &m_pWorld->m_aOpaqueCloth[v].GetPrimSet(), 800, 400},
        {"translucent", &m_pWorld->m_aTranslucentCloth[v].GetPrimSet(), 1400, 700},
        {"weapon", &m_pWorld->m_aWeaponCloth[v].GetPrimSet(), 600, 300},
        {"cloth shadow", &m_pWorld->m_aShadowCloth[v].GetPrimSet(), 250, 125},
        {"plain", &m_pWorld->m_aPlainCoordinator[v].GetPrimSet(), 200, 200},
        {"plain shadow", &m_pWorld->m_aPlainShadow[v].GetPrimSet(), 40, 20},
    };
    for (const SCase& c : cases) {
      SCOPED_TRACE(c.pszName);
      EXPECT_NE(c.pSet->ppBuckets, nullptr);
      EXPECT_EQ(c.pSet->dwBucketCount, 128u);
      EXPECT_EQ(c.pSet->dwRecordCapacity, c.dwRecords);
      EXPECT_EQ(c.pSet->dwDrawStateCapacity, c.dwPrimitives);
      EXPECT_EQ(c.pSet->nEntryCount, -1) << "idle until a view begins its frame";
    }
    EXPECT_EQ(m_pWorld->m_aOpaqueCloth[v].m_bKeepCull, 1);
    EXPECT_EQ(m_pWorld->m_aOpaqueCloth[v].m_bAlphaRef, 1);
    EXPECT_EQ(m_pWorld->m_aTranslucentCloth[v].m_bAlphaRef, 0);
    EXPECT_EQ(m_pWorld->m_aTranslucentCloth[v].m_bKeepCull, 0);
    EXPECT_EQ(m_pWorld->m_aWeaponCloth[v].m_bAlphaRef, 1);
    EXPECT_EQ(m_pWorld->m_aPlainCoordinator[v].m_bAlphaRef, 0);
  }
  // Twelve coordinator buffers, two output blocks, the scratch words.
  EXPECT_EQ(m_Allocator.CountBlocks(), 15);
  // A frame left open when the world is released is abandoned, not left pointing into
  // freed words.
  ASSERT_TRUE(zeb2::BeginPrimSetFrame(&m_pWorld->m_aOpaqueCloth[0].GetPrimSet(), &m_pWorld->m_Scratch));
  m_pWorld->Release();
  EXPECT_EQ(m_Allocator.CountBlocks(), 0);
  EXPECT_EQ(m_pWorld->m_aOpaqueCloth[0].GetPrimSet().nEntryCount, -1);
  // Set up again for the fixture's tear-down.
  ASSERT_TRUE(m_pWorld->Setup(&m_Allocator, false));
}

TEST_F(ModelEntryDrawTest, SubmittedEntriesReachTheDrawListByDistanceClassAndOpacity) {
  CModelObj* pFar = Entry(0, 40);
  CModelObj* pNear = Entry(1, 10);
  CModelObj* pFaded = Entry(2, 90);
  pNear->m_wFlags |= kEntryHighlighted;
  pNear->m_afFade[0] = 16.0f;
  EXPECT_TRUE(ComputeEntryAlpha(pNear, 0)) << "highlighted: 0.3";
  pFaded->m_afFade[0] = 8.0f;
  ASSERT_TRUE(ComputeEntryAlpha(pFaded, 0));

  zeb2::S_SG_PRIMSET_BASE& opaque = m_pWorld->m_aOpaqueCloth[0].GetPrimSet();
  zeb2::S_SG_PRIMSET_BASE& translucent = m_pWorld->m_aTranslucentCloth[0].GetPrimSet();
  ASSERT_TRUE(zeb2::BeginPrimSetFrame(&opaque, &m_pWorld->m_Scratch));
  ASSERT_TRUE(zeb2::BeginPrimSetFrame(&translucent, &m_pWorld->m_Scratch));
  ASSERT_TRUE(SubmitModelEntry(pFar, &opaque, 0, true, false, 1.0f, 0.0f));
  ASSERT_TRUE(SubmitModelEntry(pNear, &opaque, 0, true, true, 1.0f, 0.0f));
  ASSERT_TRUE(SubmitModelEntry(pFaded, &translucent, 0, false, false, 1.0f, 0.0f));
  // Each model sits at the head of its distance class's bucket.
  ASSERT_NE(opaque.ppBuckets[40], nullptr);
  EXPECT_EQ(opaque.ppBuckets[40]->pModel, &pFar->m_Model);
  EXPECT_EQ(opaque.ppBuckets[10]->pModel, &pNear->m_Model);
  EXPECT_EQ(translucent.ppBuckets[90]->pModel, &pFaded->m_Model);
  zeb2::BuildPrimSetDrawList(&opaque);
  zeb2::BuildPrimSetDrawList(&translucent);

  // Opaque in the view: the model's opaque mesh front to back, its translucent mesh
  // back to front.
  EXPECT_EQ(Items(opaque), (std::vector<SItem>{{1, &pNear->m_Model}, {1, &pFar->m_Model}, {2, &pFar->m_Model},
                                               {2, &pNear->m_Model}}));
  EXPECT_EQ(opaque.dwOpaqueTotal, 2u);
  // Translucent in the view: every mesh in the translucent list.
  EXPECT_EQ(translucent.dwOpaqueTotal, 0u);
  EXPECT_EQ(Items(translucent), (std::vector<SItem>{{1, &pFaded->m_Model}, {2, &pFaded->m_Model}}));

  // The draw state carries the view's colour: the tint (doubled when highlighted) and
  // the alpha; the receiving flag selects the shadowed shading mode.
  const zeb2::S_SG_PRIMSET_DRAW_STATE* pNearState = opaque.pRecords[0].pState;
  ASSERT_NE(pNearState, nullptr);
  EXPECT_EQ(pNearState->pColour, pNear->m_avColour[0]);
  EXPECT_FLOAT_EQ(pNear->m_avColour[0][0], 2.0f);
  EXPECT_FLOAT_EQ(pNear->m_avColour[0][3], 0.3f);
  EXPECT_EQ(pNearState->wFlags, 1);
  EXPECT_EQ(opaque.pRecords[1].pState->wFlags, 0);
  EXPECT_FLOAT_EQ(translucent.pRecords[0].pState->pColour[3], 0.5f);
  EXPECT_FLOAT_EQ(pFar->m_afShownTime[0], 1.0f);
  EXPECT_FLOAT_EQ(pFar->m_afShownTime[1], 0.0f);
}

TEST_F(ModelEntryDrawTest, ShownTimeStopsAt3600AndAnEntryWithoutModelDataIsNotAdded) {
  zeb2::S_SG_PRIMSET_BASE& weapons = m_pWorld->m_aWeaponCloth[1].GetPrimSet();
  CModelObj* pEntry = Entry(0, 5);
  pEntry->m_afShownTime[1] = 3599.5f;
  ASSERT_TRUE(zeb2::BeginPrimSetFrame(&weapons, &m_pWorld->m_Scratch));
  ASSERT_TRUE(SubmitModelEntry(pEntry, &weapons, 1, true, false, 1.0f, 0.0f));
  EXPECT_FLOAT_EQ(pEntry->m_afShownTime[1], 3600.0f);
  // View 1 reads its own distance class.
  EXPECT_NE(weapons.ppBuckets[122], nullptr);

  CModelObj* pBare = &m_pWorld->m_aEntries[5];
  EXPECT_FALSE(SubmitModelEntry(pBare, &weapons, 1, true, false, 1.0f, 0.0f));
  EXPECT_FLOAT_EQ(pBare->m_afShownTime[1], 0.0f);
  EXPECT_EQ(weapons.nEntryCount, 1);
  // Without an open frame nothing is added.
  zeb2::S_SG_PRIMSET_BASE& shadow = m_pWorld->m_aShadowCloth[1].GetPrimSet();
  EXPECT_FALSE(SubmitModelEntry(pEntry, &shadow, 1, true, false, 1.0f, 0.0f));
}

bool DrawAll(zeb2::IModelAttachment*, const zeb2::S_SG_PRIMSET_ENTRY*) { return true; }

TEST_F(ModelEntryDrawTest, TheScratchWordsHold1025ModelsWithTheirDrawRecordsAView) {
  // Every entry its own draw-record cache: each added model takes an entry and a record.
  std::vector<zeb2::CDrawRecordCache> caches(CActModelWorld::kEntryCount);
  for (uint32_t i = 0; i < CActModelWorld::kEntryCount; ++i) {
    caches[i].m_pfnHook = &DrawAll;
    Entry(i, static_cast<uint8_t>(i % 128))->m_Model.m_pDrawRecordCache = &caches[i];
  }
  zeb2::S_SG_PRIMSET_BASE& opaque = m_pWorld->m_aOpaqueCloth[0].GetPrimSet();
  zeb2::S_SG_PRIMSET_BASE& translucent = m_pWorld->m_aTranslucentCloth[0].GetPrimSet();
  ASSERT_TRUE(zeb2::BeginPrimSetFrame(&opaque, &m_pWorld->m_Scratch));
  ASSERT_TRUE(zeb2::BeginPrimSetFrame(&translucent, &m_pWorld->m_Scratch));
  ASSERT_TRUE(zeb2::TakeEntryWords(&m_pWorld->m_Scratch, CActModelWorld::kScratchMarkWords) != nullptr);
  uint32_t dwAdded = 0;
  for (uint32_t i = 0; i < CActModelWorld::kEntryCount; ++i) {
    dwAdded += SubmitModelEntry(&m_pWorld->m_aEntries[i], &translucent, 0, false, false, 1.0f, 0.0f) ? 1 : 0;
  }
  for (uint32_t i = 0; i < 325; ++i) {
    dwAdded += SubmitModelEntry(&m_pWorld->m_aEntries[i], &opaque, 0, true, false, 1.0f, 0.0f) ? 1 : 0;
  }
  EXPECT_EQ(dwAdded, CActModelWorld::kScratchModels);
  EXPECT_NE(caches[0].Find(&opaque), nullptr);
  EXPECT_NE(caches[0].Find(&translucent), nullptr);
  // The opaque coordinator has room for more; the scratch words do not.
  EXPECT_FALSE(SubmitModelEntry(&m_pWorld->m_aEntries[325], &opaque, 0, true, false, 1.0f, 0.0f));
  EXPECT_EQ(opaque.nEntryCount, 325);
  zeb2::TakeBackEntryBuffer(&m_pWorld->m_Scratch);
  EXPECT_EQ(caches[0].GetHead(), nullptr) << "abandoned frames leave no draw record behind";
  for (uint32_t i = 0; i < CActModelWorld::kEntryCount; ++i) m_pWorld->m_aEntries[i].m_Model.m_pDrawRecordCache = nullptr;
}

}  // namespace
