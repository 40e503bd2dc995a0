// The four action-group objects of the officer action AI. Action ids fall into four
// contiguous groups, each served by one object whose decision and execution handlers
// work on the record being stepped; the driver points the group at that record before
// it calls a handler.
#pragma once

#include <cstdint>

struct S_OFFICER_AI;

// First action id of each group (A 0-44, B 45-109, C 110-121, D 122-144).
inline constexpr int32_t kOfficerActionsAFirst = 0;
inline constexpr int32_t kOfficerActionsBFirst = 45;
inline constexpr int32_t kOfficerActionsCFirst = 110;
inline constexpr int32_t kOfficerActionsDFirst = 122;

class COfficerActionsA {
 public:
  S_OFFICER_AI* m_pCurrent = nullptr;
};

class COfficerActionsB {
 public:
  S_OFFICER_AI* m_pCurrent = nullptr;
};

class COfficerActionsC {
 public:
  S_OFFICER_AI* m_pCurrent = nullptr;
};

class COfficerActionsD {
 public:
  S_OFFICER_AI* m_pCurrent = nullptr;
};
