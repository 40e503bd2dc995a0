#include "actor/motion/act_weapon_nodes.h"

#include <cmath>
#include <cstring>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"

namespace {

constexpr float kMinAimLength = 1.1920929e-05f;

S_VECTOR4 Position(const S_MATRIX44& m) { return {m.m[12], m.m[13], m.m[14], 1.0f}; }
S_VECTOR4 AxisX(const S_MATRIX44& m) { return {m.m[0], m.m[1], m.m[2], 0.0f}; }
void SetPosition(S_MATRIX44* m, const S_VECTOR4& p) {
  m->m[12] = p.x;
  m->m[13] = p.y;
  m->m[14] = p.z;
}
S_VECTOR4 Sub(const S_VECTOR4& a, const S_VECTOR4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
S_VECTOR4 AddScaled(const S_VECTOR4& a, const S_VECTOR4& d, float s) {
  return {a.x + d.x * s, a.y + d.y * s, a.z + d.z * s, 1.0f};
}
// a × wa + b × (1 − wa).
S_VECTOR4 Mix(const S_VECTOR4& a, const S_VECTOR4& b, float wa) {
  const float wb = 1.0f - wa;
  return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, 1.0f};
}
// Unit direction, or zero when too short to have one.
S_VECTOR4 DirectionOrZero(const S_VECTOR4& v) {
  const float fLength = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(fLength >= kMinAimLength)) return {0.0f, 0.0f, 0.0f, 0.0f};
  return {v.x / fLength, v.y / fLength, v.z / fLength, 0.0f};
}

// The node turned (after its own rotation) so that its X axis points from its position
// at the point; its position kept.
void AimAt(S_MATRIX44* pNode, const S_VECTOR4& vPoint) {
  const S_VECTOR4 d = DirectionOrZero(Sub(vPoint, Position(*pNode)));
  const S_VECTOR4 x = DirectionOrZero(AxisX(*pNode));
  S_QUATERNION q;
  QuatFromTwoVectors(&q, &x, &d);
  S_MATRIX44 r;
  QuatToMatrix(&r, &q);
  const S_VECTOR4 vPosition = Position(*pNode);
  Matrix44Multiply(pNode, &r, pNode);
  SetPosition(pNode, vPosition);
}

// The orientation of one matrix with the position of another point.
S_MATRIX44 OrientedAt(const S_MATRIX44& mOrientation, const S_VECTOR4& vPosition) {
  S_MATRIX44 m = mOrientation;
  SetPosition(&m, vPosition);
  return m;
}

void StoreNodes(S_WEAPON_NODE_RECORD* pRecord, const S_MATRIX44* pNodes, uint32_t dwCount) {
  std::memcpy(pRecord->amNodes, pNodes, dwCount * sizeof(S_MATRIX44));
}

// The listed nodes of an entry whose node output this frame is complete; null (and no
// count) otherwise.
S_MATRIX44* ListedNodes(const CModelObj* pEntry, uint32_t* pdwCount) {
  *pdwCount = 0;
  if (pEntry == nullptr || (pEntry->m_wFlags & kEntryNodesComplete) == 0 || pEntry->m_Model.pNodeMatrices == nullptr) {
    return nullptr;
  }
  *pdwCount = pEntry->GetNodeCount();
  return pEntry->m_Model.pNodeMatrices;
}

}  // namespace

void InitWeaponNodeRecords(S_WEAPON_NODE_RECORD* pPool, uint32_t dwCount) {
  for (uint32_t i = 0; i < dwCount; ++i) InitWeaponNodeRecord(&pPool[i]);
}

S_WEAPON_NODE_RECORD* AllocWeaponNodeRecord(S_WEAPON_NODE_RECORD* pPool, uint32_t dwCount, uint8_t byKind) {
  for (uint32_t i = 0; i < dwCount; ++i) {
    if (pPool[i].bInUse != 0) continue;
    InitWeaponNodeRecord(&pPool[i]);
    pPool[i].bInUse = 1;
    pPool[i].bKind = byKind;
    return &pPool[i];
  }
  return nullptr;
}

