/*
 * Builds the fly-through file and the win/lose camera file, along with sample content for both
 * kinds. The two writers share one little-endian word helper that grows the file when needed, and
 * both find their data through offsets kept in the header. The camera file's motions are complete
 * images made by BuildCameraMotion, stored as they are in numbered slots.
 */
#include "tools/stage/view_data_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tools/engine/a1g_builder.h"

namespace tools {

namespace {

// Writes a word at any offset, first growing the file with zeros if it ends too early. Bytes
// already there are overwritten, which lets headers be filled in after the data.
void PutWord(std::vector<uint8_t>& abyFile, size_t nOffset, uint32_t dwValue) {
  if (abyFile.size() < nOffset + 4) abyFile.resize(nOffset + 4, 0);
  for (int i = 0; i < 4; ++i) abyFile[nOffset + i] = static_cast<uint8_t>(dwValue >> (8 * i));
}

void Put3(int32_t* pOut, const std::array<int32_t, 3>& an) {
  for (int i = 0; i < 3; ++i) pOut[i] = an[i];
}

}  // namespace

std::vector<uint8_t> CViewDataWriter::Build() const {
  // An offset of 0 stands for the default, a table at byte 8; any other value moves the table, and
  // the space before it is zero filled.
  const uint32_t dwTable = m_dwTableOffset != 0 ? m_dwTableOffset : 8;
  const size_t nEnd = dwTable + m_aEntry.size() * sizeof(S_FLY_THROUGH_ENTRY);
  std::vector<uint8_t> abyFile;
  // Room for the header and the table at once: besides saving copies, GCC 12 at -O3
  // takes the header words' regrowth for an out-of-bounds copy and fails the build.
  abyFile.reserve(std::max<size_t>(nEnd, kViewDataTableOffsetField + 4));
  PutWord(abyFile, 0, m_dwUnused);
  PutWord(abyFile, kViewDataTableOffsetField, dwTable);
  // Grows only: with no entries and a small table offset, nEnd can lie before the end of the
  // header words, which must not be cut off.
  if (abyFile.size() < nEnd) abyFile.resize(nEnd, 0);
  for (size_t e = 0; e < m_aEntry.size(); ++e) {
    const S_FLY_THROUGH_ENTRY& entry = m_aEntry[e];
    size_t nOffset = dwTable + e * sizeof(S_FLY_THROUGH_ENTRY);
    for (const S_FLY_THROUGH_SEGMENT& segment : entry.aSegment) {
      // The segment is copied into words so that each can be written in a fixed byte order; this
      // needs a segment made up of 32-bit fields only. The offset runs on from one segment to the
      // next within the entry.
      int32_t anWords[sizeof(S_FLY_THROUGH_SEGMENT) / 4];
      std::memcpy(anWords, &segment, sizeof(anWords));
      for (int32_t nWord : anWords) {
        PutWord(abyFile, nOffset, static_cast<uint32_t>(nWord));
        nOffset += 4;
      }
    }
  }
  return abyFile;
}

S_FLY_THROUGH_SEGMENT MakeFlyThroughSegment(int32_t nFrames, const std::array<int32_t, 3>& anEyeStart,
                                            const std::array<int32_t, 3>& anEyeEnd,
                                            const std::array<int32_t, 3>& anTargetStart,
                                            const std::array<int32_t, 3>& anTargetEnd) {
  S_FLY_THROUGH_SEGMENT segment{};
  segment.nFrames = nFrames;
  Put3(segment.anEyeStart, anEyeStart);
  Put3(segment.anEyeEnd, anEyeEnd);
  Put3(segment.anTargetStart, anTargetStart);
  Put3(segment.anTargetEnd, anTargetEnd);
  return segment;
}

// Lays the motions out in slot order behind the header and enters each one's offset and size in
// its slot.
std::vector<uint8_t> CWinLoseViewWriter::Build() const {
  std::vector<uint8_t> abyFile(sizeof(S_WIN_LOSE_VIEW_HEADER), 0);
  PutWord(abyFile, 0, m_dwUnused);
  for (uint32_t k = 0; k < kWinLoseMotionCount; ++k) {
    const std::vector<uint8_t>& abyMotion = m_aMotion[k];
    // The slot of an absent motion keeps offset 0 and size 0 from the zeroed header.
    if (abyMotion.empty()) continue;
    // Rounds up to a multiple of 16: 100 becomes 112, while 112 stays.
    const size_t nOffset = (abyFile.size() + 15u) & ~size_t{15};
    // Checked before the file grows, and it covers the end of the motion, so both casts to 32 bits
    // below lose nothing.
    if (nOffset + abyMotion.size() > 0xFFFFFFFFu) throw std::invalid_argument("wlview: file too large");
    abyFile.resize(nOffset, 0);
    abyFile.insert(abyFile.end(), abyMotion.begin(), abyMotion.end());
    PutWord(abyFile, offsetof(S_WIN_LOSE_VIEW_HEADER, aSlot) + 8 * k, static_cast<uint32_t>(nOffset));
    PutWord(abyFile, offsetof(S_WIN_LOSE_VIEW_HEADER, aSlot) + 8 * k + 4, static_cast<uint32_t>(abyMotion.size()));
  }
  return abyFile;
}

// One camera track in which the eye moves from afEyeFrom to afEyeTo over fLength while the target,
// roll and field of view stand still.
std::vector<uint8_t> BuildCameraMotion(const std::array<float, 3>& afEyeFrom, const std::array<float, 3>& afEyeTo,
                                       const std::array<float, 3>& afTarget, float fFieldOfView, float fLength) {
  A1gTrack track;
  track.dwKind = 101;  // eye, target, roll, field of view
  // The curves carry no names, so their order is what identifies them: three for the eye, three
  // for the target, then roll and field of view, eight in all.
  for (int i = 0; i < 3; ++i) track.aCurves.push_back(A1gLinearCurve(afEyeFrom[i], afEyeTo[i], fLength));
  for (int i = 0; i < 3; ++i) track.aCurves.push_back(A1gConstantCurve(afTarget[i], fLength));
  track.aCurves.push_back(A1gConstantCurve(0.0f, fLength));
  track.aCurves.push_back(A1gConstantCurve(fFieldOfView, fLength));
  A1gFile file;
  file.fLength = fLength;
  file.aEntries.push_back(A1gEntry{{track}});
  return BuildA1gFile(file);
}

// Fills two motions per camera set, at slots 2n and 2n + 1. The first closes in on the target from
// positive z; the second starts on the negative side, then backs away and rises.
std::vector<uint8_t> BuildSampleWinLoseView() {
  constexpr float kFieldOfView = 0.61086524f;  // 35 degrees
  CWinLoseViewWriter writer;
  for (uint32_t dwSet = 0; dwSet < kWinLoseCameraSetCount; ++dwSet) {
    // Mirrors every other set in x so that neighbours differ: the first motion runs from x = 120
    // to 40 in even sets and from -120 to -40 in odd ones.
    const float fSide = (dwSet % 2 == 0) ? 1.0f : -1.0f;
    writer.m_aMotion[2 * dwSet] =
        BuildCameraMotion({fSide * 120.0f, 140.0f, 420.0f}, {fSide * 40.0f, 120.0f, 220.0f}, {0.0f, 110.0f, 0.0f},
                          kFieldOfView, 3.0f);
    writer.m_aMotion[2 * dwSet + 1] =
        BuildCameraMotion({0.0f, 130.0f, -260.0f}, {-fSide * 80.0f, 420.0f, -520.0f}, {0.0f, 100.0f, 0.0f},
                          kFieldOfView, 4.0f);
  }
  return writer.Build();
}

}  // namespace tools
