// The action update: command hand-over, the per-frame bookkeeping, the order of the
// frame's decision, turning during attacks, motion speed, cues and the blink; and the
// character tables running their updaters through slot 6.
#include "actor/action/act_update_action.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/action_mgr.h"
#include "actor/services/actor_ai_services.h"
#include "actor/services/actor_effect_services.h"
#include "actor/core/model_obj.h"
#include "actor/action/act_normal_stage3.h"
#include "app/input/input_system.h"
#include "tests/support/doubles/battle_sound_services_double.h"
#include "actor/core/unit_motion_data.h"

namespace {

// What the hook doubles saw, in order.
std::vector<std::string> g_Calls;
void TacticDouble(CActData*) { g_Calls.push_back("tactic"); }

// Effects double: the events and voices it was sent.
class CEffectsDouble : public IActorEffectServices {
 public:
  bool HasActionEffect(const CActData*, uint32_t) override { return false; }
  bool StartActionEffect(CActData* pActor, uint32_t dwKind) override {
    started.push_back({pActor, dwKind});
    return true;
  }
  void NotifyMotionChange(CActData*, int16_t) override {}
  void OnActionEvent(CActData*, uint32_t dwEvent) override { events.push_back(dwEvent); }
  void PlayAttackVoice(CActData*, uint32_t dwKind) override { voices.push_back(dwKind); }
  std::vector<uint32_t> events;
  std::vector<uint32_t> voices;
  std::vector<std::pair<const CActData*, uint32_t>> started;
};

constexpr uint32_t Bit(uint32_t n) { return 1u << n; }
void SetRowBit(uint32_t (&adw)[2], uint32_t n) { adw[n >> 5] |= 1u << (n & 31); }

class UpdateActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Calls.clear();
    GetActUpdateHooks() = S_ACT_UPDATE_HOOKS{};
    SetActFrameStep(1.0f);
    SetBattleActionMgr(&m_Mgr);
    RegisterActorEffectServices(&m_Effects);
    Prepare(m_Actor, &g_ActHumanOps, 1);
  }
  void TearDown() override {
    GetActUpdateHooks() = S_ACT_UPDATE_HOOKS{};
    RegisterActorEffectServices(nullptr);
    SetBattleActionMgr(nullptr);
  }
  void Prepare(CActData& actor, const S_ACT_DATA_OPS* pOps, int32_t nKind) {
    actor.SetOps(pOps);
    actor.Activate();
    actor.m_nActKind = nKind;
    actor.m_pUnitData = m_pUnit.get();
    actor.m_nMotion = 0;
    actor.m_fMotionFrame = 5.0f;
    actor.m_fMotionEnd = 30.0f;
    actor.m_fMotionSpeed = 1.0f;
  }
  S_MOTION_ROW& Row(int32_t n) { return m_pUnit->m_aMotionRows[n]; }
  S_ATTACK_ROW& Attack(int32_t n) { return m_pUnit->m_aAttackRows[n - kFirstAttackMotion]; }
  // An attack motion whose row has one hit entry active to frame 20.
  void PlayAttack(int32_t n) {
    m_Actor.m_nMotion = static_cast<int16_t>(n);
    for (S_HIT_ENTRY& e : Attack(n).aHit) e.byVolumeKind = 0xff;
    Attack(n).aHit[0].byVolumeKind = 1;
    Attack(n).aHit[0].byEndFrame = 20;
  }
  void Frame(CActData& actor) { actor.CreateUpdateAction(); }

  std::unique_ptr<CUnitMotionData> m_pUnit = std::make_unique<CUnitMotionData>();
  CActionMgr m_Mgr;
  CEffectsDouble m_Effects;
  CActData m_Actor;
};

// What the frame's normal strategy did, seen on the actor: with the stick held and
// nothing else going on only the whole strategy (its third stage) starts a walk; off a
// ledge the first stage alone already chooses the fall (24).
enum class ENormalSeen { None, Stage1, Run };

