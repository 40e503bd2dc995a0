// The constant table of a compiled vertex or pixel program: which named
// constants the program reads and in which registers, and the setters that write
// values into the device's constant registers with the conversions the program
// expects.
//
// The table is read from the program's "CTAB" comment block (through MojoShader)
// and checked here first, so a damaged table is refused instead of read past its
// block. Values reach the device's constant registers (directly, or through
// IShaderConstantSink); a vertex program's table writes the vertex constants, a
// pixel program's table the pixel ones.
//
// Conversion rules of the setters:
// - A column-major matrix is stored transposed (one register per column); a
//   row-major matrix one register per row.
// - Each element of an array takes its own register(s); a scalar element uses
//   the register's first component, a vector element its first columns
//   components. Components the constant does not have are written as 0.
// - Floats, ints and bools convert to the register set: float registers take
//   ints and bools as floats (true is 1.0), int registers take floats rounded to
//   the nearest integer, bool registers take any non-zero value as true.
// - Nothing is written beyond the constant's register count (the compiler trims
//   registers a program never reads) or beyond its declared elements; a short
//   input writes only the registers it reaches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx.h"
#include "platform/shader/gfx_shader_bytecode.h"

namespace plat {

// Register sets, classes and types of constants, numbered as the table stores them.
constexpr uint32_t D3DXRS_BOOL = 0;
constexpr uint32_t D3DXRS_INT4 = 1;
constexpr uint32_t D3DXRS_FLOAT4 = 2;
constexpr uint32_t D3DXRS_SAMPLER = 3;

constexpr uint32_t D3DXPC_SCALAR = 0;
constexpr uint32_t D3DXPC_VECTOR = 1;
constexpr uint32_t D3DXPC_MATRIX_ROWS = 2;
constexpr uint32_t D3DXPC_MATRIX_COLUMNS = 3;
constexpr uint32_t D3DXPC_OBJECT = 4;
constexpr uint32_t D3DXPC_STRUCT = 5;

constexpr uint32_t D3DXPT_VOID = 0;
constexpr uint32_t D3DXPT_BOOL = 1;
constexpr uint32_t D3DXPT_INT = 2;
constexpr uint32_t D3DXPT_FLOAT = 3;
constexpr uint32_t D3DXPT_STRING = 4;
constexpr uint32_t D3DXPT_TEXTURE = 5;
constexpr uint32_t D3DXPT_TEXTURE1D = 6;
constexpr uint32_t D3DXPT_TEXTURE2D = 7;
constexpr uint32_t D3DXPT_TEXTURE3D = 8;
constexpr uint32_t D3DXPT_TEXTURECUBE = 9;
constexpr uint32_t D3DXPT_SAMPLER = 10;
constexpr uint32_t D3DXPT_SAMPLER1D = 11;
constexpr uint32_t D3DXPT_SAMPLER2D = 12;
constexpr uint32_t D3DXPT_SAMPLER3D = 13;
constexpr uint32_t D3DXPT_SAMPLERCUBE = 14;

// Where the setters send register values: the device's shader constant calls.
// Counts are registers (four components each for F and I, one value for B).
class IShaderConstantSink {
public:
    virtual HRESULT SetVertexShaderConstantF(uint32_t StartRegister, const float* pConstantData,
                                             uint32_t Vector4fCount) = 0;
    virtual HRESULT SetVertexShaderConstantI(uint32_t StartRegister, const int32_t* pConstantData,
                                             uint32_t Vector4iCount) = 0;
    virtual HRESULT SetVertexShaderConstantB(uint32_t StartRegister, const int32_t* pConstantData,
                                             uint32_t BoolCount) = 0;
    virtual HRESULT SetPixelShaderConstantF(uint32_t StartRegister, const float* pConstantData,
                                            uint32_t Vector4fCount) = 0;
    virtual HRESULT SetPixelShaderConstantI(uint32_t StartRegister, const int32_t* pConstantData,
                                            uint32_t Vector4iCount) = 0;
    virtual HRESULT SetPixelShaderConstantB(uint32_t StartRegister, const int32_t* pConstantData,
                                            uint32_t BoolCount) = 0;

protected:
    ~IShaderConstantSink() = default;
};

// Passes the registers on to a device.
class CGfxDeviceConstantSink final : public IShaderConstantSink {
public:
    explicit CGfxDeviceConstantSink(IGfxDevice* pDevice) : m_pDevice(pDevice) {}

