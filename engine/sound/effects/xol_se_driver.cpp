/*
 * Plays sound-effect programs on DirectSound buffers, with voices that move between a free list
 * and an active list. Start looks up the program in the bound bank, takes one voice per wave,
 * chains them behind a head and creates their buffers; only heads go on the active list. Each
 * frame PreUpdate must run before Update: it pushes out pending volumes, and Update clears the
 * ports' dirty bits, plays created voices, services running ones and frees finished ones. Stopping
 * an owner only marks its heads finished, while binding, unbinding and stealing can free voices at
 * once.
 */
#include "engine/sound/effects/xol_se_driver.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/sound/core/xol_common.h"

namespace {
namespace se_driver {

// Creation flags of every voice buffer, and those of 2D and 3D voices.
constexpr uint32_t kVoiceFlags = plat::DSBCAPS_LOCDEFER | plat::DSBCAPS_CTRLVOLUME | plat::DSBCAPS_CTRLFREQUENCY;
constexpr uint32_t kVoiceFlags3D = plat::DSBCAPS_MUTE3DATMAXDISTANCE | plat::DSBCAPS_CTRL3D;
constexpr uint32_t kVoiceFlags2D = plat::DSBCAPS_CTRLPAN;
static_assert(kVoiceFlags == 0x400A0 && kVoiceFlags3D == 0x20010 && kVoiceFlags2D == 0x40);
// Play flags that let the device end a deferred voice for a new one.
constexpr uint32_t kPlayFlags3D = plat::DSBPLAY_TERMINATEBY_DISTANCE | plat::DSBPLAY_TERMINATEBY_PRIORITY;
constexpr uint32_t kPlayFlags2D = plat::DSBPLAY_TERMINATEBY_TIME | plat::DSBPLAY_TERMINATEBY_PRIORITY;
static_assert(kPlayFlags3D == 0x30 && kPlayFlags2D == 0x28);

// 17 becomes 32, while 16 stays 16.
constexpr size_t RoundUp16(size_t n) { return (n + 15) & ~size_t{15}; }

// Takes 64 bits so that a sum of several attenuations cannot overflow before it is clamped.
int32_t ClampVolume(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, plat::DSBVOLUME_MIN, 0)); }
int32_t ClampPan(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, plat::DSBPAN_LEFT, plat::DSBPAN_RIGHT));
}

XolSeVoice* Next(const XolObj* p) { return static_cast<XolSeVoice*>(p->m_pNext); }

}  // namespace se_driver
}  // namespace

size_t XolSeDriver::GetMemorySize(const XolSeDrvParam& param) {
  using se_driver::RoundUp16;
  const size_t nPorts = param.nNumPort;
  const size_t nBanks = param.nNumBank;
  const size_t nVoices = param.nNumVoice;
  // The order and rounding must match the way Init carves up the block: voices, ports, then the
  // bank tables.
  const size_t nOwn = RoundUp16(nVoices * sizeof(XolSeVoice)) + RoundUp16(nPorts * sizeof(XolSePort)) +
                      nPorts * nBanks * sizeof(XolSeBankPair);
  // For 2 ports, 4 banks and 32 voices this is (7 * 2 + 32 * 17) * 8 = 4464 bytes.
  const size_t nLayout32 = ((nBanks + 3) * nPorts + nVoices * 17) * 8;
  return RoundUp16(std::max(nOwn, nLayout32));
}

