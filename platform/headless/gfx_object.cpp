// The Direct3D object of the headless back end: adapters, capabilities, display modes
// and format checks, all read from the host configuration; and that configuration.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/headless/gfx_internal.h"

namespace plat {

namespace gfx_internal {
namespace {

// Adapter, format and mode queries are answered from one process-wide configuration guarded by a
// single mutex. The free functions take the lock, copy out what they need and return, so
// CGfxObject keeps no configuration of its own and a replaced configuration shows at its next
// call. The mutex is not recursive, so a function that holds it must not call another one that
// locks. The forced-failure counters live in the same configuration and are used up by the calls
// that consult them. Live object counts are kept apart, in atomics that object construction and
// destruction update.
std::mutex& ConfigMutex() {
  static std::mutex mutex;
  return mutex;
}

// The defaults are built on first use, which normally happens with ConfigMutex already held.
// GfxDefaultHostConfig therefore must not take that mutex, or the first query would deadlock.
GfxHostConfig& ConfigRef() {
  static GfxHostConfig config = GfxDefaultHostConfig();
  return config;
}

// Raised on each configuration change, so a reader that kept something derived from the
// configuration can notice the change by comparing numbers, without taking the lock.
std::atomic<uint32_t> g_configGeneration{0};

std::array<std::atomic<int32_t>, static_cast<size_t>(GfxObjectKind::Count)>& LiveCounts() {
  static std::array<std::atomic<int32_t>, static_cast<size_t>(GfxObjectKind::Count)> counts{};
  return counts;
}

// The result points into the adapter's own format list, so it stays valid only while that list is
// unchanged. For the shared configuration this means while ConfigMutex is held.
const GfxFormatSupport* FindFormat(const GfxAdapterConfig& adapter, D3DFORMAT format) {
  for (const GfxFormatSupport& support : adapter.formats) {
    if (support.format == format) return &support;
  }
  return nullptr;
}

}  // namespace

uint32_t AdapterCount() {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  return static_cast<uint32_t>(ConfigRef().adapters.size());
}

// Copies the whole adapter, mode and format lists included, so the caller can walk them after the
// lock is gone. For an unknown adapter the output is left as it was.
bool GetAdapter(uint32_t adapter, GfxAdapterConfig* pAdapter) {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  if (adapter >= ConfigRef().adapters.size()) return false;
  *pAdapter = ConfigRef().adapters[adapter];
  return true;
}

// The acquire load pairs with the increment in GfxSetHostConfig.
uint32_t HostConfigGeneration() { return g_configGeneration.load(std::memory_order_acquire); }

// Copies only the capability block, which spares the mode and format lists that GetAdapter would
// copy. AdapterOrdinal and DeviceType come back as configured here, while
// CGfxObject::GetDeviceCaps overwrites them with the caller's values.
bool GetAdapterCaps(uint32_t adapter, D3DCAPS9* pCaps) {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  if (adapter >= ConfigRef().adapters.size()) return false;
  *pCaps = ConfigRef().adapters[adapter].caps;
  return true;
}

// False means either an unknown adapter or a format the adapter does not list, and callers cannot
// tell the two apart. The entry is copied under the lock because FindFormat returns a pointer into
// shared data.
bool GetFormatSupport(uint32_t adapter, D3DFORMAT format, GfxFormatSupport* pSupport) {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  if (adapter >= ConfigRef().adapters.size()) return false;
  const GfxFormatSupport* support = FindFormat(ConfigRef().adapters[adapter], format);
  if (support == nullptr) return false;
  *pSupport = *support;
  return true;
}

bool IsDisplayFormat(D3DFORMAT format) {
  return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 ||
         format == D3DFMT_A2R10G10B10;
}

// Decides from the resource type first, then from the usage bits against the adapter's entry for
// the format. An unlisted format gives D3DERR_NOTAVAILABLE before the usage bits are looked at, so
// it hides a contradictory usage.
HRESULT CheckFormat(uint32_t adapter, uint32_t usage, D3DRESOURCETYPE type, D3DFORMAT format) {
  // Buffers are judged by format alone. The adapter and usage play no part, since the format table
  // describes pixel formats only.
  if (type == D3DRTYPE_VERTEXBUFFER) return format == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
  if (type == D3DRTYPE_INDEXBUFFER) {
    return format == D3DFMT_INDEX16 || format == D3DFMT_INDEX32 ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  GfxFormatSupport support;
  if (!GetFormatSupport(adapter, format, &support)) return D3DERR_NOTAVAILABLE;
  const bool rt = (usage & D3DUSAGE_RENDERTARGET) != 0;
  const bool ds = (usage & D3DUSAGE_DEPTHSTENCIL) != 0;
  // Render target and depth stencil exclude each other, which lets the conditionals below test one
  // and then the other without a combined case.
  if (rt && ds) return D3DERR_INVALIDCALL;
  bool ok = false;
  switch (type) {
    case D3DRTYPE_SURFACE:
      // A plain surface, with neither usage bit, is accepted when the format can be a texture.
      ok = rt ? support.bRenderTarget : ds ? support.bDepthStencil : support.bTexture;
      break;
    case D3DRTYPE_TEXTURE:
      // A render target texture needs both abilities. In the default table A4R4G4B4 is a texture
      // format but no render target, so it passes without the usage bit and fails with it.
      ok = rt ? support.bRenderTarget && support.bTexture : ds ? support.bDepthTexture : support.bTexture;
      break;
    case D3DRTYPE_CUBETEXTURE:
      // Depth cube maps are refused whatever the table says.
      ok = rt ? support.bRenderTarget && support.bCube : ds ? false : support.bCube;
      break;
    case D3DRTYPE_VOLUMETEXTURE:
    case D3DRTYPE_VOLUME:
      ok = !rt && !ds && support.bVolume;
      break;
    default:
      return D3DERR_INVALIDCALL;
  }
  return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// Bit n of the mask stands for sample type n. With the default mask, bits 2 and 4 set (0x14), type
// 4 gives 0x14 >> 4 = 1 and is supported, while type 3 gives 2, whose low bit is 0.
bool MultiSampleSupported(uint32_t adapter, D3DFORMAT format, bool windowed, D3DMULTISAMPLE_TYPE type) {
  // No multisampling is accepted before the format is looked up, so this also returns true for an
  // unlisted format or adapter.
  if (type == D3DMULTISAMPLE_NONE) return true;
  // Bounding the type also keeps the shift below within the 32 bits of the mask.
  if (type > D3DMULTISAMPLE_16_SAMPLES) return false;
  GfxFormatSupport support;
  if (!GetFormatSupport(adapter, format, &support)) return false;
  const uint32_t mask = windowed ? support.dwMultiSampleWindowed : support.dwMultiSampleFullscreen;
  return (mask >> type) & 1u;
}

// Uses up the skip count first and the failure count afterwards. With a skip of 2 and 1 failure,
// the first two calls return false, the third returns true and later ones return false again. Each
// call changes the shared configuration, so it must be made once per creation attempt.
bool ConsumeResourceFailure() {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  GfxHostConfig& config = ConfigRef();
  if (config.dwCreateResourceFailSkip > 0) {
    --config.dwCreateResourceFailSkip;
    return false;
  }
  if (config.dwCreateResourceFailures > 0) {
    --config.dwCreateResourceFailures;
    return true;
  }
  return false;
}

// Each true result spends one configured failure and hands out its code. When it returns false,
// the caller's value is left untouched.
bool ConsumeCreateDeviceFailure(HRESULT* phr) {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  GfxHostConfig& config = ConfigRef();
  if (config.dwCreateDeviceFailures == 0) return false;
  --config.dwCreateDeviceFailures;
  *phr = config.hrCreateDevice;
  return true;
}

bool ConsumeResetFailure(HRESULT* phr) {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  GfxHostConfig& config = ConfigRef();
  if (config.dwResetFailures == 0) return false;
  --config.dwResetFailures;
  *phr = config.hrReset;
  return true;
}

// An alignment of 0 is raised to 1, because the pitch calculations divide by it. Both values are
// read under one lock so they belong to the same configuration.
void PitchRule(uint32_t* pPadding, uint32_t* pAlignment) {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  *pPadding = ConfigRef().dwPitchPadding;
  *pAlignment = std::max<uint32_t>(1, ConfigRef().dwPitchAlignment);
}

// GfxObjectKind::Count serves as the kind for objects that are not counted, such as the surfaces
// inside a texture. The test also keeps the array index in range.
void CountObject(GfxObjectKind kind, int delta) {
  if (kind < GfxObjectKind::Count) LiveCounts()[static_cast<size_t>(kind)] += delta;
}

// Halves the largest dimension until it reaches 1. A 256 by 64 image has 9 levels, and a size of 5
// goes 5, 2, 1 and has 3. All-zero dimensions still give one level.
uint32_t FullChainLevels(uint32_t width, uint32_t height, uint32_t depth) {
  uint32_t largest = std::max({width, height, depth});
  uint32_t levels = 1;
  while (largest > 1) {
    largest >>= 1;
    ++levels;
  }
  return levels;
}

// --- the object ---------------------------------------------------------------------------
class CGfxObject final : public IGfxObject, public CObjectBase {
 public:
  // The object belongs to no device, so the null device makes the shared counting code skip its
  // device references.
  CGfxObject() : CObjectBase(nullptr, GfxObjectKind::Object) {}
  uint32_t AddRef() override { return ExtAddRef(); }
  uint32_t Release() override { return ExtRelease(); }

  uint32_t GetAdapterCount() override { return AdapterCount(); }

  HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t, D3DADAPTER_IDENTIFIER9* pIdentifier) override {
    GfxAdapterConfig config;
    if (pIdentifier == nullptr || !GetAdapter(adapter, &config)) return D3DERR_INVALIDCALL;
    *pIdentifier = config.identifier;
    return D3D_OK;
  }

  // With the default adapter this gives 11 for X8R8G8B8 and 0 for the other formats, because its
  // modes all use that one format.
  uint32_t GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) override {
    GfxAdapterConfig config;
    if (!GetAdapter(adapter, &config)) return 0;
    return static_cast<uint32_t>(std::count_if(config.modes.begin(), config.modes.end(),
                                               [format](const D3DDISPLAYMODE& m) { return m.Format == format; }));
  }

  // The index counts only modes of the requested format, so valid values run from 0 to
  // GetAdapterModeCount minus 1. A format that can never be a display format gives
  // D3DERR_NOTAVAILABLE, while one that merely has no mode at this index gives D3DERR_INVALIDCALL.
  HRESULT EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode, D3DDISPLAYMODE* pMode) override {
    GfxAdapterConfig config;
    if (pMode == nullptr || !GetAdapter(adapter, &config)) return D3DERR_INVALIDCALL;
    if (!IsDisplayFormat(format)) return D3DERR_NOTAVAILABLE;
    for (const D3DDISPLAYMODE& m : config.modes) {
      if (m.Format != format) continue;
      if (mode == 0) {
        *pMode = m;
        return D3D_OK;
      }
      // A matching mode was passed over; modes of other formats do not use up the index.
      --mode;
    }
    return D3DERR_INVALIDCALL;
  }

  HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* pMode) override {
    GfxAdapterConfig config;
    if (pMode == nullptr || !GetAdapter(adapter, &config)) return D3DERR_INVALIDCALL;
    *pMode = config.desktop;
    return D3D_OK;
  }

  HRESULT CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, D3DFORMAT adapterFormat, uint32_t usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override {
    if (adapter >= AdapterCount() || deviceType < D3DDEVTYPE_HAL || deviceType > D3DDEVTYPE_NULLREF) {
      return D3DERR_INVALIDCALL;
    }
    if (!IsDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
    return CheckFormat(adapter, usage, resourceType, checkFormat);
  }

  HRESULT CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, D3DFORMAT surfaceFormat, bool windowed,
                                     D3DMULTISAMPLE_TYPE multiSampleType, uint32_t* pQualityLevels) override {
    // Bad arguments return before the quality output is written. After that point the output is
    // set whether or not the type is supported: 0 for unsupported, 1 for supported.
    if (adapter >= AdapterCount() || deviceType < D3DDEVTYPE_HAL || deviceType > D3DDEVTYPE_NULLREF ||
        multiSampleType > D3DMULTISAMPLE_16_SAMPLES) {
      return D3DERR_INVALIDCALL;
    }
    if (!MultiSampleSupported(adapter, surfaceFormat, windowed, multiSampleType)) {
      if (pQualityLevels != nullptr) *pQualityLevels = 0;
      return D3DERR_NOTAVAILABLE;
    }
    if (pQualityLevels != nullptr) *pQualityLevels = 1;
    return D3D_OK;
  }

