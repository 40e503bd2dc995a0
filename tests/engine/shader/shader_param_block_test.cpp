/*
 * Runs the parameter block from its description up to the device's register writes and checks what
 * reaches the call log. A block is built from a description table, programs are assembled with
 * chosen constants, and a binding ties the constants of a program to the block's slots. Setters
 * mark parameters in a 64-bit dirty mask, binding a program decides which parameters are enabled,
 * and a flush sends the marked ones. The order matters throughout: slots must be numbered before
 * handles are bound, and a program must be bound before a flush has registers to write to. The
 * last tests cover blocks whose parameters are switched by a mask and the search for register
 * collisions.
 */
#include "engine/shader/shader_param_block.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/dx9_device_resources.h"
#include "engine/system/dx9_system.h"
#include "tests/engine/render/test_device_fixture.h"

namespace zeb2 {
namespace {

using plat::GfxCall;
using plat::GfxLogRecord;
using plat_test::SShaderConstant;

// Block memory for in-place construction, aligned like allocator blocks.
struct SBlockMemory {
  // Rounds the size up to whole alignment units, so no byte is lost to the division: with a unit
  // of 16 bytes, 33 bytes take 3 units. The trailing parentheses zero the memory.
  explicit SBlockMemory(size_t cb)
      : data(new std::max_align_t[(cb + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)]()) {}
  // The memory stays owned here. A block constructed in it must have had its last Release before
  // this object goes.
  void* get() { return data.get(); }
  std::unique_ptr<std::max_align_t[]> data;
};

// Starts from a float vector and changes the register set and the type, so that the constant is
// declared in the integer registers and its upload appears as a SetVertexShaderConstantI call.
SShaderConstant IntVector(const std::string& name, uint32_t reg, uint32_t elements = 1) {
  SShaderConstant c = plat_test::FloatVector(name, reg, elements);
  c.dwRegisterSet = 1;
  c.dwType = 2;
  return c;
}

// A bool takes one register for each element, so the register count equals the element count:
// three elements declared at b2 take b2, b3 and b4.
SShaderConstant BoolScalar(const std::string& name, uint32_t reg, uint32_t elements = 1) {
  SShaderConstant c;
  c.name = name;
  c.dwRegisterSet = 0;
  c.dwRegisterIndex = reg;
  c.dwRegisterCount = elements;
  c.dwClass = 0;
  c.dwType = 1;
  c.dwColumns = 1;
  c.dwElements = elements;
  return c;
}

// A block of every kind: vertex and pixel slots mixed.
const S_SHADER_PARAM_ENTRY kMixedEntries[] = {
    {"fScale", kShaderParamVertex, kShaderParamFloat, 0},
    {"vUV", kShaderParamVertex, kShaderParamFloat2, 0},
    {"vDir", kShaderParamVertex | kShaderParamPixel, kShaderParamFloat3, 0},
    {"cColor", kShaderParamPixel, kShaderParamFloat4, 0},
    {"nLoop", kShaderParamVertex, kShaderParamInt, 0},
    {"bFlag", kShaderParamVertex, kShaderParamBool, 0},
    {"mWorld", kShaderParamVertex, kShaderParamMatrix, 0},
    {"vArray", kShaderParamVertex | kShaderParamPixel, kShaderParamFloat4, 32},
    {"bSwitch", kShaderParamVertex, kShaderParamBool, 3},
    {"nBig", kShaderParamVertex, kShaderParamInt, 8},
    {"vTrack", 0, kShaderParamFloat4, 24},
};
// No base description, first index 0, and 11 entries. The count must match the table and the
// enumeration that follows.
const S_SHADER_PARAM_DESC kMixedDesc = {nullptr, 0, 11, kMixedEntries};
// Must keep the order of the entries above, since each value is used both as parameter index and
// as bit number in the dirty, enabled and reservation checks.
enum { kScale, kUV, kDir, kColor, kLoop, kFlag, kWorld, kArray, kSwitch, kBig, kTrack };

// Holds one block per test in memory of its own, together with the bindings made for it, and takes
// them down in an order that keeps the allocator and the memory valid.
class ShaderParamBlockTest : public DeviceTest {
 protected:
  // The bindings go first, as they need the device's allocator. The block is released while
  // m_memory still exists, and the base class comes last because it owns the device.
  void TearDown() override {
    for (S_SHADER_CONST_BINDING* b : m_bindings) DestroyConstantBinding(b, Allocator());
    m_bindings.clear();
    if (m_pBlock != nullptr) m_pBlock->Release();
    m_pBlock = nullptr;
    DeviceTest::TearDown();
  }

  IMemoryAllocator* Allocator() { return m_pDevice->GetDeviceAllocator(); }

  // Call it before Program, which reads the slot counts of m_pBlock, and once in a test: a second
  // call would free the memory under the first block.
  CShaderParamBlock* MakeBlock(const S_SHADER_PARAM_DESC* pDesc) {
    m_memory = std::make_unique<SBlockMemory>(CShaderParamBlock::GetSize(pDesc));
    m_pBlock = CShaderParamBlock::Construct(m_memory->get(), pDesc);
    return m_pBlock;
  }

  // A vertex (pixel) program declaring the constants, with a binding whose
  // handles for the block start at dwOffset.
  S_SHADER_CONST_BINDING* Program(bool bPixel, const std::vector<SShaderConstant>& constants,
                                  uint32_t dwOffset = 0) {
    // The program bodies ignore the declared constants, or in the pixel case read just c0. The
    // constant table handed to the assembler is what decides which parameters get a handle.
    const std::vector<uint8_t> code =
        bPixel ? plat_test::AssembleProgram("ps_2_0\nmov oC0, c0\n", constants)
               : plat_test::AssembleProgram("vs_2_0\ndcl_position v0\nmov oPos, v0\n", constants);
    // Both kinds of shader share this base, so the rest of the method needs no second path.
    CDX9ShaderConstTable* pProgram = nullptr;
    if (bPixel) pProgram = m_pDevice->CreatePixelShader(code.data(), code.size());
    else pProgram = m_pDevice->CreateVertexShader(code.data(), code.size());
    EXPECT_NE(pProgram, nullptr);
    // The slots are counted now, so for a masked block the active mask has to be set before a
    // program is made.
    const uint32_t dwSlots = bPixel ? m_pBlock->GetPixelSlotCount() : m_pBlock->GetVertexSlotCount();
    // The first dwOffset handles are left for other blocks, so the binding has that many more than
    // this block needs.
    S_SHADER_CONST_BINDING* pBinding = CreateConstantBinding(dwOffset + dwSlots, pProgram, Allocator());
    pProgram->Release();  // the binding holds the program
    EXPECT_TRUE(bPixel ? BindPixelHandles(pBinding, m_pBlock, dwOffset, ~0ull)
                       : BindVertexHandles(pBinding, m_pBlock, dwOffset, ~0ull));
    m_bindings.push_back(pBinding);
    return pBinding;
  }

  // What a commit does: send the dirty and used parameters, clear the dirty mask.
  void Commit() {
    // A dirty parameter that no program reads is skipped here, yet its bit is cleared with the
    // rest. Its value isn't lost: a full bind of a program that reads it marks it again.
    m_pBlock->Flush(m_pDevice, m_pBlock->GetDirtyMask() & m_pBlock->GetEnabledMask());
    m_pBlock->ClearDirtyMask();
  }

