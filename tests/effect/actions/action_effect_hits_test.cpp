/*
 * Feeds hits, hit sounds, action voices, special states, pickups and the high-target marker to the
 * effect manager and compares the lines of text its doubles write. A test sets world and actor
 * fields, calls the manager, then reads from m_Log which effect, sound, voice or kind came out,
 * and in what order. Hits mostly go through one helper that fixes the target and the point,
 * leaving class, flags, bullet and attacker to vary. Log, effect budgets and live kinds carry over
 * between calls, so tests with several situations clear the log and, where needed, stop the
 * owner's kinds.
 */
#include <gtest/gtest.h>

#include <array>

#include "actor/core/act_base.h"
#include "actor/core/unit_motion_data.h"
#include "app/core/game_random.h"
#include "effect/actions/action_effect_manager.h"
#include "tests/effect/actions/action_effect_fixture.h"

namespace action_effect_test {
namespace {

using Effect::kHitBulletNone;
using Effect::kHitFlagDefeated;
using Effect::kHitFlagGuarded;
using Effect::kHitFlagHitStop;

// Far from the actors' own (1000, 0, 2000), so a log line shows whether an effect was placed at
// the hit or at an actor.
const S_VECTOR4 kHitPoint{10.0f, 20.0f, 30.0f, 1.0f};

class ActionEffectHitsTest : public ActionEffectTest {
 protected:
  void SetUp() override {
    ActionEffectTest::SetUp();
    m_Record = {};
    // Marks the attacker as player 1, but a hit has this attacker just when a test passes it to
    // Hit.
    Attacker().m_dwActFlags = kActFlagPlayer1;
  }
  CActData& Attacker() { return m_aActor[0]; }
  CActData& Target() { return m_aActor[2]; }
  // The target is actor 2, which is why log lines end in "by 2" or "for 2". The attacker defaults
  // to null, so most hits here also show that the manager copes without one. Returns OnHit's own
  // result, which can be true although no spark was shown.
  bool Hit(uint32_t dwClass, uint32_t dwFlags, uint32_t dwBullet = kHitBulletNone, CActData* pAttacker = nullptr) {
    return m_pManager->OnHit(pAttacker, &Target(), kHitPoint, dwClass, dwFlags, dwBullet, &m_Record);
  }
  Log Sparks() const { return Only("effect"); }

