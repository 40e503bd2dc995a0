// The scene: the engine's drawing context for one picture (a view, a shadow map, a
// render target). It owns a private heap from which model data, motion data and light
// environments are carved, 64 named layers each with the shader that draws it, the copy
// of the camera record it is drawn with, its light environments and, while drawing, the
// shader state manager; optionally a render target of its own.
//
// Per picture: Create once; optionally SetRenderTarget; Begin; each coordinator's
// Render; End. Between Begin and End coordinators pick a layer's shader, switch light
// environments and draw meshes.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/render/camera_record.h"
#include "engine/system/math_helpers.h"
#include "engine/system/resource.h"
#include "engine/system/safe_memory_allocator.h"
#include "engine/render/scene_light_set.h"

namespace zeb2 {

class CDX9GraphicsDevice;
class CDX9Surface;
class CMemoryAllocator;
class CModelData;
class CMotionData;
class CScene;
class CShader;
class CShaderStateManager;
class CShadowMapper;
class IInputStream;
class IMemoryAllocator;

// Hash of a layer name: h = c0 + sum of ci * 31^(i+1) over the characters up to and
// including the terminating zero or the 16th character, characters signed, modulo 2^32.
// The empty name hashes to 0, which also marks an unnamed layer.
uint32_t HashLayerName(const char* pszName);

// --- light environments ------------------------------------------------------------------

// A set of lights a scene is drawn with: directional, point, spot and hemisphere lights
// and an ambient colour. The configuration word fixes how many records of each group
// the environment has room for; the set word says how many are in use.
//
// The records lie in one block of the owner scene's heap, in group order, followed by
// the object itself; Destroy returns the block to that heap.
class CSceneContext final : public CResource {
 public:
  // Bits of the configuration and set words: the count of each light group
  // (kLightGroupDirectional .. kLightGroupHemisphere), then the ambient colour.
  static constexpr uint32_t kCountShift[kLightGroupCount] = {0, 4, 8, 12};
  static constexpr uint32_t kCountMask[kLightGroupCount] = {0xF, 0xF, 0xF, 0x7};
  static constexpr uint32_t kAmbientBit = 0x8000;
  // Mode byte: the set replaces the scene's, or adds to the scene's base set.
  static constexpr uint8_t kModeReplace = 0;
  static constexpr uint8_t kModeAdd = 1;

  // Bytes of the heap block of an environment with the given configuration word.
  static size_t BlockSize(uint32_t dwConfig);

  // Fills a 32-byte directional record: the direction (four words), then r, g, b; the
  // record's last word is left as it was.
  static void MakeDirectionalLight(S_VECTOR4* pRecord, float fR, float fG, float fB, const S_VECTOR4& vDirection);
  // Fills a 64-byte point-light record: the first float4 is left as it was; then the
  // word 4 and fA, fB, fC; vFirst.xyz and fD; vSecond.xyz and fE.
  static void MakePointLight(S_VECTOR4* pRecord, float fA, float fB, float fC, const S_VECTOR4& vFirst, float fD,
                             const S_VECTOR4& vSecond, float fE);

  void Destroy() override;

  // Copy min(count, configured) records of the group and set that count.
  void SetDirectionalLights(uint32_t dwCount, const S_VECTOR4* pRecords);
  void SetPointLights(uint32_t dwCount, const S_VECTOR4* pRecords);
  // When an ambient colour is configured: stores it and marks it set.
  void SetAmbientColor(const S_VECTOR4& vColor);
  // The four set counts, the four group addresses and the ambient colour (zero when
  // none is set).
  void GetLightSummary(S_SCENE_LIGHT_SUMMARY* pSummary) const;

  // Replaces the lights of pSummary (the scene's, which the state manager reads) with
  // this environment's: every group where this or pPrevious has lights takes this
  // environment's count and records, and the state manager prepares that group; when
  // either has an ambient colour the summary's ambient becomes this one's (or zero) and
  // is written to the manager's ambient parameter.
  void UploadLights(S_SCENE_LIGHT_SUMMARY* pSummary, CShaderStateManager* pManager,
                    const CSceneContext* pPrevious) const;
  // Adds this environment on top of the scene's set: each group with lights becomes the
  // manager's extra group; an ambient colour is added to the summary's ambient, which
  // is written.
  void ApplyLights(S_SCENE_LIGHT_SUMMARY* pSummary, CShaderStateManager* pManager) const;
  // Undoes ApplyLights: each extra group this environment filled is emptied and the
  // summary's ambient is restored from pBase (zero when pBase has none) and written.
  void ClearLights(S_SCENE_LIGHT_SUMMARY* pSummary, CShaderStateManager* pManager, const CSceneContext* pBase) const;

