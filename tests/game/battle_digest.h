// The digest of a running battle: once a battle frame, a 64-bit hash over the state the
// battle's rules read and write, kept per frame with the hashes of the records it was
// made of, so that two runs can be compared frame by frame and a difference named by
// its frame and its first record.
//
// What it covers, each as named records:
//   - the actors: every live character actor (the players, officers and soldiers), horse,
//     item and flying projectile: kind, number, position, heading (the floats' bit
//     patterns), life, gauges and stats, motion row, frame, speed and queued motion, the
//     command and action state, the actor flags and timers, the actors it rides or is
//     linked to (by number);
//   - the battle AI: every officer and horse action record, every troop and unit AI
//     record (active ones one by one, the inactive ones as one record), the officer
//     spatial hash's buckets, the attack parties and the stand-off, and the AI world's
//     interim-save image (spots, messages, side AI, side events, base AI rows, census,
//     base assault, tracked units, frame counter);
//   - the battle state: its interim-save copy (the game-mode state with the battle
//     clock and flags, the task countdowns, the event manager's flags and timers, area
//     nodes, bases, side plans, mission, coarse grid, battle log, sides, troops, units,
//     officer entries, players, roster);
//   - the actors' and the stage's interim-save sections (the stage objects and bases,
//     the gimmicks, the ships and boats);
//   - the game's random generator and the hit reactions' guard counter.
//
// What it leaves out cannot change the battle: what is only drawn or heard (the model
// world's entries, levels, fades and node matrices — the node matrices are computed
// from the hashed motion state each frame —, cameras and views, the HUD, effects,
// sounds); the route query cache (answers of the static area map, the same whether
// cached or computed); the navigation map's planes (read from the stage's AI file, not
// changed in a battle without gimmicks); the member spawner's queues and cursor, whose
// only effect is which actors and units it spawns, both hashed.
//
// Main thread, between battle frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace game_test {

// The record kinds a digest is made of; a record's id is (kind << 16) | index.
enum class EDigestRecord : uint16_t {
  kRandom,
  kGuardCounter,
  kActor,         // index: actor number
  kHorse,         // index: actor number
  kItem,          // index: item slot
  kBullet,        // index: place in the live list
  kOfficerAi,     // index: officer id; 0xFFFF the inactive records
  kHorseAi,       // index: horse; 0xFFFF the inactive records
  kTroopAi,       // index: troop; 0xFFFF the inactive records
  kUnitAi,        // index: unit; 0xFFFF the inactive records
  kOfficerHash,   // the spatial hash's buckets
  kAttackParties,  // the parties and the stand-off header
  kAiWorld,       // index: part of the AI world's image (EDigestAiPart)
  kBattleState,   // index: part of the battle state's copy (EDigestStatePart) x 1024 + record
  kActorSection,  // index: 0 players, 1 officers, 2 mounts, 3 items
  kStageSection,  // index: 0 stage objects and bases, 1 gimmicks, 2 ships and boats
  kCount
};

struct SDigestRecord {
  uint32_t dwId;
  uint32_t dwHash;  // the low half of the record's 64-bit hash
};

// What happened in a run, counted from frame to frame.
struct SDigestCounters {
  double fDistanceMoved = 0.0;   // x-z distance the character actors moved
  uint32_t dwMovingActorFrames = 0;  // actor frames with a move of more than a unit
  uint32_t dwHits = 0;           // times a character actor's life went down
  double fLifeLost = 0.0;
  uint32_t dwKnockedOut = 0;     // character actors whose life fell below 1
  uint32_t dwSoldiersKnockedOut = 0;  // of them, soldiers (generic unit types)
  uint32_t dwAttackFrames = 0;   // actor frames in an attack motion
  uint32_t dwFirstHitFrame = 0;  // battle frames of the first hit and knock-out (0: none)
  uint32_t dwFirstKnockOutFrame = 0;
};
std::string Describe(const SDigestCounters& counters);

// Where a player's actor stands and what it plays in one frame.
struct SPlayerPose {
  float fX = 0.0f;
  float fY = 0.0f;
  float fZ = 0.0f;
  float fYaw = 0.0f;
  int16_t nMotion = -1;
};

class CBattleDigest {
 public:
  CBattleDigest();
  ~CBattleDigest();
  CBattleDigest(const CBattleDigest&) = delete;
  CBattleDigest& operator=(const CBattleDigest&) = delete;

  // Takes the running battle's digest as the next frame's, with its battle frame (the
  // frames run since the battle started), and counts what happened since the last.
  void TakeFrame(uint32_t dwBattleFrame);
  // Only counts what happened since the last frame (no digest is kept), for runs that
  // read the counters alone.
  void CountFrame(uint32_t dwBattleFrame) { Count(dwBattleFrame); }

  size_t FrameCount() const { return m_Frames.size(); }
  uint64_t Digest(size_t i) const { return m_Frames[i].qwDigest; }
  uint32_t BattleFrame(size_t i) const { return m_Frames[i].dwBattleFrame; }
  // The index of the frame with the battle frame; FrameCount() when none.
  size_t FindFrame(uint32_t dwBattleFrame) const;
  const SDigestCounters& Counters() const { return m_Counters; }
  // The records of frame i, in id order.
  std::vector<SDigestRecord> Records(size_t i) const;
  // The time spent taking digests, in seconds of the real clock.
  double SecondsSpent() const { return m_fSeconds; }
  // Player 1's actor at frame i: where it stands (x, z), where it faces and what it plays.
  const SPlayerPose& PlayerPose(size_t i) const { return m_Frames[i].player; }

 private:
  struct SFrame {
    uint64_t qwDigest;
    uint32_t dwBattleFrame;
    uint32_t dwFirstRecord;
    uint32_t dwRecordCount;
    SPlayerPose player;
  };
  struct SScratch;
  void Count(uint32_t dwBattleFrame);

  std::vector<SFrame> m_Frames;
  std::vector<SDigestRecord> m_Records;
  SDigestCounters m_Counters;
  std::unique_ptr<SScratch> m_pScratch;
  double m_fSeconds = 0.0;
};

// A record's name ("actor 12", "battle state: troop 3", ...).
std::string DescribeRecord(uint32_t dwId);

// Compares two runs' digests over nFrames frames, a's from battle frame dwFromA and b's
// from dwFromB: empty when every frame matches; else the first differing battle frame
// (of a) and the first record that differs there ("frame 1234 (b's 634): actor 12
// differs"), or the frame a run lacks.
std::string FindFirstDifference(const CBattleDigest& a, uint32_t dwFromA, const CBattleDigest& b, uint32_t dwFromB,
                                uint32_t dwFrames);

}  // namespace game_test
