// The item packs ("action/item/item.bin" of models, "action/item/item.bin2" of texture
// sets) as the start-up load and a scene's preparation unpack them into the item
// tables: at most 18 slots, only entries the pack holds whole, the packs freed, and
// every model, texture set and block given back at the scene's end and shut-down.
//
// Input: the pack, read as both the model pack and the texture pack.
#include <cstddef>
#include <cstdint>
#include <span>

#include "actor/resources/act_file_ids.h"
#include "actor/resources/act_resource_loaders.h"
#include "actor/resources/act_resource_set.h"
#include "actor/resources/act_scene_loading.h"
#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/motion/motion_data.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tools/link_data_writer.h"
#include "view/core/view_set.h"

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  fuzz::UseGameHeap();
  fuzz::EnterWorkFolder(pArgc, pArgv);
  fuzz::UseDevice();
  fuzz::Require(CBackgroundJob::GetInstance().Create(), "background job object not created");
  SetLinkDataStartupMode(true);
  CBattleViewSet* pViews = CreateBattleViewSet();
  fuzz::Require(pViews != nullptr && pViews->Setup(8u << 20, false), "battle scene not made");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const fuzz::SResourceMark mark = fuzz::MarkResources();
  CLinkDataWriter writer;
  writer.SetPlain(kItemModelPackFileId, std::span<const uint8_t>(pData, nSize));
  writer.SetPlain(kItemTexturePackFileId, std::span<const uint8_t>(pData, nSize));
  writer.Write(".");
  fuzz::Require(GetLinkDataArchive()->Open(), "archive not opened");
  const uint32_t dwHeapFree = GetGameHeap().GetFreeBytes();

  CActResourceSet set;
  LoadCommon(set);
  PrepareScene(set, true);
  LoadItemModelPack(set);
  CreateItemModels(set);
  fuzz::Require(set.m_ItemModels.GetCount() <= static_cast<int32_t>(kItemSlotCount), "more items than slots");
  fuzz::Require(set.m_ItemTextures.GetCount() <= static_cast<int32_t>(kItemSlotCount), "more item textures than slots");
  fuzz::Require(set.m_pItemModelPack == nullptr && set.m_pItemTexturePack == nullptr, "an item pack kept");
  EndScene(set);
  ReleaseCommon(set);
  fuzz::Require(GetGameHeap().GetFreeBytes() == dwHeapFree, "game heap memory leaked");
  GetLinkDataArchive()->Close();
  fuzz::RequireResourcesBack(mark, "item pack");
  return 0;
}
