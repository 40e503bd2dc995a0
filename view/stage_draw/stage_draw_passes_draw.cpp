// The drawing half of the stage passes: the coordinators, their frame stacks, the two
// model-object pools and the draw-record buffers; the passes that fill them from the
// decisions of stage_draw_passes.cpp, the effect slots, and the stage draw in its pass
// order with the water reflection.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/shader/shader_file.h"
#include "engine/shader/water_shader.h"
#include "engine/scene/material_shader_table.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/scene.h"
#include "view/stage_draw/stage_draw_passes.h"
#include "view/stage_draw/stage_render_utils.h"
#include "view/core/view_effect_services.h"
#include "view/core/view_stage_services.h"

namespace {

// Frame header words each pushed frame takes from its stack.
constexpr uint32_t kFrameWords = 4;
// No stack of a pass grows beyond this.
constexpr uint64_t kStackLimit = 4u << 20;
// Coordinator records and draw states per view: the entry capacity of one or two
// players.
constexpr uint32_t kEntryCapacityOne = 2048;
constexpr uint32_t kEntryCapacityTwo = 1024;
constexpr uint32_t kReflectionClear = 0xff602020u;
// Added to the w of the clip-space plane, so its effect grows with clip w: at w = 100 the plane
// lies 1.8 units lower than the water.
constexpr float kClipOffset = 0.018f;
// Widens the mirror camera's field, so the reflection covers more than the view itself shows.
constexpr float kReflectionFieldScale = 1.333f;
// Starting pose for a node copy when the piece brings no node matrices of its own.
constexpr S_MATRIX44 kIdentityMatrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Shader-table slots of the stage passes (indices into the stage shader slots).
constexpr uint32_t kSlotsBase[] = {0, 6, 5, 11};
// With the base and animated lists this covers slots 0 to 11 once each. A slot in no list would
// not be bound by these passes.
constexpr uint32_t kSlotsWater[] = {1, 7};
constexpr uint32_t kSlotsAnimated[] = {2, 3, 4, 8, 9, 10};
constexpr uint32_t kWaterShaderSlot = 7;
constexpr uint32_t kCullClockwise = 2;
// Add, source alpha, inverse source alpha.
constexpr uint32_t kBlendAddAlpha = 0x14510400u;

// Materials 12, 14 to 18 and 20 to 32 carry effects by themselves, 0 to 11 only with the piece's
// flag. 13, 19 and anything above 32 never do, whatever the flag says.
bool IsEffectMaterial(uint32_t m, bool bEffectFlag) {
  if (m == 12 || (m >= 14 && m <= 18) || (m >= 20 && m <= 32)) return true;
  return m <= 11 && bEffectFlag;
}

// The first word of the shader's variant record (its key-6 record) is 3.
bool IsReflectingWaterVariant(const zeb2::CWaterShaderBase* pShader) {
  // The record must hold at least the four bytes read below; a shorter one counts as not
  // reflecting.
  if (pShader == nullptr || pShader->GetKey6Working() == nullptr || pShader->GetLibrary() == nullptr ||
      pShader->GetLibrary()->GetKeyRecordSize(6) < sizeof(int32_t)) {
    return false;
  }
  int32_t nWord = 0;
  std::memcpy(&nWord, pShader->GetKey6Working(), sizeof(nWord));
  return nWord == 3;
}

}  // namespace

// Takes the entry count before the push as the bucket, so the bucket follows the order of
// submission instead of a sort value: with 5 entries present the next one goes to bucket 5. Once
// the count passes the last bucket, further entries share it. A negative count is refused, because
// the cast to unsigned would turn it into the last bucket.
bool SubmitToStageCoordinator(CStageCoordinator* pCoordinator, CStageModelObject* pObject, uint8_t byGroup,
                              uint16_t wFlags, int16_t nKeyOffset, const float* pColour) {
  if (pCoordinator == nullptr || pObject == nullptr) return false;
  const int32_t nEntries = pCoordinator->GetPrimSet().nEntryCount;
  if (nEntries < 0) return false;
  const uint32_t dwBucket = std::min<uint32_t>(static_cast<uint32_t>(nEntries), kStageCoordinatorBuckets - 1);
  return zeb2::SceneCoordinatorPushModelAtBucket(pCoordinator, pObject, dwBucket, byGroup, zeb2::kPrimSetModeSplit,
                                                 wFlags, nKeyOffset, pColour);
}

CStageDrawPasses::~CStageDrawPasses() {
  ReleaseDrawBuffers();
  ReleaseReflectionTarget();
}

void CStageDrawPasses::ReleaseReflectionTarget() {
  if (m_pReflection != nullptr) zeb2::CDX9System::ReleaseResource(m_pReflection);
  m_pReflection = nullptr;
}

