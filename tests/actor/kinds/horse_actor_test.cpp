// The horse actor: what it answers for its rider (side, player, skills, speeds), its
// long body and turning motions, and the free-horse list that mounting and
// dismounting keep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "actor/kinds/act_horse.h"
#include "actor/action/act_normal_stage3.h"
#include "actor/scene/act_reins.h"
#include "app/core/game_random.h"
#include "app/save/chara_record.h"
#include "battle/core/battle_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "engine/system/math_values.h"

namespace {

constexpr float kHorseTestPi = zeb2::kPi;

// Skill n is bit n & 7 of byte n >> 3, so 16 sets bit 0 of byte 2 and 72 sets bit 0 of byte 9.
// Nothing checks the length: the array must reach byte n >> 3.
void SetHorseTestSkill(uint8_t* pBits, uint32_t dwSkill) { pBits[dwSkill >> 3] |= static_cast<uint8_t>(1u << (dwSkill & 7)); }

// One world with one horse and one officer, both active but not yet linked; a test that needs a
// mounted pair calls Ride(). Horse and rider share one unit data object.
class HorseActorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pWorld = std::make_unique<CActWorld>();
    m_pWorld->ResetAll();
    m_Mgr.m_pActWorld = m_pWorld.get();
    SetBattleActionMgr(&m_Mgr);
    // The players' skill bits are the test's for its run.
    for (uint32_t p = 0; p < 2; ++p) {
      // GetPlayerInfo() is global, so the bits are copied out before being zeroed and put back in
      // TearDown; otherwise a skill set here would leak into later tests.
      std::memcpy(m_abySavedSkills[p], GetPlayerInfo().m_Player[p].m_abSkills, sizeof(m_abySavedSkills[p]));
      std::memset(GetPlayerInfo().m_Player[p].m_abSkills, 0, sizeof(m_abySavedSkills[p]));
    }
    m_pHorse = &m_pWorld->m_aHorse[0];
    m_pHorse->Activate();
    m_pHorse->m_nActKind = kActKindHorse;
    m_pHorse->m_pUnitData = m_pUnit.get();
    m_pRider = m_pWorld->CreateKindInOfficerSlot(0, 1);
    // A fatal failure here skips the test body, but TearDown still runs, so the skill bits saved
    // above are restored.
    ASSERT_NE(m_pRider, nullptr);
    m_pRider->Activate();
    m_pRider->m_SkillBits = m_abRiderSkills;
    m_pRider->m_pUnitData = m_pUnit.get();
  }
  void TearDown() override {
    // A test's battle state is a local of its body and is gone by now, so the global pointer must
    // not keep it.
    SetActBattleState(nullptr);
    for (uint32_t p = 0; p < 2; ++p) {
      std::memcpy(GetPlayerInfo().m_Player[p].m_abSkills, m_abySavedSkills[p], sizeof(m_abySavedSkills[p]));
    }
    // The manager is a member of the fixture and dies with it; the global pointer has to be
    // dropped first.
    SetBattleActionMgr(nullptr);
  }
  // Sets both links, since the horse answers through m_pRider and the rider asks through m_pMount.
  // It bypasses the reins and the free list, so the horse is ridden without counting as occupied.
  void Ride() {
    m_pHorse->m_pRider = m_pRider;
    m_pRider->m_pMount = m_pHorse;
  }
  // Returns the row itself in the shared unit data, so flags written through it are seen by horse
  // and rider alike.
  S_MOTION_ROW& Row(int32_t n) { return m_pUnit->m_aMotionRows[n]; }

  std::unique_ptr<CUnitMotionData> m_pUnit = std::make_unique<CUnitMotionData>();
  std::unique_ptr<CActWorld> m_pWorld;
  CActionMgr m_Mgr;
  CActHorse* m_pHorse = nullptr;
  CActData* m_pRider = nullptr;
  // Eight bytes hold skills 0 to 63; the horse skills from 72 up are set in the player records
  // instead.
  uint8_t m_abRiderSkills[8] = {};
  uint8_t m_abySavedSkills[2][kAbilitySetBytes] = {};
};

