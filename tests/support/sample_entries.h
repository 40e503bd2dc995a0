// The sample archive's entries, built once for the test program: building them is most
// of the set-up of a test that opens the sample data (under the sanitizers above all),
// and several suites of one program open it.
#pragma once

#include <vector>

#include "tools/sample_entry.h"

namespace test_support {

// tools::BuildSampleEntries(), made on the first call and kept until the program ends.
const std::vector<tools::S_SAMPLE_ENTRY>& SampleEntries();

}  // namespace test_support
