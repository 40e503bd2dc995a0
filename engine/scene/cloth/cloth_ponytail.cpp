/*
 * Simulates a chain of segments hanging from a model node, in that root node's space, and writes
 * the result back as node matrices. Create places the object and its arrays in one block, and the
 * constructor derives the rest pose, spring coefficients, limit points and optional tip. Each
 * frame Step fetches the input, StepFrame chooses between Reset and Solve, and WriteOutput
 * publishes the pose. Solve runs fixed sub-steps: loads and springs change the end velocities,
 * lengths and collisions correct them, then the segments move. A joint's matrix starts its
 * segment, so the end of segment k is stored as the origin of joint k+1.
 */
#include "engine/scene/cloth/cloth_ponytail.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/system/math_values.h"
#include "engine/system/memory_allocator.h"
#include "engine/scene/cloth/cloth_collision.h"
#include "engine/scene/cloth/cloth_strip.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/model/model_object.h"

namespace zeb2 {

namespace {

// A record whose tip node has this value hangs free: no tip matrix is laid out, and m_pTip is left
// unassigned by the constructor.
constexpr uint32_t kNoTip = 0xFFFFFFFFu;
// Record stiffnesses of the joints are scaled by this.
constexpr float kJointStiffnessScale = 98.0f;

S_VECTOR4 MulAdd(const S_VECTOR4& a, const S_VECTOR4& b, float s) {
  return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s, a.w + b.w * s};
}
// A zero vector gives zero instead of dividing by it; callers test for that result to detect a
// degenerate axis.
S_VECTOR4 Normalized3(const S_VECTOR4& a) {
  const float l = Length3(a);
  return l > 0.0f ? S_VECTOR4{a.x / l, a.y / l, a.z / l, 0.0f} : S_VECTOR4{0, 0, 0, 0};
}
S_VECTOR4 Point(const S_VECTOR4& a) { return {a.x, a.y, a.z, 1.0f}; }

void SetRow(S_MATRIX44* m, int r, const S_VECTOR4& v) {
  m->m[r * 4] = v.x;
  m->m[r * 4 + 1] = v.y;
  m->m[r * 4 + 2] = v.z;
  m->m[r * 4 + 3] = v.w;
}

// Meant for a rotation plus translation only, which is why the joint axes are made orthonormal
// before it is called on them.
S_MATRIX44 RigidInverse(const S_MATRIX44& m) {
  S_MATRIX44 out;
  Matrix44InverseRigid(&out, &m);
  return out;
}

// The 3 × 3 part only, with identity translation: a · bᵀ for rotations a and b.
S_MATRIX44 RotationTimesTranspose(const S_MATRIX44& a, const S_MATRIX44& b) {
  S_MATRIX44 out = kIdentity;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out.m[r * 4 + c] = a.m[r * 4] * b.m[c * 4] + a.m[r * 4 + 1] * b.m[c * 4 + 1] + a.m[r * 4 + 2] * b.m[c * 4 + 2];
    }
  }
  return out;
}

// v turned about the unit axis by the angle (right-handed).
S_VECTOR4 RotateAbout(const S_VECTOR4& v, const S_VECTOR4& axis, float fSine, float fCosine) {
  // Rodrigues' formula: v·cos + (axis × v)·sin + axis·(axis · v)·(1 − cos). The w of v passes
  // through unchanged.
  const S_VECTOR4 c = Cross3(axis, v);
  const float d = Dot3(axis, v) * (1.0f - fCosine);
  return {v.x * fCosine + c.x * fSine + axis.x * d, v.y * fCosine + c.y * fSine + axis.y * d,
          v.z * fCosine + c.z * fSine + axis.z * d, v.w};
}

// v turned by the shortest rotation that takes unit u to unit t.
S_VECTOR4 TurnShortest(const S_VECTOR4& v, const S_VECTOR4& u, const S_VECTOR4& t) {
  const float c = Dot3(u, t);
  // Nearly equal directions need no turn, and returning v as it is avoids adding rounding noise in
  // each sub-step.
  if (c > 0.9999999f) return v;
  // The general form below divides by 1 + c, which runs to zero for opposite vectors; at c =
  // -0.9999 the factor is already 10000.
  if (c < -0.9999f) {
    // Opposite directions: a half turn about an axis at right angles to u.
    S_VECTOR4 axis = Cross3(u, S_VECTOR4{1, 0, 0, 0});
    // u lies along X, so its cross product with X vanishes; Y then gives a usable axis.
    if (Dot3(axis, axis) < 1e-6f) axis = Cross3(u, S_VECTOR4{0, 1, 0, 0});
    return RotateAbout(v, Normalized3(axis), 0.0f, -1.0f);
  }
  // The unnormalized k has the sine of the angle as its length, so v + k×v + k×(k×v)/(1 + c) is
  // the exact rotation without any trigonometric call.
  const S_VECTOR4 k = Cross3(u, t);
  const S_VECTOR4 kv = Cross3(k, v);
  const S_VECTOR4 kkv = Cross3(k, kv);
  const float f = 1.0f / (1.0f + c);
  return {v.x + kv.x + kkv.x * f, v.y + kv.y + kkv.y * f, v.z + kv.z + kkv.z * f, v.w};
}

// Negative input and NaN both fail the comparison and give 0, so a bad stiffness turns into no
// damping instead of spreading NaN.
float RootOrZero(float f) { return f > 0.0f ? std::sqrt(f) : 0.0f; }

// Guards the divisions made later: the sub-step length is 1 / fRate, and the mean semi-axes divide
// by the joint count. The negated comparison also rejects NaN.
bool ValidRecord(const S_CLOTH_CHAIN_RECORD& rec) {
  const float fRate = static_cast<float>(rec.bySubStepMultiplier) * rec.fRateBase;
  if (rec.dwJointCount == 0 || !(fRate > 0.0f) || !std::isfinite(fRate)) return false;
  // A positive settle time runs the settling loop, which needs a step that moves on.
  if (rec.fSettleTime > 0.0f && !(rec.fSettleStep > 0.0f && std::isfinite(rec.fSettleStep))) return false;
  return true;
}

// Number of set bits among the low four, for instance 2 for binary 0101. Both the layout and the
// constructor take the count from here, so the array size and the entries filled agree.
uint32_t LimitCountOf(const S_CLOTH_CHAIN_RECORD& rec) {
  if (!(rec.fLimitStiffness > 0.0f)) return 0;
  return static_cast<uint32_t>(std::popcount(static_cast<uint32_t>(rec.byLimitPoints & 0xF)));
}

// Byte offsets from the start of the object, in memory order. An absent section has size zero, so
// its offset equals the next one; the constructor uses this to decide which pointers to set.
struct S_LAYOUT {
  size_t nJoints;
  size_t nRestShapes;
  size_t nTip;
  size_t nLimits;
  size_t nObjectSize;  // through the limit points
};

// Must give the same answer in ComputeBlockSize, Create and the constructor, since one sizes the
// memory and another places pointers in it. It therefore depends on the record alone.
S_LAYOUT ComputeLayout(const S_CLOTH_CHAIN_RECORD& rec) {
  S_LAYOUT l{};
  const size_t j = rec.dwJointCount;
  l.nJoints = Align16(sizeof(CPonytailObject));
  l.nRestShapes = l.nJoints + j * sizeof(S_PONYTAIL_JOINT);
  // Rest shapes relate neighbouring joints, so 4 joints need 3 matrices and a single joint needs
  // none.
  const size_t nShapes = rec.byRestShape != 0 && j >= 2 ? j - 1 : 0;
  l.nTip = l.nRestShapes + nShapes * sizeof(S_MATRIX44);
  l.nLimits = l.nTip + (rec.dwTipNode != kNoTip ? sizeof(S_MATRIX44) : 0);
  l.nObjectSize = l.nLimits + LimitCountOf(rec) * sizeof(S_PONYTAIL_LIMIT);
  return l;
}

