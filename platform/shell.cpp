/*
 * Finds the user's documents folder and creates folder chains on the host. A folder query takes
 * the override if one is set, else tries the environment, the user-dirs file and the home folder
 * in that order, then trims trailing slashes and checks the length. With the create flag it passes
 * the result to the folder creation call, which makes each level from the top down. The override
 * is the only state kept between calls, and a mutex guards it.
 */
#include "platform/shell.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file.h"

namespace plat {

namespace {

std::mutex g_overrideMutex;
std::string g_documentsOverride;
bool g_bDocumentsOverridden = false;

bool IsAbsolute(const char* p) { return p && p[0] == '/'; }

std::string HomeFolder() {
  const char* pHome = std::getenv("HOME");
  if (IsAbsolute(pHome)) return pHome;
  // The passwd strings live in this buffer, so the folder is copied into the returned string
  // before the buffer goes away.
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* pResult = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &pResult) == 0 && pResult &&
      IsAbsolute(pResult->pw_dir)) {
    return pResult->pw_dir;
  }
  return std::string();
}

// The documents folder named in user-dirs.dirs ("$HOME/..." or an absolute path in
// double quotes, with backslash escapes); empty when the file does not name one.
std::string DocumentsFromUserDirs(const std::string& home) {
  const char* pConfig = std::getenv("XDG_CONFIG_HOME");
  if (!IsAbsolute(pConfig) && home.empty()) return std::string();
  const std::string path = (IsAbsolute(pConfig) ? std::string(pConfig) : home + "/.config") + "/user-dirs.dirs";
  struct stat st;
  // Only a regular file is opened; opening a FIFO here, for example, could block.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
  // The file is a few lines; only its first 64 KiB are looked at.
  std::ifstream in(path, std::ios::binary);
  std::string content(64 * 1024, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  // A file shorter than the buffer sets the stream's fail bit, but gcount still gives the bytes
  // read.
  content.resize(static_cast<size_t>(in.gcount()));
  std::istringstream lines(content);
  std::string line;
  std::string found;
  static constexpr char kKey[] = "XDG_DOCUMENTS_DIR=";
  while (std::getline(lines, line)) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, sizeof kKey - 1, kKey) != 0) continue;
    i += sizeof kKey - 1;
    if (i >= line.size() || line[i] != '"') continue;
    std::string value;
    bool bClosed = false;
    for (++i; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value.push_back(line[++i]);
      } else if (line[i] == '"') {
        bClosed = true;
        break;
      } else {
        value.push_back(line[i]);
      }
    }
    if (!bClosed) continue;
    if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
      if (home.empty()) continue;
      // Dropping the 5 characters of $HOME keeps the slash: with home /home/a, "$HOME/Docs"
      // becomes /home/a/Docs.
      found = home + value.substr(5);
    } else if (IsAbsolute(value.c_str())) {
      found = value;
    }  // anything else is not a valid entry; the last valid one counts
  }
  return found;
}

std::string DocumentsFolder() {
  {
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    // The flag, not the text, decides: an empty override still counts, and the folder query then
    // fails with E_FAIL.
    if (g_bDocumentsOverridden) return g_documentsOverride;
  }
  const char* pEnv = std::getenv("XDG_DOCUMENTS_DIR");
  if (IsAbsolute(pEnv)) return pEnv;
  const std::string home = HomeFolder();
  std::string folder = DocumentsFromUserDirs(home);
  if (folder.empty() && !home.empty()) folder = home + "/Documents";
  return folder;
}

// Stops at one character so that the root "/" survives.
void StripTrailingSeparators(std::string& path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
}

}  // namespace

void SetDocumentsFolderOverride(const char* pFolder) {
  std::lock_guard<std::mutex> lock(g_overrideMutex);
  g_bDocumentsOverridden = pFolder != nullptr;
  g_documentsOverride = pFolder ? pFolder : "";
}

HRESULT SHGetFolderPathA(HWND /*hWnd*/, int nFolder, HANDLE /*hToken*/, uint32_t /*dwFlags*/, char* pPath) {
  // The low byte holds the folder id, so 0x8005 (create flag plus personal) passes as 5.
  if (!pPath || (nFolder & 0xFF) != CSIDL_PERSONAL) return E_INVALIDARG;
  std::string folder = DocumentsFolder();
  StripTrailingSeparators(folder);
  // A length equal to MAX_PATH is refused too, since the terminating zero needs a byte.
  if (folder.empty() || folder.size() >= MAX_PATH) return E_FAIL;
  if (nFolder & CSIDL_FLAG_CREATE) {
    const int nResult = SHCreateDirectoryExA(nullptr, folder.c_str(), nullptr);
    if (nResult != static_cast<int>(ERROR_SUCCESS) && nResult != static_cast<int>(ERROR_ALREADY_EXISTS)) {
      return E_FAIL;
    }
  }
  std::memcpy(pPath, folder.c_str(), folder.size() + 1);
  return S_OK;
}

int SHCreateDirectoryExA(HWND /*hWnd*/, const char* pPath, void* /*pSecurityAttributes*/) {
  std::string path = MapHostPath(pPath);
  StripTrailingSeparators(path);
  if (!IsAbsolute(path.c_str())) {
    SetLastError(ERROR_BAD_PATHNAME);
    return static_cast<int>(ERROR_BAD_PATHNAME);
  }
  const uint32_t dwAttributes = GetFileAttributesA(path.c_str());
  if (dwAttributes != INVALID_FILE_ATTRIBUTES) {
    const uint32_t dwResult = (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
    SetLastError(dwResult);
    return static_cast<int>(dwResult);
  }
  // Each missing folder along the path, from the top.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
    if (!CreateDirectoryA(prefix.c_str(), nullptr)) {
      // Read before the attribute query below, which may set the last error itself.
      const uint32_t dwError = GetLastError();
      const uint32_t dwThere = GetFileAttributesA(prefix.c_str());
      // An existing folder is no failure, whether it is a parent or was made by another process
      // since the check above.
      const bool bFolderThere = dwError == ERROR_ALREADY_EXISTS && dwThere != INVALID_FILE_ATTRIBUTES &&
                                (dwThere & FILE_ATTRIBUTE_DIRECTORY);
      if (!bFolderThere) {
        // Something other than a folder holds this name, so the path cannot continue through it.
        const uint32_t dwResult = dwError == ERROR_ALREADY_EXISTS ? ERROR_PATH_NOT_FOUND : dwError;
        SetLastError(dwResult);
        return static_cast<int>(dwResult);
      }
    }
    if (slash == std::string::npos) break;
  }
  SetLastError(ERROR_SUCCESS);
  return static_cast<int>(ERROR_SUCCESS);
}

}  // namespace plat
