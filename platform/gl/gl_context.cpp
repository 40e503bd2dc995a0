// Offscreen contexts through EGL: Mesa's surfaceless platform first (no display, no
// device node needed), then the default display. A context is made current without a
// surface where the driver allows it, else with a small pbuffer; the picture back end
// draws into framebuffer objects either way. EGL itself is opened with the first
// context (egl_library.h).
#include "platform/gl/gl_context.h"

#include "platform/gl/egl_library.h"

#include <EGL/eglext.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace plat {
namespace {

// One EGL display for every offscreen context of the process, initialised at the first
// context and kept for the process's life: terminating it would end every context made
// on it, and the driver it loaded stays loaded anyway.
struct SEglDisplay {
  // Held for the whole first attempt, so a second thread waits for its outcome instead of
  // initialising EGL in parallel.
  std::mutex mutex;
  const gl::SEglLibrary* pEgl = nullptr;  // set with the display
  EGLDisplay display = EGL_NO_DISPLAY;
  // Set before the attempt begins, so a failure is remembered too and is not retried for the life
  // of the process.
  bool bTried = false;
  bool bSurfaceless = false;  // contexts may be current without a surface
  std::string error;
};

// A function-local static is constructed at the first call, and the language makes that
// construction thread-safe.
SEglDisplay& Shared() {
  static SEglDisplay shared;
  return shared;
}

// Matches whole names in a space-separated list: a search for "EGL_KHR_surfaceless" does not
// accept "EGL_KHR_surfaceless_context", since the character after the match must be a space or the
// end.
bool HasExtension(const char* pszList, const char* pszName) {
  if (pszList == nullptr) return false;
  const size_t length = std::strlen(pszName);
  for (const char* p = pszList; (p = std::strstr(p, pszName)) != nullptr; p += length) {
    // The test for the start of the list comes first, so p[-1] never reads before the string.
    if ((p == pszList || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
  }
  return false;
}

// The display with the library it came from; no display, with the reason, when either
// cannot be had.
EGLDisplay OpenDisplay(const gl::SEglLibrary** ppEgl, std::string* pError) {
  SEglDisplay& d = Shared();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (d.bTried) {
    // Later callers get the stored reason of the first failure; pEgl is still null in that case,
    // so they must test the display before using the library.
    if (d.display == EGL_NO_DISPLAY && pError != nullptr) *pError = d.error;
    *ppEgl = d.pEgl;
    return d.display;
  }
  d.bTried = true;
  std::string why;
  const gl::SEglLibrary* pEgl = gl::AcquireEglLibrary(&why);
  if (pEgl == nullptr) {
    d.error = "EGL cannot be loaded (" + why + ")";
    if (pError != nullptr) *pError = d.error;
    return EGL_NO_DISPLAY;
  }
  const gl::SEglLibrary& egl = *pEgl;
  // Asking without a display yields the client extensions, which tell whether the surfaceless
  // platform exists before any display is opened. The answer may be null, which HasExtension takes
  // as an empty list.
  const char* pszClient = egl.eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  EGLDisplay display = EGL_NO_DISPLAY;
  if (HasExtension(pszClient, "EGL_MESA_platform_surfaceless")) {
    auto pfnGetPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(egl.eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (pfnGetPlatformDisplay != nullptr) {
      display = pfnGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
  }
  EGLint major = 0, minor = 0;
  // A surfaceless display that does not initialise is dropped here, so that the default display
  // below still gets its turn.
  if (display != EGL_NO_DISPLAY && !egl.eglInitialize(display, &major, &minor)) display = EGL_NO_DISPLAY;
  if (display == EGL_NO_DISPLAY) {
    display = egl.eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && !egl.eglInitialize(display, &major, &minor)) display = EGL_NO_DISPLAY;
  }
  if (display == EGL_NO_DISPLAY) {
    d.error = "no EGL display (is Mesa's EGL installed?)";
    if (pError != nullptr) *pError = d.error;
    return EGL_NO_DISPLAY;
  }
  // Without desktop OpenGL the display is of no use, so it is terminated again before the failure
  // is recorded.
  if (!egl.eglBindAPI(EGL_OPENGL_API)) {
    egl.eglTerminate(display);
    d.error = "EGL offers no desktop OpenGL";
    if (pError != nullptr) *pError = d.error;
    return EGL_NO_DISPLAY;
  }
  // The display's own extensions can only be queried once it is initialised.
  d.bSurfaceless = HasExtension(egl.eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
  // Stored only after every step has succeeded: a display left at EGL_NO_DISPLAY while bTried is
  // set is how later calls recognise a failure.
  d.display = display;
  d.pEgl = pEgl;
  *ppEgl = pEgl;
  return display;
}

// Owns its context and optional pbuffer and destroys both, but leaves the display alone because
// other contexts share it.
class COffscreenContext final : public IGlContext {
 public:
  COffscreenContext(const gl::SEglLibrary& egl, EGLDisplay display, EGLContext context, EGLSurface surface)
      : m_egl(egl), m_display(display), m_context(context), m_surface(surface) {}
  ~COffscreenContext() override {
    // EGL puts off destroying a context while it is current, so it is released first. This covers
    // only the calling thread; a context current on another thread lives on until it is released
    // there.
    if (m_egl.eglGetCurrentContext() == m_context) {
      m_egl.eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (m_surface != EGL_NO_SURFACE) m_egl.eglDestroySurface(m_display, m_surface);
    m_egl.eglDestroyContext(m_display, m_context);
  }
  // With no pbuffer both surfaces are EGL_NO_SURFACE, which EGL accepts together with a context
  // only under the surfaceless extension.
  bool MakeCurrent() override { return m_egl.eglMakeCurrent(m_display, m_surface, m_surface, m_context) == EGL_TRUE; }
  void ReleaseCurrent() override {
    // If a different context is current on this thread, it stays current.
    if (m_egl.eglGetCurrentContext() == m_context) {
      m_egl.eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
  }
  void* GetProcAddress(const char* pszName) override {
    return reinterpret_cast<void*>(m_egl.eglGetProcAddress(pszName));
  }
  bool HasDrawable() const override { return false; }
  void GetDrawableSize(uint32_t* pWidth, uint32_t* pHeight) override {
    if (pWidth != nullptr) *pWidth = 0;
    if (pHeight != nullptr) *pHeight = 0;
  }
  void SwapBuffers() override {}
  void SetSwapInterval(int32_t) override {}

 private:
  // Held by reference, so the library table must outlive every context.
  const gl::SEglLibrary& m_egl;
  EGLDisplay m_display;
  EGLContext m_context;
  EGLSurface m_surface;
};

// Atomic, so the window side may register on one thread while another creates a context.
std::atomic<PFN_CREATE_WINDOW_GL_CONTEXT> g_pfnWindowFactory{nullptr};

}  // namespace

// Works in the order display, configuration, context, surface; each failure returns null after
// undoing what this call had made, while the shared display stays open.
std::unique_ptr<IGlContext> CreateOffscreenGlContext(std::string* pError) {
  std::string error;
  const gl::SEglLibrary* pEgl = nullptr;
  const EGLDisplay display = OpenDisplay(&pEgl, &error);
  if (display == EGL_NO_DISPLAY) {
    if (pError != nullptr) *pError = error;
    return nullptr;
  }
  const gl::SEglLibrary& egl = *pEgl;
  // Read without the lock: it is written only during the first attempt, and OpenDisplay has since
  // taken and released the mutex on this thread.
  const bool bSurfaceless = Shared().bSurfaceless;
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_RED_SIZE,     8,                EGL_GREEN_SIZE,      8,
                                     EGL_BLUE_SIZE,    8,                EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (!egl.eglChooseConfig(display, configAttributes, &config, 1, &configs)) configs = 0;
  // A configuration is indispensable only for the pbuffer. When contexts can be current without a
  // surface, creation goes on with EGL_NO_CONFIG_KHR instead.
  if (configs == 0 && !bSurfaceless) {
    if (pError != nullptr) *pError = "EGL offers no pbuffer configuration for OpenGL";
    return nullptr;
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      3,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  // The bound API is per-thread state in EGL, and OpenDisplay bound it only on the thread that
  // opened the display. Without this call another thread would ask for an OpenGL ES context, EGL's
  // default.
  egl.eglBindAPI(EGL_OPENGL_API);
  EGLContext context = egl.eglCreateContext(display, configs > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT,
                                        contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    if (pError != nullptr) *pError = "the driver offers no OpenGL 3.3 core context";
    return nullptr;
  }
  EGLSurface surface = EGL_NO_SURFACE;
  if (!bSurfaceless) {
    // The size hardly matters, as the surface exists only so that the context can be made current.
    const EGLint pbufferAttributes[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    surface = egl.eglCreatePbufferSurface(display, config, pbufferAttributes);
    if (surface == EGL_NO_SURFACE) {
      // No COffscreenContext owns the context yet, so it has to be destroyed by hand.
      egl.eglDestroyContext(display, context);
      if (pError != nullptr) *pError = "EGL cannot make a pbuffer surface";
      return nullptr;
    }
  }
  return std::make_unique<COffscreenContext>(egl, display, context, surface);
}

void SetWindowGlContextFactory(PFN_CREATE_WINDOW_GL_CONTEXT pfnCreate) { g_pfnWindowFactory.store(pfnCreate); }

std::unique_ptr<IGlContext> CreateWindowGlContext(HWND hWnd, std::string* pError) {
  // Loaded once into a local, so unregistering between the null test and the call cannot turn the
  // call into one through null.
  const PFN_CREATE_WINDOW_GL_CONTEXT pfnCreate = g_pfnWindowFactory.load();
  if (pfnCreate == nullptr) {
    if (pError != nullptr) *pError = "no window OpenGL context is available (no window back end registered)";
    return nullptr;
  }
  return pfnCreate(hWnd, pError);
}

}  // namespace plat