// Builds the whole set or nothing: bOk stops every loop at the first failure, and the partial set
// is then released. m_Mode and m_Params must be filled beforehand, as they fix the capacities and
// stack sizes. Per view there are five stage coordinators, two model coordinators, seven stacks
// and one scratch block for each parity, all indexed as view times count plus number.
bool CStageDrawPasses::CreateDrawBuffers(const S_STAGE_DRAW_CONTEXT& context, int nViews, bool bWater,
                                         bool bReflectGround) {
  ReleaseDrawBuffers();
  m_Context = context;
  m_nViews = std::clamp(nViews, 1, kViews);
  m_bWater = bWater;
  m_bReflectGround = bReflectGround;
  // Two views of 1024 entries together take as many as one view of 2048.
  const uint32_t dwEntries = m_Mode.bTwoPlayer ? kEntryCapacityTwo : kEntryCapacityOne;
  bool bOk = context.pAllocator != nullptr;
  for (int v = 0; v < m_nViews && bOk; ++v) {
    for (int k = 0; k < 5 && bOk; ++k) {
      bOk = SetupStageCoordinatorBuffers(&m_aStage[v * 5 + k], context.pAllocator, dwEntries, dwEntries);
      m_aStage[v * 5 + k].m_dwAlphaRef = kStageOpaqueAlphaRef;
    }
    for (int k = 0; k < 2 && bOk; ++k) {
      bOk = SetupStageCoordinatorBuffers(&m_aModel[v * 2 + k], context.pAllocator, dwEntries, dwEntries);
      m_aModel[v * 2 + k].m_dwAlphaRef = kStageOpaqueAlphaRef;
    }
    // Each stack holds its pass's capacity of entries with a draw record each.
    const uint32_t adwCapacity[7] = {m_Params.dwStaticCapacity,     m_Params.dwTranslucentCapacity,
                                     m_Params.dwWaterCapacity,      m_Params.dwTranslucentCapacity / 2,
                                     m_Params.dwCasterCapacity,     m_Params.dwAnimatedCapacity,
                                     m_Params.dwFadingCapacity};
    // Stacks 0 to 4 belong to the stage coordinators, 5 and 6 to the model coordinators. For view
    // 1, k = 6 uses memory slot 13 and model stack 1 * 2 + 6 - 5 = 3. The capacity table above
    // follows the same order.
    for (int k = 0; k < 7 && bOk; ++k) {
      // A fixed 64 bytes come first, 8 * (4 + 4), then the entry and draw-record words for the
      // capacity. The sum is kept in 64 bits, so a large capacity is caught by the limit below
      // before the cast to size_t can shorten it.
      const uint64_t qwBytes =
          8u * (kFrameWords + 4u) +
          uint64_t{adwCapacity[k]} * (zeb2::kPrimSetEntryWords + zeb2::kPrimSetDrawRecordWords) * sizeof(uint32_t);
      void*& pMemory = m_apStackMemory[v * 7 + k];
      pMemory = qwBytes <= kStackLimit ? GameHeapAlloc(16, static_cast<size_t>(qwBytes)) : nullptr;
      bOk = pMemory != nullptr;
      if (bOk) zeb2::InitEntryBuffer(k < 5 ? &m_aStageStack[v * 5 + k] : &m_aModelStack[v * 2 + k - 5], pMemory,
                                     static_cast<size_t>(qwBytes));
    }
    // One scratch block per parity: while a frame writes its matrices and records into one, those
    // of the frame before stay untouched in the other.
    for (int p = 0; p < 2 && bOk; ++p) {
      S_STAGE_DRAW_SCRATCH& s = m_aScratch[p][v];
      s.pbyBase = static_cast<uint8_t*>(AllocAligned16(kScratchBytes));
      s.qwUsed = 0;
      // A failed allocation leaves the size at 0, so the block never claims room it does not have.
      s.qwSize = s.pbyBase != nullptr ? kScratchBytes : 0;
      bOk = s.pbyBase != nullptr;
    }
  }
  m_bBuffers = bOk;
  if (!bOk) ReleaseDrawBuffers();
  return bOk;
}

// Copes with a half-built set, since CreateDrawBuffers calls it after a failure. The stack headers
// are reset before the memory they point to goes back to the heap, and the pointers are cleared so
// that a second call does not free them again.
void CStageDrawPasses::ReleaseDrawBuffers() {
  for (CStageModelObject& o : m_aPool1) o.ReleaseModels();
  for (CStageModelObject& o : m_aPool2) o.ReleaseModels();
  for (CStageCoordinator& c : m_aStage) zeb2::ReleasePrimSetBuffers(&c.GetPrimSet());
  for (CStageModelCoordinator& c : m_aModel) zeb2::ReleasePrimSetBuffers(&c.GetPrimSet());
  for (zeb2::S_SG_ENTRY_BUFFER& b : m_aStageStack) b = zeb2::S_SG_ENTRY_BUFFER{};
  for (zeb2::S_SG_ENTRY_BUFFER& b : m_aModelStack) b = zeb2::S_SG_ENTRY_BUFFER{};
  for (void*& p : m_apStackMemory) {
    GetGameHeap().Free(p);
    p = nullptr;
  }
  for (auto& parity : m_aScratch) {
    for (S_STAGE_DRAW_SCRATCH& s : parity) {
      GetGameHeap().Free(s.pbyBase);
      s = S_STAGE_DRAW_SCRATCH{};
    }
  }
  m_bBuffers = false;
}

// Call once per frame before any view is built. The pool counters belong to the frame and run on
// across the views, so resetting them between two views would hand out objects that the first view
// still uses. The parity flip chooses the other scratch blocks and the other half of pool 2.
void CStageDrawPasses::BeginStageFrame(bool bStageEffects) {
  // Ends the effects of pieces that were not seen since the previous sweep. A frame that skips it
  // leaves slots and marks as they are.
  if (bStageEffects) EndStageEffects();
  m_dwPool1 = 0;
  m_dwPool2 = 0;
  m_dwParity ^= 1u;
}

// The mark is written before the words are taken, so it is valid for RestoreFrame even when the
// stack is full and the push fails.
bool CStageDrawPasses::PushFrame(zeb2::S_SG_ENTRY_BUFFER* pStack, S_FRAME_MARK* pMark) {
  *pMark = {pStack->pCursor, pStack->dwUsed};
  return zeb2::TakeEntryWords(pStack, kFrameWords) != nullptr;
}

void CStageDrawPasses::RestoreFrame(zeb2::S_SG_ENTRY_BUFFER* pStack, const S_FRAME_MARK& mark) {
  // The words go back for the next frame; the draw list built from them stays readable
  // until then.
  if (pStack->pBase == nullptr) return;
  pStack->pCursor = mark.pCursor;
  pStack->dwUsed = mark.dwUsed;
}

