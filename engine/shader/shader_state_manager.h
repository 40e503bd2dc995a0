// The one object through which every shader reaches the device's programs and
// constants. It owns the parameters all shaders share (transforms and the bone
// palette, material colours, lights, fog, camera values and the global
// switches), knows the current shader, the current vertex and pixel programs and
// the scene's lights, and sends what changed when a shader commits.
//
// One manager exists per program, reached through a global pointer; every shader
// holds a reference to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"
#include "engine/system/resource.h"
#include "engine/render/scene_light_set.h"
#include "engine/shader/shader_param_block.h"

namespace zeb2 {

class CDX9GraphicsDevice;
class CShader;
class CShaderFile;
class IMemoryAllocator;

class CShaderStateManager final : public CResource {
 public:
  // Blocks, by slot. The first six are the manager's own global blocks; the last
  // three belong to the current shader (SetBlock).
  enum : uint32_t {
    kBlockTransform = 0,
    kBlockMaterial = 1,
    kBlockLighting = 2,
    kBlockCamera = 3,
    kBlockSwitch = 4,  // the global switches; only those the library names are active
    kBlockLightRecord = 5,
    kBlockOwn = 6,
    kBlockShared0 = 7,
    kBlockShared1 = 8,
    kBlockCount = 9,
  };

  // Parameters of the transform block.
  enum : uint32_t {
    kTransformML2W = 0,  // bone palette: 192 float4, three rows per matrix
    kTransformMW2P = 1,
    kTransformMW2S = 2,  // two matrices
    kTransformMP2S = 3,  // two matrices
  };
  // Parameters of the material block.
  enum : uint32_t {
    kMaterialCDiff = 0,
    kMaterialCAmb = 1,
    kMaterialCSpec = 2,
    kMaterialCEmis = 3,
    kMaterialVDiffSrc = 4,
    kMaterialVMatSrc = 5,
    kMaterialBSpec = 6,
  };
  // Parameters of the lighting block. The six light arrays are sent by the
  // manager itself (UpdateLighting).
  enum : uint32_t {
    kLightingAmbLit = 0,
    kLightingFog = 1,
    kLightingCFog = 2,
    kLightingLitDir = 3,
    kLightingLitPos = 4,
    kLightingLitCol = 5,
    kLightingLitAmb = 6,
    kLightingLitAtt = 7,
    kLightingLitCos = 8,
  };
  // Parameters of the camera block.
  enum : uint32_t {
    kCameraVEye = 0,
    kCameraVCamD = 1,
  };
  // Parameters of the light-record block: the records of each light group, bound
  // to the scene's memory only to track which lights changed.
  enum : uint32_t {
    kLightRecordDirLit = 0,
    kLightRecordPointLit = 1,
    kLightRecordSpotLit = 2,
    kLightRecordHemiLit = 3,
    kLightRecordMainLit = 4,
  };
  // Global switches, by index (bit i of a library's global switch mask).
  enum : uint32_t {
    kSwitchML2P = 0,
    kSwitchML2WT = 1,
    kSwitchBSkin = 2,
    kSwitchNBLoop = 3,
    kSwitchWMask = 4,
    kSwitchNStageNum = 5,
    kSwitchTexIdx = 6,
    kSwitchTexBlend = 7,
    kSwitchVSpMap = 8,
    kSwitchVSAMap = 9,
    kSwitchBSM = 10,
    kSwitchBMatIdx = 11,
    kSwitchBNN = 12,
    kSwitchVCtrl = 13,
    kSwitchTxTrs01 = 14,
    kSwitchTxTrs23 = 15,
    kSwitchTxTrs45 = 16,
    kSwitchTxTrs67 = 17,
    kSwitchNDirLit = 18,
    kSwitchNPtLit = 19,
    kSwitchNSpotLit = 20,
    kSwitchNHemiLit = 21,
    kSwitchNSSLoop = 22,
    kSwitchJitter = 23,
    kSwitchScat = 24,
    kSwitchSdplane = 25,
    kSwitchScSM = 26,
    kSwitchScSM2 = 27,
    kSwitchVLPlane = 28,
    kSwitchVTimer = 29,
    kSwitchVS2VZ = 30,
    kSwitchVSMDF = 31,
    kSwitchVSMOf = 32,
    kSwitchCount = 33,
  };

  // Main light groups (SetMainLightGroup): the count switch of the main group
  // leaves its first light out.
  enum : uint32_t {
    kMainLightNone = 0,
    kMainLightDirectional = 1,
    kMainLightPoint = 2,
    kMainLightSpot = 3,
  };

