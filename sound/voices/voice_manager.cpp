/*
 * Spoken lines pass through a channel in three stages: LoadVoice finds the voice in the index and
 * fills the channel's buffer, Update starts it once it is loaded and not held, and a later Update
 * frees the channel when its track has ended. An id of -1 marks a channel as free. Both channels
 * share one set of pending-load fields, so one background load runs at a time. The job writes only
 * the buffer and the failure flag; the main thread settles the result, and the pending state lasts
 * until it does.
 */
#include "sound/voices/voice_manager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "engine/sound/objects/sound_containers.h"
#include "engine/sound/objects/sound_device.h"
#include "engine/sound/objects/sound_players.h"
#include "engine/sound/streams/xol_str_file.h"
#include "engine/sound/streams/xol_vorbis_str_loader.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/byte_reader.h"
#include "platform/os.h"
#include "sound/effects/sound_common_file.h"

namespace {

using zeb2::ByteReader;

CVoiceManager* g_pVoiceManager = nullptr;
// Must equal the size of abyHead in S_VOICE_CHANNEL: WriteVoiceHead takes the array by reference,
// so a difference does not compile.
constexpr uint32_t kVoiceHeadSize = 28;
constexpr uint32_t kXovsHeadSize = 32;
constexpr uint32_t kXovsMagic = zeb2::SoundFourCC("XOVS");

void PutWord(uint8_t* p, uint32_t dw) { std::memcpy(p, &dw, 4); }

// The channel's loaded bytes start with a stream header whose stream they hold whole.
bool HasWholeStream(const S_VOICE_CHANNEL& channel) {
  // The size test comes first so that the header words lie within the loaded bytes and the
  // subtraction cannot wrap. The header's second word is the stream's size without the 32 header
  // bytes: with 1000 bytes loaded, 968 is accepted and 969 refused.
  return channel.dwSize >= kXovsHeadSize && ByteReader::LoadU32(channel.pbyBuffer) == kXovsMagic &&
         ByteReader::LoadU32(channel.pbyBuffer + 4) <= channel.dwSize - kXovsHeadSize;
}

// The channel's one-stream set head: "_L1G", "0000", H = M = 28, a word left unset,
// count 1, entry offset 0.
void WriteVoiceHead(uint8_t (&head)[kVoiceHeadSize]) {
  // Also gives the word at offset 16, which no line below writes, a fixed value of 0.
  std::memset(head, 0, sizeof head);
  PutWord(head + 0, zeb2::kSoundStreamsetMagic);
  PutWord(head + 4, zeb2::kSoundContainerVersion);
  PutWord(head + 8, kVoiceHeadSize);
  PutWord(head + 12, kVoiceHeadSize);
  PutWord(head + 20, 1);
  PutWord(head + 24, 0);
}

// The head comes from the channel's small array and the stream data from its buffer. The buffer
// must therefore outlive the returned set, which the caller has to release; null means the set
// could not be made.
zeb2::CSoundStreamset* ReadVoiceSet(zeb2::CSoundDevice* pDevice, S_VOICE_CHANNEL& channel, uint32_t dwSize) {
  zeb2::CByteArrayInputStream stream;
  stream.Open(channel.abyHead, 0, kVoiceHeadSize);
  return pDevice->ReadStreamsetFromMemory(&stream, channel.pbyBuffer, dwSize);
}

}  // namespace

CVoiceManager* GetVoiceManager() { return g_pVoiceManager; }

CVoiceManager::CVoiceManager() {
  for (S_VOICE_CHANNEL& channel : m_aChannel) {
    // Null pointers and id -1 let LoadVoice refuse a channel that Init never reached, and let
    // Release pass over it.
    channel = S_VOICE_CHANNEL{};
    channel.dwSize = kVoiceBufferSize;
    channel.nId = -1;
    channel.fVolume = 1.0f;
  }
}

CVoiceManager::~CVoiceManager() = default;

CVoiceManager* CVoiceManager::Create() {
  CGameHeap& heap = GetGameHeap();
  if (heap.GetFreeBytes() < sizeof(CVoiceManager)) return nullptr;
  void* pBlock = heap.AllocAligned(sizeof(CVoiceManager), 16);
  if (!pBlock) return nullptr;
  // Built in place on a game heap block, which is why DestroyVoiceManager runs the destructor by
  // hand and frees the block itself instead of using delete.
  g_pVoiceManager = new (pBlock) CVoiceManager();
  return g_pVoiceManager;
}

