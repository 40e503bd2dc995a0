// Test base of the effect hub: the archive test set-up with the game heap laid over a
// block of the memory reservation (effect memory holds 32-bit references into it, as
// the game's heap does), an engine device on the headless back end, an archive holding the hub's files as the sample pack
// writes them (pairs may be replaced or left out), and the hub made and torn down
// around each test. The hub's normal effect objects and operate manager are the
// recording doubles of tests/support, or the real ones in the programs built with
// TV_EFFECT_REAL_OBJECTS.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "app/save/game_data.h"
#include "battle/core/game_mode_state.h"
#include "effect/core/effect_files.h"
#include "effect/core/effect_game_allocator.h"
#include "effect/effect_hub.h"
#include "engine/scene/material_shader_table.h"
#if !defined(TV_EFFECT_REAL_OBJECTS)
#include "tests/support/doubles/normal_effect_object_double.h"
#endif
#include "platform/headless/gfx_log.h"
#include "platform/memory.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tests/support/reused_block.h"
#include "tests/support/ui_test_device.h"
#include "tools/effect/effect_pack_writer.h"
#include "tools/link_data_writer.h"
#include "view/core/view_set.h"

namespace effect_test {

using Bytes = std::vector<uint8_t>;
using Items = std::vector<Bytes>;

inline void SetPixelShaderMajor(uint32_t dwMajor) {
  S_DEVICE_FACTS facts;
  facts.m_dwPixelShaderMajor = dwMajor;
  GetGpuTier(facts);
}

// The heap region, from the reservation, kept for the whole program.
inline constexpr size_t kEffectTestHeapSize = size_t{64} << 20;
inline void* EffectHeapRegion() {
  static void* s_pRegion = plat::GlobalAlloc(0, kEffectTestHeapSize);
  return s_pRegion;
}

class EffectHubTest : public archive_test::ArchiveTestBase {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    if (HasFatalFailure()) return;
    // The same heap again, over the reservation block, with its engine allocator.
    GetGameHeap().ReleaseEngineAllocator();
    ASSERT_TRUE(GetGameHeap().ForgetRegion());
    ASSERT_NE(EffectHeapRegion(), nullptr);
    ASSERT_TRUE(GetGameHeap().LayRegion(EffectHeapRegion(), kEffectTestHeapSize));
    ASSERT_TRUE(GetGameHeap().InitEngineAllocator(
        test_support::ReusedBlock(test_support::EReusedBlock::kEngineBlock, CGameHeap::kEngineHeapBlockSize + 4084)));
    m_Device.Open();
    if (HasFatalFailure()) return;
    m_pDevice = m_Device.pDevice;
#if !defined(TV_EFFECT_REAL_OBJECTS)
    test_support::EffectCallLog().clear();
    test_support::FailEffectCreateFrom(0);
#endif
    SetPixelShaderMajor(3);
    m_Files.clear();
    PutPair(Effect::kEffectTextureIndexFileId, Effect::kEffectTextureDataFileId, tools::SampleEffectTextureItems());
    m_Tables = tools::SampleEffectFixTables();
    PutPair(Effect::kEffectFixIndexFileId, Effect::kEffectFixDataFileId, tools::BuildEffectFixItems(m_Tables));
    PutPair(Effect::kEffectDefinitionIndexFileId, Effect::kEffectDefinitionDataFileId,
            tools::SampleEffectDefinitionItems());
    const Items shaders = tools::SampleEffectShaderItems();
    PutPair(Effect::kEffectShader30IndexFileId, Effect::kEffectShader30DataFileId, shaders);
    PutPair(Effect::kEffectShader20IndexFileId, Effect::kEffectShader20DataFileId, shaders);
    m_dwHeapBefore = HeapFreeBytes();
  }

  void TearDown() override {
    CEffectHub::Destroy();
#if !defined(TV_EFFECT_REAL_OBJECTS)
    test_support::FailEffectCreateFrom(0);
#endif
    GetLinkDataArchive()->Close();
    m_Device.Close();
    m_pDevice = nullptr;
    ArchiveTestBase::TearDown();
  }

  void PutPair(uint32_t dwIndexId, uint32_t dwDataId, const Items& aItems, uint32_t dwCount = ~0u) {
    tools::S_EFFECT_PACK_FILES files = tools::BuildEffectPack(aItems, dwCount);
    m_Files[dwIndexId] = std::move(files.abyIndex);
    m_Files[dwDataId] = std::move(files.abyData);
  }
  void PutFixTables(const tools::S_EFFECT_FIX_TABLES& tables) {
    m_Tables = tables;
    PutPair(Effect::kEffectFixIndexFileId, Effect::kEffectFixDataFileId, tools::BuildEffectFixItems(tables));
  }
  // The sample tables with instances only for the types named, each with its count.
  static tools::S_EFFECT_FIX_TABLES TablesWithInstances(
      std::initializer_list<std::pair<uint32_t, uint32_t>> typeCounts) {
    tools::S_EFFECT_FIX_TABLES tables = tools::SampleEffectFixTables();
    for (auto& type : tables.aTypes) type[0] = 0;
    for (const auto& [dwType, dwCount] : typeCounts) tables.aTypes[dwType][0] = dwCount;
    return tables;
  }
  Bytes& File(uint32_t dwId) { return m_Files[dwId]; }
  void Remove(uint32_t dwId) { m_Files.erase(dwId); }

