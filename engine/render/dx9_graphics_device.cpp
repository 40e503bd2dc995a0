/*
 * Holds the single Direct3D 9 device wrapper and carries it from creation through frames, device
 * loss and teardown. Create makes the object, its work area and the D3D object;
 * CreateOrResetDevice must then succeed before BeginScene will open a frame. That method releases
 * the default-pool objects, creates or resets the device, rebuilds them from the engine's lists
 * and resends the cached states. Present detects a lost device and runs the same path with the
 * last mode. The parameter block is shared by pointer and read throughout the device's life.
 */
#include "engine/render/dx9_graphics_device.h"

#include <cstring>

#include "engine/render/dx9_state_codes.h"
#include "engine/system/dx9_system.h"

namespace zeb2 {

using namespace dx9codes;

namespace {

// Set as the last step of Create and cleared in Destroy, so a failed creation leaves it null.
CDX9GraphicsDevice* g_pDevice = nullptr;
// One block for the whole process: MakeDeviceCreateParam overwrites it and hands out its address,
// and the device keeps that pointer instead of a copy.
S_DX9_GD_CREATE_PARAM g_CreateParam{};

constexpr uint32_t kWorkAreaAlignShift = 4;
constexpr uint32_t kWorkAreaBinShift = 4;
constexpr int32_t kWorkAreaBins = 16;
// Marks the reserved field of the display mode after every creation or reset.
constexpr uint32_t kModeReservedMark = 9;

// Nulling the pointer makes a second release harmless. The release and failure paths rely on this,
// since several of them can run over the same members.
template <typename T>
void ReleaseObject(T*& pObject) {
  if (pObject != nullptr) {
    pObject->Release();
    pObject = nullptr;
  }
}

// Holds the system's resource lock (when there is a system) for a scope.
class CResourceLockScope {
 public:
  // A null lock turns the whole scope into a no-op, so the code below it runs unlocked when there
  // is no system.
  CResourceLockScope() : m_pLock(CDX9System::GetResourceLock()) {
    if (m_pLock != nullptr) plat::EnterCriticalSection(m_pLock);
  }
  ~CResourceLockScope() { Unlock(); }
  // Clearing the pointer lets Destroy leave the lock early without the destructor leaving it a
  // second time.
  void Unlock() {
    if (m_pLock != nullptr) plat::LeaveCriticalSection(m_pLock);
    m_pLock = nullptr;
  }
  // A copy would leave the critical section twice for one enter.
  CResourceLockScope(const CResourceLockScope&) = delete;
  CResourceLockScope& operator=(const CResourceLockScope&) = delete;

