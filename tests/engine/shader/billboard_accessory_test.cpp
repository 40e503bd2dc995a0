// Billboard accessories on the headless device: the creators and the kinds they make,
// the cards each kind writes for the camera or the light, and the direction BbDir.
#include "engine/shader/billboard_accessory.h"
#include "engine/system/math_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/render/camera_record.h"
#include "engine/render/scene_light_set.h"
#include "engine/shader/shader_file.h"
#include "engine/shader/shader_state_manager.h"
#include "tests/engine/shader/shader_fixture.h"

namespace zeb2 {
namespace {

using plat::GfxCall;
using plat_test::FloatVector;

// Copies the first uRows rows as a flat list, four floats to a row: 12 values by default, which is
// what a matrix parameter of three registers uploads, or 16 with uRows = 4 to include row 3.
std::vector<float> Rows(const S_MATRIX44& m, uint32_t uRows = 3) { return {m.m, m.m + 4 * uRows}; }

// Fills the elements with 0.5, 1.0, up to 8.0. No two are equal, so a transposed or shifted matrix
// cannot pass a comparison by accident.
S_MATRIX44 Numbered() {
  S_MATRIX44 m;
  for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i + 1) * 0.5f;
  return m;
}

// A rotation about x then y with a translation (rows, translation in row 3).
S_MATRIX44 Rigid(float fAngleX, float fAngleY, const S_VECTOR4& vMove) {
  // The move is written straight into row 3 after the rotation has filled the matrix, so it is not
  // rotated itself. vMove.w is not used.
  S_MATRIX44 m;
  Matrix44RotateXY(&m, &kIdentity, fAngleX, fAngleY);
  m.m[12] = vMove.x;
  m.m[13] = vMove.y;
  m.m[14] = vMove.z;
  return m;
}

// The length of expected decides how much is compared, so pActual must point to at least that many
// floats. A shorter list checks only the leading elements, as with three values against a
// four-float parameter. A tolerance of 0 asks for equal values.
void ExpectNear(const float* pActual, const std::vector<float>& expected, float fTolerance, const char* pszWhat) {
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(pActual[i], expected[i], fTolerance) << pszWhat << " element " << i;
}

// Each test makes a shader from a small library with a billboard accessory, sets the camera,
// palette or light, and draws. Results are then read from the accessory's matrices A and B, from
// the shader's own parameter values, or from the constant uploads that the device logged.
class BillboardTest : public ShaderTestBase {
 protected:
  void SetUp() override {
    ShaderTestBase::SetUp();
    // Registration runs again for every test, which relies on a repeated Register adding no second
    // creator.
    CBillboardAccessoryCreator::Register();
    CBillboardShadowAccessoryCreator::Register();
    // Scene values set by a test outlive the shaders it releases.
    HoldManager();
    // The eye sits on the z axis and looks at the origin with y up, so an upright card that faces
    // it needs no turn. The view-projection is deliberately not the product of the identity view
    // and projection: its numbered values show whether a card was combined with this matrix.
    m_Camera.m_vEye = {0, 0, 10, 1};
    m_Camera.m_vTarget = {0, 0, 0, 1};
    m_Camera.m_vUp = {0, 1, 0, 0};
    m_Camera.m_mView = kIdentity;
    m_Camera.m_mProjection = kIdentity;
    m_Camera.m_mViewProjection = Numbered();
    m_Camera.m_fNear = 1;
    m_Camera.m_fFar = 100;
    // The light set refers to m_Camera by address, so a test may change the camera after UseScene
    // and the next draw still sees the change.
    m_LightSet.pCamera = &m_Camera;
  }