  CScene* GetOwner() const { return m_pOwner; }
  uint32_t GetConfig() const { return m_dwConfig; }
  uint16_t GetSetWord() const { return m_wSet; }
  void SetSetWord(uint16_t wSet) { m_wSet = wSet; }
  uint8_t GetMode() const { return m_byMode; }
  void SetMode(uint8_t byMode) { m_byMode = byMode; }

  // Configured and set counts of a group (0 for a group outside 0..3).
  uint32_t GetConfiguredCount(uint32_t dwGroup) const;
  uint32_t GetCount(uint32_t dwGroup) const;
  bool HasAmbientConfigured() const { return (m_dwConfig & kAmbientBit) != 0; }
  bool HasAmbient() const { return (m_wSet & kAmbientBit) != 0; }
  // The group's records (room for the configured count), or null for a group outside
  // 0..3.
  S_VECTOR4* GetGroupRecords(uint32_t dwGroup) const;
  // The ambient colour record, or null when none is configured.
  S_VECTOR4* GetAmbientRecord() const;

 private:
  friend class CScene;
  CSceneContext(CScene* pOwner, S_VECTOR4* pRecords, uint32_t dwConfig)
      : m_pOwner(pOwner), m_pRecords(pRecords), m_dwConfig(dwConfig) {}
  ~CSceneContext() override = default;

  void SetGroupLights(uint32_t dwGroup, uint32_t dwCount, const S_VECTOR4* pRecords);

  CScene* m_pOwner;
  S_VECTOR4* m_pRecords;  // start of the block
  uint32_t m_dwConfig;
  uint16_t m_wSet = 0;
  uint8_t m_bySpare = 0;
  uint8_t m_byMode = kModeReplace;
};

// --- scene coordinators -------------------------------------------------------------------

// Draws its part of a picture when the scene calls it (stage, terrain, sky, actors).
class ISceneCoordinator {
 public:
  virtual ~ISceneCoordinator() = default;
  virtual void Render(CScene* pScene) = 0;

 protected:
  ISceneCoordinator() = default;
  ISceneCoordinator(const ISceneCoordinator&) = default;
  ISceneCoordinator& operator=(const ISceneCoordinator&) = default;
};

// --- the scene -----------------------------------------------------------------------------

class CScene final : public CResource {
 public:
  static constexpr uint32_t kLayerCount = 64;
  static constexpr uint32_t kMinHeapSize = 1024;
  // Clear flags of a target with a depth surface of its own.
  static constexpr uint32_t kDepthTargetClearFlags = 64;

  // Called with (name record, group kind, argument) when a model names a layer that is
  // not set; it may name the layer (SetLayerName) so the lookup is tried once more.
  using PFN_LAYER_CALLBACK = void (*)(const void* pNameRecord, uint32_t dwGroupKind, void* pArgument);

  // A scene with a heap of at least 1,024 bytes, from pAllocator (the device's own when
  // null), holding one reference and a reference to the device. Null when the memory
  // cannot be had.
  static CScene* Create(CDX9GraphicsDevice* pDevice, uint32_t dwHeapSize, IMemoryAllocator* pAllocator);
  // Releases what the scene holds, detaches the heap and returns the memory.
  void Destroy() override;

  // --- layers ---
  // Indices outside 0..63 are ignored.
  void SetLayerName(uint32_t dwIndex, const char* pszName);
  // First layer whose hash equals the name's, or -1.
  int32_t FindLayer(const char* pszName) const;
  int32_t FindLayerHash(uint32_t dwHash) const;
  uint32_t GetLayerHash(uint32_t dwIndex) const { return dwIndex < kLayerCount ? m_adwLayerHash[dwIndex] : 0; }
  // Ends the current shader and forgets it; the layer takes a reference to pShader (or
  // none) and the previous one is released.
  void SetLayerList(uint32_t dwIndex, CShader* pShader);
  CShader* GetLayerShader(uint32_t dwIndex) const { return dwIndex < kLayerCount ? m_apLayerShader[dwIndex] : nullptr; }

