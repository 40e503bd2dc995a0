// Combat on the writer-built mini stage: officers built in the actor world with the
// unit motion set the motion manager loads from the stage's archive, body models of a
// writer-built skeleton linked into a model world, and the bullet world flying over the
// stage's ramp. A swing hits once per window, its damage lands and a reaction is
// queued; a spread bow's arrow hits; the hits reach the AI doubles (last attacker, the
// defeat notice) and the player's last-hit record.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actor/combat/attack_hits.h"
#include "actor/combat/attack_projectiles.h"
#include "actor/core/act_kinds.h"
#include "actor/scene/act_model_world.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/services/actor_ai_services.h"
#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/model_obj.h"
#include "actor/resources/act_file_ids.h"
#include "actor/resources/motion_data_mgr.h"
#include "actor/action/act_normal_stage3.h"
#include "app/archive/link_data_archive.h"
#include "battle/core/battle_state.h"
#include "battle/troops/player_info.h"
#include "engine/system/byte_array_stream.h"
#include "tests/stage/mini_stage_fixture.h"
#include "tests/support/doubles/battle_ai_services_double.h"
#include "tools/actor/act_table_writer.h"
#include "tools/engine/m1g_builder.h"
#include "tools/actor/motion_pack_writer.h"
#include "view/terrain/landscape.h"

