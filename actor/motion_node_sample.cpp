#include "actor/motion_node_sample.h"

#include "engine/scene/model_animation.h"
#include "engine/scene/model_data.h"
#include "engine/scene/motion_data.h"

bool SampleMotionNode(const zeb2::CMotionData* pMotion, uint32_t dwNode, float fFrame, S_QUATERNION* pRotation,
                      S_VECTOR4* pPosition) {
  S_QUATERNION qOut{0.0f, 0.0f, 0.0f, 1.0f};
  S_VECTOR4 vOut{0.0f, 0.0f, 0.0f, 1.0f};
  bool bFound = false;
  if (pMotion != nullptr) {
    const float fTime = zeb2::ClampMotionTime(pMotion, fFrame / 60.0f);
    const uint32_t dwTracks = pMotion->GetTrackCount(0);
    for (uint32_t i = 0; i < dwTracks && !bFound; ++i) {
      uint32_t dwBone = 0;
      const zeb2::S_MOTION_TRACK* pTrack = pMotion->GetTrack(0, i, &dwBone);
      // Only bone tracks (kinds 0-6) drive a node.
      if (pTrack == nullptr || dwBone != dwNode || pTrack->dwKind > zeb2::kMotionTrackScaleQuatPos) continue;
      // Parts the track does not drive come from an identity rest pose.
      zeb2::S_MODEL_REST_POSE rest{};
      rest.afScale[0] = rest.afScale[1] = rest.afScale[2] = 1.0f;
      rest.afRotation[3] = 1.0f;
      rest.afPosition[3] = 1.0f;
      zeb2::S_MOTION_SAMPLE sample{};
      sample.vRotation.w = 1.0f;
      sample.vPosition.w = 1.0f;
      const int32_t nQuat = zeb2::SampleBoneTrack(&sample, pTrack, 0, fTime, &rest);
      const S_VECTOR4& r = *sample.pRotation;
      if (nQuat != 0 || pMotion->IsAllQuaternion()) {
        qOut = {r.x, r.y, r.z, r.w};
      } else {
        QuatFromAngles(&qOut, &r);
      }
      vOut = *sample.pPosition;
      vOut.w = 1.0f;
      bFound = true;
    }
  }
  if (pRotation != nullptr) *pRotation = qOut;
  if (pPosition != nullptr) *pPosition = vOut;
  return bFound;
}

void GetMotionRootDisplacement(const zeb2::CMotionData* pMotion, float fFrame, float (&vOut)[4]) {
  S_VECTOR4 v{};
  SampleMotionNode(pMotion, kMotionRootNode, fFrame, nullptr, &v);
  vOut[0] = v.x;
  vOut[1] = 0.0f;
  vOut[2] = v.z;
  vOut[3] = 1.0f;
}

S_VECTOR4 RotateByQuaternion(const S_QUATERNION& q, const S_VECTOR4& v) {
  // t = 2 (q.xyz × v); v' = v + w t + q.xyz × t
  const float tx = 2.0f * (q.y * v.z - q.z * v.y);
  const float ty = 2.0f * (q.z * v.x - q.x * v.z);
  const float tz = 2.0f * (q.x * v.y - q.y * v.x);
  return {v.x + q.w * tx + (q.y * tz - q.z * ty), v.y + q.w * ty + (q.z * tx - q.x * tz),
          v.z + q.w * tz + (q.x * ty - q.y * tx), v.w};
}
