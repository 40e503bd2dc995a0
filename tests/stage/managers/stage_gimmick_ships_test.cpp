// The gimmick ships and the large vessel: which slot each placed object fills, a
// ship's whole ferry cycle with the kind words of its ramp and landing pairs, trigger
// hits, arrival, the commands and their tests, progress along the routes, and the
// floor the ships offer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "engine/system/math_values.h"
#include "stage/collision/cell_maps.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/world/opl.h"
#include "tests/stage/coll_test_support.h"
#include "tests/stage/stage_fixture.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace stage_gimmick_ships_test {

using zeb2::kHalfPi;

// Type 3: a ship's attached object; type 4: the vessel's; type 0x40 + r has role r.
constexpr uint32_t kTypeShipAttached = 3;
constexpr uint32_t kTypeVesselAttached = 4;
constexpr uint32_t RoleType(int32_t nRole) { return 0x40u + static_cast<uint32_t>(nRole); }

// The group's members: 0 the hull's (no offset), 1 the ship's other objects, 2 the
// ramps (with their own angles).
constexpr S_VECTOR4 kMemberOffset{100.0f, 50.0f, 20.0f, 1.0f};
constexpr S_VECTOR4 kRampOffset{200.0f, 0.0f, 0.0f, 1.0f};
constexpr S_VECTOR4 kRampRotation{0.1f, 0.2f, 0.3f, 0.0f};

// Start and end points of the four ships.
constexpr float kA[4][2] = {{32000, 12000}, {52000, 40000}, {15000, 44000}, {29000, 56000}};
constexpr float kB[4][2] = {{47000, 12000}, {41000, 40000}, {20000, 44000}, {29000, 46000}};

S_VECTOR4 At(const float (&p)[2]) { return {p[0], 2600.0f, p[1], 1.0f}; }

struct S_SHIP_OBJECTS {
  S_COLL_PIECE* pHull = nullptr;
  S_COLL_PIECE* pTrigger = nullptr;
  S_COLL_PIECE* pDeck = nullptr;
  S_COLL_PIECE* pAttached = nullptr;
  S_COLL_PIECE* apRamps[4] = {};
  S_COLL_PIECE* apA[4] = {};
  S_COLL_PIECE* apB[4] = {};
  S_COLL_PIECE* apC[4] = {};
  S_COLL_PIECE* apD[4] = {};
};

