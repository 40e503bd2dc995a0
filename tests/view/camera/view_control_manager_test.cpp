/*
 * Runs the event-view manager frame by frame through its fly-through and checks the camera, the
 * closing and skip fades, the weather respawns and the flag hand-over that ends it. A frame steps
 * the manager, then the fake fade, then commits the flag requests, so the hand-over is seen only
 * after that commit. The fakes note the fly-through frame at which they were called, which lets
 * the tests check exact timing. Further tests cover what a battle's start and end bind and
 * release, and how entries and motions are found in the two view files, including damaged ones.
 */
#include "view/camera/view_control_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/game_flow.h"
#include "app/core/game_heap.h"
#include "app/input/input_system.h"
#include "app/screen_fade.h"
#include "battle/core/game_mode_state.h"
#include "tests/support/doubles/view_effect_services_double.h"
#include "tests/view/view_fixture.h"
#include "tools/sample/battle/sample_battle.h"
#include "tools/stage/view_data_writer.h"
#include "engine/system/byte_array_stream.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "view/camera/camera_obstacle_list.h"
#include "view/stage_draw/stage_piece.h"
#include "view/core/view_effect_services.h"

namespace {

using tools::MakeFlyThroughSegment;

// The fly-through frame being shown.
uint32_t FlyThroughFrame() { return GetViewControlManager()->m_FlyThrough.m_dwFrame; }

// A fade that lasts a given number of Update calls, recording what was started.
class FakeScreenFade : public IScreenFade {
 public:
  void StartFade(int32_t nDirection, float fSeconds) override {
    // The frame is read from the manager inside the call, so it is the frame being shown when the
    // fade was asked for.
    aStarts.push_back({nDirection, fSeconds, FlyThroughFrame()});
    dwLeft = dwFadeFrames;
  }
  void Update() override {
    if (dwLeft > 0) --dwLeft;
  }
  void Draw() override {}
  // Also true before any fade has started, as dwLeft begins at 0; a finished fade alone does not
  // mean that a skip is done.
  bool IsFinished() override { return dwLeft == 0; }

  struct Start {
    int32_t nDirection;
    float fSeconds;
    uint32_t dwFrame;
  };
  std::vector<Start> aStarts;
  // The length in updates is fixed here and does not depend on the seconds passed to StartFade.
  uint32_t dwFadeFrames = 15;
  uint32_t dwLeft = 0;
};

class FakeEffects : public CViewEffectServicesDouble {
 public:
  void RespawnWeatherParticles() override { aRespawnFrames.push_back(FlyThroughFrame()); }

