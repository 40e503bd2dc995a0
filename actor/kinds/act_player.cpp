/*
 * Turns a player's pad into commands, runs the frame work that sets player actors apart, and
 * prepares the players for the end-of-battle scene. UpdateInput fills the actor's command block,
 * which the action update consumes. Pairing state is shared by the two player actors: the update
 * of player 0 alone writes the flag bit and parent links of both. ResetPlayersForBattleEnd
 * overwrites a living player's flags, so a pairing bit does not outlast it.
 */
#include "actor/kinds/act_player.h"

#include <cmath>
#include <cstring>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/scene/act_model_world.h"
#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/core/model_obj.h"
#include "actor/core/pad_command.h"
#include "actor/kinds/act_clash.h"
#include "actor/kinds/act_items.h"
#include "actor/motion/act_motion_player.h"
#include "actor/action/act_update_action.h"
#include "actor/resources/win_camera_points.h"
#include "app/input/input_system.h"
#include "app/input/key_map.h"
#include "app/save/game_data.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "engine/system/math_helpers.h"
#include "view/camera/player_camera.h"
#include "view/camera/view_control_manager.h"
#include "view/core/view.h"

namespace {

constexpr uint32_t kPlayerFlagDazed = 1u << 23;
constexpr uint32_t kPlayerFlagPaired = 1u << 29;
constexpr uint32_t kPlayerRowNoPairing = 0x40000;
constexpr uint32_t kPlayerRowPairable = 4;
constexpr int16_t kPlayerPairedMotion = 389;
constexpr float kPlayerPairDistance = 300.0f;
constexpr float kPlayerPairHeight = 200.0f;
// While any of these is set the battle holds the players: decided, movie, time stop,
// fly-through, opening camera.
constexpr uint32_t kPlayerInputHeld = kGameModeFlagBattleOver | kGameModeFlagMovie | kGameModeFlagTimeStop |
                                      kGameModeFlagFlyThrough | kGameModeFlagOpeningCamera;
constexpr int16_t kPlayerPoseWin = 60;
constexpr int16_t kPlayerPoseLose = 62;
constexpr int32_t kPlayerStageNoWinPose = 20;
constexpr float kPlayerGaugeResetCost = 1000.0f;

bool PlayerInBattle() { return GetActBattleState() != nullptr; }

uint32_t BattlePlayerCount() { return GetPlayerInfo().m_dwPlayerCount; }

// A full gauge is tested by exact equality, so a gauge even slightly below its maximum fails.
bool StandsReadyToPair(const CActData& actor) {
  return !TestMotionFlags(&actor, kPlayerRowNoPairing, 0) && TestMotionFlags(&actor, kPlayerRowPairable, 0) &&
         (actor.m_dwActFlags & kPlayerFlagDazed) == 0 && actor.m_fRavokGauge == actor.m_fRavokGaugeMax;
}

// The end-of-battle pose: 60 for a won battle, 62 otherwise; an undecided challenge
// battle off stage 20 takes the won pose.
int16_t EndOfBattlePose() {
  const CGameModeState& mode = GetGameModeState();
  // The decided outcomes come first, so the challenge rule below cannot turn a lost battle into
  // the won pose.
  if (mode.m_nOutcome == 2) return kPlayerPoseWin;
  if (mode.m_nOutcome == 3) return kPlayerPoseLose;
  if (PlayerInBattle() && mode.TestFlags(kGameModeFlagChallenge) && mode.m_nStage != kPlayerStageNoWinPose) {
    return kPlayerPoseWin;
  }
  return kPlayerPoseLose;
}

void ResetOnePlayer(CActPlayer* pPlayer, uint32_t dwPlayer) {
  // 2. Off the horse.
  if (CActHorse* pHorse = pPlayer->m_pMount) {
    // The rider link is cleared before Dismount runs, and the player's link after it, so neither
    // side keeps a pointer to the other.
    pHorse->m_pRider = nullptr;
    pHorse->Dismount(false);
    pPlayer->m_pMount = nullptr;
  }
  // 3. The motion queue emptied.
  pPlayer->m_nNextMotion = -1;
  pPlayer->m_nSubMotion = -1;
  pPlayer->m_fNextEnd = -1.0f;
  pPlayer->m_fNextBlend = -1.0f;
  pPlayer->m_fSubBlend = -1.0f;
  pPlayer->m_fNextStartFrame = 0.0f;
  pPlayer->m_fSubStartFrame = 0.0f;
  pPlayer->m_fMotionEnd = GetMotionFrameCount(pPlayer->m_pMotionData);
  pPlayer->m_bMotionChanged = 1;
  // 4. The pose.
  SetMotion(pPlayer, EndOfBattlePose());
  // 5. Onto the nearest win-camera point, facing the default way.
  float vPoint[4];
  FindNearestLocationPoint(GetBattleWinCameraPoints(), pPlayer->m_vPos, vPoint);
  pPlayer->WarpTo(vPoint);
  pPlayer->m_fPitch = 0.0f;
  pPlayer->m_fYaw = 0.0f;
  pPlayer->m_fRoll = 0.0f;
  pPlayer->m_fRotSpare = 0.0f;
  // 6. No knock movement left.
  pPlayer->m_fActionAngle = 0.0f;
  pPlayer->m_afActionValue[0] = 0.0f;
  // Runs once the position, angles and knock values are set, and before the flags and timers are
  // cleared, so flag bits raised by this update do not survive.
  pPlayer->Update();
  // 7. Only the player flag stays; the timed effects and countdowns end.
  pPlayer->m_dwActFlags = dwPlayer == 0 ? kActFlagPlayer1 : kActFlagPlayer2;
  for (S_ACT_EFFECT_TIMER& timer : pPlayer->m_aEffectTimer) timer = S_ACT_EFFECT_TIMER{0.0f, 0.0f};
  pPlayer->m_fDizzyTimer = 0.0f;
  pPlayer->m_fFrenzyTimer = 0.0f;
  pPlayer->m_fSlowTimer = 0.0f;
  pPlayer->m_fMarkTimer = 0.0f;
  pPlayer->m_cPowerMode = 0;
  // 8. Gauges and turning.
  float fGauge = pPlayer->m_fRavokGauge - kPlayerGaugeResetCost;
  if (fGauge > pPlayer->m_fRavokGaugeMax) fGauge = pPlayer->m_fRavokGaugeMax;
  if (fGauge < 0.0f) fGauge = 0.0f;
  pPlayer->m_fRavokGauge = fGauge;
  pPlayer->m_Charge.m_fChargeGauge = 0.0f;
  // The stock becomes 0, or the maximum itself when that is negative, so it never ends above its
  // maximum.
  pPlayer->m_Charge.m_cCharge = pPlayer->m_Charge.m_cChargeMax < 0 ? pPlayer->m_Charge.m_cChargeMax : 0;
  pPlayer->m_fTurnYawTarget = 0.0f;
  pPlayer->m_fTurnYawTime = 0.0f;
  pPlayer->m_fTurnPitchTarget = 0.0f;
  pPlayer->m_fTurnPitchTime = 0.0f;
  // Pitch is zeroed again because Update ran after the first time; it ends at 0 whatever that
  // update did.
  pPlayer->m_fPitch = 0.0f;
}

}  // namespace

