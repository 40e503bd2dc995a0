// The renderer's context, resources, targets, copies, read-backs and present.
#include "platform/gl/gl_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/gl/gfx_picture.h"
#include "platform/os.h"

namespace plat::gl {

using gfx_internal::CBufferBase;
using gfx_internal::CCubeTexture;
using gfx_internal::CImage;
using gfx_internal::CTexture;
using gfx_internal::CVolumeTexture;

namespace {

// The context current on each thread, so a renderer makes its own current only when
// another one (or none) is.
thread_local IGlContext* t_pCurrent = nullptr;

// Gives m_gl.Load a plain function pointer. The context travels as the void pointer and must
// really be an IGlContext, since the cast is unchecked.
void* Lookup(void* pContext, const char* pszName) {
  return static_cast<IGlContext*>(pContext)->GetProcAddress(pszName);
}

// Copies an image's rows (or block rows) without the pitch's padding; X formats get
// their alpha forced opaque, as Direct3D reads it.
void PackRows(const CImage& image, uint32_t z, const SGlFormat& format, std::vector<uint8_t>* pOut) {
  // For compressed images rows counts block rows, so the same loop serves both kinds. The result
  // is rowBytes * rows long with no gaps, which is what GL reads with an unpack alignment of 1.
  pOut->resize(static_cast<size_t>(image.rowBytes) * image.rows);
  for (uint32_t y = 0; y < image.rows; ++y) {
    std::memcpy(pOut->data() + static_cast<size_t>(y) * image.rowBytes, image.Row(y, z), image.rowBytes);
  }
  if (!format.bOpaque) return;
  // In four-byte X pixels the unused byte is the last one in memory. In two-byte pixels the unused
  // bit is the top bit of a little-endian word, which is bit 7 of the second byte: 0x7FFF is
  // stored as FF 7F and becomes FF FF.
  if (format.dwPixelBytes == 4) {
    for (size_t i = 3; i < pOut->size(); i += 4) (*pOut)[i] = 0xFF;
  } else if (format.dwPixelBytes == 2) {
    for (size_t i = 1; i < pOut->size(); i += 2) (*pOut)[i] |= 0x80;
  }
}

// One triangle covers the window without a vertex buffer. gl_VertexID 0, 1 and 2 give p = (0,0),
// (2,0) and (0,2), so the corners land at (-1,-1), (3,-1) and (-1,3), and the part outside the
// clip range is cut away. Inside the window uv runs from 0 to 1.
constexpr const char* kPresentVertex =
    "#version 330 core\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "\tvec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "\tuv = vec2(p.x, 1.0 - p.y);\n"  // the back buffer's row 0 is the window's top
    "\tgl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";
// Each colour channel is rounded to a ramp index from 0 to 255 and looked up on its own: 0.5 gives
// floor(127.5 + 0.5) = 128. The clamp comes first so that a floating-point back buffer cannot
// index outside the 256 texels. Alpha is written as 1.
constexpr const char* kPresentPixel =
    "#version 330 core\n"
    "in vec2 uv;\n"
    "out vec4 colour;\n"
    "uniform sampler2D frame;\n"
    "uniform sampler2D ramp;\n"  // 256 x 1: the gamma ramp, one channel per colour
    "void main() {\n"
    "\tvec3 c = clamp(texture(frame, uv).rgb, 0.0, 1.0);\n"
    "\tivec3 i = ivec3(floor(c * 255.0 + 0.5));\n"
    "\tcolour = vec4(texelFetch(ramp, ivec2(i.r, 0), 0).r, texelFetch(ramp, ivec2(i.g, 0), 0).g,\n"
    "\t              texelFetch(ramp, ivec2(i.b, 0), 0).b, 1.0);\n"
    "}\n";

}  // namespace

// Takes ownership of the context but makes no GL call; the function table is loaded in Start. The
// pointers inside the view are followed later, for instance at clears, so what they point to must
// live as long as events arrive.
CGlRenderer::CGlRenderer(std::unique_ptr<IGlContext> pContext, const SGfxDeviceView& view)
    : m_pContext(std::move(pContext)), m_view(view) {}

// Gathers the names still owned into the dead lists and lets DeletePending free them, as it does
// for single objects. GL names can be deleted only with this context current, so that part is
// skipped if it cannot be made current. It is also skipped when Start did not succeed, because the
// function table may not be loaded then.
CGlRenderer::~CGlRenderer() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_bStarted && (t_pCurrent == m_pContext.get() || m_pContext->MakeCurrent())) {
    t_pCurrent = m_pContext.get();
    for (auto& [key, texture] : m_textures) {
      if (texture.name != 0) m_deadTextures.push_back(texture.name);
      if (texture.renderbuffer != 0) m_deadRenderbuffers.push_back(texture.renderbuffer);
    }
    for (auto& [key, buffer] : m_buffers) m_deadBuffers.push_back(buffer);
    for (auto& [key, framebuffer] : m_framebuffers) m_deadFramebuffers.push_back(framebuffer);
    for (auto& [key, program] : m_programs) {
      if (program->name != 0) m_deadPrograms.push_back(program->name);
    }
    if (m_presentProgram != 0) m_deadPrograms.push_back(m_presentProgram);
    if (m_gammaTexture != 0) m_deadTextures.push_back(m_gammaTexture);
    m_deadBuffers.push_back(m_userVertices);
    m_deadBuffers.push_back(m_userIndices);
    DeletePending();
    m_gl.glDeleteSamplers(static_cast<GLsizei>(gfx_internal::kGfxSamplerSlots), m_samplers);
    m_gl.glDeleteVertexArrays(1, &m_vao);
    m_gl.glFinish();
  }
  // The thread's record must not keep a pointer to a context that is going away: a later context
  // at the same address would be taken for the current one.
  if (t_pCurrent == m_pContext.get()) t_pCurrent = nullptr;
  m_pContext->ReleaseCurrent();
}

