/*
 * Runs the routine factory and the shared frame loop against a test device, a virtual clock and a
 * small block heap, then compares what happened with exact sequences. The factory constructs the
 * routine itself, so a test sets its wishes in g_Trace before RunRoutineOfKind and reads the
 * results there afterwards. The routine, the host double and the sound double append to one event
 * list, which shows their order relative to each other. The device log gives a second sequence, of
 * scenes, clears and presents. Both are needed, because the event list holds no device calls.
 */
#include "app/routine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_timer.h"
#include "app/game_systems.h"
#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "platform/clock.h"
#include "platform/os.h"
#include "platform/headless/gfx_log.h"
#include "tests/engine/render/test_device_fixture.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace routine_test {

// What the test routines saw, shared because the factory constructs them.
struct SRoutineTrace {
  int nUpdates = 0;
  int nDraws = 0;
  int nInits = 0;
  int nReleases = 0;
  int nDestroyed = 0;
  void* pArgs = nullptr;
  int nFinishAfter = 1;  // updates before the result is set
  int32_t iResult = 0;
  std::vector<plat::D3DVIEWPORT9> drawViewports;
  // One list for all the doubles, in call order.
  std::vector<std::string> events;
};
// Outlives each routine and each test, so SetUp replaces it with a fresh value. Within a test the
// counters keep adding up over several visits unless the test resets them.
SRoutineTrace g_Trace;

// Ends its own visit: Update stores the result once enough updates have run, and IsFinished only
// compares that result with the running value.
class CTestRoutine : public IRoutine {
 public:
  ~CTestRoutine() override { ++g_Trace.nDestroyed; }
  void Init(void* pArgs) override {
    ++g_Trace.nInits;
    g_Trace.pArgs = pArgs;
  }
  void Release() override { ++g_Trace.nReleases; }
  bool IsFinished() override { return m_iResult != kRoutineResultRunning; }
  void Update() override {
    ++g_Trace.nUpdates;
    g_Trace.events.push_back("update");
    // The count spans visits, so >= matters. With nFinishAfter at 1, a second visit in the same
    // test starts at update 2 and must still finish at once; an equality test would let it run on.
    if (g_Trace.nUpdates >= g_Trace.nFinishAfter) m_iResult = g_Trace.iResult;
  }
  void Draw() override {
    ++g_Trace.nDraws;
    g_Trace.events.push_back("draw");
    plat::D3DVIEWPORT9 viewport{};
    // Reads the viewport back from the device during the drawing, since the loop puts another one
    // in place afterwards.
    zeb2::CDX9GraphicsDevice::GetInstance()->GetD3DDevice()->GetViewport(&viewport);
    g_Trace.drawViewports.push_back(viewport);
  }
};

// A larger routine, to fill the heap.
class CBigRoutine : public CTestRoutine {
 public:
  // With the base class on top, the object is larger than 4096 bytes, so a gap too small for a
  // 4096-byte block can't hold it either.
  uint8_t m_abyPayload[4096] = {};
};

// Stands in for the program around the loop. Quit can be set from the start through m_bQuit or
// raised in the middle of a frame by a chosen pump.
class CHostDouble : public IRoutineHost {
 public:
  bool IsQuitRequested() override { return m_bQuit; }
  void PumpMessages() override {
    ++m_nPumps;
    g_Trace.events.push_back("pump");
    // Counts from 1, because the increment comes first. The default of -1 therefore never matches,
    // and the loop ends only through the routine's result.
    if (m_nPumps == m_nQuitAtPump) m_bQuit = true;
  }
  void ServiceSoundDevice() override {
    ++m_nServices;
    g_Trace.events.push_back("service");
  }
  void GetPictureOrigin(int32_t* pnX, int32_t* pnY) override {
    *pnX = m_nPictureX;
    *pnY = m_nPictureY;
  }

  bool m_bQuit = false;
  int m_nPumps = 0;
  int m_nQuitAtPump = -1;
  int m_nServices = 0;
  int32_t m_nPictureX = 0;
  // Centres the 360-line picture in the 480-line back buffer: (480 - 360) / 2 = 60.
  int32_t m_nPictureY = 60;
};

class CSoundStepDouble : public IRoutineSoundStep {
 public:
  void UpdateFrame() override {
    ++m_nUpdates;
    g_Trace.events.push_back("sound");
  }
  bool IsMovieOpen() override { return m_bMovieOpen; }
  int m_nUpdates = 0;
  bool m_bMovieOpen = false;
};

