/*
 * Finds a heading whose probe point is open, by trying the wanted heading and then quarter turns
 * from it. A heading counts as open only when both the navigation probe and the stage line allow
 * it. The result code tells the caller whether to keep its heading, take the one found, or choose
 * another way, for which a random heading is offered.
 */
#include "ai/movers/mover_steering.h"

#include <cmath>
#include <cstdint>

#include "app/core/game_random.h"
#include "ai/movers/mover_probes.h"
#include "ai/route/ai_geometry.h"

namespace {

constexpr double kSteerPi = 3.14159265358979323846;
constexpr uint32_t kSteerCandidates = 7;

// The point distance ahead along h at the mover's height, kept on the map.
void SteerProbePoint(const float (&vPosition)[4], float fHeading, float fDistance, float (&vOut)[4]) {
  const double dHeading = fHeading;
  const float vPoint[4] = {static_cast<float>(vPosition[0] + fDistance * std::sin(dHeading)), vPosition[1],
                           static_cast<float>(vPosition[2] + fDistance * std::cos(dHeading)), 1.0f};
  ClampVec4Components(vOut, vPoint, 0.0f, kMapClampMax);
  // The clamp covers the height as well, so the mover's own height is put back afterwards.
  vOut[1] = vPosition[1];
}

}  // namespace

ESteerSearch SearchSteerHeading(const float (&vPosition)[4], float fHeading, float fDistance, float fSense,
                                float* pfOut) {
  const S_MOVER_PROBES& probes = GetMoverProbes();
  float vPoint[4];
  if (!probes.pfnIsNavPointAheadBlocked(vPosition, fHeading, fDistance)) {
    SteerProbePoint(vPosition, fHeading, fDistance, vPoint);
    if (!probes.pfnIsStageLineBlocked(vPosition, vPoint)) return ESteerSearch::kAheadOpen;
  }
  const float fStep = static_cast<float>(fSense * kSteerPi / 2.0);
  float fCandidate = fHeading;
  // From heading 0 with sense +1 the candidates run pi/2, pi, -pi/2, 0, and then the first three
  // again.
  for (uint32_t k = 1; k <= kSteerCandidates; ++k) {
    // wrap(h + s pi/2): the delta against -step gives one wrap of the sum.
    fCandidate = WrapAngleDelta(fCandidate, -fStep);
    if (probes.pfnIsNavPointAheadBlocked(vPosition, fCandidate, fDistance)) continue;
    SteerProbePoint(vPosition, fCandidate, fDistance, vPoint);
    if (!probes.pfnIsStageLineBlocked(vPosition, vPoint)) {
      *pfOut = fCandidate;
      return ESteerSearch::kTurned;
    }
  }
  // *pfOut is left untouched here, as it is when the heading itself is open.
  return ESteerSearch::kBlocked;
}

float RandomSteerHeading() {
  const uint32_t dwDraw = DrawRandom();
  // A draw of 0 gives -pi, 16384 gives -pi/2 and 32768 gives 0.
  return static_cast<float>(static_cast<double>(dwDraw) * (2.0 * kSteerPi) / 65536.0 - kSteerPi);
}