  // Sizes of the light arrays and of the buffer they are built in.
  static constexpr uint32_t kLightBuildCapacity = 32;
  static constexpr uint32_t kPaletteRows = 192;
  static constexpr uint32_t kPaletteMatrices = kPaletteRows / 3;
  static constexpr uint32_t kTexBlendRows = 21;
  static constexpr uint32_t kChannelCodePairs = 8;
  // Bytes of the texture-input description SetChannelCodes reads.
  static constexpr uint32_t kInputDescriptionSize = 104;

  // The existing manager with a new reference, or a new one from pAllocator (the
  // device's allocator when null). Null without a device or when allocation fails.
  static CShaderStateManager* GetOrCreate(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator);
  // The current manager, or null; no reference is taken.
  static CShaderStateManager* Get();

  // Releases the device, frees the block and clears the global pointer when it
  // names this manager.
  void Destroy() override;
  // One more reference (under the engine's resource lock); Release drops one.
  int32_t AddRef();

  CDX9GraphicsDevice* GetDevice() const { return m_pDevice; }

  // --- the current shader and programs ---------------------------------------------
  // Attaches the shader's own and shared blocks and the global switch mask of its
  // library; null detaches them. Nothing happens when s is already current.
  void SetCurrentShader(CShader* pShader);
  CShader* GetCurrentShader() const { return m_pShader; }
  // The same with the shader's parts given directly (what SetCurrentShader does
  // after reading them from the shader).
  void SetCurrentShaderBlocks(CShader* pShader, CShaderParamBlock* pOwn, CShaderParamBlock* pShared0,
                              CShaderParamBlock* pShared1, const CShaderFile* pLibrary);
  // Slot kBlockOwn, kBlockShared0 or kBlockShared1; a block that changes to a
  // non-empty one is marked entirely dirty.
  void SetBlock(uint32_t dwSlot, CShaderParamBlock* pBlock);
  // Any block by slot; null for an empty or unknown slot.
  CShaderParamBlock* GetBlock(uint32_t dwSlot) const { return dwSlot < kBlockCount ? m_apBlocks[dwSlot] : nullptr; }
  CShaderParamBlock* GetTransformBlock() const { return m_apBlocks[kBlockTransform]; }
  CShaderParamBlock* GetMaterialBlock() const { return m_apBlocks[kBlockMaterial]; }
  CShaderParamBlock* GetLightingBlock() const { return m_apBlocks[kBlockLighting]; }
  CShaderParamBlock* GetCameraBlock() const { return m_apBlocks[kBlockCamera]; }
  CShaderParamBlock* GetSwitchBlock() const { return m_apBlocks[kBlockSwitch]; }
  CShaderParamBlock* GetLightRecordBlock() const { return m_apBlocks[kBlockLightRecord]; }

  // Makes a program current: the blocks are rebound to it when it differs from the
  // current one or a full rebind is due, then the device's program is set.
  void SetVertexProgram(S_SHADER_CONST_BINDING* pBinding);
  void SetPixelProgram(S_SHADER_CONST_BINDING* pBinding);
  S_SHADER_CONST_BINDING* GetVertexProgram() const { return m_pVertexBinding; }
  S_SHADER_CONST_BINDING* GetPixelProgram() const { return m_pPixelBinding; }
  // Forgets both current programs (a shader is releasing one of them): the blocks
  // drop their handles into them and the next programs are bound in full.
  void ClearPrograms();
  // The next vertex and pixel programs rebind every block in full.
  void RequestFullRebind();

  // Handles a program's constant binding needs for the manager's blocks, and
  // filling them from offset 0 (transform, material, lighting, camera, then the
  // switches its library names; the pixel side without the transform block). A
  // shader binds its own and shared blocks after them, from the handle total on.
  // The switches are those of the given library (none without one), so a shader
  // can make its programs while another shader is current.
  uint32_t GetVertexHandleTotal(const CShaderFile* pLibrary) const;
  uint32_t GetPixelHandleTotal(const CShaderFile* pLibrary) const;
  bool BindVertexHandles(S_SHADER_CONST_BINDING* pBinding, const CShaderFile* pLibrary) const;
  bool BindPixelHandles(S_SHADER_CONST_BINDING* pBinding, const CShaderFile* pLibrary) const;
  // The same for the switches active now (the current shader's library).
  uint32_t GetVertexHandleTotal() const;
  uint32_t GetPixelHandleTotal() const;
  bool BindVertexHandles(S_SHADER_CONST_BINDING* pBinding) const;
  bool BindPixelHandles(S_SHADER_CONST_BINDING* pBinding) const;