class GimmickShipsTest : public stage_test::StageServicesTest {
 protected:
  void SetUp() override {
    StageServicesTest::SetUp();
    tools::COplWriter writer;
    writer.aInstances.push_back(tools::MakeOplInstance(0, {0.0f, 0.0f, 0.0f, 1.0f}));
    writer.aGroups.resize(1);
    writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
    writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0, kMemberOffset));
    writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0, kRampOffset));
    writer.aGroups[0].aMembers.back().vRotation = kRampRotation;
    writer.aParts.push_back(tools::MakeOplPart(0));
    writer.aTypes.resize(RoleType(0x2a) + 1);
    for (int32_t r = 0; r <= 0x2a; ++r) writer.aTypes[RoleType(r)].role = r;
    m_File = writer.Build();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_TRUE(COpl::Get()->BindSections(m_File.data(), m_File.size()));
    m_pManager = CStageGimmickManager::Create();
    ASSERT_NE(m_pManager, nullptr);
  }
  void TearDown() override {
    CStageGimmickManager::Destroy();
    COpl::Destroy();
    StageServicesTest::TearDown();
  }

  void Allocate(bool bShips, bool bVessel) {
    S_STAGE_OBJECT_COUNTS counts{};
    counts.dwGimmickShips = bShips ? 4 : 0;
    counts.dwShipCapacity = bShips ? 5 : 0;
    counts.dwVessels = bVessel ? 1 : 0;
    ASSERT_TRUE(m_pManager->Allocate(3, counts));
  }

  // A placed object of the type in gimmick group G, number N, built at the position
  // with the angles, registered with the manager; life 100 of 100.
  S_COLL_PIECE* Make(uint32_t dwType, int32_t G, int32_t N, uint32_t dwMember, const S_VECTOR4& vPosition,
                     const S_VECTOR4& vAngles = {0.0f, 0.0f, 0.0f, 0.0f}) {
    S_STAGE_GROUP_STATE& group = m_Groups.emplace_back();
    group.fHitPoints = group.fMaxHitPoints = 100.0f;
    S_COLL_PIECE& o = m_Objects.emplace_back();
    o.pInstance = COpl::Get()->GetInstance(0);
    o.pMember = COpl::Get()->GetGroupMember(0, dwMember);
    o.dwType = dwType;
    o.pGroup = &group;
    o.nGimmickGroup = G;
    o.nGimmickIndex = N;
    o.vPosition = vPosition;
    o.vBaseRotation = vAngles;
    o.vAltPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    o.vModelMin = o.vLocalMin = {-5.0f, -5.0f, -5.0f, 1.0f};
    o.vModelMax = o.vLocalMax = {5.0f, 5.0f, 5.0f, 1.0f};
    ComposeRotateTranslate(&o.mWorld, &vAngles, &vPosition);
    m_pManager->RegisterObject(&o);
    return &o;
  }

  // Every object of ship s, its hull built at the start point with the yaw.
  S_SHIP_OBJECTS MakeShip(uint32_t s, float fYaw = 0.0f) {
    const int32_t N = static_cast<int32_t>(s);
    const S_VECTOR4 vA = At(kA[s]);
    S_SHIP_OBJECTS ship;
    ship.pHull = Make(RoleType(0x0a), kGimmickShip, N, 0, vA, {0.0f, fYaw, 0.0f, 0.0f});
    ship.pTrigger = Make(RoleType(8), kGimmickShip, N, 1, vA);
    ship.pDeck = Make(RoleType(0x29), kGimmickShip, N, 1, vA);
    ship.pAttached = Make(kTypeShipAttached, kGimmickShip, N, 1, vA);
    for (int32_t i = 0; i < 4; ++i) {
      ship.apRamps[i] = Make(RoleType(0x0b + i), kGimmickShip, N, 2, vA);
      ship.apA[i] = Make(RoleType(0x15 + 4 * i), kGimmickShip, N, 1, vA);
      ship.apB[i] = Make(RoleType(0x16 + 4 * i), kGimmickShip, N, 1, vA);
      ship.apC[i] = Make(RoleType(0x17 + 4 * i), kGimmickShip, N, 1, vA);
      ship.apD[i] = Make(RoleType(0x18 + 4 * i), kGimmickShip, N, 1, vA);
    }
    return ship;
  }

  std::vector<S_SHIP_OBJECTS> MakeAllShips() {
    std::vector<S_SHIP_OBJECTS> ships;
    for (uint32_t s = 0; s < 4; ++s) ships.push_back(MakeShip(s));
    return ships;
  }

  S_GIMMICK_SHIP& Ship(uint32_t s) { return m_pManager->m_pShips[s]; }

  // Frames until ship s leaves its state (at most the limit); the frames run.
  int32_t RunUntilStateChanges(uint32_t s, int32_t nLimit = 5000) {
    const int32_t nState = Ship(s).m_nState;
    for (int32_t n = 1; n <= nLimit; ++n) {
      m_pManager->Update();
      if (Ship(s).m_nState != nState) return n;
    }
    return -1;
  }

  std::vector<uint8_t> m_File;
  std::deque<S_STAGE_GROUP_STATE> m_Groups;
  std::deque<S_COLL_PIECE> m_Objects;
  CStageGimmickManager* m_pManager = nullptr;
};

std::string Kinds(S_COLL_PIECE* const (&ap)[4]) {
  std::string s;
  for (const S_COLL_PIECE* p : ap) s += static_cast<char>('0' + p->dwKind);
  return s;
}

// Ramps at rest: 'u' at pi/2, 'd' at 0, '?' between.
std::string Tilts(const S_GIMMICK_SHIP& ship) {
  std::string s;
  for (const S_VECTOR4& v : ship.m_avRampAngles) s += v.x == kHalfPi ? 'u' : (v.x == 0.0f ? 'd' : '?');
  return s;
}