TEST_F(UpdateActionTest, DecisionOrder) {
  // The attack strategy acts on a normal-attack press in a motion whose row allows
  // attacks (bit 0); a Ravok start (button 3, row bit 2, full gauge) asks for the first
  // normal stage too.
  struct S_CASE {
    const char* pszName;
    float fFrame;
    uint32_t dwCommand;
    int16_t nAttack;  // what the attack strategy queued (-1 nothing)
    ENormalSeen eNormal;
  };
  const S_CASE aCases[] = {
      {"frame at the end: stage 1 alone", 30.0f, Bit(0) | Bit(3), -1, ENormalSeen::Stage1},
      {"attack declines: Run", 5.0f, 0, -1, ENormalSeen::Run},
      {"Ravok acts and asks: both", 5.0f, Bit(3), 420, ENormalSeen::Stage1},
      {"attack acts alone", 5.0f, Bit(0), 320, ENormalSeen::None},
  };
  for (const S_CASE& c : aCases) {
    for (const bool bLedge : {false, true}) {
      // A fresh actor each time: a queued motion changes the current one's end.
      Prepare(m_Actor, &g_ActHumanOps, 1);
      Row(0).adwFlags[0] = Bit(0) | Bit(2);
      m_Actor.m_fRavokGaugeMax = m_Actor.m_fRavokGauge = 100.0f;
      m_Actor.m_adwStateFlags[0] = c.dwCommand;
      m_Actor.m_nNextMotion = -1;
      m_Actor.m_fMotionFrame = c.fFrame;
      m_Actor.m_fPresetYaw = 0.0f;  // stick held straight ahead
      m_Actor.m_vPos[1] = bLedge ? 200.0f : 0.0f;
      m_Actor.m_fGroundHeight = 0.0f;
      m_Actor.m_dwActFlags &= ~(1u << 17);
      Frame(m_Actor);
      int16_t nExpected = c.nAttack;
      if (bLedge && c.eNormal != ENormalSeen::None) nExpected = 24;
      if (!bLedge && c.eNormal == ENormalSeen::Run) nExpected = 1;
      EXPECT_EQ(m_Actor.m_nNextMotion, nExpected) << c.pszName << (bLedge ? " (ledge)" : " (stick)");
    }
  }
  Row(0).adwFlags[0] = 0;
  // No unit data: nothing is decided.
  g_Calls.clear();
  m_Actor.m_nNextMotion = -1;
  m_Actor.m_pUnitData = nullptr;
  Frame(m_Actor);
  EXPECT_TRUE(g_Calls.empty());
  EXPECT_EQ(m_Actor.m_nNextMotion, -1);
}

TEST_F(UpdateActionTest, HorseDecidesOnlyWhileItsMotionRuns) {
  CActHorse horse;
  Prepare(horse, &g_ActHorseOps, kActKindHorse);
  horse.m_nNextMotion = -1;
  horse.m_fPresetYaw = 0.0f;
  Frame(horse);
  // Standing with the stick held: the horse's own strategy starts its walk.
  EXPECT_EQ(horse.m_nNextMotion, 1);
  horse.m_nNextMotion = -1;
  horse.m_fMotionFrame = horse.m_fMotionEnd;
  Frame(horse);
  EXPECT_EQ(horse.m_nNextMotion, -1);
}

TEST_F(UpdateActionTest, CommandsHandedToTheMount) {
  CActHorse horse;
  Prepare(horse, &g_ActHorseOps, kActKindHorse);
  m_Actor.m_pMount = &horse;
  m_Actor.m_adwStateFlags[0] = Bit(0) | Bit(24);
  m_Actor.m_adwStateFlags[1] = Bit(1);
  m_Actor.m_fPresetYaw = 0.5f;
  m_Actor.m_anCounter[0] = 40;
  m_Actor.m_anCounter[1] = -40;
  m_Actor.m_anCounter[2] = 7;
  Frame(m_Actor);
  EXPECT_EQ(horse.m_adwStateFlags[0], Bit(0) | Bit(24));
  EXPECT_EQ(horse.m_adwStateFlags[1], Bit(1));
  EXPECT_FLOAT_EQ(horse.m_fPresetYaw, 0.5f);
  EXPECT_EQ(horse.m_anCounter[0], 40);
  EXPECT_EQ(horse.m_anCounter[1], -40);
  EXPECT_EQ(horse.m_anCounter[2], 0);  // only the stick values go over

  // Row bit 33: an empty command, buttons held or not.
  SetRowBit(Row(0).adwFlags, 33);
  Frame(m_Actor);
  EXPECT_EQ(horse.m_adwStateFlags[0], 0u);
  EXPECT_EQ(horse.m_adwStateFlags[1], 0u);
  EXPECT_EQ(horse.m_fPresetYaw, kActTwoPi);
  for (int16_t n : horse.m_anCounter) EXPECT_EQ(n, 0);
}

