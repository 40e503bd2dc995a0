/*
 * Drives a shader state manager against a logging test device and checks three things: the values
 * in its parameter blocks, the registers that reach the device, and the calls made on the way. The
 * fixture creates the manager, loads a small library to choose the active switches, and builds
 * programs whose constants sit in known registers. A test then feeds in lights, materials, fog or
 * matrices, calls Flush or UpdateLighting, and reads the registers back. Switches have to be
 * chosen before a program is made, because the binding is sized and filled from the fixture's
 * library. The fixture also frees the bindings and that library.
 */
#include "engine/shader/shader_state_manager.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/memory_allocator.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_file.h"
#include "platform/gfx.h"
#include "tests/engine/render/test_device_fixture.h"
#include "tools/engine/lhsz_builder.h"

namespace zeb2 {
namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace shader_state_manager_test {

using plat::GfxCall;
using plat_test::FloatMatrix;
using plat_test::FloatVector;
using plat_test::IntScalar;
using plat_test::SShaderConstant;
using M = CShaderStateManager;

// The bodies do next to nothing because the tests look at registers, not pixels. What matters to
// the manager is the constant list that Program() hands to the assembler next to this source.
constexpr const char* kVertexSource = "vs_2_0\ndcl_position v0\nmov oPos, v0\n";
constexpr const char* kPixelSource = "ps_2_0\nmov oC0, c0\n";

// Parameter masks are 64 bits wide, so the shifted one must be too; a plain int would overflow
// from bit 31 on. The index has to stay below 64.
uint64_t Bit(uint32_t i) { return 1ull << i; }

// Pass constants are an array of 32-bit words that carry floats by bit pattern, so 1.0f goes in as
// 0x3F800000. Copying the bytes avoids reading a float through an integer pointer, which the
// aliasing rules forbid.
uint32_t FloatBits(float f) {
  uint32_t dw;
  std::memcpy(&dw, &f, sizeof dw);
  return dw;
}

// A parameter's inline float4 value.
S_VECTOR4 Value(const CShaderParamBlock* pBlock, uint32_t i) {
  // This works only for parameters stored inline. Larger ones such as mL2P or the texture blend
  // rows sit behind value.ext.p, and the tests that need them follow that pointer themselves.
  S_VECTOR4 v;
  std::memcpy(&v, pBlock->GetParam(i)->value.af, sizeof v);
  return v;
}

// The comparison allows four units in the last place, so derived values may carry normal rounding.
// Around zero that is practically exact, while 0 and -0 still count as equal; expected zeros can
// therefore be written without a sign.
void ExpectVec(const S_VECTOR4& v, float x, float y, float z, float w, const std::string& what = "") {
  EXPECT_FLOAT_EQ(v.x, x) << what;
  EXPECT_FLOAT_EQ(v.y, y) << what;
  EXPECT_FLOAT_EQ(v.z, z) << what;
  EXPECT_FLOAT_EQ(v.w, w) << what;
}

// Any stand-in address serves as the current shader: the manager only compares it.
CShader* FakeShader(int n) { return reinterpret_cast<CShader*>(static_cast<uintptr_t>(0x1000 + 16 * n)); }

// Owns whatever a test creates through its helpers: one reference to the manager, one to the
// current library, and the bindings in m_bindings. A test that frees one of these itself must also
// null the pointer or clear the list, or TearDown will free it a second time.
class ShaderStateManagerTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The manager is reached through a global pointer, so one left over from an earlier test would
    // be handed out again here with its old state. The check stops the test before that can blur
    // its results.
    ASSERT_EQ(CShaderStateManager::Get(), nullptr);
    m_pManager = CShaderStateManager::GetOrCreate(m_pDevice, nullptr);
    ASSERT_NE(m_pManager, nullptr);
  }

  // Runs even when SetUp stopped early, hence the null checks. The order matters: the manager
  // first lets go of the shader blocks, library and programs, then the device drops its programs,
  // and only then are bindings and library freed. The other way round, manager or device would
  // still point at freed objects.
  void TearDown() override {
    if (m_pManager != nullptr) {
      m_pManager->SetCurrentShaderBlocks(nullptr, nullptr, nullptr, nullptr, nullptr);
      m_pManager->ClearPrograms();
      m_pDevice->SetVertexShader(nullptr);
      m_pDevice->SetPixelShader(nullptr);
    }
    for (S_SHADER_CONST_BINDING* b : m_bindings) DestroyConstantBinding(b, m_pDevice->GetDeviceAllocator());
    m_bindings.clear();
    if (m_pLibrary != nullptr) m_pLibrary->Release();
    m_pLibrary = nullptr;
    if (m_pManager != nullptr) {
      // A count other than 0 means that the test or the code it ran took a reference to the
      // manager and never gave it back.
      EXPECT_EQ(m_pManager->Release(), 0);
    }
    m_pManager = nullptr;
    EXPECT_EQ(CShaderStateManager::Get(), nullptr);
    DeviceTest::TearDown();
  }

  // Makes a stand-in shader current whose library activates the given switches.
  void UseSwitches(uint64_t qwMask, CShaderParamBlock* pOwn = nullptr) {
    // Builds a library image in memory with one default pass and the wanted switch mask, then
    // loads it through the normal loader. The active switches therefore come from a library, as
    // they do for a real shader, and are not poked into the block.
    tools::SLhszLibrary lib;
    lib.qwGlobalSwitchMask = qwMask;
    lib.aPasses.resize(1);
    const std::vector<uint8_t> bytes = tools::BuildLhszLibrary(lib);
    CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
    if (m_pLibrary != nullptr) m_pLibrary->Release();
    m_pLibrary = CShaderFile::Load(&stream, m_pDevice->GetDeviceAllocator());
    ASSERT_NE(m_pLibrary, nullptr);
    m_pManager->SetCurrentShaderBlocks(FakeShader(++m_nShader), pOwn, nullptr, nullptr, m_pLibrary);
  }

  // A program declaring the constants, with a binding for the manager's blocks
  // (and an own block after them).
  S_SHADER_CONST_BINDING* Program(bool bPixel, const std::vector<SShaderConstant>& constants,
                                  const CShaderParamBlock* pOwn = nullptr) {
    // The source is fixed and only the constant list varies, so a test decides by name and
    // register what the program appears to use.
    const std::vector<uint8_t> code = plat_test::AssembleProgram(bPixel ? kPixelSource : kVertexSource, constants);
    CDX9ShaderConstTable* pProgram = nullptr;
    if (bPixel) pProgram = m_pDevice->CreatePixelShader(code.data(), code.size());
    else pProgram = m_pDevice->CreateVertexShader(code.data(), code.size());
    EXPECT_NE(pProgram, nullptr);
    // The handle total depends on m_pLibrary, not on the shader that is current. With nDirLit as
    // the only switch a vertex binding gets 22 + 1 = 23 slots for the manager's blocks, and an own
    // block adds its slots to that.
    const uint32_t dwTotal =
        bPixel ? m_pManager->GetPixelHandleTotal(m_pLibrary) : m_pManager->GetVertexHandleTotal(m_pLibrary);
    const uint32_t dwOwn =
        pOwn == nullptr ? 0 : (bPixel ? pOwn->GetPixelSlotCount() : pOwn->GetVertexSlotCount());
    S_SHADER_CONST_BINDING* pBinding =
        CreateConstantBinding(dwTotal + dwOwn, pProgram, m_pDevice->GetDeviceAllocator());
    // Gives back the reference from creation; from here on the test reaches the program only
    // through the binding.
    pProgram->Release();
    EXPECT_TRUE(bPixel ? m_pManager->BindPixelHandles(pBinding, m_pLibrary)
                       : m_pManager->BindVertexHandles(pBinding, m_pLibrary));
    if (pOwn != nullptr) {
      // The own block's handles begin at index dwTotal, right behind the manager's. Without
      // switches the manager fills vertex slots 0 to 21, so vOwn lands in slot 22. Sizing and
      // binding must use the same total, or the two ranges would overlap or run past the end.
      EXPECT_TRUE(bPixel ? BindPixelHandles(pBinding, pOwn, dwTotal, ~0ull)
                         : BindVertexHandles(pBinding, pOwn, dwTotal, ~0ull));
    }
    m_bindings.push_back(pBinding);
    return pBinding;
  }

  S_VECTOR4 VertexConstant(uint32_t dwRegister) const {
    // Reads the register back from the device, so it shows what was really sent and not what a
    // block still holds. The count of 1 means one float4.
    S_VECTOR4 v{};
    EXPECT_EQ(D3D()->GetVertexShaderConstantF(dwRegister, &v.x, 1), plat::D3D_OK);
    return v;
  }
  S_VECTOR4 PixelConstant(uint32_t dwRegister) const {
    S_VECTOR4 v{};
    EXPECT_EQ(D3D()->GetPixelShaderConstantF(dwRegister, &v.x, 1), plat::D3D_OK);
    return v;
  }

  size_t ConstantCalls() const {
    // Counts calls, not registers, over both stages and the float, int and bool forms. A result of
    // 0 after clearing the log means that no constant of any kind was sent.
    size_t n = 0;
    for (GfxCall c : {GfxCall::SetVertexShaderConstantF, GfxCall::SetVertexShaderConstantI,
                      GfxCall::SetVertexShaderConstantB, GfxCall::SetPixelShaderConstantF,
                      GfxCall::SetPixelShaderConstantI, GfxCall::SetPixelShaderConstantB})
      n += Log().Count(c);
    return n;
  }

