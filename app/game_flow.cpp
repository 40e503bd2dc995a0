#include "app/game_flow.h"

#include <cstring>

#include "app/save/interim_save.h"
#include "app/save/save_range.h"

namespace {

// The stage of each scenario, in scenario order.
constexpr uint8_t kScenarioStages[kFlowScenarioCount] = {
    0,  1,  1,  2,  2,  2,  3,  3,  4,  4,  5,  5,  5,  6,  6,  7,  7,  7,  8,  9,  9,  9,  10, 10, 10,
    10, 11, 11, 11, 12, 12, 12, 12, 13, 13, 14, 14, 14, 15, 15, 15, 16, 16, 17, 17, 18, 19, 20, 21, 22};

// One campaign: its scenario and story movies by step, and its ending movie.
struct S_CAMPAIGN_ROW {
  uint8_t abyScenario[kCampaignStepCount];
  uint8_t abyMovieBefore[kCampaignStepCount];
  uint8_t abyMovieAfterWin[kCampaignStepCount];
  uint8_t abyMovieAfterResult[kCampaignStepCount];
  uint8_t byEndingMovie;
};

constexpr uint8_t N = kCampaignNoMovie;

constexpr S_CAMPAIGN_ROW kCampaignRows[kCampaignCount] = {
    {{1, 3, 8, 13, 22, 43}, {3, 4, 5, 7, 9, 10}, {N, N, N, 8, N, 11}, {N, N, 6, N, N, N}, 12},
    {{0, 8, 13, 15, 29, 41}, {13, 14, 16, 17, 19, 21}, {N, N, N, N, N, N}, {N, 15, N, 18, 20, N}, 22},
    {{15, 26, 29, 35, 43, 12}, {23, 25, 26, 27, 28, 30}, {24, N, N, N, N, 31}, {N, N, N, N, 29, N}, 32},
    {{8, 13, 15, 22, 38, 41}, {33, 35, 37, 38, 40, 41}, {34, N, N, 39, N, N}, {N, 36, N, N, N, N}, 42},
    {{1, 8, 15, 26, 38, 43}, {43, 45, 46, 48, 50, 51}, {N, N, N, 49, N, N}, {44, N, 47, N, N, N}, 52},
    {{1, 6, 10, 16, 19, 33}, {53, 54, 56, 58, 60, 61}, {N, 55, 57, N, N, N}, {N, N, N, 59, N, N}, 62},
    {{10, 19, 29, 33, 39, 42}, {63, 65, 66, 68, 70, 71}, {N, N, 67, 69, N, N}, {64, N, N, N, N, N}, 72},
    {{6, 10, 16, 18, 34, 42}, {73, 74, 76, 78, 79, 81}, {N, N, N, N, 80, N}, {N, 75, 77, N, N, N}, 82},
    {{16, 19, 23, 29, 39, 42}, {83, 85, 86, 87, 89, 91}, {N, N, N, 88, N, N}, {84, N, N, N, 90, N}, 92},
    {{0, 1, 4, 20, 30, 24}, {93, 94, 96, 98, 99, 101}, {N, N, N, N, N, N}, {N, 95, 97, N, 100, N}, 102},
    {{1, 14, 18, 27, 34, 36}, {103, 105, 107, 108, 109, 111}, {N, 106, N, N, N, N}, {104, N, N, N, 110, N}, 112},
    {{0, 1, 8, 16, 31, 44}, {113, 115, 116, 117, 119, 121}, {114, N, N, N, N, N}, {N, N, N, 118, 120, N}, 122},
    {{0, 3, 7, 14, 34, 36}, {123, 125, 126, 128, 129, 131}, {124, N, N, N, N, N}, {N, N, 127, N, 130, N}, 132},
    {{14, 16, 18, 27, 36, 44}, {133, 135, 137, 138, 139, 140}, {N, N, N, N, N, N}, {134, 136, N, N, N, 141}, 142},
    {{0, 7, 14, 18, 34, 44}, {143, 145, 146, 147, 149, 151}, {144, N, N, N, N, N}, {N, N, N, 148, 150, N}, 152},
    {{5, 25, 21, 37, 32, 11}, {153, 155, 156, 158, 160, 161}, {N, N, N, N, N, N}, {154, N, 157, 159, N, N}, 162},
    {{5, 9, 40, 17, 28, 2}, {163, 165, 166, 168, 169, 170}, {N, N, N, N, N, 171}, {164, N, 167, N, N, N}, 172},
};

bool IsInTable(int32_t iCampaign, int32_t iStep) {
  return iCampaign >= 0 && iCampaign < static_cast<int32_t>(kCampaignCount) && iStep >= 0 &&
         iStep < kCampaignStepCount;
}

// A non-negative remainder, so a negative choice still lands in the table.
int32_t PositiveMod(int32_t iValue, int32_t iModulus) {
  const int32_t iRest = iValue % iModulus;
  return iRest < 0 ? iRest + iModulus : iRest;
}

// Values outside lo..hi take the fallback.
void KeepInRange(int32_t& iValue, int32_t iLow, int32_t iHigh, int32_t iFallback) {
  if (iValue < iLow || iValue > iHigh) iValue = iFallback;
}

void CaptureFlowSection(uint8_t* pBytes, uint32_t dwSize) { GetGameFlow()->CaptureImage(pBytes, dwSize); }
void RestoreFlowSection(const uint8_t* pBytes, uint32_t dwSize) { GetGameFlow()->RestoreImage(pBytes, dwSize); }

}  // namespace

