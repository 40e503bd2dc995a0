#include "actor/motion/act_motion_commands.h"

#include <array>
#include <cmath>

#include "actor/core/act_kinds.h"
#include "actor/core/unit_motion_data.h"
#include "engine/scene/motion/model_animation.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/channels/worker_channel.h"

using zeb2::S_POSE_OVERRIDE;

namespace {

constexpr uint32_t kRootNode = 1;
constexpr uint32_t kPairNodeA = 2;
constexpr uint32_t kPairNodeB = 19;
constexpr uint32_t kBodyEntry = 0;
constexpr float kFramesPerSecond = 60.0f;

constexpr std::array<uint8_t, kBlendModeNodes> MakeBlendModes() {
  std::array<uint8_t, kBlendModeNodes> a{};
  for (uint8_t& b : a) b = 3;
  a[kRootNode] = 2;
  return a;
}
constexpr std::array<uint8_t, kBlendModeNodes> kBlendModes = MakeBlendModes();

// Human records: nodes 2 and 19 pre-rotated by the record's rotation.
S_ACT_NODE_OVERRIDE g_aHumanRecords[3][2] = {
    {{2, zeb2::kPosePreRotate, 0, {0.0f, -1.0f, 0.0f, 0.0f}}, {19, zeb2::kPosePreRotate, 0, {0.0f, -1.0f, 0.0f, 0.0f}}},
    {{2, zeb2::kPosePreRotate, 0, {0.0f, -0.7071f, 0.0f, 0.7071f}},
     {19, zeb2::kPosePreRotate, 0, {0.0f, -0.7071f, 0.0f, 0.7071f}}},
    {{2, zeb2::kPosePreRotate, 0, {0.0f, 0.7071f, 0.0f, 0.7071f}},
     {19, zeb2::kPosePreRotate, 0, {0.0f, 0.7071f, 0.0f, 0.7071f}}},
};

S_VECTOR4 ToVector(const float (&af)[4]) { return {af[0], af[1], af[2], af[3]}; }
S_QUATERNION ToQuat(const S_VECTOR4& v) { return {v.x, v.y, v.z, v.w}; }
S_VECTOR4 ToVector(const S_QUATERNION& q) { return {q.x, q.y, q.z, q.w}; }
void Store(float (&af)[4], const S_VECTOR4& v) {
  af[0] = v.x;
  af[1] = v.y;
  af[2] = v.z;
  af[3] = v.w;
}
float Dot4(const S_QUATERNION& a, const S_QUATERNION& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
float Lerp(float a, float b, float w) { return a * (1.0f - w) + b * w; }

float CommandTime(float fFrame) { return fFrame / kFramesPerSecond; }

// Curves of a bone-track kind (0-6): where its rotation (3 Euler angles or a 4-curve
// quaternion) and its position start, -1 where it has none.
struct S_TRACK_PARTS {
  int8_t nRotation;
  int8_t nRotationCount;
  int8_t nPosition;
};
constexpr S_TRACK_PARTS kTrackParts[7] = {
    {-1, 0, -1}, {0, 3, -1}, {0, 4, -1}, {0, 3, 3}, {0, 4, 4}, {3, 3, 6}, {3, 4, 7},
};

// The look-ups of the innermost CMotionTrackLookupScope living on this thread.
thread_local CMotionTrackLookupScope* t_pTrackScope = nullptr;

// The bone track of node n in a motion's body entry; null when no track drives the
// node (the worker leaves such a node as it is).
const zeb2::S_MOTION_TRACK* SearchNodeTrack(const zeb2::CMotionData* pMotion, uint32_t dwNode) {
  auto drives = [dwNode](const zeb2::S_MOTION_TRACK* pTrack, uint32_t dwBone) {
    return pTrack != nullptr && dwBone == dwNode && pTrack->dwKind <= zeb2::kMotionTrackScaleQuatPos;
  };
  // Motions usually list their tracks in node order: try track n first.
  uint32_t dwBone = 0;
  const zeb2::S_MOTION_TRACK* pTrack = pMotion->GetTrack(kBodyEntry, dwNode, &dwBone);
  if (drives(pTrack, dwBone)) return pTrack;
  const uint32_t dwTracks = pMotion->GetTrackCount(kBodyEntry);
  for (uint32_t i = 0; i < dwTracks; ++i) {
    pTrack = pMotion->GetTrack(kBodyEntry, i, &dwBone);
    if (drives(pTrack, dwBone)) return pTrack;
  }
  return nullptr;
}

const zeb2::S_MOTION_TRACK* FindNodeTrack(const zeb2::CMotionData* pMotion, uint32_t dwNode) {
  CMotionTrackLookupScope* pScope = t_pTrackScope;
  return pScope != nullptr ? pScope->Find(pMotion, dwNode) : SearchNodeTrack(pMotion, dwNode);
}

// Samples only the parts asked for (a null output is skipped), as the model worker's
// sampling does: a four-curve rotation normalised (no length: no turn), Euler angles
// turned into a quaternion, undriven parts no turn and the origin.
bool EvaluateMotionNodeParts(const zeb2::CMotionData* pMotion, float fFrame, uint32_t dwNode,
                             S_QUATERNION* pRotation, S_VECTOR4* pPosition) {
  if (pRotation != nullptr) *pRotation = {0.0f, 0.0f, 0.0f, 1.0f};
  if (pPosition != nullptr) *pPosition = {0.0f, 0.0f, 0.0f, 1.0f};
  if (pMotion == nullptr) return false;
  const zeb2::S_MOTION_TRACK* pTrack = FindNodeTrack(pMotion, dwNode);
  if (pTrack == nullptr) return false;
  const float t = zeb2::ClampMotionTime(pMotion, CommandTime(fFrame));
  const S_TRACK_PARTS parts = pTrack->dwKind < 7 ? kTrackParts[pTrack->dwKind] : S_TRACK_PARTS{-1, 0, -1};
  if (pRotation != nullptr) {
    *pRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    if (parts.nRotationCount > 0) {
      const uint32_t c = static_cast<uint32_t>(parts.nRotation);
      S_VECTOR4 v = {zeb2::EvaluateCurve(pTrack, c, t), zeb2::EvaluateCurve(pTrack, c + 1, t),
                     zeb2::EvaluateCurve(pTrack, c + 2, t), 0.0f};
      if (parts.nRotationCount == 4) {
        v.w = zeb2::EvaluateCurve(pTrack, c + 3, t);
        const float fLength2 = v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w;
        if (fLength2 > 0.0f) {
          const float fScale = 1.0f / std::sqrt(fLength2);
          *pRotation = {v.x * fScale, v.y * fScale, v.z * fScale, v.w * fScale};
        }
      } else if (pMotion->IsAllQuaternion()) {
        *pRotation = {v.x, v.y, v.z, 1.0f};
      } else {
        QuatFromAngles(pRotation, &v);
      }
    }
  }
  if (pPosition != nullptr) {
    *pPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    if (parts.nPosition >= 0) {
      const uint32_t c = static_cast<uint32_t>(parts.nPosition);
      *pPosition = {zeb2::EvaluateCurve(pTrack, c, t), zeb2::EvaluateCurve(pTrack, c + 1, t),
                    zeb2::EvaluateCurve(pTrack, c + 2, t), 1.0f};
    }
  }
  return true;
}

// One node's pose as the worker holds it.
struct S_NODE_POSE {
  S_QUATERNION qRotation;
  S_VECTOR4 vPosition;
};

bool SampleNode(const zeb2::CMotionData* pMotion, float fFrame, uint32_t dwNode, S_NODE_POSE* pPose) {
  return EvaluateMotionNode(pMotion, fFrame, dwNode, &pPose->qRotation, &pPose->vPosition);
}

// The worker's blend of a sample into a pose record (rotation slerped, position lerped).
void BlendInto(S_NODE_POSE* pPose, const S_NODE_POSE& sample, float fWeight) {
  S_QUATERNION q;
  QuatSlerp(&q, &pPose->qRotation, &sample.qRotation, fWeight);
  pPose->qRotation = q;
  pPose->vPosition.x = Lerp(pPose->vPosition.x, sample.vPosition.x, fWeight);
  pPose->vPosition.y = Lerp(pPose->vPosition.y, sample.vPosition.y, fWeight);
  pPose->vPosition.z = Lerp(pPose->vPosition.z, sample.vPosition.z, fWeight);
}

// The masked blend: node 1 copies the sample, every other node blends.
void MaskedBlendInto(S_NODE_POSE* pPose, const S_NODE_POSE& sample, float fWeight, uint32_t dwNode) {
  const uint8_t byMode = dwNode < kBlendModeNodes ? kBlendModes[dwNode] : 0;
  if (byMode == 2) {
    *pPose = sample;
  } else if (byMode == 3) {
    BlendInto(pPose, sample, fWeight);
  }
}

// The worker's edit of one override entry on node n's pose.
void ApplyOverride(S_NODE_POSE* pPose, uint32_t dwNode, int16_t nNode, uint8_t byMode, const S_VECTOR4& v) {
  if (static_cast<uint32_t>(nNode) != dwNode) return;
  const S_QUATERNION q = ToQuat(v);
  switch (byMode) {
    case zeb2::kPoseAddPosition:
      pPose->vPosition.x += v.x;
      pPose->vPosition.y += v.y;
      pPose->vPosition.z += v.z;
      break;
    case zeb2::kPoseSetRotation: pPose->qRotation = q; break;
    case zeb2::kPosePreRotate: QuatMultiply(&pPose->qRotation, &q, &pPose->qRotation); break;
    default: break;
  }
}

// Weight of the current motion over the blend: 0 when it starts, 1 when it ends.
float Clamp01(float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }

float BlendWeight(const CActMotion* pActor) {
  if (!(pActor->m_fBlendLength > 0.0f)) return 1.0f;
  return Clamp01(pActor->m_fMotionFrame / pActor->m_fBlendLength + 1.0f);
}

// Share of the blend still to run.
float BlendRemaining(const CActMotion* pActor) {
  if (!(pActor->m_fBlendLength > 0.0f)) return 0.0f;
  return Clamp01(-pActor->m_fMotionFrame / pActor->m_fBlendLength);
}

bool IsBlending(const CActMotion* pActor) { return pActor->m_fMotionFrame < 0.0f; }

bool IsAttackMotion(int32_t nMotion) {
  return nMotion >= kFirstAttackMotion && nMotion < static_cast<int32_t>(kMotionRowCount);
}

// Node 1's offset: during a blend the share still to run of the step from the previous
// motion's root to the current one's, and in every case the height a taller unit's
// root gains ((rate - 1) × the current root height).
S_VECTOR4 ComputeRootOffset(CActData* pActor) {
  S_VECTOR4 v = {0.0f, 0.0f, 0.0f, 0.0f};
  const float fFrame = IsBlending(pActor) ? pActor->m_fRealFrame : pActor->m_fMotionFrame;
  S_NODE_POSE cur{};
  if (!EvaluateMotionNodeParts(pActor->m_pMotionData, fFrame, kRootNode, nullptr, &cur.vPosition)) return v;
  if (IsBlending(pActor)) {
    S_NODE_POSE prev{};
    if (EvaluateMotionNodeParts(pActor->m_pPrevMotion, pActor->m_fPrevFrame, kRootNode, nullptr, &prev.vPosition)) {
      const float r = BlendRemaining(pActor);
      v.x = (prev.vPosition.x - cur.vPosition.x) * r;
      v.y = (prev.vPosition.y - cur.vPosition.y) * r;
      v.z = (prev.vPosition.z - cur.vPosition.z) * r;
    }
  }
  v.y += (pActor->GetMotionRate() - 1.0f) * cur.vPosition.y;
  return v;
}

// The up axis turned by q: the second row of q's matrix, rounded as QuatToMatrix rounds
// it. While every entry of that matrix is finite, Vec4TransformNormal of the axis picks
// this row out exactly.
S_VECTOR4 TurnedUpAxis(const S_QUATERNION& q) {
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  const double x2 = x + x, y2 = y + y, z2 = z + z;
  return {static_cast<float>(x * y2 - w * z2), static_cast<float>(1.0 - z * z2 - x * x2),
          static_cast<float>(y * z2 + w * x2), 0.0f};
}

// The height of the forward axis turned by q: the y of the matrix's third row.
float TurnedForwardHeight(const S_QUATERNION& q) {
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  const double x2 = x + x, z2 = z + z;
  return static_cast<float>(y * z2 - w * x2);
}

// Quaternions this small (NaN is not) keep every entry of their matrices finite.
bool IsSmallQuaternion(const S_QUATERNION& q) {
  return std::fabs(q.x) <= 2.0f && std::fabs(q.y) <= 2.0f && std::fabs(q.z) <= 2.0f && std::fabs(q.w) <= 2.0f;
}

// The node 2 and 19 pair of an attack blend: each node's rotation eased from the
// previous motion's to the current one's, written only when the two nodes swing to
// opposite sides. False when the pair is not to be used.
bool ComputeAttackPair(CActData* pActor, float fWeight, S_QUATERNION (&aqOut)[2]) {
  if (!IsAttackMotion(pActor->m_nMotion) || pActor->m_pPrevMotion == nullptr) return false;
  S_NODE_POSE p2{}, c2{}, p19{}, c19{};
  if (!EvaluateMotionNodeParts(pActor->m_pPrevMotion, pActor->m_fPrevFrame, kPairNodeA, &p2.qRotation, nullptr) ||
      !EvaluateMotionNodeParts(pActor->m_pMotionData, pActor->m_fRealFrame, kPairNodeA, &c2.qRotation, nullptr) ||
      !EvaluateMotionNodeParts(pActor->m_pPrevMotion, pActor->m_fPrevFrame, kPairNodeB, &p19.qRotation, nullptr) ||
      !EvaluateMotionNodeParts(pActor->m_pMotionData, pActor->m_fRealFrame, kPairNodeB, &c19.qRotation, nullptr)) {
    return false;
  }
  // A node leaning forward dips its turned axis, one leaning back raises it: the nodes
  // swing apart when the signs differ.
  const float fSwing2 = GetNodeSwingHeight(p2.qRotation, c2.qRotation);
  const float fSwing19 = GetNodeSwingHeight(p19.qRotation, c19.qRotation);
  if (!(fSwing2 * fSwing19 < 0.0f)) return false;
  // The halfway slerp does not take the shorter way round: node 19's target is flipped
  // when its interpolation would otherwise run the other way from node 2's.
  S_QUATERNION qC19 = c19.qRotation;
  if (Dot4(p2.qRotation, c2.qRotation) * Dot4(p19.qRotation, qC19) < 0.0f) {
    qC19 = {-qC19.x, -qC19.y, -qC19.z, -qC19.w};
  }
  QuatSlerpHalfway(&aqOut[0], &p2.qRotation, &c2.qRotation, fWeight);
  QuatSlerpHalfway(&aqOut[1], &p19.qRotation, &qC19, fWeight);
  return true;
}

// The entry set of the half being written: the set last written for that half, else
// the set written longer ago (never the one the worker may be reading now).
S_ACT_WORKER_OVERRIDES* SelectWorkerSet(CActData* pActor, const void* pHalf) {
  S_ACT_WORKER_OVERRIDES* a = pActor->m_aWorkerOverrides;
  uint32_t i = 0;
  if (a[0].pHalf == pHalf) {
    i = 0;
  } else if (a[1].pHalf == pHalf) {
    i = 1;
  } else {
    i = a[0].dwLastUse <= a[1].dwLastUse ? 0 : 1;
    a[i].pHalf = pHalf;
  }
  a[i].dwLastUse = a[i ^ 1].dwLastUse + 1;
  return &a[i];
}

// The command sequence, as the worker runs it. Each step returns false when the writer
// refused its command.
bool WriteCommands(CActData* pActor, zeb2::CModelCommandWriter* pWriter, uint16_t wSlot, S_ACT_WORKER_OVERRIDES* pSet) {
  S_ACT_NODE_OVERRIDE& pairA = pActor->m_aNodeOverride[0];
  S_ACT_NODE_OVERRIDE& pairB = pActor->m_aNodeOverride[1];
  S_ACT_NODE_OVERRIDE& root = pActor->m_aNodeOverride[2];
  auto writeRoot = [&]() {
    const S_VECTOR4 v = ComputeRootOffset(pActor);
    Store(root.afValue, v);
    root.byInUse = 1;
    pSet->vRootOffset = v;
    pSet->rootEntry = {static_cast<uint16_t>(root.nNode), root.byMode, 0, &pSet->vRootOffset};
    return pWriter->ApplyPoseOverrides(1, &pSet->rootEntry);
  };

  if (!IsBlending(pActor)) {
    const float t = CommandTime(pActor->m_fMotionFrame);
    if (!pWriter->SampleMotionTrack(pActor->m_pMotionData, t, wSlot)) return false;
    if (pActor->m_bOverlayActive != 0 && pActor->m_pLayerMotion != nullptr &&
        !pWriter->BlendMotionTrack(pActor->m_pLayerMotion, t, pActor->m_fLayerWeight, wSlot)) {
      return false;
    }
    return writeRoot();
  }

  if (pActor->m_pPrevMotion == nullptr) {
    return pWriter->SampleMotionTrack(pActor->m_pMotionData, CommandTime(pActor->m_fRealFrame), wSlot);
  }
  if (!pWriter->SampleMotionTrack(pActor->m_pPrevMotion, CommandTime(pActor->m_fPrevFrame), wSlot)) return false;
  const uint8_t* pModes = GetMotionBlendModeTable();
  if (pActor->m_pOlderMotion != nullptr && pActor->m_fOlderWeight >= 0.0f &&
      !pWriter->SampleMotionTrackMasked(pActor->m_pOlderMotion, pModes, CommandTime(pActor->m_fOlderFrame),
                                        pActor->m_fOlderWeight, wSlot)) {
    return false;
  }
  if (const S_ACT_NODE_OVERRIDE* pRecord = GetRowNodeOverrides(pActor, pActor->m_nPrevMotion)) {
    // Both entries of a record carry the same rotation.
    pSet->vRowRotation = ToVector(pRecord[0].afValue);
    for (uint32_t i = 0; i < 2; ++i) {
      pSet->aRowEntry[i] = {static_cast<uint16_t>(pRecord[i].nNode), pRecord[i].byMode, 0, &pSet->vRowRotation};
    }
    if (!pWriter->ApplyPoseOverrides(2, pSet->aRowEntry)) return false;
  }
  const float fWeight = BlendWeight(pActor);
  if (!pWriter->SampleMotionTrackMasked(pActor->m_pMotionData, pModes, CommandTime(pActor->m_fRealFrame), fWeight,
                                        wSlot)) {
    return false;
  }
  if (!writeRoot()) return false;
  pairA.byInUse = 0;
  pairB.byInUse = 0;
  S_QUATERNION aq[2];
  if (!ComputeAttackPair(pActor, fWeight, aq)) return true;
  Store(pairA.afValue, ToVector(aq[0]));
  Store(pairB.afValue, ToVector(aq[1]));
  pSet->avPairRotation[0] = ToVector(aq[0]);
  pSet->avPairRotation[1] = ToVector(aq[1]);
  pSet->aPairEntry[0] = {static_cast<uint16_t>(pairA.nNode), pairA.byMode, 0, &pSet->avPairRotation[0]};
  pSet->aPairEntry[1] = {static_cast<uint16_t>(pairB.nNode), pairB.byMode, 0, &pSet->avPairRotation[1]};
  if (!pWriter->ApplyPoseOverrides(2, pSet->aPairEntry)) return false;
  pairA.byInUse = 1;
  pairB.byInUse = 1;
  return true;
}

}  // namespace

float GetNodeSwingHeight(const S_QUATERNION& qPrev, const S_QUATERNION& qCur) {
  if (IsSmallQuaternion(qPrev) && IsSmallQuaternion(qCur)) {
    // The rows the full products below would pick out, without the rest of the matrices.
    const S_VECTOR4 vPrevUp = TurnedUpAxis(qPrev);
    const S_VECTOR4 vCurUp = TurnedUpAxis(qCur);
    S_QUATERNION qArc;
    QuatFromTwoVectors(&qArc, &vPrevUp, &vCurUp);
    if (IsSmallQuaternion(qArc)) return TurnedForwardHeight(qArc);
  }
  const S_VECTOR4 vUp = {0.0f, 1.0f, 0.0f, 0.0f};
  const S_VECTOR4 vForward = {0.0f, 0.0f, 1.0f, 0.0f};
  S_MATRIX44 m;
  S_VECTOR4 vPrevUp, vCurUp, vTurned;
  QuatToMatrix(&m, &qPrev);
  Vec4TransformNormal(&vPrevUp, &m, &vUp);
  QuatToMatrix(&m, &qCur);
  Vec4TransformNormal(&vCurUp, &m, &vUp);
  S_QUATERNION qArc;
  QuatFromTwoVectors(&qArc, &vPrevUp, &vCurUp);
  QuatToMatrix(&m, &qArc);
  Vec4TransformNormal(&vTurned, &m, &vForward);
  return vTurned.y;
}

CMotionTrackLookupScope::CMotionTrackLookupScope() : m_pOuter(t_pTrackScope) { t_pTrackScope = this; }

CMotionTrackLookupScope::~CMotionTrackLookupScope() { t_pTrackScope = m_pOuter; }

const zeb2::S_MOTION_TRACK* CMotionTrackLookupScope::Find(const zeb2::CMotionData* pMotion, uint32_t dwNode) {
  // Direct-mapped on the motion's address and the node: a clash only costs a search.
  constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;
  const uint64_t nKey = (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pMotion)) + dwNode) * kGolden;
  const uint32_t dwSlot = static_cast<uint32_t>(nKey >> 57);
  S_SLOT& slot = m_aSlots[dwSlot];
  if (slot.bFilled && slot.pMotion == pMotion && slot.dwNode == dwNode) return slot.pTrack;
  slot.pMotion = pMotion;
  slot.dwNode = dwNode;
  slot.pTrack = SearchNodeTrack(pMotion, dwNode);
  slot.bFilled = true;
  return slot.pTrack;
}

