// The effect hub's four file pairs, each through its reader: the effect textures, the
// fixed tables, the effect definitions (instances made for the types the tables give
// instances) and the effect shaders (built into a material shader table). The input
// is the pair's byte (modulo 4), the index's length (u32), the index and the data.
// Every run gives back what it took: the game heap's bytes, the hub heap's, the
// definitions' blocks, the device's objects; the hub's tables are as before.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/core/game_heap.h"
#include "effect/core/effect_game_allocator.h"
#include "effect/effect_hub.h"
#include "engine/scene/material_shader_table.h"
#include "platform/memory.h"
#include "tests/fuzz/effect/effect_hub_files_seed.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

CEffectHub* g_pHub = nullptr;
std::vector<uint8_t> g_abyTableIndex;
std::vector<uint8_t> g_abyTableData;

// The hub's effect memory holds 32-bit references into the memory reservation, so the
// game heap is laid over a block of it.
void LayHeapInReservation() {
  constexpr size_t kRegion = size_t{64} << 20;
  void* pRegion = plat::GlobalAlloc(0, kRegion);
  void* pEngine = plat::GlobalAlloc(0, CGameHeap::kEngineHeapBlockSize + 4096);
  fuzz::Require(pRegion != nullptr && pEngine != nullptr, "no reservation block");
  fuzz::Require(GetGameHeap().LayRegion(pRegion, kRegion), "game heap not laid");
  fuzz::Require(GetGameHeap().InitEngineAllocator(pEngine), "engine allocator not made");
}

void ReadBaselineTables() {
  fuzz::Require(g_pHub->ReadEffectTables(g_abyTableIndex.data(), static_cast<uint32_t>(g_abyTableIndex.size()),
                                         g_abyTableData.data(), static_cast<uint32_t>(g_abyTableData.size())),
                "baseline tables refused");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseEngineSystem();
  LayHeapInReservation();
  fuzz::UseDevice();
  g_pHub = CEffectHub::Create();
  fuzz::Require(g_pHub != nullptr && g_pHub->CreateHeap() && g_pHub->CreateEffectSystem(), "hub not made");
  const tools::S_EFFECT_PACK_FILES tables =
      tools::BuildEffectPack(tools::BuildEffectFixItems(fuzz::EffectHubFuzzTables()));
  g_abyTableIndex = tables.abyIndex;
  g_abyTableData = tables.abyData;
  ReadBaselineTables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize < 5 || nSize > (size_t{64} << 20)) return 0;
  const uint32_t dwIndexSize = fuzz::PeekU32(pData, nSize, 1);
  if (dwIndexSize > nSize - 5) return 0;
  const uint8_t* pIndex = pData + 5;
  const uint8_t* pFile = pIndex + dwIndexSize;
  const auto dwFileSize = static_cast<uint32_t>(nSize - 5 - dwIndexSize);
  // Copies sized exactly, so a read past either file is caught.
  const std::vector<uint8_t> abyIndex(pIndex, pIndex + dwIndexSize);
  const std::vector<uint8_t> abyFile(pFile, pFile + dwFileSize);

  const fuzz::SResourceMark mark = fuzz::MarkResources();
  const uint32_t dwHeapFree = GetGameHeap().GetFreeBytes();
  const uint32_t dwHubUsed = g_pHub->GetHeap()->GetUsedSize();
  switch (pData[0] % 4) {
    case 0:
      g_pHub->ReadEffectTextures(abyIndex.data(), dwIndexSize, abyFile.data(), dwFileSize);
      g_pHub->ReleaseEffectTextures();
      break;
    case 1:
      g_pHub->ReadEffectTables(abyIndex.data(), dwIndexSize, abyFile.data(), dwFileSize);
      if (g_pHub->GetTables().IsValid()) {
        for (uint32_t i = 0; i < 64; ++i) {
          const uint32_t dwType = g_pHub->GetTables().GetStageEffectType(i);
          fuzz::Require(dwType < 291 || dwType == 255, "a stage effect type past the types");
          fuzz::Require(g_pHub->GetTables().GetStageEffectSound(i) <= 1341 - 260 ||
                            g_pHub->GetTables().GetStageEffectSound(i) == 255,
                        "a stage sound past the ids");
        }
        for (uint32_t t = 0; t < 291; ++t)
          fuzz::Require(g_pHub->GetTables().GetInstanceCount(t) <= 0xFFFE, "an instance count past the handles");
      }
      ReadBaselineTables();
      break;
    case 2:
      if (g_pHub->ReadEffectDefinitions(abyIndex.data(), dwIndexSize, abyFile.data(), dwFileSize)) {
        // A type whose definition was refused has no instance; any other has its own.
        const uint32_t dwHandle = g_pHub->FindInstance(7);
        const bool bRefused = g_pHub->GetInstanceCount(7) == 0 && g_pHub->GetRefusedDefinitionCount() > 0;
        fuzz::Require(bRefused || g_pHub->GetNormalEffectObject(dwHandle) != nullptr, "a loaded type without its instance");
      }
      g_pHub->ReleaseEffectDefinitions();
      fuzz::Require(Effect::GetEffectGameAllocator()->CountBlocks() == 0, "a definition outlived its instances");
      break;
    default: {
      zeb2::CMaterialShaderTable table;
      table.Init(nullptr);
      if (g_pHub->ReadEffectShaders(&table, abyIndex.data(), dwIndexSize, abyFile.data(), dwFileSize)) {
        for (uint32_t k = 0; k < 13; ++k) fuzz::Require(g_pHub->GetShaderSlot(k) <= 64, "a slot past the table");
      }
      table.Release();
      break;
    }
  }
  fuzz::Require(g_pHub->GetHeap()->GetUsedSize() == dwHubUsed, "the hub heap was not given back");
  fuzz::Require(GetGameHeap().GetFreeBytes() == dwHeapFree, "the game heap was not given back");
  fuzz::RequireResourcesBack(mark, "effect hub files");
  return 0;
}
