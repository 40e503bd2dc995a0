// The save file "save.dat" as the start-up screen reads it: the save-data worker reads
// it on its thread, the image is copied into the current game data with every value
// out of its range given its default (the interim save dropped when its flow or battle
// mode is out of range as their owners check them), a file not taken as it was is
// copied aside byte for byte, and then everything that reads the loaded values runs
// over them:
// display sizes, save slots, character and horse records, the demo deck, rankings,
// event bits, campaign counts and the interim save's sections; then the interim save's
// game flow is resumed, through screens that say yes to everything for a while, so
// every table the drivers read is read with the loaded values.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>

#include "app/game_flow.h"
#include "app/routine.h"
#include "app/save/chara_record.h"
#include "app/save/game_data.h"
#include "app/save/horse_record.h"
#include "app/save/interim_save.h"
#include "app/save/save_data_worker.h"
#include "app/save/save_file_copy.h"
#include "app/core/system_utils.h"
#include "battle/battle_rules_services_impl.h"
#include "battle/core/game_mode_state.h"
#include "game/game_flow_driver.h"
#include "platform/clock.h"
#include "platform/shell.h"
#include "screens/challenge/challenge_records.h"
#include "ui/atlases/challenge_atlases.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

std::string g_SavePath;

// The battle rules' check of the interim save's game-mode image, as the rules register it.
const char* CheckRulesPart(const uint8_t* pBytes, uint32_t dwSize) {
  if (dwSize < kGameModeImageOffset + sizeof(S_GAME_MODE_IMAGE)) return "battle: short image";
  S_GAME_MODE_IMAGE image;
  std::memcpy(&image, pBytes + kGameModeImageOffset, sizeof(image));
  return FindGameModeImageValueOutOfRange(image);
}
// The game data of a first run, restored before each run so runs are independent.
std::unique_ptr<CGameData> g_pFreshData;

// Every interim-save part hands its section back to a reader that checks its bytes
// are all there.
volatile uint32_t g_dwRestoredSum = 0;
void RestorePart(const uint8_t* pBytes, uint32_t dwSize) {
  uint32_t dwSum = 0;
  for (uint32_t i = 0; i < dwSize; ++i) dwSum += pBytes[i];
  g_dwRestoredSum = g_dwRestoredSum + dwSum;
}

// Screens of a resumed game: each answers 0 (a battle is won) until the run's budget is
// spent, then quits; on the way they check what the drivers hand them.
constexpr int kResumeScreenBudget = 40;
int g_nResumeScreens = 0;

class CResumeScreen final : public IRoutine {
 public:
  void Init(void* pArgs) override { m_pArgs = pArgs; }
  void Release() override {}
  bool IsFinished() override { return true; }
  void Update() override {}
  void Draw() override {}
  int32_t Run() override {
    if (++g_nResumeScreens > kResumeScreenBudget) return kRoutineResultQuit;
    const CGameFlow& flow = *GetGameFlow();
    switch (m_iKind) {
      case kRoutineNarration:
        fuzz::Require(*static_cast<const int32_t*>(m_pArgs) < static_cast<int32_t>(kCampaignCount) * kCampaignStepCount,
                      "a narration beyond the campaign tables");
        break;
      case kRoutineStoryMovie:
        fuzz::Require(*static_cast<const int32_t*>(m_pArgs) < static_cast<int32_t>(kCampaignNoMovie),
                      "a story movie of none was played");
        break;
      case kRoutineBattle: {
        fuzz::Require(flow.m_iScenario >= 0 && flow.m_iScenario < kFlowScenarioCount, "a battle without a scenario");
        fuzz::Require(flow.m_iStage == GetScenarioStage(flow.m_iScenario), "a battle on another scenario's stage");
        static_cast<S_BATTLE_ARGS*>(m_pArgs)->won = true;
        break;
      }
      default:
        break;
    }
    return 0;
  }

 private:
  void* m_pArgs = nullptr;
};

void ResumeLoadedFlow() {
  GetGameFlow()->Reset();
  g_nResumeScreens = 0;
  fuzz::Require(ResumeSavedFlow() == kAppStateTitle, "a resumed game did not end at the title");
  fuzz::Require(GetCurrentRoutine() == nullptr, "a screen was left behind");
}

