// Key scripts for runs of the built game (TV_HEADLESS_KEYS): each entry "K.F:key" is
// the key pressed on the F-th presented frame of routine kind K's next visit, entries
// used in order. One place for the scripts the executable's run tests and the tour share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace game_test {

inline std::string Keys(const std::string& sKeys) { return "TV_HEADLESS_KEYS=" + sKeys; }

// The frame of the battle screen by which the battle's load has ended in every run.
inline constexpr int32_t kBattleLoadedFrame = 1080;

// The battle's pre-battle menu left for the battle: its start row (one up), then a
// press every half second until the load behind it has ended and the battle starts.
inline std::string PreBattleStartKeys() {
  std::string sKeys = "12.700:Up,12.710:Return";
  for (int32_t iFrame = 780; iFrame <= kBattleLoadedFrame; iFrame += 30) {
    sKeys += ",12." + std::to_string(iFrame) + ":Return";
  }
  return sKeys;
}

// The pre-battle menu left as above, but the loading screen confirmed once, on
// kBattleLoadedFrame: however long the load took, the battle starts on the same frame
// of the screen (kBattleStartFrame, after the loading screen's fade-out), so that keys
// can be timed on the battle's own frames.
inline constexpr int32_t kBattleStartFrame = kBattleLoadedFrame + 17;
inline std::string PreBattleStartOnTheLoadedFrameKeys() {
  return "12.700:Up,12.710:Return,12." + std::to_string(kBattleLoadedFrame) + ":Return";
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

// A run through the attract loop's movies into the title, closed on the title's 30th
// frame. The movies present a frame about every millisecond of their length (the run is
// on the virtual clock), so they take thousands of frames; a close counted in the
// title's own frames ends every run at the same point. The frame limit only stops a run
// that never reaches the title.
inline const std::vector<std::string> kRunToTheTitle = {"TV_HEADLESS_FRAMES=6000", "TV_HEADLESS_KEYS=1.30:Close"};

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

// The title's dictionary entry (three up from the story), every category in menu order:
// the chronicle (a chapter chosen), the persons (the second person, the first has no
// links), the picture entries, the terms and the sets; on each page the link list
// opens, its first link's popup opens and closes, the list closes and the page is left
// for the top menu. Then back to the title, whose quit entry ends the game. A page that
// did not follow its keys would leave the rest of the script astray and the screen
// would not end with 0.
inline std::string DictionaryKeys() {
  std::string sKeys = "1.60:Return,1.200:Up,1.240:Up,1.280:Up,1.320:Return";
  sKeys += ",16.90:Return,16.200:Return,16.300:Tab,16.330:Return,16.360:Escape,16.390:Escape,16.420:Escape,16.480:Escape";
  sKeys += ",16.560:Down,16.570:Return,16.640:Down,16.670:Tab,16.700:Return,16.730:Escape,16.760:Escape,16.790:Escape";
  sKeys += ",16.870:Down,16.880:Return,16.990:Tab,16.1020:Return,16.1050:Escape,16.1080:Escape,16.1110:Escape";
  sKeys += ",16.1190:Down,16.1200:Return,16.1280:Tab,16.1310:Return,16.1340:Escape,16.1370:Escape,16.1400:Escape";
  sKeys += ",16.1480:Down,16.1490:Return,16.1600:Tab,16.1630:Return,16.1660:Escape,16.1690:Escape,16.1720:Escape,"
           "16.1800:Escape,1.60:Down,1.100:Down,1.140:Return";
  return Keys(sKeys);
}

// The title's camp entry (four up from the story): the officer page opened and left,
// the top menu left for the title (the camp on its cursor), whose quit entry, three
// down, ends the game.
inline const std::string kCampFromTheTitleKeys =
    "1.60:Return,1.200:Up,1.240:Up,1.280:Up,1.320:Up,1.360:Return,15.100:Return,15.300:Escape,15.400:Down,"
    "15.440:Escape";
inline std::string CampKeys() { return Keys(kCampFromTheTitleKeys + ",1.60:Down,1.100:Down,1.140:Down,1.180:Return"); }

// With a used save slot the story entry offers loading: the load screen, back to the
// title, whose quit entry ends the game.
inline std::string LoadScreenAndBackKeys() {
  return Keys("1.60:Return,1.200:Return,1.300:Return,9.80:Escape,1.60:Up,1.100:Return");
}

// The story from the title: a second player joins the campaign select with F12, a
// campaign and a difficulty are confirmed, the second player's character select, the
// narration's two pages typed out and turned, the campaign's movie (missing: it ends
// with 0) and its first battle, closed on the battle screen's 600th frame (the loading
// takes about 200 of them).
inline std::string StoryIntoTheFirstBattleKeys() {
  return Keys("1.60:Return,1.200:Return,2.70:F12,2.80:Return,2.100:Return,3.120:Return,5.200:Return,5.204:Return,"
              "5.212:Return,5.216:Return,12.600:Close");
}

// Free mode's interim save: scenario 0 at difficulty 1 and a character chosen, the
// pre-battle menu left open long enough for the battle's load to end behind it, start,
// the pause once the battle's opening is over, the interim save (row 5, yes, its
// notice), then quit (row 5 of the list without the save, no moved to yes) ends the
// battle with 2; back on the title the quit entry ends the game.
inline std::string InterimSaveKeys() {
  std::string sKeys = "1.60:Return,1.200:Down,1.240:Return,4.80:Return,4.120:Return,4.160:Return,3.100:Return," +
                      PreBattleStartKeys() + ",12.1700:Escape";
  for (int32_t iFrame = 1800; iFrame <= 1816; iFrame += 4) sKeys += ",12." + std::to_string(iFrame) + ":Down";
  sKeys += ",12.1830:Return,12.1900:Return,12.2000:Return";
  for (int32_t iFrame = 2100; iFrame <= 2116; iFrame += 4) sKeys += ",12." + std::to_string(iFrame) + ":Down";
  sKeys += ",12.2130:Return,12.2180:Left,12.2200:Return,1.60:Up,1.100:Return";
  return Keys(sKeys);
}

// Free mode's second battle (scenario 1, one down in the battle list) with the first
// character: in the pre-battle menu the character's horse page gives the player the
// first horse, the menus are left and the battle started; it is won by the clock. The
// result screen's pages and its save question take decide (the screen ends after the
// 24th), and the title's quit entry (two up from free mode) ends the game.
inline std::string FreeWinKeys() {
  std::string sKeys = "1.60:Return,1.200:Down,1.240:Return,4.70:Down,4.100:Return,4.140:Return,4.180:Return,"
                      "3.100:Return,12.300:Return,12.360:Down,12.400:Return,12.460:Return,12.520:Escape,12.580:Escape,"
                      "12.640:Up,12.650:Return";
  for (int32_t iFrame = 720; iFrame <= 1020; iFrame += 30) sKeys += ",12." + std::to_string(iFrame) + ":Return";
  for (int32_t iFrame = 100; iFrame <= 790; iFrame += 30) sKeys += ",11." + std::to_string(iFrame) + ":Return";
  sKeys += ",1.100:Up,1.140:Up,1.180:Return";
  return Keys(sKeys);
}

// The challenge from the title: the course select turned down twice to course 2 (ranked
// by the time a win takes), the first character, the battle's loading screen decided;
// the challenge result counts the time, saves it (yes), and its menu's leave row (three
// down) returns to the title, whose quit entry (three up from the challenge) ends the
// game.
inline std::string ChallengeKeys() {
  return Keys("1.60:Return,1.200:Down,1.240:Down,1.280:Return,14.100:Down,14.140:Down,14.200:Return,3.100:Return,"
              "12.300:Return,12.320:Return,12.340:Return,17.100:Return,17.160:Return,17.220:Return,17.280:Return,"
              "17.400:Return,17.480:Down,17.500:Down,17.520:Down,17.560:Return,1.100:Up,1.140:Up,1.180:Up,"
              "1.240:Return");
}

}  // namespace game_test
