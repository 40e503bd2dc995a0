// What a shader needs of the scene's shadow maker: a hook called when a shader that
// receives shadows begins, and the shadow textures it samples. The scene's light set
// carries it as its extra resource.
#pragma once

#include "engine/system/resource.h"

namespace zeb2 {

class CShader;
struct S_DX9_GD_TEX_CTX;

class CShadowProvider : public CResource {
 public:
  // Called in the shader's Begin when its lighting variant samples shadows.
  virtual void BindShader(CShader* pShader) = 0;
  // The shadow texture; the second one for two-map modes (null when none).
  virtual const S_DX9_GD_TEX_CTX* GetShadowTexture() const = 0;
  virtual const S_DX9_GD_TEX_CTX* GetSecondShadowTexture() const { return nullptr; }

 protected:
  CShadowProvider() = default;
  ~CShadowProvider() override = default;
};

}  // namespace zeb2
