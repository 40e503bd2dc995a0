/*
 * Holds one battle's mode, clock, outcome and flag word, and carries them through set-up, play,
 * restart and interim save. BeginBattle fills the state from the game flow or from a saved image.
 * After that, posted bits gather in two request words until CommitRequests merges them into the
 * flag word, from which GetRequestedPhase picks the phase. The flag and request words are reached
 * through atomic references, while the other fields are plain and have no such protection.
 * WriteImage and ReadImage are the two ends of the saved form, and reading clamps whatever serves
 * as an index or a mode.
 */
#include "battle/core/game_mode_state.h"

#include <atomic>
#include <cstring>

#include "app/save/game_data.h"
#include "app/game_flow.h"
#include "app/save/interim_save.h"
#include "app/save/save_range.h"
#include "battle/services/battle_ai_services.h"

static_assert(kGameModeImageOffset + sizeof(S_GAME_MODE_IMAGE) <= CInterimSave::kRulesSize);

namespace {

// Difficulty 0 has the value of kSavesUnlimited, so its saves are not counted down; difficulty 4
// allows none.
constexpr int32_t kSavesByDifficulty[kDifficultyCount] = {4, 3, 1, 1, 0};

// Indexed by scenario, for example scenario 2 gives level 5. Values have to stay below
// kBattleLevelCount, since they are stored as the battle level unclamped.
constexpr uint8_t kFreeModeLevels[kFlowScenarioCount] = {
    0, 0, 5, 1, 2, 0, 0, 1, 1, 1, 1, 5, 5, 2, 1, 2, 2, 3, 2, 2, 3, 2, 3, 2, 5,
    1, 2, 3, 4, 3, 4, 4, 4, 4, 4, 3, 5, 3, 4, 4, 2, 5, 5, 5, 5, 0, 0, 0, 0, 0};

// Stages with gimmick floors.
constexpr int32_t kGimmickFloorStageA = 7;
constexpr int32_t kGimmickFloorStageB = 21;

// Any of these running drops a pause asked in the same frame.
constexpr uint32_t kNoPauseFlags = kGameModeFlagDemo | kGameModeFlagHaltAll | kGameModeFlagBattleOver |
                                   kGameModeFlagMovie | kGameModeFlagMovieWanted | kGameModeFlagMovieEnded |
                                   kGameModeFlagTimeStop | kGameModeFlagFlyThrough | kGameModeFlagOpeningCamera;
constexpr uint32_t kPauseFlags = kGameModeFlagPause1 | kGameModeFlagPause2;

// Dropped when a battle resumes: nothing was paused, loaded or stopped yet.
constexpr uint32_t kResumeDroppedFlags = kPauseFlags | kGameModeFlagStageLoaded | kGameModeFlagTimeStop;

int32_t ClampMode(int32_t iValue, int32_t iLow, int32_t iHigh) {
  return iValue < iLow ? iLow : (iValue > iHigh ? iHigh : iValue);
}

// The words are plain integers so that they can be copied to and from the image; going through
// atomic_ref makes each access atomic without changing the fields' type.
std::atomic_ref<uint32_t> Word(uint32_t& dwWord) { return std::atomic_ref<uint32_t>(dwWord); }
uint32_t Load(const uint32_t& dwWord) {
  // The cast is there because the reference is made over a non-const type; the word is loaded and
  // not written.
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(dwWord)).load(std::memory_order_acquire);
}

}  // namespace

int32_t GetInterimSavesForDifficulty(int32_t nDifficulty) {
  return (nDifficulty >= 0 && nDifficulty < kDifficultyCount) ? kSavesByDifficulty[nDifficulty] : 0;
}

int32_t GetFreeModeLevel(int32_t nScenario) {
  return (nScenario >= 0 && nScenario < kFlowScenarioCount) ? kFreeModeLevels[nScenario] : 0;
}

// --- set-up ------------------------------------------------------------------------

