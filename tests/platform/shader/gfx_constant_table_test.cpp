/*
 * Checks how a constant table taken from an assembled shader program turns values set by handle
 * into register writes. The tests assemble a short program together with a hand-made list of
 * constants, create a CConstantTable from the bytes and look up handles by name or index. Values
 * then go through the table's setters into a recording sink, which stores them in register files
 * filled with a marker and logs the calls. A test can so check three things: which registers
 * changed, which stayed alone, and how many calls it took.
 */
#include "platform/shader/gfx_constant_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/shader_assembler.h"

namespace {

using plat::CConstantTable;
using plat::ConstantHandle;
using plat::HRESULT;
using plat::S_CONSTANT_DESC;
using plat_test::AssembleProgram;
using plat_test::FloatMatrix;
using plat_test::FloatVector;
using plat_test::SShaderConstant;

// Keeps a register file per stage and set, and the calls that wrote it.
class CRecordingSink : public plat::IShaderConstantSink {
public:
    // One entry per call that reached the sink. start and count are in registers, not in single
    // values, so a whole float4x4 is a count of 4.
    struct Call {
        bool bVertex;
        char set;  // 'F', 'I', 'B'
        uint32_t start;
        uint32_t count;
    };

    // The six entry points differ only in stage and register set. They pass the stage on as a
    // flag, true for vertex, to one writer per set.
    HRESULT SetVertexShaderConstantF(uint32_t s, const float* p, uint32_t n) override { return F(true, s, p, n); }
    HRESULT SetVertexShaderConstantI(uint32_t s, const int32_t* p, uint32_t n) override { return I(true, s, p, n); }
    HRESULT SetVertexShaderConstantB(uint32_t s, const int32_t* p, uint32_t n) override { return B(true, s, p, n); }
    HRESULT SetPixelShaderConstantF(uint32_t s, const float* p, uint32_t n) override { return F(false, s, p, n); }
    HRESULT SetPixelShaderConstantI(uint32_t s, const int32_t* p, uint32_t n) override { return I(false, s, p, n); }
    HRESULT SetPixelShaderConstantB(uint32_t s, const int32_t* p, uint32_t n) override { return B(false, s, p, n); }

    // A register is four floats in a row: register 2 is elements 8 to 11. The index is not
    // checked, so r must stay below 256.
    std::vector<float> RegF(uint32_t r, bool bVertex = true) const {
        const auto& f = bVertex ? m_vsF : m_psF;
        return {f[r * 4], f[r * 4 + 1], f[r * 4 + 2], f[r * 4 + 3]};
    }
    std::vector<int32_t> RegI(uint32_t r) const { return {m_vsI[r * 4], m_vsI[r * 4 + 1], m_vsI[r * 4 + 2], m_vsI[r * 4 + 3]}; }
    // A bool register holds one value, so the index is not multiplied by 4.
    int32_t RegB(uint32_t r) const { return m_vsB[r]; }
    // Registers are filled with this marker first, so untouched ones show.
    static constexpr float kUntouched = -999.0f;

    std::vector<Call> calls;

private:
    // Logs the call, then copies n * 4 floats: start 4 and count 3 fill elements 16 to 27. at()
    // throws when a write runs past register 255, which gtest reports as a failure.
    HRESULT F(bool bVertex, uint32_t s, const float* p, uint32_t n) {
        calls.push_back({bVertex, 'F', s, n});
        auto& f = bVertex ? m_vsF : m_psF;
        for (uint32_t k = 0; k < n * 4; ++k) f.at(s * 4 + k) = p[k];
        return plat::D3D_OK;
    }
    // Ints of both stages go into the file that RegI reads, so the stage of such a write shows
    // only in calls. B does the same for bools.
    HRESULT I(bool bVertex, uint32_t s, const int32_t* p, uint32_t n) {
        calls.push_back({bVertex, 'I', s, n});
        for (uint32_t k = 0; k < n * 4; ++k) m_vsI.at(s * 4 + k) = p[k];
        return plat::D3D_OK;
    }
    HRESULT B(bool bVertex, uint32_t s, const int32_t* p, uint32_t n) {
        calls.push_back({bVertex, 'B', s, n});
        // n values, not n * 4: a bool register has a single component.
        for (uint32_t k = 0; k < n; ++k) m_vsB.at(s + k) = p[k];
        return plat::D3D_OK;
    }

