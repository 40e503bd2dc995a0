/*
 * Loads a group of libraries in dependency order, looks names up from the last file back to the
 * first, and unloads in reverse so that a library goes before those it relies on.
 */
#include "platform/os/shared_library.h"

#include <dlfcn.h>

namespace plat {

CSharedLibrarySet::~CSharedLibrarySet() {
  for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it) ::dlclose(*it);
}

bool CSharedLibrarySet::Open(const std::vector<std::string>& files, std::string* pError) {
  for (const std::string& file : files) {
    // RTLD_NOW binds functions here, so an unresolved one fails Open instead of a later call.
    void* pHandle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (pHandle == nullptr) {
      if (pError != nullptr) {
        const char* pszWhy = ::dlerror();
        *pError = pszWhy != nullptr ? pszWhy : file + ": cannot be opened";
      }
      for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it) ::dlclose(*it);
      // Emptied so that the destructor does not close these handles a second time.
      m_handles.clear();
      return false;
    }
    m_handles.push_back(pHandle);
  }
  return true;
}

void* CSharedLibrarySet::Find(const char* pszName) const {
  for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it) {
    if (void* p = ::dlsym(*it, pszName)) return p;
  }
  return nullptr;
}

bool CSharedLibrarySet::ResolvedAll(const std::string& what, std::string* pError) const {
  if (m_missing.empty()) return true;
  if (pError != nullptr) *pError = m_missing + ": not found in " + what;
  return false;
}

}  // namespace plat