  std::vector<uint32_t> aRespawnFrames;
};

// Holds a battle that has already started, with the fakes registered and the view set created
// before the manager, because StartBattle binds the manager's camera records to the player views.
class ViewControlTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    ASSERT_NE(CreateBattleViewSet(), nullptr);
    ASSERT_TRUE(GetBattleViewSet()->Setup(kSceneBytes, false));
    m_pManager = CreateViewControlManager();
    ASSERT_NE(m_pManager, nullptr);
    m_nSavedScenario = GetGameFlow()->m_iScenario;
    RegisterScreenFade(&m_Fade);
    RegisterViewEffectServices(&m_Effects);
    // A press left over from an earlier test would otherwise count as a skip on the first frame.
    ResetInputRecords();
    m_pManager->StartBattle();
  }

  void TearDown() override {
    m_pManager->EndBattle();
    DestroyViewControlManager();
    RegisterScreenFade(nullptr);
    RegisterViewEffectServices(nullptr);
    ResetInputRecords();
    GetGameFlow()->m_iScenario = m_nSavedScenario;
    // Requests not yet committed would take effect at the next test's first commit, so both sets
    // are dropped.
    GetGameModeState().m_dwSetRequests = 0;
    GetGameModeState().m_dwClearRequests = 0;
    ViewTest::TearDown();
  }

  // The manager's view data: a copy of the bytes in the game heap, as the start-up
  // loads it.
  void SetViewData(const std::vector<uint8_t>& abyFile) {
    // The old image is released before its pointer is replaced, which lets a test set data several
    // times without leaking.
    GetGameHeap().Free(m_pManager->m_pbyViewData);
    m_pManager->m_pbyViewData = static_cast<uint8_t*>(GameHeapAlloc(16, abyFile.size()));
    ASSERT_NE(m_pManager->m_pbyViewData, nullptr);
    std::memcpy(m_pManager->m_pbyViewData, abyFile.data(), abyFile.size());
    m_pManager->m_dwViewDataSize = static_cast<uint32_t>(abyFile.size());
  }

  // Scenario 0 (entry 0) flies the given path.
  void SetPath(const S_FLY_THROUGH_ENTRY& entry) {
    tools::CViewDataWriter writer;
    writer.m_dwTableOffset = 32;
    // The other entries stay zeroed, so only entry 0 has frames to show.
    writer.m_aEntry.assign(kFlyThroughEntryCount, S_FLY_THROUGH_ENTRY{});
    writer.m_aEntry[0] = entry;
    SetViewData(writer.Build());
    GetGameFlow()->m_iScenario = 0;
  }

  // The arguments are the three segments' frame counts. The segments lie far apart, so the eye
  // tells which one is shown: the first moves in x at height 1000, the second stays at x = 2000
  // and moves in z, and the third begins at -300.
  static S_FLY_THROUGH_ENTRY Path(int32_t n0, int32_t n1, int32_t n2) {
    S_FLY_THROUGH_ENTRY entry{};
    entry.aSegment[0] = MakeFlyThroughSegment(n0, {0, 1000, 0}, {1000, 1000, 0}, {0, 0, 500}, {1000, 0, 500});
    entry.aSegment[1] = MakeFlyThroughSegment(n1, {2000, 500, 0}, {2000, 500, 1000}, {0, 0, 0}, {0, 0, 1000});
    entry.aSegment[2] = MakeFlyThroughSegment(n2, {-300, 200, -300}, {300, 800, 300}, {0, 100, 0}, {0, 100, 0});
    return entry;
  }

  static void BeginFlyThrough() {
    // The opening-camera bit is cleared because RunToEnd takes it as the sign of the end; left
    // over from an earlier run, it would stop the count at once.
    GetGameModeState().ClearFlagBits(kGameModeFlagOpeningCamera);
    GetGameModeState().SetFlagBits(kGameModeFlagFlyThrough);
  }

  // One battle frame: the manager's step, the fade's, then the flag commit.
  void Frame() {
    // The fade steps after the manager, so one started in this frame has already lost an update
    // when the frame ends.
    m_pManager->Update();
    m_Fade.Update();
    GetGameModeState().CommitRequests();
  }

  // Frames until the fly-through hands over (bit 22 set, bit 21 clear); -1 past a
  // limit.
  int32_t RunToEnd(int32_t nLimit = 1000) {
    // Counting starts at 1 and includes the update that hands over: 30 frames of path give 31.
    // Frames run before the call are not included.
    for (int32_t n = 1; n <= nLimit; ++n) {
      Frame();
      if (GetGameModeState().TestFlags(kGameModeFlagOpeningCamera)) {
        // Both bits change in the same commit and the control is idle again, so the next
        // BeginFlyThrough can start a new run.
        EXPECT_FALSE(GetGameModeState().TestFlags(kGameModeFlagFlyThrough));
        EXPECT_EQ(m_pManager->m_FlyThrough.m_dwFrame, CFlyThroughViewControl::kIdle);
        return n;
      }
    }
    return -1;
  }

  static CView& View0() { return *GetPlayerView(0); }

  CViewControlManager* m_pManager = nullptr;
  FakeScreenFade m_Fade;
  FakeEffects m_Effects;
  int32_t m_nSavedScenario = 0;
};

TEST_F(ViewControlTest, ScenarioEntries) {
  // Neighbouring scenarios can share an entry, as 1 and 2 share entry 1, and 43 and 44 share the
  // last one, 18. From 45 on, and for negative numbers, there is no path.
  const struct {
    int32_t nScenario;
    uint32_t dwEntry;
  } kCases[] = {{0, 0},   {1, 1},   {2, 1},   {5, 2},   {6, 3},   {7, 4},   {9, 5},   {12, 6},  {14, 7},
                {17, 8},  {18, 9},  {21, 10}, {25, 11}, {28, 12}, {32, 13}, {34, 14}, {37, 15}, {40, 16},
                {42, 17}, {43, 18}, {44, 18}, {45, kFlyThroughNone}, {49, kFlyThroughNone},
                {50, kFlyThroughNone}, {-1, kFlyThroughNone}, {1000, kFlyThroughNone}};
  for (const auto& c : kCases) EXPECT_EQ(GetFlyThroughEntry(c.nScenario), c.dwEntry) << c.nScenario;
}

