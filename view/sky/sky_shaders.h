// The shader classes of the sky: the sky plane (one camera-to-world matrix, the sky
// position and the light direction) and the cloud backdrop (texture scale and blend).
// The sky objects set their values after making the shader current.
#pragma once

#include <cstdint>

#include "engine/system/input_stream.h"
#include "engine/system/math_helpers.h"
#include "engine/shader/shader.h"

class CSkyPlaneShader : public zeb2::CShader {
 public:
  enum : uint32_t {
    kMatC2W = 0,     // bound to the shader's own matrix
    kSkyPos = 1,     // float4
    kLightDir = 2,   // float4
    kParamCount = 3,
  };

  CSkyPlaneShader();
  ~CSkyPlaneShader() override = default;

  // The base update; parameter 0 bound to the shader's matrix (then reset to identity),
  // parameters 1 and 2 set to 0.
  bool UpdateParameters() override;

  static const zeb2::S_SHADER_PARAM_DESC* GetOwnParamDesc();

  // The camera-to-world matrix that parameter 0 reads.
  S_MATRIX44& GetCameraToWorld() { return m_mCameraToWorld; }

 private:
  S_MATRIX44 m_mCameraToWorld;
};

class CCloudBackdropShader : public zeb2::CShader {
 public:
  enum : uint32_t {
    kTexScale = 0,  // float4
    kBlend = 1,     // float
    kParamCount = 2,
  };

  CCloudBackdropShader() = default;
  ~CCloudBackdropShader() override = default;

  // The base update, then the texture scale and the blend into their parameters.
  bool UpdateParameters() override;
  // The texture scale and the blend into their parameters (marked changed only when
  // they differ), then the base commit.
  void CommitChanges() override;

  static const zeb2::S_SHADER_PARAM_DESC* GetOwnParamDesc();

  void SetTextureScale(const S_VECTOR4& v) {
    m_afTexScale[0] = v.x;
    m_afTexScale[1] = v.y;
    m_afTexScale[2] = v.z;
    m_afTexScale[3] = v.w;
  }
  void SetBlend(float f) { m_fBlend = f; }
  const float* GetTextureScale() const { return m_afTexScale; }
  float GetBlend() const { return m_fBlend; }

 private:
  void WriteParameters();

  float m_afTexScale[4] = {3.0f, 3.0f, 3.0f, 3.0f};
  float m_fBlend = 0.0f;
};

// Sky shaders from the library in the stream, decorated when it lists accessories that
// have creators; null when the library cannot be read or used.
CSkyPlaneShader* CreateSkyPlaneShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream);
CCloudBackdropShader* CreateCloudBackdropShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream);