// The object's collision shapes prepared for n sub-steps of a frame, on the work buffer,
// under the object's lock. None (count 0, null) while collision is off or when the buffer
// refuses them; a non-null block is one more push for the caller to pop.
S_CLOTH_PREPARED_SHAPE* PushPreparedShapes(CClothBaseObject* pObject, S_CLOTH_WORK_BUFFER* pBuffer, float fFrameTime,
                                           uint32_t n, const S_CLOTH_INPUT* pInput, uint32_t* pdwShapes) {
  S_CLOTH_PREPARED_SHAPE* pShapes = nullptr;
  uint32_t dwShapes = 0;
  pObject->Lock();
  if (pObject->HasActiveCollision()) {
    dwShapes = pObject->GetCollisionBindingCount();
    pShapes = static_cast<S_CLOTH_PREPARED_SHAPE*>(
        PushWorkBuffer(pBuffer, dwShapes * static_cast<uint32_t>(sizeof(S_CLOTH_PREPARED_SHAPE))));
    if (pShapes != nullptr) {
      PrepareCollisionShapes(pObject, dwShapes, pShapes, fFrameTime, n, pInput);
    } else {
      dwShapes = 0;
    }
  }
  pObject->Unlock();
  *pdwShapes = dwShapes;
  return pShapes;
}

}  // namespace

// --- construction ---------------------------------------------------------------------------------

size_t CPonytailObject::ComputeBlockSize(const S_CLOTH_CHAIN& chain, const CModelData* pModelData,
                                         uint32_t dwExtraCollision, bool bThreaded) {
  const S_LAYOUT layout = ComputeLayout(chain.rec);
  // Summed in 64 bits so that a large extra count cannot wrap around and slip under the check that
  // follows.
  const uint64_t nCapacity = uint64_t{CountCollisionShapes(pModelData, chain.rec.dwCollisionSetCount,
                                                           chain.pdwCollisionSets)} + dwExtraCollision;
  // Zero is the refusal value: Create returns null on it.
  if (nCapacity > 0xFFFFu) return 0;
  return Align16(layout.nObjectSize) + ComputeTailSize(static_cast<uint32_t>(nCapacity), bThreaded);
}

// Returns null on a missing argument, an invalid record, a size out of range or a failed
// allocation. The node source and the parent model are not checked here, only passed on to the
// constructor.
CPonytailObject* CPonytailObject::Create(S_CLOTH_WORK_BUFFER_HANDLE* pHandle, const S_CLOTH_CHAIN* pChain,
                                         CModelData* pModelData, const IModelAttachment* pNodeSource,
                                         CModelData* pParentModelData, uint32_t dwExtraCollision, bool bThreaded) {
  if (pHandle == nullptr || pHandle->pAllocator == nullptr || pChain == nullptr || pModelData == nullptr) return nullptr;
  if (!ValidRecord(pChain->rec)) return nullptr;
  // Joint records were read from the file, so their count is bounded by its size; the
  // block must still fit the 32-bit size field.
  if (pChain->rec.dwJointCount > 0x00FFFFFFu) return nullptr;
  const size_t nBlock = ComputeBlockSize(*pChain, pModelData, dwExtraCollision, bThreaded);
  if (nBlock == 0 || nBlock > 0x7FFFFFFFu) return nullptr;
  void* pMemory = pHandle->pAllocator->CallocAligned(nBlock, 16);
  if (pMemory == nullptr) return nullptr;
  const S_LAYOUT layout = ComputeLayout(pChain->rec);
  CPonytailObject* pObject = new (pMemory)
      CPonytailObject(static_cast<uint32_t>(nBlock), static_cast<uint32_t>(layout.nObjectSize), pHandle, pChain,
                      pModelData, pNodeSource, pParentModelData, bThreaded, LimitCountOf(pChain->rec));
  // The override reads m_pTip and the chain, so it can only run once the constructor has set them.
  pObject->BuildGroupMask();
  return pObject;
}

// The order of the body matters: rest shapes, limits, anchor and tip read the matrices from
// InitJoints, the limits also need fInvArea from ComputeJointCoefficients, and the scratch size at
// the end depends on the collision capacity.
CPonytailObject::CPonytailObject(uint32_t dwBlockSize, uint32_t dwObjectSize, S_CLOTH_WORK_BUFFER_HANDLE* pHandle,
                                 const S_CLOTH_CHAIN* pChain, CModelData* pModelData,
                                 const IModelAttachment* pNodeSource, CModelData* pParentModelData, bool bThreaded,
                                 uint32_t dwLimitCount)
    : CClothBaseObject(dwBlockSize, dwObjectSize, pHandle, pModelData, pNodeSource, pChain->rec.dwRootNode,
                       pParentModelData, bThreaded),
      m_fRate(static_cast<float>(pChain->rec.bySubStepMultiplier) * pChain->rec.fRateBase),
      m_fSettleTime(pChain->rec.fSettleTime),
      m_fSettleStep(pChain->rec.fSettleStep),
      m_fDrag(pChain->rec.fDrag * 30.0f),
      m_fGlide(pChain->rec.fCollisionGlide),
      m_dwLimitCount(dwLimitCount),
      m_pChain(pChain),
      m_fStretchFactor(pChain->rec.fStretchFactor),
      m_Anchor(kIdentity) {
  const S_CLOTH_CHAIN_RECORD& rec = pChain->rec;
  const uint32_t j = rec.dwJointCount;
  const S_LAYOUT layout = ComputeLayout(rec);
  uint8_t* pBase = reinterpret_cast<uint8_t*>(this);
  m_pJoints = reinterpret_cast<S_PONYTAIL_JOINT*>(pBase + layout.nJoints);
  if (layout.nTip > layout.nRestShapes) m_pRestShapes = reinterpret_cast<S_MATRIX44*>(pBase + layout.nRestShapes);
  if (layout.nLimits > layout.nTip) m_pTip = reinterpret_cast<S_MATRIX44*>(pBase + layout.nTip);
  if (m_dwLimitCount > 0) m_pLimits = reinterpret_cast<S_PONYTAIL_LIMIT*>(pBase + layout.nLimits);
  m_pNodeSet0 = pModelData->GetNodeSet(0);

  SetCollisionSets(rec.dwCollisionSetCount, pChain->pdwCollisionSets);
  InitJoints();
  ComputeJointCoefficients();

  if (m_pRestShapes != nullptr) {
    // Rotation part R(k)·R(k+1)ᵀ at rest. AddJointSprings multiplies the current R(k+1)·R(k)ᵀ by
    // it, so the product is the identity, and the spring is slack, exactly when the two joints
    // stand as in the rest pose.
    for (uint32_t k = 0; k + 1 < j; ++k) m_pRestShapes[k] = Then(m_pJoints[k].matrix, m_pJoints[k + 1].inverse);
  }
  m_vGravity = {0.0f, -980.0f * rec.fGravityScale, 0.0f, 0.0f};

  if (m_pLimits != nullptr) {
    const S_PONYTAIL_JOINT& first = m_pJoints[0];
    const float L = first.fRestLength;
    const S_VECTOR4 o = Row(first.matrix, 3);
    const S_VECTOR4 y = Direction(Row(first.matrix, 1));
    const S_VECTOR4 z = Direction(Row(first.matrix, 2));
    // The stiffness is divided by inverse mass times length; a product that is not positive
    // switches the limits off instead of dividing by zero.
    const float fDenominator = first.fInvArea * L;
    const float fStiffness = fDenominator > 0.0f ? rec.fLimitStiffness * kClothStiffnessScale / fDenominator : 0.0f;
    // Four points around the root at one segment length, at right angles to the rest direction of
    // the first segment.
    const S_VECTOR4 aOffsets[4] = {Scale(y, L), Scale(y, -L), Scale(z, -L), Scale(z, L)};
    uint32_t n = 0;
    for (uint32_t bit = 0; bit < 4; ++bit) {
      if ((rec.byLimitPoints & (1u << bit)) == 0) continue;
      // n counts only the bits that are set, so the entries are packed: bits 0 and 3 fill limits 0
      // and 1.
      S_PONYTAIL_LIMIT& limit = m_pLimits[n++];
      limit.vPoint = Point(Add(o, aOffsets[bit]));
      limit.dwJoint = 0;
      limit.fStiffness = fStiffness;
      // With 1 / fInvArea as the mass this is the root of stiffness times mass, half of critical
      // damping.
      limit.fDamping = first.fInvArea > 0.0f ? RootOrZero(fStiffness / first.fInvArea) : 0.0f;
      // At rest the segment's end and the limit point both lie L from the root at right angles, so
      // they are √2·L apart, for example 14.14 when L is 10. The limit therefore exerts nothing at
      // rest and begins to push as the end leans towards the point.
      limit.fRadius = 1.41421356f * L;
    }
  }

  // Keeps the rest orientation of the first joint, in inverse form, as the reference for its
  // spring. Reset rebuilds the joints but leaves this untouched.
  m_Anchor = RigidInverse(m_pJoints[0].matrix);

  if (m_pTip != nullptr) {
    const S_PONYTAIL_JOINT& last = m_pJoints[j - 1];
    // The joints already live in the root's space, so a tip fixed to the root needs no conversion
    // and stays constant.
    if (rec.dwTipNode == rec.dwRootNode) {
      *m_pTip = last.matrix;
    } else {
      // Root-local to the model, then into the tip node's space.
      S_MATRIX44 root = kIdentity;
      S_MATRIX44 tip = kIdentity;
      GetCurrentNodeMatrix(rec.dwRootNode, nullptr, &root);
      GetCurrentNodeMatrix(rec.dwTipNode, nullptr, &tip);
      *m_pTip = Then(Then(last.matrix, root), InverseOrIdentity(tip));
    }
    // Moves the stored frame from the start of the last segment to its rest end, because the tip
    // holds the end and not the joint.
    SetRow(m_pTip, 3, Point(MulAdd(Row(*m_pTip, 3), Row(*m_pTip, 0), last.fRestLength)));
  }

  // Reserves the work buffer space that Solve and Reset push later.
  AcquireScratch(ComputeScratchSize());
}

