// The weapon actor: its loose-node record by weapon id, its volume row, its own
// motion (steps, blends, the loop and the pause) and the motion commands it writes.
#include "actor/kinds/act_weapon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/action_mgr.h"
#include "actor/motion/act_motion_player.h"
#include "actor/motion/act_weapon_nodes.h"
#include "actor/resources/act_resource_set.h"
#include "engine/system/math_values.h"
#include "tests/actor/motion/act_motion_fixture.h"
#include "tools/actor/act_table_writer.h"

namespace {

using namespace motion_commands_test;

// These tests drive one weapon actor at a time and read back the state it leaves. The first group
// hands out loose-node records from the pool inside the current battle manager. The next two check
// lookups made from the weapon's ids: its volume row and its motion rate. The last group steps a
// motion frame by frame and reads the commands written for it. In this fixture the manager is set
// before any weapon is activated, and 17 weapons face a pool of 15 records, so weapon 15 meets an
// empty pool and weapon 16 a missing manager.
class WeaponNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBattleActionMgr(&m_Mgr);
    for (CActWeapon& w : m_aWeapon) w.Activate();
  }
  // The global pointer refers to a member of this fixture, so it is cleared before the fixture is
  // destroyed and cannot dangle into the next test.
  void TearDown() override { SetBattleActionMgr(nullptr); }

  // Adds up the flags themselves, so the sum is a count only while bInUse holds 0 or 1.
  uint32_t RecordsInUse() const {
    uint32_t n = 0;
    for (const S_WEAPON_NODE_RECORD& r : m_Mgr.m_aWeaponNodes) n += r.bInUse;
    return n;
  }

  CActionMgr m_Mgr;
  CActWeapon m_aWeapon[17];
};

// The ids sit at the edges of each range: 3 to 5 give a cord, 48 to 50 and 117 to 119 a chain, and
// the neighbours 2, 6, 47, 51, 116 and 120 give nothing.
TEST_F(WeaponNodeTest, WeaponIdChoosesCordChainOrRelease) {
  constexpr uint8_t kNone = kWeaponNodeNone;
  const struct {
    uint32_t dwId;
    uint8_t byKind;
  } kCases[] = {
      {2, kNone},  {3, kWeaponNodeCord},    {4, kWeaponNodeCord},    {5, kWeaponNodeCord},    {6, kNone},
      {47, kNone}, {48, kWeaponNodeChain},  {50, kWeaponNodeChain},  {51, kNone},             {116, kNone},
      {117, kWeaponNodeChain}, {119, kWeaponNodeChain}, {120, kNone}, {194, kNone},           {195, kNone},
  };
  CActWeapon& w = m_aWeapon[0];
  for (const auto& c : kCases) {
    // The weapon holds a chain record from its previous weapon.
    SetWeaponNodeRecord(&w, 48);
    // Kept aside because the second call may clear the weapon's pointer, and the record must still
    // be inspected after its release.
    S_WEAPON_NODE_RECORD* pHeld = w.m_pWeaponNode;
    ASSERT_NE(pHeld, nullptr);
    SetWeaponNodeRecord(&w, c.dwId);
    if (c.byKind == kNone) {
      EXPECT_EQ(w.m_pWeaponNode, nullptr) << c.dwId;
      EXPECT_EQ(pHeld->bInUse, 0) << c.dwId << ": the record goes back to the pool";
    } else {
      EXPECT_EQ(w.m_pWeaponNode, pHeld) << c.dwId << ": the held record only changes its kind";
      EXPECT_EQ(pHeld->bKind, c.byKind) << c.dwId;
      EXPECT_EQ(pHeld->bInUse, 1) << c.dwId;
    }
  }
  // The last case, 195, releases its record, so a count above zero would mean that some earlier
  // round leaked one.
  EXPECT_EQ(RecordsInUse(), 0u);
}

