// Tactics over a real actor world, bullet world (with a writer-built bullet table) and
// reserve: who may start one, what each type does, the tactic actors' fires frame by
// frame, their end, the full pool, the resume from a restored snapshot and the stop
// when the owner leaves play.
#include "actor/act_tactics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/scene/act_reserve.h"
#include "actor/core/act_snapshot.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/services/actor_effect_services.h"
#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/unit_motion_data.h"
#include "actor/kinds/act_data_ops.h"
#include "actor/action/act_update_action.h"
#include "battle/core/battle_state.h"
#include "battle/services/battle_sound_services.h"
#include "battle/tables/param_tables.h"
#include "tests/support/doubles/battle_sound_services_double.h"
#include "tools/actor/act_table_writer.h"

namespace {

// The sounds and voices a tactic asked for; handles play until stopped.
class CTacticSound : public CBattleSoundServicesDouble {
 public:
  // Handles count up from 500 and stay in the playing set until StopSE removes them. Tests rely on
  // the first handle being 500 when they check which loop was stopped.
  bool PlaySE3D(const float (&vPosition)[4], uint32_t dwSound, uint32_t, uint32_t* pdwHandle, float fVolume,
                float) override {
    aPlayed.push_back({dwSound, vPosition[0], vPosition[1], vPosition[2], fVolume});
    if (pdwHandle != nullptr) *pdwHandle = dwNext;
    playing.insert(dwNext);
    ++dwNext;
    return true;
  }
  bool IsSEPlaying(uint32_t dwHandle) override { return playing.count(dwHandle) != 0; }
  void StopSE(uint32_t dwHandle) override {
    adwStopped.push_back(dwHandle);
    playing.erase(dwHandle);
  }
  void MoveSE(uint32_t dwHandle, const float (&vPosition)[4]) override {
    aMoves.push_back({dwHandle, vPosition[0], vPosition[1], vPosition[2], 0.0f});
  }
  void PlayUnitVoice(uint32_t dwSet, uint32_t dwKind, const float (&)[4]) override {
    aVoices.push_back({dwSet, dwKind});
  }
  // Shared by two lists with different meanings: dw is a sound number in aPlayed but a handle in
  // aMoves, where f is only filled with 0.
  struct S_CALL {
    uint32_t dw;
    float x, y, z, f;
  };
  std::vector<S_CALL> aPlayed, aMoves;
  std::vector<std::pair<uint32_t, uint32_t>> aVoices;
  std::vector<uint32_t> adwStopped;
  std::set<uint32_t> playing;
  uint32_t dwNext = 500;
};

class CTacticEffects : public IActorEffectServices {
 public:
  bool HasActionEffect(const CActData*, uint32_t) override { return false; }
  bool StartActionEffect(CActData*, uint32_t) override { return false; }
  void NotifyMotionChange(CActData*, int16_t) override {}
  void PlayTacticStartEffect(CActData* pActor) override { apStarted.push_back(pActor); }
  std::vector<CActData*> apStarted;
};

// The replaced operations are plain function pointers made from lambdas without captures, so they
// cannot reach the fixture and look skills up here. The key is an actor's address, which a later
// test's world may reuse, so SetUp and TearDown both clear the map.
std::map<const CActData*, std::set<uint32_t>>& TacticSkills() {
  static std::map<const CActData*, std::set<uint32_t>> s_Skills;
  return s_Skills;
}
std::vector<const CActData*>& TacticVibrations() {
  static std::vector<const CActData*> s_Calls;
  return s_Calls;
}

const S_ACT_DATA_OPS* TacticTestOps() {
  // Starts from the officer's own operations and replaces two of them, so everything else behaves
  // as in play. Being static, the table outlives every actor that is handed its address.
  static const S_ACT_DATA_OPS s_Ops = [] {
    S_ACT_DATA_OPS ops = *static_cast<const S_ACT_DATA_OPS*>(GetActKindOps(kActKindOfficer));
    ops.pfnHasSkill = [](CActData* p, uint32_t dwSkill) {
      auto it = TacticSkills().find(p);
      return it != TacticSkills().end() && it->second.count(dwSkill) != 0;
    };
    ops.pfnSetVibration = [](CActData* p, uint32_t a, uint32_t b, uint32_t c) {
      // Only a call with exactly 60, 40 and 200 is recorded, so a test that counts the entries
      // checks the arguments too.
      if (a == 60 && b == 40 && c == 200) TacticVibrations().push_back(p);
    };
    return ops;
  }();
  return &s_Ops;
}

// One fired bullet as the bullet world holds it.
struct S_SHOT {
  uint32_t dwType;
  float x, y, z;
  // Taken from the velocity's y component, so its size depends on the bullet speed; the tests look
  // only at its sign.
  float fDirY;
  int32_t nOwner;
  int32_t nLevel;
  uint32_t dwMask;
};

class ActTacticsTest : public testing::Test {
 protected:
  void SetUp() override {
    // One update counts as one frame, which lets the tests use the number of updates as a tactic's
    // age.
    SetActFrameStep(1.0f);
    std::vector<S_BULLET_DATA_ROW> aRows(kBulletTypeCount, S_BULLET_DATA_ROW{});
    for (S_BULLET_DATA_ROW& row : aRows) {
      // A level other than 0, so that arrows forced to level 0 by skill 34 can be told from those
      // that keep the table's level.
      row.attack.byAttackLevel = 3;
      row.attack.abyHitSpark[0] = 0xff;
      row.byLaunchEffect = 0xff;
      row.bySound = 0xff;
      row.attack.aHit[0].byEndFrame = 0xff;
      row.bySpeed = 10;
      row.dwFlags = kBulletCallerSpeed;
    }
    // The member keeps the table's bytes alive for the whole test; TearDown unregisters them
    // before the vector goes.
    m_Table = tools::BuildBulletDataFile(aRows);
    SetBulletDataTable(m_Table.data(), m_Table.size());

    m_pState = std::make_unique<CBattleState>();
    SetActBattleState(m_pState.get());
    m_pWorld = std::make_unique<CActWorld>();
    m_pWorld->ResetAll();
    m_pBullets = std::make_unique<CBulletWorld>();
    m_pBullets->Reset();
    m_pReserve = std::make_unique<CActReserve>();
    m_Mgr.m_pActWorld = m_pWorld.get();
    m_Mgr.m_pBulletWorld = m_pBullets.get();
    m_Mgr.m_pReserve = m_pReserve.get();
    SetBattleActionMgr(&m_Mgr);
    RegisterBattleSoundServices(&m_Sound);
    RegisterActorEffectServices(&m_Effects);
    m_pPool = std::make_unique<CActTechPool>();
    // The pool is reset before it becomes the active one, because the hooks registered next take
    // no pool argument and work on the active pool.
    ResetTactics(m_pPool.get());
    SetActiveTechPool(m_pPool.get());
    RegisterActorTacticHooks();
    TacticSkills().clear();
    TacticVibrations().clear();
    m_Rows = std::make_unique<CUnitMotionData>();
  }
  // The hooks go first so that nothing can start or stop a tactic through them during the
  // shut-down. The pool is cleared while the sound services are still registered, since clearing
  // it stops the loops that are playing.
  void TearDown() override {
    GetActUpdateHooks().pfnStartTactic = nullptr;
    SetActResumeTacticHook(nullptr);
    SetActStopTacticHook(nullptr);
    ClearTactics(m_pPool.get());
    SetActiveTechPool(nullptr);
    RegisterActorEffectServices(nullptr);
    RegisterBattleSoundServices(nullptr);
    SetBattleActionMgr(nullptr);
    SetActBattleState(nullptr);
    ClearBulletDataTable();
    TacticSkills().clear();
  }

