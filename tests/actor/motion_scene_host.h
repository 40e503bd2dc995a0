// A scene without a device that loads the actor tests' writer-made motions and keeps
// them until it is released.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/system/memory_allocator.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "tools/engine/a1g_builder.h"

namespace actor_test {

class CMotionSceneHost {
 public:
  // The allocator's region and the scene on it; false when either cannot be made.
  bool Create() {
    m_pRegion.reset(static_cast<uint8_t*>(std::aligned_alloc(64, kRegion)));
    if (m_pRegion == nullptr || !m_Allocator.Initialize(m_pRegion.get(), kRegion, 4, 4, 16)) return false;
    m_pScene = zeb2::CScene::Create(nullptr, 1u << 20, &m_Allocator);
    return m_pScene != nullptr;
  }
  // Every motion loaded, then the scene and the allocator.
  void Release() {
    for (zeb2::CMotionData* p : m_motions) p->Release();
    m_motions.clear();
    if (m_pScene != nullptr) m_pScene->Release();
    m_pScene = nullptr;
    m_Allocator.Detach();
  }
  // Writes the motion file and loads it into the scene; null (and a failed expectation)
  // when it does not load.
  zeb2::CMotionData* Load(const tools::A1gFile& file) {
    const std::vector<uint8_t> abyFile = tools::BuildA1gFile(file);
    zeb2::CByteArrayInputStream stream;
    EXPECT_TRUE(stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size())));
    zeb2::CMotionData* p = m_pScene->LoadMotionData(&stream);
    EXPECT_NE(p, nullptr);
    if (p != nullptr) m_motions.push_back(p);
    return p;
  }
  // One entry of the tracks, of the length.
  zeb2::CMotionData* Load(const std::vector<tools::A1gTrack>& tracks, float fLength) {
    tools::A1gEntry entry;
    entry.aTracks = tracks;
    tools::A1gFile file;
    file.fLength = fLength;
    file.aEntries = {entry};
    return Load(file);
  }
  zeb2::CScene* Scene() const { return m_pScene; }

 private:
  static constexpr size_t kRegion = 4u << 20;
  std::unique_ptr<uint8_t, decltype(&std::free)> m_pRegion{nullptr, &std::free};
  zeb2::CMemoryAllocator m_Allocator;
  zeb2::CScene* m_pScene = nullptr;
  std::vector<zeb2::CMotionData*> m_motions;
};

}  // namespace actor_test
