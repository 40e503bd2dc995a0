// The sample data's grounds: stage 0's near ground and far ground with their texture
// sets, made by the ground-file and texture-file writers.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample_entry.h"
#include "tools/engine/sdf_builder.h"

namespace tools {

// Appends the five entries: "stage/ground/stage00.sdf" (526), "stage/ground/stage00far.sdf"
// (549), "stage/ground/stage00.g1t" (572: four layer textures, then the blend maps of
// texture groups 0 and 1), "stage/ground/stage00low.g1t" (595: a colour map of the whole
// ground) and "stage/ground/stage00far.g1t" (618: two layer textures and group 0's blend
// map).
void AppendSampleGrounds(std::vector<S_SAMPLE_ENTRY>* pEntries);

// The colours of the ground layers (0xAARRGGBB, alpha 0): near grass, earth, rock and
// road, far grass and rock. The colour map and the blend maps are made from them and
// from the cell words, so every ground pixel drawn is one of them or a mix of them.
std::vector<uint32_t> SampleGroundColours();

// The near ground: kSampleNearGroundCells cells of kSampleNearGroundCellSize units
// each way from the world's origin (x and z 0 to 40,000).
inline constexpr int32_t kSampleNearGroundCells = 160;
inline constexpr int32_t kSampleNearGroundCellSize = 250;
// The near ground's height at the vertex nearest to the world point (x, z); points
// outside the ground take its edge's. Between vertices the drawn ground lies within
// the heights of the cell's corners.
int32_t SampleNearGroundHeight(int32_t nX, int32_t nZ);

// The far ground: kSampleFarGroundCells cells of kSampleFarGroundCellSize units each
// way, its heights kSampleFarGroundHeightScale times the stored ones. The game centres
// it on the near ground, so its vertex kSampleFarGroundNearOffset each way stands at the
// near ground's corner. It is a basin under the near ground, whose floor lies
// kSampleFarBasinMargin units below the near ground's lowest point, ringed by mountains
// beyond the near ground's edge.
inline constexpr int32_t kSampleFarGroundCells = 48;
inline constexpr int32_t kSampleFarGroundCellSize = 1000;
inline constexpr float kSampleFarGroundHeightScale = 2.0f;
inline constexpr int32_t kSampleFarGroundNearOffset =
    (kSampleFarGroundCells - kSampleNearGroundCells * kSampleNearGroundCellSize / kSampleFarGroundCellSize) / 2;
inline constexpr int32_t kSampleFarBasinMargin = 20;

// The two grounds on their own.
SdfGround MakeSampleNearGround();
SdfGround MakeSampleFarGround();

}  // namespace tools
