/*
 * Lays out a motion file in one forward pass: header and entry table, then each entry's track
 * references, each track's curve references and each curve's keys, with blocks starting on 16
 * bytes. A running position gives the place of the next block, and references to it are stored in
 * 16-byte units relative to the block that owns them. Writes past the end grow the buffer with
 * zeros, which also fill the padding. Kinds and curve counts are written unchecked, so a caller
 * can build an inconsistent file.
 */
#include "tools/engine/a1g_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace tools {

namespace {

uint64_t RoundUp16(uint64_t n) { return (n + 15u) & ~uint64_t{15}; }

// Only enlarges. Growth may move the bytes, so the builder keeps offsets, not pointers, into the
// file.
void Grow(std::vector<uint8_t>& abyFile, uint64_t nSize) {
  if (abyFile.size() < nSize) abyFile.resize(nSize, 0);
}

// The shift drops any remainder, so callers pass multiples of 16. Sizes from 64 GiB up throw, as
// they do not fit the 32-bit word.
uint32_t Units(uint64_t nBytes) {
  if ((nBytes >> 4) > 0xFFFFFFFFu) throw std::invalid_argument("a1g: file too large");
  return static_cast<uint32_t>(nBytes >> 4);
}

}  // namespace

int32_t A1gCurveCount(uint32_t dwKind) {
  switch (dwKind) {
    case 0: return 0;
    case 1: return 3;
    case 2: return 4;
    case 3: return 6;
    case 4: return 7;
    case 5: return 9;
    case 6: return 10;
    case 101: return 8;
    case 102: return 9;
    default: return -1;
  }
}

A1gCurve A1gConstantCurve(float fValue, float fEndTime) {
  A1gCurve curve;
  A1gKey key;
  key.d = fValue;
  key.fTime = fEndTime;
  curve.aKeys.push_back(key);
  return curve;
}

A1gCurve A1gLinearCurve(float fFrom, float fTo, float fEndTime) {
  A1gCurve curve;
  A1gKey key;
  // The slope is the whole rise because u runs 0 to 1 whatever the end time: from 2 to 5 gives c =
  // 3, d = 2, and 3.5 halfway.
  key.c = fTo - fFrom;
  key.d = fFrom;
  key.fTime = fEndTime;
  curve.aKeys.push_back(key);
  return curve;
}

A1gTrack A1gConstantTrack(uint32_t dwKind, uint32_t dwBone, const std::vector<float>& afValues, float fEndTime) {
  A1gTrack track;
  track.dwKind = dwKind;
  track.dwBone = dwBone;
  for (float fValue : afValues) track.aCurves.push_back(A1gConstantCurve(fValue, fEndTime));
  return track;
}

void A1gPutWord(std::vector<uint8_t>& abyFile, uint64_t nOffset, uint32_t dwValue) {
  Grow(abyFile, nOffset + 4);
  for (int i = 0; i < 4; ++i) abyFile[nOffset + i] = static_cast<uint8_t>(dwValue >> (8 * i));
}

uint32_t A1gGetWord(const std::vector<uint8_t>& abyFile, uint64_t nOffset) {
  // Reading past the end throws, where A1gPutWord would grow the file.
  if (nOffset + 4 > abyFile.size()) throw std::out_of_range("a1g: word beyond the file");
  uint32_t dwValue = 0;
  for (int i = 0; i < 4; ++i) dwValue |= static_cast<uint32_t>(abyFile[nOffset + i]) << (8 * i);
  return dwValue;
}

void A1gPutFloat(std::vector<uint8_t>& abyFile, uint64_t nOffset, float fValue) {
  uint32_t dwBits = 0;
  std::memcpy(&dwBits, &fValue, 4);
  A1gPutWord(abyFile, nOffset, dwBits);
}

