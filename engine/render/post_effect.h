// The kit every screen-space post effect shares: the shared quad vertex programs, the
// base of the effects' pixel programs, the render states a pass saves and restores,
// the capture of the scene into an effect's own texture, the mapping of a source
// rectangle onto a destination and the choice of render-target formats.
//
// An effect's capture pushes a target set (its capture surface with the current depth
// surface) and clears it; the scene is then drawn into the capture texture. Its render
// pops that set again, so the remembered final destination is current, and draws the
// effect there. Main thread only, between the device's begin and end of the scene.
#pragma once

#include <cstdint>

#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/system/memory_allocator.h"
#include "engine/render/post_effect_programs.h"
#include "engine/system/resource.h"

namespace zeb2 {

// Format code meaning "no usable format".
constexpr uint32_t kPostEffectNoFormat = 37;
// Engine format codes the effects ask for: 8-bit RGBA (0, else 1) and 16-bit
// floating-point RGBA (3).
constexpr uint32_t kPostEffectFormatRGBA8 = 9;
constexpr uint32_t kPostEffectFormatRGBA16F = 12;
// Clear flags 15 (the colour bit among them) as the passes pass them.
constexpr uint32_t kPostEffectPassClearFlags = 15;

// Sampler settings the effects give the textures they read.
constexpr uint16_t kPostAddressClamp = 0x11;     // U and V clamp
constexpr uint16_t kPostFilterLinear = 0x011;    // linear magnification and minification, no mip
constexpr uint16_t kPostFilterPoint = 0x000;     // point, no mip

// Creates an engine object in memory from an allocator; null when there is none.
template <class T>
T* NewInAllocator(IMemoryAllocator* pAllocator) {
  if (pAllocator == nullptr) return nullptr;
  void* pMemory = pAllocator->CallocAligned(sizeof(T), alignof(T));
  return pMemory != nullptr ? new (pMemory) T() : nullptr;
}

// Drops one reference of a shared engine object (under the system's resource lock)
// and clears the pointer.
template <class T>
void ReleaseShared(T*& pObject) {
  if (pObject != nullptr) CDX9System::ReleaseResource(pObject);
  pObject = nullptr;
}

// Makes pSlot hold one reference to pObject (nothing for null), releasing the one it
// held; a slot that already holds pObject is left as it is.
template <class T>
void HoldShared(T*& pSlot, T* pObject) {
  if (pObject == pSlot) return;
  CDX9System::AddRefResource(pObject);
  ReleaseShared(pSlot);
  pSlot = pObject;
}

// Base of the effects and their passes: the device they draw with (one reference,
// released last; the front objects the game holds draw through their implementation
// and keep none) and the allocator they came from, to which Destroy returns them.
class CPostEffectObject : public CResource {
 public:
  void Destroy() override;

 protected:
  CPostEffectObject() = default;
  ~CPostEffectObject() override;

  // A new T from pAllocator holding one reference to pDevice; null without a device
  // or allocator, or when the memory runs out.
  template <class T>
  static T* NewOnDevice(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator) {
    if (pDevice == nullptr) return nullptr;
    T* pObject = NewInAllocator<T>(pAllocator);
    if (pObject == nullptr) return nullptr;
    CPostEffectObject* pBase = pObject;
    pBase->m_pAllocator = pAllocator;
    CDX9System::AddRefResource(pDevice);
    pBase->m_pDevice = pDevice;
    return pObject;
  }

  CDX9GraphicsDevice* m_pDevice = nullptr;  // one reference
  IMemoryAllocator* m_pAllocator = nullptr;
};

// The shared program that draws a screen-aligned quad. One instance per device and
// class, reference counted; GetShared creates it on first use.
class CPostEffectVS : public CResource {
 public:
  static constexpr uint32_t kVertexStride = 24;
  static constexpr uint32_t kStreamSize = 4 * kVertexStride;

  // The device's instance with one more reference; null when creation fails.
  static CPostEffectVS* GetShared(IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice);

  CPostEffectVS() = default;
  // Removes the object from the shared slot and frees it.
  void Destroy() override;

  // Draws the quad over the current colour target, shifted by whole pixels
  // (fOffsetX, fOffsetY) plus the half-pixel that maps texel centres onto pixel
  // centres, with texture coordinates spanning uv. Nothing is drawn without a
  // current colour target.
  void DrawQuad(float fOffsetX, float fOffsetY, const S_DX9_UVRECT& uv);
  void DrawRect(const S_DX9_UVRECT& uv) { DrawQuad(0.0f, 0.0f, uv); }
  void DrawUV(float fLeft, float fTop, float fRight, float fBottom) {
    DrawQuad(0.0f, 0.0f, S_DX9_UVRECT{fLeft, fTop, fRight, fBottom});
  }

