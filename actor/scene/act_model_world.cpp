/*
 * Keeps two fixed pools of model entries, from binding to release, and has them posed each frame
 * through four worker channels. Listed entries share one sorted list: owned bodies in front,
 * weapons and ownerless entries from m_pActorEnd on; plain entries have a list of their own.
 * PostMotionUpdates reserves node output and posts poses, PostNodeUpdates places the roots and
 * posts hierarchies, PostRiderUpdates adds the cloth of ridden horses, and CompleteFrame marks the
 * matrices ready. Each step builds on the one before, so the order is fixed. RollFades releases
 * unseen entries whose fades have run out, and the lingering count decides how long those fades
 * may be.
 */
#include "actor/scene/act_model_world.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/services/actor_effect_services.h"
#include "actor/scene/model_entry.h"
#include "actor/motion/act_motion_commands.h"
#include "app/core/game_heap.h"
#include "app/core/game_random.h"
#include "engine/scene/channels/worker_channel.h"
#include "engine/system/debug_print.h"
#include "engine/system/memory_allocator.h"

namespace {

// Command halves sized for every entry and plain entry posting on one channel in one
// step, each with a full record of opcodes.
uint32_t ModelChannelHalfSize() {
  // Every count is 700 + 200 = 900, the same figure Setup puts into the channel parameters, so the
  // two must change together. Setup treats a half size of 0 as failure.
  uint32_t adwCounts[19];
  adwCounts[0] = CActModelWorld::kEntryCount + CActModelWorld::kPlainCount;
  for (uint32_t i = 1; i < 19; ++i) adwCounts[i] = adwCounts[0];
  return zeb2::ComputeCommandHalfSize(adwCounts);
}

constexpr uint32_t kChannelWorkerTags[CActModelWorld::kChannelCount] = {1, 2, 3, 5};

// n default-built entries in one block of the game heap; null when it has no room.
template <class T>
T* MakePoolInHeap(uint32_t n) {
  static_assert(alignof(T) <= 16, "the game heap's blocks are 16-byte aligned");
  T* pPool = static_cast<T*>(GameHeapAlloc(16, sizeof(T) * n));
  if (pPool == nullptr) return nullptr;
  // The heap hands out raw bytes, so each entry is constructed in place; DestroyPoolInHeap must
  // later get the same n to run as many destructors.
  for (uint32_t i = 0; i < n; ++i) new (&pPool[i]) T();
  return pPool;
}

// Takes the pointer's address so that it can null it. A null pool is left alone, which lets the
// constructor and destructor call this without checking.
template <class T>
void DestroyPoolInHeap(T** pp, uint32_t n) {
  if (*pp == nullptr) return;
  std::destroy_n(*pp, n);
  GetGameHeap().Free(*pp);
  *pp = nullptr;
}

// A root matrix may straddle two lines.
void PrefetchEntryRoot(const CModelObj* pEntry) {
  const auto* pRoot = reinterpret_cast<const uint8_t*>(&pEntry->m_mRoot);
  zeb2::PrefetchForWriting(pRoot);
  zeb2::PrefetchForWriting(pRoot + sizeof(S_MATRIX44) - 1);
}

}  // namespace

CActModelWorld::CActModelWorld() {
  m_aEntries = MakePoolInHeap<CModelObj>(kEntryCount);
  // The second pool is tried only when the first was had, and a failure here gives the first one
  // back. Both pools therefore exist or neither does, and HasEntryPools needs to test only one of
  // them.
  m_aPlain = m_aEntries != nullptr ? MakePoolInHeap<CModelObjUnunit>(kPlainCount) : nullptr;
  if (m_aPlain == nullptr) {
    DestroyPoolInHeap(&m_aEntries, kEntryCount);
    zeb2::DebugPrintf("model world: no room in the game heap for its entries (%zu bytes); it shows nothing\n",
                      GetEntryPoolHeapBytes());
  }
  m_Overrides.Clear();
  for (uint32_t v = 0; v < 2; ++v) {
    // Opaque bodies keep their culling in the translucent pass; translucent cloth
    // entries and plain entries test alpha against 0 there.
    m_aOpaqueCloth[v].m_bKeepCull = 1;
    m_aTranslucentCloth[v].m_bAlphaRef = 0;
    m_aPlainCoordinator[v].m_bAlphaRef = 0;
  }
}