TEST_F(HorseActorTest, ARiderlessHorseAnswersForNobody) {
  CBattleState state;
  SetActBattleState(&state);
  EXPECT_FALSE(m_pHorse->IsOccupied());
  EXPECT_TRUE(m_pHorse->IsAvailable());
  // The players are 0 and 1, so 2 stands for nobody.
  EXPECT_EQ(m_pHorse->GetPlayerIndex(), 2u);
  // The answer is a number, not a yes or no: 2 without a rider and 1 under the second player. Used
  // as a plain condition, it would hold for a riderless horse.
  EXPECT_EQ(m_pHorse->IsPlayerControlled(), 2u);
  // The argument is the default. In a battle a riderless horse answers 0 instead of the 5 passed
  // in.
  EXPECT_EQ(m_pHorse->GetSideRecordValue(5), 0u);
  EXPECT_EQ(m_pHorse->GetPushWeight(), 0x10u);
  // Outside a battle the default comes back.
  SetActBattleState(nullptr);
  EXPECT_EQ(m_pHorse->GetSideRecordValue(5), 5u);
}

TEST_F(HorseActorTest, ARiddenHorseAnswersWithItsRider) {
  Ride();
  m_pRider->m_dwActFlags |= kActFlagPlayer2;
  EXPECT_EQ(m_pHorse->IsPlayerControlled(), 1u);
  EXPECT_EQ(m_pHorse->GetPlayerIndex(), 1u);
  EXPECT_EQ(m_pHorse->GetPushWeight(), 0x40u);
  // Assigned rather than or-ed, so the player 2 flag set above is gone and only player 1 remains.
  m_pRider->m_dwActFlags = kActFlagPlayer1;
  EXPECT_EQ(m_pHorse->GetPlayerIndex(), 0u);
  EXPECT_EQ(m_pHorse->GetPushWeight(), 0x80u);
  // Without reins held it is not occupied, whoever sits on it.
  EXPECT_FALSE(m_pHorse->IsOccupied());
}

// The horse row picks whose bits are read: row 11 those of player 0, row 12 those of player 1, and
// row 5 nobody's. Each player gets a different skill so that a mixed-up row shows.
TEST_F(HorseActorTest, ThePlayersOwnHorsesShareTheirPlayersSkills) {
  SetHorseTestSkill(GetPlayerInfo().m_Player[1].m_abSkills, 72);
  SetHorseTestSkill(GetPlayerInfo().m_Player[0].m_abSkills, 40);
  m_pHorse->m_nHorseRow = 12;
  EXPECT_FALSE(m_pHorse->HasSkill(72)) << "no rider, no skills";
  Ride();
  EXPECT_TRUE(m_pHorse->HasSkill(72));
  EXPECT_FALSE(m_pHorse->HasSkill(40)) << "player 0's skills belong to row 11";
  EXPECT_FALSE(m_pHorse->HasSkill(80)) << "past the skill bits";
  m_pHorse->m_nHorseRow = 11;
  EXPECT_TRUE(m_pHorse->HasSkill(40));
  m_pHorse->m_nHorseRow = 5;
  EXPECT_FALSE(m_pHorse->HasSkill(40));
  EXPECT_FALSE(m_pHorse->HasSkill(72));
  // The rider asks its horse for skill 72 and up, and so gallops faster.
  m_pHorse->m_nHorseRow = 12;
  EXPECT_TRUE(m_pRider->HasSkill(72));
  m_pHorse->m_fSpeedC = 12.0f;
  EXPECT_FLOAT_EQ(m_pHorse->GetSpeedC(), 21.0f);
  // Changing the row alone takes the bonus away again, 21 back to 12, so the skill is looked up on
  // every call and not kept from mounting.
  m_pHorse->m_nHorseRow = 5;
  EXPECT_FALSE(m_pRider->HasSkill(72));
  EXPECT_FLOAT_EQ(m_pHorse->GetSpeedC(), 12.0f);
}

