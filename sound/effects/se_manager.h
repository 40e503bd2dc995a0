// The game's sound-effect manager: turns a sound-effect id into a wave of a bound bank,
// decides whether a request may play now (game mode, per-id count, cooldown), starts
// it through the engine's sound-effect manager and keeps a table of what it started,
// so that it can fade, mute and stop those sounds and notice when they end. Every
// layer plays its sound effects through PlaySE and PlaySE3D.
//
// Ids 0 to 1341 (1342 none); 316 + 19 x character (0-53) + situation (0-18) are the
// characters' cries. Main thread only; no allocation when a sound plays.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeb2 {
class CSoundDevice;
class CSoundEffectManager;
}  // namespace zeb2

inline constexpr uint32_t kSeIdCount = 1342;
inline constexpr uint32_t kSeIdNone = 1342;
inline constexpr uint32_t kSeCryFirst = 316;
inline constexpr uint32_t kSeCryCharacters = 54;
inline constexpr uint32_t kSeCrySituations = 19;
inline constexpr uint32_t kSeBankCount = 67;
inline constexpr uint32_t kSePorts = 6;
inline constexpr uint32_t kSeBankSlots = 16;
inline constexpr uint32_t kSePlayingEntries = 128;
inline constexpr uint32_t kSePendingEntries = 80;
inline constexpr uint32_t kSeCooldownCount = 449;
inline constexpr uint8_t kSeUserByte = 60;
inline constexpr float kSeMaxDistance = 50000.0f;

// Request flags.
inline constexpr uint32_t kSeFlagUrgent = 0x1;          // no count limit; may evict another sound
inline constexpr uint32_t kSeFlagIgnoreCooldown = 0x2;

struct S_SE_REQUEST {
  uint32_t dwId;
  float fVolume;  // 0 to 1
  uint8_t byUser;
  float fPitch;  // octaves
  uint32_t dwFlags;
  uint32_t* pdwHandle;  // receives the handle, 0 when nothing started; may be null
  float fPan;           // -1 left to 1 right
};

struct S_SE_REQUEST_3D {
  uint32_t dwId;
  float fVolume;
  uint8_t byUser;
  float fPitch;
  uint32_t dwFlags;
  uint32_t* pdwHandle;
  float vPosition[4];  // world units, the fourth 1
  float vVelocity[4];
};

// The cry's character (0-53) and situation (0-18) of an id; 54 and 19 for an id that
// is no cry.
uint32_t GetCryCharacter(uint32_t dwId);
uint32_t GetCrySituation(uint32_t dwId);
// Frames a fading id rises over when it starts and falls over when it is stopped
// softly; both 0 for every other id.
void GetSEFadeFrames(uint32_t dwId, uint32_t* pdwFadeIn, uint32_t* pdwFadeOut);
bool IsSEFading(uint32_t dwId);
bool IsLoopSE(uint32_t dwId);

// Where a bank is bound: its port and bank slot (cry banks: port only, any free slot).
struct S_SE_BANK_PLACE {
  uint8_t byPort;
  uint8_t bySlot;
  uint16_t wFirstId;
  uint16_t wLastId;
};
// The fixed places of banks 0 to 12; false for a cry bank or a bank past 66.
bool GetSEBankPlace(uint32_t dwBank, S_SE_BANK_PLACE* pPlace);

class CSEManager {
 public:
  // One started sound.
  struct S_PLAYING {
    uint32_t dwHandle;  // 0: free
    uint16_t wIdMarks;  // bits 0-13 the id, 14 positional, 15 protected
    uint8_t byFadeOut;
    uint8_t byFadeOutLength;
    float fBaseVolume;
    uint8_t byFadeIn;
    uint8_t byFadeInLength;
  };
  static constexpr uint16_t kMarkPositional = 0x4000;
  static constexpr uint16_t kMarkProtected = 0x8000;
  static constexpr uint16_t kIdMask = 0x3FFF;

  // A request waiting to be played again after an eviction.
  struct S_PENDING {
    uint32_t dwCountdown;  // 0: free
    uint8_t byKind;        // 0 plain, 1 positional
    union {
      S_SE_REQUEST plain;
      S_SE_REQUEST_3D positional;
    } request;
  };

  virtual ~CSEManager();

  // Made in the game heap (16-byte aligned) when it has room; the global pointer is set.
  static CSEManager* Create();
  // The engine manager, the index file, the tables, then the banks bound for the whole
  // game. Needs the sound device; false without it (requests then play nothing).
  bool Init();
  // Clears every bound place, frees the index image and releases the engine manager.
  void Release();