TEST_F(GimmickShipsTest, ObjectsFillTheSlotsOfTheirRoles) {
  Allocate(true, true);
  const S_SHIP_OBJECTS o = MakeShip(1);
  const S_GIMMICK_SHIP& ship = Ship(1);
  EXPECT_EQ(ship.m_pHull, o.pHull);
  EXPECT_EQ(ship.m_pTrigger, o.pTrigger);
  EXPECT_EQ(ship.m_pDeck, o.pDeck);
  ASSERT_EQ(ship.m_nAttachedCount, 1u);
  EXPECT_EQ(ship.m_apAttached[0], o.pAttached);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(ship.m_apRamps[i], o.apRamps[i]) << i;
    EXPECT_EQ(ship.m_apRampPairs[i][0], o.apA[i]) << i;
    EXPECT_EQ(ship.m_apRampPairs[i][1], o.apD[i]) << i;
    EXPECT_EQ(ship.m_apLandingPairs[i][0], o.apB[i]) << i;
    EXPECT_EQ(ship.m_apLandingPairs[i][1], o.apC[i]) << i;
  }
  EXPECT_EQ(Ship(0).m_pHull, nullptr);
  EXPECT_EQ(m_pManager->GetShipAttachedCount(1), 1u);

  // The vessel: hull by role 0x0f, part by role 0x2a, attached objects by type 4.
  S_COLL_PIECE* pHull = Make(RoleType(0x0f), kGimmickVessel, 0, 0, {58000.0f, 2600.0f, 30500.0f, 1.0f});
  S_COLL_PIECE* pPart = Make(RoleType(0x2a), kGimmickVessel, 0, 1, {58000.0f, 2600.0f, 30500.0f, 1.0f});
  S_COLL_PIECE* pAttached = Make(kTypeVesselAttached, kGimmickVessel, 0, 1, {58000.0f, 2600.0f, 30500.0f, 1.0f});
  EXPECT_EQ(m_pManager->m_pVessel->m_pHull, pHull);
  EXPECT_EQ(m_pManager->m_pVessel->m_pPart, pPart);
  EXPECT_EQ(m_pManager->m_pVessel->m_apAttached[0], pAttached);
  EXPECT_EQ(m_pManager->GetVesselAttachedCount(), 1u);
}

TEST_F(GimmickShipsTest, AttachedListsPastTheirRoomAreRefused) {
  Allocate(true, true);
  const S_VECTOR4 v{0.0f, 0.0f, 0.0f, 1.0f};
  std::vector<S_COLL_PIECE*> aShip, aVessel;
  for (int n = 0; n < 10; ++n) aShip.push_back(Make(kTypeShipAttached, kGimmickShip, 2, 1, v));
  for (int n = 0; n < 8; ++n) aVessel.push_back(Make(kTypeVesselAttached, kGimmickVessel, 0, 1, v));
  ASSERT_EQ(m_pManager->GetShipAttachedCount(2), 8u);
  ASSERT_EQ(m_pManager->GetVesselAttachedCount(), 6u);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(Ship(2).m_apAttached[i], aShip[i]);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(m_pManager->m_pVessel->m_apAttached[i], aVessel[i]);
  // Ship numbers past 3 are not ships.
  Make(kTypeShipAttached, kGimmickShip, 4, 1, v);
  for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(m_pManager->GetShipAttachedCount(s), s == 2 ? 8u : 0u);
  S_COLL_PIECE extra{};
  EXPECT_FALSE(m_pManager->RegisterShipObject(&extra, 4));
}

TEST_F(GimmickShipsTest, PlacingAtTheStartTurnsTheRampsByTheShipsYaw) {
  Allocate(true, false);
  // Ship 1 with its hull turned a quarter.
  const S_SHIP_OBJECTS o = MakeShip(1, kHalfPi);
  m_pManager->Update();
  const S_GIMMICK_SHIP& ship = Ship(1);
  ASSERT_EQ(ship.m_nState, 1);
  const S_VECTOR4 vA = At(kA[1]);
  EXPECT_EQ(ship.m_vPosition.x, vA.x);
  EXPECT_EQ(ship.m_vPosition.z, vA.z);
  EXPECT_EQ(ship.m_vVelocity.w, 1.0f);
  EXPECT_EQ(o.pHull->vAltPosition.x, vA.x);
  // Deck and trigger at the ship plus their offset, with the ship's angles.
  for (const S_COLL_PIECE* p : {o.pDeck, o.pTrigger, o.pAttached}) {
    EXPECT_FLOAT_EQ(p->vAltPosition.x, vA.x + kMemberOffset.x);
    EXPECT_FLOAT_EQ(p->vAltPosition.y, vA.y + kMemberOffset.y);
    EXPECT_FLOAT_EQ(p->vAltPosition.z, vA.z + kMemberOffset.z);
    EXPECT_FLOAT_EQ(p->vAnimRotation.y, kHalfPi);
    EXPECT_FLOAT_EQ(p->mWorld.m[12], vA.x + kMemberOffset.x);
  }
  // A ramp's offset (200, 0, 0) turned by yaw pi/2 lies at (0, 0, -200); its angles are
  // the ship's plus its own, its tilt as it rests at A (ship 1: ramps 0 and 2 down).
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(o.apRamps[i]->vAltPosition.x, vA.x, 0.01f) << i;
    EXPECT_NEAR(o.apRamps[i]->vAltPosition.z, vA.z - 200.0f, 0.01f) << i;
    EXPECT_FLOAT_EQ(o.apRamps[i]->vAnimRotation.y, kHalfPi + kRampRotation.y) << i;
    EXPECT_FLOAT_EQ(o.apRamps[i]->vAnimRotation.z, kRampRotation.z) << i;
  }
  EXPECT_EQ(Tilts(ship), "udud");
}

