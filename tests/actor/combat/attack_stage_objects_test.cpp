// Attack volumes against breakable stage objects: the damage rules of the placement
// types, one object per entry a frame, and the remembered object not hit again.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "actor/combat/attack_hits.h"
#include "actor/services/actor_effect_services.h"
#include "app/core/game_heap.h"
#include "stage/world/opl.h"
#include "stage/world/stage_object.h"
#include "stage/world/stage_scene.h"
#include "tests/actor/combat/attack_hits_fixture.h"
#include "tests/stage/coll_test_support.h"
#include "tests/support/flat_landscape.h"
#include "tests/support/reused_block.h"
#include "tools/stage/placement_writer.h"

namespace {

using attack_hits_test::AttackHitsFixture;

class CObjectSparks final : public IActorEffectServices {
 public:
  bool HasActionEffect(const CActData*, uint32_t) override { return false; }
  bool StartActionEffect(CActData*, uint32_t) override { return false; }
  void NotifyMotionChange(CActData*, int16_t) override {}
  void PlayStageObjectSpark(const void* pObject, uint32_t dwSpark, const float (&)[4]) override {
    aSparks.emplace_back(pObject, dwSpark);
  }
  void SpawnHitImpactEffect(const void* pObject, uint32_t dwRecord, const float (&)[4]) override {
    aImpacts.push_back(dwRecord);
    aImpactObjects.push_back(pObject);
  }
  std::vector<std::pair<const void*, uint32_t>> aSparks;
  std::vector<uint32_t> aImpacts;
  std::vector<const void*> aImpactObjects;
};

// The swing of the fixture crosses x = 0 at z = -40 on its way (the line from the
// current end back to the previous start) and sweeps its end over x = 100.
class AttackStageObjects : public AttackHitsFixture {
 protected:
  void SetUp() override {
    AttackHitsFixture::SetUp();
    m_pTarget->m_vPos[2] = 5000.0f;  // out of reach: only the objects are struck
    // The stage's singletons live on the game heap.
    constexpr size_t kHeap = 16u << 20;
    ASSERT_TRUE(GetGameHeap().LayRegion(test_support::ReusedBlock(test_support::EReusedBlock::kHeapRegion, kHeap), kHeap));
    ASSERT_NE(CStageScene::Create(), nullptr);
    m_dwType = m_Stage.AddType(S_COLL_TYPE{2, 0, 2, 0, 1, 0, 0});
    m_pOnPath = m_Stage.AddPiece(P4(-20, 0, -50), P4(20, 200, -30), m_dwType);
    m_pAtEnd = m_Stage.AddPiece(P4(90, 0, -30), P4(110, 200, -10), m_dwType);
    for (S_STAGE_GROUP_STATE* g : {&m_OnPath, &m_AtEnd}) g->fHitPoints = g->fMaxHitPoints = 100.0f;
    m_pOnPath->pGroup = &m_OnPath;
    m_pAtEnd->pGroup = &m_AtEnd;
    m_Stage.SetFlagEverywhere(4);
    m_Stage.Build();
    m_Stage.InstallCellMaps();
    m_Ground.Lay(0);
    RegisterActorEffectServices(&m_Effects);
    AttackRow(320).abyHitSpark[0] = 5;
  }
  void TearDown() override {
    RegisterActorEffectServices(nullptr);
    COpl::Destroy();
    CStageScene::Destroy();
    GetGameHeap().ForgetRegion();
    AttackHitsFixture::TearDown();
  }
  void Rule(uint8_t byRule) {
    COpl::Destroy();
    tools::COplWriter writer;
    writer.aTypes.resize(m_dwType + 1);
    writer.aTypes[m_dwType].hitResponse = byRule;
    writer.aTypes[m_dwType].kind = 3;
    writer.aParts.push_back(tools::MakeOplPart(0));
    m_Opl = writer.Build();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_TRUE(COpl::Get()->BindSections(m_Opl.data(), m_Opl.size()));
  }
  void NewWindow() {
    m_pAttacker->m_nMotion = 100;
    Frame(-80.0f);
    m_pAttacker->m_nMotion = 320;
    m_pAttacker->m_fMotionFrame = 1.0f;
    m_OnPath.fHitPoints = m_AtEnd.fHitPoints = 100.0f;
    m_Effects.aSparks.clear();
    m_Effects.aImpacts.clear();
  }

