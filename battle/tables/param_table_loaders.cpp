// The table loaders on top of the game-data archive: each loads its whole file into
// the game heap, parses it and frees it.
#include "app/archive/link_data_archive.h"
#include "battle/tables/param_tables.h"

namespace {

bool LoadTableFile(uint32_t dwFileId, bool (*pfnParse)(const uint8_t*, size_t)) {
  CLoadedFile file;
  const uint8_t* pData = file.Load(dwFileId);
  // A file that does not load parses as an empty one, which zeroes the table.
  const bool bParsed = pfnParse(pData, pData ? GetLinkDataFileSize(dwFileId) : 0);
  file.Release();
  return bParsed;
}

}  // namespace

bool LoadUnitTypeTable() { return LoadTableFile(kUnitTypeFileId, ParseUnitTypeFile); }
bool LoadSkillTable() { return LoadTableFile(kSkillFileId, ParseSkillFile); }
bool LoadAFormTable() { return LoadTableFile(kAFormFileId, ParseAFormFile); }
bool LoadJobTable() { return LoadTableFile(kJobFileId, ParseJobFile); }
bool LoadTmpArmyTable() { return LoadTableFile(kTmpArmyFileId, ParseTmpArmyFile); }
bool LoadBaseSpaceTable() { return LoadTableFile(kBaseSpaceFileId, ParseBaseSpaceFile); }

void LoadParamTables() {
  LoadUnitTypeTable();
  LoadHorseParamTable();
  LoadSkillTable();
  LoadAFormTable();
  LoadJobTable();
  LoadTmpArmyTable();
  LoadBaseSpaceTable();
}
