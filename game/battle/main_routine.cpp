#include "game/battle/main_routine.h"

#include "battle/state/core/game_mode_state.h"

// Scaffolding: the routine's phases and transitions are being built.
void CMainRoutine::Init(void* pArgs) { m_pArgs = static_cast<S_BATTLE_ARGS*>(pArgs); m_iResult = 2; }
void CMainRoutine::Release() {}
void CMainRoutine::Update() {}
void CMainRoutine::Draw() {}
int32_t CMainRoutine::Run() { return m_iResult; }
int32_t CMainRoutine::CommitPhaseRequests() { return m_nPhase; }
void CMainRoutine::SwitchPhase(int32_t nWanted) { m_nPhase = nWanted; }
void CMainRoutine::OnPauseOpened() {}
void CMainRoutine::OnPauseClosed() {}
void CMainRoutine::OnBriefingClosed() {}
void CMainRoutine::OnMovieStarts() {}
void CMainRoutine::OnMovieEnded() {}
void CMainRoutine::OnRestartDone() {}
void CMainRoutine::RecoverFromDeviceReset() {}
void CMainRoutine::DrawMenuPicture(void (*)()) {}
void CMainRoutine::DrawMoviePicture() {}
void RefreshBattleModeSwitches() {}
void RegisterBattleScreen() {}
