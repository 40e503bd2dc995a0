// The engine objects the graphics device makes and draws with: surfaces, textures and
// texture sets, vertex and index streams, shared vertex declarations and programs with
// their constant tables. Each is reference counted, lives in the device's own
// allocator and wraps one device object; the ones in the device's lists get a new
// device object after every reset while callers keep the engine object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/system/resource.h"
#include "platform/gfx.h"
#include "platform/shader/gfx_constant_table.h"

namespace zeb2 {

class CDX9GraphicsDevice;
class CDX9Texture;

// Texture kinds of an entry.
constexpr uint32_t kDX9TexKind2D = 0;
constexpr uint32_t kDX9TexKindCube = 1;
constexpr uint32_t kDX9TexKindVolume = 2;

// Sampler settings of a texture entry; the stage caches compare all 16 bytes.
// Address codes: 0 wrap, 1 clamp, 2 mirror, 3 border. Filter codes: 0 point,
// 1 linear, 2 anisotropic; mip filter codes: 0 none, 1 point, 2 linear.
struct S_DX9_GD_SAMPLER_SETTINGS {
  uint16_t wAddress;       // nibble 0 U, nibble 1 V, nibble 2 W
  uint16_t wFilter;        // nibble 0 magnification, nibble 1 minification, nibble 2 mip
  uint8_t byMaxAnisotropy; // 0..7 give 1, 2, 4, 6, 8, 10, 12, 16
  int8_t cMaxMipLevel;
  uint8_t byDroppedLevels; // levels dropped at load, used between creating and filling
  uint8_t bySpare;
  float fMipBias;
  uint32_t dwSpare;
};
static_assert(sizeof(S_DX9_GD_SAMPLER_SETTINGS) == 16);

// A texture entry: what SetTexture binds.
struct S_DX9_GD_TEX_CTX {
  plat::IGfxBaseTexture* pTexture;  // 2D, cube or volume
  const void* pExtra;               // first sub-record of the file's extra data, or null
  S_DX9_GD_SAMPLER_SETTINGS Sampler;
  uint16_t wWidth;
  uint16_t wHeight;
  uint16_t wDepth;                  // 1 for 2D, 6 for cube textures
  uint16_t wFormatKindLevels;       // bits 0-7 format code, 8-10 kind, 11-15 level count

  uint32_t GetFormatCode() const { return wFormatKindLevels & 0xFFu; }
  uint32_t GetKind() const { return (wFormatKindLevels >> 8) & 0x7u; }
  uint32_t GetLevelCount() const { return (wFormatKindLevels >> 11) & 0x1Fu; }
  void SetFormatKindLevels(uint32_t uFormat, uint32_t uKind, uint32_t uLevels) {
    wFormatKindLevels =
        static_cast<uint16_t>((uFormat & 0xFFu) | ((uKind & 0x7u) << 8) | ((uLevels & 0x1Fu) << 11));
  }
};

// The entries of a texture set, with the file's extra bytes behind them in the same
// allocation. Linked into the device's list of texture lists.
struct S_DX9_GD_TEX_CTX_LIST final : public CResource {
  void Destroy() override;

  S_DX9_GD_TEX_CTX_LIST* m_pPrev = nullptr;
  S_DX9_GD_TEX_CTX_LIST* m_pNext = nullptr;
  uint32_t m_dwCount = 0;
  S_DX9_GD_TEX_CTX* m_pEntries = nullptr;
  // Bytes after the entries (the extra data of a texture file).
  void* GetExtra() { return m_pEntries + m_dwCount; }

 private:
  friend class CDX9GraphicsDevice;
  S_DX9_GD_TEX_CTX_LIST() = default;
  ~S_DX9_GD_TEX_CTX_LIST() override = default;
};

// A texture set: entries reached through a pointer table.
class CDX9TexContext final : public CResource {
 public:
  void Destroy() override;
  // Points entry pointer i at entry i of the list (as many as both hold); the rest null.
  void ResetEntryPointers();

