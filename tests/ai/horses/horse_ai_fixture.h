// A battle for the horse AI's tests: the officer action fixture's battle with a flat
// field of one area (node 5; node 6 when a test paints cells), live horse actors in the
// actor world's horse list, players whose officers' actors answer their positions, and
// the movers' probes faked so that a mover's waypoint is where the test puts it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "actor/core/act_kinds.h"
#include "ai/horses/horse_actions.h"
#include "ai/horses/horse_ai_pass.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/navigation/navigation_map.h"
#include "battle/services/battle_actor_services.h"
#include "battle/troops/player_info.h"
#include "tests/ai/movers/mover_probe_fakes.h"
#include "tests/ai/driver/officer_action_fixture.h"
#include "tests/support/doubles/battle_actor_services_double.h"

namespace horse_ai_test {

inline constexpr uint32_t kField = 5;
inline constexpr uint32_t kOtherField = 6;
inline constexpr uint32_t kNoPlayerOfficer = 150;

// The officers' actors of the actor world answer their positions.
class CHorseTestActors : public CBattleActorServicesDouble {
 public:
  bool GetActorPosition(uint32_t dwActor, float (&vPosition)[4]) override {
    if (m_pWorld == nullptr || dwActor >= kOfficerAiCount) return false;
    for (int i = 0; i < 4; ++i) vPosition[i] = m_pWorld->m_aOfficer[dwActor].m_vPos[i];
    return true;
  }
  CActWorld* m_pWorld = nullptr;
};

class HorseAiTest : public officer_action_test::OfficerActionTest {
 public:
  // Open to the cases of a table, which set up their situation through the fixture.
  using OfficerActionTest::Activate;
  using OfficerActionTest::HorseAi;
  using OfficerActionTest::m_dwFrame;
  using OfficerActionTest::m_pState;
  using OfficerActionTest::m_pWorld;
  using OfficerActionTest::Parties;
  using OfficerActionTest::Place;
  using OfficerActionTest::Record;

  void SetUp() override {
    OfficerActionTest::SetUp();
    if (HasFatalFailure()) return;
    mover_test::InstallMoverFakes();
    mover_test::g_MoverFake.m_dwArea = kField;
    mover_test::g_MoverFake.m_dwWaypointArea = kField;
    for (S_AREA_CELL& cell : m_pState->m_AreaCell) {
      cell = S_AREA_CELL{};
      cell.m_byDefaultNode = kField;
      cell.m_byFirstNode = kField;
      cell.m_bySplit = 0;
    }
    // Route costs: every node unreached but from itself; areas 5 and 6 1,000 apart.
    for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
      for (auto& row : m_pState->m_AreaNode[n].m_wRoute) {
        for (uint16_t& w : row) w = 0xffff;
        row[n] = 0;
      }
    }
    for (auto& row : m_pState->m_AreaNode[kField].m_wRoute) row[kOtherField] = 1000;
    for (auto& row : m_pState->m_AreaNode[kOtherField].m_wRoute) row[kField] = 1000;
    for (uint32_t n : {kField, kOtherField}) {
      m_pState->m_AreaNode[n].m_nStatus = 1;
      m_pState->m_AreaNode[n].m_Link[0] = {static_cast<uint8_t>(n == kField ? kOtherField : kField), 2, 2};
    }
    m_pNavMap = std::make_unique<CNavigationMap>();
    ClearNavMap();
    BindWithMap();
    m_Actors.m_pWorld = m_pWorld.get();
    RegisterBattleActorServices(&m_Actors);
    m_dwSavedPlayerCount = GetPlayerInfo().m_dwPlayerCount;
    GetPlayerInfo().m_dwPlayerCount = 2;
    for (S_PLAYER_RECORD& player : GetPlayerInfo().m_Player) {
      player.m_nOfficer = static_cast<int32_t>(kNoPlayerOfficer);
      player.m_nUnitType = kHorseNumberGeneric;
    }
  }
  void TearDown() override {
    for (S_PLAYER_RECORD& player : GetPlayerInfo().m_Player) {
      player.m_nOfficer = static_cast<int32_t>(kNoPlayerOfficer);
      player.m_nUnitType = kHorseNumberGeneric;
    }
    GetPlayerInfo().m_dwPlayerCount = m_dwSavedPlayerCount;
    RegisterBattleActorServices(nullptr);
    RestoreMoverProbes();
    OfficerActionTest::TearDown();
  }

