/*
 * Reduces a running battle to one 64-bit digest per frame, so that two runs can be compared and
 * the first record that differs can be named. TakeFrame hashes the live actors and AI records and
 * the sections of an interim-save capture into id and hash pairs, sorts them by id, stores them in
 * m_Records and folds them into the frame's digest in m_Frames; Count then updates the running
 * totals. FindFirstDifference walks two such histories in step and merges the sorted records of
 * the first frame that differs. RecordId's packing and DescribeRecord's unpacking have to change
 * together.
 */
#include "tests/game/battle_digest.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <sstream>
#include <type_traits>

#include "actor/combat/hit_reactions.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_snapshot.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/bullets/bullet_world.h"
#include "app/core/game_random.h"
#include "app/save/interim_save.h"
#include "ai/battle_world.h"
#include "ai/battle_world_snapshot.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/save/battle_snapshot.h"
#include "stage/managers/stage_gimmick_save.h"

namespace game_test {

namespace {

// Parts of the battle state's copy.
enum EDigestStatePart : uint32_t {
  // A part's value times 1,024 is where its record indexes start, and the same value picks its
  // name from kStatePartNames, so both lists need the same order. The sixteen parts end at index
  // 16,383, inside the 16 bits that RecordId keeps.
  kStateGameMode,
  kStateCountdowns,
  kStateEvents,
  kStateAreaNode,
  kStateBase,
  kStateSidePlan,
  kStateSideExtra,
  kStateMission,
  kStateCoarseGrid,
  kStateLog,
  kStateSide,
  kStateTroop,
  kStateUnit,
  kStateOfficerEntry,
  kStatePlayer,
  kStateRoster,
  kStatePartCount
};
// The size is fixed by kStatePartCount, so a new part without a name still compiles and leaves a
// null pointer at the end, which DescribeRecord would then append.
constexpr const char* kStatePartNames[kStatePartCount] = {
    "game mode", "task countdowns", "event manager", "area node", "base", "side plan", "side extra", "mission",
    "coarse grid", "battle log", "side", "troop", "unit", "officer entry", "player", "roster"};

// Parts of the AI world's image.
enum EDigestAiPart : uint32_t {
  // These values serve as the record index directly, because each part is hashed as a single
  // block. The order has to match kAiPartNames.
  kAiSpots,
  kAiMessages,
  kAiStandoff,
  kAiBaseAssault,
  kAiSide,
  kAiSideEvents,
  kAiFrameCounter,
  kAiBaseRows,
  kAiHashTracking,
  kAiCensus,
  kAiPartCount
};
constexpr const char* kAiPartNames[kAiPartCount] = {"spots",          "messages",      "stand-off",
                                                    "base assault",   "side AI",       "side events",
                                                    "frame counter",  "base AI rows",  "hash tracking",
                                                    "census"};

// Indexed by EDigestRecord, so the order has to follow that enumeration.
constexpr const char* kRecordNames[static_cast<uint32_t>(EDigestRecord::kCount)] = {
    "random generator", "guard counter", "actor",       "horse",          "item",
    "projectile",       "officer AI",    "horse AI",    "troop AI",       "unit AI",
    "officer hash",     "attack parties", "AI world",   "battle state",   "actors' section",
    "stage section"};
// Indexes 0, 2 and 3 are whole blocks. Officers get a record each, numbered from 1,000, so they
// cannot collide with the blocks.
constexpr const char* kActorSectionNames[4] = {"players", "officer", "mounts", "items"};
constexpr const char* kStageSectionNames[3] = {"stage objects and bases", "gimmicks", "ships and boats"};
// The highest 16-bit index, so the combined record of a kind sorts behind its numbered ones and a
// difference in a numbered record is reported first.
constexpr uint32_t kAggregate = 0xFFFF;

// A 64-bit hash over words: each word mixed in with a multiply and a shift (the
// murmur finaliser's steps), and finalised once more.
class CHasher {
 public:
  // The result depends on the order of the words. The multiplier is odd, so each step can be
  // undone: two states that differ stay different while the same words follow, and a single
  // changed word among otherwise equal ones always shows in the 64-bit result.
  void Add(uint64_t v) {
    m_h = (m_h ^ v) * 0xff51afd7ed558ccdull;
    m_h ^= m_h >> 33;
  }
  // Hashes the bit pattern, not the value: 0.0 and -0.0 count as different, while a NaN equals
  // another with the same bits.
  void AddFloat(float f) { Add(std::bit_cast<uint32_t>(f)); }
  template <size_t N>
  void AddFloats(const float (&af)[N]) {
    for (float f : af) AddFloat(f);
  }
  // Takes eight bytes at a time through memcpy, so the source needs no alignment. Padding inside a
  // record is hashed along with its fields.
  void AddBytes(const void* p, size_t n) {
    const auto* pb = static_cast<const uint8_t*>(p);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t v;
      std::memcpy(&v, pb + i, 8);
      Add(v);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, pb + i, n - i);
    // The last 0 to 7 bytes are padded with zeros, and the low eight bits of the length go into
    // the top byte, which tells a short tail from one with real zeros. With 12 bytes, one full
    // word is added, then the other 4 bytes with 12 in the top byte. A multiple of eight still
    // adds this closing word.
    Add(tail ^ (uint64_t{n} << 56));
  }
  // Works on a copy, so reading the hash does not disturb the state and more words may be added
  // afterwards.
  uint64_t Get() const {
    uint64_t h = m_h;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
  }