// Puts the chain back into its rest pose with no motion, both at construction and on each Reset.
// Joint matrices are root-local: each rest pose is chained onto the previous joint, and the first
// one stands on the root itself.
void CPonytailObject::InitJoints() {
  const uint32_t j = GetJointCount();
  const S_MODEL_SKELETON* pSkeleton = m_pNodeSet0;
  for (uint32_t k = 0; k < j; ++k) {
    const S_CLOTH_JOINT& record = m_pChain->pJoints[k];
    S_PONYTAIL_JOINT& joint = m_pJoints[k];
    S_MATRIX44 local = kIdentity;
    const uint32_t dwNode = record.dwNode;
    // A node with the parent bit set belongs to the other model, so its index means nothing in
    // this skeleton. Such a node, or one without a valid slot, keeps the identity and coincides
    // with the joint before it.
    if (pSkeleton != nullptr && (dwNode & kClothParentBit) == 0 && dwNode < pSkeleton->wBoneMapLength) {
      const int32_t nSlot = pSkeleton->pnBoneMap[dwNode];
      if (nSlot >= 0 && nSlot < pSkeleton->wNodeCount) {
        S_MODEL_OBJECT::PoseToMatrix(pSkeleton, pSkeleton->pRestPoses[nSlot], &local);
      }
    }
    // The previous matrix has already been squared up, so its scale does not carry down the chain.
    joint.matrix = k == 0 ? local : Then(local, m_pJoints[k - 1].matrix);
    // Rows are kept orthonormal: a scaled rest pose keeps only its turn and position.
    S_VECTOR4 x = Normalized3(Row(joint.matrix, 0));
    if (Dot3(x, x) == 0.0f) x = {1, 0, 0, 0};
    S_VECTOR4 y = Normalized3(Cross3(Row(joint.matrix, 2), x));
    // Fallbacks for degenerate axes: if the third row is zero or parallel to x, Z stands in for
    // it, and if x itself lies along Z, y becomes the Y axis.
    if (Dot3(y, y) == 0.0f) y = Normalized3(Cross3(S_VECTOR4{0, 0, 1, 0}, x));
    if (Dot3(y, y) == 0.0f) y = {0, 1, 0, 0};
    const S_VECTOR4 z = Normalized3(Cross3(x, y));
    SetRow(&joint.matrix, 0, x);
    SetRow(&joint.matrix, 1, y);
    SetRow(&joint.matrix, 2, z);
    joint.matrix.m[15] = 1.0f;
    joint.inverse = RigidInverse(joint.matrix);
    joint.vEndVelocity = {};
    joint.fSpin = 0.0f;
    joint.fRestLength = record.fRestLength;
    joint.fLength = record.fRestLength;
    joint.dwNode = dwNode;
  }
}

// Treats each segment as an elliptic cross-section whose area serves as its mass, then derives the
// spring, damping and rate values from it. Index 0 is twist about the segment; 1 and 2 are bending
// about its y and z axes.
void CPonytailObject::ComputeJointCoefficients() {
  const uint32_t j = GetJointCount();
  const S_CLOTH_CHAIN_RECORD& rec = m_pChain->rec;
  float fSumA = 0.0f;
  float fSumB = 0.0f;
  for (uint32_t k = 0; k < j; ++k) {
    fSumA += m_pChain->pJoints[k].fFirstSemiAxis;
    fSumB += m_pChain->pJoints[k].fSecondSemiAxis;
  }
  // No semi-axis may fall below half the chain's mean, with the mean taken as at least 1.
  // Semi-axes 4 and 0.5 average 2.25, so the second is raised to 1.125; this keeps thin ends from
  // becoming too light and the area from being zero.
  const float fMinA = 0.5f * std::max(1.0f, fSumA / static_cast<float>(j));
  const float fMinB = 0.5f * std::max(1.0f, fSumB / static_cast<float>(j));
  for (uint32_t k = 0; k < j; ++k) {
    S_PONYTAIL_JOINT& joint = m_pJoints[k];
    joint.fA = std::max(m_pChain->pJoints[k].fFirstSemiAxis, fMinA);
    joint.fB = std::max(m_pChain->pJoints[k].fSecondSemiAxis, fMinB);
    const float fArea = kPi * joint.fA * joint.fB;
    const float fSquares = joint.fA * joint.fA + joint.fB * joint.fB;
    joint.fInvArea = 1.0f / fArea;
    // Inverse of mass·(a² + b²)/4, the moment of an ellipse about its long axis. For a = b = 2 the
    // area is 12.57, the moment 25.13 and the stored value about 0.04.
    joint.fInvPolar = 4.0f / (fSquares * fArea);
    joint.fSpinDamping = m_fDrag * fSquares * joint.fInvPolar;

    // A joint between two segments uses the harmonic mean of their masses, which leans to the
    // lighter one: areas 4 and 12 give 6. The first joint hangs on the root and uses its own
    // segment alone.
    const float A = k == 0 ? fArea : 2.0f / (joint.fInvArea + m_pJoints[k - 1].fInvArea);
    const float P = k == 0 ? 1.0f / joint.fInvPolar : 2.0f / (joint.fInvPolar + m_pJoints[k - 1].fInvPolar);
    joint.afStiffness[0] = rec.fTorsionStiffness * P * kJointStiffnessScale;
    joint.afStiffness[1] = rec.fFirstBendStiffness * A * kJointStiffnessScale;
    joint.afStiffness[2] = rec.fSecondBendStiffness * A * kJointStiffnessScale;
    joint.afStiffness[3] = 1.0f;
    // The root of 4·mass·stiffness is critical damping for that mass, so damping follows the
    // record's stiffness without a setting of its own.
    joint.afDamping[0] = RootOrZero(4.0f * P * joint.afStiffness[0]);
    joint.afDamping[1] = RootOrZero(4.0f * A * joint.afStiffness[1]);
    joint.afDamping[2] = RootOrZero(4.0f * A * joint.afStiffness[2]);
    joint.afDamping[3] = 1.0f;
    // Rates in 1/second that AddJointSprings uses to weaken the damping as the step grows. The
    // minimum taken below means a joint's rate is no higher than that of the joint before it.
    joint.afRateLimit[0] = 2.0f * joint.afDamping[0] / P;
    joint.afRateLimit[1] = 2.0f * joint.afDamping[1] / A;
    joint.afRateLimit[2] = 2.0f * joint.afDamping[2] / A;
    joint.afRateLimit[3] = 0.0f;
    if (k > 0) {
      for (int i = 0; i < 3; ++i) joint.afRateLimit[i] = std::min(joint.afRateLimit[i], m_pJoints[k - 1].afRateLimit[i]);
    }
  }
}

