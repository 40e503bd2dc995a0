// The OpenGL picture's context on a program window of the windowed back end: an SDL
// OpenGL context on the window's native window, registered as the window-context
// factory while the back end runs.
#include <memory>
#include <string>

#include "platform/gl/gl_context.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_window.h"

namespace plat {

namespace {

class CSdlWindowGlContext final : public IGlContext {
 public:
  CSdlWindowGlContext(HWND hWnd, void* pContext) : m_hWnd(hWnd), m_pContext(pContext) {}
  ~CSdlWindowGlContext() override { sdl_window::DeleteGlContext(m_pContext); }
  CSdlWindowGlContext(const CSdlWindowGlContext&) = delete;
  CSdlWindowGlContext& operator=(const CSdlWindowGlContext&) = delete;

  bool MakeCurrent() override { return sdl_window::MakeGlContextCurrent(m_hWnd, m_pContext); }
  void ReleaseCurrent() override { sdl_window::MakeGlContextCurrent(m_hWnd, nullptr); }
  void* GetProcAddress(const char* pszName) override { return sdl_window::GetGlProcAddress(pszName); }
  bool HasDrawable() const override { return true; }
  void GetDrawableSize(uint32_t* pWidth, uint32_t* pHeight) override {
    int nWidth = 0;
    int nHeight = 0;
    // A window already gone has nothing to show into.
    if (!sdl_window::GetDrawableSize(m_hWnd, &nWidth, &nHeight)) nWidth = nHeight = 0;
    if (pWidth) *pWidth = static_cast<uint32_t>(nWidth > 0 ? nWidth : 0);
    if (pHeight) *pHeight = static_cast<uint32_t>(nHeight > 0 ? nHeight : 0);
  }
  void SwapBuffers() override { sdl_window::SwapGlWindow(m_hWnd); }
  void SetSwapInterval(int32_t nInterval) override { sdl_window::SetGlSwapInterval(nInterval); }

 private:
  HWND m_hWnd;
  void* m_pContext;
};

std::unique_ptr<IGlContext> CreateSdlWindowGlContext(HWND hWnd, std::string* pError) {
  void* pContext = sdl_window::CreateGlContext(hWnd, pError);
  if (!pContext) return nullptr;
  return std::make_unique<CSdlWindowGlContext>(hWnd, pContext);
}

}  // namespace

namespace sdl_detail {

void StartWindowPictures() { SetWindowGlContextFactory(&CreateSdlWindowGlContext); }

void StopWindowPictures() { SetWindowGlContextFactory(nullptr); }

}  // namespace sdl_detail
}  // namespace plat
