// The battle's render targets: each view is drawn into an off-screen colour target
// with a shared depth surface, where the post effects work on it. The set is the
// application's scene render-target record (app/game_systems.h): five colour targets
// (0 the frame capture, 1 and 2 the post effects, 3 and 4 the scene targets of views 0
// and 1), a sixth slot that stays empty, the depth surface and the layout.
//
// The targets have the resolution's width and its full height, or half of it when two
// players split the screen. They are made when the battle's frame resources are taken
// (and again after a device reset) and released when those are given back.
//
// Main thread only.
#pragma once

struct S_SCENE_TARGETS;

// Releases what the set holds, then, for the current display setting, makes the five
// colour targets (A8R8G8B8, one level) where the adapter can render into such textures
// and the depth surface (D24S8) where the device supports it; what cannot be made stays
// null. Layout 1 with bHalfHeight, else 0.
void CreateBattleRenderTargets(S_SCENE_TARGETS* pSet, bool bHalfHeight);
// Releases the depth surface, the sixth slot and the five colour targets, clears them
// and sets the layout to none (2).
void ReleaseBattleRenderTargets(S_SCENE_TARGETS* pSet);
