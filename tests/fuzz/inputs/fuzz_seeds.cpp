// The seed corpora of the fuzz targets, one recipe per target, each made by the
// project's own writer of the format: sound files of several shapes and sizes (and of
// every version a reader accepts), so fuzzing starts from what the game really reads.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

#include "actor/resources/act_action_shader_files.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_snapshot.h"
#include "actor/core/act_world.h"
#include "app/game_flow.h"
#include "battle/core/game_mode_state.h"
#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "app/input/key_map.h"
#include "app/archive/link_data_format.h"
#include "ai/battle_world.h"
#include "ai/battle_world_snapshot.h"
#include "battle/save/battle_snapshot.h"
#include "battle/core/battle_state.h"
#include "battle/events/event_manager.h"
#include "battle/events/gimmick_pack.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "stage/managers/stage_gimmick_save.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_formats.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/motion/motion_data.h"
#include "platform/shell.h"
#include "stage/managers/stage_ship_manager.h"
#include "tests/battle/services/battle_actor_double.h"
#include "tests/fuzz/ai/ai_data_input.h"
#include "tests/fuzz/battle/battle_record_image.h"
#include "tests/fuzz/battle/battle_snapshot_seed.h"
#include "tests/fuzz/actor/combat_rows_seed.h"
#include "tests/fuzz/engine/effect_data_seed.h"
#include "tests/fuzz/effect/copy_depth_program_seed.h"
#include "tests/fuzz/effect/effect_hub_files_seed.h"
#include "tests/fuzz/effect/effect_hub_play_seed.h"
#include "tests/fuzz/effect/effect_shader_pack_seed.h"
#include "tests/fuzz/engine/effect_expression_seed.h"
#include "tests/fuzz/engine/effect_shader_seed.h"
#include "tests/fuzz/stage/cell_map_set.h"
#include "tests/fuzz/battle/event_script_seed.h"
#include "tests/fuzz/support/fuzz_inputs.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tests/fuzz/stage/placement_build_scene.h"
#include "tests/fuzz/stage/stage_gimmick_save_seed.h"
#include "tests/fuzz/engine/sound_container_seed.h"
#include "tests/fuzz/sound/sound_tables_seed.h"
#include "tests/fuzz/sound/stage_sound_table_seed.h"
#include "tests/fuzz/engine/wave_bank_seed.h"
#include "tests/fuzz/platform/movie_seed.h"
#include "tests/fuzz/screens/dictionary_data_seed.h"
#include "tests/fuzz/screens/dictionary_pack_seed.h"
#include "tests/fuzz/screens/camp_records_seed.h"
#include "tools/sample/front/sample_challenge.h"
#include "tools/savedata/savedata_tool.h"
#include "tools/sample/front/sample_dictionary.h"
#include "ui/atlases/camp_atlas.h"
#include "tests/fuzz/screens/skill_tree_seed.h"
#include "tests/support/rich_model.h"
#include "tools/engine/a1g_builder.h"
#include "tools/actor/act_table_writer.h"
#include "tools/battle/ai_data_writer.h"
#include "tools/actor/actor_asset_writer.h"
#include "tools/battle/area_file_writer.h"
#include "tools/block_codec.h"
#include "tools/stage/briefing_writer.h"
#include "tools/byte_writer.h"
#include "tools/stage/cell_map_writer.h"
#include "tools/stage/collision_file_writer.h"
#include "tools/ui/ctrl2d_writer.h"
#include "tools/stage/gimmick_pack_writer.h"
#include "tools/engine/gt1g_writer.h"
#include "tools/engine/lhsz_builder.h"
#include "tools/link_data_writer.h"
#include "tools/engine/m1g_builder.h"
#include "tools/battle/message_file_writer.h"
#include "tools/actor/motion_pack_writer.h"
#include "tools/pack_writer.h"
#include "tools/battle/param_table_writer.h"
#include "tools/stage/placement_writer.h"
#include "tools/sample/battle/sample_action_shaders.h"
#include "tools/sample/battle/sample_ai_data.h"
#include "tools/sample/stage/sample_blob_shadow.h"
#include "tools/sample/stage/sample_shadow_shaders.h"
#include "tools/sample/stage/sample_stage_shaders.h"
#include "tools/battle/scenario_writer.h"
#include "tools/engine/sdf_builder.h"
#include "tools/shader_assembler.h"
#include "tools/stage/stage_env_writer.h"
#include "tools/stage/stage_event_file_writer.h"
#include "tools/stage/stage_model_file_writer.h"
#include "tools/sample/front/sample_ui.h"
#include "ui/atlases/result_atlas.h"
#include "tools/ui/ui_pack_writer.h"
#include "tools/stage/view_data_writer.h"
#include "tools/actor/win_camera_writer.h"
#include "tools/engine/xovs_writer.h"
#include "ui/widgets/button_guide.h"
#include "ui/text/font_set.h"
#include "tools/sample/battle/sample_battle.h"