    HRESULT SetVertexShaderConstantF(uint32_t s, const float* p, uint32_t n) override {
        return m_pDevice->SetVertexShaderConstantF(s, p, n);
    }
    HRESULT SetVertexShaderConstantI(uint32_t s, const int32_t* p, uint32_t n) override {
        return m_pDevice->SetVertexShaderConstantI(s, p, n);
    }
    HRESULT SetVertexShaderConstantB(uint32_t s, const int32_t* p, uint32_t n) override {
        return m_pDevice->SetVertexShaderConstantB(s, p, n);
    }
    HRESULT SetPixelShaderConstantF(uint32_t s, const float* p, uint32_t n) override {
        return m_pDevice->SetPixelShaderConstantF(s, p, n);
    }
    HRESULT SetPixelShaderConstantI(uint32_t s, const int32_t* p, uint32_t n) override {
        return m_pDevice->SetPixelShaderConstantI(s, p, n);
    }
    HRESULT SetPixelShaderConstantB(uint32_t s, const int32_t* p, uint32_t n) override {
        return m_pDevice->SetPixelShaderConstantB(s, p, n);
    }

private:
    IGfxDevice* m_pDevice;
};

// One constant of a table (a top-level constant or a member of a struct).
struct S_CONSTANT_ENTRY;
// Handle of a constant, valid while its table lives; null means none.
using ConstantHandle = const S_CONSTANT_ENTRY*;

struct S_CONSTANT_DESC {
    const char* Name = nullptr;  // owned by the table
    uint32_t RegisterSet = 0;    // D3DXRS_*
    uint32_t RegisterIndex = 0;
    uint32_t RegisterCount = 0;
    uint32_t Class = 0;  // D3DXPC_*
    uint32_t Type = 0;   // D3DXPT_*
    uint32_t Rows = 0;
    uint32_t Columns = 0;
    uint32_t Elements = 0;       // 1 for a constant that is not an array
    uint32_t StructMembers = 0;  // members of a struct constant
    uint32_t Bytes = 0;          // size of its value: 4 × rows × columns × elements
};

class CConstantTable {
public:
    // Reads the table of the program in pCode[0 .. cbCode). Null, with a reason
    // in *pError when given, when the program is refused (see
    // DescribeShaderBytecode) or has no constant table, or when its table is
    // damaged.
    static std::unique_ptr<CConstantTable> Create(const void* pCode, size_t cbCode,
                                                  std::string* pError = nullptr);

    ~CConstantTable();
    CConstantTable(const CConstantTable&) = delete;
    CConstantTable& operator=(const CConstantTable&) = delete;

    EShaderStage GetStage() const { return m_eStage; }
    // The version token of the program the table belongs to.
    uint32_t GetVersion() const { return m_dwVersion; }
    uint32_t GetConstantCount() const { return m_dwTopCount; }

    // hParent null: the table's constant number dwIndex; a struct constant: its
    // member number dwIndex. Null when out of range.
    ConstantHandle GetConstant(ConstantHandle hParent, uint32_t dwIndex) const;
    // hParent null: the top-level constant of that name; a struct constant: its
    // member of that name. Null when there is none.
    ConstantHandle GetConstantByName(ConstantHandle hParent, const char* pName) const;
    // Fills pDesc[0] (D3DX tables give one description per handle). *pCount, when
    // given, receives 1. D3DERR_INVALIDCALL for a handle of no constant of this
    // table.
    HRESULT GetConstantDesc(ConstantHandle hConstant, S_CONSTANT_DESC* pDesc,
                            uint32_t* pCount) const;
    // The sampler stage of a sampler constant, or 0xFFFFFFFF for anything else.
    uint32_t GetSamplerIndex(ConstantHandle hConstant) const;