// Has to mirror the pushes of Solve and Reset: work entries, rows with one direction each, and
// prepared shapes. It counts the full collision capacity and not the shapes bound at the moment.
uint32_t CPonytailObject::ComputeScratchSize() const {
  const uint32_t j = GetJointCount();
  return WorkBufferPushSize(j * static_cast<uint32_t>(sizeof(S_WORK))) +
         WorkBufferPushSize(j * static_cast<uint32_t>(sizeof(S_CLOTH_TRIDIAGONAL_ROW) + sizeof(S_VECTOR4))) +
         WorkBufferPushSize(GetCollisionCapacity() * static_cast<uint32_t>(sizeof(S_CLOTH_PREPARED_SHAPE)));
}

// The base builds the mask first; the tip node and the chain's own nodes are then excluded.
void CPonytailObject::BuildGroupMask() {
  CClothBaseObject::BuildGroupMask();
  if (m_pTip != nullptr) ExcludeNodeFromSets(m_pChain->rec.dwTipNode);
  for (uint32_t k = 0; k < GetJointCount(); ++k) ExcludeNodeFromSets(m_pChain->pJoints[k].dwNode);
}

// --- segments -------------------------------------------------------------------------------------

S_VECTOR4 CPonytailObject::GetFreeEnd() const {
  const S_PONYTAIL_JOINT& last = m_pJoints[GetJointCount() - 1];
  return Point(MulAdd(Row(last.matrix, 3), Row(last.matrix, 0), last.fLength));
}

// Turns the segment about its fixed start until x points at vPoint, and takes the distance as the
// new length. The start of the next joint is not moved; the caller has to do that.
void CPonytailObject::AimSegment(uint32_t dwJoint, const S_VECTOR4& vPoint) {
  S_PONYTAIL_JOINT& joint = m_pJoints[dwJoint];
  const S_VECTOR4 d = Direction(Sub(vPoint, Row(joint.matrix, 3)));
  const float fLength = Length3(d);
  // Written as a negation so that a NaN distance also takes this branch. The fixed minimum keeps
  // fLength usable as a divisor.
  if (!(fLength >= kMinSegmentLength)) {
    // No direction to turn to: the segment keeps its axis.
    joint.fLength = kMinSegmentLength;
    return;
  }
  const S_VECTOR4 u = Direction(Row(joint.matrix, 0));
  const S_VECTOR4 t = Scale(d, 1.0f / fLength);
  // y and z follow x through the shortest arc, so aiming adds no roll about the segment;
  // TurnSegment applies the spin separately.
  SetRow(&joint.matrix, 1, TurnShortest(Direction(Row(joint.matrix, 1)), u, t));
  SetRow(&joint.matrix, 2, TurnShortest(Direction(Row(joint.matrix, 2)), u, t));
  SetRow(&joint.matrix, 0, t);
  joint.fLength = fLength;
}

// Rolls the segment about its own x axis. Start, direction and length stay as they are, so the
// joined ends are not disturbed.
void CPonytailObject::TurnSegment(uint32_t dwJoint, float fAngle) {
  if (fAngle == 0.0f) return;
  S_PONYTAIL_JOINT& joint = m_pJoints[dwJoint];
  float s = 0.0f;
  float c = 1.0f;
  SinCos(fAngle, &s, &c);
  const S_VECTOR4 axis = Direction(Row(joint.matrix, 0));
  SetRow(&joint.matrix, 1, RotateAbout(Direction(Row(joint.matrix, 1)), axis, s, c));
  SetRow(&joint.matrix, 2, RotateAbout(Direction(Row(joint.matrix, 2)), axis, s, c));
}

// Removes the rounding drift that many small turns leave in the axes, and refreshes the inverse,
// which the sub-steps leave stale. x is kept as the leading direction, and y and z are rebuilt
// around it.
void CPonytailObject::OrthonormalizeJoints() {
  for (uint32_t k = 0; k < GetJointCount(); ++k) {
    S_PONYTAIL_JOINT& joint = m_pJoints[k];
    const S_VECTOR4 x = Normalized3(Row(joint.matrix, 0));
    const S_VECTOR4 y = Normalized3(Cross3(Row(joint.matrix, 2), x));
    const S_VECTOR4 z = Normalized3(Cross3(x, y));
    // A collapsed axis would give a singular matrix, so such a joint keeps both its matrix and its
    // inverse as they were.
    if (Dot3(x, x) == 0.0f || Dot3(y, y) == 0.0f || Dot3(z, z) == 0.0f) continue;
    SetRow(&joint.matrix, 0, x);
    SetRow(&joint.matrix, 1, y);
    SetRow(&joint.matrix, 2, z);
    joint.inverse = RigidInverse(joint.matrix);
  }
}

// Where the tip should be now, in the root's space: stored tip frame, then the tip node's current
// matrix, then the root inverse. A tip on the root node is constant there. Without a tip the
// identity is returned, and Solve and Reset pass on a null pointer instead of using it.
S_MATRIX44 CPonytailObject::ComputeTipTarget(const S_CLOTH_INPUT* pInput) const {
  if (m_pTip == nullptr) return kIdentity;
  if (m_pChain->rec.dwTipNode == m_pChain->rec.dwRootNode) return *m_pTip;
  S_MATRIX44 tip = kIdentity;
  GetCurrentNodeMatrix(m_pChain->rec.dwTipNode, pInput, &tip);
  return Then(Then(*m_pTip, tip), m_RootInverse);
}

void CPonytailObject::UpdateTip(float fH, const S_CLOTH_INPUT* pInput) {
  const uint32_t last = GetJointCount() - 1;
  const S_VECTOR4 vTarget = Point(Row(ComputeTipTarget(pInput), 3));
  // Read before AimSegment changes the last segment, since the velocity is the difference of the
  // two ends: a move of 0.5 in 1/60 s gives 30 per second.
  const S_VECTOR4 vOldEnd = GetFreeEnd();
  AimSegment(last, vTarget);
  // Without a positive time there is no velocity to derive, so the segment is only aimed and the
  // old velocity stays.
  if (!(fH > 0.0f)) return;
  S_PONYTAIL_JOINT& joint = m_pJoints[last];
  const S_VECTOR4 vVelocity = Direction(Scale(Sub(GetFreeEnd(), vOldEnd), 1.0f / fH));
  // Compares with the stored velocity, so it has to come before the new one is written.
  CheckAcceleration(Scale(Sub(vVelocity, joint.vEndVelocity), 1.0f / fH));
  joint.vEndVelocity = vVelocity;
}

