// FFmpeg's libraries are opened on the first movie: the set resolves every entry point
// of the version the game was built against, and a missing or wrong library gives no
// set (movies then cannot be played) instead of a half-filled one.
#include "platform/movie/movie_libraries.h"

#include <gtest/gtest.h>

#include <string>

namespace plat_test {
namespace {

using namespace plat::movie_detail;

TEST(MovieLibraries, TheBuiltVersionResolvesEveryEntryPoint) {
  std::string sError;
  const auto pSet = OpenMovieLibraries(BuiltMovieLibraryFiles(), &sError);
  ASSERT_NE(pSet, nullptr) << sError;
#define TV_MOVIE_FUNCTION(name) EXPECT_NE(pSet->name, nullptr) << #name;
#include "platform/movie/movie_library_functions.inc"
#undef TV_MOVIE_FUNCTION
  // The shared set is the same libraries, loaded once.
  const SMovieLibraries* pShared = LoadMovieLibraries();
  ASSERT_NE(pShared, nullptr);
  EXPECT_EQ(pShared, LoadMovieLibraries());
  EXPECT_EQ(pShared->avformat_open_input, pSet->avformat_open_input);
}

TEST(MovieLibraries, AMissingOrWrongLibraryGivesNoSet) {
  const struct {
    const char* pszCase;
    size_t nSlot;
    std::string sFile;
    std::string sErrorHas;
  } kCases[] = {
      {"a library that is not there", 3, "libavcodec.so.0.missing", "libavcodec.so.0.missing"},
      {"a library from another version", 4, "libavformat.so.1", "libavformat.so.1"},
      // Every file opens, but the decoding functions are nowhere.
      {"the wrong library", 3, BuiltMovieLibraryFiles()[0], "not found in the movie libraries"},
  };
  for (const auto& c : kCases) {
    MovieLibraryFiles files = BuiltMovieLibraryFiles();
    files[c.nSlot] = c.sFile;
    files[4] = c.nSlot == 4 ? c.sFile : files[0];
    std::string sError;
    EXPECT_EQ(OpenMovieLibraries(files, &sError), nullptr) << c.pszCase;
    EXPECT_NE(sError.find(c.sErrorHas), std::string::npos) << c.pszCase << ": " << sError;
  }
}

}  // namespace
}  // namespace plat_test