  // Registers written to the pixel side since the log was cleared.
  std::vector<uint32_t> PixelRegistersSent() const {
    std::vector<uint32_t> regs;
    // Each record holds a start register and a count, and is spread into single registers here:
    // start 10 with count 3 gives 10, 11 and 12.
    for (const plat::GfxLogRecord& r : Log().Filter(GfxCall::SetPixelShaderConstantF))
      for (uint32_t i = 0; i < r.a[1]; ++i) regs.push_back(r.a[0] + i);
    return regs;
  }

  // A scene light set: its memory stays with the test.
  struct SScene {
    S_SCENE_LIGHT_SET set{};
    S_CAMERA camera{};
    std::vector<S_VECTOR4> records[kLightGroupCount];

    // Records are appended flat, one group after its own kind, so two directional lights of two
    // vectors each make a run of four. Each record must have the full length for its group, since
    // Finish derives the light count by division.
    void AddLight(uint32_t dwGroup, std::vector<S_VECTOR4> rec) {
      records[dwGroup].insert(records[dwGroup].end(), rec.begin(), rec.end());
    }
    const S_SCENE_LIGHT_SET* Finish() {
      // Call this after the last AddLight: the set receives raw pointers into the vectors, and a
      // later insert may move their storage. Four directional vectors divided by a record size of
      // two give two lights; an empty group gets a count of 0 and a null pointer.
      for (uint32_t k = 0; k < kLightGroupCount; ++k) {
        set.summary.adwCount[k] = static_cast<uint32_t>(records[k].size() / kLightRecordSize[k]);
        set.summary.apGroup[k] = records[k].empty() ? nullptr : records[k].data();
      }
      // The set points at this object's own camera. A test can therefore change the camera and
      // pass the same set again, but a copied SScene would still point at the original's camera
      // and records.
      set.pCamera = &camera;
      return &set;
    }
  };

  CShaderStateManager* m_pManager = nullptr;
  // Also the library that Program() sizes and binds against, which is why one test swaps another
  // one in for a moment.
  CShaderFile* m_pLibrary = nullptr;
  std::vector<S_SHADER_CONST_BINDING*> m_bindings;
  int m_nShader = 0;
};

// --- creation and the global pointer ---------------------------------------------------------

TEST_F(ShaderStateManagerTest, OneManagerPerProgramCountedAndClearedOnDestroy) {
  EXPECT_EQ(CShaderStateManager::Get(), m_pManager);
  // A null device is enough here because a manager exists already and is simply handed out again.
  // The second reference has to be released below, or the count could not reach 0 afterwards.
  CShaderStateManager* pAgain = CShaderStateManager::GetOrCreate(nullptr, nullptr);
  EXPECT_EQ(pAgain, m_pManager);
  EXPECT_EQ(m_pManager->GetRefCount(), 2);
  EXPECT_EQ(pAgain->Release(), 1);
  EXPECT_EQ(m_pManager->Release(), 0);
  m_pManager = nullptr;
  EXPECT_EQ(CShaderStateManager::Get(), nullptr);
  // A fresh one after the last is gone; without a device none can be made.
  EXPECT_EQ(CShaderStateManager::GetOrCreate(nullptr, nullptr), nullptr);
  m_pManager = CShaderStateManager::GetOrCreate(m_pDevice, nullptr);
  ASSERT_NE(m_pManager, nullptr);
}

TEST_F(ShaderStateManagerTest, NoManagerWhenTheAllocatorHasNoRoom) {
  // The fixture's manager has to go first, since GetOrCreate would otherwise return it and never
  // touch the small allocator.
  EXPECT_EQ(m_pManager->Release(), 0);
  m_pManager = nullptr;
  alignas(16) static uint8_t region[4096];
  CMemoryAllocator small;
  ASSERT_TRUE(small.Initialize(region, sizeof region, 4, 4, 16));
  EXPECT_EQ(CShaderStateManager::GetOrCreate(m_pDevice, &small), nullptr);
  EXPECT_EQ(CShaderStateManager::Get(), nullptr);
  // A failed creation must leave nothing behind: neither a block in the allocator nor a global
  // pointer to a half-built manager. With m_pManager left null, TearDown skips its manager steps.
  EXPECT_EQ(small.CountBlocks(), 0);
}

TEST_F(ShaderStateManagerTest, InitialValues) {
  const CShaderParamBlock* pMaterial = m_pManager->GetMaterialBlock();
  ExpectVec(Value(pMaterial, M::kMaterialVDiffSrc), 0, 0, 1, 1);
  ExpectVec(Value(pMaterial, M::kMaterialCDiff), 1, 1, 1, 1);
  ExpectVec(Value(pMaterial, M::kMaterialCAmb), 1, 1, 1, 1);
  ExpectVec(Value(pMaterial, M::kMaterialCSpec), 0, 0, 0, 1);
  ExpectVec(Value(pMaterial, M::kMaterialCEmis), 0, 0, 0, 1);
  const CShaderParamBlock* pSwitch = m_pManager->GetSwitchBlock();
  ExpectVec(Value(pSwitch, M::kSwitchVTimer), 0, 0, 3600, 0);
  ExpectVec(Value(pSwitch, M::kSwitchJitter), 1, 1, 1, 1);
  EXPECT_EQ(m_pManager->GetFogMode(), 0);
  EXPECT_EQ(m_pManager->GetFogType(), 1u);
  // No switch is active before a library names one.
  EXPECT_EQ(pSwitch->GetActiveMask(), 0u);
  // Handles: mL2W, mW2P, mW2S, mP2S + 7 material + 9 lighting + 2 camera on the
  // vertex side; the pixel side has no transform block.
  EXPECT_EQ(m_pManager->GetVertexHandleTotal(), 4u + 7u + 9u + 2u);
  // The totals 22 and 18 are the base for the later tests, which add one slot for each stage that
  // an active switch is visible to.
  EXPECT_EQ(m_pManager->GetPixelHandleTotal(), 7u + 9u + 2u);
}

// --- current shader ---------------------------------------------------------------------------

const S_SHADER_PARAM_ENTRY kOwnEntries[] = {{"vOwn", kShaderParamVertex | kShaderParamPixel, kShaderParamFloat4, 0}};
// A description with a single parameter visible to both stages, so an own block adds exactly one
// handle to a vertex binding and one to a pixel binding.
const S_SHADER_PARAM_DESC kOwnDesc = {nullptr, 0, 1, kOwnEntries};

// Holds the memory in which its block is constructed, so there is nothing to free. pBlock points
// into the object itself; do not copy it, and keep it alive for as long as the block is attached.
struct SOwnBlock {
  alignas(16) uint8_t memory[1024];
  CShaderParamBlock* pBlock = nullptr;
  SOwnBlock() {
    EXPECT_LE(CShaderParamBlock::GetSize(&kOwnDesc), sizeof memory);
    pBlock = CShaderParamBlock::Construct(memory, &kOwnDesc);
  }
};