    // 256 float registers of four components per stage. The int and bool files have 16 registers
    // and use -99 as their marker.
    std::vector<float> m_vsF = std::vector<float>(256 * 4, kUntouched);
    std::vector<float> m_psF = std::vector<float>(256 * 4, kUntouched);
    std::vector<int32_t> m_vsI = std::vector<int32_t>(16 * 4, -99);
    std::vector<int32_t> m_vsB = std::vector<int32_t>(16, -99);
};

using Reg = std::vector<float>;
// Short form for the expected rows, where it stands for a component nobody wrote.
constexpr float U = CRecordingSink::kUntouched;

// m[row][column] = 10 × row + column, so any transposition shows.
std::vector<float> CountingMatrix(float base = 0.0f) {
    // Stored row after row. base tells the matrices of an array apart: row 2, column 1 is 21 with
    // base 0 and 121 with base 100.
    std::vector<float> m(16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r * 4 + c] = base + 10.0f * r + c;
    return m;
}

// The source shared by the vertex tests. The constants a test declares need not match the
// registers read here: the struct test places its own at 10 to 14, which no instruction uses.
const char* const kVsSource =
    "vs_2_0\n"
    "dcl_position v0\n"
    "m4x4 oPos, v0, c0\n"
    "mov oT0, c4\n"
    "add oT1, c5, c6\n"
    "add oT2, c7, c8\n";

// The program's bytes are gone when this returns, so the table must not depend on them afterwards.
// A failed creation is reported with its reason, but null is still returned, so callers assert on
// the result.
std::unique_ptr<CConstantTable> VertexTable(const std::vector<SShaderConstant>& constants) {
    const std::vector<uint8_t> code = AssembleProgram(kVsSource, constants);
    std::string why;
    std::unique_ptr<CConstantTable> table = CConstantTable::Create(code.data(), code.size(), &why);
    EXPECT_NE(table, nullptr) << why;
    return table;
}

TEST(GfxConstantTable, DescribesConstantsOfAVertexProgram) {
    const auto table = VertexTable({FloatMatrix("mW2P", 0, true), FloatVector("v", 4, 3)});
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetStage(), plat::EShaderStage::Vertex);
    // The version token of vs_2_0: the high word 0xFFFE marks a vertex program, the low word holds
    // major 2 and minor 0.
    EXPECT_EQ(table->GetVersion(), 0xFFFE0200u);
    ASSERT_EQ(table->GetConstantCount(), 2u);

    const ConstantHandle hMatrix = table->GetConstantByName(nullptr, "mW2P");
    const ConstantHandle hVector = table->GetConstantByName(nullptr, "v");
    ASSERT_NE(hMatrix, nullptr);
    ASSERT_NE(hVector, nullptr);
    // Index and name lead to the same handle, so handles can be compared directly.
    EXPECT_EQ(table->GetConstant(nullptr, 0), hMatrix);
    EXPECT_EQ(table->GetConstant(nullptr, 1), hVector);
    // An index past the last constant, a name in the wrong case and a null name each give a null
    // handle, not an error.
    EXPECT_EQ(table->GetConstant(nullptr, 2), nullptr);
    EXPECT_EQ(table->GetConstantByName(nullptr, "mw2p"), nullptr);
    EXPECT_EQ(table->GetConstantByName(nullptr, nullptr), nullptr);