// Empties the pool with one record per weapon, then shows that a single release is enough for the
// waiting weapon.
TEST_F(WeaponNodeTest, FifteenRecordsThenNone) {
  for (uint32_t i = 0; i < kActWeaponNodeRecords; ++i) {
    SetWeaponNodeRecord(&m_aWeapon[i], 3);
    ASSERT_NE(m_aWeapon[i].m_pWeaponNode, nullptr) << i;
  }
  // Id 117 is entitled to a chain, so the null pointer can only come from the lack of a free
  // record.
  SetWeaponNodeRecord(&m_aWeapon[15], 117);
  EXPECT_EQ(m_aWeapon[15].m_pWeaponNode, nullptr) << "the pool is used up";
  // A freed record serves the next weapon, reset for it.
  m_aWeapon[4].Deactivate();
  SetWeaponNodeRecord(&m_aWeapon[15], 117);
  ASSERT_NE(m_aWeapon[15].m_pWeaponNode, nullptr);
  // The record freed by weapon 4 was a cord from id 3. Seeing a chain with bFirstFrame set shows
  // that nothing of its former use is kept.
  EXPECT_EQ(m_aWeapon[15].m_pWeaponNode->bKind, kWeaponNodeChain);
  EXPECT_EQ(m_aWeapon[15].m_pWeaponNode->bFirstFrame, 1);
  // Without a manager there is no pool.
  SetBattleActionMgr(nullptr);
  // Id 3 would normally get a cord, and weapon 16 has never held a record, so null here is the
  // effect of the missing manager.
  SetWeaponNodeRecord(&m_aWeapon[16], 3);
  EXPECT_EQ(m_aWeapon[16].m_pWeaponNode, nullptr);
}

TEST_F(WeaponNodeTest, DeactivationFreesTheRecordUnlessAReserveCopySharesIt) {
  CActWeapon& w = m_aWeapon[0];
  SetWeaponNodeRecord(&w, 4);
  S_WEAPON_NODE_RECORD* pRecord = w.m_pWeaponNode;
  ASSERT_NE(pRecord, nullptr);

  // A reserve copy of the weapon draws its source's loose nodes.
  CActWeapon& copy = m_aWeapon[1];
  copy.m_pWeaponNode = pRecord;
  // This flag marks the record as borrowed. Without it, deactivating the copy would return the
  // record to the pool while the source weapon still points at it.
  copy.m_bOwnFlag = 1;
  copy.Deactivate();
  EXPECT_EQ(pRecord->bInUse, 1) << "a shared record stays with its owner";

  w.Deactivate();
  EXPECT_EQ(pRecord->bInUse, 0);
  EXPECT_EQ(w.m_bActive, 0);
  // Reset: no record, the float 0, the value 2, not shared.
  w.m_fChargeValue = 3.0f;
  // Both fields get values that differ from their reset values, 0 and 2, so the checks below
  // cannot pass on leftovers.
  w.m_dwChargeMode = 0;
  w.Activate();
  EXPECT_EQ(w.m_pWeaponNode, nullptr);
  EXPECT_EQ(w.m_fChargeValue, 0.0f);
  EXPECT_EQ(w.m_dwChargeMode, 2u);
  EXPECT_EQ(w.m_bOwnFlag, 0);
}

