// Inside of the headless graphics back end: the host configuration store, pixel images,
// reference counting and the object classes behind the gfx.h interfaces.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/gfx.h"
#include "platform/headless/gfx_log.h"
#include "platform/headless/zeroed_bytes.h"

namespace plat::gfx_internal {

// --- host configuration ---------------------------------------------------------------
uint32_t AdapterCount();
bool GetAdapter(uint32_t adapter, GfxAdapterConfig* pAdapter);
bool GetAdapterCaps(uint32_t adapter, D3DCAPS9* pCaps);
// Changes with every new host configuration, so that copies of it know when to refresh.
uint32_t HostConfigGeneration();
bool GetFormatSupport(uint32_t adapter, D3DFORMAT format, GfxFormatSupport* pSupport);
// CheckDeviceFormat without the adapter-format check.
HRESULT CheckFormat(uint32_t adapter, uint32_t usage, D3DRESOURCETYPE type, D3DFORMAT format);
bool MultiSampleSupported(uint32_t adapter, D3DFORMAT format, bool windowed, D3DMULTISAMPLE_TYPE type);
bool IsDisplayFormat(D3DFORMAT format);
// Failure injection: true when this creation must fail.
bool ConsumeResourceFailure();
bool ConsumeCreateDeviceFailure(HRESULT* phr);
bool ConsumeResetFailure(HRESULT* phr);
void PitchRule(uint32_t* pPadding, uint32_t* pAlignment);

void CountObject(GfxObjectKind kind, int delta);

// --- images: the memory of one surface, level, face or volume level -------------------
// Largest memory one surface, texture (all its levels and faces) or buffer may take;
// bigger requests are refused as out of video memory instead of overflowing sizes.
constexpr uint64_t kMaxResourceBytes = 1ull << 30;
// Bytes an image of this format and size takes with the current pitch rule; 0 for an
// unknown format.
uint64_t ImageBytes(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t depth);

// A clear recorded on an image rather than written: its rectangle (cut to the image,
// never empty) and what FillColor or FillDepth stores there.
struct SPendingFill {
  RECT area;
  bool bColour;  // a colour fill; otherwise depth and/or stencil
  bool bDepth;
  bool bStencil;
  float afColour[4];
  float fDepth;
  uint32_t dwStencil;
};

struct CImage {
  // Fills recorded at most before they are written out.
  static constexpr uint32_t kMaxPendingFills = 8;

  D3DFORMAT format = D3DFMT_UNKNOWN;
  GfxFormatInfo info;
  uint32_t width = 0, height = 0, depth = 1;
  uint32_t rowBytes = 0;  // bytes of one row (of blocks for block formats)
  uint32_t rows = 0;      // rows per slice (block rows for block formats)
  uint32_t pitch = 0;
  uint32_t slicePitch = 0;
  // The stored bytes, without the pending fills: read and write through Row() or
  // Bytes(), which write the pending fills first. Starts as zeros that are not written.
  mutable plat::headless::ZeroedBytes bits;
  bool locked = false;
  // Counts the writes a picture back end must pick up: Init and every unlock.
  uint32_t dwRevision = 0;

  void Init(D3DFORMAT fmt, uint32_t w, uint32_t h, uint32_t d);
  uint8_t* Row(uint32_t y, uint32_t z = 0) {
    WritePendingFills();
    return bits.data() + static_cast<size_t>(z) * slicePitch + static_cast<size_t>(y) * pitch;
  }
  const uint8_t* Row(uint32_t y, uint32_t z = 0) const {
    WritePendingFills();
    return bits.data() + static_cast<size_t>(z) * slicePitch + static_cast<size_t>(y) * pitch;
  }
  plat::headless::ZeroedBytes& Bytes() {
    WritePendingFills();
    return bits;
  }
  const plat::headless::ZeroedBytes& Bytes() const {
    WritePendingFills();
    return bits;
  }