  // A vertex program reading the four billboard parameters at c0 (3 rows), c3 (3 rows),
  // c6 and c7; names of another parameter set can be given.
  static tools::SLhszLibrary Library(const std::string& kind, std::vector<tools::SLhszAnnotation> annotations,
                                     std::vector<std::string> names = {"mBbL2W", "mBbL2P", "BbDir", "BbStep"}) {
    // The position in names fixes the register: entries 0 to 3 go to c0, c3, c6 and c7. An empty
    // name leaves that parameter out of the program without moving the others, so {"", "",
    // "BbDir", "BbStep"} still puts BbDir at c6. Names after the fourth are ignored.
    tools::SLhszLibrary lib;
    std::vector<plat_test::SShaderConstant> constants;
    const uint32_t auReg[4] = {0, 3, 6, 7};
    for (size_t i = 0; i < names.size() && i < 4; ++i) {
      if (names[i].empty()) continue;
      // The two matrices take three registers of four floats. Everything else takes one register,
      // with three components for BbDir, BbPos and BbAxisY and four for the rest, such as BbScl
      // and BbStep.
      const bool bRows = names[i] == "mBbL2W" || names[i] == "mBbL2P";
      const bool bThree = names[i] == "BbDir" || names[i] == "BbPos" || names[i] == "BbAxisY";
      constants.push_back(FloatVector(names[i], auReg[i], bRows ? 3 : 1, bThree ? 3 : 4));
    }
    lib.aVertexPrograms.push_back(VertexProgram(constants));
    lib.aPixelPrograms.push_back(PixelProgram());
    lib.aPasses.push_back({});
    lib.aAccessories.push_back({kind, 0, std::move(annotations)});
    return lib;
  }

  template <class A>
  static A* Accessory(CShader* pShader, const char* pszKind = "Billboard") {
    // A function that returns a value cannot use the ASSERT macros, so a missing accessory is only
    // recorded here. The cast passes null on and also gives null for an accessory of another
    // class, so callers assert on the result before they use it.
    CShaderAccessory* p = pShader->FindAccessory(pszKind);
    EXPECT_NE(p, nullptr);
    return dynamic_cast<A*>(p);
  }

  // uIndex is the parameter's place in the block, not a register: 0 and 1 are the matrices or what
  // a kind has in their place, 2 is BbDir and 3 is BbStep. The pointer leads into the shader's
  // block, so it must not be used after the shader is released.
  static const float* OwnValue(CShader* pShader, uint32_t uIndex) {
    return pShader->GetParamBlock()->GetParam(uIndex)->value.af;
  }

  // The floats of the last vertex constant upload that starts at a register.
  std::vector<float> SentToVertexRegister(uint32_t uRegister) const {
    // Later matches overwrite earlier ones, and the list stays empty if no upload began exactly at
    // uRegister. Tests clear the log just before Draw so that an older upload cannot be taken for
    // the result.
    std::vector<float> f;
    for (const plat::GfxLogRecord& r : Calls(GfxCall::SetVertexShaderConstantF))
      if (r.a[0] == uRegister) f = r.f;
    return f;
  }

  // Kept out of SetUp so that a test can also draw with no scene camera. The manager is given the
  // address of the fixture's light set, not a temporary.
  void UseScene() { Manager()->SetLightSet(&m_LightSet); }
  // The matrix has to be in palette entry 0 before the upload. The billboard kinds take their up
  // axis from its row 1.
  static void SetPaletteMatrix0(const S_MATRIX44& m) {
    Manager()->SetBonePaletteMatrix(0, m);
    Manager()->UploadBoneMatrices(0, 1);
  }
  // The light-facing kinds take the light's view-projection from this transform, while the
  // camera-facing billboard uses the one in the camera record.
  static void SetLightViewProjection(const S_MATRIX44& m) {
    Manager()->GetTransformBlock()->SetValue(CShaderStateManager::kTransformMW2P, kShaderParamMatrix, &m);
  }

