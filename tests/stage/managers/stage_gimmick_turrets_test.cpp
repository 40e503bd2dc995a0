// Gimmick turrets and turret carts: registration and the carts' route starts, the
// turret's and the cart's state machines, turning (the short way across the half
// turn, the four-sided cart turret), driving with its stops at route points, the
// shot's launch point, vector and target mask, the body's destruction, and the
// commands with their tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "app/core/game_random.h"
#include "battle/services/battle_actor_services.h"
#include "battle/services/battle_ai_services.h"
#include "engine/system/math_values.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/world/opl.h"
#include "tests/stage/managers/gimmick_fixture.h"
#include "tests/stage/stage_fixture.h"
#include "tests/support/doubles/battle_ai_services_double.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace stage_gimmick_turrets_test {

using stage_test::StageServicesTest;

using zeb2::kPi;

// Part and type numbers of the fixture file: the type numbers the manager sorts by.
enum : uint32_t { kTypeTurret = 5, kTypeBody = 6, kTypeCartTurret = 7, kTypeWheels = 8, kTypeCount = 9 };

// The launch points of the weapons' parts (their stage-action points): positions on
// the four sides, an angle offset of a small pitch for point 0 only.
constexpr float kLaunchReach = 40.0f;
constexpr float kPointPitch = 0.1f;

// Records the timed projectiles the stage launches.
class CBulletActors : public stage_test::CRecordingActors {
 public:
  struct S_SHOT {
    float afPosition[3];
    float afVector[3];
    uint32_t dwMask;
  };
  bool AddTimedBulletRecord(const float (&vPosition)[4], const float (&vVector)[4], uint32_t dwSideMask) override {
    aShots.push_back({{vPosition[0], vPosition[1], vPosition[2]}, {vVector[0], vVector[1], vVector[2]}, dwSideMask});
    return true;
  }
  std::vector<S_SHOT> aShots;
};

