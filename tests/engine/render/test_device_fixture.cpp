// The device fixture itself is inline in its header, so that only the test files that
// use a device link the device. This file gives the engine test programs the program
// assembler of the platform tests, which builds the fixtures' shader programs.
#include "tests/platform/test_shader_assembler.cpp"  // NOLINT(bugprone-suspicious-include)
