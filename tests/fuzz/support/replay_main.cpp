// A fuzz target's program where libFuzzer is not linked (the sanitizer test build):
// replays inputs through the target instead of fuzzing, so every target's seeds and
// regression inputs run as tests of the suite. Each argument is an input file or a
// folder of them (taken in name order); arguments starting with '-' are the fuzzer's
// flags and are ignored. Each input is copied into a buffer of exactly its size, as the
// fuzzer does, so a read past its end shows under AddressSanitizer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* pArgc, char*** pArgv);

namespace {

bool ReadWhole(const std::filesystem::path& path, std::vector<uint8_t>& abyBytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  abyBytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // The target's set-up may rewrite the arguments (it makes paths absolute before it
  // changes the working folder).
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);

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
    LLVMFuzzerTestOneInput(pCopy.get(), abyBytes.size());
  }
  std::printf("replayed %zu inputs\n", inputs.size());
  return 0;
}
