// Shared libraries opened at run time rather than at program start: a part of the
// platform layer that needs a large library (and the dozens it pulls in) opens it when
// it starts, so a run that never starts that part never maps any of them.
//
// A set is a few files opened in order, each after those it needs, whose entry points
// are looked up into a table of function pointers by name (the table's part lists the
// names once, as an X-macro).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace plat {

class CSharedLibrarySet {
 public:
  CSharedLibrarySet() = default;
  // Closes the files in reverse order.
  ~CSharedLibrarySet();
  CSharedLibrarySet(const CSharedLibrarySet&) = delete;
  CSharedLibrarySet& operator=(const CSharedLibrarySet&) = delete;

  // Opens the files in order (their names stay out of the program's scope). False with
  // the loader's reason in *pError when one cannot be opened; what was opened is closed
  // again.
  bool Open(const std::vector<std::string>& files, std::string* pError);

  // Stores the entry point of that name, looked up from the last file (the one that
  // uses the others) to the first; null when none has it, and the first name missing
  // is remembered for ResolvedAll.
  template <class TFunction>
  void Resolve(TFunction& pfn, const char* pszName) {
    pfn = reinterpret_cast<TFunction>(Find(pszName));
    if (pfn == nullptr && m_missing.empty()) m_missing = pszName;
  }
  // Whether every Resolve found its entry point; else "<name>: not found in <what>" in
  // *pError.
  bool ResolvedAll(const std::string& what, std::string* pError) const;

 private:
  void* Find(const char* pszName) const;

  std::vector<void*> m_handles;
  std::string m_missing;
};

// A table opened at its first use and kept for the rest of the process: for libraries
// whose start-up leaves threads, handlers or driver state behind that an unload would
// cut off, and that a run which starts them uses until its end. The first call opens
// it (thread-safe); a table that cannot be had stays missing for the run, each call
// giving the same reason. pfnOpen gives the table or null with the reason.
template <class TTable, std::unique_ptr<TTable> (*pfnOpen)(std::string*)>
const TTable* OpenForProcess(std::string* pError) {
  struct SOpened {
    std::unique_ptr<TTable> pTable;
    std::string error;
  };
  static const SOpened* const s_pOpened = [] {
    auto* p = new SOpened;  // never freed: the table outlives every static user
    p->pTable = pfnOpen(&p->error);
    return p;
  }();
  if (s_pOpened->pTable == nullptr && pError != nullptr) *pError = s_pOpened->error;
  return s_pOpened->pTable.get();
}

}  // namespace plat
