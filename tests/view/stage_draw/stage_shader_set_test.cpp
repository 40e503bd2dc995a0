// The stage's shader set: the loaders over the archive, the nineteen steps with their
// files, makers, kinds and slots, what a refused library or a full table leaves behind,
// and the shader classes of the ground and the sky with their parameters.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/dx9_system.h"
#include "engine/shader/shader_decorator.h"
#include "engine/shader/shader_param_block.h"
#include "engine/shader/water_shader.h"
#include "tests/view/stage_draw/stage_shader_fixture.h"
#include "tests/support/sample_entries.h"
#include "tools/sample/sample_data.h"
#include "tools/sample/stage/sample_stage_shaders.h"
#include "view/terrain/landscape_shader.h"
#include "view/sky/sky_shaders.h"

namespace landscape_test {
namespace {

using Slots = S_STAGE_SHADER_SLOTS;

// Runs the whole set-up once for each combination of shadows and stream water. Table rows and kept
// files are both filled in load order, so index s stands for step s + 1 in either list and one
// loop can compare kind, slot and file. Every round ends with the set released and the memory back
// at its baseline, which lets the next round count from 0 again.
TEST_F(StageShaderTest, NineteenLoadsInOrderWithTheirKindsSlotsAndFiles) {
  OpenArchive(SampleShaderArchive());
  struct Config {
    const char* pszName;
    bool bShadow, bStreamWater;
    // Steps 2, 7 and 8 are the ones whose file depends on the configuration; the other sixteen
    // read the same file each time.
    uint32_t dwStep2File, dwStep7File, dwStep8File;
  };
  const Config configs[] = {
      {"shadows and stream water", true, true, 312, 299, 300},
      {"no shadows, pixel shaders below version 3: standard water from file 311", false, false, 311, 311, 311},
      {"shadows without stream water: the water of step 8 reads step 7's file", true, false, 311, 299, 299},
      {"stream water without shadows", false, true, 312, 311, 300},
  };
  // Kind 0 stands at index 6 and again at index 15. Both rows stay in the table, but the scene
  // keeps one shader for a layer, so the later load, index 15, is what layer 0 returns further
  // down.
  const uint32_t adwKind[19] = {2, 18, 19, 22, 25, 36, 0, 17, 21, 24, 27, 34, 9, 10, 11, 0, 12, 13, 14};
  // Names the slot field that each step fills. Step 1 writes field 6 and step 7 writes field 0, so
  // after a full load field 6 holds 0 and field 0 holds 6.
  const uint32_t adwSlotField[19] = {6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, Slots::kNearGround, Slots::kFarGround,
                                     Slots::kGroundBlendShadow, Slots::kSunMoon, Slots::kLowGround,
                                     Slots::kSkyPlane, Slots::kCloudBackdrop};
  for (const Config& c : configs) {
    SCOPED_TRACE(c.pszName);
    Slots slots;
    ASSERT_TRUE(LoadStageShaderSet(Target(), m_pDevice, c.bShadow, c.bStreamWater, &slots));
    ASSERT_EQ(m_Table.GetCount(), 19u);
    ASSERT_EQ(m_Files.dwCount, 19u);
    const uint32_t adwFile[19] = {311, c.dwStep2File, 314, 315, 316, 317, c.dwStep7File, c.dwStep8File, 303, 304,
                                  305, 310,           290, 291, 292, 294, 293,           297,           289};
    for (uint32_t s = 0; s < 19; ++s) {
      SCOPED_TRACE("step " + std::to_string(s + 1));
      EXPECT_EQ(m_Table.GetKind(s), adwKind[s]);
      EXPECT_EQ(slots.adwSlot[adwSlotField[s]], s);
      const std::vector<uint8_t> expected = SampleLibrary(adwFile[s]);
      ASSERT_EQ(m_Files.adwSize[s], expected.size());
      EXPECT_EQ(std::memcmp(m_Files.apbyData[s], expected.data(), expected.size()), 0) << "kept file";
    }
    // The makers: stream water where it is used, the ground's and the sky's classes.
    const bool bWater1 = dynamic_cast<zeb2::CStreamWaterShader*>(m_Table.GetShader(1)) != nullptr;
    // Indexes 1 and 7 are steps 2 and 8. dynamic_cast gives null for another class, so the same
    // cast proves both that stream water is there and that it is not.
    const bool bWater7 = dynamic_cast<zeb2::CStreamWaterShader*>(m_Table.GetShader(7)) != nullptr;
    EXPECT_EQ(bWater1, c.bStreamWater);
    EXPECT_EQ(bWater7, c.bStreamWater);
    EXPECT_NE(dynamic_cast<zeb2::CStandardShader*>(m_Table.GetShader(0)), nullptr);
    for (const uint32_t s : {12u, 13u, 14u, 16u}) {
      zeb2::CShader* pShader = m_Table.GetShader(s);
      // typeid asks for the exact class. The decorator derives from CLandscapeShader, so a
      // dynamic_cast to that class would also accept a ground shader without its shadow switch.
      EXPECT_EQ(typeid(*pShader), typeid(zeb2::CShaderDecorator<Terrain::CLandscapeShader>)) << s;
      EXPECT_NE(Terrain::FindShadowSwitch(pShader), nullptr) << s;
    }
    const zeb2::CShader* pSky = m_Table.GetShader(17);
    const zeb2::CShader* pCloud = m_Table.GetShader(18);
    EXPECT_EQ(typeid(*pSky), typeid(CSkyPlaneShader));
    EXPECT_EQ(typeid(*pCloud), typeid(CCloudBackdropShader));
    // Bound as their kinds' layers, except the sixth; the sun and moon hold kind 0 last.
    EXPECT_EQ(m_pScene->GetLayerShader(9), m_Table.GetShader(12));
    EXPECT_EQ(m_pScene->GetLayerShader(13), m_Table.GetShader(17));
    EXPECT_EQ(m_pScene->GetLayerShader(36), nullptr);
    EXPECT_EQ(m_pScene->GetLayerShader(34), m_Table.GetShader(11));
    EXPECT_EQ(m_pScene->GetLayerShader(0), m_Table.GetShader(15));
    ReleaseSet();
    ExpectSetBaseline(c.pszName);
  }
  // Stream water is for pixel-shader version 3 with the shaders not reduced.
  EXPECT_TRUE(StageUsesStreamWater());
  GetGameData()->m_Settings.m_iReducedShaders = 1;
  EXPECT_FALSE(StageUsesStreamWater());
  // Put back before the shader version is lowered, so that the last check rules out stream water
  // for the version alone. The two conditions are each tested with the other one met.
  GetGameData()->m_Settings.m_iReducedShaders = 0;
  S_DEVICE_FACTS facts;
  facts.m_dwPixelShaderMajor = 2;
  GetGpuTier(facts);
  EXPECT_FALSE(StageUsesStreamWater());
}

TEST_F(StageShaderTest, TheSampleDataHoldsTheSetUnderItsNames) {
  // The whole sample archive, written once: its entries are checked, then it serves
  // the set-up.
  const std::vector<tools::S_SAMPLE_ENTRY>& entries = test_support::WriteSampleGameData(m_Folder);
  for (const S_STAGE_SHADER_FILE& file : kStageShaderFiles) {
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const tools::S_SAMPLE_ENTRY& e) { return e.dwId == file.dwId; });
    ASSERT_NE(it, entries.end()) << file.pszName;
    EXPECT_EQ(it->name, file.pszName);
  }
  // The loop compares two lists with each other; this literal ties the first entry to a fixed
  // path, so a renaming of that entry made in both lists is still noticed.
  EXPECT_EQ(std::string(kStageShaderFiles[0].pszName), "stage/shader/CloudBackdrop.g1s");
  // The files already lie in the working folder, so the archive is opened directly. No baseline is
  // taken this way, and the test makes no leak check.
  ASSERT_TRUE(OpenLinkDataArchive());
  m_bArchiveOpen = true;
  Slots slots;
  EXPECT_TRUE(LoadStageShaderSet(Target(), m_pDevice, true, StageUsesStreamWater(), &slots));
  EXPECT_EQ(m_Files.dwCount, 19u);
}

