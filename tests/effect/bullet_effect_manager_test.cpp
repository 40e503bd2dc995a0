/*
 * Runs the projectile effect manager on a started effect hub and checks it through the log of
 * effect calls and the manager's own record table. The fixture builds one bullet that points at
 * one data row, so a test shapes the shot by editing either of them before it starts an effect.
 * Starting fills a record keyed by the bullet's address, updating moves or emits from it, and
 * stopping or resetting frees it. The log is shared by the whole run of a test, so the tests clear
 * it between steps to see what a single step did. The ground, water, shooter and sound answers
 * come from doubles.
 */
#include "effect/bullet_effect_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "app/core/game_random.h"
#include "effect/effect_services_impl.h"
#include "tests/effect/effect_hub_fixture.h"
#include "tests/support/doubles/battle_sound_services_double.h"

namespace effect_test {
namespace {

using test_support::EffectCallLog;
using test_support::S_EFFECT_CALL;

// Answers the manager's questions about the battlefield from plain fields, so a test can change
// one answer between two calls.
class CProjectileWorldDouble final : public Effect::IBulletEffectWorld {
 public:
  bool IsOverWater(const S_VECTOR4&) override { return m_bWater; }
  // The ground lies at height 40 everywhere; an offset of 2.5 gives y 42.5 while x and z pass
  // through. The offset is kept so the dust test can compare it with the random draw behind it.
  S_VECTOR4 PlaceOnEffectGround(const S_VECTOR4& v, float fOffset) override {
    m_fLastOffset = fOffset;
    return {v.x, 40.0f + fOffset, v.z, 1.0f};
  }
  bool IsFlaggedShooter(int32_t nOfficer) override { return nOfficer == m_nFlaggedShooter; }

  bool m_bWater = false;
  // Starts at a value outside the dust's offset range of 0 to 10, so it cannot be taken for a
  // drawn offset.
  float m_fLastOffset = -1.0f;
  int32_t m_nFlaggedShooter = -1;
};

// Turns each action sound into one line of text, which lets a test compare a whole sequence, order
// included, in one expectation.
class CSoundLog final : public CBattleSoundServicesDouble {
 public:
  bool PlayActionSound(uint32_t dwCode, const float (&v)[4], int32_t nActor, float fVolume, uint32_t*) override {
    // The x position is cut to a whole number and the volume to three characters, so 1.000000
    // reads as "1.0".
    m_Calls.push_back(std::to_string(dwCode) + " by " + std::to_string(nActor) + " at " +
                      std::to_string(static_cast<int>(v[0])) + " volume " + std::to_string(fVolume).substr(0, 3));
    return true;
  }
  std::vector<std::string> m_Calls;
};

class BulletEffectManagerTest : public EffectHubTest {
 protected:
  // The base set-up must succeed first. The log is cleared after Reset, so calls made while the
  // hub starts or the records are reset do not count in a test.
  void SetUp() override {
    EffectHubTest::SetUp();
    if (HasFatalFailure()) return;
    WriteFiles();
    m_pHub = StartUp();
    ASSERT_NE(m_pHub, nullptr);
    m_pProjectiles = m_pHub->GetProjectiles();
    m_pProjectiles->SetWorld(&m_World);
    m_pProjectiles->Reset();
    EffectCallLog().clear();
    m_Bullet.ResetRecord();
    m_Bullet.m_vPos[0] = 100.0f, m_Bullet.m_vPos[1] = 50.0f, m_Bullet.m_vPos[2] = 200.0f;
    m_Bullet.m_wType = 12;
    m_Bullet.m_nAttackLevel = 3;
    // The bullet refers to the row rather than holding its values: a later change to m_Row, such
    // as another model number, takes effect without touching the bullet, and copies of the bullet
    // share the same row.
    m_Bullet.m_pData = &m_Row;
    m_Row.attack.byAttackLevel = 3;
    m_Row.bySound = 255;
    m_Row.byModel = 255;
  }
  void TearDown() override {
    // The world double is a member of this test, so the manager lets go of it before the base
    // takes the hub down. The pointer is still null when SetUp stopped early.
    if (m_pProjectiles != nullptr) m_pProjectiles->SetWorld(nullptr);
    EffectHubTest::TearDown();
  }

