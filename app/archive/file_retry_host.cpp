#include "app/archive/file_retry_host.h"

#include <atomic>

namespace {
// Registered on the main thread, read from the loading and worker threads.
std::atomic<IFileRetryHost*> g_pFileRetryHost{nullptr};
std::atomic<IFileReadMusicHold*> g_pFileReadMusicHold{nullptr};
}  // namespace

void SetFileRetryHost(IFileRetryHost* pHost) { g_pFileRetryHost.store(pHost, std::memory_order_release); }

IFileRetryHost* GetFileRetryHost() { return g_pFileRetryHost.load(std::memory_order_acquire); }

void SetFileReadMusicHold(IFileReadMusicHold* pHold) { g_pFileReadMusicHold.store(pHold, std::memory_order_release); }

IFileReadMusicHold* GetFileReadMusicHold() { return g_pFileReadMusicHold.load(std::memory_order_acquire); }