TEST_F(HorseActorTest, SpeedsFollowTheModelAndTheRider) {
  m_pHorse->m_fSpeedA = 20.0f;
  m_pHorse->m_fSpeedB = 12.0f;
  m_pHorse->m_fSpeedC = 10.0f;
  // Type 64 gives speed A 8 more, 20 + 8 = 28, and its adjusted B comes out as speed C's 10 rather
  // than B's own 12.
  m_pHorse->m_bUnitType = 64;
  EXPECT_FLOAT_EQ(m_pHorse->GetSpeedA(), 28.0f);
  EXPECT_FLOAT_EQ(m_pHorse->GetSpeedBAdjusted(), 10.0f);
  Ride();
  // The rider's skill 16 is worth 3: A goes from 28 to 31 and C from 10 to 13, with adjusted B
  // following C.
  SetHorseTestSkill(m_abRiderSkills, 16);
  EXPECT_FLOAT_EQ(m_pHorse->GetSpeedA(), 31.0f);
  EXPECT_FLOAT_EQ(m_pHorse->GetSpeedC(), 13.0f);
  EXPECT_FLOAT_EQ(m_pHorse->GetSpeedBAdjusted(), 13.0f);
  // Just below 64 the extra 8 is gone, 20 + 3 = 23, and adjusted B no longer equals C.
  m_pHorse->m_bUnitType = 63;
  EXPECT_FLOAT_EQ(m_pHorse->GetSpeedA(), 23.0f);
  EXPECT_FLOAT_EQ(m_pHorse->GetSpeedBAdjusted(), 18.0f);
  EXPECT_FLOAT_EQ(m_pHorse->GetSpeedLimitA(), 2.0f);
  EXPECT_FLOAT_EQ(m_pHorse->GetSpeedLimitB(), 5.0f);
  // A slowed rider slows the horse.
  m_pRider->m_fSlowTimer = 10.0f;
  EXPECT_FLOAT_EQ(m_pHorse->GetSpeedA(), 23.0f * 0.8f);
  // B is 12 * 0.8 = 9.6, so skill 16 adds nothing to plain B, while the slowing reaches both
  // speeds and both limits.
  EXPECT_FLOAT_EQ(m_pHorse->GetSpeedB(), 12.0f * 0.8f);
  EXPECT_FLOAT_EQ(m_pHorse->GetSpeedLimitA(), 1.6f);
  EXPECT_FLOAT_EQ(m_pHorse->GetSpeedLimitB(), 4.0f);
}

TEST_F(HorseActorTest, StateClassDrawsTheRowsFourthByte) {
  S_HORSE_PARAM& row = *GetHorseParam(3);
  // The row is a reference into the parameter table itself, so the old values are copied here and
  // written back at the end.
  const S_HORSE_PARAM saved = row;
  row.m_byByte2 = 3;
  row.m_byGrade = 1;
  m_pHorse->m_nHorseRow = 3;
  SetRandomSeed(12345);
  uint32_t dwExpected = 0;
  // Replays the draws the horse should make: one per call, with a remainder below 40 choosing the
  // grade. Reseeding with the same number then makes the counts equal exactly, not just roughly.
  for (uint32_t i = 0; i < 100; ++i) dwExpected += DrawRandom() % 100 < 40 ? 1 : 0;
  SetRandomSeed(12345);
  uint32_t dwFourth = 0;
  for (uint32_t i = 0; i < 100; ++i) {
    const uint32_t dwClass = m_pHorse->GetStateClass();
    ASSERT_TRUE(dwClass == 1 || dwClass == 3) << dwClass;
    dwFourth += dwClass == 1 ? 1 : 0;
  }
  EXPECT_EQ(dwFourth, dwExpected);
  // Guards the sequence itself: 100 draws at 40 percent spread by about 4.9, so 12 allows nearly
  // two and a half times that.
  EXPECT_NEAR(static_cast<double>(dwFourth), 40.0, 12.0);
  // Third byte below 2, or no row: always 3, without a draw.
  const uint32_t dwSeed = GetRandomSeed();
  row.m_byByte2 = 1;
  EXPECT_EQ(m_pHorse->GetStateClass(), 3u);
  m_pHorse->m_nHorseRow = kHorseRowNone;
  EXPECT_EQ(m_pHorse->GetStateClass(), 3u);
  // An unchanged seed proves that no draw was made; an extra one would shift every later random
  // result.
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  row = saved;
}

