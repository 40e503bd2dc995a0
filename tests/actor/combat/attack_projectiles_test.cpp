// Projectile entries of attack rows on a writer-built model: volleys and their fan,
// muzzles (weapon offsets, weapon bones, the 13-bone volume, bones past the model),
// pitch and yaw offsets, parallel lines, launch frames, the model-less launchers and
// skill 57's bolt. The launches land in a real bullet world.
#include "actor/combat/attack_projectiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "actor/combat/attack_hits.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "actor/action/act_normal_stage3.h"
#include "actor/kinds/act_weapon.h"
#include "app/core/game_random.h"
#include "tests/engine/scene/model/model_object_fixture.h"
#include "tests/engine/scene/model/test_model_fixture.h"
#include "tools/actor/act_table_writer.h"
#include "tools/engine/m1g_builder.h"

namespace {

constexpr uint32_t kShotTestNodes = 45;      // bones 0-44, enough for the weapon bones
constexpr uint32_t kShotTestSmallNodes = 10;  // bones 0-9
constexpr uint32_t kTypeArrow = 100;          // flies from the actor to the muzzle
constexpr uint32_t kTypeAimed = 101;          // flies along the aim
constexpr uint32_t kTypeBoneX = 102;          // along the bone's x axis
constexpr uint32_t kTypeOwnLevel = 103;       // takes the shooter's attack level
// Degrees to radians when multiplied, radians to degrees when divided, as Bearing does.
constexpr float kDeg = 3.14159265358979f / 180.0f;

// Node n stands at (10 n, 100, 1000 + n), turned a quarter turn about y for node 40
// (its x axis along -z).
S_MATRIX44 ShotTestNode(uint32_t n, float fBase) {
  // The rows are the axes (elements 0-2, 4-6, 8-10) and elements 12-14 the position. Node 40
  // therefore gets x axis (0, 0, -1) and z axis (1, 0, 0); both change together so that the matrix
  // stays a pure rotation.
  S_MATRIX44 m = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  if (n == 40) {
    m.m[0] = 0.0f;
    m.m[2] = -1.0f;
    m.m[8] = 1.0f;
    m.m[10] = 0.0f;
  }
  // The base moves x alone, so a launch point's x tells both model and bone: bone 19 stands at 190
  // on the body (base 0) and at 5190 on the weapon (base 5000).
  m.m[12] = fBase + 10.0f * static_cast<float>(n);
  m.m[13] = 100.0f;
  m.m[14] = 1000.0f + static_cast<float>(n);
  return m;
}

S_HIT_ENTRY ShotTestEntry(uint8_t byVolume, uint8_t byStart, uint8_t byEnd) {
  S_HIT_ENTRY entry{};
  entry.byVolumeKind = byVolume;
  entry.byStartFrame = byStart;
  entry.byEndFrame = byEnd;
  return entry;
}

// Horizontal heading in degrees: 0 along +z, 90 along +x, the same sense as the actors' yaw. atan2
// keeps it between -180 and 180, so an expected 270 has to be written as -90. The vertical speed
// does not enter.
float Bearing(const CBullet* b) { return std::atan2(b->m_vVelocity[0], b->m_vVelocity[2]) / kDeg; }

// Fixture that calls the launch functions directly on one actor and inspects the bullets they put
// into the bullet world. SetUp leaves a state in which a row written by ProjectileRow fires one
// shot; each test then changes what it is about.
class AttackProjectilesTest : public zeb2::ModelSceneTest {
 public:
  void SetUp() override {
    ModelSceneTest::SetUp();
    m_pModel = LoadSkeleton(kShotTestNodes);
    m_pSmallModel = LoadSkeleton(kShotTestSmallNodes);
    ASSERT_NE(m_pModel, nullptr);
    ASSERT_NE(m_pSmallModel, nullptr);
    for (uint32_t n = 0; n < kShotTestNodes; ++n) {
      m_aBodyNodes[n] = ShotTestNode(n, 0.0f);
      m_aWeaponNodes[n] = ShotTestNode(n, 5000.0f);
    }
    Bind(&m_Body, m_pModel, m_aBodyNodes.data());
    Bind(&m_Weapon, m_pModel, m_aWeaponNodes.data());

    // Types that are not listed below keep an all-zero row. The listed ones share speed 20, which
    // is why the tests can divide a velocity by 20 to get its direction.
    m_aRows.assign(kBulletTypeCount, S_BULLET_DATA_ROW{});
    for (uint32_t t : {kTypeArrow, kTypeAimed, kTypeBoneX, kTypeOwnLevel, 8u, 10u, 18u, 20u, 81u}) {
      m_aRows[t].bySpeed = 20;
      m_aRows[t].byLaunchEffect = 0xff;
    }
    // Bits 9, 10 and 12 select the behaviours named at the type constants. kTypeArrow has none of
    // them and so flies from the actor's position towards the muzzle.
    m_aRows[kTypeAimed].dwFlags = 1u << 9;
    m_aRows[18].dwFlags = 1u << 9;
    m_aRows[20].dwFlags = 1u << 9;
    m_aRows[kTypeBoneX].dwFlags = 1u << 10;
    m_aRows[kTypeOwnLevel].dwFlags = 1u << 12;
    const std::vector<uint8_t> file = tools::BuildBulletDataFile(m_aRows);
    SetBulletDataTable(file.data(), file.size());

    m_pWorld = std::make_unique<CActWorld>();
    m_pWorld->ResetAll();
    m_pBullets = std::make_unique<CBulletWorld>();
    m_pBullets->Reset();
    m_Mgr.m_pActWorld = m_pWorld.get();
    m_Mgr.m_pBulletWorld = m_pBullets.get();
    // The global pointer refers to a member of this fixture, so TearDown has to clear it before
    // the fixture is destroyed.
    SetBattleActionMgr(&m_Mgr);
    m_Work.m_pActionMgr = &m_Mgr;

    m_pActor = m_pWorld->CreateKindInOfficerSlot(3, kActKindOfficer);
    ASSERT_NE(m_pActor, nullptr);
    m_pActor->Activate();
    m_pActor->m_nOfficer = 3;
    m_pActor->m_pUnitData = m_pUnit.get();
    m_pActor->m_pModelObj = &m_Body;
    // Motion 340 is an attack motion without a volley pattern, so it gives a single shot. Frame 5
    // lies inside the 0-20 window that ProjectileRow writes.
    m_pActor->m_nMotion = 340;
    m_pActor->m_fMotionFrame = 5.0f;
    m_pActor->m_fMotionSpeed = 1.0f;
    m_pActor->m_bUnitType = 5;
    // The number splits into class = n / 3 and variant = n % 3: 4 is class 1 variant 1, 21 is
    // class 7 variant 0, 23 is class 7 variant 2.
    m_pActor->m_abHeldObject[1] = 4;  // weapon class 1, variant 1
    m_Body.m_pOwner = m_pActor;
    // Marked by hand because Fire skips the hit pass. An entry whose mark is 0 launches nothing,
    // whatever its row says.
    m_Work.m_bEntryActive[0] = 1;
    m_Work.m_bEntryActive[1] = 0;
  }
  void TearDown() override {
    SetBattleActionMgr(nullptr);
    ClearBulletDataTable();
    for (CModelObj* p : {&m_Body, &m_Weapon, &m_SmallBody}) {
      // The matrices belong to the fixture's vectors, not to the model object, so the pointer is
      // dropped before ReleaseResources can see it.
      p->m_Model.pNodeMatrices = nullptr;
      p->m_Model.ReleaseResources();
    }
    // A fatal assertion in SetUp still leads to TearDown, so either skeleton may be null here.
    if (m_pModel != nullptr) m_pModel->Release();
    if (m_pSmallModel != nullptr) m_pSmallModel->Release();
    ModelSceneTest::TearDown();
  }

