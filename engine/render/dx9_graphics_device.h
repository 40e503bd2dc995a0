// The graphics device: the program's only path to the screen. One reference-counted
// singleton owns the device object, an allocator of its own (every device resource,
// texture set and the target stack come from it), the state caches, the lists of
// resources rebuilt after a reset, the 2D batch and the render-target stack, and runs
// the frame: begin with a clear, end, present and recover a lost device.
//
// The method bodies live in several files: creation, reset and frame
// (dx9_graphics_device.cpp), resources (dx9_device_resources.cpp), state caches and
// draws (dx9_device_states.cpp), render targets (dx9_render_targets.cpp) and the 2D
// batch (dx9_2d_batch.cpp).
//
// Main thread only, or the background job while it holds the device; the device has
// no lock of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "engine/render/dx9_2d_batch.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_formats.h"
#include "engine/system/input_stream.h"
#include "engine/system/memory_allocator.h"
#include "engine/system/resource.h"
#include "engine/system/safe_memory_allocator.h"
#include "platform/gfx.h"

namespace zeb2 {

class CDX9System;
class CDX9GraphicsDevice;

constexpr uint32_t kDX9MaxRenderTargets = 4;

// Told around the reset of a lost device.
class IDX9DeviceLostResolver {
 public:
  virtual ~IDX9DeviceLostResolver() = default;
  virtual void OnDeviceLost(CDX9GraphicsDevice* pDevice) = 0;
  virtual void OnDeviceReset(CDX9GraphicsDevice* pDevice) = 0;
};

// Filled once by the application and kept alive for the device's lifetime; the device
// writes the device object it made into pD3D.
struct S_DX9_GD_CREATE_PARAM {
  uint32_t dwRefreshRate;          // full screen only
  int32_t nAdapter;                // -1: the last adapter
  plat::HWND hFocusWindow;
  plat::HWND hDeviceWindow;
  int32_t bWindowed;
  uint32_t dwDeviceType;
  uint32_t dwBehaviorFlags;
  IDX9DeviceLostResolver* pLostResolver;
  plat::IGfxObject* pD3D;          // null: the device makes it
  uint32_t dwWorkAreaSize;         // bytes of the device's own allocator (at least 1,024)
  uint32_t dwSwapEffect;           // copy allows only one back buffer
  const plat::RECT* pPresentSourceRect;
  const plat::RECT* pPresentDestRect;
  plat::HWND hPresentWindowOverride;
  uint32_t dwStaticQuads;          // quads of the static quad index buffer
};

// The game's values for everything but the four given ones; one static block that the
// application copies.
S_DX9_GD_CREATE_PARAM* MakeDeviceCreateParam(plat::HWND hFocusWindow, plat::HWND hDeviceWindow,
                                             uint32_t dwBehaviorFlags, IDX9DeviceLostResolver* pResolver);

struct S_DX9_GD_DISPLAY_MODE {
  uint32_t dwWidth;
  uint32_t dwHeight;
  int32_t nBackBufferCount;    // below 1: 2; the copy swap effect: 1
  uint32_t dwFormat;           // format code: 1 or 33, anything else becomes 1
  uint32_t dwDepthFormat;      // always 5
  uint32_t dwPresentInterval;  // 0 immediate, n = 1..4 every n-th vertical blank
  uint32_t dwReserved;         // 9 after every creation or reset
  uint32_t dwMultiSample;      // multisample code
  uint32_t dwDepthWidth;       // raised to the back-buffer size
  uint32_t dwDepthHeight;
  uint32_t dwFlag;             // kept, never read
};
static_assert(sizeof(S_DX9_GD_DISPLAY_MODE) == 44);

// Colours reach the device as four bytes red, green, blue, alpha in memory order,
// passed as one word (0xAABBGGRR); RgbaToArgb (dx9_2d_batch.h) makes the device's word.

// Rectangles of the 2D batch: integer or float pixels, and texture coordinates.
struct S_DX9_RECT {
  int32_t nLeft, nTop, nRight, nBottom;
};
struct S_DX9_RECTF {
  float fLeft, fTop, fRight, fBottom;
};
struct S_DX9_UVRECT {
  float fUL, fVT, fUR, fVB;
};

// A target set: an optional depth surface and up to four colour surfaces. Every field
// is one stack word (pointer-sized), so a set lies on the target stack as it is,
// followed by a word holding its frame size in words (colour count + 4).
struct S_DX9_GD_TARGET_SET {
  uintptr_t uDepthCount;   // 1 with a depth surface
  uintptr_t uColorCount;   // 0..4
  CDX9Surface* pDepth;
  CDX9Surface* pColor[kDX9MaxRenderTargets];  // uColorCount of them are used
};
static_assert(sizeof(S_DX9_GD_TARGET_SET) == (4 + 3) * sizeof(uintptr_t));

// Bindings of one texture stage.
struct S_DX9_GD_STAGE_CACHE {
  plat::IGfxBaseTexture* pTexture;
  S_DX9_GD_SAMPLER_SETTINGS Sampler;
  const S_DX9_GD_TEX_CTX* pEntry;
};

class CDX9GraphicsDevice final : public CResource {
 public:
  static constexpr uint32_t kMaxStreams = 16;
  static constexpr uint32_t kMaxStages = 8;
  static constexpr uint32_t kMaxRenderTargets = 4;
  static constexpr uint32_t kMinWorkAreaSize = 1024;
  // Target stack: 256 words of which the bottom one is 0.
  static constexpr uint32_t kTargetStackWords = 256;
  // Depth test and depth writes cached with this value: switched off by the 2D batch.
  static constexpr uint8_t kOffBy2D = 19;
  // Clear flags (the device's clear flags shifted left by three).
  static constexpr uint32_t kClearColor = 0x08;
  static constexpr uint32_t kClearDepth = 0x10;
  static constexpr uint32_t kClearStencil = 0x20;

