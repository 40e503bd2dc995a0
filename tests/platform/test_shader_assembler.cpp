/*
 * Builds shader bytecode for tests from assembly text and a list of constants. The constants are
 * turned into MojoShader symbols, which the assembler writes into the program's constant table.
 * For ps_3_0 the input declarations are then read from the source text a second time and written
 * over those in the output. Programs are handled as plain bytes, with bounds-checked helpers to
 * read and write single tokens.
 */
#include "tests/platform/test_shader_assembler.h"

#include <gtest/gtest.h>
#include <mojoshader.h>

#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <sstream>

namespace plat_test {

namespace {

// The parse data belongs to MojoShader and has to go back through its own free function, also on
// the early return after an error.
struct ParseDataDeleter {
    void operator()(const MOJOSHADER_parseData* p) const { MOJOSHADER_freeParseData(p); }
};

// Symbols for MojoShader with the storage their names and members point into.
class SymbolStore {
public:
    // The symbols borrow their memory: names point into the constants passed in, member arrays
    // into this store. Both must stay alive and unchanged until the assembler has run.
    std::vector<MOJOSHADER_symbol> Build(const std::vector<SFixtureConstant>& constants) {
        std::vector<MOJOSHADER_symbol> out;
        for (const SFixtureConstant& c : constants) {
            MOJOSHADER_symbol s{};
            s.name = c.name.c_str();
            s.register_set = static_cast<MOJOSHADER_symbolRegisterSet>(c.registerSet);
            s.register_index = c.registerIndex;
            s.register_count = c.registerCount;
            s.info = TypeInfo(c);
            out.push_back(s);
        }
        return out;
    }

private:
    MOJOSHADER_symbolTypeInfo TypeInfo(const SFixtureConstant& c) {
        MOJOSHADER_symbolTypeInfo t{};
        t.parameter_class = static_cast<MOJOSHADER_symbolClass>(c.parameterClass);
        t.parameter_type = static_cast<MOJOSHADER_symbolType>(c.parameterType);
        t.rows = c.rows;
        t.columns = c.columns;
        t.elements = c.elements;
        t.member_count = static_cast<unsigned>(c.members.size());
        if (!c.members.empty()) {
            // The reference stays valid while the recursive calls below append further arrays for
            // nested structs. The array gets its full size before its address is taken, so it does
            // not move either.
            std::vector<MOJOSHADER_symbolStructMember>& members = m_members.emplace_back();
            members.resize(c.members.size());
            for (size_t i = 0; i < c.members.size(); ++i) {
                members[i].name = c.members[i].name.c_str();
                members[i].info = TypeInfo(c.members[i]);
            }
            t.members = members.data();
        }
        return t;
    }

    // A deque keeps earlier member arrays in place while later ones are added.
    std::deque<std::vector<MOJOSHADER_symbolStructMember>> m_members;
};

// Usage names of the assembly language with the numbers that declaration tokens carry, without any
// index: "texcoord2" has to be split before it is looked up.
const std::map<std::string, uint32_t>& UsageCodes() {
    static const std::map<std::string, uint32_t> codes = {
        {"position", 0}, {"blendweight", 1}, {"blendindices", 2}, {"normal", 3},
        {"psize", 4},    {"texcoord", 5},    {"tangent", 6},      {"binormal", 7},
        {"tessfactor", 8}, {"positiont", 9}, {"color", 10},       {"fog", 11},
        {"depth", 12},   {"sample", 13},
    };
    return codes;
}

std::string Lower(std::string s) {
    for (char& ch : s) {
        // The cast is needed because tolower is undefined for negative values, which a plain char
        // can hold.
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return s;
}

// Input register number → declaration token (usage and index) named by the
// source's "dcl_<usage><index> v<n>" lines.
std::map<uint32_t, uint32_t> InputDeclarations(const std::string& source) {
    std::map<uint32_t, uint32_t> out;
    std::istringstream lines(source);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(Lower(line));
        std::string op;
        std::string reg;
        // Passes over every line that does not declare a v register with a usage. "dcl_2d s0"
        // fails on the register letter and "dcl t0.xy" on the missing underscore. The size test
        // comes before reg[1] is looked at.
        if (!(words >> op >> reg) || op.rfind("dcl_", 0) != 0 || reg.size() < 2 || reg[0] != 'v' ||
            !std::isdigit(static_cast<unsigned char>(reg[1]))) {
            continue;
        }
        std::string usage = op.substr(4);
        uint32_t index = 0;
        size_t digits = usage.size();
        // Walks back over trailing digits. For "texcoord2" it stops at 8, giving index 2 and the
        // name "texcoord"; a name without digits keeps index 0.
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(usage[digits - 1]))) {
            --digits;
        }
        if (digits < usage.size()) {
            index = static_cast<uint32_t>(std::stoul(usage.substr(digits)));
            usage.resize(digits);
        }
        const auto it = UsageCodes().find(usage);
        if (it == UsageCodes().end()) {
            continue;
        }
        // stoul stops at the first character that is not a digit, so "v1.xy" gives register 1. The
        // usage goes in the low bits and the index from bit 16 up: "dcl_color1 v1.xy" becomes
        // 0x8001000A. A second declaration of the same register replaces the first.
        out[static_cast<uint32_t>(std::stoul(reg.substr(1)))] = 0x80000000u | it->second | (index << 16);
    }
    return out;
}

bool IsPs30(const std::string& source) {
    std::istringstream words(Lower(source));
    std::string first;
    words >> first;
    // The version must be the first word of the text, so a source that begins with a comment would
    // not be recognised and its declarations would stay unpatched.
    return first == "ps_3_0";
}

