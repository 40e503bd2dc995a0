/*
 * Drives the battle result routine frame by frame against a game data and game flow shared by the
 * whole program. SetUp copies both aside and writes a blank one-player start; a test then fills in
 * players, starts the routine and steps it. The waiting and play-through helpers are loops over
 * Step, so input reaches the routine by a single path. TearDown puts the copies back.
 */
#include "tests/screens/result/result_fixture.h"

#include <algorithm>

#include "app/save/chara_record.h"

namespace result_test {

void ResultTest::SetUp() {
  ScreenHarnessTest::SetUp();
  if (HasFatalFailure()) return;
  ASSERT_NE(CMessageBox::Create(), nullptr);
  m_pSavedData = std::make_unique<CGameData>(*GetGameData());
  m_pSavedFlow = std::make_unique<CGameFlow>(*GetGameFlow());
  *GetGameData() = CGameData();
  for (S_HORSE_RECORD& horse : GetGameData()->m_aHorseRecord) horse = S_HORSE_RECORD{};
  CGameFlow& flow = *GetGameFlow();
  ResetBattleResult(&flow.m_RewardsRecord);
  flow.m_iMode = 3;
  flow.m_iPlayers = 1;
  // Both slots start with no character and a horse index one past the last record; SetUpPlayer
  // fills in the character only.
  flow.m_aiCharacterId[0] = flow.m_aiCharacterId[1] = static_cast<int32_t>(kCharaNone);
  flow.m_aiHorse[0] = flow.m_aiHorse[1] = static_cast<int32_t>(kHorseRecordCount);
  m_pSavedSe = GetUiSoundServices();
  RegisterUiSoundServices(&m_Se);
  RegisterScreenMusic(&m_Music);
  m_pSavedHost = GetRoutineHost();
  SetRoutineHost(&m_Host);
}

void ResultTest::TearDown() {
  // Released first, while the doubles the routine ran with are still registered.
  m_Routine.Release();
  SetRoutineHost(m_pSavedHost);
  RegisterScreenMusic(nullptr);
  RegisterUiSoundServices(m_pSavedSe);
  // SetUp may return before the copies exist, and TearDown runs even then.
  if (m_pSavedData) *GetGameData() = *m_pSavedData;
  if (m_pSavedFlow) *GetGameFlow() = *m_pSavedFlow;
  CMessageBox::Destroy();
  ScreenHarnessTest::TearDown();
}

void ResultTest::SetUpPlayer(uint32_t dwPlayer, uint32_t dwCharacter, uint32_t dwLevel) {
  CGameFlow& flow = *GetGameFlow();
  S_CHARA_RECORD& data = GetGameData()->m_aCharaRecord[dwCharacter];
  data = S_CHARA_RECORD{};
  data.m_dwCharaId = dwCharacter;
  // Level 10 takes threshold 9; level 0 is apart because 0 - 1 would wrap round.
  data.m_dwExperience = dwLevel == 0 ? 0 : GetExperienceThreshold(dwLevel - 1);
  data.m_dwLevel = 0;
  data.UpdateLevel();
  flow.m_aCharacter[dwPlayer] = data;
  flow.m_aiCharacterId[dwPlayer] = static_cast<int32_t>(dwCharacter);
  flow.m_iPlayers = std::max<int32_t>(flow.m_iPlayers, static_cast<int32_t>(dwPlayer) + 1);
}

void ResultTest::GainLevels(uint32_t dwPlayer, uint32_t dwLevels) {
  S_CHARA_RECORD& record = GetGameFlow()->m_aCharacter[dwPlayer];
  // Level 10 raised by 2 takes threshold 11; the game data's record keeps the old level.
  record.m_dwExperience = GetExperienceThreshold(record.m_dwLevel + dwLevels - 1);
  record.UpdateLevel();
}

void ResultTest::Step(uint64_t qwPressed, uint64_t qwHeld, uint64_t qwRepeat, uint32_t dwPlayer) {
  Frame(
      [&] {
        // Both records are rewritten each frame, so no bits linger from the frame before.
        for (uint32_t p = 0; p < 2; ++p) {
          S_INPUT_RECORD& input = GetInputRecord(p);
          input.pressed = p == dwPlayer ? qwPressed : 0;
          input.held = p == dwPlayer ? (qwHeld | qwPressed) : 0;
          input.repeat = p == dwPlayer ? qwRepeat : 0;
          input.moveX = input.moveY = 127;
        }
        m_Routine.Update();
      },
      [&] { m_Routine.Draw(); });
}

bool ResultTest::RunUntil(const std::function<bool()>& pred, uint32_t dwMax) {
  for (uint32_t i = 0; i < dwMax; ++i) {
    if (pred()) return true;
    Step();
  }
  // The last step may have fulfilled the condition.
  return pred();
}

bool ResultTest::RunUntilSub(uint32_t dwState, int32_t nSub, uint32_t dwMax) {
  return RunUntil([&] { return m_Routine.m_dwState == dwState && m_Routine.m_nSub == nSub; }, dwMax);
}

std::vector<S_VISIT> ResultTest::PlayThrough(uint32_t dwMax) {
  std::vector<S_VISIT> aVisits;
  for (uint32_t i = 0; i < dwMax && !m_Routine.IsFinished(); ++i) {
    const S_VISIT visit{m_Routine.m_dwState, m_Routine.m_dwPlayer};
    if (aVisits.empty() || !(aVisits.back() == visit)) aVisits.push_back(visit);
    // The horse reward page, the unlocks and the save read player 0.
    const bool bShared = visit.dwState >= CResultRoutine::kStateHorses;
    // Decide goes down on odd frames only, so each press is a fresh one.
    Step(i % 2 == 1 ? kDecide : 0, 0, 0, bShared ? 0 : visit.dwPlayer);
  }
  return aVisits;
}

}  // namespace result_test