// Order matters. The context is made current first, because the function lookup and the queries
// below need one, and m_bStarted is set last, so Enter refuses work until everything is in place.
// pError may be null.
bool CGlRenderer::Start(std::string* pError) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!m_pContext->MakeCurrent()) {
    if (pError != nullptr) *pError = "the OpenGL context cannot be made current";
    return false;
  }
  t_pCurrent = m_pContext.get();
  m_dwThread = GetCurrentThreadId();
  if (!m_gl.Load(&Lookup, m_pContext.get(), pError)) return false;
  GLint major = 0, minor = 0;
  m_gl.glGetIntegerv(GL_MAJOR_VERSION, &major);
  m_gl.glGetIntegerv(GL_MINOR_VERSION, &minor);
  const auto* pszRenderer = reinterpret_cast<const char*>(m_gl.glGetString(GL_RENDERER));
  const auto* pszVersion = reinterpret_cast<const char*>(m_gl.glGetString(GL_VERSION));
  m_driver = std::string(pszRenderer != nullptr ? pszRenderer : "?") + ", OpenGL " +
             (pszVersion != nullptr ? pszVersion : "?");
  // 3.2 is refused, while 3.3 and 4.0 pass; the present shaders are written for GLSL 3.30.
  // m_driver is filled before this test, so it is set even for a driver that is refused.
  if (major < 3 || (major == 3 && minor < 3)) {
    if (pError != nullptr) *pError = "the driver offers OpenGL " + std::to_string(major) + "." + std::to_string(minor);
    return false;
  }
  GLint extensions = 0;
  m_gl.glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
  bool bS3tc = false;
  // A core context lists its extensions one by one by index; glGetString(GL_EXTENSIONS) is an
  // error there. The anisotropy limit is queried only when an extension that defines it is listed;
  // otherwise m_fMaxAnisotropy keeps its initial value.
  for (GLint i = 0; i < extensions; ++i) {
    const auto* pszName = reinterpret_cast<const char*>(m_gl.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (pszName == nullptr) continue;
    const std::string name = pszName;
    if (name == "GL_EXT_texture_compression_s3tc") bS3tc = true;
    if (name == "GL_EXT_texture_filter_anisotropic" || name == "GL_ARB_texture_filter_anisotropic") {
      m_gl.glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &m_fMaxAnisotropy);
    }
    if (name == "GL_ARB_texture_mirror_clamp_to_edge" || name == "GL_EXT_texture_mirror_clamp") {
      m_bMirrorClamp = true;
    }
  }
  // Mirror clamp is core from OpenGL 4.4, so a driver may offer it without listing either
  // extension.
  if (major > 4 || (major == 4 && minor >= 4)) m_bMirrorClamp = true;
  // Mesa's software rasterizers take up to the maximum number of probes for every
  // fragment of a surface seen edge-on: a camera low over the ground (the closing view of
  // a won battle) then costs minutes a frame. They filter without anisotropy.
  const std::string renderer = pszRenderer != nullptr ? pszRenderer : "";
  if (m_fMaxAnisotropy > 1.0f && (renderer.find("llvmpipe") != std::string::npos ||
                                  renderer.find("softpipe") != std::string::npos ||
                                  renderer.find("swrast") != std::string::npos)) {
    m_fMaxAnisotropy = 1.0f;
    Report("the software rasterizer filters textures without anisotropy");
  }
  if (!bS3tc) Report("the driver cannot read DXT textures; they read as black");
  // A core profile draws only with a vertex array object bound, so one is made here and kept until
  // the destructor.
  m_gl.glGenVertexArrays(1, &m_vao);
  m_gl.glBindVertexArray(m_vao);
  m_gl.glGenBuffers(1, &m_userVertices);
  m_gl.glGenBuffers(1, &m_userIndices);
  m_gl.glGenSamplers(static_cast<GLsizei>(gfx_internal::kGfxSamplerSlots), m_samplers);
  // PackRows leaves no padding, while GL by default expects rows to start at multiples of 4 bytes.
  // A 5_6_5 image 3 pixels wide has rows of 6 bytes; with the default GL would step 8 bytes and
  // shear the image.
  m_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  m_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Direct3D's clockwise faces are its front faces; rows are stored top first, which
  // turns them counter-clockwise for GL.
  m_gl.glFrontFace(GL_CCW);
  m_gl.glEnable(GL_PROGRAM_POINT_SIZE);
  // Point sprite coordinates start at the top row, which is GL's lowest.
  using PFN_POINT_PARAMETERI = void(APIENTRYP)(GLenum, GLint);
  if (auto pfn = reinterpret_cast<PFN_POINT_PARAMETERI>(m_pContext->GetProcAddress("glPointParameteri"))) {
    pfn(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
  }
  m_bStarted = true;
  return true;
}

// Gate for the events that clear, copy, read or present, called with m_mutex held. It makes this
// context current when the calling thread differs from the last one or another context is current
// here, then deletes what died in the meantime. On false no GL call may follow. A context can be
// current on one thread at a time, so a new thread gets it only after the old one has let go in
// OnOwnerChange.
bool CGlRenderer::Enter(const char* pszWhat) {
  if (!m_bStarted) return false;
  const uint32_t self = GetCurrentThreadId();
  if (self != m_dwThread || t_pCurrent != m_pContext.get()) {
    if (!m_pContext->MakeCurrent()) {
      Report(std::string(pszWhat) + " from a thread the OpenGL context is not current on is drawn headless only");
      return false;
    }
    t_pCurrent = m_pContext.get();
    m_dwThread = self;
  }
  DeletePending();
  return true;
}

// Needs the context current. Textures go first because ForgetTexture may add framebuffers to
// m_deadFramebuffers, and those are then deleted in the same pass. Cached bindings of textures,
// framebuffers and programs are reset, since GL hands out freed names again and a new object with
// an old name would look bound already.
void CGlRenderer::DeletePending() {
  if (!m_deadTextures.empty()) {
    for (GLuint name : m_deadTextures) ForgetTexture(name);
    m_gl.glDeleteTextures(static_cast<GLsizei>(m_deadTextures.size()), m_deadTextures.data());
    m_deadTextures.clear();
  }
  if (!m_deadRenderbuffers.empty()) {
    m_gl.glDeleteRenderbuffers(static_cast<GLsizei>(m_deadRenderbuffers.size()), m_deadRenderbuffers.data());
    m_deadRenderbuffers.clear();
  }
  if (!m_deadBuffers.empty()) {
    m_gl.glDeleteBuffers(static_cast<GLsizei>(m_deadBuffers.size()), m_deadBuffers.data());
    m_deadBuffers.clear();
  }
  if (!m_deadFramebuffers.empty()) {
    for (GLuint name : m_deadFramebuffers) {
      // ~0u stands for "unknown" here: it differs from the names in use, so the next comparison
      // fails and the bind is really issued.
      if (m_boundFramebuffer == name) m_boundFramebuffer = ~0u;
    }
    m_gl.glDeleteFramebuffers(static_cast<GLsizei>(m_deadFramebuffers.size()), m_deadFramebuffers.data());
    m_deadFramebuffers.clear();
  }
  if (!m_deadPrograms.empty()) {
    for (GLuint name : m_deadPrograms) {
      if (m_program == name) m_program = ~0u;
      m_gl.glDeleteProgram(name);
    }
    m_deadPrograms.clear();
  }
}

void CGlRenderer::Report(const std::string& message) {
  // insert reports false for a text already seen, so a problem that recurs every frame is printed
  // once. Texts that differ in a number, such as a format, count as separate messages.
  if (!m_reported.insert(message).second) return;
  std::fprintf(stderr, "OpenGL picture: %s\n", message.c_str());
}

// Framebuffers that use a texture go with it.
void CGlRenderer::ForgetTexture(GLuint name) {
  // Erasing the map entry matters as much as the deletion. Its key holds the texture's name, and a
  // later texture given the same name would otherwise find a framebuffer still attached to the old
  // one. Names only move to the dead list here; no GL call is made.
  for (auto it = m_framebuffers.begin(); it != m_framebuffers.end();) {
    const bool bUses = std::any_of(it->first.begin(), it->first.end(),
                                   [name](const SGlAttachment& a) { return a.texture == name || a.renderbuffer == name; });
    if (bUses) {
      m_deadFramebuffers.push_back(it->second);
      it = m_framebuffers.erase(it);
    } else {
      ++it;
    }
  }
  // Deleting a texture also unbinds it in GL, so the cache records 0 to match.
  for (uint32_t unit = 0; unit < 32; ++unit) {
    if (m_aBoundTexture[unit] == name) m_aBoundTexture[unit] = 0;
  }
}

