// Two officers in a close fight for the linked-fight tests: officer 10 (side 1, AI kind
// 0) linked to opponent 20 (side 0), 400 apart along +z, facing each other, both in area
// node 0. The movers' probes are faked: the waypoint chain hands the mover its target
// straight back and records it, so a test sees where an action walks.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "ai/driver/action_forms.h"
#include "ai/fights/linked_fight.h"
#include "ai/driver/officer_commands.h"
#include "ai/officer/officer_ai_record.h"
#include "battle/core/area_grid.h"
#include "engine/system/math_values.h"
#include "tests/ai/movers/mover_probe_fakes.h"
#include "tests/ai/driver/officer_action_fixture.h"
#include "tools/actor/motion_pack_writer.h"

namespace linked_fight_test {

inline constexpr uint32_t kOfficer = 10;
inline constexpr uint32_t kOpponent = 20;
inline constexpr uint32_t kPlayerOfficer = 30;
inline constexpr float kPi = zeb2::kPi;
inline constexpr float kNoFacing = zeb2::kTwoPi;
// Motions of the test unit: 400 an attack with attack flag 4, 401 with flag 13, 402
// with flag 6; 30 a motion with row flag 23.
inline constexpr int16_t kAttackFlag4Motion = 400;
inline constexpr int16_t kAttackFlag13Motion = 401;
inline constexpr int16_t kAttackFlag6Motion = 402;
inline constexpr int16_t kIdleMotion = 0;
inline constexpr int16_t kBusyMotion = 1;

// Where the last mover call was sent.
struct S_MOVE_TARGET {
  int m_nCalls = 0;
  float m_vTarget[4] = {};
  uint32_t m_dwArea = 0;
};
inline S_MOVE_TARGET g_MoveTarget;

class LinkedFightTest : public officer_action_test::OfficerActionTest {
 protected:
  void ConfigureMotions(tools::UnitMotionFile& file) override {
    tools::SetUnitAttackRowFlags(file, kAttackFlag4Motion, 1u << 4, 0);
    tools::SetUnitAttackRowFlags(file, kAttackFlag13Motion, 1u << 13, 0);
    tools::SetUnitAttackRowFlags(file, kAttackFlag6Motion, 1u << 6, 0);
  }

  void SetUp() override {
    OfficerActionTest::SetUp();
    if (HasFatalFailure()) return;
    mover_test::InstallMoverFakes();
    g_MoveTarget = S_MOVE_TARGET{};
    GetMoverProbes().pfnChooseMoveWaypoint = [](S_OFFICER_AI*, float (&vOut)[4], uint32_t* pdwArea,
                                                const float (&vTarget)[4], uint32_t dwArea) {
      ++g_MoveTarget.m_nCalls;
      for (int i = 0; i < 4; ++i) g_MoveTarget.m_vTarget[i] = vOut[i] = vTarget[i];
      g_MoveTarget.m_dwArea = *pdwArea = dwArea;
      return false;
    };
    m_dwFrame = 1000;
    Activate(kOfficer, 1, 1, 20000.0f, 0.0f, 20000.0f, 0.0f);
    Activate(kOpponent, 0, 1, 20000.0f, 0.0f, 20400.0f, kPi);
    Me().m_nAreaId = 0;
    Them().m_nAreaId = 0;
    Me().m_nAiKind = 0;
    Me().m_pLinked = &Them();
    Me().m_dwFlags |= kOfficerAiLinked;
    Me().m_dwActionFrame = m_dwFrame;
    Me().m_nNextAction = ACT_KEEP;
    Actor(kOfficer).m_nMotion = kBusyMotion;
    Actor(kOpponent).m_nMotion = kBusyMotion;
    SetRange(0, 0, 600);   // join radius
    SetRange(0, 2, 1000);  // leash
    SetRange(0, 4, 300);   // close
    SetRange(0, 8, 100);   // reach
  }
  void TearDown() override {
    RestoreMoverProbes();
    OfficerActionTest::TearDown();
  }

  S_OFFICER_AI& Me() { return Record(kOfficer); }
  S_OFFICER_AI& Them() { return Record(kOpponent); }
  // The opponent at distance d straight ahead (+z) of the officer.
  void PlaceOpponentAt(float d) { Place(kOpponent, Me().m_vPos[0], 0.0f, Me().m_vPos[2] + d, kPi); }
  void SetAction(int32_t nId, uint32_t dwAge = 0) {
    Me().m_nAction = nId;
    Me().m_dwActionFrame = m_dwFrame - dwAge;
    Me().m_dwFlags &= ~(kOfficerAiDone | kOfficerAiActionState1 | kOfficerAiActionState2);
    Me().m_nNextAction = ACT_KEEP;
    Me().m_dwActionTimer = 0;
  }
  bool Done() { return (Me().m_dwFlags & kOfficerAiDone) != 0; }
  uint64_t Buttons() { return GetOfficerButtons(Me()); }
  // Area cell (x, z) of the battle's grid handed to one node.
  void SetAreaCellNode(uint32_t dwX, uint32_t dwZ, uint8_t byNode) {
    S_AREA_CELL& cell = m_pState->m_AreaCell[dwX * kAreaGridSize + dwZ];
    cell = S_AREA_CELL{};
    cell.m_byDefaultNode = byNode;
    cell.m_byFirstNode = byNode;
  }
};

}  // namespace linked_fight_test