bool CVoiceManager::Init() {
  m_pDevice = GetSoundManagersDevice();
  if (!m_pDevice) return false;
  m_pPlayer = m_pDevice->CreateInMemoryStreamPlayer(kVoiceChannels);
  if (!m_pPlayer) return false;
  CLoadedFile index;
  // A missing index does not fail Init: the size becomes 0 and FindVoice then finds no voice.
  m_pIndex = index.Load(kVoiceIndexFile);
  m_dwIndexSize = m_pIndex ? GetLinkDataFileSize(kVoiceIndexFile) : 0;
  for (S_VOICE_CHANNEL& channel : m_aChannel) {
    // Comes from the device's pool and must go back there, while the index goes back to the game
    // heap.
    channel.pbyBuffer = static_cast<uint8_t*>(m_pDevice->GetPool()->AllocAligned(kVoiceBufferSize, 16));
    if (!channel.pbyBuffer) return false;
    WriteVoiceHead(channel.abyHead);
    // Made over the whole buffer before a voice has been loaded; Start replaces it with a set of
    // the voice's own size.
    channel.pSet = ReadVoiceSet(m_pDevice, channel, kVoiceBufferSize);
    if (!channel.pSet) return false;
    channel.dwSize = kVoiceBufferSize;
    channel.nId = -1;
    channel.fVolume = 1.0f;
    channel.fPitch = 0.0f;
    channel.dwFlags = 0;
  }
  m_dwPendingFile = kVoiceNoFile;
  m_byLoadFailed.store(0);
  m_byBackgroundLoading = 1;
  m_fMaster = 1.0f;
  m_fMinDistance = 500.0f;
  m_fMaxDistance = 10000.0f;
  return true;
}

void CVoiceManager::Release() {
  // Loads are cancelled first because the job writes into the buffers freed below. The player then
  // goes before the sets, and each set before its buffer, so that nothing is freed while something
  // still reads it. The null tests let this also clear up after an Init that stopped halfway.
  CancelAllLoads();
  if (m_pPlayer) {
    m_pPlayer->Stop(0, 0);
    m_pPlayer->Release();
    m_pPlayer = nullptr;
  }
  for (S_VOICE_CHANNEL& channel : m_aChannel) {
    if (channel.pSet) channel.pSet->Release();
    channel.pSet = nullptr;
    if (channel.pbyBuffer) m_pDevice->GetPool()->Free(channel.pbyBuffer);
    channel.pbyBuffer = nullptr;
    channel.nId = -1;
    channel.dwFlags = 0;
  }
  if (m_pIndex) GetGameHeap().Free(m_pIndex);
  m_pIndex = nullptr;
  m_dwIndexSize = 0;
}

bool CVoiceManager::FindVoice(uint32_t dwVoice, uint32_t* pdwOffset, uint32_t* pdwSize) const {
  // Guards the subtraction below against wrapping. An index of 40 bytes has room for (40 - 8) / 8
  // = 4 entries, so ids from 4 up are refused even if its count word says more.
  if (!m_pIndex || m_dwIndexSize < 8) return false;
  // The count is held to the entries the index has room for.
  const uint32_t dwCount = std::min(ByteReader::LoadU32(m_pIndex), (m_dwIndexSize - 8) / 8);
  if (dwVoice >= dwCount) return false;
  // Entries of 8 bytes, offset then size, follow an 8-byte head: voice 3 has its offset at byte 32
  // and its size at byte 36.
  const uint32_t dwOffset = ByteReader::LoadU32(m_pIndex + 8 + 8 * dwVoice);
  const uint32_t dwSize = ByteReader::LoadU32(m_pIndex + 12 + 8 * dwVoice);
  const uint32_t dwFileSize = GetLinkDataFileSize(kVoiceDataFile);
  // The end is tested by subtraction because offset + size could overflow, and the offset test
  // before it keeps the subtraction from wrapping. In a file of 1000 bytes, offset 900 allows at
  // most 100 bytes.
  if (dwSize == 0 || dwSize > kVoiceBufferSize || dwOffset >= dwFileSize || dwSize > dwFileSize - dwOffset) {
    return false;
  }
  *pdwOffset = dwOffset;
  *pdwSize = dwSize;
  return true;
}

