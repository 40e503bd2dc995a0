#include "engine/scene/motion/motion_data.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "engine/system/byte_reader.h"
#include "engine/system/input_stream.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/scene.h"

namespace zeb2 {

namespace {

// Room for the motion object at the block's end, kept on a 16-byte boundary.
constexpr uint64_t kObjectSpace = (sizeof(CMotionData) + 15u) & ~uint64_t{15};
static_assert(alignof(CMotionData) <= 16);
static_assert(offsetof(S_MODEL_REST_POSE, afRotation) == 16 && offsetof(S_MODEL_REST_POSE, afPosition) == 32);

// Largest block the engine heaps hand out (requests of 2^31 bytes or more fail).
constexpr uint64_t kMaxBlock = 0x7FFFFFFFu;

// Which curves of a bone track drive what: first curve of the scale (-1: none), of
// the rotation and of the position, and the rotation's curve count (0: none).
struct S_TRACK_SHAPE {
  int8_t nScale;
  int8_t nRotation;
  int8_t nRotationCount;
  int8_t nPosition;
};

constexpr S_TRACK_SHAPE kBoneTrackShapes[7] = {
    {-1, -1, 0, -1},  // 0 rest
    {-1, 0, 3, -1},   // 1 Euler
    {-1, 0, 4, -1},   // 2 quaternion
    {-1, 0, 3, 3},    // 3 Euler, position
    {-1, 0, 4, 4},    // 4 quaternion, position
    {0, 3, 3, 6},     // 5 scale, Euler, position
    {0, 3, 4, 7},     // 6 scale, quaternion, position
};

// q / |q|; a quaternion of no length (curves without keys) becomes the identity.
void NormaliseQuaternion(S_VECTOR4* pQ) {
  const float fLength2 = pQ->x * pQ->x + pQ->y * pQ->y + pQ->z * pQ->z + pQ->w * pQ->w;
  if (!(fLength2 > 0.0f)) {
    *pQ = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
    return;
  }
  const float fScale = 1.0f / std::sqrt(fLength2);
  pQ->x *= fScale;
  pQ->y *= fScale;
  pQ->z *= fScale;
  pQ->w *= fScale;
}

}  // namespace

int32_t GetMotionCurveCount(uint32_t dwKind) {
  switch (dwKind) {
    case kMotionTrackRest: return 0;
    case kMotionTrackEuler: return 3;
    case kMotionTrackQuat: return 4;
    case kMotionTrackEulerPos: return 6;
    case kMotionTrackQuatPos: return 7;
    case kMotionTrackScaleEulerPos: return 9;
    case kMotionTrackScaleQuatPos: return 10;
    case kMotionTrackCamera: return 8;
    case kMotionTrackCameraExtra: return 9;
    default: return -1;
  }
}

uint32_t FindCurveSegment(uint32_t dwKeyCount, const float* pKeyTimes, float fTime, float* pU) {
  if (dwKeyCount == 0) {
    *pU = 0.0f;
    return 0;
  }
  // First key whose end time is greater than the time.
  uint32_t uLow = 0;
  uint32_t uHigh = dwKeyCount;
  while (uLow < uHigh) {
    const uint32_t uMid = uLow + (uHigh - uLow) / 2;
    if (pKeyTimes[uMid] > fTime) {
      uHigh = uMid;
    } else {
      uLow = uMid + 1;
    }
  }
  // A time at or past the last key's end (or NaN) stays on the last segment.
  if (uLow >= dwKeyCount) uLow = dwKeyCount - 1;

  const float fStart = uLow == 0 ? 0.0f : pKeyTimes[uLow - 1];
  const float fEnd = pKeyTimes[uLow];
  const float fSpan = fEnd - fStart;
  if (fSpan > 0.0f) {
    *pU = (fTime - fStart) / fSpan;
  } else {
    // Equal key times: the segment has no length, so it is at its start or its end.
    *pU = fTime >= fEnd ? 1.0f : 0.0f;
  }
  return uLow;
}

float EvaluateCurve(const S_MOTION_TRACK* pTrack, uint32_t dwCurve, float fTime) {
  const int32_t nCurves = GetMotionCurveCount(pTrack->dwKind);
  if (nCurves < 0 || dwCurve >= static_cast<uint32_t>(nCurves)) return 0.0f;
  const S_MOTION_CURVE_REF& ref = pTrack->GetCurves()[dwCurve];
  if (ref.dwKeyCount == 0) return 0.0f;

  const float* pCoefficients =
      reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(pTrack) + 16 * static_cast<size_t>(ref.dwOffset));
  const float* pKeyTimes = pCoefficients + 4 * static_cast<size_t>(ref.dwKeyCount);
  float fU = 0.0f;
  const uint32_t uSegment = FindCurveSegment(ref.dwKeyCount, pKeyTimes, fTime, &fU);
  const float* pKey = pCoefficients + 4 * static_cast<size_t>(uSegment);
  return ((pKey[0] * fU + pKey[1]) * fU + pKey[2]) * fU + pKey[3];
}

