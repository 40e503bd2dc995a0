// Placed stage objects: gates swinging by request frame by frame, spinners wrapping,
// strikes and breaks by type, items from crates, debris handed to the registered
// pieces, the update classes, the boxes and the interim-save records.
#include "stage/world/stage_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "app/save/interim_save.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "battle/rules/troop_messages.h"
#include "stage/world/opl.h"
#include "stage/world/register_pieces_manager.h"
#include "tests/stage/stage_fixture.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace stage_object_test {

using stage_test::S_SOUND_CALL;
using stage_test::StageServicesTest;

// Types of the fixture file.
enum : uint32_t {
  kTypeGate = 1,      // kind 1, takes damage
  kTypeSpinner = 2,   // kind 17
  kTypeTough = 3,     // hitResponse 2, role 9
  kTypeCrate = 4,     // kind 14
  kTypeFence = 5,     // kind 0, takes damage: breaks into debris
  kTypeGate2 = 6,     // kind 2
  kTypeTilt = 7,      // kind 6
  // Equals 8, one past the last type, and sizes the type table. Type 0 stays with neither a kind
  // nor a hit response and serves as the object that RestoreStageObject refuses.
  kTypeCount
};

// Builds a small object file in memory with one instance and one part per type under the same
// number, so dwPart and dwType agree. The debris entry belongs to the fence's part. Make needs the
// file bound first, since it takes its instance from it.
class StageObjectTest : public StageServicesTest {
 protected:
  void SetUp() override {
    StageServicesTest::SetUp();
    tools::COplWriter writer;
    writer.aInstances.push_back(tools::MakeOplInstance(0, {0.0f, 0.0f, 0.0f, 1.0f}));
    writer.aGroups.resize(1);
    writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
    for (uint32_t t = 0; t < kTypeCount; ++t) writer.aParts.push_back(tools::MakeOplPart(t));
    writer.aDebris = {{kTypeFence, {4}}};
    writer.aTypes.resize(kTypeCount);
    auto& types = writer.aTypes;
    types[kTypeGate].kind = 1, types[kTypeGate].hitResponse = 1;
    types[kTypeSpinner].kind = 17;
    types[kTypeTough].hitResponse = 2, types[kTypeTough].role = 9;
    types[kTypeCrate].kind = 14, types[kTypeCrate].hitResponse = 1;
    types[kTypeFence].hitResponse = 1;
    types[kTypeGate2].kind = 2, types[kTypeGate2].hitResponse = 1;
    types[kTypeTilt].kind = 6, types[kTypeTilt].hitResponse = 1;
    // Held in a member for the whole test, because tests that bind a file of their own bind this
    // one again before they end.
    m_File = writer.Build();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_TRUE(COpl::Get()->BindSections(m_File.data(), m_File.size()));
    ASSERT_NE(CRegisterPiecesManager::Create(), nullptr);
  }
  void TearDown() override {
    CRegisterPiecesManager::Destroy();
    COpl::Destroy();
    StageServicesTest::TearDown();
  }

  // An object of the type (its part has the same number) at (10, 20, 30), intact and
  // closed, with a unit model box.
  S_COLL_PIECE* Make(uint32_t dwType) {
    // Owned through unique_ptr so that the addresses handed out stay valid while the vectors grow;
    // the interim-save test makes over a thousand objects and keeps raw pointers to them.
    m_aGroups.push_back(std::make_unique<S_STAGE_GROUP_STATE>());
    S_STAGE_GROUP_STATE* pGroup = m_aGroups.back().get();
    *pGroup = S_STAGE_GROUP_STATE{};
    pGroup->fHitPoints = pGroup->fMaxHitPoints = 100.0f;
    m_aObjects.push_back(std::make_unique<S_COLL_PIECE>());
    S_COLL_PIECE* pObject = m_aObjects.back().get();
    *pObject = S_COLL_PIECE{};
    pObject->pInstance = COpl::Get()->GetInstance(0);
    pObject->dwType = dwType;
    pObject->dwPart = dwType;
    pObject->pGroup = pGroup;
    pObject->vPosition = {10.0f, 20.0f, 30.0f, 1.0f};
    pObject->vAltPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    pObject->vModelMin = pObject->vLocalMin = {-1.0f, -1.0f, -1.0f, 1.0f};
    pObject->vModelMax = pObject->vLocalMax = {1.0f, 1.0f, 1.0f, 1.0f};
    ClassifyStageObject(pObject);
    UpdateMovingObjectTransform(pObject);
    return pObject;
  }

  std::vector<uint8_t> m_File;
  std::vector<std::unique_ptr<S_STAGE_GROUP_STATE>> m_aGroups;
  std::vector<std::unique_ptr<S_COLL_PIECE>> m_aObjects;
};

