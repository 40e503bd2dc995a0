/*
 * Checks the global table of action handlers, the shared battle fixture and the helpers that
 * decide and finish an action. The table test changes the one global table at its highest id, 144,
 * so it copies that row first and puts it back last. The other tests start an officer with
 * Activate, set its flags, next action and stamp by hand and call the helpers directly. No driver
 * frame runs here, so the frame counter changes only where a test assigns it.
 */
#include "ai/driver/officer_action_table.h"

#include <gtest/gtest.h>

#include "ai/driver/action_forms.h"
#include "ai/officer/officer_ai_record.h"
#include "tests/ai/driver/officer_action_fixture.h"

namespace officer_action_table_test {

int32_t DecideTwo(S_OFFICER_AI&) { return 2; }
int32_t DecideThree(S_OFFICER_AI&) { return 3; }
void ExecuteNothing(S_OFFICER_AI&) {}

TEST(OfficerActionTable, ARegistrationWithANullHandlerKeepsTheOtherAndOutOfRangeIdsNameNothing) {
  const S_OFFICER_ACTION_HANDLERS saved = GetOfficerActionHandlers(144);
  SetOfficerActionHandlers(144, DecideTwo, ExecuteNothing);
  // Two nulls in one call must leave both handlers standing; the next call then changes the
  // decision alone.
  SetOfficerActionHandlers(144, nullptr, nullptr);
  EXPECT_EQ(GetOfficerActionHandlers(144).m_pfnDecide, &DecideTwo);
  EXPECT_EQ(GetOfficerActionHandlers(144).m_pfnExecute, &ExecuteNothing);
  SetOfficerActionHandlers(144, DecideThree, nullptr);
  EXPECT_EQ(GetOfficerActionHandlers(144).m_pfnDecide, &DecideThree);
  EXPECT_EQ(GetOfficerActionHandlers(144).m_pfnExecute, &ExecuteNothing);

  for (int32_t nId : {-1, 145, 1000}) {
    SetOfficerActionHandlers(nId, DecideTwo, ExecuteNothing);
    EXPECT_EQ(GetOfficerActionHandlers(nId).m_pfnDecide, nullptr) << nId;
    EXPECT_EQ(GetOfficerActionHandlers(nId).m_pfnExecute, nullptr) << nId;
  }
  // Put the table back as the action files left it.
  S_OFFICER_ACTION_HANDLERS& restore = const_cast<S_OFFICER_ACTION_HANDLERS&>(GetOfficerActionHandlers(144));
  // Assigned straight into the row, because a registration skips null handlers and would leave the
  // test's own behind if the saved row held one.
  restore = saved;
}

class OfficerActionFixtureTest : public officer_action_test::OfficerActionTest {};

TEST_F(OfficerActionFixtureTest, AnActivatedOfficerIsAPlacedActiveRecordOfItsUnitAndSide) {
  Activate(7, 1, 10, 1000.0f, 0.0f, 2000.0f, 0.5f);
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  ASSERT_NE(pParts, nullptr);
  EXPECT_EQ(&pParts->m_pOfficerAi[7], &Record(7));
  EXPECT_EQ(Record(7).m_dwFlags, kOfficerAiActive);
  EXPECT_EQ(Record(7).m_pUnitAi, &UnitAi(7));
  EXPECT_EQ(UnitAi(7).m_pTroopAi, &TroopAi(1));
  EXPECT_EQ(Actor(7).m_vPos[2], 2000.0f);
  EXPECT_EQ(m_pState->m_OfficerEntry[7].m_dwSide, 1u);
  // The world parts hold a pointer to this counter, so a plain assignment is seen without binding
  // again.
  m_dwFrame = 42;
  EXPECT_EQ(GetAiWorldFrame(), 42u);
  EXPECT_EQ(Record(8).m_dwFlags, 0u);
}

}  // namespace officer_action_table_test

namespace officer_action_forms_test {

class ActionFormsTest : public officer_action_test::OfficerActionTest {};

TEST_F(ActionFormsTest, DecisionFormsKeepTheOwnIdUntilDoneThenNameWhatFollows) {
  Activate(3, 0, 10, 1000.0f, 0.0f, 1000.0f);
  S_OFFICER_AI& officer = Record(3);
  officer.m_nAction = 24;
  officer.m_nNextAction = ACT_KEEP;
  struct Row {
    bool bDone;
    int32_t nNext;
    int32_t nIdle, nChain, nSettle, nFollowUp;
  };
  // The action is 24 and the fallback passed in is 25. Once done, a next action of 7 matters to
  // DecideFollowUp alone; with ACT_KEEP there it falls back to 25 like DecideChain.
  const Row rows[] = {
      {false, ACT_KEEP, 24, 24, 24, 24},
      {true, ACT_KEEP, 0, 25, 42, 25},
      {true, 7, 0, 25, 42, 7},
  };
  for (const Row& row : rows) {
    officer.m_dwFlags = kOfficerAiActive | (row.bDone ? kOfficerAiDone : 0u);
    officer.m_nNextAction = row.nNext;
    EXPECT_EQ(DecideBackToIdle(officer), row.nIdle);
    EXPECT_EQ(DecideChain(officer, 25), row.nChain);
    EXPECT_EQ(DecideSettle(officer), row.nSettle);
    EXPECT_EQ(DecideFollowUp(officer, 25), row.nFollowUp);
  }
}

TEST_F(ActionFormsTest, FinishStopsTheOfficerAndTheAgeCountsFromTheStamp) {
  Activate(3, 0, 10, 1000.0f, 0.0f, 1000.0f);
  S_OFFICER_AI& officer = Record(3);
  officer.m_dwButtons[0] = 0xffu;
  officer.m_fWantFacing = 1.0f;
  officer.m_dwFlags |= kOfficerAiKeepFacing | kOfficerAiKeepMovement;
  FinishAction(officer);
  EXPECT_TRUE(IsActionDone(officer));
  EXPECT_EQ(officer.m_dwButtons[0], 0u);
  EXPECT_EQ(officer.m_dwFlags & (kOfficerAiKeepFacing | kOfficerAiKeepMovement), 0u);
  EXPECT_EQ(officer.m_fWantFacing, zeb2::kTwoPi);
  // The unsigned difference 3 - 0xfffffffe wraps to 5, so an age stays right across the overflow.
  officer.m_dwActionFrame = 0xfffffffeu;  // stamped just before the counter wrapped
  m_dwFrame = 3;
  EXPECT_EQ(GetActionAge(officer), 5u);
}

}  // namespace officer_action_forms_test