TEST_F(UpdateActionTest, HoldReplacesEveryCommandWithTheAimStance) {
  SetRowBit(Row(0).adwFlags, 21);  // keeps the hold
  m_Actor.m_dwActFlags |= Bit(19);
  m_Actor.m_adwStateFlags[0] = Bit(0) | Bit(7) | Bit(24);
  m_Actor.m_adwStateFlags[1] = Bit(4);
  GetActUpdateHooks().pfnStartTactic = &TacticDouble;
  Frame(m_Actor);
  EXPECT_EQ(m_Actor.m_adwStateFlags[0], 0u);
  EXPECT_EQ(m_Actor.m_adwStateFlags[1], Bit(1));  // command bit 33
  EXPECT_EQ(std::count(g_Calls.begin(), g_Calls.end(), "tactic"), 0);
  EXPECT_NE(m_Actor.m_dwActFlags & Bit(19), 0u);
  // Out of the holding motion the hold ends.
  Row(0).adwFlags[0] = 0;
  Frame(m_Actor);
  EXPECT_EQ(m_Actor.m_dwActFlags & Bit(19), 0u);
  EXPECT_EQ(m_Actor.m_fChainTimer, 0.0f);
}

TEST_F(UpdateActionTest, SpecialModeEndingUsesOneTactic) {
  struct S_CASE {
    int8_t cStock, cMax, cAfter;
  };
  for (const S_CASE& c : {S_CASE{2, 3, 1}, S_CASE{0, 3, 0}, S_CASE{5, 2, 2}, S_CASE{1, 1, 0}}) {
    m_Actor.m_cLevel = c.cStock;
    m_Actor.m_cLevelMax = c.cMax;
    m_Actor.m_aEffectTimer[kEffectTimerSpecial] = {300.0f, 0.5f};
    Frame(m_Actor);
    EXPECT_EQ(m_Actor.m_aEffectTimer[kEffectTimerSpecial].fTime, 0.0f);
    EXPECT_EQ(m_Actor.m_cLevel, c.cAfter) << int{c.cStock} << "/" << int{c.cMax};
    // Still running: the stock is kept.
    m_Actor.m_cLevel = c.cStock;
    m_Actor.m_aEffectTimer[kEffectTimerSpecial] = {300.0f, 5.0f};
    Frame(m_Actor);
    EXPECT_EQ(m_Actor.m_cLevel, c.cStock);
  }
}

TEST_F(UpdateActionTest, DamageOverTimeKeepsTheLastPoint) {
  m_Actor.m_dwActFlags |= Bit(22) | Bit(25);
  m_Actor.m_cPowerMode = 2;
  SetRowBit(Row(0).adwFlags, 22);
  m_Actor.m_Life.m_fLife = 100.0f;
  Frame(m_Actor);
  EXPECT_FLOAT_EQ(m_Actor.m_Life.m_fLife, 100.0f - 0.25f * 1.5f * 0.25f);
  EXPECT_NE(m_Actor.m_dwActFlags & Bit(22), 0u);
  m_Actor.m_Life.m_fLife = 1.0f;
  for (int i = 0; i < 50; ++i) Frame(m_Actor);
  EXPECT_GE(m_Actor.m_Life.m_fLife, 1.0f);
  // Leaving the motion ends both flags.
  Row(0).adwFlags[0] = 0;
  Frame(m_Actor);
  EXPECT_EQ(m_Actor.m_dwActFlags & (Bit(22) | Bit(25)), 0u);
}