// Row bits 28, 29 and 30 add a half turn, a quarter turn and a negative quarter turn to the yaw.
// The sum is wrapped, as 0.5 plus pi already passes pi.
TEST_F(HorseActorTest, TurningMotionsTurnTheHorseWhenTheyHandOver) {
  struct S_CASE {
    uint32_t dwBit;
    float fTurn;
  };
  for (const S_CASE& c : {S_CASE{28, kHorseTestPi}, S_CASE{29, kHorseTestPi * 0.5f}, S_CASE{30, -kHorseTestPi * 0.5f}}) {
    Row(40).adwFlags[0] = 1u << c.dwBit;
    m_pHorse->m_nMotion = 40;
    m_pHorse->m_fYaw = 0.5f;
    m_pHorse->m_vPos[0] = 12.0f;
    // Starts the anchor away from the position, so the 12 read afterwards shows that ProcessMotion
    // moved it there.
    m_pHorse->m_vAnchorPos[0] = 0.0f;
    m_pHorse->ProcessMotion();
    EXPECT_NEAR(m_pHorse->m_fYaw, WrapActAngle(0.5f + c.fTurn), 1e-5f) << c.dwBit;
    EXPECT_FLOAT_EQ(m_pHorse->m_vAnchorPos[0], 12.0f);
  }
  // A pending turn completes before the turn is added.
  Row(40).adwFlags[0] = 1u << 28;
  m_pHorse->m_fYaw = 0.0f;
  m_pHorse->m_fMotionSpeed = 1.0f;
  m_pHorse->m_fTurnYawTarget = 0.3f;
  // Time is still left on this turn, yet the yaw must land on the full 0.3 before pi is added.
  // Adding to the unfinished yaw would leave the horse facing wrong.
  m_pHorse->m_fTurnYawTime = 6.0f;
  m_pHorse->ProcessMotion();
  EXPECT_NEAR(m_pHorse->m_fYaw, WrapActAngle(0.3f + kHorseTestPi), 1e-5f);
  // A motion without turn bits keeps the yaw.
  Row(40).adwFlags[0] = 0;
  m_pHorse->m_fYaw = 0.25f;
  // This also shows that the turn to 0.3 is spent; were it still pending, the yaw would not stay
  // at 0.25.
  m_pHorse->ProcessMotion();
  EXPECT_FLOAT_EQ(m_pHorse->m_fYaw, 0.25f);
}

TEST_F(HorseActorTest, TheLongBodyLiesAheadOfThePosition) {
  m_pHorse->m_vPos[0] = 100.0f;
  m_pHorse->m_vPos[2] = 50.0f;
  float v[4] = {};
  m_pHorse->m_fYaw = 0.0f;
  m_pHorse->GetCenterPosition(v);
  // The centre lies 36.8 ahead: yaw 0 points along +x, giving 100 + 36.8, and a quarter turn
  // points along -z, giving 50 - 36.8 = 13.2.
  EXPECT_NEAR(v[0], 136.8f, 1e-4f);
  EXPECT_NEAR(v[2], 50.0f, 1e-4f);
  m_pHorse->m_fYaw = kHorseTestPi * 0.5f;
  m_pHorse->GetCenterPosition(v);
  EXPECT_NEAR(v[0], 100.0f, 1e-4f);
  EXPECT_NEAR(v[2], 13.2f, 1e-4f);
  EXPECT_FLOAT_EQ(v[3], 1.0f);
  EXPECT_FLOAT_EQ(m_pHorse->GetBodyParamA(), 120.0f);
  // This angle is measured from the body's own axis: 120 along it and 20 across.
  EXPECT_NEAR(m_pHorse->GetBodyParamB(0.0f), 120.0f, 1e-4f);
  EXPECT_NEAR(m_pHorse->GetBodyParamB(kHorseTestPi * 0.5f), 20.0f, 1e-4f);
  // Toward a world direction: the body axis lies at the yaw.
  EXPECT_NEAR(m_pHorse->GetBodyParamC(kHorseTestPi * 0.5f), 120.0f, 1e-3f);
  EXPECT_FLOAT_EQ(m_pHorse->GetBodyParamD(), 160.0f);
  EXPECT_TRUE(m_pHorse->IsLargeBody());
  S_BODY_SHAPE shape{};
  // Filled with 7 so that the 0 checked below proves GetBodyVolume writes the field.
  shape.byValid = 7;
  m_pHorse->GetBodyVolume(&shape);
  EXPECT_NEAR(shape.vCentre[2], 13.2f, 1e-4f);
  EXPECT_FLOAT_EQ(shape.fHeight, 160.0f);
  EXPECT_FLOAT_EQ(shape.fHalfWidth, 120.0f);
  EXPECT_FLOAT_EQ(shape.fHalfLength, 0.0f);
  EXPECT_EQ(shape.byValid, 0);
  EXPECT_EQ(m_pHorse->GetKind(), 12u);
  EXPECT_FALSE(m_pHorse->StepIK(nullptr));
  // The turning records: nodes 2 and 11 for rows 0 to 2, none past them.
  for (uint32_t i = 0; i < 3; ++i) {
    const S_ACT_NODE_OVERRIDE* p = m_pHorse->GetKindParams(i);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0].nNode, 2);
    EXPECT_EQ(p[1].nNode, 11);
  }
  EXPECT_FLOAT_EQ(m_pHorse->GetKindParams(0)->afValue[1], -1.0f);
  EXPECT_EQ(m_pHorse->GetKindParams(3), nullptr);
}

