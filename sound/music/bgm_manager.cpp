/*
 * Plays music through one stream player, with a hand-over between two records. Request fills the
 * pending record and asks a playing stream to stop; Update starts the pending piece once the
 * stream is silent and makes it the current one. Stop empties both records and the saved one,
 * which is why the methods that build on it fill theirs afterwards. The last started id outlives a
 * piece that ends by itself, and that is how Update tells such an end from a stop that was asked
 * for. The atomic id lets the file reading thread choose its thresholds without touching the
 * records.
 */
#include "sound/music/bgm_manager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "app/save/game_data.h"
#include "engine/sound/objects/sound_containers.h"
#include "engine/sound/objects/sound_device.h"
#include "engine/sound/objects/sound_players.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/debug_print.h"
#include "engine/system/file_stream.h"
#include "platform/os.h"
#include "sound/effects/sound_common_file.h"

namespace {

CBGMManager* g_pBGMManager = nullptr;
// The id the reading thread's hold looks at: the current record's, mirrored.
std::atomic<int32_t> g_nHeldId{-1};

// With sleeps of 20 ms these are about 3 seconds, and the 400 steps below about 8 seconds.
constexpr uint32_t kWaitSteps = 150;
constexpr uint32_t kHoldWaitSteps = 400;

// Decides in Update whether a piece that stopped unasked is requested again or forgotten; 21 is
// requested again, 22 is forgotten.
bool RestartsAfterUnexpectedStop(int32_t nId) {
  return (nId >= 0 && nId <= 21) || nId == 26 || nId == 28 || nId == 32;
}

}  // namespace

CBGMManager* GetBGMManager() { return g_pBGMManager; }

S_BGM_RECORD CBGMManager::EmptyRecord() { return S_BGM_RECORD{-1, kBgmScreenVolume, 0.0f, 0, 0, 0}; }
S_BGM_SAVED CBGMManager::EmptySaved() { return S_BGM_SAVED{-1, kBgmScreenVolume, 0.0f, 0, 0.0f}; }

CBGMManager::CBGMManager() : m_Current(EmptyRecord()), m_Pending(EmptyRecord()), m_Saved(EmptySaved()) {}

CBGMManager::~CBGMManager() = default;

CBGMManager* CBGMManager::Create() {
  CGameHeap& heap = GetGameHeap();
  if (heap.GetFreeBytes() < sizeof(CBGMManager)) return nullptr;
  void* pBlock = heap.AllocAligned(sizeof(CBGMManager), 16);
  if (!pBlock) return nullptr;
  g_pBGMManager = new (pBlock) CBGMManager();
  return g_pBGMManager;
}

bool CBGMManager::Init() {
  // Init has to run on the main thread, because the id taken here decides later who may service
  // the device.
  m_dwMainThread = plat::GetCurrentThreadId();
  m_pDevice = GetSoundManagersDevice();
  if (!m_pDevice) return false;
  m_pPlayer = m_pDevice->CreateStreamPlayer();
  // Emptied before the checks that can fail, so a manager whose Init failed has nothing pending.
  m_Current = EmptyRecord();
  m_Pending = EmptyRecord();
  m_Saved = EmptySaved();
  m_nLastStarted = -1;
  g_nHeldId.store(-1, std::memory_order_relaxed);
  if (!m_pPlayer) return false;
  zeb2::CSimpleFileInputStream file;
  if (!file.Open(kBgmLinkPath)) return false;
  m_pbyHead = static_cast<uint8_t*>(m_pDevice->GetPool()->AllocAligned(kBgmLinkHeadSize, 16));
  if (!m_pbyHead) return false;
  // A head shorter than its 184 bytes gives no stream set.
  uint32_t dwRead = 0;
  // A read may deliver less than was asked for, so it is repeated until the head is full or
  // nothing more comes.
  while (dwRead < kBgmLinkHeadSize) {
    const uint32_t n = file.Read(m_pbyHead, dwRead, kBgmLinkHeadSize - dwRead);
    if (n == 0) break;
    dwRead += n;
  }
  file.Close();
  if (dwRead < kBgmLinkHeadSize) return false;
  const uint32_t dwHead = kBgmLinkHeadSize;
  // The word at byte 8 is set to 184, the number of bytes the memory stream below can deliver,
  // before the stream set is read from it.
  std::memcpy(m_pbyHead + 8, &dwHead, 4);
  zeb2::CByteArrayInputStream stream;
  stream.Open(m_pbyHead, 0, kBgmLinkHeadSize);
  m_pLinkSet = m_pDevice->ReadStreamsetFromFile(&stream, kBgmLinkPath);
  return m_pLinkSet != nullptr;
}