    S_CONSTANT_DESC d;
    uint32_t count = 0;
    ASSERT_EQ(table->GetConstantDesc(hMatrix, &d, &count), plat::D3D_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(d.Name, "mW2P");
    EXPECT_EQ(d.RegisterSet, plat::D3DXRS_FLOAT4);
    EXPECT_EQ(d.RegisterIndex, 0u);
    EXPECT_EQ(d.RegisterCount, 4u);
    // The true passed to FloatMatrix makes the matrix column-major, which shows here as the class.
    EXPECT_EQ(d.Class, plat::D3DXPC_MATRIX_COLUMNS);
    EXPECT_EQ(d.Type, plat::D3DXPT_FLOAT);
    EXPECT_EQ(d.Rows, 4u);
    EXPECT_EQ(d.Columns, 4u);
    EXPECT_EQ(d.Elements, 1u);
    // 4 rows of 4 columns of 4-byte floats: 64 bytes.
    EXPECT_EQ(d.Bytes, 64u);

    // The count is optional; null is accepted for it.
    ASSERT_EQ(table->GetConstantDesc(hVector, &d, nullptr), plat::D3D_OK);
    EXPECT_STREQ(d.Name, "v");
    EXPECT_EQ(d.RegisterSet, plat::D3DXRS_FLOAT4);
    EXPECT_EQ(d.RegisterIndex, 4u);
    // Three elements starting at register 4, one register each, so 4 to 6.
    EXPECT_EQ(d.RegisterCount, 3u);
    EXPECT_EQ(d.Class, plat::D3DXPC_VECTOR);
    EXPECT_EQ(d.Elements, 3u);
    // 3 elements of 4 floats of 4 bytes: 48.
    EXPECT_EQ(d.Bytes, 48u);
}

TEST(GfxConstantTable, MatricesAreTransposedOnlyWhenColumnMajor) {
    const auto table = VertexTable({FloatMatrix("mCol", 0, true), FloatMatrix("mRow", 4, false)});
    ASSERT_NE(table, nullptr);
    CRecordingSink sink;
    const std::vector<float> m = CountingMatrix();
    // Both constants get the same row-by-row matrix, so a difference in the registers can only
    // come from their declared class.
    ASSERT_EQ(table->SetMatrix(&sink, table->GetConstantByName(nullptr, "mCol"), m.data()), plat::D3D_OK);
    ASSERT_EQ(table->SetMatrix(&sink, table->GetConstantByName(nullptr, "mRow"), m.data()), plat::D3D_OK);
    // Column-major: register k holds column k.
    EXPECT_EQ(sink.RegF(0), (Reg{0, 10, 20, 30}));
    // Register 3 takes element 3 of each row: 3, 13, 23, 33.
    EXPECT_EQ(sink.RegF(3), (Reg{3, 13, 23, 33}));
    // Row-major: register 4 + k holds row k.
    EXPECT_EQ(sink.RegF(4), (Reg{0, 1, 2, 3}));
    EXPECT_EQ(sink.RegF(7), (Reg{30, 31, 32, 33}));
    // One block of four registers per matrix, not one call per register.
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[0].start, 0u);
    EXPECT_EQ(sink.calls[0].count, 4u);
    EXPECT_TRUE(sink.calls[0].bVertex);
}

