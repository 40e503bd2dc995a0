// The title of each numbered movie (CP1251), as the movie gallery lists them.
#pragma once

#include <cstdint>

constexpr uint32_t kMovieTitleCount = 193;

// The movie's title; an empty text for numbers of 193 or more.
const char* GetMovieTitle(uint32_t dwMovie);
