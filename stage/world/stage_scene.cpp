/*
 * Owns the one stage scene and takes its resources down again, then answers queries about the
 * action points and effect switch of placed objects. Teardown runs from users to used: the draw
 * passes let go of pieces and water regions, next the placement arrays go, then the model sets,
 * textures and shader files. The placement step is a free function, so it can also run without the
 * rest of the teardown. The queries read part data from COpl through an object's part number, so
 * they depend on that data being loaded.
 */
#include "stage/world/stage_scene.h"

#include <algorithm>

#include "app/core/game_heap.h"
#include "engine/system/dx9_system.h"
#include "stage/world/opl.h"
#include "stage/world/stage_water_surface.h"

namespace {
CStageScene* g_pStageScene = nullptr;

void FreeBlock(void* p) {
  if (p != nullptr) GetGameHeap().Free(p);
}
}  // namespace

// A shader slot of -1 means none is assigned; Release puts the same value back.
CStageScene::CStageScene() { std::fill(std::begin(m_anStageShaderSlot), std::end(m_anStageShaderSlot), -1); }

CStageScene::~CStageScene() { Release(); }

CStageScene* CStageScene::Create() { return CreateStageSingleton(g_pStageScene); }
CStageScene* CStageScene::Get() { return g_pStageScene; }

// The destructor runs Release while the global still points at the scene, so Get returns the dying
// scene until the delete is done.
void CStageScene::Destroy() {
  delete g_pStageScene;
  g_pStageScene = nullptr;
}

// Freed pointers are nulled and their counts zeroed along the way, so the destructor can run this
// again after an explicit call without freeing a block twice.
void CStageScene::Release() {
  // The build's blocks first: they hold references to the sets' models.
  ReleaseStagePlacementBuffers(this);
  for (CStageModelObject& object : m_aPlacedModels) object.ReleaseModels();
  for (CStageModelObject& object : m_aFrameModels) object.ReleaseModels();
  m_dwFrameModelCursor = 0;
  // The water models first, then the collision models and the three detail levels. The
  // water set is loaded on every stage, so it is given back on every stage.
  for (uint32_t s = kModelSetCount; s-- > 0;) {
    // The unsigned index is tested before it is decremented, so the walk goes from kModelSetCount
    // - 1 down to 0 and ends without wrapping. A set that was not loaded is null and skips the
    // inner loop.
    SIndexedRef* pSet = m_apModelSet[s];
    for (uint32_t i = 0; pSet != nullptr && i < m_adwModelSetCount[s]; ++i) {
      zeb2::CDX9System::ReleaseResource(pSet[i].pRef);
      pSet[i] = SIndexedRef{};
    }
    FreeBlock(pSet);
    m_apModelSet[s] = nullptr;
    m_adwModelSetCount[s] = 0;
  }

  for (uint32_t i = 0; m_pPlacedObjects != nullptr && i < m_dwPlacedObjectCount; ++i) {
    for (zeb2::CModelData*& pModel : m_pPlacedObjects[i].apModel) {
      zeb2::CDX9System::ReleaseResource(reinterpret_cast<zeb2::CResource*>(pModel));
      pModel = nullptr;
    }
  }
  // The interim save must not walk objects that are gone.
  SetStageObjectSaveList(nullptr, 0);
  FreeBlock(m_pPlacedObjects);
  m_pPlacedObjects = nullptr;
  m_dwPlacedObjectCount = 0;
  FreeBlock(m_pGroupTable);
  m_pGroupTable = nullptr;
  FreeBlock(m_pCollisionFile);
  m_pCollisionFile = nullptr;
  m_dwCollisionFileSize = 0;
  FreeBlock(m_pWaterSurfaces);
  m_pWaterSurfaces = nullptr;
  zeb2::CDX9System::ReleaseResource(m_pWaterReflection);
  m_pWaterReflection = nullptr;
  for (zeb2::CResource*& p : m_apNearGroundTexture) {
    zeb2::CDX9System::ReleaseResource(p);
    p = nullptr;
  }
  zeb2::CDX9System::ReleaseResource(m_pFarGroundTexture);
  m_pFarGroundTexture = nullptr;
  ReleaseStageShaderFiles(&m_ShaderFiles);

  std::fill(std::begin(m_anStageShaderSlot), std::end(m_anStageShaderSlot), -1);
  // From here to the cloud backdrop the pointers are only forgotten, not released, unlike the
  // textures above.
  for (int v = 0; v < kViews; ++v) {
    m_apNearGround[v] = nullptr;
    m_apFarGround[v] = nullptr;
    m_apViewPlaneBlock[v] = nullptr;
    m_afGroundHeading[v] = 0.0f;
  }
  m_pSun = nullptr;
  m_pMoon = nullptr;
  m_pLensFlare = nullptr;
  m_pSkyPlane = nullptr;
  m_pCloudBackdrop = nullptr;
  m_nLandscapeShaderSlot = m_nLandscapeBlendShaderSlot = m_nLandscapeAllLowShaderSlot = -1;
  m_nFarLandscapeShaderSlot = m_nSunMoonShaderSlot = m_nSkyPlaneShaderSlot = m_nCloudBackdropShaderSlot = -1;
  m_byWater = m_byReady = m_byWaterReflection = m_byStageShadow = m_byShadowedModels = m_bySplitScreen = 0;
  m_fStageTimeStep = 0.0f;
  m_dwStageFrameCounter = 0;
  m_dwFrameParity = 0;
  m_nStage = -1;
}

