// The weapon, weapon model and bullet tables ("WeaponData.bin", "WeaponModelData.bin",
// "BulletData.bin") as the game's start-up load reads them from the archive, then read
// the way the weapon loaders, the weapon actor and the bullet world read them: only
// entries the files hold whole are handed out, and shut-down gives back every block.
//
// Input: two little-endian words, the sizes a and b of the first two tables (cut to
// what the input holds), then a bytes of the weapon table, b bytes of the weapon model
// table and the rest as the bullet table.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "actor/bullets/bullet_data.h"
#include "actor/resources/act_data_tables.h"
#include "actor/resources/act_file_ids.h"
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

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  fuzz::UseGameHeap();
  fuzz::EnterWorkFolder(pArgc, pArgv);
  fuzz::UseDevice();
  fuzz::Require(CBackgroundJob::GetInstance().Create(), "background job object not created");
  SetLinkDataStartupMode(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const fuzz::SResourceMark mark = fuzz::MarkResources();
  const size_t nBody = nSize > 8 ? nSize - 8 : 0;
  const size_t nA = std::min<size_t>(fuzz::PeekU32(pData, nSize, 0), nBody);
  const size_t nB = std::min<size_t>(fuzz::PeekU32(pData, nSize, 4), nBody - nA);
  const size_t nC = nBody - nA - nB;
  const uint8_t* pBody = pData + (nSize - nBody);
  CLinkDataWriter writer;
  writer.SetPlain(kWeaponDataFileId, std::span<const uint8_t>(pBody, nA));
  writer.SetPlain(kWeaponModelDataFileId, std::span<const uint8_t>(pBody + nA, nB));
  writer.SetPlain(kBulletDataFileId, std::span<const uint8_t>(pBody + nA + nB, nC));
  writer.Write(".");
  fuzz::Require(GetLinkDataArchive()->Open(), "archive not opened");
  const uint32_t dwHeapFree = GetGameHeap().GetFreeBytes();

  CActResourceSet set;
  LoadCommon(set);
  volatile uint32_t dwSink = 0;
  for (uint32_t w = 0; w < 300; ++w) {
    S_WEAPON_DATA_ENTRY entry{};
    const bool bHeld = GetWeaponDataEntry(set, w, &entry);
    fuzz::Require(bHeld == ((w + 1) * 16 <= nA), "a weapon entry the file does not hold whole");
    if (bHeld) dwSink = dwSink + GetWeaponModelFileId(entry.abyModel[0]) + GetWeaponModelFileId(entry.abyModel[1]);
    S_WEAPON_MODEL_DATA_ROW row{};
    const bool bRow = GetWeaponModelDataRow(set, w, &row);
    fuzz::Require(bRow == ((w + 1) * 32 <= nB), "a weapon model row the file does not hold whole");
  }
  for (uint32_t t = 0; t < 300; ++t) {
    const S_BULLET_DATA_ROW* pRow = GetBulletData(t);
    fuzz::Require((pRow != nullptr) == (t < kBulletTypeCount && (t + 1) * sizeof(S_BULLET_DATA_ROW) <= nC),
                  "a bullet row the file does not hold whole");
    if (pRow != nullptr) dwSink = dwSink + pRow->bySpeed;
  }
  EndScene(set);
  ReleaseCommon(set);
  fuzz::Require(GetBulletData(0) == nullptr, "bullet rows kept after shut-down");
  fuzz::Require(GetGameHeap().GetFreeBytes() == dwHeapFree, "game heap memory leaked");
  GetLinkDataArchive()->Close();
  fuzz::RequireResourcesBack(mark, "weapon tables");
  return 0;
}
