// Counts every operator new of a benchmark program: a benchmark reads the count before
// and after its timed step to show the step allocates nothing. Linking this replaces the
// program's operator new and delete (malloc and free underneath).
#pragma once

#include <cstdint>

// Allocations made through operator new since the program started.
uint64_t BenchAllocationCount();