TEST(GfxConstantTable, SmallerMatricesUseTheirRowsAndColumns) {
    // float4x3 column-major takes three registers of four rows; float3x4
    // row-major three registers of four columns.
    const auto table = VertexTable({FloatMatrix("m43", 0, true, 4, 3), FloatMatrix("m34", 3, false, 3, 4)});
    ASSERT_NE(table, nullptr);
    CRecordingSink sink;
    const std::vector<float> m = CountingMatrix();
    // The source keeps its 4x4 layout whatever the constant's size: the next row is always four
    // floats on, and the parts the constant lacks are skipped.
    table->SetMatrix(&sink, table->GetConstantByName(nullptr, "m43"), m.data());
    table->SetMatrix(&sink, table->GetConstantByName(nullptr, "m34"), m.data());
    EXPECT_EQ(sink.RegF(0), (Reg{0, 10, 20, 30}));
    // The last of the three columns. Column 3, with 3, 13, 23 and 33, is never written.
    EXPECT_EQ(sink.RegF(2), (Reg{2, 12, 22, 32}));
    EXPECT_EQ(sink.RegF(3), (Reg{0, 1, 2, 3}));
    EXPECT_EQ(sink.RegF(5), (Reg{20, 21, 22, 23}));
    // m34 starts at 3 and takes three registers, so 6 is the first one past its end.
    EXPECT_EQ(sink.RegF(6), (Reg{U, U, U, U}));
}

TEST(GfxConstantTable, WritesAreClippedToTheConstantsRegisters) {
    // A float4x4 whose last column the program never reads keeps 3 registers;
    // the vector array declares 3 elements.
    SShaderConstant trimmed = FloatMatrix("mTrim", 0, true);
    // The declared count, not the 4x4 shape, limits the write. The matrix is column-major, so what
    // falls away is column 3.
    trimmed.dwRegisterCount = 3;
    const auto table = VertexTable({trimmed, FloatVector("v", 4, 3), FloatMatrix("mArr", 8, false, 4, 4, 2)});
    ASSERT_NE(table, nullptr);
    CRecordingSink sink;
    const std::vector<float> m = CountingMatrix();
    table->SetMatrix(&sink, table->GetConstantByName(nullptr, "mTrim"), m.data());
    EXPECT_EQ(sink.RegF(2), (Reg{2, 12, 22, 32}));
    EXPECT_EQ(sink.RegF(3), (Reg{U, U, U, U}));

    const float vectors[5 * 4] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
    // Five vectors are offered to three elements. Registers 4 to 6 get the first three and the
    // rest is dropped without touching 7.
    table->SetVectorArray(&sink, table->GetConstantByName(nullptr, "v"), vectors, 5);
    EXPECT_EQ(sink.RegF(4), (Reg{1, 1, 1, 1}));
    EXPECT_EQ(sink.RegF(6), (Reg{3, 3, 3, 3}));
    EXPECT_EQ(sink.RegF(7), (Reg{U, U, U, U}));

    // Three matrices into an array of two: registers 8 to 15 only.
    std::vector<float> three = CountingMatrix(0);
    // Appends the matrices with bases 100 and 200, so a register tells both its matrix and its
    // row.
    for (float base : {100.0f, 200.0f}) {
        const std::vector<float> more = CountingMatrix(base);
        three.insert(three.end(), more.begin(), more.end());
    }
    table->SetMatrixArray(&sink, table->GetConstantByName(nullptr, "mArr"), three.data(), 3);
    EXPECT_EQ(sink.RegF(8), (Reg{0, 1, 2, 3}));
    EXPECT_EQ(sink.RegF(12), (Reg{100, 101, 102, 103}));
    // The last row of the second matrix: 100 + 30 in its first column. The values from 200 up
    // reach no register.
    EXPECT_EQ(sink.RegF(15), (Reg{130, 131, 132, 133}));
    EXPECT_EQ(sink.RegF(16), (Reg{U, U, U, U}));

    // A short array writes only the registers it reaches.
    sink = CRecordingSink();
    // The sink was replaced, so what the earlier write put into register 6 cannot hide a stray
    // one. Two vectors fill 4 and 5.
    table->SetVectorArray(&sink, table->GetConstantByName(nullptr, "v"), vectors, 2);
    EXPECT_EQ(sink.RegF(5), (Reg{2, 2, 2, 2}));
    EXPECT_EQ(sink.RegF(6), (Reg{U, U, U, U}));
}