  // The shader begun by a coordinator; the scene ends it on End and on layer changes.
  // Making another shader current ends the previous one.
  void SetCurrentShader(CShader* pShader);
  CShader* GetCurrentShader() const { return m_pCurrentShader; }
  // Ends the current shader (its End) and forgets it.
  void EndCurrentShader();

  // Layer names a model file uses but the scene does not know are offered to the
  // callback. OfferUnknownLayer returns false when no callback is set.
  void SetLayerCallback(PFN_LAYER_CALLBACK pfnCallback, void* pArgument);
  bool OfferUnknownLayer(const void* pNameRecord, uint32_t dwGroupKind);

  // --- per-model state ---
  // While set, coordinators apply only the culling of each draw record (light
  // environments, colours, fog and mode words are left as the pass set them).
  void SetCullOnly(bool bOn) { m_bCullOnly = bOn; }
  bool IsCullOnly() const { return m_bCullOnly; }

  // --- the extra resource (the shadow provider when there is one) ---
  void SetExtraResource(CResource* pResource);
  CResource* GetExtraResource() const { return m_LightSet.pExtra; }

  // --- render target ---
  // Draws into the shadow mapper's map: the scene binds the mapper's pass (the first
  // scene to bind it begins the pass, dwPass being the pass index) and keeps a
  // reference. Refused (false) while a target is bound or when the pass cannot begin.
  // Without a depth surface the target is cleared with dwClearFlags; with one, the
  // surface is referenced and the clear flags are kDepthTargetClearFlags. The target
  // stays bound until End, which unbinds it (the last scene to let it go ends the pass).
  bool SetRenderTarget(CShadowMapper* pTarget, CDX9Surface* pDepth, uint32_t dwPass, uint32_t dwClearFlags);
  CShadowMapper* GetRenderTarget() const { return m_pRenderTarget; }
  CDX9Surface* GetDepthSurface() const { return m_pDepthSurface; }
  uint32_t GetClearRequest() const { return m_dwClearRequest; }
  uint32_t GetClearFlags() const { return m_dwClearFlags; }
  // -1 while a render target is bound, else 0.
  int32_t GetPassIndex() const { return m_nPassIndex; }

  // --- drawing ---
  // Starts drawing with a copy of the camera record, the pass constants (null: fog not
  // wanted) and a light environment of mode 0. Refused (false) while drawing, without
  // an environment, for a mode-1 environment or without a shader state manager.
  bool Begin(const S_CAMERA* pCamera, const uint32_t* pPassConstants, CSceneContext* pContext);
  // Ends the current shader, takes back lights added on top of the scene's, releases the
  // environment and the state manager, and lets a bound render target go.
  void End();
  bool IsDrawing() const { return m_pCurrentContext != nullptr; }

  // Switches the lights to an object's own environment: a mode-0 environment replaces
  // the applied set (after taking back an applied mode-1 set), a mode-1 environment is
  // added on top of the scene's; null goes back to the Begin environment. Nothing
  // happens outside Begin/End or when pContext is already applied.
  void ApplyContext(CSceneContext* pContext);

  // A zeroed light environment from the scene heap with one reference; null when the
  // heap has no room.
  CSceneContext* CreateSceneContext(uint32_t dwConfig);

  // --- loaders (model_data.cpp, motion_data.cpp) ---
  CModelData* LoadModelData(IInputStream* pStream, bool bCreateDeviceBuffers);
  CMotionData* LoadMotionData(IInputStream* pStream);

  // --- what coordinators, loaders and tests read ---
  CSafeMemoryAllocator* GetHeap() { return &m_Heap; }
  CDX9GraphicsDevice* GetDevice() const { return m_pDevice; }
  const S_CAMERA& GetCamera() const { return m_Camera; }
  S_SCENE_LIGHT_SET* GetLightSet() { return &m_LightSet; }
  const S_SCENE_LIGHT_SET* GetLightSet() const { return &m_LightSet; }
  CSceneContext* GetCurrentContext() const { return m_pCurrentContext; }
  CSceneContext* GetAppliedContext() const { return m_pAppliedContext; }
  CShaderStateManager* GetStateManager() const { return m_pStateManager; }

 private:
  CScene() = default;
  ~CScene() override = default;

  // Unbinds the render target's pass and drops the scene's references to it and to the
  // depth surface.
  void ReleaseRenderTarget();