CActModelWorld::~CActModelWorld() {
  // Release walks the entry list to clear flags, so it has to run while the pools still exist.
  Release();
  FreeActionShaderFiles();
  DestroyPoolInHeap(&m_aPlain, kPlainCount);
  DestroyPoolInHeap(&m_aEntries, kEntryCount);
}

size_t CActModelWorld::GetEntryPoolHeapBytes() {
  return CGameHeap::GetAlignedBlockSize(sizeof(CModelObj) * kEntryCount, 16) +
         CGameHeap::GetAlignedBlockSize(sizeof(CModelObjUnunit) * kPlainCount, 16);
}

// --- what the actor core asks -------------------------------------------------------------------

void CActModelWorld::ReleaseActorModel(CActData* pActor) {
  if (pActor == nullptr || pActor->m_pModelObj == nullptr) return;
  CModelObj* pEntry = pActor->m_pModelObj;
  // The link is cleared first, so ReleaseModelObject finds no back link left to undo.
  pActor->m_pModelObj = nullptr;
  ReleaseModelObject(pEntry);
}

// Works for listed and unlisted entries, since binding an entry does not link it. List links,
// flags and owner are all used before ResetModelEntry runs at the end.
void CActModelWorld::ReleaseModelObject(CModelObj* pObject) {
  if (pObject == nullptr) return;
  // The sole entry of the list has no neighbours, so only the comparison with the head shows that
  // it is listed.
  const bool bListed = pObject->m_pPrev != nullptr || pObject->m_pNext != nullptr || m_pHead == pObject;
  if (bListed) UnlinkEntry(pObject);
  // Takes back the count StartRemovalFade added for this entry; the test against 0 keeps the count
  // from going negative.
  if ((pObject->m_wFlags & kEntryLingering) != 0 && m_nLingering > 0) --m_nLingering;
  // The owner may already show another entry, and that link must survive.
  if (pObject->m_pOwner != nullptr && pObject->m_pOwner->m_pModelObj == pObject) pObject->m_pOwner->m_pModelObj = nullptr;
  ReleaseModelEntry(pObject);
  ResetModelEntry(pObject);
}


// --- life ------------------------------------------------------------------------------------

void CActModelWorld::SetupCoordinators() {
  // Buffers: buckets, records (one per mesh), primitives (one per model added).
  for (uint32_t v = 0; v < 2; ++v) {
    zeb2::SetupSceneCoordinatorBuffers(&m_aOpaqueCloth[v], m_pAllocator, kActCoordinatorBuckets, 800, 400);
    zeb2::SetupSceneCoordinatorBuffers(&m_aTranslucentCloth[v], m_pAllocator, kActCoordinatorBuckets, 1400, 700);
    zeb2::SetupSceneCoordinatorBuffers(&m_aWeaponCloth[v], m_pAllocator, kActCoordinatorBuckets, 600, 300);
    zeb2::SetupSceneCoordinatorBuffers(&m_aShadowCloth[v], m_pAllocator, kActCoordinatorBuckets, 250, 125);
    zeb2::SetupSceneCoordinatorBuffers(&m_aPlainCoordinator[v], m_pAllocator, kActCoordinatorBuckets, 200, 200);
    zeb2::SetupSceneCoordinatorBuffers(&m_aPlainShadow[v], m_pAllocator, kActCoordinatorBuckets, 40, 20);
  }
}

void CActModelWorld::ReleaseCoordinators() {
  for (uint32_t v = 0; v < 2; ++v) {
    zeb2::ReleasePrimSetBuffers(&m_aOpaqueCloth[v].GetPrimSet());
    zeb2::ReleasePrimSetBuffers(&m_aTranslucentCloth[v].GetPrimSet());
    zeb2::ReleasePrimSetBuffers(&m_aWeaponCloth[v].GetPrimSet());
    zeb2::ReleasePrimSetBuffers(&m_aShadowCloth[v].GetPrimSet());
    zeb2::ReleasePrimSetBuffers(&m_aPlainCoordinator[v].GetPrimSet());
    zeb2::ReleasePrimSetBuffers(&m_aPlainShadow[v].GetPrimSet());
  }
}

