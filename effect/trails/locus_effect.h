// Sword trails: translucent ribbons that follow a blade (two points on one node) or a
// chain of nodes through the last frames of an attack. Every frame the trail samples
// its rows, keeps the last 8 samples of each row, fits a least-squares cubic to them
// and lays a 41-column grid over the cubics from the newest sample (column 0) to the
// oldest (column 40), fading towards the old end, the hilt row and the tip row.
//
// The trail manager owns every trail and calls, per frame: Update, PushSamples and
// FitCurves in the game update, then BuildVertices and Draw in each view's draw.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {
class CDX9IndexStream;
class CDX9VertexDeclaration;
class CDX9VertexStream;
class CModelObject;
class CShader;
struct S_DX9_GD_TEX_CTX;
}  // namespace zeb2

namespace Effect {

// One ribbon vertex: position (w 1), A8R8G8B8 colour, texture coordinate.
struct S_LOCUS_VERTEX {
  float afPosition[4];
  uint32_t dwColour;
  float afUV[2];
};
static_assert(sizeof(S_LOCUS_VERTEX) == 28);

inline constexpr uint32_t kLocusColumns = 40;
inline constexpr uint32_t kLocusHistory = 8;
// The most ribbon segments across the blade (a chain of 8 nodes).
inline constexpr uint32_t kLocusMaxRows = 7;
inline constexpr uint32_t kLocusLineRows = 4;
inline constexpr uint32_t kLocusChainRows = 7;
// Frames a fading trail keeps drawing, its ramp scaled by the frames left over this.
inline constexpr uint32_t kLocusFadeFrames = 5;

// The stencil reference the next trail draws with: each trail marks the pixels it
// blends with its own reference so that its overlapping triangles blend once. Only
// the trails use it; the manager resets it to 1 before each round of trails.
uint32_t GetTrailStencilReference();
void SetTrailStencilReference(uint32_t dwReference);

class CLocusEffectGeometry {
 public:
  CLocusEffectGeometry() = default;
  virtual ~CLocusEffectGeometry();
  CLocusEffectGeometry(const CLocusEffectGeometry&) = delete;
  CLocusEffectGeometry& operator=(const CLocusEffectGeometry&) = delete;

  // 40 columns and the given rows (1 to 7), the buffers made, the arrays cleared (row
  // positions (0, 0, 0, 1)), no samples and no fade. False, with nothing made, when
  // the rows are out of range or a buffer cannot be made.
  bool Initialize(uint32_t dwRows);
  // The declaration, the dynamic vertex stream and the 32-bit index stream with the
  // grid's indices; on a failure nothing is kept.
  bool CreateBuffers();
  // The arrays cleared and the buffers released.
  void Release();
  void ReleaseBuffers();
  // Whether the buffers exist: a trail without them is never started.
  bool IsReady() const { return m_pDecl != nullptr && m_pVertices != nullptr && m_pIndices != nullptr; }

  // The row positions become the newest sample of every history; the first push after
  // a start fills the whole history with it.
  void PushSamples();
  // Every row's and axis's cubic fitted to its history.
  void FitCurves();
  // Rewrites the vertex stream from the cubics with the colour and flare; false, with
  // nothing written, when the stream cannot be locked.
  bool BuildGrid(uint32_t dwColour, float fFlare);
  // Draws the ribbon with the shader (nothing when the last build failed); false only
  // without a shader.
  bool Draw(zeb2::CShader* pShader);

  // The fit's shared matrices (sample times k / 7, newest at 0), built once.
  static void BuildFitMatrices();
  // The least-squares cubic through 8 samples at t = k / 7, as (c3, c2, c1, c0).
  static S_VECTOR4 FitCubic(const float* pfSamples);
  // A cubic (c3, c2, c1, c0) at t.
  static float EvaluateCubic(const S_VECTOR4& vCubic, float t) {
    return ((vCubic.x * t + vCubic.y) * t + vCubic.z) * t + vCubic.w;
  }

  uint32_t VertexCount() const { return (m_dwColumns + 1) * (m_dwRows + 1); }
  uint32_t IndexCount() const { return m_dwRows * m_dwColumns * 6; }

  uint32_t m_dwColumns = kLocusColumns;
  uint32_t m_dwRows = 0;
  zeb2::CDX9VertexDeclaration* m_pDecl = nullptr;
  zeb2::CDX9VertexStream* m_pVertices = nullptr;
  zeb2::CDX9IndexStream* m_pIndices = nullptr;
  const zeb2::S_DX9_GD_TEX_CTX* m_pTexture = nullptr;  // borrowed
  // Fixed storage for the largest trail, so a started trail never allocates.
  S_VECTOR4 m_avRowPosition[kLocusMaxRows + 1] = {};
  S_VECTOR4 m_avCoefficients[kLocusMaxRows + 1][3] = {};  // per row, per axis: (c3, c2, c1, c0)
  float m_afHistory[kLocusMaxRows + 1][3][kLocusHistory] = {};  // slot 0 newest
  uint32_t m_dwSamplesPushed = 0;
  uint32_t m_dwFade = 0;  // 0: no fade; else frames left before the trail switches off
  // Whether the vertex stream holds this frame's grid: a failed lock draws nothing.
  bool m_bGridValid = false;
};

class CLocusEffect : public CLocusEffectGeometry {
 public:
  // Samples the row positions from the node source; true on success.
  virtual bool Update() = 0;
  // The grid for this frame; nothing while the trail is not running.
  bool BuildVertices() { return m_pNodeSource != nullptr && BuildGrid(m_dwColour, m_fFlare); }
  bool IsRunning() const { return m_pNodeSource != nullptr; }

  zeb2::CModelObject* m_pNodeSource = nullptr;  // non-null exactly while the trail runs
  const void* m_pSourceEntry = nullptr;         // the model-world entry holding the node source
  uint32_t m_dwColour = 0;                      // A8R8G8B8; its alpha is scaled per vertex
  float m_fFlare = 0.0f;                        // widening of old columns per unit of tip travel
};

// Rows spread evenly from a point on a node to the point moved along the node's X.
class CLineLocusEffect final : public CLocusEffect {
 public:
  bool Update() override;

  uint32_t m_dwNode = 0;
  S_VECTOR4 m_vPoint = {0.0f, 0.0f, 0.0f, 1.0f};
  float m_fLength = 0.0f;  // along the node's local X; negative runs along -X
};

// One row per node of a chain, at the node's origin.
class CMultiJointLocusEffect final : public CLocusEffect {
 public:
  static constexpr uint32_t kNodeCount = 8;
  // Fewer than two nodes keep the old row positions (false).
  bool Update() override;

  uint32_t m_adwNodes[kNodeCount] = {};
  uint32_t m_dwNodeCount = 0;
};

}  // namespace Effect
