// The motion tables over a writer-made archive: the game heap with its engine
// allocator, a device-less scene as the battle view set's scene, and the unit motion
// files, pattern table and pattern motion files each test writes. Every test ends with
// the heap and the engine allocator back where they started.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "actor/resources/motion_data_mgr.h"
#include "app/archive/link_data_archive.h"
#include "tests/actor/motion_scene_host.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tools/engine/a1g_builder.h"
#include "tools/actor/motion_pack_writer.h"
#include "tools/pack_writer.h"
#include "view/core/view_set.h"

namespace actor_test {

class MotionSetTest : public archive_test::ArchiveTestBase {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_Host.Create());
    CBattleViewSet* pSet = CreateBattleViewSet();
    ASSERT_NE(pSet, nullptr);
    pSet->m_pBattleScene = m_Host.Scene();
  }
  void TearDown() override {
    m_Mgr.Shutdown();
    EXPECT_EQ(HeapFreeBytes(), m_dwHeapBaseline);
    EXPECT_EQ(EngineUsedBytes(), m_dwEngineBaseline);
    if (CBattleViewSet* pSet = GetBattleViewSet()) pSet->m_pBattleScene = nullptr;
    DestroyBattleViewSet();
    m_Host.Release();
    ArchiveTestBase::TearDown();
  }

  // A motion image of the length; with bSeconds the length is in seconds.
  static std::vector<uint8_t> Motion(float fLength, bool bSeconds = false) {
    tools::A1gEntry entry;
    entry.aTracks = {tools::A1gConstantTrack(zeb2::kMotionTrackQuatPos, 1, {0, 0, 0, 1, 0, 0, 0}, 1.0f)};
    tools::A1gFile file;
    file.fLength = fLength;
    file.byFlags = bSeconds ? 1 : 0;
    file.aEntries = {entry};
    return tools::BuildA1gFile(file);
  }

  void Put(uint32_t dwId, const std::vector<uint8_t>& aby) { m_Writer.SetPlain(dwId, aby); }
  void PutSet(uint32_t dwSet, const tools::UnitMotionFile& file) {
    Put(kUnitMotionFileBase + dwSet, tools::BuildUnitMotionFile(file));
  }
  void OpenArchive() {
    WriteArchive(m_Writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
    m_dwHeapBaseline = HeapFreeBytes();
    m_dwEngineBaseline = EngineUsedBytes();
  }
  // Loads set s as the battle loaders do: the file into a pending record, then creation.
  CUnitMotionSet* LoadSet(uint32_t dwSet) {
    const uint32_t dwId = kUnitMotionFileBase + dwSet;
    uint8_t* p = LoadLinkDataFile(dwId, nullptr, 0, 0);
    if (p == nullptr) return nullptr;
    m_Mgr.AddEntry(static_cast<int32_t>(dwSet), p, GetLinkDataFileSize(dwId));
    m_Mgr.CreatePending();
    return m_Mgr.FindResource(static_cast<int32_t>(dwSet));
  }
  // The same from bytes in memory (a game-heap copy, as the archive would hand out).
  CUnitMotionSet* CreateSet(int32_t nSet, const std::vector<uint8_t>& aby) {
    auto* p = static_cast<uint8_t*>(GameHeapAlloc(16, aby.size()));
    if (p == nullptr) return nullptr;
    std::memcpy(p, aby.data(), aby.size());
    if (!m_Mgr.AddEntry(nSet, p, static_cast<uint32_t>(aby.size()))) return nullptr;
    m_Mgr.CreatePending();
    return m_Mgr.FindResource(nSet);
  }
  static float Frames(const zeb2::CMotionData* p) { return p != nullptr ? p->GetLength() : -1.0f; }

  CMotionSceneHost m_Host;
  CLinkDataWriter m_Writer;
  CMotionDataMgr m_Mgr;
  uint32_t m_dwHeapBaseline = 0;
  uint32_t m_dwEngineBaseline = 0;
};

}  // namespace actor_test
