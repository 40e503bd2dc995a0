// The OpenGL 3.3 core entry points the picture back end calls, loaded through the
// context's own lookup (a window toolkit and EGL each have one), so the back end links
// no particular GL library.
#pragma once

#include <GL/glcorearb.h>

#include <string>

namespace plat {

// X(name, type of the pointer)
#define TV_GL_FUNCTIONS(X)                                                         \
  X(glGetError, PFNGLGETERRORPROC)                                                 \
  X(glGetString, PFNGLGETSTRINGPROC)                                               \
  X(glGetStringi, PFNGLGETSTRINGIPROC)                                             \
  X(glGetIntegerv, PFNGLGETINTEGERVPROC)                                           \
  X(glGetFloatv, PFNGLGETFLOATVPROC)                                               \
  X(glEnable, PFNGLENABLEPROC)                                                     \
  X(glDisable, PFNGLDISABLEPROC)                                                   \
  X(glViewport, PFNGLVIEWPORTPROC)                                                 \
  X(glScissor, PFNGLSCISSORPROC)                                                   \
  X(glDepthRange, PFNGLDEPTHRANGEPROC)                                             \
  X(glColorMaski, PFNGLCOLORMASKIPROC)                                             \
  X(glDepthMask, PFNGLDEPTHMASKPROC)                                               \
  X(glStencilMaskSeparate, PFNGLSTENCILMASKSEPARATEPROC)                           \
  X(glDepthFunc, PFNGLDEPTHFUNCPROC)                                               \
  X(glStencilFuncSeparate, PFNGLSTENCILFUNCSEPARATEPROC)                           \
  X(glStencilOpSeparate, PFNGLSTENCILOPSEPARATEPROC)                               \
  X(glBlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC)                               \
  X(glBlendEquationSeparate, PFNGLBLENDEQUATIONSEPARATEPROC)                       \
  X(glBlendColor, PFNGLBLENDCOLORPROC)                                             \
  X(glCullFace, PFNGLCULLFACEPROC)                                                 \
  X(glFrontFace, PFNGLFRONTFACEPROC)                                               \
  X(glPolygonMode, PFNGLPOLYGONMODEPROC)                                           \
  X(glPolygonOffset, PFNGLPOLYGONOFFSETPROC)                                       \
  X(glPointSize, PFNGLPOINTSIZEPROC)                                               \
  X(glPixelStorei, PFNGLPIXELSTOREIPROC)                                           \
  X(glReadPixels, PFNGLREADPIXELSPROC)                                             \
  X(glFinish, PFNGLFINISHPROC)                                                     \
  X(glFlush, PFNGLFLUSHPROC)                                                       \
  X(glGenTextures, PFNGLGENTEXTURESPROC)                                           \
  X(glDeleteTextures, PFNGLDELETETEXTURESPROC)                                     \
  X(glBindTexture, PFNGLBINDTEXTUREPROC)                                           \
  X(glActiveTexture, PFNGLACTIVETEXTUREPROC)                                       \
  X(glTexImage2D, PFNGLTEXIMAGE2DPROC)                                             \
  X(glTexImage3D, PFNGLTEXIMAGE3DPROC)                                             \
  X(glTexSubImage2D, PFNGLTEXSUBIMAGE2DPROC)                                       \
  X(glCompressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DPROC)                         \
  X(glCompressedTexImage3D, PFNGLCOMPRESSEDTEXIMAGE3DPROC)                         \
  X(glTexParameteri, PFNGLTEXPARAMETERIPROC)                                       \
  X(glTexParameteriv, PFNGLTEXPARAMETERIVPROC)                                     \
  X(glGenSamplers, PFNGLGENSAMPLERSPROC)                                           \
  X(glDeleteSamplers, PFNGLDELETESAMPLERSPROC)                                     \
  X(glBindSampler, PFNGLBINDSAMPLERPROC)                                           \
  X(glSamplerParameteri, PFNGLSAMPLERPARAMETERIPROC)                               \
  X(glSamplerParameterf, PFNGLSAMPLERPARAMETERFPROC)                               \
  X(glSamplerParameterfv, PFNGLSAMPLERPARAMETERFVPROC)                             \
  X(glGenBuffers, PFNGLGENBUFFERSPROC)                                             \
  X(glDeleteBuffers, PFNGLDELETEBUFFERSPROC)                                       \
  X(glBindBuffer, PFNGLBINDBUFFERPROC)                                             \
  X(glBufferData, PFNGLBUFFERDATAPROC)                                             \
  X(glBufferSubData, PFNGLBUFFERSUBDATAPROC)                                       \
  X(glGenVertexArrays, PFNGLGENVERTEXARRAYSPROC)                                   \
  X(glDeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC)                             \
  X(glBindVertexArray, PFNGLBINDVERTEXARRAYPROC)                                   \
  X(glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)                   \
  X(glDisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC)                 \
  X(glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)                           \
  X(glVertexAttribDivisor, PFNGLVERTEXATTRIBDIVISORPROC)                           \
  X(glVertexAttrib4f, PFNGLVERTEXATTRIB4FPROC)                                     \
  X(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                                   \
  X(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)                             \
  X(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                                   \
  X(glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC)                         \
  X(glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC)                   \
  X(glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)                     \
  X(glDrawBuffers, PFNGLDRAWBUFFERSPROC)                                           \
  X(glReadBuffer, PFNGLREADBUFFERPROC)                                             \
  X(glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC)                                   \
  X(glGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)                                 \
  X(glDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC)                           \
  X(glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)                                 \
  X(glRenderbufferStorageMultisample, PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC)     \
  X(glClearBufferfv, PFNGLCLEARBUFFERFVPROC)                                       \
  X(glClearBufferfi, PFNGLCLEARBUFFERFIPROC)                                       \
  X(glClearBufferiv, PFNGLCLEARBUFFERIVPROC)                                       \
  X(glCreateShader, PFNGLCREATESHADERPROC)                                         \
  X(glDeleteShader, PFNGLDELETESHADERPROC)                                         \
  X(glShaderSource, PFNGLSHADERSOURCEPROC)                                         \
  X(glCompileShader, PFNGLCOMPILESHADERPROC)                                       \
  X(glGetShaderiv, PFNGLGETSHADERIVPROC)                                           \
  X(glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)                                 \
  X(glCreateProgram, PFNGLCREATEPROGRAMPROC)                                       \
  X(glDeleteProgram, PFNGLDELETEPROGRAMPROC)                                       \
  X(glAttachShader, PFNGLATTACHSHADERPROC)                                         \
  X(glLinkProgram, PFNGLLINKPROGRAMPROC)                                           \
  X(glGetProgramiv, PFNGLGETPROGRAMIVPROC)                                         \
  X(glGetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)                               \
  X(glUseProgram, PFNGLUSEPROGRAMPROC)                                             \
  X(glBindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC)                             \
  X(glBindFragDataLocation, PFNGLBINDFRAGDATALOCATIONPROC)                         \
  X(glGetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)                             \
  X(glUniform1i, PFNGLUNIFORM1IPROC)                                               \
  X(glUniform1iv, PFNGLUNIFORM1IVPROC)                                             \
  X(glUniform2f, PFNGLUNIFORM2FPROC)                                               \
  X(glUniform4fv, PFNGLUNIFORM4FVPROC)                                             \
  X(glUniform4iv, PFNGLUNIFORM4IVPROC)                                             \
  X(glUniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC)                                 \
  X(glDrawArraysInstanced, PFNGLDRAWARRAYSINSTANCEDPROC)                           \
  X(glDrawElementsInstancedBaseVertex, PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXPROC)

// One table per context: the entry points of one driver.
struct SGlApi {
// Each entry becomes a function pointer member spelled exactly like the GL function, so a call
// through a table reads as the GL call with the table's name in front. All of them start null, and
// a call through one before Load has returned true may go through a null pointer. After a failed
// Load the table is only partly filled, so its result has to be checked before the first GL call.
#define TV_GL_MEMBER(name, type) type name = nullptr;
  // The same list is expanded here for the members and in Load for the lookups, so the two cannot
  // drift apart: a line added to TV_GL_FUNCTIONS gives both the pointer and its loading. It also
  // makes that entry point mandatory, because Load refuses a driver that lacks even one. An
  // optional function therefore does not belong in the list. The order of the list is the order of
  // the lookups, and so decides which name is reported when several are missing.
  TV_GL_FUNCTIONS(TV_GL_MEMBER)
#undef TV_GL_MEMBER

  // Fills the table through pfnLookup; false, naming the first missing entry point in
  // *pError, when the driver lacks one.
  bool Load(void* (*pfnLookup)(void* pContext, const char* pszName), void* pContext, std::string* pError);
};

}  // namespace plat