// The row is looked up by the weapon's m_bUnitType. The default row answers when there is no
// table, when the id is 195 or 199, and when the table ends before the row is complete.
TEST(WeaponVolumeRow, TableRowOrTheDefault) {
  CActResourceSet& set = CActResourceSet::Get();
  CActWeapon w;
  w.Activate();
  w.m_bUnitType = 2;
  const S_WEAPON_MODEL_DATA_ROW kDefault = {{-1.0f, -1.0f, -1.0f, 11.0f, 2.0f, 2.0f, 0.0f, 0.0f}};
  // Compares value by value so that a failure names both the case and the index within the row.
  auto expectRow = [](const S_WEAPON_MODEL_DATA_ROW& a, const S_WEAPON_MODEL_DATA_ROW& b, const char* pszWhat) {
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a.afVolume[i], b.afVolume[i]) << pszWhat << " value " << i;
  };
  // The resource set is shared by the whole process, so the first case holds only if no earlier
  // test left a table in it.
  ASSERT_EQ(set.m_pWeaponModelData, nullptr);
  expectRow(GetWeaponVolumeRow(&w), kDefault, "no table");

  // A table of 200 rows, row n holding n in each value.
  std::vector<S_WEAPON_MODEL_DATA_ROW> aRows(200);
  for (uint32_t n = 0; n < aRows.size(); ++n) {
    // Filling row n with n makes the answer identify its row: id 2 must return eight times 2.0.
    for (float& f : aRows[n].afVolume) f = static_cast<float>(n);
  }
  std::vector<uint8_t> abyFile = tools::BuildWeaponModelDataFile(aRows);
  // The set receives a bare pointer into this vector, which is why it is reset to null before the
  // vector goes out of scope.
  set.m_pWeaponModelData = abyFile.data();
  set.m_dwWeaponModelDataSize = static_cast<uint32_t>(abyFile.size());
  expectRow(GetWeaponVolumeRow(&w), aRows[2], "id 2");
  w.m_bUnitType = 194;
  expectRow(GetWeaponVolumeRow(&w), aRows[194], "id 194");
  w.m_bUnitType = 195;
  expectRow(GetWeaponVolumeRow(&w), kDefault, "id 195 carries no weapon, though the table has the row");
  w.m_bUnitType = 199;
  expectRow(GetWeaponVolumeRow(&w), kDefault, "id 199");
  // A table shorter than the id.
  w.m_bUnitType = 10;
  // Eight floats make a row of 32 bytes, so the size becomes 351. Rows 0 to 9 fit, and row 10
  // would need 352, one byte more. A partly present row must count as absent.
  set.m_dwWeaponModelDataSize = 10 * sizeof(S_WEAPON_MODEL_DATA_ROW) + 31;
  expectRow(GetWeaponVolumeRow(&w), kDefault, "row 10 past the table's whole rows");
  set.m_pWeaponModelData = nullptr;
  set.m_dwWeaponModelDataSize = 0;
}

// The rate is the weapon model's size, plus a bonus for some models, divided by the size of the
// model the motion was made for. Motions 64 and 65 bypass this and give exactly 1.
TEST(WeaponMotionRate, MotionSixtyFourAndSixtyFiveKeepTheirRate) {
  CActWeapon w;
  w.Activate();
  w.m_bUnitType = 1;  // a model of the size table
  w.m_bTypeC = 0;     // motions made for model 0
  w.m_nMotion = 3;
  const float fRate = w.GetMotionRate();
  // Written out as numbers, about 1.0269, so the size table itself is pinned. The bonus cases
  // below take the size from GetUnitSize and prove only the added amount.
  EXPECT_NEAR(fRate, 124.0785f / 120.8259f, 1e-5f);
  const struct {
    uint8_t byModel;
    float fBonus;
  } kBonus[] = {{15, 3.0f}, {38, 3.0f}, {20, 5.0f}, {40, 4.0f}, {2, 0.0f}};
  for (const auto& c : kBonus) {
    w.m_bUnitType = c.byModel;
    EXPECT_NEAR(w.GetMotionRate(), (GetUnitSize(c.byModel) + c.fBonus) / 120.8259f, 1e-5f) << int{c.byModel};
  }
  for (int16_t m : {64, 65}) {
    w.m_nMotion = m;
    // Model 1 would otherwise give 1.0269, and 15 and 40 would add their bonuses, so a result of 1
    // shows that the motion number decides first.
    for (uint8_t byModel : {1, 15, 40}) {
      w.m_bUnitType = byModel;
      EXPECT_EQ(w.GetMotionRate(), 1.0f) << m << " model " << int{byModel};
    }
  }
  // A weapon without a known model or motion set keeps its rate.
  w.m_nMotion = 3;
  w.m_bUnitType = kTypeNone;
  EXPECT_EQ(w.GetMotionRate(), 1.0f);
  w.m_bUnitType = 1;
  w.m_bTypeC = 65;
  EXPECT_EQ(w.GetMotionRate(), 1.0f);
}

