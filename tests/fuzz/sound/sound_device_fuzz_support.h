// The headless sound device the sound targets play on, over a heap of its own made once
// per process, and the check that a run gave back what it took of the game heap and of
// the device's sound pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/core/game_heap.h"
#include "engine/sound/objects/sound_device.h"
#include "engine/system/memory_allocator.h"
#include "platform/sound.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace fuzz {

class CFuzzSoundDevice {
 public:
  // Makes the device with a pool of dwPoolSize bytes (aborts when it cannot), then marks
  // the game heap's free bytes and the pool's used bytes that every run must come back
  // to: called last in LLVMFuzzerInitialize, after the game heap is laid.
  void Start(uint32_t dwPoolSize) {
    const size_t nRegion = size_t{dwPoolSize} + 0x100000;
    m_pRegion = static_cast<uint8_t*>(std::aligned_alloc(64, nRegion));
    Require(m_pRegion && m_Heap.Initialize(m_pRegion, nRegion, 4, 4, 16), "sound heap");
    zeb2::S_SOUND_DEVICE_DESC desc{};
    desc.hWnd = reinterpret_cast<plat::HWND>(uintptr_t{0x1000});
    desc.dwCoopLevel = plat::DSSCL_PRIORITY;
    desc.dwSampleRate = 49152;
    desc.wChannels = 2;
    desc.wBitsPerSample = 16;
    desc.dwPoolSize = dwPoolSize;
    m_pDevice = zeb2::CSoundDevice::Create(0, desc, &m_Heap);
    Require(m_pDevice != nullptr, "sound device");
    m_dwHeapFree = GetGameHeap().GetFreeBytes();
    m_dwPoolUsed = m_pDevice->GetPool()->GetUsedSize();
  }

  // The device's own step, as a frame gives it.
  void Service() { XolDeviceUpdate(m_pDevice->GetLibraryDevice()); }

  // Aborts when the run kept memory of the game heap or of the sound pool.
  void RequireNothingKept() {
    Require(GetGameHeap().GetFreeBytes() == m_dwHeapFree, "game heap memory leaked");
    m_pDevice->CollectStreamsets();
    Require(m_pDevice->GetPool()->GetUsedSize() == m_dwPoolUsed, "sound pool memory leaked");
  }

 private:
  uint8_t* m_pRegion = nullptr;
  zeb2::CMemoryAllocator m_Heap;
  zeb2::CSoundDevice* m_pDevice = nullptr;
  uint32_t m_dwHeapFree = 0;
  uint32_t m_dwPoolUsed = 0;
};

}  // namespace fuzz
