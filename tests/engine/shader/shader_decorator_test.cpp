// Accessories and the decorated shader: the creator registry ordered by name hash,
// measuring and building accessory chains from a library's records, the parameter
// indices accessories take, and the order in which the decorated steps run.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/shader/shader.h"
#include "engine/shader/shader_decorator.h"
#include "engine/shader/shader_file.h"
#include "engine/shader/shader_state_manager.h"
#include "tests/engine/shader/shader_fixture.h"

namespace zeb2 {
namespace {

// What the test accessories saw, in order.
std::vector<std::string> g_events;
// Counts accessory destructors across a whole test. Like the event list it is a global, because
// accessories end inside the shader's own clean-up, so SetUp has to clear both.
int g_nDestroyed = 0;

// The script for one kind of accessory. The creator keeps a copy and passes it on to each
// accessory it constructs, so one creator makes accessories that behave alike. Tests fill it with
// designated initializers, which must follow the order of the fields.
struct SKindBehaviour {
  // At 0 the accessory adds no descriptor of its own. At most 2 may be asked for, since the
  // descriptor points at kAccessoryEntries, which has two entries.
  uint32_t dwParams = 0;
  uint32_t dwObjectSize = 0;  // 0: the accessory's own size
  bool bConstructFails = false;
  bool bBeginResult = true;
  bool bUpdateResult = true;
};

const S_SHADER_PARAM_ENTRY kAccessoryEntries[] = {
    {"aFirst", kShaderParamVertex, kShaderParamFloat4, 0},
    {"aSecond", kShaderParamVertex, kShaderParamFloat4, 0},
};

// Writes an event for every step it is called in, with the shader's state at that moment in the
// text. The order in which the class and its accessories run can thus be read from the event
// strings.
class CTestAccessory : public CShaderAccessory {
 public:
  CTestAccessory(const char* pszKind, const SKindBehaviour& behaviour) : m_pszKind(pszKind), m_Behaviour(behaviour) {}
  ~CTestAccessory() override { ++g_nDestroyed; }

  const S_SHADER_PARAM_DESC* Initialize(const S_SHADER_PARAM_DESC* pPrevious) override {
    // Without parameters the previous descriptor is handed on unchanged, so the accessory leaves
    // no link in the chain.
    if (m_Behaviour.dwParams == 0) return pPrevious;
    // Indices continue where the previous descriptor stops: after one with first 1 and count 2
    // this one starts at 3. The first descriptor of a chain starts at 0. The returned address is a
    // member's, so the accessory must stay where it was built.
    const uint32_t dwFirst = pPrevious != nullptr ? pPrevious->dwFirst + pPrevious->dwCount : 0;
    m_Desc = {pPrevious, dwFirst, m_Behaviour.dwParams, kAccessoryEntries};
    return &m_Desc;
  }
  bool UpdateParameters(CShader*) override {
    Note("update");
    return m_Behaviour.bUpdateResult;
  }
  bool Begin(CShader* pShader) override {
    // The text says (current) only if the state manager already names this shader, which shows
    // that the class's own Begin ran before the accessory's.
    Note(Manager() != nullptr && Manager()->GetCurrentShader() == pShader ? "begin(current)" : "begin");
    return m_Behaviour.bBeginResult;
  }
  // Textures still bound mean that the class's End has not run yet; this is the one step where
  // accessories go first.
  void End(CShader* pShader) override { Note(pShader->GetBoundTextures() != nullptr ? "end(bound)" : "end"); }
  void Commit(CShader* pShader) override {
    // A cleared lookup flag shows that the class has already chosen the technique when the
    // accessory commits.
    Note((pShader->GetFlags() & CShader::kFlagLookupTechnique) == 0 ? "commit(technique ready)" : "commit");
  }
  void OnPassChanged(CShader*) override { Note("pass"); }
  void Notify(uintptr_t a, uintptr_t b, uintptr_t c, CShader*) override {
    Note("notify " + std::to_string(a) + std::to_string(b) + std::to_string(c));
  }

  const S_SHADER_PARAM_DESC& GetDesc() const { return m_Desc; }

 private:
  static CShaderStateManager* Manager() { return CShaderStateManager::Get(); }
  void Note(const std::string& what) { g_events.push_back(std::string(m_pszKind) + ":" + what); }

