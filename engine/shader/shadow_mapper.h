// The shadow mapper: one shadow map per frame. It fits the light's view and
// projection around what the camera sees and around the casters that can throw a
// shadow onto it, sets the device up while the casters are drawn into the map, and
// hands the receivers' shaders the matrix and sizes they look the map up with.
//
// Frame order: SetDirectionalLight (or SetLight) with the camera; AddReceiver for
// each receiver; ComputeLightSpace; BeginCasters, then the caster test for each
// candidate; FitProjection; the pass (BindPass ... UnbindPass, casters drawn with
// CShadowMapShader); SetReceiverParameters for the scene that draws the receivers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/render/camera_record.h"
#include "engine/system/math_helpers.h"
#include "engine/shader/shadow_provider.h"
#include "engine/shader/view_volume.h"

namespace zeb2 {

class CDX9GraphicsDevice;
class CDX9Surface;
class CDX9Texture;
class CShaderParamBlock;
class CShaderStateManager;
class IMemoryAllocator;
struct S_SHADER_PARAM_DESC;

// Per-frame scratch memory owned by the caller (the battle's frame stack). The
// mapper takes its receiver list and caster points from it; the caller gives the
// memory back after the fit.
class IShadowFrameStack {
 public:
  // cbSize bytes aligned to cbAlignment, or null when the stack is full.
  virtual void* Take(size_t cbSize, size_t cbAlignment) = 0;

 protected:
  ~IShadowFrameStack() = default;
};

// What the mapper reads of the scene's light record when it sets the receivers'
// parameters: its first word (bit 10: rebuild the depth plane) and its type word.
struct S_SHADOW_RECEIVER_LIGHT {
  uint32_t dwFirstWord;
  uint32_t dwType;
};

class CShadowMapper : public CShadowProvider {
 public:
  enum : uint32_t {
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightSpot = 3,
  };
  // Texture classes of the map.
  static constexpr uint32_t kClassColor = 0;
  static constexpr uint32_t kClassFloat = 3;
  static constexpr uint32_t kClassDepth = 5;
  static constexpr uint32_t kClassNone = 0x7FFFFFFF;
  static constexpr uint32_t kReceiverCapacity = 256;
  static constexpr uint32_t kLightRecordFloats = 24;
  // Clear colour of a colour map: white, alpha 0 (red first in memory).
  static constexpr uint32_t kClearColor = 0x00FFFFFFu;

  using PFN_CASTER_TEST = bool (*)(CShadowMapper* pMapper, const S_BOUND_BOX& caster);

  // The description of the block that travels with a mapper: one float4, the bias.
  static const S_SHADER_PARAM_DESC* GetParamDesc();
  // A T (a CShadowMapper or derived) and its parameter block in one allocation from
  // pAllocator; null when the memory cannot be had.
  template <class T>
  static T* Create(IMemoryAllocator* pAllocator);

  CShadowMapper(IMemoryAllocator* pAllocator, CShaderParamBlock* pParamBlock);

  // --- virtual operations, in slot order ---------------------------------------------
  ~CShadowMapper() override;
  // Runs the destructor and returns the memory to the mapper's allocator.
  void Destroy() override;
  // Takes the map texture (and the surface used with it: the depth surface of a
  // colour map, a colour surface of a depth map), keeping references.
  virtual bool SetTarget(CDX9Texture* pTexture, CDX9Surface* pCompanion, uint32_t dwUnused);
  // Light view and the receivers' bound (or extents); forgets the receiver list.
  virtual void ComputeLightSpace();
  // Builds the light view-projection from the bounds; a degenerate fit keeps the old one.
  virtual void FitProjection();
  // The caster test of the light kind, or null.
  virtual PFN_CASTER_TEST GetCasterTest(uint32_t dwLightKind, IShadowFrameStack* pStack, uint32_t dwCasterCount);
  // Targets and states for the pass; false when it cannot be drawn.
  virtual bool BeginPass(CDX9GraphicsDevice* pDevice, uint32_t dwPass);
  // Restores what BeginPass changed and pops its targets.
  virtual void EndPass(CDX9GraphicsDevice* pDevice);
  // The receivers' lookup parameters into the manager's global parameters. pLight:
  // the scene's light record, or null when it has none.
  virtual void SetReceiverParameters(CShaderStateManager* pManager, const S_SHADOW_RECEIVER_LIGHT* pLight);

  // --- the shadow provider ------------------------------------------------------------
  // Puts the shadow map into the shader's shadow texture slot.
  void BindShader(CShader* pShader) override;
  const S_DX9_GD_TEX_CTX* GetShadowTexture() const override;

