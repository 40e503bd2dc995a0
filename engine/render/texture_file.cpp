#include "engine/render/texture_file.h"

#include <algorithm>
#include <cstring>

#include "engine/system/byte_reader.h"
#include "engine/render/dx9_formats.h"
#include "engine/render/dx9_graphics_device.h"

namespace zeb2 {

namespace {

constexpr uint32_t kModeCreate = 1;
constexpr uint32_t kModeFill = 2;

struct SFileHeader {
  uint32_t dwTableOffset = 0;
  uint32_t dwCount = 0;
  uint32_t dwExtraBytes = 0;
};

// The two head words of one texture record, unpacked.
struct STextureHead {
  uint32_t dwKind;
  uint32_t dwLevels;
  uint32_t dwFormat;
  uint32_t dwWidthLog2;
  uint32_t dwHeightLog2;
  uint32_t dwDepthLog2;
  uint32_t dwSubRecords;
  uint32_t dwSampler;
};

// Sizes after dropping levels.
struct SAdjusted {
  uint32_t dwWidthLog2;
  uint32_t dwHeightLog2;
  uint32_t dwDepthLog2;
  uint32_t dwLevels;
  uint32_t dwDropped;
};

// Notes the first cause of a failure; the reader's entry points take kData for a
// failure nothing noted.
void NoteFault(ETextureFileFault* peFault, ETextureFileFault eFault) {
  if (peFault != nullptr && *peFault == ETextureFileFault::kNone) *peFault = eFault;
}

// Reads the header and moves the stream to the offset table.
bool ReadHeader(IInputStream* pStream, SFileHeader* pHeader) {
  uint8_t abyHead[kTextureFileHeaderSize0500];
  if (!ReadStreamExact(pStream, abyHead, kTextureFileHeaderSize)) return false;
  if (ByteReader::LoadU32(abyHead) != kTextureFileMagic) return false;
  const uint32_t dwVersion = ByteReader::LoadU32(abyHead + 4);
  pHeader->dwTableOffset = ByteReader::LoadU32(abyHead + 12);
  pHeader->dwCount = ByteReader::LoadU32(abyHead + 16);
  uint32_t dwHeaderSize = kTextureFileHeaderSize;
  if (dwVersion == kTextureFileVersion0200 || dwVersion == kTextureFileVersion0300 ||
      dwVersion == kTextureFileVersion0400) {
    pHeader->dwExtraBytes = 0;
  } else if (dwVersion == kTextureFileVersion0500) {
    if (!ReadStreamExact(pStream, abyHead + kTextureFileHeaderSize, kTextureFileHeaderSize0500 - kTextureFileHeaderSize)) {
      return false;
    }
    pHeader->dwExtraBytes = ByteReader::LoadU32(abyHead + 24);
    dwHeaderSize = kTextureFileHeaderSize0500;
  } else {
    return false;
  }
  // A table that starts inside the header would make the skip run backwards.
  if (pHeader->dwTableOffset < dwHeaderSize) return false;
  return SkipStreamExact(pStream, pHeader->dwTableOffset - dwHeaderSize);
}

STextureHead UnpackHead(const uint8_t* p) {
  const uint32_t w0 = ByteReader::LoadU32(p);
  STextureHead head;
  head.dwKind = w0 & 0xFu;
  head.dwLevels = (w0 >> 4) & 0xFu;
  head.dwFormat = (w0 >> 8) & 0xFFu;
  head.dwWidthLog2 = (w0 >> 16) & 0xFu;
  head.dwHeightLog2 = (w0 >> 20) & 0xFu;
  head.dwDepthLog2 = (w0 >> 24) & 0xFu;
  head.dwSubRecords = w0 >> 28;
  head.dwSampler = ByteReader::LoadU32(p + 4);
  return head;
}

bool IsKnownKind(uint32_t dwKind) {
  return dwKind == kDX9TexKind2D || dwKind == kDX9TexKindCube || dwKind == kDX9TexKindVolume;
}

// Refuses sizes beyond the largest texture a file may hold (the depth counts for
// volume textures only).
bool IsSizeAllowed(const STextureHead& head) {
  if (head.dwWidthLog2 > kTextureFileMaxLog2 || head.dwHeightLog2 > kTextureFileMaxLog2) return false;
  return head.dwKind != kDX9TexKindVolume || head.dwDepthLog2 <= kTextureFileMaxLog2;
}

SAdjusted DropLevels(const STextureHead& head, uint32_t uDropLevels) {
  SAdjusted a{head.dwWidthLog2, head.dwHeightLog2, head.dwDepthLog2, head.dwLevels, 0};
  while (a.dwDropped < uDropLevels && a.dwLevels > 1) {
    if (a.dwWidthLog2 > 0) --a.dwWidthLog2;
    if (a.dwHeightLog2 > 0) --a.dwHeightLog2;
    if (a.dwDepthLog2 > 0) --a.dwDepthLog2;
    --a.dwLevels;
    ++a.dwDropped;
  }
  return a;
}

// Faces of one level of the kind, and slices of a volume level of depth 2^log2.
uint32_t FacesOf(uint32_t dwKind) { return dwKind == kDX9TexKindCube ? 6u : 1u; }

// Bytes the file holds for one level: all faces or slices.
uint64_t LevelFileBytes(const STextureHead& head, uint32_t uWidth, uint32_t uHeight, uint32_t uDepth) {
  const uint64_t nSlice = GetTextureFileLevelBytes(head.dwFormat, uWidth, uHeight);
  const uint64_t nSlices = head.dwKind == kDX9TexKindVolume ? uDepth : FacesOf(head.dwKind);
  return nSlice * nSlices;
}

// Bytes of a record's level data in the file, all levels from the largest down. A
// record without levels would get the device's full chain, so it needs the data of one.
uint64_t TextureFileBytes(const STextureHead& head) {
  uint32_t uWidth = 1u << head.dwWidthLog2;
  uint32_t uHeight = 1u << head.dwHeightLog2;
  uint32_t uDepth = head.dwKind == kDX9TexKindVolume ? 1u << head.dwDepthLog2 : 1u;
  uint32_t uLevels = head.dwLevels;
  if (uLevels == 0) {
    const uint32_t uLargest = std::max({head.dwWidthLog2, head.dwHeightLog2,
                                        head.dwKind == kDX9TexKindVolume ? head.dwDepthLog2 : 0u});
    uLevels = uLargest + 1;
  }
  uint64_t nBytes = 0;
  for (uint32_t level = 0; level < uLevels; ++level) {
    nBytes += LevelFileBytes(head, uWidth, uHeight, uDepth);
    uWidth = std::max(uWidth / 2, 1u);
    uHeight = std::max(uHeight / 2, 1u);
    uDepth = std::max(uDepth / 2, 1u);
  }
  return nBytes;
}

// Makes the entry and the device texture of one record.
bool CreateOne(CDX9GraphicsDevice* pDevice, const STextureHead& head, uint32_t uDropLevels,
               S_DX9_GD_TEX_CTX* pEntry, ETextureFileFault* peFault) {
  const SAdjusted a = DropLevels(head, uDropLevels);
  S_DX9_GD_TEX_CTX entry{};
  const uint32_t s = head.dwSampler;
  entry.Sampler.wAddress = static_cast<uint16_t>((s & 0xFu) | (s & 0xF0u));
  const uint32_t dwMipFilter = a.dwLevels < 2 ? 0u : (s >> 20) & 0xFu;
  entry.Sampler.wFilter = static_cast<uint16_t>(((s >> 12) & 0xFu) | (((s >> 16) & 0xFu) << 4) | (dwMipFilter << 8));
  entry.Sampler.byMaxAnisotropy = static_cast<uint8_t>((s >> 24) & 0xFu);
  entry.Sampler.cMaxMipLevel = 0;
  entry.Sampler.byDroppedLevels = static_cast<uint8_t>(a.dwDropped);
  entry.Sampler.fMipBias = 0.0f;
  const uint32_t uWidth = 1u << a.dwWidthLog2;
  const uint32_t uHeight = 1u << a.dwHeightLog2;
  const uint32_t uDepth = 1u << a.dwDepthLog2;
  entry.wWidth = static_cast<uint16_t>(uWidth);
  entry.wHeight = static_cast<uint16_t>(uHeight);
  entry.wDepth = static_cast<uint16_t>(head.dwKind == kDX9TexKindVolume ? uDepth : FacesOf(head.dwKind));
  entry.SetFormatKindLevels(head.dwFormat, head.dwKind, a.dwLevels);

  plat::HRESULT hr = plat::D3DERR_INVALIDCALL;
  if (head.dwKind == kDX9TexKind2D) {
    plat::IGfxTexture* pTexture = nullptr;
    hr = pDevice->CreateD3DTexture(uWidth, uHeight, a.dwLevels, head.dwFormat, &pTexture);
    entry.pTexture = pTexture;
  } else if (head.dwKind == kDX9TexKindCube) {
    plat::IGfxCubeTexture* pTexture = nullptr;
    hr = pDevice->CreateD3DCubeTexture(uWidth, a.dwLevels, head.dwFormat, &pTexture);
    entry.pTexture = pTexture;
  } else {
    plat::IGfxVolumeTexture* pTexture = nullptr;
    hr = pDevice->CreateD3DVolumeTexture(uWidth, uHeight, uDepth, a.dwLevels, head.dwFormat, &pTexture);
    entry.pTexture = pTexture;
  }
  if (plat::GfxFailed(hr) || entry.pTexture == nullptr) {
    // A format the file names but the device does not know is the file's fault.
    if (DX9GetD3DFormat(head.dwFormat) != plat::D3DFMT_UNKNOWN) NoteFault(peFault, ETextureFileFault::kDevice);
    return false;
  }
  *pEntry = entry;
  return true;
}

// Rows of one level as the file stores them and as the device locks them.
struct SLevelRows {
  uint32_t dwRowBytes;     // bytes of one file row
  uint32_t dwRows;         // full file rows
  uint32_t dwLockedRows;   // rows of the locked level
  uint64_t nSliceBytes;    // bytes of one face or slice in the file
};

SLevelRows RowsOf(uint32_t uFormat, uint32_t uWidth, uint32_t uHeight) {
  const uint32_t dwBits = DX9GetFormatBits(uFormat);
  SLevelRows r;
  if (DX9IsBlockFormat(uFormat)) {
    r.dwRowBytes = uWidth * (dwBits / 2);
    r.dwRows = uHeight / 4;
    r.dwLockedRows = (uHeight + 3) / 4;
  } else {
    r.dwRowBytes = uWidth * dwBits / 8;
    r.dwRows = uHeight;
    r.dwLockedRows = uHeight;
  }
  r.nSliceBytes = GetTextureFileLevelBytes(uFormat, uWidth, uHeight);
  return r;
}

// Reads one face or slice into locked memory of the given pitch. Levels of a block
// format smaller than one block hold fewer bytes than a block row; they land at the
// start of the level's single row.
bool ReadSlice(IInputStream* pStream, uint8_t* pBits, uint32_t uPitch, const SLevelRows& r) {
  if (uPitch < r.dwRowBytes) return false;
  if (uPitch == r.dwRowBytes) return ReadStreamExact(pStream, pBits, r.nSliceBytes);
  for (uint32_t y = 0; y < r.dwRows; ++y) {
    if (!ReadStreamExact(pStream, pBits + static_cast<size_t>(y) * uPitch, r.dwRowBytes)) return false;
  }
  const uint64_t nRest = r.nSliceBytes - static_cast<uint64_t>(r.dwRows) * r.dwRowBytes;
  if (nRest == 0) return true;
  if (r.dwRows >= r.dwLockedRows || nRest > uPitch) return false;
  return ReadStreamExact(pStream, pBits + static_cast<size_t>(r.dwRows) * uPitch, nRest);
}

// The device level matches the size and format the file describes; a texture made from
// other bytes than the ones being read is never written past its levels.
bool LevelMatches(plat::D3DFORMAT format, plat::D3DFORMAT expected, uint32_t uWidth, uint32_t uHeight,
                  uint32_t uExpectedWidth, uint32_t uExpectedHeight) {
  return format == expected && uWidth == uExpectedWidth && uHeight == uExpectedHeight;
}

bool FillOne(IInputStream* pStream, const STextureHead& head, const S_DX9_GD_TEX_CTX& entry,
             ETextureFileFault* peFault) {
  if (entry.pTexture == nullptr || entry.GetKind() != head.dwKind) return false;
  const plat::D3DFORMAT format = DX9GetD3DFormat(head.dwFormat);
  uint32_t uWidth = 1u << head.dwWidthLog2;
  uint32_t uHeight = 1u << head.dwHeightLog2;
  uint32_t uDepth = head.dwKind == kDX9TexKindVolume ? 1u << head.dwDepthLog2 : 1u;
  const auto halve = [&]() {
    uWidth = std::max(uWidth / 2, 1u);
    uHeight = std::max(uHeight / 2, 1u);
    uDepth = std::max(uDepth / 2, 1u);
  };

  const uint32_t uDropped = entry.Sampler.byDroppedLevels;
  if (uDropped > head.dwLevels) return false;
  for (uint32_t i = 0; i < uDropped; ++i) {
    if (!SkipStreamExact(pStream, LevelFileBytes(head, uWidth, uHeight, uDepth))) return false;
    halve();
  }

  const uint32_t uLevels = head.dwLevels - uDropped;
  for (uint32_t level = 0; level < uLevels; ++level, halve()) {
    const SLevelRows r = RowsOf(head.dwFormat, uWidth, uHeight);
    if (head.dwKind == kDX9TexKind2D || head.dwKind == kDX9TexKindCube) {
      plat::D3DSURFACE_DESC desc{};
      plat::HRESULT hr;
      if (head.dwKind == kDX9TexKind2D) {
        hr = static_cast<plat::IGfxTexture*>(entry.pTexture)->GetLevelDesc(level, &desc);
      } else {
        hr = static_cast<plat::IGfxCubeTexture*>(entry.pTexture)->GetLevelDesc(level, &desc);
      }
      if (plat::GfxFailed(hr)) {
        NoteFault(peFault, ETextureFileFault::kDevice);
        return false;
      }
      if (!LevelMatches(desc.Format, format, desc.Width, desc.Height, uWidth, uHeight)) return false;
      for (uint32_t face = 0; face < FacesOf(head.dwKind); ++face) {
        plat::D3DLOCKED_RECT locked{};
        if (head.dwKind == kDX9TexKind2D) {
          hr = static_cast<plat::IGfxTexture*>(entry.pTexture)->LockRect(level, &locked, nullptr, 0);
        } else {
          hr = static_cast<plat::IGfxCubeTexture*>(entry.pTexture)->LockRect(face, level, &locked, nullptr, 0);
        }
        if (plat::GfxFailed(hr) || locked.pBits == nullptr || locked.Pitch <= 0) {
          NoteFault(peFault, ETextureFileFault::kDevice);
          if (plat::GfxSucceeded(hr)) {
            if (head.dwKind == kDX9TexKind2D) {
              static_cast<plat::IGfxTexture*>(entry.pTexture)->UnlockRect(level);
            } else {
              static_cast<plat::IGfxCubeTexture*>(entry.pTexture)->UnlockRect(face, level);
            }
          }
          return false;
        }
        const bool bRead =
            ReadSlice(pStream, static_cast<uint8_t*>(locked.pBits), static_cast<uint32_t>(locked.Pitch), r);
        if (head.dwKind == kDX9TexKind2D) {
          static_cast<plat::IGfxTexture*>(entry.pTexture)->UnlockRect(level);
        } else {
          static_cast<plat::IGfxCubeTexture*>(entry.pTexture)->UnlockRect(face, level);
        }
        if (!bRead) return false;
      }
    } else {
      auto* pVolume = static_cast<plat::IGfxVolumeTexture*>(entry.pTexture);
      plat::D3DVOLUME_DESC desc{};
      if (plat::GfxFailed(pVolume->GetLevelDesc(level, &desc))) {
        NoteFault(peFault, ETextureFileFault::kDevice);
        return false;
      }
      if (!LevelMatches(desc.Format, format, desc.Width, desc.Height, uWidth, uHeight) || desc.Depth != uDepth) {
        return false;
      }
      plat::D3DLOCKED_BOX locked{};
      const plat::HRESULT hr = pVolume->LockBox(level, &locked, nullptr, 0);
      if (plat::GfxFailed(hr)) {
        NoteFault(peFault, ETextureFileFault::kDevice);
        return false;
      }
      bool bRead = locked.pBits != nullptr && locked.RowPitch > 0 && locked.SlicePitch > 0;
      if (bRead) {
        const auto uRowPitch = static_cast<uint32_t>(locked.RowPitch);
        const auto uSlicePitch = static_cast<uint32_t>(locked.SlicePitch);
        auto* pBits = static_cast<uint8_t*>(locked.pBits);
        if (uRowPitch == r.dwRowBytes && uSlicePitch == static_cast<uint64_t>(r.dwRowBytes) * r.dwLockedRows) {
          bRead = ReadStreamExact(pStream, pBits, r.nSliceBytes * uDepth);
        } else if (uSlicePitch < static_cast<uint64_t>(uRowPitch) * r.dwLockedRows) {
          bRead = false;
        } else {
          for (uint32_t z = 0; z < uDepth && bRead; ++z) {
            bRead = ReadSlice(pStream, pBits + static_cast<size_t>(z) * uSlicePitch, uRowPitch, r);
          }
        }
      }
      pVolume->UnlockBox(level);
      if (!bRead) return false;
    }
  }
  return true;
}

// Points the entry at its sub-records, from *pOffset in the extra data, and flags the
// last one. False when they run past the end of the block.
bool AttachSubRecords(uint8_t* pExtra, uint32_t dwExtraBytes, uint32_t* pOffset, uint32_t uCount,
                      S_DX9_GD_TEX_CTX* pEntry) {
  uint64_t nOffset = *pOffset;
  S_TEX_SUB_RECORD* pLast = nullptr;
  for (uint32_t k = 0; k < uCount; ++k) {
    if (nOffset + sizeof(S_TEX_SUB_RECORD) > dwExtraBytes) return false;
    auto* pRecord = reinterpret_cast<S_TEX_SUB_RECORD*>(pExtra + nOffset);
    const uint64_t nSize = sizeof(S_TEX_SUB_RECORD) + 4ull * pRecord->byCount;
    if (nOffset + nSize > dwExtraBytes) return false;
    pRecord->byLast = 0;
    pLast = pRecord;
    nOffset += nSize;
  }
  pLast->byLast = 1;
  pEntry->pExtra = pExtra + *pOffset;
  *pOffset = static_cast<uint32_t>(nOffset);
  return true;
}

// Reads the texture records in the given modes. With pTable (create only), record i's
// level data is skipped by the difference of offsets i and i + 1; the table lies in
// the tail of the entry storage and each offset is taken before its entry is written.
// *pReached counts the entries that were cleared or written; on a failure with a table
// the entries beyond it still hold table words.
bool ReadTextures(IInputStream* pStream, CDX9GraphicsDevice* pDevice, CDX9TexContext* pSet,
                  const SFileHeader& header, uint32_t uModes, uint32_t uDropLevels, const uint8_t* pTable,
                  uint32_t* pReached, ETextureFileFault* peFault) {
  *pReached = 0;
  S_DX9_GD_TEX_CTX_LIST* pList = pSet->GetList();
  const uint32_t uCount = header.dwCount;
  S_DX9_GD_TEX_CTX* pEntries = pList != nullptr ? pList->m_pEntries : nullptr;
  uint8_t* pExtra = nullptr;

  if ((uModes & kModeFill) != 0 && header.dwExtraBytes != 0) {
    if (pList == nullptr) {
      // No texture owns sub-records in a file without textures.
      if (!SkipStreamExact(pStream, header.dwExtraBytes)) return false;
    } else {
      pExtra = static_cast<uint8_t*>(pList->GetExtra());
      if (!ReadStreamExact(pStream, pExtra, header.dwExtraBytes)) return false;
    }
  } else if (!SkipStreamExact(pStream, header.dwExtraBytes)) {
    return false;
  }

  uint32_t dwExtraOffset = 0;
  uint32_t dwNextOffset = pTable != nullptr && uCount > 0 ? ByteReader::LoadU32(pTable) : 0;
  for (uint32_t i = 0; i < uCount; ++i) {
    S_DX9_GD_TEX_CTX& entry = pEntries[i];
    uint8_t abyHead[8];
    if (!ReadStreamExact(pStream, abyHead, sizeof(abyHead))) return false;
    // What the file holds from this record's level data on, taken before the skip.
    const uint64_t nHeld = (uModes & kModeCreate) != 0 ? pStream->GetRemaining() : 0;
    if (pTable != nullptr) {
      const uint32_t dwStart = dwNextOffset;
      dwNextOffset = ByteReader::LoadU32(pTable + 4u * (i + 1));
      // Offsets i and i + 1 are taken: the entry may now overwrite them.
      std::memset(&entry, 0, sizeof(entry));
      *pReached = i + 1;
      if (dwNextOffset < dwStart || dwNextOffset - dwStart < sizeof(abyHead)) return false;
      if (!SkipStreamExact(pStream, dwNextOffset - dwStart - sizeof(abyHead))) return false;
    }
    const STextureHead head = UnpackHead(abyHead);
    if (IsKnownKind(head.dwKind)) {
      if (!IsSizeAllowed(head)) return false;
      // A texture is made only when the file holds its pixels: a short file must not
      // ask the device for the memory its head claims.
      if ((uModes & kModeCreate) != 0 &&
          (TextureFileBytes(head) > nHeld || !CreateOne(pDevice, head, uDropLevels, &entry, peFault))) {
        return false;
      }
      if ((uModes & kModeFill) != 0 && !FillOne(pStream, head, entry, peFault)) return false;
    }
    if (pExtra != nullptr && head.dwSubRecords > 0 &&
        !AttachSubRecords(pExtra, header.dwExtraBytes, &dwExtraOffset, head.dwSubRecords, &entry)) {
      return false;
    }
  }
  return true;
}

// Whether the stream holds what the set's storage is sized by: the offset table (when
// still ahead), the extra data and every texture head.
bool HoldsSetBytes(IInputStream* pStream, const SFileHeader& header, bool bTableAhead) {
  const uint64_t nBytes = (bTableAhead ? 4ull * header.dwCount : 0) + header.dwExtraBytes + 8ull * header.dwCount;
  return nBytes <= pStream->GetRemaining();
}

// The extra-data size is kept in the first entry's spare sampler word between the
// two passes, so the second pass reads no more than the set holds.
void RememberExtraBytes(CDX9TexContext* pSet, uint32_t dwExtraBytes) {
  S_DX9_GD_TEX_CTX_LIST* pList = pSet->GetList();
  if (pList != nullptr) pList->m_pEntries[0].Sampler.dwSpare = dwExtraBytes;
}

// A failure's fault: what was noted, else the file's.
CDX9TexContext* Failed(ETextureFileFault* peFault) {
  NoteFault(peFault, ETextureFileFault::kData);
  return nullptr;
}

}  // namespace

uint64_t GetTextureFileLevelBytes(uint32_t uFormatCode, uint32_t uWidth, uint32_t uHeight) {
  const uint64_t nBits = DX9GetFormatBits(uFormatCode);
  if (DX9IsBlockFormat(uFormatCode)) return (uWidth * (nBits / 2) * uHeight) / 4;
  return uWidth * (nBits / 8) * uHeight;
}

CDX9TexContext* LoadTextureFile(IInputStream* pStream, CDX9GraphicsDevice* pDevice, uint32_t uDropLevels,
                                ETextureFileFault* peFault) {
  if (peFault != nullptr) *peFault = ETextureFileFault::kNone;
  if (pDevice == nullptr) NoteFault(peFault, ETextureFileFault::kDevice);
  if (pStream == nullptr || pDevice == nullptr) return Failed(peFault);
  SFileHeader header;
  if (!ReadHeader(pStream, &header)) return Failed(peFault);
  if (!SkipStreamExact(pStream, 4ull * header.dwCount)) return Failed(peFault);
  if (!HoldsSetBytes(pStream, header, false)) return Failed(peFault);
  CDX9TexContext* pSet = pDevice->CreateTexContext(header.dwCount, header.dwCount, header.dwExtraBytes);
  if (pSet == nullptr) {
    NoteFault(peFault, ETextureFileFault::kMemory);
    return nullptr;
  }
  uint32_t uReached = 0;
  if (!ReadTextures(pStream, pDevice, pSet, header, kModeCreate | kModeFill, uDropLevels, nullptr, &uReached,
                    peFault)) {
    pSet->Destroy();
    return Failed(peFault);
  }
  return pSet;
}

CDX9TexContext* CreateTextureFileTextures(uint32_t uDropLevels, CDX9TexContext** ppResult, IInputStream* pStream,
                                          CDX9GraphicsDevice* pDevice, ETextureFileFault* peFault) {
  if (peFault != nullptr) *peFault = ETextureFileFault::kNone;
  if (pDevice == nullptr) NoteFault(peFault, ETextureFileFault::kDevice);
  CDX9TexContext* pSet = nullptr;
  SFileHeader header;
  if (pStream != nullptr && pDevice != nullptr && ReadHeader(pStream, &header) &&
      HoldsSetBytes(pStream, header, true)) {
    pSet = pDevice->CreateTexContext(header.dwCount, header.dwCount, header.dwExtraBytes);
    if (pSet == nullptr) NoteFault(peFault, ETextureFileFault::kMemory);
  }
  if (pSet != nullptr) {
    const uint32_t uCount = header.dwCount;
    const uint8_t* pTable = nullptr;
    bool bOk = true;
    if (uCount > 0) {
      // The table and a closing value fill the last N + 1 words of the entry storage.
      auto* pEntryBytes = reinterpret_cast<uint8_t*>(pSet->GetList()->m_pEntries);
      uint8_t* pTableBytes = pEntryBytes + size_t{uCount} * sizeof(S_DX9_GD_TEX_CTX) - 4 * (size_t{uCount} + 1);
      bOk = ReadStreamExact(pStream, pTableBytes, 4ull * uCount);
      if (bOk) {
        const uint32_t dwClosing = ByteReader::LoadU32(pTableBytes + 4 * (size_t{uCount} - 1)) + 8;
        std::memcpy(pTableBytes + 4 * size_t{uCount}, &dwClosing, 4);
        pTable = pTableBytes;
      }
    }
    uint32_t uReached = 0;
    if (bOk) bOk = ReadTextures(pStream, pDevice, pSet, header, kModeCreate, uDropLevels, pTable, &uReached, peFault);
    if (!bOk) {
      // Entries never reached still hold table words, not textures.
      if (uCount > 0) {
        S_DX9_GD_TEX_CTX* pEntries = pSet->GetList()->m_pEntries;
        std::memset(static_cast<void*>(pEntries + uReached), 0, (uCount - uReached) * sizeof(S_DX9_GD_TEX_CTX));
      }
      pSet->Destroy();
      pSet = nullptr;
    } else {
      RememberExtraBytes(pSet, header.dwExtraBytes);
    }
  }
  if (pSet == nullptr) Failed(peFault);
  if (ppResult != nullptr) *ppResult = pSet;
  return pSet;
}

CDX9TexContext* FillTextureFileTextures(IInputStream* pStream, CDX9GraphicsDevice* pDevice, CDX9TexContext* pSet,
                                        ETextureFileFault* peFault) {
  if (peFault != nullptr) *peFault = ETextureFileFault::kNone;
  if (pSet == nullptr) return Failed(peFault);
  if (pDevice == nullptr) NoteFault(peFault, ETextureFileFault::kDevice);
  SFileHeader header;
  bool bOk = pStream != nullptr && pDevice != nullptr && ReadHeader(pStream, &header);
  // The set must be the one the first pass made from these bytes.
  S_DX9_GD_TEX_CTX_LIST* pList = pSet->GetList();
  const uint32_t uSetCount = pList != nullptr ? pList->m_dwCount : 0;
  bOk = bOk && header.dwCount == uSetCount;
  bOk = bOk && (pList == nullptr || pList->m_pEntries[0].Sampler.dwSpare == header.dwExtraBytes);
  bOk = bOk && SkipStreamExact(pStream, 4ull * header.dwCount);
  uint32_t uReached = 0;
  bOk = bOk && ReadTextures(pStream, pDevice, pSet, header, kModeFill, 0, nullptr, &uReached, peFault);
  if (!bOk) {
    pSet->Release();
    return Failed(peFault);
  }
  return pSet;
}

bool FindTextureSubRecord(const S_DX9_GD_TEX_CTX* pEntry, uint16_t wTag, const void** ppData, uint32_t* pSize) {
  if (pEntry == nullptr || pEntry->pExtra == nullptr) return false;
  const auto* p = static_cast<const uint8_t*>(pEntry->pExtra);
  for (;;) {
    S_TEX_SUB_RECORD record;
    std::memcpy(&record, p, sizeof(record));
    if (record.wTag == wTag) {
      if (ppData != nullptr) *ppData = p + sizeof(record);
      if (pSize != nullptr) *pSize = 4u * record.byCount;
      return true;
    }
    if (record.byLast != 0) return false;
    p += sizeof(record) + 4u * record.byCount;
  }
}

}  // namespace zeb2