  // Counts the six kinds of constant upload together, so a test can state that nothing was sent
  // without knowing which kind might have been.
  size_t ConstantCalls() const {
    size_t n = 0;
    for (GfxCall c : {GfxCall::SetVertexShaderConstantF, GfxCall::SetVertexShaderConstantI,
                      GfxCall::SetVertexShaderConstantB, GfxCall::SetPixelShaderConstantF,
                      GfxCall::SetPixelShaderConstantI, GfxCall::SetPixelShaderConstantB})
      n += Log().Count(c);
    return n;
  }

  std::unique_ptr<SBlockMemory> m_memory;
  CShaderParamBlock* m_pBlock = nullptr;
  std::vector<S_SHADER_CONST_BINDING*> m_bindings;
};

// --- construction ---------------------------------------------------------------

TEST_F(ShaderParamBlockTest, ConstructionNumbersSlotsAndChoosesInlineStorage) {
  // Slots are numbered per side in parameter order, and a parameter of both sides gets one of
  // each. cColor is for pixel programs only, so it takes pixel slot 1 and leaves nLoop the next
  // vertex slot, 3.
  CShaderParamBlock* pBlock = MakeBlock(&kMixedDesc);
  ASSERT_NE(pBlock, nullptr);
  EXPECT_EQ(pBlock->GetParamCount(), 11u);
  EXPECT_EQ(pBlock->GetRefCount(), 1);
  EXPECT_EQ(pBlock->GetVertexSlotCount(), 9u);
  EXPECT_EQ(pBlock->GetPixelSlotCount(), 3u);
  // Binding 1 means that the value lies in the parameter, 0 that it still waits for outside
  // memory. The limit is 16 bytes: three bools fit, while eight ints, the matrix and the long
  // arrays don't.
  struct Expect {
    int16_t v, p;
    uint32_t binding;
  };
  const Expect kExpect[] = {{0, -1, 1}, {1, -1, 1}, {2, 0, 1}, {-1, 1, 1}, {3, -1, 1}, {4, -1, 1},
                            {5, -1, 0}, {6, 2, 0},  {7, -1, 1}, {8, -1, 0}, {-1, -1, 0}};
  static_assert(sizeof(kExpect) / sizeof(kExpect[0]) == 11);
  for (uint32_t i = 0; i < 11; ++i) {
    const S_SHADER_PARAM* p = pBlock->GetParam(i);
    EXPECT_EQ(p->nVertexSlot, kExpect[i].v) << i;
    EXPECT_EQ(p->nPixelSlot, kExpect[i].p) << i;
    EXPECT_EQ(p->dwBinding, kExpect[i].binding) << i;
    // Registers aren't known before a program is bound, so both sides start with the mark for none
    // and not with 0, which is a real register.
    EXPECT_EQ(p->dwVertexRegister, kShaderParamNoRegister);
    EXPECT_EQ(p->dwPixelRegister, kShaderParamNoRegister);
  }
  // Index 11 is one past the last parameter and gives null instead of an entry behind the array.
  EXPECT_EQ(pBlock->GetParam(11), nullptr);
  EXPECT_EQ(pBlock->GetDirtyMask(), 0u);
}

// A derived description numbers its entries after those of its base: with two entries in the base,
// its own first index must be 2.
TEST_F(ShaderParamBlockTest, ChainedChunksAppendAfterTheirBase) {
  static const S_SHADER_PARAM_ENTRY kBase[] = {{"a", kShaderParamVertex, kShaderParamFloat, 0},
                                               {"b", kShaderParamPixel, kShaderParamFloat, 0}};
  static const S_SHADER_PARAM_ENTRY kDerived[] = {{"c", kShaderParamVertex, kShaderParamFloat4, 0}};
  static const S_SHADER_PARAM_DESC kBaseDesc = {nullptr, 0, 2, kBase};
  static const S_SHADER_PARAM_DESC kDerivedDesc = {&kBaseDesc, 2, 1, kDerived};
  CShaderParamBlock* pBlock = MakeBlock(&kDerivedDesc);
  EXPECT_EQ(pBlock->GetParamCount(), 3u);
  EXPECT_STREQ(pBlock->GetEntry(0)->pName, "a");
  EXPECT_STREQ(pBlock->GetEntry(2)->pName, "c");
  // The slot is 1 and not 2, because the second base entry is for pixel programs only and takes no
  // vertex slot.
  EXPECT_EQ(pBlock->GetParam(2)->nVertexSlot, 1);
  // A handle holds the index in the block in its low byte and the index within its own chunk above
  // that. The derived entry is 2 in the block and 0 in its chunk, which gives 2; the second base
  // entry is 1 in both, which gives 1 | (1 << 8).
  EXPECT_EQ(CShaderParamBlock::FindParam(&kDerivedDesc, "c"), 2);
  EXPECT_EQ(CShaderParamBlock::FindParam(&kDerivedDesc, "b"), 1 | (1 << 8));
  EXPECT_EQ(CShaderParamBlock::FindParam(&kDerivedDesc, "zz"), -1);
}

TEST_F(ShaderParamBlockTest, DescriptionsBeyondSixtyFourParametersAreRefused) {
  // 60 + 5 makes 65 parameters, one more than the 64-bit masks have bits for. The limit applies to
  // the end of the chain, not to the five entries of this chunk.
  static const S_SHADER_PARAM_DESC kTooMany = {nullptr, 60, 5, kMixedEntries};
  SBlockMemory memory(CShaderParamBlock::GetSize(&kTooMany));
  // Both ways of making a block have to refuse, since a parameter without a bit couldn't be marked
  // or enabled.
  EXPECT_EQ(CShaderParamBlock::Construct(memory.get(), &kTooMany), nullptr);
  EXPECT_EQ(CShaderParamBlock::Create(Allocator(), &kTooMany, 0), nullptr);
}

// The test releases this block itself and keeps it out of m_pBlock, as TearDown would release it
// once more. One allocation is counted for the whole block.
TEST_F(ShaderParamBlockTest, CreatedBlockReturnsToItsAllocatorAtTheLastRelease) {
  const int32_t nBlocks = Allocator()->CountBlocks();
  CShaderParamBlock* pBlock = CShaderParamBlock::Create(Allocator(), &kMixedDesc, 256);
  ASSERT_NE(pBlock, nullptr);
  EXPECT_EQ(Allocator()->CountBlocks(), nBlocks + 1);
  EXPECT_EQ(pBlock->AddRef(), 2);
  // AddRef and Release return the new count. At 1 the memory must still be there, and only the
  // step to 0 gives it back.
  EXPECT_EQ(pBlock->Release(), 1);
  EXPECT_EQ(Allocator()->CountBlocks(), nBlocks + 1);
  EXPECT_EQ(pBlock->Release(), 0);
  EXPECT_EQ(Allocator()->CountBlocks(), nBlocks);
}

// --- setters --------------------------------------------------------------------

TEST_F(ShaderParamBlockTest, FloatSettersMarkOnlyChanges) {
  CShaderParamBlock* pBlock = MakeBlock(&kMixedDesc);
  const float v[4] = {1, 2, 3, 4};
  // Equal to v up to the last component, so only a setter that looks at four components can see a
  // difference.
  const float w[4] = {1, 2, 3, 5};
  struct Case {
    const char* name;
    // A plain function pointer is enough, because the lambdas capture nothing. They bring the
    // setters with different signatures into one table.
    uint32_t i;
    void (*set)(CShaderParamBlock*, uint32_t, const float*);
  };
  const Case kCases[] = {
      {"float", kScale, [](CShaderParamBlock* b, uint32_t i, const float* f) { b->SetFloat(i, f[0]); }},
      {"float2", kUV, [](CShaderParamBlock* b, uint32_t i, const float* f) { b->SetFloat2(i, f); }},
      {"float3", kDir, [](CShaderParamBlock* b, uint32_t i, const float* f) { b->SetCachedConstantFloat3(i, f); }},
      {"float4", kColor, [](CShaderParamBlock* b, uint32_t i, const float* f) { b->SetVector(i, f); }},
  };
  for (const Case& c : kCases) {
    c.set(pBlock, c.i, v);
    // The first write changes the zeroed value and must mark exactly its own bit. The second write
    // of the same value must leave the mask empty.
    EXPECT_EQ(pBlock->GetDirtyMask(), 1ull << c.i) << c.name;
    pBlock->ClearDirtyMask();
    c.set(pBlock, c.i, v);
    EXPECT_EQ(pBlock->GetDirtyMask(), 0u) << c.name << ": same value marked dirty";
  }
  // The float4 differs only in its last component, which the narrower kinds ignore.
  pBlock->SetVector(kColor, w);
  EXPECT_EQ(pBlock->GetDirtyMask(), 1ull << kColor);
  pBlock->ClearDirtyMask();
  pBlock->SetCachedConstantFloat3(kDir, w);
  // Three components are compared, and these are still 1, 2, 3; the 5 in the fourth place has to
  // go unnoticed.
  EXPECT_EQ(pBlock->GetDirtyMask(), 0u);
  // Int setters do not compare.
  pBlock->SetInt(kLoop, 7);
  pBlock->ClearDirtyMask();
  pBlock->SetInt(kLoop, 7);
  EXPECT_EQ(pBlock->GetDirtyMask(), 1ull << kLoop);
  // Out-of-range indices (a handle of -1) touch nothing.
  pBlock->SetVector(0xFF, v);
  // 64 is the first number without a bit in the mask, and shifting by it is undefined in C++, so
  // the index has to be checked before the bit is formed.
  pBlock->SetInt(64, 1);
  EXPECT_EQ(pBlock->GetDirtyMask(), 1ull << kLoop);
}

// SetParamValue takes a raw 32-bit word and compares it with the one held, unlike SetInt, which
// marks its parameter on each call.
TEST_F(ShaderParamBlockTest, AParameterValueAlreadyHeldInlineIsNotMarkedAgain) {
  CShaderParamBlock* pBlock = MakeBlock(&kMixedDesc);
  pBlock->SetParamValue(kLoop, 32);
  EXPECT_EQ(pBlock->GetDirtyMask(), 1ull << kLoop);
  EXPECT_EQ(pBlock->GetParam(kLoop)->value.an[0], 32);
  pBlock->ClearDirtyMask();
  pBlock->SetParamValue(kLoop, 32);
  EXPECT_EQ(pBlock->GetDirtyMask(), 0u);
  // The word is stored as it is and not converted: the bits 0x3F800000 read back as the float 1.0.
  pBlock->SetParamValue(kScale, 0x3F800000u);  // a float's bits
  EXPECT_EQ(pBlock->GetParam(kScale)->value.af[0], 1.0f);
  EXPECT_EQ(pBlock->GetDirtyMask(), 1ull << kScale);
  // An array parameter keeps its outside memory.
  std::array<float, 24 * 4> storage{};
  ASSERT_TRUE(pBlock->BindArray(kTrack, storage.data(), sizeof storage));
  pBlock->ClearDirtyMask();
  // For an array in outside memory the call must do nothing: the storage pointer stays, and the
  // mask stays clear.
  pBlock->SetParamValue(kTrack, 5);
  EXPECT_EQ(pBlock->GetParam(kTrack)->value.ext.p, storage.data());
  EXPECT_EQ(pBlock->GetDirtyMask(), 0u);
}

// A parameter has one dirty range, kept as first element and count, so marking joins two ranges
// into the smallest that covers both. [4, 6) and [2, 3) become [2, 6), and element 3 is sent along
// though nobody marked it.
TEST_F(ShaderParamBlockTest, MarkingAnArrayRangeWidensTheDirtyRange) {
  CShaderParamBlock* pBlock = MakeBlock(&kMixedDesc);
  std::array<float, 24 * 4> storage{};
  ASSERT_TRUE(pBlock->BindArray(kTrack, storage.data(), sizeof storage));
  pBlock->MarkArrayRangeDirty(kTrack, 4, 2);
  pBlock->MarkArrayRangeDirty(kTrack, 2, 1);
  const S_SHADER_PARAM* p = pBlock->GetParam(kTrack);
  EXPECT_EQ(p->dwDirtyFirst, 2u);
  EXPECT_EQ(p->dwDirtyCount, 4u);  // [2, 6)
  EXPECT_EQ(pBlock->GetDirtyMask(), 1ull << kTrack);
}

TEST_F(ShaderParamBlockTest, InlineIntArrayComparesAndClampsToItsElements) {
  CShaderParamBlock* pBlock = MakeBlock(&kMixedDesc);
  // The inline words start at 0, so writing zeros changes nothing and must not set the bit.
  const int32_t kSame[3] = {0, 0, 0};
  pBlock->SetIntArray(kSwitch, 0, 3, kSame);
  EXPECT_EQ(pBlock->GetDirtyMask(), 0u);
  const int32_t kOne[1] = {1};
  pBlock->SetIntArray(kSwitch, 1, 1, kOne);
  EXPECT_EQ(pBlock->GetDirtyMask(), 1ull << kSwitch);
  EXPECT_EQ(pBlock->GetParam(kSwitch)->value.an[1], 1);
  // Writes past the third element are cut off: the fourth inline word stays 0.
  pBlock->ClearDirtyMask();
  const int32_t kFour[4] = {5, 6, 7, 8};
  // From element 1 there is room for two of the four values: 5 and 6 are stored, 7 and 8 dropped.
  // The inline space has a fourth word, which is why an overrun would show at index 3.
  pBlock->SetIntArray(kSwitch, 1, 4, kFour);
  EXPECT_EQ(pBlock->GetParam(kSwitch)->value.an[1], 5);
  EXPECT_EQ(pBlock->GetParam(kSwitch)->value.an[2], 6);
  EXPECT_EQ(pBlock->GetParam(kSwitch)->value.an[3], 0);
  pBlock->ClearDirtyMask();
  // Element 3 is one past the last, so nothing is left after the cut and the parameter isn't
  // marked.
  pBlock->SetIntArray(kSwitch, 3, 1, kFour);
  EXPECT_EQ(pBlock->GetDirtyMask(), 0u);
}

// BindArray and BindArrayKind2 differ here in the binding kind they record. Both take a size in
// bytes and derive the element count from it.
TEST_F(ShaderParamBlockTest, BindingArraysToOutsideMemory) {
  CShaderParamBlock* pBlock = MakeBlock(&kMixedDesc);
  std::array<float, 24 * 4> storage{};
  // Parameters that fit inline stay inline.
  for (uint32_t i : {kScale, kUV, kDir, kColor, kLoop, kFlag, kSwitch})
    EXPECT_FALSE(pBlock->BindArray(i, storage.data(), 160)) << i;
  // Memory that cannot hold one element is refused.
  EXPECT_FALSE(pBlock->BindArray(kWorld, storage.data(), 63));
  EXPECT_FALSE(pBlock->BindArray(kTrack, storage.data(), 15));

  ASSERT_TRUE(pBlock->BindArray(kTrack, storage.data(), 24 * 16));
  EXPECT_EQ(pBlock->GetParam(kTrack)->dwBinding, kShaderParamExternal4);
  pBlock->MarkArrayRangeDirty(kTrack, 8, 8);
  EXPECT_EQ(pBlock->GetDirtyMask(), 1ull << kTrack);
  // Rebinding to 160 bytes leaves 10 elements and cuts the dirty range 8..16 to 8..10.
  ASSERT_TRUE(pBlock->BindArrayKind2(kTrack, storage.data(), 160));
  const S_SHADER_PARAM* p = pBlock->GetParam(kTrack);
  EXPECT_EQ(p->dwBinding, kShaderParamExternal2);
  // 160 bytes / 16 bytes per float4 = 10. If the dirty range kept its old end at 16, the next
  // flush would read past the memory.
  EXPECT_EQ(p->dwElements, 10u);
  EXPECT_EQ(p->dwDirtyFirst, 8u);
  EXPECT_EQ(p->dwDirtyCount, 2u);
  // Unbinding clears the dirty bit and restores the described element count.
  ASSERT_TRUE(pBlock->BindArray(kTrack, nullptr, 0));
  // p was fetched before the unbinding and is read after it, as the parameter stays at its place
  // in the block.
  EXPECT_EQ(p->dwBinding, kShaderParamUnbound);
  EXPECT_EQ(p->dwElements, 24u);
  EXPECT_EQ(pBlock->GetDirtyMask(), 0u);
  // Unbound parameters ignore the setters of outside data.
  const float v[4] = {1, 1, 1, 1};
  // With no memory bound there is nowhere to write and nothing to upload, so both calls have to
  // leave the dirty bit clear.
  pBlock->SetVectorRange(kTrack, 0, 1, v);
  pBlock->MarkArrayRangeDirty(kTrack, 0, 1);
  EXPECT_EQ(pBlock->GetDirtyMask(), 0u);
}

// A setter gets its range from the caller and has to cut it to the bound memory, not to the 24
// elements of the description.
TEST_F(ShaderParamBlockTest, ElementSettersStayInsideTheBoundArray) {
  CShaderParamBlock* pBlock = MakeBlock(&kMixedDesc);
  // Ten float4 bound, followed by a guard that must never be written.
  std::array<float, 11 * 4> storage{};
  storage.fill(-1.0f);
  ASSERT_TRUE(pBlock->BindArray(kTrack, storage.data(), 160));
  std::array<float, 8 * 4> values;
  values.fill(2.0f);
  // Elements 8 to 15 are asked for, and 8 and 9 exist. The dirty range is cut in the same way, to
  // a first element of 8 and a count of 2.
  pBlock->SetVectorRange(kTrack, 8, 8, values.data());
  EXPECT_EQ(storage[8 * 4], 2.0f);
  EXPECT_EQ(storage[9 * 4 + 3], 2.0f);
  EXPECT_EQ(storage[10 * 4], -1.0f) << "wrote past the bound array";
  const S_SHADER_PARAM* p = pBlock->GetParam(kTrack);
  EXPECT_EQ(p->dwDirtyFirst, 8u);
  EXPECT_EQ(p->dwDirtyCount, 2u);
  // A range wholly past the end changes nothing.
  pBlock->ClearDirtyMask();
  // The first element equals the bound count, so nothing remains after the cut. Marking an empty
  // range would still cause a needless visit at the next flush.
  pBlock->SetVectorRange(kTrack, 10, 1, values.data());
  EXPECT_EQ(pBlock->GetDirtyMask(), 0u);
  // SetArray writes from element 0 and widens the range.
  pBlock->SetArray(kTrack, kShaderParamFloat4, 2, values.data());
  EXPECT_EQ(p->dwDirtyFirst, 0u);
  // The count is 10 although two elements were written: ClearDirtyMask clears the bit but keeps
  // the range [8, 10), and joining it with [0, 2) gives [0, 10).
  EXPECT_EQ(p->dwDirtyCount, 10u);
}

TEST_F(ShaderParamBlockTest, MatrixValueGoesToItsStorageAndMarksOnlyChanges) {
  CShaderParamBlock* pBlock = MakeBlock(&kMixedDesc);
  // The numbers 5, 6, 7 stand in the last row, so storage[12] tells whether the sixteen floats
  // were copied in the order given.
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  std::array<float, 16> storage{};
  // Without bound storage the matrix has no place to go. The value is dropped, not kept for a
  // later binding.
  pBlock->SetValue(kWorld, kShaderParamMatrix, m);
  EXPECT_EQ(pBlock->GetDirtyMask(), 0u) << "no storage bound yet";
  ASSERT_TRUE(pBlock->BindArrayKind2(kWorld, storage.data(), sizeof(storage)));
  pBlock->SetValue(kWorld, kShaderParamMatrix, m);
  // The matrix is compared as well as copied: writing it changes the zeroed storage and sets the
  // bit, while the same matrix a second time leaves the mask clear.
  EXPECT_EQ(pBlock->GetDirtyMask(), 1ull << kWorld);
  EXPECT_EQ(storage[12], 5.0f);
  pBlock->ClearDirtyMask();
  pBlock->SetValue(kWorld, kShaderParamMatrix, m);
  EXPECT_EQ(pBlock->GetDirtyMask(), 0u);
  // Other kinds go through the inline setters.
  const float f = 2.5f;
  pBlock->SetValue(kScale, kShaderParamFloat, &f);
  const int32_t n = 3;
  pBlock->SetValue(kLoop, kShaderParamInt, &n);
  EXPECT_EQ(pBlock->GetDirtyMask(), (1ull << kScale) | (1ull << kLoop));
  EXPECT_EQ(pBlock->GetParam(kLoop)->value.an[0], 3);
}

// --- names ----------------------------------------------------------------------

TEST_F(ShaderParamBlockTest, FindShaderParameterTriesTheCachedHandleThenTheName) {
  static const S_SHADER_PARAM_ENTRY kBase[] = {{"a", kShaderParamVertex, kShaderParamFloat, 0},
                                               {"b", kShaderParamVertex, kShaderParamFloat, 0}};
  static const S_SHADER_PARAM_ENTRY kMore[] = {{"c", kShaderParamVertex, kShaderParamFloat, 0},
                                               {"d", kShaderParamVertex, kShaderParamFloat, 0}};
  static const S_SHADER_PARAM_DESC kBaseDesc = {nullptr, 0, 2, kBase};
  static const S_SHADER_PARAM_DESC kMoreDesc = {&kBaseDesc, 2, 2, kMore};
  CShaderParamBlock* pBlock = MakeBlock(&kMoreDesc);
  struct Case {
    int32_t handle;
    const char* name;
    int32_t expected;
  };
  // With the handle 0 | (1 << 8), index 0 is neither wanted name. Local index 1 is then tried: in
  // the newer chunk it holds the name of the third case, and in the base chunk that of the fourth.
  // An unknown name gives -1.
  const Case kCases[] = {
      {3 | (1 << 8), "d", 3 | (1 << 8)},  // cached handle still right
      {1, "d", 3 | (1 << 8)},             // stale: index 1 is "b" now, local index 0 misses, found by name
      {0 | (1 << 8), "d", 3 | (1 << 8)},  // stale index, local index 1 holds "d" in the newer chunk
      {0 | (1 << 8), "b", 1 | (1 << 8)},  // local index 1 of the base chunk
      {-1, "c", 2},                       // no cached handle
      {2, "zz", -1},
  };
  for (const Case& c : kCases) EXPECT_EQ(FindShaderParameter(pBlock, c.handle, c.name), c.expected) << c.name;
}

// --- binding and upload -------------------------------------------------------------

TEST_F(ShaderParamBlockTest, HandlesFollowTheSlotsAndRefuseShortBindings) {
  // The binding starts this block at handle 2, so a parameter's handle stands at 2 plus its vertex
  // slot. The order in which the program declares its constants has no influence.
  CShaderParamBlock* pBlock = MakeBlock(&kMixedDesc);
  S_SHADER_CONST_BINDING* pBinding =
      Program(false, {plat_test::FloatVector("vDir", 4, 1, 3), plat_test::FloatVector("fScale", 2, 1, 1)}, 2);
  const plat::ConstantHandle* h = pBinding->Handles();
  EXPECT_EQ(h[0], nullptr);  // slots of other blocks are left alone
  EXPECT_NE(h[2 + 0], nullptr);  // fScale
  EXPECT_EQ(h[2 + 1], nullptr);  // vUV: not in the program, slot still taken
  EXPECT_NE(h[2 + 2], nullptr);  // vDir
  // Program has already released its own reference, so the one left belongs to the binding.
  EXPECT_EQ(pBinding->pProgram->GetRefCount(), 1);

  // Five handles are too few for the nine vertex slots. The binding is added to m_bindings at
  // once, so that TearDown destroys it even if a check fails.
  S_SHADER_CONST_BINDING* pShort = CreateConstantBinding(5, pBinding->pProgram, Allocator());
  m_bindings.push_back(pShort);
  EXPECT_EQ(pBinding->pProgram->GetRefCount(), 2);
  EXPECT_FALSE(BindVertexHandles(pShort, pBlock, 0, ~0ull));
  // The mask 0x1F covers the first five parameters. One of them is for pixel programs only, so
  // four vertex slots are needed and five handles are enough.
  EXPECT_TRUE(BindVertexHandles(pShort, pBlock, 0, 0x1F));
  EXPECT_EQ(CountMappedRegistersFirst(pBlock, ~0ull), 9u);
  EXPECT_EQ(CountMappedRegistersSecond(pBlock, ~0ull), 3u);
  // The count follows the mask in the same way: five parameters, four vertex slots. With a full
  // mask the two functions give the slot counts of the two sides, 9 and 3.
  EXPECT_EQ(CountMappedRegistersFirst(pBlock, 0x1F), 4u);
}

TEST_F(ShaderParamBlockTest, EveryKindReachesItsRegisters) {
  CShaderParamBlock* pBlock = MakeBlock(&kMixedDesc);
  std::array<float, 16> world{};
  // Each float equals its position, so the last row read back as 12 to 15 shows that the rows were
  // sent in order and not turned into columns.
  for (int k = 0; k < 16; ++k) world[k] = static_cast<float>(k);
  ASSERT_TRUE(pBlock->BindArrayKind2(kWorld, world.data(), sizeof(world)));
  const float uv[2] = {0.5f, 0.25f};
  const float dir[3] = {1, 2, 3};
  pBlock->SetFloat(kScale, 9.0f);
  pBlock->SetFloat2(kUV, uv);
  pBlock->SetCachedConstantFloat3(kDir, dir);
  pBlock->SetInt(kLoop, 4);
  pBlock->SetInt(kFlag, 1);
  S_SHADER_CONST_BINDING* pBinding = Program(
      false, {plat_test::FloatVector("fScale", 0, 1, 1), plat_test::FloatVector("vUV", 1, 1, 2),
              plat_test::FloatVector("vDir", 2, 1, 3), IntVector("nLoop", 3), BoolScalar("bFlag", 5),
              plat_test::FloatMatrix("mWorld", 10, false)});
  // Offset 0 because the binding serves this block alone. The last argument asks for a full bind,
  // which marks each parameter the program reads.
  pBlock->BindVertexProgram(pBinding, 0, true);
  Log().Clear();
  Commit();

  std::vector<GfxLogRecord> f = Calls(GfxCall::SetVertexShaderConstantF);
  // One call for each float parameter, in parameter order. Values narrower than a register are
  // filled up with zeros to four floats.
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].a[0], 0u);
  EXPECT_EQ(f[0].f, (std::vector<float>{9, 0, 0, 0}));
  EXPECT_EQ(f[1].a[0], 1u);
  EXPECT_EQ(f[1].f, (std::vector<float>{0.5f, 0.25f, 0, 0}));
  EXPECT_EQ(f[2].f, (std::vector<float>{1, 2, 3, 0}));
  EXPECT_EQ(f[3].a[0], 10u);
  // The matrix takes four registers, c10 to c13, and goes out in a single call.
  EXPECT_EQ(f[3].a[1], 4u);
  EXPECT_EQ(std::vector<float>(f[3].f.begin() + 12, f[3].f.end()), (std::vector<float>{12, 13, 14, 15}));
  std::vector<GfxLogRecord> i = Calls(GfxCall::SetVertexShaderConstantI);
  ASSERT_EQ(i.size(), 1u);
  EXPECT_EQ(i[0].a[0], 3u);
  EXPECT_EQ(i[0].i[0], 4);
  std::vector<GfxLogRecord> b = Calls(GfxCall::SetVertexShaderConstantB);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].a[0], 5u);
  EXPECT_EQ(b[0].i, (std::vector<int32_t>{1}));

  // Nothing changed: nothing is sent.
  Log().Clear();
  // Only comparing setters are repeated here. SetInt would mark its parameter even with the same
  // value, and the check for no calls would fail.
  pBlock->SetFloat(kScale, 9.0f);
  pBlock->SetFloat2(kUV, uv);
  pBlock->SetValue(kWorld, kShaderParamMatrix, world.data());
  Commit();
  EXPECT_EQ(ConstantCalls(), 0u);
}