  uint32_t GetCapacity() const { return m_dwCapacity; }
  uint32_t GetCount() const { return m_dwCount; }
  S_DX9_GD_TEX_CTX_LIST* GetList() const { return m_pList; }
  S_DX9_GD_TEX_CTX** GetEntryPointers() const { return m_ppEntries; }
  S_DX9_GD_TEX_CTX* GetEntry(uint32_t uIndex) const { return uIndex < m_dwCapacity ? m_ppEntries[uIndex] : nullptr; }

 private:
  friend class CDX9GraphicsDevice;
  CDX9TexContext() = default;
  ~CDX9TexContext() override = default;

  uint32_t m_dwCapacity = 0;  // pointers in the table
  uint32_t m_dwCount = 0;     // entries of the list
  S_DX9_GD_TEX_CTX_LIST* m_pList = nullptr;
  S_DX9_GD_TEX_CTX** m_ppEntries = nullptr;
};

// A surface with the viewport and scissor rectangle that apply while it is the first
// colour target (or the depth target of a depth-only set).
class CDX9Surface final : public CResource {
 public:
  void Destroy() override;

  plat::IGfxSurface* GetD3DSurface() const { return m_pSurface; }
  uint32_t GetFormatCode() const { return m_dwFormat; }
  uint32_t GetMultiSampleCode() const { return m_dwMultiSample; }
  uint32_t GetWidth() const { return m_dwWidth; }
  uint32_t GetHeight() const { return m_dwHeight; }
  bool IsLinked() const { return m_bLinked; }
  bool IsTextureLevel() const { return m_bLevel; }

  plat::IGfxSurface* m_pSurface = nullptr;
  CDX9Surface* m_pNext = nullptr;  // device's surface list
  uint32_t m_dwFormat = 0;
  uint32_t m_dwMultiSample = 0;
  uint32_t m_dwWidth = 0;
  uint32_t m_dwHeight = 0;
  bool m_bLinked = false;          // in the device's surface list
  bool m_bLevel = false;           // a level (or cube face) of a texture
  bool m_bScissorChanged = false;
  int32_t m_nViewportX = 0;
  int32_t m_nViewportY = 0;
  int32_t m_nViewportWidth = 0;
  int32_t m_nViewportHeight = 0;
  int32_t m_nScissorX = 0;
  int32_t m_nScissorY = 0;
  int32_t m_nScissorWidth = 0;
  int32_t m_nScissorHeight = 0;

 private:
  friend class CDX9GraphicsDevice;
  friend class CDX9Texture;
  CDX9Surface() = default;
  ~CDX9Surface() override = default;
  // Sets the size and the full-size viewport and scissor rectangle.
  void InitSize(uint32_t uWidth, uint32_t uHeight);
};

// A texture made by the device (plain, render target or cube render target). Its entry
// binds like a file texture's.
class CDX9Texture final : public CResource {
 public:
  void Destroy() override;

  // Lock modes: 0 read only, 1 write (no-overwrite for render targets), 2 write.
  // Locks the whole level, stores its first byte through ppBits and returns the row
  // pitch; 0 (and null bits) on failure.
  int32_t LockRect(void** ppBits, uint32_t uLevel, uint32_t uMode);
  void UnlockRect(uint32_t uLevel);

  S_DX9_GD_TEX_CTX* GetEntry() { return &m_Entry; }
  plat::IGfxBaseTexture* GetD3DTexture() const { return m_Entry.pTexture; }
  bool IsRenderTarget() const { return m_bRenderTarget; }
  uint32_t GetMultiSampleCode() const { return m_dwMultiSample; }
  // Level surfaces of render-target textures (cube: face + 6 × level); null otherwise.
  uint32_t GetSurfaceCount() const { return m_dwSurfaceCount; }
  CDX9Surface* GetSurface(uint32_t uIndex) const { return uIndex < m_dwSurfaceCount ? &m_pSurfaces[uIndex] : nullptr; }