  IMemoryAllocator* m_pOwnerAllocator = nullptr;
  CDX9GraphicsDevice* m_pDevice = nullptr;
  CSafeMemoryAllocator m_Heap;
  uint32_t m_adwLayerHash[kLayerCount] = {};
  CShader* m_apLayerShader[kLayerCount] = {};
  CDX9Surface* m_pDepthSurface = nullptr;
  CShader* m_pCurrentShader = nullptr;
  uint32_t m_dwClearRequest = 0;
  uint32_t m_dwClearFlags = 0;
  S_CAMERA m_Camera{};
  CSceneContext* m_pCurrentContext = nullptr;
  // Light summary, pass constants, camera address and extra resource, as the state
  // manager reads them.
  S_SCENE_LIGHT_SET m_LightSet{};
  int32_t m_nPassIndex = 0;
  CShadowMapper* m_pRenderTarget = nullptr;
  CShaderStateManager* m_pStateManager = nullptr;
  CSceneContext* m_pAppliedContext = nullptr;
  // The environment whose lights the summary holds (the Begin one until a mode-0
  // environment replaces it).
  const CSceneContext* m_pBaseContext = nullptr;
  PFN_LAYER_CALLBACK m_pfnLayerCallback = nullptr;
  void* m_pLayerCallbackArgument = nullptr;
  bool m_bCullOnly = false;
};

// --- utilities of the coordinators and the stage code ------------------------------------

// Frees a block that came from the program's block heap.
using PFN_FREE_HEAP_BLOCK = void (*)(void* pBlock, void* pArgument);

// Tears down a scene holder: a block from the block heap with an allocator laid over
// it, and the scene and light environment made for it. Releases the environment and the
// scene, detaches the allocator, frees the block through pfnFree and clears the four
// fields.
void ReleaseSceneHolder(void** ppBlock, CMemoryAllocator* pAllocator, CScene** ppScene, CSceneContext** ppContext,
                        PFN_FREE_HEAP_BLOCK pfnFree, void* pFreeArgument);

class CDrawRecordCache;

// A coordinator's draw record on a model object: per slot (group x 8 + variant) how many
// entries the coordinator registered this frame, where their ranges start in the
// cache's shared index space, and how many it has seen drawn.
struct S_DRAW_RECORD {
  static constexpr uint32_t kSlotCount = 16;
  static constexpr uint16_t kStartsUnset = 0xFFFF;  // in awStart[0]
  uint16_t awCount[kSlotCount];
  uint16_t awStart[kSlotCount];
  uint16_t awSeen[kSlotCount];
  const void* pOwnerId;           // the coordinator
  S_DRAW_RECORD* pNext;
  S_DRAW_RECORD** ppList;         // the list the record is on, or null
  CDrawRecordCache* pCache;       // the cache the record belongs to, or null
  uint16_t wTotal;
};

// The draw records of one model object, one per coordinator that draws it, with the
// shared counter from which their index ranges are handed out.
struct S_SG_PRIMSET_ENTRY;
class IModelAttachment;

class CDrawRecordCache {
 public:
  // Asked by a coordinator's draw-list build, once per entry of the object, whether
  // the entry is drawn (the hook may also write the entry's instance data).
  using PFN_DRAW_HOOK = bool (*)(IModelAttachment* pAttachment, const S_SG_PRIMSET_ENTRY* pEntry);

  S_DRAW_RECORD* Find(const void* pOwnerId) const;
  // Fills the record's id, next link, list address and cache, and pushes it at the head.
  void Add(const void* pOwnerId, S_DRAW_RECORD* pRecord);
  // Unlinks the record with that id (nothing when there is none) and clears its list
  // address and cache.
  void Remove(const void* pOwnerId);

  S_DRAW_RECORD* GetHead() const { return m_pHead; }
  uint16_t* GetIndexCounter() { return &m_wIndexCounter; }

  PFN_DRAW_HOOK m_pfnHook = nullptr;
  uint32_t m_dwDefaultCount = 0;

 private:
  S_DRAW_RECORD* m_pHead = nullptr;
  uint16_t m_wIndexCounter = 0;
};

// Writes awStarts[i] = counter + the sum of awCounts[0..i-1] and advances the counter by
// the sum of all sixteen (modulo 2^16).
void AssignRangeStarts(const uint16_t* pCounts, uint16_t* pStarts, uint16_t* pCounter);

}  // namespace zeb2
