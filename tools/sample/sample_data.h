// The sample game data: a small data set that the game starts on without the original
// data. It holds every archive entry that the built start-up loads, each made by the
// project's own writer of its format; entries nothing loads yet stay empty. It grows
// with the subsystems that load more.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/link_data_writer.h"
#include "tools/sample_entry.h"

namespace tools {

// The entries of the sample archive, in identifier order. Throws std::runtime_error
// when an entry cannot be built (a program that does not assemble).
std::vector<S_SAMPLE_ENTRY> BuildSampleEntries();

// Writes "LINKDATA_RU.IDX" and "LINKDATA_RU.BIN" into dirFolder (created when missing),
// the movies beside them (WriteSampleMovies) and the music link file in bgm/
// (WriteSampleMusic). Returns the archive entries written.
// Throws std::runtime_error when a file cannot be written.
std::vector<S_SAMPLE_ENTRY> WriteSampleGameData(const std::filesystem::path& dirFolder);
// The same with entries built before (BuildSampleEntries), for a caller that writes the
// data more than once.
void WriteSampleGameData(const std::filesystem::path& dirFolder, const std::vector<S_SAMPLE_ENTRY>& entries);
// The movies of the sample data in dirFolder/movie: "movie000_00.wmv" (movie 192, with a
// tone), "movie000.wmv", "movie001.wmv", "movie002_00.wmv", "movie003.wmv" and
// "movie112.wmv" (the sample campaign's ending movie), each 320 x 180, 30 frames at
// 59.94 frames a second, showing its frame and movie number as bars
// (tools/movie_writer.h); and every other movie of SampleStoryMovies as "movieNNN.wmv",
// one placeholder of kSampleStoryMovieFrames frames of kSampleStoryMovieWidth x
// kSampleStoryMovieHeight whose lower bars show kSampleStoryMovieTag.
void WriteSampleMovies(const std::filesystem::path& dirFolder);
inline constexpr uint32_t kSampleStoryMovieWidth = 160;
inline constexpr uint32_t kSampleStoryMovieHeight = 90;
inline constexpr uint32_t kSampleStoryMovieFrames = 16;
inline constexpr uint32_t kSampleStoryMovieTag = 255;
// Every movie the campaigns play (before a battle, after a win, after a result, at the
// end), in increasing order: the movies 3 to 172 that the camp's gallery can offer.
std::vector<uint32_t> SampleStoryMovies();

}  // namespace tools