  // Clears of a render target or depth buffer are recorded and written into the bytes
  // only when something reaches them, so a surface that is cleared every frame but
  // never read stays out of memory. The bytes then read exactly as if FillColor /
  // FillDepth had run at once, in the same order.
  void DeferFillColor(const RECT& area, const float rgba[4]);
  void DeferFillDepth(const RECT& area, const float* pDepth, const uint32_t* pStencil);
  uint32_t PendingFillCount() const { return m_nPendingFills; }
  void WritePendingFills() const {
    if (m_nPendingFills != 0) [[unlikely]] WritePendingFillsNow();
  }
  // Takes the source's bytes (same format and size), pending fills included.
  void CopyBytesFrom(const CImage& source);

 private:
  void DeferFill(const SPendingFill& fill);
  void WritePendingFillsNow() const;
  // Whether the first pending fill leaves none of the stored bytes visible.
  bool StoredBytesHidden() const;

  mutable uint32_t m_nPendingFills = 0;
  SPendingFill m_aPendingFills[kMaxPendingFills] = {};
};
// Colour access as r, g, b, a in 0..1 (floats keep float formats). False for block,
// depth and unknown formats.
bool ReadColor(const CImage& image, uint32_t x, uint32_t y, float rgba[4]);
bool WriteColor(CImage& image, uint32_t x, uint32_t y, const float rgba[4]);
bool ReadDepth(const CImage& image, uint32_t x, uint32_t y, float* pDepth, uint32_t* pStencil);
// Writes depth and/or stencil, keeping what is not written.
bool WriteDepth(CImage& image, uint32_t x, uint32_t y, const float* pDepth, const uint32_t* pStencil);
// Rectangle fills (cut to the image) storing the bytes WriteColor / WriteDepth would
// store at every pixel, a row at a time. FillDepth keeps what is not written; with
// neither depth nor stencil given it writes nothing.
void FillColor(CImage& image, const RECT& area, const float rgba[4]);
void FillDepth(CImage& image, const RECT& area, const float* pDepth, const uint32_t* pStencil);
void ArgbToFloat(uint32_t argb, float rgba[4]);
uint32_t FloatToArgb(const float rgba[4]);

// --- reference counting ----------------------------------------------------------------
class CDevice;

// Caller references (AddRef/Release) keep the device alive; binding references made by
// the device do not. The object goes when both reach zero. Surfaces of a texture send
// both kinds to their texture.
class CObjectBase {
 public:
  CObjectBase(CDevice* pDevice, GfxObjectKind kind);
  virtual ~CObjectBase();
  CObjectBase(const CObjectBase&) = delete;
  CObjectBase& operator=(const CObjectBase&) = delete;

  uint32_t ExtAddRef();
  uint32_t ExtRelease();
  void BindAddRef();
  void BindRelease();
  uint32_t ExtCount() const { return m_pRefTarget->m_ext.load(); }
  CDevice* Device() const { return m_pDevice; }
  // Objects owned by the device from birth (back buffers) start without caller references.
  void StartOwned();
  void SetRefTarget(CObjectBase* pTarget) { m_pRefTarget = pTarget; }

 private:
  void DestroyIfUnused();

  CDevice* m_pDevice;
  GfxObjectKind m_kind;
  CObjectBase* m_pRefTarget = this;
  std::atomic<uint32_t> m_ext{1};
  std::atomic<uint32_t> m_bind{0};
};

// A resource kept in its device's list (for the reset check).
class CResourceBase : public CObjectBase {
 public:
  CResourceBase(CDevice* pDevice, GfxObjectKind kind, D3DPOOL pool, uint32_t usage);
  ~CResourceBase() override;
  D3DPOOL Pool() const { return m_pool; }
  uint32_t Usage() const { return m_usage; }

 protected:
  D3DPOOL m_pool;
  uint32_t m_usage;
};

class CSurface final : public IGfxSurface, public CResourceBase {
 public:
  // pContainer null: a stand-alone surface (counted); otherwise a level of that texture.
  CSurface(CDevice* pDevice, CObjectBase* pContainer, D3DFORMAT format, uint32_t width,
           uint32_t height, uint32_t usage, D3DPOOL pool, D3DMULTISAMPLE_TYPE ms, uint32_t quality, bool lockable);