// May run on a thread without the context, so names go to the dead lists first instead of being
// deleted on the spot. The maps searched here are keyed by object address, so an entry left behind
// would be taken for the next object allocated at that address.
void CGlRenderer::OnObjectGone(const CObjectBase* pObject) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const auto texture = m_textures.find(pObject);
  if (texture != m_textures.end()) {
    if (texture->second.name != 0) m_deadTextures.push_back(texture->second.name);
    if (texture->second.renderbuffer != 0) {
      m_deadRenderbuffers.push_back(texture->second.renderbuffer);
      // Framebuffers name renderbuffers in the same list as textures.
      for (auto it = m_framebuffers.begin(); it != m_framebuffers.end();) {
        const GLuint rb = texture->second.renderbuffer;
        if (std::any_of(it->first.begin(), it->first.end(), [rb](const SGlAttachment& a) { return a.renderbuffer == rb; })) {
          m_deadFramebuffers.push_back(it->second);
          it = m_framebuffers.erase(it);
        } else {
          ++it;
        }
      }
    }
    m_textures.erase(texture);
  }
  // The object is still whole: a texture's levels can be named.
  auto* pBase = const_cast<CObjectBase*>(pObject);
  // m_written holds surface pointers, so the object itself is removed if it is a surface, and each
  // level or face if it is a 2D or cube texture. For other types the cast gives null, and erasing
  // null finds nothing.
  m_written.erase(static_cast<const CSurface*>(dynamic_cast<const CSurface*>(pObject)));
  if (auto* pTexture = dynamic_cast<CTexture*>(pBase)) {
    for (uint32_t level = 0; level < pTexture->GetLevelCount(); ++level) m_written.erase(pTexture->Level(level));
  } else if (auto* pCube = dynamic_cast<CCubeTexture*>(pBase)) {
    for (uint32_t level = 0; level < pCube->GetLevelCount(); ++level) {
      for (uint32_t face = 0; face < 6; ++face) m_written.erase(pCube->Face(level, face));
    }
  }
  const auto buffer = m_buffers.find(pObject);
  if (buffer != m_buffers.end()) {
    m_deadBuffers.push_back(buffer->second);
    m_buffers.erase(buffer);
  }
  const auto stage = m_programStages.find(pObject);
  if (stage != m_programStages.end()) {
    // A program's key holds raw pointers to its two stages. Programs that use this stage are
    // dropped before the stage is freed, so no key dangles or matches a later stage at the same
    // address. One stage can belong to several programs, so the loop runs through the whole map.
    for (auto it = m_programs.begin(); it != m_programs.end();) {
      if (std::get<0>(it->first) == stage->second.get() || std::get<1>(it->first) == stage->second.get()) {
        if (it->second->name != 0) m_deadPrograms.push_back(it->second->name);
        it = m_programs.erase(it);
      } else {
        ++it;
      }
    }
    m_programStages.erase(stage);
  }
  // Deleted now when the context is here; otherwise at the next event on its thread.
  if (m_bStarted && GetCurrentThreadId() == m_dwThread && t_pCurrent == m_pContext.get()) DeletePending();
}

// --- resources --------------------------------------------------------------------------------

void CGlRenderer::BindTexture(uint32_t dwUnit, GLenum eTarget, GLuint name) {
  // glActiveTexture is issued even on a cache hit, because callers follow with glTexParameter or
  // glTexImage calls that act on the active unit. The target is compared too, since a unit has a
  // separate binding point for each target. Units from 32 up bypass the cache.
  if (dwUnit < 32 && m_aBoundTexture[dwUnit] == name && m_aBoundTarget[dwUnit] == eTarget) {
    m_gl.glActiveTexture(GL_TEXTURE0 + dwUnit);
    return;
  }
  m_gl.glActiveTexture(GL_TEXTURE0 + dwUnit);
  m_gl.glBindTexture(eTarget, name);
  if (dwUnit < 32) {
    m_aBoundTexture[dwUnit] = name;
    m_aBoundTarget[dwUnit] = eTarget;
  }
}

// Makes the storage only; contents come through Upload. It expects size, levels, faces, target and
// format to be set in t, and fills in either renderbuffer or name, not both. Later code tests
// renderbuffer to tell a multisampled surface from a texture.
void CGlRenderer::CreateTexture(SGlTexture& t) {
  if (t.samples > 0) {
    m_gl.glGenRenderbuffers(1, &t.renderbuffer);
    m_gl.glBindRenderbuffer(GL_RENDERBUFFER, t.renderbuffer);
    m_gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, t.samples, t.format.eInternal,
                                          static_cast<GLsizei>(t.dwWidth), static_cast<GLsizei>(t.dwHeight));
    t.revisions.assign(1, ~0u);
    return;
  }
  m_gl.glGenTextures(1, &t.name);
  // The scratch unit: binding here leaves the draw units' cache alone.
  BindTexture(31, t.eTarget, t.name);
  m_gl.glTexParameteri(t.eTarget, GL_TEXTURE_BASE_LEVEL, 0);
  // The default maximum level is 1000, so without this line a texture whose chain stops early
  // would be incomplete and sample as black. A texture of one level gets 0.
  m_gl.glTexParameteri(t.eTarget, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(t.dwLevels - 1));
  m_gl.glTexParameteriv(t.eTarget, GL_TEXTURE_SWIZZLE_RGBA, t.format.aSwizzle);
  // Each level halves the size and no side drops below 1: 16 x 4 is followed by 8 x 2, 4 x 1, 2 x
  // 1 and 1 x 1. Cube faces have consecutive targets, so the face number is simply added to the
  // first.
  for (uint32_t level = 0; level < t.dwLevels; ++level) {
    const auto w = static_cast<GLsizei>(std::max<uint32_t>(t.dwWidth >> level, 1));
    const auto h = static_cast<GLsizei>(std::max<uint32_t>(t.dwHeight >> level, 1));
    const auto d = static_cast<GLsizei>(std::max<uint32_t>(t.dwDepth >> level, 1));
    for (uint32_t face = 0; face < t.dwFaces; ++face) {
      const GLenum target = t.eTarget == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : t.eTarget;
      if (t.format.bCompressed) {
        // Blocks cover 4 x 4 pixels, rounded up, at 8 bytes for DXT1 and 16 for the others. A 5 x
        // 3 DXT1 level takes 2 x 1 blocks, which is 16 bytes. The count is for one slice; the
        // buffer holds d of them.
        const GLsizei bytes = ((w + 3) / 4) * ((h + 3) / 4) * (t.format.eInternal == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ? 8 : 16);
        std::vector<uint8_t> zero(static_cast<size_t>(bytes) * static_cast<size_t>(d), 0);
        if (t.eTarget == GL_TEXTURE_3D) {
          m_gl.glCompressedTexImage3D(target, static_cast<GLint>(level), t.format.eInternal, w, h, d, 0,
                                      static_cast<GLsizei>(zero.size()), zero.data());
        } else {
          m_gl.glCompressedTexImage2D(target, static_cast<GLint>(level), t.format.eInternal, w, h, 0, bytes,
                                      zero.data());
        }
      } else if (t.eTarget == GL_TEXTURE_3D) {
        m_gl.glTexImage3D(target, static_cast<GLint>(level), static_cast<GLint>(t.format.eInternal), w, h, d, 0,
                          t.format.eFormat, t.format.eType, nullptr);
      } else {
        m_gl.glTexImage2D(target, static_cast<GLint>(level), static_cast<GLint>(t.format.eInternal), w, h, 0,
                          t.format.eFormat, t.format.eType, nullptr);
      }
    }
  }
  // Revision 0 counts as already uploaded, so an image whose revision is still 0 keeps the fresh
  // storage and is not sent.
  t.revisions.assign(static_cast<size_t>(t.dwLevels) * t.dwFaces, 0);
}

