#include "tools/sample/sample_data.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "app/game_flow.h"
#include "battle/tables/param_tables.h"
#include "battle/events/gimmick_pack.h"
#include "tools/ui/ctrl2d_writer.h"
#include "tools/stage/gimmick_pack_writer.h"
#include "tools/battle/param_table_writer.h"
#include "tools/sample/battle/sample_action_shaders.h"
#include "tools/sample/battle/sample_actors.h"
#include "tools/sample/battle/sample_ai_data.h"
#include "tools/sample/battle/sample_battle.h"
#include "tools/sample/stage/sample_blob_shadow.h"
#include "tools/sample/battle/sample_briefing.h"
#include "tools/sample/stage/sample_ground.h"
#include "tools/sample/stage/sample_mini_stage.h"
#include "tools/sample/stage/sample_sky.h"
#include "tools/sample/stage/sample_shadow_shaders.h"
#include "tools/sample/stage/sample_stage_shaders.h"
#include "tools/sample/front/sample_ui.h"
#include "tools/movie_writer.h"
#include "tools/sample/front/sample_skill_tree.h"
#include "tools/sample/front/sample_challenge.h"
#include "tools/sample/front/sample_scenario_copy.h"
#include "tools/sample/front/sample_dictionary.h"
#include "tools/sample/sample_sound.h"
#include "tools/sample/battle/sample_effects.h"
#include "tools/sample/front/sample_story.h"
#include "tools/subtitle_writer.h"
#include "tools/stage/view_data_writer.h"
#include "tools/actor/win_camera_writer.h"
#include "ui/draw/prim_queue.h"

namespace tools {

std::vector<S_SAMPLE_ENTRY> BuildSampleEntries() {
  std::vector<S_SAMPLE_ENTRY> entries;
  // The 2D layer's program pack, read when the primitive queue is made.
  entries.push_back({kCtrl2DProgramFileId, "ui/ctrl2d_sh.bin", BuildCtrl2DProgramPack()});
  AppendSampleUi(&entries);  // the UI sheet, tips, battle messages and loading pictures
  // The parameter tables, read by the game-system set-up: the unit types of the sample
  // battle's officers and soldiers; every other row is zero, a table of the right shape
  // with nothing unlocked or placed yet.
  entries.push_back({kUnitTypeFileId, "common/unittype.bin", BuildUnitTypeFile(BuildSampleUnitTypes())});
  entries.push_back({kSkillFileId, "common/skill.bin", BuildSkillFile(SampleSkillRows())});
  // The skill trees, read by the game-system set-up.
  AppendSampleSkillTrees(&entries);
  // The dictionary screen's text.
  AppendSampleDictionary(&entries);
  // The challenge screens' pictures.
  AppendSampleChallengePacks(&entries);
  entries.push_back({kAFormFileId, "common/aform.bin", BuildAFormFile(BuildSampleFormations())});
  entries.push_back({kJobFileId, "common/job.bin", BuildJobFile(BuildSampleJobs())});
  entries.push_back({kTmpArmyFileId, "common/tmparmy.bin", BuildTmpArmyFile({})});
  entries.push_back({kBaseSpaceFileId, "common/basespace.bin", BuildBaseSpaceFile({})});
  // The subtitle file, read by the game-system set-up: lines and captions of movie 3.
  entries.push_back({16, "common/super_r.bin", BuildSubtitleFile(SampleSubtitles())});
  // The gimmick pack, read by the game-system set-up: every switch unused.
  entries.push_back({CGimmickPack::kArchiveFile, "common/gimmickpac.bin", CGimmickPackWriter().Build()});
  // The event-view manager's files, read by the game-system set-up: the opening
  // fly-through paths and the battle-end camera motions.
  entries.push_back({kViewDataFileId, "common/viewdata.bin", BuildSampleViewData()});
  entries.push_back({kWinLoseViewFileId, "camera/wlview.bin", BuildSampleWinLoseView()});
  // Stage 0's near and far grounds with their texture sets.
  AppendSampleGrounds(&entries);
  // The stage's shader libraries.
  AppendSampleStageShaders(&entries);
  // The sky: sun, moon, lens flare and cloud backdrops.
  AppendSampleSky(&entries);
  // Stage 0's briefing map.
  AppendSampleBriefing(&entries);
  // The battle shadow map's libraries.
  AppendSampleShadowShaders(&entries);
  // The actors' action shader libraries.
  AppendSampleActionShaders(&entries);
  AppendSampleBlobShadow(&entries);  // the actors' blob-shadow programs
  // The effect hub's textures, tables, definitions and shader packs.
  AppendSampleEffects(&entries);
  // Scenario 0 on stage 0: the area file and the scenario file.
  AppendSampleBattle(&entries);
  // The battle AI's parameter file and stage 0's AI file.
  AppendSampleAiData(&entries);
  // The battle's actors: models, texture sets, motion sets, weapons and their tables.
  AppendSampleActors(&entries);
  // Stage 0's win-camera points.
  AppendSampleWinCameras(&entries);
  // Stage 0's placed objects, models, collision, cell maps, event file and stage
  // textures, and the environment file.
  AppendSampleStage(&entries);
  // The sound data: sound-effect banks, the common sound file and the voices.
  AppendSampleSound(&entries);
  // The story screens: campaign select, narration and its portraits.
  AppendSampleStory(&entries);
  // Every battle a menu offers: the campaigns' (the attract loop's demo battles among
  // them) and the challenge courses; after the stage's files, as they copy them.
  AppendSampleStoryBattles(&entries);
  AppendSampleChallengeCourses(&entries);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const S_SAMPLE_ENTRY& a, const S_SAMPLE_ENTRY& b) { return a.dwId < b.dwId; });
  return entries;
}

