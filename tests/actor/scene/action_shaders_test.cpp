// The model world's action shaders: the four libraries from the archive into the stage
// shader table under their kinds, what a full table or a damaged library leaves (slot
// -1, nothing kept), and the files' life through a restart and the end of a battle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "actor/resources/act_action_shader_files.h"
#include "actor/scene/act_model_world.h"
#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "engine/scene/material_shader_table.h"
#include "engine/shader/shader.h"
#include "tests/view/stage_draw/stage_shader_fixture.h"
#include "tools/sample/battle/sample_action_shaders.h"
#include "tests/support/sample_entries.h"
#include "tools/sample/sample_data.h"

namespace landscape_test {
namespace {

using zeb2::CMaterialShaderTable;

class ActionShaderTest : public StageShaderTest {
 protected:
  void SetUp() override {
    StageShaderTest::SetUp();
    m_pWorld = std::make_unique<CActModelWorld>();
  }
  void TearDown() override {
    m_pWorld.reset();
    StageShaderTest::TearDown();
  }

  static std::vector<uint8_t> ActionLibrary(uint32_t dwFileId) {
    static std::vector<uint8_t> s_aby[kActionShaderFileCount];
    for (uint32_t i = 0; i < kActionShaderFileCount; ++i) {
      if (kActionShaderFiles[i].dwId != dwFileId) continue;
      if (s_aby[i].empty()) s_aby[i] = tools::BuildLhszLibrary(tools::MakeActionShaderLibrary(dwFileId));
      return s_aby[i];
    }
    return {};
  }
  static CLinkDataWriter ActionArchive() {
    CLinkDataWriter writer;
    for (const S_ACTION_SHADER_FILE& file : kActionShaderFiles) writer.SetPlain(file.dwId, ActionLibrary(file.dwId));
    return writer;
  }
  // Reopens the archive over the writer's files (and retakes the baseline).
  void Reopen(const CLinkDataWriter& writer) {
    if (m_bArchiveOpen) CloseLinkDataArchive();
    m_bArchiveOpen = false;
    OpenArchive(writer);
  }
  // The end of a battle: the world frees its files, the stage's tear-down the table.
  void EndBattleAndReleaseTable() {
    m_pWorld->EndBattle();
    ReleaseSet();
  }

  std::unique_ptr<CActModelWorld> m_pWorld;
};

TEST_F(ActionShaderTest, TheFourLibrariesLoadIntoTheirSlotsUnderTheirKinds) {
  OpenArchive(ActionArchive());
  // The stage's shaders come first: the action shaders take the next free slots.
  for (uint32_t i = 0; i < 19; ++i) m_Table.AddShader(CMaterialShaderTable::kKindNone, nullptr);
  m_pWorld->LoadActionShaders(&m_Table, m_pDevice);
  ASSERT_EQ(m_Table.GetCount(), 23u);
  const uint32_t adwKind[4] = {0, 4, 2, 6};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(kActionShaderFiles[i].pszName);
    ASSERT_EQ(m_pWorld->m_anShaderSlot[i], static_cast<int32_t>(19 + i));
    EXPECT_EQ(m_Table.GetKind(19 + i), adwKind[i]);
    auto* pShader = dynamic_cast<zeb2::CStandardShader*>(m_Table.GetShader(19 + i));
    ASSERT_NE(pShader, nullptr);
    // The skinned program and the textured one were accepted by the device.
    ASSERT_TRUE(pShader->Begin());
    EXPECT_EQ(pShader->GetPassCount(), 1u);
    EXPECT_TRUE(pShader->SetPass(0));
    pShader->ResetPass();
    pShader->End();
    const std::vector<uint8_t> expected = ActionLibrary(kActionShaderFiles[i].dwId);
    ASSERT_EQ(m_pWorld->m_adwShaderFileSize[i], expected.size());
    EXPECT_EQ(std::memcmp(m_pWorld->m_apShaderFile[i], expected.data(), expected.size()), 0) << "kept file";
  }
  m_pDevice->SetVertexShader(nullptr);
  m_pDevice->SetPixelShader(nullptr);
  EndBattleAndReleaseTable();
  ExpectSetBaseline("after the end of the battle");
}

TEST_F(ActionShaderTest, TheSampleDataHoldsTheLibrariesUnderTheirNames) {
  // The whole sample archive, written once: its entries are checked, then it serves
  // the load.
  const std::vector<tools::S_SAMPLE_ENTRY>& entries = test_support::WriteSampleGameData(m_Folder);
  for (const S_ACTION_SHADER_FILE& file : kActionShaderFiles) {
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const tools::S_SAMPLE_ENTRY& e) { return e.dwId == file.dwId; });
    ASSERT_NE(it, entries.end()) << file.pszName;
    EXPECT_EQ(it->name, file.pszName);
  }
  EXPECT_THROW(tools::MakeActionShaderLibrary(928), std::invalid_argument);
  ASSERT_TRUE(OpenLinkDataArchive());
  m_bArchiveOpen = true;
  m_pWorld->LoadActionShaders(&m_Table, m_pDevice);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(m_pWorld->m_anShaderSlot[i], static_cast<int32_t>(i));
}

