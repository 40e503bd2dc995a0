// Recording doubles of the three seams the battle screen calls through: the effects,
// the sound managers with the movie player, and the battle menus. Each call is written
// as one line ("sound: SetBattleVolumeFactor 0.5 200") into one shared log, so a test
// sees the order across the three. Menu answers and movie state are scripted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "battle/services/battle_effect_services.h"
#include "battle/services/battle_sound_services.h"
#include "screens/battle_menus.h"

namespace battle_screen_test {

// Turns calls made through three service interfaces into text lines held in one vector. Each
// double appends through the CSeamLog pointer it was constructed with, so handing the same log to
// all of them is what puts their calls in one order. Their public fields work both ways: a test
// sets them to choose answers, and some calls change them so that later getters agree. Getters and
// the menu Update calls add no line, so polling does not fill the log.
class CSeamLog {
 public:
  void Add(const std::string& line) { m_Lines.push_back(line); }
  // Formats into a fixed buffer; snprintf cuts a line at 255 characters instead of overrunning it.
  // The arguments go through C varargs, so each must match its conversion in the format, which is
  // not checked here.
  template <class... A>
  void Addf(const char* pszFormat, A... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), pszFormat, args...);
    m_Lines.emplace_back(buffer);
  }
  // Nothing here empties the list, so lines pile up until the test clears it.
  std::vector<std::string> m_Lines;
};

class CEffectRecordingDouble : public IBattleEffectServices {
 public:
  explicit CEffectRecordingDouble(CSeamLog* pLog) : m_pLog(pLog) {}
  void PlayItemEffect(uint32_t dwItem) override { m_pLog->Addf("effect: PlayItemEffect %u", dwItem); }
  void StartBattleEffects() override { m_pLog->Add("effect: StartBattleEffects"); }
  void BeginBattleEffectSteps() override { m_pLog->Add("effect: BeginBattleEffectSteps"); }
  void RestartBattleEffects() override { m_pLog->Add("effect: RestartBattleEffects"); }
  void EndBattleEffects() override { m_pLog->Add("effect: EndBattleEffects"); }
  // The value is stored even when logging is off, so a test can silence this call and still read
  // the last state from m_bFrameShown.
  void SetEffectFrameShown(bool bShown) override {
    m_bFrameShown = bShown;
    if (m_bLogFrameShown) m_pLog->Addf("effect: SetEffectFrameShown %d", bShown ? 1 : 0);
  }
  void CreateEffectChannels() override { m_pLog->Add("effect: CreateEffectChannels"); }
  void ReleaseEffectChannels() override { m_pLog->Add("effect: ReleaseEffectChannels"); }
  // The pointer is logged only as present or null, because an address changes from run to run and
  // could not be compared with expected text.
  void SetupEffectTargets(void* pCapture) override {
    m_pLog->Addf("effect: SetupEffectTargets %s", pCapture ? "capture" : "null");
  }
  void ReleaseEffectTargets() override { m_pLog->Add("effect: ReleaseEffectTargets"); }
  void RebuildEffectDeviceResources() override { m_pLog->Add("effect: RebuildEffectDeviceResources"); }
  // The mode is kept so that GetEnginePostEffectViewMode reports it until ReleaseEnginePostEffects
  // puts back 2, the value the field starts with.
  void CreateEnginePostEffects(int32_t nViewMode) override {
    m_nViewMode = nViewMode;
    m_pLog->Addf("effect: CreateEnginePostEffects %d", nViewMode);
  }
  void ReleaseEnginePostEffects() override {
    m_nViewMode = 2;
    m_pLog->Add("effect: ReleaseEnginePostEffects");
  }
  int32_t GetEnginePostEffectViewMode() override { return m_nViewMode; }
  void UpdateEffectHub() override { m_pLog->Add("effect: UpdateEffectHub"); }
  void StepPostEffectControl() override { m_pLog->Add("effect: StepPostEffectControl"); }
  void StepEffectView(int32_t nView) override { m_pLog->Addf("effect: StepEffectView %d", nView); }
  void BeginPostEffectView(int32_t nView) override { m_pLog->Addf("effect: BeginPostEffectView %d", nView); }
  // %g drops trailing zeros, so expected lines must read "0.5" for 0.5f and "1" for 1.0f.
  void SetPostEffectViewFactor(int32_t nView, float fFactor) override {
    m_pLog->Addf("effect: SetPostEffectViewFactor %d %g", nView, static_cast<double>(fFactor));
  }
  void ApplyPostEffectView(int32_t nView) override { m_pLog->Addf("effect: ApplyPostEffectView %d", nView); }
  void DrawEffects(int32_t nView) override { m_pLog->Addf("effect: DrawEffects %d", nView); }