 private:
  uint64_t m_h = 0x9e3779b97f4a7c15ull;
};

// The kind goes into the high half and the index into the low half, so sorting by id groups the
// records by kind. An index above 65,535 would wrap onto another record's id.
uint32_t RecordId(EDigestRecord kind, uint32_t dwIndex) { return (static_cast<uint32_t>(kind) << 16) | (dwIndex & 0xFFFF); }

// An empty range counts as zero.
bool IsZero(const void* p, size_t n) {
  const auto* pb = static_cast<const uint8_t*>(p);
  return std::all_of(pb, pb + n, [](uint8_t b) { return b == 0; });
}

// Pointers are hashed through the number of the actor they lead to, since addresses can differ
// between two equal runs. Null gives -1.
int32_t NumberOf(const CActBase* pActor) { return pActor != nullptr ? pActor->m_nOfficer : -1; }

// Shared by actors and horses. A field left out here can differ between two runs without this
// record showing it, and any change to the order or packing changes the hash, so digests are
// comparable only when made by the same code.
void HashActData(CHasher& h, const CActData& a) {
  h.Add(static_cast<uint32_t>(a.m_nActKind));
  // The casts to unsigned 16 bits keep a negative number inside its half. An officer number of -1
  // becomes 0xFFFF; sign-extended, it would fill the upper bits and hide the two flags packed
  // there.
  h.Add(static_cast<uint16_t>(a.m_nOfficer) | (uint32_t{a.m_bActive} << 16) | (uint32_t{a.m_bShipSlot} << 24));
  h.Add(a.m_bUnitType | (uint32_t{a.m_bUnitClass} << 8) | (uint32_t{a.m_bTypeC} << 16) | (uint32_t{a.m_bTypeD} << 24));
  h.AddFloats(a.m_vPos);
  h.AddFloat(a.m_fPitch);
  h.AddFloat(a.m_fYaw);
  h.AddFloat(a.m_fRoll);
  // The motion player.
  h.Add(static_cast<uint16_t>(a.m_nMotion) | (uint32_t{a.m_bMotionChanged} << 16) | (uint32_t{a.m_bOverlayActive} << 24));
  h.AddFloat(a.m_fMotionFrame);
  h.AddFloat(a.m_fMotionEnd);
  h.AddFloat(a.m_fMotionSpeed);
  h.AddFloat(a.m_fMotionPause);
  h.AddFloat(a.m_fBlendLength);
  h.AddFloat(a.m_fRealFrame);
  h.AddFloat(a.m_fBlendRate);
  h.Add(static_cast<uint16_t>(a.m_nPrevMotion) | (uint32_t{a.m_bBlendFlags} << 16));
  h.AddFloat(a.m_fPrevFrame);
  h.AddFloat(a.m_fPrevSpeed);
  h.Add(static_cast<uint16_t>(a.m_nOlderMotion) | (uint32_t{static_cast<uint16_t>(a.m_nLayerMotion)} << 16));
  h.AddFloat(a.m_fOlderFrame);
  h.AddFloat(a.m_fOlderWeight);
  h.AddFloat(a.m_fLayerWeight);
  h.Add(static_cast<uint16_t>(a.m_nNextMotion) | (uint32_t{static_cast<uint16_t>(a.m_nSubMotion)} << 16));
  h.Add(static_cast<uint16_t>(a.m_nNextLayerMotion) | (uint32_t{a.m_bNextBlendFlags} << 16));
  h.AddFloat(a.m_fNextStartFrame);
  h.AddFloat(a.m_fNextEnd);
  h.AddFloat(a.m_fSubStartFrame);
  h.AddFloat(a.m_fNextBlend);
  h.AddFloat(a.m_fSubBlend);
  h.AddFloat(a.m_fNextLayerWeight);
  // Commands, flags and timers.
  h.Add(a.m_adwStateFlags[0]);
  h.Add(a.m_adwStateFlags[1]);
  h.AddFloat(a.m_fPresetYaw);
  for (int16_t n : a.m_anCounter) h.Add(static_cast<uint16_t>(n));
  for (const S_ACT_EFFECT_TIMER& t : a.m_aEffectTimer) {
    h.AddFloat(t.fTime);
    h.AddFloat(t.fValue);
  }
  h.Add(a.m_dwActFlags);
  h.AddFloat(a.m_fDizzyTimer);
  h.AddFloat(a.m_fFrenzyTimer);
  h.AddFloat(a.m_fSlowTimer);
  h.AddFloat(a.m_fMarkTimer);
  h.AddFloat(a.m_fChainTimer);
  h.AddFloat(a.m_fChargeTimer);
  h.AddFloat(a.m_fRespiteTimer);
  h.AddFloat(a.m_fTickTimer);
  h.AddFloat(a.m_fMotion5Time);
  h.Add(static_cast<uint16_t>(a.m_nFinisherCount) | (uint32_t{a.m_bAttackFlags} << 16) | (uint32_t{a.m_bRepeatCount} << 24));
  h.Add(a.m_wMotionFlags | (uint32_t{a.m_bChangeFlags} << 16) | (uint32_t{a.m_bChainFlag} << 24));
  // Life, gauges and stats.
  h.AddFloat(a.m_Life.m_fLifeMax);
  h.AddFloat(a.m_Life.m_fLife);
  h.AddFloat(a.m_Life.m_fLifePrev);
  h.AddFloat(a.m_fRavokGaugeMax);
  h.AddFloat(a.m_fRavokGauge);
  h.AddFloat(a.m_Charge.m_fChargeGauge);
  h.Add(static_cast<uint8_t>(a.m_Charge.m_cChargeMax) | (uint32_t{static_cast<uint8_t>(a.m_Charge.m_cCharge)} << 8) |
        (uint32_t{static_cast<uint16_t>(a.m_Charge.m_nComboCount)} << 16));
  h.Add(static_cast<uint16_t>(a.m_nChainStep) | (uint32_t{static_cast<uint8_t>(a.m_cPowerMode)} << 16));
  h.AddFloat(a.m_fAttack);
  h.AddFloat(a.m_fDefense);
  h.AddFloat(a.m_fSpeedA);
  h.AddFloat(a.m_fSpeedB);
  h.AddFloat(a.m_fSpeedC);
  h.AddFloat(a.m_fSpeedLimit);
  h.Add(static_cast<uint8_t>(a.m_cLevelMax) | (uint32_t{static_cast<uint8_t>(a.m_cLevel)} << 8));
  h.Add(a.m_dwStateClass);
  // Movement and the ground.
  h.AddFloats(a.m_vAnchorPos);
  h.AddFloats(a.m_vRootStart);
  h.AddFloats(a.m_vPrevPos);
  h.AddFloats(a.m_vMovedPos);
  h.AddFloat(a.m_fGroundHeight);
  h.AddFloat(a.m_fWaterHeight);
  h.AddFloat(a.m_fRefHeight);
  h.Add(a.m_bGroundAttribute | (uint32_t{a.m_abHeldObject[0]} << 8) | (uint32_t{a.m_abHeldObject[1]} << 16) |
        (uint32_t{a.m_bHoldMode} << 24));
  h.AddFloat(a.m_fTurnYawTarget);
  h.AddFloat(a.m_fTurnYawTime);
  h.AddFloat(a.m_fTurnPitchTarget);
  h.AddFloat(a.m_fTurnPitchTime);
  h.AddFloat(a.m_fActionAngle);
  h.AddFloat(a.m_afActionValue[0]);
  h.AddFloat(a.m_afActionValue[1]);
  h.AddFloat(a.m_fSmoothedHeading);
  h.AddFloat(a.m_fSmoothedRate);
  h.AddFloats(a.m_vAimPoint);
  h.AddFloats(a.m_afSpare2);
  h.AddFloat(a.m_fSpare3);
  h.Add(a.m_dwSpare4);
  // Whom it rides, carries and is linked to.
  h.Add(static_cast<uint32_t>(NumberOf(a.m_pMount)) ^ (uint64_t{static_cast<uint32_t>(NumberOf(a.m_pParent))} << 32));
  h.Add(static_cast<uint32_t>(NumberOf(a.m_pWeapon)) ^ (uint64_t{static_cast<uint32_t>(NumberOf(a.m_pWeapon2))} << 32));
}

}  // namespace

