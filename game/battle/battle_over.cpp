/*
 * Runs the closing of a decided battle one frame per call, counting frames in the routine's
 * m_dwEndFrame. Each call works out the path again from the battle's outcome, scenario and
 * challenge flag, then lets the still or the voiced path do whatever falls due on that frame.
 * Frame 0 starts the music, later frames bring the banner, the voice and the screen fade, and
 * m_bEndFadeStarted keeps the fade from being started twice. Once that fade has finished, a
 * request to leave the battle is posted; the mode's flags are not changed directly from here.
 */
#include "game/battle/battle_over.h"

#include <cstdint>

#include "actor/action_mgr.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_sound_services.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "game/battle/main_routine.h"
#include "ui/hud/hud_battle_announce.h"

namespace {

// Both frame tables have this many entries, and HasCharacterVoice uses it as the bound for the
// table index and for the voice number alike.
constexpr int32_t kOverCharacterCount = 41;
constexpr uint32_t kOverDefaultVoiceFrame = 90;

// Frames after the battle's end at which each character's closing voice starts.
constexpr uint16_t kOverVictoryVoiceFrame[kOverCharacterCount] = {
    90, 90, 90, 90,  90, 138, 90, 90, 144, 90,  228, 90, 184, 90,  134, 186, 96, 90, 96, 90, 90,
    143, 256, 145, 90, 90, 270, 90, 177, 90, 156, 90, 90, 155, 209, 90,  90, 90, 222, 162, 90};
constexpr uint16_t kOverDefeatVoiceFrame[kOverCharacterCount] = {
    90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 290, 90, 90, 90, 90, 90, 96, 90, 138, 90, 90,
    90, 90, 90, 192, 90, 90, 90, 282, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 114, 90};

// The voices of character v are kOverVoiceBase + 2v (victory) and the one after it.
constexpr uint32_t kOverVoiceBase = 3677;
// The challenge scenario with its own banners and defeat music.
constexpr int32_t kOverChallengeScenario = 47;
constexpr int32_t kOverTrackStill = 23;
constexpr int32_t kOverTrackVictory = 22;
constexpr int32_t kOverTrackDefeat = 24;
constexpr uint32_t kOverMusicStopFadeMs = 200;
constexpr uint32_t kOverMusicEndFadeMs = 400;
// Passed with the track request by the voiced path only; the still path passes 0.
constexpr uint32_t kOverMusicRequestFlag = 1u << 0;
constexpr float kOverFadeSeconds = 0.5f;
constexpr uint32_t kOverBannerFrameStill = 30;
constexpr uint32_t kOverBannerFrameVoiced = 180;
constexpr uint32_t kOverQuietFrame = 180;
constexpr uint32_t kOverSkipFrame = 300;
// With no button pressed the voiced path fades at this frame; from kOverSkipFrame on, a press
// brings the same fade earlier.
constexpr uint32_t kOverFadeFrame = 900;

enum class EOverVoice { kNone, kVictory, kDefeat };

// A decided battle's closing: still (no voice; the screen fades once the music is
// quiet) or voiced (the result music, the player's voice, a timed or skipped fade).
struct S_OVER_PATH {
  // When set, the battle is left without music, banner or fade, and the other fields are not read.
  bool bEndAtOnce;
  bool bVoiced;
  int32_t nBanner;
  int32_t nTrack;
  EOverVoice eVoice;
};

// Maps the outcome to a path. Outcome 3 shows how the flags matter: outside a challenge it gives
// banner 1 with the defeat track, in scenario 47 banner 5 with the defeat track, and in any other
// challenge banner 4 with the victory track and voice.
S_OVER_PATH ChooseOverPath(const CGameModeState& mode) {
  const bool bChallenge = mode.TestFlags(kGameModeFlagChallenge);
  const bool bOwn = mode.m_nScenario == kOverChallengeScenario;
  switch (mode.m_nOutcome) {
    case 0:
      return {false, false, bChallenge ? (bOwn ? 6 : 4) : 2, kOverTrackStill, EOverVoice::kNone};
    case 1:
      // Outcome 1 has no closing in a challenge: the break leads to the return below that ends the
      // battle at once.
      if (bChallenge) break;
      return {false, false, 3, kOverTrackStill, EOverVoice::kNone};
    case 2:
      return {false, true, bChallenge ? 4 : 0, kOverTrackVictory, EOverVoice::kVictory};
    case 3:
    case 4:
      if (!bChallenge) return {false, true, 1, kOverTrackDefeat, EOverVoice::kDefeat};
      if (bOwn) return {false, true, 5, kOverTrackDefeat, EOverVoice::kDefeat};
      return {false, true, 4, kOverTrackVictory, EOverVoice::kVictory};
    default:
      break;
  }
  return {true, false, 0, 0, EOverVoice::kNone};
}

// The character index of the first player's officer; -1 when it has no unit type.
int32_t FirstPlayerCharacter() {
  const int32_t nUnitType = GetPlayerInfo().m_Player[0].m_nUnitType;
  // A negative unit type must be caught before the cast, which would turn it into a huge unsigned
  // index.
  if (nUnitType < 0) return -1;
  const S_UNIT_TYPE* pType = GetUnitTypeData(static_cast<uint32_t>(nUnitType));
  return pType != nullptr ? pType->m_nWord[S_UNIT_TYPE::kWordThird] : -1;
}

bool HasCharacterVoice(int32_t nCharacter) { return nCharacter >= 0 && nCharacter < kOverCharacterCount; }

// The frame at which the character's closing line starts; 90 for a character outside
// the tables, which has no voice.
uint32_t OverVoiceFrame(int32_t nCharacter, bool bVictory) {
  if (!HasCharacterVoice(nCharacter)) return kOverDefaultVoiceFrame;
  const uint16_t* pTable = bVictory ? kOverVictoryVoiceFrame : kOverDefeatVoiceFrame;
  return pTable[nCharacter];
}

// The music's closing: the old track stopped, the path's track asked for and unlocked.
void StartOverMusic(int32_t nTrack, uint32_t dwRequestFlags) {
  if (IBattleSoundServices* p = GetBattleSoundServices()) {
    // The old track fades out over 200 ms, and the stop comes before the request so that it cannot
    // hit the new track.
    p->StopBattleMusic(kOverMusicStopFadeMs);
    p->RequestMusicTrack(nTrack, kBattleMusicVolume, dwRequestFlags);
  }
  // Outside the service check on purpose: the track is unlocked in the game data even when no
  // sound services exist.
  GetGameData()->UnlockMusic(static_cast<uint32_t>(nTrack));
  if (IBattleSoundServices* p = GetBattleSoundServices()) p->FadeOutBattleSoundEffects();
}

void ResetBattlePlayers() {
  if (CActionMgr* pMgr = GetActiveActionMgr()) pMgr->ResetPlayers();
}

bool AnyPlayerPressed(const CGameModeState& mode) {
  if (GetInputRecord(0).pressed != 0) return true;
  // The second player's record counts only in a two-player battle, so a stray press on the other
  // input cannot skip a one-player closing.
  return mode.TestFlags(kGameModeFlagTwoPlayers) && GetInputRecord(1).pressed != 0;
}

// Sets the flag that UpdateBattleOver waits on, so the closing fade has to be started through
// here. The still path passes false for bStopMusic because it has already waited for the music to
// end.
void StartClosingFade(CMainRoutine& routine, bool bStopMusic) {
  StartScreenFade(1, kOverFadeSeconds);
  if (bStopMusic) {
    if (IBattleSoundServices* p = GetBattleSoundServices()) p->StopBattleMusic(kOverMusicEndFadeMs);
  }
  routine.m_bEndFadeStarted = true;
}

void RunStillPath(CMainRoutine& routine, const S_OVER_PATH& path) {
  const uint32_t dwFrame = routine.m_dwEndFrame;
  if (dwFrame == 0) {
    StartOverMusic(path.nTrack, 0);
    ResetBattlePlayers();
  }
  if (dwFrame == kOverBannerFrameStill) CHudBattleAnnounce::Start(path.nBanner);
  // Tested with >= because the music may fall silent on any frame from 180 on; the flag then holds
  // the fade to a single start.
  if (dwFrame >= kOverQuietFrame && !routine.m_bEndFadeStarted && !IsBattleMusicPlaying()) {
    StartClosingFade(routine, false);
  }
}

void RunVoicedPath(CMainRoutine& routine, const S_OVER_PATH& path, const CGameModeState& mode) {
  const uint32_t dwFrame = routine.m_dwEndFrame;
  const bool bVictory = path.eVoice == EOverVoice::kVictory;
  const int32_t nCharacter = FirstPlayerCharacter();
  const bool bHasVoice = HasCharacterVoice(nCharacter);
  if (dwFrame == 0) {
    StartOverMusic(path.nTrack, kOverMusicRequestFlag);
    if (bHasVoice) {
      // Two voices per character, victory first: character 10 gives 3677 + 20 = 3697 for a victory
      // and 3698 for a defeat.
      const uint32_t dwVoice = kOverVoiceBase + 2u * static_cast<uint32_t>(nCharacter) + (bVictory ? 0u : 1u);
      if (IBattleSoundServices* p = GetBattleSoundServices()) p->LoadVoiceInBackground(dwVoice);
    }
    ResetBattlePlayers();
    StopAllVibration();
  }
  // The voice was requested on frame 0 and may still be loading when its frame comes, so this is
  // tried again on each later frame until the flag is set. Character 10 is due at frame 228 after
  // a victory and 290 after a defeat.
  if (!routine.m_bEndVoicePlayed && dwFrame >= OverVoiceFrame(nCharacter, bVictory)) {
    // A character without a voice still closes the battle's sound at the usual frame.
    IBattleSoundServices* p = GetBattleSoundServices();
    if (!bHasVoice) {
      if (p != nullptr) p->SetBattleSoundEndMode();
      routine.m_bEndVoicePlayed = true;
    } else if (p != nullptr && p->IsBackgroundVoiceLoaded()) {
      p->PlayPendingVoice();
      p->SetBattleSoundEndMode();
      routine.m_bEndVoicePlayed = true;
    }
  }
  if (dwFrame == kOverBannerFrameVoiced) CHudBattleAnnounce::Start(path.nBanner);
  // Comes before the skip test: when a button is pressed exactly on frame 900, the flag set here
  // keeps the fade from starting a second time.
  if (dwFrame == kOverFadeFrame && !routine.m_bEndFadeStarted) StartClosingFade(routine, true);
  if (dwFrame >= kOverSkipFrame && !routine.m_bEndFadeStarted && AnyPlayerPressed(mode)) {
    StartClosingFade(routine, true);
  }
}

}  // namespace

void UpdateBattleOver(CMainRoutine& routine) {
  CGameModeState& mode = GetGameModeState();
  // The flag is tested first because a finished fade may be an earlier one, such as the fade that
  // opened the battle.
  if (routine.m_bEndFadeStarted && IsScreenFadeFinished()) {
    StopAllVibration();
    mode.PostSetRequest(kGameModeFlagLeaveBattle);
    return;
  }
  const S_OVER_PATH path = ChooseOverPath(mode);
  if (path.bEndAtOnce) {
    mode.PostSetRequest(kGameModeFlagLeaveBattle);
    return;
  }
  if (path.bVoiced) {
    RunVoicedPath(routine, path, mode);
  } else {
    RunStillPath(routine, path);
  }
  // Counted up only after the path has run, so the first call sees frame 0 and its one-time steps
  // are not missed.
  ++routine.m_dwEndFrame;
}