  // A call logged without an instance gives ~0u, which is no effect type the tests expect.
  uint32_t TypeOf(const S_EFFECT_CALL& call) const { return call.pInstance != nullptr ? call.pInstance->m_dwType : ~0u; }
  // The types the logged calls of the operation touched, in order.
  std::vector<uint32_t> Types(const char* pszOp) const {
    std::vector<uint32_t> types;
    for (const S_EFFECT_CALL& call : Calls(pszOp)) types.push_back(TypeOf(call));
    return types;
  }
  // A record counts as used while it names a bullet, even when it holds no effect instance, as
  // with an attached type on a bullet without a model.
  uint32_t UsedRecords() const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < Effect::kBulletEffectRecordCount; ++i)
      n += m_pProjectiles->GetRecord(i).m_pBullet != nullptr ? 1 : 0;
    return n;
  }

  CEffectHub* m_pHub = nullptr;
  Effect::CBulletEffectManager* m_pProjectiles = nullptr;
  CProjectileWorldDouble m_World;
  CBullet m_Bullet{};
  S_BULLET_DATA_ROW m_Row{};
  CModelObj m_Model;
};

TEST_F(BulletEffectManagerTest, AHundredRecordsInUseRefuseTheNextAndPlayNothing) {
  // One bullet more than there are records; the extra one is the start that must be refused.
  CBullet aBullets[Effect::kBulletEffectRecordCount + 1];
  for (CBullet& b : aBullets) b.ResetRecord();
  // Bullet i lands in record i, which the stop of bullet 3 below relies on when it looks at record
  // 3.
  for (uint32_t i = 0; i < Effect::kBulletEffectRecordCount; ++i)
    ASSERT_TRUE(m_pProjectiles->StartEffect(&aBullets[i], 50, 1.0f, nullptr)) << i;
  EffectCallLog().clear();
  EXPECT_FALSE(m_pProjectiles->StartEffect(&aBullets[Effect::kBulletEffectRecordCount], 50, 1.0f, nullptr));
  EXPECT_TRUE(EffectCallLog().empty());
  // Refused outright: no projectile, a type past the table, a type without instances.
  EXPECT_FALSE(m_pProjectiles->StartEffect(nullptr, 50, 1.0f, nullptr));
  // Frees one record, so the two refusals by type that follow cannot be put down to a full table.
  m_pProjectiles->StopProjectile(&aBullets[3]);
  EXPECT_EQ(Types("Stop"), std::vector<uint32_t>{50});
  EXPECT_EQ(Calls("Stop")[0].dwValue, 1u) << "fades";
  EXPECT_EQ(m_pProjectiles->GetRecord(3).m_pBullet, nullptr);
  // Type 291 is one past the last type, 290; type 205 is inside the table but has no instances
  // here.
  EXPECT_FALSE(m_pProjectiles->StartEffect(&m_Bullet, 291, 1.0f, nullptr));
  EXPECT_FALSE(m_pProjectiles->StartEffect(&m_Bullet, 205, 1.0f, nullptr));
  EXPECT_TRUE(m_pProjectiles->StartEffect(&m_Bullet, 50, 1.0f, nullptr));
  // The new bullet takes the one gap, record 3, and not a position after the others.
  EXPECT_EQ(m_pProjectiles->GetRecord(3).m_pBullet, &m_Bullet);
  m_pProjectiles->Reset();
  EXPECT_EQ(UsedRecords(), 0u);
}

