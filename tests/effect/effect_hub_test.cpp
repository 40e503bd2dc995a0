// The effect hub's structure and files: the start-up chain over the sample pack, the
// per-type instances, the shader packs and their slots, the display lists and
// channels, and damaged or missing files, each refused with everything given back.
#include "effect/effect_hub.h"
#include "effect/shaders/effect_shader_loaders.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/core/game_heap.h"
#include "tests/effect/effect_hub_fixture.h"
#include "tests/fuzz/regressions/effect_data/emitter_track_rewrites.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/objects/effect_display_list.h"
#include "engine/scene/material_shader_table.h"
#include "engine/shader/shader.h"
#include "engine/system/dx9_system.h"

namespace effect_test {
namespace {

TEST_F(EffectHubTest, StartUpMakesEveryTypesInstancesAndShutDownGivesEverythingBack) {
  WriteFiles();
  const uint32_t dwHeap = HeapFreeBytes();
  CEffectHub* pHub = StartUp();
  ASSERT_NE(pHub, nullptr);
  EXPECT_EQ(GetEffectHub(), pHub);
  EXPECT_NE(pHub->GetTextureSet(0), nullptr);
  EXPECT_NE(pHub->GetTextureSet(1), nullptr);
  ASSERT_NE(pHub->GetEffectSystem(), nullptr);
  uint32_t dwTypesWithInstances = 0;
  for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
    const uint32_t n = m_Tables.aTypes[t][0];
    ASSERT_EQ(pHub->GetInstanceCount(t), n) << "type " << t;
    if (n == 0) {
      EXPECT_EQ(pHub->GetInstances(t), nullptr) << "count 0 gives no array: type " << t;
      continue;
    }
    ++dwTypesWithInstances;
    for (uint32_t i = 0; i < n; ++i) {
      const Effect::CNormalEffectObject* pInstance = pHub->GetInstances(t)[i];
      ASSERT_NE(pInstance, nullptr);
      EXPECT_EQ(pInstance->m_dwType, t);
      EXPECT_NE(pInstance->m_pObject, nullptr);
    }
  }
  EXPECT_EQ(dwTypesWithInstances, 281u);
  EXPECT_EQ(pHub->GetInstanceCount(119), 3u);
  EXPECT_EQ(pHub->GetTables().GetStageTint(0), m_Tables.adwTints[0]);
  EXPECT_NE(Effect::GetEffectGameAllocator()->CountBlocks(), 0) << "definitions live in game-heap blocks";