  S_CAMERA m_Camera{};
  S_SCENE_LIGHT_SET m_LightSet{};
};

// --- creators ----------------------------------------------------------------------------------

TEST_F(BillboardTest, RegisteringTwiceKeepsOneCreatorOfEachName) {
  // SetUp has already registered both creators, so these calls are repeats. The walk over the
  // whole creator list would find a duplicate wherever it was linked in.
  CBillboardAccessoryCreator::Register();
  CBillboardShadowAccessoryCreator::Register();
  int nBillboard = 0;
  int nShadow = 0;
  for (CShaderAccessoryCreator* p = CShaderAccessoryCreator::GetListHead(); p != nullptr; p = p->GetNext()) {
    if (std::strcmp(p->GetName(), "Billboard") == 0) ++nBillboard;
    if (std::strcmp(p->GetName(), "BillboardShadow") == 0) ++nShadow;
  }
  EXPECT_EQ(nBillboard, 1);
  EXPECT_EQ(nShadow, 1);
}

// Checks the creator's answers about a record against the accessory it then constructs. Both
// numbers matter because the count is asked for before the accessory exists, and the shadow kinds
// end up describing fewer parameters than were counted.
TEST_F(BillboardTest, CreatorsCountParametersAndBuildTheKindOfTheRecord) {
  struct Case {
    const char* pszKind;
    std::vector<tools::SLhszAnnotation> annotations;
    uint32_t uCounted;   // creator's parameter count
    int32_t nType;       // -1: nothing is built
    uint32_t uUsed;      // parameters of the accessory's chunk
    int32_t nSwitch;
  };
  // The expected count is 2 without a Switch, 3 with Switch 1, 2 or 3, and 4 with Switch 4, whose
  // extra parameter is BbStep. The order of the annotations makes no difference. A missing Type,
  // or one outside 0 to 8, counts 0 and constructs nothing.
  const Case cases[] = {
      {"Billboard", {{"Type", 1}}, 2, 1, 2, 0},
      {"Billboard", {{"Type", 0}, {"Switch", 4}}, 4, 0, 4, 4},
      {"Billboard", {{"Switch", 1}, {"Type", 2}}, 3, 2, 3, 1},
      {"Billboard", {{"Type", 3}}, 2, 3, 2, 0},
      // The shadow kinds ignore the Switch, though the creator counts it.
      {"Billboard", {{"Type", 4}, {"Switch", 2}}, 3, 4, 2, 0},
      {"Billboard", {{"Type", 5}, {"Switch", 4}}, 4, 5, 2, 0},
      {"Billboard", {{"Type", 6}}, 2, 6, 2, 0},
      {"Billboard", {{"Type", 7}}, 2, 7, 2, 0},
      {"Billboard", {{"Type", 8}}, 2, 8, 2, 0},
      {"BillboardShadow", {{"Type", 1}, {"Switch", 3}}, 3, 1, 3, 3},
      {"Billboard", {{"Switch", 1}}, 0, -1, 0, 0},
      {"Billboard", {{"Type", 9}}, 0, -1, 0, 0},
      {"Billboard", {{"Type", 0xFFFFFFFFu}}, 0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pszKind) + " type " + std::to_string(c.nType) + " counted " +
                 std::to_string(c.uCounted));
    tools::SLhszLibrary lib = BasicLibrary();
    lib.aAccessories.push_back({c.pszKind, 0, c.annotations});
    const std::vector<uint8_t> bytes = tools::BuildLhszLibrary(lib);
    CByteArrayInputStream stream;
    ASSERT_TRUE(stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size())));
    CShaderFile* pLibrary = CShaderFile::Load(&stream, Allocator());
    ASSERT_NE(pLibrary, nullptr);
    const uint8_t* pRecord = pLibrary->GetAccessory(0);
    CShaderAccessoryCreator* pCreator = CShaderAccessoryCreator::Find(pRecord, pLibrary);
    ASSERT_NE(pCreator, nullptr);
    EXPECT_EQ(pCreator->GetParamCount(pRecord, pLibrary), c.uCounted);

    // Construct builds the accessory in memory supplied by the caller, so the buffer must be
    // aligned for it and its size is checked first.
    alignas(16) unsigned char abyMemory[512];
    ASSERT_LE(pCreator->GetObjectSize(pRecord, pLibrary), sizeof(abyMemory));
    CShaderAccessory* pAccessory = pCreator->Construct(abyMemory, pRecord, pLibrary);
    if (c.nType < 0) {
      EXPECT_EQ(pAccessory, nullptr);
    } else {
      ASSERT_NE(pAccessory, nullptr);
      auto* pBillboard = dynamic_cast<CBillboardAccessoryBase*>(pAccessory);
      ASSERT_NE(pBillboard, nullptr);
      EXPECT_EQ(pBillboard->GetType(), c.nType);
      EXPECT_EQ(pBillboard->GetSwitch(), c.nSwitch);
      EXPECT_LE(pCreator->GetObjectSize(pRecord, pLibrary), sizeof(abyMemory));
      // Stands for a chunk that covers parameters 3 and 4. The accessory must link its own chunk
      // in front of it and start numbering at 3 + 2 = 5.
      const S_SHADER_PARAM_DESC previous = {nullptr, 3, 2, nullptr};
      const S_SHADER_PARAM_DESC* pChunk = pAccessory->Initialize(&previous);
      EXPECT_EQ(pChunk->pNext, &previous);
      EXPECT_EQ(pChunk->dwFirst, 5u);
      EXPECT_EQ(pChunk->dwCount, c.uUsed);
      bool bKindMatches = false;
      // Types 4 and 5 share one class, so only the GetType check above tells them apart.
      switch (c.nType) {
        case 0: bKindMatches = dynamic_cast<CSpriteAccessory*>(pAccessory) != nullptr; break;
        case 1: bKindMatches = dynamic_cast<CBillboardAccessory*>(pAccessory) != nullptr; break;
        case 2: bKindMatches = dynamic_cast<CEyeOrientBillboardAccessory*>(pAccessory) != nullptr; break;
        case 3: bKindMatches = dynamic_cast<CSpriteShadowAccessory*>(pAccessory) != nullptr; break;
        case 4:
        case 5: bKindMatches = dynamic_cast<CBillboardShadowAccessory*>(pAccessory) != nullptr; break;
        case 6: bKindMatches = dynamic_cast<CSpriteShadowTypeCAccessory*>(pAccessory) != nullptr; break;
        case 7: bKindMatches = dynamic_cast<CBillboardShadowTypeCAccessory*>(pAccessory) != nullptr; break;
        case 8: bKindMatches = dynamic_cast<CEyeOrientBillboardShadowTypeCAccessory*>(pAccessory) != nullptr; break;
        default: break;
      }
      EXPECT_TRUE(bKindMatches);
      // The object lives in abyMemory, so it is destroyed by an explicit destructor call and never
      // deleted. This comes before the release of the library whose record it was built from.
      pAccessory->~CShaderAccessory();
    }
    CDX9System::ReleaseResource(pLibrary);
  }
}

