/*
 * Creates sound devices and, from each device's pool, the players, wave banks and stream sets. One
 * allocation holds the device object, its pool and the work memory of a library device made here.
 * The makers share one pattern: take a cleared block, construct the object in it, then create the
 * library part or read the stream, undoing everything on failure. Stream sets still being read
 * when destroyed join a waiting list, which is swept before new stream players and sets are made
 * and emptied when the device ends.
 */
#include "engine/sound/objects/sound_device.h"

#include <cstring>
#include <new>

#include "engine/sound/objects/sound_containers.h"
#include "engine/sound/objects/sound_players.h"
#include "engine/system/dx9_system.h"
#include "engine/system/input_stream.h"

namespace zeb2 {

namespace {

constexpr size_t DeviceRound16(size_t n) { return (n + 15) / 16 * 16; }

// The pool's heap: 16-byte alignment and smallest block, 16 bins.
constexpr uint32_t kPoolAlignShift = 4;
constexpr uint32_t kPoolMinBlockShift = 4;
constexpr int32_t kPoolBins = 16;

// Read and written under the resource lock; an entry holds no reference of its own.
CSoundDevice* g_apSoundDevices[kSoundDeviceSlots] = {};

class CResourceLockScope {
 public:
  // Without a resource lock the scope does nothing. Keeping the pointer makes the destructor leave
  // the very lock that was entered.
  CResourceLockScope() : m_pLock(CDX9System::GetResourceLock()) {
    if (m_pLock) plat::EnterCriticalSection(m_pLock);
  }
  ~CResourceLockScope() {
    if (m_pLock) plat::LeaveCriticalSection(m_pLock);
  }
  CResourceLockScope(const CResourceLockScope&) = delete;
  CResourceLockScope& operator=(const CResourceLockScope&) = delete;

