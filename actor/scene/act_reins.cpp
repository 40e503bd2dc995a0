/*
 * Lends each horse a reins attachment from a fixed pool and switches its two rein ends between the
 * horse's own nodes and the rider's hands. Binding a body entry acquires the attachment and gives
 * it the horse model. TakeReins then adds the rider model and a state for each side, and Dismount
 * clears the rider model again. Node queries and PostNodeOverrides read those fields on each call,
 * so they follow the latest mount or dismount. Both mount functions also keep the active world's
 * free-horse list in step.
 */
#include "actor/scene/act_reins.h"

#include <functional>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "actor/motion/act_motion_player.h"
#include "engine/scene/channels/worker_channel.h"
#include "engine/system/math_values.h"

namespace {

// Reins for the world's horses and the reserve's copies of them, with room to spare
// for a menu scene's horses.
constexpr uint32_t kReinsPoolSize = 256;
CReinsAttachment g_aReinsPool[kReinsPoolSize];
// Runs parallel to g_aReinsPool: a slot is in use exactly while its flag is set, so acquiring and
// releasing must change both together.
bool g_abReinsTaken[kReinsPoolSize] = {};

// The pool index of the reins, or kReinsPoolSize for reins from elsewhere.
uint32_t ReinsPoolIndex(const CReinsAttachment* pReins) {
  // std::less gives a total order even for pointers outside the array, where the built-in < has no
  // specified result.
  const std::less<const CReinsAttachment*> before;
  if (pReins == nullptr || before(pReins, g_aReinsPool) || !before(pReins, g_aReinsPool + kReinsPoolSize)) {
    return kReinsPoolSize;
  }
  return static_cast<uint32_t>(pReins - g_aReinsPool);
}

const zeb2::CModelObject* ReinsModel(const CModelObj* pEntry) { return &pEntry->m_Model; }

}  // namespace

void CReinsAttachment::Reset() {
  m_pHorseModel = nullptr;
  m_pRiderModel = nullptr;
  m_anSideState[0] = kReinsFree;
  m_anSideState[1] = kReinsFree;
  for (zeb2::S_NODE_OVERRIDE& entry : m_aOverride) entry = {0, zeb2::kNodeCombineReplace, 0, nullptr};
}

// A node id with the parent flag is answered through the model's parent, so that link must exist
// as well as the model data.
bool CReinsAttachment::IsUsable(uint32_t dwNode) const {
  if (m_pHorseModel == nullptr || m_pHorseModel->m_Model.pModelData == nullptr) return false;
  return (dwNode & zeb2::IModelAttachment::kParentBoneFlag) == 0 || m_pHorseModel->m_Model.pParent != nullptr;
}

bool CReinsAttachment::IsHeld() const {
  if (m_pRiderModel == nullptr) return false;
  for (int16_t nState : m_anSideState) {
    if (nState == kReinsHeldRight || nState == kReinsHeldLeft) return true;
  }
  return false;
}

void CReinsAttachment::GetNodeMatrix(uint32_t dwNode, S_MATRIX44* pOut) const {
  if (IsUsable(dwNode)) {
    ReinsModel(m_pHorseModel)->GetNodeMatrix(dwNode, pOut);
  } else {
    *pOut = zeb2::kIdentity;
  }
}

void CReinsAttachment::GetNodeInverseMatrix(uint32_t dwNode, S_MATRIX44* pOut) const {
  if (IsUsable(dwNode)) {
    ReinsModel(m_pHorseModel)->GetNodeInverseMatrix(dwNode, pOut);
  } else {
    *pOut = zeb2::kIdentity;
  }
}

void CReinsAttachment::MultiplyNodeMatrix(uint32_t dwNode, S_MATRIX44* pOut, const S_MATRIX44* pIn) const {
  if (IsUsable(dwNode)) {
    ReinsModel(m_pHorseModel)->MultiplyNodeMatrix(dwNode, pOut, pIn);
  } else {
    *pOut = *pIn;
  }
}

