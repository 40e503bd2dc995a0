/*
 * Serves callers outside the actor code by fetching the active action manager anew on each request
 * and handing back an actor, a position or a power, or passing work on to the bullet world, the
 * cloth sets or the cameras. Lookups that find no manager or world end in null, false or 0.0
 * rather than an error. The cut-in functions share two manager fields, the kind and the remaining
 * time: StartCameraCutIn sets both, UpdateCameraCutIn counts the time down and returns the kind to
 * none, and ResetCameraCutIn drops both at once.
 */
#include "actor/action/act_lookups.h"

#include <algorithm>
#include <cstring>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/scene/act_model_world.h"
#include "actor/core/act_snapshot.h"
#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/model_obj.h"
#include "actor/core/pad_command.h"
#include "actor/action/ravok_attack.h"
#include "actor/action/update_action_normal.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "engine/scene/cloth/cloth_set.h"
#include "view/camera/view_control_manager.h"

namespace {

constexpr float kLookupPi = 3.14159265358979f;
constexpr float kLookupTwoPi = 6.28318530717959f;
constexpr float kLookupBulletSpeed = 30.0f;
// Bit 20 goes to the one actor whose own cut-in starts; bit 21 goes to both players once the
// paired Ravok is triggered.
constexpr uint32_t kLookupFlagRavokA = 1u << 20;
constexpr uint32_t kLookupFlagRavokB = 1u << 21;
constexpr uint32_t kLookupFlagPaired = 1u << 29;
constexpr uint32_t kLookupRavokAction = 1u << 3;
constexpr uint32_t kLookupSkillCutIn = 59;
constexpr float kLookupCutInLife = 101.0f;
constexpr float kLookupCutInFrames = 90.0f;
constexpr float kLookupPairedFrames = 60.0f;
constexpr int16_t kLookupPairedMotionA = 389;
constexpr int16_t kLookupPairedMotionB = 408;

CActWorld* LookupWorld() {
  CActionMgrState* pMgr = GetActiveActionMgrState();
  return pMgr != nullptr ? pMgr->m_pActWorld : nullptr;
}

bool LookupInBattle() { return GetActBattleState() != nullptr; }

// Fills in the launch fields that the three public fire functions share, so they set only owner,
// sides and level beforehand. Without a manager or bullet world the shot is dropped silently.
void LookupFire(uint32_t dwType, S_BULLET_LAUNCH& launch, const float (&vPosition)[4], const float (&vDirection)[4]) {
  CActionMgrState* pMgr = GetActiveActionMgrState();
  if (pMgr == nullptr || pMgr->m_pBulletWorld == nullptr) return;
  launch.fSpeed = kLookupBulletSpeed;
  std::memcpy(launch.vPos, vPosition, sizeof(launch.vPos));
  // The previous position starts equal to the current one, so a new bullet has no travelled
  // stretch behind it.
  std::memcpy(launch.vPrevPos, vPosition, sizeof(launch.vPrevPos));
  std::memcpy(launch.vDir, vDirection, sizeof(launch.vDir));
  FireBullet(pMgr->m_pBulletWorld, dwType, launch);
}

// Inactive player slots are skipped, and the maximum starts at 0.0, which is also the result
// without a world or an active player.
float MaxPlayerPower(bool bAttack) {
  float fBest = 0.0f;
  CActWorld* pWorld = LookupWorld();
  if (pWorld == nullptr) return fBest;
  for (const CActPlayer& player : pWorld->m_aPlayer) {
    if (player.m_bActive == 0) continue;
    fBest = std::max(fBest, bAttack ? player.GetAttackPower() : player.GetDefencePower());
  }
  return fBest;
}

CViewControlManager* CutInCameras() { return GetViewControlManager(); }

void StartCutInCamera(uint32_t dwMode) {
  if (CViewControlManager* pCameras = CutInCameras()) pCameras->m_Ranbu.Start(dwMode);
}

bool IsPairedRavokMotion(const CActData& actor) {
  return actor.m_nMotion == kLookupPairedMotionA || actor.m_nMotion == kLookupPairedMotionB;
}

}  // namespace

CActData* GetActorByNumber(int32_t nNumber) {
  CActWorld* pWorld = LookupWorld();
  return pWorld != nullptr ? pWorld->FindActorByNumber(nNumber) : nullptr;
}

// The slot is returned whether or not the player is active; a caller that cares must test
// m_bActive itself, as MaxPlayerPower does.
CActPlayer* GetPlayerActor(uint32_t dwPlayer) {
  CActWorld* pWorld = LookupWorld();
  if (pWorld == nullptr || dwPlayer > 1) return nullptr;
  return &pWorld->m_aPlayer[dwPlayer];
}

CActHorse* GetPlayerHorse(uint32_t dwPlayer) {
  CActWorld* pWorld = LookupWorld();
  CActPlayer* pPlayer = GetPlayerActor(dwPlayer);
  // A non-null player implies a non-null world, so pWorld needs no check of its own. The bound
  // test also turns the "no horse" index into null before it can reach the array.
  if (pPlayer == nullptr || pPlayer->m_nHorseIndex >= kWorldHorseCount) return nullptr;
  return &pWorld->m_aHorse[pPlayer->m_nHorseIndex];
}

