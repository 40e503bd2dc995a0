/*
 * Keeps requests to throw debris in a fixed array of slots, with a pending and an active flag per
 * view. The two add calls fill the lowest free slot and try the break sound and effect at once,
 * before any view has looked at the spot. ActivateForView later settles a pending request for one
 * view: it becomes active when it is in view and has debris models, and otherwise that view drops
 * it. ReleasePiece ends the active state. Part, type and debris data come from COpl, and its
 * absence is handled.
 */
#include "stage/world/register_pieces_manager.h"

#include "battle/services/battle_effect_services.h"
#include "battle/services/battle_sound_services.h"
#include "stage/world/opl.h"

namespace {
CRegisterPiecesManager* g_pRegisterPieces = nullptr;

constexpr uint32_t kNoSound = 1342;
constexpr int32_t kNoEffect = -1;
constexpr int32_t kLastEffect = 290;

// Serves as both the horizontal and the vertical margin of an AddPiece request. A piece of type 13
// still counts as in view with its centre up to 400 units outside a side plane.
float RadiusOfType(uint32_t dwType) {
  switch (dwType) {
    case 12: return 600.0f;
    case 13:
    case 14: return 400.0f;
    case 15: return 200.0f;
    case 16: return 300.0f;
    default: return 100.0f;
  }
}
}  // namespace

CRegisterPiecesManager* CRegisterPiecesManager::Create() { return CreateStageSingleton(g_pRegisterPieces); }
CRegisterPiecesManager* CRegisterPiecesManager::Get() { return g_pRegisterPieces; }

void CRegisterPiecesManager::Destroy() {
  delete g_pRegisterPieces;
  g_pRegisterPieces = nullptr;
}

// An index past the array reports not free, and the range test must stay first because it guards
// the array reads.
bool CRegisterPiecesManager::IsSlotFree(uint32_t dwSlot) const {
  return dwSlot < kSlotCount && m_aSlot[dwSlot].abyPending[0] == 0 && m_aSlot[dwSlot].abyActive[0] == 0;
}

int32_t CRegisterPiecesManager::FindFreeSlot() const {
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    if (IsSlotFree(i)) return static_cast<int32_t>(i);
  }
  return -1;
}

bool CRegisterPiecesManager::AddPiece(uint32_t dwType, const S_VECTOR4& vPosition, const S_VECTOR4& vRotation) {
  const int32_t nSlot = FindFreeSlot();
  if (nSlot < 0) return false;
  S_REGISTERED_PIECE& slot = m_aSlot[nSlot];
  slot.abyPending[0] = slot.abyPending[1] = 1;
  // Stays kNoPart when no part has the type. The request still takes the slot and the call returns
  // true, but no sound or effect plays.
  slot.dwPart = kNoPart;
  if (const COpl* pOpl = COpl::Get()) {
    for (uint32_t p = 0; p < pOpl->m_nPartCount; ++p) {
      if (pOpl->GetPart(p)->dwType == dwType) {
        slot.dwPart = p;
        break;
      }
    }
  }
  slot.vPosition = vPosition;
  slot.vRotation = vRotation;
  slot.vVelocity = {0.0f, 0.0f, 0.0f, 0.0f};
  // Reads the part and position back from the slot, so both must be stored before this call. The
  // radii play no role in the cue and can follow.
  PlayPieceSoundAndEffect(static_cast<uint32_t>(nSlot));
  slot.fHorizontalRadius = slot.fVerticalRadius = RadiusOfType(dwType);
  return true;
}

bool CRegisterPiecesManager::AddObjectPiece(uint32_t dwPart, const S_VECTOR4& vPosition, const S_VECTOR4& vRotation,
                                            const S_VECTOR4& vVelocity, float fHorizontalRadius,
                                            float fVerticalRadius) {
  const int32_t nSlot = FindFreeSlot();
  if (nSlot < 0) return false;
  S_REGISTERED_PIECE& slot = m_aSlot[nSlot];
  slot.dwPart = dwPart;
  slot.abyPending[0] = slot.abyPending[1] = 1;
  slot.vPosition = vPosition;
  slot.vRotation = vRotation;
  slot.vVelocity = vVelocity;
  slot.fHorizontalRadius = fHorizontalRadius;
  slot.fVerticalRadius = fVerticalRadius;
  PlayPieceSoundAndEffect(static_cast<uint32_t>(nSlot));
  return true;
}