  CDX9HLVertexShader* GetProgram() const { return m_pProgram; }
  CDX9GraphicsDevice* GetDevice() const { return m_pDevice; }

 protected:
  ~CPostEffectVS() override;

  // Constants beyond the offset and the texture parameters (none here).
  virtual void SetExtraConstants() {}
  // Builds the stream, declaration, program and handles; false on any failure.
  bool Build(CDX9GraphicsDevice* pDevice, const S_POST_PROGRAM& program);
  // Creation shared with the 16-point class: the slot's object or a new one.
  template <class T>
  static T* GetSharedIn(CPostEffectVS** ppSlot, IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice,
                        const S_POST_PROGRAM& program);

  CDX9GraphicsDevice* m_pDevice = nullptr;  // one reference
  IMemoryAllocator* m_pAllocator = nullptr;
  CDX9VertexStream* m_pStream = nullptr;
  CDX9VertexDeclaration* m_pDecl = nullptr;
  CDX9HLVertexShader* m_pProgram = nullptr;
  plat::ConstantHandle m_hPosOffset = nullptr;
  plat::ConstantHandle m_hTexParam = nullptr;
  // The shared slot this object occupies, cleared when it goes.
  CPostEffectVS** m_ppSlot = nullptr;
};

// The quad program with four more texture coordinates at the corners of a square of
// half-size g_vecTexScale around the main one.
class CPostEffectVS_16Point final : public CPostEffectVS {
 public:
  static CPostEffectVS_16Point* GetShared(IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice);

  // The half-size of the corner square, in texture units; sent with every draw.
  void SetTexScale(float fU, float fV) {
    m_fTexScale[0] = fU;
    m_fTexScale[1] = fV;
  }

 private:
  friend class CPostEffectVS;
  ~CPostEffectVS_16Point() override = default;
  void SetExtraConstants() override;

