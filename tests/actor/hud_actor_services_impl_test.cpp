// The battle HUD's actor services over a real actor world: which live actors are
// officers, through the registered services and without them.
#include "actor/hud_actor_services_impl.h"

#include <gtest/gtest.h>

#include <memory>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"

namespace {

class HudActorServicesTest : public testing::Test {
 protected:
  void SetUp() override {
    m_pWorld = std::make_unique<CActWorld>();
    m_Mgr.m_pActWorld = m_pWorld.get();
    SetBattleActionMgr(&m_Mgr);
    m_pWorld->ResetAll();
  }
  void TearDown() override {
    RegisterHudActorServices(nullptr);
    SetBattleActionMgr(nullptr);
  }

  CActionMgr m_Mgr;
  std::unique_ptr<CActWorld> m_pWorld;
};

TEST_F(HudActorServicesTest, LiveOfficerActorsAnswerTheirEntryAndOthersNone) {
  CActData* pOfficer = m_pWorld->CreateKindInOfficerSlot(4, kActKindOfficer);
  ASSERT_NE(pOfficer, nullptr);
  pOfficer->Activate();
  m_pWorld->CreateKindInOfficerSlot(9, kActKindOfficer);  // built, never activated
  m_pWorld->m_anPlayerOfficer[1] = 37;
  m_pWorld->m_aPlayer[1].Activate();
  m_pWorld->m_aHorse[2].Activate();
  int16_t nFurther = 0;
  CActData* pFurther = m_pWorld->AllocFurtherHuman(&nFurther);
  ASSERT_NE(pFurther, nullptr);
  pFurther->Activate();

  RegisterHudActorServicesImpl();
  struct SCase {
    uint32_t dwActor;
    uint32_t dwEntry;
  };
  const SCase aCases[] = {
      {4, 4},                                                                   // an officer in play
      {9, kHudNoOfficerEntry},                                                  // not in play
      {37, 37},                                                                 // player 2's own officer
      {static_cast<uint32_t>(kHorseActorFirst + 2), kHudNoOfficerEntry},        // a horse
      {static_cast<uint32_t>(nFurther), kHudNoOfficerEntry},                    // a further actor
      {0xFFFFFFFFu, kHudNoOfficerEntry},
  };
  for (const SCase& c : aCases) EXPECT_EQ(HudGetActorOfficerEntry(c.dwActor), c.dwEntry) << c.dwActor;

  // Without a battle manager no actor is in play.
  SetBattleActionMgr(nullptr);
  EXPECT_EQ(HudGetActorOfficerEntry(4), kHudNoOfficerEntry);
  SetBattleActionMgr(&m_Mgr);
  // Unregistered: no entry for anyone.
  RegisterHudActorServices(nullptr);
  EXPECT_EQ(HudGetActorOfficerEntry(4), kHudNoOfficerEntry);
}

}  // namespace
