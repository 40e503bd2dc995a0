// The scenarios of the sample data, each on the stage the game's table gives it: the
// sample battle (the scenario file, with the events asked for) on every file of the
// sample stage (stage 0) again under the stage's identifiers and names, with the
// scenario's loading picture and the stage's minimap. The story's battles, the
// challenge courses and with them the attract loop's demo battles are made this way;
// the sample field is the same on every stage.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/sample/battle/sample_battle.h"
#include "tools/sample_entry.h"

namespace tools {

// Appends the copies of stage 0's files for the stage (the briefing map for stages 0 to
// 17 only, as only they have one; an empty water placement on a stage with water; the
// high-water cell maps, stage 0's normal ones again, on the stages that read them) and
// the stage's minimap. Called once the stage's files are in the list.
void AppendSampleStageCopy(std::vector<S_SAMPLE_ENTRY>* pEntries, int32_t iStage);

// One scenario (1 to 49) of the sample data and the events its battle adds.
struct S_SAMPLE_SCENARIO {
  int32_t iScenario = 0;
  S_SAMPLE_SCENARIO_EVENTS events;
};

// Appends each scenario's file and loading picture, and before them the copy of every
// stage the scenarios stand on (GetScenarioStage) that the list does not hold yet. A
// stage, a picture or a minimap that two scenarios share is appended once. Called once
// the stage's files are in the list.
void AppendSampleScenarios(std::vector<S_SAMPLE_ENTRY>* pEntries, std::span<const S_SAMPLE_SCENARIO> scenarios);

}  // namespace tools