// The AI's target choice: a fixed officer position for every side, or none; with
// officers listed, the first within 2,000 of the incoming reference position on the
// ground plane, as the AI picks. The sides asked and the references are recorded.
class CTargetAi final : public CBattleAiServicesDouble {
 public:
  bool HasBattleWorld() override { return true; }
  uint32_t GetTroopAiTroop(uint32_t) override { return 80; }
  bool PickOfficerFromRandomStart(uint32_t dwSide, float (&vPosition)[4]) override {
    adwSides.push_back(dwSide);
    aReferences.push_back({vPosition[0], vPosition[1], vPosition[2], vPosition[3]});
    if (!bHasTarget) return false;
    if (!aOfficers.empty()) {
      for (const S_VECTOR4& v : aOfficers) {
        if (std::hypot(v.x - vPosition[0], v.z - vPosition[2]) > 2000.0f) continue;
        vPosition[0] = v.x, vPosition[1] = v.y, vPosition[2] = v.z, vPosition[3] = v.w;
        return true;
      }
      return false;
    }
    for (int i = 0; i < 4; ++i) vPosition[i] = afTarget[i];
    return true;
  }
  bool bHasTarget = true;
  float afTarget[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  std::vector<S_VECTOR4> aOfficers;
  std::vector<uint32_t> adwSides;
  std::vector<S_VECTOR4> aReferences;
};

class StageGimmickTurretsTest : public StageServicesTest {
 protected:
  void SetUp() override {
    StageServicesTest::SetUp();
    RegisterBattleActorServices(&m_Bullets);
    RegisterBattleAiServices(&m_Ai);
    tools::COplWriter writer;
    writer.aInstances.push_back(tools::MakeOplInstance(0, {0.0f, 0.0f, 0.0f, 1.0f}));
    // Group 0: one member per cart object, the turret 100 above the body, the wheels
    // 20 below.
    writer.aGroups.resize(1);
    writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(kTypeBody));
    writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(kTypeCartTurret, {0.0f, 100.0f, 0.0f, 1.0f}));
    writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(kTypeWheels, {0.0f, -20.0f, 0.0f, 1.0f}));
    for (uint32_t t = 0; t < kTypeCount; ++t) writer.aParts.push_back(tools::MakeOplPart(t));
    for (uint32_t t : {kTypeTurret, kTypeCartTurret}) {
      S_OPL_PART& part = writer.aParts[t];
      constexpr uint32_t p = S_OPL_PART::kFirstActionPoint, a = S_OPL_PART::kFirstActionAngles;
      part.nActionCount = 4;
      part.avPoint[p + 0] = {0.0f, 0.0f, kLaunchReach, 1.0f};   // front
      part.avPoint[p + 1] = {kLaunchReach, 0.0f, 0.0f, 1.0f};   // right
      part.avPoint[p + 2] = {0.0f, 0.0f, -kLaunchReach, 1.0f};  // back
      part.avPoint[p + 3] = {-kLaunchReach, 0.0f, 0.0f, 1.0f};  // left
      part.avPoint[a + 0] = {kPointPitch, 0.0f, 0.0f, 0.0f};
    }
    writer.aTypes.resize(kTypeCount);
    m_File = writer.Build();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_TRUE(COpl::Get()->BindSections(m_File.data(), m_File.size()));
    m_pManager = CStageGimmickManager::Create();
    ASSERT_NE(m_pManager, nullptr);
    m_aObjects.reserve(64);
    m_aGroups.reserve(64);
    SetRandomSeed(12345);
  }
  void TearDown() override {
    CStageGimmickManager::Destroy();
    COpl::Destroy();
    RegisterBattleAiServices(nullptr);
    StageServicesTest::TearDown();
  }

  void Allocate(uint32_t nTurrets, uint32_t nCartsA, uint32_t nCartsB) {
    S_STAGE_OBJECT_COUNTS counts{};
    counts.dwTurrets = nTurrets;
    counts.dwCartsA = nCartsA;
    counts.dwCartsB = nCartsB;
    ASSERT_TRUE(m_pManager->Allocate(9, counts));
  }

  // A placed object of the type and tag at a position with life 100 of 100 and the
  // side, handed to the manager's registration.
  S_COLL_PIECE* Make(uint32_t dwType, int32_t nGroup, int32_t nIndex, const S_VECTOR4& vPosition, uint32_t dwSide = 1) {
    m_aGroups.push_back(S_STAGE_GROUP_STATE{});
    S_STAGE_GROUP_STATE* pGroup = &m_aGroups.back();
    pGroup->fHitPoints = pGroup->fMaxHitPoints = 100.0f;
    pGroup->dwSide = dwSide;
    m_aObjects.push_back(S_COLL_PIECE{});
    S_COLL_PIECE* pObject = &m_aObjects.back();
    pObject->pInstance = COpl::Get()->GetInstance(0);
    const uint32_t nMember = dwType == kTypeCartTurret ? 1 : dwType == kTypeWheels ? 2 : 0;
    pObject->pMember = COpl::Get()->GetGroupMember(0, nMember);
    pObject->dwType = pObject->dwPart = dwType;
    pObject->pGroup = pGroup;
    pObject->nGimmickGroup = nGroup;
    pObject->nGimmickIndex = nIndex;
    pObject->vPosition = vPosition;
    pObject->vBaseRotation = {0.0f, 0.0f, 0.0f, 0.0f};
    pObject->vAltPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    pObject->vModelMin = pObject->vLocalMin = {-10.0f, -10.0f, -10.0f, 1.0f};
    pObject->vModelMax = pObject->vLocalMax = {10.0f, 10.0f, 10.0f, 1.0f};
    RefreshStageObjectTransform(pObject);
    m_pManager->RegisterObject(pObject);
    return pObject;
  }

  // A whole cart (body, turret, wheels) of block 0 or 1 with number n.
  S_GIMMICK_CART& MakeCart(uint32_t nBlock, int32_t n, uint32_t dwSide = 1) {
    const int32_t nGroup = static_cast<int32_t>(kGimmickCartA + nBlock);
    const S_VECTOR4 v{1000.0f * static_cast<float>(n), 0.0f, 0.0f, 1.0f};
    Make(kTypeBody, nGroup, n, v, dwSide);
    Make(kTypeCartTurret, nGroup, n, v, dwSide);
    Make(kTypeWheels, nGroup, n, v, dwSide);
    return m_pManager->m_apCarts[nBlock][n];
  }

  std::vector<uint8_t> m_File;
  std::vector<S_STAGE_GROUP_STATE> m_aGroups;  // reserved: the manager keeps pointers
  std::vector<S_COLL_PIECE> m_aObjects;
  CBulletActors m_Bullets;
  CTargetAi m_Ai;
  CStageGimmickManager* m_pManager = nullptr;
};

}  // namespace stage_gimmick_turrets_test
}  // namespace