TEST_F(BulletEffectManagerTest, TheAttachedTypeHangsOnTheModelNodeOrKeepsAnEmptyRecord) {
  // Without a model: a record with handle -1 whose update does nothing.
  ASSERT_TRUE(m_pProjectiles->StartEffect(&m_Bullet, 156, 1.0f, nullptr));
  EXPECT_EQ(m_pProjectiles->GetRecord(0).m_dwHandle, 0xFFFFFFFFu);
  EXPECT_TRUE(EffectCallLog().empty());
  EXPECT_FALSE(m_pProjectiles->UpdateRecord(0));
  m_pProjectiles->Update();
  EXPECT_TRUE(EffectCallLog().empty());
  // There is no instance to fade or detach, so nothing is logged, yet the record must still be
  // freed.
  m_pProjectiles->StopProjectile(&m_Bullet);
  EXPECT_TRUE(EffectCallLog().empty());
  EXPECT_EQ(UsedRecords(), 0u);

  // On a model: attached to the node, followed by the model, detached at once when the
  // model goes.
  CBullet onModel = m_Bullet;
  onModel.m_pModel = &m_Model;
  onModel.m_cNode = 4;
  ASSERT_TRUE(m_pProjectiles->StartEffect(&onModel, 156, 1.0f, nullptr));
  ASSERT_EQ(Calls("AttachToNode").size(), 1u);
  // The meaning of dwValue depends on the operation: for AttachToNode it is the node index, for
  // Detach and Stop it tells whether the effect fades.
  EXPECT_EQ(Calls("AttachToNode")[0].dwValue, 4u);
  // The attachment is to the engine model inside the object, while the stop by owner below is
  // given the enclosing CModelObj. The manager has to connect the two.
  EXPECT_EQ(Calls("AttachToNode")[0].pOwner, static_cast<const void*>(&m_Model.m_Model));
  EffectCallLog().clear();
  // The record is live, so the update reports true, but it sets no matrix because the node already
  // carries the effect along.
  EXPECT_TRUE(m_pProjectiles->UpdateRecord(0));
  EXPECT_TRUE(Calls("SetMatrix").empty());
  m_pHub->StopEffectsOfOwner(&m_Model);
  ASSERT_FALSE(Calls("Detach").empty());
  // Zero means no fade: the model is going away, so the effect cannot linger on its node.
  EXPECT_EQ(Calls("Detach")[0].dwValue, 0u);
  EXPECT_EQ(UsedRecords(), 0u);
  // A node the model cannot have starts nothing.
  onModel.m_cNode = -1;
  EXPECT_FALSE(m_pProjectiles->StartEffect(&onModel, 156, 1.0f, nullptr));
}

// One bullet holds two records here: type 156 hangs on the node and type 51 stands free, although
// the bullet has a model in both cases. A single stop must find both and release each in its own
// way, fading.
TEST_F(BulletEffectManagerTest, StopProjectileFadesTheAttachedEffectThroughItsDetach) {
  CBullet onModel = m_Bullet;
  onModel.m_pModel = &m_Model;
  onModel.m_cNode = 2;
  ASSERT_TRUE(m_pProjectiles->StartEffect(&onModel, 156, 1.0f, nullptr));
  ASSERT_TRUE(m_pProjectiles->StartEffect(&onModel, 51, 1.0f, nullptr));
  EffectCallLog().clear();
  m_pProjectiles->StopProjectile(&onModel);
  EXPECT_EQ(Types("Detach"), std::vector<uint32_t>{156});
  EXPECT_EQ(Types("Stop"), std::vector<uint32_t>{51});
  EXPECT_EQ(Calls("Detach")[0].dwValue, 1u);
  EXPECT_EQ(UsedRecords(), 0u);
}

