/*
 * Answers the action effects' requests out of the running game: effect calls go to the effect hub,
 * the rest to the stage, the battle state, the actors and the views. An effect the caller steers
 * is taken first, then started, then moved, placed or coloured by its handle, and at last stopped
 * or detached. Each call looks the handle up again, so no object pointer is kept between calls.
 * Without a hub, playing returns false, taking and attaching return the none handle, and changes
 * do nothing. The class has no fields; all state belongs to the systems it asks.
 */
#include "effect/action_effect_world_impl.h"

#include "actor/action/act_lookups.h"
#include "actor/action/actor_ground_query.h"
#include "actor/action_mgr.h"
#include "actor/bullets/bullet_data.h"
#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/core/model_obj.h"
#include "actor/motion/act_motion_player.h"
#include "actor/motion/act_row_access.h"
#include "app/game_flow.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "effect/effect_geometry.h"
#include "effect/effect_hub.h"
#include "stage/managers/stage_ship_manager.h"
#include "stage/stage_coll_world.h"
#include "stage/world/stage_env.h"
#include "stage/world/stage_object.h"
#include "view/camera/player_camera.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

namespace Effect {

namespace {

// An officer entry's unit word below this: the officer has an actor.
constexpr uint32_t kOfficerUnitNone = 300;
constexpr uint32_t kBulletFlag12 = 1u << 12;

}  // namespace

// Plays an effect the caller will not steer: only success comes back, no handle. A missing hub
// counts as failure.
bool CRunningActionEffectWorld::PlayEffect(uint32_t dwType, const S_VECTOR4& vPosition) {
  CEffectHub* pHub = GetEffectHub();
  return pHub != nullptr && pHub->PlayEffect(dwType, vPosition, nullptr, 1);
}

bool CRunningActionEffectWorld::PlayEffectMatrix(uint32_t dwType, const S_MATRIX44& mPlacement) {
  CEffectHub* pHub = GetEffectHub();
  return pHub != nullptr && pHub->PlayEffectMatrix(dwType, mPlacement, 1);
}

// Tells only whether the hub still finds an object for the handle; IsInstancePlaying asks about
// the object's own state.
bool CRunningActionEffectWorld::IsLiveHandle(uint32_t dwHandle) {
  CEffectHub* pHub = GetEffectHub();
  return pHub != nullptr && pHub->GetNormalEffectObject(dwHandle) != nullptr;
}

// The handle goes to the hub as it is, without a lookup here, and the fade choice becomes 1 or 0.
void CRunningActionEffectWorld::StopInstance(uint32_t dwHandle, bool bFade) {
  if (CEffectHub* pHub = GetEffectHub()) pHub->StopInstance(dwHandle, bFade ? 1 : 0);
}

void CRunningActionEffectWorld::DetachInstance(uint32_t dwHandle, bool bFade) {
  if (CEffectHub* pHub = GetEffectHub()) pHub->DetachInstance(dwHandle, bFade ? 1 : 0);
}

namespace {

// Shared lookup for the calls that change one instance. Null means no hub or no object for the
// handle, and the callers that set something then do nothing.
CNormalEffectObject* InstanceOf(uint32_t dwHandle) {
  CEffectHub* pHub = GetEffectHub();
  return pHub != nullptr ? pHub->GetNormalEffectObject(dwHandle) : nullptr;
}

}  // namespace

// Only reserves the instance; StartInstance or StartInstanceMatrix must follow with the handle.
// The hub's returned pointer decides success, so a null gives the none handle whatever was written
// to dwHandle.
uint32_t CRunningActionEffectWorld::TakeInstance(uint32_t dwType) {
  CEffectHub* pHub = GetEffectHub();
  uint32_t dwHandle = kActionEffectHandleNone;
  if (pHub == nullptr || pHub->TakeInstance(dwType, &dwHandle) == nullptr) return kActionEffectHandleNone;
  return dwHandle;
}

void CRunningActionEffectWorld::StartInstance(uint32_t dwHandle, const S_VECTOR4& vPosition, float fScale,
                                              uint32_t dwOptions) {
  if (CNormalEffectObject* pInstance = InstanceOf(dwHandle)) pInstance->Start(vPosition, fScale, dwOptions);
}

// Unlike StartInstance it takes no options from the caller and passes 0.
void CRunningActionEffectWorld::StartInstanceMatrix(uint32_t dwHandle, const S_MATRIX44& mPlacement, float fScale) {
  if (CNormalEffectObject* pInstance = InstanceOf(dwHandle)) pInstance->StartWithMatrix(mPlacement, fScale, 0);
}

// The node is checked against the model before the hub sees it: with 20 nodes, 19 is the last
// accepted. The hub receives the address of the model inside the actor's model object, not a copy
// made here.
uint32_t CRunningActionEffectWorld::AttachInstance(uint32_t dwType, CActData* pOwner, uint32_t dwNode,
                                                   const S_VECTOR4* pOffset, float fScale) {
  CEffectHub* pHub = GetEffectHub();
  if (pHub == nullptr || pOwner == nullptr || pOwner->m_pModelObj == nullptr ||
      dwNode >= pOwner->m_pModelObj->GetNodeCount())
    return kActionEffectHandleNone;
  uint32_t dwHandle = kActionEffectHandleNone;
  if (!pHub->AttachEffect(dwType, &pOwner->m_pModelObj->m_Model, dwNode, pOffset, fScale, &dwHandle))
    return kActionEffectHandleNone;
  return dwHandle;
}

// Changes the translation alone, while PlaceInstance hands over a whole matrix.
void CRunningActionEffectWorld::MoveInstance(uint32_t dwHandle, const S_VECTOR4& vPosition) {
  if (CNormalEffectObject* pInstance = InstanceOf(dwHandle)) pInstance->SetTranslation(vPosition);
}

void CRunningActionEffectWorld::PlaceInstance(uint32_t dwHandle, const S_MATRIX44& mPlacement) {
  if (CNormalEffectObject* pInstance = InstanceOf(dwHandle)) pInstance->SetMatrix(mPlacement);
}

void CRunningActionEffectWorld::SetInstanceColour(uint32_t dwHandle, const S_VECTOR4& vColour) {
  if (CNormalEffectObject* pInstance = InstanceOf(dwHandle)) pInstance->SetColour(vColour);
}

// The lookup may give null and is passed on untested, so IsNormalEffectPlaying has to accept null.
bool CRunningActionEffectWorld::IsInstancePlaying(uint32_t dwHandle) {
  return IsNormalEffectPlaying(InstanceOf(dwHandle));
}

// Both ends are written even when the beam is being switched off. A link number the particle
// manager does not know changes nothing.
void CRunningActionEffectWorld::SetLinkBeam(uint32_t dwLink, const S_VECTOR4& vStart, const S_VECTOR4& vEnd,
                                            bool bActive) {
  CEffectHub* pHub = GetEffectHub();
  CGekiRavokLinkEffect* pLink = pHub != nullptr ? pHub->GetCustomParticles()->GetLink(dwLink) : nullptr;
  if (pLink == nullptr) return;
  pLink->m_vStart = vStart;
  pLink->m_vEnd = vEnd;
  pLink->m_byActive = bActive ? 1 : 0;
}

// The namespace has to be written out: inside the class the bare name finds this method first. The
// same holds for the other forwards to functions of the same name.
float CRunningActionEffectWorld::GetNearestViewDistance(const S_VECTOR4& vPosition) {
  return Effect::GetNearestViewDistance(vPosition);
}

S_VECTOR4 CRunningActionEffectWorld::PlaceOnEffectGround(const S_VECTOR4& vPosition, float fOffset) {
  return Effect::PlaceOnEffectGround(vPosition, fOffset, false);
}

bool CRunningActionEffectWorld::GetEffectGroundHeight(const S_VECTOR4& vPosition, float* pfHeight) {
  return Effect::GetEffectGroundHeight(vPosition, pfHeight, nullptr, false);
}

bool CRunningActionEffectWorld::IsAreaNodeContested(const CActData* pActor) {
  return Effect::IsAreaNodeContested(pActor);
}

bool CRunningActionEffectWorld::IsEffectExemptActor(const CActData* pActor) {
  return Effect::IsEffectExemptActor(pActor);
}

uint32_t CRunningActionEffectWorld::GetGameModeFlags() { return GetGameModeState().GetFlags(); }

bool CRunningActionEffectWorld::IsAreaPositionBlocked(const float (&vPosition)[4]) {
  return ::IsAreaPositionBlocked(vPosition);
}

bool CRunningActionEffectWorld::GetWaterHeight(const S_VECTOR4& vPosition, float* pfHeight) {
  return StageGetWaterHeight(vPosition, pfHeight);
}

// The unnamed flag is ignored. The hit starts zeroed and the result is true in every case, so a
// caller cannot tell missing ground from material 0.
bool CRunningActionEffectWorld::GetGroundMaterialByte(const float (&vPosition)[4], bool, uint8_t* pbyMaterial) {
  S_GROUND_HIT hit{};
  GetActorGroundQuery()->GetGroundAt(vPosition, &hit);
  *pbyMaterial = hit.bMaterial;
  return true;
}

// The position is written only on success, with w set to 1 to mark a point. The node number is
// checked while still unsigned, before the cast to the signed type the query takes.
bool CRunningActionEffectWorld::GetNodePosition(CActData* pActor, uint32_t dwNode, S_VECTOR4* pvPosition) {
  if (pActor == nullptr || pActor->m_pModelObj == nullptr || dwNode >= pActor->m_pModelObj->GetNodeCount())
    return false;
  float vNode[4] = {};
  if (!GetActorNodePosition(pActor, static_cast<int32_t>(dwNode), vNode)) return false;
  *pvPosition = {vNode[0], vNode[1], vNode[2], 1.0f};
  return true;
}

bool CRunningActionEffectWorld::GetNodeMatrix(CActData* pActor, uint32_t dwNode, S_MATRIX44* pmNode) {
  if (pActor == nullptr || pActor->m_pModelObj == nullptr || dwNode >= pActor->m_pModelObj->GetNodeCount())
    return false;
  pActor->m_pModelObj->m_Model.GetNodeMatrix(dwNode, pmNode);
  return true;
}

// Only views 0 and 1 are accepted. The eye's own w is not passed on; 1 is written in its place.
bool CRunningActionEffectWorld::GetViewCameraPosition(uint32_t dwView, S_VECTOR4* pvPosition) {
  if (dwView > 1) return false;
  const CView* pView = ::GetPlayerView(dwView);
  if (pView == nullptr) return false;
  *pvPosition = {pView->m_vEye.x, pView->m_vEye.y, pView->m_vEye.z, 1.0f};
  return true;
}

// Players count from 0, so 1 is the second. Having an actor is not enough; it must also be active.
bool CRunningActionEffectWorld::IsSecondPlayerActive() {
  const CActData* pSecond = ::GetPlayerActor(1);
  return pSecond != nullptr && pSecond->m_bActive != 0;
}

uint32_t CRunningActionEffectWorld::GetPlayerCount() { return GetPlayerInfo().m_dwPlayerCount; }

// The query gets a local copy of the position. Zero and negative answers all become 0, since a
// plain cast would turn -1 into 4294967295.
uint32_t CRunningActionEffectWorld::GetSurfaceCode(CActData* pPlayer) {
  if (pPlayer == nullptr) return 0;
  float vTarget[4] = {pPlayer->m_vPos[0], pPlayer->m_vPos[1], pPlayer->m_vPos[2], 1.0f};
  const int32_t nTarget = QueryContextTarget(pPlayer, vTarget);
  return nTarget > 0 ? static_cast<uint32_t>(nTarget) : 0;
}

bool CRunningActionEffectWorld::GetDeckPosition(const CActData* pActor, const S_VECTOR4& vPosition, uint32_t* pdwDeck,
                                                S_VECTOR4* pvDeck) {
  if (pActor == nullptr) return false;
  // kShipSlotNone serves both as the mask and as the value for no ship, so a byte with all of
  // those bits set means none. The top two bits are tested apart: 0x45 shifted right by 6 gives 1
  // and is refused.
  const uint32_t dwSlot = pActor->m_bShipSlot & kShipSlotNone;
  // The top two bits 0: a ship of the ship manager.
  if (dwSlot == kShipSlotNone || (pActor->m_bShipSlot >> 6) != 0) return false;
  const CStageShipManager* pShips = CStageShipManager::Get();
  if (pShips == nullptr || !pShips->GetShipDeckPosition(dwSlot, vPosition, pvDeck)) return false;
  *pdwDeck = dwSlot;
  return true;
}

uint32_t CRunningActionEffectWorld::GetStageEnvironment() { return GetStageEnvRecord(GetGameFlow()->m_iStage); }

// Finds the actor of an officer who is present and not defeated. A unit word of 299 passes and 300
// does not. The entry's index is also the actor number used for the search.
CActData* CRunningActionEffectWorld::GetNodeEffectOfficer(uint32_t dwEntry) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwEntry >= kOfficerEntryCount) return nullptr;
  const S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[dwEntry];
  if (entry.m_dwUnit >= kOfficerUnitNone || (entry.m_byFlags & S_OFFICER_ENTRY::kFlagDefeated) != 0) return nullptr;
  CActionMgr* pMgr = GetActiveActionMgr();
  if (pMgr == nullptr || pMgr->m_pActWorld == nullptr) return nullptr;
  return pMgr->m_pActWorld->FindActorByNumber(static_cast<int32_t>(dwEntry));
}