  // Not owned and used without a null check: the log must exist before the double and outlive its
  // last call.
  CSeamLog* m_pLog;
  bool m_bFrameShown = false;
  bool m_bLogFrameShown = true;
  int32_t m_nViewMode = 2;
};

class CSoundRecordingDouble : public IBattleSoundServices {
 public:
  explicit CSoundRecordingDouble(CSeamLog* pLog) : m_pLog(pLog) {}
  bool IsBattleMusicPlaying() override { return m_bMusicPlaying; }
  void StopBattleMusic(uint32_t dwFadeMs) override { m_pLog->Addf("sound: StopBattleMusic %u", dwFadeMs); }
  // Only logs. It changes neither m_bMusicPlaying nor m_nPlayingTrack, so a test that wants the
  // music to appear started sets those fields itself.
  void RequestBattleMusic(int32_t nTrack, float fVolume) override {
    m_pLog->Addf("sound: RequestBattleMusic %d %g", nTrack, static_cast<double>(fVolume));
  }
  int32_t GetPlayingBattleMusicTrack() override { return m_nPlayingTrack; }
  void PlaySoundEffect(uint32_t dwEffect, float fVolume, uint32_t dwPriority) override {
    m_pLog->Addf("sound: PlaySoundEffect %u %g %u", dwEffect, static_cast<double>(fVolume), dwPriority);
  }
  // Shares m_bLogSoundStep with UpdateBattleSoundManager, so clearing that one flag silences both
  // calls and leaves the other sound lines in place.
  void StepBattleSoundFrame() override {
    if (m_bLogSoundStep) m_pLog->Add("sound: StepBattleSoundFrame");
  }
  void UpdateBattleSoundManager() override {
    if (m_bLogSoundStep) m_pLog->Add("sound: UpdateBattleSoundManager");
  }
  void SetBattleVolumeFactor(float fFactor, uint32_t dwFadeMs) override {
    m_pLog->Addf("sound: SetBattleVolumeFactor %g %u", static_cast<double>(fFactor), dwFadeMs);
  }
  void MuteGameSounds(bool bMute) override { m_pLog->Addf("sound: MuteGameSounds %d", bMute ? 1 : 0); }
  void FadeOutBattleSoundEffects() override { m_pLog->Add("sound: FadeOutBattleSoundEffects"); }
  void StopVoices() override { m_pLog->Add("sound: StopVoices"); }
  void RequestMusicTrack(int32_t nTrack, float fVolume, uint32_t dwFlags) override {
    m_pLog->Addf("sound: RequestMusicTrack %d %g %u", nTrack, static_cast<double>(fVolume), dwFlags);
  }
  void SaveAndStopMusic() override { m_pLog->Add("sound: SaveAndStopMusic"); }
  void RestartSavedMusic() override { m_pLog->Add("sound: RestartSavedMusic"); }
  void CreateBattleSoundManager() override { m_pLog->Add("sound: CreateBattleSoundManager"); }
  void DestroyBattleSoundManager() override { m_pLog->Add("sound: DestroyBattleSoundManager"); }
  void SetBattleSoundEndMode() override { m_pLog->Add("sound: SetBattleSoundEndMode"); }
  bool LoadVoiceInBackground(uint32_t dwVoice) override {
    m_pLog->Addf("sound: LoadVoiceInBackground %u", dwVoice);
    // The pending flag is overwritten, not merged: a load that is refused also drops a voice left
    // pending by an earlier load.
    m_bVoicePending = m_bVoiceLoadStarts;
    return m_bVoiceLoadStarts;
  }
  // Independent of LoadVoiceInBackground. It is true by default, so a load looks finished at once;
  // a test clears m_bVoiceLoaded to hold the caller in its waiting state.
  bool IsBackgroundVoiceLoaded() override { return m_bVoiceLoaded; }
  bool PlayPendingVoice() override {
    m_pLog->Add("sound: PlayPendingVoice");
    // The old value is read before the flag is cleared, so one successful load gives true for the
    // first play and false for a second.
    const bool bWas = m_bVoicePending;
    m_bVoicePending = false;
    return bWas;
  }
  void ResetMoviePlayer(int32_t nMode, bool bSubtitles) override {
    m_pLog->Addf("sound: ResetMoviePlayer %d %d", nMode, bSubtitles ? 1 : 0);
  }
  void OpenMovie(uint32_t dwMovie) override {
    m_pLog->Addf("sound: OpenMovie %u", dwMovie);
    // With m_bMovieRunsWhenOpened false, the movie already reads as not running right after it is
    // opened. Otherwise it runs until CloseMovie or the test clears the flag, since UpdateMovie
    // never ends it.
    m_bMovieRunning = m_bMovieRunsWhenOpened;
  }
  void UpdateMovie() override { m_pLog->Add("sound: UpdateMovie"); }
  bool IsMovieRunning() override { return m_bMovieRunning; }
  void CloseMovie() override {
    m_pLog->Add("sound: CloseMovie");
    m_bMovieRunning = false;
  }
  void DrawMovie() override { m_pLog->Add("sound: DrawMovie"); }
  bool IsMovieSubtitleOn() override { return m_bSubtitles; }