// Storage and channels that already exist are kept, so a repeated call only fills in what is
// missing there and empties the blocks. A failure to make the channels returns false but leaves
// the coordinators, scratch words and output blocks in place until Release.
bool CActModelWorld::Setup(zeb2::IMemoryAllocator* pAllocator, bool bWorkers) {
  m_pAllocator = pAllocator;
  if (m_pAllocator == nullptr) return false;
  SetupCoordinators();
  if (m_pScratchBlock == nullptr) {
    m_pScratchBlock = m_pAllocator->CallocAligned(size_t{kScratchWords} * 4, 16);
    zeb2::InitEntryBuffer(&m_Scratch, m_pScratchBlock, m_pScratchBlock != nullptr ? size_t{kScratchWords} * 4 : 0);
  }
  zeb2::TakeBackEntryBuffer(&m_Scratch);
  for (S_NODE_OUTPUT_BLOCK& block : m_aOutput) {
    if (block.pStorage == nullptr) block.pStorage = static_cast<uint8_t*>(m_pAllocator->CallocAligned(kOutputBlockSize, 16));
    // A block without storage gets size 0, so that it offers no room instead of a null address
    // with a size.
    block.dwSize = block.pStorage != nullptr ? kOutputBlockSize : 0;
    block.dwUsed = 0;
  }
  m_dwOutputIndex = 0;
  // Channel 0 can stand for all four, because a failed creation below clears every one of them.
  if (!bWorkers || m_apChannels[0] != nullptr) return true;
  const zeb2::CClothChannel::S_PARAMETERS cloth = {3, 4, 1, nullptr, 0x10000};
  zeb2::CClothChannel* pCloth = zeb2::CClothChannel::Create(m_pAllocator, kEntryCount, kEntryCount, &cloth);
  zeb2::CModelObjectChannel::S_PARAMETERS params{};
  params.adwCounts[0] = kEntryCount + kPlainCount;
  for (uint32_t i = 1; i < 19; ++i) params.adwCounts[i] = params.adwCounts[0];
  bool bAll = pCloth != nullptr && ModelChannelHalfSize() != 0;
  // Stops at the first channel that fails; the slots after it stay null.
  for (uint32_t i = 0; i < kChannelCount && bAll; ++i) {
    const zeb2::CModelObjectChannel::S_THREAD_PARAMETERS thread = {nullptr, 0, 3, kChannelWorkerTags[i]};
    m_apChannels[i] = zeb2::CModelObjectChannel::Create(m_pAllocator, &params, pCloth, &thread);
    bAll = m_apChannels[i] != nullptr;
  }
  // The model channels hold the cloth channel from here on.
  if (pCloth != nullptr) pCloth->Release();
  // All four channels or none: the posting steps skip null channels, and the test of channel 0
  // above relies on it.
  if (!bAll) {
    for (zeb2::CModelObjectChannel*& p : m_apChannels) {
      if (p != nullptr) p->Release();
      p = nullptr;
    }
  }
  return bAll;
}

// The channels are dropped before the output blocks, because their workers write node matrices
// into those blocks. Pointers are cleared along the way, so a second call finds nothing to free
// and Setup can allocate again.
void CActModelWorld::Release() {
  for (zeb2::CModelObjectChannel*& p : m_apChannels) {
    if (p != nullptr) p->Release();
    p = nullptr;
  }
  // The matrices this flag vouches for are about to lose their storage.
  for (CModelObj* p = m_pHead; p != nullptr; p = p->m_pNext) p->m_wFlags &= static_cast<uint16_t>(~kEntryNodesComplete);
  // Frames still open on the scratch words are abandoned before the words go.
  zeb2::TakeBackEntryBuffer(&m_Scratch);
  ReleaseCoordinators();
  if (m_pAllocator != nullptr) {
    for (S_NODE_OUTPUT_BLOCK& block : m_aOutput) {
      if (block.pStorage != nullptr) m_pAllocator->Free(block.pStorage);
      block = {};
    }
    if (m_pScratchBlock != nullptr) m_pAllocator->Free(m_pScratchBlock);
  }
  m_pScratchBlock = nullptr;
  m_Scratch = zeb2::S_SG_ENTRY_BUFFER{};
  m_pWriteBlock = nullptr;
}

