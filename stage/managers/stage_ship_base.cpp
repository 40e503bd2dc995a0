/*
 * Advances a carrier's position and angles frame by frame and works out where something riding on
 * it ends up. Step records the negated old pose and the turned velocity before adding the rates;
 * TransformCarriedPoint combines these with m_mtxPrevious, so it belongs after the frame's update.
 * Boats go through UpdateObject, which also re-places the stage object. Ships go through
 * UpdateFromGimmick, which takes the previous matrix and velocity from gimmick records and does
 * not write to the object.
 */
#include "stage/managers/stage_ship_base.h"

#include "engine/system/math_values.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/world/stage_object.h"

namespace {

using zeb2::kIdentity;

// The object's world matrix and both boxes from the frame's pose.
void PlaceObject(S_COLL_PIECE* pObject, const S_VECTOR4& vAngles, const S_VECTOR4& vPosition) {
  ComposeRotateTranslate(&pObject->mWorld, &vAngles, &vPosition);
  UpdateStageObjectBounds(pObject);
  UpdateStageObjectCollisionBounds(pObject);
}

}  // namespace

void CShipBase::Reset() {
  m_mtxPrevious = kIdentity;
  m_vInversePosition = S_VECTOR4{0, 0, 0, 0};
  m_vInverseAngles = S_VECTOR4{0, 0, 0, 0};
  m_vPosition = S_VECTOR4{0, 0, 0, 1};
  m_vAngles = S_VECTOR4{0, 0, 0, 0};
  m_vLocalMotion = S_VECTOR4{0, 0, 0, 0};
  m_vVelocity = S_VECTOR4{0, 0, 0, 0};
  m_vAngularVelocity = S_VECTOR4{0, 0, 0, 0};
}

void CShipBase::GetMotion(S_VECTOR4* pVelocity, S_VECTOR4* pAngularVelocity) const {
  if (pVelocity != nullptr) *pVelocity = m_vVelocity;
  if (pAngularVelocity != nullptr) *pAngularVelocity = m_vAngularVelocity;
}

void CShipBase::SetMotion(const S_VECTOR4& vAngularVelocity, const S_VECTOR4& vVelocity) {
  m_vAngularVelocity = vAngularVelocity;
  m_vVelocity = vVelocity;
}

bool CShipBase::Step() {
  // The old pose must be captured before the rates are added below. From x = 10 with velocity 2,
  // the stored value is -10 while the position becomes 12.
  m_vInversePosition = S_VECTOR4{-m_vPosition.x, -m_vPosition.y, -m_vPosition.z, m_vPosition.w};
  m_vInverseAngles = S_VECTOR4{-m_vAngles.x, -m_vAngles.y, -m_vAngles.z, m_vAngles.w};
  S_MATRIX44 mInverse;
  Matrix44FromEulerXYZ(&mInverse, &m_vInverseAngles);
  Vec4Transform(&m_vLocalMotion, &mInverse, &m_vVelocity);
  m_vPosition.x += m_vVelocity.x;
  m_vPosition.y += m_vVelocity.y;
  m_vPosition.z += m_vVelocity.z;
  m_vAngles.x += m_vAngularVelocity.x;
  m_vAngles.y += m_vAngularVelocity.y;
  m_vAngles.z += m_vAngularVelocity.z;
  return true;
}

void CShipBase::AttachObject(S_COLL_PIECE* pObject) {
  m_pObject = pObject;
  if (pObject != nullptr) PlaceObject(pObject, m_vAngles, m_vPosition);
}

bool CShipBase::UpdateObject() {
  if (m_pObject == nullptr || m_nMode == 0) return false;
  Step();
  // Step has not touched the object, so mWorld still holds the old pose; PlaceObject below
  // overwrites it.
  m_mtxPrevious = m_pObject->mWorld;
  m_pObject->vAltPosition = m_vPosition;
  m_pObject->vAnimRotation = m_vAngles;
  PlaceObject(m_pObject, m_vAngles, m_vPosition);
  return true;
}