    // Setters, to a sink or straight to a device. D3DERR_INVALIDCALL (nothing
    // written) for no sink or device, an unknown handle, a sampler or struct
    // constant, a null data pointer, or a matrix setter on a constant that is
    // not a matrix / a vector setter on a matrix. Otherwise the device's result.
    HRESULT SetValue(IShaderConstantSink* pDevice, ConstantHandle hConstant, const void* pData,
                     uint32_t Bytes) const;
    HRESULT SetBool(IShaderConstantSink* pDevice, ConstantHandle hConstant, bool b) const;
    HRESULT SetBoolArray(IShaderConstantSink* pDevice, ConstantHandle hConstant,
                         const int32_t* pb, uint32_t Count) const;
    HRESULT SetInt(IShaderConstantSink* pDevice, ConstantHandle hConstant, int32_t n) const;
    HRESULT SetIntArray(IShaderConstantSink* pDevice, ConstantHandle hConstant,
                        const int32_t* pn, uint32_t Count) const;
    HRESULT SetFloat(IShaderConstantSink* pDevice, ConstantHandle hConstant, float f) const;
    HRESULT SetFloatArray(IShaderConstantSink* pDevice, ConstantHandle hConstant,
                          const float* pf, uint32_t Count) const;
    // Four floats per vector.
    HRESULT SetVector(IShaderConstantSink* pDevice, ConstantHandle hConstant,
                      const float* pVector) const;
    HRESULT SetVectorArray(IShaderConstantSink* pDevice, ConstantHandle hConstant,
                           const float* pVector, uint32_t Count) const;
    // Sixteen floats per matrix, row by row (m[row][column]).
    HRESULT SetMatrix(IShaderConstantSink* pDevice, ConstantHandle hConstant,
                      const float* pMatrix) const;
    HRESULT SetMatrixArray(IShaderConstantSink* pDevice, ConstantHandle hConstant,
                           const float* pMatrix, uint32_t Count) const;

    HRESULT SetValue(IGfxDevice* pDevice, ConstantHandle h, const void* pData, uint32_t Bytes) const {
        return SetValue(Sink(pDevice).get(), h, pData, Bytes);
    }
    HRESULT SetBool(IGfxDevice* pDevice, ConstantHandle h, bool b) const {
        return SetBool(Sink(pDevice).get(), h, b);
    }
    HRESULT SetBoolArray(IGfxDevice* pDevice, ConstantHandle h, const int32_t* pb, uint32_t Count) const {
        return SetBoolArray(Sink(pDevice).get(), h, pb, Count);
    }
    HRESULT SetInt(IGfxDevice* pDevice, ConstantHandle h, int32_t n) const {
        return SetInt(Sink(pDevice).get(), h, n);
    }
    HRESULT SetIntArray(IGfxDevice* pDevice, ConstantHandle h, const int32_t* pn, uint32_t Count) const {
        return SetIntArray(Sink(pDevice).get(), h, pn, Count);
    }
    HRESULT SetFloat(IGfxDevice* pDevice, ConstantHandle h, float f) const {
        return SetFloat(Sink(pDevice).get(), h, f);
    }
    HRESULT SetFloatArray(IGfxDevice* pDevice, ConstantHandle h, const float* pf, uint32_t Count) const {
        return SetFloatArray(Sink(pDevice).get(), h, pf, Count);
    }
    HRESULT SetVector(IGfxDevice* pDevice, ConstantHandle h, const float* pVector) const {
        return SetVector(Sink(pDevice).get(), h, pVector);
    }
    HRESULT SetVectorArray(IGfxDevice* pDevice, ConstantHandle h, const float* pVector, uint32_t Count) const {
        return SetVectorArray(Sink(pDevice).get(), h, pVector, Count);
    }
    HRESULT SetMatrix(IGfxDevice* pDevice, ConstantHandle h, const float* pMatrix) const {
        return SetMatrix(Sink(pDevice).get(), h, pMatrix);
    }
    HRESULT SetMatrixArray(IGfxDevice* pDevice, ConstantHandle h, const float* pMatrix, uint32_t Count) const {
        return SetMatrixArray(Sink(pDevice).get(), h, pMatrix, Count);
    }

private:
    CConstantTable();

    const S_CONSTANT_ENTRY* Find(ConstantHandle h) const;

    // A device adapter that lives for one setter call; empty for no device.
    class CSinkHolder {
    public:
        explicit CSinkHolder(IGfxDevice* pDevice) : m_sink(pDevice), m_bValid(pDevice != nullptr) {}
        IShaderConstantSink* get() { return m_bValid ? &m_sink : nullptr; }

    private:
        CGfxDeviceConstantSink m_sink;
        bool m_bValid;
    };
    static CSinkHolder Sink(IGfxDevice* pDevice) { return CSinkHolder(pDevice); }

    EShaderStage m_eStage = EShaderStage::Vertex;
    uint32_t m_dwVersion = 0;
    uint32_t m_dwTopCount = 0;
    // Top-level constants first, members after them; handles point into it.
    std::vector<S_CONSTANT_ENTRY> m_entries;
};

}  // namespace plat