int32_t XolSeDriver::Init(XolDevice hDevice, const XolSeDrvParam& param, void* pMemory) {
  using se_driver::RoundUp16;
  // These limits also let the port number and bank count fit the 8-bit fields they are stored in
  // below.
  if (param.nNumPort < 1 || param.nNumPort > kXolSeMaxPorts) return XOL_ERR_BAD_ARGUMENT;
  if (param.nNumBank < 1 || param.nNumBank > kXolSeMaxBanks) return XOL_ERR_BAD_ARGUMENT;
  if (param.nNumVoice < 1 || param.nNumVoice > kXolSeMaxVoices) return XOL_ERR_BAD_ARGUMENT;
  if (!pMemory || reinterpret_cast<uintptr_t>(pMemory) % 16 != 0 || !hDevice) return XOL_ERR_BAD_ARGUMENT;
  // A driver still initialised is shut down first, so that its buffers are released before the
  // lists are reset.
  if (!XOL_CHECK(!m_pDSound)) Shutdown();
  m_pDSound = XolDeviceGetDirectSound(hDevice);
  if (!m_pDSound) return XOL_ERR_CREATE;
  m_hDevice = hDevice;

  auto* pBytes = static_cast<uint8_t*>(pMemory);
  m_nNumVoice = param.nNumVoice;
  m_nNumPort = param.nNumPort;
  m_pVoices = reinterpret_cast<XolSeVoice*>(pBytes);
  pBytes += RoundUp16(m_nNumVoice * sizeof(XolSeVoice));
  m_pPorts = reinterpret_cast<XolSePort*>(pBytes);
  pBytes += RoundUp16(m_nNumPort * sizeof(XolSePort));
  auto* pBanks = reinterpret_cast<XolSeBankPair*>(pBytes);

  m_Free.Clear();
  m_Active.Clear();
  // The block is raw memory, so each voice is constructed in place. The caller keeps ownership and
  // must leave the block alone until Shutdown, which still walks the active voices in it.
  for (uint32_t i = 0; i < m_nNumVoice; ++i) m_Free.Append(new (&m_pVoices[i]) XolSeVoice());
  for (uint32_t p = 0; p < m_nNumPort; ++p) {
    XolSePort* pPort = new (&m_pPorts[p]) XolSePort();
    pPort->m_nPort = static_cast<uint8_t>(p);
    // Each port gets its own slice of one shared table: with 4 banks, port 2 starts at entry 8.
    pPort->m_pBanks = pBanks + size_t{p} * param.nNumBank;
    pPort->m_nNumBank = static_cast<uint8_t>(param.nNumBank);
    for (uint32_t s = 0; s < param.nNumBank; ++s) pPort->m_pBanks[s] = XolSeBankPair{};
  }
  XolDeviceGet3DAlgorithm(hDevice, &m_Alg3D);
  uint32_t dwOptions = 0;
  XolDeviceGetBufferOptions(hDevice, &dwOptions);
  // Zero means that no location is forced, and PlayFlagsOf then picks termination flags instead.
  m_dwLocFlags2D = (dwOptions & XOL_BUFOPT_2D_SOFTWARE) ? plat::DSBPLAY_LOCSOFTWARE : 0;
  m_dwLocFlags3D = (dwOptions & XOL_BUFOPT_3D_SOFTWARE) ? plat::DSBPLAY_LOCSOFTWARE : 0;
  m_fMaster = 1.0f;
  return XOL_OK;
}

void XolSeDriver::Shutdown() {
  // Makes a second call, or the destructor after an explicit shutdown, do nothing.
  if (!m_pDSound) return;
  // Only active chains hold buffers, and these must go before the DirectSound object is released.
  // The free list can simply be dropped.
  while (XolObj* pObj = m_Active.GetHead()) {
    m_Active.Remove(pObj);
    FreeChain(static_cast<XolSeVoice*>(pObj));
  }
  m_Free.Clear();
  m_Active.Clear();
  m_pDSound->Release();
  m_pDSound = nullptr;
  m_hDevice = nullptr;
  m_pVoices = nullptr;
  m_pPorts = nullptr;
  m_nNumVoice = m_nNumPort = 0;
}

XolSePort* XolSeDriver::FindPort(uint32_t nPort) const {
  // The null test covers calls made before Init or after Shutdown, so every method that looks up a
  // port fails cleanly then.
  if (!m_pPorts || nPort >= m_nNumPort) return nullptr;
  XolSePort* pPort = &m_pPorts[nPort];
  XOL_CHECK(pPort->m_nPort == nPort);
  return pPort;
}

bool XolSeDriver::Matches(const XolSeVoice* pHead, const XolSeOwner& owner) {
  return pHead->m_Owner.dwId == owner.dwId && pHead->m_Owner.byPort == owner.byPort &&
         pHead->m_Owner.bySlot == owner.bySlot && pHead->m_Owner.byProgram == owner.byProgram &&
         pHead->m_Owner.byUser == owner.byUser;
}

