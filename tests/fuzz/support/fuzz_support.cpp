/*
 * Sets up, once per process, the surroundings in which the fuzz targets run, and measures whether
 * a run gave back what it took. The set-up functions remember their result in globals and return
 * early when called again; the game heap and the device both bring up the engine system first.
 * MarkResources takes a snapshot that RequireResourcesBack later compares with a new one. A step
 * that does not hold ends in Fail, which aborts the process.
 */
#include "tests/fuzz/support/fuzz_support.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/game_heap.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/system/safe_memory_allocator.h"
#include "engine/render/dx9_formats.h"
#include "platform/gfx.h"
#include "platform/headless/gfx_log.h"

namespace fuzz {

namespace {

constexpr size_t kSystemBlockSize = 4u << 20;

// The process's pieces stay until exit; these hold them so LeakSanitizer sees them
// reachable.
uint8_t* g_pSystemBlock = nullptr;
uint8_t* g_pHeapRegion = nullptr;
uint8_t* g_pEngineBlock = nullptr;
// Create is given the address of this, so it is held here rather than on the stack of UseDevice.
zeb2::S_DX9_GD_CREATE_PARAM g_DeviceParam{};
zeb2::CDX9GraphicsDevice* g_pDevice = nullptr;
std::string g_WorkFolder;

// Steps out of the folder before deleting it, since EnterWorkFolder may have made it the current
// one. Errors of both steps go into the error code and are ignored, as the process is ending.
void RemoveWorkFolder() {
  if (g_WorkFolder.empty()) return;
  std::error_code error;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), error);
  std::filesystem::remove_all(g_WorkFolder, error);
}

// aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up to
// whole 4096-byte units: 5000 becomes 8192. The caller never gets null.
uint8_t* AllocBlock(size_t nSize) {
  auto* p = static_cast<uint8_t*>(std::aligned_alloc(4096, (nSize + 4095) / 4096 * 4096));
  Require(p != nullptr, "no memory for the fuzz environment");
  return p;
}

}  // namespace

void Fail(const char* pszWhat) {
  std::fprintf(stderr, "fuzz target: %s\n", pszWhat);
  std::fflush(stderr);
  // abort runs no exit handlers, so RemoveWorkFolder is not called on this path.
  std::abort();
}

void UseEngineSystem() {
  // Asks the engine itself and not g_pSystemBlock, so a system that was created elsewhere is
  // accepted too.
  if (zeb2::CDX9System::GetInstance() != nullptr) return;
  g_pSystemBlock = AllocBlock(kSystemBlockSize);
  Require(zeb2::CDX9System::Create(g_pSystemBlock, kSystemBlockSize) != nullptr, "engine system not created");
}

void UseGameHeap(size_t nRegionBytes) {
  UseEngineSystem();
  // A later call with another size stops here; laying a second region would pull the heap from
  // under blocks still in use.
  if (g_pHeapRegion != nullptr) return;
  g_pHeapRegion = AllocBlock(nRegionBytes);
  g_pEngineBlock = AllocBlock(CGameHeap::kEngineHeapBlockSize + 4096);
  Require(GetGameHeap().LayRegion(g_pHeapRegion, nRegionBytes), "game heap not laid");
  Require(GetGameHeap().InitEngineAllocator(g_pEngineBlock), "engine allocator not made");
}

zeb2::CDX9GraphicsDevice* UseDevice() {
  if (g_pDevice != nullptr) return g_pDevice;
  UseEngineSystem();
  plat::GfxResetHostConfig();
  // No window is opened here; the handle is just a non-zero number.
  const auto hWindow = reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000));
  g_DeviceParam = *zeb2::MakeDeviceCreateParam(
      hWindow, hWindow, plat::D3DCREATE_MULTITHREADED | plat::D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr);
  g_pDevice = zeb2::CDX9GraphicsDevice::Create(nullptr, &g_DeviceParam, zeb2::CDX9System::GetInstance());
  Require(g_pDevice != nullptr, "device object not created");
  // A small picture: every clear of a scene fills it pixel by pixel.
  const zeb2::S_DX9_GD_DISPLAY_MODE mode{64, 64, 2, zeb2::kDX9FormatA8R8G8B8, zeb2::kDX9FormatD24S8, 0, 0, 0,
                                         64, 64, 0};
  // Create above only makes the device object; this call sets up the device behind it, which the
  // render states and the call log below need.
  Require(g_pDevice->CreateOrResetDevice(mode, true), "device not created");
  g_pDevice->ResetRenderStates();
  // The call log would otherwise grow with every run.
  plat::GfxGetLog(g_pDevice->GetD3DDevice()).SetLimit(256);
  return g_pDevice;
}

