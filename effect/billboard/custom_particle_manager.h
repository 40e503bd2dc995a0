// Effects the game builds as quads itself instead of from effect data: the two link
// beams, camera-facing beams between two points that the action effects switch on and
// move. Per player view two display lists (the beam and its core) are filled in the
// view's submission and drawn in the view's draw.
#pragma once

#include <cstdint>

#include "effect/shaders/effect_draw_resources.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {
class CDX9IndexStream;
class CDX9VertexDeclaration;
class CDX9VertexStream;
}  // namespace zeb2

namespace Effect {

// The blend mode the device is left with after a list's draw, and the lists' own.
inline constexpr uint32_t kCustomParticleRestoreBlend = 0x14510400u;
inline constexpr uint32_t kCustomParticleBlend = 0x04110400u;

// Quads of one texture, shader and blend mode, written each frame into a locked
// dynamic stream and drawn as an indexed triangle list.
class CCustomParticleDisplayList {
 public:
  static constexpr uint32_t kQuadBytes = 4 * sizeof(S_EFFECT_QUAD_VERTEX);  // 112
  static constexpr uint32_t kQuadIndexBytes = 6 * 4;                         // 24

  CCustomParticleDisplayList() = default;
  virtual ~CCustomParticleDisplayList();
  CCustomParticleDisplayList(const CCustomParticleDisplayList&) = delete;
  CCustomParticleDisplayList& operator=(const CCustomParticleDisplayList&) = delete;

  // Stores the values and makes the declaration, a dynamic stream of dwCapacity quads
  // and the index stream (0, 1, 2, 1, 3, 2 plus four times the quad number). False at
  // the first resource that is not made; a capacity of 0 makes no streams and fails.
  bool Init(uint32_t dwTextureIndex, uint32_t dwShaderItem, uint32_t dwBlendMode, uint32_t dwCapacity);
  // Drops the declaration and both streams (unlocking a locked stream first).
  void Release();

  // The frame's writing: Begin locks the stream (when not locked yet) and empties the
  // list; Append copies one quad while the list has room (false when full or unlocked);
  // End unlocks and keeps the count for the draw.
  bool Begin();
  bool Append(const S_EFFECT_QUAD_VERTEX (&aQuad)[4]);
  void End();

  // Draws the list's quads with its shader, texture and blend mode; false when it holds
  // none or has no shader.
  bool Draw(const S_EFFECT_DRAW_RESOURCES& resources);

  uint32_t GetTextureIndex() const { return m_dwTextureIndex; }
  uint32_t GetShaderItem() const { return m_dwShaderItem; }
  uint32_t GetBlendMode() const { return m_dwBlendMode; }
  uint32_t GetQuadCount() const { return m_dwQuadCount; }
  uint32_t GetCapacity() const { return m_dwCapacity; }
  bool IsLocked() const { return m_pWrite != nullptr; }
  zeb2::CDX9VertexDeclaration* GetDeclaration() const { return m_pDecl; }
  zeb2::CDX9VertexStream* GetVertexStream() const { return m_pVertices; }
  zeb2::CDX9IndexStream* GetIndexStream() const { return m_pIndices; }

 private:
  zeb2::CDX9VertexDeclaration* m_pDecl = nullptr;
  zeb2::CDX9VertexStream* m_pVertices = nullptr;
  zeb2::CDX9IndexStream* m_pIndices = nullptr;
  uint32_t m_dwTextureIndex = 0;
  uint32_t m_dwShaderItem = kEffectShaderItemCount;  // none
  uint32_t m_dwBlendMode = kCustomParticleRestoreBlend;
  S_EFFECT_QUAD_VERTEX* m_pWrite = nullptr;
  uint32_t m_dwQuadCount = 0;
  uint32_t m_dwCapacity = 0;
};

// A camera-facing beam from A to B: a wide translucent beam quad and a narrow core
// quad whose texture steps through four frames, one every two counted frames.
class CGekiRavokLinkEffect {
 public:
  static constexpr float kBeamHalfWidth = 72.0f;
  static constexpr float kCoreHalfWidth = 30.0f;
  static constexpr uint32_t kBeamColour = 0x80A95F68u;
  static constexpr uint32_t kCoreColour = 0xFFFFA096u;

  CGekiRavokLinkEffect() = default;
  virtual ~CGekiRavokLinkEffect() = default;

  // A = B = (0, 0, 0, 1), frame counter 0, inactive.
  void Reset();
  // One counted frame while active (the hub's update).
  void CountFrame() {
    if (m_byActive != 0) ++m_dwFrame;
  }
  // While active, the beam quad into pBeam and the core quad into pCore as seen from
  // the eye; nothing when the ends coincide or the eye lies on the beam's line (the
  // beam has no width direction there). True.
  bool Build(const S_VECTOR4& vEye, CCustomParticleDisplayList* pBeam, CCustomParticleDisplayList* pCore) const;

  S_VECTOR4 m_vStart{0.0f, 0.0f, 0.0f, 1.0f};
  S_VECTOR4 m_vEnd{0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t m_dwFrame = 0;
  uint8_t m_byActive = 0;
};

class CCustomParticleManager {
 public:
  static constexpr uint32_t kViewCount = 2;
  static constexpr uint32_t kListsPerView = 2;
  static constexpr uint32_t kLinkCount = 2;
  // The lists' textures (entries of the first effect texture set) and capacity.
  static constexpr uint32_t kBeamTexture = 45;
  static constexpr uint32_t kCoreTexture = 67;
  static constexpr uint32_t kListCapacity = 2;

  CCustomParticleManager() = default;
  virtual ~CCustomParticleManager();
  CCustomParticleManager(const CCustomParticleManager&) = delete;
  CCustomParticleManager& operator=(const CCustomParticleManager&) = delete;

  // The four lists set up (beam and core per view) and both links reset; true. The
  // resources name the shader and textures the lists draw with.
  bool BattleSetUp(const S_EFFECT_DRAW_RESOURCES& resources);
  // Every list's declaration and streams released.
  void BattleEnd();
  // Rebuilds the view's quads from the links, seen from the player view's eye; a view
  // other than 0 or 1 builds nothing. True.
  bool SubmitView(uint32_t dwView);
  // The same with the eye given.
  bool SubmitView(uint32_t dwView, const S_VECTOR4& vEye);
  // Draws the view's lists that hold quads (the end of the view's draw).
  void DrawView(uint32_t dwView);

  CCustomParticleDisplayList* GetList(uint32_t dwView, uint32_t k) {
    return dwView < kViewCount && k < kListsPerView ? &m_aList[dwView * kListsPerView + k] : nullptr;
  }
  CGekiRavokLinkEffect* GetLink(uint32_t i) { return i < kLinkCount ? &m_aLink[i] : nullptr; }

 private:
  CCustomParticleDisplayList m_aList[kViewCount * kListsPerView];
  CGekiRavokLinkEffect m_aLink[kLinkCount];
  S_EFFECT_DRAW_RESOURCES m_Resources;
};

}  // namespace Effect
