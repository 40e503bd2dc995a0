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

#include "effect/action_effect_world_impl.h"
#include "effect/actions/action_effect_manager.h"
#include "effect/billboard/bb_effect_manager.h"
#include "effect/billboard/custom_particle_manager.h"
#include "effect/billboard/wb_draw_manager.h"
#include "effect/bullet_effect_manager.h"
#include "effect/core/effect_files.h"
#include "effect/core/effect_game_allocator.h"
#include "effect/effect_operate_manager.h"
#include "effect/normal_effect_object.h"
#include "effect/weather/effect_render_target.h"
#include "effect/weather/weather_manager.h"
#include "effect/trail_hub_services_impl.h"
#include "effect/trails/locus_effect_manager.h"
#include "effect/stage/item_effect_manager.h"
#include "effect/stage/stage_effect_manager.h"
#include "engine/effect/effect_data.h"
#include "engine/effect/object/effect_share_level.h"
#include "engine/effect/object/effect_spawn_budget.h"
#include "engine/effect/object/effect_work_budget.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/math_helpers.h"
#include "engine/system/safe_memory_allocator.h"

namespace zeb2 {
class CBattleLightSet;
class CEffect;
class CDX9EffectDisplayList;
class CDX9TexContext;
class CEffectChannel;
class CEffectObject;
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

// The views a battle draws: view 1 only in split-screen play.
inline constexpr uint32_t kEffectViewCount = 2;
// The hub's update step, in seconds.
inline constexpr float kEffectTimeStep = 1.0f / 60.0f;
inline constexpr uint32_t kShimmerConstantCount = 14;
// The pack item of the shimmer shader the shimmer constants are written into.
inline constexpr uint32_t kShimmerShaderItem = 4;

// The spawn tries the effects of all running instances take together in one frame: the
// spawns made outside the steps since the last update (bursts on an instance, taken as
// the game asks for them) and the steps of the update. The steps share what the bursts
// left by what each effect is likely to ask (zeb2::CEffectSpawnShare): while the frame
// holds every want, nothing is cut; once it does not, the largest wants are cut first.
// Each effect also keeps its own bound (kEffectSpawnsPerUpdate). A sample effect takes
// a try or two in a step and one a burst; a release build takes a few milliseconds of
// the two workers' time for this many tries of the cheapest particles.
inline constexpr uint32_t kEffectHubSpawnsPerFrame = 1u << 16;
// The most of a frame kept from the bursts for the steps of the next update (while they
// want it): bursts may take the rest.
inline constexpr uint32_t kEffectHubStepReserveMost = kEffectHubSpawnsPerFrame / 2;

// The terms the effects of all running instances spend together in one frame on their
// particles' steps, spawn tries and records' steps (engine/effect/object/
// effect_work_budget.h). Each effect asks the more of what its updates ask, held at
// their peaks (S_EFFECT_WORK_BUDGET::Demand), and what its step costs with its units
// full (S_EFFECT_WORK_BUDGET::qwMost). While the asks fit, each effect is allowed its
// ask and a part of what is left by its ask, room for an update that asks more than the
// last (a burst); once they pass the frame's terms, the largest are cut to one level, as
// far as needed. No effect is allowed more than kEffectWorkPerUpdate. A release build
// spends up to about 1.7 ns of one core on a term (a stream of immediates; noise, random
// draws and matrices less): about 5 ms on the frame's terms, which the hub's two effect
// workers share. Every instance of every sample type running at its most, with bursts,
// asks about 1.0 to 1.2 M (1.3 ms), one sample effect's update up to about 14,000; at
// 2 M terms a frame a crowd of all of them cut the fireworks' bursts.
inline constexpr uint32_t kEffectHubWorkPerFrame = 3u << 20;

// The share of the frame's terms among the running effects, from their asks: Add each,
// Settle once with a callback that hands every ask again (called only when the asks
// pass the frame's terms), then Allow gives each effect's allowance. The same asks give
// the same allowances whatever order they come in, and the allowances add up to no more
// than the frame's terms.
class CEffectHubWorkShare {
 public:
  explicit CEffectHubWorkShare(uint64_t qwFrame = kEffectHubWorkPerFrame) : m_qwFrame(qwFrame) {}
  // An effect's ask: what its updates ask, and what its step costs with its units full.
  static uint64_t Ask(uint64_t qwAsked, uint64_t qwMost) {
    const uint64_t q = qwMost > qwAsked ? qwMost : qwAsked;
    return q < zeb2::kEffectWorkPerUpdate ? q : zeb2::kEffectWorkPerUpdate;
  }
  static uint64_t Ask(const zeb2::S_EFFECT_WORK_BUDGET& budget) { return Ask(budget.Demand(), budget.qwMost); }
  void Add(uint64_t qwAsk) { m_qwAsked += qwAsk; }
  template <typename ForEachAsk>
  void Settle(ForEachAsk&& forEach) {
    if (m_qwAsked <= m_qwFrame) {
      m_qwSpare = m_qwFrame - m_qwAsked;
      return;
    }
    m_qwLevel = zeb2::EffectShareCutLevel(m_qwFrame, zeb2::kEffectWorkPerUpdate, [&](auto&& f) {
      forEach([&](uint64_t qwAsk) { f(qwAsk, 1); });
    });
    m_bOver = true;
  }
  uint32_t Allow(uint64_t qwAsk) const {
    uint64_t n;
    if (m_bOver) {
      n = qwAsk < m_qwLevel ? qwAsk : m_qwLevel;
    } else {
      // Its part of what is left, by its ask (rounded down: the sum stays within the
      // frame; spare and asks below 2^32, so the product fits).
      n = qwAsk + (m_qwAsked != 0 ? m_qwSpare * qwAsk / m_qwAsked : m_qwSpare);
    }
    return static_cast<uint32_t>(n < zeb2::kEffectWorkPerUpdate ? n : zeb2::kEffectWorkPerUpdate);
  }
  // Whether the asks passed the frame's terms.
  bool IsOver() const { return m_bOver; }

