// The post-effect control: the one object, made at start-up, that runs the engine's six
// post effects over each player view and the game's own post passes.
//
// Engine effects (made per battle): for every view and kind a state with a request, an
// active flag, a countdown and a strength; the states are written by the stage, the HUD
// and the controllers, advanced once a battle frame, and wrapped round each view's scene
// drawing: BeginCapture before it, Render after it. At most one of depth of field,
// motion blur, monotone and sepia runs in a view, since they share one capture texture.
//
// The game's own passes: each player view's colour filter, which the weather switches on
// (the view's flag bit 2) and feeds with eight values (a multiplier and an offset
// register); it is drawn last in every view's Render.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "effect/post/post_effect_base.h"
#include "effect/shaders/effect_draw_resources.h"
#include "engine/render/post_effect_bloom_star.h"
#include "engine/scene/camera.h"

namespace zeb2 {
class CPostEffectDOF;
class CPostEffectFeedBackBlur;
class CPostEffectMotionBlur;
class CPostEffectMonotone;
class CPostEffectSepia;
}  // namespace zeb2

class CView;

namespace Effect {

// A view's flag bit that asks for the colour-filter pass.
inline constexpr uint32_t kPostViewColorFilter = 1u << 2;

// The engine post effects, in capture order; the index of a view's state.
enum EPostEffectKind : uint32_t {
  kPostEffectBloomStar = 0,
  kPostEffectDOF = 1,
  kPostEffectFeedBackBlur = 2,
  kPostEffectMotionBlur = 3,
  kPostEffectMonotone = 4,
  kPostEffectSepia = 5,
  kPostEffectKindCount = 6,  // also "none"
};

// Engine effect layouts: one view, two views (split screen), nothing made.
inline constexpr uint32_t kPostLayoutOneView = 0;
inline constexpr uint32_t kPostLayoutTwoViews = 1;
inline constexpr uint32_t kPostLayoutNone = 2;

// The colour every capture and the view's own target are cleared to.
inline constexpr uint32_t kPostCaptureClearColour = 0xFF323232u;

// One view's state of one kind.
struct S_POST_EFFECT_SLOT {
  uint8_t byActive;
  uint8_t byRequested;
  int32_t nCountdown;  // -1 none; 0 or more: frames left while active
  float fValue;        // strength
};
static_assert(sizeof(S_POST_EFFECT_SLOT) == 12);

// A view's depth-of-field focus: the near and far planes and the strength its focus
// camera carries.
struct S_POST_EFFECT_FOCUS {
  float fNear;
  float fFar;
  float fStrength;
};

class CCustomPostEffectManager {
 public:
  static constexpr uint32_t kQuadCount = 3;
  static constexpr uint32_t kColorFilterQuad = 2;
  static constexpr uint32_t kViewCount = 2;
  static constexpr uint32_t kColorFilterValues = 8;
  // Entry 2 of the render-target table receives the copy the filter reads.
  static constexpr uint32_t kColorFilterTarget = 2;
  // The render-target table's entries the engine effects draw through: the bloom
  // star's source and the feedback blur's first buffer; the shared capture texture and
  // the feedback blur's second buffer; the depth texture (which nothing fills).
  static constexpr uint32_t kBloomSourceTarget = 1;
  static constexpr uint32_t kCaptureTarget = 2;
  static constexpr uint32_t kDepthTarget = 5;
  // The depth-of-field focus's near plane, and the bloom flash's length and peak.
  static constexpr float kFocusNear = 64.0f;
  static constexpr int32_t kFlashFrames = 30;
  static constexpr float kFlashPeak = 0.4f;

  // Initial values: bloom 1.0, 0.5, 0.5, 1.0, 1.0 with both bytes 1; each view's focus
  // 64.0, the far plane of the view-distance setting, 1.0; feedback 3.0 and 3; no
  // flash; every state cleared; layout none.
  CCustomPostEffectManager();
  virtual ~CCustomPostEffectManager();
  CCustomPostEffectManager(const CCustomPostEffectManager&) = delete;
  CCustomPostEffectManager& operator=(const CCustomPostEffectManager&) = delete;

  // --- engine effects -------------------------------------------------------------------
  // Makes the engine effects for a layout (0 one view, 1 two views) from the scene
  // targets with the device and the game heap's engine allocator: under the reduced
  // option only monotone and sepia. Effects held before are released first. An effect
  // whose texture is missing or whose creation fails stays none. Without the reduced
  // option the colour filter's quad is made too, drawing with the given shaders.
  void CreateEngineEffects(uint32_t dwLayout, const S_EFFECT_DRAW_RESOURCES& resources);
  // Releases the colour filter's quad and every engine effect; layout none.
  void ReleaseEngineEffects();
  uint32_t GetLayout() const { return m_dwLayout; }

  // --- states -----------------------------------------------------------------------------
  // Every state of both views: not active, not requested, countdown -1, value 0.
  void ResetEffectStates();
  // Sets the request, countdown and value of one kind in view 0 or 1, or in both for
  // view 2; other views and kinds change nothing.
  void SetEffectState(uint32_t dwView, uint32_t dwKind, bool bRequested, float fValue, int32_t nCountdown = -1);
  // A controller's strength for a view: under no reduced option a depth-of-field
  // strength becomes the view's focus (64.0, the setting's far plane, strength); the
  // state is written when the option is off or the kind is monotone or sepia.
  void ApplyControlStrength(uint32_t dwView, uint32_t dwKind, bool bRequested, float fStrength);
  // Once a battle frame: a running countdown loses the elapsed frames and, below 1,
  // ends its state and request; then every state is active while it is requested.
  void UpdateEffectStates(uint32_t dwFrames);
  // Of depth of field, motion blur, monotone and sepia (which share the capture
  // texture) only the active one of highest priority stays active: sepia, monotone,
  // depth of field, motion blur.
  void PickActiveEffect(uint32_t dwView);