namespace {

constexpr uint32_t kMiniCombatBones = 43;
constexpr int32_t kMiniCombatSet = 5;
constexpr int16_t kSwordsman = 3;  // side 0
constexpr int16_t kFoe = 12;       // side 1
constexpr int16_t kBowman = 20;    // side 0, a spread bow
constexpr int16_t kSwing = 320;    // entry 0 sweeps volume kind 20 (bone 20) in frames 0-10
constexpr int16_t kVolley = 330;   // entry 0 launches the arrow type
constexpr int16_t kBowString = 321;  // a bow officer's string attack: the same launch
constexpr uint32_t kArrow = 100;

S_MATRIX44 MiniCombatAt(float x, float y, float z) {
  S_MATRIX44 m = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

class CMiniCombatActorAi final : public IActorAiServices {
 public:
  bool GetOfficerAiLevel(uint32_t, uint8_t*) override { return false; }
  void SetOfficerLastAttacker(uint32_t dwTarget, uint32_t dwAttacker) override {
    m_aCalls.push_back({dwTarget, dwAttacker});
  }
  std::vector<std::array<uint32_t, 2>> m_aCalls;
};

class CMiniCombatBattleAi final : public CBattleAiServicesDouble {
 public:
  void OnOfficerDefeated(uint32_t dwDefeater, uint32_t dwDefeated, bool bAttached, bool bWithdrawn) override {
    m_aLog.push_back(std::to_string(dwDefeater) + " " + std::to_string(dwDefeated) + " " + std::to_string(bAttached) +
                     " " + std::to_string(bWithdrawn));
  }
  std::vector<std::string> m_aLog;
};

class AttackMiniStageTest : public stage_test::MiniStageTest {
 protected:
  void SetUp() override {
    MiniStageTest::SetUp();
    stage_test::S_MINI_STAGE_OPTIONS o;
    o.nStage = 2;
    std::map<uint32_t, std::vector<uint8_t>> files = MiniStageFiles(o);
    files[kUnitMotionFileBase + kMiniCombatSet] = UnitFile();
    OpenMiniStage(o, files);
    ASSERT_TRUE(StageInit(m_pStage));
    ASSERT_NE(g_pLandscape, nullptr);

    m_Motions.Init();
    uint8_t* pFile = LoadLinkDataFile(kUnitMotionFileBase + kMiniCombatSet, nullptr, 0, 0);
    ASSERT_NE(pFile, nullptr);
    ASSERT_TRUE(m_Motions.AddEntry(kMiniCombatSet, pFile, GetLinkDataFileSize(kUnitMotionFileBase + kMiniCombatSet)));
    m_Motions.CreatePending();
    m_pUnit = m_Motions.FindResource(kMiniCombatSet);
    ASSERT_NE(m_pUnit, nullptr);

    std::vector<S_BULLET_DATA_ROW> bullets(kBulletTypeCount);
    for (S_BULLET_DATA_ROW& row : bullets) {
      row.attack.aHit[0].byVolumeKind = 0xff;
      row.attack.aHit[0].byEndFrame = 60;  // lifetime
      row.attack.aHit[1].byVolumeKind = 0xff;
      row.attack.abyHitSpark[0] = row.attack.abyHitSpark[1] = 0xff;
      row.attack.byAttackLevel = 3;
      row.byLaunchEffect = 0xff;
      row.bySound = 0xff;
    }
    bullets[kArrow].attack.aHit[0].byBaseDamage = 40;
    bullets[kArrow].bySpeed = 30;
    bullets[kArrow].wRadius = 10;
    const std::vector<uint8_t> table = tools::BuildBulletDataFile(bullets);
    SetBulletDataTable(table.data(), table.size());

    tools::M1gFile model;
    model.bGeometry = true;
    model.meshGroups.push_back(tools::M1gMeshGroup{});
    tools::M1gSkeleton skeleton;
    for (uint32_t i = 0; i < kMiniCombatBones; ++i) {
      skeleton.boneMap.push_back(static_cast<int16_t>(i));
      skeleton.restPoses.push_back(tools::M1gRestPose(i == 0 ? -1 : 0, 0.0f, 0.0f, 0.0f));
    }
    model.skeletons.push_back(skeleton);
    const std::vector<uint8_t> abyModel = tools::BuildM1g(model);
    zeb2::CByteArrayInputStream stream;
    ASSERT_TRUE(stream.Open(abyModel.data(), 0, static_cast<uint32_t>(abyModel.size())));
    m_pSkeleton = m_pScene->LoadModelData(&stream, false);
    ASSERT_NE(m_pSkeleton, nullptr);

    m_pState = std::make_unique<CBattleState>();
    m_pState->m_Side[0].m_dwHostileMask = 1u << 1;
    m_pState->m_Side[1].m_dwHostileMask = 1u << 0;
    m_pSavedState = g_pBattleState;
    g_pBattleState = m_pState.get();
    SetActBattleState(m_pState.get());
    m_pWorld = std::make_unique<CActWorld>();
    m_pWorld->ResetAll();
    m_pModels = std::make_unique<CActModelWorld>();
    m_pBullets = std::make_unique<CBulletWorld>();
    m_pBullets->Reset();
    m_Mgr.m_pActWorld = m_pWorld.get();
    m_Mgr.m_pModelWorld = m_pModels.get();
    m_Mgr.m_pBulletWorld = m_pBullets.get();
    SetBattleActionMgr(&m_Mgr);
    SetActFrameStep(1.0f);
    m_Work.m_pActionMgr = &m_Mgr;
    RegisterActorAiServices(&m_ActorAi);
    RegisterBattleAiServices(&m_BattleAi);
    m_nSavedOfficer = GetPlayerInfo().m_Player[0].m_nOfficer;
    m_nSavedLastHit = GetPlayerInfo().m_Player[0].m_nLastHitOfficer;
    GetPlayerInfo().m_Player[0].m_nOfficer = kSwordsman;
    GetPlayerInfo().m_Player[0].m_nLastHitOfficer = -1;

    m_pSwordsman = Officer(kSwordsman, kActKindOfficer, 0, 800.0f, 600.0f, &m_aEntry[0]);
    m_pFoe = Officer(kFoe, kActKindOfficer, 1, 800.0f, 700.0f, &m_aEntry[1]);
    m_pFoe->m_fYaw = 3.14159265f;
    m_aEntry[0].m_pNext = &m_aEntry[1];
    m_pModels->m_pHead = &m_aEntry[0];
    m_pModels->m_pActorEnd = nullptr;
  }
  void TearDown() override {
    for (CModelObj& entry : m_aEntry) {
      entry.m_Model.pModelData = nullptr;
      entry.m_Model.pNodeMatrices = nullptr;
    }
    if (m_pModels != nullptr) {
      m_pModels->m_pHead = nullptr;
      m_pModels->m_pActorEnd = nullptr;
    }
    if (m_pWorld != nullptr) m_pWorld->DeactivateAll();
    if (m_pBullets != nullptr) m_pBullets->Clear();
    GetPlayerInfo().m_Player[0].m_nOfficer = m_nSavedOfficer;
    GetPlayerInfo().m_Player[0].m_nLastHitOfficer = m_nSavedLastHit;
    RegisterBattleAiServices(nullptr);
    RegisterActorAiServices(nullptr);
    SetBattleActionMgr(nullptr);
    SetActBattleState(nullptr);
    g_pBattleState = m_pSavedState;
    ClearBulletDataTable();
    m_Motions.Shutdown();
    if (m_pSkeleton != nullptr) m_pSkeleton->Release();
    MiniStageTest::TearDown();
  }

  // The motion set: the swing (bone 20, frames 0-10, base damage 30) and the bow's
  // launch (its arrow type from frame 0 on, every frame).
  static std::vector<uint8_t> UnitFile() {
    tools::UnitMotionFile unit;
    S_ATTACK_ROW swing{};
    swing.aHit[0].byVolumeKind = 20;
    swing.aHit[0].byStartFrame = 0;
    swing.aHit[0].byEndFrame = 10;
    swing.aHit[0].byBaseDamage = 30;
    swing.aHit[1].byVolumeKind = 0xff;
    swing.abyProjectile[0][0] = swing.abyProjectile[1][0] = 0xff;
    swing.abyHitSpark[0] = swing.abyHitSpark[1] = 0xff;
    swing.byAttackLevel = 3;
    S_ATTACK_ROW volley = swing;
    volley.adwFlags[0] = 1u << 23;
    volley.aHit[0].byVolumeKind = 8;
    volley.aHit[0].byEndFrame = 0;
    volley.abyProjectile[0][0] = static_cast<uint8_t>(kArrow);
    std::memcpy(unit.abyAttackRows.data() + (kSwing - kFirstAttackMotion) * sizeof(S_ATTACK_ROW), &swing,
                sizeof(swing));
    std::memcpy(unit.abyAttackRows.data() + (kVolley - kFirstAttackMotion) * sizeof(S_ATTACK_ROW), &volley,
                sizeof(volley));
    std::memcpy(unit.abyAttackRows.data() + (kBowString - kFirstAttackMotion) * sizeof(S_ATTACK_ROW), &volley,
                sizeof(volley));
    return tools::BuildUnitMotionFile(unit);
  }

  // An officer of the kind on the ramp's ground at (x, z), with a body entry when given.
  CActData* Officer(int16_t nNumber, int32_t nKind, uint32_t dwSide, float x, float z, CModelObj* pEntry) {
    CActData* p = m_pWorld->CreateKindInOfficerSlot(static_cast<uint32_t>(nNumber), nKind);
    EXPECT_NE(p, nullptr);
    if (p == nullptr) return nullptr;
    p->Activate();
    p->m_nActKind = nKind;
    p->m_nOfficer = nNumber;
    p->m_pUnitData = m_pUnit;
    p->m_bUnitClass = p->m_bUnitType = 10;
    p->m_fAttack = p->m_fDefense = 100.0f;
    p->m_Life = {200.0f, 200.0f, 200.0f};
    p->m_nNextMotion = -1;
    float fGround = 0.0f;
    EXPECT_TRUE(g_pLandscape->GetHeightAt(S_VECTOR4{x, 0.0f, z, 1.0f}, &fGround));
    p->m_vPos[0] = x;
    p->m_vPos[1] = fGround;
    p->m_vPos[2] = z;
    p->m_vPos[3] = 1.0f;
    m_pState->m_OfficerEntry[nNumber].m_dwSide = dwSide;
    m_pWorld->m_ActorList.Append(p);
    if (pEntry != nullptr) {
      const uint32_t e = static_cast<uint32_t>(pEntry - m_aEntry);
      m_aNodes[e].assign(kMiniCombatBones, MiniCombatAt(x, fGround, z));
      pEntry->m_Model.pModelData = m_pSkeleton;
      pEntry->m_Model.pNodeMatrices = m_aNodes[e].data();
      pEntry->m_wFlags = kEntryInUse | kEntryNodesComplete;
      pEntry->m_bKind = kEntryKindBody;
      pEntry->m_pOwner = p;
      p->m_pModelObj = pEntry;
    }
    return p;
  }

  // One frame of the swing: bone 20 stands 100 to the swordsman's left at chest height
  // and moves 12 a frame along z, so its 200-long segment sweeps through the foe.
  void SwingFrame(uint32_t dwFrame) {
    const float* v = m_pSwordsman->m_vPos;
    m_aNodes[0][20] = MiniCombatAt(v[0] - 100.0f, v[1] + 40.0f, v[2] + 20.0f + 12.0f * static_cast<float>(dwFrame));
    m_pSwordsman->m_fMotionFrame = static_cast<float>(dwFrame);
    ProcessAttackHits(&m_Work);
  }
  float FoeLoss() const { return 200.0f - m_pFoe->m_Life.m_fLife; }

  CMotionDataMgr m_Motions;
  const CUnitMotionData* m_pUnit = nullptr;
  zeb2::CModelData* m_pSkeleton = nullptr;
  std::unique_ptr<CBattleState> m_pState;
  CBattleState* m_pSavedState = nullptr;
  std::unique_ptr<CActWorld> m_pWorld;
  std::unique_ptr<CActModelWorld> m_pModels;
  std::unique_ptr<CBulletWorld> m_pBullets;
  CActionMgr m_Mgr;
  S_ATTACK_HIT_WORK m_Work;
  CModelObj m_aEntry[2];
  std::vector<S_MATRIX44> m_aNodes[2];
  CMiniCombatActorAi m_ActorAi;
  CMiniCombatBattleAi m_BattleAi;
  int32_t m_nSavedOfficer = 0;
  int32_t m_nSavedLastHit = 0;
  CActData* m_pSwordsman = nullptr;
  CActData* m_pFoe = nullptr;
};

TEST_F(AttackMiniStageTest, ASwingHitsOncePerWindowLandsItsDamageAndQueuesAReaction) {
  m_pSwordsman->m_nMotion = kSwing;
  m_pSwordsman->m_fMotionSpeed = 1.0f;
  std::vector<float> aLossAfterFrame;
  for (uint32_t f = 0; f <= 14; ++f) {
    SwingFrame(f);
    aLossAfterFrame.push_back(FoeLoss());
  }
  ASSERT_EQ(m_ActorAi.m_aCalls.size(), 1u) << "one hit in the window although the sweep stays in the body";
  EXPECT_EQ(m_ActorAi.m_aCalls[0], (std::array<uint32_t, 2>{uint32_t(kFoe), uint32_t(kSwordsman)}));
  EXPECT_EQ(aLossAfterFrame[0], 0.0f) << "the first attack frame only stores the pose";
  EXPECT_GT(FoeLoss(), 0.0f);
  EXPECT_NE(m_pFoe->m_nNextMotion, -1) << "the foe's reaction is queued";
  EXPECT_EQ(GetPlayerInfo().m_Player[0].m_nLastHitOfficer, kFoe);
  EXPECT_TRUE(m_BattleAi.m_aLog.empty());

  // The window closed and its memory with it: the next swing hits again, once.
  const float fAfterFirst = FoeLoss();
  for (uint32_t f = 0; f <= 14; ++f) SwingFrame(f);
  EXPECT_EQ(m_ActorAi.m_aCalls.size(), 2u);
  EXPECT_GT(FoeLoss(), fAfterFirst);

  // Without the entry's memory the same window would strike on every frame it touches.
  for (uint32_t f = 0; f <= 14; ++f) {
    m_aEntry[0].m_aHitMemory[0] = S_HIT_MEMORY{};
    SwingFrame(f);
  }
  EXPECT_GT(m_ActorAi.m_aCalls.size(), 4u);
}

TEST_F(AttackMiniStageTest, TheDefeatingHitReachesTheBattleAiAsDefeaterDefeatedAttachedWithdrawn) {
  m_pSwordsman->m_nMotion = kSwing;
  m_pSwordsman->m_fMotionSpeed = 1.0f;
  m_pFoe->m_Life = {200.0f, 1.5f, 1.5f};
  for (uint32_t f = 0; f <= 12; ++f) SwingFrame(f);
  EXPECT_LT(m_pFoe->m_Life.m_fLife, 1.0f);
  EXPECT_EQ(m_BattleAi.m_aLog, (std::vector<std::string>{"3 12 0 0"}));
  ASSERT_EQ(m_ActorAi.m_aCalls.size(), 1u);
  EXPECT_EQ(m_ActorAi.m_aCalls[0], (std::array<uint32_t, 2>{uint32_t(kFoe), uint32_t(kSwordsman)}));
}

TEST_F(AttackMiniStageTest, ASpreadBowsArrowFliesOverTheRampAndHits) {
  // The bow stands 500 downhill of the foe along the ramp (x), inside the cell maps'
  // playfield; its arrow leaves 100 above the bow's feet, aimed 7 degrees down so that
  // it meets the foe's body below its head and above the rising ground.
  CActData* pBow = Officer(kBowman, kActKindSpreadBow, 0, 300.0f, 700.0f, nullptr);
  ASSERT_NE(pBow, nullptr);
  pBow->m_nMotion = kVolley;
  pBow->m_fMotionFrame = 0.0f;
  pBow->m_fMotionSpeed = 1.0f;
  pBow->m_fYaw = 3.14159265f * 0.5f;  // along +x
  ActAimPitch(pBow) = 0.12f;  // pitches are positive downwards
  ProcessModellessProjectiles(&m_Work);
  ASSERT_EQ(m_pBullets->m_Live.Count(), 1u);
  const CBullet* pArrow = m_pBullets->m_Live[0];
  EXPECT_EQ(pArrow->m_wType, kArrow);
  EXPECT_EQ(pArrow->m_nOwner, kBowman);
  EXPECT_FLOAT_EQ(pArrow->m_vPos[1], pBow->m_vPos[1] + 100.0f);

  pBow->m_fMotionFrame = 5.0f;  // past the launch window: one arrow only
  for (int f = 0; f < 40 && m_pBullets->m_Live.Count() > 0; ++f) {
    ProcessModellessProjectiles(&m_Work);
    m_pBullets->Update(m_pModels->m_pHead, m_pModels->m_pActorEnd);
  }
  EXPECT_EQ(m_pBullets->m_Live.Count(), 0u) << "the arrow ended on the foe";
  EXPECT_GT(FoeLoss(), 0.0f);
  EXPECT_NE(m_pFoe->m_nNextMotion, -1);
}

TEST_F(AttackMiniStageTest, ABowOfficersStringLaunchesItsVolleyThroughTheHitPass) {
  // A bow unit at charge level 2 with weapon variant 0 fans six arrows from bone 40,
  // which stands 50 ahead of it and 100 up.
  m_pSwordsman->m_bUnitType = 7;
  m_pSwordsman->m_abHeldObject[1] = 21;
  m_pSwordsman->m_Charge.m_cCharge = 2;
  m_pSwordsman->m_nMotion = kBowString;
  m_pSwordsman->m_fMotionFrame = 0.0f;
  m_pSwordsman->m_fMotionSpeed = 1.0f;
  const float* v = m_pSwordsman->m_vPos;
  m_aNodes[0][40] = MiniCombatAt(v[0], v[1] + 100.0f, v[2] - 50.0f);
  ProcessAttackHits(&m_Work);
  ASSERT_EQ(m_pBullets->m_Live.Count(), 6u);
  for (CBullet* b : m_pBullets->m_Live) {
    EXPECT_EQ(b->m_wType, kArrow);
    EXPECT_EQ(b->m_nOwner, kSwordsman);
    EXPECT_EQ(b->m_cNode, 40);
  }
  // One launch a frame while the entry is active: the window of frame 0 is over.
  m_pSwordsman->m_fMotionFrame = 3.0f;
  ProcessAttackHits(&m_Work);
  EXPECT_EQ(m_pBullets->m_Live.Count(), 6u);
}

}  // namespace