// The lowest free channel wins. A channel keeps its id while it is loading, held or playing, so it
// is not handed out twice.
int32_t CVoiceManager::FindFreeChannel() const {
  for (uint32_t c = 0; c < kVoiceChannels; ++c) {
    if (m_aChannel[c].nId < 0) return static_cast<int32_t>(c);
  }
  return -1;
}

// Runs on the job's thread and reads fields that LoadVoice filled in before starting the job. A
// failure is only noted here; the channels are left to SettleLoad on the main thread, and the load
// still counts as pending until then.
void CVoiceManager::RunPendingLoad() {
  if (m_dwPendingFile == kVoiceNoFile) return;
  if (!LoadLinkDataFile(m_dwPendingFile, m_pbyPendingDestination, m_dwPendingOffset, m_dwPendingSize)) {
    m_byLoadFailed.store(1);
  }
}

// The job takes a plain function without arguments, so the manager is found through the global
// pointer.
void LoadVoiceJob() {
  if (CVoiceManager* pManager = GetVoiceManager()) pManager->RunPendingLoad();
}

bool CVoiceManager::LoadVoice(uint32_t dwChannel, uint32_t dwVoice) {
  if (dwChannel >= kVoiceChannels || dwVoice >= kVoiceIdCount || !m_pPlayer) return false;
  // There is one set of pending fields, so a second load is refused and not queued.
  if (IsLoadPending()) return false;
  uint32_t dwOffset = 0, dwSize = 0;
  // Looked up before the channel is touched, so an unknown voice leaves the current track playing.
  if (!FindVoice(dwVoice, &dwOffset, &dwSize)) return false;
  S_VOICE_CHANNEL& channel = m_aChannel[dwChannel];
  if (!channel.pbyBuffer) return false;
  // Asks the library and not the channel's flags, since StopChannel clears the playing flag while
  // the track may still be running.
  if (IsTrackPlaying(dwChannel)) {
    StopChannel(dwChannel);
    // A stop is only carried out at the device's next update, so the old track may
    // still read the buffer the new voice is about to be written into: it lets go first.
    m_pPlayer->StopAtOnce(1u << dwChannel);
  }
  if (m_byBackgroundLoading) {
    // The fields must be complete before the job starts, as it reads them from its own thread.
    // Setting the file number is what makes the load count as pending.
    m_dwPendingFile = kVoiceDataFile;
    m_pbyPendingDestination = channel.pbyBuffer;
    m_dwPendingOffset = dwOffset;
    m_dwPendingSize = dwSize;
    m_byLoadFailed.store(0);
    // The load draws no random numbers: the main thread keeps the game's generator.
    if (!StartBackgroundJob(&LoadVoiceJob, false)) {
      // Without this the load would stay pending with no job to end it, and later loads would be
      // refused.
      m_dwPendingFile = kVoiceNoFile;
      return false;
    }
  } else if (!LoadLinkDataFile(kVoiceDataFile, channel.pbyBuffer, dwOffset, dwSize)) {
    return false;
  }
  // Marks the channel for Update, which does the actual start; that leaves the caller time to set
  // pan, pitch and volume after this returns. The other flags are kept, and the size recorded is
  // the voice's own, which Start and FinishLoad rely on.
  channel.dwFlags |= kVoiceWaiting;
  channel.dwSize = dwSize;
  channel.nId = static_cast<int32_t>(dwVoice);
  return true;
}

void CVoiceManager::SetChannel(uint32_t dwChannel, uint32_t dwMode, float fPan, float fPitch, float fVolume) {
  if (dwChannel >= kVoiceChannels) return;
  S_VOICE_CHANNEL& channel = m_aChannel[dwChannel];
  // Clears the positional flag so that a channel last used for a 3D voice plays plainly again. The
  // values are stored as given; Start limits them, and a voice already playing is not changed.
  channel.dwFlags &= ~(kVoicePositional | kVoiceFlag40);
  if (dwMode) channel.dwFlags |= kVoiceFlag40;
  channel.fPan = fPan;
  channel.fPitch = fPitch;
  channel.fVolume = fVolume;
}

