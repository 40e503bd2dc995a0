// The programmable effect shader: an engine shader (library, variants, programs,
// constants) that draws display-list slots with one pass per render kind and the draw
// routine each kind needs. The game's effect shaders derive from it or wrap it in a
// shader decorator; the effect hub makes them with CreateZEB2EffectShader (or
// CreateShader<T> for a derived T) and gives one to each display list.
//
// Own parameters:
//   0 mW2V      4x4, vertex   the camera's view matrix
//   1 mV2E      float4 x 3    the camera-to-world matrix followed by the shader's matrix
//   2 envscale  float         the accessory's scale (1 without one)
//   3 vDDot     float4        the depth-fade constants of the main texture's id:
//                               ids 1, 2  (depth buffer z = f (d - n) / (d (f - n))):  d = x / (y - z)
//                               ids 3, 4  (z = d / f):                                  d = x z + y
//                               ids 5, 6  (z = (d - n) / (f - n)):                      d = x z + y
//                               ids 7, 8  (z = (1/n - 1/d) / (1/n - 1/f)):              d = 1 / (x - y z)
//                             z the sample, d the view depth, vDDot.zw = (n, f); with the
//                             main texture's second mode flag the sample is first mapped
//                             from the viewport's depth range [zmin, zmax] to [0, 1] (the
//                             factors absorb it); other ids give zeros
//   4 zbias     float         f / (f - n)
//   5 vDPort    float4        screen mapping to the main texture's rectangle:
//   6 vSPort    float4          u = ndc.x X + Z, v = ndc.y Y + W (texel centres)
//   7 bSPos     bool
//
// Draw routines by render kind: 6, 7 two textures; 8 to 13 two draws; 18, 19 the
// frame-buffer copy, one draw; 20 the frame-buffer copy, two passes (19 then 20); the
// others plain, or through the stencil when the frame has a stencil mask. A kind above
// 26, or one whose pass lacks a vertex or pixel program, draws nothing.
#pragma once

#include <cstdint>

#include "engine/effect/render/effect_primitive.h"
#include "engine/effect/render/effect_shader_interface.h"
#include "engine/render/camera_record.h"
#include "engine/render/scene_light_set.h"
#include "engine/shader/shader.h"
#include "engine/system/math_helpers.h"

namespace plat {
struct RECT;
}

namespace zeb2 {

class CDX9GraphicsDevice;
class CDX9Texture;
class IInputStream;

class CZEB2EffectShader : public IEffectShader, public CShader {
 public:
  enum : uint32_t {
    kParamW2V = 0,
    kParamV2E = 1,
    kParamEnvScale = 2,
    kParamDepthFade = 3,
    kParamZBias = 4,
    kParamMainPort = 5,
    kParamSecondPort = 6,
    kParamScreenPosition = 7,
    kParamCount = 8,
  };

  static constexpr uint32_t kLastRenderKind = 26;
  // The notification kind that hands the shader its accessory.
  static constexpr uint32_t kNotifyAccessory = 6;
  // Bit of the flag word: the slot being drawn has made its frame-buffer copy.
  static constexpr uint32_t kFlagFrameCopied = 0x1;
  // Second texture id whose copy is made at every Begin of kinds 18 to 20.
  static constexpr uint32_t kCopyEveryBegin = 2;
  // Lights of each group the frame's constants hold at most.
  static constexpr uint32_t kMaxFrameLights = 8;

  CZEB2EffectShader();
  ~CZEB2EffectShader() override;

  static const S_SHADER_PARAM_DESC* GetOwnParamDesc();

  using CShader::Begin;
  using CShader::End;