TEST_F(ShaderStateManagerTest, CurrentShaderAttachesBlocksAndSwitchMask) {
  SOwnBlock own;
  UseSwitches(Bit(M::kSwitchNDirLit) | Bit(M::kSwitchVSpMap), own.pBlock);
  EXPECT_EQ(m_pManager->GetBlock(M::kBlockOwn), own.pBlock);
  EXPECT_EQ(m_pManager->GetSwitchBlock()->GetActiveMask(), Bit(M::kSwitchNDirLit) | Bit(M::kSwitchVSpMap));
  // nDirLit has a vertex and a pixel slot, vSpMap a pixel slot.
  EXPECT_EQ(m_pManager->GetVertexHandleTotal(), 22u + 1u);
  EXPECT_EQ(m_pManager->GetPixelHandleTotal(), 18u + 2u);

  // The same shader again changes nothing, even with other blocks.
  CShader* pShader = m_pManager->GetCurrentShader();
  // The manager decides by the shader's address alone. To attach other blocks to the same shader,
  // a caller first has to detach it or make another shader current.
  m_pManager->SetCurrentShaderBlocks(pShader, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(m_pManager->GetBlock(M::kBlockOwn), own.pBlock);

  // Detaching clears the shader blocks and the active switches.
  m_pManager->SetCurrentShaderBlocks(nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(m_pManager->GetCurrentShader(), nullptr);
  EXPECT_EQ(m_pManager->GetBlock(M::kBlockOwn), nullptr);
  EXPECT_EQ(m_pManager->GetSwitchBlock()->GetActiveMask(), 0u);
}

TEST_F(ShaderStateManagerTest, ProgramsMadeWhileAnotherLibraryIsCurrentGetTheirOwnSwitches) {
  // Library A names nDirLit and nHemiLit; its programs are made while a shader of a
  // library without switches is current.
  UseSwitches(Bit(M::kSwitchNDirLit) | Bit(M::kSwitchNHemiLit));
  CShaderFile* pLibraryA = m_pLibrary;
  // Takes library A out of the fixture's hands; otherwise the next UseSwitches would release it
  // while the test still needs it.
  m_pLibrary = nullptr;
  UseSwitches(0);
  EXPECT_EQ(m_pManager->GetVertexHandleTotal(pLibraryA), 22u + 2u);
  EXPECT_EQ(m_pManager->GetPixelHandleTotal(pLibraryA), 18u + 2u);
  EXPECT_EQ(m_pManager->GetVertexHandleTotal(nullptr), 22u);
  // Program() reads m_pLibrary, so A is put there just while the program is made. The binding then
  // gets 24 vertex slots, not the 22 of the current library. Swapping back leaves the switchless
  // library to TearDown, while A is released at the end of the test.
  std::swap(m_pLibrary, pLibraryA);
  S_SHADER_CONST_BINDING* pVS =
      Program(false, {IntScalar("nDirLit", 3), IntScalar("nHemiLit", 5), FloatVector("cDiff", 0)});
  std::swap(m_pLibrary, pLibraryA);

  SScene scene;
  scene.AddLight(kLightGroupDirectional, {{0, 0, 1, 0}, {1, 1, 1, 1}});
  scene.AddLight(kLightGroupDirectional, {{0, 1, 0, 0}, {1, 1, 1, 1}});
  m_pManager->SetLightSet(scene.Finish());

  // Shader A becomes current and sets its program: its switches reach it.
  m_pManager->SetCurrentShaderBlocks(FakeShader(100), nullptr, nullptr, nullptr, pLibraryA);
  m_pManager->SetVertexProgram(pVS);
  Log().Clear();
  m_pManager->Flush();
  bool bDir = false, bHemi = false;
  for (const plat::GfxLogRecord& r : Log().Filter(GfxCall::SetVertexShaderConstantI)) {
    // The flags stay false if no record names the register. The hemisphere count of 0 must
    // therefore really be sent; a register that merely happens to hold 0 does not pass.
    if (r.a[0] == 3) bDir = r.i.at(0) == 2;
    if (r.a[0] == 5) bHemi = r.i.at(0) == 0;
  }
  EXPECT_TRUE(bDir) << "nDirLit";
  EXPECT_TRUE(bHemi) << "nHemiLit";
  ExpectVec(VertexConstant(0), 1, 1, 1, 1, "cDiff");
  pLibraryA->Release();
}

TEST_F(ShaderStateManagerTest, OwnBlockIsBoundAfterTheManagersBlocksAndSentWhenAttached) {
  SOwnBlock own;
  const float v[4] = {1, 2, 3, 4};
  own.pBlock->SetVector(0, v);
  // Clearing the mask makes the block look as if its value had already been sent. The flush must
  // still deliver it, which shows that attaching a block and setting a program send values
  // regardless of that mask.
  own.pBlock->ClearDirtyMask();
  UseSwitches(0, own.pBlock);
  S_SHADER_CONST_BINDING* pVS = Program(false, {FloatVector("vOwn", 7)}, own.pBlock);
  m_pManager->SetVertexProgram(pVS);
  Log().Clear();
  m_pManager->Flush();
  ExpectVec(VertexConstant(7), 1, 2, 3, 4);
}

// --- programs -----------------------------------------------------------------------------------

TEST_F(ShaderStateManagerTest, PixelProgramNeverBindsTheTransformBlock) {
  UseSwitches(0);
  // The pixel program declares mW2S (a transform parameter with a pixel slot) and
  // cDiff; the material block is the first one the pixel side sees.
  S_SHADER_CONST_BINDING* pPS =
      Program(true, {FloatMatrix("mW2S", 0, false, 4, 4, 2), FloatVector("cDiff", 10)});
  m_pManager->SetPixelProgram(pPS);
  const S_MATRIX44 m = {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1}};
  // Writing the matrix gives the transform block something to send, so the check below cannot pass
  // merely because the block was unchanged. The check takes any register below 8 as the matrix's;
  // cDiff at 10 is well clear of it.
  m_pManager->GetTransformBlock()->SetMatrixElements(M::kTransformMW2S, 0, 1, m.m);
  Log().Clear();
  m_pManager->Flush();
  ExpectVec(PixelConstant(10), 1, 1, 1, 1, "cDiff");
  for (uint32_t reg : PixelRegistersSent()) EXPECT_GE(reg, 8u) << "mW2S sent to the pixel program";
  EXPECT_EQ(m_pManager->GetTransformBlock()->GetParam(M::kTransformMW2S)->hPixel, nullptr);
}

TEST_F(ShaderStateManagerTest, ProgramSwitchRebindsOnlyWhenTheProgramChangesOrAFullRebindIsDue) {
  UseSwitches(0);
  S_SHADER_CONST_BINDING* pA = Program(false, {FloatVector("cDiff", 4)});
  S_SHADER_CONST_BINDING* pB = Program(false, {FloatVector("cDiff", 9)});
  m_pManager->SetVertexProgram(pA);
  m_pManager->Flush();
  EXPECT_EQ(m_pManager->GetVertexProgram(), pA);

  // Same program, nothing changed: nothing to send.
  Log().Clear();
  m_pManager->SetVertexProgram(pA);
  m_pManager->Flush();
  // The first flush already delivered cDiff and the device still runs pA, so neither a constant
  // nor a program call is due.
  EXPECT_EQ(ConstantCalls(), 0u);
  EXPECT_EQ(Log().Count(GfxCall::SetVertexShader), 0u);

  // Another program with cDiff in another register gets it.
  m_pManager->SetVertexProgram(pB);
  m_pManager->Flush();
  ExpectVec(VertexConstant(9), 1, 1, 1, 1);

  // A full rebind sends again what the program uses.
  m_pManager->RequestFullRebind();
  Log().Clear();
  m_pManager->SetVertexProgram(pB);
  m_pManager->Flush();
  // One call is the exact number because cDiff is the only constant this program declares; the
  // rest of the manager's blocks have no register in it.
  EXPECT_EQ(Log().Count(GfxCall::SetVertexShaderConstantF), 1u);

  // Someone else changed the device's program: the blocks are bound again in full.
  m_pDevice->SetVertexShader(nullptr);
  Log().Clear();
  m_pManager->SetVertexProgram(pB);
  m_pManager->Flush();
  EXPECT_EQ(Log().Count(GfxCall::SetVertexShaderConstantF), 1u);
  EXPECT_EQ(Log().Count(GfxCall::SetVertexShader), 1u);
}

TEST_F(ShaderStateManagerTest, ClearedProgramsAreNotReachedByALaterFlush) {
  UseSwitches(0);
  S_SHADER_CONST_BINDING* pVS = Program(false, {FloatVector("cDiff", 4)});
  S_SHADER_CONST_BINDING* pPS = Program(true, {FloatVector("cDiff", 4)});
  m_pManager->SetVertexProgram(pVS);
  m_pManager->SetPixelProgram(pPS);
  m_pManager->Flush();
  // A shader releases its programs: the device lets go of them and the bindings are freed.
  m_pManager->ClearPrograms();
  m_pDevice->SetVertexShader(nullptr);
  m_pDevice->SetPixelShader(nullptr);
  for (S_SHADER_CONST_BINDING* b : m_bindings) DestroyConstantBinding(b, m_pDevice->GetDeviceAllocator());
  // The bindings are gone, so the list must be emptied as well or TearDown would destroy them
  // again.
  m_bindings.clear();
  EXPECT_EQ(m_pManager->GetVertexProgram(), nullptr);
  EXPECT_EQ(m_pManager->GetPixelProgram(), nullptr);
  const S_VECTOR4 colors[4] = {{0.5f, 0.5f, 0.5f, 1}, {}, {}, {}};
  // Changes the diffuse colour from its initial white, so the flush has something to send. Had
  // ClearPrograms left a binding behind, the manager would now reach into freed memory.
  m_pManager->SetMaterial(0x1, colors);
  Log().Clear();
  m_pManager->Flush();
  EXPECT_EQ(ConstantCalls(), 0u);
}

// --- lights -------------------------------------------------------------------------------------

TEST_F(ShaderStateManagerTest, MissingLightsAreFilledWithNeutralOnes) {
  UseSwitches(0);
  S_SHADER_CONST_BINDING* pVS = Program(
      false, {FloatVector("litDir", 10, 3), FloatVector("litCol", 20, 3), FloatVector("litPos", 30, 2),
              FloatVector("litAtt", 40, 2)});
  m_pManager->SetVertexProgram(pVS);
  SScene scene;
  scene.AddLight(kLightGroupDirectional, {{0.6f, -0.8f, 0, 0}, {0.9f, 0.8f, 0.7f, 1}});
  scene.camera.m_vEye = {1, 2, 3, 1};
  scene.camera.m_fNear = 1;
  scene.camera.m_fFar = 101;
  m_pManager->SetLightSet(scene.Finish());
  EXPECT_TRUE(m_pManager->IsLightingDirty());

  // The order is directional, point, spot, hemisphere. Three directional lights are asked for and
  // the scene has one, so register 10 gets the scene's light and registers 11 and 12 a filler
  // pointing along (0, 1, 0) with a black colour.
  const uint32_t counts[4] = {3, 2, 0, 0};  // the lighting variant's light counts
  Log().Clear();
  // Builds the light arrays and sends them in one step; no Flush comes between this call and the
  // register reads.
  m_pManager->UpdateLighting(counts);
  EXPECT_FALSE(m_pManager->IsLightingDirty());
  ExpectVec(VertexConstant(10), 0.6f, -0.8f, 0, 0, "scene light");
  ExpectVec(VertexConstant(11), 0, 1, 0, 0, "filler");
  ExpectVec(VertexConstant(12), 0, 1, 0, 0, "filler");
  ExpectVec(VertexConstant(20), 0.9f, 0.8f, 0.7f, 1, "colour");
  ExpectVec(VertexConstant(21), 0, 0, 0, 0);
  ExpectVec(VertexConstant(22), 0, 0, 0, 0);
  // Point lights: none in the scene, so the eye and a constant attenuation.
  ExpectVec(VertexConstant(30), 1, 2, 3, 1, "eye");
  // The filler's attenuation is the constant term 1 with nothing that grows with distance, so an
  // attenuation formula that divides by it cannot divide by zero.
  ExpectVec(VertexConstant(40), 1, 0, 0, 0, "attenuation");

  // Nothing changed: no rebuild.
  Log().Clear();
  m_pManager->UpdateLighting(counts);
  EXPECT_EQ(ConstantCalls(), 0u);
}

TEST_F(ShaderStateManagerTest, LightArraysTakeSceneThenExtraLightsInGroupOrder) {
  UseSwitches(0);
  S_SHADER_CONST_BINDING* pVS = Program(false, {FloatVector("litDir", 0, 6), FloatVector("litCos", 10, 2),
                                                FloatVector("litAmb", 20, 3)});
  m_pManager->SetVertexProgram(pVS);
  SScene scene;
  scene.AddLight(kLightGroupDirectional, {{1, 0, 0, 0}, {1, 1, 1, 1}});
  // The checks below pick three of the spot record's six vectors: the second arrives in litDir,
  // the fourth in litAmb and the sixth in litCos.
  scene.AddLight(kLightGroupSpot, {{0, 0, 0, 1}, {0, 0, 1, 0}, {1, 1, 1, 1}, {0.1f, 0, 0, 0}, {1, 0, 0, 0}, {0.5f, 0, 0, 0}});
  scene.AddLight(kLightGroupHemisphere, {{0, 1, 0, 0}, {1, 1, 1, 1}, {0.2f, 0.3f, 0.4f, 0}});
  m_pManager->SetLightSet(scene.Finish());
  const S_VECTOR4 extraDir[2] = {{0, 0, -1, 0}, {0.5f, 0.5f, 0.5f, 1}};
  m_pManager->SetLightGroup0(1, extraDir);

  // Arrays are packed without gaps, and each group adds only to the arrays it has data for. litDir
  // becomes scene directional, extra directional, spot, hemisphere in registers 0 to 3, whereas
  // litCos starts with the spot because directional lights have no cone. The shader has to walk
  // the groups in the same order.
  const uint32_t counts[4] = {2, 0, 1, 1};
  m_pManager->UpdateLighting(counts);
  ExpectVec(VertexConstant(0), 1, 0, 0, 0, "scene directional");
  ExpectVec(VertexConstant(1), 0, 0, -1, 0, "extra directional");
  ExpectVec(VertexConstant(2), 0, 0, 1, 0, "spot direction");
  ExpectVec(VertexConstant(3), 0, 1, 0, 0, "hemisphere axis");
  ExpectVec(VertexConstant(10), 0.5f, 0, 0, 0, "spot cone");
  ExpectVec(VertexConstant(20), 0.1f, 0, 0, 0, "spot ambient");
  ExpectVec(VertexConstant(21), 0.2f, 0.3f, 0.4f, 0, "hemisphere ground");
}

TEST_F(ShaderStateManagerTest, LightCountsBeyondTheArraysAreClamped) {
  UseSwitches(0);
  // The program declares more than the arrays hold.
  S_SHADER_CONST_BINDING* pVS =
      Program(false, {FloatVector("litDir", 0, 40), FloatVector("litCol", 50, 60), FloatVector("litCos", 120, 8)});
  m_pManager->SetVertexProgram(pVS);
  SScene scene;
  // The index goes into each direction's x, so a register shows which light it holds: register 14
  // must read 14, the last of the fifteen.
  for (int i = 0; i < 15; ++i) scene.AddLight(kLightGroupDirectional, {{float(i), 0, 0, 0}, {1, 0, 0, float(i)}});
  m_pManager->SetLightSet(scene.Finish());
  // The last count is as large as it can be, so simply adding up the four would wrap around in 32
  // bits: 60 + 0xFFFFFFFF gives 59. The limits must hold for each array in spite of that, which is
  // why litDir stops at 24 although the program declares 40.
  const uint32_t counts[4] = {20, 20, 20, 0xFFFFFFFFu};
  Log().Clear();
  m_pManager->UpdateLighting(counts);
  auto sent = [&](uint32_t dwStart) {
    // Returns the length of the first call that starts at the given register, or 0 if there is
    // none, so an array that was never sent fails the comparison.
    for (const plat::GfxLogRecord& r : Log().Filter(GfxCall::SetVertexShaderConstantF))
      if (r.a[0] == dwStart) return r.a[1];
    return 0u;
  };
  EXPECT_EQ(sent(0), 24u) << "litDir holds 24";
  EXPECT_EQ(sent(50), 32u) << "litCol holds 32";
  EXPECT_EQ(sent(120), 8u);
  ExpectVec(VertexConstant(14), 14, 0, 0, 0, "last scene light");
  ExpectVec(VertexConstant(15), 0, 1, 0, 0, "filler");
  ExpectVec(VertexConstant(23), 0, 1, 0, 0);
  ExpectVec(VertexConstant(24), 0, 0, 0, 0, "beyond litDir: untouched");
}

TEST_F(ShaderStateManagerTest, ExtraLightsOfAGroupTheSceneLacksRebuildTheArrays) {
  UseSwitches(0);
  S_SHADER_CONST_BINDING* pVS = Program(false, {FloatVector("litPos", 0, 1)});
  m_pManager->SetVertexProgram(pVS);
  SScene scene;
  m_pManager->SetLightSet(scene.Finish());
  const uint32_t counts[4] = {0, 1, 0, 0};
  m_pManager->UpdateLighting(counts);
  const S_VECTOR4 point[4] = {{7, 8, 9, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 0, 0, 0}};
  m_pManager->SetLightGroup1(1, point);
  // The scene has no point lights at all, so the dirty flag has to come from the extra light
  // alone.
  EXPECT_TRUE(m_pManager->IsLightingDirty());
  m_pManager->UpdateLighting(counts);
  ExpectVec(VertexConstant(0), 7, 8, 9, 1);
  // Taking them away again restores the filler (the eye).
  m_pManager->SetLightGroup1(0, nullptr);
  m_pManager->UpdateLighting(counts);
  // The scene's camera was left at zero, so the eye, and with it the filler position, is (0, 0, 0,
  // 0) here.
  ExpectVec(VertexConstant(0), 0, 0, 0, 0);
}

TEST_F(ShaderStateManagerTest, CountSwitchesLeaveTheMainLightOut) {
  UseSwitches(Bit(M::kSwitchNDirLit) | Bit(M::kSwitchNPtLit) | Bit(M::kSwitchNHemiLit));
  const CShaderParamBlock* pSwitch = m_pManager->GetSwitchBlock();
  // Reads the count straight from the switch block, with no flush or lighting update before it.
  // The setters have to keep the counts current by themselves.
  auto count = [&](uint32_t i) { return pSwitch->GetParam(i)->value.an[0]; };
  SScene scene;
  scene.AddLight(kLightGroupDirectional, {{1, 0, 0, 0}, {1, 1, 1, 1}});
  scene.AddLight(kLightGroupDirectional, {{0, 1, 0, 0}, {1, 1, 1, 1}});
  scene.AddLight(kLightGroupHemisphere, {{0, 1, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}});
  m_pManager->SetLightSet(scene.Finish());
  EXPECT_EQ(count(M::kSwitchNDirLit), 2);
  EXPECT_EQ(count(M::kSwitchNHemiLit), 1);

  // A shader with a main directional light begins after the scene set its lights:
  // the count leaves the main light out at once.
  m_pManager->SetMainLightGroup(M::kMainLightDirectional);
  EXPECT_EQ(count(M::kSwitchNDirLit), 1);
  const S_VECTOR4 extra[2] = {{0, 0, 1, 0}, {1, 1, 1, 1}};
  m_pManager->SetLightGroup0(1, extra);
  // Two scene lights plus one extra minus the main light make 2. Once the main light group is
  // none, the same lights count as 3.
  EXPECT_EQ(count(M::kSwitchNDirLit), 2 + 1 - 1);
  // Hemisphere (4) counts as none: the directional count gets its main light back.
  m_pManager->SetMainLightGroup(4);
  EXPECT_EQ(m_pManager->GetMainLightGroup(), M::kMainLightNone);
  EXPECT_EQ(count(M::kSwitchNDirLit), 3);
  m_pManager->SetLightGroup0(0, nullptr);
  EXPECT_EQ(count(M::kSwitchNDirLit), 2);
  EXPECT_EQ(count(M::kSwitchNPtLit), 0);
}

TEST_F(ShaderStateManagerTest, LightSetTakesCameraValuesAndViewProjection) {
  SScene scene;
  scene.camera.m_vEye = {4, 5, 6, 1};
  scene.camera.m_fNear = 2;
  scene.camera.m_fFar = 10;
  scene.camera.m_mViewProjection = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, -2, 0}};
  scene.set.summary.vAmbient = {0.1f, 0.2f, 0.3f, 1};
  // Starts from a clean mask so that the mW2P bit tested below can only come from setting the
  // light set.
  m_pManager->GetTransformBlock()->ClearDirtyMask();
  m_pManager->SetLightSet(scene.Finish());
  EXPECT_EQ(m_pManager->GetLightSet(), &scene.set);
  ExpectVec(Value(m_pManager->GetCameraBlock(), M::kCameraVEye), 4, 5, 6, 1);
  // The four values are 1 / (far - near), -near / (far - near), far - near and near. With 2 and 10
  // the first two map a depth of 2 to 0 and a depth of 10 to 1: 10 * 0.125 - 0.25 = 1.
  ExpectVec(Value(m_pManager->GetCameraBlock(), M::kCameraVCamD), 1.0f / 8, -2.0f / 8, 8, 2);
  ExpectVec(Value(m_pManager->GetLightingBlock(), M::kLightingAmbLit), 0.1f, 0.2f, 0.3f, 1);
  EXPECT_TRUE(m_pManager->GetTransformBlock()->GetDirtyMask() & Bit(M::kTransformMW2P));
  // The same camera again leaves mW2P clean.
  m_pManager->GetTransformBlock()->ClearDirtyMask();
  m_pManager->SetLightSet(&scene.set);
  EXPECT_FALSE(m_pManager->GetTransformBlock()->GetDirtyMask() & Bit(M::kTransformMW2P));
}