void CVoiceManager::SetChannel3D(uint32_t dwChannel, const float (&vPosition)[4], float fVolume, float fPitch) {
  if (dwChannel >= kVoiceChannels) return;
  S_VOICE_CHANNEL& channel = m_aChannel[dwChannel];
  channel.dwFlags |= kVoicePositional;
  std::memcpy(channel.vPosition, vPosition, sizeof channel.vPosition);
  std::memset(channel.vVelocity, 0, sizeof channel.vVelocity);
  channel.fVolume = fVolume;
  channel.fPitch = fPitch;
}

void CVoiceManager::SetHeld(uint32_t dwChannel, bool bHeld) {
  if (dwChannel >= kVoiceChannels) return;
  if (bHeld) {
    m_aChannel[dwChannel].dwFlags |= kVoiceHeld;
  } else {
    m_aChannel[dwChannel].dwFlags &= ~kVoiceHeld;
  }
}

void CVoiceManager::Start(uint32_t dwChannel) {
  S_VOICE_CHANNEL& channel = m_aChannel[dwChannel];
  // Cleared before the outcome is known, so a voice that cannot start is dropped and not tried
  // again at each update.
  channel.dwFlags &= ~kVoiceWaiting;
  // The voice's stream reads only the bytes loaded for it, never the stale rest of the
  // buffer: the set is made again over the voice's own size, and a stream header that
  // claims more than was loaded is refused.
  zeb2::CSoundStreamset* pSet = HasWholeStream(channel) ? ReadVoiceSet(m_pDevice, channel, channel.dwSize) : nullptr;
  if (!pSet) {
    channel.nId = -1;
    return;
  }
  // The old set is let go only after the new one exists, so a refused voice leaves the channel
  // with its earlier set.
  if (channel.pSet) channel.pSet->Release();
  channel.pSet = pSet;
  const uint32_t dwMask = 1u << dwChannel;
  const uint32_t dwFlags = (channel.dwFlags & kVoiceFlag40) ? 0xC0u : 0x80u;
  // Master 0.5 and channel 0.8 give 0.4, while master 1.5 and channel 0.8 give 1.2, which is held
  // to 1.
  const float fVolume = std::clamp(m_fMaster * channel.fVolume, 0.0f, 1.0f);
  // The range is lopsided: -2 is the lowest pitch and 1 the highest, so 1.5 plays as 1.
  const float fPitch = std::clamp(channel.fPitch, -2.0f, 1.0f);
  bool bOk = false;
  uint32_t dwHandle = 0;
  if (channel.dwFlags & kVoicePositional) {
    XolImsPlayExParam param{};
    param.nFlags = dwFlags;
    param.fVolume = fVolume;
    param.fPitch = fPitch;
    param.Extra.v[0] = {channel.vPosition[0], channel.vPosition[1], channel.vPosition[2], channel.vPosition[3]};
    param.Extra.v[1] = {channel.vVelocity[0], channel.vVelocity[1], channel.vVelocity[2], channel.vVelocity[3]};
    // The distances travel as raw float bits in the extra words, so they are copied and not
    // assigned, which could convert the value.
    std::memcpy(&param.Extra.dw[0], &m_fMinDistance, 4);
    std::memcpy(&param.Extra.dw[1], &m_fMaxDistance, 4);
    bOk = m_pPlayer->PlayEx(channel.pSet, dwMask, param, &dwHandle);
  } else {
    XolImsPlayParam param{};
    param.nFlags = dwFlags;
    param.fVolume = fVolume;
    param.fPitch = fPitch;
    param.fPan = std::clamp(channel.fPan, -1.0f, 1.0f);
    bOk = m_pPlayer->Play(channel.pSet, dwMask, param, &dwHandle);
  }
  if (bOk) {
    channel.dwFlags |= kVoicePlaying;
  } else {
    // Frees the channel at once, since Update looks for the end only of voices that have the
    // playing flag.
    channel.nId = -1;
  }
}

