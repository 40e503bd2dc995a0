// The voice manager: spoken lines on two voice channels. Each channel loads one voice
// of the voice data file (archive file 1571, found through the voice index, file 3)
// into its own buffer, usually on the background job, and plays it as a memory stream
// on its own track of an in-memory stream player, plain or positional.
//
// Voice ids 0 to 4015; -1 none. Main thread, except the loading job.
#pragma once

#include <atomic>
#include <cstdint>

namespace zeb2 {
class CSoundDevice;
class CSoundInMemoryStreamPlayer;
class CSoundStreamset;
}  // namespace zeb2

inline constexpr uint32_t kVoiceChannels = 2;
inline constexpr uint32_t kVoiceIdCount = 4016;
inline constexpr uint32_t kVoiceBufferSize = 323460;
inline constexpr uint32_t kVoiceIndexFile = 3;
inline constexpr uint32_t kVoiceDataFile = 1571;
inline constexpr uint32_t kVoiceNoFile = 1572;

// Channel flags.
inline constexpr uint32_t kVoicePositional = 0x1;
inline constexpr uint32_t kVoiceWaiting = 0x2;  // loaded (or loading) and waiting to start
inline constexpr uint32_t kVoicePlaying = 0x4;
inline constexpr uint32_t kVoiceHeld = 0x8;      // a loaded voice waits while set
inline constexpr uint32_t kVoiceFlag40 = 0x10;  // played with the library flag 0x40

struct S_VOICE_CHANNEL {
  uint8_t* pbyBuffer;
  uint32_t dwSize;
  uint8_t abyHead[28];
  zeb2::CSoundStreamset* pSet;
  int32_t nId;
  float fVolume;
  float fPitch;
  uint32_t dwFlags;
  float fPan;
  float vPosition[4];
  float vVelocity[4];
};

class CVoiceManager {
 public:
  virtual ~CVoiceManager();
  static CVoiceManager* Create();
  // The player, the index file and both channels. Needs the sound device; any failure
  // returns at once, leaving the rest unmade (voices then never play).
  bool Init();
  void Release();
  void Update();

  int32_t FindFreeChannel() const;
  // Loads the voice into the channel (on the background job while background loading
  // is on); false for a channel or id out of range, a voice the index does not hold
  // within the data file or that is larger than a channel's buffer, while another load
  // is pending, or when the load cannot start.
  bool LoadVoice(uint32_t dwChannel, uint32_t dwVoice);
  void SetChannel(uint32_t dwChannel, uint32_t dwMode, float fPan, float fPitch, float fVolume);
  void SetChannel3D(uint32_t dwChannel, const float (&vPosition)[4], float fVolume, float fPitch);
  void StopChannel(uint32_t dwChannel);
  void StopAll();
  void CancelLoad(uint32_t dwChannel);
  void CancelAllLoads();
  void SetVolume(float fMaster);
  bool IsTrackPlaying(uint32_t dwChannel) const;
  // Sets or clears the held flag of a channel.
  void SetHeld(uint32_t dwChannel, bool bHeld);
  void SetBackgroundLoading(bool bOn) { m_byBackgroundLoading = bOn ? 1 : 0; }
  // Ends the load of a voice at the caller's moment, whatever the job's timing: waits
  // for a pending load to end and settles it as Update would; a voice no channel holds
  // (its load was refused, or a resumed battle asks again) is loaded now on the calling
  // thread into a free channel, at full volume. The voice's length in 1/60 s frames,
  // rounded up; 0 when it cannot be loaded or read.
  uint32_t FinishLoad(uint32_t dwVoice);

  bool IsLoadPending() const { return m_dwPendingFile != kVoiceNoFile; }
  const S_VOICE_CHANNEL& GetChannel(uint32_t dwChannel) const { return m_aChannel[dwChannel & 1]; }
  float GetMasterVolume() const { return m_fMaster; }
  zeb2::CSoundInMemoryStreamPlayer* GetPlayer() const { return m_pPlayer; }

  // The background job's body: the pending part of the voice file into its buffer.
  void RunPendingLoad();

 private:
  CVoiceManager();
  bool FindVoice(uint32_t dwVoice, uint32_t* pdwOffset, uint32_t* pdwSize) const;
  void Start(uint32_t dwChannel);
  // A finished background load: its failure clears the waiting channels.
  void SettleLoad();

  zeb2::CSoundDevice* m_pDevice = nullptr;
  zeb2::CSoundInMemoryStreamPlayer* m_pPlayer = nullptr;
  uint8_t* m_pIndex = nullptr;
  uint32_t m_dwIndexSize = 0;
  S_VOICE_CHANNEL m_aChannel[kVoiceChannels];
  float m_fMinDistance = 500.0f;
  float m_fMaxDistance = 10000.0f;
  uint32_t m_dwPendingFile = kVoiceNoFile;
  uint8_t* m_pbyPendingDestination = nullptr;
  uint32_t m_dwPendingOffset = 0;
  uint32_t m_dwPendingSize = 0;
  std::atomic<uint8_t> m_byLoadFailed{0};
  uint8_t m_byBackgroundLoading = 1;
  float m_fMaster = 1.0f;
};

CVoiceManager* GetVoiceManager();
void DestroyVoiceManager();

// Plain play on the first free channel (none free: nothing); mode sets flag 0x10.
bool PlayVoice(uint32_t dwVoice, uint32_t dwMode, float fVolume, float fPan, float fPitch);
// Positional play on the first free channel (velocity 0).
bool PlayVoice3D(uint32_t dwVoice, const float (&vPosition)[4], float fVolume, float fPitch);
// The background job that loads the pending voice.
void LoadVoiceJob();
bool IsVoiceTrackPlaying(uint32_t dwChannel);