// Prepares one pool object for drawing: model, node matrices, an optional pose, then the palette
// records. Returns null when the model is missing or the scratch block is full. It does not touch
// the pool counters, so an object that failed can be used again for the next piece.
CStageModelObject* CStageDrawPasses::SetUpObject(CStageModelObject* pObject, zeb2::CModelData* pModel,
                                                 zeb2::CDX9TexContext* pMaterials, S_MATRIX44* pNodeMatrices,
                                                 const S_MATRIX44* pWorld, int v, const S_MATRIX44* pPose) {
  if (pModel == nullptr) return nullptr;
  // Pool objects keep their binding between frames; binding is repeated only when the slot gets
  // another model or texture list.
  if (pObject->pModelData != pModel || pObject->pTextureList != pMaterials) BindStageModel(pObject, pModel, pMaterials);
  pObject->dwGroup = 0;
  pObject->pNodeMatrices = pNodeMatrices;
  pObject->pBoundWorld = pWorld;
  const zeb2::S_MODEL_SKELETON* pSkeleton = pObject->GetSkeleton();
  if (pPose != nullptr && pSkeleton != nullptr && pSkeleton->wNodeCount != 0) {
    S_STAGE_DRAW_SCRATCH& scratch = m_aScratch[m_dwParity][v];
    const uint64_t qwBytes = uint64_t{sizeof(S_MATRIX44)} * pSkeleton->wNodeCount;
    // Used is compared with size first, so the subtraction cannot wrap around. A skeleton of 10
    // nodes needs 10 * 64 = 640 bytes; with 600 left the piece is not drawn.
    if (scratch.pbyBase == nullptr || scratch.qwUsed > scratch.qwSize || qwBytes > scratch.qwSize - scratch.qwUsed) {
      return nullptr;
    }
    // The pose is applied to a copy in scratch, so the piece's own matrices are not the ones the
    // object is posed on and the next frame starts from them again.
    auto* pCopy = reinterpret_cast<S_MATRIX44*>(scratch.pbyBase + scratch.qwUsed);
    scratch.qwUsed += qwBytes;
    for (uint32_t i = 0; i < pSkeleton->wNodeCount; ++i) {
      pCopy[i] = pNodeMatrices != nullptr ? pNodeMatrices[i] : kIdentityMatrix;
    }
    // The object must point at the copy before the pose is applied to it.
    pObject->pNodeMatrices = pCopy;
    pObject->ApplyNodeMatrices(zeb2::kNodeCombineReplace, pPose);
  }
  const zeb2::S_MODEL_MESH_GROUP* pGroup = pObject->GetGroup();
  const uint32_t dwMatrices = pGroup != nullptr ? pGroup->dwPaletteTotal : 0;
  // Each palette matrix of the shown group takes one 48-byte record.
  if (!AllocStageDrawRecords(&m_aScratch[m_dwParity][v], pObject, dwMatrices)) return nullptr;
  // The records are allocated first because the matrix computation needs its output place set.
  // They live in this view's scratch block until BuildViewPasses resets it for the same parity.
  pObject->pPaletteOutput = pObject->m_pDrawRecords;
  pObject->ComputeNodeMatrices();
  return pObject;
}

// Gives key offset 0 to pieces nearer than the shadow limit and 2 to the rest, or 2 to everything
// without shadows. With near shadows the limit is the shadow distance plus the extra distance: for
// 100 and 20, d = 119 gives 0 and d = 120 gives 2. Otherwise the limit is the distance of size
// class 1.
int16_t CStageDrawPasses::StaticKeyOffset(float d) const {
  if (!m_bShadow) return 2;
  const float e = ExtraDistance();
  if (m_bShadowNear) return d < m_Params.fShadowDistance + e ? 0 : 2;
  return d < m_Params.afSizeClass[1] ? 0 : 2;
}

// Sends the piece to stage coordinator 1 when translucent, in order of submission, and to
// coordinator 0 otherwise, placed by its sort value. A kind outside 0 to 2 takes model 3. The
// object at m_dwPool1 is used but the counter is not advanced here, so it has to move on before
// the next submission or the object is overwritten.
void CStageDrawPasses::SubmitStatic(S_STAGE_PIECE* p, int32_t nKind, const S_STATIC_PIECE_DRAW& draw, float d, int v) {
  if (m_dwPool1 >= kPool1Objects) return;
  CStageModelObject* pObject = SetUpObject(&m_aPool1[m_dwPool1], p->apModel[nKind >= 0 && nKind <= 2 ? nKind : 3],
                                           m_Context.apMaterials[0], p->pNodeMatrices, nullptr, v);
  if (pObject == nullptr) return;
  const int16_t s = StaticKeyOffset(d);
  pObject->m_afColour[0] = pObject->m_afColour[1] = pObject->m_afColour[2] = 1.0f;
  pObject->m_afColour[3] = draw.fAlpha;
  if (draw.ePass == S_STATIC_PIECE_DRAW::kTranslucent) {
    SubmitToStageCoordinator(GetStageCoordinator(v, 1), pObject, 0, 1, s, pObject->m_afColour);
  } else if (!m_Mode.bTwoPlayer) {
    zeb2::SceneCoordinatorInsertModel(GetStageCoordinator(v, 0), pObject, draw.fSort, s, pObject->m_afColour);
  } else {
    // Maps the sort value 0 to 1 onto buckets 0 to 1023: 0.5 gives 511.5, rounded to 512. A value
    // above 1 is capped at 1023; a clearly negative one becomes huge in the unsigned cast and
    // lands there too.
    const uint32_t dwBucket = static_cast<uint32_t>(std::lround(draw.fSort * 1023.0f));
    zeb2::SceneCoordinatorPushModelAtBucket(GetStageCoordinator(v, 0), pObject, std::min(dwBucket, 1023u), 0,
                                            zeb2::kPrimSetModeSplit, 0, 2, pObject->m_afColour);
  }
}

// Uses the half of pool 2 that belongs to the current parity, so the objects of the previous frame
// are not overwritten. With parity 1 the first object is number kPool2PerParity. Like SubmitStatic
// it leaves the counter alone.
void CStageDrawPasses::SubmitAnimated(S_STAGE_PIECE* p, int32_t nKind, const S_STATIC_PIECE_DRAW& draw, int v) {
  const uint32_t dwIndex = m_dwParity * kPool2PerParity + m_dwPool2;
  if (m_dwPool2 >= kPool2PerParity) return;
  CStageModelObject* pObject = SetUpObject(&m_aPool2[dwIndex], p->apModel[nKind >= 0 && nKind <= 2 ? nKind : 3],
                                           m_Context.apMaterials[0], p->pNodeMatrices, nullptr, v, p->pNodePose);
  if (pObject == nullptr) return;
  int16_t s = 0;
  if (m_bShadow && m_bShadowNear) s = p->placement.bPlaced != 0 && p->placement.nKind != 0 ? 0 : 2;
  pObject->m_afColour[0] = pObject->m_afColour[1] = pObject->m_afColour[2] = 1.0f;
  pObject->m_afColour[3] = draw.fAlpha;
  // Animated pieces go to model coordinator 0 without a colour. The others go to coordinator 1
  // with theirs, which carries the fading alpha.
  if (draw.ePass == S_STATIC_PIECE_DRAW::kAnimated) {
    zeb2::SceneCoordinatorInsertModelMode0(GetModelCoordinator(v, 0), pObject, draw.fSort, s, nullptr);
  } else {
    zeb2::SceneCoordinatorInsertModelMode0(GetModelCoordinator(v, 1), pObject, draw.fSort, s, pObject->m_afColour);
  }
}

