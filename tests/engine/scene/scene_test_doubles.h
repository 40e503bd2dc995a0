// Test doubles of the scene tests: a shader that counts its End calls and its
// destruction, and a shadow mapper that records its passes.
#pragma once

#include <cstdint>

#include "engine/shader/shader.h"
#include "engine/shader/shadow_mapper.h"
#include "engine/scene/scene.h"

namespace zeb2::test {

// Made with new; its last release deletes it and counts the destruction.
class CCountingShader final : public CShader {
 public:
  explicit CCountingShader(int* pDestroyed = nullptr) : m_pDestroyed(pDestroyed) {}
  void End() override { ++m_nEnds; }
  void Destroy() override {
    if (m_pDestroyed != nullptr) ++*m_pDestroyed;
    delete this;
  }
  int m_nEnds = 0;

 private:
  int* m_pDestroyed;
};

// A shadow mapper whose pass only records that it began and ended.
class CRecordingTarget final : public CShadowMapper {
 public:
  explicit CRecordingTarget(bool bAccept = true) : CShadowMapper(nullptr, nullptr), m_bAccept(bAccept) {}
  bool BeginPass(CDX9GraphicsDevice* pDevice, uint32_t dwPass) override {
    ++m_nBegins;
    m_pLastDevice = pDevice;
    m_dwLastPass = dwPass;
    return m_bAccept;
  }
  void EndPass(CDX9GraphicsDevice* pDevice) override {
    ++m_nEnds;
    m_pLastDevice = pDevice;
  }
  void Destroy() override { delete this; }

  bool m_bAccept;
  int m_nBegins = 0;
  int m_nEnds = 0;
  uint32_t m_dwLastPass = 0xFFFFFFFFu;
  CDX9GraphicsDevice* m_pLastDevice = nullptr;
};

// A plain counted resource (the scene's extra resource).
class CCountedResource final : public CResource {
 public:
  explicit CCountedResource(int* pDestroyed) : m_pDestroyed(pDestroyed) {}
  void Destroy() override {
    ++*m_pDestroyed;
    delete this;
  }

 private:
  int* m_pDestroyed;
};

}  // namespace zeb2::test