  CEffectHub::Destroy();
  EXPECT_EQ(GetEffectHub(), nullptr);
  EXPECT_EQ(Effect::GetEffectGameAllocator()->CountBlocks(), 0);
  EXPECT_EQ(HeapFreeBytes(), dwHeap) << "the heap region, the hub and every definition went back";
}

// Each start-up file damaged or missing: the step fails, the hub keeps nothing of it,
// and after shut-down the game heap is as it was.
struct SDamage {
  const char* pszName;
  void (*pfnDamage)(EffectHubTest*);
};

class EffectHubDamageTest : public EffectHubTest, public testing::WithParamInterface<SDamage> {
 public:
  using EffectHubTest::File;
  using EffectHubTest::PutFixTables;
  using EffectHubTest::PutPair;
  using EffectHubTest::Remove;
  tools::S_EFFECT_FIX_TABLES Tables() const { return tools::SampleEffectFixTables(); }
};

void PutWord(Bytes& aby, size_t nAt, uint32_t dwValue) {
  for (int k = 0; k < 4; ++k) aby.at(nAt + k) = static_cast<uint8_t>(dwValue >> (8 * k));
}

const SDamage kDamages[] = {
    {"TextureIndexMissing", [](EffectHubTest* p) { static_cast<EffectHubDamageTest*>(p)->Remove(22); }},
    {"TextureDataMissing", [](EffectHubTest* p) { static_cast<EffectHubDamageTest*>(p)->Remove(23); }},
    {"TextureCountThree",
     [](EffectHubTest* p) {
       auto* t = static_cast<EffectHubDamageTest*>(p);
       Items items = tools::SampleEffectTextureItems();
       items.push_back(items[0]);
       t->PutPair(22, 23, items);
     }},
    {"TextureItemPastData", [](EffectHubTest* p) { PutWord(static_cast<EffectHubDamageTest*>(p)->File(22), tools::EffectPackSizeAt(1), 0x7FFFFFFF); }},
    {"TextureItemNotATexture",
     [](EffectHubTest* p) {
       Items items = tools::SampleEffectTextureItems();
       items[1].assign(64, 0xAB);
       static_cast<EffectHubDamageTest*>(p)->PutPair(22, 23, items);
     }},
    {"FixIndexMissing", [](EffectHubTest* p) { static_cast<EffectHubDamageTest*>(p)->Remove(24); }},
    {"FixTwoItems",
     [](EffectHubTest* p) {
       auto* t = static_cast<EffectHubDamageTest*>(p);
       Items items = tools::BuildEffectFixItems(t->Tables());
       items.pop_back();
       t->PutPair(24, 25, items);
     }},
    {"FixTypeTableShort",
     [](EffectHubTest* p) {
       auto* t = static_cast<EffectHubDamageTest*>(p);
       Items items = tools::BuildEffectFixItems(t->Tables());
       items[1].resize(items[1].size() - 4);
       t->PutPair(24, 25, items);
     }},
    {"FixTintTableShort",
     [](EffectHubTest* p) {
       auto* t = static_cast<EffectHubDamageTest*>(p);
       Items items = tools::BuildEffectFixItems(t->Tables());
       items[2].resize(22 * 4);
       t->PutPair(24, 25, items);
     }},
    {"FixOffsetPastData", [](EffectHubTest* p) { PutWord(static_cast<EffectHubDamageTest*>(p)->File(24), tools::EffectPackOffsetAt(2), 0xFFFFFFF0u); }},
    {"InstanceCountBeyondHandles",
     [](EffectHubTest* p) {
       auto* t = static_cast<EffectHubDamageTest*>(p);
       tools::S_EFFECT_FIX_TABLES tables = t->Tables();
       tables.aTypes[5][0] = 0xFFFF;
       t->PutFixTables(tables);
     }},
    {"DefinitionCount290",
     [](EffectHubTest* p) {
       Items items = tools::SampleEffectDefinitionItems();
       items.pop_back();
       static_cast<EffectHubDamageTest*>(p)->PutPair(26, 27, items);
     }},
    {"DefinitionCountWordWrong",
     [](EffectHubTest* p) {
       static_cast<EffectHubDamageTest*>(p)->PutPair(26, 27, tools::SampleEffectDefinitionItems(), 292);
     }},
    {"DefinitionIndexTruncated",
     [](EffectHubTest* p) { static_cast<EffectHubDamageTest*>(p)->File(26).resize(8 + 290 * 8 + 4); }},
    {"DefinitionDataMissing", [](EffectHubTest* p) { static_cast<EffectHubDamageTest*>(p)->Remove(27); }},
    {"DefinitionSizeWrapsPastData", [](EffectHubTest* p) { PutWord(static_cast<EffectHubDamageTest*>(p)->File(26), tools::EffectPackSizeAt(100), 0xFFFFFFFFu); }},
};

TEST_P(EffectHubDamageTest, TheChainStopsAndNothingIsKept) {
  GetParam().pfnDamage(this);
  WriteFiles();
  const uint32_t dwHeap = HeapFreeBytes();
  CEffectHub* pHub = StartUp();
  EXPECT_EQ(pHub, nullptr);
  CEffectHub* pMade = GetEffectHub();
  ASSERT_NE(pMade, nullptr);
  for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
    ASSERT_EQ(pMade->GetInstanceCount(t), 0u) << "type " << t;
    ASSERT_EQ(pMade->GetInstances(t), nullptr);
  }
  EXPECT_EQ(Effect::GetEffectGameAllocator()->CountBlocks(), 0) << "no definition outlived the failure";
  CEffectHub::Destroy();
  EXPECT_EQ(HeapFreeBytes(), dwHeap);
}

