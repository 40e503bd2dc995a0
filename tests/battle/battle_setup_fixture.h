// The battle set-up's surroundings for tests that run it on writer-made files: stage 3,
// scenario 7, players 3 and 41, a fixed seed, unit-type rows that tell their type, and
// a troop AI double that makes the units; the game mode, the game flow's players, the
// type rows, the players' records and the task scheduler are put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "app/game_flow.h"
#include "app/core/game_random.h"
#include "app/archive/link_data_archive.h"
#include "battle/battle_setup.h"
#include "battle/core/battle_state.h"
#include "battle/core/battle_task_scheduler.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "tests/battle/services/battle_ai_double.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tools/battle/scenario_writer.h"

class BattleSetupFilesTest : public archive_test::ArchiveTestBase {
 protected:
  static constexpr int32_t kStage = 3;
  static constexpr int32_t kScenario = 7;

  void SetUp() override {
    ArchiveTestBase::SetUp();
    CGameModeState& mode = GetGameModeState();
    m_dwSavedFlags = mode.GetFlags();
    m_aSavedMode = {mode.m_nStage, mode.m_nScenario, mode.m_nDifficulty, mode.m_nLevel};
    m_dwSavedSeed = GetRandomSeed();
    m_aSavedCharacters = {GetGameFlow()->m_aiCharacterId[0], GetGameFlow()->m_aiCharacterId[1]};
    for (uint32_t t = 0; t < kUnitTypeCount; ++t) m_aSavedTypes.push_back(*GetUnitTypeData(t));
    mode.ClearFlagBits(~0u);
    mode.m_nStage = kStage;
    mode.m_nScenario = kScenario;
    mode.m_nDifficulty = 1;
    mode.m_nLevel = 0;
    SetRandomSeed(12345);
    SetPlayers(3, 41);
    for (uint32_t t = 0; t < kUnitTypeCount; ++t) *GetUnitTypeData(t) = TypeRow(static_cast<int32_t>(t));
    m_Ai.m_OnSetupTroop = [](uint32_t dwTroop, uint32_t, const S_TROOP_TEMPLATE& definition) {
      MakeUnits(dwTroop, definition);
    };
  }

  void TearDown() override {
    ReleaseBattleWork();
    DestroyBattleState();
    CloseLinkDataArchive();
    CGameModeState& mode = GetGameModeState();
    mode.ClearFlagBits(~0u);
    mode.SetFlagBits(m_dwSavedFlags);
    mode.m_nStage = m_aSavedMode[0];
    mode.m_nScenario = m_aSavedMode[1];
    mode.m_nDifficulty = m_aSavedMode[2];
    mode.m_nLevel = m_aSavedMode[3];
    SetRandomSeed(m_dwSavedSeed);
    SetPlayers(m_aSavedCharacters[0], m_aSavedCharacters[1]);
    for (uint32_t t = 0; t < kUnitTypeCount; ++t) *GetUnitTypeData(t) = m_aSavedTypes[t];
    CPlayerInfo& info = GetPlayerInfo();
    info.m_dwPlayerCount = 0;
    for (S_PLAYER_RECORD& record : info.m_Player) ResetPlayerRecord(&record);
    CBattleTaskScheduler::GetInstance().SetStorage(CBattleTaskScheduler::GetInstance().GetBuiltInEntries(),
                                                   CBattleTaskScheduler::kBuiltInCount);
    ArchiveTestBase::TearDown();
  }

  // The set-up tests' three sides: side 0 fights sides 1 and 2 (absent: no bit), side 1
  // fights side 0.
  static void SetSides(CScenarioFileWriter* pScenario) {
    pScenario->m_Sides[0] = {.m_nArmy = 3, .m_anFightsSide = {0, 1, 1}, .m_nAttributeD = 30, .m_nAttributeB = 5,
                             .m_nAttributeA = 2, .m_nAttributeC = 20, .m_nStrength = 1200};
    pScenario->m_Sides[1] = {.m_nArmy = 5, .m_anFightsSide = {1, 0, 0}, .m_nAttributeD = -4, .m_nAttributeB = 1,
                             .m_nAttributeA = 9, .m_nAttributeC = 4, .m_nStrength = 400};
    pScenario->m_Sides[2] = {.m_nArmy = -1, .m_anFightsSide = {0, 0, 0}, .m_nAttributeD = 0, .m_nAttributeB = 0,
                             .m_nAttributeA = 0, .m_nAttributeC = 0, .m_nStrength = 0};
  }

  static void SetPlayers(int32_t nFirst, int32_t nSecond) {
    GetGameFlow()->m_aiCharacterId[0] = nFirst;
    GetGameFlow()->m_aiCharacterId[1] = nSecond;
  }

  // A row whose words tell the unit type: word 0 the type itself, model type % 72,
  // sound set type % 54, motion set type % 65, weapon type % 58.
  static S_UNIT_TYPE TypeRow(int32_t nType) {
    S_UNIT_TYPE row{};
    row.m_nWord[S_UNIT_TYPE::kWordType] = nType;
    row.m_nWord[S_UNIT_TYPE::kWordSoundSet] = nType % 54;
    row.m_nWord[S_UNIT_TYPE::kWordModel] = nType % 72;
    row.m_nWord[S_UNIT_TYPE::kWordMotionSet] = nType % 65;
    row.m_nWord[S_UNIT_TYPE::kWordWeaponType] = nType % 58;
    return row;
  }

  // What the troop AI set-up does in the game: one unit for each member of the
  // definition, the first leading.
  static void MakeUnits(uint32_t dwTroop, const S_TROOP_TEMPLATE& definition) {
    CBattleState& state = *GetBattleState();
    S_TROOP& troop = state.m_Troop[dwTroop];
    for (const S_TEMPLATE_MEMBER& member : definition.m_Member) {
      if (member.m_nUnitType == -1) break;
      const uint32_t dwUnit = state.m_SpawnPools.m_FreeUnits.Pop(kUnitCount);
      if (dwUnit >= kUnitCount) break;
      S_UNIT& unit = state.m_Unit[dwUnit];
      unit.m_dwUnitType = static_cast<uint32_t>(member.m_nUnitType);
      unit.m_dwTroop = dwTroop;
      troop.m_Members.Append(static_cast<uint16_t>(dwUnit));
    }
    troop.m_dwLeaderPosition = 0;
  }

  CBattleAiDouble m_Ai;
  uint32_t m_dwSavedFlags = 0;
  std::array<int32_t, 4> m_aSavedMode{};
  uint32_t m_dwSavedSeed = 0;
  std::array<int32_t, 2> m_aSavedCharacters{};
  std::vector<S_UNIT_TYPE> m_aSavedTypes;
};