// --- loads ------------------------------------------------------------------------------------------

void CPonytailObject::AddExternalLoads(S_WORK* pWork, const S_CLOTH_FRAME_MOTION& motion) const {
  // Assigns vLoad and fTwist instead of adding to them, so it must run before AddJointSprings,
  // which accumulates. Loads are forces on each segment's end, and the fictitious terms appear
  // because positions and velocities are relative to a moving root.
  const S_VECTOR4& w = motion.vAngularVelocity;
  const S_VECTOR4& alpha = motion.vAngularAcceleration;
  for (uint32_t k = 0; k < GetJointCount(); ++k) {
    const S_PONYTAIL_JOINT& joint = m_pJoints[k];
    const S_VECTOR4 p = Direction(MulAdd(Row(joint.matrix, 3), Row(joint.matrix, 0), joint.fLength));
    const S_VECTOR4& v = joint.vEndVelocity;
    // Fictitious accelerations of the moving root frame at the end point.
    S_VECTOR4 acc = Direction(motion.vGravity);
    acc = Sub(acc, Cross3(alpha, p));
    // Outward pull of the turning root: with w = (0,0,2) and p = (3,0,0), w × (w × p) is
    // (-12,0,0), and subtracting it gives +12 along p.
    acc = Sub(acc, Cross3(w, Cross3(w, p)));
    acc = Sub(acc, Scale(Cross3(w, v), 2.0f));
    // Drag across the two cross-section axes, against the end's velocity in the air.
    const S_VECTOR4 d = Direction(Sub(Add(v, Cross3(w, p)), motion.vAir));
    const S_VECTOR4 y = Direction(Row(joint.matrix, 1));
    const S_VECTOR4 z = Direction(Row(joint.matrix, 2));
    // Motion along y meets the width given by fB, and motion along z the one given by fA. Motion
    // along the segment itself causes no drag.
    const S_VECTOR4 drag = Add(Scale(y, joint.fB * Dot3(d, y)), Scale(z, joint.fA * Dot3(d, z)));
    // Dividing by the inverse mass turns the acceleration into a force, while drag is already one
    // and does not scale with mass.
    pWork[k].vLoad = Sub(Scale(acc, 1.0f / joint.fInvArea), Scale(drag, m_fDrag));
    pWork[k].fTwist = 0.0f;
  }
  for (uint32_t i = 0; i < m_dwLimitCount; ++i) {
    const S_PONYTAIL_LIMIT& limit = m_pLimits[i];
    const S_PONYTAIL_JOINT& first = m_pJoints[limit.dwJoint];
    // Uses the rest length, matching the way the radius was derived, so that stretch alone does
    // not trigger the limit.
    const S_VECTOR4 e = MulAdd(Row(first.matrix, 3), Row(first.matrix, 0), first.fRestLength);
    const S_VECTOR4 d = Direction(Sub(e, limit.vPoint));
    const float r = Length3(d);
    // Outside the radius there is no force, and at distance zero there is no direction to push in.
    // NaN is skipped too.
    if (!(r < limit.fRadius) || !(r > 0.0f)) continue;
    const S_VECTOR4 n = Scale(d, 1.0f / r);
    // A spring away from the point less damping along the same line: with radius 14.14, distance
    // 12 and stiffness 5 the spring part is 10.7.
    const float f = limit.fStiffness * (limit.fRadius - r) - limit.fDamping * Dot3(n, first.vEndVelocity);
    pWork[limit.dwJoint].vLoad = MulAdd(pWork[limit.dwJoint].vLoad, n, f);
  }
}

void CPonytailObject::AddJointSprings(S_WORK* pWork, float fH, const S_MATRIX44* pTipTarget) const {
  const uint32_t j = GetJointCount();
  // Angular velocity of every segment: its end moving about its start, and its spin.
  auto angularVelocity = [&](uint32_t k) {
    const S_PONYTAIL_JOINT& joint = m_pJoints[k];
    const S_VECTOR4 dir = Direction(Row(joint.matrix, 0));
    // The first segment starts at the root, which is at rest in its own space; the others start
    // where the previous one ends.
    const S_VECTOR4 vStart = k == 0 ? S_VECTOR4{} : m_pJoints[k - 1].vEndVelocity;
    const S_VECTOR4 rel = Direction(Sub(joint.vEndVelocity, vStart));
    return MulAdd(Scale(Cross3(dir, rel), 1.0f / std::max(joint.fLength, kMinSegmentLength)), dir, joint.fSpin);
  };
  // Torque of joint k's springs for the turn relRotation (k's axes against its
  // reference) and the relative angular velocity; applied as a twist and an end push.
  auto apply = [&](uint32_t k, const S_MATRIX44& relRotation, const S_VECTOR4& relOmega, bool bTipSpring) {
    const S_PONYTAIL_JOINT& joint = m_pJoints[k];
    const S_VECTOR4 theta = RotationVector(relRotation);
    const S_VECTOR4 x = Direction(Row(joint.matrix, 0));
    const S_VECTOR4 y = Direction(Row(joint.matrix, 1));
    const S_VECTOR4 z = Direction(Row(joint.matrix, 2));
    const float afTheta[3] = {theta.x, theta.y, theta.z};
    const float afOmega[3] = {Dot3(relOmega, x), Dot3(relOmega, y), Dot3(relOmega, z)};
    float afTorque[3];
    for (int i = 0; i < 3; ++i) {
      afTorque[i] = joint.afStiffness[i] * afTheta[i] +
                    joint.afDamping[i] * afOmega[i] / (1.0f + fH * joint.afRateLimit[i]);
    }
    pWork[k].fTwist -= 2.0f * afTorque[0];
    // The neighbour takes the opposite twist. For the tip spring the reaction goes to the tip, so
    // no segment receives it.
    if (k > 0 && !bTipSpring) pWork[k - 1].fTwist += 2.0f * afTorque[0];
    const S_VECTOR4 bend = Add(Scale(y, afTorque[1]), Scale(z, afTorque[2]));
    // A bending torque becomes a force at the end across the segment, scaled by 1 / length. If the
    // segment has turned about +z towards +y, x × z is -y, so the force turns it back.
    const S_VECTOR4 push = Scale(Cross3(x, bend), 2.0f / std::max(joint.fLength, kMinSegmentLength));
    if (!bTipSpring) {
      pWork[k].vLoad = Add(pWork[k].vLoad, push);
      if (k > 0) pWork[k - 1].vLoad = Sub(pWork[k - 1].vLoad, push);
    } else if (k > 0) {
      // The end is held by the tip: the segment turns about it, so its start takes the
      // push the other way.
      pWork[k - 1].vLoad = Sub(pWork[k - 1].vLoad, push);
    }
  };

  S_VECTOR4 omegaPrevious{};
  for (uint32_t k = 0; k < j; ++k) {
    const S_PONYTAIL_JOINT& joint = m_pJoints[k];
    S_MATRIX44 rel;
    if (k == 0) {
      // Inverting the anchor gives back the first joint's rest matrix, so the result is its turn
      // away from rest.
      rel = RotationTimesTranspose(joint.matrix, RigidInverse(m_Anchor));
    } else {
      rel = RotationTimesTranspose(joint.matrix, m_pJoints[k - 1].matrix);
      if (m_pRestShapes != nullptr) {
        S_MATRIX44 shape = m_pRestShapes[k - 1];
        // Only the turn of the rest shape counts. The translation is cleared in a local copy,
        // leaving the stored matrix intact. Without rest shapes, the spring pulls neighbours to
        // the same orientation.
        shape.m[12] = shape.m[13] = shape.m[14] = 0.0f;
        rel = Then(rel, shape);
      }
    }
    const S_VECTOR4 omega = angularVelocity(k);
    apply(k, rel, Sub(omega, omegaPrevious), false);
    omegaPrevious = omega;
  }
  if (pTipTarget != nullptr) {
    const uint32_t last = j - 1;
    // After the loop omegaPrevious holds the last segment's own angular velocity; using it as the
    // relative one means the tip is taken as not turning.
    apply(last, RotationTimesTranspose(m_pJoints[last].matrix, *pTipTarget), omegaPrevious, true);
  }
}

