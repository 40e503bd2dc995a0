// Writers of the event-view manager's two files: the fly-through paths
// ("common/viewdata.bin") and the battle-end camera motions ("camera/wlview.bin"), and
// the sample battle-end motions (the sample paths, which fly over the sample
// battlefield, are sample_battle.h's).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "view/camera/view_data_format.h"

namespace tools {

// "common/viewdata.bin": the unused word, the table offset, then (from the table
// offset, zero-filled up to it) the entries in order.
struct CViewDataWriter {
  uint32_t m_dwUnused = 0;
  // 0: the table follows the header at 8.
  uint32_t m_dwTableOffset = 0;
  std::vector<S_FLY_THROUGH_ENTRY> m_aEntry;

  std::vector<uint8_t> Build() const;
};

// A segment that moves the eye and the target in straight lines over nFrames frames.
S_FLY_THROUGH_SEGMENT MakeFlyThroughSegment(int32_t nFrames, const std::array<int32_t, 3>& anEyeStart,
                                            const std::array<int32_t, 3>& anEyeEnd,
                                            const std::array<int32_t, 3>& anTargetStart,
                                            const std::array<int32_t, 3>& anTargetEnd);

// "camera/wlview.bin": the unused word and the 56 offset/size pairs, then every motion
// that is not empty, each starting on a multiple of 16. An empty motion has offset and
// size 0.
struct CWinLoseViewWriter {
  uint32_t m_dwUnused = 0;
  std::array<std::vector<uint8_t>, kWinLoseMotionCount> m_aMotion;

  std::vector<uint8_t> Build() const;
};

// A camera motion (one camera track in entry 0) that moves the eye from one point to
// another around a target over fLength seconds, with no roll and a field of view of
// fFieldOfView radians.
std::vector<uint8_t> BuildCameraMotion(const std::array<float, 3>& afEyeFrom, const std::array<float, 3>& afEyeTo,
                                       const std::array<float, 3>& afTarget, float fFieldOfView, float fLength);

// The sample motions: for each camera set, part 0 closes in from the front and part 1
// rises behind the character.
std::vector<uint8_t> BuildSampleWinLoseView();

}  // namespace tools