  // An active officer of the side with the tactic type at the position.
  CActData* Officer(int32_t n, uint32_t dwType, uint32_t dwSide = 0, float x = 0.0f, float z = 0.0f,
                    std::set<uint32_t> skills = {}) {
    // The number n serves as world slot, officer number and index of the side entry, so tests can
    // recognise an actor by the owner number on its bullets. The height of 40 set below is the
    // base of every expected bullet height: 540, 40 and 140.
    CActData* p = &m_pWorld->m_aOfficer[n];
    p->SetOps(TacticTestOps());
    p->Activate();
    p->m_nOfficer = static_cast<int16_t>(n);
    p->m_nActKind = kActKindOfficer;
    p->m_vPos[0] = x;
    p->m_vPos[1] = 40.0f;
    p->m_vPos[2] = z;
    p->m_vPos[3] = 1.0f;
    p->m_Life = {100.0f, 100.0f, 100.0f};
    p->m_nSpecialMode = dwType;
    p->m_nNextMotion = -1;
    p->m_pUnitData = m_Rows.get();
    // Written straight into the fixture's state, so the helper also works while no battle state is
    // registered, as the full-pool test needs.
    m_pState->m_OfficerEntry[n].m_dwSide = dwSide;
    m_pWorld->m_ActorList.Append(p);
    TacticSkills()[p] = std::move(skills);
    return p;
  }