INSTANTIATE_TEST_SUITE_P(Files, EffectHubDamageTest, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<SDamage>& info) { return info.param.pszName; });

// A definition the reader refuses takes only its own type out: the line on stderr names
// the type, the check that refused it and its entry of the pack, the type plays nothing,
// and every other type loads and plays.
struct SRefusedDefinition {
  const char* pszName;
  std::vector<uint8_t> (*pfnDefinition)(const std::vector<uint8_t>& sample);
  const char* pszCheck;  // the check the line names
};

const SRefusedDefinition kRefusedDefinitions[] = {
    {"CutShort", [](const std::vector<uint8_t>& sample) { return std::vector<uint8_t>(sample.begin(), sample.begin() + 40); },
     "CEffectData::Load: a total size beyond the bytes it has"},
    {"AnEmitterTrackRewritingItsShapeLink",
     [](const std::vector<uint8_t>&) {
       const auto& file = fuzz::regression::kEmitterTrackRewritesShapeLink;
       return std::vector<uint8_t>(file.begin(), file.end());
     },
     "ValidateEffectParticleImage: an emitter's track following a field to bytes it may not write"},
};

class RefusedDefinitionTest : public EffectHubTest, public testing::WithParamInterface<SRefusedDefinition> {};

TEST_P(RefusedDefinitionTest, IsToldOnStderrAndOnlyItsTypeIsLeftOut) {
  constexpr uint32_t kRefused = 250;
  Items items = tools::SampleEffectDefinitionItems();
  items[kRefused] = GetParam().pfnDefinition(items[kRefused]);
  PutPair(Effect::kEffectDefinitionIndexFileId, Effect::kEffectDefinitionDataFileId, items);
  WriteFiles();
  testing::internal::CaptureStderr();
  CEffectHub* pHub = StartUp();
  const std::string sErr = testing::internal::GetCapturedStderr();
  ASSERT_NE(pHub, nullptr) << "the start-up goes on past a refused definition";
  EXPECT_EQ(pHub->GetRefusedDefinitionCount(), 1u);
  EXPECT_NE(sErr.find("effect definitions: type 250 refused (entry 250 of the definition pack"), std::string::npos)
      << sErr;
  EXPECT_NE(sErr.find(GetParam().pszCheck), std::string::npos) << sErr;
  EXPECT_NE(sErr.find("the type plays no effect"), std::string::npos) << sErr;
  EXPECT_EQ(pHub->GetInstanceCount(kRefused), 0u);
  EXPECT_EQ(pHub->GetInstances(kRefused), nullptr);
  uint32_t dwHandle = kEffectHandleNone;
  EXPECT_FALSE(pHub->PlayEffectInstance(kRefused, S_VECTOR4{100.0f, 5.0f, 200.0f, 1.0f}, 1.0f, 0, &dwHandle));
  for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
    if (t == kRefused) continue;
    ASSERT_EQ(pHub->GetInstanceCount(t), m_Tables.aTypes[t][0]) << "type " << t;
  }
  EXPECT_TRUE(pHub->PlayEffectInstance(kRefused - 1, S_VECTOR4{100.0f, 5.0f, 200.0f, 1.0f}, 1.0f, 0, &dwHandle));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pHub->Update());
}

INSTANTIATE_TEST_SUITE_P(Definitions, RefusedDefinitionTest, testing::ValuesIn(kRefusedDefinitions),
                         [](const testing::TestParamInfo<SRefusedDefinition>& info) { return info.param.pszName; });