TEST_F(ViewControlTest, IdleWithoutTheFlyThroughBit) {
  SetPath(Path(10, 10, 10));
  EXPECT_FALSE(m_pManager->m_FlyThrough.Update());
  EXPECT_EQ(m_pManager->m_FlyThrough.m_dwFrame, CFlyThroughViewControl::kIdle);
  EXPECT_EQ(GetGameModeState().GetSetRequests(), 0u);
}

TEST_F(ViewControlTest, ScenariosWithoutPathEndAtOnce) {
  SetPath(Path(10, 10, 10));
  // Entry 0 holds a valid path, so an end on the first update can only come from the scenario
  // lookup.
  for (int32_t nScenario : {45, 46, 47, 48, 49, 50, -3, 77}) {
    GetGameFlow()->m_iScenario = nScenario;
    BeginFlyThrough();
    EXPECT_EQ(RunToEnd(), 1) << nScenario;
  }
  EXPECT_TRUE(m_Effects.aRespawnFrames.empty());
  EXPECT_TRUE(m_Fade.aStarts.empty());
}

TEST_F(ViewControlTest, ImagesThatDoNotHoldTheEntryMeanNoFlyThrough) {
  // With the last entry in use, losing a single byte at the end of the file already damages it.
  GetGameFlow()->m_iScenario = 43;  // entry 18, the last one
  tools::CViewDataWriter writer;
  // All entries have the same 30 frames.
  writer.m_aEntry.assign(kFlyThroughEntryCount, Path(10, 10, 10));
  std::vector<uint8_t> abyFull = writer.Build();
  struct Case {
    const char* pszName;
    std::vector<uint8_t> abyFile;
    int32_t nFrames;  // updates until the hand-over
  };
  std::vector<Case> cases;
  cases.push_back({"whole", abyFull, 31});
  cases.push_back({"last byte missing", {abyFull.begin(), abyFull.end() - 1}, 1});
  // The table offset fills bytes 4 to 7, so six bytes cut it in half.
  cases.push_back({"no table offset", {abyFull.begin(), abyFull.begin() + 6}, 1});
  std::vector<uint8_t> abyFar = abyFull;
  // The four bytes make 0xFFFFFFF0, low byte first. Adding the entry's position in 32 bits would
  // give a small number that seems to lie inside the file.
  abyFar[4] = 0xF0;
  abyFar[5] = 0xFF;
  abyFar[6] = 0xFF;
  abyFar[7] = 0xFF;  // the table offset plus the entry wraps past 4 GiB
  cases.push_back({"offset near 4 GiB", abyFar, 1});
  for (const Case& c : cases) {
    SetViewData(c.abyFile);
    BeginFlyThrough();
    EXPECT_EQ(RunToEnd(), c.nFrames) << c.pszName;
  }
  // No image at all.
  GetGameHeap().Free(m_pManager->m_pbyViewData);
  // Cleared at once, because the manager still looks at this pointer in the coming update.
  m_pManager->m_pbyViewData = nullptr;
  BeginFlyThrough();
  EXPECT_EQ(RunToEnd(), 1);
}

TEST_F(ViewControlTest, CameraFollowsTheSegments) {
  SetPath(Path(10, 20, 30));
  BeginFlyThrough();
  Frame();  // frame 0: the start of segment 0
  EXPECT_FLOAT_EQ(View0().m_vEye.x, 0.0f);
  EXPECT_FLOAT_EQ(View0().m_vEye.y, 1000.0f);
  EXPECT_EQ(View0().m_vEye.w, 1.0f);
  EXPECT_EQ(View0().m_vTarget.w, 1.0f);
  for (int i = 1; i < 5; ++i) Frame();
  // Frame 4: t = 0.4 of segment 0.
  EXPECT_FLOAT_EQ(View0().m_vEye.x, 400.0f);
  EXPECT_FLOAT_EQ(View0().m_vTarget.x, 400.0f);
  EXPECT_FLOAT_EQ(View0().m_vTarget.z, 500.0f);
  // Looking from the eye down at the target: the pitch follows, the view matrix is built.
  EXPECT_LT(View0().GetPitch(), 0.0f);
  EXPECT_FALSE(View0().IsViewDirty());
  for (int i = 5; i < 25; ++i) Frame();
  // Frame 24: t = 14 / 20 of segment 1.
  EXPECT_FLOAT_EQ(View0().m_vEye.z, 700.0f);
  EXPECT_FLOAT_EQ(View0().m_vEye.x, 2000.0f);
  // The weather is laid out again at the start of every segment.
  EXPECT_EQ(m_Effects.aRespawnFrames, (std::vector<uint32_t>{0, 10}));
  EXPECT_EQ(RunToEnd(), 36);  // frames 25 to 59, then the update that finds none
  EXPECT_EQ(m_Effects.aRespawnFrames, (std::vector<uint32_t>{0, 10, 30}));
  // That is 280: t is the frame within the segment over its length, so the end point 300 itself is
  // not reached.
  EXPECT_FLOAT_EQ(View0().m_vEye.x, 300.0f - 600.0f / 30.0f);  // the last frame shown: t = 29 / 30
}