// The interim-save capture and the copies the digest reads, made once per digest.
struct CBattleDigest::SScratch {
  CInterimSave save;
  S_BATTLE_SNAPSHOT state;
  S_BATTLE_WORLD_SNAPSHOT world;
  S_ACT_SNAPSHOT actors;
  // Per actor number: life and position at the previous frame; NaN life when absent.
  static constexpr size_t kActorCount = kOfficerSlotCount + kFurtherActorCount + 300;
  float afLife[kActorCount];
  float afPos[kActorCount][2];
  std::vector<std::pair<uint32_t, uint64_t>> records;
};

CBattleDigest::CBattleDigest() : m_pScratch(std::make_unique<SScratch>()) {
  // NaN marks every number as not seen yet, so the first frame only stores life and position.
  // Zeros would make the first frame count each actor's distance from the origin as movement.
  std::fill(std::begin(m_pScratch->afLife), std::end(m_pScratch->afLife), NAN);
}
// Defined here because destroying the scratch through its owning pointer needs the complete
// SScratch type.
CBattleDigest::~CBattleDigest() = default;

// A first-hit or first-knock-out frame of 0 means that none was counted.
std::string Describe(const SDigestCounters& c) {
  std::ostringstream out;
  out << "moved " << c.fDistanceMoved << " units in " << c.dwMovingActorFrames << " actor frames, " << c.dwAttackFrames
      << " attack frames, " << c.dwHits << " hits, " << c.fLifeLost << " life lost, " << c.dwKnockedOut
      << " knocked out (" << c.dwSoldiersKnockedOut << " soldiers); first hit at frame " << c.dwFirstHitFrame
      << ", first knock-out at frame " << c.dwFirstKnockOutFrame;
  return out.str();
}

// Compares each actor with what the previous call stored, so it measures change between digests:
// two hits between calls count as one, and damage that was healed again before the call is not
// seen.
void CBattleDigest::Count(uint32_t dwBattleFrame) {
  SScratch& s = *m_pScratch;
  const CActionMgr* pMgr = GetActiveActionMgr();
  const CBattleState* pState = GetBattleState();
  if (pMgr == nullptr || pMgr->m_pActWorld == nullptr) return;
  bool abSeen[SScratch::kActorCount] = {};
  for (const CActData* p : pMgr->m_pActWorld->m_ActorList) {
    const int32_t n = p->m_nOfficer;
    // Numbers outside the tables are skipped, as they index both the stored values and abSeen.
    if (n < 0 || n >= static_cast<int32_t>(std::size(s.afLife))) continue;
    abSeen[n] = true;
    const float fLife = p->m_Life.m_fLife;
    const float fPrev = s.afLife[n];
    if (!std::isnan(fPrev)) {
      const double dx = static_cast<double>(p->m_vPos[0]) - s.afPos[n][0];
      const double dz = static_cast<double>(p->m_vPos[2]) - s.afPos[n][1];
      const double d = std::sqrt(dx * dx + dz * dz);
      m_Counters.fDistanceMoved += d;
      // The distance always adds up, but an actor frame counts as moving only beyond one unit,
      // measured on the ground plane without height.
      if (d > 1.0) ++m_Counters.dwMovingActorFrames;
      // Life below 1 counts as knocked out, so losses after that are no longer hits. Falling from
      // 30 to -5 gives one hit, 30 life lost and one knock-out; a further fall from -5 to -8 gives
      // nothing.
      if (fLife < fPrev && fPrev >= 1.0f) {
        ++m_Counters.dwHits;
        if (m_Counters.dwFirstHitFrame == 0) m_Counters.dwFirstHitFrame = dwBattleFrame;
        m_Counters.fLifeLost += static_cast<double>(fPrev) - std::max(fLife, 0.0f);
        if (fLife < 1.0f) {
          ++m_Counters.dwKnockedOut;
          if (m_Counters.dwFirstKnockOutFrame == 0) m_Counters.dwFirstKnockOutFrame = dwBattleFrame;
          // Generic unit types (above the named officers') are the soldiers.
          if (pState != nullptr && n < static_cast<int32_t>(kOfficerEntryCount) &&
              pState->m_OfficerEntry[n].m_dwUnitType > static_cast<uint32_t>(kHorseNumberNamedLast)) {
            ++m_Counters.dwSoldiersKnockedOut;
          }
        }
      }
    }
    // Outside the comparison above, so it also counts in the first frame in which an actor is
    // seen.
    if (p->m_nMotion >= 320 && p->m_nMotion <= 511) ++m_Counters.dwAttackFrames;
    s.afLife[n] = fLife;
    s.afPos[n][0] = p->m_vPos[0];
    s.afPos[n][1] = p->m_vPos[2];
  }
  for (size_t n = 0; n < std::size(s.afLife); ++n) {
    // An actor that has left the list is forgotten. If its number turns up again, it starts afresh
    // and the jump from its old place is not counted as movement.
    if (!abSeen[n]) s.afLife[n] = NAN;
  }
}

