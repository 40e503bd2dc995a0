// The shader base class on the headless device: making shaders from fixture
// libraries, variant selection, the Begin / SetPass / CommitChanges / End machine,
// program creation and release, key-6 resolution and annotations.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shadow_provider.h"
#include "tests/engine/shader/shader_fixture.h"

namespace zeb2 {
namespace {

using plat::GfxCall;
using plat::GfxLogRecord;

class ShaderTest : public ShaderTestBase {};

// Describes an input with one item on one channel and no special input: nSpecial is -1, the value
// a new shader's own input description also starts with. The item's first field picks the texture
// within the set, and the value initialisation leaves the remaining fields at zero.
S_SHADER_INPUT_DESC OneChannel(uint16_t wTexture = 0) {
  S_SHADER_INPUT_DESC d{};
  d.wItemCount = 1;
  d.wChannelCount = 1;
  d.nSpecial = -1;
  d.aItems[0] = {wTexture, 0, 0, 0, 0, 0};
  return d;
}

// A shader with one parameter of its own.
class COwnParamShader : public CShader {
 public:
  // Gives the class a single Float4 vertex parameter, which therefore has handle 0. The tables are
  // function statics, so the returned pointer stays valid and serves as the description's
  // identity.
  static const S_SHADER_PARAM_DESC* GetOwnParamDesc() {
    static const S_SHADER_PARAM_ENTRY kEntries[] = {{"vTint", kShaderParamVertex, kShaderParamFloat4, 0}};
    static const S_SHADER_PARAM_DESC kDesc = {nullptr, 0, 1, kEntries};
    return &kDesc;
  }
};

// --- a mesh drawn twice ------------------------------------------------------------------------

TEST_F(ShaderTest, SecondDrawOfAMeshDoesNoLookupsMakesNoProgramsAndSendsOnlyTheChangedParameter) {
  tools::SLhszLibrary lib = BasicLibrary();
  // Record 0 has no matrices and record 1 has 16. The request for 8 matrices below has to leave
  // record 0 and end on record 1, which GetKeyIndex(2) confirms.
  lib.aKey2 = {Key2(0, 0, 0, 0), Key2(0x1, 0, 16, 0)};
  lib.aKey3 = {Key3(0, 0x11)};
  // The two records differ in their channel count, 0 against 1. Setting a stage block with one
  // channel therefore moves key 4 from index 0 to index 1.
  lib.aKey4 = {Key4(0, 0), Key4(0, 1)};
  CCountingShader* pShader = Make<CCountingShader>(lib);
  ASSERT_NE(pShader, nullptr);
  CDX9TexContext* pSet = MakeTextureSet(1);
  S_SHADER_INPUT_DESC desc = OneChannel();
  S_VECTOR4 colours[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};

  // First draw: variants are looked up, the pass's programs made and everything sent.
  EXPECT_TRUE(pShader->RequireKey2(1, 8, true, 0));
  EXPECT_TRUE(pShader->RequireKey3(0x11, colours));
  EXPECT_TRUE(pShader->SetTextureStageBlock(&desc, pSet, 0));
  ASSERT_TRUE(pShader->Begin());
  ASSERT_TRUE(pShader->SetPass(0));
  pShader->CommitChanges();
  EXPECT_EQ(pShader->GetKeyIndex(2), 1u);
  EXPECT_EQ(pShader->GetKeyIndex(4), 1u);
  EXPECT_GT(pShader->m_nLookups, 0);
  EXPECT_EQ(Log().Count(GfxCall::SetVertexShader), 1u);
  EXPECT_EQ(Log().Count(GfxCall::SetPixelShader), 1u);
  ASSERT_EQ(Calls(GfxCall::SetTexture).size(), 1u);
  EXPECT_EQ(Calls(GfxCall::SetTexture)[0].p[0], m_textures[0]->GetD3DTexture());
  EXPECT_GE(Log().Count(GfxCall::SetVertexShaderConstantF), 1u);

  // Second draw of the same mesh with a new diffuse colour.
  Log().Clear();
  // The counters and the block count are taken after the first draw, so whatever they show later
  // comes from the second draw alone.
  pShader->m_nLookups = 0;
  pShader->m_nStageRebuilds = 0;
  const int32_t nBlocks = Allocator()->CountBlocks();
  colours[0] = {0.5f, 0.25f, 0.125f, 1};
  // The same variants are requested again without a new Begin, SetPass or stage block. The records
  // in use still fit, so neither request may fall back to a table lookup; only colours[0] differs
  // from the first draw.
  EXPECT_TRUE(pShader->RequireKey2(1, 8, true, 0));
  EXPECT_TRUE(pShader->RequireKey3(0x11, colours));
  pShader->CommitChanges();

  EXPECT_EQ(pShader->m_nLookups, 0);
  EXPECT_EQ(pShader->m_nStageRebuilds, 0);
  EXPECT_EQ(Allocator()->CountBlocks(), nBlocks) << "nothing was made";
  EXPECT_EQ(Log().Count(GfxCall::SetVertexShader), 0u);
  EXPECT_EQ(Log().Count(GfxCall::SetPixelShader), 0u);
  EXPECT_EQ(Log().Count(GfxCall::SetTexture), 0u);
  const std::vector<GfxLogRecord> vf = Calls(GfxCall::SetVertexShaderConstantF);
  const std::vector<GfxLogRecord> pf = Calls(GfxCall::SetPixelShaderConstantF);
  // The colour is read by both programs, so one write per program type is expected. A second write
  // would mean that an unchanged parameter was sent again. These are assertions because the loop
  // below indexes element 0 of both vectors.
  ASSERT_EQ(vf.size(), 1u);
  ASSERT_EQ(pf.size(), 1u);
  for (const GfxLogRecord& r : {vf[0], pf[0]}) {
    EXPECT_EQ(r.a[0], 0u) << "cDiff's register";
    EXPECT_EQ(r.f, (std::vector<float>{0.5f, 0.25f, 0.125f, 1}));
  }
  // Integer and boolean constants did not change either. The four counts are summed, so a single
  // stray call of one of these kinds breaks the comparison with zero.
  EXPECT_EQ(Log().Count(GfxCall::SetVertexShaderConstantI) + Log().Count(GfxCall::SetVertexShaderConstantB) +
                Log().Count(GfxCall::SetPixelShaderConstantI) + Log().Count(GfxCall::SetPixelShaderConstantB),
            0u);
  pShader->End();
}

// --- making shaders ---------------------------------------------------------------------------

TEST_F(ShaderTest, SetUpTakesRecordZeroOfEveryKeyAndMarksTheVariantFlags) {
  tools::SLhszLibrary lib = BasicLibrary();
  S_SHADER_KEY0_RECORD k0{};
  k0.dwMainLightGroup = 2;
  // The second record is all zero, so reading light group 2 back later proves that record 0 was
  // taken and not the last one.
  lib.aKey0 = {k0, {}};
  lib.aKey2 = {Key2(0, 3, 12, 0)};
  lib.aKey5 = {{{1, 2, 3}, 0}, {{4, 5, 6}, 0}, {{7, 8, 9}, 0}};
  CStandardShader* pShader = Make(lib);
  ASSERT_NE(pShader, nullptr);
  // Keys 0 and 5 have several records, key 2 one; keys 1, 3, 4 and 6 none.
  EXPECT_EQ(pShader->GetVariantFlags(), 0x3u | 0x10u | 0xC00u);
  // The variant flags hold two bits per key, the lower for having records and the upper for having
  // several. Key 0 gives 0x3, key 2 with one record gives just bit 4 (0x10), and key 5 gives bits
  // 10 and 11 (0xC00). Key 3 would use bits 6 and 7, which stay clear.
  EXPECT_FALSE(pShader->HasKey(3));
  EXPECT_EQ(pShader->GetKey0().dwMainLightGroup, 2u);
  EXPECT_EQ(pShader->GetKey2().dwMatrices, 12u);
  EXPECT_EQ(pShader->GetKey5().anValue[2], 3);
  // No pass is selected until SetPass succeeds, and -1 stands for that.
  EXPECT_EQ(pShader->GetPassIndex(), -1);
  EXPECT_EQ(pShader->GetInputDesc().nSpecial, -1);
  EXPECT_NE(pShader->GetTechnique(), nullptr);
  EXPECT_NE(pShader->GetPassRecord(), nullptr);
  // One raised flag of the two is enough here; the test does not demand both.
  EXPECT_NE(pShader->GetFlags() & (CShader::kFlagTechniqueChanged | CShader::kFlagLookupTechnique), 0u);
  // A fresh slot holds the Unchanged marker rather than null, so a slot nobody has assigned can be
  // told from one that was set to no texture.
  for (uint32_t i = 0; i < CShader::kSamplerStages; ++i) EXPECT_EQ(pShader->GetTextureSlot(i), CShader::Unchanged());
  // Every program was made at creation.
  EXPECT_NE(pShader->GetVertexSlot(0), nullptr);
  EXPECT_NE(pShader->GetPixelSlot(0), nullptr);
  EXPECT_EQ(pShader->GetRefCount(), 1);
}

// Each case damages a usable library in one way. Creation has to return null and also give back
// what it had allocated before it failed, including the state manager, hence the three checks per
// case.
TEST_F(ShaderTest, UnusableLibrariesMakeNoShaderAndLeaveNothingAllocated) {
  const int32_t nBlocks = Allocator()->CountBlocks();
  std::vector<uint8_t> good = tools::BuildLhszLibrary(BasicLibrary());

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)});
  cases.push_back({"wrong magic", good});
  cases.back().bytes[0] = 'X';
  tools::SLhszLibrary badProfile = BasicLibrary();
  badProfile.dwVertexProfile = 0x2;  // a profile of another platform
  cases.push_back({"unusable profile", tools::BuildLhszLibrary(badProfile)});
  tools::SLhszLibrary badPixel = BasicLibrary();
  // Programs of a CStandardShader are made at creation, so a refused pixel program stops the whole
  // shader there. A refused vertex program is treated differently and is merely skipped, as the
  // next test shows.
  badPixel.aPixelPrograms[0] = VertexProgram();  // a vertex program in the pixel table
  cases.push_back({"pixel program the device refuses", tools::BuildLhszLibrary(badPixel)});
  tools::SLhszLibrary required = BasicLibrary();
  required.aAccessories.push_back({"NoSuchKindAnywhere", 0x2, {}});
  cases.push_back({"required accessory without a creator", tools::BuildLhszLibrary(required)});
  // An old library whose pass record lies over the header's program table offset.
  tools::SLhszLibrary old = BasicLibrary();
  old.version = "0010";
  tools::SLhszLayout layout;
  // The layout is filled in while the library is built, so the technique's offset is known only
  // afterwards and the patch has to follow the build.
  cases.push_back({"old pass record over the header", tools::BuildLhszLibrary(old, &layout)});
  tools::PatchLhszU32(cases.back().bytes, layout.dwTechniqueOffset + 4, 150);

  for (const Case& c : cases) {
    EXPECT_EQ(MakeFromBytes(c.bytes), nullptr) << c.what;
    EXPECT_EQ(Allocator()->CountBlocks(), nBlocks) << c.what;
    EXPECT_EQ(Manager(), nullptr) << c.what;
  }
}