// A full table keeps none of what did not fit: the shader and its file go back and the
// slot is -1, never an index past the table.
TEST_F(ActionShaderTest, AFullTableGivesMinusOneAndReleasesTheShader) {
  OpenArchive(ActionArchive());
  for (uint32_t i = 0; i < 62; ++i) m_Table.AddShader(CMaterialShaderTable::kKindNone, nullptr);
  m_pWorld->LoadActionShaders(&m_Table, m_pDevice);
  EXPECT_EQ(m_Table.GetCount(), 64u);
  EXPECT_EQ(m_pWorld->m_anShaderSlot[0], 62);
  EXPECT_EQ(m_pWorld->m_anShaderSlot[1], 63);
  EXPECT_EQ(m_pWorld->m_anShaderSlot[2], -1);
  EXPECT_EQ(m_pWorld->m_anShaderSlot[3], -1);
  EXPECT_EQ(m_pWorld->m_apShaderFile[2], nullptr);
  EXPECT_EQ(m_pWorld->m_apShaderFile[3], nullptr);
  EXPECT_EQ(m_pWorld->m_adwShaderFileSize[3], 0u);
  // What is held is exactly the two entered shaders and their files.
  EndBattleAndReleaseTable();
  ExpectSetBaseline("full table");

  // A table already full enters nothing and holds nothing.
  for (uint32_t i = 0; i < 64; ++i) m_Table.AddShader(CMaterialShaderTable::kKindNone, nullptr);
  m_pWorld->LoadActionShaders(&m_Table, m_pDevice);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(m_pWorld->m_anShaderSlot[i], -1) << i;
  ExpectSetBaseline("table full before the load");
  ReleaseSet();
}

// A damaged library leaves its slot at -1 with nothing held; the others still load.
TEST_F(ActionShaderTest, DamagedLibrariesLoadNothingAndLeaveTheHeapAtItsBaseline) {
  enum EDamage { kMissing, kBadMagic, kBadTag, kCutShort, kHeaderOnly, kPixelTableHoldsAVertexProgram };
  const struct Case {
    const char* pszName;
    EDamage eDamage;
  } cases[] = {
      {"missing", kMissing},
      {"bad magic", kBadMagic},
      {"another version tag", kBadTag},
      {"cut short", kCutShort},
      {"header only", kHeaderOnly},
      {"a vertex program in the pixel table", kPixelTableHoldsAVertexProgram},
  };
  auto damaged = [](uint32_t dwFile, EDamage eDamage) {
    std::vector<uint8_t> bytes = ActionLibrary(dwFile);
    switch (eDamage) {
      case kMissing: bytes.clear(); break;
      case kBadMagic: bytes[0] = 'X'; break;
      case kBadTag: bytes[7] = '9'; break;
      case kCutShort: bytes.resize(bytes.size() / 2); break;
      case kHeaderOnly: bytes.resize(176); break;
      case kPixelTableHoldsAVertexProgram: {
        tools::SLhszLibrary lib = tools::MakeActionShaderLibrary(dwFile);
        lib.aPixelPrograms[0] = lib.aVertexPrograms[0];
        bytes = tools::BuildLhszLibrary(lib);
        break;
      }
    }
    return bytes;
  };
  auto put = [](CLinkDataWriter* pWriter, uint32_t dwFile, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) {
      pWriter->Clear(dwFile);
    } else {
      pWriter->SetPlain(dwFile, bytes);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    // One damaged file among good ones: the second.
    {
      CLinkDataWriter writer = ActionArchive();
      put(&writer, 925, damaged(925, c.eDamage));
      Reopen(writer);
      m_pWorld->LoadActionShaders(&m_Table, m_pDevice);
      EXPECT_EQ(m_pWorld->m_anShaderSlot[0], 0);
      EXPECT_EQ(m_pWorld->m_anShaderSlot[1], -1);
      EXPECT_EQ(m_pWorld->m_apShaderFile[1], nullptr);
      EXPECT_EQ(m_pWorld->m_anShaderSlot[2], 1) << "the next library takes the next slot";
      EXPECT_EQ(m_pWorld->m_anShaderSlot[3], 2);
      EXPECT_EQ(m_Table.GetCount(), 3u);
      EndBattleAndReleaseTable();
      ExpectSetBaseline("one damaged library");
    }
    // All four damaged: nothing is entered and nothing is held, even before the end.
    {
      CLinkDataWriter writer;
      for (const S_ACTION_SHADER_FILE& file : kActionShaderFiles) put(&writer, file.dwId, damaged(file.dwId, c.eDamage));
      writer.SetPlain(1, std::vector<uint8_t>{1, 2, 3, 4});  // an archive with at least one file
      Reopen(writer);
      m_pWorld->LoadActionShaders(&m_Table, m_pDevice);
      for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m_pWorld->m_anShaderSlot[i], -1) << i;
        EXPECT_EQ(m_pWorld->m_apShaderFile[i], nullptr) << i;
      }
      EXPECT_EQ(m_Table.GetCount(), 0u);
      ExpectSetBaseline("four damaged libraries");
    }
  }
}

