// Motion files ("_A1G", version "2400") and the motion data a scene reads them into.
//
// A motion holds, per entry, a list of tracks; each track drives one bone (or a camera)
// through piecewise cubic curves over time. The file is read into one block of the
// scene's heap and used in place: every offset inside it is relative, so nothing is
// fixed up after reading. Because the block is used as it came from the file, every
// entry, track and curve is checked against the block before it is handed out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"
#include "engine/system/resource.h"

namespace zeb2 {

class CScene;
struct S_MODEL_REST_POSE;

// Magic and the one accepted version, as the file's little-endian words.
constexpr uint32_t kMotionMagic = 0x4731415Fu;    // "_A1G"
constexpr uint32_t kMotionVersion = 0x30303432u;  // "2400"

// Flag byte of the header.
constexpr uint8_t kMotionFlagScale = 0x10;       // tracks carry scale
constexpr uint8_t kMotionFlagQuaternion = 0x20;  // every rotation is a quaternion

// Subtracted from the header's length on load, so that a time clamped to the length
// stays below a last key time equal to the file's length.
constexpr double kMotionLengthReduction = 1.1920928955078125e-05;

// File header, also the first 48 bytes of the block.
struct S_MOTION_HEADER {
  uint32_t dwMagic;
  uint32_t dwVersion;
  uint32_t dwSize;       // whole file in 16-byte units
  uint8_t byReserved12;
  uint8_t byFlags;       // kMotionFlag*
  uint16_t wReserved14;
  float fLength;         // largest sampling time (reduced on load)
  uint32_t dwReserved20;
  uint32_t dwReserved24;  // the file's own word; the block's address is kept by CMotionData
  uint32_t dwReserved28;
  // Entry k starts at byte 16 × (offset[k] + 2); the table runs on past the header.
  uint32_t adwEntryOffsets[4];
};
static_assert(sizeof(S_MOTION_HEADER) == 48);
static_assert(offsetof(S_MOTION_HEADER, dwSize) == 8);
static_assert(offsetof(S_MOTION_HEADER, byFlags) == 13);
static_assert(offsetof(S_MOTION_HEADER, fLength) == 16);
static_assert(offsetof(S_MOTION_HEADER, dwReserved24) == 24);
static_assert(offsetof(S_MOTION_HEADER, adwEntryOffsets) == 32);

// Track kinds: bone tracks 0 to 6, camera tracks 101 and 102.
enum : uint32_t {
  kMotionTrackRest = 0,              // no curves
  kMotionTrackEuler = 1,             // rotation (Euler x, y, z)
  kMotionTrackQuat = 2,              // rotation (quaternion)
  kMotionTrackEulerPos = 3,          // rotation (Euler), position
  kMotionTrackQuatPos = 4,           // rotation (quaternion), position
  kMotionTrackScaleEulerPos = 5,     // scale, rotation (Euler), position
  kMotionTrackScaleQuatPos = 6,      // scale, rotation (quaternion), position
  kMotionTrackCamera = 101,          // two 3-vectors and two scalars
  kMotionTrackCameraExtra = 102,     // as 101 with a third scalar
};

// Number of curves a track of this kind has; -1 for a kind the engine does not know.
int32_t GetMotionCurveCount(uint32_t dwKind);

// One curve of a track: key count and where its coefficients start (16-byte units
// from the track's start). key count × {a, b, c, d} follow, then key count key times.
struct S_MOTION_CURVE_REF {
  uint32_t dwKeyCount;
  uint32_t dwOffset;
};
static_assert(sizeof(S_MOTION_CURVE_REF) == 8);

// Start of a track; GetMotionCurveCount(kind) curve references follow the kind word.
struct S_MOTION_TRACK {
  uint32_t dwKind;

