// The sample data's battle: scenario 0 on stage 0, the area file of the stage and the
// scenario file, small enough to read at a glance. Three sides: side 0, the players'
// side, and side 1 fight each other; side 2 fights neither and neither fights it. The
// first player's troop (and the second player's, which stays out in a one-player
// battle) stands on side 0, and each side has troops of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/battle/area_file_writer.h"
#include "tools/battle/param_table_writer.h"
#include "tools/sample_entry.h"
#include "tools/battle/scenario_writer.h"
#include "tools/actor/win_camera_writer.h"

namespace tools {

inline constexpr int32_t kSampleBattleStage = 0;
inline constexpr int32_t kSampleBattleScenario = 0;
// The sample battle's music track, which its scenario's start event asks for.
inline constexpr uint32_t kSampleBattleMusicTrack = 0;
// The voice of the sample battle's voiced line, which its scenario's first event speaks
// once the opening camera has let go.
inline constexpr uint32_t kSampleBattleLineVoice = 2;

// Unit types of the sample troops: four named officers (below 332; each a playable
// character's row, with its own model and motion set) and one kind of generic soldier.
inline constexpr int32_t kSampleOfficerTypes[] = {10, 20, 21, 30};
inline constexpr int32_t kSampleSoldierType = 350;

// The battlefield: area cells (1,000 units a side) x kSampleFieldCellX0 to
// kSampleFieldCellX0 + 17 and z kSampleFieldCellZ0 to kSampleFieldCellZ0 + 8, in the open
// middle of stage 0's near ground (160 cells of 250 units: x and z 0 to 40,000).
inline constexpr uint8_t kSampleFieldCellX0 = 11;
inline constexpr uint8_t kSampleFieldCellZ0 = 16;
inline constexpr uint8_t kSampleFieldCellsX = 18;
inline constexpr uint8_t kSampleFieldCellsZ = 9;

// The field's three area nodes, one for each side's third from west to east, are
// nodes kSampleFirstAreaNode to kSampleFirstAreaNode + 2 (node 0 stands for outside
// every area).
inline constexpr uint8_t kSampleFirstAreaNode = 1;

// The formation table ("common/aform.bin"): the places of a troop's ten members
// around its leader, in hundreds of units across (+x to the right) and along (+z
// ahead of) the troop's heading. Row 0 a line abreast, row 1 a wedge opening behind
// the leader, row 2 a column of pairs behind it; the leader (member 0) stands at the
// troop's place.
std::vector<AFormFileRecord> BuildSampleFormations();

// The job table ("common/job.bin"): every troop member of the sample battle takes job
// 0 (a scenario member's second word), and a unit made by a reset job 2; both rows are
// a unit of one fighter, its leader, that walks (a move speed) and fights at close
// range. The other rows stay zero: units that do not move.
inline constexpr int32_t kSampleJobSpeed = 10;  // 600 units a second for an abstract unit
inline constexpr int32_t kSampleJobRange = 3;   // hundreds of units
std::vector<JobFileRecord> BuildSampleJobs();

// The battlefield of stage 0: three area nodes in a row (1, 2 and 3), one held by each
// side, linked in a chain, over the field's cells.
CAreaFileWriter BuildSampleArea();
// The battle troops a player can lead on the players' side: troop 0, whose leader is the
// players' slot, or troop 2, whose officer (unit type 10) is the one a player takes
// over when the chosen character has that unit type (character 10, the character
// select's first).
inline constexpr uint32_t kSamplePlayerTroops[] = {0, 2};

// What a scenario made from the sample battle adds to it. The start event sets the time
// limit and starts event timer 0; once the timer holds the given seconds, the battle is
// won (outcome 2), and a second after the start each item of the list is applied to the
// leaders of the troops a player can lead (event action 600; an item given to an
// officer no player leads does nothing; items 12 and 13 are the two collection items, a
// weapon reward and a horse reward each). With a losing character, the battle the clock
// decides is lost instead (outcome 3, the players' defeat) when the first player plays
// that character (event condition 50), so a player chooses which way it ends.
struct S_SAMPLE_SCENARIO_EVENTS {
  uint32_t dwTimeLimitMinutes = 0;  // 0: none
  uint32_t dwWonAfterSeconds = 0;   // 0: never decided by the clock
  int32_t iLosingCharacter = -1;    // 0 to 40; -1: none
  std::vector<uint32_t> playerItems;
};
// Event timer 0 and the outcomes of a won and a lost battle.
inline constexpr uint32_t kSampleBattleTimer = 0;
inline constexpr uint32_t kSampleBattleOutcomeWon = 2;
inline constexpr uint32_t kSampleBattleOutcomeLost = 3;
// Scenario 0; with events as given (none: the sample battle's own two alone).
CScenarioFileWriter BuildSampleScenario(const S_SAMPLE_SCENARIO_EVENTS& events = {});

// Scenario 0 of the archive, the open field that the tests and the attract loop's first
// demo row play, is won by holding out until the clock shows kSampleBattleHeldSeconds:
// later than the attract loop's minute of battle ends a demo, and soon enough that the
// campaigns opening with it go on.
inline constexpr uint32_t kSampleBattleHeldSeconds = 90;

// Appends the area file of stage 0 (178) and scenario file 0 (201).
void AppendSampleBattle(std::vector<S_SAMPLE_ENTRY>* pEntries);

// The sample stage's win-camera points: two spots on the ground where the sample
// battle's players start; and their file for stage 0.
std::vector<S_WIN_CAMERA_POINT> BuildSampleWinCameraPoints();
void AppendSampleWinCameras(std::vector<S_SAMPLE_ENTRY>* pEntries);

// The sample fly-through paths ("common/viewdata.bin"): 19 entries of three 180-frame
// sweeps over the battlefield.
std::vector<uint8_t> BuildSampleViewData();

}  // namespace tools