  bool Play(const S_SE_REQUEST& request);
  bool Play3D(const S_SE_REQUEST_3D& request);
  // Whether the request may play now (mode gate, per-id count, cooldown).
  bool CanPlay(uint32_t dwId, uint32_t dwFlags) const;
  // Port, bank slot, program and distances of an id; false for an id past 1341 or one
  // whose bank is not bound.
  bool ResolveId(uint32_t dwId, uint32_t* pdwPort, uint32_t* pdwSlot, uint32_t* pdwProgram) const;
  void GetSE3DDistances(uint32_t dwId, float* pfMin, float* pfMax) const;

  bool Stop(uint32_t dwHandle, bool bImmediate);
  bool SetParam(const float (&vPosition)[4], uint32_t dwHandle);
  uint32_t CountPlaying(uint32_t dwId) const;

  void UpdatePlaying();
  void UpdatePending();
  void StartCooldown(uint32_t dwId);
  void TickCooldowns();

  // Menu control; ids 0 to 16 are exempt.
  void MuteGameSounds();
  void UnmuteGameSounds();
  void StopGameSounds();
  void FadeOutGameSounds();

  bool LoadBank(uint32_t dwPort, uint32_t dwSlot, uint32_t dwBank);
  bool BindCharacterBank(uint32_t dwBank);
  bool ReleaseCharacterBank(uint32_t dwBank);
  void ReleasePortBanks(uint32_t dwPort);
  void ClearBankPlace(uint32_t dwPort, uint32_t dwSlot);
  void BindInitialBanks();

  bool SetVolume(uint32_t dwHandle, float fVolume);
  bool IsPlaying(uint32_t dwHandle) const;
  void StopAll();
  void SetMasterVolume(float fVolume);

  // Read by tests and the battle's sound manager.
  const S_PLAYING& GetEntry(uint32_t nEntry) const { return m_aPlaying[nEntry]; }
  const S_PENDING& GetPending(uint32_t nEntry) const { return m_aPending[nEntry]; }
  int32_t GetBankAt(uint32_t dwPort, uint32_t dwSlot) const;
  uint8_t GetCooldown(uint32_t dwId) const;
  bool IsMuted() const { return m_dwMuted != 0; }
  bool IsReady() const { return m_pEngine != nullptr; }

 private:
  CSEManager();
  int32_t FindEntry(uint32_t dwHandle) const;
  int32_t CooldownIndex(uint32_t dwId) const;
  bool Evict(uint32_t dwPlainLimit, uint32_t dwPositionalLimit, bool bPositional);
  bool StorePending(uint8_t byKind, const void* pRequest, size_t nSize);
  int32_t Enter(uint32_t dwHandle, uint32_t dwId, uint16_t wMarks, float fVolume);
  void FadeOutEntry(S_PLAYING& entry, uint32_t dwFrames);
  void StopEntryNow(S_PLAYING& entry);
  void SetEntryVolume(const S_PLAYING& entry, float fVolume);
  static void FreeEntry(S_PLAYING& entry);

  zeb2::CSoundDevice* m_pDevice = nullptr;
  zeb2::CSoundEffectManager* m_pEngine = nullptr;
  uint8_t* m_pIndex = nullptr;
  uint32_t m_dwIndexSize = 0;
  int32_t m_anBank[kSePorts][kSeBankSlots];
  S_PLAYING m_aPlaying[kSePlayingEntries];
  S_PENDING m_aPending[kSePendingEntries];
  uint8_t m_abyCooldown[kSeCooldownCount];
  uint32_t m_dwMuted = 0;
};

CSEManager* GetSEManager();
// Releases and deletes the manager; the global pointer becomes null.
void DestroySEManager();

// The free functions every layer plays through (user byte 60). The positional play
// and the playing check that the layers below call are the battle sound services'
// PlaySE3D and IsSEPlaying, which reach PlaySEPositional and IsSEHandlePlaying here
// through the registered services.
bool PlaySE(uint32_t dwId, float fVolume = 1.0f, uint32_t dwFlags = 0, uint32_t* pdwHandle = nullptr,
            float fPan = 0.0f, float fPitch = 0.0f);
// Velocity 0.
bool PlaySEPositional(const float (&vPosition)[4], uint32_t dwId, uint32_t dwFlags = 0,
                      uint32_t* pdwHandle = nullptr, float fVolume = 1.0f, float fPitch = 0.0f);
bool SetSEVolume(uint32_t dwHandle, float fVolume);
bool IsSEHandlePlaying(uint32_t dwHandle);
void StopAllSE();
// The frame step: fades and ends, the pending countdown, the cooldowns.
void UpdateSoundEffects();
