// Effect definitions whose records the tests can play: a test effect class takes the
// particle kind's place in the factory (the real particle effect is not here yet), so
// files from the project's writer load and build objects. The effect records what
// reaches it, reads its payload (the size word that counts itself, then the body) and
// registers one camera-facing quad at its local translation on Submit.
//
// Body words the effect reads: word 0 = 0xBAD makes Load refuse the payload.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "engine/effect/camera/effect_camera.h"
#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/effect_data.h"
#include "engine/effect/object/effect.h"
#include "engine/effect/object/effect_param.h"
#include "engine/effect/render/effect_primitive.h"
#include "engine/scene/scene_effect_services.h"
#include "engine/system/byte_array_stream.h"
#include "tests/engine/effect/effect_heap_fixture.h"
#include "tools/engine/effect/effect_data_writer.h"

namespace zeb2::test {

constexpr uint32_t kRefusedPayload = 0xBAD;

class CTestEffect final : public CEffect {
 public:
  static inline int s_nLive = 0;

  explicit CTestEffect(uint32_t dwKind) : CEffect(dwKind) {
    ++s_nLive;
    m_Quad.shape.head.dwKind = kEffectPrimQuad;
    m_Quad.shape.dwColor = 0xFFFFFFFFu;
    m_Quad.shape.fWidth = 1.0f;
    m_Quad.shape.fHeight = 1.0f;
    m_Quad.shape.fU1 = 1.0f;
    m_Quad.shape.fV1 = 1.0f;
  }
  ~CTestEffect() override { --s_nLive; }
  static CEffect* Construct(void* pMemory, uint32_t dwKind) { return new (pMemory) CTestEffect(dwKind); }

  const uint8_t* Load(const uint8_t* pRecord, IMemoryAllocator* pAllocator, S_EFFECT_BUDDY_BLOCK* pContext) override {
    const uint8_t* pPayload = CEffect::Load(pRecord, pAllocator, pContext);
    if (pPayload == nullptr) return nullptr;
    uint32_t dwSize = 0;
    std::memcpy(&dwSize, pPayload, sizeof dwSize);
    uint32_t dwFirst = 0;
    if (dwSize >= 8) std::memcpy(&dwFirst, pPayload + 4, sizeof dwFirst);
    if (dwFirst == kRefusedPayload) return nullptr;
    m_Quad.vPosition = {m_Head.mLocal.m[12], m_Head.mLocal.m[13], m_Head.mLocal.m[14], 1.0f};
    return pPayload + dwSize;
  }
  void Reset() override {
    ++m_nResets;
    CEffect::Reset();
  }
  void Update(float fTimeStep) override {
    ++m_nUpdates;
    m_fUpdated += fTimeStep;
  }
  // The depth a list sorts by: w through the camera's effect view-projection (the
  // distance over the far distance); without a camera z / 100.
  void Submit(IEffectEngine* pEngine, const CEffectCamera* pCamera) override {
    ++m_nSubmits;
    if (pEngine == nullptr) return;
    float fDepth = m_Quad.vPosition.z / 100.0f;
    if (pCamera != nullptr) {
      S_VECTOR4 v;
      Vec4Transform(&v, &pCamera->GetEffectViewProjection(), &m_Quad.vPosition);
      fDepth = v.w;
    }
    pEngine->AddEffect(&m_Quad, fDepth, 0);
  }
  void SetParameter(uint32_t dwCommand, void* pBlock) override {
    SCommand c{dwCommand, {}};
    std::memcpy(c.abyBlock, pBlock, GetEffectCommandKind(dwCommand) == kEffectCommandValue ? sizeof(S_EFFECT_PARAM)
                                                                                           : sizeof(S_EFFECT_SPAWN_BLOCK));
    m_Commands.push_back(c);
  }
  void Stop() override { ++m_nStops; }
  bool IsAlive() override { return m_bAlive; }

  struct SCommand {
    uint32_t dwCommand;
    uint8_t abyBlock[24];
  };
  S_EFFECT_QUAD_PRIM m_Quad{};
  int m_nUpdates = 0;
  int m_nSubmits = 0;
  int m_nResets = 0;
  int m_nStops = 0;
  float m_fUpdated = 0.0f;
  bool m_bAlive = true;
  std::vector<SCommand> m_Commands;
};

// Registers the test effect as the particle kind for the scope.
class CTestEffectKind {
 public:
  CTestEffectKind() { CEffect::RegisterKind(kEffectKindParticle, &kKind, &m_Previous); }
  ~CTestEffectKind() { CEffect::RegisterKind(kEffectKindParticle, m_Previous.pfnConstruct ? &m_Previous : nullptr); }
  CTestEffectKind(const CTestEffectKind&) = delete;
  CTestEffectKind& operator=(const CTestEffectKind&) = delete;

 private:
  static constexpr CEffect::S_KIND kKind{sizeof(CTestEffect), &CTestEffect::Construct};
  CEffect::S_KIND m_Previous{};
};

// A head at depth z (the effect's local translation).
inline tools::SEffectHeadSpec HeadAt(float z, uint32_t dwState = kEffectStateVisible) {
  tools::SEffectHeadSpec head;
  head.mLocal[14] = z;
  head.dwState = dwState;
  return head;
}

inline std::vector<uint8_t> Body(uint32_t dwFirst) {
  std::vector<uint8_t> body(8, 0);
  std::memcpy(body.data(), &dwFirst, 4);
  return body;
}

inline CEffectData* LoadEffectData(const std::vector<uint8_t>& bytes, IMemoryAllocator* pAllocator) {
  CByteArrayInputStream stream;
  if (!stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size()))) return nullptr;
  return CEffectData::Load(&stream, pAllocator);
}

// A registration interface that keeps what it is given.
class CRecordingEngine final : public IEffectEngine {
 public:
  void AddEffect(void* pItem, float fDepth, uint32_t) override { m_Added.push_back({pItem, fDepth}); }
  struct SAdded {
    void* pItem;
    float fDepth;
  };
  std::vector<SAdded> m_Added;
};

}  // namespace zeb2::test