// The cast is unchecked, so this slot may only be installed on actors that really are CActPlayer
// objects.
void CActPlayerOps::RunActionUpdate(CActBase* pActor) {
  CActPlayer* pPlayer = static_cast<CActPlayer*>(pActor);
  HumanRunActionUpdate(pPlayer);
  RunPlayerPairing(pPlayer);
  StepClash(&pPlayer->m_Clash, pPlayer);
  PickUpItems(pPlayer);
  pPlayer->m_fHorseCallTime += GetActFrameStep();
}

void CActPlayerOps::UpdateInput(CActBase* pActor) {
  CActPlayer* pPlayer = static_cast<CActPlayer*>(pActor);
  const CGameModeState& mode = GetGameModeState();
  if (mode.TestFlags(kGameModeFlagDemo)) return;  // the AI fills the command block
  // The hold flags count only while a battle exists, but a life below 1 blocks input outside
  // battle too.
  if ((PlayerInBattle() && mode.TestFlags(kPlayerInputHeld)) || pPlayer->m_Life.m_fLife < 1.0f) {
    // Starting from the present command keeps the fields not listed here; actions and sticks go to
    // 0 and the direction to a full turn.
    S_PAD_COMMAND command = GetActorCommand(*pPlayer);
    command.SetActions(0);
    command.m_nWorldX = 0;
    command.m_nWorldZ = 0;
    command.m_nSpare = 0;
    command.m_nStickX = 0;
    command.m_nStickY = 0;
    command.m_fDirection = kActTwoPi;
    SetActorCommand(pPlayer, command);
    return;
  }
  // Into the actor's own command block: the action update reads its commands there.
  ReadPlayerPadState(pPlayer);
}

void CActPlayerOps::UpdateCamera(CActBase* pActor) {
  const CActData* pPlayer = static_cast<CActData*>(pActor);
  if (pPlayer->m_dwPlayerNumber >= 2 || pPlayer->m_pCommandView == nullptr) return;
  if (CPlayerCamera* pCamera = pPlayer->m_pCommandView->m_pPlayerCamera) pCamera->Update();
}