TEST_F(ViewControlTest, EmptyAndNegativeSegmentsAreSkipped) {
  // Adding -5 as it stands would start segment 2 at frame 5, so the expected frame 10 shows that a
  // negative count adds nothing.
  for (int32_t nEmpty : {0, -5}) {
    SetPath(Path(10, nEmpty, 10));
    m_Effects.aRespawnFrames.clear();
    BeginFlyThrough();
    for (int i = 0; i < 11; ++i) Frame();
    // Frame 10 is segment 2's first: no frame of segment 1 is shown.
    EXPECT_FLOAT_EQ(View0().m_vEye.x, -300.0f) << nEmpty;
    EXPECT_FLOAT_EQ(View0().m_vEye.y, 200.0f) << nEmpty;
    EXPECT_EQ(m_Effects.aRespawnFrames, (std::vector<uint32_t>{0, 10})) << nEmpty;
    // Frames 0 to 10 have been shown; 11 to 19 and the handing-over update make 10.
    EXPECT_EQ(RunToEnd(), 10) << nEmpty;
  }
}

TEST_F(ViewControlTest, LongPathIsCutAfterFrame540) {
  SetPath(Path(300, 300, 300));
  BeginFlyThrough();
  // Update 541 shows frame 540 and hands over as well, while a path that ends before the cut needs
  // one more update after its last frame.
  EXPECT_EQ(RunToEnd(), 541);  // frames 0 to 540
  // Frame 540 is frame 240 of segment 1, which began at 300, so t = 0.8 and z = 800.
  EXPECT_FLOAT_EQ(View0().m_vEye.z, 1000.0f * 240.0f / 300.0f);
  // The closing fade's frame (855) lies past the cut.
  EXPECT_TRUE(m_Fade.aStarts.empty());
  // A path of exactly 541 frames ends on the same update.
  SetPath(Path(541, 0, 0));
  BeginFlyThrough();
  // Without the cut, 541 frames would take 542 updates.
  EXPECT_EQ(RunToEnd(), 541);
}

TEST_F(ViewControlTest, ClosingFadeStartsAt95PercentInTheThirdSegment) {
  SetPath(Path(100, 50, 50));
  BeginFlyThrough();
  EXPECT_EQ(RunToEnd(), 201);
  ASSERT_EQ(m_Fade.aStarts.size(), 1u);
  // 95 percent of 200 frames is 190, and the third segment runs from 150 to 199.
  EXPECT_EQ(m_Fade.aStarts[0].dwFrame, 190u);
  EXPECT_EQ(m_Fade.aStarts[0].nDirection, 1);
  EXPECT_FLOAT_EQ(m_Fade.aStarts[0].fSeconds, 0.25f);
  // Frame 190 inside segment 1: the third segment starts too late for a closing fade.
  m_Fade.aStarts.clear();
  // The total is again 200, but the third segment now begins at 195, after frame 190.
  SetPath(Path(100, 95, 5));
  BeginFlyThrough();
  EXPECT_EQ(RunToEnd(), 201);
  EXPECT_TRUE(m_Fade.aStarts.empty());
}

