// The model world's action shaders: the four libraries read from the archive, made into
// standard shaders and entered in the stage shader table, and their files kept until
// the battle ends.
#include <cstdint>
#include <cstring>

#include "actor/resources/act_action_shader_files.h"
#include "actor/scene/act_model_world.h"
#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "engine/scene/material_shader_table.h"
#include "engine/shader/shader.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/dx9_system.h"

static_assert(kActionShaderFileCount == CActModelWorld::kShaderFileCount);

void CActModelWorld::FreeActionShaderFiles() {
  for (uint32_t i = 0; i < kShaderFileCount; ++i) {
    if (m_apShaderFile[i] != nullptr) GetGameHeap().Free(m_apShaderFile[i]);
    m_apShaderFile[i] = nullptr;
    m_adwShaderFileSize[i] = 0;
    m_anShaderSlot[i] = -1;
  }
}

void CActModelWorld::LoadActionShaders(zeb2::CMaterialShaderTable* pTable, zeb2::CDX9GraphicsDevice* pDevice) {
  ReleaseAllEntries();
  ReleasePlainEntries();
  float vClothVector[4];
  std::memcpy(vClothVector, m_vClothVector, sizeof(vClothVector));
  ClearCounters();
  std::memcpy(m_vClothVector, vClothVector, sizeof(vClothVector));
  // Files of a previous load without an end of battle in between would be lost.
  FreeActionShaderFiles();
  if (pTable == nullptr || pDevice == nullptr) return;

  for (uint32_t i = 0; i < kShaderFileCount; ++i) {
    const S_ACTION_SHADER_FILE& file = kActionShaderFiles[i];
    const uint32_t dwSize = GetLinkDataFileSize(file.dwId);
    if (dwSize == 0) continue;
    uint8_t* pbyData = LoadLinkDataFile(file.dwId, nullptr, 0, 0);
    if (pbyData == nullptr) continue;
    zeb2::CStandardShader* pShader = nullptr;
    zeb2::CByteArrayInputStream stream;
    if (stream.Open(pbyData, 0, dwSize)) {
      BeginJobDeviceAccess();
      pShader = zeb2::LoadStandardShader(pDevice, &stream);
      EndJobDeviceAccess();
      stream.Close();
    }
    if (pShader == nullptr) {
      GetGameHeap().Free(pbyData);
      continue;
    }
    const uint32_t dwSlot = pTable->AddShader(file.dwKind, pShader);
    if (dwSlot >= zeb2::CMaterialShaderTable::kSlotCount) {
      // A full table takes nothing: the shader and its file go back, and the slot stays
      // -1 so that no draw binds a slot past the table.
      BeginJobDeviceAccess();
      zeb2::CDX9System::ReleaseResource(pShader);
      EndJobDeviceAccess();
      GetGameHeap().Free(pbyData);
      continue;
    }
    m_anShaderSlot[i] = static_cast<int32_t>(dwSlot);
    m_apShaderFile[i] = pbyData;
    m_adwShaderFileSize[i] = dwSize;
  }
}
