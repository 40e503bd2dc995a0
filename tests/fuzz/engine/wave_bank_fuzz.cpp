// Wave banks as the sound-effect manager plays them: a header block and a data block
// (split as wave_bank_seed.h writes them, each in an allocation of exactly its size)
// bound at a slot, every program started 2D and 3D, some with handles whose volume and
// position change, the voices serviced through 30 device updates on the headless
// sound device (the virtual clock moves 16 ms each) and stopped. Every buffer the
// driver made must be gone again afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/sound/core/xol_common.h"
#include "engine/sound/core/xol_device_core.h"
#include "engine/sound/effects/xol_se_manager_core.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

constexpr uint32_t kPort = 1;
constexpr uint32_t kSlot = 1;
constexpr uint32_t kUpdates = 30;
constexpr uint32_t kBatch = 100;  // programs started between stops
constexpr XolSeInitParam kParam{0, 2, 2, 64, 119, 119};

XolDevice g_hDevice = nullptr;
void* g_pDeviceWork = nullptr;
void* g_pManagerWork = nullptr;

std::unique_ptr<uint8_t[]> CopyOf(const uint8_t* pBytes, size_t nBytes) {
  std::unique_ptr<uint8_t[]> p(new uint8_t[nBytes]);
  if (nBytes) std::memcpy(p.get(), pBytes, nBytes);
  return p;
}

void Updates(uint32_t nCount) {
  for (uint32_t i = 0; i < nCount; ++i) {
    plat::AdvanceVirtualClock(16 * (plat::kCounterFrequency / 1000));
    XolDeviceUpdate(g_hDevice);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::UseVirtualClock();
  XolDeviceParam param{};
  param.hWnd = reinterpret_cast<plat::HWND>(uintptr_t{0x1000});
  param.dwCoopLevel = plat::DSSCL_PRIORITY;
  param.dwSampleRate = 49152;
  param.wChannels = 2;
  param.wBitsPerSample = 16;
  g_pDeviceWork = std::aligned_alloc(64, (XolDeviceGetWorkSize(&param) + 63) / 64 * 64);
  fuzz::Require(XolDeviceCreate(&g_hDevice, &param, g_pDeviceWork, XolDeviceGetWorkSize(&param)) == XOL_OK,
                "no sound device");
  g_pManagerWork = std::aligned_alloc(64, (XolSeGetWorkSize(&kParam) + 63) / 64 * 64);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize < 4) return 0;
  const int nLiveBefore = plat::sound::Script().LiveObjectCount();
  uint32_t dwHeader = 0;
  std::memcpy(&dwHeader, pData, 4);
  const size_t nHeader = dwHeader < nSize - 4 ? dwHeader : nSize - 4;
  const size_t nData = nSize - 4 - nHeader;
  const std::unique_ptr<uint8_t[]> pHeader = CopyOf(pData + 4, nHeader);
  const std::unique_ptr<uint8_t[]> pBank = CopyOf(pData + 4 + nHeader, nData);

  XolSeManager hSe = nullptr;
  fuzz::Require(XolSeCreate(&hSe, g_hDevice, &kParam, g_pManagerWork, XolSeGetWorkSize(&kParam)) == XOL_OK,
                "no sound-effect manager");
  const XolSeBankPair pair{pHeader.get(), pBank.get(), static_cast<uint32_t>(nHeader), static_cast<uint32_t>(nData)};
  fuzz::Require(XolSeBindBank(hSe, kPort, kSlot, &pair) == XOL_OK, "the bank was not bound");

  // The programs a start record can name.
  uint32_t nPrograms = 256;
  if (nHeader >= 4) {
    uint16_t wCount = 0;
    std::memcpy(&wCount, pHeader.get() + 2, 2);
    nPrograms = wCount < 256 ? wCount + 1u : 256u;  // one past the count too
  }
  for (uint32_t nFirst = 0; nFirst < nPrograms; nFirst += kBatch) {
    std::vector<uint32_t> handles;
    for (uint32_t p = nFirst; p < nPrograms && p < nFirst + kBatch; ++p) {
      const auto byProgram = static_cast<uint8_t>(p);
      const XolSePlayParam play{kPort, kSlot, byProgram, 0, 0.8f, (p % 3) * 0.5f - 0.5f, (p % 5) * 0.5f - 1.0f};
      const XolSePlay3DParam play3D{kPort, kSlot, byProgram, 0, 1.0f, 0.0f, {1, 2, 3, 0}, {0, 0, 1, 0}, 1.0f, 80.0f};
      uint32_t h2D = 0, h3D = 0;
      XolSePlay(hSe, &play, p % 2 ? &h2D : nullptr);
      XolSePlay3D(hSe, &play3D, p % 2 ? nullptr : &h3D);
      if (h2D) handles.push_back(h2D);
      if (h3D) handles.push_back(h3D);
    }
    Updates(kUpdates / 2);
    for (uint32_t h : handles) {
      XolSeSetVolume(hSe, h, 0.5f);
      XolSeSetParam(hSe, h, -4.0f, 0.0f, 2.0f);
    }
    XolSeSetMasterVolume(hSe, 0.7f);
    Updates(kUpdates - kUpdates / 2);
    XolSeStopPort(hSe, kPort);
    for (uint32_t h : handles) XolSeRelease(hSe, h);
    Updates(1);
    fuzz::Require(hSe->GetObjectsInUse() == 0, "stopped sounds kept their objects");
  }
  XolSeDestroy(hSe);
  fuzz::Require(plat::sound::Script().LiveObjectCount() == nLiveBefore, "buffers outlived their bank");
  return 0;
}
