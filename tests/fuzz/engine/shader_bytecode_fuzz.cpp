// Compiled vertex and pixel programs as the platform layer reads them: the token walk
// and description, the constant table with every constant's description, lookup by
// name and every setter sent to the device, and the device's program creation with
// the program's bytecode read back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/render/dx9_graphics_device.h"
#include "platform/gfx.h"
#include "platform/shader/gfx_constant_table.h"
#include "platform/shader/gfx_shader_bytecode.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

// The same bytes go to several readers whose answers are checked against each other: the
// describer, the size and version readers, the constant table and the device's two create calls.
// The describer's verdict is the reference, so a table or device program made from refused bytes
// fails a check. The reverse is not demanded: accepted bytes may still give no table or program.
plat::IGfxDevice* g_pD3D = nullptr;

// Calls itself for struct members, with the struct's handle as parent; a null parent means the top
// level. It visits at most 64 constants per parent and depths 0 to 4, which bounds the work
// whatever counts the table claims.
void UseConstants(const plat::CConstantTable& table, plat::ConstantHandle hParent, uint32_t uCount, int iDepth) {
  // Values not listed are zero. The length of 64 comes from SetMatrixArray below, where 4 matrices
  // of 16 floats use the whole array.
  static const float afValues[64] = {1.0f, 2.0f, 3.0f, 4.0f};
  static const int32_t anValues[64] = {1, 0, 3, 4};
  volatile uint32_t uSink = 0;
  for (uint32_t i = 0; i < uCount && i < 64; ++i) {
    const plat::ConstantHandle h = table.GetConstant(hParent, i);
    fuzz::Require(h != nullptr, "a counted constant is missing");
    plat::S_CONSTANT_DESC desc;
    uint32_t uDescs = 0;
    fuzz::Require(table.GetConstantDesc(h, &desc, &uDescs) == plat::D3D_OK, "a constant has no description");
    fuzz::Require(desc.Name != nullptr, "a constant has no name");
    uSink = uSink + static_cast<uint32_t>(std::strlen(desc.Name)) + table.GetSamplerIndex(h);
    uSink = uSink + (table.GetConstantByName(hParent, desc.Name) != nullptr);
    // Every setter is tried on every constant whatever its type, and the results are ignored: a
    // mismatch may be refused but must do no harm.
    table.SetFloatArray(g_pD3D, h, afValues, 16);
    table.SetIntArray(g_pD3D, h, anValues, 16);
    table.SetBoolArray(g_pD3D, h, anValues, 16);
    table.SetVectorArray(g_pD3D, h, afValues, 4);
    table.SetMatrixArray(g_pD3D, h, afValues, 4);
    table.SetValue(g_pD3D, h, afValues, sizeof(afValues));
    table.SetFloat(g_pD3D, h, 0.5f);
    if (desc.StructMembers != 0 && iDepth < 4) UseConstants(table, h, desc.StructMembers, iDepth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_pD3D = fuzz::UseDevice()->GetD3DDevice();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  // The program in a buffer of its own size, aligned as the device expects.
  auto pCode = std::make_unique<uint8_t[]>(nSize == 0 ? 1 : nSize);
  // The allocation ends where the input does, so a reader that goes past nSize leaves it at once.
  std::memcpy(pCode.get(), pData, nSize);
  const fuzz::SResourceMark mark = fuzz::MarkResources();

  plat::S_SHADER_BYTECODE_INFO info;
  std::string error;
  const bool bValid = plat::DescribeShaderBytecode(pCode.get(), nSize, &info, &error);
  const size_t cbMeasured = plat::MeasureShaderBytecode(pCode.get(), nSize);
  const uint32_t dwVersion = plat::GetShaderVersion(pCode.get(), nSize);
  if (bValid) {
    // Bytes after the program are allowed: a 200-byte program in a 260-byte input passes if both
    // readers say 200.
    fuzz::Require(info.cbSize == cbMeasured && info.cbSize <= nSize, "a program's described and measured sizes differ");
    fuzz::Require(info.dwVersion == dwVersion, "a program's described version differs from its token");
    fuzz::Require(info.cbConstantTableOffset + info.cbConstantTableSize <= info.cbSize,
                  "a constant table lies outside its program");
  } else {
    fuzz::Require(!error.empty(), "a refused program got no reason");
  }

  if (std::unique_ptr<plat::CConstantTable> pTable = plat::CConstantTable::Create(pCode.get(), nSize, &error)) {
    fuzz::Require(bValid, "a constant table was read from a refused program");
    UseConstants(*pTable, nullptr, pTable->GetConstantCount(), 0);
  }

  const auto* pFunction = reinterpret_cast<const uint32_t*>(pCode.get());
  plat::IGfxVertexShader* pVertex = nullptr;
  if (plat::GfxSucceeded(g_pD3D->CreateVertexShader(pFunction, nSize, &pVertex)) && pVertex != nullptr) {
    fuzz::Require(bValid && info.eStage == plat::EShaderStage::Vertex, "the device made a vertex program it should refuse");
    uint32_t uBytes = 0;
    pVertex->GetFunction(nullptr, &uBytes);
    // The first GetFunction call, with a null buffer, only asks for the size; the second fills a
    // buffer of that size.
    auto pCopy = std::make_unique<uint8_t[]>(uBytes == 0 ? 1 : uBytes);
    pVertex->GetFunction(pCopy.get(), &uBytes);
    g_pD3D->SetVertexShader(pVertex);
    // Unbound before the release, so that the device does not keep the program alive until the
    // resource check at the end.
    g_pD3D->SetVertexShader(nullptr);
    pVertex->Release();
  }
  plat::IGfxPixelShader* pPixel = nullptr;
  // The pixel call gets the same bytes as the vertex call. As eStage has one value, an input may
  // succeed in at most one of them.
  if (plat::GfxSucceeded(g_pD3D->CreatePixelShader(pFunction, nSize, &pPixel)) && pPixel != nullptr) {
    fuzz::Require(bValid && info.eStage == plat::EShaderStage::Pixel, "the device made a pixel program it should refuse");
    uint32_t uBytes = 0;
    pPixel->GetFunction(nullptr, &uBytes);
    auto pCopy = std::make_unique<uint8_t[]>(uBytes == 0 ? 1 : uBytes);
    pPixel->GetFunction(pCopy.get(), &uBytes);
    g_pD3D->SetPixelShader(pPixel);
    g_pD3D->SetPixelShader(nullptr);
    pPixel->Release();
  }
  fuzz::RequireResourcesBack(mark, "programs");
  return 0;
}