void CActModelWorld::ClearCounters() {
  m_bProcessed = m_bPrevProcessed = m_bVisible = m_bPrevVisible = m_bNear = m_bPrevNear = 0;
  m_nLingering = 0;
  m_bStepFlag = 0;
  std::fill(std::begin(m_vClothVector), std::end(m_vClothVector), 0.0f);
  std::fill(std::begin(m_apCasters), std::end(m_apCasters), nullptr);
  std::fill(std::begin(m_apPlainCasters), std::end(m_apPlainCasters), nullptr);
  m_Overrides.Clear();
}

// Walks the whole pool instead of the list, so entries that are bound but not linked are released
// too. The list pointers can then be dropped at once without unlinking each entry.
void CActModelWorld::ReleaseAllEntries() {
  for (uint32_t i = 0; i < kEntryCount && m_aEntries != nullptr; ++i) {
    CModelObj& e = m_aEntries[i];
    if ((e.m_wFlags & kEntryInUse) != 0) {
      if (e.m_pOwner != nullptr && e.m_pOwner->m_pModelObj == &e) e.m_pOwner->m_pModelObj = nullptr;
      ReleaseModelEntry(&e);
    }
    ResetModelEntry(&e);
  }
  m_pHead = m_pTail = m_pActorEnd = nullptr;
}

void CActModelWorld::ReleaseEntries() { ReleaseAllEntries(); }

void CActModelWorld::ReleasePlainEntries() {
  IActorEffectServices* pEffects = GetActorEffectServices();
  for (CModelObjUnunit* p = m_pPlainHead; p != nullptr;) {
    // The successor is read first because ResetPlainEntry clears the entry. Effects are stopped
    // before that, under the address of the entry's model, which serves as their owner.
    CModelObjUnunit* pNext = p->m_pNext;
    if (pEffects != nullptr) pEffects->StopEffectsOfOwner(&p->m_Model);
    ResetPlainEntry(p);
    p = pNext;
  }
  m_pPlainHead = m_pPlainTail = nullptr;
}

void CActModelWorld::Restart() {
  ReleaseAllEntries();
  ReleasePlainEntries();
  ClearCounters();
}

void CActModelWorld::EndBattle() {
  Restart();
  FreeActionShaderFiles();
}

// --- the entry list ------------------------------------------------------------------------

CModelObj* CActModelWorld::FindFreeEntry() {
  // The search goes by the in-use flag and does not claim what it finds: until the caller binds
  // the entry, another call returns the same one.
  for (uint32_t i = 0; i < kEntryCount && m_aEntries != nullptr; ++i) {
    if ((m_aEntries[i].m_wFlags & kEntryInUse) == 0) return &m_aEntries[i];
  }
  return nullptr;
}

uint32_t CActModelWorld::ComputeSortKey(const CModelObj* pEntry) {
  // Model id 5 at level 2 gives 5 * 4 + 2 = 22, and 0x8016 when the entry is a weapon or has no
  // owner. The model part never exceeds 511 * 4 + 3 = 2047, so it cannot reach bit 15, and every
  // free key sorts after every actor key.
  uint32_t dwKey = (pEntry->m_wModelId & 0x1ffu) * 4u + (static_cast<uint32_t>(pEntry->m_cLod) & 3u);
  if (pEntry->m_pOwner == nullptr || pEntry->m_bKind >= kEntryKindWeapon) dwKey |= kEntryKeyFree;
  return dwKey;
}

// The entry must not be on the list, as its links are overwritten. With keys 22, 22 and 40 listed,
// a new 22 goes behind both equals and before the 40.
void CActModelWorld::InsertEntry(CModelObj* pEntry) {
  pEntry->m_dwSortKey = ComputeSortKey(pEntry);
  const bool bFree = (pEntry->m_dwSortKey & kEntryKeyFree) != 0;
  // Without a mark there are no free keys yet, so the search starts at null and the entry is
  // appended at the tail.
  CModelObj* pAt = bFree ? m_pActorEnd : m_pHead;
  // Insert before the first entry with a larger key.
  while (pAt != nullptr && pAt->m_dwSortKey <= pEntry->m_dwSortKey) pAt = pAt->m_pNext;
  pEntry->m_pNext = pAt;
  pEntry->m_pPrev = pAt != nullptr ? pAt->m_pPrev : m_pTail;
  if (pEntry->m_pPrev != nullptr) {
    pEntry->m_pPrev->m_pNext = pEntry;
  } else {
    m_pHead = pEntry;
  }
  if (pAt != nullptr) {
    pAt->m_pPrev = pEntry;
  } else {
    m_pTail = pEntry;
  }
  // The mark moves only for a free key that is the first of its kind or lands directly before the
  // old mark. An actor entry placed there leaves it alone.
  if (bFree && (m_pActorEnd == nullptr || pAt == m_pActorEnd)) m_pActorEnd = pEntry;
}