TEST_F(ShaderStateManagerTest, ACameraWithoutDepthRangeGivesZeroDepthScale) {
  SScene scene;
  scene.camera.m_fNear = scene.camera.m_fFar = 5;
  m_pManager->SetLightSet(scene.Finish());
  // Near equal to far leaves a range of 0. The two scale terms must then be 0 and not the result
  // of a division by zero, while the near distance is still passed on.
  ExpectVec(Value(m_pManager->GetCameraBlock(), M::kCameraVCamD), 0, 0, 0, 5);
}

// --- fog ----------------------------------------------------------------------------------------

TEST_F(ShaderStateManagerTest, FogParametersAndDeviceStates) {
  struct Case {
    int32_t nMode;
    uint32_t dwType;
    uint32_t dwWanted;
    float fNear, fFar;
    S_VECTOR4 vFog;
    // Expected value of the device's fog switch. In the table it is 1 only for type 0 with modes 1
    // to 3 when the pass wants fog; type 1 and mode 4 leave it off.
    uint32_t dwDeviceFog;
  };
  // K is about -4.32, and 2 to the power K is 0.05. For mode 2, type 0, the expected pair gives x
  // * d + y = 0 at near and K at far, so an exponential factor falls from 1 to 0.05. Mode 3 does
  // the same over squared distances, with 110 * 110 - 100 = 12000 as the range. Mode 1 is linear:
  // -0.01 * 10 + 1.1 = 1 at near and 0 at 110.
  const float K = std::log2(0.05f);
  const Case kCases[] = {
      {1, 0, 1, 10, 110, {-0.01f, 1.1f, 0, 0}, 1},
      {2, 1, 0, 10, 110, {0, 0, 0, 0}, 0},             // not wanted
      {1, 0, 0, 10, 110, {0, 1, 0, 0}, 0},             // type 0 mode 1 without fog
      {0, 0, 1, 10, 110, {0, 0, 0, 0}, 0},             // mode 0 is no fog
      {2, 0, 1, 10, 110, {K * 0.01f, -K * 0.1f, 0, 0}, 1},
      {3, 0, 1, 10, 110, {K / (110 * 110 - 100), -100 * K / (110 * 110 - 100), 0, 0}, 1},
      {3, 0, 1, 50, 50, {-FLT_MAX, INFINITY, 0, 0}, 1},  // far not beyond near
      {1, 1, 1, 10, 110, {0.01f, -0.1f, 0, 0}, 0},
      {2, 1, 1, 10, 110, {-K * 0.01f, K * 0.1f, 0, 0}, 0},
      {3, 1, 1, 10, 110, {std::sqrt(-K) * 0.01f, -std::sqrt(-K) * 0.1f, 0, 0}, 0},
      {4, 0, 1, 10, 110, {0.01f, -0.1f, 0, 0}, 0},
  };
  for (const Case& c : kCases) {
    const std::string what = "mode " + std::to_string(c.nMode) + " type " + std::to_string(c.dwType) +
                             " wanted " + std::to_string(c.dwWanted);
    uint32_t pc[16] = {};
    pc[0] = FloatBits(0.5f);
    pc[1] = FloatBits(0.25f);
    pc[2] = FloatBits(1.0f);
    pc[3] = FloatBits(1.0f);
    pc[kPassFogWanted] = c.dwWanted;
    pc[kPassFogNear] = FloatBits(c.fNear);
    pc[kPassFogFar] = FloatBits(c.fFar);
    m_pManager->SetFogModeType(c.nMode, c.dwType);
    m_pManager->UpdateFog(pc);
    const S_VECTOR4 fog = Value(m_pManager->GetLightingBlock(), M::kLightingFog);
    EXPECT_FLOAT_EQ(fog.x, c.vFog.x) << what;
    // Infinity needs its own check: EXPECT_NEAR subtracts the two values, and infinity minus
    // infinity is not a number, which fails against any tolerance.
    if (std::isinf(c.vFog.y)) {
      EXPECT_TRUE(std::isinf(fog.y)) << what;
    } else {
      EXPECT_NEAR(fog.y, c.vFog.y, 1e-5f * std::fabs(c.vFog.y) + 1e-7f) << what;
    }
    EXPECT_EQ(fog.z, 0.0f) << what;
    EXPECT_EQ(fog.w, 0.0f) << what;
    // Starts at a value that no case expects, so a read that left it alone could not pass for a
    // fog state.
    uint32_t dwValue = 99;
    ASSERT_TRUE(LastRenderState(plat::D3DRS_FOGENABLE, &dwValue)) << what;
    EXPECT_EQ(dwValue, c.dwDeviceFog) << what;
    EXPECT_EQ(0, std::memcmp(m_pManager->GetPassConstants(), pc, sizeof pc)) << what;
  }
}