// Builds the draw lists of stage coordinators 0, 1 and 3 and both model coordinators for one view;
// water and casters have their own passes. It must run before those two in a frame, because it
// rewinds the scratch block they share and zeroes the water count. Each way out restores the
// pushed frames and ends the flag effects that were not seen.
bool CStageDrawPasses::BuildViewPasses(int v, S_STAGE_PIECE* pVisible) {
  for (S_BASE_FLAG_SLOT& slot : m_aBaseFlag[v]) slot.bySeen = 0;
  m_aScratch[m_dwParity][v].qwUsed = 0;
  m_adwWater[v] = 0;
  m_adwRegistered[v] = 0;
  // Without buffers the view's decisions are still made and unseen flag effects still end; false
  // tells the caller that no lists were built.
  if (!m_bBuffers) {
    PrepareViewModels(v, pVisible, nullptr);
    EndBaseFlagEffects(v);
    return false;
  }
  // Stage coordinators 0, 1, 3 and A, B take a frame each.
  zeb2::S_SG_ENTRY_BUFFER* apStack[5] = {&m_aStageStack[v * 5 + 0], &m_aStageStack[v * 5 + 1],
                                         &m_aStageStack[v * 5 + 3], &m_aModelStack[v * 2 + 0],
                                         &m_aModelStack[v * 2 + 1]};
  S_FRAME_MARK aMark[5];
  int nPushed = 0;
  while (nPushed < 5 && PushFrame(apStack[nPushed], &aMark[nPushed])) ++nPushed;
  // Only the stacks whose push succeeded are rewound, last one first. If the third push fails,
  // stacks 1 and 0 are restored.
  if (nPushed < 5) {
    BeginViewFrame(v);
    for (int i = nPushed - 1; i >= 0; --i) RestoreFrame(apStack[i], aMark[i]);
    EndBaseFlagEffects(v);
    return false;
  }
  // The chain stops at the first coordinator that cannot begin. Nothing is submitted to the others
  // then, even to those already begun.
  const bool bBegun = zeb2::SceneCoordinatorBeginFrame(GetStageCoordinator(v, 0), apStack[0]) &&
                      zeb2::SceneCoordinatorBeginFrame(GetStageCoordinator(v, 1), apStack[1]) &&
                      zeb2::SceneCoordinatorBeginFrame(GetStageCoordinator(v, 3), apStack[2]) &&
                      zeb2::SceneCoordinatorBeginFrame(GetModelCoordinator(v, 0), apStack[3]) &&
                      zeb2::SceneCoordinatorBeginFrame(GetModelCoordinator(v, 1), apStack[4]);
  if (bBegun) {
    PrepareViewModels(v, pVisible, nullptr);
    // Comes after PrepareViewModels because it continues that step's translucent count and pool
    // position. Its result is ignored: a full pool shortens the list but does not fail the view.
    AddRegisteredPieces(v);
  } else {
    BeginViewFrame(v);
  }
  // Built in this order; a coordinator whose frame never began builds nothing.
  zeb2::SceneCoordinatorBuildDrawList(GetModelCoordinator(v, 0));
  zeb2::SceneCoordinatorBuildDrawList(GetModelCoordinator(v, 1));
  zeb2::SceneCoordinatorBuildDrawList(GetStageCoordinator(v, 3));
  zeb2::SceneCoordinatorBuildDrawList(GetStageCoordinator(v, 1));
  zeb2::SceneCoordinatorBuildDrawList(GetStageCoordinator(v, 0));
  // Rewound only after the lists are built, since building reads the entries on these stacks.
  for (int i = 4; i >= 0; --i) RestoreFrame(apStack[i], aMark[i]);
  EndBaseFlagEffects(v);
  return bBegun;
}

// Adds the registered pieces to the translucent pass, one pool object per part. A visible piece
// without parts or a reached capacity ends the whole walk with false, and the debris call at the
// end is then skipped. Missing services count as success with nothing to add.
bool CStageDrawPasses::AddRegisteredPieces(int v) {
  IViewStageServices* pServices = GetViewStageServices();
  if (pServices == nullptr) return true;
  pServices->ActivateRegisteredPieces(static_cast<uint32_t>(v));
  const int16_t s = m_bShadowNear ? 0 : 2;
  for (uint32_t i = 0; i < kRegisteredSlots; ++i) {
    S_VIEW_REGISTERED_PIECE piece{};
    if (!pServices->GetRegisteredPiece(i, static_cast<uint32_t>(v), &piece) || piece.bVisible == 0) continue;
    if (piece.dwPartCount == 0) return false;
    // A piece in state 1 lives only as long as its action entry; once that is gone it is
    // unregistered instead of drawn.
    if (piece.nState == 1 && !pServices->FindActionEntry(i)) {
      pServices->UnregisterPiece(i);
      continue;
    }
    if (piece.nState != 0 && piece.nState != 1) continue;
    pServices->CountRegisteredDraw(i, static_cast<uint32_t>(v));
    for (uint32_t k = 0; k < piece.dwPartCount; ++k) {
      // Three limits apply: the configured pool size, the real size of the array, and the
      // translucent capacity, because these parts share coordinator 1 and its stack with the
      // translucent stage pieces.
      if (m_dwPool1 >= m_Params.dwPool1Capacity || m_dwPool1 >= kPool1Objects ||
          m_adwTranslucent[v] >= m_Params.dwTranslucentCapacity) {
        return false;
      }
      S_VIEW_PIECE_PART part{};
      if (!pServices->GetRegisteredPiecePart(i, k, static_cast<uint32_t>(v), &part)) break;
      CStageModelObject* pObject = SetUpObject(&m_aPool1[m_dwPool1], part.pModel, m_Context.apMaterials[0],
                                               part.pNodeMatrices, part.pWorld, v);
      if (pObject == nullptr) continue;
      pObject->m_afColour[0] = pObject->m_afColour[1] = pObject->m_afColour[2] = pObject->m_afColour[3] = 1.0f;
      SubmitToStageCoordinator(GetStageCoordinator(v, 1), pObject, 0, 1, s, pObject->m_afColour);
      // Counted as translucent so that DrawStageViewOverlay runs the pass even when registered
      // pieces are the only ones in it.
      ++m_adwTranslucent[v];
      ++m_adwRegistered[v];
      ++m_dwPool1;
    }
  }
  pServices->DrawStageDebris(static_cast<uint32_t>(v));
  return true;
}

