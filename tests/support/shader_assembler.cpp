#include "tests/support/shader_assembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <exception>

#include "tools/shader_assembler.h"

namespace plat_test {

namespace {

tools::SShaderConstant ToToolConstant(const SFixtureConstant& c) {
    tools::SShaderConstant t;
    t.name = c.name;
    t.dwRegisterSet = c.registerSet;
    t.dwRegisterIndex = c.registerIndex;
    t.dwRegisterCount = c.registerCount;
    t.dwClass = c.parameterClass;
    t.dwType = c.parameterType;
    t.dwRows = c.rows;
    t.dwColumns = c.columns;
    t.dwElements = c.elements;
    for (const SFixtureConstant& m : c.members) t.members.push_back(ToToolConstant(m));
    return t;
}

}  // namespace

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
    c.registerSet = 3;
    c.registerIndex = sampler;
    c.registerCount = 1;
    c.parameterClass = 4;
    c.parameterType = 12;
    c.rows = 1;
    c.columns = 1;
    return c;
}

SFixtureConstant IntScalar(const std::string& name, uint32_t reg) {
    SFixtureConstant c;
    c.name = name;
    c.registerSet = 1;
    c.registerIndex = reg;
    c.registerCount = 1;
    c.parameterClass = 0;
    c.parameterType = 2;
    c.columns = 1;
    return c;
}

std::vector<uint8_t> AssembleProgram(const std::string& source,
                                     const std::vector<SFixtureConstant>& constants) {
    std::vector<tools::SShaderConstant> toolConstants;
    for (const SFixtureConstant& c : constants) toolConstants.push_back(ToToolConstant(c));
    try {
        return tools::AssembleShaderProgram(source, toolConstants);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return {};
    }
}

uint32_t ReadToken(const std::vector<uint8_t>& bytes, size_t tokenIndex) {
    uint32_t v = 0;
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