  // --- the effect shader ---
  // Clears the frame flags; keeps the camera, fog and extra word; attaches the frame's
  // lights (given, or the state manager's) with their directions in view space; begins
  // the shader (false when its programs cannot be used); no skinning, the effect
  // texture-stage block; the stencil mask and its first reference; the matrix, depth
  // fade, screen mapping and light constants; commits them.
  bool PrepareFrame(CDX9EffectRenderer* pRenderer, const S_CAMERA* pCamera, const S_EFFECT_FOG_BLOCK* pFog,
                    const S_SCENE_LIGHT_SET* pLights, uint32_t dwExtra, uint32_t dwStencilMask) override;
  // Puts the state manager's light set back, ends the pass and the shader's use, and
  // detaches its programs and blocks.
  void EndFrame(CDX9EffectRenderer* pRenderer) override;
  void Begin(CDX9EffectRenderer* pRenderer, uint32_t dwRenderKind) override;
  void End(CDX9EffectRenderer* pRenderer) override;
  int32_t AddRef() override;
  int32_t Release() override;

  // --- the engine shader ---
  // The destructor, then the block back to the shader's allocator.
  void Destroy() override;
  // False for a pass the library does not have or whose technique entry lacks a
  // vertex or a pixel program.
  bool SetPass(uint32_t uPass) override;
  // The technique, then the pass's texture inputs with the effect texture on the pass's
  // effect sampler (the second texture for kinds 18 to 20; the accessory's texture when
  // there is no main texture), then the constants (a pass with constants no block
  // provides first rebinds its programs in full).
  void CommitChanges() override;
  CShaderAccessory* FindAccessory(const char* pszName) override;
  // Kind 6: keeps a reference to the accessory (c, an engine object; a texture is
  // drawn with) and its data (b, a record whose annotation text may start with a
  // float), and sets envscale to that float or 1.0.
  void Notify(uintptr_t a, uintptr_t b, uintptr_t c) override;
  bool UpdateParameters() override;
  bool SetKey0(uint32_t uIndex) override;
  bool SetKey5(uint32_t uIndex) override;

  // --- what the owner sets ---
  // Keeps a reference to the texture (dropping the previous one), its id and its
  // rectangle given as left, top, right, bottom; without one the whole texture (1 x 1
  // without a texture) from 0, 0.
  void SetTexture(CDX9Texture* pTexture, uint32_t dwId, const plat::RECT* pRect, bool bFlag1, bool bFlag2);
  void SetSecondTexture(CDX9Texture* pTexture, uint32_t dwId, const plat::RECT* pRect, bool bFlag);
  // The matrix mV2E is followed by (identity until set).
  void SetMatrix(const S_MATRIX44& m) { m_mMatrix = m; }

  // For every pass, which passes' vertex (pixel) programs read a constant that no
  // parameter block provides (bit p for pass p).
  void RebuildConstantMapping();
  uint64_t GetVertexUnmappedMask() const { return m_qwVertexUnmapped; }
  uint64_t GetPixelUnmappedMask() const { return m_qwPixelUnmapped; }
  uint32_t GetVertexRegisterCount() const { return m_dwVertexRegisters; }
  uint32_t GetPixelRegisterCount() const { return m_dwPixelRegisters; }
  uint32_t GetFlags() const { return m_dwFrameFlags; }
  uint32_t GetStencilMask() const { return m_dwStencilMask; }
  uint32_t GetStencilReference() const { return m_dwStencilReference; }
  uint32_t GetExtra() const { return m_dwExtra; }
  uint32_t GetRenderKind() const { return m_dwRenderKind; }
  const S_CAMERA& GetFrameCamera() const { return m_Camera; }
  const S_EFFECT_FOG_BLOCK& GetFrameFog() const { return m_Fog; }
  const S_SCENE_LIGHT_SET& GetFrameLights() const { return m_FrameLights; }
  // The samplers the pass gives the effect texture and the second texture of a record.
  uint32_t GetEffectSampler() const;
  uint32_t GetSecondSampler() const;
  // The accessory's texture, or null.
  const S_DX9_GD_TEX_CTX* GetAccessoryTexture() const;

 private:
  struct S_TEXTURE_SLOT {
    CDX9Texture* pTexture = nullptr;  // one reference
    uint32_t dwId = 0;
    float afRect[4] = {0, 0, 1, 1};   // x, y, width, height
    bool abFlag[2] = {false, false};
  };

