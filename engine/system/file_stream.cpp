/*
 * Reads a file through a C runtime descriptor, with -1 standing for no open file. The descriptor's
 * own position is the stream's only cursor: Read continues from it, while Skip and GetRemaining
 * work by seeking.
 */
#include "engine/system/file_stream.h"

#include <algorithm>
#include <climits>

#include "platform/crt_file.h"

namespace zeb2 {

CSimpleFileInputStream::~CSimpleFileInputStream() {
  if (m_nFile != -1) plat::crt_close(m_nFile);
}

bool CSimpleFileInputStream::Open(const char* pPath) {
  if (m_nFile != -1) Close();
  if (!pPath) return false;
  m_nFile = plat::crt_open(pPath, plat::_O_RDONLY | plat::_O_BINARY);
  return m_nFile != -1;
}

void CSimpleFileInputStream::Close() {
  if (m_nFile != -1) plat::crt_close(m_nFile);
  m_nFile = -1;
}

uint32_t CSimpleFileInputStream::Skip(uint32_t uCount) {
  const int64_t llOld = plat::crt_lseek(m_nFile, 0, plat::CRT_SEEK_CUR);
  if (llOld < 0) return 0;
  // The distance is the difference of two positions: from 100, skipping 50 lands on 150 and
  // returns 50.
  const int64_t llNew = plat::crt_lseek(m_nFile, uCount, plat::CRT_SEEK_CUR);
  if (llNew < llOld) return 0;
  return static_cast<uint32_t>(llNew - llOld);
}

int32_t CSimpleFileInputStream::ReadByte(uint8_t* pByte) { return plat::crt_read(m_nFile, pByte, 1); }

uint32_t CSimpleFileInputStream::Read(void* pBuffer, uint32_t uOffset, uint32_t uCount) {
  // The count comes back as a signed int, so larger requests are capped and end as short reads.
  const unsigned uAsk = std::min<uint32_t>(uCount, INT_MAX);
  const int nRead = plat::crt_read(m_nFile, static_cast<uint8_t*>(pBuffer) + uOffset, uAsk);
  return nRead > 0 ? static_cast<uint32_t>(nRead) : 0;
}

uint64_t CSimpleFileInputStream::GetRemaining() {
  if (m_nFile == -1) return 0;
  const int64_t llPosition = plat::crt_lseek(m_nFile, 0, plat::CRT_SEEK_CUR);
  if (llPosition < 0) return kUnknownRemaining;
  const int64_t llEnd = plat::crt_lseek(m_nFile, 0, plat::CRT_SEEK_END);
  // The position must be restored before returning, or the next read would start at the end of the
  // file.
  if (plat::crt_lseek(m_nFile, llPosition, plat::CRT_SEEK_SET) != llPosition) return kUnknownRemaining;
  if (llEnd < 0) return kUnknownRemaining;
  return llEnd > llPosition ? static_cast<uint64_t>(llEnd - llPosition) : 0;
}

}  // namespace zeb2