TEST_F(ShaderStateManagerTest, FogColourGoesToTheDeviceOrToTheParameter) {
  uint32_t pc[16] = {};
  pc[0] = FloatBits(1.0f);   // red
  pc[1] = FloatBits(0.5f);   // green
  pc[2] = FloatBits(0.0f);   // blue
  pc[3] = FloatBits(0.25f);  // alpha
  pc[kPassFogWanted] = 1;
  pc[kPassFogNear] = FloatBits(1);
  pc[kPassFogFar] = FloatBits(2);
  m_pManager->SetFogModeType(1, 0);
  m_pManager->UpdateFog(pc);
  uint32_t dwColor = 0;
  ASSERT_TRUE(LastRenderState(plat::D3DRS_FOGCOLOR, &dwColor));
  // The channels are packed as alpha, red, green, blue with rounding to the nearest step: 0.25 *
  // 255 = 63.75 becomes 0x40 and 0.5 * 255 = 127.5 becomes 0x80. With type 0 the colour goes to
  // the device only, so the cFog parameter stays zero.
  EXPECT_EQ(dwColor, 0x40FF8000u);
  ExpectVec(Value(m_pManager->GetLightingBlock(), M::kLightingCFog), 0, 0, 0, 0);

  m_pManager->SetFogModeType(1, 1);
  m_pManager->UpdateFog(pc);
  ExpectVec(Value(m_pManager->GetLightingBlock(), M::kLightingCFog), 1, 0.5f, 0, 0.25f);

  // Scattering fog turns the device's fog off and asks for new scattering values.
  m_pManager->SetFogModeType(4, 1);
  m_pManager->UpdateFog(pc);
  EXPECT_TRUE(m_pManager->IsScatteringDirty());
  uint32_t dwFog = 1;
  ASSERT_TRUE(LastRenderState(plat::D3DRS_FOGENABLE, &dwFog));
  EXPECT_EQ(dwFog, 0u);
}

