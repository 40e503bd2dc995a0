// The briefing map: a small three-dimensional model of the current stage that the
// pause menu shows on its map page. The stage's ground in miniature, a model on every
// base in the variant of the side that holds it, stage objects that show the state of
// the stage's events and moving gimmicks, and the menu's markers, placed at heights
// read from the stage's height map.
//
// The menu loads the scene when it is built; every frame the map page is shown it sets
// objects used to 0, builds the objects, adds its markers, submits and draws; the
// battle's end unloads it. The menu's names map onto these: Release → Unload,
// BeginObjects → objects used 0 and BuildObjects, AddObject → AddMarker, EndObjects →
// Submit.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"
#include "engine/scene/camera.h"
#include "engine/scene/model/scene_coordinator.h"
#include "view/stage_draw/scene_coordinator_stage.h"
#include "view/stage_draw/stage_model_object.h"

namespace zeb2 {
class CDX9TexContext;
class CScene;
class CShader;
}  // namespace zeb2

// The files of the briefing map (s the stage, 0 to 17).
constexpr uint32_t kBriefingStageCount = 18;
constexpr uint32_t kBriefingMarkerSet = 785;
constexpr uint32_t kBriefingMarkerTexture = 786;
constexpr uint32_t kBriefingLight = 787;
constexpr uint32_t kBriefingBaseSet = 788;
constexpr uint32_t kBriefingGroundSet = 806;
constexpr uint32_t kBriefingBaseTexture = 824;
constexpr uint32_t kBriefingGroundTexture = 842;
constexpr uint32_t kBriefingHeightMap = 860;
constexpr uint32_t kBriefingShader = 318;

// One stage's record of the light file: two 32-byte directional light records and
// the ambient colour.
struct S_BRIEFING_LIGHT_RECORD {
  S_VECTOR4 avLight[4];
  S_VECTOR4 vAmbient;
  uint8_t abyUnread[16];
};
static_assert(sizeof(S_BRIEFING_LIGHT_RECORD) == 96);
static_assert(offsetof(S_BRIEFING_LIGHT_RECORD, vAmbient) == 64);

// The head of a height map; the heights follow at byte 16.
struct S_BRIEFING_HEIGHT_HEAD {
  uint8_t abyUnread0[4];
  uint16_t wWidth;
  uint16_t wDepth;
  uint8_t abyUnread8[8];
};
static_assert(sizeof(S_BRIEFING_HEIGHT_HEAD) == 16);
static_assert(offsetof(S_BRIEFING_HEIGHT_HEAD, wWidth) == 4);

// The head of a model set; the model images follow at byte 16.
struct S_BRIEFING_MODEL_SET_HEAD {
  uint8_t abyUnread0[8];
  uint32_t dwCount;
  uint8_t abyUnread12[4];
};
static_assert(sizeof(S_BRIEFING_MODEL_SET_HEAD) == 16);
static_assert(offsetof(S_BRIEFING_MODEL_SET_HEAD, dwCount) == 8);

// True when the bytes are a height map whose cells all lie inside them.
bool CheckBriefingHeightMap(const uint8_t* pbyFile, uint32_t dwSize);
// The signed height of the cell under (x, z): 10-unit cells, the column and row
// truncated toward zero and clamped to the map. The map must have passed the check.
float GetBriefingMapHeight(const uint8_t* pbyMap, float x, float z);

// Reads a model set into the scene: the count checked against the bytes, each model
// read in turn from a stream bounded by the file and handed to the scene. A set that
// ends inside a model, or whose count the bytes cannot hold, is refused (false, nothing
// kept). A model the reader refuses with bytes after it leaves its entry and those after
// it empty (null, -1). On success *ppEntries (game heap; null for no models) and
// *pdwCount receive the set; ReleaseBriefingModelSet gives it back.
bool ReadBriefingModelSet(zeb2::CScene* pScene, const uint8_t* pbyFile, uint32_t dwSize, SIndexedRef** ppEntries,
                          uint32_t* pdwCount);
void ReleaseBriefingModelSet(SIndexedRef* pEntries, uint32_t dwCount);

class CBriefingObject {
 public:
  CBriefingObject() = default;
  virtual ~CBriefingObject() = default;

