/*
 * Measures and checks a compiled shader program, then has MojoShader parse it, so callers get its
 * size, stage, version, inputs and constant table position, or a reason for the refusal.
 * ParseProgram drives the full path: WalkTokens finds the end token and the constant table block,
 * CheckConstantTable proves that the offsets it follows stay inside that block, and only then does
 * MojoShader see the code. That order matters, because each step reads without further checks what
 * the step before has measured. DescribeShaderBytecode wraps the full path, while
 * MeasureShaderBytecode needs just the token walk and GetShaderVersion just the first token.
 */
#include "platform/shader/gfx_shader_bytecode.h"

#include <cstring>

#include "platform/shader/gfx_shader_bytecode_internal.h"

namespace plat {

namespace gfx_internal {
namespace {

constexpr uint32_t kDefOpcode = 0x51;       // def: one register and four literal tokens
constexpr uint32_t kCommentOpcode = 0xFFFE;

// Layout of the constant table block, in bytes from the start of its data.
constexpr size_t kCtabHeaderBytes = 28;
constexpr size_t kConstantInfoBytes = 20;
constexpr size_t kTypeInfoBytes = 16;
constexpr size_t kMemberInfoBytes = 8;
// A struct type may name types at any offset, also its own; the walk of the
// type graph stops at this depth and after this many type visits.
constexpr int kMaxTypeDepth = 8;
// Counted over the whole table, not per constant. Depth alone does not bound the work: a type
// whose 10 members all name the type itself would need 10^8 visits at depth 8.
constexpr int kMaxTypeVisits = 4096;

// The index counts tokens, not bytes, and the caller must have checked it. memcpy is used because
// the program's bytes need not be aligned to 4.
uint32_t TokenAt(const unsigned char* p, size_t index) {
    uint32_t v;
    std::memcpy(&v, p + index * 4, 4);
    return v;
}

// A null pError is allowed; MeasureShaderBytecode relies on that.
void SetError(std::string* pError, std::string text) {
    if (pError != nullptr) {
        *pError = std::move(text);
    }
}

// Bounds-checked reads of the constant table block.
class CtabReader {
public:
    CtabReader(const unsigned char* p, size_t cb) : m_p(p), m_cb(cb) {}

    // Subtracts instead of adding offset and bytes, so a huge value cannot wrap around. With a
    // block of 100 bytes, offset 96 and 16 bytes fail, since 16 > 100 - 96. An empty range right
    // at the end of the block fits.
    bool Fits(uint64_t offset, uint64_t bytes) const {
        return offset <= m_cb && bytes <= m_cb - offset;
    }
    // Does no bounds check itself: call Fits, or check the header size, first. Offsets come from
    // the table and may be unaligned, hence the memcpy.
    uint32_t U32(size_t offset) const {
        uint32_t v;
        std::memcpy(&v, m_p + offset, 4);
        return v;
    }
    uint16_t U16(size_t offset) const {
        uint16_t v;
        std::memcpy(&v, m_p + offset, 2);
        return v;
    }
    // A zero-terminated text that starts and ends inside the block.
    bool TextFits(uint32_t offset) const {
        if (offset >= m_cb) {
            return false;
        }
        return std::memchr(m_p + offset, 0, m_cb - offset) != nullptr;
    }

