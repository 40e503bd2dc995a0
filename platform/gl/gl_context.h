// OpenGL 3.3 core contexts the picture back end draws with: an offscreen one (EGL with
// Mesa's software rasteriser, no display needed) for tests and for screenshot runs
// without a display, and a window's, made by the window side through a factory it
// registers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/window.h"

namespace plat {

class IGlContext {
 public:
  virtual ~IGlContext() = default;
  // Makes the context current on the calling thread; false when the driver refuses.
  virtual bool MakeCurrent() = 0;
  // Leaves no context current on the calling thread.
  virtual void ReleaseCurrent() = 0;
  // An entry point of the context's driver, or null.
  virtual void* GetProcAddress(const char* pszName) = 0;
  // A window context has a drawable (its default framebuffer) that presents show;
  // an offscreen context has none: its size is 0 x 0 and its swap does nothing.
  virtual bool HasDrawable() const = 0;
  virtual void GetDrawableSize(uint32_t* pWidth, uint32_t* pHeight) = 0;
  virtual void SwapBuffers() = 0;
  // 0: swap at once; 1: wait for the display's refresh.
  virtual void SetSwapInterval(int32_t nInterval) = 0;
};

// An offscreen 3.3 core context; null, with the reason in *pError, when the machine
// has no EGL or no driver that offers one.
std::unique_ptr<IGlContext> CreateOffscreenGlContext(std::string* pError);

// The window side registers how a window gets its context (null unregisters).
using PFN_CREATE_WINDOW_GL_CONTEXT = std::unique_ptr<IGlContext> (*)(HWND hWnd, std::string* pError);
void SetWindowGlContextFactory(PFN_CREATE_WINDOW_GL_CONTEXT pfnCreate);
// The window's context; null, with the reason, when no factory is registered or it fails.
std::unique_ptr<IGlContext> CreateWindowGlContext(HWND hWnd, std::string* pError);

}  // namespace plat