TEST(GfxConstantTable, ScalarAndNarrowArraysTakeOneRegisterPerElement) {
    // The last argument is the number of columns, so the elements are one, two and three floats
    // wide.
    const auto table = VertexTable({FloatVector("f", 0, 4, 1), FloatVector("uv", 4, 2, 2), FloatVector("xyz", 6, 2, 3)});
    ASSERT_NE(table, nullptr);
    CRecordingSink sink;
    const float f[4] = {1, 2, 3, 4};
    // Four floats go to four registers, one each, and the components the type lacks become 0. The
    // values are not packed into one register.
    ASSERT_EQ(table->SetFloatArray(&sink, table->GetConstantByName(nullptr, "f"), f, 4), plat::D3D_OK);
    EXPECT_EQ(sink.RegF(0), (Reg{1, 0, 0, 0}));
    EXPECT_EQ(sink.RegF(3), (Reg{4, 0, 0, 0}));

    const float uv[4] = {1, 2, 3, 4};
    // SetValue takes its size in bytes. 16 bytes are four floats, which make two elements of two.
    ASSERT_EQ(table->SetValue(&sink, table->GetConstantByName(nullptr, "uv"), uv, sizeof uv), plat::D3D_OK);
    EXPECT_EQ(sink.RegF(4), (Reg{1, 2, 0, 0}));
    EXPECT_EQ(sink.RegF(5), (Reg{3, 4, 0, 0}));

    const float xyz[6] = {1, 2, 3, 4, 5, 6};
    // The source is packed without padding: the second element starts at the fourth float, not at
    // the fifth.
    ASSERT_EQ(table->SetValue(&sink, table->GetConstantByName(nullptr, "xyz"), xyz, sizeof xyz), plat::D3D_OK);
    EXPECT_EQ(sink.RegF(6), (Reg{1, 2, 3, 0}));
    EXPECT_EQ(sink.RegF(7), (Reg{4, 5, 6, 0}));

    // A single float and a vector set on the first element.
    ASSERT_EQ(table->SetFloat(&sink, table->GetConstantByName(nullptr, "f"), 9.5f), plat::D3D_OK);
    EXPECT_EQ(sink.RegF(0), (Reg{9.5f, 0, 0, 0}));
    // Still the 2 from the array write: setting a single float changes the first element only.
    EXPECT_EQ(sink.RegF(1), (Reg{2, 0, 0, 0}));
    const float vec[4] = {7, 8, 9, 10};
    // The constant has three columns, so the vector's fourth value, 10, is dropped and the
    // component is written as 0.
    ASSERT_EQ(table->SetVector(&sink, table->GetConstantByName(nullptr, "xyz"), vec), plat::D3D_OK);
    EXPECT_EQ(sink.RegF(6), (Reg{7, 8, 9, 0}));
}

// Starts from a float vector and replaces the register set, the type and the register count. The
// type of the values and the set that holds them are independent, so an int or a bool can live in
// float registers.
SShaderConstant Typed(const std::string& name, uint32_t set, uint32_t type, uint32_t reg, uint32_t columns,
                       uint32_t elements, uint32_t registers) {
    SShaderConstant c = FloatVector(name, reg, elements, columns);
    c.dwRegisterSet = set;
    c.dwType = type;
    c.dwRegisterCount = registers;
    return c;
}