TEST_F(ShaderParamBlockTest, ArrayUploadIsLimitedToDeclaredAndDirtyElements) {
  CShaderParamBlock* pBlock = MakeBlock(&kMixedDesc);
  std::array<float, 32 * 4> values{};
  // The integer division gives the components of element n the value n, so the first float of an
  // upload tells which element it came from.
  for (size_t k = 0; k < values.size(); ++k) values[k] = static_cast<float>(k / 4);
  ASSERT_TRUE(pBlock->BindArray(kArray, values.data(), sizeof(values)));
  pBlock->MarkArrayRangeDirty(kArray, 0, 32);

  // The first program declares 4 of the 32 elements at c10: 4 are sent.
  S_SHADER_CONST_BINDING* pFour = Program(false, {plat_test::FloatVector("vArray", 10, 4)});
  pBlock->BindVertexProgram(pFour, 0, true);
  // The register is stored with its register set in the upper 16 bits, 2 for the float registers,
  // and the index in the lower 16, here 10.
  EXPECT_EQ(pBlock->GetParam(kArray)->dwVertexRegister, 2u * 65536u + 10u);
  Log().Clear();
  Commit();
  std::vector<GfxLogRecord> f = Calls(GfxCall::SetVertexShaderConstantF);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].a[0], 10u);
  EXPECT_EQ(f[0].a[1], 4u);

  // A program declaring 16 at the same register receives elements 4 to 16 only.
  S_SHADER_CONST_BINDING* pSixteen = Program(false, {plat_test::FloatVector("vArray", 10, 16)});
  // This bind is not a full one. The register is unchanged and elements 0 to 3 have been sent
  // already, so only what the longer declaration adds is marked, 16 - 4 = 12 elements from element
  // 4 on.
  pBlock->BindVertexProgram(pSixteen, 0, false);
  const S_SHADER_PARAM* p = pBlock->GetParam(kArray);
  EXPECT_EQ(p->dwDirtyFirst, 4u);
  EXPECT_EQ(p->dwDirtyCount, 12u);
  Log().Clear();
  Commit();
  f = Calls(GfxCall::SetVertexShaderConstantF);
  ASSERT_EQ(f.size(), 1u);
  // The start register moves with the first dirty element: c10 + 4 = c14.
  EXPECT_EQ(f[0].a[0], 14u);
  EXPECT_EQ(f[0].a[1], 12u);
  EXPECT_EQ(f[0].f[0], 4.0f);
  EXPECT_EQ(f[0].f.back(), 15.0f);

  // Binding the same program again sends nothing; a full rebind sends all 16.
  pBlock->BindVertexProgram(pSixteen, 0, false);
  Log().Clear();
  Commit();
  EXPECT_EQ(ConstantCalls(), 0u);
  // A full bind doesn't rely on what was sent before, as the registers may have been overwritten
  // by another program meanwhile.
  pBlock->BindVertexProgram(pSixteen, 0, true);
  Commit();
  f = Calls(GfxCall::SetVertexShaderConstantF);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].a[0], 10u);
  EXPECT_EQ(f[0].a[1], 16u);

  // Only the dirty prefix is sent: elements up to the end of the range.
  Log().Clear();
  const float v[4] = {7, 7, 7, 7};
  // The commit before has emptied the dirty range, so this write marks element 2 alone and a
  // single register is sent, c10 + 2 = c12.
  pBlock->SetVectorRange(kArray, 2, 1, v);
  Commit();
  f = Calls(GfxCall::SetVertexShaderConstantF);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].a[0], 12u);
  EXPECT_EQ(f[0].a[1], 1u);
  EXPECT_EQ(f[0].f[0], 7.0f);
}