 private:
  uint64_t m_qwFrame;
  uint64_t m_qwAsked = 0;
  uint64_t m_qwSpare = 0;
  uint64_t m_qwLevel = 0;
  bool m_bOver = false;
};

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
  // A definition the effect reader refuses is told on stderr (its type, the check that
  // refused it and its entry of the pack) and makes no instances: its type plays
  // nothing, and the other types load and play as they would without it. So is a type
  // whose instances the hub heap cannot hold beside the others': the largest such are
  // left out (the line says what they asked and what was left), as few as can be.
  bool ReadEffectDefinitions(const uint8_t* pIndex, uint32_t dwIndexSize, const uint8_t* pData,
                             uint32_t dwDataSize);
  // The definitions the last read refused, or left without instances for want of heap.
  uint32_t GetRefusedDefinitionCount() const { return m_dwRefusedDefinitions; }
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

  // --- the battle ---------------------------------------------------------------------
  // The battle's set-up on the load job: the effect shaders into the battle's shader
  // table, the display lists, the camera, then every manager's set-up. False, with
  // nothing else set up, when the shaders do not load.
  bool BeginBattle(zeb2::CMaterialShaderTable* pTable);
  // Entering the playing phases: slot 1's screen-copy textures and the billboard
  // objects. Touches no channel.
  void BeginPlay();
  // The set-up battle back to its starting state, shaders kept.
  bool RestartBattle();
  bool EndBattle();
  // The frame's update of every manager, then of the normal effects.
  bool Update();
  // Every running instance advanced one step: on the workers while flags bit 1 is set,
  // else at once.
  void UpdateNormalEffects();
  // The running instances registered into the view's display list 0. Views other than
  // 0 and 1 submit nothing.
  bool SubmitView(uint32_t dwView);
  // Last in the view's draw: the normal effects, the weather, trails and custom
  // particles. Nothing for another view or without a set-up battle.
  bool DrawView(uint32_t dwView);
  void DrawNormalEffects(uint32_t dwView);
  // The effect system's camera from the default block (far plane of the first call),
  // and every instance reset.
  bool ResetEffectCamera();
  // The shimmer shader's fourteen constants for this frame.
  void UpdateShimmerConstants();
  // The effect shader slot a display list (0 to 4) draws with: 1, 1, 2, 3, 4; else 0.
  static uint32_t GetDisplayListShaderSlot(uint32_t dwList);
  // Every instance's handed-to-worker bit cleared (the frame's last view is drawn),
  // once the workers have finished a frame still posted to them.
  void ClearPostedFlags();
  // Around spawns made on an instance's effects outside their steps (a burst), on the
  // main thread: Begin gives each effect its part of what the frame has left for such
  // spawns, within the effect's own bound; End counts what they took against the frame
  // and tells a burst the frame cut.
  void BeginOutsideSpawns(zeb2::CEffectObject* pObject);
  void EndOutsideSpawns(zeb2::CEffectObject* pObject, uint32_t dwType);
  // The tries taken outside the steps since the last update, and what such spawns may
  // still take before the next.
  uint32_t GetOutsideSpawnTries() const { return m_dwOutsideSpawnTries; }
  uint32_t GetOutsideSpawnRoom() const;
  // How the last update shared its steps' tries; the tries of the frame before it (its
  // bursts and its steps); whether a cut was told in this battle.
  const zeb2::CEffectSpawnShare& GetSpawnShare() const { return m_SpawnShare; }
  uint64_t GetLastFrameSpawnTries() const { return m_nLastFrameSpawnTries; }
  bool HasToldSpawnCut() const { return m_bToldSpawnCut; }