  S_ATTACK_ROW m_Record{};
};

// One hit and the spark lines it must leave. An empty list means the hit is accepted but shows no
// spark.
struct S_SPARK_CASE {
  const char* pszName;
  uint32_t dwClass;
  uint32_t dwFlags;
  uint32_t dwSkill;  // 0 none
  uint32_t dwBullet;
  bool bSpecial;     // special timer running in mode 1
  float fLife;
  Log expected;
};

class ActionEffectSparkTest : public ActionEffectHitsTest, public ::testing::WithParamInterface<S_SPARK_CASE> {};

TEST_P(ActionEffectSparkTest, TheSparkOfAHit) {
  const S_SPARK_CASE& c = GetParam();
  // The skill goes to actor 2, the one being hit, so the skill cases test the target's skills and
  // not the attacker's.
  if (c.dwSkill != 0) GiveSkill(2, c.dwSkill);
  // Both fields are needed for the special case: skill 30 changes the spark to 124 with them set
  // and leaves it at 125 without.
  if (c.bSpecial) {
    Target().m_aEffectTimer[kEffectTimerSpecial].fTime = 10.0f;
    Target().m_nSpecialMode = 1;
  }
  Target().m_Life.m_fLife = c.fLife;
  // Bullet 40 alone carries the flag, so cases 40 and 41 differ in nothing else: with skill 6 and
  // class 2 the first gives 124, the second 125.
  m_World.m_Flag12Bullets = {40};
  // Holds for the life 0.5 case as well: a hit without a spark is still a handled hit.
  ASSERT_TRUE(Hit(c.dwClass, c.dwFlags, c.dwBullet));
  EXPECT_EQ(Sparks(), c.expected);
}

// The rows also fix which rule wins. Guarded with skill 3 gives 127, although skill 3 alone turns
// a class 0 hit into 124. Defeated shows 126 even at life 0, while a guarded hit at life 0.5 shows
// nothing. A skill counts just for its own class: for class 1, skill 4 gives 124 and skill 3
// leaves 125.
const S_SPARK_CASE kSparkCases[] = {
    {"Normal", 0, 0, 0, kHitBulletNone, false, 50.0f, {"effect 125 at 10 20 30"}},
    {"HitStop", 0, kHitFlagHitStop, 0, kHitBulletNone, false, 50.0f, {"effect 128 at 10 20 30"}},
    {"Guarded", 0, kHitFlagGuarded, 3, kHitBulletNone, false, 50.0f, {"effect 127 at 10 20 30"}},
    {"Defeated", 1, kHitFlagDefeated, 0, kHitBulletNone, false, 0.0f, {"effect 126 at 10 20 30"}},
    {"NoLife", 0, kHitFlagGuarded, 0, kHitBulletNone, false, 0.5f, {}},
    {"ClassSkill", 1, 0, 4, kHitBulletNone, false, 50.0f, {"effect 124 at 10 20 30"}},
    {"OtherClassSkill", 1, 0, 3, kHitBulletNone, false, 50.0f, {"effect 125 at 10 20 30"}},
    {"BulletSkill", 2, 0, 6, 40, false, 50.0f, {"effect 124 at 10 20 30"}},
    {"BulletWithoutFlag", 2, 0, 6, 41, false, 50.0f, {"effect 125 at 10 20 30"}},
    {"SpecialSkill", 0, 0, 30, kHitBulletNone, true, 50.0f, {"effect 124 at 10 20 30"}},
    {"SpecialWithoutMode", 0, 0, 30, kHitBulletNone, false, 50.0f, {"effect 125 at 10 20 30"}},
};

// The row's name becomes part of the test's name, so it must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sparks, ActionEffectSparkTest, ::testing::ValuesIn(kSparkCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(ActionEffectHitsTest, FarSoldiersSparksAreRationedButCountedAlways) {
  // At 2500 the sparks 124 and 125 are refused, while 126 and 127 are shown from the same
  // distance.
  m_World.m_fViewDistance = 2500.0f;
  Hit(0, 0);                          // 125: far, refused
  GiveSkill(2, 3);
  Hit(0, 0);                          // 124: far, refused
  EXPECT_TRUE(Sparks().empty());
  // A refused spark must not use up budget, or far hits would starve the near ones.
  EXPECT_EQ(m_pManager->GetBudget(3)->m_abyTimer[0], 0);
  Hit(0, kHitFlagDefeated);           // 126
  Hit(0, kHitFlagGuarded);            // 127
  EXPECT_EQ(Sparks(), (Log{"effect 126 at 10 20 30", "effect 127 at 10 20 30"}));
  // The second timer is set, so the 126 and 127 hits each took an entry although neither was
  // refused for distance.
  EXPECT_EQ(m_pManager->GetBudget(3)->m_abyTimer[1], 120) << "both counted";
  // Near, with the budget full after the frame's count.
  m_World.m_fViewDistance = 100.0f;
  // Takes skill 3 away again, so that the next plain hit asks for spark 125 and not 124.
  m_aabySkills[2][0] = 0;
  // Three entries on top of the two from the hits above. The Update that follows has to run before
  // the next hit, because it makes the count the budget is judged by.
  for (int i = 0; i < 3; ++i) m_pManager->GetBudget(3)->Record();
  m_pManager->Update();
  m_Log.clear();
  Hit(0, 0);
  Hit(0, kHitFlagHitStop);  // 128 is not rationed
  EXPECT_EQ(Sparks(), Log{"effect 128 at 10 20 30"});
}

// The record's attack level picks the voice: 0 gives 4, 1 gives 5, and 2, 3 and 10 give 6, while 4
// gives none. A defeat gives 7 and wins over a guard; a guard or hit stop without defeat is
// silent. For a player the ordinary voice is queued, but the defeat voice plays at once.
TEST_F(ActionEffectHitsTest, VoicesOfAHit) {
  struct S_CASE {
    uint32_t dwActorFlags;
    uint8_t byReaction;
    uint32_t dwFlags;
    const char* pszExpected;  // null: no voice
  };
  const S_CASE aCases[] = {
      {kActFlagPlayer2, 0, 0, "queued voice 4 by 2"},
      {kActFlagPlayer2, 0, kHitFlagDefeated, "voice 7 by 2"},
      {0, 0, 0, "voice 4 by 2"},
      {0, 1, 0, "voice 5 by 2"},
      {0, 2, 0, "voice 6 by 2"},
      {0, 3, 0, "voice 6 by 2"},
      {0, 10, 0, "voice 6 by 2"},
      {0, 4, 0, nullptr},
      {0, 0, kHitFlagGuarded, nullptr},
      {0, 0, kHitFlagHitStop, nullptr},
      {0, 0, kHitFlagDefeated | kHitFlagGuarded, "voice 7 by 2"},
  };
  for (const S_CASE& c : aCases) {
    m_Log.clear();
    Target().m_dwActFlags = c.dwActorFlags;
    m_Record.byAttackLevel = c.byReaction;
    Hit(0, c.dwFlags);
    // Spoken and queued voices are logged under different first words, so both are gathered. A
    // stray line of either sort then fails the case.
    const Log voices = [&] {
      Log v = Only("voice");
      for (const std::string& line : Only("queued")) v.push_back(line);
      return v;
    }();
    EXPECT_EQ(voices, c.pszExpected != nullptr ? Log{c.pszExpected} : Log{})
        << c.dwActorFlags << " " << int(c.byReaction) << " " << c.dwFlags;
  }
  // Horses and animals have no hit voice.
  m_Log.clear();
  Target().m_dwActFlags = 0;
  Target().m_nActKind = kActKindHorse;
  Hit(0, kHitFlagDefeated);
  EXPECT_TRUE(Only("voice").empty());
}

TEST_F(ActionEffectHitsTest, HitStopSoundsAndLastingEffects) {
  InstallAll();
  Hit(0, kHitFlagHitStop);
  EXPECT_EQ(Only("sound"), Log{"sound 196 by 2"});
  EXPECT_TRUE(Only("start").empty());
  // With all three state bits set, the class of the hit alone decides which kind starts: 0 starts
  // 14, 1 starts 16 and 2 starts 18.
  Target().m_dwActFlags = (1u << 22) | (1u << 23) | (1u << 24);
  // The last class 0 hit repeats the first. Kind 14 is still live by then, so no second start may
  // appear.
  for (uint32_t dwClass : {0u, 1u, 2u, 0u}) Hit(dwClass, 0);
  EXPECT_EQ(Only("start"), (Log{"start 14 for 2", "start 16 for 2", "start 18 for 2"}));
  // Without a model only class 1's effect starts; without life none.
  m_pManager->StopOwner(&Target());
  m_Log.clear();
  Target().m_pModelObj = nullptr;
  for (uint32_t dwClass : {0u, 1u, 2u}) Hit(dwClass, 0);
  EXPECT_EQ(Only("start"), Log{"start 16 for 2"});
  // Kind 16 is live from the hits above. Unless it is stopped first, the missing start below could
  // come from that and not from the low life.
  m_pManager->StopOwner(&Target());
  m_Log.clear();
  Target().m_Life.m_fLife = 0.5f;
  Hit(1, 0);
  EXPECT_TRUE(Only("start").empty());
  // No target or no record: nothing at all.
  m_Log.clear();
  EXPECT_FALSE(m_pManager->OnHit(&Attacker(), nullptr, kHitPoint, 0, 1, kHitBulletNone, &m_Record));
  EXPECT_FALSE(m_pManager->OnHit(&Attacker(), &Target(), kHitPoint, 0, 1, kHitBulletNone, nullptr));
  EXPECT_TRUE(m_Log.empty());
}

// The view needs a defeat and an attacker who is a player; player 1 gets view 0 and player 2 view
// 1. Unit type 40 still has it and 41 does not, and challenge mode turns it off.
TEST_F(ActionEffectHitsTest, TheImpactViewFollowsAPlayersDefeatingHit) {
  struct S_CASE {
    uint32_t dwAttackerFlags;
    bool bAttacker;
    uint8_t byUnitType;
    uint32_t dwGameMode;
    uint32_t dwFlags;
    const char* pszExpected;
  };
  const S_CASE aCases[] = {
      {kActFlagPlayer1, true, 40, 0, kHitFlagDefeated, "impact view 0 on target"},
      {kActFlagPlayer2, true, 0, 0, kHitFlagDefeated, "impact view 1 on target"},
      {kActFlagPlayer1, true, 41, 0, kHitFlagDefeated, nullptr},
      {kActFlagPlayer1, true, 10, kGameModeFlagChallenge, kHitFlagDefeated, nullptr},
      {0, true, 10, 0, kHitFlagDefeated, nullptr},
      {kActFlagPlayer1, true, 10, 0, 0, nullptr},
      {kActFlagPlayer1, false, 10, 0, kHitFlagDefeated, nullptr},
  };
  for (const S_CASE& c : aCases) {
    m_Log.clear();
    Attacker().m_dwActFlags = c.dwAttackerFlags;
    Target().m_bUnitType = c.byUnitType;
    m_World.m_dwGameModeFlags = c.dwGameMode;
    EXPECT_TRUE(Hit(0, c.dwFlags, kHitBulletNone, c.bAttacker ? &Attacker() : nullptr));
    EXPECT_EQ(Only("impact"), c.pszExpected != nullptr ? Log{c.pszExpected} : Log{})
        << c.dwAttackerFlags << " " << int(c.byUnitType);
    // Without an attacker the spark and voice still come.
    if (!c.bAttacker) {
      EXPECT_EQ(Only("voice"), Log{"voice 7 by 2"});
    }
    // One spark comes whether or not the view does, so the conditions of the view must not hold
    // back the rest of the hit.
    EXPECT_EQ(Sparks().size(), 1u);
  }
  // A siege engine's defeat shows its wreck effect at its position.
  m_Log.clear();
  Target().m_nActKind = kActKindCatapult;
  Hit(0, kHitFlagDefeated);
  // The spark stays at the hit point and comes first; 132 is placed at the target's own position.
  EXPECT_EQ(Sparks(), (Log{"effect 126 at 10 20 30", "effect 132 at 1000 0 2000"}));
}

TEST_F(ActionEffectHitsTest, HitSoundsOfActorsAndStageObjects) {
  EXPECT_TRUE(m_pManager->PlayHitReactionSound(&Target(), 3, kHitPoint));
  Target().m_bUnitType = 69;
  EXPECT_TRUE(m_pManager->PlayHitReactionSound(&Target(), 3, kHitPoint));
  // The unit type is still 69, which would turn the code into 17. The refusal therefore shows that
  // the code's range is checked in spite of that replacement.
  EXPECT_FALSE(m_pManager->PlayHitReactionSound(&Target(), 21, kHitPoint));
  EXPECT_EQ(m_Log, (Log{"hit sound 3 by 2", "hit sound 17 by 2"}));

  // nSubKind fills siegeRole and nMaterial fills role in the placement record. Number 12 or kind 6
  // turns code 5 into 17. Kind 13 is silent unless siegeRole is 3 or role is 7, which give 17.
  // Role 8 gives 20. The last row has role 9 and stays silent even with number 12 and kind 6.
  struct S_CASE {
    uint32_t dwNumber;
    int32_t nKind, nSubKind, nMaterial;
    uint32_t dwCode;
    const char* pszExpected;
  };
  const S_CASE aCases[] = {
      {30, 0, 0, 0, 5, "hit sound 5 by -1"},
      {12, 0, 0, 0, 5, "hit sound 17 by -1"},
      {30, 6, 0, 0, 5, "hit sound 17 by -1"},
      {30, 13, 0, 0, 5, nullptr},
      {30, 13, 3, 0, 5, "hit sound 17 by -1"},
      {30, 13, 0, 7, 5, "hit sound 17 by -1"},
      {30, 0, 0, 8, 5, "hit sound 20 by -1"},
      {12, 6, 2, 9, 5, nullptr},
  };
  int iObject = 0;
  for (const S_CASE& c : aCases) {
    m_Log.clear();
    // The address of the row serves as the object: the double looks up type and number by pointer,
    // so distinct addresses are enough.
    const void* pObject = &aCases[iObject++];
    S_OPL_TYPE type{};
    type.kind = c.nKind, type.siegeRole = c.nSubKind, type.role = c.nMaterial;
    m_World.m_StageTypes[pObject] = type;
    m_World.m_StageNumbers[pObject] = c.dwNumber;
    m_pManager->PlayStageHitSound(pObject, c.dwCode, kHitPoint);
    EXPECT_EQ(m_Log, c.pszExpected != nullptr ? Log{c.pszExpected} : Log{}) << iObject;
  }
  // Without a placement record the code plays as it is.
  m_Log.clear();
  EXPECT_TRUE(m_pManager->PlayStageHitSound(nullptr, 4, kHitPoint));
  EXPECT_FALSE(m_pManager->PlayStageHitSound(nullptr, 21, kHitPoint));
  EXPECT_EQ(m_Log, Log{"hit sound 4 by -1"});
}

TEST_F(ActionEffectHitsTest, ImpactEffectsOnStageObjects) {
  const int aObjects[4] = {};
  const int32_t aKind[4] = {16, 3, 3, 0};
  const int32_t aRole[4] = {9, 8, 0, 0};
  // Stops at three, so the fourth object reaches the manager without a placement record.
  for (int i = 0; i < 3; ++i) {
    S_OPL_TYPE type{};
    type.kind = aKind[i], type.role = aRole[i];
    m_World.m_StageTypes[&aObjects[i]] = type;
  }
  EXPECT_FALSE(m_pManager->SpawnHitImpactEffect(&aObjects[0], 0, kHitPoint));
  // Four calls return true but three effects are logged: true means the impact was handled, not
  // that something was shown.
  for (const int& object : aObjects) EXPECT_TRUE(m_pManager->SpawnHitImpactEffect(&object, 1, kHitPoint));
  EXPECT_EQ(m_Log, (Log{"effect 125 at 10 20 30", "effect 131 at 10 20 30", "effect 131 at 10 20 30"}));
}

TEST_F(ActionEffectHitsTest, ActionVoices) {
  struct S_CASE {
    uint32_t dwCode;
    uint32_t dwDraw;  // the random draw, modulo 100
    const char* pszExpected;
  };
  // The draws sit on both sides of the limits. Code 0 gives voice 0 up to 39, voice 1 from 40 to
  // 59 and silence from 60. Code 10 splits at 50 into voices 2 and 3. Codes 4 and 18 play the
  // voice of their own number, and 19 is past the end.
  const S_CASE aCases[] = {
      {0, 39, "voice 0 by 2"}, {0, 40, "voice 1 by 2"}, {0, 59, "voice 1 by 2"}, {0, 60, nullptr},
      {1, 19, "voice 0 by 2"}, {1, 20, "voice 1 by 2"}, {1, 99, nullptr},       {10, 49, "voice 2 by 2"},
      {10, 50, "voice 3 by 2"}, {4, 0, "voice 4 by 2"},  {18, 0, "voice 18 by 2"}, {19, 0, nullptr},
  };
  for (const S_CASE& c : aCases) {
    m_Log.clear();
    const uint32_t aDraw[1] = {c.dwDraw};
    QueueRandomDraws(aDraw);
    m_pManager->PlayActionVoice(&Target(), c.dwCode);
    EXPECT_EQ(m_Log, c.pszExpected != nullptr ? Log{c.pszExpected} : Log{}) << c.dwCode << " " << c.dwDraw;
  }
  // Drops the queued draws, so the last case's number cannot reach the calls below.
  QueueRandomDraws({});
  // Code 10 in a Ravok state; codes 4 to 7 of a defeated actor and of a linked one.
  m_Log.clear();
  Target().m_dwActFlags = 1u << 21;
  m_pManager->PlayActionVoice(&Target(), 10);
  // With no life left, code 5 becomes the defeat voice 7.
  Target().m_Life.m_fLife = 0.0f;
  m_pManager->PlayActionVoice(&Target(), 5);
  Target().m_Life.m_fLife = 10.0f;
  Target().m_pParent = &Attacker();
  S_ATTACK_ROW linked{};
  linked.byAttackLevel = 1;
  // The row is stored under the parent, not the target: a linked actor takes its attack level from
  // the actor it hangs on. Level 1 turns code 6 into voice 5; level 7 leaves voice 6.
  m_World.m_AttackRows[&Attacker()] = &linked;
  m_pManager->PlayActionVoice(&Target(), 6);
  linked.byAttackLevel = 7;
  m_pManager->PlayActionVoice(&Target(), 6);
  EXPECT_EQ(m_Log, (Log{"voice 10 by 2", "voice 7 by 2", "voice 5 by 2", "voice 6 by 2"}));
}

TEST_F(ActionEffectHitsTest, SpecialStatesStartTheirKinds) {
  InstallAll();
  CActData& actor = Target();
  // With false the start is shown as one effect and one sound, and no kind starts.
  EXPECT_TRUE(m_pManager->OnSpecialState(&actor, false));
  EXPECT_EQ(m_Log, (Log{"effect 288 at 1000 0 2000", "sound 29 by 2"}));
  struct S_CASE {
    uint32_t dwMode;
    std::array<uint32_t, 3> adwSkills;
    Log expected;
  };
  // Mode 0 starts kind 40, plus 43 for skill 24 alone or 44 when skill 25 joins it. Mode 1 starts
  // 45 without skills; skills 30 and 29 replace it with 47 and 46, in that order.
  const S_CASE aCases[] = {
      {0, {0, 0, 0}, {"start 40 for 2"}},
      {0, {24, 25, 0}, {"start 40 for 2", "start 44 for 2"}},
      {0, {24, 0, 0}, {"start 40 for 2", "start 43 for 2"}},
      {1, {0, 0, 0}, {"start 45 for 2"}},
      {1, {30, 29, 0}, {"start 47 for 2", "start 46 for 2"}},
  };
  actor.m_aEffectTimer[kEffectTimerSpecial].fTime = 100.0f;
  for (const S_CASE& c : aCases) {
    // Ends the previous case's kinds, which would block a new start, and does so before the log is
    // cleared so that their stop lines are dropped.
    m_pManager->StopOwner(&actor);
    m_Log.clear();
    for (auto& by : m_aabySkills[2]) by = 0;
    for (uint32_t dwSkill : c.adwSkills)
      if (dwSkill != 0) GiveSkill(2, dwSkill);
    actor.m_nSpecialMode = c.dwMode;
    m_pManager->OnSpecialState(&actor, true);
    EXPECT_EQ(m_Log, c.expected) << c.dwMode;
  }
  // Without a model nothing starts; without the timer only the start shows.
  m_pManager->StopOwner(&actor);
  m_Log.clear();
  actor.m_pModelObj = nullptr;
  m_pManager->OnSpecialState(&actor, true);
  // The model comes back before the timer is cleared, so the second call can fail for the timer
  // alone.
  actor.m_pModelObj = &m_aModel[2];
  actor.m_aEffectTimer[kEffectTimerSpecial].fTime = 0.0f;
  m_pManager->OnSpecialState(&actor, true);
  EXPECT_TRUE(m_Log.empty());
}

TEST_F(ActionEffectHitsTest, PickupsAndTheHighTargetMarker) {
  InstallAll();
  EXPECT_TRUE(m_pManager->OnItemPickup(&Target(), 2));
  EXPECT_TRUE(m_pManager->OnItemPickup(&Target(), 6));
  Target().m_pModelObj = nullptr;
  EXPECT_FALSE(m_pManager->OnItemPickup(&Target(), 6));
  // Kind 23 follows the second sound, so item 6 started it and item 2 did not. The refused pickup
  // without a model leaves no sound either.
  EXPECT_EQ(m_Log, (Log{"se 8 priority 60", "se 8 priority 60", "start 23 for 2"}));

  CActData& shooter = m_aActor[3];
  CActData& high = m_aActor[4];
  high.m_vPos[1] = 200.0f;
  high.m_vPos[0] = shooter.m_vPos[0] + 600.0f;
  // 600 and 800 along the two ground axes make exactly 1000, which is still in reach. One unit
  // more on z gives about 1000.8 and is refused.
  high.m_vPos[2] = shooter.m_vPos[2] + 800.0f;  // 1000 away
  m_World.m_bBlocked = true;
  m_Log.clear();
  EXPECT_TRUE(m_pManager->SpawnEffectAboveTarget(&shooter, &high));
  EXPECT_EQ(Only("effect"), Log{"effect 277 at 1000 0 2000"});
  high.m_vPos[2] += 1.0f;
  EXPECT_FALSE(m_pManager->SpawnEffectAboveTarget(&shooter, &high));
  m_World.m_MotionRow.adwFlags[0] = 1u << 16;  // from a stage object: any reach
  EXPECT_TRUE(m_pManager->SpawnEffectAboveTarget(&shooter, &high));
  // The height limit includes 200, as the calls above show; 199 is too low even with unlimited
  // reach.
  high.m_vPos[1] = 199.0f;
  EXPECT_FALSE(m_pManager->SpawnEffectAboveTarget(&shooter, &high));
  // Height and reach are good again, so the refusal below comes from the line no longer being
  // blocked.
  high.m_vPos[1] = 300.0f;
  m_World.m_bBlocked = false;
  EXPECT_FALSE(m_pManager->SpawnEffectAboveTarget(&shooter, &high));
  EXPECT_FALSE(m_pManager->SpawnEffectAboveTarget(nullptr, &high));
}

}  // namespace
}  // namespace action_effect_test
