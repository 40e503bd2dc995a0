// Key scripts for runs of the built game (TV_HEADLESS_KEYS): each entry "K.F:key" is
// the key pressed on the F-th presented frame of routine kind K's next visit, entries
// used in order. One place for the scripts the executable's run tests and the tour share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample/front/sample_story.h"

namespace game_test {

inline std::string Keys(const std::string& sKeys) { return "TV_HEADLESS_KEYS=" + sKeys; }

// The frame of the battle screen by which the battle's load has ended in every run.
inline constexpr int32_t kBattleLoadedFrame = 1080;

// The loading screen's fade-out after its confirmation, in frames.
inline constexpr int32_t kLoadingFadeOutFrames = 17;

// The battle's pre-battle menu left for the battle: its start row (one up), and the
// loading screen confirmed once, on kBattleLoadedFrame: however long the load took,
// the battle starts on the same frame of the screen (kBattleStartFrame, after the
// loading screen's fade-out), so that keys can be timed on the battle's own frames.
inline constexpr int32_t kBattleStartFrame = kBattleLoadedFrame + kLoadingFadeOutFrames;
inline std::string PreBattleStartOnTheLoadedFrameKeys() {
  return "12.700:Up,12.710:Return,12." + std::to_string(kBattleLoadedFrame) + ":Return";
}

// A one-player battle started as above with its opening flight skipped (F12, three
// frames after the start): with the flight's fade and the opening camera behind it, the
// battle's clock runs from about kBattleClockFrame, so that keys can be timed on the
// battle's clock.
inline constexpr int32_t kBattleClockFrame = kBattleStartFrame + 82;
inline std::string FlightSkippedKeys() { return "12." + std::to_string(kBattleStartFrame + 3) + ":F12"; }

// A battle decided on its clock after dwDecidedSeconds (counted from
// kBattleClockFrame) closes with its voiced closing, which a press may cut short once
// its first 300 frames are over: the press comes 40 frames later.
inline std::string ClosingCutKeys(uint32_t dwDecidedSeconds) {
  return "12." + std::to_string(kBattleClockFrame + static_cast<int32_t>(dwDecidedSeconds) * 60 + 340) + ":R";
}

// The attract movies skipped: back on each of the first three (the logo and the first
// movie cannot be skipped; the third's skip ends the movies). The title then shows its
// menu at once, without the press-start stage.
inline const std::string kSkipAttractMoviesKeys = "0.20:Escape,0.20:Escape,0.20:Escape";

// The story continued from the save's used slot: start pressed, the story entry, its
// load row, the slot.
inline const std::string kStoryLoadKeys = "1.60:Return,1.200:Return,1.300:Return,9.80:Return";
// The narration's two pages typed out and turned.
inline const std::string kNarrationKeys = "5.200:Return,5.204:Return,5.212:Return,5.216:Return";

// A run into the title, the attract movies skipped, closed on the title's 30th frame: a
// close counted in the title's own frames ends every run at the same point. The frame
// limit only stops a run that never reaches the title.
inline const std::vector<std::string> kRunToTheTitle = {"TV_HEADLESS_FRAMES=6000",
                                                        Keys(kSkipAttractMoviesKeys + ",1.30:Close")};

// The options from the title, page by page: back skips the second opening movie (the
// logo and the first one cannot be skipped); the sound page's music test plays track 25
// (list entry 29, eleven steps left of the first); the display page steps the
// resolution down from the first run's 800x600 and keeps it at the confirmation; on the
// key configuration page player 1 declines the gamepad auto-setup and binds Q to the
// first action of the key list; the save page saves; the screen ends with 0 and the
// title quits.
inline std::string OptionsKeys() {
  std::string sKeys = "0.20:Escape,0.20:Escape,0.20:Escape,1.100:Up,1.140:Up,1.180:Return,"
                      "10.60:Down,10.62:Down,10.64:Return,10.110:Down,10.112:Down,10.114:Down";
  for (int32_t iFrame = 116; iFrame <= 136; iFrame += 2) sKeys += ",10." + std::to_string(iFrame) + ":Left";
  // Sound page left; the display page: the resolution one step down, the box's yes, back.
  sKeys += ",10.140:Return,10.200:Escape,10.245:Down,10.247:Down,10.249:Return,10.301:Left,10.351:Left,10.356:Return,"
           "10.401:Escape";
  // Key configuration: player 1, the key list row, no to the auto-setup, its notice, the
  // first action captured as Q; back to the player choice and the top menu.
  sKeys += ",10.451:Up,10.453:Up,10.455:Up,10.457:Return,10.511:Return,10.561:Down,10.563:Down,10.565:Down,"
           "10.567:Return,10.621:Return,10.671:Return,10.731:Return,10.751:Q,10.801:Escape,10.871:Escape,10.951:Escape";
  // The save page saves; the options are left and the title quits.
  sKeys += ",10.1011:Down,10.1013:Down,10.1015:Return,10.1058:Return,10.1063:Return,10.1088:Return,10.1103:Escape,"
           "10.1151:Escape,1.120:Down,1.150:Return";
  return Keys(sKeys);
}

// The attract movies skipped, the title's dictionary entry (three up from the story),
// every category in menu order:
// the chronicle (a chapter chosen), the persons (the second person, the first has no
// links), the picture entries, the terms and the sets; on each page the link list
// opens, its first link's popup opens and closes, the list closes and the page is left
// for the top menu. Then back to the title, whose quit entry ends the game. A page that
// did not follow its keys would leave the rest of the script astray and the screen
// would not end with 0.
inline std::string DictionaryKeys() {
  std::string sKeys = kSkipAttractMoviesKeys + ",1.60:Up,1.100:Up,1.140:Up,1.180:Return";
  sKeys += ",16.90:Return,16.200:Return,16.300:Tab,16.330:Return,16.360:Escape,16.390:Escape,16.420:Escape,16.480:Escape";
  sKeys += ",16.560:Down,16.570:Return,16.640:Down,16.670:Tab,16.700:Return,16.730:Escape,16.760:Escape,16.790:Escape";
  sKeys += ",16.870:Down,16.880:Return,16.990:Tab,16.1020:Return,16.1050:Escape,16.1080:Escape,16.1110:Escape";
  sKeys += ",16.1190:Down,16.1200:Return,16.1280:Tab,16.1310:Return,16.1340:Escape,16.1370:Escape,16.1400:Escape";
  sKeys += ",16.1480:Down,16.1490:Return,16.1600:Tab,16.1630:Return,16.1660:Escape,16.1690:Escape,16.1720:Escape,"
           "16.1800:Escape,1.60:Down,1.100:Down,1.140:Return";
  return Keys(sKeys);
}

// The camp's own keys: the officer page opened and left, the top menu left for the
// title (the camp on its cursor).
inline const std::string kCampKeys = "15.100:Return,15.300:Escape,15.400:Down,15.440:Escape";
// The attract movies skipped, the title's camp entry (four up from the story) and the
// camp's keys; the title's quit entry, three down from the camp, ends the game.
inline const std::string kCampFromTheTitleKeys =
    kSkipAttractMoviesKeys + ",1.60:Up,1.100:Up,1.140:Up,1.180:Up,1.220:Return," + kCampKeys;
inline std::string CampKeys() { return Keys(kCampFromTheTitleKeys + ",1.60:Down,1.100:Down,1.140:Down,1.180:Return"); }

// With a used save slot the story entry offers loading (the attract movies skipped):
// the load screen, back to the title, whose quit entry ends the game.
inline std::string LoadScreenAndBackKeys() {
  return Keys(kSkipAttractMoviesKeys + ",1.60:Return,1.160:Return,9.80:Escape,1.60:Up,1.100:Return");
}

// The story from the title (the attract movies skipped): a second player joins the campaign select with F12, a
// campaign and a difficulty are confirmed, the second player's character select, the
// narration's two pages typed out and turned, the campaign's movie and its first
// battle, closed on the battle screen's 600th frame (the loading takes about 200 of
// them).
inline std::string StoryIntoTheFirstBattleKeys() {
  return Keys(kSkipAttractMoviesKeys +
              ",1.60:Return,2.70:F12,2.80:Return,2.100:Return,3.120:Return,5.200:Return,5.204:Return,"
              "5.212:Return,5.216:Return,12.600:Close");
}

// Free mode's interim save, the attract movies skipped: scenario 0 at difficulty 1 and
// a character chosen (free mode is one down on the title's menu), the pre-battle menu
// left for the battle, its opening flight skipped, the pause 40 frames into the
// battle's clock, the interim save (row 5, yes, its notice), then quit (row 5 of the
// list without the save, no moved to yes) ends the battle with 2; back on the title
// the quit entry ends the game.
inline std::string InterimSaveKeys() {
  const auto At = [](int32_t iAfterPause, const char* pszKey) {
    return ",12." + std::to_string(kBattleClockFrame + 40 + iAfterPause) + ":" + pszKey;
  };
  std::string sKeys = kSkipAttractMoviesKeys +
                      ",1.60:Down,1.100:Return,4.80:Return,4.120:Return,4.160:Return,3.100:Return," +
                      PreBattleStartOnTheLoadedFrameKeys() + "," + FlightSkippedKeys() + At(0, "Escape");
  for (int32_t iFrame = 100; iFrame <= 116; iFrame += 4) sKeys += At(iFrame, "Down");
  sKeys += At(130, "Return") + At(200, "Return") + At(300, "Return");
  for (int32_t iFrame = 400; iFrame <= 416; iFrame += 4) sKeys += At(iFrame, "Down");
  sKeys += At(430, "Return") + At(480, "Left") + At(500, "Return") + ",1.60:Up,1.100:Return";
  return Keys(sKeys);
}

// Free mode's second battle (scenario 1, one down in the battle list) with the first
// character, the attract movies skipped: in the pre-battle menu the character's horse
// page gives the player the first horse, the menus are left and the loading screen
// confirmed once its load has ended; the opening flight is skipped, the battle is won
// by the clock and its closing cut short. The result screen's pages
// and its save question take decide (the screen ends after the 24th), and the title's
// quit entry (two up from free mode) ends the game.
inline std::string FreeWinKeys() {
  std::string sKeys = kSkipAttractMoviesKeys +
                      ",1.60:Down,1.100:Return,4.70:Down,4.100:Return,4.140:Return,4.180:Return,"
                      "3.100:Return,12.300:Return,12.360:Down,12.400:Return,12.460:Return,12.520:Escape,12.580:Escape,"
                      "12.640:Up,12.650:Return,12." +
                      std::to_string(kBattleLoadedFrame) + ":Return," + FlightSkippedKeys() + "," +
                      ClosingCutKeys(tools::kSampleStoryBattleWonSeconds);
  for (int32_t iFrame = 100; iFrame <= 790; iFrame += 30) sKeys += ",11." + std::to_string(iFrame) + ":Return";
  sKeys += ",1.100:Up,1.140:Up,1.180:Return";
  return Keys(sKeys);
}

// The challenge's battle has no pre-battle menu: its loading screen is confirmed once,
// on the frame by which its load has ended in every run, and the battle (without an
// opening flight) starts with its clock after the loading screen's fade-out.
inline constexpr int32_t kChallengeLoadedFrame = 340;
inline constexpr int32_t kChallengeClockFrame = kChallengeLoadedFrame + kLoadingFadeOutFrames;

// The challenge from the title, the attract movies skipped (the challenge two down on
// the title's menu): the course select turned down twice to course 2 (ranked by the
// time a win takes), the first character, the battle's loading screen confirmed; the
// battle, won by the clock after dwWonSeconds, has its closing cut short; the challenge
// result counts the time, saves it (yes), and its menu's leave row (three down) returns
// to the title, whose quit entry (three up from the challenge) ends the game.
inline std::string ChallengeKeys(uint32_t dwWonSeconds) {
  return Keys(kSkipAttractMoviesKeys +
              ",1.60:Down,1.100:Down,1.140:Return,14.100:Down,14.140:Down,14.200:Return,3.100:Return,12." +
              std::to_string(kChallengeLoadedFrame) + ":Return,12." +
              std::to_string(kChallengeClockFrame + static_cast<int32_t>(dwWonSeconds) * 60 + 340) +
              ":R,17.100:Return,17.160:Return,17.220:Return,17.280:Return,17.400:Return,17.480:Down,17.500:Down,"
              "17.520:Down,17.560:Return,1.100:Up,1.140:Up,1.180:Up,1.240:Return");
}

}  // namespace game_test
