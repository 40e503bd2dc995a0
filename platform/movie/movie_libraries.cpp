#include "platform/movie/movie_libraries.h"

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <vector>

#include "platform/memory.h"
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
// Every library that came in with an open of the set (sorted). Some of them mark
// themselves never to be unloaded and others are kept on purpose, so they outlive the
// set; one already there before a later open still counts.
std::vector<std::string> g_cameWithLibraries;

// Adds the libraries loaded now that were not in `before` to those that came with the set.
void NoteLibrariesThatCameWith(const std::vector<std::string>& before) {
  std::vector<std::string> added;
  const std::vector<std::string> now = LoadedLibraries();
  std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added));
  std::vector<std::string> all;
  std::set_union(g_cameWithLibraries.begin(), g_cameWithLibraries.end(), added.begin(), added.end(),
                 std::back_inserter(all));
  g_cameWithLibraries = std::move(all);
}

// Once no movie is open, the libraries the set left loaded are called no more: their
// code and read-only data leave memory (read from the files again if ever needed).
void GiveBackLeftBehindPages() {
  const SLibraryPagesGiven given = DiscardUnwrittenLibraryPages(g_cameWithLibraries);
  if (given.nLibraries == 0) return;
  OutputDebugStringA(("movie libraries: " + std::to_string(given.nLibraries) + " left loaded gave back " +
                      std::to_string(given.nBytes / 1024) + " KiB\n")
                         .c_str());
}

}  // namespace

const SMovieLibraries* AcquireMovieLibraries() {
  std::lock_guard<std::mutex> lock(g_libraryLock);
  if (g_pLibraries == nullptr) {
    std::string sError;
    const std::vector<std::string> before = LoadedLibraries();
    g_pLibraries = OpenMovieLibraries(BuiltMovieLibraryFiles(), &sError).release();
    NoteLibrariesThatCameWith(before);
    if (g_pLibraries == nullptr) {
      OutputDebugStringA(("movie libraries: " + sError + "\n").c_str());
      // What a failed open left loaded is not needed either.
      GiveBackLeftBehindPages();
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
  GiveBackLeftBehindPages();
}

uint32_t MovieLibraryUsers() {
  std::lock_guard<std::mutex> lock(g_libraryLock);
  return g_nLibraryUsers;
}

}  // namespace plat::movie_detail
