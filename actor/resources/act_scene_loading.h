// What the actors load at game start-up, for each battle and each menu scene, and what
// they release at a scene's end and at shut-down. Resident for the run: the horses',
// animals' and siege engines' unit textures, the common weapon textures, the item
// textures and the weapon, weapon model and bullet tables. Per scene: the models, the
// other textures and the motion sets.
//
// A battle load runs on the background job behind the loading screen: files are read
// outside the device hand-over, and models and textures are made only inside it.
#pragma once

#include <cstdint>

class CActResourceSet;

// Game start-up, once the archive is open: the tables, then the resident textures.
void LoadCommon(CActResourceSet& set);
// Each battle (bMenu false) and menu scene (bMenu true): the model tables' records, no
// player models, the texture detail and fresh motion pools.
void PrepareScene(CActResourceSet& set, bool bMenu);
// A battle's models and textures: the item models, the characters' models named by the
// battle's identifier lists, the horses, the weapons, the banners and the common weapon
// models. Starts the loading count over the lists' total.
void LoadBattleUnitResources(CActResourceSet& set);
// Models 60 and 61 in four variants (six on stage 22 under the special stage rules),
// then 62, 63 and 64.
void LoadHorseModels(CActResourceSet& set);
// The battle's motion sets and the horses' set.
void LoadBattleMotions(CActResourceSet& set);
// A menu scene showing one officer: its model in both costumes, its second motion file
// and the weapon of its selected slot.
void LoadOfficerCharacter(CActResourceSet& set, uint32_t dwOfficer);
// Restoring an interim save (main thread): the first dwPlayers players' models, motion
// sets, weapons and horses.
void LoadPlayerCharacters(CActResourceSet& set, uint32_t dwPlayers);
// End of a menu scene: every texture set but the resident ones is released.
void ReleaseNonResident(CActResourceSet& set);
// End of a battle or of the menu actors' scene: motions and models freed, the
// non-resident textures released.
void EndScene(CActResourceSet& set);
// Shut-down: the texture tables and the whole-file tables.
void ReleaseCommon(CActResourceSet& set);
