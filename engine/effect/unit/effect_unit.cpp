// Effect units: record access, the particle blocks, spawn, reset, update and trim.
#include "engine/effect/unit/effect_unit.h"

#include <algorithm>
#include <cstring>

#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_frame_animation.h"
#include "engine/effect/element/effect_track.h"
#include "engine/effect/expression/effect_expression.h"
#include "engine/effect/math/effect_random.h"
#include "engine/effect/motion/effect_integrator.h"
#include "engine/effect/motion/effect_motion_access.h"
#include "engine/effect/motion/effect_volume_trigger.h"
#include "engine/effect/object/effect.h"
#include "engine/effect/object/effect_spawn_budget.h"
#include "engine/effect/unit/effect_attribute.h"
#include "engine/effect/unit/effect_unit_age.h"
#include "engine/effect/unit/effect_group.h"
#include "engine/system/heap_poison.h"
#include "platform/ptr32.h"

namespace zeb2 {

// The motion families read the unit record at these places.
static_assert(kEffectMotionUnitTemplateAt == kEffectUnitTemplateAt);
static_assert(kEffectMotionUnitAttributesAt == kEffectUnitAttributesAt);
static_assert(kEffectMotionUnitFirstBlockAt == kEffectUnitFirstBlockAt);
static_assert(kEffectMotionUnitHookAt == kEffectUnitHookAt);
static_assert(kEffectMotionAttributeCount == kEffectAttributeCount);

namespace effect_unit_detail {

using PoolRef = plat::Ptr32<S_EFFECT_NODE_POOL>;
using BlockRef = plat::Ptr32<S_EFFECT_BUDDY_BLOCK>;
using RecordRef = plat::Ptr32<uint8_t>;

// T is copied bytewise, so the slot needs no alignment for T. The number of bytes read is sizeof
// T: PoolRef, BlockRef and RecordRef read a 32-bit slot, while PFN_EFFECT_UNIT_HOOK reads a whole
// pointer.
template <typename T>
T LoadRef(const uint8_t* p, size_t nAt) {
  T ref;
  std::memcpy(&ref, p + nAt, sizeof ref);
  return ref;
}
// The type of ref decides how many bytes are overwritten. Callers therefore wrap a raw pointer in
// PoolRef or BlockRef first; a full pointer stored at 260 would spill into the latest block word
// at 264.
template <typename T>
void StoreRef(uint8_t* p, size_t nAt, T ref) {
  std::memcpy(p + nAt, &ref, sizeof ref);
}

void SetFirst(uint8_t* pUnit, S_EFFECT_NODE_POOL* pPool) { StoreRef(pUnit, kEffectUnitFirstBlockAt, PoolRef(pPool)); }
void SetLatest(uint8_t* pUnit, S_EFFECT_NODE_POOL* pPool) { StoreRef(pUnit, kEffectUnitLatestBlockAt, PoolRef(pPool)); }

// Tells blocks with a heap of their own from those carved out of the shared pool. EffectUnitTrim
// and EffectUnitReset give back only blocks without this flag.
bool OwnsMemory(const S_EFFECT_NODE_POOL* pPool) {
  return (EffectBuddyReadHeader(&pPool->block).wFlags & kEffectBlockFreeHeap) != 0;
}

// What the kind writes into a node on its first use (slot 17).
void PrepareParticle(uint8_t* pUnit, uint8_t* pParticle) {
  const S_EFFECT_UNIT_OPS* pOps = EffectUnitOps(EffectUnitKind(pUnit));
  if (pOps && pOps->pPrepareParticle) pOps->pPrepareParticle(pUnit, pParticle);
}

// The template doubles as the node description, so the pools are laid out from the same bytes that
// EffectUnitKillParticle and EffectUnitSpawn read the node size from (its first word).
const S_EFFECT_NODE_DESC* Descriptor(uint8_t* pUnit) {
  return reinterpret_cast<const S_EFFECT_NODE_DESC*>(EffectUnitTemplate(pUnit));
}

uint32_t Capacity(const uint8_t* pUnit) {
  // Multiplied in 64 bits because a 32-bit product could wrap: 65,536 x 65,536 would come out as 0
  // and read as a unit without capacity. Here it is clamped to 65,535, as is 300 x 300 = 90,000.
  const uint64_t n = uint64_t{EffectLoadU32(pUnit, kEffectUnitCapacityAAt)} * EffectLoadU32(pUnit, kEffectUnitCapacityBAt);
  return n > 0xFFFFu ? 0xFFFFu : static_cast<uint32_t>(n);
}

// A block of the unit's capacity carved out of the shared pool; null without a pool or room.
S_EFFECT_NODE_POOL* CarveShared(uint8_t* pUnit) {
  S_EFFECT_BUDDY_BLOCK* pRoot = EffectUnitSharedPool(pUnit);
  const S_EFFECT_NODE_DESC* pDesc = Descriptor(pUnit);
  const uint32_t dwCapacity = Capacity(pUnit);
  if (!pRoot || dwCapacity == 0) return nullptr;
  const uint32_t dwOrder = EffectNodePoolOrder(pDesc->dwNodeSize, dwCapacity);
  // Order 0 is treated as no usable size, and a block of a higher order than the root cannot come
  // out of it, so both are refused before the heap is asked.
  if (dwOrder == 0 || dwOrder > EffectBuddyReadHeader(pRoot).byOrder) return nullptr;
  S_EFFECT_BUDDY_BLOCK* pBlock = EffectBuddyAlloc(pRoot, dwOrder);
  if (!pBlock) return nullptr;
  S_EFFECT_NODE_POOL* pPool = EffectNodePoolLayOut(pBlock, pDesc);
  // The buddy block goes back when no pool can be laid out in it; nothing else refers to it yet,
  // so it would stay taken.
  if (!pPool) EffectBuddyFree(pBlock);
  return pPool;
}

S_EFFECT_NODE_POOL* LastBlock(S_EFFECT_NODE_POOL* pFirst) {
  S_EFFECT_NODE_POOL* p = pFirst;
  while (p && p->pNextPool) p = p->pNextPool;
  return p;
}

// Both links are written here, so the new block may arrive with any values in them. The latest
// block word is left alone: EffectUnitTakeParticle sets it once a node has been handed out.
void Append(uint8_t* pUnit, S_EFFECT_NODE_POOL* pPool) {
  S_EFFECT_NODE_POOL* pLast = LastBlock(EffectUnitFirstBlock(pUnit));
  pPool->pNextPool = nullptr;
  pPool->pPrevPool = pLast;
  if (pLast)
    pLast->pNextPool = pPool;
  else
    SetFirst(pUnit, pPool);
}

// Unlinks and frees one block, keeping the first and latest block words true.
void FreeBlock(uint8_t* pUnit, S_EFFECT_NODE_POOL* pPool) {
  // The new head is read from the block's own next link, so this must precede the unlink. The
  // latest word becomes null rather than a neighbour. After the call pPool is gone, so a caller
  // walking the chain must have saved its next pointer.
  if (EffectUnitFirstBlock(pUnit) == pPool) SetFirst(pUnit, pPool->pNextPool);
  if (EffectUnitLatestBlock(pUnit) == pPool) SetLatest(pUnit, nullptr);
  EffectNodePoolUnlink(pPool);
  EffectBuddyFree(&pPool->block);
}

uint32_t BlockCount(const uint8_t* pUnit) {
  uint32_t n = 0;
  for (const S_EFFECT_NODE_POOL* p = EffectUnitFirstBlock(pUnit); p; p = p->pNextPool) ++n;
  return n;
}

uint32_t* ParticleU32(uint8_t* pParticle, int32_t nAt) { return reinterpret_cast<uint32_t*>(pParticle + nAt); }

}  // namespace effect_unit_detail

using namespace effect_unit_detail;

// --- record access -----------------------------------------------------------------------------

uint32_t EffectUnitKind(const uint8_t* pUnit) { return EffectLoadU32(pUnit, kEffectUnitKindAt); }
uint32_t EffectUnitFlags(const uint8_t* pUnit) { return EffectLoadU32(pUnit, kEffectUnitFlagsAt); }
void EffectUnitSetFlags(uint8_t* pUnit, uint32_t dwFlags) { EffectStoreU32(pUnit, kEffectUnitFlagsAt, dwFlags); }

// The offset counts from the slot's own address, not from the start of the unit: 300 stored at
// byte 20 leads to byte 320 of the unit. Unlike the integrator and trigger slots, 0 is not tested
// for here.
uint8_t* EffectUnitTemplate(uint8_t* pUnit) {
  return pUnit + kEffectUnitTemplateAt + EffectLoadS32(pUnit, kEffectUnitTemplateAt);
}
const uint8_t* EffectUnitTemplate(const uint8_t* pUnit) {
  return pUnit + kEffectUnitTemplateAt + EffectLoadS32(pUnit, kEffectUnitTemplateAt);
}

// The result is a byte offset into the particle, so callers test for a negative value before
// adding it. Id 26, for example, is read from unit byte 32 + 4 * 26 = 136.
int32_t EffectUnitAttribute(const uint8_t* pUnit, uint32_t dwId) {
  return dwId < kEffectAttributeCount ? EffectLoadS32(pUnit, kEffectUnitAttributesAt + 4 * dwId) : -1;
}

S_EFFECT_NODE_POOL* EffectUnitFirstBlock(const uint8_t* pUnit) { return LoadRef<PoolRef>(pUnit, kEffectUnitFirstBlockAt).get(); }
S_EFFECT_NODE_POOL* EffectUnitLatestBlock(const uint8_t* pUnit) {
  return LoadRef<PoolRef>(pUnit, kEffectUnitLatestBlockAt).get();
}
S_EFFECT_BUDDY_BLOCK* EffectUnitSharedPool(const uint8_t* pUnit) {
  return LoadRef<BlockRef>(pUnit, kEffectUnitSharedPoolAt).get();
}
void EffectUnitSetSharedPool(uint8_t* pUnit, S_EFFECT_BUDDY_BLOCK* pRoot) {
  StoreRef(pUnit, kEffectUnitSharedPoolAt, BlockRef(pRoot));
}
PFN_EFFECT_UNIT_HOOK EffectUnitHook(const uint8_t* pUnit) { return LoadRef<PFN_EFFECT_UNIT_HOOK>(pUnit, kEffectUnitHookAt); }

// Two self-relative hops: the slot leads to the table, and the entry leads to the track from its
// own address. With 100 in entry 3, the track starts at table byte 12 + 100 = 112. dwIndex is not
// checked against the track count, so the caller must keep it in range.
uint8_t* EffectUnitTrack(uint8_t* pUnit, uint32_t dwIndex) {
  uint8_t* pTable = pUnit + kEffectUnitTrackTableAt + EffectLoadS32(pUnit, kEffectUnitTrackTableAt);
  uint8_t* pEntry = pTable + 4 * size_t{dwIndex};
  return pEntry + EffectLoadS32(pEntry, 0);
}

size_t EffectUnitColourAt(uint32_t dwKind) {
  if (dwKind == 4 || dwKind == 5) return 68;
  if (dwKind == 6) return 116;
  return 32;
}

// Zeroes the 24 bytes from 256 up to 280: the three pool words, the run word and the hook.
// Pointers are dropped without freeing anything, so this belongs before the unit gets its first
// block; later it would lose the chain.
void EffectUnitClearRunWords(uint8_t* pUnit) {
  std::memset(pUnit + kEffectUnitSharedPoolAt, 0, kEffectUnitGapStartAt - kEffectUnitSharedPoolAt);
  if (EffectUnitKind(pUnit) == kEffectUnitGroupKind) EffectGroupClearRunWords(pUnit);
}

uint8_t* EffectUnitIntegrator(uint8_t* pUnit) {
  // An offset of 0 would point at the slot itself, so it is free to mean that there is no record.
  const int32_t n = EffectLoadS32(pUnit, kEffectUnitIntegratorAt);
  return n ? pUnit + kEffectUnitIntegratorAt + n : nullptr;
}
uint8_t* EffectUnitVolumeTrigger(uint8_t* pUnit) {
  const int32_t n = EffectLoadS32(pUnit, kEffectUnitTriggerAt);
  return n ? pUnit + kEffectUnitTriggerAt + n : nullptr;
}

// Goes from the unit to its image, from there to the owning effect, and from that to the effect's
// owner. A zero image offset or a null owner ends the path with null, so callers must expect null.
const CEffectContainer* EffectUnitContainer(const uint8_t* pUnit) {
  const int32_t n = EffectLoadS32(pUnit, kEffectUnitImageAt);
  if (n == 0) return nullptr;
  const uint8_t* pImage = pUnit + kEffectUnitImageAt + n;
  plat::Ptr32<CEffect> owner;
  std::memcpy(&owner, pImage + offsetof(S_PARTICLE_SYSTEM, pOwner), sizeof owner);
  const CEffect* pEffect = owner.get();
  return pEffect ? pEffect->GetOwner() : nullptr;
}

// --- the pool ---------------------------------------------------------------------------------------

bool EffectUnitInitialise(uint8_t* pUnit, IMemoryAllocator* pAllocator) {
  // A second call leaves the existing chain as it is and succeeds, so no block is lost by
  // initialising twice.
  if (EffectUnitFirstBlock(pUnit)) return true;
  const uint32_t dwCapacity = Capacity(pUnit);
  if (dwCapacity == 0) return true;
  const uint32_t dwFlags = EffectUnitFlags(pUnit);
  S_EFFECT_NODE_POOL* pPool = nullptr;
  if (dwFlags & kEffectUnitSharedPool) {
    // Success here does not mean that a block exists. The first EffectUnitTakeParticle finds an
    // empty chain and carves one then.
    if (dwFlags & kEffectUnitGrowShared) return true;
    pPool = CarveShared(pUnit);
  } else {
    pPool = pAllocator ? EffectNodePoolCreate(pAllocator, Descriptor(pUnit), dwCapacity) : nullptr;
  }
  // The unit's words are still untouched at this point, so a failed call can be repeated.
  if (!pPool) return false;
  pPool->pPrevPool = pPool->pNextPool = nullptr;
  SetFirst(pUnit, pPool);
  SetLatest(pUnit, pPool);
  return true;
}

// Both words are cleared even when there was no chain, so EffectUnitInitialise can build a new
// first block afterwards.
void EffectUnitReleasePools(uint8_t* pUnit) {
  if (S_EFFECT_NODE_POOL* pFirst = EffectUnitFirstBlock(pUnit)) EffectNodePoolsFree(pFirst);
  SetFirst(pUnit, nullptr);
  SetLatest(pUnit, nullptr);
}

void EffectUnitReleaseExtraBlocks(uint8_t* pUnit) {
  if (EffectUnitKind(pUnit) == kEffectUnitGroupKind) EffectGroupReleaseExtraBlocks(pUnit);
  S_EFFECT_NODE_POOL* p = EffectUnitFirstBlock(pUnit);
  while (p && OwnsMemory(p)) p = p->pNextPool;
  if (!p) return;
  if (p == EffectUnitFirstBlock(pUnit)) SetFirst(pUnit, nullptr);
  // Cleared even if the latest block is among those kept; the next particle taken sets it again.
  SetLatest(pUnit, nullptr);
  // The chain is cut on both sides before the free, so the kept part ends cleanly and the freed
  // part starts at p.
  if (p->pPrevPool) p->pPrevPool->pNextPool = nullptr;
  p->pPrevPool = nullptr;
  EffectNodePoolsFree(p);
}

// Adds to the caller's totals without clearing them, which lets a group and its children sum into
// the same counters. The caller must start them at 0. Either pointer may be null.
void EffectUnitCountParticles(const uint8_t* pUnit, uint32_t* pCount, uint32_t* pBytes) {
  if (EffectUnitKind(pUnit) == kEffectUnitGroupKind) EffectGroupCountParticles(pUnit, pCount, pBytes);
  for (S_EFFECT_NODE_POOL* p = EffectUnitFirstBlock(pUnit); p; p = p->pNextPool) {
    const S_EFFECT_BUDDY_BLOCK block = EffectBuddyReadHeader(&p->block);
    if (pCount) *pCount += p->wInUse;
    // A block with its own heap reports its stored size; a carved one is a power of two, so order
    // 12 counts as 4,096 bytes, unused nodes included.
    if (pBytes) *pBytes += (block.wFlags & kEffectBlockFreeHeap) ? block.dwSize : (1u << block.byOrder);
  }
}

// Counts nodes in use, not the live bit: a particle that has lost that bit still keeps the unit
// alive until a walk kills it.
bool EffectUnitIsAlive(const uint8_t* pUnit) {
  for (S_EFFECT_NODE_POOL* p = EffectUnitFirstBlock(pUnit); p; p = p->pNextPool)
    if (p->wInUse > 0) return true;
  return false;
}

uint8_t* EffectUnitTakeParticle(uint8_t* pUnit, S_EFFECT_NODE_POOL** ppBlock) {
  S_EFFECT_NODE_POOL* pFrom = nullptr;
  S_EFFECT_NODE* pNode = nullptr;
  bool bFirstUse = false;
  // The existing chain is tried first, and pFrom receives the block that supplied the node. Growth
  // is considered only when this yields nothing.
  if (S_EFFECT_NODE_POOL* pFirst = EffectUnitFirstBlock(pUnit)) pNode = EffectNodeAlloc(pFirst, &pFrom, &bFirstUse);
  if (!pNode) {
    const uint32_t dwFlags = EffectUnitFlags(pUnit);
    S_EFFECT_NODE_POOL* pNew = nullptr;
    // The whole chain is counted only on this path, after no free node was found, so an ordinary
    // take does not pay for it.
    if (BlockCount(pUnit) >= kEffectUnitMaxBlocks) {
      // No further block: the chain walks stay short.
    } else if (dwFlags & kEffectUnitGrowShared) {
      // Tested before kEffectUnitGrow, so a unit with both flags does not fall back to the
      // allocator when the shared pool is full.
      pNew = CarveShared(pUnit);
    } else if (dwFlags & kEffectUnitGrow) {
      // A block of its own from the allocator the first block's memory came from.
      S_EFFECT_NODE_POOL* pFirst = EffectUnitFirstBlock(pUnit);
      // The allocator is found through the first block's heap header, so a unit with an empty
      // chain cannot grow this way: it needs the block made by EffectUnitInitialise.
      S_EFFECT_HEAP_HEADER* pHeader = pFirst ? EffectBuddyFindHeader(&pFirst->block) : nullptr;
      if (pHeader && pHeader->pAllocator && Capacity(pUnit) > 0)
        pNew = EffectNodePoolCreate(pHeader->pAllocator, Descriptor(pUnit), Capacity(pUnit));
    }
    if (!pNew) return nullptr;
    Append(pUnit, pNew);
    pNode = EffectNodeAlloc(pNew, &pFrom, &bFirstUse);
    if (!pNode) return nullptr;
  }
  // Must come before the initialisers run, and happens once per node. A reused node skips it and
  // keeps what was written the first time.
  if (bFirstUse) PrepareParticle(pUnit, reinterpret_cast<uint8_t*>(pNode));
  SetLatest(pUnit, pFrom);
  if (ppBlock) *ppBlock = pFrom;
  return reinterpret_cast<uint8_t*>(pNode);
}

void EffectUnitPrepareUnusedNodes(uint8_t* pUnit) {
  const S_EFFECT_UNIT_OPS* pOps = EffectUnitOps(EffectUnitKind(pUnit));
  if (!pOps || !pOps->pPrepareBlock) return;
  for (S_EFFECT_NODE_POOL* p = EffectUnitFirstBlock(pUnit); p; p = p->pNextPool) pOps->pPrepareBlock(pUnit, p);
}

void EffectUnitKill(uint8_t* pUnit, S_EFFECT_NODE_POOL* pBlock, uint8_t* pParticle) {
  // A negative offset means the kind's particles carry no source link, and then there is no count
  // to lower.
  const int32_t nSource = EffectUnitAttribute(pUnit, kEffectAttrSourceLink);
  if (nSource >= 0) {
    // The source may be a group particle's frame given back earlier in this step: its
    // count is touched through the heap's accessors.
    if (uint8_t* pSource = LoadRef<RecordRef>(pParticle, static_cast<size_t>(nSource)).get())
      heap_poison::StoreWord(pSource + 8, heap_poison::LoadWord(pSource + 8) - 1);
  }
  // Freed last, because the link above is read out of the node's own bytes. pBlock must be the
  // block that holds the particle.
  EffectNodeFree(pBlock, reinterpret_cast<S_EFFECT_NODE*>(pParticle));
}

bool EffectUnitKillParticle(uint8_t* pUnit, uint8_t* pParticle) {
  const uint32_t dwSize = EffectLoadU32(EffectUnitTemplate(pUnit), 0);
  for (S_EFFECT_NODE_POOL* p = EffectUnitFirstBlock(pUnit); p; p = p->pNextPool) {
    const auto* pFirst = reinterpret_cast<const uint8_t*>(EffectNodePoolFirstNode(p));
    // The block is recognised by address range: 100 nodes of 96 bytes cover 9,600 bytes from the
    // first node, the end excluded. The product is taken in size_t so that large nodes do not wrap
    // it.
    if (pParticle >= pFirst && pParticle < pFirst + size_t{dwSize} * p->wNodeCount) {
      EffectUnitKill(pUnit, p, pParticle);
      return true;
    }
  }
  return false;
}

// Frees at most one block per call, so a long chain of empty blocks shrinks over several updates.
void EffectUnitTrim(uint8_t* pUnit) {
  S_EFFECT_NODE_POOL* pFirst = EffectUnitFirstBlock(pUnit);
  uint32_t dwFreeAll = 0;
  S_EFFECT_NODE_POOL* pEmpty = nullptr;
  for (S_EFFECT_NODE_POOL* p = pFirst; p; p = p->pNextPool) {
    dwFreeAll += static_cast<uint32_t>(p->wNodeCount - p->wInUse);
    if (p->wInUse == 0 && !OwnsMemory(p)) pEmpty = p;
  }
  if (!pEmpty) return;
  // A lone block is handled apart because there are no others to hold free nodes: the comparison
  // below would be against 0 and would keep it for good.
  if (pEmpty == pFirst && !pFirst->pNextPool) {
    FreeBlock(pUnit, pEmpty);
    return;
  }
  // The empty block's nodes are all part of dwFreeAll, so the subtraction cannot go below 0.
  const uint32_t dwFreeOthers = dwFreeAll - pEmpty->wNodeCount;
  // The others must have more than half the empty block's size free. A 64-node block goes when
  // they have 33 free (64 < 66) and stays at 32. The margin keeps a unit near a block boundary
  // from freeing and carving the same block in turn.
  if (pEmpty->wNodeCount < 2 * dwFreeOthers) FreeBlock(pUnit, pEmpty);
}

// --- the spawn bounds ------------------------------------------------------------------------------

bool EffectUnitHasSpawnRoom(const uint8_t* pUnit) {
  // Only a test: nothing is reserved, so the caller must still count its tries with
  // EffectUnitSpendSpawns.
  return EffectLoadU32(pUnit, kEffectUnitSpawnsSpentAt) < kEffectUnitSpawnsPerStep && EffectSpawnBudgetHasRoom();
}

void EffectUnitSpendSpawns(uint8_t* pUnit, uint32_t n) {
  EffectSpawnBudgetSpend(n);
  // Summed in 64 bits and capped, so the counter cannot wrap and reopen the unit: 65,000 spent
  // plus 1,000 more is stored as 65,536, which refuses further tries. The effect's budget above
  // receives the uncapped n.
  const uint64_t nSpent = uint64_t{EffectLoadU32(pUnit, kEffectUnitSpawnsSpentAt)} + n;
  const uint64_t nKept = std::min<uint64_t>(nSpent, kEffectUnitSpawnsPerStep);
  EffectStoreU32(pUnit, kEffectUnitSpawnsSpentAt, static_cast<uint32_t>(nKept));
}

// Each unit's own counter is capped, but the sum over a group's children is not, hence the 64-bit
// result. The recursion relies on no group containing itself.
uint64_t EffectUnitSpawnsSpent(const uint8_t* pUnit) {
  uint64_t n = EffectLoadU32(pUnit, kEffectUnitSpawnsSpentAt);
  if (EffectUnitKind(pUnit) == kEffectUnitGroupKind) {
    const uint32_t dwChildren = EffectGroupCount(pUnit, kEffectGroupChildCountAt);
    for (uint32_t i = 0; i < dwChildren; ++i)
      n += EffectUnitSpawnsSpent(EffectGroupElement(pUnit, kEffectGroupChildTableAt, i));
  }
  return n;
}

uint32_t EffectUnitBatchLimit(const uint8_t* pUnit) {
  if (EffectUnitFlags(pUnit) & (kEffectUnitGrow | kEffectUnitGrowShared)) return 0xFFFFFFFFu;
  uint32_t n = 0;
  // Adds up all nodes, used ones too, so the result is the unit's size and not its free room. A
  // unit without blocks gives 0.
  for (const S_EFFECT_NODE_POOL* p = EffectUnitFirstBlock(pUnit); p; p = p->pNextPool) n += p->wNodeCount;
  return n;
}

// --- life ----------------------------------------------------------------------------------------------

uint8_t* EffectUnitSpawn(uint8_t* pUnit, const S_EFFECT_SPAWN_CONTEXT& context, float fDt, bool* pbTaken,
                         uint32_t dwWork) {
  // Room is read before the try is counted, so the try that brings the counter to its limit is
  // still served. A refused try is counted as well.
  const bool bRoom = EffectUnitHasSpawnRoom(pUnit);
  EffectUnitSpendSpawns(pUnit, 1);
  S_EFFECT_NODE_POOL* pBlock = nullptr;
  uint8_t* pParticle = bRoom ? EffectUnitTakeParticle(pUnit, &pBlock) : nullptr;
  // The try's work (its initialisers and first step) is taken once it has a node; when
  // the effect's work budget cannot give it, the node goes back untouched.
  if (pParticle && dwWork != 0 && !EffectWorkTake(dwWork, kEffectWorkCutTries)) {
    // Freed directly and not through EffectUnitKill: no initialiser has run, so a reused node may
    // still hold its last particle's link, and a kill would lower that source's count a second
    // time.
    EffectNodeFree(pBlock, reinterpret_cast<S_EFFECT_NODE*>(pParticle));
    pParticle = nullptr;
  }
  if (pbTaken) *pbTaken = pParticle != nullptr;
  if (!pParticle) return nullptr;
  // A reused node still holds its last particle's source link: a kill must not count
  // that record off again unless an initialiser names a source.
  const int32_t nSource = EffectUnitAttribute(pUnit, kEffectAttrSourceLink);
  if (nSource >= 0) EffectStoreU32(pParticle, static_cast<size_t>(nSource), 0);
  RunAttributeInitOps(EffectUnitOpList(pUnit), pUnit, pParticle, context);
  const int32_t nPhase = EffectUnitAttribute(pUnit, kEffectAttrPhaseCounter);
  // The first step then runs with the counter at 0 and not with what the node's last particle
  // left. The real starting value is written after that step.
  if (nPhase >= 0) EffectStoreU32(pParticle, static_cast<size_t>(nPhase), 0);
  const S_EFFECT_UNIT_OPS* pOps = EffectUnitOps(EffectUnitKind(pUnit));
  // A particle that dies in its first step is back in its block: nothing to hand out.
  if (pOps && pOps->pUpdateParticle && !pOps->pUpdateParticle(pUnit, pParticle, fDt)) return nullptr;
  if (nPhase >= 0) {
    // Spreads the volume trigger's queries over frames by the particle's slot.
    const auto* pFirstNode = reinterpret_cast<const uint8_t*>(EffectNodePoolFirstNode(pBlock));
    const uint32_t dwSize = EffectLoadU32(EffectUnitTemplate(pUnit), 0);
    // The slot is the node's index in its block, and its low byte is what gets permuted: with
    // 96-byte nodes, byte offset 28,800 is slot 300, which gives 300 & 0xFF = 44.
    const auto nSlot = static_cast<uint32_t>((pParticle - pFirstNode) / dwSize);
    EffectStoreU32(pParticle, static_cast<size_t>(nPhase), EffectPermute(static_cast<uint8_t>(nSlot & 0xFFu)));
  }
  return pParticle;
}

// Leaves the inside bit alone; EffectUnitApplyTrigger clears it after this call.
void EffectUnitOnLeave(uint8_t* pUnit, uint8_t* pParticle) {
  RunAttributeWriteBackOps(EffectUnitOpList(pUnit), pUnit, pParticle);
}
void EffectUnitOnEnter(uint8_t*, uint8_t* pParticle) {
  reinterpret_cast<S_EFFECT_NODE*>(pParticle)->wState |= kEffectParticleInside;
}

void EffectUnitReset(uint8_t* pUnit) {
  if (S_EFFECT_NODE_POOL* pFirst = EffectUnitFirstBlock(pUnit)) {
    // Every block is reset before any is freed, so the carved blocks go back with no node in use.
    EffectNodePoolsReset(pFirst);
    for (S_EFFECT_NODE_POOL* p = pFirst; p;) {
      // Saved first, since FreeBlock unlinks p and gives its memory back.
      S_EFFECT_NODE_POOL* pNext = p->pNextPool;
      if (!OwnsMemory(p)) FreeBlock(pUnit, p);
      p = pNext;
    }
    // Reads the head again because the loop may have freed it. If every block was carved, the
    // chain is now empty and this stores null.
    SetLatest(pUnit, EffectUnitFirstBlock(pUnit));
  }
  EffectStoreU32(pUnit, kEffectUnitRunWordAt, 0);
  const S_EFFECT_UNIT_OPS* pOps = EffectUnitOps(EffectUnitKind(pUnit));
  if (pOps && pOps->pResetKind) pOps->pResetKind(pUnit);
  // Set after the kind's own reset, and read by EffectUnitRebindIntegrator, which does nothing
  // until this flag is present.
  EffectUnitSetFlags(pUnit, EffectUnitFlags(pUnit) | kEffectUnitWasReset);
}

void EffectUnitUpdate(uint8_t* pUnit, float fDt, bool bFull) {
  // Cleared before the particles step, so tries made during this update count towards the new
  // allowance. A disabled unit gets a fresh count too.
  EffectStoreU32(pUnit, kEffectUnitSpawnsSpentAt, 0);
  if (EffectUnitFlags(pUnit) & kEffectUnitEnabled) {
    const S_EFFECT_UNIT_OPS* pOps = EffectUnitOps(EffectUnitKind(pUnit));
    if (pOps && pOps->pUpdateParticles) pOps->pUpdateParticles(pUnit, fDt, bFull);
  }
  // Runs after the walk has finished, because it may free a block that the walk would still be
  // standing in. It also runs for a disabled unit.
  EffectUnitTrim(pUnit);
}

bool EffectUnitAgeParticle(uint8_t* pUnit, uint8_t* pParticle, float fDt, size_t nStateAt, size_t nAlphaAt) {
  return EffectUnitAgeParticleWith(EffectUnitAgeOf(pUnit), pUnit, pParticle, fDt, nStateAt, nAlphaAt);
}

// Works in both directions: with a null hook word the integrator is told to leave its hook form.
// Only the presence of a hook is passed on, not the pointer.
void EffectUnitRebindIntegrator(uint8_t* pUnit) {
  uint8_t* pIntegrator = EffectUnitIntegrator(pUnit);
  if ((EffectUnitFlags(pUnit) & kEffectUnitWasReset) && pIntegrator)
    SetIntegratorHook(pIntegrator, EffectUnitHook(pUnit) != nullptr);
}

void EffectUnitStepSources(uint8_t* pUnit, float fDt) {
  if (uint8_t* pTrigger = EffectUnitVolumeTrigger(pUnit)) StepVolumeTrigger(pTrigger, EffectUnitContainer(pUnit), fDt);
}

bool EffectUnitApplyTrigger(uint8_t* pUnit, uint8_t* pParticle) {
  uint8_t* pTrigger = EffectUnitVolumeTrigger(pUnit);
  if (!pTrigger) return true;
  const S_EFFECT_UNIT_OPS* pOps = EffectUnitOps(EffectUnitKind(pUnit));
  auto* pNode = reinterpret_cast<S_EFFECT_NODE*>(pParticle);
  switch (ApplyVolumeTrigger(pTrigger, pUnit, pParticle)) {
    case EVolumeTriggerAction::Free:
      // A successful kill returns false, and the particle must not be touched afterwards. If no
      // block of the unit holds it, nothing was freed and the result is true.
      return !EffectUnitKillParticle(pUnit, pParticle);
    case EVolumeTriggerAction::Hold:
      if (pOps && pOps->pOnEnter) pOps->pOnEnter(pUnit, pParticle);
      return true;
    case EVolumeTriggerAction::Release:
      // The write-backs run while the inside bit is still set; it is cleared for every kind, with
      // or without a leave handler.
      if (pOps && pOps->pOnLeave) pOps->pOnLeave(pUnit, pParticle);
      pNode->wState = static_cast<uint16_t>(pNode->wState & ~kEffectParticleInside);
      return true;
    default:
      return true;
  }
}

void EffectUnitUpdateParticles(uint8_t* pUnit, float fDt, bool bFull) {
  const S_EFFECT_UNIT_OPS* pOps = EffectUnitOps(EffectUnitKind(pUnit));
  const auto pUpdate = pOps ? pOps->pUpdateParticle : nullptr;
  EffectUnitWalkParticles(pUnit, fDt, bFull, [&](uint8_t* pParticle) {
    // The result can be ignored: a particle that dies has already been given back, and the walk
    // saved the next node before this call. Without an update function the walk still kills
    // particles that lost the live bit.
    if (pUpdate) pUpdate(pUnit, pParticle, fDt);
  });
}

void EffectUnitPurgeOrphans(uint8_t* pUnit) {
  const int32_t nSource = EffectUnitAttribute(pUnit, kEffectAttrSourceLink);
  if (nSource < 0) return;
  for (S_EFFECT_NODE_POOL* pBlock = EffectUnitFirstBlock(pUnit); pBlock; pBlock = pBlock->pNextPool) {
    for (S_EFFECT_NODE* pNode = pBlock->pUsedHead; pNode;) {
      // Taken before the kill, which returns the node to its block and may change its links.
      S_EFFECT_NODE* pNext = pNode->pNext.get();
      auto* pParticle = reinterpret_cast<uint8_t*>(pNode);
      const uint8_t* pSource = LoadRef<RecordRef>(pParticle, static_cast<size_t>(nSource)).get();
      // A null link keeps the particle. Otherwise the source's word at +4 decides: 6 keeps it, 7
      // kills it. The read goes through the heap's accessors, as in EffectUnitKill, which then
      // also lowers that source's count.
      if (pSource && heap_poison::LoadWord(pSource + 4) > 6) EffectUnitKill(pUnit, pBlock, pParticle);
      pNode = pNext;
    }
  }
}

}  // namespace zeb2