// The weapon's own motion through the motion player.
class WeaponMotionTest : public MotionCommandsTest {
 protected:
  // The base fixture must run first because it provides m_pCur. The end of 30 is set by hand. When
  // a motion starts over, the end is replaced by the motion's real frame count, which tells the
  // tests that a restart took place.
  void SetUp() override {
    MotionCommandsTest::SetUp();
    m_Weapon.Activate();
    m_Weapon.m_pMotionData = m_pCur;
    m_Weapon.m_fMotionEnd = 30.0f;
    m_Weapon.m_fMotionSpeed = 1.0f;
  }
  CActWeapon m_Weapon;
};

// Each update moves the frame by 1 but tests the end with a look-ahead of 1.3333. From 29 the test
// value is 30.3333, so the motion restarts without ever showing frame 30.
TEST_F(WeaponMotionTest, MotionEndsWhenTheLookAheadReachesTheEnd) {
  m_Weapon.m_fMotionFrame = 27.0f;
  m_Weapon.UpdateTimers();
  EXPECT_EQ(m_Weapon.m_fMotionFrame, 28.0f) << "27 + 1.3333 is below the end";
  m_Weapon.UpdateTimers();
  EXPECT_EQ(m_Weapon.m_fMotionFrame, 29.0f) << "28 + 1.3333 is below the end";
  m_Weapon.UpdateTimers();
  EXPECT_EQ(m_Weapon.m_fMotionFrame, 0.0f) << "29 + 1.3333 reaches 30: the weapon's motion starts over";
  EXPECT_EQ(m_Weapon.m_fMotionEnd, GetMotionFrameCount(m_pCur));
}

// A negative frame means that a blend is running, and it climbs towards zero by the motion speed.
// From -8, seven updates leave it at -1 and the eighth brings it to zero.
TEST_F(WeaponMotionTest, EightUpdateBlendThenTheStartFrame) {
  StartMotionBlend(&m_Weapon, 8.0f);
  m_Weapon.m_fMotionFrame = -8.0f;
  m_Weapon.m_fRealFrame = 5.0f;
  // An end of 1000 keeps the ordinary end test out of reach, so only the finished blend can
  // replace it with the frame count.
  m_Weapon.m_fMotionEnd = 1000.0f;
  for (int i = 1; i <= 7; ++i) {
    m_Weapon.UpdateTimers();
    EXPECT_LT(m_Weapon.m_fMotionFrame, 0.0f) << "update " << i;
  }
  m_Weapon.UpdateTimers();
  EXPECT_GE(m_Weapon.m_fMotionFrame, 0.0f) << "the eighth update ends the blend";
  EXPECT_EQ(m_Weapon.m_fMotionEnd, GetMotionFrameCount(m_pCur));
}