  // --- creation, reset and frame -------------------------------------------------
  // The singleton (a new reference when it exists). pAllocator null: the engine
  // allocator. Null without a device object or memory.
  static CDX9GraphicsDevice* Create(IMemoryAllocator* pAllocator, S_DX9_GD_CREATE_PARAM* pParam,
                                    CDX9System* pSystem);
  static CDX9GraphicsDevice* GetInstance();
  void Destroy() override;

  // Creates the device object on the first call, resets it later. bFull (mode
  // changes) also rebuilds every binding and the base target set.
  bool CreateOrResetDevice(const S_DX9_GD_DISPLAY_MODE& mode, bool bFull);
  // The engine's default states through the cached setters.
  void ResetRenderStates();
  bool BeginScene(uint32_t dwRGBA, float fDepth);
  void EndScene();
  void Present();
  // Flags: kClearColor, kClearDepth, kClearStencil. Clears the current targets.
  bool Clear(uint32_t dwFlags, uint32_t dwRGBA, float fDepth, uint32_t dwStencil);
  bool IsMultiSampleSupported(uint32_t uFormatCode, uint32_t uMultiSampleCode);
  // Kind 0 texture, 1 cube texture.
  bool IsRenderTargetFormatSupported(uint32_t uKind, uint32_t uFormatCode, uint32_t uMultiSampleCode);

  // --- 2D batch ---------------------------------------------------------------------
  bool Begin2D();
  void End2D();
  void DrawSprite(const S_DX9_RECT& rect, const S_DX9_UVRECT& uv, uint32_t dwRGBA, float fDepth);
  void DrawSpriteF(const S_DX9_RECTF& rect, const S_DX9_UVRECT& uv, uint32_t dwRGBA, float fDepth);
  // Corners (x, y pairs) and texture coordinates in the order top-left, top-right,
  // bottom-left, bottom-right.
  void DrawQuad(const float* pCorners, const float* pUVs, uint32_t dwRGBA, float fDepth);
  void DrawQuadGradient(const float* pCorners, const float* pUVs, const uint32_t* pRGBA, float fDepth);
  // The name other callers use for DrawQuadGradient.
  void DrawQuadColors(const float* pCorners, const float* pUVs, const uint32_t* pRGBA, float fDepth) {
    DrawQuadGradient(pCorners, pUVs, pRGBA, fDepth);
  }
  void DrawLine(float fX0, float fY0, float fX1, float fY1, uint32_t dwRGBA, float fDepth);
  void FlushPrimitives();
  // Modes 0..5; mode 5 binds pProgram instead of the stage-0 operations.
  void SetPrimitiveCombineMode(uint32_t uMode, CDX9HLPixelShader* pProgram);
  bool HasBatchPrimitives() const { return m_Batch.HoldsPrimitives(); }

