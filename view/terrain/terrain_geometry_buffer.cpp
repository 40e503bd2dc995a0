#include "view/terrain/terrain_geometry_buffer.h"

#include "platform/gfx.h"

namespace {

// Lock flags by usage (static, dynamic) and mode.
constexpr uint32_t kLockFlags[2][1] = {
    {0u},                          // static: write
    {plat::D3DLOCK_NOOVERWRITE},   // dynamic: write without waiting for draws in flight
};

}  // namespace

void LockGeometryBuffer(zeb2::CDX9IndexStream* pStream, void** ppData, uint32_t uMode) {
  if (ppData == nullptr) return;
  *ppData = nullptr;
  if (pStream == nullptr || pStream->GetD3DBuffer() == nullptr || uMode != kGeometryLockWrite) return;
  const uint32_t uBytes = pStream->m_dwIndexSize * pStream->m_dwIndexCount;
  if (uBytes == 0) return;
  *ppData = pStream->Lock(0, uBytes, kLockFlags[pStream->m_bDynamic ? 1 : 0][uMode]);
}
