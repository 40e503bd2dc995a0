// The sanitizers' defaults of every test program (ASAN_OPTIONS still overrides them).
//
// A death test's child (GoogleTest's "threadsafe" style runs the program again with
// --gtest_internal_run_death_test) is expected to die, and only its report's message is
// matched; symbolizing the report's stack would load the program's debug information,
// several seconds per child under AddressSanitizer, so the child prints raw addresses.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace {

// Called while the sanitizer runtime starts, before the C library's interceptors are
// ready: raw system calls and static memory only.
bool IsDeathTestChild() {
  static char s_szCommandLine[65536];
  const long fd = syscall(SYS_openat, AT_FDCWD, "/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t nLength = 0;
  while (nLength < sizeof(s_szCommandLine) - 1) {
    const long n = syscall(SYS_read, fd, s_szCommandLine + nLength, sizeof(s_szCommandLine) - 1 - nLength);
    if (n <= 0) break;
    nLength += static_cast<size_t>(n);
  }
  syscall(SYS_close, fd);
  static constexpr char kFlag[] = "--gtest_internal_run_death_test";
  // The arguments are NUL-separated.
  for (size_t i = 0; i < nLength; i += std::strlen(s_szCommandLine + i) + 1) {
    if (std::strncmp(s_szCommandLine + i, kFlag, sizeof(kFlag) - 1) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" const char* __asan_default_options() { return IsDeathTestChild() ? "symbolize=0" : ""; }