  S_DX9_GD_TEX_CTX m_Entry{};
  bool m_bRenderTarget = false;
  CDX9Texture* m_pNextRT = nullptr;  // device's render-target (or cube render-target) list
  uint32_t m_dwMultiSample = 0;
  uint32_t m_dwSurfaceCount = 0;
  CDX9Surface* m_pSurfaces = nullptr;  // in the same allocation

 private:
  friend class CDX9GraphicsDevice;
  CDX9Texture() = default;
  ~CDX9Texture() override = default;
  // Drops the device objects of the texture and its level surfaces (before a reset).
  void ReleaseD3D();
};

class CDX9VertexStream final : public CResource {
 public:
  void Destroy() override;

  plat::IGfxVertexBuffer* GetD3DBuffer() const { return m_pBuffer; }
  // Locks bytes [uOffset, uOffset + uSize) (size 0: to the end); null on failure.
  void* Lock(uint32_t uOffset, uint32_t uSize, uint32_t dwFlags);
  void Unlock();

  CDX9VertexStream* m_pNext = nullptr;  // device's dynamic list
  plat::IGfxVertexBuffer* m_pBuffer = nullptr;
  uint16_t m_wStride = 0;   // stride of the last binding
  bool m_bDynamic = false;
  bool m_bGeometry = true;  // instanced draws: geometry (true) or per-instance data
  uint32_t m_dwSize = 0;

 private:
  friend class CDX9GraphicsDevice;
  CDX9VertexStream() = default;
  ~CDX9VertexStream() override = default;
};

class CDX9IndexStream final : public CResource {
 public:
  void Destroy() override;

  plat::IGfxIndexBuffer* GetD3DBuffer() const { return m_pBuffer; }
  void* Lock(uint32_t uOffset, uint32_t uSize, uint32_t dwFlags);
  void Unlock();

  CDX9IndexStream* m_pNext = nullptr;  // device's dynamic list
  plat::IGfxIndexBuffer* m_pBuffer = nullptr;
  plat::D3DFORMAT m_dwFormat = plat::D3DFMT_INDEX16;
  bool m_bDynamic = false;
  uint32_t m_dwIndexSize = 2;
  uint32_t m_dwIndexCount = 0;
  uint32_t m_dwSize = 0;
  // For instanced draws; set by the owner.
  uint32_t m_dwMinIndex = 0;
  uint32_t m_dwVertexCount = 0;

 private:
  friend class CDX9GraphicsDevice;
  CDX9IndexStream() = default;
  ~CDX9IndexStream() override = default;
};

// An element as callers describe it. Type codes: 0..3 one to four floats, 5 four
// unsigned bytes, 6 two shorts, 7 four shorts, 10 two half floats, 11 four half
// floats, 13 four normalised unsigned bytes, 14 colour; 4, 8, 9, 12 are invalid.
struct S_DX9_VERTEX_ELEMENT {
  uint16_t wStream;
  uint16_t wOffset;
  int8_t cType;
  uint8_t byUnused;
  uint8_t byUsage;
  uint8_t byUsageIndex;
};
static_assert(sizeof(S_DX9_VERTEX_ELEMENT) == 8);

class CDX9VertexDeclaration final : public CResource {
 public:
  static constexpr uint32_t kMaxElements = 16;

  void Destroy() override;

  plat::IGfxVertexDeclaration* GetD3DDeclaration() const { return m_pDecl; }
  // Streams the elements use, ascending; ended by 255 when fewer than 16.
  const uint8_t* GetStreams() const { return m_byStreams; }

  plat::IGfxVertexDeclaration* m_pDecl = nullptr;
  uint8_t m_byStreams[16] = {};
  uint32_t m_dwHash = 0;
  CDX9VertexDeclaration* m_pNext = nullptr;  // device's declaration list
  // The element list it was made from: a hash hit must also match these bytes.
  uint32_t m_dwElementCount = 0;
  S_DX9_VERTEX_ELEMENT m_Elements[kMaxElements] = {};