 private:
  plat::CRITICAL_SECTION* m_pLock;
};

}  // namespace

CSoundDevice* CSoundDevice::Create(uint32_t nIndex, const S_SOUND_DEVICE_DESC& desc, IMemoryAllocator* pAllocator) {
  if (nIndex >= kSoundDeviceSlots || !pAllocator) return nullptr;
  // Held to the return, so that two creations for one index cannot both find the slot empty.
  CResourceLockScope lock;
  // The description is ignored here: the existing device keeps its own settings and pool.
  if (CSoundDevice* pExisting = g_apSoundDevices[nIndex]) {
    CDX9System::AddRefResource(pExisting);
    return pExisting;
  }
  XolDeviceParam param{};
  param.dwFlags = 0;
  param.hWnd = desc.hWnd;
  param.pDevice = desc.pDevice;
  param.dwCoopLevel = desc.dwCoopLevel;
  param.dwSampleRate = desc.dwSampleRate;
  param.wChannels = desc.wChannels;
  param.wBitsPerSample = desc.wBitsPerSample;
  param.dwBufferOptions = 0;
  param.dw3DAlgorithm = 0;
  // A library device passed in by the caller needs no work memory, and the zero size also selects
  // the borrowing branch below.
  const size_t nWorkSize = desc.hDevice ? 0 : XolDeviceGetWorkSize(&param);
  const size_t nHead = DeviceRound16(sizeof(CSoundDevice) + size_t{desc.dwPoolSize});
  // The object and the library's work memory start cleared. The pool does not need to:
  // every block handed out of it is cleared or built then, and clearing its 48 MiB here
  // made the whole pool resident from the start.
  void* pBlock = pAllocator->AllocAligned(nHead + nWorkSize, 16);
  if (!pBlock) return nullptr;
  std::memset(pBlock, 0, DeviceRound16(sizeof(CSoundDevice)));
  if (nWorkSize) std::memset(static_cast<uint8_t*>(pBlock) + nHead, 0, nWorkSize);
  auto* pDevice = new (pBlock) CSoundDevice();
  pDevice->m_pAllocator = pAllocator;
  pDevice->m_byIndex = static_cast<uint8_t>(nIndex);
  uint8_t* pPool = static_cast<uint8_t*>(pBlock) + DeviceRound16(sizeof(CSoundDevice));
  bool bOk = pDevice->m_Pool.Initialize(pPool, desc.dwPoolSize, kPoolAlignShift, kPoolMinBlockShift, kPoolBins);
  if (bOk && nWorkSize) {
    XolDevice hDevice = nullptr;
    bOk = XolDeviceCreate(&hDevice, &param, static_cast<uint8_t*>(pBlock) + nHead, nWorkSize) == XOL_OK && hDevice;
    pDevice->m_hDevice = hDevice;
    pDevice->m_bOwnsDevice = 1;
  } else if (bOk) {
    pDevice->m_hDevice = desc.hDevice;
    pDevice->m_bOwnsDevice = 0;
  }
  if (!bOk) {
    // The object was built by placement new, so it is taken down by hand: pool first, then
    // destructor, then the memory.
    pDevice->m_Pool.Detach();
    pDevice->~CSoundDevice();
    pAllocator->Free(pBlock);
    return nullptr;
  }
  // Defaults for the players made later; the null ring is filled in for each stream player.
  pDevice->m_StreamParam = {0, kSoundStreamRingSize, nullptr, 8, {0, 0}};
  pDevice->m_ImsParam = {0, 4, 0, 0};
  g_apSoundDevices[nIndex] = pDevice;
  return pDevice;
}

CSoundDevice* CSoundDevice::Find(uint32_t nIndex) {
  if (nIndex >= kSoundDeviceSlots) return nullptr;
  CResourceLockScope lock;
  return g_apSoundDevices[nIndex];
}

void CSoundDevice::Destroy() {
  CResourceLockScope lock;
  // Every player is gone by now, so no stream thread reads a waiting set.
  while (CSoundStreamset* pSet = m_pWaitingSets) {
    // The link lies inside the set, so it is read before the set is destroyed.
    m_pWaitingSets = pSet->m_pNextWaiting;
    pSet->~CSoundStreamset();
    m_Pool.Free(pSet);
  }
  // Must come before the block is freed, because a library device made here works in that same
  // block.
  if (m_bOwnsDevice && m_hDevice) XolDeviceDestroy(m_hDevice);
  m_hDevice = nullptr;
  if (g_apSoundDevices[m_byIndex] == this) g_apSoundDevices[m_byIndex] = nullptr;
  m_Pool.Detach();
  // The allocator pointer is a member, so it is copied before the destructor ends the object.
  IMemoryAllocator* pAllocator = m_pAllocator;
  this->~CSoundDevice();
  pAllocator->Free(this);
}

void CSoundDevice::FreeToPool(void* pMemory) { m_Pool.Free(pMemory); }

void CSoundDevice::WaitForStreamset(CSoundStreamset* pSet) {
  pSet->m_pNextWaiting = m_pWaitingSets;
  m_pWaitingSets = pSet;
}

void CSoundDevice::CollectStreamsets() {
  // ppLink is the link that leads to the current set, so the head and the middle of the list
  // unlink alike. With A busy and B idle, ppLink moves into A, then A is joined to the set after
  // B.
  CSoundStreamset** ppLink = &m_pWaitingSets;
  while (CSoundStreamset* pSet = *ppLink) {
    if (pSet->m_File.IsBusy()) {
      ppLink = &pSet->m_pNextWaiting;
      continue;
    }
    *ppLink = pSet->m_pNextWaiting;
    pSet->~CSoundStreamset();
    m_Pool.Free(pSet);
  }
}

CSoundEffectManager* CSoundDevice::CreateSoundEffectManager(const XolSeInitParam& param) {
  const size_t nWork = XolSeGetWorkSize(&param);
  if (nWork == 0) return nullptr;
  const size_t nObject = DeviceRound16(sizeof(CSoundEffectManager));
  void* pBlock = m_Pool.CallocAligned(nObject + nWork, 16);
  if (!pBlock) return nullptr;
  auto* pManager = new (pBlock) CSoundEffectManager(this);
  XolSeManager hManager = nullptr;
  if (XolSeCreate(&hManager, m_hDevice, &param, static_cast<uint8_t*>(pBlock) + nObject, nWork) != XOL_OK) {
    pManager->~CSoundEffectManager();
    m_Pool.Free(pBlock);
    return nullptr;
  }
  pManager->m_hManager = hManager;
  pManager->m_Param = param;
  return pManager;
}

CSoundStreamPlayer* CSoundDevice::CreateStreamPlayer() {
  // Waiting sets that are no longer read give their memory back before the pool is asked for more.
  CollectStreamsets();
  const size_t nRing = DeviceRound16(m_StreamParam.dwRingSize);
  const size_t nObject = DeviceRound16(sizeof(CSoundStreamPlayer));
  const size_t nWork = XolStrGetWorkSize();
  // The ring comes first, then the object, then the library's work memory. The object is therefore
  // not at the block's start, and the player is given the block address as well.
  void* pBlock = m_Pool.CallocAligned(nRing + nObject + nWork, 16);
  if (!pBlock) return nullptr;
  auto* pPlayer = new (static_cast<uint8_t*>(pBlock) + nRing) CSoundStreamPlayer(this, pBlock);
  // The parameters are shared by the device's stream players, so the ring is set anew before each
  // XolStrCreate.
  m_StreamParam.pRing = pBlock;
  XolStream hPlayer = nullptr;
  if (XolStrCreate(&hPlayer, m_hDevice, &m_StreamParam, reinterpret_cast<uint8_t*>(pPlayer) + nObject, nWork) !=
      XOL_OK) {
    pPlayer->~CSoundStreamPlayer();
    m_Pool.Free(pBlock);
    return nullptr;
  }
  pPlayer->m_hPlayer = hPlayer;
  return pPlayer;
}

CSoundInMemoryStreamPlayer* CSoundDevice::CreateInMemoryStreamPlayer(uint32_t nTracks) {
  CollectStreamsets();
  m_ImsParam.nNumTrack = nTracks;
  const size_t nWork = XolImsGetWorkSize(&m_ImsParam);
  if (nWork == 0) return nullptr;
  const size_t nObject = DeviceRound16(sizeof(CSoundInMemoryStreamPlayer));
  void* pBlock = m_Pool.CallocAligned(nObject + nWork, 16);
  if (!pBlock) return nullptr;
  auto* pPlayer = new (pBlock) CSoundInMemoryStreamPlayer(this);
  XolIms hPlayer = nullptr;
  if (XolImsCreate(&hPlayer, m_hDevice, &m_ImsParam, static_cast<uint8_t*>(pBlock) + nObject, nWork) != XOL_OK) {
    pPlayer->~CSoundInMemoryStreamPlayer();
    m_Pool.Free(pBlock);
    return nullptr;
  }
  pPlayer->m_hPlayer = hPlayer;
  return pPlayer;
}

template <class T>
T* CSoundDevice::ReadBank(IInputStream* pStream, uint32_t dwMagic) {
  if (!pStream) return nullptr;
  uint8_t head[kSoundBankHeadSize];
  S_SOUND_BANK_HEAD parsed{};
  // The remaining size is asked for after the head has been read, as the parser expects. A size
  // the stream cannot hold is refused before anything is allocated.
  if (!ReadStreamExact(pStream, head, sizeof head) ||
      !ParseSoundBankHead(head, dwMagic, pStream->GetRemaining(), &parsed)) {
    return nullptr;
  }
  const size_t nObject = DeviceRound16(sizeof(T));
  void* pBlock = m_Pool.CallocAligned(nObject + parsed.dwPayloadSize, 16);
  if (!pBlock) return nullptr;
  T* pBank = new (pBlock) T(this, parsed.dwPayloadSize);
  if (!ReadStreamExact(pStream, static_cast<uint8_t*>(pBlock) + nObject, parsed.dwPayloadSize)) {
    pBank->~T();
    m_Pool.Free(pBlock);
    return nullptr;
  }
  return pBank;
}

CSoundBankHeaderData* CSoundDevice::ReadBankHeader(IInputStream* pStream) {
  return ReadBank<CSoundBankHeaderData>(pStream, kSoundBankHeaderMagic);
}

CSoundBankData* CSoundDevice::ReadBankData(IInputStream* pStream) {
  return ReadBank<CSoundBankData>(pStream, kSoundBankDataMagic);
}

CSoundStreamset* CSoundDevice::ReadStreamsetFromFile(IInputStream* pStream, const char* pszPath) {
  // ReadStreamset tells a file from memory by which pointer is null, so a null path must stop
  // here.
  if (!pszPath) return nullptr;
  return ReadStreamset(pStream, pszPath, nullptr, 0);
}

CSoundStreamset* CSoundDevice::ReadStreamsetFromMemory(IInputStream* pStream, const void* pMemory, uint32_t dwSize) {
  if (!pMemory) return nullptr;
  return ReadStreamset(pStream, nullptr, pMemory, dwSize);
}

CSoundStreamset* CSoundDevice::ReadStreamset(IInputStream* pStream, const char* pszPath, const void* pMemory,
                                             uint32_t dwSize) {
  if (!pStream) return nullptr;
  CollectStreamsets();
  uint8_t head[kSoundStreamsetHeadSize];
  S_SOUND_STREAMSET_HEAD parsed{};
  if (!ReadStreamExact(pStream, head, sizeof head) ||
      !ParseSoundStreamsetHead(head, pMemory != nullptr, pStream->GetRemaining(), &parsed)) {
    return nullptr;
  }
  const size_t nObject = DeviceRound16(sizeof(CSoundStreamset));
  void* pBlock = m_Pool.CallocAligned(nObject + parsed.dwHeadSize, 16);
  if (!pBlock) return nullptr;
  auto* pSet = new (pBlock) CSoundStreamset(this, parsed.dwHeadSize);
  uint8_t* pHead = static_cast<uint8_t*>(pBlock) + nObject;
  // The 24 bytes already taken from the stream go in front, so that offsets in the kept head match
  // the container's. With a head size of 40, 16 more bytes follow.
  std::memcpy(pHead, head, sizeof head);
  bool bOk = ReadStreamExact(pStream, pHead + sizeof head, parsed.dwHeadSize - kSoundStreamsetHeadSize);
  if (bOk) {
    bOk = (pszPath ? pSet->m_File.OpenFile(pszPath) : pSet->m_File.OpenMemory(pMemory, dwSize)) == XOL_OK;
  }
  if (!bOk) {
    pSet->~CSoundStreamset();
    m_Pool.Free(pBlock);
    return nullptr;
  }
  // Until now the count was 0 and GetEntryOffset refused every index.
  pSet->m_dwCount = parsed.dwCount;
  return pSet;
}

}  // namespace zeb2