void CActModelWorld::UnlinkEntry(CModelObj* pEntry) {
  // Must be settled before the links are cleared. Free keys fill the end of the list, so the
  // successor is either the next free entry or null, and null means that none is left.
  if (pEntry == m_pActorEnd) {
    CModelObj* pNext = pEntry->m_pNext;
    m_pActorEnd = pNext != nullptr && (pNext->m_dwSortKey & kEntryKeyFree) != 0 ? pNext : nullptr;
  }
  if (pEntry->m_pPrev != nullptr) {
    pEntry->m_pPrev->m_pNext = pEntry->m_pNext;
  } else if (m_pHead == pEntry) {
    // The head and tail comparisons make this harmless for an entry that is not listed: its links
    // are null and neither end points to it.
    m_pHead = pEntry->m_pNext;
  }
  if (pEntry->m_pNext != nullptr) {
    pEntry->m_pNext->m_pPrev = pEntry->m_pPrev;
  } else if (m_pTail == pEntry) {
    m_pTail = pEntry->m_pPrev;
  }
  pEntry->m_pPrev = pEntry->m_pNext = nullptr;
}

bool CActModelWorld::RekeyEntry(CModelObj* pEntry) {
  // An unchanged key keeps the entry's place among its equals. The stored key is what the list is
  // sorted by, so changes to model, level, kind or owner take effect in the order only through
  // this call.
  if (ComputeSortKey(pEntry) == pEntry->m_dwSortKey) return false;
  UnlinkEntry(pEntry);
  InsertEntry(pEntry);
  return true;
}

// --- frame steps ------------------------------------------------------------------------------

void CActModelWorld::FlipChannels() { zeb2::CModelObjectChannel::FlipAll(m_apChannels, kChannelCount); }

void CActModelWorld::PostMotionUpdates() {
  // The two blocks alternate: one frame writes block 0, the next block 1. The matrices of the
  // previous frame thus stay intact while the workers fill the new block.
  m_pWriteBlock = &m_aOutput[m_dwOutputIndex];
  m_pWriteBlock->dwUsed = 0;
  m_dwOutputIndex ^= 1u;
  m_bStepFlag = 0;
  m_Overrides.Clear();
  ++m_dwFrame;
  // Owners mostly share motions: each motion's tracks are searched once this pass.
  const CMotionTrackLookupScope lookups;
  for (CModelObj* p = m_pHead; p != nullptr; p = p->m_pNext) {
    // Cleared for every entry, even one that gets no output below, so last frame's flags cannot
    // pass for this frame's.
    p->m_wFlags &= static_cast<uint16_t>(~(kEntryNodesComplete | kEntryClothStepped));
    if (!AllocNodeOutput(p, m_pWriteBlock)) continue;
    // The mask keeps the index within the four channels; a value of 5 would use channel 1. The
    // later steps use the same expression, so an entry stays on one channel for the whole frame.
    zeb2::CModelObjectChannel* pChannel = m_apChannels[static_cast<uint32_t>(p->m_cChannel) & 3u];
    if (pChannel != nullptr) PostEntryMotion(pChannel->GetWriter(), p, &m_Overrides);
  }
  uint32_t n = 0;
  for (CModelObjUnunit* p = m_pPlainHead; p != nullptr; p = p->m_pNext, ++n) {
    if (!AllocNodeOutput(p, m_pWriteBlock)) continue;
    // Plain entries are dealt out by list position. Skipped entries still advance n, so
    // PostNodeUpdates arrives at the same channel as long as the list is not changed in between.
    zeb2::CModelObjectChannel* pChannel = m_apChannels[n % kChannelCount];
    if (pChannel == nullptr) continue;
    zeb2::CModelCommandWriter* pWriter = pChannel->GetWriter();
    // A record that was not begun must not be ended, so the entry is passed over. Plain entries
    // have no motion and are posed at rest.
    if (!pWriter->BeginRecord(*p->m_Model.GetRecord())) continue;
    pWriter->CopyRestPose();
    pWriter->SetPose();
    pWriter->EndRecord();
  }
  FlipChannels();
}