  HRESULT GetDeviceCaps(uint32_t adapter, uint32_t deviceType, D3DCAPS9* pCaps) override {
    GfxAdapterConfig config;
    if (pCaps == nullptr || !GetAdapter(adapter, &config) || deviceType < D3DDEVTYPE_HAL ||
        deviceType > D3DDEVTYPE_NULLREF) {
      return D3DERR_INVALIDCALL;
    }
    *pCaps = config.caps;
    // The answer names the adapter and device type that were asked about, whatever the
    // configuration holds in these two fields.
    pCaps->AdapterOrdinal = adapter;
    pCaps->DeviceType = deviceType;
    return D3D_OK;
  }

  HRESULT CreateDevice(uint32_t adapter, uint32_t deviceType, HWND hFocusWindow, uint32_t behaviorFlags,
                       D3DPRESENT_PARAMETERS* pParams, IGfxDevice** ppDevice) override {
    // The output is cleared before the other arguments are checked, so a caller that passed a
    // valid pointer finds null after each failure found here.
    if (ppDevice == nullptr) return D3DERR_INVALIDCALL;
    *ppDevice = nullptr;
    if (pParams == nullptr || adapter >= AdapterCount() || deviceType < D3DDEVTYPE_HAL ||
        deviceType > D3DDEVTYPE_NULLREF) {
      return D3DERR_INVALIDCALL;
    }
    HRESULT hr = D3D_OK;
    // Consulted only after the arguments have passed, so an invalid call does not spend a
    // configured failure.
    if (ConsumeCreateDeviceFailure(&hr)) return hr;
    return CreateHeadlessDevice(this, adapter, deviceType, hFocusWindow, behaviorFlags, pParams, ppDevice);
  }
};

