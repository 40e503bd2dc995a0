// Worker channels: per-frame model work moved off the main thread.
//
// CModelObjectChannel runs model-object commands (animation, hierarchy, palettes, cloth
// posts) that the main thread writes during a frame into one half of a double-buffered
// command block tagged "QZ00"; at the frame flip the halves swap and the channel's
// worker runs the other one. CClothChannel runs cloth steps on a pool of workers, fed
// through a locked ring of jobs that the model-object workers post.
//
// A command record names one model object (its model data, node matrices and mesh
// group, and those of its parent) and carries up to eight opcodes; their operands follow
// the record's header in order. Records are packed one after another in a half, each
// starting on an 8-byte boundary. Every append is checked against the half's capacity:
// a record or a command that does not fit is refused whole, so a half never holds a
// partial command. The worker stops a half at an unknown opcode or at a record that
// runs past the bytes written (and reports it), rather than read on out of step.
//
// Threads: the main thread writes into the half the worker does not own and calls Flip
// once a frame; Flip waits until the worker has finished its half and every cloth job
// it posted has completed, so the records a cloth job reads stay intact until then.
// Every wait blocks on an event that the awaited side signals after publishing what
// the waiter checks, and the waiter checks again after each wake: on a machine with
// fewer cores than threads a spinning waiter would take the time its worker needs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/system/dx9_system.h"
#include "engine/system/math_helpers.h"
#include "engine/system/resource.h"
#include "engine/scene/cloth/cloth_object.h"
#include "engine/scene/motion/model_animation.h"
#include "engine/scene/model/model_object.h"
#include "platform/os.h"

namespace zeb2 {

class CClothSet;
class CClothChannel;
class CMotionData;
class IMemoryAllocator;

// Opcodes of a command record.
enum : uint8_t {
  kModelCmdApplyMotionBlend = 1,
  kModelCmdApplyMotionWeighted = 2,
  kModelCmdApplyMotion = 3,
  kModelCmdResetToBindPose = 4,
  kModelCmdUpdateHierarchy = 5,
  kModelCmdUpdateHierarchyScaled = 6,
  kModelCmdApplyNodeMatrices = 7,
  kModelCmdComputeNodeMatrices = 8,
  kModelCmdSetPose = 9,
  kModelCmdClothStep = 10,
  kModelCmdClothStepPalette = 11,
  kModelCmdClothReset = 12,
  kModelCmdApplyNodeOverrides = 13,
  kModelCmdCopyPose = 14,
  kModelCmdSampleMotionTrackMasked = 15,
  kModelCmdBlendMotionTrack = 16,
  kModelCmdSampleMotionTrack = 17,
  kModelCmdCopyRestPose = 18,
  kModelCmdApplyPoseOverrides = 19,
  kModelCmdCount = 20,
};

// Asks for the cache line at p for writing: for memory the caller is about to write
// that another core has just read (a command half, a matrix a worker reads), so the
// write does not wait for the line. Only a hint; any address may be passed.
void PrefetchForWriting(const void* p);

// A call a worker makes before each record of a half it runs, with its channel's
// worker tag and the record's number in the half. Only builds with tests make the call
// (tests shuffle the order in which workers finish with it); null: none.
using PFN_WORKER_RECORD_HOOK = void (*)(uint32_t dwWorkerTag, uint32_t dwRecord);

// Opcodes a record holds at most.
constexpr uint32_t kModelCmdMaxOpcodes = 8;
// Nodes the pose scratch holds; commands that use it are refused for larger skeletons.
constexpr uint32_t kModelCmdPoseScratchNodes = 128;

// Operand bytes of each opcode (0xFF: not an opcode). Addresses are 8 bytes, counts,
// modes, times and weights 4, entries 2 with 2 spare bytes.
extern const uint8_t kModelCmdOperandBytes[kModelCmdCount];

// The header of a command record. In memory only, so laid out for 64 bits.
struct S_MODEL_COMMAND_RECORD {
  CModelData* pModelData;
  CModelData* pParentModelData;  // null: no parent
  S_MATRIX44* pNodeMatrices;
  S_MATRIX44* pParentNodeMatrices;
  uint32_t dwGroup;
  uint32_t dwParentGroup;
  uint8_t abyOpcodes[kModelCmdMaxOpcodes];  // ended by a 0 when fewer than eight
};
static_assert(sizeof(S_MODEL_COMMAND_RECORD) == 48);
static_assert(offsetof(S_MODEL_COMMAND_RECORD, abyOpcodes) == 40);

// One half of the command block.
struct S_COMMAND_HALF {
  uint8_t* pData = nullptr;
  uint32_t dwCapacity = 0;
  uint32_t dwWritten = 0;
  std::atomic<uint32_t> dwCount{0};  // records; the worker clears it when done
};

// Bytes of one half for the nineteen counts of the creation parameters (c0 the largest
// number of records a frame, the others the largest numbers of commands weighted by
// their operand words), each word taken at 8 bytes; 0 when that exceeds what a block
// can hold.
uint32_t ComputeCommandHalfSize(const uint32_t (&adwCounts)[19]);

// The model object a record describes (and its parent), as a worker builds it.
struct S_RECORD_MODEL_OBJECTS {
  S_MODEL_OBJECT object;
  S_MODEL_OBJECT parent;
};
void BuildModelObjects(const S_MODEL_COMMAND_RECORD& record, S_RECORD_MODEL_OBJECTS* pOut);

// Writes command records into a half. Used by the game's actors through the channel.
class CModelCommandWriter {
 public:
  void SetHalf(S_COMMAND_HALF* pHalf) {
    m_pHalf = pHalf;
    m_pRecord = nullptr;
    m_dwOpcodes = 0;
  }
  S_COMMAND_HALF* GetHalf() const { return m_pHalf; }