const uint8_t* GetMotionBlendModeTable() { return kBlendModes.data(); }

S_ACT_NODE_OVERRIDE* GetHumanNodeOverrideRecord(uint32_t dwIndex) {
  return dwIndex < 3 ? g_aHumanRecords[dwIndex] : nullptr;
}

// The human kinds' GetKindParams hands out their records above.
S_ACT_NODE_OVERRIDE* CActHuman::HumanGetKindParams(CActData*, uint32_t dwIndex) {
  return GetHumanNodeOverrideRecord(dwIndex);
}

S_ACT_NODE_OVERRIDE* GetRowNodeOverrides(CActData* pActor, int32_t nMotion) {
  const CUnitMotionData* pUnit = pActor->GetUnitData();
  const S_MOTION_ROW* pRow = pUnit != nullptr ? pUnit->GetMotionRow(nMotion) : nullptr;
  if (pRow == nullptr) return nullptr;
  const uint32_t dwFlags = pRow->adwFlags[0];
  if ((dwFlags & kRowTurnHalf) != 0) return pActor->GetKindParams(0);
  if ((dwFlags & kRowTurnQuarterA) != 0) return pActor->GetKindParams(1);
  if ((dwFlags & kRowTurnQuarterB) != 0) return pActor->GetKindParams(2);
  return nullptr;
}