TEST_F(ShaderParamBlockTest, ArrayLargerInProgramThanInMemoryIsCutToTheMemory) {
  CShaderParamBlock* pBlock = MakeBlock(&kMixedDesc);
  // Three sizes meet here: 32 elements described, 10 in memory, and 4 or later 32 declared by the
  // program. An upload may use no more than the smallest.
  std::array<float, 10 * 4> values{};
  ASSERT_TRUE(pBlock->BindArray(kArray, values.data(), sizeof(values)));
  S_SHADER_CONST_BINDING* pFour = Program(false, {plat_test::FloatVector("vArray", 0, 4)});
  pBlock->BindVertexProgram(pFour, 0, true);
  Commit();
  // Growing to 32 declared elements in the same register marks only what the memory holds.
  S_SHADER_CONST_BINDING* pAll = Program(false, {plat_test::FloatVector("vArray", 0, 32)});
  pBlock->BindVertexProgram(pAll, 0, false);
  EXPECT_EQ(pBlock->GetParam(kArray)->dwDirtyFirst, 4u);
  // The memory ends at 10, so 10 - 4 = 6 elements are marked and not the 28 that the program would
  // take. Sending more would read past the array.
  EXPECT_EQ(pBlock->GetParam(kArray)->dwDirtyCount, 6u);
  Log().Clear();
  Commit();
  std::vector<GfxLogRecord> f = Calls(GfxCall::SetVertexShaderConstantF);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].a[0], 4u);
  EXPECT_EQ(f[0].a[1], 6u);
}

