// The OpenGL 3.3 core renderer that follows the headless device. It keeps a GL copy of
// every resource the device's work touches (made and filled when first needed, filled
// again when the device's image or buffer changed), renders the device's targets into
// framebuffer objects laid out like Direct3D's surfaces (row 0 at the top), draws with
// translated programs or generated fixed-function code, and shows the back buffer
// through the gamma ramp at present when it has a window.
//
// All GL work happens on the thread the context is current on; an event from another
// thread finds the context there if it was let go (the device changed hands), and is
// otherwise left to the headless device, said once. Objects that go on another thread
// leave their GL names to be deleted on the context's thread.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/headless/gfx_follow.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/gl_fixed_function.h"
#include "platform/gl/gl_formats.h"
#include "platform/gl/gl_shader_translate.h"

namespace plat::gl {

using gfx_internal::CObjectBase;
using gfx_internal::CResourceBase;
using gfx_internal::CSurface;
using gfx_internal::SGfxDeviceView;
using gfx_internal::SGfxDraw;

// The GL copy of a texture (all levels and faces) or of a stand-alone surface.
struct SGlTexture {
  GLenum eTarget = GL_TEXTURE_2D;  // GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D
  GLuint name = 0;
  GLuint renderbuffer = 0;  // multisampled surfaces live in a renderbuffer instead
  GLsizei samples = 0;
  SGlFormat format;
  D3DFORMAT eD3DFormat = D3DFMT_UNKNOWN;
  uint32_t dwLevels = 1;
  uint32_t dwFaces = 1;
  uint32_t dwWidth = 0, dwHeight = 0, dwDepth = 1;
  std::vector<uint32_t> revisions;  // the image revision each level (and face) holds
};

// An attachment point: a GL texture (level, face) or a renderbuffer.
struct SGlAttachment {
  GLuint texture = 0;
  GLuint renderbuffer = 0;
  GLenum eTarget = 0;  // texture target of the attached image (a cube face for cubes)
  GLint level = 0;
  bool bDepth = false;
  bool bStencil = false;
  bool operator<(const SGlAttachment& o) const {
    return std::tie(texture, renderbuffer, eTarget, level) < std::tie(o.texture, o.renderbuffer, o.eTarget, o.level);
  }
  bool operator==(const SGlAttachment& o) const {
    return texture == o.texture && renderbuffer == o.renderbuffer && eTarget == o.eTarget && level == o.level;
  }
};

// A vertex or pixel stage: a translated program or generated fixed-function code.
struct SGlStage {
  bool bPixel = false;
  bool bFixed = false;
  SShaderTranslation translation;  // programs
  SFixedVertexKey vertexKey;       // fixed vertex code
  SFixedPixelKey pixelKey;         // fixed pixel code
  bool bBroken = false;            // the program could not be translated
};

// One linked program with what its draws set.
struct SGlProgram {
  GLuint name = 0;
  bool bBroken = false;
  const SGlStage* pVertex = nullptr;
  const SGlStage* pPixel = nullptr;
  // Attributes: location, usage, usage index, the value when the declaration lacks it.
  struct SAttribute {
    GLint location = -1;
    uint8_t byUsage = 0;
    uint8_t byIndex = 0;
    float afDefault[4] = {0, 0, 0, 1};
  };
  std::vector<SAttribute> attributes;
  GLint vsFloats = -1, vsInts = -1, vsBools = -1;
  GLint psFloats = -1, psInts = -1, psBools = -1;
  GLint screen = -1, clip = -1, psMode = -1, psParams = -1, fogColor = -1;
  GLint worldViewProj = -1, worldView = -1, viewport = -1, ambient = -1, vsFog = -1;
  GLint tfactor = -1, stageConst = -1;
  // What was last sent, so unchanged values are not sent again.
  std::vector<float> lastVsFloats, lastPsFloats, lastFixed;
  std::vector<int32_t> lastVsInts, lastPsInts, lastVsBools, lastPsBools;
};

class CGlRenderer final : public gfx_internal::IGfxFollower {
 public:
  CGlRenderer(std::unique_ptr<IGlContext> pContext, const SGfxDeviceView& view);
  ~CGlRenderer() override;
  // Makes the context current and reads what the driver offers; false with the reason.
  bool Start(std::string* pError);
  // The driver's name and version.
  const std::string& Driver() const { return m_driver; }

  void OnObjectGone(const CObjectBase* pObject) override;
  void OnBeforeLock(CSurface* pSurface) override;
  void OnClear(const RECT& area, uint32_t dwFlags, uint32_t dwColor, float fZ, uint32_t dwStencil) override;
  void OnDraw(const SGfxDraw& draw) override;
  void OnStretchRect(CSurface* pSource, const RECT& from, CSurface* pDest, const RECT& to,
                     uint32_t dwFilter) override;
  void OnGetRenderTargetData(CSurface* pSource, CSurface* pDest) override;
  void OnPresent(CSurface* pBackBuffer, const D3DGAMMARAMP& gamma, uint32_t dwInterval) override;
  void OnOwnerChange() override;
  bool ReadSurface(CSurface* pSurface, std::vector<uint32_t>* pArgb) override;

 private:
  // --- context and housekeeping (gl_renderer.cpp) ---
  bool Enter(const char* pszWhat);
  void DeletePending();
  void Report(const std::string& message);

