// The headless device: validates every call like the runtime, keeps all state, writes
// real pixels for clears and copies, logs state changes and draws, and plays the
// device-loss protocol when a test loses it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/headless/gfx_follow.h"
#include "platform/headless/gfx_internal.h"
#include "platform/headless/headless_script.h"
#include "platform/shader/gfx_shader_bytecode.h"
#include "platform/os.h"

namespace plat::gfx_internal {
namespace {

// The device's state sizes are the ones its picture back end reads through the view.
constexpr uint32_t kSamplerSlots = kGfxSamplerSlots;
constexpr uint32_t kSamplerStates = kGfxSamplerStates;
constexpr uint32_t kStages = kGfxStages;
constexpr uint32_t kStageStates = kGfxStageStates;
constexpr uint32_t kMaxRenderTargets = kGfxMaxRenderTargets;
constexpr uint32_t kVertexConstF = kGfxVertexConstF;
constexpr uint32_t kPixelConstF = kGfxPixelConstF;
constexpr uint32_t kConstIB = kGfxConstIB;

// The registered picture back end (SetGfxPictureBackEnd).
std::atomic<std::unique_ptr<IGfxFollower> (*)(HWND, const SGfxDeviceView&)> g_pfnCreateFollower{nullptr};
// Called with back buffer 0 and the gamma ramp on a successful Present, ahead of the device's own
// follower. It is read at each Present, so a change reaches devices that already exist.
std::atomic<void (*)(CSurface*, const D3DGAMMARAMP&)> g_pfnPictureOnPresent{nullptr};

// Float render states travel as raw bits in a uint32_t, so 1.0f is stored as 0x3F800000. The
// memcpy reinterprets the bits without breaking the aliasing rules.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

// Packs the sparse sampler numbers into one dense array index: 0 to 15 stay as they are,
// D3DDMAPSAMPLER becomes 16 and the four vertex samplers 17 to 20. The slot arrays therefore need
// at least 21 entries. On false *pSlot is left alone.
bool SamplerSlot(uint32_t sampler, uint32_t* pSlot) {
  if (sampler < 16) {
    *pSlot = sampler;
    return true;
  }
  if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3) {
    *pSlot = 16 + (sampler - D3DDMAPSAMPLER);
    return true;
  }
  return false;
}

// The accepted numbers have gaps, and a number in a gap is refused even though m_tss has room for
// it. The largest is 32, so the second dimension of m_tss must be at least 33.
bool ValidStageState(uint32_t type) {
  return (type >= 1 && type <= 11) || (type >= 22 && type <= 24) || (type >= 26 && type <= 28) || type == 32;
}

// The world matrices take 256 consecutive numbers from D3DTS_WORLD, far above the few others. That
// spread is why m_transforms is a map and not an array.
bool ValidTransform(uint32_t state) {
  return state == D3DTS_VIEW || state == D3DTS_PROJECTION || (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) ||
         (state >= D3DTS_WORLD && state < D3DTS_WORLD + 256);
}

bool IsBackBufferFormat(D3DFORMAT format) {
  return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 ||
         format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5 || format == D3DFMT_A2R10G10B10;
}

// Display modes are listed without alpha, so a full-screen A8R8G8B8 back buffer has to be looked
// up among the X8R8G8B8 modes. Formats without such a twin stand for themselves.
D3DFORMAT DisplayFormatOf(D3DFORMAT backBuffer) {
  if (backBuffer == D3DFMT_A8R8G8B8) return D3DFMT_X8R8G8B8;
  if (backBuffer == D3DFMT_A1R5G5B5) return D3DFMT_X1R5G5B5;
  return backBuffer;
}

// Compares whole values instead of testing bits, so a combination such as ONE | TWO is refused.
bool ValidInterval(uint32_t interval) {
  return interval == D3DPRESENT_INTERVAL_DEFAULT || interval == D3DPRESENT_INTERVAL_ONE ||
         interval == D3DPRESENT_INTERVAL_TWO || interval == D3DPRESENT_INTERVAL_THREE ||
         interval == D3DPRESENT_INTERVAL_FOUR || interval == D3DPRESENT_INTERVAL_IMMEDIATE;
}

// Vertices a primitive count needs; 0 for an unknown type.
uint64_t VertexCount(D3DPRIMITIVETYPE type, uint32_t primitives) {
  // Counted in 64 bits because a primitive count near the 32-bit limit times 3 would wrap. A strip
  // of 2 triangles needs 4 vertices. Zero primitives still give 1 or 2 for strips and fans, so
  // CheckDrawCommon has to test the count itself.
  const uint64_t n = primitives;
  switch (type) {
    case D3DPT_POINTLIST:
      return n;
    case D3DPT_LINELIST:
      return n * 2;
    case D3DPT_LINESTRIP:
      return n + 1;
    case D3DPT_TRIANGLELIST:
      return n * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      return n + 2;
    default:
      return 0;
  }
}

// Rectangles that do not meet give an inverted result instead of a zero one: 0..10 and 20..30 give
// left 20, right 10. Test the result with IsEmpty before using its size.
RECT Intersect(const RECT& a, const RECT& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// Right and bottom are exclusive, so 0..8 and 8..16 only touch and do not overlap. StretchRect
// relies on this to allow neighbouring areas of one surface.
bool Overlap(const RECT& a, const RECT& b) { return !IsEmpty(Intersect(a, b)); }

// Validates and completes presentation parameters for an adapter.
HRESULT CompleteParams(uint32_t adapter, HWND hFocusWindow, D3DPRESENT_PARAMETERS* pp) {
  GfxAdapterConfig config;
  if (pp == nullptr || !GetAdapter(adapter, &config)) return D3DERR_INVALIDCALL;
  // All completion is done on a copy that is written back at the very end, so a refused call
  // leaves the caller's structure as it was.
  D3DPRESENT_PARAMETERS p = *pp;
  // The window named in the parameters wins; the focus window is the fallback. Its client area may
  // supply the size below.
  const HWND window = p.hDeviceWindow != nullptr ? p.hDeviceWindow : hFocusWindow;
  if (window == nullptr) return D3DERR_INVALIDCALL;
  if (p.Windowed) {
    if (p.FullScreen_RefreshRateInHz != 0) return D3DERR_INVALIDCALL;
    if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = config.desktop.Format;
    // A zero width or height is filled from the window's client area, each on its own, so 800 x 0
    // keeps the 800. A window with an empty client area leaves a zero behind and the call is
    // refused.
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
      RECT client{};
      if (GetClientRect(window, &client)) {
        if (p.BackBufferWidth == 0) p.BackBufferWidth = static_cast<uint32_t>(std::max(client.right - client.left, 0));
        if (p.BackBufferHeight == 0) p.BackBufferHeight = static_cast<uint32_t>(std::max(client.bottom - client.top, 0));
      }
      if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) return D3DERR_INVALIDCALL;
    }
  } else {
    // Full screen needs a listed mode with exactly this size and display format. A refresh rate of
    // 0 accepts whichever rate the mode has. Nothing is filled in here, so an unknown format ends
    // up refused by the format test below.
    const D3DFORMAT display = DisplayFormatOf(p.BackBufferFormat);
    const bool found = std::any_of(config.modes.begin(), config.modes.end(), [&](const D3DDISPLAYMODE& m) {
      return m.Format == display && m.Width == p.BackBufferWidth && m.Height == p.BackBufferHeight &&
             (p.FullScreen_RefreshRateInHz == 0 || m.RefreshRate == p.FullScreen_RefreshRateInHz);
    });
    if (!found) return D3DERR_INVALIDCALL;
  }
  if (!IsBackBufferFormat(p.BackBufferFormat)) return D3DERR_INVALIDCALL;
  if (p.BackBufferWidth > config.caps.MaxTextureWidth || p.BackBufferHeight > config.caps.MaxTextureHeight) {
    return D3DERR_INVALIDCALL;
  }
  if (ImageBytes(p.BackBufferFormat, p.BackBufferWidth, p.BackBufferHeight, 1) > kMaxResourceBytes) {
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  if (p.BackBufferCount > 3) return D3DERR_INVALIDCALL;
  // Zero means one buffer. This has to come before the swap effect tests, because
  // D3DSWAPEFFECT_COPY demands a count of exactly 1 and would otherwise refuse the default.
  if (p.BackBufferCount == 0) p.BackBufferCount = 1;
  if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY) return D3DERR_INVALIDCALL;
  if (p.SwapEffect == D3DSWAPEFFECT_COPY && p.BackBufferCount != 1) return D3DERR_INVALIDCALL;
  // Quality level 0 is the one level accepted, here and in CreateSurfaceOf.
  if (p.MultiSampleType > D3DMULTISAMPLE_16_SAMPLES || p.MultiSampleQuality != 0) return D3DERR_INVALIDCALL;
  if (p.MultiSampleType != D3DMULTISAMPLE_NONE) {
    // Multisampled back buffers need the discard effect, cannot be lockable, and must be supported
    // for this format in the chosen windowed or full-screen mode.
    if (p.SwapEffect != D3DSWAPEFFECT_DISCARD || (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0 ||
        !MultiSampleSupported(adapter, p.BackBufferFormat, p.Windowed != 0, p.MultiSampleType)) {
      return D3DERR_INVALIDCALL;
    }
  }
  if (p.EnableAutoDepthStencil) {
    // The automatic depth surface is created with the back buffer's sample type, so that type has
    // to be supported for the depth format as well.
    if (CheckFormat(adapter, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, p.AutoDepthStencilFormat) != D3D_OK ||
        !MultiSampleSupported(adapter, p.AutoDepthStencilFormat, p.Windowed != 0, p.MultiSampleType)) {
      return D3DERR_INVALIDCALL;
    }
  }
  if (!ValidInterval(p.PresentationInterval)) return D3DERR_INVALIDCALL;
  *pp = p;
  return D3D_OK;
}

// One layout for the creation and reset records, so a log reader can treat them alike.
// CreateHeadlessDevice appends the behaviour flags as a seventh entry of i; a Reset record has
// six.
GfxLogRecord ParamsRecord(GfxCall call, const D3DPRESENT_PARAMETERS& p, HRESULT hr) {
  GfxLogRecord record;
  record.eCall = call;
  record.hr = hr;
  record.a[0] = p.BackBufferWidth;
  record.a[1] = p.BackBufferHeight;
  record.a[2] = p.BackBufferFormat;
  record.a[3] = p.BackBufferCount;
  record.a[4] = p.MultiSampleType;
  record.a[5] = p.PresentationInterval;
  record.i = {static_cast<int32_t>(p.SwapEffect), p.Windowed, p.EnableAutoDepthStencil,
              static_cast<int32_t>(p.AutoDepthStencilFormat), static_cast<int32_t>(p.Flags),
              static_cast<int32_t>(p.FullScreen_RefreshRateInHz)};
  return record;
}

}  // namespace

// One device with its complete state. A typical setter reports a foreign thread through Enter,
// validates, changes state if the call is valid, and logs the call with its result either way.
// Draws, clears and copies also tell the follower once they have been accepted. Objects carry two
// kinds of count: AddRef and Release for callers, BindAddRef and BindRelease for what the device
// itself holds. Object pointers passed in are downcast, so they must come from this
// implementation.
class CDevice final : public IGfxDevice, public CObjectBase {
 public:
  CDevice(IGfxObject* pObject, uint32_t adapter, uint32_t deviceType, HWND hFocusWindow)
      : CObjectBase(nullptr, GfxObjectKind::Device),
        m_pObject(pObject),
        m_adapter(adapter),
        m_deviceType(deviceType),
        m_focus(hFocusWindow) {
    // The parent object is kept alive until the destructor's last step. The creating thread
    // becomes the owner that Enter compares with.
    ObjectAddRef(m_pObject);
    m_owner.store(GetCurrentThreadId());
    std::memset(&m_gamma, 0, sizeof(m_gamma));
    for (uint32_t i = 0; i < 256; ++i) {
      // The identity ramp: multiplying by 257 spreads 0..255 over the full 16 bits, so 0 stays 0,
      // 1 becomes 257 and 255 becomes 65535.
      m_gamma.red[i] = m_gamma.green[i] = m_gamma.blue[i] = static_cast<uint16_t>(i * 257);
    }
  }

  ~CDevice() override {
    // Bindings go first, then the swap chain's own references, then the parent. The follower is
    // still there during this body, so objects that go away here can still be reported to it.
    UnbindAll();
    ReleaseSwapChain();
    ObjectRelease(m_pObject);
  }

  // --- control -------------------------------------------------------------------------
  GfxLog& Log() { return m_log; }
  void SetOwner(uint32_t thread) { m_owner.store(thread); }
  uint32_t Owner() const { return m_owner.load(); }
  uint32_t ForeignCalls() const { return m_foreign.load(); }
  // Starts the loss sequence. The count says how many TestCooperativeLevel calls will still answer
  // D3DERR_DEVICELOST before the device may be reset.
  void Lose(uint32_t lostChecks) {
    m_loss = Loss::Lost;
    m_lostChecks = lostChecks;
  }
  // The set holds plain pointers without a reference. A resource must be unregistered before it is
  // destroyed, since Reset walks the set and dereferences each entry.
  void Register(CResourceBase* p) { m_resources.insert(p); }
  void Unregister(CResourceBase* p) { m_resources.erase(p); }

  // --- the picture back end that follows this device, if any ------------------------------
  SGfxDeviceView View() const {
    // The view holds addresses of the device's own members, not copies, so a follower that keeps
    // it reads the current state at each callback. It stays valid while the device lives;
    // replacing a member array by something that reallocates would leave it dangling.
    SGfxDeviceView view;
    view.pRenderStates = m_rs;
    view.pSamplerStates = m_samp;
    view.pStageStates = m_tss;
    view.pTransforms = &m_transforms;
    view.pViewport = &m_viewport;
    view.pScissor = &m_scissor;
    view.pClipPlanes = m_clip;
    view.ppTextures = m_textures;
    view.ppRenderTargets = m_rt;
    view.ppDepth = &m_depth;
    view.ppDecl = &m_decl;
    view.pStreams = m_streams;
    view.ppIndices = &m_indices;
    view.ppVertexShader = &m_vs;
    view.ppPixelShader = &m_ps;
    view.pVertexConstF = m_vsF;
    view.pVertexConstI = m_vsI;
    view.pVertexConstB = m_vsB;
    view.pPixelConstF = m_psF;
    view.pPixelConstI = m_psI;
    view.pPixelConstB = m_psB;
    return view;
  }
  void SetFollower(std::unique_ptr<IGfxFollower> pFollower) { m_pFollower = std::move(pFollower); }
  IGfxFollower* Follower() const { return m_pFollower.get(); }
  void ObjectGone(const CObjectBase* p) {
    if (m_pFollower) m_pFollower->OnObjectGone(p);
  }
  void BeforeLock(CSurface* p) {
    if (m_pFollower) m_pFollower->OnBeforeLock(p);
  }
  void ChangeOwner(uint32_t thread) {
    // The follower hears of the change while m_owner still names the old thread. Setting the
    // thread that already owns the device tells it nothing.
    if (m_pFollower && thread != m_owner.load()) m_pFollower->OnOwnerChange();
    SetOwner(thread);
  }

