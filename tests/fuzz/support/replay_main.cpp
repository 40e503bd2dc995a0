// The fuzz targets' program where libFuzzer is not linked (the sanitizer test build):
// replays inputs through one target instead of fuzzing, so every target's seeds and
// regression inputs run as tests of the suite. All targets link into this one program
// (one link of the game instead of one per target); the first argument names the
// target, and only that target's set-up runs, so a replay sees the process as the
// target's own program would. Each further argument is an input file or a folder of
// them (taken in name order); arguments starting with '-' are the fuzzer's flags and
// are ignored. Each input is copied into a buffer of exactly its size, as the fuzzer
// does, so a read past its end shows under AddressSanitizer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <string_view>
#include <vector>

#include "tests/fuzz/support/replay_targets.h"

namespace {

bool ReadWhole(const std::filesystem::path& path, std::vector<uint8_t>& abyBytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  abyBytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

}  // namespace

// The leak checker's suppressions: those of every target, as the runtime asks before the
// target is known (each is a library's own leak, which the other targets never reach).
// Runs while the sanitizer runtime starts: static memory only.
extern "C" const char* __lsan_default_suppressions() {
  static char s_szAll[4096];
  size_t nLength = 0;
  for (size_t i = 0; i < fuzz::g_nReplayTargets; ++i) {
    if (fuzz::g_aReplayTargets[i].pLsanSuppressions == nullptr) continue;
    const char* psz = fuzz::g_aReplayTargets[i].pLsanSuppressions();
    for (; *psz != '\0' && nLength + 2 < sizeof(s_szAll); ++psz) s_szAll[nLength++] = *psz;
    if (nLength > 0 && s_szAll[nLength - 1] != '\n') s_szAll[nLength++] = '\n';
  }
  s_szAll[nLength] = '\0';
  return s_szAll;
}

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fuzz::SReplayTarget* pTarget = nullptr;
  if (argc >= 2) {
    for (size_t i = 0; i < fuzz::g_nReplayTargets; ++i) {
      if (std::string_view(fuzz::g_aReplayTargets[i].pszName) == argv[1]) pTarget = &fuzz::g_aReplayTargets[i];
    }
  }
  if (pTarget == nullptr) {
    std::fprintf(stderr, "usage: %s TARGET INPUT...; targets:", argc > 0 ? argv[0] : "replay");
    for (size_t i = 0; i < fuzz::g_nReplayTargets; ++i) std::fprintf(stderr, " %s", fuzz::g_aReplayTargets[i].pszName);
    std::fprintf(stderr, "\n");
    return 1;
  }
  // The target sees the arguments its own program would: the program's path, then
  // the inputs.
  std::vector<char*> apszArgs;
  apszArgs.push_back(argv[0]);
  apszArgs.insert(apszArgs.end(), argv + 2, argv + argc);
  apszArgs.push_back(nullptr);
  argc -= 1;
  argv = apszArgs.data();
  // The target's set-up may rewrite the arguments (it makes paths absolute before it
  // changes the working folder).
  if (pTarget->pInitialize != nullptr) pTarget->pInitialize(&argc, &argv);

  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') continue;
    const fs::path path = argv[i];
    std::error_code error;
    if (fs::is_directory(path, error)) {
      std::vector<fs::path> files;
      for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      if (error) {
        std::fprintf(stderr, "cannot list %s: %s\n", path.c_str(), error.message().c_str());
        return 1;
      }
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else if (fs::is_regular_file(path, error)) {
      inputs.push_back(path);
    } else {
      std::fprintf(stderr, "no input file or folder %s\n", path.c_str());
      return 1;
    }
  }
  // A target without a single input would pass while testing nothing.
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }

  std::vector<uint8_t> abyBytes;
  for (const fs::path& path : inputs) {
    if (!ReadWhole(path, abyBytes)) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", path.c_str(), abyBytes.size());
    const std::unique_ptr<uint8_t[]> pCopy(new uint8_t[abyBytes.size()]);
    std::copy(abyBytes.begin(), abyBytes.end(), pCopy.get());
    pTarget->pTestOneInput(pCopy.get(), abyBytes.size());
  }
  std::printf("replayed %zu inputs\n", inputs.size());
  return 0;
}