// Puts a counted reference into a slot and gives back the one it held. A null object empties the
// slot whatever nValue is. Returns the value the slot ends up with, or -1 without a slot.
int32_t AssignCountedRef(SIndexedRef* pSlot, zeb2::CResource* pObject, int32_t nValue) {
  if (pSlot == nullptr) return -1;
  // The new reference first, so that assigning what the slot holds keeps it alive.
  if (pObject != nullptr) zeb2::CDX9System::AddRefResource(pObject);
  zeb2::CDX9System::ReleaseResource(pSlot->pRef);
  *pSlot = pObject != nullptr ? SIndexedRef{pObject, nValue} : SIndexedRef{};
  return pSlot->nValue;
}

void ReleaseStagePlacementBuffers(CStageScene* pScene) {
  if (pScene == nullptr) return;
  // The grid and the draw lists link the pieces and water regions about to go.
  if (pScene->m_pStagePieces != nullptr || pScene->m_pWaterSurfaces != nullptr) {
    // These steps must precede the frees below, or the passes would keep pointers into freed
    // memory. Either array alone is reason enough to run them.
    CStageDrawPasses& passes = pScene->m_Passes;
    passes.EndAllStageEffects();
    passes.SetEffectPoints(nullptr, nullptr);
    for (int v = 0; v < CStageScene::kViews; ++v) {
      passes.EndBaseFlagEffects(v);
      passes.GetCasters(v).dwCount = 0;
    }
    // Setting the grid up again with its present far limit and player mode drops its links without
    // changing its configuration.
    passes.GetGrid().Setup(passes.GetParams().fFarLimit, passes.GetGrid().IsTwoPlayer());
  }
  if (pScene->m_pStagePieceNodes != nullptr) GetGameHeap().Free(pScene->m_pStagePieceNodes);
  pScene->m_pStagePieceNodes = nullptr;
  if (pScene->m_pStagePieces != nullptr) GetGameHeap().Free(pScene->m_pStagePieces);
  pScene->m_pStagePieces = nullptr;
  if (pScene->m_pWaterSurfaces != nullptr) {
    // The number of regions is kept by COplw, not by the scene, so the water data must still be
    // loaded here for the regions' models to be given back.
    const COplw* pWater = COplw::Get();
    const uint32_t dwWaterCount = pWater != nullptr ? pWater->m_nWaterCount : 0;
    for (uint32_t i = 0; i < dwWaterCount; ++i) AssignCountedRef(&pScene->m_pWaterSurfaces[i].model, nullptr, -1);
    GetGameHeap().Free(pScene->m_pWaterSurfaces);
    pScene->m_pWaterSurfaces = nullptr;
  }
  // The objects' pGroup points into this table, so it must not be followed between here and the
  // freeing of the objects.
  if (pScene->m_pGroupTable != nullptr) GetGameHeap().Free(pScene->m_pGroupTable);
  pScene->m_pGroupTable = nullptr;
  if (pScene->m_pPlacedObjects != nullptr) {
    // Each record holds references in its four model slots; they are given back while the array
    // and its count are still valid.
    for (uint32_t i = 0; i < pScene->m_dwPlacedObjectCount; ++i) {
      for (zeb2::CModelData*& pModel : pScene->m_pPlacedObjects[i].apModel) {
        zeb2::CDX9System::ReleaseResource(pModel);
        pModel = nullptr;
      }
    }
    SetStageObjectSaveList(nullptr, 0);
    GetGameHeap().Free(pScene->m_pPlacedObjects);
  }
  pScene->m_pPlacedObjects = nullptr;
  pScene->m_dwPlacedObjectCount = 0;
}