constexpr size_t kHeapSize = 64 * 1024;

// A device (640 x 480 windowed) on the virtual clock, the block heap over a buffer of
// the test, the game data at resolution index 0 (a 640 x 360 picture) and a host.
class RoutineTest : public zeb2::DeviceTest {
 protected:
  void SetUp() override {
    plat::UseVirtualClock();
    plat::SetVirtualTicksPerRead(10);
    zeb2::DeviceTest::SetUp();
    // aligned_alloc wants a size that is a multiple of the alignment; 65536 is 4096 times 16. The
    // memory has to go back through std::free, hence FreeDeleter.
    m_pHeapBlock.reset(static_cast<uint8_t*>(std::aligned_alloc(16, kHeapSize)));
    ASSERT_TRUE(GetGameHeap().LayRegion(m_pHeapBlock.get(), kHeapSize));
    // Taken after the region is laid and before any routine exists, so a later equal value means
    // that every block came back.
    m_dwFreeAtStart = GetGameHeap().GetFreeBytes();
    // The game data is shared by the whole process; TearDown puts this copy back so that the
    // resolution doesn't leak into other tests.
    m_SavedSettings = GetGameData()->m_Settings;
    GetGameData()->m_Settings.m_iResolution = 0;
    InitFrameTimer(&GetFrameTimer());
    g_Trace = SRoutineTrace{};
    ClearRoutineRegistry();
    ClearFailedRoutine();
    // The only kind registered by default. A test that needs another one registers it itself, and
    // the failure test relies on the rest being absent.
    ASSERT_TRUE(RegisterRoutine<CTestRoutine>(kRoutineTitle));
    SetRoutineHost(&m_Host);
  }
  void TearDown() override {
    // Must come before ForgetRegion, as a left-over routine lives in a block of that region and
    // its destructor still has to run there.
    DeleteCurrentRoutine();
    SetRoutineHost(nullptr);
    SetRoutineSoundStep(nullptr);
    ClearRoutineRegistry();
    ClearFailedRoutine();
    GetGameData()->m_Settings = m_SavedSettings;
    EXPECT_TRUE(GetGameHeap().ForgetRegion());
    zeb2::DeviceTest::TearDown();
    plat::UseRealClock();
  }

  // The frame calls of the device log, by name, in order.
  std::vector<std::string> FrameCalls() const {
    // Keeps only the four calls that make up a frame, so other logged calls can change without
    // upsetting the expected sequences.
    std::vector<std::string> calls;
    for (const plat::GfxLogRecord& r : Log().Records()) {
      switch (r.eCall) {
        case plat::GfxCall::BeginScene:
          calls.push_back("begin");
          break;
        case plat::GfxCall::EndScene:
          calls.push_back("end");
          break;
        case plat::GfxCall::Present:
          calls.push_back("present");
          break;
        case plat::GfxCall::Clear:
          // 0xFF000000 is opaque black in ARGB order. Any other colour gets its own name, so a
          // wrong clear shows up in the comparison.
          calls.push_back(r.a[2] == 0xFF000000u ? "clear-black" : "clear-other");
          break;
        default:
          break;
      }
    }
    return calls;
  }

  static std::vector<std::string> BlackFrames() {
    return {"begin", "clear-black", "end", "present", "begin", "clear-black", "end", "present",
            "begin", "clear-black", "end", "present"};
  }

  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, FreeDeleter> m_pHeapBlock;
  uint32_t m_dwFreeAtStart = 0;
  S_GAME_SETTINGS m_SavedSettings;
  CHostDouble m_Host;
};

// --- the shared frame loop --------------------------------------------------------------------

TEST_F(RoutineTest, FinishedOnTheFirstFrameUpdatesOnceDrawsNothingAndLeavesThreeBlackFrames) {
  g_Trace.nFinishAfter = 1;
  g_Trace.iResult = 0;
  EXPECT_EQ(RunRoutineOfKind(kRoutineTitle, nullptr), 0);
  EXPECT_EQ(g_Trace.nUpdates, 1);
  EXPECT_EQ(g_Trace.nDraws, 0);
  // The present of the (empty) previous frame, then three black frames.
  std::vector<std::string> expected{"present"};
  for (const std::string& s : BlackFrames()) expected.push_back(s);
  EXPECT_EQ(FrameCalls(), expected);
}