// One whole A -> B -> A ferry of ship 2 by commands: state, tilts and the kind words
// of the pairs A, D, B, C at each change of state.
TEST_F(GimmickShipsTest, OneFerryCycleSetsThePairsAtEachChange) {
  Allocate(true, false);
  const std::vector<S_SHIP_OBJECTS> ships = MakeAllShips();
  const S_SHIP_OBJECTS& o = ships[2];
  auto row = [&] {
    const S_GIMMICK_SHIP& ship = Ship(2);
    return std::to_string(ship.m_nState) + " " + Tilts(ship) + " A" + Kinds(o.apA) + " D" + Kinds(o.apD) + " B" +
           Kinds(o.apB) + " C" + Kinds(o.apC);
  };
  std::vector<std::string> rows;
  m_pManager->Update();
  rows.push_back(row());
  ASSERT_TRUE(m_pManager->RunCommand(kGimmickShip, 2, 0));
  rows.push_back(row());
  ASSERT_GT(RunUntilStateChanges(2), 0);  // ramps up
  rows.push_back(row());
  const int32_t nSail = RunUntilStateChanges(2);  // sailing to B
  rows.push_back(row());
  EXPECT_EQ(Ship(2).m_vPosition.x, kB[2][0]);
  EXPECT_EQ(Ship(2).m_vPosition.z, kB[2][1]);
  EXPECT_EQ(nSail, 1000);  // 5000 at 5 a frame
  ASSERT_GT(RunUntilStateChanges(2), 0);  // ramps lowered at B
  rows.push_back(row());
  EXPECT_EQ(RunUntilStateChanges(2, 200), -1);  // waits at B for a command
  ASSERT_TRUE(m_pManager->RunCommand(kGimmickShip, 2, 1));
  rows.push_back(row());
  ASSERT_GT(RunUntilStateChanges(2), 0);
  rows.push_back(row());
  EXPECT_EQ(RunUntilStateChanges(2), 1000);  // back to A
  rows.push_back(row());
  EXPECT_EQ(Ship(2).m_vPosition.x, kA[2][0]);
  ASSERT_GT(RunUntilStateChanges(2), 0);
  rows.push_back(row());

  const std::vector<std::string> expected = {
      "1 uuud A2220 D0000 B2223 C2222",  // placed at A: ramps 0-2 down
      "2 uuud A2220 D2222 B2222 C2222",  // set off
      "3 uuuu A2222 D3333 B2222 C2222",  // all ramps up: sailing
      "4 uuuu A2222 D2222 B2222 C2222",  // arrived at B
      "5 uudd A2233 D3333 B2222 C2233",  // ramps 2, 3 lowered: waiting at B
      "6 uudd A2233 D2222 B2222 C2222",  // set off from B
      "7 uuuu A2222 D2222 B2222 C2222",  // all up: sailing back
      "8 uuuu A2222 D2222 B2222 C2222",  // arrived at A
      "1 uuud A2223 D3333 B2223 C2222",  // ramp 3 lowered: waiting at A
  };
  EXPECT_EQ(rows, expected);

  // Hull and attached objects came back with the ship.
  EXPECT_EQ(o.pHull->vAltPosition.x, kA[2][0]);
  EXPECT_FLOAT_EQ(o.pAttached->vAltPosition.x, kA[2][0] + kMemberOffset.x);
  // Every ramp sound that started (one handle per call, from 100 on) was stopped with
  // its stop sound; each of the four ramp phases ended with the all-stopped sound.
  std::multiset<uint32_t> started, stopped(m_Sound.adwStopped.begin(), m_Sound.adwStopped.end());
  int nStops = 0, nDone = 0;
  for (size_t i = 0; i < m_Sound.aCalls.size(); ++i) {
    const uint32_t dwSound = m_Sound.aCalls[i].dwSound;
    if (dwSound == 265) started.insert(static_cast<uint32_t>(100 + i));
    nStops += dwSound == 261 ? 1 : 0;
    nDone += dwSound == 281 ? 1 : 0;
  }
  EXPECT_EQ(started.size(), 6u);
  EXPECT_EQ(started, stopped);
  EXPECT_EQ(nStops, 6);
  EXPECT_EQ(nDone, 4);
}

