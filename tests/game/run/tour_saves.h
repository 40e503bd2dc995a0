// Save files the tour's legs start from, written with the game's own save image.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/game_flow.h"
#include "app/save/game_data.h"
#include "battle/save/battle_snapshot.h"
#include "tools/sample/front/sample_story.h"

namespace game_test {

// Whether the game's start-up takes a save file exactly as it is: of the image's size,
// with no value the load would put back to its default (every value the game uses as
// an index, a count, an id or a mode in its range, the interim save's sections checked
// by their owners as the game registers them).
inline ::testing::AssertionResult LoadsAsTheGameReadsIt(const std::filesystem::path& save) {
  RegisterGameFlowInterimSave();
  RegisterBattleSnapshotHooks();
  std::ifstream in(save, std::ios::binary);
  const std::string sBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (sBytes.size() != kGameDataImageSize) return ::testing::AssertionFailure() << sBytes.size() << " bytes";
  auto pData = std::make_unique<CGameData>();
  std::memcpy(static_cast<void*>(pData.get()), sBytes.data(), kGameDataImageSize);
  const S_SAVE_VALUE_FAULT fault = pData->FindValueOutOfRange();
  if (fault.pszValue == nullptr) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << fault.pszPart << " " << fault.iRecord << ": " << fault.pszValue
                                       << " out of range";
}

// Writes the image as the game folder's save file.
inline void WriteSaveImage(const std::filesystem::path& dirGame, const CGameData& saved) {
  const std::filesystem::path dirSave = dirGame / "Savedata";
  std::filesystem::create_directories(dirSave);
  std::ofstream(dirSave / "save.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(saved.GetImage()), kGameDataImageSize);
}

// A save file left by an earlier story game: its first slot used.
inline void WriteUsedStorySlot(const std::filesystem::path&, const std::filesystem::path& dirGame) {
  CGameData saved;
  saved.m_aSaveSlot[0].m_iCampaign = 3;
  saved.m_aSaveSlot[0].m_iDifficulty = 2;
  saved.m_aSaveSlot[0].m_iStep = 2;
  saved.m_dwLastSlot = 0;
  WriteSaveImage(dirGame, saved);
}

// A save file whose first slot holds the sample campaign at a step: a story game
// continued from it plays that step's battle.
inline void WriteSampleCampaignSlot(const std::filesystem::path& dirGame, int32_t iStep) {
  CGameData saved;
  saved.m_aSaveSlot[0].m_iCampaign = tools::kSampleStoryCampaign;
  saved.m_aSaveSlot[0].m_iDifficulty = 1;
  saved.m_aSaveSlot[0].m_iStep = iStep;
  saved.m_dwLastSlot = 0;
  WriteSaveImage(dirGame, saved);
}

// A save file whose first slot holds the sample campaign played to its end: every step
// cleared with a result of its own, the campaign completed. Continued, it plays the
// ending movie, the campaign's ending and the staff roll.
inline void WriteFinishedSampleCampaignSlot(const std::filesystem::path&, const std::filesystem::path& dirGame) {
  CGameData saved;
  S_SAVE_SLOT& slot = saved.m_aSaveSlot[0];
  slot.m_iCampaign = tools::kSampleStoryCampaign;
  slot.m_iDifficulty = 1;
  slot.m_iStep = kCampaignStepCount;
  for (int32_t iStep = 0; iStep < kCampaignStepCount; ++iStep) {
    S_STAGE_RESULT& stage = slot.m_aStage[iStep];
    stage.m_dwScore = 1200u + 300u * static_cast<uint32_t>(iStep);
    stage.m_dwKoCount = 40u + 7u * static_cast<uint32_t>(iStep);
    stage.m_dwTime = 60u * 60u * (3u + static_cast<uint32_t>(iStep));
    stage.m_byCleared = 1;
    stage.m_byObjectives = static_cast<uint8_t>(iStep % 8);
  }
  saved.m_aCampaignRecord[tools::kSampleStoryCampaign].m_byAvailable = 1;
  saved.m_aCampaignRecord[tools::kSampleStoryCampaign].m_byCompleted = 1;
  saved.m_dwLastSlot = 0;
  WriteSaveImage(dirGame, saved);
}

}  // namespace game_test
