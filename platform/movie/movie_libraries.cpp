#include "platform/movie/movie_libraries.h"

#include <dlfcn.h>
#include <malloc.h>

#include <mutex>

#include "platform/os.h"

namespace plat::movie_detail {

namespace {

#define TV_MOVIE_STRINGIZE_VALUE(x) TV_MOVIE_STRINGIZE(x)
#define TV_MOVIE_STRINGIZE(x) #x

// Dependencies kept once loaded (see AcquireMovieLibraries); one that the installed
// FFmpeg does not bring in is not loaded for it.
constexpr const char* kKeptDependencies[] = {"libpixman-1.so.0", "libgomp.so.1", "libgcrypt.so.20"};

}  // namespace

MovieLibraryFiles BuiltMovieLibraryFiles() {
  return {"libavutil.so." TV_MOVIE_STRINGIZE_VALUE(LIBAVUTIL_VERSION_MAJOR),
          "libswresample.so." TV_MOVIE_STRINGIZE_VALUE(LIBSWRESAMPLE_VERSION_MAJOR),
          "libswscale.so." TV_MOVIE_STRINGIZE_VALUE(LIBSWSCALE_VERSION_MAJOR),
          "libavcodec.so." TV_MOVIE_STRINGIZE_VALUE(LIBAVCODEC_VERSION_MAJOR),
          "libavformat.so." TV_MOVIE_STRINGIZE_VALUE(LIBAVFORMAT_VERSION_MAJOR)};
}

std::unique_ptr<SMovieLibraries> OpenMovieLibraries(const MovieLibraryFiles& files, std::string* pError) {
  auto pSet = std::make_unique<SMovieLibraries>();
  if (!pSet->libraries.Open({files.begin(), files.end()}, pError)) return nullptr;
#define TV_MOVIE_FUNCTION(name) pSet->libraries.Resolve(pSet->name, #name);
#include "platform/movie/movie_library_functions.inc"
#undef TV_MOVIE_FUNCTION
  if (!pSet->libraries.ResolvedAll("the movie libraries", pError)) return nullptr;
  return pSet;
}

namespace {

std::mutex g_libraryLock;
SMovieLibraries* g_pLibraries = nullptr;  // open while g_nLibraryUsers > 0
uint32_t g_nLibraryUsers = 0;

}  // namespace

const SMovieLibraries* AcquireMovieLibraries() {
  std::lock_guard<std::mutex> lock(g_libraryLock);
  if (g_pLibraries == nullptr) {
    std::string sError;
    g_pLibraries = OpenMovieLibraries(BuiltMovieLibraryFiles(), &sError).release();
    if (g_pLibraries == nullptr) {
      OutputDebugStringA(("movie libraries: " + sError + "\n").c_str());
      return nullptr;
    }
    // The libraries write nothing of their own: a damaged movie is reported by the
    // result codes, not by lines on stderr.
    g_pLibraries->av_log_set_level(AV_LOG_QUIET);
    // Libraries they bring in whose load-time set-up allocates memory that no unload
    // gives back stay for the run (marked so by the loader), so a movie played again
    // and again does not lose a little each time.
    for (const char* pszFile : kKeptDependencies) ::dlopen(pszFile, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
  ++g_nLibraryUsers;
  return g_pLibraries;
}

void ReleaseMovieLibraries() {
  std::lock_guard<std::mutex> lock(g_libraryLock);
  if (g_nLibraryUsers == 0 || --g_nLibraryUsers > 0) return;
  delete g_pLibraries;
  g_pLibraries = nullptr;
  // A movie's frames, packets and pictures were freed in large numbers, mostly on the
  // streaming thread's own heap; give the free pages back rather than keep them
  // resident until another movie happens to reuse them.
  ::malloc_trim(0);
}

uint32_t MovieLibraryUsers() {
  std::lock_guard<std::mutex> lock(g_libraryLock);
  return g_nLibraryUsers;
}

}  // namespace plat::movie_detail
