// A scene on the test device for model loading, and a model that uses every chunk and
// section. The heap's use before a test is the baseline every failed load must return
// to.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/scene.h"
#include "tests/engine/render/test_device_fixture.h"
#include "tests/support/piecewise_stream.h"
#include "tests/support/rich_model.h"
#include "tools/engine/m1g_builder.h"

namespace zeb2 {

// Model files read through a stream that hands out a few bytes at a time.
using PiecewiseModelStream = test_support::CPiecewiseStream;

class ModelSceneTest : public DeviceTest {
 protected:
  static constexpr uint32_t kHeapSize = 1024 * 1024;

  void SetUp() override {
    DeviceTest::SetUp();
    m_pScene = CScene::Create(m_pDevice, kHeapSize, nullptr);
    ASSERT_NE(m_pScene, nullptr);
    m_pScene->SetLayerName(0, "STD");
    m_pScene->SetLayerName(4, "CSTD");
    m_dwBaseUsed = m_pScene->GetHeap()->GetUsedSize();
    m_nBaseBlocks = m_pScene->GetHeap()->CountBlocks();
  }
  void TearDown() override {
    if (m_pScene != nullptr) {
      EXPECT_EQ(m_pScene->Release(), 0);
    }
    m_pScene = nullptr;
    DeviceTest::TearDown();
  }

  CModelData* Load(const std::vector<uint8_t>& abyFile, bool bDevice = false) {
    CByteArrayInputStream stream;
    stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
    return m_pScene->LoadModelData(&stream, bDevice);
  }

  void ExpectHeapAtBaseline() {
    EXPECT_EQ(m_pScene->GetHeap()->GetUsedSize(), m_dwBaseUsed);
    EXPECT_EQ(m_pScene->GetHeap()->CountBlocks(), m_nBaseBlocks);
  }

  // The file is refused in both buffer modes and leaves nothing behind.
  void ExpectRefused(const tools::M1gFile& file) {
    const std::vector<uint8_t> abyFile = tools::BuildM1g(file);
    for (bool bDevice : {false, true}) {
      SCOPED_TRACE(bDevice ? "device buffers" : "heap buffers");
      CModelData* pData = Load(abyFile, bDevice);
      EXPECT_EQ(pData, nullptr);
      if (pData != nullptr) pData->Release();
      ExpectHeapAtBaseline();
    }
  }

  CScene* m_pScene = nullptr;
  uint32_t m_dwBaseUsed = 0;
  int32_t m_nBaseBlocks = 0;
};

}  // namespace zeb2
