// An officer's own horse: mounting it, dismounting and sending it aside, and calling
// it over and waiting for it. The horse's AI serves the requests these write into its
// record (come, step aside) and these actions watch the result.
#pragma once

#include <cstdint>

struct S_OFFICER_AI;

enum : int32_t {
  ACT_MOUNT_HORSE = 12,
  ACT_DISMOUNT = 13,
  ACT_CALL_HORSE = 14,
};

int32_t DecideMountHorse(S_OFFICER_AI& officer);
void ExecuteMountHorse(S_OFFICER_AI& officer);
int32_t DecideDismount(S_OFFICER_AI& officer);
void ExecuteDismount(S_OFFICER_AI& officer);
int32_t DecideCallHorse(S_OFFICER_AI& officer);
void ExecuteCallHorse(S_OFFICER_AI& officer);