TEST_F(ViewControlTest, SkipFadesOutWhileTheCameraMovesOn) {
  SetPath(Path(100, 100, 100));
  BeginFlyThrough();
  GetInputRecord(1).pressed = CFlyThroughViewControl::kSkipInputMask;  // player 2's pause, on frame 0
  Frame();
  // Input records are not cleared by Frame, so the test ends the press itself to make it last one
  // frame.
  GetInputRecord(1).pressed = 0;
  ASSERT_EQ(m_Fade.aStarts.size(), 1u);
  EXPECT_EQ(m_Fade.aStarts[0].dwFrame, 0u);
  EXPECT_EQ(m_Fade.aStarts[0].nDirection, 1);
  EXPECT_EQ(m_pManager->m_FlyThrough.m_bySkip, 1);
  float fLastX = View0().m_vEye.x;
  // The fade takes 15 frames; the path goes on meanwhile, and the first update that
  // finds the fade finished ends the fly-through.
  int32_t nFrames = 1;
  while (!GetGameModeState().TestFlags(kGameModeFlagOpeningCamera) && nFrames < 100) {
    GetInputRecord(0).pressed = CFlyThroughViewControl::kSkipInputMask;  // pressing again starts nothing new
    Frame();
    GetInputRecord(0).pressed = 0;
    // The update that ends the fly-through need not move the camera, so it is left out of the
    // comparison.
    if (!GetGameModeState().TestFlags(kGameModeFlagOpeningCamera)) {
      EXPECT_GT(View0().m_vEye.x, fLastX);
    }
    fLastX = View0().m_vEye.x;
    ++nFrames;
  }
  // The fade drops from 15 to 14 within its first frame and reaches 0 at the end of frame 15, so
  // update 16 is the first to find it finished.
  EXPECT_EQ(nFrames, 16);
  EXPECT_EQ(m_Fade.aStarts.size(), 1u);
}

TEST_F(ViewControlTest, BattleBindsTheRecordsToTheViews) {
  EXPECT_EQ(GetPlayerView(0)->m_pPlayerCamera, &m_pManager->m_aPlayerCamera[0]);
  EXPECT_EQ(GetPlayerView(1)->m_pPlayerCamera, &m_pManager->m_aPlayerCamera[1]);
  ASSERT_NE(GetCameraObstacleList(), nullptr);
  // The manager's frame step fades the obstacles.
  S_STAGE_PIECE piece = S_STAGE_PIECE::Make();
  AddCameraObstacle(&piece, 1);
  m_pManager->Update();
  // The obstacle was added with index 1, so one step lowers that index's alpha.
  EXPECT_FLOAT_EQ(piece.afAlpha[1], 0.94f);
  m_pManager->EndBattle();
  EXPECT_EQ(GetCameraObstacleList(), nullptr);
  EXPECT_EQ(GetPlayerView(0)->m_pPlayerCamera, nullptr);
  EXPECT_EQ(GetPlayerView(1)->m_pPlayerCamera, nullptr);
  m_pManager->Update();  // between battles: nothing to step
  m_pManager->StartBattle();
  EXPECT_EQ(m_pManager->m_FlyThrough.m_dwFrame, CFlyThroughViewControl::kIdle);
  // A battle started without the last one's end starts with an empty list.
  AddCameraObstacle(&piece, 0);
  m_pManager->StartBattle();
  // Entries hold plain pointers to stage pieces, so one kept from the last battle could refer to a
  // piece that is gone.
  for (const S_CAMERA_OBSTACLE& entry : GetCameraObstacleList()->aEntry) EXPECT_EQ(entry.pPiece, nullptr);
}

TEST_F(ViewControlTest, SamplePathsRunEveryScenario) {
  SetViewData(tools::BuildSampleViewData());
  for (uint32_t e = 0; e < kFlyThroughEntryCount; ++e) {
    S_FLY_THROUGH_ENTRY entry{};
    ASSERT_TRUE(ReadFlyThroughEntry(GetViewDataImage(), e, &entry)) << e;
    // At 540 frames a path ends just before the cut after frame 540 would apply.
    EXPECT_EQ(entry.aSegment[0].nFrames + entry.aSegment[1].nFrames + entry.aSegment[2].nFrames, 540) << e;
  }
  // The index is one past the last and is refused before anything is written, which is why a null
  // output is acceptable here.
  EXPECT_FALSE(ReadFlyThroughEntry(GetViewDataImage(), kFlyThroughEntryCount, nullptr));
  GetGameFlow()->m_iScenario = 20;
  BeginFlyThrough();
  // Frames 0 to 539 are shown and the next update finds none.
  EXPECT_EQ(RunToEnd(), 541);
  ASSERT_EQ(m_Fade.aStarts.size(), 1u);
  EXPECT_EQ(m_Fade.aStarts[0].dwFrame, 513u);  // 540 x 95 / 100
}

