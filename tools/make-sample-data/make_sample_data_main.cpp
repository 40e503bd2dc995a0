// make-sample-data: writes a small game data set that the game starts on.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string_view>

#include "tools/sample/sample_data.h"

namespace {

constexpr const char kUsage[] =
    "usage: make-sample-data [--list] DIR\n"
    "\n"
    "Writes the sample game data into the folder DIR (created when missing): the\n"
    "game-data archive LINKDATA_RU.IDX and LINKDATA_RU.BIN with every file the game\n"
    "loads at start-up and a small battle with its actors, and the attract loop's\n"
    "movies in DIR/movie, made by the project's own writers. Run the game in DIR.\n"
    "It prints one summary line; --list first prints each archive entry (identifier,\n"
    "size, name).\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be built or written, 2 on bad\n"
    "arguments.\n";

}  // namespace

int main(int argc, char** argv) {
  // The switch is recognised only with a folder after it. With one argument, "--list" is taken as
  // the folder and is turned away by the dash test below.
  const bool bList = argc == 3 && std::string_view(argv[1]) == "--list";
  const char* pszFolder = argc == 2 ? argv[1] : bList ? argv[2] : nullptr;
  // A leading dash counts as a mistyped option, so a folder really named "-x" has to be given as
  // "./-x".
  if (pszFolder == nullptr || *pszFolder == '\0' || pszFolder[0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    // Everything is written before the first line is printed, so a listing appears only after a
    // complete write. An exception skips both the listing and the summary and ends in status 1.
    const auto entries = tools::WriteSampleGameData(pszFolder);
    uint64_t qwBytes = 0;
    for (const auto& entry : entries) {
      if (bList) std::printf("%5u  %8zu  %s\n", entry.dwId, entry.bytes.size(), entry.name.c_str());
      qwBytes += entry.bytes.size();
    }
    std::printf("sample game data written to %s (%zu archive files, %.1f MiB)\n", pszFolder, entries.size(),
                static_cast<double>(qwBytes) / (1024.0 * 1024.0));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-sample-data: %s\n", e.what());
    return 1;
  }
  return 0;
}