void CActModelWorld::PostNodeUpdates() {
  // The workers read the root matrices last frame: the lines of the root two entries
  // on are asked for while this one is placed.
  CModelObj* pAhead = m_pHead != nullptr ? m_pHead->m_pNext : nullptr;
  for (CModelObj* p = m_pHead; p != nullptr; p = p->m_pNext) {
    if (pAhead != nullptr) {
      pAhead = pAhead->m_pNext;
      if (pAhead != nullptr) PrefetchEntryRoot(pAhead);
    }
    // The root has to be placed before the hierarchy that hangs from it is posted. This happens
    // even without a channel, so positions stay current when there are no workers.
    PlaceModelEntry(p);
    zeb2::CModelObjectChannel* pChannel = m_apChannels[static_cast<uint32_t>(p->m_cChannel) & 3u];
    if (pChannel != nullptr) PostEntryHierarchy(pChannel->GetWriter(), p, m_dwFrame);
  }
  uint32_t n = 0;
  for (CModelObjUnunit* p = m_pPlainHead; p != nullptr; p = p->m_pNext, ++n) {
    // Six set low bits mean the entry stands on no ship and keeps the root matrix it has.
    if ((p->m_bShipSlot & 0x3f) != 0x3f) {
      // GetPositionOnShip belongs to actors, and a plain entry is none, so a temporary actor
      // carries the slot for the call.
      CActBase probe;
      probe.m_bShipSlot = p->m_bShipSlot;
      float vMoved[4];
      float fTurn = 0.0f;
      if (probe.GetPositionOnShip(p->m_vPos, vMoved, &fTurn)) {
        // The moved position and turn are stored back, so next frame's movement starts from them;
        // the root matrix is rebuilt to match.
        for (uint32_t i = 0; i < 3; ++i) p->m_vPos[i] = vMoved[i];
        p->m_vRot[0] = WrapActAngle(p->m_vRot[0] + fTurn);
        BuildEntryMatrix(&p->m_mRoot, p->m_vPos, p->m_vRot);
      }
    }
    zeb2::CModelObjectChannel* pChannel = m_apChannels[n % kChannelCount];
    // Without node output from step A there is nowhere to write the matrices.
    if (pChannel == nullptr || p->m_Model.pNodeMatrices == nullptr) continue;
    zeb2::CModelCommandWriter* pWriter = pChannel->GetWriter();
    if (!pWriter->BeginRecord(*p->m_Model.GetRecord())) continue;
    pWriter->UpdateHierarchy(&p->m_mRoot);
    pWriter->EndRecord();
  }
  FlipChannels();
}

// Stops at the actor-end mark, since an entry of a horse with an owner is always in front of it.
// Nothing is flipped here: the records go to the workers with the flip in CompleteFrame.
void CActModelWorld::PostRiderUpdates() {
  for (CModelObj* p = m_pHead; p != nullptr && p != m_pActorEnd; p = p->m_pNext) {
    if (p->m_bKind != kEntryKindHorse || p->m_pOwner == nullptr || !p->m_pOwner->IsOccupied()) continue;
    zeb2::CModelObjectChannel* pChannel = m_apChannels[static_cast<uint32_t>(p->m_cChannel) & 3u];
    // When no record can be begun the rider is not notified either, as the notification happens
    // inside the record, ahead of the cloth step.
    if (pChannel == nullptr || !BeginModelCommand(pChannel->GetWriter(), p)) continue;
    auto* pHorse = static_cast<CActHorse*>(p->m_pOwner);
    pHorse->NotifyRider(pHorse->m_pRider);
    PostClothStep(pChannel->GetWriter(), p, m_dwFrame);
    pChannel->GetWriter()->EndRecord();
  }
}

