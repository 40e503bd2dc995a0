// The bullet world over a table built by the table writer, officers of a real actor
// world on a model-entry chain, and a near ground of writer-set heights: lifetimes,
// follow-ups, pierce and the masks, deflection, rocks, emitters and the pool's limits.
#include "actor/bullets/bullet_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "actor/battle_actor_services_impl.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/services/actor_ai_services.h"
#include "actor/services/actor_effect_services.h"
#include "actor/bullets/bullet_data.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "actor/services/act_ground_query.h"
#include "actor/action/actor_ground_query.h"
#include "battle/core/battle_state.h"
#include "battle/services/battle_actor_services.h"
#include "stage/world/opl.h"
#include "stage/world/stage_object.h"
#include "stage/world/stage_scene.h"
#include "stage/world/register_pieces_manager.h"
#include "tests/stage/coll_test_support.h"
#include "tests/stage/stage_fixture.h"
#include "tests/support/flat_landscape.h"
#include "tests/view/terrain/landscape_fixture.h"
#include "tools/actor/act_table_writer.h"
#include "tools/stage/placement_writer.h"
#include "tools/engine/sdf_builder.h"
#include "view/terrain/landscape.h"

namespace {

constexpr uint32_t kTypeShot = 100;      // a plain straight shot
constexpr uint32_t kTypeFollow = 101;    // what kTypeShot may end into
constexpr uint32_t kTypeFrenzy = 248;    // marks whom it hits
// The row whose speed a turned-back bullet takes. SetUp gives it 40 against the frenzy shot's 30,
// so the deflection cases can tell the two speeds apart.
constexpr uint32_t kTypeDeflectRow = 16;
constexpr uint32_t kTypeRock = 245;
constexpr uint32_t kTypeLoop = 120;      // ends at once into itself

// The bullet effects a frame asked for.
class CBulletEffects : public IActorEffectServices {
 public:
  bool HasActionEffect(const CActData*, uint32_t) override { return false; }
  bool StartActionEffect(CActData*, uint32_t) override { return false; }
  void NotifyMotionChange(CActData*, int16_t) override {}
  // Each trail start is kept with the bullet's type. The turret case reads a frame in which this
  // list grew as a frame in which a shot was fired.
  void StartBulletTrail(const CBullet* b) override { aTrails.push_back(b->m_wType); }
  // The count tells a bullet that ended with its effects stopped from one that was just dropped:
  // after CBulletWorld::Clear it must still be 0.
  void StopBulletEffects(const CBullet*) override { ++nStopped; }
  void PlayEmitterEffect(const float (&)[4], const float (&)[4]) override { ++nEmitterEffects; }
  void PlayBulletLaunchEffect(const CBullet*, uint32_t dwEffect, float fScale, bool bAttached) override {
    dwLaunchEffect = dwEffect;
    fLaunchScale = fScale;
    bLaunchAttached = bAttached;
  }
  void PlayStageObjectSpark(const void* pObject, uint32_t dwSpark, const float (&)[4]) override {
    aSparks.emplace_back(pObject, dwSpark);
  }
  void SpawnHitImpactEffect(const void* pObject, uint32_t, const float (&)[4]) override {
    ++nImpacts;
    pImpactObject = pObject;
  }
  // The object of the latest impact. The stage object case clears it before each of its runs so
  // that a stale pointer cannot pass the check.
  const void* pImpactObject = nullptr;
  std::vector<std::pair<const void*, uint32_t>> aSparks;
  int nImpacts = 0;
  std::vector<uint32_t> aTrails;
  int nStopped = 0;
  int nEmitterEffects = 0;
  uint32_t dwLaunchEffect = 0;
  float fLaunchScale = 0.0f;
  bool bLaunchAttached = false;
};

// Skills of the test officers, by actor number.
std::map<const CActData*, uint32_t>& BulletTestSkills() {
  // The keys are addresses of actors inside the current case's CActWorld. SetUp and TearDown both
  // empty the map, since a later world may be allocated at the same addresses and its officers
  // would inherit skills.
  static std::map<const CActData*, uint32_t> s_Skills;
  return s_Skills;
}

// An officer's body: an upright cylinder of radius 50 and height 160 on its position.
const S_ACT_DATA_OPS* BulletTestOps() {
  // A copy of the real officer kind's table with two entries replaced, so everything else behaves
  // as in battle. It is static because the actors keep using it through the pointer handed to
  // SetOps.
  static const S_ACT_DATA_OPS s_Ops = [] {
    S_ACT_DATA_OPS ops = *static_cast<const S_ACT_DATA_OPS*>(GetActKindOps(kActKindOfficer));
    ops.pfnGetBodyVolume = [](CActData* p, S_BODY_SHAPE* pShape) {
      // The shape is zeroed first so that fields not set here hold no leftovers from the caller's
      // memory.
      std::memset(pShape, 0, sizeof(*pShape));
      std::memcpy(pShape->vCentre, p->m_vPos, sizeof(pShape->vCentre));
      pShape->fHeight = 160.0f;
      pShape->fHalfWidth = 50.0f;
    };
    // An officer has at most one skill here, the number stored in the map. The attack case uses 65
    // and the guard case 67; an officer without an entry has none.
    ops.pfnHasSkill = [](CActData* p, uint32_t dwSkill) {
      auto it = BulletTestSkills().find(p);
      return it != BulletTestSkills().end() && it->second == dwSkill;
    };
    return ops;
  }();
  return &s_Ops;
}

// The scene every case runs in, over a base that lays the game heap (and, for the
// ground's cases, a writer-built near ground).
template <class TBase>
class CBulletScene : public TBase {
 protected:
  // The base comes first because it lays the heap the rest needs. After that the rows are filled
  // and installed, then the worlds are made and hung on the manager, and last the globals the
  // bullet code reads are pointed at them. Officers and ground are left to each case.
  void SetUp() override {
    TBase::SetUp();
    RegisterBattleSoundServices(&m_Sound);
    SetActFrameStep(1.0f);
    m_aRows.assign(kBulletTypeCount, S_BULLET_DATA_ROW{});
    for (S_BULLET_DATA_ROW& row : m_aRows) {
      // Level 3 in a row means it has no level of its own: GetAttackLevel then looks at the
      // bullet's record, or stays at 3 without one. A zeroed row would instead fix the level at 0.
      row.attack.byAttackLevel = 3;
      row.attack.abyHitSpark[0] = 0xff;
      row.byLaunchEffect = 0xff;
      row.bySound = 0xff;
      // This byte becomes the bullet's life in frames. Left at 0 a shot would end on its first
      // step; 255 outlasts the longest run here, 40 frames, so a case that wants an expiry sets
      // its own value.
      row.attack.aHit[0].byEndFrame = 0xff;
    }
    Row(kTypeShot).bySpeed = 30;
    Row(kTypeShot).wRadius = 20;
    Row(kTypeFollow).bySpeed = 5;
    Row(kTypeFrenzy).bySpeed = 30;
    Row(kTypeFrenzy).wRadius = 20;
    Row(kTypeDeflectRow).bySpeed = 40;
    // Rows with this flag take their speed from the launch. Their own speed byte stays 0, so a
    // speed seen on such a bullet must have come from whoever fired it.
    Row(kBulletTypeDeflected).dwFlags = kBulletCallerSpeed;
    Row(kBulletTypeEmitter).dwFlags = kBulletCallerSpeed;
    for (uint32_t t : {1u, 51u}) Row(t).bySpeed = 10;
    // The rock types are consecutive, so the loop covers the whole range. They share sound 33,
    // which the level ground case counts to see that each rock sounded once.
    for (uint32_t t = kBulletTypeRockSmall; t <= kBulletTypeRockLarge; ++t) {
      Row(t).dwFlags = kBulletFlagGravity;
      Row(t).bySound = 33;
    }
    InstallTable();

    m_pState = std::make_unique<CBattleState>();
    SetActBattleState(m_pState.get());
    m_pWorld = std::make_unique<CActWorld>();
    m_pBullets = std::make_unique<CBulletWorld>();
    // The manager gets plain pointers; the unique_ptr members of the fixture own both worlds.
    m_Mgr.m_pActWorld = m_pWorld.get();
    m_Mgr.m_pBulletWorld = m_pBullets.get();
    SetBattleActionMgr(&m_Mgr);
    RegisterActorEffectServices(&m_Effects);
    m_aEntries = std::make_unique<CModelObj[]>(kEntries);
    BulletTestSkills().clear();
  }
  // The globals are cleared while the objects behind them still exist, since the fixture's members
  // are destroyed after TearDown. The piece manager, part list, ground query and actor services
  // are taken away here too, though just some cases set them up. The base goes last, as it was set
  // up first.
  void TearDown() override {
    RegisterActorEffectServices(nullptr);
    SetBattleActionMgr(nullptr);
    SetActBattleState(nullptr);
    SetActGroundQuery(nullptr);
    ClearBulletDataTable();
    CRegisterPiecesManager::Destroy();
    COpl::Destroy();
    BulletTestSkills().clear();
    RegisterBattleSoundServices(nullptr);
    RegisterBattleActorServices(nullptr);
    TBase::TearDown();
  }

