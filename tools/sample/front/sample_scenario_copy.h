// A scenario of the sample data on a stage of its own: the sample battle (the scenario
// file, with the events asked for) on every file of the sample stage (stage 0) again
// under the stage's identifiers and names, with the scenario's loading picture and the
// stage's minimap. The challenge courses, the attract loop's demo battles and the story
// battle are made this way; the sample field is the same on every stage.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample/battle/sample_battle.h"
#include "tools/sample_entry.h"

namespace tools {

// Appends the copies of stage 0's files for the stage (the briefing map for stages 0 to
// 17 only, as only they have one; an empty water placement on a stage with water), then
// the scenario file, the loading picture and the minimap. Called once the stage's files
// are in the list.
void AppendSampleScenarioOnStage(std::vector<S_SAMPLE_ENTRY>* pEntries, int32_t iScenario, int32_t iStage,
                                 const S_SAMPLE_SCENARIO_EVENTS& events);

// The attract loop's demo battles a new game's data offers besides scenarios 0 and 1:
// scenario 6 on stage 3 and scenario 10 on stage 5, each the sample battle as it is.
// The demo deck takes every row whose scenario is available, so each must load.
inline constexpr int32_t kSampleDemoScenarios[][2] = {{6, 3}, {10, 5}};
void AppendSampleDemoBattles(std::vector<S_SAMPLE_ENTRY>* pEntries);

}  // namespace tools