// The officer number is signed, so negative values are turned away before it is used as an index.
// The word is written only when the result is true.
bool CRunningActionEffectWorld::GetOfficerEntryWord(const CActData* pActor, uint32_t* pdwWord) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || pActor == nullptr || pActor->m_nOfficer < 0 ||
      pActor->m_nOfficer >= static_cast<int32_t>(kOfficerEntryCount))
    return false;
  *pdwWord = pState->m_OfficerEntry[pActor->m_nOfficer].m_wValue;
  return true;
}

// Without a manager the answer is the same as for no cut-in, so callers need no separate case.
uint32_t CRunningActionEffectWorld::GetActorManagerLevel() {
  const CActionMgrState* pMgr = GetActiveActionMgrState();
  return pMgr != nullptr ? pMgr->m_nCutInKind : uint32_t{kCutInNone};
}

// The glow is kept in the model object's m_fSpare, so any other use of that field would clash with
// it.
void CRunningActionEffectWorld::SetModelGlow(CActData* pActor, float fGlow) {
  if (pActor != nullptr && pActor->m_pModelObj != nullptr) pActor->m_pModelObj->m_fSpare = fGlow;
}

// The row is looked up by the actor's current motion number, so it has to be asked for again once
// the motion changes. GetCurrentAttackRow uses the same number for the attack rows.
const S_MOTION_ROW* CRunningActionEffectWorld::GetCurrentMotionRow(const CActData* pActor) {
  return pActor != nullptr ? GetActMotionRow(pActor, pActor->m_nMotion) : nullptr;
}