// The refused program is appended at index 1 while the library's own vertex program stays at index
// 0. The shader is still made, with an empty slot where the refused program would be.
TEST_F(ShaderTest, AVertexProgramTheDeviceRefusesIsSkippedAtCreation) {
  tools::SLhszLibrary lib = BasicLibrary();
  lib.aVertexPrograms.push_back(PixelProgram());  // the device refuses it as a vertex program
  CStandardShader* pShader = Make(lib);
  ASSERT_NE(pShader, nullptr);
  EXPECT_NE(pShader->GetVertexSlot(0), nullptr);
  EXPECT_EQ(pShader->GetVertexSlot(1), nullptr);
}

// A shader whose programs are made per pass, when it begins.
class CPerPassShader : public CStandardShader {
 public:
  // A static constant is not virtual. It takes effect where code names this class as a type, which
  // is why the shader has to be made through Make<CPerPassShader>.
  static constexpr bool kCreateProgramsPerPass = true;
};

// The pixel program is one the device refuses. With programs made per pass, creation does not
// touch it and succeeds; the failure appears in Begin instead.
TEST_F(ShaderTest, BeginFailsWhilePassZeroCannotBeMadeAndDetachesTheOwnBlock) {
  tools::SLhszLibrary lib = BasicLibrary();
  lib.aPixelPrograms[0] = VertexProgram();
  CPerPassShader* pShader = Make<CPerPassShader>(lib);
  ASSERT_NE(pShader, nullptr);
  EXPECT_EQ(pShader->GetPixelSlot(0), nullptr);
  EXPECT_FALSE(pShader->Begin());
  // A failed Begin must not leave the shader's own parameter block attached to the shared manager.
  EXPECT_EQ(Manager()->GetBlock(CShaderStateManager::kBlockOwn), nullptr);
  // Still failing, not reported as success with empty program slots.
  EXPECT_FALSE(pShader->Begin());
  // SetPass needs a successful Begin before it. When it refuses, the pass index stays at -1.
  EXPECT_FALSE(pShader->SetPass(0));
  EXPECT_EQ(pShader->GetPassIndex(), -1);
}