  // --- state caches, bindings and draws ------------------------------------------------
  void SetAlphaBlendEnable(bool bOn);
  void SetAlphaTestEnable(bool bOn);
  void SetAlphaFunc(uint32_t uFunc, uint32_t uReference);
  void SetZEnable(bool bOn);
  void SetZWriteEnable(bool bOn);
  void SetZFunc(uint32_t uFunc);
  void SetBlendMode(uint32_t dwBlendMode);
  void SetColorWriteEnable(uint32_t uTarget, bool bColor, bool bAlpha);
  void SetScissorTestEnable(bool bOn);
  void SetStencilEnable(bool bOn);
  void SetCullMode(uint32_t dwMode);
  void SetFillMode(uint32_t dwMode);
  void SetShadeMode(uint32_t dwMode);
  void SetStencilFunc(uint32_t uFunc, uint32_t uReference, uint32_t uMask);
  void SetStencilOps(uint32_t uFail, uint32_t uDepthFail, uint32_t uPass);
  void SetDepthBias(float fSlopeScaled, float fConstant);
  void SetDepthBiasEnable(bool bOn);
  void SetClipPlaneEnable(uint32_t dwWord);
  // Clip plane 0 to 5 (a, b, c, d), sent only when it differs from the plane held.
  void SetClipPlane(uint32_t uIndex, const float* pfPlane);
  // A raw render state through a cache of the last value sent per state.
  void SetRenderState(uint32_t dwState, uint32_t dwValue);

  void SetVertexShader(CDX9HLVertexShader* pProgram);
  void SetPixelShader(CDX9HLPixelShader* pProgram);
  void SetStreamSource(uint32_t uSlot, CDX9VertexStream* pStream, uint32_t uStride, uint32_t uOffset);
  void SetIndexStream(CDX9IndexStream* pStream);
  void SetVertexDeclaration(CDX9VertexDeclaration* pDecl);
  void SetTexture(uint32_t uStage, const S_DX9_GD_TEX_CTX* pEntry, bool bApplySampler);
  // Unbinds the entry's texture from every stage; returns the mask of stages cleared.
  uint32_t UnbindTexture(const S_DX9_GD_TEX_CTX* pEntry);

  // Kinds: 0 point list, 1 line list, 2 line strip, 3 triangle list, 4 strip, 5 fan.
  void DrawPrimitive(uint32_t uKind, uint32_t uStartVertex, uint32_t uVertexCount);
  void DrawIndexedPrimitive(uint32_t uKind, uint32_t uMinIndex, uint32_t uVertexCount, uint32_t uStartIndex,
                            uint32_t uIndexCount);
  void DrawInstanced(uint32_t uKind, uint32_t uInstanceCount);

