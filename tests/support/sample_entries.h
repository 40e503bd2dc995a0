// The sample archive's entries, built once for the test program: building them is most
// of the set-up of a test that opens the sample data (under the sanitizers above all),
// and several suites of one program open it.
//
// Under ctest the test run builds them once for every program: a set-up test
// (tv_sample_entries) writes them to the file named by TV_SAMPLE_ENTRIES, which each
// program then reads in place of building its own. Without the variable, or with a file
// that cannot be read whole, the program builds them itself.
#pragma once

#include <filesystem>
#include <vector>

#include "tools/sample_entry.h"

namespace test_support {

// tools::BuildSampleEntries() (or the run's file of them), made on the first call and
// kept until the program ends.
const std::vector<tools::S_SAMPLE_ENTRY>& SampleEntries();

// tools::WriteSampleGameData with SampleEntries(); returns them.
const std::vector<tools::S_SAMPLE_ENTRY>& WriteSampleGameData(const std::filesystem::path& dirFolder);

// The file of entries: written whole under a temporary name, then renamed, so a reader
// never sees half of one. Reading fails (false, *pEntries untouched) on a file that is
// missing, truncated, corrupt or followed by stray bytes.
bool WriteSampleEntriesFile(const std::filesystem::path& path, const std::vector<tools::S_SAMPLE_ENTRY>& entries);
bool ReadSampleEntriesFile(const std::filesystem::path& path, std::vector<tools::S_SAMPLE_ENTRY>* pEntries);

}  // namespace test_support
