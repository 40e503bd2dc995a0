// The battle set-up: turns a freshly built battle-state block into the battle the
// game-mode state names (records reset, scenario and area files read, players placed,
// sides, troops and bases made, the AI's area tables derived, the battle tuned to the
// difficulty and the periodic tasks registered), the shorter set-up of a restart, the
// battle's work block, the battle-state frame step, and the lists of identifiers that
// tell the resource loaders what the battle needs.
//
// Main thread: the set-up runs before the battle load of the background job, the
// restart between the pause menu's choice and the next play frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The set-up of a new battle (or of a resumed one). False when the scenario or area
// file does not load or is damaged: the block then stays reset, with no sides, troops
// or bases.
bool SetupBattle();
// The set-up of a restart from the pause menu: the records made again from the loaded
// files; the area nodes' ownership, links and attrition bytes and the bases' claims put
// back as the files gave them, the script's area switches off, and the spare troops
// the side plans name kept with them. The area tables, the unit-type list, the roster
// and the side plans stay.
void RestartBattle();
// Destroys the survival waves and the member spawner and gives the work block back to
// the game heap; nothing without a work block.
void ReleaseBattleWork();
// Bytes of the work block: the member spawner, and in challenge mode the survival waves
// after it, each 16-byte aligned.
size_t GetBattleWorkSize(bool bChallenge);

// Once a play frame, unless the battle screen runs only the event manager.
void BattleStateFrameStep();

// The set-up's steps, open to tests: the resource needs gathered into the unit-type
// list, and the cell lists of the area nodes with the side extras' node lists.
void BuildUnitTypeList();
void BuildAreaTables();

// Identifier lists for the resource loaders. Each writes distinct values in order of
// first appearance, stops adding at its limit or the output's size, and returns the
// number written; 0 at once while the application is quitting.
//
// Unit types of the unit-type list (limit 467).
uint32_t CollectUnitTypeIds(std::span<uint32_t> out);
// Model ids of the list's unit types with the entries' variant bytes, then each
// player's troop's (limit 84); a player without a troop adds nothing.
uint32_t CollectModelIds(std::span<uint32_t> outModels, std::span<uint32_t> outVariants);
// Motion sets of the list's unit types, then each player's unit type (limit 30).
uint32_t CollectMotionSetIds(std::span<uint32_t> out);
// Weapon models: weapon type x 3 + the character's weapon grade (limit 27).
uint32_t CollectWeaponModelIds(std::span<uint32_t> out);
// Sound sets of the list's unit types (limit 24).
uint32_t CollectSoundSetIds(std::span<uint32_t> out);
// Appearances of the present sides, then of their troops (limit 12).
uint32_t CollectBattleAppearanceIds(std::span<uint32_t> out);
// Horse numbers: the distinct unit types of the list below 467, up to the output's
// size (a horse's number is its officer's unit type).
uint32_t CollectHorseNumbers(std::span<uint32_t> out);
