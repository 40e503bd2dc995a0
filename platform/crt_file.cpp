#include "platform/crt_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/file.h"

namespace plat {

int crt_open(const char* path, int flags) {
  if (!path || (flags & ~(_O_RDONLY | _O_BINARY)) != 0) return -1;
  const std::string hostPath = MapHostPath(path);
  int fd;
  do {
    // Not blocking: a pipe or device under the name must not stall the open.
    fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  // Only plain files; a folder, for one, opens on the host but cannot be read.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int crt_read(int fd, void* buffer, unsigned count) {
  if (fd < 0 || (!buffer && count != 0) || count > static_cast<unsigned>(INT_MAX)) return -1;
  auto* pOut = static_cast<unsigned char*>(buffer);
  unsigned total = 0;
  while (total < count) {
    const ssize_t n = ::read(fd, pOut + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return total > 0 ? static_cast<int>(total) : -1;
    }
    if (n == 0) break;
    total += static_cast<unsigned>(n);
  }
  return static_cast<int>(total);
}

int64_t crt_lseek(int fd, int64_t offset, int origin) {
  if (fd < 0) return -1;
  int whence;
  switch (origin) {
    case CRT_SEEK_SET: whence = SEEK_SET; break;
    case CRT_SEEK_CUR: whence = SEEK_CUR; break;
    case CRT_SEEK_END: whence = SEEK_END; break;
    default: return -1;
  }
  const off_t pos = ::lseek(fd, static_cast<off_t>(offset), whence);
  return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

int crt_close(int fd) {
  if (fd < 0) return -1;
  // The descriptor is released even when close reports EINTR; never retry.
  return ::close(fd) == 0 || errno == EINTR ? 0 : -1;
}

}  // namespace plat