// Every sample battle-end motion is found in the file and read by the scene's motion
// loader as a camera move that starts where the writer put it.
TEST_F(ViewControlTest, SampleWinLoseMotionsLoad) {
  const std::vector<uint8_t> abyFile = tools::BuildSampleWinLoseView();
  zeb2::CScene* pScene = GetBattleViewSet()->m_pBattleScene;
  ASSERT_NE(pScene, nullptr);
  for (uint32_t k = 0; k < kWinLoseMotionCount; ++k) {
    const std::span<const uint8_t> motion = FindWinLoseViewMotion(abyFile, k);
    ASSERT_FALSE(motion.empty()) << k;
    zeb2::CByteArrayInputStream stream;
    stream.Open(motion.data(), 0, static_cast<uint32_t>(motion.size()));
    zeb2::CMotionData* pMotion = pScene->LoadMotionData(&stream);
    ASSERT_NE(pMotion, nullptr) << k;
    // Roll starts at 1 and the field of view at 0, both different from the expected values, so the
    // checks below prove that SampleEntry wrote them.
    float afEye[3] = {}, afTarget[3] = {}, fRoll = 1.0f, fFieldOfView = 0.0f;
    EXPECT_TRUE(pMotion->SampleEntry(0, 0, 0.0f, afEye, afTarget, &fRoll, &fFieldOfView, nullptr)) << k;
    EXPECT_FLOAT_EQ(afEye[1], k % 2 == 0 ? 140.0f : 130.0f) << k;
    EXPECT_GT(afTarget[1], 0.0f) << k;
    EXPECT_EQ(fRoll, 0.0f);
    // In radians; it equals 35 degrees.
    EXPECT_NEAR(fFieldOfView, 0.6108652f, 1e-6f);
    EXPECT_NEAR(pMotion->GetLength(), k % 2 == 0 ? 3.0f : 4.0f, 1e-3f);
    // The loader's motion is released in each round, before the next one is read.
    pMotion->Release();
  }
}

TEST_F(ViewControlTest, WinLoseMotionsOutsideTheFileAreNotFound) {
  tools::CWinLoseViewWriter writer;
  writer.m_aMotion[0] = {1, 2, 3, 4};
  writer.m_aMotion[55] = {5, 6, 7};
  const std::vector<uint8_t> abyFile = writer.Build();
  // A slot is 8 bytes: a 4-byte offset and then a 4-byte size. Slot 55 therefore starts 440 bytes
  // into the slot array.
  auto Slot = [](uint32_t k) { return offsetof(S_WIN_LOSE_VIEW_HEADER, aSlot) + 8 * k; };
  // Changes one slot in a fresh copy, so the cases cannot affect each other.
  auto Patch = [&](uint32_t k, uint32_t dwOffset, uint32_t dwSize) {
    std::vector<uint8_t> abyPatched = abyFile;
    std::memcpy(abyPatched.data() + Slot(k), &dwOffset, 4);
    std::memcpy(abyPatched.data() + Slot(k) + 4, &dwSize, 4);
    return abyPatched;
  };
  const std::span<const uint8_t> last = FindWinLoseViewMotion(abyFile, 55);
  ASSERT_EQ(last.size(), 3u);
  EXPECT_EQ(last[2], 7);
  EXPECT_EQ(FindWinLoseViewMotion(abyFile, 0).size(), 4u);
  const uint32_t dwEnd = static_cast<uint32_t>(abyFile.size());
  // Each case breaks one bound. The cut header keeps slot 55's offset but only half its size.
  // Offset dwEnd - 2 with size 3 goes one byte too far. 0xFFFFFFF0 plus 0x20 wraps to 0x10 in 32
  // bits, which would pass a check made on the sum alone.
  const struct {
    const char* pszName;
    std::vector<uint8_t> abyFile;
    uint32_t k;
  } kCases[] = {
      {"motion 56", abyFile, 56},
      {"empty motion", abyFile, 1},
      {"header cut inside the slot", {abyFile.begin(), abyFile.begin() + static_cast<std::ptrdiff_t>(Slot(55) + 6)}, 55},
      {"motion runs past the end", Patch(55, dwEnd - 2, 3), 55},
      {"offset past the end", Patch(55, dwEnd, 1), 55},
      {"offset and size wrap", Patch(55, 0xFFFFFFF0u, 0x20), 55},
  };
  for (const auto& c : kCases) EXPECT_TRUE(FindWinLoseViewMotion(c.abyFile, c.k).empty()) << c.pszName;
  EXPECT_EQ(FindWinLoseViewMotion(Patch(55, dwEnd - 3, 3), 55).size(), 3u);  // ends on the last byte
  // The searches above worked on the bytes passed to them; the manager itself holds no win-lose
  // image here.
  EXPECT_TRUE(GetWinLoseViewImage().empty());
}

}  // namespace