// Instances that cannot be made leave their types alone without any: from the 100th
// instance on every one fails, so the types before keep theirs, every type after is told
// on stderr, and a later load starts afresh.
TEST_F(EffectHubTest, InstancesThatCannotBeMadeLeaveOnlyTheirTypesOut) {
  WriteFiles();
  CEffectHub* pHub = CEffectHub::Create();
  ASSERT_NE(pHub, nullptr);
  ASSERT_TRUE(pHub->LoadEffectTextures() && pHub->CreateHeap() && pHub->CreateEffectSystem() &&
              pHub->LoadEffectTables());
  test_support::FailEffectCreateFrom(100);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(pHub->LoadEffectDefinitions());
  const std::string sErr = testing::internal::GetCapturedStderr();
  uint32_t dwInstances = 0, dwTypesLeftOut = 0;
  for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
    const uint32_t n = m_Tables.aTypes[t][0];
    if (n == 0) continue;
    if (dwInstances + n < 100) {
      EXPECT_EQ(pHub->GetInstanceCount(t), n) << "type " << t;
    } else {
      EXPECT_EQ(pHub->GetInstanceCount(t), 0u) << "type " << t;
      EXPECT_NE(sErr.find("effect definitions: type " + std::to_string(t) + " left without instances"), std::string::npos)
          << "type " << t;
      ++dwTypesLeftOut;
    }
    dwInstances += n;
  }
  EXPECT_EQ(pHub->GetRefusedDefinitionCount(), dwTypesLeftOut);

  test_support::FailEffectCreateFrom(0);
  EXPECT_TRUE(pHub->LoadEffectDefinitions()) << "a later load starts afresh";
  for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) ASSERT_EQ(pHub->GetInstanceCount(t), m_Tables.aTypes[t][0]);
  EXPECT_EQ(pHub->GetRefusedDefinitionCount(), 0u);
}

TEST_F(EffectHubTest, TheStepsAfterAMissingHeapOrSystemRefuse) {
  WriteFiles();
  CEffectHub* pHub = CEffectHub::Create();
  ASSERT_NE(pHub, nullptr);
  EXPECT_FALSE(pHub->CreateEffectSystem()) << "no heap to make it in";
  EXPECT_FALSE(pHub->LoadEffectTables());
  EXPECT_FALSE(pHub->LoadEffectDefinitions());
  ASSERT_TRUE(pHub->CreateHeap());
  EXPECT_TRUE(pHub->LoadEffectTables());
  EXPECT_FALSE(pHub->LoadEffectDefinitions()) << "no effect system";
  EXPECT_FALSE(pHub->CreateDisplayLists());
  EXPECT_FALSE(pHub->CreateChannels());
}

// --- the effect shader packs ------------------------------------------------------

class EffectHubShaderTest : public EffectHubTest {
 protected:
  void SetUp() override {
    EffectHubTest::SetUp();
    m_Table.Init(nullptr);
  }
  void TearDown() override {
    if (CEffectHub* pHub = GetEffectHub()) {
      pHub->ReleaseDisplayLists();
      pHub->ReleaseEffectShaderFiles();
    }
    m_Table.Release();
    EffectHubTest::TearDown();
  }
  zeb2::CMaterialShaderTable m_Table;
};

TEST_F(EffectHubShaderTest, ThePackFollowsThePixelShaderVersion) {
  struct SCase {
    uint32_t dwMajor;
    bool bWrite20;
    bool bWrite30;
    bool bLoads;
  };
  const SCase kCases[] = {
      {2, true, false, true}, {2, false, true, false}, {3, false, true, true},
      {3, true, false, false}, {4, false, true, true}, {0, true, false, true},
  };
  const Items shaders = tools::SampleEffectShaderItems();
  for (const SCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "major " << c.dwMajor << " 2_0 " << c.bWrite20 << " 3_0 " << c.bWrite30);
    Remove(1566), Remove(1567), Remove(1568), Remove(1569);
    if (c.bWrite20) PutPair(1569, 1568, shaders);
    if (c.bWrite30) PutPair(1567, 1566, shaders);
    GetLinkDataArchive()->Close();
    WriteFiles();
    SetPixelShaderMajor(c.dwMajor);
    CEffectHub* pHub = CEffectHub::Create();
    ASSERT_NE(pHub, nullptr);
    EXPECT_EQ(pHub->LoadEffectShaders(&m_Table), c.bLoads);
    pHub->ReleaseEffectShaderFiles();
    m_Table.Release();
    m_Table.Init(nullptr);
  }
}