// Fills stage coordinator 4 from the caster list chosen earlier for this view. Objects come from
// pool 1 behind those already taken, so a pool nearly full from the main passes cuts the list
// short without an error.
bool CStageDrawPasses::BuildShadowCasterPass(int v) {
  if (!m_bBuffers) return false;
  zeb2::S_SG_ENTRY_BUFFER* pStack = &m_aStageStack[v * 5 + 4];
  S_FRAME_MARK mark;
  if (!PushFrame(pStack, &mark)) {
    RestoreFrame(pStack, mark);
    return false;
  }
  CStageCoordinator* pCoordinator = GetStageCoordinator(v, 4);
  if (zeb2::SceneCoordinatorBeginFrame(pCoordinator, pStack)) {
    const S_STAGE_CASTER_LIST& list = m_aCasters[v];
    for (uint32_t i = 0; i < list.dwCount && m_dwPool1 < m_Params.dwPool1Capacity && m_dwPool1 < kPool1Objects; ++i) {
      S_STAGE_PIECE* p = list.apPiece[i];
      if (p == nullptr) continue;
      // A piece that was never placed counts as state 0 and casts with model 0.
      const int32_t nState = p->placement.bPlaced != 0 ? p->placement.nState : 0;
      zeb2::CModelData* pModel = p->apModel[0];
      // State 3 prefers model 2, then model 1, then model 0; state 2 prefers model 1, then model
      // 0. With model 2 missing, a piece in state 3 therefore falls through to the second test.
      if (nState == 3 && p->apModel[2] != nullptr) {
        pModel = p->apModel[2];
      } else if ((nState == 3 || nState == 2) && p->apModel[1] != nullptr) {
        pModel = p->apModel[1];
      }
      CStageModelObject* pObject =
          SetUpObject(&m_aPool1[m_dwPool1], pModel, m_Context.apMaterials[0], p->pNodeMatrices, nullptr, v);
      if (pObject == nullptr) continue;
      pObject->m_afColour[3] = 1.0f;
      SubmitToStageCoordinator(pCoordinator, pObject, zeb2::kPrimSetGroupKind1, 0, 0, nullptr);
      ++m_dwPool1;
    }
  }
  zeb2::SceneCoordinatorBuildDrawList(pCoordinator);
  RestoreFrame(pStack, mark);
  return true;
}

// Lets BuildWaterPass choose the regions, then takes a pool object for each and submits it to
// stage coordinator 2. Returns the number submitted, which can be lower than the number found.
uint32_t CStageDrawPasses::BuildWaterDrawPass(int v, S_WATER_REGION* pList) {
  if (!m_bBuffers) return 0;
  // Set before the stack is tried, so an early return leaves the water reflection of this view
  // off.
  m_abNoWater[v] = true;
  m_adwWater[v] = 0;
  zeb2::S_SG_ENTRY_BUFFER* pStack = &m_aStageStack[v * 5 + 2];
  S_FRAME_MARK mark;
  if (!PushFrame(pStack, &mark)) {
    RestoreFrame(pStack, mark);
    return 0;
  }
  CStageCoordinator* pCoordinator = GetStageCoordinator(v, 2);
  uint32_t n = 0;
  if (zeb2::SceneCoordinatorBeginFrame(pCoordinator, pStack)) {
    S_WATER_REGION* apRegion[128];
    const uint32_t dwPool1 = m_dwPool1;
    const uint32_t dwCapacity = m_Params.dwWaterCapacity;
    // The region array on the stack holds 128 pointers, so the capacity is lowered while the
    // decision runs and put back afterwards: 200 becomes 128, 64 stays 64.
    m_Params.dwWaterCapacity = std::min<uint32_t>(dwCapacity, 128);
    const uint32_t dwFound = BuildWaterPass(v, pList, apRegion);
    m_Params.dwWaterCapacity = dwCapacity;
    // The decision counted its regions in pool 1; the objects are taken here.
    m_dwPool1 = dwPool1;
    for (uint32_t i = 0; i < dwFound && m_dwPool1 < kPool1Objects; ++i) {
      CStageModelObject* pObject =
          SetUpObject(&m_aPool1[m_dwPool1], apRegion[i]->pModel, m_Context.apMaterials[1], nullptr, nullptr, v);
      // Advanced before the null test, so a region whose setup failed still uses up its object,
      // while n counts only those submitted.
      ++m_dwPool1;
      if (pObject == nullptr) continue;
      pObject->m_afColour[3] = 1.0f;
      SubmitToStageCoordinator(pCoordinator, pObject, 0, 0, 1, nullptr);
      ++n;
    }
  }
  m_adwWater[v] = n;
  zeb2::SceneCoordinatorBuildDrawList(pCoordinator);
  RestoreFrame(pStack, mark);
  return n;
}

// --- effects --------------------------------------------------------------------------------

bool CStageDrawPasses::TestBaseFlagPiece(S_STAGE_PIECE* p, int32_t nLevel, int v) {
  // A piece tied to no base from 0 to 19, or a stage without an owner table, always passes and
  // starts no flag effect.
  if (p->nBase < 0 || p->nBase > 19 || m_pnBaseOwnerState == nullptr) return true;
  const int32_t nOwner = m_pnBaseOwnerState[p->nBase];
  const int32_t nFlagKind = p->placement.nBaseFlagKind;
  // Owners 0, 1 and 2 show only the pieces of flag kinds 1, 2 and 3; for owner 1 a piece of kind 3
  // is hidden. Any other owner value lets each kind through.
  if ((nOwner == 0 && nFlagKind != 1) || (nOwner == 1 && nFlagKind != 2) || (nOwner == 2 && nFlagKind != 3)) {
    return false;
  }
  // Only level 0 starts the effect. A failed start does not hide the piece.
  if (nLevel == 0) StartBaseFlagEffect(p, v);
  return true;
}

