/*
 * Checks the heads of sound containers and gives the objects built from them their payload lookup
 * and their end of life. The device has a head parsed here, then builds the object at the start of
 * a pool block with the container's bytes behind it. Both sides must round the object size alike,
 * since payload addresses are computed from the object's address and back. A destroyed object
 * returns its block to the device that made it, a stream set perhaps later.
 */
#include "engine/sound/objects/sound_containers.h"

#include <cstring>

#include "engine/sound/objects/sound_device.h"
#include "engine/sound/streams/xol_vorbis_str_loader.h"

namespace zeb2 {

namespace {

uint32_t ContainerWord(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr size_t ContainerObjectSize(size_t n) { return (n + 15) / 16 * 16; }

}  // namespace

bool ParseSoundBankHead(const uint8_t (&head)[kSoundBankHeadSize], uint32_t dwMagic, uint64_t qwRemaining,
                        S_SOUND_BANK_HEAD* pOut) {
  if (ContainerWord(head) != dwMagic || ContainerWord(head + 4) != kSoundContainerVersion) return false;
  const uint32_t dwTotal = ContainerWord(head + 8);
  // The total counts the 12-byte head: a total of 112 gives a payload of 100, which must still be
  // in the stream. Testing the minimum first keeps the subtraction from wrapping.
  if (dwTotal < kSoundBankHeadSize || dwTotal - kSoundBankHeadSize > qwRemaining) return false;
  pOut->dwMagic = dwMagic;
  pOut->dwPayloadSize = dwTotal - kSoundBankHeadSize;
  return true;
}

bool ParseSoundStreamsetHead(const uint8_t (&head)[kSoundStreamsetHeadSize], bool bMemory, uint64_t qwRemaining,
                             S_SOUND_STREAMSET_HEAD* pOut) {
  if (ContainerWord(head) != kSoundStreamsetMagic || ContainerWord(head + 4) != kSoundContainerVersion) return false;
  const uint32_t dwHead = ContainerWord(head + (bMemory ? 12 : 8));
  const uint32_t dwCount = ContainerWord(head + 20);
  if (dwHead < kSoundStreamsetHeadSize || dwHead - kSoundStreamsetHeadSize > qwRemaining) return false;
  // Dividing the space, not multiplying the count, avoids overflow. A head of 40 bytes leaves 16,
  // so at most 4 entries.
  if (dwCount > (dwHead - kSoundStreamsetHeadSize) / 4) return false;
  pOut->dwHeadSize = dwHead;
  pOut->dwCount = dwCount;
  return true;
}

CSoundBankBlock::CSoundBankBlock(CSoundDevice* pDevice, uint32_t dwPayloadSize)
    : m_pDevice(pDevice),
      m_pPayload(reinterpret_cast<const uint8_t*>(this) + ContainerObjectSize(sizeof(CSoundBankHeaderData))),
      m_dwPayloadSize(dwPayloadSize) {
  // The shared constructor places the payload by the size of the header class, so the data class
  // must have the same size.
  static_assert(sizeof(CSoundBankHeaderData) == sizeof(CSoundBankData));
}

void CSoundBankBlock::Destroy() {
  CSoundDevice* pDevice = m_pDevice;
  this->~CSoundBankBlock();
  pDevice->FreeToPool(this);
}

CSoundBankHeaderData* CSoundBankHeaderData::FromPayload(const void* pPayload) {
  if (!pPayload) return nullptr;
  return reinterpret_cast<CSoundBankHeaderData*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(pPayload)) -
                                                 ContainerObjectSize(sizeof(CSoundBankHeaderData)));
}

CSoundBankData* CSoundBankData::FromPayload(const void* pPayload) {
  if (!pPayload) return nullptr;
  return reinterpret_cast<CSoundBankData*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(pPayload)) -
                                           ContainerObjectSize(sizeof(CSoundBankData)));
}

CSoundStreamset::CSoundStreamset(CSoundDevice* pDevice, uint32_t dwHeadSize)
    : m_pDevice(pDevice),
      m_pHead(reinterpret_cast<const uint8_t*>(this) + ContainerObjectSize(sizeof(CSoundStreamset))),
      m_dwHeadSize(dwHeadSize) {}

CSoundStreamset::~CSoundStreamset() { m_File.Close(); }

bool CSoundStreamset::GetEntryOffset(uint32_t nIndex, uint32_t* pdwOffset) const {
  if (nIndex >= m_dwCount) return false;
  const uint32_t dwOffset = ContainerWord(m_pHead + kSoundStreamsetHeadSize + 4 * nIndex);
  // Summed in 64 bits, so an offset near 4 GiB cannot wrap past the test.
  if (uint64_t{dwOffset} + kXovsHeaderSize > m_File.GetSize()) return false;
  if (pdwOffset) *pdwOffset = dwOffset;
  return true;
}

void CSoundStreamset::Destroy() {
  CSoundDevice* pDevice = m_pDevice;
  // The file may still be read, so neither the destructor, which closes it, nor the free may run
  // yet.
  if (m_File.IsBusy()) {
    pDevice->WaitForStreamset(this);
    return;
  }
  this->~CSoundStreamset();
  pDevice->FreeToPool(this);
}

}  // namespace zeb2