  uint32_t AddRef() override { return ExtAddRef(); }
  uint32_t Release() override { return ExtRelease(); }
  HRESULT GetDevice(IGfxDevice** ppDevice) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
  HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, uint32_t dwFlags) override;
  HRESULT UnlockRect() override;

  CImage& Image() { return m_image; }
  D3DMULTISAMPLE_TYPE MultiSample() const { return m_ms; }
  bool IsLevel() const { return m_pContainer != nullptr; }
  bool IsBackBuffer() const { return m_bBackBuffer; }
  void MarkBackBuffer() { m_bBackBuffer = true; }
  void SetLockable(bool lockable) { m_bLockable = lockable; }
  CDevice* OwnerDevice() const { return m_levelDevice; }
  // A level (and cube face) of a texture: the texture and where the surface sits in it.
  CObjectBase* Container() const { return m_pContainer; }
  uint32_t LevelIndex() const { return m_dwLevel; }
  uint32_t FaceIndex() const { return m_dwFace; }
  void SetPlace(uint32_t level, uint32_t face) {
    m_dwLevel = level;
    m_dwFace = face;
  }
  bool IsRenderTarget() const { return (m_usage & D3DUSAGE_RENDERTARGET) != 0; }
  bool IsDepthStencil() const { return (m_usage & D3DUSAGE_DEPTHSTENCIL) != 0; }
  // Lock on behalf of the surface or its texture; logs under pLogObject.
  HRESULT LockImage(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, uint32_t dwFlags, const void* pLogObject,
                    uint32_t level, uint32_t face);
  HRESULT UnlockImage(const void* pLogObject, uint32_t level, uint32_t face);
  // A thread besides the device's that may lock and unlock the surface (0: none).
  void AdmitLockThread(uint32_t dwThreadId) { m_dwLockThread.store(dwThreadId); }

 private:
  // Counts a lock or unlock from a foreign thread, unless it is the admitted one.
  void EnterForLock(GfxCall call);

  CObjectBase* m_pContainer;
  std::atomic<uint32_t> m_dwLockThread{0};
  D3DMULTISAMPLE_TYPE m_ms;
  uint32_t m_quality;
  bool m_bLockable;
  CDevice* m_levelDevice;  // the device, also for levels (which hold no device reference)
  bool m_bBackBuffer = false;
  uint32_t m_dwLevel = 0;
  uint32_t m_dwFace = 0;
  CImage m_image;
};

class CTexture final : public IGfxTexture, public CResourceBase {
 public:
  CTexture(CDevice* pDevice, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
           D3DPOOL pool);
  uint32_t AddRef() override { return ExtAddRef(); }
  uint32_t Release() override { return ExtRelease(); }
  HRESULT GetDevice(IGfxDevice** ppDevice) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  uint32_t GetLevelCount() override { return static_cast<uint32_t>(m_levels.size()); }
  HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* pDesc) override;
  HRESULT GetSurfaceLevel(uint32_t level, IGfxSurface** ppSurface) override;
  HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, uint32_t dwFlags) override;
  HRESULT UnlockRect(uint32_t level) override;
  CSurface* Level(uint32_t level) const { return m_levels[level].get(); }
  void AdmitLockThread(uint32_t dwThreadId);

 private:
  std::vector<std::unique_ptr<CSurface>> m_levels;
};

class CCubeTexture final : public IGfxCubeTexture, public CResourceBase {
 public:
  CCubeTexture(CDevice* pDevice, uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool);
  uint32_t AddRef() override { return ExtAddRef(); }
  uint32_t Release() override { return ExtRelease(); }
  HRESULT GetDevice(IGfxDevice** ppDevice) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  uint32_t GetLevelCount() override { return m_levels; }
  HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* pDesc) override;
  HRESULT GetCubeMapSurface(uint32_t face, uint32_t level, IGfxSurface** ppSurface) override;
  HRESULT LockRect(uint32_t face, uint32_t level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                   uint32_t dwFlags) override;
  HRESULT UnlockRect(uint32_t face, uint32_t level) override;
  CSurface* Face(uint32_t level, uint32_t face) const { return m_faces[level * 6 + face].get(); }

 private:
  uint32_t m_levels;
  std::vector<std::unique_ptr<CSurface>> m_faces;  // level-major: level * 6 + face
};