void CActModelWorld::CompleteFrame() {
  FlipChannels();
  // The flip returned once the workers finished what step B posted: every entry that
  // got node output this frame now holds this frame's matrices.
  for (CModelObj* p = m_pHead; p != nullptr; p = p->m_pNext) {
    if (p->m_Model.pNodeMatrices != nullptr) p->m_wFlags |= kEntryNodesComplete;
  }
}

// --- fades ---------------------------------------------------------------------------------

void CActModelWorld::RollFades(float fStep) {
  for (CModelObj* p = m_pHead; p != nullptr;) {
    // Read before ReleaseModelObject can unlink and reset the entry.
    CModelObj* pNext = p->m_pNext;
    bool bKeep = false;
    for (uint32_t v = 0; v < 2; ++v) {
      // A fade that reaches 0 in this call still keeps the entry. With a fade of 1 and a step of 1
      // it survives now and is released by the next call, unless a view has seen it in between.
      // Either view is enough to keep it.
      if (p->m_afFade[v] > 0.0f) {
        p->m_afFade[v] = std::max(p->m_afFade[v] - fStep, 0.0f);
        bKeep = true;
      } else if ((p->m_wFlags & (kEntrySeenView0 << v)) != 0) {
        bKeep = true;
      }
    }
    if (!bKeep) {
      ReleaseModelObject(p);
    } else {
      p->m_cPrevLod = p->m_cLod;
      // This frame's level becomes the previous one and the new one starts at the entry's maximum.
      // The stored sort key is not touched, so the list order holds until RekeyEntry is called.
      p->m_cLod = static_cast<int8_t>(p->m_bMaxLod);
      p->m_cPrevShadowLod = p->m_cShadowLod;
      p->m_cShadowLod = p->m_bMaxLod != 0 ? 1 : 0;
      // Of the flags, 0x47ff keeps bits 0 to 10 and bit 14; the rest, and both seen bits, must be
      // set anew each frame.
      p->m_wFlags &= 0x47ffu & static_cast<uint16_t>(~(kEntrySeenView0 | (kEntrySeenView0 << 1)));
    }
    p = pNext;
  }
  // Emptied after the releases, so no caster slot still points to an entry that is gone.
  std::fill(std::begin(m_apCasters), std::end(m_apCasters), nullptr);
  std::fill(std::begin(m_apPlainCasters), std::end(m_apPlainCasters), nullptr);
}

// Shortens the fades of lingering bodies as their number grows; up to 30 are left alone. With 60
// lingering, a fade of 100 drops to 16, 200 stays and 600 is cut to 225. Above 75 both branches
// give 16, so every longer fade becomes 16.
void CActModelWorld::ClampFades() {
  const int32_t k = m_nLingering;
  float fLow = 0.0f;
  float fCap = 0.0f;
  if (k > 75) {
    fLow = 900.0f;
    fCap = 16.0f;
  } else if (k > 50) {
    fLow = 180.0f;
    fCap = 225.0f;
  } else if (k > 30) {
    fLow = 90.0f;
    fCap = 450.0f;
  } else {
    return;
  }
  for (CModelObj* p = m_pHead; p != nullptr; p = p->m_pNext) {
    if ((p->m_wFlags & kEntryLingering) == 0) continue;
    const float v = p->m_afFade[0];
    // Fades this short are already running out; raising or resetting them would only prolong the
    // entry.
    if (v <= 16.0f) continue;
    float fNew = 0.0f;
    if (v < fLow) {
      fNew = 16.0f;
    } else if (v > fCap) {
      fNew = fCap;
    } else {
      continue;
    }
    p->m_afFade[0] = p->m_afFade[1] = fNew;
    // Attached entries get the same fade, so that they vanish together with the body.
    for (CModelObj* pAttached : p->m_apAttached) {
      if (pAttached != nullptr) pAttached->m_afFade[0] = pAttached->m_afFade[1] = fNew;
    }
  }
}

bool CActModelWorld::AddShadowCaster(CModelObj* pEntry) {
  // The last slot is never filled and stays null as the end mark: 51 slots hold 50 casters.
  // Duplicates are not looked for.
  for (uint32_t i = 0; i + 1 < std::size(m_apCasters); ++i) {
    if (m_apCasters[i] == nullptr) {
      m_apCasters[i] = pEntry;
      return true;
    }
  }
  return false;
}

