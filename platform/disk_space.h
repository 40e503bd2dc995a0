// A disk that fills up, for runs that must meet one: a limit on the bytes the file
// calls (platform/file.h) may still write.
#pragma once

#include <cstdint>

namespace plat {

// The bytes WriteFile may still put on the disk: a write that needs more writes what
// is left and fails with ERROR_DISK_FULL, as the host does when its disk fills.
// Deleting a file gives no room back. Negative (the default): no limit but the host's.
void SetDiskFreeBytes(int64_t nBytes);
// What is left of the limit; negative when there is none.
int64_t GetDiskFreeBytes();

}  // namespace plat
