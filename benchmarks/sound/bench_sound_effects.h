// The sound benchmarks' set-up: engine system, game heap, the headless sound device on
// the virtual clock and an archive of writer-made files in a folder of its own (the
// sound-effect index and data for the ids given, and any further files); the
// sound-effect manager made over them. Everything is released in the reverse order.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "engine/sound/objects/sound_device.h"
#include "engine/system/dx9_system.h"
#include "engine/system/memory_allocator.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "sound/effects/se_manager.h"
#include "tools/link_data_writer.h"
#include "tools/sound/se_data_writer.h"

namespace bench {

class CBenchSoundEffects {
 public:
  // A file of the archive beyond the sound-effect index and data: its id and bytes.
  using File = std::pair<uint32_t, std::vector<uint8_t>>;

  CBenchSoundEffects(const char* pszFolder, const std::vector<uint32_t>& seIds, const std::vector<File>& files = {}) {
    m_bReady = Init(pszFolder, seIds, files);
  }
  ~CBenchSoundEffects() {
    DestroySEManager();
    if (m_pDevice) m_pDevice->Release();
    CloseLinkDataArchive();
    GetGameHeap().ReleaseEngineAllocator();
    GetGameHeap().ForgetRegion();
    while (zeb2::CDX9System* pSystem = zeb2::CDX9System::GetInstance()) zeb2::CDX9System::ReleaseResource(pSystem);
    if (!m_PreviousFolder.empty()) std::filesystem::current_path(m_PreviousFolder);
    if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder);
    plat::UseRealClock();
  }
  CBenchSoundEffects(const CBenchSoundEffects&) = delete;
  CBenchSoundEffects& operator=(const CBenchSoundEffects&) = delete;

  bool IsReady() const { return m_bReady; }
  void Service() { XolDeviceUpdate(m_pDevice->GetLibraryDevice()); }

 private:
  static constexpr size_t kHeapRegionSize = 32u << 20;
  static constexpr size_t kSystemBlockSize = 1u << 20;
  static constexpr uint32_t kPoolSize = 0x800000;

  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  using Block = std::unique_ptr<uint8_t, FreeDeleter>;
  // aligned_alloc takes only sizes that are a multiple of the alignment.
  static Block AllocBlock(size_t n) {
    constexpr size_t kPage = 4096;
    return Block(static_cast<uint8_t*>(std::aligned_alloc(kPage, (n + kPage - 1) / kPage * kPage)));
  }

  bool Init(const char* pszFolder, const std::vector<uint32_t>& seIds, const std::vector<File>& files) {
    plat::UseVirtualClock();
    m_Folder = std::filesystem::temp_directory_path() / (std::string(pszFolder) + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_Folder);
    m_PreviousFolder = std::filesystem::current_path();
    std::filesystem::current_path(m_Folder);
    m_System = AllocBlock(kSystemBlockSize);
    m_Region = AllocBlock(kHeapRegionSize);
    m_Engine = AllocBlock(CGameHeap::kEngineHeapBlockSize + 4096);
    if (!zeb2::CDX9System::Create(m_System.get(), kSystemBlockSize)) return false;
    if (!GetGameHeap().LayRegion(m_Region.get(), kHeapRegionSize)) return false;
    if (!GetGameHeap().InitEngineAllocator(m_Engine.get())) return false;
    const tools::SeDataFiles se = tools::BuildSeDataFiles(tools::SeProgramsForIds(seIds));
    CLinkDataWriter writer;
    writer.SetPlain(tools::kSeIndexFileId, se.index);
    writer.SetPlain(tools::kSeDataFileId, se.data);
    for (const File& file : files) writer.SetPlain(file.first, file.second);
    writer.Write(m_Folder);
    SetLinkDataStartupMode(true);
    if (!OpenLinkDataArchive()) return false;
    m_Pool = AllocBlock(kPoolSize + 0x100000);
    if (!m_Heap.Initialize(m_Pool.get(), kPoolSize + 0x100000, 4, 4, 16)) return false;
    zeb2::S_SOUND_DEVICE_DESC desc{};
    desc.hWnd = reinterpret_cast<plat::HWND>(uintptr_t{0x1000});
    desc.dwCoopLevel = plat::DSSCL_PRIORITY;
    desc.dwSampleRate = 49152;
    desc.wChannels = 2;
    desc.wBitsPerSample = 16;
    desc.dwPoolSize = kPoolSize;
    m_pDevice = zeb2::CSoundDevice::Create(0, desc, &m_Heap);
    if (!m_pDevice) return false;
    CSEManager* pSe = CSEManager::Create();
    return pSe && pSe->Init();
  }

  bool m_bReady = false;
  std::filesystem::path m_Folder;
  std::filesystem::path m_PreviousFolder;
  Block m_System, m_Region, m_Engine, m_Pool;
  zeb2::CMemoryAllocator m_Heap;
  zeb2::CSoundDevice* m_pDevice = nullptr;
};

}  // namespace bench