int32_t XolSeDriver::BindBank(uint32_t nPort, uint32_t nSlot, const XolSeBankPair& bank) {
  if (!bank.lpHD || !bank.lpBD) return XOL_ERR_BAD_ARGUMENT;
  XolSePort* pPort = FindPort(nPort);
  if (!pPort || nSlot >= pPort->m_nNumBank) return XOL_ERR_BAD_ARGUMENT;
  // The old bank's data may go away with the call: its voices end now.
  for (XolSeVoice* pHead = static_cast<XolSeVoice*>(m_Active.GetHead()); pHead;) {
    // Fetched first, because freeing the chain clears the head's links.
    XolSeVoice* pNext = se_driver::Next(pHead);
    if (pHead->m_Owner.byPort == nPort && pHead->m_Owner.bySlot == nSlot) {
      m_Active.Remove(pHead);
      FreeChain(pHead);
    }
    pHead = pNext;
  }
  XOL_CHECK(bank.lpHD);
  XOL_CHECK(bank.lpBD);
  // Only the pointers are stored and Start uses them later, so both blocks must outlive the
  // binding.
  pPort->m_pBanks[nSlot] = bank;
  return XOL_OK;
}

int32_t XolSeDriver::UnbindBank(uint32_t nPort, uint32_t nSlot) {
  XolSePort* pPort = FindPort(nPort);
  if (!pPort || nSlot >= pPort->m_nNumBank) return XOL_ERR_BAD_ARGUMENT;
  for (XolSeVoice* pHead = static_cast<XolSeVoice*>(m_Active.GetHead()); pHead;) {
    XolSeVoice* pNext = se_driver::Next(pHead);
    if (pHead->m_Owner.byPort == nPort && pHead->m_Owner.bySlot == nSlot) {
      m_Active.Remove(pHead);
      FreeChain(pHead);
    }
    pHead = pNext;
  }
  pPort->m_pBanks[nSlot] = XolSeBankPair{};
  return XOL_OK;
}

int32_t XolSeDriver::GetBank(uint32_t nPort, uint32_t nSlot, XolSeBankPair* pOut) const {
  const XolSePort* pPort = FindPort(nPort);
  // A slot with nothing bound still succeeds and yields the empty pair left by Init or UnbindBank.
  if (!pOut || !pPort || nSlot >= pPort->m_nNumBank) return XOL_ERR_BAD_ARGUMENT;
  *pOut = pPort->m_pBanks[nSlot];
  return XOL_OK;
}

bool XolSeDriver::StopChain(XolSeVoice* pHead) {
  bool bStopped = true;
  for (XolSeVoice* pVoice = pHead; pVoice; pVoice = pVoice->m_pChain) {
    // A failure does not end the loop: the remaining buffers are still stopped. A voice without a
    // buffer counts as stopped.
    if (pVoice->m_Buf.m_pDSBuf && plat::DsFailed(pVoice->m_Buf.m_pDSBuf->Stop())) bStopped = false;
  }
  return bStopped;
}

void XolSeDriver::FreeChain(XolSeVoice* pHead) {
  // The voices behind the head first.
  while (pHead->m_pChain) {
    XOL_CHECK(pHead->m_nChain > 0);
    XolSeVoice* pVoice = pHead->m_pChain;
    // Takes out the voice right behind the head, so a chain count of 2 needs two passes and ends
    // at 0.
    pHead->m_pChain = pVoice->m_pChain;
    pVoice->m_Buf.Release();
    *pVoice = XolSeVoice();
    m_Free.Append(pVoice);
    --pHead->m_nChain;
  }
  XOL_CHECK(pHead->m_nChain == 0);
  // The buffer is released before the reset overwrites its members. The reset also clears the list
  // links, so callers must take the head off the active list first.
  pHead->m_Buf.Release();
  *pHead = XolSeVoice();
  m_Free.Append(pHead);
}

bool XolSeDriver::Steal(uint32_t nNeeded, uint16_t wPriority) {
  // Oldest first; never a voice of higher priority than the new sound.
  for (XolSeVoice* pHead = static_cast<XolSeVoice*>(m_Active.GetHead()); pHead && m_Free.GetCount() < nNeeded;) {
    XolSeVoice* pNext = se_driver::Next(pHead);
    // Equal priority may be taken, so a new sound can replace an older one of its own rank.
    // Finished heads are left for Update to free.
    if (pHead->m_dwState != XOL_SE_VOICE_FINISHED && pHead->m_wPriority <= wPriority) {
      // Marked before stopping: if a buffer refuses to stop, the chain stays on the active list
      // and Update frees it later.
      pHead->m_dwState = XOL_SE_VOICE_FINISHED;
      if (StopChain(pHead)) {
        m_Active.Remove(pHead);
        FreeChain(pHead);
      }
    }
    pHead = pNext;
  }
  // With 1 voice free and 3 needed, ending one chain of 2 is enough. A false result may still have
  // ended some sounds.
  return m_Free.GetCount() >= nNeeded;
}

