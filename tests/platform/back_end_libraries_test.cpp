// The libraries the back ends need are opened at run time, by the part that needs them:
// each table resolves every entry point of the built-against library, a missing or wrong
// library gives no table and a reason instead of a half-filled one, a headless run maps
// none of them (nor the window systems and sound servers they bring in), the windowed
// back end and the offscreen picture open theirs when they start, and a broken library
// leaves the run on the headless fallback with the reason said.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/gl/egl_library.h"
#include "platform/sdl/sdl_library.h"
#include "platform/shader/mojoshader_library.h"
#include "tests/platform/test_temp_folder.h"

namespace plat_test {
namespace {

// A table's opener: whether it opened the files, and every entry point found when it did.
struct SOpener {
  const char* pszLibrary;
  const char* pszBuiltFile;
  std::function<bool(const std::vector<std::string>&, std::string*)> open;
};

bool EveryEntryPointFound(const plat::sdl_detail::SSdlLibrary& t) {
  bool bAll = true;
#define TV_SDL_FUNCTION(name) bAll = bAll && t.name != nullptr;
#include "platform/sdl/sdl_library_functions.inc"
#undef TV_SDL_FUNCTION
  return bAll;
}

bool EveryEntryPointFound(const plat::gl::SEglLibrary& t) {
  bool bAll = true;
#define TV_EGL_FUNCTION(name) bAll = bAll && t.name != nullptr;
#include "platform/gl/egl_library_functions.inc"
#undef TV_EGL_FUNCTION
  return bAll;
}

bool EveryEntryPointFound(const plat::gfx_internal::SMojoShaderLibrary& t) {
  bool bAll = true;
#define TV_MOJOSHADER_FUNCTION(name) bAll = bAll && t.name != nullptr;
#include "platform/shader/mojoshader_library_functions.inc"
#undef TV_MOJOSHADER_FUNCTION
  return bAll;
}

template <class TOpen>
std::function<bool(const std::vector<std::string>&, std::string*)> Opener(TOpen open) {
  return [open](const std::vector<std::string>& files, std::string* pError) {
    const auto pTable = open(files, pError);
    return pTable != nullptr && EveryEntryPointFound(*pTable);
  };
}

const std::vector<SOpener>& Openers() {
  static const std::vector<SOpener> openers = {
      {"SDL2", plat::sdl_detail::kSdlLibraryFile, Opener(&plat::sdl_detail::OpenSdlLibrary)},
      {"EGL", plat::gl::kEglLibraryFile, Opener(&plat::gl::OpenEglLibrary)},
      {"MojoShader", plat::gfx_internal::kMojoShaderLibraryFile,
       Opener(&plat::gfx_internal::OpenMojoShaderLibrary)},
  };
  return openers;
}

TEST(BackEndLibraries, EachTableResolvesTheBuiltLibraryOrRefusesAWrongOne) {
  for (const SOpener& o : Openers()) {
    SCOPED_TRACE(o.pszLibrary);
    std::string error;
    EXPECT_TRUE(o.open({o.pszBuiltFile}, &error)) << error;
    // A file that is not there: the loader's reason names it.
    error.clear();
    EXPECT_FALSE(o.open({"/nonexistent/" + std::string(o.pszBuiltFile)}, &error));
    EXPECT_NE(error.find("/nonexistent/"), std::string::npos) << error;
    // A library that opens but holds none of the entry points: the first missing one is
    // named, and no table comes back half filled.
    error.clear();
    EXPECT_FALSE(o.open({"libm.so.6"}, &error));
    EXPECT_NE(error.find(std::string(": not found in the ") + o.pszLibrary + " library"), std::string::npos)
        << error;
  }
}

// What the probe printed, by label ("mapped start", "back end", "note", "program", ...),
// its whole output and its exit status.
struct SProbeRun {
  std::map<std::string, std::string> lines;
  std::string all;
  int nStatus = -1;

