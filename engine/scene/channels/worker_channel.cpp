#include "engine/scene/channels/worker_channel.h"
#include "engine/system/math_values.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/system/memory_allocator.h"
#include "engine/scene/cloth/cloth_set.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace zeb2 {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The write hint is an extension of the base instruction set, used where the
// processor reports it; elsewhere a read hint at least brings the line near.
bool HasWritePrefetch() {
  unsigned int a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid(0x80000001u, &a, &b, &c, &d) != 0 && (c & (1u << 8)) != 0;
}
const bool g_bWritePrefetch = HasWritePrefetch();

void PrefetchWrite(const void* p) { asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p))); }
#endif

constexpr uint32_t RoundUp8(uint32_t n) { return (n + 7u) & ~7u; }
constexpr uint8_t kNotAnOpcode = 0xFF;
// Bytes past a new record's start that BeginRecord fetches ahead for writing.
constexpr uint32_t kPrefetchFrom = 192;
constexpr uint32_t kPrefetchTo = 448;

// Operand words of the nineteen counts of the creation parameters (c0 is the record
// count, whose header and alignment are sized apart).
constexpr uint32_t kCountWords[19] = {0, 3, 6, 7, 1, 2, 2, 2, 1, 0, 1, 0, 2, 2, 3, 4, 5, 2, 2};
// Bytes a record takes beyond its operands: the header and up to 8 bytes of alignment.
constexpr uint32_t kRecordOverhead = sizeof(S_MODEL_COMMAND_RECORD) + 8;

// Operands are packed without alignment and read back with memcpy.
class COperandWriter {
 public:
  void Ptr(const void* p) { Put(&p, sizeof(p)); }
  void U32(uint32_t dw) { Put(&dw, 4); }
  void F32(float f) { Put(&f, 4); }
  void Entry(uint16_t w) {
    Put(&w, 2);
    const uint16_t wSpare = 0;
    Put(&wSpare, 2);
  }
  const uint8_t* Data() const { return m_aby; }
  uint32_t Size() const { return m_dwSize; }

 private:
  void Put(const void* p, uint32_t n) {
    std::memcpy(m_aby + m_dwSize, p, n);
    m_dwSize += n;
  }
  uint8_t m_aby[64] = {};
  uint32_t m_dwSize = 0;
};

class COperandReader {
 public:
  explicit COperandReader(const uint8_t* p) : m_p(p) {}
  template <class T>
  T* Ptr() {
    void* p = nullptr;
    Take(&p, sizeof(p));
    return static_cast<T*>(p);
  }
  uint32_t U32() {
    uint32_t dw = 0;
    Take(&dw, 4);
    return dw;
  }
  float F32() {
    float f = 0.0f;
    Take(&f, 4);
    return f;
  }
  uint16_t Entry() {
    uint16_t w = 0;
    Take(&w, 2);
    m_p += 2;
    return w;
  }

 private:
  void Take(void* pOut, size_t n) {
    std::memcpy(pOut, m_p, n);
    m_p += n;
  }
  const uint8_t* m_p;
};

bool UsesPoseScratch(uint8_t byOpcode) {
  switch (byOpcode) {
    case kModelCmdSetPose:
    case kModelCmdCopyPose:
    case kModelCmdSampleMotionTrackMasked:
    case kModelCmdBlendMotionTrack:
    case kModelCmdSampleMotionTrack:
    case kModelCmdCopyRestPose:
    case kModelCmdApplyPoseOverrides:
      return true;
    default:
      return false;
  }
}

}  // namespace

const uint8_t kModelCmdOperandBytes[kModelCmdCount] = {
    kNotAnOpcode,  // 0 ends a record's opcodes
    40,            // 1 motion A, motion B, bone mask, time A, time B, weight, entry A, entry B
    32,            // 2 motion A, motion B, time A, time B, weight, entry A, entry B
    16,            // 3 motion, time, entry
    0,             // 4
    8,             // 5 world matrix
    16,            // 6 world matrix, scales
    12,            // 7 mode, matrices
    8,             // 8 palette output
    0,             // 9
    12,            // 10 cloth set, time step
    20,            // 11 palette output, cloth set, time step
    8,             // 12 cloth set
    12,            // 13 count, entries
    12,            // 14 direction, address
    28,            // 15 motion, bone mask, time, weight, entry
    20,            // 16 motion, time, weight, entry
    16,            // 17 motion, time, entry
    0,             // 18
    12,            // 19 count, entries
};

uint32_t ComputeCommandHalfSize(const uint32_t (&adwCounts)[19]) {
  uint64_t nBytes = uint64_t{adwCounts[0]} * kRecordOverhead;
  for (uint32_t i = 1; i < 19; ++i) nBytes += uint64_t{adwCounts[i]} * kCountWords[i] * 8;
  nBytes = (nBytes + 15) & ~uint64_t{15};
  // Both halves and the rest of the block must fit a 32-bit allocation request.
  if (nBytes == 0 || nBytes > 0x3FFF0000u) return 0;
  return static_cast<uint32_t>(nBytes);
}

void BuildModelObjects(const S_MODEL_COMMAND_RECORD& record, S_RECORD_MODEL_OBJECTS* pOut) {
  pOut->object = S_MODEL_OBJECT{};
  pOut->parent = S_MODEL_OBJECT{};
  pOut->object.dwGroup = record.dwGroup;
  pOut->object.pModelData = record.pModelData;
  pOut->object.pNodeMatrices = record.pNodeMatrices;
  if (record.pParentModelData != nullptr) {
    pOut->parent.dwGroup = record.dwParentGroup;
    pOut->parent.pModelData = record.pParentModelData;
    pOut->parent.pNodeMatrices = record.pParentNodeMatrices;
    pOut->object.pParent = &pOut->parent;
  }
}

