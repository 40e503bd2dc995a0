// The engine's format codes (stored in texture files, display modes and resources)
// and what they mean to the graphics device, with the multisample and index format
// codes the engine passes around.
#pragma once

#include <cstdint>

#include "platform/gfx.h"

namespace zeb2 {

// Codes 0..36 exist; a code without a device format makes nothing.
constexpr uint32_t kDX9FormatCodeCount = 37;

constexpr uint32_t kDX9FormatA8B8G8R8 = 0;
constexpr uint32_t kDX9FormatA8R8G8B8 = 1;
constexpr uint32_t kDX9FormatR32F = 2;
constexpr uint32_t kDX9FormatA16B16G16R16F = 3;
constexpr uint32_t kDX9FormatA32B32G32R32F = 4;
constexpr uint32_t kDX9FormatD24S8 = 5;
constexpr uint32_t kDX9FormatDXT1 = 6;
constexpr uint32_t kDX9FormatDXT3 = 7;
constexpr uint32_t kDX9FormatDXT5 = 8;
constexpr uint32_t kDX9FormatA8 = 15;
constexpr uint32_t kDX9FormatD16 = 20;
constexpr uint32_t kDX9FormatR5G6B5 = 25;
constexpr uint32_t kDX9FormatA1R5G5B5 = 26;
constexpr uint32_t kDX9FormatA4R4G4B4 = 27;
constexpr uint32_t kDX9FormatD24FS8 = 31;
constexpr uint32_t kDX9FormatX8R8G8B8 = 33;
constexpr uint32_t kDX9FormatG16R16 = 35;

// Device format of a code; D3DFMT_UNKNOWN for a code without one (or out of range).
plat::D3DFORMAT DX9GetD3DFormat(uint32_t uFormatCode);
// Bits per pixel used for sizes (per texel for block formats); 0 without a format.
uint32_t DX9GetFormatBits(uint32_t uFormatCode);
// Depth codes make depth-stencil surfaces and depth-stencil render targets.
bool DX9IsDepthFormat(uint32_t uFormatCode);
bool DX9IsBlockFormat(uint32_t uFormatCode);

// Multisample codes: 0 none, 1 two samples, 2 four samples. False for other codes.
bool DX9GetMultiSampleType(uint32_t uMultiSampleCode, plat::D3DMULTISAMPLE_TYPE* pType);

// Index format codes: 1 16-bit, 2 32-bit; 0 and others are refused (false).
bool DX9GetIndexFormat(uint32_t uIndexFormatCode, plat::D3DFORMAT* pFormat, uint32_t* pIndexSize);

}  // namespace zeb2
