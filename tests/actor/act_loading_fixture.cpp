/*
 * Sets up the surroundings for actor loading tests: a 64 by 64 device, a battle view set with its
 * scene, and archives of small generated files. SetUp makes the device before the view set, and
 * TearDown empties the resource set first, then destroys the views and last the device. A test
 * fills a writer through the static Add helpers and hands it to OpenBattle or OpenArchive, which
 * write and open the archive and then retake the free-heap and engine-use baselines. ReleaseAll
 * gives back what a test loaded, so memory can be compared with those baselines.
 */
#include "tests/actor/act_loading_fixture.h"

#include <array>
#include <cmath>
#include <limits>
#include <map>

#include "actor/resources/act_data_tables.h"
#include "actor/resources/act_file_ids.h"
#include "actor/resources/act_scene_loading.h"
#include "app/loading_progress.h"
#include "battle/core/battle_files.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/scene/material_shader_table.h"
#include "engine/scene/model/model_data.h"
#include "engine/system/dx9_system.h"
#include "platform/gfx.h"
#include "tests/support/sample_entries.h"
#include "tests/support/suite_folder.h"
#include "tools/engine/a1g_builder.h"
#include "tools/actor/act_table_writer.h"
#include "tools/actor/actor_asset_writer.h"
#include "tools/battle/area_file_writer.h"
#include "tools/actor/motion_pack_writer.h"
#include "tools/battle/param_table_writer.h"
#include "tools/battle/scenario_writer.h"
#include "view/core/view_set.h"

namespace actor_test {

namespace {

constexpr uint32_t kSceneBytes = 8u << 20;

std::vector<uint8_t> MotionImage(float fLength) {
  tools::A1gFile file;
  file.fLength = fLength;
  file.aEntries.resize(1);
  return tools::BuildA1gFile(file);
}

// A unit motion file whose rows all play own motion 0 (30 frames long).
std::vector<uint8_t> UnitMotionFile() {
  tools::UnitMotionFile file;
  file.own[0] = MotionImage(30.0f);
  return tools::BuildUnitMotionFile(file);
}

}  // namespace

void ActLoadingTest::SetUp() {
  BattleSetupFilesTest::SetUp();
  // A fatal assertion in the base SetUp only returns from that function, so the failure has to be
  // asked for here before anything is built on a half-made fixture.
  if (HasFatalFailure()) return;
  plat::GfxResetHostConfig();
  // The handle is just a non-null number cast to the handle type; this function creates no window
  // behind it.
  const plat::HWND hWnd = reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000));
  m_Param = *zeb2::MakeDeviceCreateParam(
      hWnd, hWnd, plat::D3DCREATE_MULTITHREADED | plat::D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr);
  m_pDevice = zeb2::CDX9GraphicsDevice::Create(GetGameHeap().GetEngineAllocator(), &m_Param,
                                               zeb2::CDX9System::GetInstance());
  ASSERT_NE(m_pDevice, nullptr);
  const zeb2::S_DX9_GD_DISPLAY_MODE mode{64, 64, 2, zeb2::kDX9FormatA8R8G8B8, zeb2::kDX9FormatD24S8, 0, 0, 0, 64, 64, 0};
  ASSERT_TRUE(m_pDevice->CreateOrResetDevice(mode, true));
  CBattleViewSet* pViews = CreateBattleViewSet();
  ASSERT_NE(pViews, nullptr);
  ASSERT_TRUE(pViews->Setup(kSceneBytes, false));
  // The battle load names the battle scene's layers after the shader kinds before any
  // actor model loads; the models' meshes name their layers.
  zeb2::CMaterialShaderTable().Init(pViews->m_pBattleScene);
  ResetLoadingProgress();
  // Read last, so the device, the view set and the shader table already count as part of the
  // baseline and do not look like leaks.
  m_dwHeapBaseline = HeapFreeBytes();
  m_dwEngineBaseline = EngineUsedBytes();
}

void ActLoadingTest::TearDown() {
  ReleaseAll();
  EXPECT_EQ(m_Set.m_UnitTextures.GetCount(), 0);
  DestroyBattleViewSet();
  // SetUp can stop before the device exists, and TearDown still runs then, hence the null check.
  if (m_pDevice != nullptr) m_pDevice->Release();
  m_pDevice = nullptr;
  ResetLoadingProgress();
  BattleSetupFilesTest::TearDown();
}

// TearDown calls this as well, so a test that calls it itself releases the same set twice; the
// second pass meets an already emptied set.
void ActLoadingTest::ReleaseAll() {
  EndScene(m_Set);
  ReleaseCommon(m_Set);
}