    // Checks one type description and, recursively, the types of its members. The caller passes
    // the same pVisits through the whole table, and depth starts at 0 for a constant's own type.
    bool CheckType(uint32_t offset, int depth, int* pVisits, std::string* pError) const {
        // This test comes before any read and is what ends the recursion when a type contains
        // itself.
        if (++*pVisits > kMaxTypeVisits || depth > kMaxTypeDepth) {
            SetError(pError, "constant table: struct types nest too deep");
            return false;
        }
        if (!Fits(offset, kTypeInfoBytes)) {
            SetError(pError, "constant table: type description outside the table");
            return false;
        }
        const uint16_t wClass = U16(offset);
        const uint16_t wRows = U16(offset + 4);
        const uint16_t wColumns = U16(offset + 6);
        const uint16_t wMembers = U16(offset + 10);
        const uint32_t dwMemberInfo = U32(offset + 12);
        if (wClass > 5 || wRows > 4 || wColumns > 4) {
            SetError(pError, "constant table: bad type description");
            return false;
        }
        // The member count decides whether to descend, not the class, so a member list is checked
        // whatever class the type claims.
        if (wMembers == 0) {
            return true;
        }
        if (!Fits(dwMemberInfo, uint64_t(wMembers) * kMemberInfoBytes)) {
            SetError(pError, "constant table: struct members outside the table");
            return false;
        }
        for (uint32_t m = 0; m < wMembers; ++m) {
            // A member record is two offsets: its name, then its type at +4.
            const size_t at = dwMemberInfo + size_t(m) * kMemberInfoBytes;
            if (!TextFits(U32(at))) {
                SetError(pError, "constant table: member name outside the table");
                return false;
            }
            if (!CheckType(U32(at + 4), depth + 1, pVisits, pError)) {
                return false;
            }
        }
        return true;
    }

private:
    const unsigned char* m_p;
    size_t m_cb;
};

// Checks everything reachable from the header: both texts, the constant list, and each constant's
// name, register set and type. All offsets count from p, the first byte after the block's tag.
bool CheckConstantTable(const unsigned char* p, size_t cb, std::string* pError) {
    CtabReader r(p, cb);
    // The block size is tested first, so the header reads here and below stay inside the block.
    if (cb < kCtabHeaderBytes || r.U32(0) < kCtabHeaderBytes) {
        SetError(pError, "constant table: header too short");
        return false;
    }
    const uint32_t dwCreator = r.U32(4);
    const uint32_t dwConstants = r.U32(12);
    const uint32_t dwConstantInfo = r.U32(16);
    const uint32_t dwTarget = r.U32(24);
    // Offset 0 is no exception: a reader takes it as the text at the block's start.
    if (!r.TextFits(dwCreator) || !r.TextFits(dwTarget)) {
        SetError(pError, "constant table: creator or target text outside the table");
        return false;
    }
    // The product is taken in 64 bits: a count near 2^32 times 20 would wrap in 32 bits and could
    // look small enough to fit.
    if (!r.Fits(dwConstantInfo, uint64_t(dwConstants) * kConstantInfoBytes)) {
        SetError(pError, "constant table: constant list outside the table");
        return false;
    }
    int visits = 0;
    for (uint32_t i = 0; i < dwConstants; ++i) {
        const size_t at = dwConstantInfo + size_t(i) * kConstantInfoBytes;
        if (!r.TextFits(r.U32(at))) {
            SetError(pError, "constant table: constant name outside the table");
            return false;
        }
        if (r.U16(at + 4) > 3) {
            SetError(pError, "constant table: bad register set");
            return false;
        }
        if (!r.CheckType(r.U32(at + 12), 0, &visits, pError)) {
            return false;
        }
    }
    return true;
}

// Walks the tokens from the version token to the end token within cbCode,
// recording the size and the constant table block. False with a reason when a
// token does not fit.
bool WalkTokens(const unsigned char* p, size_t cbCode, S_SHADER_BYTECODE_INFO* pInfo,
                std::string* pError) {
    // One to three bytes left over after the last whole token are ignored.
    const size_t n = cbCode / 4;
    if (p == nullptr || n == 0) {
        SetError(pError, "program: no bytes");
        return false;
    }
    const uint32_t dwVersion = TokenAt(p, 0);
    const uint32_t dwKind = dwVersion >> 16;
    const uint32_t dwMajor = (dwVersion >> 8) & 0xFF;
    if ((dwKind != 0xFFFE && dwKind != 0xFFFF) || dwMajor < 1 || dwMajor > 3) {
        SetError(pError, "program: bad version token");
        return false;
    }
    pInfo->eStage = dwKind == 0xFFFE ? EShaderStage::Vertex : EShaderStage::Pixel;
    pInfo->dwVersion = dwVersion;
    pInfo->dwMajor = dwMajor;
    pInfo->dwMinor = dwVersion & 0xFF;

    size_t i = 1;
    for (;;) {
        if (i >= n) {
            SetError(pError, "program: no end token within " + std::to_string(cbCode) + " bytes");
            return false;
        }
        const uint32_t t = TokenAt(p, i);
        if (t == kEndToken) {
            // The size includes both the version token and the end token, so bytes after the end
            // token do not count.
            pInfo->cbSize = (i + 1) * 4;
            return true;
        }
        size_t len;
        if ((t & 0xFFFF) == kCommentOpcode) {
            len = (t >> 16) & 0x7FFF;
            // Since i < n, the subtraction cannot wrap. With n = 10 and i = 6, a length of 3 fits
            // and 4 does not.
            if (len > n - i - 1) {
                SetError(pError, "program: comment runs past the end");
                return false;
            }
            // Only the first tagged block is recorded. The offset skips the comment token and the
            // tag: a comment at token 1 with length 40 gives a table at byte 12 of 39 * 4 = 156
            // bytes.
            if (len >= 1 && TokenAt(p, i + 1) == kCtabTag && !pInfo->HasConstantTable()) {
                pInfo->cbConstantTableOffset = (i + 2) * 4;
                pInfo->cbConstantTableSize = (len - 1) * 4;
                if (pInfo->cbConstantTableSize == 0) {
                    SetError(pError, "constant table: header too short");
                    return false;
                }
            }
        } else if (dwMajor >= 2) {
            // From model 2 on, bits 24 to 27 hold the number of tokens that follow. Skipping them
            // whole keeps a literal operand from being mistaken for the end token.
            len = (t >> 24) & 0x0F;
            if (len > n - i - 1) {
                SetError(pError, "program: instruction runs past the end");
                return false;
            }
        } else if ((t & 0xFFFF) == kDefOpcode) {
            // The literals can hold any bits, so the bit 31 scan below would stop too early: 1.0
            // is 0x3F800000, with bit 31 clear.
            len = 5;
            if (len > n - i - 1) {
                SetError(pError, "program: instruction runs past the end");
                return false;
            }
        } else {
            // Model 1 does not store instruction lengths: operand tokens are
            // the following tokens with bit 31 set.
            len = 0;
            while (i + 1 + len < n && (TokenAt(p, i + 1 + len) & 0x80000000u) != 0) {
                ++len;
            }
        }
        // Moves on by at least one token even when len is 0, so the loop ends at the end token or
        // at n.
        i += 1 + len;
    }
}

// Takes the first run of digits in the name: "v12" gives 12. 0xFFFF means no register, for a null
// name, one without digits, or a number of 65535 or more.
uint16_t RegisterFromName(const char* pName) {
    if (pName == nullptr) {
        return 0xFFFF;
    }
    const char* q = pName;
    while (*q != '\0' && (*q < '0' || *q > '9')) {
        ++q;
    }
    if (*q == '\0') {
        return 0xFFFF;
    }
    uint32_t v = 0;
    // Stopping once v reaches 0x10000 keeps it below 655360, so a long run of digits cannot
    // overflow.
    for (; *q >= '0' && *q <= '9' && v < 0x10000; ++q) {
        v = v * 10 + uint32_t(*q - '0');
    }
    return v < 0xFFFF ? uint16_t(v) : uint16_t(0xFFFF);
}

}  // namespace

// Fills *pOut only on success; on failure it is left untouched and *pError, when given, holds the
// reason.
bool ParseProgram(const void* pCode, size_t cbCode, SParsedProgram* pOut, std::string* pError) {
    const auto* p = static_cast<const unsigned char*>(pCode);
    S_SHADER_BYTECODE_INFO info;
    if (!WalkTokens(p, cbCode, &info, pError)) {
        return false;
    }
    if (info.HasConstantTable() &&
        !CheckConstantTable(p + info.cbConstantTableOffset, info.cbConstantTableSize, pError)) {
        return false;
    }

    std::string why;
    const SMojoShaderLibrary* pMojo = AcquireMojoShaderLibrary(&why);
    if (pMojo == nullptr) {
        SetError(pError, "programs cannot be read: MojoShader cannot be loaded (" + why + ")");
        return false;
    }
    // MojoShader gets a copy that ends with spare end tokens, so no walk of its
    // own can leave the buffer, and is told the measured size.
    const size_t nTokens = info.cbSize / 4;
    std::vector<uint32_t> copy(nTokens + 8, kEndToken);
    std::memcpy(copy.data(), p, info.cbSize);
    // The result is owned from here on and is released with the free function of the library that
    // made it, on the early returns too.
    ParseDataPtr pData(pMojo->MOJOSHADER_parse(MOJOSHADER_PROFILE_BYTECODE, nullptr,
                                               reinterpret_cast<const unsigned char*>(copy.data()),
                                               static_cast<unsigned int>(info.cbSize), nullptr, 0, nullptr,
                                               0, nullptr, nullptr, nullptr),
                       ParseDataDeleter{pMojo->MOJOSHADER_freeParseData});
    if (pData->error_count > 0) {
        const MOJOSHADER_error& e = pData->errors[0];
        std::string text = "program refused: ";
        text += e.error != nullptr ? e.error : "unknown error";
        // MojoShader uses negative positions as markers rather than byte offsets, so they are left
        // out of the text.
        if (e.error_position >= 0) {
            text += " at byte " + std::to_string(e.error_position);
        }
        SetError(pError, std::move(text));
        return false;
    }
    // Offset 12 is the constant count. Reading it needs no further check, as CheckConstantTable
    // has already required a full header.
    const bool bTableHasConstants =
        info.HasConstantTable() &&
        CtabReader(p + info.cbConstantTableOffset, info.cbConstantTableSize).U32(12) != 0;
    // The table passed the bounds checks and lists constants, yet MojoShader produced no symbols
    // from it. The program is refused rather than reported as having none.
    if (bTableHasConstants && pData->symbol_count == 0) {
        SetError(pError, "constant table: not readable");
        return false;
    }
    info.dwInstructionCount = static_cast<uint32_t>(pData->instruction_count);
    for (int k = 0; k < pData->attribute_count; ++k) {
        const MOJOSHADER_attribute& a = pData->attributes[k];
        S_SHADER_INPUT in{};
        in.byUsage = static_cast<uint8_t>(a.usage);
        in.byUsageIndex = static_cast<uint8_t>(a.index);
        in.wRegister = RegisterFromName(a.name);
        info.inputs.push_back(in);
    }
    pOut->info = std::move(info);
    pOut->pData = std::move(pData);
    return true;
}

}  // namespace gfx_internal

// pInfo may be null to get just the verdict. MojoShader must be loadable even then, and its parse
// data is freed on return.
bool DescribeShaderBytecode(const void* pCode, size_t cbCode, S_SHADER_BYTECODE_INFO* pInfo,
                            std::string* pError) {
    gfx_internal::SParsedProgram parsed;
    if (!gfx_internal::ParseProgram(pCode, cbCode, &parsed, pError)) {
        return false;
    }
    if (pInfo != nullptr) {
        *pInfo = std::move(parsed.info);
    }
    return true;
}

// Does not look inside the constant table or load MojoShader, so a program measured here can still
// be refused by DescribeShaderBytecode. 0 means failure; the shortest program, a version and an
// end token, measures 8.
size_t MeasureShaderBytecode(const void* pCode, size_t cbCode) {
    S_SHADER_BYTECODE_INFO info;
    if (!gfx_internal::WalkTokens(static_cast<const unsigned char*>(pCode), cbCode, &info, nullptr)) {
        return 0;
    }
    return info.cbSize;
}

// Checks only the upper half of the token, which tells the stage. The model number is not tested,
// so 0xFFFE0900 is returned as it stands although WalkTokens refuses it.
uint32_t GetShaderVersion(const void* pCode, size_t cbCode) {
    if (pCode == nullptr || cbCode < 4) {
        return 0;
    }
    uint32_t v;
    std::memcpy(&v, pCode, 4);
    const uint32_t kind = v >> 16;
    return (kind == 0xFFFE || kind == 0xFFFF) ? v : 0;
}

}  // namespace plat
