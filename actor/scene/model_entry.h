// What happens to one model entry during a battle: binding a model and texture set to
// it (with its cloth), placing it, posting its per-frame work into a model-object
// channel's command half, and releasing it.
#pragma once

#include <cstdint>

#include "actor/core/model_obj.h"

namespace zeb2 {
struct S_SG_PRIMSET_BASE;
class CModelObject;
class CModelCommandWriter;
class CModelData;
class CDX9TexContext;
class IMemoryAllocator;
}  // namespace zeb2

// Stops the entry's effects (with a battle manager), detaches bullets sitting on it
// (with a bullet world), releases its resources and cloth set and clears its model
// fields and kEntryInUse.
void ReleaseModelEntry(CModelObj* pEntry);

// Binds model data and a texture set: node set 0, the cloth set built from the model's
// cloth chunk (fed the shared cloth vector), the texture filter quality applied, and
// the cloth collision of its kind (a rider's body against its mount, a body on foot
// against itself unless its motion row says otherwise); a horse's body entry goes to
// its reins.
void BindModelEntry(CModelObj* pEntry, zeb2::IMemoryAllocator* pAllocator, zeb2::CModelData* pModelData,
                    zeb2::CDX9TexContext* pTextures, const float (&vClothVector)[4]);
// Cloth collision kind 3 against the owner's mount, when the mount has an entry.
void SetMountClothCollision(CModelObj* pEntry);

// The height a free entry settles at: y itself when the ground (or water 150 below its
// surface, when the water is above the ground) lies more than 100 away; else that
// height. bSnapped tells which.
float SettleEntryHeight(float fY, float fGround, bool bWater, float fWater, bool* pbSnapped);
// The root matrix: from the owner's anchor and rotation; without an owner, carried by
// the ship it lies on, settled on the ground (a free entry more than 100 off the
// ground is left where it is, its fades capped at 16) and built from its position.
void PlaceModelEntry(CModelObj* pEntry);

// Opens a record for the entry (and its parent) in the writer; false when one is
// open, the half has no room, or the entry has no node output.
bool BeginModelCommand(zeb2::CModelCommandWriter* pWriter, CModelObj* pEntry);
// Whether entries turn nodes of their own (pose overrides: the foot IK, a body's
// turns): only at full model detail and on the full shader path.
bool EntryNodeTurnsAllowed();
// The cloth time step: 1/60, and 0 while the battle's time is stopped.
float GetClothTimeStep();
// Step A's record: rest pose, the owner's motion commands (or the free entry's kept
// motion) and pose overrides, then the pose. The overrides go to the list.
void PostEntryMotion(zeb2::CModelCommandWriter* pWriter, CModelObj* pEntry, S_POSE_OVERRIDES* pOverrides);
// Step B's record: the hierarchy from the parent node (or the root matrix), then the
// cloth step unless the owner steps it elsewhere.
void PostEntryHierarchy(zeb2::CModelCommandWriter* pWriter, CModelObj* pEntry, uint32_t dwFrame);
// The cloth step (or the palette without cloth) into the open record; sets
// kEntryClothStepped when a cloth step was posted.
void PostClothStep(zeb2::CModelCommandWriter* pWriter, CModelObj* pEntry, uint32_t dwFrame);

// Adds a model to a coordinator's frame: at the head of the bucket of its distance class
// (0 to 127, scaled onto the coordinator's buckets), its meshes counted per layer (the
// material's layer plus the offset) as opaque, as translucent, or split by the model's
// own materials when neither or both are asked. A model with a draw-record cache shares
// one record per coordinator, counting its uses. False when the coordinator has no open
// frame or no room (in its records, primitives or the scratch words).
bool AddDrawRecord(zeb2::S_SG_PRIMSET_BASE* pCoordinator, zeb2::CModelObject* pModel, uint8_t byDistance,
                   bool bOpaque, bool bTranslucent, bool bReceiveShadow, int16_t nKeyOffset, const float* pColour);
// Hands an entry with model data to a coordinator for the view: its shown time grows by
// the step (up to 3600), its tint is computed at the clock, and it is added with the
// view's distance class and colour (tint and the view's alpha): opaque in the view, its
// meshes split by their materials; else all translucent. False without model data or
// when the coordinator refused it.
bool SubmitModelEntry(CModelObj* pEntry, zeb2::S_SG_PRIMSET_BASE* pCoordinator, uint32_t dwView, bool bOpaque,
                      bool bReceiveShadow, float fStep, float fClock);