int32_t XolSeDriver::Start(const XolSeDrvStart& start, const plat::DS3DBUFFER* p3D) {
  if (!m_pDSound) return XOL_ERR_CREATE;
  const XolSeOwner& owner = start.owner;
  XolSePort* pPort = FindPort(owner.byPort);
  if (!pPort || owner.bySlot >= pPort->m_nNumBank) return XOL_ERR_BAD_ARGUMENT;
  const XolSeBankPair& bank = pPort->m_pBanks[owner.bySlot];
  XolSeProgram prog;
  // Looked up before any stealing, so an unknown program ends no other sound.
  if (const int32_t nResult = XolSeFindProgram(bank, owner.byProgram, &prog); nResult != XOL_OK) return nResult;
  const uint32_t nCount = prog.nNumWave;
  if (m_Free.GetCount() < nCount && !Steal(nCount, prog.wPriority)) return XOL_ERR_CREATE;

  // The head and the voices chained behind it.
  if (!XOL_CHECK(1 <= nCount && nCount <= 4)) return XOL_ERR_BAD_ARGUMENT;
  auto* pHead = static_cast<XolSeVoice*>(m_Free.TakeHead());
  XolSeVoice* pTail = pHead;
  for (uint32_t i = 1; i < nCount; ++i) {
    auto* pChain = static_cast<XolSeVoice*>(m_Free.TakeHead());
    XOL_CHECK(pChain);
    pTail->m_pChain = pChain;
    pTail = pChain;
    // Counts only the voices behind the head: a program of 3 waves leaves 2 here.
    ++pHead->m_nChain;
  }
  XOL_CHECK(pHead->m_nChain + 1u == nCount);
  pHead->m_Owner = owner;
  pHead->m_wPriority = prog.wPriority;
  pHead->m_byDirty = 0;
  // Appending at the tail keeps the list oldest first, the order Steal relies on.
  m_Active.Append(pHead);

  const bool b3D = p3D != nullptr;
  const uint32_t dwFlags = m_dwBaseFlags | se_driver::kVoiceFlags | (b3D ? se_driver::kVoiceFlags3D : se_driver::kVoiceFlags2D);
  const uint32_t dwPlayFlags = b3D ? se_driver::kPlayFlags3D : se_driver::kPlayFlags2D;
  const auto* pData = static_cast<const uint8_t*>(bank.lpBD);
  uint32_t i = 0;
  for (XolSeVoice* pVoice = pHead; pVoice; pVoice = pVoice->m_pChain, ++i) {
    const XWBWAVE& wave = prog.aWave[i];
    // The wave's offset counts from the start of the bank's data block. If one buffer fails the
    // whole program is dropped, and FreeChain releases the buffers already made.
    if (plat::DsFailed(pVoice->m_Buf.Create(m_pDSound, dwFlags, m_Alg3D, wave, pData + wave.dwDataOffset))) {
      m_Active.Remove(pHead);
      FreeChain(pHead);
      return XOL_ERR_CREATE;
    }
    // Looping is set per wave, so one program can mix looping and one-shot waves.
    pVoice->m_Buf.m_dwPlayFlags = ((wave.byFlags & XWB_WAVE_LOOP) ? plat::DSBPLAY_LOOPING : 0) | dwPlayFlags;
  }

  // Volume, pitch and pan or 3D position; the device may refuse one without the sound
  // failing.
  pHead->m_lMaster = pPort->m_lMaster;
  pHead->m_lVolume = XolVolumeToMillibels(start.fVolume);
  pHead->m_dwPitch = XolPitchToRatio(start.fPitch);
  // 3D buffers are created without pan control, so the pan is dropped for them.
  pHead->m_lPan = b3D ? 0 : start.lPan;
  for (XolSeVoice* pVoice = pHead; pVoice; pVoice = pVoice->m_pChain) {
    XolSeDrvDSndBuf& buf = pVoice->m_Buf;
    if (buf.m_dwFlags & plat::DSBCAPS_CTRLVOLUME)
      buf.m_pDSBuf->SetVolume(se_driver::ClampVolume(int64_t{buf.m_lWaveVolume} + pHead->m_lMaster + pHead->m_lVolume));
    // The pitch counts in 4096ths: a base rate of 22050 with 8192 gives 44100. The product is
    // taken in 64 bits so that it cannot overflow.
    if (buf.m_dwFlags & plat::DSBCAPS_CTRLFREQUENCY)
      buf.m_pDSBuf->SetFrequency(static_cast<uint32_t>((uint64_t{buf.m_dwBaseRate} * pHead->m_dwPitch) >> 12));
    if (b3D) {
      // Deferred, so the position takes effect together with the other 3D changes when they are
      // committed.
      if (buf.m_pDS3DBuf) buf.m_pDS3DBuf->SetAllParameters(p3D, plat::DS3D_DEFERRED);
    } else if (buf.m_dwFlags & plat::DSBCAPS_CTRLPAN) {
      buf.m_pDSBuf->SetPan(se_driver::ClampPan(int64_t{buf.m_lWavePan} + pHead->m_lPan));
    }
  }
  // Set last: Update plays only heads in this state, after every buffer has its settings.
  pHead->m_dwState = XOL_SE_VOICE_CREATED;
  return XOL_OK;
}