// Sends one image if its revision changed since the last time. The index runs level by level: in a
// cube map, level 2 face 3 is 2 * 6 + 3 = 15. The revision is recorded before the early returns
// below, so a surface that is not uploaded is passed over quickly until its revision moves again.
void CGlRenderer::Upload(SGlTexture& t, const CImage& image, uint32_t dwLevel, uint32_t dwFace) {
  const size_t index = static_cast<size_t>(dwLevel) * t.dwFaces + dwFace;
  if (index >= t.revisions.size() || t.revisions[index] == image.dwRevision) return;
  t.revisions[index] = image.dwRevision;
  if (t.renderbuffer != 0) return;  // multisampled surfaces cannot be locked
  // Depth surfaces keep what GL draws unless they can be locked.
  if (t.format.bDepth && !image.info.bLockableDepth) return;
  BindTexture(31, t.eTarget, t.name);
  const GLenum target = t.eTarget == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + dwFace : t.eTarget;
  const auto w = static_cast<GLsizei>(image.width);
  const auto h = static_cast<GLsizei>(image.height);
  std::vector<uint8_t> packed;
  std::vector<uint8_t> all;
  // The slices are joined without gaps in depth order, as the 3D upload calls expect. For a depth
  // of 1 the result is just the one packed image.
  for (uint32_t z = 0; z < image.depth; ++z) {
    PackRows(image, z, t.format, &packed);
    all.insert(all.end(), packed.begin(), packed.end());
  }
  if (t.format.bCompressed) {
    if (t.eTarget == GL_TEXTURE_3D) {
      m_gl.glCompressedTexImage3D(target, static_cast<GLint>(dwLevel), t.format.eInternal, w, h,
                                  static_cast<GLsizei>(image.depth), 0, static_cast<GLsizei>(all.size()), all.data());
    } else {
      m_gl.glCompressedTexImage2D(target, static_cast<GLint>(dwLevel), t.format.eInternal, w, h, 0,
                                  static_cast<GLsizei>(all.size()), all.data());
    }
  } else if (t.eTarget == GL_TEXTURE_3D) {
    m_gl.glTexImage3D(target, static_cast<GLint>(dwLevel), static_cast<GLint>(t.format.eInternal), w, h,
                      static_cast<GLsizei>(image.depth), 0, t.format.eFormat, t.format.eType, all.data());
  } else if (t.format.bDepth) {
    // A lockable depth surface: its depth values, as floats.
    std::vector<float> depth(static_cast<size_t>(image.width) * image.height);
    // Depth layouts differ between formats, so each pixel is turned into a float and GL converts
    // it to the internal format. This spares a separate upload type for every lockable layout.
    for (uint32_t y = 0; y < image.height; ++y) {
      for (uint32_t x = 0; x < image.width; ++x) {
        gfx_internal::ReadDepth(image, x, y, &depth[static_cast<size_t>(y) * image.width + x], nullptr);
      }
    }
    m_gl.glTexImage2D(target, static_cast<GLint>(dwLevel), static_cast<GLint>(t.format.eInternal), w, h, 0,
                      GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  } else {
    m_gl.glTexImage2D(target, static_cast<GLint>(dwLevel), static_cast<GLint>(t.format.eInternal), w, h, 0,
                      t.format.eFormat, t.format.eType, all.data());
  }
}

// Returns the GL texture of a 2D, cube or volume resource, created on first use and brought up to
// date on every call, so callers need not track changes themselves. Null means another kind of
// resource or a format GlFormatOf refuses; nothing is cached then, and the next call tries again.
// The entry belongs to m_textures and goes when OnObjectGone erases it.
SGlTexture* CGlRenderer::EnsureTexture(CResourceBase* pResource) {
  auto found = m_textures.find(pResource);
  if (found == m_textures.end()) {
    SGlTexture t;
    D3DSURFACE_DESC desc{};
    if (auto* pTexture = dynamic_cast<CTexture*>(pResource)) {
      pTexture->GetLevelDesc(0, &desc);
      t.eTarget = GL_TEXTURE_2D;
      t.dwLevels = pTexture->GetLevelCount();
      t.dwWidth = desc.Width;
      t.dwHeight = desc.Height;
    } else if (auto* pCube = dynamic_cast<CCubeTexture*>(pResource)) {
      pCube->GetLevelDesc(0, &desc);
      t.eTarget = GL_TEXTURE_CUBE_MAP;
      t.dwLevels = pCube->GetLevelCount();
      t.dwFaces = 6;
      t.dwWidth = desc.Width;
      t.dwHeight = desc.Height;
    } else if (auto* pVolume = dynamic_cast<CVolumeTexture*>(pResource)) {
      D3DVOLUME_DESC volume{};
      pVolume->GetLevelDesc(0, &volume);
      desc.Format = volume.Format;
      t.eTarget = GL_TEXTURE_3D;
      t.dwLevels = pVolume->GetLevelCount();
      t.dwWidth = volume.Width;
      t.dwHeight = volume.Height;
      t.dwDepth = volume.Depth;
    } else {
      return nullptr;
    }
    t.eD3DFormat = desc.Format;
    if (!GlFormatOf(desc.Format, &t.format)) {
      Report("format " + std::to_string(desc.Format) + " has no OpenGL texture; it reads as black");
      return nullptr;
    }
    CreateTexture(t);
    found = m_textures.emplace(pResource, std::move(t)).first;
  }
  SGlTexture& t = found->second;
  // Every level is offered to Upload, which skips those with an unchanged revision, so a texture
  // at rest costs one comparison per image.
  if (auto* pTexture = dynamic_cast<CTexture*>(pResource)) {
    for (uint32_t level = 0; level < t.dwLevels; ++level) Upload(t, pTexture->Level(level)->Image(), level, 0);
  } else if (auto* pCube = dynamic_cast<CCubeTexture*>(pResource)) {
    for (uint32_t level = 0; level < t.dwLevels; ++level) {
      for (uint32_t face = 0; face < 6; ++face) Upload(t, pCube->Face(level, face)->Image(), level, face);
    }
  } else if (auto* pVolume = dynamic_cast<CVolumeTexture*>(pResource)) {
    for (uint32_t level = 0; level < t.dwLevels; ++level) Upload(t, pVolume->LevelImage(level), level, 0);
  }
  return &t;
}

// A level of a texture uses its container's GL texture, so drawing into the level changes what
// sampling the texture reads. A surface of its own gets an entry under its own address.
// pAttachment may be null when only the texture is wanted, and it is left untouched when the
// result is null.
SGlTexture* CGlRenderer::EnsureSurfaceTexture(CSurface* pSurface, SGlAttachment* pAttachment) {
  SGlTexture* pTexture = nullptr;
  uint32_t level = 0, face = 0;
  if (pSurface->IsLevel()) {
    pTexture = EnsureTexture(static_cast<CResourceBase*>(pSurface->Container()));
    level = pSurface->LevelIndex();
    face = pSurface->FaceIndex();
  } else {
    auto found = m_textures.find(pSurface);
    if (found == m_textures.end()) {
      SGlTexture t;
      const CImage& image = pSurface->Image();
      t.eD3DFormat = image.format;
      t.dwWidth = image.width;
      t.dwHeight = image.height;
      if (!GlFormatOf(image.format, &t.format)) {
        Report("format " + std::to_string(image.format) + " has no OpenGL surface; it draws nothing");
        return nullptr;
      }
      const D3DMULTISAMPLE_TYPE samples = pSurface->MultiSample();
      // The D3DMULTISAMPLE values equal their sample counts, so D3DMULTISAMPLE_8_SAMPLES gives 8.
      // NONMASKABLE has the value 1 and carries no count of its own; it gets 4.
      if (samples != D3DMULTISAMPLE_NONE) t.samples = samples == D3DMULTISAMPLE_NONMASKABLE ? 4 : static_cast<GLsizei>(samples);
      CreateTexture(t);
      found = m_textures.emplace(pSurface, std::move(t)).first;
    }
    pTexture = &found->second;
    Upload(*pTexture, pSurface->Image(), 0, 0);
  }
  if (pTexture != nullptr && pAttachment != nullptr) {
    *pAttachment = SGlAttachment{};
    pAttachment->texture = pTexture->name;
    pAttachment->renderbuffer = pTexture->renderbuffer;
    // Cube faces are attached by their own target: face 2 becomes GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
    // since Direct3D and GL number the faces alike.
    pAttachment->eTarget =
        pTexture->eTarget == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : pTexture->eTarget;
    pAttachment->level = static_cast<GLint>(level);
    pAttachment->bDepth = pTexture->format.bDepth;
    pAttachment->bStencil = pTexture->format.bStencil;
  }
  return pTexture;
}

// Leaves the buffer bound to eTarget and returns its name. The first call sends everything, then
// takes the changed range and ignores it, because those bytes are already up. Later calls send
// only the range reported: begin 64 and end 96 update 32 bytes at offset 64.
GLuint CGlRenderer::EnsureBuffer(CBufferBase* pBuffer, GLenum eTarget) {
  auto found = m_buffers.find(pBuffer);
  uint32_t begin = 0, end = 0;
  if (found == m_buffers.end()) {
    GLuint name = 0;
    m_gl.glGenBuffers(1, &name);
    m_gl.glBindBuffer(eTarget, name);
    m_gl.glBufferData(eTarget, pBuffer->Size(), pBuffer->Data().data(),
                      (pBuffer->Usage() & D3DUSAGE_DYNAMIC) != 0 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    pBuffer->TakeChangedRange(&begin, &end);
    m_buffers.emplace(pBuffer, name);
    return name;
  }
  m_gl.glBindBuffer(eTarget, found->second);
  if (pBuffer->TakeChangedRange(&begin, &end)) {
    m_gl.glBufferSubData(eTarget, begin, end - begin, pBuffer->Data().data() + begin);
  }
  return found->second;
}

// Returns the framebuffer for a set of attachments, where 0 to 3 are colour and 4 is depth. One
// found in the map is returned without binding it; a new one is left bound and recorded in
// m_boundFramebuffer, so callers must cope with both. 0 means the driver rejects the combination.
// That result is not cached, and the next call builds and tests it again.
GLuint CGlRenderer::Framebuffer(const std::array<SGlAttachment, 5>& attachments) {
  const auto found = m_framebuffers.find(attachments);
  if (found != m_framebuffers.end()) return found->second;
  GLuint name = 0;
  m_gl.glGenFramebuffers(1, &name);
  m_gl.glBindFramebuffer(GL_FRAMEBUFFER, name);
  m_boundFramebuffer = name;
  GLenum drawBuffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
  GLsizei count = 0;
  for (uint32_t i = 0; i < 5; ++i) {
    const SGlAttachment& a = attachments[i];
    if (a.texture == 0 && a.renderbuffer == 0) continue;
    GLenum point = GL_COLOR_ATTACHMENT0 + i;
    if (i == 4) point = a.bStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    if (a.renderbuffer != 0) {
      m_gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, a.renderbuffer);
    } else {
      m_gl.glFramebufferTexture2D(GL_FRAMEBUFFER, point, a.eTarget, a.texture, a.level);
    }
    // count is one past the last colour slot in use and gaps stay GL_NONE, so shader output i
    // always goes to slot i. With slots 0 and 2 filled, count is 3 and output 1 is dropped. With
    // depth alone it is 0, and the read buffer is then set to GL_NONE as well.
    if (i < 4) {
      drawBuffers[i] = point;
      count = static_cast<GLsizei>(i + 1);
    }
  }
  m_gl.glDrawBuffers(count, drawBuffers);
  m_gl.glReadBuffer(count > 0 ? GL_COLOR_ATTACHMENT0 : GL_NONE);
  const GLenum status = m_gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Report("a target combination cannot be drawn to (framebuffer status " + std::to_string(status) +
           "); those draws are headless only");
    m_gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    m_gl.glDeleteFramebuffers(1, &name);
    m_boundFramebuffer = 0;
    return 0;
  }
  m_framebuffers.emplace(attachments, name);
  return name;
}

