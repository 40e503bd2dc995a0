// Saved horses a damaged piece can hold: two riderless records naming the first
// player's horse, the second finding the horse the first put back (which must not be
// listed twice as free), and a horse turned a billion radians (which must face a
// wrapped yaw).
#include <memory>

#include "actor/core/act_snapshot.h"
#include "tests/fuzz/support/fuzz_inputs.h"

namespace {

std::vector<uint8_t> PieceOf(const S_SNAP_MOUNT_RECORD (&aMount)[kSnapMountCount]) {
  auto pSnapshot = std::make_unique<CActSnapshot>();
  pSnapshot->Reset();
  for (uint32_t r = 0; r < kSnapMountCount; ++r) pSnapshot->m_Image.aMount[r] = aMount[r];
  std::vector<uint8_t> bytes(sizeof(S_ACT_SNAPSHOT));
  pSnapshot->WriteBytes(bytes.data(), bytes.size());
  return bytes;
}

std::vector<fuzz::FuzzInput> Build() {
  const S_SNAP_MOUNT_RECORD kNone = {{0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, kSnapRiderStateNone, 13, 467, {}};
  const S_SNAP_MOUNT_RECORD kFree = {{500.0f, 0.0f, 700.0f, 1.0f}, 0.5f, kSnapRiderStateNone, 3, 465, {}};
  const S_SNAP_MOUNT_RECORD aTwice[kSnapMountCount] = {kNone, kNone, kFree, kFree};
  S_SNAP_MOUNT_RECORD kFar = kFree;
  kFar.fYaw = 1.0e9f;
  const S_SNAP_MOUNT_RECORD aFar[kSnapMountCount] = {kNone, kNone, kFar, kNone};
  return {{"free_horse_named_twice", PieceOf(aTwice)}, {"horse_turned_1e9", PieceOf(aFar)}};
}

const fuzz::CInputRecipe kRecipe(fuzz::EInputKind::Regression, "actor_snapshot", &Build);

}  // namespace
