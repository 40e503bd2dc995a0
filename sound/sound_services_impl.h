// The sound managers' answers to the layers below: one object for the battle sound
// services (music, sound effects, voices and the battle screen's sound calls; the
// movie calls go to the movie player), the 2D layer's sound effects, the frame loop's
// sound step and the archive's music hold; and the game-system step that makes and
// releases the managers. The game entry registers them at start-up.
#pragma once

class IBattleSoundServices;
class IUiSoundServices;
class IRoutineSoundStep;
class IFileReadMusicHold;

IBattleSoundServices* GetSoundManagersBattleServices();
IUiSoundServices* GetSoundManagersUiServices();
IRoutineSoundStep* GetSoundManagersRoutineStep();
IFileReadMusicHold* GetSoundManagersMusicHold();

// The game-system step's two halves: InitSound with the music hold registered, and
// the hold withdrawn before ShutdownSound.
void StartSoundManagers();
void ReleaseSoundManagers();

// Registers the step "sound managers", the services object, the 2D layer's sound
// services and the routine sound step.
void RegisterSoundManagers();
