// Recipes of the fuzz targets' inputs: the seed corpus of each target, made by the
// project's writers, and the regression inputs (inputs that once made a target fail),
// each made by a recipe under regressions/<target>/. The generator (fuzz_inputs_main)
// writes them into the build tree: seeds/<target>/<name> and regressions/<target>/<name>.
//
// An input a fuzz run finds joins its target's regressions as a recipe of its own: the
// file rebuilt with the format's writer and the damage written as patches to it, with a
// comment saying what the input does to the reader.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fuzz {

using FuzzInput = std::pair<std::string, std::vector<uint8_t>>;  // file name, bytes
using PFN_BUILD_INPUTS = std::vector<FuzzInput> (*)();

enum class EInputKind { Seed, Regression };

struct SInputRecipe {
  EInputKind eKind;
  const char* pszTarget;  // the target's name without "_fuzz"
  PFN_BUILD_INPUTS pfnBuild;
};

// Every recipe registered so far.
std::vector<SInputRecipe>& InputRecipes();

// Registers a recipe when the generator starts (one static object per recipe).
struct CInputRecipe {
  CInputRecipe(EInputKind eKind, const char* pszTarget, PFN_BUILD_INPUTS pfnBuild) {
    InputRecipes().push_back({eKind, pszTarget, pfnBuild});
  }
};

}  // namespace fuzz
