// Shared set-up of the fuzz targets: the pieces of the game a reader needs (the engine
// system, the game heap, the headless graphics device, a private working folder), made
// once per process and kept across runs, and the checks that every run gives back
// what it took, so that a run that leaks or damages state is reported where it happens
// and later runs stay independent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zeb2 {
class CDX9GraphicsDevice;
class IMemoryAllocator;
}  // namespace zeb2

namespace fuzz {

// The engine system over a block of its own. Idempotent.
void UseEngineSystem();
// The engine system and the game heap laid over a region of nRegionBytes, with its
// engine allocator. Idempotent (the first size holds).
void UseGameHeap(size_t nRegionBytes = 64u << 20);
// The headless device, created windowed at 64x64 over the engine system. Idempotent.
zeb2::CDX9GraphicsDevice* UseDevice();

// A fresh folder in memory (or under the temporary folder), removed at exit.
const std::string& UseWorkFolder();
// The same folder made the working folder, for readers whose paths are relative to it.
// Called from LLVMFuzzerInitialize with its arguments: the fuzzer's path arguments
// (corpus folders, input files, artifact prefix, dictionary) are first made absolute,
// and crash inputs are written to the folder the target was started in.
void EnterWorkFolder(int* pArgc, char*** pArgv);
// Writes a file of the working folder (or any path); aborts when it cannot.
void WriteFile(const std::string& path, std::span<const uint8_t> abyBytes);

// Reports a broken between-run invariant and aborts, which the fuzzer records as a
// finding with the input that caused it.
[[noreturn]] void Fail(const char* pszWhat);
inline void Require(bool bHolds, const char* pszWhat) {
  if (!bHolds) Fail(pszWhat);
}

// What a run must give back: the device's live objects and the bytes of the engine's
// and the device's allocators. Taken before a run, compared after it.
struct SResourceMark {
  uint32_t uDeviceObjects = 0;
  uint32_t uEngineBytes = 0;
  int32_t nEngineBlocks = 0;
  uint32_t uDeviceBytes = 0;  // the device's own allocator, while there is a device
  int32_t nDeviceBlocks = 0;
};
SResourceMark MarkResources();
void RequireResourcesBack(const SResourceMark& mark, const char* pszWhere);

// Reads little-endian words from fuzz input, 0 past its end.
uint32_t PeekU32(const uint8_t* pData, size_t nSize, size_t nOffset);

}  // namespace fuzz
