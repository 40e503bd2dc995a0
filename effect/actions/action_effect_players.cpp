// The fixed services that watch the two players each frame: long falls, charge-level
// changes, the gauge-full sound, the surface marker under each player, the node
// effects on officers of one stage environment, the link between two players and the
// aura of a full gauge.
#include <cmath>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/unit_motion_data.h"
#include "app/core/game_random.h"
#include "battle/services/battle_sound_services.h"
#include "effect/actions/action_effect_actor.h"
#include "effect/actions/action_effect_manager.h"
#include "effect/actions/action_effect_world.h"

namespace Effect {

namespace {

// A player counts as falling at this value or below: -20.0 counts, -19.5 does not.
constexpr float kFallRate = -20.0f;
constexpr uint32_t kKindChargeRising = 35;
constexpr uint32_t kKindChargeFalling = 36;
constexpr uint32_t kGaugeFullSound = 59;

constexpr uint32_t kMarkerType = 111;
// The water flag: the marker's start option that keeps it off the ground's slope.
constexpr uint32_t kMarkerWaterFlag = 1u << 0;
constexpr float kMarkerFollow = 10.0f;
constexpr float kMarkerAboveWater = 5.0f;
constexpr uint32_t kRowBitOnStageObject = 1u << 16;
constexpr uint32_t kDeckNone = 0xFFFFFFFFu;

constexpr uint32_t kNodeEffectEnvironment = 1;
constexpr uint32_t kNodeEffectDraws = 3;
constexpr uint32_t kOfficerEntryCount = 150;
constexpr uint32_t kNodeEffectType = 116;
constexpr uint32_t kNodeEffectNode = 88;
constexpr float kNodeEffectReach = 10.0f;
constexpr float kNodeEffectDistance = 1500.0f;

constexpr uint32_t kStateBitLinked = 1u << 29;
constexpr uint32_t kLinkType = 161;
constexpr uint32_t kLinkNodes[2] = {40, 39};

constexpr uint32_t kAuraType = 160;
constexpr uint32_t kAuraCount = 15;
// Paired by index with the offsets below, so both tables must keep the same order and length.
// Nodes 5 and 6 appear twice: entries 1 and 2 sit on the node itself, entries 3 and 4 stand 20
// along x from it. Entry 8, on node 22, is shifted by -15 in y.
constexpr uint32_t kAuraNodes[kAuraCount] = {1, 5, 6, 5, 6, 13, 14, 20, 22, 25, 26, 31, 32, 39, 40};
constexpr S_VECTOR4 kAuraOffsets[kAuraCount] = {
    {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {20.0f, 0, 0, 1}, {20.0f, 0, 0, 1}, {0, 0, 0, 1},
    {0, 0, 0, 1}, {0, 0, 0, 1}, {0, -15.0f, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
    {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
};
constexpr S_VECTOR4 kAuraUnlinked{50.0f / 255.0f, 150.0f / 255.0f, 255.0f / 255.0f, 64.0f / 255.0f};
constexpr S_VECTOR4 kAuraLinked{255.0f / 255.0f, 96.0f / 255.0f, 0.0f, 96.0f / 255.0f};

bool IsActive(const CActData* pActor) { return pActor != nullptr && pActor->m_bActive != 0; }
// An exact comparison: a gauge even slightly short of its maximum is not full.
bool IsGaugeFull(const CActData* pActor) { return pActor->m_fRavokGauge == pActor->m_fRavokGaugeMax; }

float Distance(const S_VECTOR4& a, const S_VECTOR4& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

// The larger units show their auras a third larger.
bool IsLargeAuraUnit(uint32_t dwUnitType) {
  switch (dwUnitType) {
    case 1:
    case 11:
    case 16:
    case 17:
    case 18:
    case 21:
    case 23:
    case 25:
    case 35: return true;
    default: return false;
  }
}

// Counts consecutive frames of fast falling; one slower frame puts the counter back to 0. An
// inactive or absent player is skipped, so the counter keeps its value rather than being cleared.
void CActionEffectManager::StepFallCounters() {
  for (uint32_t p = 0; p < 2; ++p) {
    CActData* pPlayer = m_pWorld->GetPlayerActor(p);
    if (!IsActive(pPlayer)) continue;
    // A rider's own value is not looked at: while mounted, the mount's value decides.
    const CActData* pFaller = pPlayer->m_pMount != nullptr ? static_cast<const CActData*>(pPlayer->m_pMount) : pPlayer;
    if (pFaller->m_afActionValue[1] <= kFallRate) {
      ++m_adwFallCounter[p];
    } else {
      m_adwFallCounter[p] = 0;
    }
  }
}

// Compares each player's level with the one seen last frame. Only the direction matters: a jump
// from 1 to 3 starts the rising kind once. A player without a model is skipped and the old level
// kept, so a change made meanwhile is noticed when the model is there again.
void CActionEffectManager::StepChargeLevelEffects() {
  const uint32_t dwPlayers = m_pWorld->IsSecondPlayerActive() ? 2 : 1;
  for (uint32_t p = 0; p < dwPlayers; ++p) {
    CActData* pPlayer = m_pWorld->GetPlayerActor(p);
    if (pPlayer == nullptr || pPlayer->m_pModelObj == nullptr) continue;
    const int32_t nLevel = pPlayer->GetChargeLevel();
    if (nLevel < m_anLastChargeLevel[p]) {
      Start(kKindChargeFalling, pPlayer);
    } else if (nLevel > m_anLastChargeLevel[p]) {
      Start(kKindChargeRising, pPlayer);
    }
    // Stored whether or not Start accepted the kind, so a refused start is not tried again on the
    // next frame.
    m_anLastChargeLevel[p] = nLevel;
  }
}

// Sounds on the frame the gauge becomes full, not while it stays full; the stored flag must drop
// to 0 before it can sound again.
void CActionEffectManager::StepGaugeFullSound() {
  const uint32_t dwPlayers = m_pWorld->IsSecondPlayerActive() ? 2 : 1;
  for (uint32_t p = 0; p < dwPlayers; ++p) {
    const CActData* pPlayer = m_pWorld->GetPlayerActor(p);
    if (pPlayer == nullptr) continue;
    const bool bFull = IsGaugeFull(pPlayer);
    if (bFull && m_abyGaugeFull[p] == 0) {
      if (IBattleSoundServices* pSound = GetBattleSoundServices()) pSound->PlaySoundEffect(kGaugeFullSound, 1.0f, 0);
    }
    // Updated even when there is no sound service, so a missed sound is not played late.
    m_abyGaugeFull[p] = bFull ? 1 : 0;
  }
}

// Works out the surface code, then either drops the marker, moves it or starts a new one. Codes 1
// to 3 show a marker; every other code clears the record.
void CActionEffectManager::StepSurfaceMarker(uint32_t dwPlayer) {
  CActData* pPlayer = m_pWorld->GetPlayerActor(dwPlayer);
  S_SURFACE_MARKER& marker = m_aMarker[dwPlayer];
  // A player who has left the field has no surface: a marker kept from before fades
  // rather than staying on the ground where the player last stood.
  uint32_t dwCode = 0;
  if (IsActive(pPlayer)) {
    dwCode = m_pWorld->GetSurfaceCode(pPlayer);
  } else if (marker.m_dwEffect == kActionEffectHandleNone) {
    return;
  }
  // A code other than 0 comes only from the active branch above, so the player pointer is valid in
  // this test and the next. Mounted players lose the marker on surface 1 only.
  if (dwCode == 1 && pPlayer->m_pMount != nullptr) dwCode = 0;
  if (dwCode == 2) {
    const S_MOTION_ROW* pRow = m_pWorld->GetCurrentMotionRow(pPlayer);
    if (pRow != nullptr && (pRow->adwFlags[0] & kRowBitOnStageObject) != 0) dwCode = 0;
  }
  if (dwCode < 1 || dwCode > 3) {
    if (marker.m_dwEffect != kActionEffectHandleNone && m_pWorld->IsLiveHandle(marker.m_dwEffect))
      m_pWorld->StopInstance(marker.m_dwEffect, true);
    // With the record emptied, the next valid surface cannot pass the follow test and starts a
    // fresh marker.
    marker = {kActionEffectHandleNone, 0, {0.0f, 0.0f, 0.0f, 1.0f}};
    m_adwMarkerDeck[dwPlayer] = kDeckNone;
    return;
  }
  S_VECTOR4 vAt = ActorPosition(pPlayer);
  float fWater = 0.0f;
  const bool bWater = m_pWorld->GetWaterHeight(vAt, &fWater);
  // Only water above the actor lifts the marker: at height 90 with water at 100 it goes to 105,
  // while with water at 80 it stays at 90.
  if (bWater && fWater > vAt.y) vAt.y = fWater + kMarkerAboveWater;
  uint32_t dwDeck = kDeckNone;
  S_VECTOR4 vDeck{};
  // On failure the index is forced back to none, so nothing the call may have written is taken for
  // a deck.
  if (!m_pWorld->GetDeckPosition(pPlayer, vAt, &dwDeck, &vDeck)) dwDeck = kDeckNone;

  bool bFollow = false;
  if (dwCode == marker.m_dwSurface && marker.m_dwEffect != kActionEffectHandleNone) {
    // On a deck the distance leaves out what the ship carried; a step from one deck to
    // another, or onto or off a deck, has moved.
    float fMoved = 0.0f;
    if (dwDeck != kDeckNone || m_adwMarkerDeck[dwPlayer] != kDeckNone) {
      // Positions in two different deck frames cannot be compared. Infinity fails the follow test
      // below, which forces a restart.
      fMoved = dwDeck == m_adwMarkerDeck[dwPlayer] ? Distance(vDeck, m_avMarkerDeck[dwPlayer]) : INFINITY;
    } else {
      fMoved = Distance(vAt, marker.m_vLastPosition);
    }
    // The distance is from last frame's position, not from where the marker started: moving 8 a
    // frame carries one marker along indefinitely, while a jump of 12 starts a new one.
    bFollow = fMoved <= kMarkerFollow;
  }
  if (bFollow) {
    m_pWorld->MoveInstance(marker.m_dwEffect, vAt);
  } else {
    const float fScale = dwCode == 2 ? 0.7f : 1.0f;
    // Surfaces 2 and 3 set the flag regardless; surface 1 sets it only where water was found, even
    // if that water lies below the actor.
    const bool bWaterFlag = dwCode != 1 || bWater;
    if (marker.m_dwEffect != kActionEffectHandleNone && m_pWorld->IsLiveHandle(marker.m_dwEffect))
      m_pWorld->StopInstance(marker.m_dwEffect, true);
    // If no instance is to be had, the handle stays empty. The follow test then fails on the next
    // frame and the start is tried again.
    marker.m_dwEffect = m_pWorld->TakeInstance(kMarkerType);
    if (marker.m_dwEffect != kActionEffectHandleNone)
      m_pWorld->StartInstance(marker.m_dwEffect, vAt, fScale, bWaterFlag ? kMarkerWaterFlag : 0);
  }
  marker.m_dwSurface = dwCode;
  marker.m_vLastPosition = vAt;
  m_adwMarkerDeck[dwPlayer] = dwDeck;
  m_avMarkerDeck[dwPlayer] = vDeck;
}

// Takes three random entries a frame instead of walking all 150. Draws are independent, so the
// same officer can come up twice in one frame, and a draw that fails a test is not replaced.
void CActionEffectManager::StepOfficerNodeEffects() {
  if (m_pWorld->GetStageEnvironment() != kNodeEffectEnvironment) return;
  for (uint32_t n = 0; n < kNodeEffectDraws; ++n) {
    CActData* pActor = m_pWorld->GetNodeEffectOfficer(RandomInt(kOfficerEntryCount));
    if (pActor == nullptr || pActor->m_nActKind < 0 || pActor->m_nActKind > kActKindOfficer ||
        pActor->m_pModelObj == nullptr)
      continue;
    if (m_pWorld->GetNearestViewDistance(ActorPosition(pActor)) > kNodeEffectDistance) continue;
    S_MATRIX44 mNode{};
    if (!m_pWorld->GetNodeMatrix(pActor, kNodeEffectNode, &mNode)) continue;
    // Elements 12 to 14 are the node's position and 8 to 10 its third axis, so the effect appears
    // 10 axis lengths out from the node. A node at (100, 50, 0) with third axis (0, 1, 0) gives
    // (100, 60, 0).
    const S_VECTOR4 vAt{mNode.m[12] + kNodeEffectReach * mNode.m[8], mNode.m[13] + kNodeEffectReach * mNode.m[9],
                        mNode.m[14] + kNodeEffectReach * mNode.m[10], 1.0f};
    m_pWorld->PlayEffect(kNodeEffectType, vAt);
  }
}

bool CActionEffectManager::ArePlayersLinked() {
  if (!m_pWorld->IsSecondPlayerActive()) return false;
  const CActData* p0 = m_pWorld->GetPlayerActor(0);
  const CActData* p1 = m_pWorld->GetPlayerActor(1);
  return p0 != nullptr && p1 != nullptr && (p0->m_dwActFlags & kStateBitLinked) != 0 &&
         (p1->m_dwActFlags & kStateBitLinked) != 0;
}

// Whether the link is shown is read from the four handles, not from a flag. The step takes down a
// link that has ended, attaches a new one, and while it is shown rewrites both beams each frame.
void CActionEffectManager::StepPlayerLink() {
  bool bShown = false;
  for (uint32_t dwEffect : m_adwLinkEffect) bShown = bShown || dwEffect != kActionEffectHandleNone;
  // A link shown when the second player leaves comes down as an unlinking would take
  // it down; otherwise there is nothing to watch without a second player.
  if (!m_pWorld->IsSecondPlayerActive() && !bShown) return;
  const bool bLinked = ArePlayersLinked();
  CActData* apPlayer[2] = {m_pWorld->GetPlayerActor(0), m_pWorld->GetPlayerActor(1)};
  if (bShown && !bLinked) {
    for (uint32_t& dwEffect : m_adwLinkEffect) {
      if (dwEffect != kActionEffectHandleNone && m_pWorld->IsLiveHandle(dwEffect))
        m_pWorld->StopInstance(dwEffect, true);
      dwEffect = kActionEffectHandleNone;
    }
    // The beams are not among the handles stopped above, so they are switched off separately, with
    // their last ends passed along.
    for (uint32_t i = 0; i < 2; ++i) m_pWorld->SetLinkBeam(i, m_avLinkStart[i], m_avLinkEnd[i], false);
    return;
  }
  if (!bShown && bLinked) {
    for (uint32_t p = 0; p < 2; ++p) {
      if (apPlayer[p] == nullptr || apPlayer[p]->m_pModelObj == nullptr) continue;
      // Each player owns two neighbouring entries: player 1 with the second node, 39, goes to
      // entry 1 * 2 + 1 = 3.
      for (uint32_t k = 0; k < 2; ++k)
        m_adwLinkEffect[p * 2 + k] = m_pWorld->AttachInstance(kLinkType, apPlayer[p], kLinkNodes[k], nullptr, 1.0f);
    }
    bShown = true;
  }
  if (!bShown) return;
  for (uint32_t i = 0; i < 2; ++i) {
    S_VECTOR4 vFrom{}, vTo{};
    if (apPlayer[0] != nullptr && apPlayer[1] != nullptr &&
        m_pWorld->GetNodePosition(apPlayer[0], kLinkNodes[i], &vFrom) &&
        m_pWorld->GetNodePosition(apPlayer[1], kLinkNodes[i], &vTo)) {
      // The beam's axis is the direction between the nodes: while they coincide it has
      // none, and the beam keeps last frame's ends.
      const float fDistance = Distance(vFrom, vTo);
      // Guards the division below: a zero distance would give no axis, and a distance that is not
      // finite would spoil the stored ends.
      if (fDistance > 0.0f && std::isfinite(fDistance)) {
        const S_VECTOR4 vAxis{(vTo.x - vFrom.x) / fDistance, (vTo.y - vFrom.y) / fDistance,
                              (vTo.z - vFrom.z) / fDistance, 0.0f};
        m_avLinkStart[i] = {vFrom.x, vFrom.y, vFrom.z, 1.0f};
        m_avLinkEnd[i] = {vFrom.x + vAxis.x * fDistance, vFrom.y + vAxis.y * fDistance,
                          vFrom.z + vAxis.z * fDistance, 1.0f};
      }
    }
    // Runs even when a player or node could not be read this frame; the beam then stays on at its
    // stored ends.
    m_pWorld->SetLinkBeam(i, m_avLinkStart[i], m_avLinkEnd[i], true);
  }
}

// Overwrites all fifteen handles without stopping what they held, so the caller must make sure
// none is held, by StopGaugeAura if need be. The colour is set only here, and the link state is
// recorded so that a later change can be noticed.
void CActionEffectManager::StartGaugeAura(uint32_t dwPlayer, CActData* pPlayer, bool bLinked) {
  S_GAUGE_AURA& aura = m_aAura[dwPlayer];
  const float fScale = IsLargeAuraUnit(pPlayer->m_bUnitType) ? 4.0f / 3.0f : 1.0f;
  for (uint32_t k = 0; k < kAuraCount; ++k) {
    aura.m_adwEffect[k] = m_pWorld->AttachInstance(kAuraType, pPlayer, kAuraNodes[k], &kAuraOffsets[k], fScale);
    if (aura.m_adwEffect[k] != kActionEffectHandleNone)
      m_pWorld->SetInstanceColour(aura.m_adwEffect[k], bLinked ? kAuraLinked : kAuraUnlinked);
  }
  aura.m_dwLinkState = bLinked ? 1 : 0;
}

void CActionEffectManager::StopGaugeAura(uint32_t dwPlayer) {
  S_GAUGE_AURA& aura = m_aAura[dwPlayer];
  for (uint32_t& dwEffect : aura.m_adwEffect) {
    // The effects hang on the player's nodes, so they are detached here, unlike the free-standing
    // marker. The live test skips handles whose effect has already ended.
    if (dwEffect != kActionEffectHandleNone && m_pWorld->IsLiveHandle(dwEffect)) m_pWorld->DetachInstance(dwEffect, true);
    dwEffect = kActionEffectHandleNone;
  }
  // The empty value matches neither 0 (unlinked) nor 1 (linked).
  aura.m_dwLinkState = kActionEffectHandleNone;
}

// Brings each player's aura in line with the gauge and the link. The link is worked out once, so
// both players are judged by the same answer within a frame.
void CActionEffectManager::StepGaugeAuras() {
  const uint32_t dwPlayers = m_pWorld->GetPlayerCount();
  const bool bLinked = ArePlayersLinked();
  for (uint32_t p = 0; p < dwPlayers && p < 2; ++p) {
    CActData* pPlayer = m_pWorld->GetPlayerActor(p);
    if (pPlayer == nullptr || pPlayer->m_pModelObj == nullptr) continue;
    S_GAUGE_AURA& aura = m_aAura[p];
    // Shown while any effect is held: a start that got only some nodes still stops.
    bool bShown = false;
    for (uint32_t dwEffect : aura.m_adwEffect) bShown = bShown || dwEffect != kActionEffectHandleNone;
    // A player who has left the field wears no aura, whatever its gauge still holds.
    const bool bFull = IsActive(pPlayer) && IsGaugeFull(pPlayer);
    if (bFull && !bShown) {
      StartGaugeAura(p, pPlayer, bLinked);
    } else if (bFull && aura.m_dwLinkState != (bLinked ? 1u : 0u)) {
      // A full gauge whose link state has changed, say from 0 to 1, needs the other colour. The
      // aura is rebuilt, and the stop must come first or the old handles would be lost while their
      // effects played on.
      StopGaugeAura(p);
      StartGaugeAura(p, pPlayer, bLinked);
    } else if (!bFull && bShown) {
      StopGaugeAura(p);
    }
  }
}

}  // namespace Effect