std::vector<uint8_t> BuildA1gFile(const A1gFile& file, A1gLayout* pLayout) {
  std::vector<uint8_t> abyFile(48, 0);
  A1gLayout layout;

  A1gPutWord(abyFile, 0, file.dwMagic);
  A1gPutWord(abyFile, 4, file.dwVersion);
  abyFile[kA1gFlagsField] = file.byFlags;
  A1gPutFloat(abyFile, kA1gLengthField, file.fLength);

  // The entry table starts in the header and runs on past it.
  const uint64_t nEntryCount = file.aEntries.size();
  // Up to four entries fit in the 48 header bytes; five need 32 + 20 = 52, so the first entry
  // starts at 64.
  uint64_t nPos = RoundUp16(std::max<uint64_t>(48, kA1gEntryTableField + 4 * nEntryCount));
  Grow(abyFile, nPos);

  for (uint64_t k = 0; k < nEntryCount; ++k) {
    const A1gEntry& entry = file.aEntries[k];
    if (entry.aTracks.size() > 0xFFFFu) throw std::invalid_argument("a1g: more than 65535 tracks in an entry");
    const uint64_t nEntry = nPos;
    A1gLayout::Entry entryLayout;
    entryLayout.nOffset = nEntry;
    // Entry offsets count from byte 32, hence the 2 units taken off: an entry at byte 48 is stored
    // as 1.
    A1gPutWord(abyFile, kA1gEntryTableField + 4 * k, Units(nEntry) - 2);
    A1gPutWord(abyFile, nEntry, static_cast<uint32_t>(entry.aTracks.size()));
    nPos = RoundUp16(nEntry + 4 + 8 * entry.aTracks.size());
    Grow(abyFile, nPos);

    for (uint64_t i = 0; i < entry.aTracks.size(); ++i) {
      const A1gTrack& track = entry.aTracks[i];
      const uint64_t nTrack = nPos;
      A1gLayout::Track trackLayout;
      trackLayout.nOffset = nTrack;
      A1gPutWord(abyFile, nEntry + 4 + 8 * i, track.dwBone);
      // Counted from the entry's own start, not from the file's.
      A1gPutWord(abyFile, nEntry + 8 + 8 * i, Units(nTrack - nEntry));
      A1gPutWord(abyFile, nTrack, track.dwKind);
      nPos = RoundUp16(nTrack + 4 + 8 * track.aCurves.size());
      Grow(abyFile, nPos);

      for (uint64_t c = 0; c < track.aCurves.size(); ++c) {
        const A1gCurve& curve = track.aCurves[c];
        const uint64_t nCurve = nPos;
        const uint64_t nKeys = curve.aKeys.size();
        trackLayout.anCurveOffsets.push_back(nCurve);
        const uint32_t dwKeyCount =
            curve.nKeyCountOverride >= 0 ? static_cast<uint32_t>(curve.nKeyCountOverride) : static_cast<uint32_t>(nKeys);
        A1gPutWord(abyFile, nTrack + 4 + 8 * c, dwKeyCount);
        A1gPutWord(abyFile, nTrack + 8 + 8 * c, Units(nCurve - nTrack));
        for (uint64_t j = 0; j < nKeys; ++j) {
          const A1gKey& key = curve.aKeys[j];
          A1gPutFloat(abyFile, nCurve + 16 * j + 0, key.a);
          A1gPutFloat(abyFile, nCurve + 16 * j + 4, key.b);
          A1gPutFloat(abyFile, nCurve + 16 * j + 8, key.c);
          A1gPutFloat(abyFile, nCurve + 16 * j + 12, key.d);
          // End times follow all the coefficients: with three keys they start at byte 48 of the
          // curve and end at 60, so the next block begins at 64.
          A1gPutFloat(abyFile, nCurve + 16 * nKeys + 4 * j, key.fTime);
        }
        // A curve without keys takes no bytes, and the next block shares its offset.
        nPos = RoundUp16(nCurve + 20 * nKeys);
        Grow(abyFile, nPos);
      }
      entryLayout.aTracks.push_back(std::move(trackLayout));
    }
    layout.aEntries.push_back(std::move(entryLayout));
  }

  nPos = RoundUp16(nPos);
  Grow(abyFile, nPos);
  // The size is known only once all blocks are placed; a file without entries is 48 bytes, stored
  // as 3.
  A1gPutWord(abyFile, kA1gSizeField, Units(nPos));
  layout.nSize = nPos;
  // Handed over last, so the caller's layout stays untouched if the build throws.
  if (pLayout) *pLayout = std::move(layout);
  return abyFile;
}

}  // namespace tools
