// Inputs of the movie_file and subtitle_file targets, made by the project's writers:
// short movies of several shapes (picture alone, picture and tone, a tone alone, padded
// rows) and the writer's damaged movies, and the sample subtitle file whole and with
// one fault each.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/fuzz/support/fuzz_inputs.h"
#include "tools/movie_writer.h"
#include "tools/subtitle_writer.h"

namespace fuzz {

inline std::vector<FuzzInput> MovieFileSeeds() {
  std::vector<FuzzInput> inputs;
  tools::S_MOVIE_SPEC plain;
  plain.dwFrames = 6;
  inputs.emplace_back("plain_320x180", tools::BuildMovieFile(plain));
  tools::S_MOVIE_SPEC tone = plain;
  tone.bTone = true;
  inputs.emplace_back("tone_320x180", tools::BuildMovieFile(tone));
  tools::S_MOVIE_SPEC sound = tone;
  sound.bVideo = false;
  inputs.emplace_back("tone_alone", tools::BuildMovieFile(sound));
  tools::S_MOVIE_SPEC odd;
  // The encoder takes even sizes only; 38 pixels of 3 bytes pad each row to 116.
  odd.dwWidth = 38;
  odd.dwHeight = 22;
  odd.dwFrames = 3;
  odd.nRateNum = 30;
  odd.nRateDen = 1;
  inputs.emplace_back("padded_38x22", tools::BuildMovieFile(odd));
  for (auto& [name, bytes] : tools::DamagedMovieFiles()) inputs.emplace_back("damaged_" + name, std::move(bytes));
  return inputs;
}

inline std::vector<FuzzInput> SubtitleFileSeeds() {
  std::vector<FuzzInput> inputs;
  inputs.emplace_back("sample", tools::BuildSubtitleFile(tools::SampleSubtitles()));
  for (auto& [name, bytes] : tools::DamagedSubtitleFiles()) inputs.emplace_back(name, std::move(bytes));
  return inputs;
}

}  // namespace fuzz
