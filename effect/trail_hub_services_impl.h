// The hub's face for the trail manager: its effect texture set, stage tint and trail
// shader, the device hand-over, and the instances a trail slot attaches, tints and lets
// go. Without a hub it gives nothing and starts nothing.
#pragma once

#include <cstdint>

#include "effect/trails/trail_hub_services.h"

class CEffectHub;

// The material shader table item the trails draw with (a standard shader).
inline constexpr uint32_t kTrailShaderItem = 0;

class CTrailHubServices final : public Effect::ITrailHubServices {
 public:
  // Null: the global hub, looked up at each call.
  explicit CTrailHubServices(CEffectHub* pHub = nullptr) : m_pHub(pHub) {}

  void BeginDeviceWork() override;
  void EndDeviceWork() override;
  const zeb2::S_DX9_GD_TEX_CTX* GetEffectTexture(uint32_t dwNumber) override;
  uint32_t ApplyStageTint(uint32_t dwColour) override;
  // The battle's shader table's shader in the hub's trail shader slot.
  zeb2::CShader* GetTrailShader() override;
  uint32_t AttachEffectInstance(uint32_t dwType, zeb2::IModelAttachment* pOwner, uint32_t dwNode,
                                const S_VECTOR4& vLocal, float fScale) override;
  void SetEffectInstanceColour(uint32_t dwHandle, const S_VECTOR4& vColour) override;
  void StopEffectInstance(uint32_t dwHandle) override;
  bool EmitParticles(uint32_t dwType, const S_VECTOR4& vPosition) override;

 private:
  CEffectHub* Hub() const;

  CEffectHub* m_pHub;
};
