// The game's own post-effect layer, held by the post-effect controller: full-screen
// passes with the game's post-effect shaders. The live pass is each player view's
// colour filter, which the weather switches on (the view's flag bit 2) and feeds with
// eight values (a multiplier and an offset register).
#pragma once

#include <cstdint>

#include "effect/post/post_effect_base.h"
#include "effect/shaders/effect_draw_resources.h"

namespace Effect {

// A view's flag bit that asks for the colour-filter pass.
inline constexpr uint32_t kPostViewColorFilter = 1u << 2;

class CCustomPostEffectManager {
 public:
  static constexpr uint32_t kQuadCount = 3;
  static constexpr uint32_t kColorFilterQuad = 2;
  static constexpr uint32_t kViewCount = 2;
  static constexpr uint32_t kColorFilterValues = 8;
  // Entry 2 of the render-target table receives the copy the filter reads.
  static constexpr uint32_t kColorFilterTarget = 2;

  CCustomPostEffectManager() = default;
  virtual ~CCustomPostEffectManager();
  CCustomPostEffectManager(const CCustomPostEffectManager&) = delete;
  CCustomPostEffectManager& operator=(const CCustomPostEffectManager&) = delete;

  // With the engine post effects of a battle: the colour-filter quad's resources (a
  // texture set of two entries) and both views' filter values set to 1, 0, 0, 0, 0, 0,
  // 0, 0. The resources name the shaders the passes draw with.
  void SetupColorFilter(const S_EFFECT_DRAW_RESOURCES& resources);
  // Lets the colour-filter quad's resources go (with the engine post effects).
  void ReleaseColorFilter();
  // At the end of a view's post pass: with the view's bit 2 set, the current target is
  // copied into entry 2 of the render-target table and, unless the display option that
  // switches the filter off is set, the quad is drawn over it with the filter shader.
  void DrawColorFilter(uint32_t dwView);

  // The view's flag word and filter values (nothing for a view beyond 1).
  uint32_t GetViewFlags(uint32_t dwView) const { return dwView < kViewCount ? m_adwViewFlags[dwView] : 0; }
  void SetViewFlags(uint32_t dwView, uint32_t dwFlags) {
    if (dwView < kViewCount) m_adwViewFlags[dwView] = dwFlags;
  }
  float* GetColorFilter(uint32_t dwView) { return dwView < kViewCount ? m_aafColorFilter[dwView] : nullptr; }
  CPostEffectBase& GetQuad(uint32_t i) { return m_aQuad[i < kQuadCount ? i : kColorFilterQuad]; }
  CPostEffectColorMask& GetColorMask() { return m_ColorMask; }

 private:
  CPostEffectBase m_aQuad[kQuadCount];
  CPostEffectColorMask m_ColorMask;
  float m_aafColorFilter[kViewCount][kColorFilterValues] = {};
  uint32_t m_adwViewFlags[kViewCount] = {};
  S_EFFECT_DRAW_RESOURCES m_Resources;
};

}  // namespace Effect