void PrefetchForWriting(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  if (g_bWritePrefetch) {
    PrefetchWrite(p);
    return;
  }
#endif
  __builtin_prefetch(p, 1);
}

// --- writer ---------------------------------------------------------------------------

bool CModelCommandWriter::BeginRecord(const S_MODEL_OBJECT& object) {
  if (m_pHalf == nullptr || m_pRecord != nullptr) return false;
  const uint32_t dwStart = RoundUp8(m_pHalf->dwWritten);
  if (dwStart > m_pHalf->dwCapacity || m_pHalf->dwCapacity - dwStart < sizeof(S_MODEL_COMMAND_RECORD)) return false;
  auto* pRecord = reinterpret_cast<S_MODEL_COMMAND_RECORD*>(m_pHalf->pData + dwStart);
  // The half was last read by the worker, on another core: the lines of the next
  // record or two are fetched for writing while this one is being filled.
  for (uint32_t dwAhead = kPrefetchFrom; dwAhead < kPrefetchTo; dwAhead += 64) {
    if (dwAhead < m_pHalf->dwCapacity - dwStart) PrefetchForWriting(m_pHalf->pData + dwStart + dwAhead);
  }
  const S_MODEL_OBJECT* pParent = object.pParent;
  pRecord->pModelData = object.pModelData;
  pRecord->pParentModelData = pParent != nullptr ? pParent->pModelData : nullptr;
  pRecord->pNodeMatrices = object.pNodeMatrices;
  pRecord->pParentNodeMatrices = pParent != nullptr ? pParent->pNodeMatrices : nullptr;
  pRecord->dwGroup = object.dwGroup;
  pRecord->dwParentGroup = pParent != nullptr ? pParent->dwGroup : 0;
  std::memset(pRecord->abyOpcodes, 0, sizeof(pRecord->abyOpcodes));
  m_pHalf->dwWritten = dwStart + static_cast<uint32_t>(sizeof(S_MODEL_COMMAND_RECORD));
  m_pHalf->dwCount.store(m_pHalf->dwCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  m_pRecord = pRecord;
  m_dwOpcodes = 0;
  return true;
}

bool CModelCommandWriter::AddCommand(uint8_t byOpcode, const void* pOperands, uint32_t dwBytes) {
  if (m_pRecord == nullptr || m_dwOpcodes >= kModelCmdMaxOpcodes) return false;
  if (byOpcode == 0 || byOpcode >= kModelCmdCount || kModelCmdOperandBytes[byOpcode] != dwBytes) return false;
  if (dwBytes > m_pHalf->dwCapacity - m_pHalf->dwWritten) return false;
  // Copies of a size known here compile to a few moves; a copy of a variable size is a
  // string instruction whose start-up outweighs these few bytes.
  uint8_t* pTo = m_pHalf->pData + m_pHalf->dwWritten;
  switch (dwBytes) {
    case 0: break;
    case 8: std::memcpy(pTo, pOperands, 8); break;
    case 12: std::memcpy(pTo, pOperands, 12); break;
    case 16: std::memcpy(pTo, pOperands, 16); break;
    case 20: std::memcpy(pTo, pOperands, 20); break;
    case 28: std::memcpy(pTo, pOperands, 28); break;
    case 32: std::memcpy(pTo, pOperands, 32); break;
    case 40: std::memcpy(pTo, pOperands, 40); break;
    default: std::memcpy(pTo, pOperands, dwBytes); break;
  }
  m_pHalf->dwWritten += dwBytes;
  m_pRecord->abyOpcodes[m_dwOpcodes++] = byOpcode;
  return true;
}

bool CModelCommandWriter::ApplyMotionBlend(const CMotionData* pMotionA, const CMotionData* pMotionB,
                                           const uint8_t* pBoneMask, float fTimeA, float fTimeB, float fWeight,
                                           uint16_t wEntryA, uint16_t wEntryB) {
  COperandWriter w;
  w.Ptr(pMotionA);
  w.Ptr(pMotionB);
  w.Ptr(pBoneMask);
  w.F32(fTimeA);
  w.F32(fTimeB);
  w.F32(fWeight);
  uint32_t dwEntries = static_cast<uint32_t>(wEntryA) | (static_cast<uint32_t>(wEntryB) << 16);
  w.U32(dwEntries);
  return AddCommand(kModelCmdApplyMotionBlend, w.Data(), w.Size());
}

bool CModelCommandWriter::ApplyMotionWeighted(const CMotionData* pMotionA, const CMotionData* pMotionB, float fTimeA,
                                              float fTimeB, float fWeight, uint16_t wEntryA, uint16_t wEntryB) {
  COperandWriter w;
  w.Ptr(pMotionA);
  w.Ptr(pMotionB);
  w.F32(fTimeA);
  w.F32(fTimeB);
  w.F32(fWeight);
  w.U32(static_cast<uint32_t>(wEntryA) | (static_cast<uint32_t>(wEntryB) << 16));
  return AddCommand(kModelCmdApplyMotionWeighted, w.Data(), w.Size());
}

bool CModelCommandWriter::ApplyMotion(const CMotionData* pMotion, float fTime, uint16_t wEntry) {
  COperandWriter w;
  w.Ptr(pMotion);
  w.F32(fTime);
  w.Entry(wEntry);
  return AddCommand(kModelCmdApplyMotion, w.Data(), w.Size());
}

bool CModelCommandWriter::ResetToBindPose() { return AddCommand(kModelCmdResetToBindPose, nullptr, 0); }

bool CModelCommandWriter::UpdateHierarchy(const S_MATRIX44* pWorld) {
  COperandWriter w;
  w.Ptr(pWorld);
  return AddCommand(kModelCmdUpdateHierarchy, w.Data(), w.Size());
}

bool CModelCommandWriter::UpdateHierarchyScaled(const S_MATRIX44* pWorld, const S_VECTOR4* pScales) {
  COperandWriter w;
  w.Ptr(pWorld);
  w.Ptr(pScales);
  return AddCommand(kModelCmdUpdateHierarchyScaled, w.Data(), w.Size());
}

bool CModelCommandWriter::ApplyNodeMatrices(uint32_t dwMode, const S_MATRIX44* pMatrices) {
  COperandWriter w;
  w.U32(dwMode);
  w.Ptr(pMatrices);
  return AddCommand(kModelCmdApplyNodeMatrices, w.Data(), w.Size());
}

bool CModelCommandWriter::ComputeNodeMatrices(void* pPaletteOutput) {
  COperandWriter w;
  w.Ptr(pPaletteOutput);
  return AddCommand(kModelCmdComputeNodeMatrices, w.Data(), w.Size());
}

bool CModelCommandWriter::SetPose() { return AddCommand(kModelCmdSetPose, nullptr, 0); }

bool CModelCommandWriter::PostClothStep(CClothSet* pSet, float fTimeStep) {
  COperandWriter w;
  w.Ptr(pSet);
  w.F32(fTimeStep);
  return AddCommand(kModelCmdClothStep, w.Data(), w.Size());
}

bool CModelCommandWriter::PostClothStepWithPalette(void* pPaletteOutput, CClothSet* pSet, float fTimeStep) {
  COperandWriter w;
  w.Ptr(pPaletteOutput);
  w.Ptr(pSet);
  w.F32(fTimeStep);
  return AddCommand(kModelCmdClothStepPalette, w.Data(), w.Size());
}

bool CModelCommandWriter::RequestClothReset(CClothSet* pSet) {
  COperandWriter w;
  w.Ptr(pSet);
  return AddCommand(kModelCmdClothReset, w.Data(), w.Size());
}

bool CModelCommandWriter::ApplyNodeOverrides(uint32_t dwCount, const S_NODE_OVERRIDE* pEntries) {
  COperandWriter w;
  w.U32(dwCount);
  w.Ptr(pEntries);
  return AddCommand(kModelCmdApplyNodeOverrides, w.Data(), w.Size());
}

bool CModelCommandWriter::CopyPose(uint32_t dwDirection, void* pAddress) {
  COperandWriter w;
  w.U32(dwDirection);
  w.Ptr(pAddress);
  return AddCommand(kModelCmdCopyPose, w.Data(), w.Size());
}

bool CModelCommandWriter::SampleMotionTrackMasked(const CMotionData* pMotion, const uint8_t* pBoneMask, float fTime,
                                                  float fWeight, uint16_t wEntry) {
  COperandWriter w;
  w.Ptr(pMotion);
  w.Ptr(pBoneMask);
  w.F32(fTime);
  w.F32(fWeight);
  w.Entry(wEntry);
  return AddCommand(kModelCmdSampleMotionTrackMasked, w.Data(), w.Size());
}

bool CModelCommandWriter::BlendMotionTrack(const CMotionData* pMotion, float fTime, float fWeight, uint16_t wEntry) {
  COperandWriter w;
  w.Ptr(pMotion);
  w.F32(fTime);
  w.F32(fWeight);
  w.Entry(wEntry);
  return AddCommand(kModelCmdBlendMotionTrack, w.Data(), w.Size());
}

bool CModelCommandWriter::SampleMotionTrack(const CMotionData* pMotion, float fTime, uint16_t wEntry) {
  COperandWriter w;
  w.Ptr(pMotion);
  w.F32(fTime);
  w.Entry(wEntry);
  return AddCommand(kModelCmdSampleMotionTrack, w.Data(), w.Size());
}

bool CModelCommandWriter::CopyRestPose() { return AddCommand(kModelCmdCopyRestPose, nullptr, 0); }

bool CModelCommandWriter::ApplyPoseOverrides(uint32_t dwCount, const S_POSE_OVERRIDE* pEntries) {
  COperandWriter w;
  w.U32(dwCount);
  w.Ptr(pEntries);
  return AddCommand(kModelCmdApplyPoseOverrides, w.Data(), w.Size());
}

// --- runner ---------------------------------------------------------------------------

bool CModelCommandRunner::RunHalf(const uint8_t* pData, uint32_t dwWritten, uint32_t dwCount, bool bYield) {
  uint32_t dwOffset = 0;
  for (uint32_t i = 0; i < dwCount; ++i) {
#if TV_TEST_HOOKS
    if (m_pfnRecordHook != nullptr) m_pfnRecordHook(m_dwHookTag, i);
#endif
    dwOffset = RunRecord(pData, dwOffset, dwWritten);
    if (dwOffset == 0) {
      plat::OutputDebugStringA("model-object channel: a command half was stopped at a damaged record\n");
      return false;
    }
    if (bYield && (i + 1) % 16 == 0) plat::Sleep(0);
  }
  return true;
}

uint32_t CModelCommandRunner::RunRecord(const uint8_t* pData, uint32_t dwOffset, uint32_t dwWritten) {
  const uint32_t dwStart = RoundUp8(dwOffset);
  if (dwStart > dwWritten || dwWritten - dwStart < sizeof(S_MODEL_COMMAND_RECORD)) return 0;
  const auto* pRecord = reinterpret_cast<const S_MODEL_COMMAND_RECORD*>(pData + dwStart);
  S_RECORD_MODEL_OBJECTS objects;
  BuildModelObjects(*pRecord, &objects);
  S_MODEL_OBJECT* pObject = &objects.object;
  const S_MODEL_SKELETON* pSkeleton = pObject->GetSkeleton();
  const bool bScratchFits = pSkeleton == nullptr || pSkeleton->wNodeCount <= kModelCmdPoseScratchNodes;
  S_POSE_SCRATCH scratch = {m_aScratch, kModelCmdPoseScratchNodes};

  uint32_t dwAt = dwStart + static_cast<uint32_t>(sizeof(S_MODEL_COMMAND_RECORD));
  bool bRefused = false;
  for (uint32_t n = 0; n < kModelCmdMaxOpcodes; ++n) {
    const uint8_t byOpcode = pRecord->abyOpcodes[n];
    if (byOpcode == 0) break;
    if (byOpcode >= kModelCmdCount) return 0;
    const uint32_t dwBytes = kModelCmdOperandBytes[byOpcode];
    if (dwBytes > dwWritten - dwAt) return 0;
    COperandReader r(pData + dwAt);
    dwAt += dwBytes;
    if (UsesPoseScratch(byOpcode) && !bScratchFits) {
      bRefused = true;
      continue;
    }
    switch (byOpcode) {
      case kModelCmdApplyMotionBlend: {
        auto* pA = r.Ptr<const CMotionData>();
        auto* pB = r.Ptr<const CMotionData>();
        auto* pMask = r.Ptr<const uint8_t>();
        const float fTimeA = r.F32();
        const float fTimeB = r.F32();
        const float fWeight = r.F32();
        const uint32_t dwEntries = r.U32();
        zeb2::ApplyMotionBlend(pObject, pMask, pA, pB, fTimeA, fTimeB, fWeight, dwEntries & 0xFFFFu, dwEntries >> 16);
        break;
      }
      case kModelCmdApplyMotionWeighted: {
        auto* pA = r.Ptr<const CMotionData>();
        auto* pB = r.Ptr<const CMotionData>();
        const float fTimeA = r.F32();
        const float fTimeB = r.F32();
        const float fWeight = r.F32();
        const uint32_t dwEntries = r.U32();
        zeb2::ApplyMotionWeighted(pObject, pA, pB, fTimeA, fTimeB, fWeight, dwEntries & 0xFFFFu, dwEntries >> 16);
        break;
      }
      case kModelCmdApplyMotion: {
        auto* pMotion = r.Ptr<const CMotionData>();
        const float fTime = r.F32();
        zeb2::ApplyMotion(pObject, pMotion, fTime, r.Entry());
        break;
      }
      case kModelCmdResetToBindPose:
        pObject->ResetToBindPose();
        break;
      case kModelCmdUpdateHierarchy: {
        // The parent link is not followed here: the world matrix is the whole story.
        S_MODEL_OBJECT* pParent = pObject->pParent;
        pObject->pParent = nullptr;
        pObject->UpdateHierarchy(r.Ptr<const S_MATRIX44>());
        pObject->pParent = pParent;
        break;
      }
      case kModelCmdUpdateHierarchyScaled: {
        auto* pWorld = r.Ptr<const S_MATRIX44>();
        auto* pScales = r.Ptr<const S_VECTOR4>();
        S_MODEL_OBJECT* pParent = pObject->pParent;
        pObject->pParent = nullptr;
        pObject->UpdateHierarchyScaled(pWorld, pScales);
        pObject->pParent = pParent;
        break;
      }
      case kModelCmdApplyNodeMatrices: {
        const uint32_t dwMode = r.U32();
        pObject->ApplyNodeMatrices(dwMode, r.Ptr<const S_MATRIX44>());
        break;
      }
      case kModelCmdComputeNodeMatrices:
        pObject->ComputeNodeMatrices(r.Ptr<void>());
        break;
      case kModelCmdSetPose:
        SetPoseFromScratch(pObject, &scratch);
        break;
      case kModelCmdClothStep:
      case kModelCmdClothStepPalette: {
        void* pPalette = byOpcode == kModelCmdClothStepPalette ? r.Ptr<void>() : nullptr;
        auto* pSet = r.Ptr<CClothSet>();
        const float fTimeStep = r.F32();
        if (pSet == nullptr) break;
        if (m_pClothChannel != nullptr) {
          m_pClothChannel->PostStep(pSet, fTimeStep, &m_nOutstanding, pRecord, pPalette, m_hClothDone);
        } else {
          RunClothJob(S_CLOTH_JOB{pSet, fTimeStep, nullptr, pRecord, pPalette, nullptr}, nullptr);
        }
        break;
      }
      case kModelCmdClothReset:
        if (auto* pSet = r.Ptr<CClothSet>()) pSet->RequestReset();
        break;
      case kModelCmdApplyNodeOverrides: {
        const uint32_t dwCount = r.U32();
        pObject->ApplyNodeOverrides(r.Ptr<const S_NODE_OVERRIDE>(), dwCount);
        break;
      }
      case kModelCmdCopyPose: {
        const uint32_t dwDirection = r.U32();
        zeb2::CopyPose(pObject, &scratch, dwDirection, r.Ptr<void>());
        break;
      }
      case kModelCmdSampleMotionTrackMasked: {
        auto* pMotion = r.Ptr<const CMotionData>();
        auto* pMask = r.Ptr<const uint8_t>();
        const float fTime = r.F32();
        const float fWeight = r.F32();
        zeb2::SampleMotionTrackMasked(pObject, &scratch, pMask, pMotion, fTime, fWeight, r.Entry());
        break;
      }
      case kModelCmdBlendMotionTrack: {
        auto* pMotion = r.Ptr<const CMotionData>();
        const float fTime = r.F32();
        const float fWeight = r.F32();
        zeb2::BlendMotionTrack(pObject, &scratch, pMotion, fTime, fWeight, r.Entry());
        break;
      }
      case kModelCmdSampleMotionTrack: {
        auto* pMotion = r.Ptr<const CMotionData>();
        const float fTime = r.F32();
        zeb2::SampleMotionTrack(pObject, &scratch, pMotion, fTime, r.Entry());
        break;
      }
      case kModelCmdCopyRestPose:
        zeb2::CopyRestPose(pObject, &scratch);
        break;
      case kModelCmdApplyPoseOverrides: {
        const uint32_t dwCount = r.U32();
        zeb2::ApplyPoseOverrides(pObject, &scratch, r.Ptr<const S_POSE_OVERRIDE>(), dwCount);
        break;
      }
      default:
        return 0;
    }
  }
  if (bRefused) ++m_dwRefusedScratch;
  return dwAt;
}

// --- cloth jobs -------------------------------------------------------------------------

void RunClothJob(const S_CLOTH_JOB& job, S_CLOTH_WORK_BUFFER* pBuffer) {
  S_CLOTH_WORK_BUFFER_HANDLE* pHandle = job.pSet->GetWorkHandle();
  S_CLOTH_WORK_BUFFER* pPrevious = pHandle->pBuffer;
  if (pBuffer != nullptr) AssignWorkBuffer(pHandle, pBuffer);
  job.pSet->StepAll(job.pRecord->dwGroup, job.fTimeStep);
  if (pBuffer != nullptr) AssignWorkBuffer(pHandle, pPrevious);
  if (job.pPaletteOutput != nullptr) {
    S_RECORD_MODEL_OBJECTS objects;
    BuildModelObjects(*job.pRecord, &objects);
    objects.object.ComputeNodeMatrices(job.pPaletteOutput);
  }
}

CClothChannel* CClothChannel::Create(IMemoryAllocator* pAllocator, uint32_t dwRingCapacity, uint32_t dwMinimumCapacity,
                                     const S_PARAMETERS* pParameters) {
  if (pAllocator == nullptr || pParameters == nullptr || pParameters->dwWorkerCount == 0) return nullptr;
  // Without a slot a post would wait for good; without a worker no job would end.
  const uint32_t dwCapacity = std::max(dwRingCapacity, dwMinimumCapacity);
  if (dwCapacity == 0 || dwCapacity > 0x100000u || pParameters->dwWorkerCount > 256) return nullptr;
  const size_t nJobs = Align16(sizeof(CClothChannel));
  const size_t nWorkers = nJobs + Align16(size_t{dwCapacity} * sizeof(S_CLOTH_JOB));
  const size_t nBlock = nWorkers + size_t{pParameters->dwWorkerCount} * sizeof(S_WORKER);
  plat::HANDLE hSlotFreed = plat::CreateEvent(false, false);
  if (hSlotFreed == nullptr) return nullptr;
  void* pMemory = pAllocator->CallocAligned(nBlock, 16);
  if (pMemory == nullptr) {
    plat::CloseHandle(hSlotFreed);
    return nullptr;
  }
  uint8_t* pBase = static_cast<uint8_t*>(pMemory);
  auto* pJobs = reinterpret_cast<S_CLOTH_JOB*>(pBase + nJobs);
  auto* pWorkers = reinterpret_cast<S_WORKER*>(pBase + nWorkers);
  CClothChannel* pChannel = new (pMemory) CClothChannel(pAllocator, dwCapacity, pJobs, pWorkers, hSlotFreed);

  for (uint32_t i = 0; i < pParameters->dwWorkerCount; ++i) {
    S_WORKER* pWorker = new (&pWorkers[i]) S_WORKER();
    pWorker->pChannel = pChannel;
    pWorker->nIdle.store(1);
    pWorker->nExit.store(0);
    pWorker->dwNumber = pParameters->pdwWorkerNumbers != nullptr ? pParameters->pdwWorkerNumbers[i]
                                                                  : pParameters->dwBaseNumber + i;
    pWorker->buffer.pAllocator = pAllocator;
    HoldWorkBuffer(&pWorker->buffer);
    if (pParameters->dwWorkBufferSize > 0) ReserveWorkBuffer(&pWorker->buffer, pParameters->dwWorkBufferSize);
    pWorker->pThread =
        CDX9System::CreateSimpleThread(&CClothChannel::WorkerEntry, pWorker, kWorkerStackSize, pParameters->nPriorityIndex);
    ++pChannel->m_dwWorkerCount;
    if (pWorker->pThread == nullptr) {
      pChannel->Destroy();
      return nullptr;
    }
  }
  for (uint32_t i = 0; i < pChannel->m_dwWorkerCount; ++i) plat::SetEvent(pWorkers[i].pThread->GetStartEvent());
  return pChannel;
}

CClothChannel::CClothChannel(IMemoryAllocator* pAllocator, uint32_t dwCapacity, S_CLOTH_JOB* pJobs, S_WORKER* pWorkers,
                             plat::HANDLE hSlotFreed)
    : m_pAllocator(pAllocator), m_dwCapacity(dwCapacity), m_pJobs(pJobs), m_pWorkers(pWorkers), m_hSlotFreed(hSlotFreed) {
  plat::InitializeCriticalSection(&m_csRing);
}

void CClothChannel::Destroy() {
  StopWorkers();
  plat::DeleteCriticalSection(&m_csRing);
  plat::CloseHandle(m_hSlotFreed);
  IMemoryAllocator* pAllocator = m_pAllocator;
  this->~CClothChannel();
  pAllocator->Free(this);
}

void CClothChannel::StopWorkers() {
  for (uint32_t i = 0; i < m_dwWorkerCount; ++i) {
    S_WORKER& worker = m_pWorkers[i];
    if (worker.pThread != nullptr) {
      worker.nExit.store(1, std::memory_order_release);
      // One signal either wakes the worker or lets it through its start gate (when
      // creation stopped before the gates were opened); it then finds the exit flag.
      plat::SetEvent(worker.pThread->GetStartEvent());
      worker.pThread->Join();
      CDX9System::ReleaseResource(worker.pThread);
      worker.pThread = nullptr;
    }
    ReleaseWorkBuffer(&worker.buffer);
    worker.~S_WORKER();
  }
  m_dwWorkerCount = 0;
}

void CClothChannel::PushJob(const S_CLOTH_JOB& job) {
  plat::EnterCriticalSection(&m_csRing);
  if (m_dwCount == m_dwCapacity) {
    m_dwFullWaits.fetch_add(1, std::memory_order_relaxed);
    ++m_dwWaitingPosters;
    do {
      // A slot freed between leaving the lock and the wait leaves the event set.
      plat::LeaveCriticalSection(&m_csRing);
      plat::WaitForSingleObject(m_hSlotFreed, plat::INFINITE);
      plat::EnterCriticalSection(&m_csRing);
    } while (m_dwCount == m_dwCapacity);
    --m_dwWaitingPosters;
  }
  m_pJobs[(m_dwHead + m_dwCount) % m_dwCapacity] = job;
  ++m_dwCount;
  // Several freed slots can merge into one signal: the poster that took it passes it
  // on while another poster waits and a slot is left, so that slot is not left idle
  // until the next job is taken.
  if (m_dwWaitingPosters > 0 && m_dwCount < m_dwCapacity) plat::SetEvent(m_hSlotFreed);
  plat::LeaveCriticalSection(&m_csRing);
}

void CClothChannel::PostStep(CClothSet* pSet, float fTimeStep, volatile int32_t* pnCounter,
                             const S_MODEL_COMMAND_RECORD* pRecord, void* pPaletteOutput, plat::HANDLE hCounterZero) {
  if (pnCounter != nullptr) plat::InterlockedIncrement(pnCounter);
  PushJob(S_CLOTH_JOB{pSet, fTimeStep, pnCounter, pRecord, pPaletteOutput, hCounterZero});
  for (uint32_t i = 0; i < m_dwWorkerCount; ++i) {
    if (m_pWorkers[i].nIdle.load(std::memory_order_acquire) != 0) {
      plat::SetEvent(m_pWorkers[i].pThread->GetStartEvent());
      break;
    }
  }
}

void CClothChannel::WaitForCounterSignals() {
  plat::EnterCriticalSection(&m_csRing);
  plat::LeaveCriticalSection(&m_csRing);
}

uint32_t CClothChannel::WorkerEntry(CDX9SimpleThread* /*pThread*/, void* pUserValue) {
  S_WORKER* pWorker = static_cast<S_WORKER*>(pUserValue);
  pWorker->pChannel->RunWorker(pWorker);
  return 0;
}

void CClothChannel::RunWorker(S_WORKER* pWorker) {
  const plat::HANDLE hWake = pWorker->pThread->GetStartEvent();
  for (;;) {
    plat::InterlockedIncrement(&m_nActive);
    plat::EnterCriticalSection(&m_csRing);
    while (m_dwCount > 0) {
      const S_CLOTH_JOB job = m_pJobs[m_dwHead];
      m_dwHead = (m_dwHead + 1) % m_dwCapacity;
      --m_dwCount;
      if (m_dwWaitingPosters > 0) plat::SetEvent(m_hSlotFreed);
      plat::LeaveCriticalSection(&m_csRing);
      RunClothJob(job, &pWorker->buffer);
      plat::EnterCriticalSection(&m_csRing);
      // Lowered and signalled under the ring lock, so WaitForCounterSignals can tell
      // when no signal is still on its way.
      if (job.pnCounter != nullptr && plat::InterlockedDecrement(job.pnCounter) == 0 && job.hCounterZero != nullptr) {
        plat::SetEvent(job.hCounterZero);
      }
    }
    plat::InterlockedDecrement(&m_nActive);
    pWorker->nIdle.store(1, std::memory_order_release);
    plat::LeaveCriticalSection(&m_csRing);
    // The ring is drained before the exit flag is honoured, so no counter is left up.
    if (pWorker->nExit.load(std::memory_order_acquire) != 0) return;
    plat::WaitForSingleObject(hWake, plat::INFINITE);
    pWorker->nIdle.store(0, std::memory_order_release);
  }
}

// --- model-object channel ----------------------------------------------------------------

CModelObjectChannel* CModelObjectChannel::Create(IMemoryAllocator* pAllocator, const S_PARAMETERS* pParameters,
                                                 CClothChannel* pClothChannel, const S_THREAD_PARAMETERS* pThread) {
  if (pAllocator == nullptr || pParameters == nullptr) return nullptr;
  const uint32_t dwHalf = ComputeCommandHalfSize(pParameters->adwCounts);
  if (dwHalf == 0) return nullptr;
  const size_t nData = Align16(sizeof(S_HEADER));
  const size_t nChannel = nData + 2 * size_t{dwHalf};
  const size_t nBlock = nChannel + Align16(sizeof(CModelObjectChannel));
  plat::HANDLE hHalfDone = plat::CreateEvent(false, false);
  plat::HANDLE hClothDone = plat::CreateEvent(false, false);
  void* pMemory = hHalfDone != nullptr && hClothDone != nullptr ? pAllocator->CallocAligned(nBlock, 16) : nullptr;
  auto closeEvents = [&] {
    if (hHalfDone != nullptr) plat::CloseHandle(hHalfDone);
    if (hClothDone != nullptr) plat::CloseHandle(hClothDone);
  };
  if (pMemory == nullptr) {
    closeEvents();
    return nullptr;
  }
  uint8_t* pBase = static_cast<uint8_t*>(pMemory);

  CDX9System::PFN_THREAD_ENTRY pfnEntry =
      pThread != nullptr && pThread->pfnProcedure != nullptr ? pThread->pfnProcedure : &CModelObjectChannel::DefaultWorker;
  const uint32_t dwStack = pThread != nullptr && pThread->dwStackSize != 0 ? pThread->dwStackSize : kDefaultStackSize;
  const int32_t nPriority = pThread != nullptr ? pThread->nPriorityIndex : 3;
  CModelObjectChannel* pChannelAt = reinterpret_cast<CModelObjectChannel*>(pBase + nChannel);
  CDX9SimpleThread* pWorker = CDX9System::CreateSimpleThread(pfnEntry, pChannelAt, dwStack, nPriority);
  if (pWorker == nullptr) {
    pAllocator->Free(pMemory);
    closeEvents();
    return nullptr;
  }

  S_HEADER* pHeader = new (pBase) S_HEADER();
  pHeader->dwTag = kTag;
  pHeader->dwCurrent.store(0, std::memory_order_relaxed);
  pHeader->pThread = pWorker;
  for (uint32_t h = 0; h < 2; ++h) {
    pHeader->aHalves[h].pData = pBase + nData + h * size_t{dwHalf};
    pHeader->aHalves[h].dwCapacity = dwHalf;
  }
  CModelObjectChannel* pChannel =
      new (pChannelAt) CModelObjectChannel(pAllocator, pHeader, pClothChannel, hHalfDone, hClothDone);
  if (pThread != nullptr) pChannel->m_Runner.SetRecordHook(pThread->pfnRecordHook, pThread->dwFifthValue);
  // Releases the worker's start gate; its next wait is for the first frame.
  plat::SetEvent(pWorker->GetStartEvent());
  return pChannel;
}

CModelObjectChannel::CModelObjectChannel(IMemoryAllocator* pAllocator, S_HEADER* pHeader, CClothChannel* pClothChannel,
                                         plat::HANDLE hHalfDone, plat::HANDLE hClothDone)
    : m_pAllocator(pAllocator),
      m_pHeader(pHeader),
      m_pClothChannel(pClothChannel),
      m_hHalfDone(hHalfDone),
      m_hClothDone(hClothDone),
      m_Runner(pClothChannel, hClothDone) {
  if (m_pClothChannel != nullptr) CDX9System::AddRefResource(m_pClothChannel);
  // The worker owns half 0; the main thread writes into half 1.
  m_Writer.SetHalf(&m_pHeader->aHalves[1]);
}

void CModelObjectChannel::WaitForWorkerHalf() {
  S_HEADER* pHeader = m_pHeader;
  const uint32_t dwWorkerHalf = pHeader->dwCurrent.load(std::memory_order_relaxed);
  // Signals left from frames that needed no wait only cost one more check.
  while (pHeader->aHalves[dwWorkerHalf].dwCount.load(std::memory_order_acquire) != 0) {
    plat::WaitForSingleObject(m_hHalfDone, plat::INFINITE);
  }
  while (m_Runner.GetOutstanding() != 0) plat::WaitForSingleObject(m_hClothDone, plat::INFINITE);
}

bool CModelObjectChannel::SwapHalves(CModelObjectChannel* pRelay) {
  S_HEADER* pHeader = m_pHeader;
  const uint32_t dwWorkerHalf = pHeader->dwCurrent.load(std::memory_order_relaxed);
  const uint32_t dwNext = dwWorkerHalf ^ 1u;
  m_Writer.SetHalf(&pHeader->aHalves[dwWorkerHalf]);
  // The worker read the previous frame's relay before it cleared its half's count.
  m_pRelay = pRelay;
  pHeader->dwCurrent.store(dwNext, std::memory_order_release);
  return pHeader->aHalves[dwNext].dwCount.load(std::memory_order_relaxed) != 0;
}

void CModelObjectChannel::PostWorkerHalf() { m_dwPosted.fetch_add(1, std::memory_order_release); }

void CModelObjectChannel::Flip() {
  WaitForWorkerHalf();
  if (SwapHalves(nullptr)) {
    PostWorkerHalf();
    plat::SetEvent(m_pHeader->pThread->GetStartEvent());
  }
}

void CModelObjectChannel::FlipAll(CModelObjectChannel* const* apChannels, uint32_t dwCount) {
  // The workers were woken first to last, so the last tends to finish last: waiting on
  // it first mostly finds the others done, and the caller blocks once, not once each.
  for (uint32_t i = dwCount; i-- > 0;) {
    if (apChannels[i] != nullptr) apChannels[i]->WaitForWorkerHalf();
  }
  // Swapped last to first, so each channel with commands learns the next one with
  // commands before any frame is posted.
  CModelObjectChannel* pNext = nullptr;
  for (uint32_t i = dwCount; i-- > 0;) {
    CModelObjectChannel* p = apChannels[i];
    if (p == nullptr) continue;
    if (!p->SwapHalves(pNext)) {
      // Nothing for this worker: it is not posted, so it relays nothing either.
      p->m_pRelay = nullptr;
      continue;
    }
    if (pNext != nullptr) pNext->m_nRelaysIn.fetch_add(1, std::memory_order_relaxed);
    pNext = p;
  }
  // Posted last to first: a worker that is awake already may take its frame at once
  // and wake the next, whose frame must be there by then.
  PostChain(pNext);
  if (pNext != nullptr) plat::SetEvent(pNext->m_pHeader->pThread->GetStartEvent());
}

void CModelObjectChannel::PostChain(CModelObjectChannel* pFirst) {
  if (pFirst == nullptr) return;
  PostChain(pFirst->m_pRelay);
  pFirst->PostWorkerHalf();
}

void CModelObjectChannel::Destroy() {
  S_HEADER* pHeader = m_pHeader;
  // A worker woken by a flip of several channels may still be on its way to wake this
  // one's worker.
  while (m_nRelaysIn.load(std::memory_order_acquire) != 0) plat::Sleep(0);
  // What was written and not flipped is dropped.
  S_COMMAND_HALF* pWriter = m_Writer.GetHalf();
  pWriter->dwCount.store(0, std::memory_order_relaxed);
  pWriter->dwWritten = 0;
  Flip();
  pWriter = m_Writer.GetHalf();
  pWriter->dwCount.store(0, std::memory_order_relaxed);
  pWriter->dwWritten = 0;
  // The worker wakes with nothing posted and ends.
  m_bExit.store(true, std::memory_order_release);
  plat::SetEvent(pHeader->pThread->GetStartEvent());
  pHeader->pThread->Join();
  CDX9System::ReleaseResource(pHeader->pThread);
  pHeader->pThread = nullptr;
  // The flip saw every cloth job of this channel done; their signals may still be on
  // their way to the event.
  if (m_pClothChannel != nullptr) {
    m_pClothChannel->WaitForCounterSignals();
    m_pClothChannel->Release();
  }
  plat::CloseHandle(m_hHalfDone);
  plat::CloseHandle(m_hClothDone);
  IMemoryAllocator* pAllocator = m_pAllocator;
  this->~CModelObjectChannel();
  pHeader->~S_HEADER();
  pAllocator->Free(pHeader);
}

uint32_t CModelObjectChannel::DefaultWorker(CDX9SimpleThread* pThread, void* pUserValue) {
  static_cast<CModelObjectChannel*>(pUserValue)->RunWorker(pThread->GetStartEvent());
  return 0;
}

void CModelObjectChannel::RunWorker(plat::HANDLE hWake) {
  S_HEADER* pHeader = m_pHeader;
  uint32_t dwServed = 0;
  for (;;) {
    // Signals that arrive before the wait (the start gate's and a first frame's can)
    // merge in the event; the posted count says what is really there.
    while (m_dwPosted.load(std::memory_order_acquire) == dwServed && !m_bExit.load(std::memory_order_acquire)) {
      plat::WaitForSingleObject(hWake, plat::INFINITE);
      m_dwWakes.fetch_add(1, std::memory_order_relaxed);
    }
    if (m_dwPosted.load(std::memory_order_acquire) == dwServed) return;
    ++dwServed;
    // A flip of several channels left waking the next worker to this one.
    if (CModelObjectChannel* pRelay = m_pRelay) {
      plat::SetEvent(pRelay->m_pHeader->pThread->GetStartEvent());
      pRelay->m_nRelaysIn.fetch_sub(1, std::memory_order_release);
    }
    S_COMMAND_HALF& half = pHeader->aHalves[pHeader->dwCurrent.load(std::memory_order_acquire)];
    const uint32_t dwCount = half.dwCount.load(std::memory_order_acquire);
    if (dwCount == 0) continue;
    if (!m_Runner.RunHalf(half.pData, half.dwWritten, dwCount, true)) {
      m_dwAborted.fetch_add(1, std::memory_order_release);
    }
    m_dwHalvesRun.fetch_add(1, std::memory_order_release);
    half.dwWritten = 0;
    half.dwCount.store(0, std::memory_order_release);
    plat::SetEvent(m_hHalfDone);
  }
}

}  // namespace zeb2