  const S_MOTION_CURVE_REF* GetCurves() const {
    return reinterpret_cast<const S_MOTION_CURVE_REF*>(reinterpret_cast<const uint8_t*>(this) + 4);
  }
};

// What sampling one bone track gives: the sampled vectors and where the scale,
// rotation and position to use are (in this record when a curve produced them, in
// the node's rest pose otherwise).
struct S_MOTION_SAMPLE {
  S_VECTOR4 vScale;
  S_VECTOR4 vRotation;
  S_VECTOR4 vPosition;
  const S_VECTOR4* pScale;
  const S_VECTOR4* pRotation;
  const S_VECTOR4* pPosition;
  uint32_t dwNode;
};

// The segment a time falls in: the first key whose end time is greater than the time
// (a time equal to a key's end time belongs to the next segment), clamped to the last
// key; *pU is the time's position in that segment (u = t / time[0] in segment 0). A
// segment of no length gives u = 1 at or after its end, else 0. Without keys there is no
// segment: 0 with u = 0, and no key time is read.
uint32_t FindCurveSegment(uint32_t dwKeyCount, const float* pKeyTimes, float fTime, float* pU);

// Value of one curve of a track at a time: ((a·u + b)·u + c)·u + d with the segment's
// coefficients. 0 for a curve without keys or a curve number beyond the kind's curves.
// The track must come from CMotionData::GetTrack (its curves were checked there).
float EvaluateCurve(const S_MOTION_TRACK* pTrack, uint32_t dwCurve, float fTime);

// Samples a bone track into the record: scale, rotation and position from the kind's
// curves in curve order (a four-curve rotation is normalised as a quaternion; the
// Euler kinds write only x, y and z of the rotation); parts the kind does not drive
// point at the scale (with the parent word), rotation or position of node dwNode's
// rest pose. Returns 1 when the rotation is a quaternion (kinds 0, 2, 4, 6), 0 for the
// Euler kinds (1, 3, 5). A camera track drives nothing and returns 1.
int32_t SampleBoneTrack(S_MOTION_SAMPLE* pSample, const S_MOTION_TRACK* pTrack, uint32_t dwNode, float fTime,
                        const S_MODEL_REST_POSE* pRestPoses);

// A motion file read into one block of a scene's heap; the object sits at the block's
// end. Made by CScene::LoadMotionData; Destroy returns the block to the scene's heap.
class CMotionData final : public CResource {
 public:
  void Destroy() override;

  CScene* GetScene() const { return m_pScene; }
  const S_MOTION_HEADER* GetHeader() const { return reinterpret_cast<const S_MOTION_HEADER*>(m_pBlock); }
  const uint8_t* GetBlock() const { return m_pBlock; }
  // Bytes of the file image in the block (16 × the header's size).
  uint32_t GetDataSize() const { return m_dwDataSize; }
  // Largest sampling time, already reduced.
  float GetLength() const { return GetHeader()->fLength; }
  uint8_t GetFlags() const { return GetHeader()->byFlags; }
  bool HasScale() const { return (GetFlags() & kMotionFlagScale) != 0; }
  bool IsAllQuaternion() const { return (GetFlags() & kMotionFlagQuaternion) != 0; }

  // Whether entry k's table slot and track list lie inside the block.
  bool HasEntry(uint32_t dwEntry) const;
  // Track count of an entry; 0 for an entry that does not lie inside the block.
  uint32_t GetTrackCount(uint32_t dwEntry) const;
  // Track i of an entry and the bone it drives; null when the entry or the track is
  // out of range, the kind is unknown, or the track or one of its curves does not lie
  // inside the block.
  const S_MOTION_TRACK* GetTrack(uint32_t dwEntry, uint32_t dwTrack, uint32_t* pdwBone = nullptr) const;

  // Evaluates a camera track at a time (not clamped): kind 101 writes a 3-vector from
  // curves 0-2, a 3-vector from curves 3-5 and scalars from curves 6 and 7; kind 102
  // also a scalar from curve 8. Other kinds and invalid tracks write nothing and give
  // false. A null output is skipped.
  bool SampleEntry(uint32_t dwEntry, uint32_t dwTrack, float fTime, float* pVectorA, float* pVectorB,
                   float* pScalar0, float* pScalar1, float* pScalar2) const;

 private:
  friend class CScene;
  CMotionData(CScene* pScene, uint8_t* pBlock, uint32_t dwDataSize)
      : m_pScene(pScene), m_pBlock(pBlock), m_dwDataSize(dwDataSize) {}
  ~CMotionData() override = default;

  // Start of entry k, or null when it does not lie inside the block.
  const uint8_t* FindEntry(uint32_t dwEntry, uint32_t* pdwTrackCount) const;

  CScene* m_pScene;
  uint8_t* m_pBlock;
  uint32_t m_dwDataSize;
};

}  // namespace zeb2