int32_t SampleBoneTrack(S_MOTION_SAMPLE* pSample, const S_MOTION_TRACK* pTrack, uint32_t dwNode, float fTime,
                        const S_MODEL_REST_POSE* pRestPoses) {
  // The rest pose's scale (with the parent word), rotation and position are each four
  // words, read as vectors.
  const S_MODEL_REST_POSE& rest = pRestPoses[dwNode];
  pSample->dwNode = dwNode;
  pSample->pScale = reinterpret_cast<const S_VECTOR4*>(rest.afScale);
  pSample->pRotation = reinterpret_cast<const S_VECTOR4*>(rest.afRotation);
  pSample->pPosition = reinterpret_cast<const S_VECTOR4*>(rest.afPosition);
  if (pTrack->dwKind >= 7) return 1;  // camera tracks drive no bone

  const S_TRACK_SHAPE& shape = kBoneTrackShapes[pTrack->dwKind];
  if (shape.nScale >= 0) {
    const uint32_t c = static_cast<uint32_t>(shape.nScale);
    pSample->vScale.x = EvaluateCurve(pTrack, c + 0, fTime);
    pSample->vScale.y = EvaluateCurve(pTrack, c + 1, fTime);
    pSample->vScale.z = EvaluateCurve(pTrack, c + 2, fTime);
    pSample->pScale = &pSample->vScale;
  }
  if (shape.nRotationCount > 0) {
    const uint32_t c = static_cast<uint32_t>(shape.nRotation);
    pSample->vRotation.x = EvaluateCurve(pTrack, c + 0, fTime);
    pSample->vRotation.y = EvaluateCurve(pTrack, c + 1, fTime);
    pSample->vRotation.z = EvaluateCurve(pTrack, c + 2, fTime);
    if (shape.nRotationCount == 4) {
      pSample->vRotation.w = EvaluateCurve(pTrack, c + 3, fTime);
      NormaliseQuaternion(&pSample->vRotation);
    }
    pSample->pRotation = &pSample->vRotation;
  }
  if (shape.nPosition >= 0) {
    const uint32_t c = static_cast<uint32_t>(shape.nPosition);
    pSample->vPosition.x = EvaluateCurve(pTrack, c + 0, fTime);
    pSample->vPosition.y = EvaluateCurve(pTrack, c + 1, fTime);
    pSample->vPosition.z = EvaluateCurve(pTrack, c + 2, fTime);
    pSample->pPosition = &pSample->vPosition;
  }
  return shape.nRotationCount == 3 ? 0 : 1;
}

// --- motion data ---------------------------------------------------------------------------

void CMotionData::Destroy() {
  CScene* pScene = m_pScene;
  uint8_t* pBlock = m_pBlock;
  this->~CMotionData();
  pScene->GetHeap()->Free(pBlock);
}

const uint8_t* CMotionData::FindEntry(uint32_t dwEntry, uint32_t* pdwTrackCount) const {
  ByteReader block(m_pBlock, m_dwDataSize);
  const uint64_t nSlot = 32 + 4 * static_cast<uint64_t>(dwEntry);
  const uint64_t nEntry = 16 * (static_cast<uint64_t>(block.ReadU32At(nSlot)) + 2);
  const uint32_t dwTrackCount = block.ReadU16At(nEntry);
  // The entry's head and its track table.
  if (block.HasFailed() || !block.Holds(nEntry, 4 + 8 * static_cast<uint64_t>(dwTrackCount))) return nullptr;
  *pdwTrackCount = dwTrackCount;
  return m_pBlock + nEntry;
}

bool CMotionData::HasEntry(uint32_t dwEntry) const {
  uint32_t dwTrackCount = 0;
  return FindEntry(dwEntry, &dwTrackCount) != nullptr;
}

uint32_t CMotionData::GetTrackCount(uint32_t dwEntry) const {
  uint32_t dwTrackCount = 0;
  return FindEntry(dwEntry, &dwTrackCount) ? dwTrackCount : 0;
}

