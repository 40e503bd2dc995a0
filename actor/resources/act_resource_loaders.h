// The loaders that fill the actor resource tables one asset at a time. Each asks its
// table first and reads the file only on a miss, storing the raw buffer for a later
// CreatePending (which the caller runs while it holds the device). Numbers out of
// range load nothing (actor/resources/act_file_ids.h).
#pragma once

#include <cstdint>

class CActResourceSet;

// LOD bias written into the players' texture sets, which the camera sees close up.
inline constexpr float kPlayerTextureLodBias = -1.5f;

// Unit model m, then its texture set for variant v whether or not the model was held.
void LoadUnitModel(CActResourceSet& set, uint32_t dwModel, uint32_t dwVariant);
// Unit texture key t.
void LoadUnitTexture(CActResourceSet& set, uint32_t dwKey);
// The unit motion file of set s into the motion table under key s.
void LoadUnitMotion(CActResourceSet& set, uint32_t dwSet);
// The second motion file of officer set s (or of set 47) into the motion table under
// key s.
void LoadUnitMotionPack(CActResourceSet& set, uint32_t dwSet);
// Weapon model w, then its texture set for variant v whether or not the model was held.
void LoadWeaponModel(CActResourceSet& set, uint32_t dwModel, uint32_t dwVariant);
// The texture set of weapon model w in variant v.
void LoadWeaponTexture(CActResourceSet& set, uint32_t dwModel, uint32_t dwVariant);

// Device-held creation: the pending records of the unit model and texture tables, or of
// the weapon ones (between the background job's device hand-over calls).
void CreatePendingUnitResources(CActResourceSet& set);
void CreatePendingWeaponResources(CActResourceSet& set);

// The item model pack ("item.bin"), read into the set until its models are made.
void LoadItemModelPack(CActResourceSet& set);
// Under the device hand-over: the item models from the pack into the item model table
// under slots 0-17, then the pack is freed.
void CreateItemModels(CActResourceSet& set);
// The item texture pack ("item.bin2"): its texture sets into the item texture table
// under slots 0-17 (device held), then the pack is freed.
void CreateItemTextures(CActResourceSet& set);

// Clamped addressing for the held unit texture sets of keys 0-161 (the characters,
// not the horses, animals and siege engines), and for the banner designs' weapon
// texture sets (keys 192-209).
void ClampUnitTextures(CActResourceSet& set);
void ClampFlagTextures(CActResourceSet& set);