  // --- resources --------------------------------------------------------------------
  // The device objects behind the resources. Each returns D3D_OK and the new object, or
  // a failure and null.
  plat::HRESULT CreateD3DVertexBuffer(uint32_t uSize, uint32_t uUsage, plat::IGfxVertexBuffer** ppBuffer);
  plat::HRESULT CreateD3DIndexBuffer(uint32_t uSize, uint32_t uIndexFormatCode, uint32_t uUsage,
                                     plat::IGfxIndexBuffer** ppBuffer);
  plat::HRESULT CreateD3DTexture(uint32_t uWidth, uint32_t uHeight, uint32_t uLevels, uint32_t uFormatCode,
                                 plat::IGfxTexture** ppTexture);
  plat::HRESULT CreateD3DCubeTexture(uint32_t uEdge, uint32_t uLevels, uint32_t uFormatCode,
                                     plat::IGfxCubeTexture** ppTexture);
  plat::HRESULT CreateD3DVolumeTexture(uint32_t uWidth, uint32_t uHeight, uint32_t uDepth, uint32_t uLevels,
                                       uint32_t uFormatCode, plat::IGfxVolumeTexture** ppTexture);
  plat::HRESULT CreateD3DRenderTargetTexture(uint32_t uWidth, uint32_t uHeight, uint32_t uLevels,
                                             uint32_t uFormatCode, uint32_t uMultiSampleCode,
                                             plat::IGfxTexture** ppTexture);
  plat::HRESULT CreateD3DVertexBuffer28(uint32_t uVertexCount, uint32_t uUsage, plat::IGfxVertexBuffer** ppBuffer);
  plat::HRESULT CreateD3DCubeRenderTargetTexture(uint32_t uEdge, uint32_t uLevels, uint32_t uFormatCode,
                                                 uint32_t uMultiSampleCode, plat::IGfxCubeTexture** ppTexture);
  // A depth-stencil surface for depth formats, else a render target; null on failure.
  plat::IGfxSurface* CreateD3DSurface(uint32_t uWidth, uint32_t uHeight, uint32_t uFormatCode,
                                      uint32_t uMultiSampleCode);

  // Wraps pSurface (consumed on success and on every failure). bLink: rebuilt after resets.
  CDX9Surface* CreateSurface(uint32_t uFormatCode, uint32_t uMultiSampleCode, plat::IGfxSurface* pSurface,
                             bool bLink);
  CDX9Texture* CreateTexture(uint32_t uWidth, uint32_t uHeight, uint32_t uLevels, uint32_t uFormatCode);
  CDX9Texture* CreateRenderTargetTexture(uint32_t uWidth, uint32_t uHeight, uint32_t uLevels, uint32_t uFormatCode,
                                         uint32_t uMultiSampleCode);
  CDX9Texture* CreateCubeRenderTargetTexture(uint32_t uEdge, uint32_t uLevels, uint32_t uFormatCode,
                                             uint32_t uMultiSampleCode);
  CDX9TexContext* CreateTexContext(uint32_t uPointerCount, uint32_t uEntryCount, uint32_t uExtraBytes);
  // Usage 1: dynamic (default pool, rebuilt after resets); else static (managed).
  CDX9VertexStream* CreateVertexStream(uint32_t uSize, uint32_t uUsage, const void* pInitialData);
  CDX9IndexStream* CreateIndexStream(uint32_t uSize, uint32_t uIndexFormatCode, uint32_t uUsage,
                                     const void* pInitialData);
  CDX9VertexDeclaration* CreateVertexDeclaration(const S_DX9_VERTEX_ELEMENT* pElements, uint32_t uCount);
  // The compiled program in pCode[0 .. cbCode).
  CDX9HLVertexShader* CreateVertexShader(const void* pCode, size_t cbCode);
  CDX9HLPixelShader* CreatePixelShader(const void* pCode, size_t cbCode);