TEST_F(RoutineTest, EveryFrameUpdatesBeforePresentingAndDrawsIntoThePicture) {
  // The third update sets the result, so the third frame is never drawn: three updates, three
  // sound steps and three presents, but two drawings.
  g_Trace.nFinishAfter = 3;
  g_Trace.iResult = 1;
  CSoundStepDouble sound;
  SetRoutineSoundStep(&sound);
  int iArgs = 7;
  EXPECT_EQ(RunRoutineOfKind(kRoutineTitle, &iArgs), 1);

  EXPECT_EQ(g_Trace.pArgs, &iArgs);
  EXPECT_EQ(g_Trace.nInits, 1);
  EXPECT_EQ(g_Trace.nReleases, 1);
  EXPECT_EQ(g_Trace.nDestroyed, 1);
  EXPECT_EQ(g_Trace.nUpdates, 3);
  EXPECT_EQ(g_Trace.nDraws, 2);
  EXPECT_EQ(sound.m_nUpdates, 3);
  // Logic and sound first, the sound device serviced before the present, then the
  // message pump and the drawing of the next picture.
  const std::vector<std::string> frame{"update", "sound", "service", "pump", "draw"};
  // Stops the test before begin() + 5 could run past a shorter list.
  ASSERT_GE(g_Trace.events.size(), frame.size());
  EXPECT_EQ(std::vector<std::string>(g_Trace.events.begin(), g_Trace.events.begin() + 5), frame);
  EXPECT_EQ(m_Host.m_nServices, 3);

  // The screen draws into the 640 x 360 picture at (0, 60) of the 640 x 480 back buffer.
  ASSERT_EQ(g_Trace.drawViewports.size(), 2u);
  for (const plat::D3DVIEWPORT9& v : g_Trace.drawViewports) {
    EXPECT_EQ(v.X, 0u);
    EXPECT_EQ(v.Y, 60u);
    EXPECT_EQ(v.Width, 640u);
    EXPECT_EQ(v.Height, 360u);
    EXPECT_EQ(v.MinZ, 0.0f);
    EXPECT_EQ(v.MaxZ, 1.0f);
  }
  // And the viewport is the whole back buffer again after each drawing.
  plat::D3DVIEWPORT9 after{};
  D3D()->GetViewport(&after);
  EXPECT_EQ(after.Y, 0u);
  EXPECT_EQ(after.Height, 480u);

  // Two drawn frames, each presented in the frame after, then the black frames.
  std::vector<std::string> expected{"present", "begin", "clear-black", "end", "present", "begin", "clear-black",
                                    "end", "present"};
  for (const std::string& s : BlackFrames()) expected.push_back(s);
  EXPECT_EQ(FrameCalls(), expected);
  // The frame timer carries no lag out of a screen.
  EXPECT_EQ(GetFrameTimer().accumulatedFrames, 0.0f);
  EXPECT_EQ(GetFrameTimer().catchUpCount, 1.0f);
}

TEST_F(RoutineTest, FramesArePacedToSixtyPerSecondExceptWhileAMovieIsOpen) {
  CSoundStepDouble sound;
  SetRoutineSoundStep(&sound);
  // Virtual seconds that 20 frames of a screen take.
  auto runTwentyFrames = []() {
    // Without the reset the second run would start at 20 updates and finish on its first frame,
    // which would make its time meaningless.
    g_Trace = SRoutineTrace{};
    g_Trace.nFinishAfter = 20;
    int64_t nStart = 0;
    int64_t nEnd = 0;
    plat::QueryPerformanceCounter(&nStart);
    EXPECT_EQ(RunRoutineOfKind(kRoutineTitle, nullptr), 0);
    plat::QueryPerformanceCounter(&nEnd);
    return static_cast<double>(nEnd - nStart) / plat::kCounterFrequency;
  };
  const double dPaced = runTwentyFrames();
  // Twenty frames at 60 per second take 0.333 s; the limits of 0.300 s and 0.367 s leave two
  // frames either way.
  EXPECT_GT(dPaced, 18 / 60.0);
  EXPECT_LT(dPaced, 22 / 60.0);
  // A movie paces itself: the loop only sleeps 1 ms a frame.
  sound.m_bMovieOpen = true;
  const double dMovie = runTwentyFrames();
  // Twenty sleeps of 1 ms give the lower limit. The upper one allows 3 ms a frame, far below the
  // 16.7 ms of a paced frame.
  EXPECT_GE(dMovie, 0.020);
  EXPECT_LT(dMovie, 0.060);
}

