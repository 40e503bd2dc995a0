// make-sample-data: writes a small game data set that the game starts on.

#include <cstdio>
#include <exception>
#include <string_view>

#include "tools/sample/sample_data.h"

namespace {

constexpr const char kUsage[] =
    "usage: make-sample-data DIR\n"
    "\n"
    "Writes the sample game data into the folder DIR (created when missing): the\n"
    "game-data archive LINKDATA_RU.IDX and LINKDATA_RU.BIN with every file the game\n"
    "loads at start-up and a small battle with its actors, made by the project's\n"
    "own writers. Run the game in DIR.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be built or written, 2 on bad\n"
    "arguments.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]).empty() || argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    const auto entries = tools::WriteSampleGameData(argv[1]);
    for (const auto& entry : entries) {
      std::printf("%5u  %8zu  %s\n", entry.dwId, entry.bytes.size(), entry.name.c_str());
    }
    std::printf("sample game data written to %s (%zu archive files)\n", argv[1], entries.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-sample-data: %s\n", e.what());
    return 1;
  }
  return 0;
}