// One walk looks for the piece's own slot and remembers the first free one. The whole table has to
// be searched before the free slot is used, or a piece held further along would get a second
// effect.
bool CStageDrawPasses::StartBaseFlagEffect(S_STAGE_PIECE* p, int v) {
  S_BASE_FLAG_SLOT* pFree = nullptr;
  for (S_BASE_FLAG_SLOT& slot : m_aBaseFlag[v]) {
    if (slot.byUsed != 0 && slot.pPiece == p) {
      slot.bySeen = 1;
      return true;
    }
    if (slot.byUsed == 0 && pFree == nullptr) pFree = &slot;
  }
  if (pFree == nullptr) return false;
  const int32_t nType = p->placement.nEffectType;
  if (nType != 16 && nType != 17) return false;
  IViewEffectServices* pEffects = GetViewEffectServices();
  // The slot index names the effect to the service; EndBaseFlagEffects ends it with the same view
  // and index.
  const uint32_t dwSlot = static_cast<uint32_t>(pFree - m_aBaseFlag[v]);
  const bool bKnown = m_pnBaseOwnerState != nullptr && p->nBase >= 0 && p->nBase <= 19;
  const int32_t nOwner = bKnown ? m_pnBaseOwnerState[p->nBase] : 0;
  // The slot is filled only after the service accepted the effect, so a refusal leaves it free for
  // another try in a later frame.
  if (pEffects == nullptr ||
      !pEffects->StartBaseFlagEffect(p->vPosition, nType == 16 ? 0u : 1u, static_cast<uint32_t>(nOwner),
                                     static_cast<uint32_t>(v), dwSlot)) {
    return false;
  }
  *pFree = {p, 1, 1};
  return true;
}

// Relies on BuildViewPasses clearing the seen marks at its start: a used slot still unmarked here
// belongs to a piece that did not ask for its effect in this build. The slot is freed even when no
// effect service exists.
void CStageDrawPasses::EndBaseFlagEffects(int v) {
  IViewEffectServices* pEffects = GetViewEffectServices();
  for (uint32_t i = 0; i < kBaseFlagSlots; ++i) {
    S_BASE_FLAG_SLOT& slot = m_aBaseFlag[v][i];
    if (slot.byUsed == 0 || slot.bySeen != 0) continue;
    if (pEffects != nullptr) pEffects->EndBaseFlagEffect(static_cast<uint32_t>(v), i);
    slot = {};
  }
}

// Keeps a piece's effects alive, or starts one per effect point if it holds none. A piece that got
// fewer slots than points stays with those; the missing points are not added while it holds any.
bool CStageDrawPasses::AttachPieceEffects(S_STAGE_PIECE* p) {
  // Every slot the piece holds is seen, so that none of its effect points ends while the
  // piece stays in view.
  bool bHeld = false;
  for (S_EFFECT_SLOT& slot : m_aEffect) {
    if (slot.byUsed != 0 && slot.pPiece == p) {
      slot.bySeen = 1;
      bHeld = true;
    }
  }
  if (bHeld) return true;
  const uint32_t dwPoints = p->placement.wEffectCount;
  if (dwPoints == 0 || !IsEffectMaterial(p->placement.dwMaterial, p->nEffectFlag != 0)) return false;
  IViewEffectServices* pEffects = GetViewEffectServices();
  const S_VECTOR4* pPoints = m_pfnEffectPoints != nullptr ? m_pfnEffectPoints(p, m_pEffectPointArgument) : nullptr;
  if (pEffects == nullptr || pPoints == nullptr) return false;
  uint32_t dwPlaced = 0;
  // Slots and points advance separately. With slots 0 and 2 taken, points 0, 1 and 2 go to slots
  // 1, 3 and 4.
  for (uint32_t i = 0; i < kStageEffectSlots && dwPlaced < dwPoints; ++i) {
    S_EFFECT_SLOT& slot = m_aEffect[i];
    if (slot.byUsed != 0) continue;
    // A refusal ends the walk, but effects already started keep their slots and the call still
    // reports success.
    if (!pEffects->StartStageEffect(pPoints[dwPlaced], p->placement.dwMaterial, i)) break;
    slot = {1, 1, p};
    ++dwPlaced;
  }
  return dwPlaced != 0;
}

// Runs as a sweep between frames: slots not marked since the last call are unbound and freed, then
// the marks are cleared for the next round. An effect started now survives the next sweep through
// its own mark and ends at the one after, unless AttachPieceEffects marks it again.
void CStageDrawPasses::EndStageEffects() {
  IViewEffectServices* pEffects = GetViewEffectServices();
  for (uint32_t i = 0; i < kStageEffectSlots; ++i) {
    S_EFFECT_SLOT& slot = m_aEffect[i];
    if (slot.pPiece != nullptr && slot.bySeen == 0) {
      if (pEffects != nullptr) pEffects->UnbindStageEffect(i);
      slot = {};
    }
  }
  for (S_EFFECT_SLOT& slot : m_aEffect) slot.bySeen = 0;
}

// --- drawing --------------------------------------------------------------------------------

void CStageDrawPasses::BindSlots(std::initializer_list<uint32_t> slots) {
  if (m_Context.pTable == nullptr || m_Context.pSlots == nullptr) return;
  for (uint32_t i : slots) m_Context.pTable->Bind(m_Context.pSlots->adwSlot[S_STAGE_SHADER_SLOTS::kStage0 + i]);
}

void CStageDrawPasses::BindAnimatedSlots() {
  for (uint32_t i : kSlotsAnimated) BindSlots({i});
}

