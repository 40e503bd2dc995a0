// The full-screen quad of the game's own post passes, and the colour mask the post
// manager keeps beside its quads.
#pragma once

#include <cstdint>

#include "effect/shaders/effect_draw_resources.h"

namespace zeb2 {
class CDX9GraphicsDevice;
class CDX9IndexStream;
class CDX9TexContext;
class CDX9VertexDeclaration;
class CDX9VertexStream;
class CShader;
struct S_DX9_GD_TEX_CTX;
}  // namespace zeb2

namespace Effect {

// A quad over the unit square at depth 0.5, drawn as a strip with a shader and the
// textures of its texture set.
class CPostEffectBase {
 public:
  static constexpr uint32_t kVertexCount = 4;
  static constexpr uint32_t kIndexCount = 4;
  static constexpr uint32_t kVertexBytes = kVertexCount * sizeof(S_EFFECT_QUAD_VERTEX);  // 112
  static constexpr uint32_t kIndexBytes = kIndexCount * 4;                               // 16

  CPostEffectBase() = default;
  virtual ~CPostEffectBase();
  CPostEffectBase(const CPostEffectBase&) = delete;
  CPostEffectBase& operator=(const CPostEffectBase&) = delete;

  // Makes the declaration, the quad's vertex and index streams and a texture set of
  // dwCount entries taken from ppTextures (entries may be null; ppTextures null: all
  // null). Anything held before is released first. False, with nothing kept, when a
  // resource cannot be made.
  bool CreateResources(const zeb2::S_DX9_GD_TEX_CTX* const* ppTextures, uint32_t dwCount);
  // Drops the texture set, the index stream, the vertex stream and the declaration.
  bool ReleaseResources();
  // Draws the quad with the shader; false for a null shader or a quad without its
  // resources.
  bool Draw(zeb2::CShader* pShader);

  // Puts a texture into entry i of the set (nothing beyond the set).
  void SetTexture(uint32_t i, const zeb2::S_DX9_GD_TEX_CTX* pTexture);

  zeb2::CDX9VertexDeclaration* GetDeclaration() const { return m_pDecl; }
  zeb2::CDX9VertexStream* GetVertexStream() const { return m_pVertices; }
  zeb2::CDX9IndexStream* GetIndexStream() const { return m_pIndices; }
  zeb2::CDX9TexContext* GetTextureSet() const { return m_pTextures; }

 private:
  zeb2::CDX9VertexDeclaration* m_pDecl = nullptr;
  zeb2::CDX9VertexStream* m_pVertices = nullptr;
  zeb2::CDX9IndexStream* m_pIndices = nullptr;
  zeb2::CDX9TexContext* m_pTextures = nullptr;
};

// A colour mask (255 in every byte) and five words that start at 0.
class CPostEffectColorMask {
 public:
  CPostEffectColorMask() = default;
  virtual ~CPostEffectColorMask() = default;

  uint8_t m_abyMask[4] = {255, 255, 255, 255};
  uint32_t m_adwWords[5] = {};
};

}  // namespace Effect
