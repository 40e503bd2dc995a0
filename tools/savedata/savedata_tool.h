// The commands of the savedata program.
#pragma once

#include <cstdio>
#include <string>

#include "app/save/game_data.h"

constexpr int kSaveDataExitOk = 0;
constexpr int kSaveDataExitFailed = 1;  // file error or a file that is not a save image
constexpr int kSaveDataExitUsage = 2;

// Runs "savedata new FILE", "savedata show FILE" or "savedata ranking FILE COURSE ROW
// VALUE OFFICER" with argv[0] the program name;
// output goes to pOut, messages to pErr. Returns the exit status.
int RunSaveDataTool(int argc, char** argv, std::FILE* pOut, std::FILE* pErr);

// Sets ranking row `row` of course `course` to any value and officer byte (fixtures hold
// ids past 40 as a damaged save would); false for a course or row outside the table.
bool SetRankingRow(CGameData* pData, uint32_t dwCourse, uint32_t dwRow, uint16_t wValue, uint8_t byOfficer);

// Writes a new game data's image to the file (replacing it). False on a file error.
bool WriteFreshSaveImage(const std::string& path);
// Prints the image's settings, unlocks, slots, character and horse records, rankings,
// the interim save's validity and game, and the version word as "name = value" lines,
// values as stored.
void PrintSaveImage(const CGameData& data, std::FILE* pOut);