bool GetPlayerHorsePlacement(uint32_t dwPlayer, float (&vPosition)[4], float* pfYaw) {
  if (dwPlayer > 1) return false;
  // While resuming, only the saved record counts: a record that fails leads to false and not to
  // the live horse. On false, position and yaw are left untouched.
  if (GetGameModeState().TestFlags(kGameModeFlagResume)) {
    S_SNAP_MOUNT_RECORD record{};
    if (!ReadSnapMount(GetActSnapshot().m_Image.aMount[dwPlayer], &record)) return false;
    if (record.byHorseRow >= kHorseRowNone || record.byRiderState < kSnapRiderStateNone) return false;
    std::memcpy(vPosition, record.vPos, sizeof(vPosition));
    *pfYaw = record.fYaw;
    return true;
  }
  const CActHorse* pHorse = GetPlayerHorse(dwPlayer);
  if (pHorse == nullptr || pHorse->m_pRider != nullptr) return false;
  std::memcpy(vPosition, pHorse->m_vPos, sizeof(vPosition));
  *pfYaw = pHorse->m_fYaw;
  return true;
}

bool GetActorNodePosition(CActData* pActor, int32_t nNode, float (&vPosition)[4]) {
  // Negative nodes must be refused before the cast below, where -1 would become 4294967295.
  if (pActor == nullptr || pActor->m_pModelObj == nullptr || nNode < 0) return false;
  const CModelObj* pEntry = pActor->m_pModelObj;
  if ((pEntry->m_wFlags & kEntryNodesComplete) == 0) return false;
  const S_MATRIX44* pMatrix = CModelObjectPair(pEntry).GetNodeMatrix(static_cast<uint32_t>(nNode));
  if (pMatrix == nullptr) return false;
  vPosition[0] = pMatrix->m[12];
  vPosition[1] = pMatrix->m[13];
  vPosition[2] = pMatrix->m[14];
  vPosition[3] = 1.0f;
  return true;
}

float GetMaxPlayerAttackPower() { return MaxPlayerPower(true); }
float GetMaxPlayerDefencePower() { return MaxPlayerPower(false); }

// vPosition is both input and output: it seeds the search point and is overwritten with the point
// afterwards, even when the result is 0.
int32_t QueryContextTarget(CActData* pActor, float (&vPosition)[4]) {
  if (pActor == nullptr) return 0;
  CUpdateHumanActionNormal strategy(pActor);
  S_VECTOR4 vPoint{vPosition[0], vPosition[1], vPosition[2], vPosition[3]};
  const int32_t nTarget = strategy.FindContextTarget(&vPoint);
  vPosition[0] = vPoint.x;
  vPosition[1] = vPoint.y;
  vPosition[2] = vPoint.z;
  vPosition[3] = vPoint.w;
  return nTarget;
}

void FireGroundBullet(uint32_t dwType, int32_t nOwner, const uint8_t* pGroundKind, uint32_t dwSideMask,
                      const float (&vPosition)[4], const float (&vDirection)[4]) {
  S_BULLET_LAUNCH launch;
  launch.nOwner = nOwner;
  launch.pGroundKind = pGroundKind;
  launch.dwSideMask = dwSideMask;
  launch.nAttackLevel = 3;
  launch.dwSide = 3;
  LookupFire(dwType, launch, vPosition, vDirection);
}

void FireOwnedBullet(uint32_t dwType, int32_t nOwner, uint32_t dwSideMask, int32_t nAttackLevel,
                     const float (&vPosition)[4], const float (&vDirection)[4]) {
  S_BULLET_LAUNCH launch;
  launch.nOwner = nOwner;
  launch.dwSideMask = dwSideMask;
  launch.nAttackLevel = nAttackLevel;
  launch.dwSide = 3;
  LookupFire(dwType, launch, vPosition, vDirection);
}

// The decided-battle test applies only while a battle state exists; outside a battle the flag is
// not consulted and the shot goes ahead.
void FireActorBullet(uint32_t dwType, uint32_t dwSideMask, uint32_t dwSide, const float (&vPosition)[4],
                     const float (&vDirection)[4]) {
  // Once the battle is decided nothing new is shot.
  if (LookupInBattle() && GetGameModeState().TestFlags(kGameModeFlagBattleOver)) return;
  S_BULLET_LAUNCH launch;
  launch.nOwner = kBulletOwnerNone;
  launch.dwSideMask = dwSideMask;
  launch.nAttackLevel = 3;
  launch.dwSide = dwSide;
  LookupFire(dwType, launch, vPosition, vDirection);
}

// At most one full turn is added or taken off, so the result is in range for inputs from -3 pi to
// 3 pi. For example, 4.0 becomes about -2.283.
void SetTurnYawTarget(CActData* pActor, float fYaw) {
  if (pActor == nullptr) return;
  if (fYaw > kLookupPi) fYaw -= kLookupTwoPi;
  if (fYaw < -kLookupPi) fYaw += kLookupTwoPi;
  pActor->m_fTurnYawTarget = fYaw;
}