const std::string& UseWorkFolder() {
  if (!g_WorkFolder.empty()) return g_WorkFolder;
  // In memory where the machine has it: the game flushes what it saves, and a flush to
  // a disk per run would make the run wait for the disk.
  std::error_code error;
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  std::string pattern = (base / "tv_fuzz_XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so pattern holds the real folder name
  // afterwards.
  Require(::mkdtemp(pattern.data()) != nullptr, "no temporary folder");
  g_WorkFolder = pattern;
  // Registered after g_WorkFolder was constructed, so the handler runs before that string is
  // destroyed.
  std::atexit(RemoveWorkFolder);
  return g_WorkFolder;
}

void EnterWorkFolder(int* pArgc, char*** pArgv) {
  namespace fs = std::filesystem;
  // The fuzzer keeps using the argument pointers after this function returns, so the strings and
  // the pointer array are static.
  static std::vector<std::string> s_args;
  static std::vector<char*> s_argv;
  // Must be read before the folder changes at the end, as every relative path is resolved against
  // it.
  const fs::path start = fs::current_path();
  // Started in /work, "corpus" becomes "/work/corpus"; empty and absolute paths stay as they are.
  auto anchor = [&start](const std::string& path) {
    return path.empty() || fs::path(path).is_absolute() ? path : (start / path).string();
  };
  bool bArtifactPrefix = false;
  for (int i = 0; i < *pArgc; ++i) {
    std::string arg = (*pArgv)[i];
    if (i == 0) {
      // The program itself, kept as it was started.
    } else if (arg.empty() || arg[0] != '-') {
      arg = anchor(arg);
    } else {
      // Only these flags carry paths; an argument that matches none of them is passed on
      // unchanged.
      for (const char* pszFlag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-merge_control_file=",
                                  "-features_dir=", "-seed_inputs="}) {
        const std::string flag = pszFlag;
        if (arg.compare(0, flag.size(), flag) != 0) continue;
        // An artifact prefix may end in a partial file name; anchoring keeps it.
        std::string value = arg.substr(flag.size());
        if (flag == "-seed_inputs=" && !value.empty() && value[0] != '@') {
          std::string joined;
          size_t nFrom = 0;
          // Anchors each piece that ends in a comma; the piece after the last comma follows below.
          // Started in /work, "a,b" becomes "/work/a,/work/b".
          for (size_t nComma; (nComma = value.find(',', nFrom)) != std::string::npos; nFrom = nComma + 1) {
            joined += anchor(value.substr(nFrom, nComma - nFrom)) + ",";
          }
          value = joined + anchor(value.substr(nFrom));
        } else if (flag != "-seed_inputs=") {
          value = anchor(value);
        }
        arg = flag + value;
        bArtifactPrefix = bArtifactPrefix || flag == "-artifact_prefix=";
      }
    }
    s_args.push_back(arg);
  }
  // The fuzzer puts the prefix directly before the file name, so the closing slash is what makes
  // it a folder.
  if (!bArtifactPrefix) s_args.push_back("-artifact_prefix=" + start.string() + "/");
  // Pointers are taken only once s_args is complete, because a growing vector moves its strings
  // and would leave earlier pointers dangling.
  for (std::string& arg : s_args) s_argv.push_back(arg.data());
  s_argv.push_back(nullptr);
  *pArgc = static_cast<int>(s_args.size());
  *pArgv = s_argv.data();
  fs::current_path(UseWorkFolder());
}

void WriteFile(const std::string& path, std::span<const uint8_t> abyBytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(abyBytes.data()), static_cast<std::streamsize>(abyBytes.size()));
  // Closing first flushes the buffer, so a failed open, write or flush all show in the stream
  // state tested next.
  file.close();
  Require(file.good(), "cannot write a file of the working folder");
}

// Pieces that do not exist yet count as 0, so the system and the device should be made before the
// first mark, or their own memory would look like a leak.
SResourceMark MarkResources() {
  SResourceMark mark;
  mark.uDeviceObjects = plat::GfxLiveObjectCount();
  if (zeb2::CSafeMemoryAllocator* pAllocator = zeb2::CDX9System::GetAllocator()) {
    mark.uEngineBytes = pAllocator->GetUsedSize();
    mark.nEngineBlocks = pAllocator->CountBlocks();
  }
  if (g_pDevice != nullptr) {
    zeb2::IMemoryAllocator* pAllocator = g_pDevice->GetDeviceAllocator();
    mark.uDeviceBytes = pAllocator->GetUsedSize();
    mark.nDeviceBlocks = pAllocator->CountBlocks();
  }
  return mark;
}

void RequireResourcesBack(const SResourceMark& mark, const char* pszWhere) {
  const SResourceMark now = MarkResources();
  if (now.uDeviceObjects != mark.uDeviceObjects) {
    std::fprintf(stderr, "%s: %u device objects before, %u after\n", pszWhere, mark.uDeviceObjects,
                 now.uDeviceObjects);
    Fail("device objects leaked");
  }
  // Any difference fails, also a drop, and the block count catches a change that leaves the byte
  // total equal.
  if (now.uEngineBytes != mark.uEngineBytes || now.nEngineBlocks != mark.nEngineBlocks) {
    std::fprintf(stderr, "%s: engine allocator %u bytes in %d blocks before, %u in %d after\n", pszWhere,
                 mark.uEngineBytes, mark.nEngineBlocks, now.uEngineBytes, now.nEngineBlocks);
    Fail("engine memory leaked");
  }
  if (now.uDeviceBytes != mark.uDeviceBytes || now.nDeviceBlocks != mark.nDeviceBlocks) {
    std::fprintf(stderr, "%s: device allocator %u bytes in %d blocks before, %u in %d after\n", pszWhere,
                 mark.uDeviceBytes, mark.nDeviceBlocks, now.uDeviceBytes, now.nDeviceBlocks);
    Fail("device memory leaked");
  }
}

// Built byte by byte, so the offset needs no alignment and the host's byte order does not matter.
// With bytes 01 02 03 and offset 1 the result is 0x0302.
uint32_t PeekU32(const uint8_t* pData, size_t nSize, size_t nOffset) {
  uint32_t dw = 0;
  for (size_t i = 0; i < 4; ++i) {
    if (nOffset + i < nSize) dw |= static_cast<uint32_t>(pData[nOffset + i]) << (8 * i);
  }
  return dw;
}

}  // namespace fuzz
