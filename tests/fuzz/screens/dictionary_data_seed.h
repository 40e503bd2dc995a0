// Inputs of the dictionary_data target: the dictionary file as the archive holds it.
// The seeds are the sample file, the sample with damaged offsets (a title past the
// file, a detail block into the next section, a name at the section's end), the last
// person text without its terminator, bytes past their tables (faction, chapter,
// officer, picture, banner and map numbers), a section offset past the file, the file
// cut inside section 6 and inside section 2, and an empty file.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/fuzz/support/fuzz_inputs.h"
#include "tools/sample/front/sample_dictionary.h"
#include "tools/ui/dictionary_writer.h"

namespace fuzz {

inline std::vector<FuzzInput> DictionaryDataSeeds() {
  using tools::CDictionaryWriter;
  const std::vector<uint8_t> sample = tools::BuildSampleDictionary().Build();
  const uint32_t dwPersons = CDictionaryWriter::ReadU32(sample, CDictionaryWriter::SectionOffsetAt(1));
  const uint32_t dwPictures = CDictionaryWriter::ReadU32(sample, CDictionaryWriter::SectionOffsetAt(2));
  const uint32_t dwMaps = CDictionaryWriter::ReadU32(sample, CDictionaryWriter::SectionOffsetAt(5));

  std::vector<uint8_t> offsets = sample;
  CDictionaryWriter::PutU32(&offsets, CDictionaryWriter::FieldAt(offsets, 0, 5, 1), 0x7FFFFFF0u);
  CDictionaryWriter::PutU32(&offsets, CDictionaryWriter::FieldAt(offsets, 0, 6, 0), dwPersons - 20);
  CDictionaryWriter::PutU32(&offsets, CDictionaryWriter::FieldAt(offsets, 1, 9, 1), dwPictures - dwPersons);
  CDictionaryWriter::PutU32(&offsets, CDictionaryWriter::FieldAt(offsets, 3, 4, 3), 0xFFFFFFFFu);
  CDictionaryWriter::PutU32(&offsets, dwMaps + 4, 0xFFFFFF00u);  // the caption table

  std::vector<uint8_t> unterminated = sample;
  for (uint32_t k = 1; k <= 4; ++k) unterminated[dwPictures - k] = 'x';

  tools::CDictionaryWriter huge = tools::BuildSampleDictionary();
  for (auto& person : huge.m_aPerson) person.byFaction = 255, person.byOfficer = 200, person.byMap = 255;
  for (auto& page : huge.m_aPage) page.byChapter = 255, page.byBanner = 99, page.byPortrait = 99, page.byMap = 170;
  for (auto& picture : huge.m_aPicture) picture.byPicture = 250, picture.byMap = 200;
  huge.m_aTerm[0].aLinks = {{kDicLinkTerm, 60000}, {kDicLinkPerson, 325}, {kDicLinkPicture, 19}, {9, 1}};

  std::vector<uint8_t> section = sample;
  CDictionaryWriter::PutU32(&section, CDictionaryWriter::SectionOffsetAt(3), 0xFFFFFFF0u);

  return {{"sample", sample},
          {"damaged_offsets", offsets},
          {"unterminated_text", unterminated},
          {"huge_bytes", huge.Build()},
          {"section_past_the_file", section},
          {"cut_in_maps", std::vector<uint8_t>(sample.begin(), sample.begin() + dwMaps + 8 + 29 * 40)},
          {"cut_in_persons", std::vector<uint8_t>(sample.begin(), sample.begin() + dwPersons + 100)},
          {"empty", {}}};
}

}  // namespace fuzz