  // --- render targets, viewports and the target stack ------------------------------------
  bool PushRenderTargets(CDX9Surface* const* ppColors, CDX9Surface* pDepth, uint32_t uCount, bool bResetViewport);
  bool PushColorTargets(CDX9Surface* const* ppColors, uint32_t uCount, bool bResetViewport);
  bool PushDepthTarget(CDX9Surface* pDepth, bool bResetViewport);
  void PopRenderTargets();
  void ApplyRenderTargets();
  bool ClearTargets(CDX9Surface* const* ppColors, CDX9Surface* pDepth, uint32_t uCount, bool bResetViewport,
                    uint32_t dwFlags, uint32_t dwRGBA, float fDepth, uint32_t dwStencil);
  bool ClearColorTarget(CDX9Surface* const* ppColors, uint32_t uCount, bool bResetViewport, uint32_t dwFlags,
                        uint32_t dwRGBA);
  bool ClearDepthTarget(CDX9Surface* pDepth, bool bResetViewport, uint32_t dwFlags, float fDepth,
                        uint32_t dwStencil);
  void SetViewport(int32_t nWidth, int32_t nHeight, int32_t nX, int32_t nY, float fMinZ, float fMaxZ);
  void SetScissorRect(int32_t nX, int32_t nY, int32_t nWidth, int32_t nHeight);
  uint32_t SaveRenderTarget(IOutputStream* pStream, uint32_t uRowSize);
  bool StretchRenderTarget(uint32_t uTargetIndex, const plat::RECT* pSourceRect, CDX9Surface* pDest,
                           const plat::RECT* pDestRect);

  // --- what the rest of the engine and the tests read ----------------------------------
  plat::IGfxObject* GetD3D() const { return m_pD3D; }
  plat::IGfxDevice* GetD3DDevice() const { return m_pD3DDevice; }
  S_DX9_GD_CREATE_PARAM* GetCreateParam() const { return m_pParam; }
  const S_DX9_GD_DISPLAY_MODE& GetDisplayMode() const { return m_Mode; }
  IMemoryAllocator* GetDeviceAllocator() { return &m_Allocator; }
  uint32_t GetAdapter() const { return m_dwAdapter; }
  uint32_t GetSimultaneousRenderTargets() const { return m_dwNumSimultaneousRTs; }
  bool HasIndependentWriteMasks() const { return m_bIndependentWriteMasks; }
  bool IsSceneOpen() const { return m_bSceneOpen; }
  bool IsLost() const { return m_bLost; }
  bool IsIn2D() const { return m_Batch.b2DMode; }
  const S_DX9_GD_TARGET_SET* GetCurrentTargetSet() const { return m_pCurrentSet; }
  const S_DX9_GD_TARGET_SET* GetBaseTargetSet() const { return m_pBaseSet; }
  CDX9IndexStream* GetStaticQuadIndices() const { return m_pStaticQuadIndices; }
  // Draws sent by DrawPrimitive, DrawIndexedPrimitive and DrawInstanced.
  uint32_t GetDrawCount() const { return m_dwDrawCount; }
  // Cached states, for passes that save and later restore them. The depth values
  // may hold kOffBy2D while the 2D batch has them switched off.
  uint8_t GetAlphaBlendState() const { return m_byAlphaBlend; }
  uint8_t GetAlphaTestState() const { return m_byAlphaTest; }
  uint32_t GetBlendMode() const { return m_dwBlendMode; }
  uint32_t GetAlphaFunc() const { return m_dwAlphaFunc; }
  uint32_t GetAlphaRef() const { return m_dwAlphaRef; }
  uint8_t GetZEnableState() const { return m_byZEnable; }
  uint8_t GetZWriteState() const { return m_byZWrite; }
  uint32_t GetCullMode() const { return m_dwCullMode; }
  uint32_t GetZFunc() const { return m_dwZFunc; }
  uint8_t GetStencilEnableState() const { return m_byStencilEnable; }
  uint32_t GetClipPlaneEnable() const { return m_dwClipPlaneWord; }
  bool GetDepthBiasEnable() const { return m_bDepthBiasEnable; }
  float GetSlopeScaleDepthBias() const { return m_fSlopeScaleDepthBias; }
  float GetDepthBias() const { return m_fDepthBias; }

 private:
  CDX9GraphicsDevice();
  ~CDX9GraphicsDevice() override;

  // Creation and reset helpers.
  void ReleaseOwnResources(bool bFull);
  void ReleaseDefaultPoolObjects(bool bFull);
  bool RecreateDefaultPoolObjects(bool bFull);
  bool ReadCaps();
  bool CreateDefaultResources();
  bool CreateBaseTargetSet(const S_DX9_GD_DISPLAY_MODE& mode, bool bFull);
  bool FetchBackBuffers();
  void InitStateCaches();
  void ReapplyStates();
  void ReleaseBaseTargetSet();