  // The places the battle services call around the hub's own steps.
  void SubmitTrails(uint32_t dwView);
  void SubmitCustomParticles(uint32_t dwView);
  void ReleaseBillboards();
  void CreateSecondMemberResources();
  void SetupEffectTargets(void* pCaptureTarget);
  void ReleaseEffectTargets();
  // The two steps that rebuild the device resources after a device reset (flags bit 2
  // set around them by the caller).
  void ReleaseDeviceResources();
  void RestoreDeviceResources();

  // The battle's light set, whose per-view records are the views' fog blocks; null
  // draws without fog.
  void SetViewLightSet(const zeb2::CBattleLightSet* pLights) {
    m_pViewLights = pLights;
    m_ClothDraw.SetViewLightSet(pLights);
  }
  // Called with each step's name as it runs (null: none): the order of the steps,
  // including the managers' places, for diagnosis and tests.
  using PFN_STEP_OBSERVER = void (*)(const char* pszStep, uint32_t dwArgument);
  void SetStepObserver(PFN_STEP_OBSERVER pfn) { m_pfnStepObserver = pfn; }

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
  // The hub heap as the instances' engine objects use it (noting what a load asks).
  zeb2::IMemoryAllocator* GetInstanceHeap() { return m_pHeapRegion != nullptr ? &m_InstanceHeap : nullptr; }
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
  Effect::CCustomParticleManager* GetCustomParticles() { return &m_CustomParticles; }
  Effect::CBBEffectManager* GetBillboards() { return &m_Billboards; }
  Effect::CWeatherEffectManager* GetWeather() { return &m_Weather; }
  Effect::CEffectRenderTarget* GetEffectRenderTarget() { return &m_RenderTarget; }
  Effect::CLocusEffectManager* GetTrails() { return &m_Trails; }
  Effect::CActionEffectManager* GetActionEffects() { return &m_ActionEffects; }
  Effect::CWBDrawManager* GetClothDraw() { return &m_ClothDraw; }
  // What the managers that draw without effect data draw with: the battle's shader
  // table with the hub's slots, the first effect texture set and the hub heap.
  Effect::S_EFFECT_DRAW_RESOURCES GetDrawResources();
  uint32_t GetFrameCounter() const { return m_dwFrameCounter; }
  Effect::CStageEffectManager* GetStageEffectManager() { return &m_StageEffects; }
  Effect::CItemEffectManager* GetItemEffectManager() { return &m_ItemEffects; }
  Effect::CBulletEffectManager* GetProjectiles() { return &m_Projectiles; }
  bool IsBattleReady() const { return m_byBattleReady != 0; }
  const float* GetShimmerConstants() const { return m_afShimmer; }
  // The default camera block: field of view, near, far, viewport left, top, width and
  // height.
  const float* GetCameraBlock() const { return m_afCameraBlock; }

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
  // Frees one type's instances (those made) and its array.
  void FreeTypeInstances(uint32_t dwType);
  // What making one type's instances came to in a definitions load.
  struct S_TYPE_INSTANCES {
    zeb2::CEffectData* pDefinition = nullptr;  // null: no instances asked, or refused
    bool bMade = false;
    bool bLeftOut = false;
    // The bytes the instances hold (made), or at least need (asked before a refusal).
    uint64_t nNeed = 0;
    // The refusal: the block refused, the instance asking it, and the heap's free bytes
    // and largest free block when the type began.
    uint64_t nRefused = 0;
    uint32_t dwRefusedInstance = 0;
    uint32_t dwLeft = 0;
    uint32_t dwLargestFree = 0;
  };
  // The type's dwCount instances of the definition, from the instance heap: true when
  // all are made; else none are kept and pType says what they asked.
  bool MakeInstances(uint32_t dwType, zeb2::CEffectData* pDefinition, uint32_t dwCount, S_TYPE_INSTANCES* pType);
  // After types that did not fit: the largest types are left out until the others fit,
  // which are then made; every type left out is told on stderr.
  void FitTypesInHeap(S_TYPE_INSTANCES (&aTypes)[Effect::kEffectTypeCount]);
  // One line on stderr for a type left without instances: made and freed to make room
  // (nShortBy: what the others lacked), or refused a block (nShortBy 0).
  void TellTypeLeftOut(uint32_t dwType, const S_TYPE_INSTANCES& type, uint64_t nShortBy) const;
  // One line on stderr for a definition the reader refused.
  static void TellRefusedDefinition(uint32_t dwType, const Effect::S_EFFECT_PACK_ITEM& item,
                                    const zeb2::S_EFFECT_DATA_REFUSAL& refusal);
  // One line on stderr, once a battle, for the first effect the frame's spawn tries cut
  // (its "step" or a "burst"), given dwGiven of them; bFrameShort: the frame's effects
  // asked for more than it holds.
  void TellSpawnCut(uint32_t dwType, const char* pszWhat, uint32_t dwGiven, bool bFrameShort);
  // Instances to the two channels alternately, in type and instance order.
  void AssignChannels();
  // What each instance's effects cut of their work since the last frame, told on stderr
  // once for each type; on the main thread before any instance goes to a worker.
  void TellNormalEffectWorkCuts();
  // f(effect) for every effect of the running instances, in type and instance order.
  template <typename F>
  void ForEachRunningEffect(F&& f);
  void Step(const char* pszStep, uint32_t dwArgument = 0) const {
    if (m_pfnStepObserver != nullptr) m_pfnStepObserver(pszStep, dwArgument);
  }
  // The view's camera, fog block and light summary; false when the view has no camera.
  struct S_VIEW_SOURCE;
  bool GetViewSource(uint32_t dwView, S_VIEW_SOURCE* pSource) const;
  // Opens a frame with the list on both channels.
  void StartChannelFrames(zeb2::CDX9EffectDisplayList* pList);
  void EndChannelFrames();
  // Waits until both workers have finished the frames posted to them.
  void WaitForWorkers();
  // When work was posted and not yet collected: waits for the workers, then gives the
  // instances back to the main thread.
  void CollectWorkers();

