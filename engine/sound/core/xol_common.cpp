/*
 * Support code for the sound library: a check report that prints and returns, malloc-backed
 * buffers that are replaced rather than extended, and conversions that clamp their input, so an
 * odd volume or pitch still gives a usable number.
 */
#include "engine/sound/core/xol_common.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/system/debug_print.h"

void XolReportCheck(const char* pFile, int nLine, const char* pExpression) {
  const char* pName = pFile ? pFile : "?";
  if (const char* pSlash = std::strrchr(pName, '/')) pName = pSlash + 1;
  zeb2::DebugPrintf("%s(%d): check failed: %s\n", pName, nLine, pExpression ? pExpression : "?");
}

template <class T>
bool CXolBufferT<T>::Alloc(uint32_t nBytes) {
  if (m_nCapacity >= nBytes) return true;
  // The old block goes before the new one is requested, so a failed malloc leaves the buffer empty
  // with capacity 0.
  Free();
#ifndef NDEBUG
  // A trace of the sound engine's own buffers for debug builds; the game's debug output
  // otherwise carries only what went wrong.
  zeb2::DebugPrintf("CXolBuffer::Alloc(%u)\n", nBytes);
#endif
  m_pData = static_cast<T*>(std::malloc(nBytes));
  if (!m_pData) return false;
  m_nCapacity = nBytes;
  return true;
}

template <class T>
void CXolBufferT<T>::Free() {
  std::free(m_pData);
  m_pData = nullptr;
  m_nCapacity = 0;
}

// The template bodies live in this source file, so another element type needs its own line here to
// link.
template class CXolBufferT<char>;

bool CXolStrBuf::Assign(const char* pText) {
  if (!pText) pText = "";
  const size_t nLength = std::strlen(pText);
  if (nLength >= UINT32_MAX || !Alloc(static_cast<uint32_t>(nLength + 1))) return false;
  std::memcpy(GetData(), pText, nLength + 1);
  return true;
}

int32_t XolVolumeToMillibels(float fVolume) {
  // The negated comparison also sends NaN to -10000.
  if (!(fVolume > 0.00001f)) return -10000;
  const float fLog = static_cast<float>(std::log10(fVolume));
  // Volume 0.5 has a log10 of about -0.30103, which ends as -602.
  const float fMb = fLog * 2000.0f;
  if (fMb >= 0.0f) return 0;
  if (fMb <= -10000.0f) return -10000;
  return static_cast<int32_t>(fMb);
}

uint32_t XolPitchToRatio(float fOctaves) {
  if (fOctaves == 0.0f || std::isnan(fOctaves)) return 4096;
  if (fOctaves < -2.0f) fOctaves = -2.0f;
  if (fOctaves > 1.0f) fOctaves = 1.0f;
  const float fRatio = static_cast<float>(std::pow(2.0, static_cast<double>(fOctaves)));
  // One octave down gives 0.5 * 4096 = 2048; the clamps keep results within 1024..8192.
  return static_cast<uint32_t>(fRatio * 4096.0f);
}