TEST_F(ShaderParamBlockTest, InlineBoolArrayChangeIsSent) {
  CShaderParamBlock* pBlock = MakeBlock(&kMixedDesc);
  S_SHADER_CONST_BINDING* pBinding = Program(false, {BoolScalar("bSwitch", 2, 3)});
  pBlock->BindVertexProgram(pBinding, 0, true);
  // Sends what the full bind has marked, so the upload checked below comes from the one changed
  // element.
  Commit();
  Log().Clear();
  const int32_t kOn[1] = {1};
  // Element 2 of an array declared at b2 goes to b4. One register is sent and not three, so an
  // inline array keeps a dirty range as well.
  pBlock->SetIntArray(kSwitch, 2, 1, kOn);
  Commit();
  std::vector<GfxLogRecord> b = Calls(GfxCall::SetVertexShaderConstantB);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].a[0], 4u);
  EXPECT_EQ(b[0].i, (std::vector<int32_t>{1}));
}

TEST_F(ShaderParamBlockTest, EnabledMaskFollowsBothPrograms) {
  CShaderParamBlock* pBlock = MakeBlock(&kMixedDesc);
  S_SHADER_CONST_BINDING* pVertex = Program(false, {plat_test::FloatVector("vDir", 0, 1, 3)});
  S_SHADER_CONST_BINDING* pPixel = Program(true, {plat_test::FloatVector("cColor", 1)});
  pBlock->BindVertexProgram(pVertex, 0, true);
  pBlock->BindPixelProgram(pPixel, 0, true);
  // A parameter is enabled if at least one of the two programs reads it. vDir has a slot on both
  // sides, and the vertex program is enough to enable it.
  EXPECT_EQ(pBlock->GetEnabledMask(), (1ull << kDir) | (1ull << kColor));
  EXPECT_EQ(pBlock->GetVertexProgram(), pVertex->pProgram);
  EXPECT_EQ(pBlock->GetPixelProgram(), pPixel->pProgram);
  // A value set while no program reads it is sent once one that reads it is bound.
  const float c[4] = {1, 0, 0, 1};
  // A null binding takes the pixel side away. cColor loses its bit, while vDir keeps its own
  // through the vertex program.
  pBlock->BindPixelProgram(nullptr, 0, true);
  EXPECT_EQ(pBlock->GetEnabledMask(), 1ull << kDir);
  EXPECT_EQ(pBlock->GetPixelProgram(), nullptr);
  pBlock->SetVector(kColor, c);
  Log().Clear();
  Commit();
  EXPECT_EQ(Log().Count(GfxCall::SetPixelShaderConstantF), 0u);
  // The commit above cleared the dirty bit of cColor without sending it. The full bind marks the
  // parameter again, so the value set in between arrives now.
  pBlock->BindPixelProgram(pPixel, 0, true);
  Commit();
  std::vector<GfxLogRecord> f = Calls(GfxCall::SetPixelShaderConstantF);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].a[0], 1u);
  EXPECT_EQ(f[0].f, (std::vector<float>{1, 0, 0, 1}));
  // An offset at or past the handle count unbinds the side too.
  pBlock->BindVertexProgram(pVertex, pVertex->dwHandleCount, true);
  EXPECT_EQ(pBlock->GetEnabledMask(), 1ull << kColor);
  // The handle and the register are cleared together, since a register left from the old program
  // would make a later partial bind believe that the value is already in place.
  EXPECT_EQ(pBlock->GetParam(kDir)->hVertex, nullptr);
  EXPECT_EQ(pBlock->GetParam(kDir)->dwVertexRegister, kShaderParamNoRegister);
}