TEST_F(ShaderStateManagerTest, ScatteringConstantsFromPassConstantsAndLights) {
  UseSwitches(Bit(M::kSwitchScat));
  S_SHADER_CONST_BINDING* pVS = Program(false, {FloatVector("Scat", 60, 4)});
  m_pManager->SetVertexProgram(pVS);
  SScene scene;
  scene.AddLight(kLightGroupDirectional, {{0, -1, 0, 0}, {2, 1, 0.5f, 1}});
  scene.AddLight(kLightGroupHemisphere, {{0, 1, 0, 0}, {1, 1, 1, 1}, {0.1f, 0.2f, 0.3f, 0}});
  scene.AddLight(kLightGroupHemisphere, {{0, 1, 0, 0}, {1, 1, 1, 1}, {0.1f, 0.1f, 0.1f, 0}});
  // The ambient colour and the third vector of both hemisphere lights are chosen to add up evenly:
  // 0.3 + 0.1 + 0.1, 0.2 + 0.2 + 0.1 and 0.1 + 0.3 + 0.1 are each 0.5. That sum times e gives S3,
  // whose w takes the ambient alpha 0.7.
  scene.set.summary.vAmbient = {0.3f, 0.2f, 0.1f, 0.7f};
  const float b[3] = {1, 2, 0}, c[3] = {3, 2, 0}, e = 2, B = 8, g = 0.5f;
  uint32_t* pc = scene.set.adwPassConstants;
  pc[3] = FloatBits(0.9f);
  pc[kPassFogWanted] = 1;
  pc[kPassFogNear] = FloatBits(1);
  pc[kPassFogFar] = FloatBits(100);
  pc[kPassScatterE] = FloatBits(e);
  for (int i = 0; i < 3; ++i) {
    pc[kPassScatterB + i] = FloatBits(b[i]);
    pc[kPassScatterC + i] = FloatBits(c[i]);
  }
  pc[kPassScatterBB] = FloatBits(B);
  pc[kPassScatterG] = FloatBits(g);
  m_pManager->SetFogModeType(4, 1);
  // UpdateFog is not called in this test: the pass constants come in with the light set, and the
  // fog mode set before it already asks for scattering.
  m_pManager->SetLightSet(scene.Finish());
  m_pManager->Flush();
  EXPECT_FALSE(m_pManager->IsScatteringDirty());

  const float pi = 3.14159265358979f;
  // t = B / (b + c) times the first directional colour; a zero sum stays itself.
  const float t[3] = {8.0f / 4 * 2, 8.0f / 4 * 1, 0 * 0.5f};
  const float f1 = (1 - g) * (1 - g) / (4 * pi), f0 = 3 / (16 * pi);
  ExpectVec(VertexConstant(60), f0 * b[0] * t[0], f0 * b[1] * t[1], 0, -2 * g, "S0");
  ExpectVec(VertexConstant(61), f1 * c[0] * t[0], f1 * c[1] * t[1], 0, g * g + 1, "S1");
  ExpectVec(VertexConstant(62), -4, -4, 0, 0.9f, "S2");
  ExpectVec(VertexConstant(63), e * 0.5f, e * 0.5f, e * 0.5f, 0.7f, "S3");

  // Without scattering fog nothing is computed.
  m_pManager->SetFogModeType(1, 1);
  m_pManager->PrepareLightGroup3(0, 2);
  m_pManager->Flush();
  // The flag stays up through the flush, so the calculation is put off and not dropped while
  // another kind of fog is in use.
  EXPECT_TRUE(m_pManager->IsScatteringDirty());
}

// --- shadow mode and depth plane -----------------------------------------------------------------

TEST_F(ShaderStateManagerTest, ModeWordSetsShadowSwitches) {
  struct Case {
    uint32_t dwMode;
    int32_t anSM[3];
    int32_t nLoop;  // -1: not changed
  };
  const Case kCases[] = {
      {0, {0, 0, 0}, -1}, {1, {1, 0, 0}, -1}, {2, {1, 1, 0}, -1}, {3, {1, 0, 1}, -1},
      {4, {1, 1, 1}, 4},  {5, {1, 1, 1}, 12}, {8, {1, 1, 1}, -1}, {9, {1, 1, 1}, -1},
  };
  const CShaderParamBlock* pSwitch = m_pManager->GetSwitchBlock();
  for (const Case& c : kCases) {
    // Puts in -1, which no mode writes, so a mode that leaves the loop count alone can be told
    // from one that sets it.
    m_pManager->SetBlockInt(M::kBlockSwitch, M::kSwitchNSSLoop, -1);
    m_pManager->UpdateModeParameters(c.dwMode);
    EXPECT_EQ(m_pManager->GetModeWord(), c.dwMode);
    const S_SHADER_PARAM* pSM = pSwitch->GetParam(M::kSwitchBSM);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pSM->value.an[i], c.anSM[i]) << "mode " << c.dwMode << " bSM " << i;
    EXPECT_EQ(pSwitch->GetParam(M::kSwitchNSSLoop)->value.an[0], c.nLoop) << "mode " << c.dwMode;
    if (c.nLoop > 0) {
      // The jitter scale follows the loop count: mode 4 gives 1 / (2 * 4 + 8) = 1/16 and mode 5
      // gives 1 / (2 * 12 + 8) = 1/32.
      EXPECT_FLOAT_EQ(Value(pSwitch, M::kSwitchJitter).z, 1.0f / float(2 * c.nLoop + 8));
    }
  }
}

TEST_F(ShaderStateManagerTest, DepthPlaneFromViewProjectionAndShadowMatrix) {
  // mW2P with column 4 = (0, 0, 1, 2); mW2S the identity.
  SScene scene;
  scene.camera.m_mViewProjection = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 2}};
  m_pManager->SetLightSet(scene.Finish());
  // The plane is the fourth column of mW2P, less the second distance in w, divided by the first
  // distance minus the second. A point with z = -1 has projected w = 1 and gets 0.25 + 0.75 = 1;
  // one with z = 3 has w = 5 and gets 0.
  m_pManager->SetDepthPlane(1, 5);
  m_pManager->UpdateDepthPlane();
  // ((0, 0, 1, 2) - (0, 0, 0, 5)) * -1/4
  ExpectVec(Value(m_pManager->GetSwitchBlock(), M::kSwitchSdplane), 0, 0, -0.25f, 0.75f);

  // A scaled shadow matrix: the plane is carried by the transposed inverse.
  const S_MATRIX44 w2s = {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}};
  m_pManager->GetTransformBlock()->SetMatrixElements(M::kTransformMW2S, 0, 1, w2s.m);
  m_pManager->UpdateDepthPlane();
  // Positions are now doubled before they meet the plane, so its z term must halve to give the
  // same result: z = 3 becomes 6, and 6 * -0.125 + 0.75 is still 0.
  ExpectVec(Value(m_pManager->GetSwitchBlock(), M::kSwitchSdplane), 0, 0, -0.125f, 0.75f);

  // Equal distances leave no range to divide by, and the plane falls back to the constant 1.
  m_pManager->SetDepthPlane(5, 5);
  m_pManager->UpdateDepthPlane();
  ExpectVec(Value(m_pManager->GetSwitchBlock(), M::kSwitchSdplane), 0, 0, 0, 1);
}

// --- derived transforms ----------------------------------------------------------------------------

TEST_F(ShaderStateManagerTest, LocalToProjectionAndInverseTransposeFollowTheirInputs) {
  UseSwitches(Bit(M::kSwitchML2P) | Bit(M::kSwitchML2WT));
  S_SHADER_CONST_BINDING* pVS =
      Program(false, {FloatMatrix("mL2P", 0, false), FloatVector("mL2WT", 4, 3), FloatVector("mL2W", 10, 3)});
  m_pManager->SetVertexProgram(pVS);
  // World: scale 2 on x, then a translation (1, 2, 3).
  const S_MATRIX44 world = {{2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}};
  m_pManager->SetBonePaletteMatrix(0, world);
  m_pManager->UploadBoneMatrices(0, 1);
  SScene scene;
  scene.camera.m_mViewProjection = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1, 0, 0, -1, 0}};
  m_pManager->SetLightSet(scene.Finish());
  m_pManager->Flush();

  // Palette rows are the matrix's columns.
  ExpectVec(VertexConstant(10), 2, 0, 0, 1, "palette row 0");
  ExpectVec(VertexConstant(11), 0, 1, 0, 2, "palette row 1");
  S_MATRIX44 expected;
  Matrix44Multiply(&expected, &scene.camera.m_mViewProjection, &world);
  for (uint32_t r = 0; r < 4; ++r) {
    const S_VECTOR4 row = VertexConstant(r);
    ExpectVec(row, expected.m[4 * r], expected.m[4 * r + 1], expected.m[4 * r + 2], expected.m[4 * r + 3],
              "mL2P row " + std::to_string(r));
  }
  // The inverse transpose turns the scale of 2 on x into 0.5 and drops the translation, so w is 0
  // in both rows although the world matrix moves by (1, 2, 3).
  ExpectVec(VertexConstant(4), 0.5f, 0, 0, 0, "mL2WT row 0");
  ExpectVec(VertexConstant(5), 0, 1, 0, 0, "mL2WT row 1");

  // Nothing dirty: nothing derived and nothing sent.
  Log().Clear();
  m_pManager->Flush();
  EXPECT_EQ(ConstantCalls(), 0u);

  // A new camera only: mL2P follows, mL2WT stays.
  scene.camera.m_mViewProjection.m[0] = 3;
  m_pManager->SetLightSet(&scene.set);
  Log().Clear();
  m_pManager->Flush();
  // The new 3 in the projection times the world scale of 2 gives 6. mL2WT depends on the world
  // matrix alone, so no call may start at its register 4.
  EXPECT_FLOAT_EQ(VertexConstant(0).x, 6);
  for (const plat::GfxLogRecord& r : Log().Filter(GfxCall::SetVertexShaderConstantF)) EXPECT_NE(r.a[0], 4u);
}

TEST_F(ShaderStateManagerTest, DerivedTransformsWaitForAProgramThatUsesThem) {
  UseSwitches(Bit(M::kSwitchML2P));
  S_SHADER_CONST_BINDING* pVS = Program(false, {FloatVector("cDiff", 0)});
  m_pManager->SetVertexProgram(pVS);
  const S_MATRIX44 world = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 0, 0, 1}};
  m_pManager->SetBonePaletteMatrix(0, world);
  m_pManager->UploadBoneMatrices(0, 1);
  m_pManager->Flush();
  S_MATRIX44 m;
  // The matrix is held behind ext.p, not inline, so it is copied from there and Value() is of no
  // use. Element 12 is where the world matrix has its translation of 4; it must still be 0 because
  // the program declares only cDiff.
  std::memcpy(&m, m_pManager->GetSwitchBlock()->GetParam(M::kSwitchML2P)->value.ext.p, sizeof m);
  EXPECT_EQ(m.m[12], 0.0f) << "mL2P built although no program reads it";
}

