// What the battle sound manager reads of the battle around it: the game-mode flags and
// the battle frame, the players and their views, the area under a position, the
// officers near a cell, the actors that ask for sounds and the stage's sound choices.
// The battle's own answer (battle_sound_world.cpp) reads the battle state, the actor
// manager, the AI's spatial hash, the view set and the stage; tests hand in their own.
//
// Main thread only.
#pragma once

#include <cstdint>

// Game-mode flag bits the manager reads.
inline constexpr uint32_t kBattleSoundModeTwoPlayers = 1u << 0;
inline constexpr uint32_t kBattleSoundModeQuiet = 1u << 3;        // nothing but the ducking runs
inline constexpr uint32_t kBattleSoundModeNoPointSounds = 1u << 21;

// The sound-relevant bytes of the area node under a position.
struct S_BATTLE_SOUND_AREA {
  uint8_t byAmbience;       // 0 to 16, 255 none
  uint8_t abySideLevel[3];  // one per side; 3 none
  uint8_t byBaseIndex;      // below 0x80: a base's node
};

// An actor that asks for a sound.
struct S_BATTLE_SOUND_ACTOR {
  float vPosition[4];
  uint32_t dwKind;     // 0 to 6 officer kinds, 15 a horse
  int32_t nPlayer;      // the player controlling it; -1 none
  int32_t nRiderPlayer;  // for a horse, the player riding it; -1 none
  int32_t nCharacter;  // an officer's character by its unit type; -1 when not an officer
};

class IBattleSoundWorld {
 public:
  virtual ~IBattleSoundWorld() = default;

  virtual uint32_t GetModeFlags() = 0;
  virtual uint32_t GetBattleFrame() = 0;
  // Whether a battle's state is loaded (actors then have their characters).
  virtual bool IsBattleLoaded() = 0;
  // The stage number (0 to 22 have sound tables).
  virtual uint32_t GetStage() = 0;
  // The characters the battle loads voices for, in order; at most nMax.
  virtual uint32_t CollectCharacters(uint32_t* pdwOut, uint32_t nMax) = 0;
  // The player's actor position; false when the player has no actor.
  virtual bool GetPlayerPosition(uint32_t dwPlayer, float (&vPosition)[4]) = 0;
  // The view's angle about Y.
  virtual float GetViewYaw(uint32_t dwView) = 0;
  // The area node under a position; false when none.
  virtual bool GetAreaAt(const float (&vPosition)[4], S_BATTLE_SOUND_AREA* pArea) = 0;
  // Whether the position lies inside one of the actor manager's active area markers.
  virtual bool IsInActiveAreaMarker(const float (&vPosition)[4]) = 0;
  // Active officers of the side in the cells centre ± radius.
  virtual uint32_t CountOfficers(uint32_t dwCellX, uint32_t dwCellZ, uint32_t dwRadius, uint32_t dwSide) = 0;
  // The actor with the number; false when there is none.
  virtual bool GetActor(int32_t nActor, S_BATTLE_SOUND_ACTOR* pActor) = 0;
  // The listener set from player 1's actor and view (the common sound manager's).
  virtual void UpdateListener() = 0;
  // Whether the stage's gimmick asks for the table's second variant.
  virtual bool UsesSecondStageVariant() = 0;
  // Whether the side (0-2) is player 1's or player 2's.
  virtual bool IsPlayerSide(uint32_t dwSide) = 0;
};

// The battle's own answer, over the battle, actor, AI, view and stage state and the
// common sound manager (made at the sound managers' root).
IBattleSoundWorld* GetBattleSoundWorld();