TEST_F(UpdateActionTest, TwentyPressesEndADaze) {
  m_Actor.m_nMotion = 105;
  m_Actor.m_dwActFlags |= Bit(23);
  m_Actor.m_fDizzyTimer = 500.0f;
  m_Actor.m_adwStateFlags[0] = Bit(3);
  for (int i = 0; i < 19; ++i) Frame(m_Actor);
  EXPECT_NE(m_Actor.m_dwActFlags & Bit(23), 0u);
  EXPECT_EQ(m_Actor.m_anCounter[2], 19);
  Frame(m_Actor);
  EXPECT_EQ(m_Actor.m_dwActFlags & Bit(23), 0u);
  EXPECT_EQ(m_Actor.m_anCounter[2], 0);
  EXPECT_EQ(m_Actor.m_fDizzyTimer, 0.0f);
}

TEST_F(UpdateActionTest, HeldInMotion117TheHoldTimeCountsWhereTheLocomotionReadsIt) {
  // A held motion: its row carries the hold bit, so the hold state keeps its time.
  m_Actor.m_nMotion = 117;
  SetRowBit(Row(117).adwFlags, 21);
  Frame(m_Actor);
  const float fAfterOne = ActHoldTime(&m_Actor);
  EXPECT_GT(fAfterOne, 0.0f) << "the escape after 120 held frames reads this time";
  Frame(m_Actor);
  EXPECT_GT(ActHoldTime(&m_Actor), fAfterOne);
}

TEST_F(UpdateActionTest, MarkChangesTheFrameAfterItsTimerRunsOut) {
  m_Actor.m_dwActFlags |= Bit(3);
  m_Actor.m_fMarkTimer = 1.0f;
  Frame(m_Actor);
  EXPECT_EQ(m_Actor.m_fMarkTimer, 0.0f);
  EXPECT_NE(m_Actor.m_dwActFlags & Bit(3), 0u);
  Frame(m_Actor);
  EXPECT_EQ(m_Actor.m_dwActFlags & Bit(3), 0u);
}

TEST_F(UpdateActionTest, TurnDuringAttack) {
  PlayAttack(400);
  m_Actor.m_fYaw = 0.0f;
  m_Actor.m_fTurnYawTarget = 0.7f;
  m_Actor.m_fTurnYawTime = 3.0f;
  // No hit entry: the turn is left as it was.
  Attack(400).aHit[0].byVolumeKind = 0xff;
  CUpdateHumanAction update(&m_Actor);
  TurnDuringAttackMotion(&update);
  EXPECT_FLOAT_EQ(m_Actor.m_fTurnYawTarget, 0.7f);
  EXPECT_FLOAT_EQ(m_Actor.m_fTurnYawTime, 3.0f);

  // A live entry and a command direction: steer, and aiming at the nearest hit is off.
  Attack(400).aHit[0].byVolumeKind = 1;
  m_Actor.m_fPresetYaw = -zeb2::kHalfPi;
  m_Actor.m_fSpareDistance = 80.0f;
  TurnDuringAttackMotion(&update);
  EXPECT_FLOAT_EQ(m_Actor.m_fSpareDistance, 250.0f);
  EXPECT_FLOAT_EQ(m_Actor.m_fTurnYawTarget, -zeb2::kHalfPi);
  EXPECT_NEAR(m_Actor.m_fTurnYawTime, 18.0f + 1.0f, 1e-3f);

  // No direction, a nearest hit in reach: aim at it.
  m_Actor.m_fPresetYaw = kActTwoPi;
  m_Actor.m_fSpareDistance = 80.0f;
  m_Actor.m_fSpare1 = 0.2f;
  TurnDuringAttackMotion(&update);
  EXPECT_FLOAT_EQ(m_Actor.m_fTurnYawTarget, 0.2f);
  // Linked actors do not turn.
  m_Actor.m_dwActFlags |= Bit(5);
  m_Actor.m_fSpare1 = -0.4f;
  TurnDuringAttackMotion(&update);
  EXPECT_FLOAT_EQ(m_Actor.m_fTurnYawTarget, 0.2f);
}

TEST_F(UpdateActionTest, MotionSpeed) {
  CUpdateHumanAction update(&m_Actor);
  // Movement-driven speed: the ratio of the move speed to the nominal speed.
  SetRowBit(Row(0).adwFlags, 17);
  m_Actor.m_fSpeedLimit = m_Actor.GetSpeedBAdjusted() * 1.5f;
  AdjustMotionSpeed(&update);
  EXPECT_FLOAT_EQ(m_Actor.m_fMotionSpeed, 1.5f);
  // Variant-2 weapon with charge in a plain attack.
  PlayAttack(340);
  SetRowBit(Attack(340).adwFlags, 4);
  m_Actor.m_abHeldObject[1] = 5;
  m_Actor.m_Charge.m_cCharge = 2;
  AdjustMotionSpeed(&update);
  EXPECT_FLOAT_EQ(m_Actor.m_fMotionSpeed, 1.16f);
}

