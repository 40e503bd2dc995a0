// A whole battle for the actor manager's frame: the sample data's battle and actors
// with the mini stage's files for the battle's stage in one archive, the battle state
// set up from them (the battle set-up's way, with the troop AI double making the
// units), the stage built and the actor manager created and started on the battle-load
// job while the main thread serves the device, then the battle screen's wiring done by
// hand: battle buffers, the battle-state link, the actors' services, the player
// cameras and the player's officer. RunBattleFrame runs one battle frame in the
// battle screen's order.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "actor/combat/actor_contacts.h"
#include "actor/action_mgr.h"
#include "app/save/game_data.h"
#include "battle/tables/param_tables.h"
#include "tests/battle/services/battle_ai_double.h"
#include "tests/support/doubles/battle_ai_services_double.h"
#include "tests/stage/mini_stage_fixture.h"

namespace actor_test {

// The battle AI's answers the actors' removal needs once the battle runs: a downed
// officer leaves the field through the spawner (a player's own character stays).
class CBattleFrameAi final : public CBattleAiServicesDouble {
 public:
  bool WithdrawOfficer(uint32_t dwEntry) override;
  int m_nWithdrawn = 0;
};

class BattleFrameTest : public stage_test::MiniStageTest {
 protected:
  // The battle's archive is written once for the suite, by its first OpenBattle (writing
  // it costs more than most tests), and removed when the suite ends; each test's
  // OpenBattle opens a copy of its own.
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Writes and opens the archive, sets the battle state up and loads the shared actor
  // resources; the heap baselines are taken after it.
  void OpenBattle();
  // The sample data with the mini stage's files for the battle's stage over its own,
  // the battlefield's area and scenario files: what OpenBattle opens.
  static std::map<uint32_t, std::vector<uint8_t>> BattleFiles();
  // The battle load's job: the stage built, the manager created and its battle started.
  // False when the job did not start or a step failed (the manager is then null).
  // bManagerRoomOnly: the manager's creation finds one free block of the game heap,
  // big enough for the manager (m_nCreateRoom its size).
  bool LoadBattleOnJob(bool bManagerRoomOnly = false);
  // What the battle screen does on the main thread after the load.
  void EnterBattle();
  // One battle frame in the battle screen's order, then the actor draw of view 0.
  void RunBattleFrame();
  // The pause menu's restart: the battle state, the stage and the actors made again,
  // and the player's officer entered anew.
  void RestartWholeBattle();
  // The battle screen's release: the battle ended, the manager deleted, the cameras
  // and the actors' services taken away.
  void EndAndDelete();

  CActionMgr* m_pMgr = nullptr;
  CBattleAiDouble m_Ai;
  CBattleFrameAi m_FrameAi;
  uint32_t m_dwHeapBaseline = 0;
  size_t m_nEngineBaseline = 0;
  size_t m_nCreateRoom = 0;
  // The frames run by RunBattleFrame.
  uint32_t m_dwFrames = 0;

 private:
  static std::filesystem::path s_dirBattleArchive;
  std::array<int32_t, 4> m_aSavedMode{};
  uint32_t m_dwSavedSeed = 0;
  std::vector<S_UNIT_TYPE> m_aSavedTypes;
  std::array<S_HORSE_PARAM, 13> m_aSavedHorses{};
  S_CHARA_RECORD m_SavedChara{};
  bool m_bViewControl = false;
};

}  // namespace actor_test
