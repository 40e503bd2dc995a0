// A picture back end that follows the headless device. The headless device stays the
// one that validates every call, owns the memory of every resource and keeps the log;
// a follower is told what the device did after the device accepted it (objects gone,
// clears, draws, copies, presents) and reads the device's state through a view of it,
// so both back ends share every rule. Resource contents reach the follower through the
// revision of each image and the changed range of each buffer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/gfx_internal.h"

namespace plat::gfx_internal {

constexpr uint32_t kGfxSamplerSlots = 21;  // 0-15, then the displacement and 4 vertex samplers
constexpr uint32_t kGfxSamplerStates = 14;
constexpr uint32_t kGfxStages = 8;
constexpr uint32_t kGfxStageStates = 33;
constexpr uint32_t kGfxMaxRenderTargets = 4;
constexpr uint32_t kGfxVertexConstF = 256;
constexpr uint32_t kGfxPixelConstF = 224;
constexpr uint32_t kGfxConstIB = 16;

// One vertex stream binding of the device.
struct SGfxStream {
  CVertexBuffer* buffer = nullptr;
  uint32_t offset = 0;
  uint32_t stride = 0;
  uint32_t freq = 1;
};

// The device's state, where the device keeps it for its whole life.
struct SGfxDeviceView {
  const uint32_t* pRenderStates = nullptr;                     // [D3DRS_LAST + 1]
  const uint32_t (*pSamplerStates)[kGfxSamplerStates] = nullptr;  // [kGfxSamplerSlots]
  const uint32_t (*pStageStates)[kGfxStageStates] = nullptr;       // [kGfxStages]
  const std::map<uint32_t, D3DMATRIX>* pTransforms = nullptr;
  const D3DVIEWPORT9* pViewport = nullptr;
  const RECT* pScissor = nullptr;
  const float (*pClipPlanes)[4] = nullptr;  // [6]
  CResourceBase* const* ppTextures = nullptr;    // [kGfxSamplerSlots]
  CSurface* const* ppRenderTargets = nullptr;    // [kGfxMaxRenderTargets]
  CSurface* const* ppDepth = nullptr;
  CVertexDeclaration* const* ppDecl = nullptr;
  const SGfxStream* pStreams = nullptr;  // [GFX_MAX_STREAMS]
  CIndexBuffer* const* ppIndices = nullptr;
  CVertexShader* const* ppVertexShader = nullptr;
  CPixelShader* const* ppPixelShader = nullptr;
  const float* pVertexConstF = nullptr;    // [kGfxVertexConstF * 4]
  const int32_t* pVertexConstI = nullptr;  // [kGfxConstIB * 4]
  const int32_t* pVertexConstB = nullptr;  // [kGfxConstIB]
  const float* pPixelConstF = nullptr;     // [kGfxPixelConstF * 4]
  const int32_t* pPixelConstI = nullptr;
  const int32_t* pPixelConstB = nullptr;
};

// One draw the device accepted.
struct SGfxDraw {
  D3DPRIMITIVETYPE eType = D3DPT_TRIANGLELIST;
  uint32_t dwPrimitives = 0;
  bool bIndexed = false;
  uint32_t dwStartVertex = 0;  // not indexed
  int32_t iBaseVertex = 0;     // indexed
  uint32_t dwMinIndex = 0;
  uint32_t dwVertices = 0;
  uint32_t dwStartIndex = 0;
  // The user-memory draws: stream 0 and the indices from caller memory.
  const void* pVertexData = nullptr;
  uint32_t dwVertexStride = 0;
  const void* pIndexData = nullptr;
  D3DFORMAT eIndexFormat = D3DFMT_INDEX16;
};

class IGfxFollower {
 public:
  virtual ~IGfxFollower() = default;
  // A resource, declaration or program of the device is going away.
  virtual void OnObjectGone(const CObjectBase* pObject) = 0;
  // A surface is about to be locked: what the follower drew into it must be in its image.
  virtual void OnBeforeLock(CSurface* pSurface) = 0;
  // One rectangle of a clear (already cut to the viewport and the scissor rectangle).
  virtual void OnClear(const RECT& area, uint32_t dwFlags, uint32_t dwColor, float fZ, uint32_t dwStencil) = 0;
  virtual void OnDraw(const SGfxDraw& draw) = 0;
  virtual void OnStretchRect(CSurface* pSource, const RECT& from, CSurface* pDest, const RECT& to,
                             uint32_t dwFilter) = 0;
  // The device copied pSource's image to pDest; the follower puts its own pixels there.
  virtual void OnGetRenderTargetData(CSurface* pSource, CSurface* pDest) = 0;
  virtual void OnPresent(CSurface* pBackBuffer, const D3DGAMMARAMP& gamma, uint32_t dwInterval) = 0;
  // The device now belongs to another thread: let go of what binds the follower to the
  // calling one.
  virtual void OnOwnerChange() = 0;
  // The pixels of a surface as the follower drew them, ARGB rows top first; false when
  // the follower holds no picture of it (the image is the picture then).
  virtual bool ReadSurface(CSurface* pSurface, std::vector<uint32_t>* pArgb) = 0;
};

// The follower of a device, or null.
IGfxFollower* DeviceFollower(CDevice* pDevice);
IGfxFollower* DeviceFollower(IGfxDevice* pDevice);

// The picture back end, as it hands itself to the headless device at start-up; the
// device knows no back end by name. Unregistered (or an entry null), a device draws
// headless and its presents go nowhere but the headless image.
struct SGfxPictureBackEnd {
  // A follower for a new device made for hWindow, or null: the device draws headless
  // (the back end says why on stderr when a picture was asked for and cannot start).
  std::unique_ptr<IGfxFollower> (*pfnCreateFollower)(HWND hWindow, const SGfxDeviceView& view) = nullptr;
  // A frame was presented, before the follower shows it.
  void (*pfnOnPresent)(CSurface* pBackBuffer, const D3DGAMMARAMP& gamma) = nullptr;
};

// Registers the picture back end for the devices made from now on and the presents of
// every device; returns the one registered before.
SGfxPictureBackEnd SetGfxPictureBackEnd(const SGfxPictureBackEnd& backEnd);

}  // namespace plat::gfx_internal
