// The game's one object for effects: the engine's effect system over the hub's own
// heap, its display lists and worker channels, the thirteen effect shaders, the two
// effect texture sets, the fixed tables and the 291 effect types with their pre-made
// instances. Made once at start-up from the game heap, reached through one global
// pointer and kept until shut-down. It starts, moves and stops effects for the rest of
// the game; starting an effect never allocates, since every instance is made at
// start-up.
//
// Handles: an effect type in the low 16 bits, an instance index in the high 16 bits;
// an index at or beyond the type's instance count names nothing.
#pragma once

#include <cstdint>

#include "effect/effect_files.h"
#include "effect/effect_operate_manager.h"
#include "effect/normal_effect_object.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/math_helpers.h"
#include "engine/system/safe_memory_allocator.h"

namespace zeb2 {
class CDX9EffectDisplayList;
class CDX9TexContext;
class CEffectChannel;
class CEffectSystem;
class CMaterialShaderTable;
class IEffectShader;
class IMemoryAllocator;
class IModelAttachment;
}  // namespace zeb2

// The hub's flags word.
inline constexpr uint32_t kEffectHubChannels = 1u << 1;    // the worker channels carry the effect work
inline constexpr uint32_t kEffectHubRestarting = 1u << 2;  // a restart is in progress
inline constexpr uint32_t kEffectHubStartup = 1u << 3;     // the start-up loading runs

inline constexpr uint32_t kEffectHubHeapSize = 12544080;
inline constexpr uint32_t kEffectShaderSlotNone = 64;
inline constexpr uint32_t kEffectDisplayListCount = 5;
// The shader kind the effect shaders take in the material shader table.
inline constexpr uint32_t kEffectShaderKind = 8;

// Handles.
inline constexpr uint32_t kEffectInstanceNone = 0xFFFF;
inline constexpr uint32_t kEffectHandleNone = 0xFFFFFFFFu;
constexpr uint32_t MakeEffectHandle(uint32_t dwType, uint32_t dwInstance) {
  return (dwType & 0xFFFFu) | (dwInstance << 16);
}
constexpr uint32_t GetEffectHandleType(uint32_t dwHandle) { return dwHandle & 0xFFFFu; }
constexpr uint32_t GetEffectHandleInstance(uint32_t dwHandle) { return dwHandle >> 16; }

class CEffectHub {
 public:
  // Allocates and constructs the hub in the game heap (16-byte aligned) and sets the
  // global pointer; null, and the pointer null, when the heap has no room. A hub that
  // exists is returned as it is.
  static CEffectHub* Create();
  // Release, the destructor, the block back to the game heap, the pointer cleared.
  static void Destroy();

  // --- start-up steps, each true on success ---------------------------------------
  bool LoadEffectTextures();
  bool CreateHeap();
  bool CreateEffectSystem();
  bool LoadEffectTables();
  bool LoadEffectDefinitions();

  // The loaders' work over files already in memory (the loaders' own buffers, or
  // tests' and fuzzers' bytes): each checks the index against its data before it
  // reads an item, and a failure keeps nothing. The tables are copied into the hub
  // heap; the other readers keep no reference to the bytes.
  bool ReadEffectTextures(const uint8_t* pIndex, uint32_t dwIndexSize, const uint8_t* pData, uint32_t dwDataSize);
  bool ReadEffectTables(const uint8_t* pIndex, uint32_t dwIndexSize, const uint8_t* pData, uint32_t dwDataSize);
  bool ReadEffectDefinitions(const uint8_t* pIndex, uint32_t dwIndexSize, const uint8_t* pData,
                             uint32_t dwDataSize);
  bool ReadEffectShaders(zeb2::CMaterialShaderTable* pTable, const uint8_t* pIndex, uint32_t dwIndexSize,
                         const uint8_t* pData, uint32_t dwDataSize);

  // --- battle set-up ----------------------------------------------------------------
  // The effect shader pack chosen by the recorded pixel-shader major version, its
  // thirteen items built and appended to the table as shader kind 8.
  bool LoadEffectShaders(zeb2::CMaterialShaderTable* pTable);
  // Lets the effect shader pack go (the battle's end).
  void ReleaseEffectShaderFiles();
  bool CreateDisplayLists();
  void ReleaseDisplayLists();
  bool CreateChannels();
  void ReleaseChannels();

  // --- shut-down --------------------------------------------------------------------
  void ReleaseEffectDefinitions();
  void ReleaseEffectTextures();
  void ReleaseEffectTables();
  // Definitions, textures, tables, the effect system and the heap region.
  void Release();

