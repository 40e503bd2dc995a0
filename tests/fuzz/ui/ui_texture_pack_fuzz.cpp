// UI texture packs as the 2D layer loads them: the input is an archive entry read
// through the archive by LoadUiTexturePack (one block, unpacked, then the texture
// reader in one pass); the unpacked bytes, when the block is sound, also go through
// the two-pass build. Every set made is released, and the heap and the device must be
// back where they were.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/archive/link_data_block.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/dx9_system.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tools/link_data_writer.h"
#include "ui/resources/ui_texture_pack.h"

namespace {

constexpr uint32_t kPackFileId = 5;
uint32_t g_dwHeapFree = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  fuzz::UseGameHeap();
  fuzz::EnterWorkFolder(pArgc, pArgv);
  fuzz::UseDevice();
  fuzz::Require(CBackgroundJob::GetInstance().Create(), "background job object not created");
  SetLinkDataStartupMode(true);
  g_dwHeapFree = GetGameHeap().GetFreeBytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const fuzz::SResourceMark mark = fuzz::MarkResources();
  CLinkDataWriter writer;
  writer.SetPlain(kPackFileId, std::span<const uint8_t>(pData, nSize));
  writer.Write(".");
  fuzz::Require(GetLinkDataArchive()->Open(), "archive not opened");
  if (zeb2::CDX9TexContext* pSet = LoadUiTexturePack(kPackFileId)) zeb2::CDX9System::ReleaseResource(pSet);
  GetLinkDataArchive()->Close();

  uint32_t dwUnpacked = 0;
  if (GetLinkDataBlockUnpackedSize(pData, nSize, &dwUnpacked) && dwUnpacked != 0 && dwUnpacked <= (16u << 20)) {
    std::vector<uint8_t> abyUnpacked(dwUnpacked);
    if (DecompressLinkDataBlock(pData, nSize, abyUnpacked.data(), abyUnpacked.size()) == ELinkDataBlockResult::Ok) {
      if (zeb2::CDX9TexContext* pSet = BuildUiTextureFromMemory(abyUnpacked.data(), abyUnpacked.size(), true)) {
        zeb2::CDX9System::ReleaseResource(pSet);
      }
    }
  }
  fuzz::Require(GetGameHeap().GetFreeBytes() == g_dwHeapFree, "game heap memory leaked");
  fuzz::RequireResourcesBack(mark, "UI texture pack");
  return 0;
}