// --- projections ------------------------------------------------------------------------------------

void CPonytailObject::ProjectLengths(float fH, bool bTip, S_CLOTH_TRIDIAGONAL_ROW* pRows) {
  // Changes the end velocities so that, after moving for fH, the segments come out at about their
  // rest lengths. pRows must have room for j rows followed by j vectors. fH must not be zero.
  const uint32_t j = GetJointCount();
  if (j == 1) {
    if (bTip) return;  // both ends held
    S_PONYTAIL_JOINT& joint = m_pJoints[0];
    const S_VECTOR4 dir = Direction(Row(joint.matrix, 0));
    // A single free segment can be solved directly: with rest length 10, a predicted length of
    // 10.5 and a step of 0.1, the end gets -5 along the predicted direction.
    const S_VECTOR4 s = MulAdd(Scale(dir, joint.fLength), joint.vEndVelocity, fH);
    const float q = Dot3(s, s);
    const float fLen = q < 1e-6f ? joint.fLength : std::sqrt(q);
    const S_VECTOR4 d = q < 1e-6f ? dir : Scale(Direction(s), 1.0f / fLen);
    joint.vEndVelocity = Direction(MulAdd(joint.vEndVelocity, d, (joint.fRestLength - fLen) / fH));
    return;
  }
  // Directions of the predicted segments, behind the rows.
  S_VECTOR4* pDirections = reinterpret_cast<S_VECTOR4*>(pRows + j);
  for (uint32_t k = 0; k < j; ++k) {
    const S_PONYTAIL_JOINT& joint = m_pJoints[k];
    const S_VECTOR4 dir = Direction(Row(joint.matrix, 0));
    const S_VECTOR4 vStart = k == 0 ? S_VECTOR4{} : m_pJoints[k - 1].vEndVelocity;
    const S_VECTOR4 s = MulAdd(Scale(dir, joint.fLength), Direction(Sub(joint.vEndVelocity, vStart)), fH);
    // A predicted segment of almost no length has no direction, so the present axis and length are
    // used.
    const float q = Dot3(s, s);
    const float fLen = q < 1e-6f ? joint.fLength : std::sqrt(q);
    pDirections[k] = q < 1e-6f ? dir : Scale(Direction(s), 1.0f / fLen);
    pRows[k].fRhs = (fLen - joint.fRestLength) / fH;
  }
  SolveHeld(bTip, pRows, pDirections);
}

void CPonytailObject::RemoveStretchVelocities(bool bTip, S_CLOTH_TRIDIAGONAL_ROW* pRows) {
  // Runs after the segments have moved: the chain's relative speed along the new directions is
  // cancelled, so the length correction does not live on as momentum.
  const uint32_t j = GetJointCount();
  if (j == 1) {
    if (bTip) return;
    S_PONYTAIL_JOINT& joint = m_pJoints[0];
    const S_VECTOR4 dir = Direction(Row(joint.matrix, 0));
    const float c = Dot3(joint.vEndVelocity, dir);
    // A lone free segment loses only speed towards its start: c = -3 becomes 0, while c = 2 stays.
    if (c < 0.0f) joint.vEndVelocity = Direction(MulAdd(joint.vEndVelocity, dir, -c));
    return;
  }
  S_VECTOR4* pDirections = reinterpret_cast<S_VECTOR4*>(pRows + j);
  for (uint32_t k = 0; k < j; ++k) {
    const S_PONYTAIL_JOINT& joint = m_pJoints[k];
    pDirections[k] = Direction(Row(joint.matrix, 0));
    const S_VECTOR4 vStart = k == 0 ? S_VECTOR4{} : m_pJoints[k - 1].vEndVelocity;
    pRows[k].fRhs = Dot3(pDirections[k], Sub(joint.vEndVelocity, vStart));
  }
  SolveHeld(bTip, pRows, pDirections);
}

void CPonytailObject::SolveHeld(bool bTip, S_CLOTH_TRIDIAGONAL_ROW* pRows, const S_VECTOR4* pDirections) {
  // Impulse λ_k along segment k pulls its end back (-λ d) and its start forward (+λ d);
  // row k asks that the change of the relative velocity along d_k cancels its right-hand
  // side. The first start is fixed; with a tip the last end is too.
  const uint32_t j = GetJointCount();
  // A held end has inverse mass zero, meaning that no impulse can move it. Both callers deal with
  // a single segment themselves; a held one would make the only diagonal entry zero.
  auto invMass = [&](uint32_t k) { return bTip && k == j - 1 ? 0.0f : m_pJoints[k].fInvArea; };
  for (uint32_t k = 0; k < j; ++k) {
    pRows[k].fDiag = invMass(k) + (k > 0 ? m_pJoints[k - 1].fInvArea : 0.0f);
    // Neighbouring impulses act on a shared end, weighted by how far the two directions agree;
    // segments at right angles do not affect each other.
    pRows[k].fSub = k > 0 ? -m_pJoints[k - 1].fInvArea * Dot3(pDirections[k - 1], pDirections[k]) : 0.0f;
    pRows[k].fSuper = k + 1 < j ? -m_pJoints[k].fInvArea * Dot3(pDirections[k], pDirections[k + 1]) : 0.0f;
  }
  SolveTridiagonal(pRows, j);
  // The solver leaves the impulses in fRhs. For two free segments in line with inverse masses 1
  // and right-hand sides 1 and 0, they are 2 and 1, so both ends change by -1 and their relative
  // speed stays 0.
  for (uint32_t k = 0; k < j; ++k) {
    const float m = invMass(k);
    if (m == 0.0f) continue;
    S_VECTOR4 dv = Scale(pDirections[k], -pRows[k].fRhs);
    if (k + 1 < j) dv = MulAdd(dv, pDirections[k + 1], pRows[k + 1].fRhs);
    m_pJoints[k].vEndVelocity = Direction(MulAdd(m_pJoints[k].vEndVelocity, dv, m));
  }
}

// --- collisions and advance ------------------------------------------------------------------------