// A refused library ends the set-up where it stands; what was loaded before goes back
// with the table and the kept files, and nothing else was taken.
TEST_F(StageShaderTest, TheFirstFailingLoadStopsTheSetUpAndNothingLeaks) {
  struct Case {
    const char* pszName;
    uint32_t dwFile;
    // One less than the number of the failing step, because rows and files are stored as the steps
    // succeed: file 290 belongs to step 13 and leaves 12 of each behind.
    uint32_t dwLoadedBefore;
    enum { kBadMagic, kMissing, kCut, kNoPrograms } eDamage;
  };
  const Case cases[] = {
      {"bad magic in step 3's file", 314, 2, Case::kBadMagic},
      {"step 13's file is missing", 290, 12, Case::kMissing},
      {"the cloud backdrop's file is cut short", 289, 18, Case::kCut},
      {"the sky plane's library cannot be set up", 297, 17, Case::kNoPrograms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    CLinkDataWriter writer = SampleShaderArchive();
    std::vector<uint8_t> bytes = SampleLibrary(c.dwFile);
    switch (c.eDamage) {
      case Case::kBadMagic: bytes[3] = 'Y'; break;
      case Case::kMissing: bytes.clear(); break;
      case Case::kCut: bytes.resize(bytes.size() / 2); break;
      case Case::kNoPrograms: {
        // A vertex program in the pixel table: the device refuses it.
        tools::SLhszLibrary lib = tools::MakeStageShaderLibrary(c.dwFile);
        lib.aPixelPrograms[0] = lib.aVertexPrograms[0];
        bytes = tools::BuildLhszLibrary(lib);
        break;
      }
    }
    if (bytes.empty()) {
      writer.Clear(c.dwFile);
    } else {
      writer.SetPlain(c.dwFile, bytes);
    }
    // The first case finds no open archive. From the second case on, the previous one must be
    // closed before a new archive is written into the same folder.
    if (m_bArchiveOpen) {
      CloseLinkDataArchive();
      m_bArchiveOpen = false;
    }
    OpenArchive(writer);
    Slots slots;
    EXPECT_FALSE(LoadStageShaderSet(Target(), m_pDevice, true, true, &slots));
    EXPECT_EQ(m_Table.GetCount(), c.dwLoadedBefore);
    EXPECT_EQ(m_Files.dwCount, c.dwLoadedBefore);
    ReleaseSet();
    // The baseline was taken anew by OpenArchive for this case, so it already contains whatever
    // the open archive itself holds.
    ExpectSetBaseline(c.pszName);
  }
}

TEST_F(StageShaderTest, AFullTableOrAFullKeptListStoresNothing) {
  OpenArchive(SampleShaderArchive());
  const S_STAGE_SHADER_TARGET target = Target();
  // A table with one slot left: the next load takes it, the one after is refused and
  // gives its shader and file back.
  for (uint32_t i = 0; i < 63; ++i) m_Table.AddShader(zeb2::CMaterialShaderTable::kKindNone, nullptr);
  uint32_t dwSlot = 99;
  // Rows without a shader were enough to fill 63 of the 64 places, so this load gets index 63, the
  // last one.
  ASSERT_TRUE(LoadStageStandardShader(target, 311, m_pDevice, 2, &dwSlot));
  EXPECT_EQ(dwSlot, 63u);
  // Measured after the load that worked, whose shader and file are still held. The refused load
  // must bring heap and object count back to exactly these figures.
  const uint32_t dwHeapFree = GetGameHeap().GetFreeBytes();
  const uint32_t dwObjects = plat::GfxLiveObjectCount();
  // 99 is no possible index in a table of 64, so finding it unchanged shows that a refused load
  // does not write the slot.
  dwSlot = 99;
  EXPECT_FALSE(LoadStageLandscapeShader(target, 290, m_pDevice, 9, &dwSlot));
  EXPECT_EQ(dwSlot, 99u);
  EXPECT_EQ(m_Table.GetCount(), 64u);
  EXPECT_EQ(m_Files.dwCount, 1u);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwHeapFree);
  EXPECT_EQ(plat::GfxLiveObjectCount(), dwObjects);
  ReleaseSet();
  ExpectSetBaseline("full table");

  // A kept list of twenty files takes no twenty-first.
  m_Files.dwCount = S_STAGE_SHADER_FILES::kCapacity;
  EXPECT_FALSE(LoadStageSkyPlaneShader(target, m_pDevice, &dwSlot));
  EXPECT_EQ(m_Table.GetCount(), 0u);
  // No files stand behind the count of twenty, so it goes back to 0 before anything releases the
  // list.
  m_Files.dwCount = 0;
  ExpectSetBaseline("full kept list");
  // The two fixed loaders.
  ASSERT_TRUE(LoadStageSkyPlaneShader(target, m_pDevice, &dwSlot));
  EXPECT_EQ(m_Table.GetKind(dwSlot), kSkyPlaneShaderKind);
  ASSERT_TRUE(LoadStageCloudBackdropShader(target, m_pDevice, &dwSlot));
  EXPECT_EQ(m_Table.GetKind(dwSlot), kCloudBackdropShaderKind);
  EXPECT_EQ(m_Files.adwSize[1], SampleLibrary(289).size());
}

