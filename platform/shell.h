// The user's documents folder and folder creation with all missing parents.
//
// The documents folder is the XDG documents folder: XDG_DOCUMENTS_DIR from the
// environment when it is an absolute path, else the XDG_DOCUMENTS_DIR line of
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config/user-dirs.dirs), else
// $HOME/Documents. Paths are host paths (UTF-8 bytes on the host).
#pragma once

#include <cstdint>

#include "platform/hresult.h"
#include "platform/kernel_object.h"
#include "platform/window.h"

namespace plat {


constexpr int CSIDL_PERSONAL = 0x0005;
// Or-ed into the folder id: make the folder when it is missing.
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr uint32_t SHGFP_TYPE_CURRENT = 0;

// Writes the folder's path, zero-terminated, into pPath (MAX_PATH bytes). E_FAIL
// when the folder cannot be determined, or is too long for the buffer (the buffer
// is then left as it was), or CSIDL_FLAG_CREATE could not make it; E_INVALIDARG for
// a folder id other than CSIDL_PERSONAL or a null buffer.
HRESULT SHGetFolderPathA(HWND hWnd, int nFolder, HANDLE hToken, uint32_t dwFlags, char* pPath);

// Creates a folder and every missing parent (`\` or `/` separated). ERROR_SUCCESS,
// ERROR_ALREADY_EXISTS when the folder was there, ERROR_FILE_EXISTS when a file has
// the name, ERROR_BAD_PATHNAME for an empty or relative path, or the error of the
// step that failed (ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED...).
int SHCreateDirectoryExA(HWND hWnd, const char* pPath, void* pSecurityAttributes);

// Makes SHGetFolderPathA answer this folder for CSIDL_PERSONAL (for tests); null
// returns to the user's real folder.
void SetDocumentsFolderOverride(const char* pFolder);

}  // namespace plat
