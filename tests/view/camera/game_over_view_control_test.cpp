#include "view/camera/game_over_view_control.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "app/core/game_heap.h"
#include "battle/core/game_mode_state.h"
#include "engine/system/math_helpers.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "tests/support/doubles/view_actor_services_double.h"
#include "tests/support/doubles/view_stage_services_double.h"
#include "tests/view/view_fixture.h"
#include "tools/engine/a1g_builder.h"
#include "tools/stage/view_data_writer.h"
#include "view/camera/player_camera.h"
#include "view/core/view_actor_services.h"
#include "view/camera/view_control_manager.h"
#include "view/core/view_stage_services.h"

namespace {

// Both players' actors: a snapshot each, present or not, and a character number.
class TwoActors : public CViewActorServicesDouble {
 public:
  TwoActors() {
    for (S_VIEW_ACTOR_SNAPSHOT& snap : aSnap) {
      snap.vPosition = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
      snap.byShipBinding = kViewNoShip;
    }
  }
  bool GetPlayerActorSnapshot(uint32_t dwPlayer, S_VIEW_ACTOR_SNAPSHOT* pOut) override {
    if (dwPlayer > 1 || !abPresent[dwPlayer]) return false;
    *pOut = aSnap[dwPlayer];
    pOut->byCharacter = abyCharacter[dwPlayer];
    return true;
  }

  S_VIEW_ACTOR_SNAPSHOT aSnap[2]{};
  bool abPresent[2] = {true, true};
  uint8_t abyCharacter[2] = {0, 0};
};

TwoActors* g_pActors = nullptr;

// Records every camera probe and which player camera was current during it.
class ProbeStage : public CViewStageServicesDouble {
 public:
  int32_t CameraCollideStage(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint,
                             S_VECTOR4*) override {
    probes.push_back({vFrom, vTo, g_pCurrentPlayerCamera});
    *pvPoint = S_VECTOR4{9999.0f, 9999.0f, 9999.0f, 1.0f};  // a correction nobody may use
    return 1;
  }
  struct S_PROBE {
    S_VECTOR4 vFrom;
    S_VECTOR4 vTo;
    const CPlayerCamera* pCurrent;
  };
  std::vector<S_PROBE> probes;
};

// A kind-101 camera move whose eye runs from one point to another over fLength
// seconds; the target stays, no roll, field of view fFov.
std::vector<uint8_t> Move(std::array<float, 3> afFrom, std::array<float, 3> afTo, float fLength, float fFov = 0.6f) {
  return tools::BuildCameraMotion(afFrom, afTo, {0.0f, 100.0f, 0.0f}, fFov, fLength);
}

// A kind-102 camera move: the kind-101 curves plus a constant fifth value.
std::vector<uint8_t> MoveWithFactor(float fFactor) {
  tools::A1gTrack track;
  track.dwKind = 102;
  for (float f : {10.0f, 20.0f, 30.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.5f, fFactor}) {
    track.aCurves.push_back(tools::A1gConstantCurve(f, 1.0f));
  }
  tools::A1gFile file;
  file.fLength = 1.0f;
  file.aEntries.push_back(tools::A1gEntry{{track}});
  return tools::BuildA1gFile(file);
}

bool Near(const S_VECTOR4& v, float x, float y, float z, float fTolerance = 1e-3f) {
  return std::fabs(v.x - x) <= fTolerance && std::fabs(v.y - y) <= fTolerance && std::fabs(v.z - z) <= fTolerance;
}

class GameOverViewTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    ASSERT_NE(CreateBattleViewSet(), nullptr);
    SetTwoPlayers(true);
    ASSERT_TRUE(GetBattleViewSet()->Setup(kSceneBytes, true));
    m_pManager = CreateViewControlManager();
    ASSERT_NE(m_pManager, nullptr);
    g_pActors = &m_Actors;
    RegisterViewActorServices(&m_Actors);
    RegisterViewStageServices(&m_Stage);
    m_nSavedOutcome = GetGameModeState().m_nOutcome;
    m_nSavedStage = GetGameModeState().m_nStage;
    m_pManager->StartBattle();
    m_pScene = GetBattleViewSet()->m_pBattleScene;
    ASSERT_NE(m_pScene, nullptr);
    m_dwSceneUsed = m_pScene->GetHeap()->GetUsedSize();
  }

  void TearDown() override {
    m_pManager->EndBattle();
    // Every motion a test loaded went back to the scene's heap with the battle's end.
    EXPECT_EQ(m_pScene->GetHeap()->GetUsedSize(), m_dwSceneUsed);
    DestroyViewControlManager();
    RegisterViewActorServices(nullptr);
    RegisterViewStageServices(nullptr);
    g_pActors = nullptr;
    GetGameModeState().m_nOutcome = m_nSavedOutcome;
    GetGameModeState().m_nStage = m_nSavedStage;
    ViewTest::TearDown();
  }

  // The manager's win/lose image: a copy of the bytes in the game heap, as the start-up
  // loads it.
  void SetWinLoseView(const std::vector<uint8_t>& abyFile) {
    GetGameHeap().Free(m_pManager->m_pbyWinLoseView);
    m_pManager->m_pbyWinLoseView = static_cast<uint8_t*>(GameHeapAlloc(16, abyFile.size()));
    ASSERT_NE(m_pManager->m_pbyWinLoseView, nullptr);
    std::memcpy(m_pManager->m_pbyWinLoseView, abyFile.data(), abyFile.size());
    m_pManager->m_dwWinLoseViewSize = static_cast<uint32_t>(abyFile.size());
  }

  CGameOverViewControl& Control(uint32_t dwPlayer) { return m_pManager->m_aGameOver[dwPlayer]; }

  CViewControlManager* m_pManager = nullptr;
  zeb2::CScene* m_pScene = nullptr;
  uint32_t m_dwSceneUsed = 0;
  TwoActors m_Actors;
  ProbeStage m_Stage;
  int32_t m_nSavedOutcome = 0;
  int32_t m_nSavedStage = 0;
};

