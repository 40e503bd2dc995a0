// FFmpeg's libraries, opened on the first movie rather than at program start: they
// bring in more than a hundred shared libraries of their own, which every start of
// the game would otherwise load, relocate and keep resident before its first screen.
#pragma once

#include <array>
#include <memory>
#include <string>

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

  SMovieLibraries() = default;
  ~SMovieLibraries();
  SMovieLibraries(const SMovieLibraries&) = delete;
  SMovieLibraries& operator=(const SMovieLibraries&) = delete;

  std::array<void*, kMovieLibraryCount> apHandles{};
};

// File names of the libraries of the version the game was built against, each after
// those it needs: libavutil, libswresample, libswscale, libavcodec, libavformat.
MovieLibraryFiles BuiltMovieLibraryFiles();

// Opens the files in order and resolves every entry point. Null when a file cannot be
// opened or an entry point is missing (what was opened is closed again); the reason
// goes to *pError when given.
std::unique_ptr<SMovieLibraries> OpenMovieLibraries(const MovieLibraryFiles& files, std::string* pError = nullptr);

// The built-against libraries, opened once on first use and kept (thread-safe). Null
// when they cannot be had: movies then cannot be played, and the rest runs as usual.
const SMovieLibraries* LoadMovieLibraries();

}  // namespace plat::movie_detail