TEST_F(BillboardTest, ARecordWithoutAUsableTypeMakesNoShader) {
  // Taken before the first attempt, so the final comparison shows that a failed Make gives back
  // every block it allocated, including those for a library whose first record was good.
  const int32_t nBlocks = Allocator()->CountBlocks();
  for (uint32_t uType : {9u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Make(Library("Billboard", {{"Type", uType}})), nullptr) << "type " << uType;
  }
  EXPECT_EQ(Make(Library("Billboard", {{"Switch", 1}})), nullptr) << "no type";
  // Also behind a good record.
  tools::SLhszLibrary lib = Library("Billboard", {{"Type", 1}});
  // This record has no annotations and therefore no Type. One unusable record makes the whole
  // shader fail, even though the accessory before it is valid.
  lib.aAccessories.push_back({"BillboardShadow", 0, {}});
  EXPECT_EQ(Make(lib), nullptr);
  EXPECT_EQ(Allocator()->CountBlocks(), nBlocks);
}

TEST_F(BillboardTest, ShadowKindWithASwitchKeepsTwoParametersInABlockMeasuredForThree) {
  // The creator counts three parameters for Switch 2, but a type 4 accessory describes only its
  // two matrices, and the block reports those two.
  CStandardShader* pShader = Make(Library("Billboard", {{"Type", 4}, {"Switch", 2}}));
  ASSERT_NE(pShader, nullptr);
  EXPECT_EQ(pShader->GetParamBlock()->GetParamCount(), 2u);
  const S_SHADER_PARAM_DESC* pDesc = pShader->GetParamBlock()->GetDescription();
  EXPECT_STREQ(pDesc->pEntries[0].pName, "mBbL2W");
  EXPECT_STREQ(pDesc->pEntries[1].pName, "mBbL2P");
}

// --- camera-facing kinds ---------------------------------------------------------------------------