namespace {
const S_OPL_PART kNoPart{};

// Falls back to an empty part, never null, so callers can read its points without a test.
const S_OPL_PART& PartOf(const S_COLL_PIECE* pObject) {
  const COpl* pOpl = COpl::Get();
  const S_OPL_PART* pPart = pOpl != nullptr ? pOpl->GetPart(pObject->dwPart) : nullptr;
  return pPart != nullptr ? *pPart : kNoPart;
}
}  // namespace

// Each output is optional. The index is checked against the fixed capacity, not the part's own
// count, so callers should stay below GetPlacedObjectActionCount. False leaves the outputs
// untouched.
bool GetPlacedObjectActionPoint(const S_COLL_PIECE* pObject, uint32_t nIndex, S_VECTOR4* pPoint, S_VECTOR4* pAngles,
                                S_VECTOR4* pSecondPoint) {
  if (pObject == nullptr || pObject->pInstance == nullptr || nIndex >= S_OPL_PART::kActionPointCount) return false;
  const S_OPL_PART& part = PartOf(pObject);
  if (pPoint != nullptr) Vec4Transform(pPoint, &pObject->mWorld, &part.avPoint[S_OPL_PART::kFirstActionPoint + nIndex]);
  if (pSecondPoint != nullptr)
    Vec4Transform(pSecondPoint, &pObject->mWorld, &part.avPoint[S_OPL_PART::kFirstActionDirection + nIndex]);
  if (pAngles != nullptr) {
    // The angles add the part's offset to the base pose, so an offset of 0.5 on a base of 1.0
    // gives 1.5. vAnimRotation is not included, though the points follow the current world matrix.
    const S_VECTOR4& offset = part.avPoint[S_OPL_PART::kFirstActionAngles + nIndex];
    const S_VECTOR4& base = pObject->vBaseRotation;
    *pAngles = {offset.x + base.x, offset.y + base.y, offset.z + base.z, base.w};
  }
  return true;
}

// The object always gets the raw switch value; its drawable piece gets a copy, reduced to 0 or 1,
// only when the object lies in the scene's own array.
void SetPlacedObjectEffectSwitch(S_COLL_PIECE* pObject, uint32_t dwSwitch) {
  if (pObject == nullptr) return;
  pObject->dwEffectSwitch = dwSwitch;
  const CStageScene* pScene = CStageScene::Get();
  if (pScene == nullptr || pScene->m_pStagePieces == nullptr || pScene->m_pPlacedObjects == nullptr ||
      pObject < pScene->m_pPlacedObjects || pObject >= pScene->m_pPlacedObjects + pScene->m_dwPlacedObjectCount) {
    return;
  }
  // Object and piece share an index: the object at m_pPlacedObjects + 7 looks at piece 7, which is
  // changed only if its nCollPiece is also 7.
  const auto dwIndex = static_cast<uint32_t>(pObject - pScene->m_pPlacedObjects);
  S_STAGE_PIECE& piece = pScene->m_pStagePieces[dwIndex];
  if (piece.nCollPiece == static_cast<int32_t>(dwIndex)) piece.nEffectFlag = dwSwitch != 0 ? 1 : 0;
}

int16_t GetPlacedObjectActionCount(const S_COLL_PIECE* pObject) {
  const COpl* pOpl = COpl::Get();
  if (pObject == nullptr || pObject->pInstance == nullptr || pOpl == nullptr) return 0;
  const S_OPL_PART* pPart = pOpl->GetPart(pObject->dwPart);
  if (pPart == nullptr) return 0;
  // Clamping turns a negative count into 0 and caps a large one, so every index below the result
  // passes the range check in GetPlacedObjectActionPoint.
  return std::clamp<int16_t>(pPart->nActionCount, 0, static_cast<int16_t>(S_OPL_PART::kActionPointCount));
}