// --- the shader classes -------------------------------------------------------------------

std::vector<uint8_t> LibraryWith(const char* pszAccessory) {
  tools::SLhszLibrary lib = tools::MakeStageShaderLibrary(290);
  // The ground library comes with accessories of its own. They are removed so that the named one,
  // or none, is all the library has.
  lib.aAccessories.clear();
  if (pszAccessory != nullptr) lib.aAccessories.push_back(tools::SLhszAccessory{pszAccessory, 0, {}});
  return tools::BuildLhszLibrary(lib);
}

// T follows from the factory passed in, so the caller gets the concrete class back. The stream is
// a local and ends with the call, so a factory has to read what it needs before it returns.
template <class T>
T* Make(zeb2::CDX9GraphicsDevice* pDevice, const std::vector<uint8_t>& bytes,
        T* (*pfnCreate)(zeb2::CDX9GraphicsDevice*, zeb2::IInputStream*)) {
  zeb2::CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
  return pfnCreate(pDevice, &stream);
}

TEST_F(StageShaderTest, ALibraryWithoutAccessoriesGivesThePlainClass) {
  Terrain::RegisterShadowSwitchAccessory();
  struct Case {
    const char* pszAccessory;
    bool bDecorated;
  };
  // An accessory name that is not registered is passed over: the shader is still made, as the
  // plain class, just as with no accessory.
  for (const Case& c : {Case{nullptr, false}, Case{"Shadow", true}, Case{"NoSuchKind", false}}) {
    SCOPED_TRACE(c.pszAccessory != nullptr ? c.pszAccessory : "none");
    Terrain::CLandscapeShader* pShader = Make(m_pDevice, LibraryWith(c.pszAccessory), &Terrain::CreateLandscapeShader);
    ASSERT_NE(pShader, nullptr);
    if (c.bDecorated) {
      EXPECT_EQ(typeid(*pShader), typeid(zeb2::CShaderDecorator<Terrain::CLandscapeShader>));
      EXPECT_NE(Terrain::FindShadowSwitch(pShader), nullptr);
    } else {
      EXPECT_EQ(typeid(*pShader), typeid(Terrain::CLandscapeShader));
      EXPECT_EQ(Terrain::FindShadowSwitch(pShader), nullptr);
    }
    zeb2::CDX9System::ReleaseResource(pShader);
  }
  // A library that is not a shader library, or a stream that ends early, makes nothing.
  std::vector<uint8_t> bytes = LibraryWith(nullptr);
  bytes[0] = 'X';
  EXPECT_EQ(Make(m_pDevice, bytes, &Terrain::CreateLandscapeShader), nullptr);
  bytes = LibraryWith(nullptr);
  bytes.resize(100);
  EXPECT_EQ(Make(m_pDevice, bytes, &CreateSkyPlaneShader), nullptr);
  ExpectBaseline();
}