TEST(GameOverCameraSet, CharactersMapToTheirSets) {
  const struct {
    uint32_t dwCharacter;
    uint32_t dwSet;
  } kCases[] = {
      {0, 0},   {7, 7},   {16, 16}, {17, 26}, {25, 26}, {32, 26}, {45, 26}, {18, 23}, {26, 23},
      {31, 23}, {42, 23}, {19, 25}, {21, 25}, {24, 25}, {27, 25}, {44, 25}, {20, 24}, {23, 24},
      {28, 24}, {30, 24}, {43, 24}, {22, 22}, {29, 22}, {36, 22}, {41, 22}, {33, 17}, {34, 18},
      {35, 19}, {37, 20}, {38, 15}, {39, 0},  {46, 0},  {40, 21}, {47, 27}, {48, 0},  {255, 0},
      {0xFFFFFFFFu, 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(GetWinLoseCameraSet(c.dwCharacter), c.dwSet) << c.dwCharacter;
}

TEST(GameOverViewState, OutcomeTable) {
  CGameModeState& mode = GetGameModeState();
  const int32_t nSavedOutcome = mode.m_nOutcome;
  const int32_t nSavedStage = mode.m_nStage;
  const uint32_t dwSavedFlags = mode.GetFlags();
  struct {
    int32_t nOutcome;
    bool bChallenge;
    int32_t nStage;
    int32_t anState[2];
  } const kCases[] = {
      {0, false, 0, {2, 1}},  {1, false, 0, {1, 2}},  {2, false, 0, {0, 0}},   {3, false, 0, {1, 1}},
      {4, true, 3, {0, 0}},   {4, true, 20, {1, 1}},  {4, false, 3, {1, 1}},   {5, false, 0, {-1, -1}},
      {9, true, 3, {-1, -1}}, {-1, false, 0, {-1, -1}},
  };
  for (const auto& c : kCases) {
    mode.ClearFlagBits(kGameModeFlagChallenge);
    if (c.bChallenge) mode.SetFlagBits(kGameModeFlagChallenge);
    mode.m_nStage = c.nStage;
    for (uint32_t p = 0; p < 2; ++p) {
      EXPECT_EQ(GetGameOverViewState(c.nOutcome, p), c.anState[p]) << c.nOutcome << " " << c.nStage << " " << p;
    }
  }
  mode.ClearFlagBits(~0u);
  mode.SetFlagBits(dwSavedFlags);
  mode.m_nOutcome = nSavedOutcome;
  mode.m_nStage = nSavedStage;
}

TEST(GameOverViewControlRecord, ConstructedIdle) {
  const CGameOverViewControl control;
  EXPECT_EQ(control.m_dwPlayer, kGameOverNoPlayer);
  EXPECT_EQ(control.m_nState, kGameOverIdle);
  EXPECT_EQ(control.m_fTime, 0.0f);
  EXPECT_EQ(control.m_apMotion[0], nullptr);
  EXPECT_EQ(control.m_apMotion[1], nullptr);
  EXPECT_TRUE(Near(control.m_vAnchorPosition, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(control.m_vAnchorPosition.w, 1.0f);
}

// Each slot holds a motion of its own size, so the slot found tells which k was used.
TEST_F(GameOverViewTest, FindWinLoseViewPicksTheCharactersSetAndRefusesTheRest) {
  tools::CWinLoseViewWriter writer;
  for (uint32_t k = 0; k < kWinLoseMotionCount; ++k) writer.m_aMotion[k].assign(k + 1, static_cast<uint8_t>(k));
  uint32_t dwSize = 0;
  EXPECT_EQ(FindWinLoseView(0, 0, &dwSize), nullptr) << "no image loaded";
  SetWinLoseView(writer.Build());

  m_Actors.abyCharacter[0] = 33;  // set 17
  m_Actors.abyCharacter[1] = 46;  // set 0
  ASSERT_NE(FindWinLoseView(0, 1, &dwSize), nullptr);
  EXPECT_EQ(dwSize, 2u * 17 + 1 + 1);
  ASSERT_NE(FindWinLoseView(1, 1, &dwSize), nullptr);
  EXPECT_EQ(dwSize, 2u);
  m_Actors.abyCharacter[0] = 47;  // set 27: the last pair
  ASSERT_NE(FindWinLoseView(0, 1, &dwSize), nullptr);
  EXPECT_EQ(dwSize, 56u);

  dwSize = 7;
  EXPECT_EQ(FindWinLoseView(0, 2, &dwSize), nullptr) << "part 2 belongs to the next set";
  EXPECT_EQ(FindWinLoseView(2, 0, &dwSize), nullptr);
  m_Actors.abPresent[1] = false;
  EXPECT_EQ(FindWinLoseView(1, 0, &dwSize), nullptr);
  EXPECT_EQ(dwSize, 7u);
}

TEST_F(GameOverViewTest, LoadReadsBothMotionsOrNoneForAnAbsentActor) {
  SetWinLoseView(tools::BuildSampleWinLoseView());
  m_Actors.abPresent[1] = false;
  CGameOverViewControl& control = Control(0);
  control.m_nState = kGameOverFollow;
  control.m_fTime = 3.0f;
  ASSERT_TRUE(control.Load(0));
  EXPECT_EQ(control.m_dwPlayer, 0u);
  ASSERT_NE(control.m_apMotion[0], nullptr);
  ASSERT_NE(control.m_apMotion[1], nullptr);
  EXPECT_NEAR(control.m_apMotion[0]->GetLength(), 3.0f, 1e-3f);
  EXPECT_NEAR(control.m_apMotion[1]->GetLength(), 4.0f, 1e-3f);
  EXPECT_EQ(control.m_nState, kGameOverIdle);
  EXPECT_EQ(control.m_fTime, 0.0f);
  // A second battle start replaces the motions instead of leaking them.
  const uint32_t dwUsed = m_pScene->GetHeap()->GetUsedSize();
  ASSERT_TRUE(control.Load(0));
  EXPECT_EQ(m_pScene->GetHeap()->GetUsedSize(), dwUsed);

  CGameOverViewControl& absent = Control(1);
  EXPECT_TRUE(absent.Load(1));
  EXPECT_EQ(absent.m_dwPlayer, kGameOverNoPlayer);
  EXPECT_EQ(absent.m_apMotion[0], nullptr);
  EXPECT_EQ(absent.m_apMotion[1], nullptr);

  EXPECT_TRUE(control.Release());
  EXPECT_EQ(control.m_apMotion[0], nullptr);
  EXPECT_EQ(control.m_apMotion[1], nullptr);
  EXPECT_EQ(m_pScene->GetHeap()->GetUsedSize(), m_dwSceneUsed);
}

// Damaged files: Load fails without reading past the image (the image sits in a block
// of exactly its size, so AddressSanitizer sees any read beyond it) and keeps only
// what it read before the damage.
TEST_F(GameOverViewTest, DamagedWinLoseViewFailsTheLoad) {
  tools::CWinLoseViewWriter writer;
  writer.m_aMotion[0] = Move({0, 0, 100}, {0, 0, 50}, 1.0f);
  writer.m_aMotion[1] = Move({0, 0, -100}, {0, 0, -50}, 1.0f);
  const std::vector<uint8_t> abyGood = writer.Build();
  auto SlotOf = [](uint32_t k) { return offsetof(S_WIN_LOSE_VIEW_HEADER, aSlot) + 8 * k; };
  uint32_t dwOffset1 = 0;
  std::memcpy(&dwOffset1, abyGood.data() + SlotOf(1), 4);

  struct Case {
    const char* pszName;
    std::vector<uint8_t> abyFile;
    bool bFirstHeld;
  };
  std::vector<Case> cases;
  cases.push_back({"cut inside the header", {abyGood.begin(), abyGood.begin() + 100}, false});
  cases.push_back({"cut inside motion 1", {abyGood.begin(), abyGood.begin() + dwOffset1 + 20}, true});
  cases.push_back({"cut before motion 1", {abyGood.begin(), abyGood.begin() + dwOffset1}, true});
  std::vector<uint8_t> abyWrap = abyGood;
  const uint32_t dwHuge = 0xFFFFFFF0u;
  std::memcpy(abyWrap.data() + SlotOf(0), &dwHuge, 4);
  cases.push_back({"offset wraps", abyWrap, false});
  std::vector<uint8_t> abyBadMotion = abyGood;
  std::memset(abyBadMotion.data() + dwOffset1, 0xEE, 16);  // motion 1's header destroyed
  cases.push_back({"motion 1 unreadable", abyBadMotion, true});
  cases.push_back({"empty file", {}, false});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    if (c.abyFile.empty()) {
      GetGameHeap().Free(m_pManager->m_pbyWinLoseView);
      m_pManager->m_pbyWinLoseView = nullptr;
      m_pManager->m_dwWinLoseViewSize = 0;
    } else {
      SetWinLoseView(c.abyFile);
    }
    CGameOverViewControl& control = Control(0);
    EXPECT_FALSE(control.Load(0));
    EXPECT_EQ(control.m_apMotion[0] != nullptr, c.bFirstHeld);
    EXPECT_EQ(control.m_apMotion[1], nullptr);
    EXPECT_EQ(control.m_dwPlayer, kGameOverNoPlayer);
    control.Release();
  }
}

TEST_F(GameOverViewTest, OutcomeZeroWithTwoPlayersFollowsOneAndPlaysMotionOneForTheOther) {
  tools::CWinLoseViewWriter writer;
  writer.m_aMotion[0] = Move({0, 0, 100}, {0, 0, 100}, 2.0f);
  writer.m_aMotion[1] = Move({0, 50, -400}, {0, 50, -400}, 2.0f);
  SetWinLoseView(writer.Build());
  m_Actors.aSnap[0].vPosition = S_VECTOR4{0.0f, 0.0f, 1000.0f, 1.0f};
  m_Actors.aSnap[1].vPosition = S_VECTOR4{5000.0f, 0.0f, 0.0f, 1.0f};
  ASSERT_TRUE(Control(0).Load(0));
  ASSERT_TRUE(Control(1).Load(1));
  GetGameModeState().m_nOutcome = 0;
  EXPECT_TRUE(m_pManager->StartGameOverView(0));
  EXPECT_TRUE(m_pManager->StartGameOverView(1));
  EXPECT_FALSE(m_pManager->StartGameOverView(2));
  EXPECT_EQ(Control(0).m_nState, kGameOverFollow);
  EXPECT_EQ(Control(1).m_nState, kGameOverMotion1);

  CView* pView0 = GetPlayerView(0);
  CView* pView1 = GetPlayerView(1);
  const S_VECTOR4 vStart{0.0f, 0.0f, 0.0f, 1.0f};
  pView0->SetEye(&vStart);
  m_pManager->Update();
  // Player 1: 1000 away, so one 120th of the way closer, looking at the actor.
  EXPECT_TRUE(Near(pView0->m_vEye, 0.0f, 0.0f, 1000.0f / 120.0f));
  EXPECT_TRUE(Near(pView0->m_vTarget, 0.0f, 0.0f, 1000.0f));
  // Player 2: motion 1 placed at its actor.
  EXPECT_TRUE(Near(pView1->m_vEye, 5000.0f, 50.0f, -400.0f));
  EXPECT_TRUE(Near(pView1->m_vTarget, 5000.0f, 100.0f, 0.0f));
  EXPECT_FLOAT_EQ(Control(1).m_fTime, kGameOverFrameTime);
}

TEST_F(GameOverViewTest, FollowTurnsWithinThreeHundredAndClosesBeyond) {
  CGameOverViewControl& control = Control(0);
  control.m_dwPlayer = 0;
  control.Start(kGameOverFollow);
  CView* pView = GetPlayerView(0);
  m_Actors.aSnap[0].bHasNode1 = 1;
  m_Actors.aSnap[0].mNode1 = S_MATRIX44{};
  m_Actors.aSnap[0].mNode1.m[12] = 0.0f;
  m_Actors.aSnap[0].mNode1.m[13] = 100.0f;
  m_Actors.aSnap[0].mNode1.m[14] = 0.0f;
  m_Actors.aSnap[0].mNode1.m[15] = 1.0f;

  const struct {
    float fEyeZ;
    float fExpectedZ;
  } kCases[] = {
      {-299.0f, -299.0f},                          // within: only turns
      {-300.0f, -300.0f},                          // exactly 300: not beyond
      {-1200.0f, -1200.0f + 1200.0f / 120.0f},     // beyond: 1/120 of the way
  };
  for (const auto& c : kCases) {
    const S_VECTOR4 vEye{0.0f, 100.0f, c.fEyeZ, 1.0f};
    pView->SetEye(&vEye);
    pView->m_vAngles = S_VECTOR4{1.0f, 1.0f, 0.0f, 0.0f};
    ASSERT_TRUE(control.UpdateFollow());
    EXPECT_NEAR(pView->m_vEye.z, c.fExpectedZ, 1e-3f) << c.fEyeZ;
    EXPECT_EQ(pView->m_vEye.w, 1.0f);
    EXPECT_TRUE(Near(pView->m_vTarget, 0.0f, 100.0f, 0.0f));
    EXPECT_NEAR(pView->GetPitch(), 0.0f, 1e-5f);  // turned at the node
    EXPECT_NEAR(pView->GetYaw(), 0.0f, 1e-5f);
  }
  // Each step probed the stage from the eye to the node with the view's camera current,
  // and nothing of the probe's correction reached the view.
  ASSERT_EQ(m_Stage.probes.size(), 3u);
  EXPECT_EQ(m_Stage.probes[2].pCurrent, pView->m_pPlayerCamera);
  EXPECT_NE(m_Stage.probes[2].pCurrent, nullptr);
  EXPECT_TRUE(Near(m_Stage.probes[2].vTo, 0.0f, 100.0f, 0.0f));
  EXPECT_EQ(g_pCurrentPlayerCamera, nullptr);
  EXPECT_NEAR(control.m_fTime, 3.0f * kGameOverFrameTime, 1e-6f);

  m_Actors.abPresent[0] = false;
  const S_VECTOR4 vBefore = pView->m_vEye;
  EXPECT_FALSE(control.UpdateFollow());
  EXPECT_TRUE(Near(pView->m_vEye, vBefore.x, vBefore.y, vBefore.z));
  EXPECT_EQ(m_Stage.probes.size(), 3u);
}

TEST_F(GameOverViewTest, MotionHoldsItsLastPoseAndItsAnchorFromTheStart) {
  tools::CWinLoseViewWriter writer;
  writer.m_aMotion[0] = Move({0, 0, 100}, {0, 0, 300}, 1.0f);
  writer.m_aMotion[1] = MoveWithFactor(0.25f);
  SetWinLoseView(writer.Build());
  S_VIEW_ACTOR_SNAPSHOT& snap = m_Actors.aSnap[0];
  snap.vPosition = S_VECTOR4{1000.0f, 0.0f, 0.0f, 1.0f};
  snap.vRotation = S_VECTOR4{0.0f, std::numbers::pi_v<float> / 2.0f, 0.0f, 0.0f};
  CGameOverViewControl& control = Control(0);
  ASSERT_TRUE(control.Load(0));
  CView* pView = GetPlayerView(0);
  pView->m_fExtra = 0.5f;
  control.Start(kGameOverMotion0);
  // The character moves and turns after the start: the move stays where it began.
  snap.vPosition = S_VECTOR4{-7000.0f, 300.0f, 20.0f, 1.0f};
  snap.vRotation = S_VECTOR4{0.3f, 0.0f, 0.0f, 0.0f};

  // Where the eye's local point lands with the start's anchor.
  auto Placed = [&](float z) {
    S_MATRIX44 mRotation;
    const S_VECTOR4 vAngles{0.0f, std::numbers::pi_v<float> / 2.0f, 0.0f, 0.0f};
    Matrix44FromEulerXYZ(&mRotation, &vAngles);
    const S_VECTOR4 vLocal{0.0f, 0.0f, z, 1.0f};
    S_VECTOR4 v;
    Vec4Transform(&v, &mRotation, &vLocal);
    return S_VECTOR4{v.x + 1000.0f, v.y, v.z, 1.0f};
  };
  m_pManager->Update();
  S_VECTOR4 vExpected = Placed(100.0f);
  EXPECT_TRUE(Near(pView->m_vEye, vExpected.x, vExpected.y, vExpected.z)) << pView->m_vEye.x << " " << pView->m_vEye.z;
  EXPECT_NEAR(std::fabs(pView->m_vEye.x - 1000.0f), 100.0f, 1e-2f);  // turned a quarter: off along x
  EXPECT_NEAR(pView->m_fFieldOfView, 0.6f, 1e-6f);
  EXPECT_EQ(pView->m_fExtra, 1.0f) << "a record without the fifth curve gives the set-up factor";

  for (int i = 0; i < 60 * 5; ++i) m_pManager->Update();  // five seconds: past the one-second move
  vExpected = Placed(300.0f);
  EXPECT_TRUE(Near(pView->m_vEye, vExpected.x, vExpected.y, vExpected.z, 1e-2f));
  const S_VECTOR4 vHeld = pView->m_vEye;
  m_pManager->Update();
  EXPECT_TRUE(Near(pView->m_vEye, vHeld.x, vHeld.y, vHeld.z, 0.0f));

  // The kind with a fifth curve stores it as the factor.
  control.Start(kGameOverMotion1);
  m_pManager->Update();
  EXPECT_FLOAT_EQ(pView->m_fExtra, 0.25f);
  EXPECT_FLOAT_EQ(pView->m_fRoll, 0.25f);
  EXPECT_FLOAT_EQ(pView->m_fFieldOfView, 0.5f);
  // The anchor of this start is where the character stands now.
  S_MATRIX44 mRotation;
  Matrix44FromEulerXYZ(&mRotation, &snap.vRotation);
  const S_VECTOR4 vLocal{10.0f, 20.0f, 30.0f, 1.0f};
  S_VECTOR4 v;
  Vec4Transform(&v, &mRotation, &vLocal);
  EXPECT_TRUE(Near(pView->m_vEye, v.x - 7000.0f, v.y + 300.0f, v.z + 20.0f));
}

// The move is played in the frame of the character as it stood at the start: its local
// eye and target are turned by the anchor's angles and moved to the anchor's position,
// and the camera stays upright: a point above the target shows above it on screen.
TEST_F(GameOverViewTest, MotionIsPlacedByTheAnchorsPositionAndAngles) {
  constexpr float kPi = std::numbers::pi_v<float>;
  tools::CWinLoseViewWriter writer;
  writer.m_aMotion[0] = tools::BuildCameraMotion({120.0f, 140.0f, 420.0f}, {120.0f, 140.0f, 420.0f},
                                                 {0.0f, 110.0f, 0.0f}, 0.6f, 1.0f);
  writer.m_aMotion[1] = writer.m_aMotion[0];
  SetWinLoseView(writer.Build());
  struct S_CASE {
    const char* pszName;
    S_VECTOR4 vPosition;
    S_VECTOR4 vAngles;  // pitch, yaw, roll
    std::array<float, 3> afEye;
    std::array<float, 3> afTarget;
    bool bUpright;
  };
  const S_CASE aCases[] = {
      {"at the origin", {0, 0, 0, 1}, {0, 0, 0, 0}, {120, 140, 420}, {0, 110, 0}, true},
      {"on the ground", {14000, 198, 20000, 1}, {0, 0, 0, 0}, {14120, 338, 20420}, {14000, 308, 20000}, true},
      {"turned a quarter", {1000, 50, -2000, 1}, {0, kPi / 2, 0, 0}, {1420, 190, -2120}, {1000, 160, -2000}, true},
      {"turned about", {0, 0, 0, 1}, {0, kPi, 0, 0}, {-120, 140, -420}, {0, 110, 0}, true},
      {"turned back a quarter", {0, 0, 0, 1}, {0, -kPi / 2, 0, 0}, {-420, 140, 120}, {0, 110, 0}, true},
      // Pitch turns about x before the yaw: y' = y cos - z sin, z' = y sin + z cos.
      {"pitched a quarter", {0, 0, 0, 1}, {kPi / 2, 0, 0, 0}, {120, -420, 140}, {0, 0, 110}, false},
  };
  CGameOverViewControl& control = Control(0);
  ASSERT_TRUE(control.Load(0));
  CView* pView = GetPlayerView(0);
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszName);
    m_Actors.aSnap[0].vPosition = c.vPosition;
    m_Actors.aSnap[0].vRotation = c.vAngles;
    control.Start(kGameOverMotion0);
    ASSERT_TRUE(control.UpdateMotion());
    EXPECT_TRUE(Near(pView->m_vEye, c.afEye[0], c.afEye[1], c.afEye[2], 0.05f))
        << pView->m_vEye.x << " " << pView->m_vEye.y << " " << pView->m_vEye.z;
    EXPECT_TRUE(Near(pView->m_vTarget, c.afTarget[0], c.afTarget[1], c.afTarget[2], 0.05f))
        << pView->m_vTarget.x << " " << pView->m_vTarget.y << " " << pView->m_vTarget.z;
    if (!c.bUpright) continue;
    // The target in the middle of the picture, and a point above it above the middle.
    const S_VECTOR4 vAbove{c.afTarget[0], c.afTarget[1] + 100.0f, c.afTarget[2], 1.0f};
    S_VECTOR4 vTargetClip, vAboveClip;
    Vec4Transform(&vTargetClip, &pView->m_mViewProjection, &pView->m_vTarget);
    Vec4Transform(&vAboveClip, &pView->m_mViewProjection, &vAbove);
    ASSERT_GT(vTargetClip.w, 0.0f) << "the target in front";
    ASSERT_GT(vAboveClip.w, 0.0f);
    EXPECT_NEAR(vTargetClip.x / vTargetClip.w, 0.0f, 1e-3f);
    EXPECT_NEAR(vTargetClip.y / vTargetClip.w, 0.0f, 1e-3f);
    EXPECT_GT(vAboveClip.y / vAboveClip.w, 0.1f) << "up on screen is up in the world";
    EXPECT_GT(pView->m_mView.m[5], 0.0f) << "the camera's up leans with the world's";
  }
}

// A motion whose first track is no camera track leaves the view where it was.
TEST_F(GameOverViewTest, MotionWithoutACameraTrackLeavesTheView) {
  tools::A1gTrack track;
  track.dwKind = 0;
  for (int32_t i = 0; i < tools::A1gCurveCount(0); ++i) track.aCurves.push_back(tools::A1gConstantCurve(5.0f, 1.0f));
  tools::A1gFile file;
  file.fLength = 1.0f;
  file.aEntries.push_back(tools::A1gEntry{{track}});
  tools::CWinLoseViewWriter writer;
  writer.m_aMotion[0] = tools::BuildA1gFile(file);
  writer.m_aMotion[1] = writer.m_aMotion[0];
  SetWinLoseView(writer.Build());
  m_Actors.aSnap[0].vPosition = S_VECTOR4{400.0f, 0.0f, 0.0f, 1.0f};
  CGameOverViewControl& control = Control(0);
  ASSERT_TRUE(control.Load(0));
  CView* pView = GetPlayerView(0);
  const S_VECTOR4 vEye{1.0f, 2.0f, 3.0f, 1.0f};
  pView->SetEye(&vEye);
  control.Start(kGameOverMotion0);
  EXPECT_TRUE(control.UpdateMotion());
  EXPECT_TRUE(Near(pView->m_vEye, 1.0f, 2.0f, 3.0f, 0.0f));
  EXPECT_FLOAT_EQ(control.m_fTime, kGameOverFrameTime);
}

// A motion that did not load leaves the view to the follow step; an idle control and a
// player without an actor leave the view alone.
TEST_F(GameOverViewTest, UnloadedMotionFollowsAndIdleDoesNothing) {
  CGameOverViewControl& control = Control(0);
  control.m_dwPlayer = 0;  // as a load that failed on the file would leave the actor's player
  m_Actors.aSnap[0].vPosition = S_VECTOR4{0.0f, 0.0f, 3000.0f, 1.0f};
  CView* pView = GetPlayerView(0);
  const S_VECTOR4 vEye{0.0f, 0.0f, 0.0f, 1.0f};
  pView->SetEye(&vEye);
  m_pManager->Update();
  EXPECT_TRUE(Near(pView->m_vEye, 0.0f, 0.0f, 0.0f));
  control.Start(kGameOverMotion1);
  m_pManager->Update();
  EXPECT_TRUE(Near(pView->m_vEye, 0.0f, 0.0f, 3000.0f / 120.0f));
  EXPECT_TRUE(Near(pView->m_vTarget, 0.0f, 0.0f, 3000.0f));

  GetGameModeState().m_nOutcome = kOutcomeUndecided;
  EXPECT_TRUE(m_pManager->StartGameOverView(0));
  EXPECT_EQ(control.m_nState, kGameOverIdle);
  const S_VECTOR4 vHeld = pView->m_vEye;
  m_pManager->Update();
  EXPECT_TRUE(Near(pView->m_vEye, vHeld.x, vHeld.y, vHeld.z, 0.0f));
}

}  // namespace
