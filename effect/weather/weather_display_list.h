// The weather's quads: the particle record the weather effects spawn, move, wrap and
// fade, and the display list one player view's weather effects write their
// camera-aligned quads into each frame, grouped into batches of one texture and blend
// mode, then drawn in one shader pass loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {
class CDX9IndexStream;
class CDX9VertexDeclaration;
class CDX9VertexStream;
class CShader;
struct S_DX9_GD_TEX_CTX;
}  // namespace zeb2

namespace Effect {

// Blend-mode words of the weather quads.
inline constexpr uint32_t kWeatherBlendAdd = 0x04110400u;    // add; source alpha, one
inline constexpr uint32_t kWeatherBlendAlpha = 0x14510400u;  // add; source alpha, inverse source alpha

// One vertex: position (w included), packed colour, texture coordinate.
struct S_WEATHER_VERTEX {
  float afPosition[4];
  uint32_t dwColour;
  float afUV[2];
};
static_assert(sizeof(S_WEATHER_VERTEX) == 28);

struct S_WEATHER_BATCH {
  const zeb2::S_DX9_GD_TEX_CTX* pTexture;  // null: no texture
  uint32_t dwBlendMode;
  uint32_t dwFirst;  // first particle
  uint32_t dwCount;  // particles
};

struct CWeatherBaseParticle {
  S_VECTOR4 m_vPosition{0.0f, 0.0f, 0.0f, 1.0f};
  S_VECTOR4 m_vVelocity{};  // world units per frame, w 0
  float m_fAlpha = 0.0f;
  float m_fEdgeFade = 0.0f;  // fades out at the volume's faces, back in after a wrap
  float m_fAge = 0.0f;       // seconds
  float m_fLifetime = 0.0f;  // dead while the age is not below it
  float m_fWidth = 0.0f;
  float m_fHeight = 0.0f;
  uint32_t m_dwFrame = 0;  // atlas cell, row by row

  bool IsAlive() const { return m_fAge < m_fLifetime; }
  void Kill() { m_fAge = m_fLifetime = 0.0f; }
  // One step inside the volume [vLower, vUpper]: moves, fades at the faces (by
  // fEdgeStep an update) and wraps by the volume's size once the edge fade is gone,
  // then takes its alpha from its age, the fade factor and the edge fade; ages by fStep
  // seconds.
  void Update(const S_VECTOR4& vLower, const S_VECTOR4& vUpper, float fFade, float fStep, float fEdgeStep);
};

class CWeatherDisplayList {
 public:
  static constexpr uint32_t kMaxBatches = 10;
  static constexpr uint32_t kQuadBytes = 4 * sizeof(S_WEATHER_VERTEX);

  CWeatherDisplayList() = default;
  ~CWeatherDisplayList();
  CWeatherDisplayList(const CWeatherDisplayList&) = delete;
  CWeatherDisplayList& operator=(const CWeatherDisplayList&) = delete;

  // The declaration, a dynamic vertex stream of dwCapacity quads and an index stream
  // holding the quad pattern, on the current device; false as soon as one cannot be
  // made (what was made is kept until Release).
  bool Create(uint32_t dwCapacity, zeb2::CShader* pShader);
  // Drops the three resources.
  void Release();
  // Locks the vertex stream and empties the list; false when it is locked already or
  // was not created.
  bool BeginFill();
  // Unlocks the vertex stream.
  void EndFill();
  bool IsLocked() const { return m_pWrite != nullptr; }

  // While locked: where the next quad goes, and the room left.
  S_WEATHER_VERTEX* GetNextQuad() const { return m_pWrite != nullptr ? m_pWrite + 4 * size_t{m_dwUsed} : nullptr; }
  uint32_t GetRoom() const { return m_pWrite != nullptr ? m_dwCapacity - m_dwUsed : 0; }
  bool HasBatchRoom() const { return m_dwBatchCount < kMaxBatches; }
  // Records the quads just written at GetNextQuad as one batch; nothing for none or
  // when the batches are full.
  void AddBatch(const zeb2::S_DX9_GD_TEX_CTX* pTexture, uint32_t dwBlendMode, uint32_t dwCount);

  // Draws the recorded batches; nothing (and no device state) without batches.
  void Draw();

  uint32_t GetCapacity() const { return m_dwCapacity; }
  uint32_t GetUsed() const { return m_dwUsed; }
  uint32_t GetBatchCount() const { return m_dwBatchCount; }
  const S_WEATHER_BATCH& GetBatch(uint32_t i) const { return m_aBatch[i < kMaxBatches ? i : 0]; }
  zeb2::CDX9IndexStream* GetIndexStream() const { return m_pIndices; }
  bool IsCreated() const { return m_pVertices != nullptr && m_pIndices != nullptr && m_pDecl != nullptr; }

 private:
  zeb2::CDX9VertexDeclaration* m_pDecl = nullptr;
  zeb2::CDX9VertexStream* m_pVertices = nullptr;
  zeb2::CDX9IndexStream* m_pIndices = nullptr;
  uint32_t m_dwCapacity = 0;
  zeb2::CShader* m_pShader = nullptr;
  S_WEATHER_BATCH m_aBatch[kMaxBatches] = {};
  S_WEATHER_VERTEX* m_pWrite = nullptr;
  uint32_t m_dwUsed = 0;
  uint32_t m_dwBatchCount = 0;
};

}  // namespace Effect