  // The bullets fired since the last call (the bullet world is emptied after reading).
  std::vector<S_SHOT> TakeShots() {
    std::vector<S_SHOT> a;
    // The fields are copied out first because the Clear below empties the world these pointers
    // lead into. Emptying it after each reading is what lets Run assign shots to single frames.
    for (CBullet* b : m_pBullets->m_Live) {
      a.push_back({b->m_wType, b->m_vPos[0], b->m_vPos[1], b->m_vPos[2], b->m_vVelocity[1], b->m_nOwner,
                   b->m_nAttackLevel, b->m_bSideMask});
    }
    m_pBullets->Clear();
    return a;
  }
  // Runs frames; the shots of each frame.
  std::vector<std::vector<S_SHOT>> Run(int nFrames) {
    std::vector<std::vector<S_SHOT>> a;
    // Only the tactics are stepped, not the bullet world, so each shot is seen at the place where
    // it was fired. Index f holds the shots of update f + 1.
    for (int f = 0; f < nFrames; ++f) {
      UpdateTactics(m_pPool.get());
      a.push_back(TakeShots());
    }
    return a;
  }

  std::vector<uint8_t> m_Table;
  std::unique_ptr<CBattleState> m_pState;
  std::unique_ptr<CActWorld> m_pWorld;
  std::unique_ptr<CBulletWorld> m_pBullets;
  std::unique_ptr<CActReserve> m_pReserve;
  std::unique_ptr<CActTechPool> m_pPool;
  std::unique_ptr<CUnitMotionData> m_Rows;
  CActionMgr m_Mgr;
  CTacticSound m_Sound;
  CTacticEffects m_Effects;
};

TEST_F(ActTacticsTest, DurationsByTypeAndSkills) {
  CActData* p = Officer(1, 0);
  // Skill 49 adds the base time once, and 49 with 50 adds it twice: type 1 goes from 900 to 1800
  // to 2700 frames.
  const float afBase[5] = {600, 900, 600, 300, 300};
  for (uint32_t t = 0; t < 5; ++t) {
    TacticSkills()[p] = {};
    EXPECT_EQ(GetTacticDuration(p, t), afBase[t]) << t;
    TacticSkills()[p] = {49};
    EXPECT_EQ(GetTacticDuration(p, t), 2 * afBase[t]) << t;
    TacticSkills()[p] = {49, 50};
    EXPECT_EQ(GetTacticDuration(p, t), 3 * afBase[t]) << t;
  }
  // Only types 0 to 4 have a duration; a number past them gives 0 instead of reading beyond the
  // table.
  EXPECT_EQ(GetTacticDuration(p, 5), 0.0f);
}

TEST_F(ActTacticsTest, WhoMayStartATactic) {
  m_Rows->m_aMotionRows[7].adwFlags[0] = 1u << 4;  // a motion that allows a tactic
  struct S_CASE {
    const char* pszName;
    bool bPlayer;
    int8_t cStock;
    uint32_t dwExtraFlags;
    int16_t nMotion;
    int32_t nKind;
    bool bStarts;
  };
  const S_CASE aCases[] = {
      {"computer officer", false, 0, 0, 0, kActKindOfficer, true},
      {"computer animal", false, 0, 0, 0, kActKindWolf, false},
      {"player in an allowing motion", true, 1, 0, 7, kActKindOfficer, true},
      {"player without stock", true, 0, 0, 7, kActKindOfficer, false},
      {"player blocked by flag 23", true, 1, 1u << 23, 7, kActKindOfficer, false},
      {"player in another motion", true, 1, 0, 8, kActKindOfficer, false},
  };
  // Every case gets a fresh officer, so a timer started by one case cannot make the next one look
  // started.
  int n = 10;
  for (const S_CASE& c : aCases) {
    CActData* p = Officer(n++, kTacticCharge);
    p->m_nActKind = c.nKind;
    p->m_cLevel = c.cStock;
    p->m_nMotion = c.nMotion;
    // The whole flag word is assigned, so a case runs with exactly the flags it lists. Computer
    // officers start with a stock of 0: stock, motion and flag 23 are tried on players only.
    p->m_dwActFlags = (c.bPlayer ? uint32_t{kActFlagPlayer1} : 0u) | c.dwExtraFlags;
    StartTactic(m_pPool.get(), p);
    EXPECT_EQ(p->m_aEffectTimer[kEffectTimerSpecial].fTime > 0.0f, c.bStarts) << c.pszName;
  }
}

TEST_F(ActTacticsTest, AStartSetsTheTimerVoiceVibrationAndEffect) {
  CActData* p = Officer(2, kTacticCharge);
  p->m_Charge.m_cChargeMax = 3;
  StartTactic(m_pPool.get(), p);
  EXPECT_EQ(p->m_aEffectTimer[kEffectTimerSpecial].fTime, 900.0f);
  EXPECT_EQ(p->m_aEffectTimer[kEffectTimerSpecial].fValue, 900.0f);
  ASSERT_EQ(TacticVibrations().size(), 1u);
  ASSERT_EQ(m_Effects.apStarted.size(), 1u);
  EXPECT_GT(p->m_Charge.m_fChargeGauge, 0.0f) << "type 1 fills the charge gauges";
  EXPECT_EQ(m_pPool->Count(), 0u) << "types 0 and 1 make no tactic actor";

  // A computer officer whose unit type has no voice of its own stays silent in a
  // battle; its sound set 0-53 speaks.
  EXPECT_TRUE(m_Sound.aVoices.empty());
  // The unit type table is shared beyond this test, so the old sound set is kept here and put back
  // at the end.
  const int32_t nSavedSet = GetUnitTypeData(5)->m_nWord[S_UNIT_TYPE::kWordSoundSet];
  GetUnitTypeData(5)->m_nWord[S_UNIT_TYPE::kWordSoundSet] = 12;
  CActData* q = Officer(3, kTacticCharge);
  m_pState->m_OfficerEntry[3].m_dwUnitType = 5;
  StartTactic(m_pPool.get(), q);
  ASSERT_EQ(m_Sound.aVoices.size(), 1u);
  EXPECT_EQ(m_Sound.aVoices[0], std::make_pair(12u, 11u));
  GetUnitTypeData(5)->m_nWord[S_UNIT_TYPE::kWordSoundSet] = nSavedSet;
}

TEST_F(ActTacticsTest, BoostMarksTheOfficerTrailsAndNearbyAllies) {
  // Side 0 is hostile to side 1 only, which makes officer 4 a foe and leaves officers 2 and 3 as
  // allies.
  m_pState->m_Side[0].m_dwHostileMask = 1u << 1;
  CActData* p = Officer(1, kTacticBoost, 0, 0, 0, {26, 28});
  // About 1803 units from the owner, so the reach lies between this ally and the one 2121 away.
  // The foe stands only 100 away, which shows that side matters and not just distance.
  CActData* pAlly = Officer(2, 0, 0, 1500, 1000);
  CActData* pFarAlly = Officer(3, 0, 0, 1500, 1500);  // 2121 away
  CActData* pFoe = Officer(4, 0, 1, 100, 0);
  StartTactic(m_pPool.get(), p);
  EXPECT_NE(p->m_dwActFlags & 0x8u, 0u);
  EXPECT_EQ(p->m_fMarkTimer, 600.0f);
  EXPECT_NE(pAlly->m_dwActFlags & 0x8u, 0u);
  EXPECT_EQ(pAlly->m_fMarkTimer, 600.0f);
  EXPECT_EQ(pFarAlly->m_dwActFlags & 0x8u, 0u);
  EXPECT_EQ(pFoe->m_dwActFlags & 0x8u, 0u);
  int nTrails = 0;
  // The whole reserve is searched, so the count of one also proves that the marked ally got no
  // trail of its own.
  for (const CActBlinkTrail& trail : m_pReserve->m_aBlink) {
    if (trail.m_bActive != 0) {
      ++nTrails;
      EXPECT_EQ(trail.m_pOwner, p);
      EXPECT_EQ(trail.m_cCount, 4);
      EXPECT_EQ(trail.m_fDuration, 600.0f);
    }
  }
  EXPECT_EQ(nTrails, 1);
}

TEST_F(ActTacticsTest, VolleyFiresFourArrowsAFireOrEightWithSkill36) {
  for (const auto& [skills, nArrows, fRadius] :
       std::vector<std::tuple<std::set<uint32_t>, size_t, float>>{{{}, 4, 1000.0f}, {{36}, 8, 2000.0f}}) {
    // The second round uses the same officer, so the first volley has to be gone or the pool would
    // not hold exactly one.
    ClearTactics(m_pPool.get());
    CActData* p = Officer(5, kTacticVolley, 0, 300, -200, skills);
    StartTactic(m_pPool.get(), p);
    ASSERT_EQ(m_pPool->Count(), 1u);
    // A tactic fires on its very first update, so a single frame is enough to see one full fire.
    const std::vector<S_SHOT> shots = Run(1)[0];
    ASSERT_EQ(shots.size(), nArrows);
    for (const S_SHOT& s : shots) {
      EXPECT_EQ(s.dwType, 240u);
      EXPECT_EQ(s.y, 540.0f) << "500 above the owner";
      EXPECT_LT(s.fDirY, 0.0f) << "straight down";
      EXPECT_EQ(s.nOwner, 5);
      // Distance on the ground from the owner at (300, -200). No arrow falls nearer than 100; the
      // 0.01 allows for rounding.
      const float d = std::hypot(s.x - 300.0f, s.z + 200.0f);
      EXPECT_GE(d, 100.0f - 0.01f);
      EXPECT_LE(d, fRadius + 0.01f);
    }
  }
}

TEST_F(ActTacticsTest, AVolleyOf600FramesFires60TimesThenEnds) {
  CActData* p = Officer(1, kTacticVolley);
  StartTactic(m_pPool.get(), p);
  ASSERT_EQ(m_Sound.aPlayed.size(), 1u);
  EXPECT_EQ(m_Sound.aPlayed[0].dw, 67u) << "the volley's loop";
  const auto frames = Run(600);
  std::vector<int> firedAt;
  // Ages are counted from 1, so index 0 is age 1. Fires come at 1, 10, 20 and so on to 590, which
  // is 1 + 59 = 60; age 600 ends the tactic without a 61st fire.
  for (size_t f = 0; f < frames.size(); ++f) {
    if (!frames[f].empty()) firedAt.push_back(static_cast<int>(f) + 1);
  }
  ASSERT_EQ(firedAt.size(), 60u);
  EXPECT_EQ(firedAt.front(), 1);
  EXPECT_EQ(firedAt[1], 10);
  EXPECT_EQ(firedAt.back(), 590);
  EXPECT_EQ(m_pPool->Count(), 0u) << "the update reaching 600 ends it";
  EXPECT_FALSE(m_pPool->GetRecord(0)->IsInUse());
  EXPECT_EQ(m_Sound.adwStopped, std::vector<uint32_t>{500}) << "its loop stopped once";
  EXPECT_EQ(m_Sound.aMoves.size(), 60u) << "the loop follows the owner after each fire";
}

TEST_F(ActTacticsTest, VolleyOptionsPickTheArrowTypesAndLevels) {
  // Skill 38: the first arrow of fires 6, 12, 18 ... is type 3.
  CActData* p = Officer(1, kTacticVolley, 0, 0, 0, {38});
  StartTactic(m_pPool.get(), p);
  const auto frames = Run(200);
  int nFire = 0;
  for (const auto& shots : frames) {
    if (shots.empty()) continue;
    ++nFire;
    for (size_t i = 0; i < shots.size(); ++i) {
      // Fire 1 is at age 1 and fire 2 at age 10, so fire 6 falls on age 50. Within these 21 fires
      // the special arrow comes three times.
      const bool bSpecial = i == 0 && nFire % 6 == 0;
      EXPECT_EQ(shots[i].dwType, bSpecial ? 3u : 240u) << "fire " << nFire << " shot " << i;
      EXPECT_EQ(shots[i].nLevel, 3);
    }
  }
  EXPECT_EQ(nFire, 21) << "ages 1, 10, 20 ... 200";

  // Skill 39 with 37 (every 8th fire, interval 5, loop 68) puts 241 on shot 1; skill 34
  // gives the plain arrows level 0.
  ClearTactics(m_pPool.get());
  CActData* q = Officer(2, kTacticVolley, 0, 0, 0, {34, 37, 39});
  StartTactic(m_pPool.get(), q);
  // The first volley's loop is still recorded in the list, so only the last entry belongs to this
  // one.
  EXPECT_EQ(m_Sound.aPlayed.back().dw, 68u);
  const auto frames2 = Run(80);
  nFire = 0;
  for (const auto& shots : frames2) {
    if (shots.empty()) continue;
    ++nFire;
    for (size_t i = 0; i < shots.size(); ++i) {
      // With an interval of 5, fire 8 is at age 35 and fire 16 at age 75. The special arrow keeps
      // the table's level 3 even though skill 34 lowers the plain ones to 0.
      const bool bSpecial = i == 1 && nFire % 8 == 0;
      EXPECT_EQ(shots[i].dwType, bSpecial ? 241u : 240u);
      EXPECT_EQ(shots[i].nLevel, bSpecial ? 3 : 0);
    }
  }
  EXPECT_EQ(nFire, 17) << "ages 1, 5, 10 ... 80";
}

TEST_F(ActTacticsTest, FireTacticSpringsOneFireEvery20Frames) {
  CActData* p = Officer(1, kTacticFire, 0, 1000, 1000);
  StartTactic(m_pPool.get(), p);
  const auto frames = Run(300);
  int nFires = 0;
  for (size_t f = 0; f < frames.size(); ++f) {
    if (frames[f].empty()) continue;
    ++nFires;
    ASSERT_EQ(frames[f].size(), 1u);
    const S_SHOT& s = frames[f][0];
    EXPECT_EQ(s.dwType, 242u);
    EXPECT_EQ(s.y, 40.0f) << "at the owner's height";
    EXPECT_LE(std::hypot(s.x - 1000.0f, s.z - 1000.0f), 500.01f);
    // Index 0 is age 1 and index 19 is age 20. The last fire is at 280, making 1 + 14 = 15,
    // because the update that reaches 300 ends the tactic.
    EXPECT_TRUE(f == 0 || (f + 1) % 20 == 0) << f;
  }
  EXPECT_EQ(nFires, 15);
  EXPECT_EQ(m_pPool->Count(), 0u);
}

TEST_F(ActTacticsTest, RockTacticMakesShotFireCountMod6ABigRock) {
  // Skills 45 and 48: radius 1500, three rocks a fire; shot (count mod 6) is 246.
  CActData* p = Officer(1, kTacticRock, 0, 0, 0, {45, 48});
  StartTactic(m_pPool.get(), p);
  const auto frames = Run(300);
  int nFire = 0;
  for (const auto& shots : frames) {
    if (shots.empty()) continue;
    ++nFire;
    ASSERT_EQ(shots.size(), 3u);
    for (size_t i = 0; i < shots.size(); ++i) {
      // With three rocks a fire, a remainder of 3, 4 or 5 matches no shot. Fire 1 makes shot 1
      // big, fire 2 shot 2, fires 3 to 5 none, and fire 6 shot 0.
      const bool bBig = static_cast<int>(i) == nFire % 6;
      EXPECT_EQ(shots[i].dwType, bBig ? 246u : 245u) << "fire " << nFire << " shot " << i;
      const float d = std::hypot(shots[i].x, shots[i].z);
      EXPECT_GE(d, (bBig ? 200.0f : 100.0f) - 0.01f) << "clear of the owner by twice the rock's radius";
      EXPECT_LE(d, 1500.01f);
    }
  }
  EXPECT_EQ(nFire, 20);
}

TEST_F(ActTacticsTest, AurasBySkills) {
  CActData* p = Officer(1, kTacticCharge, 0, 0, 0, {51, 52, 53, 55});
  p->m_bShipSlot = 0x41;
  // Called directly, so no tactic actor or timer is involved. Four skills yield three bullets
  // here, with no type 251 among them, while m_bShipSlot is 0x41.
  FireTacticAuras(p);
  const std::vector<S_SHOT> shots = TakeShots();
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[0].dwType, 249u);
  EXPECT_EQ(shots[1].dwType, 250u);
  EXPECT_EQ(shots[2].dwType, 252u);
  EXPECT_EQ(shots[0].y, 140.0f);
}