bool CActModelWorld::AddPlainShadowCaster(CModelObjUnunit* pEntry) {
  // Here too the last slot remains null, so 21 slots hold 20 plain casters.
  for (uint32_t i = 0; i + 1 < std::size(m_apPlainCasters); ++i) {
    if (m_apPlainCasters[i] == nullptr) {
      m_apPlainCasters[i] = pEntry;
      return true;
    }
  }
  return false;
}

void CActModelWorld::MarkShadowCasters(bool bShadowMap) {
  auto mark = [bShadowMap](CModelObj* p) {
    if (p == nullptr) return;
    if (bShadowMap) {
      p->m_wFlags |= kEntryShadowCaster;
    } else {
      p->m_wFlags &= static_cast<uint16_t>(~kEntryShadowCaster);
    }
  };
  for (CModelObj* p : m_apCasters) {
    // The lists are filled from the front, so the first null ends them.
    if (p == nullptr) break;
    mark(p);
    // Weapons and ownerless entries reach their companions through their own attachments; an owned
    // body reaches its weapons and mount through the actor. The cast below relies on kinds up to
    // siege being owned by a CActData.
    if (p->m_bKind == kEntryKindWeapon || p->m_pOwner == nullptr) {
      mark(p->m_apAttached[0]);
      mark(p->m_apAttached[1]);
    } else if (p->m_bKind <= kEntryKindSiege) {
      auto* pOwner = static_cast<CActData*>(p->m_pOwner);
      if (pOwner->m_pWeapon != nullptr) mark(pOwner->m_pWeapon->m_pModelObj);
      if (pOwner->m_pWeapon2 != nullptr) mark(pOwner->m_pWeapon2->m_pModelObj);
      if (pOwner->m_pMount != nullptr) mark(pOwner->m_pMount->m_pModelObj);
    }
  }
  for (CModelObjUnunit* p : m_apPlainCasters) {
    if (p == nullptr) break;
    p->m_bFlags |= 2;
  }
}

void CActModelWorld::StartRemovalFade(CActData* pActor, bool bTwoPlayers, bool bBattle) {
  if (pActor == nullptr || pActor->m_pModelObj == nullptr) return;
  constexpr float F = 60.0f;
  const int32_t k = m_nLingering;
  const int32_t m = pActor->m_nOfficer;
  // Scales a random draw to n in whole steps: a draw of 32768 gives r(50) = 25. Only the branches
  // that call it consume a random number.
  auto r = [](uint32_t n) {
    return static_cast<float>((DrawRandom() * n) / 65536u);
  };
  float f = 0.0f;
  // The first matching case wins. With 60 lingering, officer 9 gets 0, 10 gets 60, 15 gets 0
  // because the test for 3 comes first, and 7 gets 225 less a random part. That part spreads out
  // the moments at which bodies disappear. A fade of 0 means release at the next RollFades unless
  // a view sees the entry.
  if (pActor->m_nActKind >= 10 && pActor->m_nActKind <= 14) {
    f = 0.0f;
  } else if (pActor->m_bUnitType <= 46 || bTwoPlayers) {
    f = F;
  } else if (k > 75) {
    f = m % 2 == 0 ? 0.0f : F;
  } else if (k > 50) {
    f = m % 3 == 0 ? 0.0f : (m % 5 == 0 ? F : 225.0f - r(50));
  } else if (k > 30) {
    f = m % 5 == 0 ? F : 450.0f - r(75);
  } else {
    f = 900.0f - r(100);
  }
  // Both views get the same time. Only the body and the two weapons are set; the mount keeps its
  // own fade.
  auto set = [f](CModelObj* p) {
    if (p != nullptr) p->m_afFade[0] = p->m_afFade[1] = f;
  };
  set(pActor->m_pModelObj);
  if (pActor->m_pWeapon != nullptr) set(pActor->m_pWeapon->m_pModelObj);
  if (pActor->m_pWeapon2 != nullptr) set(pActor->m_pWeapon2->m_pModelObj);
  // The flag makes a repeated call count the body once, and ReleaseModelObject uses it to take the
  // count back.
  if (bBattle && (pActor->m_pModelObj->m_wFlags & kEntryLingering) == 0) {
    pActor->m_pModelObj->m_wFlags |= kEntryLingering;
    ++m_nLingering;
  }
}