TEST_F(GimmickShipsTest, ATriggerHitSetsShipsOneToThreeOffNeverShipZero) {
  Allocate(true, false);
  const std::vector<S_SHIP_OBJECTS> ships = MakeAllShips();
  m_pManager->Update();
  EXPECT_EQ(ships[0].pTrigger->dwKind, 3u);
  for (const S_SHIP_OBJECTS& o : ships) o.pTrigger->pGroup->fHitPoints = 40.0f;
  m_Sound.aCalls.clear();
  m_pManager->Update();
  EXPECT_EQ(Ship(0).m_nState, 1);
  for (uint32_t s = 1; s < 4; ++s) EXPECT_EQ(Ship(s).m_nState, 2) << s;
  int nHits = 0;
  for (const stage_test::S_SOUND_CALL& call : m_Sound.aCalls)
    if (call.dwSound == 285) {
      ++nHits;
      EXPECT_TRUE(call.bMapped);
    }
  EXPECT_EQ(nHits, 3);
  // The ramps that were up start their sound tracked.
  EXPECT_FALSE(m_Sound.adwTracked.empty());

  // At B the trigger is healed while the ramps come down, so the ship waits there.
  ASSERT_GT(RunUntilStateChanges(1), 0);
  ASSERT_GT(RunUntilStateChanges(1), 0);
  ASSERT_EQ(Ship(1).m_nState, 4);
  ASSERT_GT(RunUntilStateChanges(1), 0);
  EXPECT_EQ(Ship(1).m_nState, 5);
  EXPECT_EQ(ships[1].pTrigger->pGroup->fHitPoints, 100.0f);
  m_pManager->Update();
  EXPECT_EQ(Ship(1).m_nState, 5);
  // A hit at B sets it off back towards A.
  ships[1].pTrigger->pGroup->fHitPoints = 99.0f;
  m_pManager->Update();
  EXPECT_EQ(Ship(1).m_nState, 6);
  EXPECT_EQ(Ship(0).m_nState, 1);
}

TEST_F(GimmickShipsTest, AStepOfExactlyTheSpeedArrives) {
  Allocate(true, false);
  MakeAllShips();
  m_pManager->Update();
  const float kDir[4][2] = {{1, 0}, {-1, 0}, {1, 0}, {0, -1}};
  struct S_CASE {
    float fLeft;
    bool bArrives;
  };
  for (uint32_t s = 0; s < 4; ++s)
    for (const S_CASE& c : {S_CASE{5.0f, true}, S_CASE{3.0f, true}, S_CASE{5.5f, false}}) {
      S_GIMMICK_SHIP& ship = Ship(s);
      ship.m_nState = 3;
      ship.m_vPosition = {kB[s][0] - kDir[s][0] * c.fLeft, 2600.0f, kB[s][1] - kDir[s][1] * c.fLeft, 1.0f};
      m_pManager->StepShip(s, 5.0f);
      if (c.bArrives) {
        EXPECT_EQ(ship.m_nState, 4) << s << " " << c.fLeft;
        EXPECT_EQ(ship.m_vPosition.x, kB[s][0]) << s;
        EXPECT_EQ(ship.m_vPosition.z, kB[s][1]) << s;
        EXPECT_FLOAT_EQ(ship.m_vVelocity.x + ship.m_vVelocity.z, (kDir[s][0] + kDir[s][1]) * c.fLeft) << s;
      } else {
        EXPECT_EQ(ship.m_nState, 3) << s;
        EXPECT_FLOAT_EQ(ship.m_vPosition.x, kB[s][0] - kDir[s][0] * 0.5f) << s;
        EXPECT_FLOAT_EQ(ship.m_vPosition.z, kB[s][1] - kDir[s][1] * 0.5f) << s;
      }
      EXPECT_EQ(ship.m_pHull->vAltPosition.x, ship.m_vPosition.x) << s;
    }
}