// Draws one pass of a view: k from 0 to 4 is a stage coordinator, 5 and 6 are the model
// coordinators. The callers here have the scene begun around it. The base shader slots are bound
// for each pass, and water and animated passes add their own on top.
void CStageDrawPasses::DrawStageScenePass(int v, int k) {
  zeb2::CScene* pScene = m_Context.pScene;
  if (!m_bBuffers || pScene == nullptr || v < 0 || v >= m_nViews || k < 0 || k > 6) return;
  if (m_Context.pDevice != nullptr) m_Context.pDevice->SetCullMode(kCullClockwise);
  BindSlots({kSlotsBase[0], kSlotsBase[1], kSlotsBase[2], kSlotsBase[3]});
  switch (k) {
    case 0: GetStageCoordinator(v, 0)->Render(pScene); break;
    case 1: SceneCoordinatorDrawAlphaTested(GetStageCoordinator(v, 1), pScene); break;
    case 2:
      BindSlots({kSlotsWater[0], kSlotsWater[1]});
      SceneCoordinatorDrawTranslucent(GetStageCoordinator(v, 2), pScene);
      break;
    case 5:
      BindAnimatedSlots();
      GetModelCoordinator(v, 0)->Render(pScene);
      break;
    case 6:
      BindAnimatedSlots();
      SceneCoordinatorDrawAlphaTested(GetModelCoordinator(v, 1), pScene);
      break;
    // With k limited to 0 to 6 above, only passes 3 and 4 get here.
    default: GetStageCoordinator(v, k)->Render(pScene); break;
  }
}

// Sets the device state once and passes false to both halves, so they do not set it again. The sky
// callback comes after the opaque pieces and before water, fading and translucent ones, outside
// any scene begun here.
void CStageDrawPasses::DrawStageView(int v, const S_STAGE_VIEW_DRAW& draw) {
  if (!SetStageDrawState(v)) return;
  DrawStageViewScene(v, draw, false);
  if (draw.pfnSky != nullptr) draw.pfnSky(draw.pArgument, v);
  DrawStageViewOverlay(v, draw, false);
}

bool CStageDrawPasses::SetStageDrawState(int v) {
  zeb2::CDX9GraphicsDevice* pDevice = m_Context.pDevice;
  if (pDevice == nullptr || m_Context.pScene == nullptr || v < 0 || v >= m_nViews) return false;
  pDevice->SetZFunc(zeb2::kPrimSetCompareLessEqual);
  pDevice->SetZEnable(true);
  pDevice->SetZWriteEnable(true);
  pDevice->SetAlphaTestEnable(true);
  // Greater than 0 rejects just the fully transparent pixels.
  pDevice->SetAlphaFunc(zeb2::kPrimSetCompareGreater, 0);
  pDevice->SetAlphaBlendEnable(true);
  pDevice->SetCullMode(kCullClockwise);
  pDevice->SetBlendMode(kBlendAddAlpha);
  return true;
}

// Draws the reflection, then the static and animated pieces. With bSetState it can be called
// without DrawStageView; without it the caller must have set the state, and only the scene and
// view index are checked.
void CStageDrawPasses::DrawStageViewScene(int v, const S_STAGE_VIEW_DRAW& draw, bool bSetState) {
  if (bSetState ? !SetStageDrawState(v) : (m_Context.pScene == nullptr || v < 0 || v >= m_nViews)) return;
  zeb2::CScene* pScene = m_Context.pScene;
  // Must come before the main Begin, because the reflection switches render targets and opens
  // scenes of its own.
  if (m_bWater && draw.pReflection != nullptr) DrawWaterReflection(v, *draw.pReflection);
  if (pScene->Begin(draw.pCamera, draw.pPassConstants, draw.pContext)) {
    if (m_adwStatic[v] != 0) DrawStageScenePass(v, 0);
    if (m_adwAnimated[v] != 0) DrawStageScenePass(v, 5);
    pScene->End();
  }
}

// Draws what blends over the finished scene, in the order water, fading, translucent, lens flare.
// Passes with a zero count are skipped, but the flare callback runs regardless. It needs the depth
// left by DrawStageViewScene.
void CStageDrawPasses::DrawStageViewOverlay(int v, const S_STAGE_VIEW_DRAW& draw, bool bSetState) {
  if (bSetState ? !SetStageDrawState(v) : (m_Context.pScene == nullptr || v < 0 || v >= m_nViews)) return;
  zeb2::CDX9GraphicsDevice* pDevice = m_Context.pDevice;
  zeb2::CScene* pScene = m_Context.pScene;
  if (pScene->Begin(draw.pCamera, draw.pPassConstants, draw.pContext)) {
    if (m_adwWater[v] != 0) DrawStageScenePass(v, 2);
    if (m_adwFading[v] != 0) DrawStageScenePass(v, 6);
    if (m_adwTranslucent[v] != 0) {
      pDevice->SetCullMode(kCullClockwise);
      BindSlots({kSlotsBase[0], kSlotsBase[1], kSlotsBase[2], kSlotsBase[3]});
      SceneCoordinatorDrawAlphaTested(GetStageCoordinator(v, 1), pScene);
    }
    if (draw.pfnLensFlare != nullptr) draw.pfnLensFlare(draw.pArgument, v);
    pScene->End();
  }
}