void CActPlayerOps::SetVibration(CActData* pActor, uint32_t dwA, uint32_t dwB, uint32_t dwC) {
  const int32_t nPlayer = static_cast<int32_t>(pActor->m_dwPlayerNumber);
  if (nPlayer < 0 || nPlayer >= 2 || GetGameModeState().TestFlags(kGameModeFlagDemo)) return;
  const CGameData* pData = GetGameData();
  // Missing game data counts as vibration switched on; only a stored 1 for this player turns it
  // off.
  if (pData != nullptr && pData->m_Settings.m_aiVibrationOff[nPlayer] == 1) return;
  int32_t nController = -1;
  {
    // The key map lock covers just the copy of the controller index and is released before the
    // vibration calls.
    CKeyMapLock lock(GetKeyMapMutex());
    const S_PLAYER_PAD& pad = GetKeyMap(static_cast<uint32_t>(nPlayer));
    if (pad.assigned) nController = pad.controllerIndex;
  }
  if (nController < 0) return;
  const int32_t a = static_cast<int32_t>(dwA);
  // The values go out in two calls. With dwA 40 the first passes 1 and 40, with dwA 0 it passes 0
  // and 0; the second carries dwC and dwB, with -1 in the places the first one filled.
  SetPadVibration(nController, -1, a != 0 ? 1 : 0, -1, a);
  SetPadVibration(nController, static_cast<int32_t>(dwC), -1, static_cast<int32_t>(dwB), -1);
}

void RunPlayerPairing(CActPlayer* pPlayer) {
  CActionMgrState* pMgr = GetActiveActionMgrState();
  CActWorld* pWorld = pMgr != nullptr ? pMgr->m_pActWorld : nullptr;
  // Both players' updates reach this point, but only player 0's passes, so a pair is tested once a
  // frame rather than twice.
  if (pWorld != nullptr && pPlayer == &pWorld->m_aPlayer[0] && PlayerInBattle() && BattlePlayerCount() == 2) {
    TestPlayerPairing(pPlayer, &pWorld->m_aPlayer[1]);
  }
}

void TestPlayerPairing(CActPlayer* pPlayer0, CActPlayer* pPlayer1) {
  if (pPlayer0 == nullptr || pPlayer1 == nullptr) return;
  if (pPlayer0->m_nMotion == kPlayerPairedMotion || pPlayer1->m_nMotion == kPlayerPairedMotion) return;
  const S_VECTOR4 v0{pPlayer0->m_vPos[0], pPlayer0->m_vPos[1], pPlayer0->m_vPos[2], 1.0f};
  const S_VECTOR4 v1{pPlayer1->m_vPos[0], pPlayer1->m_vPos[1], pPlayer1->m_vPos[2], 1.0f};
  // Both limits are strict. Players 250 apart with 150 between their heights pass, the same
  // distance with 210 between their heights fails, and exactly 300 apart fails.
  const bool bPaired = StandsReadyToPair(*pPlayer0) && StandsReadyToPair(*pPlayer1) &&
                       Vec3Distance(&v0, &v1) < kPlayerPairDistance && std::fabs(v0.y - v1.y) < kPlayerPairHeight;
  if (bPaired) {
    pPlayer0->m_dwActFlags |= kPlayerFlagPaired;
    pPlayer1->m_dwActFlags |= kPlayerFlagPaired;
    pPlayer0->m_pParent = pPlayer1;
    pPlayer1->m_pParent = pPlayer0;
  } else {
    // The parent pointers are left as they are, so the flag bit and not m_pParent tells whether
    // the pairing holds.
    pPlayer0->m_dwActFlags &= ~kPlayerFlagPaired;
    pPlayer1->m_dwActFlags &= ~kPlayerFlagPaired;
  }
}

void ResetPlayersForBattleEnd(CActionMgrState* pMgr) {
  if (pMgr == nullptr || pMgr->m_pActWorld == nullptr) return;
  CViewControlManager* pCameras = GetViewControlManager();
  // Capped at 2 because the loop indexes the world's player actors and the views by player number.
  const uint32_t dwCount = BattlePlayerCount() < 2 ? BattlePlayerCount() : 2;
  for (uint32_t i = 0; i < dwCount; ++i) {
    CActPlayer* pPlayer = &pMgr->m_pActWorld->m_aPlayer[i];
    // A downed player stays where it fell; only its camera changes.
    if (!(pPlayer->m_Life.m_fLife < 1.0f)) ResetOnePlayer(pPlayer, i);
    if (pCameras != nullptr) pCameras->StartGameOverView(i);
  }
  if (CActModelWorld* pModels = pMgr->m_pModelWorld) {
    for (CModelObj* pEntry = pModels->m_pHead; pEntry != nullptr; pEntry = pEntry->m_pNext) {
      pEntry->m_afFade[0] = 0.0f;
      pEntry->m_afFade[1] = 0.0f;
    }
  }
}