// The stream is stopped and waited for first, then the set goes before the head it was read from.
// The null checks let this also clear up after an Init that failed halfway.
void CBGMManager::Release() {
  if (IsPlaying()) {
    Stop(0);
    WaitStopped();
  }
  if (m_pLinkSet) m_pLinkSet->Release();
  m_pLinkSet = nullptr;
  if (m_pbyHead) m_pDevice->GetPool()->Free(m_pbyHead);
  m_pbyHead = nullptr;
  if (m_pPlayer) m_pPlayer->Release();
  m_pPlayer = nullptr;
  g_nHeldId.store(-1, std::memory_order_relaxed);
}

uint32_t CBGMManager::GetStatus() const { return m_pPlayer ? XolStrGetStatus(m_pPlayer->GetHandle()) : 0; }

bool CBGMManager::IsPlaying() const { return (GetStatus() & XOL_STRSTATE_PLAYING) != 0; }

// Stop empties the current record at once, so this gives -1 even while the stream is still fading
// out.
int32_t CBGMManager::GetCurrentId() const { return IsPlaying() ? m_Current.nId : -1; }

// Starts nothing itself. A negative id while music plays amounts to a stop with a 200 ms fade,
// since Update leaves such a record alone.
void CBGMManager::Request(int32_t nId, bool bLoop, float fVolume, float fPitch, uint32_t dwFadeIn) {
  const bool bPlaying = IsPlaying();
  // The piece already playing goes on as it is.
  if (bPlaying && nId >= 0 && nId == m_Current.nId && m_Pending.nId < 0) {
    // The new volume, pitch and fade are ignored here, but a saved piece is still dropped, so a
    // later ResumeSaved does nothing.
    m_Saved = EmptySaved();
    GetGameData()->UnlockMusic(static_cast<uint32_t>(nId));
    return;
  }
  // A stop asked for already (Stop(0) before a new piece) is not replaced by a slower one.
  if (bPlaying && !m_bStopAsked) Stop(200);
  // Has to follow Stop, which would empty the pending record again.
  m_Pending = S_BGM_RECORD{nId, fVolume, fPitch, dwFadeIn, static_cast<uint8_t>(bLoop ? kBgmFlagLoop : 0), 0};
  m_Saved = EmptySaved();
  if (nId >= 0) GetGameData()->UnlockMusic(static_cast<uint32_t>(nId));
}