  // Helpers of the state caches and the 2D batch.
  void FlushIfBatched() {
    if (m_Batch.HoldsPrimitives()) FlushPrimitives();
  }
  void ApplyDepthAndColorWrites();
  void ApplyCombineMode(uint32_t uMode);
  bool PushTargetSet(uint32_t uDepthCount, CDX9Surface* pDepth, uint32_t uColorCount, CDX9Surface* const* ppColors,
                     bool bResetViewport);
  void ApplyViewport();

  // Resource memory: zero-filled, from the device's allocator, with cbExtra bytes after
  // the object; null when the allocator has no room.
  // A program object of either stage around the platform's program and its constant table.
  template <class TObject, class TShader>
  TObject* CreateProgram(const void* pCode, size_t cbCode, plat::EShaderStage stage,
                         plat::HRESULT (plat::IGfxDevice::*pfnCreate)(const uint32_t*, size_t, TShader**));
  template <class T>
  T* NewResource(size_t cbExtra = 0) {
    void* pMemory = m_Allocator.CallocAligned(sizeof(T) + cbExtra, alignof(std::max_align_t));
    return pMemory != nullptr ? new (pMemory) T() : nullptr;
  }
  template <class T>
  void DeleteResource(T* pObject) {
    pObject->~T();
    m_Allocator.Free(pObject);
  }
  void ReleaseTargetStack();
  uint32_t AdapterInUse();

  // Resource lists.
  friend class CDX9Surface;
  friend class CDX9Texture;
  friend class CDX9VertexStream;
  friend class CDX9IndexStream;
  friend class CDX9VertexDeclaration;
  friend class CDX9HLVertexShader;
  friend class CDX9HLPixelShader;
  friend class CDX9TexContext;
  friend struct S_DX9_GD_TEX_CTX_LIST;

  // --- where it came from ---
  IMemoryAllocator* m_pParentAllocator = nullptr;
  CSafeMemoryAllocator m_Allocator;  // over the work area after the object
  CDX9System* m_pSystem = nullptr;

  // --- device objects, parameters, mode ---
  plat::IGfxObject* m_pD3D = nullptr;
  bool m_bMadeD3D = false;  // the device made m_pD3D (and stored it into the parameters)
  plat::IGfxDevice* m_pD3DDevice = nullptr;
  S_DX9_GD_CREATE_PARAM* m_pParam = nullptr;
  S_DX9_GD_DISPLAY_MODE m_Mode{640, 480, 2, 0, 5, 1, 9, 0, 640, 480, 0};
  uint32_t m_dwAdapter = 0;

  // --- capabilities ---
  uint32_t m_dwNumSimultaneousRTs = 1;
  bool m_bIndependentWriteMasks = false;

  // --- flags ---
  bool m_bSceneOpen = false;
  bool m_bLost = false;

  // --- default resources ---
  CDX9IndexStream* m_pStaticQuadIndices = nullptr;
  uint32_t m_dwStaticQuadCount = 0;

  // --- resource lists (default pool ones are rebuilt around resets) ---
  CDX9Surface* m_pSurfaceList = nullptr;
  CDX9Texture* m_pRenderTargetList = nullptr;
  CDX9Texture* m_pCubeRenderTargetList = nullptr;
  CDX9VertexStream* m_pDynamicVertexList = nullptr;
  CDX9IndexStream* m_pDynamicIndexList = nullptr;
  S_DX9_GD_TEX_CTX_LIST* m_pTexListHead = nullptr;
  CDX9VertexDeclaration* m_pDeclList = nullptr;