void CVoiceManager::Update() {
  if (!m_pPlayer) return;
  // Settled before the channels are visited, so a failed voice is cleared before it could be
  // started and a finished one can start in this same update.
  if (IsLoadPending() && IsBackgroundJobDone()) SettleLoad();
  for (uint32_t c = 0; c < kVoiceChannels; ++c) {
    S_VOICE_CHANNEL& channel = m_aChannel[c];
    // A held channel is passed over completely, including the check for the end of its track.
    if (channel.dwFlags & kVoiceHeld) continue;
    if (channel.dwFlags & kVoiceWaiting) {
      // With background loading on, a job that belongs to someone else also delays the start. If
      // the channel's track is still busy, the voice stays waiting and is tried again at the next
      // update.
      const bool bLoaded = !IsLoadPending() && (!m_byBackgroundLoading || IsBackgroundJobDone());
      if (!IsTrackPlaying(c) && bLoaded) Start(c);
    }
    if (channel.dwFlags & kVoicePlaying) {
      XolImsStatus status{};
      // A failed status call counts as the end of the track, so the channel cannot stay taken for
      // good.
      if (XolImsGetStatus(m_pPlayer->GetHandle(), c, &status) != 0 || !(status.dwStatus & XOL_IMS_PLAYING)) {
        channel.dwFlags &= ~kVoicePlaying;
        channel.nId = -1;
      }
    }
  }
}

void CVoiceManager::SettleLoad() {
  // Must run only once the job has ended, as both callers make sure. A failure also drops the
  // hold, so PlayPendingVoice then finds nothing to play.
  if (m_byLoadFailed.load()) {
    for (S_VOICE_CHANNEL& channel : m_aChannel) {
      if (!(channel.dwFlags & kVoiceWaiting)) continue;
      channel.dwFlags &= ~(kVoiceWaiting | kVoiceHeld);
      channel.nId = -1;
    }
  }
  m_dwPendingFile = kVoiceNoFile;
  m_byLoadFailed.store(0);
}

uint32_t CVoiceManager::FinishLoad(uint32_t dwVoice) {
  if (!m_pPlayer) return 0;
  if (IsLoadPending()) {
    WaitForBackgroundJob();
    SettleLoad();
  }
  int32_t nChannel = -1;
  for (uint32_t c = 0; c < kVoiceChannels; ++c) {
    const S_VOICE_CHANNEL& channel = m_aChannel[c];
    // The waiting flag is required, so a channel already playing this voice does not match. A
    // voice whose load just failed has lost its id in SettleLoad and is loaded afresh below.
    if (channel.nId == static_cast<int32_t>(dwVoice) && (channel.dwFlags & kVoiceWaiting)) nChannel = static_cast<int32_t>(c);
  }
  if (nChannel < 0) {
    nChannel = FindFreeChannel();
    if (nChannel < 0) return 0;
    // Switched off for this one call so that LoadVoice reads on the calling thread; the earlier
    // setting is put back whether or not the load works.
    const uint8_t byBackground = m_byBackgroundLoading;
    m_byBackgroundLoading = 0;
    const bool bLoaded = LoadVoice(static_cast<uint32_t>(nChannel), dwVoice);
    m_byBackgroundLoading = byBackground;
    if (!bLoaded) return 0;
    SetChannel(static_cast<uint32_t>(nChannel), 0, 0.0f, 0.0f, 1.0f);
  }
  // The length from the stream's own header: what the loaded bytes will play.
  const S_VOICE_CHANNEL& channel = m_aChannel[nChannel];
  if (!HasWholeStream(channel)) return 0;
  CXolStrFile file;
  if (file.OpenMemory(channel.pbyBuffer, channel.dwSize) != XOL_OK) return 0;
  CXolVorbisStrLoader loader;
  XolStreamInfo info{};
  if (loader.Open(&file, 0) == plat::S_OK) loader.GetInfo(&info);
  loader.Close();
  file.Close();
  // Stays 0 when the loader could not open the stream, which makes this the failure test as well
  // as the guard for the division.
  if (info.dwSampleRate == 0) return 0;
  // Adding the rate less 1 rounds up: 48001 samples at 48000 Hz give (2880060 + 47999) / 48000 =
  // 61 frames. The product is taken in 64 bits because 60 times the sample count passes 32 bits
  // above 71582788 samples.
  return static_cast<uint32_t>((static_cast<uint64_t>(info.dwTotalSamples) * 60 + info.dwSampleRate - 1) /
                               info.dwSampleRate);
}

void CVoiceManager::CancelLoad(uint32_t dwChannel) {
  if (dwChannel >= kVoiceChannels) return;
  S_VOICE_CHANNEL& channel = m_aChannel[dwChannel];
  if (!(channel.dwFlags & kVoiceWaiting)) return;
  // Only this manager's own load is stopped; another job (a battle's load) runs on.
  if (IsLoadPending()) {
    // Blocks until the job has ended rather than yielding in a loop: the job may be
    // asleep between two chunks of its read, and a thread that only yields keeps the
    // virtual clock from ever reaching its wake-up.
    StopBackgroundJob();
    // Reopens LoadVoice for the next voice and drops a failure the stopped job may have noted.
    m_dwPendingFile = kVoiceNoFile;
    m_byLoadFailed.store(0);
  }
  channel.dwFlags &= ~kVoiceWaiting;
}

