// Scene coordinators over bucketed primitive sets: the machinery through which the
// stage, the briefing map, the actors and the effects draw their model objects.
//
// A coordinator draws the model objects of one view in one pass. Each frame it runs
// four steps: begin (with the frame's entry buffer), insert model objects with a
// normalised distance 0..1 (nearest first) and a layer-key offset, build the draw list,
// render (once or several times). Insertion drops each object into one of n distance
// buckets and counts its meshes (the layer entries of a mesh group) per layer key, so
// the build lays the draw list out in place: opaque meshes of key 0..63 front to back,
// then translucent meshes of key 0..63 back to front. Rendering walks the list, begins
// the shader of each run of records that share a layer and draws each mesh through the
// model object's mesh draw.
//
// Nothing is allocated per frame: entries and draw records come from the caller's
// entry buffer, records and draw states from the set's own buffer. Insertions that
// would overrun the entry buffer, the record array or the draw-state array are refused.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/system/math_helpers.h"
#include "engine/scene/model/mesh_draw.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/model/model_object.h"
#include "engine/scene/scene.h"

namespace zeb2 {

class CShader;
class CShaderStateManager;
class IMemoryAllocator;

// Layer keys of a set (the scene's layers).
constexpr uint32_t kPrimSetKeyCount = 64;

// Entry flags.
constexpr uint16_t kPrimSetFlagModeMask = 0x000F;           // shading-mode word of the state manager
constexpr uint16_t kPrimSetFlagNoFog = 0x0010;              // drawn without fog
constexpr uint16_t kPrimSetFlagNoCullOpaque = 0x0020;       // no culling in opaque draws
constexpr uint16_t kPrimSetFlagNoCullTranslucent = 0x0040;  // no culling in translucent draws

// Where an entry's meshes go.
enum : uint16_t {
  kPrimSetModeSplit = 0,        // the group's first (A) meshes opaque, the rest translucent
  kPrimSetModeTranslucent = 1,  // every mesh translucent
  kPrimSetModeOpaque = 2,       // every mesh opaque
};

// Mesh groups an entry draws from: the model data's kind-0 groups or their kind-1
// partners (a shadow-caster group, for example).
enum : uint8_t {
  kPrimSetGroupKind0 = 0,
  kPrimSetGroupKind1 = 1,
};

// Pass kinds of a draw: which culling flag of an entry applies.
enum : uint32_t {
  kPrimSetPassOpaque = 0,
  kPrimSetPassTranslucent = 1,
};

// Engine compare codes of the render states set here.
constexpr uint32_t kPrimSetCompareLessEqual = 3;
constexpr uint32_t kPrimSetCompareGreater = 4;
// Alpha reference of the template render's translucent window.
constexpr uint32_t kPrimSetTranslucentAlphaRef = 100;

// One inserted model object, taken from the frame's entry buffer.
struct S_SG_PRIMSET_ENTRY {
  uint8_t byGroup;    // kPrimSetGroupKind0 / kPrimSetGroupKind1
  uint8_t byVariant;  // the model object's shown group
  uint16_t wMode;     // kPrimSetMode*
  float fDistance;    // 0..1, the sort key
  uint16_t wFlags;    // kPrimSetFlag*
  int16_t nKeyOffset; // added to every mesh's layer key
  const float* pColour;              // modulation colour (r, g, b, a); null: white
  S_DRAW_RECORD* pDrawRecord;        // the model's draw record of this set, or null
  const S_MATRIX44* pNodeMatrix;     // with a draw hook: the model's attached node matrix
  const S_MATRIX44* pMatrices;       // the model's node matrices
  const S_MATRIX44* pParentMatrices; // its parent's node matrices, or null
  void* pOutput;                     // its palette output
  CModelObject* pModel;
  S_SG_PRIMSET_ENTRY* pNext;         // next entry of the bucket
};

// One mesh of the draw list: the layer entry, the layer key it is drawn with (its own
// plus the entry's offset) and the draw state (null when the model's draw hook refused
// the entry: the record is passed over).
struct S_SG_PRIMSET_ITEM {
  const S_MODEL_LAYER_ENTRY* pMesh;
  S_SG_PRIMSET_DRAW_STATE* pState;
  uint32_t dwKey;
};

// Entry-buffer words of the blocks taken from it, even so that every block stays
// 8-byte aligned.
constexpr uint32_t PrimSetWordsOf(size_t cbSize) { return static_cast<uint32_t>((cbSize + 7) / 8 * 2); }
constexpr uint32_t kPrimSetEntryWords = PrimSetWordsOf(sizeof(S_SG_PRIMSET_ENTRY));
constexpr uint32_t kPrimSetDrawRecordWords = PrimSetWordsOf(sizeof(S_DRAW_RECORD));

struct S_SG_PRIMSET_BASE;

// The frame's linear buffer of 32-bit words from which entries and draw records are
// taken. The word at the cursor always holds the count of words taken; a block taken
// starts at the cursor, and the count moves on behind it. Sized by its owner for the
// most a frame holds.
struct S_SG_ENTRY_BUFFER {
  uint32_t* pBase = nullptr;
  uint32_t* pCursor = nullptr;
  uint32_t dwUsed = 0;      // words in use, the count word included
  uint32_t dwCapacity = 0;  // words of the buffer
  S_SG_PRIMSET_BASE* pBegun = nullptr;  // sets whose frame is open on this buffer
};

// Lays the buffer over cbSize bytes of caller memory (the start rounded up to 8 bytes).
void InitEntryBuffer(S_SG_ENTRY_BUFFER* pBuffer, void* pMemory, size_t cbSize);
// Whether dwWords more words fit.
bool EntryBufferHasRoom(const S_SG_ENTRY_BUFFER* pBuffer, uint32_t dwWords);
// The next dwWords words, or null when they do not fit.
uint32_t* TakeEntryWords(S_SG_ENTRY_BUFFER* pBuffer, uint32_t dwWords);
// Takes every word back for the next frame. A set whose frame is still open on the
// buffer (begun, never built) is abandoned first, so nothing keeps pointing into the
// words.
void TakeBackEntryBuffer(S_SG_ENTRY_BUFFER* pBuffer);

// The primitive set. Its buffer is one allocation: the bucket heads, the draw list,
// the draw states.
struct S_SG_PRIMSET_BASE {
  IMemoryAllocator* pAllocator = nullptr;
  S_SG_PRIMSET_ENTRY** ppBuckets = nullptr;  // the buffer's start
  uint32_t dwBucketCount = 0;
  int32_t nEntryCount = -1;  // entries this frame; -1: no frame begun
  uint32_t adwOpaqueCount[kPrimSetKeyCount] = {};
  uint32_t adwTranslucentCount[kPrimSetKeyCount] = {};
  uint32_t dwOpaqueTotal = 0;
  uint32_t dwTranslucentTotal = 0;
  uint32_t dwRecordCapacity = 0;
  S_SG_PRIMSET_ITEM* pRecords = nullptr;
  S_SG_PRIMSET_DRAW_STATE* pDrawStates = nullptr;
  uint32_t dwDrawStatesUsed = 0;
  uint32_t dwDrawStateCapacity = 0;
  uint32_t dwOpaqueStart = 0;  // which opaque records a render draws
  uint32_t dwOpaqueSize = 0;
  uint32_t dwTranslucentStart = 0;
  uint32_t dwTranslucentSize = 0;
  float fBucketScale = 0.0f;  // 1 / (n - 1)
  S_SG_ENTRY_BUFFER* pEntryBuffer = nullptr;
  S_SG_PRIMSET_BASE* pNextBegun = nullptr;  // on the entry buffer's open list
};

// The set over one model-object class. Stage model objects and plain ones share the
// machinery; the class only keeps the two kinds of coordinator apart.
template <class TObject, class TState = S_SG_PRIMSET_DRAW_STATE>
struct S_SG_PRIMSET_BUCKETS : S_SG_PRIMSET_BASE {
  static_assert(std::is_base_of_v<CModelObject, TObject>);
  static_assert(std::is_same_v<TState, S_SG_PRIMSET_DRAW_STATE>, "the mesh draw reads this draw state");
  using Object = TObject;
  using State = TState;
};

// What a render hands to the mesh draws.
struct S_SG_DRAW_CONTEXT {
  S_SG_PRIMSET set{};  // current mesh, draw state and the draw cache
  const S_SG_PRIMSET_DRAW_STATE* pPreviousState = nullptr;
  CModelObject* pModel = nullptr;
  S_MESH_DRAW_CACHE cache;
  uint32_t dwPassKind = kPrimSetPassOpaque;
  uint32_t dwCullMode = 0;  // the device's mode when the range began
};

// --- the set's operations -----------------------------------------------------------------

// Frees a previous buffer, then allocates one for n buckets, r records and d draw
// states and clears it; entry count -1, windows (0, r). False (no buffer) when the
// allocation fails or n is 0.
bool SetupPrimSetBuffers(S_SG_PRIMSET_BASE* pSet, IMemoryAllocator* pAllocator, uint32_t dwBuckets,
                         uint32_t dwRecords, uint32_t dwDrawStates);
// Abandons an open frame and returns the buffer to its allocator.
void ReleasePrimSetBuffers(S_SG_PRIMSET_BASE* pSet);
// Only when no frame is open: counts cleared, the entry buffer kept. Returns whether a
// frame began.
bool BeginPrimSetFrame(S_SG_PRIMSET_BASE* pSet, S_SG_ENTRY_BUFFER* pBuffer);
// Sorted insertion of the model's shown kind-0 group at a distance (clamped to 0..1,
// NaN as 0), mode split. False (nothing changed) without an open frame or when the
// entry buffer, the records or the draw states have no room for it.
bool InsertPrimSetModel(S_SG_PRIMSET_BASE* pSet, CModelObject* pModel, float fDistance, int16_t nKeyOffset,
                        const float* pColour, uint16_t wFlags);
// Insertion at the head of a bucket, unsorted, at distance bucket x scale.
bool PushPrimSetModelAtBucket(S_SG_PRIMSET_BASE* pSet, CModelObject* pModel, uint32_t dwBucket, uint8_t byGroup,
                              uint16_t wMode, uint16_t wFlags, int16_t nKeyOffset, const float* pColour);
// Lays out the draw list of the open frame and closes it.
void BuildPrimSetDrawList(S_SG_PRIMSET_BASE* pSet);
// Closes an open frame without drawing it: its draw records leave the model objects'
// caches and the bucket lists are emptied.
void AbandonPrimSetFrame(S_SG_PRIMSET_BASE* pSet);

// The template render: the opaque window with depth compare less-or-equal, depth test
// on, alpha test and blending off (pass kind 0); the translucent window with alpha test
// and blending on, alpha greater than 100 (pass kind 1).
void RenderPrimSetTemplate(S_SG_PRIMSET_BASE* pSet, CScene* pScene);
// The alpha-reference render: the opaque window with alpha test and blending off, then
// the translucent window with both on and alpha greater than the reference; depth
// states untouched, pass kind 0 for both.
void RenderPrimSetAlphaRef(S_SG_PRIMSET_BASE* pSet, CScene* pScene, uint32_t dwAlphaRef);
// Both windows with alpha test and blending on against the reference, pass kind 0.
void DrawPrimSetAlphaTested(S_SG_PRIMSET_BASE* pSet, CScene* pScene, uint32_t dwAlphaRef);
// The translucent window alone, alpha test and blending on against the reference, pass
// kind 1.
void DrawPrimSetTranslucent(S_SG_PRIMSET_BASE* pSet, CScene* pScene, uint32_t dwAlphaRef);

// Every render draws nothing while a frame is open (its list is not built yet).

// --- the shared draw loop ---------------------------------------------------------------------

// Draws count records: each run of records whose layer has the same shader makes that
// shader current (a failed begin passes the run over) and is drawn pass after pass,
// record after record within a pass (a shader with kFlagDrawPerRecord: every pass per
// record). Records without a draw state are passed over. The device's culling mode is
// as it was afterwards.
void SceneCoordinatorDrawRange(CScene* pScene, S_SG_DRAW_CONTEXT* pContext, const S_SG_PRIMSET_ITEM* pRecords,
                               uint32_t dwCount);

// --- utilities shared with the stage's drawing code -------------------------------------------

// Makes the shader current in the scene: nothing when it already is; else the current
// one ends and the new one begins. True when the new one began (or is none); a shader
// that failed to begin is not made current.
bool SwitchShader(CScene* pScene, CShader* pShader);
// When the value differs from the state manager's mode word: the shadow-loop switch
// is set to 32 (only when it holds another value) and the manager derives its mode
// parameters from the value.
void SetShaderModeValue(CShader* pShader, uint32_t dwValue);
// The node a model's node-table entry names: its stored index when not negative, else
// the remap table's entry for the index with its top bit cleared; -1 beyond either
// table.
int32_t ResolveModelNodeIndex(const S_MODEL_SKELETON* pNodes, uint32_t dwNode, const S_MODEL_SKELETON* pRemap);
// The matrix an object hangs from: its own bound matrix when set; else its parent's
// node matrix of the attach bone (through the parent's bone map) or, without an attach
// bone, of the node its root names; null without a parent or when nothing resolves.
const S_MATRIX44* GetAttachedNodeMatrix(const CModelObject* pModel);
// The bone palette of a layer entry (its first draw record's palette) copied from the
// object's palette output into the state manager's palette, never more than the
// palette holds, and marked for sending. False when there is nothing to copy.
bool UploadBonePalette(const S_MODEL_LAYER_ENTRY* pEntry, const CModelObject* pModel, CShaderStateManager* pManager);

// --- coordinators -----------------------------------------------------------------------------

template <class TSet>
class CSceneCoordinatorTemplate : public ISceneCoordinator {
 public:
  static_assert(std::is_base_of_v<S_SG_PRIMSET_BASE, TSet>);
  using Set = TSet;
  using Object = typename TSet::Object;