  // --- play and stop ----------------------------------------------------------------
  // An idle instance (lowest first), else the type's round-robin one; a handle with
  // index 0xFFFF for a type without instances or above 290. Changes no instance.
  uint32_t FindInstance(uint32_t dwType);
  // FindInstance, then the instance's running bit set and its handle stored (pHandle
  // may be null); null when the handle names nothing.
  Effect::CNormalEffectObject* TakeInstance(uint32_t dwType, uint32_t* pdwHandle);
  // Takes an instance and starts it at the position.
  bool PlayEffectInstance(uint32_t dwType, const S_VECTOR4& vPosition, float fScale, uint32_t dwOptions,
                          uint32_t* pdwHandle);
  // A burst of new particles on the type's first instance, which is not rewound.
  bool PlayEffect(uint32_t dwType, const S_VECTOR4& vPosition, const S_VECTOR4* pSecond, uint32_t dwBurst);
  bool PlayEffectMatrix(uint32_t dwType, const S_MATRIX44& mPlacement, uint32_t dwBurst);
  // Takes an instance, attaches it to the owner's node and starts it.
  bool AttachEffect(uint32_t dwType, zeb2::IModelAttachment* pOwner, uint32_t dwNode, const S_VECTOR4* pOffset,
                    float fScale, uint32_t* pdwHandle);
  void StopInstance(uint32_t dwHandle, uint8_t byFade);
  void DetachInstance(uint32_t dwHandle, uint8_t byFade);
  Effect::CNormalEffectObject* GetNormalEffectObject(uint32_t dwHandle);
  // Every running instance attached to the owner loses it (detached at once, or
  // through the operate manager while a worker holds it). A null owner matches none.
  void StopEffectsOfOwner(const void* pOwner);

  // --- what the rest of the hub and the tests read ------------------------------------
  uint32_t GetFlags() const { return m_dwFlags; }
  void SetFlags(uint32_t dwFlags) { m_dwFlags = dwFlags; }
  zeb2::CEffectSystem* GetEffectSystem() const { return m_pSystem; }
  zeb2::IMemoryAllocator* GetHeap() { return m_pHeapRegion != nullptr ? &m_Heap : nullptr; }
  const void* GetHeapRegion() const { return m_pHeapRegion; }
  zeb2::CDX9TexContext* GetTextureSet(uint32_t i) const { return i < 2 ? m_apTextureSet[i] : nullptr; }
  const Effect::CEffectFixTables& GetTables() const { return m_Tables; }
  uint32_t GetInstanceCount(uint32_t dwType) const {
    return dwType < Effect::kEffectTypeCount ? m_adwInstanceCount[dwType] : 0;
  }
  Effect::CNormalEffectObject* const* GetInstances(uint32_t dwType) const {
    return dwType < Effect::kEffectTypeCount ? m_appInstances[dwType] : nullptr;
  }
  uint32_t GetCursor(uint32_t dwType) const { return dwType < Effect::kEffectTypeCount ? m_adwCursor[dwType] : 0; }
  uint32_t GetShaderSlot(uint32_t k) const { return k < Effect::kEffectShaderCount ? m_adwShaderSlot[k] : 64; }
  zeb2::CDX9EffectDisplayList* GetDisplayList(uint32_t dwSet, uint32_t k) const {
    return dwSet < 2 && k < kEffectDisplayListCount ? m_apDisplayList[dwSet][k] : nullptr;
  }
  zeb2::CEffectChannel* GetChannel(uint32_t c) const { return c < 2 ? m_apChannel[c] : nullptr; }
  Effect::CEffectOperateManager* GetOperateManager() { return &m_OperateManager; }

 private:
  CEffectHub();
  ~CEffectHub();
  CEffectHub(const CEffectHub&) = delete;
  CEffectHub& operator=(const CEffectHub&) = delete;

  // The job's device hand-over around device work, except while starting up or
  // restarting.
  void BeginDeviceWork() const;
  void EndDeviceWork() const;
  // The instance a handle names, or null.
  Effect::CNormalEffectObject* InstanceOf(uint32_t dwHandle) const;
  // Keeps the two hub-heap buffers when they hold valid tables, else frees them.
  bool KeepEffectTables(uint8_t* pIndex, uint32_t dwIndexSize, uint8_t* pData, uint32_t dwDataSize);
  // Frees what a failed definitions load made.
  void FreeInstances();

  uint32_t m_dwFlags = 0;
  zeb2::CEffectSystem* m_pSystem = nullptr;
  zeb2::CEffectChannel* m_apChannel[2] = {};
  zeb2::CDX9EffectDisplayList* m_apDisplayList[2][kEffectDisplayListCount] = {};
  uint32_t m_adwShaderSlot[Effect::kEffectShaderCount];
  // Beside each slot: the effect-shader face of the shader it names (items 1 to 4),
  // which the display lists take.
  zeb2::IEffectShader* m_apSlotEffectShader[Effect::kEffectShaderCount] = {};
  zeb2::CDX9TexContext* m_apTextureSet[Effect::kEffectTextureSetCount] = {};
  Effect::CNormalEffectObject** m_appInstances[Effect::kEffectTypeCount] = {};
  // The count each type's array holds (0 without an array).
  uint32_t m_adwInstanceCount[Effect::kEffectTypeCount] = {};
  uint32_t m_adwCursor[Effect::kEffectTypeCount] = {};
  uint8_t* m_pFixIndex = nullptr;
  uint8_t* m_pFixData = nullptr;
  Effect::CEffectFixTables m_Tables;
  Effect::CEffectOperateManager m_OperateManager;
  void* m_pHeapRegion = nullptr;
  zeb2::CSafeMemoryAllocator m_Heap;
  uint8_t* m_pShaderIndex = nullptr;
  uint8_t* m_pShaderData = nullptr;
  zeb2::CByteArrayInputStream m_ShaderStream;
};

// The hub, or null.
CEffectHub* GetEffectHub();

// True when the instance has an engine object and its running bit is set.
bool IsNormalEffectPlaying(const Effect::CNormalEffectObject* pInstance);