  CSeamLog* m_pLog;
  bool m_bMusicPlaying = false;
  int32_t m_nPlayingTrack = -1;
  bool m_bLogSoundStep = true;
  bool m_bVoiceLoadStarts = true;
  bool m_bVoicePending = false;
  bool m_bVoiceLoaded = true;
  bool m_bMovieRunsWhenOpened = true;
  bool m_bMovieRunning = false;
  bool m_bSubtitles = false;
};

// Menus with scripted answers: each Update takes the front of its queue, 0 when the
// queue is empty (the menu keeps running).
class CMenusRecordingDouble : public IBattleMenus {
 public:
  explicit CMenusRecordingDouble(CSeamLog* pLog) : m_pLog(pLog) {}
  // The call is logged before the answer is given, so a failed creation still shows in the log.
  // m_bCreateSucceeds is shared by the three Create methods; to fail just one, a test must change
  // it between calls.
  bool CreateLoadingScreen() override {
    m_pLog->Add("menus: CreateLoadingScreen");
    return m_bCreateSucceeds;
  }
  void DestroyLoadingScreen() override { m_pLog->Add("menus: DestroyLoadingScreen"); }
  void BeginLoadingScreen() override { m_pLog->Add("menus: BeginLoadingScreen"); }
  // No line is written for an update. What is left in the queue shows how many scripted answers
  // were used.
  int32_t UpdateLoadingScreen() override { return Take(&m_LoadingAnswers); }
  void DrawLoadingScreen() override { m_pLog->Add("menus: DrawLoadingScreen"); }
  bool CreatePauseMenu() override {
    m_pLog->Add("menus: CreatePauseMenu");
    return m_bCreateSucceeds;
  }
  void ReleasePauseMenu() override { m_pLog->Add("menus: ReleasePauseMenu"); }
  // The mode stays readable through GetPauseMenuMode after ReleasePauseMenu, as only another open
  // changes it.
  void OpenPauseMenu(int32_t nMode) override {
    m_nPauseMode = nMode;
    m_pLog->Addf("menus: OpenPauseMenu %d", nMode);
  }
  int32_t GetPauseMenuMode() override { return m_nPauseMode; }
  int32_t UpdatePauseMenu() override { return Take(&m_PauseAnswers); }
  void DrawPauseMenu() override { m_pLog->Add("menus: DrawPauseMenu"); }
  bool CreateTimedBattleMenu() override {
    m_pLog->Add("menus: CreateTimedBattleMenu");
    return m_bCreateSucceeds;
  }
  void DestroyTimedBattleMenu() override { m_pLog->Add("menus: DestroyTimedBattleMenu"); }
  void OpenTimedBattleMenu() override { m_pLog->Add("menus: OpenTimedBattleMenu"); }
  int32_t UpdateTimedBattleMenu() override { return Take(&m_TimedAnswers); }
  void DrawTimedBattleMenu() override { m_pLog->Add("menus: DrawTimedBattleMenu"); }

  // A queue of 0, 0, 3 answers 0, 0, 3 and then 0 from there on, so leading zeros delay an answer
  // by that many updates. The empty check must come first, because front and pop_front on an empty
  // deque are undefined.
  static int32_t Take(std::deque<int32_t>* pQueue) {
    if (pQueue->empty()) return 0;
    const int32_t n = pQueue->front();
    pQueue->pop_front();
    return n;
  }

  CSeamLog* m_pLog;
  bool m_bCreateSucceeds = true;
  int32_t m_nPauseMode = kPauseMenuInBattle;
  // One queue per menu, so answers meant for one menu cannot be used up by another.
  std::deque<int32_t> m_LoadingAnswers;
  std::deque<int32_t> m_PauseAnswers;
  std::deque<int32_t> m_TimedAnswers;
};

}  // namespace battle_screen_test