  static void DrawPlain(IEffectShader* pShader, CDX9EffectRenderer* pRenderer, const S_EFFECT_DRAW_RECORD& record);
  static void DrawStencil(IEffectShader* pShader, CDX9EffectRenderer* pRenderer, const S_EFFECT_DRAW_RECORD& record);
  static void DrawTwoTextures(IEffectShader* pShader, CDX9EffectRenderer* pRenderer,
                              const S_EFFECT_DRAW_RECORD& record);
  static void DrawTwice(IEffectShader* pShader, CDX9EffectRenderer* pRenderer, const S_EFFECT_DRAW_RECORD& record);
  static void DrawFrameBuffer(IEffectShader* pShader, CDX9EffectRenderer* pRenderer,
                              const S_EFFECT_DRAW_RECORD& record);
  static void DrawFrameBufferTwoPasses(IEffectShader* pShader, CDX9EffectRenderer* pRenderer,
                                       const S_EFFECT_DRAW_RECORD& record);

  void SetTextureSlot(S_TEXTURE_SLOT* pSlot, CDX9Texture* pTexture, uint32_t dwId, const plat::RECT* pRect);
  // Whether a pass exists and has both programs.
  bool PassHasPrograms(uint32_t uPass) const;
  // The texture of a record's second sampler: (index + 1) of its set, or the accessory's.
  const S_DX9_GD_TEX_CTX* SecondRecordTexture(CDX9EffectRenderer* pRenderer, const S_EFFECT_DRAW_RECORD& record) const;
  // Switches to another pass of the same frame and commits; false when it has no programs.
  bool SwitchPass(uint32_t uPass);
  void BuildFrameLights(const S_SCENE_LIGHT_SET* pSource);
  void UploadFrameConstants();
  void CopyFrameBuffer();

  S_TEXTURE_SLOT m_Main;
  S_TEXTURE_SLOT m_Second;
  CResource* m_pAccessory = nullptr;  // one reference
  const void* m_pAccessoryData = nullptr;
  uint32_t m_dwFrameFlags = 0;
  uint32_t m_dwStencilMask = 0;
  uint32_t m_dwStencilReference = 0;
  uint32_t m_dwRenderKind = 0;
  uint32_t m_dwExtra = 0;
  S_CAMERA m_Camera{};
  S_EFFECT_FOG_BLOCK m_Fog{};
  // The frame's lights: the source set with its light records copied into the arrays
  // below, directions in view space, up to the pass's counts.
  S_SCENE_LIGHT_SET m_FrameLights{};
  const S_SCENE_LIGHT_SET* m_pPreviousLights = nullptr;
  bool m_bReplacedLights = false;
  S_VECTOR4 m_avLightRecords[kLightGroupCount][kMaxFrameLights * 6] = {};
  // Storage of parameters 0 and 1, the shader's matrix and the view last sent.
  S_MATRIX44 m_mW2V;
  S_VECTOR4 m_avV2E[3] = {};
  S_MATRIX44 m_mMatrix;
  S_MATRIX44 m_mCachedView;
  uint32_t m_dwVertexRegisters = 0;
  uint32_t m_dwPixelRegisters = 0;
  uint64_t m_qwVertexUnmapped = 0;
  uint64_t m_qwPixelUnmapped = 0;
};

// A programmable effect shader from the library in the stream: CreateShader of the
// class (decorated when the library lists accessories) with its constant mapping
// built. Null when the library cannot be read or used.
CZEB2EffectShader* CreateZEB2EffectShader(CDX9GraphicsDevice* pDevice, IInputStream* pStream);

// The texture-stage block of effect vertices (26 words): two extra textures, entries 0
// and 1 of the bound set, on the pass's stage codes 0x80 and 0x81. The effect shader
// selects it at every frame; the game's effect shaders at every commit.
const S_SHADER_INPUT_DESC& GetEffectInputDesc();

// The constant cache of a parameter block: stores the matrix in parameter n's bound
// storage and sets bit n of the block's dirty mask, unless the stored matrix equals it
// (or n has no storage for a matrix). True when it changed.
bool SetMatrixIfChanged(CShaderParamBlock* pBlock, uint32_t n, const S_MATRIX44& m);

}  // namespace zeb2