TEST_F(GimmickShipsTest, BackToStartWhileSailingJumpsToAOnTheNextFrame) {
  Allocate(true, false);
  const std::vector<S_SHIP_OBJECTS> ships = MakeAllShips();
  m_pManager->Update();
  ASSERT_TRUE(m_pManager->RunCommand(kGimmickShip, 3, 0));
  ASSERT_GT(RunUntilStateChanges(3), 0);
  for (int n = 0; n < 300; ++n) m_pManager->Update();
  ASSERT_EQ(Ship(3).m_nState, 3);
  ASSERT_EQ(Ship(3).m_vPosition.z, kA[3][1] - 1500.0f);
  EXPECT_TRUE(m_pManager->RunCommand(kGimmickShip, 3, 2));
  EXPECT_EQ(Ship(3).m_nState, 0);
  m_pManager->Update();
  EXPECT_EQ(Ship(3).m_nState, 1);
  EXPECT_EQ(Ship(3).m_vPosition.z, kA[3][1]);
  EXPECT_EQ(ships[3].pHull->vAltPosition.z, kA[3][1]);
  EXPECT_FLOAT_EQ(ships[3].pDeck->vAltPosition.z, kA[3][1] + kMemberOffset.z);
  EXPECT_EQ(Tilts(Ship(3)), "uudu");
}

TEST_F(GimmickShipsTest, CommandsAndTheirTests) {
  Allocate(true, true);
  MakeAllShips();
  Make(RoleType(0x0f), kGimmickVessel, 0, 0, {58000.0f, 2600.0f, 30500.0f, 1.0f});
  m_pManager->Update();
  // Ships: b = 0 only from A, b = 1 only from B, b = 2 always; no ship 4.
  EXPECT_TRUE(m_pManager->TestCommand(kGimmickShip, 1, 1));
  EXPECT_TRUE(m_pManager->TestCommand(kGimmickShip, 1, 2));
  EXPECT_FALSE(m_pManager->TestCommand(kGimmickShip, 1, 0));
  EXPECT_FALSE(m_pManager->RunCommand(kGimmickShip, 1, 1));
  EXPECT_FALSE(m_pManager->RunCommand(kGimmickShip, 4, 0));
  EXPECT_FALSE(m_pManager->TestCommand(kGimmickShip, 4, 1));
  EXPECT_FALSE(m_pManager->RunCommand(kGimmickShip, 1, 3));
  EXPECT_TRUE(m_pManager->RunCommand(kGimmickShip, 1, 0));
  EXPECT_FALSE(m_pManager->RunCommand(kGimmickShip, 1, 0));
  EXPECT_FALSE(m_pManager->TestCommand(kGimmickShip, 1, 1));
  Ship(1).m_nState = 5;
  EXPECT_TRUE(m_pManager->TestCommand(kGimmickShip, 1, 0));
  EXPECT_TRUE(m_pManager->RunCommand(kGimmickShip, 1, 1));
  EXPECT_EQ(Ship(1).m_nState, 6);
  EXPECT_TRUE(m_pManager->RunCommand(kGimmickShip, 1, 2));
  EXPECT_EQ(Ship(1).m_nState, 0);

  // The vessel.
  S_GIMMICK_VESSEL& vessel = *m_pManager->m_pVessel;
  ASSERT_EQ(vessel.m_nState, 1u);
  EXPECT_TRUE(m_pManager->TestCommand(kGimmickVessel, 0, 1));
  EXPECT_TRUE(m_pManager->TestCommand(kGimmickVessel, 0, 2));
  EXPECT_FALSE(m_pManager->TestCommand(kGimmickVessel, 0, 0));
  EXPECT_TRUE(m_pManager->RunCommand(kGimmickVessel, 0, 0));
  EXPECT_TRUE(m_pManager->TestCommand(kGimmickVessel, 0, 0));
  EXPECT_FALSE(m_pManager->RunCommand(kGimmickVessel, 0, 0));
  EXPECT_TRUE(m_pManager->RunCommand(kGimmickVessel, 0, 2));
  EXPECT_EQ(vessel.m_nState, 0u);
  EXPECT_FALSE(m_pManager->RunCommand(kGimmickVessel, 0, 4));
  EXPECT_TRUE(m_pManager->RunCommand(kGimmickVessel, 0, 3));
  EXPECT_TRUE(m_pManager->TestCommand(kGimmickVessel, 0, 3));
  EXPECT_EQ(vessel.m_pHull->dwKind, 3u);
}