// These two forward through the interface without a null check, so the caller must pass a live
// object.
void ObjectAddRef(IGfxObject* pObject) { pObject->AddRef(); }
void ObjectRelease(IGfxObject* pObject) { pObject->Release(); }

}  // namespace gfx_internal

using namespace gfx_internal;

// For block formats dwBits is still bits per pixel, so a 4 by 4 block takes dwBits * 2 bytes: 8
// for DXT1 and 16 for DXT5. An unlisted format keeps the defaults of GfxFormatInfo, and the image
// code treats a dwBits of 0 as a format it cannot store.
GfxFormatInfo GfxGetFormatInfo(D3DFORMAT format) {
  GfxFormatInfo info;
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_R32F:
    case D3DFMT_G16R16F:
      info.dwBits = 32;
      break;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_R16F:
      info.dwBits = 16;
      break;
    case D3DFMT_A8:
    case D3DFMT_L8:
      info.dwBits = 8;
      break;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
      info.dwBits = 64;
      break;
    case D3DFMT_A32B32G32R32F:
      info.dwBits = 128;
      break;
    case D3DFMT_DXT1:
      info.dwBits = 4;
      info.bBlock = true;
      break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      info.dwBits = 8;
      info.bBlock = true;
      break;
    case D3DFMT_D16:
      info.dwBits = 16;
      info.bDepth = true;
      break;
    case D3DFMT_D16_LOCKABLE:
      info.dwBits = 16;
      info.bDepth = true;
      info.bLockableDepth = true;
      break;
    case D3DFMT_D15S1:
      info.dwBits = 16;
      info.bDepth = true;
      info.dwStencilBits = 1;
      break;
    case D3DFMT_D32:
    case D3DFMT_D24X8:
      info.dwBits = 32;
      info.bDepth = true;
      break;
    case D3DFMT_D32F_LOCKABLE:
      info.dwBits = 32;
      info.bDepth = true;
      info.bLockableDepth = true;
      break;
    case D3DFMT_D24S8:
    case D3DFMT_D24FS8:
      info.dwBits = 32;
      info.bDepth = true;
      info.dwStencilBits = 8;
      break;
    case D3DFMT_D24X4S4:
      info.dwBits = 32;
      info.bDepth = true;
      info.dwStencilBits = 4;
      break;
    default:
      break;
  }
  return info;
}