void CReinsAttachment::GetBoneMatrix(uint32_t dwNode, S_MATRIX44* pOut) const {
  if (IsUsable(dwNode)) {
    ReinsModel(m_pHorseModel)->GetBoneMatrix(dwNode, pOut);
  } else {
    *pOut = zeb2::kIdentity;
  }
}

// Unlike the copying queries above, which go straight to the horse model, this one diverts nodes
// 38 and 39 to GetReinEnd while a rider model is set.
const S_MATRIX44* CReinsAttachment::GetNodeMatrixPointer(uint32_t dwNode) const {
  if (!IsUsable(dwNode)) return &zeb2::kIdentity;
  if (m_pRiderModel != nullptr) {
    if (dwNode == kReinsEndNode[0]) return GetReinEnd(0);
    if (dwNode == kReinsEndNode[1]) return GetReinEnd(1);
  }
  const S_MATRIX44* p = ReinsModel(m_pHorseModel)->GetNodeMatrixPointer(dwNode);
  return p != nullptr ? p : &zeb2::kIdentity;
}

const S_MATRIX44* CReinsAttachment::GetReinEnd(uint32_t dwSide) const {
  if (dwSide > 1) return &zeb2::kIdentity;
  const int16_t nState = m_anSideState[dwSide];
  // The state test also guards the lookup: kReinsFree is 2, one past the end of the two-entry hand
  // table.
  if (m_pRiderModel != nullptr && m_pRiderModel->m_Model.pModelData != nullptr &&
      (nState == kReinsHeldRight || nState == kReinsHeldLeft)) {
    const S_MATRIX44* p = ReinsModel(m_pRiderModel)->GetNodeMatrixPointer(kReinsHandNode[nState]);
    if (p != nullptr) return p;
  }
  if (IsUsable(kReinsEndNode[dwSide])) {
    const S_MATRIX44* p = ReinsModel(m_pHorseModel)->GetNodeMatrixPointer(kReinsEndNode[dwSide]);
    if (p != nullptr) return p;
  }
  return &zeb2::kIdentity;
}

// Held sides are packed from entry 0. With side 0 free and side 1 held, entry 0 carries bone 39
// with the matrix of hand node 125, and the count is 1.
uint32_t CReinsAttachment::PostNodeOverrides(zeb2::CModelCommandWriter* pWriter) {
  if (pWriter == nullptr || m_pRiderModel == nullptr || m_pRiderModel->m_Model.pModelData == nullptr) return 0;
  if (!IsUsable(kReinsEndNode[0])) return 0;
  uint32_t dwCount = 0;
  for (uint32_t s = 0; s < 2; ++s) {
    const int16_t nState = m_anSideState[s];
    if (nState != kReinsHeldRight && nState != kReinsHeldLeft) continue;
    const S_MATRIX44* pHand = ReinsModel(m_pRiderModel)->GetNodeMatrixPointer(kReinsHandNode[nState]);
    if (pHand == nullptr) continue;
    zeb2::S_NODE_OVERRIDE& entry = m_aOverride[dwCount];
    // Indexed by state, not side; the two agree because TakeReins stores state 0 only in side 0
    // and state 1 only in side 1.
    entry.wBone = static_cast<uint16_t>(kReinsEndNode[nState]);
    entry.byMode = zeb2::kNodeCombineReplace;
    entry.pMatrix = pHand;
    ++dwCount;
  }
  if (dwCount == 0) return 0;
  // A refused command counts as nothing posted.
  return pWriter->ApplyNodeOverrides(dwCount, m_aOverride) ? dwCount : 0;
}

