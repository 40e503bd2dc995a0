// The graph's sound: a device of this layer's sound stand-in with one looping
// streaming buffer of half a second, 16-bit stereo at 44,100 Hz. The streaming thread
// queues decoded sound at its place on the movie's timeline and tops the buffer up
// from the play cursor; gaps and the time after the last sound are written as silence.
// The movie runs on its own clock and the sound follows it: when the sound stops
// playing (the buffer is lost to another program, or the output stops taking sound),
// what is queued is dropped as the clock passes it, and once the buffer is restored or
// the output takes sound again, the sound goes on from the clock's place.
// The volume may be set from any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/hresult.h"
#include "platform/movie.h"
#include "platform/sound.h"

namespace plat::movie_detail {

class CMovieAudioOut {
 public:
  CMovieAudioOut() = default;
  ~CMovieAudioOut() { Destroy(); }
  CMovieAudioOut(const CMovieAudioOut&) = delete;
  CMovieAudioOut& operator=(const CMovieAudioOut&) = delete;

  // The device and the buffer; a failure leaves nothing made.
  HRESULT Create();
  void Destroy();
  bool IsCreated() const { return m_pBuffer != nullptr; }
  // Hundredths of a decibel.
  void SetVolume(int32_t lVolume);

  // Streaming thread. Start plays the buffer (silent) with its play cursor standing at
  // the timeline's place `start`; Stop stops it and drops what was queued.
  void Start(REFERENCE_TIME start);
  void Stop();
  void Queue(REFERENCE_TIME time, const std::vector<uint8_t>& sound);
  // Writes what the buffer has room for; `clock` is the movie's place on its own clock.
  // A lost buffer is restored and played again here. bEnded: nothing more will be
  // queued.
  void TopUp(bool bEnded, REFERENCE_TIME clock);
  // Bytes queued and not yet written.
  uint64_t Pending() const { return m_qwPending; }
  // As of the last TopUp: the played sound has reached the end of the last sound
  // queued; while the sound does not play, the clock stands for it.
  bool IsPlayedOut(REFERENCE_TIME clock) const;

  static uint64_t BytesAt(REFERENCE_TIME time);

 private:
  struct SChunk {
    uint64_t qwPosition;
    std::vector<uint8_t> bytes;
  };
  // Plays the buffer from its start, silent, its cursor standing at timeline place
  // qwPlace; false when it does not play.
  bool Begin(uint64_t qwPlace);
  // The buffer plays, restored and begun again at qwPlace where it was lost or stopped.
  bool KeepPlaying(uint64_t qwPlace);
  // Moves the played place by the cursor's travel; true when the cursor moved.
  bool UpdatePlayed();
  void Write(const uint8_t* pBytes, uint32_t dwCount);  // null: silence
  void Silence();
  // Drops the queued sound that ends at or before qwPlace.
  void DropBefore(uint64_t qwPlace);

  IDirectSound8* m_pDevice = nullptr;
  IDirectSoundBuffer* m_pBuffer = nullptr;
  std::mutex m_VolumeMutex;  // the buffer pointer against SetVolume from another thread
  int32_t m_lVolume = 0;
  bool m_bRunning = false;   // between Start and Stop
  bool m_bPlaying = false;   // the buffer plays and its cursor gives the played place
  bool m_bStalled = false;   // its cursor stands still while the clock goes on
  uint32_t m_dwLastCursor = 0;
  uint64_t m_qwPlayed = 0;   // timeline bytes
  uint64_t m_qwWritten = 0;  // timeline bytes
  uint64_t m_qwEnd = 0;      // end of the last queued sound
  uint64_t m_qwPending = 0;
  std::deque<SChunk> m_Queue;
};

}  // namespace plat::movie_detail
