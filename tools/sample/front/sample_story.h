// The sample data of the story mode's screens: the campaign select's pack and
// descriptions, the character select's pack, the narration's pack and page texts, and every character's narration
// portrait; and the battles every campaign plays.
#pragma once

#include <string>
#include <vector>

#include "tools/sample/battle/sample_battle.h"
#include "tools/sample/front/sample_scenario_copy.h"
#include "tools/sample_entry.h"

namespace tools {

// One text per campaign (17), and one per narration page (204), in CP1251.
std::vector<std::string> SampleCampaignDescriptions();
std::vector<std::string> SampleScenarioDescriptions();
std::vector<std::string> SampleNarrationPages();
// A narration portrait pack: one 512 x 512 page.
std::vector<uint8_t> BuildSampleNarrationPortrait(uint32_t dwCharacter);

void AppendSampleStory(std::vector<S_SAMPLE_ENTRY>* pEntries);

// The battles of the story: every scenario a campaign plays (1 to 44; scenario 0, the
// sample battle itself, comes with the stage), each the sample battle on its own stage
// (AppendSampleScenarios), so every campaign can be played to its end. Most are won by
// holding out until the clock shows kSampleBattleWonSeconds; the attract loop's demo
// rows 3 and 4 (scenarios 6 and 10) hold out for kSampleBattleHeldSeconds, as scenario 0
// does, so that a demo of them runs its minute.
inline constexpr uint32_t kSampleBattleWonSeconds = 2;
inline constexpr int32_t kSampleHeldScenarios[] = {6, 10};
//
// The campaign a new game's campaign select starts on (campaign 10) is the sample story
// the README follows. Its first battle (scenario 1 on stage 1, which free mode offers
// too) is won when the clock shows kSampleStoryBattleWonSeconds and gives items to the
// first player's officer a second after the start: the two collection items (a weapon
// and a horse to take) and ten of 200 points (item 16), whose experience lifts a new
// character a level, so the won battle's results have something for every page.
inline constexpr uint32_t kSampleStoryBattleWonSeconds = 5;
inline constexpr uint32_t kSampleStoryBattleItems[] = {12, 13, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
inline constexpr int32_t kSampleStoryCampaign = 10;
// Its last battle (scenario 36 on stage 14) is won when the clock shows
// kSampleStoryLastBattleWonSeconds; the clock stands through the battle's opening view,
// so a player has those seconds of battle to pause it and make an interim save first.
inline constexpr uint32_t kSampleStoryLastBattleWonSeconds = 4;
inline constexpr int32_t kSampleStoryLastScenario[3] = {36, 14, 5};  // scenario, stage, campaign step
// The battle a player can lose: scenario 15 on stage 7 (free mode's fifth battle, the
// first of campaign 2) is lost when the clock shows kSampleBattleWonSeconds if the first
// player plays character 10 (the character select's first, the sample story's own,
// whose campaign does not fight there), and won by any other; so a free game can end on
// the game-over screen, and every campaign that fights it goes on.
inline constexpr int32_t kSampleLostScenario[2] = {15, 7};  // scenario, stage
inline constexpr int32_t kSampleLosingCharacter = 10;
// The scenarios and their events.
std::vector<S_SAMPLE_SCENARIO> SampleStoryScenarios();
// Called once the stage's files are in the list.
void AppendSampleStoryBattles(std::vector<S_SAMPLE_ENTRY>* pEntries);

}  // namespace tools
