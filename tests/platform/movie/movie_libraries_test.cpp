// FFmpeg's libraries are opened with a movie and closed once no movie is open: the set
// resolves every entry point of the version the game was built against, a missing or
// wrong library gives no set (movies then cannot be played) instead of a half-filled
// one, and a closed set leaves nothing of itself mapped.
#include "platform/movie/movie_libraries.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "tests/platform/movie/movie_test_support.h"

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
  // The shared set is the same libraries, held while any user holds them.
  const SMovieLibraries* pShared = AcquireMovieLibraries();
  ASSERT_NE(pShared, nullptr);
  EXPECT_EQ(pShared, AcquireMovieLibraries());
  EXPECT_EQ(MovieLibraryUsers(), 2u);
  EXPECT_EQ(pShared->avformat_open_input, pSet->avformat_open_input);
  ReleaseMovieLibraries();
  ReleaseMovieLibraries();
  EXPECT_EQ(MovieLibraryUsers(), 0u);
  // A release without a user leaves the count alone.
  ReleaseMovieLibraries();
  EXPECT_EQ(MovieLibraryUsers(), 0u);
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

// The probe plays a movie in a process without FFmpeg linked and reports, line by line,
// "<point>: mapped <libraries> users <decoders>" and "<label>: played <hr> <video>
// <audio> <digest>"; its output by point. *pStatus is its exit status (under the
// sanitizers it fails when the process lost memory, such as a library's set-up that an
// unload never gives back).
std::map<std::string, std::string> RunProbe(const std::string& movie, std::string* pAll, int* pStatus) {
  std::map<std::string, std::string> lines;
  FILE* pipe = ::popen((std::string(MOVIE_LIBRARY_PROBE) + " '" + movie + "'").c_str(), "r");
  *pStatus = -1;
  if (pipe == nullptr) return lines;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
    std::string sLine = buffer.data();
    *pAll += sLine;
    if (!sLine.empty() && sLine.back() == '\n') sLine.pop_back();
    const size_t nColon = sLine.find(": ");
    if (nColon != std::string::npos) lines[sLine.substr(0, nColon)] = sLine.substr(nColon + 2);
  }
  *pStatus = ::pclose(pipe);
  return lines;
}

TEST(MovieLibraries, TheLastCloseUnmapsThemAndTheNextMovieOpensThemAgain) {
  tools::S_MOVIE_SPEC spec;
  spec.dwWidth = 64;
  spec.dwHeight = 36;
  spec.dwFrames = 12;
  spec.bTone = true;
  std::string sAll;
  int nStatus = -1;
  const std::map<std::string, std::string> lines = RunProbe(MovieFile(spec, "probe"), &sAll, &nStatus);
  const auto at = [&](const char* pszPoint) {
    const auto it = lines.find(pszPoint);
    return it != lines.end() ? it->second : "(missing)";
  };
  SCOPED_TRACE(sAll);
  EXPECT_EQ(nStatus, 0);
  // Nothing before the first movie; a decoder that never opened takes nothing.
  EXPECT_EQ(at("start"), "mapped 0 users 0");
  EXPECT_EQ(at("idle closed"), "mapped 0 users 0");
  // Each open decoder holds them; one closing leaves them to the other.
  EXPECT_EQ(at("first open"), "mapped 5 users 1");
  EXPECT_EQ(at("both open"), "mapped 5 users 2");
  EXPECT_EQ(at("first closed"), "mapped 5 users 1");
  // The last close unmaps all five, and the decoder keeps no picture or sound.
  EXPECT_EQ(at("both closed"), "mapped 0 users 0");
  EXPECT_EQ(at("picture kept"), "0 sound kept: 0");
  EXPECT_EQ(at("closed twice"), "mapped 0 users 0");
  // Every play, before the close and after it, gives the same whole movie.
  const std::string played = at("first");
  long nResult = -1;
  unsigned uVideo = 0, uAudio = 0;
  ASSERT_EQ(std::sscanf(played.c_str(), "played %ld %u %u", &nResult, &uVideo, &uAudio), 3) << played;
  EXPECT_EQ(nResult, 0);
  EXPECT_EQ(uVideo, 12u);
  EXPECT_GT(uAudio, 0u);
  for (const char* pszPlay : {"second", "second again", "reopened"}) EXPECT_EQ(at(pszPlay), played) << pszPlay;
  EXPECT_EQ(at("reopened open"), "mapped 5 users 1");
  EXPECT_EQ(at("reopened closed"), "mapped 0 users 0");
  // Some libraries they bring in stay loaded after the last close (they will not be
  // unloaded, or are kept): their code and read-only data leave memory, after the first
  // movies and again after the one played once they had been read back.
  const auto leftBehind = [&](const char* pszPoint, long* pResident) {
    size_t nLibraries = 0;
    *pResident = -2;
    EXPECT_EQ(std::sscanf(at(pszPoint).c_str(), "libraries %zu resident %ld", &nLibraries, pResident), 2) << pszPoint;
    return nLibraries;
  };
  long nResident = -2;
  EXPECT_GT(leftBehind("both open since start", &nResident), 5u);
  EXPECT_GT(nResident, 0);
  for (const char* pszPoint : {"both closed since start", "reopened closed since start"}) {
    EXPECT_GT(leftBehind(pszPoint, &nResident), 0u) << pszPoint;
    EXPECT_EQ(nResident, 0) << pszPoint;
  }
  // A movie that is not there takes no reference.
  EXPECT_EQ(at("missing file"), "open " + std::to_string(static_cast<long>(plat::HRESULT_FILE_NOT_FOUND)));
  EXPECT_EQ(at("missing"), "mapped 0 users 0");
}

}  // namespace
}  // namespace plat_test
