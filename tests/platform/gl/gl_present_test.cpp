// Presenting to a window's OpenGL context: the back buffer reaches the window's
// framebuffer with its top row at the window's top, stretched to the window's size and
// mapped through the gamma ramp; the present interval sets the swap interval. The
// window here is an EGL pbuffer behind the window-context factory; its swap reads the
// shown picture back.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <cstring>
#include <vector>

#include "platform/gl/egl_library.h"
#include "platform/gl/gfx_picture.h"
#include "platform/gl/gl_context.h"
#include "tests/platform/headless/test_gfx_device.h"
#include "tests/support/gl_picture_support.h"

namespace plat_test {
namespace {

using namespace plat;

constexpr uint32_t kWindowWidth = 32;
constexpr uint32_t kWindowHeight = 16;

// What the stand-in window showed at its last swap (rows top first) and the intervals
// it was given.
struct SShown {
  std::vector<uint32_t> argb;
  uint32_t dwSwaps = 0;
  std::vector<int32_t> intervals;
};
SShown g_shown;

class CPbufferWindowContext final : public IGlContext {
 public:
  static std::unique_ptr<IGlContext> Create(HWND, std::string* pError) {
    const gl::SEglLibrary* pEgl = gl::AcquireEglLibrary(pError);
    if (pEgl == nullptr) return nullptr;
    const gl::SEglLibrary& egl = *pEgl;
    // Mesa's surfaceless platform needs no display server and has pbuffers.
    auto pfnGetPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(egl.eglGetProcAddress("eglGetPlatformDisplayEXT"));
    const EGLDisplay display = pfnGetPlatformDisplay != nullptr
                                   ? pfnGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                   : egl.eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !egl.eglInitialize(display, &major, &minor) || !egl.eglBindAPI(EGL_OPENGL_API)) {
      *pError = "no EGL display";
      return nullptr;
    }
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,     8,                EGL_GREEN_SIZE,      8,
                                       EGL_BLUE_SIZE,    8,                EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!egl.eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs == 0) {
      *pError = "no pbuffer configuration";
      return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    const EGLContext context = egl.eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    const EGLint surfaceAttributes[] = {EGL_WIDTH, kWindowWidth, EGL_HEIGHT, kWindowHeight, EGL_NONE};
    const EGLSurface surface = egl.eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (context == EGL_NO_CONTEXT || surface == EGL_NO_SURFACE) {
      if (context != EGL_NO_CONTEXT) egl.eglDestroyContext(display, context);
      *pError = "no pbuffer context";
      return nullptr;
    }
    return std::make_unique<CPbufferWindowContext>(egl, display, context, surface);
  }

