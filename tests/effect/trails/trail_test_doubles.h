// Doubles for the trail tests: a model whose node matrices the test sets, and a hub
// face that records what the trail manager asks of it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "effect/trails/trail_hub_services.h"
#include "engine/scene/model/model_object.h"
#include "engine/system/math_values.h"

namespace trail_test {

// Node n's world matrix is the test's; every node starts as the identity. It "holds
// model data" until Unload (the pointer stands for data and is never read).
class CNodeModel final : public zeb2::CModelObject {
 public:
  static constexpr uint32_t kNodes = 64;
  CNodeModel() {
    for (S_MATRIX44& m : m_aNodes) m = zeb2::kIdentity;
    pModelData = reinterpret_cast<zeb2::CModelData*>(&m_byData);
  }
  ~CNodeModel() override { pModelData = nullptr; }
  void GetNodeMatrix(uint32_t dwBone, S_MATRIX44* pOut) const override {
    *pOut = dwBone < kNodes ? m_aNodes[dwBone] : zeb2::kIdentity;
  }
  void SetTranslation(uint32_t dwNode, float x, float y, float z) {
    m_aNodes[dwNode].m[12] = x, m_aNodes[dwNode].m[13] = y, m_aNodes[dwNode].m[14] = z;
  }
  void Unload() { pModelData = nullptr; }

  S_MATRIX44 m_aNodes[kNodes];

 private:
  uint8_t m_byData = 0;
};

// Records the hub requests; a type has instances unless listed in m_adwNoInstances.
class CRecordingTrailHub final : public Effect::ITrailHubServices {
 public:
  struct SAttach {
    uint32_t dwType;
    const zeb2::IModelAttachment* pOwner;
    uint32_t dwNode;
    S_VECTOR4 vLocal;
    float fScale;
  };
  struct SEmit {
    uint32_t dwType;
    S_VECTOR4 vPosition;
  };

  void BeginDeviceWork() override { ++m_nDeviceWork; }
  void EndDeviceWork() override { --m_nDeviceWork; }
  const zeb2::S_DX9_GD_TEX_CTX* GetEffectTexture(uint32_t dwNumber) override {
    m_adwTextures.push_back(dwNumber);
    return nullptr;
  }
  uint32_t ApplyStageTint(uint32_t dwColour) override { return dwColour & m_dwTintMask; }
  zeb2::CShader* GetTrailShader() override { return m_pShader; }
  uint32_t AttachEffectInstance(uint32_t dwType, zeb2::IModelAttachment* pOwner, uint32_t dwNode,
                                const S_VECTOR4& vLocal, float fScale) override {
    if (!HasInstances(dwType)) return Effect::kTrailHandleNone;
    m_aAttached.push_back({dwType, pOwner, dwNode, vLocal, fScale});
    return m_dwNextHandle++;
  }
  void SetEffectInstanceColour(uint32_t dwHandle, const S_VECTOR4& vColour) override {
    m_aColours.push_back({dwHandle, vColour});
  }
  void StopEffectInstance(uint32_t dwHandle) override { m_adwStopped.push_back(dwHandle); }
  bool EmitParticles(uint32_t dwType, const S_VECTOR4& vPosition) override {
    if (!HasInstances(dwType)) return false;
    m_aEmitted.push_back({dwType, vPosition});
    return true;
  }

  bool HasInstances(uint32_t dwType) const {
    for (uint32_t t : m_adwNoInstances) {
      if (t == dwType) return false;
    }
    return true;
  }

  int m_nDeviceWork = 0;
  uint32_t m_dwTintMask = 0xFFFFFFFFu;
  zeb2::CShader* m_pShader = nullptr;
  uint32_t m_dwNextHandle = 0x10000;
  std::vector<uint32_t> m_adwNoInstances;
  std::vector<uint32_t> m_adwTextures;
  std::vector<SAttach> m_aAttached;
  std::vector<std::pair<uint32_t, S_VECTOR4>> m_aColours;
  std::vector<uint32_t> m_adwStopped;
  std::vector<SEmit> m_aEmitted;
};

}  // namespace trail_test