void CBGMManager::Update() {
  bool bPlaying = IsPlaying();
  // When a piece ended by itself and the same id is pending, the current record still holds that
  // id, so it is emptied further down first and the start has to wait for a later Update.
  if (m_Pending.nId >= 0 && m_Pending.nId < kBgmCount && m_Pending.nId != m_Current.nId && !bPlaying) {
    XolStrPlayParam param{};
    param.nFlags = XOL_STRPLAY_VOLUME | XOL_STRPLAY_PITCH;
    param.fVolume = std::clamp(m_Pending.fVolume, 0.0f, 1.0f);
    param.fPitch = std::clamp(m_Pending.fPitch, -2.0f, 1.0f);
    param.nLoopCount = (m_Pending.byFlags & kBgmFlagLoop) ? XOL_LOOP_FOREVER : 0;
    param.nFadeTime = std::min<uint32_t>(m_Pending.dwFadeIn, kXolMaxFadeTime);
    if (m_Pending.byFlags & kBgmFlagResume) {
      param.nFlags |= XOL_STRPLAY_UNIT_FRACTION;
      param.nPosition = m_Pending.dwStart;
    }
    // A failed start is not tried again: the request is used up either way.
    if (m_pPlayer && m_pPlayer->Play(m_pLinkSet, static_cast<uint32_t>(m_Pending.nId), param)) {
      m_nLastStarted = m_Pending.nId;
      m_bStopAsked = false;
      m_dwStartTick = plat::GetTickCount();
      m_Current = m_Pending;
      g_nHeldId.store(m_Current.nId, std::memory_order_relaxed);
    }
    m_Pending = EmptyRecord();
    // Asked again because the start above may have changed the answer; with the old value the
    // record just made current would be emptied at once.
    bPlaying = IsPlaying();
  }
  if (!bPlaying) {
    m_Current = EmptyRecord();
    g_nHeldId.store(-1, std::memory_order_relaxed);
  }
  // Stop sets the last started id to -1, so an id still present in silence means the piece ended
  // unasked. Id 23 may end this way without a message or a restart.
  if (m_nLastStarted != -1 && !bPlaying && m_nLastStarted != 23) {
    const int32_t nId = m_nLastStarted;
    plat::SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    zeb2::DebugPrintf("   BGM unexpected STOP!!  BGM ID:%d  Sts:0x%x\n", nId, GetStatus());
    zeb2::DebugPrintf("   Stop milli sec from PlayStart:%d\n", static_cast<int32_t>(plat::GetTickCount() - m_dwStartTick));
    zeb2::DebugPrintf("   %d/%d  %d:%d\n", now.wMonth, now.wDay, now.wHour, now.wMinute);
    if (RestartsAfterUnexpectedStop(nId)) {
      for (uint32_t i = 0; i < kWaitSteps && !IsBackgroundJobDone(); ++i) {
      }
      // The piece comes back looping at the screen volume, whatever it was started with. The last
      // started id is kept, so if this restart fails, the next Update asks for it again.
      Request(nId, true, kBgmScreenVolume, 0.0f, 0);
    } else {
      // Forgotten here, or the messages above would be printed again at each Update.
      m_nLastStarted = -1;
    }
  }
}

void CBGMManager::Stop(uint32_t dwFadeMs) {
  if (m_pPlayer && m_pPlayer->GetStreamset()) {
    XolStrStop(m_pPlayer->GetHandle(), std::min<uint32_t>(dwFadeMs, kXolMaxFadeTime));
    m_bStopAsked = true;
  }
  // The records are emptied even while the stream fades, so IsPlaying can stay true for a while
  // with no current id.
  m_Current = EmptyRecord();
  m_Pending = EmptyRecord();
  m_Saved = EmptySaved();
  m_nLastStarted = -1;
  g_nHeldId.store(-1, std::memory_order_relaxed);
}

void CBGMManager::ServiceAndSleep(uint32_t dwMs) const {
  if (m_pDevice && plat::GetCurrentThreadId() == m_dwMainThread) XolDeviceUpdate(m_pDevice->GetLibraryDevice());
  plat::Sleep(dwMs);
}

void CBGMManager::SaveAndStop() {
  if (!IsPlaying()) return;
  XolStrInfo info{};
  if (XolStrGetInfo(m_pPlayer->GetHandle(), &info) != 0) return;
  // Copied before Stop empties the current record, and stored in m_Saved after it, because Stop
  // empties that too.
  const S_BGM_SAVED saved{m_Current.nId, m_Current.fVolume, m_Current.fPitch,
                          static_cast<uint8_t>(m_Current.byFlags & kBgmFlagLoop), info.fPosition};
  Stop(200);
  m_Saved = saved;
  // Waits for the whole status to become 0, not just the playing bit, and gives up after 150
  // steps.
  for (uint32_t i = 0; i < kWaitSteps && GetStatus() != 0; ++i) ServiceAndSleep(20);
}

