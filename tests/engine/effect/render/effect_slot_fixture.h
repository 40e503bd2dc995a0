// Display-list slots made by hand on the headless device, as a display list makes
// them: a dynamic vertex stream of n vertices locked for the build, a draw-record
// array, a camera and the draw context derived from it; and the primitive records the
// tests register, with a chain of them in order.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "engine/effect/render/effect_draw_context.h"
#include "engine/effect/render/effect_primitive.h"
#include "engine/effect/render/effect_renderer.h"
#include "engine/effect/render/effect_vertex_builder.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"
#include "tests/engine/render/test_device_fixture.h"

namespace zeb2::test {

// A camera at the eye looking along +z (world x right, y up), 60 degrees, 4:3.
inline S_CAMERA LookAlongZ(const S_VECTOR4& eye = {0.0f, 0.0f, -10.0f, 1.0f}, float fNear = 1.0f,
                           float fFar = 100.0f) {
  S_CAMERA c{};
  c.m_vEye = eye;
  c.m_vTarget = {eye.x, eye.y, eye.z + 1.0f, 1.0f};
  c.m_vUp = {0.0f, 1.0f, 0.0f, 0.0f};
  c.m_mView = kIdentity;
  c.m_mView.m[12] = -eye.x;
  c.m_mView.m[13] = -eye.y;
  c.m_mView.m[14] = -eye.z;
  c.m_fNear = fNear;
  c.m_fFar = fFar;
  c.m_fFieldOfView = 1.0471976f;
  c.m_fAspect = 4.0f / 3.0f;
  const float t = 1.0f / std::tan(c.m_fFieldOfView * 0.5f);
  S_MATRIX44 p{};
  p.m[0] = t / c.m_fAspect;
  p.m[5] = t;
  p.m[11] = 1.0f;
  // Without a depth range (far = near, a case the tests make on purpose) the depth terms
  // stay 0 rather than dividing by zero.
  if (fFar != fNear) {
    p.m[10] = fFar / (fFar - fNear);
    p.m[14] = -fNear * fFar / (fFar - fNear);
  }
  c.m_mProjection = p;
  Matrix44Multiply(&c.m_mViewProjection, &p, &c.m_mView);
  return c;
}

inline S_EFFECT_SHAPE Shape(uint32_t dwKind, uint32_t dwFormat, uint32_t dwColor = 0xFF804020u, float fWidth = 2.0f,
                            float fHeight = 4.0f) {
  S_EFFECT_SHAPE s{};
  s.head.dwKind = dwKind;
  s.head.wFormat = static_cast<uint16_t>(dwFormat);
  s.dwColor = dwColor;
  s.fWidth = fWidth;
  s.fHeight = fHeight;
  s.fU0 = 0.125f;
  s.fV0 = 0.25f;
  s.fU1 = 0.75f;
  s.fV1 = 0.875f;
  return s;
}

// A list primitive with its vertices behind it.
struct SListRecord {
  S_EFFECT_LIST_PRIM head;
  S_EFFECT_LIST_VERTEX aVertices[16];
};

class EffectSlotTest : public DeviceTest {
 protected:
  void TearDown() override {
    for (auto& slot : m_slots) ReleaseSlot(&slot->slot);
    m_slots.clear();
    m_Renderer.Release();
    DeviceTest::TearDown();
  }

  struct SSlot {
    S_EFFECT_DISPLAY_SLOT slot{};
    std::vector<S_EFFECT_DRAW_RECORD> records;
  };

  // A slot of n vertices and r records, locked, begun with the camera (and lights).
  S_EFFECT_DISPLAY_SLOT* MakeSlot(uint32_t dwVertices, uint32_t dwRecords, const S_CAMERA& camera = LookAlongZ(),
                                  const S_SCENE_LIGHT_SET* pLights = nullptr) {
    auto p = std::make_unique<SSlot>();
    p->records.resize(dwRecords);
    S_EFFECT_DISPLAY_SLOT& s = p->slot;
    s.pVertexStream = m_pDevice->CreateVertexStream(dwVertices * 32, 1, nullptr);
    EXPECT_NE(s.pVertexStream, nullptr);
    if (s.pVertexStream != nullptr) s.pLocked = static_cast<S_EFFECT_VERTEX*>(s.pVertexStream->Lock(0, 0, 0));
    s.pRecords = p->records.data();
    s.dwState = kEffectSlotFilling;
    s.dwStencilMask = 0;
    s.camera = camera;
    EffectDrawContextInit(&s.context);
    EffectDrawContextSetLights(&s.context, pLights);
    EffectDrawContextUpdate(&s.context, camera.m_mView);
    m_slots.push_back(std::move(p));
    return &m_slots.back()->slot;
  }
  // Unlocks a built slot for drawing.
  static void Unlock(S_EFFECT_DISPLAY_SLOT* pSlot) {
    if (pSlot->pLocked != nullptr) pSlot->pVertexStream->Unlock();
    pSlot->pLocked = nullptr;
    pSlot->dwState = kEffectSlotReady;
  }
  void ReleaseSlot(S_EFFECT_DISPLAY_SLOT* pSlot) {
    if (pSlot->pVertexStream == nullptr) return;
    if (pSlot->pLocked != nullptr) pSlot->pVertexStream->Unlock();
    m_pDevice->SetStreamSource(0, nullptr, 0, 0);
    CDX9System::ReleaseResource(pSlot->pVertexStream);
    pSlot->pVertexStream = nullptr;
  }

  // A chain of the items in order, each with the texture set.
  const S_EFFECT_REGISTRATION* Chain(const std::vector<void*>& items, CDX9TexContext* pTextures = nullptr) {
    m_chain.clear();
    m_chain.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      m_chain[i] = {items[i], pTextures, i + 1 < items.size() ? &m_chain[i + 1] : nullptr, 0.5f};
    }
    return m_chain.empty() ? nullptr : m_chain.data();
  }

  // Records kept alive for the test.
  template <class T>
  T* Keep(const T& record) {
    auto p = std::make_shared<T>(record);
    m_records.push_back(p);
    return p.get();
  }

  void Build(S_EFFECT_DISPLAY_SLOT* pSlot, const S_EFFECT_REGISTRATION* pChain, uint32_t dwMax = 0) {
    m_Renderer.Build(&m_Builder, pChain, pSlot, dwMax != 0 ? dwMax : static_cast<uint32_t>(RecordCapacity(pSlot)));
  }
  size_t RecordCapacity(const S_EFFECT_DISPLAY_SLOT* pSlot) const {
    for (const auto& p : m_slots)
      if (&p->slot == pSlot) return p->records.size();
    return 0;
  }

  CDX9EffectRenderer m_Renderer;
  CEffectVertexBuilder m_Builder;
  std::deque<std::unique_ptr<SSlot>> m_slots;
  std::vector<S_EFFECT_REGISTRATION> m_chain;
  std::vector<std::shared_ptr<void>> m_records;
};

}  // namespace zeb2::test
