/*
 * Picks Direct3D lock flags from the requested mode and the stream's static or dynamic usage, then
 * locks the whole stream with them.
 */
#include "engine/render/vertex_stream_lock.h"

#include "engine/render/dx9_device_resources.h"
#include "platform/gfx.h"

namespace zeb2 {

namespace {

// Lock flags by usage (static, dynamic) and mode.
constexpr uint32_t kLockFlags[2][3] = {
    {plat::D3DLOCK_READONLY, 0u, 0u},
    {plat::D3DLOCK_READONLY, plat::D3DLOCK_NOOVERWRITE, 0u},
};

}  // namespace

void LockVertexStream(CDX9VertexStream* pStream, void** ppData, uint32_t uMode) {
  if (ppData == nullptr) return;
  *ppData = nullptr;
  // The mode check also keeps the column index into kLockFlags within 0 to 2.
  if (pStream == nullptr || pStream->GetD3DBuffer() == nullptr || uMode > kStreamLockWrite ||
      pStream->m_dwSize == 0) {
    return;
  }
  *ppData = pStream->Lock(0, pStream->m_dwSize, kLockFlags[pStream->m_bDynamic ? 1 : 0][uMode]);
}

}  // namespace zeb2