TEST_F(ShaderParamBlockTest, FlushSidesAndMarkAllDirty) {
  CShaderParamBlock* pBlock = MakeBlock(&kMixedDesc);
  std::array<float, 32 * 4> values{};
  // The array has room for 32 elements, but only 8 are bound, which is fewer than the 12 that the
  // pixel program declares.
  ASSERT_TRUE(pBlock->BindArray(kArray, values.data(), 8 * 16));  // 8 elements in memory
  S_SHADER_CONST_BINDING* pVertex = Program(false, {plat_test::FloatVector("vArray", 0, 4)});
  S_SHADER_CONST_BINDING* pPixel = Program(true, {plat_test::FloatVector("vArray", 2, 12)});
  pBlock->BindVertexProgram(pVertex, 0, true);
  pBlock->BindPixelProgram(pPixel, 0, true);
  Commit();
  // After the commit the dirty range is empty. MarkAllDirty has to set the range again together
  // with the bit, and it takes the bound count of 8, not the described 32.
  pBlock->MarkAllDirty();
  const S_SHADER_PARAM* p = pBlock->GetParam(kArray);
  EXPECT_EQ(p->dwDirtyFirst, 0u);
  EXPECT_EQ(p->dwDirtyCount, 8u) << "limited to the bound elements";
  Log().Clear();
  // Sends the pixel side alone. The program declares 12 elements from c2 and the memory holds 8,
  // so 8 registers go out.
  pBlock->FlushPixel(m_pDevice, pBlock->GetDirtyMask());
  EXPECT_EQ(Log().Count(GfxCall::SetVertexShaderConstantF), 0u);
  std::vector<GfxLogRecord> f = Calls(GfxCall::SetPixelShaderConstantF);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].a[0], 2u);
  EXPECT_EQ(f[0].a[1], 8u);
  // One flush sends the same dirty range to both sides.
  pBlock->MarkAllDirty();
  Log().Clear();
  // The range may be emptied only after both sides are served. If the vertex side emptied it, the
  // pixel program would keep old values.
  pBlock->Flush(m_pDevice, pBlock->GetDirtyMask());
  EXPECT_EQ(Log().Count(GfxCall::SetVertexShaderConstantF), 1u);
  EXPECT_EQ(Log().Count(GfxCall::SetPixelShaderConstantF), 1u);
}

