// Libraries that stay loaded though nothing calls them give back the pages they never
// wrote: their code and read-only data leave memory and read the same from the file
// afterwards, while written data, the relocated read-only part and every page of a
// library whose code the loader patched stay as they are.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "platform/memory.h"
#include "tests/support/resident_pages.h"

namespace library_pages_test {
namespace {

using plat::DiscardUnwrittenLibraryPages;
using plat::LoadedLibraries;
using plat::SLibraryPagesGiven;
using test_support::CountMappedPages;

const size_t kPage = static_cast<size_t>(::sysconf(_SC_PAGESIZE));

bool IsLoaded(const std::string& path) {
  const std::vector<std::string> loaded = LoadedLibraries();
  return std::find(loaded.begin(), loaded.end(), path) != loaded.end();
}

TEST(LibraryPages, LoadedLibrariesNameTheFilesLoaded) {
  const std::vector<std::string> loaded = LoadedLibraries();
  EXPECT_TRUE(std::is_sorted(loaded.begin(), loaded.end()));
  for (const std::string& path : loaded) EXPECT_EQ(path.front(), '/') << path;
  EXPECT_FALSE(IsLoaded(UNWRITTEN_PAGES_LIBRARY));
  void* pHandle = ::dlopen(UNWRITTEN_PAGES_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(pHandle, nullptr) << ::dlerror();
  EXPECT_TRUE(IsLoaded(UNWRITTEN_PAGES_LIBRARY));
  ::dlclose(pHandle);
  // Nothing loaded is named: nothing is given.
  const SLibraryPagesGiven given = DiscardUnwrittenLibraryPages({"/no/such/library.so", "linux-vdso.so.1", ""});
  EXPECT_EQ(given.nLibraries, 0u);
  EXPECT_EQ(given.nBytes, 0u);
}

TEST(LibraryPages, OnlyTheNeverWrittenSegmentsLeaveMemory) {
  void* pHandle = ::dlopen(UNWRITTEN_PAGES_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(pHandle, nullptr) << ::dlerror();
  // Every symbol is looked up before the pages go: the lookup reads read-only pages.
  const auto* pTable = static_cast<const std::array<uint32_t, 16384>*>(::dlsym(pHandle, "g_auReadOnlyTable"));
  const auto* papszNames = static_cast<const char* const*>(::dlsym(pHandle, "g_apszNames"));
  auto* pauWritten = static_cast<uint32_t*>(::dlsym(pHandle, "g_auWritten"));
  const auto pSum = reinterpret_cast<uint32_t (*)()>(::dlsym(pHandle, "SumReadOnlyTable"));
  ASSERT_TRUE(pTable != nullptr && papszNames != nullptr && pauWritten != nullptr && pSum != nullptr);
  const void* pCode = reinterpret_cast<const void*>(pSum);
  constexpr size_t kWrittenBytes = 4096 * sizeof(uint32_t);

  uint32_t uExpectedSum = 0;
  for (size_t i = 0; i < pTable->size(); ++i) uExpectedSum += static_cast<uint32_t>(i * 2654435761u + 12345u);
  ASSERT_EQ(pSum(), uExpectedSum);
  for (uint32_t i = 0; i < 4096; ++i) pauWritten[i] = i * 7 + 1;
  const int nTablePages = CountMappedPages(pTable, sizeof(*pTable));
  const int nWrittenPages = CountMappedPages(pauWritten, kWrittenBytes);
  if (nTablePages < 0) GTEST_SKIP() << "the host does not tell which pages are in memory";
  const auto uTable = reinterpret_cast<uintptr_t>(pTable);
  ASSERT_EQ(static_cast<size_t>(nTablePages), (uTable + sizeof(*pTable) + kPage - 1) / kPage - uTable / kPage);
  ASSERT_GE(CountMappedPages(pCode, 1), 1);
  ASSERT_GE(CountMappedPages(papszNames, 2 * sizeof(char*)), 1);

  const SLibraryPagesGiven given = DiscardUnwrittenLibraryPages({"/no/such/library.so", UNWRITTEN_PAGES_LIBRARY});
  // The code and the table are gone; the written data and relocated table stay.
  EXPECT_EQ(CountMappedPages(pTable, sizeof(*pTable)), 0);
  EXPECT_EQ(CountMappedPages(pCode, 1), 0);
  EXPECT_EQ(CountMappedPages(pauWritten, kWrittenBytes), nWrittenPages);
  EXPECT_GE(CountMappedPages(papszNames, 2 * sizeof(char*)), 1);
  EXPECT_EQ(given.nLibraries, 1u);
  EXPECT_GE(given.nBytes, static_cast<size_t>(nTablePages) * kPage);
  // The written data keeps its values, the relocated addresses still lead to the names
  // and the code runs, reading the table from the file.
  for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(pauWritten[i], i * 7 + 1) << i;
  EXPECT_STREQ(papszNames[0], "alpha");
  EXPECT_STREQ(papszNames[1], "beta");
  EXPECT_EQ(pSum(), uExpectedSum);
  EXPECT_EQ(CountMappedPages(pTable, sizeof(*pTable)), nTablePages);

  // Given back again, only what was read back in counts.
  const SLibraryPagesGiven again = DiscardUnwrittenLibraryPages({UNWRITTEN_PAGES_LIBRARY});
  EXPECT_EQ(again.nLibraries, 1u);
  EXPECT_GE(again.nBytes, static_cast<size_t>(nTablePages) * kPage);
  EXPECT_LE(again.nBytes, given.nBytes);
  EXPECT_EQ(pSum(), uExpectedSum);
  ::dlclose(pHandle);
}

TEST(LibraryPages, APageOfReadOnlyDataWrittenAnywayKeepsWhatWasWritten) {
  void* pHandle = ::dlopen(UNWRITTEN_PAGES_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(pHandle, nullptr) << ::dlerror();
  auto* pTable = static_cast<std::array<uint32_t, 16384>*>(::dlsym(pHandle, "g_auReadOnlyTable"));
  ASSERT_NE(pTable, nullptr);
  if (CountMappedPages(pTable, sizeof(*pTable)) < 0) GTEST_SKIP() << "the host does not tell which pages are in memory";
  // A page inside the table, made writable for a moment and written: it is a copy now.
  uint32_t* puEntry = &(*pTable)[8192];
  void* pPage = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(puEntry) / kPage * kPage);
  const uint32_t uOriginal = *puEntry;
  ASSERT_EQ(::mprotect(pPage, kPage, PROT_READ | PROT_WRITE), 0);
  *puEntry = 7;
  ASSERT_EQ(::mprotect(pPage, kPage, PROT_READ), 0);
  uint32_t uSum = 0;
  for (uint32_t u : *pTable) uSum += u;

  DiscardUnwrittenLibraryPages({UNWRITTEN_PAGES_LIBRARY});
  EXPECT_EQ(CountMappedPages(pTable, sizeof(*pTable)), 1);
  EXPECT_EQ(CountMappedPages(pPage, kPage), 1);
  EXPECT_EQ(*puEntry, 7u);
  uint32_t uSumAfter = 0;
  for (uint32_t u : *pTable) uSumAfter += u;
  EXPECT_EQ(uSumAfter, uSum);
  // Put back for a later load that finds the library still loaded.
  ASSERT_EQ(::mprotect(pPage, kPage, PROT_READ | PROT_WRITE), 0);
  *puEntry = uOriginal;
  ASSERT_EQ(::mprotect(pPage, kPage, PROT_READ), 0);
  ::dlclose(pHandle);
}

TEST(LibraryPages, ALibraryWhoseCodeTheLoaderPatchedKeepsEveryPage) {
  void* pHandle = ::dlopen(PATCHED_CODE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(pHandle, nullptr) << ::dlerror();
  const void* pTarget = ::dlsym(pHandle, "g_uPatchedTarget");
  const auto pPatched = reinterpret_cast<uintptr_t (*)()>(::dlsym(pHandle, "PatchedCodeTarget"));
  ASSERT_TRUE(pTarget != nullptr && pPatched != nullptr);
  ASSERT_EQ(pPatched(), reinterpret_cast<uintptr_t>(pTarget));
  const void* pCode = reinterpret_cast<const void*>(pPatched);
  if (CountMappedPages(pCode, 1) < 0) GTEST_SKIP() << "the host does not tell which pages are in memory";

  const SLibraryPagesGiven given = DiscardUnwrittenLibraryPages({PATCHED_CODE_LIBRARY});
  EXPECT_EQ(given.nLibraries, 0u);
  EXPECT_EQ(given.nBytes, 0u);
  // Dropped, the code page would read from the file without the address written in.
  EXPECT_EQ(CountMappedPages(pCode, 1), 1);
  EXPECT_EQ(pPatched(), reinterpret_cast<uintptr_t>(pTarget));
  ::dlclose(pHandle);
}

}  // namespace
}  // namespace library_pages_test