  void ClearNavMap() {
    std::memset(m_pNavMap->m_byPlane0, 0, sizeof(m_pNavMap->m_byPlane0));
    std::memset(m_pNavMap->m_byPlane1, 0, sizeof(m_pNavMap->m_byPlane1));
    std::memset(m_pNavMap->m_byOccupied, 0, sizeof(m_pNavMap->m_byOccupied));
    std::memset(m_pNavMap->m_byBlockedArea, 0, sizeof(m_pNavMap->m_byBlockedArea));
  }
  // The fixture's parts with the navigation map.
  void BindWithMap() {
    S_AI_WORLD_PARTS parts = *GetAiWorldParts();
    parts.m_pNavMap = m_pNavMap.get();
    BindAiWorldParts(&parts);
  }

  // A live horse of pool index h in the horse list, its record at (x, z) facing f.
  S_HORSE_AI& AddHorse(uint32_t h, float x, float z, float fFacing = 0.0f, int16_t nNumber = kHorseNumberGeneric) {
    CActHorse& actor = m_pWorld->m_aHorse[h];
    actor.m_bActive = 1;
    actor.m_pUnitData = m_pUnit;
    actor.m_nMotion = 1;
    actor.m_nHorseNumber = nNumber;
    actor.m_pRider = nullptr;
    actor.m_vPos[0] = x;
    actor.m_vPos[1] = 0.0f;
    actor.m_vPos[2] = z;
    actor.m_vPos[3] = 1.0f;
    actor.m_fYaw = fFacing;
    m_pWorld->m_HorseList.Append(&actor);
    S_HORSE_AI& horse = HorseAi(h);
    InitHorseAiRecord(&horse, h);
    horse.m_vPos[0] = x;
    horse.m_vPos[2] = z;
    horse.m_fFacing = fFacing;
    return horse;
  }
  // A player whose officer (an active record of a player's unit) stands at (x, z).
  void AddPlayer(uint32_t dwPlayer, uint32_t dwOfficer, float x, float z) {
    Activate(dwOfficer, 0, 10, x, 0.0f, z);
    Record(dwOfficer).m_dwFlags |= kOfficerAiPlayerUnit;
    Record(dwOfficer).m_nAreaId = kField;
    GetPlayerInfo().m_Player[dwPlayer].m_nOfficer = static_cast<int32_t>(dwOfficer);
  }
  // An officer that owns horse h (its entry's unit type the horse's number).
  void OwnHorse(uint32_t dwOfficer, uint32_t h, float x, float z) {
    Activate(dwOfficer, 0, 10, x, 0.0f, z);
    Record(dwOfficer).m_nAreaId = kField;
    Record(dwOfficer).m_nHorse = static_cast<uint8_t>(h);
    const auto nNumber = static_cast<int16_t>(10 + dwOfficer);
    m_pState->m_OfficerEntry[dwOfficer].m_dwUnitType = static_cast<uint32_t>(nNumber);
    m_pWorld->m_aHorse[h].m_nHorseNumber = nNumber;
    HorseAi(h).m_nOwner = dwOfficer;
  }
  // Area cells whose default node is n over the x-z square [x0, x1) x [z0, z1).
  void PaintArea(uint32_t dwNode, float x0, float z0, float x1, float z1) {
    for (uint32_t cx = 0; cx < kAreaGridSize; ++cx) {
      for (uint32_t cz = 0; cz < kAreaGridSize; ++cz) {
        const float fx = static_cast<float>(cx) * 1000.0f + 500.0f;
        const float fz = static_cast<float>(cz) * 1000.0f + 500.0f;
        if (fx >= x0 && fx < x1 && fz >= z0 && fz < z1) {
          S_AREA_CELL& cell = m_pState->m_AreaCell[cx * kAreaGridSize + cz];
          cell.m_byDefaultNode = static_cast<uint8_t>(dwNode);
          cell.m_byFirstNode = static_cast<uint8_t>(dwNode);
        }
      }
    }
  }
  // One frame of the horse pass at the fixture's frame, then the frame counter on.
  void PassFrame() {
    for (CActHorse* pHorse : m_pWorld->m_HorseList) {
      if (pHorse < m_pWorld->m_aHorse || pHorse >= m_pWorld->m_aHorse + kHorseAiCount) continue;
      RefreshHorseAiRecord(&HorseAi(static_cast<uint32_t>(pHorse - m_pWorld->m_aHorse)));
    }
    UpdateHorseAi(&m_pRecords->pHorseDriver);
    ++m_dwFrame;
  }
  // One think of horse h now (its timer run out).
  void Think(uint32_t h) {
    HorseAi(h).m_dwThinkTimer = 1;
    m_Context.m_pCurrent = &HorseAi(h);
    ThinkHorse(&m_Context);
  }
  bool Flag(uint32_t h, uint32_t dwBit) { return (HorseAi(h).m_dwFlags & dwBit) != 0; }

  std::unique_ptr<CNavigationMap> m_pNavMap;
  CHorseTestActors m_Actors;
  CHorseActions m_Context;
  uint32_t m_dwSavedPlayerCount = 0;
};

}  // namespace horse_ai_test