  S_BULLET_DATA_ROW& Row(uint32_t t) { return m_aRows[t]; }
  // A change made through Row() reaches the bullet code only after this call, because the
  // installed table is a file built from m_aRows at that moment. Cases that change rows call it
  // again before firing.
  void InstallTable() {
    const std::vector<uint8_t> file = tools::BuildBulletDataFile(m_aRows);
    SetBulletDataTable(file.data(), file.size());
  }

  // An active officer of the side at the position, on the next entry of the chain.
  CActData* Officer(int32_t nNumber, uint32_t dwSide, float x, float y = 0.0f, float z = 0.0f) {
    // Numbers outside 0-149 all land on the first further actor, so a scene can hold one of them
    // at a time. Calling again with the same officer number sets up the same actor afresh, with
    // full life.
    CActData* p = nNumber >= 0 && nNumber < 150 ? &m_pWorld->m_aOfficer[nNumber] : &m_pWorld->m_aFurther[0];
    p->SetOps(BulletTestOps());
    p->Activate();
    p->m_nOfficer = static_cast<int16_t>(nNumber);
    p->m_nActKind = kActKindOfficer;
    p->m_vPos[0] = x;
    p->m_vPos[1] = y;
    p->m_vPos[2] = z;
    p->m_vPos[3] = 1.0f;
    p->m_nNextMotion = -1;
    p->m_Life = {100.0f, 100.0f, 100.0f};
    // The side lives in the battle state's officer entry and not on the actor. For numbers outside
    // 0-149 there is no entry, and dwSide goes unused.
    if (nNumber >= 0 && nNumber < 150) m_pState->m_OfficerEntry[nNumber].m_dwSide = dwSide;
    CModelObj& entry = m_aEntries[m_dwEntries];
    entry.m_pOwner = p;
    entry.m_bKind = kEntryKindBody;
    // Links the entry behind the previous one. Update hands over entry 0 as the head, so an
    // officer can be found only through this chain.
    if (m_dwEntries > 0) m_aEntries[m_dwEntries - 1].m_pNext = &entry;
    ++m_dwEntries;
    return p;
  }

