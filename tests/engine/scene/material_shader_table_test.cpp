/*
 * Fills a table of shader slots, each tagged with a kind, and checks how the table hands its
 * shaders to a scene. Init names the scene's layers after the kinds, AddShader fills the next
 * slot, Bind puts a slot's shader into the layer whose index is its kind, and Release empties both
 * sides. Reference counts and destruction counters show who holds a shader at each step. The last
 * test covers the word list helper alone, with no scene.
 */
#include "engine/scene/material_shader_table.h"

#include <gtest/gtest.h>

#include "engine/system/dx9_system.h"
#include "engine/scene/scene.h"
#include "tests/engine/render/test_device_fixture.h"
#include "tests/engine/scene/scene_test_doubles.h"

namespace zeb2 {
namespace {

using test::CCountingShader;

class MaterialShaderTableTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    m_pScene = CScene::Create(m_pDevice, 0, nullptr);
    ASSERT_NE(m_pScene, nullptr);
  }
  void TearDown() override {
    if (m_pScene != nullptr) {
      // Zero means that nothing holds the scene any more, so a table that kept a reference to it
      // would fail here.
      EXPECT_EQ(CDX9System::ReleaseResource(m_pScene), 0);
    }
    DeviceTest::TearDown();
  }
  CScene* m_pScene = nullptr;
};

TEST_F(MaterialShaderTableTest, InitNamesTheFirst37LayersAfterTheKinds) {
  CMaterialShaderTable table;
  EXPECT_EQ(table.GetCount(), 0u);
  EXPECT_EQ(table.GetKind(0), CMaterialShaderTable::kKindNone);
  table.Init(m_pScene);
  EXPECT_EQ(table.GetOwner(), m_pScene);

  // Repeated names resolve to the first kind that has them.
  const struct {
    const char* pszName;
    int32_t nLayer;
  } kCases[] = {
      {"STD", 0},     {"CSTD", 4},    {"G1E", 8},     {"LND", 9},     {"LNDF", 10},  {"LNDB", 11},
      {"LNDL", 12},   {"SPL", 13},    {"CLD", 14},    {"SHADOW", 15}, {"SDCTH", 16}, {"SWATER", 17},
      {"STD-B0", 19}, {"STD-B1", 22}, {"STD-B2", 25}, {"SM-B0", 28},  {"SM-B1", 29}, {"SM-B2", 30},
      {"SM-B0c", 31}, {"SM-B1c", 32}, {"SM-B2c", 33}, {"STD-T0", 34}, {"NONE", -1},
  };
  for (const auto& c : kCases) EXPECT_EQ(m_pScene->FindLayer(c.pszName), c.nLayer) << c.pszName;
  // Layer 36 carries the same name that FindLayer resolves to 34; layer 37 is the first one Init
  // leaves unnamed.
  EXPECT_EQ(m_pScene->GetLayerHash(36), HashLayerName("STD-T0"));
  EXPECT_EQ(m_pScene->GetLayerHash(37), 0u);
}

TEST_F(MaterialShaderTableTest, BindPutsTheSlotsShaderIntoTheLayerOfItsKind) {
  CMaterialShaderTable table;
  table.Init(m_pScene);
  auto* pShader = new CCountingShader();
  EXPECT_EQ(table.AddShader(17, pShader), 0u);
  EXPECT_EQ(table.AddShader(CMaterialShaderTable::kKindNone, nullptr), 1u);
  EXPECT_EQ(table.GetCount(), 2u);

  table.Bind(0);
  EXPECT_EQ(m_pScene->GetLayerShader(17), pShader);
  // One reference belongs to the slot, taken over from new, and one to layer 17.
  EXPECT_EQ(pShader->GetRefCount(), 2);
  table.Bind(1);   // a slot of no kind binds nothing
  table.Bind(64);  // outside the table
  EXPECT_EQ(m_pScene->GetLayerShader(37), nullptr);

  table.Release();
  EXPECT_EQ(m_pScene->GetLayerShader(17), nullptr);
  EXPECT_EQ(table.GetOwner(), nullptr);
  EXPECT_EQ(table.GetCount(), 0u);
}

TEST_F(MaterialShaderTableTest, AShaderInEverySlotIsReleasedOnce) {
  CMaterialShaderTable table;
  table.Init(m_pScene);
  int nDestroyed = 0;
  auto* pShader = new CCountingShader(&nDestroyed);
  CDX9System::AddRefResource(pShader);  // the test's own reference
  for (uint32_t i = 0; i < CMaterialShaderTable::kSlotCount; ++i) EXPECT_EQ(table.AddShader(i % 37, pShader), i);
  EXPECT_EQ(table.AddShader(0, pShader), CMaterialShaderTable::kSlotCount);  // full
  // Slots 0 to 36 have kinds 0 to 36, so each of the 37 layers receives the shader once.
  for (uint32_t i = 0; i < 37; ++i) table.Bind(i);
  // The test holds one, the layers 37, and all slots together one: AddShader adds no reference for
  // a repeated shader.
  EXPECT_EQ(pShader->GetRefCount(), 2 + 37);

  table.Release();
  EXPECT_EQ(pShader->GetRefCount(), 1);
  EXPECT_EQ(nDestroyed, 0);
  for (uint32_t i = 0; i < CMaterialShaderTable::kSlotCount; ++i) {
    EXPECT_EQ(table.GetShader(i), nullptr);
    EXPECT_EQ(table.GetKind(i), CMaterialShaderTable::kKindNone);
  }
  CDX9System::ReleaseResource(pShader);
  EXPECT_EQ(nDestroyed, 1);
}

TEST_F(MaterialShaderTableTest, ReleaseWithoutAnOwnerStillReleasesTheSlots) {
  CMaterialShaderTable table;
  int nDestroyed = 0;
  auto* pA = new CCountingShader(&nDestroyed);
  auto* pB = new CCountingShader(&nDestroyed);
  // No Init, so no scene. pA sits in slots 0 and 2 with a single reference, and releasing it per
  // slot would drop it twice.
  table.AddShader(0, pA);
  table.AddShader(4, pB);
  table.AddShader(5, pA);
  table.Release();
  EXPECT_EQ(nDestroyed, 2);
  EXPECT_EQ(table.GetCount(), 0u);
  table.Release();  // an empty table releases nothing
  EXPECT_EQ(nDestroyed, 2);
}

TEST(WordListTest, BeginWritesALeadingZeroAndTheCapacity) {
  uint32_t words[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  S_WORD_LIST list{words, 0, 0};
  // 35 bytes hold 8 whole words; the 3 odd bytes do not count.
  BeginWordList(&list, sizeof words + 3);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 7u);
  EXPECT_EQ(list.pWrite, words + 1);
  EXPECT_EQ(list.dwStarted, 1u);
  EXPECT_EQ(list.dwCapacity, 8u);
}

}  // namespace
}  // namespace zeb2
