/*
 * Exercises a scene, the light environments built in its heap, and the state manager and render
 * targets it drives, by reading back counts, pointers and shader parameters after each call. A
 * shared fixture supplies a device and a fresh scene for each scene test, and creates the state
 * manager on first request. The usual path is to build a light environment, Begin with a camera,
 * optionally apply other environments or bind a target, then End. Reference counts are compared
 * throughout, so an unbalanced reference shows up in the test that caused it. The remaining tests
 * cover name hashing, record layouts, a draw record list and running range starts, and need no
 * device.
 */
#include "engine/scene/scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/system/dx9_system.h"
#include "engine/system/memory_allocator.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shadow_mapper.h"
#include "tests/engine/render/test_device_fixture.h"
#include "tests/engine/scene/scene_test_doubles.h"

namespace zeb2 {
namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace scene_test {

using test::CCountedResource;
using test::CCountingShader;
using test::CRecordingTarget;

// Short names for the two light groups most tests read. They are used as indexes into the
// summary's count and group arrays and as arguments to GetCount and GetExtraLightCount.
constexpr uint32_t kDir = kLightGroupDirectional;
constexpr uint32_t kPoint = kLightGroupPoint;

// Configuration word of a light environment.
constexpr uint32_t Config(uint32_t d, uint32_t p, uint32_t s, uint32_t h, bool bAmbient) {
  // The four counts sit in adjacent nibbles, but the hemisphere count has only three bits because
  // bit 15 is the ambient flag, so h must stay at 7 or below. Config(2, 1, 1, 1, true) gives
  // 0x9112. Nothing is masked here, so a count that is too large would spill into the next field.
  return d | (p << 4) | (s << 8) | (h << 12) | (bAmbient ? 0x8000u : 0u);
}

// The comparison allows a few units in the last place, which sums such as 0.1f + 0.5f need. The
// checks do not stop the test, and a failure is reported at the line in this helper, not at the
// caller's line.
void ExpectVec(const S_VECTOR4& actual, const S_VECTOR4& expected) {
  EXPECT_FLOAT_EQ(actual.x, expected.x);
  EXPECT_FLOAT_EQ(actual.y, expected.y);
  EXPECT_FLOAT_EQ(actual.z, expected.z);
  EXPECT_FLOAT_EQ(actual.w, expected.w);
}

// --- layer names --------------------------------------------------------------------------

TEST(HashLayerNameTest, WeighsSignedCharactersByPowersOf31) {
  // The first character weighs 32 and the following ones 31 squared, 31 cubed and so on, with the
  // sum taken modulo 2^32. For STD that is 83 * 32 + 84 * 961 + 68 * 29791 = 2109168. The byte
  // 0xE0 is -32 as a signed character, so its hash is -1024, which reads as 4294966272 unsigned.
  const struct {
    const char* pszName;
    uint32_t dwHash;
  } kCases[] = {
      {"", 0u},
      {"A", 65u * 32u},
      {"AB", 65u * 32u + 66u * 961u},
      {"STD", 2109168u},
      {"CSTD", 65383779u},
      {"\xE0", 4294966272u},  // a character above 127 counts as negative
  };
  // The name is streamed into the message because every case shares this one line, so a failure
  // would otherwise not say which name was wrong.
  for (const auto& c : kCases) EXPECT_EQ(HashLayerName(c.pszName), c.dwHash) << c.pszName;
}

// Names that differ only after the sixteenth character share a hash and so cannot be told apart by
// it. The last two checks show that the sixteenth character itself still counts, both when it is
// absent and when it differs.
TEST(HashLayerNameTest, LongNamesHashAsTheirFirstSixteenCharacters) {
  EXPECT_EQ(HashLayerName("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), HashLayerName("ABCDEFGHIJKLMNOP"));
  EXPECT_EQ(HashLayerName("ABCDEFGHIJKLMNOPQ"), HashLayerName("ABCDEFGHIJKLMNOP"));
  EXPECT_NE(HashLayerName("ABCDEFGHIJKLMNO"), HashLayerName("ABCDEFGHIJKLMNOP"));
  EXPECT_NE(HashLayerName("ABCDEFGHIJKLMNOX"), HashLayerName("ABCDEFGHIJKLMNOP"));
}

// --- fixture ------------------------------------------------------------------------------

class SceneTest : public DeviceTest {
 protected:
  // The base class must run first because it provides the device that Create needs. The 64 KiB
  // heap leaves room for the several light environments some tests hold at once, and the null
  // allocator means the scene is not tied to a test's own memory region.
  void SetUp() override {
    DeviceTest::SetUp();
    m_pScene = CScene::Create(m_pDevice, 64 * 1024, nullptr);
    ASSERT_NE(m_pScene, nullptr);
  }
  // A test that destroys the scene itself must set m_pScene to null, or it would be released a
  // second time here. The scene goes before the manager because its destruction takes its light
  // set back out of the manager, and both go before the device. A result of 0 proves that the test
  // left no reference behind.
  void TearDown() override {
    if (m_pScene != nullptr) {
      EXPECT_EQ(CDX9System::ReleaseResource(m_pScene), 0);
    }
    m_pScene = nullptr;
    if (m_pManager != nullptr) {
      EXPECT_EQ(CDX9System::ReleaseResource(m_pManager), 0);
    }
    m_pManager = nullptr;
    DeviceTest::TearDown();
  }

  // Creation is delayed until a test asks for it because Begin behaves differently without a
  // manager, and one test depends on none existing. Tests that expect Begin to succeed must
  // therefore call this first.
  CShaderStateManager* Manager() {
    if (m_pManager == nullptr) m_pManager = CShaderStateManager::GetOrCreate(m_pDevice, nullptr);
    return m_pManager;
  }

  // A light environment with the given configuration, its lights set from the
  // arguments (directional directions are (i, -1, 0, 0), colours (0.1 i, ...)).
  CSceneContext* MakeContext(uint32_t dwConfig, uint32_t dwDirectional, uint32_t dwPoint, const S_VECTOR4* pAmbient,
                             uint8_t byMode = CSceneContext::kModeReplace) {
    // The number of lights configured and the number set are separate arguments, so a test can
    // leave configured slots empty. Passing no ambient colour leaves the ambient record unset even
    // when the configuration has room for one.
    CSceneContext* pContext = m_pScene->CreateSceneContext(dwConfig);
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded here and null is handed back to the caller.
    EXPECT_NE(pContext, nullptr);
    if (pContext == nullptr) return nullptr;
    // Fifteen is the largest count a nibble can hold, so these arrays cover any directional or
    // point count a configuration can ask for. A directional light takes two vectors and a point
    // light four.
    std::vector<S_VECTOR4> dir(2 * 15), point(4 * 15);
    for (uint32_t i = 0; i < 15; ++i) {
      CSceneContext::MakeDirectionalLight(&dir[2 * i], 0.1f * float(i + 1), 0.2f, 0.3f,
                                          S_VECTOR4{float(i), -1.0f, 0.0f, 0.0f});
      // The light number goes in x and the vector number in y, so each of the sixty vectors is
      // different and a misplaced copy could be recognised.
      for (uint32_t k = 0; k < 4; ++k) point[4 * i + k] = S_VECTOR4{float(i), float(k), 5.0f, 1.0f};
    }
    pContext->SetDirectionalLights(dwDirectional, dir.data());
    pContext->SetPointLights(dwPoint, point.data());
    if (pAmbient != nullptr) pContext->SetAmbientColor(*pAmbient);
    pContext->SetMode(byMode);
    return pContext;
  }

  // Reads the ambient colour as the manager passes it to shaders, which is a separate copy from
  // the one in the scene's light summary. Tests check both, since updating one without the other
  // would leave drawing and bookkeeping in disagreement.
  S_VECTOR4 AmbLit() {
    const float* pf = Manager()->GetLightingBlock()->GetParam(CShaderStateManager::kLightingAmbLit)->value.af;
    return S_VECTOR4{pf[0], pf[1], pf[2], pf[3]};
  }
  // Returns the integer value of a shader switch. For the light count switches this is the scene's
  // own lights plus any added ones, not the scene's count alone.
  int32_t CountSwitch(uint32_t dwSwitch) {
    return Manager()->GetSwitchBlock()->GetParam(dwSwitch)->value.an[0];
  }

  // Every field is zeroed before a few are set, because one test compares the scene's copy with
  // this camera byte by byte.
  S_CAMERA Camera() const {
    S_CAMERA camera{};
    camera.m_vEye = S_VECTOR4{1.0f, 2.0f, 3.0f, 1.0f};
    camera.m_fNear = 1.0f;
    camera.m_fFar = 101.0f;
    // Indexes 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, so this is a uniform scale by 2
    // in all four components.
    for (int i = 0; i < 16; ++i) camera.m_mViewProjection.m[i] = (i % 5 == 0) ? 2.0f : 0.0f;
    return camera;
  }

  // Holds the fixture's own reference to the scene. Tests that release it early put null here so
  // that TearDown skips it.
  CScene* m_pScene = nullptr;
  // Stays null until Manager() is called.
  CShaderStateManager* m_pManager = nullptr;
};

// --- creation and heap ----------------------------------------------------------------------

TEST_F(SceneTest, HeapIsAtLeast1024Bytes) {
  // Sizes of 0 and 100 are both raised to 1024, so those heaps must match the exact one. Capacity
  // is somewhat below the requested size, which is why the first check asks for more than 900 and
  // the last compares a difference: 4096 - 1024 = 3072 whatever the fixed overhead is.
  CScene* pTiny = CScene::Create(m_pDevice, 0, nullptr);
  CScene* pSmall = CScene::Create(m_pDevice, 100, nullptr);
  CScene* pExact = CScene::Create(m_pDevice, 1024, nullptr);
  CScene* pLarger = CScene::Create(m_pDevice, 4096, nullptr);
  ASSERT_TRUE(pTiny && pSmall && pExact && pLarger);
  EXPECT_GT(pExact->GetHeap()->GetCapacity(), 900u);
  EXPECT_EQ(pTiny->GetHeap()->GetCapacity(), pExact->GetHeap()->GetCapacity());
  EXPECT_EQ(pSmall->GetHeap()->GetCapacity(), pExact->GetHeap()->GetCapacity());
  EXPECT_EQ(pLarger->GetHeap()->GetCapacity(), pExact->GetHeap()->GetCapacity() + 3072u);
  for (CScene* p : {pTiny, pSmall, pExact, pLarger}) EXPECT_EQ(CDX9System::ReleaseResource(p), 0);
}

TEST_F(SceneTest, HoldsTheDeviceAndReturnsItsMemoryToTheOwnerAllocator) {
  // The region is declared before the allocator and the scene, so it outlives both, and it is far
  // larger than the 8192 bytes asked for so that creation cannot fail for lack of space.
  std::vector<uint8_t> region(256 * 1024);
  CMemoryAllocator allocator;
  ASSERT_TRUE(allocator.Initialize(region.data(), region.size(), 4, 4, 16));
  const int32_t nDeviceRefs = m_pDevice->GetRefCount();

  CScene* pScene = CScene::Create(m_pDevice, 8192, &allocator);
  ASSERT_NE(pScene, nullptr);
  EXPECT_EQ(pScene->GetDevice(), m_pDevice);
  EXPECT_EQ(m_pDevice->GetRefCount(), nDeviceRefs + 1);
  // The used size may exceed the heap size because the allocator's own overhead and the scene
  // itself can add to it, so only a lower bound is checked. After the release it must be exactly
  // zero.
  EXPECT_GE(allocator.GetUsedSize(), 8192u);
  EXPECT_EQ(CDX9System::ReleaseResource(pScene), 0);
  EXPECT_EQ(allocator.GetUsedSize(), 0u);
  EXPECT_EQ(m_pDevice->GetRefCount(), nDeviceRefs);
}

TEST_F(SceneTest, CreateFailsWhenTheAllocatorHasNoRoom) {
  std::vector<uint8_t> region(2048);
  CMemoryAllocator allocator;
  ASSERT_TRUE(allocator.Initialize(region.data(), region.size(), 4, 4, 16));
  const int32_t nDeviceRefs = m_pDevice->GetRefCount();
  // A heap of 4096 bytes cannot fit in a region of 2048. The failed creation must also undo
  // whatever it had already taken, so both the device's count and the allocator's used size are
  // checked against their starting values.
  EXPECT_EQ(CScene::Create(m_pDevice, 4096, &allocator), nullptr);
  EXPECT_EQ(m_pDevice->GetRefCount(), nDeviceRefs);
  EXPECT_EQ(allocator.GetUsedSize(), 0u);
}

// --- layers ---------------------------------------------------------------------------------

TEST_F(SceneTest, FindLayerReturnsTheFirstLayerWithTheName) {
  // Four layers share one name, so the lookup has to pick one, and it picks the lowest index.
  // Lookup by name and by hash must agree, since callers can use either.
  for (uint32_t i = 0; i < 4; ++i) m_pScene->SetLayerName(i, "STD");
  m_pScene->SetLayerName(9, "LND");
  m_pScene->SetLayerName(64, "OUT");  // no such layer: ignored
  EXPECT_EQ(m_pScene->FindLayer("STD"), 0);
  EXPECT_EQ(m_pScene->FindLayer("LND"), 9);
  EXPECT_EQ(m_pScene->FindLayer("OUT"), -1);
  EXPECT_EQ(m_pScene->FindLayerHash(HashLayerName("LND")), 9);
  EXPECT_EQ(m_pScene->GetLayerHash(9), HashLayerName("LND"));
}

// Each layer slot holds its own reference, so A in two layers counts 1 + 2 = 3. Replacing it in
// layer 3 drops it to 2 and brings B to 2. Changing a layer also ends the current shader, even
// when, as here, the shader being stored is the current one.
TEST_F(SceneTest, SetLayerListCountsShadersAndEndsTheCurrentOne) {
  int nDestroyed = 0;
  auto* pA = new CCountingShader(&nDestroyed);
  auto* pB = new CCountingShader(&nDestroyed);

  m_pScene->SetLayerList(3, pA);
  m_pScene->SetLayerList(4, pA);
  EXPECT_EQ(pA->GetRefCount(), 3);
  EXPECT_EQ(m_pScene->GetLayerShader(3), pA);

  m_pScene->SetCurrentShader(pB);
  m_pScene->SetLayerList(3, pB);  // ends the current shader and replaces A in layer 3
  EXPECT_EQ(pB->m_nEnds, 1);
  EXPECT_EQ(m_pScene->GetCurrentShader(), nullptr);
  EXPECT_EQ(pA->GetRefCount(), 2);
  EXPECT_EQ(pB->GetRefCount(), 2);

  m_pScene->SetLayerList(70, pB);  // outside the layers: nothing stored
  EXPECT_EQ(pB->GetRefCount(), 2);

  // These give up the creating references. Layer 4 still holds A and layer 3 still holds B, so
  // neither is destroyed until the scene goes.
  CDX9System::ReleaseResource(pA);
  CDX9System::ReleaseResource(pB);
  EXPECT_EQ(nDestroyed, 0);
  EXPECT_EQ(CDX9System::ReleaseResource(m_pScene), 0);  // the scene releases its layers
  m_pScene = nullptr;
  EXPECT_EQ(nDestroyed, 2);
}

TEST_F(SceneTest, MakingAnotherShaderCurrentEndsThePreviousOne) {
  auto* pA = new CCountingShader();
  auto* pB = new CCountingShader();
  m_pScene->SetCurrentShader(pA);
  // Setting the shader that is already current is no change, so it must not be ended. Only the
  // switch to B ends A, and B is ended by the explicit call.
  m_pScene->SetCurrentShader(pA);
  EXPECT_EQ(pA->m_nEnds, 0);
  m_pScene->SetCurrentShader(pB);
  EXPECT_EQ(pA->m_nEnds, 1);
  m_pScene->EndCurrentShader();
  EXPECT_EQ(pB->m_nEnds, 1);
  EXPECT_EQ(m_pScene->GetCurrentShader(), nullptr);
  CDX9System::ReleaseResource(pA);
  CDX9System::ReleaseResource(pB);
}

// Carries data in and out of the callback through its untyped argument: the scene goes in and what
// the callback received comes out. The scene is the first member, so a test can write
// CallbackLog{scene} and leave the rest at their defaults.
struct CallbackLog {
  CScene* pScene;
  const void* pRecord = nullptr;
  uint32_t dwKind = 0;
  int nCalls = 0;
};

// Answers the offer by giving layer 5 the record's name. It returns nothing, so its effect on the
// scene is the only way it can resolve the layer. The cast treats the start of the record as a
// terminated string.
void NameLayerFive(const void* pNameRecord, uint32_t dwGroupKind, void* pArgument) {
  auto* pLog = static_cast<CallbackLog*>(pArgument);
  pLog->pRecord = pNameRecord;
  pLog->dwKind = dwGroupKind;
  ++pLog->nCalls;
  pLog->pScene->SetLayerName(5, static_cast<const char*>(pNameRecord));
}

TEST_F(SceneTest, UnknownLayersAreOfferedToTheCallback) {
  const char szRecord[28] = "NEWLAYER";
  // With no callback registered there is nobody to offer the layer to, so the result is false and
  // the scene is unchanged.
  EXPECT_FALSE(m_pScene->OfferUnknownLayer(szRecord, 1));

  CallbackLog log{m_pScene};
  m_pScene->SetLayerCallback(&NameLayerFive, &log);
  EXPECT_TRUE(m_pScene->OfferUnknownLayer(szRecord, 1));
  EXPECT_EQ(log.nCalls, 1);
  // Compares addresses, not text: the callback receives the caller's record itself and not a copy.
  EXPECT_EQ(log.pRecord, szRecord);
  EXPECT_EQ(log.dwKind, 1u);
  EXPECT_EQ(m_pScene->FindLayer("NEWLAYER"), 5);
}

// Follows the counts of two resources. The first goes from 1 to 2 when stored and back to 1 when
// the test lets go, and is destroyed when the second takes its place. The second survives the
// test's release and is destroyed with the scene.
TEST_F(SceneTest, ExtraResourceIsReferencedAndReachesTheLightSet) {
  int nDestroyed = 0;
  auto* pFirst = new CCountedResource(&nDestroyed);
  auto* pSecond = new CCountedResource(&nDestroyed);
  m_pScene->SetExtraResource(pFirst);
  EXPECT_EQ(m_pScene->GetLightSet()->pExtra, pFirst);
  CDX9System::ReleaseResource(pFirst);
  EXPECT_EQ(nDestroyed, 0);
  m_pScene->SetExtraResource(pSecond);  // the scene's reference to the first goes
  EXPECT_EQ(nDestroyed, 1);
  CDX9System::ReleaseResource(pSecond);
  EXPECT_EQ(CDX9System::ReleaseResource(m_pScene), 0);
  m_pScene = nullptr;
  EXPECT_EQ(nDestroyed, 2);
}

// --- light environments -------------------------------------------------------------------------

TEST_F(SceneTest, LightEnvironmentLivesInOneHeapBlockWithItsRecordsInGroupOrder) {
  const uint32_t dwConfig = Config(2, 1, 1, 1, true);
  // Taken before creation so that the end of the test can show the heap returning to exactly this
  // level.
  const uint32_t dwUsedBefore = m_pScene->GetHeap()->GetUsedSize();
  CSceneContext* pContext = m_pScene->CreateSceneContext(dwConfig);
  ASSERT_NE(pContext, nullptr);
  EXPECT_EQ(pContext->GetRefCount(), 1);
  EXPECT_EQ(pContext->GetOwner(), m_pScene);
  // Subtracting the size of an empty configuration removes the object's own size and leaves the
  // records. Two directional lights take 2 * 2 vectors, a point light 4, a spot light 6, a
  // hemisphere light 3 and the ambient colour 1, which is 18 vectors or 288 bytes.
  EXPECT_EQ(CSceneContext::BlockSize(dwConfig) - CSceneContext::BlockSize(0), 16u * (2 * 2 + 4 + 6 + 3 + 1));
  EXPECT_GE(m_pScene->GetHeap()->GetUsedSize() - dwUsedBefore, CSceneContext::BlockSize(dwConfig));

  // The groups follow one another without gaps, so each start is the sum of the sizes before it:
  // 0, 4, 4 + 4 = 8, 8 + 6 = 14 and 14 + 3 = 17 vectors. Changing a record size or the group order
  // moves all later starts.
  S_VECTOR4* pBase = pContext->GetGroupRecords(kLightGroupDirectional);
  EXPECT_EQ(pContext->GetGroupRecords(kLightGroupPoint), pBase + 4);
  EXPECT_EQ(pContext->GetGroupRecords(kLightGroupSpot), pBase + 8);
  EXPECT_EQ(pContext->GetGroupRecords(kLightGroupHemisphere), pBase + 14);
  EXPECT_EQ(pContext->GetAmbientRecord(), pBase + 17);
  // The object follows its records.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(pContext), reinterpret_cast<uint8_t*>(pBase + 18));
  // Zeroed: nothing set yet.
  EXPECT_EQ(pContext->GetSetWord(), 0u);
  EXPECT_EQ(pContext->GetMode(), CSceneContext::kModeReplace);

  EXPECT_EQ(CDX9System::ReleaseResource(pContext), 0);
  EXPECT_EQ(m_pScene->GetHeap()->GetUsedSize(), dwUsedBefore);
}

TEST_F(SceneTest, CreateSceneContextFailsWhenTheHeapIsFull) {
  CScene* pSmall = CScene::Create(m_pDevice, 1024, nullptr);
  ASSERT_NE(pSmall, nullptr);
  // The records alone need 30 + 60 + 90 + 21 + 1 = 202 vectors, or 3232 bytes, against a heap of
  // 1024. The failure must leave nothing allocated.
  EXPECT_EQ(pSmall->CreateSceneContext(Config(15, 15, 15, 7, true)), nullptr);  // over 3 KiB of records
  EXPECT_EQ(pSmall->GetHeap()->GetUsedSize(), 0u);
  EXPECT_EQ(CDX9System::ReleaseResource(pSmall), 0);
}

TEST_F(SceneTest, SettingLightsCopiesOnlyTheConfiguredNumber) {
  CSceneContext* pContext = m_pScene->CreateSceneContext(Config(1, 2, 1, 0, false));
  ASSERT_NE(pContext, nullptr);
  S_VECTOR4 point[4 * 5];
  // Numbering the vectors in x shows how far the copy went. Five lights are offered but two
  // configured, so vectors 0 to 7 are copied and the last one holds 7.
  for (uint32_t i = 0; i < 4 * 5; ++i) point[i] = S_VECTOR4{float(i), 1.0f, 1.0f, 1.0f};
  pContext->SetPointLights(5, point);
  EXPECT_EQ(pContext->GetCount(kPoint), 2u);
  EXPECT_EQ(pContext->GetGroupRecords(kPoint)[7].x, 7.0f);
  // The spot group right after the point group stays untouched.
  ExpectVec(pContext->GetGroupRecords(kLightGroupSpot)[0], S_VECTOR4{0, 0, 0, 0});

  S_VECTOR4 dir[2 * 3] = {};
  pContext->SetDirectionalLights(3, dir);
  EXPECT_EQ(pContext->GetCount(kDir), 1u);
  EXPECT_EQ(pContext->GetCount(kPoint), 2u);  // other counts kept

  // A count of zero needs no source array, so null is allowed here.
  pContext->SetPointLights(0, nullptr);
  EXPECT_EQ(pContext->GetCount(kPoint), 0u);

  // No ambient colour configured: nothing is stored or marked.
  pContext->SetAmbientColor(S_VECTOR4{1, 1, 1, 1});
  EXPECT_FALSE(pContext->HasAmbient());
  EXPECT_EQ(pContext->GetAmbientRecord(), nullptr);
  CDX9System::ReleaseResource(pContext);
}

TEST_F(SceneTest, LightSummaryHoldsCountsAddressesAndAmbient) {
  const S_VECTOR4 ambient{0.1f, 0.2f, 0.3f, 1.0f};
  CSceneContext* pContext = MakeContext(Config(2, 2, 0, 0, true), 1, 2, &ambient);
  S_SCENE_LIGHT_SUMMARY summary{};
  // The summary holds pointers into the environment's records, not copies, so it is valid only
  // while the environment lives. Addresses are filled in for each group, including those whose
  // count is zero.
  pContext->GetLightSummary(&summary);
  EXPECT_EQ(summary.adwCount[kDir], 1u);
  EXPECT_EQ(summary.adwCount[kPoint], 2u);
  EXPECT_EQ(summary.adwCount[kLightGroupSpot], 0u);
  for (uint32_t k = 0; k < kLightGroupCount; ++k) EXPECT_EQ(summary.apGroup[k], pContext->GetGroupRecords(k));
  ExpectVec(summary.vAmbient, ambient);

  CSceneContext* pPlain = MakeContext(Config(1, 0, 0, 0, true), 1, 0, nullptr);  // configured but never set
  // The same summary is reused on purpose: it still holds the first environment's ambient colour,
  // so the zero result shows that the field is overwritten and not merely left alone.
  pPlain->GetLightSummary(&summary);
  ExpectVec(summary.vAmbient, S_VECTOR4{0, 0, 0, 0});
  CDX9System::ReleaseResource(pContext);
  CDX9System::ReleaseResource(pPlain);
}

TEST(SceneContextRecordTest, DirectionalAndPointRecordLayouts) {
  // The targets are filled with marker values beforehand so that words the writer leaves alone can
  // be recognised afterwards, such as the 7 in the last word.
  S_VECTOR4 dir[2] = {{9, 9, 9, 9}, {9, 9, 9, 7}};
  CSceneContext::MakeDirectionalLight(dir, 0.5f, 0.25f, 0.125f, S_VECTOR4{0, -1, 0, 0});
  ExpectVec(dir[0], S_VECTOR4{0, -1, 0, 0});
  ExpectVec(dir[1], S_VECTOR4{0.5f, 0.25f, 0.125f, 7});  // the last word is left

  S_VECTOR4 point[4] = {{3, 3, 3, 3}, {}, {}, {}};
  // The 99 in the fourth component of both vectors must not appear in the record, because those
  // places take the separate scalars 7 and 11 instead.
  CSceneContext::MakePointLight(point, 1.0f, 2.0f, 3.0f, S_VECTOR4{4, 5, 6, 99}, 7.0f, S_VECTOR4{8, 9, 10, 99}, 11.0f);
  ExpectVec(point[0], S_VECTOR4{3, 3, 3, 3});  // the first 16 bytes are left
  uint32_t dwKind = 0;
  // This word of the record holds an integer although the field is a float, so its bits are copied
  // out. Reading it as a float and converting would give 0 and not 4.
  std::memcpy(&dwKind, &point[1].x, 4);
  EXPECT_EQ(dwKind, 4u);
  EXPECT_EQ(point[1].y, 1.0f);
  EXPECT_EQ(point[1].z, 2.0f);
  EXPECT_EQ(point[1].w, 3.0f);
  ExpectVec(point[2], S_VECTOR4{4, 5, 6, 7});
  ExpectVec(point[3], S_VECTOR4{8, 9, 10, 11});
}

// --- Begin and End ------------------------------------------------------------------------------

TEST_F(SceneTest, BeginNeedsTheStateManager) {
  CSceneContext* pContext = MakeContext(Config(1, 0, 0, 0, false), 1, 0, nullptr);
  const S_CAMERA camera = Camera();
  // Confirms that no manager exists, which is the condition under test. Calling Manager() anywhere
  // earlier in this test would defeat it.
  ASSERT_EQ(CShaderStateManager::Get(), nullptr);
  EXPECT_FALSE(m_pScene->Begin(&camera, nullptr, pContext));
  EXPECT_FALSE(m_pScene->IsDrawing());
  // A refused Begin must not keep a reference to the environment it was given.
  EXPECT_EQ(pContext->GetRefCount(), 1);
  CDX9System::ReleaseResource(pContext);
}

TEST_F(SceneTest, BeginRefusals) {
  ASSERT_NE(Manager(), nullptr);
  const S_CAMERA camera = Camera();
  CSceneContext* pContext = MakeContext(Config(1, 0, 0, 0, false), 1, 0, nullptr);
  CSceneContext* pAdd = MakeContext(Config(1, 0, 0, 0, false), 1, 0, nullptr, CSceneContext::kModeAdd);

  // Begin needs an environment in replace mode to serve as the base set. A null one is refused,
  // and so is one in add mode, which is meant to be laid on top of a base.
  EXPECT_FALSE(m_pScene->Begin(&camera, nullptr, nullptr));
  EXPECT_FALSE(m_pScene->Begin(&camera, nullptr, pAdd));
  EXPECT_EQ(pAdd->GetRefCount(), 1);

  EXPECT_TRUE(m_pScene->Begin(&camera, nullptr, pContext));
  EXPECT_FALSE(m_pScene->Begin(&camera, nullptr, pContext));  // already drawing
  // The count is 2 and not 3: the successful Begin took one reference and the refused second one
  // took none. End gives it back.
  EXPECT_EQ(pContext->GetRefCount(), 2);
  m_pScene->End();
  EXPECT_EQ(pContext->GetRefCount(), 1);
  EXPECT_TRUE(m_pScene->Begin(&camera, nullptr, pContext));  // the next picture
  m_pScene->End();

  CDX9System::ReleaseResource(pContext);
  CDX9System::ReleaseResource(pAdd);
}

TEST_F(SceneTest, BeginHandsCameraLightsAndPassConstantsToTheStateManager) {
  CShaderStateManager* pManager = Manager();
  ASSERT_NE(pManager, nullptr);
  const int32_t nManagerRefs = pManager->GetRefCount();
  const S_VECTOR4 ambient{0.25f, 0.5f, 0.75f, 1.0f};
  CSceneContext* pContext = MakeContext(Config(2, 1, 0, 0, true), 2, 1, &ambient);
  const S_CAMERA camera = Camera();
  uint32_t adwPass[kPassConstantCount];
  // Distinct values let the later check tell which constants survived. The fog near word reads
  // 105, so it is the one at index 5.
  for (uint32_t i = 0; i < kPassConstantCount; ++i) adwPass[i] = 100 + i;

  ASSERT_TRUE(m_pScene->Begin(&camera, adwPass, pContext));
  EXPECT_EQ(pManager->GetRefCount(), nManagerRefs + 1);
  EXPECT_EQ(m_pScene->GetStateManager(), pManager);
  EXPECT_EQ(m_pScene->GetCurrentContext(), pContext);
  EXPECT_EQ(m_pScene->GetAppliedContext(), pContext);

  const S_SCENE_LIGHT_SET* pSet = m_pScene->GetLightSet();
  // The manager points at the scene's own light set and does not copy it, so later changes to the
  // set are seen by the manager without another hand-over.
  EXPECT_EQ(pManager->GetLightSet(), pSet);
  EXPECT_EQ(pSet->pCamera, &m_pScene->GetCamera());
  EXPECT_EQ(std::memcmp(&m_pScene->GetCamera(), &camera, sizeof camera), 0);
  EXPECT_EQ(pSet->summary.adwCount[kDir], 2u);
  EXPECT_EQ(pSet->summary.adwCount[kPoint], 1u);
  EXPECT_EQ(pSet->summary.apGroup[kDir], pContext->GetGroupRecords(kDir));
  EXPECT_EQ(std::memcmp(pSet->adwPassConstants, adwPass, sizeof adwPass), 0);
  EXPECT_EQ(m_pScene->GetClearRequest(), 1u);
  EXPECT_EQ(m_pScene->GetClearFlags(), 0u);
  ExpectVec(AmbLit(), ambient);
  EXPECT_EQ(CountSwitch(CShaderStateManager::kSwitchNDirLit), 2);
  EXPECT_EQ(CountSwitch(CShaderStateManager::kSwitchNPtLit), 1);
  m_pScene->End();
  // The scene holds the manager only between Begin and End, so both its reference and its pointer
  // are gone now.
  EXPECT_EQ(pManager->GetRefCount(), nManagerRefs);
  EXPECT_EQ(m_pScene->GetStateManager(), nullptr);

  // Without pass constants only the fog-wanted word is cleared.
  ASSERT_TRUE(m_pScene->Begin(&camera, nullptr, pContext));
  EXPECT_EQ(pSet->adwPassConstants[kPassFogWanted], 0u);
  // This is the value from the first Begin. The constants persist in the light set across
  // pictures, so a caller that passes none inherits the earlier ones apart from the cleared word.
  EXPECT_EQ(pSet->adwPassConstants[kPassFogNear], 105u);
  m_pScene->End();
  CDX9System::ReleaseResource(pContext);
}

TEST_F(SceneTest, EndEndsTheCurrentShader) {
  ASSERT_NE(Manager(), nullptr);
  CSceneContext* pContext = MakeContext(Config(1, 0, 0, 0, false), 1, 0, nullptr);
  const S_CAMERA camera = Camera();
  auto* pShader = new CCountingShader();
  ASSERT_TRUE(m_pScene->Begin(&camera, nullptr, pContext));
  m_pScene->SetCurrentShader(pShader);
  // End must finish the shader that is still current, or its state would carry over into whatever
  // is drawn next. It is ended once and no longer current afterwards.
  m_pScene->End();
  EXPECT_EQ(pShader->m_nEnds, 1);
  EXPECT_EQ(m_pScene->GetCurrentShader(), nullptr);
  EXPECT_FALSE(m_pScene->IsDrawing());
  CDX9System::ReleaseResource(pShader);
  CDX9System::ReleaseResource(pContext);
}

TEST_F(SceneTest, TheStateManagerKeepsTheLightSetUntilTheSceneGoes) {
  CShaderStateManager* pManager = Manager();
  ASSERT_NE(pManager, nullptr);
  CSceneContext* pContext = MakeContext(Config(1, 0, 0, 0, false), 1, 0, nullptr);
  const S_CAMERA camera = Camera();
  ASSERT_TRUE(m_pScene->Begin(&camera, nullptr, pContext));
  m_pScene->End();
  // End leaves the manager's pointer to the light set in place. Since that set is part of the
  // scene, the scene's destruction has to clear the pointer, or the manager would be left with the
  // address of freed memory.
  EXPECT_EQ(pManager->GetLightSet(), m_pScene->GetLightSet());
  CDX9System::ReleaseResource(pContext);
  EXPECT_EQ(CDX9System::ReleaseResource(m_pScene), 0);
  m_pScene = nullptr;
  EXPECT_EQ(pManager->GetLightSet(), nullptr);
}

// --- switching light environments ---------------------------------------------------------------

TEST_F(SceneTest, UploadLightsReplacesTheScenesSetAndAmbient) {
  CShaderStateManager* pManager = Manager();
  ASSERT_NE(pManager, nullptr);
  const S_VECTOR4 baseAmbient{0.1f, 0.1f, 0.1f, 1.0f};
  const S_VECTOR4 ownAmbient{0.5f, 0.4f, 0.3f, 1.0f};
  CSceneContext* pBase = MakeContext(Config(2, 2, 0, 0, true), 1, 0, &baseAmbient);
  CSceneContext* pOwn = MakeContext(Config(2, 2, 0, 0, true), 2, 1, &ownAmbient);
  CSceneContext* pDark = MakeContext(Config(2, 2, 0, 0, false), 1, 0, nullptr);
  const S_CAMERA camera = Camera();
  ASSERT_TRUE(m_pScene->Begin(&camera, nullptr, pBase));
  // A reference into the live light set, so each check below sees the effect of the latest
  // ApplyContext without fetching it again.
  const S_SCENE_LIGHT_SUMMARY& summary = m_pScene->GetLightSet()->summary;

  // An environment in replace mode takes over the whole set: counts, record addresses and ambient
  // colour all come from it, and the switch values follow.
  m_pScene->ApplyContext(pOwn);
  EXPECT_EQ(m_pScene->GetAppliedContext(), pOwn);
  EXPECT_EQ(summary.adwCount[kDir], 2u);
  EXPECT_EQ(summary.adwCount[kPoint], 1u);
  EXPECT_EQ(summary.apGroup[kPoint], pOwn->GetGroupRecords(kPoint));
  EXPECT_EQ(CountSwitch(CShaderStateManager::kSwitchNDirLit), 2);
  EXPECT_EQ(CountSwitch(CShaderStateManager::kSwitchNPtLit), 1);
  ExpectVec(AmbLit(), ownAmbient);

  // An environment without lights of a group still empties the group the previous one
  // filled; without an ambient colour of its own the ambient becomes zero.
  m_pScene->ApplyContext(pDark);
  EXPECT_EQ(summary.adwCount[kDir], 1u);
  EXPECT_EQ(summary.adwCount[kPoint], 0u);
  EXPECT_EQ(CountSwitch(CShaderStateManager::kSwitchNPtLit), 0);
  ExpectVec(summary.vAmbient, S_VECTOR4{0, 0, 0, 0});
  ExpectVec(AmbLit(), S_VECTOR4{0, 0, 0, 0});

  // Null goes back to the Begin environment.
  m_pScene->ApplyContext(nullptr);
  EXPECT_EQ(m_pScene->GetAppliedContext(), pBase);
  EXPECT_EQ(summary.adwCount[kDir], 1u);
  EXPECT_EQ(summary.apGroup[kDir], pBase->GetGroupRecords(kDir));
  ExpectVec(AmbLit(), baseAmbient);
  m_pScene->End();
  for (CSceneContext* p : {pBase, pOwn, pDark}) CDX9System::ReleaseResource(p);
}

TEST_F(SceneTest, ApplyLightsAddsExtraGroupsAndAmbientAndClearLightsTakesThemBack) {
  CShaderStateManager* pManager = Manager();
  ASSERT_NE(pManager, nullptr);
  const S_VECTOR4 baseAmbient{0.1f, 0.2f, 0.3f, 1.0f};
  const S_VECTOR4 extraAmbient{0.5f, 0.5f, 0.5f, 0.0f};
  CSceneContext* pBase = MakeContext(Config(2, 2, 0, 0, true), 1, 0, &baseAmbient);
  CSceneContext* pExtra = MakeContext(Config(0, 2, 0, 0, true), 0, 2, &extraAmbient, CSceneContext::kModeAdd);
  CSceneContext* pOther = MakeContext(Config(1, 0, 0, 0, false), 1, 0, nullptr, CSceneContext::kModeAdd);
  const S_CAMERA camera = Camera();
  ASSERT_TRUE(m_pScene->Begin(&camera, nullptr, pBase));
  const S_SCENE_LIGHT_SUMMARY& summary = m_pScene->GetLightSet()->summary;

  // In add mode the scene's summary counts stay as they were and the extra lights are kept by the
  // manager. The ambient colours are summed per component: 0.1 + 0.5 = 0.6, 0.2 + 0.5 = 0.7, 0.3 +
  // 0.5 = 0.8, and 1 + 0 = 1 in the last.
  m_pScene->ApplyContext(pExtra);
  EXPECT_EQ(pManager->GetExtraLightCount(kPoint), 2u);
  EXPECT_EQ(pManager->GetExtraLightCount(kDir), 0u);
  EXPECT_EQ(CountSwitch(CShaderStateManager::kSwitchNPtLit), 2);  // scene 0 + extra 2
  EXPECT_EQ(summary.adwCount[kDir], 1u);                          // the scene's own set stays
  ExpectVec(AmbLit(), S_VECTOR4{0.6f, 0.7f, 0.8f, 1.0f});

  // A second added environment replaces the first on top of the scene's set.
  m_pScene->ApplyContext(pOther);
  EXPECT_EQ(pManager->GetExtraLightCount(kPoint), 0u);
  EXPECT_EQ(pManager->GetExtraLightCount(kDir), 1u);
  EXPECT_EQ(CountSwitch(CShaderStateManager::kSwitchNDirLit), 2);  // scene 1 + extra 1
  // The second environment brings no ambient colour. Getting the base colour back shows that the
  // first one's share was taken off before the second was laid on.
  ExpectVec(AmbLit(), baseAmbient);

  // Applied again so that End has added lights and an added ambient colour to remove.
  m_pScene->ApplyContext(pExtra);
  // End takes the added lights back.
  m_pScene->End();
  EXPECT_EQ(pManager->GetExtraLightCount(kPoint), 0u);
  EXPECT_EQ(pManager->GetExtraLightCount(kDir), 0u);
  ExpectVec(AmbLit(), baseAmbient);
  for (CSceneContext* p : {pBase, pExtra, pOther}) CDX9System::ReleaseResource(p);
}

TEST_F(SceneTest, ClearLightsRestoresTheBaseAmbientOrZero) {
  CShaderStateManager* pManager = Manager();
  ASSERT_NE(pManager, nullptr);
  const S_VECTOR4 extraAmbient{0.5f, 0.5f, 0.5f, 1.0f};
  CSceneContext* pExtra = MakeContext(Config(1, 0, 0, 0, true), 1, 0, &extraAmbient, CSceneContext::kModeAdd);
  S_SCENE_LIGHT_SUMMARY summary{};
  summary.vAmbient = S_VECTOR4{0.1f, 0.1f, 0.1f, 0.0f};
  // Calls the environment directly with a local summary, with no scene drawing. The ambient colour
  // becomes 0.1 + 0.5 = 0.6 and its last component 0 + 1 = 1.
  pExtra->ApplyLights(&summary, pManager);
  ExpectVec(summary.vAmbient, S_VECTOR4{0.6f, 0.6f, 0.6f, 1.0f});
  EXPECT_EQ(pManager->GetExtraLightCount(kDir), 1u);
  // With null as the base there is no colour to go back to, so the ambient becomes zero. The 0.1
  // that the summary started with is not restored, because ClearLights does not subtract what
  // ApplyLights added.
  pExtra->ClearLights(&summary, pManager, nullptr);
  EXPECT_EQ(pManager->GetExtraLightCount(kDir), 0u);
  ExpectVec(summary.vAmbient, S_VECTOR4{0, 0, 0, 0});
  ExpectVec(AmbLit(), S_VECTOR4{0, 0, 0, 0});
  CDX9System::ReleaseResource(pExtra);
}

// --- render targets -----------------------------------------------------------------------------

TEST_F(SceneTest, SetRenderTargetBeginsTheTargetsPassOnce) {
  auto* pTarget = new CRecordingTarget();
  CShadowMapper* pSlot = nullptr;
  // Gives the target a local slot in which it records itself while its pass runs, so the test can
  // watch the slot being filled and emptied.
  pTarget->SetCurrentSlot(&pSlot);
  CScene* pSecond = CScene::Create(m_pDevice, 0, nullptr);
  ASSERT_NE(pSecond, nullptr);

  // Binding takes a reference and starts the pass. Without a depth surface the caller's clear
  // flags are kept and a clear is requested.
  ASSERT_TRUE(m_pScene->SetRenderTarget(pTarget, nullptr, 0, 0x38));
  EXPECT_EQ(pTarget->m_nBegins, 1);
  EXPECT_EQ(pTarget->m_dwLastPass, 0u);
  EXPECT_EQ(pTarget->m_pLastDevice, m_pDevice);
  EXPECT_EQ(pTarget->GetPassNesting(), 1u);
  EXPECT_EQ(pTarget->GetRefCount(), 2);
  EXPECT_EQ(pSlot, pTarget);
  EXPECT_EQ(m_pScene->GetRenderTarget(), pTarget);
  EXPECT_EQ(m_pScene->GetPassIndex(), -1);
  EXPECT_EQ(m_pScene->GetClearRequest(), 1u);
  EXPECT_EQ(m_pScene->GetClearFlags(), 0x38u);

  // A scene holds one target at a time. The refusal must leave the nesting count alone, or the
  // later End calls would not bring it back to zero.
  EXPECT_FALSE(m_pScene->SetRenderTarget(pTarget, nullptr, 0, 0));  // one is bound
  EXPECT_EQ(pTarget->GetPassNesting(), 1u);

  // A second scene binding the same target shares the running pass.
  ASSERT_TRUE(pSecond->SetRenderTarget(pTarget, nullptr, 0, 0));
  EXPECT_EQ(pTarget->m_nBegins, 1);
  EXPECT_EQ(pTarget->GetPassNesting(), 2u);

  m_pScene->End();
  EXPECT_EQ(pTarget->m_nEnds, 0);
  EXPECT_EQ(pSlot, pTarget);
  pSecond->End();
  EXPECT_EQ(pTarget->m_nEnds, 1);
  EXPECT_EQ(pTarget->GetPassNesting(), 0u);
  EXPECT_EQ(pSlot, nullptr);
  EXPECT_EQ(pTarget->GetRefCount(), 1);
  EXPECT_EQ(m_pScene->GetRenderTarget(), nullptr);

  CDX9System::ReleaseResource(pSecond);
  CDX9System::ReleaseResource(pTarget);
}

TEST_F(SceneTest, ATargetThatCannotBeginIsRefused) {
  // The argument makes this target's begin report failure. The attempt is still counted, which
  // shows that the scene did ask and passed on pass number 2.
  auto* pTarget = new CRecordingTarget(false);
  CShadowMapper* pSlot = nullptr;
  pTarget->SetCurrentSlot(&pSlot);
  EXPECT_FALSE(m_pScene->SetRenderTarget(pTarget, nullptr, 2, 0));
  EXPECT_EQ(pTarget->m_nBegins, 1);
  EXPECT_EQ(pTarget->m_dwLastPass, 2u);
  // Whatever was taken before the failed begin has to be undone: nesting, reference, slot and the
  // scene's own pointer all read as they did before the call.
  EXPECT_EQ(pTarget->GetPassNesting(), 0u);
  EXPECT_EQ(pTarget->GetRefCount(), 1);
  EXPECT_EQ(pSlot, nullptr);
  EXPECT_EQ(m_pScene->GetRenderTarget(), nullptr);
  EXPECT_FALSE(m_pScene->SetRenderTarget(nullptr, nullptr, 0, 0));
  CDX9System::ReleaseResource(pTarget);
}

TEST_F(SceneTest, ATargetWithADepthSurfaceHoldsTheSurfaceUntilEnd) {
  CDX9Surface* pDepth =
      m_pDevice->CreateSurface(kDX9FormatD24S8, 0, m_pDevice->CreateD3DSurface(64, 64, kDX9FormatD24S8, 0), false);
  ASSERT_NE(pDepth, nullptr);
  auto* pTarget = new CRecordingTarget();
  // Passing a depth surface changes the clear setup: the 0x38 given here is not used, the scene
  // takes its own constant instead, and no clear is requested. The surface is referenced until
  // End.
  ASSERT_TRUE(m_pScene->SetRenderTarget(pTarget, pDepth, 0, 0x38));
  EXPECT_EQ(m_pScene->GetClearRequest(), 0u);
  EXPECT_EQ(m_pScene->GetClearFlags(), CScene::kDepthTargetClearFlags);
  EXPECT_EQ(m_pScene->GetDepthSurface(), pDepth);
  EXPECT_EQ(pDepth->GetRefCount(), 2);
  m_pScene->End();
  EXPECT_EQ(m_pScene->GetDepthSurface(), nullptr);
  EXPECT_EQ(pDepth->GetRefCount(), 1);
  CDX9System::ReleaseResource(pDepth);
  CDX9System::ReleaseResource(pTarget);
}

// The shadow pass binds its target to the scene every frame.
TEST_F(SceneTest, EveryFrameCanBindTheTargetAgain) {
  ASSERT_NE(Manager(), nullptr);
  auto* pTarget = new CRecordingTarget();
  CShadowMapper* pSlot = nullptr;
  pTarget->SetCurrentSlot(&pSlot);
  CSceneContext* pContext = MakeContext(Config(1, 0, 0, 0, false), 1, 0, nullptr);
  const S_CAMERA camera = Camera();
  // Each round must leave nothing bound, because SetRenderTarget refuses while a target is still
  // there. The begin and end counts rise together by one per frame.
  for (int nFrame = 1; nFrame <= 3; ++nFrame) {
    ASSERT_TRUE(m_pScene->Begin(&camera, nullptr, pContext));
    ASSERT_TRUE(m_pScene->SetRenderTarget(pTarget, nullptr, 0, 0)) << "frame " << nFrame;
    EXPECT_EQ(pSlot, pTarget);
    m_pScene->End();
    EXPECT_EQ(pTarget->m_nBegins, nFrame);
    EXPECT_EQ(pTarget->m_nEnds, nFrame);
    EXPECT_EQ(pSlot, nullptr);
  }
  EXPECT_EQ(pTarget->GetRefCount(), 1);
  CDX9System::ReleaseResource(pContext);
  CDX9System::ReleaseResource(pTarget);
}

// The battle's shadow pass: the mapper's map is the target while the scene draws, and
// the device is back on its own targets after End.
TEST_F(SceneTest, ShadowMapperPassRunsFromSetRenderTargetToEnd) {
  ASSERT_NE(Manager(), nullptr);
  CShadowMapper* pMapper = CShadowMapper::Create<CShadowMapper>(m_pDevice->GetDeviceAllocator());
  ASSERT_NE(pMapper, nullptr);
  CDX9Texture* pMap = m_pDevice->CreateRenderTargetTexture(128, 128, 1, kDX9FormatA8R8G8B8, 0);
  CDX9Surface* pDepth =
      m_pDevice->CreateSurface(kDX9FormatD24S8, 0, m_pDevice->CreateD3DSurface(128, 128, kDX9FormatD24S8, 0), true);
  ASSERT_TRUE(pMap && pDepth);
  // The mapper needs its map and depth surface before its pass can begin. The mapper without them
  // further down shows the refusal.
  ASSERT_TRUE(pMapper->SetTarget(pMap, pDepth, 0));
  CSceneContext* pContext = MakeContext(Config(1, 0, 0, 0, false), 1, 0, nullptr);
  const S_CAMERA camera = Camera();

  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  // Remembered by address, so the check after each End can show that the device is back on this
  // very target set. It is taken after BeginScene, when the device's own targets are in place.
  const S_DX9_GD_TARGET_SET* pStart = m_pDevice->GetCurrentTargetSet();
  for (int nFrame = 0; nFrame < 2; ++nFrame) {
    ASSERT_TRUE(m_pScene->Begin(&camera, nullptr, pContext));
    ASSERT_TRUE(m_pScene->SetRenderTarget(pMapper, nullptr, 0, 0)) << "frame " << nFrame;
    EXPECT_EQ(CShadowMapper::GetCurrent(), pMapper);
    // Stops the test if the pass did not switch targets, since the colour surface check that
    // follows would then look at the wrong set.
    ASSERT_NE(m_pDevice->GetCurrentTargetSet(), pStart);
    EXPECT_EQ(m_pDevice->GetCurrentTargetSet()->pColor[0], pMap->GetSurface(0));
    m_pScene->End();
    EXPECT_EQ(CShadowMapper::GetCurrent(), nullptr);
    EXPECT_EQ(pMapper->GetPassNesting(), 0u);
    EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pStart);
  }
  m_pDevice->EndScene();

  // Without its map the mapper's pass cannot begin, and the scene refuses it.
  CShadowMapper* pEmpty = CShadowMapper::Create<CShadowMapper>(m_pDevice->GetDeviceAllocator());
  ASSERT_NE(pEmpty, nullptr);
  EXPECT_FALSE(m_pScene->SetRenderTarget(pEmpty, nullptr, 0, 0));
  EXPECT_EQ(pEmpty->GetRefCount(), 1);

  CDX9System::ReleaseResource(pEmpty);
  CDX9System::ReleaseResource(pMapper);
  CDX9System::ReleaseResource(pMap);
  CDX9System::ReleaseResource(pDepth);
  CDX9System::ReleaseResource(pContext);
}

TEST_F(SceneTest, DestroyLetsABoundTargetGo) {
  auto* pTarget = new CRecordingTarget();
  // Neither Begin nor End is called here, so the scene's destruction alone has to end the pass and
  // drop the target's reference. Otherwise the pass would stay open on a target whose scene no
  // longer exists.
  ASSERT_TRUE(m_pScene->SetRenderTarget(pTarget, nullptr, 0, 0));
  EXPECT_EQ(CDX9System::ReleaseResource(m_pScene), 0);
  m_pScene = nullptr;
  EXPECT_EQ(pTarget->m_nEnds, 1);
  EXPECT_EQ(pTarget->GetRefCount(), 1);
  CDX9System::ReleaseResource(pTarget);
}

// --- utilities ----------------------------------------------------------------------------------

TEST_F(SceneTest, ReleaseSceneHolderReleasesEverythingAndFreesTheBlock) {
  struct FreeLog {
    void* pFreed = nullptr;
    int nCalls = 0;
  } log;
  const int32_t nDeviceRefs = m_pDevice->GetRefCount();
  // The size passed to aligned_alloc is a multiple of the alignment, as the C standard asks, and
  // the result has to be given back with free.
  void* pBlock = std::aligned_alloc(16, 128 * 1024);
  CMemoryAllocator allocator;
  ASSERT_TRUE(allocator.Initialize(pBlock, 128 * 1024, 4, 4, 16));
  CScene* pScene = CScene::Create(m_pDevice, 64 * 1024, &allocator);
  ASSERT_NE(pScene, nullptr);
  CSceneContext* pContext = pScene->CreateSceneContext(Config(2, 0, 0, 0, true));
  ASSERT_NE(pContext, nullptr);

  // The call sets the pointer it is given to null, so it works on a copy. The original address is
  // still needed for the comparison and for the final free.
  void* pHolderBlock = pBlock;
  // The environment lives in the scene's heap, and the scene in the allocator's region inside the
  // block, so they have to be let go from the inside out. The callback only logs the address,
  // which leaves the real freeing to the test.
  ReleaseSceneHolder(&pHolderBlock, &allocator, &pScene, &pContext,
                     [](void* p, void* pArg) {
                       auto* pLog = static_cast<FreeLog*>(pArg);
                       pLog->pFreed = p;
                       ++pLog->nCalls;
                     },
                     &log);
  EXPECT_EQ(log.nCalls, 1);
  EXPECT_EQ(log.pFreed, pBlock);
  EXPECT_EQ(pHolderBlock, nullptr);
  EXPECT_EQ(pScene, nullptr);
  EXPECT_EQ(pContext, nullptr);
  EXPECT_FALSE(allocator.HasRegion());
  EXPECT_EQ(m_pDevice->GetRefCount(), nDeviceRefs);
  std::free(pBlock);
}

TEST(DrawRecordCacheTest, FindAddRemove) {
  CDrawRecordCache cache;
  S_DRAW_RECORD a{}, b{}, c{};
  // Only the addresses of these integers matter: they serve as distinct owner identities and their
  // values are never read.
  int ownerA = 0, ownerB = 0, ownerC = 0, stranger = 0;
  // The records are linked through their own fields, so they belong to the caller and must outlive
  // their stay in the cache. After the three calls the order is c, b, a.
  cache.Add(&ownerA, &a);
  cache.Add(&ownerB, &b);
  cache.Add(&ownerC, &c);
  EXPECT_EQ(cache.GetHead(), &c);  // pushed at the head
  EXPECT_EQ(cache.Find(&ownerA), &a);
  EXPECT_EQ(cache.Find(&ownerB), &b);
  EXPECT_EQ(cache.Find(&stranger), nullptr);
  EXPECT_EQ(b.pOwnerId, &ownerB);
  EXPECT_EQ(b.pCache, &cache);
  EXPECT_NE(b.ppList, nullptr);

  // Takes a record out of the middle, so c has to be linked straight to a. The removed record's
  // list and cache pointers are cleared, which marks it as belonging to no list.
  cache.Remove(&ownerB);
  EXPECT_EQ(cache.Find(&ownerB), nullptr);
  EXPECT_EQ(b.ppList, nullptr);
  EXPECT_EQ(b.pCache, nullptr);
  EXPECT_EQ(cache.Find(&ownerA), &a);
  EXPECT_EQ(c.pNext, &a);
  cache.Remove(&stranger);  // nothing happens
  // Removes the head, so the head pointer itself must move on to a. The next removal takes the
  // last record and leaves the list empty.
  cache.Remove(&ownerC);
  EXPECT_EQ(cache.GetHead(), &a);
  cache.Remove(&ownerA);
  EXPECT_EQ(cache.GetHead(), nullptr);
}

TEST(AssignRangeStartsTest, RunningSumsFromTheSharedCounter) {
  uint16_t counts[16] = {1, 2, 0, 3};
  counts[15] = 4;
  uint16_t starts[16] = {};
  uint16_t counter = 10;
  // Each start is the counter before its own count is added: 10, then 10 + 1 = 11, then 11 + 2 =
  // 13. A zero count repeats the start, so entries 2 and 3 are both 13. The final 4 in entry 15 is
  // added after its start of 16 is stored, leaving the counter at 20 for the next caller.
  AssignRangeStarts(counts, starts, &counter);
  EXPECT_EQ(starts[0], 10);
  EXPECT_EQ(starts[1], 11);
  EXPECT_EQ(starts[2], 13);
  EXPECT_EQ(starts[3], 13);
  EXPECT_EQ(starts[4], 16);
  EXPECT_EQ(starts[15], 16);
  EXPECT_EQ(counter, 20);

  // The counter is 16 bits wide and wraps.
  uint16_t big[16] = {0xFFFF, 2};
  counter = 1;
  AssignRangeStarts(big, starts, &counter);
  // 1 + 0xFFFF is 0x10000, which leaves 0 in 16 bits. Adding the second count of 2 then gives 2,
  // and the remaining zero counts keep the counter there.
  EXPECT_EQ(starts[1], 0);
  EXPECT_EQ(starts[2], 2);
  EXPECT_EQ(counter, 2);
}

}  // namespace scene_test
}  // namespace
}  // namespace zeb2
