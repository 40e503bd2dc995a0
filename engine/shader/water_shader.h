// Water surface shaders. The base derives the water colours and fade rates each
// draw from the scene's sun and sky light, the material's diffuse colour and the
// water depth, and its Fresnel terms from a refraction index; the owner supplies two
// matrices, an amplitude and two textures. The stream-water shader adds two flow
// textures and a texture offset that scrolls with the global time value vTimer.
//
// The owner (a stage water object) makes these with CreateShader<CWaterShaderBase>
// or CreateShader<CStreamWaterShader>, optionally passing a wtDRange block
// (GetDRangeParamDesc) shared by several water shaders.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"
#include "engine/shader/shader.h"

namespace zeb2 {

class CDX9Texture;
class CResource;
struct S_DX9_GD_TEX_CTX;

class CWaterShaderBase : public CShader {
 public:
  // Own parameters.
  enum : uint32_t {
    kWtCol0 = 0,
    kWtCol1 = 1,
    kWtCol2 = 2,
    kWtFad = 3,
    kWtFDif = 4,   // float3
    kWtFAmb = 5,   // float3
    kWtF0 = 6,
    kWtF1 = 7,
    kWtW2T = 8,    // three rows of matrix B
    kWtW2E = 9,    // three rows of matrix A
    kWtAmp = 10,   // float
    kWtRfIdx = 11, // refraction index per colour channel
    kWtDep = 12,   // float: water depth
    kWtRfCol = 13, // float3: refraction colour
    kWaterParamCount = 14,
  };

  CWaterShaderBase();
  ~CWaterShaderBase() override;

  // Sampler stages 0 and 1 lose their textures, then the base End.
  void End() override;
  void CommitChanges() override;
  bool UpdateParameters() override;
  // The base test, and the first three words of both records agree on being zero.
  bool AcceptKey6(const void* pCandidate, const void* pWanted) override;

  static const S_SHADER_PARAM_DESC* GetOwnParamDesc();
  // The one-parameter description of the wtDRange block.
  static const S_SHADER_PARAM_DESC* GetDRangeParamDesc();

  // Mode B: the second word of the current key-6 record is at least 1.
  bool IsModeB() const;

  // Fresnel reflectance of water for the cosine of the angle of incidence.
  static float FresnelReflectance(float fCosine);

  // The owner's inputs. Matrix A is sent as wtW2E, matrix B as wtW2T (three rows each).
  void SetMatrixA(const S_MATRIX44& m);
  void SetMatrixB(const S_MATRIX44& m);
  const S_MATRIX44& GetMatrixA() const { return m_mA; }
  const S_MATRIX44& GetMatrixB() const { return m_mB; }
  // Texture A: an entry of a counted resource (a reference is taken; null clears it).
  void SetTextureA(CResource* pResource, const S_DX9_GD_TEX_CTX* pEntry);
  // Texture B: a texture whose own entry is bound (a reference is taken; null clears it).
  void SetTextureB(CDX9Texture* pTexture);
  // The projected texture (a reflection target) as texture B: a reference is taken and
  // the half-texel sizes 0.5 / width and 0.5 / height are kept for the projection;
  // null clears the slot and keeps the previous sizes.
  void SetProjectedTexture(CDX9Texture* pTexture);
  // The projection of world points onto the projected texture: S = m x bias, with
  // column 0 = 0.5 column 0 of m + (0.5 + half-texel width) column 3, column 1 =
  // -0.5 column 1 + (0.5 + half-texel height) column 3, columns 2 and 3 those of m.
  // S is kept; the first three rows of its transpose become matrix A (wtW2E).
  void SetProjectedTextureMatrix(const S_MATRIX44& m);
  const S_MATRIX44& GetProjectedTextureMatrix() const { return m_mProjection; }
  CDX9Texture* GetProjectedTexture() const { return m_pTextureB; }
  float GetHalfTexelWidth() const { return m_afHalfTexel[0]; }
  float GetHalfTexelHeight() const { return m_afHalfTexel[1]; }
  CShaderParamBlock* GetDRangeBlock() const { return m_pDRangeBlock; }
  float GetOwnerValue(uint32_t i) const { return i < 2 ? m_afOwner[i] : 0.0f; }
  void SetOwnerValue(uint32_t i, float f) {
    if (i < 2) m_afOwner[i] = f;
  }

 protected:
  void ComputeFresnel();
  void ComputeColours();
  // Whether the colour inputs held by the state manager changed.
  bool SceneColourInputsDirty() const;

 private:
  S_MATRIX44 m_mA;
  S_MATRIX44 m_mB;
  CResource* m_pTextureA = nullptr;
  const S_DX9_GD_TEX_CTX* m_pTextureAEntry = nullptr;
  CDX9Texture* m_pTextureB = nullptr;
  CShaderParamBlock* m_pDRangeBlock = nullptr;
  float m_afOwner[2] = {0.0f, 0.0f};
  S_MATRIX44 m_mProjection;
  float m_afHalfTexel[2] = {0.0f, 0.0f};
};

class CStreamWaterShader : public CWaterShaderBase {
 public:
  enum : uint32_t {
    kSwTrs = 14,  // the scroll offset the vertex program reads
    kSwSpd = 15,  // the owner's input: x, y passed through, z and w the scroll rates
    kStreamParamCount = 16,
  };

  CStreamWaterShader() = default;
  ~CStreamWaterShader() override;

  void CommitChanges() override;
  bool UpdateParameters() override;

  static const S_SHADER_PARAM_DESC* GetOwnParamDesc();

  // Every sampler slot holding pOld gets pNew.
  void ReplaceTexture(const S_DX9_GD_TEX_CTX* pNew, const S_DX9_GD_TEX_CTX* pOld);
  // Flow textures, placed after textures A and B (a reference is taken; null clears).
  void SetFlowTextureA(CResource* pResource, const S_DX9_GD_TEX_CTX* pEntry);
  void SetFlowTextureB(CResource* pResource, const S_DX9_GD_TEX_CTX* pEntry);

 private:
  // Takes the new resource before releasing the old one.
  void SetFlowTexture(CResource** ppResource, const S_DX9_GD_TEX_CTX** ppEntry, CResource* pResource,
                      const S_DX9_GD_TEX_CTX* pEntry);

  CResource* m_pFlowA = nullptr;
  CResource* m_pFlowB = nullptr;
  const S_DX9_GD_TEX_CTX* m_pFlowAEntry = nullptr;
  const S_DX9_GD_TEX_CTX* m_pFlowBEntry = nullptr;
};

}  // namespace zeb2
