// One entry of the sample archive: what the sample data's writers hand to the archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct S_SAMPLE_ENTRY {
  uint32_t dwId;          // archive file identifier
  std::string name;       // the game's path of the file
  std::vector<uint8_t> bytes;
};

}  // namespace tools