TEST_F(HorseActorTest, DismountListsAFreeHorseOnce) {
  CActList<CActHorse, 100>& free = m_pWorld->m_HorseList2;
  Ride();
  // Nonzero values go in first so that the reset shows; counters 3 and 4 mark the last one cleared
  // and the first one kept.
  m_pHorse->m_adwStateFlags[0] = 0x55;
  m_pHorse->m_fPresetYaw = 1.0f;
  m_pHorse->m_anCounter[3] = 9;
  m_pHorse->m_anCounter[4] = 4;
  m_pHorse->Dismount(false);
  EXPECT_EQ(free.Count(), 1u);
  EXPECT_EQ(free[0], m_pHorse);
  EXPECT_EQ(m_pHorse->m_adwStateFlags[0], 0u);
  EXPECT_EQ(m_pHorse->m_fPresetYaw, kActTwoPi);
  EXPECT_EQ(m_pHorse->m_anCounter[3], 0);
  EXPECT_EQ(m_pHorse->m_anCounter[4], 4) << "only the stick and the three words after it";
  m_pHorse->Dismount(false);
  EXPECT_EQ(free.Count(), 1u) << "a free horse is never listed twice";
  // Taking the reins takes it off the list; keepOut leaves it off.
  m_pHorse->TakeReins();
  EXPECT_EQ(free.Count(), 0u);
  m_pHorse->Dismount(true);
  EXPECT_EQ(free.Count(), 0u);
  EXPECT_TRUE(AddFreeHorse(m_pHorse));
  EXPECT_FALSE(AddFreeHorse(m_pHorse));
  // A full list leaves a horse unlisted.
  for (uint32_t i = 1; i < kWorldHorseCount; ++i) EXPECT_TRUE(AddFreeHorse(&m_pWorld->m_aHorse[i]));
  m_pHorse->TakeReins();
  // Every horse of the world has been listed by now, so a refusal for lack of room needs one from
  // outside the array.
  CActHorse extra;
  EXPECT_TRUE(AddFreeHorse(m_pHorse));
  EXPECT_FALSE(AddFreeHorse(&extra));
  EXPECT_EQ(free.Count(), kWorldHorseCount);
  // Deactivation takes the horse out of both lists.
  m_pWorld->m_HorseList.Append(m_pHorse);
  // Cuts the links from Ride() by hand, so that Deactivate acts on a horse with nobody on it.
  m_pHorse->m_pRider = nullptr;
  m_pRider->m_pMount = nullptr;
  m_pHorse->Deactivate();
  EXPECT_EQ(free.Count(), kWorldHorseCount - 1);
  EXPECT_EQ(m_pWorld->m_HorseList.Count(), 0u);
}

TEST_F(HorseActorTest, TheEndOfTheDismountMotionFreesTheRiddenHorseOnce) {
  Ride();
  FinishDismount(m_pRider);
  EXPECT_EQ(m_pRider->m_pMount, nullptr);
  EXPECT_EQ(m_pHorse->m_pRider, nullptr);
  EXPECT_EQ(m_pWorld->m_HorseList2.Count(), 1u);
  // An actor that names a horse ridden by another leaves that horse alone.
  CActData* pOther = m_pWorld->CreateKindInOfficerSlot(1, 1);
  ASSERT_NE(pOther, nullptr);
  pOther->Activate();
  m_pHorse->m_pRider = pOther;
  m_pRider->m_pMount = m_pHorse;
  // The first half of the test listed this horse; without clearing, the count of 0 below could not
  // show that it was left alone.
  m_pWorld->m_HorseList2.Clear();
  FinishDismount(m_pRider);
  EXPECT_EQ(m_pHorse->m_pRider, pOther);
  EXPECT_EQ(m_pWorld->m_HorseList2.Count(), 0u);
}

}  // namespace