class CVolumeTexture final : public IGfxVolumeTexture, public CResourceBase {
 public:
  CVolumeTexture(CDevice* pDevice, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                 D3DFORMAT format, D3DPOOL pool);
  uint32_t AddRef() override { return ExtAddRef(); }
  uint32_t Release() override { return ExtRelease(); }
  HRESULT GetDevice(IGfxDevice** ppDevice) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
  uint32_t GetLevelCount() override { return static_cast<uint32_t>(m_levels.size()); }
  HRESULT GetLevelDesc(uint32_t level, D3DVOLUME_DESC* pDesc) override;
  HRESULT LockBox(uint32_t level, D3DLOCKED_BOX* pLockedBox, const D3DBOX* pBox, uint32_t dwFlags) override;
  HRESULT UnlockBox(uint32_t level) override;
  const CImage& LevelImage(uint32_t level) const { return m_levels[level]; }

 private:
  std::vector<CImage> m_levels;
};

// Vertex and index buffers share their memory and lock rules.
class CBufferBase : public CResourceBase {
 public:
  CBufferBase(CDevice* pDevice, GfxObjectKind kind, uint32_t length, uint32_t usage, D3DPOOL pool);
  HRESULT LockBuffer(uint32_t offset, uint32_t size, void** ppData, uint32_t flags, const void* pLogObject);
  HRESULT UnlockBuffer(const void* pLogObject);
  const plat::headless::ZeroedBytes& Data() const { return m_data; }
  uint32_t Size() const { return static_cast<uint32_t>(m_data.size()); }
  // The bytes written through locks since a picture back end last took them: [begin, end).
  bool TakeChangedRange(uint32_t* pBegin, uint32_t* pEnd) {
    if (m_changedBegin >= m_changedEnd) return false;
    *pBegin = m_changedBegin;
    *pEnd = m_changedEnd;
    m_changedBegin = m_changedEnd = 0;
    return true;
  }

 private:
  plat::headless::ZeroedBytes m_data;  // reads zero until written
  uint32_t m_lockCount = 0;
  uint32_t m_changedBegin = 0;
  uint32_t m_changedEnd = 0;
};

class CVertexBuffer final : public IGfxVertexBuffer, public CBufferBase {
 public:
  CVertexBuffer(CDevice* pDevice, uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool);
  uint32_t AddRef() override { return ExtAddRef(); }
  uint32_t Release() override { return ExtRelease(); }
  HRESULT GetDevice(IGfxDevice** ppDevice) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(uint32_t offset, uint32_t size, void** ppData, uint32_t flags) override {
    return LockBuffer(offset, size, ppData, flags, static_cast<IGfxVertexBuffer*>(this));
  }
  HRESULT Unlock() override { return UnlockBuffer(static_cast<IGfxVertexBuffer*>(this)); }
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) override;

 private:
  uint32_t m_fvf;
};

class CIndexBuffer final : public IGfxIndexBuffer, public CBufferBase {
 public:
  CIndexBuffer(CDevice* pDevice, uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool);
  uint32_t AddRef() override { return ExtAddRef(); }
  uint32_t Release() override { return ExtRelease(); }
  HRESULT GetDevice(IGfxDevice** ppDevice) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
  HRESULT Lock(uint32_t offset, uint32_t size, void** ppData, uint32_t flags) override {
    return LockBuffer(offset, size, ppData, flags, static_cast<IGfxIndexBuffer*>(this));
  }
  HRESULT Unlock() override { return UnlockBuffer(static_cast<IGfxIndexBuffer*>(this)); }
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc) override;
  D3DFORMAT Format() const { return m_format; }
  uint32_t IndexSize() const { return m_format == D3DFMT_INDEX32 ? 4 : 2; }

 private:
  D3DFORMAT m_format;
};