// --- reading back ------------------------------------------------------------------------------

// Resolves the multisampled colour image on the read framebuffer into a new texture of
// the surface's format and size, attached to a new framebuffer *pFbo. The caller deletes
// both and forgets what unit 31 holds.
GLuint CGlRenderer::ResolveReadColour(const SGlTexture& surface, GLuint* pFbo) {
  // glReadPixels and an ordinary sampler2D cannot take multisampled images, hence this
  // single-sample copy. The read framebuffer must already hold the multisampled image; only the
  // draw binding changes here, and it stays on *pFbo when the function returns.
  GLuint resolved = 0;
  m_gl.glGenTextures(1, &resolved);
  BindTexture(31, GL_TEXTURE_2D, resolved);
  m_gl.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(surface.format.eInternal),
                    static_cast<GLsizei>(surface.dwWidth), static_cast<GLsizei>(surface.dwHeight), 0,
                    surface.format.eFormat, surface.format.eType, nullptr);
  m_gl.glGenFramebuffers(1, pFbo);
  m_gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, *pFbo);
  m_gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolved, 0);
  // A blit is clipped by the scissor box, so a box left from earlier drawing would cut the copy.
  // The two rectangles below are equal, because a multisample resolve does not allow scaling.
  SetEnabled(GL_SCISSOR_TEST, false, &m_scissorTest);
  const auto w = static_cast<GLint>(surface.dwWidth), h = static_cast<GLint>(surface.dwHeight);
  m_gl.glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  return resolved;
}

