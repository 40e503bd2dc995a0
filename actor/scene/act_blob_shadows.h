// Blob shadows: on stages with a near ground and without shadow maps, a flat disc (an
// elongated one under horses) is laid on the ground under each actor, dropped item and
// low projectile that a view shows, darker the nearer its owner is to the ground. The
// visibility pass adds the entries of each view; the battle draw renders them per view
// after the translucent actors. The list is the actor manager's.
//
// Main thread only, except LoadShadowShaders, which the battle start runs on the
// background job inside its device hand-over.
#pragma once

#include <cstdint>

#include "actor/services/act_blob_shadow_sink.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {
class CDX9GraphicsDevice;
}  // namespace zeb2

class CActData;
class CActItem;
struct CBullet;

// Archive files of the two shadow programs.
inline constexpr uint32_t kBlobShadowVertexFile = 932;  // "action/shader/shadow.vpo"
inline constexpr uint32_t kBlobShadowPixelFile = 933;   // "action/shader/shadow.fpo"

enum : uint16_t {
  kBlobShadowActor = 0,
  kBlobShadowItem = 1,
  kBlobShadowProjectile = 2,
  kBlobShadowFree = 3,
};
enum : uint8_t {
  kBlobShapeRound = 0,
  kBlobShapeElongated = 1,
  kBlobShapeReset = 2,
};

struct S_BLOB_SHADOW {
  S_MATRIX44 mWorld;
  float vParams[4];  // width, length, alpha, clamped darkness
  uint16_t wOwner;   // 0xffff none
  uint16_t wKind;    // kBlobShadow*
  uint8_t byShape;
  uint8_t bySize;      // tens of units
  uint8_t byViewMask;  // bit n: view n
};

class CActBlobShadows final : public IActBlobShadowSink {
 public:
  static constexpr uint32_t kCapacity = 100;
  // What view 0 may fill while blob shadows are in use, leaving room for view 1.
  static constexpr uint32_t kView0Room = 50;
  static constexpr uint32_t kRimPoints = 9;
  // The disc: its centre (0, 0, 1), then nine rim points (cos a, sin a, 0) round the
  // circle in eighths, the last repeating the first.
  static constexpr uint32_t kVertexCount = 1 + kRimPoints;
  static constexpr uint32_t kStride = 12;

  // Every entry reset; no programs.
  CActBlobShadows();
  ~CActBlobShadows() override;
  CActBlobShadows(const CActBlobShadows&) = delete;
  CActBlobShadows& operator=(const CActBlobShadows&) = delete;

  // Files 932 and 933 as the vertex and pixel programs (a missing or refused file
  // leaves its program null), the handles of "g_matL2C" and "g_vShadowParams", the
  // darkness of the game flow's stage, the disc's stream and declaration. Anything held
  // from before is released first.
  void LoadShadowShaders(zeb2::CDX9GraphicsDevice* pDevice);
  // Drops stream, declaration, pixel and vertex program.
  void ReleaseShadowShaders();
  // Every used entry free (id 0xffff, kind free, no view) and the count 0.
  void ClearShadows();
  static void ResetShadowEntry(S_BLOB_SHADOW* pEntry);

  // The visibility pass's additions for view v (an owner already listed only gains the
  // view's bit). Nothing for a position or height that is not finite.
  void AddActorShadow(uint32_t dwView, CActData* pActor) override;
  void AddItemShadow(uint32_t dwView, const CActItem* pItem) override;
  void AddProjectileShadow(uint32_t dwView, const CBullet* pProjectile) override;

  // Renders the entries of view v with the view's view-projection matrix: one fan of
  // eight triangles each, with both constants set.
  void Draw(uint32_t dwView, const S_MATRIX44& mViewProjection);

  // Blob shadows are drawn on stages with a near ground whose scene has no shadow map.
  static bool InUse();
  // An entry may be added while fewer than 100 are listed; in view 0 while blob shadows
  // are in use, while fewer than 50.
  bool HasRoom(uint32_t dwView) const;
  // The darkness of the stage table entry (every stage 0.6); a stage outside the table
  // reads its nearest entry.
  static float DarknessForStage(int32_t nStage);

  S_BLOB_SHADOW m_aEntries[kCapacity];
  uint32_t m_dwCount = 0;
  zeb2::CDX9HLVertexShader* m_pVertexProgram = nullptr;
  zeb2::CDX9HLPixelShader* m_pPixelProgram = nullptr;
  zeb2::CDX9ShaderConstTable::Handle m_hMatL2C = nullptr;
  zeb2::CDX9ShaderConstTable::Handle m_hShadowParams = nullptr;
  float m_fDarkness = 0.0f;
  zeb2::CDX9VertexDeclaration* m_pDeclaration = nullptr;
  zeb2::CDX9VertexStream* m_pStream = nullptr;
  zeb2::CDX9GraphicsDevice* m_pDevice = nullptr;

 private:
  // The entry of an owner already listed, or null.
  S_BLOB_SHADOW* Find(uint16_t wKind, uint16_t wOwner);
  // Appends an entry seen by view v.
  void Append(uint32_t dwView, uint16_t wKind, uint16_t wOwner, uint8_t byShape, uint8_t bySize,
              const S_MATRIX44& mWorld, const float (&vParams)[4]);
};

// The disc's vertices as the stream holds them.
void BuildBlobShadowDisc(float (&afVertices)[CActBlobShadows::kVertexCount * 3]);
