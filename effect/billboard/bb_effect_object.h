// The billboard screen effects: a camera-facing quad of 300 x 300 units over a target
// actor, drawn into the frame-buffer copy with one of three screen-space shaders that
// read that copy (horizontal noise, shimmer, concentration). Each object steps its own
// clock and computes its shader's constants; the objects exist while the battle is in
// its playing phases.
#pragma once

#include <cstdint>

#include "effect/shaders/effect_draw_resources.h"
#include "engine/system/math_helpers.h"

class CActData;

namespace zeb2 {
class CDX9IndexStream;
class CDX9TexContext;
class CDX9VertexDeclaration;
class CDX9VertexStream;
class CShader;
struct S_CAMERA;
}  // namespace zeb2

namespace Effect {

// The billboards' kinds, in the manager's order.
enum EBBEffectKind : uint32_t { kBBHNoise = 0, kBBShimmer = 1, kBBConcentration = 2, kBBKindCount = 3 };

// What the base set-up makes an object from.
struct S_BB_EFFECT_DESC {
  float fWidth;
  float fHeight;
  uint32_t dwTextureCount;
  const zeb2::S_DX9_GD_TEX_CTX* const* ppTextures;
  uint32_t dwShaderItem;  // the hub's effect shader item
};

class CBBEffectObject {
 public:
  static constexpr float kSize = 300.0f;
  static constexpr uint32_t kStride = 28;
  static constexpr uint32_t kQuadBytes = 4 * kStride;
  // How far above the target's position the effect is centred, and how far towards
  // the camera the quad is moved.
  static constexpr float kTargetLift = 120.0f;
  static constexpr float kTowardsEye = 80.0f;

  CBBEffectObject();
  virtual ~CBBEffectObject();
  CBBEffectObject(const CBBEffectObject&) = delete;
  CBBEffectObject& operator=(const CBBEffectObject&) = delete;

  // The base set-up: declaration, the quad's stream, the texture list and the shader of
  // the description's item. False when a resource cannot be made or the item has no
  // shader; what was made is kept until ReleaseResources.
  bool SetupBase(const S_BB_EFFECT_DESC& desc, const S_EFFECT_DRAW_RESOURCES& resources);
  // The kind's set-up (the base set-up with the kind's description).
  virtual bool Setup(const S_EFFECT_DRAW_RESOURCES& resources) = 0;

  // Drops the declaration, the stream and the texture list; true.
  virtual bool ReleaseResources();
  // Adds the step (seconds) to the clock; true.
  virtual bool Advance(float fStep);
  virtual bool Prepare() { return true; }
  // Draws the effect for player view dwView; false without a shader, a target, the
  // view or the frame-buffer copy.
  virtual bool Draw(uint32_t dwView);

  void SetTarget(CActData* pTarget) { m_pTarget = pTarget; }
  CActData* GetTarget() const { return m_pTarget; }
  float GetClock() const { return m_fClock; }
  zeb2::CShader* GetShader() const { return m_pShader; }
  const S_MATRIX44& GetPlacement() const { return m_mPlacement; }
  zeb2::CDX9VertexDeclaration* GetDeclaration() const { return m_pDecl; }
  zeb2::CDX9VertexStream* GetVertexStream() const { return m_pVertices; }
  zeb2::CDX9TexContext* GetTextureList() const { return m_pTextures; }

  // The horizontal screen coordinate (0 to 1) of the raised target position seen
  // through the camera, and the placement that faces the camera from there.
  static float ComputeScreenX(const S_VECTOR4& vTarget, const zeb2::S_CAMERA& camera);
  static void ComputePlacement(S_MATRIX44* pOut, const S_VECTOR4& vTarget, const zeb2::S_CAMERA& camera);

 protected:
  // Screen value and placement of the view; false without a target or the view.
  bool PlaceForView(uint32_t dwView, float* pfScreenX);
  // The base draw: the quad with the object's shader into the frame-buffer copy.
  bool DrawBase(uint32_t dwView);
  // Binds the quad and draws it once per pass of the shader.
  void DrawQuad();

  zeb2::CDX9VertexDeclaration* m_pDecl = nullptr;
  zeb2::CDX9VertexStream* m_pVertices = nullptr;
  zeb2::CDX9TexContext* m_pTextures = nullptr;
  S_MATRIX44 m_mPlacement;
  zeb2::CShader* m_pShader = nullptr;  // not counted: the shader table owns it
  CWBDrawManager* m_pModelDraw = nullptr;  // the hub's, which outlives the objects
  CActData* m_pTarget = nullptr;
  float m_fClock = 0.0f;
  uint32_t m_dwWord = 0;
};

// Seven constants: time, the target's screen x, a random offset, four fixed values.
class CBBHNoiseEffectObject final : public CBBEffectObject {
 public:
  bool Setup(const S_EFFECT_DRAW_RESOURCES& resources) override;
  // Clock and time; one draw of the game's random generator for the offset.
  bool Advance(float fStep) override;
  bool Draw(uint32_t dwView) override;
  const float* GetConstants() const { return m_afConstants; }

 private:
  float m_afConstants[7] = {};
};

// Eight constants: time, the screen x twice, one value, four fixed values.
class CBBShimmerEffectObject final : public CBBEffectObject {
 public:
  bool Setup(const S_EFFECT_DRAW_RESOURCES& resources) override;
  bool Advance(float fStep) override;
  bool Draw(uint32_t dwView) override;
  const float* GetConstants() const { return m_afConstants; }

 private:
  float m_afConstants[8] = {};
};

// Six constants: the screen x twice and a colour whose alpha is the strength, a sine
// of the clock that rises over the first half second, falls back by one second and
// stays 0 for the next (every two seconds).
class CBBConcentrationEffectObject final : public CBBEffectObject {
 public:
  bool Setup(const S_EFFECT_DRAW_RESOURCES& resources) override;
  bool Advance(float fStep) override;
  bool Draw(uint32_t dwView) override;
  const float* GetConstants() const { return m_afConstants; }

 private:
  float m_afConstants[6] = {};
};

}  // namespace Effect
