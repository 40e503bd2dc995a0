#include "tests/support/sample_entries.h"

#include "tools/sample/sample_data.h"

namespace test_support {

const std::vector<tools::S_SAMPLE_ENTRY>& SampleEntries() {
  static const std::vector<tools::S_SAMPLE_ENTRY> s_Entries = tools::BuildSampleEntries();
  return s_Entries;
}

}  // namespace test_support