int32_t XolSeDriver::StopOwner(const XolSeOwner& owner) {
  if (!FindPort(owner.byPort)) return XOL_ERR_BAD_ARGUMENT;
  for (XolObj* p = m_Active.GetHead(); p; p = p->m_pNext) {
    auto* pHead = static_cast<XolSeVoice*>(p);
    if (!Matches(pHead, owner)) continue;
    // The result can be ignored, because Update stops a finished chain once more before freeing
    // it. Every matching head is stopped, and finding none is no error.
    StopChain(pHead);
    pHead->m_dwState = XOL_SE_VOICE_FINISHED;
  }
  return XOL_OK;
}

int32_t XolSeDriver::SetOwnerVolume(const XolSeOwner& owner, float fVolume) {
  if (!FindPort(owner.byPort)) return XOL_ERR_BAD_ARGUMENT;
  const int32_t lVolume = XolVolumeToMillibels(fVolume);
  for (XolObj* p = m_Active.GetHead(); p; p = p->m_pNext) {
    auto* pHead = static_cast<XolSeVoice*>(p);
    if (pHead->m_dwState == XOL_SE_VOICE_FINISHED || !Matches(pHead, owner)) continue;
    pHead->m_lVolume = lVolume;
    // The buffers are not touched here; PreUpdate applies the new level, which also reaches a
    // sound that has been created but not yet played.
    pHead->m_byDirty |= XOL_SE_DIRTY_VOLUME;
  }
  return XOL_OK;
}

int32_t XolSeDriver::SetOwnerPosition(const XolSeOwner& owner, float x, float y, float z) {
  if (!FindPort(owner.byPort)) return XOL_ERR_BAD_ARGUMENT;
  int32_t nResult = XOL_OK;
  for (XolObj* p = m_Active.GetHead(); p; p = p->m_pNext) {
    auto* pHead = static_cast<XolSeVoice*>(p);
    if (pHead->m_dwState == XOL_SE_VOICE_FINISHED || !Matches(pHead, owner)) continue;
    for (XolSeVoice* pVoice = pHead; pVoice; pVoice = pVoice->m_pChain) {
      plat::IDirectSound3DBuffer* p3D = pVoice->m_Buf.m_pDS3DBuf;
      // DirectSound's axes are left-handed, so z changes sign: (1, 2, 3) becomes (1, 2, -3). After
      // a failure the other voices are still moved.
      if (p3D && plat::DsFailed(p3D->SetPosition(x, y, -z, plat::DS3D_DEFERRED))) nResult = XOL_ERR_CREATE;
    }
  }
  return nResult;
}