const S_ATTACK_ROW* CRunningActionEffectWorld::GetCurrentAttackRow(const CActData* pActor) {
  return pActor != nullptr ? GetActAttackRow(pActor, pActor->m_nMotion) : nullptr;
}

// Negative modes are cut to 0 before the cast; -1 would otherwise become 255.
uint8_t CRunningActionEffectWorld::GetAuraLevel(const CActData* pActor) {
  return pActor != nullptr && pActor->m_cPowerMode > 0 ? static_cast<uint8_t>(pActor->m_cPowerMode) : 0;
}

// The cast to CActPlayer is valid only for player actors, so one of the two player flags must be
// set first. All others give 0.
uint32_t CRunningActionEffectWorld::GetCharacterNumber(const CActData* pActor) {
  if (pActor == nullptr || (pActor->m_dwActFlags & (kActFlagPlayer1 | kActFlagPlayer2)) == 0) return 0;
  return static_cast<const CActPlayer*>(pActor)->m_bCharacter;
}

bool CRunningActionEffectWorld::HasBattleState() { return GetBattleState() != nullptr; }

// Unlike GetNodeEffectOfficer this does not look at the defeated flag, so a defeated officer's
// actor can still be returned.
CActData* CRunningActionEffectWorld::GetOfficerActor(uint32_t dwEntry) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwEntry >= kOfficerEntryCount) return nullptr;
  if (pState->m_OfficerEntry[dwEntry].m_dwUnit >= kOfficerUnitNone) return nullptr;
  CActionMgr* pMgr = GetActiveActionMgr();
  if (pMgr == nullptr || pMgr->m_pActWorld == nullptr) return nullptr;
  return pMgr->m_pActWorld->FindActorByNumber(static_cast<int32_t>(dwEntry));
}