  S_MATRIX44 m_mWorld{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  float m_fAlpha = 1.0f;
  uint32_t m_dwSet = 0;  // 0 ground, 1 base, 2 marker
  const SIndexedRef* m_pModel = nullptr;
  float m_afColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

class CBriefingScene : public CAlphaRefSceneCoordinatorStage<CStageModelPrimSet> {
 public:
  static constexpr uint32_t kObjectCount = 96;
  static constexpr uint32_t kRecordCount = 128;
  // The frame's header words, an even count so that the entries after it keep the
  // 8-byte alignment their pointers need.
  static constexpr uint32_t kFrameHeaderWords = 4;
  // Words of the entry-buffer list: the word heading it, the frame's header and one
  // entry for each object, with two to spare (1,062 words where an entry took 11).
  static constexpr uint32_t kEntryListWords = 1 + kFrameHeaderWords + kObjectCount * zeb2::kPrimSetEntryWords + 2;
  static constexpr uint32_t kWorkBytes = 65536;
  static constexpr uint32_t kSetCount = 3;
  enum : uint32_t { kSetGround = 0, kSetBase = 1, kSetMarker = 2 };

  CBriefingScene();
  CBriefingScene(const CBriefingScene&) = delete;
  CBriefingScene& operator=(const CBriefingScene&) = delete;
  ~CBriefingScene() override;

  // The whole load into the view set's briefing scene; false on any failure (what
  // was loaded stays until Unload).
  bool Load();
  // Gives back everything Load took; the heap is as before the load.
  void Unload();
  // The ground, the bases and the stage's objects, each with the alpha.
  void BuildObjects(float fAlpha);
  // A marker: scale, then the angles, then the position; alpha the colour's fourth.
  void AddMarker(const S_VECTOR4& vPosition, const S_VECTOR4& vAngles, const S_VECTOR4& vScale,
                 const S_VECTOR4& vColour, uint32_t dwMarker);
  // Hands this frame's objects to the coordinator and builds its draw list.
  void Submit();
  // Begins the view set's briefing scene with the map's camera and light, draws the
  // objects alpha-tested and ends the scene.
  void Draw();
  // The height map's height under (x, z); 0 before a load.
  float GetHeightAt(const S_VECTOR4& vPoint) const;

  bool IsLoaded() const { return m_byLoaded != 0; }
  uint32_t GetObjectsUsed() const { return m_dwObjectsUsed; }
  void SetObjectsUsed(uint32_t dwUsed) { m_dwObjectsUsed = dwUsed < kObjectCount ? dwUsed : kObjectCount; }
  const CBriefingObject& GetObject(uint32_t i) const { return m_aObject[i < kObjectCount ? i : 0]; }
  uint32_t GetModelCount(uint32_t dwSet) const { return dwSet < kSetCount ? m_adwModelCount[dwSet] : 0; }
  const SIndexedRef* GetModelEntry(uint32_t dwSet, uint32_t i) const;
  uint32_t GetStage() const { return m_dwStage; }
  const zeb2::CCamera& GetCamera() const { return m_Camera; }
  // The map's camera, placed by the menu that shows the map.
  zeb2::CCamera& GetCamera() { return m_Camera; }
  CStageModelObject* GetDrawRecord(uint32_t i) { return i < kObjectCount ? &m_aDrawRecord[i] : nullptr; }

 private:
  // The next object, or null when 96 are taken.
  CBriefingObject* TakeObject();
  // Ground-set entry k with the alpha, at the identity moved by vMove; nothing for an
  // entry beyond the set.
  void AddGroundEntry(uint32_t k, float fAlpha, const S_VECTOR4& vMove);
  void AddStageObjects(float fAlpha);
  void AddSavedStateEntries(float fAlpha);
  void AddMovingGimmicks(float fAlpha, bool bSaved);
  bool LoadShader();
  bool LoadTextures();
  bool LoadModelSet(uint32_t dwSet, uint32_t dwFileId);
  void ReleaseModelSet(uint32_t dwSet);

  uint32_t* m_pEntryWords = nullptr;
  zeb2::S_SG_ENTRY_BUFFER m_EntryList;
  void* m_pWork = nullptr;
  zeb2::CDX9TexContext* m_apTexture[kSetCount] = {};
  zeb2::CShader* m_pShader = nullptr;
  zeb2::CCamera m_Camera;
  S_VECTOR4 m_avLight[2] = {};
  uint8_t* m_pLightFile = nullptr;
  uint8_t* m_pHeightMap = nullptr;
  CBriefingObject m_aObject[kObjectCount];
  SIndexedRef* m_apModelSet[kSetCount] = {};
  CStageModelObject m_aDrawRecord[kObjectCount];
  uint32_t m_adwModelCount[kSetCount] = {};
  uint32_t m_dwObjectsUsed = 0;
  uint32_t m_dwStage = 0;
  uint8_t* m_apbyKept[2] = {};
  uint32_t m_adwKeptSize[2] = {};
  uint32_t m_dwKeptCount = 0;
  bool m_bBuffersSet = false;
  uint8_t m_byLoaded = 0;
};