namespace {

using fuzz::CInputRecipe;
using fuzz::EInputKind;
using fuzz::FuzzInput;
using Bytes = std::vector<uint8_t>;

// Bytes with runs, phrases repeated from up to 2 KiB back and noise, from a seed.
Bytes Compressible(size_t nSize, uint32_t uSeed) {
  // Pieces of three kinds are appended until the size is reached, so a request for 0 bytes returns
  // an empty vector. The generator's state is the local x, taken from uSeed alone, so one call has
  // no effect on the next.
  Bytes aby;
  // The multiplier is odd, so multiplying modulo 2^32 maps different seeds to different starting
  // states. Seed 0 starts at 1.
  uint32_t x = uSeed * 2654435761u + 1;
  // The comma first stores the new state, then returns it without its low 8 bits. Multiplier and
  // increment are both odd, so bit 0 of x simply flips at each step, and taking that bit into a
  // remainder would make the choices below regular. Results stay below 2^24.
  auto next = [&x] { return x = x * 1664525u + 1013904223u, x >> 8; };
  while (aby.size() < nSize) {
    const uint32_t uKind = next() % 3;
    if (uKind == 0) {
      // A run of one byte value, 4 to 43 bytes long.
      aby.insert(aby.end(), 4 + next() % 40, static_cast<uint8_t>(next()));
    } else if (uKind == 1 && aby.size() > 16) {
      // The distance runs from 1 to the smaller of the bytes made so far and 2048, so the index
      // below stays inside the vector. The size test in the condition also keeps the remainder
      // from dividing by zero at the start. With 16 bytes or fewer, kind 1 falls through to noise.
      const size_t nBack = 1 + next() % std::min<size_t>(aby.size(), 2048);
      // The vector grows with each push, so the source moves forward with the copy. When the
      // distance is shorter than the 3 to 22 bytes copied, the phrase repeats its own output: a
      // distance of 1 gives a run, a distance of 2 an alternating pair. Copying byte by byte is
      // what makes this overlap work.
      for (size_t i = 0, n = 3 + next() % 20; i < n; ++i) aby.push_back(aby[aby.size() - nBack]);
    } else {
      // Noise, 1 to 12 bytes. This branch also takes kind 1 while there is too little to look back
      // on, so every pass of the loop adds at least one byte and the loop ends.
      for (size_t i = 0, n = 1 + next() % 12; i < n; ++i) aby.push_back(static_cast<uint8_t>(next()));
    }
  }
  // The last piece may run past the requested size, by up to 42 bytes for a fill, so the result is
  // cut to exactly nSize.
  aby.resize(nSize);
  return aby;
}

// The input of a target that reads two files: the first file's u32 length, the first
// file, then the second.
Bytes LengthPrefixed(const Bytes& first, const Bytes& second) {
  // The second file carries no length of its own: it is whatever follows the first. Either part
  // may be empty, and an empty first file leaves a zero word followed by the second. The writer
  // appends to the vector through the pointer it was given.
  Bytes out;
  tools::ByteWriter writer(&out);
  writer.WriteU32(static_cast<uint32_t>(first.size()));
  writer.WriteBytes(first);
  writer.WriteBytes(second);
  return out;
}

// --- archive -------------------------------------------------------------------------------

std::vector<FuzzInput> BlockSeeds() {
  std::vector<FuzzInput> seeds;
  // Blocks from the project's compressor come first, then blocks put together code by code, so
  // that the set of codes present does not depend on what the compressor chooses.
  seeds.push_back({"compressible", CompressLinkDataBlock(Compressible(3000, 1))});
  // The window and the block use the same generator seed. The generator makes the same pieces in
  // the same order until the size is reached, so the 1500-byte block equals the first 1500 bytes
  // of this window, and matches back into the window are there to be found from the block's first
  // byte. A different seed would lose that.
  const Bytes window = Compressible(2048, 2);
  seeds.push_back({"reaches_into_window", CompressLinkDataBlock(Compressible(1500, 2), window)});
  CLinkDataBlockWriter codes;
  const uint8_t abyLiteral[] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The literal goes first because a match copies output that already exists. With nothing written
  // before them, the matches below would have no bytes to refer to.
  codes.WriteLiteral(abyLiteral);
  codes.WriteFill(0xAB, 300);
  codes.WriteMatch(8, 18);
  codes.WriteMatch(1, 3);
  codes.WriteFill(0, 4);
  seeds.push_back({"every_code", codes.Finish()});
  CLinkDataBlockWriter empty;
  // Finishing a writer that was given no codes yields whatever closes a block and nothing else,
  // which is the smallest sound input for this target.
  seeds.push_back({"empty", empty.Finish()});
  return seeds;
}

// Builds an archive with entries at 0, 2, 4, 9 and 1571, which leaves gaps between them and a long
// unset stretch before the last. Plain and compressed entries are mixed, with sizes on both sides
// of the 2048-byte block size: 5000 and 2100 bytes lie above it, 100, 700 and 16 below.
CLinkDataWriter SmallArchive() {
  CLinkDataWriter writer;
  writer.SetBlockSize(2048);
  writer.SetPlain(0, Compressible(100, 3));
  writer.SetCompressed(2, Compressible(5000, 4));
  writer.SetPlain(4, Compressible(2100, 5));
  writer.SetCompressed(9, Compressible(700, 6), 512);
  writer.SetPlain(1571, Compressible(16, 7));
  return writer;
}

// Takes just the index half of the built images. The same small archive goes to the archive target
// with its data file in ArchiveSeeds, so the two targets start from the same index.
std::vector<FuzzInput> IndexSeeds() {
  CLinkDataWriter one;
  one.SetPlain(7, Compressible(10, 8));
  return {{"small_archive", SmallArchive().Build().m_abyIndex}, {"one_entry", one.Build().m_abyIndex}};
}

// The archive target's input: the index's length, the index, the data file.
Bytes ArchiveInput(const S_LINKDATA_ARCHIVE_IMAGE& image) { return LengthPrefixed(image.m_abyIndex, image.m_abyData); }

// Both inputs hold index and data together, joined by ArchiveInput. The second one pairs an entry
// whose data is too short with a compressed entry at another number, so there is still something
// to read after the bad one.
std::vector<FuzzInput> ArchiveSeeds() {
  CLinkDataWriter damaged;
  damaged.SetRaw(3, 64, 0, Compressible(40, 9));  // plain, data file shorter than the entry
  damaged.SetCompressed(5, Compressible(3000, 10), 1024);
  return {{"small_archive", ArchiveInput(SmallArchive().Build())}, {"short_entry", ArchiveInput(damaged.Build())}};
}

// --- save file and key maps ----------------------------------------------------------------

std::vector<FuzzInput> SaveSeeds() {
  // Every seed here is a byte copy of a CGameData image of kGameDataImageSize bytes. The copy is
  // taken when the seed is pushed, so all changes to the object have to come before that line.
  std::vector<FuzzInput> seeds;
  auto fresh = std::make_unique<CGameData>();
  seeds.push_back({"new_game", Bytes(fresh->GetImage(), fresh->GetImage() + kGameDataImageSize)});

  auto played = std::make_unique<CGameData>();
  S_SAVE_SLOT slot;
  slot.m_iCampaign = 3;
  slot.m_iDifficulty = 2;
  slot.m_iStep = 4;
  slot.m_iHorse = 1;
  // The slot goes in through the game's own method, while the records further down are assigned
  // directly. Fields of the slot that are not set above keep the values its construction gave
  // them.
  played->StoreSaveSlot(5, &slot);
  played->UnlockEvent(10);
  played->UnlockMusic(3);
  played->InsertRankingEntry(1, S_RANKING_ENTRY{900, 4, 0});
  played->m_aCampaignRecord[2].m_byCompleted = 1;
  played->m_aScenarioRecord[7].m_byAvailable = 1;
  played->m_aCharaRecord[4].m_dwLevel = 30;
  played->m_aCharaRecord[4].m_qwSkills = 0x0F0F;
  played->m_InterimSave.SetValid(true);
  // The flow bytes count up and wrap after 255, so byte 256 is 0 again. The block is marked valid
  // but holds a pattern and not a real game flow, unlike the interim_campaign seed below, which
  // has one captured from CGameFlow.
  for (uint32_t i = 0; i < sizeof(played->m_InterimSave.m_abyFlow); ++i) played->m_InterimSave.m_abyFlow[i] = uint8_t(i);
  seeds.push_back({"played", Bytes(played->GetImage(), played->GetImage() + kGameDataImageSize)});

  // Ranking rows as a damaged save holds them: officer bytes past 40, past the picture
  // grid and at 255, the widest value on every course.
  auto damaged = std::make_unique<CGameData>();
  // Rows 0, 3, 5 and 9 of each course are overwritten and the others keep their new-game contents,
  // so damaged rows stand among sound ones. 65535 is the largest value 16 bits hold, and 255 the
  // largest officer byte.
  for (uint32_t dwCourse = 0; dwCourse < kRankingCourseCount; ++dwCourse) {
    SetRankingRow(damaged.get(), dwCourse, 0, 65535, 41);
    SetRankingRow(damaged.get(), dwCourse, 3, 0, 44);
    SetRankingRow(damaged.get(), dwCourse, 5, 1234, 45);
    SetRankingRow(damaged.get(), dwCourse, 9, 65535, 255);
  }
  seeds.push_back({"damaged_ranking", Bytes(damaged->GetImage(), damaged->GetImage() + kGameDataImageSize)});

  // A campaign battle saved in the middle: its game flow is resumed.
  auto resumable = std::make_unique<CGameData>();
  // The order of the next calls matters. The step is written after StartCampaign and before
  // SetupCampaign, so the set-up runs with step 4 and not with the step the start left behind. The
  // capture comes last, when the flow is complete.
  auto flow = std::make_unique<CGameFlow>();
  flow->StartCampaign(2, 1);
  flow->m_SaveBlock.m_iStep = 4;
  flow->SetupCampaign();
  flow->CaptureImage(resumable->m_InterimSave.m_abyFlow, CInterimSave::kFlowSize);
  resumable->m_InterimSave.SetValid(true);
  seeds.push_back({"interim_campaign", Bytes(resumable->GetImage(), resumable->GetImage() + kGameDataImageSize)});

  // Values a damaged save may hold, which the load puts back to their defaults.
  auto odd = std::make_unique<CGameData>();
  // The fields are assigned directly, so the values reach the image without passing through a
  // method such as StoreSaveSlot. Negative, slightly large and all-ones values are mixed because a
  // check for one end of a range does not catch the other.
  odd->m_Settings.m_iResolution = 99;
  odd->m_Settings.m_iBrightness = -4;
  odd->m_aSaveSlot[0].m_iCampaign = 40;
  odd->m_aSaveSlot[0].m_iHorse = 1000;
  odd->m_aCharaRecord[0].m_dwCharaId = 0xFFFFFFFFu;
  odd->m_aHorseRecord[0].m_iModel = -7;
  odd->m_dwLastSlot = 77;
  seeds.push_back({"out_of_range", Bytes(odd->GetImage(), odd->GetImage() + kGameDataImageSize)});
  return seeds;
}

// The save file as the front-end screens read it: the save seeds, and a saved battle
// whose game flow and clock hold values the screens must not draw (a mode that is not
// the campaign's, a scenario, difficulty and officers past their tables, a counter past
// the time limit).
std::vector<FuzzInput> FrontEndSaveSeeds() {
  // The five seeds of SaveSeeds are built again and extended, so the two save targets share them.
  // The names added below have to differ from those five: main stops with an error when a file of
  // the same name already exists in the target's folder.
  std::vector<FuzzInput> seeds = SaveSeeds();
  auto odd = std::make_unique<CGameData>();
  auto flow = std::make_unique<CGameFlow>();
  flow->m_iMode = 77;
  flow->m_iScenario = 50;
  flow->m_iDifficulty = 9;
  flow->m_aiCharacterId[0] = 41;
  flow->m_aiCharacterId[1] = -5;
  // Copies the object's bytes as they stand, where SaveSeeds uses CaptureImage. The copied size is
  // that of CGameFlow, so the object has to fit into the flow block of the interim save.
  std::memcpy(odd->m_InterimSave.m_abyFlow, flow.get(), sizeof(CGameFlow));
  S_GAME_MODE_IMAGE mode{};
  mode.m_dwTimeLimit = 100;
  // The counter is 16 below the point where 32 bits wrap. With unsigned arithmetic 100 -
  // 0xFFFFFFF0 gives 116, which looks like a sensible remaining time, so a clock has to compare
  // the two values before it subtracts.
  mode.m_dwFrame = 0xFFFFFFF0u;
  // The mode image is one part of the rules block and goes to its fixed offset there. The rest of
  // that block keeps its fresh contents.
  std::memcpy(odd->m_InterimSave.m_abyRules + kGameModeImageOffset, &mode, sizeof(mode));
  odd->m_InterimSave.SetValid(true);
  odd->m_dwLastSlot = 3;
  seeds.push_back({"interim_out_of_range", Bytes(odd->GetImage(), odd->GetImage() + kGameDataImageSize)});
  // Save slots and records the save list, the ending and the scenario select must not
  // trust: no story or stage 0 or 7 won, difficulties past the strip, counts and times
  // far beyond their caps.
  auto slots = std::make_unique<CGameData>();
  // The columns are campaign, difficulty and step. The row {3, 9, 7} joins a usual campaign number
  // to a bad difficulty and step, {40, 1, 3} does the reverse, and the row of -1 is bad in all
  // three, so a check on one column cannot stand in for the others.
  const int32_t kSlotValues[][3] = {{0, 2, 0}, {3, 9, 7}, {16, 4, 6}, {40, 1, 3}, {-1, -1, -1}, {5, 5, 1}};
  // Row s of the table goes to slot s. The six rows fill slots 0 to 5, and slots after those stay
  // as a new game has them.
  for (uint32_t s = 0; s < std::size(kSlotValues); ++s) {
    S_SAVE_SLOT& slot = slots->m_aSaveSlot[s];
    slot.m_iCampaign = kSlotValues[s][0];
    slot.m_iDifficulty = kSlotValues[s][1];
    slot.m_iStep = kSlotValues[s][2];
    // The results are the same for each stage of the slot, whatever step the slot claims to be at.
    // A slot with step 0 thus also holds won stages, and step and results contradict each other.
    for (S_STAGE_RESULT& stage : slot.m_aStage) {
      stage.m_byCleared = 1;
      stage.m_dwScore = 0xFFFFFFFFu;
      // This is the largest positive value of a signed 32-bit number: adding 1 to it, or summing
      // it over two stages, leaves the signed range. The scores and times are all ones, which read
      // as signed is -1.
      stage.m_dwKoCount = 0x7FFFFFFFu;
      stage.m_dwTime = 0xFFFFFFFFu;
      stage.m_byObjectives = 0xFF;
    }
  }
  for (S_SCENARIO_RECORD& record : slots->m_aScenarioRecord) {
    // The played seed uses 1 for this flag. Here the flags are 0xFF and 7, so code that compares
    // with 1 and code that tests for non-zero come to different answers.
    record.m_byAvailable = 0xFF;
    record.m_byCleared = 7;
    record.m_dwScore = 0xFFFFFFFFu;
    record.m_dwTime = 0xFFFFFFFFu;
  }
  slots->m_dwLastSlot = 77;
  seeds.push_back({"save_slots_out_of_range", Bytes(slots->GetImage(), slots->GetImage() + kGameDataImageSize)});
  // The options pages' values out of their ranges, every music entry unlocked.
  auto options = std::make_unique<CGameData>();
  // Values above the range and below zero are both used, since a volume or switch that indexes a
  // table can leave it at either end.
  options->m_Settings.m_iMusicVolume = 99;
  options->m_Settings.m_iEffectVolume = -1;
  options->m_Settings.m_iMinimap = 3;
  options->m_Settings.m_iSubtitlesOff = 7;
  options->m_Settings.m_iFrameSkipOff = -2;
  for (uint8_t& byBits : options->m_Settings.m_abyMusicUnlock) byBits = 0xFF;
  seeds.push_back({"options_out_of_range", Bytes(options->GetImage(), options->GetImage() + kGameDataImageSize)});
  // The display and detail settings out of their ranges.
  auto display = std::make_unique<CGameData>();
  // Only the display and detail fields are changed, separately from the options seed above, so an
  // input that fails points to one group of settings. The last value, 0x7FFFFFFF, is the largest a
  // signed 32-bit field can hold.
  display->m_Settings.m_iResolution = 11;
  display->m_Settings.m_iWindowed = -1;
  display->m_Settings.m_iBrightness = 16;
  display->m_Settings.m_iAntialiasOff = 2;
  display->m_Settings.m_iTextureFilter = 3;
  display->m_Settings.m_iGraphicsPreset = 4;
  display->m_Settings.m_iModelDetail = -3;
  display->m_Settings.m_iStageDetailOff = 2;
  display->m_Settings.m_iReducedShaders = 0x7FFFFFFF;
  seeds.push_back({"display_out_of_range", Bytes(display->GetImage(), display->GetImage() + kGameDataImageSize)});
  return seeds;
}

// Key maps as the game writes them, into a documents folder of their own.
std::vector<FuzzInput> KeyMapSeeds() {
  namespace fs = std::filesystem;
  // mkdtemp replaces the six X characters in place, so this string holds the folder's real name
  // only after the next line. That is why it is passed as writable data.
  std::string folder = (fs::temp_directory_path() / "tv_fuzz_keymaps_XXXXXX").string();
  // The throw happens before the documents folder is redirected, so no process-wide setting is
  // left changed. main catches the exception, prints its text and exits with 1.
  if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("no temporary folder for the key maps");
  // From here until the reset near the end, the key map files are written below the temporary
  // folder and not among the user's own documents. The string lives longer than the override, so
  // the pointer stays good for as long as it is set.
  plat::SetDocumentsFolderOverride(folder.c_str());
  fs::create_directories(fs::path(folder) / "VARNEK" / "TORVALEN 6");
  // Reads a written map back as raw bytes; the stream buffer iterators do not skip white space. A
  // file that cannot be opened gives an empty vector and no error, so a read has to follow the
  // matching WriteKeyMapFile.
  auto read = [&folder](uint32_t dwMap) {
    std::ifstream file(fs::path(folder) / "VARNEK" / "TORVALEN 6" / kKeyMapFileNames[dwMap], std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };

  std::vector<FuzzInput> seeds;
  // Each seed takes three steps: fill the global map, write it with the game's own writer, read
  // the file back. The seeds are therefore the exact bytes the game would leave on disk.
  SetDefaultKeyMap1();
  WriteKeyMapFile(0);
  seeds.push_back({"player1_keyboard", read(0)});
  SetDefaultKeyMap2();
  {
    // Player 2 on controller 1: buttons, an axis each way and the hat.
    CKeyMapLock lock(GetKeyMapMutex());
    // The map and the controller table are global, so they are changed with the key map lock held.
    // The inner block ends before WriteKeyMapFile(1), so the lock is no longer held while the file
    // is written.
    S_PLAYER_PAD& pad = GetKeyMap(1);
    pad.assigned = true;
    pad.controllerIndex = 1;
    // Entries 0 and 1 of the configured controllers name controllers 0 and 1, so the controller
    // index 1 given to the pad above has a configured entry behind it.
    GetConfiguredControllers()[0] = 0;
    GetConfiguredControllers()[1] = 1;
    // Entries 0 to 3 are axes, 4 to 7 the hat, and the rest buttons. Even entries take the
    // positive direction and odd ones the negative, and every third entry, starting with entry 2,
    // uses device 0 in place of 1.
    for (uint32_t k = 0; k < pad.count; ++k) {
      S_INPUT_SOURCE& source = pad.entries[k].controller;
      source.device = static_cast<int32_t>(k % 3 == 2 ? 0 : 1);
      source.isAxis = k < 4 ? 1 : 0;
      source.isHat = k >= 4 && k < 8 ? 1 : 0;
      source.direction = static_cast<int32_t>(k % 2 == 0 ? kAxisPositive : kAxisNegative);
      // Two neighbouring axis entries share an axis: entries 0 and 1 are axis 0 in its positive
      // and negative direction, 2 and 3 are axis 1. Hat entries 4 to 7 become index 0 to 3. From
      // entry 8 on, the index is the entry's own number, so entry 9 is button 9.
      source.index = static_cast<int32_t>(k < 4 ? k / 2 : k < 8 ? k - 4 : k);
      pad.entries[k].analogSign = k % 2;
    }
  }
  WriteKeyMapFile(1);
  seeds.push_back({"player2_controller", read(1)});
  // The menu map has its own number, kMenuKeyMap, and goes through the same fill, write and read
  // steps as the two player maps.
  SetDefaultMenuMap();
  WriteKeyMapFile(kMenuKeyMap);
  seeds.push_back({"menu_map", read(kMenuKeyMap)});

  // The seeds are already copies in memory, so the global state can be given up: the maps are
  // emptied and the documents folder goes back to its normal place. Other recipes run later in the
  // same process and would otherwise meet these maps.
  for (uint32_t m = 0; m < kKeyMapCount; ++m) GetKeyMap(m).Allocate(0);
  plat::SetDocumentsFolderOverride(nullptr);
  std::error_code error;
  // The form with an error code does not throw. A temporary folder that cannot be removed
  // therefore does not stop the run or lose the seeds.
  fs::remove_all(folder, error);
  return seeds;
}

// --- textures ------------------------------------------------------------------------------

tools::Gt1gTexture Texture(uint32_t uKind, uint32_t uFormat, uint32_t uWidthLog2, uint32_t uHeightLog2,
                           uint32_t uLevels, uint8_t bySeed) {
  // Sizes are given as powers of two: 3 and 2 mean 8 by 4 texels. The sampler word's first
  // argument depends on the seed, so seeds 1, 2, 3 and 4 in the mixed file give 1, 2, 3 and 0. The
  // depth is not a parameter, so a volume texture has to set it afterwards.
  tools::Gt1gTexture t;
  t.dwKind = uKind;
  t.dwFormat = uFormat;
  t.dwWidthLog2 = uWidthLog2;
  t.dwHeightLog2 = uHeightLog2;
  t.dwLevels = uLevels;
  t.bySeed = bySeed;
  t.dwSampler = tools::Gt1gSamplerWord(bySeed % 4, 1, 1, 2, 2, 3);
  return t;
}

// One file mixes the three texture kinds with four pixel formats, three smaller files cover the
// older versions, and the last has a gap set on its table.
std::vector<FuzzInput> TextureSeeds() {
  tools::Gt1gFile mixed;
  // 8 by 4 texels with 4 levels is a full chain: 8x4, 4x2, 2x1 and 1x1. The second sub-record has
  // no payload, so a reader has to step over a record of length zero.
  tools::Gt1gTexture plain = Texture(zeb2::kDX9TexKind2D, zeb2::kDX9FormatA8R8G8B8, 3, 2, 4, 1);
  plain.aSubRecords = {{0x0101, {1, 2, 3}, 0}, {0x0202, {}, 0}};
  // Block-compressed formats store 4 by 4 texels together. This cube goes down to 4 by 4, one
  // whole block, while the DXT1 texture in the same file goes down to 1 by 1 and still needs a
  // full block for each of its small levels.
  tools::Gt1gTexture cube = Texture(zeb2::kDX9TexKindCube, zeb2::kDX9FormatDXT5, 3, 3, 2, 3);
  cube.aSubRecords = {{0x0303, {7}, 0}};
  tools::Gt1gTexture volume = Texture(zeb2::kDX9TexKindVolume, zeb2::kDX9FormatA4R4G4B4, 2, 3, 3, 4);
  // 4 by 8 by 4 texels. With three levels the depth shrinks as well: 4x8x4, 2x4x2, 1x2x1, so the
  // size of a level has to count its slices again.
  volume.dwDepthLog2 = 2;
  mixed.aTextures = {plain, Texture(zeb2::kDX9TexKind2D, zeb2::kDX9FormatDXT1, 3, 3, 4, 2), cube, volume};

  std::vector<FuzzInput> seeds = {{"mixed_0500", tools::BuildGt1gFile(mixed)}};
  const struct {
    const char* pszName;
    uint32_t dwVersion;
  } kOlder[] = {{"single_0200", tools::kGt1gVersion0200},
                {"single_0300", tools::kGt1gVersion0300},
                {"single_0400", tools::kGt1gVersion0400}};
  // The three files have the same contents and differ in the version alone, so a difference in how
  // they load comes from the version's layout. The second texture is 4 by 2 texels, half the
  // height of a DXT3 block.
  for (const auto& older : kOlder) {
    tools::Gt1gFile file;
    file.dwVersion = older.dwVersion;
    file.aTextures = {Texture(zeb2::kDX9TexKind2D, zeb2::kDX9FormatR5G6B5, 2, 2, 3, 5),
                      Texture(zeb2::kDX9TexKind2D, zeb2::kDX9FormatDXT3, 2, 1, 1, 6)};
    seeds.push_back({older.pszName, tools::BuildGt1gFile(file)});
  }
  tools::Gt1gFile gap;
  gap.dwTableGap = 12;
  // A 2 by 2 cube with its two levels, 2x2 and 1x1, keeps the file small, so the gap makes up a
  // visible share of it.
  gap.aTextures = {Texture(zeb2::kDX9TexKindCube, zeb2::kDX9FormatA8, 1, 1, 2, 7)};
  seeds.push_back({"cube_with_gap", tools::BuildGt1gFile(gap)});
  return seeds;
}

// --- shader libraries and programs ------------------------------------------------------------

Bytes VertexProgram() {
  // The m4x4 instruction reads four registers in a row, c0 to c3, so the next constant is placed
  // at c4. That constant is declared in the table although no instruction reads it.
  return tools::AssembleShaderProgram("vs_2_0\ndcl_position v0\ndcl_texcoord v1\nm4x4 oPos, v0, c0\nmov oT0, v1\n",
                                      {tools::ShaderMatrix4x4("g_mWorldViewProj", 0), tools::ShaderFloat4("cDiff", 4)});
}
// Here cDiff is at register 0, while the vertex program has the same name at 4. Vertex and pixel
// programs have separate constant registers, so code that sets a constant by name has to look up
// the register for each program.
Bytes PixelProgram() {
  return tools::AssembleShaderProgram("ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0, c0\nmov oC0, r0\n",
                                      {tools::ShaderFloat4("cDiff", 0), tools::ShaderSampler2D("sDiffuse", 0)});
}

// The record is zeroed first, so light groups after the first stay empty. The main light group is
// 1 when group 0 has a directional light and 0 when it has none: Key0(0x101, 1, 1) gives 1,
// Key0(0, 0, 0) gives 0.
zeb2::S_SHADER_KEY0_RECORD Key0(uint32_t dwFlags, uint32_t dwDirectional, int32_t nFog) {
  zeb2::S_SHADER_KEY0_RECORD r{};
  r.dwFlags = dwFlags;
  r.adwLightCount[0] = dwDirectional;
  r.dwMainLightGroup = dwDirectional != 0 ? 1 : 0;
  r.nFogMode = nFog;
  return r;
}

// Fills each of the key tables, the programs, the passes and the accessories, so that a reader's
// path through the file is covered from end to end. The counts below have to agree with the lists:
// dwPassCount is 2 because aPasses has two elements.
tools::SLhszLibrary RichLibrary() {
  tools::SLhszLibrary lib;
  lib.dwPassCount = 2;
  lib.qwGlobalSwitchMask = 0x5;
  lib.aKey0 = {Key0(0, 0, 0), Key0(0x101, 1, 1)};
  lib.aKey1 = {0x10, 0x55};
  lib.aKey2 = {{0, 0, 0, 0}, {0x20, 2, 16, 0}};
  lib.aKey3 = {{0, 0x1111}};
  zeb2::S_SHADER_KEY4_RECORD key4{};
  key4.dwFlags = 3;
  // The channel count matches the two code pairs filled in below. Further pairs stay zero.
  key4.dwChannelCount = 2;
  key4.aCodes[0] = {1, 2};
  key4.aCodes[1] = {3, 4};
  lib.aKey4 = {key4};
  lib.aKey5 = {{{1, -1, 0}, 0}};
  // The size of a key 6 record is stored in the file and not fixed by a type, so both records have
  // to be exactly this long.
  lib.dwKey6RecordSize = 8;
  lib.aKey6 = {Bytes(8, 1), Bytes(8, 2)};
  lib.aVertexPrograms = {VertexProgram()};
  lib.aPixelPrograms = {PixelProgram()};
  lib.aPasses = {tools::SLhszPass{1, {{1, 1, 0, 0}}}, tools::SLhszPass{0, {}}};
  lib.aAccessories = {tools::SLhszAccessory{"Billboard", 0, {{"Mode", 1}, {"Size", 4}}},
                      tools::SLhszAccessory{"TextureAnimation", 2, {{"Frames", 8}}}};
  return lib;
}

// The basic library has one default pass and no key rows of its own. The two rich ones hold the
// same contents under different versions, so they exercise the version's layout and not other
// data.
std::vector<FuzzInput> ShaderLibrarySeeds() {
  tools::SLhszLibrary basic;
  basic.aVertexPrograms = {VertexProgram()};
  basic.aPixelPrograms = {PixelProgram()};
  basic.aPasses = {tools::SLhszPass{}};
  tools::SLhszLibrary old = RichLibrary();
  old.version = "0010";
  old.wDefaultReservedSamplers = 3;
  return {{"basic_0110", tools::BuildLhszLibrary(basic)},
          {"rich_0110", tools::BuildLhszLibrary(RichLibrary())},
          {"rich_0010", tools::BuildLhszLibrary(old)}};
}

std::vector<FuzzInput> ProgramSeeds() {
  // This recipe is registered for two targets, shader_bytecode and gl_shader_translate. It runs
  // once for each and writes the same files into both folders.
  std::vector<FuzzInput> seeds = {{"vs_2_0", VertexProgram()}, {"ps_2_0", PixelProgram()}};
  tools::SShaderConstant light;
  light.name = "g_Light";
  light.dwClass = 5;
  light.dwType = 0;
  // A structure constant with two float4 members. Each member needs one register, which is why the
  // structure takes two, starting at 8.
  light.members = {tools::ShaderFloat4("vDir", 0), tools::ShaderFloat4("vColour", 0)};
  light.dwRegisterIndex = 8;
  light.dwRegisterCount = 2;
  tools::SShaderConstant flags{"g_bFlags", 0, 0, 2, 0, 1, 1, 1, 2, {}};
  tools::SShaderConstant counts{"g_nCount", 1, 0, 1, 0, 2, 1, 1, 1, {}};
  // The program itself just moves its position through and reads none of the constants. The seed
  // is about the constant table: a matrix array, a structure, flags, counts and a vector array,
  // each in a register range of its own.
  seeds.push_back({"vs_3_0_tables",
                   tools::AssembleShaderProgram(
                       "vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n",
                       {tools::ShaderMatrix4x4("g_amBones", 0, 2), light, flags, counts, tools::ShaderFloat4("aV", 12, 3)})});
  seeds.push_back({"ps_3_0", tools::AssembleShaderProgram(
                                 "ps_3_0\ndcl_texcoord0 v0.xy\ndcl_2d s0\ntexld r0, v0, s0\nmov oC0, r0\n",
                                 {tools::ShaderSampler2D("sBase", 0)})});
  // The 2D layer's programs, as its pack holds them.
  const std::vector<Bytes> ctrl2d = tools::BuildCtrl2DPrograms();
  // The number in the name is the position in the list. If the list gains or loses a program in
  // the middle, the files after it take other names.
  for (size_t i = 0; i < ctrl2d.size(); ++i) seeds.push_back({"ctrl2d_" + std::to_string(i), ctrl2d[i]});
  return seeds;
}

// UI texture packs: a sheet of three pages, one page, and a pack cut short.
std::vector<FuzzInput> UiTexturePackSeeds() {
  // The three packs that are also stored cut are built once and kept in variables, so the whole
  // seed and its cut twin start with identical bytes.
  const Bytes three = tools::BuildUiPagePack({{3, 3}, {4, 2}, {2, 5}});
  // A stage's minimap pack: one 512 x 512 block-compressed page; cut inside its block.
  const Bytes minimap = tools::BuildSampleMinimapPack(0);
  // The battle result screen's pack: two pages of two sizes.
  const Bytes result = tools::BuildSampleAtlasPack(g_ResultAtlas, 0);
  // The cuts are made at a half, three quarters and two thirds of the size, rounded down. The
  // pack's beginning stays whole, so a reader gets past its first fields before it runs out of
  // bytes.
  return {{"three_pages", three},
          {"one_page", tools::BuildUiPagePack({{1, 1}})},
          {"dictionary_pack", tools::SampleDictionaryPack()},
          {"coursesel_pack", tools::BuildSampleCourseSelPack()},
          {"ranking_pack", tools::BuildSampleRankingPack()},
          {"challenge_result_pack", tools::BuildSampleChallengeResultPack()},
          {"camp_pack", tools::BuildSampleAtlasPack(g_CampAtlas, 0)},
          {"cut", Bytes(three.begin(), three.begin() + static_cast<std::ptrdiff_t>(three.size() / 2))},
          {"minimap_stage0", minimap},
          {"minimap_cut", Bytes(minimap.begin(), minimap.begin() + static_cast<std::ptrdiff_t>(minimap.size() * 3 / 4))},
          {"result_pack", result},
          {"result_pack_cut", Bytes(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(result.size() * 2 / 3))}};
}

// Battle message files with prefixes, escapes, places and at-sign numbers, and a
// ".mes" table.
std::vector<FuzzInput> MessageTableSeeds() {
  // The escape byte is a string of its own because a hexadecimal escape in a literal takes in all
  // hexadecimal digits that follow. Written together, the escape byte and the A of the next
  // literal would be read as one number, 0x1BA.
  const std::string esc(1, '\x1B');
  tools::BattleMessageFile file;
  // The texts of this table start with two digits each, the second also has escapes around its
  // place and an at-sign number at its very end, where a reader looking for more digits meets the
  // end of the text.
  file.asTable[0] = {"05%s fell to %s", "73" + esc + "Ax%s " + esc + "IB" + esc + "R@12", "96%d left"};
  file.abyRaw = {0x05, 0x00};
  file.asTable[1] = {"short", "\xE0\xFF%s@4016"};
  file.asTable[2] = {"3"};
  // A text of a single digit is shorter than the two digits that open the texts of table 0, so a
  // reader that takes two characters without looking at the length passes its end.
  file.asTable[3].assign(14, "line");
  file.asTable[4] = {"five %s"};
  return {{"battle_messages", tools::BuildBattleMessageFile(file)},
          {"loading_tips", tools::BuildMesTable({"tip one", "tip two " + esc + "C1red"})}};
}

// Text layout: the default text state, a capacity and flags, then a text; guide texts
// with button escapes, colours, wrapping and texts cut inside an escape.
std::vector<FuzzInput> TextLayoutSeeds() {
  // An input is the bytes of the state, then capacity, flags and the text without a terminator.
  // The state is copied as it lies in memory, so a change to S_TEXT_LAYOUT moves the bytes after
  // it and makes seeds written before the change mean something else.
  const auto Input = [](const S_TEXT_LAYOUT& state, uint8_t byCapacity, uint8_t byFlags, const std::string& sText) {
    Bytes input(sizeof(S_TEXT_LAYOUT) + 2);
    std::memcpy(input.data(), &state, sizeof(state));
    input[sizeof(state)] = byCapacity;
    input[sizeof(state) + 1] = byFlags;
    input.insert(input.end(), sText.begin(), sText.end());
    return input;
  };
  S_TEXT_LAYOUT plain;
  S_TEXT_LAYOUT narrow;
  // Both limits are set at once, with the fit width below the wrap width, so one text has to go
  // through wrapping, fitting and alignment together.
  narrow.m_fWrapWidth = 60.0f;
  narrow.m_fFitWidth = 40.0f;
  narrow.m_nAlign = 1;
  // The literals are split after the escape byte where a hexadecimal digit follows: without the
  // split, the C would be read as part of the byte's value. Before the R no split is needed. The
  // last text ends right after its escape letter, so the digit that follows the C in the wrapped
  // text is missing.
  return {{"lines", Input(plain, 16, 1, "AB\nCD A:B")},
          {"guide", Input(plain, 128, 2, GetButtonGuideText(11))},
          {"wrap_fit_align", Input(narrow, 40, 4, "Wide words \x1b" "C3wrap\x1bR here\n second line")},
          {"cut_escape", Input(plain, 8, 0, "AB\x1b" "C")}};
}

// Programs may repeat within a pack, and the pack of five has a vertex program at both ends, so a
// reader that takes the first program for the vertex program and the rest for pixel programs meets
// one that does not fit.
std::vector<FuzzInput> ProgramPackSeeds() {
  const Bytes vs = VertexProgram();
  const Bytes ps = PixelProgram();
  return {{"ctrl2d_sh", tools::BuildCtrl2DProgramPack()},
          {"three_programs", tools::BuildProgramPack({vs, ps, ps})},
          {"five_programs", tools::BuildProgramPack({vs, ps, ps, ps, vs})}};
}

// --- models and motions --------------------------------------------------------------------

// The model reader tests' model of every chunk and section, in both geometry versions,
// and a bare geometry file.
std::vector<FuzzInput> ModelSeeds() {
  // The model is made anew and only its geometry version is changed, so the rich and geometry_0400
  // seeds describe the same model.
  tools::M1gFile old = zeb2::RichModel();
  old.dwGeometryVersion = zeb2::kGeometryVersion0400;
  tools::M1gFile bare;
  // Apart from the geometry flag this model has one nodes chunk of 20 filler bytes. The chunk's
  // header is sound while its contents are not a real list of nodes.
  bare.bGeometry = true;
  bare.extraChunks = {tools::M1gChunk{zeb2::kModelTagNodes, 0, zeb2::TestBytes(20, 4)}};
  return {{"rich", tools::BuildM1g(zeb2::RichModel())}, {"geometry_0400", tools::BuildM1g(old)}, {"bare", tools::BuildM1g(bare)}};
}

// Makes a track with as many curves as its kind requires, which A1gCurveCount decides. Curve c
// goes from c to c + 4, so curve 1 goes from 1 to 5 and no two curves of a track are alike; a
// mix-up of curves shows in the values.
tools::A1gTrack RampTrack(uint32_t dwKind, uint32_t dwBone) {
  tools::A1gTrack track;
  track.dwKind = dwKind;
  track.dwBone = dwBone;
  for (int32_t c = 0; c < tools::A1gCurveCount(dwKind); ++c) {
    track.aCurves.push_back(tools::A1gLinearCurve(static_cast<float>(c), static_cast<float>(c + 4), 2.0f));
  }
  return track;
}

std::vector<FuzzInput> MotionSeeds() {
  tools::A1gFile file;
  file.byFlags = zeb2::kMotionFlagScale;
  file.fLength = 2.0f;
  tools::A1gEntry bones;
  // The kind also serves as the bone number, so each of the seven tracks has a bone of its own.
  // The camera tracks are kept in a second entry, apart from the bones.
  for (uint32_t dwKind = 0; dwKind <= 6; ++dwKind) bones.aTracks.push_back(RampTrack(dwKind, dwKind));
  tools::A1gEntry cameras;
  cameras.aTracks = {RampTrack(zeb2::kMotionTrackCamera, 0), RampTrack(zeb2::kMotionTrackCameraExtra, 1)};
  file.aEntries = {bones, cameras};

  tools::A1gFile keys;
  keys.byFlags = zeb2::kMotionFlagQuaternion;
  keys.fLength = 3.0f;
  tools::A1gTrack track;
  track.dwKind = zeb2::kMotionTrackEuler;
  tools::A1gCurve curve;
  // The last field of the keys rises 1, 2, 3 and ends at the file's length of 3, as do the two
  // constant curves. Keys added here should keep that order and that end.
  curve.aKeys = {tools::A1gKey{0, 0, 1, 10, 1.0f}, tools::A1gKey{0, 0, 2, 20, 2.0f}, tools::A1gKey{1, 1, 1, 30, 3.0f}};
  track.aCurves = {curve, tools::A1gConstantCurve(0, 3.0f), tools::A1gConstantCurve(1, 3.0f)};
  keys.aEntries = {tools::A1gEntry{{track}}};
  return {{"every_kind", tools::BuildA1gFile(file)}, {"three_keys", tools::BuildA1gFile(keys)}};
}

// A pattern table of two rows in group 0, its pattern motion file, and a unit motion file
// whose rows name own, pattern, player-only and missing motions, with an extra pack; as
// one pack {table, unit file, pattern file}, the same with entries out of range among
// the good ones (a source set past 64, a variant past its row, a group row past the
// table), and the same with N = 3 and no patterns.
std::vector<FuzzInput> ActorMotionSetSeeds() {
  // Builds a whole small motion file with one track on bone 1. The track comes from RampTrack and
  // is the same for all lengths and flags, so the motions differ in their headers alone and the
  // length tells which one was picked.
  const auto motion = [](float fLength, uint8_t byFlags) {
    tools::A1gFile file;
    file.fLength = fLength;
    file.byFlags = byFlags;
    file.aEntries = {tools::A1gEntry{{RampTrack(zeb2::kMotionTrackQuatPos, 1)}}};
    return tools::BuildA1gFile(file);
  };
  tools::PatternTable table;
  // The lists of motions and sources run in parallel: row 0 has two of each, row 1 one of each.
  // Motion 300 goes with source 20, 301 with 21 and 15 with 33. A row added to one list needs its
  // partner in the other.
  table.aRowMotions = {{300, 301}, {15}};
  table.aRowSources = {{20, 21}, {33}};
  table.setVariants[5] = {1, 0};
  table.setVariants[6] = {0, 0};
  table.aGroups = {{0, 1}};
  std::vector<std::vector<uint8_t>> aVariants;
  // Three packs, each with motions 0 and 1 of lengths 2 and 1.25, so which of the two was chosen
  // can be seen from the length.
  for (uint32_t k = 0; k < 3; ++k) aVariants.push_back(tools::BuildMotionPack({{0, motion(2.0f, 0)}, {1, motion(1.25f, 1)}}));
  tools::UnitMotionFile unit;
  unit.own[0] = motion(1.0f, 1);
  unit.own[14] = motion(0.5f, 1);
  tools::SetUnitMotionRow(unit, 0, 0, 0);
  tools::SetUnitMotionRow(unit, 14, 0, 14, 2, 2);
  // Rows 15, 300 and 301 have no motion of their own in this file. They are the numbers that the
  // pattern table names in aRowMotions, while rows 0 and 14 point to the two motions set above.
  tools::SetUnitMotionRow(unit, 15, 0, 15);
  tools::SetUnitMotionRow(unit, 300, 3u << 22, 300);
  tools::SetUnitMotionRow(unit, 301, 0, 301, 2, 9);
  unit.bExtraPacks = true;
  unit.extra[0][2] = motion(0.25f, 1);
  // The copy is taken after the extra motion is set, and then the flag is turned off. It still has
  // the same rows and own motions, so this seed differs from the first by the missing extra pack
  // and the missing patterns.
  tools::UnitMotionFile plain = unit;
  plain.bExtraPacks = false;
  tools::PatternTable bad = table;
  // The lists keep the shape they have in the good table and just single values change. The
  // parallel lists therefore still match in length, and loading reaches the bad entries.
  bad.aRowSources = {{20, 65}, {33}};
  bad.setVariants[6] = {0, 7};
  bad.aGroups = {{0, 1, 300}};
  const std::vector<uint8_t> abyUnit = tools::BuildUnitMotionFile(unit);
  const std::vector<uint8_t> abyVariants = tools::BuildPack(aVariants);
  // The first two packs share the same unit file and variants. In the last one the pattern parts
  // are present but empty, which keeps the unit file at position 1 where the target looks for it.
  return {{"patterns", tools::BuildPack({tools::BuildPatternData(table), abyUnit, abyVariants})},
          {"bad_pattern_entries", tools::BuildPack({tools::BuildPatternData(bad), abyUnit, abyVariants})},
          {"no_patterns", tools::BuildPack({{}, tools::BuildUnitMotionFile(plain), {}})}};
}

// --- parameter tables --------------------------------------------------------------------------

// The parameter-table target's input: the table's number, then the file.
Bytes TableInput(uint8_t byTable, const Bytes& file) {
  // The braces matter: they make a vector of one byte with this value. With parentheses the same
  // words would make a vector of byTable zero bytes.
  Bytes input{byTable};
  input.insert(input.end(), file.begin(), file.end());
  return input;
}

std::vector<FuzzInput> TableSeeds() {
  UnitTypeFileRecord unit{};
  // The words are 0, 3, 6 and so on up to 51, so a reader that takes a value from the wrong place
  // gets a different number. Word 2 is then set to -1 to have a negative among them.
  for (int32_t w = 0; w < 18; ++w) unit[w] = w * 3;
  unit[2] = -1;
  UnitTypeFileRecord none{};
  // A record whose first word is -1. It stands between two full records in the file, so reading
  // has to go on correctly after it.
  none[0] = -1;
  SkillFileRecord skill{};
  // The bytes run from 9 to 57, each different from the others and none of them zero.
  for (int s = 0; s < 49; ++s) skill[s] = static_cast<uint8_t>(s + 9);
  AFormFileRecord form{};
  // The values run from -10 to 9, so negative numbers, zero and positive numbers all occur in one
  // record.
  for (int v = 0; v < 20; ++v) form[v] = v - 10;
  JobFileRecord job{};
  job[0] = 3;
  job[1] = 100;
  // Words 69 to 97 get the values 345 to 373.
  for (int i = 0; i < 29; ++i) job[69 + i] = 345 + i;
  TroopDefinitionFileRecord troop{};
  troop[1] = 1;
  troop[12] = 5;
  troop[13] = -1;
  BaseSpaceFileRecord space{2, 40, 3, 41, -1, 0};
  // The number in front of each file tells the target which table reader to use, so these have to
  // agree with the numbers the target itself gives the tables. Otherwise a sound file would go to
  // the wrong reader.
  return {{"unittype", TableInput(0, BuildUnitTypeFile(std::vector{unit, none, unit}))},
          {"skill", TableInput(1, BuildSkillFile(std::vector{skill, skill}))},
          {"aform", TableInput(2, BuildAFormFile(std::vector{form}))},
          {"job", TableInput(3, BuildJobFile(std::vector{job, job}))},
          {"tmparmy", TableInput(4, BuildTmpArmyFile(std::vector{troop}))},
          {"basespace", TableInput(5, BuildBaseSpaceFile(std::vector{space, space}))}};
}

// --- scenario and area files --------------------------------------------------------------

// The battle-files target's input: the scenario file's length, the scenario file, then
// the area file.
Bytes BattleFilesInput(const Bytes& scenario, const Bytes& area) { return LengthPrefixed(scenario, area); }

// An area with a few linked nodes, a grid of split cells and three bases.
CAreaFileWriter SeedArea() {
  CAreaFileWriter area;
  for (uint8_t i = 0; i < 12; ++i) {
    // The numbers stay within a byte for all twelve nodes: 8 * i ends at 88, and 90 - 7 * i ends
    // at 13 and does not go below zero.
    area.m_Nodes[i] = {static_cast<uint8_t>(i % 7), static_cast<uint8_t>(8 * i), static_cast<uint8_t>(90 - 7 * i),
                       static_cast<uint8_t>(i % 3), {i, 0, 1}};
    // The links form a ring. Node i leads to the next node in its first place and to the previous
    // one in its second; adding 11 before the remainder gives the previous node without going
    // negative. Node 0 leads to 1 and 11, node 11 to 0 and 10, so each link has its way back.
    area.m_Links[i][0] = {static_cast<uint8_t>((i + 1) % 12), 2, 2};
    area.m_Links[i][1] = {static_cast<uint8_t>((i + 11) % 12), 1, 0};
  }
  // Blocks of 8 by 8 cells share their first two values, which run from 0 to 11 and so stay within
  // the twelve nodes. Within a block, odd and even columns differ in the fourth value. Cell (17,
  // 40) becomes {2, 5, 0, 1, 1}.
  for (uint32_t z = 0; z < 96; ++z) {
    for (uint32_t x = 0; x < 96; ++x) {
      area.Cell(x, z) = {static_cast<uint8_t>(x / 8), static_cast<uint8_t>(z / 8), 0, static_cast<uint8_t>(x & 1),
                         static_cast<uint8_t>((x + z) % 7)};
    }
  }
  for (uint8_t b = 0; b < 3; ++b) area.m_Bases[b] = {b, static_cast<uint8_t>(b + 2), b};
  // There are more slots than nodes, so slots 12 to 19 go back to nodes 0 to 7 and two slots may
  // share a node.
  for (uint8_t i = 0; i < 20; ++i) area.m_abyBaseSlotNode[i] = static_cast<uint8_t>(i % 12);
  return area;
}

// A scenario with three sides, troops for two players and their enemies, names, an
// event script, both message lists and a mission with every kind of target.
CScenarioFileWriter SeedScenario() {
  CScenarioFileWriter scenario;
  // Sides 0 and 1 fight each other; side 1 also fights side 2, which fights back.
  scenario.m_Sides[0] = {.m_nArmy = 0, .m_anFightsSide = {0, 1, 0}, .m_nAttributeD = 5, .m_nAttributeB = 2,
                         .m_nAttributeA = 3, .m_nAttributeC = 4, .m_nStrength = 500};
  scenario.m_Sides[1] = {.m_nArmy = 1, .m_anFightsSide = {1, 0, 1}, .m_nAttributeD = 6, .m_nAttributeB = 3,
                         .m_nAttributeA = 2, .m_nAttributeC = 1, .m_nStrength = 400};
  scenario.m_Sides[2] = {.m_nArmy = 2, .m_anFightsSide = {0, 1, 0}, .m_nAttributeD = 7, .m_nAttributeB = -1,
                         .m_nAttributeA = 1, .m_nAttributeC = 2, .m_nStrength = 300};
  scenario.m_Troops[0] = MakeTroopDefinition(0, 100, 200, 2, {465});
  scenario.m_Troops[1] = MakeTroopDefinition(0, 120, 200, 2, {466});
  scenario.m_Troops[2] = MakeTroopDefinition(0, 300, 300, 1, {3, 350, 351});
  scenario.m_Troops[3] = MakeTroopDefinition(1, 600, 500, 5, {331, 380, 381, 382});
  scenario.m_Troops[4] = MakeTroopDefinition(2, 800, 900, 7, {20, 400});
  // Troop 4 differs from the others by two words changed after it is made: the flag to keep the
  // player start and a level of -1.
  scenario.m_Troops[4][kTroopDefKeepPlayerStart] = 1;
  scenario.m_Troops[4][kTroopDefLevel] = -1;
  // Words 0 and 1 become 40 and 41. The rest are w - 3, so word 2 is -1, word 3 is 0 and word 24
  // is 21: a negative, a zero and positive numbers are all there.
  for (int32_t w = 0; w < 25; ++w) scenario.m_anWords[w] = w < 2 ? 40 + w : w - 3;
  for (uint32_t b = 0; b < 20; ++b) scenario.m_BaseNames[b] = "Base " + std::to_string(b);
  scenario.m_PlanNames = {"North", "South", "East"};
  scenario.m_abyEventScript = {1, 0, 0, 0, 16, 0, 0, 0};
  scenario.m_Messages[0].m_Texts = {"First", "Second %s", "Third"};
  scenario.m_Messages[0].m_abyLogFlags = {0x05};
  scenario.m_Messages[1].m_Texts = {"Voiced"};
  S_SCENARIO_FILE_MISSION& mission = scenario.m_Mission;
  mission.m_anConditions = {5, 0, 3, 0, 1, 1000, 2, 500, 9, 0};
  mission.m_ObjectiveTexts = {"Defeat %s and %s", "Keep %s", "Take %s", "Hold %s", "Reach %s"};
  // Targets are set at 0, 1, 6, 7, 12, 18 and 24 and the places between stay as they were. That
  // fits six places for each of the five objective texts above, so the text with two %s has two
  // targets in its own group.
  mission.m_Targets[0] = {0, 3, -1, 0, 0};
  mission.m_Targets[1] = {0, 4, 20, 0, 0};
  mission.m_Targets[6] = {1, 0, -1, 0, 0};
  mission.m_Targets[7] = {0, 2, -1, 0, 0};
  mission.m_Targets[12] = {2, 1, -1, 0, 0};
  mission.m_Targets[18] = {3, 2, -1, 0, 0};
  mission.m_Targets[24] = {4, 0, -1, 40, 41};
  // The list has to get its full length first, since the next line assigns element 24. Its 30
  // names are five objectives times six places, and the one that is named belongs to the target
  // set at 24.
  mission.m_TargetNames.assign(30, "");
  mission.m_TargetNames[24] = "The ford";
  mission.m_HintTexts = {"Watch the ford"};
  mission.m_HintTargets[0] = {1, 2, 0, 0};
  mission.m_HintTargets[1] = {3, 0, 10, 11};
  mission.m_HintTargetNames = {"", "The mill"};
  return scenario;
}

std::vector<FuzzInput> BattleFileSeeds() {
  // The area is the same in the first two seeds, so those differ in the scenario file alone. The
  // third joins two writers on which nothing was set.
  const Bytes area = SeedArea().Build();
  CScenarioFileWriter oneList = SeedScenario();
  // The second list keeps its text in the writer and is just marked as not present. The log flags
  // of the first list are cleared too, so this seed also covers a list with texts but no flags.
  oneList.m_Messages[1].m_bPresent = false;
  oneList.m_Messages[0].m_abyLogFlags.clear();
  return {{"full", BattleFilesInput(SeedScenario().Build(), area)},
          {"one_list", BattleFilesInput(oneList.Build(), area)},
          {"empty", BattleFilesInput(CScenarioFileWriter().Build(), CAreaFileWriter().Build())}};
}

// --- interim save's battle records ----------------------------------------------------

// The records of a fresh battle, and of one under way: two sides with troops in each of
// their lists, troops with members, units with officers linked, bases held, players
// with defeated officers and points.
std::vector<FuzzInput> BattleRecordSeeds() {
  // The heap has to be in place before the battle state is created. A failed creation throws, and
  // main reports it and ends the run.
  fuzz::UseGameHeap();
  CBattleState* pState = CreateBattleState();
  if (pState == nullptr) throw std::runtime_error("battle-state block not made");
  CBattleState& state = *pState;
  // The records are brought to their start state one by one with their own index. The fresh image
  // below needs this, and so does the later code, which sets some of the fields and relies on the
  // start values for the rest.
  for (uint32_t s = 0; s < kSideCount; ++s) InitBattleSide(&state.m_Side[s], s);
  for (uint32_t t = 0; t < kTroopCount; ++t) InitTroopRecord(&state.m_Troop[t], t);
  for (uint32_t u = 0; u < kUnitCount; ++u) InitUnitRecord(&state.m_Unit[u], u);
  for (uint32_t e = 0; e < kOfficerEntryCount; ++e) state.m_OfficerEntry[e].Reset(e);
  // The player records are not part of the battle state block: they live in a shared object that
  // outlasts this function. They are reset here so that an earlier recipe cannot show in the
  // image, and again at the end.
  CPlayerInfo& info = GetPlayerInfo();
  for (S_PLAYER_RECORD& record : info.m_Player) ResetPlayerRecord(&record);
  CBattleActorDouble actors;

  // Packs the battle as it is at the moment of the call and returns the bytes by value, so the
  // image taken as fresh is not touched by the changes that follow.
  auto image = [&] {
    fuzz::S_BATTLE_RECORD_IMAGE packed;
    fuzz::PackBattleRecords(state, info, &packed);
    const auto* pBytes = reinterpret_cast<const uint8_t*>(&packed);
    return Bytes(pBytes, pBytes + sizeof(packed));
  };
  const Bytes fresh = image();

  // The sides are made enemies of each other: side 0 has bit 1 in its mask and side 1 has bit 0.
  // Side 0 lists troops 0 to 9 and side 1 troops 10 to 19, which is the split the troop loop below
  // repeats with t / 10.
  for (uint32_t s = 0; s < 2; ++s) {
    S_BATTLE_SIDE& side = state.m_Side[s];
    side.m_dwStrength = 300 + 200 * s;
    side.m_dwHostileMask = s == 0 ? 0x2 : 0x1;
    for (uint8_t t = 0; t < 10; ++t) side.m_TroopList.Append(static_cast<uint8_t>(10 * s + t));
    side.m_SpareList.Append(static_cast<uint8_t>(36 + s));
    side.m_ThirdList.Append(static_cast<uint8_t>(60 + s));
  }
  for (uint32_t t = 0; t < 20; ++t) {
    S_TROOP& troop = state.m_Troop[t];
    troop.m_dwSide = t / 10;
    troop.m_dwUnitType = 100 + t;
    troop.m_vPos[0] = 1000.0f * static_cast<float>(t + 1);
    troop.m_vPos[2] = 20000.0f;
    troop.m_vGoal[0] = 50000.0f;
    troop.m_vGoal[2] = 20000.0f;
    troop.m_dwAreaNode = t;
    troop.m_dwLevel = t % 4;
    // Troop t gets units 3t to 3t + 2, so the last troop, 19, has 57 to 59. The unit loop sets the
    // way back with u / 3, and the two have to stay in step: unit 59 names troop 19.
    for (uint16_t m = 0; m < 3; ++m) troop.m_Members.Append(static_cast<uint16_t>(3 * t + m));
  }
  for (uint32_t u = 0; u < 60; ++u) {
    S_UNIT& unit = state.m_Unit[u];
    unit.m_dwTroop = u / 3;
    // A unit starts at its troop's place and stands 100 further for each place in the troop. Unit
    // 4 is the second of troop 1, so its x is 2000 + 100 = 2100.
    unit.m_vPos[0] = 1000.0f * static_cast<float>(u / 3 + 1) + 100.0f * static_cast<float>(u % 3);
    unit.m_vPos[2] = 20000.0f;
    unit.m_dwUnitType = 345 + u % 5;
    unit.m_dwWord7 = 8;
    unit.m_dwStrength = 1000 - 10 * u;
    // Units 0 to 49 get three officers each, which uses entries 0 to 149. Units 50 to 59 belong to
    // a troop but have no officers, so the image also holds that case.
    if (u < 50) {
      // Three set bits, one for each of the three members linked below. The number of members and
      // both masks have to change together.
      unit.m_dwFirstMask = 0x7;
      unit.m_dwSecondMask = 0x7;
      unit.m_dwOfficerEntry = 3 * u;
      for (uint32_t m = 0; m < 3; ++m) {
        S_OFFICER_ENTRY& entry = state.m_OfficerEntry[3 * u + m];
        entry.m_dwUnit = u;
        entry.m_dwMember = m;
        entry.m_dwUnitType = unit.m_dwUnitType;
        // This gives the same side as the unit's troop, since a troop has three units and a side
        // ten troops. Unit 29 is in troop 9 on side 0, unit 30 in troop 10 on side 1.
        entry.m_dwSide = u / 30;
        // The entry is linked to its unit after its own fields are filled in. Entries are joined
        // in the order m = 0, 1, 2, so the unit's first entry is the one named in
        // m_dwOfficerEntry.
        AppendUnitLink(&unit, &entry);
        // The actor has the same number as the officer entry, and the three of a unit stand 100
        // apart along x. Unit 7 has entries and actors 21, 22 and 23.
        CBattleActorDouble::S_ACTOR& actor = actors.m_Actors[3 * u + m];
        actor.m_vPos[0] = unit.m_vPos[0] + 100.0f * static_cast<float>(m);
        actor.m_vPos[2] = unit.m_vPos[2];
        actor.m_fLife = 60.0f;
      }
    }
  }
  for (uint32_t b = 0; b < 6; ++b) {
    S_BASE& base = state.m_Base[b];
    base.m_dwKind = b % 2;
    base.m_dwSide = b % 3;
    // The product is made signed before 3000 is taken off, so base 0 gets -3000 and base 5 gets
    // 2000. In unsigned arithmetic the first values would wrap. Together the bases cover negative,
    // zero and positive values.
    base.m_nValue = static_cast<int32_t>(b * 1000) - 3000;
    base.m_Post[0].m_dwState = 2;
  }
  info.m_dwPlayerCount = 2;
  // All player records are filled although the count above says 2, so any record past the count
  // holds data that a reader has to leave alone.
  for (uint32_t p = 0; p < kMaxPlayers; ++p) {
    S_PLAYER_RECORD& record = info.m_Player[p];
    record.m_nSide = 0;
    record.m_nTroop = static_cast<int32_t>(p);
    record.m_nUnit = static_cast<int32_t>(3 * p);
    // The indices follow the chain built above: player 1 is in troop 1, whose first unit is 3,
    // whose first officer entry is 9. Changing the number of units in a troop or officers in a
    // unit breaks these factors.
    record.m_nOfficer = static_cast<int32_t>(9 * p);
    state.m_OfficerEntry[9 * p].m_byFlags |= S_OFFICER_ENTRY::kFlagPlayerCharacter;
    record.m_nKoCount = 1234;
    record.m_nPoints[1] = 800;
    record.m_nGaugeA = 50;
    record.m_nGaugeB = 20;
    // Twelve different unit types, 40, 47 and so on up to 117, so the list of defeated officers
    // holds no duplicates.
    for (uint16_t d = 0; d < 12; ++d) AddDefeatedUnitType(&record, static_cast<uint16_t>(40 + d * 7));
  }
  const Bytes battle = image();
  // The image is already packed, so the shared player records can go back to their start state and
  // the battle block can be given up. The reference to the state must not be used after that.
  info.m_dwPlayerCount = 0;
  for (S_PLAYER_RECORD& record : info.m_Player) ResetPlayerRecord(&record);
  DestroyBattleState();
  return {{"fresh", fresh}, {"battle", battle}, {"battle_cut", Bytes(battle.begin(), battle.begin() + 10000)}};
}

// A battle laid out and captured fresh, and captured again once under way.
std::vector<FuzzInput> BattleSnapshotSeeds() {
  // Heap, battle state, layout and player records are made ready in this order before the first
  // capture. The battle state has to exist before it can be laid out.
  fuzz::UseGameHeap();
  CBattleState* pState = CreateBattleState();
  if (pState == nullptr) throw std::runtime_error("battle-state block not made");
  fuzz::LayOutSnapshotBattle(*pState);
  CPlayerInfo& info = GetPlayerInfo();
  for (S_PLAYER_RECORD& record : info.m_Player) ResetPlayerRecord(&record);
  CBattleActorDouble actors;
  // The copy function gets just the place to write to, and takes the battle from the live state. A
  // capture is therefore valid only between CreateBattleState and DestroyBattleState.
  auto capture = [] {
    auto pSnapshot = std::make_unique<S_BATTLE_SNAPSHOT>();
    CopyBattleForInterimSave(pSnapshot.get());
    const auto* pBytes = reinterpret_cast<const uint8_t*>(pSnapshot.get());
    return Bytes(pBytes, pBytes + sizeof(S_BATTLE_SNAPSHOT));
  };
  // The first capture has to come before the battle is played on, because both work on the same
  // state. The later change does not reach it, since it holds its own bytes.
  const Bytes fresh = capture();
  fuzz::PlaySnapshotBattle(*pState);
  const Bytes battle = capture();
  for (S_PLAYER_RECORD& record : info.m_Player) ResetPlayerRecord(&record);
  DestroyBattleState();
  // The cut seed keeps the first 30000 bytes of the image under way, so its beginning is sound and
  // what is missing is the end.
  return {{"fresh", fresh}, {"battle", battle}, {"battle_cut", Bytes(battle.begin(), battle.begin() + 30000)}};
}

// --- grounds ------------------------------------------------------------------------------

tools::SdfGround Ground(int32_t nCellsX, int32_t nCellsZ, int32_t nPatchVerts, int32_t nLevels, uint32_t dwMode) {
  // The sizes are set first because VertsX, VertsZ, PatchesX and PatchesZ below work from them.
  // Heights, cell words and tiles are then made to those sizes, so a caller can change the
  // contents later but not the grid.
  tools::SdfGround g;
  g.dwMode = dwMode;
  g.nCellsX = nCellsX;
  g.nCellsZ = nCellsZ;
  g.nPatchVerts = nPatchVerts;
  g.nLevels = nLevels;
  g.aLayers = {tools::SdfLayer{500.0f, 500.0f}, tools::SdfLayer{900.0f, 700.0f}, tools::SdfLayer{1000.0f, 1000.0f},
               tools::SdfLayer{300.0f, 300.0f}};
  g.awHeights.resize(static_cast<size_t>(g.VertsX() * g.VertsZ()));
  // The heights stay between 0 and 39, and the term with v / 7 keeps them from repeating in a
  // plain pattern along the rows. Vertex 8 gets (296 + 11) % 40 = 27.
  for (size_t v = 0; v < g.awHeights.size(); ++v) g.awHeights[v] = static_cast<uint16_t>((v * 37 + (v / 7) * 11) % 40);
  g.awCellWords.resize(static_cast<size_t>(nCellsX * nCellsZ));
  for (size_t c = 0; c < g.awCellWords.size(); ++c) {
    uint16_t w = tools::kSdfCellDrawn | tools::SdfLayerBit(0, static_cast<int32_t>(c % 3));
    if (c % 5 == 0) w |= tools::SdfLayerBit(1, 0);
    // Only the drawn bit is taken away, so a hole keeps its layer bits. Cell 30 is such a case: it
    // is a hole and still has a bit in the second set, because 30 divides by 5.
    if (c % 23 == 7) w &= static_cast<uint16_t>(~tools::kSdfCellDrawn);  // a hole
    // The two special codes do not meet in one cell on these grounds. The first cell to satisfy
    // both conditions is 411, and the largest grid made here has 16 by 16 = 256 cells. A bigger
    // grid would combine the two codes in one word.
    if (c % 17 == 3) w |= tools::SdfSpecialCode(2);
    if (c % 29 == 5) w |= tools::SdfSpecialCode(3);
    g.awCellWords[c] = w;
  }
  for (int32_t p = 0; p < g.PatchesX() * g.PatchesZ(); ++p)
    g.aTiles.push_back(p % 2 == 0 ? std::vector<uint32_t>{0, 3} : std::vector<uint32_t>{1});
  return g;
}

// The grounds differ in one aspect at a time: mode, lists, layers, levels and heights. A patch of
// 9 vertices spans 8 cells, so 12 cells need two patches across, and the second covers cells 8 to
// 15 of which four exist.
std::vector<FuzzInput> LandscapeSeeds() {
  // Window mode with the file's lists, its last patch column past the grid.
  tools::SdfGround window = Ground(12, 8, 9, 2, 0);
  // Distance mode: lists made at run time.
  tools::SdfGround distance = Ground(16, 16, 9, 3, 1);
  // Window mode with explicit lists of both kinds on the first patch.
  tools::SdfGround lists = Ground(4, 4, 5, 1, 0);
  // The ground is a single patch of 5 by 5 vertices, numbered 0 to 24 with 5 to a row. The first
  // list goes back and forth between rows 0 and 1. The third starts at 25, after the shared grid,
  // so it needs vertices that are made in addition.
  lists.aaLists = {{tools::SdfPatchLists{{0, 5, 1, 6, 2, 7}, {6, 11, 7, 12, 17, 13}, {25, 26, 29, 30, 33, 34}}}};
  // No layers, so no tile entries.
  tools::SdfGround bare = Ground(8, 8, 5, 2, 1);
  // Layers and tiles are cleared together, since the tile lists name layers by number. The cell
  // words keep their layer bits, which now refer to nothing.
  bare.aLayers.clear();
  bare.aTiles.clear();
  // Window mode without levels: no index lists follow the vertices.
  tools::SdfGround levelless = Ground(12, 8, 9, 0, 0);
  // Heights past the packed position's 12 bits.
  tools::SdfGround tall = Ground(8, 8, 5, 2, 1);
  // 12 bits hold up to 4095, so the first height, 4000, still fits and the second, 4700, does not.
  // With 9 by 9 vertices the last is 4000 + 80 * 700 = 60000, which is still inside the 16 bits of
  // the file.
  for (size_t v = 0; v < tall.awHeights.size(); ++v) tall.awHeights[v] = static_cast<uint16_t>(4000 + v * 700);
  return {{"window", tools::BuildSdfFile(window)},
          {"distance", tools::BuildSdfFile(distance)},
          {"explicit_lists", tools::BuildSdfFile(lists)},
          {"no_layers", tools::BuildSdfFile(bare)},
          {"no_levels", tools::BuildSdfFile(levelless)},
          {"tall", tools::BuildSdfFile(tall)}};
}

std::vector<FuzzInput> CellMapSeeds() {
  // A small stage with every code, flag bit and step nibble, and one with the three
  // high-water variants (stages 2 and 12).
  CCellMapWriter grid(12, 10);
  // The three maps have the same size but different contents, so a set whose parts were swapped
  // would be read differently.
  CCellMapWriter flags(12, 10);
  CCellMapWriter step(12, 10);
  // Twelve steps are enough for the 7 codes and the 8 flag bits. The two step nibbles run against
  // each other, 0 to 11 in one and 15 down to 4 in the other, so between them the values 0 to 15
  // all occur.
  for (uint32_t i = 0; i < 12; ++i) {
    grid.Set(i, i % 10, static_cast<uint8_t>(i % 7));
    flags.Set(i, (i + 3) % 10, static_cast<uint8_t>(1u << (i % 8)));
    step.Set(i, i % 10, CCellMapWriter::StepByte(i, 15 - i));
  }
  const std::vector<uint8_t> g = grid.Write(ECellMapLayout::kGrid);
  const std::vector<uint8_t> f = flags.Write(ECellMapLayout::kFlags);
  const std::vector<uint8_t> s = step.Write(ECellMapLayout::kStep);
  // The set has eight fixed places. Places 3, 5 and 7 hold the high-water variants, and the normal
  // seed leaves them empty and does not drop them, so the later maps keep their position.
  return {{"normal", fuzz::JoinCellMapSet({g, g, g, {}, f, {}, s, {}})},
          {"high_water", fuzz::JoinCellMapSet({g, g, g, g, f, f, s, s})}};
}

std::vector<FuzzInput> CollisionFileSeeds() {
  // A box, a wall of two triangles and a block whose strip has no triangle.
  const S_VECTOR4 a{-100, 0, -100, 1}, b{100, 200, 100, 1};
  // The wall is two triangles that share a diagonal, forming a rectangle 200 high and 300 long at
  // x = 0. The last block has one vertex and a strip of two indices, one fewer than a triangle
  // needs.
  std::vector<S_COLL_BLOCK_SOURCE> blocks = {
      CollisionBlockFromTriangles(CollisionBoxTriangles(a, b)),
      CollisionBlockFromTriangles({{S_VECTOR4{0, 0, 0, 1}, S_VECTOR4{0, 200, 0, 1}, S_VECTOR4{0, 0, 300, 1}},
                                   {S_VECTOR4{0, 200, 0, 1}, S_VECTOR4{0, 200, 300, 1}, S_VECTOR4{0, 0, 300, 1}}}),
      S_COLL_BLOCK_SOURCE{{S_VECTOR4{0, 0, 0, 1}}, {0, 0}}};
  return {{"three_blocks", WriteCollisionFile(blocks)}};
}

std::vector<FuzzInput> EventScriptSeeds() {
  const std::vector<uint8_t> script = fuzz::BuildEventScriptSeed();
  // The first byte tells the target what follows: 0 for an event section, 1 for a snapshot. It
  // shifts the rest by one, which the patch further down has to count in.
  std::vector<uint8_t> section = {0};
  section.insert(section.end(), script.begin(), script.end());
  // The event part of a snapshot taken in the middle of the seed script's first event.
  fuzz::UseGameHeap();
  // Without a battle state this recipe does not throw. The snapshot seed is then the selector byte
  // alone, and the other two seeds are still written.
  CBattleState* pState = CreateBattleState();
  std::vector<uint8_t> snapshot = {1};
  if (pState != nullptr) {
    CEventManager manager;
    // The manager is made the current one before it is initialised and used, and a runtime event
    // is added after the script is loaded, so the saved part holds events from both sources.
    SetEventManager(&manager);
    manager.Init();
    manager.LoadEvents(script);
    manager.CreateRuntimeEvent(0, 1, 4, 3000, 2, 1, 5, 0, nullptr);
    // One update lets the events start, so the snapshot shows them under way and not as they were
    // loaded.
    manager.Update();
    std::vector<uint8_t> part(kEventSnapshotSize);
    manager.SaveToSnapshot(part);
    snapshot.insert(snapshot.end(), part.begin(), part.end());
    manager.EndBattle();
    // The manager is a local object. The global pointer to it has to be cleared before the block
    // ends, or it would point to an object that is gone. The battle state goes last because the
    // manager works on it until EndBattle.
    SetEventManager(nullptr);
    DestroyBattleState();
  }
  // Opcodes outside the tables: a negated unknown condition in a group, and a then
  // stream whose count runs far past the unknown action it stops at.
  CEventScriptWriter unknownWriter;
  S_EVENT_SOURCE unknown;
  unknown.m_dwNumber = 0;
  unknown.m_dwId = 100;
  unknown.m_Trigger = EventAnd({EventCondition(40, {}), EventUnknownCondition(77, true), EventCondition(30, {1, 1})});
  // Known actions stand on both sides of the unknown one. Those after it show whether a reader
  // stops there or goes on with bytes it cannot place.
  unknown.m_Then = {EventAction(0, {1}), EventAction(120, {0, 7}), EventUnknownAction(80), EventAction(110, {0})};
  unknownWriter.Add(unknown);
  std::vector<S_EVENT_LAYOUT> layout;
  std::vector<uint8_t> unknownSection;
  tools::ByteWriter unknownBytes(&unknownSection);
  unknownBytes.WriteU8(0);
  unknownBytes.WriteBytes(unknownWriter.Build(&layout));
  // Build has filled the layout in the line above, so the record's offset is known only now. The 1
  // accounts for the selector byte in front. The write replaces the count in place and leaves the
  // size of the section as it was.
  unknownBytes.PutU32At(1 + layout[0].m_dwRecord + offsetof(S_EVENT, m_dwThenCount), 0xFFFFFFFFu);
  return {{"section", section}, {"snapshot", snapshot}, {"unknown_opcodes", unknownSection}};
}

// The sample fly-through paths, one path with empty and negative segments, and a
// file cut inside its last entry.
std::vector<FuzzInput> ViewDataSeeds() {
  const Bytes sample = tools::BuildSampleViewData();
  tools::CViewDataWriter odd;
  odd.m_dwTableOffset = 20;
  S_FLY_THROUGH_ENTRY entry{};
  // The three segments have a length of 0, a length of -7 and a normal one of 600, so a player has
  // to get past two segments without time before it reaches one to show.
  entry.aSegment[0] = tools::MakeFlyThroughSegment(0, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {2, 2, 2});
  entry.aSegment[1] = tools::MakeFlyThroughSegment(-7, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {2, 2, 2});
  entry.aSegment[2] = tools::MakeFlyThroughSegment(600, {-5000, 900, 0}, {5000, 100, 0}, {0, 0, 0}, {0, 0, 0});
  // The table has its full number of entries, all of them the same odd path, so the entry a target
  // picks makes no difference.
  odd.m_aEntry.assign(kFlyThroughEntryCount, entry);
  return {{"sample", sample}, {"odd_segments", odd.Build()}, {"cut", Bytes(sample.begin(), sample.end() - 100)}};
}

// The sample battle-end motions and a file with two motions only.
std::vector<FuzzInput> WinLoseViewSeeds() {
  tools::CWinLoseViewWriter two;
  // Two places of the file are filled, 0 and 55, and the rest have no motion. A reader has to deal
  // with empty places between them.
  two.m_aMotion[0] = tools::BuildCameraMotion({0, 100, 300}, {0, 200, 100}, {0, 100, 0}, 0.6f, 2.0f);
  two.m_aMotion[55] = tools::BuildCameraMotion({100, 100, 0}, {0, 50, 0}, {0, 0, 0}, 0.8f, 1.0f);
  return {{"sample", tools::BuildSampleWinLoseView()}, {"two_motions", two.Build()}};
}

// The sample stage's points, a full list with more records after it, and a list cut
// inside its last record.
std::vector<FuzzInput> WinCameraSeeds() {
  std::vector<tools::S_WIN_CAMERA_POINT> nine;
  // The three values of a point differ in size and sign, such as {800, -8, 8000} for the last one,
  // so swapped fields or a lost sign can be seen.
  for (int32_t i = 0; i < 9; ++i) nine.push_back({i * 100, -i, i * 1000});
  Bytes cut = tools::BuildWinCameraFile({{100, 0, -200}, {5, 6, 7}}, false);
  // Taking 5 bytes off the end leaves the first record whole and the second one incomplete.
  cut.resize(cut.size() - 5);
  return {{"sample", tools::BuildWinCameraFile(tools::BuildSampleWinCameraPoints())},
          {"nine_records", tools::BuildWinCameraFile(nine)},
          {"cut_record", cut}};
}

std::vector<FuzzInput> GimmickPackSeeds() {
  CGimmickPackWriter writer;
  // This is a reference into the writer, so the changes below become part of the file when Build
  // is called. The other seed comes from a writer with no record set.
  S_GIMMICK_RECORD& record = writer.m_Stage[0][1];
  record.m_byStageEvent = 3;
  record.m_byBit = 2;
  record.m_bySet = 1;
  record.m_Link[0] = {1, 2, 2, 2};
  return {{"unused", CGimmickPackWriter().Build()}, {"one_switch", writer.Build()}};
}

// The gimmick image saved from stages in play: stage 13 with every kind under way,
// stage 16 with the hazard ended and the volley firing, stage 12 at high water; byte 0
// picks the stage (an index of kGimmickSaveStages).
std::vector<FuzzInput> GimmickSaveSeeds() {
  // The heap comes first, then the placement sections, then a stage built from them. The placement
  // bytes are bound by address and are therefore kept in a variable that lives until the end of
  // the function.
  fuzz::UseGameHeap();
  const Bytes placement = fuzz::BuildGimmickSavePlacement();
  if (COpl::Create() == nullptr || !COpl::Get()->BindSections(placement.data(), placement.size()))
    throw std::runtime_error("placement data not bound");
  auto pStage = std::make_unique<fuzz::SGimmickSaveStage>();
  auto save = [](const CStageGimmickManager& m, uint8_t byStage) {
    // One byte for the stage, then the image. The manager writes from the second byte on, and the
    // size it is given does not count the first.
    Bytes bytes(1 + kGimmickSaveSize, 0);
    bytes[0] = byStage;
    m.SaveInterim(bytes.data() + 1, kGimmickSaveSize);
    return bytes;
  };
  std::vector<FuzzInput> inputs;
  // The pointer belongs to the stage just built. Each later Build gives a new one, so the pointer
  // is taken again each time and the earlier stage has to be saved before the next is built.
  CStageGimmickManager* p = pStage->Build(13);
  if (p == nullptr) throw std::runtime_error("no gimmick manager");
  // Gates get the states 1, 2, 3 and so on, and ships 2, 4, 6, so neighbours differ and a record
  // restored to the wrong place shows. The states are written directly, without playing the stage
  // to that point.
  for (uint32_t i = 0; i < p->m_nGateCount; ++i) p->m_pGates[i].m_nState = i + 1;
  for (uint32_t s = 0; s < p->m_nShipCount; ++s) {
    p->m_pShips[s].m_nState = static_cast<int32_t>(2 * s + 2);
    p->m_pShips[s].m_vPosition = {30000.0f + 1000.0f * static_cast<float>(s), 2600.0f, 12000.0f, 1.0f};
  }
  p->m_pVessel->m_nState = 2;
  p->m_pTurrets[0].m_nState = 3;
  p->m_apCarts[1][2].m_nState = 5;
  p->m_apCarts[1][2].m_nRouteIndex = 30;
  p->m_pMovers[1].m_nState = 1;
  p->m_pMarkers[3].m_nState = 2;
  p->m_pGroupSwitches[0] = 4;
  p->m_pBaseSwitches[1] = {2, 6};
  p->m_pVariants[0].m_nState = 2;
  // The second argument has to be the place of the built stage in kGimmickSaveStages: 6 goes with
  // stage 13, 7 with stage 16 and 5 with stage 12. A change in that list needs these numbers
  // changed too.
  inputs.push_back({"stage13", save(*p, 6)});
  p = pStage->Build(16);
  p->m_pHazard->m_nState = 10;
  p->m_pVolley->m_nState = 2;
  p->m_pVolley->m_fSweep = 0.3f;
  inputs.push_back({"stage16", save(*p, 7)});
  p = pStage->Build(12);
  p->m_nWaterMode = 2;
  inputs.push_back({"stage12", save(*p, 5)});
  // The new input is made completely before it is added, so back() still means the whole stage 12
  // seed. The 1000 bytes include the selector byte.
  inputs.push_back({"stage12_cut", Bytes(inputs.back().second.begin(), inputs.back().second.begin() + 1000)});
  // The gimmick manager is destroyed before the placement it was built from.
  CStageGimmickManager::Destroy();
  COpl::Destroy();
  return inputs;
}

// A placement file with every section and a water placement file with a tail; and the
// pair whose records the build turns into objects and water surfaces.
std::vector<FuzzInput> PlacementSeeds() {
  tools::COplWriter opl;
  opl.dwLeadCount = 2;
  opl.aInstances.push_back(tools::MakeOplInstance(1, {1.0f, 2.0f, 3.0f, 1.0f}, 6412));
  // The first of the two groups stays empty and the second has two members. The debris list below
  // likewise has one element with parts and one without, so empty lists occur beside filled ones.
  opl.aGroups.resize(2);
  opl.aGroups[1].aMembers = {tools::MakeOplMember(0), tools::MakeOplMember(1)};
  opl.aParts = {tools::MakeOplPart(1), tools::MakeOplPart(2)};
  opl.aDebris = {{0, {3, 4}}, {1, {}}};
  opl.aTypes.resize(3);
  tools::COplwWriter water;
  water.aWaters.resize(2);
  water.dwGap = 8;
  water.dwTailOffsetLowBits = 3;
  // Five bytes, so the tail does not end on a multiple of four.
  water.abyTail = {1, 2, 3, 4, 5};
  return {{"placement", opl.Build()},
          {"empty_placement", tools::COplWriter().Build()},
          {"water", water.Build()},
          {"placement_build", fuzz::PlacementBuildWriter().Build()},
          {"placement_stage_effects", fuzz::PlacementStageEffectsWriter().Build()},
          {"water_build", fuzz::PlacementBuildWaterWriter().Build()}};
}

// The sample data's stage libraries: the ground's (three and two layers, with the
// shadow library's base colour), the sky's, the flowing water's and a stage object's.
std::vector<FuzzInput> StageShaderSeeds() {
  // Pairs a seed's name with the number of the library file it is made from. The shadow library is
  // added after the loop because another function makes it.
  const struct {
    const char* pszName;
    uint32_t dwFileId;
  } files[] = {{"landscape", 290}, {"landscape_far", 291}, {"landscape_blend_shadow", 292}, {"sky_plane", 297},
               {"cloud_backdrop", 289}, {"water", 300}, {"stage_object", 311}};
  std::vector<FuzzInput> seeds;
  for (const auto& f : files) {
    seeds.push_back({f.pszName, tools::BuildLhszLibrary(tools::MakeStageShaderLibrary(f.dwFileId))});
  }
  seeds.push_back({"shadow_map", tools::BuildLhszLibrary(tools::MakeShadowShaderLibrary(298))});
  return seeds;
}

// The sample data's four action shader libraries.
std::vector<FuzzInput> ActionShaderSeeds() {
  // The names go by position with kActionShaderFiles, so both have to have the same order, and
  // kActionShaderFileCount must not go past the four names here.
  const char* const apszNames[] = {"action_rstd", "action_rcstd", "action_rstd_ns", "action_rcstd_ns"};
  std::vector<FuzzInput> seeds;
  for (uint32_t i = 0; i < kActionShaderFileCount; ++i) {
    seeds.push_back({apszNames[i], tools::BuildLhszLibrary(tools::MakeActionShaderLibrary(kActionShaderFiles[i].dwId))});
  }
  // The two blob shadow seeds are single programs and not libraries, so the target for action
  // shaders also gets input without a library header.
  seeds.push_back({"blob_shadow_vpo", tools::BuildBlobShadowVertexProgram()});
  seeds.push_back({"blob_shadow_fpo", tools::BuildBlobShadowPixelProgram()});
  return seeds;
}

// --- battle AI ---------------------------------------------------------------------------

std::vector<FuzzInput> AiDataSeeds() {
  const std::vector<uint8_t> params = tools::BuildSampleAiParams().Write();
  // Starts from the sample stage and adds two regions, so the sample's other contents stay in the
  // file. The plain sample is built again for the first seed, without the regions.
  tools::CStageAiFileWriter stage = tools::BuildSampleStageAi();
  stage.m_Regions.push_back({{100, 200}, {300, 400}, {1, 2, 3, 4}, {5, 6, 7, 8}, 0});
  stage.m_Regions.push_back({{959, 10}, {20, 30}, {90, 91, 95, 95}, {0, 0, 1, 1}, 2});
  tools::CAiParamFileWriter moved = tools::BuildSampleAiParams();
  moved.m_OffsetOverride[2] = 0;  // set B over the header and the kind table
  // The parameter file and the stage file are varied separately: the first two seeds share the
  // parameters, the second and third share the stage, and the last has an empty stage part.
  return {{"sample", fuzz::JoinAiDataInput(params, tools::BuildSampleStageAi().Write())},
          {"regions", fuzz::JoinAiDataInput(params, stage.Write())},
          {"moved_set_b", fuzz::JoinAiDataInput(moved.Write(), stage.Write())},
          {"no_stage_file", fuzz::JoinAiDataInput(params, {})}};
}

std::vector<FuzzInput> BattleWorldSnapshotSeeds() {
  auto capture = [](const CBattleWorld& world) {
    Bytes bytes(CBattleSnapshot::kImageSize);
    CBattleSnapshot::Capture(world, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
  };
  auto pWorld = std::make_unique<CBattleWorld>();
  // Taken from a world just constructed, before anything below is changed. The capture returns its
  // own bytes, so the later changes do not reach it.
  const Bytes fresh = capture(*pWorld);
  // A battle under way: orders, links, a live message, a running side event.
  pWorld->m_dwFrameCounter = 4321;
  pWorld->m_TroopAi[3].m_dwCampaignOrder = 4;
  // The contact and the target are pointers to other elements of the same world. An address means
  // nothing to a later run, so these two links test how the snapshot expresses and restores them.
  pWorld->m_TroopAi[3].m_pContact = &pWorld->m_TroopAi[9];
  pWorld->m_UnitAi[10].m_pTarget = &pWorld->m_UnitAi[200];
  pWorld->m_UnitAi[10].m_dwMode = 5;
  pWorld->m_Messages.m_General[0].m_dwState = 0;
  pWorld->m_Messages.m_General[0].m_dwLifetime = 30;
  pWorld->m_SideEvent[1].m_byKind = 2;
  pWorld->m_Census[20].m_byNode = 1;
  // The unit put into the hash is unit 10, the one that was given a target and a mode above, so
  // its records in the two places belong together.
  pWorld->m_NavMap.GetHash().AddTrackedUnit(10);
  return {{"fresh", fresh}, {"battle", capture(*pWorld)}};
}

std::vector<FuzzInput> BriefingSeeds() {
  const std::vector<uint8_t> model = tools::BuildBriefingModel();
  std::vector<int8_t> heights(12);
  // The twelve heights match the 4 by 3 map below. They run from -100 to 120 in steps of 20 and so
  // stay within a signed byte, which ends at 127.
  for (size_t i = 0; i < heights.size(); ++i) heights[i] = static_cast<int8_t>(static_cast<int>(i) * 20 - 100);
  return {{"model_set", tools::BuildBriefingModelSet({model, model, model})},
          {"empty_set", tools::BuildBriefingModelSet({})},
          {"height_map", tools::BuildBriefingHeightMap(4, 3, heights)},
          {"light_file", tools::BuildBriefingLightFile({})}};
}

std::vector<FuzzInput> StageModelFileSeeds() {
  const float afMin[3] = {-1.0f, 0.0f, -1.0f};
  const float afMax[3] = {1.0f, 2.0f, 1.0f};
  const std::vector<uint8_t> box = tools::BuildStageBoxModel(afMin, afMax);
  std::vector<uint8_t> bad = box;
  // Flipping all bits of the first byte makes the model's header wrong while its size stays right.
  // It stands between two good models, so the loader has to refuse one and still find the next.
  bad[0] ^= 0xFF;
  return {{"three_models", tools::BuildStageModelFile({box, box, box})},
          {"refused_model", tools::BuildStageModelFile({box, bad, box})},
          {"briefing_model", tools::BuildStageModelFile({tools::BuildBriefingModel()})},
          {"empty", tools::BuildStageModelFile({})}};
}

// Ship records as the ship manager saves them: five sailing ships, and a short range.
std::vector<FuzzInput> ShipRecordSeeds() {
  fuzz::UseGameHeap();
  CStageShipManager* pShips = CStageShipManager::Create();
  // The capacity has to be set before AllocateShips, which makes the ships, and StartShips comes
  // after that. The save further down relies on all three.
  pShips->m_nShipCapacity = CStageShipManager::kShipCount;
  pShips->AllocateShips();
  pShips->StartShips();
  const uint32_t dwSize = kShipSaveCount * sizeof(S_SHIP_SAVE_RECORD);
  Bytes resting(dwSize, 0);
  // Saved before the loop moves the ships. The buffer starts as zeros, so bytes that the save does
  // not write are the same on each run.
  pShips->SaveShips(resting.data(), dwSize);
  for (uint32_t i = 0; i < pShips->m_nShipCount; ++i) {
    CShip& ship = pShips->m_pShips[i];
    ship.m_vPosition = {32000.0f + 1000.0f * static_cast<float>(i), 2600.0f, 12000.0f, 1.0f};
    // Motion is set first, then one step is taken with it, so the saved record holds a ship that
    // has really moved. The mode is written after the step, which therefore cannot change it.
    ship.SetMotion({0.0f, 0.01f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f, 0.0f});
    ship.Step();
    ship.m_nMode = i % 4;
  }
  Bytes sailing(dwSize, 0);
  pShips->SaveShips(sailing.data(), dwSize);
  CStageShipManager::Destroy();
  // The short seed is the first 384 bytes, two records of 192. It ends exactly between two
  // records, so what is missing are whole records.
  return {{"resting", resting}, {"sailing", sailing}, {"two_records", Bytes(sailing.begin(), sailing.begin() + 2 * 192)}};
}

// Event files with a record of every gimmick command, base switches, a command that
// does nothing, a repeated event number and a tail shorter than a record.
std::vector<FuzzInput> StageEventFileSeeds() {
  tools::CStageEventFileWriter every;
  uint8_t byEvent = 0;
  // The fourteen commands 0x40 to 0x4d get three records each, with different values in the last
  // two arguments. That makes 42 records with the event numbers 0 to 41, and leaves byEvent at 42
  // for the records after the loop.
  for (uint8_t byCommand = 0x40; byCommand <= 0x4d; ++byCommand) {
    every.Add(byEvent, byCommand, 0, 0)
        .Add(static_cast<uint8_t>(byEvent + 1), byCommand, 1, 1)
        .Add(static_cast<uint8_t>(byEvent + 2), byCommand, 0, 3);
    byEvent = static_cast<uint8_t>(byEvent + 3);
  }
  // Events 42 to 44 use commands outside the range of the loop. The last record gives event 1 a
  // second time, with another command than the 0x40 it got in the loop, so a lookup has to settle
  // which one counts.
  every.Add(byEvent, 0x05, 0, 0)
      .Add(static_cast<uint8_t>(byEvent + 1), 0x08, 0, 1)
      .Add(static_cast<uint8_t>(byEvent + 2), 0x20, 0, 0)
      .Add(1, 0x43, 0, 1);
  tools::CStageEventFileWriter bases;
  bases.Add(1, 0x06, 0, 0).Add(2, 0x06, 0, 1).Add(3, 0x03, 0, 0).Add(4, 0x13, 0, 0);
  // The empty seed has no bytes at all, not even a header.
  return {{"every_command", every.Build()}, {"base_switches", bases.Build(2)}, {"empty", {}}};
}

// Environment files: ten distinct records, two records with a moon and a backdrop,
// a count the table cannot hold, and a last record cut short.
std::vector<FuzzInput> StageEnvFileSeeds() {
  CStageEnvWriter ten;
  // The first argument grows by 100 with each record, the second goes round from 0 to 3 and the
  // third is the record's number, so no two records are the same.
  for (uint32_t k = 0; k < StageEnv::kRecordCount; ++k)
    ten.m_Records.push_back(MakeStageEnvRecord(static_cast<float>(k) * 100.0f, k % 4, k));
  CStageEnvWriter two;
  two.m_Records = {MakeStageEnvRecord(0.0f, 3, 5), MakeStageEnvRecord(-1.0f, 0, 2)};
  two.m_Records[1].abyPostFlag[0] = 1;
  // The copy still has two records, while its count says 11. The count is thus too large both for
  // the data that follows and for the table of ten.
  CStageEnvWriter eleven = two;
  eleven.m_dwCountOverride = 11;
  const Bytes twoFile = two.Build();
  // Cutting 17 bytes from the end of the two-record file leaves the first record whole and the
  // second incomplete.
  return {{"ten_records", ten.Build()},
          {"two_records", twoFile},
          {"count_eleven", eleven.Build()},
          {"short_record", Bytes(twoFile.begin(), twoFile.end() - 17)}};
}

// --- actor tables and item packs ----------------------------------------------------------

// Two size words, then the weapon table, the weapon model table and the bullet table.
Bytes WeaponTablesInput(const Bytes& weapons, const Bytes& models, const Bytes& bullets) {
  // Two sizes are enough for three files, because the bullet table is whatever remains after the
  // other two.
  Bytes out;
  tools::ByteWriter w(&out);
  w.WriteU32(static_cast<uint32_t>(weapons.size()));
  w.WriteU32(static_cast<uint32_t>(models.size()));
  w.WriteBytes(weapons);
  w.WriteBytes(models);
  w.WriteBytes(bullets);
  return out;
}

std::vector<FuzzInput> WeaponTableSeeds() {
  std::vector<S_WEAPON_DATA_ENTRY> entries;
  // Entries with a number divisible by 5 get 150 as the second value and the others 0xff. With 175
  // entries the remainder by 192 does not change n; it would matter only for a longer table.
  for (uint32_t n = 0; n < 175; ++n) {
    entries.push_back(tools::MakeWeaponDataEntry(static_cast<uint8_t>(n % 192), n % 5 == 0 ? 150 : 0xff));
  }
  std::vector<S_WEAPON_MODEL_DATA_ROW> rows(195);
  // The last value is the row's own number, so a row fetched from the wrong place can be told
  // apart from the right one.
  for (uint32_t m = 0; m < rows.size(); ++m) rows[m] = {{-1.0f, -1.0f, -1.0f, 11.0f, 2.0f, 2.0f, 0.0f, float(m)}};
  std::vector<S_BULLET_DATA_ROW> bullets(256);
  // 256 rows give the speeds 0 to 255, which just fill the byte without wrapping.
  for (uint32_t t = 0; t < bullets.size(); ++t) bullets[t].bySpeed = static_cast<uint8_t>(t);
  const Bytes weapons = tools::BuildWeaponDataFile(entries);
  const Bytes models = tools::BuildWeaponModelDataFile(rows);
  const Bytes allBullets = tools::BuildBulletDataFile(bullets);
  // Three rows of 96 bytes and 40 bytes of a fourth. The weapon table below is cut in the same
  // way, at 100 times 16 bytes and 7 more, so both end inside a row.
  Bytes cutBullets(allBullets.begin(), allBullets.begin() + 3 * 96 + 40);
  return {{"full", WeaponTablesInput(weapons, models, allBullets)},
          {"short", WeaponTablesInput(Bytes(weapons.begin(), weapons.begin() + 100 * 16 + 7),
                                      Bytes(models.begin(), models.begin() + 64), cutBullets)},
          {"no_weapons", WeaponTablesInput({}, models, allBullets)}};
}

std::vector<FuzzInput> ItemPackSeeds() {
  std::vector<std::vector<uint8_t>> mixed;
  for (uint32_t i = 0; i < 6; ++i) {
    mixed.push_back(i % 2 == 0 ? tools::BuildActorModel(1 + i) : tools::BuildActorTextureSet(static_cast<uint8_t>(i)));
  }
  // An empty item closes the pack, after three models and three texture sets in turn. A reader
  // that expects one kind has to refuse the others and cope with an item of no size.
  mixed.push_back({});
  return {{"models", tools::BuildItemModelPack()},
          {"textures", tools::BuildItemTexturePack()},
          {"five_models", tools::BuildItemModelPack(5)},
          {"mixed", tools::BuildItemPack(mixed)}};
}

// The actors' piece of a battle in progress: two players with their own horses (the
// second riding another), officers with a running tactic and a mark, items on the
// field; the piece of a battle with nothing; and a piece cut short.
std::vector<FuzzInput> ActorSnapshotSeeds() {
  // The world is made on the heap and reset before anything is filled in, so objects that are not
  // touched below are inactive and have their start values.
  auto pWorld = std::make_unique<CActWorld>();
  CActWorld& world = *pWorld;
  world.ResetAll();
  for (uint32_t p = 0; p < 2; ++p) {
    CActPlayer& player = world.m_aPlayer[p];
    player.m_bActive = 1;
    player.m_dwActFlags = 1u << p;
    player.m_Life = {700.0f, 512.5f, 530.0f};
    player.m_fRavokGaugeMax = 800.0f;
    player.m_fRavokGauge = 640.0f;
    player.m_Charge = {455.0f, 3, 2, static_cast<int16_t>(120 + p)};
    player.m_cLevelMax = 3;
    player.m_cLevel = 2;
    player.m_nHorseIndex = static_cast<uint16_t>(p);
    CActHorse& horse = world.m_aHorse[p];
    horse.m_bActive = 1;
    horse.m_vPos[0] = 1000.0f * static_cast<float>(p + 1);
    horse.m_fYaw = 0.75f;
    horse.m_nHorseRow = static_cast<uint8_t>(11 + p);
  }
  // Rider and mount point to each other, so both sides have to be set for a pair to be sound.
  // Player 0 sits on horse 0, its own. Player 1 sits on horse 5, and its own horse 1 stays active
  // without a rider.
  world.m_aHorse[0].m_pRider = &world.m_aPlayer[0];
  world.m_aPlayer[0].m_pMount = &world.m_aHorse[0];
  world.m_aHorse[5].m_bActive = 1;
  world.m_aHorse[5].m_nHorseRow = 3;
  world.m_aHorse[5].m_nHorseNumber = 42;
  world.m_aHorse[5].m_pRider = &world.m_aPlayer[1];
  world.m_aPlayer[1].m_pMount = &world.m_aHorse[5];
  // Officers 0, 7, 14 and so on up to 147 are active, 22 in all, with inactive ones between them.
  // Since 7 leaves 1 when divided by 6, the special mode goes through 0 to 5 in turn.
  for (uint32_t n = 0; n < 150; n += 7) {
    CActData& officer = world.m_aOfficer[n];
    officer.m_bActive = 1;
    officer.m_fAttack = 200.0f + static_cast<float>(n);
    officer.m_nSpecialMode = n % 6;
    officer.m_aEffectTimer[kEffectTimerSpecial] = {300.0f, 120.0f};
    // Just officers with an odd number carry a mark. Officer 7 is one of them, and it is the one
    // whose stats are damaged further down.
    officer.m_fMarkTimer = n % 2 != 0 ? 60.0f : 0.0f;
  }
  for (uint32_t i = 0; i < 3; ++i) {
    CActItem& item = world.m_aItem[i];
    item.m_bActive = 1;
    item.m_dwItemKind = 4 + i;
    item.m_fLifetime = 3600.0f;
    item.m_fAge = 100.0f * static_cast<float>(i);
    item.m_fBaseHeight = 12.0f;
    // An item on the field has to be marked active and also stand in the list. The list takes the
    // item's address, so the world has to stay where it is while the list is in use.
    world.m_ItemList.Append(&item);
  }
  auto pieceOf = [](const CActSnapshot& snapshot) {
    Bytes bytes(sizeof(S_ACT_SNAPSHOT));
    snapshot.WriteBytes(bytes.data(), bytes.size());
    return bytes;
  };
  auto pSnapshot = std::make_unique<CActSnapshot>();
  pSnapshot->Capture(&world, 2);
  const Bytes battle = pieceOf(*pSnapshot);
  // The same battle with stat floats that are not finite: a player's life, its charge
  // gauge and an officer's attack and mark timer.
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // The damage is done to the captured image and not to the world, so no game code runs with these
  // numbers. The stats are stored as 32-bit words, and a plain assignment would convert the
  // number; the cast keeps the exact bits.
  pSnapshot->m_Image.aPlayer[0].Stats.adwStatA[kSnapStatLife] = std::bit_cast<uint32_t>(kNaN);
  pSnapshot->m_Image.aPlayer[1].fChargeGauge = std::numeric_limits<float>::infinity();
  pSnapshot->m_Image.aOfficer[7].adwStatA[kSnapStatAttack] = std::bit_cast<uint32_t>(-kNaN);
  // The stats are split over two arrays: numbers below 12 are in the first, and later ones are in
  // the second, counted from 12. The negated value above differs from this one in its sign bit, so
  // two bit patterns of not-a-number occur.
  pSnapshot->m_Image.aOfficer[7].adwStatB[kSnapStatMarkTimer - 12] = std::bit_cast<uint32_t>(kNaN);
  const Bytes notFinite = pieceOf(*pSnapshot);
  // The snapshot object is used again for a capture without a world or players. The two earlier
  // pieces are separate copies and keep their contents.
  pSnapshot->Capture(nullptr, 0);
  const Bytes empty = pieceOf(*pSnapshot);
  return {{"battle", battle},
          {"stats_not_finite", notFinite},
          {"empty", empty},
          {"cut_short", Bytes(battle.begin(), battle.begin() + 4000)}};
}

// The stream writer's catalogue, and damage the loader must meet: a loop start above
// the total, a data length past the source, a cut stream, data stored unscrambled.
std::vector<FuzzInput> XovsStreamSeeds() {
  std::vector<FuzzInput> seeds;
  for (const tools::XovsCatalogueEntry& entry : tools::XovsCatalogue()) {
    tools::XovsToneSpec spec = entry.spec;
    // The tone is held to a quarter of a second: at a rate of 44100 at most 11025 frames remain.
    // This works on a copy, so the catalogue keeps its full lengths.
    spec.dwFrames = std::min<uint32_t>(spec.dwFrames, spec.dwRate / 4);  // short: fuzzing runs faster
    // This has to follow the shortening above, because a loop start from the full tone could lie
    // past the new end. It is held to half of the new length, 5512 for 11025 frames.
    spec.dwLoopStart = std::min(spec.dwLoopStart, spec.dwFrames / 2);
    seeds.push_back({entry.name, tools::MakeXovsStream(spec)});
  }
  // A copy and not a reference, because the pushes below may move the elements of the vector. It
  // takes the second stream, so the catalogue needs at least two entries.
  const Bytes good = seeds[1].second;
  // Returns a copy of the good stream with one 32-bit word replaced, lowest byte first: 0xFFFFFF00
  // is written as 00 FF FF FF. The size of the stream does not change.
  auto patched = [&good](uint32_t dwOffset, uint32_t dwValue) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[dwOffset + i] = static_cast<uint8_t>(dwValue >> (8 * i));
    return b;
  };
  seeds.push_back({"loop_start_above_total", patched(tools::kXovsLoopStartOffset, 0xFFFFFF00u)});
  // The size of the whole file is stored as the length of the data. The data starts after the
  // header, so the claim is too long by exactly kXovsDataOffset bytes.
  seeds.push_back({"length_past_source", patched(tools::kXovsLengthOffset, static_cast<uint32_t>(good.size()))});
  seeds.push_back({"cut_in_data", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2))});
  // Cut at the same place as the seed before, but here the length field is set to the bytes that
  // remain. A check of the length against the source then passes, and the loss is met later,
  // inside the audio data itself.
  seeds.push_back({"cut_length_fitted", [&] {
                     Bytes b(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
                     const auto dwLength = static_cast<uint32_t>(b.size() - tools::kXovsDataOffset);
                     for (int i = 0; i < 4; ++i) b[tools::kXovsLengthOffset + i] = static_cast<uint8_t>(dwLength >> (8 * i));
                     return b;
                   }()});
  Bytes plain = good;
  const Bytes ogg = tools::XovsPlainOgg(good);
  // The header stays as it was and the data is replaced by its unscrambled form, so the length
  // field still describes it. The copy relies on that form not being longer than the data it
  // covers.
  std::copy(ogg.begin(), ogg.end(), plain.begin() + tools::kXovsDataOffset);
  seeds.push_back({"stored_unscrambled", plain});
  return seeds;
}

// Each line gives the kind, the target's folder name and the function that builds its inputs. The
// functions run when main goes through the recipes, one after another in one process, so a builder
// that sets up a heap, a battle or a manager has to leave shared state fit for the next. Within
// one target the input names have to be unique, or main stops.
const CInputRecipe kRecipes[] = {
    {EInputKind::Seed, "link_data_block", &BlockSeeds},
    {EInputKind::Seed, "link_data_index", &IndexSeeds},
    {EInputKind::Seed, "link_data_archive", &ArchiveSeeds},
    {EInputKind::Seed, "save_data", &SaveSeeds},
    {EInputKind::Seed, "front_end_save_reads", &FrontEndSaveSeeds},
    {EInputKind::Seed, "key_map", &KeyMapSeeds},
    {EInputKind::Seed, "texture_file", &TextureSeeds},
    {EInputKind::Seed, "xovs_stream", &XovsStreamSeeds},
    {EInputKind::Seed, "shader_file", &ShaderLibrarySeeds},
    {EInputKind::Seed, "shader_bytecode", &ProgramSeeds},
    {EInputKind::Seed, "gl_shader_translate", &ProgramSeeds},
    {EInputKind::Seed, "ctrl2d_programs", &ProgramPackSeeds},
    {EInputKind::Seed, "ui_texture_pack", &UiTexturePackSeeds},
    {EInputKind::Seed, "message_tables", &MessageTableSeeds},
    {EInputKind::Seed, "text_layout", &TextLayoutSeeds},
    {EInputKind::Seed, "model_data", &ModelSeeds},
    {EInputKind::Seed, "motion_data", &MotionSeeds},
    {EInputKind::Seed, "actor_motion_set", &ActorMotionSetSeeds},
    {EInputKind::Seed, "param_tables", &TableSeeds},
    {EInputKind::Seed, "battle_files", &BattleFileSeeds},
    {EInputKind::Seed, "landscape_file", &LandscapeSeeds},
    {EInputKind::Seed, "battle_record_save", &BattleRecordSeeds},
    {EInputKind::Seed, "battle_snapshot", &BattleSnapshotSeeds},
    {EInputKind::Seed, "stage_shader", &StageShaderSeeds},
    {EInputKind::Seed, "briefing_files", &BriefingSeeds},
    {EInputKind::Seed, "stage_model_file", &StageModelFileSeeds},
    {EInputKind::Seed, "event_script", &EventScriptSeeds},
    {EInputKind::Seed, "gimmick_pack", &GimmickPackSeeds},
    {EInputKind::Seed, "view_data", &ViewDataSeeds},
    {EInputKind::Seed, "win_lose_view", &WinLoseViewSeeds},
    {EInputKind::Seed, "cell_maps", &CellMapSeeds},
    {EInputKind::Seed, "collision_file", &CollisionFileSeeds},
    {EInputKind::Seed, "placement_files", &PlacementSeeds},
    {EInputKind::Seed, "stage_gimmick_save", &GimmickSaveSeeds},
    {EInputKind::Seed, "ship_records", &ShipRecordSeeds},
    {EInputKind::Seed, "stage_event_file", &StageEventFileSeeds},
    {EInputKind::Seed, "stage_env_file", &StageEnvFileSeeds},
    {EInputKind::Seed, "actor_weapon_tables", &WeaponTableSeeds},
    {EInputKind::Seed, "actor_item_pack", &ItemPackSeeds},
    {EInputKind::Seed, "actor_snapshot", &ActorSnapshotSeeds},
    {EInputKind::Seed, "actor_shaders", &ActionShaderSeeds},
    {EInputKind::Seed, "ai_data_files", &AiDataSeeds},
    {EInputKind::Seed, "battle_world_snapshot", &BattleWorldSnapshotSeeds},
    {EInputKind::Seed, "win_camera", &WinCameraSeeds},
    {EInputKind::Seed, "combat_rows", &fuzz::CombatRowsSeeds},
    {EInputKind::Seed, "wave_bank", &fuzz::WaveBankSeeds},
    {EInputKind::Seed, "sound_containers", &fuzz::SoundContainerSeeds},
    {EInputKind::Seed, "movie_file", &fuzz::MovieFileSeeds},
    {EInputKind::Seed, "subtitle_file", &fuzz::SubtitleFileSeeds},
    {EInputKind::Seed, "sound_tables", &fuzz::SoundTablesSeeds},
    {EInputKind::Seed, "music_link", &fuzz::MusicLinkSeeds},
    {EInputKind::Seed, "stage_sound_table", &fuzz::StageSoundTableSeeds},
    {EInputKind::Seed, "effect_data", &fuzz::EffectDataSeeds},
    {EInputKind::Seed, "effect_shader", &fuzz::EffectShaderSeeds},
    {EInputKind::Seed, "effect_expression", &fuzz::EffectExpressionSeeds},
    {EInputKind::Seed, "effect_hub_files", &fuzz::EffectHubFilesSeeds},
    {EInputKind::Seed, "effect_shader_pack", &fuzz::EffectShaderPackSeeds},
    {EInputKind::Seed, "effect_pack_play", &fuzz::EffectPackPlaySeeds},
    {EInputKind::Seed, "effect_definition_play", &fuzz::EffectDefinitionPlaySeeds},
    {EInputKind::Seed, "copy_depth_program", &fuzz::CopyDepthProgramSeeds},
    {EInputKind::Seed, "skill_tree", &fuzz::SkillTreeSeeds},
    {EInputKind::Seed, "dictionary_data", &fuzz::DictionaryDataSeeds},
    {EInputKind::Seed, "dictionary_pack", &fuzz::DictionaryPackSeeds},
    {EInputKind::Seed, "camp_records", &fuzz::CampRecordsSeeds},
};

}  // namespace