 private:
  plat::CRITICAL_SECTION* m_pLock;
};

}  // namespace

// Fills the shared block with defaults for a windowed HAL device on adapter 0, with a work area of
// 3,145,728 bytes. The returned pointer is to static storage: the caller must not free it, and the
// next call overwrites what it points to.
S_DX9_GD_CREATE_PARAM* MakeDeviceCreateParam(plat::HWND hFocusWindow, plat::HWND hDeviceWindow,
                                             uint32_t dwBehaviorFlags, IDX9DeviceLostResolver* pResolver) {
  g_CreateParam = S_DX9_GD_CREATE_PARAM{};
  g_CreateParam.dwRefreshRate = 0;
  g_CreateParam.nAdapter = 0;
  g_CreateParam.hFocusWindow = hFocusWindow;
  g_CreateParam.hDeviceWindow = hDeviceWindow;
  g_CreateParam.bWindowed = 1;
  g_CreateParam.dwDeviceType = plat::D3DDEVTYPE_HAL;
  g_CreateParam.dwBehaviorFlags = dwBehaviorFlags;
  g_CreateParam.pLostResolver = pResolver;
  // Null tells Create to make the D3D object itself; a caller with its own object sets this field
  // before calling Create.
  g_CreateParam.pD3D = nullptr;
  g_CreateParam.dwWorkAreaSize = 3u * 1024u * 1024u;
  g_CreateParam.dwSwapEffect = plat::D3DSWAPEFFECT_DISCARD;
  g_CreateParam.pPresentSourceRect = nullptr;
  g_CreateParam.pPresentDestRect = nullptr;
  g_CreateParam.hPresentWindowOverride = nullptr;
  // 256 quads give 256 * 6 = 1,536 indices, or 3,072 bytes, when CreateDefaultResources builds the
  // static index stream.
  g_CreateParam.dwStaticQuads = 256;
  return &g_CreateParam;
}

CDX9GraphicsDevice::CDX9GraphicsDevice() = default;
CDX9GraphicsDevice::~CDX9GraphicsDevice() = default;

// Adds no reference. The result is null before a successful Create and after Destroy.
CDX9GraphicsDevice* CDX9GraphicsDevice::GetInstance() { return g_pDevice; }

// If a device exists, it is returned with one more reference and the arguments are ignored, apart
// from the null check on pParam. Otherwise this allocates the object and obtains the D3D object;
// the graphics device itself is made later, by CreateOrResetDevice. Returns null on any failure.
CDX9GraphicsDevice* CDX9GraphicsDevice::Create(IMemoryAllocator* pAllocator, S_DX9_GD_CREATE_PARAM* pParam,
                                               CDX9System* pSystem) {
  if (pParam == nullptr) return nullptr;
  CResourceLockScope lock;
  if (g_pDevice != nullptr) {
    CDX9System::AddRefResource(g_pDevice);
    return g_pDevice;
  }
  if (pSystem == nullptr) pSystem = CDX9System::GetInstance();
  if (pAllocator == nullptr) pAllocator = CDX9System::GetAllocator();
  if (pAllocator == nullptr || pSystem == nullptr) return nullptr;
  // The raised size is written back to the caller's block, because both the allocation and the
  // allocator setup below read it from there.
  if (pParam->dwWorkAreaSize < kMinWorkAreaSize) pParam->dwWorkAreaSize = kMinWorkAreaSize;

  // The work area follows the object in the same block.
  const size_t cbObject = (sizeof(CDX9GraphicsDevice) + 15u) & ~size_t{15};
  // Rounding the object size up to 16 keeps the work area on a 16-byte boundary: an object of
  // 1,000 bytes would put it at offset 1,008.
  void* pBlock = pAllocator->CallocAligned(cbObject + pParam->dwWorkAreaSize, 16);
  if (pBlock == nullptr) return nullptr;
  CDX9GraphicsDevice* pDevice = new (pBlock) CDX9GraphicsDevice();
  pDevice->m_pParentAllocator = pAllocator;
  pDevice->m_pParam = pParam;
  pDevice->m_Allocator.Initialize(static_cast<uint8_t*>(pBlock) + cbObject, pParam->dwWorkAreaSize,
                                  kWorkAreaAlignShift, kWorkAreaBinShift, kWorkAreaBins);

  // Either way the device ends up owning one reference: an added one on the caller's object, or
  // the creation reference of its own. Destroy gives back exactly that one.
  if (pParam->pD3D != nullptr) {
    pParam->pD3D->AddRef();
    pDevice->m_bMadeD3D = false;
  } else {
    pParam->pD3D = plat::GfxCreateObject(plat::D3D_SDK_VERSION);
    pDevice->m_bMadeD3D = true;
  }
  pDevice->m_pD3D = pParam->pD3D;
  // Nothing global has changed yet: no system reference is taken and g_pDevice is still null.
  // Undoing the allocator, the object and the block is therefore enough.
  if (pDevice->m_pD3D == nullptr) {
    pDevice->m_Allocator.Detach();
    pDevice->~CDX9GraphicsDevice();
    pAllocator->Free(pBlock);
    return nullptr;
  }
  // Keeps the system referenced as long as the device exists; Destroy returns this reference last.
  CDX9System::AddRefResource(pSystem);
  pDevice->m_pSystem = pSystem;
  g_pDevice = pDevice;
  return pDevice;
}

// Tears down in reverse order of dependence: engine resources, work area, graphics device, D3D
// object, then the memory of this object. No member may be touched after the destructor call.
void CDX9GraphicsDevice::Destroy() {
  CResourceLockScope lock;
  // Must come before Detach, because the target stack and the target sets are blocks in
  // m_Allocator and are freed through it.
  ReleaseOwnResources(true);
  m_Allocator.Detach();
  ReleaseObject(m_pD3DDevice);
  // A device object the device made dies with it; the parameter block must not keep
  // pointing at it.
  if (m_bMadeD3D && m_pParam != nullptr && m_pParam->pD3D == m_pD3D) m_pParam->pD3D = nullptr;
  ReleaseObject(m_pD3D);
  // Copied to locals because the members are gone once the destructor has run, while the free and
  // the system release still need them.
  IMemoryAllocator* pParent = m_pParentAllocator;
  CDX9System* pSystem = m_pSystem;
  this->~CDX9GraphicsDevice();
  pParent->Free(this);
  g_pDevice = nullptr;
  // The lock is obtained from the system, so it is left before giving up a reference that may be
  // the system's last.
  lock.Unlock();
  if (pSystem != nullptr) CDX9System::ReleaseResource(pSystem);
}

// Once a device exists, its adapter stays fixed even if the parameter block changes. Before that,
// a negative nAdapter selects the last adapter: with three adapters it gives 2. With no adapters
// it gives 0.
uint32_t CDX9GraphicsDevice::AdapterInUse() {
  if (m_pD3DDevice != nullptr) return m_dwAdapter;
  if (m_pParam->nAdapter >= 0) return static_cast<uint32_t>(m_pParam->nAdapter);
  const uint32_t uCount = m_pD3D->GetAdapterCount();
  return uCount > 0 ? uCount - 1 : 0;
}

// --- creation and reset ---------------------------------------------------------------

bool CDX9GraphicsDevice::CreateOrResetDevice(const S_DX9_GD_DISPLAY_MODE& modeIn, bool bFull) {
  // The mode as it will be used.
  S_DX9_GD_DISPLAY_MODE mode = modeIn;
  // A count below one becomes two, but the next line still forces one for the copy swap effect,
  // which Direct3D 9 allows with a single back buffer only.
  if (mode.nBackBufferCount < 1) mode.nBackBufferCount = 2;
  if (m_pParam->dwSwapEffect == plat::D3DSWAPEFFECT_COPY) mode.nBackBufferCount = 1;
  // The two 32-bit colour formats pass through; any other code falls back to A8R8G8B8 without an
  // error.
  if (mode.dwFormat != kDX9FormatA8R8G8B8 && mode.dwFormat != kDX9FormatX8R8G8B8) mode.dwFormat = kDX9FormatA8R8G8B8;
  mode.dwDepthFormat = kDX9FormatD24S8;
  // Direct3D 9 needs a depth surface at least as large as the colour target. A 1280x720 mode with
  // a 1024x1024 depth size ends up with 1280x1024.
  if (mode.dwDepthWidth < mode.dwWidth) mode.dwDepthWidth = mode.dwWidth;
  if (mode.dwDepthHeight < mode.dwHeight) mode.dwDepthHeight = mode.dwHeight;
  plat::D3DMULTISAMPLE_TYPE multiSample = plat::D3DMULTISAMPLE_NONE;
  // Checked before anything is released, so a bad multisample code fails and leaves the running
  // device as it was.
  if (!DX9GetMultiSampleType(mode.dwMultiSample, &multiSample)) return false;

  // Let go of everything that lives in the device's default pool.
  ReleaseOwnResources(bFull);
  // Reset fails while any default-pool object is still alive, so the listed objects must go as
  // well as the device's own.
  ReleaseDefaultPoolObjects(bFull);

  // Capabilities of the adapter in use.
  if (!ReadCaps()) return false;

  // An empty target stack; the next draw sends every target again.
  m_pTargetStack = static_cast<uintptr_t*>(
      m_Allocator.CallocAligned(kTargetStackWords * sizeof(uintptr_t), alignof(uintptr_t)));
  if (m_pTargetStack == nullptr) return false;
  // An empty stack counts one word. ReleaseTargetStack uses that value as its stopping point, so
  // pushes and pops must keep to it.
  m_dwStackWords = 1;
  m_pStackTopSize = nullptr;
  m_pCurrentSet = nullptr;
  m_pViewportSurface = nullptr;
  m_bTargetsPending = false;
  m_bViewportPending = false;
  if (m_pAppliedSet != nullptr) std::memset(m_pAppliedSet, 0, sizeof(S_DX9_GD_TARGET_SET));

  // Present parameters.
  plat::D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = mode.dwWidth;
  pp.BackBufferHeight = mode.dwHeight;
  pp.BackBufferFormat = DX9GetD3DFormat(mode.dwFormat);
  pp.BackBufferCount = static_cast<uint32_t>(mode.nBackBufferCount);
  pp.MultiSampleType = multiSample;
  pp.MultiSampleQuality = 0;
  pp.SwapEffect = m_pParam->dwSwapEffect;
  pp.hDeviceWindow = m_pParam->hDeviceWindow;
  pp.Windowed = m_pParam->bWindowed;
  // No automatic depth surface: CreateBaseTargetSet makes the depth surface itself, at the size
  // worked out above.
  pp.EnableAutoDepthStencil = 0;
  pp.Flags = 0;
  // Direct3D 9 requires a refresh rate of 0 for windowed devices, so the configured rate counts in
  // full screen only.
  pp.FullScreen_RefreshRateInHz = m_pParam->bWindowed ? 0 : m_pParam->dwRefreshRate;
  // The interval flags are single bits, so code n shifts by n - 1: code 3 gives 1 << 2 = 4, which
  // is D3DPRESENT_INTERVAL_THREE. Code 0 and codes above 4 present without waiting.
  if (mode.dwPresentInterval >= 1 && mode.dwPresentInterval <= 4) {
    pp.PresentationInterval = plat::D3DPRESENT_INTERVAL_ONE << (mode.dwPresentInterval - 1);
  } else {
    pp.PresentationInterval = plat::D3DPRESENT_INTERVAL_IMMEDIATE;
  }

  // Create or reset.
  if (m_pD3DDevice == nullptr) {
    // Fixed before the device exists, while AdapterInUse still reads the parameter block; later
    // calls get this stored value.
    m_dwAdapter = AdapterInUse();
    // A local receives the result, so a failed creation leaves m_pD3DDevice null and the next call
    // tries to create again.
    plat::IGfxDevice* pD3DDevice = nullptr;
    if (plat::GfxFailed(m_pD3D->CreateDevice(m_dwAdapter, m_pParam->dwDeviceType, m_pParam->hFocusWindow,
                                             m_pParam->dwBehaviorFlags, &pp, &pD3DDevice)) ||
        pD3DDevice == nullptr) {
      return false;
    }
    m_pD3DDevice = pD3DDevice;
    // Done for a new device only. A reset keeps the caches, which is what lets ReapplyStates bring
    // back the states in use before it.
    InitStateCaches();
  } else if (plat::GfxFailed(m_pD3DDevice->Reset(&pp))) {
    return false;
  }

  // Default resources.
  if (!CreateDefaultResources()) return false;
  if (!CreateBaseTargetSet(mode, bFull)) {
    // A half-made set would be taken as made by the next call.
    ReleaseBaseTargetSet();
    return false;
  }

  // The mode in use; an empty batch.
  m_Mode = mode;
  m_Mode.dwReserved = kModeReservedMark;
  m_Batch.ResetCounts();

  // New device objects for the listed resources, then every cached state.
  if (!RecreateDefaultPoolObjects(bFull)) return false;
  // Comes after the rebuild because it binds the new buffers and textures; before it, the pointers
  // would still be null or stale.
  ReapplyStates();
  return true;
}

// A partial release (bFull false) keeps the bound streams, shaders, base set and static quad
// indices, so that ReapplyStates can bind them again. The batch and the target stack go in both
// cases and are rebuilt by CreateOrResetDevice.
void CDX9GraphicsDevice::ReleaseOwnResources(bool bFull) {
  if (bFull) {
    ReleaseObject(m_pVertexDecl);
    ReleaseObject(m_pIndexStream);
    for (uint32_t i = 0; i < kMaxStreams; ++i) {
      ReleaseObject(m_pStreams[i]);
      m_dwStreamStrides[i] = 0;
      m_dwStreamOffsets[i] = 0;
    }
    ReleaseObject(m_pVertexShader);
    ReleaseObject(m_pPixelShader);
    ReleaseObject(m_Batch.pCombineShader);
    m_Batch.pCombineShaderOnDevice = nullptr;
  }
  // The stack holds references on the base set's surfaces, so it goes first.
  m_Batch.Release();
  ReleaseTargetStack();
  if (bFull) {
    ReleaseBaseTargetSet();
    ReleaseObject(m_pStaticQuadIndices);
    m_dwStaticQuadCount = 0;
  }
}

// Unwinds the stack from the top. A frame is a target set followed by a size word that counts
// itself: a size word of 8 at index 8 puts the set at index 1 and the size word of the frame below
// at index 0.
void CDX9GraphicsDevice::ReleaseTargetStack() {
  if (m_pTargetStack == nullptr) return;
  // Each frame holds one reference on each of its surfaces.
  while (m_dwStackWords > 1 && m_pStackTopSize != nullptr) {
    const uintptr_t uSize = *m_pStackTopSize;
    // Stops on a size that cannot be a frame. Taking off m_dwStackWords or more would drop the
    // count below its empty value of one.
    if (uSize < 4 || uSize >= m_dwStackWords) break;
    auto* pSet = reinterpret_cast<S_DX9_GD_TARGET_SET*>(m_pStackTopSize - (uSize - 1));
    if (pSet->pDepth != nullptr) pSet->pDepth->Release();
    for (uintptr_t i = 0; i < pSet->uColorCount && i < kDX9MaxRenderTargets; ++i) {
      if (pSet->pColor[i] != nullptr) pSet->pColor[i]->Release();
    }
    m_dwStackWords -= static_cast<uint32_t>(uSize);
    m_pStackTopSize -= uSize;
  }
  m_Allocator.Free(m_pTargetStack);
  m_pTargetStack = nullptr;
  m_pStackTopSize = nullptr;
  m_dwStackWords = 0;
  // These are cleared along with the frames, without a Release of their own.
  m_pCurrentSet = nullptr;
  m_pViewportSurface = nullptr;
}

// Also handles a half-made set: the blocks are zeroed when allocated, so slots that were not
// reached are null and are skipped.
void CDX9GraphicsDevice::ReleaseBaseTargetSet() {
  if (m_pBaseSet != nullptr) {
    ReleaseObject(m_pBaseSet->pDepth);
    for (uint32_t i = 0; i < kDX9MaxRenderTargets; ++i) ReleaseObject(m_pBaseSet->pColor[i]);
    m_Allocator.Free(m_pBaseSet);
    m_pBaseSet = nullptr;
  }
  if (m_pAppliedSet != nullptr) {
    m_Allocator.Free(m_pAppliedSet);
    m_pAppliedSet = nullptr;
  }
}

// Drops the device objects but leaves the engine objects in their lists.
// RecreateDefaultPoolObjects walks the same lists to fill them again, so the two methods must
// cover the same kinds of object.
void CDX9GraphicsDevice::ReleaseDefaultPoolObjects(bool bFull) {
  for (CDX9Surface* p = m_pSurfaceList; p != nullptr; p = p->m_pNext) ReleaseObject(p->m_pSurface);
  for (CDX9Texture* p = m_pRenderTargetList; p != nullptr; p = p->m_pNextRT) p->ReleaseD3D();
  for (CDX9Texture* p = m_pCubeRenderTargetList; p != nullptr; p = p->m_pNextRT) p->ReleaseD3D();
  // After a full release the base set no longer exists. In a partial one its engine surfaces stay
  // and give up just their device surfaces.
  if (!bFull && m_pBaseSet != nullptr) {
    if (m_pBaseSet->pDepth != nullptr) ReleaseObject(m_pBaseSet->pDepth->m_pSurface);
    for (uintptr_t i = 0; i < m_pBaseSet->uColorCount; ++i) {
      if (m_pBaseSet->pColor[i] != nullptr) ReleaseObject(m_pBaseSet->pColor[i]->m_pSurface);
    }
  }
  for (CDX9VertexStream* p = m_pDynamicVertexList; p != nullptr; p = p->m_pNext) ReleaseObject(p->m_pBuffer);
  for (CDX9IndexStream* p = m_pDynamicIndexList; p != nullptr; p = p->m_pNext) ReleaseObject(p->m_pBuffer);
}

// Runs on each creation or reset, before the device call, since it asks the D3D object and not the
// device.
bool CDX9GraphicsDevice::ReadCaps() {
  plat::D3DCAPS9 caps{};
  if (plat::GfxFailed(m_pD3D->GetDeviceCaps(AdapterInUse(), m_pParam->dwDeviceType, &caps))) return false;
  m_dwNumSimultaneousRTs = caps.NumSimultaneousRTs;
  // The count is kept between 1 and kMaxRenderTargets because ReapplyStates uses it as the bound
  // for the per-target write arrays.
  if (m_dwNumSimultaneousRTs > kMaxRenderTargets) m_dwNumSimultaneousRTs = kMaxRenderTargets;
  if (m_dwNumSimultaneousRTs < 1) m_dwNumSimultaneousRTs = 1;
  m_bIndependentWriteMasks = (caps.PrimitiveMiscCaps & plat::D3DPMISCCAPS_INDEPENDENTWRITEMASKS) != 0;
  return true;
}

// Remakes the batch resources on each call, since ReleaseOwnResources released them, and builds
// the static quad indices when they are absent or the quad count has changed.
bool CDX9GraphicsDevice::CreateDefaultResources() {
  if (!m_Batch.CreateResources(m_pD3DDevice)) return false;
  // The static quad indices survive resets (managed pool) unless the quad count changed.
  const uint32_t uQuads = m_pParam->dwStaticQuads;
  if (m_pStaticQuadIndices != nullptr && m_dwStaticQuadCount == uQuads) return true;
  ReleaseObject(m_pStaticQuadIndices);
  // Zeroed along with the stream, so a failure further down cannot leave a count that matches a
  // missing buffer.
  m_dwStaticQuadCount = 0;
  // 16-bit indices reach vertex 65,535: at most 16,384 quads.
  if (uQuads == 0 || uQuads > 16384) return false;
  const uint32_t uIndexCount = uQuads * 6;
  // The size is in bytes, two per index, and format code 1 selects 16-bit indices.
  CDX9IndexStream* pStream = CreateIndexStream(uIndexCount * 2, 1, 0, nullptr);
  if (pStream == nullptr) return false;
  auto* pIndices = static_cast<uint16_t*>(pStream->Lock(0, 0, 0));
  if (pIndices == nullptr) {
    pStream->Release();
    return false;
  }
  // Quad q uses vertices 4q to 4q + 3 as two triangles sharing a diagonal: quad 2 writes 8, 9, 10
  // and 8, 10, 11. The last permitted quad, 16,383, ends at vertex 65,535 and still fits 16 bits.
  for (uint32_t q = 0; q < uQuads; ++q) {
    const auto v = static_cast<uint16_t>(4 * q);
    uint16_t* p = pIndices + 6 * q;
    p[0] = v;
    p[1] = static_cast<uint16_t>(v + 1);
    p[2] = static_cast<uint16_t>(v + 2);
    p[3] = v;
    p[4] = static_cast<uint16_t>(v + 2);
    p[5] = static_cast<uint16_t>(v + 3);
  }
  pStream->Unlock();
  // Stored only after filling, so a non-null member means a complete index list.
  m_pStaticQuadIndices = pStream;
  m_dwStaticQuadCount = uQuads;
  return true;
}

// An existing set is taken as complete and kept, whatever the mode. A failure part way leaves the
// set in place, so the caller must release it before trying again.
bool CDX9GraphicsDevice::CreateBaseTargetSet(const S_DX9_GD_DISPLAY_MODE& mode, bool /*bFull*/) {
  if (m_pBaseSet != nullptr) return true;
  m_pBaseSet = static_cast<S_DX9_GD_TARGET_SET*>(
      m_Allocator.CallocAligned(sizeof(S_DX9_GD_TARGET_SET), alignof(S_DX9_GD_TARGET_SET)));
  if (m_pBaseSet == nullptr) return false;
  if (m_pAppliedSet == nullptr) {
    m_pAppliedSet = static_cast<S_DX9_GD_TARGET_SET*>(
        m_Allocator.CallocAligned(sizeof(S_DX9_GD_TARGET_SET), alignof(S_DX9_GD_TARGET_SET)));
    if (m_pAppliedSet == nullptr) return false;
  }
  // The device surface is made first and then wrapped in an engine surface, which is what the set
  // stores.
  plat::IGfxSurface* pDepth = CreateD3DSurface(mode.dwDepthWidth, mode.dwDepthHeight, mode.dwDepthFormat,
                                               mode.dwMultiSample);
  if (pDepth == nullptr) return false;
  m_pBaseSet->pDepth = CreateSurface(mode.dwDepthFormat, mode.dwMultiSample, pDepth, false);
  if (m_pBaseSet->pDepth == nullptr) return false;
  m_pBaseSet->uDepthCount = 1;
  const uint32_t uBackBuffers = static_cast<uint32_t>(mode.nBackBufferCount);
  // Back buffers beyond the number of colour slots get no entry in the set.
  for (uint32_t i = 0; i < uBackBuffers && i < kDX9MaxRenderTargets; ++i) {
    plat::IGfxSurface* pBack = nullptr;
    if (plat::GfxFailed(m_pD3DDevice->GetBackBuffer(0, i, plat::D3DBACKBUFFER_TYPE_MONO, &pBack)) ||
        pBack == nullptr) {
      return false;
    }
    m_pBaseSet->pColor[i] = CreateSurface(mode.dwFormat, mode.dwMultiSample, pBack, false);
    if (m_pBaseSet->pColor[i] == nullptr) return false;
    // Raised only once the slot is filled, so slots below uColorCount are non-null.
    // RecreateDefaultPoolObjects and FetchBackBuffers use them without a check.
    m_pBaseSet->uColorCount = i + 1;
  }
  return true;
}

// Gives the listed engine objects new device objects from their stored size, format and
// multisample code. Nothing copies the old contents, so buffers and targets must be filled again
// by their users. Stops at the first failure, leaving later objects without a device object.
bool CDX9GraphicsDevice::RecreateDefaultPoolObjects(bool bFull) {
  for (CDX9Surface* p = m_pSurfaceList; p != nullptr; p = p->m_pNext) {
    p->m_pSurface = CreateD3DSurface(p->m_dwWidth, p->m_dwHeight, p->m_dwFormat, p->m_dwMultiSample);
    if (p->m_pSurface == nullptr) return false;
  }
  for (CDX9Texture* p = m_pRenderTargetList; p != nullptr; p = p->m_pNextRT) {
    plat::IGfxTexture* pTexture = nullptr;
    if (plat::GfxFailed(CreateD3DRenderTargetTexture(p->m_Entry.wWidth, p->m_Entry.wHeight,
                                                     p->m_Entry.GetLevelCount(), p->m_Entry.GetFormatCode(),
                                                     p->m_dwMultiSample, &pTexture))) {
      return false;
    }
    p->m_Entry.pTexture = pTexture;
    // The engine surfaces of a render target stay the same objects, so pointers to them remain
    // valid; surface i is pointed at mip level i of the new texture.
    for (uint32_t i = 0; i < p->m_dwSurfaceCount; ++i) {
      if (plat::GfxFailed(pTexture->GetSurfaceLevel(i, &p->m_pSurfaces[i].m_pSurface))) return false;
    }
  }
  // Only what was released above: a base set made by this call already has its objects.
  if (!bFull && m_pBaseSet != nullptr) {
    if (CDX9Surface* pDepth = m_pBaseSet->pDepth; pDepth != nullptr && pDepth->m_pSurface == nullptr) {
      pDepth->m_pSurface = CreateD3DSurface(pDepth->m_dwWidth, pDepth->m_dwHeight, pDepth->m_dwFormat,
                                            pDepth->m_dwMultiSample);
      if (pDepth->m_pSurface == nullptr) return false;
    }
    for (uintptr_t i = 0; i < m_pBaseSet->uColorCount; ++i) {
      CDX9Surface* pBack = m_pBaseSet->pColor[i];
      // A set made during this same call already has its surfaces; fetching again would overwrite
      // the pointer and leak a reference.
      if (pBack->m_pSurface != nullptr) continue;
      if (plat::GfxFailed(m_pD3DDevice->GetBackBuffer(0, static_cast<uint32_t>(i), plat::D3DBACKBUFFER_TYPE_MONO,
                                                      &pBack->m_pSurface))) {
        pBack->m_pSurface = nullptr;
        return false;
      }
    }
  }
  for (CDX9Texture* p = m_pCubeRenderTargetList; p != nullptr; p = p->m_pNextRT) {
    plat::IGfxCubeTexture* pCube = nullptr;
    if (plat::GfxFailed(CreateD3DCubeRenderTargetTexture(p->m_Entry.wWidth, p->m_Entry.GetLevelCount(),
                                                         p->m_Entry.GetFormatCode(), p->m_dwMultiSample, &pCube))) {
      return false;
    }
    p->m_Entry.pTexture = pCube;
    // Surfaces are stored six faces at a time per level: surface 8 is face 8 % 6 = 2 of level 8 /
    // 6 = 1.
    for (uint32_t i = 0; i < p->m_dwSurfaceCount; ++i) {
      if (plat::GfxFailed(pCube->GetCubeMapSurface(i % 6, i / 6, &p->m_pSurfaces[i].m_pSurface))) return false;
    }
  }
  for (CDX9VertexStream* p = m_pDynamicVertexList; p != nullptr; p = p->m_pNext) {
    if (plat::GfxFailed(CreateD3DVertexBuffer(p->m_dwSize, 1, &p->m_pBuffer))) return false;
  }
  for (CDX9IndexStream* p = m_pDynamicIndexList; p != nullptr; p = p->m_pNext) {
    // Turns the stored index size back into a format code: 4 bytes gives code 2, anything else
    // code 1.
    if (plat::GfxFailed(CreateD3DIndexBuffer(p->m_dwSize, p->m_dwIndexSize == 4 ? 2 : 1, 1, &p->m_pBuffer))) {
      return false;
    }
  }
  return true;
}

// Sets the cached values for a new device without sending them; ReapplyStates does that at the end
// of CreateOrResetDevice.
void CDX9GraphicsDevice::InitStateCaches() {
  m_fViewportMinZ = 0.0f;
  m_fViewportMaxZ = 1.0f;
  m_dwStencilFunc = 7;
  m_dwStencilRef = 0;
  m_dwStencilMask = 0xFFFFFFFFu;
  m_dwStencilWriteMask = 0xFFFFFFFFu;
  m_dwStencilFail = m_dwStencilDepthFail = m_dwStencilPass = 0;
  m_dwAlphaFunc = 7;
  m_dwAlphaRef = 0;
  m_dwZFunc = 7;
  m_dwCullMode = plat::D3DCULL_NONE;
  m_dwFillMode = plat::D3DFILL_SOLID;
  m_dwShadeMode = plat::D3DSHADE_GOURAUD;
  m_dwBlendMode = 0x14510400u;
  m_byAlphaBlend = m_byAlphaTest = m_byZEnable = m_byStencilEnable = 0;
  m_byZWrite = 1;
  // Target 0 starts with colour and alpha writes on, the other targets with both off.
  for (uint32_t i = 0; i < kMaxRenderTargets; ++i) {
    m_bColorWrite[i] = (i == 0);
    m_bAlphaWrite[i] = (i == 0);
  }
  m_byScissorTest = 0;
  for (S_DX9_GD_STAGE_CACHE& stage : m_Stages) stage = S_DX9_GD_STAGE_CACHE{};
  m_fSlopeScaleDepthBias = 0.0f;
  m_fDepthBias = 0.0f;
  m_dwClipPlaneWord = 0;
  std::memset(m_fClipPlanes, 0, sizeof(m_fClipPlanes));
  m_bPointSprite = false;
  m_fPointSize = 1.0f;
}

// Sends the cached state without comparing it to earlier values, because a new or reset device has
// gone back to its defaults. A state added to the caches needs a line here too, or it is lost on
// reset.
void CDX9GraphicsDevice::ReapplyStates() {
  plat::IGfxDevice* d = m_pD3DDevice;
  d->SetVertexDeclaration(m_pVertexDecl != nullptr ? m_pVertexDecl->m_pDecl : nullptr);
  d->SetIndices(m_pIndexStream != nullptr ? m_pIndexStream->m_pBuffer : nullptr);
  for (uint32_t i = 0; i < kMaxStreams; ++i) {
    d->SetStreamSource(i, m_pStreams[i] != nullptr ? m_pStreams[i]->m_pBuffer : nullptr, m_dwStreamOffsets[i],
                       m_dwStreamStrides[i]);
  }
  for (uint32_t i = 0; i < kMaxStages; ++i) {
    S_DX9_GD_STAGE_CACHE& stage = m_Stages[i];
    // A texture rebuilt by the reset is a new object: the entry knows it.
    if (stage.pEntry != nullptr) stage.pTexture = stage.pEntry->pTexture;
    d->SetTexture(i, stage.pTexture);
    const S_DX9_GD_SAMPLER_SETTINGS& s = stage.Sampler;
    // Three address modes are packed four bits apiece, U lowest: 0x321 gives U 1, V 2 and W 3. The
    // filter word is packed the same way, in the order magnify, minify, mip.
    d->SetSamplerState(i, plat::D3DSAMP_ADDRESSU, AddressToD3D(s.wAddress & 0xFu));
    d->SetSamplerState(i, plat::D3DSAMP_ADDRESSV, AddressToD3D((s.wAddress >> 4) & 0xFu));
    d->SetSamplerState(i, plat::D3DSAMP_ADDRESSW, AddressToD3D((s.wAddress >> 8) & 0xFu));
    d->SetSamplerState(i, plat::D3DSAMP_MAGFILTER, FilterToD3D(s.wFilter & 0xFu));
    d->SetSamplerState(i, plat::D3DSAMP_MINFILTER, FilterToD3D((s.wFilter >> 4) & 0xFu));
    d->SetSamplerState(i, plat::D3DSAMP_MIPFILTER, MipFilterToD3D((s.wFilter >> 8) & 0xFu));
    d->SetSamplerState(i, plat::D3DSAMP_MAXMIPLEVEL, MaxMipLevelToD3D(s.cMaxMipLevel));
    d->SetSamplerState(i, plat::D3DSAMP_MAXANISOTROPY, AnisotropyToD3D(s.byMaxAnisotropy));
    // The device takes a 32-bit integer here, so the float's bits are passed unchanged: 1.0 goes
    // out as 0x3F800000.
    d->SetSamplerState(i, plat::D3DSAMP_MIPMAPLODBIAS, FloatBits(s.fMipBias));
    d->SetSamplerState(i, plat::D3DSAMP_BORDERCOLOR, 0);
  }
  d->SetVertexShader(m_pVertexShader != nullptr ? m_pVertexShader->m_pShader : nullptr);
  d->SetPixelShader(m_pPixelShader != nullptr ? m_pPixelShader->m_pShader : nullptr);
  d->SetRenderState(plat::D3DRS_CULLMODE, m_dwCullMode);
  d->SetRenderState(plat::D3DRS_FILLMODE, m_dwFillMode);
  d->SetRenderState(plat::D3DRS_SHADEMODE, m_dwShadeMode);
  d->SetRenderState(plat::D3DRS_SCISSORTESTENABLE, m_byScissorTest != 0 ? 1u : 0u);
  d->SetRenderState(plat::D3DRS_STENCILFUNC, CompareToD3D(m_dwStencilFunc));
  d->SetRenderState(plat::D3DRS_STENCILREF, m_dwStencilRef);
  d->SetRenderState(plat::D3DRS_STENCILMASK, m_dwStencilMask);
  d->SetRenderState(plat::D3DRS_STENCILFAIL, StencilOpToD3D(m_dwStencilFail));
  d->SetRenderState(plat::D3DRS_STENCILZFAIL, StencilOpToD3D(m_dwStencilDepthFail));
  d->SetRenderState(plat::D3DRS_STENCILPASS, StencilOpToD3D(m_dwStencilPass));
  d->SetRenderState(plat::D3DRS_STENCILWRITEMASK, m_dwStencilWriteMask);
  d->SetRenderState(plat::D3DRS_STENCILENABLE, m_byStencilEnable != 0 ? 1u : 0u);
  d->SetRenderState(plat::D3DRS_ALPHAFUNC, CompareToD3D(m_dwAlphaFunc));
  d->SetRenderState(plat::D3DRS_ALPHAREF, m_dwAlphaRef);
  d->SetRenderState(plat::D3DRS_ALPHATESTENABLE, m_byAlphaTest != 0 ? 1u : 0u);
  d->SetRenderState(plat::D3DRS_ZFUNC, CompareToD3D(m_dwZFunc));
  d->SetRenderState(plat::D3DRS_ZENABLE, m_byZEnable != 0 ? 1u : 0u);
  // Records what the device now holds, apart from the requested value in m_byZEnable. Z write and
  // the colour write masks are recorded in the same way.
  m_byAppliedZEnable = m_byZEnable != 0 ? 1 : 0;
  d->SetRenderState(plat::D3DRS_ALPHABLENDENABLE, m_byAlphaBlend != 0 ? 1u : 0u);
  // All three blend states, whatever the cache held before.
  d->SetRenderState(plat::D3DRS_BLENDOP, BlendOpToD3D(BlendModeOp(m_dwBlendMode)));
  d->SetRenderState(plat::D3DRS_SRCBLEND, BlendFactorToD3D(BlendModeSource(m_dwBlendMode)));
  d->SetRenderState(plat::D3DRS_DESTBLEND, BlendFactorToD3D(BlendModeDest(m_dwBlendMode)));
  m_bBlendModeValid = true;
  d->SetRenderState(plat::D3DRS_ZWRITEENABLE, m_byZWrite != 0 ? 1u : 0u);
  m_byAppliedZWrite = m_byZWrite != 0 ? 1 : 0;
  // Stops at the number of targets the adapter supports; states for further targets are not sent.
  for (uint32_t i = 0; i < m_dwNumSimultaneousRTs; ++i) {
    const uint32_t uMask = ColorWriteMask(m_bColorWrite[i], m_bAlphaWrite[i]);
    d->SetRenderState(kColorWriteStates[i], uMask);
    m_dwAppliedColorWrite[i] = uMask;
  }
  // While the bias is off, the device gets zero for both values and the cached numbers are kept.
  d->SetRenderState(plat::D3DRS_SLOPESCALEDEPTHBIAS, m_bDepthBiasEnable ? FloatBits(m_fSlopeScaleDepthBias) : 0u);
  d->SetRenderState(plat::D3DRS_DEPTHBIAS, m_bDepthBiasEnable ? FloatBits(m_fDepthBias) : 0u);
  d->SetRenderState(plat::D3DRS_CLIPPLANEENABLE, ClipPlaneMask(m_dwClipPlaneWord));
  m_bClipPlaneValid = true;
  for (uint32_t i = 0; i < 6; ++i) d->SetClipPlane(i, m_fClipPlanes[i]);
  d->SetRenderState(plat::D3DRS_POINTSIZE, FloatBits(m_fPointSize));
  d->SetRenderState(plat::D3DRS_POINTSPRITEENABLE, m_bPointSprite ? 1u : 0u);
  // Raw writes past the typed caches are forgotten: the device has the values above.
  std::memset(m_bRawStateValid, 0, sizeof(m_bRawStateValid));
}

// Sets a drawing baseline through the typed setters. It differs from the values of
// InitStateCaches: alpha blending and the depth test are on here.
void CDX9GraphicsDevice::ResetRenderStates() {
  SetAlphaBlendEnable(true);
  SetBlendMode(0x14510400u);
  SetAlphaTestEnable(false);
  // Sets the function and reference even though the test is off, so enabling it later starts from
  // these values.
  SetAlphaFunc(4, 100);
  SetZEnable(true);
  SetZFunc(3);
  SetStencilEnable(false);
  SetFillMode(plat::D3DFILL_SOLID);
  SetCullMode(plat::D3DCULL_NONE);
  SetShadeMode(plat::D3DSHADE_GOURAUD);
  SetColorWriteEnable(0, true, true);
  SetZWriteEnable(true);
  SetPrimitiveCombineMode(4, nullptr);
}

// --- frame ----------------------------------------------------------------------------

bool CDX9GraphicsDevice::BeginScene(uint32_t dwRGBA, float fDepth) {
  if (m_pD3DDevice == nullptr || m_bLost || m_bSceneOpen) return false;
  if (plat::GfxFailed(m_pD3DDevice->BeginScene())) return false;
  m_Batch.b2DMode = false;
  // The device's scene is open from here on, so EndScene is still needed when the clear below
  // returns false.
  m_bSceneOpen = true;
  CDX9Surface* pBack = (m_pBaseSet != nullptr && m_pBaseSet->uColorCount > 0) ? m_pBaseSet->pColor[0] : nullptr;
  CDX9Surface* pDepth = m_pBaseSet != nullptr ? m_pBaseSet->pDepth : nullptr;
  return ClearTargets(pBack != nullptr ? &pBack : nullptr, pDepth, pBack != nullptr ? 1 : 0, true,
                      kClearColor | kClearDepth | kClearStencil, dwRGBA, fDepth, 0);
}

void CDX9GraphicsDevice::EndScene() {
  if (!m_bSceneOpen) return;
  // 2D mode ends while the device's scene is still open, because Direct3D 9 expects draws between
  // BeginScene and EndScene.
  if (m_Batch.b2DMode) End2D();
  m_pD3DDevice->EndScene();
  PopRenderTargets();
  m_bSceneOpen = false;
}

// Shows the frame and also drives recovery. If the device is lost but cannot be reset yet, it
// returns and leaves the next attempt to a later call.
void CDX9GraphicsDevice::Present() {
  if (m_pD3DDevice == nullptr) return;
  const plat::HRESULT hr = m_pD3DDevice->Present(m_pParam->pPresentSourceRect, m_pParam->pPresentDestRect,
                                                 m_pParam->hPresentWindowOverride, nullptr);
  const bool bReportedLost = hr == plat::D3DERR_DEVICELOST;
  if (bReportedLost || m_bLost) {
    if (m_pD3DDevice->TestCooperativeLevel() == plat::D3DERR_DEVICENOTRESET) {
      IDX9DeviceLostResolver* pResolver = m_pParam->pLostResolver;
      if (pResolver != nullptr && bReportedLost) pResolver->OnDeviceLost(this);
      const S_DX9_GD_DISPLAY_MODE mode = m_Mode;
      // A partial reset keeps bound resources and the base set. The resolver hears of the reset
      // only after the objects and states are back, so it can refill contents then.
      if (CreateOrResetDevice(mode, false)) {
        m_bLost = false;
        if (pResolver != nullptr) pResolver->OnDeviceReset(this);
      } else {
        // Makes BeginScene refuse frames and makes later Present calls try the reset again,
        // whatever result they get themselves.
        m_bLost = true;
      }
    }
    return;
  }
  if (plat::GfxSucceeded(hr)) FetchBackBuffers();
}

// Points the base set's engine surfaces at the current back buffers after a successful present.
bool CDX9GraphicsDevice::FetchBackBuffers() {
  if (m_pBaseSet == nullptr) return false;
  for (uintptr_t i = 0; i < m_pBaseSet->uColorCount; ++i) {
    CDX9Surface* pBack = m_pBaseSet->pColor[i];
    plat::IGfxSurface* pSurface = nullptr;
    if (plat::GfxFailed(m_pD3DDevice->GetBackBuffer(0, static_cast<uint32_t>(i), plat::D3DBACKBUFFER_TYPE_MONO,
                                                    &pSurface))) {
      return false;
    }
    // The new reference is taken before the old one is released, so the surface stays alive even
    // if both are the same. If a fetch fails, that slot keeps its old surface.
    ReleaseObject(pBack->m_pSurface);
    pBack->m_pSurface = pSurface;
  }
  return true;
}

// Engine flag bits 3, 4 and 5 become the device's target, depth and stencil bits 0, 1 and 2: 0x18
// >> 3 = 3 clears colour and depth. With none of them set it succeeds even without a device.
bool CDX9GraphicsDevice::Clear(uint32_t dwFlags, uint32_t dwRGBA, float fDepth, uint32_t dwStencil) {
  // Only bits 3..5 select something; a clear of nothing reaches no device.
  const uint32_t uD3DFlags = (dwFlags >> 3) & (plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER | plat::D3DCLEAR_STENCIL);
  if (uD3DFlags == 0) return true;
  if (m_pD3DDevice == nullptr) return false;
  // Pending targets are bound first, or the clear would hit the previous ones. Batched draws are
  // then flushed so that they do not land on top of the cleared surface.
  if (m_bTargetsPending) ApplyRenderTargets();
  FlushIfBatched();
  return plat::GfxSucceeded(m_pD3DDevice->Clear(0, nullptr, uD3DFlags, RgbaToArgb(dwRGBA), fDepth, dwStencil));
}

// Asks two questions: whether the format takes this sample count in the current windowed setting,
// and whether it works as a surface with an X8R8G8B8 display. Unknown format or multisample codes
// give false.
bool CDX9GraphicsDevice::IsMultiSampleSupported(uint32_t uFormatCode, uint32_t uMultiSampleCode) {
  const plat::D3DFORMAT format = DX9GetD3DFormat(uFormatCode);
  plat::D3DMULTISAMPLE_TYPE type = plat::D3DMULTISAMPLE_NONE;
  if (format == plat::D3DFMT_UNKNOWN || !DX9GetMultiSampleType(uMultiSampleCode, &type)) return false;
  const uint32_t uAdapter = AdapterInUse();
  if (plat::GfxFailed(m_pD3D->CheckDeviceMultiSampleType(uAdapter, m_pParam->dwDeviceType, format,
                                                         m_pParam->bWindowed != 0, type, nullptr))) {
    return false;
  }
  const uint32_t uUsage = DX9IsDepthFormat(uFormatCode) ? plat::D3DUSAGE_DEPTHSTENCIL : 0u;
  return plat::GfxSucceeded(m_pD3D->CheckDeviceFormat(uAdapter, m_pParam->dwDeviceType, plat::D3DFMT_X8R8G8B8, uUsage,
                                                      plat::D3DRTYPE_SURFACE, format));
}

// Kind 0 asks about 2D textures and kind 1 about cube textures; higher kinds are refused. Any
// multisample code but 0 is refused too, since Direct3D 9 textures cannot be multisampled.
bool CDX9GraphicsDevice::IsRenderTargetFormatSupported(uint32_t uKind, uint32_t uFormatCode,
                                                       uint32_t uMultiSampleCode) {
  const plat::D3DFORMAT format = DX9GetD3DFormat(uFormatCode);
  if (uKind > 1 || format == plat::D3DFMT_UNKNOWN || uMultiSampleCode != 0) return false;
  const uint32_t uUsage = DX9IsDepthFormat(uFormatCode) ? plat::D3DUSAGE_DEPTHSTENCIL : plat::D3DUSAGE_RENDERTARGET;
  const plat::D3DRESOURCETYPE type = uKind == 0 ? plat::D3DRTYPE_TEXTURE : plat::D3DRTYPE_CUBETEXTURE;
  return plat::GfxSucceeded(
      m_pD3D->CheckDeviceFormat(AdapterInUse(), m_pParam->dwDeviceType, plat::D3DFMT_X8R8G8B8, uUsage, type, format));
}

}  // namespace zeb2