  // --- state caches ---
  uint32_t m_dwCullMode = plat::D3DCULL_NONE;
  uint32_t m_dwFillMode = plat::D3DFILL_SOLID;
  uint32_t m_dwShadeMode = plat::D3DSHADE_GOURAUD;
  uint32_t m_dwBlendMode = 0;
  bool m_bBlendModeValid = false;  // false: the next send writes all three blend states
  uint32_t m_dwStencilFunc = 7;
  uint32_t m_dwStencilRef = 0;
  uint32_t m_dwStencilMask = 0xFFFFFFFFu;
  uint32_t m_dwStencilFail = 0;
  uint32_t m_dwStencilDepthFail = 0;
  uint32_t m_dwStencilPass = 0;
  uint32_t m_dwStencilWriteMask = 0xFFFFFFFFu;
  uint32_t m_dwAlphaFunc = 7;
  uint32_t m_dwAlphaRef = 0;
  uint32_t m_dwZFunc = 7;
  float m_fViewportMinZ = 0.0f;
  float m_fViewportMaxZ = 1.0f;
  uint8_t m_byStencilEnable = 0;
  uint8_t m_byAlphaTest = 0;
  uint8_t m_byZEnable = 0;          // may hold kOffBy2D
  uint8_t m_byAlphaBlend = 0;
  uint8_t m_byZWrite = 1;           // may hold kOffBy2D
  uint8_t m_byScissorTest = 0;
  bool m_bColorWrite[kMaxRenderTargets] = {true, false, false, false};
  bool m_bAlphaWrite[kMaxRenderTargets] = {true, false, false, false};
  // (the combine mode and its program live in m_Batch)
  float m_fSlopeScaleDepthBias = 0.0f;
  float m_fDepthBias = 0.0f;
  bool m_bDepthBiasEnable = false;
  uint32_t m_dwClipPlaneWord = 0;
  bool m_bClipPlaneValid = false;   // false: the next send goes out without comparing
  float m_fClipPlanes[6][4] = {};
  bool m_bPointSprite = false;
  float m_fPointSize = 1.0f;
  // Values last sent for the states that depend on the current targets.
  uint8_t m_byAppliedZEnable = 0;
  uint8_t m_byAppliedZWrite = 0;
  uint32_t m_dwAppliedColorWrite[kMaxRenderTargets] = {};
  // Raw render-state cache: last value sent per state number, valid bit per state.
  uint32_t m_dwRawStates[plat::D3DRS_LAST + 1] = {};
  bool m_bRawStateValid[plat::D3DRS_LAST + 1] = {};

  // --- bindings (each holds one reference) ---
  CDX9VertexStream* m_pStreams[kMaxStreams] = {};
  uint32_t m_dwStreamStrides[kMaxStreams] = {};
  uint32_t m_dwStreamOffsets[kMaxStreams] = {};
  CDX9IndexStream* m_pIndexStream = nullptr;
  CDX9VertexDeclaration* m_pVertexDecl = nullptr;
  CDX9HLVertexShader* m_pVertexShader = nullptr;
  CDX9HLPixelShader* m_pPixelShader = nullptr;
  S_DX9_GD_STAGE_CACHE m_Stages[kMaxStages] = {};
  uint32_t m_dwDrawCount = 0;

  // --- 2D batch (its buffers and declarations are default resources) ---
  S_DX9_GD_2D_BATCH m_Batch;

  // --- render targets ---
  // Stack word 0 is 0; a frame is a set (3 + colour count words) followed by its size
  // word (colour count + 4). m_pStackTopSize points at the top frame's size word, so
  // the top set starts (size - 1) words below it.
  uintptr_t* m_pTargetStack = nullptr;  // kTargetStackWords words from m_Allocator
  uint32_t m_dwStackWords = 0;         // in use, the bottom word included
  uintptr_t* m_pStackTopSize = nullptr; // size word of the top frame
  S_DX9_GD_TARGET_SET* m_pCurrentSet = nullptr;
  // Applied set: what the device has; room for the simultaneous render targets.
  S_DX9_GD_TARGET_SET* m_pAppliedSet = nullptr;
  CDX9Surface* m_pViewportSurface = nullptr;
  bool m_bTargetsPending = false;
  bool m_bViewportPending = false;
  S_DX9_GD_TARGET_SET* m_pBaseSet = nullptr;  // depth surface and back buffers
};

}  // namespace zeb2