TEST_F(BulletEffectManagerTest, GroundDustEveryTenthFrameOnTheGroundAndNeverOverWater) {
  m_Row.wRadius = 80;
  m_Bullet.m_fAge = 13.0f;
  EXPECT_FALSE(m_pProjectiles->EmitGroundDust(&m_Bullet));
  // The age is cut to whole frames before the test for ten: 20.7 counts as 20 and qualifies, where
  // 13 did not. The water check then refuses it on its own.
  m_Bullet.m_fAge = 20.7f;
  m_World.m_bWater = true;
  EXPECT_FALSE(m_pProjectiles->EmitGroundDust(&m_Bullet));
  EXPECT_TRUE(EffectCallLog().empty());
  m_World.m_bWater = false;
  // The two draws are taken first and the seed is set again, so the manager draws the same
  // numbers. This fixes the order inside EmitGroundDust: angle first, then height offset, with no
  // other draw before them.
  SetRandomSeed(7);
  const uint32_t dwAngleDraw = DrawRandom();
  const uint32_t dwOffsetDraw = DrawRandom();
  SetRandomSeed(7);
  ASSERT_TRUE(m_pProjectiles->EmitGroundDust(&m_Bullet));
  const auto dust = Calls("StartAtEmitter");
  ASSERT_EQ(dust.size(), 1u);
  EXPECT_EQ(TypeOf(dust[0]), 33u);
  EXPECT_EQ(dust[0].dwValue, 1u);
  // A draw is scaled from 65536 steps to a full circle: 16384 gives 90 degrees, which puts the
  // dust 80 units along +x. Angle zero points along +z, hence sine for x and cosine for z.
  const float fAngle = static_cast<float>(dwAngleDraw) * 360.0f / 65536.0f * (3.14159265f / 180.0f);
  EXPECT_NEAR(dust[0].vPoint.x, 100.0f + std::sin(fAngle) * 80.0f, 1e-3f);
  EXPECT_NEAR(dust[0].vPoint.z, 200.0f + std::cos(fAngle) * 80.0f, 1e-3f);
  // The second draw is scaled to the range from 0 up to 10; 32768 gives an offset of 5.
  EXPECT_FLOAT_EQ(m_World.m_fLastOffset, static_cast<float>(dwOffsetDraw) * 10.0f / 65536.0f);
  EXPECT_FLOAT_EQ(dust[0].vPoint.y, 40.0f + m_World.m_fLastOffset);
}

