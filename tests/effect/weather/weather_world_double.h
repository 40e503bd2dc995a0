// The weather's world for tests: flags, stage, cameras, players, marked area, ground and
// the splash, tint and colour-filter calls recorded; particle arrays from a heap over a
// block of its own (null allocator on request).
#pragma once

#include <cstdint>
#include <vector>

#include "effect/weather/weather_world.h"
#include "engine/render/camera_record.h"
#include "engine/system/memory_allocator.h"

namespace weather_test {

struct S_FILTER_CALL {
  uint32_t dwView;
  float fValue;
};

class CWeatherWorldDouble final : public Effect::IWeatherWorld {
 public:
  CWeatherWorldDouble() : m_Region(size_t{4} << 20) {
    m_Heap.Initialize(m_Region.data(), m_Region.size(), 4, 4, 16);
    for (uint32_t v = 0; v < 2; ++v) {
      SetCamera(v, {0.0f, 500.0f, -1000.0f, 1.0f}, {0.0f, 500.0f, 0.0f, 1.0f});
      avPlayer[v] = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
    }
  }

  // A camera at the eye looking at the target (the view matrix only holds the rotation
  // the quads need: world to camera for a camera looking along +z or the given way).
  void SetCamera(uint32_t v, const S_VECTOR4& vEye, const S_VECTOR4& vTarget) {
    zeb2::S_CAMERA& c = aCamera[v];
    c = zeb2::S_CAMERA{};
    c.m_vEye = vEye;
    c.m_vTarget = vTarget;
    c.m_vUp = S_VECTOR4{0.0f, 1.0f, 0.0f, 0.0f};
    // Identity view: camera axes are the world's.
    for (int i = 0; i < 16; ++i) c.m_mView.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }

  uint32_t GetGameModeFlags() override { return dwFlags; }
  int32_t GetStage() override { return iStage; }
  float GetFrameStep() override { return 1.0f; }
  const zeb2::S_CAMERA* GetViewCamera(uint32_t v) override { return v < 2 && abCamera[v] ? &aCamera[v] : nullptr; }
  bool GetPlayerPosition(uint32_t v, S_VECTOR4* pv) override {
    if (v >= 2 || !abPlayer[v]) return false;
    *pv = avPlayer[v];
    return true;
  }
  bool IsInMarkedArea(const S_VECTOR4&) override { return bMarked; }
  bool GetGroundHeight(const S_VECTOR4&, float* pf) override {
    if (!bGround) return false;
    *pf = fGround;
    return true;
  }
  void StartSplash(const S_VECTOR4& v) override { aSplash.push_back(v); }
  uint32_t ApplyStageTint(uint32_t dwColour) override { return dwColour ^ dwTintXor; }
  zeb2::S_DX9_GD_TEX_CTX* GetTextureEntry(uint32_t) override { return nullptr; }
  zeb2::IMemoryAllocator* GetAllocator() override { return bAllocator ? &m_Heap : nullptr; }
  void SetColorFilter(uint32_t v, float f) override { aFilter.push_back({v, f}); }

  int32_t BlocksInUse() { return m_Heap.CountBlocks(); }

  uint32_t dwFlags = 0;
  int32_t iStage = 23;
  zeb2::S_CAMERA aCamera[2]{};
  bool abCamera[2] = {true, true};
  bool abPlayer[2] = {true, true};
  S_VECTOR4 avPlayer[2];
  bool bMarked = false;
  bool bGround = false;
  float fGround = 0.0f;
  bool bAllocator = true;
  uint32_t dwTintXor = 0;
  std::vector<S_VECTOR4> aSplash;
  std::vector<S_FILTER_CALL> aFilter;

 private:
  std::vector<uint8_t> m_Region;
  zeb2::CMemoryAllocator m_Heap;
};

}  // namespace weather_test