  // Reports a call from a thread other than the owner, but lets it go on: nothing is blocked or
  // refused here. Getters pass the call of their matching setter, so in a foreign-thread record
  // the third value names the group and not always the exact method.
  void Enter(GfxCall call) {
    const uint32_t self = GetCurrentThreadId();
    const uint32_t owner = m_owner.load();
    if (self == owner) return;
    // The increment returns the old value atomically, so when several foreign threads arrive
    // together just one of them prints the message.
    if (m_foreign++ == 0) {
      // Said once per device; the log keeps every one.
      char text[160];
      std::snprintf(text, sizeof(text), "graphics device: %s called from thread %u, the device belongs to thread %u\n",
                    GfxCallName(call), self, owner);
      OutputDebugStringA(text);
    }
    GfxLogRecord record;
    record.eCall = GfxCall::ForeignThread;
    record.a[0] = self;
    record.a[1] = owner;
    record.a[2] = static_cast<uint32_t>(call);
    m_log.Append(std::move(record));
  }

  // The swap chain must exist before ResetState, which binds back buffer 0 and the automatic depth
  // surface and takes the viewport from that buffer. The log limit is read once here, so a later
  // change of the host configuration does not reach this device through this path.
  HRESULT Start(const D3DPRESENT_PARAMETERS& params) {
    m_log.SetLimit(GfxGetHostConfig().dwLogLimit);
    m_pp = params;
    HRESULT hr = BuildSwapChain();
    if (hr != D3D_OK) return hr;
    ResetState();
    return D3D_OK;
  }

  // --- IGfxUnknown -------------------------------------------------------------------------
  uint32_t AddRef() override { return ExtAddRef(); }
  uint32_t Release() override { return ExtRelease(); }

  // --- frame and loss ------------------------------------------------------------------------
  HRESULT TestCooperativeLevel() override {
    Enter(GfxCall::TestCooperativeLevel);
    HRESULT hr = D3D_OK;
    // With m_lostChecks at 1, the first call counts down and answers D3DERR_DEVICELOST. The second
    // moves to NotReset and falls through to the test below, so it already answers
    // D3DERR_DEVICENOTRESET. That answer stays until a Reset succeeds.
    if (m_loss == Loss::Lost) {
      if (m_lostChecks > 0) {
        --m_lostChecks;
        hr = D3DERR_DEVICELOST;
      } else {
        m_loss = Loss::NotReset;
      }
    }
    if (m_loss == Loss::NotReset) hr = D3DERR_DEVICENOTRESET;
    Record(GfxCall::TestCooperativeLevel, hr);
    return hr;
  }

  HRESULT GetDeviceCaps(D3DCAPS9* pCaps) override {
    // The call value matters just for a foreign-thread report; this query leaves no record of its
    // own.
    Enter(GfxCall::CreateDevice);
    if (pCaps == nullptr) return D3DERR_INVALIDCALL;
    *pCaps = Caps();
    return D3D_OK;
  }

  HRESULT Reset(D3DPRESENT_PARAMETERS* pParams) override {
    Enter(GfxCall::Reset);
    // Works on a copy so the caller's structure changes on success alone. A null pointer is passed
    // on as null to be refused, while the zeroed copy still gives the log record something to
    // show.
    D3DPRESENT_PARAMETERS params{};
    if (pParams != nullptr) params = *pParams;
    HRESULT hr = CompleteParams(m_adapter, m_focus, pParams == nullptr ? nullptr : &params);
    // A lost device cannot be reset yet: TestCooperativeLevel must first have moved it to
    // NotReset.
    if (hr == D3D_OK && m_loss == Loss::Lost) hr = D3DERR_DEVICELOST;
    if (hr == D3D_OK) {
      HRESULT injected = D3D_OK;
      // The injected failure is asked for after the ordinary checks, so a call that would fail
      // anyway does not use it up.
      if (ConsumeResetFailure(&injected)) hr = injected;
    }
    if (hr == D3D_OK) {
      for (CResourceBase* resource : m_resources) {
        // A default-pool resource that a caller still references makes the reset fail, and this is
        // checked before anything is torn down. The device's own bindings are dropped by UnbindAll
        // afterwards, so they need no release by the caller.
        if (resource->Pool() == D3DPOOL_DEFAULT && resource->ExtCount() > 0) {
          hr = D3DERR_INVALIDCALL;
          break;
        }
      }
    }
    if (hr == D3D_OK) {
      // The order matters: bound surfaces are let go before the swap chain drops its references,
      // and the chain must be empty because BuildSwapChain appends to it. ResetState then binds
      // the new buffers.
      UnbindAll();
      ReleaseSwapChain();
      m_pp = params;
      hr = BuildSwapChain();
      if (hr == D3D_OK) {
        ResetState();
        m_loss = Loss::Ok;
        m_inScene = false;
        *pParams = params;
      }
    }
    // A refused reset also puts a working device into NotReset, so Present fails until a later
    // Reset succeeds. A device that is still lost keeps its countdown.
    if (hr != D3D_OK && m_loss != Loss::Lost) m_loss = Loss::NotReset;
    m_log.Append(ParamsRecord(GfxCall::Reset, params, hr));
    return hr;
  }

  HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                  const void* pDirtyRegion) override {
    Enter(GfxCall::Present);
    HRESULT hr = D3D_OK;
    // Both loss states answer D3DERR_DEVICELOST here; TestCooperativeLevel is the call that tells
    // them apart. Otherwise presenting needs a closed scene and no dirty region, and source or
    // destination rectangles go with the copy swap effect alone.
    if (m_loss != Loss::Ok) {
      hr = D3DERR_DEVICELOST;
    } else if (m_inScene || pDirtyRegion != nullptr ||
               (m_pp.SwapEffect != D3DSWAPEFFECT_COPY && (pSourceRect != nullptr || pDestRect != nullptr))) {
      hr = D3DERR_INVALIDCALL;
    }
    // Appended before the callbacks run, so anything they log comes after the Present record.
    GfxLogRecord record;
    record.eCall = GfxCall::Present;
    record.hr = hr;
    record.p[0] = hDestWindowOverride;
    m_log.Append(std::move(record));
    if (hr == D3D_OK) {
      // Buffer 0 is the one shown, and the buffers are not rotated or cleared afterwards: index 0
      // stays the same surface with the same pixels in the next frame.
      CSurface* backBuffer = m_backBuffers.empty() ? nullptr : m_backBuffers[0];
      if (backBuffer != nullptr) {
        if (auto pfnOnPresent = g_pfnPictureOnPresent.load(std::memory_order_acquire)) {
          pfnOnPresent(backBuffer, m_gamma);
        }
        if (m_pFollower) m_pFollower->OnPresent(backBuffer, m_gamma, m_pp.PresentationInterval);
      }
      // Runs for each successful Present, after the picture callbacks, whether or not a picture
      // back end is registered.
      headless_detail::OnPresent();
    }
    return hr;
  }

  HRESULT GetBackBuffer(uint32_t iSwapChain, uint32_t iBackBuffer, uint32_t type, IGfxSurface** ppBackBuffer) override {
    Enter(GfxCall::Present);
    if (ppBackBuffer == nullptr) return D3DERR_INVALIDCALL;
    *ppBackBuffer = nullptr;
    if (iSwapChain != 0 || type != D3DBACKBUFFER_TYPE_MONO || iBackBuffer >= m_backBuffers.size()) {
      return D3DERR_INVALIDCALL;
    }
    // The caller gets its own reference and must release it, or the next Reset is refused because
    // a default-pool surface is still held.
    m_backBuffers[iBackBuffer]->AddRef();
    *ppBackBuffer = m_backBuffers[iBackBuffer];
    return D3D_OK;
  }

  void SetGammaRamp(uint32_t iSwapChain, uint32_t dwFlags, const D3DGAMMARAMP* pRamp) override {
    Enter(GfxCall::SetGammaRamp);
    // The method returns nothing, so a refusal can be seen only in the log record.
    HRESULT hr = D3DERR_INVALIDCALL;
    if (iSwapChain == 0 && pRamp != nullptr) {
      m_gamma = *pRamp;
      hr = D3D_OK;
    }
    GfxLogRecord record;
    record.eCall = GfxCall::SetGammaRamp;
    record.hr = hr;
    record.a[0] = iSwapChain;
    record.a[1] = dwFlags;
    if (pRamp != nullptr) {
      // Three ramps of 256 entries, red then green then blue, widened to 32 bits. They are logged
      // for a refused swap chain index as well.
      record.i.reserve(768);
      for (uint16_t v : pRamp->red) record.i.push_back(v);
      for (uint16_t v : pRamp->green) record.i.push_back(v);
      for (uint16_t v : pRamp->blue) record.i.push_back(v);
    }
    m_log.Append(std::move(record));
  }

  void GetGammaRamp(uint32_t iSwapChain, D3DGAMMARAMP* pRamp) override {
    Enter(GfxCall::SetGammaRamp);
    if (iSwapChain == 0 && pRamp != nullptr) *pRamp = m_gamma;
  }

  HRESULT SetCursorProperties(uint32_t xHotSpot, uint32_t yHotSpot, IGfxSurface* pCursorBitmap) override {
    Enter(GfxCall::SetCursorProperties);
    HRESULT hr = D3D_OK;
    auto* surface = static_cast<CSurface*>(pCursorBitmap);
    // The hot spot must lie inside the bitmap: for a 32 x 32 cursor the largest accepted value is
    // 31. The surface is checked and logged but not kept, so the caller may release it afterwards.
    if (surface == nullptr || surface->Image().format != D3DFMT_A8R8G8B8 || xHotSpot >= surface->Image().width ||
        yHotSpot >= surface->Image().height) {
      hr = D3DERR_INVALIDCALL;
    }
    GfxLogRecord record;
    record.eCall = GfxCall::SetCursorProperties;
    record.hr = hr;
    record.a[0] = xHotSpot;
    record.a[1] = yHotSpot;
    record.p[0] = pCursorBitmap;
    m_log.Append(std::move(record));
    return hr;
  }

  void SetCursorPosition(int32_t x, int32_t y, uint32_t dwFlags) override {
    Enter(GfxCall::SetCursorPosition);
    GfxLogRecord record;
    record.eCall = GfxCall::SetCursorPosition;
    record.a[0] = dwFlags;
    record.i = {x, y};
    m_log.Append(std::move(record));
  }

  bool ShowCursor(bool bShow) override {
    Enter(GfxCall::ShowCursor);
    // Returns the visibility before this call, not the new one. A new device starts with the
    // cursor hidden, and Reset does not change the flag.
    const bool previous = m_cursorShown;
    m_cursorShown = bShow;
    GfxLogRecord record;
    record.eCall = GfxCall::ShowCursor;
    record.a[0] = bShow ? 1 : 0;
    m_log.Append(std::move(record));
    return previous;
  }

  // --- resources ----------------------------------------------------------------------------
  HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                        D3DPOOL pool, IGfxTexture** ppTexture, void** pSharedHandle) override {
    Enter(GfxCall::CreateResource);
    // The result is cleared first, so the caller reads null after any failure. The other create
    // methods for textures and buffers follow the same steps: clear, check, ask for an injected
    // failure, construct, log.
    if (ppTexture != nullptr) *ppTexture = nullptr;
    // levels is passed by address because 0 is replaced there by the full chain length. The
    // constructor and the log record then both see the real number.
    HRESULT hr = CheckTexture(D3DRTYPE_TEXTURE, width, height, 1, &levels, usage, format, pool, pSharedHandle);
    if (hr == D3D_OK && ppTexture == nullptr) hr = D3DERR_INVALIDCALL;
    // Asked only when the request is otherwise valid, so a failure planned by a test falls on a
    // creation that would have succeeded.
    if (hr == D3D_OK && ConsumeResourceFailure()) hr = D3DERR_OUTOFVIDEOMEMORY;
    if (hr == D3D_OK) *ppTexture = new CTexture(this, width, height, levels, usage, format, pool);
    LogCreate(D3DRTYPE_TEXTURE, width, height, levels, usage, format, pool, hr, ppTexture ? *ppTexture : nullptr);
    return hr;
  }

  HRESULT CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                              D3DFORMAT format, D3DPOOL pool, IGfxVolumeTexture** ppVolumeTexture,
                              void** pSharedHandle) override {
    Enter(GfxCall::CreateResource);
    if (ppVolumeTexture != nullptr) *ppVolumeTexture = nullptr;
    HRESULT hr =
        CheckTexture(D3DRTYPE_VOLUMETEXTURE, width, height, depth, &levels, usage, format, pool, pSharedHandle);
    if (hr == D3D_OK && ppVolumeTexture == nullptr) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK && ConsumeResourceFailure()) hr = D3DERR_OUTOFVIDEOMEMORY;
    if (hr == D3D_OK) *ppVolumeTexture = new CVolumeTexture(this, width, height, depth, levels, usage, format, pool);
    // The record has no place for the depth, so volume textures differing in depth alone look the
    // same in the log.
    LogCreate(D3DRTYPE_VOLUMETEXTURE, width, height, levels, usage, format, pool, hr,
              ppVolumeTexture ? *ppVolumeTexture : nullptr);
    return hr;
  }

  HRESULT CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                            IGfxCubeTexture** ppCubeTexture, void** pSharedHandle) override {
    Enter(GfxCall::CreateResource);
    if (ppCubeTexture != nullptr) *ppCubeTexture = nullptr;
    HRESULT hr =
        CheckTexture(D3DRTYPE_CUBETEXTURE, edgeLength, edgeLength, 1, &levels, usage, format, pool, pSharedHandle);
    if (hr == D3D_OK && ppCubeTexture == nullptr) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK && ConsumeResourceFailure()) hr = D3DERR_OUTOFVIDEOMEMORY;
    if (hr == D3D_OK) *ppCubeTexture = new CCubeTexture(this, edgeLength, levels, usage, format, pool);
    LogCreate(D3DRTYPE_CUBETEXTURE, edgeLength, edgeLength, levels, usage, format, pool, hr,
              ppCubeTexture ? *ppCubeTexture : nullptr);
    return hr;
  }

  HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                             IGfxVertexBuffer** ppVertexBuffer, void** pSharedHandle) override {
    Enter(GfxCall::CreateResource);
    if (ppVertexBuffer != nullptr) *ppVertexBuffer = nullptr;
    HRESULT hr = CheckBuffer(length, usage, pool, pSharedHandle);
    if (hr == D3D_OK && ppVertexBuffer == nullptr) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK && ConsumeResourceFailure()) hr = D3DERR_OUTOFVIDEOMEMORY;
    if (hr == D3D_OK) *ppVertexBuffer = new CVertexBuffer(this, length, usage, fvf, pool);
    // Buffers share the texture record: the length in bytes takes the width's place, and height
    // and levels are 0. The vertex format code goes to the object but is not logged.
    LogCreate(D3DRTYPE_VERTEXBUFFER, length, 0, 0, usage, D3DFMT_VERTEXDATA, pool, hr,
              ppVertexBuffer ? *ppVertexBuffer : nullptr);
    return hr;
  }

  HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                            IGfxIndexBuffer** ppIndexBuffer, void** pSharedHandle) override {
    Enter(GfxCall::CreateResource);
    if (ppIndexBuffer != nullptr) *ppIndexBuffer = nullptr;
    HRESULT hr = CheckBuffer(length, usage, pool, pSharedHandle);
    // Tested after CheckBuffer and overriding its result, so a wrong index format gives
    // D3DERR_INVALIDCALL even when the length alone would have meant out of memory.
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK && ppIndexBuffer == nullptr) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK && ConsumeResourceFailure()) hr = D3DERR_OUTOFVIDEOMEMORY;
    if (hr == D3D_OK) *ppIndexBuffer = new CIndexBuffer(this, length, usage, format, pool);
    LogCreate(D3DRTYPE_INDEXBUFFER, length, 0, 0, usage, format, pool, hr, ppIndexBuffer ? *ppIndexBuffer : nullptr);
    return hr;
  }

  HRESULT CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                             uint32_t quality, bool lockable, IGfxSurface** ppSurface, void** pSharedHandle) override {
    return CreateSurfaceOf(D3DUSAGE_RENDERTARGET, width, height, format, multiSample, quality, lockable, ppSurface,
                           pSharedHandle);
  }

  HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                    D3DMULTISAMPLE_TYPE multiSample, uint32_t quality, bool,
                                    IGfxSurface** ppSurface, void** pSharedHandle) override {
    // The unnamed bool parameter is ignored. Whether the surface can be locked follows from the
    // depth format and not from the caller.
    return CreateSurfaceOf(D3DUSAGE_DEPTHSTENCIL, width, height, format, multiSample, quality,
                           GfxGetFormatInfo(format).bLockableDepth, ppSurface, pSharedHandle);
  }

  HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                      IGfxSurface** ppSurface, void** pSharedHandle) override {
    Enter(GfxCall::CreateResource);
    if (ppSurface != nullptr) *ppSurface = nullptr;
    HRESULT hr = D3D_OK;
    const GfxFormatInfo info = GfxGetFormatInfo(format);
    // Plain surfaces cannot be managed and cannot have a depth format. Scratch surfaces skip the
    // adapter's format check in the next branch, so they may use any known colour format the size
    // limit allows.
    if (ppSurface == nullptr || pSharedHandle != nullptr || width == 0 || height == 0 || info.dwBits == 0 ||
        info.bDepth || pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH) {
      hr = D3DERR_INVALIDCALL;
    } else if (pool != D3DPOOL_SCRATCH && CheckFormat(m_adapter, 0, D3DRTYPE_SURFACE, format) != D3D_OK) {
      hr = D3DERR_INVALIDCALL;
    } else if (ImageBytes(format, width, height, 1) > kMaxResourceBytes) {
      hr = D3DERR_OUTOFVIDEOMEMORY;
    }
    if (hr == D3D_OK && ConsumeResourceFailure()) hr = D3DERR_OUTOFVIDEOMEMORY;
    if (hr == D3D_OK) {
      *ppSurface = new CSurface(this, nullptr, format, width, height, 0, pool, D3DMULTISAMPLE_NONE,
                                0, true);
    }
    LogCreate(D3DRTYPE_SURFACE, width, height, 1, 0, format, pool, hr, ppSurface ? *ppSurface : nullptr);
    return hr;
  }

  HRESULT GetRenderTargetData(IGfxSurface* pRenderTarget, IGfxSurface* pDestSurface) override {
    Enter(GfxCall::GetRenderTargetData);
    auto* source = static_cast<CSurface*>(pRenderTarget);
    auto* dest = static_cast<CSurface*>(pDestSurface);
    HRESULT hr = D3D_OK;
    // The read-back neither converts nor scales: source and destination must agree in format and
    // size. The destination has to be an unlocked system-memory surface and the source a render
    // target without multisampling.
    if (source == nullptr || dest == nullptr || !source->IsRenderTarget() ||
        source->MultiSample() != D3DMULTISAMPLE_NONE || dest->Pool() != D3DPOOL_SYSTEMMEM ||
        source->Image().format != dest->Image().format || source->Image().width != dest->Image().width ||
        source->Image().height != dest->Image().height || dest->Image().locked) {
      hr = D3DERR_INVALIDCALL;
    }
    if (hr == D3D_OK) {
      const CImage& from = source->Image();
      CImage& to = dest->Image();
      // Copies row by row through Row, so the two images need not lay out their rows at the same
      // distance. The follower is called after this copy, when the destination already holds the
      // device's own pixels.
      for (uint32_t y = 0; y < from.rows; ++y) std::memcpy(to.Row(y), from.Row(y), from.rowBytes);
      if (m_pFollower) m_pFollower->OnGetRenderTargetData(source, dest);
    }
    GfxLogRecord record;
    record.eCall = GfxCall::GetRenderTargetData;
    record.hr = hr;
    record.p[0] = pRenderTarget;
    record.p[1] = pDestSurface;
    m_log.Append(std::move(record));
    return hr;
  }

  HRESULT StretchRect(IGfxSurface* pSourceSurface, const RECT* pSourceRect, IGfxSurface* pDestSurface,
                      const RECT* pDestRect, uint32_t filter) override {
    Enter(GfxCall::StretchRect);
    auto* source = static_cast<CSurface*>(pSourceSurface);
    auto* dest = static_cast<CSurface*>(pDestSurface);
    HRESULT hr = D3D_OK;
    // Start as zeros, so a call refused for a null surface still logs defined rectangles.
    RECT from{}, to{};
    if (source == nullptr || dest == nullptr || filter > D3DTEXF_LINEAR) {
      hr = D3DERR_INVALIDCALL;
    } else {
      const CImage& s = source->Image();
      const CImage& d = dest->Image();
      // A missing rectangle stands for the whole surface. The pointers themselves are still looked
      // at below, because depth copies refuse a rectangle even if it covers everything.
      from = pSourceRect ? *pSourceRect
                         : RECT{0, 0, static_cast<int32_t>(s.width), static_cast<int32_t>(s.height)};
      to = pDestRect ? *pDestRect : RECT{0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)};
      const bool depth = s.info.bDepth || d.info.bDepth;
      // Colour may go to a render target, or from one plain default-pool surface to another. A
      // texture level without target usage cannot receive a stretch.
      const bool destOk = dest->IsRenderTarget() || (dest->Pool() == D3DPOOL_DEFAULT && dest->Usage() == 0 &&
                                                      !dest->IsLevel() && source->Usage() == 0);
      // Left and top are tested for being non-negative, and right and bottom for being larger,
      // before the casts to unsigned. A negative edge could otherwise turn into a huge number. On
      // one and the same surface the two areas must not overlap.
      if (source->Pool() != D3DPOOL_DEFAULT || dest->Pool() != D3DPOOL_DEFAULT || s.info.bBlock || d.info.bBlock ||
          (!depth && !destOk) || dest->Image().locked || source->Image().locked ||
          !(pSourceRect == nullptr || (from.left >= 0 && from.top >= 0 && from.left < from.right &&
                                       from.top < from.bottom && static_cast<uint32_t>(from.right) <= s.width &&
                                       static_cast<uint32_t>(from.bottom) <= s.height)) ||
          !(pDestRect == nullptr || (to.left >= 0 && to.top >= 0 && to.left < to.right && to.top < to.bottom &&
                                     static_cast<uint32_t>(to.right) <= d.width &&
                                     static_cast<uint32_t>(to.bottom) <= d.height)) ||
          (source == dest && Overlap(from, to))) {
        hr = D3DERR_INVALIDCALL;
      } else if (depth) {
        // Depth copies: whole surfaces of one format and size, outside a scene.
        if (!s.info.bDepth || !d.info.bDepth || s.format != d.format || s.width != d.width ||
            s.height != d.height || pSourceRect != nullptr || pDestRect != nullptr || m_inScene ||
            filter != D3DTEXF_NONE) {
          hr = D3DERR_INVALIDCALL;
        } else {
          // The device's own image is updated before the follower hears of the copy; the colour
          // branch below keeps the same order.
          dest->Image().CopyBytesFrom(s);
          if (m_pFollower) m_pFollower->OnStretchRect(source, from, dest, to, filter);
        }
      } else if (dest->MultiSample() != D3DMULTISAMPLE_NONE &&
                 (from.right - from.left != to.right - to.left || from.bottom - from.top != to.bottom - to.top)) {
        // A multisampled destination accepts copies of equal size but no scaling.
        hr = D3DERR_INVALIDCALL;
      } else {
        // D3DTEXF_NONE and D3DTEXF_POINT both sample the nearest texel; D3DTEXF_LINEAR alone
        // blends.
        Stretch(s, from, dest->Image(), to, filter == D3DTEXF_LINEAR);
        if (m_pFollower) m_pFollower->OnStretchRect(source, from, dest, to, filter);
      }
    }
    GfxLogRecord record;
    record.eCall = GfxCall::StretchRect;
    record.hr = hr;
    record.p[0] = pSourceSurface;
    record.p[1] = pDestSurface;
    // The source rectangle goes into a and the destination into i, since a has no room for both
    // next to the filter.
    record.a[0] = static_cast<uint32_t>(from.left);
    record.a[1] = static_cast<uint32_t>(from.top);
    record.a[2] = static_cast<uint32_t>(from.right);
    record.a[3] = static_cast<uint32_t>(from.bottom);
    record.a[4] = filter;
    record.i = {to.left, to.top, to.right, to.bottom};
    m_log.Append(std::move(record));
    return hr;
  }

  // --- targets --------------------------------------------------------------------------------
  HRESULT SetRenderTarget(uint32_t index, IGfxSurface* pRenderTarget) override {
    Enter(GfxCall::SetRenderTarget);
    auto* surface = static_cast<CSurface*>(pRenderTarget);
    HRESULT hr = D3D_OK;
    // Slot 0 can be replaced but not emptied, while the others accept null. The limit is the
    // smaller of the adapter's capability and the size of m_rt, so the index stays within the
    // array.
    if (index >= std::min(Caps().NumSimultaneousRTs, kMaxRenderTargets) || (index == 0 && surface == nullptr) ||
        (surface != nullptr && !surface->IsRenderTarget())) {
      hr = D3DERR_INVALIDCALL;
    }
    if (hr == D3D_OK) {
      Rebind(m_rt[index], surface);
      // Setting target 0 resets the viewport and the scissor rectangle to the whole surface, even
      // if that surface was bound already and Rebind did nothing. Callers who want another
      // viewport must set it after the target.
      if (index == 0) ResetViewportTo(surface);
    }
    GfxLogRecord record;
    record.eCall = GfxCall::SetRenderTarget;
    record.hr = hr;
    record.a[0] = index;
    record.p[0] = pRenderTarget;
    m_log.Append(std::move(record));
    return hr;
  }

  HRESULT GetRenderTarget(uint32_t index, IGfxSurface** ppRenderTarget) override {
    Enter(GfxCall::SetRenderTarget);
    if (ppRenderTarget == nullptr || index >= kMaxRenderTargets) return D3DERR_INVALIDCALL;
    *ppRenderTarget = m_rt[index];
    // An empty slot gives null and D3DERR_NOTFOUND, unlike GetBound, which reports an empty slot
    // with D3D_OK.
    if (m_rt[index] == nullptr) return D3DERR_NOTFOUND;
    m_rt[index]->AddRef();
    return D3D_OK;
  }

  HRESULT SetDepthStencilSurface(IGfxSurface* pNewZStencil) override {
    Enter(GfxCall::SetDepthStencilSurface);
    auto* surface = static_cast<CSurface*>(pNewZStencil);
    HRESULT hr = D3D_OK;
    // Null is valid and leaves the device without a depth surface; Clear then refuses the depth
    // and stencil flags. The size is not compared with the render target here.
    if (surface != nullptr && !surface->IsDepthStencil()) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) Rebind(m_depth, surface);
    GfxLogRecord record;
    record.eCall = GfxCall::SetDepthStencilSurface;
    record.hr = hr;
    record.p[0] = pNewZStencil;
    m_log.Append(std::move(record));
    return hr;
  }

  HRESULT GetDepthStencilSurface(IGfxSurface** ppZStencilSurface) override {
    Enter(GfxCall::SetDepthStencilSurface);
    if (ppZStencilSurface == nullptr) return D3DERR_INVALIDCALL;
    *ppZStencilSurface = m_depth;
    if (m_depth == nullptr) return D3DERR_NOTFOUND;
    m_depth->AddRef();
    return D3D_OK;
  }

  // --- scene and clear -----------------------------------------------------------------------
  HRESULT BeginScene() override {
    Enter(GfxCall::BeginScene);
    // A second BeginScene is refused but leaves the open scene open, so one EndScene still closes
    // it. The loss state plays no part here.
    HRESULT hr = m_inScene ? D3DERR_INVALIDCALL : D3D_OK;
    if (hr == D3D_OK) m_inScene = true;
    Record(GfxCall::BeginScene, hr);
    return hr;
  }

  HRESULT EndScene() override {
    Enter(GfxCall::EndScene);
    HRESULT hr = m_inScene ? D3D_OK : D3DERR_INVALIDCALL;
    m_inScene = false;
    Record(GfxCall::EndScene, hr);
    return hr;
  }

  HRESULT Clear(uint32_t count, const RECT* pRects, uint32_t flags, uint32_t color, float z,
                uint32_t stencil) override {
    Enter(GfxCall::Clear);
    HRESULT hr = D3D_OK;
    const uint32_t known = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
    // The comparison of the two tests demands a count and a list together, or neither. The depth
    // range is written as a negated condition so that a NaN, which fails both comparisons, is
    // refused as well.
    if (flags == 0 || (flags & ~known) != 0 || (count != 0) != (pRects != nullptr) || !(z >= 0.0f && z <= 1.0f)) {
      hr = D3DERR_INVALIDCALL;
    } else if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 && m_depth == nullptr) {
      // This branch also catches a stencil clear without a depth surface, so the stencil test that
      // follows can dereference m_depth.
      hr = D3DERR_INVALIDCALL;
    } else if ((flags & D3DCLEAR_STENCIL) != 0 && m_depth->Image().info.dwStencilBits == 0) {
      hr = D3DERR_INVALIDCALL;
    }
    if (hr == D3D_OK) {
      // Clears are confined to the viewport. Without a list the whole viewport is one area; with a
      // list each rectangle is cut to it, so a rectangle reaching outside is no error.
      const RECT view = {static_cast<int32_t>(m_viewport.X), static_cast<int32_t>(m_viewport.Y),
                         static_cast<int32_t>(m_viewport.X + m_viewport.Width),
                         static_cast<int32_t>(m_viewport.Y + m_viewport.Height)};
      std::vector<RECT> areas;
      if (count == 0) {
        areas.push_back(view);
      } else {
        for (uint32_t i = 0; i < count; ++i) areas.push_back(Intersect(pRects[i], view));
      }
      float rgba[4];
      ArgbToFloat(color, rgba);
      for (RECT area : areas) {
        // The loop variable is a copy, so cutting it to the scissor rectangle changes neither the
        // list nor the viewport. An area that becomes empty is skipped, and the follower is not
        // told about it.
        if (m_rs[D3DRS_SCISSORTESTENABLE] != 0) area = Intersect(area, m_scissor);
        if (IsEmpty(area)) continue;
        if (flags & D3DCLEAR_TARGET) {
          // One colour goes to each bound target and not just to slot 0.
          for (CSurface* target : m_rt) {
            if (target != nullptr) target->Image().DeferFillColor(area, rgba);
          }
        }
        if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
          // A null pointer marks the part that must keep its contents, so clearing depth alone
          // preserves the stencil values and the other way round.
          m_depth->Image().DeferFillDepth(area, (flags & D3DCLEAR_ZBUFFER) ? &z : nullptr,
                                          (flags & D3DCLEAR_STENCIL) ? &stencil : nullptr);
        }
        if (m_pFollower) m_pFollower->OnClear(area, flags, color, z, stencil);
      }
    }
    GfxLogRecord record;
    record.eCall = GfxCall::Clear;
    record.hr = hr;
    record.a[0] = count;
    record.a[1] = flags;
    record.a[2] = color;
    record.a[3] = stencil;
    record.f = {z};
    // Logs the rectangles as the caller gave them, before any cutting, and also for refused calls.
    for (uint32_t i = 0; pRects != nullptr && i < count; ++i) {
      record.i.insert(record.i.end(), {pRects[i].left, pRects[i].top, pRects[i].right, pRects[i].bottom});
    }
    m_log.Append(std::move(record));
    return hr;
  }

  // --- states ---------------------------------------------------------------------------------
  HRESULT SetTransform(uint32_t state, const D3DMATRIX* pMatrix) override {
    Enter(GfxCall::SetTransform);
    // The conditional applies to the whole test, so both the state number and the pointer must be
    // good. The 16 values are logged whenever a matrix was given, even if the state number was
    // refused.
    HRESULT hr = ValidTransform(state) && pMatrix != nullptr ? D3D_OK : D3DERR_INVALIDCALL;
    if (hr == D3D_OK) m_transforms[state] = *pMatrix;
    GfxLogRecord record;
    record.eCall = GfxCall::SetTransform;
    record.hr = hr;
    record.a[0] = state;
    if (pMatrix != nullptr) record.f.assign(&pMatrix->m[0][0], &pMatrix->m[0][0] + 16);
    m_log.Append(std::move(record));
    return hr;
  }

  HRESULT GetTransform(uint32_t state, D3DMATRIX* pMatrix) override {
    Enter(GfxCall::SetTransform);
    if (!ValidTransform(state) || pMatrix == nullptr) return D3DERR_INVALIDCALL;
    // The map holds just the transforms that were set since the last ResetState; a valid one that
    // is absent reads as the identity.
    auto found = m_transforms.find(state);
    *pMatrix = found != m_transforms.end() ? found->second : Identity();
    return D3D_OK;
  }

  HRESULT SetViewport(const D3DVIEWPORT9* pViewport) override {
    Enter(GfxCall::SetViewport);
    HRESULT hr = D3D_OK;
    // The viewport must lie inside render target 0. The sums are made in 64 bits, because X =
    // 0xFFFFFFFF with Width = 2 would wrap to 1 in 32 bits and pass. The negated range tests
    // refuse NaN depths.
    if (pViewport == nullptr || m_rt[0] == nullptr || pViewport->Width == 0 || pViewport->Height == 0 ||
        static_cast<uint64_t>(pViewport->X) + pViewport->Width > m_rt[0]->Image().width ||
        static_cast<uint64_t>(pViewport->Y) + pViewport->Height > m_rt[0]->Image().height ||
        !(pViewport->MinZ >= 0.0f && pViewport->MinZ <= 1.0f) || !(pViewport->MaxZ >= 0.0f && pViewport->MaxZ <= 1.0f)) {
      hr = D3DERR_INVALIDCALL;
    }
    if (hr == D3D_OK) m_viewport = *pViewport;
    GfxLogRecord record;
    record.eCall = GfxCall::SetViewport;
    record.hr = hr;
    if (pViewport != nullptr) {
      record.a[0] = pViewport->X;
      record.a[1] = pViewport->Y;
      record.a[2] = pViewport->Width;
      record.a[3] = pViewport->Height;
      record.f = {pViewport->MinZ, pViewport->MaxZ};
    }
    m_log.Append(std::move(record));
    return hr;
  }

  HRESULT GetViewport(D3DVIEWPORT9* pViewport) override {
    Enter(GfxCall::SetViewport);
    if (pViewport == nullptr) return D3DERR_INVALIDCALL;
    *pViewport = m_viewport;
    return D3D_OK;
  }

  HRESULT SetClipPlane(uint32_t index, const float* pPlane) override {
    Enter(GfxCall::SetClipPlane);
    // 6 is the number of rows in m_clip. The adapter may lower the limit but cannot raise it past
    // the array. GetClipPlane checks against 6 alone, so a plane the adapter lacks reads as zeros.
    HRESULT hr = index < std::min<uint32_t>(Caps().MaxUserClipPlanes, 6) && pPlane != nullptr ? D3D_OK
                                                                                              : D3DERR_INVALIDCALL;
    if (hr == D3D_OK) std::copy(pPlane, pPlane + 4, m_clip[index]);
    GfxLogRecord record;
    record.eCall = GfxCall::SetClipPlane;
    record.hr = hr;
    record.a[0] = index;
    if (pPlane != nullptr) record.f.assign(pPlane, pPlane + 4);
    m_log.Append(std::move(record));
    return hr;
  }

  HRESULT GetClipPlane(uint32_t index, float* pPlane) override {
    Enter(GfxCall::SetClipPlane);
    if (index >= 6 || pPlane == nullptr) return D3DERR_INVALIDCALL;
    std::copy(m_clip[index], m_clip[index] + 4, pPlane);
    return D3D_OK;
  }

  HRESULT SetRenderState(uint32_t state, uint32_t value) override {
    Enter(GfxCall::SetRenderState);
    // The range test has to stand first, since it guards the index into m_rsValid. Numbers without
    // a state are refused, but the value itself is stored unchecked.
    HRESULT hr = state <= D3DRS_LAST && m_rsValid[state] ? D3D_OK : D3DERR_INVALIDCALL;
    if (hr == D3D_OK) m_rs[state] = value;
    GfxLogRecord record;
    record.eCall = GfxCall::SetRenderState;
    record.hr = hr;
    record.a[0] = state;
    record.a[1] = value;
    m_log.Append(std::move(record));
    return hr;
  }

  HRESULT GetRenderState(uint32_t state, uint32_t* pValue) override {
    Enter(GfxCall::SetRenderState);
    if (state > D3DRS_LAST || !m_rsValid[state] || pValue == nullptr) return D3DERR_INVALIDCALL;
    *pValue = m_rs[state];
    return D3D_OK;
  }

  HRESULT SetTexture(uint32_t stage, IGfxBaseTexture* pTexture) override {
    Enter(GfxCall::SetTexture);
    uint32_t slot = 0;
    HRESULT hr = SamplerSlot(stage, &slot) ? D3D_OK : D3DERR_INVALIDCALL;
    CResourceBase* object = nullptr;
    if (hr == D3D_OK && pTexture != nullptr) {
      // The texture interface and CResourceBase are reached by a cross-cast, which needs
      // dynamic_cast. A texture of another device, or one in system or scratch memory, cannot be
      // bound.
      object = dynamic_cast<CResourceBase*>(pTexture);
      if (object == nullptr || object->Device() != this ||
          (object->Pool() != D3DPOOL_DEFAULT && object->Pool() != D3DPOOL_MANAGED)) {
        hr = D3DERR_INVALIDCALL;
      }
    }
    if (hr == D3D_OK) {
      // The new texture gains its reference before the old one loses its own. With the order
      // reversed, setting the texture that is already bound could drop its last reference and
      // destroy it.
      if (object != nullptr) object->BindAddRef();
      if (m_textures[slot] != nullptr) m_textures[slot]->BindRelease();
      // Both arrays describe the same object and must change together: m_textures serves the
      // binding count and the view, m_textureIf is what GetTexture returns.
      m_textures[slot] = object;
      m_textureIf[slot] = pTexture;
    }
    GfxLogRecord record;
    record.eCall = GfxCall::SetTexture;
    record.hr = hr;
    record.a[0] = stage;
    record.p[0] = pTexture;
    m_log.Append(std::move(record));
    return hr;
  }

  HRESULT GetTexture(uint32_t stage, IGfxBaseTexture** ppTexture) override {
    Enter(GfxCall::SetTexture);
    uint32_t slot = 0;
    if (ppTexture == nullptr || !SamplerSlot(stage, &slot)) return D3DERR_INVALIDCALL;
    *ppTexture = m_textureIf[slot];
    if (*ppTexture != nullptr) (*ppTexture)->AddRef();
    return D3D_OK;
  }

  HRESULT SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override {
    Enter(GfxCall::SetTextureStageState);
    HRESULT hr = stage < kStages && ValidStageState(type) ? D3D_OK : D3DERR_INVALIDCALL;
    if (hr == D3D_OK) m_tss[stage][type] = value;
    GfxLogRecord record;
    record.eCall = GfxCall::SetTextureStageState;
    record.hr = hr;
    record.a[0] = stage;
    record.a[1] = type;
    record.a[2] = value;
    m_log.Append(std::move(record));
    return hr;
  }

  HRESULT GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* pValue) override {
    Enter(GfxCall::SetTextureStageState);
    if (stage >= kStages || !ValidStageState(type) || pValue == nullptr) return D3DERR_INVALIDCALL;
    *pValue = m_tss[stage][type];
    return D3D_OK;
  }

  HRESULT SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override {
    Enter(GfxCall::SetSamplerState);
    uint32_t slot = 0;
    // SamplerSlot runs first and fills slot; type 0 is not a state. The value is stored without a
    // check.
    HRESULT hr = SamplerSlot(sampler, &slot) && type >= 1 && type < kSamplerStates ? D3D_OK : D3DERR_INVALIDCALL;
    if (hr == D3D_OK) m_samp[slot][type] = value;
    GfxLogRecord record;
    record.eCall = GfxCall::SetSamplerState;
    record.hr = hr;
    record.a[0] = sampler;
    record.a[1] = type;
    record.a[2] = value;
    m_log.Append(std::move(record));
    return hr;
  }

  HRESULT GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* pValue) override {
    Enter(GfxCall::SetSamplerState);
    uint32_t slot = 0;
    if (!SamplerSlot(sampler, &slot) || type < 1 || type >= kSamplerStates || pValue == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    *pValue = m_samp[slot][type];
    return D3D_OK;
  }

  HRESULT SetScissorRect(const RECT* pRect) override {
    Enter(GfxCall::SetScissorRect);
    // An empty rectangle is allowed, as left may equal right, and then Clear touches nothing while
    // the scissor test is on. The rectangle is not compared with the render target.
    HRESULT hr = pRect != nullptr && pRect->left >= 0 && pRect->top >= 0 && pRect->left <= pRect->right &&
                         pRect->top <= pRect->bottom
                     ? D3D_OK
                     : D3DERR_INVALIDCALL;
    if (hr == D3D_OK) m_scissor = *pRect;
    GfxLogRecord record;
    record.eCall = GfxCall::SetScissorRect;
    record.hr = hr;
    if (pRect != nullptr) record.i = {pRect->left, pRect->top, pRect->right, pRect->bottom};
    m_log.Append(std::move(record));
    return hr;
  }

  HRESULT GetScissorRect(RECT* pRect) override {
    Enter(GfxCall::SetScissorRect);
    if (pRect == nullptr) return D3DERR_INVALIDCALL;
    *pRect = m_scissor;
    return D3D_OK;
  }

  // --- geometry ---------------------------------------------------------------------------------
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* pElements, IGfxVertexDeclaration** ppDecl) override {
    Enter(GfxCall::CreateResource);
    if (ppDecl == nullptr || pElements == nullptr) return D3DERR_INVALIDCALL;
    *ppDecl = nullptr;
    std::vector<D3DVERTEXELEMENT9> elements;
    const D3DCAPS9 caps = Caps();
    // A declaration has at most 64 elements before its end marker.
    for (uint32_t i = 0;; ++i) {
      // The end marker may stand at index 64 at the latest, after elements 0 to 63. A list without
      // a marker is therefore given up after 65 entries instead of being read on without end.
      if (i > 64) return D3DERR_INVALIDCALL;
      const D3DVERTEXELEMENT9& e = pElements[i];
      // Must be tested before the checks below, which would refuse the marker for its stream
      // number 0xFF.
      if (e.Stream == 0xFF && e.Type == D3DDECLTYPE_UNUSED) break;
      // Refusing types from D3DDECLTYPE_UNUSED upwards also keeps e.Type inside kTypeCap, which
      // has one entry for each type below it. Offsets must be multiples of 4.
      if (e.Stream >= GFX_MAX_STREAMS || e.Type >= D3DDECLTYPE_UNUSED || e.Method > 6 ||
          e.Usage > D3DDECLUSAGE_SAMPLE || e.Offset % 4 != 0) {
        return D3DERR_INVALIDCALL;
      }
      // Types past the basic four floats, the colour and UBYTE4 depend on the hardware.
      static const uint32_t kTypeCap[] = {0, 0, 0, 0, 0, D3DDTCAPS_UBYTE4, 0, 0, D3DDTCAPS_UBYTE4N, D3DDTCAPS_SHORT2N,
                                          D3DDTCAPS_SHORT4N, D3DDTCAPS_USHORT2N, D3DDTCAPS_USHORT4N,
                                          D3DDTCAPS_UDEC3, D3DDTCAPS_DEC3N, D3DDTCAPS_FLOAT16_2,
                                          D3DDTCAPS_FLOAT16_4};
      // A zero in the table means that the type needs no capability bit.
      if (kTypeCap[e.Type] != 0 && (caps.DeclTypes & kTypeCap[e.Type]) == 0) return D3DERR_INVALIDCALL;
      for (const D3DVERTEXELEMENT9& other : elements) {
        // A usage with its index may appear once in the whole declaration, even if the second one
        // comes from another stream.
        if (other.Usage == e.Usage && other.UsageIndex == e.UsageIndex) return D3DERR_INVALIDCALL;
      }
      elements.push_back(e);
    }
    if (elements.empty()) return D3DERR_INVALIDCALL;
    *ppDecl = new CVertexDeclaration(this, std::move(elements));
    return D3D_OK;
  }

  // Null is accepted and leaves the device without a declaration; CheckDrawCommon then refuses the
  // draws.
  HRESULT SetVertexDeclaration(IGfxVertexDeclaration* pDecl) override { return BindOne(GfxCall::SetVertexDeclaration, m_decl, pDecl); }

  HRESULT GetVertexDeclaration(IGfxVertexDeclaration** ppDecl) override { return GetBound(GfxCall::SetVertexDeclaration, m_decl, ppDecl); }

  HRESULT SetStreamSource(uint32_t stream, IGfxVertexBuffer* pStreamData, uint32_t offset, uint32_t stride) override {
    Enter(GfxCall::SetStreamSource);
    auto* buffer = static_cast<CVertexBuffer*>(pStreamData);
    // An offset equal to the buffer's size passes here. Whether the vertices fit is left to
    // CheckStreams, because that depends on the draw and the declaration. With a null buffer,
    // offset and stride are still stored.
    HRESULT hr = stream < std::min(Caps().MaxStreams, GFX_MAX_STREAMS) && stride <= Caps().MaxStreamStride &&
                         (buffer == nullptr || offset <= buffer->Size())
                     ? D3D_OK
                     : D3DERR_INVALIDCALL;
    if (hr == D3D_OK) {
      Rebind(m_streams[stream].buffer, buffer);
      m_streams[stream].offset = offset;
      m_streams[stream].stride = stride;
    }
    GfxLogRecord record;
    record.eCall = GfxCall::SetStreamSource;
    record.hr = hr;
    record.a[0] = stream;
    record.a[1] = offset;
    record.a[2] = stride;
    record.p[0] = pStreamData;
    m_log.Append(std::move(record));
    return hr;
  }

  HRESULT GetStreamSource(uint32_t stream, IGfxVertexBuffer** ppStreamData, uint32_t* pOffset,
                          uint32_t* pStride) override {
    Enter(GfxCall::SetStreamSource);
    if (stream >= GFX_MAX_STREAMS || ppStreamData == nullptr || pOffset == nullptr || pStride == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    *ppStreamData = m_streams[stream].buffer;
    if (*ppStreamData != nullptr) (*ppStreamData)->AddRef();
    *pOffset = m_streams[stream].offset;
    *pStride = m_streams[stream].stride;
    return D3D_OK;
  }

  HRESULT SetStreamSourceFreq(uint32_t stream, uint32_t setting) override {
    Enter(GfxCall::SetStreamSourceFreq);
    // The setting packs two flag bits above a number: D3DSTREAMSOURCE_INDEXEDDATA | 100 splits
    // into that flag and 100. The number may not be 0, since CheckStreams divides by it. The two
    // flags exclude each other, and stream 0 cannot carry the instance data.
    const uint32_t kinds = setting & (D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA);
    const uint32_t divider = setting & ~(D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA);
    HRESULT hr = D3D_OK;
    if (stream >= GFX_MAX_STREAMS || divider == 0 ||
        kinds == (D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA) ||
        (stream == 0 && kinds == D3DSTREAMSOURCE_INSTANCEDATA)) {
      hr = D3DERR_INVALIDCALL;
    }
    if (hr == D3D_OK) m_streams[stream].freq = setting;
    GfxLogRecord record;
    record.eCall = GfxCall::SetStreamSourceFreq;
    record.hr = hr;
    record.a[0] = stream;
    record.a[1] = setting;
    m_log.Append(std::move(record));
    return hr;
  }

  HRESULT GetStreamSourceFreq(uint32_t stream, uint32_t* pSetting) override {
    Enter(GfxCall::SetStreamSourceFreq);
    if (stream >= GFX_MAX_STREAMS || pSetting == nullptr) return D3DERR_INVALIDCALL;
    *pSetting = m_streams[stream].freq;
    return D3D_OK;
  }

  HRESULT SetIndices(IGfxIndexBuffer* pIndexData) override { return BindOne(GfxCall::SetIndices, m_indices, pIndexData); }

  HRESULT GetIndices(IGfxIndexBuffer** ppIndexData) override { return GetBound(GfxCall::SetIndices, m_indices, ppIndexData); }

  // --- programs ---------------------------------------------------------------------------------
  HRESULT CreateVertexShader(const uint32_t* pFunction, size_t cbFunction, IGfxVertexShader** ppShader) override {
    // The adapter's version is the highest one the bytecode may have.
    return CreateProgram<CVertexShader>(pFunction, cbFunction, EShaderStage::Vertex, Caps().VertexShaderVersion, ppShader);
  }

  HRESULT SetVertexShader(IGfxVertexShader* pShader) override { return BindOne(GfxCall::SetVertexShader, m_vs, pShader); }

  HRESULT GetVertexShader(IGfxVertexShader** ppShader) override { return GetBound(GfxCall::SetVertexShader, m_vs, ppShader); }

  HRESULT SetVertexShaderConstantF(uint32_t start, const float* pData, uint32_t count) override {
    // The smaller of the capability and the array size is the limit, so a generous capability
    // cannot lead past m_vsF. The 4 is the number of values per register.
    return SetConstants(GfxCall::SetVertexShaderConstantF, m_vsF, std::min(Caps().MaxVertexShaderConst, kVertexConstF),
                        4, start, pData, count);
  }

  HRESULT GetVertexShaderConstantF(uint32_t start, float* pData, uint32_t count) override {
    Enter(GfxCall::SetVertexShaderConstantF);
    // Reads are limited by the array and not by the capability, so registers beyond the adapter's
    // limit read back as the zeros from ResetState.
    return GetConstants(m_vsF, kVertexConstF, start, pData, count);
  }

  HRESULT SetVertexShaderConstantI(uint32_t start, const int32_t* pData, uint32_t count) override {
    return SetConstants(GfxCall::SetVertexShaderConstantI, m_vsI, kConstIB, 4, start, pData, count);
  }

  HRESULT SetVertexShaderConstantB(uint32_t start, const int32_t* pData, uint32_t count) override {
    // A boolean register is a single int32_t, hence the width of 1 where the other kinds use 4.
    return SetConstants(GfxCall::SetVertexShaderConstantB, m_vsB, kConstIB, 1, start, pData, count);
  }

  HRESULT CreatePixelShader(const uint32_t* pFunction, size_t cbFunction, IGfxPixelShader** ppShader) override {
    return CreateProgram<CPixelShader>(pFunction, cbFunction, EShaderStage::Pixel, Caps().PixelShaderVersion, ppShader);
  }

  HRESULT SetPixelShader(IGfxPixelShader* pShader) override { return BindOne(GfxCall::SetPixelShader, m_ps, pShader); }

  HRESULT GetPixelShader(IGfxPixelShader** ppShader) override { return GetBound(GfxCall::SetPixelShader, m_ps, ppShader); }

  HRESULT SetPixelShaderConstantF(uint32_t start, const float* pData, uint32_t count) override {
    // The low word holds the shader version: 0x0300 and above opens the whole array, while 0x0200
    // gets 32 registers.
    const uint32_t limit = (Caps().PixelShaderVersion & 0xFFFF) >= 0x0300 ? kPixelConstF : 32;
    return SetConstants(GfxCall::SetPixelShaderConstantF, m_psF, limit, 4, start, pData, count);
  }

  HRESULT GetPixelShaderConstantF(uint32_t start, float* pData, uint32_t count) override {
    Enter(GfxCall::SetPixelShaderConstantF);
    return GetConstants(m_psF, kPixelConstF, start, pData, count);
  }

  HRESULT SetPixelShaderConstantI(uint32_t start, const int32_t* pData, uint32_t count) override {
    return SetConstants(GfxCall::SetPixelShaderConstantI, m_psI, kConstIB, 4, start, pData, count);
  }

  HRESULT SetPixelShaderConstantB(uint32_t start, const int32_t* pData, uint32_t count) override {
    return SetConstants(GfxCall::SetPixelShaderConstantB, m_psB, kConstIB, 1, start, pData, count);
  }

  // --- draws --------------------------------------------------------------------------------------
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) override {
    Enter(GfxCall::DrawPrimitive);
    HRESULT hr = CheckDrawCommon(type, primitiveCount);
    if (hr == D3D_OK) {
      // Draws without indices count as one instance, so the stream frequencies play no part in the
      // range check.
      hr = CheckStreams(static_cast<uint64_t>(startVertex), VertexCount(type, primitiveCount), 1, false);
    }
    // The follower hears of validated draws alone. It reads the bound state through the view, so
    // it must be called before anything changes that state.
    if (hr == D3D_OK && m_pFollower) {
      SGfxDraw draw;
      draw.eType = type;
      draw.dwPrimitives = primitiveCount;
      draw.dwStartVertex = startVertex;
      m_pFollower->OnDraw(draw);
    }
    GfxLogRecord record;
    record.eCall = GfxCall::DrawPrimitive;
    record.hr = hr;
    record.a[0] = type;
    record.a[1] = startVertex;
    record.a[2] = primitiveCount;
    record.p[0] = m_decl;
    m_log.Append(std::move(record));
    return hr;
  }

  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex, uint32_t minVertexIndex,
                               uint32_t numVertices, uint32_t startIndex, uint32_t primCount) override {
    Enter(GfxCall::DrawIndexedPrimitive);
    HRESULT hr = CheckDrawCommon(type, primCount);
    // The sum is signed and 64 bits wide, since the base may be negative: -5 with a minimum index
    // of 5 starts at vertex 0 and is fine, with 4 it would start at -1 and is refused.
    if (hr == D3D_OK && (m_indices == nullptr || numVertices == 0 ||
                         static_cast<int64_t>(baseVertexIndex) + minVertexIndex < 0)) {
      hr = D3DERR_INVALIDCALL;
    }
    if (hr == D3D_OK) {
      const uint64_t indexCount = VertexCount(type, primCount);
      // Two checks work together. This one proves that the indices stay within the range the
      // caller promised, and CheckStreams then proves that this range, moved by the base vertex,
      // lies inside the buffers.
      hr = CheckIndices(m_indices->Data().data(), m_indices->IndexSize(), m_indices->Size(), startIndex, indexCount,
                        minVertexIndex, numVertices);
    }
    if (hr == D3D_OK) {
      uint32_t instances = 1;
      // Instancing is switched on by the flag on stream 0, whose remaining bits are the number of
      // instances. Without it, a stream marked as instance data is checked like an ordinary one.
      const bool instanced = (m_streams[0].freq & D3DSTREAMSOURCE_INDEXEDDATA) != 0;
      if (instanced) instances = m_streams[0].freq & ~D3DSTREAMSOURCE_INDEXEDDATA;
      hr = CheckStreams(static_cast<uint64_t>(static_cast<int64_t>(baseVertexIndex) + minVertexIndex), numVertices,
                        instances, instanced);
    }
    if (hr == D3D_OK && m_pFollower) {
      SGfxDraw draw;
      draw.eType = type;
      draw.dwPrimitives = primCount;
      draw.bIndexed = true;
      draw.iBaseVertex = baseVertexIndex;
      draw.dwMinIndex = minVertexIndex;
      draw.dwVertices = numVertices;
      draw.dwStartIndex = startIndex;
      m_pFollower->OnDraw(draw);
    }
    GfxLogRecord record;
    record.eCall = GfxCall::DrawIndexedPrimitive;
    record.hr = hr;
    record.a[0] = type;
    record.a[1] = static_cast<uint32_t>(baseVertexIndex);
    record.a[2] = minVertexIndex;
    record.a[3] = numVertices;
    record.a[4] = startIndex;
    record.a[5] = primCount;
    record.p[0] = m_decl;
    record.p[1] = m_indices;
    m_log.Append(std::move(record));
    return hr;
  }

  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* pVertexData,
                          uint32_t stride) override {
    Enter(GfxCall::DrawPrimitiveUP);
    HRESULT hr = CheckDrawCommon(type, primitiveCount);
    // The call carries no length, so the caller must supply memory for as many vertices as
    // VertexCount gives, at the given stride. The pointer, the stride and the declaration are what
    // can be checked.
    if (hr == D3D_OK) hr = CheckUserStream(pVertexData, stride);
    if (hr == D3D_OK && m_pFollower) {
      SGfxDraw draw;
      draw.eType = type;
      draw.dwPrimitives = primitiveCount;
      draw.pVertexData = pVertexData;
      draw.dwVertexStride = stride;
      m_pFollower->OnDraw(draw);
    }
    // Comes after the follower has seen the draw, and is skipped for a refused draw, which leaves
    // the bindings as they were.
    if (hr == D3D_OK) ClearUserBindings(false);
    GfxLogRecord record;
    record.eCall = GfxCall::DrawPrimitiveUP;
    record.hr = hr;
    record.a[0] = type;
    record.a[1] = primitiveCount;
    record.a[2] = stride;
    record.p[0] = m_decl;
    // Only the address is logged, not the vertices, so it must not be dereferenced when the log is
    // read later.
    record.p[1] = pVertexData;
    m_log.Append(std::move(record));
    return hr;
  }

  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minVertexIndex, uint32_t numVertices,
                                 uint32_t primitiveCount, const void* pIndexData, D3DFORMAT indexDataFormat,
                                 const void* pVertexData, uint32_t stride) override {
    Enter(GfxCall::DrawIndexedPrimitiveUP);
    HRESULT hr = CheckDrawCommon(type, primitiveCount);
    if (hr == D3D_OK) hr = CheckUserStream(pVertexData, stride);
    if (hr == D3D_OK && (pIndexData == nullptr || numVertices == 0 ||
                         (indexDataFormat != D3DFMT_INDEX16 && indexDataFormat != D3DFMT_INDEX32))) {
      hr = D3DERR_INVALIDCALL;
    }
    if (hr == D3D_OK) {
      // Caller memory holds exactly the indices the draw reads.
      const uint64_t indexCount = VertexCount(type, primitiveCount);
      const uint32_t indexSize = indexDataFormat == D3DFMT_INDEX32 ? 4 : 2;
      // The byte count is computed from the draw itself, so the size test inside cannot fail here;
      // the range of the index values decides. Two listed triangles with 16-bit indices give 6
      // indices and 12 bytes.
      hr = CheckIndices(static_cast<const uint8_t*>(pIndexData), indexSize, indexCount * indexSize, 0, indexCount,
                        minVertexIndex, numVertices);
    }
    if (hr == D3D_OK && m_pFollower) {
      SGfxDraw draw;
      draw.eType = type;
      draw.dwPrimitives = primitiveCount;
      draw.bIndexed = true;
      draw.dwMinIndex = minVertexIndex;
      draw.dwVertices = numVertices;
      draw.pVertexData = pVertexData;
      draw.dwVertexStride = stride;
      draw.pIndexData = pIndexData;
      draw.eIndexFormat = indexDataFormat;
      m_pFollower->OnDraw(draw);
    }
    // Unlike DrawPrimitiveUP, this also removes the bound index buffer, so a following
    // DrawIndexedPrimitive needs SetIndices again.
    if (hr == D3D_OK) ClearUserBindings(true);
    GfxLogRecord record;
    record.eCall = GfxCall::DrawIndexedPrimitiveUP;
    record.hr = hr;
    record.a[0] = type;
    record.a[1] = minVertexIndex;
    record.a[2] = numVertices;
    record.a[3] = primitiveCount;
    record.a[4] = indexDataFormat;
    record.a[5] = stride;
    record.p[0] = m_decl;
    record.p[1] = pVertexData;
    m_log.Append(std::move(record));
    return hr;
  }

 private:
  // Lose leads to Lost, TestCooperativeLevel moves on to NotReset once its countdown is used up,
  // and a successful Reset returns to Ok. A failed Reset takes Ok to NotReset directly.
  enum class Loss { Ok, Lost, NotReset };
  using SStream = SGfxStream;

  static D3DMATRIX Identity() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
  }

  // The draws and state calls check the adapter's capabilities on every call: a copy is
  // kept and fetched again only when the host configuration has changed.
  const D3DCAPS9& Caps() const {
    // Read before the capabilities are fetched. If the configuration changes in between, the copy
    // is stored under the older number and the next call fetches again.
    const uint32_t generation = HostConfigGeneration();
    if (generation != m_capsGeneration.load(std::memory_order_acquire)) {
      // The lock keeps two refreshing threads from writing m_caps at the same time. The release
      // store below pairs with the acquire load above, so a thread that sees the new number also
      // sees the copy that belongs to it.
      std::lock_guard<std::mutex> lock(m_capsMutex);
      D3DCAPS9 caps{};
      if (GetAdapterCaps(m_adapter, &caps)) {
        caps.AdapterOrdinal = m_adapter;
        caps.DeviceType = m_deviceType;
      } else {
        // An unknown adapter leaves zeros. Each limit is then 0, so checks against them refuse the
        // call.
        caps = D3DCAPS9{};
      }
      m_caps = caps;
      m_capsGeneration.store(generation, std::memory_order_release);
    }
    return m_caps;
  }

  template <class T>
  void Rebind(T*& slot, T* value) {
    if (slot == value) return;  // binding what is bound changes nothing
    // The new object is held before the old one is let go, in case the old one is what keeps the
    // new one alive.
    if (value != nullptr) value->BindAddRef();
    if (slot != nullptr) slot->BindRelease();
    slot = value;
  }

  // The declaration, index buffer and program slots bind, log and hand out alike.
  template <class TObject, class TInterface>
  HRESULT BindOne(GfxCall call, TObject*& slot, TInterface* pObject) {
    Enter(call);
    // Nothing is validated, so binding succeeds for null as well. The cast relies on the object
    // being this implementation's type for that slot.
    Rebind(slot, static_cast<TObject*>(pObject));
    GfxLogRecord record;
    record.eCall = call;
    record.p[0] = pObject;
    m_log.Append(std::move(record));
    return D3D_OK;
  }

  // The bound object with a reference added (the getters share their setter's call).
  template <class TObject, class TInterface>
  HRESULT GetBound(GfxCall call, TObject* bound, TInterface** ppObject) {
    Enter(call);
    if (ppObject == nullptr) return D3DERR_INVALIDCALL;
    *ppObject = bound;
    // The reference belongs to the caller. An empty slot gives null with D3D_OK.
    if (bound != nullptr) bound->AddRef();
    return D3D_OK;
  }

  template <class TProgram, class TInterface>
  HRESULT CreateProgram(const uint32_t* pFunction, size_t cbFunction, EShaderStage stage, uint32_t dwVersion,
                        TInterface** ppShader) {
    Enter(GfxCall::CreateResource);
    if (ppShader == nullptr) return D3DERR_INVALIDCALL;
    *ppShader = nullptr;
    size_t size = 0;
    // size receives the length found by parsing the bytecode, and the program object is built with
    // that instead of the caller's cbFunction. A refused program leaves null in *ppShader, and
    // neither outcome is logged here.
    const HRESULT hr = CheckProgram(pFunction, cbFunction, stage, dwVersion, &size);
    if (hr == D3D_OK) *ppShader = new TProgram(this, pFunction, size);
    return hr;
  }

  void Record(GfxCall call, HRESULT hr) {
    GfxLogRecord record;
    record.eCall = call;
    record.hr = hr;
    m_log.Append(std::move(record));
  }

  void LogCreate(D3DRESOURCETYPE type, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                 D3DFORMAT format, D3DPOOL pool, HRESULT hr, const void* pObject) {
    // For surfaces from CreateSurfaceOf the levels place holds the sample type, so that value must
    // be read together with the resource type in the first place.
    GfxLogRecord record;
    record.eCall = GfxCall::CreateResource;
    record.hr = hr;
    record.a[0] = type;
    record.a[1] = width;
    record.a[2] = height;
    record.a[3] = levels;
    record.a[4] = usage;
    record.a[5] = format;
    record.i = {static_cast<int32_t>(pool)};
    record.p[0] = pObject;
    m_log.Append(std::move(record));
  }

  HRESULT CheckTexture(D3DRESOURCETYPE type, uint32_t width, uint32_t height, uint32_t depth, uint32_t* pLevels,
                       uint32_t usage, D3DFORMAT format, D3DPOOL pool, void** pSharedHandle) {
    const D3DCAPS9 caps = Caps();
    const GfxFormatInfo info = GfxGetFormatInfo(format);
    const bool rt = (usage & D3DUSAGE_RENDERTARGET) != 0;
    const bool ds = (usage & D3DUSAGE_DEPTHSTENCIL) != 0;
    const bool dynamic = (usage & D3DUSAGE_DYNAMIC) != 0;
    if (pSharedHandle != nullptr || width == 0 || height == 0 || depth == 0 || info.dwBits == 0 ||
        pool > D3DPOOL_SCRATCH) {
      return D3DERR_INVALIDCALL;
    }
    // A target lives in the default pool, is not dynamic, and is either a colour target or a depth
    // target but not both.
    if ((rt || ds) && (pool != D3DPOOL_DEFAULT || dynamic || (rt && ds))) return D3DERR_INVALIDCALL;
    if (dynamic && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    // Depth formats and depth usage go together: either one without the other is refused, except
    // in the scratch pool.
    if (ds != info.bDepth && pool != D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    const uint32_t maxWidth = type == D3DRTYPE_VOLUMETEXTURE ? caps.MaxVolumeExtent : caps.MaxTextureWidth;
    const uint32_t maxHeight = type == D3DRTYPE_VOLUMETEXTURE ? caps.MaxVolumeExtent : caps.MaxTextureHeight;
    // The scratch pool is exempt from the adapter's size, power-of-two and format limits; the
    // total size limit at the end still applies.
    if (pool != D3DPOOL_SCRATCH &&
        (width > maxWidth || height > maxHeight || (type == D3DRTYPE_VOLUMETEXTURE && depth > caps.MaxVolumeExtent))) {
      return D3DERR_INVALIDCALL;
    }
    // A power of two shares no bit with the number below it: 256 & 255 is 0, while 300 & 299 is
    // 296. Zero would pass too, but zero sizes were refused above.
    const auto pow2 = [](uint32_t v) { return (v & (v - 1)) == 0; };
    // The restriction holds when the adapter reports the power-of-two flag without the conditional
    // one. With both flags set, other sizes are let through here.
    if (pool != D3DPOOL_SCRATCH && (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0 &&
        (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) == 0 &&
        (!pow2(width) || !pow2(height) || !pow2(depth))) {
      return D3DERR_INVALIDCALL;
    }
    if (type == D3DRTYPE_CUBETEXTURE && (caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) == 0) return D3DERR_INVALIDCALL;
    if (type == D3DRTYPE_VOLUMETEXTURE && ((caps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP) == 0 || rt || ds)) {
      return D3DERR_INVALIDCALL;
    }
    if (pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED) {
      // Only the two target bits are passed on, so other usage flags do not influence the format
      // check. System-memory and scratch textures skip it.
      if (CheckFormat(m_adapter, usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL), type, format) != D3D_OK) {
        return D3DERR_INVALIDCALL;
      }
    }
    const uint32_t full = FullChainLevels(width, height, depth);
    // Zero asks for the complete chain and is replaced in the caller's variable; a request for
    // more levels than the chain has is refused.
    if (*pLevels == 0) *pLevels = full;
    if (*pLevels > full) return D3DERR_INVALIDCALL;
    // The whole texture counts against the limit: every level, and every face of a cube.
    const uint64_t faces = type == D3DRTYPE_CUBETEXTURE ? 6 : 1;
    uint64_t total = 0;
    for (uint32_t level = 0; level < *pLevels; ++level) {
      // Each level halves the sides but stops at 1: an 8 x 2 texture has the levels 8 x 2, 4 x 1,
      // 2 x 1 and 1 x 1. Testing the sum after each level ends the loop as soon as the limit is
      // passed.
      total += faces * ImageBytes(format, std::max<uint32_t>(width >> level, 1), std::max<uint32_t>(height >> level, 1),
                                  std::max<uint32_t>(depth >> level, 1));
      if (total > kMaxResourceBytes) return D3DERR_OUTOFVIDEOMEMORY;
    }
    return D3D_OK;
  }

  HRESULT CheckBuffer(uint32_t length, uint32_t usage, D3DPOOL pool, void** pSharedHandle) const {
    // Buffers cannot live in the scratch pool, unlike textures and plain surfaces.
    if (pSharedHandle != nullptr || length == 0 || pool == D3DPOOL_SCRATCH || pool > D3DPOOL_SCRATCH) {
      return D3DERR_INVALIDCALL;
    }
    if ((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) != 0) return D3DERR_INVALIDCALL;
    if (length > kMaxResourceBytes) return D3DERR_OUTOFVIDEOMEMORY;
    return D3D_OK;
  }

  HRESULT CreateSurfaceOf(uint32_t usage, uint32_t width, uint32_t height, D3DFORMAT format,
                          D3DMULTISAMPLE_TYPE multiSample, uint32_t quality, bool lockable, IGfxSurface** ppSurface,
                          void** pSharedHandle) {
    Enter(GfxCall::CreateResource);
    if (ppSurface != nullptr) *ppSurface = nullptr;
    const D3DCAPS9 caps = Caps();
    HRESULT hr = D3D_OK;
    // The sample type is checked for the device's current windowed or full-screen mode, which may
    // change with Reset. A multisampled surface cannot be lockable.
    if (ppSurface == nullptr || pSharedHandle != nullptr || width == 0 || height == 0 ||
        width > caps.MaxTextureWidth || height > caps.MaxTextureHeight ||
        CheckFormat(m_adapter, usage, D3DRTYPE_SURFACE, format) != D3D_OK ||
        !MultiSampleSupported(m_adapter, format, m_pp.Windowed != 0, multiSample) || quality != 0 ||
        (lockable && multiSample != D3DMULTISAMPLE_NONE)) {
      hr = D3DERR_INVALIDCALL;
    } else if (ImageBytes(format, width, height, 1) > kMaxResourceBytes) {
      hr = D3DERR_OUTOFVIDEOMEMORY;
    }
    if (hr == D3D_OK && ConsumeResourceFailure()) hr = D3DERR_OUTOFVIDEOMEMORY;
    if (hr == D3D_OK) {
      *ppSurface = new CSurface(this, nullptr, format, width, height, usage, D3DPOOL_DEFAULT,
                                multiSample, quality, lockable);
    }
    LogCreate(D3DRTYPE_SURFACE, width, height, multiSample, usage, format, D3DPOOL_DEFAULT, hr,
              ppSurface ? *ppSurface : nullptr);
    return hr;
  }

  HRESULT CheckProgram(const uint32_t* pFunction, size_t cbFunction, EShaderStage stage, uint32_t capsVersion,
                       size_t* pSize) {
    S_SHADER_BYTECODE_INFO info;
    std::string error;
    // The null test stands first and DescribeShaderBytecode must succeed before info is read.
    // Masking with 0xFFFF drops the upper half, which differs between vertex and pixel programs,
    // so 0x0300 is compared with 0x0300. The parser's error text is not passed on.
    if (pFunction == nullptr || !DescribeShaderBytecode(pFunction, cbFunction, &info, &error) || info.eStage != stage ||
        (info.dwVersion & 0xFFFF) > (capsVersion & 0xFFFF)) {
      return D3DERR_INVALIDCALL;
    }
    *pSize = info.cbSize;
    return D3D_OK;
  }

  template <class T>
  HRESULT SetConstants(GfxCall call, T* registers, uint32_t limit, uint32_t width, uint32_t start, const T* pData,
                       uint32_t count) {
    Enter(call);
    // Start plus count is formed in 64 bits, so a huge start cannot wrap back under the limit.
    // Null data is fine when the count is 0.
    HRESULT hr = (pData != nullptr || count == 0) && static_cast<uint64_t>(start) + count <= limit
                     ? D3D_OK
                     : D3DERR_INVALIDCALL;
    // Counts are in registers and the copy is in values: start 10 and count 2 with width 4 write 8
    // values from position 40.
    if (hr == D3D_OK) std::copy(pData, pData + static_cast<size_t>(count) * width, registers + start * width);
    GfxLogRecord record;
    record.eCall = call;
    record.hr = hr;
    record.a[0] = start;
    record.a[1] = count;
    // The data is logged for accepted calls alone, since a refused one may have a null pointer.
    // Floats go to f and integers to i, chosen at compile time because one template serves both.
    if (hr == D3D_OK) {
      if constexpr (std::is_same_v<T, float>) {
        record.f.assign(pData, pData + static_cast<size_t>(count) * width);
      } else {
        record.i.assign(pData, pData + static_cast<size_t>(count) * width);
      }
    }
    m_log.Append(std::move(record));
    return hr;
  }

  HRESULT GetConstants(const float* registers, uint32_t limit, uint32_t start, float* pData, uint32_t count) const {
    // Stricter than the setter: null is refused even when the count is 0.
    if (pData == nullptr || static_cast<uint64_t>(start) + count > limit) return D3DERR_INVALIDCALL;
    std::copy(registers + start * 4, registers + (start + count) * 4, pData);
    return D3D_OK;
  }

  HRESULT CheckDrawCommon(D3DPRIMITIVETYPE type, uint32_t primitiveCount) const {
    // A vertex count of 0 stands for an unknown primitive type. The separate test for zero
    // primitives is needed because strips and fans give a non-zero count even then. Shaders are
    // not demanded, so a draw without them is accepted.
    if (!m_inScene || m_decl == nullptr || VertexCount(type, primitiveCount) == 0 || primitiveCount == 0 ||
        primitiveCount > Caps().MaxPrimitiveCount) {
      return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
  }

  // Every stream the declaration reads must be bound and hold the vertices the draw
  // reads (instance streams: one element per divider step of the instances).
  HRESULT CheckStreams(uint64_t firstVertex, uint64_t vertexCount, uint32_t instances, bool instanced) const {
    for (uint32_t stream = 0; stream < GFX_MAX_STREAMS; ++stream) {
      if (!m_decl->UsesStream(stream)) continue;
      const SStream& s = m_streams[stream];
      if (s.buffer == nullptr) return D3DERR_INVALIDCALL;
      const uint32_t extent = m_decl->StreamExtent(stream);
      // The extent is how far the declaration's elements reach into one vertex, so it must fit in
      // the stride. A stride of 0 is allowed and makes each vertex read the same bytes.
      if (s.stride != 0 && extent > s.stride) return D3DERR_INVALIDCALL;
      uint64_t first = firstVertex;
      uint64_t count = vertexCount;
      if (instanced && (s.freq & D3DSTREAMSOURCE_INSTANCEDATA) != 0) {
        const uint32_t divider = s.freq & ~D3DSTREAMSOURCE_INSTANCEDATA;
        first = 0;
        // Rounds up, since a started step needs its element: 10 instances with a divider of 3 read
        // 4 elements. Instance data starts at element 0, whatever the first vertex is. The divider
        // cannot be 0, as SetStreamSourceFreq refuses that.
        count = (static_cast<uint64_t>(instances) + divider - 1) / divider;
      }
      // The last vertex needs only its extent and not a full stride: 4 vertices with stride 32 and
      // extent 28 need 3 * 32 + 28 = 124 bytes. The count is at least 1 here, because the draws
      // refuse empty ranges, so count - 1 does not wrap.
      const uint64_t need = s.offset + (first + count - 1) * s.stride + extent;
      if (need > s.buffer->Size()) return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
  }

  HRESULT CheckIndices(const uint8_t* data, uint32_t indexSize, uint64_t bytes, uint32_t startIndex,
                       uint64_t indexCount, uint32_t minVertexIndex, uint32_t numVertices) const {
    // Checked before any index is read, so the loops below stay inside the data.
    if ((static_cast<uint64_t>(startIndex) + indexCount) * indexSize > bytes) return D3DERR_INVALIDCALL;
    if (indexCount == 0) return D3D_OK;
    const uint64_t limit = static_cast<uint64_t>(minVertexIndex) + numVertices;
    // The smallest and largest index decide; a branch-free pass over the range.
    const uint8_t* p = data + static_cast<uint64_t>(startIndex) * indexSize;
    // The start values are the opposite extremes, so the first index replaces both.
    uint32_t lowest = UINT32_MAX, highest = 0;
    if (indexSize == 2) {
      for (uint64_t i = 0; i < indexCount; ++i) {
        uint16_t v;
        // The memcpy permits index data at any address, as the user-memory draw may pass a pointer
        // that is not aligned.
        std::memcpy(&v, p + i * 2, 2);
        lowest = std::min<uint32_t>(lowest, v);
        highest = std::max<uint32_t>(highest, v);
      }
    } else {
      for (uint64_t i = 0; i < indexCount; ++i) {
        uint32_t v;
        std::memcpy(&v, p + i * 4, 4);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
      }
    }
    // The upper end is exclusive: a minimum of 10 with 4 vertices allows 10 to 13, and 14 is
    // refused. Being 64 bits wide, the limit cannot wrap.
    return lowest < minVertexIndex || highest >= limit ? D3DERR_INVALIDCALL : D3D_OK;
  }

  HRESULT CheckUserStream(const void* pVertexData, uint32_t stride) const {
    if (pVertexData == nullptr || stride == 0) return D3DERR_INVALIDCALL;
    for (uint32_t stream = 1; stream < GFX_MAX_STREAMS; ++stream) {
      // User memory supplies stream 0 alone, so a declaration that reads another stream cannot be
      // drawn this way, even if a buffer is bound there.
      if (m_decl->UsesStream(stream)) return D3DERR_INVALIDCALL;
    }
    if (m_decl->StreamExtent(0) > stride) return D3DERR_INVALIDCALL;
    return D3D_OK;
  }

  // The user-memory draws leave stream 0 (and the indices) unbound.
  void ClearUserBindings(bool indices) {
    // The frequency setting of stream 0 is left as it is; only buffer, offset and stride go.
    Rebind(m_streams[0].buffer, static_cast<CVertexBuffer*>(nullptr));
    m_streams[0].offset = 0;
    m_streams[0].stride = 0;
    if (indices) Rebind(m_indices, static_cast<CIndexBuffer*>(nullptr));
  }

  void ResetViewportTo(CSurface* surface) {
    // The surface must not be null. Depth goes back to the full range 0 to 1, and the scissor
    // rectangle follows along, although the scissor test itself stays as it was.
    m_viewport = {0, 0, surface->Image().width, surface->Image().height, 0.0f, 1.0f};
    m_scissor = {0, 0, static_cast<int32_t>(surface->Image().width), static_cast<int32_t>(surface->Image().height)};
  }

  // Copies a rectangle into another, scaling with point or bilinear sampling of texel
  // centres.
  static void Stretch(const CImage& source, const RECT& from, CImage& dest, const RECT& to, bool linear) {
    const int32_t sw = from.right - from.left, sh = from.bottom - from.top;
    const int32_t dw = to.right - to.left, dh = to.bottom - to.top;
    // The source and destination may be one surface (rectangles apart): read a copy.
    std::unique_ptr<CImage> copyOfSame;
    // Without the copy, a scaled write could not be told apart from the source in the same image.
    // The whole image is copied, not just the rectangle, so the coordinates stay the same.
    if (&source == &dest) copyOfSame = std::make_unique<CImage>(source);
    const CImage& copy = copyOfSame ? *copyOfSame : source;
    for (int32_t y = 0; y < dh; ++y) {
      for (int32_t x = 0; x < dw; ++x) {
        float rgba[4] = {0, 0, 0, 0};
        // The centre of the destination texel, expressed in source texels from the rectangle's
        // edge. Widening 2 texels to 4 gives 0.25, 0.75, 1.25 and 1.75.
        const double u = (x + 0.5) * sw / dw;
        const double v = (y + 0.5) * sh / dh;
        if (!linear) {
          // Cutting off the fraction picks the texel that contains the point, so the example reads
          // texels 0, 0, 1, 1. The minimum keeps a result rounded up to the edge on the last
          // texel.
          const auto sx = static_cast<uint32_t>(from.left + std::min<int32_t>(static_cast<int32_t>(u), sw - 1));
          const auto sy = static_cast<uint32_t>(from.top + std::min<int32_t>(static_cast<int32_t>(v), sh - 1));
          ReadColor(copy, sx, sy, rgba);
        } else {
          // Subtracting 0.5 measures from the first texel's centre. The example becomes -0.25,
          // 0.25, 0.75 and 1.25, clamped to 0, 0.25, 0.75 and 1, so the outer texels keep their
          // pure colour.
          const double fx = std::clamp(u - 0.5, 0.0, static_cast<double>(sw - 1));
          const double fy = std::clamp(v - 0.5, 0.0, static_cast<double>(sh - 1));
          const auto x0 = static_cast<int32_t>(fx), y0 = static_cast<int32_t>(fy);
          // The second neighbour is held inside the source rectangle, so texels beside it do not
          // bleed into the edge. On the last texel both neighbours are the same one.
          const int32_t x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
          const double ax = fx - x0, ay = fy - y0;
          float c00[4], c10[4], c01[4], c11[4];
          ReadColor(copy, static_cast<uint32_t>(from.left + x0), static_cast<uint32_t>(from.top + y0), c00);
          ReadColor(copy, static_cast<uint32_t>(from.left + x1), static_cast<uint32_t>(from.top + y0), c10);
          ReadColor(copy, static_cast<uint32_t>(from.left + x0), static_cast<uint32_t>(from.top + y1), c01);
          ReadColor(copy, static_cast<uint32_t>(from.left + x1), static_cast<uint32_t>(from.top + y1), c11);
          for (int c = 0; c < 4; ++c) {
            // Blends along x in the upper and lower row, then between the rows along y. The four
            // channels, alpha included, are treated alike.
            const double top = c00[c] * (1 - ax) + c10[c] * ax;
            const double bottom = c01[c] * (1 - ax) + c11[c] * ax;
            rgba[c] = static_cast<float>(top * (1 - ay) + bottom * ay);
          }
        }
        WriteColor(dest, static_cast<uint32_t>(to.left + x), static_cast<uint32_t>(to.top + y), rgba);
      }
    }
  }

  HRESULT BuildSwapChain() {
    // Appends to m_backBuffers, so the vector must be empty on entry; Reset sees to that with
    // ReleaseSwapChain. m_pp must have been completed, which guarantees at least one buffer and a
    // real size.
    for (uint32_t i = 0; i < m_pp.BackBufferCount; ++i) {
      auto* surface = new CSurface(this, nullptr, m_pp.BackBufferFormat, m_pp.BackBufferWidth,
                                   m_pp.BackBufferHeight, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                                   m_pp.MultiSampleType, 0, (m_pp.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0);
      surface->MarkBackBuffer();
      // The surface starts out held by the device instead of by a caller; ReleaseSwapChain gives
      // that hold back with BindRelease.
      surface->StartOwned();
      m_backBuffers.push_back(surface);
    }
    if (m_pp.EnableAutoDepthStencil) {
      // Has the back buffer's size and sample type, so the two can be used together, and is
      // created as not lockable.
      m_pAutoDepth = new CSurface(this, nullptr, m_pp.AutoDepthStencilFormat, m_pp.BackBufferWidth,
                                  m_pp.BackBufferHeight, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                                  m_pp.MultiSampleType, 0, false);
      m_pAutoDepth->StartOwned();
    }
    return D3D_OK;
  }

  void ReleaseSwapChain() {
    // Gives back the device's hold from StartOwned. Bindings count separately, so UnbindAll must
    // have run for the render target slots to let go as well. Calling this with no swap chain does
    // nothing.
    for (CSurface* surface : m_backBuffers) surface->BindRelease();
    m_backBuffers.clear();
    if (m_pAutoDepth != nullptr) m_pAutoDepth->BindRelease();
    m_pAutoDepth = nullptr;
  }

  void UnbindAll() {
    for (uint32_t slot = 0; slot < kSamplerSlots; ++slot) {
      // Done by hand and not with Rebind, because the parallel interface pointer has to be cleared
      // with it.
      if (m_textures[slot] != nullptr) m_textures[slot]->BindRelease();
      m_textures[slot] = nullptr;
      m_textureIf[slot] = nullptr;
    }
    for (CSurface*& target : m_rt) Rebind(target, static_cast<CSurface*>(nullptr));
    Rebind(m_depth, static_cast<CSurface*>(nullptr));
    Rebind(m_decl, static_cast<CVertexDeclaration*>(nullptr));
    for (SStream& stream : m_streams) {
      // The buffer has to be let go before the whole stream is overwritten, or its reference would
      // be lost. The assignment also puts offset, stride and frequency back to their defaults.
      Rebind(stream.buffer, static_cast<CVertexBuffer*>(nullptr));
      stream = SStream{};
    }
    Rebind(m_indices, static_cast<CIndexBuffer*>(nullptr));
    Rebind(m_vs, static_cast<CVertexShader*>(nullptr));
    Rebind(m_ps, static_cast<CPixelShader*>(nullptr));
  }

  // The state a new or reset device starts with.
  void ResetState() {
    // Sets values but does not let go of shaders, buffers or textures; Reset calls UnbindAll for
    // that beforehand. The gamma ramp and the cursor flag are not touched, so they outlast a
    // reset.
    std::fill(std::begin(m_rsValid), std::end(m_rsValid), false);
    std::fill(std::begin(m_rs), std::end(m_rs), 0u);
    struct SDefault {
      uint32_t state;
      uint32_t value;
    };
    // The table also defines which states exist: one that is listed neither here nor in the wrap
    // ranges below is refused by SetRenderState. Entries with the value 0 are therefore needed.
    // The depth test starts enabled just when an automatic depth surface was asked for.
    const SDefault defaults[] = {
        {D3DRS_ZENABLE, m_pp.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE},
        {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_ZWRITEENABLE, 1},
        {D3DRS_ALPHATESTENABLE, 0},
        {D3DRS_LASTPIXEL, 1},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ALPHAREF, 0},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_DITHERENABLE, 0},
        {D3DRS_ALPHABLENDENABLE, 0},
        {D3DRS_FOGENABLE, 0},
        {D3DRS_SPECULARENABLE, 0},
        {D3DRS_FOGCOLOR, 0},
        {D3DRS_FOGTABLEMODE, 0},
        {D3DRS_FOGSTART, FloatBits(0.0f)},
        {D3DRS_FOGEND, FloatBits(1.0f)},
        {D3DRS_FOGDENSITY, FloatBits(1.0f)},
        {D3DRS_RANGEFOGENABLE, 0},
        {D3DRS_STENCILENABLE, 0},
        {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
        {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
        {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
        {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
        {D3DRS_STENCILREF, 0},
        {D3DRS_STENCILMASK, 0xFFFFFFFFu},
        {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
        {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
        {D3DRS_CLIPPING, 1},
        {D3DRS_LIGHTING, 1},
        {D3DRS_AMBIENT, 0},
        {D3DRS_FOGVERTEXMODE, 0},
        {D3DRS_COLORVERTEX, 1},
        {D3DRS_LOCALVIEWER, 1},
        {D3DRS_NORMALIZENORMALS, 0},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRS_SPECULARMATERIALSOURCE, 2},
        {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
        {D3DRS_CLIPPLANEENABLE, 0},
        {D3DRS_POINTSIZE, FloatBits(1.0f)},
        {D3DRS_POINTSIZE_MIN, FloatBits(1.0f)},
        {D3DRS_POINTSPRITEENABLE, 0},
        {D3DRS_POINTSCALEENABLE, 0},
        {D3DRS_POINTSCALE_A, FloatBits(1.0f)},
        {D3DRS_POINTSCALE_B, 0},
        {D3DRS_POINTSCALE_C, 0},
        {D3DRS_MULTISAMPLEANTIALIAS, 1},
        {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu},
        {D3DRS_PATCHEDGESTYLE, 0},
        {D3DRS_DEBUGMONITORTOKEN, 0},
        {D3DRS_POINTSIZE_MAX, FloatBits(64.0f)},
        {D3DRS_INDEXEDVERTEXBLENDENABLE, 0},
        {D3DRS_COLORWRITEENABLE, 0xF},
        {D3DRS_TWEENFACTOR, 0},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
        {D3DRS_POSITIONDEGREE, 3},
        {D3DRS_NORMALDEGREE, 1},
        {D3DRS_SCISSORTESTENABLE, 0},
        {D3DRS_SLOPESCALEDEPTHBIAS, 0},
        {D3DRS_ANTIALIASEDLINEENABLE, 0},
        {D3DRS_MINTESSELLATIONLEVEL, FloatBits(1.0f)},
        {D3DRS_MAXTESSELLATIONLEVEL, FloatBits(1.0f)},
        {D3DRS_ADAPTIVETESS_X, 0},
        {D3DRS_ADAPTIVETESS_Y, 0},
        {D3DRS_ADAPTIVETESS_Z, FloatBits(1.0f)},
        {D3DRS_ADAPTIVETESS_W, 0},
        {D3DRS_ENABLEADAPTIVETESSELLATION, 0},
        {D3DRS_TWOSIDEDSTENCILMODE, 0},
        {D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP},
        {D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP},
        {D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP},
        {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS},
        {D3DRS_COLORWRITEENABLE1, 0xF},
        {D3DRS_COLORWRITEENABLE2, 0xF},
        {D3DRS_COLORWRITEENABLE3, 0xF},
        {D3DRS_BLENDFACTOR, 0xFFFFFFFFu},
        {D3DRS_SRGBWRITEENABLE, 0},
        {D3DRS_DEPTHBIAS, 0},
        {D3DRS_SEPARATEALPHABLENDENABLE, 0},
        {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
        {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO},
        {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
    };
    for (const SDefault& d : defaults) {
      m_rs[d.state] = d.value;
      m_rsValid[d.state] = true;
    }
    // The wrap states keep the value 0 and are only marked as existing. Their numbers lie in two
    // separate ranges, hence two loops.
    for (uint32_t wrap = 0; wrap < 8; ++wrap) m_rsValid[D3DRS_WRAP0 + wrap] = true;
    for (uint32_t wrap = D3DRS_WRAP8; wrap <= D3DRS_WRAP15; ++wrap) m_rsValid[wrap] = true;

    for (auto& sampler : m_samp) {
      // What is not set below stays 0, which for the mipmap filter means none: mipmaps are not
      // used until a caller asks for them.
      std::fill(std::begin(sampler), std::end(sampler), 0u);
      sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
      sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
      sampler[D3DSAMP_MAXANISOTROPY] = 1;
    }
    for (uint32_t stage = 0; stage < kStages; ++stage) {
      std::fill(std::begin(m_tss[stage]), std::end(m_tss[stage]), 0u);
      // Stage 0 multiplies the texture with the current colour and takes alpha from the texture,
      // while the later stages start disabled. Each stage reads the texture coordinates with its
      // own number.
      m_tss[stage][D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
      m_tss[stage][D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
      m_tss[stage][D3DTSS_COLORARG1] = m_tss[stage][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
      m_tss[stage][D3DTSS_COLORARG2] = m_tss[stage][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
      m_tss[stage][D3DTSS_COLORARG0] = m_tss[stage][D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
      m_tss[stage][D3DTSS_RESULTARG] = D3DTA_CURRENT;
      m_tss[stage][D3DTSS_TEXCOORDINDEX] = stage;
    }
    // An empty map is enough to make each transform the identity, because GetTransform supplies
    // that for missing entries.
    m_transforms.clear();
    std::memset(m_clip, 0, sizeof(m_clip));
    std::fill(std::begin(m_vsF), std::end(m_vsF), 0.0f);
    std::fill(std::begin(m_psF), std::end(m_psF), 0.0f);
    std::fill(std::begin(m_vsI), std::end(m_vsI), 0);
    std::fill(std::begin(m_psI), std::end(m_psI), 0);
    std::fill(std::begin(m_vsB), std::end(m_vsB), 0);
    std::fill(std::begin(m_psB), std::end(m_psB), 0);
    // The swap chain's first back buffer and the automatic depth surface are bound.
    if (!m_backBuffers.empty()) {
      // The slot takes a binding reference of its own next to the one the swap chain holds, so
      // setting another target later does not destroy the back buffer.
      Rebind(m_rt[0], m_backBuffers[0]);
      ResetViewportTo(m_backBuffers[0]);
    }
    if (m_pAutoDepth != nullptr) Rebind(m_depth, m_pAutoDepth);
  }

  // Counted: taken in the constructor and given back in the destructor.
  IGfxObject* m_pObject;
  uint32_t m_adapter;
  uint32_t m_deviceType;
  HWND m_focus;
  mutable std::mutex m_capsMutex;
  mutable D3DCAPS9 m_caps{};
  // Starts at the largest number so that the first Caps call finds a difference and fetches.
  mutable std::atomic<uint32_t> m_capsGeneration{~0u};
  // The completed parameters of the last creation or reset. BuildSwapChain, Present and
  // CreateSurfaceOf rely on the defaults having been filled in already.
  D3DPRESENT_PARAMETERS m_pp{};
  std::vector<CSurface*> m_backBuffers;
  CSurface* m_pAutoDepth = nullptr;
  // Resources register themselves here without being owned.
  std::set<CResourceBase*> m_resources;
  GfxLog m_log;
  // Atomic, because Enter reads it from whichever thread makes the call.
  std::atomic<uint32_t> m_owner{0};
  std::atomic<uint32_t> m_foreign{0};
  Loss m_loss = Loss::Ok;
  uint32_t m_lostChecks = 0;
  bool m_inScene = false;
  bool m_cursorShown = false;
  // Marks the numbers that are real render states; filled by ResetState and checked before each
  // read or write of m_rs through the interface.
  bool m_rsValid[D3DRS_LAST + 1] = {};
  uint32_t m_rs[D3DRS_LAST + 1] = {};
  uint32_t m_samp[kSamplerSlots][kSamplerStates] = {};
  uint32_t m_tss[kStages][kStageStates] = {};
  std::map<uint32_t, D3DMATRIX> m_transforms;
  D3DVIEWPORT9 m_viewport{};
  RECT m_scissor{};
  float m_clip[6][4] = {};
  // Holds the binding references of the textures; m_textureIf has the same objects as interfaces,
  // without a count of its own.
  CResourceBase* m_textures[kSamplerSlots] = {};
  IGfxBaseTexture* m_textureIf[kSamplerSlots] = {};
  // The pointers to bound objects from here to m_ps each hold one binding reference and are
  // changed through Rebind, which keeps the counts in step.
  CSurface* m_rt[kMaxRenderTargets] = {};
  CSurface* m_depth = nullptr;
  CVertexDeclaration* m_decl = nullptr;
  SStream m_streams[GFX_MAX_STREAMS];
  CIndexBuffer* m_indices = nullptr;
  CVertexShader* m_vs = nullptr;
  CPixelShader* m_ps = nullptr;
  float m_vsF[kVertexConstF * 4] = {};
  int32_t m_vsI[kConstIB * 4] = {};
  int32_t m_vsB[kConstIB] = {};
  float m_psF[kPixelConstF * 4] = {};
  int32_t m_psI[kConstIB * 4] = {};
  int32_t m_psB[kConstIB] = {};
  // Has no initialiser here; the constructor fills it with the identity ramp.
  D3DGAMMARAMP m_gamma;
  // Last member: it goes after the destructor has let every object of the device go.
  std::unique_ptr<IGfxFollower> m_pFollower;
};

// These functions let code that knows CDevice by name alone reach it. The first five need a
// device; those that test for null accept an object without one and then do nothing or return
// null.
void DeviceRegister(CDevice* pDevice, CResourceBase* pResource) { pDevice->Register(pResource); }
void DeviceUnregister(CDevice* pDevice, CResourceBase* pResource) { pDevice->Unregister(pResource); }
void DeviceAddRef(CDevice* pDevice) { pDevice->ExtAddRef(); }
void DeviceRelease(CDevice* pDevice) { pDevice->ExtRelease(); }
IGfxDevice* DeviceInterface(CDevice* pDevice) { return pDevice; }
void DeviceEnter(CDevice* pDevice, GfxCall call) {
  if (pDevice != nullptr) pDevice->Enter(call);
}
void DeviceLog(CDevice* pDevice, GfxLogRecord record) {
  if (pDevice != nullptr) pDevice->Log().Append(std::move(record));
}
void DeviceObjectGone(CDevice* pDevice, const CObjectBase* pObject) {
  if (pDevice != nullptr) pDevice->ObjectGone(pObject);
}
IGfxFollower* DeviceFollower(CDevice* pDevice) { return pDevice != nullptr ? pDevice->Follower() : nullptr; }
IGfxFollower* DeviceFollower(IGfxDevice* pDevice) {
  // The downcast requires a device made by CreateHeadlessDevice.
  return pDevice != nullptr ? static_cast<CDevice*>(pDevice)->Follower() : nullptr;
}
void DeviceBeforeLock(CDevice* pDevice, CSurface* pSurface) {
  if (pDevice != nullptr) pDevice->BeforeLock(pSurface);
}

SGfxPictureBackEnd SetGfxPictureBackEnd(const SGfxPictureBackEnd& backEnd) {
  SGfxPictureBackEnd previous;
  // Each pointer is exchanged atomically, but not the two as a pair. The old ones are returned so
  // that a caller can put them back. Devices that already exist keep the follower they were
  // created with.
  previous.pfnCreateFollower = g_pfnCreateFollower.exchange(backEnd.pfnCreateFollower, std::memory_order_acq_rel);
  previous.pfnOnPresent = g_pfnPictureOnPresent.exchange(backEnd.pfnOnPresent, std::memory_order_acq_rel);
  return previous;
}

HRESULT CreateHeadlessDevice(IGfxObject* pObject, uint32_t adapter, uint32_t deviceType, HWND hFocusWindow,
                             uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* pParams, IGfxDevice** ppDevice) {
  const uint32_t processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                               D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
  // Exactly one of the three processing flags must be set: with none or several, the masked value
  // equals none of them.
  if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
      processing != D3DCREATE_MIXED_VERTEXPROCESSING) {
    return D3DERR_INVALIDCALL;
  }
  // pParams must not be null. The caller's structure is overwritten with the completed values at
  // the end, on success alone.
  D3DPRESENT_PARAMETERS params = *pParams;
  const HRESULT hr = CompleteParams(adapter, hFocusWindow, &params);
  if (hr != D3D_OK) return hr;
  auto* device = new CDevice(pObject, adapter, deviceType, hFocusWindow);
  // Runs before the follower is created, so the swap chain, the bindings and the default state are
  // already there to be read through the view.
  device->Start(params);
  if (auto pfnCreateFollower = g_pfnCreateFollower.load(std::memory_order_acquire)) {
    // The picture follows the device; without one the device still works, headless.
    const HWND window = params.hDeviceWindow != nullptr ? params.hDeviceWindow : hFocusWindow;
    // The factory may return null, and the device then simply stays without a follower. The view
    // points into the device, which stays at this address for its whole life.
    if (auto follower = pfnCreateFollower(window, device->View())) device->SetFollower(std::move(follower));
  }
  GfxLogRecord record = ParamsRecord(GfxCall::CreateDevice, params, D3D_OK);
  record.i.push_back(static_cast<int32_t>(behaviorFlags));
  device->Log().Append(std::move(record));
  *pParams = params;
  *ppDevice = device;
  return D3D_OK;
}

}  // namespace plat::gfx_internal

namespace plat {

using gfx_internal::CDevice;

void SetGfxDeviceThread(IGfxDevice* pDevice, uint32_t dwThreadId) {
  // Goes through ChangeOwner and not SetOwner, so that the follower is told of the new thread.
  if (pDevice != nullptr) static_cast<CDevice*>(pDevice)->ChangeOwner(dwThreadId);
}

uint32_t GetGfxDeviceThread(IGfxDevice* pDevice) {
  return pDevice != nullptr ? static_cast<CDevice*>(pDevice)->Owner() : 0;
}

void AdmitGfxTextureLockThread(IGfxTexture* pTexture, uint32_t dwThreadId) {
  if (pTexture != nullptr) static_cast<gfx_internal::CTexture*>(pTexture)->AdmitLockThread(dwThreadId);
}

uint32_t GetGfxForeignCallCount(IGfxDevice* pDevice) {
  return pDevice != nullptr ? static_cast<CDevice*>(pDevice)->ForeignCalls() : 0;
}

// Simulates a lost device for tests; with 0 checks the very next TestCooperativeLevel already
// answers D3DERR_DEVICENOTRESET.
void GfxLoseDevice(IGfxDevice* pDevice, uint32_t dwLostChecks) {
  if (pDevice != nullptr) static_cast<CDevice*>(pDevice)->Lose(dwLostChecks);
}

// Unlike its neighbours this needs a device, as there is no log to refer to for null. The
// reference is valid for as long as the device lives.
GfxLog& GfxGetLog(IGfxDevice* pDevice) { return static_cast<CDevice*>(pDevice)->Log(); }

bool GfxReadPixel(IGfxSurface* pSurface, uint32_t x, uint32_t y, uint32_t* pArgb) {
  if (pSurface == nullptr || pArgb == nullptr) return false;
  float rgba[4];
  // A failed read is passed on as false and leaves *pArgb unchanged.
  if (!gfx_internal::ReadColor(static_cast<gfx_internal::CSurface*>(pSurface)->Image(), x, y, rgba)) return false;
  *pArgb = gfx_internal::FloatToArgb(rgba);
  return true;
}

bool GfxReadDepthStencil(IGfxSurface* pSurface, uint32_t x, uint32_t y, float* pDepth, uint32_t* pStencil) {
  if (pSurface == nullptr) return false;
  // The two result pointers are handed on as they are; whether one may be null is up to ReadDepth.
  return gfx_internal::ReadDepth(static_cast<gfx_internal::CSurface*>(pSurface)->Image(), x, y, pDepth, pStencil);
}

}  // namespace plat
