// Single-instance registry: one lock file per window class in a folder private to
// the user. A top-level window holds an open-file-description write lock on its
// class's file for as long as it exists; the host drops the lock when the window's
// descriptor is closed or the process ends, however it ends. The file holds the
// owner's process id and the window title, for the copy that finds it. A finder
// only asks whether a lock is held (F_OFD_GETLK) and never takes it, so it cannot
// make a starting copy's registration fail.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os.h"
#include "platform/headless/window_internal.h"

namespace plat::window_detail {

namespace {

constexpr const char* kFolderName = "torvalen6";

std::string DefaultFolder() {
  const char* pRuntime = std::getenv("XDG_RUNTIME_DIR");
  if (pRuntime && pRuntime[0] == '/') return std::string(pRuntime) + "/" + kFolderName;
  return std::string("/tmp/") + kFolderName + "-" + std::to_string(::geteuid());
}

// The folder, made when missing; empty when it is not a folder of this user that
// only this user can enter (another user could otherwise plant or read the files).
std::string UsableFolder(const SWindowState& s) {
  const std::string folder = s.bRegistryFolderOverridden ? s.registryFolderOverride : DefaultFolder();
  if (folder.empty()) return folder;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    OutputDebugStringA("window: the single-instance folder is not private; registry off\n");
    return std::string();
  }
  return folder;
}

// File name for a class: letters, digits, '-' and '_' as they are, other bytes as
// %XX, so no class name can leave the folder. Long names end in a hash.
std::string LockFileName(const std::string& classKey) {
  std::string name;
  for (const char c : classKey) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '_') {
      name.push_back(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", b);
      name += escaped;
    }
  }
  if (name.size() > 200) {
    uint64_t hash = 1469598103934665603ull;
    for (const char c : classKey) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(hash));
    name = name.substr(0, 180) + suffix;
  }
  return name + ".lock";
}

struct flock WholeFileLock(short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  lock.l_pid = 0;
  return lock;
}

}  // namespace

int AcquireInstanceLock(SWindowState& s, const std::string& classKey, const std::string& title) {
  if (classKey.empty()) return -1;
  const std::string folder = UsableFolder(s);
  if (folder.empty()) return -1;
  const std::string path = folder + "/" + LockFileName(classKey);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  struct flock lock = WholeFileLock(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    ::close(fd);
    return -1;
  }
  WriteInstanceRecord(fd, title);
  return fd;
}

void WriteInstanceRecord(int fd, const std::string& title) {
  const std::string content = std::to_string(::getpid()) + "\n" + title;
  if (::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, content.data(), content.size(), 0) != static_cast<ssize_t>(content.size())) {
    // Still registered; a finder then sees no process id.
    OutputDebugStringA("window: cannot write the single-instance file\n");
  }
}

void ReleaseInstanceLock(int fd) {
  if (fd >= 0) ::close(fd);
}

bool ProbeInstanceLock(SWindowState& s, const std::string& classKey, uint32_t& dwProcessId, std::string& title) {
  dwProcessId = 0;
  title.clear();
  if (classKey.empty()) return false;
  const std::string folder = UsableFolder(s);
  if (folder.empty()) return false;
  const std::string path = folder + "/" + LockFileName(classKey);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct flock lock = WholeFileLock(F_WRLCK);
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) {
    ::close(fd);
    return false;
  }
  char buffer[1024];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  ::close(fd);
  const std::string content(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  const size_t newline = content.find('\n');
  const std::string pid = content.substr(0, newline);
  if (!pid.empty() && pid.size() <= 10 && pid.find_first_not_of("0123456789") == std::string::npos) {
    const unsigned long value = std::stoul(pid);
    if (value <= 0xFFFFFFFFul) dwProcessId = static_cast<uint32_t>(value);
  }
  if (newline != std::string::npos) title = content.substr(newline + 1);
  return true;
}

}  // namespace plat::window_detail