bool IsChainMotion(int32_t m) {
  if (m <= 58) return m != 6;
  if (m >= 64 && m <= 134) return true;
  if (m >= 256 && m <= 319) return true;
  return m == 356 || m == 406 || m == 407 || m == 419 || m == 420 || m == 421;
}

bool IsChainMotion(const CActData* pActor) { return IsChainMotion(pActor->m_nMotion); }

bool EvaluateWeaponChainNodes(S_MATRIX44* N, uint32_t dwCount, S_WEAPON_NODE_RECORD* pRecord, bool bChainMotion) {
  if (N == nullptr || pRecord == nullptr || dwCount < kChainNodes) return false;
  if (!bChainMotion) {
    StoreNodes(pRecord, N, kChainNodes);
    return true;
  }
  // Lag: the further down the chain, the more of last frame's position it keeps.
  static constexpr float kNew[4] = {0.7f, 0.5f, 0.3f, 0.1f};
  S_VECTOR4 P[4];
  for (uint32_t i = 0; i < 4; ++i) {
    P[i] = Position(N[7 + i]);
    if (pRecord->bFirstFrame == 0) P[i] = Mix(P[i], Position(pRecord->amNodes[7 + i]), kNew[i]);
  }
  for (uint32_t i = 1; i < 4; ++i) P[i] = AddScaled(P[i - 1], DirectionOrZero(Sub(P[i], P[i - 1])), 20.0f);
  for (uint32_t i = 0; i < 4; ++i) SetPosition(&N[7 + i], P[i]);
  for (uint32_t i = 0; i < 3; ++i) AimAt(&N[7 + i], P[i + 1]);
  StoreNodes(pRecord, N, kChainNodes);
  pRecord->bFirstFrame = 0;
  return true;
}

bool EvaluateWeaponCordNodes(S_MATRIX44* N, uint32_t dwCount, const S_MATRIX44& mHand, S_WEAPON_NODE_RECORD* pRecord,
                             bool bOwnMotion) {
  if (N == nullptr || pRecord == nullptr || dwCount < kCordNodes) return false;
  if (bOwnMotion) {
    StoreNodes(pRecord, N, kCordNodes);
    return true;
  }
  const bool bLag = pRecord->bFirstFrame == 0;
  const S_MATRIX44* R = pRecord->amNodes;

  // The cord's points: from the weapon (node 2) to the hand, sagging in a parabola.
  const S_VECTOR4 A = Position(N[2]);
  const S_VECTOR4 B = Position(mHand);
  const float s = 0.5f * std::fabs(A.y - B.y) + 9.0f;
  static constexpr float kC[5] = {4.0f, 1.0f, 0.0f, 1.0f, 4.0f};
  S_VECTOR4 Q[7];
  Q[0] = A;
  Q[6] = B;
  for (uint32_t k = 1; k <= 5; ++k) {
    const float t = static_cast<float>(k) / 6.0f;
    S_VECTOR4 p = Mix(B, A, t);
    p.y -= s * (1.0f - kC[k - 1] / 9.0f);
    if (bLag) p = Mix(p, Position(R[2 + 2 * k]), 0.5f);
    Q[k] = p;
  }

  // Cord nodes: node 3 + 2k at point k aimed at point k + 1, node 4 + 2k at point k + 1.
  for (uint32_t k = 0; k < 6; ++k) {
    S_MATRIX44& a = N[3 + 2 * k];
    SetPosition(&a, Q[k]);
    AimAt(&a, Q[k + 1]);
    N[4 + 2 * k] = OrientedAt(a, Q[k + 1]);
  }
  N[15] = mHand;

  // The two pendants hang from the hand (14 along its X axis) and from the first
  // pendant (20 along), each turned toward a point straight below, lagging.
  static constexpr float kBase[2] = {14.0f, 20.0f};
  static constexpr float kLength[2] = {20.0f, 30.0f};
  for (uint32_t i = 0; i < 2; ++i) {
    const S_MATRIX44 M = N[15 + 2 * i];
    const S_VECTOR4 vAt = AddScaled(Position(M), AxisX(M), kBase[i]);
    N[16 + 2 * i] = OrientedAt(M, vAt);
    S_MATRIX44& pendant = N[17 + 2 * i];
    SetPosition(&pendant, vAt);
    const S_VECTOR4 vDown = {0.0f, -1.0f, 0.0f, 0.0f};
    const S_VECTOR4 x = DirectionOrZero(AxisX(pendant));
    S_QUATERNION q;
    QuatFromTwoVectors(&q, &x, &vDown);
    S_MATRIX44 r, hanging;
    QuatToMatrix(&r, &q);
    Matrix44Multiply(&hanging, &r, &pendant);
    S_VECTOR4 vTarget = AddScaled(vAt, DirectionOrZero(AxisX(hanging)), kLength[i]);
    if (bLag) {
      if (i == 0) {
        vTarget = Mix(vTarget, Position(R[18]), 0.5f);
      } else {
        vTarget = Mix(vTarget, AddScaled(Position(R[19]), AxisX(R[19]), 30.0f), 0.35f);
      }
    }
    AimAt(&pendant, vTarget);
  }
  StoreNodes(pRecord, N, kCordNodes);
  pRecord->bFirstFrame = 0;
  return true;
}

