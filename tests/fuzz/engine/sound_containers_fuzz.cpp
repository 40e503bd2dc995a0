// The sound containers as the engine's sound device reads them (inputs as
// sound_container_seed.h writes them): a "_HBW" and a "_DBW" container each read from
// a stream over exactly its bytes, and an "_L1G" stream set read from memory over the
// rest of the input. What reads back is used: the bank pair is bound to a sound-effect
// manager and every program started; every stream of the set is played on the stream
// player, and the first on the in-memory stream player, for 20 device updates (16 ms of
// the virtual clock each). After the objects are released the sound pool's used bytes
// are back at their baseline and every buffer is gone.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/sound/objects/sound_containers.h"
#include "engine/sound/objects/sound_device.h"
#include "engine/sound/objects/sound_players.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/memory_allocator.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

constexpr uint32_t kPoolSize = 0x400000;
constexpr uint32_t kUpdates = 20;
constexpr uint32_t kMaxStreams = 8;
constexpr uint32_t kMaxPrograms = 64;

constexpr size_t kRegionSize = kPoolSize + 0x100000;
// Kept for the process's life (never freed, so the device in it stays reachable).
uint8_t* g_pRegion = nullptr;
zeb2::CMemoryAllocator g_Heap;
zeb2::CSoundDevice* g_pDevice = nullptr;

void Updates() {
  for (uint32_t i = 0; i < kUpdates; ++i) {
    XolDeviceUpdate(g_pDevice->GetLibraryDevice());
    plat::Sleep(16);
  }
}

std::unique_ptr<uint8_t[]> CopyOf(const uint8_t* pBytes, size_t nBytes) {
  std::unique_ptr<uint8_t[]> p(new uint8_t[nBytes ? nBytes : 1]);
  if (nBytes) std::memcpy(p.get(), pBytes, nBytes);
  return p;
}

}  // namespace

// libvorbisfile 1.3.7 (Debian 12) loses a few bytes of its own when ov_open_callbacks
// fails part way through some damaged headers; the loader cannot free them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::UseVirtualClock();
  g_pRegion = static_cast<uint8_t*>(std::aligned_alloc(64, kRegionSize));
  fuzz::Require(g_pRegion && g_Heap.Initialize(g_pRegion, kRegionSize, 4, 4, 16), "no heap");
  zeb2::S_SOUND_DEVICE_DESC desc{};
  desc.hWnd = reinterpret_cast<plat::HWND>(uintptr_t{0x1000});
  desc.dwCoopLevel = plat::DSSCL_PRIORITY;
  desc.dwSampleRate = 49152;
  desc.wChannels = 2;
  desc.wBitsPerSample = 16;
  desc.dwPoolSize = kPoolSize;
  g_pDevice = zeb2::CSoundDevice::Create(0, desc, &g_Heap);
  fuzz::Require(g_pDevice != nullptr, "no sound device");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize < 8 || nSize > 0x1000000) return 0;
  const uint32_t dwPoolBefore = g_pDevice->GetPool()->GetUsedSize();
  const int nLiveBefore = plat::sound::Script().LiveObjectCount();
  const size_t nHbw = std::min<size_t>(fuzz::PeekU32(pData, nSize, 0), nSize - 8);
  const size_t nDbw = std::min<size_t>(fuzz::PeekU32(pData, nSize, 4), nSize - 8 - nHbw);
  const size_t nSet = nSize - 8 - nHbw - nDbw;
  // Each part in an allocation of exactly its size, so that a read past it is seen.
  const std::unique_ptr<uint8_t[]> pHbw = CopyOf(pData + 8, nHbw);
  const std::unique_ptr<uint8_t[]> pDbw = CopyOf(pData + 8 + nHbw, nDbw);
  const std::unique_ptr<uint8_t[]> pSetBytes = CopyOf(pData + 8 + nHbw + nDbw, nSet);

  zeb2::CByteArrayInputStream hbw;
  zeb2::CByteArrayInputStream dbw;
  zeb2::CByteArrayInputStream set;
  hbw.Open(pHbw.get(), 0, static_cast<uint32_t>(nHbw));
  dbw.Open(pDbw.get(), 0, static_cast<uint32_t>(nDbw));
  set.Open(pSetBytes.get(), 0, static_cast<uint32_t>(nSet));
  zeb2::CSoundBankHeaderData* pHeader = g_pDevice->ReadBankHeader(&hbw);
  zeb2::CSoundBankData* pData2 = g_pDevice->ReadBankData(&dbw);
  zeb2::CSoundStreamset* pSet =
      g_pDevice->ReadStreamsetFromMemory(&set, pSetBytes.get(), static_cast<uint32_t>(nSet));
  if (pSet) fuzz::Require(pSet->GetHeadSize() <= nSet, "a set head past its bytes");

  if (pHeader && pData2) {
    zeb2::CSoundEffectManager* pManager = g_pDevice->CreateSoundEffectManager({0, 1, 1, 16, 8, 8});
    fuzz::Require(pManager != nullptr, "no sound-effect manager");
    if (pManager->SetBank(0, 0, pHeader, pData2)) {
      uint32_t nPrograms = kMaxPrograms;
      if (pHeader->GetPayloadSize() >= 4) {
        uint16_t wCount = 0;
        std::memcpy(&wCount, static_cast<const uint8_t*>(pHeader->GetPayload()) + 2, 2);
        nPrograms = std::min<uint32_t>(wCount + 1u, kMaxPrograms);
      }
      for (uint32_t p = 0; p < nPrograms; ++p) {
        const XolSePlayParam play{0, 0, static_cast<uint8_t>(p), 0, 0.8f, 0.0f, 0.0f};
        XolSePlay(pManager->GetHandle(), &play, nullptr);
      }
      Updates();
    }
    pManager->Release();
  }
  if (pSet) {
    zeb2::CSoundStreamPlayer* pStream = g_pDevice->CreateStreamPlayer();
    zeb2::CSoundInMemoryStreamPlayer* pVoices = g_pDevice->CreateInMemoryStreamPlayer(2);
    fuzz::Require(pStream && pVoices, "no stream players");
    const uint32_t nStreams = std::min(pSet->GetStreamCount(), kMaxStreams);
    for (uint32_t i = 0; i <= nStreams; ++i) {  // one past the count too
      zeb2::CSoundStreamset* pKept = pStream->GetStreamset();
      const bool bPlayed = pStream->Play(pSet, i, {0, 1.0f, 0.0f, 0, 0, 0});
      fuzz::Require(bPlayed == (i < pSet->GetStreamCount() && pSet->GetEntryOffset(i, nullptr)),
                    "a play of a stream the set cannot hold");
      fuzz::Require(bPlayed || pStream->GetStreamset() == pKept, "a refused play changed the kept set");
      if (i == 0) pVoices->Play(pSet, 0, {0, 1.0f, 0.0f, 0, 0, 0.0f}, nullptr);
      Updates();
    }
    pStream->Release();
    pVoices->Release();
    fuzz::Require(pSet->GetRefCount() == 1, "a player kept its set");
  }
  if (pHeader) pHeader->Release();
  if (pData2) pData2->Release();
  if (pSet) pSet->Release();
  fuzz::Require(g_pDevice->GetPool()->GetUsedSize() == dwPoolBefore, "the sound pool did not get its bytes back");
  fuzz::Require(plat::sound::Script().LiveObjectCount() == nLiveBefore, "a buffer outlived its player");
  return 0;
}