bool EvaluateMotionNode(const zeb2::CMotionData* pMotion, float fFrame, uint32_t dwNode, S_QUATERNION* pRotation,
                        S_VECTOR4* pPosition) {
  return EvaluateMotionNodeParts(pMotion, fFrame, dwNode, pRotation, pPosition);
}

void ActDataWriteMotionCommands(CActBase* pBase, zeb2::CModelCommandWriter* pWriter, uint32_t dwSlot) {
  CActData* pActor = static_cast<CActData*>(pBase);
  if (pWriter == nullptr || pActor->m_pMotionData == nullptr) return;
  S_ACT_WORKER_OVERRIDES* pSet = SelectWorkerSet(pActor, pWriter->GetHalf());
  if (!WriteCommands(pActor, pWriter, static_cast<uint16_t>(dwSlot), pSet)) pWriter->EndRecord();
}

void GetNodeTransform(CActData* pActor, uint32_t dwNode, S_QUATERNION* pRotation, S_VECTOR4* pPosition) {
  S_NODE_POSE pose = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
  auto finish = [&]() {
    *pRotation = pose.qRotation;
    *pPosition = {pose.vPosition.x, pose.vPosition.y, pose.vPosition.z, 1.0f};
  };
  auto addRoot = [&]() {
    if (dwNode != kRootNode) return;
    ApplyOverride(&pose, dwNode, kRootNode, zeb2::kPoseAddPosition, ComputeRootOffset(pActor));
  };
  if (pActor->m_pMotionData == nullptr) return finish();

  if (!IsBlending(pActor)) {
    SampleNode(pActor->m_pMotionData, pActor->m_fMotionFrame, dwNode, &pose);
    S_NODE_POSE layer{};
    if (pActor->m_bOverlayActive != 0 &&
        SampleNode(pActor->m_pLayerMotion, pActor->m_fMotionFrame, dwNode, &layer)) {
      BlendInto(&pose, layer, pActor->m_fLayerWeight);
    }
    addRoot();
    return finish();
  }
  if (pActor->m_pPrevMotion == nullptr) {
    SampleNode(pActor->m_pMotionData, pActor->m_fRealFrame, dwNode, &pose);
    return finish();
  }
  SampleNode(pActor->m_pPrevMotion, pActor->m_fPrevFrame, dwNode, &pose);
  S_NODE_POSE sample{};
  if (pActor->m_pOlderMotion != nullptr && pActor->m_fOlderWeight >= 0.0f &&
      SampleNode(pActor->m_pOlderMotion, pActor->m_fOlderFrame, dwNode, &sample)) {
    MaskedBlendInto(&pose, sample, pActor->m_fOlderWeight, dwNode);
  }
  if (const S_ACT_NODE_OVERRIDE* pRecord = GetRowNodeOverrides(pActor, pActor->m_nPrevMotion)) {
    for (uint32_t i = 0; i < 2; ++i) {
      ApplyOverride(&pose, dwNode, pRecord[i].nNode, pRecord[i].byMode, ToVector(pRecord[0].afValue));
    }
  }
  const float fWeight = BlendWeight(pActor);
  if (SampleNode(pActor->m_pMotionData, pActor->m_fRealFrame, dwNode, &sample)) {
    MaskedBlendInto(&pose, sample, fWeight, dwNode);
  }
  addRoot();
  S_QUATERNION aq[2];
  if ((dwNode == kPairNodeA || dwNode == kPairNodeB) && ComputeAttackPair(pActor, fWeight, aq)) {
    pose.qRotation = aq[dwNode == kPairNodeA ? 0 : 1];
  }
  finish();
}