  // Borrowed from the creator's GetName, so that string has to outlive the accessory.
  const char* m_pszKind;
  SKindBehaviour m_Behaviour;
  S_SHADER_PARAM_DESC m_Desc{};
};

// Constructing a creator is enough to enter it in the global list, and its destructor takes it out
// again. Tests therefore keep creators as locals, declared before the shader that needs them is
// made.
class CTestCreator : public CShaderAccessoryCreator {
 public:
  explicit CTestCreator(const char* pszName, SKindBehaviour behaviour = {})
      : CShaderAccessoryCreator(pszName), m_Behaviour(behaviour) {}
  uint32_t GetParamCount(const uint8_t*, const CShaderFile*) const override { return m_Behaviour.dwParams; }
  // A size given by the test replaces the real one. One below sizeof(CTestAccessory) is fit only
  // for measuring, because Construct places a whole CTestAccessory in the slot.
  uint32_t GetObjectSize(const uint8_t*, const CShaderFile*) const override {
    return m_Behaviour.dwObjectSize != 0 ? m_Behaviour.dwObjectSize : sizeof(CTestAccessory);
  }
  CShaderAccessory* Construct(void* pMemory, const uint8_t*, const CShaderFile*) const override {
    if (m_Behaviour.bConstructFails) return nullptr;
    return new (pMemory) CTestAccessory(GetName(), m_Behaviour);
  }

 private:
  SKindBehaviour m_Behaviour;
};

// Names whose hashes collide: 'A' * 27 + 'b' == 'B' * 27 + 'G'.
constexpr const char* kCollideA = "TestAb";
// Both pairs come to 1853, 65 * 27 + 98 and 66 * 27 + 71, and the prefix is the same, so the whole
// names share one hash.
constexpr const char* kCollideB = "TestBG";

class ShaderDecoratorTest : public ShaderTestBase {
 protected:
  void SetUp() override {
    ShaderTestBase::SetUp();
    g_events.clear();
    g_nDestroyed = 0;
  }

  static tools::SLhszLibrary WithAccessories(const std::vector<tools::SLhszAccessory>& accessories) {
    tools::SLhszLibrary lib = BasicLibrary();
    lib.aAccessories = accessories;
    return lib;
  }

  // A loaded library for the registry functions that take records.
  CShaderFile* Load(const tools::SLhszLibrary& lib) {
    const std::vector<uint8_t>& bytes = Keep(tools::BuildLhszLibrary(lib));
    CByteArrayInputStream stream;
    EXPECT_TRUE(stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size())));
    return CShaderFile::Load(&stream, Allocator());
  }

  static std::vector<std::string> ChainNames(CShader* pShader) {
    std::vector<std::string> names;
    // A plain shader, or a decorator over a class other than CStandardShader, fails this cast and
    // yields an empty list.
    auto* pDecorated = dynamic_cast<CShaderDecorator<CStandardShader>*>(pShader);
    if (pDecorated == nullptr) return names;
    for (CShaderAccessory* p = pDecorated->GetAccessories(); p != nullptr; p = p->GetNext()) names.push_back(p->GetName());
    return names;
  }
};

// A shader class with one own parameter.
class COneParamShader : public CShader {
 public:
  static const S_SHADER_PARAM_DESC* GetOwnParamDesc() {
    static const S_SHADER_PARAM_ENTRY kEntries[] = {{"vOwn", kShaderParamVertex, kShaderParamFloat4, 0}};
    static const S_SHADER_PARAM_DESC kDesc = {nullptr, 0, 1, kEntries};
    return &kDesc;
  }
};

// --- the creator registry -------------------------------------------------------------------------

