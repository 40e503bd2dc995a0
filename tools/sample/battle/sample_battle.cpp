#include "tools/sample/battle/sample_battle.h"

#include <string>

#include "battle/core/battle_files.h"
#include "battle/core/scenario_army.h"
#include "platform/text_cp1251.h"
#include "tools/actor/win_camera_writer.h"
#include "tools/battle/event_script_writer.h"
#include "tools/battle/param_table_writer.h"
#include "tools/sample/stage/sample_ground.h"
#include "tools/stage/view_data_writer.h"

namespace tools {

namespace {

// The field's cells; its n-th third (node kFirstNode + n) covers x kFieldX0 + 6n to
// kFieldX0 + 6n + 5. Node 0 stands for outside every area, so the field's nodes start
// at 1.
constexpr uint8_t kFirstNode = kSampleFirstAreaNode;
constexpr uint8_t kFieldX0 = kSampleFieldCellX0;
constexpr uint8_t kFieldZ0 = kSampleFieldCellZ0;
constexpr uint8_t kNodeCount = 3;
constexpr uint8_t kNodeWidth = kSampleFieldCellsX / kNodeCount;
constexpr uint8_t kFieldDepth = kSampleFieldCellsZ;

// A troop position in hundreds of units: the middle of node n's cells.
constexpr int32_t NodeX(uint8_t n) { return (kFieldX0 + kNodeWidth * n + kNodeWidth / 2) * 10; }
constexpr int32_t kFieldMidZ = (kFieldZ0 + kFieldDepth / 2) * 10;

constexpr int32_t kOfficerA = kSampleOfficerTypes[0];
constexpr int32_t kOfficerB = kSampleOfficerTypes[1];
constexpr int32_t kOfficerC = kSampleOfficerTypes[2];
constexpr int32_t kOfficerD = kSampleOfficerTypes[3];
constexpr int32_t kSoldier = kSampleSoldierType;

}  // namespace

std::vector<AFormFileRecord> BuildSampleFormations() {
  // Ten offsets across, then ten along.
  return {
      AFormFileRecord{0, -2, 2, -4, 4, -6, 6, -8, 8, -10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      AFormFileRecord{0, -1, 1, -2, 2, -3, 3, -4, 4, 0, 0, -1, -1, -2, -2, -3, -3, -4, -4, -5},
      AFormFileRecord{0, -1, 1, -1, 1, -1, 1, -1, 1, 0, 0, -2, -2, -3, -3, -4, -4, -5, -5, -6},
  };
}

std::vector<JobFileRecord> BuildSampleJobs() {
  // File words: 0 the fighters (the form count), 1 the abstract pool, 5 the soldier
  // factor, 6 the range, 7 the move speed; the formation offsets and forms stay 0.
  JobFileRecord fighter{};
  fighter[0] = 1;
  fighter[5] = 100;
  fighter[6] = kSampleJobRange;
  fighter[7] = kSampleJobSpeed;
  return {fighter, JobFileRecord{}, fighter};
}

CAreaFileWriter BuildSampleArea() {
  CAreaFileWriter area;
  for (uint8_t n = 0; n < kNodeCount; ++n) {
    S_AREA_FILE_NODE& node = area.m_Nodes[kFirstNode + n];
    node.m_byStatus = 0;
    node.m_byCellX = static_cast<uint8_t>(kFieldX0 + kNodeWidth * n + kNodeWidth / 2);
    node.m_byCellZ = static_cast<uint8_t>(kFieldZ0 + kFieldDepth / 2);
    node.m_bySide = n;
    node.m_abyByte[0] = 0;
  }
  // A chain of open passages (flag and kind 2 both ways): 1 - 2 - 3.
  constexpr uint8_t kOpen = 2;
  area.m_Links[kFirstNode][0] = {kFirstNode + 1, kOpen, kOpen};
  area.m_Links[kFirstNode + 1][0] = {kFirstNode, kOpen, kOpen};
  area.m_Links[kFirstNode + 1][1] = {kFirstNode + 2, kOpen, kOpen};
  area.m_Links[kFirstNode + 2][0] = {kFirstNode + 1, kOpen, kOpen};
  for (uint8_t z = 0; z < kFieldDepth; ++z) {
    for (uint8_t x = 0; x < kNodeWidth * kNodeCount; ++x) {
      S_AREA_FILE_CELL& cell = area.Cell(kFieldX0 + x, kFieldZ0 + z);
      cell.m_byFirstNode = 128;
      cell.m_byDefaultNode = static_cast<uint8_t>(kFirstNode + x / kNodeWidth);
      cell.m_bySplit = 0;
    }
  }
  // A cell next to the field's next third is a way out of its node through the link
  // to that node: bit k of its main node's link-slot mask for link slot k.
  for (uint8_t z = 0; z < kFieldDepth; ++z) {
    for (uint8_t x = 0; x < kNodeWidth * kNodeCount; ++x) {
      S_AREA_FILE_CELL& cell = area.Cell(kFieldX0 + x, kFieldZ0 + z);
      for (int dx : {-1, 1}) {
        const int nX = x + dx;
        if (nX < 0 || nX >= kNodeWidth * kNodeCount) continue;
        const uint8_t byNeighbour = area.Cell(kFieldX0 + nX, kFieldZ0 + z).m_byDefaultNode;
        const auto& links = area.m_Links[cell.m_byDefaultNode];
        for (uint8_t k = 0; k < links.size(); ++k) {
          if (links[k].m_byNeighbour == byNeighbour) cell.m_byFlags |= static_cast<uint8_t>(1u << k);
        }
      }
    }
  }
  return area;
}

CScenarioFileWriter BuildSampleScenario(const S_SAMPLE_SCENARIO_EVENTS& events) {
  CScenarioFileWriter scenario;
  scenario.m_Sides[0] = {.m_nArmy = 0, .m_anFightsSide = {0, 0, 0}, .m_nAttributeD = 0, .m_nAttributeB = 2,
                         .m_nAttributeA = 0, .m_nAttributeC = 0, .m_nStrength = 500};
  scenario.m_Sides[1] = {.m_nArmy = 1, .m_anFightsSide = {0, 0, 0}, .m_nAttributeD = 1, .m_nAttributeB = 2,
                         .m_nAttributeA = 1, .m_nAttributeC = 1, .m_nStrength = 500};
  scenario.m_Sides[2] = {.m_nArmy = 2, .m_anFightsSide = {0, 0, 0}, .m_nAttributeD = 2, .m_nAttributeB = 1,
                         .m_nAttributeA = 2, .m_nAttributeC = 2, .m_nStrength = 300};
  // The players' side and its enemy fight each other; side 2 stays out of it.
  scenario.SetSidesFightEachOther(0, 1);

  scenario.m_Troops[0] = MakeTroopDefinition(0, NodeX(0), kFieldMidZ, 2, {kPlayerUnitType1, kSoldier, kSoldier});
  scenario.m_Troops[1] = MakeTroopDefinition(0, NodeX(0), kFieldMidZ + 20, 2, {kPlayerUnitType2, kSoldier});
  scenario.m_Troops[2] = MakeTroopDefinition(0, NodeX(0) - 20, kFieldMidZ - 20, 2, {kOfficerA, kSoldier, kSoldier});
  scenario.m_Troops[3] = MakeTroopDefinition(1, NodeX(1), kFieldMidZ, 6, {kOfficerB, kSoldier, kSoldier, kSoldier});
  scenario.m_Troops[4] = MakeTroopDefinition(1, NodeX(1) + 20, kFieldMidZ + 20, 6, {kOfficerC, kSoldier});
  scenario.m_Troops[5] = MakeTroopDefinition(2, NodeX(2), kFieldMidZ, 6, {kOfficerD, kSoldier, kSoldier});
  // No bases, side plans or key troops.
  scenario.m_anWords.fill(-1);
  // The second list's line, spoken with its voice (the number after the at sign); the
  // game's texts are CP1251.
  scenario.m_Messages[1].m_Texts = {plat::Utf8ToCp1251("00Вперёд, за мной!@") + std::to_string(kSampleBattleLineVoice)};
  // The set-up's start event asks for the battle's music; the first event, once the
  // opening camera has let go, has the players' side's officer speak the line.
  CEventScriptWriter script;
  S_EVENT_SOURCE line;
  line.m_dwNumber = 0;
  line.m_dwId = 100;
  line.m_Trigger = EventCondition(40, {});
  line.m_Then = {EventAction(kActionVoicedLine, {0, static_cast<uint32_t>(kOfficerA), 0, 0, 0})};
  script.Add(line);
  S_EVENT_SOURCE music;
  music.m_dwNumber = 1;
  music.m_dwId = kEventIdStart;
  music.m_Trigger = EventCondition(40, {});
  music.m_Then = {EventAction(kActionPlayMusic, {kSampleBattleMusicTrack})};
  if (events.dwTimeLimitMinutes != 0) {
    music.m_Then.push_back(EventAction(kActionSetTimeLimit, {events.dwTimeLimitMinutes}));
  }
  const bool bTimer = events.dwWonAfterSeconds != 0 || !events.playerItems.empty();
  if (bTimer) music.m_Then.push_back(EventAction(kActionStartTimer, {kSampleBattleTimer}));
  script.Add(music);
  // Condition 10: timer 0's whole seconds (minutes, seconds) at least (comparison 3).
  constexpr uint32_t kAtLeast = 3;
  if (!events.playerItems.empty()) {
    S_EVENT_SOURCE items;
    items.m_dwNumber = 2;
    items.m_dwId = 101;
    items.m_Trigger = EventCondition(10, {kSampleBattleTimer, 0, 1, kAtLeast});
    for (uint32_t dwTroop : kSamplePlayerTroops) {
      for (uint32_t dwItem : events.playerItems) items.m_Then.push_back(EventAction(kActionApplyItem, {dwTroop, dwItem}));
    }
    script.Add(items);
  }
  if (events.dwWonAfterSeconds != 0) {
    S_EVENT_SOURCE won;
    won.m_dwNumber = 3;
    won.m_dwId = 102;
    won.m_Trigger = EventCondition(10, {kSampleBattleTimer, events.dwWonAfterSeconds / 60,
                                        events.dwWonAfterSeconds % 60, kAtLeast});
    won.m_Then = {EventAction(kActionEndBattle, {kSampleBattleOutcomeWon})};
    if (events.iLosingCharacter >= 0) {
      // Condition 50: the first player (operand 0) plays the character.
      won.m_Branch = EventCondition(50, {static_cast<uint32_t>(events.iLosingCharacter), 0});
      won.m_Else = won.m_Then;
      won.m_Then = {EventAction(kActionEndBattle, {kSampleBattleOutcomeLost})};
    }
    script.Add(won);
  }
  scenario.SetEventScript(script);
  return scenario;
}

void AppendSampleBattle(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  pEntries->push_back({kAreaFileId + static_cast<uint32_t>(kSampleBattleStage), "area/area00.bin",
                       BuildSampleArea().Build()});
  S_SAMPLE_SCENARIO_EVENTS held;
  held.dwWonAfterSeconds = kSampleBattleHeldSeconds;
  pEntries->push_back({kScenarioFileId + static_cast<uint32_t>(kSampleBattleScenario), "scenario/00sn_r.bin",
                       BuildSampleScenario(held).Build()});
}

// The sample battle's players start in the middle of node 0: the field's first six
// cells across, its middle row. A point stands on the ground, as the players it takes
// do: the battle-end views are placed from it.
std::vector<S_WIN_CAMERA_POINT> BuildSampleWinCameraPoints() {
  constexpr int32_t nX = (kSampleFieldCellX0 + 3) * 1000;
  constexpr int32_t nZ = (kSampleFieldCellZ0 + kSampleFieldCellsZ / 2) * 1000;
  return {{nX, SampleNearGroundHeight(nX, nZ), nZ}, {nX, SampleNearGroundHeight(nX, nZ + 1000), nZ + 1000}};
}

std::vector<uint8_t> BuildSampleViewData() {
  // The paths fly over the sample battlefield, in the open middle of stage 0's near
  // ground (every stage of the sample data is a copy of it): around the field's middle,
  // then down toward the players' third. Heights are above the ground under each point.
  constexpr int32_t kCell = 1000;
  constexpr int32_t nMidX = (kSampleFieldCellX0 + kSampleFieldCellsX / 2) * kCell;
  constexpr int32_t nMidZ = kSampleFieldCellZ0 * kCell + kSampleFieldCellsZ * kCell / 2;
  constexpr int32_t nPlayersX = (kSampleFieldCellX0 + kSampleFieldCellsX / 6) * kCell;
  const auto At = [](int32_t nX, int32_t nHeight, int32_t nZ) {
    return std::array<int32_t, 3>{nX, SampleNearGroundHeight(nX, nZ) + nHeight, nZ};
  };
  CViewDataWriter writer;
  for (int32_t e = 0; e < static_cast<int32_t>(kFlyThroughEntryCount); ++e) {
    // Each entry sweeps from a different side: a high pass, a low pass along the
    // front, and a descent towards the players' side.
    const int32_t nSide = (e % 2 == 0) ? 1 : -1;
    const int32_t nReach = 3000 + 200 * e;
    S_FLY_THROUGH_ENTRY entry{};
    entry.aSegment[0] = MakeFlyThroughSegment(180, At(nMidX - nReach, 2400, nMidZ - nReach),
                                              At(nMidX + nReach, 2000, nMidZ - nReach), At(nMidX, 0, nMidZ),
                                              At(nMidX + nSide * 800, 0, nMidZ));
    entry.aSegment[1] = MakeFlyThroughSegment(180, At(nMidX + nReach, 900, nMidZ - nReach / 2),
                                              At(nMidX - nReach, 700, nMidZ - nReach / 2),
                                              At(nMidX + nSide * 800, 0, nMidZ), At(nMidX - nSide * 800, 100, nMidZ));
    entry.aSegment[2] = MakeFlyThroughSegment(180, At(nPlayersX, 1600, nMidZ - nReach),
                                              At(nPlayersX, 300, nMidZ - 900), At(nMidX - nSide * 800, 100, nMidZ),
                                              At(nPlayersX, 116, nMidZ));
    writer.m_aEntry.push_back(entry);
  }
  return writer.Build();
}

void AppendSampleWinCameras(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  const auto dwStage = static_cast<uint32_t>(kSampleBattleStage);
  pEntries->push_back({GetWinCameraFileId(dwStage), GetWinCameraFileName(dwStage),
                       BuildWinCameraFile(BuildSampleWinCameraPoints())});
}

}  // namespace tools
