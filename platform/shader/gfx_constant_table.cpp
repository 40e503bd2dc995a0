/*
 * Turns a compiled shader's symbol table into a searchable tree of constants and writes callers'
 * values into the device registers those constants occupy. Create parses the program once and
 * flattens symbols and struct members into one entry array; a handle is the address of an entry in
 * it, so it lasts only as long as its table. Lookups go from a name or index to a handle, and each
 * setter wraps its data in a Source that describes its layout, then passes through WriteChecked to
 * WriteRegisters. That routine walks the constant register by register, converts each scalar to
 * the register set's type and sends contiguous batches to the sink.
 */
#include "platform/shader/gfx_constant_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/shader/gfx_shader_bytecode_internal.h"

namespace plat {

// One constant, either top-level or a struct member. Top-level entries fill the front of the array
// and the direct members of a struct sit side by side, so a first index and a count are enough to
// reach them.
struct S_CONSTANT_ENTRY {
    std::string name;
    S_CONSTANT_DESC desc;
    // Members of a struct constant: m_entries[dwFirstMember ...].
    uint32_t dwFirstMember = 0;
};

namespace {

// Registers one element of a type takes in a register set. Bool registers hold
// one value each; float and int registers a row (or, column-major, a column).
uint32_t RegistersPerElement(const MOJOSHADER_symbolTypeInfo& t, uint32_t registerSet) {
    // A struct takes the sum of its members, each multiplied by its own array length; nested
    // structs recurse. A struct of a float4 and a float4[3] takes 1 + 3 = 4 float registers per
    // element.
    if (t.parameter_class == MOJOSHADER_SYMCLASS_STRUCT) {
        uint32_t sum = 0;
        for (unsigned m = 0; m < t.member_count; ++m) {
            const MOJOSHADER_symbolTypeInfo& mt = t.members[m].info;
            sum += RegistersPerElement(mt, registerSet) * std::max(1u, mt.elements);
        }
        return sum;
    }
    if (registerSet == D3DXRS_BOOL) {
        return t.rows * t.columns;
    }
    // A column-major matrix keeps one column per register, so a 4x3 one takes 3 registers where
    // the row-major form takes 4.
    if (t.parameter_class == MOJOSHADER_SYMCLASS_MATRIX_COLUMNS) {
        return t.columns;
    }
    return std::max(1u, t.rows);
}

// Fills in the shape and byte size only. The name and the register set, index and count stay for
// Create to set, as they come from the symbol or from the parent's range.
S_CONSTANT_DESC DescFromType(const MOJOSHADER_symbolTypeInfo& t) {
    S_CONSTANT_DESC d;
    d.Class = static_cast<uint32_t>(t.parameter_class);
    d.Type = static_cast<uint32_t>(t.parameter_type);
    d.Rows = t.rows;
    d.Columns = t.columns;
    d.Elements = std::max(1u, t.elements);
    d.StructMembers = t.member_count;
    if (t.parameter_class == MOJOSHADER_SYMCLASS_STRUCT) {
        uint32_t bytes = 0;
        for (unsigned m = 0; m < t.member_count; ++m) {
            // A member's Bytes already include its own array length, so only the struct's length
            // is applied afterwards: {float3; float[2]} as a two-element array gives (12 + 8) * 2
            // = 40.
            bytes += DescFromType(t.members[m].info).Bytes;
        }
        d.Bytes = bytes * d.Elements;
    } else {
        d.Bytes = 4 * t.rows * t.columns * d.Elements;
    }
    return d;
}

enum class EValue : uint8_t { Float, Int, Bool };

// One scalar of the caller's data, as given.
struct Scalar {
    // Tells which field holds the value: f for Float, n for Int and Bool.
    EValue eKind;
    float f;
    int32_t n;
};

float ToFloat(const Scalar& s) {
    switch (s.eKind) {
        case EValue::Float: return s.f;
        case EValue::Int: return static_cast<float>(s.n);
        case EValue::Bool: return s.n != 0 ? 1.0f : 0.0f;
    }
    return 0.0f;
}

// Rounds to the nearest integer with halves going up, so 2.5 gives 3 and -2.5 gives -2. NaN
// becomes 0 and values beyond the int32 range are clamped, because casting such a value to an
// integer is undefined behaviour.
int32_t ToInt(const Scalar& s) {
    switch (s.eKind) {
        case EValue::Float: {
            if (std::isnan(s.f)) {
                return 0;
            }
            // Done in double, which holds every int32 value exactly, so neither the added half nor
            // the comparisons with the limits lose precision.
            const double r = std::floor(double(s.f) + 0.5);
            if (r >= double(std::numeric_limits<int32_t>::max())) {
                return std::numeric_limits<int32_t>::max();
            }
            if (r <= double(std::numeric_limits<int32_t>::min())) {
                return std::numeric_limits<int32_t>::min();
            }
            return static_cast<int32_t>(r);
        }
        case EValue::Int: return s.n;
        case EValue::Bool: return s.n != 0 ? 1 : 0;
    }
    return 0;
}

// Anything that compares unequal to zero is true, which includes NaN; negative zero is false.
int32_t ToBool(const Scalar& s) {
    return s.eKind == EValue::Float ? (s.f != 0.0f ? 1 : 0) : (s.n != 0 ? 1 : 0);
}

// The caller's data seen as values [element][row][column] of the constant's
// shape. Each setter lays its data out differently; Get answers false for a
// value the data does not reach.
struct Source {
    const void* pData;
    // One kind covers the whole buffer; the conversion to the register's type happens per scalar
    // in WriteRegisters.
    EValue eKind;
    uint32_t dwAvailable;  // scalars in the data
    // Data layout: scalars per element and per row in the data, or 0 for the
    // constant's own packed layout (rows × columns per element).
    uint32_t dwElementStride;
    // Read only when the element stride is not 0.
    uint32_t dwRowStride;