TEST_F(ActTacticsTest, FullPoolStillStartsTimerAndVoice) {
  // Ten tactics fill the pool. A further start must still set the timer and shout, but has no
  // record left for its volley.
  for (int n = 0; n < 10; ++n) StartTactic(m_pPool.get(), Officer(20 + n, kTacticFire));
  ASSERT_EQ(m_pPool->Count(), 10u);
  m_Sound.aVoices.clear();
  // Without a battle state every officer's shout is heard.
  SetActBattleState(nullptr);
  CActData* p = Officer(40, kTacticVolley);
  StartTactic(m_pPool.get(), p);
  EXPECT_EQ(m_pPool->Count(), 10u);
  EXPECT_EQ(p->m_aEffectTimer[kEffectTimerSpecial].fTime, 600.0f);
  EXPECT_EQ(m_Sound.aVoices.size(), 1u);
  // This list was not cleared, so it also shows that the ten fire tactics asked for no positioned
  // sound.
  EXPECT_TRUE(m_Sound.aPlayed.empty()) << "no volley, no loop";
  SetActBattleState(m_pState.get());
}

TEST_F(ActTacticsTest, AnOwnerThatFallsOrLeavesEndsItsTacticActor) {
  CActData* p = Officer(1, kTacticVolley);
  CActData* q = Officer(2, kTacticFire);
  CActData* r = Officer(3, kTacticRock);
  for (CActData* a : {p, q, r}) StartTactic(m_pPool.get(), a);
  ASSERT_EQ(m_pPool->Count(), 3u);
  // Half a point of life already counts as fallen: the test is not for life at or below zero.
  p->m_Life.m_fLife = 0.5f;
  Run(1);
  ASSERT_EQ(m_pPool->Count(), 2u) << "a dead owner's tactic ends, the others go on";
  // The remaining records move up and keep their order. Only the volley had a loop playing, so
  // just one sound is stopped.
  EXPECT_EQ((*m_pPool)[0]->m_nOwner, 2);
  EXPECT_EQ((*m_pPool)[1]->m_nOwner, 3);
  EXPECT_EQ(m_Sound.adwStopped.size(), 1u);

  // Deactivating the owner ends its tactic through the registered stop.
  q->Deactivate();
  ASSERT_EQ(m_pPool->Count(), 1u);
  EXPECT_EQ((*m_pPool)[0]->m_nOwner, 3);
  StopTactic(m_pPool.get(), r);
  EXPECT_EQ(m_pPool->Count(), 0u);
}

