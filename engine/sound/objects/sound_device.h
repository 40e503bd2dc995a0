// The engine's sound device: one library device and a private sound pool laid over the
// memory that follows the object, in which every other sound object lives. It makes
// the players and reads the containers; every object it makes returns to it when
// destroyed. Devices are kept in a table by index under the engine's resource lock: a
// second creation for an index adds a reference to the device there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/sound/player/xol_ims_player.h"
#include "engine/sound/player/xol_str_player.h"
#include "engine/sound/core/xol_device_core.h"
#include "engine/sound/effects/xol_se_manager_core.h"
#include "engine/system/resource.h"
#include "engine/system/safe_memory_allocator.h"

namespace zeb2 {

class IInputStream;
class CSoundEffectManager;
class CSoundStreamPlayer;
class CSoundInMemoryStreamPlayer;
class CSoundBankBlock;
class CSoundBankHeaderData;
class CSoundBankData;
class CSoundStreamset;

struct S_SOUND_DEVICE_DESC {
  XolDevice hDevice;          // an existing library device, or null to create one
  plat::HWND hWnd;
  const plat::GUID* pDevice;  // null: the default device
  uint32_t dwCoopLevel;
  uint32_t dwSampleRate;
  uint16_t wChannels;
  uint16_t wBitsPerSample;
  uint32_t dwPoolSize;        // bytes of the sound pool
};

constexpr uint32_t kSoundDeviceSlots = 4;
constexpr uint32_t kSoundStreamRingSize = 0x80000;

class CSoundDevice final : public CResource {
 public:
  // The device of the index, new (count 1) or with one more reference; null on failure
  // or for an index outside the table.
  static CSoundDevice* Create(uint32_t nIndex, const S_SOUND_DEVICE_DESC& desc, IMemoryAllocator* pAllocator);
  // The device in the table at the index, without a reference; null when there is none.
  static CSoundDevice* Find(uint32_t nIndex);
  // Destroys the library device when this object made it, clears the table slot and
  // returns the block to its allocator.
  void Destroy() override;

  CSoundEffectManager* CreateSoundEffectManager(const XolSeInitParam& param);
  CSoundStreamPlayer* CreateStreamPlayer();
  CSoundInMemoryStreamPlayer* CreateInMemoryStreamPlayer(uint32_t nTracks);
  CSoundBankHeaderData* ReadBankHeader(IInputStream* pStream);
  CSoundBankData* ReadBankData(IInputStream* pStream);
  CSoundStreamset* ReadStreamsetFromFile(IInputStream* pStream, const char* pszPath);
  CSoundStreamset* ReadStreamsetFromMemory(IInputStream* pStream, const void* pMemory, uint32_t dwSize);

  XolDevice GetLibraryDevice() const { return m_hDevice; }
  bool OwnsLibraryDevice() const { return m_bOwnsDevice != 0; }
  CSafeMemoryAllocator* GetPool() { return &m_Pool; }
  // Frees the stream sets whose files no stream thread reads any more.
  void CollectStreamsets();

 private:
  friend class CSoundBankBlock;
  friend class CSoundStreamset;
  friend class CSoundEffectManager;
  friend class CSoundStreamPlayer;
  friend class CSoundInMemoryStreamPlayer;

  CSoundDevice() = default;
  ~CSoundDevice() override = default;

  template <class T>
  T* ReadBank(IInputStream* pStream, uint32_t dwMagic);
  CSoundStreamset* ReadStreamset(IInputStream* pStream, const char* pszPath, const void* pMemory, uint32_t dwSize);
  void FreeToPool(void* pMemory);
  void WaitForStreamset(CSoundStreamset* pSet);

  IMemoryAllocator* m_pAllocator = nullptr;
  CSafeMemoryAllocator m_Pool;
  XolDevice m_hDevice = nullptr;
  uint8_t m_byIndex = 0;
  uint8_t m_bOwnsDevice = 0;
  XolStrCreateParam m_StreamParam{};
  XolImsParam m_ImsParam{};
  CSoundStreamset* m_pWaitingSets = nullptr;
};

}  // namespace zeb2