std::vector<S_SAMPLE_ENTRY> WriteSampleGameData(const std::filesystem::path& dirFolder) {
  std::error_code ec;
  std::filesystem::create_directories(dirFolder, ec);
  if (ec) throw std::runtime_error("cannot create " + dirFolder.string() + ": " + ec.message());
  std::vector<S_SAMPLE_ENTRY> entries = BuildSampleEntries();
  WriteSampleGameData(dirFolder, entries);
  return entries;
}

void WriteSampleGameData(const std::filesystem::path& dirFolder, const std::vector<S_SAMPLE_ENTRY>& entries) {
  std::error_code ec;
  std::filesystem::create_directories(dirFolder, ec);
  if (ec) throw std::runtime_error("cannot create " + dirFolder.string() + ": " + ec.message());
  CLinkDataWriter writer;
  for (const S_SAMPLE_ENTRY& entry : entries) writer.SetPlain(entry.dwId, entry.bytes);
  writer.Write(dirFolder);
  WriteSampleMovies(dirFolder);
  WriteSampleMusic(dirFolder);
}

std::vector<uint32_t> SampleStoryMovies() {
  std::vector<uint32_t> movies;
  for (int32_t iCampaign = 0; iCampaign < static_cast<int32_t>(kCampaignCount); ++iCampaign) {
    for (int32_t iStep = 0; iStep < kCampaignStepCount; ++iStep) {
      movies.push_back(GetCampaignMovieBeforeBattle(iCampaign, iStep));
      movies.push_back(GetCampaignMovieAfterWin(iCampaign, iStep));
      movies.push_back(GetCampaignMovieAfterResult(iCampaign, iStep));
    }
    movies.push_back(GetCampaignEndingMovie(iCampaign));
  }
  movies.erase(std::remove(movies.begin(), movies.end(), kCampaignNoMovie), movies.end());
  std::sort(movies.begin(), movies.end());
  movies.erase(std::unique(movies.begin(), movies.end()), movies.end());
  return movies;
}

void WriteSampleMovies(const std::filesystem::path& dirFolder) {
  struct S_SAMPLE_MOVIE {
    uint32_t dwNumber;
    const char* pszFile;
    bool bTone;
  };
  // The attract loop's four (192, the maker's logo, with a tone; then 0, 1, 2), movie 3
  // (the first story movie, with subtitles) and the sample campaign's ending movie (112,
  // played before its ending screen); each 30 frames of 320 x 180 at 59.94 frames a
  // second.
  constexpr S_SAMPLE_MOVIE kMovies[] = {{192, "movie000_00.wmv", true},
                                        {0, "movie000.wmv", false},
                                        {1, "movie001.wmv", false},
                                        {2, "movie002_00.wmv", false},
                                        {3, "movie003.wmv", false},
                                        {112, "movie112.wmv", false}};
  std::error_code ec;
  std::filesystem::create_directories(dirFolder / "movie", ec);
  if (ec) throw std::runtime_error("cannot create " + (dirFolder / "movie").string() + ": " + ec.message());
  for (const S_SAMPLE_MOVIE& movie : kMovies) {
    S_MOVIE_SPEC spec;
    spec.bTone = movie.bTone;
    spec.dwTag = movie.dwNumber;
    WriteMovieFile(dirFolder / "movie" / movie.pszFile, spec);
  }
  // Every other movie the campaigns play, which the camp's gallery then offers: one short
  // placeholder, encoded once and written under each number (encoding 170 movies would
  // cost more than the rest of the data each time it is written).
  S_MOVIE_SPEC spec;
  spec.dwWidth = kSampleStoryMovieWidth;
  spec.dwHeight = kSampleStoryMovieHeight;
  spec.dwFrames = kSampleStoryMovieFrames;
  spec.dwTag = kSampleStoryMovieTag;
  const std::vector<uint8_t> placeholder = BuildMovieFile(spec);
  char szFile[32];
  for (uint32_t dwMovie : SampleStoryMovies()) {
    if (std::any_of(std::begin(kMovies), std::end(kMovies),
                    [dwMovie](const S_SAMPLE_MOVIE& m) { return m.dwNumber == dwMovie; })) {
      continue;
    }
    std::snprintf(szFile, sizeof(szFile), "movie%03u.wmv", dwMovie);
    const std::filesystem::path path = dirFolder / "movie" / szFile;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(placeholder.data()), static_cast<std::streamsize>(placeholder.size()));
    if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace tools
