// Base of every engine object: a reference count and the way back to the memory the
// object came from.
#pragma once

#include <cstdint>

namespace zeb2 {

class CDX9System;

class CResource {
 public:
  CResource(const CResource&) = delete;
  CResource& operator=(const CResource&) = delete;

  // Engine objects living in allocator memory are never deleted through this; their
  // Destroy runs it and returns the memory.
  virtual ~CResource() = default;
  // Returns the object to the allocator it came from.
  virtual void Destroy() = 0;

  // Drops one reference without any lock and destroys the object at zero; for
  // objects that only one thread touches. Returns the new count.
  int32_t Release();
  int32_t GetRefCount() const { return m_nRefCount; }

 protected:
  // A new object holds its creator's reference.
  CResource() = default;

 private:
  // Shared objects are counted by the engine system under its resource lock.
  friend class CDX9System;
  int32_t m_nRefCount = 1;
};

}  // namespace zeb2
