// The camera cut-in that marks the start of a player's Ravok. The camera side sits
// elsewhere and registers its start here; while none is registered there is no cut-in
// and the Ravok starts all the same.
#pragma once

class CActData;

using PFN_START_CAMERA_CUT_IN = void (*)(CActData* pActor);

void SetCameraCutInHook(PFN_START_CAMERA_CUT_IN pfnStart);
PFN_START_CAMERA_CUT_IN GetCameraCutInHook();
// Starts the cut-in for the actor through the registered hook; nothing without one.
void StartCameraCutIn(CActData* pActor);