  // --- lights -----------------------------------------------------------------------
  // Takes the scene's light set (the memory stays the scene's) and applies it:
  // light groups, ambient, eye, camera depth values, view-projection and fog.
  void SetLightSet(const S_SCENE_LIGHT_SET* pSet);
  const S_SCENE_LIGHT_SET* GetLightSet() const { return m_pLightSet; }
  // Group K of the scene changed from light dwFirst on, dwCount lights.
  void PrepareLightGroup(uint32_t dwGroup, uint32_t dwFirst, uint32_t dwCount);
  void PrepareLightGroup0(uint32_t dwFirst, uint32_t dwCount) { PrepareLightGroup(0, dwFirst, dwCount); }
  void PrepareLightGroup1(uint32_t dwFirst, uint32_t dwCount) { PrepareLightGroup(1, dwFirst, dwCount); }
  void PrepareLightGroup2(uint32_t dwFirst, uint32_t dwCount) { PrepareLightGroup(2, dwFirst, dwCount); }
  void PrepareLightGroup3(uint32_t dwFirst, uint32_t dwCount) { PrepareLightGroup(3, dwFirst, dwCount); }
  // An object's extra lights of group K, drawn after the scene's (the records stay
  // the caller's until replaced).
  void SetLightGroup(uint32_t dwGroup, uint32_t dwCount, const S_VECTOR4* pRecords);
  void SetLightGroup0(uint32_t dwCount, const S_VECTOR4* pRecords) { SetLightGroup(0, dwCount, pRecords); }
  void SetLightGroup1(uint32_t dwCount, const S_VECTOR4* pRecords) { SetLightGroup(1, dwCount, pRecords); }
  void SetLightGroup2(uint32_t dwCount, const S_VECTOR4* pRecords) { SetLightGroup(2, dwCount, pRecords); }
  void SetLightGroup3(uint32_t dwCount, const S_VECTOR4* pRecords) { SetLightGroup(3, dwCount, pRecords); }
  // kMainLightNone..kMainLightSpot; 4 (hemisphere) counts as none.
  void SetMainLightGroup(uint32_t dwGroup);
  uint32_t GetMainLightGroup() const { return m_dwMainLightGroup; }
  uint32_t GetExtraLightCount(uint32_t dwGroup) const { return dwGroup < kLightGroupCount ? m_adwExtraCount[dwGroup] : 0; }
  // The ambient light colour (ambLit).
  void SetAmbient(const S_VECTOR4& vColor);
  // Whether a light or a light array changed since the arrays were last sent.
  bool IsLightingDirty() const;
  // Builds and sends the light arrays the current programs use, for the light
  // counts of the shader's lighting variant (directional, point, spot, hemisphere).
  void UpdateLighting(const uint32_t adwCounts[kLightGroupCount]);

  // --- fog, shadow mode, depth plane --------------------------------------------------
  int32_t GetFogMode() const { return m_nFogMode; }
  uint32_t GetFogType() const { return m_dwFogType; }
  // Stores the fog mode and type; UpdateFog applies them.
  void SetFogModeType(int32_t nMode, uint32_t dwType);
  // The fog switch of the object being drawn (a model may be drawn without fog): after
  // a change the fog is derived again from the pass constants.
  void SetFogEnable(bool bOn);
  bool IsFogEnabled() const { return m_bFogEnable; }
  // Copies the pass constants and rebuilds the device fog states and the fog
  // parameters from them.
  void UpdateFog(const uint32_t adwPassConstants[kPassConstantCount]);
  const uint32_t* GetPassConstants() const { return m_adwPassConstants; }
  bool IsScatteringDirty() const { return m_bScatteringDirty; }

  // The shadow sampling mode word.
  void SetModeWord(uint32_t dwMode) { m_dwModeWord = dwMode; }
  uint32_t GetModeWord() const { return m_dwModeWord; }
  // Stores the mode word and sets bSM, nSSLoop and jitter from it.
  void UpdateModeParameters(uint32_t dwMode);
  void SetDepthPlane(float fNear, float fFar) {
    m_fDepthNear = fNear;
    m_fDepthFar = fFar;
  }
  float GetDepthNear() const { return m_fDepthNear; }
  float GetDepthFar() const { return m_fDepthFar; }
  // sdplane from mW2P, the first mW2S and the depth-plane near and far.
  void UpdateDepthPlane();