void CPonytailObject::CollideEnds(uint32_t dwShapes, S_CLOTH_PREPARED_SHAPE* pShapes, float fH, bool bTip,
                                  S_VECTOR4* pFreeEnd) {
  const uint32_t j = GetJointCount();
  // Each end is tested along its move for this step. The contact is carried from shape to shape,
  // so later shapes work on what earlier ones found.
  for (uint32_t k = 0; k < j; ++k) {
    // The last end belongs to the tip and is not pushed by shapes.
    if (bTip && k == j - 1) break;
    S_PONYTAIL_JOINT& joint = m_pJoints[k];
    const S_VECTOR4 p0 = Point(k + 1 < j ? Row(m_pJoints[k + 1].matrix, 3) : *pFreeEnd);
    const S_VECTOR4 p1 = Point(MulAdd(p0, joint.vEndVelocity, fH));
    S_CLOTH_CONTACT contact{};
    for (uint32_t s = 0; s < dwShapes; ++s) {
      if (pShapes[s].fEnable >= 0.0f) CollidePoint(pShapes[s], p0, p1, m_fGlide, &contact);
    }
    // The contact starts zeroed, so w still being 0 means that no shape touched the end.
    if (contact.vPoint.w == 0.0f) continue;
    // Start and velocity are rewritten together so that AdvanceSegments lands on the contact
    // point: for a contact at 5, a move of 2 and a step of 0.1, the start becomes 3 and the
    // velocity 20.
    joint.vEndVelocity = Direction(Scale(contact.vMove, 1.0f / fH));
    const S_VECTOR4 vStart = Point(Sub(contact.vPoint, contact.vMove));
    if (k + 1 < j) {
      SetRow(&m_pJoints[k + 1].matrix, 3, vStart);
    } else {
      *pFreeEnd = vStart;
    }
  }
}

void CPonytailObject::AdvanceSegments(float fH, const S_VECTOR4& vFreeEnd, const S_MATRIX44* pTipTarget) {
  const uint32_t j = GetJointCount();
  for (uint32_t k = 0; k + 1 < j; ++k) {
    S_PONYTAIL_JOINT& joint = m_pJoints[k];
    // The next joint's origin is this segment's old end, possibly shifted by CollideEnds, so it
    // has to be read before it is overwritten below.
    const S_VECTOR4 vEnd = Point(MulAdd(Row(m_pJoints[k + 1].matrix, 3), joint.vEndVelocity, fH));
    AimSegment(k, vEnd);
    TurnSegment(k, joint.fSpin * fH);
    // Recomputed from axis and length instead of copying vEnd, so the chain stays joined even when
    // AimSegment had no direction and kept the old axis.
    SetRow(&m_pJoints[k + 1].matrix, 3, Point(MulAdd(Row(joint.matrix, 3), Row(joint.matrix, 0), joint.fLength)));
  }
  S_PONYTAIL_JOINT& last = m_pJoints[j - 1];
  const S_VECTOR4 vTarget =
      pTipTarget != nullptr ? Point(Row(*pTipTarget, 3)) : Point(MulAdd(vFreeEnd, last.vEndVelocity, fH));
  AimSegment(j - 1, vTarget);
  TurnSegment(j - 1, last.fSpin * fH);
}

// --- frame ------------------------------------------------------------------------------------------

void CPonytailObject::Step(float fDt) {
  const S_CLOTH_INPUT* pInput = AcquireInput();
  StepFrame(fDt, pInput);
  WriteOutput(pInput);
}

void CPonytailObject::StepFrame(float fDt, const S_CLOTH_INPUT* pInput) {
  // With zero, negative or NaN time nothing is simulated, and a reset request is not looked at.
  // Only the root frame and a tip on another node are updated.
  if (!(fDt > 0.0f)) {
    UpdateRootFrame(fDt, pInput);
    if (m_pTip != nullptr && m_pChain->rec.dwTipNode != m_pChain->rec.dwRootNode) UpdateTip(fDt, pInput);
    return;
  }
  if (IsResetRequested()) {
    Reset(pInput);
  } else {
    Solve(fDt, pInput);
  }
}

void CPonytailObject::Solve(float fDt, const S_CLOTH_INPUT* pInput) {
  S_CLOTH_FRAME_MOTION motion;
  if (!ComputeFrameMotion(&motion, fDt, 1.0f / fDt, pInput)) {
    // A root jump: start over around the new root. The settling phase of a reset never
    // resets again.
    if (!m_bResetting) Reset(pInput);
    return;
  }
  const float h = 1.0f / m_fRate;
  const float T = m_fAccumulator + fDt;
  // Rounds to the nearest count, so the remainder may be negative. At rate 60 and frames of 0.03
  // s, 1.8 rounds to 2 steps and -0.0033 s is carried into the next frame.
  const float fSteps = std::floor(m_fRate * T + 0.5f);
  // The cap keeps the float within range of the integer conversion.
  uint32_t n = fSteps > 0.0f ? static_cast<uint32_t>(std::min(fSteps, 1e6f)) : 0;
  // After a stall only kMaxFrameSimulation is simulated; the rest is dropped.
  const uint32_t nMax = std::max(1u, static_cast<uint32_t>(m_fRate * kMaxFrameSimulation + 0.5f));
  if (n > nMax) {
    n = nMax;
    m_fAccumulator = 0.0f;
  } else {
    m_fAccumulator = T - static_cast<float>(n) * h;
  }
  m_dwLastSubSteps = n;
  // The frame was too short for a step; its time is already in the accumulator.
  if (n == 0) return;

  const uint32_t j = GetJointCount();
  const bool bTip = m_pTip != nullptr;
  if (bTip && m_pChain->rec.dwTipNode != m_pChain->rec.dwRootNode) UpdateTip(h, pInput);

  S_CLOTH_WORK_BUFFER* pBuffer = GetWorkBuffer();
  S_WORK* pWork = static_cast<S_WORK*>(PushWorkBuffer(pBuffer, j * static_cast<uint32_t>(sizeof(S_WORK))));
  // If the buffer refuses a push, the segments stay where they are. Earlier pushes must be popped
  // before leaving, as the buffer works like a stack.
  if (pWork == nullptr) return;
  // Rows, then one direction per segment.
  auto* pRows = static_cast<S_CLOTH_TRIDIAGONAL_ROW*>(
      PushWorkBuffer(pBuffer, j * static_cast<uint32_t>(sizeof(S_CLOTH_TRIDIAGONAL_ROW) + sizeof(S_VECTOR4))));
  if (pRows == nullptr) {
    PopWorkBuffer(pBuffer);
    return;
  }
  uint32_t dwShapes = 0;
  // The shapes are prepared for the simulated time n·h, which can differ from fDt because of
  // rounding and the cap.
  S_CLOTH_PREPARED_SHAPE* pShapes = PushPreparedShapes(this, pBuffer, static_cast<float>(n) * h, n, pInput, &dwShapes);

  const S_MATRIX44 tipTarget = ComputeTipTarget(pInput);
  const S_MATRIX44* pTipTarget = bTip ? &tipTarget : nullptr;
  for (uint32_t step = 0; step < n; ++step) {
    S_VECTOR4 vFreeEnd = GetFreeEnd();
    bool bStretched = false;
    for (uint32_t k = 0; k < j; ++k) {
      // With rest length 10 and factor 1.5, a segment longer than 15 counts as stretched. The
      // whole chain then drops its end velocities and takes no loads for this sub-step, leaving
      // ProjectLengths to pull it back.
      if (m_pJoints[k].fLength > m_pJoints[k].fRestLength * m_fStretchFactor) bStretched = true;
    }
    if (bStretched) {
      for (uint32_t k = 0; k < j; ++k) m_pJoints[k].vEndVelocity = {};
    } else {
      AddExternalLoads(pWork, motion);
      AddJointSprings(pWork, h, pTipTarget);
      for (uint32_t k = 0; k < j; ++k) {
        S_PONYTAIL_JOINT& joint = m_pJoints[k];
        // Damping is applied as a divisor, so it can shrink the spin but not reverse it: damping
        // 30 with a step of 1/60 divides by 1.5.
        joint.fSpin = (joint.fSpin + pWork[k].fTwist * h * joint.fInvPolar) / (joint.fSpinDamping * h + 1.0f);
        // The held end keeps its velocity from UpdateTip, which the previous segment's springs and
        // length rows read.
        if (bTip && k == j - 1) continue;
        joint.vEndVelocity = Direction(MulAdd(joint.vEndVelocity, pWork[k].vLoad, h * joint.fInvArea));
      }
    }
    // Lengths come before collisions, so contacts have the last word on where the ends go. Shapes
    // must be advanced once per sub-step before the ends are tested against them.
    ProjectLengths(h, bTip, pRows);
    if (dwShapes > 0) {
      for (uint32_t s = 0; s < dwShapes; ++s) {
        if (pShapes[s].fEnable >= 0.0f) AdvanceCollisionShape(&pShapes[s]);
      }
      CollideEnds(dwShapes, pShapes, h, bTip, &vFreeEnd);
    }
    AdvanceSegments(h, vFreeEnd, pTipTarget);
    RemoveStretchVelocities(bTip, pRows);
    // Carries the root's motion on to the next sub-step. In root space the air drifts against the
    // root's acceleration, hence the minus sign.
    motion.vAir = MulAdd(motion.vAir, motion.vAcceleration, -h);
    motion.vAngularVelocity = MulAdd(motion.vAngularVelocity, motion.vAngularAcceleration, h);
  }
  OrthonormalizeJoints();

  // A null block was not pushed, so it must not be popped; the other two pops match the rows and
  // the work array.
  if (pShapes != nullptr) PopWorkBuffer(pBuffer);
  PopWorkBuffer(pBuffer);
  PopWorkBuffer(pBuffer);
}