namespace {
namespace stage_gimmick_turrets_test {

S_VECTOR4 RoutePoint(float x, float y, float z) { return {x, y, z, 1.0f}; }

void ExpectAt(const S_VECTOR4& v, const S_VECTOR4& want) {
  EXPECT_FLOAT_EQ(v.x, want.x);
  EXPECT_FLOAT_EQ(v.y, want.y);
  EXPECT_FLOAT_EQ(v.z, want.z);
}

TEST_F(StageGimmickTurretsTest, CartsStartOnEveryThirdRoutePointAndOnlyWhileTheRouteHasOne) {
  Allocate(1, 12, 3);
  struct S_CASE {
    uint32_t nBlock;
    int32_t nCart;
    S_VECTOR4 vStart;
  };
  const S_CASE aCases[] = {
      {0, 0, RoutePoint(27000, 2900, 13000)},  {0, 1, RoutePoint(29000, 2900, 14000)},
      {0, 2, RoutePoint(30000, 2900, 14000)},  {0, 10, RoutePoint(30000, 2900, 15000)},
      {1, 0, RoutePoint(56000, 3750, 31000)},  {1, 1, RoutePoint(57000, 3750, 32000)},
      {1, 2, RoutePoint(59000, 3750, 35000)},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(testing::Message() << "block " << c.nBlock << " cart " << c.nCart);
    const S_GIMMICK_CART& cart = MakeCart(c.nBlock, c.nCart);
    ASSERT_NE(cart.m_pBody, nullptr);
    EXPECT_NE(cart.m_pTurret, nullptr);
    EXPECT_NE(cart.m_pWheels, nullptr);
    EXPECT_EQ(cart.m_nRouteIndex, 3u * static_cast<uint32_t>(c.nCart));
    ExpectAt(cart.m_vPosition, c.vStart);
  }
  // Cart 11 would start past the route's 33 points; cart 3 of block 1 has no record.
  const S_GIMMICK_CART& cart11 = MakeCart(0, 11);
  EXPECT_EQ(cart11.m_pBody, nullptr);
  EXPECT_EQ(cart11.m_pTurret, nullptr);
  EXPECT_EQ(cart11.m_pWheels, nullptr);
  EXPECT_FALSE(m_pManager->RegisterCartObject(&m_aObjects[0], 1, 3));
  // A turret takes its slot by number; one past the count is refused.
  S_COLL_PIECE* pTurret = Make(kTypeTurret, kGimmickTurret, 0, RoutePoint(0, 0, 0));
  EXPECT_EQ(m_pManager->m_pTurrets[0].m_pObject, pTurret);
  EXPECT_FALSE(m_pManager->RegisterTurretObject(pTurret, 1));
}

TEST_F(StageGimmickTurretsTest, TurretTurnsTheShortWayAndTakesTheTargetYaw) {
  Allocate(1, 0, 0);
  Make(kTypeTurret, kGimmickTurret, 0, RoutePoint(0, 0, 0));
  S_GIMMICK_TURRET& t = m_pManager->m_pTurrets[0];
  struct S_CASE {
    float fYaw, fTarget;
    int nFrames;     // frames until the target yaw is taken
    float fFirstStep;  // the first frame's change, for turns of several frames
  };
  const float fRate = kPi / 50.0f;
  const S_CASE aCases[] = {
      {kPi - 0.01f, -kPi + 0.01f, 1, 0.0f},    // across the half turn: 0.02, taken at once
      {kPi - 0.2f, -kPi + 0.2f, 7, fRate},      // across it, 0.4 away: turns up through pi
      {-kPi + 0.2f, kPi - 0.2f, 7, -fRate},     // the same the other way
      {0.3f, 0.0f, 5, -fRate},
      {0.0f, 0.0f, 1, 0.0f},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(testing::Message() << "yaw " << c.fYaw << " target " << c.fTarget);
    t.m_nState = 3;
    t.m_vAngles.y = c.fYaw;
    t.m_fTargetYaw = c.fTarget;
    int nFrames = 0;
    float fFirst = 0.0f;
    while (t.m_nState == 3 && nFrames < 200) {
      const float fBefore = t.m_vAngles.y;
      m_pManager->StepTurret(0);
      if (nFrames++ == 0) fFirst = t.m_vAngles.y - fBefore;
      EXPECT_FLOAT_EQ(t.m_pObject->vAnimRotation.y, t.m_vAngles.y);
    }
    EXPECT_EQ(nFrames, c.nFrames);
    EXPECT_EQ(t.m_nState, 4);
    EXPECT_EQ(t.m_vAngles.y, c.fTarget);
    // A turn of one frame jumps to the target, whatever its sign.
    if (c.nFrames > 1) {
      EXPECT_FLOAT_EQ(fFirst, c.fFirstStep);
    }
  }
}

TEST_F(StageGimmickTurretsTest, CartTurretTurnsTheNearestOfItsFourSidesTowardsTheTarget) {
  Allocate(0, 1, 0);
  S_GIMMICK_CART& c = MakeCart(0, 0);
  c.m_nStopWait = 100000;  // stands still: only the turret moves
  constexpr float kDeg = kPi / 180.0f;
  struct S_CASE {
    float fTargetDeg, fEndDeg;
    int nFrames;
  };
  const S_CASE aCases[] = {
      {170.0f, -10.0f, 6},  // 10 degrees at 1.8 a frame: five turns, then the rest
      {-100.0f, -10.0f, 6},
      {50.0f, -40.0f, 23},
      {30.0f, 30.0f, 17},
  };
  for (const S_CASE& tc : aCases) {
    SCOPED_TRACE(testing::Message() << "target " << tc.fTargetDeg);
    c.m_nState = 4;
    c.m_vTurretAngles.y = 0.0f;
    c.m_fTargetYaw = tc.fTargetDeg * kDeg;
    int nFrames = 0;
    float fLargestStep = 0.0f;
    while (c.m_nState == 4 && nFrames < 200) {
      const float fBefore = c.m_vTurretAngles.y;
      m_pManager->StepCart(0, 0, m_pManager->m_fCartSpeed);
      fLargestStep = std::max(fLargestStep, std::fabs(c.m_vTurretAngles.y - fBefore));
      ++nFrames;
    }
    EXPECT_EQ(c.m_nState, 5u);
    EXPECT_EQ(nFrames, tc.nFrames);
    EXPECT_NEAR(c.m_vTurretAngles.y, tc.fEndDeg * kDeg, 1e-5f);
    EXPECT_LE(fLargestStep, kPi / 100.0f + 1e-6f);
    EXPECT_FLOAT_EQ(c.m_pTurret->vAnimRotation.y, c.m_vTurretAngles.y);
  }
}

TEST_F(StageGimmickTurretsTest, CartDrivesItsLegsAndStandsThirtyFramesAtEachPoint) {
  Allocate(0, 1, 0);
  m_Ai.bHasTarget = false;  // never shoots: drives in states 2 and 3
  S_GIMMICK_CART& c = MakeCart(0, 0);
  m_pManager->StepCart(0, 0, m_pManager->m_fCartSpeed);
  ASSERT_EQ(c.m_nState, 1u);
  ASSERT_TRUE(m_pManager->RunCarts(0, 0));
  ASSERT_EQ(c.m_nState, 2u);

  // Leg 0 runs +x from (27000, 13000) to (28000, 13000): 500 moves of 2.0, the wheels
  // rolling about z, then the point is taken.
  for (int i = 0; i < 500; ++i) m_pManager->StepCart(0, 0, 2.0f);
  ExpectAt(c.m_vPosition, RoutePoint(28000, 2900, 13000));
  EXPECT_FLOAT_EQ(c.m_vVelocity.x, 2.0f);
  EXPECT_NEAR(c.m_vWheelAngles.z, -500.0f * kPi / 100.0f, 1e-2f);
  EXPECT_EQ(c.m_vWheelAngles.x, 0.0f);
  EXPECT_EQ(c.m_nRouteIndex, 0u);
  m_pManager->StepCart(0, 0, 2.0f);
  EXPECT_EQ(c.m_nRouteIndex, 1u);
  EXPECT_EQ(c.m_nStopWait, 30);

  // It stands exactly 30 frames, then leg 1 runs +z, the wheels rolling about x.
  int nStanding = 0;
  for (int i = 0; i < 40 && c.m_vVelocity.z == 0.0f; ++i) {
    m_pManager->StepCart(0, 0, 2.0f);
    if (c.m_vVelocity.x == 0.0f && c.m_vVelocity.z == 0.0f) ++nStanding;
  }
  EXPECT_EQ(nStanding, 30);
  EXPECT_FLOAT_EQ(c.m_vVelocity.z, 2.0f);
  EXPECT_FLOAT_EQ(c.m_vWheelAngles.x, kPi / 100.0f);
  EXPECT_EQ(c.m_vWheelAngles.z, 0.0f);
  // Body, turret and wheels stand at the cart plus their places within the group.
  ExpectAt(c.m_pBody->vAltPosition, c.m_vPosition);
  ExpectAt(c.m_pTurret->vAltPosition, RoutePoint(c.m_vPosition.x, 3000, c.m_vPosition.z));
  ExpectAt(c.m_pWheels->vAltPosition, RoutePoint(c.m_vPosition.x, 2880, c.m_vPosition.z));
  ExpectAt(S_VECTOR4{c.m_pBody->mWorld.m[12], c.m_pBody->mWorld.m[13], c.m_pBody->mWorld.m[14], 1.0f},
           c.m_vPosition);

  // Once round the route: every frame moves along one axis by the speed or stands, and
  // the last leg wraps the index back to 0 at the start point.
  bool bAxisOnly = true;
  int nFrames = 0;
  while (c.m_nRouteIndex != 0 && nFrames < 100000) {
    m_pManager->StepCart(0, 0, 2.0f);
    ++nFrames;
    const float fx = std::fabs(c.m_vVelocity.x), fz = std::fabs(c.m_vVelocity.z);
    if (!((fx == 0.0f || fz == 0.0f) && fx <= 2.0f && fz <= 2.0f)) bAxisOnly = false;
  }
  EXPECT_TRUE(bAxisOnly);
  EXPECT_EQ(c.m_nRouteIndex, 0u);
  ExpectAt(c.m_vPosition, RoutePoint(27000, 2900, 13000));
}

TEST_F(StageGimmickTurretsTest, DestroyedBodyTakesTheWholeCartOutOfTheWorld) {
  Allocate(0, 1, 0);
  S_GIMMICK_CART& c = MakeCart(0, 0);
  m_pManager->StepCart(0, 0, 2.0f);
  for (uint32_t nState : {0u, 1u, 2u, 6u}) {
    SCOPED_TRACE(testing::Message() << "state " << nState);
    for (S_COLL_PIECE* p : {c.m_pBody, c.m_pTurret, c.m_pWheels}) p->dwKind = kStageKindStanding;
    c.m_pBody->pGroup->fHitPoints = 100.0f;
    c.m_nState = 1;
    m_pManager->RunCarts(0, 0);  // drives, with its driving sound
    c.m_nState = nState;
    c.m_vVelocity = {2.0f, 0.0f, 0.0f, 0.0f};
    m_Sound.adwStopped.clear();
    c.m_pBody->pGroup->fHitPoints = 0.5f;
    m_pManager->StepCart(0, 0, 2.0f);
    EXPECT_EQ(c.m_nState, 8u);
    for (S_COLL_PIECE* p : {c.m_pBody, c.m_pTurret, c.m_pWheels}) EXPECT_EQ(p->dwKind, kStageKindRemoved);
    EXPECT_EQ(c.m_vVelocity.x, 0.0f);
    EXPECT_EQ(c.m_bSound, 0);
    EXPECT_EQ(m_Sound.adwStopped, std::vector<uint32_t>{c.m_hSound});
    // A removed cart stays where it is.
    const S_VECTOR4 vAt = c.m_vPosition;
    m_pManager->StepCart(0, 0, 2.0f);
    EXPECT_EQ(c.m_nState, 8u);
    ExpectAt(c.m_vPosition, vAt);
  }
}

// A turret at (1000, 500, 2000) with its target 300 to the +x side: it waits, picks the
// target, turns a quarter turn with its turning sound, waits a frame, fires from its
// front launch point at the two other sides, reloads 30 frames and waits again.
TEST_F(StageGimmickTurretsTest, TurretCycleFiresAtTheTwoOtherSides) {
  Allocate(1, 0, 0);
  S_COLL_PIECE* pObject = Make(kTypeTurret, kGimmickTurret, 0, RoutePoint(1000, 500, 2000));
  S_GIMMICK_TURRET& t = m_pManager->m_pTurrets[0];
  m_Ai.afTarget[0] = 1300.0f, m_Ai.afTarget[1] = 0.0f, m_Ai.afTarget[2] = 2000.0f;
  struct S_CASE {
    uint32_t dwSide, dwMask;
  };
  for (const S_CASE& tc : {S_CASE{0, 6}, S_CASE{1, 5}, S_CASE{2, 3}}) {
    SCOPED_TRACE(testing::Message() << "side " << tc.dwSide);
    pObject->pGroup->dwSide = tc.dwSide;
    m_Bullets.aShots.clear();
    m_Sound.aCalls.clear();
    m_Sound.adwStopped.clear();
    m_Ai.adwSides.clear();
    t.m_nState = 0;
    t.m_vAngles = {};
    m_pManager->StepTurret(0);
    EXPECT_EQ(t.m_nState, 0);  // waits for the command
    EXPECT_GE(t.m_nTimer, 30);
    EXPECT_LE(t.m_nTimer, 89);
    ASSERT_TRUE(m_pManager->RunTurrets(0));

    int nFrames = 0;
    while (m_Bullets.aShots.empty() && nFrames < 400) m_pManager->StepTurret(0), ++nFrames;
    ASSERT_EQ(m_Bullets.aShots.size(), 1u);
    EXPECT_EQ(m_Ai.adwSides, std::vector<uint32_t>{tc.dwSide});
    EXPECT_EQ(t.m_nState, 5);
    EXPECT_EQ(t.m_nTimer, 30);
    EXPECT_FLOAT_EQ(t.m_fTargetYaw, kPi / 2.0f);
    EXPECT_FLOAT_EQ(t.m_vAngles.y, kPi / 2.0f);

    const CBulletActors::S_SHOT& shot = m_Bullets.aShots[0];
    EXPECT_EQ(shot.dwMask, tc.dwMask);
    // The front point, 40 ahead, now faces +x; the point's pitch tilts the shot down.
    EXPECT_NEAR(shot.afPosition[0], 1040.0f, 1e-2f);
    EXPECT_NEAR(shot.afPosition[1], 500.0f, 1e-2f);
    EXPECT_NEAR(shot.afPosition[2], 2000.0f, 1e-2f);
    EXPECT_NEAR(shot.afVector[0], 1000.0f * std::cos(kPointPitch), 0.5f);
    EXPECT_NEAR(shot.afVector[1], -1000.0f * std::sin(kPointPitch), 0.5f);
    EXPECT_NEAR(shot.afVector[2], 0.0f, 0.5f);

    // The turning sound at the turret, stopped on arrival; the launch sound at the point.
    ASSERT_EQ(m_Sound.aCalls.size(), 2u);
    EXPECT_EQ(m_Sound.aCalls[0].dwSound, 247u);
    EXPECT_EQ(m_Sound.aCalls[0].afPosition[0], 1000.0f);
    EXPECT_EQ(m_Sound.adwStopped, std::vector<uint32_t>{t.m_hSound});
    EXPECT_EQ(t.m_bSound, 0);
    EXPECT_EQ(m_Sound.aCalls[1].dwSound, 251u);
    EXPECT_NEAR(m_Sound.aCalls[1].afPosition[0], 1040.0f, 1e-2f);

    // 30 frames of reload, then back to waiting.
    for (int i = 0; i < 30; ++i) m_pManager->StepTurret(0);
    EXPECT_EQ(t.m_nState, 5);
    m_pManager->StepTurret(0);
    EXPECT_EQ(t.m_nState, 1);
    m_pManager->RunTurrets(1);
  }
}

TEST_F(StageGimmickTurretsTest, TurretWithoutTargetWaitsAgain) {
  Allocate(1, 0, 0);
  Make(kTypeTurret, kGimmickTurret, 0, RoutePoint(0, 0, 0));
  S_GIMMICK_TURRET& t = m_pManager->m_pTurrets[0];
  m_Ai.bHasTarget = false;
  t.m_nState = 2;
  SetRandomSeed(777);
  const uint32_t dwDraw = (777u * 1103515245u + 12345u) >> 16;
  m_pManager->StepTurret(0);
  EXPECT_EQ(t.m_nState, 1);
  EXPECT_EQ(t.m_nTimer, static_cast<int32_t>((60 + dwDraw % 120) / 2));
  EXPECT_TRUE(m_Sound.aCalls.empty());
  // The wait counts down to below 1, then it looks again.
  const int32_t nWait = t.m_nTimer;
  for (int32_t i = 0; i < nWait; ++i) m_pManager->StepTurret(0);
  EXPECT_EQ(t.m_nState, 1);
  m_pManager->StepTurret(0);
  EXPECT_EQ(t.m_nState, 2);
}

// The cart fires from the launch point nearest its target; targets beyond reach of
// them all leave point 0. Its turret then turns back towards yaw 0.
// The target is looked for around the shooter, not around its last target: a turret
// whose last target stood far away, with one officer near that old target and one near
// the turret, aims at the one near itself; so does a cart that has driven on.
TEST_F(StageGimmickTurretsTest, ATurretPicksOnlyOfficersNearItself) {
  Allocate(1, 1, 0);
  Make(kTypeTurret, kGimmickTurret, 0, RoutePoint(1000, 500, 2000));
  S_GIMMICK_TURRET& t = m_pManager->m_pTurrets[0];
  S_GIMMICK_CART& c = MakeCart(0, 0);
  m_pManager->StepCart(0, 0, 2.0f);  // placed, waiting
  const S_VECTOR4 vFar = RoutePoint(40000, 0, 40000);
  const S_VECTOR4 vNearTurret = RoutePoint(1000, 0, 3500);
  const S_VECTOR4 vNearCart = RoutePoint(c.m_vPosition.x + 1500.0f, 0, c.m_vPosition.z);
  m_Ai.aOfficers = {vFar, vNearTurret, vNearCart};

  t.m_vTarget = vFar;
  t.m_nState = 2;
  m_pManager->StepTurret(0);
  ASSERT_EQ(m_Ai.aReferences.size(), 1u);
  ExpectAt(m_Ai.aReferences[0], RoutePoint(1000, 500, 2000));
  EXPECT_EQ(t.m_nState, 3);
  ExpectAt(t.m_vTarget, vNearTurret);

  c.m_vTarget = vFar;
  c.m_nState = 3;
  const S_VECTOR4 vCartAt = c.m_vPosition;
  m_pManager->StepCart(0, 0, 2.0f);
  ASSERT_EQ(m_Ai.aReferences.size(), 2u);
  ExpectAt(m_Ai.aReferences[1], vCartAt);
  EXPECT_EQ(c.m_nState, 4u);
  ExpectAt(c.m_vTarget, vNearCart);

  // Nobody near: no target, whatever stands near the old one.
  m_Ai.aOfficers = {vFar};
  t.m_nState = 2;
  m_pManager->StepTurret(0);
  EXPECT_EQ(t.m_nState, 1);
}

TEST_F(StageGimmickTurretsTest, CartFiresFromItsNearestLaunchPoint) {
  Allocate(0, 1, 0);
  S_GIMMICK_CART& c = MakeCart(0, 0, 2);
  m_pManager->StepCart(0, 0, 2.0f);
  m_pManager->RunCarts(0, 0);
  c.m_nStopWait = 100000;
  m_pManager->StepCart(0, 0, 2.0f);  // placed on the route, standing
  const S_VECTOR4 vGun = c.m_pTurret->vAltPosition;
  struct S_CASE {
    float dx, dz;        // target from the cart's turret
    float fPointX, fPointZ;  // the launch point's offset
  };
  const S_CASE aCases[] = {
      {0.0f, 500.0f, 0.0f, kLaunchReach},     {600.0f, 0.0f, kLaunchReach, 0.0f},
      {0.0f, -700.0f, 0.0f, -kLaunchReach},   {-800.0f, 10.0f, -kLaunchReach, 0.0f},
      {-20000.0f, 0.0f, 0.0f, kLaunchReach},  // out of reach: point 0
  };
  for (const S_CASE& tc : aCases) {
    SCOPED_TRACE(testing::Message() << "target " << tc.dx << ", " << tc.dz);
    m_Bullets.aShots.clear();
    c.m_nState = 5;
    c.m_nTimer = 0;
    c.m_fTargetYaw = 1.0f;
    c.m_vTarget = {vGun.x + tc.dx, vGun.y, vGun.z + tc.dz, 1.0f};
    m_pManager->StepCart(0, 0, 2.0f);
    ASSERT_EQ(m_Bullets.aShots.size(), 1u);
    const CBulletActors::S_SHOT& shot = m_Bullets.aShots[0];
    EXPECT_NEAR(shot.afPosition[0], vGun.x + tc.fPointX, 1e-2f);
    EXPECT_NEAR(shot.afPosition[2], vGun.z + tc.fPointZ, 1e-2f);
    EXPECT_EQ(shot.dwMask, 3u);  // side 2 shoots at sides 0 and 1
    EXPECT_EQ(c.m_nState, 6u);
    EXPECT_EQ(c.m_nTimer, 120);
    EXPECT_EQ(c.m_fTargetYaw, 0.0f);
  }
}

TEST_F(StageGimmickTurretsTest, CommandsStartAndStopTurretsAndCarts) {
  Allocate(2, 2, 0);
  Make(kTypeTurret, kGimmickTurret, 0, RoutePoint(0, 0, 0));
  Make(kTypeTurret, kGimmickTurret, 1, RoutePoint(500, 0, 0));
  S_GIMMICK_TURRET* pT = m_pManager->m_pTurrets;
  // Turrets: started only from state 0, stopped once, each with its turning sound.
  EXPECT_FALSE(m_pManager->TestTurrets(0));
  EXPECT_FALSE(m_pManager->TestTurrets(1));
  EXPECT_TRUE(m_pManager->RunTurrets(0));
  EXPECT_EQ(pT[0].m_nState, 1);
  EXPECT_EQ(pT[1].m_nState, 1);
  EXPECT_TRUE(m_pManager->TestTurrets(0));
  EXPECT_FALSE(m_pManager->RunTurrets(0));
  pT[1].m_nState = 3, pT[1].m_bSound = 1, pT[1].m_hSound = 55;
  EXPECT_TRUE(m_pManager->RunTurrets(1));
  EXPECT_EQ(pT[0].m_nState, 6);
  EXPECT_EQ(pT[1].m_nState, 6);
  EXPECT_EQ(m_Sound.adwStopped, std::vector<uint32_t>{55});
  EXPECT_TRUE(m_pManager->TestTurrets(1));
  EXPECT_FALSE(m_pManager->TestTurrets(0));
  EXPECT_FALSE(m_pManager->RunTurrets(1));
  EXPECT_FALSE(m_pManager->RunTurrets(0));
  EXPECT_FALSE(m_pManager->RunTurrets(2));
  EXPECT_FALSE(m_pManager->TestTurrets(2));

  // Carts: b = 0 answers true whenever the block has carts, setting off those waiting.
  S_GIMMICK_CART& c0 = MakeCart(0, 0);
  S_GIMMICK_CART& c1 = MakeCart(0, 1);
  EXPECT_TRUE(m_pManager->RunCarts(0, 0));  // both still in state 0
  EXPECT_FALSE(m_pManager->TestCarts(0, 0));
  m_pManager->StepCart(0, 0, 2.0f);
  EXPECT_TRUE(m_pManager->RunCarts(0, 0));
  EXPECT_EQ(c0.m_nState, 2u);
  EXPECT_EQ(c1.m_nState, 0u);
  ASSERT_FALSE(m_Sound.aCalls.empty());
  EXPECT_EQ(m_Sound.aCalls.back().dwSound, 242u);
  EXPECT_EQ(m_Sound.aCalls.back().afPosition[0], c0.m_vPosition.x);
  EXPECT_TRUE(m_pManager->TestCarts(0, 0));
  EXPECT_FALSE(m_pManager->TestCarts(0, 1));
  m_Sound.adwStopped.clear();
  c0.m_vVelocity = {2.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_TRUE(m_pManager->RunCarts(0, 1));
  EXPECT_EQ(c0.m_nState, 8u);
  EXPECT_EQ(c1.m_nState, 8u);
  EXPECT_EQ(c0.m_vVelocity.x, 0.0f);
  EXPECT_EQ(m_Sound.adwStopped, std::vector<uint32_t>{c0.m_hSound});
  EXPECT_TRUE(m_pManager->TestCarts(0, 1));
  EXPECT_FALSE(m_pManager->TestCarts(0, 0));
  EXPECT_TRUE(m_pManager->RunCarts(0, 1));  // nothing left to stop, still acted
  // A block without carts refuses both and tests false.
  for (uint32_t b : {0u, 1u}) {
    EXPECT_FALSE(m_pManager->RunCarts(1, b));
    EXPECT_FALSE(m_pManager->TestCarts(1, b));
  }
  EXPECT_FALSE(m_pManager->RunCarts(0, 2));
}

// Values a damaged restore could leave behind (a leg past the route, yaws far out of
// range or not finite, the lowest timer) and a target with no horizontal direction.
// Each step ends, stays on the route table and moves on.
TEST_F(StageGimmickTurretsTest, DamagedValuesNeitherHangNorLeaveTheRoute) {
  Allocate(1, 1, 0);
  Make(kTypeTurret, kGimmickTurret, 0, RoutePoint(0, 0, 0));
  S_GIMMICK_TURRET& t = m_pManager->m_pTurrets[0];
  S_GIMMICK_CART& c = MakeCart(0, 0);
  m_Ai.bHasTarget = false;

  const float afYaws[] = {1e30f, -1e30f, std::numeric_limits<float>::infinity(), std::nanf("")};
  for (float fYaw : afYaws) {
    SCOPED_TRACE(testing::Message() << "target yaw " << fYaw);
    t.m_nState = 3, t.m_vAngles.y = 0.0f, t.m_fTargetYaw = fYaw;
    for (int i = 0; i < 60 && t.m_nState == 3; ++i) m_pManager->StepTurret(0);
    EXPECT_EQ(t.m_nState, 4);
    c.m_nState = 4, c.m_vTurretAngles.y = 0.0f, c.m_fTargetYaw = fYaw, c.m_nStopWait = 1000;
    for (int i = 0; i < 60 && c.m_nState == 4; ++i) m_pManager->StepCart(0, 0, 2.0f);
    EXPECT_EQ(c.m_nState, 5u);
  }

  // A target straight above has no direction: the turret keeps its yaw and shoots.
  m_Ai.bHasTarget = true;
  m_Ai.afTarget[0] = 0.0f, m_Ai.afTarget[1] = 900.0f, m_Ai.afTarget[2] = 0.0f;
  t.m_nState = 2, t.m_vAngles.y = 0.5f;
  m_pManager->StepTurret(0);
  EXPECT_EQ(t.m_nState, 3);
  EXPECT_EQ(t.m_fTargetYaw, 0.5f);
  m_pManager->StepTurret(0);
  EXPECT_EQ(t.m_nState, 4);
  EXPECT_EQ(t.m_vAngles.y, 0.5f);
  m_Ai.bHasTarget = false;

  t.m_nState = 1, t.m_nTimer = std::numeric_limits<int32_t>::min();
  m_pManager->StepTurret(0);
  EXPECT_EQ(t.m_nState, 2);

  // Leg 40 is read as leg 8, (32000, 13000) to (33000, 13000): +x.
  c.m_nState = 2, c.m_nTimer = 100, c.m_nStopWait = 0, c.m_nRouteIndex = 40;
  c.m_vPosition = RoutePoint(32000, 2900, 13000);
  m_pManager->StepCart(0, 0, 2.0f);
  EXPECT_FLOAT_EQ(c.m_vPosition.x, 32002.0f);
}

// Through the stage start and the manager's frame: the counting pass gives each
// block its carts, registration starts them on every third point of their own route,
// the first frame parks them waiting, and each block's command sets off only its own.
using StageGimmickTurretsStageTest = gimmick_test::GimmickStageTest;

TEST_F(StageGimmickTurretsStageTest, StageStartPlacesCartsOnTheirRoutesAndCommandsDriveTheirBlock) {
  using namespace gimmick_test;
  for (int32_t n = 0; n < 3; ++n) {
    Place(kTypeCartBody, kGimmickCartA, n);
    Place(kTypeCartTurret, kGimmickCartA, n);
    Place(kTypeCartWheels, kGimmickCartA, n);
  }
  Place(kTypeCartBody, kGimmickCartB, 0);
  Place(kTypeTurret, kGimmickTurret, 0);
  CStageGimmickManager* m = BuildStage(9);
  ASSERT_EQ(m->GetValue(10), 3u);
  ASSERT_EQ(m->GetValue(11), 1u);
  ASSERT_EQ(m->GetValue(9), 1u);
  const S_VECTOR4 aStart[3] = {RoutePoint(27000, 2900, 13000), RoutePoint(29000, 2900, 14000),
                               RoutePoint(30000, 2900, 14000)};
  for (uint32_t n = 0; n < 3; ++n) {
    const S_GIMMICK_CART& c = m->m_apCarts[0][n];
    ASSERT_NE(c.m_pBody, nullptr);
    ASSERT_NE(c.m_pTurret, nullptr);
    ASSERT_NE(c.m_pWheels, nullptr);
    ExpectAt(c.m_vPosition, aStart[n]);
  }
  ExpectAt(m->m_apCarts[1][0].m_vPosition, RoutePoint(56000, 3750, 31000));

  EXPECT_TRUE(m->Update());
  for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(m->m_apCarts[0][n].m_nState, 1u);
  EXPECT_EQ(m->m_pTurrets[0].m_nState, 0);
  EXPECT_TRUE(m->RunCommand(kGimmickCartA, 0, 0));
  EXPECT_TRUE(m->TestCommand(kGimmickCartA, 0, 0));
  EXPECT_FALSE(m->TestCommand(kGimmickCartB, 0, 0));
  EXPECT_TRUE(m->RunCommand(kGimmickTurret, 0, 0));
  for (int i = 0; i < 10; ++i) m->Update();
  EXPECT_FLOAT_EQ(m->m_apCarts[0][0].m_vPosition.x, 27000.0f + 20.0f);
  EXPECT_EQ(m->m_apCarts[1][0].m_nState, 1u);
  ExpectAt(m->m_apCarts[1][0].m_vPosition, RoutePoint(56000, 3750, 31000));
  EXPECT_TRUE(m->TestCommand(kGimmickTurret, 0, 0));
  // Both blocks stopped: the block test answers for every cart.
  EXPECT_TRUE(m->RunCommand(kGimmickCartA, 0, 1));
  EXPECT_TRUE(m->TestCommand(kGimmickCartA, 0, 1));
  EXPECT_FALSE(m->TestCommand(kGimmickCartB, 0, 1));
}

}  // namespace stage_gimmick_turrets_test
}  // namespace
