/*
 * Drops a reference, keeping the result in a local that outlives Destroy.
 */
#include "engine/system/resource.h"

namespace zeb2 {

int32_t CResource::Release() {
  const int32_t nCount = --m_nRefCount;
  if (nCount == 0) Destroy();
  return nCount;
}

}  // namespace zeb2