TEST_F(ShaderTest, ProgramsArePerPassAndBoundThroughTheStateManager) {
  tools::SLhszLibrary lib = BasicLibrary();
  lib.dwPassCount = 2;
  lib.aVertexPrograms.push_back(VertexProgram({plat_test::FloatVector("cAmb", 0)}));
  lib.aPasses.push_back({});
  // One entry per pass, giving the vertex program, the pixel program and the pass record by index.
  // Pass 0 uses 0, 0 and 0; pass 1 uses vertex program 1 and pass record 1, and its -1 means no
  // pixel program.
  lib.aTechniques = {{0, 0, 0}, {1, -1, 1}};
  CPerPassShader* pShader = Make<CPerPassShader>(lib);
  ASSERT_NE(pShader, nullptr);
  EXPECT_EQ(pShader->GetVertexSlot(0), nullptr);
  ASSERT_TRUE(pShader->Begin());
  // Every pass of the technique was made.
  ASSERT_NE(pShader->GetVertexSlot(0), nullptr);
  ASSERT_NE(pShader->GetVertexSlot(1), nullptr);
  EXPECT_EQ(pShader->GetPassCount(), 2u);
  // Pass 1 is selected directly, without going through pass 0. Its missing pixel program must
  // arrive at the manager as null, not as a leftover of another pass.
  ASSERT_TRUE(pShader->SetPass(1));
  EXPECT_EQ(pShader->GetPassIndex(), 1);
  EXPECT_EQ(Manager()->GetVertexProgram(), pShader->GetVertexSlot(1));
  EXPECT_EQ(Manager()->GetPixelProgram(), nullptr) << "pass 1 has no pixel program";
  pShader->ResetPass();
  EXPECT_EQ(pShader->GetPassIndex(), -1);
  pShader->End();
}

