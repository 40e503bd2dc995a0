// The stage scene: everything the stage needs to be drawn and looked at during a
// battle. It owns the drawing decisions of the stage (CStageDrawPasses, which hold the
// visibility grid) and its model objects, and holds the stage's model sets, collision
// file, placed objects, water surfaces, grounds, sky, shader files and stage number,
// which the stage's set-up fills at each battle's load and Release empties at its end.
// The battle screen creates it once. Main thread only.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"
#include "stage/world/stage_heap_object.h"
#include "stage/world/stage_object.h"
#include "view/core/frustum_planes.h"
#include "view/stage_draw/hgrid_for_render.h"
#include "view/stage_draw/stage_draw_passes.h"
#include "view/stage_draw/stage_model_object.h"
#include "view/stage_draw/stage_shader_set.h"

namespace Terrain {
class Landscape;
}
class CSun;
class CMoon;
class CLensFlare;
class CSkyPlane;
class CCloudBackdrop;
struct S_STAGE_WATER_SURFACE;
namespace zeb2 {
class CResource;
}

class CStageScene : public CStageHeapObject {
 public:
  static constexpr int kViews = 2;
  static constexpr uint32_t kModelSetCount = 5;
  static constexpr uint32_t kFrameModelCount = 1216;
  static constexpr uint32_t kPlacedModelCount = 1024;
  static constexpr uint32_t kStageShaderSlotCount = 12;

  // Every pointer and count empty, every shader slot -1, stage number -1.
  CStageScene();
  ~CStageScene() override;

  static CStageScene* Create();
  static CStageScene* Get();
  // Releases what the scene holds and returns it to the heap.
  static void Destroy();

  // The battle's end: drops every model reference, frees the blocks the stage's
  // set-up gave the scene (model-set arrays, collision file, group table, placed
  // objects, water surfaces, shader files) and empties the fields. Objects whose
  // lifecycle belongs to the stage's set-up (grounds, sky) are only forgotten.
  void Release();

  // The water at a position. Height: false unless the stage has water and the cell
  // maps mark the position's cell as water (bit 3); on the stages with several water
  // levels the surface found in the draw passes' water grid, elsewhere the top of the
  // first water surface (none built: no water). Current and plane (its other name):
  // where the height succeeds, direction (1, 0, 0, 0) and speed 10.
  bool GetWaterHeight(const S_VECTOR4& vPosition, float* pfHeight);
  bool GetWaterCurrent(const S_VECTOR4& vPosition, S_VECTOR4* pvDirection, float* pfSpeed);
  bool GetWaterPlane(const S_VECTOR4& vPosition, S_VECTOR4* pvFlow, float* pfStrength) {
    return GetWaterCurrent(vPosition, pvFlow, pfStrength);
  }

  CStageDrawPasses m_Passes;

  // Model sets 0 to 4: counted model references by index.
  uint32_t m_adwModelSetCount[kModelSetCount] = {};
  SIndexedRef* m_apModelSet[kModelSetCount] = {};
  CStageModelObject m_aFrameModels[kFrameModelCount];
  uint32_t m_dwFrameModelCursor = 0;

  uint8_t* m_pCollisionFile = nullptr;
  uint32_t m_dwCollisionFileSize = 0;
  S_STAGE_GROUP_STATE* m_pGroupTable = nullptr;
  S_COLL_PIECE* m_pPlacedObjects = nullptr;
  uint32_t m_dwPlacedObjectCount = 0;
  // The drawable piece of each placed object (same index); those entered into the
  // visibility grid carry their object's index as their collision piece. Their node
  // matrices in world space follow in one block.
  S_STAGE_PIECE* m_pStagePieces = nullptr;
  S_MATRIX44* m_pStagePieceNodes = nullptr;
  // The world positions of the stage-action points of the piece whose effects the
  // drawing passes are attaching (they read them at once, on the main thread).
  S_VECTOR4 m_avPieceEffectPoints[8] = {};
  S_STAGE_WATER_SURFACE* m_pWaterSurfaces = nullptr;
  CStageModelObject m_aPlacedModels[kPlacedModelCount];

  int32_t m_anStageShaderSlot[kStageShaderSlotCount];
  zeb2::CResource* m_pWaterReflection = nullptr;
  uint8_t m_byWater = 0;
  float m_fStageTimeStep = 0.0f;
  uint32_t m_dwStageFrameCounter = 0;
  uint32_t m_dwFrameParity = 0;

  // Per view: the six frustum planes of the frame and the ground's view planes.
  S_PLANE4 m_aFrustum[kViews][6] = {};
  void* m_apViewPlaneBlock[kViews] = {};
  // Per view: the heading at the near ground's last full level-of-detail update.
  float m_afGroundHeading[kViews] = {};

  Terrain::Landscape* m_apNearGround[kViews] = {};
  Terrain::Landscape* m_apFarGround[kViews] = {};
  zeb2::CResource* m_apNearGroundTexture[2] = {};
  zeb2::CResource* m_pFarGroundTexture = nullptr;
  int32_t m_nLandscapeShaderSlot = -1;
  int32_t m_nLandscapeBlendShaderSlot = -1;
  int32_t m_nLandscapeAllLowShaderSlot = -1;
  int32_t m_nFarLandscapeShaderSlot = -1;
  CSun* m_pSun = nullptr;
  CMoon* m_pMoon = nullptr;
  CLensFlare* m_pLensFlare = nullptr;
  int32_t m_nSunMoonShaderSlot = -1;
  CSkyPlane* m_pSkyPlane = nullptr;
  int32_t m_nSkyPlaneShaderSlot = -1;
  CCloudBackdrop* m_pCloudBackdrop = nullptr;
  int32_t m_nCloudBackdropShaderSlot = -1;

  uint8_t m_byReady = 0;
  uint8_t m_byWaterReflection = 0;
  uint8_t m_byStageShadow = 0;
  uint8_t m_byShadowedModels = 0;
  uint8_t m_bySplitScreen = 0;
  float m_fVerticalBoundFactor = 0.0f;

  S_STAGE_SHADER_FILES m_ShaderFiles;
  int32_t m_nStage = -1;
};

// Puts a model into a counted slot {reference, value}: the held reference is released;
// with a model, it is held with a new reference and the value stored; without one the
// slot is (none, -1). Returns the value stored.
int32_t AssignCountedRef(SIndexedRef* pSlot, zeb2::CResource* pObject, int32_t nValue);

// Takes the pieces and water regions out of the grid and the draw lists, then frees the
// pieces, the water surfaces, the group table and the placed objects, in that order.
// The stage's build fills these blocks; the scene's release gives them back first.
void ReleaseStagePlacementBuffers(CStageScene* pScene);

// The object's stage-action point nIndex (0 to 7) in world space, with its angles (the
// point's angle offsets plus the object's world angles) and its direction point.
// False, with nothing written, without a placement instance or for an index of 8 or
// more; a part outside the table reads as zeros.
bool GetPlacedObjectActionPoint(const S_COLL_PIECE* pObject, uint32_t nIndex, S_VECTOR4* pPoint, S_VECTOR4* pAngles,
                                S_VECTOR4* pSecondPoint);
// The number of stage-action points of the object's part, 0 to 8 (a larger count in
// the file reads as 8); 0 without a placement instance or a part.
int16_t GetPlacedObjectActionCount(const S_COLL_PIECE* pObject);
// Sets the object's effect switch and the effect flag of its drawable piece, which the
// drawing passes read before they attach the effects of materials 0 to 11.
void SetPlacedObjectEffectSwitch(S_COLL_PIECE* pObject, uint32_t dwSwitch);
