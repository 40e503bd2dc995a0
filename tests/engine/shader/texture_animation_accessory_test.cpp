// Texture-animation accessories on the headless device: the nine creators, the scroll
// offset written into the txTrs switches from vTimer, the coordinate slot found in the
// pass's stage entries, and slots that name no coordinate switch.
#include "engine/shader/texture_animation_accessory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/shader/billboard_accessory.h"
#include "engine/shader/shader_state_manager.h"
#include "tests/engine/shader/shader_fixture.h"

namespace zeb2 {
namespace {

using plat::GfxCall;
using plat_test::FloatVector;
using plat_test::IntScalar;
using SM = CShaderStateManager;

// Covers four consecutive switch numbers from kSwitchTxTrs01 on, one for each pair of coordinate
// slots. It holds only while the four txTrs switches keep adjacent numbers, which the loops from
// kSwitchTxTrs01 to kSwitchTxTrs67 below also need.
constexpr uint64_t kTxTrsMask = 0xFull << SM::kSwitchTxTrs01;

// The length of expected decides how many floats are read, so pActual must hold at least that
// many; a shorter list checks just the leading elements.
void ExpectVector(const float* pActual, const std::vector<float>& expected, const char* pszWhat) {
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(pActual[i], expected[i]) << pszWhat << " element " << i;
}

// The usual path is to build a Library, make a shader from it, set switches and inputs, call
// CommitChanges, then compare the switch values or the logged register writes. An accessory input
// is laid out as u rate, v rate, u offset, v offset.
class TextureAnimationTest : public ShaderTestBase {
 protected:
  // The creators are registered before a test makes its shader, because the library names
  // accessories by string and the creator list is what maps such a name to a class.
  void SetUp() override {
    ShaderTestBase::SetUp();
    CTextureAnimationAccessoryCreator::RegisterAll();
    HoldManager();
  }

  // The vertex program reads the txTrs switches named (c0 to c3 in order) and, when
  // asked, the int switch nDirLit.
  static tools::SLhszLibrary Library(std::vector<std::string> kinds,
                                     std::vector<std::string> switches = {"txTrs01", "txTrs23", "txTrs45", "txTrs67"},
                                     bool bDirLit = false) {
    tools::SLhszLibrary lib;
    std::vector<plat_test::SShaderConstant> constants;
    for (const std::string& name : switches) {
      // Character 5 is the first digit of the pair, and half of it is the register: "txTrs45"
      // gives 4 / 2 = 2, so c2. A name of another shape would give a wrong register.
      const uint32_t uSlot = static_cast<uint32_t>(name[5] - '0') / 2;
      constants.push_back(FloatVector(name, uSlot));
    }
    if (bDirLit) constants.push_back(IntScalar("nDirLit", 0));
    // The mask carries the four txTrs bits even when switches names fewer. A test that leaves a
    // name out therefore changes only the constants the vertex program declares.
    lib.qwGlobalSwitchMask = kTxTrsMask | (bDirLit ? 1ull << SM::kSwitchNDirLit : 0);
    lib.aVertexPrograms.push_back(VertexProgram(constants));
    lib.aPixelPrograms.push_back(PixelProgram());
    // One pass without stage entries is enough for the colour layers, whose slots are fixed. Tests
    // of layers placed by a pass replace aPasses.
    lib.aPasses.push_back({});
    for (const std::string& kind : kinds) lib.aAccessories.push_back({kind, 0, {}});
    return lib;
  }