 private:
  friend class CDX9GraphicsDevice;
  CDX9VertexDeclaration() = default;
  ~CDX9VertexDeclaration() override = default;
};

// A program with its constant table. The setters write the device's constant
// registers of the program's stage with the table's conversions.
class CDX9ShaderConstTable : public CResource {
 public:
  using Handle = plat::ConstantHandle;

  const plat::CConstantTable* GetConstantTable() const { return m_pTable.get(); }
  Handle GetConstant(Handle hParent, uint32_t uIndex) const { return m_pTable->GetConstant(hParent, uIndex); }
  Handle GetConstantByName(Handle hParent, const char* pName) const {
    return m_pTable->GetConstantByName(hParent, pName);
  }
  bool GetConstantDesc(Handle hConstant, plat::S_CONSTANT_DESC* pDesc) const {
    return plat::GfxSucceeded(m_pTable->GetConstantDesc(hConstant, pDesc, nullptr));
  }
  uint32_t GetSamplerIndex(Handle hConstant) const { return m_pTable->GetSamplerIndex(hConstant); }

  plat::HRESULT SetValue(Handle h, const void* pData, uint32_t uBytes) const {
    return m_pTable->SetValue(m_pDevice, h, pData, uBytes);
  }
  plat::HRESULT SetBool(Handle h, bool b) const { return m_pTable->SetBool(m_pDevice, h, b); }
  plat::HRESULT SetInt(Handle h, int32_t n) const { return m_pTable->SetInt(m_pDevice, h, n); }
  plat::HRESULT SetFloat(Handle h, float f) const { return m_pTable->SetFloat(m_pDevice, h, f); }
  plat::HRESULT SetFloatArray(Handle h, const float* pf, uint32_t uCount) const {
    return m_pTable->SetFloatArray(m_pDevice, h, pf, uCount);
  }
  plat::HRESULT SetVector(Handle h, const float* pVector) const { return m_pTable->SetVector(m_pDevice, h, pVector); }
  plat::HRESULT SetVectorArray(Handle h, const float* pVectors, uint32_t uCount) const {
    return m_pTable->SetVectorArray(m_pDevice, h, pVectors, uCount);
  }
  plat::HRESULT SetMatrix(Handle h, const float* pMatrix) const { return m_pTable->SetMatrix(m_pDevice, h, pMatrix); }
  plat::HRESULT SetMatrixArray(Handle h, const float* pMatrices, uint32_t uCount) const {
    return m_pTable->SetMatrixArray(m_pDevice, h, pMatrices, uCount);
  }

 protected:
  friend class CDX9GraphicsDevice;
  CDX9ShaderConstTable() = default;
  ~CDX9ShaderConstTable() override = default;
  // Drops the device reference and the table.
  void ReleaseTable();

  plat::IGfxDevice* m_pDevice = nullptr;  // one reference
  std::unique_ptr<plat::CConstantTable> m_pTable;
};

class CDX9HLVertexShader final : public CDX9ShaderConstTable {
 public:
  void Destroy() override;
  plat::IGfxVertexShader* GetD3DShader() const { return m_pShader; }

 private:
  friend class CDX9GraphicsDevice;
  CDX9HLVertexShader() = default;
  ~CDX9HLVertexShader() override = default;
  plat::IGfxVertexShader* m_pShader = nullptr;
};

class CDX9HLPixelShader final : public CDX9ShaderConstTable {
 public:
  void Destroy() override;
  plat::IGfxPixelShader* GetD3DShader() const { return m_pShader; }

 private:
  friend class CDX9GraphicsDevice;
  CDX9HLPixelShader() = default;
  ~CDX9HLPixelShader() override = default;
  plat::IGfxPixelShader* m_pShader = nullptr;
};

}  // namespace zeb2