  CCollTestStage m_Stage;
  CFlatLandscape m_Ground;
  uint32_t m_dwType = 0;
  S_COLL_PIECE* m_pOnPath = nullptr;
  S_COLL_PIECE* m_pAtEnd = nullptr;
  S_STAGE_GROUP_STATE m_OnPath{};
  S_STAGE_GROUP_STATE m_AtEnd{};
  std::vector<uint8_t> m_Opl;
  CObjectSparks m_Effects;
};

TEST_F(AttackStageObjects, DamageRulesOfThePlacementTypes) {
  struct S_CASE {
    uint8_t byRule;
    bool bPlayer;
    uint32_t dwSide;
    bool bBroken;
  };
  // No battle state: the hostile mask is 255.
  const S_CASE aCases[] = {{0, true, 0, false}, {1, false, 0, true},  {2, false, 0, true}, {3, false, 2, true},
                           {3, false, 40, false}, {4, false, 0, false}, {4, true, 0, true},  {5, true, 0, false}};
  for (const S_CASE& c : aCases) {
    Rule(c.byRule);
    m_OnPath.dwSide = m_AtEnd.dwSide = c.dwSide;
    m_pAttacker->m_dwActFlags = c.bPlayer ? kActFlagPlayer1 : 0u;
    NewWindow();
    Frame(-80.0f);
    Frame(0.0f);
    const bool bBroken = m_OnPath.fHitPoints < 100.0f || m_AtEnd.fHitPoints < 100.0f;
    EXPECT_EQ(bBroken, c.bBroken) << "rule " << int(c.byRule) << " player " << c.bPlayer << " side " << c.dwSide;
    EXPECT_EQ(m_Effects.aSparks.size(), c.bBroken ? 1u : 0u) << int(c.byRule);
  }
}

TEST_F(AttackStageObjects, OneObjectPerEntryAFrameAndTheRememberedOneNotAgain) {
  Rule(1);
  NewWindow();
  Frame(-80.0f);
  Frame(0.0f);
  // The first line tested (the end's own motion) meets the object at the end.
  EXPECT_LT(m_AtEnd.fHitPoints, 100.0f);
  EXPECT_EQ(m_OnPath.fHitPoints, 100.0f) << "one object per entry a frame";
  ASSERT_EQ(m_Effects.aSparks.size(), 1u);
  EXPECT_EQ(m_Effects.aSparks[0], (std::pair<const void*, uint32_t>{m_pAtEnd, 5}));
  ASSERT_EQ(m_Effects.aImpacts.size(), 1u);
  EXPECT_EQ(m_Effects.aImpacts[0], 0u) << "the entry number";
  EXPECT_EQ(m_Effects.aImpactObjects[0], m_pAtEnd) << "the struck object picks the impact effect";
  EXPECT_EQ(m_Entries[0]->m_aHitMemory[0].pLastObject, m_pAtEnd);
  const float fAfter = m_AtEnd.fHitPoints;
  Frame(-80.0f);  // sweeps back over the same object
  EXPECT_EQ(m_AtEnd.fHitPoints, fAfter) << "the remembered object is not hit again";
  // A new window forgets it.
  NewWindow();
  EXPECT_EQ(m_Entries[0]->m_aHitMemory[0].pLastObject, nullptr);
  Frame(-80.0f);
  Frame(0.0f);
  EXPECT_LT(m_AtEnd.fHitPoints, 100.0f);
}

}  // namespace
