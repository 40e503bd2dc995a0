// COM initialisation of a thread. Nothing on this host needs COM, so the stand-in only
// keeps the per-thread count the calls imply, and a test can make it fail as a host
// without COM would.
#pragma once

#include <cstdint>

#include "platform/hresult.h"

namespace plat {

// S_OK for the thread's first initialisation, S_FALSE for a nested one (each needs
// its CoUninitialize). A failure leaves the count as it was.
HRESULT CoInitialize(void* pReserved);
// Undoes one successful CoInitialize of the calling thread; nothing without one.
void CoUninitialize();
// The calling thread's count of successful initialisations not yet undone.
uint32_t GetComInitializeCount();

// Tests: every CoInitialize fails with hr until it is cleared with S_OK.
void SetComInitializeFailure(HRESULT hr);

}  // namespace plat
