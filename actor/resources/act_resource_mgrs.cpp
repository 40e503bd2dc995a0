/*
 * Turns raw file images in memory into scene models and texture sets, and adjusts the samplers of
 * sets already made. Both Create methods wrap the buffer in a byte stream, let the engine read it,
 * then give back an owned buffer on success and failure alike, so a caller that hands over
 * ownership must not touch the buffer again. The sampler helpers walk a set's slots up to its
 * capacity and skip the empty ones.
 */
#include "actor/resources/act_resource_mgrs.h"

#include "app/save/game_data.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/render/texture_file.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/scene.h"
#include "engine/system/byte_array_stream.h"
#include "view/core/view_set.h"

zeb2::CScene* GetActResourceScene() {
  CBattleViewSet* pSet = GetBattleViewSet();
  return pSet != nullptr ? pSet->m_pBattleScene : nullptr;
}

namespace {

void FreeIfOwned(uint8_t* pBuffer, bool bOwnsBuffer) {
  if (bOwnsBuffer && pBuffer != nullptr) GetGameHeap().Free(pBuffer);
}

}  // namespace

zeb2::CModelData* CModelDataMgr::Create(uint8_t* pBuffer, uint32_t dwSize, bool bOwnsBuffer, int32_t) {
  zeb2::CModelData* pModel = nullptr;
  zeb2::CScene* pScene = GetActResourceScene();
  zeb2::CByteArrayInputStream stream;
  if (pScene != nullptr && stream.Open(pBuffer, 0, dwSize)) {
    pModel = pScene->LoadModelData(&stream, true);
    stream.Close();
  }
  FreeIfOwned(pBuffer, bOwnsBuffer);
  return pModel;
}

uint32_t GetTextureDetail(uint32_t dwReduced, int32_t iOption) {
  // Any nonzero flag counts as 1. With it set, options 0, 1 and 2 give 2, 3 and 4; with it clear
  // they give 0, 1 and 2. An option of 7 counts as 0.
  const uint32_t dwR = dwReduced != 0 ? 1 : 0;
  return (iOption == 1 || iOption == 2) ? static_cast<uint32_t>(iOption) + 2 * dwR : 2 * dwR;
}

zeb2::CDX9TexContext* CTexContextMgr::Create(uint8_t* pBuffer, uint32_t dwSize, bool bOwnsBuffer, int32_t) {
  zeb2::CDX9TexContext* pSet = nullptr;
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  CGameData* pGameData = GetGameData();
  zeb2::CByteArrayInputStream stream;
  if (pDevice != nullptr && stream.Open(pBuffer, 0, dwSize)) {
    const int32_t iOption = pGameData != nullptr ? pGameData->m_Settings.m_iTextureDetail : 0;
    pSet = zeb2::LoadTextureFile(&stream, pDevice, GetTextureDetail(m_byReducedDetail, iOption));
    stream.Close();
  }
  FreeIfOwned(pBuffer, bOwnsBuffer);
  return pSet;
}

void SetTextureSetLodBias(zeb2::CDX9TexContext* pSet, float fBias) {
  if (pSet == nullptr) return;
  for (uint32_t i = 0; i < pSet->GetCapacity(); ++i) {
    if (zeb2::S_DX9_GD_TEX_CTX* pEntry = pSet->GetEntry(i)) pEntry->Sampler.fMipBias = fBias;
  }
}

void ClampTextureSet(zeb2::CDX9TexContext* pSet) {
  if (pSet == nullptr) return;
  for (uint32_t i = 0; i < pSet->GetCapacity(); ++i) {
    if (zeb2::S_DX9_GD_TEX_CTX* pEntry = pSet->GetEntry(i)) {
      // 0x11 puts a 1 in both low nibbles and the mask keeps the upper byte, so 0x0233 becomes
      // 0x0211.
      pEntry->Sampler.wAddress = static_cast<uint16_t>((pEntry->Sampler.wAddress & ~0xFFu) | 0x11u);
    }
  }
}

void CTexContextMgr::SetLodBias(float fBias) {
  ForEachCreated([fBias](zeb2::CDX9TexContext* pSet) { SetTextureSetLodBias(pSet, fBias); });
}

bool CTexContextMgr::SetLodBias(int32_t nId, float fBias) {
  zeb2::CDX9TexContext* pSet = FindResource(nId);
  if (pSet == nullptr) return false;
  SetTextureSetLodBias(pSet, fBias);
  return true;
}