TEST_F(GimmickShipsTest, ProgressAlongTheRoutes) {
  Allocate(true, true);
  MakeAllShips();
  const S_VECTOR4 vStart{58000.0f, 2600.0f, 30500.0f, 1.0f};
  Make(RoleType(0x0f), kGimmickVessel, 0, 0, vStart);
  S_COLL_PIECE* pPart = Make(RoleType(0x2a), kGimmickVessel, 0, 1, vStart);
  S_COLL_PIECE* pAttached = Make(kTypeVesselAttached, kGimmickVessel, 0, 1, vStart);
  m_pManager->Update();
  float f = -1.0f;
  EXPECT_EQ(m_pManager->GetGimmickProgress(2, &f), 1u);
  EXPECT_EQ(f, 0.0f);
  ASSERT_TRUE(m_pManager->RunCommand(kGimmickShip, 2, 0));
  ASSERT_GT(RunUntilStateChanges(2), 0);
  for (int n = 0; n < 500; ++n) m_pManager->Update();
  EXPECT_EQ(m_pManager->GetGimmickProgress(2, &f), 2u);
  EXPECT_EQ(f, 0.5f);
  ASSERT_GT(RunUntilStateChanges(2), 0);
  ASSERT_EQ(Ship(2).m_nState, 4);
  EXPECT_EQ(m_pManager->GetGimmickProgress(2, &f), 2u);
  EXPECT_EQ(f, 1.0f);
  ASSERT_GT(RunUntilStateChanges(2), 0);
  EXPECT_EQ(m_pManager->GetGimmickProgress(2, &f), 4u);
  EXPECT_EQ(f, 1.0f);

  // The vessel, named by any number past the ships.
  EXPECT_EQ(m_pManager->GetGimmickProgress(4, &f), 1u);
  EXPECT_EQ(f, 0.0f);
  ASSERT_TRUE(m_pManager->RunCommand(kGimmickVessel, 0, 0));
  for (int n = 0; n < 1900; ++n) m_pManager->Update();
  EXPECT_EQ(m_pManager->GetGimmickProgress(7, &f), 2u);
  EXPECT_FLOAT_EQ(f, 0.5f);
  for (int n = 0; n < 1900; ++n) m_pManager->Update();
  EXPECT_EQ(m_pManager->m_pVessel->m_nState, 3u);
  EXPECT_EQ(m_pManager->GetGimmickProgress(4, &f), 4u);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(m_pManager->m_pVessel->m_pHull->vAltPosition.x, 39000.0f);
  EXPECT_EQ(m_pManager->m_pVessel->m_vVelocity.x, -5.0f);  // the arriving step
  m_pManager->Update();
  EXPECT_EQ(m_pManager->m_pVessel->m_vVelocity.x, 0.0f);  // at rest once arrived
  EXPECT_EQ(m_pManager->m_pVessel->m_vVelocity.w, 1.0f);
  for (const S_COLL_PIECE* p : {pPart, pAttached}) {
    EXPECT_EQ(p->vAltPosition.x, 39000.0f + kMemberOffset.x);
    EXPECT_EQ(p->vAltPosition.z, 30500.0f + kMemberOffset.z);
  }
  ASSERT_TRUE(m_pManager->RunCommand(kGimmickVessel, 0, 3));
  EXPECT_EQ(m_pManager->GetGimmickProgress(4, &f), 5u);
  for (const S_COLL_PIECE* p : {m_pManager->m_pVessel->m_pHull, pPart, pAttached}) EXPECT_EQ(p->dwKind, 3u);

  // Any position against a route.
  EXPECT_TRUE(m_pManager->GetRouteRatio({41000.0f, 2600.0f, 40000.0f, 1.0f}, 1, &f));
  EXPECT_EQ(f, 1.0f);
  EXPECT_TRUE(m_pManager->GetRouteRatio({48500.0f, 2600.0f, 30500.0f, 1.0f}, 4, &f));
  EXPECT_EQ(f, 0.5f);
}