// The leading :: reaches the global function; without it the method would call itself without end.
CActData* CRunningActionEffectWorld::GetPlayerActor(uint32_t dwPlayer) { return ::GetPlayerActor(dwPlayer); }

const S_OPL_TYPE* CRunningActionEffectWorld::GetStageObjectType(const void* pObject) {
  return ::GetStageObjectType(static_cast<const S_COLL_PIECE*>(pObject));
}

// The untyped pointer must really be an S_COLL_PIECE, as nothing here can check it. Null gives 0,
// the same as a piece whose type is 0.
uint32_t CRunningActionEffectWorld::GetStageObjectNumber(const void* pObject) {
  return pObject != nullptr ? static_cast<const S_COLL_PIECE*>(pObject)->dwType : 0;
}

// A bullet type without a data row counts as not having the flag.
bool CRunningActionEffectWorld::IsBulletFlag12(uint32_t dwBulletType) {
  const S_BULLET_DATA_ROW* pRow = GetBulletData(dwBulletType);
  return pRow != nullptr && (pRow->dwFlags & kBulletFlag12) != 0;
}

// A view may have no player camera, so both pointers are tested, and the request is dropped if
// either is missing.
void CRunningActionEffectWorld::StartImpactView(uint32_t dwPlayer, const void* pTrigger) {
  CView* pView = GetPlayerView(dwPlayer);
  if (pView != nullptr && pView->m_pPlayerCamera != nullptr) pView->m_pPlayerCamera->StartImpactView(pTrigger);
}

// The object is built on the first call and lasts until the program ends. Callers share it and
// must not delete it.
IActionEffectWorld* GetRunningActionEffectWorld() {
  static CRunningActionEffectWorld s_World;
  return &s_World;
}

}  // namespace Effect
