#include "platform/movie/movie_audio.h"

#include <algorithm>
#include <cstring>

#include "platform/movie/movie_decoder.h"
#include "platform/movie/movie_internal.h"

namespace plat::movie_detail {

namespace {

constexpr uint32_t kBufferBytes = kMovieAudioRate * kMovieAudioBlock / 2;  // half a second
// Room left between the write position and the play cursor.
constexpr uint32_t kGuardBytes = 64 * kMovieAudioBlock;
// How far the played sound may fall behind the movie's clock before it is taken to
// have stopped (an output's bursts of taking sound stay well within it).
constexpr uint64_t kMostLagBytes = kBufferBytes / 2;

// The movie's sound follows no window: its cooperative level names this one.
struct WindowHandleTag {};
WindowHandleTag g_MovieSoundWindow;

}  // namespace

uint64_t CMovieAudioOut::BytesAt(REFERENCE_TIME time) {
  if (time <= 0) return 0;
  const uint64_t qwFrames = static_cast<uint64_t>(time) * kMovieAudioRate / kReferenceTimeUnits;
  return qwFrames * kMovieAudioBlock;
}

HRESULT CMovieAudioOut::Create() {
  Destroy();
  if (HRESULT hr = ScriptedFailure(movie::Call::kSoundDevice); FAILED(hr)) return hr;
  IDirectSound8* pDevice = nullptr;
  HRESULT hr = DirectSoundCreate8(nullptr, &pDevice, nullptr);
  if (FAILED(hr)) return hr;
  hr = pDevice->SetCooperativeLevel(reinterpret_cast<HWND>(&g_MovieSoundWindow), DSSCL_NORMAL);
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = kMovieAudioChannels;
  format.nSamplesPerSec = kMovieAudioRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = kMovieAudioBlock;
  format.nAvgBytesPerSec = kMovieAudioRate * kMovieAudioBlock;
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
  desc.dwBufferBytes = kBufferBytes;
  desc.lpwfxFormat = &format;
  IDirectSoundBuffer* pBuffer = nullptr;
  if (SUCCEEDED(hr)) hr = pDevice->CreateSoundBuffer(&desc, &pBuffer, nullptr);
  if (FAILED(hr)) {
    pDevice->Release();
    return hr;
  }
  std::lock_guard<std::mutex> lock(m_VolumeMutex);
  m_pDevice = pDevice;
  m_pBuffer = pBuffer;
  m_pBuffer->SetVolume(m_lVolume);
  return S_OK;
}

void CMovieAudioOut::Destroy() {
  IDirectSoundBuffer* pBuffer = nullptr;
  IDirectSound8* pDevice = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_VolumeMutex);
    pBuffer = m_pBuffer;
    pDevice = m_pDevice;
    m_pBuffer = nullptr;
    m_pDevice = nullptr;
  }
  if (pBuffer != nullptr) {
    pBuffer->Stop();
    pBuffer->Release();
  }
  if (pDevice != nullptr) pDevice->Release();
  m_Queue.clear();
  m_qwPending = 0;
  m_bRunning = m_bPlaying = m_bStalled = false;
}

void CMovieAudioOut::SetVolume(int32_t lVolume) {
  std::lock_guard<std::mutex> lock(m_VolumeMutex);
  m_lVolume = lVolume;
  if (m_pBuffer != nullptr) m_pBuffer->SetVolume(lVolume);
}

void CMovieAudioOut::Start(REFERENCE_TIME start) {
  if (m_pBuffer == nullptr) return;
  Stop();
  m_bRunning = true;
  m_qwEnd = BytesAt(start);
  Begin(BytesAt(start));
}

void CMovieAudioOut::Stop() {
  if (m_pBuffer != nullptr && m_bRunning) m_pBuffer->Stop();
  m_bRunning = m_bPlaying = m_bStalled = false;
  m_Queue.clear();
  m_qwPending = 0;
}

bool CMovieAudioOut::Begin(uint64_t qwPlace) {
  m_qwPlayed = m_qwWritten = qwPlace;
  m_bStalled = false;
  m_pBuffer->SetCurrentPosition(0);
  m_dwLastCursor = 0;
  // The whole buffer silent first: what plays before the first sound is written is quiet.
  Silence();
  m_bPlaying = SUCCEEDED(m_pBuffer->Play(0, 0, DSBPLAY_LOOPING));
  return m_bPlaying;
}

bool CMovieAudioOut::KeepPlaying(uint64_t qwPlace) {
  uint32_t dwStatus = 0;
  if (FAILED(m_pBuffer->GetStatus(&dwStatus))) return m_bPlaying;
  if (m_bPlaying && (dwStatus & (DSBSTATUS_PLAYING | DSBSTATUS_BUFFERLOST)) == DSBSTATUS_PLAYING) return true;
  // Lost (another program took the device) or stopped: tried again on every top-up
  // until it can be restored and played.
  m_bPlaying = false;
  if ((dwStatus & DSBSTATUS_BUFFERLOST) != 0 && FAILED(m_pBuffer->Restore())) return false;
  return Begin(qwPlace);
}