  plat::ConstantHandle m_hTexScale = nullptr;
  float m_fTexScale[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Base of the effects' pixel programs: the program and the handles its class names.
class CPostEffectPixelShaderBase : public CPostEffectObject {
 public:
  // Creates the program once; false when it cannot be made.
  bool Create(CDX9GraphicsDevice* pDevice, const S_POST_PROGRAM& program);
  // Binds it.
  void Apply(CDX9GraphicsDevice* pDevice) const;
  CDX9HLPixelShader* GetProgram() const { return m_pProgram; }

  // The handle of a constant, null when the program has none of that name.
  plat::ConstantHandle Handle(const char* pName) const;

  // Creates a program object of class T from the allocator with its program; null
  // (nothing left behind) on failure, including a handle T requires but lacks.
  template <class T>
  static T* Make(IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice, const S_POST_PROGRAM& program) {
    T* pObject = NewInAllocator<T>(pAllocator);
    if (pObject == nullptr) return nullptr;
    pObject->m_pAllocator = pAllocator;
    CPostEffectPixelShaderBase* pBase = pObject;
    if (!pBase->Create(pDevice, program) || !pBase->FetchHandles()) {
      pObject->Destroy();
      return nullptr;
    }
    return pObject;
  }

  CPostEffectPixelShaderBase() = default;

 protected:
  ~CPostEffectPixelShaderBase() override;
  // Looks up the constants the class needs; false when one is missing.
  virtual bool FetchHandles() { return true; }

  CDX9HLPixelShader* m_pProgram = nullptr;
};

// A pixel program that needs a fixed list of constants (TNames::kNames, null entries
// ignored); its creation fails when one of them is missing.
template <class TNames>
class CPostEffectShaderWith final : public CPostEffectPixelShaderBase {
 protected:
  bool FetchHandles() override {
    for (const char* pName : TNames::kNames) {
      if (pName != nullptr && Handle(pName) == nullptr) return false;
    }
    return true;
  }
};

// Render states one post-effect pass saves and puts back.
struct S_POST_EFFECT_STATES {
  uint8_t byAlphaBlend;
  uint8_t byAlphaTest;
  uint32_t dwBlendMode;
  uint32_t dwAlphaFunc;
  uint32_t dwAlphaRef;
  uint8_t byZWrite;
  uint8_t byZEnable;
};

void SaveBlendStates(CDX9GraphicsDevice* pDevice, S_POST_EFFECT_STATES* pStates);
void SaveDepthStates(CDX9GraphicsDevice* pDevice, S_POST_EFFECT_STATES* pStates);
void DisableBlending(CDX9GraphicsDevice* pDevice);
// Depth writes off; depth testing off too unless the current targets have no depth.
void DisableDepth(CDX9GraphicsDevice* pDevice);
void RestoreBlendStates(CDX9GraphicsDevice* pDevice, const S_POST_EFFECT_STATES& states);
void RestoreDepthStates(CDX9GraphicsDevice* pDevice, const S_POST_EFFECT_STATES& states);
// What a render does around its passes: saves the blend and depth states, then turns
// blending and depth off; RestorePassStates puts back blend, then depth.
void SaveAndDisablePassStates(CDX9GraphicsDevice* pDevice, S_POST_EFFECT_STATES* pStates);
void RestorePassStates(CDX9GraphicsDevice* pDevice, const S_POST_EFFECT_STATES& states);

// UV rectangle that maps a source rectangle (pixels of the source texture; null for
// all of it) onto a destination rectangle (pixels of the destination; null for all of
// it). False, with nothing written, when a texture or the output is missing or a
// texture has no size.
bool ComputeUVRect(const S_DX9_GD_TEX_CTX* pSource, const plat::RECT* pSourceRect,
                   const S_DX9_GD_TEX_CTX* pDest, const plat::RECT* pDestRect, S_DX9_UVRECT* pOut);

// The usable format code for textures (FindTextureFormat) or render-target textures
// (FindRenderTargetFormat) of the given code, with the fallbacks 9..13 -> code - 9,
// 16..18 -> code - 10 and 0 -> 1; kPostEffectNoFormat when none works.
uint32_t FindTextureFormat(CDX9GraphicsDevice* pDevice, uint32_t uFormatCode);
uint32_t FindRenderTargetFormat(CDX9GraphicsDevice* pDevice, uint32_t uFormatCode);

// Pushes pSurface (with the current depth surface) and clears it with flags 15,
// colour 0, depth 1, stencil 0, as every pass target is prepared. True only when the
// set was pushed and cleared; a set pushed but not cleared is popped again.
bool PushClearedSurface(CDX9GraphicsDevice* pDevice, CDX9Surface* pSurface);

// Sets clamp addressing and the given filter (no mip filter) on a texture entry.
void SetPostSampler(S_DX9_GD_TEX_CTX* pEntry, uint16_t wFilter);
// Sets the sampler of a texture entry as SetPostSampler does and binds it to a stage.
void BindPostTexture(CDX9GraphicsDevice* pDevice, uint32_t uStage, S_DX9_GD_TEX_CTX* pEntry, uint16_t wFilter);

// The capture half of every effect: remembers the current colour target as the final
// destination and pushes (and clears) pCapture with the current depth surface.
// Returns whether the set was pushed (*pbPushed), separately from whether the clear
// worked (the result), so that the render pops only what the capture pushed.
class CPostEffectCapture {
 public:
  bool Begin(CDX9GraphicsDevice* pDevice, CDX9Surface* pCapture, CDX9Surface* pSecond, uint32_t dwFlags,
             uint32_t dwRGBA, float fDepth, uint32_t dwStencil);
  // Pops the capture's target set when the capture pushed it and it is still the top
  // set; false otherwise (nothing popped).
  bool End(CDX9GraphicsDevice* pDevice);
  // The colour target current when the capture began (one reference while held).
  CDX9Surface* GetFinalDestination() const { return m_pFinal; }
  bool IsPushed() const { return m_pPushedSet != nullptr; }
  // Whether the capture's set is the device's current set (what End would pop).
  bool IsCurrent(const CDX9GraphicsDevice* pDevice) const;
  void Reset();
  ~CPostEffectCapture() { Reset(); }

 private:
  CDX9Surface* m_pFinal = nullptr;
  CDX9Surface* m_pCapture = nullptr;                  // compared only
  const S_DX9_GD_TARGET_SET* m_pPushedSet = nullptr;  // the frame the capture pushed
};

// Base of the effects that capture the scene into one render-target texture the game
// gives them and draw it back with the shared quad program.
class CPostEffectTextureCapture : public CPostEffectObject {
 public:
  // The render-target texture the scene is captured into; one reference is kept, the
  // previous one released.
  void SetCaptureTexture(CDX9Texture* pTexture) { HoldShared(m_pTexture, pTexture); }
  CDX9Texture* GetCaptureTexture() const { return m_pTexture; }
  // Pushes and clears the capture texture with the current depth surface; false
  // without a capture texture or when the targets could not be pushed.
  bool BeginCapture(uint32_t dwFlags, uint32_t dwRGBA, float fDepth, uint32_t dwStencil);

 protected:
  CPostEffectTextureCapture() = default;
  ~CPostEffectTextureCapture() override;
  // Pops the capture targets; false (nothing popped) without a capture texture or when
  // the capture's targets are not the current set.
  bool EndCapture();
  // Draws the quad over the whole current target with the bound program and texture,
  // blending and depth off, then unbinds stage 0 and restores the states.
  void DrawFullScreen();

  CDX9Texture* m_pTexture = nullptr;  // one reference
  CPostEffectVS* m_pVS = nullptr;
  CPostEffectCapture m_Capture;  // holds the final destination
};

}  // namespace zeb2