  // Writes the archive of the files as they stand and opens it.
  void WriteFiles() {
    CLinkDataWriter writer;
    for (const auto& [dwId, abyBytes] : m_Files) writer.SetPlain(dwId, abyBytes);
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
  }

  // The start-up chain as the game runs it; the hub, or null when a step failed.
  CEffectHub* StartUp() {
    CEffectHub* pHub = CEffectHub::Create();
    if (pHub == nullptr) return nullptr;
    pHub->SetFlags(pHub->GetFlags() | kEffectHubStartup);
    const bool bOk = pHub->LoadEffectTextures() && pHub->CreateHeap() && pHub->CreateEffectSystem() &&
                     pHub->LoadEffectTables() && pHub->LoadEffectDefinitions();
    pHub->SetFlags(pHub->GetFlags() & ~kEffectHubStartup);
    return bOk ? pHub : nullptr;
  }

#if !defined(TV_EFFECT_REAL_OBJECTS)
  // Calls of the doubles' log named op, in order.
  std::vector<test_support::S_EFFECT_CALL> Calls(const char* pszOp) const {
    std::vector<test_support::S_EFFECT_CALL> calls;
    for (const auto& call : test_support::EffectCallLog())
      if (call.op == pszOp) calls.push_back(call);
    return calls;
  }
#endif

  plat::GfxLog& Log() const { return plat::GfxGetLog(m_pDevice->GetD3DDevice()); }

  test_support::S_UI_TEST_DEVICE m_Device;
  zeb2::CDX9GraphicsDevice* m_pDevice = nullptr;
  std::map<uint32_t, Bytes> m_Files;
  tools::S_EFFECT_FIX_TABLES m_Tables;
  uint32_t m_dwHeapBefore = 0;
};

constexpr uint32_t kThree = 10;  // a type with three instances
constexpr uint32_t kNone = 20;   // a type without instances
constexpr uint32_t kOne = 30;    // a type with one instance
constexpr uint32_t kRallyCry = 119;  // the officers' rally cry, two instances

// A started hub in a battle as the battle screen makes it: the game-mode flags cleared,
// the view set's battle scene with a material table, the battle begun and, when asked
// for, the hub's two effect workers. The tear-down ends what was begun.
class EffectHubBattleTest : public EffectHubTest {
 protected:
  void TearDown() override {
    EndHubBattle();
    EffectHubTest::TearDown();
  }
  ::testing::AssertionResult BeginHubBattle(CEffectHub* pHub, bool bWorkers) {
    m_pBattleHub = pHub;
    m_dwModeBefore = GetGameModeState().m_dwFlags;
    GetGameModeState().m_dwFlags = 0;
    CBattleViewSet* pViews = CreateBattleViewSet();
    if (pViews == nullptr || !pViews->Setup(8u << 20, false)) return ::testing::AssertionFailure() << "no battle scene";
    m_Table.Init(pViews->m_pBattleScene);
    if (!pHub->BeginBattle(&m_Table)) return ::testing::AssertionFailure() << "the hub's battle did not begin";
    if (bWorkers) {
      if (!pHub->CreateChannels()) return ::testing::AssertionFailure() << "no effect workers";
      pHub->SetFlags(pHub->GetFlags() | kEffectHubChannels);
    }
    return ::testing::AssertionSuccess();
  }
  // Ends the workers, the battle, the scene and the table, and puts the mode flags back
  // (once; nothing when no battle was begun).
  void EndHubBattle() {
    if (m_pBattleHub == nullptr) return;
    m_pBattleHub->ReleaseChannels();
    m_pBattleHub->SetFlags(m_pBattleHub->GetFlags() & ~kEffectHubChannels);
    if (m_pBattleHub->IsBattleReady()) m_pBattleHub->EndBattle();
    m_Table.Release();
    if (CBattleViewSet* pViews = GetBattleViewSet()) pViews->ReleaseBattleScene();
    DestroyBattleViewSet();
    GetGameModeState().m_dwFlags = m_dwModeBefore;
    m_pBattleHub = nullptr;
  }

  zeb2::CMaterialShaderTable m_Table;

 private:
  CEffectHub* m_pBattleHub = nullptr;
  uint32_t m_dwModeBefore = 0;
};

#if !defined(TV_EFFECT_REAL_OBJECTS)
// The hub over tables that give three types instances.
class EffectHubPlayTest : public EffectHubTest {
 protected:
  void SetUp() override {
    EffectHubTest::SetUp();
    PutFixTables(TablesWithInstances({{kThree, 3}, {kOne, 1}, {kRallyCry, 2}}));
    WriteFiles();
    m_pHub = StartUp();
    ASSERT_NE(m_pHub, nullptr);
    test_support::EffectCallLog().clear();
  }

  Effect::CNormalEffectObject* Instance(uint32_t dwType, uint32_t i) const { return m_pHub->GetInstances(dwType)[i]; }
  uint32_t Take(uint32_t dwType) {
    uint32_t dwHandle = 0xDEADu;
    return m_pHub->TakeInstance(dwType, &dwHandle) != nullptr ? GetEffectHandleInstance(dwHandle) : 0xFFFFu;
  }
  std::vector<std::string> Ops() const {
    std::vector<std::string> ops;
    for (const auto& call : test_support::EffectCallLog()) ops.push_back(call.op);
    return ops;
  }

  CEffectHub* m_pHub = nullptr;
  const S_VECTOR4 kAt{100.0f, 5.0f, 200.0f, 1.0f};
};
#endif

}  // namespace effect_test