const S_MOTION_TRACK* CMotionData::GetTrack(uint32_t dwEntry, uint32_t dwTrack, uint32_t* pdwBone) const {
  uint32_t dwTrackCount = 0;
  const uint8_t* pEntry = FindEntry(dwEntry, &dwTrackCount);
  if (!pEntry || dwTrack >= dwTrackCount) return nullptr;

  ByteReader block(m_pBlock, m_dwDataSize);
  const uint64_t nEntry = static_cast<uint64_t>(pEntry - m_pBlock);
  const uint64_t nTrack = nEntry + 16 * static_cast<uint64_t>(block.ReadU32At(nEntry + 8 + 8 * dwTrack));
  const int32_t nCurves = GetMotionCurveCount(block.ReadU32At(nTrack));
  if (block.HasFailed() || nCurves < 0 || !block.Holds(nTrack, 4 + 8 * static_cast<uint64_t>(nCurves))) return nullptr;

  // Every curve's coefficients and key times must lie inside the block.
  for (int32_t c = 0; c < nCurves; ++c) {
    const uint64_t nRef = nTrack + 4 + 8 * static_cast<uint64_t>(c);
    const uint64_t nKeys = block.ReadU32At(nRef);
    if (nKeys == 0) continue;
    const uint64_t nCurve = nTrack + 16 * static_cast<uint64_t>(block.ReadU32At(nRef + 4));
    if (!block.Holds(nCurve, 20 * nKeys)) return nullptr;
  }

  if (pdwBone) *pdwBone = block.ReadU32At(nEntry + 4 + 8 * dwTrack);
  return reinterpret_cast<const S_MOTION_TRACK*>(m_pBlock + nTrack);
}

bool CMotionData::SampleEntry(uint32_t dwEntry, uint32_t dwTrack, float fTime, float* pVectorA, float* pVectorB,
                              float* pScalar0, float* pScalar1, float* pScalar2) const {
  const S_MOTION_TRACK* pTrack = GetTrack(dwEntry, dwTrack);
  if (!pTrack) return false;
  const uint32_t dwKind = pTrack->dwKind;
  if (dwKind != kMotionTrackCamera && dwKind != kMotionTrackCameraExtra) return false;

  if (pVectorA) {
    for (uint32_t i = 0; i < 3; ++i) pVectorA[i] = EvaluateCurve(pTrack, i, fTime);
  }
  if (pVectorB) {
    for (uint32_t i = 0; i < 3; ++i) pVectorB[i] = EvaluateCurve(pTrack, 3 + i, fTime);
  }
  if (pScalar0) *pScalar0 = EvaluateCurve(pTrack, 6, fTime);
  if (pScalar1) *pScalar1 = EvaluateCurve(pTrack, 7, fTime);
  if (dwKind == kMotionTrackCameraExtra && pScalar2) *pScalar2 = EvaluateCurve(pTrack, 8, fTime);
  return true;
}

// --- reading -------------------------------------------------------------------------------

CMotionData* CScene::LoadMotionData(IInputStream* pStream) {
  if (!pStream) return nullptr;

  S_MOTION_HEADER header;
  if (!ReadStreamExact(pStream, &header, sizeof(header))) return nullptr;
  if (header.dwMagic != kMotionMagic || header.dwVersion != kMotionVersion) return nullptr;

  // Reduced so that a time clamped to the length stays inside the last segment.
  const double dLength = static_cast<double>(header.fLength) - kMotionLengthReduction;
  if (!(dLength >= 0.0)) return nullptr;  // negative, or not a number
  header.fLength = static_cast<float>(dLength);

  // The size must cover the header and, with the object after it, fit one heap block.
  const uint64_t nData = 16 * static_cast<uint64_t>(header.dwSize);
  if (nData < sizeof(S_MOTION_HEADER) || nData + kObjectSpace > kMaxBlock) return nullptr;

  uint8_t* pBlock = static_cast<uint8_t*>(m_Heap.AllocAligned(static_cast<size_t>(nData + kObjectSpace), 16));
  if (!pBlock) return nullptr;
  std::memcpy(pBlock, &header, sizeof(header));
  if (!ReadStreamExact(pStream, pBlock + sizeof(header), static_cast<uint32_t>(nData - sizeof(header)))) {
    m_Heap.Free(pBlock);
    return nullptr;
  }
  return new (pBlock + nData) CMotionData(this, pBlock, static_cast<uint32_t>(nData));
}

}  // namespace zeb2