TEST_F(BillboardTest, BillboardWithUprightPaletteAndEyeOnTheZAxisIsTheIdentityCard) {
  CStandardShader* pShader = Make(Library("Billboard", {{"Type", 1}}));
  ASSERT_NE(pShader, nullptr);
  auto* pCard = Accessory<CBillboardAccessory>(pShader);
  ASSERT_NE(pCard, nullptr);
  UseScene();
  SetPaletteMatrix0(kIdentity);
  Log().Clear();
  Draw(pShader);

  // The card's matrix is also the identity before any draw, so this line alone would not show that
  // anything was computed. The check of B does: it has to hold the numbered view-projection, which
  // only a commit can put there.
  ExpectNear(pCard->GetMatrixA().m, Rows(kIdentity, 4), 1e-6f, "card");
  ExpectNear(pCard->GetMatrixB().m, Rows(m_Camera.m_mViewProjection, 4), 1e-5f, "card then view-projection");
  // The vertex program receives the three rows of each.
  const std::vector<float> l2w = SentToVertexRegister(0);
  const std::vector<float> l2p = SentToVertexRegister(3);
  ASSERT_EQ(l2w.size(), 12u);
  ASSERT_EQ(l2p.size(), 12u);
  ExpectNear(l2w.data(), Rows(kIdentity), 1e-6f, "mBbL2W");
  ExpectNear(l2p.data(), Rows(m_Camera.m_mViewProjection), 1e-5f, "mBbL2P");
}

TEST_F(BillboardTest, BillboardTurnsAboutThePaletteUpAxisTowardsTheEye) {
  // With the eye at (10, 5, 0) the height is dropped and the card's z axis becomes (1, 0, 0). Its
  // x axis is up cross z, (0, 1, 0) x (1, 0, 0) = (0, 0, -1). These axes are rows 0 to 2 of the
  // expected matrix.
  CStandardShader* pShader = Make(Library("Billboard", {{"Type", 1}, {"Switch", 1}}));
  ASSERT_NE(pShader, nullptr);
  auto* pCard = Accessory<CBillboardAccessory>(pShader);
  ASSERT_NE(pCard, nullptr);
  m_Camera.m_vEye = {10, 5, 0, 1};  // to the side and above: only the horizontal part turns the card
  UseScene();
  SetPaletteMatrix0(kIdentity);
  Draw(pShader);
  // Up stays (0, 1, 0); the card's z axis points at the eye in the ground plane.
  ExpectNear(pCard->GetMatrixA().m, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}, 1e-6f, "card");
  // Direction input (M8, M10) = (1, 0), turned by 90 degrees: (0, 1); BbDir = (u, -u, v).
  ExpectNear(OwnValue(pShader, 2), {0, 0, 1}, 1e-6f, "BbDir");
}

TEST_F(BillboardTest, SpriteTakesTheTransposedViewAndTheProjectionScale) {
  CStandardShader* pShader = Make(Library("Billboard", {{"Type", 0}, {"Switch", 1}}, {"mBbL2W", "BbScl", "BbDir", ""}));
  ASSERT_NE(pShader, nullptr);
  auto* pSprite = Accessory<CSpriteAccessory>(pShader);
  ASSERT_NE(pSprite, nullptr);
  m_Camera.m_mView = Rigid(0.0f, 0.0f, {1, 2, 3, 1});  // looking along -z: V2 = 0, V10 = 1
  // Four different values in the elements that BbScl collects, so the expected (2, 3, 4, -1) also
  // proves their order. BbScl takes the second parameter slot, where the billboard kind has
  // mBbL2P.
  m_Camera.m_mProjection.m[0] = 2;
  m_Camera.m_mProjection.m[5] = 3;
  m_Camera.m_mProjection.m[10] = 4;
  m_Camera.m_mProjection.m[11] = -1;
  UseScene();
  Log().Clear();
  Draw(pShader);

  S_MATRIX44 transposed;
  Matrix44Transpose(&transposed, &m_Camera.m_mView);
  ExpectNear(pSprite->GetMatrixA().m, Rows(transposed, 4), 0.0f, "camera-to-world");
  ExpectNear(SentToVertexRegister(0).data(), Rows(transposed), 0.0f, "mBbL2W sent");
  ExpectNear(OwnValue(pShader, 1), {2, 3, 4, -1}, 0.0f, "BbScl");
  // (a, b) = (0, 1) turned by 90 degrees: (u, v) = (-1, 0).
  ExpectNear(OwnValue(pShader, 2), {-1, 1, 0}, 1e-6f, "BbDir");
}