  // --- per-frame input --------------------------------------------------------------------
  // Light kind 1 with the 32-byte light record (direction, one more vector) and the
  // camera; then the basis and the receiver list.
  bool SetDirectionalLight(const S_VECTOR4 avLight[2], const S_CAMERA& camera, IShadowFrameStack* pStack);
  // Any light kind with its 24-float record (see the light record layout below).
  bool SetLight(uint32_t dwKind, const float afRecord[kLightRecordFloats], const S_CAMERA& camera,
                IShadowFrameStack* pStack);
  // Empties the receivers' bound and takes a list of 256 receivers from the stack;
  // false (and no list) when the stack is full.
  bool BeginReceivers(IShadowFrameStack* pStack);
  // False when the list is full or was never taken; the box must live until
  // ComputeLightSpace.
  bool AddReceiver(const S_BOUND_BOX* pBound);
  // Empties the casters' bound and extents and takes the caster test for the frame;
  // true when there is one.
  bool BeginCasters(IShadowFrameStack* pStack);
  // The frame's caster test on one caster: false without a test.
  bool TestCaster(const S_BOUND_BOX& caster);
  void SetBasisSize(float fSize);
  // Bias inputs and the inverted flag; rewrites the bias vector (parameter 0).
  void SetBias(float fScale, float fOffset, bool bInverted);
  void SetClearFlags(uint32_t dwFlags) { m_dwClearFlags = dwFlags; }
  void SetExtraResource(CResource* pResource);
  void SetTextureScale(float fScale) { m_fTextureScale = fScale; }

  // --- the scene's binding of the pass ------------------------------------------------------
  // The first binding begins the pass; the nesting count is raised and the mapper
  // named current only when it succeeded. The last unbinding ends it.
  bool BindPass(CDX9GraphicsDevice* pDevice, uint32_t dwPass);
  void UnbindPass(CDX9GraphicsDevice* pDevice);
  // The mapper whose pass runs (what the shadow-map shader draws for), or null.
  static CShadowMapper* GetCurrent();
  // The word that names it; tests and the game may point a mapper elsewhere.
  static CShadowMapper** GetCurrentSlotDefault();
  void SetCurrentSlot(CShadowMapper** ppSlot) { m_ppCurrentSlot = ppSlot; }

  // --- what the shaders, the scene and tests read --------------------------------------------
  uint32_t GetTextureClass() const { return m_dwTextureClass; }
  bool IsDepthTexture() const { return m_bDepthTexture; }
  uint32_t GetPassNesting() const { return m_dwPassNesting; }
  uint32_t GetLightKind() const { return m_dwLightKind; }
  CShaderParamBlock* GetParamBlock() const { return m_pParamBlock; }
  CDX9Texture* GetTexture() const { return m_pTexture; }
  CDX9Surface* GetCompanionSurface() const { return m_pCompanion; }
  const S_MATRIX44& GetLightViewProjection() const { return m_mLightViewProjection; }
  const S_MATRIX44& GetLightView() const { return m_mLightView; }
  const S_MATRIX44& GetTextureMatrix() const { return m_mTextureMatrix; }
  const S_AABB& GetReceiverBound() const { return m_ReceiverBound; }
  const S_AABB& GetCasterBound() const { return m_CasterBound; }
  const S_FRUSTUM_EXTENTS& GetReceiverExtents() const { return m_ReceiverExtents; }
  const S_FRUSTUM_EXTENTS& GetCasterExtents() const { return m_CasterExtents; }
  float GetNearestCasterDepth() const { return m_fNearestCaster; }
  const S_VECTOR4* GetBasis() const { return m_avBasis; }
  const S_VECTOR4* GetProjectedBasis() const { return m_avProjectedBasis; }
  uint32_t GetReceiverCount() const { return m_dwReceiverCount; }
  const S_CAMERA& GetCamera() const { return m_Camera; }
  const float* GetLightRecord() const { return m_afLight; }

  // The caster tests of the three light kinds.
  static bool TestCasterDirectional(CShadowMapper* pMapper, const S_BOUND_BOX& caster);
  static bool TestCasterPoint(CShadowMapper* pMapper, const S_BOUND_BOX& caster);
  static bool TestCasterSpot(CShadowMapper* pMapper, const S_BOUND_BOX& caster);

  // The texture class of an engine format code.
  static uint32_t ClassifyFormat(uint32_t dwFormatCode);

