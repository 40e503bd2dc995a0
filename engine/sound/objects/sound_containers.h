// The sound containers the game keeps in its archive and beside it, as engine objects
// made by the sound device in its pool: the wave-bank header "_HBW" and data "_DBW"
// (a 12-byte head around the library's blocks) and the stream set "_L1G" (a head with
// one entry offset per stream, and the stream data the library reads through the
// set's stream file).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/sound/streams/xol_str_file.h"
#include "engine/system/resource.h"

namespace zeb2 {

class CSoundDevice;

// Magics and the version, as the 32-bit little-endian words of their four characters.
constexpr uint32_t SoundFourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}
constexpr uint32_t kSoundBankHeaderMagic = SoundFourCC("_HBW");
constexpr uint32_t kSoundBankDataMagic = SoundFourCC("_DBW");
constexpr uint32_t kSoundStreamsetMagic = SoundFourCC("_L1G");
constexpr uint32_t kSoundContainerVersion = SoundFourCC("0000");
constexpr uint32_t kSoundBankHeadSize = 12;
constexpr uint32_t kSoundStreamsetHeadSize = 24;  // before the entry offsets

// A wave-bank block ("_HBW" or "_DBW" payload), which follows the object in its block.
class CSoundBankBlock : public CResource {
 public:
  const void* GetPayload() const { return m_pPayload; }
  uint32_t GetPayloadSize() const { return m_dwPayloadSize; }
  CSoundDevice* GetDevice() const { return m_pDevice; }
  void Destroy() override;

 protected:
  CSoundBankBlock(CSoundDevice* pDevice, uint32_t dwPayloadSize);
  ~CSoundBankBlock() override = default;

 private:
  friend class CSoundDevice;
  CSoundDevice* m_pDevice;
  const uint8_t* m_pPayload;
  uint32_t m_dwPayloadSize;
};

class CSoundBankHeaderData final : public CSoundBankBlock {
 public:
  // The object whose payload this is (payloads bound by the sound-effect manager).
  static CSoundBankHeaderData* FromPayload(const void* pPayload);

 private:
  friend class CSoundDevice;
  using CSoundBankBlock::CSoundBankBlock;
};

class CSoundBankData final : public CSoundBankBlock {
 public:
  static CSoundBankData* FromPayload(const void* pPayload);

 private:
  friend class CSoundDevice;
  using CSoundBankBlock::CSoundBankBlock;
};

class CSoundStreamset final : public CResource {
 public:
  uint32_t GetStreamCount() const { return m_dwCount; }
  // Where stream nIndex's "XOVS" header lies in the stream data; false for an index
  // not below the count or an offset whose header the stream data cannot hold.
  bool GetEntryOffset(uint32_t nIndex, uint32_t* pdwOffset) const;
  CXolStrFile* GetFile() { return &m_File; }
  uint32_t GetHeadSize() const { return m_dwHeadSize; }
  CSoundDevice* GetDevice() const { return m_pDevice; }
  // While a stream thread still reads the set's file, the set waits in the device's
  // list and is freed once the thread has let go.
  void Destroy() override;

 private:
  friend class CSoundDevice;
  CSoundStreamset(CSoundDevice* pDevice, uint32_t dwHeadSize);
  ~CSoundStreamset() override;

  CSoundDevice* m_pDevice;
  const uint8_t* m_pHead;
  uint32_t m_dwHeadSize;
  uint32_t m_dwCount = 0;
  CXolStrFile m_File;
  CSoundStreamset* m_pNextWaiting = nullptr;
};

// What a container head says, checked against the bytes that can follow it. A head
// that fails its check makes nothing.
struct S_SOUND_BANK_HEAD {
  uint32_t dwMagic;
  uint32_t dwPayloadSize;
};
// False unless the 12 bytes carry the magic, version "0000" and a total size of at
// least 12 whose payload fits in dwRemaining bytes.
bool ParseSoundBankHead(const uint8_t (&head)[kSoundBankHeadSize], uint32_t dwMagic, uint64_t qwRemaining,
                        S_SOUND_BANK_HEAD* pOut);

struct S_SOUND_STREAMSET_HEAD {
  uint32_t dwHeadSize;  // the bytes from offset 0 kept with the set
  uint32_t dwCount;
};
// False unless the 24 bytes carry "_L1G" and "0000", the head length used (M in
// memory, else H) is at least 24 with its rest within dwRemaining bytes, and the
// count's entry offsets fit the head.
bool ParseSoundStreamsetHead(const uint8_t (&head)[kSoundStreamsetHeadSize], bool bMemory, uint64_t qwRemaining,
                             S_SOUND_STREAMSET_HEAD* pOut);

}  // namespace zeb2
