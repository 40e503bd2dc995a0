// Shared pieces of the sound library: result codes, the checks that report a broken
// invariant and continue on a safe path, the growable buffers, and the volume and
// pitch conversions.
#pragma once

#include <cstddef>
#include <cstdint>

using XOL_BOOL = int32_t;

// Result codes of every library operation.
constexpr int32_t XOL_OK = 0;
constexpr int32_t XOL_ERR_NOT_OPEN_DEVICE = -1;
constexpr int32_t XOL_ERR_ALREADY_OPEN = -2;  // also: no free slot
constexpr int32_t XOL_ERR_NOT_OPEN = -3;
constexpr int32_t XOL_ERR_CREATE = -4;
constexpr int32_t XOL_ERR_BAD_ARGUMENT = -5;
constexpr int32_t XOL_ERR_BAD_HANDLE = -6;
constexpr int32_t XOL_ERR_NO_SE_OBJECT = -7;
constexpr int32_t XOL_ERR_FILE_OPEN_ALREADY = -8;
constexpr int32_t XOL_ERR_FILE_OPEN = -9;
constexpr int32_t XOL_ERR_FILE_READ = -10;

// Reports a failed check (source file, line and expression) to the debugger output.
// The game never stops for it: the caller goes on with its fallback.
void XolReportCheck(const char* pFile, int nLine, const char* pExpression);

// True when the expression holds; otherwise reports it and yields false.
#define XOL_CHECK(expr) ((expr) ? true : (::XolReportCheck(__FILE__, __LINE__, #expr), false))

// A block of bytes that only grows; its contents do not survive a growth.
template <class T>
class CXolBufferT {
 public:
  CXolBufferT() = default;
  CXolBufferT(const CXolBufferT&) = delete;
  CXolBufferT& operator=(const CXolBufferT&) = delete;
  virtual ~CXolBufferT() { Free(); }

  // Makes room for at least nBytes; false (and no block) when memory runs out.
  bool Alloc(uint32_t nBytes);
  void Free();
  T* GetData() const { return m_pData; }
  uint32_t GetCapacity() const { return m_nCapacity; }

 private:
  T* m_pData = nullptr;
  uint32_t m_nCapacity = 0;  // bytes
};

// A text kept in a growable buffer.
class CXolStrBuf : public CXolBufferT<char> {
 public:
  // Copies pText (null counts as empty); false when the buffer cannot grow.
  bool Assign(const char* pText);
  const char* GetString() const { return GetData() ? GetData() : ""; }
};

// Volume 0..1 to hundredths of a decibel (-10000..0).
int32_t XolVolumeToMillibels(float fVolume);
// Pitch in octaves (-2..1) to a frequency ratio scaled by 4096.
uint32_t XolPitchToRatio(float fOctaves);

