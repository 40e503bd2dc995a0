// The officer action fixture with what the fighting moves, ground escapes and spot
// actions need besides: motion rows carrying the flags they test, recording effect
// services, a navigation map bound as the world's, the movers' probe fakes, and a
// think helper that enters and runs an action as the driver would.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/services/actor_effect_services.h"
#include "ai/driver/action_forms.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_commands.h"
#include "ai/navigation/navigation_map.h"
#include "battle/services/battle_effect_services.h"
#include "tests/ai/movers/mover_probe_fakes.h"
#include "tests/ai/driver/officer_action_fixture.h"

namespace officer_moves_test {

using officer_action_test::Bit;

// Motions whose rows carry the flags the actions test.
inline constexpr int32_t kMotionFlag9 = 20;
inline constexpr int32_t kMotionFlag14 = 21;
inline constexpr int32_t kMotionFlag2 = 22;
inline constexpr int32_t kMotionFlag16 = 23;
inline constexpr int32_t kMotionFlag56 = 24;
inline constexpr int32_t kMotionRiding = 25;  // row flag 18
inline constexpr int32_t kMotionPlain = 1;
inline constexpr int32_t kMotionIdle = 0;

// Every effect the actions start, by type or kind; a started action effect stays live
// until the test ends it.
class CRecordingEffects : public IBattleEffectServices, public IActorEffectServices {
 public:
  using IActorEffectServices::PlayItemEffect;
  void PlayItemEffect(uint32_t) override {}
  bool PlayEffect(uint32_t dwType, const float (&vPosition)[4]) override {
    m_Played.push_back(dwType);
    m_fLastX = vPosition[0];
    return true;
  }
  bool HasActionEffect(const CActData* pActor, uint32_t dwKind) override {
    ++m_nSearches;
    return std::any_of(m_Live.begin(), m_Live.end(),
                       [&](const auto& live) { return live.first == pActor && live.second == dwKind; });
  }
  bool StartActionEffect(CActData* pActor, uint32_t dwKind) override {
    m_Live.emplace_back(pActor, dwKind);
    ++m_nStarted;
    return true;
  }
  void NotifyMotionChange(CActData*, int16_t) override {}

  std::vector<uint32_t> m_Played;
  float m_fLastX = 0.0f;
  std::vector<std::pair<const CActData*, uint32_t>> m_Live;
  int m_nStarted = 0;
  int m_nSearches = 0;
};

class OfficerMovesTest : public officer_action_test::OfficerActionTest {
 protected:
  void ConfigureMotions(tools::UnitMotionFile& file) override {
    tools::SetUnitMotionRowFlags(file, kMotionFlag9, Bit(9), 0);
    tools::SetUnitMotionRowFlags(file, kMotionFlag14, Bit(14), 0);
    tools::SetUnitMotionRowFlags(file, kMotionFlag2, Bit(2), 0);
    tools::SetUnitMotionRowFlags(file, kMotionFlag16, Bit(16), 0);
    tools::SetUnitMotionRowFlags(file, kMotionFlag56, 0, Bit(24));
    tools::SetUnitMotionRowFlags(file, kMotionRiding, Bit(18), 0);
  }
  void SetUp() override {
    OfficerActionTest::SetUp();
    if (HasFatalFailure()) return;
    m_pNavMap = std::make_unique<CNavigationMap>();
    BindWithMap();
    RegisterOfficerActions();
  }
  void TearDown() override {
    if (m_bEffects) {
      RegisterBattleEffectServices(nullptr);
      RegisterActorEffectServices(nullptr);
    }
    if (m_bMoverFakes) RestoreMoverProbes();
    OfficerActionTest::TearDown();
  }

  // The fixture's parts again, with the navigation map.
  void BindWithMap() {
    BindParts();
    S_AI_WORLD_PARTS parts = *GetAiWorldParts();
    parts.m_pNavMap = m_pNavMap.get();
    BindAiWorldParts(&parts);
  }
  void UseRecordingEffects() {
    m_bEffects = true;
    RegisterBattleEffectServices(&m_Effects);
    RegisterActorEffectServices(&m_Effects);
  }
  // The movers answer from g_MoverFake: a waypoint straight at their target.
  void UseMoverFakes() {
    m_bMoverFakes = true;
    mover_test::InstallMoverFakes();
    GetMoverProbes().pfnChooseMoveWaypoint = [](S_OFFICER_AI*, float (&vOut)[4], uint32_t* pdwArea,
                                                const float (&vTarget)[4], uint32_t dwTargetArea) {
      for (int i = 0; i < 4; ++i) vOut[i] = vTarget[i];
      *pdwArea = dwTargetArea;
      return false;
    };
  }