// Starts over from the rest pose around the current root: pushes the ends out of collision shapes
// in one artificial step, then lets the chain settle if the record asks for it.
void CPonytailObject::Reset(const S_CLOTH_INPUT* pInput) {
  m_bResetting = true;
  ResetRoot(pInput);
  InitJoints();
  // Leftover time belongs to the old motion and would otherwise change the first step count.
  m_fAccumulator = 0.0f;
  const uint32_t j = GetJointCount();
  const bool bTip = m_pTip != nullptr;

  S_CLOTH_WORK_BUFFER* pBuffer = GetWorkBuffer();
  S_WORK* pWork = static_cast<S_WORK*>(PushWorkBuffer(pBuffer, j * static_cast<uint32_t>(sizeof(S_WORK))));
  auto* pRows = static_cast<S_CLOTH_TRIDIAGONAL_ROW*>(
      PushWorkBuffer(pBuffer, j * static_cast<uint32_t>(sizeof(S_CLOTH_TRIDIAGONAL_ROW) + sizeof(S_VECTOR4))));
  // If either push fails, the chain simply keeps its rest pose. The pops below are tied to each
  // pointer, so a partial success is still unwound.
  if (pWork != nullptr && pRows != nullptr) {
    uint32_t dwShapes = 0;
    S_CLOTH_PREPARED_SHAPE* pShapes = PushPreparedShapes(this, pBuffer, 1.0f, 1, pInput, &dwShapes);

    S_VECTOR4 vFreeEnd = GetFreeEnd();
    if (dwShapes > 0) {
      for (uint32_t s = 0; s < dwShapes; ++s) {
        if (pShapes[s].fEnable >= 0.0f) AdvanceCollisionShape(&pShapes[s]);
      }
      // Every end pushed out along its segment; the pushed ends become the moves of
      // this one step of 1 second.
      for (uint32_t k = 0; k < j; ++k) {
        const S_VECTOR4 vEnd = Point(k + 1 < j ? Row(m_pJoints[k + 1].matrix, 3) : vFreeEnd);
        const S_VECTOR4 vDirection = Direction(Row(m_pJoints[k].matrix, 0));
        // vLoad serves here as a position for PushOutParticles to move; no loads are computed in
        // this step.
        pWork[k].vLoad = vEnd;
        PushOutParticles(0, 1, &pWork[k].vLoad, &vDirection, dwShapes, pShapes);
        m_pJoints[k].vEndVelocity = Direction(Sub(pWork[k].vLoad, vEnd));
      }
    }
    const S_MATRIX44 tipTarget = ComputeTipTarget(pInput);
    const S_MATRIX44* pTipTarget = bTip ? &tipTarget : nullptr;
    // The tip is applied before the free end is read again, so the last segment enters the
    // projection at its held position.
    if (bTip) AimSegment(j - 1, Point(Row(tipTarget, 3)));
    vFreeEnd = GetFreeEnd();
    ProjectLengths(1.0f, bTip, pRows);
    if (dwShapes > 0) CollideEnds(dwShapes, pShapes, 1.0f, bTip, &vFreeEnd);
    AdvanceSegments(1.0f, vFreeEnd, pTipTarget);
    OrthonormalizeJoints();
    if (pShapes != nullptr) PopWorkBuffer(pBuffer);
  }
  if (pRows != nullptr) PopWorkBuffer(pBuffer);
  if (pWork != nullptr) PopWorkBuffer(pBuffer);
  // These velocities were displacements of the artificial step and must not enter the simulation
  // as speed.
  for (uint32_t k = 0; k < j; ++k) {
    m_pJoints[k].vEndVelocity = {};
    m_pJoints[k].fSpin = 0.0f;
  }

  if (m_fSettleTime > 0.0f) {
    float fElapsed = 0.0f;
    for (;;) {
      // Runs at least once and repeats with the same input until the settle time is reached: a
      // time of 1.0 with steps of 0.3 takes four calls.
      Solve(m_fSettleStep, pInput);
      const float fNext = fElapsed + m_fSettleStep;
      // A step too small to move the sum on would never end the loop.
      if (!(fNext > fElapsed)) break;
      fElapsed = fNext;
      if (!(fElapsed < m_fSettleTime)) break;
    }
  }
  m_bResetting = false;
}

// --- output -----------------------------------------------------------------------------------------

void CPonytailObject::WriteOutput(const S_CLOTH_INPUT* pInput) const {
  // Converts each joint from root-local space with m_RootMatrix and stores it in the node matrices
  // of the model, or of the parent model when the parent bit is set.
  if (pInput == nullptr) return;
  for (uint32_t k = 0; k < GetJointCount(); ++k) {
    const uint32_t dwNode = m_pJoints[k].dwNode;
    const bool bParent = (dwNode & kClothParentBit) != 0;
    const uint32_t dwIndex = dwNode & ~kClothParentBit;
    const S_MATRIX44* pMatrices = bParent ? pInput->pParentNodeMatrices : pInput->pNodeMatrices;
    const int16_t* pnRemap = bParent ? pInput->pnParentRemap : pInput->pnRemap;
    const uint32_t dwLength = bParent ? pInput->dwParentRemapLength : pInput->dwRemapLength;
    // Nodes without a matrix array, a table entry or a mapped slot are skipped; the remaining
    // joints are still written.
    if (pMatrices == nullptr || pnRemap == nullptr || dwIndex >= dwLength || pnRemap[dwIndex] < 0) continue;
    // The slot must lie inside the node-matrix array of the skeleton the table is from.
    const CModelData* pData = bParent ? GetParentModelData() : GetModelData();
    uint32_t dwNodeCount = 0;
    if (pData != nullptr) {
      for (uint32_t s = 0; s < pData->m_dwSkeletonCount && s < kModelMaxSkeletons; ++s) {
        // The skeleton is recognised by owning the same remap table. If none does, the count stays
        // 0 and the slot check below rejects the write.
        if (pData->m_aSkeletons[s].pnBoneMap == pnRemap) dwNodeCount = pData->m_aSkeletons[s].wNodeCount;
      }
    }
    const uint32_t dwSlot = static_cast<uint32_t>(pnRemap[dwIndex]);
    if (dwSlot >= dwNodeCount) continue;
    // The record holds the model object's own (writable) array.
    const_cast<S_MATRIX44*>(pMatrices)[dwSlot] = Then(m_pJoints[k].matrix, m_RootMatrix);
  }
}

}  // namespace zeb2