void CGameModeState::BeginBattle(bool bResume, bool bDemo) {
  if (bResume) {
    const uint8_t* pbySection = GetGameData()->m_InterimSave.m_abyRules;
    S_GAME_MODE_IMAGE image;
    // Copied out bytewise, since the section is a byte array that promises no alignment for the
    // image's words.
    std::memcpy(&image, pbySection + kGameModeImageOffset, sizeof(image));
    ReadImage(image);
    // ReadImage has already stored the saved flags, so this corrects them in a second step.
    // Request words from the image stay pending until the first commit.
    const uint32_t dwFlags = (Load(m_dwFlags) & ~kResumeDroppedFlags) | kGameModeFlagResume | kGameModeFlagSetup;
    Word(m_dwFlags).store(dwFlags, std::memory_order_release);
    return;
  }

  const CGameFlow* pFlow = GetGameFlow();
  Word(m_dwSetRequests).store(0, std::memory_order_relaxed);
  Word(m_dwClearRequests).store(0, std::memory_order_relaxed);
  m_dwPrevFlags = 0;
  m_dwFrame = 0;
  m_dwTimeLimit = kDefaultTimeLimit;
  m_nOutcome = kOutcomeUndecided;
  m_nStage = pFlow->m_iStage;
  m_nScenario = pFlow->m_iScenario;
  m_nDifficulty = pFlow->m_iDifficulty;

  uint32_t dwFlags = 0;
  switch (pFlow->m_iMode) {
    case kFlowModeCampaign:
      dwFlags |= kGameModeFlagCampaign;
      // The campaign's battle level is its step; a finished campaign replays step 5.
      m_nLevel = ClampMode(pFlow->m_SaveBlock.m_iStep, 0, kBattleLevelCount - 1);
      break;
    case kFlowModeFreeMode:
      dwFlags |= kGameModeFlagFreeMode;
      // Looks up the scenario taken from the game flow above, so that assignment has to come
      // first.
      m_nLevel = GetFreeModeLevel(m_nScenario);
      break;
    case kFlowModeChallenge:
      dwFlags |= kGameModeFlagChallenge;
      m_nLevel = 0;
      break;
    default:
      dwFlags |= kGameModeFlagFreeMode;
      break;
  }
  m_nSavesLeft = GetInterimSavesForDifficulty(m_nDifficulty);
  // The cast turns a negative id into a huge number, so one comparison rejects both a missing
  // second character and an id past the table.
  if (static_cast<uint32_t>(pFlow->m_aiCharacterId[1]) < kCharaCount) dwFlags |= kGameModeFlagTwoPlayers;
  if (bDemo) dwFlags |= kGameModeFlagDemo;
  dwFlags |= kGameModeFlagSetup;
  if (m_nStage == kGimmickFloorStageA || m_nStage == kGimmickFloorStageB) dwFlags |= kGameModeFlagGimmickFloors;
  // The word is built in a local and published in one store, so no reader meets a half-built set
  // of flags.
  Word(m_dwFlags).store(dwFlags, std::memory_order_release);
}

// --- the flag word -----------------------------------------------------------------

void CGameModeState::CommitRequests() {
  // The request words are taken and emptied in one step each, so a request posted
  // meanwhile waits for the next commit instead of being lost.
  const uint32_t dwSet = Word(m_dwSetRequests).exchange(0, std::memory_order_acq_rel);
  const uint32_t dwClear = Word(m_dwClearRequests).exchange(0, std::memory_order_acq_rel);
  std::atomic_ref<uint32_t> flags = Word(m_dwFlags);
  uint32_t dwOld = flags.load(std::memory_order_acquire);
  uint32_t dwNew;
  do {
    // Clearing comes after setting, so a bit present in both requests ends at 0. When the exchange
    // below fails, dwOld is reloaded and this is worked out again, which keeps a bit that another
    // thread set directly in the meantime.
    dwNew = (dwOld | dwSet) & ~dwClear;
    // Both players' pause bits go together, including a pause that already stood in the word. With
    // the demo bit (0x2) set and player 1 asking for a pause (0x20), 0x22 becomes 0x2.
    if ((dwNew & kNoPauseFlags) != 0 && (dwNew & kPauseFlags) != 0) dwNew &= ~kPauseFlags;
  } while (!flags.compare_exchange_weak(dwOld, dwNew, std::memory_order_acq_rel, std::memory_order_acquire));
  // After the successful exchange dwOld is exactly the word that was replaced, direct changes
  // included.
  m_dwPrevFlags = dwOld;
}

