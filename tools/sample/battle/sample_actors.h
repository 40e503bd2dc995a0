// The sample data's actors: the unit-type rows of the sample battle's officers and
// soldiers and of every character a new game can play, and the small writer-made
// assets a battle on the sample data loads for them, at the archive identifiers the
// actor loaders read:
//   - each officer's and character's model in both costumes and its motion set: own
//     motions, and two motions the officers share through the pattern table
//     "PtnData.bin" and its one pattern motion file;
//   - the soldiers' model (variants 0 and 3-5) and motion set;
//   - the horses' models and motion set, and the texture sets of every horse variant,
//     animal and siege engine, which the start-up keeps for the run;
//   - the officers' weapons in every grade and the soldiers', the banner in every
//     design, the two flags, the weapon models every battle loads and the weapon
//     texture sets the start-up keeps;
//   - the item packs, "WeaponData.bin", "WeaponModelData.bin" and "BulletData.bin".
#pragma once

#include <cstdint>
#include <vector>

#include "tools/battle/param_table_writer.h"
#include "tools/sample/battle/sample_actor_figures.h"
#include "tools/sample_entry.h"

namespace tools {

// Weapon types of the sample officers (in the order of kSampleOfficerTypes) and of the
// soldiers; weapon number = type × 3 + grade, and the number's entry names model
// number = weapon number.
inline constexpr int32_t kSampleOfficerWeaponTypes[] = {1, 2, 3, 4};
inline constexpr int32_t kSampleSoldierWeaponType = 50;
// The playable characters the attract loop's first demo row (scenario 0) draws its
// players from, each dressed as a named officer of its own (model, both costumes,
// motion set with the shared pattern motions, weapon in every grade), and their
// weapon types.
inline constexpr int32_t kSampleDemoCharacters[] = {1, 11, 12};
inline constexpr int32_t kSampleDemoWeaponTypes[] = {5, 6, 7};
// The soldiers' model and motion set, and the texture variants their model has.
inline constexpr int32_t kSampleSoldierModel = 47;
inline constexpr int32_t kSampleSoldierMotionSet = 47;
inline constexpr uint32_t kSampleSoldierVariants[] = {0, 3, 4, 5};
// The officers' and soldiers' normal attack: a swing whose hit entry strikes a bar in
// front of the body.
inline constexpr uint32_t kSampleAttackMotion = 320;

// The colours of a sample unit model in a texture variant: each named officer and
// playable character a vivid colour of its own (its second costume a darker one), the
// soldiers' variants muted colours, horses and animals coats; people have
// skin-coloured faces and hands. None is a colour of the sample ground or sky.
S_ACTOR_COLOURS SampleUnitColours(uint32_t dwModel, uint32_t dwVariant);

// The unit-type table: the officers' and the playable characters' rows; every generic
// kind (332-464) dressed as the soldier; the players' slots (465, 466) as the first
// officer until a battle's set-up fills them; every other row zero. Officers and soldiers have
// attack, defence, life and walking speeds; a soldier falls to a few blows.
std::vector<UnitTypeFileRecord> BuildSampleUnitTypes();

// Appends the actor assets.
void AppendSampleActors(std::vector<S_SAMPLE_ENTRY>* pEntries);

}  // namespace tools