void XolSeDriver::SetMasterLevel(float fLevel) {
  m_fMaster = fLevel;
  const int32_t lMaster = XolVolumeToMillibels(fLevel);
  for (uint32_t p = 0; p < m_nNumPort; ++p) {
    XolSePort& port = m_pPorts[p];
    // A level that converts to the same attenuation marks nothing, so repeating it costs no buffer
    // calls.
    if (port.m_lMaster == lMaster) continue;
    port.m_lMaster = lMaster;
    port.m_byDirty |= XOL_SE_DIRTY_VOLUME;
  }
}

void XolSeDriver::MarkOwners(uint8_t* pFlags, uint32_t nCount) const {
  if (!XOL_CHECK(pFlags) || !XOL_CHECK(m_nNumVoice)) return;
  std::memset(pFlags, 0, nCount);
  for (const XolObj* p = m_Active.GetHead(); p; p = p->m_pNext) {
    const auto* pHead = static_cast<const XolSeVoice*>(p);
    // Ids at or above nCount are skipped, which keeps the writes inside the array. Sounds still
    // waiting for their first Update count as playing.
    if (pHead->m_dwState != XOL_SE_VOICE_FINISHED && pHead->m_Owner.dwId < nCount) pFlags[pHead->m_Owner.dwId] = 1;
  }
}

void XolSeDriver::ApplyVolume(XolSeVoice* pHead) {
  for (XolSeVoice* pVoice = pHead; pVoice; pVoice = pVoice->m_pChain) {
    const XolSeDrvDSndBuf& buf = pVoice->m_Buf;
    if (!buf.m_pDSBuf || !(buf.m_dwFlags & plat::DSBCAPS_CTRLVOLUME)) continue;
    // The head's values serve the whole chain, while each wave adds its own: -300, -600 and -1000
    // make -1900, or 19 dB down.
    buf.m_pDSBuf->SetVolume(se_driver::ClampVolume(int64_t{buf.m_lWaveVolume} + pHead->m_lMaster + pHead->m_lVolume));
  }
}

void XolSeDriver::PreUpdate() {
  for (XolObj* p = m_Active.GetHead(); p; p = p->m_pNext) {
    auto* pHead = static_cast<XolSeVoice*>(p);
    const XolSePort* pPort = FindPort(pHead->m_Owner.byPort);
    // A port's bit concerns all its voices, so it is only read here and stays set until Update;
    // the head's own bit is cleared below.
    const uint8_t byDirty = pHead->m_byDirty | (pPort ? pPort->m_byDirty : 0);
    if (byDirty & XOL_SE_DIRTY_VOLUME) {
      // The head keeps a copy of the port's level, so ApplyVolume needs no port lookup.
      if (pPort) pHead->m_lMaster = pPort->m_lMaster;
      ApplyVolume(pHead);
    }
    pHead->m_byDirty = 0;
  }
}

uint32_t XolSeDriver::PlayFlagsOf(const XolSeVoice* pVoice) const {
  // Read from the buffer's creation flags, as voices keep no 2D or 3D mark of their own.
  const bool b3D = (pVoice->m_Buf.m_dwFlags & plat::DSBCAPS_CTRL3D) != 0;
  uint32_t dwLocation = b3D ? m_dwLocFlags3D : m_dwLocFlags2D;
  if (dwLocation == 0)
    dwLocation = b3D ? plat::DSBPLAY_TERMINATEBY_DISTANCE | plat::DSBPLAY_TERMINATEBY_PRIORITY
                     : plat::DSBPLAY_TERMINATEBY_PRIORITY;
  return pVoice->m_Buf.m_dwPlayFlags | dwLocation;
}

