// The light-space perspective shadow mapper the battle uses. Instead of an
// orthographic projection along the light, the light-space view volume is warped by
// a perspective projection that runs along the view direction, so that shadow
// texels near the camera are small and far ones large. When the camera looks almost
// along the light the warp degenerates and the frame falls back to the uniform
// mapper's method.
//
// Light space of the warp: z along the view direction made perpendicular to the
// light, y towards the light, x the remaining axis, origin at the projection centre.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/shader/shadow_mapper.h"

namespace zeb2 {

class CLSPShadowMapper : public CShadowMapper {
 public:
  // Points one caster can add to the frame's buffer.
  static constexpr uint32_t kPointsPerCaster = 24;

  CLSPShadowMapper(IMemoryAllocator* pAllocator, CShaderParamBlock* pParamBlock);
  ~CLSPShadowMapper() override = default;

  void ComputeLightSpace() override;
  void FitProjection() override;
  PFN_CASTER_TEST GetCasterTest(uint32_t dwLightKind, IShadowFrameStack* pStack, uint32_t dwCasterCount) override;
  static bool TestCaster(CShadowMapper* pMapper, const S_BOUND_BOX& caster);
  // The frame's caster test on one caster (the base's entry point).
  using CShadowMapper::TestCaster;

  // Fit modes: 0 and 1 fit to the casters' points (1 also gathers the camera extents
  // from the receivers), 2 and 3 to the receivers as well. The game keeps 0.
  void SetFitMode(uint32_t dwMode) { m_dwFitMode = dwMode; }
  // The distance of the projection centre: automatic (from the view angle) or the
  // stored n; never below the minimum. The n scale moves the centre along the view.
  void SetNParameters(bool bAutomatic, float fN, float fMinimum, float fScale) {
    m_bAutoN = bAutomatic;
    m_fN = fN;
    m_fMinN = fMinimum;
    m_fNScale = fScale;
  }

  // Internal steps, open for tests.
  float ComputeN(float fNear, float fFar, float fDepthRange);
  void BuildWarpFrustum(S_FRUSTUM_EXTENTS* pWarp, S_VECTOR4* pOffset, const S_FRUSTUM_EXTENTS& camera);
  void BuildWarpProjection(const S_FRUSTUM_EXTENTS& warp, const CViewVolume& cameraVolume);
  static S_VECTOR4 WeightedCentre(const S_VECTOR4* pPoints, uint32_t dwCount);
  void FitOrthoToBounds(const S_AABB& bound, const S_MATRIX44& m);

  bool IsFallback() const { return !(std::fabs(m_fCosGamma) < m_fFallbackThreshold); }
  float GetCosGamma() const { return m_fCosGamma; }
  float GetN() const { return m_fN; }
  const S_MATRIX44& GetWarpProjection() const { return m_mWarpProjection; }
  const S_MATRIX44& GetPostWarp() const { return m_mPostWarp; }
  const S_FRUSTUM_EXTENTS& GetWarpExtents() const { return m_WarpExtents; }
  const CViewVolume& GetReceiverVolume() const { return m_ReceiverVolume; }
  uint32_t GetCasterPointCount() const { return m_dwPointCount; }
  uint32_t GetCasterPointCapacity() const { return m_dwPointCapacity; }
  // The frame's caster points (light space); null after the fit.
  const S_VECTOR4* GetCasterPoints() const { return m_pCasterPoints; }

 protected:
  S_VECTOR4 LightDirection() const;
  void FitToCasterPoints();
  void FitWithReceivers();
  void ForgetFrame() {
    ForgetReceivers();
    m_pCasterPoints = nullptr;
    m_dwPointCount = 0;
    m_dwPointCapacity = 0;
  }

  S_MATRIX44 m_mCameraFrame;
  S_MATRIX44 m_mWarpProjection;
  S_MATRIX44 m_mPostWarp;
  S_MATRIX44 m_mLightToWorld;
  S_AABB m_ReceiverLightBound;
  uint32_t m_dwFitMode = 0;
  float m_fCosGamma = 0.0f;
  float m_fFallbackThreshold = 0.99f;
  float m_fSecondThreshold = 0.99f;
  CViewVolume m_ReceiverVolume;
  S_VECTOR4* m_pCasterPoints = nullptr;
  uint32_t m_dwPointCount = 0;
  uint32_t m_dwPointCapacity = 0;
  float m_fNScale = 0.0f;
  float m_fN = 0.0f;
  float m_fMinN = 0.0f;
  bool m_bAutoN = true;
  // The frame's camera frustum and extents and the warp extents.
  CViewVolume m_CameraVolume;
  S_FRUSTUM_EXTENTS m_CameraExtents{};
  S_FRUSTUM_EXTENTS m_WarpExtents{};
};

}  // namespace zeb2