TEST_F(ShaderParamBlockTest, ManagedParametersAreMarkedButLeftToTheirOwner) {
  CShaderParamBlock* pBlock = MakeBlock(&kMixedDesc);
  // A managed array is uploaded by someone else. The block does its bookkeeping but must not send
  // it, as it has no memory for this parameter.
  pBlock->SetManagedBinding(kArray);
  S_SHADER_CONST_BINDING* pBinding = Program(false, {plat_test::FloatVector("vArray", 0, 8)});
  pBlock->BindVertexProgram(pBinding, 0, true);
  // The owner learns from the dirty bit and the declared count that it must send the array.
  EXPECT_EQ(pBlock->GetDirtyMask(), 1ull << kArray);
  EXPECT_EQ(pBlock->GetParam(kArray)->dwVertexDeclared, 8u);
  Log().Clear();
  // The parameter is dirty and enabled, so without the managed binding Commit would have a reason
  // to send it.
  Commit();
  EXPECT_EQ(ConstantCalls(), 0u);
}

// --- masked blocks ------------------------------------------------------------------

TEST_F(ShaderParamBlockTest, MaskedBlockNumbersAndSendsOnlyActiveParameters) {
  // The block goes on reading the description, and the entries point into the strings, so both are
  // static and outlast the block. The strings aren't moved after c_str() is taken.
  static S_SHADER_PARAM_ENTRY entries[33];
  static std::string names[33];
  for (uint32_t i = 0; i < 33; ++i) {
    // Formatted into a buffer: g++ 12 at -O3 warns falsely (-Wrestrict) on building
    // this string from pieces.
    char szName[16];
    std::snprintf(szName, sizeof(szName), "s%u", i);
    names[i] = szName;
    // 33 parameters put the last one at bit 32, which a mask cut to 32 bits would lose. Parameter
    // 5 is for pixel programs only, so the two sides number differently.
    entries[i] = {names[i].c_str(), i == 5 ? kShaderParamPixel : kShaderParamVertex | kShaderParamPixel,
                  kShaderParamFloat4, 0};
  }
  static const S_SHADER_PARAM_DESC kDesc = {nullptr, 0, 33, entries};
  // A masked block has a size function of its own, and the memory must be measured with the one
  // that belongs to ConstructMasked.
  m_memory = std::make_unique<SBlockMemory>(CShaderParamBlock::GetMaskedSize(&kDesc));
  CShaderParamBlock* pBlock = CShaderParamBlock::ConstructMasked(m_memory->get(), &kDesc);
  m_pBlock = pBlock;
  ASSERT_NE(pBlock, nullptr);
  EXPECT_TRUE(pBlock->IsMasked());
  // No parameter is active yet, so no slot is given out. SetActiveMask has to come before handles
  // are bound.
  EXPECT_EQ(pBlock->GetVertexSlotCount(), 0u);

  // Bits past the 33 parameters name nothing and are dropped.
  pBlock->SetActiveMask((1ull << 0) | (1ull << 5) | (1ull << 32) | (1ull << 63));
  EXPECT_EQ(pBlock->GetActiveMask(), (1ull << 0) | (1ull << 5) | (1ull << 32));
  EXPECT_EQ(pBlock->GetParam(0)->nVertexSlot, 0);
  EXPECT_EQ(pBlock->GetParam(5)->nVertexSlot, -1);
  // Slots count only active parameters. Of 0, 5 and 32 the vertex side takes 0 and 32, which
  // become slots 0 and 1, and the pixel side takes the three as slots 0, 1 and 2.
  EXPECT_EQ(pBlock->GetParam(32)->nVertexSlot, 1);
  EXPECT_EQ(pBlock->GetParam(0)->nPixelSlot, 0);
  EXPECT_EQ(pBlock->GetParam(5)->nPixelSlot, 1);
  EXPECT_EQ(pBlock->GetParam(32)->nPixelSlot, 2);
  EXPECT_EQ(pBlock->GetParam(1)->nVertexSlot, -1);
  EXPECT_EQ(pBlock->GetVertexSlotCount(), 2u);
  EXPECT_EQ(pBlock->GetPixelSlotCount(), 3u);

  S_SHADER_CONST_BINDING* pBinding = Program(
      false, {plat_test::FloatVector("s0", 0), plat_test::FloatVector("s1", 1), plat_test::FloatVector("s32", 2)});
  // The program declares three constants, but the handles follow the active vertex slots. s1 is
  // not active and gets none.
  EXPECT_EQ(pBinding->dwHandleCount, 2u);
  pBlock->BindVertexProgram(pBinding, 0, true);
  EXPECT_EQ(pBlock->GetEnabledMask(), (1ull << 0) | (1ull << 32));
  const float v[4] = {3, 3, 3, 3};
  for (uint32_t i : {0u, 1u, 32u}) pBlock->SetVector(i, v);
  Log().Clear();
  // The whole dirty mask is passed, without the enabled mask that Commit adds, so Flush itself has
  // to skip s1.
  pBlock->Flush(m_pDevice, pBlock->GetDirtyMask());  // s1 is dirty but not active
  std::vector<GfxLogRecord> f = Calls(GfxCall::SetVertexShaderConstantF);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].a[0], 0u);
  EXPECT_EQ(f[1].a[0], 2u);

  // A parameter that stays active keeps its register; a newly active one has none.
  pBlock->SetActiveMask((1ull << 0) | (1ull << 1));
  EXPECT_EQ(pBlock->GetParam(0)->dwVertexRegister, 2u * 65536u);
  EXPECT_EQ(pBlock->GetParam(1)->dwVertexRegister, kShaderParamNoRegister);
  // s1 now has vertex slot 1, which s32 held before. Slots are numbered anew with each mask and
  // aren't fixed to a parameter.
  EXPECT_EQ(pBlock->GetParam(1)->nVertexSlot, 1);
  // Handle 1 of the binding still names the constant of s32, so the handles have to be looked up
  // again before the program is bound. Otherwise s1 would be sent to the register of s32.
  ASSERT_TRUE(BindVertexHandles(pBinding, pBlock, 0, ~0ull));
  pBlock->BindVertexProgram(pBinding, 0, true);
  EXPECT_EQ(pBlock->GetEnabledMask(), (1ull << 0) | (1ull << 1));
  EXPECT_EQ(pBlock->GetParam(1)->dwVertexRegister, 2u * 65536u + 1u);
  // Leaving the mask drops the enabled bit at the next binding; coming back resets the register.
  pBlock->SetActiveMask(1ull << 1);
  pBlock->BindVertexProgram(nullptr, 0, true);
  // Nothing is enabled, since the vertex side is gone and no pixel program was bound.
  EXPECT_EQ(pBlock->GetEnabledMask(), 0u);
  pBlock->SetActiveMask((1ull << 0) | (1ull << 1));
  // s0 left the mask and came back, so its old register no longer counts and the next bind has to
  // set it.
  EXPECT_EQ(pBlock->GetParam(0)->dwVertexRegister, kShaderParamNoRegister);
}