// --- draw inputs ------------------------------------------------------------------------------------

TEST_F(ShaderStateManagerTest, SameMaterialWordTwiceSendsNothing) {
  UseSwitches(0);
  S_SHADER_CONST_BINDING* pVS = Program(
      false, {FloatVector("cDiff", 0), FloatVector("cAmb", 1), FloatVector("cSpec", 2), FloatVector("cEmis", 3),
              FloatVector("vDiffSrc", 4), FloatVector("vMatSrc", 5)});
  m_pManager->SetVertexProgram(pVS);
  m_pManager->Flush();
  const S_VECTOR4 colors[4] = {{0.5f, 0.5f, 0.5f, 1}, {0.2f, 0.2f, 0.2f, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  // One hex digit per colour, the lowest for diffuse, the next for ambient and the upper two for
  // specular and emissive. Bit 1 takes the value from the colours and bit 2 from the vertex, so 3
  // means both. That gives vDiffSrc (1, 1) and leaves vMatSrc at 0.
  const uint32_t dwWord = 0x1133;  // diffuse and ambient from colours and vertex, specular, emissive
  m_pManager->SetMaterial(dwWord, colors);
  m_pManager->Flush();
  ExpectVec(VertexConstant(0), 0.5f, 0.5f, 0.5f, 1, "cDiff");
  ExpectVec(VertexConstant(1), 0.2f, 0.2f, 0.2f, 1, "cAmb");
  ExpectVec(VertexConstant(2), 1, 0, 0, 1, "cSpec");
  ExpectVec(VertexConstant(3), 0, 1, 0, 1, "cEmis");
  ExpectVec(VertexConstant(4), 1, 1, 0, 0, "vDiffSrc");
  ExpectVec(VertexConstant(5), 0, 0, 0, 0, "vMatSrc");

  Log().Clear();
  m_pManager->SetMaterial(dwWord, colors);
  m_pManager->Flush();
  EXPECT_EQ(ConstantCalls(), 0u);

  // A new diffuse colour with the same word changes cDiff only.
  const S_VECTOR4 colors2[4] = {{0.7f, 0.7f, 0.7f, 1}, colors[1], colors[2], colors[3]};
  m_pManager->SetMaterial(dwWord, colors2);
  EXPECT_EQ(m_pManager->GetMaterialBlock()->GetDirtyMask(), Bit(M::kMaterialCDiff));
}

TEST_F(ShaderStateManagerTest, AModulationColourScalesTheMaterialsDiffuseAndAmbient) {
  const S_VECTOR4 colors[4] = {{0.5f, 0.5f, 0.5f, 1}, {0.2f, 0.4f, 0.2f, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  m_pManager->SetMaterial(0x1111, colors);
  CShaderParamBlock* pMaterial = m_pManager->GetMaterialBlock();
  pMaterial->ClearDirtyMask();
  m_pManager->SetModulatedColourConstants(S_VECTOR4{1, 0.5f, 0, 0.5f});
  // Both colours are multiplied component by component, alpha included: green is 0.5 * 0.5 = 0.25
  // for diffuse and 0.4 * 0.5 = 0.2 for ambient. Specular and emissive are not touched, as the
  // dirty mask shows.
  ExpectVec(Value(pMaterial, M::kMaterialCDiff), 0.5f, 0.25f, 0, 0.5f);
  ExpectVec(Value(pMaterial, M::kMaterialCAmb), 0.2f, 0.2f, 0, 0.5f);
  EXPECT_EQ(pMaterial->GetDirtyMask(), Bit(M::kMaterialCDiff) | Bit(M::kMaterialCAmb));
  // The same colour again changes nothing; the next material is modulated by it.
  pMaterial->ClearDirtyMask();
  // The factor must apply to the material's own colour, not to the result of the last call.
  // Otherwise this repeat would take the diffuse green from 0.25 down to 0.125.
  m_pManager->SetModulatedColourConstants(S_VECTOR4{1, 0.5f, 0, 0.5f});
  EXPECT_EQ(pMaterial->GetDirtyMask(), 0u);
  const S_VECTOR4 colors2[4] = {{1, 1, 1, 1}, colors[1], colors[2], colors[3]};
  m_pManager->SetMaterial(0x1111, colors2);
  ExpectVec(Value(pMaterial, M::kMaterialCDiff), 1, 0.5f, 0, 0.5f);
}

TEST_F(ShaderStateManagerTest, TheFogSwitchDerivesTheFogAgainOnlyWhenItChanges) {
  uint32_t pc[16] = {};
  pc[kPassFogWanted] = 1;
  pc[kPassFogNear] = FloatBits(10.0f);
  pc[kPassFogFar] = FloatBits(110.0f);
  m_pManager->SetFogModeType(1, 0);
  m_pManager->UpdateFog(pc);
  uint32_t dwValue = 0;
  ASSERT_TRUE(LastRenderState(plat::D3DRS_FOGENABLE, &dwValue));
  EXPECT_EQ(dwValue, 1u);
  m_pManager->SetFogEnable(false);
  EXPECT_FALSE(m_pManager->IsFogEnabled());
  ASSERT_TRUE(LastRenderState(plat::D3DRS_FOGENABLE, &dwValue));
  EXPECT_EQ(dwValue, 0u);
  Log().Clear();
  m_pManager->SetFogEnable(false);
  // Covers all logged device calls, not just constants: a repeated value must return before any
  // state is set.
  EXPECT_EQ(Log().Size(), 0u);
  // No pass constants are passed in again, so the fog has to be derived from those of the earlier
  // UpdateFog call.
  m_pManager->SetFogEnable(true);
  ASSERT_TRUE(LastRenderState(plat::D3DRS_FOGENABLE, &dwValue));
  EXPECT_EQ(dwValue, 1u);
}

TEST_F(ShaderStateManagerTest, MaterialWordWithoutColoursFallsBackToNeutral) {
  const S_VECTOR4 colors[4] = {{0.5f, 0.5f, 0.5f, 1}, {0.2f, 0.2f, 0.2f, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  m_pManager->SetMaterial(0x1111, colors);
  // Diffuse and ambient from the vertex only, specular and emissive not from colours.
  m_pManager->SetMaterial(0x2222, colors);
  const CShaderParamBlock* pMaterial = m_pManager->GetMaterialBlock();
  ExpectVec(Value(pMaterial, M::kMaterialCDiff), 1, 1, 1, 1);
  ExpectVec(Value(pMaterial, M::kMaterialCAmb), 1, 1, 1, 1);
  ExpectVec(Value(pMaterial, M::kMaterialCSpec), 0, 0, 0, 1);
  ExpectVec(Value(pMaterial, M::kMaterialCEmis), 0, 0, 0, 1);
  ExpectVec(Value(pMaterial, M::kMaterialVDiffSrc), 1, 1, 0, 0);
  ExpectVec(Value(pMaterial, M::kMaterialVMatSrc), 1, 1, 0, 0);
  EXPECT_EQ(pMaterial->GetParam(M::kMaterialBSpec)->value.an[0], 2);
  // The last diffuse was forgotten, so the same colour is taken again.
  m_pManager->SetMaterial(0x2221, colors);
  ExpectVec(Value(pMaterial, M::kMaterialCDiff), 0.5f, 0.5f, 0.5f, 1);
}

TEST_F(ShaderStateManagerTest, BlendWeightsSetSkinningSwitches) {
  const CShaderParamBlock* pSwitch = m_pManager->GetSwitchBlock();
  // bSkin holds the weight count as two bits, the higher one first: 2 gives (1, 0) and 3 gives (1,
  // 1). The mask has a 1 for each weight in use. Keep 0 as the last case, because the repeat after
  // the loop relies on it being the current count.
  const struct {
    uint32_t w;
    int32_t skin[2];
    S_VECTOR4 mask;
  } kCases[] = {
      {1, {0, 1}, {1, 0, 0, 0}},
      {2, {1, 0}, {1, 1, 0, 0}},
      {3, {1, 1}, {1, 1, 1, 0}},
      {0, {0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : kCases) {
    m_pManager->SetBlendWeights(c.w);
    EXPECT_EQ(pSwitch->GetParam(M::kSwitchNBLoop)->value.an[0], static_cast<int32_t>(c.w));
    EXPECT_EQ(pSwitch->GetParam(M::kSwitchBSkin)->value.an[0], c.skin[0]) << c.w;
    EXPECT_EQ(pSwitch->GetParam(M::kSwitchBSkin)->value.an[1], c.skin[1]) << c.w;
    const S_VECTOR4 mask = Value(pSwitch, M::kSwitchWMask);
    ExpectVec(mask, c.mask.x, c.mask.y, c.mask.z, c.mask.w, "wmask " + std::to_string(c.w));
  }
  m_pManager->GetSwitchBlock()->ClearDirtyMask();
  m_pManager->SetBlendWeights(0);
  EXPECT_EQ(pSwitch->GetDirtyMask(), 0u);
  m_pManager->SetPaletteSwitch(true);
  EXPECT_EQ(pSwitch->GetParam(M::kSwitchBMatIdx)->value.af[0], 1.0f);
}

// A texture-input description: channel count and the (C, D) codes of each item.
std::vector<uint8_t> Description(uint16_t wChannels, const std::vector<std::pair<uint16_t, uint16_t>>& codes) {
  // Lays out an 8-byte header followed by 12 bytes per item, with the two codes in the last four
  // bytes of each, so item 1 has them at offsets 28 and 30. The buffer has a fixed size and
  // nothing here checks it, so the number of codes must fit.
  std::vector<uint8_t> d(M::kInputDescriptionSize, 0);
  const uint16_t wItems = static_cast<uint16_t>(codes.size());
  std::memcpy(&d[0], &wItems, 2);
  std::memcpy(&d[2], &wChannels, 2);
  for (size_t k = 0; k < codes.size(); ++k) {
    std::memcpy(&d[8 + 12 * k + 8], &codes[k].first, 2);
    std::memcpy(&d[8 + 12 * k + 10], &codes[k].second, 2);
  }
  return d;
}

TEST_F(ShaderStateManagerTest, ChannelCodesBecomeBlendConstants) {
  CShaderParamBlock* pSwitch = m_pManager->GetSwitchBlock();
  // The pointer is fetched once and read again after each call, which relies on the manager
  // updating the rows in place.
  const S_VECTOR4* pBlend = static_cast<const S_VECTOR4*>(pSwitch->GetParam(M::kSwitchTexBlend)->value.ext.p);
  ASSERT_NE(pBlend, nullptr);

  // Item 0 is not a blend; items 1 and 2 carry (1, 3) and (4, 5).
  const std::vector<uint8_t> d = Description(3, {{9, 9}, {1, 3}, {4, 5}});
  m_pManager->SetChannelCodes(d.data());
  ExpectVec(pBlend[0], 1, 0, 1, 0, "item 1 row 0");
  ExpectVec(pBlend[1], 0, 1, -1, 0, "item 1 row 1");
  ExpectVec(pBlend[2], 0, 0, 0, 0, "item 1 row 2");
  ExpectVec(pBlend[3], 0, 0, 1, 0, "item 2 row 0");
  ExpectVec(pBlend[4], 0, 1, 0, 0, "item 2 row 1");
  ExpectVec(pBlend[5], 1, 1, 1, 0, "item 2 row 2");
  EXPECT_TRUE(pSwitch->GetDirtyMask() & Bit(M::kSwitchTexBlend));
  // Two blending items of three rows each. Item k starts at row 3 * (k - 1), since item 0 has no
  // rows of its own.
  EXPECT_EQ(pSwitch->GetParam(M::kSwitchTexBlend)->dwDirtyCount, 6u);

  // The same codes again change nothing.
  pSwitch->ClearDirtyMask();
  m_pManager->SetChannelCodes(d.data());
  EXPECT_EQ(pSwitch->GetDirtyMask(), 0u);

  // Codes of 0 on the first call are written too (nothing cached yet in a fresh manager
  // would otherwise match them); codes outside the table blend nothing.
  const std::vector<uint8_t> zero = Description(2, {{0, 0}, {0, 77}});
  m_pManager->SetChannelCodes(zero.data());
  ExpectVec(pBlend[0], 0, 0, 0, 0);
  // Code 0 as the first of the pair sets x of the middle row. Code 77 is unknown and adds nothing,
  // so y stays 0; in the next test, where both codes are 0, the same row is (1, 1).
  ExpectVec(pBlend[1], 1, 0, 0, 0);
  ExpectVec(pBlend[2], 0, 0, 0, 0);
}

TEST_F(ShaderStateManagerTest, FirstChannelCodesAreAlwaysWritten) {
  const std::vector<uint8_t> d = Description(2, {{0, 0}, {0, 0}});
  // The first call on a new manager. If its record of the last codes began as zeros, these would
  // look as if they had been written already and the rows would never be filled.
  m_pManager->SetChannelCodes(d.data());
  const S_VECTOR4* pBlend =
      static_cast<const S_VECTOR4*>(m_pManager->GetSwitchBlock()->GetParam(M::kSwitchTexBlend)->value.ext.p);
  ExpectVec(pBlend[0], 0, 0, 0, 0);
  ExpectVec(pBlend[1], 1, 1, 0, 0);
  ExpectVec(pBlend[2], 0, 0, 0, 0);
}

TEST_F(ShaderStateManagerTest, PaletteUploadSendsTheChangedMatricesOnly) {
  UseSwitches(0);
  S_SHADER_CONST_BINDING* pVS = Program(false, {FloatVector("mL2W", 0, 12)});
  m_pManager->SetVertexProgram(pVS);
  for (uint32_t i = 0; i < 4; ++i) {
    S_MATRIX44 m = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(i), 0, 0, 1}};
    m_pManager->SetBonePaletteMatrix(i, m);
  }
  m_pManager->SetBonePaletteMatrix(M::kPaletteMatrices, S_MATRIX44{});  // beyond the palette: ignored
  m_pManager->UploadBoneMatrices(0, 4);
  m_pManager->Flush();
  // A palette matrix takes three registers, so matrix 3 starts at register 9. Its translation of 3
  // along x ends up in w of the first row.
  ExpectVec(VertexConstant(9), 1, 0, 0, 3, "matrix 3 row 0");

  S_MATRIX44 m = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 9, 0, 0, 1}};
  m_pManager->SetBonePaletteMatrix(1, m);
  m_pManager->UploadBoneMatrices(1, 1);
  Log().Clear();
  m_pManager->Flush();
  // Sent from the palette start up to the end of matrix 1.
  const std::vector<plat::GfxLogRecord> calls = Log().Filter(GfxCall::SetVertexShaderConstantF);
  ASSERT_EQ(calls.size(), 1u);
  // Matrix 1 fills registers 3 to 5, so the call must end before register 6. Matrices 2 and 3 did
  // not change and are not sent again.
  EXPECT_EQ(calls[0].a[0] + calls[0].a[1], 6u);
  ExpectVec(VertexConstant(3), 1, 0, 0, 9);
}

// --- through a real shader --------------------------------------------------------------------

TEST_F(ShaderStateManagerTest, AShaderMakesItselfCurrentAndCommitsItsLightsAndFog) {
  // Goes through the real call order of a draw: light set, Begin, SetPass, CommitChanges.
  // UseSwitches and Program are not used here; switches, light counts and fog mode all come from
  // the library that the shader loads.
  tools::SLhszLibrary lib;
  lib.qwGlobalSwitchMask = Bit(M::kSwitchNDirLit);
  S_SHADER_KEY0_RECORD key0{};
  // The key asks for three directional lights while the scene will supply one, so CommitChanges
  // has to fill the other two places.
  key0.adwLightCount[kLightGroupDirectional] = 3;
  key0.nFogMode = 1;
  key0.dwFogType = 0;
  lib.aKey0.push_back(key0);
  lib.aPasses.resize(1);
  lib.aVertexPrograms.push_back(plat_test::AssembleProgram(
      kVertexSource, {FloatVector("litDir", 10, 3), FloatVector("fog", 20), IntScalar("nDirLit", 0)}));
  lib.aPixelPrograms.push_back(plat_test::AssembleProgram(kPixelSource, {FloatVector("cDiff", 0)}));
  const std::vector<uint8_t> bytes = tools::BuildLhszLibrary(lib);
  CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
  CStandardShader* pShader = CreateShader<CStandardShader>(m_pDevice, &stream);
  ASSERT_NE(pShader, nullptr);

  SScene scene;
  scene.AddLight(kLightGroupDirectional, {{0, 0, 1, 0}, {1, 1, 1, 1}});
  uint32_t* pc = scene.set.adwPassConstants;
  pc[kPassFogWanted] = 1;
  pc[kPassFogNear] = FloatBits(10);
  pc[kPassFogFar] = FloatBits(110);
  m_pManager->RequestFullRebind();
  m_pManager->SetLightSet(scene.Finish());

  ASSERT_TRUE(pShader->Begin());
  EXPECT_EQ(m_pManager->GetCurrentShader(), pShader);
  EXPECT_EQ(m_pManager->GetSwitchBlock()->GetActiveMask(), Bit(M::kSwitchNDirLit));
  ASSERT_TRUE(pShader->SetPass(0));
  pShader->CommitChanges();
  ExpectVec(VertexConstant(10), 0, 0, 1, 0, "scene light");
  ExpectVec(VertexConstant(11), 0, 1, 0, 0, "filler");
  ExpectVec(VertexConstant(12), 0, 1, 0, 0, "filler");
  ExpectVec(VertexConstant(20), -0.01f, 1.1f, 0, 0, "fog");
  ExpectVec(PixelConstant(0), 1, 1, 1, 1, "cDiff");
  // The library's count switch reached the vertex program: one directional light.
  const std::vector<plat::GfxLogRecord> ints = Log().Filter(GfxCall::SetVertexShaderConstantI);
  ASSERT_FALSE(ints.empty());
  EXPECT_EQ(ints.back().a[0], 0u);
  // nDirLit carries the number of lights in the scene, 1, and not the 3 places the key asks for.
  // The last record is taken because it decides what the register holds.
  EXPECT_EQ(ints.back().i.at(0), 1);
  pShader->End();

  // A shader that goes away stops being current.
  EXPECT_EQ(pShader->Release(), 0);
  EXPECT_EQ(m_pManager->GetCurrentShader(), nullptr);
  EXPECT_EQ(m_pManager->GetVertexProgram(), nullptr);
}

}  // namespace shader_state_manager_test
}  // namespace
}  // namespace zeb2