void CVoiceManager::CancelAllLoads() {
  for (uint32_t c = 0; c < kVoiceChannels; ++c) CancelLoad(c);
}

void CVoiceManager::StopChannel(uint32_t dwChannel) {
  if (dwChannel >= kVoiceChannels) return;
  S_VOICE_CHANNEL& channel = m_aChannel[dwChannel];
  channel.dwFlags &= ~kVoiceHeld;
  // A waiting voice has its load cancelled; otherwise the track is told to stop. Either way the
  // channel counts as free at once, though the track may run until the device's next update, which
  // is why LoadVoice asks the library again.
  if (channel.dwFlags & kVoiceWaiting) {
    CancelLoad(dwChannel);
  } else if (m_pPlayer) {
    m_pPlayer->Stop(1u << dwChannel, 0);
  }
  channel.dwFlags &= ~kVoicePlaying;
  channel.nId = -1;
}

void CVoiceManager::StopAll() {
  for (uint32_t c = 0; c < kVoiceChannels; ++c) StopChannel(c);
}

void CVoiceManager::SetVolume(float fMaster) {
  // Kept even without a player. Playing voices get the new volume now, and waiting ones pick it up
  // in Start.
  m_fMaster = fMaster;
  if (!m_pPlayer) return;
  for (uint32_t c = 0; c < kVoiceChannels; ++c) {
    const S_VOICE_CHANNEL& channel = m_aChannel[c];
    if (channel.dwFlags & kVoicePlaying) {
      XolImsSetVolume(m_pPlayer->GetHandle(), 1u << c, std::clamp(channel.fVolume * fMaster, 0.0f, 1.0f));
    }
  }
}

bool CVoiceManager::IsTrackPlaying(uint32_t dwChannel) const {
  if (!m_pPlayer || dwChannel >= kVoiceChannels) return false;
  XolImsStatus status{};
  return XolImsGetStatus(m_pPlayer->GetHandle(), dwChannel, &status) == 0 && (status.dwStatus & XOL_IMS_PLAYING);
}

void DestroyVoiceManager() {
  if (!g_pVoiceManager) return;
  // Release runs while the global pointer is still set, because a job being stopped may yet look
  // the manager up through it. The pointer is cleared last.
  g_pVoiceManager->Release();
  g_pVoiceManager->~CVoiceManager();
  GetGameHeap().Free(g_pVoiceManager);
  g_pVoiceManager = nullptr;
}

bool PlayVoice(uint32_t dwVoice, uint32_t dwMode, float fVolume, float fPan, float fPitch) {
  CVoiceManager* pManager = GetVoiceManager();
  if (!pManager) return false;
  const int32_t nChannel = pManager->FindFreeChannel();
  // True means the load was accepted, not that the voice is already heard. With background loading
  // on, a second call before the first load is settled returns false even if a channel is free.
  if (nChannel < 0 || !pManager->LoadVoice(static_cast<uint32_t>(nChannel), dwVoice)) return false;
  pManager->SetChannel(static_cast<uint32_t>(nChannel), dwMode, fPan, fPitch, fVolume);
  return true;
}

bool PlayVoice3D(uint32_t dwVoice, const float (&vPosition)[4], float fVolume, float fPitch) {
  CVoiceManager* pManager = GetVoiceManager();
  if (!pManager) return false;
  const int32_t nChannel = pManager->FindFreeChannel();
  if (nChannel < 0 || !pManager->LoadVoice(static_cast<uint32_t>(nChannel), dwVoice)) return false;
  // Set after the load is accepted, which is early enough because the voice starts no sooner than
  // the next Update.
  pManager->SetChannel3D(static_cast<uint32_t>(nChannel), vPosition, fVolume, fPitch);
  return true;
}

bool IsVoiceTrackPlaying(uint32_t dwChannel) {
  CVoiceManager* pManager = GetVoiceManager();
  return pManager && pManager->IsTrackPlaying(dwChannel);
}