    bool Get(const S_CONSTANT_DESC& d, uint32_t e, uint32_t r, uint32_t c, Scalar* pOut) const {
        // The index is 64-bit so that large strides and element numbers cannot wrap round below
        // dwAvailable.
        uint64_t at;
        if (dwElementStride == 0) {
            // Packed layout: in an array of 3x4 matrices, element 1, row 2, column 1 is scalar (1
            // * 3 + 2) * 4 + 1 = 21.
            at = (uint64_t(e) * d.Rows + r) * d.Columns + c;
        } else {
            // Strided layout: with strides 16 and 4, element 1, row 2, column 3 is scalar 16 + 8 +
            // 3 = 27, whatever the constant's own row and column counts are.
            at = uint64_t(e) * dwElementStride + uint64_t(r) * dwRowStride + c;
        }
        if (at >= dwAvailable) {
            return false;
        }
        // Every scalar is 4 bytes wide in the data. Copying the bytes puts no alignment demand on
        // the caller's pointer.
        const auto* p = static_cast<const unsigned char*>(pData) + at * 4;
        pOut->eKind = eKind;
        if (eKind == EValue::Float) {
            std::memcpy(&pOut->f, p, 4);
            pOut->n = 0;
        } else {
            std::memcpy(&pOut->n, p, 4);
            pOut->f = 0.0f;
        }
        return true;
    }
};

// Register values collected for one contiguous run and handed to the device in
// as few calls as the buffer allows.
constexpr uint32_t kBatchRegisters = 256;

// Picks the sink call for the stage and register set. dwCount is in registers: four values each
// for float and int, one each for bool. Samplers do not get this far, since IsWritable turns them
// down, so the default branch is the bool set.
HRESULT Send(IShaderConstantSink* pSink, EShaderStage eStage, uint32_t dwSet, uint32_t dwStart,
             const void* pValues, uint32_t dwCount) {
    const bool bVertex = eStage == EShaderStage::Vertex;
    const auto* pF = static_cast<const float*>(pValues);
    const auto* pI = static_cast<const int32_t*>(pValues);
    switch (dwSet) {
        case D3DXRS_FLOAT4:
            return bVertex ? pSink->SetVertexShaderConstantF(dwStart, pF, dwCount)
                           : pSink->SetPixelShaderConstantF(dwStart, pF, dwCount);
        case D3DXRS_INT4:
            return bVertex ? pSink->SetVertexShaderConstantI(dwStart, pI, dwCount)
                           : pSink->SetPixelShaderConstantI(dwStart, pI, dwCount);
        default:
            return bVertex ? pSink->SetVertexShaderConstantB(dwStart, pI, dwCount)
                           : pSink->SetPixelShaderConstantB(dwStart, pI, dwCount);
    }
}

// Builds each register from the source and sends runs of them. Components the data does not reach
// are sent as zero, while registers it does not reach at all are left out and keep what the device
// had. Needs a constant that passed IsWritable, because the row and column counts are used as
// divisors.
HRESULT WriteRegisters(IShaderConstantSink* pSink, EShaderStage eStage, const S_CONSTANT_DESC& d,
                       const Source& src) {
    const uint32_t dwSet = d.RegisterSet;
    const bool bBoolSet = dwSet == D3DXRS_BOOL;
    const bool bColumns = d.Class == D3DXPC_MATRIX_COLUMNS;
    // Registers per element and values per register.
    const uint32_t dwPerElement =
        bBoolSet ? d.Rows * d.Columns : (bColumns ? d.Columns : std::max(1u, d.Rows));
    // The register count can be smaller than the declared shape; the smaller number wins so that
    // registers of other constants are not overwritten. A 4x4 matrix given 3 registers gets 3
    // written.
    const uint32_t dwLimit = static_cast<uint32_t>(
        std::min<uint64_t>(d.RegisterCount, uint64_t(dwPerElement) * d.Elements));
    const uint32_t dwComponents = bBoolSet ? 1 : 4;

    union Value {
        float f;
        int32_t n;
    };
    // Room for 256 four-component registers. Bool registers are packed one value apart, as the
    // bool calls expect, and use only the front quarter.
    Value batch[kBatchRegisters * 4];
    uint32_t dwBatchStart = 0;
    uint32_t dwBatchCount = 0;

    for (uint32_t reg = 0; reg < dwLimit; ++reg) {
        const uint32_t e = reg / dwPerElement;
        const uint32_t k = reg % dwPerElement;
        Value* pReg = &batch[dwBatchCount * dwComponents];
        for (uint32_t c = 0; c < dwComponents; ++c) {
            // Zero bits are 0 as an integer and 0.0 as a float, so one clear serves both kinds. A
            // single float set on a float4 thus arrives as (f, 0, 0, 0).
            pReg[c].n = 0;
        }
        bool bReached = false;
        Scalar s;
        if (bBoolSet) {
            // Bool registers run through an element row by row: with 3 columns, k = 4 is row 1,
            // column 1.
            if (src.Get(d, e, k / d.Columns, k % d.Columns, &s)) {
                pReg[0].n = ToBool(s);
                bReached = true;
            }
        } else {
            // Row k of a row-major shape, or column k of a column-major one.
            const uint32_t dwValues = bColumns ? d.Rows : d.Columns;
            // A register has four components, which bounds j whatever the shape says.
            for (uint32_t j = 0; j < dwValues && j < 4; ++j) {
                const uint32_t r = bColumns ? j : k;
                const uint32_t c = bColumns ? k : j;
                // Skipping rather than stopping keeps the components already found; a partly
                // covered register is still sent.
                if (!src.Get(d, e, r, c, &s)) {
                    continue;
                }
                bReached = true;
                if (dwSet == D3DXRS_FLOAT4) {
                    pReg[j].f = ToFloat(s);
                } else {
                    pReg[j].n = ToInt(s);
                }
            }
        }
        // Later registers lie further on in the data, so the first one without any value ends the
        // work. Two vectors given for a float4[8] write two registers.
        if (!bReached) {
            break;
        }
        if (dwBatchCount == 0) {
            // Registers are taken without gaps, so the first one's number and the count describe
            // the whole batch.
            dwBatchStart = d.RegisterIndex + reg;
        }
        if (++dwBatchCount == kBatchRegisters) {
            const HRESULT hr = Send(pSink, eStage, dwSet, dwBatchStart, batch, dwBatchCount);
            // The first failure ends the write; batches sent before it stay in effect.
            if (hr != D3D_OK) {
                return hr;
            }
            dwBatchCount = 0;
        }
    }
    if (dwBatchCount != 0) {
        return Send(pSink, eStage, dwSet, dwBatchStart, batch, dwBatchCount);
    }
    return D3D_OK;
}

// The class order puts scalars, vectors and both matrix kinds before objects and structs, so the
// comparison excludes the latter two. A struct is set through the handles of its members. The
// lower bounds on rows and columns also protect the divisions in WriteRegisters.
bool IsWritable(const S_CONSTANT_DESC& d) {
    return d.RegisterSet != D3DXRS_SAMPLER && d.Class <= D3DXPC_MATRIX_COLUMNS &&
           d.Rows >= 1 && d.Columns >= 1;
}

bool IsMatrix(const S_CONSTANT_DESC& d) {
    return d.Class == D3DXPC_MATRIX_ROWS || d.Class == D3DXPC_MATRIX_COLUMNS;
}

}  // namespace

CConstantTable::CConstantTable() = default;
CConstantTable::~CConstantTable() = default;

// Returns null when parsing fails or the program carries no constant table. Names are copied into
// the entries, so the table does not depend on the parsed data once it is built.
std::unique_ptr<CConstantTable> CConstantTable::Create(const void* pCode, size_t cbCode,
                                                       std::string* pError) {
    gfx_internal::SParsedProgram parsed;
    if (!gfx_internal::ParseProgram(pCode, cbCode, &parsed, pError)) {
        return nullptr;
    }
    if (!parsed.info.HasConstantTable()) {
        if (pError != nullptr) {
            *pError = "program has no constant table";
        }
        return nullptr;
    }
    std::unique_ptr<CConstantTable> table(new CConstantTable());
    table->m_eStage = parsed.info.eStage;
    table->m_dwVersion = parsed.info.dwVersion;

    const MOJOSHADER_parseData& data = *parsed.pData;
    const uint32_t dwTop = static_cast<uint32_t>(std::max(0, data.symbol_count));
    table->m_dwTopCount = dwTop;
    table->m_entries.resize(dwTop);

    // Members are appended breadth first after the top-level constants; each
    // member's registers follow its predecessors' within its parent's range.
    std::function<void(uint32_t, const MOJOSHADER_symbolTypeInfo&)> addMembers =
        [&](uint32_t parent, const MOJOSHADER_symbolTypeInfo& t) {
            if (t.member_count == 0) {
                return;
            }
            // All direct members are appended before any of them is descended into. That keeps
            // siblings contiguous, which GetConstant and GetConstantByName depend on when they add
            // an index to dwFirstMember.
            const uint32_t first = static_cast<uint32_t>(table->m_entries.size());
            table->m_entries[parent].dwFirstMember = first;
            // A copy, since the push_back below can reallocate the array and would leave a
            // reference dangling.
            const S_CONSTANT_DESC parentDesc = table->m_entries[parent].desc;
            uint32_t offset = 0;
            for (unsigned m = 0; m < t.member_count; ++m) {
                const MOJOSHADER_symbolTypeInfo& mt = t.members[m].info;
                S_CONSTANT_ENTRY entry;
                entry.name = t.members[m].name != nullptr ? t.members[m].name : "";
                entry.desc = DescFromType(mt);
                entry.desc.RegisterSet = parentDesc.RegisterSet;
                entry.desc.RegisterIndex = parentDesc.RegisterIndex + offset;
                const uint32_t need = RegistersPerElement(mt, parentDesc.RegisterSet) * entry.desc.Elements;
                // Clips a member to what is left of the parent's range. With a parent at register
                // 10 holding 5, a 4-register matrix gets 10 to 13, and a float4[2] after it starts
                // at 14 with a count of 1, not 2.
                const uint32_t left = parentDesc.RegisterCount > offset ? parentDesc.RegisterCount - offset : 0;
                entry.desc.RegisterCount = std::min(need, left);
                // Advances by the full need, not the clipped count, so later members keep their
                // declared places and get a count of 0 once the range is used up.
                offset += need;
                table->m_entries.push_back(std::move(entry));
            }
            for (unsigned m = 0; m < t.member_count; ++m) {
                addMembers(first + m, t.members[m].info);
            }
        };

    // Every top-level entry is completed before members are added: members derive their registers
    // from the parent's, and appending could invalidate the entry reference held here.
    for (uint32_t i = 0; i < dwTop; ++i) {
        const MOJOSHADER_symbol& sym = data.symbols[i];
        S_CONSTANT_ENTRY& entry = table->m_entries[i];
        entry.name = sym.name != nullptr ? sym.name : "";
        entry.desc = DescFromType(sym.info);
        entry.desc.RegisterSet = static_cast<uint32_t>(sym.register_set);
        entry.desc.RegisterIndex = sym.register_index;
        entry.desc.RegisterCount = sym.register_count;
    }
    for (uint32_t i = 0; i < dwTop; ++i) {
        addMembers(i, data.symbols[i].info);
    }
    // Names point into the entries, which no longer move.
    for (S_CONSTANT_ENTRY& entry : table->m_entries) {
        // Short strings may keep their characters inside the string object, so a pointer taken
        // before the last append could be left behind when the array grows.
        entry.desc.Name = entry.name.c_str();
    }
    return table;
}

// Accepts a handle only when its address lies within this table's entries, which rejects null and
// handles of other tables.
const S_CONSTANT_ENTRY* CConstantTable::Find(ConstantHandle h) const {
    if (h == nullptr || m_entries.empty()) {
        return nullptr;
    }
    // std::less gives a total order even for pointers into different arrays, where the built-in
    // comparison promises no result.
    const std::less<const S_CONSTANT_ENTRY*> less;
    const S_CONSTANT_ENTRY* pBegin = m_entries.data();
    const S_CONSTANT_ENTRY* pEnd = pBegin + m_entries.size();
    if (less(h, pBegin) || !less(h, pEnd)) {
        return nullptr;
    }
    return h;
}

// A null parent selects among the top-level constants. A constant that is not a struct has no
// members, so any index under it gives null.
ConstantHandle CConstantTable::GetConstant(ConstantHandle hParent, uint32_t dwIndex) const {
    if (hParent == nullptr) {
        return dwIndex < m_dwTopCount ? &m_entries[dwIndex] : nullptr;
    }
    const S_CONSTANT_ENTRY* pParent = Find(hParent);
    if (pParent == nullptr || dwIndex >= pParent->desc.StructMembers) {
        return nullptr;
    }
    return &m_entries[pParent->dwFirstMember + dwIndex];
}

// Compares whole names among the direct children only, and the first match wins. A nested member
// is reached by passing its struct's handle as the parent.
ConstantHandle CConstantTable::GetConstantByName(ConstantHandle hParent, const char* pName) const {
    if (pName == nullptr) {
        return nullptr;
    }
    uint32_t first = 0;
    uint32_t count = m_dwTopCount;
    if (hParent != nullptr) {
        const S_CONSTANT_ENTRY* pParent = Find(hParent);
        if (pParent == nullptr) {
            return nullptr;
        }
        first = pParent->dwFirstMember;
        count = pParent->desc.StructMembers;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (m_entries[first + i].name == pName) {
            return &m_entries[first + i];
        }
    }
    return nullptr;
}

// Both outputs are optional. The name in the copied description still points into this table and
// must not be used after the table is gone.
HRESULT CConstantTable::GetConstantDesc(ConstantHandle hConstant, S_CONSTANT_DESC* pDesc,
                                        uint32_t* pCount) const {
    const S_CONSTANT_ENTRY* pEntry = Find(hConstant);
    if (pEntry == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    if (pDesc != nullptr) {
        *pDesc = pEntry->desc;
    }
    if (pCount != nullptr) {
        *pCount = 1;
    }
    return D3D_OK;
}

// All bits set stands for an unknown handle or a constant that is not a sampler.
uint32_t CConstantTable::GetSamplerIndex(ConstantHandle hConstant) const {
    const S_CONSTANT_ENTRY* pEntry = Find(hConstant);
    if (pEntry == nullptr || pEntry->desc.RegisterSet != D3DXRS_SAMPLER) {
        return 0xFFFFFFFFu;
    }
    return pEntry->desc.RegisterIndex;
}

namespace {

// Common gate of the setters, which may pass a null entry straight from Find. Data that is present
// but holds no scalars passes, writes nothing and returns D3D_OK.
HRESULT WriteChecked(IShaderConstantSink* pSink, EShaderStage eStage, const S_CONSTANT_ENTRY* pEntry,
                     const void* pData, const Source& src) {
    if (pSink == nullptr || pEntry == nullptr || pData == nullptr || !IsWritable(pEntry->desc)) {
        return D3DERR_INVALIDCALL;
    }
    return WriteRegisters(pSink, eStage, pEntry->desc, src);
}

// Types other than bool and int are read as floats.
EValue ValueKindOf(const S_CONSTANT_DESC& d) {
    if (d.Type == D3DXPT_BOOL) {
        return EValue::Bool;
    }
    return d.Type == D3DXPT_INT ? EValue::Int : EValue::Float;
}

}  // namespace

// Takes raw data in the constant's own type and packed layout. The handle is checked here as well
// because its description is needed to choose the value kind. Bytes are rounded down to whole
// scalars, so 18 bytes count as 4.
HRESULT CConstantTable::SetValue(IShaderConstantSink* pDevice, ConstantHandle hConstant,
                                 const void* pData, uint32_t Bytes) const {
    const S_CONSTANT_ENTRY* pEntry = Find(hConstant);
    if (pEntry == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    const Source src{pData, ValueKindOf(pEntry->desc), Bytes / 4, 0, 0};
    return WriteChecked(pDevice, m_eStage, pEntry, pData, src);
}

HRESULT CConstantTable::SetBool(IShaderConstantSink* pDevice, ConstantHandle hConstant, bool b) const {
    const int32_t v = b ? 1 : 0;
    return SetBoolArray(pDevice, hConstant, &v, 1);
}

// Count is in scalars, not registers, and any non-zero integer is true. On a float constant the
// values arrive as 1.0 or 0.0.
HRESULT CConstantTable::SetBoolArray(IShaderConstantSink* pDevice, ConstantHandle hConstant,
                                     const int32_t* pb, uint32_t Count) const {
    const Source src{pb, EValue::Bool, Count, 0, 0};
    return WriteChecked(pDevice, m_eStage, Find(hConstant), pb, src);
}

HRESULT CConstantTable::SetInt(IShaderConstantSink* pDevice, ConstantHandle hConstant, int32_t n) const {
    return SetIntArray(pDevice, hConstant, &n, 1);
}

HRESULT CConstantTable::SetIntArray(IShaderConstantSink* pDevice, ConstantHandle hConstant,
                                    const int32_t* pn, uint32_t Count) const {
    const Source src{pn, EValue::Int, Count, 0, 0};
    return WriteChecked(pDevice, m_eStage, Find(hConstant), pn, src);
}

HRESULT CConstantTable::SetFloat(IShaderConstantSink* pDevice, ConstantHandle hConstant, float f) const {
    return SetFloatArray(pDevice, hConstant, &f, 1);
}

HRESULT CConstantTable::SetFloatArray(IShaderConstantSink* pDevice, ConstantHandle hConstant,
                                      const float* pf, uint32_t Count) const {
    const Source src{pf, EValue::Float, Count, 0, 0};
    return WriteChecked(pDevice, m_eStage, Find(hConstant), pf, src);
}

HRESULT CConstantTable::SetVector(IShaderConstantSink* pDevice, ConstantHandle hConstant,
                                  const float* pVector) const {
    return SetVectorArray(pDevice, hConstant, pVector, 1);
}

// Input vectors are four floats apart even when the constant is narrower: for a float3[2], element
// 1 reads scalars 4 to 6 and scalar 3 is skipped. Matrices are refused. The scalar count is
// computed in 64 bits and capped, so a huge Count cannot wrap to a small one.
HRESULT CConstantTable::SetVectorArray(IShaderConstantSink* pDevice, ConstantHandle hConstant,
                                       const float* pVector, uint32_t Count) const {
    const S_CONSTANT_ENTRY* pEntry = Find(hConstant);
    if (pEntry == nullptr || IsMatrix(pEntry->desc)) {
        return D3DERR_INVALIDCALL;
    }
    // Four floats per element; a scalar or vector element has one row.
    const Source src{pVector, EValue::Float, uint32_t(std::min<uint64_t>(uint64_t(Count) * 4, UINT32_MAX)), 4, 4};
    return WriteChecked(pDevice, m_eStage, pEntry, pVector, src);
}

HRESULT CConstantTable::SetMatrix(IShaderConstantSink* pDevice, ConstantHandle hConstant,
                                  const float* pMatrix) const {
    return SetMatrixArray(pDevice, hConstant, pMatrix, 1);
}

HRESULT CConstantTable::SetMatrixArray(IShaderConstantSink* pDevice, ConstantHandle hConstant,
                                       const float* pMatrix, uint32_t Count) const {
    const S_CONSTANT_ENTRY* pEntry = Find(hConstant);
    if (pEntry == nullptr || !IsMatrix(pEntry->desc)) {
        return D3DERR_INVALIDCALL;
    }
    // Input matrices are 4x4, row by row, and smaller constants take the upper left part. For a
    // column-major constant WriteRegisters gathers columns, so register 0 receives scalars 0, 4, 8
    // and 12.
    const Source src{pMatrix, EValue::Float, uint32_t(std::min<uint64_t>(uint64_t(Count) * 16, UINT32_MAX)), 16, 4};
    return WriteChecked(pDevice, m_eStage, pEntry, pMatrix, src);
}

}  // namespace plat