TEST_F(StageObjectTest, AGateOpensByRequestFrameByFrameAndClosesAgain) {
  S_COLL_PIECE* pGate = Make(kTypeGate);
  ASSERT_EQ(pGate->dwState, kStageClassMovable);
  pGate->pGroup->dwRequest = kStageRequestOpen;
  // The motion takes 100 turning frames. The 101st call sets the exact end angle, moves the state
  // on to open and changes the group's request from open to be-open.
  for (int nFrame = 1; nFrame <= 100; ++nFrame) {
    const float fBefore = pGate->vAnimRotation.y;
    ASSERT_TRUE(StepStageObjectMotion(pGate));
    EXPECT_LT(pGate->vAnimRotation.y, fBefore) << "frame " << nFrame;
    // The kind changes partway. Opening, the gate counts as swinging for frames 1 to 29 and as
    // standing from 30; closing, it stands up to frame 39, swings from 40 to 100 and stands again
    // once shut.
    EXPECT_EQ(pGate->dwKind, nFrame < 30 ? kStageKindSwinging : kStageKindStanding) << "frame " << nFrame;
    EXPECT_EQ(pGate->dwMotionState, kStageMotionOpening) << "frame " << nFrame;
  }
  ASSERT_TRUE(StepStageObjectMotion(pGate));
  EXPECT_EQ(pGate->vAnimRotation.y, static_cast<float>(-std::numbers::pi / 2));
  EXPECT_EQ(pGate->dwMotionState, kStageMotionOpen);
  EXPECT_EQ(pGate->pGroup->dwRequest, kStageRequestBeOpen);
  EXPECT_EQ(pGate->dwKind, kStageKindStanding);
  // The start sound with its parameter, then the end sound once it stopped.
  ASSERT_EQ(m_Sound.aCalls.size(), 2u);
  EXPECT_EQ(m_Sound.aCalls[0].dwSound, 260u);
  EXPECT_FLOAT_EQ(m_Sound.aCalls[0].fParam, 1.0f / 6.0f);
  EXPECT_EQ(m_Sound.aCalls[1].dwSound, 261u);
  EXPECT_EQ(m_Sound.aCalls[1].dwFlags, 2u);
  EXPECT_EQ(m_Sound.adwStopped, std::vector<uint32_t>{100});
  EXPECT_EQ(pGate->bySoundPlaying, 0);
  // Its world matrix follows: the x axis turned by -90 degrees about y points to +z.
  EXPECT_NEAR(pGate->mWorld.m[2], 1.0f, 1e-6f);
  EXPECT_EQ(pGate->mWorld.m[12], 10.0f);

  pGate->pGroup->dwRequest = kStageRequestClose;
  for (int nFrame = 1; nFrame <= 100; ++nFrame) {
    ASSERT_TRUE(StepStageObjectMotion(pGate));
    EXPECT_EQ(pGate->dwKind, nFrame < 40 ? kStageKindStanding : kStageKindSwinging) << "frame " << nFrame;
    EXPECT_EQ(pGate->dwMotionState, kStageMotionClosing) << "frame " << nFrame;
  }
  ASSERT_TRUE(StepStageObjectMotion(pGate));
  EXPECT_EQ(pGate->vAnimRotation.y, 0.0f);
  EXPECT_EQ(pGate->dwMotionState, kStageMotionClosed);
  EXPECT_EQ(pGate->pGroup->dwRequest, kStageRequestClosed);
  EXPECT_EQ(pGate->dwKind, kStageKindStanding);
}

TEST_F(StageObjectTest, TheMirroredGateAndTheTiltMoveTheOtherWay) {
  S_COLL_PIECE* pGate = Make(kTypeGate2);
  S_COLL_PIECE* pTilt = Make(kTypeTilt);
  // This starts the motion directly, with no request in the group state. A second call during the
  // motion is refused, so it cannot restart the swing.
  ASSERT_TRUE(BeginStageObjectMotion(pGate, false));
  ASSERT_TRUE(BeginStageObjectMotion(pTilt, false));
  EXPECT_FALSE(BeginStageObjectMotion(pTilt, false)) << "already moving";
  for (int nFrame = 0; nFrame < 101; ++nFrame) {
    StepStageObjectMotion(pGate);
    StepStageObjectMotion(pTilt);
  }
  EXPECT_EQ(pGate->vAnimRotation.y, static_cast<float>(std::numbers::pi / 2));
  EXPECT_EQ(pGate->dwMotionState, kStageMotionOpen);
  EXPECT_EQ(pTilt->vAnimRotation.x, static_cast<float>(std::numbers::pi / 2));
  EXPECT_EQ(pTilt->dwMotionState, kStageMotionOpen);
  EXPECT_EQ(m_Sound.aCalls[1].dwSound, 265u) << "the tilt's start sound";
}

