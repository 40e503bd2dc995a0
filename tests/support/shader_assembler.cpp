/*
 * Builds constant-table records by taking the tools' ready-made ones and overwriting the fields
 * that differ, and turns shader source into bytecode whose 32-bit tokens a test can read or
 * overwrite in place.
 */
#include "tests/support/shader_assembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <exception>

#include "tools/shader_assembler.h"

namespace plat_test {

SShaderConstant FloatVector(const std::string& name, uint32_t reg, uint32_t elements, uint32_t columns) {
    SShaderConstant c = tools::ShaderFloat4(name, reg, elements);
    // One column gives class 0, more give class 1, so the class has to follow the column count.
    c.dwClass = columns == 1 ? 0 : 1;
    c.dwColumns = columns;
    return c;
}

SShaderConstant FloatMatrix(const std::string& name, uint32_t reg, bool bColumnMajor, uint32_t rows,
                            uint32_t columns, uint32_t elements) {
    SShaderConstant c = tools::ShaderMatrix4x4(name, reg, elements);
    // A column-major matrix takes one register per column, a row-major one a register per row: 4
    // rows, 3 columns and 2 elements need 6 or 8.
    c.dwRegisterCount = (bColumnMajor ? columns : rows) * elements;
    c.dwClass = bColumnMajor ? 3 : 2;
    c.dwRows = rows;
    c.dwColumns = columns;
    return c;
}

SShaderConstant Sampler2D(const std::string& name, uint32_t sampler) { return tools::ShaderSampler2D(name, sampler); }

SShaderConstant IntScalar(const std::string& name, uint32_t reg) {
    SShaderConstant c = tools::ShaderFloat4(name, reg);
    c.dwRegisterSet = 1;
    c.dwClass = 0;
    c.dwType = 2;
    c.dwColumns = 1;
    return c;
}

std::vector<uint8_t> AssembleProgram(const std::string& source,
                                     const std::vector<SShaderConstant>& constants) {
    try {
        return tools::AssembleShaderProgram(source, constants);
    } catch (const std::exception& e) {
        // ADD_FAILURE records the failure without stopping the test, so the caller goes on with an
        // empty program.
        ADD_FAILURE() << e.what();
        return {};
    }
}

uint32_t ReadToken(const std::vector<uint8_t>& bytes, size_t tokenIndex) {
    uint32_t v = 0;
    // A token that does not fit whole reads as 0: of 10 bytes, index 1 ends at 8 and is read,
    // index 2 would end at 12.
    if ((tokenIndex + 1) * 4 <= bytes.size()) {
        std::memcpy(&v, bytes.data() + tokenIndex * 4, 4);
    }
    return v;
}

void WriteToken(std::vector<uint8_t>* pBytes, size_t tokenIndex, uint32_t value) {
    if ((tokenIndex + 1) * 4 <= pBytes->size()) {
        std::memcpy(pBytes->data() + tokenIndex * 4, &value, 4);
    }
}

}  // namespace plat_test