  CPbufferWindowContext(const gl::SEglLibrary& egl, EGLDisplay display, EGLContext context, EGLSurface surface)
      : m_egl(egl), m_display(display), m_context(context), m_surface(surface) {}
  ~CPbufferWindowContext() override {
    if (m_egl.eglGetCurrentContext() == m_context) {
      m_egl.eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    m_egl.eglDestroySurface(m_display, m_surface);
    m_egl.eglDestroyContext(m_display, m_context);
  }
  bool MakeCurrent() override { return m_egl.eglMakeCurrent(m_display, m_surface, m_surface, m_context) == EGL_TRUE; }
  void ReleaseCurrent() override {
    if (m_egl.eglGetCurrentContext() == m_context) {
      m_egl.eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
  }
  void* GetProcAddress(const char* pszName) override {
    return reinterpret_cast<void*>(m_egl.eglGetProcAddress(pszName));
  }
  bool HasDrawable() const override { return true; }
  void GetDrawableSize(uint32_t* pWidth, uint32_t* pHeight) override {
    *pWidth = kWindowWidth;
    *pHeight = kWindowHeight;
  }
  // Reads what the window framebuffer holds (GL rows bottom first).
  void SwapBuffers() override {
    auto pfnBind = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(m_egl.eglGetProcAddress("glBindFramebuffer"));
    auto pfnRead = reinterpret_cast<PFNGLREADPIXELSPROC>(m_egl.eglGetProcAddress("glReadPixels"));
    auto pfnStore = reinterpret_cast<PFNGLPIXELSTOREIPROC>(m_egl.eglGetProcAddress("glPixelStorei"));
    pfnBind(GL_READ_FRAMEBUFFER, 0);
    pfnStore(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> rgba(kWindowWidth * kWindowHeight * 4);
    pfnRead(0, 0, kWindowWidth, kWindowHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    g_shown.argb.assign(kWindowWidth * kWindowHeight, 0);
    for (uint32_t y = 0; y < kWindowHeight; ++y) {
      for (uint32_t x = 0; x < kWindowWidth; ++x) {
        const uint8_t* p = &rgba[((kWindowHeight - 1 - y) * kWindowWidth + x) * 4];
        g_shown.argb[y * kWindowWidth + x] = 0xFF000000u | p[0] << 16 | p[1] << 8 | p[2];
      }
    }
    ++g_shown.dwSwaps;
  }
  void SetSwapInterval(int32_t nInterval) override { g_shown.intervals.push_back(nInterval); }

 private:
  const gl::SEglLibrary& m_egl;
  EGLDisplay m_display;
  EGLContext m_context;
  EGLSurface m_surface;
};

class GlPresentTest : public GfxTest {
 protected:
  void SetUp() override {
    TV_REQUIRE_OFFSCREEN_GL();
    GfxTest::SetUp();
    g_shown = SShown{};
    SetWindowGlContextFactory(&CPbufferWindowContext::Create);
    GfxSetPicture(EGfxPicture::WindowGl);
  }
  void TearDown() override {
    GfxTest::TearDown();
    GfxClearPicture();
    SetWindowGlContextFactory(nullptr);
  }
};

TEST_F(GlPresentTest, TheBackBufferIsShownUprightStretchedAndThroughTheGammaRamp) {
  // A back buffer of half the window's size: top half red, bottom half blue.
  D3DPRESENT_PARAMETERS params = WindowedParams(kWindowWidth / 2, kWindowHeight / 2);
  params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  CreateDevice(params);
  ASSERT_TRUE(GfxHasGlPicture(m_pDevice));
  const RECT top{0, 0, static_cast<int32_t>(kWindowWidth / 2), static_cast<int32_t>(kWindowHeight / 4)};
  const RECT bottom{0, static_cast<int32_t>(kWindowHeight / 4), static_cast<int32_t>(kWindowWidth / 2),
                    static_cast<int32_t>(kWindowHeight / 2)};
  ASSERT_EQ(m_pDevice->Clear(1, &top, D3DCLEAR_TARGET, 0xFFC00000u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(m_pDevice->Clear(1, &bottom, D3DCLEAR_TARGET, 0xFF000080u, 1.0f, 0), D3D_OK);
  // A ramp that halves red and inverts blue.
  D3DGAMMARAMP ramp{};
  for (uint32_t i = 0; i < 256; ++i) {
    ramp.red[i] = static_cast<uint16_t>((i / 2) * 257);
    ramp.green[i] = static_cast<uint16_t>(i * 257);
    ramp.blue[i] = static_cast<uint16_t>((255 - i) * 257);
  }
  m_pDevice->SetGammaRamp(0, 0, &ramp);
  ASSERT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

  ASSERT_EQ(g_shown.dwSwaps, 1u);
  ASSERT_EQ(g_shown.intervals.size(), 1u);
  EXPECT_EQ(g_shown.intervals[0], 0);
  const SRgba shownRed{0x60, 0, 255};    // red 0xC0 halved, blue 0 inverted
  const SRgba shownBlue{0, 0, 255 - 0x80};
  // Away from the seam, where the stretch's filter mixes the halves.
  for (uint32_t y : {0u, 2u, 5u}) {
    for (uint32_t x : {0u, 15u, 31u}) EXPECT_TRUE(ColourNear(g_shown.argb[y * kWindowWidth + x], shownRed)) << x << "," << y;
  }
  for (uint32_t y : {10u, 13u, 15u}) {
    for (uint32_t x : {0u, 15u, 31u}) {
      EXPECT_TRUE(ColourNear(g_shown.argb[y * kWindowWidth + x], shownBlue)) << x << "," << y;
    }
  }

  // Another device that waits for the display at present, with the device's first
  // (identity) ramp: the colours are shown as drawn.
  m_pDevice->Release();
  m_pDevice = nullptr;
  params.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  CreateDevice(params);
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  ASSERT_EQ(g_shown.intervals.size(), 2u);
  EXPECT_EQ(g_shown.intervals[1], 1);
  EXPECT_TRUE(ColourNear(g_shown.argb[8 * kWindowWidth + 16], {0x10, 0x20, 0x30}));
}

}  // namespace
}  // namespace plat_test
