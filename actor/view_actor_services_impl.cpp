#include "actor/view_actor_services_impl.h"

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "actor/motion/act_row_access.h"

namespace {

S_VECTOR4 ViewVectorOf(const float (&v)[4]) { return S_VECTOR4{v[0], v[1], v[2], v[3]}; }

S_MATRIX44 IdentityMatrix() {
  S_MATRIX44 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

// The actor's current motion row, through the unit data it plays (its carrier's while
// it is carried); null without unit data or for a motion number outside the rows.
const S_MOTION_ROW* CurrentMotionRow(const CActData& actor) {
  const CUnitMotionData* pData = actor.GetUnitData();
  return pData != nullptr ? pData->GetMotionRow(actor.m_nMotion) : nullptr;
}

// Row m's next motion for the follow-up walk; -1 where the walk stops: no unit data,
// a motion outside the rows, or a row that names no next motion.
int32_t NextMotionOfRow(const void* pContext, int32_t nMotion) {
  const auto* pData = static_cast<const CUnitMotionData*>(pContext);
  const S_MOTION_ROW* pRow = pData != nullptr ? pData->GetMotionRow(nMotion) : nullptr;
  return pRow != nullptr ? GetRowNextMotion(*pRow) : -1;
}

// The actor's body entry while it holds this frame's node matrices (the model world
// has completed the frame); null before that, or without an entry or output.
const CModelObj* PosedEntry(const CActData& actor) {
  const CModelObj* pEntry = actor.m_pModelObj;
  if (pEntry == nullptr || (pEntry->m_wFlags & kEntryNodesComplete) == 0 || pEntry->m_Model.pNodeMatrices == nullptr) {
    return nullptr;
  }
  return pEntry;
}

S_VECTOR4 TranslationOf(const S_MATRIX44& m) { return S_VECTOR4{m.m[12], m.m[13], m.m[14], 1.0f}; }

void FillLinked(const CActData& actor, S_VIEW_LINKED_ACTOR* pOut) {
  pOut->vPosition = ViewVectorOf(actor.m_vPos);
  pOut->dwActorFlags = actor.m_dwActFlags;
  const S_MOTION_ROW* pRow = CurrentMotionRow(actor);
  pOut->dwMotionFlagsA = pRow != nullptr ? pRow->adwFlags[0] : 0u;
  pOut->vNode1 = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
  pOut->bHasNode1 = 0;
  if (const CModelObj* pEntry = PosedEntry(actor)) {
    if (const S_MATRIX44* pNode = CModelObjectPair(pEntry).GetNodeMatrix(1)) {
      pOut->vNode1 = TranslationOf(*pNode);
      pOut->bHasNode1 = 1;
    }
  }
}

}  // namespace

CActData* FindLivePlayerActor(uint32_t dwPlayer) {
  CActionMgr* pMgr = GetActiveActionMgr();
  if (pMgr == nullptr || pMgr->m_pActWorld == nullptr || dwPlayer >= 2) return nullptr;
  CActPlayer& player = pMgr->m_pActWorld->m_aPlayer[dwPlayer];
  return player.m_bActive != 0 ? &player : nullptr;
}

bool CViewActorServices::GetPlayerActorSnapshot(uint32_t dwPlayer, S_VIEW_ACTOR_SNAPSHOT* pOut) {
  if (pOut == nullptr) return false;
  const CActData* pActor = FindLivePlayerActor(dwPlayer);
  if (pActor == nullptr) return false;
  const CActData& actor = *pActor;

  S_VIEW_ACTOR_SNAPSHOT snap{};
  snap.vPosition = ViewVectorOf(actor.m_vPos);
  snap.vRotation = S_VECTOR4{actor.m_fPitch, actor.m_fYaw, actor.m_fRoll, 0.0f};
  snap.vAnchor = ViewVectorOf(actor.m_vAnchorPos);
  snap.fGroundHeight = actor.m_fGroundHeight;
  snap.nMotion = actor.m_nMotion;
  snap.nNextMotion = actor.m_nNextMotion;
  if (const S_MOTION_ROW* pRow = CurrentMotionRow(actor)) {
    snap.dwMotionFlagsA = pRow->adwFlags[0];
    snap.dwMotionFlagsB = pRow->adwFlags[1];
  }
  snap.bFollowUp418 = TestCameraFollowUpMotion(actor.m_nMotion, NextMotionOfRow, actor.GetUnitData()) ? 1 : 0;
  snap.byThirdType = actor.m_bTypeC;
  snap.byShipBinding = actor.m_bShipSlot;
  snap.dwActorFlags = actor.m_dwActFlags;
  // Node matrices only from a completed frame: before it the workers may still be
  // writing them, and the look-at falls back to the actor's position.
  snap.bModelPosed = 0;
  snap.bHasNode1 = 0;
  snap.mNode1 = IdentityMatrix();
  snap.mount.vNode1 = snap.parent.vNode1 = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
  snap.bHasNode22 = 0;
  snap.vNode22 = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
  if (const CModelObj* pEntry = PosedEntry(actor)) {
    const CModelObjectPair pair(pEntry);
    snap.bModelPosed = 1;
    if (const S_MATRIX44* pNode = pair.GetNodeMatrix(1)) {
      snap.bHasNode1 = 1;
      snap.mNode1 = *pNode;
    }
    if (pEntry->m_Model.FindNode(22) >= 0) {
      if (const S_MATRIX44* pNode = pair.GetNodeMatrix(22)) {
        snap.bHasNode22 = 1;
        snap.vNode22 = TranslationOf(*pNode);
      }
    }
  }
  // The live player actor is always its player's CActPlayer slot.
  const CActPlayer& player = static_cast<const CActPlayer&>(actor);
  snap.vAngles = S_VECTOR4{actor.m_fPitch, actor.m_fYaw, actor.m_fRoll, actor.m_fRotSpare};
  snap.byCharacter = player.m_bCharacter;
  snap.dwPlayerFlags = player.m_dwPlayerFlags;
  if (actor.m_pMount != nullptr) {
    snap.bHasMount = 1;
    FillLinked(*actor.m_pMount, &snap.mount);
  }
  if (actor.m_pParent != nullptr) {
    snap.bHasParent = 1;
    FillLinked(*actor.m_pParent, &snap.parent);
  }
  *pOut = snap;
  return true;
}

bool CViewActorServices::GetPositionOnShip(uint32_t dwPlayer, const S_VECTOR4& vPoint, S_VECTOR4* pvOut) {
  if (pvOut == nullptr) return false;
  *pvOut = vPoint;
  const CActData* pActor = FindLivePlayerActor(dwPlayer);
  if (pActor == nullptr) return false;
  const float vIn[4] = {vPoint.x, vPoint.y, vPoint.z, vPoint.w};
  float vOut[4];
  float fYawChange = 0.0f;
  if (!pActor->GetPositionOnShip(vIn, vOut, &fYawChange)) return false;
  *pvOut = ViewVectorOf(vOut);
  return true;
}

void RegisterActorViewServices() {
  static CViewActorServices s_Services;
  RegisterViewActorServices(&s_Services);
}