namespace {

// The weapon's listed nodes and, for the cord, the hand of the body entry.
void RunWeapon(CActData* pActor, CActWeapon* pWeapon, S_WEAPON_NODE_RECORD* pRecord, uint8_t byKind) {
  if (pWeapon == nullptr || pRecord == nullptr) return;
  uint32_t dwBody = 0, dwWeapon = 0;
  S_MATRIX44* pBody = ListedNodes(pActor->m_pModelObj, &dwBody);
  S_MATRIX44* pNodes = ListedNodes(pWeapon->m_pModelObj, &dwWeapon);
  if (pBody == nullptr || pNodes == nullptr) return;
  if (byKind == kWeaponNodeChain) {
    EvaluateWeaponChainNodes(pNodes, dwWeapon, pRecord, IsChainMotion(pActor));
    return;
  }
  if (dwBody <= kCordHandNode) return;
  const bool bOwnMotion = pWeapon->m_pMotionData != nullptr && pWeapon->m_fMotionFrame >= 0.0f;
  EvaluateWeaponCordNodes(pNodes, dwWeapon, pBody[kCordHandNode], pRecord, bOwnMotion);
}

}  // namespace

void EvaluateWeaponChain(CActData* pActor, S_WEAPON_NODE_RECORD* pRecord) {
  RunWeapon(pActor, pActor->m_pWeapon, pRecord, kWeaponNodeChain);
}

void EvaluateWeaponCord(CActData* pActor, S_WEAPON_NODE_RECORD* pRecord) {
  RunWeapon(pActor, pActor->m_pWeapon2, pRecord, kWeaponNodeCord);
}

void ActDataEvaluateSkeleton(CActBase* pBase) {
  CActData* pActor = static_cast<CActData*>(pBase);
  for (CActWeapon* pWeapon : {pActor->m_pWeapon, pActor->m_pWeapon2}) {
    if (pWeapon == nullptr || pWeapon->m_pWeaponNode == nullptr) continue;
    S_WEAPON_NODE_RECORD* pRecord = pWeapon->m_pWeaponNode;
    // Each record runs over the weapon that holds it.
    if (pRecord->bKind == kWeaponNodeCord || pRecord->bKind == kWeaponNodeChain) {
      RunWeapon(pActor, pWeapon, pRecord, pRecord->bKind);
    }
  }
}