TEST_F(StageObjectTest, ASpinnerStartsOnItsOwnAndWrapsFromPiToMinusPi) {
  S_COLL_PIECE* pSpinner = Make(kTypeSpinner);
  // At π/10 a frame the angle needs about ten frames from 0 to π and 20 more from -π back to π, so
  // 25 frames contain a single wrap.
  const float fRate = static_cast<float>(std::numbers::pi / 10);
  bool bWrapped = false;
  float fPrevious = 0.0f;
  for (int nFrame = 0; nFrame < 25; ++nFrame) {
    ASSERT_TRUE(StepStageObjectMotion(pSpinner));
    const float a = pSpinner->vAnimRotation.z;
    // The angle falls at the wrap alone, where it is set to -π itself and not carried over by the
    // excess. The first frame has no earlier one to compare with, so its increment is not checked.
    if (a < fPrevious) {
      EXPECT_FLOAT_EQ(a, static_cast<float>(-std::numbers::pi));
      EXPECT_GE(fPrevious, static_cast<float>(std::numbers::pi) - 1e-5f);
      bWrapped = true;
    } else if (nFrame > 0) {
      EXPECT_NEAR(a - fPrevious, fRate, 1e-5f);
    }
    fPrevious = a;
  }
  EXPECT_TRUE(bWrapped);
  EXPECT_EQ(pSpinner->dwMotionState, kStageMotionOpening);
  EXPECT_TRUE(m_Sound.aCalls.empty()) << "spinners make no sound";
}

TEST_F(StageObjectTest, SnapsByRequestAndRestore) {
  S_COLL_PIECE* pGate = Make(kTypeGate);
  // Be-open and closed are the snap requests: a single step brings the end pose, where open and
  // close run a motion over 101 steps.
  pGate->pGroup->dwRequest = kStageRequestBeOpen;
  StepStageObjectMotion(pGate);
  EXPECT_EQ(pGate->vAnimRotation.y, static_cast<float>(-std::numbers::pi / 2));
  EXPECT_EQ(pGate->dwMotionState, kStageMotionOpen);
  pGate->pGroup->dwRequest = kStageRequestClosed;
  StepStageObjectMotion(pGate);
  EXPECT_EQ(pGate->vAnimRotation.y, 0.0f);
  EXPECT_EQ(pGate->dwMotionState, kStageMotionClosed);
  // An object whose type does not move refuses every motion.
  S_COLL_PIECE* pFence = Make(kTypeFence);
  EXPECT_FALSE(StepStageObjectMotion(pFence));
  EXPECT_FALSE(SetStageObjectOpen(pFence));
  EXPECT_FALSE(SetStageObjectClosed(pFence));
  EXPECT_FALSE(BeginStageObjectMotion(pFence, false));
  // Given back: intact, closed, full hit points.
  pFence->dwDamageState = 2;
  pFence->dwKind = kStageKindRemoved;
  pFence->pGroup->fHitPoints = 0.0f;
  pFence->pGroup->nPercent = 40;
  ASSERT_TRUE(RestoreStageObject(pFence));
  EXPECT_EQ(pFence->dwDamageState, 0u);
  EXPECT_EQ(pFence->dwKind, kStageKindStanding);
  EXPECT_EQ(pFence->pGroup->fHitPoints, 100.0f);
  EXPECT_EQ(pFence->pGroup->nPercent, 0);
  EXPECT_FALSE(RestoreStageObject(Make(0))) << "neither kind nor hit response";
}

// Hit response 2 limits the loss to one point: five strikes of 500 leave 99 of 100. HitStageObject
// and BreakStageObject still return true, so a true result does not mean that the object broke.
TEST_F(StageObjectTest, AToughObjectNeverBreaks) {
  S_COLL_PIECE* pTough = Make(kTypeTough);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(HitStageObject(pTough, 500.0f));
  EXPECT_EQ(pTough->pGroup->fHitPoints, 99.0f);
  EXPECT_TRUE(BreakStageObject(pTough));
  EXPECT_EQ(pTough->pGroup->fHitPoints, 99.0f);
  EXPECT_EQ(pTough->dwKind, kStageKindStanding);
  EXPECT_EQ(pTough->dwDamageState, 0u);
  // Role 9: the hit sound at each strike.
  ASSERT_EQ(m_Sound.aCalls.size(), 5u);
  EXPECT_EQ(m_Sound.aCalls[0].dwSound, 279u);
}