TEST_F(ShaderDecoratorTest, CreatorsWithCollidingHashesAreBothKeptAndFoundByName) {
  // Guards the test itself: if the hash function changed and the names no longer collided, the
  // checks below would prove nothing about collisions.
  ASSERT_EQ(HashShaderName(kCollideA), HashShaderName(kCollideB));
  CTestCreator a(kCollideA);
  CTestCreator z("TestZzz");
  CTestCreator b(kCollideB);
  uint32_t dwPrevious = 0;
  int nFound = 0;
  for (CShaderAccessoryCreator* p = CShaderAccessoryCreator::GetListHead(); p != nullptr; p = p->GetNext()) {
    // Equal neighbours must be allowed, since the two colliding creators share a hash. The list is
    // global and may hold other creators, so the loop counts just the three made here.
    EXPECT_GE(p->GetNameHash(), dwPrevious) << "ascending by hash";
    dwPrevious = p->GetNameHash();
    if (p == &a || p == &b || p == &z) ++nFound;
  }
  EXPECT_EQ(nFound, 3);

  CShaderFile* pLibrary = Load(WithAccessories({{kCollideA, 0, {}}, {kCollideB, 0, {}}, {"TestNone", 0, {}}}));
  ASSERT_NE(pLibrary, nullptr);
  EXPECT_EQ(CShaderAccessoryCreator::Find(pLibrary->GetAccessory(0), pLibrary), &a);
  EXPECT_EQ(CShaderAccessoryCreator::Find(pLibrary->GetAccessory(1), pLibrary), &b);
  EXPECT_EQ(CShaderAccessoryCreator::Find(pLibrary->GetAccessory(2), pLibrary), nullptr);
  {
    // Of two creators of the same name, the later one is found; its end unlinks it.
    CTestCreator newer(kCollideA);
    EXPECT_EQ(CShaderAccessoryCreator::Find(pLibrary->GetAccessory(0), pLibrary), &newer);
  }
  EXPECT_EQ(CShaderAccessoryCreator::Find(pLibrary->GetAccessory(0), pLibrary), &a);
  CDX9System::ReleaseResource(pLibrary);
}

TEST_F(ShaderDecoratorTest, MeasuringRoundsSizesAndRefusesOnlyMissingRequiredKinds) {
  CTestCreator small("TestSmall", {.dwParams = 2, .dwObjectSize = 40});
  CTestCreator big("TestBig", {.dwParams = 1, .dwObjectSize = 64});
  CShaderFile* pLibrary =
      Load(WithAccessories({{"TestSmall", 0, {}}, {"TestMissing", 0, {}}, {"TestBig", 0x2, {}}, {"TestSmall", 0, {}}}));
  ASSERT_NE(pLibrary, nullptr);
  uint32_t cbObjects = 0;
  uint32_t dwParams = 0;
  ASSERT_TRUE(MeasureAccessories(pLibrary, &cbObjects, &dwParams));
  // Slots are rounded up to 16 bytes: 40 becomes 48 and 64 stays. The missing kind has no required
  // flag and adds nothing, while TestBig has the flag 0x2 but also a creator. The parameters add
  // up to 2 + 1 + 2 = 5.
  EXPECT_EQ(cbObjects, 48u + 64u + 48u);
  EXPECT_EQ(dwParams, 5u);
  CDX9System::ReleaseResource(pLibrary);

  pLibrary = Load(WithAccessories({{"TestSmall", 0, {}}, {"TestMissing", 0x2, {}}}));
  ASSERT_NE(pLibrary, nullptr);
  // Arbitrary start values, so that a write on the failing path would show.
  cbObjects = 7;
  dwParams = 9;
  EXPECT_FALSE(MeasureAccessories(pLibrary, &cbObjects, &dwParams));
  EXPECT_EQ(cbObjects, 7u) << "outputs untouched on failure";
  EXPECT_EQ(dwParams, 9u);

  // Building: no record with a creator makes nothing.
  alignas(16) uint8_t memory[256] = {};
  CShaderFile* pNone = Load(WithAccessories({{"TestMissing", 0, {}}}));
  ASSERT_NE(pNone, nullptr);
  EXPECT_FALSE(CreateAccessories(memory, pNone));
  CDX9System::ReleaseResource(pNone);
  CDX9System::ReleaseResource(pLibrary);
}

// --- decorated shaders -------------------------------------------------------------------------------

