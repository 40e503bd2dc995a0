/*
 * Turns a Direct3D format into the description that the texture code needs to create, fill and
 * read back a matching OpenGL texture. GlFormatOf picks a case, a small helper fills a default
 * SGlFormat with that case's enums, and Swizzled or Opaque then adjusts the copy it is given, so
 * the helpers nest. Nothing here calls OpenGL or keeps state, so a lookup needs no current
 * context. Swizzle and missing mask go together: the first serves sampling in shaders, the second
 * serves glReadPixels, which ignores a texture's swizzle.
 */
#include "platform/gl/gl_formats.h"

namespace plat::gl {
namespace {

SGlFormat Colour(GLenum eInternal, GLenum eFormat, GLenum eType, uint32_t dwPixelBytes) {
  SGlFormat f;
  f.eInternal = eInternal;
  f.eFormat = eFormat;
  f.eType = eType;
  f.dwPixelBytes = dwPixelBytes;
  return f;
}

// The four swizzle entries say what a shader sees as red, green, blue and alpha. dwMissing is a
// bit mask for the same format: 2 | 4 | 8 is 14, so green, blue and alpha are filled with 1 after
// a read-back.
SGlFormat Swizzled(SGlFormat f, GLint r, GLint g, GLint b, GLint a, uint32_t dwMissing) {
  f.aSwizzle[0] = r;
  f.aSwizzle[1] = g;
  f.aSwizzle[2] = b;
  f.aSwizzle[3] = a;
  f.dwMissing = dwMissing;
  return f;
}

// Only the alpha entry of the swizzle changes, so the order chosen by the inner call stays. The
// mask value 8 is bit 3, alpha. PackRows forces alpha for pixels of 2 or 4 bytes only, so an X
// format of another size would need a case there.
SGlFormat Opaque(SGlFormat f) {
  f.bOpaque = true;
  f.aSwizzle[3] = GL_ONE;
  f.dwMissing = 8;
  return f;
}

SGlFormat Compressed(GLenum eInternal) {
  SGlFormat f;
  f.eInternal = eInternal;
  f.bCompressed = true;
  return f;
}

SGlFormat Depth(GLenum eInternal, GLenum eFormat, GLenum eType, bool bStencil, uint32_t dwPixelBytes) {
  SGlFormat f;
  f.eInternal = eInternal;
  f.eFormat = eFormat;
  f.eType = eType;
  f.bDepth = true;
  f.bStencil = bStencil;
  f.dwPixelBytes = dwPixelBytes;
  return f;
}

}  // namespace

// On false *pOut is left as it was, so callers must test the result before using it.
bool GlFormatOf(D3DFORMAT format, SGlFormat* pOut) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
      *pOut = Colour(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4);
      return true;
    case D3DFMT_X8R8G8B8:
      *pOut = Opaque(Colour(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4));
      return true;
    case D3DFMT_A8B8G8R8:
      *pOut = Colour(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4);
      return true;
    case D3DFMT_X8B8G8R8:
      *pOut = Opaque(Colour(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4));
      return true;
    case D3DFMT_R5G6B5:
      *pOut = Swizzled(Colour(GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2), GL_RED, GL_GREEN, GL_BLUE, GL_ONE, 8);
      return true;
    // With a _REV type the first component sits in the lowest bits, so GL_BGRA puts blue in bits 0
    // to 4 and the X bit in bit 15.
    case D3DFMT_X1R5G5B5:
      *pOut = Opaque(Colour(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2));
      return true;
    case D3DFMT_A1R5G5B5:
      *pOut = Colour(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2);
      return true;
    case D3DFMT_A4R4G4B4:
      *pOut = Colour(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2);
      return true;
    case D3DFMT_A8:
      *pOut = Swizzled(Colour(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1), GL_ZERO, GL_ZERO, GL_ZERO, GL_RED, 0);
      return true;
    case D3DFMT_L8:
      *pOut = Swizzled(Colour(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1), GL_RED, GL_RED, GL_RED, GL_ONE, 8);
      return true;
    case D3DFMT_A8L8:
      *pOut = Swizzled(Colour(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2), GL_RED, GL_RED, GL_RED, GL_GREEN, 0);
      return true;
    case D3DFMT_G16R16:
      *pOut = Swizzled(Colour(GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4), GL_RED, GL_GREEN, GL_ONE, GL_ONE, 4 | 8);
      return true;
    case D3DFMT_A2B10G10R10:
      *pOut = Colour(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4);
      return true;
    case D3DFMT_A2R10G10B10:
      *pOut = Colour(GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4);
      return true;
    case D3DFMT_A16B16G16R16:
      *pOut = Colour(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8);
      return true;
    case D3DFMT_R16F:
      *pOut = Swizzled(Colour(GL_R16F, GL_RED, GL_HALF_FLOAT, 2), GL_RED, GL_ONE, GL_ONE, GL_ONE, 2 | 4 | 8);
      return true;
    case D3DFMT_G16R16F:
      *pOut = Swizzled(Colour(GL_RG16F, GL_RG, GL_HALF_FLOAT, 4), GL_RED, GL_GREEN, GL_ONE, GL_ONE, 4 | 8);
      return true;
    case D3DFMT_A16B16G16R16F:
      *pOut = Colour(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8);
      return true;
    case D3DFMT_R32F:
      *pOut = Swizzled(Colour(GL_R32F, GL_RED, GL_FLOAT, 4), GL_RED, GL_ONE, GL_ONE, GL_ONE, 2 | 4 | 8);
      return true;
    case D3DFMT_G32R32F:
      *pOut = Swizzled(Colour(GL_RG32F, GL_RG, GL_FLOAT, 8), GL_RED, GL_GREEN, GL_ONE, GL_ONE, 4 | 8);
      return true;
    case D3DFMT_A32B32G32R32F:
      *pOut = Colour(GL_RGBA32F, GL_RGBA, GL_FLOAT, 16);
      return true;
    case D3DFMT_DXT1:
      *pOut = Compressed(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
      return true;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
      *pOut = Compressed(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT);
      return true;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      *pOut = Compressed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
      return true;
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
      *pOut = Depth(GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false, 2);
      return true;
    case D3DFMT_D32:
      *pOut = Depth(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false, 4);
      return true;
    case D3DFMT_D32F_LOCKABLE:
      *pOut = Depth(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, false, 4);
      return true;
    // The storage has stencil bits, but bStencil stays false, so framebuffers attach it as depth
    // only.
    case D3DFMT_D24X8:
      *pOut = Depth(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false, 4);
      return true;
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D24FS8:
      *pOut = Depth(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, true, 4);
      return true;
    default:
      return false;
  }
}

}  // namespace plat::gl
