// Screens as routines. Every screen of the game is an object of a class derived from
// IRoutine, made for one visit in a block of the block heap, initialised with an
// argument block, run by its frame loop until it reports that it is finished, released
// and deleted. At most one routine exists at a time, but for the story movie the camp runs nested.
//
// The screens live in folders above this one, so the factory does not know their
// classes: each screen registers a constructor for its kind at start-up. A kind with no
// registered screen cannot be made; the factory says so, names the kind, and the run
// that asked for it ends (no placeholder screen is ever shown).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// Routine kinds.
enum ERoutineKind : int32_t {
  kRoutineSimpleMovie = 0,     // opening movie of the attract loop; S_MOVIE_ARGS
  kRoutineTitle = 1,           // title menu; S_TITLE_ARGS
  kRoutineCampaignSelect = 2,  // campaign select; S_CAMPAIGN_SELECT_ARGS
  kRoutineCharaSelect = 3,     // character select; S_CHARA_SELECT_ARGS
  kRoutineScenarioSelect = 4,  // scenario select (free mode); S_SCENARIO_SELECT_ARGS
  kRoutineNarration = 5,       // campaign narration; int32 campaign x 6 + step
  kRoutineStoryMovie = 6,      // story movie; int32 movie number
  kRoutineGameover = 7,        // game over; none
  kRoutineCampaignEnd = 8,     // campaign ending; none
  kRoutineSaveLoad = 9,        // save and load; int32 mode: 0 save, 1 load
  kRoutineOption = 10,         // options; none
  kRoutineResult = 11,         // battle result; none
  kRoutineBattle = 12,         // battle; S_BATTLE_ARGS
  kRoutineSysUtil = 13,        // start-up: reads the save file; none
  kRoutineCourseSelect = 14,   // challenge course select; int32 scenario
  kRoutineCamp = 15,           // camp; none
  kRoutineDictionary = 16,     // dictionary; none
  kRoutineChallengeResult = 17,  // challenge result; S_CHALLENGE_RESULT_ARGS
  kRoutineStaff = 18,          // staff roll; bool, true after the campaign ending
  kRoutineDisplayBg = 19,      // background display; none
  kRoutineKindCount = 20,
};

// Results every screen shares. A running routine holds kRoutineResultRunning; the quit
// result is what every loop returns once the application quits.
constexpr int32_t kRoutineResultRunning = 4;
constexpr int32_t kRoutineResultQuit = 3;

// Class name of a kind, for diagnostics ("?" outside 0 to 19).
const char* GetRoutineClassName(int32_t iKind);

// Argument block of the attract loop's movies: the routine ends with result 1 when a
// skip button is pressed and mayBeSkipped is set, with 0 when the movie ends.
struct S_MOVIE_ARGS {
  int32_t movie = 0;
  bool mayBeSkipped = false;
};

// Argument block of the title menu.
struct S_TITLE_ARGS {
  int32_t previousState = 0;  // in
  int32_t chosenState = 0;    // out (result 0)
  bool skipIntro = false;     // in
};

// Argument block of the battle. The battle clears the outputs in Init and sets score to
// -1; a pause-menu choice ends with result 1 and changeCharacter or dropSecondPlayer
// set; a battle that ends normally ends with result 0 and won set when it was won.
struct S_BATTLE_ARGS {
  int32_t score = -1;             // out: filled by a challenge battle
  bool resume = false;            // in: start from the interim save
  bool demo = false;              // in: attract-mode battle
  bool changeCharacter = false;   // out
  bool dropSecondPlayer = false;  // out
  bool won = false;               // out
};

// Argument block of the campaign select. Result 0: the outputs hold the chosen
// campaign and difficulty, and twoPlayers whether a second player joins.
struct S_CAMPAIGN_SELECT_ARGS {
  int32_t campaign = 0;     // in/out: 0 to 16; 17 none
  int32_t difficulty = 0;   // in/out: 0 to 4; 5 none
  bool twoPlayers = false;  // out
};

// Argument block of the character select. choosing is 2 for the first choice of a
// free-mode game (both players choose), 1 in the campaign and after a battle, 0 in the
// challenge mode. Result 0: characterId holds the choices (41 = none); result 1: the
// player went back, leaving the music playing when keepMusic is set.
struct S_CHARA_SELECT_ARGS {
  int32_t mode = 0;  // 2 campaign, 3 free mode, 4 challenge
  int32_t choosing = 0;
  int32_t characterId[2] = {41, 41};  // in/out
  bool keepMusic = false;
};

// Argument block of the free mode's scenario select. Result 0: the chosen scenario and
// difficulty.
struct S_SCENARIO_SELECT_ARGS {
  int32_t scenario = 0;    // in/out: 0 to 49; 50 none
  int32_t difficulty = 0;  // in/out: 0 to 4; 5 none
};

// Argument block of the challenge result. Result 0 with choice 1 retries the battle,
// with choice 2 goes back to the character select.
struct S_CHALLENGE_RESULT_ARGS {
  int32_t score = 0;   // in
  int32_t choice = 0;  // out
};

