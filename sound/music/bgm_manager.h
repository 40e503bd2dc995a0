// The music manager: one music stream at a time from the loose music link file
// ".\bgm\BGMLink.g1l" through one stream player. Screens and the battle post requests;
// the frame step starts them once the stream has stopped, notices music that ended by
// itself and starts the looping pieces again; the battle's pause saves and resumes the
// music; the archive's reads hold the stream after letting it buffer.
//
// Music ids 0 to 39; -1 none. Main thread, except SuspendForFileRead, which the
// reading thread calls (its waits service the device only on the main thread).
#pragma once

#include <cstdint>

namespace zeb2 {
class CSoundDevice;
class CSoundStreamPlayer;
class CSoundStreamset;
}  // namespace zeb2

inline constexpr int32_t kBgmCount = 40;
inline constexpr float kBgmScreenVolume = 0.563f;
inline constexpr uint32_t kBgmLinkHeadSize = 184;
inline constexpr char kBgmLinkPath[] = ".\\bgm\\BGMLink.g1l";

// Record flags.
inline constexpr uint8_t kBgmFlagLoop = 0x1;
inline constexpr uint8_t kBgmFlagResume = 0x8;  // the start value is a fraction of the length

struct S_BGM_RECORD {
  int32_t nId;
  float fVolume;
  float fPitch;
  uint32_t dwFadeIn;  // ms
  uint8_t byFlags;
  uint32_t dwStart;  // 0, or with kBgmFlagResume the bits of a float fraction
};

struct S_BGM_SAVED {
  int32_t nId;
  float fVolume;
  float fPitch;
  uint8_t byLoop;
  float fPosition;  // fraction 0 to 1 of the length
};

class CBGMManager {
 public:
  virtual ~CBGMManager();
  // Made in the game heap (16-byte aligned) when it has room; the global pointer is set.
  static CBGMManager* Create();
  // The stream player and the link file's stream set. Needs the sound device; any
  // failure leaves no stream set, and requests then play nothing.
  bool Init();
  void Release();

  void Request(int32_t nId, bool bLoop, float fVolume = kBgmScreenVolume, float fPitch = 0.0f,
               uint32_t dwFadeIn = 0);
  void Update();
  void Stop(uint32_t dwFadeMs);
  void SaveAndStop();
  void ResumeSaved();
  void SuspendForFileRead();
  // The hold SuspendForFileRead took, given back.
  void ResumeAfterFileRead();
  // Services the device until the stream stops (at most 10,000 steps of 1 ms).
  void WaitStopped();
  void SetVolume(float fVolume, uint32_t dwFadeMs);

  bool IsPlaying() const;
  uint32_t GetStatus() const;
  int32_t GetCurrentId() const;
  bool HasStreamset() const { return m_pLinkSet != nullptr; }
  const S_BGM_RECORD& GetCurrent() const { return m_Current; }
  const S_BGM_RECORD& GetPending() const { return m_Pending; }
  const S_BGM_SAVED& GetSaved() const { return m_Saved; }
  int32_t GetLastStartedId() const { return m_nLastStarted; }
  zeb2::CSoundStreamPlayer* GetPlayer() const { return m_pPlayer; }

 private:
  CBGMManager();
  static S_BGM_RECORD EmptyRecord();
  static S_BGM_SAVED EmptySaved();
  // One service step of the device on the main thread, then a sleep.
  void ServiceAndSleep(uint32_t dwMs) const;

  zeb2::CSoundDevice* m_pDevice = nullptr;
  zeb2::CSoundStreamPlayer* m_pPlayer = nullptr;
  zeb2::CSoundStreamset* m_pLinkSet = nullptr;
  S_BGM_RECORD m_Current;
  S_BGM_RECORD m_Pending;
  uint8_t* m_pbyHead = nullptr;
  S_BGM_SAVED m_Saved;
  int32_t m_nLastStarted = -1;
  uint32_t m_dwStartTick = 0;
  uint32_t m_dwMainThread = 0;
  bool m_bStopAsked = false;  // a stop was asked since the last start
};

CBGMManager* GetBGMManager();
// Releases and deletes the manager; the global pointer becomes null.
void DestroyBGMManager();

// The fill levels of the stream ring at which a file read's hold is taken at once, and
// the one a wait for it must pass, by music id.
void GetBGMHoldThresholds(int32_t nId, float* pfAtOnce, float* pfWaitFor);

// Bit 0x1 of the stream player's status.
bool IsBGMPlaying();
// The current record's id while the music plays, else -1.
int32_t GetCurrentBGM();