TEST_F(RoutineTest, QuitAlreadySetReturnsThreeWithoutUpdating) {
  m_Host.m_bQuit = true;
  EXPECT_EQ(RunRoutineOfKind(kRoutineTitle, nullptr), kRoutineResultQuit);
  EXPECT_EQ(g_Trace.nUpdates, 0);
  // Not even the closing black frames appear, unlike a quit raised inside the loop.
  EXPECT_TRUE(FrameCalls().empty());
  // The visit still ends with release and deletion.
  EXPECT_EQ(g_Trace.nReleases, 1);
  EXPECT_EQ(g_Trace.nDestroyed, 1);
}

TEST_F(RoutineTest, QuitDuringTheLoopEndsWithThreeBeforeTheNextDrawing) {
  // Out of reach, so only the quit can end this visit.
  g_Trace.nFinishAfter = 1000;
  m_Host.m_nQuitAtPump = 2;
  EXPECT_EQ(RunRoutineOfKind(kRoutineTitle, nullptr), kRoutineResultQuit);
  EXPECT_EQ(g_Trace.nUpdates, 2);
  // Frame one updates, pumps and draws. Frame two updates, presents that drawing and pumps, which
  // raises the quit before its own drawing.
  EXPECT_EQ(g_Trace.nDraws, 1);
  std::vector<std::string> expected{"present", "begin", "clear-black", "end", "present"};
  for (const std::string& s : BlackFrames()) expected.push_back(s);
  EXPECT_EQ(FrameCalls(), expected);
}

TEST_F(RoutineTest, ALostDeviceSkipsTheDrawingButTheLoopGoesOn) {
  g_Trace.nFinishAfter = 3;
  // Lost, and every reset fails: the device stays marked lost and refuses scenes.
  plat::GfxHostConfig config = plat::GfxGetHostConfig();
  config.dwResetFailures = 1000;
  plat::GfxSetHostConfig(config);
  // Comes after the failure count is in place, so the first attempt to reset already fails.
  plat::GfxLoseDevice(D3D(), 0);
  EXPECT_EQ(RunRoutineOfKind(kRoutineTitle, nullptr), 0);
  // Finishing depends on updates alone, so the routine still reaches its result of 0 with nothing
  // drawn.
  EXPECT_EQ(g_Trace.nUpdates, 3);
  EXPECT_EQ(g_Trace.nDraws, 0);
}

// --- the factory ----------------------------------------------------------------------------------

// The attract loop's movies leave the deferred game systems alone; the first other
// screen starts them before it is made, so its Init finds them.
TEST_F(RoutineTest, TheFirstScreenThatIsNotAMovieStartsTheDeferredGameSystemsBeforeItsInit) {
  ASSERT_TRUE(RegisterRoutine<CTestRoutine>(kRoutineSimpleMovie));
  ClearGameSystemRegistry();
  ASSERT_TRUE(RegisterDeferredGameSystem(
      kGameSystemEffectHub, "probe", [] { g_Trace.events.push_back("deferred start"); }, nullptr));
  InitGameSystems();
  // Clears only the events. The update count goes on, and with nFinishAfter at 1 each later visit
  // still ends on its first update.
  g_Trace.events.clear();

  EXPECT_EQ(RunRoutineOfKind(kRoutineSimpleMovie, nullptr), 0);
  EXPECT_EQ(std::count(g_Trace.events.begin(), g_Trace.events.end(), "deferred start"), 0) << "not for a movie";
  EXPECT_TRUE(HasDeferredGameSystems());
  g_Trace.events.clear();
  const int nInitsBefore = g_Trace.nInits;
  EXPECT_EQ(RunRoutineOfKind(kRoutineTitle, nullptr), 0);
  ASSERT_FALSE(g_Trace.events.empty());
  // The first event of the visit, ahead of the routine's first update.
  EXPECT_EQ(g_Trace.events.front(), "deferred start");
  EXPECT_EQ(g_Trace.nInits, nInitsBefore + 1);
  EXPECT_FALSE(HasDeferredGameSystems());
  g_Trace.events.clear();
  EXPECT_EQ(RunRoutineOfKind(kRoutineTitle, nullptr), 0);
  EXPECT_EQ(std::count(g_Trace.events.begin(), g_Trace.events.end(), "deferred start"), 0) << "started once";

  ShutdownGameSystems();
  // The registry is global and holds the probe, so it is emptied before other tests run.
  ClearGameSystemRegistry();
  ClearGameSystemStepLog();
}