// StepMotionFrame tests the end with the plain step, without the look-ahead. The overshoot is
// dropped: 29.5 + 1 gives 0, not 0.5. A yaw of 4 becomes about -2.2832, while exactly pi is left
// as it is.
TEST_F(WeaponMotionTest, LoopWrapsExactlyAtTheEndAndTheYawIsWrapped) {
  const struct {
    float fFrame;
    float fYaw;
    float fFrameAfter;
    float fYawAfter;
  } kCases[] = {
      {28.0f, 0.5f, 29.0f, 0.5f},
      {28.5f, 4.0f, 29.5f, 4.0f - zeb2::kTwoPi},
      {29.0f, -4.0f, 0.0f, -4.0f + zeb2::kTwoPi},  // 29 + 1 reaches the end of 30
      {29.5f, zeb2::kPi, 0.0f, zeb2::kPi},
  };
  for (const auto& c : kCases) {
    m_Weapon.m_fMotionFrame = c.fFrame;
    m_Weapon.StepMotionFrame(c.fYaw);
    EXPECT_FLOAT_EQ(m_Weapon.m_fMotionFrame, c.fFrameAfter) << c.fFrame;
    EXPECT_NEAR(m_Weapon.m_fYaw, c.fYawAfter, 1e-5f) << c.fYaw;
  }
  // Without a motion only the yaw is taken.
  m_Weapon.m_pMotionData = nullptr;
  m_Weapon.m_fMotionFrame = 12.0f;
  m_Weapon.StepMotionFrame(1.0f);
  EXPECT_EQ(m_Weapon.m_fMotionFrame, 12.0f);
  EXPECT_EQ(m_Weapon.m_fYaw, 1.0f);
}

// The update that uses up the pause still holds the frame: a pause of 2 covers two updates, and
// only the third moves from 10 to 11.
TEST_F(WeaponMotionTest, PauseCountsDownAndThenTheMotionRunsOn) {
  m_Weapon.m_fMotionFrame = 10.0f;
  m_Weapon.SetMotionPause(2.0f);
  m_Weapon.UpdateTimers();
  m_Weapon.UpdateTimers();
  EXPECT_EQ(m_Weapon.m_fMotionFrame, 10.0f) << "paused for two updates";
  EXPECT_LE(m_Weapon.m_fMotionPause, 0.0f);
  m_Weapon.UpdateTimers();
  EXPECT_EQ(m_Weapon.m_fMotionFrame, 11.0f);
}