// The identity view gives the direction (0, 1), which a turn by t makes (u, v) = (-sin t, cos t),
// stored as (u, -u, v). Switch 1, 2 and 3 turn by 90, 135 and 157.5 degrees: for Switch 2, u =
// -0.7071 and v = -0.7071. Switch 4 picks the same turns from the w of BbStep, and Switch 7 is
// expected to give zeros.
TEST_F(BillboardTest, DirectionModesOfTheSwitchAndOfBbStep) {
  struct Case {
    int32_t nSwitch;
    float fStepW;  // 0: BbStep left at its start value
    std::vector<float> dir;
  };
  const float h = 0.70710677f;
  // The last two rows differ only in the digits of w: 0.70710677 selects the 157.5 degree turn
  // while 0.7071 selects none, so the value must match far more closely than four decimals.
  const Case cases[] = {
      {1, 0, {-1, 1, 0}},
      {2, 0, {-h, h, -h}},
      {3, 0, {-0.38268343f, 0.38268343f, -0.9238795f}},
      {7, 0, {0, 0, 0}},
      {4, 0, {0, 0, 1}},  // BbStep starts at (3, 3, 3, 3): no rotation
      {4, 2.0f, {-1, 1, 0}},
      {4, 4.0f, {-h, h, -h}},
      {4, 0.70710677f, {-0.38268343f, 0.38268343f, -0.9238795f}},
      {4, 0.7071f, {0, 0, 1}},
  };
  UseScene();
  for (const Case& c : cases) {
    SCOPED_TRACE("switch " + std::to_string(c.nSwitch) + " step w " + std::to_string(c.fStepW));
    CStandardShader* pShader = Make(
        Library("Billboard", {{"Type", 0}, {"Switch", static_cast<uint32_t>(c.nSwitch)}}, {"mBbL2W", "BbScl", "BbDir", "BbStep"}));
    ASSERT_NE(pShader, nullptr);
    if (c.nSwitch == 4) {
      ExpectNear(OwnValue(pShader, 3), {3, 3, 3, 3}, 0.0f, "BbStep start");
      if (c.fStepW != 0) {
        // SetVector replaces all four components, so x, y and z repeat the start value and only w
        // changes.
        const float afStep[4] = {3, 3, 3, c.fStepW};
        pShader->GetParamBlock()->SetVector(3, afStep);
      }
    }
    Draw(pShader);
    ExpectNear(OwnValue(pShader, 2), c.dir, 1e-6f, "BbDir");
    // Each case gets a new shader, so BbStep is back at its start value and no BbDir is carried
    // over from the case before.
    Release(pShader);
  }
}

TEST_F(BillboardTest, Switch4WithoutBbStepInTheProgramDoesNotRotate) {
  UseScene();
  CStandardShader* pShader =
      Make(Library("Billboard", {{"Type", 0}, {"Switch", 4}}, {"mBbL2W", "BbScl", "BbDir", ""}));
  ASSERT_NE(pShader, nullptr);
  // A w of 2 would turn the direction by 90 degrees and give (-1, 1, 0) if the program had BbStep.
  // The block still accepts the value, but the result stays at the unturned (0, 0, 1).
  const float afStep[4] = {3, 3, 3, 2.0f};
  pShader->GetParamBlock()->SetVector(3, afStep);
  Draw(pShader);
  ExpectNear(OwnValue(pShader, 2), {0, 0, 1}, 1e-6f, "BbDir");
}