void CMovieAudioOut::Queue(REFERENCE_TIME time, const std::vector<uint8_t>& sound) {
  if (!m_bRunning || sound.empty()) return;
  const uint64_t qwPosition = BytesAt(time);
  const uint64_t qwSize = sound.size() - sound.size() % kMovieAudioBlock;
  if (qwSize == 0) return;
  m_Queue.push_back(SChunk{qwPosition, std::vector<uint8_t>(sound.begin(), sound.begin() + static_cast<ptrdiff_t>(qwSize))});
  m_qwPending += qwSize;
  m_qwEnd = std::max(m_qwEnd, qwPosition + qwSize);
}

void CMovieAudioOut::DropBefore(uint64_t qwPlace) {
  while (!m_Queue.empty() && m_Queue.front().qwPosition + m_Queue.front().bytes.size() <= qwPlace) {
    m_qwPending -= std::min<uint64_t>(m_qwPending, m_Queue.front().bytes.size());
    m_Queue.pop_front();
  }
}

bool CMovieAudioOut::UpdatePlayed() {
  uint32_t dwPlay = 0, dwWrite = 0;
  if (FAILED(m_pBuffer->GetCurrentPosition(&dwPlay, &dwWrite)) || dwPlay >= kBufferBytes) return false;
  const bool bMoved = dwPlay != m_dwLastCursor;
  m_qwPlayed += (dwPlay + kBufferBytes - m_dwLastCursor) % kBufferBytes;
  m_dwLastCursor = dwPlay;
  return bMoved;
}

bool CMovieAudioOut::IsPlayedOut(REFERENCE_TIME clock) const {
  if (!m_bRunning) return true;
  if (!m_bPlaying || m_bStalled) return BytesAt(clock) >= m_qwEnd;
  return m_qwPlayed >= m_qwEnd;
}

void CMovieAudioOut::Silence() {
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (SUCCEEDED(m_pBuffer->Lock(0, kBufferBytes, &p1, &n1, &p2, &n2, 0))) {
    if (p1 != nullptr) std::memset(p1, 0, n1);
    if (p2 != nullptr) std::memset(p2, 0, n2);
    m_pBuffer->Unlock(p1, n1, p2, n2);
  }
}

void CMovieAudioOut::Write(const uint8_t* pBytes, uint32_t dwCount) {
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // The play cursor stands at the timeline's played place; the write place lies ahead.
  const uint32_t dwOffset = static_cast<uint32_t>((m_dwLastCursor + (m_qwWritten - m_qwPlayed)) % kBufferBytes);
  if (SUCCEEDED(m_pBuffer->Lock(dwOffset, dwCount, &p1, &n1, &p2, &n2, 0))) {
    if (pBytes != nullptr) {
      if (p1 != nullptr) std::memcpy(p1, pBytes, n1);
      if (p2 != nullptr) std::memcpy(p2, pBytes + n1, n2);
      RecordAudioBytes(dwCount);
    } else {
      if (p1 != nullptr) std::memset(p1, 0, n1);
      if (p2 != nullptr) std::memset(p2, 0, n2);
    }
    m_pBuffer->Unlock(p1, n1, p2, n2);
  }
  m_qwWritten += dwCount;
}

void CMovieAudioOut::TopUp(bool bEnded, REFERENCE_TIME clock) {
  if (!m_bRunning) return;
  const uint64_t qwClock = BytesAt(clock);
  if (!KeepPlaying(qwClock)) {
    DropBefore(qwClock);
    return;
  }
  const bool bMoved = UpdatePlayed();
  if (m_qwPlayed + kMostLagBytes < qwClock) {
    if (!bMoved) {
      // The output stopped taking sound: the movie goes on without it. What the buffer
      // holds is made silent so that it does not play late when the output comes back.
      if (!m_bStalled) Silence();
      m_bStalled = true;
      DropBefore(qwClock);
      return;
    }
    // The output takes sound again, or too slowly to keep up: the sound goes on from
    // the clock's place, written from the play cursor.
    m_qwPlayed = m_qwWritten = qwClock;
  }
  m_bStalled = false;
  // Fallen behind the play cursor: go on from where it stands.
  if (m_qwWritten < m_qwPlayed) m_qwWritten = m_qwPlayed;
  for (;;) {
    const uint64_t qwAhead = m_qwWritten - m_qwPlayed;
    if (qwAhead + kGuardBytes >= kBufferBytes) return;
    const uint32_t dwRoom = static_cast<uint32_t>(kBufferBytes - kGuardBytes - qwAhead);
    if (!m_Queue.empty()) {
      SChunk& chunk = m_Queue.front();
      const uint64_t qwChunkEnd = chunk.qwPosition + chunk.bytes.size();
      if (qwChunkEnd <= m_qwWritten) {  // late: its time has been played
        m_qwPending -= std::min<uint64_t>(m_qwPending, chunk.bytes.size());
        m_Queue.pop_front();
        continue;
      }
      if (chunk.qwPosition > m_qwWritten) {
        Write(nullptr, static_cast<uint32_t>(std::min<uint64_t>(dwRoom, chunk.qwPosition - m_qwWritten)));
        continue;
      }
      const uint64_t qwFrom = m_qwWritten - chunk.qwPosition;
      const uint32_t dwCount = static_cast<uint32_t>(std::min<uint64_t>(dwRoom, chunk.bytes.size() - qwFrom));
      Write(chunk.bytes.data() + qwFrom, dwCount);
      continue;
    }
    if (!bEnded) return;
    Write(nullptr, dwRoom);  // after the last sound: silence
  }
}

}  // namespace plat::movie_detail