TEST_F(StageShaderTest, TheGroundAndSkyShadersDescribeTheirParametersAndStartAtTheirDefaults) {
  struct Entry {
    const char* pszName;
    uint32_t dwFlags, dwKind, dwElements;
  };
  // The ASSERT macros return from the lambda alone, so a wrong table ends its own comparison and
  // the tables after it are still checked.
  auto expectDesc = [](const zeb2::S_SHADER_PARAM_DESC* pDesc, const std::vector<Entry>& entries) {
    ASSERT_NE(pDesc, nullptr);
    EXPECT_EQ(pDesc->pNext, nullptr);
    ASSERT_EQ(pDesc->dwCount, entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_STREQ(pDesc->pEntries[i].pName, entries[i].pszName);
      EXPECT_EQ(pDesc->pEntries[i].dwFlags, entries[i].dwFlags) << entries[i].pszName;
      EXPECT_EQ(pDesc->pEntries[i].dwKind, entries[i].dwKind) << entries[i].pszName;
      EXPECT_EQ(pDesc->pEntries[i].dwElements, entries[i].dwElements) << entries[i].pszName;
    }
  };
  using namespace zeb2;
  expectDesc(Terrain::CLandscapeShader::GetOwnParamDesc(),
             {{"g_texScale0", 1, kShaderParamFloat2, 0}, {"g_texScale1", 1, kShaderParamFloat2, 0},
              {"g_texScale2", 1, kShaderParamFloat2, 0}, {"g_texScale3", 1, kShaderParamFloat2, 0},
              {"g_heightScale", 1, kShaderParamFloat, 0}, {"g_cellSize", 1, kShaderParamFloat, 0},
              {"g_levels", 1, kShaderParamFloat4, 0}, {"g_interp", 1, kShaderParamFloat, 0},
              {"g_vLowTexBlendDistance", 1, kShaderParamFloat4, 0}, {"g_baseColor", 2, kShaderParamFloat4, 0}});
  expectDesc(CSkyPlaneShader::GetOwnParamDesc(), {{"g_matC2W", 1, kShaderParamMatrix, 0},
                                                 {"g_vSkyPos", 2, kShaderParamFloat4, 0},
                                                 {"g_vLightDir", 2, kShaderParamFloat4, 0}});
  expectDesc(CCloudBackdropShader::GetOwnParamDesc(),
             {{"g_vTexScale", 1, kShaderParamFloat4, 0}, {"g_fBlend", 2, kShaderParamFloat, 0}});
  // Unlike the three tables above, this one goes on: two entries of its own, then a linked table
  // of fourteen.
  EXPECT_EQ(CStreamWaterShader::GetOwnParamDesc()->dwCount, 2u);
  EXPECT_EQ(CStreamWaterShader::GetOwnParamDesc()->pNext->dwCount, 14u);

  // Hands out a pointer into the parameter block instead of a copy, so the values are read live
  // and stay valid while the shader exists.
  auto value = [](CShader* pShader, uint32_t i) { return pShader->GetParamBlock()->GetParam(i)->value.af; };
  Terrain::CLandscapeShader* pGround = Make(m_pDevice, LibraryWith(nullptr), &Terrain::CreateLandscapeShader);
  ASSERT_NE(pGround, nullptr);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(value(pGround, i)[0], 1.0f);
    EXPECT_EQ(value(pGround, i)[1], 1.0f);
  }
  EXPECT_EQ(value(pGround, 4)[0], 1.0f);
  // Indexes follow the order of the description table, so 5 is g_cellSize, which starts at 250,
  // and 9 is g_baseColor.
  EXPECT_EQ(value(pGround, 5)[0], 250.0f);
  EXPECT_EQ(value(pGround, 6)[2], 0.0f);
  EXPECT_EQ(value(pGround, 7)[0], 1.0f);
  EXPECT_EQ(value(pGround, 9)[3], 0.0f);

  CSkyPlaneShader* pSky = Make(m_pDevice, SampleLibrary(297), &CreateSkyPlaneShader);
  ASSERT_NE(pSky, nullptr);
  const S_SHADER_PARAM* pMatrix = pSky->GetParamBlock()->GetParam(CSkyPlaneShader::kMatC2W);
  EXPECT_EQ(pMatrix->value.ext.p, &pSky->GetCameraToWorld()) << "bound to the shader's own matrix";
  EXPECT_EQ(pSky->GetCameraToWorld().m[0], 1.0f);
  EXPECT_EQ(pSky->GetCameraToWorld().m[1], 0.0f);
  EXPECT_EQ(pSky->GetCameraToWorld().m[15], 1.0f);

  CCloudBackdropShader* pCloud = Make(m_pDevice, SampleLibrary(289), &CreateCloudBackdropShader);
  ASSERT_NE(pCloud, nullptr);
  EXPECT_EQ(value(pCloud, CCloudBackdropShader::kTexScale)[3], 3.0f);
  EXPECT_EQ(value(pCloud, CCloudBackdropShader::kBlend)[0], 0.0f);
  // The commit hands over what changed and marks only that.
  pCloud->GetParamBlock()->ClearDirtyMask();
  pCloud->SetBlend(0.25f);
  ASSERT_TRUE(pCloud->Begin());
  ASSERT_TRUE(pCloud->SetPass(0));
  // Cleared a second time because Begin and SetPass ran with a blend value pending; what they
  // marked must not count in the check for 0.
  pCloud->GetParamBlock()->ClearDirtyMask();
  pCloud->SetBlend(0.5f);
  pCloud->SetTextureScale(S_VECTOR4{3.0f, 3.0f, 3.0f, 3.0f});
  // Between SetPass and the commit the setters mark nothing in the parameter block; 0.5 is kept by
  // the shader and shows up in the block after CommitChanges.
  const uint64_t qwBefore = pCloud->GetParamBlock()->GetDirtyMask();
  EXPECT_EQ(qwBefore, 0u);
  pCloud->CommitChanges();
  EXPECT_EQ(value(pCloud, CCloudBackdropShader::kBlend)[0], 0.5f);
  pCloud->End();
  for (CShader* p : std::initializer_list<CShader*>{pGround, pSky, pCloud}) CDX9System::ReleaseResource(p);
  // The device lets go of the programs it was drawing with.
  m_pDevice->SetVertexShader(nullptr);
  m_pDevice->SetPixelShader(nullptr);
  ExpectBaseline();
}

}  // namespace
}  // namespace landscape_test
