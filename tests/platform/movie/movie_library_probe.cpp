// A program that links the platform layer alone (the test programs also link the movie
// writer, which keeps FFmpeg loaded for their whole run): it plays the movie named on
// its command line through decoders, closes them, and reports what the process has
// mapped between and after. The movie library tests run it and read its lines:
//   mapped <n>            FFmpeg libraries mapped at this point (of the five)
//   users <n>             decoders holding the libraries
//   played <hr> <video> <audio> <digest>   one whole play: items and a digest of them
//   open <hr>             the result of an open that must fail
//   libraries <n> resident <pages>   libraries mapped now that were not at the start,
//                         and their never-written pages (read-only mappings, still the
//                         file's own) that the process holds in memory
// each after a label naming the point of the run.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/movie/movie_decoder.h"
#include "platform/movie/movie_libraries.h"
#include "tests/support/resident_pages.h"

namespace {

using plat::movie_detail::CMovieDecoder;

// FFmpeg's libraries among the process's mappings (each counted once).
int MappedMovieLibraries() {
  static const char* const kNames[] = {"/libavutil.so", "/libswresample.so", "/libswscale.so", "/libavcodec.so",
                                       "/libavformat.so"};
  bool abSeen[5] = {};
  std::ifstream maps("/proc/self/maps");
  for (std::string sLine; std::getline(maps, sLine);) {
    for (int i = 0; i < 5; ++i) abSeen[i] = abSeen[i] || sLine.find(kNames[i]) != std::string::npos;
  }
  int nMapped = 0;
  for (bool bSeen : abSeen) nMapped += bSeen ? 1 : 0;
  return nMapped;
}

// The files mapped now, by path. Read from the mapping list, so that counting touches
// none of their pages.
std::set<std::string> MappedFiles() {
  std::set<std::string> files;
  std::ifstream maps("/proc/self/maps");
  for (std::string sLine; std::getline(maps, sLine);) {
    const size_t nPath = sLine.find(" /");
    if (nPath != std::string::npos) files.insert(sLine.substr(nPath + 1));
  }
  return files;
}

const std::set<std::string>& FilesAtStart() {
  static const std::set<std::string> files = MappedFiles();
  return files;
}

void ReportLibrariesSinceStart(const char* pszLabel) {
  std::set<std::string> libraries;
  long nResident = 0;
  std::ifstream maps("/proc/self/maps");
  for (std::string sLine; std::getline(maps, sLine);) {
    std::istringstream fields(sLine);
    std::string sRange, sPermissions, sOffset, sDevice, sInode, sPath;
    fields >> sRange >> sPermissions >> sOffset >> sDevice >> sInode >> sPath;
    if (sPath.empty() || sPath[0] != '/' || FilesAtStart().count(sPath) != 0) continue;
    libraries.insert(sPath);
    if (sPermissions.size() < 2 || sPermissions[1] == 'w') continue;
    uintptr_t uStart = 0, uEnd = 0;
    if (std::sscanf(sRange.c_str(), "%lx-%lx", &uStart, &uEnd) != 2) continue;
    const int nPages = test_support::CountMappedPages(reinterpret_cast<const void*>(uStart), uEnd - uStart, true);
    nResident = nPages < 0 || nResident < 0 ? -1 : nResident + nPages;
  }
  std::printf("%s: libraries %zu resident %ld\n", pszLabel, libraries.size(), nResident);
}

void Report(const char* pszLabel) {
  std::printf("%s: mapped %d users %u\n", pszLabel, MappedMovieLibraries(),
              plat::movie_detail::MovieLibraryUsers());
}

// Decodes the whole movie; prints the open's result, the items and a digest of them.
void Play(CMovieDecoder& decoder, const std::string& path, const char* pszLabel) {
  const plat::HRESULT hr = decoder.Open(path);
  uint32_t dwVideo = 0, dwAudio = 0;
  uint64_t qwDigest = 1469598103934665603ull;
  auto mix = [&](const std::vector<uint8_t>& bytes) {
    for (uint8_t by : bytes) qwDigest = (qwDigest ^ by) * 1099511628211ull;
  };
  for (int i = 0; hr == plat::S_OK && i < 100000; ++i) {
    const CMovieDecoder::EItem item = decoder.Next();
    if (item == CMovieDecoder::EItem::kEnd) break;
    if (item == CMovieDecoder::EItem::kVideo) ++dwVideo, mix(decoder.GetPicture());
    if (item == CMovieDecoder::EItem::kAudio) ++dwAudio;
  }
  std::printf("%s: played %ld %u %u %016llx\n", pszLabel, static_cast<long>(hr), dwVideo, dwAudio,
              static_cast<unsigned long long>(qwDigest));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: movie_library_probe MOVIE\n");
    return 2;
  }
  const std::string path = argv[1];
  Report("start");
  FilesAtStart();
  {
    // Closing a decoder that never opened, twice, touches nothing.
    CMovieDecoder idle;
    idle.Close();
    idle.Close();
    Report("idle closed");
  }

  CMovieDecoder first;
  CMovieDecoder second;
  Play(first, path, "first");
  Report("first open");
  Play(second, path, "second");
  Report("both open");
  ReportLibrariesSinceStart("both open since start");
  first.Close();
  Report("first closed");
  // The other decoder still holds the libraries: it opens its movie again and plays.
  Play(second, path, "second again");
  second.Close();
  Report("both closed");
  ReportLibrariesSinceStart("both closed since start");
  std::printf("picture kept: %zu sound kept: %zu\n", second.GetPicture().capacity(), second.GetSound().capacity());
  second.Close();
  first.Close();
  Report("closed twice");

  // A movie after the close opens the libraries again and plays as before.
  Play(first, path, "reopened");
  Report("reopened open");
  first.Close();
  Report("reopened closed");
  ReportLibrariesSinceStart("reopened closed since start");

  // A failed open takes no reference.
  CMovieDecoder missing;
  std::printf("missing file: open %ld\n", static_cast<long>(missing.Open(path + ".missing")));
  Report("missing");
  return 0;
}