TEST_F(ShaderTest, ProgramsMadeBeforeTheShaderIsCurrentSeeItsSwitchesAndOwnParameters) {
  tools::SLhszLibrary lib = BasicLibrary();
  // The library declares that it uses the nStageNum switch. The vertex program below reads it from
  // register 2, between cDiff in register 0 and vTint in register 3.
  lib.qwGlobalSwitchMask = 1ull << CShaderStateManager::kSwitchNStageNum;
  lib.aVertexPrograms[0] = VertexProgram({plat_test::FloatVector("cDiff", 0), plat_test::FloatVector("nStageNum", 2, 1, 1),
                                          plat_test::FloatVector("vTint", 3)});
  lib.aKey4 = {Key4(0, 1)};
  // The bytes go into the fixture's keeping and are used through the returned reference, because a
  // temporary vector would be gone before the shader is made from it.
  const std::vector<uint8_t>& bytes = Keep(tools::BuildLhszLibrary(lib));
  // Another shader is current while this one makes its programs.
  CStandardShader* pOther = Make(BasicLibrary());
  ASSERT_NE(pOther, nullptr);
  ASSERT_TRUE(pOther->Begin());
  // End does not clear the manager's current shader, so pOther remains current while the next
  // shader makes its programs. Those programs must still be bound to the new shader's switches and
  // parameters, not to those of pOther.
  pOther->End();
  COwnParamShader* pShader = MakeFromBytes<COwnParamShader>(bytes);
  ASSERT_NE(pShader, nullptr);

  CDX9TexContext* pSet = MakeTextureSet(1);
  S_SHADER_INPUT_DESC desc = OneChannel();
  ASSERT_TRUE(pShader->SetTextureStageBlock(&desc, pSet, 0));
  const float tint[4] = {0.5f, 0.5f, 1, 1};
  // Handle 0 is vTint, the only entry in this shader's own description.
  pShader->GetParamBlock()->SetVector(0, tint);
  ASSERT_TRUE(pShader->Begin());
  ASSERT_TRUE(pShader->SetPass(0));
  // Clearing the log here limits the loop below to constants sent by CommitChanges itself.
  Log().Clear();
  pShader->CommitChanges();
  // Both results start as false, so a constant that is never sent fails the test just as a wrong
  // value does. If a register is written more than once, the last write decides.
  bool bStageNum = false;
  bool bTint = false;
  for (const GfxLogRecord& r : Calls(GfxCall::SetVertexShaderConstantF)) {
    if (r.a[0] == 2) bStageNum = r.f.at(0) == 1.0f;
    if (r.a[0] == 3) bTint = r.f == std::vector<float>{0.5f, 0.5f, 1, 1};
  }
  EXPECT_TRUE(bStageNum) << "nStageNum sent to register 2";
  EXPECT_TRUE(bTint) << "the own parameter sent to register 3";
  pShader->End();
}

// --- variants --------------------------------------------------------------------------------

TEST_F(ShaderTest, MatchKey2KeepsAnEqualRecordAndSelectsABetterOneOnce) {
  tools::SLhszLibrary lib = BasicLibrary();
  lib.aKey2 = {Key2(0, 1, 0, 0), Key2(0, 2, 0, 0)};
  CCountingShader* pShader = Make<CCountingShader>(lib);
  ASSERT_NE(pShader, nullptr);
  pShader->Begin();
  pShader->SetPass(0);
  pShader->CommitChanges();
  // The first commit may leave or raise technique flags of its own. Clearing them makes sure that
  // a flag seen below was raised by MatchKey2.
  pShader->ClearFlags(CShader::kFlagTechniqueChanged | CShader::kFlagLookupTechnique);

  // The request equals record 0, which is in use, so the index stays and no new technique lookup
  // is asked for.
  EXPECT_TRUE(pShader->MatchKey2({0, 1, 0, 0}));
  EXPECT_EQ(pShader->GetKeyIndex(2), 0u);
  EXPECT_EQ(pShader->GetFlags() & (CShader::kFlagTechniqueChanged | CShader::kFlagLookupTechnique), 0u);

  // Record 0 has one weight and the request wants two, so record 1 is selected. The match switches
  // the record at once but just flags the technique, which is looked up later.
  EXPECT_TRUE(pShader->MatchKey2({0, 2, 0, 0}));
  EXPECT_EQ(pShader->GetKeyIndex(2), 1u);
  EXPECT_EQ(pShader->GetKey2().dwWeights, 2u);
  EXPECT_EQ(pShader->GetFlags() & (CShader::kFlagTechniqueChanged | CShader::kFlagLookupTechnique),
            CShader::kFlagTechniqueChanged | CShader::kFlagLookupTechnique);
  // The technique follows at the next commit.
  const uint8_t* pOld = pShader->GetTechnique();
  pShader->CommitChanges();
  EXPECT_NE(pShader->GetTechnique(), pOld);
  EXPECT_EQ(pShader->GetFlags() & (CShader::kFlagTechniqueChanged | CShader::kFlagLookupTechnique), 0u);
  pShader->End();
}