  // Builds a model with one empty mesh group and dwNodes bones. The bone map is the identity and
  // every bone but the root hangs on bone 0, so bone n is simply matrix n of the array given to
  // Bind. The caller owns the result and releases it in TearDown.
  zeb2::CModelData* LoadSkeleton(uint32_t dwNodes) {
    tools::M1gFile f;
    f.bGeometry = true;
    f.meshGroups.push_back(tools::M1gMeshGroup{});
    tools::M1gSkeleton skeleton;
    for (uint32_t n = 0; n < dwNodes; ++n) {
      skeleton.boneMap.push_back(static_cast<int16_t>(n));
      skeleton.restPoses.push_back(tools::M1gRestPose(n == 0 ? -1 : 0, 0.0f, 1.0f, 0.0f));
    }
    f.skeletons.push_back(skeleton);
    return zeb2::model_object_test::LoadModel(m_pScene, f);
  }
  // Points the entry at the caller's matrices without copying them, so that vector must neither be
  // resized nor die while the entry is in use. Both flags are needed: with kEntryInUse alone the
  // entry counts as having no node output and nothing is launched.
  static void Bind(CModelObj* pEntry, zeb2::CModelData* pData, S_MATRIX44* pNodes) {
    pEntry->m_Model.SetModelData(pData);
    pEntry->m_Model.pNodeMatrices = pNodes;
    pEntry->m_wFlags = kEntryInUse | kEntryNodesComplete;
  }

  // The current attack row with a projectile entry 0 of the volume kind.
  S_ATTACK_ROW& Row() { return m_pUnit->m_aAttackRows[m_pActor->m_nMotion - kFirstAttackMotion]; }
  // Rewrites the whole row of the actor's current motion. Set m_nMotion before the call and adjust
  // single fields after it, or the changes land in another row or are wiped. Bit 23 of the first
  // flag word lets the row launch at all; 0xff switches entry 1 off. In abyProjectile the first
  // index is the entry and the second picks type, pitch offset and yaw offset.
  S_ATTACK_ROW& ProjectileRow(uint8_t byVolume, uint32_t dwType) {
    S_ATTACK_ROW& row = Row();
    row = S_ATTACK_ROW{};
    row.adwFlags[0] = 1u << 23;
    row.aHit[0].byVolumeKind = byVolume;
    row.aHit[0].byStartFrame = 0;
    row.aHit[0].byEndFrame = 20;
    row.aHit[1].byVolumeKind = 0xff;
    row.abyProjectile[0][0] = static_cast<uint8_t>(dwType);
    row.abyProjectile[1][0] = 0xff;
    return row;
  }
  // The live bullets in list order, which the tests read as firing order. The pointers lead into
  // the bullet world, so fetch the list again after a Reset.
  std::vector<CBullet*> Shots() const {
    std::vector<CBullet*> a;
    for (CBullet* b : m_pBullets->m_Live) a.push_back(b);
    return a;
  }
  void Fire() { FireAttackProjectiles(&m_Work, m_pActor, &m_Body); }

