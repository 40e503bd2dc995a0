// A library with every kind of segment, loaded by the library page tests: code, a
// read-only table over many pages, a read-only table of addresses the loader writes in
// (made read-only afterwards), and data the program writes.
#include <array>
#include <cstddef>
#include <cstdint>

namespace {

constexpr size_t kTableEntries = 16384;

constexpr uint32_t TableEntry(size_t i) { return static_cast<uint32_t>(i * 2654435761u + 12345u); }

constexpr std::array<uint32_t, kTableEntries> MakeTable() {
  std::array<uint32_t, kTableEntries> table{};
  for (size_t i = 0; i < kTableEntries; ++i) table[i] = TableEntry(i);
  return table;
}

}  // namespace

extern "C" {

extern const std::array<uint32_t, kTableEntries> g_auReadOnlyTable;
constinit const std::array<uint32_t, kTableEntries> g_auReadOnlyTable = MakeTable();

extern const char* const g_apszNames[2];
const char* const g_apszNames[2] = {"alpha", "beta"};

extern uint32_t g_auWritten[4096];
uint32_t g_auWritten[4096] = {1, 2, 3};

// Reads the whole read-only table.
uint32_t SumReadOnlyTable() {
  uint32_t uSum = 0;
  for (uint32_t u : g_auReadOnlyTable) uSum += u;
  return uSum;
}

}