  // Opens a record for the object; false when one is open or the header does not fit.
  bool BeginRecord(const S_MODEL_OBJECT& object);
  // Closes the open record (nothing to do without one).
  void EndRecord() {
    m_pRecord = nullptr;
    m_dwOpcodes = 0;
  }
  bool IsRecordOpen() const { return m_pRecord != nullptr; }

  // Each command is refused (false, nothing written) without an open record, when the
  // record holds eight opcodes already or when its operands do not fit the half.
  bool ApplyMotionBlend(const CMotionData* pMotionA, const CMotionData* pMotionB, const uint8_t* pBoneMask,
                        float fTimeA, float fTimeB, float fWeight, uint16_t wEntryA, uint16_t wEntryB);
  bool ApplyMotionWeighted(const CMotionData* pMotionA, const CMotionData* pMotionB, float fTimeA, float fTimeB,
                           float fWeight, uint16_t wEntryA, uint16_t wEntryB);
  bool ApplyMotion(const CMotionData* pMotion, float fTime, uint16_t wEntry);
  bool ResetToBindPose();
  bool UpdateHierarchy(const S_MATRIX44* pWorld);
  bool UpdateHierarchyScaled(const S_MATRIX44* pWorld, const S_VECTOR4* pScales);
  bool ApplyNodeMatrices(uint32_t dwMode, const S_MATRIX44* pMatrices);
  bool ComputeNodeMatrices(void* pPaletteOutput);
  bool SetPose();
  bool PostClothStep(CClothSet* pSet, float fTimeStep);
  bool PostClothStepWithPalette(void* pPaletteOutput, CClothSet* pSet, float fTimeStep);
  bool RequestClothReset(CClothSet* pSet);
  bool ApplyNodeOverrides(uint32_t dwCount, const S_NODE_OVERRIDE* pEntries);
  bool CopyPose(uint32_t dwDirection, void* pAddress);
  bool SampleMotionTrackMasked(const CMotionData* pMotion, const uint8_t* pBoneMask, float fTime, float fWeight,
                               uint16_t wEntry);
  bool BlendMotionTrack(const CMotionData* pMotion, float fTime, float fWeight, uint16_t wEntry);
  bool SampleMotionTrack(const CMotionData* pMotion, float fTime, uint16_t wEntry);
  bool CopyRestPose();
  bool ApplyPoseOverrides(uint32_t dwCount, const S_POSE_OVERRIDE* pEntries);