void ApplyClothVector(const float (&vVector)[4]) {
  CActionMgrState* pMgr = GetActiveActionMgrState();
  if (pMgr == nullptr || pMgr->m_pModelWorld == nullptr) return;
  CActModelWorld* pModels = pMgr->m_pModelWorld;
  std::memcpy(pModels->m_vClothVector, vVector, sizeof(pModels->m_vClothVector));
  const S_VECTOR4 vWind{vVector[0], vVector[1], vVector[2], vVector[3]};
  for (CModelObj* pEntry = pModels->m_pHead; pEntry != nullptr; pEntry = pEntry->m_pNext) {
    if (zeb2::CClothSet* pSet = pEntry->m_Model.GetClothSet()) pSet->SetWind(vWind);
  }
}

void StartCameraCutIn(CActData* pActor) {
  CActionMgrState* pMgr = GetActiveActionMgrState();
  if (pMgr == nullptr || pActor == nullptr) return;
  // The second start during a paired cut-in replaces whatever time was left with 90 frames. This
  // test must precede the running check below, which would otherwise reject it.
  if (pMgr->m_nCutInKind == kCutInPaired) {
    pMgr->m_nCutInKind = kCutInPairedAttack;
    pMgr->m_fCutInTime = kLookupCutInFrames;
    StartCutInCamera(4);
    return;
  }
  if (pMgr->m_nCutInKind != kCutInNone) return;  // a running cut-in is never restarted
  // Any index other than 0 is handled as player 1.
  const bool bPlayer0 = GetActorPlayerIndex(pActor) == 0;
  if ((pActor->m_dwActFlags & kLookupFlagPaired) != 0) {
    if (LookupInBattle()) GetGameModeState().PostSetRequest(kGameModeFlagTimeStop);
    pMgr->m_fCutInTime = kLookupPairedFrames;
    pMgr->m_nCutInKind = kCutInPaired;
    // The camera mode is not the kind here: modes 2 and 3 tell the players apart, while the kind
    // is kCutInPaired for both.
    StartCutInCamera(bPlayer0 ? 2 : 3);
    return;
  }
  // The limit is strict: life 100 qualifies, life 101 needs the skill.
  if (!(pActor->m_Life.m_fLife < kLookupCutInLife || pActor->HasSkill(kLookupSkillCutIn))) return;
  pActor->m_dwActFlags |= kLookupFlagRavokA;
  // Time stops only with fewer than two players, so one player's own cut-in does not freeze the
  // other's game.
  if (GetPlayerInfo().m_dwPlayerCount < 2) GetGameModeState().PostSetRequest(kGameModeFlagTimeStop);
  pMgr->m_fCutInTime = kLookupCutInFrames;
  pMgr->m_nCutInKind = bPlayer0 ? kCutInPlayer0 : kCutInPlayer1;
  // For a player's own cut-in the kind, 0 or 1, doubles as the camera mode.
  StartCutInCamera(pMgr->m_nCutInKind);
}

void UpdateCameraCutIn(CActionMgrState* pMgr) {
  // Written as a negated comparison so that zero, negative and NaN times all count as not running.
  if (pMgr == nullptr || !(pMgr->m_fCutInTime > 0.0f)) return;
  if (pMgr->m_nCutInKind == kCutInPaired && pMgr->m_pActWorld != nullptr) {
    CActPlayer (&aPlayer)[2] = pMgr->m_pActWorld->m_aPlayer;
    CActPlayer* pRavok = nullptr;
    // Player 0 is tested first, so if both players are in a paired motion only player 0's input is
    // read.
    if (IsPairedRavokMotion(aPlayer[0])) {
      pRavok = &aPlayer[0];
    } else if (IsPairedRavokMotion(aPlayer[1])) {
      pRavok = &aPlayer[1];
    }
    if (pRavok != nullptr) {
      ReadPlayerPadState(pRavok);
      if ((GetActorCommandMask(*pRavok) & kLookupRavokAction) != 0) {
        TryRavokAttack(pRavok, true);
        // Both players get the flag although only one gave the command, and whatever
        // TryRavokAttack did.
        aPlayer[0].m_dwActFlags |= kLookupFlagRavokB;
        aPlayer[1].m_dwActFlags |= kLookupFlagRavokB;
      }
    }
  }
  // With a step of 1.0, a 60-frame cut-in ends on the 60th call.
  pMgr->m_fCutInTime -= GetActFrameStep();
  if (!(pMgr->m_fCutInTime > 0.0f)) {
    if (LookupInBattle()) GetGameModeState().PostClearRequest(kGameModeFlagTimeStop);
    // Storing exactly 0 makes the guard at the top return from the next call on, so the clear
    // request is posted once per cut-in.
    pMgr->m_fCutInTime = 0.0f;
    pMgr->m_nCutInKind = kCutInNone;
  }
}

// Unlike the normal run-out, this posts no request to clear the time stop.
void ResetCameraCutIn(CActionMgrState* pMgr) {
  if (pMgr == nullptr) return;
  pMgr->m_fCutInTime = 0.0f;
  pMgr->m_nCutInKind = kCutInNone;
}
