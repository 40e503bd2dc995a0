/*
 * Builds and tears down the objects that wrap Direct3D 9 resources for the graphics device. The
 * CreateD3D methods translate engine codes into Direct3D ones and hand back bare device objects.
 * The other Create methods wrap such an object in a reference-counted resource, fill in its
 * description and put some kinds on lists held by the device. When a step fails, what was acquired
 * so far is given back and the caller gets null. Destroy reverses this: it undoes any linking,
 * releases the device objects and calls DeleteResource last, because the resource no longer exists
 * after that. Surfaces that are texture levels are the exception and stay with their texture.
 */
#include "engine/render/dx9_device_resources.h"

#include <cstring>

#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"

namespace zeb2 {

namespace {

// Takes the pointer by reference so that it is null afterwards. A second call, or a call on a slot
// that was never filled, therefore does nothing, and the teardown code relies on that for
// half-built objects.
template <typename T>
void ReleaseObject(T*& pObject) {
  if (pObject != nullptr) {
    pObject->Release();
    pObject = nullptr;
  }
}

// Engine vertex type code -> device declaration type; false for an invalid code.
bool DeclTypeToD3D(int8_t cType, uint8_t* pType) {
  switch (cType) {
    case 0: *pType = plat::D3DDECLTYPE_FLOAT1; return true;
    case 1: *pType = plat::D3DDECLTYPE_FLOAT2; return true;
    case 2: *pType = plat::D3DDECLTYPE_FLOAT3; return true;
    case 3: *pType = plat::D3DDECLTYPE_FLOAT4; return true;
    case 5: *pType = plat::D3DDECLTYPE_UBYTE4; return true;
    case 6: *pType = plat::D3DDECLTYPE_SHORT2; return true;
    case 7: *pType = plat::D3DDECLTYPE_SHORT4; return true;
    case 10: *pType = plat::D3DDECLTYPE_FLOAT16_2; return true;
    case 11: *pType = plat::D3DDECLTYPE_FLOAT16_4; return true;
    case 13: *pType = plat::D3DDECLTYPE_UBYTE4N; return true;
    case 14: *pType = plat::D3DDECLTYPE_D3DCOLOR; return true;
    default: return false;
  }
}

// Hash of an element list: the first byte, then each byte times a growing power of 31.
uint32_t HashElements(const S_DX9_VERTEX_ELEMENT* pElements, uint32_t uCount) {
  // Bytes are read as signed, so 0xFF adds minus one times the multiplier, modulo 2^32. All eight
  // bytes of an element count, including byUnused.
  const auto* pBytes = reinterpret_cast<const int8_t*>(pElements);
  uint32_t h = static_cast<uint32_t>(static_cast<int32_t>(pBytes[0]));
  uint32_t m = 1;
  for (uint32_t i = 0; i < uCount * sizeof(S_DX9_VERTEX_ELEMENT); ++i) {
    // The multiplier grows before it is used, so the first byte enters twice, once plain and once
    // times 31. A first byte of 2 gives 2 + 2 * 31 = 64 after the first round.
    m *= 31u;
    h += static_cast<uint32_t>(static_cast<int32_t>(pBytes[i])) * m;
  }
  return h;
}

// Destroy methods take no arguments and reach the device's lists and allocator through this, so
// the instance must still exist when a resource loses its last reference.
CDX9GraphicsDevice* Device() { return CDX9GraphicsDevice::GetInstance(); }

// Takes pItem out of the singly linked list that starts at *ppHead and is chained
// through the member pNext; does nothing when the item is not in the list.
template <class T>
void UnlinkFromList(T** ppHead, T* pItem, T* T::*pNext) {
  // pp is the address of the link that leads to the current item, either the head or the previous
  // item's next pointer. Overwriting that link removes the first item and a later one in the same
  // way.
  for (T** pp = ppHead; *pp != nullptr; pp = &((*pp)->*pNext)) {
    if (*pp == pItem) {
      *pp = pItem->*pNext;
      return;
    }
  }
}

// Vertex and index streams differ only in their buffer type and the device's dynamic
// list they sit in; these serve both.
template <class TBuffer>
void* LockStreamBuffer(TBuffer* pBuffer, uint32_t uOffset, uint32_t uSize, uint32_t dwFlags) {
  // Null stands for both a missing buffer and a failed lock. Unlock should follow only a lock that
  // returned a pointer.
  void* pBytes = nullptr;
  if (pBuffer == nullptr || plat::GfxFailed(pBuffer->Lock(uOffset, uSize, &pBytes, dwFlags))) return nullptr;
  return pBytes;
}

template <class TBuffer>
void UnlockStreamBuffer(TBuffer* pBuffer) {
  if (pBuffer != nullptr) pBuffer->Unlock();
}

// Takes a dynamic stream off the device's list and drops its buffer.
template <class TStream>
void ReleaseStream(TStream* pStream, TStream** ppDynamicList) {
  // Only dynamic streams are ever linked. One destroyed while it is still being created is not on
  // the list yet, and the search then simply finds nothing.
  if (pStream->m_bDynamic) UnlinkFromList(ppDynamicList, pStream, &TStream::m_pNext);
  ReleaseObject(pStream->m_pBuffer);
}

}  // namespace

// --- device objects ----------------------------------------------------------------------

plat::HRESULT CDX9GraphicsDevice::CreateD3DVertexBuffer(uint32_t uSize, uint32_t uUsage,
                                                        plat::IGfxVertexBuffer** ppBuffer) {
  *ppBuffer = nullptr;
  if (m_pD3DDevice == nullptr) return plat::D3DERR_INVALIDCALL;
  // Usage 1 means dynamic and every other value means static. Direct3D 9 does not allow dynamic
  // buffers in the managed pool, so they go to the default pool, whose contents do not survive a
  // device reset. Managed buffers are restored by the runtime.
  const bool bDynamic = uUsage == 1;
  return m_pD3DDevice->CreateVertexBuffer(uSize, bDynamic ? plat::D3DUSAGE_DYNAMIC | plat::D3DUSAGE_WRITEONLY : 0u, 0,
                                          bDynamic ? plat::D3DPOOL_DEFAULT : plat::D3DPOOL_MANAGED, ppBuffer, nullptr);
}

plat::HRESULT CDX9GraphicsDevice::CreateD3DIndexBuffer(uint32_t uSize, uint32_t uIndexFormatCode, uint32_t uUsage,
                                                       plat::IGfxIndexBuffer** ppBuffer) {
  *ppBuffer = nullptr;
  plat::D3DFORMAT format = plat::D3DFMT_UNKNOWN;
  uint32_t uIndexSize = 0;
  // Both outputs are required by DX9GetIndexFormat, but only the format is used here.
  // CreateIndexStream looks up the index size itself.
  if (m_pD3DDevice == nullptr || !DX9GetIndexFormat(uIndexFormatCode, &format, &uIndexSize)) {
    return plat::D3DERR_INVALIDCALL;
  }
  const bool bDynamic = uUsage == 1;
  const uint32_t uD3DUsage = (bDynamic ? plat::D3DUSAGE_DYNAMIC | plat::D3DUSAGE_WRITEONLY : 0u) | plat::D3DUSAGE_POINTS;
  return m_pD3DDevice->CreateIndexBuffer(uSize, uD3DUsage, format,
                                         bDynamic ? plat::D3DPOOL_DEFAULT : plat::D3DPOOL_MANAGED, ppBuffer, nullptr);
}

plat::HRESULT CDX9GraphicsDevice::CreateD3DTexture(uint32_t uWidth, uint32_t uHeight, uint32_t uLevels,
                                                   uint32_t uFormatCode, plat::IGfxTexture** ppTexture) {
  *ppTexture = nullptr;
  // D3DFMT_UNKNOWN is the sign that the engine code has no Direct3D format, so it is turned away
  // before the device sees it.
  const plat::D3DFORMAT format = DX9GetD3DFormat(uFormatCode);
  if (m_pD3DDevice == nullptr || format == plat::D3DFMT_UNKNOWN) return plat::D3DERR_INVALIDCALL;
  // Usage 0 and the managed pool make this an ordinary texture that survives a reset, which is why
  // CreateTexture puts its result on no list. In Direct3D 9, asking for 0 levels creates the full
  // mip chain.
  return m_pD3DDevice->CreateTexture(uWidth, uHeight, uLevels, 0, format, plat::D3DPOOL_MANAGED, ppTexture, nullptr);
}

plat::HRESULT CDX9GraphicsDevice::CreateD3DCubeTexture(uint32_t uEdge, uint32_t uLevels, uint32_t uFormatCode,
                                                       plat::IGfxCubeTexture** ppTexture) {
  *ppTexture = nullptr;
  const plat::D3DFORMAT format = DX9GetD3DFormat(uFormatCode);
  if (m_pD3DDevice == nullptr || format == plat::D3DFMT_UNKNOWN) return plat::D3DERR_INVALIDCALL;
  return m_pD3DDevice->CreateCubeTexture(uEdge, uLevels, 0, format, plat::D3DPOOL_MANAGED, ppTexture, nullptr);
}

plat::HRESULT CDX9GraphicsDevice::CreateD3DVolumeTexture(uint32_t uWidth, uint32_t uHeight, uint32_t uDepth,
                                                         uint32_t uLevels, uint32_t uFormatCode,
                                                         plat::IGfxVolumeTexture** ppTexture) {
  *ppTexture = nullptr;
  const plat::D3DFORMAT format = DX9GetD3DFormat(uFormatCode);
  if (m_pD3DDevice == nullptr || format == plat::D3DFMT_UNKNOWN) return plat::D3DERR_INVALIDCALL;
  return m_pD3DDevice->CreateVolumeTexture(uWidth, uHeight, uDepth, uLevels, 0, format, plat::D3DPOOL_MANAGED,
                                           ppTexture, nullptr);
}

plat::HRESULT CDX9GraphicsDevice::CreateD3DRenderTargetTexture(uint32_t uWidth, uint32_t uHeight, uint32_t uLevels,
                                                               uint32_t uFormatCode, uint32_t uMultiSampleCode,
                                                               plat::IGfxTexture** ppTexture) {
  *ppTexture = nullptr;
  // The first argument is 0 for a 2D texture here and 1 in the cube version below. Formats are
  // checked for use as a target, a stricter question than whether a Direct3D format exists.
  if (m_pD3DDevice == nullptr || !IsRenderTargetFormatSupported(0, uFormatCode, uMultiSampleCode)) {
    return plat::D3DERR_NOTAVAILABLE;
  }
  // Depth formats need the depth-stencil usage and colour formats the render-target usage.
  // Direct3D 9 accepts either only in the default pool, so these textures have to be released
  // before a reset.
  const uint32_t uUsage = DX9IsDepthFormat(uFormatCode) ? plat::D3DUSAGE_DEPTHSTENCIL : plat::D3DUSAGE_RENDERTARGET;
  return m_pD3DDevice->CreateTexture(uWidth, uHeight, uLevels, uUsage, DX9GetD3DFormat(uFormatCode),
                                     plat::D3DPOOL_DEFAULT, ppTexture, nullptr);
}

plat::HRESULT CDX9GraphicsDevice::CreateD3DVertexBuffer28(uint32_t uVertexCount, uint32_t uUsage,
                                                          plat::IGfxVertexBuffer** ppBuffer) {
  *ppBuffer = nullptr;
  // Guards the 32-bit product below. The largest accepted count is 153391689, which gives
  // 4294967292 bytes; one vertex more would wrap round to a tiny buffer.
  if (uVertexCount > 0xFFFFFFFFu / 28u) return plat::E_OUTOFMEMORY;
  return CreateD3DVertexBuffer(uVertexCount * 28u, uUsage, ppBuffer);
}

plat::HRESULT CDX9GraphicsDevice::CreateD3DCubeRenderTargetTexture(uint32_t uEdge, uint32_t uLevels,
                                                                   uint32_t uFormatCode, uint32_t uMultiSampleCode,
                                                                   plat::IGfxCubeTexture** ppTexture) {
  *ppTexture = nullptr;
  if (m_pD3DDevice == nullptr || !IsRenderTargetFormatSupported(1, uFormatCode, uMultiSampleCode)) {
    return plat::D3DERR_NOTAVAILABLE;
  }
  const uint32_t uUsage = DX9IsDepthFormat(uFormatCode) ? plat::D3DUSAGE_DEPTHSTENCIL : plat::D3DUSAGE_RENDERTARGET;
  return m_pD3DDevice->CreateCubeTexture(uEdge, uLevels, uUsage, DX9GetD3DFormat(uFormatCode), plat::D3DPOOL_DEFAULT,
                                         ppTexture, nullptr);
}

plat::IGfxSurface* CDX9GraphicsDevice::CreateD3DSurface(uint32_t uWidth, uint32_t uHeight, uint32_t uFormatCode,
                                                        uint32_t uMultiSampleCode) {
  // Unlike the texture methods, this one reports every failure as a null pointer. CreateSurface
  // accepts null, so the result can be passed straight on to it.
  const plat::D3DFORMAT format = DX9GetD3DFormat(uFormatCode);
  plat::D3DMULTISAMPLE_TYPE type = plat::D3DMULTISAMPLE_NONE;
  if (m_pD3DDevice == nullptr || format == plat::D3DFMT_UNKNOWN || !DX9GetMultiSampleType(uMultiSampleCode, &type)) {
    return nullptr;
  }
  plat::IGfxSurface* pSurface = nullptr;
  const plat::HRESULT hr =
      DX9IsDepthFormat(uFormatCode)
          ? m_pD3DDevice->CreateDepthStencilSurface(uWidth, uHeight, format, type, 0, false, &pSurface, nullptr)
          : m_pD3DDevice->CreateRenderTarget(uWidth, uHeight, format, type, 0, false, &pSurface, nullptr);
  return plat::GfxSucceeded(hr) ? pSurface : nullptr;
}

// --- engine resources ---------------------------------------------------------------------

CDX9Surface* CDX9GraphicsDevice::CreateSurface(uint32_t uFormatCode, uint32_t uMultiSampleCode,
                                               plat::IGfxSurface* pSurface, bool bLink) {
  // Nothing was handed over in this case, so there is nothing to release.
  if (pSurface == nullptr) return nullptr;
  // The surface is the device's from here on: kept on success, released on any failure.
  plat::D3DSURFACE_DESC desc{};
  if (!IsMultiSampleSupported(uFormatCode, uMultiSampleCode) || plat::GfxFailed(pSurface->GetDesc(&desc))) {
    pSurface->Release();
    return nullptr;
  }
  // The description was read before this allocation, so from here on the allocation itself is the
  // only thing that can fail.
  CDX9Surface* pObject = NewResource<CDX9Surface>();
  if (pObject == nullptr) {
    pSurface->Release();
    return nullptr;
  }
  pObject->m_pSurface = pSurface;
  pObject->m_dwFormat = uFormatCode;
  pObject->m_dwMultiSample = uMultiSampleCode;
  pObject->InitSize(desc.Width, desc.Height);
  // The list holds no reference of its own. m_bLinked records the membership, and Destroy uses it
  // to decide whether to search the list.
  if (bLink) {
    pObject->m_pNext = m_pSurfaceList;
    m_pSurfaceList = pObject;
    pObject->m_bLinked = true;
  }
  return pObject;
}

// Wraps a managed 2D texture. It sets neither m_bRenderTarget nor any level surfaces, so
// GetSurface returns null for every index.
CDX9Texture* CDX9GraphicsDevice::CreateTexture(uint32_t uWidth, uint32_t uHeight, uint32_t uLevels,
                                               uint32_t uFormatCode) {
  plat::IGfxTexture* pTexture = nullptr;
  if (plat::GfxFailed(CreateD3DTexture(uWidth, uHeight, uLevels, uFormatCode, &pTexture))) return nullptr;
  CDX9Texture* pObject = NewResource<CDX9Texture>();
  if (pObject == nullptr) {
    pTexture->Release();
    return nullptr;
  }
  // The count is read back from the texture because the number requested may differ from the
  // number made, for example when 0 was passed to ask for a full chain.
  const uint32_t uLevelCount = pTexture->GetLevelCount();
  S_DX9_GD_TEX_CTX& entry = pObject->m_Entry;
  entry.pTexture = pTexture;
  // Clamp, clamp; linear magnification and minification; linear mips when there are any.
  entry.Sampler.wAddress = 0x011;
  // A single level gives 0x011, which leaves mip filtering off; two or more give 0x211, which
  // selects linear mips.
  entry.Sampler.wFilter = static_cast<uint16_t>(0x011 | (uLevelCount >= 2 ? 0x200 : 0));
  entry.wWidth = static_cast<uint16_t>(uWidth);
  entry.wHeight = static_cast<uint16_t>(uHeight);
  entry.wDepth = 1;
  // Packs three values into 16 bits. Ten levels of a 2D texture give 10 << 11 = 0x5000, with the
  // format code in the low byte. The level field has five bits and so holds at most 31.
  entry.SetFormatKindLevels(uFormatCode, kDX9TexKind2D, uLevelCount);
  return pObject;
}

CDX9Texture* CDX9GraphicsDevice::CreateRenderTargetTexture(uint32_t uWidth, uint32_t uHeight, uint32_t uLevels,
                                                           uint32_t uFormatCode, uint32_t uMultiSampleCode) {
  plat::IGfxTexture* pTexture = nullptr;
  if (plat::GfxFailed(CreateD3DRenderTargetTexture(uWidth, uHeight, uLevels, uFormatCode, uMultiSampleCode,
                                                   &pTexture))) {
    return nullptr;
  }
  const uint32_t uLevelCount = pTexture->GetLevelCount();
  // Texture and level surfaces share one allocation, so the level count must be known first and
  // the surfaces can never outlive the texture's memory.
  CDX9Texture* pObject = NewResource<CDX9Texture>(uLevelCount * sizeof(CDX9Surface));
  if (pObject == nullptr) {
    pTexture->Release();
    return nullptr;
  }
  pObject->m_Entry.pTexture = pTexture;
  pObject->m_Entry.wWidth = static_cast<uint16_t>(uWidth);
  pObject->m_Entry.wHeight = static_cast<uint16_t>(uHeight);
  pObject->m_Entry.wDepth = 1;
  pObject->m_Entry.SetFormatKindLevels(uFormatCode, kDX9TexKind2D, uLevelCount);
  pObject->m_bRenderTarget = true;
  pObject->m_dwMultiSample = uMultiSampleCode;
  // The extra bytes requested above start directly behind the texture object. They are raw memory
  // until the loop constructs a surface in each slot.
  pObject->m_pSurfaces = reinterpret_cast<CDX9Surface*>(pObject + 1);
  for (uint32_t i = 0; i < uLevelCount; ++i) {
    CDX9Surface* pLevel = new (&pObject->m_pSurfaces[i]) CDX9Surface();
    // Counted before the calls that can fail, so that Destroy also covers the surface being set
    // up. If level 2 fails, the count is 3 and exactly the three constructed surfaces are cleaned
    // up.
    pObject->m_dwSurfaceCount = i + 1;
    pLevel->m_bLevel = true;
    pLevel->m_dwFormat = uFormatCode;
    pLevel->m_dwMultiSample = uMultiSampleCode;
    plat::D3DSURFACE_DESC desc{};
    if (plat::GfxFailed(pTexture->GetSurfaceLevel(i, &pLevel->m_pSurface)) ||
        plat::GfxFailed(pLevel->m_pSurface->GetDesc(&desc))) {
      // The texture is not on the render-target list yet, which Destroy tolerates. It also
      // releases pTexture, because the entry already owns it.
      pObject->Destroy();
      return nullptr;
    }
    // The size comes from the level itself, so each smaller mip gets a viewport and scissor
    // rectangle that match it.
    pLevel->InitSize(desc.Width, desc.Height);
  }
  // Linked only once every level is complete, so code that walks the list never meets a half-built
  // texture.
  pObject->m_pNextRT = m_pRenderTargetList;
  m_pRenderTargetList = pObject;
  return pObject;
}

CDX9Texture* CDX9GraphicsDevice::CreateCubeRenderTargetTexture(uint32_t uEdge, uint32_t uLevels, uint32_t uFormatCode,
                                                               uint32_t uMultiSampleCode) {
  plat::IGfxCubeTexture* pCube = nullptr;
  if (plat::GfxFailed(CreateD3DCubeRenderTargetTexture(uEdge, uLevels, uFormatCode, uMultiSampleCode, &pCube))) {
    return nullptr;
  }
  const uint32_t uLevelCount = pCube->GetLevelCount();
  // One surface for each face of each level: a cube with three levels needs 18.
  CDX9Texture* pObject = NewResource<CDX9Texture>(6 * uLevelCount * sizeof(CDX9Surface));
  if (pObject == nullptr) {
    pCube->Release();
    return nullptr;
  }
  pObject->m_Entry.pTexture = pCube;
  pObject->m_Entry.wWidth = static_cast<uint16_t>(uEdge);
  pObject->m_Entry.wHeight = static_cast<uint16_t>(uEdge);
  pObject->m_Entry.wDepth = 6;
  pObject->m_Entry.SetFormatKindLevels(uFormatCode, kDX9TexKindCube, uLevelCount);
  pObject->m_bRenderTarget = true;
  pObject->m_dwMultiSample = uMultiSampleCode;
  pObject->m_pSurfaces = reinterpret_cast<CDX9Surface*>(pObject + 1);
  for (uint32_t i = 0; i < 6 * uLevelCount; ++i) {
    CDX9Surface* pFace = new (&pObject->m_pSurfaces[i]) CDX9Surface();
    pObject->m_dwSurfaceCount = i + 1;
    pFace->m_bLevel = true;
    pFace->m_dwFormat = uFormatCode;
    pFace->m_dwMultiSample = uMultiSampleCode;
    plat::D3DSURFACE_DESC desc{};
    // Faces vary fastest, so index 8 is face 2 of level 1. Callers of GetSurface depend on this
    // order.
    if (plat::GfxFailed(pCube->GetCubeMapSurface(i % 6, i / 6, &pFace->m_pSurface)) ||
        plat::GfxFailed(pFace->m_pSurface->GetDesc(&desc))) {
      pObject->Destroy();
      return nullptr;
    }
    pFace->InitSize(desc.Width, desc.Height);
  }
  // Cube targets have a list of their own but share the m_pNextRT link with 2D targets, so a
  // texture can be on only one of the two. Destroy picks the list by the kind stored in the entry.
  pObject->m_pNextRT = m_pCubeRenderTargetList;
  m_pCubeRenderTargetList = pObject;
  return pObject;
}

// Makes a set from up to two allocations: the entries with their extra bytes, and a context with
// its pointer table. With no entries there is no list, and uExtraBytes is then ignored.
CDX9TexContext* CDX9GraphicsDevice::CreateTexContext(uint32_t uPointerCount, uint32_t uEntryCount,
                                                     uint32_t uExtraBytes) {
  S_DX9_GD_TEX_CTX_LIST* pList = nullptr;
  if (uEntryCount > 0) {
    // Widened to size_t before multiplying, so a large count does not wrap at 32 bits where size_t
    // is wider than that.
    const size_t cbEntries = size_t{uEntryCount} * sizeof(S_DX9_GD_TEX_CTX) + uExtraBytes;
    pList = NewResource<S_DX9_GD_TEX_CTX_LIST>(cbEntries);
    if (pList == nullptr) return nullptr;
    pList->m_dwCount = uEntryCount;
    pList->m_pEntries = reinterpret_cast<S_DX9_GD_TEX_CTX*>(pList + 1);
    // This list is doubly linked, so Destroy can take an item out without searching for it.
    pList->m_pNext = m_pTexListHead;
    if (m_pTexListHead != nullptr) m_pTexListHead->m_pPrev = pList;
    m_pTexListHead = pList;
  }
  CDX9TexContext* pContext = NewResource<CDX9TexContext>(size_t{uPointerCount} * sizeof(S_DX9_GD_TEX_CTX*));
  if (pContext == nullptr) {
    // The list is already linked to the device at this point, so it must go through Release and
    // not straight back to the allocator.
    if (pList != nullptr) pList->Release();
    return nullptr;
  }
  pContext->m_dwCapacity = uPointerCount;
  pContext->m_dwCount = uEntryCount;
  // The context takes over the reference the list was created with and gives it up in its own
  // Destroy.
  pContext->m_pList = pList;
  pContext->m_ppEntries = reinterpret_cast<S_DX9_GD_TEX_CTX**>(pContext + 1);
  pContext->ResetEntryPointers();
  return pContext;
}

CDX9VertexStream* CDX9GraphicsDevice::CreateVertexStream(uint32_t uSize, uint32_t uUsage, const void* pInitialData) {
  plat::IGfxVertexBuffer* pBuffer = nullptr;
  if (plat::GfxFailed(CreateD3DVertexBuffer(uSize, uUsage, &pBuffer))) return nullptr;
  CDX9VertexStream* pStream = NewResource<CDX9VertexStream>();
  if (pStream == nullptr) {
    pBuffer->Release();
    return nullptr;
  }
  pStream->m_pBuffer = pBuffer;
  pStream->m_bDynamic = uUsage == 1;
  pStream->m_bGeometry = true;
  pStream->m_dwSize = uSize;
  if (pInitialData != nullptr) {
    // Size 0 locks the whole buffer. The discard flag is valid only for dynamic buffers, where it
    // lets the driver supply fresh memory without waiting for the GPU.
    void* pBytes = pStream->Lock(0, 0, pStream->m_bDynamic ? plat::D3DLOCK_DISCARD : 0u);
    if (pBytes == nullptr) {
      pStream->Destroy();
      return nullptr;
    }
    // pInitialData must hold at least uSize bytes.
    std::memcpy(pBytes, pInitialData, uSize);
    pStream->Unlock();
  }
  if (pStream->m_bDynamic) {
    pStream->m_pNext = m_pDynamicVertexList;
    m_pDynamicVertexList = pStream;
  }
  return pStream;
}

CDX9IndexStream* CDX9GraphicsDevice::CreateIndexStream(uint32_t uSize, uint32_t uIndexFormatCode, uint32_t uUsage,
                                                       const void* pInitialData) {
  plat::D3DFORMAT format = plat::D3DFMT_UNKNOWN;
  uint32_t uIndexSize = 0;
  // Looked up here because the stream also keeps the Direct3D format and the index size. An
  // unknown code ends the call before any buffer is made.
  if (!DX9GetIndexFormat(uIndexFormatCode, &format, &uIndexSize)) return nullptr;
  plat::IGfxIndexBuffer* pBuffer = nullptr;
  if (plat::GfxFailed(CreateD3DIndexBuffer(uSize, uIndexFormatCode, uUsage, &pBuffer))) return nullptr;
  CDX9IndexStream* pStream = NewResource<CDX9IndexStream>();
  if (pStream == nullptr) {
    pBuffer->Release();
    return nullptr;
  }
  pStream->m_pBuffer = pBuffer;
  // This is the Direct3D format, whereas surfaces and texture entries store the engine's format
  // code.
  pStream->m_dwFormat = format;
  pStream->m_bDynamic = uUsage == 1;
  pStream->m_dwIndexSize = uIndexSize;
  // Rounds down: 601 bytes of two-byte indices give 300 indices, and the odd byte is not counted.
  pStream->m_dwIndexCount = uSize / uIndexSize;
  pStream->m_dwSize = uSize;
  if (pInitialData != nullptr) {
    void* pBytes = pStream->Lock(0, 0, pStream->m_bDynamic ? plat::D3DLOCK_DISCARD : 0u);
    if (pBytes == nullptr) {
      pStream->Destroy();
      return nullptr;
    }
    std::memcpy(pBytes, pInitialData, uSize);
    pStream->Unlock();
  }
  if (pStream->m_bDynamic) {
    pStream->m_pNext = m_pDynamicIndexList;
    m_pDynamicIndexList = pStream;
  }
  return pStream;
}

CDX9VertexDeclaration* CDX9GraphicsDevice::CreateVertexDeclaration(const S_DX9_VERTEX_ELEMENT* pElements,
                                                                   uint32_t uCount) {
  // The count limit protects both the local array below and m_Elements, which hold kMaxElements
  // entries, the former with one more for the end marker.
  if (pElements == nullptr || uCount == 0 || uCount > CDX9VertexDeclaration::kMaxElements ||
      m_pD3DDevice == nullptr) {
    return nullptr;
  }
  const uint32_t uHash = HashElements(pElements, uCount);
  // Shared by hash, but only when the elements really are the same: a colliding list
  // must get a declaration of its own.
  for (CDX9VertexDeclaration* p = m_pDeclList; p != nullptr; p = p->m_pNext) {
    // The hash and the count come first because they are cheap and settle nearly all mismatches.
    // Since byUnused is compared too, two lists that differ only there get separate declarations.
    if (p->m_dwHash == uHash && p->m_dwElementCount == uCount &&
        std::memcmp(p->m_Elements, pElements, uCount * sizeof(S_DX9_VERTEX_ELEMENT)) == 0) {
      // Every caller owns one reference to the shared object, so each must release it once. The
      // list itself holds none, and the declaration goes away with its last user.
      CDX9System::AddRefResource(p);
      return p;
    }
  }
  plat::D3DVERTEXELEMENT9 d3dElements[CDX9VertexDeclaration::kMaxElements + 1];
  bool bUsed[kMaxStreams] = {};
  for (uint32_t i = 0; i < uCount; ++i) {
    const S_DX9_VERTEX_ELEMENT& e = pElements[i];
    uint8_t byType = 0;
    // The stream index is checked before it is used to index bUsed. Nothing has been allocated
    // yet, so returning here needs no cleanup.
    if (!DeclTypeToD3D(e.cType, &byType) || e.wStream >= kMaxStreams) return nullptr;
    d3dElements[i] = plat::D3DVERTEXELEMENT9{e.wStream, e.wOffset, byType, plat::D3DDECLMETHOD_DEFAULT, e.byUsage,
                                             e.byUsageIndex};
    bUsed[e.wStream] = true;
  }
  d3dElements[uCount] = plat::D3DDECL_END();
  CDX9VertexDeclaration* pDecl = NewResource<CDX9VertexDeclaration>();
  if (pDecl == nullptr) return nullptr;
  if (plat::GfxFailed(m_pD3DDevice->CreateVertexDeclaration(d3dElements, &pDecl->m_pDecl))) {
    pDecl->m_pDecl = nullptr;
    // Not yet linked and without a device object, so the memory goes straight back to the
    // allocator without Destroy.
    DeleteResource(pDecl);
    return nullptr;
  }
  uint32_t uStreams = 0;
  for (uint32_t s = 0; s < kMaxStreams; ++s) {
    // Going through the flags in index order sorts the streams and drops repeats: elements in
    // streams 2, 0 and 2 give 0, 2 and then 255 in the remaining places.
    if (bUsed[s]) pDecl->m_byStreams[uStreams++] = static_cast<uint8_t>(s);
  }
  for (uint32_t s = uStreams; s < kMaxStreams; ++s) pDecl->m_byStreams[s] = 255;
  pDecl->m_dwHash = uHash;
  pDecl->m_dwElementCount = uCount;
  std::memcpy(pDecl->m_Elements, pElements, uCount * sizeof(S_DX9_VERTEX_ELEMENT));
  pDecl->m_pNext = m_pDeclList;
  m_pDeclList = pDecl;
  return pDecl;
}

// Shared by both shader kinds; pfnCreate is the device method that makes the matching shader. The
// constant table is parsed first, and its unique_ptr frees it on every early return.
template <class TObject, class TShader>
TObject* CDX9GraphicsDevice::CreateProgram(const void* pCode, size_t cbCode, plat::EShaderStage stage,
                                           plat::HRESULT (plat::IGfxDevice::*pfnCreate)(const uint32_t*, size_t,
                                                                                        TShader**)) {
  if (m_pD3DDevice == nullptr || pCode == nullptr || cbCode < 4) return nullptr;
  std::unique_ptr<plat::CConstantTable> pTable = plat::CConstantTable::Create(pCode, cbCode);
  // Rejects a program compiled for the other stage before the device is asked to create it.
  if (pTable == nullptr || pTable->GetStage() != stage) return nullptr;
  TShader* pShader = nullptr;
  if (plat::GfxFailed((m_pD3DDevice->*pfnCreate)(static_cast<const uint32_t*>(pCode), cbCode, &pShader))) {
    return nullptr;
  }
  TObject* pObject = NewResource<TObject>();
  if (pObject == nullptr) {
    pShader->Release();
    return nullptr;
  }
  pObject->m_pShader = pShader;
  pObject->m_pTable = std::move(pTable);
  // The table's setters write through this pointer, so the program keeps its own reference to the
  // device. ReleaseTable gives it back.
  pObject->m_pDevice = m_pD3DDevice;
  m_pD3DDevice->AddRef();
  return pObject;
}

CDX9HLVertexShader* CDX9GraphicsDevice::CreateVertexShader(const void* pCode, size_t cbCode) {
  return CreateProgram<CDX9HLVertexShader>(pCode, cbCode, plat::EShaderStage::Vertex,
                                           &plat::IGfxDevice::CreateVertexShader);
}

CDX9HLPixelShader* CDX9GraphicsDevice::CreatePixelShader(const void* pCode, size_t cbCode) {
  return CreateProgram<CDX9HLPixelShader>(pCode, cbCode, plat::EShaderStage::Pixel,
                                          &plat::IGfxDevice::CreatePixelShader);
}

// --- the resource classes ---------------------------------------------------------------------

void S_DX9_GD_TEX_CTX_LIST::Destroy() {
  CDX9GraphicsDevice* pDevice = Device();
  for (uint32_t i = 0; i < m_dwCount; ++i) {
    S_DX9_GD_TEX_CTX& entry = m_pEntries[i];
    if (entry.pTexture == nullptr) continue;
    // Unbinding comes before the release so that the device drops the entry while its texture
    // pointer is still valid.
    pDevice->UnbindTexture(&entry);
    ReleaseObject(entry.pTexture);
  }
  if (m_pPrev != nullptr) m_pPrev->m_pNext = m_pNext;
  if (m_pNext != nullptr) m_pNext->m_pPrev = m_pPrev;
  // Only the first item has no predecessor to patch, so the device's head pointer is moved on
  // instead.
  if (pDevice->m_pTexListHead == this) pDevice->m_pTexListHead = m_pNext;
  pDevice->DeleteResource(this);
}

void CDX9TexContext::ResetEntryPointers() {
  // With room for 4 pointers and 2 entries, the last two pointers are null. With room for 2 and 5
  // entries, the other three can be reached only through the list.
  for (uint32_t i = 0; i < m_dwCapacity; ++i) {
    m_ppEntries[i] = (m_pList != nullptr && i < m_pList->m_dwCount) ? &m_pList->m_pEntries[i] : nullptr;
  }
}

void CDX9TexContext::Destroy() {
  if (m_pList != nullptr) {
    m_pList->Release();
    m_pList = nullptr;
  }
  Device()->DeleteResource(this);
}

void CDX9Surface::InitSize(uint32_t uWidth, uint32_t uHeight) {
  m_dwWidth = uWidth;
  m_dwHeight = uHeight;
  m_nViewportX = m_nViewportY = 0;
  m_nViewportWidth = static_cast<int32_t>(uWidth);
  m_nViewportHeight = static_cast<int32_t>(uHeight);
  m_nScissorX = m_nScissorY = 0;
  m_nScissorWidth = m_nViewportWidth;
  m_nScissorHeight = m_nViewportHeight;
}

void CDX9Surface::Destroy() {
  if (m_bLevel) {
    // A level lives and dies with its texture; the last release only puts the count back.
    CDX9System::AddRefResource(this);
    return;
  }
  CDX9GraphicsDevice* pDevice = Device();
  if (m_bLinked) {
    UnlinkFromList(&pDevice->m_pSurfaceList, this, &CDX9Surface::m_pNext);
  }
  ReleaseObject(m_pSurface);
  pDevice->DeleteResource(this);
}

void CDX9Texture::ReleaseD3D() {
  // Releases the level surfaces before the texture they belong to. The engine objects, their
  // descriptions and m_dwSurfaceCount stay as they are, so new device objects can be filled in
  // after a reset.
  for (uint32_t i = 0; i < m_dwSurfaceCount; ++i) ReleaseObject(m_pSurfaces[i].m_pSurface);
  ReleaseObject(m_Entry.pTexture);
}

void CDX9Texture::Destroy() {
  CDX9GraphicsDevice* pDevice = Device();
  if (m_Entry.pTexture != nullptr) pDevice->UnbindTexture(&m_Entry);
  if (m_bRenderTarget) {
    CDX9Texture** ppHead = m_Entry.GetKind() == kDX9TexKindCube ? &pDevice->m_pCubeRenderTargetList
                                                                 : &pDevice->m_pRenderTargetList;
    UnlinkFromList(ppHead, this, &CDX9Texture::m_pNextRT);
  }
  ReleaseD3D();
  // The surfaces were built with placement new inside the texture's block, so their destructors
  // have to be called by hand before DeleteResource frees that block.
  for (uint32_t i = 0; i < m_dwSurfaceCount; ++i) m_pSurfaces[i].~CDX9Surface();
  pDevice->DeleteResource(this);
}

int32_t CDX9Texture::LockRect(void** ppBits, uint32_t uLevel, uint32_t uMode) {
  *ppBits = nullptr;
  // The kind must be checked because the entry stores a base pointer, and the cast below is valid
  // only for a 2D texture.
  if (m_Entry.pTexture == nullptr || m_Entry.GetKind() != kDX9TexKind2D) return 0;
  uint32_t dwFlags = 0;
  // Mode 0 locks read-only, mode 1 adds the no-overwrite flag for render targets alone, and every
  // other combination locks with no flags.
  if (uMode == 0) {
    dwFlags = plat::D3DLOCK_READONLY;
  } else if (uMode == 1 && m_bRenderTarget) {
    dwFlags = plat::D3DLOCK_NOOVERWRITE;
  }
  plat::D3DLOCKED_RECT locked{};
  auto* pTexture = static_cast<plat::IGfxTexture*>(m_Entry.pTexture);
  if (plat::GfxFailed(pTexture->LockRect(uLevel, &locked, nullptr, dwFlags))) return 0;
  *ppBits = locked.pBits;
  return locked.Pitch;
}

void CDX9Texture::UnlockRect(uint32_t uLevel) {
  // The same test as in LockRect, so a call on a texture that LockRect refused does nothing.
  if (m_Entry.pTexture == nullptr || m_Entry.GetKind() != kDX9TexKind2D) return;
  static_cast<plat::IGfxTexture*>(m_Entry.pTexture)->UnlockRect(uLevel);
}

void* CDX9VertexStream::Lock(uint32_t uOffset, uint32_t uSize, uint32_t dwFlags) {
  return LockStreamBuffer(m_pBuffer, uOffset, uSize, dwFlags);
}

void CDX9VertexStream::Unlock() { UnlockStreamBuffer(m_pBuffer); }

void CDX9VertexStream::Destroy() {
  CDX9GraphicsDevice* pDevice = Device();
  ReleaseStream(this, &pDevice->m_pDynamicVertexList);
  pDevice->DeleteResource(this);
}

void* CDX9IndexStream::Lock(uint32_t uOffset, uint32_t uSize, uint32_t dwFlags) {
  return LockStreamBuffer(m_pBuffer, uOffset, uSize, dwFlags);
}

void CDX9IndexStream::Unlock() { UnlockStreamBuffer(m_pBuffer); }

void CDX9IndexStream::Destroy() {
  CDX9GraphicsDevice* pDevice = Device();
  ReleaseStream(this, &pDevice->m_pDynamicIndexList);
  pDevice->DeleteResource(this);
}

void CDX9VertexDeclaration::Destroy() {
  CDX9GraphicsDevice* pDevice = Device();
  // Has to happen before the object is freed, or CreateVertexDeclaration would compare new lists
  // against freed memory.
  UnlinkFromList(&pDevice->m_pDeclList, this, &CDX9VertexDeclaration::m_pNext);
  ReleaseObject(m_pDecl);
  pDevice->DeleteResource(this);
}

void CDX9ShaderConstTable::ReleaseTable() {
  m_pTable.reset();
  ReleaseObject(m_pDevice);
}

void CDX9HLVertexShader::Destroy() {
  ReleaseTable();
  ReleaseObject(m_pShader);
  Device()->DeleteResource(this);
}

void CDX9HLPixelShader::Destroy() {
  ReleaseTable();
  ReleaseObject(m_pShader);
  Device()->DeleteResource(this);
}

}  // namespace zeb2