 protected:
  // Light record: directional: direction in floats 0-3; point: position 0-3, squared
  // range 15; spot: position 0-3, direction 4-7, squared range 19, cone half-angle 22.
  const S_VECTOR4& LightPosition() const { return *reinterpret_cast<const S_VECTOR4*>(&m_afLight[0]); }
  S_VECTOR4 LightVector(uint32_t i) const { return {m_afLight[4 * i], m_afLight[4 * i + 1], m_afLight[4 * i + 2], m_afLight[4 * i + 3]}; }
  float LightRangeSquared() const { return m_dwLightKind == kLightSpot ? m_afLight[19] : m_afLight[15]; }
  float SpotHalfAngle() const { return m_afLight[22]; }

  // The base class's forms of the three light-space steps, which the derived mapper
  // falls back to.
  void ComputeLightSpaceUniform();
  void FitProjectionUniform();
  void ComputeDirectional();
  void ComputePointOrSpot(bool bSpot);
  void FitDirectional();
  void FitPointOrSpot();
  // The world bound of every receiver.
  S_AABB ReceiverWorldBound() const;
  void ForgetReceivers() {
    m_ppReceivers = nullptr;
    m_dwReceiverCount = 0;
    m_dwReceiverCapacity = 0;
  }
  bool SetLightCommon(uint32_t dwKind, const S_CAMERA& camera, IShadowFrameStack* pStack);

  uint32_t m_dwClearFlags = 0x38;  // colour, depth and stencil (device clear flags)
  uint32_t m_dwPassNesting = 0;
  uint32_t m_dwPassCount = 1;
  uint32_t m_dwTextureClass = kClassNone;
  S_MATRIX44 m_mLightViewProjection;
  S_VECTOR4 m_vBasisOrigin = {0, 0, 0, 1};
  S_VECTOR4 m_avBasis[3] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}};
  S_VECTOR4 m_avProjectedBasis[3] = {};
  float m_fBasisSize = 1.0f;
  float m_fBasisSpare = 0.0f;
  float m_fTextureScale = 1.0f;
  float m_fTextureSpare = 0.0f;
  uint32_t m_adwSpare[2] = {};
  PFN_CASTER_TEST m_pfnCasterTest = nullptr;
  const S_BOUND_BOX** m_ppReceivers = nullptr;
  uint32_t m_dwReceiverCount = 0;
  uint32_t m_dwReceiverCapacity = 0;
  CShaderParamBlock* m_pParamBlock = nullptr;
  CResource* m_pExtra = nullptr;
  IMemoryAllocator* m_pAllocator = nullptr;
  CDX9Texture* m_pTexture = nullptr;     // one reference
  CDX9Surface* m_pCompanion = nullptr;   // one reference
  CDX9Texture* m_pSizeSource = nullptr;  // one reference: the texture the receivers' sizes come from
  uint32_t m_dwLightKind = kLightDirectional;
  float m_afLight[kLightRecordFloats] = {};
  S_CAMERA m_Camera{};
  S_MATRIX44 m_mLightView;
  S_AABB m_ReceiverBound;
  S_AABB m_CasterBound;
  S_FRUSTUM_EXTENTS m_CasterExtents;
  S_FRUSTUM_EXTENTS m_ReceiverExtents;
  float m_fSpotCos = 0.0f;
  float m_fNearestCaster = 0.0f;
  // Device state a depth-map pass changes.
  float m_fSavedSlopeBias = 0.0f;
  float m_fSavedDepthBias = 0.0f;
  uint32_t m_dwSavedAlphaFunc = 0;
  uint32_t m_dwSavedAlphaRef = 0;
  bool m_bSavedDepthBiasEnable = false;
  bool m_bSavedColorWrite = true;
  bool m_bSavedAlphaWrite = true;
  bool m_bDepthTexture = false;
  bool m_bInvertedBias = false;
  bool m_bPassPushed = false;  // BeginPass pushed a target set that EndPass pops
  float m_fBiasScale = 0.0f;
  float m_fBiasOffset = 0.0f;
  S_MATRIX44 m_mTextureMatrix;
  CShadowMapper** m_ppCurrentSlot = nullptr;
};

}  // namespace zeb2

#include <new>

#include "engine/system/memory_allocator.h"
#include "engine/shader/shader_param_block.h"

namespace zeb2 {

template <class T>
T* CShadowMapper::Create(IMemoryAllocator* pAllocator) {
  if (pAllocator == nullptr) return nullptr;
  constexpr size_t cbObject = (sizeof(T) + 15) & ~size_t{15};
  const size_t cbBlock = CShaderParamBlock::GetSize(GetParamDesc());
  void* pMemory = pAllocator->CallocAligned(cbObject + cbBlock, 16);
  if (pMemory == nullptr) return nullptr;
  CShaderParamBlock* pBlock = CShaderParamBlock::Construct(static_cast<uint8_t*>(pMemory) + cbObject, GetParamDesc());
  return new (pMemory) T(pAllocator, pBlock);
}

}  // namespace zeb2