S_QUATERNION GetNodeRotation(CActData* pActor, uint32_t dwNode) {
  S_QUATERNION q;
  S_VECTOR4 v;
  GetNodeTransform(pActor, dwNode, &q, &v);
  return q;
}

S_VECTOR4 GetMotionRootDisplacement(CActMotion* pActor, float fFrame) {
  S_VECTOR4 v = {0.0f, 0.0f, 0.0f, 1.0f};
  EvaluateMotionNodeParts(pActor->m_pMotionData, fFrame, kRootNode, nullptr, &v);
  v.y = 0.0f;
  return v;
}

S_VECTOR4 GetMotionRootHeight(CActMotion* pActor, float fFrame) {
  S_VECTOR4 v = {0.0f, 0.0f, 0.0f, 1.0f};
  EvaluateMotionNodeParts(pActor->m_pMotionData, fFrame, kRootNode, nullptr, &v);
  return {0.0f, v.y, 0.0f, 1.0f};
}

S_VECTOR4 GetMotionScaledRootHeight(CActMotion* pActor, float fFrame) {
  S_VECTOR4 v = GetMotionRootHeight(pActor, fFrame);
  v.y *= pActor->GetMotionRate();
  return v;
}

bool GetMotionNodeTransform(const CActMotion* pActor, float fFrame, uint32_t dwNode, S_QUATERNION* pRotation,
                            S_VECTOR4* pPosition) {
  *pRotation = {0.0f, 0.0f, 0.0f, 1.0f};
  *pPosition = {0.0f, 0.0f, 0.0f, 1.0f};
  return EvaluateMotionNodeParts(pActor->m_pMotionData, fFrame, dwNode, pRotation, pPosition);
}