// A table whose nominal speed is 0: the speed rule must not divide by it.
float ZeroSpeed(CActBase*) { return 0.0f; }
TEST_F(UpdateActionTest, ZeroNominalSpeedKeepsTheMotionSpeed) {
  static const S_ACT_DATA_OPS ops = [] {
    S_ACT_DATA_OPS t = g_ActHumanOps;
    t.pfnGetSpeedBAdjusted = &ZeroSpeed;
    return t;
  }();
  m_Actor.SetOps(&ops);
  SetRowBit(Row(0).adwFlags, 17);
  m_Actor.m_fSpeedLimit = 4.0f;
  m_Actor.m_fMotionSpeed = 0.75f;
  CUpdateHumanAction update(&m_Actor);
  AdjustMotionSpeed(&update);
  EXPECT_TRUE(std::isfinite(m_Actor.m_fMotionSpeed));
}

TEST_F(UpdateActionTest, CueAtTheFrameFiresAndOneAtFramePlusSpeedWaits) {
  Row(0).awCue[0][0] = 11;
  Row(0).awCue[0][1] = 6;
  Row(0).awCue[1][0] = 12;
  Row(0).awCue[1][1] = 7;
  for (uint32_t i = 2; i < 4; ++i) Row(0).awCue[i][0] = Row(0).awCue[i][1] = 0xff;
  m_Actor.m_fMotionFrame = 6.0f;
  CUpdateHumanAction update(&m_Actor);
  TriggerMotionEffects(&update);
  EXPECT_EQ(m_Effects.events, std::vector<uint32_t>{11});
  m_Actor.m_fMotionFrame = 7.0f;
  TriggerMotionEffects(&update);
  EXPECT_EQ(m_Effects.events, (std::vector<uint32_t>{11, 12}));
  // Attack voice in the same window; kinds above 18 never sound.
  PlayAttack(330);
  Attack(330).bySoundClass = 18;
  Attack(330).byVoiceCueFrame = 7;
  TriggerMotionEffects(&update);
  Attack(330).bySoundClass = 19;
  TriggerMotionEffects(&update);
  EXPECT_EQ(m_Effects.voices, std::vector<uint32_t>{18});
}

TEST_F(UpdateActionTest, EachBlinkMomentOncePerCycle) {
  for (int16_t nOfficer : {int16_t{0}, int16_t{-1}}) {
    m_Actor.m_nOfficer = nOfficer;
    std::vector<int> starts;
    CUpdateHumanAction update(&m_Actor);
    for (int f = 0; f < 680; ++f) {
      m_Mgr.m_fFrameClock = static_cast<float>(f);
      m_Actor.m_fBlinkTimer = 0.0f;
      m_Actor.m_bBlinkPhase = 2;
      m_Actor.m_bBlinkOn = 0;
      StepBlink(&update);
      if (m_Actor.m_bBlinkOn == 1) starts.push_back(f);
    }
    const std::vector<int> expected = nOfficer == 0 ? std::vector<int>{1, 207, 337, 583, 595}
                                                    : std::vector<int>{2, 208, 338, 584, 596};
    EXPECT_EQ(starts, expected) << nOfficer;
  }
  // A running blink is not restarted.
  m_Mgr.m_fFrameClock = 1.0f;
  m_Actor.m_nOfficer = 0;
  m_Actor.m_fBlinkTimer = 3.0f;
  m_Actor.m_bBlinkOn = 0;
  CUpdateHumanAction update(&m_Actor);
  StepBlink(&update);
  EXPECT_EQ(m_Actor.m_bBlinkOn, 0);
}