TEST_F(RoutineTest, FactoryMakesTheRoutineInAnAlignedHeapBlockAndReturnsItAfterTheVisit) {
  IRoutine* pRoutine = CreateRoutine(kRoutineTitle);
  ASSERT_NE(pRoutine, nullptr);
  EXPECT_EQ(GetCurrentRoutine(), pRoutine);
  // CTestRoutine never sets its kind, so the value has to come from the creation.
  EXPECT_EQ(pRoutine->m_iKind, kRoutineTitle);
  EXPECT_EQ(pRoutine->m_iResult, kRoutineResultRunning);
  const auto address = reinterpret_cast<uintptr_t>(pRoutine);
  EXPECT_EQ(address % 16, 0u);
  EXPECT_GE(address, reinterpret_cast<uintptr_t>(m_pHeapBlock.get()));
  EXPECT_LT(address, reinterpret_cast<uintptr_t>(m_pHeapBlock.get()) + kHeapSize);
  EXPECT_LT(GetGameHeap().GetFreeBytes(), m_dwFreeAtStart);

  // A second creation deletes the left-over routine first.
  ASSERT_TRUE(RegisterRoutine<CTestRoutine>(kRoutineCamp));
  IRoutine* pCamp = CreateRoutine(kRoutineCamp);
  ASSERT_NE(pCamp, nullptr);
  EXPECT_EQ(g_Trace.nDestroyed, 1);
  EXPECT_EQ(pCamp->m_iKind, kRoutineCamp);
  DeleteCurrentRoutine();
  EXPECT_EQ(GetCurrentRoutine(), nullptr);
  // Equal to the starting value, not merely close: two routines were made and both blocks are
  // back.
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), m_dwFreeAtStart);

  EXPECT_EQ(RunRoutineOfKind(kRoutineTitle, nullptr), 0);
  EXPECT_EQ(GetCurrentRoutine(), nullptr);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), m_dwFreeAtStart);
  EXPECT_EQ(GetFailedRoutineKind(), -1);
}

TEST_F(RoutineTest, AKindThatCannotBeMadeIsNamedAndTheVisitReturnsTheQuitResult) {
  struct SCase {
    int32_t iKind;
    const char* pszNamed;
  };
  // Two known kinds that nobody registered, then one number above and one below the named kinds,
  // for which the reason shows a question mark as the name.
  for (const SCase& c : {SCase{kRoutineSimpleMovie, "routine kind 0 (CSimpleMovieRoutine)"},
                         SCase{kRoutineBattle, "routine kind 12 (CMainRoutine)"},
                         SCase{20, "routine kind 20 (?)"}, SCase{-1, "routine kind -1 (?)"}}) {
    // Forgets the previous row's failure, so each row is judged on what its own visit recorded.
    ClearFailedRoutine();
    EXPECT_EQ(RunRoutineOfKind(c.iKind, nullptr), kRoutineResultQuit) << c.iKind;
    EXPECT_EQ(GetFailedRoutineKind(), c.iKind);
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the reason free.
    EXPECT_EQ(std::string(GetFailedRoutineReason()).rfind(c.pszNamed, 0), 0u) << GetFailedRoutineReason();
    EXPECT_EQ(GetCurrentRoutine(), nullptr);
  }
  EXPECT_EQ(g_Trace.nInits, 0);
  EXPECT_TRUE(FrameCalls().empty());
  // Registration refuses a kind outside the table and a size of zero, even with a working
  // constructor function.
  EXPECT_FALSE(RegisterRoutine(20, sizeof(CTestRoutine), [](void* p) -> IRoutine* { return new (p) CTestRoutine(); }));
  EXPECT_FALSE(RegisterRoutine(kRoutineCamp, 0, [](void* p) -> IRoutine* { return new (p) CTestRoutine(); }));
}

TEST_F(RoutineTest, AFullBlockHeapFailsTheCreationWithoutAScreen) {
  ASSERT_TRUE(RegisterRoutine<CBigRoutine>(kRoutineCamp));
  // Blocks are taken until the heap refuses another 4096 bytes; the larger CBigRoutine then can't
  // fit, although its kind is registered.
  std::vector<void*> blocks;
  while (void* p = GetGameHeap().AllocAligned(4096, 16)) blocks.push_back(p);
  EXPECT_EQ(CreateRoutine(kRoutineCamp), nullptr);
  EXPECT_EQ(GetFailedRoutineKind(), kRoutineCamp);
  EXPECT_NE(std::string(GetFailedRoutineReason()).find("no room"), std::string::npos);
  // Returns the filler while the region is still laid, before TearDown forgets it.
  for (void* p : blocks) GetGameHeap().Free(p);
}

}  // namespace routine_test
}  // namespace
