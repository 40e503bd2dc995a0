// The sample data of the story mode's screens: the campaign select's pack and
// descriptions, the character select's pack, the narration's pack and page texts, and every character's narration
// portrait.
#pragma once

#include <string>
#include <vector>

#include "tools/sample_entry.h"

namespace tools {

// One text per campaign (17), and one per narration page (204), in CP1251.
std::vector<std::string> SampleCampaignDescriptions();
std::vector<std::string> SampleScenarioDescriptions();
std::vector<std::string> SampleNarrationPages();
// A narration portrait pack: one 512 x 512 page.
std::vector<uint8_t> BuildSampleNarrationPortrait(uint32_t dwCharacter);

void AppendSampleStory(std::vector<S_SAMPLE_ENTRY>* pEntries);

// The first battle of the campaign a new game's campaign select starts on (campaign 10,
// scenario 1 on stage 1), which free mode offers too: the sample battle on stage 1
// (AppendSampleScenarioOnStage), won by holding out until the clock shows
// kSampleStoryBattleWonSeconds, with items given to the first player's officer a second
// after the start: the two collection items (a weapon and a horse to take) and ten of
// 200 points (item 16), whose experience lifts a new character a level, so the won
// battle's results have something for every page.
inline constexpr uint32_t kSampleStoryBattleWonSeconds = 5;
inline constexpr uint32_t kSampleStoryBattleItems[] = {12, 13, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
// The campaign's third battle (scenario 18 on stage 8) is lost: the players' side is
// defeated when the clock shows kSampleStoryBattleLostSeconds, so a story game can end
// on the game-over screen. Its last battle (scenario 36 on stage 14) is won when the
// clock shows kSampleStoryLastBattleWonSeconds; the clock stands through the battle's
// opening view, so a player has those seconds of battle to pause it and make an interim
// save first; a campaign continued from a save at its last step plays through to its
// ending and the staff roll.
inline constexpr int32_t kSampleStoryCampaign = 10;
inline constexpr uint32_t kSampleStoryBattleLostSeconds = 5;
inline constexpr uint32_t kSampleStoryLastBattleWonSeconds = 4;
inline constexpr int32_t kSampleStoryLostScenario[3] = {18, 8, 2};   // scenario, stage, campaign step
inline constexpr int32_t kSampleStoryLastScenario[3] = {36, 14, 5};  // scenario, stage, campaign step
// Called once the stage's files are in the list.
void AppendSampleStoryBattle(std::vector<S_SAMPLE_ENTRY>* pEntries);

}  // namespace tools