TEST(GfxConstantTable, IntsAndBoolsConvertToTheRegisterSet) {
    const auto table = VertexTable({
        Typed("nF", plat::D3DXRS_FLOAT4, plat::D3DXPT_INT, 0, 1, 1, 1),
        Typed("bF", plat::D3DXRS_FLOAT4, plat::D3DXPT_BOOL, 1, 1, 3, 3),
        Typed("nI", plat::D3DXRS_INT4, plat::D3DXPT_INT, 0, 4, 1, 1),
        Typed("bB", plat::D3DXRS_BOOL, plat::D3DXPT_BOOL, 2, 1, 4, 4),
    });
    ASSERT_NE(table, nullptr);
    CRecordingSink sink;
    // The value is converted, not copied bit for bit: the int 7 arrives as the float 7.0.
    ASSERT_EQ(table->SetInt(&sink, table->GetConstantByName(nullptr, "nF"), 7), plat::D3D_OK);
    EXPECT_EQ(sink.RegF(0), (Reg{7, 0, 0, 0}));

    // The 5 is there because a bool is reduced to 0 or 1 before it is stored as a float.
    const int32_t bools[3] = {1, 0, 5};
    ASSERT_EQ(table->SetBoolArray(&sink, table->GetConstantByName(nullptr, "bF"), bools, 3), plat::D3D_OK);
    EXPECT_EQ(sink.RegF(1), (Reg{1, 0, 0, 0}));
    EXPECT_EQ(sink.RegF(2), (Reg{0, 0, 0, 0}));
    EXPECT_EQ(sink.RegF(3), (Reg{1, 0, 0, 0}));
    ASSERT_EQ(table->SetBool(&sink, table->GetConstantByName(nullptr, "bF"), true), plat::D3D_OK);
    EXPECT_EQ(sink.RegF(1), (Reg{1, 0, 0, 0}));

    const int32_t ints[4] = {-3, 4, 5, 6};
    // One element of four columns, so the four ints fill a single register.
    ASSERT_EQ(table->SetIntArray(&sink, table->GetConstantByName(nullptr, "nI"), ints, 4), plat::D3D_OK);
    EXPECT_EQ(sink.RegI(0), (std::vector<int32_t>{-3, 4, 5, 6}));
    // Floats into int registers round to the nearest integer.
    const float fl[4] = {1.4f, 1.6f, -2.6f, 3.0f};
    ASSERT_EQ(table->SetFloatArray(&sink, table->GetConstantByName(nullptr, "nI"), fl, 4), plat::D3D_OK);
    // Cutting off the fraction would give 1, 1, -2, 3 instead.
    EXPECT_EQ(sink.RegI(0), (std::vector<int32_t>{1, 2, -3, 3}));

    // Bool registers: one value each, any non-zero is true; a five-element
    // write stops at the four registers.
    const int32_t b5[5] = {0, 2, 0, -1, 1};
    ASSERT_EQ(table->SetBoolArray(&sink, table->GetConstantByName(nullptr, "bB"), b5, 5), plat::D3D_OK);
    EXPECT_EQ(sink.RegB(2), 0);
    EXPECT_EQ(sink.RegB(3), 1);
    EXPECT_EQ(sink.RegB(4), 0);
    EXPECT_EQ(sink.RegB(5), 1);
    // The constant covers registers 2 to 5. The fifth value would have landed here.
    EXPECT_EQ(sink.RegB(6), -99);
    EXPECT_EQ(sink.calls.back().set, 'B');
    EXPECT_EQ(sink.calls.back().start, 2u);
    // The write is cut before it reaches the sink, which sees one call for four registers.
    EXPECT_EQ(sink.calls.back().count, 4u);
}