void UseLoadedData(CGameData& data) {
  volatile int64_t nSink = data.GetResolutionWidth() + data.GetResolutionHeight() + data.GetDisplayModeHeight();

  for (uint32_t dwSlot = 0; dwSlot <= kSaveSlotCount; ++dwSlot) {
    S_SAVE_SLOT block;
    data.LoadSaveSlot(dwSlot, &block);
    nSink = nSink + block.m_iCampaign + block.m_iDifficulty + block.m_iStep + block.m_iHorse;
  }

  for (uint32_t dwChara = 0; dwChara < kCharaCount; ++dwChara) {
    const S_CHARA_RECORD& record = *data.GetCharaRecord(dwChara);
    const S_STAT_BLOCK stats = ComputeCharaStats(record);
    nSink = nSink + stats.dwStat[0];
    for (uint32_t dwHorse = 0; dwHorse <= kHorseRecordCount; dwHorse += 4) {
      uint8_t abyAbilities[kAbilitySetBytes] = {};
      ComputeCharaAbilities(record, dwHorse, data.m_aHorseRecord, abyAbilities);
      nSink = nSink + abyAbilities[0];
    }
    S_CHARA_RECORD fresh;
    BuildDefaultCharaRecord(&fresh, dwChara, data.m_aCharaRecord);
  }

  for (uint32_t dwHorse = 0; dwHorse < kHorseRecordCount; ++dwHorse) {
    S_HORSE_RECORD horse = *data.GetHorseRecord(dwHorse);
    nSink = nSink + GetHorseGrowthStage(horse.m_iExperience) + GetHorseBreedForModel(horse.m_iModel, horse.m_iBreed);
    ClassifyHorse(&horse);
    TrainHorse(&horse);
  }

  uint8_t abyRows[kDemoRowCount] = {};
  S_DEMO_DECK deck{abyRows, kDemoRowCount, 0, 0};
  for (int i = 0; i < 3; ++i) {
    uint32_t dwScenario = 0, dwChara1 = 0, dwChara2 = 0;
    PickDemoBattle(&deck, data, &dwScenario, &dwChara1, &dwChara2);
    nSink = nSink + dwScenario + dwChara1 + dwChara2;
  }

  for (uint32_t dwBit = 0; dwBit <= kEventBitCount; ++dwBit) nSink = nSink + data.IsEventUnlocked(dwBit);
  nSink = nSink + data.AreAllGroupsCompleted() + data.IsAnyCampaignCompleted();
  // What the challenge screens read of the tables (the wheel's record line, the ranking
  // panel's rows: names, pictures, values), then results entered as they enter them.
  for (int32_t nCourse = -1; nCourse <= static_cast<int32_t>(kRankingCourseCount); ++nCourse) {
    for (int32_t nRow = 0; nRow <= static_cast<int32_t>(kRankingPlaceCount); ++nRow) {
      const S_RANKING_ENTRY row = ReadChallengeRecord(nCourse, nRow);
      char szValue[16];
      FormatRecordValue(szValue, sizeof(szValue), nCourse, row.m_wValue);
      uint32_t dwColumn = 0, dwCell = 0;
      if (GetRecordPictureCell(row.m_byCharaId, &dwColumn, &dwCell)) {
        fuzz::Require(dwColumn < kRankingPictureColumns && dwCell < kRankingPictureRows, "a picture outside the grid");
      }
      nSink = nSink + std::strlen(GetRecordHolderName(row.m_byCharaId)) + std::strlen(szValue);
    }
  }
  for (uint32_t dwCourse = 0; dwCourse <= kRankingCourseCount; ++dwCourse) {
    nSink = nSink + data.InsertRankingEntry(dwCourse, S_RANKING_ENTRY{500, 3, 0});
  }
  for (int32_t nValue : {-1, 0, 7, 65535, 70000}) {
    for (int32_t nCourse = -1; nCourse <= static_cast<int32_t>(kRankingCourseCount); ++nCourse) {
      const int32_t nRank = InsertChallengeRecord(nCourse, 255, nValue);
      fuzz::Require(nRank >= 0 && nRank <= static_cast<int32_t>(kRankingPlaceCount), "a rank outside the table");
      if (nRank > 0) {
        const S_RANKING_ENTRY& row = data.m_aRanking[nCourse][nRank - 1];
        fuzz::Require(row.m_byCharaId == kChallengeNoOfficer && row.m_wValue == std::min(nValue, 65535),
                      "an entered row holds other values");
      }
    }
  }

  for (uint32_t dwPart = 0; dwPart <= kInterimSavePartCount; ++dwPart) data.m_InterimSave.Restore(dwPart);
  ResumeLoadedFlow();
  (void)nSink;
}

