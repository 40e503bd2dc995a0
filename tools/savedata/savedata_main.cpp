// savedata: writes a fresh save image ("savedata new FILE") or prints the contents of
// one ("savedata show FILE").

#include <cstdio>

#include "tools/savedata/savedata_tool.h"

int main(int argc, char** argv) { return RunSaveDataTool(argc, argv, stdout, stderr); }
