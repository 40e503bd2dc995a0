// Writes every registered fuzz input: seeds into <seeds>/<target>/ and regression
// inputs into <regressions>/<target>/. Both folders are emptied first, so an input that
// no recipe makes any more does not linger.
// Usage: fuzz_inputs <seeds folder> <regressions folder>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/fuzz/support/fuzz_inputs.h"

namespace fuzz {

std::vector<SInputRecipe>& InputRecipes() {
  static std::vector<SInputRecipe> s_recipes;
  return s_recipes;
}

}  // namespace fuzz

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <seeds folder> <regressions folder>\n", argv[0]);
    return 2;
  }
  const fs::path roots[2] = {argv[1], argv[2]};
  try {
    for (const fs::path& root : roots) {
      fs::remove_all(root);
      fs::create_directories(root);
    }
    size_t nWritten = 0;
    for (const fuzz::SInputRecipe& recipe : fuzz::InputRecipes()) {
      const fs::path folder = roots[recipe.eKind == fuzz::EInputKind::Seed ? 0 : 1] / recipe.pszTarget;
      fs::create_directories(folder);
      for (const fuzz::FuzzInput& input : recipe.pfnBuild()) {
        const fs::path path = folder / input.first;
        if (fs::exists(path)) {
          std::fprintf(stderr, "two recipes make %s\n", path.c_str());
          return 1;
        }
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(input.second.data()), static_cast<std::streamsize>(input.second.size()));
        file.close();
        if (!file.good()) {
          std::fprintf(stderr, "cannot write %s\n", path.c_str());
          return 1;
        }
        ++nWritten;
      }
    }
    std::printf("fuzz inputs: %zu files\n", nWritten);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz inputs: %s\n", e.what());
    return 1;
  }
  return 0;
}