// A screen. Derived routines keep their argument-block pointer right after these
// fields; the caller's block stays valid for the whole visit and may receive outputs.
class IRoutine {
 public:
  IRoutine() = default;
  IRoutine(const IRoutine&) = delete;
  IRoutine& operator=(const IRoutine&) = delete;
  virtual ~IRoutine() = default;

  // pArgs: the kind's argument block, or null.
  virtual void Init(void* pArgs) = 0;
  virtual void Release() = 0;
  // The usual test is: result differs from kRoutineResultRunning.
  virtual bool IsFinished() = 0;
  virtual void Update() = 0;
  virtual void Draw() = 0;
  // The shared frame loop (below); returns the result. The battle and the start-up
  // screen have loops of their own.
  virtual int32_t Run();
  // What the visit's line in the step log says before its result ("movie 192");
  // nothing by default.
  virtual void DescribeVisit(char* pszOut, size_t nSize) const {
    if (nSize > 0) pszOut[0] = '\0';
  }

  // Routines live in blocks of the block heap; deleting one returns its block.
  static void operator delete(void* pBlock);

  int32_t m_iResult = kRoutineResultRunning;
  int32_t m_iKind = -1;  // written by the factory after construction
};

// --- registration of the screens -------------------------------------------------

// Constructs a routine in place in a block of the size registered with it.
using PFN_CONSTRUCT_ROUTINE = IRoutine* (*)(void* pBlock);

// Registers the screen of a kind (a later registration replaces an earlier one; a null
// constructor removes it). False for kinds outside 0 to 19 or a size of 0.
bool RegisterRoutine(int32_t iKind, size_t nSize, PFN_CONSTRUCT_ROUTINE pfnConstruct);
template <class T>
bool RegisterRoutine(int32_t iKind) {
  return RegisterRoutine(iKind, sizeof(T), [](void* pBlock) -> IRoutine* { return new (pBlock) T(); });
}
bool IsRoutineRegistered(int32_t iKind);
// Forgets every registration (tests).
void ClearRoutineRegistry();

// --- the factory and the visit -------------------------------------------------------

// Deletes the current routine if any, then makes the routine of the kind in a block of
// the block heap aligned to 16 bytes, makes it the current routine and writes the kind
// into it. Null, with a diagnostic naming the kind, when the kind is outside 0 to 19,
// has no registered screen or the block heap has no room; the kind is then recorded
// (GetFailedRoutineKind).
IRoutine* CreateRoutine(int32_t iKind);
// The routine that exists at the moment, or null.
IRoutine* GetCurrentRoutine();
// Deletes the current routine (its block goes back to the block heap).
void DeleteCurrentRoutine();

// CreateRoutine, Init with the block, Run, Release, delete; returns Run's result. Any
// kind but the simple movie first starts the game systems the start-up deferred. When
// the routine cannot be made it returns kRoutineResultQuit, so every flow leaves, and
// the failure stays recorded for the state machine, which then ends. Each visit adds
// a line to the application's step log: "routine kind K (class): result R", with the
// routine's own description before the result when it gives one.
int32_t RunRoutineOfKind(int32_t iKind, void* pArgs);

// The kind of the last routine that could not be made, or -1; with its reason.
int32_t GetFailedRoutineKind();
const char* GetFailedRoutineReason();
// Forgets the recorded failure.
void ClearFailedRoutine();

// --- what the frame loop needs from outside ----------------------------------------------

// The frame loop's view of the application. The application registers it at start-up.
class IRoutineHost {
 public:
  virtual ~IRoutineHost() = default;
  // The quit flag: set once the window is destroyed; every loop then returns 3.
  virtual bool IsQuitRequested() = 0;
  // One pass of the message pump (one message at most, never blocking).
  virtual void PumpMessages() = 0;
  // Services the sound device when one exists; called right before every present.
  virtual void ServiceSoundDevice() = 0;
  // Top-left corner of the 16:9 picture in the back buffer.
  virtual void GetPictureOrigin(int32_t* pnX, int32_t* pnY) = 0;
  // Sets the quit flag without the window's close question: the player chose to quit
  // over game data that cannot be read (app/game_data_notice.h). Any thread. Nothing
  // by default.
  virtual void RequestQuit() {}
};
// Null: none (never quits, pumps nothing, picture at 0, 0).
void SetRoutineHost(IRoutineHost* pHost);
IRoutineHost* GetRoutineHost();

// The per-frame steps of the sound and movie subsystem, registered while it exists.
class IRoutineSoundStep {
 public:
  virtual ~IRoutineSoundStep() = default;
  // The sound-effect manager's fade step, delayed-request countdown and repeat
  // counters, then the music and the voice managers' updates.
  virtual void UpdateFrame() = 0;
  // A movie is open: the frame loop then sleeps 1 ms instead of waiting for the tick.
  virtual bool IsMovieOpen() = 0;
};
void SetRoutineSoundStep(IRoutineSoundStep* pStep);
IRoutineSoundStep* GetRoutineSoundStep();

// Services the sound device, then presents the picture drawn in the previous frame.
void PresentFrame();
// One black frame: begin the scene with the black clear, end it when it began,
// present, reset the frame timer's per-frame fields. Every screen leaves three behind.
void PresentBlackFrame();

// Opaque black as the device takes colours.
constexpr uint32_t kRoutineClearColor = 0xFF000000u;