  // Appends one command with its operand bytes (kModelCmdOperandBytes of the opcode).
  bool AddCommand(uint8_t byOpcode, const void* pOperands, uint32_t dwBytes);

 private:
  S_COMMAND_HALF* m_pHalf = nullptr;
  S_MODEL_COMMAND_RECORD* m_pRecord = nullptr;  // the record being written
  uint32_t m_dwOpcodes = 0;
};

// Runs the records of a half: the model-object worker's loop body, usable on any
// thread. Cloth steps go to the cloth channel, or run here when there is none.
class CModelCommandRunner {
 public:
  // hClothDone (with a cloth channel) is signalled when a cloth job brings the
  // outstanding count to 0.
  explicit CModelCommandRunner(CClothChannel* pClothChannel, plat::HANDLE hClothDone = nullptr)
      : m_pClothChannel(pClothChannel), m_hClothDone(hClothDone) {}

  // Runs dwCount records from pData (dwWritten bytes); with bYield the thread yields
  // after every 16 records, so that cloth workers woken by its posts get a turn on a
  // machine with fewer cores than threads (it waits for nothing). False when the half
  // was stopped at an unknown opcode or a record running past the written bytes.
  bool RunHalf(const uint8_t* pData, uint32_t dwWritten, uint32_t dwCount, bool bYield);

  // Cloth jobs posted and not yet finished.
  int32_t GetOutstanding() { return plat::InterlockedCompareExchange(&m_nOutstanding, 0, 0); }
  // Records whose commands needing the pose scratch were refused (skeleton too large).
  uint32_t GetRefusedScratchCommands() const { return m_dwRefusedScratch; }
  // The record hook and the tag it is called with; set before the runner's first half.
  void SetRecordHook(PFN_WORKER_RECORD_HOOK pfnHook, uint32_t dwTag) {
    m_pfnRecordHook = pfnHook;
    m_dwHookTag = dwTag;
  }

 private:
  // Runs one record's opcodes; returns the offset past its operands, or 0 to stop.
  uint32_t RunRecord(const uint8_t* pData, uint32_t dwOffset, uint32_t dwWritten);

  CClothChannel* m_pClothChannel;
  plat::HANDLE m_hClothDone;
  volatile int32_t m_nOutstanding = 0;
  uint32_t m_dwRefusedScratch = 0;
  PFN_WORKER_RECORD_HOOK m_pfnRecordHook = nullptr;
  uint32_t m_dwHookTag = 0;
  alignas(16) S_MODEL_REST_POSE m_aScratch[kModelCmdPoseScratchNodes] = {};
};

// One cloth step for a cloth worker. In memory only, laid out for 64 bits.
struct S_CLOTH_JOB {
  CClothSet* pSet;
  float fTimeStep;
  volatile int32_t* pnCounter;             // lowered when the job is done
  const S_MODEL_COMMAND_RECORD* pRecord;   // its mesh group selects the node set
  void* pPaletteOutput;                    // null: no palette afterwards
  plat::HANDLE hCounterZero;               // signalled when the job lowers the counter to 0; may be null
};

// Runs a job on the calling thread with the given work buffer (null: the set's own).
// The counter is the caller's to lower.
void RunClothJob(const S_CLOTH_JOB& job, S_CLOTH_WORK_BUFFER* pBuffer);

class CClothChannel final : public CResource {
 public:
  struct S_PARAMETERS {
    int32_t nPriorityIndex;            // engine thread priority index 0..6
    uint32_t dwWorkerCount;
    uint32_t dwBaseNumber;             // fifth thread value: base + worker number
    const uint32_t* pdwWorkerNumbers;  // or null
    uint32_t dwWorkBufferSize;         // each worker's own buffer
  };
  static constexpr uint32_t kWorkerStackSize = 2048;

