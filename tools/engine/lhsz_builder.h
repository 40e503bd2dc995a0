// Builder of shader libraries ("LHSZ"): key tables, the technique table, pass records,
// vertex and pixel programs and accessory records laid out behind the 176-byte header.
// Programs are real shader bytecode; AssembleShaderProgram makes it from assembly
// text with a constant table. The layout of a built file is reported so that tests
// can damage one field of it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/shader/shader_file.h"
#include "tools/shader_assembler.h"

namespace tools {

struct SLhszPass {
  uint16_t wReservedSamplers = 0;
  std::vector<zeb2::S_SHADER_PASS_STAGE> aStages;
};

// One technique-table entry: programs by index (negative: none) and a pass by its
// index into SLhszLibrary::aPasses.
struct SLhszTechnique {
  int16_t nVertexProgram = -1;
  int16_t nPixelProgram = -1;
  uint32_t uPass = 0;
};

struct SLhszAnnotation {
  std::string name;
  uint32_t dwValue = 0;
};

struct SLhszAccessory {
  std::string kind;  // e.g. "Billboard"
  uint32_t dwFlags = 0;  // bit 1: required
  std::vector<SLhszAnnotation> aAnnotations;
};

struct SLhszLibrary {
  std::string version = "0110";  // four characters
  uint32_t dwVertexProfile = 0x10;     // vs_2_0
  uint32_t dwPixelProfile = 0x10010;   // ps_2_0
  uint32_t dwPassCount = 1;
  uint64_t qwGlobalSwitchMask = 0;
  uint16_t wDefaultReservedSamplers = 0;

  std::vector<zeb2::S_SHADER_KEY0_RECORD> aKey0;
  std::vector<uint32_t> aKey1;
  std::vector<zeb2::S_SHADER_KEY2_RECORD> aKey2;
  std::vector<zeb2::S_SHADER_KEY3_RECORD> aKey3;
  std::vector<zeb2::S_SHADER_KEY4_RECORD> aKey4;
  std::vector<zeb2::S_SHADER_KEY5_RECORD> aKey5;
  uint32_t dwKey6RecordSize = 0;
  std::vector<std::vector<uint8_t>> aKey6;  // each exactly dwKey6RecordSize bytes

  std::vector<std::vector<uint8_t>> aVertexPrograms;
  std::vector<std::vector<uint8_t>> aPixelPrograms;
  std::vector<SLhszPass> aPasses;
  // The whole table in index order (LhszTechniqueEntryCount entries); left empty, every
  // entry gets program 0 of each kind that exists and pass record p for pass p (the
  // last record when there are fewer).
  std::vector<SLhszTechnique> aTechniques;
  std::vector<SLhszAccessory> aAccessories;
};

// Where the pieces of a built file lie (file offsets).
struct SLhszLayout {
  std::array<uint32_t, 7> adwKeyOffset{};
  uint32_t dwTechniqueOffset = 0;
  std::vector<uint32_t> adwPassOffset;
  uint32_t dwVertexProgramTable = 0;
  uint32_t dwPixelProgramTable = 0;
  std::vector<uint32_t> adwVertexProgram;
  std::vector<uint32_t> adwPixelProgram;
  uint32_t dwAccessoryTable = 0;
  std::vector<uint32_t> adwAccessory;
  uint32_t dwSize = 0;
};

// Entries of the technique table: the product of the key counts (an empty key counts
// as one) and the pass count.
uint64_t LhszTechniqueEntryCount(const SLhszLibrary& library);
// Index of the entry for keys k[0..6] and a pass, as the reader computes it.
uint64_t LhszTechniqueIndex(const SLhszLibrary& library, const std::array<uint32_t, 7>& k, uint32_t uPass);

// The file bytes. Throws std::invalid_argument for a version that is not four
// characters, key-6 records of the wrong size, a technique table of the wrong length,
// or a technique naming a pass or program that does not exist.
std::vector<uint8_t> BuildLhszLibrary(const SLhszLibrary& library, SLhszLayout* pLayout = nullptr);

// Patches a 16- or 32-bit little-endian field of built bytes. Throws std::out_of_range
// when the field does not fit.
void PatchLhszU16(std::vector<uint8_t>& abyFile, uint32_t dwOffset, uint16_t wValue);
void PatchLhszU32(std::vector<uint8_t>& abyFile, uint32_t dwOffset, uint32_t dwValue);

}  // namespace tools
