// The action effects' player services in whole demo battles with the game's effect
// services: on stage 3, whose stage environment is record 1, the officers' node effects
// run from the game generator's draws; a free horse beside the player puts the surface
// marker under him; the Ravok burst of a player shows its effect only while no camera
// cut-in runs; and two paired players show their link.
#include <gtest/gtest.h>

#include <cstdint>

#include "actor/action/act_lookups.h"
#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/core/model_obj.h"
#include "actor/core/action_mgr_state.h"
#include "actor/kinds/act_spawn.h"
#include "actor/motion/act_motion_player.h"
#include "actor/core/unit_motion_data.h"
#include "actor/services/actor_effect_services.h"
#include "actor/view_actor_services_impl.h"
#include "app/core/game_random.h"
#include "app/game_flow.h"
#include "effect/actions/action_effect_manager.h"
#include "effect/billboard/custom_particle_manager.h"
#include "effect/effect_hub.h"
#include "effect/normal_effect_object.h"
#include "tests/game/sample_game_run_fixture.h"
#include "tests/support/sample_entries.h"

namespace player_services_test {
namespace {

// Demo row 3: scenario 6 on stage 3 (the sample battle on the stage's copy).
constexpr uint8_t kDemoRowStage3 = 3;
constexpr uint32_t kNodeEffectType = 116;
constexpr uint32_t kOfficerNode = 88;
constexpr uint32_t kSeed = 0x0BA77E15;
constexpr uint32_t kMarkerType = 111;
constexpr uint32_t kPlayerBurstType = 163;
constexpr uint32_t kKindRavokBurst = 26;
constexpr uint32_t kSurfaceHorse = 1;
// A generic horse (no rider's own).
constexpr int32_t kHorseNumber = kHorseNumberGeneric;
constexpr uint32_t kHorseFrom = 60;
// Frames of the Ravok bursts: one right after a cut-in starts, then one once the cut-in
// (90 frames) is over.
constexpr uint32_t kCutInBurstFrame = 200;
constexpr uint32_t kBurstFrame = 300;
constexpr uint32_t kLastFrame = 310;

struct SSeen {
  int32_t iStage = -1;
  uint32_t dwEnvironment = 0;
  uint32_t dwNodeEffectFrames = 0;
  uint32_t dwMarkerFrames = 0;      // frames the marker's instance plays with code 1
  uint32_t dwMarkerHandles = 0;     // marker instances started (a new handle each)
  uint32_t dwLastMarker = Effect::kActionEffectHandleNone;
  bool bHorse = false;
  CActData* pOfficer = nullptr;
  bool bBurstBefore = true;
  uint8_t byCutInAtFirstBurst = 0xFF;
  bool bCutInBurstStarted = false;
  bool bCutInBurstShown = true;
  uint8_t byCutInAtSecondBurst = 0xFF;
  bool bBurstStarted = false;
  bool bBurstShown = false;
};

bool Running(CEffectHub* pHub, uint32_t dwType) {
  for (uint32_t i = 0; i < pHub->GetInstanceCount(dwType); ++i)
    if (IsNormalEffectPlaying(pHub->GetInstances(dwType)[i])) return true;
  return false;
}

void WatchFrame(uint32_t dwFrame, SSeen* pSeen, CActHorse** ppHorse) {
  CEffectHub* pHub = GetEffectHub();
  IActorEffectServices* pEffects = GetActorEffectServices();
  CActData* pPlayer = FindLivePlayerActor(0);
  CActionMgrState* pMgr = GetActiveActionMgrState();
  if (pHub == nullptr || pEffects == nullptr || pPlayer == nullptr || pMgr == nullptr) return;
  if (dwFrame == 1) {
    pSeen->iStage = GetGameFlow()->m_iStage;
    pSeen->dwEnvironment = pHub->GetActionEffects()->GetWorld()->GetStageEnvironment();
  }
  if (Running(pHub, kNodeEffectType)) ++pSeen->dwNodeEffectFrames;
  // A free horse kept beside the player (his context target, surface code 1), the player
  // himself on foot; and a named officer (whose model has node 88) kept on his other side,
  // in the camera's reach.
  const float vRight[4] = {pPlayer->m_vPos[0] + 150.0f, pPlayer->m_vPos[1], pPlayer->m_vPos[2], 1.0f};
  const float vLeft[4] = {pPlayer->m_vPos[0] - 150.0f, pPlayer->m_vPos[1], pPlayer->m_vPos[2], 1.0f};
  if (dwFrame == kHorseFrom) {
    *ppHorse = SpawnHorse(13, 0.0f, vRight, kHorseNumber);
    pSeen->bHorse = *ppHorse != nullptr;
    Effect::IActionEffectWorld* pWorld = pHub->GetActionEffects()->GetWorld();
    for (uint32_t e = 0; e < 150 && pSeen->pOfficer == nullptr; ++e) {
      CActData* pOfficer = pWorld->GetNodeEffectOfficer(e);
      if (pOfficer != nullptr && pOfficer != pPlayer && pOfficer->m_pModelObj != nullptr &&
          pOfficer->m_pModelObj->GetNodeCount() > kOfficerNode)
        pSeen->pOfficer = pOfficer;
    }
  }
  if (pSeen->pOfficer != nullptr && dwFrame > kHorseFrom) pSeen->pOfficer->WarpTo(vLeft);
  if (*ppHorse != nullptr && dwFrame > kHorseFrom) {
    (*ppHorse)->WarpTo(vRight);
    const Effect::S_SURFACE_MARKER& marker = pHub->GetActionEffects()->GetMarker(0);
    if (marker.m_dwSurface == kSurfaceHorse && Running(pHub, kMarkerType)) ++pSeen->dwMarkerFrames;
    if (marker.m_dwEffect != Effect::kActionEffectHandleNone && marker.m_dwEffect != pSeen->dwLastMarker) {
      ++pSeen->dwMarkerHandles;
      pSeen->dwLastMarker = marker.m_dwEffect;
    }
  }

  // The Ravok burst as a player's Ravok start asks for it, the cut-in first: at low life
  // the player's own cut-in starts and shows the burst in its place; once it is over,
  // the burst of a healthy player (no cut-in) shows.
  if (dwFrame == kCutInBurstFrame) {
    pSeen->bBurstBefore = Running(pHub, kPlayerBurstType);
    pPlayer->m_Life.m_fLife = 50.0f;
    StartCameraCutIn(pPlayer);
    pSeen->byCutInAtFirstBurst = pMgr->m_nCutInKind;
    pSeen->bCutInBurstStarted = pEffects->StartActionEffect(pPlayer, kKindRavokBurst);
    pSeen->bCutInBurstShown = Running(pHub, kPlayerBurstType);
  }
  if (dwFrame == kBurstFrame) {
    pSeen->byCutInAtSecondBurst = pMgr->m_nCutInKind;
    pSeen->bBurstStarted = pEffects->StartActionEffect(pPlayer, kKindRavokBurst);
    pSeen->bBurstShown = Running(pHub, kPlayerBurstType);
  }
}

// Two players who stand ready together pair (state bit 29, set by the first player's
// action step) and the effects' frame, later in the same battle frame, shows their link.
// The sample's motion rows carry no pairing flag (row flag 4), so the test gives it to
// the standing and walking rows of the players' motion sets.
struct SLinkSeen {
  uint32_t dwPairedFrames = 0;  // frames both players carried bit 29 at the effects' frame
  uint32_t dwLinkFrames = 0;    // of them, frames the link showed with its beam
  uint32_t dwUnlinkedShown = 0;  // frames the link showed without the pairing
};

constexpr uint32_t kPairFrom = 120;
constexpr uint32_t kPairUntil = 200;
constexpr uint32_t kLinkLastFrame = 240;
constexpr uint32_t kRowPairable = 1u << 2;
constexpr uint32_t kStateLinked = 1u << 29;

void WatchLink(uint32_t dwFrame, SLinkSeen* pSeen) {
  CEffectHub* pHub = GetEffectHub();
  CActData* apPlayer[2] = {FindLivePlayerActor(0), FindLivePlayerActor(1)};
  if (pHub == nullptr || apPlayer[0] == nullptr || apPlayer[1] == nullptr) return;
  // What this frame's effects saw: the pairing the actor step left and the link.
  const bool bPaired = (apPlayer[0]->m_dwActFlags & kStateLinked) != 0 && (apPlayer[1]->m_dwActFlags & kStateLinked) != 0;
  const bool bShown = pHub->GetActionEffects()->GetLinkEffect(0) != Effect::kActionEffectHandleNone ||
                      pHub->GetActionEffects()->GetLinkEffect(2) != Effect::kActionEffectHandleNone;
  const bool bBeam = pHub->GetCustomParticles()->GetLink(0)->m_byActive != 0;
  if (bPaired) ++pSeen->dwPairedFrames;
  if (bPaired && bShown && bBeam) ++pSeen->dwLinkFrames;
  if (!bPaired && bShown) ++pSeen->dwUnlinkedShown;
  if (dwFrame == kPairFrom) {
    for (CActData* pPlayer : apPlayer) {
      for (int32_t nMotion = 0; nMotion <= 4; ++nMotion) {
        if (const S_MOTION_ROW* pRow = GetActMotionRow(pPlayer, nMotion))
          const_cast<S_MOTION_ROW*>(pRow)->adwFlags[0] |= kRowPairable;
      }
    }
  }
  // Until kPairUntil the second player stands beside the first with both gauges full;
  // then he is taken away.
  if (dwFrame >= kPairFrom && dwFrame < kPairUntil) {
    for (CActData* pPlayer : apPlayer) pPlayer->m_fRavokGauge = pPlayer->m_fRavokGaugeMax;
    const float vAt[4] = {apPlayer[0]->m_vPos[0] + 100.0f, apPlayer[0]->m_vPos[1], apPlayer[0]->m_vPos[2], 1.0f};
    apPlayer[1]->WarpTo(vAt);
  } else if (dwFrame == kPairUntil) {
    const float vAt[4] = {apPlayer[0]->m_vPos[0] + 2000.0f, apPlayer[0]->m_vPos[1], apPlayer[0]->m_vPos[2], 1.0f};
    apPlayer[1]->WarpTo(vAt);
  }
}

class BattlePlayerServicesTest : public game_test::SampleDataTest {};

TEST_F(BattlePlayerServicesTest, PairedPlayersShowTheirLinkInTheFrameThePairingHolds) {
  SLinkSeen seen;
  game_test::SAttractDemoOptions options = SampleOptions();
  options.bDrawBattle = false;
  options.atBattleSetup = [] { SetRandomSeed(kSeed); };
  options.atBattleFrame = [&seen](uint32_t dwFrame) { WatchLink(dwFrame, &seen); };
  options.dwQuitAfterBattleFrames = kLinkLastFrame;
  const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(m_dir, 2, 0, options);
  ASSERT_TRUE(run.bStarted);
  ASSERT_GE(run.dwBattleFrames, kLinkLastFrame);
  // Paired with full gauges, the players soon spend them on Ravoks together: a few frames.
  EXPECT_GT(seen.dwPairedFrames, 0u) << "the players paired while they stood together";
  EXPECT_EQ(seen.dwLinkFrames, seen.dwPairedFrames) << "every paired frame showed the link";
  EXPECT_EQ(seen.dwUnlinkedShown, 0u) << "apart, the link is gone";
}

TEST_F(BattlePlayerServicesTest, NodeEffectsMarkerAndBurstRunInADemoBattleOnStage3) {
  SSeen seen;
  CActHorse* pHorse = nullptr;
  game_test::SAttractDemoOptions options = SampleOptions();
  options.bDrawBattle = false;
  options.atBattleSetup = [] { SetRandomSeed(kSeed); };
  options.atBattleFrame = [&seen, &pHorse](uint32_t dwFrame) { WatchFrame(dwFrame, &seen, &pHorse); };
  options.dwQuitAfterBattleFrames = kLastFrame;
  const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(m_dir, 1, kDemoRowStage3, options);
  ASSERT_TRUE(run.bStarted);
  ASSERT_GE(run.dwBattleFrames, kLastFrame);

  EXPECT_EQ(seen.iStage, 3);
  EXPECT_EQ(seen.dwEnvironment, 1u) << "stage 3 lights with environment record 1";
  ASSERT_NE(seen.pOfficer, nullptr) << "a named officer with node 88";
  EXPECT_GT(seen.dwNodeEffectFrames, 0u) << "the draws found the officer near the camera";

  ASSERT_TRUE(seen.bHorse);
  EXPECT_GT(seen.dwMarkerFrames, 100u) << "the marker stays under the player while the horse is at hand";
  EXPECT_GE(seen.dwMarkerHandles, 1u);

  EXPECT_FALSE(seen.bBurstBefore);
  EXPECT_EQ(seen.byCutInAtFirstBurst, kCutInPlayer0);
  EXPECT_TRUE(seen.bCutInBurstStarted);
  EXPECT_FALSE(seen.bCutInBurstShown) << "the cut-in shows the burst in its place";
  EXPECT_EQ(seen.byCutInAtSecondBurst, kCutInNone);
  EXPECT_TRUE(seen.bBurstStarted);
  EXPECT_TRUE(seen.bBurstShown) << "no cut-in: the player's burst shows";
}

}  // namespace
}  // namespace player_services_test