void XolSeDriver::StartVoice(XolSeVoice* pHead) {
  bool bPlayed = true;
  for (XolSeVoice* pVoice = pHead; pVoice; pVoice = pVoice->m_pChain) {
    XolSeDrvDSndBuf& buf = pVoice->m_Buf;
    if (!XOL_CHECK(buf.m_pDSBuf)) {
      bPlayed = false;
      continue;
    }
    uint32_t dwStatus = 0;
    const plat::HRESULT hr = buf.m_pDSBuf->GetStatus(&dwStatus);
    if (!XOL_CHECK(plat::DsSucceeded(hr))) {
      bPlayed = false;
      continue;
    }
    // Lost memory has to be filled again before playing, or the sound data would be missing.
    if (dwStatus & plat::DSBSTATUS_BUFFERLOST) buf.Fill(true);
    buf.m_pDSBuf->SetCurrentPosition(buf.m_dwPad);
    // Only deferred buffers take a priority and voice management.
    const bool bDeferred = (buf.m_dwFlags & plat::DSBCAPS_LOCDEFER) != 0;
    const uint32_t dwPriority = bDeferred ? pHead->m_wPriority : 0;
    const uint32_t dwFlags = bDeferred ? PlayFlagsOf(pVoice) : (buf.m_dwPlayFlags & plat::DSBPLAY_LOOPING);
    if (plat::DsFailed(buf.m_pDSBuf->Play(0, dwPriority, dwFlags))) bPlayed = false;
  }
  // One voice that fails to play ends the whole program; the same Update then stops its other
  // voices and frees them all.
  pHead->m_dwState = bPlayed ? XOL_SE_VOICE_PLAYING : XOL_SE_VOICE_FINISHED;
}

void XolSeDriver::ServiceVoice(XolSeVoice* pHead) {
  bool bAlive = false;
  for (XolSeVoice* pVoice = pHead; pVoice; pVoice = pVoice->m_pChain) {
    XolSeDrvDSndBuf& buf = pVoice->m_Buf;
    if (!XOL_CHECK(buf.m_pDSBuf)) continue;
    uint32_t dwStatus = 0;
    // A voice whose status cannot be read does not keep the program alive.
    if (plat::DsFailed(buf.m_pDSBuf->GetStatus(&dwStatus))) continue;
    if (dwStatus & plat::DSBSTATUS_BUFFERLOST) {
      // The device took the buffer away: its voice lives on while it is restored; a
      // looping sound plays on from its loop, a one-shot ends.
      bAlive = true;
      // A one-shot is refilled but not played again, so once its status no longer shows the loss
      // it stops counting as alive.
      if (pHead->m_dwState == XOL_SE_VOICE_PLAYING && plat::DsSucceeded(buf.Fill(true)) &&
          (buf.m_dwPlayFlags & plat::DSBPLAY_LOOPING)) {
        const bool bDeferred = (buf.m_dwFlags & plat::DSBCAPS_LOCDEFER) != 0;
        buf.m_pDSBuf->Play(0, bDeferred ? pHead->m_wPriority : 0,
                           bDeferred ? PlayFlagsOf(pVoice) : plat::DSBPLAY_LOOPING);
      }
      continue;
    }
    if (dwStatus & plat::DSBSTATUS_PLAYING) {
      bAlive = true;
      if (buf.IsPointLoopWorking()) buf.RefillPointLoop();
    }
  }
  // The program lasts as long as its longest wave: with waves of 1 and 3 seconds, all its voices
  // are held for 3.
  if (pHead->m_dwState == XOL_SE_VOICE_PLAYING && !bAlive) pHead->m_dwState = XOL_SE_VOICE_FINISHED;
}

void XolSeDriver::Update() {
  for (XolObj* p = m_Active.GetHead(); p; p = p->m_pNext) {
    auto* pHead = static_cast<XolSeVoice*>(p);
    if (pHead->m_dwState == XOL_SE_VOICE_CREATED) StartVoice(pHead);
  }
  // PreUpdate has by now passed these bits on to every active head.
  for (uint32_t i = 0; i < m_nNumPort; ++i) m_pPorts[i].m_byDirty = 0;
  for (XolObj* p = m_Active.GetHead(); p; p = p->m_pNext) {
    auto* pHead = static_cast<XolSeVoice*>(p);
    // Heads started in the pass above are serviced in this same call, except those that failed to
    // play.
    if (pHead->m_dwState != XOL_SE_VOICE_FINISHED) ServiceVoice(pHead);
  }
  // Freeing has its own pass, after the states are settled, because it takes heads off the list
  // being walked.
  for (XolSeVoice* pHead = static_cast<XolSeVoice*>(m_Active.GetHead()); pHead;) {
    XolSeVoice* pNext = se_driver::Next(pHead);
    if (pHead->m_dwState == XOL_SE_VOICE_FINISHED) {
      // Needed for chains that were only partly started or whose earlier stop failed.
      StopChain(pHead);
      m_Active.Remove(pHead);
      FreeChain(pHead);
    }
    pHead = pNext;
  }
}