TEST_F(BulletEffectManagerTest, ImpactsRiseTenUnitsAndAnswerForTheTypeNotTheInstance) {
  EXPECT_TRUE(m_pProjectiles->PlayImpact(60, {1.0f, 2.0f, 3.0f, 1.0f}, 0.5f));
  const auto starts = Calls("Start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(TypeOf(starts[0]), 60u);
  // The given height 2 plus the rise of 10.
  EXPECT_FLOAT_EQ(starts[0].vPoint.y, 12.0f);
  EXPECT_NE(starts[0].pInstance->m_dwFlags & Effect::kNormalEffectRunning, 0u);
  EXPECT_FALSE(m_pProjectiles->PlayImpact(205, {}, 1.0f));
  EXPECT_FALSE(m_pProjectiles->PlayImpact(291, {}, 1.0f));
  // The two refused types added no start, so the count is still the one from the first impact.
  EXPECT_EQ(Calls("Start").size(), 1u);
}

// Model 162 selects the magic shot. In the first shot, side 1 gives 229, level 2 gives 228, the
// owner flag gives 224 and the flagged shooter gives 225. The order of the starts is part of what
// is checked.
TEST_F(BulletEffectManagerTest, AMagicShotStartsSideElementFlagAndShooterEffectsInOrder) {
  m_Row.byModel = 162;
  m_Bullet.m_bSide = 1;
  m_Bullet.m_nAttackLevel = 2;
  m_Bullet.m_bOwnerFlag = 1;
  m_Bullet.m_nOwner = 17;
  // A yaw of a quarter turn makes the forward axis +x, so a shift of 30 ahead shows up in x alone:
  // 100 becomes 130 and z stays 200.
  m_Bullet.m_vAngles[1] = 1.5707964f;  // facing +x
  m_World.m_nFlaggedShooter = 17;
  EXPECT_TRUE(m_pProjectiles->StartProjectileEffects(&m_Bullet));
  EXPECT_EQ(Types("Start"), (std::vector<uint32_t>{229, 228, 224, 225}));
  const auto colours = Calls("SetColour");
  ASSERT_EQ(colours.size(), 1u);
  EXPECT_EQ(TypeOf(colours[0]), 229u);
  // For SetColour the log's vPoint carries the colour. Only the side effect, 229, is coloured.
  EXPECT_FLOAT_EQ(colours[0].vPoint.x, 1.0f);
  EXPECT_FLOAT_EQ(colours[0].vPoint.y, 0.12549f);
  // The flag and shooter effects stand 30 ahead on the forward axis.
  const auto starts = Calls("Start");
  EXPECT_FLOAT_EQ(starts[0].vPoint.x, 100.0f);
  EXPECT_NEAR(starts[2].vPoint.x, 130.0f, 1e-3f);
  EXPECT_NEAR(starts[3].vPoint.z, 200.0f, 1e-3f);
  EXPECT_EQ(UsedRecords(), 4u);

  // No side, no element, no flag; a turned-back shot has no shooter effect; the
  // attack record's flag 0x40 stands for the flag byte.
  struct S_CASE {
    uint8_t bySide;
    int32_t nLevel;
    uint8_t byFlag;
    uint32_t dwRecordFlags;
    uint16_t wType;
    int16_t nOwner;
    std::vector<uint32_t> types;
  };
  // Levels 0, 1 and 2 give types 226, 227 and 228, and level 3 gives none; side 3 gives no side
  // effect. The second shot has the flagged owner 17 but lacks 225 because of its type 240, and
  // owner 16 in the last one is not the flagged shooter.
  const S_CASE aCases[] = {
      {3, 3, 0, 0, 12, 17, {225}},
      {0, 0, 0, 0x40, 240, 17, {229, 226, 224}},
      {2, 1, 0, 0, 12, 150, {229, 227}},
      {3, 3, 0, 0, 12, 16, {}},
  };
  for (const S_CASE& c : aCases) {
    // The records still name the previous round's bullet, which no longer exists, so they are
    // emptied before the next one starts.
    m_pProjectiles->Reset();
    EffectCallLog().clear();
    S_ATTACK_ROW record{};
    record.adwFlags[0] = c.dwRecordFlags;
    record.byAttackLevel = 3;
    CBullet b = m_Bullet;
    b.m_bSide = c.bySide;
    b.m_nAttackLevel = c.nLevel;
    b.m_bOwnerFlag = c.byFlag;
    b.m_pRecord = &record;
    b.m_wType = c.wType;
    b.m_nOwner = c.nOwner;
    m_pProjectiles->StartProjectileEffects(&b);
    EXPECT_EQ(Types("Start"), c.types) << int(c.bySide) << " " << c.wType;
  }
}

TEST_F(BulletEffectManagerTest, RollingTrailsTakeTheRadiusAndRowlessShotsStartNothing) {
  m_Row.byModel = 174;
  m_Row.wRadius = 150;
  m_pProjectiles->StartProjectileEffects(&m_Bullet);
  EXPECT_EQ(Types("Start"), std::vector<uint32_t>{266});
  EffectCallLog().clear();
  // The same bullet is used again, so its first trail must be gone for the final count of zero
  // records to mean anything.
  m_pProjectiles->Reset();
  // Three shots in a row must start nothing: type 246 despite the rolling model, model 100 with an
  // ordinary type, and a bullet without a row. The log is not cleared between them, so one check
  // at the end covers them all.
  m_Bullet.m_wType = 246;
  m_pProjectiles->StartProjectileEffects(&m_Bullet);
  m_Row.byModel = 100;
  m_Bullet.m_wType = 12;
  m_pProjectiles->StartProjectileEffects(&m_Bullet);
  m_Bullet.m_pData = nullptr;
  EXPECT_TRUE(m_pProjectiles->StartProjectileEffects(&m_Bullet));
  EXPECT_TRUE(EffectCallLog().empty());
  EXPECT_EQ(UsedRecords(), 0u);
}

// Row-vector rotations written out by hand.
S_MATRIX44 Mul(const S_MATRIX44& a, const S_MATRIX44& b) {
  S_MATRIX44 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i * 4 + j] += a.m[i * 4 + k] * b.m[k * 4 + j];
  return r;
}