void CShipBase::TransformCarriedPoint(const S_VECTOR4& vPoint, S_VECTOR4* pPosition, S_VECTOR4* pAngles) const {
  // Worked without rotation: old x 10, velocity 2 and a point at 13 give an offset of 3, then 5
  // with the local motion, and the previous matrix brings it to 15, the point moved by the
  // velocity.
  const S_VECTOR4 p = {vPoint.x + m_vInversePosition.x, vPoint.y + m_vInversePosition.y,
                       vPoint.z + m_vInversePosition.z, m_vInversePosition.w};
  // Adding this frame's turn leaves exactly that turn once the previous matrix is applied: about
  // one axis, old angle 0.5 and rate 0.1 give -0.4, and -0.4 + 0.5 = 0.1.
  const S_VECTOR4 a = {m_vInverseAngles.x + m_vAngularVelocity.x, m_vInverseAngles.y + m_vAngularVelocity.y,
                       m_vInverseAngles.z + m_vAngularVelocity.z, m_vInverseAngles.w};
  S_MATRIX44 mTurn;
  Matrix44FromEulerXYZ(&mTurn, &a);
  S_VECTOR4 q;
  Vec4Transform(&q, &mTurn, &p);
  q.x += m_vLocalMotion.x;
  q.y += m_vLocalMotion.y;
  q.z += m_vLocalMotion.z;
  // The carried thing is a point: a velocity's w (1 in a resting gimmick record) must
  // not scale the previous matrix's translation.
  q.w = 1.0f;
  if (pPosition != nullptr) Vec4Transform(pPosition, &m_mtxPrevious, &q);
  if (pAngles != nullptr) *pAngles = m_vAngles;
}

namespace {

// The sailing mode a ship record's state stands for; -1 leaves the mode as it is.
int32_t ShipModeOf(int32_t nState) {
  // State 1 has no case, so a ship in it keeps the mode of an earlier frame.
  switch (nState) {
    case 0: case 5: return 0;
    case 2: case 6: return 1;
    case 3: case 7: return 2;
    case 4: case 8: return 3;
    default: return -1;
  }
}

int32_t VesselModeOf(uint32_t dwState) {
  // The numbering differs from the ships': state 2 is mode 2 here but mode 1 there, and state 3 is
  // the one that keeps the mode.
  switch (dwState) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    default: return -1;
  }
}

}  // namespace

bool CShip::UpdateFromGimmick() {
  if (m_pObject == nullptr) return false;
  const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  if (pGimmicks != nullptr) {
    int32_t nMode = -1;
    const S_MATRIX44* pMatrix = nullptr;
    const S_VECTOR4* pVelocity = nullptr;
    if (m_nPart >= kVesselPart) {
      if (pGimmicks->m_nVesselCount != 0 && pGimmicks->m_pVessel != nullptr) {
        const S_GIMMICK_VESSEL& rec = *pGimmicks->m_pVessel;
        nMode = VesselModeOf(rec.m_nState);
        pMatrix = &rec.m_mtxWorld;
        pVelocity = &rec.m_vVelocity;
      }
    } else if (pGimmicks->m_nShipCount != 0 && pGimmicks->m_pShips != nullptr && m_nPart < pGimmicks->m_nShipCount) {
      const S_GIMMICK_SHIP& rec = pGimmicks->m_pShips[m_nPart];
      nMode = ShipModeOf(rec.m_nState);
      pMatrix = &rec.m_mtxWorld;
      pVelocity = &rec.m_vVelocity;
    }
    if (nMode >= 0) m_nMode = static_cast<uint32_t>(nMode);
    // Matrix and velocity are taken even when the state left the mode unchanged.
    if (pMatrix != nullptr) m_mtxPrevious = *pMatrix;
    if (pVelocity != nullptr) m_vVelocity = *pVelocity;
  }
  // Runs after the copy so that it uses the record's velocity; without a record it continues with
  // the last one. The angular velocity is never taken from the record.
  Step();
  return m_nMode == 0 || m_nMode == 2;
}
