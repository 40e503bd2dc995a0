/*
 * Plants both feet of a character on the ground in two passes over one reused leg solver. The
 * first pass solves each leg from the animated root only to measure how far the feet fall short;
 * the larger shortfall becomes the body drop. The second pass rebuilds the root with that drop,
 * solves again and appends the joint corrections to the override list. Within a pass the order is
 * fixed: evaluate the root, set a leg chain, solve, then commit before the next chain overwrites
 * the joints. Poses and ground come through a source interface, so the solver itself never touches
 * the actor.
 */
#include "actor/motion/act_foot_ik.h"

#include <cmath>
#include <limits>

#include "actor/core/act_base.h"
#include "actor/services/act_ground_query.h"
#include "actor/motion/act_motion_commands.h"

namespace {

constexpr float kIKMinDirection = 0.0000119f;

// The translation sits in elements 12 to 14, with w in 15.
S_VECTOR4 Translation(const S_MATRIX44& m) { return {m.m[12], m.m[13], m.m[14], m.m[15]}; }

// Forces w to 1 so that a matrix transform applies its translation to the vector.
S_VECTOR4 AsPoint(const S_VECTOR4& v) { return {v.x, v.y, v.z, 1.0f}; }

// Normalised, unless too short to have a direction.
S_VECTOR4 Direction(const S_VECTOR4& v) {
  const float fLength = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Written as a negation so that a NaN length also returns the vector unchanged instead of being
  // divided by.
  if (!(fLength >= kIKMinDirection)) return v;
  return {v.x / fLength, v.y / fLength, v.z / fLength, 0.0f};
}

float Distance(const S_VECTOR4& a, const S_VECTOR4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool IsFinite(const S_VECTOR4& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// The pose source of a character actor: its angles and anchor, the node transforms of
// its current pose as its motion commands blend it, the ground of the actor queries.
class CActIKPoseSource final : public IIKPoseSource {
 public:
  // Borrows the actor, which must outlive this source.
  explicit CActIKPoseSource(CActData* pActor) : m_pActor(pActor) {}
  void GetRootFrame(S_VECTOR4* pvAngles, S_VECTOR4* pvAnchor) override {
    *pvAngles = {m_pActor->m_fPitch, m_pActor->m_fYaw, m_pActor->m_fRoll, 0.0f};
    const float* p = m_pActor->GetAnchorPosition();
    *pvAnchor = {p[0], p[1], p[2], 1.0f};
  }
  // The leading :: reaches the free function, which this method's name would otherwise hide. That
  // function computes the root offset afresh, so a drop already subtracted from the stored offset
  // is not counted here.
  void GetNodeTransform(uint32_t dwNode, S_QUATERNION* pqRotation, S_VECTOR4* pvTranslation) override {
    ::GetNodeTransform(m_pActor, dwNode, pqRotation, pvTranslation);
  }
  void GetGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal) override {
    *pfHeight = GetGroundHeightMasked(vPosition, pvNormal);
  }
  float GetRefHeight() override { return m_pActor->m_fGroundHeight; }

 private:
  CActData* m_pActor;
};

// Lowers the node-1 offset the actor's motion commands wrote this frame: the actor's
// copy and the value the worker reads for the command half written last.
void LowerRootOffset(CActData* pActor, float fDrop) {
  pActor->m_aNodeOverride[2].afValue[1] -= fDrop;
  S_ACT_WORKER_OVERRIDES* a = pActor->m_aWorkerOverrides;
  // The set written last has the higher dwLastUse, since each write sets it to the other set's
  // value plus one: with 4 and 5, set 1 is taken.
  S_ACT_WORKER_OVERRIDES& last = a[a[0].dwLastUse >= a[1].dwLastUse ? 0 : 1];
  // The pointer matches only once a root entry has been posted from this set. The command refers
  // to the vector by address, so changing it here changes what the worker reads.
  if (last.rootEntry.pVector == &last.vRootOffset) last.vRootOffset.y -= fDrop;
}

}  // namespace

// The leg count stays 0 until SetLegChain, which must therefore run before any solve.
CIKLeg::CIKLeg(IIKPoseSource* pSource) : m_pSource(pSource) {
  m_acRootNode[0] = kIKRootNodes[0];
  m_acRootNode[1] = kIKRootNodes[1];
  m_byRootCount = 2;
  const S_VECTOR4 vOrigin = {0.0f, 0.0f, 0.0f, 1.0f};
  Matrix44SetTranslation(&m_mRoot, &vOrigin);
  m_mKeptFoot = m_mRoot;
}

// Starts again from the actor's frame on each call, so a second evaluation replaces the first
// instead of adding to it.
void CIKLeg::EvaluateRoot() {
  S_VECTOR4 vAngles{}, vAnchor{};
  m_pSource->GetRootFrame(&vAngles, &vAnchor);
  ComposeRotateTranslate(&m_mRoot, &vAngles, &vAnchor);
  for (uint32_t i = 0; i < m_byRootCount; ++i) {
    S_QUATERNION q{};
    S_VECTOR4 t{};
    m_pSource->GetNodeTransform(static_cast<uint32_t>(m_acRootNode[i]), &q, &t);
    // Only the first root node takes the drop; the later nodes inherit it through the matrix
    // product. A y of 90 with a drop of 12 becomes 78.
    if (m_acRootNode[i] == kIKRootNodes[0]) t.y -= m_fRootDrop;
    S_MATRIX44 mNode;
    Matrix44FromQuatPosition(&mNode, &q, &t);
    Matrix44Multiply(&m_mRoot, &m_mRoot, &mNode);
  }
}

// Needs an evaluated root, because the kept foot matrix is built on m_mRoot.
void CIKLeg::PrepareChain() {
  for (uint32_t i = 0; i < m_byLegCount; ++i) {
    S_IK_JOINT& j = m_aJoint[i];
    m_pSource->GetNodeTransform(static_cast<uint32_t>(m_acLegNode[i]), &j.qMotion, &j.vTranslation);
    j.qCorrection = {0.0f, 0.0f, 0.0f, 1.0f};
  }
  // Taken after the corrections are reset, so it holds the foot as animated, not as left by an
  // earlier solve.
  m_mKeptFoot = GetChainMatrix(m_byLegCount - 1u);
}

S_MATRIX44 CIKLeg::GetChainMatrix(uint32_t dwLast) const {
  S_MATRIX44 mRunning = m_mRoot;
  for (uint32_t i = 0; i <= dwLast && i < m_byLegCount; ++i) {
    const S_IK_JOINT& j = m_aJoint[i];
    S_QUATERNION q;
    // The correction stands on the right of the motion rotation, the same order SolveCCD builds it
    // in.
    QuatMultiply(&q, &j.qMotion, &j.qCorrection);
    S_MATRIX44 mLocal;
    Matrix44FromQuatPosition(&mLocal, &q, &j.vTranslation);
    Matrix44Multiply(&mRunning, &mRunning, &mLocal);
  }
  return mRunning;
}

float CIKLeg::SolveCCD(uint32_t dwSweeps, const S_VECTOR4& vTarget) {
  const uint32_t dwLast = m_byLegCount - 1u;
  const S_VECTOR4 vTargetPoint = AsPoint(vTarget);
  // The joints' local matrices, rebuilt only for the joint whose correction changed, and
  // the running world matrices of the chain.
  S_MATRIX44 amLocal[kIKMaxChainNodes];
  S_MATRIX44 amWorld[kIKMaxChainNodes];
  auto buildLocal = [&](uint32_t i) {
    S_QUATERNION q;
    QuatMultiply(&q, &m_aJoint[i].qMotion, &m_aJoint[i].qCorrection);
    Matrix44FromQuatPosition(&amLocal[i], &q, &m_aJoint[i].vTranslation);
  };
  // Joints before dwFirst keep their world matrices, as a turn at one joint moves only itself and
  // those after it.
  auto chainFrom = [&](uint32_t dwFirst) {
    for (uint32_t i = dwFirst; i <= dwLast; ++i) {
      Matrix44Multiply(&amWorld[i], i == 0 ? &m_mRoot : &amWorld[i - 1], &amLocal[i]);
    }
  };
  for (uint32_t i = 0; i <= dwLast; ++i) buildLocal(i);
  chainFrom(0);
  float d = Distance(Translation(amWorld[dwLast]), vTargetPoint);
  for (uint32_t s = 0; s < dwSweeps; ++s) {
    // Works from the joint above the foot back to the hip; for three joints k is 1, then 0. The
    // foot is left out because turning it would not move its own origin.
    for (int32_t k = static_cast<int32_t>(dwLast) - 1; k >= 0; --k) {
      const S_VECTOR4 vEnd = AsPoint(Translation(amWorld[dwLast]));
      S_MATRIX44 mInverse;
      // The inverse includes the joint's present correction, so both directions are in its
      // corrected frame and the new turn can simply be multiplied onto the right of that
      // correction.
      Matrix44InverseRigid(&mInverse, &amWorld[k]);
      S_VECTOR4 vEndLocal, vTargetLocal;
      Vec4Transform(&vEndLocal, &mInverse, &vEnd);
      Vec4Transform(&vTargetLocal, &mInverse, &vTargetPoint);
      const S_VECTOR4 vFrom = Direction(vEndLocal);
      const S_VECTOR4 vTo = Direction(vTargetLocal);
      S_QUATERNION r;
      QuatFromTwoVectors(&r, &vFrom, &vTo);
      S_IK_JOINT& j = m_aJoint[k];
      QuatMultiply(&j.qCorrection, &j.qCorrection, &r);
      buildLocal(static_cast<uint32_t>(k));
      chainFrom(static_cast<uint32_t>(k));
    }
    d = Distance(Translation(amWorld[dwLast]), vTargetPoint);
    if (d <= kIKCloseEnough) break;
  }
  return d;
}

float CIKLeg::SolveAndAlignFoot(uint32_t dwSweeps, const S_VECTOR4& vTarget, const S_VECTOR4& vNormal) {
  const float fResidual = SolveCCD(dwSweeps, vTarget);
  if (m_byLegCount < 2) return fResidual;
  // Read after SolveCCD, so the foot is fitted to the knee's solved position rather than its
  // animated one.
  const S_MATRIX44 mKnee = GetChainMatrix(m_byLegCount - 2u);
  S_MATRIX44 mKneeInverse, mFoot;
  Matrix44InverseRigid(&mKneeInverse, &mKnee);
  // The foot's local matrix under the solved knee that keeps its world orientation.
  Matrix44Multiply(&mFoot, &mKneeInverse, &m_mKeptFoot);
  S_QUATERNION q;
  QuaternionFromMatrix(&q, &mFoot);
  const S_VECTOR4 vUp = {0.0f, 1.0f, 0.0f, 0.0f};
  S_VECTOR4 vUpLocal, vNormalLocal;
  Vec4TransformNormal(&vUpLocal, &mFoot, &vUp);
  Vec4TransformNormal(&vNormalLocal, &mFoot, &vNormal);
  S_QUATERNION r, rq;
  // On level ground both vectors are the same, so r is no turn and the foot just keeps its
  // animated world orientation.
  QuatFromTwoVectors(&r, &vUpLocal, &vNormalLocal);
  QuatMultiply(&rq, &r, &q);
  S_IK_JOINT& foot = m_aJoint[m_byLegCount - 1u];
  // SolveCCD never changes the last joint, so the correction is still the identity here and ends
  // up as rq. It holds the foot's whole local rotation, not a turn on top of qMotion, which is why
  // its mode is kOverrideReplace.
  QuatMultiply(&foot.qCorrection, &foot.qCorrection, &rq);
  return fResidual;
}

void CIKLeg::SetLegChain(const int8_t (&acNodes)[3]) {
  for (uint32_t i = 0; i < 3; ++i) m_acLegNode[i] = acNodes[i];
  m_byLegCount = 3;
  PrepareChain();
  m_pModes = kIKLegModes;
}

void CIKLeg::CommitOverrides(S_POSE_OVERRIDES* pList) const {
  for (uint32_t i = 0; i < m_byLegCount; ++i) {
    const S_QUATERNION& q = m_aJoint[i].qCorrection;
    pList->Add(m_acLegNode[i], m_pModes[i], {q.x, q.y, q.z, q.w});
  }
}

float CIKLeg::Solve(uint32_t dwSweeps, float* pfGround, float fOffset) {
  // The corrections are still the identity, so this is the animated foot position.
  const S_VECTOR4 p = Translation(GetChainMatrix(m_byLegCount - 1u));
  float g = 0.0f;
  S_VECTOR4 n = {0.0f, 1.0f, 0.0f, 0.0f};
  m_pSource->GetGround(p, &g, &n);
  *pfGround = g;
  constexpr float kFail = std::numeric_limits<float>::infinity();
  // A wall-steep or broken normal would divide by (nearly) nothing.
  if (!(n.y >= kIKMinNormalY)) return kFail;
  // The foot's height above the reference floor is stretched by the slope and set on the probed
  // ground: height 12, normal y 0.8 and ground 5 give 12 / 0.8 + 5 = 20. In the second pass the
  // offset is minus the drop, which gives an upright actor back the height its lowered root took
  // away.
  const float y = (p.y - (m_pSource->GetRefHeight() + fOffset)) / n.y + g;
  const S_VECTOR4 t = {p.x, y, p.z, p.w};
  if (!IsFinite(t) || !IsFinite(n)) return kFail;
  return SolveAndAlignFoot(dwSweeps, t, n);
}

bool SolveFootIK(IIKPoseSource* pSource, S_POSE_OVERRIDES* pList, float* pfRootDrop) {
  *pfRootDrop = 0.0f;
  // Room for all six entries is checked first, so the list never receives only part of a pose.
  if (!pList->HasRoom(kIKJointCount)) return false;
  CIKLeg leg(pSource);
  leg.EvaluateRoot();

  // The trial pass: both legs from the animated root. Its rotations are not kept, only
  // the residuals and the ground under the feet.
  float gL = 0.0f, gR = 0.0f;
  leg.SetLegChain(kIKLeftLeg);
  const float rL = leg.Solve(kIKSweeps, &gL, 0.0f);
  leg.SetLegChain(kIKRightLeg);
  const float rR = leg.Solve(kIKSweeps, &gR, 0.0f);

  // Residuals of 4 and 9 give a drop of 9. A leg that failed returns infinity, which makes m
  // infinite and fails the limit below.
  const float m = rL > rR ? rL : rR;
  // Written so that a NaN anywhere fails too.
  if (!(m <= kIKMaxResidual) || !(std::fabs(gL - gR) <= kIKMaxResidual)) return false;

  // The body lowered by the larger residual, both legs solved again from there.
  leg.SetRootDrop(m);
  // SetRootDrop only stores the value; the root must be rebuilt before SetLegChain derives the
  // kept foot from it.
  leg.EvaluateRoot();
  float g = 0.0f;
  leg.SetLegChain(kIKLeftLeg);
  leg.Solve(kIKSweeps, &g, -m);
  // Must come before the right leg is set, since both legs share the same joint array.
  leg.CommitOverrides(pList);
  leg.SetLegChain(kIKRightLeg);
  leg.Solve(kIKSweeps, &g, -m);
  leg.CommitOverrides(pList);
  *pfRootDrop = m;
  return true;
}

bool ActHumanStepIK(CActData* pActor, S_POSE_OVERRIDES* pList) {
  if (pActor == nullptr || pList == nullptr) return false;
  CActIKPoseSource source(pActor);
  float fDrop = 0.0f;
  if (!SolveFootIK(&source, pList, &fDrop)) return false;
  // Subtracts from the offset the motion commands stored, so those must be written earlier in the
  // frame. A failed solve leaves it untouched.
  LowerRootOffset(pActor, fDrop);
  return true;
}

float GetGroundHeightMasked(const S_VECTOR4& vPosition, S_VECTOR4* pvNormal) {
  const float v[4] = {vPosition.x, vPosition.y, vPosition.z, vPosition.w};
  S_GROUND_HIT hit{};
  // The mask goes in through the same struct that brings the hit back, so it is set before the
  // query.
  hit.bKind = 0x3f;
  GetGroundAt(v, &hit);
  if (pvNormal != nullptr) *pvNormal = {hit.vNormal[0], hit.vNormal[1], hit.vNormal[2], hit.vNormal[3]};
  return hit.fHeight;
}