// Keeps a copy of the save file on the worker; the copy's path.
std::string RunKeepCopy() {
  CSaveDataWorker* pWorker = GetSaveDataWorker();
  fuzz::Require(pWorker->Start(CSaveDataWorker::kCommandKeepDamagedCopy), "save-data worker did not start");
  while (pWorker->IsBusy()) {
  }
  fuzz::Require(pWorker->GetResult(), "no copy of a damaged save file");
  return pWorker->GetDamagedCopyPath();
}

// A file not taken as it was is copied aside before anything writes the save file: the
// copy holds its bytes exactly, a second keep names the same copy, and it is removed
// again so the folder does not fill up.
void KeepCopyOfDamagedFile(const uint8_t* pData, size_t nSize) {
  const std::string sCopy = RunKeepCopy();
  fuzz::Require(RunKeepCopy() == sCopy, "the same bytes were copied twice");
  std::ifstream in(sCopy, std::ios::binary);
  const std::string sBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fuzz::Require(sBytes.size() == nSize && (nSize == 0 || std::memcmp(sBytes.data(), pData, nSize) == 0),
                "the copy of a damaged save file is not its bytes");
  in.close();
  std::filesystem::remove(sCopy);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseEngineSystem();
  // The resumed game's screens live in the block heap.
  fuzz::UseGameHeap();
  for (int32_t iKind = 0; iKind < kRoutineKindCount; ++iKind) {
    fuzz::Require(RegisterRoutine<CResumeScreen>(iKind), "screen double refused");
  }
  const std::string& folder = fuzz::UseWorkFolder();
  plat::SetDocumentsFolderOverride(folder.c_str());
  // Sleeps of the worker's polling pass on the virtual clock, without waiting.
  plat::UseVirtualClock();
  std::filesystem::create_directories(folder + "/VARNEK/TORVALEN 6/Savedata");
  g_SavePath = folder + "/VARNEK/TORVALEN 6/Savedata/save.dat";
  fuzz::Require(GetSaveDataWorker()->Init(), "save-data worker not initialised");
  RegisterBattleStateServices();
  for (uint32_t dwPart = 0; dwPart < kInterimSavePartCount; ++dwPart) {
    S_INTERIM_SAVE_HOOKS hooks;
    hooks.pfnRestore = &RestorePart;
    if (dwPart == kInterimSaveFlow) hooks.pfnCheck = &CGameFlow::FindImageValueOutOfRange;
    if (dwPart == kInterimSaveRules) hooks.pfnCheck = &CheckRulesPart;
    if (dwPart >= kInterimSaveStageBaseManager) {
      hooks.dwOffset = 1024 * (dwPart - kInterimSaveStageBaseManager);
      hooks.dwSize = 512;
    }
    fuzz::Require(RegisterInterimSaveHooks(dwPart, hooks), "interim-save hooks refused");
  }
  g_pFreshData = std::make_unique<CGameData>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  std::memcpy(static_cast<void*>(GetGameData()), g_pFreshData.get(), kGameDataImageSize);
  fuzz::WriteFile(g_SavePath, std::span<const uint8_t>(pData, nSize));

  CSaveDataWorker* pWorker = GetSaveDataWorker();
  fuzz::Require(pWorker->Start(CSaveDataWorker::kCommandReadSave), "save-data worker did not start");
  while (pWorker->IsBusy()) {
  }
  const bool bRead = pWorker->GetResult();
  fuzz::Require(bRead == (nSize == kSaveFileSize), "a save file of the wrong size was read, or a good one refused");
  const S_SAVE_FILE_FINDING finding = pWorker->GetReadFinding();
  fuzz::Require(finding.eFound == (bRead ? ESaveFileFound::kWhole : ESaveFileFound::kWrongSize) &&
                    finding.nSize == static_cast<int64_t>(nSize),
                "the read found another file than was written");
  CSaveRepairLog log;
  const bool bCopied = bRead && pWorker->CopyLoadedImageTo(GetGameData(), &log);
  fuzz::Require(bCopied == bRead, "a save file that was read was not taken");
  if (!bCopied) {
    fuzz::Require(std::memcmp(GetGameData(), g_pFreshData.get(), kGameDataImageSize) == 0,
                  "a save that was not read changed the game data");
  } else {
    fuzz::Require(GetGameData()->FindValueOutOfRange().pszValue == nullptr, "a repaired save holds a value out of range");
  }
  if (!bCopied || log.GetCount() > 0) KeepCopyOfDamagedFile(pData, nSize);
  if (bCopied) UseLoadedData(*GetGameData());
  return 0;
}