TEST_F(EffectHubShaderTest, EveryItemOfTheSamplePackIsBuiltAsItsClass) {
  WriteFiles();
  CEffectHub* pHub = CEffectHub::Create();
  ASSERT_NE(pHub, nullptr);
  ASSERT_TRUE(pHub->LoadEffectShaders(&m_Table));
  EXPECT_EQ(m_Table.GetCount(), Effect::kEffectShaderCount);
  std::set<uint32_t> slots;
  for (uint32_t k = 0; k < Effect::kEffectShaderCount; ++k) {
    slots.insert(pHub->GetShaderSlot(k));
    EXPECT_EQ(m_Table.GetKind(pHub->GetShaderSlot(k)), kEffectShaderKind) << k;
  }
  EXPECT_EQ(slots.size(), Effect::kEffectShaderCount) << "no item fell back to item 1";
  auto shader = [&](uint32_t k) { return m_Table.GetShader(pHub->GetShaderSlot(k)); };
  EXPECT_NE(dynamic_cast<Effect::CSoftEffectShader*>(shader(2)), nullptr);
  EXPECT_NE(dynamic_cast<Effect::CFrameBufferEffectShader*>(shader(3)), nullptr);
  EXPECT_NE(dynamic_cast<Effect::CPTShimmerEffectShader*>(shader(4)), nullptr);
  EXPECT_NE(dynamic_cast<Effect::CBBHNoiseEffectShader*>(shader(5)), nullptr);
  EXPECT_NE(dynamic_cast<Effect::CBBShimmerEffectShader*>(shader(6)), nullptr);
  EXPECT_NE(dynamic_cast<Effect::CBBConcentrationEffectShader*>(shader(7)), nullptr);
  EXPECT_NE(dynamic_cast<Effect::CPostEffectHNoiseShader*>(shader(9)), nullptr);
  EXPECT_NE(dynamic_cast<Effect::CPostEffectDepressionShader*>(shader(10)), nullptr);
  EXPECT_NE(dynamic_cast<Effect::CPostEffectColorFilterShader*>(shader(11)), nullptr);
}

TEST_F(EffectHubShaderTest, ItemsThatAreNotBuiltTakeShaderOnesSlot) {
  Items shaders = tools::SampleEffectShaderItems();
  shaders[0].resize(30);  // a damaged standard item
  shaders[6].resize(60);  // a damaged game item
  shaders[10][0] = 'X';   // another magic
  PutPair(1567, 1566, shaders);
  WriteFiles();
  CEffectHub* pHub = CEffectHub::Create();
  ASSERT_NE(pHub, nullptr);
  ASSERT_TRUE(pHub->LoadEffectShaders(&m_Table));
  const uint32_t dwSlot1 = pHub->GetShaderSlot(1);
  ASSERT_LT(dwSlot1, 64u);
  EXPECT_EQ(m_Table.GetKind(dwSlot1), kEffectShaderKind);
  EXPECT_EQ(pHub->GetShaderSlot(0), dwSlot1) << "item 0 failed before item 1 was built";
  for (uint32_t k : {6u, 10u}) EXPECT_EQ(pHub->GetShaderSlot(k), dwSlot1) << k;
  for (uint32_t k : {2u, 3u, 4u, 5u, 7u, 8u, 9u, 11u, 12u}) EXPECT_NE(pHub->GetShaderSlot(k), dwSlot1) << k;
  EXPECT_EQ(m_Table.GetCount(), Effect::kEffectShaderCount - 3) << "every item but 0, 6 and 10";
}