TEST(GfxConstantTable, PixelProgramWritesPixelConstantsAndNamesItsSamplers) {
    const std::vector<uint8_t> code = AssembleProgram(
        "ps_2_0\n"
        "dcl t0.xy\n"
        "dcl_2d s0\n"
        "dcl_2d s1\n"
        "texld r0, t0, s0\n"
        "texld r1, t0, s1\n"
        "mad r0, r0, c2, r1\n"
        "mov oC0, r0\n",
        {FloatVector("g_vecScale", 2), plat_test::Sampler2D("sBase", 0), plat_test::Sampler2D("sGlow", 1)});
    const auto table = CConstantTable::Create(code.data(), code.size());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetStage(), plat::EShaderStage::Pixel);
    // A sampler's index is the register it is bound to, whatever the order of the lookups.
    EXPECT_EQ(table->GetSamplerIndex(table->GetConstantByName(nullptr, "sGlow")), 1u);
    EXPECT_EQ(table->GetSamplerIndex(table->GetConstantByName(nullptr, "sBase")), 0u);
    // 0 is a valid sampler, so a constant that is no sampler gives 0xFFFFFFFF.
    EXPECT_EQ(table->GetSamplerIndex(table->GetConstantByName(nullptr, "g_vecScale")), 0xFFFFFFFFu);

    CRecordingSink sink;
    const float v[4] = {1, 2, 3, 4};
    ASSERT_EQ(table->SetVector(&sink, table->GetConstantByName(nullptr, "g_vecScale"), v), plat::D3D_OK);
    ASSERT_EQ(sink.calls.size(), 1u);
    // The caller does not name a stage: the table takes it from the program, and the same
    // SetVector goes to the pixel registers.
    EXPECT_FALSE(sink.calls[0].bVertex);
    EXPECT_EQ(sink.RegF(2, false), (Reg{1, 2, 3, 4}));
}

TEST(GfxConstantTable, RefusedWritesLeaveTheRegistersAlone) {
    const auto table = VertexTable({FloatMatrix("m", 0, true), FloatVector("v", 4)});
    const auto other = VertexTable({FloatVector("w", 4)});
    ASSERT_NE(table, nullptr);
    ASSERT_NE(other, nullptr);
    const ConstantHandle hM = table->GetConstantByName(nullptr, "m");
    const ConstantHandle hV = table->GetConstantByName(nullptr, "v");
    // This handle is not null and its constant sits at the same register as v. Only its belonging
    // to another table makes it invalid here.
    const ConstantHandle hForeign = other->GetConstantByName(nullptr, "w");
    const std::vector<float> m = CountingMatrix();
    CRecordingSink sink;
    EXPECT_EQ(table->SetVector(&sink, hForeign, m.data()), plat::D3DERR_INVALIDCALL);
    EXPECT_EQ(table->SetVector(&sink, nullptr, m.data()), plat::D3DERR_INVALIDCALL);
    // Shapes are checked in both directions: no matrix into a vector and no vector into a matrix.
    EXPECT_EQ(table->SetMatrix(&sink, hV, m.data()), plat::D3DERR_INVALIDCALL);
    EXPECT_EQ(table->SetVector(&sink, hM, m.data()), plat::D3DERR_INVALIDCALL);
    EXPECT_EQ(table->SetFloatArray(&sink, hV, nullptr, 4), plat::D3DERR_INVALIDCALL);
    // The setters accept a sink or a device, so a bare nullptr would be ambiguous. The casts pick
    // each overload in turn.
    EXPECT_EQ(table->SetFloat(static_cast<plat::IShaderConstantSink*>(nullptr), hV, 1.0f), plat::D3DERR_INVALIDCALL);
    EXPECT_EQ(table->SetFloat(static_cast<plat::IGfxDevice*>(nullptr), hV, 1.0f), plat::D3DERR_INVALIDCALL);
    // A refusal comes before the first sink call, so nothing is half written.
    EXPECT_TRUE(sink.calls.empty());
    S_CONSTANT_DESC d;
    // The read functions refuse a foreign handle too: an error from the description, a null handle
    // from the member lookup.
    EXPECT_EQ(table->GetConstantDesc(hForeign, &d, nullptr), plat::D3DERR_INVALIDCALL);
    EXPECT_EQ(table->GetConstant(hForeign, 0), nullptr);
}

TEST(GfxConstantTable, SamplerConstantsCannotBeWritten) {
    const std::vector<uint8_t> code = AssembleProgram(
        "ps_2_0\ndcl t0.xy\ndcl_2d s3\ntexld r0, t0, s3\nmov oC0, r0\n", {plat_test::Sampler2D("s", 3)});
    const auto table = CConstantTable::Create(code.data(), code.size());
    ASSERT_NE(table, nullptr);
    CRecordingSink sink;
    // The program itself fixes which sampler it reads. The constant only reports the register
    // through GetSamplerIndex.
    EXPECT_EQ(table->SetInt(&sink, table->GetConstantByName(nullptr, "s"), 1), plat::D3DERR_INVALIDCALL);
    EXPECT_TRUE(sink.calls.empty());
}