// With two records the valid indices are 0 and 1, so 2 is the first one refused. A refusal leaves
// the selected index alone, and a key without a table refuses even index 0.
TEST_F(ShaderTest, SetKeyRefusesAnIndexBeyondTheTable) {
  tools::SLhszLibrary lib = BasicLibrary();
  lib.aKey2 = {Key2(0, 1, 0, 0), Key2(0, 2, 0, 0)};
  CStandardShader* pShader = Make(lib);
  ASSERT_NE(pShader, nullptr);
  EXPECT_FALSE(pShader->SetKey2(2));
  EXPECT_FALSE(pShader->SetKey3(0)) << "no key-3 table";
  EXPECT_EQ(pShader->GetKeyIndex(2), 0u);
  EXPECT_TRUE(pShader->SetKey2(1));
  EXPECT_EQ(pShader->GetKeyIndex(2), 1u);
}

TEST_F(ShaderTest, SetPassToAPassSharingTheRecordKeepsTheStageTable) {
  tools::SLhszLibrary lib = BasicLibrary();
  lib.dwPassCount = 3;
  tools::SLhszPass staged;
  // The entry is for stage 1 and its sampler offset is 2, which the stage table is expected to
  // show for that stage further down.
  staged.aStages.push_back({1, 0, 2, 3});
  lib.aPasses = {staged, {}};
  // Passes 0 and 1 share pass record 0, and pass 2 uses the empty record 1. Moving from 0 to 1 can
  // keep the stage table, while moving to 2 has to rebuild it.
  lib.aTechniques = {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}};
  CCountingShader* pShader = Make<CCountingShader>(lib);
  ASSERT_NE(pShader, nullptr);
  ASSERT_TRUE(pShader->Begin());
  ASSERT_TRUE(pShader->SetPass(0));
  pShader->CommitChanges();
  pShader->m_nStageRebuilds = 0;
  ASSERT_TRUE(pShader->SetPass(1));
  EXPECT_EQ(pShader->m_nStageRebuilds, 0);
  EXPECT_EQ(pShader->GetStageTable()->aEntries[1].nSamplerOffset, 2);
  ASSERT_TRUE(pShader->SetPass(2));
  // The rebuild happens inside SetPass, with no commit in between. A record without stages gives a
  // table marked as empty.
  EXPECT_EQ(pShader->m_nStageRebuilds, 1);
  EXPECT_EQ(pShader->GetStageTable()->nEmpty, 1);
  pShader->End();
}

// --- Begin, End and the state manager ------------------------------------------------------------

class CTestShadowProvider final : public CShadowProvider {
 public:
  // The provider lives on the test's stack, so destroying it must not free anything.
  void Destroy() override {}
  // Keeps each bound shader in order, so the test can tell one binding from several.
  void BindShader(CShader* pShader) override { m_apBound.push_back(pShader); }
  const S_DX9_GD_TEX_CTX* GetShadowTexture() const override { return m_pFirst; }
  const S_DX9_GD_TEX_CTX* GetSecondShadowTexture() const override { return m_pSecond; }
  std::vector<CShader*> m_apBound;
  const S_DX9_GD_TEX_CTX* m_pFirst = nullptr;
  const S_DX9_GD_TEX_CTX* m_pSecond = nullptr;
};

TEST_F(ShaderTest, BeginGivesTheManagerTheLightingVariantAndBindsTheShadowProvider) {
  tools::SLhszLibrary lib = BasicLibrary();
  S_SHADER_KEY0_RECORD k0{};
  k0.dwMainLightGroup = 1;
  k0.nFogMode = 1;
  k0.dwFogType = 0;
  k0.nShadowMode = 4;  // two shadow maps
  lib.aKey0 = {k0};
  lib.aKey4 = {Key4(0, 1)};
  CStandardShader* pShader = Make(lib);
  ASSERT_NE(pShader, nullptr);
  // The slots follow each other: the single channel takes slot 0, the two shadow maps take slots 1
  // and 2, and the samplers begin at 3.
  EXPECT_EQ(pShader->GetShadowSlot(), 1) << "after the one channel";
  EXPECT_EQ(pShader->GetSamplerBase(), 3) << "behind both shadow maps";

  CDX9TexContext* pSet = MakeTextureSet(3);
  CTestShadowProvider provider;
  // Both shadow textures come from the same set as the channel's texture but from different
  // entries, so a mix-up between slots 0, 1 and 2 would be noticed.
  provider.m_pFirst = pSet->GetEntry(1);
  provider.m_pSecond = pSet->GetEntry(2);
  S_CAMERA camera{};
  camera.m_fNear = 1.0f;
  camera.m_fFar = 100.0f;
  S_SCENE_LIGHT_SET lights{};
  lights.pCamera = &camera;
  lights.pExtra = &provider;
  // The light set has to be in place before Begin, because that is when the provider reached
  // through pExtra is told about the shader.
  Manager()->SetLightSet(&lights);

  S_SHADER_INPUT_DESC desc = OneChannel();
  pShader->SetTextureStageBlock(&desc, pSet, 0);
  ASSERT_TRUE(pShader->Begin());
  EXPECT_EQ(Manager()->GetCurrentShader(), pShader);
  EXPECT_EQ(Manager()->GetMainLightGroup(), 1u);
  EXPECT_EQ(Manager()->GetFogMode(), 1);
  EXPECT_EQ(Manager()->GetFogType(), 0u);
  ASSERT_EQ(provider.m_apBound.size(), 1u);
  EXPECT_EQ(provider.m_apBound[0], pShader);
  ASSERT_TRUE(pShader->SetPass(0));
  pShader->CommitChanges();
  EXPECT_EQ(pShader->GetTextureSlot(0), pSet->GetEntry(0));
  EXPECT_EQ(pShader->GetTextureSlot(1), provider.m_pFirst);
  EXPECT_EQ(pShader->GetTextureSlot(2), provider.m_pSecond);
  pShader->End();
  // The light set, camera and provider are locals of this test, so the manager has to let go of
  // them before they go out of scope.
  Manager()->SetLightSet(nullptr);
}