  // A shot along +x at height 80 from x.
  S_BULLET_LAUNCH Along(float x, int32_t nOwner = kBulletOwnerNone, uint32_t dwMask = 7) const {
    // Both positions start at the same point, and a case that moves the launch must move both, or
    // the first step would start from a place the bullet was never at. The default mask 7 has the
    // bits of sides 0, 1 and 2.
    S_BULLET_LAUNCH launch;
    launch.nOwner = nOwner;
    launch.dwSideMask = dwMask;
    launch.dwSide = 0;
    const float v[4] = {x, 80.0f, 0.0f, 1.0f};
    std::memcpy(launch.vPos, v, sizeof(v));
    std::memcpy(launch.vPrevPos, v, sizeof(v));
    const float d[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(launch.vDir, d, sizeof(d));
    return launch;
  }

  // With no officer placed the chain is passed as null, because entry 0 then has no owner.
  void Update() { m_pBullets->Update(m_dwEntries > 0 ? &m_aEntries[0] : nullptr, nullptr); }
  uint32_t Live() const { return m_pBullets->m_Live.Count(); }
  const CBullet* LiveOfType(uint32_t t) const {
    for (CBullet* b : m_pBullets->m_Live) {
      if (b->m_wType == t) return b;
    }
    return nullptr;
  }

  // Runs frames; counts per actor the frames in which a frenzy shot marked it.
  std::vector<int> CountFrenzyHits(const std::vector<CActData*>& aActors, int nFrames) {
    // A frenzy hit shows as a timer above 0. It is counted and set back to 0 after every frame, so
    // a hit in a later frame counts again, while two hits within one frame would count once.
    std::vector<int> aHits(aActors.size(), 0);
    for (int f = 0; f < nFrames; ++f) {
      Update();
      for (size_t i = 0; i < aActors.size(); ++i) {
        if (aActors[i]->m_fFrenzyTimer > 0.0f) ++aHits[i];
        aActors[i]->m_fFrenzyTimer = 0.0f;
      }
    }
    return aHits;
  }

  int SoundsOf(uint32_t dwSound) const {
    // Counts over the whole case: resetting the bullet world does not empty the recorded calls.
    return static_cast<int>(std::count_if(m_Sound.aCalls.begin(), m_Sound.aCalls.end(),
                                          [&](const stage_test::S_SOUND_CALL& c) { return c.dwSound == dwSound; }));
  }
  void MakePieces() {
    tools::COplWriter writer;
    // Types 17, 18 and 19 become parts 0, 1 and 2 in this order, which is why Pieces() adds 17 to
    // the part number. Changing the order or the first type means changing that sum too.
    for (uint32_t t : {17u, 18u, 19u}) writer.aParts.push_back(tools::MakeOplPart(t));
    m_Opl = writer.Build();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_TRUE(COpl::Get()->BindSections(m_Opl.data(), m_Opl.size()));
    ASSERT_NE(CRegisterPiecesManager::Create(), nullptr);
  }
  // The piece types registered so far (17, 18, 19 by part).
  std::vector<uint32_t> Pieces() const {
    std::vector<uint32_t> a;
    const CRegisterPiecesManager* p = CRegisterPiecesManager::Get();
    // Without a piece manager the list is empty. The types come in slot order, so a case where
    // several bullets land has to sort them before comparing.
    for (uint32_t i = 0; p != nullptr && i < CRegisterPiecesManager::kSlotCount; ++i) {
      if (!p->IsSlotFree(i)) a.push_back(p->GetSlot(i)->dwPart + 17);
    }
    return a;
  }

  // The length of the entry array, and so the most officers a scene can chain before m_dwEntries
  // is set back to 0.
  static constexpr uint32_t kEntries = 8;
  std::vector<S_BULLET_DATA_ROW> m_aRows;
  std::unique_ptr<CBattleState> m_pState;
  std::unique_ptr<CActWorld> m_pWorld;
  std::unique_ptr<CBulletWorld> m_pBullets;
  CActionMgr m_Mgr;
  CBulletEffects m_Effects;
  std::unique_ptr<CModelObj[]> m_aEntries;
  uint32_t m_dwEntries = 0;
  // A member rather than a local, so the bytes outlive the part list bound to them: TearDown
  // destroys the list before the members go.
  std::vector<uint8_t> m_Opl;
  stage_test::CRecordingSound m_Sound;
};

class BulletWorldTest : public CBulletScene<stage_test::StageServicesTest> {};

// Over a near ground of 32 x 32 cells of 250 with the given heights (33 x 33 vertices),
// which the ground queries answer from.
class BulletGroundTest : public CBulletScene<landscape_test::LandscapeTest> {
 protected:
  void LayGround(std::vector<uint16_t> awHeights) {
    tools::SdfGround g = landscape_test::MakeGround(32, 32, 5, 2);
    g.awHeights = std::move(awHeights);
    // The global must be set before a bullet asks for the ground. TearDown clears it ahead of the
    // rest of the scene, so nothing reaches a ground that is being taken down.
    g_pLandscape = Ground(g);
    ASSERT_NE(g_pLandscape, nullptr);
    SetActGroundQuery(GetActorGroundQuery());
  }
  void TearDown() override {
    g_pLandscape = nullptr;
    CBulletScene::TearDown();
  }
};

// --- records, bits and levels ------------------------------------------------------------

TEST(BulletRecords, HitBitsKnowOfficerNumbersOnly) {
  // Five words hold 160 bits, more than the 150 officers. Numbers 150 and 151 would fit as bits 22
  // and 23 of the last word, so this shows that the officer range decides and not the size of the
  // array.
  uint32_t adwSet[5] = {};
  for (int32_t n : {-1, 150, 151, 32767, -32768}) {
    SetActorBit(n, adwSet);
    EXPECT_FALSE(TestActorBit(n, adwSet)) << n;
  }
  for (uint32_t w : adwSet) EXPECT_EQ(w, 0u) << "nothing outside 0-149 touches the set";
  for (int32_t n : {0, 31, 32, 149}) {
    EXPECT_FALSE(TestActorBit(n, adwSet)) << n;
    SetActorBit(n, adwSet);
    EXPECT_TRUE(TestActorBit(n, adwSet)) << n;
  }
  // Numbers 0 and 31 are the lowest and highest bit of word 0, 32 is bit 0 of word 1, and 149 is
  // bit 21 of word 4.
  EXPECT_EQ(adwSet[0], 0x80000001u);
  EXPECT_EQ(adwSet[1], 1u);
  EXPECT_EQ(adwSet[4], 1u << (149 - 128));
}

TEST(BulletRecords, AttackLevelFromBulletRowThenRecord) {
  S_BULLET_DATA_ROW row{};
  S_ATTACK_ROW record{};
  struct S_CASE {
    int32_t nOwn;
    uint8_t byRow;
    bool bRecord;
    uint8_t byRecord;
    int32_t nExpected;
  };
  // The order of choice is the bullet's own level, then the row's, then the record's, where 3 or
  // more passes the choice on in the first two. {1, 0, true, 2} gives 1 from the bullet, {3, 2,
  // true, 0} gives 2 from the row, {3, 3, true, 0} gives 0 from the record. A record level of 5
  // comes out as 3.
  const S_CASE aCases[] = {
      {1, 0, true, 2, 1},  {3, 2, true, 0, 2},  {3, 3, true, 0, 0},
      {3, 7, true, 5, 3},  {3, 3, false, 0, 3}, {0, 3, false, 0, 0},
  };
  for (const S_CASE& c : aCases) {
    CBullet b{};
    b.ResetRecord();
    b.m_nAttackLevel = c.nOwn;
    row.attack.byAttackLevel = c.byRow;
    record.byAttackLevel = c.byRecord;
    b.m_pData = &row;
    b.m_pRecord = c.bRecord ? &record : nullptr;
    EXPECT_EQ(b.GetAttackLevel(), c.nExpected) << c.nOwn << " " << int(c.byRow) << " " << int(c.byRecord);
  }
}

TEST_F(BulletWorldTest, ResetNumbersAndDefaultsEveryRecordClearFreesWithoutEffects) {
  FireBullet(m_pBullets.get(), kTypeShot, Along(0.0f));
  FireBullet(m_pBullets.get(), kTypeShot, Along(0.0f));
  ASSERT_EQ(Live(), 2u);
  // Spoils one index on purpose, so the loop below passes only if Reset numbers the records again.
  m_pBullets->m_aBullets[7].m_bIndex = 0;
  m_pBullets->Clear();
  EXPECT_EQ(Live(), 0u);
  EXPECT_EQ(m_pBullets->m_aBullets[0].m_bActive, 0);
  EXPECT_EQ(m_Effects.nStopped, 0) << "a cleared bullet ends without its effects";
  m_pBullets->Reset();
  for (uint32_t i = 0; i < CBulletWorld::kBulletCount; ++i) {
    const CBullet& b = m_pBullets->m_aBullets[i];
    EXPECT_EQ(b.m_bIndex, i);
    // These are the values of an unused record: 150 is the owner of none, 3 the side of none, and
    // the roll is the quaternion without rotation, w being 1.
    EXPECT_EQ(b.m_wType, 256);
    EXPECT_EQ(b.m_nOwner, 150);
    EXPECT_EQ(b.m_bGroundKind, 0x3f);
    EXPECT_EQ(b.m_cNode, -1);
    EXPECT_EQ(b.m_bSide, 3);
    EXPECT_EQ(b.m_bFirstHit, 1);
    EXPECT_EQ(b.m_qRoll[3], 1.0f);
  }
}

// --- firing ------------------------------------------------------------------------------

TEST_F(BulletWorldTest, FiringWorksOutVelocityAnglesLifeAndSide) {
  Row(kTypeShot).attack.aHit[0].byEndFrame = 40;
  Row(kTypeShot).byPierce = 3;
  Row(kTypeShot).byLaunchEffect = 20;
  Row(kTypeShot).byLaunchEffectScale = 15;
  Row(kTypeShot).dwFlags = kBulletLaunchAttached;
  Row(kTypeFollow).dwFlags = kBulletCallerSpeed | kBulletStationary;
  InstallTable();
  // The owner is on side 2 while the launches below claim side 3, so the expected 2 can come only
  // from the owner. He stands far ahead at 5000, and no frame is run that could bring a shot to
  // him.
  Officer(12, 2, 5000.0f);

  struct S_CASE {
    const char* pszName;
    uint32_t dwType;
    float vDir[4];
    float fSpeed;
    float vVelocity[3];
    float fPitch, fYaw;
  };
  // The direction (3, -3, 0) scaled to length 1 is (s, -s, 0), so a speed of 30 gives about 21.2
  // along x and 21.2 down. Pitch is positive downward, here a quarter of pi; yaw is 0 along +z and
  // half of pi along +x.
  const float s = std::sqrt(0.5f);
  const S_CASE aCases[] = {
      {"the row's speed along the unit direction", kTypeShot, {0, 0, 2, 0}, 99.0f, {0, 0, 30}, 0.0f, 0.0f},
      {"pitched down and turned", kTypeShot, {3, -3, 0, 0}, 0.0f, {30 * s, -30 * s, 0}, 0.785398f, 1.570796f},
      {"a zero direction stands still", kTypeShot, {0, 0, 0, 0}, 0.0f, {0, 0, 0}, 0.0f, 0.0f},
      {"stationary rows never move", kTypeFollow, {1, 0, 0, 0}, 50.0f, {0, 0, 0}, 0.0f, 1.570796f},
  };
  for (const S_CASE& c : aCases) {
    m_pBullets->Reset();
    S_BULLET_LAUNCH launch = Along(100.0f, 12, 1);
    launch.dwSide = 3;
    std::memcpy(launch.vDir, c.vDir, sizeof(c.vDir));
    launch.fSpeed = c.fSpeed;
    FireBullet(m_pBullets.get(), c.dwType, launch);
    ASSERT_EQ(Live(), 1u) << c.pszName;
    const CBullet& b = *m_pBullets->m_Live[0];
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(b.m_vVelocity[i], c.vVelocity[i], 1e-4f) << c.pszName << " " << i;
      // The zero direction has no length to divide by; a plain normalisation would put NaN into
      // the velocity.
      EXPECT_FALSE(std::isnan(b.m_vVelocity[i])) << c.pszName;
    }
    EXPECT_NEAR(b.m_vAngles[0], c.fPitch, 1e-4f) << c.pszName;
    EXPECT_NEAR(b.m_vAngles[1], c.fYaw, 1e-4f) << c.pszName;
    EXPECT_EQ(b.m_bSide, 2) << c.pszName << ": the owner's side";
    EXPECT_EQ(b.m_nOwner, 12) << c.pszName;
  }
  // The reference stays valid across Reset, because the records sit in the world's own array and
  // the next shot takes record 0 again.
  const CBullet& shot = m_pBullets->m_aBullets[0];
  m_pBullets->Reset();
  FireBullet(m_pBullets.get(), kTypeShot, Along(100.0f));
  EXPECT_EQ(shot.m_fLife, 40.0f);
  EXPECT_EQ(shot.m_bPierce, 3);
  // The effect number is not the row's byte itself: 20 in the row arrives as 144. The scale byte
  // counts tenths, so 15 arrives as 1.5.
  EXPECT_EQ(m_Effects.dwLaunchEffect, 144u);
  EXPECT_FLOAT_EQ(m_Effects.fLaunchScale, 1.5f);
  EXPECT_TRUE(m_Effects.bLaunchAttached);
}

TEST_F(BulletWorldTest, RowsTheTableLacksFireNothingAndAFullPoolTakesNoMore) {
  // The table now ends with row 100. Type 101 is the first one past its end, 255 the last a byte
  // can name, and 4000 is far outside.
  m_aRows.resize(kTypeShot + 1);
  InstallTable();
  FireBullet(m_pBullets.get(), kTypeShot + 1, Along(0.0f));
  FireBullet(m_pBullets.get(), 255, Along(0.0f));
  FireBullet(m_pBullets.get(), 4000, Along(0.0f));
  EXPECT_EQ(Live(), 0u);
  // One shot more than the pool has records. The extra one must be dropped without ending a bullet
  // already in flight.
  for (int i = 0; i < 101; ++i) FireBullet(m_pBullets.get(), kTypeShot, Along(0.0f));
  EXPECT_EQ(Live(), 100u);
}

TEST_F(BulletWorldTest, OwnersOutsideTheOfficersAreNone) {
  for (int32_t nOwner : {-1, 150, 299, -300}) {
    m_pBullets->Reset();
    FireBullet(m_pBullets.get(), kTypeShot, Along(0.0f, nOwner));
    ASSERT_EQ(Live(), 1u);
    EXPECT_EQ(m_pBullets->m_Live[0]->m_nOwner, 150) << nOwner;
    // An owned bullet ends once its owner is inactive. This step shows that the stored 150 is not
    // looked up as an officer who is missing.
    Update();
    EXPECT_EQ(Live(), 1u) << nOwner << ": a bullet without owner flies on";
  }
}

// --- flight ------------------------------------------------------------------------------

TEST_F(BulletWorldTest, LifetimeLMovesLTimesAndEndsOnTheNext) {
  struct S_CASE {
    const char* pszName;
    uint32_t dwFlags;
    bool bFollows;
  };
  // A life of 5 gives five moves of 30, from 1000 to 1150, and the end on the sixth update. The
  // early flag keeps the follow-up for endings before that time, so a bullet that merely runs out
  // leaves none.
  const S_CASE aCases[] = {
      {"no follow-up", 0, false},
      {"a follow-up at the end", kBulletFollowUp, true},
      {"a follow-up only before its time", kBulletFollowUp | kBulletFollowUpEarly, false},
  };
  for (const S_CASE& c : aCases) {
    Row(kTypeShot).attack.aHit[0].byEndFrame = 5;
    Row(kTypeShot).dwFlags = c.dwFlags;
    Row(kTypeShot).byFollowUp = kTypeFollow;
    InstallTable();
    m_pBullets->Reset();
    FireBullet(m_pBullets.get(), kTypeShot, Along(1000.0f));
    for (int f = 1; f <= 5; ++f) {
      Update();
      ASSERT_NE(LiveOfType(kTypeShot), nullptr) << c.pszName << " frame " << f;
      EXPECT_EQ(LiveOfType(kTypeShot)->m_vPos[0], 1000.0f + 30.0f * f) << c.pszName;
    }
    Update();
    EXPECT_EQ(LiveOfType(kTypeShot), nullptr) << c.pszName;
    const CBullet* pFollow = LiveOfType(kTypeFollow);
    ASSERT_EQ(pFollow != nullptr, c.bFollows) << c.pszName;
    if (pFollow != nullptr) {
      // 1180 is the 1150 reached after five moves plus one more step of 30, not of the 5 in the
      // follow-up's own row.
      EXPECT_EQ(pFollow->m_vPos[0], 1000.0f + 150.0f + 30.0f) << c.pszName << ": it flew in the same walk";
      EXPECT_EQ(pFollow->m_nAttackLevel, 3);
      EXPECT_EQ(pFollow->m_pRecord, nullptr);
    }
  }
}

// With both gravity flags the fall grows by 0.5 a frame, before the move: the velocity goes to
// -0.5 and then -1.0, and the height from 80 to 79.5 and 78.5. The pitch is worked out again from
// the new velocity.
TEST_F(BulletWorldTest, GravityBendsTheFlightAndTheAnglesFollow) {
  Row(kTypeShot).dwFlags = kBulletFlagGravity | kBulletFlagHalfGravity;
  InstallTable();
  FireBullet(m_pBullets.get(), kTypeShot, Along(1000.0f));
  Update();
  Update();
  const CBullet& b = *m_pBullets->m_Live[0];
  EXPECT_FLOAT_EQ(b.m_vVelocity[1], -1.0f);
  EXPECT_FLOAT_EQ(b.m_vPos[1], 80.0f - 0.5f - 1.0f);
  EXPECT_NEAR(b.m_vAngles[0], std::atan2(1.0f, 30.0f), 1e-5f);
}

// The shot starts at 1000 and flies away from its owner at 0, so his going inactive is the one
// change between the two updates.
TEST_F(BulletWorldTest, AnOwnedBulletEndsWhenItsOwnerIsGone) {
  CActData* pOwner = Officer(3, 0, 0.0f);
  FireBullet(m_pBullets.get(), kTypeShot, Along(1000.0f, 3));
  Update();
  EXPECT_EQ(Live(), 1u);
  pOwner->m_bActive = 0;
  Update();
  EXPECT_EQ(Live(), 0u);
}

TEST_F(BulletWorldTest, ANodeBoundBulletWithoutItsModelEndsOnItsNextMove) {
  Row(kTypeShot).dwFlags = kBulletOnNode;
  InstallTable();
  CModelObj model;
  S_BULLET_LAUNCH launch = Along(1000.0f);
  launch.pModel = &model;
  launch.nNode = 4;
  FireBullet(m_pBullets.get(), kTypeShot, launch);
  // The model drops out before the next step, as it does when its actor goes away. The bullet
  // loses its node at once but stays listed until its own move finds nothing to hang on.
  m_pBullets->DetachModel(&model);
  EXPECT_EQ(m_pBullets->m_Live[0]->m_cNode, -1);
  Update();
  EXPECT_EQ(Live(), 0u);
}

TEST_F(BulletGroundTest, TheBattlefieldsEdgeEndsABullet) {
  LayGround(tools::SdfFlatHeights(33, 33, 0));
  // From x = 10 one step of 30 leads to -20, past the edge of the ground at 0. The second shot
  // starts well inside and must survive the same update.
  S_BULLET_LAUNCH launch = Along(10.0f);
  launch.vDir[0] = -1.0f;
  FireBullet(m_pBullets.get(), kTypeShot, launch);
  FireBullet(m_pBullets.get(), kTypeShot, Along(1000.0f));
  Update();
  ASSERT_EQ(Live(), 1u);
  EXPECT_EQ(m_pBullets->m_Live[0]->m_vPos[0], 1030.0f);
}

// --- ground, follow-ups and pieces --------------------------------------------------------

TEST_F(BulletGroundTest, TypeOneLandsIntoFiftyOneAndLeavesItsPieceButNotWhenItExpires) {
  MakePieces();
  LayGround(tools::SdfFlatHeights(33, 33, 100));
  Row(1).bySound = 21;
  Row(51).dwFlags = kBulletStationary;
  Row(1).attack.aHit[0].byEndFrame = 3;
  InstallTable();
  S_BULLET_LAUNCH down = Along(1000.0f);
  // Five above the ground at 100, with type 1 falling 10 a frame, so the first update already
  // takes it to 95 and makes it land.
  down.vPos[1] = down.vPrevPos[1] = 105.0f;
  down.vDir[0] = 0.0f;
  down.vDir[1] = -1.0f;
  FireBullet(m_pBullets.get(), 1, down);
  Update();
  EXPECT_EQ(LiveOfType(1), nullptr);
  ASSERT_NE(LiveOfType(51), nullptr) << "the row names no follow-up, the landing does";
  EXPECT_EQ(Pieces(), std::vector<uint32_t>{19});
  EXPECT_EQ(SoundsOf(21), 1);

  m_pBullets->Reset();
  S_BULLET_LAUNCH high = Along(1000.0f);
  // High above the ground and flying level, so the life of 3 runs out in the air: three moves,
  // then the end on the fourth update.
  high.vPos[1] = high.vPrevPos[1] = 300.0f;
  FireBullet(m_pBullets.get(), 1, high);
  for (int f = 0; f < 4; ++f) Update();
  EXPECT_EQ(Live(), 0u) << "an arrow that expires in the air ends into nothing";
  // Two pieces, because resetting the bullet world leaves the piece manager alone and the first
  // arrow's piece is still registered.
  EXPECT_EQ(Pieces(), (std::vector<uint32_t>{19, 19})) << "but leaves its piece";
}

TEST_F(BulletGroundTest, RocksEndOnLevelGroundWithTheirPiece) {
  MakePieces();
  LayGround(tools::SdfFlatHeights(33, 33, 100));
  for (uint32_t t = kBulletTypeRockSmall; t <= kBulletTypeRockLarge; ++t) {
    // The rocks fall 500 apart so that each lands on its own spot. From 400 down to ground at 100
    // at 40 or more a frame takes fewer than eight steps, well within the 20 frames allowed below.
    S_BULLET_LAUNCH launch = Along(1000.0f + 500.0f * (t - kBulletTypeRockSmall));
    launch.vPos[1] = launch.vPrevPos[1] = 400.0f;
    launch.vDir[0] = 0.0f;
    launch.vDir[1] = -1.0f;
    launch.fSpeed = 0.0f;
    Row(t).bySpeed = 40;
    InstallTable();
    FireBullet(m_pBullets.get(), t, launch);
  }
  for (int f = 0; f < 20 && Live() > 0; ++f) Update();
  EXPECT_EQ(Live(), 0u);
  std::vector<uint32_t> aPieces = Pieces();
  // Slots fill in the order the rocks land, which is not what is tested here.
  std::sort(aPieces.begin(), aPieces.end());
  EXPECT_EQ(aPieces, (std::vector<uint32_t>{17, 18, 19}));
  EXPECT_EQ(SoundsOf(33), 3);
}

TEST_F(BulletGroundTest, ARockBouncesOffASlopeWithPartOfItsSpeedAndRollsWhenSlow) {
  // Rising 50 per 250 along x: the normal leans back by about 11 degrees.
  LayGround(tools::SdfRampHeights(33, 33, 0, 50));
  struct S_CASE {
    float fSpeed;
    bool bRolls;
  };
  for (const S_CASE& c : {S_CASE{40.0f, false}, S_CASE{8.0f, true}}) {
    m_pBullets->Reset();
    Row(kTypeRock).bySpeed = static_cast<uint8_t>(c.fSpeed);
    InstallTable();
    // Above x = 2100, where the ground is at 420; the rock's bottom starts 10 above it.
    S_BULLET_LAUNCH launch = Along(2100.0f);
    launch.vPos[1] = launch.vPrevPos[1] = 420.0f + 50.0f + 10.0f;
    launch.vDir[0] = 0.0f;
    launch.vDir[1] = -1.0f;
    FireBullet(m_pBullets.get(), kTypeRock, launch);
    CBullet& rock = *m_pBullets->m_Live[0];
    float fSpeedBefore = 0.0f;
    // The spin is 0 until the rock first meets the ground, so the loop stops right after the
    // update with the contact.
    for (int f = 0; f < 40 && rock.m_fSpin == 0.0f; ++f) {
      // Gravity adds 1 to the fall before the rock moves, so the speed at the contact is one more
      // than the speed read here: a rock at 40 strikes with 41 and must leave with 0.45 of that,
      // 18.45.
      fSpeedBefore = std::fabs(rock.m_vVelocity[1] - 1.0f);
      Update();
      ASSERT_EQ(rock.m_bActive, 1) << c.fSpeed;
    }
    ASSERT_NE(rock.m_fSpin, 0.0f) << c.fSpeed << ": the rock has bounced";
    const float fSpeedAfter = std::sqrt(rock.m_vVelocity[0] * rock.m_vVelocity[0] +
                                        (c.bRolls ? 0.0f : rock.m_vVelocity[1] * rock.m_vVelocity[1]) +
                                        rock.m_vVelocity[2] * rock.m_vVelocity[2]);
    if (!c.bRolls) {
      EXPECT_NEAR(fSpeedAfter, 0.45f * fSpeedBefore, 1e-3f * fSpeedBefore);
    }
    EXPECT_LT(rock.m_vVelocity[0], 0.0f) << c.fSpeed << ": thrown back down the slope";
    // Bit 0 of the state marks a rolling rock. From then on the vertical velocity is 0 and the
    // rock moves along the ground.
    EXPECT_EQ((rock.m_bRockState & 1) != 0, c.bRolls) << c.fSpeed;
    if (c.bRolls) {
      EXPECT_EQ(rock.m_vVelocity[1], 0.0f);
    }
  }
}

TEST_F(BulletGroundTest, ARollingRockNeverPassesTwentyAlongTheGround) {
  // Rising 100 per 250 along x: rolling down toward -x speeds the rock up.
  LayGround(tools::SdfRampHeights(33, 33, 100, 100));
  // Without gravity the slope is what changes the speed. The rolling state is set by hand below,
  // so the case does not depend on how a rock comes to roll.
  Row(kTypeRock).dwFlags = 0;
  InstallTable();
  S_BULLET_LAUNCH launch = Along(1000.0f);
  launch.vPos[0] = launch.vPrevPos[0] = 6000.0f;
  launch.vPos[1] = launch.vPrevPos[1] = 5000.0f;
  FireBullet(m_pBullets.get(), kTypeRock, launch);
  CBullet& rock = *m_pBullets->m_Live[0];
  rock.m_bRockState = 1;
  const float q0[4] = {rock.m_qRoll[0], rock.m_qRoll[1], rock.m_qRoll[2], rock.m_qRoll[3]};
  for (int f = 0; f < 10; ++f) {
    // Put back to just under the cap before every move. Each of the ten moves must therefore gain
    // something and still stop at 20, a margin of 0.1.
    rock.m_vVelocity[0] = -19.9f;
    ASSERT_FALSE(rock.Move());
    EXPECT_LE(std::hypot(rock.m_vVelocity[0], rock.m_vVelocity[2]), 20.0f + 1e-4f);
    EXPECT_LT(rock.m_vVelocity[0], -19.9f) << "the slope pushed it on, up to the cap";
  }
  EXPECT_NE(rock.m_qRoll[2], q0[2]) << "rolling along x turns it about z";
  // The roll is built up by turning the quaternion a little each move, and its length must stay 1
  // or the rock would be drawn distorted.
  EXPECT_NEAR(std::hypot(std::hypot(rock.m_qRoll[0], rock.m_qRoll[1]), std::hypot(rock.m_qRoll[2], rock.m_qRoll[3])),
              1.0f, 1e-4f);
}

// --- actors ------------------------------------------------------------------------------

TEST_F(BulletWorldTest, PierceZeroHitsEachOnceAndPierceTwoEndsAtTheSecond) {
  CActData* a = Officer(10, 1, 1000.0f);
  CActData* b = Officer(11, 1, 1300.0f);
  CActData* c = Officer(12, 1, 1600.0f);
  struct S_CASE {
    uint8_t byPierce;
    std::vector<int> aHits;
    bool bFlying;
  };
  // A pierce count of 0 sets no limit, while 2 ends the bullet at its second hit. Radius 20 and
  // body half width 50 make the shot overlap an officer over about 140 units, several steps of 30,
  // so one hit each depends on the bullet remembering whom it struck.
  for (const S_CASE& k : {S_CASE{0, {1, 1, 1}, true}, S_CASE{2, {1, 1, 0}, false}}) {
    m_pBullets->Reset();
    Row(kTypeFrenzy).dwFlags = kBulletPiercing;
    Row(kTypeFrenzy).byPierce = k.byPierce;
    InstallTable();
    FireBullet(m_pBullets.get(), kTypeFrenzy, Along(700.0f));
    EXPECT_EQ(CountFrenzyHits({a, b, c}, 40), k.aHits) << int(k.byPierce);
    EXPECT_EQ(Live() == 1, k.bFlying) << int(k.byPierce);
  }
}

TEST_F(BulletWorldTest, NeverTheOwnerFurtherActorsOrMaskedSides) {
  struct S_CASE {
    const char* pszName;
    int32_t nNumber;
    uint32_t dwSide;
    int32_t nOwner;
    uint32_t dwMask;
    bool bHit;
  };
  // Mask bits stand for sides: 0x2 is side 1 alone, 0x5 is sides 0 and 2. Side 3 is no side, and
  // even mask 0xff does not reach it.
  const S_CASE aCases[] = {
      {"a hostile officer", 20, 1, 5, 0x2, true},
      {"its owner", 20, 1, 20, 0x2, false},
      {"a side outside the mask", 20, 1, 5, 0x5, false},
      {"a side of none", 20, 3, 5, 0xff, false},
      {"a further actor", 250, 1, 5, 0x2, false},
      {"an actor numbered -1", -1, 1, 5, 0x2, false},
  };
  for (const S_CASE& c : aCases) {
    m_pBullets->Reset();
    // The chain is built anew for each case. Without clearing the links an entry from the case
    // before could still hang behind the new ones.
    m_dwEntries = 0;
    for (uint32_t i = 0; i < kEntries; ++i) m_aEntries[i].m_pNext = nullptr;
    // The usual owner stands far off the line of fire. He has to be there and active, or the shot
    // would end for want of its owner before reaching the target.
    Officer(5, 0, 0.0f, 0.0f, 5000.0f);
    CActData* pTarget = Officer(c.nNumber, c.dwSide, 1000.0f);
    FireBullet(m_pBullets.get(), kTypeFrenzy, Along(800.0f, c.nOwner, c.dwMask));
    const std::vector<int> aHits = CountFrenzyHits({pTarget}, 15);
    EXPECT_EQ(aHits[0], c.bHit ? 1 : 0) << c.pszName;
    EXPECT_EQ(pTarget->m_Life.m_fLife < 100.0f, c.bHit) << c.pszName << ": the hit is received as an attack";
    EXPECT_EQ(Live(), c.bHit ? 0u : 1u) << c.pszName;
    // The frenzy row is not piercing here, so a hit ends the bullet and its hit set stays empty
    // even in the first case.
    for (uint32_t w : m_pBullets->m_aBullets[0].m_dwHitSet) EXPECT_EQ(w, 0u) << c.pszName;
  }
}

// An AI that records whom each officer last took a hit from.
class CBulletAiDouble : public IActorAiServices {
 public:
  bool GetOfficerAiLevel(uint32_t, uint8_t*) override { return false; }
  void SetOfficerLastAttacker(uint32_t dwTarget, uint32_t dwAttacker) override {
    aLast.emplace_back(dwTarget, dwAttacker);
  }
  std::vector<std::pair<uint32_t, uint32_t>> aLast;
};

TEST_F(BulletWorldTest, RowsThatBothTurnAndBreakRecordTheLastAttacker) {
  CBulletAiDouble ai;
  // The double is a local, so it is unregistered before the case returns. The checks in between
  // are EXPECT ones, which do not leave the case early.
  RegisterActorAiServices(&ai);
  Officer(5, 0, 0.0f, 0.0f, 5000.0f);
  CActData* pTarget = Officer(20, 1, 1000.0f);
  // Both runs hit the target, but only the second row has both flags, so a single pair is
  // recorded: target 20, attacker 5.
  for (uint32_t dwFlags : {uint32_t{kBulletDeflectable}, uint32_t{kBulletDeflectable | kBulletHitsObjects}}) {
    Row(kTypeFrenzy).dwFlags = dwFlags;
    InstallTable();
    FireBullet(m_pBullets.get(), kTypeFrenzy, Along(800.0f, 5, 0x2));
    EXPECT_EQ(CountFrenzyHits({pTarget}, 15)[0], 1);
  }
  RegisterActorAiServices(nullptr);
  EXPECT_EQ(ai.aLast, (std::vector<std::pair<uint32_t, uint32_t>>{{20, 5}}));
}

TEST_F(BulletWorldTest, ASkilledAttackTurnsTheBulletBack) {
  auto pUnit = std::make_unique<CUnitMotionData>();
  // Attack rows start at kFirstAttackMotion, so motion 340 needs this offset. The window that
  // matters is that of the second hit, with end frame 12; the last run below sets the motion speed
  // to exactly that number.
  S_ATTACK_ROW& attack = pUnit->m_aAttackRows[340 - kFirstAttackMotion];
  attack.aHit[0].byVolumeKind = 0xff;
  attack.aHit[1].byVolumeKind = 2;
  attack.aHit[1].byEndFrame = 12;
  // The shooter is placed so that the bullet has an active owner while it flies; he plays no other
  // part.
  CActData* pShooter = Officer(4, 0, 0.0f, 0.0f, 3000.0f);
  CActData* pDeflector = Officer(30, 1, 1000.0f);
  pDeflector->m_pUnitData = pUnit.get();
  pDeflector->m_nMotion = 340;
  pDeflector->m_fMotionSpeed = 1.0f;
  BulletTestSkills()[pDeflector] = 65;
  Row(kTypeFrenzy).dwFlags = kBulletDeflectable;
  Row(kTypeFrenzy).attack.byAttackLevel = 1;
  InstallTable();
  (void)pShooter;
  FireBullet(m_pBullets.get(), kTypeFrenzy, Along(800.0f, 4, 0x2));
  const std::vector<int> aHits = CountFrenzyHits({pDeflector}, 10);
  EXPECT_EQ(aHits[0], 0) << "turned back, not hit";
  const CBullet* pBack = LiveOfType(kBulletTypeDeflected);
  ASSERT_NE(pBack, nullptr);
  EXPECT_EQ(LiveOfType(kTypeFrenzy), nullptr);
  EXPECT_EQ(pBack->m_nOwner, 30);
  // Every bit except that of side 1, the deflector's own side: the bullet may now strike those who
  // sent it but not his allies.
  EXPECT_EQ(pBack->m_bSideMask, 0xfd);
  EXPECT_EQ(pBack->m_nAttackLevel, 1);
  EXPECT_NEAR(pBack->m_vVelocity[0], -40.0f, 1e-4f) << "back along the flight at type 16's speed";
  EXPECT_NEAR(pBack->m_vVelocity[1], 0.0f, 1e-4f);

  // Without the skill, or once the attack's window is no longer than the motion speed,
  // it strikes.
  for (int nCase = 0; nCase < 2; ++nCase) {
    m_pBullets->Reset();
    if (nCase == 0) BulletTestSkills().clear();
    if (nCase == 1) {
      BulletTestSkills()[pDeflector] = 65;
      // Speed 12 against end frame 12: the window must be longer than the speed, so equal is
      // already too late and the shot strikes despite the skill.
      pDeflector->m_fMotionSpeed = 12.0f;
    }
    FireBullet(m_pBullets.get(), kTypeFrenzy, Along(800.0f, 4, 0x2));
    EXPECT_EQ(CountFrenzyHits({pDeflector}, 10)[0], 1) << nCase;
    EXPECT_EQ(LiveOfType(kBulletTypeDeflected), nullptr) << nCase;
  }
}

TEST_F(BulletWorldTest, AGuardTurnsTheBulletBackDownward) {
  auto pUnit = std::make_unique<CUnitMotionData>();
  // The guard comes from the flags of a motion row and skill 67, where the case above needs an
  // attack row and skill 65.
  pUnit->m_aMotionRows[9].adwFlags[0] = (1u << 18) | 0x800u;
  CActData* pGuard = Officer(30, 1, 1000.0f);
  pGuard->m_pUnitData = pUnit.get();
  pGuard->m_nMotion = 9;
  BulletTestSkills()[pGuard] = 67;
  Row(kTypeFrenzy).dwFlags = kBulletDeflectable;
  InstallTable();
  FireBullet(m_pBullets.get(), kTypeFrenzy, Along(800.0f, kBulletOwnerNone, 0x2));
  for (int f = 0; f < 10; ++f) Update();
  const CBullet* pBack = LiveOfType(kBulletTypeDeflected);
  ASSERT_NE(pBack, nullptr);
  // The flight of 30 along x is reversed and 1 is taken off its height, giving (-30, -1). Scaled
  // to speed 40 that is about -39.98 along x and -1.33 down, whereas a skilled attack sends the
  // bullet back level.
  const float fLen = std::sqrt(30.0f * 30.0f + 1.0f);
  EXPECT_NEAR(pBack->m_vVelocity[0], -30.0f / fLen * 40.0f, 1e-3f);
  EXPECT_NEAR(pBack->m_vVelocity[1], -1.0f / fLen * 40.0f, 1e-3f);
}

// --- stage objects -----------------------------------------------------------------------

TEST_F(BulletWorldTest, ABreakingBulletDamagesEachObjectOnItsPathOnceAndFliesOn) {
  ASSERT_NE(CStageScene::Create(), nullptr);
  CCollTestStage stage;
  const uint32_t dwType = stage.AddType(S_COLL_TYPE{2, 0, 2, 0, 1, 0, 0});
  S_COLL_PIECE* pWall = stage.AddPiece(P4(1000, 0, 900), P4(1100, 200, 1600), dwType);
  S_STAGE_GROUP_STATE group{};
  group.fHitPoints = group.fMaxHitPoints = 100.0f;
  // The hit points belong to the group and not to the piece, so the case reads the damage from
  // this local.
  pWall->pGroup = &group;
  stage.SetFlagEverywhere(4);
  stage.Build();
  stage.InstallCellMaps();
  tools::COplWriter writer;
  writer.aTypes.resize(dwType + 1);
  writer.aTypes[dwType].hitResponse = 1;
  writer.aTypes[dwType].kind = 3;
  writer.aParts.push_back(tools::MakeOplPart(0));
  m_Opl = writer.Build();
  ASSERT_NE(COpl::Create(), nullptr);
  ASSERT_TRUE(COpl::Get()->BindSections(m_Opl.data(), m_Opl.size()));
  CFlatLandscape ground;
  ground.Lay(0);

  struct S_CASE {
    uint32_t dwFlags;
    float fHitPoints;
  };
  // The damage byte of 40 counts a quarter against objects: 100 - 10 = 90, or 100 - 20 = 80 with
  // the siege flag. Without the object flag the wall is not touched.
  for (const S_CASE& c : {S_CASE{kBulletHitsObjects, 90.0f}, S_CASE{kBulletHitsObjects | kBulletSiegeDouble, 80.0f},
                          S_CASE{0, 100.0f}}) {
    group.fHitPoints = 100.0f;
    m_Effects.aSparks.clear();
    m_Effects.pImpactObject = nullptr;
    m_pBullets->Reset();
    Row(kTypeShot).dwFlags = c.dwFlags;
    Row(kTypeShot).attack.aHit[0].byBaseDamage = 40;
    Row(kTypeShot).attack.abyHitSpark[0] = 5;
    InstallTable();
    S_BULLET_LAUNCH launch = Along(800.0f);
    launch.vPos[2] = launch.vPrevPos[2] = 1250.0f;
    FireBullet(m_pBullets.get(), kTypeShot, launch);
    // Twenty steps of 30 carry the shot from 800 to 1400, through the wall between 1000 and 1100.
    // It is in contact for several frames, so a loss of more than one hit's worth would show that
    // the struck object was not remembered.
    for (int f = 0; f < 20; ++f) Update();
    EXPECT_EQ(Live(), 1u) << c.dwFlags << ": it flies on";
    EXPECT_EQ(group.fHitPoints, c.fHitPoints) << c.dwFlags << ": a quarter of the damage byte, once";
    const bool bHit = (c.dwFlags & kBulletHitsObjects) != 0;
    EXPECT_EQ(m_Effects.aSparks.size(), bHit ? 1u : 0u) << c.dwFlags;
    if (bHit && !m_Effects.aSparks.empty()) {
      EXPECT_EQ(m_Effects.aSparks[0], (std::pair<const void*, uint32_t>{pWall, 5}));
      EXPECT_EQ(m_Effects.pImpactObject, pWall) << "the struck object picks the impact effect";
    }
  }
  // The fixture's TearDown removes the part list and the piece manager but not the stage scene, so
  // this case destroys what it created.
  CStageScene::Destroy();
}

// --- emitters ----------------------------------------------------------------------------

TEST_F(BulletWorldTest, ATurretsTimedRecordFiresAtZeroTenAndTwenty) {
  RegisterActorBattleServices();
  const float vPos[4] = {1000.0f, 200.0f, 1000.0f, 1.0f};
  const float vDir[4] = {0.0f, 0.0f, 600.0f, 0.0f};
  ASSERT_TRUE(AddTimedBulletRecord(vPos, vDir, 0x4));
  std::vector<int> aFired;
  // A shot shows as a new trail. The record lasts 30 frames and fires every tenth, at 0, 10 and
  // 20; frame 30 is already past its end. Its own effect plays 15 times in that span.
  for (int f = 0; f < 40; ++f) {
    const size_t n = m_Effects.aTrails.size();
    Update();
    if (m_Effects.aTrails.size() != n) aFired.push_back(f);
  }
  EXPECT_EQ(aFired, (std::vector<int>{0, 10, 20}));
  EXPECT_EQ(m_Effects.nEmitterEffects, 15);
  EXPECT_EQ(m_pBullets->m_aEmitters[0].m_bActive, 0);
  const CBullet& shot = m_pBullets->m_aBullets[0];
  EXPECT_EQ(shot.m_wType, kBulletTypeEmitter);
  EXPECT_EQ(shot.m_bSideMask, 0x4);
  // The emitter row has speed 0 and takes the caller's, so the 10 comes from the direction's
  // length of 600.
  EXPECT_NEAR(shot.m_vVelocity[2], 10.0f, 1e-5f) << "the direction's length / 60";
}

TEST_F(BulletWorldTest, TenEmittersAtMost) {
  const float v[4] = {};
  for (uint32_t i = 0; i < CBulletWorld::kEmitterCount; ++i) {
    S_BULLET_EMITTER* e = m_pBullets->AddTimedRecord(v, v, 0);
    // Records fill from the first slot up, and an eleventh request gets null rather than replacing
    // a running one.
    ASSERT_EQ(e, &m_pBullets->m_aEmitters[i]);
    EXPECT_EQ(e->m_nDuration, 30);
  }
  EXPECT_EQ(m_pBullets->AddTimedRecord(v, v, 0), nullptr);
  Update();
  EXPECT_EQ(Live(), 0u) << "a direction without length fires nothing";
}

// --- rows that would never let the frame end -----------------------------------------------

TEST_F(BulletWorldTest, FollowUpsThatEndAtOnceDoNotHoldTheFrame) {
  // A life of 0 ends the bullet on its first step, and its follow-up is the same type. A walk that
  // kept stepping each new bullet in the same frame would never finish, so one must be left
  // waiting for the next frame.
  Row(kTypeLoop).attack.aHit[0].byEndFrame = 0;
  Row(kTypeLoop).dwFlags = kBulletFollowUp;
  Row(kTypeLoop).byFollowUp = kTypeLoop;
  InstallTable();
  FireBullet(m_pBullets.get(), kTypeLoop, Along(1000.0f));
  Update();
  EXPECT_EQ(Live(), 1u) << "the chain goes on next frame";
}

}  // namespace
