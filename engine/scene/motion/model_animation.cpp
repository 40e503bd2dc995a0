/*
 * Poses a model by sampling motion tracks at a clamped time. Tracks pass through FindTrack, which
 * resolves the node, and Sample, which fetches scale, rotation and position. One route then
 * composes node matrices at once, from one sample or from two blended ones. The other gathers
 * samples in the caller's scratch records, where rotations are held as quaternions. There the
 * order of calls matters: CopyRestPose or another fill comes first, sampling, blending and
 * overrides follow, each working on what the last one left, and SetPoseFromScratch comes last to
 * write the matrices. No state is kept between calls.
 */
#include "engine/scene/motion/model_animation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/system/math_values.h"
#include "engine/scene/model/model_object.h"
#include "engine/scene/motion/motion_data.h"

namespace zeb2 {

namespace {

// Bone-track kinds run 0 to 6; camera tracks drive no node.
constexpr uint32_t kLastBoneTrackKind = kMotionTrackScaleQuatPos;

// What the operations share for one call: the skeleton and how rotations and scale
// are read.
struct S_MOTION_CONTEXT {
  const S_MODEL_OBJECT* pObject;
  const S_MODEL_SKELETON* pSkeleton;
  const S_MODEL_REST_POSE* pRest;
};

// Gathers what sampling needs and fails if the rest poses are absent, since each Sample call is
// handed them. Only the object and one motion are tested here, so callers test their matrices,
// scratch or second motion themselves.
bool MakeContext(const S_MODEL_OBJECT* pObject, const CMotionData* pMotion, S_MOTION_CONTEXT* pContext) {
  if (pObject == nullptr || pMotion == nullptr) return false;
  const S_MODEL_SKELETON* pSkeleton = pObject->GetSkeleton();
  if (pSkeleton == nullptr || pSkeleton->pRestPoses == nullptr) return false;
  *pContext = {pObject, pSkeleton, pSkeleton->pRestPoses};
  return true;
}

// Scale is decided once per motion, not per track: either the skeleton's flag or the motion's own
// scale data turns it on for all nodes. When it is off, the cheaper matrix builders run and
// sampled scale is ignored.
bool UsesScale(const S_MODEL_SKELETON* pSkeleton, const CMotionData* pMotion) {
  return (pSkeleton->dwFlags & kSkeletonFlagScale) != 0 || pMotion->HasScale();
}

// Track i of an entry with the node it drives, or null when it drives none.
const S_MOTION_TRACK* FindTrack(const S_MOTION_CONTEXT& ctx, const CMotionData* pMotion, uint32_t dwEntry,
                                uint32_t dwTrack, uint32_t* pdwNode) {
  uint32_t dwBone = 0;
  const S_MOTION_TRACK* pTrack = pMotion->GetTrack(dwEntry, dwTrack, &dwBone);
  // Kinds above 6 are camera tracks and name no bone to pose.
  if (pTrack == nullptr || pTrack->dwKind > kLastBoneTrackKind) return nullptr;
  // A negative index means the bone has no node in this skeleton. The node output is written only
  // on success, so a caller may use it only after a non-null return.
  const int32_t nNode = ctx.pObject->FindNode(dwBone);
  if (nNode < 0) return nullptr;
  *pdwNode = static_cast<uint32_t>(nNode);
  return pTrack;
}

// Bone of track i (for the mask), or false.
bool TrackBone(const CMotionData* pMotion, uint32_t dwEntry, uint32_t dwTrack, uint32_t* pdwBone) {
  return pMotion->GetTrack(dwEntry, dwTrack, pdwBone) != nullptr;
}

// One sampled track. The values are read through the pointers in s, and bQuaternion tells how to
// read the rotation: four quaternion components, or Euler angles in x, y and z.
struct S_SAMPLED {
  S_MOTION_SAMPLE s;
  bool bQuaternion;
};

void Sample(S_SAMPLED* pOut, const S_MOTION_TRACK* pTrack, uint32_t dwNode, float fTime, const S_MODEL_REST_POSE* pRest,
            bool bAllQuaternion) {
  // The sample is reset and both w components set to 1 before sampling, so a w the sampler leaves
  // alone still suits an identity quaternion and a point.
  pOut->s = S_MOTION_SAMPLE{};
  pOut->s.vRotation.w = 1.0f;
  pOut->s.vPosition.w = 1.0f;
  const int32_t nQuat = SampleBoneTrack(&pOut->s, pTrack, dwNode, fTime, pRest);
  // Either source is enough: the motion may declare all its rotations quaternions, or the sampler
  // may report one for this track alone.
  pOut->bQuaternion = bAllQuaternion || nQuat != 0;
}

// Copies the four components unchanged. It is correct only for a sample whose bQuaternion is set;
// RotationOf handles both forms.
S_QUATERNION AsQuaternion(const S_VECTOR4& v) { return S_QUATERNION{v.x, v.y, v.z, v.w}; }

// The sample's rotation as a quaternion (Euler angles turned into one).
S_QUATERNION RotationOf(const S_SAMPLED& sample) {
  if (sample.bQuaternion) return AsQuaternion(*sample.s.pRotation);
  S_QUATERNION q;
  QuatFromAngles(&q, sample.s.pRotation);
  return q;
}

void BuildQuaternionMatrix(S_MATRIX44* pOut, const S_VECTOR4& vScale, const S_QUATERNION& q,
                           const S_VECTOR4& vPosition, bool bScale) {
  if (bScale) {
    Matrix44FromQuatScalePosition(pOut, &vScale, &q, &vPosition);
  } else {
    Matrix44FromQuatPosition(pOut, &q, &vPosition);
  }
}

// Picks one of four builders by rotation form and scale use. Euler samples go straight to a
// matrix, without passing through a quaternion.
void BuildSampleMatrix(S_MATRIX44* pOut, const S_SAMPLED& sample, bool bScale) {
  const S_MOTION_SAMPLE& s = sample.s;
  if (sample.bQuaternion) {
    BuildQuaternionMatrix(pOut, *s.pScale, AsQuaternion(*s.pRotation), *s.pPosition, bScale);
  } else if (bScale) {
    ComposeScaleRotateTranslate(pOut, s.pScale, s.pRotation, s.pPosition);
  } else {
    ComposeRotateTranslate(pOut, s.pRotation, s.pPosition);
  }
}

// Gives a at w = 0 and b at w = 1; for a = 2, b = 6, w = 0.25 it is 1.5 + 1.5 = 3. The weight
// isn't clamped, so a value outside 0 to 1 extrapolates.
float Lerp(float a, float b, float w) { return a * (1.0f - w) + b * w; }

S_VECTOR4 Lerp4(const S_VECTOR4& a, const S_VECTOR4& b, float w) {
  return {Lerp(a.x, b.x, w), Lerp(a.y, b.y, w), Lerp(a.z, b.z, w), Lerp(a.w, b.w, w)};
}

// |a - b| wrapped into [0, pi].
float AngleDistance(float a, float b) {
  float d = std::fabs(a - b);
  // Whole turns are dropped first, then the shorter way round is taken. For 3.0 and -3.0 the
  // difference is 6.0, which exceeds pi, so the result is about 0.28.
  d = std::fmod(d, 2.0f * kPi);
  return d > kPi ? 2.0f * kPi - d : d;
}

// B's Euler angles, or the equivalent triple when that lies strictly nearer to A's.
S_VECTOR4 NearerAngles(const S_VECTOR4& a, const S_VECTOR4& b) {
  // Shifting x and z by half a turn and mirroring y about a quarter turn gives the same rotation.
  // The signs are chosen so that angles within [-pi, pi] stay there. For example (3.0, 3.0, 3.0)
  // becomes about (-0.14, 0.14, -0.14); against A at zero the distances are 9.0 and 0.42, so the
  // second triple wins.
  const S_VECTOR4 alt = {b.x < 0.0f ? b.x + kPi : b.x - kPi, b.y < 0.0f ? -kPi - b.y : kPi - b.y,
                         b.z < 0.0f ? b.z + kPi : b.z - kPi, b.w};
  const float fOwn = AngleDistance(b.x, a.x) + AngleDistance(b.y, a.y) + AngleDistance(b.z, a.z);
  const float fAlt = AngleDistance(alt.x, a.x) + AngleDistance(alt.y, a.y) + AngleDistance(alt.z, a.z);
  return fAlt < fOwn ? alt : b;
}

void BuildBlendMatrix(S_MATRIX44* pOut, const S_SAMPLED& a, const S_SAMPLED& b, float w, bool bScale) {
  // Scale and position blend linearly whichever way the rotations are held; only the rotation
  // takes separate paths below.
  const S_VECTOR4 vScale = Lerp4(*a.s.pScale, *b.s.pScale, w);
  const S_VECTOR4 vPosition = Lerp4(*a.s.pPosition, *b.s.pPosition, w);
  if (!a.bQuaternion && !b.bQuaternion) {
    // Both Euler: interpolate the angles the nearer way round.
    const S_VECTOR4 vB = NearerAngles(*a.s.pRotation, *b.s.pRotation);
    const S_VECTOR4 vAngles = Lerp4(*a.s.pRotation, vB, w);
    if (bScale) {
      ComposeScaleRotateTranslate(pOut, &vScale, &vAngles, &vPosition);
    } else {
      ComposeRotateTranslate(pOut, &vAngles, &vPosition);
    }
    return;
  }
  // A quaternion on either side: both as quaternions, spherically interpolated.
  const S_QUATERNION qa = RotationOf(a);
  const S_QUATERNION qb = RotationOf(b);
  S_QUATERNION q;
  QuatSlerp(&q, &qa, &qb, w);
  BuildQuaternionMatrix(pOut, vScale, q, vPosition, bScale);
}

// The blend of A's track i and B's track i into node matrices; the mask (or none: 3
// for every track) picks A, B or the blend per bone.
void BlendTracks(S_MODEL_OBJECT* pObject, const uint8_t* pMask, const CMotionData* pA, const CMotionData* pB,
                 float fTimeA, float fTimeB, float fWeight, uint32_t dwEntryA, uint32_t dwEntryB) {
  S_MOTION_CONTEXT ctx;
  // MakeContext checks only A, so B needs its own test.
  if (pB == nullptr || !MakeContext(pObject, pA, &ctx) || pObject->pNodeMatrices == nullptr) return;
  // Each time is clamped against its own motion, as the two lengths may differ.
  fTimeA = ClampMotionTime(pA, fTimeA);
  fTimeB = ClampMotionTime(pB, fTimeB);
  const bool bScale = UsesScale(ctx.pSkeleton, pA);
  // A's track list drives the loop, so further tracks in B's entry have no effect.
  const uint32_t dwTracks = pA->GetTrackCount(dwEntryA);
  for (uint32_t i = 0; i < dwTracks; ++i) {
    uint32_t dwNode = 0;
    const S_MOTION_TRACK* pTrackA = FindTrack(ctx, pA, dwEntryA, i, &dwNode);
    if (pTrackA == nullptr) continue;
    uint8_t byMask = 3;
    if (pMask != nullptr) {
      uint32_t dwBone = 0;
      // FindTrack hands back the node, but the mask is indexed by bone, so the bone is fetched
      // again. The index lies within the bone map because FindTrack has already mapped this bone
      // to a node.
      TrackBone(pA, dwEntryA, i, &dwBone);
      byMask = pMask[dwBone];
    }
    if (byMask < 1 || byMask > 3) continue;
    S_SAMPLED a{};
    S_SAMPLED b{};
    // Only the sides the mask asks for are sampled. With mask 1 B's track isn't looked up at all,
    // so a track B lacks doesn't stop A from being applied.
    if (byMask != 2) Sample(&a, pTrackA, dwNode, fTimeA, ctx.pRest, pA->IsAllQuaternion());
    if (byMask != 1) {
      uint32_t dwBoneB = 0;
      // B's track is paired by index, not by bone, and drives the node found for A's track. The
      // two entries must therefore list their bones in the same order.
      const S_MOTION_TRACK* pTrackB = pB->GetTrack(dwEntryB, i, &dwBoneB);
      if (pTrackB == nullptr || pTrackB->dwKind > kLastBoneTrackKind) continue;
      Sample(&b, pTrackB, dwNode, fTimeB, ctx.pRest, pB->IsAllQuaternion());
    }
    // The matrix is touched only after every test has passed, so a skipped track leaves its node
    // exactly as it was.
    S_MATRIX44& node = pObject->pNodeMatrices[dwNode];
    if (byMask == 1) {
      BuildSampleMatrix(&node, a, bScale);
    } else if (byMask == 2) {
      // B alone follows B's own scale setting, the same result as applying B by itself.
      BuildSampleMatrix(&node, b, UsesScale(ctx.pSkeleton, pB));
    } else {
      BuildBlendMatrix(&node, a, b, fWeight, bScale);
    }
  }
}

S_VECTOR4 LoadVector(const float* pf) { return {pf[0], pf[1], pf[2], pf[3]}; }
void StoreVector(float* pf, const S_VECTOR4& v) {
  pf[0] = v.x;
  pf[1] = v.y;
  pf[2] = v.z;
  pf[3] = v.w;
}

// Overwrites a whole record with the sample, so nothing of the earlier pose remains for that node.
void StoreSample(S_MODEL_REST_POSE* pRecord, const S_SAMPLED& sample) {
  const S_MOTION_SAMPLE& s = sample.s;
  pRecord->afScale[0] = s.pScale->x;
  pRecord->afScale[1] = s.pScale->y;
  pRecord->afScale[2] = s.pScale->z;
  // The word after the scale is nParent. A sampled record holds the mark there, while one copied
  // from the rest pose keeps the rest pose's value.
  pRecord->nParent = kPoseSampledMark;
  // Euler samples are converted here, so blends and overrides find a quaternion in the record.
  const S_QUATERNION q = RotationOf(sample);
  pRecord->afRotation[0] = q.x;
  pRecord->afRotation[1] = q.y;
  pRecord->afRotation[2] = q.z;
  pRecord->afRotation[3] = q.w;
  StoreVector(pRecord->afPosition, *s.pPosition);
}

// Mixes the sample into what the record already holds, so the record must have been filled before.
// Successive blends depend on order: over a value of 0, blending 4 and then 8, each at weight 0.5,
// gives 2 and then 5.
void BlendSample(S_MODEL_REST_POSE* pRecord, const S_SAMPLED& sample, float w) {
  const S_MOTION_SAMPLE& s = sample.s;
  // Stops after three components so that nParent is left untouched.
  for (uint32_t c = 0; c < 3; ++c) pRecord->afScale[c] = Lerp(pRecord->afScale[c], (&s.pScale->x)[c], w);
  StoreVector(pRecord->afPosition, Lerp4(LoadVector(pRecord->afPosition), *s.pPosition, w));
  const S_QUATERNION qRecord = {pRecord->afRotation[0], pRecord->afRotation[1], pRecord->afRotation[2],
                                pRecord->afRotation[3]};
  const S_QUATERNION qSample = RotationOf(sample);
  S_QUATERNION q;
  QuatSlerp(&q, &qRecord, &qSample, w);
  pRecord->afRotation[0] = q.x;
  pRecord->afRotation[1] = q.y;
  pRecord->afRotation[2] = q.z;
  pRecord->afRotation[3] = q.w;
}

// Runs fn(record, sample, mask byte) for every track that drives a node inside the
// scratch.
template <class Fn>
void ForEachPoseTrack(const S_MODEL_OBJECT* pObject, S_POSE_SCRATCH* pScratch, const uint8_t* pMask,
                      const CMotionData* pMotion, float fTime, uint32_t dwEntry, Fn fn) {
  S_MOTION_CONTEXT ctx;
  if (pScratch == nullptr || pScratch->pRecords == nullptr || !MakeContext(pObject, pMotion, &ctx)) return;
  fTime = ClampMotionTime(pMotion, fTime);
  const uint32_t dwTracks = pMotion->GetTrackCount(dwEntry);
  for (uint32_t i = 0; i < dwTracks; ++i) {
    uint32_t dwNode = 0;
    const S_MOTION_TRACK* pTrack = FindTrack(ctx, pMotion, dwEntry, i, &dwNode);
    // The scratch may hold fewer records than the skeleton has nodes; those beyond it are skipped
    // rather than written.
    if (pTrack == nullptr || dwNode >= pScratch->dwCapacity) continue;
    uint8_t byMask = 0;
    // Without a mask every usable track is passed on with byte 0, which the unmasked callbacks
    // ignore. With one, only 2 and 3 get through; 1 is skipped here, unlike in BlendTracks.
    if (pMask != nullptr) {
      uint32_t dwBone = 0;
      TrackBone(pMotion, dwEntry, i, &dwBone);
      byMask = pMask[dwBone];
      if (byMask != 2 && byMask != 3) continue;
    }
    S_SAMPLED sample;
    Sample(&sample, pTrack, dwNode, fTime, ctx.pRest, pMotion->IsAllQuaternion());
    fn(&pScratch->pRecords[dwNode], sample, byMask);
  }
}

}  // namespace

float ClampMotionTime(const CMotionData* pMotion, float fTime) {
  if (!(fTime > 0.0f)) return 0.0f;  // negative or NaN
  const float fLength = pMotion->GetLength();
  // A time past the end holds the last moment: with length 2.0, 2.5 becomes 2.0. Nothing wraps, so
  // a looping time must be reduced before the call.
  return fTime > fLength ? fLength : fTime;
}

// Writes only the nodes the entry's tracks drive; the others keep the matrices they had.
void ApplyMotion(S_MODEL_OBJECT* pObject, const CMotionData* pMotion, float fTime, uint32_t dwEntry) {
  S_MOTION_CONTEXT ctx;
  if (!MakeContext(pObject, pMotion, &ctx) || pObject->pNodeMatrices == nullptr) return;
  fTime = ClampMotionTime(pMotion, fTime);
  const bool bScale = UsesScale(ctx.pSkeleton, pMotion);
  const uint32_t dwTracks = pMotion->GetTrackCount(dwEntry);
  for (uint32_t i = 0; i < dwTracks; ++i) {
    uint32_t dwNode = 0;
    const S_MOTION_TRACK* pTrack = FindTrack(ctx, pMotion, dwEntry, i, &dwNode);
    if (pTrack == nullptr) continue;
    S_SAMPLED sample;
    Sample(&sample, pTrack, dwNode, fTime, ctx.pRest, pMotion->IsAllQuaternion());
    BuildSampleMatrix(&pObject->pNodeMatrices[dwNode], sample, bScale);
  }
}

void ApplyMotionWeighted(S_MODEL_OBJECT* pObject, const CMotionData* pMotionA, const CMotionData* pMotionB,
                         float fTimeA, float fTimeB, float fWeight, uint32_t dwEntryA, uint32_t dwEntryB) {
  BlendTracks(pObject, nullptr, pMotionA, pMotionB, fTimeA, fTimeB, fWeight, dwEntryA, dwEntryB);
}

void ApplyMotionBlend(S_MODEL_OBJECT* pObject, const uint8_t* pBoneMask, const CMotionData* pMotionA,
                      const CMotionData* pMotionB, float fTimeA, float fTimeB, float fWeight, uint32_t dwEntryA,
                      uint32_t dwEntryB) {
  // BlendTracks takes a null mask as "blend every track", so a missing mask must stop here.
  if (pBoneMask == nullptr) return;
  BlendTracks(pObject, pBoneMask, pMotionA, pMotionB, fTimeA, fTimeB, fWeight, dwEntryA, dwEntryB);
}

void CopyRestPose(const S_MODEL_OBJECT* pObject, S_POSE_SCRATCH* pScratch) {
  const S_MODEL_SKELETON* pSkeleton = pObject != nullptr ? pObject->GetSkeleton() : nullptr;
  if (pSkeleton == nullptr || pSkeleton->pRestPoses == nullptr || pScratch == nullptr || pScratch->pRecords == nullptr)
    return;
  // Limited by both counts: with 40 animated nodes and room for 32, 32 records of 48 bytes are
  // copied, 1536 bytes. Records past that keep their old contents.
  const uint32_t n = std::min<uint32_t>(pSkeleton->wAnimatedCount, pScratch->dwCapacity);
  std::memcpy(pScratch->pRecords, pSkeleton->pRestPoses, size_t{n} * sizeof(S_MODEL_REST_POSE));
}

void SampleMotionTrack(const S_MODEL_OBJECT* pObject, S_POSE_SCRATCH* pScratch, const CMotionData* pMotion,
                       float fTime, uint32_t dwEntry) {
  ForEachPoseTrack(pObject, pScratch, nullptr, pMotion, fTime, dwEntry,
                   [](S_MODEL_REST_POSE* pRecord, const S_SAMPLED& sample, uint8_t) { StoreSample(pRecord, sample); });
}

void BlendMotionTrack(const S_MODEL_OBJECT* pObject, S_POSE_SCRATCH* pScratch, const CMotionData* pMotion,
                      float fTime, float fWeight, uint32_t dwEntry) {
  ForEachPoseTrack(pObject, pScratch, nullptr, pMotion, fTime, dwEntry,
                   [fWeight](S_MODEL_REST_POSE* pRecord, const S_SAMPLED& sample, uint8_t) {
                     BlendSample(pRecord, sample, fWeight);
                   });
}

void SampleMotionTrackMasked(const S_MODEL_OBJECT* pObject, S_POSE_SCRATCH* pScratch, const uint8_t* pBoneMask,
                             const CMotionData* pMotion, float fTime, float fWeight, uint32_t dwEntry) {
  // Passed on, a null mask would let every track through with byte 0, and the callback below would
  // blend them all.
  if (pBoneMask == nullptr) return;
  ForEachPoseTrack(pObject, pScratch, pBoneMask, pMotion, fTime, dwEntry,
                   [fWeight](S_MODEL_REST_POSE* pRecord, const S_SAMPLED& sample, uint8_t byMask) {
                     if (byMask == 2) {
                       StoreSample(pRecord, sample);
                     } else {
                       BlendSample(pRecord, sample, fWeight);
                     }
                   });
}

// Edits run in array order and add up when they name the same bone: setting a position of 5 and
// then adding 2 gives 7, while the reverse order gives 5.
void ApplyPoseOverrides(const S_MODEL_OBJECT* pObject, S_POSE_SCRATCH* pScratch, const S_POSE_OVERRIDE* pEntries,
                        uint32_t dwCount) {
  if (pObject == nullptr || pScratch == nullptr || pScratch->pRecords == nullptr || pEntries == nullptr) return;
  for (uint32_t k = 0; k < dwCount; ++k) {
    const S_POSE_OVERRIDE& e = pEntries[k];
    const int32_t nNode = pObject->FindNode(e.wBone);
    if (nNode < 0 || static_cast<uint32_t>(nNode) >= pScratch->dwCapacity || e.pVector == nullptr) continue;
    S_MODEL_REST_POSE& r = pScratch->pRecords[nNode];
    const S_VECTOR4& v = *e.pVector;
    // Position and scale edits use x, y and z only, so a position's w and the nParent word stay as
    // they are.
    const float af[3] = {v.x, v.y, v.z};
    switch (e.byMode) {
      case kPoseSetPosition: for (uint32_t c = 0; c < 3; ++c) r.afPosition[c] = af[c]; break;
      case kPoseAddPosition: for (uint32_t c = 0; c < 3; ++c) r.afPosition[c] += af[c]; break;
      case kPoseScalePosition: for (uint32_t c = 0; c < 3; ++c) r.afPosition[c] *= af[c]; break;
      case kPoseSetScale: for (uint32_t c = 0; c < 3; ++c) r.afScale[c] = af[c]; break;
      case kPoseAddScale: for (uint32_t c = 0; c < 3; ++c) r.afScale[c] += af[c]; break;
      case kPoseMultiplyScale: for (uint32_t c = 0; c < 3; ++c) r.afScale[c] *= af[c]; break;
      case kPoseSetRotation:
      case kPosePostRotate:
      case kPosePreRotate: {
        // The quaternion is used as given, with no normalising here, so the caller should supply a
        // unit one.
        const S_QUATERNION q = {v.x, v.y, v.z, v.w};
        S_QUATERNION rot = {r.afRotation[0], r.afRotation[1], r.afRotation[2], r.afRotation[3]};
        if (e.byMode == kPoseSetRotation) {
          rot = q;
        } else if (e.byMode == kPosePostRotate) {
          // The order of the operands is the whole difference between the two modes, as quaternion
          // products don't commute. The result goes back into one of the operands.
          QuatMultiply(&rot, &rot, &q);
        } else {
          QuatMultiply(&rot, &q, &rot);
        }
        r.afRotation[0] = rot.x;
        r.afRotation[1] = rot.y;
        r.afRotation[2] = rot.z;
        r.afRotation[3] = rot.w;
        break;
      }
      default: break;
    }
  }
}

void CopyPose(const S_MODEL_OBJECT* pObject, S_POSE_SCRATCH* pScratch, uint32_t dwDirection, void* pAddress) {
  const S_MODEL_SKELETON* pSkeleton = pObject != nullptr ? pObject->GetSkeleton() : nullptr;
  if (pSkeleton == nullptr || pScratch == nullptr || pScratch->pRecords == nullptr || pAddress == nullptr) return;
  // Counts all nodes, not just the animated ones as CopyRestPose does. The memory at pAddress must
  // cover that size: 60 nodes with enough capacity need 2880 bytes. memmove also allows the two
  // ranges to overlap.
  const size_t nBytes = size_t{std::min<uint32_t>(pSkeleton->wNodeCount, pScratch->dwCapacity)} * sizeof(S_MODEL_REST_POSE);
  if (dwDirection == 0) {
    std::memmove(pScratch->pRecords, pAddress, nBytes);
  } else {
    std::memmove(pAddress, pScratch->pRecords, nBytes);
  }
}

void SetPoseFromScratch(S_MODEL_OBJECT* pObject, const S_POSE_SCRATCH* pScratch) {
  const S_MODEL_SKELETON* pSkeleton = pObject != nullptr ? pObject->GetSkeleton() : nullptr;
  if (pSkeleton == nullptr || pScratch == nullptr || pScratch->pRecords == nullptr ||
      pObject->pNodeMatrices == nullptr) {
    return;
  }
  // Only animated nodes are written, and each from its record whether or not a track filled it, so
  // all n records must hold a valid pose by now.
  const uint32_t n = std::min<uint32_t>(pSkeleton->wAnimatedCount, pScratch->dwCapacity);
  S_MATRIX44* pOut = pObject->pNodeMatrices;
  // The node matrices sit in this frame's output block, which no one touched since the
  // frame before last: their lines are asked for a few nodes ahead of the writes.
  constexpr uint32_t kAhead = 8;
  // Requests the first eight matrices, which the main loop never asks for. With n = 20 this covers
  // 0 to 7, and passes 0 to 11 below cover 8 to 19. The argument 1 announces a write.
  for (uint32_t i = 0; i < n && i < kAhead; ++i) __builtin_prefetch(&pOut[i], 1);
  for (uint32_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(&pOut[i + kAhead], 1);
    S_MODEL_OBJECT::PoseToMatrix(pSkeleton, pScratch->pRecords[i], &pOut[i]);
  }
}

}  // namespace zeb2
