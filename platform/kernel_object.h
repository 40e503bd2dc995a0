// Base of everything a plat::HANDLE can name: events, semaphores, threads, files.
// CloseHandle destroys any of them through this base.
#pragma once

#include "platform/os.h"

namespace plat {

struct KernelObject {
  KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  virtual ~KernelObject() = default;

  // Called by CloseHandle. Objects that must outlive their last handle (a running
  // thread) override it; the default deletes the object.
  virtual void CloseFromHandle() { delete this; }
};

// The value a failed file open returns, as the game tests it.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

}  // namespace plat
