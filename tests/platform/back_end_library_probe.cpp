// A program that links the platform layer alone and reports which of the libraries the
// back ends open at run time (and the window systems and sound servers they bring in)
// its process has mapped, before and after it starts one back end. The back-end
// library tests run it, in a clean environment or with broken copies of the libraries
// first on the search path, and read its lines:
//   mapped <point>: <names | none>
//   back end: <name>            the back end that runs
//   note: <text>                what the start reported (empty when nothing)
//   program: read | refused (<reason>)       headless: a vertex program read
//   context: made | none (<reason>)          offscreen: an OpenGL context made
// Usage: back_end_library_probe headless|windowed|offscreen
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/backend.h"
#include "platform/gl/gl_context.h"
#include "platform/shader/gfx_shader_bytecode.h"

namespace {

// The libraries looked for, by the start of their file names, with the names printed.
struct SWatched {
  const char* pszFilePrefix;
  const char* pszName;
};
constexpr SWatched kWatched[] = {
    {"libSDL2-2.0.so", "SDL2"},         {"libEGL.so", "EGL"},           {"libEGL_mesa.so", "EGL_mesa"},
    {"libGLdispatch.so", "GLdispatch"}, {"libmojoshader.so", "mojoshader"}, {"libX11.so", "X11"},
    {"libxcb.so", "xcb"},               {"libwayland-client.so", "wayland"}, {"libpulse.so", "pulse"},
    {"libasound.so", "asound"},         {"libdrm.so", "drm"},           {"libgbm.so", "gbm"},
    {"libxkbcommon.so", "xkbcommon"},   {"libdecor-0.so", "decor"},     {"libdbus-1.so", "dbus"},
};

void Report(const char* pszPoint) {
  bool abSeen[std::size(kWatched)] = {};
  std::ifstream maps("/proc/self/maps");
  for (std::string sLine; std::getline(maps, sLine);) {
    const size_t nSlash = sLine.rfind('/');
    if (nSlash == std::string::npos) continue;
    const char* pszFile = sLine.c_str() + nSlash + 1;
    for (size_t i = 0; i < std::size(kWatched); ++i) {
      const char* pszPrefix = kWatched[i].pszFilePrefix;
      abSeen[i] = abSeen[i] || std::strncmp(pszFile, pszPrefix, std::strlen(pszPrefix)) == 0;
    }
  }
  std::string names;
  for (size_t i = 0; i < std::size(kWatched); ++i) {
    if (abSeen[i]) names += std::string(names.empty() ? "" : " ") + kWatched[i].pszName;
  }
  std::printf("mapped %s: %s\n", pszPoint, names.empty() ? "none" : names.c_str());
}

// vs_2_0: dcl_position v0; mov oPos, v0.
constexpr uint32_t kVertexProgram[] = {0xFFFE0200u, 0x0200001Fu, 0x80000000u, 0x900F0000u,
                                       0x02000001u, 0xC00F0000u, 0x90E40000u, 0x0000FFFFu};

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 2 ? argv[1] : "";
  plat::EBackEnd eAsked;
  if (mode == "headless") {
    eAsked = plat::EBackEnd::kHeadless;
  } else if (mode == "windowed") {
    eAsked = plat::EBackEnd::kWindowed;
  } else if (mode == "offscreen") {
    eAsked = plat::EBackEnd::kOffscreen;
  } else {
    std::fprintf(stderr, "usage: back_end_library_probe headless|windowed|offscreen\n");
    return 2;
  }
  Report("start");
  std::string note;
  const plat::EBackEnd eRuns = plat::StartBackEnd(eAsked, &note);
  std::printf("back end: %s\nnote: %s\n", plat::GetBackEndName(eRuns), note.c_str());
  Report("started");
  if (eAsked == plat::EBackEnd::kHeadless) {
    std::string why;
    const bool bRead = plat::DescribeShaderBytecode(kVertexProgram, sizeof kVertexProgram, nullptr, &why);
    std::printf("program: %s\n", bRead ? "read" : ("refused (" + why + ")").c_str());
    Report("program");
  }
  if (eAsked == plat::EBackEnd::kOffscreen) {
    std::string why;
    const bool bMade = plat::CreateOffscreenGlContext(&why) != nullptr;
    std::printf("context: %s\n", bMade ? "made" : ("none (" + why + ")").c_str());
    Report("context");
  }
  plat::StopBackEnd();
  return 0;
}