TEST_F(ActTacticsTest, TheActionUpdateRequestStartsThroughTheHook) {
  ASSERT_NE(GetActUpdateHooks().pfnStartTactic, nullptr);
  CActData* p = Officer(1, kTacticFire);
  // The hook receives the actor alone; the tactic lands in this pool because SetUp made it the
  // active one.
  GetActUpdateHooks().pfnStartTactic(p);
  EXPECT_EQ(m_pPool->Count(), 1u);
}

TEST_F(ActTacticsTest, ARestoredSpecialTimeResumesItsTactic) {
  CActData* p = Officer(1, kTacticVolley);
  // Of the two values, 215 is the time left, and the resumed tactic must last that long and not
  // the full 600 frames.
  p->m_aEffectTimer[kEffectTimerSpecial] = {600.0f, 215.0f};
  CActSnapshot snapshot;
  snapshot.Capture(m_pWorld.get(), 0);
  const S_SNAP_STAT_RECORD record = snapshot.m_Image.aOfficer[1];

  // A different officer receives the record, so an owner number of 2 proves that the tactic is
  // tied to the restored actor and not to the captured one.
  CActData* pFresh = Officer(2, kTacticVolley);
  RestoreStatsFromSnapshot(pFresh, record);
  ASSERT_EQ(m_pPool->Count(), 1u);
  const CActTechBase* pTech = (*m_pPool)[0];
  EXPECT_EQ(pTech->m_fDuration, 215.0f);
  EXPECT_EQ(pTech->m_nOwner, 2);
  EXPECT_NE(pFresh->m_bAttackFlags & 0x40u, 0u) << "the special-mode effects are asked for again";

  // Nothing to resume with no time left; type 0 resumes its trails by skill.
  ResumeTactic(m_pPool.get(), Officer(3, kTacticVolley), 0.0f);
  EXPECT_EQ(m_pPool->Count(), 1u);
  CActData* pBoost = Officer(4, kTacticBoost, 0, 0, 0, {27});
  // Type 0 makes no tactic actor, so its resume shows in the trail reserve instead. The trail
  // lasts the remaining 120 frames and not the type's full 600.
  ResumeTactic(m_pPool.get(), pBoost, 120.0f);
  EXPECT_EQ(m_pReserve->m_aBlink[0].m_pOwner, pBoost);
  EXPECT_EQ(m_pReserve->m_aBlink[0].m_cCount, 2);
  EXPECT_EQ(m_pReserve->m_aBlink[0].m_fDuration, 120.0f);
}

TEST_F(ActTacticsTest, ClearAndResetFreeEveryRecord) {
  for (int n = 0; n < 3; ++n) StartTactic(m_pPool.get(), Officer(n, kTacticVolley));
  ClearTactics(m_pPool.get());
  EXPECT_EQ(m_pPool->Count(), 0u);
  EXPECT_EQ(m_Sound.adwStopped.size(), 3u) << "every playing loop stopped";
  EXPECT_TRUE(m_Sound.playing.empty());
  ResetTactics(m_pPool.get());
  for (uint32_t i = 0; i < kTechRecordCount; ++i) {
    EXPECT_FALSE(m_pPool->GetRecord(i)->IsInUse());
    // A reset record's owner reads 150, which cannot be mistaken for officers 0 to 2 that held
    // records before.
    EXPECT_EQ(m_pPool->GetRecord(i)->m_nOwner, 150);
  }
}

}  // namespace
