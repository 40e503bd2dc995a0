// The game-data archive as the game opens and loads it: both files written into the
// working folder, the index read by CLinkDataArchive, then entries loaded whole into
// the game heap and plain ones in part into a buffer of the caller, compressed ones
// through the file workers.
//
// Input: a little-endian u32 n, then n bytes of "LINKDATA_RU.IDX", then the rest as
// "LINKDATA_RU.BIN" (n is cut to what the input holds).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "app/core/background_job.h"
#include "app/archive/file_retry_host.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tests/fuzz/app/quit_on_wait_host.h"

namespace {

// Entries loaded per run; the rest of a large index adds nothing but time.
constexpr uint32_t kMaxLoads = 24;

fuzz::CQuitOnWaitHost g_Host;
uint32_t g_dwHeapFree = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  fuzz::UseGameHeap();
  fuzz::EnterWorkFolder(pArgc, pArgv);
  fuzz::Require(CBackgroundJob::GetInstance().Create(), "background job object not created");
  SetFileRetryHost(&g_Host);
  // No pause between the chunks of a plain entry, as during the game's start-up.
  SetLinkDataStartupMode(true);
  // The game's start-up: an archive (empty here) and the file workers.
  const std::vector<uint8_t> abyEmptyIndex(kLinkDataIndexTableSize, 0);
  fuzz::WriteFile(kLinkDataIndexFileName, abyEmptyIndex);
  fuzz::WriteFile(kLinkDataDataFileName, {});
  fuzz::Require(OpenLinkDataArchive(), "archive not opened");
  GetLinkDataArchive()->Close();
  g_dwHeapFree = GetGameHeap().GetFreeBytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const size_t nIndex = std::min<size_t>(fuzz::PeekU32(pData, nSize, 0), nSize > 4 ? nSize - 4 : 0);
  const uint8_t* pIndex = nSize > 4 ? pData + 4 : pData;
  fuzz::WriteFile(kLinkDataIndexFileName, std::span<const uint8_t>(pIndex, nIndex));
  fuzz::WriteFile(kLinkDataDataFileName, std::span<const uint8_t>(pIndex + nIndex, nSize - std::min(nSize, nIndex + 4)));

  CLinkDataArchive* pArchive = GetLinkDataArchive();
  g_Host.Reset();
  if (pArchive->Open()) {
    uint32_t dwLoads = 0;
    for (uint32_t dwId = 0; dwId < kLinkDataFileCount && dwLoads < kMaxLoads; ++dwId) {
      const uint32_t dwSize = pArchive->GetFileSize(dwId);
      if (dwSize == 0) continue;
      ++dwLoads;
      g_Host.Reset();
      CLoadedFile file;
      if (file.Load(dwId) != nullptr) {
        // What a reader of the entry does with it: every byte is there to read.
        uint32_t dwSum = 0;
        for (uint32_t i = 0; i < dwSize; ++i) dwSum += file.m_pbyData[i];
        (void)dwSum;
      }
      file.Release();

      // A part of the entry into the caller's buffer of exactly that size.
      const uint32_t dwOffset = dwSize / 3;
      const uint32_t dwLength = std::min<uint32_t>(dwSize - dwOffset, 4096);
      std::vector<uint8_t> abyPart(dwLength);
      g_Host.Reset();
      uint8_t* pPart = pArchive->Load(dwId, abyPart.data(), dwOffset, dwLength);
      fuzz::Require(pPart == nullptr || pPart == abyPart.data(), "a load into a buffer answered another address");
    }
  }
  pArchive->Close();
  fuzz::Require(GetGameHeap().GetFreeBytes() == g_dwHeapFree, "game heap memory leaked");
  return 0;
}
