// Shaders built from fixture libraries on the headless test device, and a standard
// shader that counts the variant lookups and stage rebuilds it does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_formats.h"
#include "engine/system/dx9_system.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "tests/engine/render/test_device_fixture.h"
#include "tools/engine/lhsz_builder.h"

namespace zeb2 {

// Counts what a draw should not repeat once its inputs are settled.
class CCountingShader : public CStandardShader {
 public:
  bool MatchKey0(const S_SHADER_KEY0_REQUEST& r) override { return ++m_nLookups, CStandardShader::MatchKey0(r); }
  bool MatchKey2(const S_SHADER_KEY2_REQUEST& r) override { return ++m_nLookups, CStandardShader::MatchKey2(r); }
  bool MatchKey3(const S_SHADER_KEY3_REQUEST& r) override { return ++m_nLookups, CStandardShader::MatchKey3(r); }
  bool MatchKey4(const S_SHADER_KEY4_REQUEST& r) override { return ++m_nLookups, CStandardShader::MatchKey4(r); }
  bool MatchKey5(const S_SHADER_KEY5_REQUEST& r) override { return ++m_nLookups, CStandardShader::MatchKey5(r); }
  void ApplyPassStages(S_SHADER_STAGE_TABLE* pTable) override {
    ++m_nStageRebuilds;
    CStandardShader::ApplyPassStages(pTable);
  }
  int m_nLookups = 0;
  int m_nStageRebuilds = 0;
};

class ShaderTestBase : public DeviceTest {
 protected:
  void TearDown() override {
    for (CShader* p : m_shaders) CDX9System::ReleaseResource(p);
    m_shaders.clear();
    if (m_pManagerRef != nullptr) CDX9System::ReleaseResource(m_pManagerRef);
    m_pManagerRef = nullptr;
    for (CDX9TexContext* p : m_sets) CDX9System::ReleaseResource(p);
    m_sets.clear();
    for (CDX9Texture* p : m_textures) CDX9System::ReleaseResource(p);
    m_textures.clear();
    EXPECT_EQ(CShaderStateManager::Get(), nullptr) << "the state manager outlived its shaders";
    DeviceTest::TearDown();
  }

  IMemoryAllocator* Allocator() { return m_pDevice->GetDeviceAllocator(); }

  // Begins a shader, commits one draw of pass 0 and ends it.
  template <class T>
  void Draw(T* pShader) {
    ASSERT_TRUE(pShader->Begin());
    ASSERT_TRUE(pShader->SetPass(0));
    pShader->CommitChanges();
    pShader->End();
  }

  // vs_2_0 reading cDiff (c0) and cAmb (c1); ps_2_0 reading cDiff (c0).
  static std::vector<uint8_t> VertexProgram(const std::vector<plat_test::SShaderConstant>& constants = {
                                                plat_test::FloatVector("cDiff", 0), plat_test::FloatVector("cAmb", 1)}) {
    return plat_test::AssembleProgram("vs_2_0\ndcl_position v0\nmov oPos, v0\n", constants);
  }
  static std::vector<uint8_t> PixelProgram(const std::vector<plat_test::SShaderConstant>& constants = {
                                               plat_test::FloatVector("cDiff", 0)}) {
    return plat_test::AssembleProgram("ps_2_0\nmov oC0, c0\n", constants);
  }

  // One pass, one program of each kind, no key records.
  static tools::SLhszLibrary BasicLibrary() {
    tools::SLhszLibrary lib;
    lib.aVertexPrograms.push_back(VertexProgram());
    lib.aPixelPrograms.push_back(PixelProgram());
    lib.aPasses.push_back({});
    return lib;
  }

  static S_SHADER_KEY2_RECORD Key2(uint32_t f, uint32_t w, uint32_t m, uint32_t x) { return {f, w, m, x}; }
  static S_SHADER_KEY3_RECORD Key3(uint32_t f, uint32_t word) { return {f, word}; }
  static S_SHADER_KEY4_RECORD Key4(uint32_t f, uint32_t n, std::vector<S_SHADER_CHANNEL_CODES> codes = {}) {
    S_SHADER_KEY4_RECORD r{};
    r.dwFlags = f;
    r.dwChannelCount = n;
    for (size_t i = 0; i < codes.size() && i < 8; ++i) r.aCodes[i] = codes[i];
    return r;
  }

  // The file bytes stay alive for the test (the stream reads them while loading only).
  std::vector<uint8_t>& Keep(std::vector<uint8_t> bytes) {
    m_files.push_back(std::move(bytes));
    return m_files.back();
  }

  template <class T = CStandardShader>
  T* MakeFromBytes(const std::vector<uint8_t>& bytes, CShaderParamBlock* pShared = nullptr) {
    CByteArrayInputStream stream;
    EXPECT_TRUE(stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size())));
    T* p = CreateShader<T>(m_pDevice, &stream, pShared);
    if (p != nullptr) m_shaders.push_back(p);
    return p;
  }
  template <class T = CStandardShader>
  T* Make(const tools::SLhszLibrary& lib, CShaderParamBlock* pShared = nullptr) {
    return MakeFromBytes<T>(Keep(tools::BuildLhszLibrary(lib)), pShared);
  }

  void Release(CShader* p) {
    auto it = std::find(m_shaders.begin(), m_shaders.end(), p);
    ASSERT_NE(it, m_shaders.end());
    m_shaders.erase(it);
    CDX9System::ReleaseResource(p);
  }

  // Holds the manager across shaders (it goes with the last shader otherwise).
  CShaderStateManager* HoldManager() {
    if (m_pManagerRef == nullptr) m_pManagerRef = CShaderStateManager::GetOrCreate(m_pDevice, Allocator());
    return m_pManagerRef;
  }
  static CShaderStateManager* Manager() { return CShaderStateManager::Get(); }

  // A texture set of n real textures (entry i is texture i's entry).
  CDX9TexContext* MakeTextureSet(uint32_t n) {
    CDX9TexContext* pSet = m_pDevice->CreateTexContext(n, n, 0);
    EXPECT_NE(pSet, nullptr);
    if (pSet == nullptr) return nullptr;
    m_sets.push_back(pSet);
    for (uint32_t i = 0; i < n; ++i) {
      CDX9Texture* pTexture = m_pDevice->CreateTexture(4, 4, 1, kDX9FormatA8R8G8B8);
      EXPECT_NE(pTexture, nullptr);
      if (pTexture == nullptr) continue;
      m_textures.push_back(pTexture);
      pSet->GetEntryPointers()[i] = pTexture->GetEntry();
    }
    return pSet;
  }

  static const float* SwitchValue(uint32_t uSwitch) {
    return Manager()->GetSwitchBlock()->GetParam(uSwitch)->value.af;
  }

  std::vector<CShader*> m_shaders;
  std::list<std::vector<uint8_t>> m_files;  // stable addresses for Keep
  CShaderStateManager* m_pManagerRef = nullptr;
  std::vector<CDX9TexContext*> m_sets;
  std::vector<CDX9Texture*> m_textures;
};

}  // namespace zeb2