  std::string At(const std::string& label) const {
    const auto it = lines.find(label);
    return it != lines.end() ? it->second : "(missing)";
  }
};

// Runs the probe in the mode, on SDL's drivers that need no display or sound hardware
// and without screenshots asked for; libraryPath, when given, is searched for
// libraries first.
SProbeRun RunProbe(const char* pszMode, const std::string& libraryPath = std::string()) {
  std::string command = "env -u TV_SCREENSHOT_DIR SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ";
  if (!libraryPath.empty()) command += "LD_LIBRARY_PATH='" + libraryPath + "' ";
  command += std::string(BACK_END_LIBRARY_PROBE) + " " + pszMode + " 2>&1";
  SProbeRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 1024> buffer{};
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
    std::string line = buffer.data();
    run.all += line;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    const size_t nColon = line.find(':');
    if (nColon == std::string::npos) continue;
    run.lines[line.substr(0, nColon)] = nColon + 2 <= line.size() ? line.substr(nColon + 2) : "";
  }
  run.nStatus = ::pclose(pipe);
  return run;
}

bool Maps(const std::string& mapped, const char* pszName) {
  return (" " + mapped + " ").find(std::string(" ") + pszName + " ") != std::string::npos;
}

TEST(BackEndLibraries, AHeadlessRunMapsNoneOfThemAndReadsProgramsWithMojoShaderAlone) {
  const SProbeRun run = RunProbe("headless");
  SCOPED_TRACE(run.all);
  EXPECT_EQ(run.nStatus, 0);
  EXPECT_EQ(run.At("mapped start"), "none");
  EXPECT_EQ(run.At("back end"), "headless");
  EXPECT_EQ(run.At("mapped started"), "none");
  EXPECT_EQ(run.At("program"), "read");
  EXPECT_EQ(run.At("mapped program"), "mojoshader");
}

TEST(BackEndLibraries, TheWindowedBackEndOpensSdlAndTheOffscreenPictureEgl) {
  const SProbeRun windowed = RunProbe("windowed");
  {
    SCOPED_TRACE(windowed.all);
    EXPECT_EQ(windowed.nStatus, 0);
    EXPECT_EQ(windowed.At("mapped start"), "none");
    ASSERT_EQ(windowed.At("back end"), "windowed");
    const std::string mapped = windowed.At("mapped started");
    EXPECT_TRUE(Maps(mapped, "SDL2")) << mapped;
    EXPECT_FALSE(Maps(mapped, "EGL")) << mapped;
  }
  const SProbeRun offscreen = RunProbe("offscreen");
  SCOPED_TRACE(offscreen.all);
  EXPECT_EQ(offscreen.nStatus, 0);
  EXPECT_EQ(offscreen.At("back end"), "offscreen");
  // Choosing the picture opens nothing yet; the first context opens EGL.
  EXPECT_EQ(offscreen.At("mapped started"), "none");
  if (offscreen.At("context") != "made") GTEST_SKIP() << "no offscreen OpenGL here: " << offscreen.At("context");
  const std::string mapped = offscreen.At("mapped context");
  EXPECT_TRUE(Maps(mapped, "EGL")) << mapped;
  EXPECT_FALSE(Maps(mapped, "SDL2")) << mapped;
}

TEST(BackEndLibraries, ABrokenLibraryLeavesTheRunHeadlessWithTheReason) {
  // Broken copies of the three libraries, found before the real ones.
  CTempFolder folder;
  for (const SOpener& o : Openers()) folder.WriteFile(o.pszBuiltFile, "");
  const struct {
    const char* pszMode;
    const char* pszBackEnd;  // what runs
    const char* pszLabel;    // the line that gives the reason
    std::string expected;
    const char* pszMappedAfter;
  } kCases[] = {
      {"windowed", "headless", "note",
       "the display cannot be opened (SDL2 cannot be loaded: " + (folder / "libSDL2-2.0.so.0") +
           ": file too short): running headless",
       "mapped started"},
      {"offscreen", "offscreen", "context",
       "none (EGL cannot be loaded (" + (folder / "libEGL.so.1") + ": file too short))", "mapped context"},
      {"headless", "headless", "program",
       "refused (programs cannot be read: MojoShader cannot be loaded (" + (folder / "libmojoshader.so.0") +
           ": file too short))",
       "mapped program"},
  };
  for (const auto& c : kCases) {
    const SProbeRun run = RunProbe(c.pszMode, folder.Path());
    SCOPED_TRACE(run.all);
    EXPECT_EQ(run.nStatus, 0) << c.pszMode;
    EXPECT_EQ(run.At("back end"), c.pszBackEnd) << c.pszMode;
    EXPECT_EQ(run.At(c.pszLabel), c.expected) << c.pszMode;
    // Nothing of the refused library stays mapped.
    EXPECT_EQ(run.At(c.pszMappedAfter), "none") << c.pszMode;
  }
}

}  // namespace
}  // namespace plat_test