  // --- resources ---
  SGlTexture* EnsureTexture(CResourceBase* pTexture);
  SGlTexture* EnsureSurfaceTexture(CSurface* pSurface, SGlAttachment* pAttachment);
  void CreateTexture(SGlTexture& t);
  void Upload(SGlTexture& t, const gfx_internal::CImage& image, uint32_t dwLevel, uint32_t dwFace);
  GLuint EnsureBuffer(gfx_internal::CBufferBase* pBuffer, GLenum eTarget);
  GLuint Framebuffer(const std::array<SGlAttachment, 5>& attachments);
  void ForgetTexture(GLuint name);
  GLuint ResolveReadColour(const SGlTexture& surface, GLuint* pFbo);
  // Reads a surface into RGBA floats (rows top first); false when it has no GL copy.
  bool ReadFloats(CSurface* pSurface, std::vector<float>* pRgba);
  bool ReadDepth(CSurface* pSurface, std::vector<float>* pDepth);
  void BindTexture(uint32_t dwUnit, GLenum eTarget, GLuint name);

  // --- drawing (gl_renderer_draw.cpp) ---
  bool BindTargets();
  SGlStage* ProgramStage(const CObjectBase* pShader, const std::vector<uint8_t>& code, bool bPixel);
  SGlStage* VertexStage(bool bPreTransformed);
  SGlStage* PixelStage(uint32_t* pShadowMask);
  SGlProgram* Program(SGlStage* pVertex, SGlStage* pPixel, uint32_t dwShadowMask);
  void Link(SGlProgram& program, uint32_t dwShadowMask);
  void ApplyUniforms(SGlProgram& program, bool bPreTransformed);
  void ApplyTextures(const SGlProgram& program);
  void ApplySampler(uint32_t dwSlot, bool bDepthCompare);
  void ApplyRenderStates(bool bPreTransformed);
  bool ApplyVertexInput(const SGlProgram& program, const SGfxDraw& draw, bool* pInstanced, GLsizei* pInstances);
  void UseProgram(GLuint name);
  void SetEnabled(GLenum eCap, bool bOn, int8_t* pCache);
  bool DeclHasPositionT() const;
  void MarkTargetsWritten();

  std::unique_ptr<IGlContext> m_pContext;
  SGlApi m_gl;
  SGfxDeviceView m_view;
  std::recursive_mutex m_mutex;
  uint32_t m_dwThread = 0;  // the thread the context is current on (0: none)
  bool m_bStarted = false;
  float m_fMaxAnisotropy = 1.0f;
  bool m_bMirrorClamp = false;
  std::set<std::string> m_reported;
  std::string m_driver;

  // Deleted on the context's thread.
  std::vector<GLuint> m_deadTextures, m_deadRenderbuffers, m_deadBuffers, m_deadFramebuffers, m_deadPrograms;

  // By texture or stand-alone surface, as the object base: a surface pointer differs from
  // its object base, and a gone object is named by its base.
  std::unordered_map<const CObjectBase*, SGlTexture> m_textures;
  std::unordered_map<const CObjectBase*, GLuint> m_buffers;
  std::map<std::array<SGlAttachment, 5>, GLuint> m_framebuffers;
  std::unordered_set<const CSurface*> m_written;  // surfaces whose GL copy is newer than their image
  std::unordered_map<const CObjectBase*, std::unique_ptr<SGlStage>> m_programStages;  // by device program
  std::vector<std::unique_ptr<SGlStage>> m_fixedVertex, m_fixedPixel;
  std::map<std::tuple<const SGlStage*, const SGlStage*, uint32_t>, std::unique_ptr<SGlProgram>> m_programs;

  GLuint m_vao = 0;
  GLuint m_userVertices = 0, m_userIndices = 0;
  GLuint m_samplers[gfx_internal::kGfxSamplerSlots] = {};
  uint32_t m_samplerState[gfx_internal::kGfxSamplerSlots][gfx_internal::kGfxSamplerStates] = {};
  bool m_samplerCompare[gfx_internal::kGfxSamplerSlots] = {};
  bool m_samplerValid[gfx_internal::kGfxSamplerSlots] = {};

  // The GL state last set, so draws send only changes (-1: unknown).
  GLuint m_boundFramebuffer = ~0u;
  GLuint m_program = ~0u;
  uint32_t m_aBoundTexture[32] = {};
  GLenum m_aBoundTarget[32] = {};
  int8_t m_blend = -1, m_depthTest = -1, m_stencilTest = -1, m_cull = -1, m_scissorTest = -1, m_polygonOffset = -1;
  int8_t m_multisample = -1;
  int8_t m_aClipEnabled[6] = {-1, -1, -1, -1, -1, -1};
  uint32_t m_aRenderState[256] = {};
  bool m_bRenderStatesValid = false;
  uint32_t m_dwStateTargets = 0;
  GLint m_aViewport[4] = {-1, -1, -1, -1};
  float m_afDepthRange[2] = {-1.0f, -1.0f};
  GLint m_aScissor[4] = {-1, -1, -1, -1};
  uint32_t m_dwTargetCount = 0;
  bool m_aOpaqueTarget[4] = {};
  bool m_bTargetHasStencil = false;
  bool m_bTargetHasDepth = false;
  uint32_t m_dwDepthBits = 24;

  // Present.
  GLuint m_presentProgram = 0;
  GLuint m_gammaTexture = 0;
  D3DGAMMARAMP m_gamma{};
  bool m_bGammaValid = false;
  uint32_t m_dwInterval = ~0u;
};

}  // namespace plat::gl

namespace plat::gfx_internal {

// A follower that draws the device's picture with OpenGL, on the window's context
// (bWindow) or an offscreen one, with the driver that draws it in *pDriver; null, with
// the reason in *pError, when it cannot start.
std::unique_ptr<IGfxFollower> CreateGlFollower(bool bWindow, HWND hWindow, const SGfxDeviceView& view,
                                               std::string* pDriver, std::string* pError);

}  // namespace plat::gfx_internal
