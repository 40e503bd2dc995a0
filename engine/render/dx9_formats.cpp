/*
 * Translates the engine's numeric codes for pixel formats, multisampling and index formats into
 * Direct3D 9 values. Pixel formats come from one table indexed by code, while the other questions
 * are answered by switches. No state is kept, and unknown codes give an unknown format, zero bits
 * or false.
 */
#include "engine/render/dx9_formats.h"

namespace zeb2 {

namespace {

// Bits are per pixel, also for block formats: a DXT1 block of 4x4 pixels takes 64 bits, hence 4. A
// zero row reads as D3DFMT_UNKNOWN with 0 bits, the same answer as a code outside the table.
struct SFormatRow {
  plat::D3DFORMAT format;
  uint32_t bits;
};

// Indexed by format code; codes without a device format are zero rows.
constexpr SFormatRow kFormats[kDX9FormatCodeCount] = {
    {plat::D3DFMT_A8B8G8R8, 32},        // 0
    {plat::D3DFMT_A8R8G8B8, 32},        // 1
    {plat::D3DFMT_R32F, 32},            // 2
    {plat::D3DFMT_A16B16G16R16F, 64},   // 3
    {plat::D3DFMT_A32B32G32R32F, 128},  // 4
    {plat::D3DFMT_D24S8, 32},           // 5
    {plat::D3DFMT_DXT1, 4},             // 6
    {plat::D3DFMT_DXT3, 8},             // 7
    {plat::D3DFMT_DXT5, 8},             // 8
    {}, {}, {}, {}, {}, {},             // 9..14
    {plat::D3DFMT_A8, 8},               // 15
    {}, {}, {}, {},                     // 16..19
    {plat::D3DFMT_D16, 16},             // 20
    {}, {}, {}, {},                     // 21..24
    {plat::D3DFMT_R5G6B5, 16},          // 25
    {plat::D3DFMT_A1R5G5B5, 16},        // 26
    {plat::D3DFMT_A4R4G4B4, 16},        // 27
    {}, {}, {},                         // 28..30
    {plat::D3DFMT_D24FS8, 32},          // 31
    {},                                 // 32
    {plat::D3DFMT_X8R8G8B8, 32},        // 33
    {},                                 // 34
    {plat::D3DFMT_G16R16, 32},          // 35
    {},                                 // 36
};

}  // namespace

plat::D3DFORMAT DX9GetD3DFormat(uint32_t uFormatCode) {
  return uFormatCode < kDX9FormatCodeCount ? kFormats[uFormatCode].format : plat::D3DFMT_UNKNOWN;
}

uint32_t DX9GetFormatBits(uint32_t uFormatCode) {
  return uFormatCode < kDX9FormatCodeCount ? kFormats[uFormatCode].bits : 0;
}

// Codes 19, 21 and 32 count as depth although their table rows are empty, so true does not promise
// a device format.
bool DX9IsDepthFormat(uint32_t uFormatCode) {
  switch (uFormatCode) {
    case 5: case 19: case 20: case 21: case 31: case 32:
      return true;
    default:
      return false;
  }
}

// The same holds for codes 16 to 18 here.
bool DX9IsBlockFormat(uint32_t uFormatCode) {
  switch (uFormatCode) {
    case 6: case 7: case 8: case 16: case 17: case 18:
      return true;
    default:
      return false;
  }
}

// On false the output is left untouched, so callers must check the result first.
bool DX9GetMultiSampleType(uint32_t uMultiSampleCode, plat::D3DMULTISAMPLE_TYPE* pType) {
  switch (uMultiSampleCode) {
    case 0: *pType = plat::D3DMULTISAMPLE_NONE; return true;
    case 1: *pType = plat::D3DMULTISAMPLE_2_SAMPLES; return true;
    case 2: *pType = plat::D3DMULTISAMPLE_4_SAMPLES; return true;
    default: return false;
  }
}

// The size is in bytes per index. Code 0 is refused like any unknown code, and both outputs then
// stay unchanged.
bool DX9GetIndexFormat(uint32_t uIndexFormatCode, plat::D3DFORMAT* pFormat, uint32_t* pIndexSize) {
  switch (uIndexFormatCode) {
    case 1: *pFormat = plat::D3DFMT_INDEX16; *pIndexSize = 2; return true;
    case 2: *pFormat = plat::D3DFMT_INDEX32; *pIndexSize = 4; return true;
    default: return false;
  }
}

}  // namespace zeb2