TEST_F(ShaderTest, EndReleasesTheBoundTexturesAndAsksForANewGather) {
  CStandardShader* pShader = Make(BasicLibrary());
  ASSERT_NE(pShader, nullptr);
  ASSERT_TRUE(pShader->Begin());
  pShader->CommitChanges();
  // With no textures bound, End has nothing to release and must leave the flags exactly as they
  // were.
  const uint32_t dwFlags = pShader->GetFlags();
  pShader->End();
  EXPECT_EQ(pShader->GetFlags(), dwFlags) << "nothing was bound";

  CDX9TexContext* pSet = MakeTextureSet(1);
  const int32_t nRefs = pSet->GetRefCount();
  S_SHADER_INPUT_DESC desc = OneChannel();
  pShader->SetTextureStageBlock(&desc, pSet, 0);
  // The shader takes its own reference on the set and holds it until End, so the caller need not
  // keep the set alive in between.
  EXPECT_EQ(pSet->GetRefCount(), nRefs + 1);
  ASSERT_TRUE(pShader->Begin());
  pShader->CommitChanges();
  // The commit has used up both requests. This makes the check after End meaningful: the flags
  // seen there were raised again by End, so that the next draw gathers its inputs anew.
  EXPECT_EQ(pShader->GetFlags() & (CShader::kFlagGatherInputs | CShader::kFlagApplyStages), 0u);
  pShader->End();
  EXPECT_EQ(pSet->GetRefCount(), nRefs);
  EXPECT_EQ(pShader->GetBoundTextures(), nullptr);
  EXPECT_EQ(pShader->GetFlags() & (CShader::kFlagGatherInputs | CShader::kFlagApplyStages),
            CShader::kFlagGatherInputs | CShader::kFlagApplyStages);
}

TEST_F(ShaderTest, DestroyingTheCurrentShaderLeavesTheManagerWithoutOne) {
  // Holding the manager keeps it alive after the shader is released. Otherwise the checks on it
  // below could read a manager that went away with its last user.
  CShaderStateManager* pManager = HoldManager();
  ASSERT_NE(pManager, nullptr);
  const std::vector<uint8_t>& bytes = Keep(tools::BuildLhszLibrary(BasicLibrary()));
  COwnParamShader* pFirst = MakeFromBytes<COwnParamShader>(bytes);
  ASSERT_NE(pFirst, nullptr);
  ASSERT_TRUE(pFirst->Begin());
  pFirst->End();
  EXPECT_EQ(pManager->GetCurrentShader(), pFirst);
  EXPECT_EQ(pManager->GetBlock(CShaderStateManager::kBlockOwn), pFirst->GetParamBlock());
  // This is the last reference, so the shader is destroyed while it is still current. The manager
  // must drop its pointers to the shader, its block and its program. With a stale pointer, a new
  // shader at the same address would look current already and its block might never be attached.
  Release(pFirst);
  EXPECT_EQ(pManager->GetCurrentShader(), nullptr);
  EXPECT_EQ(pManager->GetBlock(CShaderStateManager::kBlockOwn), nullptr);
  EXPECT_EQ(pManager->GetVertexProgram(), nullptr);

  // The next shader (likely at the same address) attaches its own block.
  COwnParamShader* pSecond = MakeFromBytes<COwnParamShader>(bytes);
  ASSERT_NE(pSecond, nullptr);
  ASSERT_TRUE(pSecond->Begin());
  EXPECT_EQ(pManager->GetCurrentShader(), pSecond);
  EXPECT_EQ(pManager->GetBlock(CShaderStateManager::kBlockOwn), pSecond->GetParamBlock());
  pSecond->End();
}