TEST_F(UpdateActionTest, AnimalsAndEnginesRunTheirUpdatersOncePerFrame) {
  // Standing with the stick held, each kind's own strategy answers: the animals walk,
  // the moving engine turns on the spot, the firing engine (not aiming) keeps still.
  struct S_CASE {
    const S_ACT_DATA_OPS* pOps;
    int32_t nKind;
    std::vector<std::string> expected;
    int16_t nNext;
  };
  const S_CASE aCases[] = {
      {&g_ActWolfOps, kActKindWolf, {}, 1},
      {&g_ActTigerOps, kActKindTiger, {}, 1},
      {&g_ActBatteringRamOps, kActKindBatteringRam, {}, 147},
      {&g_ActCatapultOps, kActKindCatapult, {}, -1},
  };
  for (const S_CASE& c : aCases) {
    CActData actor;
    Prepare(actor, c.pOps, c.nKind);
    g_Calls.clear();
    actor.m_nNextMotion = -1;
    actor.m_fPresetYaw = 0.0f;
    actor.m_dwActFlags |= Bit(3);  // the frame's bookkeeping ran: the mark goes
    Frame(actor);
    EXPECT_EQ(g_Calls, c.expected) << c.nKind;
    EXPECT_EQ(actor.m_nNextMotion, c.nNext) << c.nKind;
    EXPECT_EQ(actor.m_dwActFlags & Bit(3), 0u);
  }
  // A moving engine with a full gauge and the Ravok button starts the computer's Ravok,
  // then runs only the first normal stage: the stick's turn on the spot is not chosen.
  CActData ram;
  Prepare(ram, &g_ActBatteringRamOps, kActKindBatteringRam);
  SetRowBit(Row(0).adwFlags, 2);
  ram.m_fRavokGaugeMax = ram.m_fRavokGauge = 100.0f;
  ram.m_adwStateFlags[0] = Bit(3);
  ram.m_nNextMotion = -1;
  ram.m_fPresetYaw = 0.0f;
  Frame(ram);
  EXPECT_EQ(ram.m_nNextMotion, 420);
}

// The horse call: the AI record's owner is set on every press; the call sounds at most
// once per 120 frames.
class CAiDouble : public IActorAiServices {
 public:
  bool GetOfficerAiLevel(uint32_t, uint8_t*) override { return false; }
  void SetHorseOwner(uint32_t dwHorse, uint32_t dwOfficer) override {
    ++nCalls;
    dwLastHorse = dwHorse;
    nLastOfficer = static_cast<int16_t>(dwOfficer);
  }
  int nCalls = 0;
  uint32_t dwLastHorse = 0;
  int16_t nLastOfficer = 0;
};
class CSoundDouble : public CBattleSoundServicesDouble {
 public:
  bool PlaySEAt(uint32_t dwSound, const float (&)[4], uint32_t*, float, float, uint32_t) override {
    sounds.push_back(dwSound);
    return true;
  }
  std::vector<uint32_t> sounds;
};

TEST_F(UpdateActionTest, HorseCall) {
  CAiDouble ai;
  CSoundDouble sound;
  RegisterActorAiServices(&ai);
  RegisterBattleSoundServices(&sound);
  CActPlayer player;
  Prepare(player, &g_ActPlayerOps, 6);
  player.m_dwActFlags = kActFlagPlayer2;
  player.m_nOfficer = 12;
  player.m_nHorseIndex = 7;
  player.m_fHorseCallTime = 200.0f;
  GetInputRecord(1).pressed = InputBit(10);
  Frame(player);
  EXPECT_EQ(ai.nCalls, 1);
  EXPECT_EQ(ai.dwLastHorse, 7u);
  EXPECT_EQ(ai.nLastOfficer, 12);
  EXPECT_EQ(sound.sounds, std::vector<uint32_t>{257});
  // The call restarted the count; the player's update then counted this frame.
  EXPECT_EQ(player.m_fHorseCallTime, 1.0f);
  // Pressed again at once: the horse is called, silently.
  Frame(player);
  EXPECT_EQ(ai.nCalls, 2);
  EXPECT_EQ(sound.sounds.size(), 1u);
  // Riding that very horse, or without a horse: no call.
  CActHorse horse;
  Prepare(horse, &g_ActHorseOps, kActKindHorse);
  horse.m_nOfficer = 157;
  player.m_pMount = &horse;
  Frame(player);
  EXPECT_EQ(ai.nCalls, 2);
  player.m_pMount = nullptr;
  player.m_nHorseIndex = kPlayerHorseNone;
  Frame(player);
  EXPECT_EQ(ai.nCalls, 2);
  GetInputRecord(1).pressed = 0;
  RegisterBattleSoundServices(nullptr);
  RegisterActorAiServices(nullptr);
}