// Fills pRgba with width * height * 4 floats, top row first: surfaces are stored top row first in
// GL, so no flip is needed. False covers block and depth formats, and surfaces without a GL
// texture, to which GL has drawn nothing. The context must be current, so callers go through
// Enter.
bool CGlRenderer::ReadFloats(CSurface* pSurface, std::vector<float>* pRgba) {
  const CImage& image = pSurface->Image();
  if (image.info.bBlock || image.info.bDepth) return false;
  if (!pSurface->IsLevel() && m_textures.find(pSurface) == m_textures.end()) return false;
  if (pSurface->IsLevel() && m_textures.find(pSurface->Container()) == m_textures.end()) return false;
  SGlAttachment attachment;
  SGlTexture* pTexture = EnsureSurfaceTexture(pSurface, &attachment);
  if (pTexture == nullptr) return false;
  GLuint read = 0, resolved = 0, resolveFbo = 0;
  m_gl.glGenFramebuffers(1, &read);
  m_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
  if (attachment.renderbuffer != 0) {
    m_gl.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, attachment.renderbuffer);
    // A multisampled surface is resolved first.
    resolved = ResolveReadColour(*pTexture, &resolveFbo);
    // The pixels come from the resolved copy; ResolveReadColour left the read binding on the
    // multisampled source.
    m_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo);
  } else {
    m_gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, attachment.eTarget, attachment.texture,
                                attachment.level);
  }
  m_gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
  pRgba->assign(static_cast<size_t>(image.width) * image.height * 4, 0.0f);
  m_gl.glReadPixels(0, 0, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), GL_RGBA, GL_FLOAT,
                    pRgba->data());
  // The bindings above went past the cache, so 0 is bound and recorded to bring GL and
  // m_boundFramebuffer back into step.
  m_gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  m_boundFramebuffer = 0;
  m_gl.glDeleteFramebuffers(1, &read);
  if (resolveFbo != 0) m_gl.glDeleteFramebuffers(1, &resolveFbo);
  if (resolved != 0) {
    m_gl.glDeleteTextures(1, &resolved);
    m_aBoundTexture[31] = 0;
  }
  // What the format lacks reads as Direct3D gives it.
  const uint32_t missing = pTexture->format.dwMissing;
  if (missing != 0) {
    // glReadPixels ignores the texture's swizzle and gives 0 for absent colour channels, so the
    // mask puts the values right here. G16R16 has 4 | 8 = 12: blue and alpha become 1, while red
    // and green keep what was read.
    for (size_t i = 0; i < pRgba->size(); i += 4) {
      for (uint32_t c = 0; c < 4; ++c) {
        if (missing & (1u << c)) (*pRgba)[i + c] = 1.0f;
      }
    }
  }
  return true;
}

// Multisampled depth is refused, because glReadPixels cannot read it and no depth resolve is done
// here. On success pDepth holds one float per pixel, top row first.
bool CGlRenderer::ReadDepth(CSurface* pSurface, std::vector<float>* pDepth) {
  const CImage& image = pSurface->Image();
  if (!image.info.bDepth || pSurface->MultiSample() != D3DMULTISAMPLE_NONE) return false;
  SGlAttachment attachment;
  if (EnsureSurfaceTexture(pSurface, &attachment) == nullptr) return false;
  GLuint read = 0;
  m_gl.glGenFramebuffers(1, &read);
  m_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
  m_gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment.bStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              attachment.eTarget, attachment.texture, attachment.level);
  // No colour image is attached, so the colour read buffer is switched off. Left at its default it
  // would name an empty attachment and could make the framebuffer incomplete.
  m_gl.glReadBuffer(GL_NONE);
  pDepth->assign(static_cast<size_t>(image.width) * image.height, 0.0f);
  m_gl.glReadPixels(0, 0, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), GL_DEPTH_COMPONENT,
                    GL_FLOAT, pDepth->data());
  m_gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  m_boundFramebuffer = 0;
  m_gl.glDeleteFramebuffers(1, &read);
  return true;
}

// pArgb is resized only once the read has succeeded, so on false it keeps its old contents. Each
// group of four floats becomes one packed pixel.
bool CGlRenderer::ReadSurface(CSurface* pSurface, std::vector<uint32_t>* pArgb) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (pSurface == nullptr || !Enter("a read-back")) return false;
  std::vector<float> rgba;
  if (!ReadFloats(pSurface, &rgba)) return false;
  pArgb->resize(rgba.size() / 4);
  for (size_t i = 0; i < pArgb->size(); ++i) (*pArgb)[i] = gfx_internal::FloatToArgb(&rgba[i * 4]);
  return true;
}

// Brings GL's picture back into the surface's memory before a lock, and only if the surface is
// marked in m_written. The mark is removed first, so further locks cost no read-back until a
// clear, a stretch or another call of MarkTargetsWritten sets it again. Colour and depth both pass
// through floats, which gfx_internal stores in the surface's own format.
void CGlRenderer::OnBeforeLock(CSurface* pSurface) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_written.find(pSurface) == m_written.end() || !Enter("a lock")) return;
  m_written.erase(pSurface);
  CImage& image = pSurface->Image();
  if (image.info.bDepth) {
    std::vector<float> depth;
    if (!ReadDepth(pSurface, &depth)) return;
    for (uint32_t y = 0; y < image.height; ++y) {
      for (uint32_t x = 0; x < image.width; ++x) {
        gfx_internal::WriteDepth(image, x, y, &depth[static_cast<size_t>(y) * image.width + x], nullptr);
      }
    }
    return;
  }
  std::vector<float> rgba;
  if (!ReadFloats(pSurface, &rgba)) return;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      gfx_internal::WriteColor(image, x, y, &rgba[(static_cast<size_t>(y) * image.width + x) * 4]);
    }
  }
}

// Copies GL's picture of a target into another surface's memory. The floats are indexed by the
// destination's width and height, so both surfaces must have the same size, as Direct3D demands of
// GetRenderTargetData. The source's mark in m_written stays, since its own memory is not updated.
void CGlRenderer::OnGetRenderTargetData(CSurface* pSource, CSurface* pDest) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (GfxIsPictureHeld() || !Enter("a render-target read")) return;
  std::vector<float> rgba;
  if (!ReadFloats(pSource, &rgba)) return;
  CImage& image = pDest->Image();
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      gfx_internal::WriteColor(image, x, y, &rgba[(static_cast<size_t>(y) * image.width + x) * 4]);
    }
  }
}

// --- copies and clears ------------------------------------------------------------------------