TEST_F(BillboardTest, CommitWritesNothingWhenTheProgramsUseNeitherOfTheFirstTwoParameters) {
  UseScene();
  CStandardShader* pShader =
      Make(Library("Billboard", {{"Type", 0}, {"Switch", 4}}, {"", "", "BbDir", "BbStep"}));
  ASSERT_NE(pShader, nullptr);
  auto* pSprite = Accessory<CSpriteAccessory>(pShader);
  ASSERT_NE(pSprite, nullptr);
  // A rotated and moved view, so that writing the camera-to-world matrix would visibly change it
  // from the identity. BbDir stays at zero although the program does read it: the first two
  // parameters decide for the whole commit.
  m_Camera.m_mView = Rigid(0.3f, 0.2f, {1, 2, 3, 1});
  const float afStep[4] = {3, 3, 3, 2.0f};
  pShader->GetParamBlock()->SetVector(3, afStep);
  Draw(pShader);
  ExpectNear(pSprite->GetMatrixA().m, Rows(kIdentity, 4), 0.0f, "camera-to-world untouched");
  ExpectNear(OwnValue(pShader, 2), {0, 0, 0}, 0.0f, "BbDir untouched");
}

TEST_F(BillboardTest, EyeOrientedKindsSendTheEyeAndThePaletteUpAxis) {
  UseScene();
  // Palette matrix 0 turned a quarter about z and scaled: its row 1 is (-2, 0, 0).
  const S_MATRIX44 palette = {{0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1}};
  SetPaletteMatrix0(palette);
  // Changed after UseScene, yet BbPos must show it. The palette's own translation (5, 6, 7) must
  // not appear there.
  m_Camera.m_vEye = {1, 2, 3, 1};

  CStandardShader* pCard =
      Make(Library("Billboard", {{"Type", 2}, {"Switch", 1}}, {"BbPos", "BbAxisY", "BbDir", ""}));
  ASSERT_NE(pCard, nullptr);
  Draw(pCard);
  ExpectNear(OwnValue(pCard, 0), {1, 2, 3}, 0.0f, "BbPos");
  // The up axis is sent at unit length: row 1 of the palette, (-2, 0, 0), becomes (-1, 0, 0).
  ExpectNear(OwnValue(pCard, 1), {-1, 0, 0}, 1e-6f, "BbAxisY");
  ExpectNear(OwnValue(pCard, 2), {-1, 1, 0}, 1e-6f, "BbDir from (0, 1)");

  CStandardShader* pShadow = Make(Library("Billboard", {{"Type", 8}, {"Switch", 1}}, {"BbPos", "BbAxisY", "", ""}));
  ASSERT_NE(pShadow, nullptr);
  // Type 8 has no direction parameter, so Switch 1 adds nothing to the two it shares with type 2.
  EXPECT_EQ(pShadow->GetParamBlock()->GetParamCount(), 2u);
  Draw(pShadow);
  ExpectNear(OwnValue(pShadow, 0), {1, 2, 3}, 0.0f, "BbPos");
  ExpectNear(OwnValue(pShadow, 1), {-1, 0, 0}, 1e-6f, "BbAxisY");
}

TEST_F(BillboardTest, WithoutASceneCameraTheCardIsLeftAsItIs) {
  CStandardShader* pShader = Make(Library("Billboard", {{"Type", 1}}));
  ASSERT_NE(pShader, nullptr);
  auto* pCard = Accessory<CBillboardAccessory>(pShader);
  ASSERT_NE(pCard, nullptr);
  // UseScene was not called, so the draw has no camera to face. It must still go through and leave
  // both matrices at their initial identity.
  Draw(pShader);
  ExpectNear(pCard->GetMatrixA().m, Rows(kIdentity, 4), 0.0f, "card");
  ExpectNear(pCard->GetMatrixB().m, Rows(kIdentity, 4), 0.0f, "card then view-projection");
}

// --- light-facing kinds ----------------------------------------------------------------------------