int32_t GetScenarioStage(int32_t iScenario) {
  if (iScenario < 0 || iScenario >= kFlowScenarioCount) return kFlowStageNone;
  return kScenarioStages[iScenario];
}

int32_t GetCampaignScenario(int32_t iCampaign, int32_t iStep) {
  return IsInTable(iCampaign, iStep) ? kCampaignRows[iCampaign].abyScenario[iStep] : kFlowScenarioNone;
}

uint32_t GetCampaignMovieBeforeBattle(int32_t iCampaign, int32_t iStep) {
  return IsInTable(iCampaign, iStep) ? kCampaignRows[iCampaign].abyMovieBefore[iStep] : kCampaignNoMovie;
}

uint32_t GetCampaignMovieAfterWin(int32_t iCampaign, int32_t iStep) {
  return IsInTable(iCampaign, iStep) ? kCampaignRows[iCampaign].abyMovieAfterWin[iStep] : kCampaignNoMovie;
}

uint32_t GetCampaignMovieAfterResult(int32_t iCampaign, int32_t iStep) {
  return IsInTable(iCampaign, iStep) ? kCampaignRows[iCampaign].abyMovieAfterResult[iStep] : kCampaignNoMovie;
}

uint32_t GetCampaignEndingMovie(int32_t iCampaign) {
  return IsInTable(iCampaign, 0) ? kCampaignRows[iCampaign].byEndingMovie : kCampaignNoMovie;
}

// --- the flow object ---------------------------------------------------------------

CGameFlow::CGameFlow() : m_RewardsRecord{}, m_dwSeedCopy(0), m_abyPadding{} { Reset(); }

void CGameFlow::Reset() {
  m_SaveBlock = S_SAVE_SLOT{};
  for (S_CHARA_RECORD& record : m_aCharacter) record.Reset(kCharaNone);
  m_iMode = kFlowModeNone;
  m_iPlayers = 0;
  m_aiCharacterId[0] = m_aiCharacterId[1] = static_cast<int32_t>(kCharaNone);
  m_aiHorse[0] = m_aiHorse[1] = static_cast<int32_t>(kHorseNone);
  m_iStage = kFlowStageNone;
  m_iScenario = kFlowScenarioNone;
  m_iDifficulty = kDifficultyNone;
  m_dwSeedCopy = 0;
}

void CGameFlow::LoadPlayerCharacter(uint32_t dwPlayer) {
  if (dwPlayer >= kFlowPlayerCount) return;
  // Unsigned, so a negative id counts as no character.
  const uint32_t dwId = static_cast<uint32_t>(m_aiCharacterId[dwPlayer]);
  if (dwId < kCharaCount) {
    m_aCharacter[dwPlayer] = GetGameData()->m_aCharaRecord[dwId];
  } else {
    m_aCharacter[dwPlayer].Reset(kCharaNone);
    m_aiHorse[dwPlayer] = static_cast<int32_t>(kHorseNone);
  }
}

void CGameFlow::StartCampaign(int32_t iCampaign, int32_t iDifficulty) {
  m_SaveBlock = S_SAVE_SLOT{};
  m_SaveBlock.m_iCampaign = PositiveMod(iCampaign, static_cast<int32_t>(kCampaignCount));
  m_SaveBlock.m_iDifficulty = PositiveMod(iDifficulty, kDifficultyCount);
  m_SaveBlock.m_iStep = 0;
}

void CGameFlow::SetupCampaign() {
  const int32_t iCampaign = m_SaveBlock.m_iCampaign;
  // A campaign is played by the character of the same number.
  const bool bCampaign = iCampaign >= 0 && iCampaign < static_cast<int32_t>(kCampaignCount);
  m_iMode = kFlowModeCampaign;
  m_iPlayers = 1;
  m_aiCharacterId[0] = bCampaign ? iCampaign : static_cast<int32_t>(kCharaNone);
  m_aiCharacterId[1] = static_cast<int32_t>(kCharaNone);
  m_aiHorse[0] = m_SaveBlock.m_iHorse;
  m_aiHorse[1] = static_cast<int32_t>(kHorseNone);
  LoadPlayerCharacter(0);
  LoadPlayerCharacter(1);
  m_iDifficulty = m_SaveBlock.m_iDifficulty;
  // A finished campaign (step 6) replays its last step.
  int32_t iStep = m_SaveBlock.m_iStep;
  if (iStep >= kCampaignStepCount) iStep = kCampaignStepCount - 1;
  if (iStep < 0) iStep = 0;
  m_iScenario = GetCampaignScenario(iCampaign, iStep);
  m_iStage = GetScenarioStage(m_iScenario);
}