void CGlRenderer::OnStretchRect(CSurface* pSource, const RECT& from, CSurface* pDest, const RECT& to,
                                uint32_t dwFilter) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (GfxIsPictureHeld() || !Enter("a stretch")) return;
  SGlAttachment source, dest;
  // The destination's memory contents are brought up to date as well, because the blit may cover
  // only part of it and the rest must stay right.
  if (EnsureSurfaceTexture(pSource, &source) == nullptr || EnsureSurfaceTexture(pDest, &dest) == nullptr) return;
  const bool bDepth = source.bDepth;
  // The kind of copy follows the source. Each side picks its attachment point from its own stencil
  // flag, and stencil is included in the mask further down only if both sides have it.
  const GLenum point = bDepth ? (source.bStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT)
                              : GL_COLOR_ATTACHMENT0;
  const GLenum destPoint = bDepth ? (dest.bStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT)
                                  : GL_COLOR_ATTACHMENT0;
  GLuint framebuffers[2] = {0, 0};
  m_gl.glGenFramebuffers(2, framebuffers);
  auto attach = [&](GLenum eTarget, GLenum ePoint, const SGlAttachment& a) {
    if (a.renderbuffer != 0) {
      m_gl.glFramebufferRenderbuffer(eTarget, ePoint, GL_RENDERBUFFER, a.renderbuffer);
    } else {
      m_gl.glFramebufferTexture2D(eTarget, ePoint, a.eTarget, a.texture, a.level);
    }
  };
  m_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
  attach(GL_READ_FRAMEBUFFER, point, source);
  m_gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
  attach(GL_DRAW_FRAMEBUFFER, destPoint, dest);
  if (!bDepth) {
    m_gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    m_gl.glDrawBuffers(1, &drawBuffer);
  } else {
    m_gl.glReadBuffer(GL_NONE);
    const GLenum none = GL_NONE;
    m_gl.glDrawBuffers(1, &none);
  }
  SetEnabled(GL_SCISSOR_TEST, false, &m_scissorTest);
  const bool bSameSize = from.right - from.left == to.right - to.left && from.bottom - from.top == to.bottom - to.top;
  const GLbitfield mask = bDepth ? (GL_DEPTH_BUFFER_BIT | (source.bStencil && dest.bStencil ? GL_STENCIL_BUFFER_BIT : 0))
                                 : GL_COLOR_BUFFER_BIT;
  // GL rejects a depth or stencil blit with linear filtering, so those use GL_NEAREST whatever
  // filter was asked for.
  const GLenum filter = !bDepth && dwFilter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
  if (source.renderbuffer != 0 && !bSameSize) {
    // A multisampled source is resolved at its size before it is scaled.
    GLuint resolveFbo = 0;
    // framebuffers[0] is still the read binding, which ResolveReadColour needs. It leaves the draw
    // binding on its own framebuffer, so both bindings are set again before the scaled blit.
    const GLuint resolved = ResolveReadColour(*EnsureSurfaceTexture(pSource, nullptr), &resolveFbo);
    m_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo);
    m_gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
    m_gl.glBlitFramebuffer(from.left, from.top, from.right, from.bottom, to.left, to.top, to.right, to.bottom, mask,
                           filter);
    m_gl.glDeleteFramebuffers(1, &resolveFbo);
    m_gl.glDeleteTextures(1, &resolved);
    m_aBoundTexture[31] = 0;
  } else {
    // Rows are stored top first on both sides: the rectangles need no flip.
    m_gl.glBlitFramebuffer(from.left, from.top, from.right, from.bottom, to.left, to.top, to.right, to.bottom, mask,
                           filter);
  }
  m_gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  m_boundFramebuffer = 0;
  m_gl.glDeleteFramebuffers(2, framebuffers);
  // The destination's memory image is now older than GL's; the mark makes the next OnBeforeLock
  // fetch the new one.
  m_written.insert(pDest);
}

// Clears the bound targets inside area only. glClearBuffer takes no rectangle but obeys the
// scissor box, so the box is set to area and the test switched on. The targets are bound first,
// since the calls below act on whatever framebuffer is bound.
void CGlRenderer::OnClear(const RECT& area, uint32_t dwFlags, uint32_t dwColor, float fZ, uint32_t dwStencil) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (GfxIsPictureHeld() || !Enter("a clear") || !BindTargets()) return;
  SetEnabled(GL_SCISSOR_TEST, true, &m_scissorTest);
  // GL takes a corner and a size where RECT has two corners: left 10, top 20, right 110, bottom 70
  // becomes 10, 20, 100, 50. The top needs no flip, because row 0 is the top row in GL too.
  const GLint scissor[4] = {area.left, area.top, area.right - area.left, area.bottom - area.top};
  if (std::memcmp(scissor, m_aScissor, sizeof(scissor)) != 0) {
    m_gl.glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    std::memcpy(m_aScissor, scissor, sizeof(scissor));
  }
  // A clear writes every channel and ignores the write masks.
  m_bRenderStatesValid = false;
  if (dwFlags & D3DCLEAR_TARGET) {
    float rgba[4];
    gfx_internal::ArgbToFloat(dwColor, rgba);
    for (uint32_t i = 0; i < m_dwTargetCount; ++i) {
      if (m_view.ppRenderTargets[i] == nullptr) continue;
      // A target flagged as opaque gets alpha 1 whatever dwColor says, so later blending with
      // destination alpha does not see the caller's value.
      float value[4] = {rgba[0], rgba[1], rgba[2], m_aOpaqueTarget[i] ? 1.0f : rgba[3]};
      m_gl.glColorMaski(i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      m_gl.glClearBufferfv(GL_COLOR, static_cast<GLint>(i), value);
    }
  }
  const bool bDepth = (dwFlags & D3DCLEAR_ZBUFFER) != 0 && m_bTargetHasDepth;
  const bool bStencil = (dwFlags & D3DCLEAR_STENCIL) != 0 && m_bTargetHasStencil;
  // glClearBuffer obeys the depth and stencil write masks, so they are opened first. They are not
  // put back; m_bRenderStatesValid, already false, records that they changed. When both parts are
  // cleared, one glClearBufferfi call does it, and the stencil value is cut to 8 bits.
  if (bDepth) m_gl.glDepthMask(GL_TRUE);
  if (bStencil) m_gl.glStencilMaskSeparate(GL_FRONT_AND_BACK, 0xFF);
  if (bDepth && bStencil) {
    m_gl.glClearBufferfi(GL_DEPTH_STENCIL, 0, fZ, static_cast<GLint>(dwStencil & 0xFF));
  } else if (bDepth) {
    m_gl.glClearBufferfv(GL_DEPTH, 0, &fZ);
  } else if (bStencil) {
    const GLint value = static_cast<GLint>(dwStencil & 0xFF);
    m_gl.glClearBufferiv(GL_STENCIL, 0, &value);
  }
  MarkTargetsWritten();
}

void CGlRenderer::MarkTargetsWritten() {
  // Every bound surface is marked, including depth after a clear of colour only. A needless mark
  // costs at most one read-back at the next lock, while a missing one would let a lock return
  // stale memory.
  for (uint32_t i = 0; i < gfx_internal::kGfxMaxRenderTargets; ++i) {
    if (m_view.ppRenderTargets[i] != nullptr) m_written.insert(m_view.ppRenderTargets[i]);
  }
  if (*m_view.ppDepth != nullptr) m_written.insert(*m_view.ppDepth);
}

// --- present ---------------------------------------------------------------------------------