  // The actors point at this data and the tests edit its rows in place, so a change made through
  // Row() counts for the next launch without any reload.
  std::unique_ptr<CUnitMotionData> m_pUnit = std::make_unique<CUnitMotionData>();
  zeb2::CModelData* m_pModel = nullptr;
  zeb2::CModelData* m_pSmallModel = nullptr;
  std::vector<S_MATRIX44> m_aBodyNodes = std::vector<S_MATRIX44>(kShotTestNodes);
  std::vector<S_MATRIX44> m_aWeaponNodes = std::vector<S_MATRIX44>(kShotTestNodes);
  CModelObj m_Body;
  CModelObj m_Weapon;
  // Bound only by the test that needs a model with too few bones.
  CModelObj m_SmallBody;
  std::vector<S_BULLET_DATA_ROW> m_aRows;
  std::unique_ptr<CActWorld> m_pWorld;
  std::unique_ptr<CBulletWorld> m_pBullets;
  CActionMgr m_Mgr;
  S_ATTACK_HIT_WORK m_Work;
  CActData* m_pActor = nullptr;
};

TEST_F(AttackProjectilesTest, VolleyPatternsFollowUnitMotionChargeAndVariant) {
  struct S_CASE {
    const char* pszName;
    uint8_t byUnitType;
    int16_t nMotion;
    int8_t cCharge;
    uint8_t byWeaponNo;  // variant = % 3
    uint32_t dwCount;
    uint32_t dwType;
    // Degrees relative to the shooter's yaw, symmetric about 0: six arrows stand 6 apart, five
    // stand 7 apart, three stand 10 apart.
    std::vector<float> aOffsets;
  };
  // The bow string counts fit 3 + level: level 0 gives 3 and level 1 gives 4, while level 3 would
  // give 6 and is capped at 5. Variant 0 at level 2 gets one more, 6. The four-arrow offsets are
  // compared with 3.3 itself; an exact third, 3.333, would fail EXPECT_FLOAT_EQ.
  const S_CASE cases[] = {
      {"bow string, level 2, variant 0", 7, 320, 2, 21, 6, kProjectileTypeKeep, {-15, -9, -3, 3, 9, 15}},
      {"bow string, level 0, variant 1", 7, 325, 0, 22, 3, kProjectileTypeKeep, {-10, 0, 10}},
      {"bow string, level 1, variant 2", 40, 333, 1, 23, 4, kProjectileTypeKeep, {-10, -3.3f, 3.3f, 10}},
      {"bow string, level 3: capped at 5, fire arrows", 7, 320, 3, 22, 5, 18, {-14, -7, 0, 7, 14}},
      {"motion 352 fans five", 40, 352, 0, 22, 5, kProjectileTypeKeep, {-14, -7, 0, 7, 14}},
      {"motions 389-400: six with variant 0", 7, 400, 0, 21, 6, 20, {-15, -9, -3, 3, 9, 15}},
      {"motions 389-400: five otherwise", 7, 389, 0, 22, 5, 20, {-14, -7, 0, 7, 14}},
      {"other motion of a bow unit", 7, 340, 2, 21, 1, kProjectileTypeKeep, {0}},
      {"not a bow unit", 5, 320, 2, 21, 1, kProjectileTypeKeep, {0}},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    m_pActor->m_bUnitType = c.byUnitType;
    m_pActor->m_nMotion = c.nMotion;
    m_pActor->m_Charge.m_cCharge = c.cCharge;
    m_pActor->m_abHeldObject[1] = c.byWeaponNo;
    const S_VOLLEY_PATTERN v = GetVolleyPattern(m_pActor);
    // Must be fatal: the loop below indexes aOffsets with the returned count, which would run past
    // the vector if it were larger than expected.
    ASSERT_EQ(v.dwCount, c.dwCount);
    EXPECT_EQ(v.dwType, c.dwType);
    for (uint32_t i = 0; i < v.dwCount; ++i) EXPECT_FLOAT_EQ(v.pfOffsets[i], c.aOffsets[i]) << i;
  }
  // A special state holds the level at 3: fire arrows.
  m_pActor->m_bUnitType = 7;
  m_pActor->m_nMotion = 320;
  // With the charge at 0 the pattern would keep the row's type, so a type of 18 can only come from
  // the special state set below.
  m_pActor->m_Charge.m_cCharge = 0;
  m_pActor->m_aEffectTimer[kEffectTimerSpecial].fTime = 10.0f;
  m_pActor->m_nSpecialMode = 1;
  EXPECT_EQ(GetVolleyPattern(m_pActor).dwType, 18u);
}

TEST_F(AttackProjectilesTest, AVolleyOfSixFansFromOneMuzzleInFiringOrder) {
  m_pActor->m_bUnitType = 7;
  m_pActor->m_nMotion = 320;
  m_pActor->m_Charge.m_cCharge = 2;
  m_pActor->m_abHeldObject[1] = 21;  // variant 0
  m_pActor->m_fYaw = 30.0f * kDeg;
  // Volume kind 8 launches from bone 40. The aimed type makes the bearing depend on yaw and fan
  // offset rather than on where the muzzle stands.
  S_ATTACK_ROW& row = ProjectileRow(8, kTypeAimed);
  // This angle turns the bullet's shape, not its flight: it shows up in m_fShapeYaw as 90 degrees
  // in radians, while the bearings below stay at yaw plus offset.
  row.abyLaunchAngle[0] = 90;
  Fire();
  const std::vector<CBullet*> shots = Shots();
  ASSERT_EQ(shots.size(), 6u);
  const float aExpected[] = {-15, -9, -3, 3, 9, 15};
  for (size_t i = 0; i < shots.size(); ++i) {
    SCOPED_TRACE(i);
    const CBullet* b = shots[i];
    // With yaw 30 the six bearings are 15, 21, 27, 33, 39 and 45, in list order.
    EXPECT_NEAR(Bearing(b), 30.0f + aExpected[i], 0.01f);
    EXPECT_NEAR(b->m_vVelocity[1], 0.0f, 1e-4f);
    // Every arrow leaves bone 40's point.
    EXPECT_FLOAT_EQ(b->m_vPos[0], 400.0f);
    EXPECT_FLOAT_EQ(b->m_vPos[2], 1040.0f);
    EXPECT_EQ(b->m_nOwner, 3);
    // The bullet refers to the row inside the unit data instead of a copy, so that data has to
    // outlive the bullet.
    EXPECT_EQ(b->m_pRecord, &row);
    EXPECT_EQ(b->m_pModel, &m_Body);
    EXPECT_EQ(b->m_cNode, 40);
    // ProjectileRow left the row's own attack level at 0, so the 3 is not read from the row.
    EXPECT_EQ(b->m_nAttackLevel, 3);
    EXPECT_NEAR(b->m_fShapeYaw, 90.0f * kDeg, 1e-5f);
  }
}

TEST_F(AttackProjectilesTest, VolumeKind25LaunchesFromThirteenBonesAndSkipsBonesPastTheModel) {
  ProjectileRow(25, kTypeArrow);
  Fire();
  std::vector<CBullet*> shots = Shots();
  ASSERT_EQ(shots.size(), 13u);
  for (uint32_t k = 0; k < 13; ++k) {
    // Bones 5 to 17, so x runs from 50 to 170 in firing order.
    EXPECT_FLOAT_EQ(shots[k]->m_vPos[0], 10.0f * static_cast<float>(5 + k)) << k;
    EXPECT_EQ(shots[k]->m_cNode, static_cast<int8_t>(5 + k));
    // From the actor's position (the origin) towards the muzzle.
    const float fLength = std::sqrt(shots[k]->m_vVelocity[0] * shots[k]->m_vVelocity[0] +
                                    shots[k]->m_vVelocity[1] * shots[k]->m_vVelocity[1] +
                                    shots[k]->m_vVelocity[2] * shots[k]->m_vVelocity[2]);
    // The direction is normalised before the speed is applied: the muzzles are over 1000 away, yet
    // the length is the type's speed of 20.
    EXPECT_NEAR(fLength, 20.0f, 1e-3f);
    // The vertical share of the direction is height over distance. For bone 5 at (50, 100, 1005)
    // the distance is about 1011.2, which gives 0.0989.
    EXPECT_NEAR(shots[k]->m_vVelocity[1] / fLength, 100.0f / std::sqrt(shots[k]->m_vPos[0] * shots[k]->m_vPos[0] +
                                                                       100.0f * 100.0f +
                                                                       shots[k]->m_vPos[2] * shots[k]->m_vPos[2]),
                1e-4f);
  }

  // On a ten-bone model only bones 5-9 exist.
  m_pBullets->Reset();
  // The small model is given the full array of 45 matrices, so the missing shots follow from the
  // model's bone count and not from a lack of matrices.
  Bind(&m_SmallBody, m_pSmallModel, m_aBodyNodes.data());
  m_pActor->m_pModelObj = &m_SmallBody;
  FireAttackProjectiles(&m_Work, m_pActor, &m_SmallBody);
  shots = Shots();
  ASSERT_EQ(shots.size(), 5u);
  EXPECT_EQ(shots.back()->m_cNode, 9);
}

TEST_F(AttackProjectilesTest, WeaponMuzzlesTakeTheWeaponRowOrTheWeaponModel) {
  CActWeapon* pWeapon = &m_pWorld->m_aWeapon[0];
  pWeapon->m_pModelObj = &m_Weapon;
  pWeapon->m_bUnitType = kWeaponIdNone;  // no table row: the default volume row
  struct S_CASE {
    const char* pszName;
    uint8_t byVolume;
    bool bSecondWeapon;
    // Its class, n / 3, decides where kinds 6 and 7 launch: 4 is class 1, 7 is class 2 and 10 is
    // class 3.
    uint8_t byWeaponNo;
    bool bFires;
    // Bones 41 and 42 are not turned, so a local x offset adds straight to world x. The row's
    // centre is -1 + 11 / 2 = 4.5, giving 424.5; a quarter along is -1 + 11 / 4 = 1.75, giving
    // 411.75. The far-end cases add the extent of 11 without the start, for example 5000 + 190 +
    // 11 = 5201.
    float fX;  // launch point x
    int8_t cNode;
    bool bOnWeapon;
  };
  // The default row: start (-1, -1, -1), extent (11, 2, 2); bones 42 and 41 at x 420
  // and 410 of the body.
  const S_CASE cases[] = {
      {"kind 0 without the second weapon", 0, false, 4, false, 0, 0, false},
      {"kind 0: the row's centre on bone 42", 0, true, 4, true, 420.0f + 4.5f, 42, false},
      {"kind 3: a quarter along x on bone 41", 3, false, 4, true, 410.0f + 1.75f, 41, false},
      {"kind 7, class 1: the weapon's bone 19", 7, false, 4, true, 5000.0f + 190.0f + 11.0f, 19, true},
      {"kind 6, class 2: the weapon's bone 24", 6, true, 7, true, 5000.0f + 240.0f + 11.0f, 24, true},
      {"kind 6, class 3: the x extent on bone 42", 6, true, 10, true, 420.0f + 11.0f, 42, false},
      {"kind 4 needs no weapon", 4, false, 4, true, 420.0f, 42, false},
      {"kind 27 without a parent", 27, false, 4, false, 0, 0, false},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    m_pBullets->Reset();
    // The weapon sits in exactly one of the two slots, so a kind that looks in the other slot
    // finds null and must stay silent.
    m_pActor->m_pWeapon = c.bSecondWeapon ? nullptr : pWeapon;
    m_pActor->m_pWeapon2 = c.bSecondWeapon ? pWeapon : nullptr;
    if (c.byVolume == 0 && !c.bSecondWeapon) m_pActor->m_pWeapon = pWeapon;  // only the first one
    m_pActor->m_abHeldObject[1] = c.byWeaponNo;
    ProjectileRow(c.byVolume, kTypeArrow);
    Fire();
    const std::vector<CBullet*> shots = Shots();
    ASSERT_EQ(shots.size(), c.bFires ? 1u : 0u);
    // Silent cases leave fX and cNode as fillers, and there is no shots[0] to read.
    if (!c.bFires) continue;
    EXPECT_NEAR(shots[0]->m_vPos[0], c.fX, 1e-3f);
    EXPECT_EQ(shots[0]->m_cNode, c.cNode);
    EXPECT_EQ(shots[0]->m_pModel, c.bOnWeapon ? &m_Weapon : &m_Body);
  }

  // Kind 27 launches from the parent's model.
  m_pBullets->Reset();
  // The loop has just shown that kind 27 fires nothing while m_pParent is null. The parent borrows
  // the weapon's entry, so its shots are told apart from the body's by x.
  CActData* pParent = m_pWorld->CreateKindInOfficerSlot(4, kActKindOfficer);
  ASSERT_NE(pParent, nullptr);
  pParent->m_pModelObj = &m_Weapon;
  m_pActor->m_pParent = pParent;
  ProjectileRow(27, kTypeArrow);
  Fire();
  ASSERT_EQ(Shots().size(), 1u);
  // 5010 is bone 1 of the parent's model: 5000 + 10 * 1.
  EXPECT_FLOAT_EQ(Shots()[0]->m_vPos[0], 5010.0f);
  EXPECT_EQ(Shots()[0]->m_pModel, &m_Weapon);
}

TEST_F(AttackProjectilesTest, DirectionsTurnByTheRowOffsetsAndParallelLinesStepAhead) {
  // Along the bone's x axis: bone 40's x axis points along -z.
  ProjectileRow(8, kTypeBoneX);
  Fire();
  ASSERT_EQ(Shots().size(), 1u);
  EXPECT_NEAR(Bearing(Shots()[0]), 180.0f, 0.01f);

  // Along the aim, pitched 10 degrees up by the actor and 20 more down by the row, and
  // turned 25 degrees by the row.
  m_pBullets->Reset();
  m_pActor->m_fYaw = 0.0f;
  // Pitch is positive downwards, so -10 aims up. The row's offset is in degrees and adds to it:
  // -10 + 20 leaves 10 down.
  ActAimPitch(m_pActor) = -10.0f * kDeg;
  S_ATTACK_ROW& row = ProjectileRow(8, kTypeAimed);
  row.abyProjectile[0][1] = 20;
  row.abyProjectile[0][2] = 25;
  Fire();
  ASSERT_EQ(Shots().size(), 1u);
  const CBullet* b = Shots()[0];
  // Net 10 degrees down, then turned about the direction's own up axis (not the world's):
  // the drop shrinks by cos 25 and the bearing widens by 1 / cos 10.
  EXPECT_NEAR(b->m_vVelocity[1] / 20.0f, -std::sin(10.0f * kDeg) * std::cos(25.0f * kDeg), 1e-4f);
  // tan 25 / cos 10 = 0.4735, a bearing of about 25.34. The tolerance of 0.01 tells this apart
  // from a plain turn of 25 about the world's up axis.
  EXPECT_NEAR(Bearing(b), std::atan(std::tan(25.0f * kDeg) / std::cos(10.0f * kDeg)) / kDeg, 0.01f);

  // A charged variant-2 bow (class 7) with the row's level-3 charge feature (row bit
  // 33) shoots two lines, the second 100 further along; without the feature one.
  for (const bool bFeature : {true, false}) {
    SCOPED_TRACE(bFeature ? "feature" : "no feature");
    m_pBullets->Reset();
    // Level aim at yaw 0 flies along +z, so the distance between the two lines can be read from z
    // alone.
    ActAimPitch(m_pActor) = 0.0f;
    // Clears the 20 and 25 degree offsets from above and, on the second pass, the feature bit of
    // the first.
    ProjectileRow(8, kTypeAimed);
    // Row bit 33 is bit 1 of the second 32-bit flag word.
    if (bFeature) Row().adwFlags[1] |= 1u << 1;
    m_pActor->m_abHeldObject[1] = 23;                                 // class 7, variant 2
    m_pActor->m_aEffectTimer[kEffectTimerFullCharge].fTime = 10.0f;  // level held at 3
    Fire();
    const std::vector<CBullet*> shots = Shots();
    // The unit type is still 5, which has no volley pattern, so the second shot comes from the
    // parallel line and not from a fan.
    ASSERT_EQ(shots.size(), bFeature ? 2u : 1u);
    if (bFeature) {
      EXPECT_NEAR(shots[1]->m_vPos[2] - shots[0]->m_vPos[2], 100.0f, 1e-3f);
    }
  }
}

TEST_F(AttackProjectilesTest, TypesLevelsAndFramesDecideWhatLeaves) {
  // Flag 19 turns a turret unit's shots into its own type.
  m_pActor->m_bUnitType = 52;
  m_pActor->m_dwActFlags |= 1u << 19;
  ProjectileRow(8, kTypeArrow);
  Fire();
  ASSERT_EQ(Shots().size(), 1u);
  // The unit's type 8 replaces the type 100 written in the row.
  EXPECT_EQ(Shots()[0]->m_wType, 8);
  m_pActor->m_dwActFlags = 0;
  m_pActor->m_bUnitType = 5;

  // A row with flag 12 carries the shooter's attack level.
  m_pBullets->Reset();
  S_ATTACK_ROW& row = ProjectileRow(8, kTypeOwnLevel);
  // Differs from the default level 3, so the checks below can tell the sources of the level apart.
  row.byAttackLevel = 1;
  Fire();
  ASSERT_EQ(Shots().size(), 1u);
  EXPECT_EQ(Shots()[0]->m_nAttackLevel, static_cast<int32_t>(m_pActor->GetStateClass()));
  // Guards the check above: if the actor's state class happened to be 3, the test could not tell
  // it from the level that types without flag 12 get.
  EXPECT_NE(Shots()[0]->m_nAttackLevel, 3);

  struct S_CASE {
    const char* pszName;
    // Lambdas without captures convert to this pointer. They reach the fixture through a base
    // class pointer, which is why its members are public: protected ones would not be accessible
    // that way from a TEST_F body.
    void (*pfnSetUp)(AttackProjectilesTest*);
  };
  // Each case breaks one condition of a shot that would otherwise leave. With interval 4 and start
  // 0 the launch frames are 0, 4, 8 and so on; the step from frame 5 at speed 1 covers [5, 6) and
  // meets none of them.
  const S_CASE silent[] = {
      {"entry not active", [](AttackProjectilesTest* t) { t->m_Work.m_bEntryActive[0] = 0; }},
      {"no projectile type", [](AttackProjectilesTest* t) { t->Row().abyProjectile[0][0] = 0xff; }},
      {"row without flag 23", [](AttackProjectilesTest* t) { t->Row().adwFlags[0] = 0; }},
      {"a reserve copy", [](AttackProjectilesTest* t) { t->m_pActor->m_nActKind = kActKindReserveCopy; }},
      {"no node output this frame", [](AttackProjectilesTest* t) { t->m_Body.m_wFlags = kEntryInUse; }},
      {"between two launch frames", [](AttackProjectilesTest* t) { t->Row().byProjectileInterval = 4; }},
      {"not an attack motion", [](AttackProjectilesTest* t) { t->m_pActor->m_nMotion = 100; }},
  };
  for (const S_CASE& c : silent) {
    SCOPED_TRACE(c.pszName);
    m_pBullets->Reset();
    // Everything a case may have changed is put back first. The motion comes before ProjectileRow
    // because that call picks the row by motion, and the case's own change comes last so that
    // nothing overwrites it.
    m_pActor->m_nMotion = 340;
    m_pActor->m_nActKind = kActKindOfficer;
    m_Body.m_wFlags = kEntryInUse | kEntryNodesComplete;
    m_Work.m_bEntryActive[0] = 1;
    ProjectileRow(8, kTypeArrow);
    c.pfnSetUp(this);
    Fire();
    EXPECT_EQ(Shots().size(), 0u);
  }
}

TEST_F(AttackProjectilesTest, LaunchFramesFollowTheInterval) {
  S_ATTACK_ROW row{};
  row.aHit[0] = ShotTestEntry(8, 2, 20);
  struct S_CASE {
    uint8_t byInterval;
    float fFrame;
    float fSpeed;
    bool bLaunch;
  };
  // A launch happens when start + n * interval falls into [frame, frame + speed) and does not pass
  // the end. With start 2, interval 5 and end 20 the launch frames are 2, 7, 12 and 17.
  const S_CASE cases[] = {
      {0, 3.3f, 1.0f, true},    // every frame
      {1, 7.5f, 1.0f, true},    // every frame
      {5, 7.0f, 1.0f, true},    // 2 + 5
      {5, 6.5f, 1.0f, true},    // 7 lies in [6.5, 7.5)
      {5, 7.5f, 1.0f, false},   // 7 already passed, 12 not reached
      {5, 0.0f, 1.0f, false},   // before the start
      {5, 1.5f, 1.0f, true},    // the start itself
      {5, 9.0f, 4.0f, true},    // a long step reaches 12
      {5, 21.0f, 1.0f, false},  // 22 is past the end
      {5, 17.0f, 1.0f, true},   // 17 is the last
  };
  for (const S_CASE& c : cases) {
    row.byProjectileInterval = c.byInterval;
    EXPECT_EQ(IsProjectileFrame(row, 0, c.fFrame, c.fSpeed), c.bLaunch)
        << "interval " << int(c.byInterval) << " frame " << c.fFrame << " speed " << c.fSpeed;
  }
  // Start 255 with an end counts from 0; without an end the window is at 10000.
  row.byProjectileInterval = 5;
  // Counted from 0 the launch frames are 0, 5, 10, so frame 10 launches; counted from 255 it would
  // lie before the start.
  row.aHit[0] = ShotTestEntry(8, 0xff, 20);
  EXPECT_TRUE(IsProjectileFrame(row, 0, 10.0f, 1.0f));
  row.aHit[0] = ShotTestEntry(8, 0xff, 0xff);
  // The same frame fails once the end is 0xff too, since the first launch frame is then 10000.
  EXPECT_FALSE(IsProjectileFrame(row, 0, 10.0f, 1.0f));
  EXPECT_TRUE(IsProjectileFrame(row, 0, 10000.0f, 1.0f));
}

TEST_F(AttackProjectilesTest, ModellessLaunchersFireFromAboveTheirPosition) {
  CActData* pCatapult = m_pWorld->CreateKindInOfficerSlot(5, kActKindCatapult);
  ASSERT_NE(pCatapult, nullptr);
  pCatapult->m_nActKind = kActKindCatapult;  // the spawn code's
  pCatapult->m_pUnitData = m_pUnit.get();
  // ProjectileRow writes the row of m_pActor's motion, also 340. The catapult sees that row
  // because it shares the motion and the unit data.
  pCatapult->m_nMotion = 340;
  pCatapult->m_vPos[0] = 50.0f;
  pCatapult->m_fYaw = 0.0f;
  // Body yaw and aim yaw differ on purpose: the bearing of 90 below shows that a catapult shoots
  // along its aim yaw.
  ActAimYaw(pCatapult) = 90.0f * kDeg;
  ProjectileRow(8, kTypeArrow);
  // Entry 1 keeps volume kind 0xff and still fires: without a model there is no bone to choose,
  // and the active mark and the type are enough.
  Row().abyProjectile[1][0] = static_cast<uint8_t>(kTypeArrow);
  m_Work.m_bEntryActive[1] = 1;
  FireModellessProjectiles(&m_Work, pCatapult);
  std::vector<CBullet*> shots = Shots();
  ASSERT_EQ(shots.size(), 2u);  // one per active entry
  // The catapult stands at height 0, so this is its launch height above its own position.
  EXPECT_FLOAT_EQ(shots[0]->m_vPos[1], 935.0f);
  EXPECT_FLOAT_EQ(shots[0]->m_vPos[0], 50.0f);
  EXPECT_NEAR(Bearing(shots[0]), 90.0f, 0.01f);
  // A bullet launched without a model names none, and its node is -1 instead of a bone.
  EXPECT_EQ(shots[0]->m_pModel, nullptr);
  EXPECT_EQ(shots[0]->m_cNode, -1);

  // Another launcher rises 100 and shoots along its yaw; flag 19 makes it type 8.
  m_pBullets->Reset();
  m_Work.m_bEntryActive[1] = 0;
  CActData* pBow = m_pWorld->CreateKindInOfficerSlot(6, kActKindSpreadBow);
  ASSERT_NE(pBow, nullptr);
  pBow->m_nActKind = kActKindSpreadBow;
  pBow->m_pUnitData = m_pUnit.get();
  pBow->m_nMotion = 340;
  // For this launcher the body yaw itself gives the bearing, unlike the catapult above.
  pBow->m_fYaw = -45.0f * kDeg;
  pBow->m_dwActFlags |= 1u << 19;
  FireModellessProjectiles(&m_Work, pBow);
  shots = Shots();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_FLOAT_EQ(shots[0]->m_vPos[1], 100.0f);
  EXPECT_NEAR(Bearing(shots[0]), -45.0f, 0.01f);
  EXPECT_EQ(shots[0]->m_wType, 8);
}

TEST_F(AttackProjectilesTest, TheModellessPassTakesListedLaunchersInAnActiveLaunchingEntry) {
  ProjectileRow(8, kTypeArrow);  // motion 340, window 0-20
  struct S_CASE {
    const char* pszName;
    int32_t nKind;
    uint8_t byUnitType;
    bool bModel;
    float fFrame;
    bool bFires;
  };
  const S_CASE cases[] = {
      {"a ballista", kActKindBallista, 5, false, 5.0f, true},
      {"kind 3", 3, 5, false, 5.0f, true},
      {"a turret unit (type 53) of another kind", kActKindOfficer, 53, false, 5.0f, true},
      {"an officer", kActKindOfficer, 5, false, 5.0f, false},
      {"a ballista with a model", kActKindBallista, 5, true, 5.0f, false},
      {"a ballista outside the window", kActKindBallista, 5, false, 25.0f, false},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    m_pBullets->Reset();
    // The same officer slot is appended on every pass, so the list is emptied first; otherwise the
    // launcher would be listed repeatedly.
    m_pWorld->m_ActorList.Clear();
    CActData* p = &m_pWorld->m_aOfficer[10];
    p->m_nActKind = c.nKind;
    p->m_bUnitType = c.byUnitType;
    p->m_pUnitData = m_pUnit.get();
    p->m_nMotion = 340;
    p->m_fMotionFrame = c.fFrame;
    p->m_fMotionSpeed = 1.0f;
    // The model entry stands for any bound body: a launcher that has one is left out by this pass.
    p->m_pModelObj = c.bModel ? &m_Weapon : nullptr;
    ASSERT_TRUE(m_pWorld->m_ActorList.Append(p));
    ProcessModellessProjectiles(&m_Work);
    EXPECT_EQ(Shots().size(), c.bFires ? 1u : 0u);
  }
  // A row without the launch flag launches nothing.
  m_pBullets->Reset();
  // The last case left the frame at 25, outside the window. Kind and frame are made valid again so
  // that the cleared flag is the one thing left to stop the shot.
  m_pWorld->m_aOfficer[10].m_nActKind = kActKindBallista;
  m_pWorld->m_aOfficer[10].m_fMotionFrame = 5.0f;
  Row().adwFlags[0] = 0;
  ProcessModellessProjectiles(&m_Work);
  EXPECT_EQ(Shots().size(), 0u);
  m_pWorld->m_ActorList.Clear();
}

// The manager's hit step runs the model-less pass after the hit pass.
TEST_F(AttackProjectilesTest, TheManagersHitStepLaunchesForModellessLaunchers) {
  ProjectileRow(8, kTypeArrow);  // motion 340, window 0-20
  m_pBullets->Reset();
  // With m_pActor out of the list, the single shot expected below can only be the ballista's.
  m_pWorld->m_ActorList.Clear();
  CActData* p = &m_pWorld->m_aOfficer[10];
  p->m_nActKind = kActKindBallista;
  p->m_bUnitType = 5;
  p->m_pUnitData = m_pUnit.get();
  p->m_nMotion = 340;
  p->m_fMotionFrame = 5.0f;
  p->m_fMotionSpeed = 1.0f;
  p->m_pModelObj = nullptr;
  ASSERT_TRUE(m_pWorld->m_ActorList.Append(p));
  S_ATTACK_HIT_WORK* pSaved = m_Mgr.m_pHitWork;
  // The manager works on the fixture's work object just for this one step and then gets its own
  // pointer back.
  m_Mgr.m_pHitWork = &m_Work;
  m_Mgr.UpdateHits();
  m_Mgr.m_pHitWork = pSaved;
  EXPECT_EQ(Shots().size(), 1u);
  m_pWorld->m_ActorList.Clear();
}

// The seed after n draws of the game generator.
uint32_t SeedAfter(uint32_t dwSeed, int n) {
  // The generator's step, wrapping modulo 2^32 through unsigned overflow. Callers take the random
  // value from the upper bits with >> 16.
  for (int i = 0; i < n; ++i) dwSeed = dwSeed * 1103515245u + 12345u;
  return dwSeed;
}

TEST_F(AttackProjectilesTest, SkillBoltLeavesOncePerStringAttackWhenAnEntryStarts) {
  m_pActor->m_nMotion = 322;
  // Type 0xff keeps the row itself from launching, so a bullet in this test is the skill's. The
  // motion is set before, since it selects the row.
  ProjectileRow(8, 0xff);
  Row().aHit[0].byStartFrame = 5;
  m_pActor->m_fMotionFrame = 5.5f;
  m_pActor->m_fYaw = 0.0f;
  // Seeds whose first bearing passes half a turn (two draws) and one that does not
  // (three draws); the last draw gives the bearing.
  int nTwo = 0;
  int nThree = 0;
  // Stops as soon as both draw counts have been seen. The bound of 40 keeps it finite, and the two
  // checks after the loop fail if one kind never came up.
  for (uint32_t dwSeed = 1; dwSeed < 40 && (nTwo == 0 || nThree == 0); ++dwSeed) {
    m_pBullets->Reset();
    // Bit 4 of these flags remembers that the bolt has left; without the reset only the first seed
    // would fire.
    m_pActor->m_bAttackFlags = 0;
    SetRandomSeed(dwSeed);
    // The draw gives k from 1 to 7, in steps of 45 degrees. From 5 on the angle is 225 or more and
    // passes half a turn. Seed 1 yields 16838 first, so k = 4, exactly 180, which does not pass
    // and takes three draws.
    const uint32_t dwFirst = (SeedAfter(dwSeed, 1) >> 16) % 7 + 1;
    const int nDraws = dwFirst >= 5 ? 2 : 3;
    (nDraws == 2 ? nTwo : nThree)++;
    // The bearing comes from the last draw, not from the one that decided how many draws are made.
    const uint32_t dwK = (SeedAfter(dwSeed, nDraws) >> 16) % 7 + 1;
    FireSkillProjectile(m_pActor);
    // Pins the number of draws: one more or one fewer would shift every later value taken from the
    // same generator.
    EXPECT_EQ(GetRandomSeed(), SeedAfter(dwSeed, nDraws)) << dwSeed;
    ASSERT_EQ(Shots().size(), 1u);
    const CBullet* b = Shots()[0];
    EXPECT_EQ(b->m_wType, 81);
    float fExpected = static_cast<float>(dwK) * 45.0f;
    // Folds the angle into Bearing's range: k = 6 is 270 and is read as -90.
    if (fExpected > 180.0f) fExpected -= 360.0f;
    EXPECT_NEAR(Bearing(b), fExpected, 0.01f) << dwSeed;
    EXPECT_NEAR(b->m_vPos[1], 100.0f, 1e-4f);
    // The bolt starts on a circle of radius 100 around the actor, which stands at the origin, and
    // 100 above it.
    EXPECT_NEAR(std::hypot(b->m_vPos[0], b->m_vPos[2]), 100.0f, 1e-3f);
    // The bolt belongs to no attack row, so code that handles bullets must expect a null record.
    EXPECT_EQ(b->m_pRecord, nullptr);
    EXPECT_EQ(b->m_nOwner, 3);
  }
  EXPECT_GT(nTwo, 0);
  EXPECT_GT(nThree, 0);

  // Once per attack motion.
  m_pBullets->Reset();
  // The flag set by the last seed's launch is still there, and frame and motion are unchanged, so
  // the flag alone stops this call.
  FireSkillProjectile(m_pActor);
  EXPECT_EQ(Shots().size(), 0u);
  // Only near an entry's start, and only in the string motions.
  m_pActor->m_bAttackFlags = 0;
  // 1.5 past the entry's start at speed 1 is too late, while the 0.5 used above still fired.
  m_pActor->m_fMotionFrame = 6.5f;
  FireSkillProjectile(m_pActor);
  EXPECT_EQ(Shots().size(), 0u);
  // Back on the start frame, so that only the motion can be the reason for silence. The row of 340
  // gets the same start for that purpose.
  m_pActor->m_fMotionFrame = 5.0f;
  m_pActor->m_nMotion = 340;
  ProjectileRow(8, 0xff);
  Row().aHit[0].byStartFrame = 5;
  FireSkillProjectile(m_pActor);
  EXPECT_EQ(Shots().size(), 0u);
  // A refused call leaves the bit clear, so the bolt is not used up by frames or motions that
  // cannot fire it.
  EXPECT_EQ(m_pActor->m_bAttackFlags & (1u << 4), 0u);
}

}  // namespace