// Rewrites the usage token of each input declaration of a ps_3_0 program.
void PatchInputDeclarations(std::vector<uint8_t>* pBytes, const std::map<uint32_t, uint32_t>& decls) {
    const size_t n = pBytes->size() / 4;
    // Starts behind the version token, which is not an instruction and has no length to step by.
    size_t i = 1;
    while (i < n) {
        const uint32_t t = ReadToken(*pBytes, i);
        if (t == 0x0000FFFFu) {
            break;
        }
        // Comments keep their length in 15 bits from bit 16, other instructions in 4 bits from bit
        // 24. The constant table sits in a comment, so the wrong field would send the walk into
        // table data.
        size_t len = (t & 0xFFFF) == 0xFFFE ? ((t >> 16) & 0x7FFF) : ((t >> 24) & 0x0F);
        if ((t & 0xFFFF) == 0x1F && len == 2 && i + 2 < n) {
            const uint32_t dest = ReadToken(*pBytes, i + 2);
            // The register type is split: its low three bits are at bit 28 and the upper two at
            // bits 11 and 12. 0x90030001 gives type 1, an input, with register number 1. A sampler
            // s0 as 0xA0000800 gives 2 + 8 = 10; without the type test it would receive the
            // declaration meant for v0.
            const uint32_t regType = ((dest >> 28) & 0x7) | ((dest >> 8) & 0x18);
            const auto it = decls.find(dest & 0x7FF);
            if (regType == 1 && it != decls.end()) {
                WriteToken(pBytes, i + 1, it->second);
            }
        }
        i += 1 + len;
    }
}

}  // namespace

// Each element takes one register whatever its width. Class 0 is a scalar and 1 a vector, so a
// single column is described as a scalar.
SFixtureConstant FloatVector(const std::string& name, uint32_t reg, uint32_t elements, uint32_t columns) {
    SFixtureConstant c;
    c.name = name;
    c.registerIndex = reg;
    c.registerCount = elements;
    c.parameterClass = columns == 1 ? 0 : 1;
    c.columns = columns;
    c.elements = elements;
    return c;
}

SFixtureConstant FloatMatrix(const std::string& name, uint32_t reg, bool bColumnMajor, uint32_t rows,
                             uint32_t columns, uint32_t elements) {
    SFixtureConstant c;
    c.name = name;
    c.registerIndex = reg;
    // A column-major matrix uses one register per column, a row-major one a register per row. Four
    // rows by three columns take 3 or 4 registers for each element.
    c.registerCount = (bColumnMajor ? columns : rows) * elements;
    c.parameterClass = bColumnMajor ? 3 : 2;
    c.rows = rows;
    c.columns = columns;
    c.elements = elements;
    return c;
}

SFixtureConstant Sampler2D(const std::string& name, uint32_t sampler) {
    SFixtureConstant c;
    c.name = name;
    // Register set 3 holds samplers, so the index counts s registers and not c registers. Class 4
    // with type 12 describes a 2D sampler object.
    c.registerSet = 3;
    c.registerIndex = sampler;
    c.registerCount = 1;
    c.parameterClass = 4;
    c.parameterType = 12;
    c.rows = 1;
    c.columns = 1;
    return c;
}

// Returns the finished program, or an empty vector after recording a test failure if the source
// does not assemble. Callers that go on to index into the result should assert that it is not
// empty.
std::vector<uint8_t> AssembleProgram(const std::string& source,
                                     const std::vector<SFixtureConstant>& constants) {
    // Declared ahead of the symbols and kept for the whole function, since they point into it.
    SymbolStore store;
    const std::vector<MOJOSHADER_symbol> symbols = store.Build(constants);
    std::unique_ptr<const MOJOSHADER_parseData, ParseDataDeleter> data(MOJOSHADER_assemble(
        "fixture", source.data(), static_cast<unsigned>(source.size()), nullptr, 0,
        symbols.empty() ? nullptr : symbols.data(), static_cast<unsigned>(symbols.size()), nullptr, 0,
        nullptr, nullptr, nullptr, nullptr, nullptr));
    if (data->error_count > 0) {
        ADD_FAILURE() << "assembly refused: " << (data->errors[0].error ? data->errors[0].error : "?")
                      << " (line " << data->errors[0].error_position << ")";
        return {};
    }
    // The output is copied because the parse data is freed when this function returns.
    std::vector<uint8_t> bytes(data->output, data->output + data->output_len);
    if (IsPs30(source)) {
        PatchInputDeclarations(&bytes, InputDeclarations(source));
    }
    return bytes;
}

// Yields 0 for an index outside the program, which cannot be told apart from a token that is 0.
// With 8 bytes, indexes 0 and 1 can be read. The bytes are copied, so the buffer needs no
// particular alignment.
uint32_t ReadToken(const std::vector<uint8_t>& bytes, size_t tokenIndex) {
    uint32_t v = 0;
    if ((tokenIndex + 1) * 4 <= bytes.size()) {
        std::memcpy(&v, bytes.data() + tokenIndex * 4, 4);
    }
    return v;
}

// A write outside the program is dropped without notice and the vector does not grow, so a damage
// case with a wrong index would leave the program as it was.
void WriteToken(std::vector<uint8_t>* pBytes, size_t tokenIndex, uint32_t value) {
    if ((tokenIndex + 1) * 4 <= pBytes->size()) {
        std::memcpy(pBytes->data() + tokenIndex * 4, &value, 4);
    }
}

}  // namespace plat_test
