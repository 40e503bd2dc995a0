// Applying motions to a model object: one motion or a blend of two sampled straight
// into node matrices, or a pose built up in a scratch array of pose records (rest pose,
// sampled tracks, weighted blends, per-bone edits) and then turned into node matrices.
//
// Each operation is one command of the model-object worker, which owns the scratch;
// they touch only the record, its model data, the motions and the arrays given, so they
// run on any thread.
//
// Tracks name bones; a bone is mapped to a node through the bone map of the object's
// skeleton, and a track whose bone lies beyond the map or maps to no node is skipped,
// as are camera tracks. Every time is clamped to [0, length] of its motion (a negative
// or NaN time becomes 0).
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"
#include "engine/scene/model/model_data.h"

namespace zeb2 {

class CMotionData;
struct S_MODEL_OBJECT;

// The pose scratch: one 48-byte pose record per node (scale with a mark word, rotation
// quaternion, position). Nodes at or beyond the capacity are left out.
struct S_POSE_SCRATCH {
  S_MODEL_REST_POSE* pRecords;
  uint32_t dwCapacity;
};

// Mark word of a pose record written by sampling.
constexpr int32_t kPoseSampledMark = 1;

// Edits of ApplyPoseOverrides.
enum : uint8_t {
  kPoseSetPosition = 1,
  kPoseAddPosition = 2,
  kPoseScalePosition = 3,  // componentwise
  kPoseSetScale = 4,
  kPoseAddScale = 5,
  kPoseMultiplyScale = 6,  // componentwise
  kPoseSetRotation = 7,
  kPosePostRotate = 8,     // rotation = rotation · q (Hamilton product)
  kPosePreRotate = 9,      // rotation = q · rotation
};

// One edit of ApplyPoseOverrides. Kept in memory only, so laid out for 64 bits.
struct S_POSE_OVERRIDE {
  uint16_t wBone;
  uint8_t byMode;  // kPose*
  uint8_t bySpare;
  const S_VECTOR4* pVector;  // x, y, z (and w for rotations)
};

// Time clamped to [0, length]; NaN and negative times give 0.
float ClampMotionTime(const CMotionData* pMotion, float fTime);

// --- straight into node matrices ----------------------------------------------------------

// For each track of the entry: node matrix = built from the sample.
void ApplyMotion(S_MODEL_OBJECT* pObject, const CMotionData* pMotion, float fTime, uint32_t dwEntry);
// For each track i of entry A: node matrix = blend of A's track i and B's track i (entry
// B lists the same bones in the same order) with weight w (0: A, 1: B). A track that B
// lacks leaves its node as it was.
void ApplyMotionWeighted(S_MODEL_OBJECT* pObject, const CMotionData* pMotionA, const CMotionData* pMotionB,
                         float fTimeA, float fTimeB, float fWeight, uint32_t dwEntryA, uint32_t dwEntryB);
// As ApplyMotionWeighted, with the mask byte of each track's bone deciding: 1 A alone,
// 2 B alone, 3 the blend, anything else leaves the node as it was. The mask has one
// byte per bone of the skeleton's bone map.
void ApplyMotionBlend(S_MODEL_OBJECT* pObject, const uint8_t* pBoneMask, const CMotionData* pMotionA,
                      const CMotionData* pMotionB, float fTimeA, float fTimeB, float fWeight, uint32_t dwEntryA,
                      uint32_t dwEntryB);

// --- the pose scratch -----------------------------------------------------------------------

// Scratch = the rest poses of the skeleton's animated nodes.
void CopyRestPose(const S_MODEL_OBJECT* pObject, S_POSE_SCRATCH* pScratch);
// For each track: the node's pose record = the sample (scale with the mark word,
// rotation as a quaternion, position).
void SampleMotionTrack(const S_MODEL_OBJECT* pObject, S_POSE_SCRATCH* pScratch, const CMotionData* pMotion,
                       float fTime, uint32_t dwEntry);
// For each track: scale and position = record · (1 - w) + sample · w, rotation =
// slerp(record, sample, w). The record's mark word is kept.
void BlendMotionTrack(const S_MODEL_OBJECT* pObject, S_POSE_SCRATCH* pScratch, const CMotionData* pMotion,
                      float fTime, float fWeight, uint32_t dwEntry);
// Per track by the mask byte of its bone: 2 copy the sample, 3 blend as
// BlendMotionTrack, anything else skipped.
void SampleMotionTrackMasked(const S_MODEL_OBJECT* pObject, S_POSE_SCRATCH* pScratch, const uint8_t* pBoneMask,
                             const CMotionData* pMotion, float fTime, float fWeight, uint32_t dwEntry);
// Per-bone edits of the pose records (kPose*); unmapped bones and unknown modes are
// skipped.
void ApplyPoseOverrides(const S_MODEL_OBJECT* pObject, S_POSE_SCRATCH* pScratch, const S_POSE_OVERRIDE* pEntries,
                        uint32_t dwCount);
// Copies the node count's pose records: direction 0 from pAddress into the scratch,
// any other direction from the scratch to pAddress.
void CopyPose(const S_MODEL_OBJECT* pObject, S_POSE_SCRATCH* pScratch, uint32_t dwDirection, void* pAddress);
// Node matrices of the animated nodes from the scratch.
void SetPoseFromScratch(S_MODEL_OBJECT* pObject, const S_POSE_SCRATCH* pScratch);

}  // namespace zeb2
