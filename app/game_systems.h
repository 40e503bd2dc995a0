// The global game managers that live from the end of the start-up to the beginning of
// the shut-down: made in one fixed order once the window, the device and the archive
// exist (InitGameSystems), destroyed at exit in a fixed order of their own
// (ShutdownGameSystems).
//
// Most managers belong to folders above this one (sound, 2D layer, battle rules,
// effects, actors, views, screens), which the application core cannot call. Each of
// those folders registers its part of a step at start-up (RegisterGameSystem); a step
// nobody registered is passed over and recorded as absent. The steps that belong to
// the application core itself are built in.
//
// Main thread only; no background job runs during either sequence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zeb2 {
class CDX9Texture;
class CDX9Surface;
}  // namespace zeb2

// The steps, numbered in their start-up order.
enum EGameSystemStep : int32_t {
  kGameSystemArchiveStartupOn = 0,  // plain archive reads stop sleeping between chunks
  kGameSystemSoundManagers,         // common sound data, music, sound effects, voices and their volumes
  kGameSystemSceneTargets,          // the scene render-target record
  kGameSystem2DLayer,               // 2D primitive queue, common UI resources, font set
  kGameSystemMessageBox,            // message box and button guide (skipped once quitting)
  kGameSystemParamTables,           // parameter tables from the archive, then the player records
  kGameSystemMessageTable,          // message table (archive file 15)
  kGameSystemMoviePlayer,           // movie player and its subtitle pack (archive file 16)
  kGameSystemGimmickPack,           // gimmick packs (archive file 17)
  kGameSystemPostEffectControl,     // post-effect control record
  kGameSystemSkillTree,             // skill-tree panel data (archive file 18)
  kGameSystemActorResources,        // actor resource managers
  kGameSystemViewControl,           // view-control manager (archive files 20 and 21)
  kGameSystemEffectHub,             // effect hub and its effect definitions
  kGameSystemArchiveStartupOff,     // plain archive reads sleep again
  kGameSystemStepCount
};

// The shut-down order of the steps (the two archive switches have nothing to undo).
inline constexpr EGameSystemStep kGameSystemShutdownOrder[] = {
    kGameSystemEffectHub,      kGameSystemViewControl,    kGameSystemActorResources, kGameSystemSkillTree,
    kGameSystemSoundManagers,  kGameSystemPostEffectControl, kGameSystemGimmickPack, kGameSystemMoviePlayer,
    kGameSystemMessageTable,   kGameSystemParamTables,    kGameSystemMessageBox,     kGameSystem2DLayer,
    kGameSystemSceneTargets,
};

// Name of a step, for the step record and diagnostics ("?" outside the range).
const char* GetGameSystemStepName(int32_t iStep);

// One folder's part of a step: made at start-up, undone at shut-down (either may be
// null). Parts of one step start in the order they were registered and shut down in
// the reverse order.
using PFN_GAME_SYSTEM = void (*)();
// False for a step outside the range or one built into the core (the archive switches
// and the scene targets). Registering the same pair again changes nothing.
bool RegisterGameSystem(int32_t iStep, const char* pszPart, PFN_GAME_SYSTEM pfnStart, PFN_GAME_SYSTEM pfnShutdown);
// A part that the first screens after the start-up (the attract loop's movies) do not
// use: InitGameSystems only records it ("defer <step>: <part>"), and it starts with the
// other deferred parts, in step order, on the first StartDeferredGameSystems. It keeps
// its place in the shut-down order. Same rules as RegisterGameSystem otherwise.
bool RegisterDeferredGameSystem(int32_t iStep, const char* pszPart, PFN_GAME_SYSTEM pfnStart,
                                PFN_GAME_SYSTEM pfnShutdown);
// Forgets every registered part (tests).
void ClearGameSystemRegistry();
// Whether a step has a part registered or is built into the core.
bool IsGameSystemStepPresent(int32_t iStep);

// Creates and loads the managers, step by step in start-up order.
void InitGameSystems();
// Starts the deferred parts that InitGameSystems recorded and that have not started yet,
// with plain archive reads in start-up mode as during the start-up; their lines go to
// the step log as the start-up's would ("start <step>: <part>"). The message box step's
// parts are passed over once the program is quitting. Does nothing before
// InitGameSystems, after ShutdownGameSystems or when nothing is pending. Main thread,
// with no background job running.
void StartDeferredGameSystems();
// Whether deferred parts wait for StartDeferredGameSystems.
bool HasDeferredGameSystems();
// Destroys them in the shut-down order. Only what InitGameSystems made is undone; a
// second call does nothing.
void ShutdownGameSystems();

// What the sequences did, one line per step or part, in order: "start <step>:
// <part>", "defer <step>: <part>", "stop <step>: <part>", or "<start|stop> <step>: not
// built" for a step with no part registered. Kept until cleared.
const std::vector<std::string>& GetGameSystemStepLog();
void ClearGameSystemStepLog();
// Each new line of the log is also handed to this sink (null: none).
void SetGameSystemStepSink(void (*pfnSink)(const char* pszLine));

// --- the scene render-target record -------------------------------------------------

// Filled by the battle's frame resources and used by its drawing and the post
// effects: five render-target textures (0 the frame capture, 1 and 2 the post effects,
// 3 and 4 the scene targets of views 0 and 1), a sixth slot that stays null, the depth
// surface the scene targets share, and the layout.
struct S_SCENE_TARGETS {
  zeb2::CDX9Texture* apTarget[6];
  zeb2::CDX9Surface* pDepth;
  uint32_t dwLayout;  // 0 one view, 1 two views, 2 none
};
constexpr uint32_t kSceneTargetLayoutNone = 2;

// Makes the record in the block heap with every reference null and the layout none;
// null when the block heap has no room.
S_SCENE_TARGETS* CreateSceneTargets();
// The record made at start-up, or null.
S_SCENE_TARGETS* GetSceneTargets();