TEST_F(BillboardTest, ShadowCardsFaceTheLight) {
  // The light's view-projection: a rotation and a move. A card that faces the light has
  // its normal on the light's depth axis once projected, and its other axes across it.
  const S_MATRIX44 light = Rigid(0.7f, -0.4f, {3, -2, 5, 1});
  // The scene camera is never set here: these three kinds need only the light's transform and the
  // palette.
  for (uint32_t uType : {3u, 4u, 5u}) {
    SCOPED_TRACE("type " + std::to_string(uType));
    CStandardShader* pShader = Make(Library("Billboard", {{"Type", uType}}));
    ASSERT_NE(pShader, nullptr);
    // Cast to the common base because the three types do not share one class, and matrices A and B
    // can be read through it.
    auto* pCard = dynamic_cast<CBillboardDefaultParamAccessory*>(pShader->FindAccessory("Billboard"));
    ASSERT_NE(pCard, nullptr);
    // A tilted palette up axis changes only the Billboard-shadow kinds' roll.
    const S_MATRIX44 palette = Rigid(0.3f, 0.0f, {0, 0, 0, 1});
    SetPaletteMatrix0(palette);
    SetLightViewProjection(light);
    Draw(pShader);
    const float* b = pCard->GetMatrixB().m;
    // Row 2 of B is the card's normal after the light's transform. Elements 2 and 6 are the depth
    // parts of its x and y axes, which must be zero for the card to lie flat across the light's
    // view.
    ExpectNear(b + 8, {0, 0, 1, 0}, 1e-5f, "normal in light space");
    EXPECT_NEAR(b[2], 0.0f, 1e-5f);
    EXPECT_NEAR(b[6], 0.0f, 1e-5f);
    S_MATRIX44 product;
    // The transform that applies first is the last argument, so this is the card followed by the
    // light. Swapping the two gives a different matrix.
    Matrix44Multiply(&product, &light, &pCard->GetMatrixA());
    ExpectNear(b, Rows(product), 1e-6f, "B is the card then the light");
    Release(pShader);
  }
}

TEST_F(BillboardTest, SpriteShadowTypeCProjectsTheCameraOrientationWithTheLight) {
  CStandardShader* pShader = Make(Library("Billboard", {{"Type", 6}}));
  ASSERT_NE(pShader, nullptr);
  auto* pCard = Accessory<CSpriteShadowTypeCAccessory>(pShader);
  ASSERT_NE(pCard, nullptr);
  m_Camera.m_mView = Rigid(0.3f, 1.1f, {4, -1, 2, 1});
  UseScene();
  // With the light where the camera is, camera-to-world then the light is no transform.
  SetLightViewProjection(m_Camera.m_mView);
  Log().Clear();
  Draw(pShader);
  // A rotation multiplied by its transpose cancels out, which leaves the identity here. Only the
  // first three rows are compared, the same ones that are sent as mBbL2P.
  ExpectNear(pCard->GetMatrixB().m, Rows(kIdentity), 1e-5f, "B");
  S_MATRIX44 transposed;
  Matrix44Transpose(&transposed, &m_Camera.m_mView);
  ExpectNear(pCard->GetMatrixA().m, Rows(transposed, 4), 0.0f, "A");
  ASSERT_EQ(SentToVertexRegister(3).size(), 12u);
  ExpectNear(SentToVertexRegister(3).data(), Rows(kIdentity), 1e-5f, "mBbL2P sent");
}

TEST_F(BillboardTest, BillboardShadowTypeCUsesTheLightInPlaceOfTheCameraProjection) {
  CStandardShader* pShader = Make(Library("Billboard", {{"Type", 7}}));
  ASSERT_NE(pShader, nullptr);
  auto* pCard = Accessory<CBillboardShadowTypeCAccessory>(pShader);
  ASSERT_NE(pCard, nullptr);
  UseScene();
  // An upright palette and an eye on the z axis make the card the identity, so B must equal the
  // light's matrix itself. Had the camera's view-projection been used, B would hold 0.5, 1.0, 1.5
  // and so on.
  SetPaletteMatrix0(kIdentity);
  const S_MATRIX44 light = Rigid(0.7f, -0.4f, {3, -2, 5, 1});
  SetLightViewProjection(light);
  Draw(pShader);
  ExpectNear(pCard->GetMatrixA().m, Rows(kIdentity, 4), 1e-6f, "card faces the eye on the z axis");
  ExpectNear(pCard->GetMatrixB().m, Rows(light), 1e-6f, "then the light");
}

}  // namespace
}  // namespace zeb2
