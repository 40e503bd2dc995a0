/*
 * Counts down the bytes left in a stream of known size as they are consumed, and remembers the
 * first shortfall, after which Read, Skip and Holds fail without touching the stream.
 */
#include "view/terrain/landscape_reader.h"

#include "engine/system/byte_array_stream.h"

namespace Terrain {

CSdfReader::CSdfReader(zeb2::IInputStream* pStream) : m_pStream(pStream) {
  if (const auto* pBytes = dynamic_cast<const zeb2::CByteArrayInputStream*>(pStream)) {
    m_uLeft = pBytes->GetSize() - pBytes->GetPosition();
  }
  if (pStream == nullptr) {
    m_uLeft = 0;
    m_bShort = true;
  }
}

bool CSdfReader::Read(void* pBuffer, uint32_t uBytes) {
  if (m_bShort) return false;
  if (m_uLeft != kUnknown && uBytes > m_uLeft) {
    // Consume what is there so that the stream and the count stay in step.
    m_pStream->Skip(m_uLeft);
    m_uLeft = 0;
    m_bShort = true;
    return false;
  }
  uint32_t uDone = 0;
  // The stream may deliver less than asked, so reading goes on until the count is met or nothing
  // more comes.
  while (uDone < uBytes) {
    const uint32_t uGot = m_pStream->Read(pBuffer, uDone, uBytes - uDone);
    if (uGot == 0) break;
    uDone += uGot;
  }
  if (m_uLeft != kUnknown) m_uLeft -= uDone;
  if (uDone != uBytes) {
    m_bShort = true;
    return false;
  }
  return true;
}

bool CSdfReader::Skip(uint32_t uBytes) {
  if (m_bShort) return false;
  const uint32_t uDone = m_pStream->Skip(uBytes);
  if (m_uLeft != kUnknown) m_uLeft -= uDone <= m_uLeft ? uDone : m_uLeft;
  if (uDone != uBytes) {
    m_bShort = true;
    return false;
  }
  return true;
}

bool CSdfReader::Holds(uint64_t uCount, uint64_t uItemBytes) const {
  if (m_bShort) return false;
  if (m_uLeft == kUnknown) return true;
  // Dividing avoids the overflow uCount * uItemBytes could have: 100 bytes left hold 100 / 12 = 8
  // items of 12 bytes.
  return uItemBytes == 0 || uCount <= m_uLeft / uItemBytes;
}

}  // namespace Terrain
