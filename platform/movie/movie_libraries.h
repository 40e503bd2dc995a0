// FFmpeg's libraries, opened when a movie is opened rather than at program start and
// closed again once no movie is open: they bring in more than a hundred shared
// libraries of their own, which the game would otherwise load, relocate and keep
// resident through every screen and battle.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/shared_library.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace plat::movie_detail {

constexpr size_t kMovieLibraryCount = 5;
using MovieLibraryFiles = std::array<std::string, kMovieLibraryCount>;

// The entry points the movie decoder calls, by their library names, and the libraries
// that hold them (closed again with the set).
struct SMovieLibraries {
#define TV_MOVIE_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/movie/movie_library_functions.inc"
#undef TV_MOVIE_FUNCTION

  CSharedLibrarySet libraries;
};

// File names of the libraries of the version the game was built against, each after
// those it needs: libavutil, libswresample, libswscale, libavcodec, libavformat.
MovieLibraryFiles BuiltMovieLibraryFiles();

// Opens the files in order and resolves every entry point. Null when a file cannot be
// opened or an entry point is missing (what was opened is closed again); the reason
// goes to *pError when given.
std::unique_ptr<SMovieLibraries> OpenMovieLibraries(const MovieLibraryFiles& files, std::string* pError = nullptr);

// The built-against libraries for one user (a decoder from its open to its close):
// the first user opens them, the last ReleaseMovieLibraries closes them, in reverse
// order, and hands the memory the decoders freed back to the system. Thread-safe.
// Null when they cannot be had (no reference is then taken): movies cannot be played,
// and the rest runs as usual. The set stays valid until its user releases it.
const SMovieLibraries* AcquireMovieLibraries();
void ReleaseMovieLibraries();
// How many users hold the libraries (they are open while this is above 0).
uint32_t MovieLibraryUsers();

}  // namespace plat::movie_detail
