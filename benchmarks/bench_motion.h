// The motion the actor benchmarks pose their bodies with: one entry of quaternion and
// position tracks, one per node, each curve with its own keys over two seconds; the
// seed tells motions apart.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/scene/motion/motion_data.h"
#include "tools/engine/a1g_builder.h"

namespace bench {

inline std::vector<uint8_t> BuildPoseMotion(float fSeed, uint32_t dwNodes, uint32_t dwKeys) {
  tools::A1gEntry entry;
  for (uint32_t n = 0; n < dwNodes; ++n) {
    tools::A1gTrack track;
    track.dwKind = zeb2::kMotionTrackQuatPos;
    track.dwBone = n;
    for (int32_t c = 0; c < tools::A1gCurveCount(track.dwKind); ++c) {
      tools::A1gCurve curve;
      for (uint32_t k = 0; k < dwKeys; ++k) {
        const float f = fSeed * 0.01f * static_cast<float>(n + 3 * c + k);
        curve.aKeys.push_back(
            tools::A1gKey{f, -f, 0.5f * f, std::sin(f), 2.0f * static_cast<float>(k + 1) / static_cast<float>(dwKeys)});
      }
      track.aCurves.push_back(curve);
    }
    entry.aTracks.push_back(track);
  }
  tools::A1gFile file;
  file.fLength = 2.0f;
  file.aEntries = {entry};
  return tools::BuildA1gFile(file);
}

}  // namespace bench