class CVertexDeclaration final : public IGfxVertexDeclaration, public CObjectBase {
 public:
  CVertexDeclaration(CDevice* pDevice, std::vector<D3DVERTEXELEMENT9> elements);
  uint32_t AddRef() override { return ExtAddRef(); }
  uint32_t Release() override { return ExtRelease(); }
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* pElements, uint32_t* pNumElements) override;
  const std::vector<D3DVERTEXELEMENT9>& Elements() const { return m_elements; }
  // Streams the elements read, and the end of the last element read from a stream.
  // Both are asked at every draw, so they are worked out once when the declaration is made.
  bool UsesStream(uint32_t stream) const { return stream < GFX_MAX_STREAMS && (m_streamMask >> stream & 1u) != 0; }
  uint32_t StreamExtent(uint32_t stream) const { return stream < GFX_MAX_STREAMS ? m_extents[stream] : 0; }

 private:
  std::vector<D3DVERTEXELEMENT9> m_elements;  // without the end marker
  uint32_t m_streamMask = 0;
  uint32_t m_extents[GFX_MAX_STREAMS] = {};
};

template <class Interface, GfxObjectKind Kind>
class CShader final : public Interface, public CObjectBase {
 public:
  CShader(CDevice* pDevice, const void* pCode, size_t cbCode)
      : CObjectBase(pDevice, Kind),
        m_code(static_cast<const uint8_t*>(pCode), static_cast<const uint8_t*>(pCode) + cbCode) {}
  uint32_t AddRef() override { return ExtAddRef(); }
  uint32_t Release() override { return ExtRelease(); }
  const std::vector<uint8_t>& Code() const { return m_code; }
  HRESULT GetFunction(void* pData, uint32_t* pSizeOfData) override {
    if (pSizeOfData == nullptr) return D3DERR_INVALIDCALL;
    const auto size = static_cast<uint32_t>(m_code.size());
    if (pData == nullptr) {
      *pSizeOfData = size;
      return D3D_OK;
    }
    if (*pSizeOfData < size) return D3DERR_MOREDATA;
    std::copy(m_code.begin(), m_code.end(), static_cast<uint8_t*>(pData));
    *pSizeOfData = size;
    return D3D_OK;
  }

 private:
  std::vector<uint8_t> m_code;
};
using CVertexShader = CShader<IGfxVertexShader, GfxObjectKind::VertexShader>;
using CPixelShader = CShader<IGfxPixelShader, GfxObjectKind::PixelShader>;

// Object and device-side hooks the resources call.
class CGfxObject;
void DeviceRegister(CDevice* pDevice, CResourceBase* pResource);
void DeviceUnregister(CDevice* pDevice, CResourceBase* pResource);
void DeviceAddRef(CDevice* pDevice);
void DeviceRelease(CDevice* pDevice);
IGfxDevice* DeviceInterface(CDevice* pDevice);
// Thread check and log of a resource call made through the device.
void DeviceEnter(CDevice* pDevice, GfxCall call);
void DeviceLog(CDevice* pDevice, GfxLogRecord record);
// Tell the device's picture back end, if it has one, that an object goes or that a
// surface is about to be locked.
void DeviceObjectGone(CDevice* pDevice, const CObjectBase* pObject);
void DeviceBeforeLock(CDevice* pDevice, CSurface* pSurface);

// The object the device was made from (it holds one reference).
void ObjectAddRef(IGfxObject* pObject);
void ObjectRelease(IGfxObject* pObject);

// Makes the device (CreateDevice has validated the adapter).
HRESULT CreateHeadlessDevice(IGfxObject* pObject, uint32_t adapter, uint32_t deviceType, HWND hFocusWindow,
                             uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* pParams, IGfxDevice** ppDevice);

// Level count of a full chain for these sizes.
uint32_t FullChainLevels(uint32_t width, uint32_t height, uint32_t depth);

}  // namespace plat::gfx_internal
