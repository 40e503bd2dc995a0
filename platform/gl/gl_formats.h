// Device formats as OpenGL textures: the internal format, how the device's bytes are
// handed over, the swizzle that gives Direct3D's values for channels a format lacks
// (1 for missing colour channels, 0 colour for A8), and what a read-back lacks.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

#include "platform/gfx.h"

namespace plat::gl {

struct SGlFormat {
  GLenum eInternal = 0;
  GLenum eFormat = 0;  // upload format (0 for compressed)
  GLenum eType = 0;
  bool bCompressed = false;
  bool bDepth = false;
  bool bStencil = false;
  // X formats: alpha reads as 1 and is never written; uploads force it opaque.
  bool bOpaque = false;
  GLint aSwizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  // Channels a read-back fills with 1 (bit 0 red ... bit 3 alpha): what the format lacks.
  uint32_t dwMissing = 0;
  // Bytes of one pixel of the device's memory (0 for compressed).
  uint32_t dwPixelBytes = 0;
};

// False for a format the back end cannot hold.
bool GlFormatOf(D3DFORMAT format, SGlFormat* pOut);

}  // namespace plat::gl