// The entries are one byte each, so sizeof gives their number. A type beyond the table has size 0
// and adds nothing to a stream's extent in CVertexDeclaration.
uint32_t GfxDeclTypeSize(uint8_t type) {
  static const uint8_t kSizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
  return type < sizeof(kSizes) ? kSizes[type] : 0;
}

GfxAdapterConfig GfxDefaultAdapter() {
  // This function must stay free of ConfigMutex, as it can run while ConfigRef is being
  // initialised under that lock.
  GfxAdapterConfig adapter;
  std::memset(&adapter.identifier, 0, sizeof(adapter.identifier));
  std::strcpy(adapter.identifier.Driver, "headless");
  std::strcpy(adapter.identifier.Description, "Headless graphics adapter");
  std::strcpy(adapter.identifier.DeviceName, "\\\\.\\DISPLAY1");
  adapter.identifier.DriverVersion = 0x0009000000000000LL;
  adapter.identifier.WHQLLevel = 1;

  D3DCAPS9& caps = adapter.caps;
  caps.DeviceType = D3DDEVTYPE_HAL;
  caps.Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_DYNAMICTEXTURES;
  caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
  caps.PrimitiveMiscCaps =
      D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_INDEPENDENTWRITEMASKS | D3DPMISCCAPS_SEPARATEALPHABLEND;
  caps.RasterCaps = D3DPRASTERCAPS_SCISSORTEST | D3DPRASTERCAPS_DEPTHBIAS | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS |
                    D3DPRASTERCAPS_ANISOTROPY;
  caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                     D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPMAP |
                     D3DPTEXTURECAPS_MIPVOLUMEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
  caps.StretchRectFilterCaps =
      D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
  caps.TextureFilterCaps = caps.StretchRectFilterCaps | D3DPTFILTERCAPS_MINFANISOTROPIC |
                           D3DPTFILTERCAPS_MAGFANISOTROPIC | D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR;
  caps.MaxTextureWidth = 8192;
  caps.MaxTextureHeight = 8192;
  caps.MaxVolumeExtent = 2048;
  caps.MaxAnisotropy = 16;
  caps.MaxSimultaneousTextures = 8;
  caps.MaxUserClipPlanes = 6;
  caps.MaxPrimitiveCount = 0xFFFFF;
  caps.MaxVertexIndex = 0xFFFFFF;
  caps.MaxStreams = 16;
  caps.MaxStreamStride = 255;
  caps.MaxPointSize = 8192.0f;
  caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
  caps.MaxVertexShaderConst = 256;
  caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
  caps.NumSimultaneousRTs = 4;
  caps.DeclTypes = 0x3FF;

  static const uint32_t kModes[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1280, 720},
                                       {1280, 768},  {1280, 960},  {1280, 1024}, {1600, 900},
                                       {1600, 1200}, {1920, 1080}, {1920, 1200}};
  // Only X8R8G8B8 modes are listed. The other display formats pass IsDisplayFormat but have
  // nothing to enumerate.
  for (const auto& mode : kModes) adapter.modes.push_back({mode[0], mode[1], 60, D3DFMT_X8R8G8B8});
  adapter.desktop = {1920, 1200, 60, D3DFMT_X8R8G8B8};

  // Sample types 2 and 4, encoded as MultiSampleSupported expects them.
  constexpr uint32_t kSamples = (1u << 2) | (1u << 4);
  // Appends one colour entry that can always be a plain texture, with the same sample mask for
  // windowed and fullscreen use. Formats missing from this list are refused by CheckFormat even if
  // GfxGetFormatInfo knows their layout, as with DXT2 and DXT4.
  auto colour = [&](D3DFORMAT format, bool cube, bool volume, bool rt, uint32_t ms) {
    GfxFormatSupport support;
    support.format = format;
    support.bTexture = true;
    support.bCube = cube;
    support.bVolume = volume;
    support.bRenderTarget = rt;
    support.dwMultiSampleWindowed = ms;
    support.dwMultiSampleFullscreen = ms;
    adapter.formats.push_back(support);
  };
  colour(D3DFMT_A8R8G8B8, true, true, true, kSamples);
  colour(D3DFMT_X8R8G8B8, true, true, true, kSamples);
  colour(D3DFMT_A8B8G8R8, true, true, true, 0);
  colour(D3DFMT_X8B8G8R8, true, true, true, 0);
  colour(D3DFMT_R5G6B5, true, true, true, 0);
  colour(D3DFMT_X1R5G5B5, true, true, true, 0);
  colour(D3DFMT_A1R5G5B5, true, true, true, 0);
  colour(D3DFMT_A4R4G4B4, true, true, false, 0);
  colour(D3DFMT_A8, true, true, false, 0);
  colour(D3DFMT_L8, true, true, false, 0);
  colour(D3DFMT_A8L8, true, true, false, 0);
  colour(D3DFMT_G16R16, true, false, true, 0);
  colour(D3DFMT_A2R10G10B10, true, false, true, 0);
  colour(D3DFMT_A16B16G16R16, true, false, true, 0);
  colour(D3DFMT_R16F, true, false, true, 0);
  colour(D3DFMT_G16R16F, true, false, true, 0);
  colour(D3DFMT_A16B16G16R16F, true, true, true, 0);
  colour(D3DFMT_R32F, true, false, true, 0);
  colour(D3DFMT_G32R32F, true, false, true, 0);
  colour(D3DFMT_A32B32G32R32F, true, true, true, 0);
  colour(D3DFMT_DXT1, true, true, false, 0);
  colour(D3DFMT_DXT3, true, true, false, 0);
  colour(D3DFMT_DXT5, true, true, false, 0);
  // Appends a depth entry. The texture flag decides whether CheckFormat also accepts the format
  // for a depth texture, not just for a depth surface.
  auto depth = [&](D3DFORMAT format, bool texture, uint32_t ms) {
    GfxFormatSupport support;
    support.format = format;
    support.bDepthStencil = true;
    support.bDepthTexture = texture;
    support.dwMultiSampleWindowed = ms;
    support.dwMultiSampleFullscreen = ms;
    adapter.formats.push_back(support);
  };
  depth(D3DFMT_D24S8, true, kSamples);
  depth(D3DFMT_D24X8, true, kSamples);
  depth(D3DFMT_D16, true, kSamples);
  depth(D3DFMT_D24FS8, false, 0);
  depth(D3DFMT_D32, false, 0);
  depth(D3DFMT_D16_LOCKABLE, false, 0);
  depth(D3DFMT_D32F_LOCKABLE, false, 0);
  return adapter;
}

