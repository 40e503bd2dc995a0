#include "engine/scene/channels/effect_channel.h"

#include <new>

#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"

namespace zeb2 {

CEffectChannel* CEffectChannel::Create(IMemoryAllocator* pAllocator, ISceneEffectServices* pEffectSystem,
                                       const S_PARAMETERS* pParameters) {
  if (!pAllocator || !pEffectSystem || !pParameters || pParameters->dwCommandCapacity == 0) return nullptr;

  const size_t nChannelSize = Align16(sizeof(CEffectChannel));
  const size_t nBlockSize = nChannelSize + Align16(CCommandRing::GetAllocationSize(pParameters->dwCommandCapacity));
  void* pBlock = pAllocator->CallocAligned(nBlockSize, 16);
  if (!pBlock) return nullptr;

  CCommandRing* pRing = CCommandRing::Create(static_cast<uint8_t*>(pBlock) + nChannelSize, pParameters->dwCommandCapacity);
  if (!pRing) {
    pAllocator->Free(pBlock);
    return nullptr;
  }
  CEffectChannel* pChannel = new (pBlock) CEffectChannel(pAllocator, pEffectSystem, pRing);
  pChannel->m_hIdle = plat::CreateEvent(true, true);
  if (!pChannel->m_hIdle) {
    pChannel->Release();
    return nullptr;
  }
  // A producer that finds the ring full wakes the worker first, so the ring drains
  // even in a frame that has not woken it yet.
  pRing->SetFullHandler(&CEffectChannel::OnRingFull, pChannel);

  pChannel->m_pThread =
      CDX9System::CreateSimpleThread(&CEffectChannel::WorkerEntry, pChannel, kWorkerStackSize, pParameters->nPriorityIndex);
  if (!pChannel->m_pThread) {
    pChannel->Release();
    return nullptr;
  }
  // Opens the thread's start gate; from then on its event wakes the worker.
  plat::SetEvent(pChannel->m_pThread->GetStartEvent());
  return pChannel;
}

CEffectChannel::CEffectChannel(IMemoryAllocator* pAllocator, ISceneEffectServices* pEffectSystem, CCommandRing* pRing)
    : m_Register(this), m_pAllocator(pAllocator), m_pEffectSystem(pEffectSystem), m_pRing(pRing) {
  CDX9System::AddRefResource(m_pEffectSystem);
}

void CEffectChannel::Destroy() {
  if (m_pThread) {
    // Closing the ring is the exit flag: the worker serves what the ring still holds,
    // closes a frame left open and ends instead of waiting for more.
    m_pRing->Enter();
    m_pRing->Close();
    plat::SetEvent(m_pThread->GetStartEvent());
    m_pRing->Leave();
    m_pThread->Join();
    CDX9System::ReleaseResource(m_pThread);
    m_pThread = nullptr;
  }
  m_pRing->Delete();
  if (m_hIdle) plat::CloseHandle(m_hIdle);
  m_hIdle = nullptr;
  CDX9System::ReleaseResource(m_pEffectSystem);
  IMemoryAllocator* pAllocator = m_pAllocator;
  this->~CEffectChannel();
  pAllocator->Free(this);
}

// --- main thread ----------------------------------------------------------------

void CEffectChannel::StartFrame(CDX9EffectDisplayList* pList) {
  m_bWoken = true;
  PostCommand(pList, 0, 0.0f, CCommandRing::kFlagFrameStart, 0);
  m_pRing->Enter();
  ++m_nPending;
  plat::ResetEvent(m_hIdle);
  plat::SetEvent(m_pThread->GetStartEvent());
  m_pRing->Leave();
}

void CEffectChannel::WakeWorker() {
  if (m_bWoken) return;
  m_bWoken = true;
  m_pRing->Enter();
  ++m_nPending;
  plat::ResetEvent(m_hIdle);
  plat::SetEvent(m_pThread->GetStartEvent());
  m_pRing->Leave();
}

void CEffectChannel::WaitForFrames() {
  if (m_hIdle) plat::WaitForSingleObject(m_hIdle, plat::INFINITE);
}

void CEffectChannel::OnRingFull(void* pUserValue) { static_cast<CEffectChannel*>(pUserValue)->WakeWorker(); }

void CEffectChannel::PostObject(CEffectObject* pObject) {
  PostCommand(pObject, 0, 0.0f, CCommandRing::kFlagSubmit, kKindEffectObject);
}

void CEffectChannel::PostUpdate(CEffectObject* pObject, float fTimeStep, uint16_t wFlags) {
  ISceneEffectServices* pSystem = m_pEffectSystem;
  const uintptr_t dwValue = pSystem->GetRegistrationValue(pObject);
  const uint32_t nContainers = pSystem->GetContainerCount(pObject);
  for (uint32_t i = 0; i < nContainers; ++i) {
    CEffectContainer* pContainer = pSystem->GetContainer(pObject, i);
    S_EFFECT_CONTAINER_TIMING* pTiming = pSystem->GetContainerTiming(pContainer);
    if (!(pTiming->dwFlags & ISceneEffectServices::kContainerActive)) continue;
    pTiming->fTime += fTimeStep;
    if (pTiming->fStartTime <= pTiming->fTime) pTiming->dwFlags |= ISceneEffectServices::kContainerStarted;
    if (!(pTiming->dwFlags & ISceneEffectServices::kContainerStarted)) continue;

    // A container that is not drawn still has its particles moved.
    const uint16_t wCommandFlags = pSystem->IsContainerEnabled(pContainer) ? wFlags : CCommandRing::kFlagUpdate;
    const uint32_t nUnits = pSystem->GetUnitCount(pContainer);
    for (uint32_t k = 0; k < nUnits; ++k) {
      CParticleEffect* pEffect = pSystem->GetUnitEffect(pContainer, k);
      pSystem->AdvanceParticleEffect(pEffect, fTimeStep);
      // A flag word of 0 would end the worker's frame here and misread the rest of it;
      // such a command has nothing to do, so it is not queued.
      if (wCommandFlags != 0) PostCommand(pEffect, dwValue, fTimeStep, wCommandFlags, kKindParticleEffect);
    }
  }
}

void CEffectChannel::PostFrameEnd() {
  WakeWorker();
  PostCommand(nullptr, 0, 0.0f, 0, 0);
  m_bWoken = false;
}

void CEffectChannel::PostCommand(void* pObject, uintptr_t dwValue, float fTimeStep, uint16_t wFlags, uint16_t wKind) {
  const CCommandRing::Record command = {pObject, dwValue, fTimeStep, wFlags, wKind};
  m_pRing->Push(command);
}

int32_t CEffectChannel::GetPendingCount() {
  m_pRing->Enter();
  const int32_t nPending = m_nPending;
  m_pRing->Leave();
  return nPending;
}

// --- worker ---------------------------------------------------------------------

uint32_t CEffectChannel::WorkerEntry(CDX9SimpleThread* pThread, void* pUserValue) {
  static_cast<CEffectChannel*>(pUserValue)->RunWorker(pThread->GetStartEvent());
  return 0;
}

void CEffectChannel::RunWorker(plat::HANDLE hWake) {
  for (;;) {
    m_pRing->Enter();
    // Waiting only while no frame is counted makes a wake that came before the wait,
    // or one merged with another, harmless.
    while (m_nPending == 0 && !m_pRing->IsClosed()) {
      m_pRing->Leave();
      plat::WaitForSingleObject(hWake, plat::INFINITE);
      m_pRing->Enter();
    }
    // Once closed, what the ring still holds is served before the worker ends.
    const bool bServe = m_nPending > 0 || m_pRing->GetCount() > 0;
    m_pRing->Leave();
    if (!bServe || !ServeFrame()) {
      // Nothing more is served: no one waits for the worker any longer.
      m_pRing->Enter();
      plat::SetEvent(m_hIdle);
      m_pRing->Leave();
      return;
    }

    m_pRing->Enter();
    if (m_nPending > 0) --m_nPending;
    if (m_nPending == 0) plat::SetEvent(m_hIdle);
    // Signals of frames still counted are not needed: the next frame is served at once.
    if (m_nPending > 0) plat::ResetEvent(hWake);
    m_pRing->Leave();
  }
}

bool CEffectChannel::ServeFrame() {
  CCommandRing::Record command;
  if (!m_pRing->Pop(&command)) return false;
  CDX9EffectDisplayList* pList = static_cast<CDX9EffectDisplayList*>(command.pObject);
  const CEffectCamera* pCamera = pList ? m_pEffectSystem->GetListCamera(pList) : nullptr;
  m_pCurrentList = pList;

  bool bEnded = false;
  while (m_pRing->Pop(&command)) {
    if (command.wFlags == 0) {
      bEnded = true;
      break;
    }
    if (command.wFlags & CCommandRing::kFlagUpdate)
      m_pEffectSystem->UpdateParticleEffect(static_cast<CParticleEffect*>(command.pObject), command.fTimeStep);
    // A pass without a display list only updates: there is nothing to register into.
    if ((command.wFlags & CCommandRing::kFlagSubmit) && pList) Submit(command, pList, pCamera);
  }
  if (m_pfnFrameServedHook) m_pfnFrameServedHook(m_pFrameServedHookValue, pList);
  // Also for a frame cut short by the channel's end: a list left open would never
  // finish its frame.
  if (pList) m_pEffectSystem->EndRegistration(pList);
  m_pCurrentList = nullptr;
  m_dwCurrentValue = 0;
  return bEnded;
}

void CEffectChannel::Submit(const CCommandRing::Record& command, CDX9EffectDisplayList* pList,
                            const CEffectCamera* pCamera) {
  ISceneEffectServices* pSystem = m_pEffectSystem;
  switch (command.wKind) {
    case kKindParticleEffect:
      m_dwCurrentValue = command.dwValue;
      pSystem->SubmitUnits(static_cast<CParticleEffect*>(command.pObject), &m_Register, pCamera);
      break;
    case kKindEffectObject:
    case kKindObjectList: {
      CEffectObject* pObject = static_cast<CEffectObject*>(command.pObject);
      while (pObject) {
        m_dwCurrentValue = pSystem->GetRegistrationValue(pObject);
        const uint32_t nContainers = pSystem->GetContainerCount(pObject);
        for (uint32_t i = 0; i < nContainers; ++i)
          pSystem->SubmitEffects(pSystem->GetContainer(pObject, i), &m_Register, pCamera);
        pObject = command.wKind == kKindObjectList ? pSystem->GetNextObject(pObject) : nullptr;
      }
      break;
    }
    case kKindPlacementBatch:
      pSystem->SubmitWithCamera(static_cast<S_EFFECT_PLACEMENT_BATCH*>(command.pObject), pList, pCamera);
      break;
    case kKindPrimitive:
      pSystem->AddEffect(pList, command.pObject, command.fTimeStep, command.dwValue);
      break;
    default:
      break;  // no such registration
  }
}

void CEffectChannel::CEffectRegister::AddEffect(void* pItem, float fDepth, uint32_t /*dwExtra*/) {
  CEffectChannel* pChannel = m_pChannel;
  if (!pChannel->m_pCurrentList) return;
  pChannel->m_pEffectSystem->AddEffect(pChannel->m_pCurrentList, pItem, fDepth, pChannel->m_dwCurrentValue);
}

}  // namespace zeb2