  // Enters the action as the driver does (frame stamp, timer 0, no follow-up, state
  // bits cleared).
  void Enter(uint32_t dwId, int32_t nAction) {
    S_OFFICER_AI& record = Record(dwId);
    record.m_nAction = nAction;
    record.m_dwActionFrame = m_dwFrame;
    record.m_dwActionTimer = 0;
    record.m_nNextAction = ACT_KEEP;
    record.m_dwFlags &= ~(Bit(3) | Bit(4) | Bit(11) | Bit(12) | Bit(13));
  }
  // Frames pass: the action timer runs down as the world lowers it.
  void Advance(uint32_t dwFrames) {
    m_dwFrame += dwFrames;
    for (S_OFFICER_AI& record : m_pRecords->officers) {
      record.m_dwActionTimer = record.m_dwActionTimer > dwFrames ? record.m_dwActionTimer - dwFrames : 0;
    }
  }
  // One think: the decision (entering what it names when it differs or the action is
  // done), then the execution. Answers the decision's id.
  int32_t Think(uint32_t dwId) {
    S_OFFICER_AI& record = Record(dwId);
    const PFN_OFFICER_DECIDE pfnDecide = GetOfficerActionHandlers(record.m_nAction).m_pfnDecide;
    const int32_t nNext = pfnDecide != nullptr ? pfnDecide(record) : record.m_nAction;
    if (nNext != record.m_nAction || IsActionDone(record)) Enter(dwId, nNext);
    Execute(dwId);
    return nNext;
  }
  // Ids of other files may have no handlers in this build: those run nothing.
  void Execute(uint32_t dwId) {
    const PFN_OFFICER_EXECUTE pfnExecute = GetOfficerActionHandlers(Record(dwId).m_nAction).m_pfnExecute;
    if (pfnExecute != nullptr) pfnExecute(Record(dwId));
  }
  uint64_t Buttons(uint32_t dwId) { return GetOfficerButtons(Record(dwId)); }
  bool Flag(uint32_t dwId, uint32_t dwBit) { return (Record(dwId).m_dwFlags & Bit(dwBit)) != 0; }
  bool Done(uint32_t dwId) { return Flag(dwId, 11); }
  void Motion(uint32_t dwId, int32_t nMotion) { Actor(dwId).m_nMotion = static_cast<int16_t>(nMotion); }

  // Area cells (x0..x1, z0..z1) wholly of node n, and node n's status and centre.
  void AreaCells(uint32_t x0, uint32_t x1, uint32_t z0, uint32_t z1, uint8_t n) {
    for (uint32_t x = x0; x <= x1; ++x) {
      for (uint32_t z = z0; z <= z1; ++z) {
        S_AREA_CELL& cell = m_pState->m_AreaCell[AreaCellIndex({x, z})];
        cell.m_byFirstNode = static_cast<uint8_t>(kAreaNodeCount);
        cell.m_byDefaultNode = n;
        cell.m_bySplit = 0;
      }
    }
  }
  void AreaNode(uint8_t n, int32_t nStatus, float x, float z) {
    S_AREA_NODE& node = m_pState->m_AreaNode[n];
    node.m_nStatus = nStatus;
    node.m_vPos[0] = x;
    node.m_vPos[1] = 0.0f;
    node.m_vPos[2] = z;
    node.m_vPos[3] = 1.0f;
  }
  // A link slot of node a to b with its flag and kind bytes.
  void AreaLink(uint8_t a, uint32_t dwSlot, uint8_t b, uint8_t byFlag, uint8_t byKind) {
    m_pState->m_AreaNode[a].m_Link[dwSlot] = {b, byFlag, byKind};
  }

  std::unique_ptr<CNavigationMap> m_pNavMap;
  CRecordingEffects m_Effects;
  bool m_bEffects = false;
  bool m_bMoverFakes = false;
};

}  // namespace officer_moves_test
