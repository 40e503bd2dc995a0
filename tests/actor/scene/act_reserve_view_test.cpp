// The afterimages' view test with the eyes of the battle's player views.
#include <gtest/gtest.h>

#include <memory>

#include "actor/scene/act_reserve.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "tests/actor/scene/act_reserve_world.h"
#include "tests/actor/core/model_world_double.h"
#include "tests/support/link_data_archive_fixture.h"
#include "view/core/view_set.h"

namespace {

class ActReserveViewTest : public archive_test::ArchiveTestBase, protected CActReserveWorldHost {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    MakeReserveWorld();
  }
  void TearDown() override {
    ReleaseReserveWorld();
    DestroyBattleViewSet();
    ArchiveTestBase::TearDown();
  }
};

TEST_F(ActReserveViewTest, EachViewTestsTheTrailFromItsOwnEye) {
  CActData* pOwner = m_pWorld->CreateKindInOfficerSlot(0, kActKindOfficer);
  pOwner->Activate();
  pOwner->SetPosition(0.0f, 0.0f, 0.0f, 1.0f);
  m_pReserve->StartBlink(pOwner, 1, 100.0f);
  for (int f = 0; f < 12; ++f) m_pReserve->UpdateBlink();
  // Planes that shut everything out: only a near eye still draws.
  float afPlanes[24] = {};
  for (uint32_t p = 0; p < 6; ++p) afPlanes[p * 4 + 3] = -1000.0f;

  // Without a view set there is no eye and nothing is drawn.
  m_pReserve->DrawBlink(0, afPlanes);
  EXPECT_TRUE(m_Models.m_Draws.empty());

  CBattleViewSet* pSet = CreateBattleViewSet();
  ASSERT_NE(pSet, nullptr);
  const S_VECTOR4 vNear = {300.0f, 100.0f, 0.0f, 1.0f};
  const S_VECTOR4 vFar = {0.0f, 100.0f, 4000.0f, 1.0f};
  pSet->GetPlayerView(0)->SetEye(&vNear);
  pSet->GetPlayerView(1)->SetEye(&vFar);
  m_pReserve->DrawBlink(0, afPlanes);
  m_pReserve->DrawBlink(1, afPlanes);
  ASSERT_EQ(m_Models.m_Draws.size(), 1u);
  EXPECT_EQ(m_Models.m_Draws[0].dwView, 0u);
}

}  // namespace