TEST_F(ActionShaderTest, ARestartKeepsTheFilesAndTheEndOfTheBattleFreesThem) {
  OpenArchive(ActionArchive());
  m_pWorld->LoadActionShaders(&m_Table, m_pDevice);
  const uint32_t dwHeapLoaded = GetGameHeap().GetFreeBytes();
  m_pWorld->Restart();
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(m_pWorld->m_anShaderSlot[i], static_cast<int32_t>(i));
    EXPECT_NE(m_pWorld->m_apShaderFile[i], nullptr);
  }
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwHeapLoaded);

  // The next battle's start loads again without keeping the last battle's files.
  ReleaseSet();
  m_pWorld->LoadActionShaders(&m_Table, m_pDevice);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwHeapLoaded);
  EXPECT_EQ(m_pWorld->m_anShaderSlot[3], 3);

  m_pWorld->EndBattle();
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(m_pWorld->m_anShaderSlot[i], -1) << "no slot of a torn-down table is kept";
    EXPECT_EQ(m_pWorld->m_apShaderFile[i], nullptr);
    EXPECT_EQ(m_pWorld->m_adwShaderFileSize[i], 0u);
  }
  ReleaseSet();
  ExpectSetBaseline("after the end of the battle");

  // Files still held when the world goes are given back too.
  m_pWorld->LoadActionShaders(&m_Table, m_pDevice);
  m_pWorld.reset();
  ReleaseSet();
  m_dwSetHeapFree += static_cast<uint32_t>(CActModelWorld::GetEntryPoolHeapBytes());  // its pools went with it
  ExpectSetBaseline("world destroyed");
}

TEST_F(ActionShaderTest, TheLoadStartsFromAnEmptyWorldAndKeepsTheClothVector) {
  OpenArchive(ActionArchive());
  CModelObj* pEntry = &m_pWorld->m_aEntries[5];
  pEntry->m_wFlags = kEntryInUse | kEntryLingering;
  m_pWorld->InsertEntry(pEntry);
  m_pWorld->m_nLingering = 3;
  m_pWorld->m_bPrevVisible = 9;
  m_pWorld->m_apCasters[0] = pEntry;
  m_pWorld->m_vClothVector[1] = 2.5f;
  m_pWorld->LoadActionShaders(&m_Table, m_pDevice);
  EXPECT_EQ(m_pWorld->m_pHead, nullptr);
  EXPECT_EQ(m_pWorld->m_pActorEnd, nullptr);
  EXPECT_EQ(pEntry->m_wFlags, 0u);
  EXPECT_EQ(m_pWorld->m_nLingering, 0);
  EXPECT_EQ(m_pWorld->m_bPrevVisible, 0u);
  EXPECT_EQ(m_pWorld->m_apCasters[0], nullptr);
  EXPECT_EQ(m_pWorld->m_vClothVector[1], 2.5f);
  EXPECT_EQ(m_pWorld->m_anShaderSlot[0], 0);
  // Without a table or a device nothing is loaded.
  m_pWorld->LoadActionShaders(nullptr, m_pDevice);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(m_pWorld->m_anShaderSlot[i], -1) << i;
}

}  // namespace
}  // namespace landscape_test