// Several phase bits may be set at once, and the order of the tests decides: loading together with
// restart gives the loading phase, and play is what remains when none is set.
E_BATTLE_PHASE CGameModeState::GetRequestedPhase() const {
  const uint32_t dwFlags = GetFlags();
  if (dwFlags & kGameModeFlagBriefing) return kBattlePhaseBriefing;
  if (dwFlags & kGameModeFlagLoading) return kBattlePhaseLoading;
  if (dwFlags & kPauseFlags) return kBattlePhasePause;
  if (dwFlags & kGameModeFlagMovie) return kBattlePhaseMovie;
  if (dwFlags & kGameModeFlagRestart) return kBattlePhaseRestart;
  return kBattlePhasePlay;
}

// Bits are merged by OR, so several posts before one commit add up and repeating a post changes
// nothing.
void CGameModeState::PostSetRequest(uint32_t dwBits) { Word(m_dwSetRequests).fetch_or(dwBits, std::memory_order_acq_rel); }

void CGameModeState::PostClearRequest(uint32_t dwBits) {
  Word(m_dwClearRequests).fetch_or(dwBits, std::memory_order_acq_rel);
}

// Takes effect at once, without waiting for a commit, but a clear request already pending for the
// same bit still removes it at the next one.
void CGameModeState::SetFlagBits(uint32_t dwBits) { Word(m_dwFlags).fetch_or(dwBits, std::memory_order_acq_rel); }

void CGameModeState::ClearFlagBits(uint32_t dwBits) { Word(m_dwFlags).fetch_and(~dwBits, std::memory_order_acq_rel); }

uint32_t CGameModeState::GetFlags() const { return Load(m_dwFlags); }
uint32_t CGameModeState::GetSetRequests() const { return Load(m_dwSetRequests); }
uint32_t CGameModeState::GetClearRequests() const { return Load(m_dwClearRequests); }

// --- clock and outcome -------------------------------------------------------------

void CGameModeState::AdvanceBattleClock() {
  // Once every computer officer is halted the clock stands, so the time-up that
  // halted them is not called again.
  if (TestFlags(kGameModeFlagHaltAll)) return;
  ++m_dwFrame;
  // With the default limit, the call that raises the count to 324,000 is the first to report
  // time-up. Later calls report it again until the halt bit is set.
  if (m_dwFrame >= m_dwTimeLimit) OnBattleTimeUp();
}

void CGameModeState::DecideOutcome(int32_t nCode) {
  PostSetRequest(kGameModeFlagBattleOver);
  // Undecided is 5, above the codes 0 to 4, so the first decision is taken. After a 2, a later 4
  // is ignored and a 1 replaces it.
  if (nCode < m_nOutcome) m_nOutcome = nCode;
}

void CGameModeState::BeginRestart() {
  m_dwFrame = 0;
  m_nOutcome = kOutcomeUndecided;
  // One step, so the word never shows the stage unloaded without the set-up bit.
  std::atomic_ref<uint32_t> flags = Word(m_dwFlags);
  uint32_t dwOld = flags.load(std::memory_order_acquire);
  while (!flags.compare_exchange_weak(dwOld, (dwOld & ~kGameModeFlagStageLoaded) | kGameModeFlagSetup,
                                      std::memory_order_acq_rel, std::memory_order_acquire)) {
  }
}

