/*
 * Feeds assembled shader programs to the bytecode functions and checks both what they report and
 * what they refuse. A program is a run of 4-byte tokens: a version token, an optional comment
 * holding the constant table, the instructions and an end token. The first tests read intact
 * programs of several shader models, the later ones cut, randomly damage or deliberately edit a
 * good program. CConstantTable::Create is run on the same damaged bytes as DescribeShaderBytecode,
 * since both must stay inside the buffer. The edits find their place through offsets taken from a
 * description of the undamaged program, so that description has to succeed first.
 */
#include "platform/shader/gfx_shader_bytecode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/shader/gfx_constant_table.h"
#include "tests/support/shader_assembler.h"

namespace {

using plat::EShaderStage;
using plat::S_SHADER_BYTECODE_INFO;
using plat_test::AssembleProgram;
using plat_test::ReadToken;
using plat_test::WriteToken;

constexpr uint8_t kUsagePosition = 0;
constexpr uint8_t kUsageTexcoord = 5;
constexpr uint8_t kUsageColor = 10;

// The gap between v0 and v3 and the non-zero usage index are deliberate: a reader that numbered
// inputs in order, or dropped the index, would fail the checks on this program. The add must stay
// last, because two damage cases count four tokens back from the end token to reach it.
const char* const kVs20 =
    "vs_2_0\n"
    "dcl_position v0\n"
    "dcl_texcoord1 v3\n"
    "m4x4 oPos, v0, c0\n"
    "mov oT0, c4\n"
    "add oT1, c5, v3\n";

std::vector<uint8_t> Vs20WithTable() {
    // The matrix starts at c0 and the vector array takes one register for each of its three
    // elements, c4 to c6, so it covers the c4 and c5 that the source reads.
    return AssembleProgram(kVs20, {plat_test::FloatMatrix("mW2P", 0, true), plat_test::FloatVector("v", 4, 3)});
}

// Index of the token after the last instruction (the end token).
size_t EndTokenIndex(const std::vector<uint8_t>& bytes) {
    // Needs at least one whole token, since an empty vector would wrap around to a huge index. A
    // program of 60 bytes has 15 tokens, so its end token has index 14.
    return bytes.size() / 4 - 1;
}

// True when the description fails. A refusal must also give a reason, so every test that goes
// through here checks that the text is not empty. The reason is copied out in both outcomes if the
// caller wants it.
bool Refused(const std::vector<uint8_t>& bytes, std::string* pWhy = nullptr) {
    std::string why;
    S_SHADER_BYTECODE_INFO info;
    // An empty vector is passed as null with size 0, so the zero-length cut also exercises the
    // null pointer path.
    const bool ok = plat::DescribeShaderBytecode(bytes.empty() ? nullptr : bytes.data(), bytes.size(), &info, &why);
    if (pWhy != nullptr) {
        *pWhy = why;
    }
    if (!ok) {
        EXPECT_FALSE(why.empty());
    }
    return !ok;
}

TEST(GfxShaderBytecode, DescribesVertexProgram) {
    const std::vector<uint8_t> code = Vs20WithTable();
    ASSERT_FALSE(code.empty());
    S_SHADER_BYTECODE_INFO info;
    std::string why;
    ASSERT_TRUE(plat::DescribeShaderBytecode(code.data(), code.size(), &info, &why)) << why;
    EXPECT_EQ(info.eStage, EShaderStage::Vertex);
    // The upper half marks a vertex program and the two lower bytes are the major and minor
    // version: 0xFFFE0200 is vertex, 2, 0.
    EXPECT_EQ(info.dwVersion, 0xFFFE0200u);
    EXPECT_EQ(info.dwMajor, 2u);
    EXPECT_EQ(info.dwMinor, 0u);
    EXPECT_EQ(info.cbSize, code.size());
    EXPECT_GT(info.dwInstructionCount, 0u);
    ASSERT_EQ(info.inputs.size(), 2u);
    EXPECT_EQ(info.inputs[0].byUsage, kUsagePosition);
    EXPECT_EQ(info.inputs[0].byUsageIndex, 0);
    EXPECT_EQ(info.inputs[0].wRegister, 0);
    EXPECT_EQ(info.inputs[1].byUsage, kUsageTexcoord);
    EXPECT_EQ(info.inputs[1].byUsageIndex, 1);
    EXPECT_EQ(info.inputs[1].wRegister, 3);
    ASSERT_TRUE(info.HasConstantTable());
    // The offset points at the table data, behind the comment token and the CTAB tag. Those are 4
    // bytes each, so anything below 8 could not be right, and the tag read on the next line would
    // start before the buffer.
    ASSERT_GE(info.cbConstantTableOffset, 8u);
    EXPECT_EQ(std::memcmp(code.data() + info.cbConstantTableOffset - 4, "CTAB", 4), 0);
    EXPECT_LE(info.cbConstantTableOffset + info.cbConstantTableSize, code.size());
}

TEST(GfxShaderBytecode, SizeIsMeasuredToTheEndTokenAndTrailingBytesAreIgnored) {
    std::vector<uint8_t> code = Vs20WithTable();
    const size_t size = code.size();
    // Seven bytes are one whole token and three odd bytes, so the buffer length is no longer a
    // multiple of 4 either.
    code.insert(code.end(), {1, 2, 3, 4, 5, 6, 7});
    S_SHADER_BYTECODE_INFO info;
    ASSERT_TRUE(plat::DescribeShaderBytecode(code.data(), code.size(), &info, nullptr));
    EXPECT_EQ(info.cbSize, size);
    EXPECT_EQ(plat::MeasureShaderBytecode(code.data(), code.size()), size);
    // One byte less cuts into the end token itself, and a program without a complete end token
    // measures as 0.
    EXPECT_EQ(plat::MeasureShaderBytecode(code.data(), size - 1), 0u);
    EXPECT_EQ(plat::GetShaderVersion(code.data(), code.size()), 0xFFFE0200u);
    // Three bytes cannot hold a version token, which yields 0 and not a partial value.
    EXPECT_EQ(plat::GetShaderVersion(code.data(), 3), 0u);
}

TEST(GfxShaderBytecode, PixelModel2InputsAreColourAndTextureCoordinates) {
    const std::vector<uint8_t> code = AssembleProgram(
        "ps_2_0\n"
        "dcl t0.xy\n"
        "dcl v0\n"
        "dcl t3\n"
        "dcl_2d s0\n"
        "texld r0, t0, s0\n"
        "mul r0, r0, v0\n"
        "add r0, r0, t3\n"
        "mov oC0, r0\n");
    S_SHADER_BYTECODE_INFO info;
    ASSERT_TRUE(plat::DescribeShaderBytecode(code.data(), code.size(), &info, nullptr));
    EXPECT_EQ(info.eStage, EShaderStage::Pixel);
    EXPECT_EQ(info.dwVersion, 0xFFFF0200u);
    EXPECT_FALSE(info.HasConstantTable());
    // Four registers are declared but only three count as inputs: the sampler s0 is not one.
    ASSERT_EQ(info.inputs.size(), 3u);
    // The inputs are matched in any order. In this model the register kind gives the usage: v0 is
    // colour 0, while t0 and t3 are texture coordinates 0 and 3, with the register number repeated
    // as the usage index.
    bool seen[3] = {};
    for (const plat::S_SHADER_INPUT& in : info.inputs) {
        if (in.byUsage == kUsageColor && in.byUsageIndex == 0 && in.wRegister == 0) seen[0] = true;
        if (in.byUsage == kUsageTexcoord && in.byUsageIndex == 0 && in.wRegister == 0) seen[1] = true;
        if (in.byUsage == kUsageTexcoord && in.byUsageIndex == 3 && in.wRegister == 3) seen[2] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

// The packaged assembler declares every ps_3_0 input with usage 0; the fixture
// writer rewrites the declarations, and the parser must read them back.
TEST(GfxShaderBytecode, PixelModel3InputUsagesSurviveTheRoundTrip) {
    const std::vector<uint8_t> code = AssembleProgram(
        "ps_3_0\n"
        "dcl_texcoord2 v0\n"
        "dcl_color1 v1.xy\n"
        "dcl_2d s0\n"
        "texld r0, v0, s0\n"
        "mul oC0, r0, v1\n");
    S_SHADER_BYTECODE_INFO info;
    std::string why;
    ASSERT_TRUE(plat::DescribeShaderBytecode(code.data(), code.size(), &info, &why)) << why;
    EXPECT_EQ(info.dwVersion, 0xFFFF0300u);
    // Both declarations differ from usage 0 and index 0, so a declaration left as the assembler
    // wrote it cannot pass.
    ASSERT_EQ(info.inputs.size(), 2u);
    EXPECT_EQ(info.inputs[0].byUsage, kUsageTexcoord);
    EXPECT_EQ(info.inputs[0].byUsageIndex, 2);
    EXPECT_EQ(info.inputs[0].wRegister, 0);
    EXPECT_EQ(info.inputs[1].byUsage, kUsageColor);
    EXPECT_EQ(info.inputs[1].byUsageIndex, 1);
    EXPECT_EQ(info.inputs[1].wRegister, 1);
}

// Model 1 stores no instruction lengths; the walk must still find the end
// token after a def with its literal tokens.
TEST(GfxShaderBytecode, Model1ProgramIsMeasured) {
    // The def takes a destination and four literal values, so with its opcode it spans six tokens.
    // A walk that got this wrong would land in the middle of the literals, or miss the end token
    // and report a different size.
    const std::vector<uint8_t> code = AssembleProgram(
        "vs_1_1\n"
        "dcl_position v0\n"
        "def c10, 1, 0, 0, 1\n"
        "m4x4 oPos, v0, c0\n"
        "mov oD0, c10\n");
    S_SHADER_BYTECODE_INFO info;
    std::string why;
    ASSERT_TRUE(plat::DescribeShaderBytecode(code.data(), code.size(), &info, &why)) << why;
    EXPECT_EQ(info.cbSize, code.size());
    EXPECT_EQ(info.dwVersion, 0xFFFE0101u);
}

// The models the game's programs use, with the version token each carries.
TEST(GfxShaderBytecode, VersionTokensOfTheModelsInUse) {
    // The ps_2_x row shows why the minor byte matters: it differs from ps_2_0 only there,
    // 0xFFFF0201 against 0xFFFF0200.
    const struct {
        const char* source;
        uint32_t version;
        EShaderStage stage;
    } cases[] = {
        {"vs_2_0\ndcl_position v0\nmov oPos, v0\n", 0xFFFE0200u, EShaderStage::Vertex},
        {"vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n", 0xFFFE0300u, EShaderStage::Vertex},
        {"ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n", 0xFFFF0200u, EShaderStage::Pixel},
        {"ps_2_x\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n", 0xFFFF0201u, EShaderStage::Pixel},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> code = AssembleProgram(c.source);
        S_SHADER_BYTECODE_INFO info;
        std::string why;
        ASSERT_TRUE(plat::DescribeShaderBytecode(code.data(), code.size(), &info, &why)) << c.source << why;
        EXPECT_EQ(info.dwVersion, c.version) << c.source;
        EXPECT_EQ(info.eStage, c.stage) << c.source;
        // The version is also read without a full description, and both ways must agree.
        EXPECT_EQ(plat::GetShaderVersion(code.data(), code.size()), c.version) << c.source;
    }
}

// The null entry stands for a program that source text alone cannot express, as its table comes
// from the constants given to the assembler. The others add a model without stored instruction
// lengths and a model 3 program.
const char* const kProgramsToCut[] = {
    nullptr,  // the vs_2_0 program with its constant table
    "vs_1_1\n"
    "dcl_position v0\n"
    "def c10, 1, 0, 0, 1\n"
    "m4x4 oPos, v0, c0\n"
    "mov oD0, c10\n",
    "ps_3_0\n"
    "dcl_texcoord0 v0\n"
    "dcl_2d s0\n"
    "texld r0, v0, s0\n"
    "mov oC0, r0\n",
};

// Every cut of a valid program is refused, and no cut is read past (each copy
// is its own exact-size allocation, so AddressSanitizer sees any over-read).
TEST(GfxShaderBytecode, EveryTruncationIsRefused) {
    for (const char* source : kProgramsToCut) {
        const std::vector<uint8_t> full = source == nullptr ? Vs20WithTable() : AssembleProgram(source);
        ASSERT_FALSE(full.empty());
        // The whole program has to be accepted first, otherwise the refusals below would prove
        // nothing about the cut.
        ASSERT_FALSE(Refused(full)) << (source ? source : "vs_2_0");
        // The length grows by single bytes from 0 to one short of the full size, so cuts inside a
        // token are covered as well as cuts between tokens.
        for (size_t len = 0; len < full.size(); ++len) {
            const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len));
            EXPECT_TRUE(Refused(cut)) << "length " << len;
            EXPECT_EQ(plat::CConstantTable::Create(cut.data(), cut.size()), nullptr) << "length " << len;
        }
    }
    // A null pointer is refused even with a non-zero size, and both output pointers may be null on
    // this path.
    EXPECT_FALSE(plat::DescribeShaderBytecode(nullptr, 64, nullptr, nullptr));
}

// Random damage anywhere in a program is either refused or accepted with a size
// inside the buffer; neither the walk nor the parser may crash or over-read.
TEST(GfxShaderBytecode, RandomDamageNeverLeadsOutOfTheBuffer) {
    const std::vector<uint8_t> good = Vs20WithTable();
    // The seed is fixed, so each run damages the program in the same way and a failing round can
    // be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The multiplication wraps modulo 2^32 by design. The lowest bits of such a generator
        // repeat after very few steps, so the low eight are dropped before the remainders below
        // are taken.
        return seed >> 8;
    };
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bad = good;
        const int flips = 1 + static_cast<int>(next() % 3);
        for (int k = 0; k < flips; ++k) {
            // The new byte can equal the old one and a position can be hit twice, so a round may
            // leave the program intact. That is why acceptance is a valid outcome here and only
            // the reported ranges are checked.
            bad[next() % bad.size()] = static_cast<uint8_t>(next());
        }
        S_SHADER_BYTECODE_INFO info;
        if (plat::DescribeShaderBytecode(bad.data(), bad.size(), &info, nullptr)) {
            EXPECT_LE(info.cbSize, bad.size());
            // The table must end inside the measured program, a tighter limit than the buffer,
            // because it sits in a comment before the end token.
            EXPECT_LE(info.cbConstantTableOffset + info.cbConstantTableSize, info.cbSize);
        }
        const auto table = plat::CConstantTable::Create(bad.data(), bad.size());
        if (table != nullptr) {
            // Every constant the table offers can be described.
            for (uint32_t i = 0; i < table->GetConstantCount(); ++i) {
                plat::S_CONSTANT_DESC d;
                EXPECT_EQ(table->GetConstantDesc(table->GetConstant(nullptr, i), &d, nullptr), plat::D3D_OK);
                EXPECT_NE(d.Name, nullptr);
            }
        }
    }
}

