// The model world's action shaders: the input stands for all four action shader
// libraries of the archive, loaded into an empty stage shader table and into one with
// two slots left. Every slot is -1 or a table slot of its file's kind holding a
// standard shader, a file is kept exactly for an entered shader, and after the end of
// the battle and the table's release the game heap, the engine memory and the device
// objects are as before. The same input stands for the two blob-shadow programs: a
// program is made only from a file of its stage, a constant handle only with its
// program, and their release gives everything back.
#include <cstddef>
#include <cstdint>
#include <span>

#include "actor/scene/act_blob_shadows.h"
#include "actor/resources/act_action_shader_files.h"
#include "actor/scene/act_model_world.h"
#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "engine/scene/material_shader_table.h"
#include "engine/shader/shader.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tools/link_data_writer.h"

namespace {

zeb2::CDX9GraphicsDevice* g_pDevice = nullptr;
CActModelWorld* g_pWorld = nullptr;

void LoadInto(uint32_t dwTaken) {
  zeb2::CMaterialShaderTable table;
  for (uint32_t i = 0; i < dwTaken; ++i) table.AddShader(zeb2::CMaterialShaderTable::kKindNone, nullptr);
  g_pWorld->LoadActionShaders(&table, g_pDevice);
  for (uint32_t i = 0; i < kActionShaderFileCount; ++i) {
    const int32_t nSlot = g_pWorld->m_anShaderSlot[i];
    const bool bKept = g_pWorld->m_apShaderFile[i] != nullptr;
    if (nSlot == -1) {
      fuzz::Require(!bKept && g_pWorld->m_adwShaderFileSize[i] == 0, "a file kept without its shader");
      continue;
    }
    fuzz::Require(nSlot >= static_cast<int32_t>(dwTaken) && nSlot < static_cast<int32_t>(table.GetCount()),
                  "a slot outside the table");
    const auto dwSlot = static_cast<uint32_t>(nSlot);
    fuzz::Require(table.GetKind(dwSlot) == kActionShaderFiles[i].dwKind, "a shader entered under another kind");
    fuzz::Require(dynamic_cast<zeb2::CStandardShader*>(table.GetShader(dwSlot)) != nullptr,
                  "a slot without a standard shader");
    fuzz::Require(bKept && g_pWorld->m_adwShaderFileSize[i] != 0, "an entered shader without its file");
  }
  g_pWorld->EndBattle();
  table.Release();
}

void LoadBlobShadowPrograms() {
  CActBlobShadows shadows;
  shadows.LoadShadowShaders(g_pDevice);
  fuzz::Require(shadows.m_pVertexProgram != nullptr || shadows.m_hMatL2C == nullptr,
                "a constant handle without its program");
  fuzz::Require(shadows.m_pDeclaration != nullptr && shadows.m_pStream != nullptr, "no disc stream");
  shadows.ReleaseShadowShaders();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  fuzz::UseGameHeap();
  fuzz::EnterWorkFolder(pArgc, pArgv);
  g_pDevice = fuzz::UseDevice();
  fuzz::Require(CBackgroundJob::GetInstance().Create(), "background job object not created");
  SetLinkDataStartupMode(true);
  g_pWorld = new CActModelWorld();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const fuzz::SResourceMark mark = fuzz::MarkResources();
  CLinkDataWriter writer;
  for (const S_ACTION_SHADER_FILE& file : kActionShaderFiles) {
    writer.SetPlain(file.dwId, std::span<const uint8_t>(pData, nSize));
  }
  writer.SetPlain(kBlobShadowVertexFile, std::span<const uint8_t>(pData, nSize));
  writer.SetPlain(kBlobShadowPixelFile, std::span<const uint8_t>(pData, nSize));
  writer.Write(".");
  fuzz::Require(GetLinkDataArchive()->Open(), "archive not opened");
  const uint32_t dwHeapFree = GetGameHeap().GetFreeBytes();
  LoadInto(0);
  LoadInto(zeb2::CMaterialShaderTable::kSlotCount - 2);
  LoadBlobShadowPrograms();
  fuzz::Require(GetGameHeap().GetFreeBytes() == dwHeapFree, "game heap memory leaked");
  GetLinkDataArchive()->Close();
  fuzz::RequireResourcesBack(mark, "action shaders");
  return 0;
}