TEST_F(ShaderDecoratorTest, AChainListsExactlyTheAccessoriesTheLibraryNamesInOrder) {
  constexpr uint32_t kSizeA = RoundUpTo16(sizeof(CTestAccessory)) + 4;  // not a multiple of 16
  CTestCreator a("TestA", {.dwObjectSize = kSizeA});
  CTestCreator b("TestB");
  CStandardShader* pShader = Make(
      WithAccessories({{"TestA", 0, {}}, {"TestUnknown", 0, {}}, {"TestB", 0, {{"Type", 3}}}, {"TestA", 0, {}}}));
  ASSERT_NE(pShader, nullptr);
  auto* pDecorated = dynamic_cast<CShaderDecorator<CStandardShader>*>(pShader);
  ASSERT_NE(pDecorated, nullptr);
  // The unknown optional kind is skipped without leaving a gap, and a kind named twice gets two
  // accessories.
  EXPECT_EQ(ChainNames(pShader), (std::vector<std::string>{"TestA", "TestB", "TestA"}));

  // Laid out behind the object, each at a 16-byte step.
  auto* pBase = reinterpret_cast<uint8_t*>(pDecorated);
  CShaderAccessory* pFirst = pDecorated->GetAccessories();
  ASSERT_NE(pFirst, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(pFirst), pBase + CShaderDecorator<CStandardShader>::AccessoryOffset());
  // The step follows from the size the creator reports and not from sizeof: rounding kSizeA up
  // lands 16 bytes beyond the rounded object size. The next step uses the plain size that TestB
  // reports.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(pFirst->GetNext()), reinterpret_cast<uint8_t*>(pFirst) + RoundUpTo16(kSizeA));
  EXPECT_EQ(reinterpret_cast<uint8_t*>(pFirst->GetNext()->GetNext()),
            reinterpret_cast<uint8_t*>(pFirst->GetNext()) + RoundUpTo16(sizeof(CTestAccessory)));
  // Each accessory keeps its record.
  EXPECT_NE(pShader->GetLibrary()->FindAnnotation(pFirst->GetNext()->GetRecord(), "Type"), nullptr);
  EXPECT_EQ(pShader->GetLibrary()->FindAnnotation(pFirst->GetRecord(), "Type"), nullptr);

  EXPECT_EQ(pShader->FindAccessory("TestB"), pFirst->GetNext());
  // TestA is in the chain twice; the lookup returns the earlier one.
  EXPECT_EQ(pShader->FindAccessory("TestA"), pFirst);
  EXPECT_EQ(pShader->FindAccessory("TestUnknown"), nullptr);

  Release(pShader);
  EXPECT_EQ(g_nDestroyed, 3) << "the chain ends with the shader";
}

TEST_F(ShaderDecoratorTest, LibrariesWhoseKindsAreUnknownAndOptionalGivePlainShaders) {
  CStandardShader* pShader = Make(WithAccessories({{"TestUnknown", 0, {}}, {"TestOther", 0, {}}}));
  ASSERT_NE(pShader, nullptr);
  EXPECT_EQ(dynamic_cast<CShaderDecorator<CStandardShader>*>(pShader), nullptr);
  EXPECT_EQ(pShader->FindAccessory("TestUnknown"), nullptr);
}

TEST_F(ShaderDecoratorTest, FindAccessoryComparesTheNameNotOnlyItsHash) {
  CTestCreator a(kCollideA);
  CStandardShader* pShader = Make(WithAccessories({{kCollideA, 0, {}}}));
  ASSERT_NE(pShader, nullptr);
  EXPECT_NE(pShader->FindAccessory(kCollideA), nullptr);
  // The colliding name has the same hash as the accessory that is present, so a lookup by hash
  // alone would wrongly return it.
  EXPECT_EQ(pShader->FindAccessory(kCollideB), nullptr);
  EXPECT_EQ(pShader->FindAccessory("TestNothing"), nullptr);
  CShaderAccessory* p = pShader->FindAccessory(kCollideA);
  EXPECT_TRUE(p->IsNamed(kCollideA, HashShaderName(kCollideA)));
  // The right name with a wrong hash is refused as well, so callers of IsNamed must pass the hash
  // that belongs to the name.
  EXPECT_FALSE(p->IsNamed(kCollideA, HashShaderName(kCollideA) + 1));
}

TEST_F(ShaderDecoratorTest, AccessoryParametersFollowTheClassParametersInChainOrder) {
  CTestCreator two("TestTwo", {.dwParams = 2});
  CTestCreator one("TestOne", {.dwParams = 1});
  COneParamShader* pShader = Make<COneParamShader>(WithAccessories({{"TestTwo", 0, {}}, {"TestOne", 0, {}}}));
  ASSERT_NE(pShader, nullptr);
  CShaderParamBlock* pBlock = pShader->GetParamBlock();
  ASSERT_NE(pBlock, nullptr);
  EXPECT_EQ(pBlock->GetParamCount(), 4u);
  auto* pTwo = static_cast<CTestAccessory*>(pShader->FindAccessory("TestTwo"));
  auto* pOne = static_cast<CTestAccessory*>(pShader->FindAccessory("TestOne"));
  ASSERT_NE(pTwo, nullptr);
  ASSERT_NE(pOne, nullptr);
  // The class's own parameter has index 0, TestTwo takes 1 and 2, and TestOne takes 3, which gives
  // the 4 parameters of the block.
  EXPECT_EQ(pTwo->GetDesc().dwFirst, 1u);
  EXPECT_EQ(pOne->GetDesc().dwFirst, 3u);
  // Descriptors link backwards, so the block holds the last one in the chain. A search for vOwn
  // has to walk from there through both accessories to the class's descriptor.
  EXPECT_EQ(pBlock->GetDescription(), &pOne->GetDesc());
  EXPECT_EQ(CShaderParamBlock::FindParam(pBlock->GetDescription(), "vOwn") & 0xFF, 0);
}