void CGameFlow::AdvanceCampaign() {
  if (m_SaveBlock.m_iStep == kCampaignStepFinished) return;
  // A horse beyond the stable counts as none.
  const int32_t iHorse = m_aiHorse[0];
  const int32_t iNoHorse = static_cast<int32_t>(kHorseNone);
  m_SaveBlock.m_iHorse = (iHorse >= 0 && iHorse < iNoHorse) ? iHorse : iNoHorse;
  const int32_t iOld = m_SaveBlock.m_iStep;
  const int32_t iStep = iOld < 0 ? 0 : (iOld >= kCampaignStepFinished ? kCampaignStepFinished : iOld + 1);
  m_SaveBlock.m_iStep = iStep;
  if (iStep < kCampaignStepFinished) {
    m_iScenario = GetCampaignScenario(m_SaveBlock.m_iCampaign, iStep);
    m_iStage = GetScenarioStage(m_iScenario);
  }
}

void CGameFlow::CaptureImage(uint8_t* pBytes, uint32_t dwSize) const {
  if (pBytes == nullptr || dwSize < sizeof(CGameFlow)) return;
  std::memcpy(pBytes, this, sizeof(CGameFlow));
}

bool CGameFlow::RestoreImage(const uint8_t* pBytes, uint32_t dwSize) {
  if (pBytes == nullptr || dwSize < sizeof(CGameFlow)) return false;
  std::memcpy(static_cast<void*>(this), pBytes, sizeof(CGameFlow));
  ValidateValues();
  return true;
}

void CGameFlow::ValidateValues() {
  if (m_iMode != kFlowModeCampaign && m_iMode != kFlowModeFreeMode && m_iMode != kFlowModeChallenge) {
    m_iMode = kFlowModeNone;
  }
  KeepInRange(m_iPlayers, 1, static_cast<int32_t>(kFlowPlayerCount), 1);
  for (uint32_t p = 0; p < kFlowPlayerCount; ++p) {
    KeepInRange(m_aiCharacterId[p], 0, static_cast<int32_t>(kCharaNone), static_cast<int32_t>(kCharaNone));
    KeepInRange(m_aiHorse[p], 0, static_cast<int32_t>(kHorseNone), static_cast<int32_t>(kHorseNone));
  }
  KeepInRange(m_iStage, 0, kFlowStageNone, kFlowStageNone);
  KeepInRange(m_iScenario, 0, kFlowScenarioNone, kFlowScenarioNone);
  KeepInRange(m_iDifficulty, 0, kDifficultyNone, kDifficultyNone);
  const S_SAVE_SLOT cleared;
  KeepInRange(m_SaveBlock.m_iCampaign, 0, kCampaignNone, cleared.m_iCampaign);
  KeepInRange(m_SaveBlock.m_iDifficulty, 0, kDifficultyNone, cleared.m_iDifficulty);
  KeepInRange(m_SaveBlock.m_iStep, 0, kCampaignStepFinished, cleared.m_iStep);
  KeepInRange(m_SaveBlock.m_iHorse, 0, static_cast<int32_t>(kHorseNone), cleared.m_iHorse);
}

const char* CGameFlow::FindImageValueOutOfRange(const uint8_t* pBytes, uint32_t dwSize) {
  if (pBytes == nullptr || dwSize < sizeof(CGameFlow)) return "game flow: short image";
  CGameFlow flow;
  std::memcpy(static_cast<void*>(&flow), pBytes, sizeof(CGameFlow));
  // Only a battle of these modes can be saved from its pause.
  if (flow.m_iMode != kFlowModeCampaign && flow.m_iMode != kFlowModeFreeMode) return "game flow: mode";
  if (IsOutsideRange(flow.m_iPlayers, 1, static_cast<int32_t>(kFlowPlayerCount))) return "game flow: players";
  for (uint32_t p = 0; p < kFlowPlayerCount; ++p) {
    if (IsOutsideRange(flow.m_aiCharacterId[p], 0, static_cast<int32_t>(kCharaNone))) return "game flow: character";
    if (IsOutsideRange(flow.m_aiHorse[p], 0, static_cast<int32_t>(kHorseNone))) return "game flow: horse";
    if (FindCharaRecordValueOutOfRange(flow.m_aCharacter[p], kCharaNone) != nullptr) {
      return "game flow: character record";
    }
  }
  if (IsOutsideRange(flow.m_iStage, 0, kFlowStageNone)) return "game flow: stage";
  if (IsOutsideRange(flow.m_iScenario, 0, kFlowScenarioCount - 1)) return "game flow: scenario";
  if (IsOutsideRange(flow.m_iDifficulty, 0, kDifficultyNone)) return "game flow: difficulty";
  if (FindSaveSlotValueOutOfRange(flow.m_SaveBlock) != nullptr) return "game flow: save block";
  return nullptr;
}

CGameFlow* GetGameFlow() {
  static CGameFlow s_GameFlow;
  return &s_GameFlow;
}

void RegisterGameFlowInterimSave() {
  RegisterInterimSaveHooks(kInterimSaveFlow, {&CaptureFlowSection, &RestoreFlowSection, 0, CInterimSave::kFlowSize,
                                              &CGameFlow::FindImageValueOutOfRange});
}