  // Ring capacity = the larger of the two. Null without workers, for a capacity of 0,
  // when memory or a thread cannot be had.
  static CClothChannel* Create(IMemoryAllocator* pAllocator, uint32_t dwRingCapacity, uint32_t dwMinimumCapacity,
                               const S_PARAMETERS* pParameters);
  // Stops every worker (after what the ring holds), frees their buffers and the block.
  void Destroy() override;

  // Raises the counter, queues the job (blocking while the ring is full) and wakes the
  // first idle worker. The worker that finishes the job lowers the counter and, when
  // that brings it to 0, signals hCounterZero (an auto-reset event, or null).
  void PostStep(CClothSet* pSet, float fTimeStep, volatile int32_t* pnCounter, const S_MODEL_COMMAND_RECORD* pRecord,
                void* pPaletteOutput, plat::HANDLE hCounterZero = nullptr);
  // Returns once every worker that has lowered a counter has also signalled its event.
  // A poster that has seen its counter at 0 calls this before closing that event, so
  // no late signal reaches a closed (or reused) handle.
  void WaitForCounterSignals();

  uint32_t GetCapacity() const { return m_dwCapacity; }
  uint32_t GetWorkerCount() const { return m_dwWorkerCount; }
  uint32_t GetWorkerNumber(uint32_t i) const { return i < m_dwWorkerCount ? m_pWorkers[i].dwNumber : 0; }
  // Times a post found the ring full and waited.
  uint32_t GetFullRingWaits() const { return m_dwFullWaits.load(std::memory_order_relaxed); }

 private:
  struct S_WORKER {
    CClothChannel* pChannel;
    CDX9SimpleThread* pThread;
    std::atomic<int32_t> nIdle;
    std::atomic<int32_t> nExit;
    S_CLOTH_WORK_BUFFER buffer;
    uint32_t dwNumber;  // the fifth thread value
  };

  CClothChannel(IMemoryAllocator* pAllocator, uint32_t dwCapacity, S_CLOTH_JOB* pJobs, S_WORKER* pWorkers,
                plat::HANDLE hSlotFreed);
  ~CClothChannel() override = default;

  static uint32_t WorkerEntry(CDX9SimpleThread* pThread, void* pUserValue);
  void RunWorker(S_WORKER* pWorker);
  void PushJob(const S_CLOTH_JOB& job);
  void StopWorkers();

  IMemoryAllocator* m_pAllocator;
  plat::CRITICAL_SECTION m_csRing;
  uint32_t m_dwCapacity;
  uint32_t m_dwHead = 0;
  uint32_t m_dwCount = 0;
  S_CLOTH_JOB* m_pJobs;
  uint32_t m_dwWorkerCount = 0;
  volatile int32_t m_nActive = 0;
  S_WORKER* m_pWorkers;
  // Signalled when a worker frees a slot while posters wait for one (counted under
  // the ring lock); a poster that gets a slot passes the signal on while slots remain
  // and others wait.
  plat::HANDLE m_hSlotFreed;
  uint32_t m_dwWaitingPosters = 0;
  std::atomic<uint32_t> m_dwFullWaits{0};
};

class CModelObjectChannel final : public CResource {
 public:
  struct S_PARAMETERS {
    uint32_t adwCounts[19];
  };
  struct S_THREAD_PARAMETERS {
    CDX9System::PFN_THREAD_ENTRY pfnProcedure;  // null: the default worker
    uint32_t dwStackSize;                        // 0: 16384
    int32_t nPriorityIndex;
    uint32_t dwFifthValue;                       // handed to nobody: engine threads do not use it
    PFN_WORKER_RECORD_HOOK pfnRecordHook;        // the worker's record hook (tag: dwFifthValue); null none
  };
  static constexpr uint32_t kTag = 0x30305A51u;  // "QZ00"
  static constexpr uint32_t kDefaultStackSize = 16384;

  // The block, its worker and the channel (one reference, and one on the cloth
  // channel, which may be null: cloth steps then run on this worker). Null when the
  // halves would be empty or too large, or memory or the thread cannot be had.
  static CModelObjectChannel* Create(IMemoryAllocator* pAllocator, const S_PARAMETERS* pParameters,
                                     CClothChannel* pClothChannel, const S_THREAD_PARAMETERS* pThread);
  // Drops what is written, waits for the worker and the cloth jobs, ends the worker and
  // frees the block.
  void Destroy() override;