// A playing motion gives one command 17 with its time in seconds, the frame divided by 60. An
// active overlay adds a command 16 with a time and a weight.
TEST_F(WeaponMotionTest, CommandsOfAPlayingMotion) {
  m_Weapon.m_fMotionFrame = 30.0f;
  Half h;
  ASSERT_TRUE(h.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
  m_Weapon.WriteMotionCommands(&h.writer, 3);
  std::vector<Command> cmds = h.Commands();
  ASSERT_EQ(h.Opcodes(), (std::vector<uint8_t>{17}));
  EXPECT_FLOAT_EQ(cmds[0].F32(8), 0.5f) << "frame 30 is half a second";
  // Only the low 16 bits of this word are compared with the part number.
  EXPECT_EQ(cmds[0].U32(12) & 0xffff, 3u) << "the model part";

  // The held motion blends over it at its weight.
  m_Weapon.m_bOverlayActive = 1;
  m_Weapon.m_pLayerMotion = m_pOlder;
  m_Weapon.m_fLayerWeight = 0.25f;
  Half h2;
  ASSERT_TRUE(h2.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
  m_Weapon.WriteMotionCommands(&h2.writer, 1);
  cmds = h2.Commands();
  ASSERT_EQ(h2.Opcodes(), (std::vector<uint8_t>{17, 16}));
  // The overlay is sampled at the weapon's own frame, 30 / 60, since the test sets no frame for
  // the held motion.
  EXPECT_FLOAT_EQ(cmds[1].F32(8), 0.5f);
  EXPECT_FLOAT_EQ(cmds[1].F32(12), 0.25f);
}

// During a blend the previous motion is the base, the older one is mixed into it, and the current
// one comes last. Its weight grows from 0 to 1 as the frame climbs to zero.
TEST_F(WeaponMotionTest, CommandsOfABlend) {
  // A quarter into a blend of 12 from the previous motion, with the one before it.
  m_Weapon.m_fMotionFrame = -9.0f;
  m_Weapon.m_fBlendLength = 12.0f;
  m_Weapon.m_fRealFrame = 42.0f;
  m_Weapon.m_pPrevMotion = m_pPrev;
  m_Weapon.m_fPrevFrame = 72.0f;
  m_Weapon.m_pOlderMotion = m_pOlder;
  m_Weapon.m_fOlderFrame = 6.0f;
  m_Weapon.m_fOlderWeight = 0.4f;
  Half h;
  ASSERT_TRUE(h.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
  m_Weapon.WriteMotionCommands(&h.writer, 2);
  std::vector<Command> cmds = h.Commands();
  ASSERT_EQ(h.Opcodes(), (std::vector<uint8_t>{17, 15, 16}));
  EXPECT_FLOAT_EQ(cmds[0].F32(8), 72.0f / 60.0f) << "the previous motion at its frame";
  EXPECT_FLOAT_EQ(cmds[1].F32(16), 6.0f / 60.0f) << "the one before it";
  EXPECT_FLOAT_EQ(cmds[1].F32(20), 0.4f);
  EXPECT_FLOAT_EQ(cmds[2].F32(8), 42.0f / 60.0f) << "the current motion at its start frame";
  EXPECT_FLOAT_EQ(cmds[2].F32(12), 0.25f) << "-9 / 12 + 1";

  // Without a previous motion: the current motion alone at its start frame.
  m_Weapon.m_pPrevMotion = nullptr;
  Half h2;
  ASSERT_TRUE(h2.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
  m_Weapon.WriteMotionCommands(&h2.writer, 2);
  cmds = h2.Commands();
  ASSERT_EQ(h2.Opcodes(), (std::vector<uint8_t>{17}));
  EXPECT_FLOAT_EQ(cmds[0].F32(8), 42.0f / 60.0f);
}

TEST_F(WeaponMotionTest, NoMotionWritesNothingAndARefusalEndsTheRecord) {
  m_Weapon.m_pMotionData = nullptr;
  Half h;
  ASSERT_TRUE(h.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
  m_Weapon.WriteMotionCommands(&h.writer, 0);
  EXPECT_TRUE(h.Opcodes().empty());
  // With nothing to write the record stays open, so an empty result differs from a refusal, which
  // closes it.
  EXPECT_TRUE(h.writer.IsRecordOpen());

  // A half with room for the record's header and one command only.
  m_Weapon.m_pMotionData = m_pCur;
  m_Weapon.m_fMotionFrame = 4.0f;
  m_Weapon.m_bOverlayActive = 1;
  m_Weapon.m_pLayerMotion = m_pOlder;
  m_Weapon.m_fLayerWeight = 0.5f;
  // The overlay calls for a command 17 followed by a 16. The first fits and the second does not,
  // so the record must not stay open with half of its motion.
  Half small(sizeof(zeb2::S_MODEL_COMMAND_RECORD) + zeb2::kModelCmdOperandBytes[17]);
  ASSERT_TRUE(small.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
  m_Weapon.WriteMotionCommands(&small.writer, 0);
  EXPECT_FALSE(small.writer.IsRecordOpen());
}

// Runs the written commands through the worker and compares the resulting pose with a direct
// evaluation of the same motion at frame 24.
TEST_F(WeaponMotionTest, CommandsRunOnTheWorkerOverAWriterBuiltModel) {
  m_Weapon.m_fMotionFrame = 24.0f;
  const std::vector<zeb2::S_MODEL_REST_POSE> pose = RunWorkerFor(m_Weapon);
  // Every driven node carries the motion's sample at frame 24.
  for (uint32_t n = 1; n < kNodes; n += 7) {
    S_QUATERNION q;
    S_VECTOR4 v;
    ASSERT_TRUE(EvaluateMotionNode(m_pCur, 24.0f, n, &q, &v));
    EXPECT_NEAR(pose[n].afPosition[1], v.y, 1e-3f) << n;
    // A quaternion and its negative describe the same rotation, so the sign of w is ignored.
    EXPECT_NEAR(std::fabs(pose[n].afRotation[3]), std::fabs(q.w), 1e-4f) << n;
  }
}

}  // namespace