TEST_F(UpdateActionTest, TacticRequestedOnlyOutsideASpecialMode) {
  GetActUpdateHooks().pfnStartTactic = &TacticDouble;
  m_Actor.m_adwStateFlags[0] = Bit(7);
  Frame(m_Actor);
  EXPECT_EQ(std::count(g_Calls.begin(), g_Calls.end(), "tactic"), 1);
  g_Calls.clear();
  m_Actor.m_aEffectTimer[kEffectTimerSpecial] = {100.0f, 100.0f};
  Frame(m_Actor);
  EXPECT_EQ(std::count(g_Calls.begin(), g_Calls.end(), "tactic"), 0);
}

// The dash effect (28) after 60 frames of running is the players': a horse counts as one
// only while a player rides it (its control answer 2 means no player).
TEST_F(UpdateActionTest, RunEffectOnlyForPlayersAndTheHorsesTheyRide) {
  S_MATRIX44 aNodes[1] = {};
  CModelObj entry;
  entry.m_Model.pNodeMatrices = aNodes;
  entry.m_wFlags |= kEntryNodesComplete;
  CActData rider;
  Prepare(rider, &g_ActHumanOps, 1);
  struct S_CASE {
    const char* pszName;
    bool bHorse;
    bool bRider;
    uint32_t dwFlags;  // of the human, or of the horse's rider
    bool bEffect;
  };
  const S_CASE aCases[] = {
      {"first player", false, false, kActFlagPlayer1, true},
      {"second player", false, false, kActFlagPlayer2, true},
      {"computer", false, false, 0, false},
      {"riderless horse", true, false, 0, false},
      {"horse of a computer rider", true, true, 0, false},
      {"horse of the second player", true, true, kActFlagPlayer2, true},
  };
  for (const S_CASE& c : aCases) {
    CActHorse horse;
    Prepare(horse, &g_ActHorseOps, kActKindHorse);
    Prepare(m_Actor, &g_ActHumanOps, 1);
    CActData& runner = c.bHorse ? static_cast<CActData&>(horse) : m_Actor;
    if (c.bHorse) {
      rider.m_dwActFlags = c.dwFlags;
      horse.m_pRider = c.bRider ? &rider : nullptr;
    } else {
      m_Actor.m_dwActFlags = c.dwFlags;
    }
    runner.m_pModelObj = &entry;
    runner.m_nMotion = 5;
    runner.m_nNextMotion = -1;
    runner.m_fMotion5Time = 59.5f;
    m_Effects.started.clear();
    Frame(runner);
    const bool bStarted = std::count(m_Effects.started.begin(), m_Effects.started.end(),
                                     std::pair<const CActData*, uint32_t>{&runner, 28u}) == 1;
    EXPECT_EQ(bStarted, c.bEffect) << c.pszName;
    runner.m_pModelObj = nullptr;
  }
}

// Each frame the horse's stamina is refilled from its maximum, except while the bonus
// hold timer (started by a trample) runs in a motion whose row holds it back (bit 45).
TEST_F(UpdateActionTest, HorseStaminaRefillsUnlessTheBonusIsHeld) {
  CActHorse horse;
  Prepare(horse, &g_ActHorseOps, kActKindHorse);
  horse.m_nBaseValue = 20;
  horse.m_nCurrentValue = 3;
  horse.m_fBonusHoldTimer = -1.0f;
  Frame(horse);
  EXPECT_EQ(horse.m_nCurrentValue, 20);

  SetRowBit(Row(0).adwFlags, 45);
  horse.m_nCurrentValue = 3;
  horse.m_fBonusHoldTimer = 2.5f;
  Frame(horse);
  EXPECT_EQ(horse.m_nCurrentValue, 3) << "held back";
  EXPECT_FLOAT_EQ(horse.m_fBonusHoldTimer, 1.5f);
  Frame(horse);
  Frame(horse);
  EXPECT_EQ(horse.m_nCurrentValue, 20) << "the timer ran out";
  Row(0).adwFlags[1] = 0;
}

}  // namespace