TEST_F(ShaderTest, ASuccessfulBeginAttachesTheOwnBlockAFailedOneDetached) {
  COwnParamShader* pShader = Make<COwnParamShader>(BasicLibrary());
  ASSERT_NE(pShader, nullptr);
  ASSERT_TRUE(pShader->Begin());
  pShader->End();
  // What a failed Begin leaves: the shader current, its own block detached.
  Manager()->SetBlock(CShaderStateManager::kBlockOwn, nullptr);
  // The shader is already current at this point, so Begin may not take that as proof that its own
  // block is attached too.
  ASSERT_TRUE(pShader->Begin());
  EXPECT_EQ(Manager()->GetBlock(CShaderStateManager::kBlockOwn), pShader->GetParamBlock());
  pShader->End();
}

TEST_F(ShaderTest, SharedBlocksAreCountedAttachedAndFoundByDescription) {
  static const S_SHADER_PARAM_ENTRY kEntries[] = {{"cAmb", kShaderParamVertex, kShaderParamFloat4, 0}};
  static const S_SHADER_PARAM_DESC kBase = {nullptr, 0, 1, kEntries};
  // kMore is chained to kBase, so a block made from kMore also answers to kBase. kOther has the
  // same contents as kBase but another address, and it is not found: descriptions are compared by
  // pointer, not by content.
  static const S_SHADER_PARAM_DESC kMore = {&kBase, 1, 1, kEntries};
  static const S_SHADER_PARAM_DESC kOther = {nullptr, 0, 1, kEntries};
  CShaderParamBlock* pShared = CShaderParamBlock::Create(Allocator(), &kMore, 0);
  CShaderParamBlock* pExtra = CShaderParamBlock::Create(Allocator(), &kOther, 0);
  ASSERT_NE(pShared, nullptr);
  ASSERT_NE(pExtra, nullptr);
  CStandardShader* pShader = Make(BasicLibrary(), pShared);
  ASSERT_NE(pShader, nullptr);
  EXPECT_EQ(pShared->GetRefCount(), 2);
  EXPECT_EQ(pShader->GetSharedBlock(0), pShared);
  EXPECT_EQ(pShader->FindParamBlock(&kBase), pShared) << "a chunk further down the chain";
  EXPECT_EQ(pShader->FindParamBlock(&kOther), nullptr);
  // The block given at creation fills slot 0 and this one fills slot 1, so the next attach is
  // refused.
  EXPECT_TRUE(pShader->AttachParamBlock(pExtra));
  EXPECT_FALSE(pShader->AttachParamBlock(pExtra)) << "both slots taken";
  EXPECT_EQ(pShader->FindParamBlock(&kOther), pExtra);
  Release(pShader);
  EXPECT_EQ(pShared->GetRefCount(), 1);
  // The count goes from 1 at creation to 2 when attached and back to 1 when the shader is
  // released. The refused second attach therefore took no reference.
  EXPECT_EQ(pExtra->GetRefCount(), 1);
  pShared->Release();
  pExtra->Release();
}

// --- key 6 ---------------------------------------------------------------------------------------

// Accepts a key-6 record whose first byte equals the wanted one.
class CKey6Shader : public CStandardShader {
 public:
  // The remaining bytes are ignored, so two records with the same first byte are both acceptable
  // and the order in the table decides between them.
  bool AcceptKey6(const void* pCandidate, const void* pWanted) override {
    return *static_cast<const uint8_t*>(pCandidate) == *static_cast<const uint8_t*>(pWanted);
  }
  void OnKey6NotFound() override { ++m_nNotFound; }
  int m_nNotFound = 0;
};

TEST_F(ShaderTest, Key6RequestsTakeTheFirstAcceptedRecordOrKeepTheWorkingOne) {
  tools::SLhszLibrary lib = BasicLibrary();
  lib.dwKey6RecordSize = 4;
  // The second byte tells the two records starting with 20 apart. The records are four bytes long,
  // matching the size declared above.
  lib.aKey6 = {{10, 0, 0, 0}, {20, 1, 0, 0}, {20, 2, 0, 0}};
  CKey6Shader* pShader = Make<CKey6Shader>(lib);
  ASSERT_NE(pShader, nullptr);
  ASSERT_NE(pShader->GetKey6Working(), nullptr);
  // Both buffers begin as copies of record 0.
  EXPECT_EQ(pShader->GetKey6Working()[0], 10);
  EXPECT_EQ(pShader->GetKey6Wanted()[0], 10);
  ASSERT_TRUE(pShader->Begin());
  pShader->CommitChanges();

  // Wanted 20: the first record that accepts it is record 1.
  pShader->GetKey6Wanted()[0] = 20;
  // Writing to the wanted buffer changes nothing by itself. The flag asks for a resolution, and
  // the next CommitChanges performs it and clears the flag.
  pShader->SetFlags(CShader::kFlagResolveKey6);
  pShader->CommitChanges();
  EXPECT_EQ(pShader->GetKeyIndex(6), 1u);
  EXPECT_EQ(pShader->GetKey6Working()[1], 1);
  EXPECT_EQ(pShader->GetFlags() & CShader::kFlagResolveKey6, 0u);

  // The working record still accepts: nothing changes.
  pShader->SetFlags(CShader::kFlagResolveKey6);
  pShader->CommitChanges();
  EXPECT_EQ(pShader->GetKeyIndex(6), 1u);

  // Nothing accepts 30: the wanted record is overwritten with the working one.
  pShader->GetKey6Wanted()[0] = 30;
  pShader->SetFlags(CShader::kFlagResolveKey6);
  pShader->CommitChanges();
  // The failure is reported once and the selected record stays in use. Copying it over the wanted
  // one means that a later resolution starts from a request that can be met.
  EXPECT_EQ(pShader->m_nNotFound, 1);
  EXPECT_EQ(pShader->GetKeyIndex(6), 1u);
  EXPECT_EQ(std::memcmp(pShader->GetKey6Wanted(), pShader->GetKey6Working(), 4), 0);

  // SetKey6 copies the record into both buffers.
  EXPECT_TRUE(pShader->SetKey6(2));
  EXPECT_EQ(pShader->GetKey6Working()[1], 2);
  EXPECT_EQ(pShader->GetKey6Wanted()[1], 2);
  EXPECT_FALSE(pShader->SetKey6(3));
  pShader->End();
}