  // --- the managers' places, in the order the battle steps run them ----------------
  void ResetProjectileRecords();      // the 100 projectile records empty (W4.43)
  void ResetItemRecords();            // the 60 item records empty (W4.41)
  void SetupTrails();                 // trail manager battle set-up (W4.39)
  void EndTrails();                   // trail manager battle end (W4.39)
  void ResetActionEffects();          // action-effect manager reset (W4.42)
  void EndActionEffects();            // action-effect manager battle end (W4.42)
  void ResetStageEffects();           // stage effect manager reset, handle words none (W4.41)
  void LoadWeather();                 // weather manager load, in the device hand-over (W4.40)
  void ReleaseWeather();              // weather manager release (W4.40)
  void CreateEffectRenderTarget();    // the effect render target (W4.40)
  void ReleaseEffectRenderTarget();   // (W4.40)
  void SetupCustomParticles();        // custom particle manager battle set-up
  void EndCustomParticles();          // custom particle manager battle end
  void CreateBillboards();            // the billboard objects
  void CreateClothDraw();             // the cloth-model draw pass's coordinator and scratch list
  void ReleaseClothDraw();            // their release
  void UpdateTrails();                // (W4.39)
  void UpdateActionEffects();         // (W4.42)
  void UpdateStageEffects();          // the update and, outside time stop, its further steps (W4.41)
  void UpdateWeather();               // (W4.40)
  void UpdateProjectiles();           // (W4.43)
  void UpdateItemEffects();           // (W4.41)
  void AdvanceLinkEffects();          // the active link effects' frame counters
  void WriteShimmerConstants();       // into slot 4's shimmer shader (W4.38)
  bool IsEffectRenderTargetReady();   // (W4.40)
  void DrawWeather(uint32_t dwView);  // the view's weather and its current weather set (W4.40)
  void DrawEffectRenderTarget(uint32_t dwView);  // the render target's output (W4.40)
  void DrawTrails(uint32_t dwView);   // (W4.39)
  void DrawCustomParticles(uint32_t dwView);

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
  Effect::CCustomParticleManager m_CustomParticles;
  Effect::CBBEffectManager m_Billboards;
  Effect::CWBDrawManager m_ClothDraw;
  Effect::CWeatherEffectManager m_Weather;
  Effect::CEffectRenderTarget m_RenderTarget;
  // The sword trails, which reach the hub through their own face of it.
  CTrailHubServices m_TrailServices{this};
  Effect::CLocusEffectManager m_Trails{&m_TrailServices};
  Effect::CActionEffectManager m_ActionEffects{Effect::GetRunningActionEffectWorld()};
  void* m_pHeapRegion = nullptr;
  zeb2::CSafeMemoryAllocator m_Heap;
  Effect::CEffectNotingAllocator m_InstanceHeap;
  uint8_t* m_pShaderIndex = nullptr;
  uint8_t* m_pShaderData = nullptr;
  zeb2::CByteArrayInputStream m_ShaderStream;
  // The battle's shader table the effect shaders were added to (null outside a battle).
  zeb2::CMaterialShaderTable* m_pShaderTable = nullptr;
  const zeb2::CBattleLightSet* m_pViewLights = nullptr;
  uint32_t m_dwFrameCounter = 0;
  uint32_t m_dwRefusedDefinitions = 0;
  uint8_t m_byBattleReady = 0;
  // The default camera block; its far plane is chosen once.
  bool m_bCameraBlockMade = false;
  float m_afCameraBlock[7] = {};
  float m_afShimmer[kShimmerConstantCount] = {};
  PFN_STEP_OBSERVER m_pfnStepObserver = nullptr;
  // Work was posted to the channels and no view's draw has collected it yet.
  bool m_bWorkersHold = false;
  // The types whose effects' cut work was told on stderr (once for each type), and the
  // count of budgets holding cuts when the hub last collected them.
  bool m_abWorkCutTold[Effect::kEffectTypeCount] = {};
  uint32_t m_dwWorkCutsSeen = 0;
  // The frame's spawn tries: the steps' shares of the last update, what the spawns
  // outside the steps took since, what they leave for the next update's steps, and
  // whether a cut was told in this battle.
  zeb2::CEffectSpawnShare m_SpawnShare;
  uint32_t m_dwOutsideSpawnTries = 0;
  uint32_t m_dwStepReserve = 0;
  uint64_t m_nLastFrameSpawnTries = 0;
  bool m_bToldSpawnCut = false;
  Effect::CStageEffectManager m_StageEffects;
  Effect::CItemEffectManager m_ItemEffects;
  Effect::CBulletEffectManager m_Projectiles{this};
};

// The hub, or null.
CEffectHub* GetEffectHub();

// True when the instance has an engine object and its running bit is set.
bool IsNormalEffectPlaying(const Effect::CNormalEffectObject* pInstance);