  // --- draw inputs ----------------------------------------------------------------------
  // Material source word (nibbles: diffuse, ambient, specular, emissive) and the
  // four colours in the same order.
  void SetMaterial(uint32_t dwWord, const S_VECTOR4 aColors[4]);
  uint32_t GetMaterialWord() const { return m_dwMaterialWord; }
  // The object's modulation colour: when it differs from the one held, it is kept and
  // the diffuse and ambient constants become the colour times the material's diffuse
  // and ambient colours (white while the material supplies none).
  void SetModulatedColourConstants(const S_VECTOR4& vColour);
  const S_VECTOR4& GetModulationColour() const { return m_Storage.vModulation; }
  // Blend weights per vertex, 0 to 3.
  void SetBlendWeights(uint32_t dwWeights);
  void SetPaletteSwitch(bool bOn);
  // Palette matrices dwFirst .. dwFirst + dwCount changed (binds mL2W to the whole palette).
  void UploadBoneMatrices(uint32_t dwFirst, uint32_t dwCount);
  // Stores a matrix as palette matrix i (three rows: its first three columns).
  void SetBonePaletteMatrix(uint32_t i, const S_MATRIX44& m);
  // The palette storage (kPaletteRows float4) and its binding to mL2W for the
  // given number of matrices (at most kPaletteMatrices).
  S_VECTOR4* GetBonePalette() { return m_Storage.avPalette; }
  void SetBonePaletteSize(uint32_t dwMatrices);
  // The layout codes of a texture-input description (kInputDescriptionSize bytes)
  // as channel blend constants (texBlend).
  void SetChannelCodes(const void* pDescription);
  // An int parameter of any block slot.
  void SetBlockInt(uint32_t dwSlot, uint32_t dwParam, int32_t nValue);

  // Derived values, then every block's dirty parameters the current programs use.
  void Flush();
  // Derived transforms, then vertex programs only.
  void FlushVertex();
  // Pixel programs only.
  void FlushPixel();

 private:
  // Externally bound global parameters.
  struct S_STORAGE {
    S_VECTOR4 avPalette[kPaletteRows];
    S_MATRIX44 mW2P;
    S_MATRIX44 amW2S[2];
    S_MATRIX44 amP2S[2];
    S_MATRIX44 mL2P;
    S_MATRIX44 mL2WT;  // three rows used
    S_VECTOR4 avTexIdx[2];
    S_VECTOR4 avTexBlend[kTexBlendRows];
    S_VECTOR4 avScat[4];
    S_VECTOR4 vModulation;
    S_VECTOR4 vLastDiffuse;
    S_VECTOR4 vLastAmbient;
  };

  CShaderStateManager(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator);
  ~CShaderStateManager() override;

  bool BuildBlocks(uint8_t* pMemory);
  void InitValues();
  void RecomputeCountSwitch(uint32_t dwGroup);
  void BindBlocks(S_SHADER_CONST_BINDING* pBinding, bool bFull, bool bPixel);
  void UpdateDerivedTransforms();
  void UpdateScattering();
  void FlushBlocks(bool bVertex, bool bPixel);
  uint32_t GetHandleTotal(uint64_t qwSwitches, bool bPixel) const;
  bool BindHandles(S_SHADER_CONST_BINDING* pBinding, uint64_t qwSwitches, bool bPixel) const;
  const S_VECTOR4& GetEye() const;
  static size_t GetBlockAreaSize();

  CDX9GraphicsDevice* m_pDevice = nullptr;  // one reference
  IMemoryAllocator* m_pAllocator = nullptr;
  CShader* m_pShader = nullptr;
  S_SHADER_CONST_BINDING* m_pVertexBinding = nullptr;
  S_SHADER_CONST_BINDING* m_pPixelBinding = nullptr;
  const S_SCENE_LIGHT_SET* m_pLightSet = nullptr;
  CShaderParamBlock* m_apBlocks[kBlockCount] = {};
  S_STORAGE m_Storage{};
  uint32_t m_dwMainLightGroup = kMainLightNone;
  uint32_t m_dwModeWord = 0;
  float m_fDepthNear = 0.0f;
  float m_fDepthFar = 0.0f;
  uint32_t m_adwExtraCount[kLightGroupCount] = {};
  const S_VECTOR4* m_apExtraRecords[kLightGroupCount] = {};
  bool m_bFogEnable = true;
  bool m_bScatteringDirty = false;
  bool m_bExtraLightsDirty = false;
  bool m_bFullRebindVertex = true;
  bool m_bFullRebindPixel = true;
  int32_t m_nFogMode = 0;
  uint32_t m_dwFogType = 1;
  uint32_t m_adwPassConstants[kPassConstantCount] = {};
  uint32_t m_dwMaterialWord = 0;
  uint16_t m_awChannelCodes[kChannelCodePairs][2] = {};
};

// The shader's mode word, kept by its state manager; mode 0 also switches the shadow
// sampling off (bSM = (0, 0, 0)), so geometry drawn without shadows takes none. Nothing
// without a shader or a manager.
void SetShaderMode(CShader* pShader, uint32_t dwMode);

}  // namespace zeb2