// --- annotations and parameter names -----------------------------------------------------------

TEST_F(ShaderTest, AnnotationTextsAreSplitAtSemicolons) {
  CStandardShader* pShader = Make(BasicLibrary());
  ASSERT_NE(pShader, nullptr);
  // The word at index 9 holds the text's byte offset from the start of the record, here 40 after
  // ten four-byte words. An offset of zero means that there is no text.
  struct Record {
    uint32_t adw[10];
    char text[32];
  };
  auto make = [](const char* text) {
    Record r{};
    r.adw[9] = offsetof(Record, text);
    // One byte less than the array is copied into a zeroed record, so the text stays terminated
    // even if it is cut off.
    std::strncpy(r.text, text, sizeof(r.text) - 1);
    return r;
  };
  struct Case {
    const char* text;
    uint32_t count;
  };
  // A semicolon ends an item and does not open another one, so a trailing semicolon adds nothing:
  // "alpha;beta;" has two items. A lone ";" still ends one empty item and counts as 1.
  for (const Case& c : {Case{"alpha;beta;gamma", 3}, Case{"alpha;beta;", 2}, Case{"one", 1}, Case{";", 1}}) {
    const Record r = make(c.text);
    EXPECT_EQ(pShader->GetAnnotationCount(&r), c.count) << c.text;
  }
  Record none{};
  EXPECT_EQ(pShader->GetAnnotationCount(&none), 0u);

  const Record r = make("alpha;be;gamma");
  char buffer[8];
  // Items are numbered from zero, and the result is the item's length without the terminator.
  EXPECT_EQ(pShader->GetAnnotation(buffer, sizeof(buffer), &r, 1), 2u);
  EXPECT_STREQ(buffer, "be");
  EXPECT_EQ(pShader->GetAnnotation(buffer, sizeof(buffer), &r, 2), 5u);
  EXPECT_STREQ(buffer, "gamma");
  // Too long for the buffer: only the length comes back.
  EXPECT_EQ(pShader->GetAnnotation(buffer, 5, &r, 0), 5u);
  // "alpha" needs six bytes with its terminator and the call offers five. The buffer is emptied
  // instead of receiving a cut-off text.
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(pShader->GetAnnotation(buffer, sizeof(buffer), &r, 3), 0u) << "past the last item";
  EXPECT_STREQ(buffer, "");
}

TEST_F(ShaderTest, ResolveParamNamesRefreshesHandlesFromTheOwnBlock) {
  COwnParamShader* pShader = Make<COwnParamShader>(BasicLibrary());
  ASSERT_NE(pShader, nullptr);
  // ResolveParamNames is given just the head, so the entries have to follow it directly in memory,
  // which this struct arranges.
  struct alignas(8) List {
    S_SHADER_PARAM_NAME_LIST head;
    S_SHADER_PARAM_NAME_ENTRY entries[2];
  } list{};
  list.head.dwCount = 2;
  // Both handles start with values that differ from the expected results, so each has to be
  // rewritten: 77 becomes 0 for the known name, and 0 becomes -1 for the unknown one.
  list.entries[0].nHandle = 77;
  list.entries[0].pName = "vTint";
  list.entries[1].nHandle = 0;
  list.entries[1].pName = "nothing";
  pShader->ResolveParamNames(&list.head);
  EXPECT_EQ(list.entries[0].nHandle, 0);
  EXPECT_EQ(list.entries[1].nHandle, -1);

  // Without an own block nothing changes.
  CStandardShader* pPlain = Make(BasicLibrary());
  ASSERT_NE(pPlain, nullptr);
  list.entries[0].nHandle = 77;
  pPlain->ResolveParamNames(&list.head);
  EXPECT_EQ(list.entries[0].nHandle, 77);
}

}  // namespace
}  // namespace zeb2