// --- register reservation ----------------------------------------------------------------

TEST_F(ShaderParamBlockTest, RegisterReservationFindsCollisions) {
  // Reserving compares the registers a program wants with those already taken. It returns -1 if
  // everything fits and otherwise the index of the first parameter that doesn't.
  CShaderParamBlock* pBlock = MakeBlock(&kMixedDesc);
  std::array<float, 32 * 16> storage{};
  ASSERT_TRUE(pBlock->BindArray(kArray, storage.data(), 32 * 16));
  S_SHADER_REGISTER_USAGE usage{};
  S_SHADER_CONST_BINDING* pBinding = Program(
      false, {plat_test::FloatVector("fScale", 0, 1, 1), plat_test::FloatVector("vArray", 4, 4),
              plat_test::FloatMatrix("mWorld", 8, false), BoolScalar("bFlag", 3)});
  EXPECT_EQ(pBlock->ReserveVertexRegisters(pBinding, 0, &usage), -1);
  // One bit for each register: c0 gives 0x1, the four elements from c4 give 0xF0, and the matrix
  // in c8 to c11 gives 0xF00. Bools are counted apart, and b3 gives 0x8.
  EXPECT_EQ(usage.adwFloat[0], 0x1u | 0xF0u | 0xF00u);
  EXPECT_EQ(usage.dwBool, 0x8u);
  EXPECT_EQ(pBlock->GetParam(kArray)->dwVertexRegister, 2u * 65536u + 4u);
  // Four elements are reserved, as declared by the program, although 32 are bound.
  EXPECT_EQ(pBlock->GetParam(kArray)->dwVertexDeclared, 4u);

  // Reserving the same program again fits: its parameters keep their registers.
  EXPECT_EQ(pBlock->ReserveVertexRegisters(pBinding, 0, &usage), -1);

  // A second block whose float lands on an occupied register is refused at that parameter.
  static const S_SHADER_PARAM_ENTRY kOther[] = {{"x", kShaderParamVertex, kShaderParamFloat4, 0},
                                                {"y", kShaderParamVertex, kShaderParamFloat4, 0}};
  static const S_SHADER_PARAM_DESC kOtherDesc = {nullptr, 0, 2, kOther};
  SBlockMemory memory(CShaderParamBlock::GetSize(&kOtherDesc));
  CShaderParamBlock* pOther = CShaderParamBlock::Construct(memory.get(), &kOtherDesc);
  const std::vector<uint8_t> code = plat_test::AssembleProgram(
      "vs_2_0\ndcl_position v0\nmov oPos, v0\n", {plat_test::FloatVector("x", 20), plat_test::FloatVector("y", 9)});
  // Built by hand because Program works with the slots of m_pBlock, and this binding is for the
  // second block.
  CDX9HLVertexShader* pProgram = m_pDevice->CreateVertexShader(code.data(), code.size());
  ASSERT_NE(pProgram, nullptr);
  S_SHADER_CONST_BINDING* pOtherBinding = CreateConstantBinding(2, pProgram, Allocator());
  pProgram->Release();
  m_bindings.push_back(pOtherBinding);
  ASSERT_TRUE(BindVertexHandles(pOtherBinding, pOther, 0, ~0ull));
  // The first parameter wants c20, which is free. The second wants c9, which lies inside the
  // matrix at c8 to c11, so index 1 comes back.
  EXPECT_EQ(pOther->ReserveVertexRegisters(pOtherBinding, 0, &usage), 1);
  EXPECT_EQ(pOther->GetParam(0)->dwVertexRegister, 2u * 65536u + 20u) << "the fitting one was placed";

  // Growth into a register that another parameter of the block holds is refused.
  S_SHADER_CONST_BINDING* pGrown = Program(false, {plat_test::FloatVector("vArray", 4, 6),
                                                   plat_test::FloatMatrix("mWorld", 8, false)});
  S_SHADER_REGISTER_USAGE fresh{};
  // Six elements from c4 reach c9 and meet the matrix at c8. The usage record is fresh, so the
  // collision is found from the registers that the block's own parameters hold.
  EXPECT_EQ(pBlock->ReserveVertexRegisters(pGrown, 0, &fresh), kArray);
  // A register that moved is refused as well.
  S_SHADER_CONST_BINDING* pMoved = Program(false, {plat_test::FloatVector("vArray", 40, 4)});
  S_SHADER_REGISTER_USAGE fresh2{};
  // c40 is free in the fresh record, and the reservation still fails: the array is held at c4, and
  // a parameter keeps the register it was first given.
  EXPECT_EQ(pBlock->ReserveVertexRegisters(pMoved, 0, &fresh2), kArray);
}

}  // namespace
}  // namespace zeb2