TEST_F(GimmickShipsTest, WithoutShipsNothingShowsAndTheVesselNeverSteps) {
  Allocate(false, true);
  S_COLL_PIECE* pHull = Make(RoleType(0x0f), kGimmickVessel, 0, 0, {58000.0f, 2600.0f, 30500.0f, 1.0f});
  for (int n = 0; n < 10; ++n) m_pManager->Update();
  EXPECT_EQ(m_pManager->m_pVessel->m_nState, 0u);
  EXPECT_EQ(pHull->vAltPosition.x, 0.0f);
  float f = -1.0f;
  for (uint32_t n : {0u, 3u, 4u}) {
    EXPECT_EQ(m_pManager->GetGimmickProgress(n, &f), 5u) << n;
    EXPECT_EQ(f, -1.0f);
  }
  EXPECT_FALSE(m_pManager->TestCommand(kGimmickShip, 0, 1));
  EXPECT_FALSE(m_pManager->RunCommand(kGimmickShip, 0, 2));
}

TEST_F(GimmickShipsTest, ShipsWithoutTheVesselAnswerNothingPastTheShips) {
  Allocate(true, false);
  MakeAllShips();
  m_pManager->Update();
  float f = -1.0f;
  EXPECT_EQ(m_pManager->GetGimmickProgress(4, &f), 5u);
  EXPECT_EQ(f, -1.0f);
  EXPECT_FALSE(m_pManager->TestCommand(kGimmickVessel, 0, 1));
  EXPECT_FALSE(m_pManager->RunCommand(kGimmickVessel, 0, 0));
}

TEST_F(GimmickShipsTest, TheFloorOfTheFirstShipOrTheVesselUnderAFlaggedCell) {
  Allocate(true, true);
  CCollTestStage stage;
  const uint32_t dwType = stage.AddType(S_COLL_TYPE{});
  // Ship 0 and ship 1 overlap at x 1000-1100; ship 1's deck stands on its hull; the
  // vessel lies apart.
  S_COLL_PIECE* pHull0 = stage.AddPiece(P4(0, 0, 0), P4(1100, 100, 1000), dwType);
  S_COLL_PIECE* pHull1 = stage.AddPiece(P4(1000, 0, 0), P4(2000, 100, 1000), dwType);
  S_COLL_PIECE* pDeck1 = stage.AddPiece(P4(1200, 100, 0), P4(1800, 200, 1000), dwType);
  S_COLL_PIECE* pVessel = stage.AddPiece(P4(5000, 0, 5000), P4(6000, 300, 6000), dwType);
  stage.Build(false);
  Ship(0).m_pHull = pHull0;
  Ship(1).m_pHull = pHull1;
  Ship(1).m_pDeck = pDeck1;
  m_pManager->m_pVessel->m_pHull = pVessel;

  float fHeight = 0.0f;
  uint32_t nGimmick = 99;
  const S_VECTOR4 vOnDeck = P4(1500, 250, 500);
  stage.InstallCellMaps();
  EXPECT_FALSE(m_pManager->GetFloorHeight(vOnDeck, &fHeight, &nGimmick));  // cell without bit 3
  stage.SetFlagEverywhere(3);
  stage.InstallCellMaps();
  struct S_CASE {
    S_VECTOR4 vPosition;
    bool bFound;
    uint32_t nGimmick;
    float fHeight;
  };
  const S_CASE cases[] = {
      {vOnDeck, true, 1, 200.0f},              // the highest of the ship's objects
      {P4(1050, 150, 500), true, 0, 100.0f},   // two ships: the first
      {P4(5500, 350, 5500), true, 4, 300.0f},  // the vessel
      {P4(3000, 150, 500), false, 0, 0.0f},    // open water
      {P4(1500, -100, 500), false, 0, 0.0f},   // far below the hull
  };
  for (const S_CASE& c : cases) {
    const bool bFound = m_pManager->GetFloorHeight(c.vPosition, &fHeight, &nGimmick);
    EXPECT_EQ(bFound, c.bFound) << c.vPosition.x;
    if (!bFound || !c.bFound) continue;
    EXPECT_EQ(nGimmick, c.nGimmick) << c.vPosition.x;
    EXPECT_EQ(fHeight, c.fHeight) << c.vPosition.x;
  }
  // A removed deck offers no floor.
  pDeck1->dwKind = 3;
  EXPECT_TRUE(m_pManager->GetFloorHeight(vOnDeck, &fHeight, &nGimmick));
  EXPECT_EQ(fHeight, 100.0f);
  // Without cell maps nothing is looked for.
  g_pCellMaps = nullptr;
  EXPECT_FALSE(m_pManager->GetFloorHeight(vOnDeck, &fHeight, &nGimmick));
}

}  // namespace stage_gimmick_ships_test
}  // namespace
