// What the battle AI makes of a whole seeded sample battle from its start: the side
// events know the players from the first frame, and a computer officer of a troop the
// set-up marked starts its special attack.
#include "tests/game/battle_replay_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "actor/action_mgr.h"
#include "actor/core/act_base.h"
#include "actor/core/act_world.h"
#include "actor/core/unit_motion_data.h"
#include "actor/motion/act_motion_player.h"
#include "ai/battle_world.h"
#include "ai/driver/action_overrides.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/rules/side_events.h"
#include "battle/core/battle_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "tests/support/sample_entries.h"
#include "tools/battle/param_table_writer.h"
#include "tools/sample/battle/sample_actors.h"
#include "tools/sample/battle/sample_battle.h"
#include "tools/sample/sample_data.h"

namespace {

using game_test::BattleReplayTest;
using game_test::SBattleReplay;
using game_test::SBattleReplaySpec;

constexpr int32_t kActSpecialAttack = 36;
// The sample battle's sides: the players' side, the side that fights it, the side that
// fights nobody.
constexpr uint32_t kPlayersSide = 0;
constexpr uint32_t kEnemySide = 1;
constexpr uint32_t kNeutralSide = 2;

// The sample data with every named officer of the given special type.
std::filesystem::path WriteDataWithSpecialType(const std::filesystem::path& dir, int32_t nSpecialType) {
  std::vector<UnitTypeFileRecord> types = tools::BuildSampleUnitTypes();
  for (int32_t nType : tools::kSampleOfficerTypes) {
    types[static_cast<size_t>(nType)][S_UNIT_TYPE::kWordSpecialClass] = nSpecialType;
  }
  std::vector<tools::S_SAMPLE_ENTRY> entries = test_support::SampleEntries();
  for (tools::S_SAMPLE_ENTRY& e : entries) {
    if (e.dwId == kUnitTypeFileId) e.bytes = BuildUnitTypeFile(types);
  }
  const std::filesystem::path dirData = dir / "data";
  tools::WriteSampleGameData(dirData, entries);
  return dirData;
}

// What a battle showed of the computer officers' special attacks.
struct SSpecialWatch {
  uint32_t dwFirstFrame = 0;  // the first frame a computer officer was in the action
  int32_t nOfficer = -1;      // that officer
  uint32_t dwTroop = kTroopCount;
  bool bPowerUp = false;          // its actor's power-up ran afterwards
  uint32_t dwOfficersInAction = 0;  // officers seen in the action, over the battle
  uint32_t dwMarkedEnemyTroops = 0;  // at the first frame
  uint32_t dwEnemyMarkedCount = 0;
};

// A fighter starts its special attack only from a motion whose row has row flag 2;
// the sample's motion sets leave it out (their computer fighters would counter and
// charge as well), so the named officers' standing and walking rows (0 to 4) get it
// for these battles once their actors are on the field.
void LetNamedOfficersStartSpecials(const CBattleState& state) {
  const CActionMgr* pMgr = GetActiveActionMgr();
  if (pMgr == nullptr || pMgr->m_pActWorld == nullptr) return;
  for (const CActData* pActor : pMgr->m_pActWorld->m_ActorList) {
    if (pActor->m_nOfficer < 0 || pActor->m_nOfficer >= static_cast<int16_t>(kOfficerEntryCount)) continue;
    const auto nType = static_cast<int32_t>(state.m_OfficerEntry[pActor->m_nOfficer].m_dwUnitType);
    if (std::find(std::begin(tools::kSampleOfficerTypes), std::end(tools::kSampleOfficerTypes), nType) ==
        std::end(tools::kSampleOfficerTypes)) {
      continue;
    }
    for (int32_t nMotion = 0; nMotion <= 4; ++nMotion) {
      if (const S_MOTION_ROW* pRow = GetActMotionRow(pActor, nMotion)) {
        const_cast<S_MOTION_ROW*>(pRow)->adwFlags[0] |= 1u << 2;
      }
    }
  }
}

void WatchSpecials(SSpecialWatch* pWatch, uint32_t dwFrame) {
  const CBattleWorld* pWorld = GetBattleWorld();
  const CBattleState* pState = GetBattleState();
  const CActionMgr* pMgr = GetActiveActionMgr();
  if (pWorld == nullptr || pState == nullptr) return;
  LetNamedOfficersStartSpecials(*pState);
  if (dwFrame == 1) {
    pWatch->dwEnemyMarkedCount = pState->m_Side[kEnemySide].m_dwMarkedCount;
    for (uint32_t t = 0; t < kTroopCount; ++t) {
      const S_TROOP& troop = pState->m_Troop[t];
      if (troop.m_dwSide == kEnemySide && troop.m_dwMarked == kTroopSpecialReady) ++pWatch->dwMarkedEnemyTroops;
    }
  }
  for (const S_OFFICER_AI& r : pWorld->m_OfficerAi) {
    if ((r.m_dwFlags & kOfficerAiActive) == 0 || (r.m_dwFlags & kOfficerAiPlayerUnit) != 0) continue;
    if (r.m_nAction != kActSpecialAttack) continue;
    if (pWatch->nOfficer < 0) {
      pWatch->dwFirstFrame = dwFrame;
      pWatch->nOfficer = r.m_nId;
      const S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[r.m_nId];
      if (entry.m_dwUnit < kUnitCount) pWatch->dwTroop = pState->m_Unit[entry.m_dwUnit].m_dwTroop;
    }
    ++pWatch->dwOfficersInAction;
  }
  if (pWatch->nOfficer >= 0 && pMgr != nullptr && pMgr->m_pActWorld != nullptr) {
    if (const CActData* pActor = pMgr->m_pActWorld->FindActorByNumber(pWatch->nOfficer)) {
      if (pActor->m_aEffectTimer[kEffectTimerSpecial].fTime > 0.0f) pWatch->bPowerUp = true;
    }
  }
}

// The enemy side's troops that the set-up marked may use their special attack: a
// leader of one, its opponent 1,000 to 2,000 away, starts it (the charge in guard,
// then the button that starts its actor's power-up), and its troop has then spent its
// mark.
TEST_F(BattleReplayTest, AMarkedEnemyTroopsLeaderStartsItsSpecialAttack) {
  // The first leader starts it near frame 410; its charge lasts 60 frames.
  constexpr uint32_t kFrames = 600;
  SBattleReplaySpec spec;
  spec.dwFrames = kFrames;
  spec.iDifficulty = 2;
  spec.bDigest = false;
  spec.dirData = WriteDataWithSpecialType(m_dir, 0);
  SSpecialWatch watch;
  uint32_t dwUsedState = kTroopSpecialNone;
  spec.atFrame = [&](uint32_t dwFrame) {
    WatchSpecials(&watch, dwFrame);
    if (dwFrame == kFrames && watch.dwTroop < kTroopCount) dwUsedState = GetTroopSpecialState(watch.dwTroop);
  };
  Run(spec);

  EXPECT_GT(watch.dwEnemyMarkedCount, 0u);
  EXPECT_GT(watch.dwMarkedEnemyTroops, 0u);
  ASSERT_GE(watch.nOfficer, 0) << "no computer officer started its special attack";
  SCOPED_TRACE(testing::Message() << "officer " << watch.nOfficer << " of troop " << watch.dwTroop << " at frame "
                                  << watch.dwFirstFrame);
  EXPECT_TRUE(watch.bPowerUp) << "its actor's power-up never ran";
  EXPECT_EQ(dwUsedState, kTroopSpecialUsed) << "its troop has spent its mark";
}

// The same battle with officers whose unit type has no special type: none starts it.
TEST_F(BattleReplayTest, OfficersWithoutASpecialTypeNeverStartIt) {
  SBattleReplaySpec spec;
  spec.dwFrames = 600;
  spec.iDifficulty = 2;
  spec.bDigest = false;
  spec.dirData = WriteDataWithSpecialType(m_dir, 13);
  SSpecialWatch none;
  spec.atFrame = [&](uint32_t dwFrame) { WatchSpecials(&none, dwFrame); };
  Run(spec);
  EXPECT_GT(none.dwMarkedEnemyTroops, 0u);
  EXPECT_EQ(none.dwOfficersInAction, 0u);
}

// What the side events saw at the first frame of a two-player battle.
struct SSideEventStart {
  uint32_t dwPlayers = 0;
  int32_t anSide[2] = {-1, -1};
  int32_t anTroop[2] = {-1, -1};
  bool abEligible[kSideCount] = {};
  uint32_t adwGauge[kSideCount] = {};  // at the battle's last frame
};

// The side events know both players from the battle's first frame: the players' side
// and the side that fights no player gather nothing, the side that fights them fills
// its gauge once a second.
TEST_F(BattleReplayTest, TheSideEventsSeeBothPlayersFromTheFirstFrame) {
  constexpr uint32_t kFrames = 180;
  SBattleReplaySpec spec;
  spec.dwFrames = kFrames;
  spec.iCharacter = tools::kSampleDemoCharacters[0];
  spec.iCharacter2 = tools::kSampleDemoCharacters[1];
  spec.iDifficulty = 3;  // side events run from difficulty 3
  spec.bDigest = false;
  SSideEventStart seen;
  spec.atFrame = [&](uint32_t dwFrame) {
    const CBattleWorld* pWorld = GetBattleWorld();
    if (pWorld == nullptr) return;
    if (dwFrame == 1) {
      const CPlayerInfo& info = GetPlayerInfo();
      seen.dwPlayers = info.m_dwPlayerCount;
      for (uint32_t p = 0; p < 2; ++p) {
        seen.anSide[p] = info.m_Player[p].m_nSide;
        seen.anTroop[p] = info.m_Player[p].m_nTroop;
      }
      for (uint32_t s = 0; s < kSideCount; ++s) seen.abEligible[s] = IsSideEventEligible(pWorld->m_SideEvent[s]);
    }
    if (dwFrame == kFrames) {
      for (uint32_t s = 0; s < kSideCount; ++s) seen.adwGauge[s] = pWorld->m_SideEvent[s].m_dwGauge;
    }
  };
  Run(spec);

  EXPECT_EQ(seen.dwPlayers, 2u);
  for (uint32_t p = 0; p < 2; ++p) {
    EXPECT_EQ(seen.anSide[p], static_cast<int32_t>(kPlayersSide)) << "player " << p;
    EXPECT_GE(seen.anTroop[p], 0) << "player " << p;
    EXPECT_LT(seen.anTroop[p], static_cast<int32_t>(kTroopCount)) << "player " << p;
  }
  EXPECT_NE(seen.anTroop[0], seen.anTroop[1]);
  EXPECT_FALSE(seen.abEligible[kPlayersSide]);
  EXPECT_TRUE(seen.abEligible[kEnemySide]);
  EXPECT_FALSE(seen.abEligible[kNeutralSide]);
  // Its once-a-second steps add 20 each while nobody has been defeated.
  EXPECT_GT(seen.adwGauge[kEnemySide], 0u);
  EXPECT_EQ(seen.adwGauge[kEnemySide] % 20, 0u);
  EXPECT_EQ(seen.adwGauge[kPlayersSide], 0u);
  EXPECT_EQ(seen.adwGauge[kNeutralSide], 0u);
}

}  // namespace