// Repeated calls return the reins the horse already has, so rebinding a body entry uses no second
// slot.
CReinsAttachment* AcquireHorseReins(CActHorse* pHorse) {
  if (pHorse == nullptr) return nullptr;
  if (pHorse->m_pReins != nullptr) return pHorse->m_pReins;
  for (uint32_t i = 0; i < kReinsPoolSize; ++i) {
    if (g_abReinsTaken[i]) continue;
    g_abReinsTaken[i] = true;
    g_aReinsPool[i].Reset();
    pHorse->m_pReins = &g_aReinsPool[i];
    return pHorse->m_pReins;
  }
  return nullptr;
}

// Reins from outside the pool are only unlinked, as there is no slot to free.
void ReleaseHorseReins(CActHorse* pHorse) {
  if (pHorse == nullptr || pHorse->m_pReins == nullptr) return;
  const uint32_t i = ReinsPoolIndex(pHorse->m_pReins);
  if (i < kReinsPoolSize) {
    g_aReinsPool[i].Reset();
    g_abReinsTaken[i] = false;
  }
  pHorse->m_pReins = nullptr;
}

bool BindHorseReins(CActHorse* pHorse, CModelObj* pEntry) {
  CReinsAttachment* pReins = AcquireHorseReins(pHorse);
  if (pReins == nullptr) return false;
  // Only the horse model changes, so a rider already holding the reins keeps them across a rebind.
  pReins->m_pHorseModel = pEntry;
  return true;
}

// --- taking and letting go -----------------------------------------------------------------

namespace {

CActWorld* ReinsWorld() {
  CActionMgrState* pMgr = GetActiveActionMgrState();
  return pMgr != nullptr ? pMgr->m_pActWorld : nullptr;
}

}  // namespace

bool AddFreeHorse(CActHorse* pHorse) {
  CActWorld* pWorld = ReinsWorld();
  if (pWorld == nullptr || pHorse == nullptr) return false;
  CActList<CActHorse, 100>& list = pWorld->m_HorseList2;
  for (CActHorse* p : list) {
    if (p == pHorse) return false;
  }
  return list.Append(pHorse);
}

void CActHorse::Dismount(bool bKeepOut) {
  if (!bKeepOut) AddFreeHorse(this);
  m_adwStateFlags[0] = 0;
  m_adwStateFlags[1] = 0;
  m_fPresetYaw = kActTwoPi;
  // The stick value and the three words after it.
  for (uint32_t i = 0; i < 4; ++i) m_anCounter[i] = 0;
  // The side states may stay as they are, because IsHeld, GetReinEnd and PostNodeOverrides all
  // test the rider model first.
  if (m_pReins != nullptr && m_pReins->m_pHorseModel != nullptr) m_pReins->m_pRiderModel = nullptr;
}

void CActHorse::TakeReins() {
  // Done before the reins checks, so a mounted horse leaves the free list even when it has no
  // reins.
  if (CActWorld* pWorld = ReinsWorld()) pWorld->m_HorseList2.Remove(this);
  CReinsAttachment* pReins = m_pReins;
  if (pReins == nullptr || pReins->m_pHorseModel == nullptr) return;
  // The rider, unless the link names the horse itself.
  CActData* pRider = m_pRider != static_cast<const CActData*>(this) ? m_pRider : nullptr;
  pReins->m_pRiderModel = pRider != nullptr ? pRider->m_pModelObj : nullptr;
  const S_MOTION_ROW* pRow = pRider != nullptr ? GetActMotionRow(pRider, pRider->m_nMotion) : nullptr;
  // Without a rider or a motion row the word is 0, which leaves both sides free.
  const uint32_t dwWordB = pRow != nullptr ? pRow->adwFlags[1] : 0;
  // The hands are sampled from the rider's motion at the time of this call. A word of 0x80000 has
  // only bit 19 set, so side 0 is held and side 1 is free.
  pReins->m_anSideState[1] = (dwWordB & (1u << 18)) != 0 ? kReinsHeldLeft : kReinsFree;
  pReins->m_anSideState[0] = (dwWordB & (1u << 19)) != 0 ? kReinsHeldRight : kReinsFree;
}