  // Returns null after a non-fatal failure when the accessory is absent or of another class, so
  // callers check the pointer before they use it.
  static CTexAnimationAccessoryBase* Accessory(CShader* pShader, const char* pszKind) {
    auto* p = dynamic_cast<CTexAnimationAccessoryBase*>(pShader->FindAccessory(pszKind));
    EXPECT_NE(p, nullptr) << pszKind;
    return p;
  }
  // The index is asked of the accessory rather than assumed, since it depends on how many
  // parameters the accessories before it took. Four floats are expected, as only the bare pointer
  // is handed on.
  static void SetInput(CShader* pShader, const char* pszKind, const std::vector<float>& value) {
    CTexAnimationAccessoryBase* p = Accessory(pShader, pszKind);
    if (p != nullptr) pShader->GetParamBlock()->SetVector(p->GetParamIndex(), value.data());
  }
  static void SetTimer(const std::vector<float>& value) {
    Manager()->GetSwitchBlock()->SetVector(SM::kSwitchVTimer, value.data());
  }
  static void SetSwitch(uint32_t uSwitch, const std::vector<float>& value) {
    Manager()->GetSwitchBlock()->SetVector(uSwitch, value.data());
  }
  // ASSERT macros need a void function, and a failure in one leaves this helper alone: the calling
  // test carries on after it.
  static void Begin(CShader* pShader, uint32_t uPass = 0) {
    ASSERT_TRUE(pShader->Begin());
    ASSERT_TRUE(pShader->SetPass(uPass));
  }
  // Keeps the last matching write, and returns an empty vector when there was none since the log
  // was cleared. Matching is by start register, so a longer write that begins lower and runs
  // across uRegister is not found.
  std::vector<float> SentToVertexRegister(uint32_t uRegister) const {
    std::vector<float> f;
    for (const plat::GfxLogRecord& r : Calls(GfxCall::SetVertexShaderConstantF))
      if (r.a[0] == uRegister) f = r.f;
    return f;
  }
};

// --- creators ----------------------------------------------------------------------------------

TEST_F(TextureAnimationTest, RegisterAllKeepsOneCreatorOfEachOfTheNineKinds) {
  // SetUp has registered the creators once already. This second call must add nothing, which is
  // why each name has to turn up exactly once in the list.
  CTextureAnimationAccessoryCreator::RegisterAll();
  const char* apszNames[] = {"TexAnimationColor0",  "TexAnimationColor1",  "TexAnimationColor2",
                             "TexAnimationColor3",  "TexAnimationNormalMap", "TexAnimationShader0",
                             "TexAnimationShader1", "TexAnimationShader2", "TexAnimationShader3"};
  // The position k in the name table is also the expected kind number, so the order of the names
  // matters here.
  for (uint32_t k = 0; k < 9; ++k) {
    int nFound = 0;
    for (CShaderAccessoryCreator* p = CShaderAccessoryCreator::GetListHead(); p != nullptr; p = p->GetNext()) {
      if (std::strcmp(p->GetName(), apszNames[k]) != 0) continue;
      ++nFound;
      auto* pCreator = dynamic_cast<CTextureAnimationAccessoryCreator*>(p);
      ASSERT_NE(pCreator, nullptr);
      EXPECT_EQ(pCreator->GetKind(), k);
      EXPECT_EQ(pCreator->GetParamCount(nullptr, nullptr), 1u);
    }
    EXPECT_EQ(nFound, 1) << apszNames[k];
  }
}

TEST_F(TextureAnimationTest, EachKindTakesOneInputNamedForItsLayer) {
  const std::vector<std::string> kinds = {"TexAnimationColor0",    "TexAnimationColor1",  "TexAnimationColor2",
                                          "TexAnimationColor3",    "TexAnimationNormalMap", "TexAnimationShader0",
                                          "TexAnimationShader1",   "TexAnimationShader2", "TexAnimationShader3"};
  const char* apszInputs[] = {"txC0", "txC1", "txC2", "txC3", "txNm", "txS0", "txS1", "txS2", "txS3"};
  CStandardShader* pShader = Make(Library(kinds));
  ASSERT_NE(pShader, nullptr);
  CShaderParamBlock* pOwn = pShader->GetParamBlock();
  // One parameter for each of the nine accessories and none from the plain shader itself, which is
  // why parameter k belongs to kind k below.
  ASSERT_EQ(pOwn->GetParamCount(), 9u);
  for (uint32_t k = 0; k < 9; ++k) {
    CTexAnimationAccessoryBase* p = Accessory(pShader, kinds[k].c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetParamIndex(), k);
    const S_SHADER_PARAM_ENTRY* pEntry = pOwn->GetEntry(k);
    ASSERT_NE(pEntry, nullptr);
    EXPECT_STREQ(pEntry->pName, apszInputs[k]);
    // An input only: no program slots.
    EXPECT_EQ(pEntry->dwFlags, 0u);
    EXPECT_EQ(pEntry->dwKind, kShaderParamFloat4);
  }
  EXPECT_EQ(pOwn->GetVertexSlotCount() + pOwn->GetPixelSlotCount(), 0u);
}

TEST_F(TextureAnimationTest, ParametersFollowThoseOfTheAccessoriesBefore) {
  // SetUp registers the texture-animation creators only, so the billboard creator has to be added
  // before the shader is made.
  CBillboardAccessoryCreator::Register();
  tools::SLhszLibrary lib = Library({});
  lib.aAccessories = {{"Billboard", 0, {{"Type", 1}}}, {"TexAnimationColor0", 0, {}}};
  CStandardShader* pShader = Make(lib);
  ASSERT_NE(pShader, nullptr);
  CTexAnimationAccessoryBase* p = Accessory(pShader, "TexAnimationColor0");
  ASSERT_NE(p, nullptr);
  // The billboard takes parameters 0 and 1, which pushes the first texture-animation input to
  // index 2.
  EXPECT_EQ(p->GetParamIndex(), 2u);
  EXPECT_STREQ(pShader->GetParamBlock()->GetEntry(0)->pName, "mBbL2W");
  EXPECT_STREQ(pShader->GetParamBlock()->GetEntry(2)->pName, "txC0");
}

// --- the scroll offset -------------------------------------------------------------------------

TEST_F(TextureAnimationTest, ScrollOffsetKeepsTheSignOfTheFraction) {
  struct Case {
    float fRate, fOffset, x, y, z, expected;
  };
  // The rule under test is frac(frac(rate * z) * y + offset + rate * x), with x, y and z taken
  // from vTimer. The fraction keeps its sign as fmod does: -0.5 * 2.5 = -1.25 gives -0.25, where a
  // fraction based on floor would give 0.75.
  const Case cases[] = {
      {0.5f, 0.25f, 3, 1, 3600, 0.75f},  // frac(frac(1800) * 1 + 0.25 + 1.5)
      {0.0f, 0.0f, 3, 1, 3600, 0.0f},
      {-0.5f, 0.0f, 2.5f, 0, 0, -0.25f},  // frac(-1.25)
      {0.25f, 0.1f, 0, 2, 3, 0.6f},        // frac(frac(0.75) * 2 + 0.1) = frac(1.6)
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(CTexAnimationAccessoryBase::ScrollOffset(c.fRate, c.fOffset, c.x, c.y, c.z), c.expected)
        << "rate " << c.fRate << " offset " << c.fOffset;
}

TEST_F(TextureAnimationTest, ColourLayerZeroScrollsTxTrs01FromVTimer) {
  CStandardShader* pShader = Make(Library({"TexAnimationColor0"}));
  ASSERT_NE(pShader, nullptr);
  // The 9s lie in the half that layer 0 owns and must be replaced; 7 and 8 lie in the half of slot
  // 1 and must survive both commits.
  SetSwitch(SM::kSwitchTxTrs01, {9, 9, 7, 8});
  Begin(pShader);
  pShader->CommitChanges();
  // The first commit after Begin works from the input's start value.
  ExpectVector(SwitchValue(SM::kSwitchTxTrs01), {0, 0, 7, 8}, "txTrs01");

  SetInput(pShader, "TexAnimationColor0", {0.5f, 0, 0.25f, 0});
  SetTimer({3, 1, 3600, 0});
  // Cleared so that the register check below can be met only by a write from the next commit.
  Log().Clear();
  pShader->CommitChanges();
  ExpectVector(SwitchValue(SM::kSwitchTxTrs01), {0.75f, 0, 7, 8}, "txTrs01");
  EXPECT_EQ(SentToVertexRegister(0), (std::vector<float>{0.75f, 0, 7, 8}));
  pShader->End();
}

TEST_F(TextureAnimationTest, ColourLayerThreeWritesTheSecondHalfOfTxTrs23) {
  CStandardShader* pShader = Make(Library({"TexAnimationColor3"}));
  ASSERT_NE(pShader, nullptr);
  SetSwitch(SM::kSwitchTxTrs23, {5, 6, 7, 8});
  Begin(pShader);
  // Slot 3 belongs to the pair 3 / 2 = 1, which is txTrs23, and being odd it takes z and w. For u,
  // frac(frac(1800) * 1 + 0.25 + 1.5) = 0.75.
  SetInput(pShader, "TexAnimationColor3", {0.5f, 0.25f, 0.25f, 0.125f});
  SetTimer({3, 1, 3600, 0});
  pShader->CommitChanges();
  // v = frac(frac(900) * 1 + 0.125 + 0.75) = 0.875.
  ExpectVector(SwitchValue(SM::kSwitchTxTrs23), {5, 6, 0.75f, 0.875f}, "txTrs23");
  pShader->End();
}

TEST_F(TextureAnimationTest, NothingIsWrittenWhenTheProgramsDoNotUseTheSwitch) {
  // Colour layer 1 belongs in z and w of txTrs01, but the vertex program declares txTrs23 alone.
  // With the inputs used here a write would turn the 3 into 0.75.
  CStandardShader* pShader = Make(Library({"TexAnimationColor1"}, {"txTrs23"}));
  ASSERT_NE(pShader, nullptr);
  SetSwitch(SM::kSwitchTxTrs01, {1, 2, 3, 4});
  Begin(pShader);
  SetInput(pShader, "TexAnimationColor1", {0.5f, 0, 0.25f, 0});
  SetTimer({3, 1, 3600, 0});
  pShader->CommitChanges();
  ExpectVector(SwitchValue(SM::kSwitchTxTrs01), {1, 2, 3, 4}, "txTrs01");
  pShader->End();
}

TEST_F(TextureAnimationTest, AnUnchangedInputDoesNotRecomputeTheOffset) {
  CStandardShader* pShader = Make(Library({"TexAnimationColor0"}));
  ASSERT_NE(pShader, nullptr);
  Begin(pShader);
  SetInput(pShader, "TexAnimationColor0", {0.5f, 0, 0.25f, 0});
  SetTimer({3, 1, 3600, 0});
  pShader->CommitChanges();
  ASSERT_FLOAT_EQ(SwitchValue(SM::kSwitchTxTrs01)[0], 0.75f);

  // Time moves on, but the input is set to the value it holds: the offset stays.
  SetTimer({3.5f, 1, 3600, 0});
  // Recomputing at x = 3.5 would give frac(0.25 + 1.75) = 0, so a result still at 0.75 proves that
  // neither the moved timer nor setting an equal value starts the calculation.
  SetInput(pShader, "TexAnimationColor0", {0.5f, 0, 0.25f, 0});
  pShader->CommitChanges();
  EXPECT_FLOAT_EQ(SwitchValue(SM::kSwitchTxTrs01)[0], 0.75f);
  // A new input value does recompute: frac(0.25 + 0.1 + 1.75).
  SetInput(pShader, "TexAnimationColor0", {0.5f, 0, 0.35f, 0});
  pShader->CommitChanges();
  // Compared with an absolute tolerance, because taking the fraction of about 2.1 leaves the small
  // remainder with the rounding error of the larger number.
  EXPECT_NEAR(SwitchValue(SM::kSwitchTxTrs01)[0], 0.1f, 1e-6f);
  pShader->End();
}

// --- layers placed by the pass ---------------------------------------------------------------------

TEST_F(TextureAnimationTest, ShaderLayersFindTheirSlotInThePassAndKeepItOtherwise) {
  tools::SLhszLibrary lib = Library({"TexAnimationNormalMap", "TexAnimationShader0"});
  lib.dwPassCount = 2;
  // Pass 0 places the normal map (code 3) at coordinate offset 3; pass 1 has no normal
  // map and places shader layer 0 (code 128) at offset 1.
  lib.aPasses = {{0, {{3, 0, 0, 3}}}, {0, {{128, 0, 1, 1}}}};
  // Two coordinate channels come first: the coordinate base is 2.
  lib.aKey4 = {Key4(0, 2)};
  CStandardShader* pShader = Make(lib);
  ASSERT_NE(pShader, nullptr);
  ASSERT_EQ(pShader->GetCoordBase(), 2);
  // The template argument is the stage code the accessory looks for in a pass: 3 for the normal
  // map, 128 for shader layer 0.
  auto* pNormal = dynamic_cast<CShaderTexAnimationAccTemplate<3>*>(Accessory(pShader, "TexAnimationNormalMap"));
  auto* pLayer = dynamic_cast<CShaderTexAnimationAccTemplate<128>*>(Accessory(pShader, "TexAnimationShader0"));
  ASSERT_NE(pNormal, nullptr);
  ASSERT_NE(pLayer, nullptr);
  // Already resolved before Begin: coordinate base 2 plus offset 3 from pass 0.
  EXPECT_EQ(pNormal->GetCoordSlot(), 5);
  EXPECT_EQ(pLayer->GetCoordSlot(), 0) << "no pass named its code yet";

  SetSwitch(SM::kSwitchTxTrs45, {1, 2, 3, 4});
  SetSwitch(SM::kSwitchTxTrs23, {1, 2, 3, 4});
  SetTimer({3, 1, 3600, 0});
  // Selecting pass 1 resolves the slots again. Shader layer 0 gets 2 + 1 = 3, while the normal
  // map, absent from this pass, keeps its earlier slot instead of falling back to 0.
  Begin(pShader, 1);
  EXPECT_EQ(pNormal->GetCoordSlot(), 5) << "kept from pass 0";
  EXPECT_EQ(pLayer->GetCoordSlot(), 3);
  SetInput(pShader, "TexAnimationNormalMap", {0.5f, 0, 0.25f, 0});
  // Here u is 0 and v = frac(frac(1800) * 1 + 0.5 + 1.5) = 0. Both results are zero, so it is the
  // preset 3 and 4 in txTrs23 that show the write took place.
  SetInput(pShader, "TexAnimationShader0", {0, 0.5f, 0, 0.5f});
  pShader->CommitChanges();
  ExpectVector(SwitchValue(SM::kSwitchTxTrs45), {1, 2, 0.75f, 0}, "txTrs45: normal map in slot 5");
  ExpectVector(SwitchValue(SM::kSwitchTxTrs23), {1, 2, 0, 0}, "txTrs23: shader layer 0 in slot 3");
  pShader->End();
}

TEST_F(TextureAnimationTest, SlotsOutsideTheEightCoordinateSlotsAreIgnored) {
  // Slot 9 would select switch 18 (nDirLit) and slot -1 switch 14; both are used by
  // the program, so only the slot check keeps them from being written.
  for (int16_t nOffset : {int16_t{7}, int16_t{-3}}) {
    SCOPED_TRACE("coordinate offset " + std::to_string(nOffset));
    tools::SLhszLibrary lib = Library({"TexAnimationNormalMap"}, {"txTrs01", "txTrs23", "txTrs45", "txTrs67"}, true);
    lib.aPasses = {{0, {{3, 0, 0, nOffset}}}};
    lib.aKey4 = {Key4(0, 2)};
    CStandardShader* pShader = Make(lib);
    ASSERT_NE(pShader, nullptr);
    auto* pNormal = dynamic_cast<CShaderTexAnimationAccTemplate<3>*>(Accessory(pShader, "TexAnimationNormalMap"));
    ASSERT_NE(pNormal, nullptr);
    // The slot is stored as computed, 7 + 2 = 9 or -3 + 2 = -1. The range check shows only in the
    // commit, which must leave the switches alone.
    EXPECT_EQ(pNormal->GetCoordSlot(), nOffset + 2);

    for (uint32_t s = SM::kSwitchTxTrs01; s <= SM::kSwitchTxTrs67; ++s) SetSwitch(s, {1, 2, 3, 4});
    Begin(pShader);
    // Copied after Begin, so that the comparison covers the commit and not what Begin or SetPass
    // may do to the switch.
    const auto dirLit = Manager()->GetSwitchBlock()->GetParam(SM::kSwitchNDirLit)->value;
    SetInput(pShader, "TexAnimationNormalMap", {0.5f, 0, 0.25f, 0});
    SetTimer({3, 1, 3600, 0});
    pShader->CommitChanges();
    // Compares raw bytes, so a float vector written over the int switch would be noticed whatever
    // its values mean as an integer.
    EXPECT_EQ(std::memcmp(&Manager()->GetSwitchBlock()->GetParam(SM::kSwitchNDirLit)->value, &dirLit, sizeof(dirLit)),
              0)
        << "nDirLit's storage was written";
    for (uint32_t s = SM::kSwitchTxTrs01; s <= SM::kSwitchTxTrs67; ++s)
      ExpectVector(SwitchValue(s), {1, 2, 3, 4}, "txTrs");
    pShader->End();
    // Released inside the loop so that the next offset starts with a new shader and no slot kept
    // from this round.
    Release(pShader);
  }
}

}  // namespace
}  // namespace zeb2