  CSceneCoordinatorTemplate() = default;
  CSceneCoordinatorTemplate(const CSceneCoordinatorTemplate&) = delete;
  CSceneCoordinatorTemplate& operator=(const CSceneCoordinatorTemplate&) = delete;
  ~CSceneCoordinatorTemplate() override { ReleasePrimSetBuffers(&m_Set); }

  void Render(CScene* pScene) override { RenderPrimSetTemplate(&m_Set, pScene); }

  TSet& GetPrimSet() { return m_Set; }
  const TSet& GetPrimSet() const { return m_Set; }

 protected:
  TSet m_Set;
};

template <class TSet>
bool SetupSceneCoordinatorBuffers(CSceneCoordinatorTemplate<TSet>* pCoordinator, IMemoryAllocator* pAllocator,
                                  uint32_t dwBuckets, uint32_t dwRecords, uint32_t dwDrawStates) {
  return pCoordinator != nullptr &&
         SetupPrimSetBuffers(&pCoordinator->GetPrimSet(), pAllocator, dwBuckets, dwRecords, dwDrawStates);
}

template <class TSet>
bool SceneCoordinatorBeginFrame(CSceneCoordinatorTemplate<TSet>* pCoordinator, S_SG_ENTRY_BUFFER* pBuffer) {
  return pCoordinator != nullptr && BeginPrimSetFrame(&pCoordinator->GetPrimSet(), pBuffer);
}

// Flags 1: shading mode 1.
template <class TSet>
bool SceneCoordinatorInsertModel(CSceneCoordinatorTemplate<TSet>* pCoordinator, typename TSet::Object* pModel,
                                 float fDistance, int16_t nKeyOffset, const float* pColour) {
  return pCoordinator != nullptr &&
         InsertPrimSetModel(&pCoordinator->GetPrimSet(), pModel, fDistance, nKeyOffset, pColour, 1);
}

// Flags 0.
template <class TSet>
bool SceneCoordinatorInsertModelMode0(CSceneCoordinatorTemplate<TSet>* pCoordinator, typename TSet::Object* pModel,
                                      float fDistance, int16_t nKeyOffset, const float* pColour) {
  return pCoordinator != nullptr &&
         InsertPrimSetModel(&pCoordinator->GetPrimSet(), pModel, fDistance, nKeyOffset, pColour, 0);
}

// Fills every field of an entry; no draw record, no node matrix.
void SceneCoordinatorFillEntry(S_SG_PRIMSET_ENTRY* pEntry, CModelObject* pModel, uint8_t byGroup, uint16_t wMode,
                               uint16_t wFlags, int16_t nKeyOffset, const float* pColour, float fDistance,
                               S_SG_PRIMSET_ENTRY* pNext);

template <class TSet>
bool SceneCoordinatorPushModelAtBucket(CSceneCoordinatorTemplate<TSet>* pCoordinator, typename TSet::Object* pModel,
                                       uint32_t dwBucket, uint8_t byGroup, uint16_t wMode, uint16_t wFlags,
                                       int16_t nKeyOffset, const float* pColour) {
  return pCoordinator != nullptr && PushPrimSetModelAtBucket(&pCoordinator->GetPrimSet(), pModel, dwBucket, byGroup,
                                                             wMode, wFlags, nKeyOffset, pColour);
}

template <class TSet>
void SceneCoordinatorBuildDrawList(CSceneCoordinatorTemplate<TSet>* pCoordinator) {
  if (pCoordinator != nullptr) BuildPrimSetDrawList(&pCoordinator->GetPrimSet());
}

template <class TSet>
void SceneCoordinatorAbandonFrame(CSceneCoordinatorTemplate<TSet>* pCoordinator) {
  if (pCoordinator != nullptr) AbandonPrimSetFrame(&pCoordinator->GetPrimSet());
}

}  // namespace zeb2