  // Main thread, once a frame: waits for the worker's half and the cloth jobs, swaps
  // the halves and wakes the worker when its new half has commands.
  void Flip();
  // Flip of several channels at once (null entries skipped). Waking a worker is a large
  // part of what a flip costs its caller, so only the first worker with commands is
  // woken here; each worker woken by such a flip wakes the next one with commands
  // before it runs its own half.
  static void FlipAll(CModelObjectChannel* const* apChannels, uint32_t dwCount);

  // The writer of the main thread's half.
  CModelCommandWriter* GetWriter() { return &m_Writer; }
  // The default worker loop, for a procedure that wraps it.
  static uint32_t DefaultWorker(CDX9SimpleThread* pThread, void* pUserValue);

  uint32_t GetHalfCapacity() const { return m_pHeader->aHalves[0].dwCapacity; }
  uint32_t GetCurrentHalf() const { return m_pHeader->dwCurrent.load(std::memory_order_acquire); }
  uint32_t GetTag() const { return m_pHeader->dwTag; }
  // Halves the worker stopped early (an unknown opcode or a damaged record).
  uint32_t GetAbortedHalves() const { return m_dwAborted.load(std::memory_order_acquire); }
  // Times the worker woke from its wait.
  uint32_t GetWakeCount() const { return m_dwWakes.load(std::memory_order_relaxed); }
  // Halves the worker has run.
  uint32_t GetHalvesRun() const { return m_dwHalvesRun.load(std::memory_order_acquire); }
  CModelCommandRunner* GetRunner() { return &m_Runner; }

 private:
  struct S_HEADER {
    uint32_t dwTag;
    std::atomic<uint32_t> dwCurrent;  // the half the worker owns
    CDX9SimpleThread* pThread;
    S_COMMAND_HALF aHalves[2];
  };

  CModelObjectChannel(IMemoryAllocator* pAllocator, S_HEADER* pHeader, CClothChannel* pClothChannel,
                      plat::HANDLE hHalfDone, plat::HANDLE hClothDone);
  ~CModelObjectChannel() override = default;
  void RunWorker(plat::HANDLE hWake);
  // Flip's halves: the wait for the worker and its cloth jobs; the swap (true when the
  // worker's new half has commands); the hand-over of that half to the worker.
  void WaitForWorkerHalf();
  bool SwapHalves(CModelObjectChannel* pRelay);
  void PostWorkerHalf();
  // Posts a chain of relays, its last channel first.
  static void PostChain(CModelObjectChannel* pFirst);

  IMemoryAllocator* m_pAllocator;
  S_HEADER* m_pHeader;  // the block's start
  CClothChannel* m_pClothChannel;
  CModelCommandWriter m_Writer;
  // Frames handed to the worker, and the request to end: the worker waits only while
  // it has served every posted frame, so signals merged in its event are not lost.
  std::atomic<uint32_t> m_dwPosted{0};
  std::atomic<bool> m_bExit{false};
  std::atomic<uint32_t> m_dwWakes{0};
  std::atomic<uint32_t> m_dwAborted{0};
  std::atomic<uint32_t> m_dwHalvesRun{0};
  // The channel whose worker this worker wakes when it takes its next frame (set by
  // FlipAll before that frame is posted, read by the worker once it has it), and the
  // wakes still on their way to this channel's worker: Destroy waits for none, so no
  // worker touches a channel that is gone.
  CModelObjectChannel* m_pRelay = nullptr;
  std::atomic<int32_t> m_nRelaysIn{0};
  // Auto-reset events Flip waits on: the worker has cleared its half's count; a cloth
  // job has brought the outstanding count to 0.
  plat::HANDLE m_hHalfDone;
  plat::HANDLE m_hClothDone;
  CModelCommandRunner m_Runner;  // with the pose scratch and the outstanding-job counter
};

}  // namespace zeb2
