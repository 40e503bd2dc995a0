// A battle's outcome for its players: scores with their bonuses, the weapons and horses
// won, the growth of each player's horse and the unlocks earned, kept in the game
// flow's results record (S_BATTLE_RESULT). The battle screen computes them when a
// battle ends; the battle result screen shows them and, once the player confirms,
// writes them into the game data.
//
// Every draw starts from the seed the game flow stored when the battle began, so the
// same battle always yields the same rewards.
#pragma once

#include <cstdint>

#include "app/save/battle_result.h"
#include "app/save/horse_record.h"

// The weighted pick of the rewards: r = one draw mod 100, then the weights are walked,
// each subtracted, until r lies below one; entry 0 when none is reached.
uint32_t PickWeighted(const uint8_t* pbyWeights, uint32_t dwCount);

// The whole computation from the game flow, the game-mode state, the battle's block
// (its army, sides and mission; without a block no officers count and no mission is
// done) and the player records: scores, weapon rewards, horse rewards, horse growth
// and unlocks, into the record after it is reset. Reseeds the game's generator.
void ComputeBattleResults(S_BATTLE_RESULT* pResult);

// The level the player's character (its game-flow record) would reach with the
// record's bonus experience, the experience kept at 99,999 at most; the record's level
// for a player other than 0 and 1.
uint32_t PredictCharacterLevel(const S_BATTLE_RESULT& result, uint32_t dwPlayer);

// Writes the results into the game data: the players' character records from their
// game-flow records, the eight horses given, the stories, characters and scenarios
// unlocked, the battle's scenario record (scenarios below 45; the challenge courses have
// none) and, in campaign mode, the save block's stage result of the battle level.
void ApplyBattleResults(const S_BATTLE_RESULT& result, const S_HORSE_RECORD (&aHorses)[kHorseRecordCount]);

// Commits what the battle result screen made of the results: each existing player's
// character copy (id below 41) into the game flow's battle record, then ApplyBattleResults
// with the horse copies; in a campaign, a battle at the campaign's last step completes
// the campaign. The interim save no longer matches the game data afterwards and is made
// invalid. The step itself is advanced by the campaign driver, never here.
void CommitResults(const S_CHARA_RECORD (&aChara)[kResultPlayerCount], const S_BATTLE_RESULT& result,
                   const S_HORSE_RECORD (&aHorses)[kHorseRecordCount]);
