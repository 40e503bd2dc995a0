// The commands of the savedata program.
#pragma once

#include <cstdio>
#include <string>

#include "app/save/game_data.h"

constexpr int kSaveDataExitOk = 0;
constexpr int kSaveDataExitFailed = 1;  // file error or a file that is not a save image
constexpr int kSaveDataExitUsage = 2;

// Runs "savedata new FILE" or "savedata show FILE" with argv[0] the program name;
// output goes to pOut, messages to pErr. Returns the exit status.
int RunSaveDataTool(int argc, char** argv, std::FILE* pOut, std::FILE* pErr);

// Writes a new game data's image to the file (replacing it). False on a file error.
bool WriteFreshSaveImage(const std::string& path);
// Prints the image's settings, unlocks, slots, character and horse records, rankings
// and version word as "name = value" lines, values as stored.
void PrintSaveImage(const CGameData& data, std::FILE* pOut);