TEST_F(ShaderDecoratorTest, DecoratedStepsRunTheClassFirstExceptEnd) {
  CTestCreator a("TestA");
  CTestCreator b("TestB");
  CStandardShader* pShader = Make(WithAccessories({{"TestA", 0, {}}, {"TestB", 0, {}}}));
  ASSERT_NE(pShader, nullptr);
  // Set-up applied the pass stages and ran the parameter update.
  EXPECT_EQ(g_events, (std::vector<std::string>{"TestA:update", "TestB:update", "TestA:pass", "TestB:pass"}));

  // The shader needs a texture set, or GetBoundTextures would have nothing to return while the
  // accessories' End runs and the (bound) mark could not appear.
  CDX9TexContext* pSet = MakeTextureSet(1);
  S_SHADER_INPUT_DESC desc{};
  desc.nSpecial = -1;
  pShader->SetTextureStageBlock(&desc, pSet, 0);
  g_events.clear();
  ASSERT_TRUE(pShader->Begin());
  ASSERT_TRUE(pShader->SetPass(0));
  pShader->CommitChanges();
  pShader->Notify(1, 2, 3);
  pShader->End();
  // SetPass(0) adds no pass event to the one reported during set-up. The three digits after notify
  // are its arguments, joined without a separator.
  EXPECT_EQ(g_events, (std::vector<std::string>{"TestA:begin(current)", "TestB:begin(current)",
                                                "TestA:commit(technique ready)", "TestB:commit(technique ready)",
                                                "TestA:notify 123", "TestB:notify 123", "TestA:end(bound)",
                                                "TestB:end(bound)"}));
  EXPECT_EQ(pShader->GetBoundTextures(), nullptr) << "the class's End ran after the accessories'";
}

TEST_F(ShaderDecoratorTest, AFailingAccessoryStopsTheChain) {
  CTestCreator a("TestA");
  CTestCreator refuse("TestRefuse", {.bBeginResult = false});
  CTestCreator c("TestC");
  CStandardShader* pShader = Make(WithAccessories({{"TestA", 0, {}}, {"TestRefuse", 0, {}}, {"TestC", 0, {}}}));
  ASSERT_NE(pShader, nullptr);
  g_events.clear();
  EXPECT_FALSE(pShader->Begin());
  // The accessory behind the refusing one is not begun, and the one before it gets no End for the
  // Begin it had accepted.
  EXPECT_EQ(g_events, (std::vector<std::string>{"TestA:begin(current)", "TestRefuse:begin(current)"}));
}

TEST_F(ShaderDecoratorTest, AccessoriesThatCannotBeBuiltOrSetUpMakeNoShader) {
  const int32_t nBlocks = Allocator()->CountBlocks();
  {
    CTestCreator a("TestA");
    CTestCreator broken("TestBroken", {.bConstructFails = true});
    EXPECT_EQ(Make(WithAccessories({{"TestA", 0, {}}, {"TestBroken", 0, {}}})), nullptr);
    // The second Construct returned null, so one accessory existed and had to be destroyed by
    // hand, in memory that belongs to the unfinished shader.
    EXPECT_EQ(g_nDestroyed, 1) << "the accessory built before the failure ended";
  }
  {
    CTestCreator refuse("TestRefuse", {.bUpdateResult = false});
    EXPECT_EQ(Make(WithAccessories({{"TestRefuse", 0, {}}})), nullptr);
  }
  // Both failures must give back all they allocated, the library included, and must not leave a
  // state manager behind.
  EXPECT_EQ(Allocator()->CountBlocks(), nBlocks);
  EXPECT_EQ(Manager(), nullptr);
}

}  // namespace
}  // namespace zeb2