// Draws sky, sun, moon and clouds, and for one player possibly the ground, through a camera
// mirrored at the nearest water height. The result goes to the reflection texture, and the
// mirror's matrix to the water shader. It leaves early without water in the view, a camera, a
// target or a usable device.
void CStageDrawPasses::DrawWaterReflection(int v, const S_STAGE_REFLECTION_DRAW& draw) {
  zeb2::CDX9GraphicsDevice* pDevice = m_Context.pDevice;
  zeb2::CScene* pScene = m_Context.pScene;
  if (!m_bWater || m_abNoWater[v] || pDevice == nullptr || pScene == nullptr || draw.pViewCamera == nullptr) return;
  // The reflection texture may still be bound from the last water draw, and Direct3D 9 does not
  // allow a texture to be read while it is the render target.
  for (uint32_t i = 0; i < 8; ++i) pDevice->SetTexture(i, nullptr, false);
  zeb2::CDX9Surface* pSurface = m_pReflection != nullptr ? m_pReflection->GetSurface(0) : nullptr;
  if (pSurface == nullptr || pDevice->IsLost()) return;
  // The reflection target on the target stack, cleared: with the bound depth surface
  // colour and depth together, without one the colour alone.
  const zeb2::S_DX9_GD_TARGET_SET* pSet = pDevice->GetCurrentTargetSet();
  zeb2::CDX9Surface* pDepth = pSet != nullptr && pSet->uDepthCount != 0 ? pSet->pDepth : nullptr;
  if (pDepth != nullptr) {
    if (!pDevice->PushRenderTargets(&pSurface, pDepth, 1, true)) return;
    if (!pDevice->Clear(zeb2::CDX9GraphicsDevice::kClearColor | zeb2::CDX9GraphicsDevice::kClearDepth,
                        kReflectionClear, 1.0f, 0)) {
      pDevice->PopRenderTargets();
      return;
    }
  } else if (!pDevice->ClearColorTarget(&pSurface, 1, true, zeb2::CDX9GraphicsDevice::kClearColor, kReflectionClear)) {
    // A refused push leaves the stack as it was; a refused clear after it does not.
    if (pDevice->GetCurrentTargetSet() != pSet) pDevice->PopRenderTargets();
    return;
  }

  const zeb2::S_CAMERA& view = *draw.pViewCamera;
  const float h = m_afNearestWater[v];
  // Heights are mirrored as 2h - y: with water at 10, an eye at 25 goes to -5 and a target at 12
  // to 8. The up vector is kept, so this is an ordinary camera below the water and not a mirroring
  // matrix; triangle winding, and with it the cull mode, stays the same.
  const S_VECTOR4 vEye{view.m_vEye.x, 2.0f * h - view.m_vEye.y, view.m_vEye.z, 1.0f};
  const S_VECTOR4 vTarget{view.m_vTarget.x, 2.0f * h - view.m_vTarget.y, view.m_vTarget.z, 1.0f};
  zeb2::CCamera mirror;
  mirror.Setup(&vEye, &vTarget, &view.m_vUp, view.m_fRoll, view.m_fFieldOfView * kReflectionFieldScale, view.m_fNear,
               view.m_fFar, view.m_fAspect, 1.0f);

  // The water plane y = h carried into clip space: planes transform by the inverse
  // transpose of the matrix.
  S_MATRIX44 mInverse;
  S_MATRIX44 mInverseTranspose;
  Matrix44Inverse(&mInverse, &mirror.m_mViewProjection);
  Matrix44Transpose(&mInverseTranspose, &mInverse);
  // The plane is y - h = 0, with its positive side above the water.
  const S_VECTOR4 vPlane{0.0f, 1.0f, 0.0f, -h};
  S_VECTOR4 vClip;
  Vec4Transform(&vClip, &mInverseTranspose, &vPlane);
  const float afPlane[4] = {vClip.x, vClip.y, vClip.z, vClip.w + kClipOffset};
  SetClipPlane0(pDevice, afPlane);
  SetClipPlaneEnable(pDevice, 2);

  if (pScene->Begin(&mirror, nullptr, draw.pContext)) {
    if (draw.pfnSkyPlane != nullptr) draw.pfnSkyPlane(draw.pArgument, mirror);
    pScene->End();
  }
  if (pScene->Begin(&mirror, nullptr, draw.pContext)) {
    // The sky is lit at full ambient in the mirror. Without an ambient record nothing is
    // saved, set or restored.
    S_VECTOR4* pAmbient = GetPackedVariant(draw.pContext);
    S_VECTOR4 vSaved{};
    if (pAmbient != nullptr) {
      vSaved = *pAmbient;
      *pAmbient = S_VECTOR4{1.0f, 1.0f, 1.0f, 1.0f};
    }
    if (draw.pfnSunMoonClouds != nullptr) draw.pfnSunMoonClouds(draw.pArgument, mirror);
    // Restored before the ground pass, which begins with the same context and must not get the
    // full ambient.
    if (pAmbient != nullptr) *pAmbient = vSaved;
    pScene->End();
  }
  // Begin stands last in the condition, so no scene is opened when the ground is not drawn and
  // each successful Begin has its End.
  if (!m_Mode.bTwoPlayer && m_bReflectGround && draw.pfnGround != nullptr &&
      pScene->Begin(&mirror, nullptr, draw.pContext)) {
    draw.pfnGround(draw.pArgument, mirror);
    pScene->End();
  }

  SetClipPlaneEnable(pDevice, 0);
  // The depth surface was borrowed from the view and now holds the mirror's depths. Without this
  // clear the stage pieces would be depth tested against them. It must happen before the pop,
  // while that surface is bound with the reflection target.
  if (pDepth != nullptr) pDevice->Clear(zeb2::CDX9GraphicsDevice::kClearDepth, 0, 1.0f, 0);
  pDevice->PopRenderTargets();
  zeb2::CShader* pWater = m_Context.pTable != nullptr && m_Context.pSlots != nullptr
                              ? m_Context.pTable->GetShader(m_Context.pSlots->adwSlot[kWaterShaderSlot])
                              : nullptr;
  SetProjectedTextureMatrix(dynamic_cast<zeb2::CWaterShaderBase*>(pWater), mirror.m_mViewProjection);
}

// Replaces the reflection texture and hands it to the water shader. True means that the texture
// exists, even if the shader's variant does not use it. A stage without water keeps whatever
// target there was and returns false.
bool CStageDrawPasses::CreateReflectionTarget() {
  if (!m_bWater) return false;
  zeb2::CDX9GraphicsDevice* pDevice = m_Context.pDevice;
  // The release of the old target and the creation of the new one both happen within this bracket,
  // so any new early return in between would have to end it as well.
  BeginJobDeviceAccess();
  if (m_pReflection != nullptr) zeb2::CDX9System::ReleaseResource(m_pReflection);
  m_pReflection = nullptr;
  // An unsupported format leaves the pointer null, and DrawWaterReflection then returns before it
  // changes the render target.
  if (pDevice != nullptr && pDevice->IsRenderTargetFormatSupported(0, zeb2::kDX9FormatA8R8G8B8, 0)) {
    m_pReflection =
        pDevice->CreateRenderTargetTexture(kReflectionSize, kReflectionSize, 1, zeb2::kDX9FormatA8R8G8B8, 0);
  }
  EndJobDeviceAccess();
  zeb2::CShader* pWater = m_Context.pTable != nullptr && m_Context.pSlots != nullptr
                              ? m_Context.pTable->GetShader(m_Context.pSlots->adwSlot[kWaterShaderSlot])
                              : nullptr;
  // Only a water shader whose variant record names version 3 projects the reflection.
  auto* pWaterShader = dynamic_cast<zeb2::CWaterShaderBase*>(pWater);
  if (m_pReflection != nullptr && IsReflectingWaterVariant(pWaterShader)) {
    SetProjectedTexture(pWaterShader, m_pReflection);
  }
  return m_pReflection != nullptr;
}