// Works in four steps: type number, kind, siege role, role. Type 17 with kind 12 starts as sound
// 272 with effect 33 and becomes 284 with 33; siege role 5 would then make it 268 with 30, and
// role 7 finally 266 with 32.
CRegisterPiecesManager::S_PIECE_CUE CRegisterPiecesManager::ChoosePieceCue(uint32_t dwTypeNumber, int32_t nKind,
                                                                          int32_t nSiegeRole, int32_t nRole) {
  S_PIECE_CUE cue{kNoSound, kNoEffect};
  // Each later rule overrides the earlier ones.
  if (dwTypeNumber >= 12 && dwTypeNumber <= 16) {
    cue = {269, 30};
  } else if (dwTypeNumber == 17 || dwTypeNumber == 18) {
    cue = {272, 33};
  } else if (dwTypeNumber == 20) {
    cue = {276, 33};
  }
  if (nKind == 11 || nKind == 13) {
    cue = {283, 30};
  } else if (nKind == 12 || (nKind >= 14 && nKind <= 16)) {
    // Replaces the sound alone. The effect chosen by type number survives, or stays at none if no
    // type rule matched.
    cue.dwSound = 284;
  } else if (nKind == 23 || nKind == 24) {
    cue = {269, 32};
  }
  if ((nSiegeRole >= 1 && nSiegeRole <= 4) || nSiegeRole == 7) {
    cue = {269, 32};
  } else if (nSiegeRole == 5 || nSiegeRole == 6) {
    cue = {268, 30};
  }
  if (nRole == 2) {
    cue = {269, 32};
  } else if (nRole == 7) {
    cue = {266, 32};
  }
  return cue;
}

void CRegisterPiecesManager::PlayPieceSoundAndEffect(uint32_t dwSlot) {
  const S_REGISTERED_PIECE* pSlot = GetSlot(dwSlot);
  const COpl* pOpl = COpl::Get();
  if (pSlot == nullptr || pSlot->dwPart == kNoPart || pOpl == nullptr) return;
  const S_OPL_PART* pPart = pOpl->GetPart(pSlot->dwPart);
  if (pPart == nullptr) return;
  const S_OPL_TYPE* pType = pOpl->GetType(pPart->dwType);
  // Without a type record all fields are zero, which matches no kind or role rule, so the part's
  // type number alone picks the cue.
  const S_OPL_TYPE type = pType != nullptr ? *pType : S_OPL_TYPE{};
  if (type.startState >= 4) return;
  const S_PIECE_CUE cue = ChoosePieceCue(pPart->dwType, type.kind, type.siegeRole, type.role);
  const float v[4] = {pSlot->vPosition.x, pSlot->vPosition.y, pSlot->vPosition.z, pSlot->vPosition.w};
  if (type.role == 2 || type.role == 7 || cue.dwSound < kNoSound) PlaySEAt(cue.dwSound, v, nullptr, 1.0f, 0.0f, 0);
  if (cue.nEffect >= 0 && cue.nEffect <= kLastEffect) PlayEffect(static_cast<uint32_t>(cue.nEffect), v);
}

void CRegisterPiecesManager::ActivateForView(int nView, const S_PLANE4* pPlanes) {
  if (nView < 0 || nView > 1 || pPlanes == nullptr) return;
  const COpl* pOpl = COpl::Get();
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    S_REGISTERED_PIECE& slot = m_aSlot[i];
    if (slot.abyPending[nView] == 0) continue;
    const S_VECTOR4& p = slot.vPosition;
    const float fNear = PlaneDistance(pPlanes[4], p);
    // A negative distance lies outside a plane. With a horizontal radius of 400, a centre at -350
    // from the left plane is kept and one at -450 is dropped. The far limit is measured from the
    // near plane to the centre, without a margin.
    const bool bOutside = PlaneDistance(pPlanes[0], p) < -slot.fHorizontalRadius ||
                          PlaneDistance(pPlanes[1], p) < -slot.fHorizontalRadius || fNear < -slot.fHorizontalRadius ||
                          fNear > kFarLimit || PlaneDistance(pPlanes[2], p) < -slot.fVerticalRadius ||
                          PlaneDistance(pPlanes[3], p) < -slot.fVerticalRadius;
    const uint32_t* pEntry = nullptr;
    if (!bOutside) {
      pEntry = pOpl != nullptr ? pOpl->FindDebrisEntry(slot.dwPart) : nullptr;
      // An entry without models has nothing to throw either.
      if (pEntry != nullptr && pEntry[1] == 0) pEntry = nullptr;
      if (pEntry != nullptr) {
        slot.abyActive[nView] = 1;
        // One list pointer serves both views, while the active flag and spawn count are kept per
        // view. The slot does not own the list.
        slot.pDebrisList = pEntry;
        slot.adwSpawnCount[nView] = 0;
      }
    }
    // Cleared in view or not, so a piece outside the frustum now is not tried again for this view
    // when the camera turns.
    slot.abyPending[nView] = 0;
    if (!bOutside && pEntry == nullptr) {
      // A part without debris models throws nothing: the slot is free again at once.
      slot.abyPending[0] = slot.abyPending[1] = 0;
      slot.abyActive[0] = slot.abyActive[1] = 0;
      slot.pDebrisList = nullptr;
      return;
    }
  }
}

// Leaves the pending flags alone, so a view that has not looked yet can still activate the
// request.
void CRegisterPiecesManager::ReleasePiece(uint32_t dwSlot) {
  S_REGISTERED_PIECE* pSlot = GetSlot(dwSlot);
  if (pSlot == nullptr) return;
  pSlot->abyActive[0] = pSlot->abyActive[1] = 0;
  pSlot->pDebrisList = nullptr;
}
