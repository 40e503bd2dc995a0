// The sound-effect driver: wave banks bound to numbered ports and bank slots, a fixed
// pool of voices (one per wave of a playing program, chained behind the program's head
// voice), stealing by priority and age when the pool runs out, and the per-frame
// service that starts created voices, keeps point loops refilled, restores lost
// buffers and frees finished voices. It has no lock of its own: its owner, the
// sound-effect manager, calls it under the manager's lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/sound/core/xol_device_core.h"
#include "engine/sound/core/xol_obj_list.h"
#include "engine/sound/effects/xol_se_drv_dsnd_buf.h"
#include "engine/sound/effects/xol_se_drv_util.h"

constexpr uint32_t kXolSeMaxPorts = 64;
constexpr uint32_t kXolSeMaxBanks = 16;
constexpr uint32_t kXolSeMaxVoices = 128;

// Who started a sound: the sound-effect object's id and its port, bank slot, program
// and user byte (compared together).
struct XolSeOwner {
  uint32_t dwId;
  uint8_t byPort;
  uint8_t bySlot;
  uint8_t byProgram;
  uint8_t byUser;
};
static_assert(sizeof(XolSeOwner) == 8);

struct XolSeDrvStart {
  XolSeOwner owner;
  float fVolume;  // 0..1
  float fPitch;   // octaves
  int32_t lPan;   // hundredths of a decibel; 2D starts only
};

// Voice states.
constexpr uint32_t XOL_SE_VOICE_FINISHED = 0;  // freed at the next update
constexpr uint32_t XOL_SE_VOICE_CREATED = 3;   // waits for the update to start it
constexpr uint32_t XOL_SE_VOICE_PLAYING = 4;

constexpr uint8_t XOL_SE_DIRTY_VOLUME = 0x1;

// One wave of a playing program. The head voice of a chain (the one on the active
// list) also holds what concerns the whole program.
struct XolSeVoice : XolObj {
  XolSeVoice* m_pChain = nullptr;  // next voice of the same program
  XolSeDrvDSndBuf m_Buf;
  // Head voice only.
  int32_t m_lMaster = 0;  // the port's master attenuation
  XolSeOwner m_Owner{};
  uint32_t m_dwState = XOL_SE_VOICE_FINISHED;
  int32_t m_lVolume = 0;  // the start's attenuation
  int32_t m_lPan = 0;
  uint32_t m_dwPitch = 4096;  // frequency ratio x 4096
  uint16_t m_wPriority = 0;
  uint8_t m_nChain = 0;  // voices behind the head
  uint8_t m_byDirty = 0;
};

struct XolSePort {
  uint8_t m_nPort = 0;
  int32_t m_lMaster = 0;
  XolSeBankPair* m_pBanks = nullptr;
  uint8_t m_nNumBank = 0;
  uint8_t m_byDirty = 0;
};

struct XolSeDrvParam {
  uint32_t nNumPort;   // 1..64
  uint32_t nNumBank;   // bank slots per port, 1..16
  uint32_t nNumVoice;  // 1..128
};

class XolSeDriver {
 public:
  XolSeDriver() = default;
  ~XolSeDriver() { Shutdown(); }
  XolSeDriver(const XolSeDriver&) = delete;
  XolSeDriver& operator=(const XolSeDriver&) = delete;

  // Bytes of memory Init needs (16-byte aligned): the voices, the ports and their
  // bank slot tables; never less than the 32-bit layout's
  // ((banks + 3) x ports + voices x 17) x 8, rounded up to 16.
  static size_t GetMemorySize(const XolSeDrvParam& param);

  int32_t Init(XolDevice hDevice, const XolSeDrvParam& param, void* pMemory);
  void Shutdown();

  // Stops every voice playing from the slot at once, then binds the pair (both blocks
  // are needed).
  int32_t BindBank(uint32_t nPort, uint32_t nSlot, const XolSeBankPair& bank);
  int32_t UnbindBank(uint32_t nPort, uint32_t nSlot);
  int32_t GetBank(uint32_t nPort, uint32_t nSlot, XolSeBankPair* pOut) const;

  // Creates the program's voices (they start at the next Update). p3D: a 3D start.
  int32_t Start(const XolSeDrvStart& start, const plat::DS3DBUFFER* p3D);
  int32_t StopOwner(const XolSeOwner& owner);
  int32_t SetOwnerVolume(const XolSeOwner& owner, float fVolume);
  // Right-handed position; applied deferred (the device update commits it).
  int32_t SetOwnerPosition(const XolSeOwner& owner, float x, float y, float z);
  void SetMasterLevel(float fLevel);
  // Zeroes nCount bytes and sets those of the owner ids that still have a voice playing.
  void MarkOwners(uint8_t* pFlags, uint32_t nCount) const;

  // Before the listener commit: pending volume changes.
  void PreUpdate();
  // After the commit: starts created voices, services the others, frees finished ones.
  void Update();

  bool IsInitialised() const { return m_pDSound != nullptr; }
  const XolObjList& GetActiveVoices() const { return m_Active; }
  uint32_t GetFreeVoiceCount() const { return m_Free.GetCount(); }
  float GetMasterLevel() const { return m_fMaster; }

 private:
  XolSePort* FindPort(uint32_t nPort) const;
  bool Steal(uint32_t nNeeded, uint16_t wPriority);
  // Stops every buffer of the chain; true when all stopped.
  static bool StopChain(XolSeVoice* pHead);
  // Releases the chain's buffers and returns its voices to the free list.
  void FreeChain(XolSeVoice* pHead);
  void StartVoice(XolSeVoice* pHead);
  void ServiceVoice(XolSeVoice* pHead);
  void ApplyVolume(XolSeVoice* pHead);
  uint32_t PlayFlagsOf(const XolSeVoice* pHead) const;
  static bool Matches(const XolSeVoice* pHead, const XolSeOwner& owner);

  XolDevice m_hDevice = nullptr;
  XolSeVoice* m_pVoices = nullptr;
  XolSePort* m_pPorts = nullptr;
  uint32_t m_nNumVoice = 0;
  uint32_t m_nNumPort = 0;
  plat::IDirectSound8* m_pDSound = nullptr;
  plat::GUID m_Alg3D{};
  uint32_t m_dwBaseFlags = plat::DSBCAPS_GLOBALFOCUS;
  uint32_t m_dwLocFlags2D = 0;
  uint32_t m_dwLocFlags3D = 0;
  float m_fMaster = 1.0f;
  XolObjList m_Free;
  XolObjList m_Active;  // head voices, oldest first
};