GfxHostConfig GfxDefaultHostConfig() {
  GfxHostConfig config;
  config.adapters.push_back(GfxDefaultAdapter());
  return config;
}

// The configuration is replaced as a whole, including what was left of the failure counters.
void GfxSetHostConfig(const GfxHostConfig& config) {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  ConfigRef() = config;
  // Raised after the assignment and still under the lock, so a reader that sees the new number and
  // then locks finds the new configuration or a later one.
  g_configGeneration.fetch_add(1, std::memory_order_acq_rel);
}

GfxHostConfig GfxGetHostConfig() {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  return ConfigRef();
}

// The defaults are built before GfxSetHostConfig takes the lock.
void GfxResetHostConfig() { GfxSetHostConfig(GfxDefaultHostConfig()); }

// Returns null for a wrong SDK version or when the configuration refuses the object; otherwise the
// caller owns the new object and ends it through Release.
IGfxObject* GfxCreateObject(uint32_t sdkVersion) {
  if (sdkVersion != D3D_SDK_VERSION) return nullptr;
  {
    // The lock covers only the reading of the flag and is gone before the object is constructed.
    std::lock_guard<std::mutex> lock(ConfigMutex());
    if (ConfigRef().bRefuseObject) return nullptr;
  }
  return new CGfxObject();
}

// Adds up the counters one at a time, so the total is not a snapshot if other threads create or
// destroy objects meanwhile. A negative sum is reported as 0 rather than wrapping to a huge
// unsigned number.
uint32_t GfxLiveObjectCount() {
  int32_t total = 0;
  for (const auto& count : LiveCounts()) total += count.load();
  return static_cast<uint32_t>(std::max(total, 0));
}

uint32_t GfxLiveObjectCount(GfxObjectKind kind) {
  if (kind >= GfxObjectKind::Count) return 0;
  return static_cast<uint32_t>(std::max(LiveCounts()[static_cast<size_t>(kind)].load(), 0));
}

}  // namespace plat
