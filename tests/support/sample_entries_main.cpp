// Builds the sample archive's entries and writes them to the file given, for the test
// programs of a ctest run to read (tests/support/sample_entries.h).
#include <cstdio>
#include <exception>

#include "tests/support/sample_entries.h"
#include "tools/sample/sample_data.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  try {
    if (!test_support::WriteSampleEntriesFile(argv[1], tools::BuildSampleEntries())) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