TEST_F(EffectHubShaderTest, AFullMaterialTableGivesSlotNone) {
  WriteFiles();
  CEffectHub* pHub = CEffectHub::Create();
  ASSERT_NE(pHub, nullptr);
  // Fill the table with one shader of the pack itself.
  ASSERT_TRUE(pHub->LoadEffectShaders(&m_Table));
  zeb2::CShader* pShader = m_Table.GetShader(pHub->GetShaderSlot(8));
  while (m_Table.GetCount() < zeb2::CMaterialShaderTable::kSlotCount) m_Table.AddShader(3, pShader);
  const uint32_t dwLive = plat::GfxLiveObjectCount();
  ASSERT_TRUE(pHub->LoadEffectShaders(&m_Table));
  for (uint32_t k = 0; k < Effect::kEffectShaderCount; ++k) EXPECT_EQ(pHub->GetShaderSlot(k), 64u) << k;
  EXPECT_EQ(plat::GfxLiveObjectCount(), dwLive) << "shaders the table could not keep were released";
}

TEST_F(EffectHubShaderTest, DamagedShaderIndexesAreRefused) {
  const Items shaders = tools::SampleEffectShaderItems();
  const auto Try = [&](auto damage) {
    PutPair(1567, 1566, shaders);
    damage();
    GetLinkDataArchive()->Close();
    WriteFiles();
    CEffectHub* pHub = CEffectHub::Create();
    const uint32_t dwHeap = HeapFreeBytes();
    const bool bLoaded = pHub->LoadEffectShaders(&m_Table);
    EXPECT_EQ(HeapFreeBytes(), dwHeap) << "a refused pack keeps no buffer";
    return bLoaded;
  };
  EXPECT_FALSE(Try([&] { PutPair(1567, 1566, Items(shaders.begin(), shaders.end() - 1)); }));
  EXPECT_FALSE(Try([&] { PutWord(File(1567), 0, 14); }));
  EXPECT_FALSE(Try([&] { PutWord(File(1567), tools::EffectPackOffsetAt(12), File(1566).size() - 4); }));
  EXPECT_FALSE(Try([&] { Remove(1566); }));
}

TEST_F(EffectHubShaderTest, DisplayListsAndChannels) {
  WriteFiles();
  CEffectHub* pHub = StartUp();
  ASSERT_NE(pHub, nullptr);
  ASSERT_TRUE(pHub->LoadEffectShaders(&m_Table));
  ASSERT_TRUE(pHub->CreateDisplayLists());
  for (uint32_t s = 0; s < 2; ++s) {
    for (uint32_t k = 0; k < kEffectDisplayListCount; ++k) {
      const zeb2::CDX9EffectDisplayList* pList = pHub->GetDisplayList(s, k);
      ASSERT_NE(pList, nullptr) << s << "/" << k;
    }
  }
  ASSERT_TRUE(pHub->CreateChannels());
  ASSERT_NE(pHub->GetChannel(0), nullptr);
  ASSERT_NE(pHub->GetChannel(1), nullptr);
  // Alternately, in type and instance order: type 7 has three instances.
  uint32_t dwSeen = 0;
  for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
    for (uint32_t i = 0; i < pHub->GetInstanceCount(t); ++i) {
      EXPECT_EQ(pHub->GetInstances(t)[i]->m_pChannel, pHub->GetChannel(dwSeen & 1)) << t << "/" << i;
      ++dwSeen;
    }
  }
  pHub->ReleaseChannels();
  EXPECT_EQ(pHub->GetChannel(0), nullptr);
  EXPECT_EQ(pHub->GetInstances(0)[0]->m_pChannel, nullptr);
}

}  // namespace
}  // namespace effect_test