// Appends one frame to the history. It reads the battle between frames and puts back the two
// things that its capture changes, so taking a digest should not alter the run it measures. Parts
// of the battle that do not exist yet simply give no records.
void CBattleDigest::TakeFrame(uint32_t dwBattleFrame) {
  const auto start = std::chrono::steady_clock::now();
  SScratch& s = *m_pScratch;
  s.records.clear();
  auto add = [&](EDigestRecord kind, uint32_t dwIndex, const CHasher& h) {
    s.records.emplace_back(RecordId(kind, dwIndex), h.Get());
  };
  auto addBytes = [&](EDigestRecord kind, uint32_t dwIndex, const void* p, size_t n) {
    CHasher h;
    h.AddBytes(p, n);
    add(kind, dwIndex, h);
  };

  {
    CHasher h;
    // The generator's state is a record of its own with a low kind, so runs that have drawn
    // differently tend to be told apart here as well as in what the draws led to.
    h.Add(g_dwRandomSeed);
    add(EDigestRecord::kRandom, 0, h);
    CHasher g;
    g.Add(GetGuardMotionCounter());
    add(EDigestRecord::kGuardCounter, 0, g);
  }

  // The actors.
  if (const CActionMgr* pMgr = GetActiveActionMgr(); pMgr != nullptr && pMgr->m_pActWorld != nullptr) {
    const CActWorld& world = *pMgr->m_pActWorld;
    // The order of the list does not matter, because the records are sorted by id later.
    for (const CActData* p : world.m_ActorList) {
      CHasher h;
      HashActData(h, *p);
      add(EDigestRecord::kActor, static_cast<uint16_t>(p->m_nOfficer), h);
    }
    for (const CActHorse* p : world.m_HorseList) {
      CHasher h;
      HashActData(h, *p);
      h.Add(static_cast<uint32_t>(NumberOf(p->m_pRider)));
      h.Add(static_cast<uint16_t>(p->m_nHorseNumber) | (uint32_t{p->m_abOwner[0]} << 16) | (uint32_t{p->m_abOwner[1]} << 24));
      h.Add(static_cast<uint16_t>(p->m_nCurrentValue) | (uint32_t{static_cast<uint16_t>(p->m_nStamina)} << 16));
      h.AddFloat(p->m_fBonusHoldTimer);
      add(EDigestRecord::kHorse, static_cast<uint16_t>(p->m_nOfficer), h);
    }
    for (const CActItem* p : world.m_ItemList) {
      CHasher h;
      h.AddFloats(p->m_vPos);
      h.AddFloat(p->m_fYaw);
      h.Add(p->m_dwItemKind | (uint64_t{p->m_bActive} << 32));
      h.AddFloat(p->m_fLifetime);
      h.AddFloat(p->m_fAge);
      h.AddFloat(p->m_fBaseHeight);
      h.Add(static_cast<uint16_t>(p->m_nItemTag));
      add(EDigestRecord::kItem, p->m_dwItemIndex, h);
    }
    if (const CBulletWorld* pBullets = pMgr->m_pBulletWorld) {
      // A projectile is known only by its place in the live list. If the first of three vanishes
      // in one run, the other two move to indexes 0 and 1, so they show as differing and index 2
      // as missing.
      uint32_t i = 0;
      for (const CBullet* p : pBullets->m_Live) {
        CHasher h;
        h.AddFloats(p->m_vPos);
        h.AddFloats(p->m_vAngles);
        h.AddFloats(p->m_vVelocity);
        h.AddFloats(p->m_qRoll);
        for (uint32_t w : p->m_dwHitSet) h.Add(w);
        h.AddFloat(p->m_fLife);
        h.AddFloat(p->m_fAge);
        h.Add(p->m_wType | (uint32_t{p->m_bSideMask} << 16) | (uint64_t{static_cast<uint16_t>(p->m_nOwner)} << 32));
        h.Add(static_cast<uint32_t>(p->m_nAttackLevel));
        h.Add(p->m_bActive | (uint32_t{p->m_bRockState} << 8) | (uint32_t{p->m_bSide} << 16) |
              (uint32_t{p->m_bPierce} << 24));
        h.AddFloat(p->m_fSpin);
        add(EDigestRecord::kBullet, i++, h);
      }
    }
  }

  // The battle AI's live records.
  if (CBattleWorld* pWorld = GetBattleWorld()) {
    const CBattleWorld& w = *pWorld;
    // Inactive records share one hash, which keeps the list short but still shows a change in any
    // of them. An officer active in only one run has a numbered record in that run alone, and this
    // sorts before the shared one, so the officer is named.
    CHasher inactive;
    for (const S_OFFICER_AI& r : w.m_OfficerAi) {
      CHasher h;
      h.AddFloats(r.m_vPos);
      h.AddFloats(r.m_vPrevPos);
      h.Add(r.m_dwButtons[0] | (uint64_t{r.m_dwButtons[1]} << 32));
      h.AddFloat(r.m_fFacing);
      h.AddFloat(r.m_fWaterHeading);
      h.Add(r.m_nStoredCell[0] | (uint64_t{r.m_nStoredCell[1]} << 32));
      // Links to other AI records are hashed by number, with the matching "none" constant for
      // null, for the same reason as in NumberOf.
      h.Add(r.m_nId | (uint64_t{r.m_pUnitAi != nullptr ? r.m_pUnitAi->m_dwUnit : kAiNoUnit} << 32));
      h.Add(static_cast<uint32_t>(r.m_nAction) | (uint64_t{static_cast<uint32_t>(r.m_nNextAction)} << 32));
      h.Add((r.m_pLinked != nullptr ? r.m_pLinked->m_nId : kAiNoOfficer) |
            (uint64_t{r.m_pRemembered != nullptr ? r.m_pRemembered->m_nId : kAiNoOfficer} << 32));
      for (int32_t n : r.m_nTarget) h.Add(static_cast<uint32_t>(n));
      for (int32_t n : r.m_nOfficer) h.Add(static_cast<uint32_t>(n));
      h.Add(r.m_dwActionFrame | (uint64_t{static_cast<uint32_t>(r.m_nActionParam)} << 32));
      h.Add(r.m_dwActionTimer | (uint64_t{r.m_dwThinkTimer} << 32));
      h.AddFloat(r.m_fWantFacing);
      h.AddFloat(r.m_fFacingRef);
      h.Add(r.m_dwFlags);
      // Hashes the run of members from m_nAreaId to m_nSeconds in one go. The pointer difference
      // counts elements, so it equals the byte count only while these are one-byte members
      // declared in this order. A byte added between the two is covered by itself; one added
      // outside needs its own line.
      h.AddBytes(&r.m_nAreaId, static_cast<size_t>(&r.m_nSeconds - &r.m_nAreaId) + 1);
      if ((r.m_dwFlags & kOfficerAiActive) != 0) {
        add(EDigestRecord::kOfficerAi, r.m_nId, h);
      } else {
        inactive.Add(h.Get());
      }
    }
    // Added even if no record was inactive, so this id is present in every frame that has an AI
    // world.
    add(EDigestRecord::kOfficerAi, kAggregate, inactive);

    CHasher inactiveHorses;
    for (const S_HORSE_AI& r : w.m_HorseAi) {
      CHasher h;
      h.AddFloats(r.m_vPos);
      h.AddFloats(r.m_vPrevPos);
      h.AddFloats(r.m_vGoal);
      h.Add(r.m_dwButtons[0] | (uint64_t{r.m_dwButtons[1]} << 32));
      h.AddFloat(r.m_fFacing);
      h.AddFloat(r.m_fGimmickHeading);
      h.Add(r.m_nPendingCellX | (uint64_t{r.m_nPendingCellZ} << 32));
      h.Add(r.m_nHorseIndex | (uint64_t{r.m_nOwner} << 32));
      h.Add(r.m_dwActionFrame | (uint64_t{static_cast<uint32_t>(r.m_nAction)} << 32));
      h.Add(r.m_dwThinkTimer);
      h.AddFloat(r.m_fWantFacing);
      h.AddFloat(r.m_fFacingRef);
      h.Add(r.m_dwFlags | (uint64_t{r.m_nPlayerNearSeconds} << 32));
      // Horses the pool has not used keep their reset values.
      if (r.m_nOwner != kHorseAiNoOwner || r.m_dwFlags != 0) {
        add(EDigestRecord::kHorseAi, r.m_nHorseIndex, h);
      } else {
        inactiveHorses.Add(h.Get());
      }
    }
    add(EDigestRecord::kHorseAi, kAggregate, inactiveHorses);

    CHasher inactiveTroops;
    for (const S_TROOP_AI& r : w.m_TroopAi) {
      CHasher h;
      h.AddFloats(r.m_vPos);
      h.AddFloats(r.m_vCampaignPoint);
      h.AddFloats(r.m_vTacticalPoint);
      h.AddFloats(r.m_vMovePoint);
      h.AddFloats(r.m_vStepPoint);
      h.AddFloat(r.m_fFacing);
      h.AddFloat(r.m_fStepFacing);
      h.Add(r.m_dwTroop | (uint64_t{r.m_dwCampaignTroop} << 32));
      h.Add(r.m_dwTacticalTroop | (uint64_t{r.m_dwMoveTroop} << 32));
      h.Add(r.m_dwCampaignOrder | (uint64_t{r.m_dwTacticalOrder} << 32));
      h.Add(r.m_dwMoveState | (uint64_t{r.m_pContact != nullptr ? r.m_pContact->m_dwTroop : kAiNoTroop} << 32));
      h.Add(r.m_dwFlags | (uint64_t{r.m_dwThinkCountdown} << 32));
      // The same span over one-byte members as in the officer records, here from m_byCampaignSpot
      // to m_byCalmThinks.
      h.AddBytes(&r.m_byCampaignSpot, static_cast<size_t>(&r.m_byCalmThinks - &r.m_byCampaignSpot) + 1);
      if ((r.m_dwFlags & kTroopAiActive) != 0) {
        add(EDigestRecord::kTroopAi, r.m_dwTroop, h);
      } else {
        inactiveTroops.Add(h.Get());
      }
    }
    add(EDigestRecord::kTroopAi, kAggregate, inactiveTroops);

    CHasher inactiveUnits;
    for (const S_UNIT_AI& r : w.m_UnitAi) {
      CHasher h;
      h.AddFloats(r.m_vPos);
      h.AddFloats(r.m_vMoveGoal);
      h.AddFloats(r.m_vWaypoint);
      h.AddFloats(r.m_vPost);
      h.AddFloats(r.m_vStand);
      h.AddFloats(r.m_vStrategy);
      h.AddFloat(r.m_fFacing);
      h.AddFloat(r.m_fGoalFacing);
      h.AddFloat(r.m_fStandFacing);
      h.AddFloat(r.m_fFlowHeading);
      h.Add(static_cast<uint32_t>(r.m_nCachedCellX) | (uint64_t{static_cast<uint32_t>(r.m_nCachedCellZ)} << 32));
      h.Add(r.m_dwUnit | (uint64_t{r.m_pTroopAi != nullptr ? r.m_pTroopAi->m_dwTroop : kAiNoTroop} << 32));
      h.Add(static_cast<uint32_t>(r.m_nAwaitedGimmick) | (uint64_t{r.m_dwMode} << 32));
      h.Add(r.m_pTarget != nullptr ? r.m_pTarget->m_dwUnit : kAiNoUnit);
      for (int32_t n : r.m_nActionSlot) h.Add(static_cast<uint32_t>(n));
      h.Add(r.m_dwFlags | (uint64_t{r.m_dwThinkCountdown} << 32));
      h.Add(r.m_dwBehaviourTimer);
      // Again a span of one-byte members, from m_byActionRequest to m_byCrossingTimer; the order
      // of declaration decides what is covered.
      h.AddBytes(&r.m_byActionRequest, static_cast<size_t>(&r.m_byCrossingTimer - &r.m_byActionRequest) + 1);
      if ((r.m_dwFlags & kUnitAiActive) != 0) {
        add(EDigestRecord::kUnitAi, r.m_dwUnit, h);
      } else {
        inactiveUnits.Add(h.Get());
      }
    }
    add(EDigestRecord::kUnitAi, kAggregate, inactiveUnits);

    {
      CHasher h;
      const COfficerSpatialHash& hash = pWorld->m_NavMap.GetHash();
      for (uint32_t b = 0; b < COfficerSpatialHash::kBucketCount; ++b) {
        uint32_t dwLength = 0;
        // Starts behind the bucket's head, which holds no officer. The length limit ends the walk
        // after at most kNodeCount + 1 nodes, so a chain that loops cannot hang the digest.
        for (const COfficerSpatialHash::S_NODE* p = hash.GetBucketHead(b).m_pNext;
             p != nullptr && dwLength <= COfficerSpatialHash::kNodeCount; p = p->m_pNext, ++dwLength) {
          // The bucket is part of the word, so an officer in another bucket changes the hash, and
          // so does another order within a chain.
          h.Add((uint64_t{b} << 32) | p->m_dwOfficer);
        }
      }
      add(EDigestRecord::kOfficerHash, 0, h);
    }
    {
      CHasher h;
      const CAttackPartyTable& t = w.m_AttackParties;
      const S_STANDOFF_HEADER& hd = t.m_Header;
      h.AddFloats(hd.m_vPos);
      h.AddFloat(hd.m_fFacing);
      h.Add(hd.m_nAreaId | (uint64_t{hd.m_nState} << 32));
      h.Add(hd.m_nSide | (uint64_t{hd.m_nFocusOfficer} << 32));
      h.Add(hd.m_dwStartFrame | (uint64_t{hd.m_byCooldown} << 32) | (uint64_t{hd.m_byFinished} << 40) |
            (uint64_t{hd.m_byAwayCount} << 48));
      for (const S_ATTACK_PARTY& p : t.m_Party) {
        h.AddFloats(p.m_vPos);
        h.Add(p.m_nKind);
        h.AddFloat(p.m_fAngle);
        for (uint32_t m : p.m_nMember) h.Add(m);
        h.Add(p.m_nMemberCount | (uint64_t{p.m_nTarget} << 32));
        h.Add(p.m_dwTimer);
        h.AddBytes(p.m_byReady, sizeof(p.m_byReady));
        h.Add(p.m_byClosed | (uint32_t{p.m_bySide} << 8));
      }
      h.Add(t.m_bSpecialActive);
      add(EDigestRecord::kAttackParties, 0, h);
    }
  }

  // The interim save's sections, as a capture would write them now. A capture counts one
  // of the battle's saves and leaves its actors' piece in the actors' snapshot, which a
  // resumed battle reads while it spawns officers: both are put back as they were.
  const int32_t nSavesLeft = GetGameModeState().m_nSavesLeft;
  // Has to happen before Capture, which overwrites this image.
  std::memcpy(&s.actors, &GetActSnapshot().m_Image, sizeof(s.actors));
  s.save.Capture();
  GetGameModeState().m_nSavesLeft = nSavesLeft;
  // s.actors still holds the earlier image at this point. It is reused further down for the
  // captured actors' section, so this copy back must stay ahead of that.
  std::memcpy(&GetActSnapshot().m_Image, &s.actors, sizeof(s.actors));
  uint32_t dwSize = 0;
  // A missing or short section gives no records. If that happens in one run only, the comparison
  // reports them as present in the other. The copy gives the bytes the alignment that the
  // structure needs.
  if (const uint8_t* p = s.save.GetSection(kInterimSaveBattleWorld, &dwSize); p != nullptr && dwSize >= sizeof(s.world)) {
    std::memcpy(&s.world, p, sizeof(s.world));
    const S_BATTLE_WORLD_SNAPSHOT& w = s.world;
    addBytes(EDigestRecord::kAiWorld, kAiSpots, w.m_Spot, sizeof(w.m_Spot));
    addBytes(EDigestRecord::kAiWorld, kAiMessages, w.m_Message, sizeof(w.m_Message));
    addBytes(EDigestRecord::kAiWorld, kAiStandoff, &w.m_StandoffHeader, sizeof(w.m_StandoffHeader));
    addBytes(EDigestRecord::kAiWorld, kAiBaseAssault, &w.m_BaseAssault, sizeof(w.m_BaseAssault));
    addBytes(EDigestRecord::kAiWorld, kAiSide, w.m_SideAi, sizeof(w.m_SideAi));
    addBytes(EDigestRecord::kAiWorld, kAiSideEvents, w.m_SideEvent, sizeof(w.m_SideEvent));
    addBytes(EDigestRecord::kAiWorld, kAiFrameCounter, &w.m_dwFrameCounter, sizeof(w.m_dwFrameCounter));
    addBytes(EDigestRecord::kAiWorld, kAiBaseRows, w.m_BaseAi, sizeof(w.m_BaseAi));
    CHasher tracking;
    // Two arrays go into one hash, so a difference here does not tell which of them changed.
    tracking.AddBytes(w.m_wTrackedUnit, sizeof(w.m_wTrackedUnit));
    tracking.AddBytes(w.m_bySidesNear, sizeof(w.m_bySidesNear));
    add(EDigestRecord::kAiWorld, kAiHashTracking, tracking);
    addBytes(EDigestRecord::kAiWorld, kAiCensus, w.m_Census, sizeof(w.m_Census));
  }
  if (const uint8_t* p = s.save.GetSection(kInterimSaveRules, &dwSize); p != nullptr && dwSize >= sizeof(s.state)) {
    std::memcpy(&s.state, p, sizeof(s.state));
    const S_BATTLE_SNAPSHOT& b = s.state;
    auto part = [&](uint32_t dwPart, uint32_t dwIndex, const void* pBytes, size_t n) {
      // Index 0 stands for a part hashed as a whole, which is recorded even when it is all zeros.
      if (dwIndex != 0 && IsZero(pBytes, n)) return;
      addBytes(EDigestRecord::kBattleState, dwPart * 1024 + dwIndex, pBytes, n);
    };
    // Gives each element its own record, numbered from 1 because 0 means the whole part. Unit 5
    // gets 12 * 1,024 + 5 + 1 = 12,294. An array may have at most 1,023 elements before its
    // indexes run into the next part's.
    auto parts = [&](uint32_t dwPart, const auto& array) {
      for (size_t i = 0; i < std::size(array); ++i) {
        // Empty records are left out; a record that empties shows as one missing.
        if (!IsZero(&array[i], sizeof(array[i]))) addBytes(EDigestRecord::kBattleState, dwPart * 1024 + uint32_t(i) + 1, &array[i], sizeof(array[i]));
      }
    };
    S_GAME_MODE_IMAGE mode = b.m_GameMode;
    // The capture stored the count after using up a save, so the copy gets the count from before
    // it. The digest then shows the battle's own value.
    mode.m_nSavesLeft = nSavesLeft;
    part(kStateGameMode, 0, &mode, sizeof(mode));
    part(kStateCountdowns, 0, b.m_adwTaskCountdown, sizeof(b.m_adwTaskCountdown));
    part(kStateEvents, 0, b.m_abyEvents, sizeof(b.m_abyEvents));
    parts(kStateAreaNode, b.m_AreaNode);
    parts(kStateBase, b.m_Base);
    parts(kStateSidePlan, b.m_SidePlan);
    part(kStateSideExtra, 0, b.m_SideExtra, sizeof(b.m_SideExtra));
    part(kStateMission, 0, &b.m_Mission, sizeof(b.m_Mission));
    part(kStateCoarseGrid, 0, b.m_abyCoarseGrid, sizeof(b.m_abyCoarseGrid));
    part(kStateLog, 0, b.m_abyLog, sizeof(b.m_abyLog));
    parts(kStateSide, b.m_Side);
    parts(kStateTroop, b.m_Troop);
    parts(kStateUnit, b.m_Unit);
    parts(kStateOfficerEntry, b.m_OfficerEntry);
    parts(kStatePlayer, b.m_Player);
    part(kStateRoster, 0, b.m_Roster, sizeof(b.m_Roster));
  }
  if (const uint8_t* p = s.save.GetSection(kInterimSaveActors, &dwSize); p != nullptr && dwSize >= sizeof(s.actors)) {
    std::memcpy(&s.actors, p, sizeof(s.actors));
    const S_ACT_SNAPSHOT& a = s.actors;
    addBytes(EDigestRecord::kActorSection, 0, a.aPlayer, sizeof(a.aPlayer));
    for (uint32_t i = 0; i < kSnapOfficerCount; ++i) {
      // Empty officer slots give no record, so one filled in a single run is reported as being
      // only in that run.
      if (!IsZero(&a.aOfficer[i], sizeof(a.aOfficer[i]))) {
        addBytes(EDigestRecord::kActorSection, 1000 + i, &a.aOfficer[i], sizeof(a.aOfficer[i]));
      }
    }
    addBytes(EDigestRecord::kActorSection, 2, a.aMount, sizeof(a.aMount));
    addBytes(EDigestRecord::kActorSection, 3, a.aItem, sizeof(a.aItem));
  }
  // The size check covers the first two pieces up to the ships' offset; the third takes whatever
  // follows, which may be nothing.
  if (const uint8_t* p = s.save.GetSection(kInterimSaveStage, &dwSize); p != nullptr && dwSize >= kShipSaveSectionOffset) {
    addBytes(EDigestRecord::kStageSection, 0, p, kGimmickSaveOffset);
    addBytes(EDigestRecord::kStageSection, 1, p + kGimmickSaveOffset, kGimmickSaveSize);
    addBytes(EDigestRecord::kStageSection, 2, p + kShipSaveSectionOffset, dwSize - kShipSaveSectionOffset);
  }

  // In id order; the frame's digest over every record.
  std::sort(s.records.begin(), s.records.end());
  CHasher digest;
  // Remembers where this frame's records will start in the shared list, so it has to be built
  // before the loop below appends them. The digest is filled in afterwards.
  SFrame frame{0, dwBattleFrame, static_cast<uint32_t>(m_Records.size()), static_cast<uint32_t>(s.records.size()), {}};
  if (const CActionMgr* pMgr = GetActiveActionMgr(); pMgr != nullptr && pMgr->m_pActWorld != nullptr) {
    const CActPlayer& player = pMgr->m_pActWorld->m_aPlayer[0];
    // Kept for reference beside the digest and not mixed in separately. It stays at its defaults
    // without an actor world.
    frame.player = {player.m_vPos[0], player.m_vPos[1], player.m_vPos[2], player.m_fYaw, player.m_nMotion};
  }
  for (const auto& [dwId, qwHash] : s.records) {
    digest.Add((uint64_t{dwId} << 32) ^ qwHash);
    // Only the low 32 bits are stored, to halve the hash's memory, while the frame's digest above
    // uses all 64. Two frames can therefore differ in the digest although all stored records
    // agree.
    m_Records.push_back({dwId, static_cast<uint32_t>(qwHash)});
  }
  frame.qwDigest = digest.Get();
  m_Frames.push_back(frame);
  Count(dwBattleFrame);
  m_fSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Returns the number of frames if the battle frame has no digest, so callers have to compare the
// result with FrameCount.
size_t CBattleDigest::FindFrame(uint32_t dwBattleFrame) const {
  for (size_t i = 0; i < m_Frames.size(); ++i) {
    if (m_Frames[i].dwBattleFrame == dwBattleFrame) return i;
  }
  return m_Frames.size();
}

// Returns a copy of the frame's slice of the shared list, still in id order. An index past the end
// throws.
std::vector<SDigestRecord> CBattleDigest::Records(size_t i) const {
  const SFrame& f = m_Frames.at(i);
  return {m_Records.begin() + f.dwFirstRecord, m_Records.begin() + f.dwFirstRecord + f.dwRecordCount};
}

// Undoes RecordId and the numbering used in TakeFrame.
std::string DescribeRecord(uint32_t dwId) {
  const uint32_t dwKind = dwId >> 16;
  const uint32_t dwIndex = dwId & 0xFFFF;
  if (dwKind >= static_cast<uint32_t>(EDigestRecord::kCount)) return "record " + std::to_string(dwId);
  std::string s = kRecordNames[dwKind];
  switch (static_cast<EDigestRecord>(dwKind)) {
    case EDigestRecord::kRandom:
    case EDigestRecord::kGuardCounter:
    case EDigestRecord::kOfficerHash:
    case EDigestRecord::kAttackParties:
      return s;
    case EDigestRecord::kAiWorld:
      return s + ": " + (dwIndex < kAiPartCount ? kAiPartNames[dwIndex] : "?");
    case EDigestRecord::kBattleState: {
      const uint32_t dwPart = dwIndex / 1024;
      const uint32_t dwRecord = dwIndex % 1024;
      s += ": ";
      s += dwPart < kStatePartCount ? kStatePartNames[dwPart] : "?";
      // For 12,294 the part is 12 and the remainder 6, which gives "battle state: unit 5". A
      // remainder of 0 means a part hashed as a whole.
      return dwRecord == 0 ? s : s + " " + std::to_string(dwRecord - 1);
    }
    case EDigestRecord::kActorSection:
      if (dwIndex >= 1000) return s + ": officer " + std::to_string(dwIndex - 1000);
      return s + ": " + (dwIndex < 4 ? kActorSectionNames[dwIndex] : "?");
    case EDigestRecord::kStageSection:
      return s + ": " + (dwIndex < 3 ? kStageSectionNames[dwIndex] : "?");
    default:
      return dwIndex == kAggregate ? s + " (the inactive records)" : s + " " + std::to_string(dwIndex);
  }
}

// Compares dwFrames frames, starting at dwFromA in one run and dwFromB in the other, so a run
// resumed in mid-battle can be set against a full one. An empty result means that no difference
// was found, which is also the answer for zero frames.
std::string FindFirstDifference(const CBattleDigest& a, uint32_t dwFromA, const CBattleDigest& b, uint32_t dwFromB,
                                uint32_t dwFrames) {
  const size_t iA0 = a.FindFrame(dwFromA);
  const size_t iB0 = b.FindFrame(dwFromB);
  for (uint32_t k = 0; k < dwFrames; ++k) {
    const size_t iA = iA0 + k;
    const size_t iB = iB0 + k;
    std::ostringstream where;
    where << "frame " << dwFromA + k;
    if (dwFromB != dwFromA) where << " (the second run's " << dwFromB + k << ")";
    // Catches a start frame that was not found, a history that ends early and a gap in it. With
    // digests at 10, 11 and 13 and a start at 10, the third step finds 13 where 12 is due and
    // reports 12 as having no digest.
    if (iA >= a.FrameCount() || a.BattleFrame(iA) != dwFromA + k) return where.str() + ": the first run has no digest";
    if (iB >= b.FrameCount() || b.BattleFrame(iB) != dwFromB + k) return where.str() + ": the second run has no digest";
    if (a.Digest(iA) == b.Digest(iB)) continue;
    const std::vector<SDigestRecord> ra = a.Records(iA);
    const std::vector<SDigestRecord> rb = b.Records(iB);
    size_t i = 0;
    size_t j = 0;
    while (i < ra.size() || j < rb.size()) {
      // Merges the two sorted lists: the smaller id is the one the other run lacks. With ids 5 and
      // 7 against 5, 6 and 7, the 5s are compared, then 6 is reported as only in the second run.
      // Past both checks, i and j are in range and the ids are equal.
      if (j == rb.size() || (i < ra.size() && ra[i].dwId < rb[j].dwId)) {
        return where.str() + ": " + DescribeRecord(ra[i].dwId) + " only in the first run";
      }
      if (i == ra.size() || rb[j].dwId < ra[i].dwId) {
        return where.str() + ": " + DescribeRecord(rb[j].dwId) + " only in the second run";
      }
      if (ra[i].dwHash != rb[j].dwHash) return where.str() + ": " + DescribeRecord(ra[i].dwId) + " differs";
      ++i;
      ++j;
    }
    // Reached when all stored ids and low halves agree, so the difference lies in the bits that
    // were not kept.
    return where.str() + ": the digests differ in the records' high halves";
  }
  return {};
}

}  // namespace game_test