  // --- a view's drawing -------------------------------------------------------------------
  // With the view's depth of field active: the focus camera looks from the view's eye
  // along its line of sight to the distance of the view player's body, and the depth of
  // field is focused with it. True when there was nothing to do.
  bool UpdateFocus(uint32_t dwView);
  // Picks the view's active effect, begins the capture of each active effect in kind
  // order and clears the current target; the result of the last capture begun (true
  // when none).
  bool BeginCapture(float fDepth, uint32_t dwView);
  // Advances the bloom flash, renders the view's active effects from sepia down to the
  // bloom star, then the view's colour filter. The view is 1 for the view set's second
  // player view, else 0. The result of the last render (true when none ran).
  bool Render(const CView* pView);
  // One step of the bloom flash: the star scale rises to 0.4 over 10 frames, holds for
  // 10 and falls over 10; the 30th step ends the flash without writing.
  void UpdateBloomFlash();
  // Starts the bloom flash from its first frame.
  void StartBloomFlash() { m_nFlashCounter = 0; }

  // --- colour filter ----------------------------------------------------------------------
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
  // The weather's tint of a view: above 0, bit 2 set and the values 1.0, 0, 0, value,
  // 0, -0.2, 0.46, 0; at 0 or below (or not a number), bit 2 cleared.
  void SetColorFilter(uint32_t dwView, float fValue);

  // --- fields -----------------------------------------------------------------------------
  const S_POST_EFFECT_SLOT& GetState(uint32_t dwView, uint32_t dwKind) const {
    return m_aaState[dwView < kViewCount ? dwView : 0][dwKind < kPostEffectKindCount ? dwKind : 0];
  }
  zeb2::S_BLOOM_STAR_PARAM& GetBloomParam() { return m_BloomParam; }
  S_POST_EFFECT_FOCUS& GetFocus(uint32_t dwView) { return m_aFocus[dwView < kViewCount ? dwView : 0]; }
  const zeb2::CCamera& GetFocusCamera() const { return m_FocusCamera; }
  int32_t GetFlashCounter() const { return m_nFlashCounter; }
  float GetFeedbackStrength() const { return m_fFeedbackStrength; }
  uint32_t GetFeedbackMargin() const { return m_dwFeedbackMargin; }

  zeb2::CPostEffectBloomStar* GetBloomStar() const { return m_pBloomStar; }
  zeb2::CPostEffectDOF* GetDOF() const { return m_pDOF; }
  zeb2::CPostEffectFeedBackBlur* GetFeedBackBlur(uint32_t dwView) const {
    return dwView < kViewCount ? m_apFeedBackBlur[dwView] : nullptr;
  }
  zeb2::CPostEffectMotionBlur* GetMotionBlur() const { return m_pMotionBlur; }
  zeb2::CPostEffectMonotone* GetMonotone() const { return m_pMonotone; }
  zeb2::CPostEffectSepia* GetSepia() const { return m_pSepia; }

  // The view's flag word and filter values (nothing for a view beyond 1).
  uint32_t GetViewFlags(uint32_t dwView) const { return dwView < kViewCount ? m_adwViewFlags[dwView] : 0; }
  void SetViewFlags(uint32_t dwView, uint32_t dwFlags) {
    if (dwView < kViewCount) m_adwViewFlags[dwView] = dwFlags;
  }
  float* GetColorFilter(uint32_t dwView) { return dwView < kViewCount ? m_aafColorFilter[dwView] : nullptr; }
  CPostEffectBase& GetQuad(uint32_t i) { return m_aQuad[i < kQuadCount ? i : kColorFilterQuad]; }
  CPostEffectColorMask& GetColorMask() { return m_ColorMask; }

 private:
  // Whether the depth of field may capture and render: it has a depth source of its
  // own (the engine's has none) or the render-target table holds a depth texture.
  bool IsDepthOfFieldFed() const;

  zeb2::CPostEffectBloomStar* m_pBloomStar = nullptr;
  zeb2::CPostEffectDOF* m_pDOF = nullptr;
  zeb2::CPostEffectFeedBackBlur* m_apFeedBackBlur[kViewCount] = {};
  zeb2::CPostEffectMotionBlur* m_pMotionBlur = nullptr;
  zeb2::CPostEffectMonotone* m_pMonotone = nullptr;
  zeb2::CPostEffectSepia* m_pSepia = nullptr;
  zeb2::S_BLOOM_STAR_PARAM m_BloomParam{1.0f, 0.5f, 0.5f, 1.0f, 1.0f, 1, 1};
  S_POST_EFFECT_FOCUS m_aFocus[kViewCount] = {};
  float m_fFeedbackStrength = 3.0f;
  uint32_t m_dwFeedbackMargin = 3;
  int32_t m_nFlashCounter = -1;
  S_POST_EFFECT_SLOT m_aaState[kViewCount][kPostEffectKindCount] = {};
  uint32_t m_dwLayout = kPostLayoutNone;
  zeb2::CCamera m_FocusCamera;

  CPostEffectBase m_aQuad[kQuadCount];
  CPostEffectColorMask m_ColorMask;
  float m_aafColorFilter[kViewCount][kColorFilterValues] = {};
  uint32_t m_adwViewFlags[kViewCount] = {};
  S_EFFECT_DRAW_RESOURCES m_Resources;
};

// The post-effect control of the run: made in the game heap by the game-system
// start-up, destroyed at shut-down. Create keeps an existing one; Get is null before
// Create, after Destroy or when the heap had no room.
void CreatePostEffectControl();
void DestroyPostEffectControl();
CCustomPostEffectManager* GetCustomPostEffectManager();

}  // namespace Effect