void CGlRenderer::OnPresent(CSurface* pBackBuffer, const D3DGAMMARAMP& gamma, uint32_t dwInterval) {
  // Shows the back buffer in the window through a shader pass that scales it and applies the gamma
  // ramp. The steps are: bring the frame up to date, build the program once, refresh the ramp if
  // it changed, resolve multisampling, draw one triangle to framebuffer 0 and swap.
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (GfxIsPictureHeld() || !Enter("a present")) return;
  SGlAttachment frame;
  SGlTexture* pFrame = EnsureSurfaceTexture(pBackBuffer, &frame);
  if (pFrame == nullptr) return;
  // With nothing to show on, there is no swap to push the frame's commands out, so a flush hands
  // them to the driver instead.
  if (!m_pContext->HasDrawable()) {
    m_gl.glFlush();
    return;
  }
  if (dwInterval != m_dwInterval) {
    // The context gets 0 for immediate and 1 for anything else, so longer Direct3D intervals also
    // ask for one refresh. The raw value is cached, so the call is made only on a change.
    m_pContext->SetSwapInterval(dwInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    m_dwInterval = dwInterval;
  }
  if (m_presentProgram == 0) {
    auto compile = [&](GLenum eKind, const char* pszSource) {
      const GLuint shader = m_gl.glCreateShader(eKind);
      m_gl.glShaderSource(shader, 1, &pszSource, nullptr);
      m_gl.glCompileShader(shader);
      return shader;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, kPresentVertex);
    const GLuint ps = compile(GL_FRAGMENT_SHADER, kPresentPixel);
    m_presentProgram = m_gl.glCreateProgram();
    m_gl.glAttachShader(m_presentProgram, vs);
    m_gl.glAttachShader(m_presentProgram, ps);
    // Output locations take effect at the link, so this must come before glLinkProgram.
    m_gl.glBindFragDataLocation(m_presentProgram, 0, "colour");
    m_gl.glLinkProgram(m_presentProgram);
    // Attached shaders live on until their program is deleted, so these calls leave the program
    // intact and spare a later clean-up.
    m_gl.glDeleteShader(vs);
    m_gl.glDeleteShader(ps);
    GLint linked = 0;
    m_gl.glGetProgramiv(m_presentProgram, GL_LINK_STATUS, &linked);
    if (!linked) {
      Report("the present program does not link; nothing is shown");
      return;
    }
    // glUniform acts on the program in use, so the program is bound first. The two unit numbers
    // are stored in the program once and must match the BindTexture calls for the frame and the
    // ramp.
    UseProgram(m_presentProgram);
    m_gl.glUniform1i(m_gl.glGetUniformLocation(m_presentProgram, "frame"), 30);
    m_gl.glUniform1i(m_gl.glGetUniformLocation(m_presentProgram, "ramp"), 29);
    m_gl.glGenTextures(1, &m_gammaTexture);
  }
  // Direct3D's ramp keeps three arrays of 256 values, while the texture wants red, green and blue
  // side by side: entry 2 fills slots 6, 7 and 8. m_gamma holds the ramp last uploaded, so an
  // unchanged one costs a comparison and no upload.
  if (!m_bGammaValid || std::memcmp(&m_gamma, &gamma, sizeof(gamma)) != 0) {
    uint16_t ramp[256 * 3];
    for (uint32_t i = 0; i < 256; ++i) {
      ramp[i * 3 + 0] = gamma.red[i];
      ramp[i * 3 + 1] = gamma.green[i];
      ramp[i * 3 + 2] = gamma.blue[i];
    }
    BindTexture(29, GL_TEXTURE_2D, m_gammaTexture);
    m_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16, 256, 1, 0, GL_RGB, GL_UNSIGNED_SHORT, ramp);
    // A single level with nearest filters makes the texture complete without mipmaps.
    m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    m_gamma = gamma;
    m_bGammaValid = true;
  }
  GLuint source = frame.texture;
  GLuint resolved = 0, resolveFbo = 0, readFbo = 0;
  if (frame.renderbuffer != 0) {
    // A multisampled back buffer is resolved into a texture first.
    m_gl.glGenFramebuffers(1, &readFbo);
    m_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
    m_gl.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, frame.renderbuffer);
    resolved = ResolveReadColour(*pFrame, &resolveFbo);
    source = resolved;
  }
  uint32_t width = 0, height = 0;
  m_pContext->GetDrawableSize(&width, &height);
  m_gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  m_boundFramebuffer = 0;
  m_gl.glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  // The viewport was set past its cache, so -1 makes the cached rectangle differ from the next one
  // asked for and forces a fresh glViewport.
  m_aViewport[0] = -1;
  SetEnabled(GL_SCISSOR_TEST, false, &m_scissorTest);
  // States left on by earlier drawing would spoil the pass: a depth or stencil test could reject
  // the triangle, and blending would mix it with the window's old contents. SetEnabled keeps its
  // cached flags in step. The polygon mode and colour mask are set directly, which is why
  // m_bRenderStatesValid is cleared afterwards.
  SetEnabled(GL_BLEND, false, &m_blend);
  SetEnabled(GL_DEPTH_TEST, false, &m_depthTest);
  SetEnabled(GL_STENCIL_TEST, false, &m_stencilTest);
  SetEnabled(GL_CULL_FACE, false, &m_cull);
  m_gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  m_gl.glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  m_bRenderStatesValid = false;
  // BindTexture makes unit 30 active, so the glTexParameter calls below apply to the frame; the
  // ramp may be bound only after them. Sampler object 0 lets those parameters count, since a bound
  // sampler object would override them.
  BindTexture(30, GL_TEXTURE_2D, source);
  m_gl.glBindSampler(30, 0);
  m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // A stretched frame must not fetch the opposite edge at its borders.
  m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  BindTexture(29, GL_TEXTURE_2D, m_gammaTexture);
  m_gl.glBindSampler(29, 0);
  UseProgram(m_presentProgram);
  m_gl.glBindVertexArray(m_vao);
  // The triangle takes no vertex data, but an array left enabled by an earlier draw would still be
  // fetched and could refer to a buffer that is gone or too short.
  for (GLuint i = 0; i < 16; ++i) m_gl.glDisableVertexAttribArray(i);
  m_gl.glDrawArraysInstanced(GL_TRIANGLES, 0, 3, 1);
  m_pContext->SwapBuffers();
  // Unit 31 was used to create the resolved texture and unit 30 to show it. Both records are
  // zeroed because the name is now free, and GL may give it to another texture that would then
  // look bound.
  if (resolved != 0) {
    m_gl.glDeleteFramebuffers(1, &resolveFbo);
    m_gl.glDeleteFramebuffers(1, &readFbo);
    m_gl.glDeleteTextures(1, &resolved);
    m_aBoundTexture[31] = 0;
    m_aBoundTexture[30] = 0;
  }
}

void CGlRenderer::OnOwnerChange() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // The new owner makes the context current at its first event; it can only if this
  // thread lets go of it.
  if (t_pCurrent == m_pContext.get() && GetCurrentThreadId() == m_dwThread) {
    // Queued commands are handed to the driver before the context changes thread. m_dwThread keeps
    // the old value: a new owner differs from it, and on this thread t_pCurrent is now null, so
    // Enter makes the context current again in either case.
    m_gl.glFlush();
    m_pContext->ReleaseCurrent();
    t_pCurrent = nullptr;
  }
}

}  // namespace plat::gl

namespace plat::gfx_internal {

// Creates the context, then the renderer that owns it, and returns an owning pointer or null on
// failure. If Start fails, the renderer's destructor runs here and releases the context. pDriver
// may be null and is written only on success.
std::unique_ptr<IGfxFollower> CreateGlFollower(bool bWindow, HWND hWindow, const SGfxDeviceView& view,
                                               std::string* pDriver, std::string* pError) {
  std::unique_ptr<IGlContext> pContext =
      bWindow ? CreateWindowGlContext(hWindow, pError) : CreateOffscreenGlContext(pError);
  if (!pContext) return nullptr;
  auto pRenderer = std::make_unique<gl::CGlRenderer>(std::move(pContext), view);
  if (!pRenderer->Start(pError)) return nullptr;
  if (pDriver != nullptr) *pDriver = pRenderer->Driver();
  return pRenderer;
}

}  // namespace plat::gfx_internal