TEST_F(BulletEffectManagerTest, ThePlacementIsRollThenPitchThenYawAtTheEffectPosition) {
  const float a0 = 0.3f, a1 = -1.1f, r = 0.7f;
  const float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1), cr = std::cos(r),
              sr = std::sin(r);
  const S_MATRIX44 rx = {{1, 0, 0, 0, 0, c0, s0, 0, 0, -s0, c0, 0, 0, 0, 0, 1}};
  const S_MATRIX44 ry = {{c1, 0, -s1, 0, 0, 1, 0, 0, s1, 0, c1, 0, 0, 0, 0, 1}};
  const S_MATRIX44 rz = {{cr, sr, 0, 0, -sr, cr, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  S_MATRIX44 expected = Mul(rz, Mul(rx, ry));

  m_Bullet.m_vAngles[0] = a0;
  m_Bullet.m_vAngles[1] = a1;
  m_Bullet.m_fSpin = r;
  S_MATRIX44 placement{};
  ASSERT_TRUE(Effect::BuildProjectilePlacement(&m_Bullet, 225, &placement));
  const S_VECTOR4 vAt = Effect::GetProjectileEffectPosition(&m_Bullet, 225);
  // The translation sits in the last row, elements 12 to 15, as row vectors need. It is the
  // shifted position for type 225, not the bullet's own.
  expected.m[12] = vAt.x, expected.m[13] = vAt.y, expected.m[14] = vAt.z, expected.m[15] = vAt.w;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(placement.m[i], expected.m[i], 1e-5f) << i;
  // 30 along the forward axis: the third row of the Euler rotation of the angles.
  EXPECT_NEAR(vAt.x, 100.0f + 30.0f * (s1 * c0), 1e-3f);
  // A positive pitch points down: sin 0.3 is about 0.296, so y drops from 50 to about 41.1.
  EXPECT_NEAR(vAt.y, 50.0f - 30.0f * s0, 1e-3f);

  ASSERT_TRUE(m_pProjectiles->StartEffect(&m_Bullet, 225, 1.0f, nullptr));
  EffectCallLog().clear();
  m_pProjectiles->Update();
  ASSERT_EQ(Calls("SetMatrix").size(), 1u);
  EXPECT_NEAR(Calls("SetMatrix")[0].vPoint.x, vAt.x, 1e-4f);
  // A projectile whose angle went bad keeps the last placement.
  m_Bullet.m_vAngles[0] = std::nanf("");
  EXPECT_FALSE(Effect::BuildProjectilePlacement(&m_Bullet, 50, &placement));
  EffectCallLog().clear();
  EXPECT_TRUE(m_pProjectiles->UpdateRecord(0));
  EXPECT_TRUE(Calls("SetMatrix").empty());
  EXPECT_FALSE(m_pProjectiles->UpdateRecord(1));
}

TEST_F(BulletEffectManagerTest, TheProjectileSoundIsItsRowsActionSound) {
  CSoundLog sound;
  RegisterBattleSoundServices(&sound);
  m_Row.bySound = 244;
  m_Bullet.m_nOwner = 9;
  EXPECT_TRUE(Effect::PlayProjectileSound(&m_Bullet));
  // Sound 245 is silent yet still answers true, so it must leave no line in the log.
  m_Row.bySound = 245;
  EXPECT_TRUE(Effect::PlayProjectileSound(&m_Bullet));
  m_Row.bySound = 3;
  // Owner 150 is reported as actor -1, where owner 9 kept its number.
  m_Bullet.m_nOwner = 150;
  Effect::PlayProjectileSound(&m_Bullet);
  // The registered object is a local of this test, so it is taken out before the function ends.
  RegisterBattleSoundServices(nullptr);
  EXPECT_EQ(sound.m_Calls, (std::vector<std::string>{"244 by 9 at 100 volume 1.0", "3 by -1 at 100 volume 1.0"}));
}

// The actors' bullet services, one row each, against the hub.
TEST_F(BulletEffectManagerTest, TheActorBulletServicesReachTheProjectileRecords) {
  CActorEffectServices services;
  m_Row.byModel = 174;
  m_Row.wRadius = 50;
  // A multiple of ten, so the update further down is due to emit ground dust.
  m_Bullet.m_fAge = 30.0f;

  services.StartBulletTrail(&m_Bullet);
  EXPECT_EQ(Types("Start"), std::vector<uint32_t>{266});
  EffectCallLog().clear();

  // The last argument decides whether the effect belongs to the bullet: true takes a record, so it
  // can be stopped later, while false plays it once, 10 units higher, without a record.
  services.PlayBulletLaunchEffect(&m_Bullet, 140, 0.5f, true);
  EXPECT_EQ(Types("Start"), std::vector<uint32_t>{140});
  EXPECT_EQ(UsedRecords(), 2u);
  EffectCallLog().clear();

  services.PlayBulletLaunchEffect(&m_Bullet, 141, 0.5f, false);
  ASSERT_EQ(Types("Start"), std::vector<uint32_t>{141});
  EXPECT_FLOAT_EQ(Calls("Start")[0].vPoint.y, 60.0f);
  EXPECT_EQ(UsedRecords(), 2u);
  EffectCallLog().clear();

  services.UpdateBulletEffect(&m_Bullet);
  EXPECT_EQ(Types("StartAtEmitter"), std::vector<uint32_t>{33});
  EffectCallLog().clear();

  services.StopBulletEffects(&m_Bullet);
  // The stops follow the order of the records. Type 141 is absent because it never had one.
  EXPECT_EQ(Types("Stop"), (std::vector<uint32_t>{266, 140}));
  EXPECT_EQ(UsedRecords(), 0u);
  EffectCallLog().clear();

  // The emitters' shot type 7: its launch effect one frame along the direction.
  std::vector<uint8_t> table(8 * sizeof(S_BULLET_DATA_ROW), 0);
  S_BULLET_DATA_ROW row7{};
  row7.byLaunchEffect = 20;
  row7.byLaunchEffectScale = 5;
  // Row 7 is placed by its byte offset in a table of eight rows; the others stay zero.
  std::memcpy(table.data() + 7 * sizeof(S_BULLET_DATA_ROW), &row7, sizeof row7);
  SetBulletDataTable(table.data(), table.size());
  const float vPos[4] = {10.0f, 20.0f, 30.0f, 1.0f};
  const float vDir[4] = {600.0f, 0.0f, -120.0f, 0.0f};
  services.PlayEmitterEffect(vPos, vDir);
  // Cleared before the assertion, which leaves the function on failure and would otherwise keep
  // the local table registered.
  ClearBulletDataTable();
  ASSERT_EQ(Types("Start"), std::vector<uint32_t>{144});
  // One frame is a sixtieth of the direction: 600 / 60 moves x from 10 to 20, and -120 / 60 moves
  // z from 30 to 28. The height rises by the same 10 as an impact, from 20 to 30.
  EXPECT_FLOAT_EQ(Calls("Start")[0].vPoint.x, 20.0f);
  EXPECT_FLOAT_EQ(Calls("Start")[0].vPoint.y, 30.0f);
  EXPECT_FLOAT_EQ(Calls("Start")[0].vPoint.z, 28.0f);
}

}  // namespace
}  // namespace effect_test
