// The byte source of streams: a file opened read-only or a block of memory, shared by
// the stream players with a reference count. Users hold a source while they read it
// and release it afterwards; a held source must not be closed.
#pragma once

#include <cstdint>

#include "platform/os.h"

// Source kinds.
constexpr uint32_t XOL_STR_FILE_CLOSED = 0;
constexpr uint32_t XOL_STR_FILE_CDROM = 1;
constexpr uint32_t XOL_STR_FILE_MEMORY = 2;
constexpr uint32_t XOL_STR_FILE_FIXED = 3;
constexpr uint32_t XOL_STR_FILE_OTHER = 4;

class CXolStrFile {
 public:
  CXolStrFile();
  virtual ~CXolStrFile();
  CXolStrFile(const CXolStrFile&) = delete;
  CXolStrFile& operator=(const CXolStrFile&) = delete;

  // -8 when already open, -5 for a null block; the block must outlive the source.
  virtual int32_t OpenMemory(const void* pMemory, uint32_t dwSize);
  // -8 when already open, -5 for a null path, -9 when the file cannot be opened.
  virtual int32_t OpenFile(const char* pPath);
  virtual int32_t Close();

  // Copies dwBytes from the 64-bit offset: -3 not open, -5 null buffer or outside a
  // memory block, -10 a failed or short file read.
  int32_t Read(void* pBuffer, uint32_t dwBytes, uint64_t qwOffset);
  uint64_t GetSize() const { return m_qwSize; }
  // The block's bytes from the offset on (memory sources only, else null).
  const uint8_t* GetAddress(uint64_t qwOffset) const;
  uint32_t GetKind() const { return m_dwKind; }
  bool IsValid() const { return m_dwKind != XOL_STR_FILE_CLOSED; }
  bool IsBusy() const;
  bool IsMemoryFile() const { return m_dwKind == XOL_STR_FILE_MEMORY; }
  uint32_t GetLastError() const { return m_dwLastError; }

  // The hold of a user; returns the new count.
  int32_t Hold();
  int32_t Unhold();
  int32_t GetHoldCount() const;

 private:
  uint64_t m_qwSize = 0;
  const uint8_t* m_pMemory = nullptr;
  uint32_t m_dwKind = XOL_STR_FILE_CLOSED;
  plat::HANDLE m_hFile;
  uint32_t m_dwLastError = 0;
  mutable volatile int32_t m_lRefCount = 0;
  // Several loaders read one file at offsets of their own: a seek and its read are one
  // step.
  plat::CRITICAL_SECTION m_ReadLock;
};
