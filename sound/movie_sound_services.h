// The movie player's part of the sound services the layers below use: the battle
// screen's movie methods of IBattleSoundServices and the routine sound step's
// IsMovieOpen. The functions below are what those methods do; the sound managers'
// services object answers the movie methods with them.
//
// Main thread only.
#pragma once

#include <cstdint>

// IBattleSoundServices::SetMovieNumber: the number the next Open(193) plays.
void SetMoviePlayerNumber(uint32_t dwMovie);
// IBattleSoundServices::ResetMoviePlayer: the player's state for a battle: movie none,
// the state words and the skipping mark cleared, the mode (0 demo, 1 one player, 2 two
// players; the players who may skip a battle's movie are as many as the mode says),
// the subtitle flag.
void ResetMoviePlayerForBattle(int32_t nMode, bool bSubtitles);
// IBattleSoundServices::OpenMovie (193 keeps the number set), UpdateMovie, CloseMovie.
void OpenPlayerMovie(uint32_t dwMovie);
void UpdatePlayerMovie();
void ClosePlayerMovie();
// IBattleSoundServices::IsMovieRunning: a movie graph exists and has not ended.
bool IsPlayerMovieRunning();
// IBattleSoundServices::DrawMovie: the movie frame.
void DrawPlayerMovie();
// IBattleSoundServices::IsMovieSubtitleOn.
bool IsPlayerMovieSubtitleOn();
// IRoutineSoundStep::IsMovieOpen: the movie job exists.
bool IsMovieOpen();