// One deliberate edit and the refusal it must cause. The function gets a private copy of the good
// program and the description of the undamaged one, which supplies the table's offset and size.
// Captureless lambdas convert to this plain function pointer.
struct DamageCase {
    const char* name;
    const char* expect;  // part of the refusal's reason
    void (*damage)(std::vector<uint8_t>*, const S_SHADER_BYTECODE_INFO&);
};

// Token index of the constant table's data (after the tag) and a field in it.
size_t CtabToken(const S_SHADER_BYTECODE_INFO& info, size_t byteInTable) {
    // Fields in the table are addressed in bytes from its start, the edits in tokens from the
    // start of the program. With the table at byte 12, the field at byte 16 is token (12 + 16) / 4
    // = 7. The division rounds down, so only 4-byte aligned fields can be reached this way.
    return (info.cbConstantTableOffset + byteInTable) / 4;
}

// Table header fields used below: its size at byte 0, creator at 4, constant count at 12 and
// constant list offset at 16. Within a 20-byte constant record the name is at 0, the register set
// at 4, the register count at 8 and the type at 12; the edits hit the first record. The count
// 0x40000000 is chosen for overflow: times 20 it is exactly 5 * 2^32, which is 0 in 32-bit
// arithmetic and would pass a careless range check.
const DamageCase kDamageCases[] = {
    {"bad version token", "bad version", [](std::vector<uint8_t>* p, const S_SHADER_BYTECODE_INFO&) { WriteToken(p, 0, 0x12340200u); }},
    {"model 4", "bad version", [](std::vector<uint8_t>* p, const S_SHADER_BYTECODE_INFO&) { WriteToken(p, 0, 0xFFFE0400u); }},
    {"end token missing", "no end token",
     [](std::vector<uint8_t>* p, const S_SHADER_BYTECODE_INFO&) { WriteToken(p, EndTokenIndex(*p), 0x00000000u); }},
    {"comment longer than the program", "comment runs past",
     [](std::vector<uint8_t>* p, const S_SHADER_BYTECODE_INFO& info) {
         // Two tokens back from the table data lies the comment token, before the tag. The value
         // keeps the comment opcode 0xFFFE in the low half and sets the 15-bit length above it to
         // its maximum of 32767 tokens.
         WriteToken(p, info.cbConstantTableOffset / 4 - 2, 0x7FFFFFFEu);
     }},
    {"instruction longer than the program", "instruction runs past",
     [](std::vector<uint8_t>* p, const S_SHADER_BYTECODE_INFO&) {
         // The last instruction (add, three operands) sits before the end token.
         const size_t at = EndTokenIndex(*p) - 4;
         // Bits 24 to 27 hold the instruction length. Setting them all claims 15 operand tokens
         // where three operands and the end token remain.
         WriteToken(p, at, ReadToken(*p, at) | 0x0F000000u);
     }},
    {"unknown opcode", "program refused",
     [](std::vector<uint8_t>* p, const S_SHADER_BYTECODE_INFO&) {
         const size_t at = EndTokenIndex(*p) - 4;
         // The upper half is kept, so the instruction still has its correct length and can be
         // stepped over; only the opcode is wrong.
         WriteToken(p, at, (ReadToken(*p, at) & 0xFFFF0000u) | 0x00F0u);
     }},
    {"constant list outside the table", "constant list outside",
     [](std::vector<uint8_t>* p, const S_SHADER_BYTECODE_INFO& info) { WriteToken(p, CtabToken(info, 16), 0x00FFFFF0u); }},
    {"constant count overflows the table", "constant list outside",
     [](std::vector<uint8_t>* p, const S_SHADER_BYTECODE_INFO& info) { WriteToken(p, CtabToken(info, 12), 0x40000000u); }},
    {"creator text outside the table", "creator or target",
     [](std::vector<uint8_t>* p, const S_SHADER_BYTECODE_INFO& info) { WriteToken(p, CtabToken(info, 4), 0x7FFFFFFFu); }},
    {"header size too small", "header too short",
     [](std::vector<uint8_t>* p, const S_SHADER_BYTECODE_INFO& info) { WriteToken(p, CtabToken(info, 0), 4u); }},
    {"constant name outside the table", "constant name outside",
     [](std::vector<uint8_t>* p, const S_SHADER_BYTECODE_INFO& info) {
         const size_t list = ReadToken(*p, CtabToken(info, 16));
         // 0xFFF0 is 65520, far past the end of this small table.
         WriteToken(p, CtabToken(info, list), 0x0000FFF0u);
     }},
    {"constant name not terminated", "constant name outside",
     [](std::vector<uint8_t>* p, const S_SHADER_BYTECODE_INFO& info) {
         const size_t list = ReadToken(*p, CtabToken(info, 16));
         // The name now starts on the table's last byte. That offset is in range, but once the
         // byte is overwritten with a letter no terminating zero is left inside the table.
         WriteToken(p, CtabToken(info, list), static_cast<uint32_t>(info.cbConstantTableSize - 1));
         (*p)[info.cbConstantTableOffset + info.cbConstantTableSize - 1] = 'x';
     }},
    {"bad register set", "bad register set",
     [](std::vector<uint8_t>* p, const S_SHADER_BYTECODE_INFO& info) {
         const size_t list = ReadToken(*p, CtabToken(info, 16));
         // The token holds the register set in its low half and the register index in its high
         // half, so this writes set 9 and index 0. The known sets are 0 to 3.
         WriteToken(p, CtabToken(info, list + 4), 0x00000009u);
     }},
    {"type description outside the table", "type description outside",
     [](std::vector<uint8_t>* p, const S_SHADER_BYTECODE_INFO& info) {
         const size_t list = ReadToken(*p, CtabToken(info, 16));
         // A type description takes 16 bytes, so one starting 8 bytes before the end begins inside
         // the table and runs out of it. A check of the start alone would let it through.
         WriteToken(p, CtabToken(info, list + 12), static_cast<uint32_t>(info.cbConstantTableSize - 8));
     }},
    {"struct type that contains itself", "nest too deep",
     [](std::vector<uint8_t>* p, const S_SHADER_BYTECODE_INFO& info) {
         const size_t list = ReadToken(*p, CtabToken(info, 16));
         // Type descriptions need not be token-aligned: write them byte-wise.
         const size_t type = info.cbConstantTableOffset + ReadToken(*p, CtabToken(info, list + 12));
         const uint16_t words[6] = {5, 0, 1, 1, 1, 1};  // struct, one element, one member
         std::memcpy(p->data() + type, words, sizeof words);
         // The member list overlays the constant's own record from its register
         // count on: the member's type offset is the constant's type offset,
         // so the struct contains itself.
         const uint32_t memberList = static_cast<uint32_t>(list + 8);
         // The member list offset follows the six 16-bit words, hence 12 bytes on. A member is a
         // name offset and a type offset of 4 bytes each, so its type is read at list + 12.
         // Following it leads back to this same description, and only a depth limit ends the
         // descent.
         std::memcpy(p->data() + type + 12, &memberList, 4);
     }},
};

TEST(GfxShaderBytecode, DamagedProgramsAreRefused) {
    const std::vector<uint8_t> good = Vs20WithTable();
    S_SHADER_BYTECODE_INFO info;
    ASSERT_TRUE(plat::DescribeShaderBytecode(good.data(), good.size(), &info, nullptr));
    for (const DamageCase& c : kDamageCases) {
        // Each case starts from a fresh copy, so damage does not add up and the offsets in info
        // still fit.
        std::vector<uint8_t> bad = good;
        c.damage(&bad, info);
        std::string why;
        EXPECT_TRUE(Refused(bad, &why)) << c.name;
        EXPECT_EQ(plat::CConstantTable::Create(bad.data(), bad.size()), nullptr) << c.name;
        // Comparing the reason keeps a case from passing because some other check happened to
        // refuse the program.
        EXPECT_NE(why.find(c.expect), std::string::npos) << c.name << ": " << why;
    }
}

}  // namespace