void CGameModeState::EndRestart() {
  std::atomic_ref<uint32_t> flags = Word(m_dwFlags);
  uint32_t dwOld = flags.load(std::memory_order_acquire);
  // The reverse of BeginRestart's exchange: the set-up bit goes and the stage-loaded bit comes in
  // one step, with other bits kept as they are at that moment.
  while (!flags.compare_exchange_weak(dwOld, (dwOld & ~kGameModeFlagSetup) | kGameModeFlagStageLoaded,
                                      std::memory_order_acq_rel, std::memory_order_acquire)) {
  }
}

// --- interim save ------------------------------------------------------------------

void CGameModeState::CaptureForInterimSave(S_GAME_MODE_IMAGE* pImage) {
  // Counted before the image is written, so the save holds the reduced number: 3 left is stored as
  // 2, and 4 (unlimited) stays 4.
  if (m_nSavesLeft != 0 && m_nSavesLeft != kSavesUnlimited) --m_nSavesLeft;
  WriteImage(pImage);
}

void CGameModeState::WriteImage(S_GAME_MODE_IMAGE* pImage) const {
  pImage->m_dwFlags = GetFlags();
  pImage->m_dwSetRequests = GetSetRequests();
  pImage->m_dwClearRequests = GetClearRequests();
  pImage->m_nStage = m_nStage;
  pImage->m_nScenario = m_nScenario;
  pImage->m_nDifficulty = m_nDifficulty;
  pImage->m_nLevel = m_nLevel;
  pImage->m_dwFrame = m_dwFrame;
  pImage->m_dwTimeLimit = m_dwTimeLimit;
  pImage->m_nOutcome = m_nOutcome;
  pImage->m_nSavesLeft = m_nSavesLeft;
}

void CGameModeState::ReadImage(const S_GAME_MODE_IMAGE& image) {
  Word(m_dwFlags).store(image.m_dwFlags & kGameModeFlagsUsed, std::memory_order_release);
  Word(m_dwSetRequests).store(image.m_dwSetRequests & kGameModeFlagsUsed, std::memory_order_release);
  Word(m_dwClearRequests).store(image.m_dwClearRequests & kGameModeFlagsUsed, std::memory_order_release);
  // The image has no previous word, so the masked flag word takes its place.
  m_dwPrevFlags = image.m_dwFlags & kGameModeFlagsUsed;
  m_nStage = ClampMode(image.m_nStage, 0, kFlowStageCount - 1);
  m_nScenario = ClampMode(image.m_nScenario, 0, kFlowScenarioCount - 1);
  m_nDifficulty = ClampMode(image.m_nDifficulty, 0, kDifficultyCount - 1);
  m_nLevel = ClampMode(image.m_nLevel, 0, kBattleLevelCount - 1);
  // The clock and its limit are taken as stored, as neither is used here as an index.
  m_dwFrame = image.m_dwFrame;
  m_dwTimeLimit = image.m_dwTimeLimit;
  m_nOutcome = ClampMode(image.m_nOutcome, 0, kOutcomeUndecided);
  m_nSavesLeft = ClampMode(image.m_nSavesLeft, 0, kSavesUnlimited);
}

// Tests the same ranges that ReadImage clamps to, but reports the first misfit instead of
// correcting it. Flags, clock and time limit are not examined.
const char* FindGameModeImageValueOutOfRange(const S_GAME_MODE_IMAGE& image) {
  if (IsOutsideRange(image.m_nStage, 0, kFlowStageCount - 1)) return "battle: stage";
  if (IsOutsideRange(image.m_nScenario, 0, kFlowScenarioCount - 1)) return "battle: scenario";
  if (IsOutsideRange(image.m_nDifficulty, 0, kDifficultyCount - 1)) return "battle: difficulty";
  if (IsOutsideRange(image.m_nLevel, 0, kBattleLevelCount - 1)) return "battle: level";
  if (IsOutsideRange(image.m_nOutcome, 0, kOutcomeUndecided)) return "battle: outcome";
  if (IsOutsideRange(image.m_nSavesLeft, 0, kSavesUnlimited)) return "battle: interim saves left";
  return nullptr;
}

CGameModeState& GetGameModeState() {
  static CGameModeState s_State;
  return s_State;
}