TEST_F(StageObjectTest, ACrateStruckTwiceDropsOneItem) {
  // In the KO-counted scenario the break counts once.
  CGameModeState& mode = GetGameModeState();
  // The scenario and the KO count are global, so both are saved and put back before the second
  // part of the test.
  const int32_t nScenario = mode.m_nScenario;
  mode.m_nScenario = kKoBonusScenario;
  S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[0];
  const int32_t nKo = player.m_nKoCount;
  player.m_nKoCount = 0;
  S_COLL_PIECE* pCrate = Make(kTypeCrate);
  // One strike of 1 takes the hit points from 100 to 0 and drops the item. The second strike still
  // returns true but adds neither an item nor a KO. The last part of this test shows that a single
  // strike is enough for a drop.
  EXPECT_TRUE(HitStageObjectFrom(pCrate, 1.0f, {0.0f, 0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(pCrate->pGroup->fHitPoints, 0.0f);
  EXPECT_EQ(pCrate->dwDamageState, 1u);
  EXPECT_EQ(pCrate->vHitDirection.z, 1.0f);
  EXPECT_TRUE(HitStageObject(pCrate, 1.0f));
  ASSERT_EQ(m_Actors.aItems.size(), 1u);
  EXPECT_EQ(m_Actors.aItems[0].dwKind, 2u);
  EXPECT_EQ(m_Actors.aItems[0].fLifetime, 3600.0f);
  // Raised by 50 and moved into its area cell.
  EXPECT_EQ(m_Actors.aItems[0].afPosition[1], 70.0f);
  // The height was 20 + 50 = 70, while x comes back from the area move as 11 and not as the
  // crate's 10. The adjustment count stays 0 because adjusting is the fallback for a drop that no
  // area took in.
  EXPECT_EQ(m_Actors.aItems[0].afPosition[0], 11.0f);
  EXPECT_EQ(m_Actors.dwAdjusted, 0u);
  EXPECT_EQ(m_Effects.adwItemEffects, std::vector<uint32_t>{0});
  EXPECT_EQ(player.m_nKoCount, 1);
  player.m_nKoCount = nKo;
  mode.m_nScenario = nScenario;

  // Without an area move the drop is adjusted against siege objects and ground.
  m_Actors.bAreaMoves = false;
  EXPECT_TRUE(HitStageObject(Make(kTypeCrate), 1.0f));
  EXPECT_EQ(m_Actors.dwAdjusted, 1u);
}

TEST_F(StageObjectTest, StrikesWearDownAndABreakThrowsDebris) {
  S_COLL_PIECE* pFence = Make(kTypeFence);
  // The fence wears down: 100 - 30 = 70, and the next strike of 300 stops at 0. HitStageObject
  // returns false both times and removes nothing; the collapse is a step of its own, done by
  // CheckStageObjectCollapse.
  EXPECT_FALSE(HitStageObject(pFence, 30.0f));
  EXPECT_EQ(pFence->pGroup->fHitPoints, 70.0f);
  EXPECT_EQ(pFence->dwDamageState, 1u);
  EXPECT_FALSE(HitStageObject(pFence, 300.0f));
  EXPECT_EQ(pFence->pGroup->fHitPoints, 0.0f) << "never below 0";
  ASSERT_TRUE(CheckStageObjectCollapse(pFence));
  EXPECT_EQ(pFence->dwDamageState, 2u);
  EXPECT_EQ(pFence->dwKind, kStageKindRemoved);
  const S_REGISTERED_PIECE* pSlot = CRegisterPiecesManager::Get()->GetSlot(0);
  EXPECT_EQ(pSlot->dwPart, kTypeFence);
  EXPECT_EQ(pSlot->vPosition.x, 10.0f);
  EXPECT_EQ(pSlot->fVerticalRadius, pFence->fLocalDiagonal);
  EXPECT_EQ(pSlot->fHorizontalRadius, pFence->fFlatWorldDiagonal);
  // Removed objects take no more hits, and a second collapse does nothing.
  EXPECT_FALSE(HitStageObject(pFence, 1.0f));
  EXPECT_FALSE(CheckStageObjectCollapse(pFence));
  EXPECT_FALSE(BreakStageObject(pFence));

  // A broken gate swings open with the break sound; repaired to 100 % it stands again.
  S_COLL_PIECE* pGate = Make(kTypeGate);
  ASSERT_TRUE(BreakStageObject(pGate));
  EXPECT_EQ(pGate->dwDamageState, 2u);
  EXPECT_EQ(pGate->dwMotionState, kStageMotionOpening);
  ASSERT_GE(m_Sound.aCalls.size(), 2u);
  // Counted from the end because the fence's strikes and collapse may have added sounds before.
  // The break sound must come second to last, directly ahead of the gate's start sound.
  const S_SOUND_CALL& breakSound = m_Sound.aCalls[m_Sound.aCalls.size() - 2];
  EXPECT_EQ(breakSound.dwSound, 269u);
  EXPECT_TRUE(breakSound.bMapped);
  EXPECT_EQ(m_Sound.aCalls.back().dwSound, 260u) << "then the gate's start sound";
  // A percentage of 100 marks a finished repair. The next step makes the gate intact, refills its
  // hit points and sets the percentage back to 0, so the same repair is not carried out again.
  pGate->pGroup->nPercent = 100;
  StepStageObjectMotion(pGate);
  EXPECT_EQ(pGate->dwDamageState, 0u);
  EXPECT_EQ(pGate->pGroup->fHitPoints, 100.0f);
  EXPECT_EQ(pGate->pGroup->nPercent, 0);
}

TEST_F(StageObjectTest, TypeFieldsAndClasses) {
  S_COLL_PIECE* pGate = Make(kTypeGate);
  EXPECT_EQ(GetStageObjectTypeField(pGate, 13), 1);
  EXPECT_EQ(GetStageObjectTypeField(pGate, 11), 1);
  EXPECT_EQ(GetStageObjectTypeField(pGate, 25), 0);
  // Type 8 has no entry in a table of eight. The field lookup then gives 0, the same as a type
  // with nothing set, and stepping refuses the object.
  pGate->dwType = kTypeCount;  // one past the limit
  EXPECT_EQ(GetStageObjectTypeField(pGate, 13), 0);
  EXPECT_FALSE(StepStageObjectMotion(pGate));

  // Type number 4 is dynamic with nothing else set. Action list 1 at 2 or 3 gives dynamic, even
  // with kind 1, and role 42 also wins over kind 1. Of the kinds tried, 9 and 10 are dynamic, 1, 6
  // and 26 movable, 3 and 17 fixed, so the spinner's kind counts as fixed although it turns.
  struct S_CASE {
    uint32_t dwTypeNumber;
    int32_t nActionList1, nKind, nRole;
    uint32_t dwClass;
  };
  const S_CASE kCases[] = {
      {4, 0, 0, 0, kStageClassDynamic},  {1, 2, 0, 0, kStageClassDynamic},  {1, 3, 1, 0, kStageClassDynamic},
      {1, 1, 0, 0, kStageClassFixed},    {1, 0, 9, 0, kStageClassDynamic},  {1, 0, 10, 0, kStageClassDynamic},
      {1, 0, 1, 42, kStageClassDynamic}, {1, 0, 0, 8, kStageClassDynamic},  {1, 0, 0, 9, kStageClassFixed},
      {1, 0, 0, 43, kStageClassFixed},   {1, 0, 1, 0, kStageClassMovable},  {1, 0, 6, 0, kStageClassMovable},
      {1, 0, 26, 0, kStageClassMovable}, {1, 0, 3, 0, kStageClassFixed},    {1, 0, 17, 0, kStageClassFixed},
  };
  for (const S_CASE& c : kCases) {
    tools::COplWriter writer;
    writer.aTypes.resize(5);
    writer.aTypes[c.dwTypeNumber].actionList1 = c.nActionList1;
    writer.aTypes[c.dwTypeNumber].kind = c.nKind;
    writer.aTypes[c.dwTypeNumber].role = c.nRole;
    const std::vector<uint8_t> file = writer.Build();
    ASSERT_TRUE(COpl::Get()->BindSections(file.data(), file.size()));
    S_COLL_PIECE object{};
    object.dwType = c.dwTypeNumber;
    object.dwState = 99;
    ClassifyStageObject(&object);
    EXPECT_EQ(object.dwState, c.dwClass) << "type " << c.dwTypeNumber << " list " << c.nActionList1 << " kind "
                                         << c.nKind << " role " << c.nRole;
  }
  // The files bound in the loop are gone by now, so the fixture's own file is bound again for what
  // is left of the test and its teardown.
  COpl::Get()->BindSections(m_File.data(), m_File.size());
}

// The per-frame transform of a moving object gives, bit for bit, the world matrix of
// the general matrix product and the boxes of its four transformed corners.
TEST_F(StageObjectTest, MovingTransformMatchesTheGeneralMathBitForBit) {
  S_COLL_PIECE* pObject = Make(kTypeFence);
  // Computes the expected result the long way: base rotation and position times animated rotation
  // and alternate position, in that order. The model box's bounds go to aBox[0] and aBox[1], the
  // local box's to aBox[2] and aBox[3].
  auto reference = [](const S_COLL_PIECE& o, S_MATRIX44* pWorld, S_VECTOR4 (&aBox)[4]) {
    S_MATRIX44 mBase, mAnimated;
    ComposeRotateTranslate(&mBase, &o.vBaseRotation, &o.vPosition);
    ComposeRotateTranslate(&mAnimated, &o.vAnimRotation, &o.vAltPosition);
    Matrix44Multiply(pWorld, &mBase, &mAnimated);
    const S_VECTOR4* apBox[2][2] = {{&o.vModelMin, &o.vModelMax}, {&o.vLocalMin, &o.vLocalMax}};
    for (int b = 0; b < 2; ++b) {
      const S_VECTOR4& lo = *apBox[b][0];
      const S_VECTOR4& hi = *apBox[b][1];
      // Four corners, not eight: low y goes with low z and high y with high z. A turn about x can
      // therefore give a smaller box than eight corners would, and UpdateMovingObjectTransform has
      // to arrive at that same box.
      const S_VECTOR4 aCorner[4] = {{lo.x, lo.y, lo.z, 1.0f}, {hi.x, lo.y, lo.z, 1.0f},
                                    {hi.x, hi.y, hi.z, 1.0f}, {lo.x, hi.y, hi.z, 1.0f}};
      S_VECTOR4 vMin{}, vMax{};
      for (int i = 0; i < 4; ++i) {
        S_VECTOR4 v;
        Vec4Transform(&v, pWorld, &aCorner[i]);
        const float af[3] = {v.x, v.y, v.z};
        float* apMin[3] = {&vMin.x, &vMin.y, &vMin.z};
        float* apMax[3] = {&vMax.x, &vMax.y, &vMax.z};
        for (int c = 0; c < 3; ++c) {
          *apMin[c] = i == 0 ? af[c] : std::min(*apMin[c], af[c]);
          *apMax[c] = i == 0 ? af[c] : std::max(*apMax[c], af[c]);
        }
      }
      vMin.w = vMax.w = 1.0f;
      aBox[2 * b] = vMin;
      aBox[2 * b + 1] = vMax;
    }
  };
  // memcmp tells 0.0 from -0.0, which == on floats does not. The inputs contain -0.0 as well, so a
  // shortcut that skips a product or sum with zero shows up here if it changes a sign.
  auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
  // A fixed seed makes a failure repeatable, and SCOPED_TRACE names the pass. Angles up to 7 go
  // beyond 2π ≈ 6.28, so more than a full turn is covered.
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> angle(-7.0f, 7.0f), place(-60000.0f, 60000.0f), size(-400.0f, 400.0f);
  for (int n = 0; n < 2000; ++n) {
    SCOPED_TRACE(n);
    S_COLL_PIECE& o = *pObject;
    // Mostly the poses of swinging and tilting objects (one animated angle), some free.
    o.vBaseRotation = {n % 3 == 0 ? angle(random) : 0.0f, angle(random), n % 5 == 0 ? -0.0f : 0.0f, 0.0f};
    o.vPosition = {place(random), place(random) * 0.01f, place(random), 1.0f};
    o.vAnimRotation = {n % 2 == 0 ? angle(random) : 0.0f, n % 2 == 1 ? angle(random) : -0.0f,
                       n % 7 == 0 ? angle(random) : 0.0f, 0.0f};
    o.vAltPosition = {n % 4 == 0 ? size(random) : 0.0f, 0.0f, n % 4 == 0 ? size(random) : -0.0f, 1.0f};
    const float x = size(random), y = size(random), z = size(random);
    o.vModelMin = {-std::fabs(x), 0.0f, -std::fabs(z), 1.0f};
    o.vModelMax = {std::fabs(x), std::fabs(y), std::fabs(z), 1.0f};
    // On even passes both boxes are equal, as Make sets them up; on odd ones they differ. There y
    // can be negative, which puts the box's min.y above its max.y, and the results must match even
    // then.
    o.vLocalMin = n % 2 == 0 ? o.vModelMin : S_VECTOR4{x, -y, z, 1.0f};
    o.vLocalMax = n % 2 == 0 ? o.vModelMax : S_VECTOR4{x + 1.0f, y, z + 3.0f, 1.0f};
    UpdateMovingObjectTransform(&o);
    S_MATRIX44 mWorld;
    S_VECTOR4 aBox[4];
    reference(o, &mWorld, aBox);
    ASSERT_TRUE(same(o.mWorld, mWorld));
    ASSERT_TRUE(same(o.vWorldModelMin, aBox[0]));
    ASSERT_TRUE(same(o.vWorldModelMax, aBox[1]));
    ASSERT_TRUE(same(o.vWorldMin, aBox[2]));
    ASSERT_TRUE(same(o.vWorldMax, aBox[3]));
  }
}

TEST_F(StageObjectTest, BoxesFollowTheWorldMatrix) {
  S_COLL_PIECE* pObject = Make(kTypeFence);
  pObject->vModelMin = {-2.0f, 0.0f, -1.0f, 1.0f};
  pObject->vModelMax = {2.0f, 3.0f, 1.0f, 1.0f};
  pObject->vBaseRotation = {0.0f, static_cast<float>(std::numbers::pi / 2), 0.0f, 0.0f};
  UpdateMovingObjectTransform(pObject);
  // Turned a quarter about y: x and z extents swap.
  EXPECT_NEAR(pObject->vWorldModelMax.x - pObject->vWorldModelMin.x, 2.0f, 1e-5f);
  EXPECT_NEAR(pObject->vWorldModelMax.z - pObject->vWorldModelMin.z, 4.0f, 1e-5f);
  EXPECT_NEAR(pObject->vWorldCentre.x, 10.0f, 1e-5f);
  EXPECT_NEAR(pObject->vWorldCentre.y, 21.5f, 1e-5f);
  EXPECT_EQ(pObject->vWorldCentre.w, 1.0f);
  // The diagonal comes from the model box of 4 × 3 × 2: √(16 + 9 + 4) ≈ 5.39. The local box still
  // has Make's sides of 2 and would give √12. The flat diagonal leaves height out and uses the
  // turned world box: √(2² + 4²) = √20.
  EXPECT_NEAR(pObject->fLocalDiagonal, std::sqrt(16.0f + 9.0f + 4.0f), 1e-5f);
  EXPECT_NEAR(pObject->fFlatWorldDiagonal, std::sqrt(20.0f), 1e-4f);
  EXPECT_NEAR(pObject->fHorizontalExtent, 2.0f, 1e-5f);
  // A manager moves it: the next update follows.
  pObject->vPosition.x = 40.0f;
  UpdateMovingObjectTransform(pObject);
  EXPECT_EQ(pObject->mWorld.m[12], 40.0f);
  pObject->vBaseRotation.y = 0.0f;
  UpdateMovingObjectTransform(pObject);
  EXPECT_NEAR(pObject->vWorldModelMax.x - pObject->vWorldModelMin.x, 4.0f, 1e-5f);
  pObject->vPosition.x = 10.0f;

  // A manager's object stands at its alternate position.
  pObject->vAltPosition = {-5.0f, 0.0f, 7.0f, 1.0f};
  pObject->vAnimRotation = {};
  RefreshStageObjectTransform(pObject);
  // UpdateMovingObjectTransform would combine both positions to 10 - 5 = 5. Getting -5 shows that
  // RefreshStageObjectTransform leaves vPosition out.
  EXPECT_EQ(pObject->mWorld.m[12], -5.0f);
  EXPECT_EQ(pObject->mWorld.m[14], 7.0f);

  // Reference points: slot 0 a point, slot 2 a direction (w 0) that is only turned.
  S_VECTOR4 a, b, c;
  ASSERT_TRUE(TransformOplRecordPoints(pObject, &a, &b, &c));
  EXPECT_EQ(a.x, -5.0f);
  pObject->dwPart = 99;
  EXPECT_FALSE(TransformOplRecordPoints(pObject, &a, &b, &c));
}

TEST_F(StageObjectTest, PointSoundsByTheirPointWords) {
  // Part 8 with four action points whose words choose 298, 298 with 1/6, 275 (tracked)
  // and nothing; its type gives point sounds.
  tools::COplWriter writer;
  writer.aInstances.push_back(tools::MakeOplInstance(0, {0.0f, 0.0f, 0.0f, 1.0f}));
  writer.aParts.resize(9, tools::MakeOplPart(0));
  S_OPL_PART& part = writer.aParts[8];
  part.dwType = 1;
  part.nActionCount = 4;
  const uint32_t kWords[4] = {22, 24, 28, 27};
  for (uint32_t k = 0; k < 4; ++k) {
    part.adwPointWord[k] = kWords[k];
    // Action point k takes its word from adwPointWord[k] and its place from avPoint[30 + k]. With
    // x = k and the object at 100, the first two points sound at 100 and 101.
    part.avPoint[30 + k] = {static_cast<float>(k), 0.0f, 0.0f, 1.0f};
  }
  writer.aTypes.resize(2);
  writer.aTypes[1].actionList4 = 1;
  const std::vector<uint8_t> file = writer.Build();
  ASSERT_TRUE(COpl::Get()->BindSections(file.data(), file.size()));
  S_COLL_PIECE object{};
  object.pInstance = COpl::Get()->GetInstance(0);
  object.dwPart = 8;
  object.dwType = 1;
  object.vPosition = {100.0f, 0.0f, 0.0f, 1.0f};
  ComposeRotateTranslate(&object.mWorld, &object.vBaseRotation, &object.vPosition);
  ASSERT_TRUE(PlayStageObjectPointSounds(&object));
  ASSERT_EQ(m_Sound.aCalls.size(), 3u);
  EXPECT_EQ(m_Sound.aCalls[0].dwSound, 298u);
  EXPECT_EQ(m_Sound.aCalls[0].fParam, 0.0f);
  EXPECT_EQ(m_Sound.aCalls[0].afPosition[0], 100.0f);
  EXPECT_TRUE(m_Sound.aCalls[0].bMapped);
  EXPECT_FLOAT_EQ(m_Sound.aCalls[1].fParam, 1.0f / 6.0f);
  EXPECT_EQ(m_Sound.aCalls[1].afPosition[0], 101.0f);
  EXPECT_EQ(m_Sound.aCalls[2].dwSound, 275u);
  EXPECT_EQ(m_Sound.adwTracked, (std::vector<uint32_t>{275, 102}));
  object.dwType = 0;
  EXPECT_FALSE(PlayStageObjectPointSounds(&object)) << "a type without point sounds";
  COpl::Get()->BindSections(m_File.data(), m_File.size());
}

TEST_F(StageObjectTest, HashLinksFillTheFirstFreeSlot) {
  S_COLL_PIECE* pObject = Make(kTypeFence);
  // The ints serve as distinct addresses and are not read, so they need no values. An object has
  // four link slots, and the fifth link is refused.
  int aPieces[5];
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(AddHashLink(pObject, &aPieces[i], i, 10 + i));
  EXPECT_FALSE(AddHashLink(pObject, &aPieces[4], 4, 14));
  EXPECT_EQ(pObject->aHashLink[3].pPiece, &aPieces[3]);
  EXPECT_EQ(pObject->aHashLink[3].nBucket, 3);
  EXPECT_EQ(pObject->aHashLink[3].nLevel, 13);
}

TEST_F(StageObjectTest, InterimRecordsRoundTripAndStopAt512) {
  std::vector<S_COLL_PIECE*> list;
  for (int i = 0; i < 513; ++i) {
    S_COLL_PIECE* pObject = Make(i % 2 == 0 ? kTypeGate : kTypeFence);
    pObject->dwDamageState = 1;
    pObject->dwKind = static_cast<uint32_t>(i % 3);
    // Percentages run from 0 to 100 and hit points from 0 to 512, below the maximum of 600. The
    // values are all in range, so restoring has no cause to clamp them and they can be compared
    // exactly.
    pObject->pGroup->nPercent = i % 101;
    pObject->pGroup->fHitPoints = static_cast<float>(i);
    pObject->pGroup->fMaxHitPoints = 600.0f;
    pObject->pGroup->dwThird = 1000u + i;
    pObject->pGroup->dwSide = static_cast<uint32_t>(i % 3);
    if (i == 0) SetStageObjectOpen(pObject);
    list.push_back(pObject);
  }
  list[0]->dwDamageState = 1;  // SetStageObjectOpen cleared it
  // 0xEE marks bytes that the save has not written. It must still be there right after the 512
  // records and at byte 16, in a gap inside the first record.
  std::vector<uint8_t> section(CInterimSave::kStageSize, 0xEE);
  EXPECT_EQ(SaveStageObjects(list.data(), 513, section.data(), static_cast<uint32_t>(section.size())), 512u);
  EXPECT_EQ(section[kStageObjectSaveBytes], 0xEE) << "the 513th object is not saved";
  EXPECT_EQ(section[16], 0xEE) << "bytes not written stay";

  // Restored into fresh objects of the same types.
  std::vector<S_COLL_PIECE*> fresh;
  // Records go back to objects by their position in the list, so the new list repeats the same
  // order of types.
  for (int i = 0; i < 513; ++i) fresh.push_back(Make(i % 2 == 0 ? kTypeGate : kTypeFence));
  EXPECT_EQ(RestoreStageObjects(fresh.data(), 513, section.data(), static_cast<uint32_t>(section.size())), 512u);
  for (int i = 0; i < 512; ++i) {
    EXPECT_EQ(fresh[i]->dwDamageState, 1u);
    EXPECT_EQ(fresh[i]->dwKind, static_cast<uint32_t>(i % 3));
    EXPECT_EQ(fresh[i]->pGroup->nPercent, i % 101);
    EXPECT_EQ(fresh[i]->pGroup->fHitPoints, static_cast<float>(i));
    EXPECT_EQ(fresh[i]->pGroup->dwThird, 1000u + i);
    EXPECT_EQ(fresh[i]->pGroup->dwSide, static_cast<uint32_t>(i % 3));
  }
  // The open gate is put into its open pose.
  EXPECT_EQ(fresh[0]->dwMotionState, kStageMotionOpen);
  EXPECT_EQ(fresh[0]->vAnimRotation.y, static_cast<float>(-std::numbers::pi / 2));
  EXPECT_EQ(fresh[512]->pGroup->fHitPoints, 100.0f);
}

TEST_F(StageObjectTest, DamagedRecordsAreClampedOrSkipped) {
  S_COLL_PIECE* apObject[3] = {Make(kTypeGate), Make(kTypeFence), Make(kTypeFence)};
  S_STAGE_OBJECT_SAVE aRecords[3]{};
  // The first four values are damage state, motion state, kind and percentage, followed by hit
  // points and their maximum. Out-of-range ones are pulled in: 7 to 2, 9 to closing, 77 to removed
  // and 250 to 100.
  aRecords[0] = {7, 9, 77, 250, {}, 5.0f, 10.0f, 1, 2, {}};
  // A NaN or an infinity among the hit points has no nearest valid value to clamp to, so the whole
  // record is passed over and the object keeps what it had.
  aRecords[1] = {0, 0, 0, -4, {}, std::numeric_limits<float>::quiet_NaN(), 10.0f, 0, 0, {}};
  aRecords[2] = {1, 0, 0, 50, {}, 5.0f, std::numeric_limits<float>::infinity(), 0, 0, {}};
  RestoreStageObjects(apObject, 3, reinterpret_cast<const uint8_t*>(aRecords), sizeof(aRecords));
  EXPECT_EQ(apObject[0]->dwDamageState, 2u);
  EXPECT_EQ(apObject[0]->dwMotionState, kStageMotionClosing);
  EXPECT_EQ(apObject[0]->dwKind, kStageKindRemoved);
  EXPECT_EQ(apObject[0]->pGroup->nPercent, 100);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(apObject[i]->pGroup->fHitPoints, 100.0f) << "record " << i << " skipped";
    EXPECT_EQ(apObject[i]->pGroup->fMaxHitPoints, 100.0f);
  }
  // A section shorter than a record restores nothing.
  EXPECT_EQ(RestoreStageObjects(apObject, 3, reinterpret_cast<const uint8_t*>(aRecords), 87), 0u);
}

TEST_F(StageObjectTest, TheInterimSaveCapturesTheRegisteredList) {
  ASSERT_TRUE(RegisterStageObjectInterimSave());
  S_COLL_PIECE* pCrate = Make(kTypeCrate);
  pCrate->pGroup->fHitPoints = 42.0f;
  S_COLL_PIECE* list[1] = {pCrate};
  SetStageObjectSaveList(list, 1);
  auto save = std::make_unique<CInterimSave>();
  save->Capture();
  pCrate->pGroup->fHitPoints = 1.0f;
  ASSERT_TRUE(save->Restore(kInterimSaveStage));
  EXPECT_EQ(pCrate->pGroup->fHitPoints, 42.0f);
  // The list is a local array and the hooks are registered globally, so both are taken back before
  // the test ends; otherwise a later capture would reach objects that no longer exist.
  SetStageObjectSaveList(nullptr, 0);
  RegisterInterimSaveHooks(kInterimSaveStage, S_INTERIM_SAVE_HOOKS{});
}

}  // namespace stage_object_test
}  // namespace
