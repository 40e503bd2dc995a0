// The four action shader libraries the model world loads at each battle and menu-scene
// start: the archive file, its path and the stage-shader-table kind it is entered
// under, in the order of the world's slot indices. Kinds 0 and 4 draw bodies and cloth
// where the stage uses shadow maps, 2 and 6 where it does not.
#pragma once

#include <cstdint>

struct S_ACTION_SHADER_FILE {
  uint32_t dwId;
  const char* pszName;
  uint32_t dwKind;
};

constexpr S_ACTION_SHADER_FILE kActionShaderFiles[] = {
    {924, "action/shader/ActionRSTD.g1s", 0},
    {925, "action/shader/ActionRCSTD.g1s", 4},
    {926, "action/shader/ActionRSTD_NS.g1s", 2},
    {927, "action/shader/ActionRCSTD_NS.g1s", 6},
};
constexpr uint32_t kActionShaderFileCount = sizeof(kActionShaderFiles) / sizeof(kActionShaderFiles[0]);