void CBGMManager::ResumeSaved() {
  if (m_Saved.nId < 0 || m_Saved.nId >= kBgmCount) return;
  // A copy is needed because Request empties m_Saved.
  const S_BGM_SAVED saved = m_Saved;
  Request(saved.nId, saved.byLoop != 0, saved.fVolume, saved.fPitch, 200);
  m_Pending.byFlags |= kBgmFlagResume;
  // Request has set the start to 0, so the fraction is put in afterwards, bit for bit: 0.5 is
  // stored as 0x3F000000.
  std::memcpy(&m_Pending.dwStart, &saved.fPosition, 4);
  m_Saved = EmptySaved();
}

// Pauses the stream once its buffer can bridge a file read. For id 5 a fill level of 0.42 is
// paused at once, while 0.30 first waits until the level passes 0.45.
void CBGMManager::SuspendForFileRead() {
  if (!m_pPlayer || !IsPlaying()) return;
  const XolStream hStream = m_pPlayer->GetHandle();
  const int32_t nId = g_nHeldId.load(std::memory_order_relaxed);
  if (nId == 29) {
    for (uint32_t i = 0; i < kWaitSteps && (GetStatus() & XOL_STRSTATE_PENDING); ++i) ServiceAndSleep(20);
  }
  float fAtOnce = 0.0f, fWaitFor = 0.0f;
  GetBGMHoldThresholds(nId, &fAtOnce, &fWaitFor);
  XolStrInfo info{};
  // The fill level is a double when compared, as the thresholds are.
  if (XolStrGetInfo(hStream, &info) != 0 || static_cast<double>(info.fFillLevel) < fAtOnce) {
    // If the stream stops or its state cannot be read, the method returns without a pause; if the
    // steps run out, the stream is paused at whatever level it has.
    for (uint32_t i = 0; i < kHoldWaitSteps; ++i) {
      if (XolStrGetInfo(hStream, &info) != 0 || !(info.dwStatus & XOL_STRSTATE_PLAYING)) return;
      if (static_cast<double>(info.fFillLevel) > fWaitFor) break;
      ServiceAndSleep(20);
    }
  }
  XolStrPause(hStream);
}

void GetBGMHoldThresholds(int32_t nId, float* pfAtOnce, float* pfWaitFor) {
  float fAtOnce = 0.45f, fWaitFor = 0.55f;
  // In each case the level to wait for lies above the one accepted at once, so a stream that has
  // run low gains some reserve. Ids without a case, and -1, keep 0.45 and 0.55.
  if (nId == 29) {
    fAtOnce = 0.4f, fWaitFor = 0.95f;
  } else if (nId == 32) {
    fAtOnce = 0.45f, fWaitFor = 0.65f;
  } else if (nId >= 0 && nId <= 21) {
    fAtOnce = 0.4f, fWaitFor = 0.45f;
  }
  *pfAtOnce = fAtOnce;
  *pfWaitFor = fWaitFor;
}

void CBGMManager::ResumeAfterFileRead() {
  if (m_pPlayer) XolStrResume(m_pPlayer->GetHandle());
}

void CBGMManager::WaitStopped() {
  for (uint32_t i = 0; i < 10000 && IsPlaying(); ++i) ServiceAndSleep(1);
}

void CBGMManager::SetVolume(float fVolume, uint32_t dwFadeMs) {
  // Changes the stream alone: the records keep their volume, and Update passes the pending
  // record's volume at the next start.
  if (m_pPlayer) XolStrSetVolume(m_pPlayer->GetHandle(), std::clamp(fVolume, 0.0f, 1.0f), dwFadeMs);
}

void DestroyBGMManager() {
  if (!g_pBGMManager) return;
  // Release must come first, as the destructor gives nothing back. The destructor is called by
  // hand because the object was built in a heap block.
  g_pBGMManager->Release();
  g_pBGMManager->~CBGMManager();
  GetGameHeap().Free(g_pBGMManager);
  g_pBGMManager = nullptr;
}

bool IsBGMPlaying() { return g_pBGMManager && g_pBGMManager->IsPlaying(); }

int32_t GetCurrentBGM() { return g_pBGMManager ? g_pBGMManager->GetCurrentId() : -1; }
