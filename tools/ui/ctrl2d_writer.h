// Writer of "ui/ctrl2d_sh.bin", the program pack of the 2D layer: a u32 count n, n
// u32 program sizes, then the programs back to back from byte ((n + 4) / 4) * 16.
// Program 0 is the transform vertex program (row vector (x, y, z, 1) times the
// row-major 4 x 4 constant "mat" in c0-c3); programs 1-3 are the pixel programs of
// the primitives' combine modes 4, 5 and 6.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Lays programs out as a pack (any count; the reader wants at least four).
std::vector<uint8_t> BuildProgramPack(const std::vector<std::vector<uint8_t>>& aPrograms);

// Assembly of the pack's programs, in pack order.
std::vector<std::string> Ctrl2DProgramSources();

// The pack's programs, assembled, in pack order. Throws std::runtime_error when a
// program does not assemble.
std::vector<std::vector<uint8_t>> BuildCtrl2DPrograms();

// The complete pack. Throws std::runtime_error when a program does not assemble.
std::vector<uint8_t> BuildCtrl2DProgramPack();

}  // namespace tools