TEST(GfxConstantTable, StructMembersHaveTheirOwnHandlesAndRegisters) {
    SShaderConstant light;
    light.name = "light";
    light.dwRegisterIndex = 10;
    light.dwRegisterCount = 5;
    light.dwClass = plat::D3DXPC_STRUCT;
    light.dwType = plat::D3DXPT_VOID;
    light.dwColumns = 0;
    light.dwRows = 0;
    // The 0 given to each member is not its register. The table hands out the struct's registers
    // in member order: pos gets 10, xf 11 to 13 and col 14.
    light.members = {FloatVector("pos", 0), FloatMatrix("xf", 0, false, 3, 4), FloatVector("col", 0)};
    const auto table = VertexTable({light});
    ASSERT_NE(table, nullptr);
    const ConstantHandle hLight = table->GetConstantByName(nullptr, "light");
    S_CONSTANT_DESC d;
    ASSERT_EQ(table->GetConstantDesc(hLight, &d, nullptr), plat::D3D_OK);
    EXPECT_EQ(d.Class, plat::D3DXPC_STRUCT);
    ASSERT_EQ(d.StructMembers, 3u);
    const ConstantHandle hXf = table->GetConstantByName(hLight, "xf");
    ASSERT_NE(hXf, nullptr);
    EXPECT_EQ(table->GetConstant(hLight, 1), hXf);
    // Members are counted from 0, so 3 is one past the last.
    EXPECT_EQ(table->GetConstant(hLight, 3), nullptr);
    ASSERT_EQ(table->GetConstantDesc(hXf, &d, nullptr), plat::D3D_OK);
    EXPECT_STREQ(d.Name, "xf");
    // The struct starts at 10 and pos takes one register.
    EXPECT_EQ(d.RegisterIndex, 11u);
    EXPECT_EQ(d.RegisterCount, 3u);
    // The last member is cut to the one register the struct has left.
    ASSERT_EQ(table->GetConstantDesc(table->GetConstant(hLight, 2), &d, nullptr), plat::D3D_OK);
    EXPECT_EQ(d.RegisterIndex, 14u);
    EXPECT_EQ(d.RegisterCount, 1u);
    // A member is found only through its struct's handle; the top level does not know its name.
    EXPECT_EQ(table->GetConstantByName(nullptr, "xf"), nullptr);

    CRecordingSink sink;
    const std::vector<float> m = CountingMatrix();
    ASSERT_EQ(table->SetMatrix(&sink, hXf, m.data()), plat::D3D_OK);
    EXPECT_EQ(sink.RegF(11), (Reg{0, 1, 2, 3}));
    EXPECT_EQ(sink.RegF(13), (Reg{20, 21, 22, 23}));
    // The write to xf ends at 13 and leaves the next member alone.
    EXPECT_EQ(sink.RegF(14), (Reg{U, U, U, U}));
    // A struct cannot be set as a whole, even with enough data. Its members are written one by one
    // through their own handles.
    EXPECT_EQ(table->SetValue(&sink, hLight, m.data(), 64), plat::D3DERR_INVALIDCALL);
}

TEST(GfxConstantTable, ProgramWithoutTableIsRefused) {
    // No constants are passed, so the assembled program carries no table.
    const std::vector<uint8_t> code = AssembleProgram(kVsSource);
    std::string why;
    // Creation returns null and puts the reason into the optional string.
    EXPECT_EQ(CConstantTable::Create(code.data(), code.size(), &why), nullptr);
    EXPECT_EQ(why, "program has no constant table");
}

}  // namespace