void ActLoadingTest::AddActorAssets(CLinkDataWriter* pWriter, bool bWeaponTable) {
  const std::vector<uint8_t> abyModel = tools::BuildActorModel();
  for (uint32_t m = 0; m < kUnitModelCount; ++m) pWriter->SetPlain(GetUnitModelFileId(m), abyModel);
  for (uint32_t t = 0; t < kUnitTextureCount; ++t) {
    // The index seeds the generated set through a one-byte cast, so seeds repeat after 256: index
    // 257 would give seed 1 again.
    pWriter->SetPlain(GetUnitTextureFileId(t), tools::BuildActorTextureSet(static_cast<uint8_t>(t)));
  }
  for (uint32_t w = 0; w < kWeaponModelCount; ++w) pWriter->SetPlain(GetWeaponModelFileId(w), abyModel);
  for (uint32_t k = 0; k < kWeaponTextureKeyCount; ++k) {
    pWriter->SetPlain(GetWeaponTextureFileId(k), tools::BuildActorTextureSet(static_cast<uint8_t>(k)));
  }
  const std::vector<uint8_t> abyMotions = UnitMotionFile();
  for (uint32_t s = 0; s < 65; ++s) {
    pWriter->SetPlain(GetUnitMotionFileId(s), abyMotions);
    // A set without a pack file has kNoActFileId as its id, which must not be used as an archive
    // entry.
    if (GetUnitMotionPackFileId(s) != kNoActFileId) pWriter->SetPlain(GetUnitMotionPackFileId(s), abyMotions);
  }
  pWriter->SetPlain(kItemModelPackFileId, tools::BuildItemModelPack());
  pWriter->SetPlain(kItemTexturePackFileId, tools::BuildItemTexturePack());
  if (bWeaponTable) {
    std::vector<S_WEAPON_DATA_ENTRY> aEntries;
    // Weapon 10 names models 10 and 150, weapon 11 names 11 and 0xff. With 175 entries the modulo
    // 192 in WeaponModel0 does not wrap yet.
    for (uint32_t w = 0; w < 175; ++w) aEntries.push_back(tools::MakeWeaponDataEntry(WeaponModel0(w), WeaponModel1(w)));
    pWriter->SetPlain(kWeaponDataFileId, tools::BuildWeaponDataFile(aEntries));
  }
  pWriter->SetPlain(kWeaponModelDataFileId,
                    tools::BuildWeaponModelDataFile(std::vector<S_WEAPON_MODEL_DATA_ROW>(kWeaponModelCount)));
  pWriter->SetPlain(kBulletDataFileId, tools::BuildBulletDataFile(std::vector<S_BULLET_DATA_ROW>(8)));
}

void ActLoadingTest::AddBattleFiles(CLinkDataWriter* pWriter) {
  CScenarioFileWriter scenario;
  SetSides(&scenario);
  scenario.m_Troops[0] = MakeTroopDefinition(0, 100, 100, 0, {kPlayerCharacter, kSoldier, kSoldier});
  scenario.m_Troops[1] = MakeTroopDefinition(1, 200, 100, 0, {kComputerOfficer, kSoldier});
  for (int32_t& nWord : scenario.m_anWords) nWord = -1;
  CAreaFileWriter area;
  for (uint8_t n = 0; n < 6; ++n) area.m_Nodes[n] = {0, n, n, static_cast<uint8_t>(n % 2), {0, 0, 0}};
  for (uint32_t z = 0; z < 10; ++z) {
    // The second cell value runs in diagonal stripes from 0 to 4: cell (7, 6) gets 13 % 5 = 3.
    for (uint32_t x = 0; x < 10; ++x) area.Cell(x, z) = {128, static_cast<uint8_t>((x + z) % 5), 0, 0, 0};
  }
  pWriter->SetPlain(kScenarioFileId + kScenario, scenario.Build());
  pWriter->SetPlain(kAreaFileId + kStage, area.Build());
}

// The archive must be open before the battle state is created and set up from it. The assertions
// leave only this function, so a caller has to check HasFatalFailure before going on.
void ActLoadingTest::OpenBattle(const CLinkDataWriter& writer) {
  SetPlayers(kPlayerCharacter, 41);
  WriteArchive(writer);
  ASSERT_TRUE(OpenLinkDataArchive());
  ASSERT_NE(CreateBattleState(), nullptr);
  ASSERT_TRUE(SetupBattle());
  m_dwHeapBaseline = HeapFreeBytes();
  m_dwEngineBaseline = EngineUsedBytes();
}

void ActLoadingTest::OpenArchive(const CLinkDataWriter& writer) {
  WriteArchive(writer);
  ASSERT_TRUE(OpenLinkDataArchive());
  m_dwHeapBaseline = HeapFreeBytes();
  m_dwEngineBaseline = EngineUsedBytes();
}

void ActLoadingTest::OpenSampleArchive() {
  // The path is static, so an empty one means that no test of the suite has written the archive
  // yet. Later tests only copy the files. Unlike the other two openers, this one leaves the
  // baselines from SetUp in place.
  if (s_dirSampleArchive.empty()) {
    s_dirSampleArchive = test_support::WriteSuiteFolder([](const std::filesystem::path& dir) {
      CLinkDataWriter writer;
      for (const tools::S_SAMPLE_ENTRY& entry : test_support::SampleEntries()) writer.SetPlain(entry.dwId, entry.bytes);
      writer.Write(dir);
    });
  }
  CopySuiteFiles(s_dirSampleArchive);
  ASSERT_TRUE(OpenLinkDataArchive());
}

void ActLoadingTest::TearDownTestSuite() { test_support::RemoveSuiteFolder(&s_dirSampleArchive); }

// NaN compares unequal to everything, itself included, so an equality check on a missing texture
// set fails instead of matching by chance.
float ActLoadingTest::LodBias(zeb2::CDX9TexContext* pSet) {
  if (pSet == nullptr || pSet->GetEntry(0) == nullptr) return std::numeric_limits<float>::quiet_NaN();
  return pSet->GetEntry(0)->Sampler.fMipBias;
}

uint16_t ActLoadingTest::AddressWord(zeb2::CDX9TexContext* pSet) {
  return pSet != nullptr && pSet->GetEntry(0) != nullptr ? pSet->GetEntry(0)->Sampler.wAddress : 0xFFFF;
}

}  // namespace actor_test
