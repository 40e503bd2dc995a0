/*
 * Builds the story mode's share of the sample data and appends it to the caller's entry list. The
 * screens' packs are painted from the game's own atlas tables, while the description and narration
 * texts are placeholder rows packed into message tables. The battles take a second path: a list of
 * scenarios with their events is made first, then handed to AppendSampleScenarios, which needs
 * stage 0's files already in the list. Nothing is kept between calls; the entry list is the only
 * thing the two append functions share.
 */
#include "tools/sample/front/sample_story.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "app/save/game_data.h"
#include "platform/text_cp1251.h"
#include "tools/battle/message_file_writer.h"
#include "tools/sample/battle/sample_battle.h"
#include "tools/sample/front/sample_ui.h"
#include "ui/atlases/front_atlases.h"
#include "ui/atlases/story_atlases.h"

namespace tools {

namespace {

using namespace plat::literals;

constexpr uint32_t kSampleCamSelPack = 29;
constexpr uint32_t kSampleCamSelMessages = 30;
constexpr uint32_t kSampleSnSelPack = 31;
constexpr uint32_t kSampleSnSelMessages = 32;
constexpr uint32_t kSampleCharaSelPack = 33;
constexpr uint32_t kSampleSaveLoadPack = 36;
constexpr uint32_t kSampleCamEndPack = 45;
constexpr uint32_t kSampleNarrationPack = 47;
constexpr uint32_t kSampleNarrationMessages = 48;
// First of a run of identifiers, one per character: with 41 characters it covers 49 to 89 (49 +
// 40), so raising the count claims the identifiers after 89 too.
constexpr uint32_t kSampleNarrationPortrait = 49;  // + character
constexpr uint32_t kSampleNarrationCharaCount = 41;

// Held as constants: some compilers fail on a converted literal used inside an expression.
constexpr auto kSampleCampaignLead = "Поход полководца: его войско выступает, чтобы решить исход войны."_cp1251;
constexpr auto kSampleScenarioLead = "Сражение за переправу: удержите позиции и разбейте вражеского полководца."_cp1251;
constexpr auto kSampleNarrationFirst =
    "Над равниной сгущаются тучи. Войска сходятся у переправы, и от исхода этой битвы "
    "зависит судьба всего края."_cp1251;
constexpr auto kSampleNarrationSecond =
    "Полководец созывает своих командиров. Враг силён, но отступать некуда: завтра на "
    "рассвете войско выступит."_cp1251;

}  // namespace

std::vector<std::string> SampleCampaignDescriptions() {
  std::vector<std::string> asRows;
  const std::string sLead(kSampleCampaignLead.view());
  for (int32_t k = 0; k < 17; ++k) asRows.push_back(sLead);
  return asRows;
}

// The 45 rows match scenarios 0 to 44, all with the same text.
std::vector<std::string> SampleScenarioDescriptions() {
  const std::string sLead(kSampleScenarioLead.view());
  return std::vector<std::string>(45, sLead);
}

std::vector<std::string> SampleNarrationPages() {
  const std::string sFirst(kSampleNarrationFirst.view());
  const std::string sSecond(kSampleNarrationSecond.view());
  std::vector<std::string> asRows;
  // Even rows get the first text and odd rows the second, 102 of each, so neighbouring pages
  // differ and turning a page shows.
  for (int32_t e = 0; e < 204; ++e) asRows.push_back((e % 2) == 0 ? sFirst : sSecond);
  return asRows;
}

// The character number goes into the entry itself, narrowed to 16 bits; the caller here passes 0
// to 40, well within that.
std::vector<uint8_t> BuildSampleNarrationPortrait(uint32_t dwCharacter) {
  const S_UI_ATLAS_ENTRY aPage[1] = {
      {0, static_cast<uint16_t>(dwCharacter), 0, 0, 512, 512, 512, 512}};
  return BuildSampleAtlasPack(aPage, 0);
}

void AppendSampleStory(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  pEntries->push_back({kSampleCamSelPack, "ui/stsel_r.lzp", BuildSampleAtlasPack(g_CamSelAtlas, 0)});
  pEntries->push_back({kSampleCamSelMessages, "ui/stsel_r.mes", BuildMesTable(SampleCampaignDescriptions())});
  pEntries->push_back({kSampleSnSelPack, "ui/snsel_r.lzp", BuildSampleAtlasPack(g_SnSelAtlas, 0)});
  pEntries->push_back({kSampleSnSelMessages, "ui/snsel_r.mes", BuildMesTable(SampleScenarioDescriptions())});
  pEntries->push_back({kSampleSaveLoadPack, "ui/save_r.lzp", BuildSampleAtlasPack(g_SaveLoadAtlas, 0)});
  pEntries->push_back({kSampleCamEndPack, "ui/stend_r.lzp", BuildSampleAtlasPack(g_CamEndAtlas, 0)});
  pEntries->push_back({kSampleCharaSelPack, "ui/charasel_r.lzp", BuildSampleAtlasPack(g_CharaSelAtlas, 0)});
  pEntries->push_back(
      {kSampleNarrationPack, "ui/narration/narration_r.lzp", BuildSampleAtlasPack(g_NarrationAtlas, 0)});
  pEntries->push_back({kSampleNarrationMessages, "ui/narration_r.mes", BuildMesTable(SampleNarrationPages())});
  char szName[64];
  // Every character's portrait, so that any campaign's narration can run.
  for (uint32_t c = 0; c < kSampleNarrationCharaCount; ++c) {
    std::snprintf(szName, sizeof(szName), "ui/narration/chara%02u.lzp", c);
    // The entry's name is a string with its own copy of the characters, so szName can be reused on
    // the next turn.
    pEntries->push_back({kSampleNarrationPortrait + c, szName, BuildSampleNarrationPortrait(c)});
  }
}

std::vector<S_SAMPLE_SCENARIO> SampleStoryScenarios() {
  std::vector<S_SAMPLE_SCENARIO> scenarios;
  for (int32_t iScenario = 1; iScenario < static_cast<int32_t>(kScenarioCount); ++iScenario) {
    // A fresh scenario each turn, so the items given to scenario 1 don't carry over to later ones.
    S_SAMPLE_SCENARIO scenario;
    scenario.iScenario = iScenario;
    // The default that the branches below replace or keep: scenario 10 changes to the held time
    // and scenario 36 to 4 seconds, while scenario 15 keeps 2 and only gains a losing character.
    // The first matching branch wins, so a scenario listed in two of them would get just the
    // earlier one's events.
    scenario.events.dwWonAfterSeconds = kSampleBattleWonSeconds;
    if (iScenario == 1) {
      scenario.events.dwWonAfterSeconds = kSampleStoryBattleWonSeconds;
      scenario.events.playerItems.assign(std::begin(kSampleStoryBattleItems), std::end(kSampleStoryBattleItems));
    } else if (std::find(std::begin(kSampleHeldScenarios), std::end(kSampleHeldScenarios), iScenario) !=
               std::end(kSampleHeldScenarios)) {
      scenario.events.dwWonAfterSeconds = kSampleBattleHeldSeconds;
    } else if (iScenario == kSampleStoryLastScenario[0]) {
      scenario.events.dwWonAfterSeconds = kSampleStoryLastBattleWonSeconds;
    } else if (iScenario == kSampleLostScenario[0]) {
      scenario.events.iLosingCharacter = kSampleLosingCharacter;
    }
    scenarios.push_back(std::move(scenario));
  }
  return scenarios;
}

void AppendSampleStoryBattles(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  // The temporary vector lives until the call returns, long enough for the span that views it. A
  // second call would append every scenario file again, since only stages and pictures are checked
  // for being there already.
  AppendSampleScenarios(pEntries, SampleStoryScenarios());
}

}  // namespace tools
